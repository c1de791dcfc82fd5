// The workbook open in a running LibreOffice Calc: what the export writes reads back from the
// office as typed, held writes go together, and a closed document or a lost office is told.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "export/HeadlessCalc.h"
#include "export/core/CalcWorkbook.h"
#include "export/core/WorkbookLink.h"
#include "export/core/XlsxWorkbook.h"

namespace {

TEST(CalcWorkbook, WhatIsWrittenReadsBackFromTheOfficeAndFailuresAreTold) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  QTemporaryDir dir;
  HeadlessCalc calc(dir.path());
  calc.Start();
  auto bridge = std::make_shared<CalcBridge>(calc.Link());
  bridge->Connect(60);
  const QString path = dir.filePath(QStringLiteral("book.ods"));
  std::unique_ptr<CalcWorkbook> book = CalcWorkbook::Open(bridge, path, true, true);
  EXPECT_TRUE(book->Created());
  EXPECT_FALSE(book->WasOpen());
  EXPECT_EQ(book->SheetNames(), QStringList{"Sheet1"});

  int laps = -1;
  {
    WorkbookBatch batch(book.get());
    laps = book->AddSheet(QStringLiteral("Laps"));
    book->SetCell(laps, 1, 1, QStringLiteral("'007"));
    book->SetCell(laps, 1, 2, QStringLiteral("92.345"));
    book->SetCell(laps, 1, 3, QStringLiteral("00:01:32.345"));
    book->SetCell(laps, 1, 5, QStringLiteral("1:32.345"));
    book->SetCell(laps, 2, 2, QStringLiteral("90.5"));
    book->SetCell(laps, 2, 3, QStringLiteral("=B2-B$1"));
    book->SetNumber(laps, 2, 1, 7);
    book->SetCell(laps, 3, 1, QStringLiteral("first"));
    book->SetCell(laps, 3, 1, QStringLiteral("last"));  // the last write of a cell wins
    book->SetCell(laps, 3, 2, QStringLiteral("-"));
    book->SetText(laps, 3, 3, QStringLiteral("=2+3"));  // a driver's name from the feed
    book->SetFill(laps, 1, 4, 0x00FFFF);                // yellow, $BBGGRR
    book->SetFont(laps, 1, 1, 0x0000FF, true);          // red, bold
    book->SetColumnWidth(laps, 6, 8);
    batch.Finish();
  }
  EXPECT_EQ(laps, 1);
  struct Case {
    int row, column;
    const char* text;
  };
  const Case cases[] = {{1, 1, "007"},  {1, 2, "92.345"}, {1, 3, "00:01:32.345"}, {1, 5, "1:32.345"}, {2, 1, "7"},
                        {2, 2, "90.5"}, {2, 3, "-1.845"}, {3, 1, "last"},         {3, 2, "-"},        {4, 4, ""}};
  for (const Case& c : cases) EXPECT_EQ(book->CellText(laps, c.row, c.column), c.text) << c.row << ',' << c.column;
  EXPECT_EQ(book->Cell(laps, 1, 1).type, "TEXT") << "a car number keeps its leading zeros as text";
  EXPECT_EQ(book->Cell(laps, 2, 3).formula, "=B2-B$1");
  EXPECT_EQ(book->CellText(laps, 3, 3), "=2+3");
  EXPECT_EQ(book->Cell(laps, 3, 3).type, "TEXT") << "a name from the feed is never a formula";
  EXPECT_EQ(book->Look(laps, 1, 4).fill, std::optional<uint32_t>(0x00FFFF));
  EXPECT_EQ(book->Look(laps, 1, 1).fontColor, std::optional<uint32_t>(0x0000FF));
  EXPECT_TRUE(book->Look(laps, 1, 1).bold);
  EXPECT_FALSE(book->Look(laps, 1, 2).fill.has_value());
  EXPECT_NEAR(book->ColumnWidth(laps, 6), 8.0, 0.2);

