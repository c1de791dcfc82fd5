#include "store/BlockCodec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <QStringDecoder>
#include <QStringEncoder>

#include "model/CompetitorRecords.h"
#include "model/SessionLimits.h"
#include "platform/Errors.h"

// Record images are little-endian; numbers are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the snapshot codec copies numbers as stored");

namespace {

[[noreturn]] void ReadError() { throw EInOutError(QStringLiteral("Stream read error")); }

[[noreturn]] void Unsupported(FieldKind kind) {
  throw EInOutError(QStringLiteral("Unsupported field type %1").arg(QLatin1String(FieldKindName(kind))));
}

constexpr int32_t kMaxShortCount = 65535;

// Numbers whose image is their memory, element arrays of which can be copied in one go.
bool IsPlainNumber(FieldKind kind) {
  switch (kind) {
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
    case FieldKind::Double: return true;
    default: return false;
  }
}

// ---- Smallest encoding of a value: what one element of an array needs at least ----

int64_t ComputeMinSize(const TypeDescriptor& type, bool shortCounts);

int64_t ComputeRecordMinSize(const RecordDescriptor& record, bool shortCounts) {
  int64_t size = 0;
  for (const FieldDescriptor& field : record.fields) size += ComputeMinSize(*field.type, shortCounts);
  return size;
}

int64_t ComputeMinSize(const TypeDescriptor& type, bool shortCounts) {
  switch (type.kind) {
    case FieldKind::String:
    case FieldKind::DynArray: return shortCounts ? 2 : 4;
    case FieldKind::Record: return ComputeRecordMinSize(*type.record, shortCounts);
    case FieldKind::StaticArray: return int64_t(type.count) * ComputeMinSize(*type.element, shortCounts);
    case FieldKind::Variant: return 1;  // never decoded; any positive size keeps the count check sound
    default: return type.width;
  }
}

// Every layout's smallest encoding, worked out once: arrays of laps and sections ask for it often.
struct MinSizeTable {
  std::vector<std::pair<const RecordDescriptor*, std::array<int64_t, 2>>> entries;

  MinSizeTable() {
    for (const RecordDescriptor* record : AllRecordDescriptors())
      entries.push_back({record, {ComputeRecordMinSize(*record, false), ComputeRecordMinSize(*record, true)}});
  }
};

int64_t MinSize(const TypeDescriptor& type, bool shortCounts) {
  if (type.kind == FieldKind::Record) {
    static const MinSizeTable table;
    for (const auto& [record, sizes] : table.entries)
      if (record == type.record) return sizes[shortCounts ? 1 : 0];
  }
  return ComputeMinSize(type, shortCounts);
}

// ---- Plans: each layout flattened once into steps over the C++ record ----

// The stream walks the layouts millions of times for a long race; a plan knows where each field
// sits in the C++ object and copies neighbouring numbers that lie together in memory in one go.

enum class StepCode : uint8_t { Raw, Bool, Text, Record, List, Other };

struct Plan;

struct Step {
  StepCode code = StepCode::Other;
  int32_t offset = 0;  // in the C++ object
  int32_t width = 0;   // Raw: bytes copied
  const TypeDescriptor* type = nullptr;
  // Record: its plan; List of records: the element's. Found on first use, from a real object.
  mutable std::atomic<const Plan*> plan{nullptr};
};

struct Plan {
  std::unique_ptr<Step[]> steps;
  size_t count = 0;
};

StepCode CodeOf(FieldKind kind) {
  if (IsPlainNumber(kind) || kind == FieldKind::Bytes) return StepCode::Raw;
  switch (kind) {
    case FieldKind::Bool: return StepCode::Bool;
    case FieldKind::String: return StepCode::Text;
    case FieldKind::Record: return StepCode::Record;
    case FieldKind::DynArray:
    case FieldKind::StaticArray: return StepCode::List;
    default: return StepCode::Other;
  }
}

std::unique_ptr<Plan> BuildPlan(const RecordDescriptor& record, const void* instance) {
  auto plan = std::make_unique<Plan>();
  plan->steps = std::make_unique<Step[]>(record.fields.size());
  const char* base = static_cast<const char*>(instance);
  for (const FieldDescriptor& field : record.fields) {
    const StepCode code = CodeOf(field.type->kind);
    const int32_t offset = int32_t(static_cast<const char*>(field.Address(instance)) - base);
    if (code == StepCode::Raw && plan->count > 0) {
      Step& last = plan->steps[plan->count - 1];
      if (last.code == StepCode::Raw && last.offset + last.width == offset) {
        last.width += field.type->width;
        continue;
      }
    }
    Step& step = plan->steps[plan->count++];
    step.code = code;
    step.offset = offset;
    step.width = field.type->width;
    step.type = field.type;
  }
  return plan;
}

// The plan of a layout, made from the first object of it that is met.
const Plan& PlanOf(const RecordDescriptor& record, const void* instance) {
  static std::mutex mutex;
  static std::vector<std::pair<const RecordDescriptor*, std::unique_ptr<Plan>>> plans;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [layout, plan] : plans)
    if (layout == &record) return *plan;
  plans.emplace_back(&record, BuildPlan(record, instance));
  return *plans.back().second;
}

