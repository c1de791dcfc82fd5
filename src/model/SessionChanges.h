#pragma once

// What changed in the session since the last display pass, announced where it changes: the RMON
// and ZID decoders, the model's calculations and the drain say which cars changed and which of
// their fields, which car crossed which line, and what happened to the session as a whole. The
// display pass takes it once (Take) and hands it to the windows through the ModelNotifier.

#include <QList>
#include <QString>
#include <QObject>
#include <cstdint>
#include <vector>

// The bits of ModelChanges::Flags: what a car changed, or the session.
namespace ModelChange {
enum : uint32_t {
  Splits = 1u << 0,            // best sections or the optimal lap changed (split windows, split maps)
  LapCharts = 1u << 1,         // a lap was completed (lap charts, graphs, lap times, reports)
  BestLaps = 1u << 2,          // a best lap changed (best-lap windows and maps)
  TeamCarNewLap = 1u << 3,     // the team car or the car ahead in its class completed a lap (spreadsheets)
  Classes = 1u << 4,           // the list of classes changed (class menus)
  Order = 1u << 5,             // ranks or the order on track changed
  Pit = 1u << 6,               // a car entered or left the pit lane
  Driver = 1u << 7,            // a car's driver changed
  CarClass = 1u << 8,          // a car's class changed
  Crossing = 1u << 9,          // a car crossed a timing line
  Flag = 1u << 10,             // the session's flag changed
  Cleared = 1u << 11,          // the session was cleared
  TrackDefinition = 1u << 12,  // the track definition was replaced
  Settings = 1u << 13,         // settings were applied
  SessionEvents = 1u << 14,    // the drain's session follower found events (ModelChanges::Events)
  // The five a window used to wait for after a drain.
  All = Splits | LapCharts | BestLaps | TeamCarNewLap | Classes,
};
}  // namespace ModelChange

// One car and the fields of it that changed (ModelChange bits).
struct CarChange {
  int32_t Car = -1;  // index into LiveCompetitors
  uint32_t Fields = 0;
};

// One crossing of a timing line.
struct CrossingChange {
  int32_t Car = -1;   // index into LiveCompetitors
  int32_t Line = -1;  // index into TrackData.TimeLines; -1 unknown
};

// What the drain's session follower found of the session as a whole (feeds/SessionFollower.h).
enum class SessionEventKind {
  WentCold,               // the track went cold (Text: the status before): the session's files close
  CheckeredToGreen,       // the flag went green after the checkered flag in the between-sessions log
  CautionBegan,           // a yellow began in a race with cars on track
  TemplateDue,            // the run type or the track kind changed under the automatic template (Text: its item)
  TrackDefinition,        // a new track definition was taken (Text: the session code)
  TrackLinesReset,        // the lap start and end lines went back to T1 and P1 (Text: a line the layout lacked)
  TrackDefinitionFailed,  // taking the new track definition failed (Text: why)
  DatabaseOpened,         // the session's own database is open (Text: its file)
  DatabaseFailed,         // the session's own database could not be opened (Text: the file and why)
  TrackInfoNotSaved,      // the session's track could not be saved (Text: why)
};
struct SessionEvent {
  SessionEventKind Kind = SessionEventKind::WentCold;
  QString Text;
};

struct ModelChanges {
  enum class Source {
    DisplayPass,  // what the feed, the ZID client and the commands changed since the last pass
    Request,      // a command asked for the windows to be refreshed (options, replay remote)
  };
  Source From = Source::DisplayPass;
  uint32_t Flags = 0;  // every car's fields and the session's, together
  // The cars whose lap or crossing record the drain followed up, each once, in the order first
  // seen (a replay at full speed lists none).
  QList<int32_t> Cars;
  // Of those, the cars whose standing record it followed up, each once (the time cards refresh
  // theirs).
  QList<int32_t> StandingCars;
  // Each changed car once, in the order first seen, with what changed.
  QList<CarChange> CarFields;
  // The crossings in the order they came; the oldest are dropped past kMaxCrossings.
  QList<CrossingChange> Crossings;
  static constexpr qsizetype kMaxCrossings = 4096;
  // The session follower's events in the order found; the oldest are dropped past kMaxEvents.
  QList<SessionEvent> Events;
  static constexpr qsizetype kMaxEvents = 256;

  bool Has(uint32_t bits) const { return (Flags & bits) != 0; }
  // What changed of one car (0: nothing said).
  uint32_t FieldsOf(int32_t car) const;
};

class SessionChanges : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A car's fields changed (ModelChange bits); a car below 0 tells the bits for the session.
  void CarChanged(int32_t car, uint32_t fields);
  // A car crossed a line.
  void Crossed(int32_t car, int32_t line);
  // The drain's follow-up of a car's lap or crossing record: the car joins Cars.
  void CarReported(int32_t car);
  // The drain's follow-up of a car's standing record: the car joins Cars and StandingCars.
  void StandingReported(int32_t car);
  // An event of the session as a whole that the drain's session follower found.
  void SessionEventFound(const SessionEvent& event);
  // Something of the session as a whole (Classes, Order, Flag, Cleared, TrackDefinition, ...).
  void SessionChanged(uint32_t bits) { pending_.Flags |= bits; }

  bool Has(uint32_t bits) const { return pending_.Has(bits); }
  const ModelChanges& Pending() const { return pending_; }
  // How many laps were announced since the program started: a drain compares it before and after.
  uint64_t LapsAnnounced() const { return laps_; }
  // What changed since the last take, emptied.
  ModelChanges Take(ModelChanges::Source from = ModelChanges::Source::DisplayPass);
  // Forgets what is pending (a test's reset).
  void Clear() { Take(); }

 private:
  ModelChanges pending_;
  uint64_t laps_ = 0;
  // Per car index: its place in pending_.CarFields (-1: none) and whether it is in pending_.Cars,
  // so that an announcement costs the same whatever the size of the field.
  std::vector<int32_t> fieldSlot_;
  std::vector<bool> reported_;
  std::vector<bool> standing_;
};

// The one record of changes the decoders, the model and the drain announce into.
struct Session;
SessionChanges& Changes(Session& session);
