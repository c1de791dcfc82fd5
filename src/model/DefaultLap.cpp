#include "model/DefaultLap.h"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

namespace {

const QString kSessionInfo = QStringLiteral("SessionInfo");
const QString kSectionInfo = QStringLiteral("SectionInfo");
constexpr double kInchesPerMile = 63360.0;

// Names from the feed become ini section and key names; one that could not be read back is skipped.
bool IsIniName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'=') && !name.contains(u']') && !name.contains(u'\r') &&
         !name.contains(u'\n');
}

struct LeaderLap {
  QString className;
  const TLapTimes* lap;
};

// The best laps of the class leaders, for the per-class keys.
std::vector<LeaderLap> ClassLeaderLaps(Session& session) {
  std::vector<LeaderLap> result;
  for (const TClassLeader& leader : session.ClassLeaders)
    if (session.LiveCompetitors.InRange(leader.LeaderIndex) && IsIniName(leader.ClassName))
      result.push_back({leader.ClassName, &session.LiveCompetitors[leader.LeaderIndex].BestLap});
  return result;
}

// The lap the default-lap file is written from; `isReference` when it is DefaultLap itself.
const TLapTimes& DefaultLapSource(Session& session, bool& isReference) {
  isReference = false;
  const TLapTimes& team = session.TeamCarInfo.BestLap;
  if (!session.TeamCarInfo.RegNr.isEmpty() && team.LapTime > 0 &&
      team.Crossings.Length() == session.TrackData.TimeLines.Length())
    return team;
  if (session.RankOrder.Length() > 1 && session.LiveCompetitors.InRange(session.RankOrder[1].CompetitorIndex)) {
    const TLapTimes& leader = session.LiveCompetitors[session.RankOrder[1].CompetitorIndex].BestLap;
    if (leader.LapTime > 0) return leader;
  }
  isReference = true;
  return session.DefaultLap;
}

// Time from the start of `lap` to the line whose crossing is `crossing`.
int32_t TimeToLine(const TLapTimes& lap, const TCrossingInfo& crossing) {
  return CheckedInt32(crossing.ElapsedTime - lap.ElapsedTime + lap.LapTime);
}

void WriteDefaultLap(Session& session, IniFile& ini) {
  bool isReference = false;
  const TLapTimes& source = DefaultLapSource(session, isReference);
  const std::vector<LeaderLap> leaders = ClassLeaderLaps(session);

  for (int32_t i = 0; i < source.SectionTimes.Length(); ++i) {
    const TSectionTimes& entry = source.SectionTimes[i];
    const QString& section = entry.Section;
    if (!IsIniName(section)) continue;
    if (entry.SectionTime > 0 && i < session.TrackData.Sections.Length()) {
      ini.WriteString(section, QStringLiteral("Name"), section);
      ini.WriteFloat(section, QStringLiteral("Length"), session.TrackData.Sections[i].Length);
      ini.WriteInteger(section, QStringLiteral("SectionTime"), entry.SectionTime);
      ini.WriteInteger(section, QStringLiteral("Lap"), entry.Lap);
    }
    for (const LeaderLap& leader : leaders)
      if (leader.lap->SectionTimes.InRange(i) && leader.lap->SectionTimes[i].SectionTime > 0)
        ini.WriteInteger(section, leader.className, leader.lap->SectionTimes[i].SectionTime);
  }

  for (int32_t j = 0; j < session.TrackData.TimeLines.Length(); ++j) {
    const QString& line = session.TrackData.TimeLines[j].Name;
    if (!IsIniName(line)) continue;
    if (source.Crossings.InRange(j) && source.Crossings[j].ElapsedTime > 0) {
      const TCrossingInfo& crossing = source.Crossings[j];
      // The reference lap already holds times to the lines (as read from this file): written as
      // they are, so that saving without a better lap does not move them.
      const int32_t time = isReference ? CheckedInt32(crossing.ElapsedTime) : TimeToLine(source, crossing);
      ini.WriteString(line, QStringLiteral("Name"), line);
      ini.WriteInteger(line, QStringLiteral("TimeToLine"), time);
    }
    for (const LeaderLap& leader : leaders)
      if (leader.lap->Crossings.InRange(j) && leader.lap->Crossings[j].ElapsedTime > 0)
        ini.WriteInteger(line, leader.className, TimeToLine(*leader.lap, leader.lap->Crossings[j]));
  }
}