const Plan& ChildPlan(const Step& step, const RecordDescriptor& record, const void* instance) {
  const Plan* plan = step.plan.load(std::memory_order_acquire);
  if (!plan) {
    plan = &PlanOf(record, instance);
    step.plan.store(plan, std::memory_order_release);
  }
  return *plan;
}

// ---- The walk both directions share ----

// A value's kind and a record's steps lead to the same calls whether the bytes go out or come in;
// Side (Encoder or Decoder) moves them: Raw, Bool, String, ObjectRef and Elements.
// Ptr is const void* when writing, void* when reading.
template <class Side, class Ptr>
class PlanWalker {
 public:
  void Value(const TypeDescriptor& type, Ptr at) {
    switch (type.kind) {
      case FieldKind::Int8:
      case FieldKind::Int16:
      case FieldKind::Int32:
      case FieldKind::Int64:
      case FieldKind::UInt8:
      case FieldKind::UInt16:
      case FieldKind::Double:
      case FieldKind::Bytes: side().Raw(at, type.width); return;
      case FieldKind::Bool: side().Bool(at); return;
      case FieldKind::String: side().String(at); return;
      case FieldKind::Record: Record(PlanOf(*type.record, at), at); return;
      case FieldKind::DynArray:
      case FieldKind::StaticArray: side().Elements(type, nullptr, at); return;
      case FieldKind::ObjectRef: side().ObjectRef(at); return;
      case FieldKind::Variant: break;
    }
    Unsupported(type.kind);
  }

 protected:
  void Record(const Plan& plan, Ptr record) {
    using Byte = std::conditional_t<std::is_const_v<std::remove_pointer_t<Ptr>>, const char, char>;
    Byte* base = static_cast<Byte*>(record);
    for (size_t i = 0; i < plan.count; ++i) {
      const Step& step = plan.steps[i];
      Byte* at = base + step.offset;
      switch (step.code) {
        case StepCode::Raw: side().Raw(at, step.width); break;
        case StepCode::Bool: side().Bool(at); break;
        case StepCode::Text: side().String(at); break;
        case StepCode::Record: Record(ChildPlan(step, *step.type->record, at), at); break;
        case StepCode::List: side().Elements(*step.type, &step, at); break;
        case StepCode::Other: Value(*step.type, at); break;
      }
    }
  }

  // Elements first .. first + count - 1 (count > 0) of a list; step: the field's step when the list
  // is a record field (its element plan is kept there).
  void Items(const TypeDescriptor& type, const Step* step, Ptr array, int32_t first, int32_t count) {
    const TypeDescriptor& element = *type.element;
    const int32_t end = first + count;
    if (IsPlainNumber(element.kind)) {
      side().Raw(ElementAt(type, array, first), int64_t(count) * element.width);
    } else if (element.kind == FieldKind::Record) {
      const void* at = ElementAt(type, array, first);
      const Plan& plan = step ? ChildPlan(*step, *element.record, at) : PlanOf(*element.record, at);
      for (int32_t i = first; i < end; ++i) {
        Record(plan, ElementAt(type, array, i));
        side().AfterRecord(element, ElementAt(type, array, i));
      }
    } else {
      for (int32_t i = first; i < end; ++i) Value(element, ElementAt(type, array, i));
    }
  }

  // Calls f(first, count) for each run of elements with storage of a lap list, in order.
  template <class F>
  static void ForEachRun(const TypeDescriptor& type, const void* array, int32_t length, F&& f) {
    for (int32_t i = 0; i < length;) {
      if (!type.isStored(array, i)) {
        ++i;
        continue;
      }
      int32_t end = i + 1;
      while (end < length && type.isStored(array, end)) ++end;
      f(i, end - i);
      i = end;
    }
  }

  // Called after each record of a list; the decoder's shares what a car repeats.
  void AfterRecord(const TypeDescriptor&, Ptr) {}

  // Writing reads the elements through the const accessor: it makes nothing in the model.
  static Ptr ElementAt(const TypeDescriptor& type, Ptr array, int32_t index) {
    if constexpr (std::is_same_v<Ptr, const void*>)
      return type.constElementAt(array, index);
    else
      return type.elementAt(array, index);
  }

 private:
  Side& side() { return static_cast<Side&>(*this); }
};

// ---- Writing ----

class Encoder : public PlanWalker<Encoder, const void*> {
  friend class PlanWalker<Encoder, const void*>;

