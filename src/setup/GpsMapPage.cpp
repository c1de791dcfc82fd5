/*
 * Keeps six number fields in step with the GPS calibration of a track map. The map holds the
 * values and the page keeps no copy, so each operation reads the five calibration numbers into a
 * GpsValues, works on that and, for a change, stores the whole set back. Leaving a field goes
 * through UpdateGPSSettings, which may also save the track definition; Ctrl with an arrow comes
 * through the event filter to AdjustGPSSettings, which stores without saving. The port is fetched
 * again for each operation and may be null.
 */
#include "setup/GpsMapPage.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <cmath>
#include <numbers>

#include "setup/SetupControls.h"
#include "widgets/NumericField.h"
#include "widgets/SetupPorts.h"

namespace {

// The rows give the order down the page, and each Edit becomes a key in Edits. The other methods
// index that map without checking, so a GpsEdit they use but that has no row here would yield a
// null field.
const struct {
  GpsEdit Edit;
  const char* Name;
  const char* Caption;
  const char* Setting;
} kEdits[] = {{GpsEdit::SFLongitude, "edtSFLongitude", "SF Longitude", "GpsSFLongitude"},
              {GpsEdit::SFLatitude, "edtSFLatitude", "SF Latitude", "GpsSFLatitude"},
              {GpsEdit::LongitudeScale, "edtLongitudeScale", "Longitude Scale", "GpsLongitudeScale"},
              {GpsEdit::LatitudeScale, "edtLatitudeScale", "Latitude Scale", "GpsLatitudeScale"},
              {GpsEdit::RotationAdjustment, "edtGPSRotationAdjustment", "Rotation Adjustment", "GpsRotationAdjustment"},
              {GpsEdit::MapRotation, "edtMapRotation", "Map Rotation", "Angle"}};

// Reverses the conversion in UpdateGPSSettings: a stored pi / 2 shows as 90.
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

GpsMapPage::GpsMapPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabGPSMap"), QStringLiteral("GPS Map"), parent), map_(std::move(map)) {
  auto* page = new QGridLayout(this);
  int row = 0;
  for (const auto& entry : kEdits) {
    NumericField* edit = AddField(page, row++, 0, QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Caption));
    edit->setMaximumWidth(160);
    Edits[entry.Edit] = edit;
    // Whichever field is left, all six are read again, not just this one.
    edit->OnLeave = [this] { UpdateGPSSettings(); };
    // The page sees key presses before the field does, so Ctrl with an arrow can change the number
    // instead of moving the cursor.
    edit->installEventFilter(this);
  }
  page->setRowStretch(row, 1);
  page->setColumnStretch(2, 1);
}

// The result is filled by position, so the order of these reads matters.
GpsValues GpsMapPage::Values(SetupMapPort& port) const {
  return {port.MapNumber(QStringLiteral("GpsSFLongitude")), port.MapNumber(QStringLiteral("GpsSFLatitude")),
          port.MapNumber(QStringLiteral("GpsLongitudeScale")), port.MapNumber(QStringLiteral("GpsLatitudeScale")),
          port.MapNumber(QStringLiteral("GpsRotationAdjustment"))};
}

// Writes all five numbers, changed or not. The map's "Angle" is not part of GpsValues and is
// written separately.
void GpsMapPage::Store(SetupMapPort& port, const GpsValues& values) const {
  port.SetMapNumber(QStringLiteral("GpsSFLongitude"), values.SFLongitude);
  port.SetMapNumber(QStringLiteral("GpsSFLatitude"), values.SFLatitude);
  port.SetMapNumber(QStringLiteral("GpsLongitudeScale"), values.LongitudeScale);
  port.SetMapNumber(QStringLiteral("GpsLatitudeScale"), values.LatitudeScale);
  port.SetMapNumber(QStringLiteral("GpsRotationAdjustment"), values.RotationAdjustment);
}

// The last branch takes whatever is not named before it, so MapRotation must not be passed here:
// it would show the rotation adjustment.
void GpsMapPage::Show(GpsEdit edit, const GpsValues& values) {
  const double shown = edit == GpsEdit::SFLongitude      ? values.SFLongitude
                       : edit == GpsEdit::SFLatitude     ? values.SFLatitude
                       : edit == GpsEdit::LongitudeScale ? values.LongitudeScale
                       : edit == GpsEdit::LatitudeScale  ? values.LatitudeScale
                                                         : Degrees(values.RotationAdjustment);
  Edits[edit]->setText(GpsNumberText(shown));
}

