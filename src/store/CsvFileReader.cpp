/*
 * Turns a CSV file of unknown text encoding into numbered records, one call of Next at a time. The
 * constructor settles the encoding once and ends in Rewind, which sets all reading state back to
 * the start of the text. Next draws cleaned lines from NextLine, which draws raw ones from
 * ReadLine, which has Fill decode another chunk whenever the buffered text runs out. Lines read
 * ahead in vain for a quoted field wait in a queue that is served before the file. What was
 * skipped or dropped is counted on the way, so Problems tells only of the lines read since the
 * last Rewind.
 */
#include "store/CsvFileReader.h"

#include <tuple>

#include "platform/Errors.h"
#include "platform/TextEncoding.h"
#include "utils/CsvText.h"
#include "utils/TextRoutines.h"

namespace {

// UTF-16 text without a byte order mark shows zero bytes in every other place.
std::optional<QStringDecoder::Encoding> Utf16WithoutMark(const QByteArray& bytes) {
  // Rounded down to whole pairs, so that i + 1 stays inside: 7 bytes give a probe of 6.
  const qsizetype probe = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 64);
  if (probe < 2) return std::nullopt;
  int evenZeros = 0, oddZeros = 0;
  for (qsizetype i = 0; i < probe; i += 2) {
    evenZeros += bytes[i] == '\0';
    oddZeros += bytes[i + 1] == '\0';
  }
  const int pairs = int(probe / 2);
  // More than half of the pairs must have their zero on the same side, and none on the other: of
  // 32 pairs, 17 zeros at odd places are enough and 16 are not.
  if (oddZeros * 2 > pairs && evenZeros == 0) return QStringDecoder::Utf16LE;
  if (evenZeros * 2 > pairs && oddZeros == 0) return QStringDecoder::Utf16BE;
  return std::nullopt;
}

bool Stray(QChar c) {
  const char16_t u = c.unicode();
  return (u < 0x20 && u != u'\t') || u == 0x7F || u == 0xFFFE || u == 0xFFFF;
}

}  // namespace

CsvFileReader::CsvFileReader(const QString& fileName) : file_(fileName), fileName_(fileName) {
  if (!file_.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file_.errorString()));
  const QByteArray head = file_.peek(64);
  if (head.startsWith("\xFF\xFE")) {
    encoding_ = QStringDecoder::Utf16LE;
    start_ = 2;
  } else if (head.startsWith("\xFE\xFF")) {
    encoding_ = QStringDecoder::Utf16BE;
    start_ = 2;
  } else if (const auto utf16 = Utf16WithoutMark(head)) {
    encoding_ = utf16;
  } else {
    // UTF-8 only when all of it is: one byte that is not makes the file Windows-1252 throughout.
    if (head.startsWith("\xEF\xBB\xBF")) start_ = 3;
    file_.seek(start_);
    QStringDecoder check(QStringDecoder::Utf8);
    while (!file_.atEnd() && !check.hasError()) {
      const QByteArray piece = file_.read(kChunkBytes);
      if (piece.isEmpty()) break;
      // The decoder works when its result is taken.
      const QString text = check.decode(piece);
    }
    if (file_.error() != QFileDevice::NoError)
      throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file_.errorString()));
    // Left unset, the encoding makes Fill decode as Windows-1252.
    if (!check.hasError()) encoding_ = QStringDecoder::Utf8;
  }
  Rewind();
}

void CsvFileReader::Rewind() {
  file_.seek(start_);
  unicode_.reset();
  if (encoding_ == QStringDecoder::Utf16LE || encoding_ == QStringDecoder::Utf16BE)
    unicode_.emplace(encoding_ == QStringDecoder::Utf16BE);
  else if (encoding_)
    decoder_ = QStringDecoder(*encoding_);
  text_.clear();
  at_ = 0;
  eof_ = false;
  ended_ = false;
  skipping_ = false;
  skipLf_ = false;
  lineNumber_ = 0;
  back_.clear();
  dropped_.clear();
  droppedChars_ = 0;
  droppedMarks_ = 0;
  droppedLines_ = 0;
  overlong_.clear();
}

bool CsvFileReader::Fill() {
  if (eof_) return false;
  const QByteArray piece = file_.read(kChunkBytes);
  if (file_.error() != QFileDevice::NoError)
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName_, file_.errorString()));
  if (piece.isEmpty()) {
    eof_ = true;
    return false;
  }
  // Consumed text goes first, which moves the rest to the front: positions and pointers into text_
  // taken before this call no longer hold.
  text_.remove(0, at_);
  at_ = 0;
  if (unicode_) {
    // UTF-16 is read as the Unicode loader reads it: to its first zero.
    text_ += unicode_->Decode(piece);
    eof_ = unicode_->Ended();
  } else if (encoding_) {
    text_ += QString(decoder_.decode(piece));
  } else {
    text_ += DecodeWindows1252(piece);
  }
  return true;
}

