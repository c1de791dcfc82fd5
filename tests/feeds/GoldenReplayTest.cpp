// Every folder of tests/golden holds a raw session log (input.log) and the summary the replay of it
// must give (expected-summary.csv); the replay is the one the headless tool runs.

#include <gtest/gtest.h>

#include <QDir>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"

TEST(GoldenReplay, EveryCaseGivesItsSummary) {
  const QDir golden(testsupport::DataDir() + QStringLiteral("/../golden"));
  const QStringList cases = golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  ASSERT_FALSE(cases.isEmpty()) << golden.absolutePath().toStdString();
  for (const QString& name : cases) {
    const QString folder = golden.filePath(name);
    if (!QFile::exists(folder + QStringLiteral("/expected-summary.csv"))) continue;
    rmontest::DecoderFixture f;
    DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    const LogReplayStats stats = ReplayRawLogFile(folder + QStringLiteral("/input.log"), f.decoder, drain);
    EXPECT_EQ(stats.ErrorLogEntries, 0) << name.toStdString();
    const QByteArray expected = testsupport::ReadFile(folder + QStringLiteral("/expected-summary.csv"));
    EXPECT_EQ(SessionSummaryCsv().toStdString(), expected.toStdString()) << name.toStdString();
  }
}
