/*
 * Places the section and speed-trap labels of a map and gives the font and corner of custom
 * labels. LayoutTrackLabels first fits the geometry to the window, then finds each label's section
 * by name and takes its spot either from the position stored in the section or from
 * SectionLabelAnchor. A computed spot is written back to the session's section in map coordinates,
 * so the next layout starts from it.
 */
#include "trackmap/core/LabelLayout.h"

#include "model/GridSettings.h"
#include "model/Session.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/MapLookups.h"
#include "trackmap/core/MapRenderer.h"

SectionAnchor SectionLabelAnchor(const TrackMapState& window, int32_t index) {
  const Session& session = window.BoundSession();
  SectionAnchor result;
  const TSectionData& section = session.TrackData.Sections.at(index);
  int64_t e = Trunc(section.EndPosition);
  // An end of 0 stands for the end of the lap. With a 2.5 mile track and a 0.5 mile section, e is
  // 4023, b is 3218 and the middle is 3618 + 2 = 3620.
  if (e == 0) e = Trunc(kMetresPerMile * session.TrackData.TrackLength);
  const int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * section.Length);
  const int64_t m = (e - b) / 2 + b;
  result.Begin = b;
  result.End = e;
  result.Middle = m;
  const std::vector<TPoint>& p = window.Geometry.TrackScreenPoints;
  // The middle in metres serves directly as the outline index. A section reaching back across the
  // start can give a middle of 0 or less, which also falls to the last point.
  if (!p.empty()) result.Anchor = (m > 0 && m < static_cast<int64_t>(p.size()) - 1) ? p[size_t(m)] : p.back();
  return result;
}

const MapFont& CustomLabelFont(const TrackMapState& window, const TLabelLocations& label) {
  return label.HasFont ? label.Font : window.CustomFont;
}

TPoint CustomLabelTopLeft(const TrackMapState& window, const TLabelLocations& label, QSize size) {
  const TPoint p = window.Geometry.MapPointToScreen(TPoint{label.X, label.Y});
  return TPoint{p.X - size.width() / 2, p.Y - size.height() / 2};
}

void LayoutTrackLabels(TrackMapState& window, int32_t w, int32_t h, const TextMeasure& measure, int32_t textHeight) {
  Session& session = window.BoundSession();
  // Without an outline the old labels and TrackChanged stay as they were.
  if (window.Geometry.Outlines->TrackPoints.empty()) return;
  window.SectionLabels.clear();
  // The fit must come before any label is placed, because anchors and conversions read the fitted
  // screen geometry.
  window.Geometry.FitTrackToWindow(w, h, textHeight);
  if (window.Kind != MapKind::Main) {
    const TColor fontColour = ContrastColor(window.LabelColor, window.Font.Color);
    const bool visible = window.DisplayType() != mnu::DisplayTypeDefault || window.Options.SectionLabels;
    const auto add = [&](const QString& name, int32_t r, TColor colour, TColor textColour) {
      const SectionAnchor anchor = SectionLabelAnchor(window, r);
      const QSize size = measure(name);
      SectionLabel label;
      label.Section = r;
      TSectionData& section = session.TrackData.Sections[r];
      label.Caption =
          CurrentSettings().MainOptions.UseAlternateSectionNames && !section.Alias.isEmpty() ? section.Alias : name;
      label.Color = colour;
      label.FontColor = textColour;
      label.Visible = visible;
      // Only a pair with both coordinates non-zero counts as a stored position. It is the label's
      // top left corner, not its centre.
      if (section.X != 0 && section.Y != 0) {
        label.Position = window.Geometry.MapPointToScreen(TPoint{section.X, section.Y});
      } else {
        label.Position = TPoint{anchor.Anchor.X - size.width() / 2, anchor.Anchor.Y - size.height() / 2};
        // Kept in map coordinates, so the label follows the track when a later fit changes scale
        // or offset.
        const TPoint stored = window.Geometry.ScreenToMapPoint(label.Position);
        section.X = stored.X;
        section.Y = stored.Y;
      }
      window.SectionLabels.push_back(label);
    };
    for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
      const TSectionData& s = session.TrackData.Sections[i];
      if (!window.SectionSelected(s.SectionType)) continue;
      // The label belongs to the section the name lookup returns, which need not be entry i; names
      // that find none are skipped.
      const int32_t r = MapSectionNamed(session, s.Name);
      if (!session.TrackData.Sections.InRange(r)) continue;
      add(s.Name, r, window.LabelColor, fontColour);
    }
    if (!window.Options.HideSpeedTraps) {
      for (int32_t t = 0; t < session.TrackData.SpeedTraps.Length(); ++t) {
        const QString name = session.TrackData.SpeedTraps[t].Name;
        if (name.isEmpty() || name.startsWith(u'P')) continue;
        const int32_t r = MapSectionNamed(session, name);
        if (!session.TrackData.Sections.InRange(r)) continue;
        add(name, r, clPurple, clWhite);
      }
    }
  }
  // Set for the main map too, although it gets no section labels here.
  window.TrackChanged = true;
}
