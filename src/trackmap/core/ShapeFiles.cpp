/*
 * Resolves a chosen map name or ZIP archive to a shape file, parses it into track and pit outlines
 * and brings the session's layout into line with them. LoadMapCommand serves the user's choice: it
 * unpacks an archive, puts the name into the settings and has its hooks load the points.
 * LoadTrackPoints does the parsing into local lists and hands both over together, then resets and
 * refills the section positions. The two share the global MapFolder, to which file names are
 * appended directly, so it must end in a slash, and the MapFileName setting.
 */
#include "trackmap/core/ShapeFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <algorithm>

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "trackmap/core/MapLookups.h"
#include "trackmap/core/TrackPoints.h"
#include "utils/ProgramLocation.h"

namespace {

void Tell(const ShapeLoadHooks& hooks, const QString& text) {
  if (hooks.ShowMessage) hooks.ShowMessage(text);
}

// Only the part after the last dot is replaced: "a.b.csv" with "_Pit.csv" gives "a.b_Pit.csv". A
// name with no dot just gets the extension appended, and a name ending in a dot loses that dot
// first.
QString WithExtension(const QString& name, const QString& extension) {
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  if (suffix.isEmpty() && !name.endsWith(u'.')) return name + extension;
  return name.left(name.size() - suffix.size() - 1) + extension;
}

bool ReadWholeFile(const QString& name, QString& text) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Checked before reading, so an oversized file is never pulled into memory.
  if (file.size() > kMaxShapeFileBytes) return false;
  text = QString::fromLocal8Bit(file.readAll());
  return file.error() == QFileDevice::NoError;
}

// Section distances from their timing lines, for a layout the track definition fixed.
void SectionDistancesFromLines(Session& session) {
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    TSectionData& section = session.TrackData.Sections[i];
    const int32_t start = GetTimeLineIndex(session, section.StartLine, false);
    const int32_t end = GetTimeLineIndex(session, section.EndLine, false);
    // A negative index means the line was not found; the position then keeps the -1 that
    // LoadTrackPoints set before.
    if (start >= 0) section.StartPosition = session.TrackData.TimeLines[start].Position;
    if (end >= 0) section.EndPosition = session.TrackData.TimeLines[end].Position;
    section.Length = (section.EndPosition - section.StartPosition) / kMetresPerMile;
    // A section across the start line ends at a smaller distance than it starts. On a 2.5 mile
    // lap, 3900 m to 100 m gives -2.361 miles, and adding the lap makes it 0.139.
    if (section.Length < 0.0) section.Length += session.TrackData.TrackLength;
  }
  session.TrackData.LapStartLineIndex = GetTimeLineIndex(session, session.TrackData.LapStartLine, false);
  session.TrackData.LapEndLineIndex = GetTimeLineIndex(session, session.TrackData.LapEndLine, false);
  session.PitSectionIndex = MapSectionNamed(session, CurrentSettings().PitLaneSection);
}

// Empties the layout so that the next track record of the feed builds it afresh.
void ForgetLayout(Session& session) {
  session.TrackData.TimeLines.Clear();
  session.TrackData.Sections.Clear();
  session.TrackData.SectionCount = 0;
  session.TrackData.TrackSectionCount = 0;
  session.TrackData.SpeedTrapCount = 0;
  session.TrackData.SectorCount = 0;
  session.TrackData.LastTrackRecord = QStringLiteral("X");
  session.TrackData.Field123.clear();
}

}  // namespace

namespace {

constexpr qint64 kMaxMapEntryBytes = kMaxShapeFileBytes;

// A track definition is known by its sections: it has its timing lines or sections, and no section
// a track definition does not have (a settings file has the program's own, whatever its values
// hold). A file too large to be a track definition is none.
bool IsTrackDefinitionFile(const QString& name) {
  static const QSet<QByteArray> kTrackSections = {"track", "timelines", "sections", "alias", "customlabels"};
  QFile file(name);
  // An unreadable or oversized file counts as no track definition, so ExtractMapArchive leaves an
  // existing one in place.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMapEntryBytes) return false;
  bool lines = false;
  for (QByteArray line : file.readAll().split('\n')) {
    line = line.trimmed();
    // Trimming also removes the carriage return of Windows line ends, without which no header
    // would end in a bracket.
    if (!line.startsWith('[') || !line.endsWith(']')) continue;
    const QByteArray section = line.mid(1, line.size() - 2).trimmed().toLower();
    if (!kTrackSections.contains(section)) return false;
    // The other known sections are allowed but prove nothing: a file holding only [Track] is not
    // accepted.
    lines = lines || section == "timelines" || section == "sections";
  }
  return lines;
}

}  // namespace

