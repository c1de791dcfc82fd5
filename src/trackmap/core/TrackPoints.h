#pragma once

// The outline points of the circuit and its pit lane a map draws, and the synthetic circle track
// drawn when the map is switched to "Circle Track".

#include <QString>
#include <cstdint>
#include <vector>

// One point of a shape file: the distance along the lap, the map coordinates (X to the right,
// Y upwards), an optional fifth number and the "T" flag of the sixth column.
struct TTrackArray {
  double Distance = 0.0;
  double X = 0.0;
  double Y = 0.0;
  double Extra = 0.0;
  bool Flagged = false;
};

using TrackPointList = std::vector<TTrackArray>;

// The outlines of a map: the circuit and its pit lane from the shape file, and the circle track. The
// main map loads them; the other maps of its window set draw the same ones.
struct TrackOutlines {
  TrackPointList TrackPoints;
  TrackPointList PitPoints;
  TrackPointList CircleTrackPoints;
  TrackPointList CirclePitPoints;
};

// The folder of the map files, always with a trailing "/" once set.
extern QString MapFolder;

// Empties the map folder (program start; tests).
void ResetMapFolder();

// The circle of `miles` circumference (one point per metre, Round(C) points) and its inner circle
// of 0.8 the radius; nothing but empty arrays for a length of 0 or less.
// A length past kMaxCircleMetres (no circuit is that long; the feed's word can be anything) gives none:
// the circle has a point per metre, as the cars' positions are metres along it.
void BuildCircleTrack(TrackOutlines& outlines, double miles);
inline constexpr double kMaxCircleMetres = 100000.0;

// Appends copies closing the outline on its start so that the count becomes 3k + 1: the appended
// points take the last point's distance and the first point's X and Y. Nothing for an empty list.
void FillToBezierCount(TrackPointList& points);

// The points of a shape file's text. Lines are split at line breaks ("\r" dropped); the last line is
// never a point (a line break after it does not make another line) and empty lines are skipped.
// trackColumns: columns 5 and 6 are read (a track file), else only 2 to 4 (a pit file).
// Returns the number of non-empty lines up to the bad one when a line does not parse, else 0.
// A number beyond kMaxShapeCoordinate (a map is drawn from these with integer arithmetic) or a
// point past kMaxShapePoints is a bad line too.
int32_t ParseShapeText(const QString& text, bool trackColumns, TrackPointList& points);

// The bounds a shape file is read within: a circuit of 100 km at ten points a metre fits.
// A point turned about another at any angle stays within 32 bits (1 + 2 sqrt 2 times the bound).
inline constexpr double kMaxShapeCoordinate = 5.0e8;
inline constexpr size_t kMaxShapePoints = 1000000;
inline constexpr qint64 kMaxShapeFileBytes = 64 * 1024 * 1024;
