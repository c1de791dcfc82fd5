/*
 * Shows a session's track layout as rows of text and writes the edited section grid and header
 * back into the session. TimelineRows and SectionRows format through the unit helpers.
 * SaveTrackEdits runs the other way: it checks the typed lengths, then changes the sections, the
 * header lines, the program's settings and the definition file, and last rebuilds the timelines.
 * Timeline positions are kept in metres and section lengths in miles, so each has its own pair of
 * converters.
 */
#include "setup/core/TrackEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"

namespace {

const QString kStopTime = QStringLiteral("STOPTIME");
const char kTypeLetters[] = {'S', 'L', 'T', 'P', 'I', 'C'};

int Decimals(DistanceUnit unit) {
  switch (unit) {
    case DistanceUnit::Metres: return 4;
    case DistanceUnit::Inches: return 0;
    case DistanceUnit::Miles: break;
  }
  return 6;
}

// The name becomes a key in the ini file, where "=" would end the key early and a line break would
// end the entry.
bool IniName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'=') && !name.contains(u']') && !name.contains(u'\r') &&
         !name.contains(u'\n');
}

// A title that indexOf did not find gives column -1, so a missing column or a short row reads as
// an empty cell instead of going out of range.
QString Cell(const QStringList& row, int col) { return col >= 0 && col < row.size() ? row[col] : QString(); }

}  // namespace

// Keeps seven significant digits, then pads to the fixed number of decimals: 1234.56789 with 4
// decimals is first rounded to 1234.568 and shown as 1234.5680. A number with more than seven
// whole digits, such as 12345678, takes the 'g' form with an exponent.
QString TrackNumberText(double value, int decimals, const QLocale& locale) {
  if (!std::isfinite(value)) return locale.toString(value);
  const double whole = std::fabs(value) >= 1.0 ? std::floor(std::log10(std::fabs(value))) + 1.0 : 1.0;
  if (whole > 7) return locale.toString(value, 'g', 7);
  const double rounded = QString::number(value, 'g', 7).toDouble();
  QString text = locale.toString(rounded, 'f', std::max(0, decimals));
  return text.remove(locale.groupSeparator());
}

