/*
 * Edits the results grid through its title row and column widths, and changes the team-car list, a
 * car's check mark and column titles on behalf of the user. Row 0 of the table holds the titles,
 * and a column is known by that text, so inserting or deleting a column shifts titles and widths
 * and leaves the cells below for the next drawing of the rows. The string functions take a value
 * and return the new one, while ToggleCompetitorCheckmark changes the live session and the stored
 * settings directly.
 */
#include "grids/cells/ResultsEditing.h"

#include <memory>

#include "model/DataFiles.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "widgets/CellTable.h"

int ColumnByTitleNoCase(const CellTable& table, const QString& title) {
  for (int col = 0; col < table.ColCount(); ++col)
    if (table.Cell(col, 0).compare(title, Qt::CaseInsensitive) == 0) return col;
  return -1;
}

QString RowCarNumber(const CellTable& table, int row) {
  int col = ColumnByTitleNoCase(table, QStringLiteral("Nr"));
  if (col < 0) col = 2;
  QString number = table.Cell(col, row);
  // The writers mark the team car with "K" and follow cars with "C".
  if (const qsizetype k = number.indexOf(u'K'); k >= 0) number.remove(k, 1);
  if (const qsizetype c = number.indexOf(u'C'); c >= 0) number.remove(c, 1);
  // The marks are cut out wherever they stand, so "K12" and "12K" both give "12"; trimming comes
  // last to drop a blank left beside a removed mark.
  return number.trimmed();
}

QString ToggleTeamCar(const QString& teamCars, const QString& number, bool alt) {
  if (number.isEmpty()) return teamCars;
  if (teamCars.isEmpty()) return number;
  // Both sides are wrapped in commas so that whole numbers are compared: in "12,7" the number "1"
  // is not found, as ",12,7," holds no ",1,".
  if (!(u',' + teamCars + u',').contains(u',' + number + u','))
    return alt ? teamCars + u',' + number : number + u',' + teamCars;
  QStringList words = QString(teamCars).replace(u',', u' ').split(u' ', Qt::SkipEmptyParts);
  words.removeOne(number);
  return words.join(u',');
}

int InsertResultColumn(CellTable& table, int pressedCol) {
  const int last = table.ColCount();
  table.SetColCount(last + 1);
  table.SetColWidth(last, table.DefaultColWidth());
  if (pressedCol < 0 || pressedCol >= last) return last;
  // Runs from the right so that a title is copied before it is overwritten. With A, B, C and
  // column 1 pressed, column 3 takes C, column 2 takes B and column 1 is emptied but keeps its
  // width.
  for (int col = last; col > pressedCol; --col) {
    table.SetCell(col, 0, table.Cell(col - 1, 0));
    table.SetColWidth(col, table.ColWidth(col - 1));
  }
  table.SetCell(pressedCol, 0, QString());
  return pressedCol;
}

void DeleteResultColumn(CellTable& table, int col) {
  const int count = table.ColCount();
  if (col < 0 || col >= count) return;
  // Runs from the left, the opposite of inserting, for the same reason; the count shrinks last
  // because the final column is still read here.
  for (int c = col; c < count - 1; ++c) {
    table.SetCell(c, 0, table.Cell(c + 1, 0));
    table.SetColWidth(c, table.ColWidth(c + 1));
  }
  table.SetColCount(count - 1);
}

QString EditedColumnTitle(const QString& text, const QStringList& codes) {
  for (const QString& code : codes)
    if (code.compare(text, Qt::CaseInsensitive) == 0) return code;
  return text;
}

bool ToggleCompetitorCheckmark(Session& session, const QString& number) {
  if (number.isEmpty()) return false;
  const int32_t index = GetCompetitorIndex(session, number, 0, false);
  if (!session.LiveCompetitors.InRange(index)) return false;
  TCompetitorInfo& car = session.LiveCompetitors[index];
  car.Selected = !car.Selected;
  // A car without a RegNr has no section to be stored under, so its flip lives in the session
  // alone and still counts as done.
  if (car.RegNr.isEmpty()) return true;
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("CarColors.ini")));
  ini->WriteBool(car.RegNr, QStringLiteral("Selected"), car.Selected);
  SaveCachedIniFile(*ini);
  return true;
}

bool IsSpeedTrapSection(Session& session, const QString& title) {
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& section = session.TrackData.Sections[i];
    if (section.Name == title && section.SectionType.contains(u'T')) return true;
  }
  return false;
}

std::optional<QString> ShowAsSpeedTitle(const QString& title, const std::function<bool(const QString&)>& isSpeedTrap) {
  static const QStringList fixed = {"P",
                                    "P+",
                                    "Nr",
                                    "Name",
                                    "FL",
                                    "Lap",
                                    "Gap",
                                    QStringLiteral("\u00B1 FLT"),
                                    QStringLiteral("\u00B1 P1"),
                                    QStringLiteral("\u00B1 P6")};
  if (fixed.contains(title) || title.startsWith(u'D') || (isSpeedTrap && isSpeedTrap(title))) return std::nullopt;
  // The speed names are first turned into their starred time form, so one star toggle serves them
  // all. "LapSpeed" becomes "Time*" and then "Time"; "Time" becomes "Time*" and then "LapSpeed";
  // "S1" and "S1*" simply swap.
  QString t = title;
  if (t == u"LapSpeed")
    t = QStringLiteral("Time*");
  else if (t == u"FastSpeed")
    t = QStringLiteral("FastTime*");
  if (const qsizetype star = t.indexOf(u'*'); star >= 0)
    t.remove(star, 1);
  else
    t += u'*';
  if (t == u"Time*")
    t = QStringLiteral("LapSpeed");
  else if (t == u"FastTime*")
    t = QStringLiteral("FastSpeed");
  return t;
}

QString ShowAsSpeedCaption(const QString& title) {
  // The search starts at index 1, so "LapSpeed" counts as a speed column but a title that merely
  // begins with "Speed" does not.
  return title.contains(u'*') || title.indexOf(QStringLiteral("Speed"), 1) >= 0
             ? QStringLiteral("Show Column As Time")
             : QStringLiteral("Show Column As Speed");
}

QString ClassForColour(Session& session, const QString& cellText) {
  // The text as it stands wins when it is a known class; "P2" becomes "LMP2" only if "P2" is
  // unknown and "LMP2" is known.
  if (GetClassIndex(session, cellText, false) < 0 &&
      GetClassIndex(session, QStringLiteral("LM") + cellText, false) >= 0)
    return QStringLiteral("LM") + cellText;
  return cellText;
}

QString SessionCaption(Session& session, const QString& applicationTitle) {
  return applicationTitle + QStringLiteral(" - Teskaro ") + session.TrackData.Venue + u' ' +
         session.LiveSessionInfo.RunName + QStringLiteral(" (") + session.LiveSessionInfo.SessionCode + u')';
}

int WheelTopRow(int topRow, int rowCount, int visibleRows, bool down) {
  // Row 1 is the lowest top row because row 0 holds the titles. With 30 rows and 10 visible the
  // wheel stops at 20; with 5 rows the limit is -5 and is raised to 1.
  if (down) return std::max(1, std::min(topRow + 1, rowCount - visibleRows));
  return std::max(1, topRow - 1);
}
