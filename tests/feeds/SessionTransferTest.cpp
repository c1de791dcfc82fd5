// A session fetched from another station's relay is the session that station holds.

#include <gtest/gtest.h>

#include "FeedTestSupport.h"
#include "RmonTestSupport.h"
#include "common/TestSupport.h"
#include "feeds/GetSessionClient.h"
#include "feeds/LogReplay.h"
#include "feeds/RelayServer.h"
#include "model/ModelSettings.h"
#include "store/SessionFiles.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

TEST(SessionTransfer, GetSessionLoadsTheRelaysSnapshotIntoAnEqualModel) {
  rmontest::DecoderFixture f;
  InputDrain drain(f.decoder);
  ReplayRawLogFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt")), f.decoder, drain);
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  ASSERT_GT(cars, 10);

  QByteArray original;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), original));
  const QByteArray compressed = CompressedSessionSnapshot(CurrentSession());
  ASSERT_FALSE(compressed.isEmpty());

  RelayServer relay;
  relay.SetSnapshotProvider([&] { return compressed; });
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));

  // The second station starts from nothing (its session files in the test's folder).
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = f.Folder();
  ASSERT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  SessionUi ui;
  GetSessionClient client;
  QByteArray received;
  client.SetLoader([&](const QByteArray& bytes, QString* error) {
    received = bytes;
    return LoadCompressedSessionSnapshot(CurrentSession(), bytes, ui, error);
  });
  feedtest::Recorder<bool, const QString&> finished(&client, &GetSessionClient::Finished);
  ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), relay.Port()));
  ASSERT_TRUE(feedtest::WaitUntil([&] { return finished.count() == 1; }, 20000));
  ASSERT_TRUE(std::get<0>(finished.calls[0])) << std::get<1>(finished.calls[0]).toStdString();

  EXPECT_TRUE(DecompressBytes(received) == original) << "the bytes fetched differ from the relay's session";

  // A load rebuilds what is derived (sorted laps, orders), so the fetched model is compared with
  // the relay's own session loaded the same way.
  QByteArray loaded;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), loaded));
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = f.Folder();
  QString error;
  ASSERT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), compressed, ui, &error)) << error.toStdString();
  QByteArray reference;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), reference));
  EXPECT_EQ(loaded.size(), reference.size());
  EXPECT_TRUE(loaded == reference) << "the fetched session differs from the relay's";
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);
}
