// The replay of a recorded ZID stream: the button's states, every line once, the header as a
// greeting, errors per line, and live input left alone.

#include <gtest/gtest.h>

#include <QFile>

#include "ZidTestSupport.h"
#include "feeds/ZidLogs.h"

namespace {

using zidtest::Harness;
using zidtest::S;

const QByteArray kHeader = "--- ZID v2 Log --- 2026-03-14 13:45:30";

// The current hour's raw log by default: starting its replay must not write into it.
QString WriteRecording(Harness& h, const QByteArray& body,
                       const QString& name = QStringLiteral("ZIDv2_2026-03-14_13.log")) {
  QFile file(h.dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(body);
  return file.fileName();
}

TEST(ZidReplay, EveryLineOnceAcrossPauseAndResume) {
  Harness h;
  QByteArray body = kHeader + "\r\n";
  // The header reads as a greeting; the colons of its time cut two fields, so one colon is added.
  QStringList want{QString::fromUtf8(kHeader) + QStringLiteral(":")};
  for (int i = 1; i <= 10; ++i) {
    body += "JOIN:" + QByteArray::number(i) + ":c" + QByteArray::number(i) + ":\r\n";
    want << QStringLiteral("JOIN:%1:c%1:").arg(i);
  }
  h.ui.chosenFile = WriteRecording(h, body);
  QStringList captions;
  QObject::connect(&h.client, &ZidClient::ReplayCaptionChanged, [&](const QString& c) { captions << c; });

  h.client.Replay();
  h.client.ReplayStep(3);
  h.client.Replay();  // pause
  h.client.ReplayStep(5);
  h.client.Replay();  // resume
  h.client.ReplayStep(4);
  h.client.ReplayStep(100);
  EXPECT_EQ(captions, QStringList({"PAUSE", "RESUME", "PAUSE", "Replay"}));
  EXPECT_EQ(h.client.ZIDResult.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), want);
  EXPECT_EQ(h.client.incount, 11);
  EXPECT_EQ(h.client.proccount, 11);
}

TEST(ZidReplay, AbortAsksAndEndsAtOnceWhenPaused) {
  Harness h;
  h.client.ReplayAbortRequest();  // idle: nothing to ask
  EXPECT_TRUE(h.ui.questions.isEmpty());
  h.ui.chosenFile = WriteRecording(h, "ACK:1::\r\nACK:2::\r\nACK:3::\r\n");
  h.client.Replay();
  h.client.ReplayStep(1);
  h.ui.answers = {false, true};
  h.client.ReplayAbortRequest();
  EXPECT_EQ(S(h.client.ReplayCaption()), S("PAUSE"));
  h.client.ReplayAbortRequest();
  EXPECT_EQ(h.ui.questions, QStringList({"Abort Replay?", "Abort Replay?"}));
  EXPECT_EQ(S(h.client.ReplayCaption()), S("Replay"));
  h.client.ReplayStep(10);
  EXPECT_EQ(h.client.proccount, 1);
  // A cancelled dialog replays nothing.
  h.ui.chosenFile.clear();
  h.client.Replay();
  EXPECT_EQ(S(h.client.ReplayCaption()), S("Replay"));
}

TEST(ZidReplay, ErrorsPerLineAndLiveInputLeftWhole) {
  Harness h;
  h.client.OpenLogs();
  h.client.ReceiveChunk("JSON:9::{\"x\"");  // a live chunk that ends in the middle of a line
  h.ui.chosenFile = WriteRecording(h, "LOGIN:1::bad\r\nJSON:2::{\"y\":2}\r\n", QStringLiteral("recording.log"));
  h.client.Replay();
  h.client.ReplayStep(100);
  EXPECT_EQ(S(h.client.ReplayCaption()), S("Replay"));
  EXPECT_TRUE(h.memo.contains(QStringLiteral("*** ERROR ProcessPacket *** LOGIN:1::bad")));
  h.client.ReceiveChunk(":1}\r\n");
  h.client.tmrProcessZIDTimer();
  const QByteArray errors = h.ReadLog(ZidErrorLogName(h.now));
  EXPECT_TRUE(errors.contains("UNKNOW MEMBER:2\r\n"));
  EXPECT_TRUE(errors.contains("UNKNOW MEMBER:1\r\n"));
  EXPECT_FALSE(errors.contains("ParseUtf8"));
  // Replayed lines are not recorded again.
  EXPECT_EQ(h.ReadLog(ZidRawLogName(h.now)), kHeader + "\r\nJSON:9::{\"x\":1}\r\n");
}

}  // namespace
