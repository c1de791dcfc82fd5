// A layout from a track record, laid out again from its own result (as a snapshot or a reload gives
// it back), stays what it was: the first layout is already settled.

#include <gtest/gtest.h>

#include <QTextStream>

#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"

namespace {

QString Places() {
  QString text;
  QTextStream out(&text);
  for (const TSectionData& s : CurrentSession().TrackData.Sections)
    out << s.Name << ' ' << s.StartLine << '-' << s.EndLine << ' ' << s.StartPosition << ' ' << s.EndPosition << ' '
        << s.Length << ' ' << s.SectionType << '\n';
  for (const TTimeLine& line : CurrentSession().TrackData.TimeLines)
    out << line.Name << '@' << line.Position << ' ' << line.TrackLine << ' ' << line.IsPitLine << '\n';
  out << CurrentSession().TrackData.LapStartLineIndex << ' ' << CurrentSession().TrackData.LapEndLineIndex << ' '
      << CurrentSession().PitInLineIndex << ' ' << CurrentSession().PitOutLineIndex << ' '
      << CurrentSession().PitSectionIndex << ' ' << CurrentSession().TrackData.PitLaneSpansStart << '\n';
  return text;
}

}  // namespace

TEST(TrackLayoutSettles, LaidOutAgainTheLayoutStaysAsItWas) {
  rmontest::DecoderFixture f;
  // Sections in inches, as the generator's track: sectors, a speed trap between lines no sector
  // places, intermediates and a pit lane across the lap line.
  f.Feed(
      "$T,\"Teskaro International Raceway\",\"TIR\",3.700,8,\"LAP\",\"T1\",\"P1\",234432,\"S01\",\"T1\",\"T3\",79200,"
      "\"S02\",\"T3\",\"T6\",91872,\"S03\",\"T6\",\"T1\",63360,\"SP1\",\"T4\",\"T5\",3168,\"I01\",\"T1\",\"T2\",19008,"
      "\"I02\",\"T7\",\"T1\",12672,\"PIT\",\"P7\",\"P2\",31680");
  ASSERT_GE(FindSection(CurrentSession(), "S02"), 0);
  const QString fresh = Places();
  LoadTrackLayout(CurrentSession());
  EXPECT_EQ(Places().toStdString(), fresh.toStdString());

  // What the layout gives a fresh track record stays: the pit lane straddles the lap line.
  const double lap = 3.7 * kMetresPerMile;
  const TSectionData& pit = CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), "PIT"));
  EXPECT_NEAR(pit.StartPosition, lap - 0.25 * kMetresPerMile, 1e-6);
  EXPECT_NEAR(pit.EndPosition, 0.25 * kMetresPerMile, 1e-6);
  EXPECT_NEAR(CurrentSession().TrackData.TimeLines.at(GetTimeLineIndex(CurrentSession(), "T3", false)).Position,
              1.25 * kMetresPerMile, 1e-6);
  EXPECT_TRUE(CurrentSession().TrackData.PitLaneSpansStart);

  // Lines that crossings add later, at an unknown place, settle in one layout too.
  GetTimeLineIndex(CurrentSession(), "T4", true);
  GetTimeLineIndex(CurrentSession(), "T5", true);
  LoadTrackLayout(CurrentSession());
  const QString withCrossingLines = Places();
  LoadTrackLayout(CurrentSession());
  EXPECT_EQ(Places().toStdString(), withCrossingLines.toStdString());
}
