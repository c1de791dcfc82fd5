/*
 * Drives the message list of the main window through the shared shell fixture. Messages come in
 * directly, as race control announcements with a time stamp, or as write problems picked up by the
 * status tick, and the newest stands on top. The banner, the window caption and the saved text
 * file are checked along with the list.
 */
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include "platform/WriteProblems.h"
#include "shell/ShellTestSupport.h"

using shelltest::MainFixture;

TEST(Announcements, NewestOnTopAndHighlighted) {
  MainFixture f;
  f.Show();
  f.window->AddAnnouncement(f.window->Announcements(), QStringLiteral("first"));
  // Moving the clock on lets the time of the last announcement tell the second message from the
  // first.
  f.now = f.now.addSecs(3);
  f.window->AddAnnouncement(f.window->Announcements(), QStringLiteral("second"));
  EXPECT_EQ(f.Announcements(), (QStringList{"second", "first"}));
  EXPECT_EQ(f.window->LastAnnouncementTime, f.now);
  EXPECT_EQ(f.window->Announcements()->palette().color(QPalette::Base), QColor(0x00, 0xFF, 0xFF));
}

TEST(Announcements, RaceControlMessagesTable) {
  MainFixture f;
  f.Show();
  // The fraction 14/24 of a day is 14:00. With the offset of 2 hours set below, the list shows 14
  // - 2 = 12:00:00.
  const double twoPm = 46000.0 + 14.0 / 24.0;
  CurrentSession().LiveSessionInfo.TimeOfDayOffset = 2;
  f.window->ShowAnnouncement(QStringLiteral("Full course yellow"), twoPm);
  f.window->ShowAnnouncement(QStringLiteral("Full course yellow"), twoPm);  // the same twice is listed once
  // A stamp of 0 means no time is known, so the text is listed without a time in front.
  f.window->ShowAnnouncement(QStringLiteral("No stamp"), 0);
  EXPECT_EQ(f.Announcements(), (QStringList{"No stamp", "12:00:00 - Full course yellow"}));
  EXPECT_EQ(f.window->Banner()->text(), "No stamp");
  EXPECT_FALSE(f.window->Banner()->isHidden());
  // An empty announcement takes the banner down and clears its text.
  f.window->ShowAnnouncement(QString(), 0);
  EXPECT_TRUE(f.window->Banner()->isHidden());
  EXPECT_TRUE(f.window->Banner()->text().isEmpty());
}

TEST(Announcements, SaveAndClear) {
  MainFixture f;
  f.Show();
  const QString empty = f.Folder() + QStringLiteral("empty.txt");
  // The scripted interface returns this path when the window asks for a file name.
  f.ui.files = {empty};
  f.window->SaveAnnouncements();
  QFile emptyFile(empty);
  // Saving an empty list must still create the file, with nothing in it, so opening it has to
  // succeed.
  ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(emptyFile.readAll(), QByteArray());
  EXPECT_EQ(f.ui.questions.last(), "Save Announcements");

  f.window->AddAnnouncement(f.window->Announcements(), QStringLiteral("older"));
  f.window->AddAnnouncement(f.window->Announcements(), QStringLiteral("newer"));
  const QString two = f.Folder() + QStringLiteral("two.txt");
  f.ui.files = {two};
  f.window->SaveAnnouncements();
  QFile twoFile(two);
  ASSERT_TRUE(twoFile.open(QIODevice::ReadOnly));
  // The file keeps the order of the list, newest first, and each line ends with a line feed.
  EXPECT_EQ(twoFile.readAll(), QByteArray("newer\nolder\n"));
  f.window->mnuClearAnnouncementsClick();
  EXPECT_TRUE(f.Announcements().isEmpty());
}

// A write the disk refused (told on any thread) reaches the message list and the caption on the
// next status tick; writing resumed is listed without taking the caption.
TEST(Announcements, FailedWritesAreListedAndCaptioned) {
  // The reports are kept outside the window, so they are cleared here for the count below and
  // again at the end for later tests.
  ResetWriteReports();
  MainFixture f;
  f.Show();
  ReportWriteProblem(QStringLiteral("Cannot write the raw log r.log: No space left on device"));
  f.window->tmrStatusTimer();
  EXPECT_EQ(f.Announcements().value(0), QStringLiteral("Cannot write the raw log r.log: No space left on device"));
  EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Cannot write the raw log r.log: No space left on device"));
  // The false marks this report as no failure, so it is listed but neither changes the caption nor
  // raises the failure count.
  ReportWriteProblem(QStringLiteral("Raw log r.log written again"), false);
  f.window->tmrStatusTimer();
  EXPECT_EQ(f.Announcements().value(0), QStringLiteral("Raw log r.log written again"));
  EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Cannot write the raw log r.log: No space left on device"));
  EXPECT_EQ(WriteFailureCount(), 1);
  ResetWriteReports();
}
