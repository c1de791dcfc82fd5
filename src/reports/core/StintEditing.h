#pragma once

// Race control's edits of one car's stints from the stint report: edit, insert and delete the stint
// under the selected row, repairing its neighbours so they do not overlap, then the session's Stints
// rows are written again from the model. Values are asked one at a time through `Ask`. When the rows
// cannot be written the car's stints are put back and the database error is thrown on.

#include <QString>
#include <cstdint>
#include <functional>

struct Session;

// An input box: title, prompt, value (holds the default, receives the answer); false when cancelled.
using StintAsk = std::function<bool(const QString& title, const QString& prompt, QString& value)>;

// The row that names the stint: the first of the car's stints with these laps and driver.
struct StintRowKey {
  QString car;
  int32_t startLap = 0;
  int32_t endLap = 0;
  QString driver;
};

// Car and stint index in LiveCompetitors; {-1, -1} when either is gone (no car is created).
std::pair<int32_t, int32_t> FindRowStint(Session& session, const StintRowKey& key);

// Reads a time answer into ms x scale: a time of day (the session's start of day taken off, a day
// added for a time after midnight) or a session time. False for text that is no time or a value
// outside 32 bits: the stint keeps its time.
bool StintTimeAnswer(Session& session, const QString& text, bool timeOfDay, int32_t& time);

// The Edit Stint prompts for one clicked field (TOD_IN, TOD_OUT, Elapsed_IN, Elapsed_OUT, Lap_IN,
// Lap_OUT; empty for all but the session times). Cancel keeps a prompt's default. False when the
// stint was not found (nothing changed).
bool EditStintDialog(Session& session, const StintRowKey& key, const QString& fieldName, const StintAsk& ask);

// Inserts a copy of the row's stint after it and asks its values. The start lap is asked until it
// is above the copy's; Cancel there abandons the insert. False when nothing was inserted.
bool InsertStint(Session& session, const StintRowKey& key, const StintAsk& ask);

// Removes the row's stint: the previous stint absorbs it (or the first absorbs the second). `confirm`
// gets the question. True when a stint was removed; the Stints rows are rewritten in every case.
bool DeleteStint(Session& session, const StintRowKey& key, const std::function<bool(const QString&)>& confirm);

// Removes every car's pit stops with no time in the pit lane; returns how many.
int32_t DeleteEmptyPitStops(Session& session);