// Empty, infinite and unreadable text all give nullopt, so callers can tell them from a typed 0.
// The C locale is the second try, after the given one.
std::optional<double> ParseTrackNumber(const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = locale.toDouble(trimmed, &ok);
  if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Positions come in as metres, so Metres needs no conversion; LengthText starts from miles, so
// there Miles needs none. A value given to the wrong one of the two is off by a factor of
// kMetresPerMile.
QString DistanceText(double metres, DistanceUnit unit, const QLocale& locale) {
  double shown = metres;
  if (unit == DistanceUnit::Inches) shown = metres * kInchesPerMile / kMetresPerMile;
  if (unit == DistanceUnit::Miles) shown = metres / kMetresPerMile;
  return TrackNumberText(shown, Decimals(unit), locale);
}

QString LengthText(double miles, DistanceUnit unit, const QLocale& locale) {
  double shown = miles;
  if (unit == DistanceUnit::Metres) shown = miles * kMetresPerMile;
  if (unit == DistanceUnit::Inches) shown = miles * kInchesPerMile;
  return TrackNumberText(shown, Decimals(unit), locale);
}

// The answer is in metres whatever the unit shown; LengthFromText answers in miles.
std::optional<double> DistanceFromText(const QString& text, DistanceUnit unit, const QLocale& locale) {
  const auto value = ParseTrackNumber(text, locale);
  if (!value) return std::nullopt;
  if (unit == DistanceUnit::Inches) return *value * kMetresPerMile / kInchesPerMile;
  if (unit == DistanceUnit::Miles) return *value * kMetresPerMile;
  return value;
}

std::optional<double> LengthFromText(const QString& text, DistanceUnit unit, const QLocale& locale) {
  const auto value = ParseTrackNumber(text, locale);
  if (!value) return std::nullopt;
  if (unit == DistanceUnit::Metres) return *value / kMetresPerMile;
  if (unit == DistanceUnit::Inches) return *value / kInchesPerMile;
  return value;
}

// Reads the cells in the order PHY, LOG, SPD, PIT, INT, CUS as the letters S, L, T, P, I, C. S and
// L exclude each other and S wins: "Y" in the first, second and fourth cells gives "SP".
QString SectionTypeFromCells(const QStringList& typeCells) {
  const auto on = [&typeCells](int i) { return i < typeCells.size() && typeCells[i] == u"Y"; };
  QString type;
  if (on(0))
    type += u'S';
  else if (on(1))
    type += u'L';
  for (int i = 2; i < 6; ++i)
    if (on(i)) type += QChar::fromLatin1(kTypeLetters[i]);
  return type;
}

// "LT" gives an empty cell, two "Y" cells and three empty ones. The order is that of kTypeLetters,
// which SectionTypeFromCells needs to read the cells back.
QStringList SectionTypeCells(const QString& type) {
  QStringList cells;
  for (char letter : kTypeLetters)
    cells << (type.contains(QChar::fromLatin1(letter)) ? QStringLiteral("Y") : QString());
  return cells;
}

// "A,B" becomes ",A,B,", so the first and last names have a comma on both sides like the others.
QString NormalisedTowTimeLines(const QString& text) {
  QString result = text;
  if (result.isEmpty()) return result;
  if (!result.startsWith(u',')) result.prepend(u',');
  if (!result.endsWith(u',')) result.append(u',');
  return result;
}

std::optional<int32_t> MaxTrackTimeFromSeconds(double seconds, int32_t timeScale) {
  if (!std::isfinite(seconds)) return std::nullopt;
  const double stored = seconds * 1000.0 * (timeScale > 0 ? timeScale : 1);
  // The fraction is cut, but a product that binary rounding left just under a whole number must
  // not lose one: 1000.9999999 plus 1e-6 is cut to 1001. copysign moves negative values away from
  // zero in the same way.
  const double truncated = std::trunc(stored + std::copysign(1e-6, stored));
  if (truncated < std::numeric_limits<int32_t>::min() || truncated > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(truncated);
}

QString MaxTrackTimeText(int32_t stored, int32_t timeScale, int32_t timeDigits, const QLocale& locale) {
  const double seconds = stored / 1000.0 / (timeScale > 0 ? timeScale : 1);
  QString text = locale.toString(seconds, 'f', std::clamp(timeDigits, 0, 6));
  return text.remove(locale.groupSeparator());
}

QStringList TimelineHeader() {
  return {QStringLiteral("TL"), QStringLiteral("Distance"), QStringLiteral("Track"), QStringLiteral("Pit"),
          QStringLiteral("Active")};
}

QStringList SectionHeader() {
  return {QStringLiteral("SEC"),    QStringLiteral("ALIAS"),   QStringLiteral("START"), QStringLiteral("END"),
          QStringLiteral("Length"), QStringLiteral("MinTime"), QStringLiteral("PHY"),   QStringLiteral("LOG"),
          QStringLiteral("SPD"),    QStringLiteral("PIT"),     QStringLiteral("INT"),   QStringLiteral("CUS")};
}

std::vector<QStringList> TimelineRows(Session& session, DistanceUnit unit, const QLocale& locale) {
  std::vector<QStringList> rows;
  rows.reserve(static_cast<size_t>(session.TrackData.TimeLines.Length()));
  // A line without a name shows its alias. "No" is written "N" in the Pit column but "X" in the
  // Active column.
  for (const TTimeLine& line : session.TrackData.TimeLines)
    rows.push_back({line.Name.isEmpty() ? line.Alias : line.Name, DistanceText(line.Position, unit, locale),
                    line.TrackLine, line.IsPitLine ? QStringLiteral("Y") : QStringLiteral("N"),
                    line.Active ? QStringLiteral("Y") : QStringLiteral("X")});
  return rows;
}

std::vector<QStringList> SectionRows(Session& session, DistanceUnit unit, const QLocale& locale) {
  // The loop reads both arrays with one index, so the times must reach at least as far as the
  // sections.
  if (session.MinimumSectionTimes.Length() < session.TrackData.Sections.Length())
    session.MinimumSectionTimes.SetLength(session.TrackData.Sections.Length());
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  std::vector<QStringList> rows;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    TSectionData& section = session.TrackData.Sections[i];
    // This section stays out of the grid, and SaveTrackEdits leaves its type alone by testing the
    // same name.
    if (section.Name == kStopTime) continue;
    // The alias is filled in on the session itself and not just in the row.
    if (section.Alias.isEmpty()) section.Alias = section.Name;
    // Section times are milliseconds x scale: 12345 with a scale of 1 is 12.345 s, shown with 4
    // decimals. The six type cells added below complete the row to match SectionHeader.
    QStringList row{section.Name,
                    section.Alias,
                    section.StartLine,
                    section.EndLine,
                    LengthText(section.Length, unit, locale),
                    TrackNumberText(session.MinimumSectionTimes[i].SectionTime / 1000.0 / scale, 4, locale)};
    row << SectionTypeCells(section.SectionType);
    rows.push_back(row);
  }
  return rows;
}

void RebuildTrackLayout(Session& session) {
  try {
    // A failure is logged and not passed on, so the caller carries on with the layout as
    // LoadTrackLayout left it.
    LoadTrackLayout(session);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Track layout rebuild: ") +
                                             QString::fromUtf8(error.what()));
  }
}