  // A second handle finds the document open; a write outside a batch goes at once.
  std::unique_ptr<CalcWorkbook> other = CalcWorkbook::Open(bridge, path, false, false);
  EXPECT_TRUE(other->WasOpen());
  EXPECT_EQ(other->SheetNames(), (QStringList{"Sheet1", "Laps"}));
  book->SetCell(laps, 5, 1, QStringLiteral("at once"));
  EXPECT_EQ(other->CellText(laps, 5, 1), "at once");

  // The user protects the sheet: a write into its locked cells is refused and told, and the link
  // stays up for the next one.
  {
    QProcess protect;
    protect.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(import os, sys, uno
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
ctx = resolver.resolve("uno:" + sys.argv[1] + "StarOffice.ComponentContext")
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
docs = desktop.getComponents().createEnumeration()
while docs.hasMoreElements():
    doc = docs.nextElement()
    if doc.getURL().endswith("/book.ods"):
        doc.getSheets().getByName(sys.argv[2]).protect(sys.argv[3])
        print("protected", flush=True)
# The UNO bridge may crash while Python tears it down; the sheet is protected by then.
os._exit(0)
)"),
                                                       calc.accept, QStringLiteral("Laps"), QStringLiteral("")});
    ASSERT_TRUE(protect.waitForFinished(120'000));
    ASSERT_EQ(protect.readAllStandardOutput().trimmed(), "protected") << protect.readAllStandardError().toStdString();
  }
  try {
    WorkbookBatch batch(book.get());
    book->SetCell(laps, 4, 1, QStringLiteral("locked"));
    batch.Finish();
    ADD_FAILURE() << "a write into a locked cell went through";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Refused);
    EXPECT_TRUE(error.Message().startsWith("LibreOffice Calc refused the change")) << error.Message().toStdString();
  }
  EXPECT_FALSE(book->Broken());
  EXPECT_EQ(book->CellText(laps, 4, 1), "");
  EXPECT_EQ(book->CellText(0, 1, 1), "") << "the other sheet still answers";

  // The user closes the document: the next write says so and the handle is broken.
  book->CloseDocument();
  try {
    other->SetCell(laps, 6, 1, QStringLiteral("after"));
    ADD_FAILURE() << "a write into a closed document went through";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Closed) << error.Message().toStdString();
    EXPECT_TRUE(error.Message().contains("book.ods was closed")) << error.Message().toStdString();
  }
  EXPECT_TRUE(other->Broken());

  // The office goes away: told as lost.
  std::unique_ptr<CalcWorkbook> again = CalcWorkbook::Open(bridge, path, false, false);
  EXPECT_FALSE(again->WasOpen());
  calc.Kill();
  try {
    WorkbookBatch batch(again.get());
    again->SetCell(0, 1, 1, QStringLiteral("gone"));
    batch.Finish();
    ADD_FAILURE() << "a write into a lost office went through";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Lost) << error.Message().toStdString();
  }
  EXPECT_TRUE(again->Broken());
  EXPECT_FALSE(bridge->Connected());
}

TEST(CalcWorkbook, AnOfficeThatIsNotThereIsToldAndNotWaitedFor) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  QTemporaryDir dir;
  HeadlessCalc calc(dir.path());  // never started
  CalcBridge bridge(calc.Link());
  try {
    bridge.Connect(0);
    ADD_FAILURE() << "connected to nothing";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Lost);
    EXPECT_TRUE(error.Message().startsWith("LibreOffice Calc does not answer at " + calc.accept))
        << error.Message().toStdString();
  }
  CalcLinkOptions nowhere = calc.Link();
  nowhere.startWhenNone = true;
  nowhere.program = dir.filePath(QStringLiteral("no-such-soffice"));
  CalcBridge missing(nowhere);
  try {
    missing.Connect(0);
    ADD_FAILURE() << "started an office that is not installed";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Missing) << error.Message().toStdString();
  }
}

