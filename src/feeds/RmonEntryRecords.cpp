// The entry records of the results feed: $A (names), $COMP (competitor) and $C (class).

#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RecordFields.h"
#include "feeds/RmonSupport.h"
#include "model/DerivedOrders.h"
#include "model/EntryList.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/PitStints.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "utils/TextRoutines.h"
#include "model/SessionChanges.h"

namespace {

// The driver's name as stored: two fields each within the bound make one text that keeps it too.
QString JoinNames(const QString& first, const QString& last) {
  // Trimming drops the joining blank when one name is empty, so "" and "Smith" give "Smith", and
  // two empty names give an empty text.
  return (first + u' ' + last).trimmed().left(kMaxFeedFieldChars);
}

// The class text of a Competitors row: the name of a known class, else the number itself.
QString ClassColumnText(Session& session, int32_t classNr) {
  // A class that is in the table but has no name yet gives an empty text here, not its number.
  if (session.ClassLeaders.InRange(classNr)) return session.ClassLeaders[classNr].ClassName;
  return QString::number(classNr);
}

// Both entry handlers ask this before EntryCar, so an entry of this class makes no car and writes
// no row.
bool IsX2Class(Session& session, int32_t classNr) {
  QString name;
  GetClassName(session, classNr, name);
  return name == u"X2";
}

// The fields of $A and $COMP after the registration and car number.
struct EntryFields {
  // Only $COMP fills extra. Of the status texts, the handlers act on "Ret" alone.
  QString regNr, number, first, last, status, extra;
  // -1 stands for a class number that was not read; $COMP goes on with it, while $A gives the
  // entry up.
  int32_t classNr = -1;
  int32_t transponder = 0;
};

// The three fields change together: the handlers compare a later record with FirstName and
// LastName joined, and take an empty Driver to mean that the car has no name yet.
void AssignDriverNames(TCompetitorInfo& car, const EntryFields& f, const QString& driver) {
  car.FirstName = f.first;
  car.LastName = f.last;
  car.Driver = driver;
}

// The entry's car, made when new, with its registration and car number; null when none is had.
TCompetitorInfo* EntryCar(Session& session, const EntryFields& f) {
  // The handlers call this after their filters, since the look-up adds a car for a registration it
  // does not find.
  const int32_t index = GetCompetitorIndex(session, f.regNr, -1, true, -1);
  if (index < 0) return nullptr;
  // The record changes this car and no other: the drain's orders and ranks read it again.
  NoteCrossingCar(session, index);
  TCompetitorInfo& car = session.LiveCompetitors.at(index);
  car.RegNr = f.regNr;
  car.Number = f.number;
  return &car;
}

// The Competitors row columns both records write.
SqliteRow CompetitorRowValues(Session& session, const EntryFields& f, const QString& driver) {
  return {{QStringLiteral("FirstName"), f.first},
          {QStringLiteral("LastName"), f.last},
          {QStringLiteral("ShortName"), driver},
          {QStringLiteral("Class"), ClassColumnText(session, f.classNr)},
          {QStringLiteral("ClassNr"), f.classNr}};
}

}  // namespace

bool TRMON::IgnoredRegistration(const QString& regNr) const {
  return regNr.isEmpty() || regNr.startsWith(QLatin1String("Tx"));
}

// Runs for race sessions only, and only while the car has no previous best: once a time above zero
// is stored, later records of the car skip the database query.
void TRMON::LookUpPreviousBest(TCompetitorInfo& car, const QString& className, const QString& regNr) const {
  if (!CurrentSettings().DatabaseEnabled || car.PrevBestTime > 0 || TheSession().LiveSessionInfo.RunType != u"R" ||
      !SessionDb().SessionTable)
    return;
  car.PrevBestTime = PreviousBestTime(className, regNr);
}

