// The track definition record of the results feed, $T.

#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "utils/TextRoutines.h"

namespace {

constexpr double kInchesPerMile = 63360.0;
// 100 metres in miles: the in-lap and out-lap sections are the lap less the pit lane's stretch.
constexpr double kHundredMetresInMiles = 0.0621371192237334;

TSectionData LapPitSection(Session& session, const QString& name, const QString& startLine, const QString& endLine) {
  TSectionData section;
  section.Name = name;
  section.Alias = name;
  section.StartLine = startLine;
  section.EndLine = endLine;
  section.Length = session.TrackData.TrackLength - kHundredMetresInMiles;
  section.SectionType = QStringLiteral("LP");
  return section;
}

}  // namespace

// A custom track text in the settings replaces the feed's line altogether. A text equal to the
// last one taken returns 0 at once; otherwise the model is updated and -99 is returned. The record
// holds five leading fields, then four for each section.
int32_t TRMON::ProcessRecordT(const QString& Line) {
  const QString text = CurrentSettings().CustomTrackInfo.isEmpty() ? Line : CurrentSettings().CustomTrackInfo;
  if (text == TheSession().TrackData.LastTrackRecord) return 0;

  QString line = text;
  QString field, trackName, venue, lengthText, countText;
  // The first field is read just to step past it. After these five calls, line holds the section
  // entries alone, which the loop below consumes in the same way.
  NextField(delimiter, line, field);
  NextField(delimiter, line, trackName);
  NextField(delimiter, line, venue);
  NextField(delimiter, line, lengthText);
  NextField(delimiter, line, countText);
  int32_t sectionCount = 0;
  // A count that is not a number means no sections, whereas a negative one is an error.
  if (!ReadFeedInt(countText, sectionCount)) sectionCount = 0;
  // A larger count is refused before it sizes anything.
  if (sectionCount < 0)
    throw ERangeError(QStringLiteral("Track definition with ") + countText.trimmed() + QStringLiteral(" sections"));
  CheckSessionLimit(sectionCount, kMaxSections, QStringLiteral("sections in the track record"));

  // Remembered only after the count has passed its checks: a refused record leaves the model as it
  // was and is not mistaken for a known one when it comes again.
  TheSession().TrackData.LastTrackRecord = text;
  double length = 0;
  // The feed's decimal separator is a point whatever the format settings say; an unreadable length
  // becomes 0.
  if (!TryTextToFloat(TrimView(lengthText), u'.', length)) length = 0;
  TheSession().TrackData.TrackLength = length;
  TheSession().TrackData.TrackName = trackName;
  TheSession().TrackData.Venue = venue;
  TheSession().LiveSessionInfo.TrackName = trackName;

  // With a locked layout the names and the length above are still taken, but the record's sections
  // and lines are not.
  if (!TheSession().TrackData.LayoutLocked) {
    TheSession().TrackData.SectionCount = sectionCount;
    // Resizing to the record's count also drops extra entries at the end, such as the IL and OL
    // sections appended after an earlier record; they are added again further down.
    TheSession().TrackData.Sections.SetLength(sectionCount);
    TheSession().TrackData.SpeedTraps.Clear();
    TheSession().TrackData.PitSections.Clear();
    TheSession().TrackData.SectorCount = 0;
    TheSession().TrackData.TrackSectionCount = 0;
    TheSession().TrackData.SpeedTrapCount = 0;
    for (int32_t i = 0; i < sectionCount; ++i) {
      QString name, startLine, endLine, inchesText;
      NextField(delimiter, line, name);
      NextField(delimiter, line, startLine);
      NextField(delimiter, line, endLine);
      NextField(delimiter, line, inchesText);
      TSectionData& section = TheSession().TrackData.Sections[i];
      int32_t inches = 0;
      // The feed gives inches and the model keeps miles: 31680 becomes 0.5. The constant is a
      // double, so the division keeps its fraction.
      section.Length = ReadFeedInt(inchesText, inches) ? inches / kInchesPerMile : 0.0;
      section.Name = name;
      section.Alias.clear();
      section.EndPosition = -1.0;
      section.StartPosition = -1.0;
      // A reused entry must not keep the type of the section that stood there before.
      section.SectionType.clear();
      if (name == u"LAP") {
        TheSession().TrackData.StartFinishLine = startLine;
        TheSession().TrackData.LapStartLine = startLine;
        TheSession().TrackData.LapEndLine = endLine;
        section.SectionType = QStringLiteral("L");
      } else if (name == u"PIT") {
        // PIT also begins with P, so besides setting these two lines it is filed as a pit section
        // by the second chain of tests.
        CurrentSettings().PitInLine = startLine;
        CurrentSettings().PitOutLine = endLine;
      }
      // SP must be tested before S, or SP1 would count as a sector. Both need exactly three
      // characters: S01 is a sector, while S1 matches no branch and gets the default type.
      if (name.size() == 3 && name.startsWith(QLatin1String("SP"))) {
        ++TheSession().TrackData.SpeedTrapCount;
        TheSession().TrackData.SpeedTraps.SetLength(TheSession().TrackData.SpeedTrapCount);
        section.SectionType = QStringLiteral("T");
        TheSession().TrackData.SpeedTraps.Last() = section;
      } else if (name.size() == 3 && name.startsWith(u'S')) {
        ++TheSession().TrackData.SectorCount;
        TheSession().TrackData.Sectors.SetLength(TheSession().TrackData.SectorCount);
        section.SectionType = QStringLiteral("S");
        TheSession().TrackData.Sectors.Last() = section;
      } else if (name.startsWith(u'P')) {
        section.SectionType = QStringLiteral("P");
        // The pit list gets an entry of its own, with start position 0, while the entry in
        // Sections keeps -1.
        TSectionData pit;
        pit.Name = section.Name;
        pit.Alias = section.Alias;
        pit.StartLine = startLine;
        pit.EndLine = endLine;
        pit.Length = section.Length;
        pit.Active = true;
        pit.SectionType = QStringLiteral("P");
        pit.SectionFlag = QStringLiteral("U");
        pit.StartPosition = 0.0;
        TheSession().TrackData.PitSections.Append(pit);
      } else if (name.startsWith(u'I')) {
        section.SectionType = QStringLiteral("I");
      }
      // Names that matched no branch are treated as lap sections, the type LAP already has.
      if (section.SectionType.isEmpty()) section.SectionType = QStringLiteral("L");
      section.StartLine = startLine;
      section.EndLine = endLine;
      section.Active = true;
    }
    TheSession().TrackData.TrackSectionCount = TheSession().TrackData.SectorCount;
  }

  // Done after the loop because the in-lap section runs from the lap's start line to the pit
  // entry, which the LAP and PIT entries may just have changed. A section already found is kept,
  // so repeated records with a locked layout add no second one. SectionCount is not raised for
  // these additions.
  if (FindSection(TheSession(), QStringLiteral("IL")) == -1) {
    TheSession().TrackData.InLapSection = QStringLiteral("IL");
    TheSession().TrackData.Sections.Append(LapPitSection(
        TheSession(), QStringLiteral("IL"), TheSession().TrackData.LapStartLine, CurrentSettings().PitInLine));
  }
  // The counterpart of the in-lap section: from the pit exit to the lap's start line.
  if (FindSection(TheSession(), QStringLiteral("OL")) == -1) {
    TheSession().TrackData.OutLapSection = QStringLiteral("OL");
    TheSession().TrackData.Sections.Append(LapPitSection(
        TheSession(), QStringLiteral("OL"), CurrentSettings().PitOutLine, TheSession().TrackData.LapStartLine));
  }
  LoadCustomSections(TheSession());
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("SortTrack = getTrackInfo @ ") +
                                           FormatDateTime(u"h:nn:ss.zzz", Clock()));
  return -99;
}
