// Every folder of tests/golden holds a raw session log (input.log) and the summary the replay of it
// must give (expected-summary.csv); the replay is the one the headless tool runs. Each folder is a
// test case of its own. A mismatch prints a unified diff; with TESKARO_REWRITE_GOLDEN=1 the case
// writes what the replay gives over expected-summary.csv instead (read that diff before committing).

#include <gtest/gtest.h>

#include <QDir>
#include <QSaveFile>
#include <cctype>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"

namespace {

QString GoldenFolder() { return QDir::cleanPath(testsupport::DataDir() + QStringLiteral("/../golden")); }

std::vector<std::string> GoldenCases() {
  std::vector<std::string> cases;
  const QDir golden(GoldenFolder());
  for (const QString& name : golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFile::exists(golden.filePath(name + QStringLiteral("/expected-summary.csv"))))
      cases.push_back(name.toStdString());
  return cases;
}

class GoldenReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenReplay, GivesItsSummary) {
  const QString folder = GoldenFolder() + u'/' + QString::fromStdString(GetParam());
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLogFile(folder + QStringLiteral("/input.log"), f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  const QString expectedFile = folder + QStringLiteral("/expected-summary.csv");
  const QByteArray actual = SessionSummaryCsv(CurrentSession());
  if (qEnvironmentVariable("TESKARO_REWRITE_GOLDEN") == QLatin1String("1")) {
    QSaveFile out(expectedFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(actual);
    ASSERT_TRUE(out.commit());
    GTEST_SKIP() << "rewrote " << expectedFile.toStdString();
  }
  const QByteArray expected = testsupport::ReadFile(expectedFile);
  EXPECT_TRUE(actual == expected) << testsupport::UnifiedDiff(expected, actual, expectedFile, "replay of input.log");
}

// Test names take letters, digits and underscores only.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Folders, GoldenReplay, ::testing::ValuesIn(GoldenCases()), CaseName);

}  // namespace
