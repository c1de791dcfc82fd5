#include "store/SessionSchema.h"

#include <QtDebug>
#include <algorithm>

#include "platform/SqliteDatabase.h"
#include "platform/WriteProblems.h"

namespace {

SqliteFieldDef Auto(const char* name) { return {QString::fromLatin1(name), SqliteFieldType::AutoInc, 0}; }
SqliteFieldDef Str(const char* name, int size) { return {QString::fromLatin1(name), SqliteFieldType::String, size}; }
SqliteFieldDef Int(const char* name) { return {QString::fromLatin1(name), SqliteFieldType::Int32, 0}; }
SqliteFieldDef I64(const char* name) { return {QString::fromLatin1(name), SqliteFieldType::Int64, 0}; }
SqliteFieldDef Flt(const char* name) { return {QString::fromLatin1(name), SqliteFieldType::Float, 0}; }
SqliteFieldDef Dt(const char* name) { return {QString::fromLatin1(name), SqliteFieldType::DateTime, 0}; }

SqliteIndexDef Primary() { return {QStringLiteral("Primary"), {QStringLiteral("IDX")}, {}, true}; }
SqliteIndexDef Index(const char* name, QStringList fields, QStringList descending = {}) {
  return {QString::fromLatin1(name), std::move(fields), std::move(descending), false};
}

// Laps ascending, then the later finisher of the same lap first.
SqliteIndexDef RRank() { return Index("RRank", {"Laps", "ElapsedTime"}, {"ElapsedTime"}); }

std::vector<SessionTableSchema> MakeTnSTables() {
  std::vector<SessionTableSchema> tables;

  tables.push_back({QStringLiteral("Competitors"),
                    {Auto("IDX"),
                     Str("SessionCode", 4),
                     Str("Number", 4),
                     Int("TransponderID"),
                     Str("ShortName", 80),
                     Int("StartPosition"),
                     Str("Class", 20),
                     Int("ClassNr"),
                     Str("HomeTown", 40),
                     Str("Nation", 3),
                     Str("Sponsor", 80),
                     Str("Chassis", 20),
                     Str("Engine", 20),
                     Str("Tires", 20),
                     Int("Points"),
                     Str("Group", 10),
                     Int("PrevBestTime"),
                     Str("FullName", 80),
                     Str("FirstName", 80),
                     Str("LastName", 80),
                     Str("TeamName", 80),
                     Str("AbreviatedName", 4),
                     Int("QualifyingPosition"),
                     Flt("FuelEconomy_G"),
                     Flt("FuelEconomy_Y")},
                    {Index("Number", {"Number"})},
                    {},
                    QStringLiteral("Number")});

  tables.push_back(
      {QStringLiteral("Session"),
       {Auto("IDX"),        Str("SessionCode", 4), Str("Number", 4), Int("TransponderID"), Str("Class", 20),
        Int("Rank"),        Int("ClassRank"),      Int("Laps"),      Int("ElapsedTime"),   I64("TOD"),
        Int("LapTime"),     Str("LapStatus", 1),   Int("FastTime"),  Int("FastLap"),       Int("TimeBLeader"),
        Int("LapsBLeader"), Int("TimeBPrec"),      Int("LapsBPrec"), Int("OverallRank"),   Int("OverallBestTime"),
        Str("Status", 20),  Str("TrackStatus", 1), Int("PitStops"),  Int("LastPitLap"),    Int("StartPosition"),
        Int("LapsLed"),     Int("LeaderLap"),      Dt("TimeStamp"),  Int("QRank"),         Flt("TrackTemp"),
        Flt("AmbTemp"),     Flt("Humidity"),       Flt("Pressure"),  Flt("WindSpeed"),     Str("WindDirection", 10),
        Flt("DewPoint"),    Flt("HeatIndex"),      Flt("WindChill"), Flt("RainToday"),     Flt("RainYesterday")},
       {Primary(), Index("Rank", {"Rank"}), Index("CRank", {"OverallRank"}), Index("Number", {"Number"}),
        Index("Laps", {"Laps"})},
       {RRank()},
       QStringLiteral("Rank"),
       // Every standing rewrites its car's row, and each index on a column it sets is rewritten with
       // it (a row of 60 is read whole anyway): live are the one the table is read in and the one
       // its row is found by.
       {QStringLiteral("CRank"), QStringLiteral("Laps"), QStringLiteral("RRank")}});

  tables.push_back({QStringLiteral("SessionLog"),
                    {Auto("IDX"),
                     Str("SessionCode", 4),
                     Str("Number", 4),
                     Int("TransponderID"),
                     Str("Class", 20),
                     Str("Driver", 50),
                     Int("Rank"),
                     Int("ClassRank"),
                     Int("Laps"),
                     Int("ElapsedTime"),
                     I64("TOD"),
                     Int("LapTime"),
                     Str("LapStatus", 1),
                     Int("FastTime"),
                     Int("FastLap"),
                     Int("TimeBLeader"),
                     Int("LapsBLeader"),
                     Int("TimeBPrec"),
                     Int("LapsBPrec"),
                     Int("OverallRank"),
                     Int("OverallBestTime"),
                     Str("Status", 20),
                     Str("TrackStatus", 1),
                     Int("PitStops"),
                     Int("LastPitLap"),
                     Int("StartPosition"),
                     Int("LapsLed"),
                     Int("GapOnTrack"),
                     Str("PriorCar", 4),
                     Int("MinimumGap"),
                     Int("MinGapOnStraights"),
                     Int("LeaderLap"),
                     Int("ClassLeaderLap"),
                     Dt("TimeStamp"),
                     Flt("TrackTemp"),
                     Flt("AmbTemp"),
                     Flt("Humidity"),
                     Flt("Pressure"),
                     Flt("WindSpeed"),
                     Str("WindDirection", 10),
                     Flt("WindChill"),
                     Flt("DewPoint"),
                     Flt("HeatIndex"),
                     Flt("RainToday"),
                     Flt("RainYesterday")},
                    {Primary(), Index("Rank", {"Rank"}), Index("CRank", {"OverallRank"})},
                    // The best-lap records find a car's row of a lap by car and lap: without this
                    // index they walk every row of that lap count.
                    // The best-lap analysis finds a car's fastest lap by car and time.
                    {RRank(), Index("CarLap", {"Number", "Laps"}), Index("CarLapTime", {"Number", "LapTime"})},
                    QStringLiteral("Rank"),
                    // The row writers find a lap's row by car and lap; the windows read a car's rows.
                    {QStringLiteral("CRank"), QStringLiteral("RRank"), QStringLiteral("CarLapTime")}});

  tables.push_back(
      {QStringLiteral("SessionInfo"),
       {Auto("IDX"), Str("SessionCode", 4), Str("EventName", 80), Str("EventShortName", 20), Str("RunName", 80),
        Str("Series", 50), Str("RunType", 1), Int("RunNr"), I64("StartDate"), I64("StartTime"), Dt("StartDateTime"),
        Int("QLaps"), Int("PitLaps"), Str("TrackName", 80), Str("Venue", 20), Flt("TrackLength"), Int("Sections")},
       {Primary()},
       {},
       QStringLiteral("Primary")});

  tables.push_back(
      {QStringLiteral("SectionInfo"),
       {Auto("IDX"), Str("SessionCode", 4), Int("ID"), Str("Name", 4), Int("Length"), Str("Start", 6), Str("End", 6)},
       {Primary(), Index("ID", {"ID"})},
       {},
       QStringLiteral("Primary")});

  tables.push_back(
      {QStringLiteral("SectionLog"),
       {Auto("IDX"), Str("SessionCode", 4), Str("Number", 4), Str("Driver", 50), Int("TransponderID"),
        Str("Section", 5), Int("ElapsedTime"), I64("TOD"), Int("SectionTime"), Int("Lap"), Str("TrackStatus", 1),
        Str("Status", 10), Int("GapOnTrack"), Str("PriorCar", 4), Str("LapStatus", 1)},
       {Primary(), Index("Number", {"Number"}), Index("LastSection", {"ElapsedTime"}, {"ElapsedTime"}),
        Index("FastSection", {"SectionTime"}), Index("Lap", {"Lap"}), Index("Section", {"Section"})},
       // The split analysis reads a car's green times of one section, fastest first.
       {Index("CarSection", {"Number", "Section", "TrackStatus", "SectionTime"})},
       QStringLiteral("Primary"),
       // A running session writes its section rows without a look-up: none of these is kept live.
       // A reader of a car's section times in a running session asks for CarSection first.
       {QStringLiteral("Number"), QStringLiteral("LastSection"), QStringLiteral("FastSection"), QStringLiteral("Lap"),
        QStringLiteral("Section"), QStringLiteral("CarSection")}});

  tables.push_back(
      {QStringLiteral("LineCrossingLog"),
       {Auto("IDX"), Str("SessionCode", 4), Str("Number", 4), Int("TransponderID"), Str("TimeLine", 6),
        Str("Source", 1), Int("ElapsedTime"), I64("TOD"), Str("TrackStatus", 1), Str("CrossingStatus", 1),
        Str("Driver", 50), Int("Lap"), Int("LeaderLap"), Int("GapOnTrack"), Str("PriorCar", 4), Dt("TimeStamp"),
        Int("TimeToLine")},
       {Primary(), Index("Number", {"Number"}), Index("LastLine", {"ElapsedTime"}, {"ElapsedTime"}),
        Index("ElapsedTime", {"ElapsedTime"}), Index("TimeLine", {"TimeLine"})},
       // The pass count's self-join reads the crossings of one line in a time window from
       // this index alone.
       {Index("Passes", {"TimeLine", "ElapsedTime", "Number", "Lap", "TrackStatus"})},
       QStringLiteral("Primary"),
       // Each crossing written finds a row it may repeat by its time (ElapsedTime), so that
       // index stays live; a reader by line in a running session asks for Passes first.
       {QStringLiteral("Number"), QStringLiteral("LastLine"), QStringLiteral("TimeLine"), QStringLiteral("Passes")}});

  tables.push_back({QStringLiteral("Stints"),
                    {Auto("IDX"), Str("SessionCode", 4), Str("Number", 4), Str("Class", 20), Int("TransponderID"),
                     Str("DriverName", 50), Int("StartTime"), Int("EndTime"), Int("StartLap"), Int("EndLap"),
                     Str("Status", 10), Dt("StartTOD"), Dt("EndTOD"), Int("StartRank"), Int("EndRank")},
                    {Primary(), Index("Number", {"Number"}), Index("Car", {"Number", "StartTime", "EndTime"})},
                    // The crossings find a car's stint row by its first lap at every pass.
                    {Index("CarLap", {"Number", "StartLap"})},
                    QStringLiteral("Primary")});

  tables.push_back(
      {QStringLiteral("FlagTimes"),
       {Auto("IDX"), Str("SessionCode", 4), Str("TrackStatus", 10), Dt("TOD"), Flt("ElapsedTime"), Str("Leader", 4),
        Int("LeaderLap"), Int("GreenTime"), Int("GreenLaps"), Int("YellowTime"), Int("YellowLaps"), Int("RedTime"),
        Int("NumYellows"), Int("LeadChanges"), Flt("AverageSpeed"), Flt("Duration"), Str("Comment", 80)},
       {Primary(), Index("Flag", {"TrackStatus"}), Index("TOD", {"TOD"})},
       {},
       QStringLiteral("TOD")});
  return tables;
}

SessionTableSchema MakeWeatherTable() {
  return {
      QStringLiteral("Weather"),
      {Auto("IDX"), Str("TrackStatus", 10), Dt("TOD"), Int("ElapsedTime"), Flt("TrackTemp"), Flt("AmbientTemp"),
       Flt("Pressure"), Flt("Humidity"), Flt("DewPoint"), Flt("HeatIndex"), Int("WindSpeed"), Str("WindDirection", 3)},
      {Primary(), Index("TOD", {"TOD"})},
      {},
      QStringLiteral("TOD")};
}

}  // namespace

