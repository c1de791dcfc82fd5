/*
 * Compile-time descriptions of the program's record types: for every field a name, a packed-image
 * offset, a width, a kind and a function that finds the member in a live C++ object. TypeOf maps a
 * C++ type to its TypeDescriptor, Field combines that with a member pointer, and a static_assert
 * on Contiguous proves that the table fills the record size without gaps. Each finished table
 * becomes a RecordDescriptor and feeds a further TypeOf specialisation, so nested records must be
 * described before the records that hold them. Callers reach the results through
 * RecordDescriptorOf, TypeDescriptorOf, AllRecordDescriptors and Find. Everything is constexpr
 * data with static storage, so the pointers between descriptors stay valid for the whole run.
 */
#include "model/RecordDescriptors.h"

#include <array>
#include <cstddef>

#include <QString>
#include <QVariant>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/SessionRecords.h"

namespace {

// TypeOf<V>::value describes a field of C++ type V; specialised for every type a record holds.
template <class V>
struct TypeOf;

// Shared base for plain numbers and bool. The width comes from sizeof(V), so here image width and
// memory width agree, which does not hold for the reference types further down. A specialisation
// inherits value and adds nothing.
template <class V, FieldKind Kind>
struct ScalarType {
  static constexpr TypeDescriptor value{Kind, static_cast<int32_t>(sizeof(V))};
};
// The primary TypeOf is declared without a body, so a member whose type has no specialisation, for
// instance float or uint32_t, stops the build inside Field instead of receiving a default width.
// To support a new scalar, add a line here with the matching FieldKind.
template <>
struct TypeOf<int8_t> : ScalarType<int8_t, FieldKind::Int8> {};
template <>
struct TypeOf<int16_t> : ScalarType<int16_t, FieldKind::Int16> {};
template <>
struct TypeOf<int32_t> : ScalarType<int32_t, FieldKind::Int32> {};
template <>
struct TypeOf<int64_t> : ScalarType<int64_t, FieldKind::Int64> {};
template <>
struct TypeOf<uint8_t> : ScalarType<uint8_t, FieldKind::UInt8> {};
template <>
struct TypeOf<uint16_t> : ScalarType<uint16_t, FieldKind::UInt16> {};
template <>
struct TypeOf<bool> : ScalarType<bool, FieldKind::Bool> {};
template <>
struct TypeOf<double> : ScalarType<double, FieldKind::Double> {};

// References in the record image are 4 bytes wide whatever they point at.
template <>
struct TypeOf<QString> {
  // The 4 is the width in the image and not sizeof(QString). Code that copies a field's width in
  // raw bytes out of the live object would therefore be wrong for this kind; the kind has to be
  // checked before the width is used on memory.
  static constexpr TypeDescriptor value{FieldKind::String, 4};
};
template <>
struct TypeOf<NumberPictureRef> {
  // Same width as a string but a separate kind, so code that switches on the kind can tell an
  // object reference from text although both advance the offset by 4.
  static constexpr TypeDescriptor value{FieldKind::ObjectRef, 4};
};
// A variant takes 16 bytes in place; nothing streams one.
template <>
struct TypeOf<QVariant> {
  // As with strings, 16 is the image width, whatever sizeof(QVariant) is. TValuePair shows the
  // effect: its Value starts at 8 and the record ends at 24.
  static constexpr TypeDescriptor value{FieldKind::Variant, 16};
};

// More specialised than the general std::array case further down, so the compiler prefers it for
// uint8_t elements. A raw byte block is thus one Bytes field of N bytes, with no element type and
// no element callbacks to walk.
template <size_t N>
struct TypeOf<std::array<uint8_t, N>> {
  // The width is the byte count itself. In TTeamDriver, for example, Reserved48 must cover 12
  // bytes to take the offset from 48 to the record size of 60.
  static constexpr TypeDescriptor value{FieldKind::Bytes, static_cast<int32_t>(N)};
};

// The container callbacks take void pointers so that one plain function pointer type fits all
// element types. The pointer passed must be the address of an A object, the container itself and
// not its first element; the cast cannot check this.
template <class A>
int32_t DynLength(const void* array) {
  return static_cast<const A*>(array)->Length();
}
// Resizing goes through the container's own SetLength, so what happens to existing elements is
// decided there. Element pointers obtained earlier should be fetched again after this call.
template <class A>
void DynSetLength(void* array, int32_t length) {
  static_cast<A*>(array)->SetLength(length);
}
// Returns the address of the element inside the container, typed as void; the caller has to read
// it according to the element TypeDescriptor stored next to this callback. The index is passed to
// the container's operator[] as it is.
template <class A>
void* DynElementAt(void* array, int32_t index) {
  return &(*static_cast<A*>(array))[index];
}
// Read-only twin of DynElementAt. The cast to const A selects the const operator[], so a caller
// that merely reads, such as one writing a record out, does not go through the container's mutable
// access path.
template <class A>
const void* DynConstElementAt(const void* array, int32_t index) {
  return &(*static_cast<const A*>(array))[index];
}
// Descriptor for any container with value_type, Length, SetLength and both forms of operator[].
// The element type must already have its TypeOf specialisation when this is instantiated.
template <class A>
struct DynArrayType {
  // The values are positional: kind, image width, record layout (none), element type, fixed length
  // (0, since the length varies), then the callbacks for length, resize, mutable access and const
  // access. The width is 4 however many elements the array holds, because the record image has
  // just a reference at that place; the elements are reached through the callbacks.
  static constexpr TypeDescriptor value{FieldKind::DynArray,
                                        4,
                                        nullptr,
                                        &TypeOf<typename A::value_type>::value,
                                        0,
                                        &DynLength<A>,
                                        &DynSetLength<A>,
                                        &DynElementAt<A>,
                                        &DynConstElementAt<A>};
};
// Matches every DynArray by its element type, so arrays nest: a DynArray of DynArray of int32_t
// gets a descriptor whose element descriptor is again a dynamic array, and that one points at
// Int32.
template <class E>
struct TypeOf<DynArray<E>> : DynArrayType<DynArray<E>> {};
// In the stream a lap list is a dynamic array like any other; a block may leave out its elements
// without storage (store/BlockCodec.h).
template <class A>
bool SparseIsStored(const void* array, int32_t index) {
  // Answers for one index whether the list has storage for it. Asking first lets a caller skip an
  // empty slot without touching the element through operator[].
  return static_cast<const A*>(array)->IsStored(index);
}
// Adds one demand to those of DynArrayType: the container must also offer IsStored. The kind stays
// DynArray, so code that does not care about missing elements can treat both alike.
template <class A>
struct SparseType {
  using E = typename A::value_type;
  // Same positional values as in DynArrayType plus a tenth, the IsStored callback. Whether that
  // last slot is filled is what tells a sparse list from a plain dynamic array, since kind and
  // width are equal.
  static constexpr TypeDescriptor value{FieldKind::DynArray,
                                        4,
                                        nullptr,
                                        &TypeOf<E>::value,
                                        0,
                                        &DynLength<A>,
                                        &DynSetLength<A>,
                                        &DynElementAt<A>,
                                        &DynConstElementAt<A>,
                                        &SparseIsStored<A>};
};
// The element type is deduced and the whole container type is handed on as A, so the callbacks
// cast back to exactly SparseArray<E>. Passing a different container's address to them would be
// undefined behaviour.
template <class E>
struct TypeOf<SparseArray<E>> : SparseType<SparseArray<E>> {};
// A car's best-lap list streams as the list of its entries in their order.
template <class E>
struct TypeOf<SortedSlotList<E>> : SparseType<SortedSlotList<E>> {};

// The length is part of the type, so the array pointer is ignored and the result is N for any
// argument. It exists so that fixed and dynamic arrays can be walked through the same length
// callback.
template <class E, size_t N>
int32_t StaticLength(const void*) {
  return static_cast<int32_t>(N);
}
// The index must lie in 0 to N-1: std::array's operator[] does not check it, and a negative value
// turns into a huge size_t in the cast. Loop bounds should come from StaticLength or from the
// descriptor's fixed length.
template <class E, size_t N>
void* StaticElementAt(void* array, int32_t index) {
  return &(*static_cast<std::array<E, N>*>(array))[static_cast<size_t>(index)];
}
// Const twin of StaticElementAt with the same index rule. Both need the address of the std::array
// object, which is what MemberAddress returns for a member of this kind.
template <class E, size_t N>
const void* StaticConstElementAt(const void* array, int32_t index) {
  return &(*static_cast<const std::array<E, N>*>(array))[static_cast<size_t>(index)];
}
// Covers arrays of every element type except uint8_t, which the Bytes specialisation above claims.
// E can itself be a string, a container or a record, as long as its TypeOf is complete at this
// point.
template <class E, size_t N>
struct TypeOf<std::array<E, N>> {
  // A fixed array lies in place, so its width is N times the image width of one element and not
  // sizeof. Nine int32_t take 36 bytes, and nine QString also take 36, since each counts as 4. The
  // resize callback is null because the length cannot change; callers must test it or the kind
  // before resizing.
  static constexpr TypeDescriptor value{FieldKind::StaticArray,
                                        static_cast<int32_t>(N) * TypeOf<E>::value.width,
                                        nullptr,
                                        &TypeOf<E>::value,
                                        static_cast<int32_t>(N),
                                        &StaticLength<E, N>,
                                        nullptr,
                                        &StaticElementAt<E, N>,
                                        &StaticConstElementAt<E, N>};
};

// Takes the layout as a reference template argument, which requires an object with static storage;
// the namespace-level constexpr descriptors satisfy that. Each record's TypeOf specialisation
// derives from this right after its table.
template <const RecordDescriptor& Layout>
struct RecordType {
  // A nested record counts with its full size in the holder's image, and the third value points
  // back to its layout so a walker can descend into the fields. The remaining values stay at their
  // defaults because a record has no elements.
  static constexpr TypeDescriptor value{FieldKind::Record, Layout.size, &Layout};
};

// Splits a pointer to member into the owning class and the member's type. Only the partial
// specialisation below has a body, so passing Field anything but a pointer to member fails to
// compile.
template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
  using Owner = C;
  using Value = V;
};

