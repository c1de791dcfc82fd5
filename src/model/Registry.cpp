#include "model/Registry.h"

#include <algorithm>
#include <utility>

#include <QHash>

#include "model/CarDefaults.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/MessageHook.h"
#include "model/SessionLimits.h"
#include "model/SortedOrders.h"
#include "utils/TextRoutines.h"

// Car number -> the last car with that RegNr and how many cars carry it, beside LiveCompetitors, so
// that a lookup costs the same in a field of any size. It remembers which elements and how many it
// indexed, so a table that was cleared, replaced or resized elsewhere is indexed anew on the next
// lookup; a hit is checked against the car's RegNr. A number changed in place elsewhere is told
// through CompetitorTableChanged.
struct CarNumberIndex {
  struct Entry {
    int32_t last = -1;
    int32_t count = 0;
  };

  QHash<QString, Entry> indexes;
  const TCompetitorInfo* elements = nullptr;
  int32_t length = -1;

  bool InStep(const Session& session) const {
    return length == session.LiveCompetitors.Length() && elements == std::as_const(session.LiveCompetitors).begin();
  }

  void Add(const QString& number, int32_t index) {
    Entry& entry = indexes[number];
    entry.last = index;
    ++entry.count;
  }

  void Rebuild(const Session& session) {
    indexes.clear();
    indexes.reserve(session.LiveCompetitors.Length());
    for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) Add(session.LiveCompetitors[i].RegNr, i);
    elements = std::as_const(session.LiveCompetitors).begin();
    length = session.LiveCompetitors.Length();
  }

  void Forget() {
    indexes.clear();
    elements = nullptr;
    length = -1;
  }
};

void DerivedStateDeleter::operator()(CarNumberIndex* state) const { delete state; }

namespace {

using NumberEntry = CarNumberIndex::Entry;

CarNumberIndex& Hash(Session& session) { return DerivedPart(session.Derived.CarNumbers); }

bool MatchesClass(const TCompetitorInfo& car, int32_t classNr) {
  return classNr < 0 || car.ClassNr == -1 || car.ClassNr == classNr;
}

int32_t ScanForNumber(Session& session, const QString& number, int32_t classNr) {
  int32_t found = -1;
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = session.LiveCompetitors[i];
    if (car.RegNr == number && MatchesClass(car, classNr)) found = i;
  }
  return found;
}

// The entry of number, the index rebuilt when its hit does not carry the number (changed elsewhere).
const NumberEntry* FindEntry(Session& session, const QString& number) {
  CarNumberIndex& hash = Hash(session);
  if (!hash.InStep(session)) hash.Rebuild(session);
  auto it = hash.indexes.constFind(number);
  if (it == hash.indexes.constEnd()) return nullptr;
  if (!session.LiveCompetitors.InRange(it->last) || session.LiveCompetitors[it->last].RegNr != number) {
    hash.Rebuild(session);
    it = hash.indexes.constFind(number);
    if (it == hash.indexes.constEnd()) return nullptr;
  }
  return &it.value();
}

int32_t FindByNumber(Session& session, const QString& number, int32_t classNr) {
  const NumberEntry* entry = FindEntry(session, number);
  if (!entry) return -1;
  if (MatchesClass(session.LiveCompetitors[entry->last], classNr)) return entry->last;
  // Cars sharing a number (one per class) are rare: only then is the table walked.
  return entry->count > 1 ? ScanForNumber(session, number, classNr) : -1;
}

int32_t AppendCompetitor(Session& session, TCompetitorInfo car) {
  CarNumberIndex& hash = Hash(session);
  if (!hash.InStep(session)) hash.Rebuild(session);
  const QString number = car.RegNr;
  session.LiveCompetitors.Append(std::move(car));
  const int32_t index = session.LiveCompetitors.High();
  hash.Add(number, index);
  hash.elements = std::as_const(session.LiveCompetitors).begin();
  hash.length = session.LiveCompetitors.Length();
  return index;
}

}  // namespace

void CompetitorTableChanged(Session& session) {
  // Nothing to forget before the first lookup.
  if (session.Derived.CarNumbers) session.Derived.CarNumbers->Forget();
  // Cars moved or left: the track orders' copy of the field no longer matches it.
  ForgetTrackOrderCars(session);
}

int32_t GetCompetitorIndex(Session& session, const QString& Number, int32_t ClassNr, bool Create,
                           int32_t TransponderID) {
  if (TrimView(Number).isEmpty()) return -1;
  const int32_t found = FindByNumber(session, Number, ClassNr);
  if (found >= 0 || !Create) return found;
  if (session.LiveCompetitors.Length() >= kMaxCompetitors)
    throw ESessionLimit(
        QStringLiteral("Car \"%1\" refused: a session holds at most %2 cars").arg(Number).arg(kMaxCompetitors));

  TCompetitorInfo car;
  car.NumberBitmap.reset();
  car.RegNr = Number;
  car.Number = Number;
  car.TransponderID = TransponderID;
  car.ClassNr = -1;
  car.Marker = -1;
  car.ElapsedTime = -1;
  car.StintStartTime = -1;
  car.Laps = 0;
  car.CurrentLap = 0;
  car.Status = QStringLiteral("IN PIT");
  car.LineChartColumn = 0;
  car.Telemetry.LineIndex = std::max(GetTimeLineIndex(session, CurrentSettings().PitInLine, false), 0);
  car.Telemetry.SectionIndex = FindSection(session, CurrentSettings().PitLaneSection);

  // The car joins the table whole, and its message waits until it has: a message box lets other
  // events run, which must find the car complete. A file error still leaves the car registered, so
  // that the next packet does not try again and fail again.
  QString message;
  try {
    if (Number != QLatin1String("PPS")) LoadCarDefaults(session, car, message);
  } catch (...) {
    AppendCompetitor(session, std::move(car));
    throw;
  }
  const int32_t index = AppendCompetitor(session, std::move(car));
  if (!message.isEmpty()) ShowModelMessage(message);
  return index;
}

int32_t FindCompetitorsByNumber(Session& session, const QString& Number, DynArray<int32_t>& Indexes, int32_t ClassNr) {
  if (!FindEntry(session, Number)) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = session.LiveCompetitors[i];
    if (car.RegNr != Number || !MatchesClass(car, ClassNr)) continue;
    if (count < Indexes.Length()) Indexes[count] = i;
    ++count;
  }
  return count;
}

int32_t FindTeamDriver(const QString& Name, TCompetitorInfo& Competitor) {
  for (int32_t i = 0; i < Competitor.Drivers.Length(); ++i)
    if (Competitor.Drivers[i].FullName == Name) return i;
  TTeamDriver driver;
  driver.FullName = Name;
  Competitor.Drivers.Append(std::move(driver));
  return Competitor.Drivers.High();
}
