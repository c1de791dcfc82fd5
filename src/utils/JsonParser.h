#pragma once

// JSON text to value trees. Errors raise EJsonError "Error at <row>, <column>: <message>", rows and
// columns counted from 1 (CR, LF and CR LF end a row; tabs stop every 8 columns).

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "utils/JsonValue.h"

class QIODevice;

// Keeps the text, the read position and the error positioning; the grammar is TJsonParser's.
class TJsonCustomParser {
 public:
  TJsonCustomParser();
  virtual ~TJsonCustomParser() = default;
  TJsonCustomParser(const TJsonCustomParser&) = delete;
  TJsonCustomParser& operator=(const TJsonCustomParser&) = delete;

  // Stores the text and starts at its beginning; the base returns nothing.
  virtual JsonPtr Parse(const QString& text);

  // A leading byte-order mark is dropped; malformed sequences read as U+FFFD.
  JsonPtr ParseUtf8(const QByteArray& utf8);
  // Reads from the stream's current position to its end.
  JsonPtr ParseUtf8(QIODevice& stream);
  // Text in the 8-bit code page, Windows-1252.
  JsonPtr ParseAnsi(const QByteArray& ansi);
  JsonPtr ParseAnsi(QIODevice& stream);
  // Raise EInOutError when the file cannot be read.
  JsonPtr ParseUtf8File(const QString& fileName);
  JsonPtr ParseAnsiFile(const QString& fileName);

 protected:
  bool AtEnd() const { return FPosition > FLength; }
  char16_t Current() const { return FData[FPosition - 1]; }
  void PositionToRowColumn(int32_t position, int32_t& row, int32_t& column);
  [[noreturn]] void Error(int32_t position, const QString& message);

  QString FText;
  int32_t FPosition = 1;  // 1-based index of the next character
  int32_t FLastPosition = -1;
  int32_t FLastRow = 1;
  int32_t FLastColumn = 1;
  QString FStringBuilder;           // reused for strings with escapes
  const char16_t* FData = nullptr;  // FText's characters
  int32_t FLength = 0;
};

class TJsonParser : public TJsonCustomParser {
 public:
  // Deeper documents are refused with an error instead of exhausting the stack.
  static constexpr int32_t MaxDepth = 512;

  // One value, then only whitespace. The tree belongs to the caller.
  JsonPtr Parse(const QString& text) override;
  using TJsonCustomParser::ParseAnsi;
  using TJsonCustomParser::ParseUtf8;

 private:
  void SkipWhitespace();
  void Require(char16_t c);
  TJson* ParseValue(int32_t depth);
  TJson* ParseLiteral();
  double ParseNumber();
  QString ParseString();
  TJson* ParseArray(int32_t depth);
  TJson* ParseObject(int32_t depth);
  void CheckDepth(int32_t depth);
};