// One instance is generated per member, and its address is stored in the FieldDescriptor. This is
// how image offsets and C++ layout stay independent: the offset never enters the address
// calculation, so the compiler may pad the struct as it likes.
template <auto Member>
void* MemberAddress(void* record) {
  using Traits = MemberTraits<decltype(Member)>;
  // record must point at an object of exactly the owning class; a void pointer carries no type
  // that could be checked. The result is writable and lives as long as that object.
  auto& value = static_cast<typename Traits::Owner*>(record)->*Member;
  // Byte blocks return the address of their first byte, everything else the address of the member
  // object. It has to be if constexpr: with a plain if, data() would also be compiled for members
  // such as int32_t and fail.
  if constexpr (TypeOf<typename Traits::Value>::value.kind == FieldKind::Bytes)
    return value.data();
  else
    return &value;
}

// One entry of a layout: width and kind follow from the member's C++ type, the offset is the one of
// the record image.
template <auto Member>
constexpr FieldDescriptor Field(const char* name, int32_t offset) {
  // A reference to a static constexpr object, so storing its address in the returned descriptor is
  // fine: it outlives this call and is a constant expression.
  const TypeDescriptor& type = TypeOf<typename MemberTraits<decltype(Member)>::Value>::value;
  // Width and kind are copied from the type for quick access, while the type pointer leads to
  // elements and nested layouts. The name is the key that Find compares, and it need not equal the
  // member's name.
  return FieldDescriptor{name, offset, type.width, type.kind, &type, &MemberAddress<Member>};
}

// Each field starts where the previous one ends, and the last ends at the record's size.
template <size_t N>
constexpr bool Contiguous(const FieldDescriptor (&fields)[N], int32_t size) {
  // Running end of the fields seen so far, in image bytes. With TScoreboard it goes 0, 4, 8 and
  // matches the size 8.
  int32_t next = 0;
  for (const FieldDescriptor& field : fields) {
    // Catches a hole, an overlap or a wrong order: if a 4-byte field at 4 is followed by one at
    // 12, next is 8 and the check fails. Used in static_assert, this turns a mistyped offset or a
    // changed member type into a build error.
    if (field.offset != next) return false;
    next += field.width;
  }
  // The loop cannot see a missing or surplus field at the end, because no later offset contradicts
  // it; comparing the sum with the record size does.
  return next == size;
}

// ---- Records of one car ----

constexpr FieldDescriptor kTeamDriverFields[] = {
    Field<&TTeamDriver::DriverID>("DriverID", 0),        Field<&TTeamDriver::Number>("Number", 4),
    Field<&TTeamDriver::FirstName>("FirstName", 8),      Field<&TTeamDriver::Field12>("Field12", 12),
    Field<&TTeamDriver::LastName>("LastName", 16),       Field<&TTeamDriver::ShortName>("ShortName", 20),
    Field<&TTeamDriver::FullName>("FullName", 24),       Field<&TTeamDriver::HomeTown>("HomeTown", 28),
    Field<&TTeamDriver::Country>("Country", 32),         Field<&TTeamDriver::License>("License", 36),
    Field<&TTeamDriver::BestLapTime>("BestLapTime", 40), Field<&TTeamDriver::BestLap>("BestLap", 44),
    Field<&TTeamDriver::Reserved48>("Reserved48", 48),
};
// The size is given twice, here and in the descriptor below, and the two must be changed together:
// the assertion tests just its own number.
static_assert(Contiguous(kTeamDriverFields, 60));
constexpr RecordDescriptor kTeamDriver{"TTeamDriver", 60, kTeamDriverFields};
// From here on TTeamDriver can be a member or an element of other described types. The
// specialisation has to follow the descriptor it refers to and precede the first layout that needs
// it.
template <>
struct TypeOf<TTeamDriver> : RecordType<kTeamDriver> {};

// From Reserved76 on, the image is not aligned: that field takes one byte, so Reserved77 starts at
// 77 and the 8-byte TimeStamp at 105. Image fields should therefore be copied bytewise and not
// read through a cast pointer.
constexpr FieldDescriptor kSectionTimesFields[] = {
    Field<&TSectionTimes::Lap>("Lap", 0),
    Field<&TSectionTimes::Section>("Section", 4),
    Field<&TSectionTimes::SectionTime>("SectionTime", 8),
    Field<&TSectionTimes::ElapsedTime>("ElapsedTime", 12),
    Field<&TSectionTimes::TOD>("TOD", 16),
    Field<&TSectionTimes::StartTOD>("StartTOD", 24),
    Field<&TSectionTimes::EndTOD>("EndTOD", 28),
    Field<&TSectionTimes::StartDateTime>("StartDateTime", 32),
    Field<&TSectionTimes::EndDateTime>("EndDateTime", 40),
    Field<&TSectionTimes::GapOnTrack>("GapOnTrack", 48),
    Field<&TSectionTimes::PriorCar>("PriorCar", 52),
    Field<&TSectionTimes::Status>("Status", 56),
    Field<&TSectionTimes::TrackStatus>("TrackStatus", 60),
    Field<&TSectionTimes::Rank>("Rank", 64),
    Field<&TSectionTimes::Field68>("Field68", 68),
    Field<&TSectionTimes::Passes>("Passes", 72),
    Field<&TSectionTimes::Reserved76>("Reserved76", 76),
    Field<&TSectionTimes::Reserved77>("Reserved77", 77),
    Field<&TSectionTimes::Reserved81>("Reserved81", 81),
    Field<&TSectionTimes::Reserved85>("Reserved85", 85),
    Field<&TSectionTimes::TimeStamp>("TimeStamp", 105),
};
// The final field decides the size: TimeStamp starts at 105 and is 8 wide, giving 113.
static_assert(Contiguous(kSectionTimesFields, 113));
constexpr RecordDescriptor kSectionTimes{"TSectionTimes", 113, kSectionTimesFields};
template <>
struct TypeOf<TSectionTimes> : RecordType<kSectionTimes> {};

// The two reserved blocks keep the later offsets in place: 9 bytes from 48 lead to TimeLine at 57,
// and 28 bytes from 61 lead to DateTime at 89. Giving part of such a block a meaning means
// splitting it so that the widths still add up.
constexpr FieldDescriptor kCrossingInfoFields[] = {
    Field<&TCrossingInfo::Number>("Number", 0),
    Field<&TCrossingInfo::ElapsedTime>("ElapsedTime", 4),
    Field<&TCrossingInfo::TOD>("TOD", 12),
    Field<&TCrossingInfo::TrackStatus>("TrackStatus", 20),
    Field<&TCrossingInfo::CrossingStatus>("CrossingStatus", 24),
    Field<&TCrossingInfo::Field28>("Field28", 28),
    Field<&TCrossingInfo::Lap>("Lap", 32),
    Field<&TCrossingInfo::PriorCar>("PriorCar", 36),
    Field<&TCrossingInfo::GapOnTrack>("GapOnTrack", 40),
    Field<&TCrossingInfo::Reserved48>("Reserved48", 48),
    Field<&TCrossingInfo::TimeLine>("TimeLine", 57),
    Field<&TCrossingInfo::Reserved61>("Reserved61", 61),
    Field<&TCrossingInfo::DateTime>("DateTime", 89),
};
static_assert(Contiguous(kCrossingInfoFields, 97));
constexpr RecordDescriptor kCrossingInfo{"TCrossingInfo", 97, kCrossingInfoFields};
template <>
struct TypeOf<TCrossingInfo> : RecordType<kCrossingInfo> {};