void TRMON::ProcessRecordA(const QString& Line) {
  // NextField cuts each field off the front of its text, so it works on a copy and Line stays
  // whole for the error log.
  QString line = Line;
  QString field;
  EntryFields f;
  NextField(delimiter, line, field);
  NextField(delimiter, line, f.regNr);
  if (IgnoredRegistration(f.regNr)) return;
  NextField(delimiter, line, f.number);
  NextField(delimiter, line, field);
  // A field that still holds a delimiter counts only up to the first one: with a comma as
  // delimiter, "123,45" is read as 123.
  if (field.contains(delimiter)) field = field.left(field.indexOf(delimiter)).trimmed();
  // A blank transponder is a valid entry and becomes 0; an unreadable one is noted and becomes -1.
  // Either way the rest of the record is still used.
  if (field.trimmed().isEmpty()) {
    f.transponder = 0;
  } else if (!ReadFeedInt(field, f.transponder)) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID Message:") + field);
    f.transponder = -1;
  }
  NextField(delimiter, line, f.first);
  if (line.isEmpty()) {
    // A short entry names no car to add: on record, and the feed goes on.
    WriteErrorLog(Line);
    return;
  }
  NextField(delimiter, line, f.last);
  NextField(delimiter, line, f.status);
  if (Filter(kFilterUnrelated) && f.last == u"--- Unrelated ---") return;
  if (f.regNr == TheSession().LiveSessionInfo.TrackName && f.number == TheSession().LiveSessionInfo.TrackName) return;

  // Taken before the class field is cut off, so the error note below can show the class text
  // together with what followed it.
  const QString classRest = line;
  try {
    NextField(delimiter, line, field);
    // Thrown before EntryCar is reached, so a $A record with an unreadable class number makes no
    // car and changes none.
    if (!ReadFeedInt(field, f.classNr)) throw EConvertError(QStringLiteral("class number"));
    if (IsSystemEntry(f.regNr) || IsX2Class(TheSession(), f.classNr)) return;

    TCompetitorInfo* const entry = EntryCar(TheSession(), f);
    if (!entry) return;
    TCompetitorInfo& car = *entry;

    const QString driver = JoinNames(f.first, f.last);
    // In run number 95 a name the car already has is kept; the record's name is taken only while
    // Driver is still empty.
    const bool keepNames = TheSession().LiveSessionInfo.FeedRunNr == 95;
    // Both sides go through JoinNames, so blanks trimmed or text cut there cannot pass for a
    // change of driver.
    if (driver != JoinNames(car.FirstName, car.LastName)) {
      if (car.Driver.isEmpty() || !keepNames) {
        AssignDriverNames(car, f, driver);
        FindTeamDriver(driver, car);
        if (car.Status == u"Active") StintAtDriverSeen(TheSession(), car);
      }
    } else if (!keepNames) {
      // The joined name is the same but may be split differently, as "Anna Maria" + "Rossi"
      // against "Anna" + "Maria Rossi". The fields are written again, without a stint step, as the
      // driver did not change.
      AssignDriverNames(car, f, driver);
      FindTeamDriver(driver, car);
    }

    // The status test keeps a repeated "Ret" record from reporting the retirement again. The stint
    // step runs first, while the car still has the status it retired from.
    if (f.status == u"Ret" && car.Status != u"Retired") {
      StintAtRetirement(TheSession(), car);
      car.Status = QStringLiteral("Retired");
    }
    car.TransponderID = f.transponder;
    car.ClassNr = f.classNr;
    // A class the table does not hold yet leaves the name as it was; ProcessRecordC gives it later
    // to the cars with this ClassNr.
    if (TheSession().ClassLeaders.InRange(f.classNr)) car.ClassName = TheSession().ClassLeaders[f.classNr].ClassName;
    LoadEntryList(TheSession(), car);

    // The car in memory is complete by now; without a database only the stored row and the
    // previous best are left out.
    if (!CurrentSettings().DatabaseEnabled) return;
    if (!SessionDb().CompetitorsTable) return;
    // The row is found by session code and registration: the Number column holds f.regNr, not the
    // car number in f.number.
    PostSessionRow(*SessionDb().CompetitorsTable,
                   {{QStringLiteral("SessionCode"), TheSession().LiveSessionInfo.SessionCode},
                    {QStringLiteral("Number"), f.regNr}},
                   CompetitorRowValues(TheSession(), f, driver));
    if (!car.ClassName.isEmpty()) LookUpPreviousBest(car, car.ClassName, f.regNr);
  } catch (const ESessionLimit&) {
    throw;  // a car past the field is no class fault: the record is refused with its cause
  } catch (const std::exception&) {
    NoteFeedError(TheSession(),
                  QStringLiteral("INVALID ClassNr:") + classRest + QStringLiteral(" for ") + f.first + u' ' + f.last);
  }
}

