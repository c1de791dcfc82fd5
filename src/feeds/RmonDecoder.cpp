#include "feeds/RmonDecoder.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cstring>
#include <utility>

#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonStandingRows.h"
#include "feeds/RmonSupport.h"
#include "feeds/RecordFields.h"
#include "model/FeedErrors.h"
#include "feeds/RunDescription.h"
#include "model/ModelSettings.h"
#include "model/SessionChanges.h"
#include "model/SessionLimits.h"
#include "model/SortedOrders.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"
#include "utils/ProgramLocation.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {
TRMON* programDecoder = nullptr;
}

TRMON* ProgramDecoder() { return programDecoder; }
void SetProgramDecoder(TRMON* decoder) { programDecoder = decoder; }

namespace {

// A reset session reads "0:00:00" until its first clock record: no time of day is known then.
bool TimeOfDayKnown(const TSessionInfo& session) {
  return !session.TimeOfDayText.isEmpty() && session.TimeOfDayText != u"0:00:00";
}

// A consumed stretch this long is removed from the front of the buffer at the next packet, so the
// buffer is moved about once per 64 KB instead of once per line.
constexpr qsizetype kCompactThreshold = 64 * 1024;

// DataFileBase with its extension (if any) replaced by `suffix`.
QString DataFileWithSuffix(const QString& suffix) {
  if (DataFileBase.isEmpty()) return {};
  const QFileInfo info(DataFileBase);
  QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > 0) name.truncate(dot);
  const QString folder = info.path();
  return (folder.isEmpty() || folder == QLatin1String(".") ? QString() : folder + u'/') + name + suffix;
}

QString FeedTimeText(const QString& text) {
  const QChar separator = DecimalSeparator();
  if (separator == u'.' || !text.contains(u'.')) return text;
  QString local = text;
  local.replace(u'.', separator);
  return local;
}

}  // namespace

int32_t FeedTimeToMSecs(const QString& text) { return TimeTextToMSecs(FeedTimeText(text)); }
double FeedTimeToSeconds(const QString& text) { return TimeTextToSeconds(FeedTimeText(text)); }

TRMON::TRMON(Session& session)
    : InputFilters(DefaultFilters()), session_(&session), rows_(std::make_unique<RmonRowWriters>()) {}

TRMON::~TRMON() = default;

const std::array<RmonFilterSwitch, kFilterCount>& TRMON::DefaultFilters() {
  static const std::array<RmonFilterSwitch, kFilterCount> filters = {{
      {QStringLiteral("$A - Names"), true, true},
      {QStringLiteral("$B - Run Description"), true, true},
      {QStringLiteral("$C - Class Description"), true, true},
      {QStringLiteral("$D - Result Info"), true, true},
      {QStringLiteral("$E - Settings"), true, true},
      {QStringLiteral("$F - General Info"), true, true},
      {QStringLiteral("$G - Race Info"), true, true},
      {QStringLiteral("$H/$Q - Practice/Qualifying Info"), true, true},
      {QStringLiteral("$I - Init/Start record"), true, true},
      {QStringLiteral("$J/$JQ - Passing Info"), true, true},
      {QStringLiteral("$COMP - Competitor Info"), true, true},
      {QStringLiteral("Filter --- Unrelated ---"), true, true},
      {QStringLiteral("OverRide Flag"), false, false},
      {QStringLiteral("OverRide Session"), false, false},
      {QStringLiteral("tab delimiter"), false, false},
      {QStringLiteral("Lap Rank"), false, false},
      {QStringLiteral("$T - Track Definition"), true, true},
      {QStringLiteral("$L - Line Crossing"), true, true},
  }};
  return filters;
}

QString TRMON::SettingsFileName() { return DataFileWithSuffix(QStringLiteral(".ini")); }

QString TRMON::ErrorLogFileName() const { return errorLog_ ? errorLog_->fileName() : QString(); }

bool TRMON::Filter(int32_t index) const {
  return index >= 0 && index < kFilterCount && InputFilters[static_cast<size_t>(index)].Checked;
}

