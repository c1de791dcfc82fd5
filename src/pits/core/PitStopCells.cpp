/*
 * Turns a value of the pit stop table into what a grid cell shows, and gives each column its
 * default width. PitCellCarOf finds the car a row names, FormatCell layers that car's colours over
 * the row shading, and PitCellText supplies the text, also for callers that want nothing else. The
 * layers depend on their order, because a later one overwrites an earlier one: shading, team,
 * class, lane time or car colour, contrast, flag letter. The session is const here and is cast
 * where a lookup takes a mutable one.
 */
#include "pits/core/PitStopCells.h"

#include <cmath>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "pits/core/PitStopAnalysis.h"
#include "platform/FormatSettings.h"
#include "utils/TimeText.h"

namespace {

// Null, unreadable text and other kinds of value come out as 0, so a caller that must tell null
// from zero asks IsNull itself. 64-bit integers pass through a double, which is exact up to 2^53.
double AsDouble(const SqliteValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<int64_t>(&value)) return double(*l);
  if (const auto* s = std::get_if<QString>(&value)) return s->toDouble();
  return 0;
}

// QString::number writes a point whatever the locale, hence the swap for the configured separator
// afterwards.
QString Fixed(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  return text.replace(u'.', DecimalSeparator());
}

bool IsClassColumn(const QString& field) {
  static const QStringList columns = {"Class", "P", "Car", "Driver", "ClsInRank", "ClsOutRank", "InDriver"};
  return columns.contains(field);
}

}  // namespace

QString PitCellText(const PitCellInput& cell, const PitCellSettings& settings) {
  switch (cell.type) {
    case SqliteFieldType::Float: {
      const double value = AsDouble(cell.value);
      // In a float column zero counts as no value and prints blank like null, while the integer
      // types below do print 0.
      if (cell.value.IsNull() || value == 0) return {};
      if (cell.field == u"FuelUsed" || cell.field == u"FuelEconomy") return Fixed(value, 2);
      // These clock-like columns become time text even with showMinutes off; the other times then
      // stay plain seconds, 65.5 at three digits giving 65.500 with the configured separator.
      if (settings.showMinutes || cell.field == u"ElapsedTime" || cell.field == u"OutElapsedTime" ||
          cell.field == u"TOD")
        return SecondsToTimeText(true, settings.timeDigits, value);
      return Fixed(value, settings.timeDigits);
    }
    case SqliteFieldType::Int32:
    case SqliteFieldType::Int64:
    case SqliteFieldType::AutoInc:
      return cell.value.IsNull() ? QString() : QString::number(int64_t(AsDouble(cell.value)));
    default: {
      const auto* text = std::get_if<QString>(&cell.value);
      // Empty text becomes a single space, which FormatCell's one-letter test also lets through;
      // it ends in that switch's default and changes no colour.
      return text && !text->isEmpty() ? *text : QStringLiteral(" ");
    }
  }
}

// Moving one of these blocks changes which colour wins. A row whose car was not found skips the
// team, class, lane time and car layers but still gets contrast and flag letter colours.
CellLook FormatCell(const PitCellInput& cell, const PitCellCar& car, const PitCellSettings& settings) {
  CellLook look;
  // Rows count from 1 under the titles: every second one is shaded.
  look.background = (cell.record + 1) % 2 == 0 ? settings.shadeColor : settings.windowColor;
  look.fontColor = clBlack;
  if (car.found) {
    if (car.firstTeamCar)
      look.background = settings.teamCarColor;
    else if (car.otherTeamCar)
      look.background = settings.highlightColor;
    if (IsClassColumn(cell.field)) look.background = car.classColor;
    bool pitColoured = false;
    if (cell.field == u"PitLane" && settings.minimumRequiredPitTime > 0) {
      const double seconds = AsDouble(cell.value);
      // The cell holds seconds and the settings scaled milliseconds. With scale 1, a minimum of
      // 60000 and a pitBoxToPitOutTime of 5000, 54 s gives 54000, under 55000, so red; 57 s is
      // yellow; 60 s is left alone. The max keeps a scale of 0 from turning every time into 0.
      const double stored = seconds * 1000.0 * std::max(1, settings.timeScale);
      if (seconds > 0 && stored < settings.minimumRequiredPitTime - settings.pitBoxToPitOutTime) {
        look.background = clRed;
        look.fontColor = clWhite;
        pitColoured = true;
      } else if (seconds > 0 && stored < settings.minimumRequiredPitTime) {
        look.background = clYellow;
        look.fontColor = clBlack;
        pitColoured = true;
      }
    }
    // A lane time warning outranks the car colour. A car with the default colour and a black pen
    // counts as having no colour of its own, so the earlier layers stay visible.
    if (!pitColoured && settings.carColorRows &&
        !(car.carColor == settings.defaultCarColor && car.penColor == clBlack)) {
      look.background = car.carColor;
      look.fontColor = car.penColor;
    }
  }
  const double backLight = ColorLightness(ColorToRGB(look.background));
  // Runs once the row's background is settled, and replaces the font colour with black or white
  // when the two are too close in lightness to read.
  if (std::fabs(backLight - ColorLightness(ColorToRGB(look.fontColor))) < 51)
    look.fontColor = backLight < 50 ? clWhite : clBlack;

  look.text = PitCellText(cell, settings);
  if (cell.type == SqliteFieldType::Float) {
    look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  } else {
    look.alignment = Qt::AlignCenter;
    // The letters come after the contrast step, so their colour pairs are final. 'P' sets the font
    // alone and keeps the row's background.
    if (cell.type == SqliteFieldType::String && look.text.size() == 1) {
      switch (look.text.front().unicode()) {
        case 'G':
          look.background = clLime;
          look.fontColor = clBlack;
          break;
        case 'K':
          look.background = clBlack;
          look.fontColor = clWhite;
          break;
        case 'P': look.fontColor = clRed; break;
        case 'R':
          look.background = clRed;
          look.fontColor = clWhite;
          break;
        case 'Y':
          look.background = clYellow;
          look.fontColor = clBlack;
          break;
        default: break;
      }
    }
  }
  return look;
}