void TRMON::ProcessRecordCOMP(const QString& Line) {
  QString line = Line;
  QString field;
  EntryFields f;
  NextField(delimiter, line, field);
  NextField(delimiter, line, f.regNr);
  if (IgnoredRegistration(f.regNr)) return;
  NextField(delimiter, line, f.number);
  NextField(delimiter, line, field);
  // Unlike in $A, a bad class number does not end the record: the car is still made and named,
  // with ClassNr -1.
  if (!ReadFeedInt(field, f.classNr)) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID ClassNr:") + field);
    f.classNr = -1;
  }
  NextField(delimiter, line, f.first);
  NextField(delimiter, line, f.last);
  NextField(delimiter, line, f.status);
  NextField(delimiter, line, f.extra);
  f.extra.remove(u'"');
  if (Filter(kFilterUnrelated) && f.last == u"--- Unrelated ---") return;
  if (f.regNr == TheSession().LiveSessionInfo.TrackName && f.number == TheSession().LiveSessionInfo.TrackName) return;
  if (IsSystemEntry(f.regNr) || IsX2Class(TheSession(), f.classNr)) return;

  TCompetitorInfo* const entry = EntryCar(TheSession(), f);
  if (!entry) return;
  TCompetitorInfo& car = *entry;
  car.ClassNr = f.classNr;

  const QString driver = JoinNames(f.first, f.last);
  const bool keepNames = TheSession().LiveSessionInfo.FeedRunNr == 95;
  if (driver != JoinNames(car.FirstName, car.LastName)) {
    if (car.Driver.isEmpty() || !keepNames) {
      AssignDriverNames(car, f, driver);
      // A new driver name counts as a driver change for the stints only while LastTrackRecord is
      // empty; otherwise just the names are updated.
      if (TheSession().TrackData.LastTrackRecord.isEmpty()) StintAtDriverChange(TheSession(), car);
    }
  } else if (!keepNames) {
    AssignDriverNames(car, f, driver);
  }
  if (f.status == u"Ret") car.Status = QStringLiteral("Retired");
  car.DriverCountry = f.extra;
  if (TheSession().ClassLeaders.InRange(f.classNr)) car.ClassName = TheSession().ClassLeaders[f.classNr].ClassName;
  LoadEntryList(TheSession(), car);
  // Must follow the "Ret" step above: in a race that is still waiting, as under "Waiting to
  // Begin", every car that is not Active goes to Grid, one just set to Retired included.
  if (TheSession().LiveSessionInfo.RunType == u"R" && car.Status != u"Active" &&
      TheSession().LiveSessionInfo.SessionStatus.toUpper().contains(QLatin1String("WAITING")))
    car.Status = QStringLiteral("Grid");
  // Comes after the Grid step, so a new car without a status becomes "IN PIT" only when that step
  // did not apply.
  if (car.Status.isEmpty()) car.Status = QStringLiteral("IN PIT");
  // The same field also sets DriverCountry, which an empty field clears; Make keeps its earlier
  // text instead.
  if (!f.extra.isEmpty()) car.Make = f.extra;

  if (!CurrentSettings().DatabaseEnabled || !SessionDb().CompetitorsTable) return;
  try {
    SqliteRow values = CompetitorRowValues(TheSession(), f, driver);
    // The column is named only when there is a text for it, so an empty field is not posted as a
    // chassis.
    if (!f.extra.isEmpty()) values.emplace_back(QStringLiteral("Chassis"), f.extra);
    PostSessionRow(*SessionDb().CompetitorsTable,
                   {{QStringLiteral("SessionCode"), TheSession().LiveSessionInfo.SessionCode},
                    {QStringLiteral("Number"), f.regNr}},
                   values);
    LookUpPreviousBest(car, car.ClassName, f.regNr);
  } catch (const std::exception&) {
    // A failing row leaves the car as decoded; the next record of the car writes it again.
  }
}

