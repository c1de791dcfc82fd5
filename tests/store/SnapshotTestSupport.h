#pragma once

// Shared by the snapshot tests: the hand-typed fixture, the small session it describes, a scripted
// stand-in for the windows and program folders inside a temporary directory.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "model/ModelSettings.h"
#include "store/SessionDatabase.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "common/TestSupport.h"
#include "utils/ProgramLocation.h"

namespace snapshottest {

// Hex bytes with "XX*N" repeats and "#" comments.
inline QByteArray ParseHex(const QByteArray& text) {
  QByteArray bytes;
  for (QByteArray line : text.split('\n')) {
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0) line.truncate(hash);
    for (const QByteArray& token : line.simplified().split(' ')) {
      if (token.isEmpty()) continue;
      const qsizetype star = token.indexOf('*');
      if (star >= 0) {
        bytes.append(QByteArray::fromHex(token.left(star)).repeated(token.mid(star + 1).toInt()));
      } else {
        bytes.append(QByteArray::fromHex(token));
      }
    }
  }
  return bytes;
}

inline QByteArray SmallSessionBytes() {
  return ParseHex(testsupport::ReadFile(testsupport::DataFile("snapshot/small-session.hex")));
}

// The session the fixture holds, as the live model.
inline void BuildSmallSession() {
  const QString databaseFolder = CurrentSettings().DatabaseFolder;  // the reset clears it; the test's folder stays
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = databaseFolder;

  CurrentSession().TrackData = TTrackData{};
  CurrentSession().TrackData.TrackName = QStringLiteral("R\u00e9");
  CurrentSession().TrackData.Venue = "RA";
  CurrentSession().TrackData.TrackLength = 2.5;
  CurrentSession().TrackData.LapStartLine = "T1";
  CurrentSession().TrackData.MinLapTime = 30000;
  CurrentSession().TrackData.LayoutLocked = true;
  TTimeLine line;
  line.Name = "T1";
  line.TrackLine = "T1";
  line.Position = 100.0;
  line.Active = true;
  line.LastTOD = 4294967298;
  line.Temperature = -1.0;
  line.TempLocationX = -2;
  CurrentSession().TrackData.TimeLines = {line};

  CurrentSession().LiveSessionInfo = TSessionInfo{};
  CurrentSession().LiveSessionInfo.SessionCode = "Q1";
  CurrentSession().LiveSessionInfo.EventName = "E";
  CurrentSession().LiveSessionInfo.RunName = "R";
  CurrentSession().LiveSessionInfo.RunType = "R";
  CurrentSession().LiveSessionInfo.RunNr = 3;
  CurrentSession().LiveSessionInfo.ElapsedTime = 0.5;
  CurrentSession().LiveSessionInfo.YellowFlagSeen = true;
  CurrentSession().LiveSessionInfo.Reserved205.fill(0xA5);
  CurrentSession().LiveSessionInfo.PitStatus = u'O';
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.Field674.Lap = 2;
  CurrentSession().LiveSessionInfo.LastLineCrossingIDX = -1;
  CurrentSession().LiveSessionInfo.FirstCarToTakeChecker = -1;
  CurrentSession().LiveSessionInfo.ManufacturerPoints = {TValuePair{"Maker", {}, QVariant(5)}};

  TCompetitorInfo car;
  car.RegNr = "7";
  car.Number = "7";
  car.FirstName = "A";
  car.TransponderID = 1234;
  car.Reserved12.fill(0xA5);
  car.ClassNr = -1;
  car.Rank = 2;
  car.LapRank = 4;
  car.Laps = 1;
  car.ElapsedTime = -1;
  car.Italics = true;
  TLapTimes lap;
  // Neighbouring fields of one type differ, so a swap of two in the layout shows.
  lap.Rank = 3;
  lap.ClassRank = 1;
  lap.Lap = 1;
  lap.LapTime = 90000;
  lap.ElapsedTime = 95000;
  lap.TOD = 28895000;
  lap.LapStatus = "T";
  lap.TrackStatus = "G";
  TSectionTimes section;
  section.Lap = 1;
  section.Section = "S1";
  section.SectionTime = 30000;
  lap.SectionTimes = {section};
  car.LapTimes = {lap};
  car.FuelWindowLaps = {3, 5};
  car.CarColor = 0x0000FF;
  car.GraphColor = -1;
  car.LastCrossingTOD = 1.5;
  car.NumberBitmap = std::make_shared<NumberPicture>();
  TStint stint;
  stint.StartLap = 1;
  stint.EndLap = 4;
  stint.StartTOD = 0.25;
  stint.EndTOD = 0.375;
  stint.StartTime = 60000;
  stint.EndTime = 420000;
  stint.DriveTime = 360000;
  stint.StartRank = 3;
  stint.EndRank = 1;
  car.Stints = {stint};
  CurrentSession().LiveCompetitors = {car};

  TFlagInfo flag;
  flag.TrackStatus = "G";
  flag.DateTime = 2.0;
  flag.ElapsedTime = 1000;
  flag.LeaderLap = 2;
  flag.Reserved64.fill(0xA5);
  flag.FlagText = "Green";
  CurrentSession().FlagPeriods = {flag};
}

// The windows, scripted: records what was shown and asked, answers with `answer` and `file`.
class ScriptedUi : public SessionUi {
 public:
  QString file;
  bool answer = false;
  QStringList captions, announcements, messages, questions;
  QList<FileChoice> choices;

  void ShowProgress(const QString& caption) override { captions << caption; }
  void Announce(const QString& line) override { announcements << line; }
  void ShowMessage(const QString& text) override { messages << text; }
  bool Confirm(const QString& question) override {
    questions << question;
    return answer;
  }
  QString ChooseFile(const FileChoice& choice) override {
    choices << choice;
    return file;
  }
};

// Another station: a model in its start state and a database folder of its own, then the load of
// the snapshot; false with the reason.
inline bool LoadOnAnotherStation(const QByteArray& snapshot, const QString& folder, QString& error) {
  const QString dataFolder = DataFolder;
  const QString dataFileBase = DataFileBase;
  CloseSessionDatabase(CurrentSession());
  ResetModelGlobals();
  DataFolder = dataFolder;
  DataFileBase = dataFileBase;
  CurrentSettings().DatabaseFolder = folder + u'/';
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot make ") + folder;
    return false;
  }
  ScriptedUi ui;
  return ReadSessionSnapshot(CurrentSession(), snapshot, ui, &error);
}

// DatabaseFolder, DataFolder and the program file inside a temporary folder for one test; the
// session database is closed and everything put back at the end.
class ScopedProgramFolders {
 public:
  ScopedProgramFolders()
      : databaseFolder_(CurrentSettings().DatabaseFolder),
        dataFolder_(DataFolder),
        dataFileBase_(DataFileBase),
        identity_(CurrentProgramIdentity()) {
    ProgramIdentity identity = identity_;
    identity.ProgramFile = Path("bin/teskaro");
    SetProgramIdentity(identity);
    QDir().mkpath(Path("db"));
    QDir().mkpath(Path("data"));
    CurrentSettings().DatabaseFolder = Path("db/");
    DataFolder = Path("data/");
    DataFileBase = Path("data/teskaro");
  }
  ~ScopedProgramFolders() {
    CloseSessionDatabase(CurrentSession());
    CurrentSettings().DatabaseFolder = databaseFolder_;
    DataFolder = dataFolder_;
    DataFileBase = dataFileBase_;
    SetProgramIdentity(identity_);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString databaseFolder_, dataFolder_, dataFileBase_;
  ProgramIdentity identity_;
};

}  // namespace snapshottest
