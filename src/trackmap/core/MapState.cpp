/*
 * Converts font styles to and from stored bits, reads from the checked options which display and
 * section types a map draws, and switches on a new map's first options.
 */
#include "trackmap/core/MapState.h"

#include <utility>

int32_t FontStyleBits(const QFont& font) {
  return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

void SetFontStyleBits(QFont& font, int32_t bits) {
  font.setBold(bits & 1);
  font.setItalic(bits & 2);
  font.setUnderline(bits & 4);
  font.setStrikeOut(bits & 8);
}

QString TrackMapState::DisplayType() const {
  // The order is the priority: with both Summary and Default checked, Summary is returned, because
  // the loop stops at its first checked entry.
  const std::pair<bool TrackMapOptions::*, const QString*> types[] = {
      {&TrackMapOptions::Compare2Laps, &mnu::Compare2Laps},
      {&TrackMapOptions::DisplayTypeSummary, &mnu::DisplayTypeSummary},
      {&TrackMapOptions::DisplayTypeVsBestLap, &mnu::DisplayTypeVsBestLap},
      {&TrackMapOptions::DisplayTypeVsBestSplits, &mnu::DisplayTypeVsBestSplits},
      {&TrackMapOptions::DisplayTypeVsBestRollingLap, &mnu::DisplayTypeVsBestRollingLap},
      {&TrackMapOptions::DisplayTypeDefault, &mnu::DisplayTypeDefault},
      {&TrackMapOptions::DisplayTypeTelemetry, &mnu::DisplayTypeTelemetry}};
  for (const auto& [checked, item] : types)
    if (Options.*checked) return *item;
  return {};
}

bool TrackMapState::SectionSelected(const QString& sectionType) const {
  return (Options.StandardSections && sectionType.contains(u'S')) ||
         (Options.CustomSections && sectionType.contains(u'C')) ||
         (Options.IntermediateSections && sectionType.contains(u'I'));
}

// Only switches items on and clears nothing, so a state that already has other checks keeps them.
void SetDefaultChecks(TrackMapState& state) {
  TrackMapOptions& o = state.Options;
  o.DisplayTypeDefault = o.StandardSections = o.SectionLabels = o.TimeLineLabels = o.ShowCustomLabels = o.Autoresize =
      true;
  // The geometry has its own Auto resize flag, set together with the option above so that the two
  // agree.
  state.Geometry.AutoResize = true;
}
