// The session records of the results feed: $B (run description), $I (init/start) and $STATUS.

#include <algorithm>

#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonSupport.h"
#include "feeds/RunDescription.h"
#include "model/DerivedOrders.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SessionReset.h"
#include "model/SortedOrders.h"
#include "model/Stints.h"
#include "platform/DateTime.h"
#include "platform/SessionDb.h"
#include "store/RowWriters.h"
#include "utils/TextRoutines.h"

#include <utility>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct RunWord {
  const char* word;
  const char* runName;
  const char* numberWithoutBlank;
};

// In this order; a later match wins.
const RunWord kRunWords[] = {
    {"TEST", "Test", "1"},     {"GRID", "Race", "1"},       {"WARMUP", "Warmup", "1"}, {"WARM-UP", "Warmup", "1"},
    {"PRAC", "Practice", "1"}, {"QUAL", "Qualifying", "1"}, {"RACE", "Race", ""},
};

// A two-digit year lies within 50 years of the current one.
int32_t FullYear(int32_t year, int32_t currentYear) {
  if (year >= 100) return year;
  const int32_t pivot = currentYear - 50;
  int32_t full = year + pivot / 100 * 100;
  if (full < pivot) full += 100;
  return full;
}

// "d/m/yy" or "d/m/yyyy"; false when the text is no valid date.
bool ReadFeedDate(const QString& text, int32_t currentYear, TDateTime& date) {
  const QStringList parts = text.split(u'/');
  if (parts.size() != 3) return false;
  int32_t day = 0, month = 0, year = 0;
  if (!ReadFeedInt(parts[0], day) || !ReadFeedInt(parts[1], month) || !ReadFeedInt(parts[2], year) || year < 0)
    return false;
  return TryEncodeDate(FullYear(year, currentYear), month, day, date);
}

}  // namespace

QString ReplaceMonthNames(const QString& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  QString result = text;
  for (int i = 0; i < 12; ++i) {
    const qsizetype at = result.indexOf(QLatin1String(kMonths[i]));
    if (at >= 0) result.replace(at, 3, QString::number(i + 1));
  }
  return result;
}

RunDescription ClassifyRunDescription(const QString& description) {
  RunDescription run;
  const QString upper = description.toUpper();
  run.Series = QStringLiteral("Series");
  if (upper.contains(QLatin1String("ALMS"))) run.Series = QStringLiteral("ALMS");
  if (upper.contains(QLatin1String("ROLEX"))) run.Series = QStringLiteral("ROLEX SERIES");
  if (upper.contains(QLatin1String("CTSCC"))) run.Series = QStringLiteral("CTSCC");

  QString runName = QStringLiteral("Unknown");
  QString number;
  for (const RunWord& word : kRunWords) {
    const qsizetype at = upper.indexOf(QLatin1String(word.word));
    if (at < 0) continue;
    runName = QLatin1String(word.runName);
    run.Named = true;
    const QString rest = description.mid(at);
    const qsizetype blank = rest.indexOf(u' ');
    number = blank >= 0 ? rest.mid(blank + 1).trimmed() : QString::fromLatin1(word.numberWithoutBlank);
  }
  if (number.contains(u' ')) number = number.left(number.indexOf(u' ')).trimmed();

  if (runName == u"Unknown") {
    const QString trimmed = description.trimmed();
    const QString last = trimmed.mid(trimmed.lastIndexOf(u' ') + 1);
    if (!last.isEmpty()) {
      const QChar first = last.at(0);
      run.Named = first == u'P' || first == u'Q' || first == u'R' || first == u'T';
      if (first == u'P')
        runName = QStringLiteral("Practice");
      else if (first == u'Q')
        runName = QStringLiteral("Qualifying");
      else if (first == u'R') {
        if (!last.toUpper().contains(QLatin1String("RECON")))
          runName = QStringLiteral("Race");
        else
          run.Named = false;
      } else
        runName = QStringLiteral("Test");
      if (last.size() > 1) number = last.mid(1);
    }
  }
  run.RunName = runName;
  int32_t value = 1;
  run.RunNr = ReadFeedInt(number, value) ? value : 1;
  return run;
}