QString ShapeFileNameFor(const QString& chosen) {
  QString name = chosen;
  if (!MapFolder.isEmpty() && name == MapFolder) name = MapFolder + QStringLiteral("map.csv");
  // Picking "oval_Pit.csv" therefore loads "oval.csv", from whose name the pit file is derived
  // again.
  const qsizetype pit = name.indexOf(QStringLiteral("_Pit"));
  if (pit >= 0) name.remove(pit, 4);
  // Without a matching ".csv" the ".ini" name itself goes on to the loader.
  if (QFileInfo(name).suffix() == QStringLiteral("ini")) {
    const QString csv = WithExtension(name, QStringLiteral(".csv"));
    if (QFileInfo::exists(csv)) name = csv;
  }
  return name;
}

QString PitMapFileName(const QString& mapFileName) { return WithExtension(mapFileName, QStringLiteral("_Pit.csv")); }

// Works in two passes: the first finds the track entry that gives the common stem, the second
// extracts up to four files built from that stem. The folder must end in a slash, since file names
// are appended to it as they are.
QString ExtractMapArchive(const QString& zipPath, const QString& folder) {
  // Only the map's own files leave the archive (its first track file, then the pit file, track
  // definition and default lap of the same name beside it), each within the bound, into the map
  // folder itself: nothing else an archive holds is written, nor anything outside the folder.
  const std::vector<ZipEntry> entries = ListZipEntries(zipPath);
  QString track;
  for (const ZipEntry& entry : entries) {
    if (entry.name.endsWith(u'/') || !entry.name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) continue;
    // A name that would leave the folder is refused as the replay's archives refuse it.
    if (ZipEntryTargetPath(folder, entry.name).isEmpty()) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Map archive entry refused: ") + entry.name);
      continue;
    }
    track = entry.name;
    break;
  }
  if (track.isEmpty()) return {};
  // If the first entry is "maps/oval_Pit.csv" the stem becomes "maps/oval", so "maps/oval.csv" is
  // extracted as well. The track variable keeps the pit name and its path is what gets returned;
  // ShapeFileNameFor then leads back to "oval.csv".
  QString stem = track.left(track.size() - 4);
  if (stem.endsWith(QStringLiteral("_Pit"))) stem.chop(4);
  QDir().mkpath(folder);
  QString firstCsv;
  for (const char* suffix : {".csv", "_Pit.csv", ".ini", "_DefaultLap.lap"}) {
    const QString name = stem + QLatin1String(suffix);
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == name; });
    if (!present) continue;
    // The entry's folder inside the archive is dropped: "maps/oval.ini" is checked and written as
    // "oval.ini".
    const QString fileName = QFileInfo(name).fileName();
    // A settings file of the same name is not a track definition: it is never replaced.
    if (QLatin1String(suffix) == QLatin1String(".ini") && QFileInfo::exists(folder + fileName) &&
        !IsTrackDefinitionFile(folder + fileName)) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Map archive entry refused, it would replace ") + folder +
                                               fileName);
      continue;
    }
    try {
      const QString written = ExtractZipEntrySafely(zipPath, name, folder, kMaxMapEntryBytes, true, fileName);
      if (name == track) firstCsv = written;
    } catch (const EZipError& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Map archive entry refused: ") + error.Message());
      // A companion file that fails is only logged, but a failed track file ends the extraction,
      // since there is no map to return without it. Files written before it stay in the folder.
      if (name == track) throw;
    }
  }
  return firstCsv;
}

