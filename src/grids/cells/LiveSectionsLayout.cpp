/*
 * Decides whether the track counts as an oval, picks one settings file, then copies digits, column
 * widths and titles from it into the current settings and the table. Each read passes the present
 * value as its default.
 */
#include "grids/cells/LiveSectionsLayout.h"

#include <QFileInfo>

#include "model/ModelSettings.h"
#include "platform/IniFile.h"

void LoadLiveSectionsLayout(Session& session, const QString& baseSettingsFile, const QString& templateItem,
                            CellTable& liveSections) {
  // The venue code decides first; a matching template below overrides it.
  session.TrackData.IsOval =
      session.TrackData.Venue == QLatin1String("O") || session.TrackData.Venue == QLatin1String("I");
  static const struct {
    const char* item;
    const char* suffix;
    bool oval;
  } templates[] = {{"mnuRaceOval", "_RaceOval.ini", true},
                   {"mnuPracticeOval", "_PracticeOval.ini", true},
                   {"mnuQualifyingOval", "_QualifyingOval.ini", true},
                   {"mnuRaceRoad", "_RaceRoad.ini", false},
                   {"mnuPracticeRoad", "_PracticeRoad.ini", false},
                   {"mnuQualifyingRoad", "_QualifyingRoad.ini", false}};
  QString fileName = baseSettingsFile;
  for (const auto& t : templates) {
    if (templateItem != QLatin1String(t.item)) continue;
    QString chosen = baseSettingsFile;
    // With "app.ini" and "mnuRaceRoad" this gives "app_RaceRoad.ini"; a name without the extension
    // just gets the suffix appended.
    if (chosen.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)) chosen.chop(4);
    chosen += QLatin1String(t.suffix);
    // Set before the file check, so the template decides the oval flag even when its own file is
    // absent and the base file is read.
    session.TrackData.IsOval = t.oval;
    if (QFileInfo::exists(chosen)) fileName = chosen;
    break;
  }
  // Nothing here changes the file, so it is only read.
  const IniFile ini(fileName);
  CurrentSettings().LiveSectionDigits =
      ini.ReadInteger(QStringLiteral("LiveSections"), QStringLiteral("Digits"), CurrentSettings().LiveSectionDigits);
  CurrentSettings().ReportDigits =
      ini.ReadInteger(QStringLiteral("Reports"), QStringLiteral("Digits"), CurrentSettings().ReportDigits);
  // Only existing columns are looked up, so keys numbered ColCount() or higher are ignored. Row 0
  // holds the titles.
  for (int col = 0; col < liveSections.ColCount(); ++col) {
    const QString n = QString::number(col);
    liveSections.SetColWidth(col, ini.ReadInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + n,
                                                  liveSections.ColWidth(col)));
    liveSections.SetCell(
        col, 0,
        ini.ReadString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_") + n, liveSections.Cell(col, 0)));
  }
}