// The member PushToPass is entered under the name "Field136", so Find("Field136") yields it here
// and Find("PushToPass") yields nullptr. Other tables contain such pairs too; the string is what
// lookups depend on, so renaming a C++ member leaves them intact while editing the string changes
// them.
constexpr FieldDescriptor kLapTimesFields[] = {
    Field<&TLapTimes::Rank>("Rank", 0),
    Field<&TLapTimes::ClassRank>("ClassRank", 4),
    Field<&TLapTimes::Lap>("Lap", 8),
    Field<&TLapTimes::LapTime>("LapTime", 12),
    Field<&TLapTimes::ElapsedTime>("ElapsedTime", 20),
    Field<&TLapTimes::TOD>("TOD", 28),
    Field<&TLapTimes::BehindLeader>("BehindLeader", 36),
    Field<&TLapTimes::BehindPrev>("BehindPrev", 40),
    Field<&TLapTimes::Passes>("Passes", 44),
    Field<&TLapTimes::Field48>("Field48", 48),
    Field<&TLapTimes::LapStatus>("LapStatus", 52),
    Field<&TLapTimes::TrackStatus>("TrackStatus", 56),
    Field<&TLapTimes::Driver>("Driver", 60),
    Field<&TLapTimes::GapOnTrack>("GapOnTrack", 64),
    Field<&TLapTimes::MinimumGap>("MinimumGap", 68),
    Field<&TLapTimes::MinGapOnStraights>("MinGapOnStraights", 72),
    Field<&TLapTimes::PriorCar>("PriorCar", 76),
    Field<&TLapTimes::TowCar>("TowCar", 80),
    Field<&TLapTimes::LeaderLap>("LeaderLap", 84),
    Field<&TLapTimes::ClassLeaderLap>("ClassLeaderLap", 88),
    Field<&TLapTimes::Reserved92>("Reserved92", 92),
    Field<&TLapTimes::FuelUsed>("FuelUsed", 112),
    Field<&TLapTimes::TotalFuelUsed>("TotalFuelUsed", 120),
    Field<&TLapTimes::TireType>("TireType", 128),
    Field<&TLapTimes::Reserved132>("Reserved132", 132),
    Field<&TLapTimes::PushToPass>("Field136", 136),
    Field<&TLapTimes::OvertakeUses>("OvertakeUses", 140),
    Field<&TLapTimes::Reserved144>("Reserved144", 144),
    Field<&TLapTimes::TrackTemp>("TrackTemp", 150),
    Field<&TLapTimes::AmbTemp>("AmbTemp", 158),
    Field<&TLapTimes::Humidity>("Humidity", 166),
    Field<&TLapTimes::Pressure>("Pressure", 174),
    Field<&TLapTimes::WindSpeed>("WindSpeed", 182),
    Field<&TLapTimes::WindDirection>("WindDirection", 190),
    Field<&TLapTimes::EveningBeforeElapsed>("EveningBeforeElapsed", 194),
    Field<&TLapTimes::WindChill>("WindChill", 202),
    Field<&TLapTimes::RainToday>("RainToday", 210),
    Field<&TLapTimes::RainYesterday>("RainYesterday", 218),
    Field<&TLapTimes::RoundStartElapsed>("RoundStartElapsed", 226),
    Field<&TLapTimes::Reserved234>("Reserved234", 234),
    Field<&TLapTimes::SectionTimes>("SectionTimes", 250),
    Field<&TLapTimes::Crossings>("Crossings", 254),
    Field<&TLapTimes::Reserved258>("Reserved258", 258),
    Field<&TLapTimes::LapDateTime>("LapDateTime", 262),
};
// A change of this size spreads: the 270 bytes reappear as the step between in-place fields of
// TCompetitorInfo, TSessionInfo, TClassLeader and TReplayState, whose offsets and sizes would then
// fail their own checks until adjusted.
static_assert(Contiguous(kLapTimesFields, 270));
constexpr RecordDescriptor kLapTimes{"TLapTimes", 270, kLapTimesFields};
template <>
struct TypeOf<TLapTimes> : RecordType<kLapTimes> {};

// Times occur in two widths: StartTOD and EndTOD take 8 bytes each, StartTime, EndTime and
// DriveTime 4 each. The widths follow from the C++ member types, so changing one of those types
// moves every later offset.
constexpr FieldDescriptor kStintFields[] = {
    Field<&TStint::SessionCode>("SessionCode", 0),
    Field<&TStint::Number>("Number", 4),
    Field<&TStint::TransponderID>("TransponderID", 8),
    Field<&TStint::DriverName>("DriverName", 12),
    Field<&TStint::StartLap>("StartLap", 16),
    Field<&TStint::EndLap>("EndLap", 20),
    Field<&TStint::StartTOD>("StartTOD", 24),
    Field<&TStint::EndTOD>("EndTOD", 32),
    Field<&TStint::StartTime>("StartTime", 40),
    Field<&TStint::EndTime>("EndTime", 44),
    Field<&TStint::DriveTime>("DriveTime", 48),
    Field<&TStint::TireType>("TireType", 52),
    Field<&TStint::StartRank>("StartRank", 56),
    Field<&TStint::EndRank>("EndRank", 60),
    Field<&TStint::GreenLaps>("GreenLaps", 64),
    Field<&TStint::YellowLaps>("YellowLaps", 68),
    Field<&TStint::FastLap>("FastLap", 72),
    Field<&TStint::AverageLapTime>("AverageLapTime", 76),
    Field<&TStint::GreenLapTime>("GreenLapTime", 84),
    Field<&TStint::YellowLapTime>("YellowLapTime", 92),
    Field<&TStint::FastLapTime>("FastLapTime", 100),
    Field<&TStint::Field108>("Field108", 108),
};
static_assert(Contiguous(kStintFields, 112));
constexpr RecordDescriptor kStint{"TStint", 112, kStintFields};
template <>
struct TypeOf<TStint> : RecordType<kStint> {};

// HasGps takes a single byte, which puts PassingTime at 1 and most later fields on odd offsets.
// Several members are entered under a FieldN string, for instance Speed under its own name but
// HeartRate as "Field205"; use the strings when looking fields up.
constexpr FieldDescriptor kTelemetryDataFields[] = {
    Field<&TTelemetryData::HasGps>("HasGps", 0),
    Field<&TTelemetryData::PassingTime>("PassingTime", 1),
    Field<&TTelemetryData::GpsFixCount>("GpsFixCount", 9),
    Field<&TTelemetryData::GpsFirstFixTime>("GpsFirstFixTime", 13),
    Field<&TTelemetryData::CrossingTimeOfDay>("Field21", 21),
    Field<&TTelemetryData::LineDistance>("Field29", 29),
    Field<&TTelemetryData::Reserved37>("Reserved37", 37),
    Field<&TTelemetryData::Speed>("Speed", 45),
    Field<&TTelemetryData::RPM>("RPM", 53),
    Field<&TTelemetryData::Gear>("Gear", 61),
    Field<&TTelemetryData::Brake>("Brake", 69),
    Field<&TTelemetryData::Throttle>("Throttle", 77),
    Field<&TTelemetryData::Steering>("Steering", 85),
    Field<&TTelemetryData::Reserved93>("Reserved93", 93),
    Field<&TTelemetryData::Field165>("Field165", 165),
    Field<&TTelemetryData::Field169>("Field169", 169),
    Field<&TTelemetryData::Field173>("Field173", 173),
    Field<&TTelemetryData::Field177>("Field177", 177),
    Field<&TTelemetryData::Field181>("Field181", 181),
    Field<&TTelemetryData::Field185>("Field185", 185),
    Field<&TTelemetryData::Field189>("Field189", 189),
    Field<&TTelemetryData::Reserved197>("Reserved197", 197),
    Field<&TTelemetryData::HeartRate>("Field205", 205),
    Field<&TTelemetryData::RespirationRate>("Field213", 213),
    Field<&TTelemetryData::Reserved221>("Reserved221", 221),
    Field<&TTelemetryData::SkinTemperature>("Field229", 229),
    Field<&TTelemetryData::Reserved237>("Reserved237", 237),
    Field<&TTelemetryData::Field269>("Field269", 269),
    Field<&TTelemetryData::Reserved273>("Reserved273", 273),
    Field<&TTelemetryData::GpsStatus>("GpsStatus", 282),
    Field<&TTelemetryData::Reserved286>("Reserved286", 286),
    Field<&TTelemetryData::Field302>("Field302", 302),
    Field<&TTelemetryData::Field303>("Field303", 303),
    Field<&TTelemetryData::Reserved304>("Reserved304", 304),
    Field<&TTelemetryData::TrackDistance>("Field313", 313),
    Field<&TTelemetryData::CrossingClockTime>("Field321", 321),
    Field<&TTelemetryData::Reserved329>("Reserved329", 329),
    Field<&TTelemetryData::SectionIndex>("SectionIndex", 353),
    Field<&TTelemetryData::LineIndex>("LineIndex", 357),
    Field<&TTelemetryData::TrackLineIndex>("TrackLineIndex", 361),
    Field<&TTelemetryData::LineName>("LineName", 365),
    Field<&TTelemetryData::CrossingTrackStatus>("Field369", 369),
    Field<&TTelemetryData::ElapsedTime>("ElapsedTime", 373),
    Field<&TTelemetryData::Reserved377>("Reserved377", 377),
    Field<&TTelemetryData::GpsTimeOfDay>("GpsTimeOfDay", 441),
    Field<&TTelemetryData::Reserved449>("Reserved449", 449),
    Field<&TTelemetryData::GpsSource>("GpsSource", 509),
    Field<&TTelemetryData::Reserved513>("Reserved513", 513),
    Field<&TTelemetryData::Latitude>("Latitude", 521),
    Field<&TTelemetryData::Longitude>("Longitude", 529),
    Field<&TTelemetryData::Field537>("Field537", 537),
    Field<&TTelemetryData::Field541>("Field541", 541),
    Field<&TTelemetryData::RGpsLatitude>("RGpsLatitude", 545),
    Field<&TTelemetryData::RGpsLongitude>("RGpsLongitude", 553),
    Field<&TTelemetryData::GpsDateTime>("GpsDateTime", 561),
    Field<&TTelemetryData::RGpsDateTime>("RGpsDateTime", 569),
};
// The last field, RGpsDateTime, runs from 569 to 577. TCompetitorInfo has two fields of this same
// width, from 3772 to 4349 and from 4351 to 4928.
static_assert(Contiguous(kTelemetryDataFields, 577));
constexpr RecordDescriptor kTelemetryData{"TTelemetryData", 577, kTelemetryDataFields};
template <>
struct TypeOf<TTelemetryData> : RecordType<kTelemetryData> {};

// Count is a field of its own beside Samples, and nothing in the layout ties the two together.
// Samples takes 4 bytes in the image, so the record stays at 12 whatever the number of samples.
constexpr FieldDescriptor kArrayOfTelemetryDataFields[] = {
    Field<&ArrayOfTelemetryData::Number>("Number", 0),
    Field<&ArrayOfTelemetryData::Count>("Count", 4),
    Field<&ArrayOfTelemetryData::Samples>("Samples", 8),
};
static_assert(Contiguous(kArrayOfTelemetryDataFields, 12));
constexpr RecordDescriptor kArrayOfTelemetryData{"ArrayOfTelemetryData", 12, kArrayOfTelemetryDataFields};
template <>
struct TypeOf<ArrayOfTelemetryData> : RecordType<kArrayOfTelemetryData> {};