// A program on 127.0.0.1 that holds the office's port and never says a word: the link tells it
// within the bound of one attempt (it once waited 150 s), the file stands in, and the ticks after
// do not knock at the port again at once.
TEST(CalcWorkbook, AProgramHoldingThePortWithoutAnsweringIsToldAndNotAskedAtEveryTick) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  QTemporaryDir dir;
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::vector<std::unique_ptr<QTcpSocket>> held;
  const auto knocks = [&] {
    for (;;) {
      QCoreApplication::processEvents();
      while (QTcpSocket* socket = silent.nextPendingConnection()) held.emplace_back(socket);
      if (!silent.waitForNewConnection(200)) break;
    }
    return held.size();
  };
  CalcLinkOptions options;
  options.accept = QStringLiteral("socket,host=127.0.0.1,port=%1;urp;").arg(silent.serverPort());
  options.startWhenNone = false;
  options.headless = true;

  CalcBridge bridge(options);
  try {
    bridge.Connect(0, 1);
    ADD_FAILURE() << "connected to a program that says nothing";
  } catch (const ECalcError& error) {
    EXPECT_EQ(error.What(), ECalcError::Kind::Lost);
    EXPECT_TRUE(error.Message().contains("does not answer within 1 s")) << error.Message().toStdString();
  }
  EXPECT_GE(knocks(), 1u);

  const QString path = dir.filePath(QStringLiteral("team.xlsx"));
  XlsxWorkbook::Create(path)->SaveChanges();
  WorkbookLink link;
  link.calc = options;
  ASSERT_TRUE(link.Attach(path, false)) << link.problem.toStdString();
  EXPECT_FALSE(link.ThroughCalc());
  EXPECT_TRUE(link.Status().startsWith("LibreOffice Calc cannot be used (LibreOffice Calc does not answer at "))
      << link.Status().toStdString();
  const size_t afterAttach = knocks();
  for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(link.Keep());
  EXPECT_EQ(knocks(), afterAttach) << "every tick knocked at the silent port again";
  EXPECT_FALSE(link.ThroughCalc());
}

// A Calc that dies again soon after every start: the link starts it at most three times from its
// first loss, also when a Calc attached between the losses (here one started by hand), says that it
// gave up, and still takes a Calc started by hand at the next tick. The link's own starts go to a
// stand-in that dies at once.
TEST(CalcWorkbook, ACalcThatKeepsDyingIsStartedThreeTimesNotThreeTimesPerAttach) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  QTemporaryDir dir;
  HeadlessCalc byHand(dir.path());
  const QString starts = dir.filePath(QStringLiteral("starts"));
  const QString standIn = dir.filePath(QStringLiteral("soffice-stand-in"));
  {
    QFile script(standIn);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started >> '" + starts.toUtf8() + "'\nexit 1\n");
  }
  ASSERT_TRUE(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const auto startsMade = [&starts] {
    QFile file(starts);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : qsizetype(0);
  };

  byHand.Start();
  WorkbookLink link;
  link.calc = byHand.Link();
  link.calc.startWhenNone = true;
  link.calc.program = standIn;
  link.checkSeconds = 0.1;
  ASSERT_TRUE(link.Attach(dir.filePath(QStringLiteral("team.ods")), true)) << link.problem.toStdString();
  ASSERT_TRUE(link.ThroughCalc());
  for (int loss = 1; loss <= 2; ++loss) {
    SCOPED_TRACE(loss);
    byHand.Kill();
    for (int tick = 0; tick < 60 && !link.Status().contains(QStringLiteral("not started again")); ++tick) {
      link.Keep();
      QThread::msleep(100);
    }
    EXPECT_TRUE(link.Status().contains(QStringLiteral("not started again after 3 tries")))
        << link.Status().toStdString();
    EXPECT_EQ(startsMade(), 3);
    byHand.Start();
    bool attached = false;
    for (int tick = 0; tick < 20 && !attached; ++tick) {
      attached = link.Keep() && link.ThroughCalc();
      QThread::msleep(100);
    }
    ASSERT_TRUE(attached) << link.Status().toStdString();
  }
}

}  // namespace
