#pragma once

// The cell writers of the results grid and the texts several columns share: result times and
// speeds, the gaps to the team car, the blue-flag test. Window-free: they write a CellTable.

#include <QImage>
#include <QString>
#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"
#include "widgets/CellTable.h"

struct Session;

// Stores a text cell; the table grows to reach the row. Row 0 holds the column codes and is never
// written; a null grid or a negative cell is ignored. Every row is stored, in view or not.
void SetResultCell(int ACol, int ARow, const QString& Text, CellTable* Grid);
// Stores a picture cell (its text emptied, so nothing is drawn over it); the column widens to the
// picture's width.
void SetResultBitmapCell(int ACol, int ARow, const QImage& Bitmap, CellTable* Grid);

// Time ms x scale as seconds with min(TimeDigits, ResultsDigits) decimals: "m:ss.nnn" with
// ShowMinutes, else fixed point with at most `significant` digits.
// A lap time worth showing: the feeds say "no time yet" with 0 and with 59:59.999, which read as an
// empty cell.
bool LapTimeShown(int64_t time, const TSessionInfo& Session);
// Pace compares two last laps: both cars need a completed lap with a time worth showing, and
// neither lap may be a pit lap (its minutes in the lane say nothing of the car's pace).
bool PaceLapsSet(const TCompetitorInfo& car, const TCompetitorInfo& leader, const TSessionInfo& Session);
// Whether the car's last completed lap went through the pit lane.
bool LastLapWasPitLap(const TCompetitorInfo& car);
QString FormatResultTime(int64_t Milliseconds, const TSessionInfo& Session, int significant = 7);
// The same for a time with a fraction of a millisecond (an average).
QString FormatResultMilliseconds(double Milliseconds, const TSessionInfo& Session, int significant = 7);
// Miles per hour (km/h with Metric), 7 significant digits, min(ResultsDigits, 3) decimals.
QString FormatResultSpeed(double Mph, const TSessionInfo& Session);
// A plain number in the same fixed form: at most `significant` digits, `decimals` places.
QString FormatResultNumber(double value, int decimals, int significant = 7);

// The texts of Gap2Us, TrackGap2Us, AheadUs and BehindUs (empty without a team car with a lap).
void FormatGapToTeamCar(Session& session, const TCompetitorInfo& Competitor, QString& Text);
void FormatTrackGapToTeamCar(Session& session, const TCompetitorInfo& Competitor, bool LiveGapOnTrack, QString& Text);
void FormatAheadOfTeamCar(Session& session, const TCompetitorInfo& Competitor, QString& Text);
void FormatBehindTeamCar(Session& session, const TCompetitorInfo& Competitor, QString& Text);
// True when the car should let the follower close behind it through (blue flag).
bool CarGivesTow(Session& session, const TCompetitorInfo& Competitor);

// Values the model holds no field for; they read 0 or false until something fills them.
double PaceSpeedOf(const TCompetitorInfo& Competitor);
const TLapTimes& YellowLapRecordOf(const TCompetitorInfo& Competitor);
bool P2PFlagOf(const TCompetitorInfo& Competitor);
int32_t P2PCountOf(const TCompetitorInfo& Competitor);
double P2PStateOf(const TCompetitorInfo& Competitor);
int32_t TimeOfDayCorrectionOf(const TSessionInfo& Session);
int32_t PassTotalOf(const TCompetitorInfo& Competitor);
double HybridLevelOf(const TCompetitorInfo& Competitor);
bool HybridPlusOf(const TCompetitorInfo& Competitor);
bool HybridStarOf(const TCompetitorInfo& Competitor);
double FireBottleLevelOf(const TCompetitorInfo& Competitor);
bool FireBottleArmedOf(const TCompetitorInfo& Competitor);