// Needs the nested records described above it. BestLap through NTFBestLap are eleven neighbouring
// fields of 270 bytes, the size of kLapTimes: 574 + 11 * 270 = 3544, where Selected begins.
// Field4936 through Field5746 are four more, ending at 6016. Inserting a field anywhere shifts all
// offsets after it, so prefer to use up a reserved block of the right width.
constexpr FieldDescriptor kCompetitorInfoFields[] = {
    Field<&TCompetitorInfo::RegNr>("RegNr", 0),
    Field<&TCompetitorInfo::Number>("Number", 4),
    Field<&TCompetitorInfo::TransponderID>("TransponderID", 8),
    Field<&TCompetitorInfo::Reserved12>("Reserved12", 12),
    Field<&TCompetitorInfo::Field16>("Field16", 16),
    Field<&TCompetitorInfo::FirstName>("FirstName", 20),
    Field<&TCompetitorInfo::LastName>("LastName", 24),
    Field<&TCompetitorInfo::DriverCountry>("DriverCountry", 28),
    Field<&TCompetitorInfo::LapStatus>("LapStatus", 32),
    Field<&TCompetitorInfo::Make>("Make", 36),
    Field<&TCompetitorInfo::Driver>("Driver", 40),
    Field<&TCompetitorInfo::Drivers>("Drivers", 44),
    Field<&TCompetitorInfo::ClassNr>("ClassNr", 48),
    Field<&TCompetitorInfo::Rank>("Rank", 52),
    Field<&TCompetitorInfo::LapRank>("LapRank", 56),
    Field<&TCompetitorInfo::Laps>("Laps", 60),
    Field<&TCompetitorInfo::FastLap>("FastLap", 64),
    Field<&TCompetitorInfo::SecondBestLap>("SecondBestLap", 68),
    Field<&TCompetitorInfo::TrackAndPitPosition>("TrackAndPitPosition", 72),
    Field<&TCompetitorInfo::GapOnTrack>("GapOnTrack", 76),
    Field<&TCompetitorInfo::MinimumGap>("MinimumGap", 80),
    Field<&TCompetitorInfo::StandingRound>("StandingRound", 84),
    Field<&TCompetitorInfo::TrackGap>("Field88", 88),
    Field<&TCompetitorInfo::Reserved92>("Reserved92", 92),
    Field<&TCompetitorInfo::LapsToGo>("LapsToGo", 100),
    Field<&TCompetitorInfo::ElapsedTime>("ElapsedTime", 104),
    Field<&TCompetitorInfo::LapTime>("LapTime", 112),
    Field<&TCompetitorInfo::FastTime>("FastTime", 120),
    Field<&TCompetitorInfo::SecondBestTime>("SecondBestTime", 128),
    Field<&TCompetitorInfo::TOD>("TOD", 136),
    Field<&TCompetitorInfo::LapsLed>("LapsLed", 144),
    Field<&TCompetitorInfo::StartPosition>("StartPosition", 152),
    Field<&TCompetitorInfo::PitStops>("PitStops", 160),
    Field<&TCompetitorInfo::LastPitLap>("LastPitLap", 168),
    Field<&TCompetitorInfo::TCLLap>("TCLLap", 176),
    Field<&TCompetitorInfo::NTFTime>("NTFTime", 180),
    Field<&TCompetitorInfo::NTFLap>("NTFLap", 184),
    Field<&TCompetitorInfo::NTR>("NTR", 188),
    Field<&TCompetitorInfo::AverageLapTime>("AverageLapTime", 192),
    Field<&TCompetitorInfo::RollingAverage>("RollingAverage", 196),
    Field<&TCompetitorInfo::OverrideAverageLapTime>("OverrideAverageLapTime", 200),
    Field<&TCompetitorInfo::BehindLeader>("BehindLeader", 204),
    Field<&TCompetitorInfo::BehindPrev>("BehindPrev", 208),
    Field<&TCompetitorInfo::Status>("Status", 212),
    Field<&TCompetitorInfo::Field216>("Field216", 216),
    Field<&TCompetitorInfo::LapsBehindLeader>("LapsBehindLeader", 220),
    Field<&TCompetitorInfo::LapsBehindPrev>("LapsBehindPrev", 224),
    Field<&TCompetitorInfo::TimeBehindLeader>("TimeBehindLeader", 228),
    Field<&TCompetitorInfo::TimeBehindPrev>("TimeBehindPrev", 236),
    Field<&TCompetitorInfo::TrackGapFirstText>("TrackGapFirstText", 244),
    Field<&TCompetitorInfo::GapOnTrackText>("GapOnTrackText", 248),
    Field<&TCompetitorInfo::PriorCar>("PriorCar", 252),
    Field<&TCompetitorInfo::Field256>("Field256", 256),
    Field<&TCompetitorInfo::LastSpeed>("LastSpeed", 260),
    Field<&TCompetitorInfo::BestSpeed>("BestSpeed", 268),
    Field<&TCompetitorInfo::Field276>("Field276", 276),
    Field<&TCompetitorInfo::ClassRank>("ClassRank", 284),
    Field<&TCompetitorInfo::ClassLapsBehindLeader>("ClassLapsBehindLeader", 288),
    Field<&TCompetitorInfo::ClassLapsBehindPrev>("ClassLapsBehindPrev", 292),
    Field<&TCompetitorInfo::ClassTimeBehindLeader>("ClassTimeBehindLeader", 296),
    Field<&TCompetitorInfo::ClassTimeBehindPrev>("ClassTimeBehindPrev", 300),
    Field<&TCompetitorInfo::FrozenClassLapsBehind>("FrozenClassLapsBehind", 304),
    Field<&TCompetitorInfo::FrozenLapped>("FrozenLapped", 308),
    Field<&TCompetitorInfo::PassAroundEligible>("Field309", 309),
    Field<&TCompetitorInfo::TrackStatus>("TrackStatus", 310),
    Field<&TCompetitorInfo::Points>("Points", 314),
    Field<&TCompetitorInfo::Reserved318>("Reserved318", 318),
    Field<&TCompetitorInfo::EntrantPoints>("EntrantPoints", 322),
    Field<&TCompetitorInfo::ChassisPoints>("ChassisPoints", 326),
    Field<&TCompetitorInfo::EnginePoints>("EnginePoints", 330),
    Field<&TCompetitorInfo::Italics>("Field334", 334),
    Field<&TCompetitorInfo::Reserved335>("Reserved335", 335),
    Field<&TCompetitorInfo::Field343>("Field343", 343),
    Field<&TCompetitorInfo::HomeTown>("HomeTown", 347),
    Field<&TCompetitorInfo::Chassis>("Chassis", 351),
    Field<&TCompetitorInfo::Aero>("Aero", 355),
    Field<&TCompetitorInfo::Engine>("Engine", 359),
    Field<&TCompetitorInfo::Tires>("Tires", 363),
    Field<&TCompetitorInfo::Nation>("Nation", 367),
    Field<&TCompetitorInfo::Sponsor>("Sponsor", 371),
    Field<&TCompetitorInfo::TeamName>("TeamName", 375),
    Field<&TCompetitorInfo::ClassName>("ClassName", 379),
    Field<&TCompetitorInfo::Field383>("Field383", 383),
    Field<&TCompetitorInfo::Reserved387>("Reserved387", 387),
    Field<&TCompetitorInfo::Field388>("Field388", 388),
    Field<&TCompetitorInfo::Field390>("Field390", 390),
    Field<&TCompetitorInfo::Field392>("Field392", 392),
    Field<&TCompetitorInfo::Field394>("Field394", 394),
    Field<&TCompetitorInfo::Field396>("Field396", 396),
    Field<&TCompetitorInfo::OverallBestTime>("OverallBestTime", 398),
    Field<&TCompetitorInfo::QualifyingTime>("QualifyingTime", 406),
    Field<&TCompetitorInfo::PrevBestTime>("PrevBestTime", 414),
    Field<&TCompetitorInfo::Field422>("Field422", 422),
    Field<&TCompetitorInfo::QualifyingPosition>("QualifyingPosition", 430),
    Field<&TCompetitorInfo::OverallRank>("OverallRank", 434),
    Field<&TCompetitorInfo::OverallBestLap>("OverallBestLap", 438),
    Field<&TCompetitorInfo::BestRunStartLap>("BestRunStartLap", 442),
    Field<&TCompetitorInfo::ProcessedLaps>("Field446", 446),
    Field<&TCompetitorInfo::ClassBehindLeader>("ClassBehindLeader", 450),
    Field<&TCompetitorInfo::ClassBehindPrev>("ClassBehindPrev", 454),
    Field<&TCompetitorInfo::Reserved458>("Reserved458", 458),
    Field<&TCompetitorInfo::DriverIDs>("DriverIDs", 486),
    Field<&TCompetitorInfo::Reserved490>("Reserved490", 490),
    Field<&TCompetitorInfo::Field522>("Field522", 522),
    Field<&TCompetitorInfo::Reserved530>("Reserved530", 530),
    Field<&TCompetitorInfo::GreenFlagStops>("GreenFlagStops", 550),
    Field<&TCompetitorInfo::PushToPass>("PushToPass", 554),
    Field<&TCompetitorInfo::Marker>("Marker", 558),
    Field<&TCompetitorInfo::LapTimes>("LapTimes", 562),
    Field<&TCompetitorInfo::BestLaps>("BestLaps", 566),
    Field<&TCompetitorInfo::PitStopTimes>("PitStopTimes", 570),
    Field<&TCompetitorInfo::BestLap>("BestLap", 574),
    Field<&TCompetitorInfo::BestLapDelta>("BestLapDelta", 844),
    Field<&TCompetitorInfo::BestSections>("BestSections", 1114),
    Field<&TCompetitorInfo::BestSectionsDelta>("BestSectionsDelta", 1384),
    Field<&TCompetitorInfo::BestSectionsGap>("BestSectionsGap", 1654),
    Field<&TCompetitorInfo::BestLineLap>("BestLineLap", 1924),
    Field<&TCompetitorInfo::BestLineLapDelta>("BestLineLapDelta", 2194),
    Field<&TCompetitorInfo::AverageSections>("AverageSections", 2464),
    Field<&TCompetitorInfo::ReferenceLap>("Field2734", 2734),
    Field<&TCompetitorInfo::Field3004>("Field3004", 3004),
    Field<&TCompetitorInfo::NTFBestLap>("NTFBestLap", 3274),
    Field<&TCompetitorInfo::Selected>("Selected", 3544),
    Field<&TCompetitorInfo::FuelEconomyG>("FuelEconomyG", 3545),
    Field<&TCompetitorInfo::FuelEconomyY>("FuelEconomyY", 3553),
    Field<&TCompetitorInfo::FuelCapacity>("FuelCapacity", 3561),
    Field<&TCompetitorInfo::FuelWindowLaps>("FuelWindowLaps", 3569),
    Field<&TCompetitorInfo::LineChartColumn>("Field3573", 3573),
    Field<&TCompetitorInfo::CurrentLap>("CurrentLap", 3577),
    Field<&TCompetitorInfo::Reserved3581>("Reserved3581", 3581),
    Field<&TCompetitorInfo::CarColor>("CarColor", 3582),
    Field<&TCompetitorInfo::PenColor>("PenColor", 3586),
    Field<&TCompetitorInfo::NumberBitmap>("NumberBitmap", 3590),
    Field<&TCompetitorInfo::GraphColor>("GraphColor", 3594),
    Field<&TCompetitorInfo::GraphShape>("GraphShape", 3598),
    Field<&TCompetitorInfo::GraphSize>("GraphSize", 3602),
    Field<&TCompetitorInfo::GraphWidth>("GraphWidth", 3606),
    Field<&TCompetitorInfo::StintStartTime>("StintStartTime", 3610),
    Field<&TCompetitorInfo::Reserved3614>("Reserved3614", 3614),
    Field<&TCompetitorInfo::Stints>("Stints", 3622),
    Field<&TCompetitorInfo::LapStartTime>("LapStartTime", 3626),
    Field<&TCompetitorInfo::CrossingElapsedTime>("CrossingElapsedTime", 3634),
    Field<&TCompetitorInfo::TimeToLine>("TimeToLine", 3642),
    Field<&TCompetitorInfo::LinePosition>("LinePosition", 3650),
    Field<&TCompetitorInfo::LastLapRank>("LastLapRank", 3654),
    Field<&TCompetitorInfo::LastLapClassRank>("LastLapClassRank", 3658),
    Field<&TCompetitorInfo::Reserved3662>("Reserved3662", 3662),
    Field<&TCompetitorInfo::DeltaToSessionBest>("DeltaToSessionBest", 3666),
    Field<&TCompetitorInfo::SectionDeltaToBest>("SectionDeltaToBest", 3670),
    Field<&TCompetitorInfo::DeltaToBest>("DeltaToBest", 3674),
    Field<&TCompetitorInfo::PredictedLapTime>("PredictedLapTime", 3678),
    Field<&TCompetitorInfo::ProvisionalBestTime>("ProvisionalBestTime", 3682),
    Field<&TCompetitorInfo::PredictedRunTime>("PredictedRunTime", 3686),
    Field<&TCompetitorInfo::LivePosition>("LivePosition", 3690),
    Field<&TCompetitorInfo::TrackPosition>("TrackPosition", 3694),
    Field<&TCompetitorInfo::TrackClassPosition>("TrackClassPosition", 3698),
    Field<&TCompetitorInfo::LineLapTime>("LineLapTime", 3702),
    Field<&TCompetitorInfo::Field3706>("Field3706", 3706),
    Field<&TCompetitorInfo::QLaps>("QLaps", 3710),
    Field<&TCompetitorInfo::QualifyingLaps>("QualifyingLaps", 3714),
    Field<&TCompetitorInfo::BestRunTime>("BestRunTime", 3718),
    Field<&TCompetitorInfo::QStatus>("QStatus", 3722),
    Field<&TCompetitorInfo::QAttempt>("QAttempt", 3726),
    Field<&TCompetitorInfo::Field3730>("Field3730", 3730),
    Field<&TCompetitorInfo::QDay>("QDay", 3731),
    Field<&TCompetitorInfo::QualID>("QualID", 3735),
    Field<&TCompetitorInfo::TireType>("TireType", 3739),
    Field<&TCompetitorInfo::Field3743>("Field3743", 3743),
    Field<&TCompetitorInfo::Field3747>("Field3747", 3747),
    Field<&TCompetitorInfo::Reserved3748>("Reserved3748", 3748),
    Field<&TCompetitorInfo::BestPosition>("BestPosition", 3756),
    Field<&TCompetitorInfo::WorstPosition>("WorstPosition", 3760),
    Field<&TCompetitorInfo::PitInCommitStatus>("Field3764", 3764),
    Field<&TCompetitorInfo::PitInCommitTime>("Field3768", 3768),
    Field<&TCompetitorInfo::Telemetry>("Telemetry", 3772),
    Field<&TCompetitorInfo::Reserved4349>("Reserved4349", 4349),
    Field<&TCompetitorInfo::Field4351>("Field4351", 4351),
    Field<&TCompetitorInfo::Reserved4928>("Reserved4928", 4928),
    Field<&TCompetitorInfo::Reserved4932>("Reserved4932", 4932),
    Field<&TCompetitorInfo::Field4936>("Field4936", 4936),
    Field<&TCompetitorInfo::Field5206>("Field5206", 5206),
    Field<&TCompetitorInfo::Field5476>("Field5476", 5476),
    Field<&TCompetitorInfo::Field5746>("Field5746", 5746),
    Field<&TCompetitorInfo::Reserved6016>("Reserved6016", 6016),
    Field<&TCompetitorInfo::Field6032>("Field6032", 6032),
    Field<&TCompetitorInfo::Reserved6036>("Reserved6036", 6036),
    Field<&TCompetitorInfo::CurrentDriverIndex>("CurrentDriverIndex", 6040),
    Field<&TCompetitorInfo::Reserved6044>("Reserved6044", 6044),
    Field<&TCompetitorInfo::LastCrossingTOD>("LastCrossingTOD", 6048),
};
// Checks the whole chain from RegNr at 0 to LastCrossingTOD, which starts at 6048 and ends at
// 6056. On failure the compiler does not say which entry is off; look for the first offset that
// differs from the previous offset plus width.
static_assert(Contiguous(kCompetitorInfoFields, 6056));
constexpr RecordDescriptor kCompetitorInfo{"TCompetitorInfo", 6056, kCompetitorInfoFields};
template <>
struct TypeOf<TCompetitorInfo> : RecordType<kCompetitorInfo> {};

