/*
 * Pins down the decisions taken as a timing session changes: when a run counts as new, when a
 * session has ended, which display template fits, how logs and databases are named, and what a
 * track record says. The functions under test get their inputs as arguments, dates and times
 * included, so the expected texts stay fixed whenever the tests run. The two tests that look for
 * existing files work in a temporary directory of their own. No state is shared between tests, so
 * they can run in any order.
 */
#include "feeds/SessionEvents.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "feeds/InputDrain.h"
#include "feeds/RawSessionLog.h"
#include "utils/TextRoutines.h"

TEST(SessionEvents, NewRunTable) {
  struct Case {
    int before, after;
    bool want;
  };
  // A change of number alone is not enough: coming from 0 or going to 95 gives no new run, yet
  // leaving 95 for 4 does. A repeated number (3 to 3) is no change.
  const Case cases[] = {{0, 3, false}, {3, 95, false}, {3, 4, true}, {3, 3, false}, {95, 4, true}};
  for (const Case& c : cases) EXPECT_EQ(IsNewRun(c.before, c.after), c.want) << c.before << "->" << c.after;
}

TEST(SessionEvents, SessionEndsTable) {
  // Both spellings, COLD and C, count as cold. It is the step into cold that matters, so an empty
  // earlier flag or one that is already COLD gives false.
  EXPECT_TRUE(SessionWentCold(QStringLiteral("G"), QStringLiteral("COLD")));
  EXPECT_TRUE(SessionWentCold(QStringLiteral("K"), QStringLiteral("C")));
  EXPECT_FALSE(SessionWentCold(QString(), QStringLiteral("COLD")));
  EXPECT_FALSE(SessionWentCold(QStringLiteral("COLD"), QStringLiteral("COLD")));
  EXPECT_TRUE(CheckeredToGreen(true, QStringLiteral("K"), QStringLiteral("G")));
  EXPECT_FALSE(CheckeredToGreen(false, QStringLiteral("K"), QStringLiteral("G"))) << "only between sessions";
  EXPECT_FALSE(CheckeredToGreen(true, QStringLiteral("Y"), QStringLiteral("G")));
  // The next two calls each alter one argument of this one, run type R to Q and then 3 to 1, so
  // either condition alone is shown to hold the caution back.
  EXPECT_TRUE(CautionBegins(QStringLiteral("Y"), QStringLiteral("R"), QStringLiteral("G"), 3));
  EXPECT_FALSE(CautionBegins(QStringLiteral("Y"), QStringLiteral("Q"), QStringLiteral("G"), 3));
  EXPECT_FALSE(CautionBegins(QStringLiteral("Y"), QStringLiteral("R"), QStringLiteral("G"), 1));
}

TEST(SessionEvents, AutoTemplateTable) {
  struct Case {
    const char* runType;
    bool oval;
    const char* want;
  };
  // The run type picks the kind of template and the oval flag its Road or Oval variant. An empty
  // or unlisted type such as W yields an empty name, whatever the track.
  const Case cases[] = {{"P", false, "mnuPracticeRoad"},
                        {"Q", true, "mnuQualifyingOval"},
                        {"R", false, "mnuRaceRoad"},
                        {"", true, ""},
                        {"W", false, ""}};
  for (const Case& c : cases) EXPECT_EQ(AutoTemplateItem(QString::fromLatin1(c.runType), c.oval), c.want) << c.runType;
  EXPECT_TRUE(AutoTemplateChanged(QString(), QString(), true, false)) << "a changed oval flag is looked at";
  EXPECT_TRUE(AutoTemplateItem(QString(), true).isEmpty()) << "but an empty run type loads nothing";
}

