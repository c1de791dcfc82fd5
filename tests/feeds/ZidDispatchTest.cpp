// The ZID dispatcher: one table over the fixture's lines, then decoder failures, the cutters and
// the slow-line report.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

#include "FeedTestSupport.h"
#include "common/TestSupport.h"
#include "ZidTestSupport.h"
#include "feeds/ZidLogs.h"
#include "platform/Errors.h"

namespace {

using zidtest::Harness;
using zidtest::S;

using zidtest::LogTail;

TEST(ZidDispatch, FixtureTable) {
  struct Case {
    const char* status;
    const char* result;
    const char* output;
    const char* error;
    int count;  // proccount gained
    int ping;   // ping interval after the line
  };
  // One row per line of tests/data/zid/dispatch.log.
  const Case cases[] = {
      // greeting, unknown, empty
      {"", "Welcome to the ZID V2 Data Server:::\r\n", "", "", 1, 10000},
      {"", "UNKNOWN message type: Hello there:::\r\n", "*** UNKNOWN message type: Hello there:::\r\n", "", 1, 10000},
      {"", "", "", "", 1, 10000},
      // login answers: 5 s, a string rate, 0, far too large, not JSON (not counted)
      {"Logged In", "LOGIN:1::{\"name\":\"ZID V2\",\"pingRate\":5}\r\n", "", "", 1, 5000},
      {"Logged In", "LOGIN:2::{\"pingRate\":\"5\"}\r\n", "", "", 1, 5000},
      {"Logged In",
       "LOGIN:3::{\"pingRate\":0}\r\npingRate out of range (1 to 3600 s): 0; the ping interval stays 5000 ms\r\n",
       "pingRate out of range (1 to 3600 s): 0; the ping interval stays 5000 ms\r\n", "", 1, 5000},
      {"Logged In",
       "LOGIN:4::{\"pingRate\":1e12}\r\npingRate out of range (1 to 3600 s): 1000000000000; the ping interval "
       "stays 5000 ms\r\n",
       "pingRate out of range (1 to 3600 s): 1000000000000; the ping interval stays 5000 ms\r\n", "", 1, 5000},
      {"Logged In", "LOGIN:5::not json\r\n", "", "", 0, 5000},
      // protocol answers
      {"Logged In", "JOIN:1000:timing.session:\r\n", "JOIN:1000:timing.session:\r\n", "", 1, 5000},
      {"ACK", "ACK:7::\r\n", "ACK:7::\r\n", "", 1, 5000},
      {"ERROR", "ERROR:9::bad channel\r\n", "ERROR: ERROR:9::bad channel\r\n", "", 1, 5000},
      {"ERROR", "LEAVE:9007:timing.session:\r\n", "LEAVE:9007:timing.session:\r\n", "", 1, 5000},
      {"ERROR", "CMD:1::x\r\n", "", "", 1, 5000},
      // JSON lines
      {"Receiving Data", "", "", "UNKNOW MEMBER:1\r\n", 1, 5000},
      {"Receiving Data", "", "", "", 1, 5000},
      {"Receiving Data", "", "", "ERROR ParseUtf8:{bad\r\n", 1, 5000},
      // Weather members other than the two data members are passed over.
      {"Receiving Data", "", "combined..k\r\n->\"1\"\r\n", "", 1, 5000},
      {"Receiving Data", "", "", "", 1, 5000},
      {"Receiving Data", "", "", "ERROR processing timing.session:{\r\n  \"analysis\": 5\r\n}\r\n", 1, 5000},
      {"Receiving Data", "", "Unknown Object..a\r\n->\"1\"\r\nUnknown Object..a^.b\r\n->\"null\"\r\n", "", 1, 5000},
      {"Receiving Data", "", "", "", 1, 5000},
      {"Receiving Data", "", "->\"7\"\r\n", "", 1, 5000},
      {"Receiving Data", "", "", "", 1, 5000},
      {"Receiving Data", "", "", "", 1, 5000},
      {"Receiving Data", "", "Unknown timing.liveEvents message:e - 1\r\n", "", 1, 5000},
  };
  const QList<QByteArray> lines =
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("zid/dispatch.log"))).split('\n');
  ASSERT_EQ(lines.size() - 1, qsizetype(std::size(cases)));  // the last CR LF leaves an empty rest

  Harness h;
  h.client.OpenLogs();
  LogTail output(h, ZidOutputLogName(h.now));
  LogTail errors(h, ZidErrorLogName(h.now));
  output.Take();
  errors.Take();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    QByteArray line = lines[qsizetype(i)];
    line.chop(1);  // CR
    const int32_t before = h.client.proccount;
    try {
      h.client.ProcessZIDMessage(line, false);
    } catch (const Exception&) {
      // A login answer that is not JSON leaves the dispatch; the cutter goes on with the next line.
    }
    const std::string where = std::to_string(i + 1) + ": " + line.toStdString();
    EXPECT_EQ(S(h.client.ZIDStatus), S(c.status)) << where;
    EXPECT_EQ(S(h.client.ZIDResult), S(c.result)) << where;
    EXPECT_EQ(S(output.Take()), S(c.output)) << where;
    EXPECT_EQ(S(errors.Take()), S(c.error)) << where;
    EXPECT_EQ(h.client.proccount - before, c.count) << where;
    EXPECT_EQ(h.client.PingTimer().interval(), c.ping) << where;
    EXPECT_EQ(h.client.ZIDStartParsingTime, 0.0) << where;
    h.client.ZIDResult.clear();
  }
  EXPECT_EQ(h.client.ProtocolName, QStringLiteral("ZID V2"));
}