// ---- Session and track records ----

constexpr FieldDescriptor kValuePairFields[] = {
    Field<&TValuePair::Name>("Name", 0),
    Field<&TValuePair::Reserved4>("Reserved4", 4),
    Field<&TValuePair::Value>("Value", 8),
};
// Three fields make 4 + 4 + 16 = 24. The last 16 equal the width that TypeOf gives a QVariant.
static_assert(Contiguous(kValuePairFields, 24));
constexpr RecordDescriptor kValuePair{"TValuePair", 24, kValuePairFields};
template <>
struct TypeOf<TValuePair> : RecordType<kValuePair> {};

// One-byte and two-byte fields break the alignment several times: YellowFlagSeen at 172 puts
// GreenTime at 173, and PitStatus at 229 takes two bytes, so SessionID follows at 231. Field404
// and Field674 span 270 bytes each and lead to CombineQSessions at 944.
constexpr FieldDescriptor kSessionInfoFields[] = {
    Field<&TSessionInfo::Description>("Description", 0),
    Field<&TSessionInfo::LapsToGo>("LapsToGo", 4),
    Field<&TSessionInfo::SessionCode>("SessionCode", 8),
    Field<&TSessionInfo::TimeToGoText>("TimeToGoText", 12),
    Field<&TSessionInfo::TimeOfDayText>("TimeOfDayText", 16),
    Field<&TSessionInfo::RaceTimeText>("RaceTimeText", 20),
    Field<&TSessionInfo::FlagStatus>("FlagStatus", 24),
    Field<&TSessionInfo::LastFlagStatus>("LastFlagStatus", 28),
    Field<&TSessionInfo::Field32>("Field32", 32),
    Field<&TSessionInfo::EventName>("EventName", 36),
    Field<&TSessionInfo::Field40>("Field40", 40),
    Field<&TSessionInfo::TrackName>("TrackName", 44),
    Field<&TSessionInfo::Series>("Series", 48),
    Field<&TSessionInfo::RunName>("RunName", 52),
    Field<&TSessionInfo::RunType>("RunType", 56),
    Field<&TSessionInfo::SessionStatus>("SessionStatus", 60),
    Field<&TSessionInfo::RunNr>("RunNr", 64),
    Field<&TSessionInfo::LeaderLap>("LeaderLap", 68),
    Field<&TSessionInfo::TotalLaps>("TotalLaps", 72),
    Field<&TSessionInfo::NumYellows>("NumYellows", 76),
    Field<&TSessionInfo::Field80>("Field80", 80),
    Field<&TSessionInfo::LapLeaderCount>("LapLeaderCount", 84),
    Field<&TSessionInfo::LeadChanges>("LeadChanges", 88),
    Field<&TSessionInfo::UtcOffset>("UtcOffset", 92),
    Field<&TSessionInfo::FeedRunNr>("FeedRunNr", 96),
    Field<&TSessionInfo::ElapsedTime>("ElapsedTime", 100),
    Field<&TSessionInfo::TimeToGo>("TimeToGo", 108),
    Field<&TSessionInfo::SessionDuration>("SessionDuration", 116),
    Field<&TSessionInfo::TrackLength>("TrackLength", 124),
    Field<&TSessionInfo::AverageSpeed>("AverageSpeed", 132),
    Field<&TSessionInfo::RunLaps>("RunLaps", 140),
    Field<&TSessionInfo::StartDate>("StartDate", 144),
    Field<&TSessionInfo::StartTime>("StartTime", 148),
    Field<&TSessionInfo::StartDateTime>("StartDateTime", 152),
    Field<&TSessionInfo::CurrentDateTime>("CurrentDateTime", 160),
    Field<&TSessionInfo::ElapsedTimeOffset>("ElapsedTimeOffset", 168),
    Field<&TSessionInfo::YellowFlagSeen>("YellowFlagSeen", 172),
    Field<&TSessionInfo::GreenTime>("GreenTime", 173),
    Field<&TSessionInfo::YellowTime>("YellowTime", 181),
    Field<&TSessionInfo::RedTime>("RedTime", 189),
    Field<&TSessionInfo::GreenLaps>("GreenLaps", 197),
    Field<&TSessionInfo::YellowLaps>("YellowLaps", 201),
    Field<&TSessionInfo::Reserved205>("Reserved205", 205),
    Field<&TSessionInfo::FlagStartTime>("FlagStartTime", 209),
    Field<&TSessionInfo::PitLaps>("PitLaps", 217),
    Field<&TSessionInfo::SplicedRound>("SplicedRound", 221),
    Field<&TSessionInfo::Leader>("Leader", 225),
    Field<&TSessionInfo::PitStatus>("PitStatus", 229),
    Field<&TSessionInfo::SessionID>("SessionID", 231),
    Field<&TSessionInfo::StandingsRoundLapped>("StandingsRoundLapped", 235),
    Field<&TSessionInfo::EventID>("EventID", 239),
    Field<&TSessionInfo::StandingsRound>("StandingsRound", 243),
    Field<&TSessionInfo::TimeScale>("TimeScale", 247),
    Field<&TSessionInfo::TimeDigits>("TimeDigits", 251),
    Field<&TSessionInfo::PaceLaps>("PaceLaps", 255),
    Field<&TSessionInfo::TimeOfDay>("TimeOfDay", 259),
    Field<&TSessionInfo::TimeOfDayOffset>("TimeOfDayOffset", 267),
    Field<&TSessionInfo::Reserved271>("Reserved271", 271),
    Field<&TSessionInfo::EstimatedLapsToGo>("EstimatedLapsToGo", 275),
    Field<&TSessionInfo::Reserved279>("Reserved279", 279),
    Field<&TSessionInfo::AmbTemp>("AmbTemp", 283),
    Field<&TSessionInfo::TrackTemp>("TrackTemp", 291),
    Field<&TSessionInfo::Humidity>("Humidity", 299),
    Field<&TSessionInfo::Pressure>("Pressure", 307),
    Field<&TSessionInfo::WindSpeed>("WindSpeed", 315),
    Field<&TSessionInfo::WindDirection>("WindDirection", 323),
    Field<&TSessionInfo::Reserved327>("Reserved327", 327),
    Field<&TSessionInfo::DewPoint>("DewPoint", 359),
    Field<&TSessionInfo::HeatIndex>("HeatIndex", 367),
    Field<&TSessionInfo::WeatherDateTime>("WeatherDateTime", 375),
    Field<&TSessionInfo::BestNTFCompetitor>("BestNTFCompetitor", 383),
    Field<&TSessionInfo::BestNTFTime>("BestNTFTime", 387),
    Field<&TSessionInfo::Metric>("Metric", 391),
    Field<&TSessionInfo::ProjectedFinishTime>("ProjectedFinishTime", 392),
    Field<&TSessionInfo::YellowStartTime>("YellowStartTime", 400),
    Field<&TSessionInfo::Field404>("Field404", 404),
    Field<&TSessionInfo::Field674>("Field674", 674),
    Field<&TSessionInfo::CombineQSessions>("CombineQSessions", 944),
    Field<&TSessionInfo::TotalPasses>("Field945", 945),
    Field<&TSessionInfo::ManufacturerPoints>("ManufacturerPoints", 949),
    Field<&TSessionInfo::LastLineCrossingIDX>("Field953", 953),
    Field<&TSessionInfo::Reserved957>("Reserved957", 957),
    Field<&TSessionInfo::WarnThresholdLaps>("WarnThresholdLaps", 969),
    Field<&TSessionInfo::AlertThresholdLaps>("AlertThresholdLaps", 973),
    Field<&TSessionInfo::LastCarOnLap>("LastCarOnLap", 977),
    Field<&TSessionInfo::FirstCarToTakeChecker>("FirstCarToTakeChecker", 981),
    Field<&TSessionInfo::SplicedFeedBegan>("SplicedFeedBegan", 985),
};
// This size is used again in TReplayState, where SessionInfo starts at 1 and the next field at 1 +
// 993 = 994.
static_assert(Contiguous(kSessionInfoFields, 993));
constexpr RecordDescriptor kSessionInfo{"TSessionInfo", 993, kSessionInfoFields};
template <>
struct TypeOf<TSessionInfo> : RecordType<kSessionInfo> {};

