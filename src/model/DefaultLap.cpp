#include "model/DefaultLap.h"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/Globals.h"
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
std::vector<LeaderLap> ClassLeaderLaps() {
  std::vector<LeaderLap> result;
  for (const TClassLeader& leader : ClassLeaders)
    if (LiveCompetitors.InRange(leader.LeaderIndex) && IsIniName(leader.ClassName))
      result.push_back({leader.ClassName, &LiveCompetitors[leader.LeaderIndex].BestLap});
  return result;
}

// The lap the default-lap file is written from; `isReference` when it is DefaultLap itself.
const TLapTimes& DefaultLapSource(bool& isReference) {
  isReference = false;
  const TLapTimes& team = TeamCarInfo.BestLap;
  if (!TeamCarInfo.RegNr.isEmpty() && team.LapTime > 0 && team.Crossings.Length() == TrackData.TimeLines.Length())
    return team;
  if (RankOrder.Length() > 1 && LiveCompetitors.InRange(RankOrder[1].CompetitorIndex)) {
    const TLapTimes& leader = LiveCompetitors[RankOrder[1].CompetitorIndex].BestLap;
    if (leader.LapTime > 0) return leader;
  }
  isReference = true;
  return DefaultLap;
}

// Time from the start of `lap` to the line whose crossing is `crossing`.
int32_t TimeToLine(const TLapTimes& lap, const TCrossingInfo& crossing) {
  return CheckedInt32(crossing.ElapsedTime - lap.ElapsedTime + lap.LapTime);
}

void WriteDefaultLap(IniFile& ini) {
  bool isReference = false;
  const TLapTimes& source = DefaultLapSource(isReference);
  const std::vector<LeaderLap> leaders = ClassLeaderLaps();

  for (int32_t i = 0; i < source.SectionTimes.Length(); ++i) {
    const TSectionTimes& entry = source.SectionTimes[i];
    const QString& section = entry.Section;
    if (!IsIniName(section)) continue;
    if (entry.SectionTime > 0 && i < TrackData.Sections.Length()) {
      ini.WriteString(section, QStringLiteral("Name"), section);
      ini.WriteFloat(section, QStringLiteral("Length"), TrackData.Sections[i].Length);
      ini.WriteInteger(section, QStringLiteral("SectionTime"), entry.SectionTime);
      ini.WriteInteger(section, QStringLiteral("Lap"), entry.Lap);
    }
    for (const LeaderLap& leader : leaders)
      if (leader.lap->SectionTimes.InRange(i) && leader.lap->SectionTimes[i].SectionTime > 0)
        ini.WriteInteger(section, leader.className, leader.lap->SectionTimes[i].SectionTime);
  }

  for (int32_t j = 0; j < TrackData.TimeLines.Length(); ++j) {
    const QString& line = TrackData.TimeLines[j].Name;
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
std::optional<QString> ReadSessionRow(const SqliteStatement& row) {
  std::optional<QString> sessionCode;
  if (const int c = ValueColumn(row, "TrackName"); c >= 0) {
    LiveSessionInfo.TrackName = row.Text(c);
    TrackData.TrackName = row.Text(c);
  }
  if (const int c = ValueColumn(row, "TrackLength"); c >= 0) {
    LiveSessionInfo.TrackLength = StoredTrackLength(row.Double(c));
    TrackData.TrackLength = StoredTrackLength(row.Double(c));
  }
  ReadInt32(row, "PitLaps", LiveSessionInfo.PitLaps);
  ReadInt32(row, "StartTime", LiveSessionInfo.StartTime);
  ReadInt32(row, "StartDate", LiveSessionInfo.StartDate);
  if (const int c = ValueColumn(row, "StartDateTime"); c >= 0) LiveSessionInfo.StartDateTime = row.Double(c);
  if (const int c = ValueColumn(row, "Venue"); c >= 0) {
    LiveSessionInfo.Description = row.Text(c);
    TrackData.Venue = row.Text(c);
  }
  if (const int c = ValueColumn(row, "SessionCode"); c >= 0) {
    TrackData.SessionCode = row.Text(c);
    sessionCode = TrackData.SessionCode;
  }
  TrackData.IsOval = TrackData.Venue == QLatin1String("O") || TrackData.Venue == QLatin1String("I");
  ReadInt32(row, "Sections", TrackData.SectionCount);
  return sessionCode;
}

// Step 3.2: one SectionInfo row into its section, with the section's type from its name.
void ReadSectionRow(const SqliteStatement& row, const QString& name) {
  int32_t index = FindSection(name);
  if (index < 0) {
    TrackData.Sections.Append(TSectionData{});
    index = TrackData.Sections.High();
  }
  TSectionData& s = TrackData.Sections[index];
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
    ++TrackData.SectorCount;
  }
  if (name.size() == 3 && name.startsWith(QLatin1String("SP"))) {
    s.SectionType = QStringLiteral("T");
    ++TrackData.SpeedTrapCount;
    TrackData.SpeedTraps.Append(s);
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
    TrackData.PitSections.Append(std::move(pit));
  }
  if (s.SectionType.isEmpty()) {
    s.SectionType = QStringLiteral("L");
    ++TrackData.TrackSectionCount;
  }
}

}  // namespace