 public:
  Encoder(ByteWriter& writer, uint8_t flags, bool gaps)
      : writer_(writer), utf8_(flags & kBlockFlagUtf8Texts), shortCounts_(flags & kBlockFlagShortCounts), gaps_(gaps) {}
  // The count a dynamic array's elements follow.
  void ListCount(int64_t count) { Count(count); }

 private:
  void Raw(const void* at, int64_t width) { writer_.Append(at, width); }

  void Bool(const void* at) {
    const uint8_t byte = *static_cast<const bool*>(at) ? 1 : 0;
    writer_.Append(&byte, 1);
  }

  // A handle means nothing to another program: the bytes are there, their value is not.
  void ObjectRef(const void*) { writer_.AppendZeros(4); }

  void Count(int64_t count) {
    if (shortCounts_) {
      if (count > kMaxShortCount)
        throw EInOutError(QStringLiteral("Invalid dynamic array size %1 (max %2)").arg(count).arg(kMaxShortCount));
      const uint16_t word = static_cast<uint16_t>(count);
      writer_.Append(&word, 2);
    } else {
      const int32_t value = static_cast<int32_t>(count);
      writer_.Append(&value, 4);
    }
  }

  void String(const void* at) {
    const QString& text = *static_cast<const QString*>(at);
    if (utf8_) {
      QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
      const QByteArray bytes = encoder.encode(text);
      if (encoder.hasError()) throw EInOutError(QStringLiteral("UnicodeToUtf8 failed!"));
      Count(bytes.size());
      writer_.Append(bytes.constData(), bytes.size());
      return;
    }
    Count(text.size());
    // constData, not utf16: that one gives a literal or raw text a copy of its own, a write into the
    // model that encoders on other threads may be reading.
    if (!text.isEmpty()) writer_.Append(text.constData(), text.size() * 2);
  }

  void Elements(const TypeDescriptor& type, const Step* step, const void* at) {
    const int32_t length = type.length(at);
    if (type.kind == FieldKind::DynArray) Count(length);
    if (length == 0) return;
    if (gaps_ && type.isStored) {
      // The runs of stored elements, each as its first index, its count and its elements.
      int32_t runs = 0;
      ForEachRun(type, at, length, [&runs](int32_t, int32_t) { ++runs; });
      Count(runs);
      ForEachRun(type, at, length, [&](int32_t first, int32_t count) {
        Count(first);
        Count(count);
        Items(type, step, at, first, count);
      });
      return;
    }
    Items(type, step, at, 0, length);
  }

  ByteWriter& writer_;
  bool utf8_;
  bool shortCounts_;
  bool gaps_;
};

// ---- Sizing ----

// The bytes the encoder will write for a value, found by the same walk without writing: lets the
// writer take its whole buffer at once instead of doubling it (each doubling copied everything).
// UTF-8 texts are counted at three bytes a unit, an upper bound; the writer gives back what is
// left over.
// Both versions are sized in one walk: the whole lists of version 1 and the stored runs of version 2.
class Sizer : public PlanWalker<Sizer, const void*> {
  friend class PlanWalker<Sizer, const void*>;

 public:
  explicit Sizer(uint8_t flags)
      : flags_(flags), utf8_(flags & kBlockFlagUtf8Texts), countWidth_(flags & kBlockFlagShortCounts ? 2 : 4) {}
  int64_t Total() const { return total_; }
  int64_t GapsTotal() const { return total_ - unstored_ + gapOverhead_; }
  int64_t Total(bool gaps) const { return gaps ? GapsTotal() : Total(); }

 private:
  void Raw(const void*, int64_t width) { total_ += width; }
  void Bool(const void*) { total_ += 1; }
  void ObjectRef(const void*) { total_ += 4; }
  void String(const void* at) {
    const QString& text = *static_cast<const QString*>(at);
    total_ += countWidth_ + int64_t(text.size()) * (utf8_ ? 3 : 2);
  }
  void Elements(const TypeDescriptor& type, const Step* step, const void* at) {
    const int32_t length = type.length(at);
    if (type.kind == FieldKind::DynArray) total_ += countWidth_;
    if (length == 0) return;
    if (!type.isStored) {
      Items(type, step, at, 0, length);
      return;
    }
    // Stored elements count in both versions; the rest, each a zero element, in version 1 only.
    int64_t stored = 0;
    int32_t gap = -1;
    gapOverhead_ += countWidth_;
    ForEachRun(type, at, length, [&](int32_t first, int32_t count) {
      if (first > 0 && gap < 0) gap = first - 1;
      gapOverhead_ += 2 * countWidth_;
      stored += count;
      Items(type, step, at, first, count);
    });
    if (stored == length) return;
    if (gap < 0) gap = length - 1;
    Sizer zero(flags_);
    zero.Value(*type.element, type.constElementAt(at, gap));
    const int64_t zeros = (length - stored) * zero.Total();
    total_ += zeros;
    unstored_ += zeros;
  }