// Described before TTrackData on purpose: an array of sections can get its descriptor only once
// the element type has a TypeOf specialisation. The one-byte Active at 52 moves the fields after
// it to odd offsets.
constexpr FieldDescriptor kSectionDataFields[] = {
    Field<&TSectionData::Name>("Name", 0),
    Field<&TSectionData::Alias>("Alias", 4),
    Field<&TSectionData::Length>("Length", 8),
    Field<&TSectionData::StartPosition>("StartPosition", 16),
    Field<&TSectionData::EndPosition>("EndPosition", 24),
    Field<&TSectionData::StartLine>("StartLine", 32),
    Field<&TSectionData::EndLine>("EndLine", 36),
    Field<&TSectionData::Reserved40>("Reserved40", 40),
    Field<&TSectionData::X>("X", 44),
    Field<&TSectionData::Y>("Y", 48),
    Field<&TSectionData::Active>("Active", 52),
    Field<&TSectionData::SectionType>("SectionType", 53),
    Field<&TSectionData::SectionFlag>("SectionFlag", 57),
    Field<&TSectionData::Field61>("Field61", 61),
    Field<&TSectionData::Reserved65>("Reserved65", 65),
};
static_assert(Contiguous(kSectionDataFields, 81));
constexpr RecordDescriptor kSectionData{"TSectionData", 81, kSectionDataFields};
template <>
struct TypeOf<TSectionData> : RecordType<kSectionData> {};

// IsPitLine and Active take one byte each at 16 and 17, so LastElapsedTime starts at 18.
// CrossingCounter and TempStamp are listed as "Field34" and "Field46", the strings that Find
// expects.
constexpr FieldDescriptor kTimeLineFields[] = {
    Field<&TTimeLine::Name>("Name", 0),
    Field<&TTimeLine::TrackLine>("TrackLine", 4),
    Field<&TTimeLine::Position>("Position", 8),
    Field<&TTimeLine::IsPitLine>("IsPitLine", 16),
    Field<&TTimeLine::Active>("Active", 17),
    Field<&TTimeLine::LastElapsedTime>("LastElapsedTime", 18),
    Field<&TTimeLine::LastTOD>("LastTOD", 22),
    Field<&TTimeLine::LastCarNumber>("LastCarNumber", 30),
    Field<&TTimeLine::CrossingCounter>("Field34", 34),
    Field<&TTimeLine::Temperature>("Temperature", 38),
    Field<&TTimeLine::TempStamp>("Field46", 46),
    Field<&TTimeLine::TempLocationX>("TempLocationX", 54),
    Field<&TTimeLine::TempLocationY>("TempLocationY", 58),
    Field<&TTimeLine::ZIDLoopIndex>("ZIDLoopIndex", 62),
    Field<&TTimeLine::Alias>("Alias", 66),
    Field<&TTimeLine::LastCrossingDateTime>("LastCrossingDateTime", 70),
};
static_assert(Contiguous(kTimeLineFields, 78));
constexpr RecordDescriptor kTimeLine{"TTimeLine", 78, kTimeLineFields};
template <>
struct TypeOf<TTimeLine> : RecordType<kTimeLine> {};