int32_t SectionLengthInches(double miles) {
  const double inches = miles * kInchesPerMile;
  if (!(inches > std::numeric_limits<int32_t>::min() && inches < std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(Round(inches));
}

// The column's index in the row when the result has it and it is not null, else -1.
int ValueColumn(const SqliteStatement& row, const char* column) {
  const int index = row.ColumnIndex(QString::fromLatin1(column));
  return index >= 0 && !row.IsNull(index) ? index : -1;
}

// An integer column into a 32-bit field; a value that does not fit leaves the field as it is.
void ReadInt32(const SqliteStatement& row, const char* column, int32_t& field) {
  const int index = ValueColumn(row, column);
  if (index < 0) return;
  const int64_t value = row.Int64(index);
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    field = static_cast<int32_t>(value);
}

// Older databases store the track length in thousandths of a mile.
double StoredTrackLength(double value) { return value > 100 ? value / 1000 : value; }

// Step 2: the session's row into LiveSessionInfo and TrackData. Returns the row's session code.
std::optional<QString> ReadSessionRow(Session& session, const SqliteStatement& row) {
  std::optional<QString> sessionCode;
  if (const int c = ValueColumn(row, "TrackName"); c >= 0) {
    session.LiveSessionInfo.TrackName = row.Text(c);
    session.TrackData.TrackName = row.Text(c);
  }
  if (const int c = ValueColumn(row, "TrackLength"); c >= 0) {
    session.LiveSessionInfo.TrackLength = StoredTrackLength(row.Double(c));
    session.TrackData.TrackLength = StoredTrackLength(row.Double(c));
  }
  ReadInt32(row, "PitLaps", session.LiveSessionInfo.PitLaps);
  ReadInt32(row, "StartTime", session.LiveSessionInfo.StartTime);
  ReadInt32(row, "StartDate", session.LiveSessionInfo.StartDate);
  if (const int c = ValueColumn(row, "StartDateTime"); c >= 0) session.LiveSessionInfo.StartDateTime = row.Double(c);
  if (const int c = ValueColumn(row, "Venue"); c >= 0) {
    session.LiveSessionInfo.Description = row.Text(c);
    session.TrackData.Venue = row.Text(c);
  }
  if (const int c = ValueColumn(row, "SessionCode"); c >= 0) {
    session.TrackData.SessionCode = row.Text(c);
    sessionCode = session.TrackData.SessionCode;
  }
  session.TrackData.IsOval =
      session.TrackData.Venue == QLatin1String("O") || session.TrackData.Venue == QLatin1String("I");
  ReadInt32(row, "Sections", session.TrackData.SectionCount);
  return sessionCode;
}

// Step 3.2: one SectionInfo row into its section, with the section's type from its name.
void ReadSectionRow(Session& session, const SqliteStatement& row, const QString& name) {
  int32_t index = FindSection(session, name);
  if (index < 0) {
    session.TrackData.Sections.Append(TSectionData{});
    index = session.TrackData.Sections.High();
  }
  TSectionData& s = session.TrackData.Sections[index];
  s.Name = name;
  if (const int c = ValueColumn(row, "Length"); c >= 0) s.Length = row.Double(c) / kInchesPerMile;
  if (const int c = ValueColumn(row, "Start"); c >= 0) s.StartLine = row.Text(c);
  if (const int c = ValueColumn(row, "End"); c >= 0) s.EndLine = row.Text(c);
  s.StartPosition = -1.0;
  s.EndPosition = -1.0;
  // The stored sections are the session's layout.
  s.Active = true;

  const QString upper = name.toUpper();
  if (name.size() == 3 && name.startsWith(u'S') && upper != QLatin1String("SPS") && upper != QLatin1String("SPD")) {
    s.SectionType = QStringLiteral("S");
    ++session.TrackData.SectorCount;
  }
  if (name.size() == 3 && name.startsWith(QLatin1String("SP"))) {
    s.SectionType = QStringLiteral("T");
    ++session.TrackData.SpeedTrapCount;
    session.TrackData.SpeedTraps.Append(s);
  }
  if (name.startsWith(u'P')) {
    s.SectionType = QStringLiteral("P");
    TSectionData pit;
    pit.Name = s.Name;
    pit.StartLine = s.StartLine;
    pit.Length = s.Length;
    pit.EndLine = s.EndLine;
    pit.Active = true;
    pit.SectionType = QStringLiteral("P");
    pit.SectionFlag = QStringLiteral("U");
    pit.StartPosition = 0.0;
    session.TrackData.PitSections.Append(std::move(pit));
  }
  if (s.SectionType.isEmpty()) {
    s.SectionType = QStringLiteral("L");
    ++session.TrackData.TrackSectionCount;
  }
}

}  // namespace

void SaveDefaultLap(Session& session) {
  IniFile ini(DefaultLapFileName(session));
  try {
    WriteDefaultLap(session, ini);
  } catch (...) {
    // Nothing of a failed save may reach the file (the ini object saves pending changes on release).
    ini.Reload();
    throw;
  }
  ini.UpdateFile();
}

void SaveSessionTrackInfo(Session& session) {
  const QString definitionFile = TrackDefinitionFileToWrite();
  std::unique_ptr<IniFile> trackIni;
  if (!definitionFile.isEmpty()) trackIni = std::make_unique<IniFile>(definitionFile);

  if (SessionDb().SessionInfoTable) {
    SqliteTable& table = *SessionDb().SessionInfoTable;
    if (table.TableName() != kSessionInfo) table.Rebind(kSessionInfo, table.Schema());
    SqliteRow values;
    if (table.HasColumn(QStringLiteral("Venue"))) values.emplace_back(QStringLiteral("Venue"), session.TrackData.Venue);
    values.emplace_back(QStringLiteral("TrackLength"), session.TrackData.TrackLength);
    values.emplace_back(QStringLiteral("Sections"), session.TrackData.SectionCount);
    values.emplace_back(QStringLiteral("TrackName"), session.TrackData.TrackName);
    table.Post({{QStringLiteral("SessionCode"), session.LiveSessionInfo.SessionCode}}, values);
  }
  session.TrackData.SectionsComplete = true;

  std::unique_ptr<SqliteTransaction> transaction;
  if (SessionDb().SectionInfoTable) {
    transaction = std::make_unique<SqliteTransaction>(SessionDb().SectionInfoTable->Database());
    // Only this session's earlier rows go: the rows of other sessions in the file stay theirs.
    try {
      SessionDb().SectionInfoTable->DeleteMatching(
          {{QStringLiteral("SessionCode"), session.LiveSessionInfo.SessionCode}});
    } catch (const std::exception&) {
      // The new rows are still written; old ones left beside them are read past.
      LogCaughtFault(QStringLiteral("clearing the session's earlier sections"));
    }
  }
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    if (trackIni && IsIniName(s.Name)) trackIni->WriteString(QStringLiteral("Alias"), s.Name, s.Alias);
    if (SessionDb().SectionInfoTable)
      SessionDb().SectionInfoTable->Insert({{QStringLiteral("SessionCode"), session.LiveSessionInfo.SessionCode},
                                            {QStringLiteral("ID"), i},
                                            {QStringLiteral("Name"), s.Name},
                                            {QStringLiteral("Length"), SectionLengthInches(s.Length)},
                                            {QStringLiteral("Start"), s.StartLine},
                                            {QStringLiteral("End"), s.EndLine}});
    if (s.StartLine.isEmpty() || s.EndLine.isEmpty()) session.TrackData.SectionsComplete = false;
  }
  if (transaction) transaction->Commit();
  if (trackIni) trackIni->UpdateFile();
}