  uint8_t flags_;
  bool utf8_;
  int64_t countWidth_;
  int64_t total_ = 0;        // version 1
  int64_t unstored_ = 0;     // of total_, the zero elements version 2 leaves out
  int64_t gapOverhead_ = 0;  // what version 2 adds: run counts, first indexes and lengths
};

// Version 2 only where the whole lists would take more than twice its bytes: a session as it comes
// from a race keeps version 1, which every station reads; gaps of thousands of laps go as runs.
bool WriteGaps(int64_t whole, int64_t gaps) { return whole > 2 * gaps; }
bool WriteGaps(const Sizer& sizer) { return WriteGaps(sizer.Total(), sizer.GapsTotal()); }

// ---- Reading ----

// Short texts met before, so that the thousands of "G" and "S1" of a long race share one copy.
class TextCache {
 public:
  static constexpr int32_t kMaxLength = 16;

  QString Get(const char* bytes, int32_t length) {
    char16_t units[kMaxLength];
    std::memcpy(units, bytes, size_t(length) * 2);
    // Millions of texts in a day's race, nearly all met just before: a slot chosen by a cheap hash
    // answers most of them without the map's hashing and probing.
    uint32_t hash = uint32_t(length);
    for (int32_t i = 0; i < length; ++i) hash = hash * 31 + units[i];
    QString& recent = recent_[(hash ^ (hash >> 10)) % kRecentSlots];
    if (recent.size() == length && std::memcmp(recent.constData(), units, size_t(length) * 2) == 0) return recent;
    const std::u16string_view key(units, size_t(length));
    if (const auto found = texts_.find(key); found != texts_.end()) {
      recent = found->second;
      return recent;
    }
    QString text(reinterpret_cast<const QChar*>(units), length);
    if (texts_.size() < kMaxEntries)
      texts_.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(length)), text);
    recent = text;
    return text;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  static constexpr uint32_t kRecentSlots = 1024;
  // The keys look into the texts held as values, which never move their characters.
  std::unordered_map<std::u16string_view, QString> texts_;
  std::array<QString, kRecentSlots> recent_;
};

// Whether two values would encode to the same bytes: numbers compared as their images.
bool SameValue(const TypeDescriptor& type, const void* a, const void* b);

bool SameRecord(const Plan& plan, const char* a, const char* b) {
  for (size_t i = 0; i < plan.count; ++i) {
    const Step& step = plan.steps[i];
    const char* x = a + step.offset;
    const char* y = b + step.offset;
    switch (step.code) {
      case StepCode::Raw:
        if (std::memcmp(x, y, size_t(step.width)) != 0) return false;
        break;
      case StepCode::Bool:
        if (*reinterpret_cast<const bool*>(x) != *reinterpret_cast<const bool*>(y)) return false;
        break;
      case StepCode::Text:
        if (*reinterpret_cast<const QString*>(x) != *reinterpret_cast<const QString*>(y)) return false;
        break;
      case StepCode::Record:
        if (!SameRecord(ChildPlan(step, *step.type->record, x), x, y)) return false;
        break;
      case StepCode::List:
      case StepCode::Other:
        if (!SameValue(*step.type, x, y)) return false;
        break;
    }
  }
  return true;
}

bool SameValue(const TypeDescriptor& type, const void* a, const void* b) {
  switch (type.kind) {
    case FieldKind::String: return *static_cast<const QString*>(a) == *static_cast<const QString*>(b);
    case FieldKind::Bool: return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
    case FieldKind::Record:
      return SameRecord(PlanOf(*type.record, a), static_cast<const char*>(a), static_cast<const char*>(b));
    case FieldKind::ObjectRef: return true;  // never written
    case FieldKind::Variant: return false;
    case FieldKind::DynArray:
    case FieldKind::StaticArray: {
      const int32_t length = type.length(a);
      if (length != type.length(b)) return false;
      const TypeDescriptor& element = *type.element;
      const Plan* plan = nullptr;  // a list of records: its element's plan, found once
      for (int32_t i = 0; i < length; ++i) {
        const bool stored = !type.isStored || type.isStored(a, i);
        if (type.isStored && stored != type.isStored(b, i)) return false;
        if (!stored) continue;
        const void* x = type.constElementAt(a, i);
        const void* y = type.constElementAt(b, i);
        if (element.kind == FieldKind::Record) {
          if (!plan) plan = &PlanOf(*element.record, x);
          if (!SameRecord(*plan, static_cast<const char*>(x), static_cast<const char*>(y))) return false;
        } else if (!SameValue(element, x, y)) {
          return false;
        }
      }
      return true;
    }
    default: return std::memcmp(a, b, size_t(type.width)) == 0;
  }
}

