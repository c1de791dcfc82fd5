#pragma once

// The start value of each main-window option that the model, the decoder or the drain keep a copy
// of: the menus' options (DisplayOptions), the model's settings (ModelSettings), the grids' settings
// and the drain start from these, so that the window and teskaro-headless start alike.

namespace OptionDefaults {
inline constexpr bool ShowMinutes = true;
inline constexpr bool ExcludeOtherClasses = true;
inline constexpr bool SectionRankByPercent = false;
inline constexpr bool UseIndividualMaxLaps = false;
inline constexpr bool HideInactive = false;
inline constexpr bool TowFilter = false;
inline constexpr bool UseAlternateSectionNames = false;
inline constexpr bool UpdateLineChart = false;
inline constexpr bool Metric = false;
inline constexpr bool CombineQ = false;
inline constexpr bool MergePitLane = true;
inline constexpr bool SortByQRank = false;
inline constexpr bool CalculateQRollingLapAverage = false;
inline constexpr bool ResetFlagTimes = false;
inline constexpr bool Gap2UsCompareElapsedTime = false;
inline constexpr bool Gap2UsLaps = false;
inline constexpr bool Gap2UsCalculateLaptimes = true;
}  // namespace OptionDefaults