QString RunNameOfType(const QString& runType) {
  if (runType == u"R") return QStringLiteral("Race");
  if (runType == u"Q") return QStringLiteral("Qualifying");
  if (runType == u"P") return QStringLiteral("Practice");
  if (runType == u"T") return QStringLiteral("Test");
  return {};
}

QString SessionTypeLetter(const QString& text) {
  const QString letter = text.trimmed().toUpper();
  return RunNameOfType(letter).isEmpty() ? QString() : letter;
}

void TRMON::ProcessRecordB(const QString& Line) {
  QString line = Line;
  QString field, runText, description;
  NextField(delimiter, line, field);
  NextField(delimiter, line, runText);
  int32_t newRun = 0;
  if (!ReadFeedInt(runText, newRun)) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID RunNr:") + line);
    newRun = 0;
  }
  NextField(delimiter, line, description);
  description.remove(u'"');
  if (description.isEmpty()) return;

  const bool overridden = Filter(kFilterOverrideSession);
  const QString run = QString::number(newRun) + u'|' + description;
  // After a connection is made the timing system may send its feed again from its beginning: a run
  // record of a run that began a session before is the past, not a new session.
  if (afterConnect_ && !overridden && newRun != 95 && !LastRunPacket.isEmpty() && Line + kCrLf != LastRunPacket &&
      runsSeen_.contains(run)) {
    if (run == sessionRun_) {
      // The session's own run: its records are the session's, sent again, and change nothing.
      if (pastRun_) EndPastRun(Line);
      TellOncePerRun(QStringLiteral("run sent again"),
                     QStringLiteral("*** run ") + QString::number(newRun) +
                         QStringLiteral(" sent again after a connection was made: the session goes on: ") + Line,
                     0);
    } else if (!pastRun_) {
      pastRun_ = true;
      pastRecords_ = 0;
      Notice(QStringLiteral("past run ") + run,
             QStringLiteral("Run %1 sent again after a connection was made: its records are the past and are skipped")
                 .arg(newRun),
             Line);
    }
    return;
  }
  if (pastRun_) {
    // Run 95 goes on with the run it follows, here the past.
    if (newRun == 95) return;
    EndPastRun(Line);
  }

  TSessionInfo& session = TheSession().LiveSessionInfo;
  if (RunNr == 0) RunNr = newRun;
  session.Description = description;
  const QString packetLine = Line + kCrLf;
  const bool overrideSession = Filter(kFilterOverrideSession);
  const QString previousCode = session.SessionCode;
  bool cleared = false;
  // Run 95 goes on with the session it follows, but after a reset that followed the chequered flag
  // a run record is read by what it says: another name, or another group's own number, starts the
  // next session; the finished run's name under its own number or 95 may be the finished run sent
  // again (its entries and final standings) or the next group, and waits with what follows for a
  // record that shows which field it is.
  if (resetAfterFinish_ && !forceNextSession_ && !overrideSession && !LastRunPacket.isEmpty() &&
      (newRun == 95 || newRun == RunNr) && description == session.EventName) {
    bool another = false;
    for (const QString& record : startRecords_) {
      QStringView rest(record);
      another = another || Judge(NextFieldView(delimiter, rest).toString(), record) == Verdict::Next;
    }
    if (!another) {
      deciding_ = true;
      held_ = {Line};
      return;
    }
    forceNextSession_ = true;
  }
  const bool nextGroup = ((resetAfterFinish_ && newRun == 95) || forceNextSession_) && !LastRunPacket.isEmpty();
  resetAfterFinish_ = false;
  forceNextSession_ = false;
  if (!overrideSession) {
    if (packetLine != LastRunPacket || nextGroup) {
      if (!LastRunPacket.isEmpty() && (newRun != 95 || nextGroup)) {
        // The session that ended goes as it stood: saved before it is cleared.
        if (BeforeNewRun) BeforeNewRun();
        ++NewRuns;
        cleared = true;
        ClearCompetitors(TheSession());
        ResetSessionInfo(TheSession());
        negativeLapCars_.clear();
        sentAgainCars_.clear();
        feedLeader_.clear();
        flagRowsInRound_ = 0;
        datedSplice_ = 0;
        flagTakenIn_ = false;
        flagDays_ = std::make_shared<double>(0.0);
        keptBests_.clear();
        finishSent_ = false;
        pendingLapTimes_.clear();
        noticed_.clear();
        lapsDownCars_.clear();
        TellPastSentAgain();
        TellRepeatedNotes();
        entriesSent_ = false;
        // The orders still name the cars that just went.
        RebuildOrdersAfterRemoval(TheSession(), CurrentSettings().MainOptions.MergePitLane);
      }
      TheSession().TrackData.SectionsComplete = false;
      session.Series = QStringLiteral("Series");
      session.FeedRunNr = RunNr;

      const RunDescription run = ClassifyRunDescription(description);
      session.Series = run.Series;
      if (session.Series == u"Series") {
        QString names;
        for (const TClassLeader& leader : TheSession().ClassLeaders) {
          const QString trimmed = leader.ClassName.trimmed();
          if (!trimmed.isEmpty()) names += trimmed + u'_';
        }
        if (!names.isEmpty()) session.Series = names;
      }
      QString runName = run.RunName;
      runTypeNamed_ = run.Named;
      rewoundFrom_ = 0;  // a new run (or a cleared model) has its own clock
      rewoundRefused_ = 0;
      latestFeedClock_ = 0;
      if (cleared) sessionTypeOverride_.clear();
      // A name that says nothing of the kind takes the settings' type; the feed may show a race later.
      if (!run.Named && UnnamedSessionType != u"T" && !RunNameOfType(UnnamedSessionType).isEmpty())
        runName = RunNameOfType(UnnamedSessionType);
      if (!sessionTypeOverride_.isEmpty()) runName = RunNameOfType(sessionTypeOverride_);
      session.RunName = runName;
      session.RunType = Filter(kFilterLapRank) ? QStringLiteral("R") : runName.left(1);
      session.RunNr = run.RunNr;
      if (description.contains(QLatin1String("StartRank"), Qt::CaseInsensitive)) {
        runName = QStringLiteral("Race");
        session.SessionStatus = QStringLiteral("Waiting to Begin");
        session.FlagStatus = QStringLiteral("UNFLAGGED");
        session.ElapsedTime = 0;
        session.RaceTimeText = QStringLiteral("0");
        session.RunName = runName;
      }
    }
    session.SessionCode = QString::fromLatin1(kFeedSessionCode);
  }
  // Cars, laps and flags that came before the first run record were stored under the placeholder:
  // they belong to this session, or a restore would lose them.
  if (!cleared && CurrentSettings().DatabaseEnabled && previousCode == QLatin1String(kPlaceholderSessionCode)) {
    try {
      CarrySessionRows(previousCode, session.SessionCode);
    } catch (const std::exception&) {
      NoteFeedError(TheSession(), QStringLiteral("Run Posting Error"));
    }
  }
  RunNr = newRun;
  session.FeedRunNr = RunNr;
  LastRunPacket = packetLine;
  session.EventName = description;
  if (newRun != 95) {
    // Bounded: a feed numbering its runs wildly still leaves the memory alone.
    constexpr qsizetype kMaxRunsKept = 10000;
    if (runsSeen_.size() < kMaxRunsKept) runsSeen_.insert(run);
    sessionRun_ = run;
  }

  PostRunRow();
  // The entries sent since the reset are this run's: a new session takes them (and the run record
  // again, whose classification the clearing of the whole model undoes) once cleared.
  keepingStart_ = false;
  if (cleared) {
    due_.clear();
    due_.push_back(Line);
    for (QString& record : startRecords_) due_.push_back(std::move(record));
    startRecords_.clear();
  } else {
    ReleaseStartRecords();
  }
}

