#include "trackmap/core/MapState.h"

int32_t FontStyleBits(const QFont& font) {
  return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

void SetFontStyleBits(QFont& font, int32_t bits) {
  font.setBold(bits & 1);
  font.setItalic(bits & 2);
  font.setUnderline(bits & 4);
  font.setStrikeOut(bits & 8);
}

void TrackMapState::SetChecked(const QString& item, bool on) {
  if (on)
    Checked.insert(item);
  else
    Checked.remove(item);
}

QString TrackMapState::DisplayType() const {
  for (const QString* item :
       {&mnu::Compare2Laps, &mnu::DisplayTypeSummary, &mnu::DisplayTypeVsBestLap, &mnu::DisplayTypeVsBestSplits,
        &mnu::DisplayTypeVsBestRollingLap, &mnu::DisplayTypeDefault, &mnu::DisplayTypeTelemetry})
    if (IsChecked(*item)) return *item;
  return {};
}

bool TrackMapState::SectionSelected(const QString& sectionType) const {
  return (IsChecked(mnu::StandardSections) && sectionType.contains(u'S')) ||
         (IsChecked(mnu::CustomSections) && sectionType.contains(u'C')) ||
         (IsChecked(mnu::IntermediateSections) && sectionType.contains(u'I'));
}

void SetDefaultChecks(TrackMapState& state) {
  for (const QString* item : {&mnu::DisplayTypeDefault, &mnu::StandardSections, &mnu::SectionLabels,
                              &mnu::TimeLineLabels, &mnu::ShowCustomLabels, &mnu::Autoresize})
    state.Checked.insert(*item);
  state.Geometry.AutoResize = true;
}