// 200 MB of garbage wrote 587 MB of logs: each garbage line was copied into the error or output log.
TEST(ZidDispatch, GarbageKeepsTheErrorAndOutputLogsSmall) {
  Harness h;
  h.client.OpenLogs();
  const qint64 errorsBefore = h.ReadLog(ZidErrorLogName(h.now)).size();
  const qint64 outputBefore = h.ReadLog(ZidOutputLogName(h.now)).size();
  qint64 garbage = 0;
  for (int i = 0; i < 5000; ++i) {
    const QByteArray bad = "JSON:1::{not json " + QByteArray(200, char('a' + i % 26)) + QByteArray::number(i);
    const QByteArray unknown = "GARBAGE" + QByteArray::number(i) + QByteArray(3000, 'z');
    garbage += bad.size() + unknown.size();
    for (const QByteArray& line : {bad, bad, unknown}) {
      try {
        h.client.ProcessZIDMessage(line, false);
      } catch (const Exception&) {}
    }
  }
  h.client.ProcessZIDMessage("ACK:7::", false);
  h.client.CloseLogs();
  const QByteArray errors = h.ReadLog(ZidErrorLogName(h.now));
  const QByteArray output = h.ReadLog(ZidOutputLogName(h.now));
  EXPECT_LT(errors.size() - errorsBefore + output.size() - outputBefore, garbage / 100);
  // The first lines of a run are there (cut), then the count of the rest, then what came after.
  EXPECT_TRUE(errors.endsWith("ERROR ParseUtf8: ... 9990 more like it\r\n")) << errors.right(300).toStdString();
  EXPECT_TRUE(output.contains("characters in all)")) << output.left(2000).toStdString();
  EXPECT_TRUE(output.contains("more like it\r\nACK:7::")) << output.right(300).toStdString();
  EXPECT_EQ(h.client.ErrorLines, 10000) << "every error is counted";
}