PitCellCar PitCellCarOf(const Session& session, const QString& number) {
  PitCellCar car;
  const QString nr = number.trimmed();
  if (nr.isEmpty()) return car;
  // The false asks for a lookup that adds no car. A miss returns with found still false.
  const int32_t index = GetCompetitorIndex(const_cast<Session&>(session), nr, -1, false);
  if (index < 0 || index >= session.LiveCompetitors.Length()) return car;
  const TCompetitorInfo& info = session.LiveCompetitors[index];
  car.found = true;
  const TeamCarPlace place = CurrentSettings().MainOptions.PlaceOf(info.RegNr);
  car.firstTeamCar = place == TeamCarPlace::First;
  car.otherTeamCar = place == TeamCarPlace::Other;
  // A class the table no longer knows keeps the plain look rather than being made again.
  const int32_t cls = GetClassIndex(const_cast<Session&>(session), info.ClassName, false);
  car.classColor = cls >= 0 ? LoadClassColors(const_cast<Session&>(session), info.ClassName) : clWhite;
  car.carColor = info.CarColor;
  car.penColor = info.PenColor;
  return car;
}

// The first matching rule wins, so the fixed names and prefixes are settled before any section is
// looked up.
int PitColumnWidth(const Session& session, const QString& field, const PitColumnOptions& options,
                   const QFontMetrics& metrics) {
  const auto tw = [&](const char* sample) { return metrics.horizontalAdvance(QString::fromLatin1(sample)) + 10; };
  static const QStringList narrow = {"Lap", "P",  "Car", "Flag",      "Stop",       "InRank", "OutRank",
                                     "LSP", "GL", "YL",  "ClsInRank", "ClsOutRank", "Tire"};
  if (narrow.contains(field)) return tw("000");
  if (field.startsWith(QLatin1String("Class"))) return tw("XXXXX");
  const int timeWidth = QStringList{"TOD", "ElapsedTime", "OutElapsedTime", "StintTime"}.contains(field)
                            ? tw("00:00:00.0000")
                            : tw("000.0000");
  if (field.startsWith(QLatin1String("Pit+"))) return options.showPostPit ? timeWidth : 0;
  if (field.startsWith(QLatin1String("Pit-"))) return options.showPrePit ? timeWidth : 0;
  if (field == u"Driver" || field == u"InDriver") return tw("XXXXXXXXXXXXXXXXX");
  if ((field == u"Engine" && !options.engine) || (field == u"STOPTIME" && !options.allLogical)) return 0;
  if (field == u"Engine") return timeWidth;
  const PitSectionOptions sections{options.allLogical, options.physical, options.intermediate, options.custom};
  // A section's column may carry the bare name or an IN- or OUT- prefix, so all three readings are
  // tried: "IN-S1" is looked up as it stands, then as "S1". A name that matches no section keeps
  // the time width.
  for (QString name : {field, QString(field).replace(QStringLiteral("IN-"), QString()),
                       QString(field).replace(QStringLiteral("OUT-"), QString())}) {
    const int32_t s = FindSection(const_cast<Session&>(session), name);
    if (s >= 0 && s < session.TrackData.Sections.Length() &&
        SectionTypeHidden(session.TrackData.Sections[s].SectionType, sections))
      return 0;
  }
  return timeWidth;
}
