#pragma once

// The class gap texts that the class ranking stores for each car (ClassBehindLeader, ClassBehindPrev).

#include <QString>
#include <cstdint>

#include "model/Session.h"
#include "model/SessionRecords.h"

// Gap of the car to its class leader: sets ClassLapsBehindLeader and ClassTimeBehindLeader and gives
// the text ("<laps>" or the best time for the leader itself). Raises ERangeError when a time gap
// does not fit 32 bits.
void ClassGapToLeader(Session& session, TCompetitorInfo& Competitor, QString& Text);

// Gap of the car to the car ahead in its class: sets ClassLapsBehindPrev and ClassTimeBehindPrev.
void ClassGapToPrev(Session& session, TCompetitorInfo& Competitor, QString& Text);

// The last class gap text made for one car, with what it was made from (a form, a number and the
// format settings): the class ranking runs for the whole field at every race-position record, and
// most cars' gaps come out as they were, so their texts are handed on instead of made again.
struct ClassGapMemo {
  struct Stamp {
    bool showMinutes = false;
    int digits = 0;
    int32_t timeScale = 0;
    char16_t separator = 0;
    bool operator==(const Stamp&) const = default;
  };
  bool valid = false;
  int8_t form = 0;
  int64_t value = 0;
  Stamp stamp;
  QString text;
};
// What every class gap is made with besides the cars: read once per ranking, not once per car.
struct ClassGapSettings {
  bool race = false;    // the live session is a race
  bool finish = false;  // FinishFlagShown of the live session
  ClassGapMemo::Stamp stamp;
  bool operator==(const ClassGapSettings&) const = default;
};
ClassGapSettings CurrentClassGapSettings(Session& session);
// As above, taking the text from `Memo` when it was made the same way, and keeping it there. `Text`
// may be the car's own text: it is written only once the gap is made (a gap that fails leaves it
// as it was), and not at all when it already holds the memo's text. `Settings` are the current ones.
void ClassGapToLeader(Session& session, TCompetitorInfo& Competitor, QString& Text, ClassGapMemo& Memo,
                      const ClassGapSettings& Settings);
void ClassGapToPrev(Session& session, TCompetitorInfo& Competitor, QString& Text, ClassGapMemo& Memo,
                    const ClassGapSettings& Settings);

// A time (ms x TimeScale) as gap seconds with the smaller of ResultsDigits and TimeDigits decimals:
// always as compact time text, or switchable (compact while ShowMinutes, else fixed-point seconds).
QString CompactGapText(Session& session, int64_t time);
// Fixed-point seconds with `decimals` places (0..9) and no more than 7 significant digits; the places
// beyond them are zeros: 123456.789 with 3 decimals is "123456.800". Eight or more whole digits
// give the 7-digit exponent form.
QString FixedGapText(double seconds, int decimals);
QString SwitchableGapText(Session& session, int64_t time);

// `text` with `before` in front and `after` behind it (a 0 character adds nothing), built in one
// allocation: the gap texts are rebuilt for every car at every race-position record.
QString FramedText(char16_t before, const QString& text, char16_t after = 0);

// The chequered flag is out or the session has ended: a car with fewer laps than the car it is
// measured against will not make them up, so from here on its gap reads in laps whatever the time
// between the two crossings.
bool FinishFlagShown(const TSessionInfo& session);
