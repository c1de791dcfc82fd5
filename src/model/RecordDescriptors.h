#pragma once

// The byte layout of every model record, field by field: name, offset, width, kind, and an accessor
// that finds the field inside a record object. The session snapshot stream walks these tables to read
// and write records without ever copying a struct's memory; the offsets and widths are the packed,
// little-endian record images the stream is made of.

#include <cstdint>
#include <span>
#include <string_view>

// The C++ type behind each kind, as the accessors hand it out:
enum class FieldKind : uint8_t {
  Int8,         // int8_t
  Int16,        // int16_t
  Int32,        // int32_t (also colours)
  Int64,        // int64_t
  UInt8,        // uint8_t
  UInt16,       // uint16_t
  Bool,         // bool (one byte, 0 or 1)
  Double,       // double
  String,       // QString; 4 bytes in a record image, the text itself in the stream
  Bytes,        // uint8_t[width], carried unchanged; the accessor points at the first byte
  Record,       // an embedded record, laid out by TypeDescriptor::record
  DynArray,     // DynArray<E>; 4 bytes in a record image, count and elements in the stream
  StaticArray,  // std::array<E, count>, elements in place
  ObjectRef,    // NumberPictureRef; 4 bytes that mean nothing outside the running program
  Variant,      // QVariant; cannot be streamed
};

// Name of a kind, for error texts ("Unsupported field type Variant").
const char* FieldKindName(FieldKind kind);

struct RecordDescriptor;

// The type of a field or of an array element.
struct TypeDescriptor {
  FieldKind kind;
  int32_t width;                                             // bytes in a record image
  const RecordDescriptor* record = nullptr;                  // Record: its layout
  const TypeDescriptor* element = nullptr;                   // DynArray, StaticArray: the element type
  int32_t count = 0;                                         // StaticArray: number of elements
  int32_t (*length)(const void* array) = nullptr;            // DynArray, StaticArray
  void (*setLength)(void* array, int32_t length) = nullptr;  // DynArray: new elements are zeros
  void* (*elementAt)(void* array, int32_t index) = nullptr;  // DynArray, StaticArray; unchecked
  // The same for reading: makes nothing (a lap list's unwritten laps read as the zero lap).
  const void* (*constElementAt)(const void* array, int32_t index) = nullptr;
  // A lap list (SparseArray): whether the element has storage; null for lists that store every one.
  bool (*isStored)(const void* array, int32_t index) = nullptr;
};

struct FieldDescriptor {
  const char* name;
  int32_t offset;  // in the record image
  int32_t width;   // in the record image
  FieldKind kind;
  const TypeDescriptor* type;
  void* (*address)(void* record);

  void* Address(void* record) const { return address(record); }
  const void* Address(const void* record) const { return address(const_cast<void*>(record)); }
};

struct RecordDescriptor {
  const char* name;
  int32_t size;  // bytes of the record image
  std::span<const FieldDescriptor> fields;

  // The field of that name, or nullptr.
  const FieldDescriptor* Find(std::string_view fieldName) const;
};

// A field's value inside a record; V must be the C++ type of the field's kind (see FieldKind).
template <class V>
V& FieldValue(const FieldDescriptor& field, void* record) {
  return *static_cast<V*>(field.Address(record));
}
template <class V>
const V& FieldValue(const FieldDescriptor& field, const void* record) {
  return *static_cast<const V*>(field.Address(record));
}

// The layout of record type T.
template <class T>
const RecordDescriptor& RecordDescriptorOf();

struct TCompetitorInfo;
struct TTeamDriver;
struct TLapTimes;
struct TSectionTimes;
struct TCrossingInfo;
struct TStint;
struct TTelemetryData;
struct ArrayOfTelemetryData;
struct TSessionInfo;
struct TTrackData;
struct TSectionData;
struct TTimeLine;
struct TFlagInfo;
struct TValuePair;
struct TClassLeader;
struct TScoreboard;
struct TReplayState;
struct TLapInfo;
struct TLineCrossings;
struct TLapDetails;
struct THeatMap;
struct TAnnouncements;

// Records of the snapshot stream, their layouts binding.
template <>
const RecordDescriptor& RecordDescriptorOf<TCompetitorInfo>();
template <>
const RecordDescriptor& RecordDescriptorOf<TTeamDriver>();
template <>
const RecordDescriptor& RecordDescriptorOf<TLapTimes>();
template <>
const RecordDescriptor& RecordDescriptorOf<TSectionTimes>();
template <>
const RecordDescriptor& RecordDescriptorOf<TCrossingInfo>();
template <>
const RecordDescriptor& RecordDescriptorOf<TStint>();
template <>
const RecordDescriptor& RecordDescriptorOf<TTelemetryData>();
template <>
const RecordDescriptor& RecordDescriptorOf<ArrayOfTelemetryData>();
template <>
const RecordDescriptor& RecordDescriptorOf<TSessionInfo>();
template <>
const RecordDescriptor& RecordDescriptorOf<TTrackData>();
template <>
const RecordDescriptor& RecordDescriptorOf<TSectionData>();
template <>
const RecordDescriptor& RecordDescriptorOf<TTimeLine>();
template <>
const RecordDescriptor& RecordDescriptorOf<TFlagInfo>();
template <>
const RecordDescriptor& RecordDescriptorOf<TValuePair>();  // holds a Variant

// Records that never leave the program: their images are simply the packed declaration order.
template <>
const RecordDescriptor& RecordDescriptorOf<TClassLeader>();
template <>
const RecordDescriptor& RecordDescriptorOf<TScoreboard>();
template <>
const RecordDescriptor& RecordDescriptorOf<TReplayState>();
template <>
const RecordDescriptor& RecordDescriptorOf<TLapInfo>();
template <>
const RecordDescriptor& RecordDescriptorOf<TLineCrossings>();
template <>
const RecordDescriptor& RecordDescriptorOf<TLapDetails>();
template <>
const RecordDescriptor& RecordDescriptorOf<THeatMap>();
template <>
const RecordDescriptor& RecordDescriptorOf<TAnnouncements>();

// The type of a whole value: a record above, or a list of them (ArrayOfCompetitors, ArrayOfFlagInfo,
// ArrayOfTelemLog, TLapTimesArray, ArrayOfLeaders, TArrayOfScoreboard), for the stream's blocks.
template <class T>
const TypeDescriptor& TypeDescriptorOf();

// Every layout above, for code that walks them all.
std::span<const RecordDescriptor* const> AllRecordDescriptors();