// Without a map the fields keep the text they had.
void GpsMapPage::PageShown() {
  SetupMapPort* port = Map();
  if (!port) return;
  const GpsValues values = Values(*port);
  for (GpsEdit edit : {GpsEdit::SFLongitude, GpsEdit::SFLatitude, GpsEdit::LongitudeScale, GpsEdit::LatitudeScale,
                       GpsEdit::RotationAdjustment})
    Show(edit, values);
  // The angle is shown as the map holds it, with no conversion from radians.
  Edits[GpsEdit::MapRotation]->setText(GpsNumberText(port->MapNumber(QStringLiteral("Angle"))));
}

void GpsMapPage::UpdateGPSSettings() {
  SetupMapPort* port = Map();
  // The calibration lives with the map: without one there is nothing to set.
  if (!port) return;
  // Starting from the map's present numbers means that a value the parse does not reach is stored
  // back unchanged.
  GpsValues values = Values(*port);
  // The lambda lets a return end the parse alone, while the store below still runs. With an
  // unreadable longitude scale, the new longitude and latitude are kept and the two scales and the
  // rotation adjustment stay as they were.
  [&] {
    const auto read = [this](GpsEdit edit) { return Edits[edit]->Number(); };
    const auto lon = read(GpsEdit::SFLongitude);
    if (!lon) return;
    values.SFLongitude = *lon;
    const auto lat = read(GpsEdit::SFLatitude);
    if (!lat) return;
    values.SFLatitude = *lat;
    const auto lonScale = read(GpsEdit::LongitudeScale);
    if (!lonScale) return;
    values.LongitudeScale = *lonScale;
    const auto latScale = read(GpsEdit::LatitudeScale);
    if (!latScale) return;
    values.LatitudeScale = *latScale;
    // A latitude scale of zero or less gives way to the default, and the field is rewritten to
    // show it. The text is a literal, so it has to change together with kDefaultLatitudeScale.
    if (values.LatitudeScale <= 0) {
      values.LatitudeScale = kDefaultLatitudeScale;
      Edits[GpsEdit::LatitudeScale]->setText(QStringLiteral("111320"));
    }
    const auto rotation = read(GpsEdit::RotationAdjustment);
    if (!rotation) return;
    // Typed in degrees, held in radians: 90 becomes about 1.5708.
    values.RotationAdjustment = *rotation / 180.0 * std::numbers::pi;
  }();
  Store(*port, values);
  // Read outside the lambda, so a valid angle is taken even when the parse above stopped early.
  if (const auto angle = Edits[GpsEdit::MapRotation]->Number()) port->SetMapNumber(QStringLiteral("Angle"), *angle);
  // Only a map with a file of its own has a definition to write.
  if (!port->MapFileName().isEmpty()) port->SaveTrackDefinition();
}

bool GpsMapPage::AdjustGPSSettings(NumericField* edit, int key, Qt::KeyboardModifiers modifiers) {
  if (!modifiers.testFlag(Qt::ControlModifier)) return false;
  GpsKey direction;
  switch (key) {
    case Qt::Key_Left: direction = GpsKey::Left; break;
    case Qt::Key_Right: direction = GpsKey::Right; break;
    case Qt::Key_Up: direction = GpsKey::Up; break;
    case Qt::Key_Down: direction = GpsKey::Down; break;
    default: return false;
  }
  SetupMapPort* port = Map();
  // The key still counts as handled without a map, so the field does not act on it.
  if (!port) return true;
  // Edits is keyed by value, not by field, so the focused field is found by comparing pointers.
  for (const auto& [which, field] : Edits) {
    if (field != edit) continue;
    GpsValues values = Values(*port);
    // NudgeGps names the edit to redisplay. An empty result leaves both the map and the text
    // alone.
    if (const auto changed = NudgeGps(values, which, direction, modifiers.testFlag(Qt::ShiftModifier))) {
      Store(*port, values);
      Show(*changed, values);
    }
  }
  return true;
}

bool GpsMapPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress)
    if (auto* edit = qobject_cast<NumericField*>(watched)) {
      // The KeyPress test above is what makes this cast valid.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (AdjustGPSSettings(edit, key->key(), key->modifiers())) return true;
    }
  return SetupPage::eventFilter(watched, event);
}
