#pragma once

// The option items of the live sections and fastest splits grids as their window-free routines read
// them.

#include <QHash>
#include <QString>

enum class DeltaReference { None, BestSplits, BestLap, P1Lap, CarBestSplits, CarBestLap };

// Who asked for a column rebuild or sizing; some steps depend on it.
enum class ColumnSender { None, Application, ResetColumns, BasicFieldsOnly, OtherItem };

struct DisplayOptions;
struct LiveSectionsView;

// Made from the main options by LiveSectionsGridOptions (GridOptions.h), which sets every member.
struct LiveSectionsOptions {
  // Columns.
  bool TrackSections = false;      // "Track Sections (Sn/Tn)"
  bool Intermediates = false;      // "Intermediates (In)"
  bool LogicalSections = false;    // "Logical Sections (Ln)"
  bool PitSections = false;        // "Pit Sections (Pn/Pxx)"
  bool SpeedSections = false;      // "Speed Sections (SPn)"
  bool CustomSections = false;     // "Custom Sections"
  bool BasicFieldsOnly = false;    // "Basic Fields Only"
  bool ResetOnNewSession = false;  // "Reset on NewSession"
  bool AllAsSpeed = false;         // "Show as Speed"
  bool HideDeltas = false;         // "Hide Deltas"
  bool OnlyDeltas = false;         // "Only Deltas"
  bool QualifyingRoad = false;     // template item "Qualifying Road"
  bool QualifyingOval = false;     // template item "Qualifying Oval"

  // Rows.
  bool LiveTabActive = false;        // the "Live Sections" page is the one shown (not an option)
  bool ShowAllCars = false;          // "Show All Cars" (a refresh may check it again)
  bool ExcludeOtherClasses = false;  // "Exclude Other Classes"
  QHash<QString, bool> ClassItems;   // the "Classes" submenu: caption -> checked (not an option)
  bool ByTrackPosition = false;      // "Live Sections By Track Position"
  bool ByProjRank = false;           // "Live Sections by ProjRank"
  bool UseProjTimeForP1 = false;     // "± P1 = Proj - P1 Time"
  bool IncludeProjTimes = false;     // "P+ Include Proj. Times"
  bool ClearSectionsOnNewLap = false;
  bool HideSections = false;
  DeltaReference Reference = DeltaReference::None;
  bool DeltaPercentage = false;  // "Delta %"
  QString CompareCar;            // not an option

  // Fastest splits.
  bool VsP1Optimal = false;      // "vs P1 Optimal" (else "vs Session Optimal")
  bool ShowLoss = false;         // "% Loss"
  bool FLTAsPercentage = false;  // "FLT %"

  bool operator==(const LiveSectionsOptions&) const = default;

 private:
  LiveSectionsOptions() = default;
  friend LiveSectionsOptions LiveSectionsGridOptions(const DisplayOptions& options, const LiveSectionsView& view);
};