const std::vector<SessionTableSchema>& TnSTableSchemas() {
  static const std::vector<SessionTableSchema> tables = MakeTnSTables();
  return tables;
}

const SessionTableSchema& WeatherTableSchema() {
  static const SessionTableSchema table = MakeWeatherTable();
  return table;
}

const SessionTableSchema* FindSessionTableSchema(const QString& tableName) {
  for (const SessionTableSchema& table : TnSTableSchemas())
    if (table.name.compare(tableName, Qt::CaseInsensitive) == 0) return &table;
  const SessionTableSchema& weather = WeatherTableSchema();
  return weather.name.compare(tableName, Qt::CaseInsensitive) == 0 ? &weather : nullptr;
}

namespace {

bool Closing(const SessionTableSchema& schema, const SqliteIndexDef& index) {
  return schema.closingIndexes.contains(index.name);
}

std::vector<SqliteIndexDef> MadeWith(const SessionTableSchema& schema, SessionIndexes which) {
  std::vector<SqliteIndexDef> made;
  for (const SqliteIndexDef& index : schema.indexes)
    if (which == SessionIndexes::All || !Closing(schema, index)) made.push_back(index);
  return made;
}

void AddIndexOrWarn(SqliteTable& table, const SqliteIndexDef& index) {
  // SQLite would take a quoted name that is no column for a text constant and index that.
  const auto missing = std::find_if(index.fields.begin(), index.fields.end(),
                                    [&](const QString& field) { return !table.HasColumn(field); });
  if (missing != index.fields.end()) {
    qWarning().noquote()
        << QStringLiteral("Table %1 has no column %2 for index %3").arg(table.TableName(), *missing, index.name);
    return;
  }
  try {
    table.AddIndexIfMissing(index);
  } catch (const EDatabaseError& e) {
    // A file made elsewhere may lack a column of the index, or another program may hold it: its
    // rows are still written, only found more slowly. One the disk refused is a lost write: the
    // stored session lacks it.
    if (e.DiskRefused())
      ReportWriteProblem(QStringLiteral("The index ") + index.name + QStringLiteral(" of the session database ") +
                         table.Database().FileName() + QStringLiteral(" cannot be built: ") + e.Message());
    else
      qWarning().noquote() << e.Message();
  }
}

}  // namespace