// Gives the next line without its end, which may be LF, CR or CR LF. A line that runs past the
// buffered text is searched again from its start after each Fill.
bool CsvFileReader::ReadLine(QString& line) {
  for (;;) {
    if (at_ >= text_.size()) {
      if (!Fill()) break;
      continue;
    }
    if (skipLf_) {
      skipLf_ = false;
      if (text_[at_] == u'\n') {
        ++at_;
        continue;
      }
    }
    qsizetype end = at_;
    const qsizetype size = text_.size();
    const QChar* data = text_.constData();
    while (end < size && data[end] != u'\n' && data[end] != u'\r') ++end;
    if (end < size) {
      const bool wasSkipping = skipping_;
      if (!wasSkipping) line = text_.mid(at_, end - at_);
      skipping_ = false;
      if (data[end] == u'\r') {
        if (end + 1 < size) {
          if (data[end + 1] == u'\n') ++end;
        } else {
          // The CR is the last character buffered, so an LF belonging to it can only come with the
          // next chunk; without this flag that LF would count as an empty line.
          skipLf_ = true;
        }
      }
      at_ = end + 1;
      // This was the end of an overlong line, already numbered and returned when its skipping
      // began.
      if (wasSkipping) continue;
      ++lineNumber_;
      return true;
    }
    // No line end in what is read so far.
    if (skipping_) {
      at_ = size;
      continue;
    }
    // An overlong line is returned as an empty one, keeping its number, and its remainder is
    // discarded chunk by chunk instead of being gathered in memory.
    if (size - at_ > kMaxLineChars) {
      ++lineNumber_;
      overlong_.push_back(lineNumber_);
      skipping_ = true;
      at_ = size;
      line.clear();
      return true;
    }
    if (!Fill()) break;
  }
  // The last line, without a line end.
  if (skipping_ || at_ >= text_.size()) return false;
  line = text_.mid(at_);
  at_ = text_.size();
  ++lineNumber_;
  return true;
}

void CsvFileReader::Clean(QString& line, int32_t lineNumber) {
  // A byte order mark says how the text is written and holds nothing of a row: one inside the file
  // (two files joined into one) refuses nothing, and the summary counts it.
  const qsizetype marked = line.size();
  line.remove(QChar(0xFEFF));
  droppedMarks_ += marked - line.size();
  const qsizetype before = line.size();
  line.removeIf(Stray);
  const qsizetype dropped = before - line.size();
  if (dropped == 0) return;
  droppedChars_ += dropped;
  ++droppedLines_;
  if (dropped_.size() < kMaxNamedLines) dropped_.emplace_back(lineNumber, int32_t(dropped));
}

bool CsvFileReader::NextLine(QString& line, int32_t& lineNumber) {
  if (!back_.empty()) {
    // These lines were cleaned when first read; cleaning them here again is not needed, and they
    // keep their own numbers.
    std::tie(line, lineNumber) = std::move(back_.front());
    back_.pop_front();
    return true;
  }
  if (!ReadLine(line)) return false;
  lineNumber = lineNumber_;
  Clean(line, lineNumber);
  return true;
}

bool CsvFileReader::Next(QString& record, int32_t& lineNumber) {
  if (!NextLine(record, lineNumber)) return false;
  if (!CsvInsideQuotes(record)) return true;
  // A quoted field holds a line end: the record goes on, unless its quote never closes.
  std::vector<std::pair<QString, int32_t>> more;
  QString joined = record;
  QString line;
  int32_t number = 0;
  // The first line counts towards the limit too. Both limits keep one unclosed quote from
  // swallowing the rest of the file.
  while (int(more.size()) + 1 < kMaxRecordLines && joined.size() <= kMaxLineChars && NextLine(line, number)) {
    joined += u'\n' + line;
    more.emplace_back(line, number);
    if (!CsvInsideQuotes(joined)) {
      record = std::move(joined);
      return true;
    }
  }
  for (auto it = more.rbegin(); it != more.rend(); ++it) back_.push_front(std::move(*it));
  return true;
}

QStringList CsvFileReader::Problems() const {
  QStringList problems;
  for (const int32_t line : overlong_)
    problems << QStringLiteral("Line %1: longer than %2 characters, skipped").arg(line).arg(kMaxLineChars);
  for (const auto& [line, count] : dropped_)
    problems << QStringLiteral("Line %1: %2 characters that cannot be part of a row dropped").arg(line).arg(count);
  // Only the first kMaxNamedLines such lines are kept by number; the remainder is reported as a
  // count.
  if (droppedLines_ > qint64(dropped_.size()))
    problems << QStringLiteral("%1 more lines with characters dropped").arg(droppedLines_ - qint64(dropped_.size()));
  return problems;
}