void TRMON::SetFilter(int32_t index, bool checked) {
  if (index < 0 || index >= kFilterCount) throw ERangeError(QStringLiteral("Range check error"));
  InputFilters[static_cast<size_t>(index)].Checked = checked;
  ToggleFilters(index);
}

void TRMON::ToggleFilters(int32_t index) {
  if (index == kFilterTabDelimiter) {
    delimiter = Filter(kFilterTabDelimiter) ? QStringLiteral("\t") : QStringLiteral(",");
  } else if (index == kFilterLapRank) {
    if (Filter(kFilterLapRank))
      TheSession().LiveSessionInfo.RunType = QStringLiteral("R");
    else if (!TheSession().LiveSessionInfo.RunName.isEmpty())
      TheSession().LiveSessionInfo.RunType = TheSession().LiveSessionInfo.RunName.left(1);
  }
}

void TRMON::CreateFilters(const QString& settingsFile) {
  errorLog_.reset();
  const QString logName = DataFileWithSuffix(QStringLiteral("_ErrorLog_") +
                                             FormatDateTime(u"yyyy-mm-dd_hhnnss", Clock()) + QStringLiteral(".log"));
  QString logProblem;
  if (!logName.isEmpty()) {
    auto log = std::make_unique<QFile>(logName);
    if (OpenFile(*log, QIODevice::WriteOnly | QIODevice::Truncate))
      errorLog_ = std::move(log);
    else
      logProblem = QStringLiteral("Cannot create the error log ") + logName + QStringLiteral(": ") + log->errorString();
  }
  // The filters are set whether the log could be made or not; the caller hears of the log last.
  SetFilters(settingsFile);
  if (!logProblem.isEmpty()) throw EInOutError(logProblem);
}

void TRMON::SetFilters(const QString& settingsFile) {
  CurrentSettings().DatabaseEnabled = true;
  TheSession().LiveSessionInfo.TimeScale = 1;
  TheSession().LiveSessionInfo.TimeDigits = 3;

  const QString fileName = settingsFile.isEmpty() ? SettingsFileName() : settingsFile;
  InputFilters = DefaultFilters();
  if (!fileName.isEmpty()) {
    const IniFile ini(fileName);
    for (RmonFilterSwitch& filter : InputFilters)
      filter.Checked = ini.ReadBool(QLatin1String(kRmonSettingsSection), filter.Caption, filter.Default);
    EndOfSessionTimeout =
        ini.ReadInteger(QLatin1String(kRmonSettingsSection), QStringLiteral("EndOfSessionTimeout"), 600000);
    const QString unnamed = SessionTypeLetter(ini.ReadString(
        QLatin1String(kRmonSettingsSection), QLatin1String(kUnnamedSessionTypeKey), QStringLiteral("T")));
    UnnamedSessionType = unnamed.isEmpty() ? QStringLiteral("T") : unnamed;
  } else {
    EndOfSessionTimeout = 600000;
  }
  delimiter = Filter(kFilterTabDelimiter) ? QStringLiteral("\t") : QStringLiteral(",");
  if (EndOfSessionTimeout < 120000) EndOfSessionTimeout = 120000;
  InitDefaultTrack();
}

void TRMON::SaveSettings(const QString& settingsFile) {
  const QString fileName = settingsFile.isEmpty() ? SettingsFileName() : settingsFile;
  if (fileName.isEmpty()) return;
  IniFile ini(fileName);
  for (const RmonFilterSwitch& filter : InputFilters)
    ini.WriteBool(QLatin1String(kRmonSettingsSection), filter.Caption, filter.Checked);
  ini.WriteInteger(QLatin1String(kRmonSettingsSection), QStringLiteral("EndOfSessionTimeout"), EndOfSessionTimeout);
  ini.WriteString(QLatin1String(kRmonSettingsSection), QLatin1String(kUnnamedSessionTypeKey), UnnamedSessionType);
  ini.UpdateFile();
}

void TRMON::NotePastSentAgain(const QString& record) {
  if (staleStandings_++ == 0) firstStaleStanding_ = record;
}

