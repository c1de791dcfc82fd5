#pragma once

// The track editor without its window: how timelines and sections are shown in each unit, how the
// typed grid is read back and saved into TrackData, and the maximum on-track lap time.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct Session;

// How both grids show distances; the values are the radio group's item indexes.
enum class DistanceUnit { Metres = 0, Inches = 1, Miles = 2 };

inline constexpr double kInchesPerMile = 63360.0;
inline constexpr double kKmPerMile = 1.609344;
inline constexpr const char* kDefaultTowTimeLines = ",SF,SFT,T1,T1T,BS,T3,T3T,FS,";

// Fixed notation rounded to 7 significant digits with `decimals` places, in the locale's form.
QString TrackNumberText(double value, int decimals, const QLocale& locale);
// The trimmed text as a number in the locale's form (or with "."); nullopt when none.
std::optional<double> ParseTrackNumber(const QString& text, const QLocale& locale);

// A timeline distance (metres) in the unit: metres 4 decimals, inches 0, miles 6.
QString DistanceText(double metres, DistanceUnit unit, const QLocale& locale);
// A section length (miles) in the unit, with the same decimals.
QString LengthText(double miles, DistanceUnit unit, const QLocale& locale);
// Typed text in the unit back to metres / miles; nullopt when it is no number.
std::optional<double> DistanceFromText(const QString& text, DistanceUnit unit, const QLocale& locale);
std::optional<double> LengthFromText(const QString& text, DistanceUnit unit, const QLocale& locale);

// The type code of the six type columns (each counts when exactly "Y"): "S" for PHY, else "L" for
// LOG, then T, P, I, C.
QString SectionTypeFromCells(const QStringList& typeCells);
// The six type columns of a code: "Y" or "".
QStringList SectionTypeCells(const QString& type);

// Tow timelines with a "," at both ends; empty stays empty (every timeline).
QString NormalisedTowTimeLines(const QString& text);

// Seconds as MaxTrackTime (ms x timeScale), truncated toward zero after a 1e-6 tolerance so that a
// typed 0.29 is not stored one below; nullopt outside the Integer range.
std::optional<int32_t> MaxTrackTimeFromSeconds(double seconds, int32_t timeScale);
QString MaxTrackTimeText(int32_t stored, int32_t timeScale, int32_t timeDigits, const QLocale& locale);

// The grids' rows below their header (the header is the first entry). The section rows leave
// "STOPTIME" sections out; an empty alias is first set to the name in TrackData.
QStringList TimelineHeader();
QStringList SectionHeader();
std::vector<QStringList> TimelineRows(Session& session, DistanceUnit unit, const QLocale& locale);
std::vector<QStringList> SectionRows(Session& session, DistanceUnit unit, const QLocale& locale);

// What the page's header edits hold at Save.
struct TrackHeaderEdits {
  QString InLap, OutLap, PitLane, BlendLine, BlendTrack, StintStart, StintEnd, PitInCommit;
  QString Length;  // km while metric, else miles
  QString ControlLine, PitControlLine, StartLine;
  QString TowTimeLines;
};

struct TrackSaveResult {
  bool Saved = false;
  // Why nothing was saved (an unreadable Length cell), or a note about what was not written.
  QString Message;
  bool AliasesWritten = false;
};

// Saves the typed grid (rows with the header row first; columns found by their titles) and the
// header edits into TrackData and the globals, writes the aliases into the track definition file
// (when there is a map file) and rebuilds the layout. Every Length cell is read before anything
// changes: an unreadable one saves nothing. Timelines keep their distance, track line, pit and
// active flags by name across the rebuild, and sections the grid does not show keep their type.
// The map's own file and the session rows are the caller's to write afterwards.
TrackSaveResult SaveTrackEdits(Session& session, const std::vector<QStringList>& sectionGrid,
                               const TrackHeaderEdits& header, DistanceUnit unit, bool metric, const QLocale& locale);

// Rebuilds the layout from the sections; a failure is swallowed, as every track command goes on
// to store what it has.
void RebuildTrackLayout(Session& session);
