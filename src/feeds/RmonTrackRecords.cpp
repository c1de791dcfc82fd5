// The track definition record of the results feed, $T.

#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/Globals.h"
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

TSectionData LapPitSection(const QString& name, const QString& startLine, const QString& endLine) {
  TSectionData section;
  section.Name = name;
  section.Alias = name;
  section.StartLine = startLine;
  section.EndLine = endLine;
  section.Length = TrackData.TrackLength - kHundredMetresInMiles;
  section.SectionType = QStringLiteral("LP");
  return section;
}

}  // namespace

int32_t TRMON::ProcessRecordT(const QString& Line) {
  const QString text = CustomTrackInfo.isEmpty() ? Line : CustomTrackInfo;
  if (text == TrackData.LastTrackRecord) return 0;

  QString line = text;
  QString field, trackName, venue, lengthText, countText;
  NextField(delimiter, line, field);
  NextField(delimiter, line, trackName);
  NextField(delimiter, line, venue);
  NextField(delimiter, line, lengthText);
  NextField(delimiter, line, countText);
  int32_t sectionCount = 0;
  if (!ReadFeedInt(countText, sectionCount)) sectionCount = 0;
  // A larger count is refused before it sizes anything.
  if (sectionCount < 0)
    throw ERangeError(QStringLiteral("Track definition with ") + countText.trimmed() + QStringLiteral(" sections"));
  CheckSessionLimit(sectionCount, kMaxSections, QStringLiteral("sections in the track record"));

  TrackData.LastTrackRecord = text;
  double length = 0;
  if (!TryTextToFloat(TrimView(lengthText), u'.', length)) length = 0;
  TrackData.TrackLength = length;
  TrackData.TrackName = trackName;
  TrackData.Venue = venue;
  LiveSessionInfo.TrackName = trackName;

  if (!TrackData.LayoutLocked) {
    TrackData.SectionCount = sectionCount;
    TrackData.Sections.SetLength(sectionCount);
    TrackData.SpeedTraps.Clear();
    TrackData.PitSections.Clear();
    TrackData.SectorCount = 0;
    TrackData.TrackSectionCount = 0;
    TrackData.SpeedTrapCount = 0;
    for (int32_t i = 0; i < sectionCount; ++i) {
      QString name, startLine, endLine, inchesText;
      NextField(delimiter, line, name);
      NextField(delimiter, line, startLine);
      NextField(delimiter, line, endLine);
      NextField(delimiter, line, inchesText);
      TSectionData& section = TrackData.Sections[i];
      int32_t inches = 0;
      section.Length = ReadFeedInt(inchesText, inches) ? inches / kInchesPerMile : 0.0;
      section.Name = name;
      section.Alias.clear();
      section.EndPosition = -1.0;
      section.StartPosition = -1.0;
      // A reused entry must not keep the type of the section that stood there before.
      section.SectionType.clear();
      if (name == u"LAP") {
        TrackData.StartFinishLine = startLine;
        TrackData.LapStartLine = startLine;
        TrackData.LapEndLine = endLine;
        section.SectionType = QStringLiteral("L");
      } else if (name == u"PIT") {
        PitInLine = startLine;
        PitOutLine = endLine;
      }
      if (name.size() == 3 && name.startsWith(QLatin1String("SP"))) {
        ++TrackData.SpeedTrapCount;
        TrackData.SpeedTraps.SetLength(TrackData.SpeedTrapCount);
        section.SectionType = QStringLiteral("T");
        TrackData.SpeedTraps.Last() = section;
      } else if (name.size() == 3 && name.startsWith(u'S')) {
        ++TrackData.SectorCount;
        TrackData.Sectors.SetLength(TrackData.SectorCount);
        section.SectionType = QStringLiteral("S");
        TrackData.Sectors.Last() = section;
      } else if (name.startsWith(u'P')) {
        section.SectionType = QStringLiteral("P");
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
        TrackData.PitSections.Append(pit);
      } else if (name.startsWith(u'I')) {
        section.SectionType = QStringLiteral("I");
      }
      if (section.SectionType.isEmpty()) section.SectionType = QStringLiteral("L");
      section.StartLine = startLine;
      section.EndLine = endLine;
      section.Active = true;
    }
    TrackData.TrackSectionCount = TrackData.SectorCount;
  }

  if (FindSection(QStringLiteral("IL")) == -1) {
    TrackData.InLapSection = QStringLiteral("IL");
    TrackData.Sections.Append(LapPitSection(QStringLiteral("IL"), TrackData.LapStartLine, PitInLine));
  }
  if (FindSection(QStringLiteral("OL")) == -1) {
    TrackData.OutLapSection = QStringLiteral("OL");
    TrackData.Sections.Append(LapPitSection(QStringLiteral("OL"), PitOutLine, TrackData.LapStartLine));
  }
  LoadCustomSections();
  DebugLogFile.WriteLine(QStringLiteral("SortTrack = getTrackInfo @ ") + FormatDateTime(u"h:nn:ss.zzz", Clock()));
  return -99;
}