// Begins with a ten-byte reserved block, which makes Field10 the first field after it. The last
// six entries, Sections to TimeLines, take 4 bytes each from 127 to 151, so the image size does
// not depend on how many sections or lines a track has.
constexpr FieldDescriptor kTrackDataFields[] = {
    Field<&TTrackData::Reserved0>("Reserved0", 0),
    Field<&TTrackData::Field10>("Field10", 10),
    Field<&TTrackData::SessionCode>("SessionCode", 14),
    Field<&TTrackData::TrackName>("TrackName", 18),
    Field<&TTrackData::Venue>("Venue", 22),
    Field<&TTrackData::TrackLength>("TrackLength", 26),
    Field<&TTrackData::MapPathLength>("Field34", 34),
    Field<&TTrackData::SectionCount>("SectionCount", 42),
    Field<&TTrackData::TrackSectionCount>("TrackSectionCount", 46),
    Field<&TTrackData::SpeedTrapCount>("SpeedTrapCount", 50),
    Field<&TTrackData::SectorCount>("SectorCount", 54),
    Field<&TTrackData::Reserved58>("Reserved58", 58),
    Field<&TTrackData::LapStartLine>("LapStartLine", 62),
    Field<&TTrackData::LapStartLineIndex>("LapStartLineIndex", 66),
    Field<&TTrackData::LapEndLine>("LapEndLine", 70),
    Field<&TTrackData::LapEndLineIndex>("LapEndLineIndex", 74),
    Field<&TTrackData::StartFinishLine>("StartFinishLine", 78),
    Field<&TTrackData::StartLineIndex>("Field82", 82),
    Field<&TTrackData::MinLapTime>("MinLapTime", 86),
    Field<&TTrackData::OutLapSection>("OutLapSection", 90),
    Field<&TTrackData::InLapSection>("InLapSection", 94),
    Field<&TTrackData::AccelSection>("AccelSection", 98),
    Field<&TTrackData::OutLapSectionIndex>("OutLapSectionIndex", 102),
    Field<&TTrackData::InLapSectionIndex>("InLapSectionIndex", 106),
    Field<&TTrackData::AccelSectionIndex>("AccelSectionIndex", 110),
    Field<&TTrackData::LayoutLocked>("LayoutLocked", 114),
    Field<&TTrackData::Reserved115>("Reserved115", 115),
    Field<&TTrackData::PitLaneSpansStart>("PitLaneSpansStart", 116),
    Field<&TTrackData::SectionsComplete>("SectionsComplete", 117),
    Field<&TTrackData::IsOval>("IsOval", 118),
    Field<&TTrackData::LastTrackRecord>("LastTrackRecord", 119),
    Field<&TTrackData::Field123>("Field123", 123),
    Field<&TTrackData::Sections>("Sections", 127),
    Field<&TTrackData::SpeedTraps>("SpeedTraps", 131),
    Field<&TTrackData::PitSections>("PitSections", 135),
    Field<&TTrackData::Sectors>("Sectors", 139),
    Field<&TTrackData::Field143>("Field143", 143),
    Field<&TTrackData::TimeLines>("TimeLines", 147),
};
// Covers the fixed part of a track. Adding one more 4-byte entry at the end would mean offset 151
// and a new size of 155, both here and in the descriptor.
static_assert(Contiguous(kTrackDataFields, 151));
constexpr RecordDescriptor kTrackData{"TTrackData", 151, kTrackDataFields};
template <>
struct TypeOf<TTrackData> : RecordType<kTrackData> {};

// AverageSpeed at 56 and Reserved64 at 64 take 8 bytes each; FlagText closes the record at 72 + 4
// = 76.
constexpr FieldDescriptor kFlagInfoFields[] = {
    Field<&TFlagInfo::Field0>("Field0", 0),
    Field<&TFlagInfo::TrackStatus>("TrackStatus", 4),
    Field<&TFlagInfo::DateTime>("DateTime", 8),
    Field<&TFlagInfo::ElapsedTime>("ElapsedTime", 16),
    Field<&TFlagInfo::Leader>("Leader", 20),
    Field<&TFlagInfo::LeaderLap>("LeaderLap", 24),
    Field<&TFlagInfo::GreenTime>("GreenTime", 28),
    Field<&TFlagInfo::GreenLaps>("GreenLaps", 32),
    Field<&TFlagInfo::YellowTime>("YellowTime", 36),
    Field<&TFlagInfo::YellowLaps>("YellowLaps", 40),
    Field<&TFlagInfo::RedTime>("RedTime", 44),
    Field<&TFlagInfo::NumYellows>("NumYellows", 48),
    Field<&TFlagInfo::LeadChanges>("LeadChanges", 52),
    Field<&TFlagInfo::AverageSpeed>("AverageSpeed", 56),
    Field<&TFlagInfo::Reserved64>("Reserved64", 64),
    Field<&TFlagInfo::FlagText>("FlagText", 72),
};
static_assert(Contiguous(kFlagInfoFields, 76));
constexpr RecordDescriptor kFlagInfo{"TFlagInfo", 76, kFlagInfoFields};
template <>
struct TypeOf<TFlagInfo> : RecordType<kFlagInfo> {};

// ---- Records that stay in the program: the packed image of their declaration order ----

constexpr FieldDescriptor kScoreboardFields[] = {
    Field<&TScoreboard::CompetitorIndex>("CompetitorIndex", 0),
    Field<&TScoreboard::Laps>("Laps", 4),
};
// The smallest layout and a handy one for following Contiguous: offset 0 equals next, next becomes
// 4, offset 4 equals next, next becomes 8, and 8 is the size.
static_assert(Contiguous(kScoreboardFields, 8));
constexpr RecordDescriptor kScoreboard{"TScoreboard", 8, kScoreboardFields};
template <>
struct TypeOf<TScoreboard> : RecordType<kScoreboard> {};

// Take the offset from the second argument and not from a number in the name: Field10 sits at 302
// here. BestLap, Field10 and ClassDefaultLap span 270 bytes each, from 32 to 842.
constexpr FieldDescriptor kClassLeaderFields[] = {
    Field<&TClassLeader::ClassName>("ClassName", 0),
    Field<&TClassLeader::LeaderIndex>("LeaderIndex", 4),
    Field<&TClassLeader::ClassBestTime>("ClassBestTime", 8),
    Field<&TClassLeader::ClassOrder>("ClassOrder", 12),
    Field<&TClassLeader::Color>("Color", 16),
    Field<&TClassLeader::ForegroundColor>("ForegroundColor", 20),
    Field<&TClassLeader::LightForegroundColor>("LightForegroundColor", 24),
    Field<&TClassLeader::LightBackgroundColor>("LightBackgroundColor", 28),
    Field<&TClassLeader::BestLap>("BestLap", 32),
    Field<&TClassLeader::Field10>("Field10", 302),
    Field<&TClassLeader::ClassDefaultLap>("ClassDefaultLap", 572),
    Field<&TClassLeader::LeaderLaps>("LeaderLaps", 842),
    Field<&TClassLeader::LSPThreshold>("LSPThreshold", 846),
    Field<&TClassLeader::MinimumDriveTime>("MinimumDriveTime", 850),
    Field<&TClassLeader::MaximumDriveTime>("MaximumDriveTime", 854),
    Field<&TClassLeader::ClassPositionOrder>("ClassPositionOrder", 858),
    Field<&TClassLeader::TrackClassOrder>("TrackClassOrder", 862),
};
static_assert(Contiguous(kClassLeaderFields, 866));
constexpr RecordDescriptor kClassLeader{"TClassLeader", 866, kClassLeaderFields};
template <>
struct TypeOf<TClassLeader> : RecordType<kClassLeader> {};

// Reserved16 fills the 8 bytes between ElapsedTime and LapDateTime, and the total is 32.
constexpr FieldDescriptor kLapInfoFields[] = {
    Field<&TLapInfo::Number>("Number", 0),          Field<&TLapInfo::TrackStatus>("TrackStatus", 4),
    Field<&TLapInfo::LapStatus>("LapStatus", 8),    Field<&TLapInfo::ElapsedTime>("ElapsedTime", 12),
    Field<&TLapInfo::Reserved16>("Reserved16", 16), Field<&TLapInfo::LapDateTime>("LapDateTime", 24),
};
static_assert(Contiguous(kLapInfoFields, 32));
constexpr RecordDescriptor kLapInfo{"TLapInfo", 32, kLapInfoFields};
template <>
struct TypeOf<TLapInfo> : RecordType<kLapInfo> {};

// Crossings contributes 4 bytes at 24, hence 28 in all; the crossings themselves lie outside this
// fixed part.
constexpr FieldDescriptor kLineCrossingsFields[] = {
    Field<&TLineCrossings::TimeLine>("TimeLine", 0),
    Field<&TLineCrossings::LastCarNumber>("LastCarNumber", 4),
    Field<&TLineCrossings::LastCrossingTime>("LastCrossingTime", 8),
    Field<&TLineCrossings::Reserved16>("Reserved16", 16),
    Field<&TLineCrossings::Crossings>("Crossings", 24),
};
static_assert(Contiguous(kLineCrossingsFields, 28));
constexpr RecordDescriptor kLineCrossings{"TLineCrossings", 28, kLineCrossingsFields};
template <>
struct TypeOf<TLineCrossings> : RecordType<kLineCrossings> {};

// The first two members are looked up as "Field1" and "Field2", not by their C++ names. They take
// 4 bytes each, followed by Lines at 8.
constexpr FieldDescriptor kLapDetailsFields[] = {
    Field<&TLapDetails::CreatedLow>("Field1", 0),
    Field<&TLapDetails::CreatedHigh>("Field2", 4),
    Field<&TLapDetails::Lines>("Lines", 8),
};
static_assert(Contiguous(kLapDetailsFields, 12));
constexpr RecordDescriptor kLapDetails{"TLapDetails", 12, kLapDetailsFields};
template <>
struct TypeOf<TLapDetails> : RecordType<kLapDetails> {};

// Threshold takes 8 bytes, Color 4 and the reserved block the last 4, which rounds the record to
// 16.
constexpr FieldDescriptor kHeatMapFields[] = {
    Field<&THeatMap::Threshold>("Threshold", 0),
    Field<&THeatMap::Color>("Color", 8),
    Field<&THeatMap::Reserved12>("Reserved12", 12),
};
static_assert(Contiguous(kHeatMapFields, 16));
constexpr RecordDescriptor kHeatMap{"THeatMap", 16, kHeatMapFields};
template <>
struct TypeOf<THeatMap> : RecordType<kHeatMap> {};

constexpr FieldDescriptor kAnnouncementsFields[] = {
    Field<&TAnnouncements::Field1>("Field1", 0),
    Field<&TAnnouncements::Field2>("Field2", 4),
    Field<&TAnnouncements::Field3>("Field3", 8),
};
static_assert(Contiguous(kAnnouncementsFields, 12));
constexpr RecordDescriptor kAnnouncements{"TAnnouncements", 12, kAnnouncementsFields};
template <>
struct TypeOf<TAnnouncements> : RecordType<kAnnouncements> {};

