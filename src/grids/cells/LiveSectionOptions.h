#pragma once

// The option items of the live sections and fastest splits grids as their window-free routines read
// them. The main window copies its menu checks in before every call.

#include <QHash>
#include <QString>

enum class DeltaReference { None, BestSplits, BestLap, P1Lap, CarBestSplits, CarBestLap };

// Who asked for a column rebuild or sizing; some steps depend on it.
enum class ColumnSender { None, Application, ResetColumns, BasicFieldsOnly, OtherItem };

struct LiveSectionsOptions {
  // Columns.
  bool TrackSections = true;      // "Track Sections (Sn/Tn)"
  bool Intermediates = false;     // "Intermediates (In)"
  bool LogicalSections = false;   // "Logical Sections (Ln)"
  bool PitSections = false;       // "Pit Sections (Pn/Pxx)"
  bool SpeedSections = false;     // "Speed Sections (SPn)"
  bool CustomSections = false;    // "Custom Sections"
  bool BasicFieldsOnly = true;    // "Basic Fields Only"
  bool ResetOnNewSession = true;  // "Reset on NewSession"
  bool AllAsSpeed = false;        // "Show as Speed"
  bool HideDeltas = true;         // "Hide Deltas"
  bool OnlyDeltas = false;        // "Only Deltas"
  bool QualifyingRoad = false;    // template item "Qualifying Road"
  bool QualifyingOval = false;    // template item "Qualifying Oval"

  // Rows.
  bool LiveTabActive = true;        // the "Live Sections" page is the one shown
  bool ShowAllCars = true;          // "Show All Cars" (a refresh may check it again)
  bool ExcludeOtherClasses = true;  // "Exclude Other Classes"
  QHash<QString, bool> ClassItems;  // the "Classes" submenu: caption -> checked
  bool ByTrackPosition = false;     // "Live Sections By Track Position"
  bool ByProjRank = false;          // "Live Sections by ProjRank"
  bool UseProjTimeForP1 = true;     // "± P1 = Proj - P1 Time"
  bool IncludeProjTimes = true;     // "P+ Include Proj. Times"
  bool ClearSectionsOnNewLap = true;
  bool HideSections = false;
  DeltaReference Reference = DeltaReference::BestLap;
  bool DeltaPercentage = false;  // "Delta %"
  QString CompareCar;

  // Fastest splits.
  bool VsP1Optimal = false;      // "vs P1 Optimal" (else "vs Session Optimal")
  bool ShowLoss = false;         // "% Loss"
  bool FLTAsPercentage = false;  // "FLT %"
};