// Row 0 of sectionGrid holds the titles, and an empty grid returns with nothing changed. Sections
// and header lines are set before the rebuild, and the earlier timeline values are put back after
// it. Saved becomes true even when the aliases could not be written, so Message has to be looked
// at as well.
TrackSaveResult SaveTrackEdits(Session& session, const std::vector<QStringList>& sectionGrid,
                               const TrackHeaderEdits& header, DistanceUnit unit, bool metric, const QLocale& locale) {
  TrackSaveResult result;
  if (sectionGrid.empty()) return result;
  const QStringList& titles = sectionGrid.front();
  // Columns are found by title, so the grid may hold them in another order than SectionHeader.
  const int secCol = titles.indexOf(QStringLiteral("SEC"));
  const int aliasCol = titles.indexOf(QStringLiteral("ALIAS"));
  const int startCol = titles.indexOf(QStringLiteral("START"));
  const int endCol = titles.indexOf(QStringLiteral("END"));
  const int lengthCol = titles.indexOf(QStringLiteral("Length"));
  // These titles must stay in the order in which SectionTypeFromCells takes its cells.
  std::vector<int> typeCols;
  for (const char* title : {"PHY", "LOG", "SPD", "PIT", "INT", "CUS"})
    typeCols.push_back(titles.indexOf(QString::fromLatin1(title)));

  // Every typed length is read before anything changes, so a bad cell leaves the layout whole.
  std::vector<std::optional<double>> lengths(sectionGrid.size());
  for (size_t r = 1; r < sectionGrid.size() && secCol >= 0; ++r) {
    const QStringList& row = sectionGrid[r];
    // A row without a name or a length keeps an empty entry in lengths, and step 1 then leaves the
    // section's length alone.
    if (Cell(row, secCol).isEmpty() || Cell(row, lengthCol).isEmpty()) continue;
    lengths[r] = LengthFromText(Cell(row, lengthCol), unit, locale);
    if (!lengths[r]) {
      result.Message = QStringLiteral("Length of ") + Cell(row, secCol) + QStringLiteral(" is not a number: '") +
                       Cell(row, lengthCol) + QStringLiteral("'. Nothing was saved.");
      return result;
    }
  }

  // 1: the typed sections.
  for (size_t r = 1; r < sectionGrid.size() && secCol >= 0; ++r) {
    const QStringList& row = sectionGrid[r];
    const QString name = Cell(row, secCol);
    if (name.isEmpty()) continue;
    int32_t index = FindSection(session, name);
    if (index < 0) {
      session.TrackData.Sections.Append(TSectionData{});
      index = session.TrackData.Sections.High();
    }
    // The reference is taken after Append, since growing the array can move its elements.
    TSectionData& section = session.TrackData.Sections[index];
    section.Name = name;
    // An empty alias falls back to the name, while an empty start, end or length cell keeps the
    // stored value.
    if (aliasCol >= 0) section.Alias = Cell(row, aliasCol).isEmpty() ? name : Cell(row, aliasCol);
    if (!Cell(row, startCol).isEmpty()) section.StartLine = Cell(row, startCol);
    if (!Cell(row, endCol).isEmpty()) section.EndLine = Cell(row, endCol);
    if (lengths[r]) section.Length = *lengths[r];
  }

  // 2 to 4: the header edits.
  session.TrackData.InLapSection = header.InLap;
  session.TrackData.OutLapSection = header.OutLap;
  CurrentSettings().PitLaneSection = header.PitLane;
  CurrentSettings().BlendLine = header.BlendLine;
  CurrentSettings().BlendTrackLine = header.BlendTrack;
  CurrentSettings().StintStartLine = header.StintStart;
  CurrentSettings().StintEndLine = header.StintEnd;
  CurrentSettings().PitInCommitLine = header.PitInCommit;
  // Unreadable text keeps the old track length. TrackLength is in miles, so a metric entry is
  // divided by kKmPerMile; the copy below keeps LiveSessionInfo in step.
  if (const auto length = ParseTrackNumber(header.Length, locale))
    session.TrackData.TrackLength = metric ? *length / kKmPerMile : *length;
  session.LiveSessionInfo.TrackLength = session.TrackData.TrackLength;
  session.TrackData.StartFinishLine = header.StartLine;
  session.TrackData.LapStartLine = header.ControlLine;
  session.TrackData.LapEndLine = header.PitControlLine;
  session.TrackData.LapStartLineIndex = GetTimeLineIndex(session, session.TrackData.LapStartLine, false);
  session.TrackData.LapEndLineIndex = GetTimeLineIndex(session, session.TrackData.LapEndLine, false);

  // 5: aliases and type codes from the rows that name each section.
  const QString definitionFile = TrackDefinitionFileToWrite();
  std::unique_ptr<IniFile> ini;
  if (!definitionFile.isEmpty()) ini = std::make_unique<IniFile>(definitionFile);
  for (TSectionData& section : session.TrackData.Sections) {
    const QStringList* row = nullptr;
    // The first row with the name wins, compared without case.
    for (size_t r = 1; r < sectionGrid.size() && secCol >= 0 && !row; ++r)
      if (Cell(sectionGrid[r], secCol).compare(section.Name, Qt::CaseInsensitive) == 0) row = &sectionGrid[r];
    if (!row) {
      // A section the grid never shows keeps its type; a shown one whose row was cleared loses it.
      if (section.Name != kStopTime) section.SectionType.clear();
    } else {
      // Column 1 is where SectionHeader puts ALIAS, used when the grid has no such title.
      section.Alias = Cell(*row, aliasCol >= 0 ? aliasCol : 1);
      if (section.Alias.isEmpty()) section.Alias = section.Name;
      // A name unfit as a key still gets its alias in the session and is only left out of the
      // file.
      if (ini && IniName(section.Name)) ini->WriteString(QStringLiteral("Alias"), section.Name, section.Alias);
      QStringList typeCells;
      for (int col : typeCols) typeCells << Cell(*row, col);
      section.SectionType = SectionTypeFromCells(typeCells);
    }
    section.StartPosition = -1.0;
    section.EndPosition = -1.0;
  }
  if (ini) {
    // A write error ends up in Message and the save goes on; AliasesWritten is set only once
    // UpdateFile has returned.
    try {
      ini->UpdateFile();
      result.AliasesWritten = true;
    } catch (const std::exception& error) {
      result.Message = QStringLiteral("The aliases could not be written to ") + definitionFile + QStringLiteral(": ") +
                       QString::fromUtf8(error.what());
    }
  } else {
    result.Message = QStringLiteral(
        "No track map file is loaded: the section aliases were not written to a track "
        "definition file.");
  }

  // 6: tow timelines.
  CurrentSettings().TowTimeLines = NormalisedTowTimeLines(header.TowTimeLines);

  // 7: the timelines are rebuilt from the sections; what was typed into them is kept by name.
  const DynArray<TTimeLine> kept = session.TrackData.TimeLines.Copy();
  // The old lines live on in kept while the first round starts from an empty list.
  session.TrackData.TimeLines.Clear();
  RebuildTrackLayout(session);
  bool restored = false;
  for (const TTimeLine& old : kept) {
    int32_t index = -1;
    for (int32_t i = 0; i < session.TrackData.TimeLines.Length() && index < 0; ++i)
      if (session.TrackData.TimeLines[i].Name == old.Name) index = i;
    // A line the rebuild did not bring back is added again whole.
    if (index < 0) {
      session.TrackData.TimeLines.Append(old);
      restored = true;
      continue;
    }
    TTimeLine& line = session.TrackData.TimeLines[index];
    // The earlier position wins, but a negative one counts as not set and leaves the rebuilt one;
    // an empty track line is treated alike. If the rebuild gives 240 and the old line held 250,
    // the line gets 250 and restored asks for the second round.
    const double position = old.Position >= 0 ? old.Position : line.Position;
    const QString trackLine = old.TrackLine.isEmpty() ? line.TrackLine : old.TrackLine;
    if (position != line.Position || trackLine != line.TrackLine || old.IsPitLine != line.IsPitLine ||
        old.Active != line.Active)
      restored = true;
    line.Position = position;
    line.TrackLine = trackLine;
    line.IsPitLine = old.IsPitLine;
    line.Active = old.Active;
  }
  // Sections take their places from the kept lines, and the lines are sorted again; a layout that
  // gave every line back as it was needs no second round.
  if (restored) {
    // TimeLines is not cleared for this round, so the rebuild starts from the values just put
    // back.
    for (TSectionData& section : session.TrackData.Sections) {
      section.StartPosition = -1.0;
      section.EndPosition = -1.0;
    }
    RebuildTrackLayout(session);
  }
  result.Saved = true;
  return result;
}
