/*
 * Copies the saved display options into the structs that the grids read. Each function fills a
 * fresh struct and returns it by value, so a holder sees a later change of the settings only once
 * its struct is made again. What is no saved setting, such as the unticked classes, the
 * LiveSectionsView or the session, arrives as a parameter. Beyond plain copying, groups of menu
 * items that form one choice are folded into a single value, and there the order of the tests
 * settles which item wins.
 */
#include "grids/cells/GridOptions.h"

#include "model/ProgramSettings.h"
#include "model/Session.h"

ResultsOptions ResultsGridOptions(const DisplayOptions& d, const QStringList& uncheckedClasses) {
  ResultsOptions o;
  o.ShowAsSpeed = d.ResultsShowAsSpeed;
  o.FullName = d.FullName;
  o.IncludeTowCar = d.IncludeTowCar;
  o.SortByQRank = d.SortByQRank;
  o.SortByQRankPlus = d.SortByQRankPlus;
  o.SortByNTR = d.SortByNTR;
  o.SortScoreboard = d.SortScoreboard;
  o.LiveGapOnTrack = d.LiveGapOnTrack;
  // The radio group's first checked mode, in the menu's order; none checked reads as the first.
  const bool ltr[] = {d.LtrAverageLap, d.LtrBestLap, d.LtrLastLap, d.LtrP1AverageLap, d.LtrP1BestLap, d.LtrP1LastLap};
  // The index into ltr is the mode itself, so the order of the array must stay in step with the
  // values of LTRMode. With d.LtrLastLap and d.LtrP1BestLap both set, the loop stops at 2 and the
  // later item has no effect.
  o.LTRMode = 0;
  for (int i = 0; i < 6; ++i)
    if (ltr[i]) {
      o.LTRMode = i;
      break;
    }
  o.GridBorders = d.GridBorders;
  o.QRankLap = d.QRankLap;
  o.LTRThreshold = d.LTRThreshold;
  o.UncheckedClasses = uncheckedClasses;
  return o;
}

ColourOptions GridColourOptions(const DisplayOptions& d) {
  ColourOptions c;
  c.ShadeRows = d.ShadeRows;
  c.CarColorRows = d.CarColorRows;
  c.GridBorders = d.GridBorders;
  c.HeatMap = d.HeatMap;
  c.VsBS = d.VsBS;
  c.VsBL = d.VsBL;
  c.VsP1 = d.VsP1;
  c.VsOptimal = d.VsOptimal;
  return c;
}

// Reads the settings at each call, so a LiveCellRequest built without Options of its own takes the
// colours as they are set at that moment.
ColourOptions MainColourOptions() { return GridColourOptions(CurrentSettings().MainOptions); }

LiveSectionsOptions LiveSectionsGridOptions(const DisplayOptions& d, const LiveSectionsView& view) {
  LiveSectionsOptions o;
  o.TrackSections = d.TrackSections;
  o.Intermediates = d.Intermediates;
  o.LogicalSections = d.LogicalSections;
  o.PitSections = d.PitSections;
  o.SpeedSections = d.SpeedSections;
  o.CustomSections = d.CustomSections;
  o.BasicFieldsOnly = d.BasicFieldsOnly;
  o.ResetOnNewSession = d.ResetOnNewSession;
  o.AllAsSpeed = d.AllAsSpeed;
  o.HideDeltas = d.HideDeltas;
  o.OnlyDeltas = d.OnlyDeltas;
  o.QualifyingRoad = d.QualifyingRoad;
  o.QualifyingOval = d.QualifyingOval;
  o.LiveTabActive = view.TabActive;
  o.ShowAllCars = d.ShowAllLiveSections;
  o.ExcludeOtherClasses = d.LiveSectionsExcludeOtherClasses;
  o.ClassItems = view.ClassItems;
  o.ByTrackPosition = d.LiveSectionsByTrackPosition;
  o.ByProjRank = d.LiveSectionsByProjRank;
  o.UseProjTimeForP1 = d.UseProjTimeForP1;
  o.IncludeProjTimes = d.IncludeProjTimes;
  o.ClearSectionsOnNewLap = d.ClearSectionsOnNewLap;
  o.HideSections = d.HideSections;
  // The two car items and the three field items form one choice; a car item wins.
  o.Reference = d.VsCarBestSplits ? DeltaReference::CarBestSplits
                : d.VsCarBestLap  ? DeltaReference::CarBestLap
                : d.VsBS          ? DeltaReference::BestSplits
                : d.VsBL          ? DeltaReference::BestLap
                : d.VsP1          ? DeltaReference::P1Lap
                                  : DeltaReference::None;
  o.DeltaPercentage = d.DeltaPercentage;
  o.CompareCar = view.CompareCar;
  o.VsP1Optimal = d.VsP1Optimal;
  o.ShowLoss = d.ShowLoss;
  o.FLTAsPercentage = d.FltAsPercentage;
  return o;
}

FastestSplitsOptions FastestSplitsGridOptions(const DisplayOptions& d, const Session& session) {
  FastestSplitsOptions o;
  o.hideFastestSplits = d.HideFastestSplits;
  o.hideTeamCar = d.HideTeamCar;
  o.hideDeltaRank = d.HideDeltaRank;
  o.hideTeamLive = d.HideLiveTeam;
  // The text is trimmed first, so a list of nothing but blanks counts as empty.
  o.teamCarsEmpty = d.TeamCars.trimmed().isEmpty();
  // Track kind and run type are taken as they stand at the call; a struct made before the session
  // changed keeps the old ones.
  o.isOval = session.TrackData.IsOval;
  o.sessionType = session.LiveSessionInfo.RunType;
  return o;
}

SessionStatusInputs SessionStatusGridInputs(const DisplayOptions& d) {
  SessionStatusInputs in;
  in.UseSystemClock = d.UseSystemClock;
  in.SessionTime = d.SessionTime;
  in.TimedRace = d.TimedRace;
  in.TimeDistanceRace = d.TimeDistanceRace;
  return in;
}