// A car's best laps are copies of its laps, whose section times and crossings the live model
// shares with the lap; the stream writes them twice. A best lap whose lists are the same as its
// lap's shares them again, so that a day's race does not take its laps' records twice over.
void ShareBestLapLists(TCompetitorInfo& car) {
  const TLapTimesArray& laps = car.LapTimes;
  static const TypeDescriptor& sections = *RecordDescriptorOf<TLapTimes>().Find("SectionTimes")->type;
  static const TypeDescriptor& crossings = *RecordDescriptorOf<TLapTimes>().Find("Crossings")->type;
  for (int32_t i = 0; i < car.BestLaps.Length(); ++i) {
    if (!car.BestLaps.IsStored(i)) continue;
    TLapTimes& best = car.BestLaps[i];
    if (!laps.IsStored(best.Lap)) continue;
    const TLapTimes& lap = laps[best.Lap];
    if (!best.SectionTimes.IsEmpty() && !best.SectionTimes.SharesWith(lap.SectionTimes) &&
        SameValue(sections, &best.SectionTimes, &lap.SectionTimes))
      best.SectionTimes = lap.SectionTimes;
    if (!best.Crossings.IsEmpty() && !best.Crossings.SharesWith(lap.Crossings) &&
        SameValue(crossings, &best.Crossings, &lap.Crossings))
      best.Crossings = lap.Crossings;
  }
}

class Decoder : public PlanWalker<Decoder, void*> {
  friend class PlanWalker<Decoder, void*>;

 public:
  Decoder(ByteReader& reader, uint8_t flags, bool gaps)
      : reader_(reader), utf8_(flags & kBlockFlagUtf8Texts), shortCounts_(flags & kBlockFlagShortCounts), gaps_(gaps) {}

 private:
  void Raw(void* at, int64_t width) { reader_.Read(at, width); }

  void Bool(void* at) {
    uint8_t byte = 0;
    reader_.Read(&byte, 1);
    *static_cast<bool*>(at) = byte != 0;
  }

  void ObjectRef(void* at) {
    reader_.Skip(4);
    static_cast<NumberPictureRef*>(at)->reset();
  }

  // A count, index or length as it was written.
  int64_t RawCount() {
    if (shortCounts_) {
      uint16_t word = 0;
      reader_.Read(&word, 2);
      return word;
    }
    int32_t value = 0;
    reader_.Read(&value, 4);
    return value;
  }

  // A count or length, refused unless the bytes left can hold that many items of minSize bytes.
  int32_t Count(int64_t minSize) {
    const int64_t count = RawCount();
    if (count < 0 || !reader_.Has(count * std::max<int64_t>(minSize, 1))) ReadError();
    return static_cast<int32_t>(count);
  }

  void String(void* at) { *static_cast<QString*>(at) = Text(); }

  QString Text() {
    if (utf8_) {
      const int32_t length = Count(1);
      if (length == 0) return {};
      const char* bytes = reader_.Take(length);
      QStringDecoder decoder(QStringConverter::Utf8,
                             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
      QString text = decoder.decode(QByteArrayView(bytes, length));
      if (decoder.hasError()) throw EInOutError(QStringLiteral("Utf8ToUnicode failed!"));
      return text;
    }
    const int32_t length = Count(2);
    if (length == 0) return {};
    const char* bytes = reader_.Take(int64_t(length) * 2);
    if (length <= TextCache::kMaxLength) return texts_.Get(bytes, length);
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, size_t(length) * 2);
    return text;
  }

  void AfterRecord(const TypeDescriptor& element, void* at) {
    if (element.record == &RecordDescriptorOf<TCompetitorInfo>()) ShareBestLapLists(*static_cast<TCompetitorInfo*>(at));
  }

  // The lists a session's size rests on are held to its bounds before they are sized, so a small
  // block cannot make millions of empty laps.
  static void CheckSessionLimits(const TypeDescriptor& element, int32_t length) {
    if (element.kind != FieldKind::Record) return;
    if (element.record == &RecordDescriptorOf<TCompetitorInfo>())
      CheckSessionLimit(length, kMaxCompetitors, QStringLiteral("cars"));
    else if (element.record == &RecordDescriptorOf<TLapTimes>())
      CheckSessionLimit(length, kMaxLapEntries, QStringLiteral("laps of one car"));
    else if (element.record == &RecordDescriptorOf<TSectionTimes>())
      CheckSessionLimit(length, kMaxSectionEntries, QStringLiteral("section times of one lap"));
    else if (element.record == &RecordDescriptorOf<TSectionData>())
      CheckSessionLimit(length, kMaxSectionEntries, QStringLiteral("sections"));
  }

