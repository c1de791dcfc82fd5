// The workbook exports over the race past 24 hours of tests/data/csv/retired-field.csv, imported at
// time scale 2; the expected figures are counted over the file by hand.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "export/core/HeadlessExport.h"
#include "export/core/XlsxWorkbook.h"
#include "model/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "store/CsvTestSupport.h"

namespace {

class ImportedRaceExport : public testing::Test {
 protected:
  void SetUp() override { csvtest::ImportRetiredField(); }
  std::unique_ptr<XlsxWorkbook> Export(const QString& what) {
    const QString file = dir_.filePath(QStringLiteral("race.xlsx"));
    QString error;
    EXPECT_TRUE(ExportToWorkbook(CurrentSession(), file, what, error)) << error.toStdString();
    return XlsxWorkbook::Open(file);
  }

  csvtest::CleanSession session_;
  ScopedDecimalSeparator dot_{u'.'};
  QTemporaryDir dir_;
};

TEST_F(ImportedRaceExport, StintsRunFromTheLapAfterTheStopToTheInLapAndTheLastToTheCarsLastLap) {
  const std::unique_ptr<XlsxWorkbook> book = Export(QStringLiteral("stints@Stints!A1"));
  ASSERT_TRUE(book);
  struct Row {
    const char* car;
    const char* firstLap;
    int laps;
  };
  // Race order 7, 31, 92, then car 20 (retired in the pit lane on lap 14) and car 8 (stopped after
  // lap 6).
  const Row rows[] = {{"7", "1", 9},   {"7", "10", 11},  {"7", "21", 11}, {"31", "1", 12}, {"31", "13", 18},
                      {"92", "1", 14}, {"92", "15", 15}, {"20", "1", 7},  {"20", "8", 7},  {"8", "1", 6}};
  int row = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(book->CellText(1, row, 2), r.car);
    EXPECT_EQ(book->CellText(1, row, 5), r.firstLap);
    EXPECT_NE(book->CellText(1, row, 6 + r.laps - 1), "");
    EXPECT_EQ(book->CellText(1, row, 6 + r.laps), "");
    ++row;
  }
  EXPECT_EQ(book->CellText(1, row, 2), "");
}

TEST_F(ImportedRaceExport, BestSectorsWriteTrapSpeedsWithTheirDecimals) {
  CurrentSettings().ReportDigits = 0;
  const std::unique_ptr<XlsxWorkbook> book = Export(QStringLiteral("bestsectors@Best!A1"));
  ASSERT_TRUE(book);
  QStringList texts;
  for (int r = 1; r <= 12; ++r)
    for (int c = 1; c <= 80; ++c) texts << book->CellText(1, r, c);
  // Each car's best: 320.1, 299.9, 290.6, 281.7 and 271.8 km/h; never rounded to whole ones.
  for (const char* speed : {"320.1", "299.9", "290.6", "281.7", "271.8"})
    EXPECT_TRUE(texts.contains(QString::fromLatin1(speed))) << speed;
  for (const char* rounded : {"320", "300", "291", "282", "272"})
    EXPECT_FALSE(texts.contains(QString::fromLatin1(rounded))) << rounded;
}

// The rankings over best laps and best sections have a row per car after an import, as after a
// replay: the import ranks the cars as the feed's crossings do.
TEST_F(ImportedRaceExport, RankingsListEveryCar) {
  for (const char* name : {"fastlap", "theoretical", "bestlapsectors", "tow"}) {
    SCOPED_TRACE(name);
    QFile::remove(dir_.filePath(QStringLiteral("race.xlsx")));
    const std::unique_ptr<XlsxWorkbook> book = Export(QString::fromLatin1(name) + QStringLiteral("@Rank!A1"));
    ASSERT_TRUE(book);
    QStringList texts;
    for (int r = 2; r <= 12; ++r)
      for (int c = 1; c <= 40; ++c) texts << book->CellText(1, r, c);
    for (const char* car : {"7", "31", "92", "20", "8"}) EXPECT_TRUE(texts.contains(QString::fromLatin1(car))) << car;
  }
}

}  // namespace
