/*
 * Checks the texts and the page of a printed map, and the saving of a map as a picture. The
 * fixture fills a session with three cars whose times differ by a second, so that a caption shows
 * which car and which kind of lap it was built from. Page layout is tested on a RecordingCanvas,
 * where texts can be found with their positions, and once through a real PDF printer. Messages
 * meant for the user are collected in a list.
 */
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/Session.h"
#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapPage.h"
#include "trackmap/core/MapRenderer.h"
#include "widgets/GridPrinting.h"

namespace {

class MapPrinting : public testsupport::TrackMapTest {
 protected:
  MapPrinting() {
    // Under this scale lap times count ten-thousandths of a second: car "12" has (100000 + 1000) *
    // 10 = 1010000, which prints as 101.000.
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.EventName = QStringLiteral("12 Hours");
    CurrentSession().LiveSessionInfo.TrackName = QStringLiteral("Sebring");
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("14:02:03");
    CurrentSession().LiveSessionInfo.ElapsedTime = 3723.5;
    field.ShareSession();
    // The order of adding gives the indices used below: "7" is 0, "12" is 1 and "3" is 2.
    for (const char* n : {"7", "12", "3"}) field.Add(QString::fromLatin1(n), 12);
    for (int i = 0; i < 3; ++i) {
      CurrentSession().LiveCompetitors[i].FirstName = QStringLiteral("First%1").arg(i);
      CurrentSession().LiveCompetitors[i].LastName = QStringLiteral("Last%1").arg(i);
      CurrentSession().LiveCompetitors[i].BestLap.LapTime = (100000 + 1000 * i) * 10;
      CurrentSession().LiveCompetitors[i].BestSections.LapTime = (99000 + 1000 * i) * 10;
      CurrentSession().LiveCompetitors[i].BestLineLap.LapTime = (101000 + 1000 * i) * 10;
      CurrentSession().LiveCompetitors[i].Rank = i + 1;
    }
    // Places count from 1, so slot 0 stays unused and three cars need a length of 4.
    CurrentSession().DisplayOrder.SetLength(4);
    for (int i = 0; i < 3; ++i) CurrentSession().DisplayOrder[i + 1].CompetitorIndex = i;
    // The fastest lap of the race is car "3"'s.
    CurrentSession().BestLapOrder = CurrentSession().DisplayOrder.Copy();
    // Changed on a copy, so that car "7" still leads DisplayOrder while car "3" leads
    // BestLapOrder; a caption that takes the wrong list names the wrong car.
    CurrentSession().BestLapOrder[1].CompetitorIndex = 2;
    CurrentSession().SessionBestLap.LapTime = 980000;
    // Comes after the loop, when car "12" already has its name and times. It is the first car of a
    // caption unless two chosen cars or laps are compared.
    CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[1];
    map.Options = {};
    map.Message = [this](const QString& text) { messages << text; };
  }
  // Options are cleared on each call, so only the given type is on. CompareCar1 and CompareCar2
  // are left alone and carry over from one call to the next.
  QString Caption(bool TrackMapOptions::*type, bool twoCars = false) {
    map.Options = {};
    map.Options.*type = true;
    map.Options.Compare2Cars = twoCars;
    return PrintCaptionLine(map);
  }
  QStringList messages;
};

TEST_F(MapPrinting, CaptionLinesSayWhatTheMapCompares) {
  EXPECT_EQ(Caption(&TrackMapOptions::DisplayTypeVsBestLap),
            QStringLiteral("Best Lap Comparison: Car #12 (101.000) Vs. Car #3 (102.000)"));
  // With run type "P" the rival is the leader of DisplayOrder, car "7", and no longer the leader
  // of BestLapOrder.
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
  EXPECT_EQ(Caption(&TrackMapOptions::DisplayTypeVsBestLap),
            QStringLiteral("Best Lap Comparison: Car #12 (101.000) Vs. Car #7 (100.000)"));
  map.CompareCar1 = QStringLiteral("3");
  map.CompareCar2 = QStringLiteral("7");
  EXPECT_EQ(Caption(&TrackMapOptions::DisplayTypeVsBestSplits, true),
            QStringLiteral("Best Splits Comparison: Car #3 (101.000) Vs. Car #7 (99.000)"));
  // The chosen cars are still set but Compare2Cars is off, so they are ignored: car "12" meets the
  // session's best lap of 980000, or 98.000.
  EXPECT_EQ(Caption(&TrackMapOptions::DisplayTypeVsBestSplits),
            QStringLiteral("Best Splits Comparison: Car #12 (100.000) Vs. Optimal Lap (98.000)"));
  EXPECT_EQ(Caption(&TrackMapOptions::DisplayTypeVsBestRollingLap),
            QStringLiteral("Best Rolling Lap: Car #12 (102.000) vs. P1 - Car #7 (101.000)"));
  // Comparing laps takes the cars from CompareCar1 and CompareCar2 even with Compare2Cars off; the
  // times come from the two laps, not from the cars' best.
  map.CompareLap1.Lap = 4;
  map.CompareLap1.LapTime = 995000;
  map.CompareLap2.Lap = 9;
  map.CompareLap2.LapTime = 990000;
  EXPECT_EQ(Caption(&TrackMapOptions::Compare2Laps),
            QStringLiteral("Compare 2 Laps: Car #3 Lap 4 (99.500) vs. Car #7 Lap 9 (99.000)"));
  EXPECT_TRUE(Caption(&TrackMapOptions::DisplayTypeDefault).isEmpty());
  // The elapsed 3723.5 seconds are 3600 + 2 * 60 + 3.5, hence 1:02:03.500.
  EXPECT_EQ(PrintEventLine(CurrentSession()),
            QStringLiteral("12 Hours-Sebring [R1] Printed at: 14:02:03 SessionTime:1:02:03.500"));
}

TEST_F(MapPrinting, TitleNamesTheCarAndAnUnknownCarStopsThePrint) {
  EXPECT_EQ(PrintJobTitle(map), QStringLiteral("Car #12 - First1 Last1 (12 Hours R1)"));
  map.Options.Compare2Cars = true;
  map.CompareCar1 = QStringLiteral("3");
  // No competitor has the number "77". The title comes back empty, the user gets one message, and
  // the comparison is switched off.
  map.CompareCar2 = QStringLiteral("77");
  EXPECT_TRUE(PrintJobTitle(map).isEmpty());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Car #2:77 not valid for comparison")});
  EXPECT_FALSE(map.Options.Compare2Cars);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);  // "77" was not created
}

