#pragma once

// A clean model, a private data folder and the session host's decoder, with a fixed clock, for the
// RMON tests.
//
//   rmontest::DecoderFixture f;            // globals reset, DataFolder in a temporary folder
//   EXPECT_EQ(f.Feed("$F,12,...").What, RmonEvent::Nothing);  // one record line through ProcessInput
//   ReplayRawLog(log, f.decoder, f.Drain());  // drained as both programs drain, the host's steps too

#include <QTemporaryDir>
#include <memory>

#include "feeds/InputDrain.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/DateTime.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace rmontest {

class DecoderFixture {
 public:
  DecoderFixture() {
    ResetModelGlobals();
    CurrentSession().BiggestGainer = -1;
    savedFolder_ = DataFolder;
    savedBase_ = DataFileBase;
    savedDatabaseFolder_ = CurrentSettings().DatabaseFolder;
    DataFolder = dir_.path() + u'/';
    // Session files a test opens by name stay in its own folder.
    CurrentSettings().DatabaseFolder = DataFolder;
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    decoder.Clock = [this] { return now; };
    decoder.CreateFilters();
  }
  ~DecoderFixture() {
    CloseSessionDatabase(CurrentSession());
    decoder.ReleaseFilters();
    ResetModelGlobals();
    DataFolder = savedFolder_;
    DataFileBase = savedBase_;
    CurrentSettings().DatabaseFolder = savedDatabaseFolder_;
  }
  DecoderFixture(const DecoderFixture&) = delete;
  DecoderFixture& operator=(const DecoderFixture&) = delete;

  // One record line (CR LF added) through ProcessInput.
  RmonResult Feed(const QString& line) {
    QByteArray buffer = line.toLatin1() + "\r\n";
    return decoder.ProcessInput(buffer);
  }

  // Opens an empty session database in the fixture's folder; with emptyTables false, the one left
  // there as it was (a restarted program).
  void OpenDatabase(bool emptyTables = true) {
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("teskaro");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("test.abs"), emptyTables);
  }

  // A session under way after its $B line: green flag, three decimals in every gap.
  void GoGreen() {
    CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSettings().ResultsDigits = 3;
    CurrentSettings().MainOptions.ShowMinutes = false;
  }

  TCompetitorInfo& Car(const QString& number) {
    return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
  }
  QString Folder() const { return dir_.path() + u'/'; }

  // The host's drain: the drain steps both programs take (the session record's options, the team
  // car the options name, the lap lists, a crossing's complaints) run with the test's listeners.
  InputDrain& Drain() { return host.Drain(); }

  TDateTime now = EncodeDate(2009, 1, 27) + EncodeTime(10, 0, 0, 0);
  SessionHost host{CurrentSession()};
  TRMON& decoder = host.Decoder();

 private:
  QTemporaryDir dir_;
  QString savedFolder_;
  QString savedBase_;
  QString savedDatabaseFolder_;
};

// The single number a query on the session database gives (a COUNT(*)).
inline int64_t Count(const QString& sql) {
  SqliteStatement& st = SessionDb().TnSDatabase->Cached(sql);
  st.Step();
  const int64_t n = st.Int64(0);
  st.Reset();
  return n;
}

}  // namespace rmontest
