#pragma once

// The class gap texts that the class ranking stores for each car (ClassBehindLeader, ClassBehindPrev).

#include <QString>

#include "model/CompetitorRecords.h"

// Gap of the car to its class leader: sets ClassLapsBehindLeader and ClassTimeBehindLeader and gives
// the text ("<laps>" or the best time for the leader itself). Raises ERangeError when a time gap
// does not fit 32 bits.
void ClassGapToLeader(TCompetitorInfo& Competitor, QString& Text);

// Gap of the car to the car ahead in its class: sets ClassLapsBehindPrev and ClassTimeBehindPrev.
void ClassGapToPrev(TCompetitorInfo& Competitor, QString& Text);

// A time (ms x TimeScale) as gap seconds with the smaller of ResultsDigits and TimeDigits decimals:
// always as compact time text, or switchable (compact while ShowMinutes, else fixed-point seconds).
QString CompactGapText(int64_t time);
QString SwitchableGapText(int64_t time);