  // A lap list of version 2: its length, which costs no bytes and so is held to the lap bound
  // alone, then runs in rising order inside it; the elements between them stay without storage.
  void Runs(const TypeDescriptor& type, const Step* step, void* at) {
    const int64_t length = RawCount();
    if (length < 0) ReadError();
    CheckSessionLimit(length, kMaxLapEntries, QStringLiteral("laps of one car"));
    CheckSessionLimits(*type.element, int32_t(length));
    type.setLength(at, int32_t(length));
    if (length == 0) return;
    const int64_t countWidth = shortCounts_ ? 2 : 4;
    const int32_t runs = Count(2 * countWidth);
    const int64_t elementSize = MinSize(*type.element, shortCounts_);
    int64_t next = 0;
    for (int32_t r = 0; r < runs; ++r) {
      const int64_t first = RawCount();
      const int32_t count = Count(elementSize);
      if (first < next || count == 0 || first + count > length) ReadError();
      Items(type, step, at, int32_t(first), count);
      next = first + count;
    }
  }

  void Elements(const TypeDescriptor& type, const Step* step, void* at) {
    if (gaps_ && type.isStored) {
      Runs(type, step, at);
      return;
    }
    int32_t length = 0;
    if (type.kind == FieldKind::DynArray) {
      length = Count(MinSize(*type.element, shortCounts_));
      CheckSessionLimits(*type.element, length);
      type.setLength(at, length);
    } else {
      length = type.count;
    }
    if (length == 0) return;
    Items(type, step, at, 0, length);
  }

  ByteReader& reader_;
  bool utf8_;
  bool shortCounts_;
  bool gaps_;
  TextCache texts_;
};

}  // namespace

// ---- ByteWriter, ByteReader ----

