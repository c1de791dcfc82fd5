#pragma once

// A CSV file read record by record, a piece of the file at a time: what it holds in memory is one
// record and one piece, whatever the file's size.
//
// The encoding is found first: a UTF-8 or UTF-16 byte order mark selects that encoding, as do the zero
// bytes of UTF-16 text without one; otherwise UTF-8 when the whole file is valid UTF-8, else
// Windows-1252. CR LF, LF and CR end lines. A line that ends inside a quoted field goes on in the
// next one (up to kMaxRecordLines lines; an unclosed quote does not swallow the rest of the file).
// Characters that cannot be part of a record (control characters but the tab, a byte order mark
// inside the text) are dropped and counted with their line. A UTF-16 text ends at a zero.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringDecoder>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "utils/TextRoutines.h"

// Records one at a time, from the start again when asked: the importer reads a file twice.
class CsvRecordSource {
 public:
  virtual ~CsvRecordSource() = default;
  // The next record without its line end, and the number of its first line (from 1); false at
  // the end. A blank line is a record too (empty).
  virtual bool Next(QString& record, int32_t& lineNumber) = 0;
  // Back to the first record.
  virtual void Rewind() = 0;
  // What the reading left out since the last Rewind: "Line <n>: ..." texts, lines skipped whole,
  // and characters dropped from records.
  virtual QStringList Problems() const { return {}; }
  virtual qint64 SkippedLines() const { return 0; }
  virtual qint64 DroppedChars() const { return 0; }
  // Byte order marks dropped from inside the text (the one that starts a file selects its encoding).
  virtual qint64 DroppedMarks() const { return 0; }
};

class CsvFileReader : public CsvRecordSource {
 public:
  // A line longer than this is skipped (named in Overlong), so that a file without line ends
  // cannot make the reader hold it whole.
  static constexpr qsizetype kMaxLineChars = 1 << 20;
  static constexpr int kMaxRecordLines = 16;
  static constexpr qsizetype kChunkBytes = 1 << 20;

  // Opens the file and finds its encoding. Raises EInOutError naming the file when it cannot be read.
  explicit CsvFileReader(const QString& fileName);

  bool Next(QString& record, int32_t& lineNumber) override;
  void Rewind() override;

  // Characters dropped since the last Rewind, the lines they were dropped from, and the first
  // kMaxNamedLines of those lines as (line, count).
  static constexpr size_t kMaxNamedLines = 100;
  qint64 DroppedChars() const override { return droppedChars_; }
  qint64 DroppedMarks() const override { return droppedMarks_; }
  qint64 DroppedLines() const { return droppedLines_; }
  const std::vector<std::pair<int32_t, int32_t>>& Dropped() const { return dropped_; }
  // Lines skipped for their length.
  const std::vector<int32_t>& Overlong() const { return overlong_; }
  qint64 SkippedLines() const override { return qint64(overlong_.size()); }
  QStringList Problems() const override;

 private:
  bool NextLine(QString& line, int32_t& lineNumber);
  bool ReadLine(QString& line);
  bool Fill();
  void Clean(QString& line, int32_t lineNumber);

  QFile file_;
  QString fileName_;
  std::optional<QStringDecoder::Encoding> encoding_;  // none: Windows-1252
  qint64 start_ = 0;                                  // the first byte after a byte order mark
  QStringDecoder decoder_;
  std::optional<UnicodeTextDecoder> unicode_;  // UTF-16
  QString text_;                               // decoded, not yet cut into lines
  qsizetype at_ = 0;
  bool eof_ = false;
  bool ended_ = false;                            // a UTF-16 text reached its zero
  bool skipping_ = false;                         // inside an over-long line, up to its end
  bool skipLf_ = false;                           // the last line ended in CR at a piece's end: a LF next belongs to it
  int32_t lineNumber_ = 0;                        // lines cut so far
  std::deque<std::pair<QString, int32_t>> back_;  // lines given back when a quote did not close
  std::vector<std::pair<int32_t, int32_t>> dropped_;
  qint64 droppedChars_ = 0;
  qint64 droppedMarks_ = 0;
  qint64 droppedLines_ = 0;
  std::vector<int32_t> overlong_;
};