void TRMON::EndPastRun(const QString& record) {
  TellOncePerRun(QStringLiteral("records of a past run skipped"),
                 QStringLiteral("*** ") + QString::number(pastRecords_) +
                     QStringLiteral(" records of a run sent again after a connection was made skipped, up to: ") +
                     record,
                 pastRecords_);
  pastRun_ = false;
  pastRecords_ = 0;
}

void TRMON::TellOncePerRun(const QString& kind, const QString& line, int64_t records) {
  const auto told = repeatedNotes_.find(kind);
  if (told == repeatedNotes_.end()) {
    repeatedNotes_.insert(kind, RepeatedNote{});
    WriteErrorLog(line);
    return;
  }
  ++told->times;
  told->records += records;
}

void TRMON::TellRepeatedNotes() {
  for (auto it = repeatedNotes_.cbegin(); it != repeatedNotes_.cend(); ++it) {
    if (it->times == 0) continue;
    QString line =
        QStringLiteral("*** ") + it.key() + QStringLiteral(": told once, then %1 more time(s)").arg(it->times);
    if (it->records > 0) line += QStringLiteral(" (%1 records)").arg(it->records);
    WriteErrorLog(line);
  }
  repeatedNotes_.clear();
}

bool TRMON::RunSentAgain(const QString& runLine) const {
  if (!afterConnect_ || Filter(kFilterOverrideSession)) return false;
  QStringView rest(runLine);
  const QStringView delim(delimiter);
  NextFieldView(delim, rest);
  int32_t number = 0;
  if (!ReadFeedInt(TrimView(NextFieldView(delim, rest)).toString(), number) || number == 95) return false;
  QString description = NextFieldView(delim, rest).toString();
  description.remove(u'"');
  return runsSeen_.contains(QString::number(number) + u'|' + description);
}