void TRMON::TellPastSentAgain() {
  if (staleStandings_ == 0) return;
  WriteErrorLog(QStringLiteral("*** ") + NoticeTime() + u' ' + QString::number(staleStandings_) +
                QStringLiteral(" record(s) of the past sent again, passed over (the first: ") + firstStaleStanding_ +
                u')');
  ++PastSentAgainEntries;
  staleStandings_ = 0;
  firstStaleStanding_.clear();
}

void TRMON::ReleaseFilters() {
  TellPastSentAgain();
  TellRepeatedNotes();
  InputFilters = DefaultFilters();
  errorLog_.reset();
}

void TRMON::LogUnprocessedLines(qsizetype lines) {
  WriteErrorLog(QStringLiteral("*** ") + QString::number(lines) + QStringLiteral(" lines not processed"));
}

void TRMON::WriteErrorLog(const QString& line) {
  ++ErrorLogEntries;
  if (!errorLog_) return;
  // A failing write of the log must not fail the packet.
  errorLog_->write(EncodeWindows1252(line) + QByteArrayLiteral("\r\n"));
  errorLog_->flush();
}

namespace {

bool StrayChar(char16_t c) { return (c < 32 && c != u'\t') || c == 127; }

// Whether the text holds a stray character. Every record is asked: four characters are looked at
// at a time, and only a group with one below a blank or a DEL one by one.
bool HasStrayChar(QStringView text) {
  constexpr uint64_t kLanes = 0x0001000100010001ULL;
  constexpr uint64_t kHigh = 0x8000800080008000ULL;
  const char16_t* chars = text.utf16();
  const qsizetype size = text.size();
  qsizetype i = 0;
  for (; i + 4 <= size; i += 4) {
    uint64_t word = 0;
    std::memcpy(&word, chars + i, sizeof word);
    const uint64_t del = word ^ (kLanes * 127);
    if ((((word - kLanes * 32) & ~word) | ((del - kLanes) & ~del)) & kHigh)
      for (qsizetype k = i; k < i + 4; ++k)
        if (StrayChar(chars[k])) return true;
  }
  for (; i < size; ++i)
    if (StrayChar(chars[i])) return true;
  return false;
}

}  // namespace

void TRMON::DropStrayBytes(QString& packet) {
  // A control byte (a NUL between fields, say) is no part of any record: the record is read
  // without it, as it would read had the byte not come. The raw log keeps it.
  const auto stray = [](QChar c) { return StrayChar(c.unicode()); };
  if (!HasStrayChar(packet)) return;
  const qsizetype before = packet.size();
  packet.removeIf(stray);
  const qsizetype dropped = before - packet.size();
  StrayBytes += dropped;
  WriteErrorLog(QStringLiteral("*** ") + QString::number(dropped) +
                QStringLiteral(" control bytes dropped from the record: ") + packet);
}

QString TRMON::NoticeTime(int64_t recordMs) {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  // Before the feed's first heartbeat, and after a hole until its next, the feed's time of day is
  // not known: a capture's time line stands in, moved by what it led the feed's clock by.
  if (const TDateTime captured = FeedCaptureTime(); captured > 0 && (feedTimeOfDayStale_ || !TimeOfDayKnown(session)))
    return QTime::fromMSecsSinceStartOfDay(
               static_cast<int>(MSecsIntoDay(DateTimeToMSecsOfDay(captured) - captureLeadMs_.value_or(0))))
        .toString(u"hh:mm:ss");
  if (recordMs > 0 && recordMs != kNoTime && SessionTimeOfDayKnown(TheSession()))
    return QTime::fromMSecsSinceStartOfDay(
               static_cast<int>(SessionTimeOfDay(TheSession(), recordMs) / TimeScaleOf(session)))
        .toString(u"hh:mm:ss");
  return TimeOfDayKnown(session) ? session.TimeOfDayText : FormatDateTime(u"hh:nn:ss", Clock());
}

