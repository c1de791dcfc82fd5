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

// Made from the main options by LiveSectionsGridOptions (GridOptions.h): no start values of their own.
struct LiveSectionsOptions {
  // Columns.
  bool TrackSections;      // "Track Sections (Sn/Tn)"
  bool Intermediates;      // "Intermediates (In)"
  bool LogicalSections;    // "Logical Sections (Ln)"
  bool PitSections;        // "Pit Sections (Pn/Pxx)"
  bool SpeedSections;      // "Speed Sections (SPn)"
  bool CustomSections;     // "Custom Sections"
  bool BasicFieldsOnly;    // "Basic Fields Only"
  bool ResetOnNewSession;  // "Reset on NewSession"
  bool AllAsSpeed;         // "Show as Speed"
  bool HideDeltas;         // "Hide Deltas"
  bool OnlyDeltas;         // "Only Deltas"
  bool QualifyingRoad;     // template item "Qualifying Road"
  bool QualifyingOval;     // template item "Qualifying Oval"

  // Rows.
  bool LiveTabActive;               // the "Live Sections" page is the one shown (not an option)
  bool ShowAllCars;                 // "Show All Cars" (a refresh may check it again)
  bool ExcludeOtherClasses;         // "Exclude Other Classes"
  QHash<QString, bool> ClassItems;  // the "Classes" submenu: caption -> checked (not an option)
  bool ByTrackPosition;             // "Live Sections By Track Position"
  bool ByProjRank;                  // "Live Sections by ProjRank"
  bool UseProjTimeForP1;            // "± P1 = Proj - P1 Time"
  bool IncludeProjTimes;            // "P+ Include Proj. Times"
  bool ClearSectionsOnNewLap;
  bool HideSections;
  DeltaReference Reference;
  bool DeltaPercentage;  // "Delta %"
  QString CompareCar;    // not an option

  // Fastest splits.
  bool VsP1Optimal;      // "vs P1 Optimal" (else "vs Session Optimal")
  bool ShowLoss;         // "% Loss"
  bool FLTAsPercentage;  // "FLT %"

 private:
  LiveSectionsOptions() = default;
  friend LiveSectionsOptions LiveSectionsGridOptions(const DisplayOptions& options, const LiveSectionsView& view);
};