// NotFound and NoMapInArchive leave the outlines as they were. The other failures empty both
// lists, so a new track is never shown with an old pit lane.
ShapeLoadResult LoadTrackPoints(TrackOutlines& outlines, Session& session, const QString& chosen,
                                const ShapeLoadHooks& hooks) {
  QString fileName = chosen;
  // Folder and pit names are resolved before the existence test, so that the test looks at the
  // track file.
  if (!MapFolder.isEmpty() && fileName == MapFolder) fileName = MapFolder + QStringLiteral("map.csv");
  if (const qsizetype pit = fileName.indexOf(QStringLiteral("_Pit")); pit >= 0) fileName.remove(pit, 4);
  if (!QFileInfo::exists(fileName)) {
    if (hooks.OpenLoadMapDialog) hooks.OpenLoadMapDialog();
    return ShapeLoadResult::NotFound;
  }
  if (QFileInfo(fileName).suffix() == QStringLiteral("zip")) {
    QString csv;
    try {
      csv = ExtractMapArchive(fileName, MapFolder.isEmpty() ? QFileInfo(fileName).absolutePath() + u'/' : MapFolder);
    } catch (const Exception& error) {
      // The empty csv then leads into the branch below, which tells the user.
      CurrentSettings().DebugLogFile.WriteLine(error.Message());
    }
    if (csv.isEmpty()) {
      Tell(hooks, QStringLiteral("No mapfile in archive. Please select another file."));
      return ShapeLoadResult::NoMapInArchive;
    }
    fileName = csv;
  }
  // Repeated here because an archive may have returned a pit file name, and because an ".ini" has
  // not been mapped to its ".csv" yet.
  fileName = ShapeFileNameFor(fileName);

  QString text;
  // ReadWholeFile has the same limit but could only report a general failure. A file that vanished
  // meanwhile has size 0 here and fails in the read below.
  if (QFileInfo(fileName).size() > kMaxShapeFileBytes) {
    Tell(hooks, QStringLiteral("Track map file too large: ") + fileName + QStringLiteral(" (at most ") +
                    QString::number(kMaxShapeFileBytes / (1024 * 1024)) + QStringLiteral(" MB)"));
    outlines.TrackPoints.clear();
    outlines.PitPoints.clear();
    return ShapeLoadResult::CannotOpen;
  }
  if (!ReadWholeFile(fileName, text)) {
    Tell(hooks, QStringLiteral("Error loading track map!"));
    outlines.TrackPoints.clear();
    outlines.PitPoints.clear();
    return ShapeLoadResult::CannotOpen;
  }
  TrackPointList track;
  // A positive result is the number of the offending line; anything else means the text was
  // parsed.
  if (const int32_t bad = ParseShapeText(text, true, track); bad > 0) {
    outlines.TrackPoints.clear();
    outlines.PitPoints.clear();
    Tell(hooks, QStringLiteral("error in trackmap:") + fileName + QStringLiteral(" on line ") + QString::number(bad));
    return ShapeLoadResult::BadTrackLine;
  }
  FillToBezierCount(track);
  // Set before the LoadTrackDefinition hook runs, because that hook works from this setting. A bad
  // pit line further down does not take the new name back.
  CurrentSettings().MapFileName = fileName;

  const QString pitFile = PitMapFileName(fileName);
  const bool ownPitFile = QFileInfo::exists(pitFile);
  TrackPointList pit;
  QString pitText;
  // Without a pit file of its own, the track file is parsed a second time for pit points. A pit
  // file that cannot be read is no error: the pit list simply gets no parsed points.
  if (ReadWholeFile(ownPitFile ? pitFile : fileName, pitText)) {
    if (const int32_t bad = ParseShapeText(pitText, false, pit); bad > 0) {
      outlines.TrackPoints.clear();
      outlines.PitPoints.clear();
      Tell(hooks, QStringLiteral("error in Pitmap:") + (ownPitFile ? pitFile : fileName) + QStringLiteral(" on line ") +
                      QString::number(bad));
      return ShapeLoadResult::BadPitLine;
    }
  }
  FillToBezierCount(pit);
  outlines.TrackPoints = std::move(track);
  outlines.PitPoints = std::move(pit);

  // Copied before the hook can overwrite them, so that the comparison below can tell whether the
  // definition brought other lap lines.
  const QString lapStart = session.TrackData.LapStartLine;
  const QString lapEnd = session.TrackData.LapEndLine;
  if (hooks.LoadTrackDefinition) hooks.LoadTrackDefinition();
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    // Distances measured on the earlier outline no longer apply; -1 marks them as unknown until
    // they are worked out again.
    session.TrackData.Sections[i].StartPosition = -1.0;
    session.TrackData.Sections[i].EndPosition = -1.0;
  }
  // An empty start line means there was no earlier layout to drop.
  if (!lapStart.isEmpty() && (session.TrackData.LapStartLine != lapStart || session.TrackData.LapEndLine != lapEnd))
    ForgetLayout(session);
  if (session.TrackData.LayoutLocked) SectionDistancesFromLines(session);

  // An outline of 4000 points, for example, counts as 4000 m, or about 2.49 miles.
  if (session.TrackData.TrackLength == 0.0)
    session.TrackData.TrackLength = static_cast<double>(outlines.TrackPoints.size()) / kMetresPerMile;
  if (session.TrackData.TrackLength > 0.0) BuildCircleTrack(outlines, session.TrackData.TrackLength);
  return ShapeLoadResult::Loaded;
}

