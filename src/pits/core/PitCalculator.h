#pragma once

// The pre-race pit window calculator: from the track, the tank, the economies, the race's duration or
// length, the lap times, the pace and yellow laps and the time a stop costs it works out the race in
// laps, the fuel stops and the finishing time, with and without a yellow period. Inputs are the
// texts of the page's edits in the units shown; missing ones are asked for through Ask.

#include <QString>
#include <cstdint>
#include <functional>

struct PitCalcFields {
  // Edits, in the shown units (metric: L, km, L/100Km).
  QString trackLength;
  QString capacity;
  QString green;
  QString yellow;
  QString raceDuration;   // h:mm:ss
  QString greenLapTime;   // m:ss.zzz
  QString yellowLapTime;  // m:ss.zzz
  QString yellowLaps;
  QString totalLaps;
  QString pitTime;  // time text
  // Results.
  QString stopsRequired;  // "2.3 stops"
  QString etaGreen;       // "2:46:20.000"
  QString etaYellow;
  QString totalLapsWithYellow;  // "93L (1.9 PS)"
};

// The session values the calculator reads and sets (US units; times in ms x timeScale).
struct PitCalcSession {
  double trackLength = 0.0;
  double fuelCapacity = 0.0;
  int32_t paceLaps = 0;
  int32_t timeScale = 1;
  bool metric = false;
  int32_t totalLaps = 0;    // set in a timed race
  int32_t pitStopTime = 0;  // set from the pit time edit
};

class PitCalculator {
 public:
  PitCalculator(PitCalcFields& fields, PitCalcSession& session) : fields_(fields), session_(session) {}

  // An input box: title, prompt, text in and out (a cancelled box keeps the text); the answer is read
  // whatever the box returned.
  std::function<bool(const QString& title, const QString& prompt, QString& text)> Ask;
  // A message to the user.
  std::function<void(const QString& text)> Message;
  // Where the focus goes after a message ("totalLaps", "greenLapTime").
  std::function<void(const QString& field)> Focus;

  // Runs the calculation; false when it ended early (a message, or an unreadable input).
  bool Run();

  // stops(n, x): fuel for n green laps and pace + x yellow-economy laps, in tanks, less the first.
  double Stops(double greenLaps, double yellowLaps) const;

  // Rounds the timed-race estimate may take before the last one is shown as an estimate.
  static constexpr int kMaxRounds = 100;

 private:
  struct Stop {};
  void Run2();
  double ReadNumber(const QString& text) const;
  int32_t ReadInteger(const QString& text) const;
  double ReadEconomy(const QString& text) const;
  bool AskFor(const QString& title, const QString& prompt, QString& text);
  void Say(const QString& text, const QString& focus = {});
  QString Eta(double scaledMs) const;

  PitCalcFields& fields_;
  PitCalcSession& session_;
  double G_ = 0, Y_ = 0;
};

// The calculator on a line of KEY=VALUE pairs, comma-separated (duration, lap, yellow-lap,
// yellow-laps, length, capacity, green, yellow, pace, pit, laps, metric; numbers with "."), as one
// CSV line: laps, stops, green ETA, laps with yellow, yellow ETA. Nothing is asked. False with
// `error` set (the run's messages) for an unknown key or a run that ended early.
bool PitCalcLine(const QString& pairs, QString& line, QString& error);