TEST(SessionEvents, LogNamesTable) {
  const QDate day(2026, 5, 30);
  struct Case {
    const char* event;
    const char* code;
    const char* want;
  };
  // Without an event the name falls back to the title argument and the date, dropping even the
  // code R1. With an event, a code of "new" or nothing is replaced by the fourth argument, ALMS,
  // while a real code appears in parentheses.
  const Case cases[] = {
      {"", "R1", "Dravolin - Quor Teskaro_2026-05-30.log"},
      {"12 Hours", "new", "12 Hours(Sebring)-Race_ALMS_2026-05-30.log"},
      {"12 Hours", "", "12 Hours(Sebring)-Race_ALMS_2026-05-30.log"},
      {"12 Hours", "R1", "12 Hours(Sebring)-Race_(R1)_2026-05-30.log"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FinishedSessionLogName(QString::fromLatin1(c.event), QStringLiteral("Sebring"), QStringLiteral("Race"),
                                     QStringLiteral("ALMS"), QString::fromLatin1(c.code),
                                     QStringLiteral("Dravolin - Quor Teskaro"), day),
              c.want)
        << c.event << c.code;
  // An empty first part takes its underscore with it, so the name does not start with a separator.
  EXPECT_EQ(SessionDatabaseName(QString(), QStringLiteral("E"), QStringLiteral("Race"), day), "E_Race_2026-05-30.abs");
  EXPECT_EQ(SessionDatabaseName(QStringLiteral("SEB"), QStringLiteral("E"), QStringLiteral("Race"), day),
            "SEB_E_Race_2026-05-30.abs");
}

// A replay's own database: the event and session code are the feed's, so none of their characters
// may lead out of the database folder, and a name past what a file system takes is bounded.
TEST(SessionEvents, AReplayDatabaseNameStaysAFileOfItsFolder) {
  // Slash, backslash and colon each become an underscore while dots stay: the four slashes of
  // ../../../tmp/x give .._.._.._tmp_x, a single file name. An empty venue still leaves its
  // separating space in front.
  const struct {
    const char* venue;
    const char* event;
    const char* code;
    const char* want;
  } cases[] = {
      {"TIR", "Endurance Race", "RMON", "TIR Endurance Race_RMON_replay.abs"},
      {"", "Endurance Race", "R1", " Endurance Race_R1_replay.abs"},
      {"TIR", "../../../tmp/x", "R1", "TIR .._.._.._tmp_x_R1_replay.abs"},
      {"T/R", "Day 1\\Night", "R:1", "T_R Day 1_Night_R_1_replay.abs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        ReplayDatabaseName(QString::fromLatin1(c.venue), QString::fromLatin1(c.event), QString::fromLatin1(c.code))
            .toStdString(),
        c.want);
  const QString longName = ReplayDatabaseName(QStringLiteral("TIR"), QString(5000, u'e'), QStringLiteral("R1"));
  // The limit is in bytes, hence the UTF-8 size and not the QString length. The two checks after
  // it require the shortening to spare both the start and the .abs extension.
  EXPECT_LE(longName.toUtf8().size(), kMaxCleanFileNameBytes);
  EXPECT_TRUE(longName.startsWith(QStringLiteral("TIR eee"))) << longName.toStdString();
  EXPECT_TRUE(longName.endsWith(QStringLiteral(".abs"))) << longName.toStdString();
}

TEST(SessionEvents, MarkerLines) {
  const QDateTime at(QDate(2026, 5, 30), QTime(14, 5, 9));
  EXPECT_EQ(
      SessionFinishedMarker(QStringLiteral("E"), QStringLiteral("Race"), QStringLiteral("R1"), QStringLiteral("K"), at),
      "*** Session Finished - E - Race (R1) @2026-05-30 14:05:09 K to COLD ***");
  // An empty comment keeps the spaces on both sides of it, so two stand before the @.
  EXPECT_EQ(CommentMarker(QString(), at), "*** Comment -  @2026-05-30 14:05:09 ***");
  // The hour is not padded here, unlike in the markers above, and the milliseconds take three
  // digits: 5 becomes 005.
  EXPECT_EQ(ClearDataAnnouncement(QTime(9, 3, 4, 5)), "Clear Data - New Session found. 9:03:04.005");
  EXPECT_EQ(UploadAnnouncement(UploadOutcome::NoConnection, QStringLiteral("a.zip"), QStringLiteral("h"), {}, at),
            "File a.zip NOT Sent. Could not connect to server: h");
  EXPECT_EQ(UploadAnnouncement(UploadOutcome::Sent, QStringLiteral("a.zip"), QStringLiteral("h"),
                               QStringLiteral("/d/a.zip"), at),
            "File a.zip Sent to h:/d/a.zip @ 2026-05-30 14:05:09");
}

TEST(SessionEvents, LoggingConfigWithoutOwnFileNamesTheDataFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  // Must run before the file below is created, since the answer depends on what exists on disk at
  // the time of the call.
  EXPECT_EQ(LoggingConfigFile(folder + QStringLiteral("teskaro"), folder), folder + QStringLiteral("logging.config"));
  QFile own(folder + QStringLiteral("teskaro_logging.config"));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.close();
  EXPECT_EQ(LoggingConfigFile(folder + QStringLiteral("teskaro"), folder), own.fileName());
}

TEST(SessionEvents, FinishedLogNeverReplacesAnOlderOne) {
  QTemporaryDir dir;
  const QString name = dir.path() + QStringLiteral("/race.log");
  EXPECT_EQ(FreeLogName(name), name);
  // Creating both names makes the search pass over race.log and race_2.log and settle on
  // race_3.log. Numbering starts at 2, and an empty file is enough to occupy a name.
  for (const QString& taken : {name, dir.path() + QStringLiteral("/race_2.log")}) {
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(FreeLogName(name), dir.path() + QStringLiteral("/race_3.log"));
}

TEST(SessionEvents, TrackRecordControlLinesTable) {
  struct Case {
    const char* record;
    bool found;
    const char* control;
    const char* pit;
  };
  // The two names come from the fields right after LAP, so the later PIT section with P7 and P2
  // does not replace T9 and P4. Tabs separate fields as well as commas do, and blanks inside the
  // quotes are trimmed.
  const Case cases[] = {
      {"$T,\"Teskaro International Raceway\",\"TIR\",3.700,3,\"S01\",\"T1\",\"T3\",79200,\"LAP\",\"T9\",\"P4\",234432,"
       "\"PIT\",\"P7\",\"P2\",31680",
       true, "T9", "P4"},
      {"$T\t\"Sebring\"\t\"SEB\"\t3.7\t1\t\"LAP\"\t\" SF \"\t\"PF\"\t234432", true, "SF", "PF"},
      {"$T,\"Sebring\",\"SEB\",3.7,1,\"S01\",\"T1\",\"T3\",79200", false, "", ""},  // no lap section
      {"$T,\"Sebring\",\"SEB\",3.7,1,\"LAP\",\"T1\"", false, "", ""},               // cut short
      {"$T", false, "", ""},
  };
  for (const Case& c : cases) {
    QString control, pit;
    EXPECT_EQ(TrackRecordControlLines(QString::fromLatin1(c.record), control, pit), c.found) << c.record;
    // The names are compared only for a found record; for the others the table makes no promise
    // about the output strings.
    if (c.found) {
      EXPECT_EQ(control.toStdString(), c.control) << c.record;
      EXPECT_EQ(pit.toStdString(), c.pit) << c.record;
    }
  }
  struct Cold {
    const char* flag;
    const char* status;
    const char* map;
    bool want;
  };
  // Either a cold flag or a cold status is enough, as G with COLD shows, and empty values pass
  // too. The last row is refused despite its flag C: there the map is tir_PQ.csv.
  const Cold colds[] = {{"", "", "maps/tir.csv", true},         {"C", "Finished", "maps/tir.csv", true},
                        {"COLD", "", "maps/tir.csv", true},     {"UNFLAGGED", "Waiting to Begin", "tir.csv", true},
                        {"G", "COLD", "tir.csv", true},         {"G", "In Progress", "tir.csv", false},
                        {"Y", "In Progress", "tir.csv", false}, {"C", "", "maps/tir_PQ.csv", false}};
  for (const Cold& c : colds)
    EXPECT_EQ(
        TrackRecordValidatesMap(QString::fromLatin1(c.flag), QString::fromLatin1(c.status), QString::fromLatin1(c.map)),
        c.want)
        << c.flag << " " << c.status << " " << c.map;
}
