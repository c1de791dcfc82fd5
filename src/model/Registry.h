#pragma once

// The registry of cars and classes: finds a car by its number or creates it with the defaults of the
// data files; finds or creates a class by its name.

#include <cstdint>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/Session.h"

// Competitor index of the car whose RegNr is `Number` (exact; the last of several), or -1. `ClassNr`
// -1 matches any class; otherwise a car of class -1 or `ClassNr`. With `Create` a missing car is
// appended with the defaults of the data files (an all-blank number is refused); a car past
// kMaxCompetitors (model/SessionLimits.h) raises ESessionLimit naming it. A lookup takes the same
// time in a field of any size.
int32_t GetCompetitorIndex(Session& session, const QString& Number, int32_t ClassNr, bool Create,
                           int32_t TransponderID = -1);

// Number of cars that carry `Number` (matching as GetCompetitorIndex); the first of them, as many as
// `Indexes` holds, are written into it in table order.
int32_t FindCompetitorsByNumber(Session& session, const QString& Number, DynArray<int32_t>& Indexes, int32_t ClassNr);

// Index of the driver whose FullName is `Name`, appending a driver with only that name when none is.
int32_t FindTeamDriver(const QString& Name, TCompetitorInfo& Competitor);

// Grows ClassLeaders so that class `ClassNr` has an entry: added classes are nameless, have no leader
// (-1) and a best lap with one entry per track section, and Classes is announced. False for a class
// number outside 0..999, which only damaged input carries; the table is then left alone.
bool EnsureClassEntry(Session& session, int32_t ClassNr);

// ClassName of class `Index`, empty outside the table.
void GetClassName(Session& session, int32_t Index, QString& Name);

// Index of the class named `Name` (trimmed, any case), creating it when asked; -1 for an empty name
// or a missing class without `Create`.
int32_t GetClassIndex(Session& session, const QString& Name, bool Create);

// Colour of class `Name` (created when missing; a colour of 0 is read again from "ClassColors.ini"
// with the drive-time limits); $FFFFFF for an empty name.
int32_t LoadClassColors(Session& session, const QString& Name);

// Sets a class's colour and saves it in "ClassColors.ini" at once.
void SetClassColor(Session& session, const QString& Name, int32_t Color);

// The class's "LSP Threshold" from "ClassMenus.ini" (0 when absent).
int32_t ReadLSPThreshold(const QString& Name);

// Writes the car's section of "CarColors.ini" (nothing for an empty RegNr).
void SaveCarColors(const TCompetitorInfo& Competitor);

// Call after changing the session's LiveCompetitors other than through GetCompetitorIndex when car numbers may have
// changed in place (a number changed, cars removed and added with no lookup between); length
// changes and a replaced table are noticed without it.
void CompetitorTableChanged(Session& session);