void LoadSessionInfoFromDatabase(Session& session, SqliteTable& table, int64_t sessionRowId) {
  const QString schema = table.Schema();
  if (table.TableName().compare(kSessionInfo, Qt::CaseInsensitive) != 0) {
    table.Rebind(kSessionInfo, schema);
    table.SetActiveIndex(QStringLiteral("Primary"));
  } else if (sessionRowId >= 0) {
    table.SetFilter(QStringLiteral("rowid = ?"), {sessionRowId});
  }
  std::optional<QString> sessionCode;
  if (table.Exists()) {
    SqliteStatement row = table.Select();
    if (row.Step()) sessionCode = ReadSessionRow(session, row);
  }

  table.Rebind(kSectionInfo, schema);
  if (table.Exists()) {
    table.SetActiveIndex(QStringLiteral("Primary"));
    // The file may hold the sections of several sessions: this session's rows when it has any.
    if (sessionCode) {
      table.SetFilter(QStringLiteral("SessionCode IS ?"), {*sessionCode});
      if (table.RecordCount() == 0) table.ClearFilter();
    }
    if (table.RecordCount() > 0) {
      session.TrackData.TrackSectionCount = 0;
      session.TrackData.SpeedTrapCount = 0;
      session.TrackData.SectorCount = 0;
      session.TrackData.Sections.Clear();
      session.TrackData.TimeLines.Clear();
      session.TrackData.LastTrackRecord.clear();
      int32_t named = 0;
      SqliteStatement row = table.Select();
      while (row.Step()) {
        const int c = ValueColumn(row, "Name");
        if (c < 0) continue;
        const QString name = row.Text(c);
        if (session.TrackData.Sections.Length() >= kMaxSectionsWithCustom && FindSection(session, name) < 0) {
          CurrentSettings().DebugLogFile.WriteLine(
              QStringLiteral("Section %1 refused: more than %2 sections, the most a session holds")
                  .arg(name)
                  .arg(kMaxSectionsWithCustom));
          break;
        }
        ReadSectionRow(session, row, name);
        ++named;
      }
      session.TrackData.SectionCount = named;
      try {
        LoadTrackLayout(session);
      } catch (const std::exception&) {
        // The reload goes on with the layout as far as it got.
        LogCaughtFault(QStringLiteral("reloading the track layout after its sections were named"));
      }
    }
  }
  session.TrackData.SectionsComplete = true;
}
