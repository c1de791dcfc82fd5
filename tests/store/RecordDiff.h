#pragma once

// The first field in which two values of a model type differ, found by walking their record
// layouts: "Competitors[1](#2).LapTimes[3].SectionTimes[2].SectionTime: 15000 / 14000". A failing
// comparison of whole sessions then names the record and the field instead of two byte counts.

#include <QString>
#include <cstring>
#include <optional>

#include "model/RecordDescriptors.h"

namespace recorddiff {

inline QString ScalarText(FieldKind kind, const void* at, int32_t width) {
  switch (kind) {
    case FieldKind::Int8: return QString::number(*static_cast<const int8_t*>(at));
    case FieldKind::Int16: return QString::number(*static_cast<const int16_t*>(at));
    case FieldKind::Int32: return QString::number(*static_cast<const int32_t*>(at));
    case FieldKind::Int64: return QString::number(*static_cast<const int64_t*>(at));
    case FieldKind::UInt8: return QString::number(*static_cast<const uint8_t*>(at));
    case FieldKind::UInt16: return QString::number(*static_cast<const uint16_t*>(at));
    case FieldKind::Bool: return *static_cast<const bool*>(at) ? QStringLiteral("true") : QStringLiteral("false");
    case FieldKind::Double: return QString::number(*static_cast<const double*>(at), 'g', 17);
    case FieldKind::String: return u'"' + *static_cast<const QString*>(at) + u'"';
    case FieldKind::Bytes: return QString::fromLatin1(QByteArray(static_cast<const char*>(at), width).toHex(' '));
    default: return QString();
  }
}

inline bool SameScalar(FieldKind kind, const void* a, const void* b, int32_t width) {
  switch (kind) {
    case FieldKind::String: return *static_cast<const QString*>(a) == *static_cast<const QString*>(b);
    case FieldKind::Bool: return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
    case FieldKind::Double: {
      // Bit for bit, as the stream carries them (a NaN equals itself here).
      return std::memcmp(a, b, sizeof(double)) == 0;
    }
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
    case FieldKind::Bytes: return std::memcmp(a, b, static_cast<size_t>(width)) == 0;
    default: return true;  // object references and variants mean nothing outside the program
  }
}

std::optional<QString> FirstDifference(const TypeDescriptor& type, const void* a, const void* b, const QString& path);

inline std::optional<QString> FirstDifference(const RecordDescriptor& record, const void* a, const void* b,
                                              const QString& path) {
  for (const FieldDescriptor& field : record.fields) {
    const std::optional<QString> found =
        FirstDifference(*field.type, field.Address(a), field.Address(b), path + u'.' + QLatin1String(field.name));
    if (found) return found;
  }
  return std::nullopt;
}

inline std::optional<QString> FirstDifference(const TypeDescriptor& type, const void* a, const void* b,
                                              const QString& path) {
  switch (type.kind) {
    case FieldKind::Record: return FirstDifference(*type.record, a, b, path);
    case FieldKind::DynArray:
    case FieldKind::StaticArray: {
      const int32_t na = type.length(a), nb = type.length(b);
      if (na != nb) return path + QStringLiteral(" length: %1 / %2").arg(na).arg(nb);
      for (int32_t i = 0; i < na; ++i) {
        const void* ea = type.elementAt(const_cast<void*>(a), i);
        const void* eb = type.elementAt(const_cast<void*>(b), i);
        QString at = path + u'[' + QString::number(i) + u']';
        // A car is easier to find by its number than by its index.
        if (type.element->kind == FieldKind::Record)
          if (const FieldDescriptor* number = type.element->record->Find("RegNr"))
            at += QStringLiteral("(#") + FieldValue<QString>(*number, ea) + u')';
        const std::optional<QString> found = FirstDifference(*type.element, ea, eb, at);
        if (found) return found;
      }
      return std::nullopt;
    }
    default:
      if (SameScalar(type.kind, a, b, type.width)) return std::nullopt;
      return path + QStringLiteral(": ") + ScalarText(type.kind, a, type.width) + QStringLiteral(" / ") +
             ScalarText(type.kind, b, type.width);
  }
}

// The first difference between two values of type T, or nothing.
template <class T>
std::optional<QString> FirstDifferenceOf(const T& a, const T& b, const QString& name) {
  return FirstDifference(TypeDescriptorOf<T>(), &a, &b, name);
}

}  // namespace recorddiff