RmonResult TRMON::DispatchLine(const QString& packet) {
  QStringView rest(packet);
  const QString command = NextFieldView(delimiter, rest).toString();
  if (command.size() < 2) return {};
  return Dispatch(command, packet);
}

void TRMON::FieldChangedUnseen() {
  ForgetPreparedField(TheSession());
  ForgetTrackOrderCars(TheSession());
  MarkDerivedOrdersStale(TheSession());
}

void TRMON::ReleaseStartRecords() {
  keepingStart_ = false;
  if (startRecords_.empty()) return;
  const std::vector<QString> records = std::exchange(startRecords_, {});
  for (const QString& record : records) DispatchLine(record);
  FieldChangedUnseen();
}

bool TRMON::ApplyDueRecords() {
  if (due_.empty()) return false;
  const std::vector<QString> records = std::exchange(due_, {});
  for (const QString& record : records) DispatchLine(record);
  FieldChangedUnseen();
  return true;
}

RmonResult TRMON::Take(const QString& command, const QString& packet) {
  ApplyDueRecords();
  if (deciding_) {
    const Verdict verdict = Judge(command, packet);
    if (verdict == Verdict::Open && held_.size() < kMaxHeldRmonRecords) {
      held_.push_back(packet);
      return {};
    }
    return Decide(command, packet, verdict == Verdict::Next ? Verdict::Next : Verdict::Past);
  }
  if (keepingStart_) {
    const bool entry = command == u"$A" || command == u"$COMP" || command == u"$C" || command == u"$E";
    if (entry && startRecords_.size() < kMaxHeldRmonRecords) {
      startRecords_.push_back(packet);
      return {};
    }
    // A run record decides where they go; a heartbeat or another reset says nothing of it.
    if (entry || (command != u"$F" && command != u"$I" && command != u"$B")) ReleaseStartRecords();
  }
  return Dispatch(command, packet);
}