void TRMON::ProcessRecordC(const QString& Line) {
  QString line = Line;
  QString field, classText, name;
  // Tells the error note which text to show: the class name once it was read, before that the raw
  // class number.
  bool nameRead = false;
  NextField(delimiter, line, field);
  NextField(delimiter, line, classText);
  try {
    int32_t classNr = -1;
    if (!ReadFeedInt(classText, classNr) || classNr < 0) throw EConvertError(QStringLiteral("class number"));
    if (classNr > kMaxClassNumber) {
      // The number sizes the class table: a wild one must not claim memory.
      WriteErrorLog(Line);
      throw ERangeError(QStringLiteral("class number"));
    }
    // The table is indexed by class number, so it needs one slot more than the number: class 7 in
    // a table of 5 grows it to 8. It is never shrunk here.
    if (classNr >= TheSession().ClassLeaders.Length()) {
      TheSession().ClassLeaders.SetLength(classNr + 1);
      TheSession().ClassLeaders[classNr].MinimumDriveTime = -1;
      TheSession().ClassLeaders[classNr].MaximumDriveTime = -1;
      Changes(TheSession()).SessionChanged(ModelChange::Classes);
    }
    NextField(delimiter, line, name);
    name.remove(u'"');
    nameRead = true;
    // A $C record that repeats the known name skips this block, so the class keeps its leader and
    // best time; a new name starts without either.
    if (name != TheSession().ClassLeaders[classNr].ClassName) {
      TheSession().ClassLeaders[classNr].ClassName = name;
      TheSession().ClassLeaders[classNr].LeaderIndex = -1;
      TheSession().ClassLeaders[classNr].ClassBestTime = 0;
      // Both look-ups may append a class: index the table afresh after each.
      const int32_t found = GetClassIndex(TheSession(), name, true);
      if (TheSession().ClassLeaders.InRange(found))
        TheSession().ClassLeaders[classNr].ClassOrder = TheSession().ClassLeaders[found].ClassOrder;
      // The colour goes through a local so that no reference into the table is held across a call
      // that may grow it.
      const int32_t color = LoadClassColors(TheSession(), name);
      TheSession().ClassLeaders[classNr].Color = color;
      // Entries may arrive before their class is named, so the name is handed to the cars already
      // here, matched by class number.
      for (TCompetitorInfo& car : TheSession().LiveCompetitors) {
        if (car.ClassNr != classNr) continue;
        car.ClassName = name;
        LoadEntryList(TheSession(), car);
      }
    }
    // Built anew from the whole table on each $C record, passing over unnamed slots: classes "GT"
    // and "LMP" give "GT_LMP_". It becomes the series name unless one of the three names below is
    // set.
    QString list;
    for (const TClassLeader& leader : TheSession().ClassLeaders) {
      const QString trimmed = leader.ClassName.trimmed();
      if (!trimmed.isEmpty()) list += trimmed + u'_';
    }
    const QString& series = TheSession().LiveSessionInfo.Series;
    if (series != u"ROLEX SERIES" && series != u"CTSCC" && series != u"ALMS")
      TheSession().LiveSessionInfo.Series = list;
  } catch (const std::exception&) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID ClassNr:") + (nameRead ? name : classText));
  }
}