TEST_F(MapPrinting, OnePdfPageAndPicturesByTheirExtension) {
  QTemporaryDir dir;
  TrackPoints = testsupport::SquareOutline(400);
  Identity();
  map.Geometry.BuildScreenPoints();
  map.Options.DisplayTypeVsBestLap = true;
  const QString pdf = dir.filePath(QStringLiteral("map.pdf"));
  {
    // The inner block ends the job and destroys the printer before the file is read, since a PDF
    // is complete only once its painting has ended.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PrinterJob job(printer);
    PainterCanvas canvas(job.Painter());
    ASSERT_TRUE(ComposeMapPage(map, canvas, QRect(0, 0, job.PageWidth(), job.PageHeight()), 13));
    job.End();
  }
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The character after "Page" is part of the search so that the "/Type /Pages" node of the PDF's
  // page tree is not counted as a page.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
  // The caption and the event line head the page.
  RecordingCanvas record;
  ASSERT_TRUE(ComposeMapPage(map, record, QRect(0, 0, 2000, 1500), 13));
  EXPECT_NE(record.FindText(QStringLiteral("Best Lap Comparison: Car #12 (101.000) Vs. Car #3 (102.000)")), nullptr);
  EXPECT_NE(record.FindText(PrintEventLine(CurrentSession())), nullptr);

  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  // Returns the first four bytes of the saved file, which show the format really written whatever
  // the name says. It uses EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  const auto magic = [&](const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(SaveMapImage(picture, path));
    QFile saved(path);
    return saved.open(QIODevice::ReadOnly) ? saved.read(4) : QByteArray();
  };
  EXPECT_EQ(magic(QStringLiteral("a.png")), QByteArray("\x89PNG"));
  EXPECT_EQ(magic(QStringLiteral("b.PNG")), QByteArray("\x89PNG"));
  EXPECT_EQ(magic(QStringLiteral("c.bmp")).left(2), QByteArray("BM"));
  // Only the last extension decides, and b.PNG above shows that its case does not matter.
  EXPECT_EQ(magic(QStringLiteral("d.png.bmp")).left(2), QByteArray("BM"));
  EXPECT_FALSE(SaveMapImage(picture, dir.filePath(QStringLiteral("no/such/folder/e.png"))));
}

}  // namespace

namespace {

TEST_F(MapPrinting, ALongCaptionIsWrappedAndPushesTheMapDown) {
  TrackPoints = testsupport::SquareOutline(400);
  Identity();
  map.Geometry.BuildScreenPoints();
  map.Options.DisplayTypeVsBestLap = true;
  // 7 pixels a letter: 300 pixels hold 42 letters.
  RecordingCanvas record;
  ASSERT_TRUE(ComposeMapPage(map, record, QRect(0, 0, 300, 900), 13));
  // This line has exactly 42 letters, 294 pixels; the next word would bring it to 46 letters and
  // 322 pixels.
  const RecordingCanvas::Call* first = record.FindText(QStringLiteral("Best Lap Comparison: Car #12 (101.000) Vs."));
  const RecordingCanvas::Call* second = record.FindText(QStringLiteral("Car #3 (102.000)"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Points[0], (TPoint{0, 0}));
  EXPECT_EQ(second->Points[0], (TPoint{0, 13}));
  // The event line follows, itself wrapped when it is longer than the page is wide.
  const auto measure = [](const QString& text) { return static_cast<int32_t>(text.size()) * 7; };
  const QStringList event = WrapCaption(PrintEventLine(CurrentSession()), 300, measure);
  ASSERT_FALSE(event.isEmpty());
  for (qsizetype i = 0; i < event.size(); ++i) {
    const RecordingCanvas::Call* line = record.FindText(event[i]);
    ASSERT_NE(line, nullptr) << event[i].toStdString();
    // The caption's two lines of 13 pixels fill 0 to 25, so the event line starts at 26.
    EXPECT_EQ(line->Points[0].Y, 26 + 13 * static_cast<int32_t>(i));
  }
  // A limit of 28 pixels is four letters: "a bb" just fits, and the double space at the break is
  // dropped.
  EXPECT_EQ(WrapCaption(QStringLiteral("a bb  ccc"), 28, measure), (QStringList{"a bb", "ccc"}));
  // A word wider than the page gets a line of its own and is not cut.
  EXPECT_EQ(WrapCaption(QStringLiteral("toolongforthewidth x"), 28, measure), (QStringList{"toolongforthewidth", "x"}));
  EXPECT_TRUE(WrapCaption(QString(), 28, measure).isEmpty());
}

}  // namespace