void SaveDefaultLap() {
  IniFile ini(DefaultLapFileName());
  try {
    WriteDefaultLap(ini);
  } catch (...) {
    // Nothing of a failed save may reach the file (the ini object saves pending changes on release).
    ini.Reload();
    throw;
  }
  ini.UpdateFile();
}

void SaveSessionTrackInfo() {
  const QString definitionFile = TrackDefinitionFileName();
  std::unique_ptr<IniFile> trackIni;
  if (!definitionFile.isEmpty()) trackIni = std::make_unique<IniFile>(definitionFile);

  if (SessionInfoTable) {
    SqliteTable& table = *SessionInfoTable;
    if (table.TableName() != kSessionInfo) table.Rebind(kSessionInfo, table.Schema());
    SqliteRow values;
    if (table.HasColumn(QStringLiteral("Venue"))) values.emplace_back(QStringLiteral("Venue"), TrackData.Venue);
    values.emplace_back(QStringLiteral("TrackLength"), TrackData.TrackLength);
    values.emplace_back(QStringLiteral("Sections"), TrackData.SectionCount);
    values.emplace_back(QStringLiteral("TrackName"), TrackData.TrackName);
    table.Post({{QStringLiteral("SessionCode"), LiveSessionInfo.SessionCode}}, values);
  }
  TrackData.SectionsComplete = true;

  std::unique_ptr<SqliteTransaction> transaction;
  if (SectionInfoTable) {
    transaction = std::make_unique<SqliteTransaction>(SectionInfoTable->Database());
    // Only this session's earlier rows go: the rows of other sessions in the file stay theirs.
    try {
      SectionInfoTable->DeleteMatching({{QStringLiteral("SessionCode"), LiveSessionInfo.SessionCode}});
    } catch (const std::exception&) {}
  }
  for (int32_t i = 0; i < TrackData.Sections.Length(); ++i) {
    const TSectionData& s = TrackData.Sections[i];
    if (trackIni && IsIniName(s.Name)) trackIni->WriteString(QStringLiteral("Alias"), s.Name, s.Alias);
    if (SectionInfoTable)
      SectionInfoTable->Insert({{QStringLiteral("SessionCode"), LiveSessionInfo.SessionCode},
                                {QStringLiteral("ID"), i},
                                {QStringLiteral("Name"), s.Name},
                                {QStringLiteral("Length"), SectionLengthInches(s.Length)},
                                {QStringLiteral("Start"), s.StartLine},
                                {QStringLiteral("End"), s.EndLine}});
    if (s.StartLine.isEmpty() || s.EndLine.isEmpty()) TrackData.SectionsComplete = false;
  }
  if (transaction) transaction->Commit();
  if (trackIni) trackIni->UpdateFile();
}

void LoadSessionInfoFromDatabase(SqliteTable& table, int64_t sessionRowId) {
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
    if (row.Step()) sessionCode = ReadSessionRow(row);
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
      TrackData.TrackSectionCount = 0;
      TrackData.SpeedTrapCount = 0;
      TrackData.SectorCount = 0;
      TrackData.Sections.Clear();
      TrackData.TimeLines.Clear();
      TrackData.LastTrackRecord.clear();
      int32_t named = 0;
      SqliteStatement row = table.Select();
      while (row.Step()) {
        const int c = ValueColumn(row, "Name");
        if (c < 0) continue;
        const QString name = row.Text(c);
        if (TrackData.Sections.Length() >= kMaxSectionsWithCustom && FindSection(name) < 0) {
          DebugLogFile.WriteLine(QStringLiteral("Section %1 refused: more than %2 sections, the most a session holds")
                                     .arg(name)
                                     .arg(kMaxSectionsWithCustom));
          break;
        }
        ReadSectionRow(row, name);
        ++named;
      }
      TrackData.SectionCount = named;
      try {
        LoadTrackLayout();
      } catch (const std::exception&) {
        // The reload goes on with the layout as far as it got.
      }
    }
  }
  TrackData.SectionsComplete = true;
}
