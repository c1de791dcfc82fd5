/*
 * Recognises the safety car by a case-sensitive prefix, so "sc1" does not match.
 */
#include "model/SafetyCar.h"

#include "model/CompetitorRecords.h"

bool IsSafetyCarNumber(QStringView number) { return number.startsWith(u"SC"); }

bool IsSafetyCar(const TCompetitorInfo& car) { return IsSafetyCarNumber(car.RegNr); }