namespace {

// A day-long race makes a buffer of a few hundred MB. Touched page by page, its first writes
// fault in tens of thousands of 4 KiB pages, which costs more than the encoding itself; large
// pages cut that 512-fold. Only a hint: where the system has none the pages stay small.
void AdviseLargePages([[maybe_unused]] char* data, [[maybe_unused]] qsizetype size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  if (size < qsizetype(4 * kLarge)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

ByteWriter::ByteWriter(QByteArray& out) : out_(&out), used_(out.size()) {
  capacity_ = out_->size();
  data_ = capacity_ > 0 ? out_->data() : nullptr;
}

void ByteWriter::Grow(qsizetype count) {
  if (!out_) throw EInOutError(QStringLiteral("Stream write error"));
  const qsizetype wanted = std::max({capacity_ * 2, used_ + count, qsizetype(64 * 1024)});
  out_->resize(wanted);
  data_ = out_->data();
  capacity_ = wanted;
}

void ByteWriter::Reserve(qsizetype count) {
  if (count <= capacity_ - used_ || !out_) return;
  out_->resize(used_ + count);
  data_ = out_->data();
  capacity_ = used_ + count;
  AdviseLargePages(data_ + used_, count);
}

void ByteWriter::Finish() {
  if (!out_) return;
  if (out_->size() != used_) out_->resize(used_);
  capacity_ = used_;
  data_ = capacity_ > 0 ? out_->data() : nullptr;
}

namespace {

// What a stream's window takes from its source at least: few calls, little memory.
constexpr qsizetype kWindowPiece = qsizetype(256) << 10;

}  // namespace

void ByteReader::SetPosition(qsizetype position) {
  if (position >= base_ && position <= base_ + size_) {
    position_ = position - base_;
    return;
  }
  // Out of the window: nothing of the stream is left to read.
  source_ = nullptr;
  data_ = nullptr;
  base_ = position;
  size_ = position_ = 0;
}

bool ByteReader::Fetch(int64_t count) {
  // A stream of at most limit_ bytes cannot hold more than what it has left of them.
  if (!source_ || count < 0 || count > limit_ - Position()) return false;
  const qsizetype held = size_ - position_;
  if (held > 0 && position_ > 0) std::memmove(window_.data(), data_ + position_, size_t(held));
  base_ += position_;
  position_ = 0;
  size_ = held;
  while (size_ < count) {
    if (size_ == window_.size()) {
      // The window grows with the bytes that really came, not with what a count claims.
      const qsizetype grown = std::max(kWindowPiece, std::min<qsizetype>(qsizetype(count), window_.size() * 2));
      QByteArray larger(grown, Qt::Uninitialized);
      if (size_ > 0) std::memcpy(larger.data(), window_.constData(), size_t(size_));
      window_ = std::move(larger);
    }
    // Never more than the limit allows: the source is not read past it.
    const qsizetype room = qsizetype(std::min<int64_t>(window_.size() - size_, limit_ - base_ - size_));
    if (room <= 0) break;
    const qsizetype filled = source_->Fill(window_.data() + size_, room);
    if (filled <= 0) break;
    size_ += filled;
  }
  data_ = window_.constData();
  return size_ >= count;
}

void ByteReader::Need(qsizetype count) {
  if (!Fetch(count)) ReadError();
}

// ---- Blocks ----

namespace {

void AppendHeader(ByteWriter& writer, uint8_t flags, bool gaps) {
  const uint16_t version = gaps ? kBlockVersionGaps : kBlockVersion;
  const uint8_t header[kBlockHeaderSize] = {kBlockFormatMark, flags, uint8_t(version & 0xFF), uint8_t(version >> 8)};
  writer.Append(header, kBlockHeaderSize);
}

}  // namespace

bool WriteBlock(ByteWriter& writer, const TypeDescriptor& type, const void* value, uint8_t flags, QString* error) {
  const qsizetype start = writer.Size();
  try {
    Sizer sizer(flags);
    sizer.Value(type, value);
    const bool gaps = WriteGaps(sizer);
    AppendHeader(writer, flags, gaps);
    Encoder(writer, flags, gaps).Value(type, value);
    return true;
  } catch (const Exception& e) {
    writer.Truncate(start);
    if (error) *error = e.Message();
    return false;
  }
}

namespace {

// Runs work(0 .. count - 1) on up to `threads` threads, this one among them. work must not raise.
template <class Work>
void RunOnThreads(int threads, int32_t count, const Work& work) {
  std::atomic<int32_t> next{0};
  const auto run = [&] {
    for (int32_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < std::min<int64_t>(threads, count); ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there are, and this one, share the rest.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

// The encoded size of each element of a list of records, in the block's version, which is chosen
// as WriteBlock chooses it: from the list's count and elements.
struct ElementSizes {
  std::vector<int64_t> sizes;
  bool gaps = false;
  bool sized = false;  // false: an element cannot be written (WriteBlock tells which field)
};

ElementSizes SizeElements(const TypeDescriptor& type, const void* array, int threads, uint8_t flags) {
  const int32_t length = type.length(array);
  const TypeDescriptor& element = *type.element;
  ElementSizes result;
  result.sizes.assign(size_t(length), -1);
  std::vector<int64_t> gapSizes(size_t(length), -1);
  RunOnThreads(threads, length, [&](int32_t i) {
    try {
      Sizer sizer(flags);
      sizer.Value(element, type.constElementAt(array, i));
      result.sizes[size_t(i)] = sizer.Total();
      gapSizes[size_t(i)] = sizer.GapsTotal();
    } catch (const std::exception&) {
      // The size stays -1: the block is then written on one thread, whose error names the field.
    }
  });
  const int64_t countWidth = flags & kBlockFlagShortCounts ? 2 : 4;
  int64_t whole = countWidth, withGaps = countWidth;
  for (int32_t i = 0; i < length; ++i) {
    if (result.sizes[size_t(i)] < 0) return result;
    whole += result.sizes[size_t(i)];
    withGaps += gapSizes[size_t(i)];
  }
  result.gaps = WriteGaps(whole, withGaps);
  if (result.gaps) result.sizes.swap(gapSizes);
  result.sized = true;
  return result;
}

}  // namespace

bool WriteBlockInParallel(ByteWriter& writer, const TypeDescriptor& type, const void* value, int threads, uint8_t flags,
                          QString* error) {
  const bool list = type.kind == FieldKind::DynArray && type.element && type.element->kind == FieldKind::Record;
  const int32_t length = list ? type.length(value) : 0;
  if (threads < 2 || length < 2 || (flags & kBlockFlagUtf8Texts)) return WriteBlock(writer, type, value, flags, error);
  const TypeDescriptor& element = *type.element;
  const void* array = value;

  // Every element's size first, so each is written straight to its place.
  ElementSizes sized = SizeElements(type, value, threads, flags);
  if (!sized.sized) return WriteBlock(writer, type, value, flags, error);  // it reports the field
  const bool gaps = sized.gaps;
  std::vector<int64_t>& sizes = sized.sizes;
  std::vector<int64_t> offsets(static_cast<size_t>(length));
  int64_t total = 0;
  for (int32_t i = 0; i < length; ++i) {
    offsets[size_t(i)] = total;
    total += sizes[size_t(i)];
  }

  const qsizetype start = writer.Size();
  std::mutex failureLock;
  QString failure;
  std::atomic<bool> sizesHeld{true};
  try {
    AppendHeader(writer, flags, gaps);
    Encoder(writer, flags, gaps).ListCount(length);
    char* elements = writer.Claim(qsizetype(total));
    RunOnThreads(threads, length, [&](int32_t i) {
      try {
        ByteWriter place(elements + offsets[size_t(i)], qsizetype(sizes[size_t(i)]));
        Encoder(place, flags, gaps).Value(element, type.constElementAt(array, i));
        if (place.Size() != sizes[size_t(i)]) sizesHeld = false;
      } catch (const EInOutError&) {
        sizesHeld = false;  // more than its size: written again in one piece, which reports it
      } catch (const Exception& e) {
        const std::lock_guard<std::mutex> guard(failureLock);
        if (failure.isEmpty()) failure = e.Message();
      } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> guard(failureLock);
        if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
      }
    });
  } catch (const Exception& e) {
    failure = e.Message();
  }
  if (!failure.isEmpty()) {
    writer.Truncate(start);
    if (error) *error = failure;
    return false;
  }
  if (!sizesHeld) {
    writer.Truncate(start);
    return WriteBlock(writer, type, value, flags, error);
  }
  return true;
}

struct ListBlockWriter::Sizes : ElementSizes {};

ListBlockWriter::ListBlockWriter(const TypeDescriptor& type, const void* value, int threads, uint8_t flags)
    : type_(type), value_(value), threads_(std::max(1, threads)), flags_(flags) {
  if (type.kind != FieldKind::DynArray || !type.element || type.element->kind != FieldKind::Record)
    throw EInOutError(QStringLiteral("Stream write error"));
  length_ = type.length(value);
  sizes_ = std::make_unique<Sizes>(Sizes{SizeElements(type, value, threads_, flags)});
}

ListBlockWriter::~ListBlockWriter() = default;

int64_t ListBlockWriter::ElementSize(int32_t index) const { return sizes_->sizes.at(size_t(index)); }

int64_t ListBlockWriter::BlockBytes() const {
  if (!sizes_->sized) return -1;
  int64_t bytes = kBlockHeaderSize + (flags_ & kBlockFlagShortCounts ? 2 : 4);
  for (const int64_t size : sizes_->sizes) bytes += size;
  return bytes;
}

bool ListBlockWriter::Head(QByteArray& out, QString* error) const {
  if (!sizes_->sized) {
    // The first element that cannot be sized is the one the whole block would fail at.
    for (int32_t i = 0; i < length_; ++i) {
      if (sizes_->sizes[size_t(i)] >= 0) continue;
      QByteArray scratch;
      ByteWriter writer(scratch);
      if (!WriteBlock(writer, *type_.element, type_.constElementAt(value_, i), flags_, error)) return false;
    }
    if (error) *error = QStringLiteral("Stream write error");
    return false;
  }
  try {
    ByteWriter writer(out);
    AppendHeader(writer, flags_, sizes_->gaps);
    Encoder(writer, flags_, sizes_->gaps).ListCount(length_);
    return true;
  } catch (const Exception& e) {
    if (error) *error = e.Message();
    return false;
  }
}

bool ListBlockWriter::Elements(int32_t first, int32_t count, std::vector<QByteArray>& out, QString* error) const {
  if (first < 0 || count < 0 || first > length_ - count || !sizes_->sized) {
    if (error) *error = QStringLiteral("Stream write error");
    return false;
  }
  out.assign(size_t(count), QByteArray());
  std::mutex failureLock;
  QString failure;
  RunOnThreads(threads_, count, [&](int32_t k) {
    const int32_t i = first + k;
    try {
      ByteWriter writer(out[size_t(k)]);
      writer.Reserve(qsizetype(sizes_->sizes[size_t(i)]));
      Encoder(writer, flags_, sizes_->gaps).Value(*type_.element, type_.constElementAt(value_, i));
    } catch (const Exception& e) {
      const std::lock_guard<std::mutex> guard(failureLock);
      if (failure.isEmpty()) failure = e.Message();
    } catch (const std::exception& e) {
      const std::lock_guard<std::mutex> guard(failureLock);
      if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
    }
  });
  if (failure.isEmpty()) return true;
  out.clear();
  if (error) *error = failure;
  return false;
}

int64_t BlockSize(const TypeDescriptor& type, const void* value, uint8_t flags) {
  try {
    Sizer sizer(flags);
    sizer.Value(type, value);
    return kBlockHeaderSize + sizer.Total(WriteGaps(sizer));
  } catch (const Exception&) {
    return kBlockHeaderSize;  // the write itself reports the field it cannot hold
  }
}

bool ReadBlock(ByteReader& reader, const TypeDescriptor& type, void* value, QString* error) {
  const qsizetype start = reader.Position();
  try {
    uint8_t header[kBlockHeaderSize] = {};
    reader.Read(header, kBlockHeaderSize);
    const uint16_t version = uint16_t(header[2] | (header[3] << 8));
    if (header[0] != kBlockFormatMark || (version != kBlockVersion && version != kBlockVersionGaps)) {
      reader.SetPosition(start);
      if (error) *error = QStringLiteral("Unknown block format %1 version %2").arg(header[0]).arg(version);
      return false;
    }
    Decoder(reader, header[1], version == kBlockVersionGaps).Value(type, value);
    return true;
  } catch (const Exception& e) {
    reader.SetPosition(start);
    if (error) *error = e.Message();
    return false;
  }
}
