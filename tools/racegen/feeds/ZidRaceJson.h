#pragma once

// What the writers of the generated race's ZID channels share: JSON objects written member by
// member, and the provider's name of each flag.

#include <QByteArray>
#include <cstdint>

#include "feeds/RaceEvents.h"

namespace racegen {

// One JSON object written member by member, numbers as integers.
class JsonText {
 public:
  JsonText& Key(const QByteArray& key) {
    Separate();
    text_ += '"';
    text_ += key;
    text_ += "\":";
    return *this;
  }
  JsonText& Open(const QByteArray& key) {
    Key(key);
    text_ += '{';
    first_ = true;
    return *this;
  }
  JsonText& Close() {
    text_ += '}';
    first_ = false;
    return *this;
  }
  JsonText& Text(const QByteArray& key, const QByteArray& value) {
    Key(key);
    text_ += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') text_ += '\\';
      text_ += c;
    }
    text_ += '"';
    return *this;
  }
  JsonText& Number(const QByteArray& key, int64_t value) {
    Key(key);
    text_ += QByteArray::number(static_cast<qlonglong>(value));
    return *this;
  }
  JsonText& Null(const QByteArray& key) {
    Key(key);
    text_ += "null";
    return *this;
  }
  JsonText& Boolean(const QByteArray& key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonText& Raw(const QByteArray& key, const QByteArray& value) {
    Key(key);
    text_ += value;
    return *this;
  }
  QByteArray& Bytes() { return text_; }

 private:
  void Separate() {
    if (!first_) text_ += ',';
    first_ = false;
  }
  QByteArray text_;
  bool first_ = true;
};

inline const char* FlagType(Phase phase) {
  switch (phase) {
    case Phase::Green: return "GREEN";
    case Phase::Yellow: return "FULL_YELLOW";
    case Phase::SafetyCar: return "SAFETY_CAR";
    case Phase::Red: return "RED";
    case Phase::Checkered: return "CHECKERED";
    case Phase::PreRace: break;
  }
  return "NONE";
}

}  // namespace racegen