namespace {
// Registrations (and classes) whose entries a decoder keeps for a later run: far more than a field.
constexpr qsizetype kMaxKeptEntries = 4 * kMaxCompetitors;
}  // namespace

// Keeps the raw packets by registration, or by class number for $C, so that ScoredCar can run them
// through the handlers again.
void TRMON::RememberEntry(const QString& command, const QString& packet) {
  QStringView rest(packet);
  const QStringView delim(delimiter);
  NextFieldView(delim, rest);
  const QString key = TrimView(NextFieldView(delim, rest)).toString();
  if (key.isEmpty()) return;
  if (command == u"$C") {
    int32_t classNr = -1;
    // The same bounds as in ProcessRecordC, so a kept class record is not refused there for its
    // number, and the numbers kept stay limited.
    if (!ReadFeedInt(key, classNr) || classNr < 0 || classNr > kMaxClassNumber) return;
    classRecords_.insert(classNr, packet);
    return;
  }
  auto it = entryRecords_.find(key);
  if (it == entryRecords_.end()) {
    // At the limit only new registrations are turned away; those already kept still take their
    // newer records.
    if (entryRecords_.size() >= kMaxKeptEntries) return;
    it = entryRecords_.insert(key, {});
  }
  // The last record of each kind, in the order received.
  it->removeIf([&command, &delim](const QString& kept) {
    QStringView keptRest(kept);
    return NextFieldView(delim, keptRest) == command;
  });
  // The older record of the same command is gone by now, so the new one goes last: $A, $COMP and
  // then another $A leave $COMP, $A.
  it->append(packet);
}

// Returns the car's index whether or not a kept entry could be applied; a negative index means no
// car was had.
int32_t TRMON::ScoredCar(const QString& car) {
  // Read before the look-up, which may add a car: with 20 cars before, an index of 20 is one just
  // made, and only such a car takes a kept entry.
  const int32_t fieldBefore = TheSession().LiveCompetitors.Length();
  const int32_t index = GetCompetitorIndex(TheSession(), car, -1, true, -1);
  if (index < fieldBefore || entriesSent_ || !TheSession().LiveCompetitors.InRange(index)) return index;
  const auto kept = entryRecords_.constFind(TheSession().LiveCompetitors[index].RegNr);
  if (kept == entryRecords_.cend()) return index;
  // The records as they came, through their own handlers: the names, the class and the database
  // rows follow as they did then. A record that fails now leaves the car as the scoring found it.
  try {
    for (const QString& record : *kept) {
      if (record.startsWith(QLatin1String("$COMP")))
        ProcessRecordCOMP(record);
      else
        ProcessRecordA(record);
    }
    // Read only after the replay, since the entry records are what set the car's class number.
    const int32_t classNr = TheSession().LiveCompetitors[index].ClassNr;
    const bool classKnown =
        TheSession().ClassLeaders.InRange(classNr) && !TheSession().ClassLeaders[classNr].ClassName.isEmpty();
    // The kept class record is used only when the class has no name yet, so a name received in
    // this run is not replaced by an older one.
    if (!classKnown && classRecords_.contains(classNr)) ProcessRecordC(classRecords_.value(classNr));
  } catch (const std::exception& e) {
    WriteErrorLog(QStringLiteral("*** entry of car ") + car + QStringLiteral(" not carried over: ") +
                  QString::fromUtf8(e.what()));
    return index;
  }
  WriteErrorLog(QStringLiteral("*** car ") + car +
                QStringLiteral(" scored without an entry in this run: the entry last received kept: ") +
                kept->join(QStringLiteral(" | ")));
  // constFirst needs a list that is not empty: RememberEntry appends a packet to every list it
  // makes.
  Notice(QStringLiteral("entries kept"),
         QStringLiteral("Cars scored without entries in run %1 keep the entries last received").arg(RunNr),
         kept->constFirst());
  return index;
}