void CreateSessionTable(SqliteTable& table, const SessionTableSchema& schema, SessionIndexes which) {
  SqliteTransaction transaction(table.Database());
  table.Create(schema.fields, MadeWith(schema, which));
  for (const SqliteIndexDef& index : schema.laterIndexes)
    if (which == SessionIndexes::All || !Closing(schema, index)) table.AddIndex(index);
  transaction.Commit();
}

QStringList AddMissingSessionColumns(SqliteTable& table, const SessionTableSchema& schema) {
  QStringList added;
  for (const SqliteFieldDef& field : schema.fields) {
    if (table.HasColumn(field.name)) continue;
    if (field.type == SqliteFieldType::AutoInc)
      throw EDatabaseError(QStringLiteral("Table %1 of %2 has no column %3: it was not made by this program")
                               .arg(table.TableName(), table.Database().FileName(), field.name));
    table.Database().Exec(QStringLiteral("ALTER TABLE ") + table.QualifiedName() + QStringLiteral(" ADD COLUMN ") +
                          SqliteQuote(field.name) + QLatin1Char(' ') + SqliteFieldTypeSql(field));
    added << field.name;
  }
  // The table reads its columns again.
  if (!added.isEmpty()) table.Rebind(table.TableName(), table.Schema());
  return added;
}

void AddMissingSessionIndexes(SqliteTable& table, const SessionTableSchema& schema, SessionIndexes which) {
  std::vector<SqliteIndexDef> wanted = schema.laterIndexes;
  if (which == SessionIndexes::All)
    for (const SqliteIndexDef& index : schema.indexes)
      if (Closing(schema, index)) wanted.push_back(index);
  for (const SqliteIndexDef& index : wanted)
    if (which != SessionIndexes::Live || !Closing(schema, index)) AddIndexOrWarn(table, index);
}

void AddClosingSessionIndex(SqliteTable& table, const SessionTableSchema& schema, const QString& indexName) {
  if (!schema.closingIndexes.contains(indexName)) return;
  for (const std::vector<SqliteIndexDef>* list : {&schema.indexes, &schema.laterIndexes})
    for (const SqliteIndexDef& index : *list)
      if (index.name == indexName) AddIndexOrWarn(table, index);
}

void DropClosingSessionIndexes(SqliteTable& table, const SessionTableSchema& schema) {
  for (const QString& name : schema.closingIndexes) table.DropIndexIfExists(name);
}
