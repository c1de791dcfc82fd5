/*
 * Pins the exact wording of the main window's title and of the replay, session download, track and
 * announcement texts. Each title case edits a copy of one shared base state and compares the whole
 * string, so the order and the spacing of the parts are checked along with the words. The other
 * tests pass plain values straight to the text functions. No window, fixture or feed is needed.
 */
#include "shell/MainCaption.h"

#include <gtest/gtest.h>

TEST(MainCaption, DisplayCaptionTable) {
  CaptionState base;
  base.Title = QStringLiteral("Dravolin - Quor Teskaro");
  base.Version = QStringLiteral("1.2.0.0");
  base.Venue = QStringLiteral("SEB");
  base.RunName = QStringLiteral("Race");
  base.SessionCode = QStringLiteral("R1");
  const QString head = QStringLiteral("Dravolin - Quor Teskaro (V1.2.0.0) - SEB Race (R1)");
  // One row of the table: set changes the fields that matter to the case, want is the full title,
  // and what names the row when it fails.
  struct Case {
    const char* what;
    std::function<void(CaptionState&)> set;
    QString want;
  };
  const Case cases[] = {
      {"plain", [](CaptionState&) {}, head},
      {"metric", [](CaptionState& s) { s.Metric = true; }, head + QStringLiteral(" METRIC")},
      {"feed not connected",
       [](CaptionState& s) {
         s.FeedSocket = true;
         s.FeedAddress = QStringLiteral("10.0.0.5");
       },
       head + QStringLiteral("[10.0.0.5 NOT CONNECTED]")},
      {"feed down but ZID up: no NOT CONNECTED",
       [](CaptionState& s) {
         s.FeedSocket = true;
         s.FeedAddress = QStringLiteral("10.0.0.5");
         // The feed is still down here, but one live connection is enough to drop the warning; the
         // address goes with it and just the ZID mark stays.
         s.ZidConnected = true;
       },
       head + QStringLiteral(" (ZID)")},
      {"both connected",
       [](CaptionState& s) {
         s.FeedSocket = s.FeedConnected = s.ZidConnected = true;
         s.FeedAddress = QStringLiteral("10.0.0.5");
       },
       head + QStringLiteral(" * Connected to: 10.0.0.5 (RMON+ZID)")},
      {"connected to the default server",
       [](CaptionState& s) {
         s.FeedSocket = s.FeedConnected = true;
         s.FeedAddress = QStringLiteral("127.0.0.1");
       },
       head + QStringLiteral(" (RMON)")},
      {"the feed's own session code is not shown beside the connection",
       [](CaptionState& s) {
         // If the code were kept as well, the title would end in "(RMON) (RMON)".
         s.SessionCode = QStringLiteral("RMON");
         s.FeedSocket = s.FeedConnected = true;
         s.FeedAddress = QStringLiteral("127.0.0.1");
       },
       QStringLiteral("Dravolin - Quor Teskaro (V1.2.0.0) - SEB Race (RMON)")},
      {"before the first run: no placeholder run or code",
       [](CaptionState& s) {
         s.RunName = QStringLiteral("Unknown");
         s.SessionCode = QStringLiteral("Quor");
       },
       QStringLiteral("Dravolin - Quor Teskaro (V1.2.0.0) - SEB")},
      {"nothing known yet",
       [](CaptionState& s) {
         // With venue, run and code all empty, the " - " after the version has to go too, or the
         // title would carry a dangling dash.
         s.Venue.clear();
         s.RunName.clear();
         s.SessionCode.clear();
         s.Metric = true;
       },
       QStringLiteral("Dravolin - Quor Teskaro (V1.2.0.0) METRIC")},
      {"session filter", [](CaptionState& s) { s.SessionFilter = QStringLiteral("R1"); },
       QStringLiteral("[ R1 ONLY ] ") + head},
      {"loading", [](CaptionState& s) { s.LoadingPercent = 42; }, head + QStringLiteral("  Loading Session 42%")},
      {"tow filter",
       [](CaptionState& s) {
         s.TowFilter = true;
         // At a time scale of 1 the threshold counts thousandths of a second: 1500 is shown as
         // 1.50s.
         s.TowThreshold = 1500;
         s.TimeScale = 1;
       },
       head + QStringLiteral(" Tow Filter Enabled (1.50s )")},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one case's flags out of the next.
    CaptionState state = base;
    c.set(state);
    EXPECT_EQ(DisplayCaption(state), c.want) << c.what;
  }
}

// The same state is formatted twice: the filter prefix must be built anew on each call and not
// pile up in front of an earlier result.
TEST(MainCaption, SessionFilterPrefixOnceOverManyPasses) {
  CaptionState state;
  state.SessionFilter = QStringLiteral("Q2");
  const QString first = DisplayCaption(state);
  EXPECT_EQ(DisplayCaption(state), first);
  EXPECT_EQ(first.count(QStringLiteral("[ Q2 ONLY ]")), 1);
}

TEST(MainCaption, ReplayAndGetSessionTexts) {
  // Both counts are 0 here, so the plain word must come back with no percentage worked out from
  // them.
  EXPECT_EQ(ReplayMenuCaption(false, false, 0, 0), "Replay");
  EXPECT_EQ(ReplayMenuCaption(true, true, 250, 1000), "Replay [>] (250/1000 - 25%)");
  EXPECT_EQ(ReplayMenuCaption(true, false, 1000, 1000), "Replay [||] (1000/1000 - 100%)");
  // Sizes are divided by 1000, not 1024: 12345 shows as 12.345 KB, and 12345 of 100000 is 12.3%,
  // shown as 12%.
  EXPECT_EQ(GetSessionBanner(12345, 100000, 1.5), "Get Session - Receiving: 12.345/100.000 KB (1.500 s) - 12%");
  EXPECT_EQ(
      TrackCaption(QStringLiteral("T"), QStringLiteral("SEB"), QStringLiteral("Race"), QStringLiteral("R1"), true),
      "[Replay] T - Teskaro SEB Race (R1)");
  EXPECT_EQ(
      TrackCaption(QStringLiteral("T"), QStringLiteral("SEB"), QStringLiteral("Race"), QStringLiteral("RMON"), false),
      "T - Teskaro SEB Race");
}

TEST(MainCaption, AnnouncementTextTable) {
  // 14:00:00 on some day as days since 30 December 1899.
  const double twoPm = 46000.0 + 14.0 / 24.0;
  // The offset is in hours and is subtracted: 14:00:00 with an offset of 2 reads 12:00:00. A stamp
  // of 0 means no time is known, and the text then stands without a time in front.
  struct Case {
    double stamp;
    int offset;
    const char* want;
  };
  const Case cases[] = {
      {0.0, 0, "Pit lane open"}, {twoPm, 0, "14:00:00 - Pit lane open"}, {twoPm, 2, "12:00:00 - Pit lane open"}};
  for (const Case& c : cases)
    EXPECT_EQ(AnnouncementText(QStringLiteral("Pit lane open"), c.stamp, c.offset), c.want) << c.stamp;
}