RmonResult TRMON::Decide(const QString& command, const QString& packet, Verdict verdict) {
  deciding_ = false;
  const std::vector<QString> held = std::exchange(held_, {});
  if (held.empty()) return packet.isEmpty() ? RmonResult{} : Dispatch(command, packet);
  if (verdict == Verdict::Next) {
    // The next group: its session starts at the run record, and everything since is its own.
    forceNextSession_ = true;
    DispatchLine(held.front());
    forceNextSession_ = false;
    due_.insert(due_.end(), held.begin() + 1, held.end());
    if (!packet.isEmpty()) due_.push_back(packet);
    return {};
  }
  // The finished run sent again: taken in as the past it is. Its run record under 95 leaves the
  // session its number (a later record with the run's own would read as a new run).
  resetAfterFinish_ = false;
  const bool repeat = held.front() + kCrLf == LastRunPacket;
  if (repeat) DispatchLine(held.front());
  ReleaseStartRecords();
  for (size_t i = 1; i < held.size(); ++i)
    if (repeat || held[i] != held.front()) DispatchLine(held[i]);
  FieldChangedUnseen();
  if (packet.isEmpty()) return {};
  // Another run record is judged as it comes.
  if (command == u"$B") resetAfterFinish_ = true;
  const RmonResult result = Dispatch(command, packet);
  return result.What == RmonEvent::Nothing ? RmonResult{RmonEvent::Ranks} : result;
}

void TRMON::SettleHeldRecords() {
  if (deciding_) Decide({}, {}, Verdict::Past);
  ReleaseStartRecords();
}

TRMON::Verdict TRMON::Judge(const QString& command, const QString& packet) const {
  QString line = packet;
  QString field;
  NextField(delimiter, line, field);
  Session& session = TheSession();
  const auto known = [&session](const QString& number) { return GetCompetitorIndex(session, number, -1, false) >= 0; };
  if (command == u"$A" || command == u"$COMP" || command == u"$J" || command == u"$L") {
    // An entry, a passing or a crossing of a car the finished field did not have.
    QString number;
    NextField(delimiter, line, number);
    return number.isEmpty() || known(number) ? Verdict::Open : Verdict::Next;
  }
  if (command == u"$G" || command == u"$H") {
    QString position, number, laps;
    NextField(delimiter, line, position);
    NextField(delimiter, line, number);
    if (number.isEmpty() || number.startsWith(QLatin1String("Tx"))) return Verdict::Open;
    const int32_t index = GetCompetitorIndex(session, number, -1, false);
    if (index < 0) return Verdict::Next;
    if (command == u"$H") return Verdict::Open;
    NextField(delimiter, line, laps);
    int32_t count = 0;
    if (!laps.trimmed().isEmpty() && !ReadFeedInt(laps, count)) return Verdict::Open;
    // A standing without a count says nothing of whose field it is (a car that ran takes it as its
    // past).
    if (laps.trimmed().isEmpty()) return Verdict::Open;
    const TCompetitorInfo& car = session.LiveCompetitors[index];
    // The laps of a car that had some: fewer are another session's, unless the car ran that lap at
    // that time (the finished run sent again from its start); as many are the classification again.
    if (count < car.Laps) {
      QString total;
      NextField(delimiter, line, total);
      return count > 0 && LapSentAgain(car, count, FeedTimeToMSecs(total)) ? Verdict::Past : Verdict::Next;
    }
    return count > 0 ? Verdict::Past : Verdict::Open;
  }
  if (command == u"$B") return packet == held_.front() ? Verdict::Open : Verdict::Past;
  return Verdict::Open;
}