namespace {

// The file is passed by reference so that LoadMapCommand's error message names the file last
// worked on, not the first one chosen.
QString LoadChosenMap(Session& session, const LoadMapHooks& hooks, QString& file) {
  const auto tell = [&hooks](const QString& text) {
    if (hooks.ShowMessage) hooks.ShowMessage(text);
  };
  // Stored before anything is loaded, so the next dialog opens in this folder even if the map
  // fails.
  MapFolder = QFileInfo(file).absolutePath() + u'/';
  if (hooks.StoreMapFolder) hooks.StoreMapFolder(MapFolder);
  // An archive is unpacked beside itself; one without a map asks again.
  while (QFileInfo(file).suffix() == QStringLiteral("zip")) {
    // Taken afresh on each round, as the next archive may be picked in another folder.
    const QString base = QFileInfo(file).absolutePath() + u'/';
    try {
      const QString csv = ExtractMapArchive(file, base);
      if (!csv.isEmpty()) file = csv;
    } catch (const Exception&) {
      tell(QStringLiteral("Could not extract zip file ") + base + QFileInfo(file).fileName() +
           QStringLiteral(" for file ") + file);
    }
    if (QFileInfo(file).suffix() != QStringLiteral("zip")) break;
    // A missing dialog hook counts as a cancelled dialog, which also keeps this loop from running
    // forever.
    file = hooks.ChooseFile ? hooks.ChooseFile(base) : QString();
    if (file.isEmpty()) return {};
  }
  CurrentSettings().MapFileName = file;
  CurrentSettings().CustomTrackInfo.clear();
  // A position of 0/0 means not placed yet; DrawStaticMap then gives the speed-trap sections a new
  // one on the new outline.
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i)
    session.TrackData.Sections[i].X = session.TrackData.Sections[i].Y = 0;
  // Each attempt reads the name from the settings again, as the load itself may change it. A
  // missing loader fails both attempts. After the second failure the setting is cleared, so no
  // unusable name stays behind.
  const auto loadWithRetry = [&](const std::function<bool(const QString&)>& load) {
    if (load && load(CurrentSettings().MapFileName)) return true;
    tell(QStringLiteral("Could not get map file:") + CurrentSettings().MapFileName + QStringLiteral(", retrying."));
    if (load && load(CurrentSettings().MapFileName)) return true;
    tell(QStringLiteral("Could not get map file:") + CurrentSettings().MapFileName + QStringLiteral(", failed."));
    CurrentSettings().MapFileName.clear();
    return false;
  };
  if (!loadWithRetry(hooks.LoadPoints)) return {};
  if (!hooks.SettingsFile.isEmpty()) {
    try {
      IniFile ini(hooks.SettingsFile);
      ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"),
                      QFileInfo(CurrentSettings().MapFileName).fileName());
      ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("Path"), MapFolder);
      ini.UpdateFile();
    } catch (const std::exception&) {
      // The map is already loaded at this point, so a settings file that cannot be written costs
      // only the remembered choice.
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Cannot write ") + hooks.SettingsFile);
    }
  }
  // An extra map loads the main map's points too.
  if (hooks.LoadMainPoints) loadWithRetry(hooks.LoadMainPoints);
  // Read from the setting, not from the local file: if the main map's load failed twice, this is
  // empty.
  return CurrentSettings().MapFileName;
}

}  // namespace

QString LoadMapCommand(Session& session, const LoadMapHooks& hooks) {
  const auto tell = [&hooks](const QString& text) {
    if (hooks.ShowMessage) hooks.ShowMessage(text);
  };
  // A map folder that has been removed since falls back to the data folder.
  const QString initial = !MapFolder.isEmpty() && QFileInfo::exists(MapFolder) ? MapFolder : DataFolder;
  QString file = hooks.ChooseFile ? hooks.ChooseFile(initial) : QString();
  if (file.isEmpty()) return {};
  try {
    return LoadChosenMap(session, hooks, file);
  } catch (const std::exception&) {
    // Whatever went wrong on the way, the user hears which file it was.
    tell(QStringLiteral("Could not find map file:") + file);
    return {};
  }
}