// Nests the largest layouts, so it comes last of the tables. The one-byte Active puts SessionInfo
// at 1; Field4 spans 998 to 7054, which is 6056 bytes, the size of TCompetitorInfo; Field8 to
// Field10 add three times 270 from 7098 to 7908. A size change in one of those records has to be
// carried through here.
constexpr FieldDescriptor kReplayStateFields[] = {
    Field<&TReplayState::Active>("Active", 0),
    Field<&TReplayState::SessionInfo>("SessionInfo", 1),
    Field<&TReplayState::Competitors>("Competitors", 994),
    Field<&TReplayState::Field4>("Field4", 998),
    Field<&TReplayState::Orders>("Orders", 7054),
    Field<&TReplayState::Classes>("Classes", 7090),
    Field<&TReplayState::Field7>("Field7", 7094),
    Field<&TReplayState::Field8>("Field8", 7098),
    Field<&TReplayState::Field9>("Field9", 7368),
    Field<&TReplayState::Field10>("Field10", 7638),
};
// Guards against nested changes as well: since widths come from TypeOf, enlarging a contained
// record makes this assertion fail even if no line of this table was edited.
static_assert(Contiguous(kReplayStateFields, 7908));
constexpr RecordDescriptor kReplayState{"TReplayState", 7908, kReplayStateFields};
template <>
struct TypeOf<TReplayState> : RecordType<kReplayState> {};

// Kept by hand: a new record has to be added here, or AllRecordDescriptors will not list it even
// though its TypeOf and RecordDescriptorOf work. It holds the same 22 records that have a
// RecordDescriptorOf specialisation below.
constexpr const RecordDescriptor* kAllRecords[] = {
    &kCompetitorInfo, &kTeamDriver,    &kLapTimes,      &kSectionTimes,
    &kCrossingInfo,   &kStint,         &kTelemetryData, &kArrayOfTelemetryData,
    &kSessionInfo,    &kTrackData,     &kSectionData,   &kTimeLine,
    &kFlagInfo,       &kValuePair,     &kClassLeader,   &kScoreboard,
    &kReplayState,    &kLapInfo,       &kLineCrossings, &kLapDetails,
    &kHeatMap,        &kAnnouncements,
};

}  // namespace

// Returns string literals, so the caller may keep the pointer and must not free it. The texts are
// not the enumerator names throughout: UInt8 gives "Byte" and UInt16 gives "Word".
const char* FieldKindName(FieldKind kind) {
  // There is no default label, which lets compilers that check enum switches point out a newly
  // added FieldKind that has no text yet.
  switch (kind) {
    case FieldKind::Int8: return "Int8";
    case FieldKind::Int16: return "Int16";
    case FieldKind::Int32: return "Int32";
    case FieldKind::Int64: return "Int64";
    case FieldKind::UInt8: return "Byte";
    case FieldKind::UInt16: return "Word";
    case FieldKind::Bool: return "Boolean";
    case FieldKind::Double: return "Double";
    case FieldKind::String: return "string";
    case FieldKind::Bytes: return "bytes";
    case FieldKind::Record: return "record";
    case FieldKind::DynArray: return "dynamic array";
    case FieldKind::StaticArray: return "array";
    case FieldKind::ObjectRef: return "object reference";
    case FieldKind::Variant: return "Variant";
  }
  // Reached for a value that matches no case, such as a number cast to FieldKind, so the result is
  // a usable string and not null.
  return "unknown";
}

// Compares in layout order and returns the first exact, case-sensitive match. Looking up "LapTime"
// in TLapTimes passes Rank, ClassRank and Lap and returns the fourth entry, offset 12. Top-level
// names alone are searched; for a field of a nested record, find the outer field and search the
// layout its type points to.
const FieldDescriptor* RecordDescriptor::Find(std::string_view fieldName) const {
  // Bound by reference because the address of the entry is returned; a copy would leave the caller
  // with a dangling pointer.
  for (const FieldDescriptor& field : fields)
    if (fieldName == field.name) return &field;
  // An unknown name is an ordinary outcome, as is an empty one, so callers must test the result
  // before using it.
  return nullptr;
}

// These explicit specialisations are the bridge out of the unnamed namespace: the tables have
// internal linkage, and other source files get references to them through these functions. Each
// returns the same object on every call, so descriptors can be compared by address. A new record
// needs its own specialisation.
template <>
const RecordDescriptor& RecordDescriptorOf<TCompetitorInfo>() {
  return kCompetitorInfo;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TTeamDriver>() {
  return kTeamDriver;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TLapTimes>() {
  return kLapTimes;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TSectionTimes>() {
  return kSectionTimes;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TCrossingInfo>() {
  return kCrossingInfo;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TStint>() {
  return kStint;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TTelemetryData>() {
  return kTelemetryData;
}
template <>
const RecordDescriptor& RecordDescriptorOf<ArrayOfTelemetryData>() {
  return kArrayOfTelemetryData;
}
// Returns the layout of the record alone. Use TypeDescriptorOf instead when a caller handles
// records, arrays and scalars alike; for a record, that descriptor points back to this same
// layout.
template <>
const RecordDescriptor& RecordDescriptorOf<TSessionInfo>() {
  return kSessionInfo;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TTrackData>() {
  return kTrackData;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TSectionData>() {
  return kSectionData;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TTimeLine>() {
  return kTimeLine;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TFlagInfo>() {
  return kFlagInfo;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TValuePair>() {
  return kValuePair;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TClassLeader>() {
  return kClassLeader;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TScoreboard>() {
  return kScoreboard;
}
// The returned layout reaches the nested ones through the type pointers of its fields, so a caller
// need not ask for those records separately.
template <>
const RecordDescriptor& RecordDescriptorOf<TReplayState>() {
  return kReplayState;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TLapInfo>() {
  return kLapInfo;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TLineCrossings>() {
  return kLineCrossings;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TLapDetails>() {
  return kLapDetails;
}
template <>
const RecordDescriptor& RecordDescriptorOf<THeatMap>() {
  return kHeatMap;
}
template <>
const RecordDescriptor& RecordDescriptorOf<TAnnouncements>() {
  return kAnnouncements;
}

// A view of the static table, not a copy, so it stays valid for the whole run. As the table is a
// compile-time constant, it can also be used from static initialisers of other source files.
std::span<const RecordDescriptor* const> AllRecordDescriptors() { return kAllRecords; }

// The body stands here because TypeOf is local to this source file. Other files can therefore not
// instantiate the template themselves; they link against the explicit instantiations below, and
// using a type that is not among them ends in a link error.
template <class T>
const TypeDescriptor& TypeDescriptorOf() {
  // Refers to the same static object that the element pointers and the FieldDescriptors use, so
  // comparing type descriptors by address works across all of them.
  return TypeOf<T>::value;
}

// One instantiation per record. Each forces its TypeOf to be complete, so the list has to follow
// all layouts. A new record needs a line here in addition to its entries in kAllRecords and
// RecordDescriptorOf.
template const TypeDescriptor& TypeDescriptorOf<TCompetitorInfo>();
template const TypeDescriptor& TypeDescriptorOf<TTeamDriver>();
template const TypeDescriptor& TypeDescriptorOf<TLapTimes>();
template const TypeDescriptor& TypeDescriptorOf<TSectionTimes>();
template const TypeDescriptor& TypeDescriptorOf<TCrossingInfo>();
template const TypeDescriptor& TypeDescriptorOf<TStint>();
template const TypeDescriptor& TypeDescriptorOf<TTelemetryData>();
template const TypeDescriptor& TypeDescriptorOf<ArrayOfTelemetryData>();
template const TypeDescriptor& TypeDescriptorOf<TSessionInfo>();
template const TypeDescriptor& TypeDescriptorOf<TTrackData>();
template const TypeDescriptor& TypeDescriptorOf<TSectionData>();
template const TypeDescriptor& TypeDescriptorOf<TTimeLine>();
template const TypeDescriptor& TypeDescriptorOf<TFlagInfo>();
template const TypeDescriptor& TypeDescriptorOf<TValuePair>();
template const TypeDescriptor& TypeDescriptorOf<TClassLeader>();
template const TypeDescriptor& TypeDescriptorOf<TScoreboard>();
template const TypeDescriptor& TypeDescriptorOf<TReplayState>();
template const TypeDescriptor& TypeDescriptorOf<TLapInfo>();
template const TypeDescriptor& TypeDescriptorOf<TLineCrossings>();
template const TypeDescriptor& TypeDescriptorOf<TLapDetails>();
template const TypeDescriptor& TypeDescriptorOf<THeatMap>();
template const TypeDescriptor& TypeDescriptorOf<TAnnouncements>();
// From here on come types without a layout table or RecordDescriptorOf of their own. They get
// their descriptors from the general TypeOf specialisations above, which lets a caller handle a
// whole list as one value without a record around it.
template const TypeDescriptor& TypeDescriptorOf<ArrayOfCompetitors>();
template const TypeDescriptor& TypeDescriptorOf<ArrayOfFlagInfo>();
template const TypeDescriptor& TypeDescriptorOf<ArrayOfTelemLog>();
template const TypeDescriptor& TypeDescriptorOf<TLapTimesArray>();
template const TypeDescriptor& TypeDescriptorOf<ArrayOfLeaders>();
// If the alias behind one of these names changes to another container type, the line stays as it
// is, but the new type must be covered by a TypeOf specialisation or the build stops here.
template const TypeDescriptor& TypeDescriptorOf<TArrayOfScoreboard>();