void TRMON::Notice(const QString& key, const QString& text, const QString& record, int64_t recordMs) {
  if (noticed_.contains(key)) return;
  noticed_.insert(key);
  // The record as far as a line of the message list shows it; the error log keeps it whole.
  constexpr qsizetype kShownRecord = 100;
  const QString shown = record.size() > kShownRecord ? record.left(kShownRecord) + QStringLiteral("...") : record;
  if (!StatsMessage.isEmpty() && !StatsMessage.endsWith(u' ')) StatsMessage += QStringLiteral(" - ");
  StatsMessage += QStringLiteral("Feed: ") + text + QStringLiteral(" [") + shown + u']';
  WriteErrorLog(QStringLiteral("*** ") + NoticeTime(recordMs) + QStringLiteral(" ") + text + QStringLiteral(": ") +
                record);
}

void TRMON::NoteCaptureLead() {
  feedTimeOfDayStale_ = false;
  const TDateTime captured = FeedCaptureTime();
  const int64_t tod = FeedTimeToMSecs(TheSession().LiveSessionInfo.TimeOfDayText);
  if (captured > 0 && tod > 0) captureLeadMs_ = MSecsIntoDay(DateTimeToMSecsOfDay(captured) - tod);
}

void TRMON::NoteHoleBetweenPackets(const QString& packet) {
  // The feed's heartbeat comes every second: hours without a packet are a hole in what was
  // received (a link down, a capture joined from two days).
  constexpr TDateTime kHole = 1.0 / 24.0;
  packetHoleTold_ = false;
  // A hole is one of the feed's time: a replay's packets before the log gave its time have none.
  if (!ClockKnown()) {
    lastPacketAt_ = 0;
    return;
  }
  // A capture's own time lines say when each packet came, where the feed's clock may jump.
  const TDateTime captured = FeedCaptureTime();
  if ((captured > 0) != holeByCapture_) {
    holeByCapture_ = captured > 0;
    lastPacketAt_ = 0;
  }
  const TDateTime now = captured > 0 ? captured : Clock();
  const TDateTime before = std::exchange(lastPacketAt_, now);
  if (before <= 0 || now - before <= kHole) return;
  feedTimeOfDayStale_ = true;
  const auto stamp = [](TDateTime t) { return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", t); };
  Notice(QStringLiteral("packet hole ") + QString::number(before, 'f', 8),
         QStringLiteral("No packets for ") + SecondsToTimeText(true, 0, (now - before) * 86400.0) +
             QStringLiteral(" (") + stamp(before) + QStringLiteral(" to ") + stamp(now) + u')',
         packet);
  packetHoleTold_ = true;
}

bool TRMON::GetPacket(const QByteArray& Buffer, qsizetype& Offset, QByteArray& Packet) {
  Packet.clear();
  qsizetype start = 0;
  qsizetype end = 0;
  if (!FindPacket(Buffer, Offset, start, end)) return false;
  Packet = Buffer.mid(start, end - start);
  return true;
}

bool TRMON::FindPacket(const QByteArray& Buffer, qsizetype& Offset, qsizetype& Start, qsizetype& End) {
  if (Offset < 0 || Offset > Buffer.size()) Offset = 0;
  const char* data = Buffer.constData();
  const qsizetype size = Buffer.size();
  const void* dollar = std::memchr(data + Offset, '$', static_cast<size_t>(size - Offset));
  if (!dollar) {
    // Text before the first "$" is dropped as soon as a "$" comes; dropping it now keeps a feed
    // without records from growing the buffer.
    Offset = size;
    return false;
  }
  Offset = static_cast<const char*>(dollar) - data;
  const void* lf = std::memchr(data + Offset, '\n', static_cast<size_t>(size - Offset));
  if (!lf) {
    if (size - Offset > kMaxRmonLineBytes) {
      DroppedLineBytes += size - Offset;
      WriteErrorLog(QStringLiteral("*** line of ") + QString::number(size - Offset) +
                    QStringLiteral(" bytes without a line end dropped: ") + DecodeWindows1252(Buffer.mid(Offset, 40)));
      Offset = size;
    }
    return false;
  }
  End = static_cast<const char*>(lf) - data + 1;
  Start = Offset;
  // A record that runs on into another one: only the last record of the line counts. Looked for
  // forwards by memchr: a line nearly always holds one "$".
  while (const void* next = std::memchr(data + Start + 1, '$', static_cast<size_t>(End - Start - 1)))
    Start = static_cast<const char*>(next) - data;
  // What the last record cut off is logged, never dropped without a trace.
  if (Start > Offset)
    WriteErrorLog(QStringLiteral("*** record run on into another, only the last is read; dropped: ") +
                  DecodeWindows1252(Buffer.mid(Offset, Start - Offset)));
  Offset = End;
  return true;
}

void TRMON::CompactBuffer(QByteArray& Buffer, qsizetype& Offset) {
  if (Offset <= 0) return;
  if (Offset >= Buffer.size())
    Buffer.clear();
  else
    Buffer.remove(0, Offset);
  Offset = 0;
}

RmonResult TRMON::ProcessInput(QByteArray& Buffer) {
  qsizetype offset = 0;
  const RmonResult result = ProcessInput(Buffer, offset);
  CompactBuffer(Buffer, offset);
  return result;
}

RmonResult TRMON::ProcessInput(QByteArray& Buffer, qsizetype& Offset) {
  TheSession().LiveSessionInfo.TimeScale = 1;
  QString packet;
  bool found = false;
  try {
    qsizetype start = 0;
    qsizetype end = 0;
    found = FindPacket(Buffer, Offset, start, end);
    if (found) {
      // Trimmed as bytes, then decoded once in place: Windows-1252 keeps every byte up to a space
      // as that character and decodes no other byte to one.
      const auto* data = reinterpret_cast<const unsigned char*>(Buffer.constData());
      while (start < end && data[start] <= 32) ++start;
      while (end > start && data[end - 1] <= 32) --end;
      packet = DecodeWindows1252(QByteArray::fromRawData(Buffer.constData() + start, end - start));
      DropStrayBytes(packet);
      if (const int32_t cut = BoundRecordFields(packet, delimiter); cut > 0) {
        const QString text =
            QStringLiteral("%1 text field(s) longer than %2 characters cut to them: ").arg(cut).arg(kMaxFeedFieldChars);
        NoteFeedError(TheSession(), text + packet.left(100));
        WriteErrorLog(QStringLiteral("*** ") + text + packet);
      }
    }
  } catch (const std::exception&) {
    packet.clear();
  }
  if (Offset >= kCompactThreshold && Offset * 2 >= Buffer.size()) CompactBuffer(Buffer, Offset);

  RmonResult result;
  if (packet.size() < 5) StatsMessage = QStringLiteral("malformed packet:") + packet;
  if (packet.size() < 2) {
    result.What = RmonEvent::NoRecord;
    // A line that holds nothing but "$" was taken off the buffer all the same: keep it on record.
    if (found) WriteErrorLog(packet);
  } else {
    ++incount;
    StatsMessage.clear();
    NoteHoleBetweenPackets(packet);
    QString command;
    try {
      // The first field as NextField cuts it, without a copy of the rest of the line.
      QStringView rest(packet);
      command = NextFieldView(delimiter, rest).toString();
    } catch (const std::exception&) {
      StatsMessage = QStringLiteral("Error getting Command - using delimiter:\"") + delimiter + u'"';
    }
    // A raw log's marker of a connection made: what follows may be the feed sent again from its start.
    if (command.size() >= 2 && command.at(1) == u'V' &&
        (packet.contains(QStringLiteral("\u00A6Connected")) || packet.contains(QLatin1String("|Connected"))))
      NoteConnected();
    if (command.size() < 2)
      ++count;
    else
      result = Take(command, packet);
    if (count >= 6) {
      // The feed's separator is not ours: every record failed to match. Try the other one.
      SetFilter(kFilterTabDelimiter, !Filter(kFilterTabDelimiter));
      count = 0;
    }
    // A reset session has no time of day until its clock record comes: no made-up "0:00:00".
    if (!StatsMessage.isEmpty() && TimeOfDayKnown(TheSession().LiveSessionInfo))
      StatsMessage = TheSession().LiveSessionInfo.TimeOfDayText + QStringLiteral(" - ") + StatsMessage;
  }
  if (TheSession().TrackData.TrackLength > 0 && TheSession().TrackData.TimeLines.IsEmpty()) InitDefaultTrack();
  return result;
}

RmonResult TRMON::Dispatch(const QString& commandText, const QString& packet) {
  // Compared as a view: the length of each literal below is then known when compiled.
  const QStringView command(commandText);
  const QChar second = command.at(1);
  // Most records are "$" and one letter: those are told by the letter, without a comparison each.
  const bool oneLetter = command.size() == 2 && command.at(0) == u'$';
  const auto is = [oneLetter, second](char16_t letter) { return oneLetter && second == letter; };
  // A run of the past sent again: nothing of it reaches the session until a run record ends it.
  if (pastRun_ && command != u"$B") {
    ++pastRecords_;
    return {};
  }
  if (second < u'A' || second > u'T') return {};
  const bool jumping = TheSession().ReplayJumping;
  int32_t r = 0;
  // Runs a handler; a failing one is counted and its packet logged, and the record did nothing.
  auto run = [&](auto&& handler) -> bool {
    try {
      handler();
      return true;
    } catch (const ESessionLimit& e) {
      // Read right but past what a session holds: no sign of a wrong delimiter. The error log keeps
      // the packet as received, the diagnostic log its cause.
      WriteErrorLog(packet);
      StatsMessage = e.Message();
      CurrentSettings().DebugLogFile.WriteLine(e.Message());
      return false;
    } catch (const std::exception& e) {
      // The command matched, so the record split into fields: a bad record, not a sign of a wrong
      // delimiter. Counting it would let a burst of damaged records silence the good ones after it.
      WriteErrorLog(packet);
      CurrentSettings().DebugLogFile.WriteLine(QString::fromUtf8(e.what()));
      return false;
    }
  };
  const QString runType = TheSession().LiveSessionInfo.RunType;
  // A standing whose car was not found still tells that the ranks may have changed.
  const auto standing = [&r] { return r < 0 ? RmonResult{RmonEvent::Ranks} : RmonCarResult(RmonEvent::Standing, r); };

  if (is(u'A')) {
    if (!jumping && Filter(kFilterNames) && run([&] { ProcessRecordA(packet); })) {
      entriesSent_ = true;
      RememberEntry(commandText, packet);
      return {RmonEvent::Entry};
    }
  } else if (is(u'B')) {
    if (!jumping && Filter(kFilterRunDescription)) run([&] { ProcessRecordB(packet); });
  } else if (command == u"$COMP") {
    if (!jumping && Filter(kFilterCompetitor) && run([&] { ProcessRecordCOMP(packet); })) {
      entriesSent_ = true;
      RememberEntry(commandText, packet);
      return {RmonEvent::Entry};
    }
  } else if (is(u'C')) {
    if (Filter(kFilterSettings) && run([&] { ProcessRecordC(packet); })) {
      RememberEntry(commandText, packet);
      return {RmonEvent::ClassSetting};
    }
  } else if (is(u'D')) {
    if (!jumping && Filter(kFilterClassDescription) && run([&] { r = ProcessRecordD(packet); })) return standing();
  } else if (is(u'E')) {
    if (!jumping && Filter(kFilterResultInfo)) run([&] { ProcessRecordE(packet); });
  } else if (is(u'F') && Filter(kFilterGeneralInfo)) {
    run([&] { ProcessRecordF(packet); });
    // A matched $F proves the delimiter right, even when its handler failed.
    count = 0;
  } else if (second == u'F') {
    ++count;
  } else if (is(u'G')) {
    if (!jumping && Filter(kFilterRaceInfo) && run([&] { r = ProcessRecordG(packet); })) {
      if (runType == u"R") return standing();
      // Outside a race a standing needs no follow-up.
      return {};
    }
  } else if (is(u'H') || is(u'Q')) {
    const bool h = is(u'H');
    if (!jumping && Filter(kFilterPracticeQualifying) &&
        run([&] { r = h ? ProcessRecordH(packet) : ProcessRecordQ(packet); })) {
      Changes(TheSession()).CarChanged(r, ModelChange::BestLaps | (h ? 0u : ModelChange::LapCharts));
      if (runType != u"R") return standing();
      // In a race a best lap needs no follow-up.
      return {};
    }
  } else if (is(u'I')) {
    if (!jumping && Filter(kFilterInitStart) && run([&] { ProcessRecordI(packet); })) return {RmonEvent::Start};
  } else if (is(u'J') || command == u"$JQ") {
    const bool j = is(u'J');
    if (!jumping && Filter(kFilterPassing) && run([&] { r = j ? ProcessRecordJ(packet) : ProcessRecordJQ(packet); }))
      return {RmonEvent::Ranks};
  } else if (is(u'L')) {
    RmonResult crossing;
    if (!jumping && run([&] { crossing = ProcessRecordL(packet); })) return crossing;
  } else if (is(u'T')) {
    if (!jumping && Filter(kFilterTrackDefinition) && run([&] { r = ProcessRecordT(packet); }))
      return {r == -99 ? RmonEvent::TrackRecord : RmonEvent::Ranks};
  } else if (command == u"$STATUS" || command == u"$STAT") {
    if (!jumping && Filter(kFilterLapRank)) run([&] { ProcessRecordStatus(packet); });
  }
  return {};
}

void TRMON::InitDefaultTrack() {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  if (session.FlagStatus.isEmpty()) {
    session.SessionStatus = QStringLiteral("Waiting to Begin");
    session.FlagStatus = QStringLiteral("UNFLAGGED");
    session.ElapsedTime = 0;
    session.RaceTimeText = QStringLiteral("0");
    session.LeaderLap = 0;
  }
  if (session.SessionCode.isEmpty()) {
    session.SessionCode = QString::fromLatin1(kPlaceholderSessionCode);
    session.RunName = QStringLiteral("Unknown");
    session.RunType = QStringLiteral("U");
  }
  if (Filter(kFilterLapRank)) session.RunType = QStringLiteral("R");

  TheSession().TrackData.LastTrackRecord.clear();
  TheSession().TrackData.SectionCount = 1;
  TTimeLine line;
  line.Name = QStringLiteral("T1");
  line.Position = 0;
  TheSession().TrackData.TimeLines = DynArray<TTimeLine>{line};
  TheSession().TrackData.TrackSectionCount = 0;
  TheSession().TrackData.SpeedTrapCount = 0;
  TheSession().TrackData.SectorCount = 0;
  TSectionData lap;
  lap.Name = QStringLiteral("LAP");
  lap.StartLine = QStringLiteral("T1");
  lap.EndLine = QStringLiteral("T1");
  lap.Length = session.TrackLength;
  TheSession().TrackData.Sections = DynArray<TSectionData>{lap};
  TheSession().TrackData.TrackLength = session.TrackLength;
  TheSession().TrackData.SectionsComplete = false;
}

void TRMON::UpdateElapsedTime() {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  if (session.StartDateTime <= 0) return;
  const int32_t scale = TimeScaleOf(session);
  // Every car's lap may move: the track orders read the whole field again.
  ForgetTrackOrderCars(TheSession());
  for (TCompetitorInfo& car : TheSession().LiveCompetitors) {
    const double sample = car.Telemetry.PassingTime;
    if (sample <= 0 || sample - session.StartDateTime >= 365.0) continue;
    try {
      const int32_t elapsed =
          CheckedInt32(Round((sample - session.StartDateTime) * static_cast<double>(MSecsPerDay) * scale));
      car.Telemetry.ElapsedTime = elapsed;
      if (elapsed < 0) car.CurrentLap = 0;
      if (car.LapTime <= 0 && car.CurrentLap > 1) car.CurrentLap = 1;
      if (elapsed >= 0 && car.CurrentLap <= 0) car.CurrentLap = 1;
    } catch (const std::exception&) {
      StatsMessage = QStringLiteral("Error UpdateElapsedTime: ") + car.RegNr;
    }
  }
}