// A decoder that raises costs one error line with its member's text; the other members still run.
TEST(ZidDispatch, DecoderFailureTexts) {
  struct Case {
    const char* decoder;
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"ProcessWeather", "JSON:1::{\"weather\":{\"a\":1},\"gps\":{}}", "ERROR processweather:{\r\n  \"a\": 1\r\n}\r\n"},
      {"ProcessRaceControl", "JSON:1::{\"raceControl\":2,\"gps\":{}}", "ERROR processraceControl:2\r\n"},
      {"ProcessGps", "JSON:1::{\"gps\":3,\"weather\":{}}", "ERROR gps:3\r\n"},
      {"ProcessRGps", "JSON:1::{\"rgps\":4,\"gps\":{}}", "ERROR rgps:4\r\n"},
      {"ProcessSession", "JSON:1::{\"timing\":{\"session\":1},\"gps\":{}}",
       "ERROR processing timing.session:{\r\n  \"session\": 1\r\n}\r\n"},
      {"ProcessAnalysis", "JSON:1::{\"timing\":{\"analysis\":{}},\"gps\":{}}",
       "ERROR processing timing.session:{\r\n  \"analysis\": {\r\n  }\r\n}\r\n"},
      {"ProcessLiveEvents", "JSON:1::{\"timing\":{\"liveEvents\":1},\"gps\":{}}",
       "ERROR processing timing.liveEvents:{\r\n  \"liveEvents\": 1\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.client.OpenLogs();
    LogTail errors(h, ZidErrorLogName(h.now));
    errors.Take();
    QStringList ran;
    for (const char* name : {"ProcessWeather", "ProcessRaceControl", "ProcessGps", "ProcessRGps", "ProcessSession",
                             "ProcessAnalysis", "ProcessLiveEvents"})
      h.client.Decoders().Set(QLatin1String(name),
                              [&ran, name](ZidClient&, const TJson&) { ran << QLatin1String(name); });
    h.client.Decoders().Set(QLatin1String(c.decoder),
                            [](ZidClient&, const TJson&) { throw EConvertError(QStringLiteral("bad value")); });
    h.client.ProcessZIDMessage(c.line, false);
    EXPECT_EQ(S(errors.Take()), S(c.error)) << c.decoder;
    EXPECT_EQ(h.client.proccount, 1) << c.decoder;
    // The member after the failing one was routed.
    if (QByteArray(c.line).contains("\"gps\":{}")) {
      EXPECT_TRUE(ran.contains(QStringLiteral("ProcessGps"))) << c.decoder;
    }
  }
}

TEST(ZidDispatch, BoxesGateTheRouting) {
  Harness h;
  QStringList ran;
  for (const char* name : {"ProcessWeather", "ProcessSession", "ProcessLiveEvents"})
    h.client.Decoders().Set(QLatin1String(name),
                            [&ran, name](ZidClient&, const TJson&) { ran << QLatin1String(name); });
  const QByteArray line = "JSON:1::{\"timing\":{\"liveEvents\":{},\"session\":{}},\"weather\":{}}";
  h.client.ProcessZIDMessage(line, false);
  EXPECT_EQ(ran, QStringList({"ProcessSession", "ProcessLiveEvents", "ProcessWeather"}));

  ran.clear();
  h.client.Options().ckLiveEvents = false;
  h.client.Options().ckWeather = false;
  h.client.ProcessZIDMessage(line, false);
  EXPECT_EQ(ran, QStringList({"ProcessSession"}));

  // "Process ZID" unticked: the line only sets the status and is counted.
  ran.clear();
  h.client.Options().ckProcessZID = false;
  h.client.ZIDStatus.clear();
  h.client.ProcessZIDMessage(line, false);
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_EQ(h.client.ZIDStatus, QStringLiteral("Receiving Data"));
  EXPECT_EQ(h.client.proccount, 3);
}

TEST(ZidDispatch, SlowLineReported) {
  Harness h;
  h.client.Decoders().Set(QStringLiteral("ProcessWeather"), [&h](ZidClient&, const TJson&) { h.now += 1.5 / 86400.0; });
  h.client.ProcessZIDMessage("JSON:0:weather:{\"weather\":{\"airTemp\":21.5,\"trackTemp\":30.25,\"humidity\":40}}",
                             false);
  EXPECT_EQ(S(h.client.ZIDResult),
            S("JSON:0:weather:{\"weather\":{\"airTemp\":21.5,\"trackTemp\":30.25,\"humi... - took 1.500 s.\r\n"));
}