void TRMON::PostRunRow() {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  if (!CurrentSettings().DatabaseEnabled || !SessionDb().SessionInfoTable) return;
  try {
    PostSessionRow(*SessionDb().SessionInfoTable, {{QStringLiteral("SessionCode"), session.SessionCode}},
                   {{QStringLiteral("SessionCode"), session.SessionCode},
                    {QStringLiteral("RunType"), session.RunName},
                    {QStringLiteral("RunName"), session.EventName},
                    {QStringLiteral("RunNr"), session.FeedRunNr}});
  } catch (const std::exception&) {
    NoteFeedError(TheSession(), QStringLiteral("Run Posting Error"));
  }
}

void TRMON::ApplySessionType(const QString& type, const QString& reason) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  const QString runName = RunNameOfType(type);
  if (runName.isEmpty()) return;
  const QString before = session.RunType;
  session.RunName = runName;
  session.RunType = Filter(kFilterLapRank) ? QStringLiteral("R") : type;
  if (session.RunType != before)
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Session type ") + before + QStringLiteral(" -> ") +
                                             session.RunType + QStringLiteral(" (") + reason + QStringLiteral(") - ") +
                                             session.EventName);
  PostRunRow();
}

void TRMON::SetSessionType(const QString& type) {
  sessionTypeOverride_ = SessionTypeLetter(type);
  if (!sessionTypeOverride_.isEmpty()) ApplySessionType(sessionTypeOverride_, QStringLiteral("set by the operator"));
}

void TRMON::ShowsRace(const char* sign, bool afterDescription) {
  if (runTypeNamed_ || !sessionTypeOverride_.isEmpty() || TheSession().LiveSessionInfo.RunType == u"R") return;
  if (afterDescription && LastRunPacket.isEmpty()) return;
  ApplySessionType(QStringLiteral("R"), QString::fromLatin1(sign));
}

void TRMON::ProcessRecordI(const QString& Line) {
  QString line = Line;
  QString field, timeOfDay, dateText;
  NextField(delimiter, line, field);
  NextField(delimiter, line, timeOfDay);
  NextField(delimiter, line, dateText);
  const QString text = ReplaceMonthNames(dateText).replace(u' ', u'/');
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(Clock(), year, month, day);
  TDateTime date = 0;
  const bool read = ReadFeedDate(text, year, date);
  if (!read) {
    // "0/0/0000" (or nothing) is the timing system's word for no date, not one that failed: its reset.
    QString shown = dateText;
    shown.remove(u'"');
    shown = shown.trimmed();
    const bool noDate = std::all_of(shown.begin(), shown.end(), [](QChar c) { return c == u'0' || !c.isDigit(); });
    if (noDate) {
      WriteErrorLog(QStringLiteral("*** ") + NoticeTime() + QStringLiteral(" Timing system reset: ") + Line);
    } else {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error setting StartDate using $I (") + dateText + u')');
      Notice(QStringLiteral("date ") + shown, QStringLiteral("Date not read: \"") + shown + u'"', Line);
    }
  }
  NoteFeedError(TheSession(), QStringLiteral("Init/Start Message Received"));
  validateCompetitors = true;
  // The entries that follow wait for the run record that says whose they are.
  keepingStart_ = true;
  // Under the chequered flag, or cold after it (a feed that went quiet is cold but not finished).
  const TSessionInfo& ended = TheSession().LiveSessionInfo;
  if (ended.FlagStatus.startsWith(u'K') || (ended.FlagStatus == u"C" && ended.SessionStatus == u"Finished"))
    resetAfterFinish_ = true;
  if (read && TheSession().LiveSessionInfo.StartDate <= 0) TakeSessionDate(TheSession(), static_cast<int32_t>(date));
}

void TRMON::ProcessRecordStatus(const QString& Line) {
  QString line = Line;
  QString field, number, status;
  NextField(delimiter, line, field);
  NextField(delimiter, line, number);
  NextField(delimiter, line, status);
  const int32_t index = GetCompetitorIndex(TheSession(), number, -1, true, -1);
  if (index < 0) return;
  const QString upper = status.toUpper();
  if (upper == u"FIN" || upper == u"RUN") status = QStringLiteral("Active");
  TheSession().LiveCompetitors.at(index).Status = status;
}