TEST(ZidDispatch, JsonTreeOnlyWhenDisplayed) {
  Harness h;
  std::vector<ZidTreeNode> nodes;
  QObject::connect(&h.client, &ZidClient::JsonNodeAdded, [&nodes](const ZidTreeNode& node) { nodes.push_back(node); });
  const QByteArray line = "JSON:1::{\"x\":1,\"y\":[true]}";
  h.client.ProcessZIDMessage(line, false);
  EXPECT_TRUE(nodes.empty());
  h.client.Options().ckDisplayJSON = true;
  h.client.ProcessZIDMessage(line, true);  // never from the worker
  EXPECT_TRUE(nodes.empty());
  h.client.ProcessZIDMessage(line, false);
  ASSERT_EQ(nodes.size(), 2u);  // one root per member, each showing the whole object
  EXPECT_EQ(nodes[0].Caption, QStringLiteral("x{}"));
  EXPECT_EQ(nodes[1].Caption, QStringLiteral("y{}"));
  EXPECT_EQ(nodes[1].Children.at(1).Children.at(0).Caption, QStringLiteral("[0] true"));
}

// The timer cutter empties every whole line in one pass and leaves the partial one; a line that
// raises does not stop the pass. A tick with no whole line (the timer runs while ZID is off too)
// starts no pass.
TEST(ZidDispatch, TimerCutterTakesWholeLines) {
  Harness h;
  h.client.OpenLogs();
  int passes = 0;
  h.client.Steps.Started = [&passes] { ++passes; };
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(passes, 0);
  h.client.ReceiveChunk("ACK:1::\r\nLOGIN:2::bad\r\nACK:3::\r\nJSON:4::{\"x\"");
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(S(h.client.ZIDResult), S("ACK:1::\r\nLOGIN:2::bad\r\nACK:3::\r\n"));
  EXPECT_EQ(h.client.proccount, 2);
  EXPECT_EQ(h.client.ZIDStartParsingTime, 0.0);
  EXPECT_EQ(h.client.inputstream.Size(), 12);
  EXPECT_TRUE(h.ReadLog(ZidErrorLogName(h.now)).contains("ERROR ProcessZIDMessage:"));
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(passes, 1) << "the partial line alone";
  h.client.ReceiveChunk(":1}\r\n");
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(h.client.proccount, 3);
  EXPECT_EQ(passes, 2);
  EXPECT_TRUE(h.ReadLog(ZidErrorLogName(h.now)).contains("UNKNOW MEMBER:1"));
}

// In thread mode the worker cuts and parses; the lines are decoded here, in order, tracing only the
// top level of what no decoder takes.
TEST(ZidDispatch, WorkerCutsAndParsesDecodingStaysHere) {
  Harness h;
  h.client.OpenLogs();
  h.client.Options().ckZIDThread = true;
  QStringList order;
  h.client.Decoders().Set(QStringLiteral("ProcessWeather"), [&order](ZidClient& client, const TJson& value) {
    EXPECT_TRUE(client.FromThread());
    order << ZidText(*static_cast<const TJsonObject&>(value).GetMember(QStringLiteral("n")));
    client.WriteJsonPaths(QStringLiteral("w"), value);
  });
  QByteArray chunk;
  for (int i = 1; i <= 50; ++i)
    chunk += "JSON:" + QByteArray::number(i) + "::{\"weather\":{\"n\":" + QByteArray::number(i) +
             ",\"deep\":{\"k\":1}}}\r\n";
  chunk += "ACK:7::\r\n";
  h.client.ReceiveChunk(chunk);
  h.client.tmrHealthTimer();
  // The 9-byte ACK line waits: the worker does not cut a buffer of 10 bytes or less.
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.proccount == 50; }));
  QStringList want;
  for (int i = 1; i <= 50; ++i) want << QString::number(i);
  EXPECT_EQ(order, want);
  const QByteArray output = h.ReadLog(ZidOutputLogName(h.now));
  EXPECT_TRUE(output.contains("w.deep\r\n"));
  EXPECT_FALSE(output.contains("w.deep.k"));
  EXPECT_EQ(h.client.inputstream.Size(), 9);
  // Display JSON keeps the work on the timer.
  h.client.Options().ckDisplayJSON = true;
  h.client.tmrHealthTimer();
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(h.client.proccount, 51);
}

}  // namespace
