/*
 * Turns typed text into cell entries and back, and holds the workbook parts that do not depend on
 * a file format. ParseCellEntry decides whether a text is a formula, quoted text, number, time or
 * plain text; the text setters and the in-memory workbook build on that decision. Batches nest by
 * a counter: the outermost begin rereads the workbook and the matching end saves it, with
 * WorkbookBatch pairing the two even when an exception passes. OpenWorkbooks keeps one shared
 * workbook per file, so that users of the same path work on the same object.
 */
#include "export/core/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "export/core/XlsxWorkbook.h"
#include "platform/FormatSettings.h"
#include "utils/CellNames.h"
#include "model/DebugLog.h"

namespace {

// The shapes of clock text we take as times, and the number formats that show them as written.
struct TimeShape {
  bool days = false;   // "1d01:00:00"
  int hourDigits = 0;  // 0: "m:ss" without hours
  // Bracketed hours count on past a day; unbracketed ones start again at 24.
  bool elapsedHours = false;
  int minuteDigits = 2;
  int decimals = 0;

  // "1:02:03.5" gives h:mm:ss.0, and a time with days gives d"d"hh:mm:ss. Hours never get more
  // than two letters, however many digits were typed.
  QString Code() const {
    QString code;
    if (days) code += QStringLiteral("d\"d\"");
    if (hourDigits > 0) {
      const QString h(hourDigits >= 2 ? 2 : 1, QLatin1Char('h'));
      code += (elapsedHours ? QLatin1Char('[') + h + QLatin1Char(']') : h) + QLatin1Char(':');
    }
    code += QString(minuteDigits, QLatin1Char('m')) + QStringLiteral(":ss");
    if (decimals > 0) code += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return code;
  }

  // The reverse of Code: it accepts only the formats Code can write, with up to three decimals,
  // and gives nullopt for others. An optional part that is absent has length 0, which sets its
  // field to "not there".
  static std::optional<TimeShape> FromCode(const QString& code) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(d"d")?(?:(\[)?(h{1,2})\]?:)?(m{1,2}):ss(?:\.(0{1,3}))?$)"));
    const QRegularExpressionMatch m = pattern.match(code);
    if (!m.hasMatch()) return std::nullopt;
    TimeShape shape;
    shape.days = m.capturedLength(1) > 0;
    shape.elapsedHours = m.capturedLength(2) > 0;
    shape.hourDigits = int(m.capturedLength(3));
    shape.minuteDigits = int(m.capturedLength(4));
    shape.decimals = int(m.capturedLength(5));
    return shape;
  }
};

// Pads with zeros on the left; a longer number is not cut.
QString Digits(int64_t value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

}  // namespace

// The order of the tests decides: formula, apostrophe, number, clock, and otherwise text. Empty
// input gives the default entry.
CellEntry ParseCellEntry(const QString& typed) {
  CellEntry entry;
  if (typed.isEmpty()) return entry;
  // A lone "=" has no formula behind it and falls through to text.
  if (typed.size() > 1 && typed.front() == QLatin1Char('=')) {
    entry.kind = CellEntry::Kind::Formula;
    entry.text = typed.mid(1);
    return entry;
  }
  if (typed.front() == QLatin1Char('\'')) {
    entry.kind = CellEntry::Kind::Text;
    entry.text = typed.mid(1);
    entry.quotePrefix = true;
    return entry;
  }
  // The patterns follow the separator; built once for each one met.
  struct Patterns {
    QChar separator;
    QRegularExpression number, clock;
  };
  // One set per thread, so threads share no patterns and need no lock. It is rebuilt when the
  // decimal separator differs from the one it was made for.
  static thread_local std::optional<Patterns> patterns;
  if (!patterns || patterns->separator != DecimalSeparator()) {
    const QString sep = QRegularExpression::escape(QString(DecimalSeparator()));
    patterns = Patterns{
        DecimalSeparator(),
        QRegularExpression(QStringLiteral(R"(^\s*[+-]?(?:\d+(?:%1\d*)?|%1\d+)(?:[eE][+-]?\d{1,3})?\s*$)").arg(sep)),
        QRegularExpression(
            QStringLiteral(R"(^(?:(\d{1,4})d)?(?:(\d{1,5}):)?(\d{1,2}):(\d{2})(?:%1(\d{1,3}))?$)").arg(sep))};
  }
  const QRegularExpression& number = patterns->number;
  if (number.match(typed).hasMatch()) {
    QString plain = typed.trimmed();
    plain.replace(DecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // A number too large for a double, such as 1e999, matches the pattern but fails here and ends
    // up as text.
    if (ok && std::isfinite(value)) {
      entry.kind = CellEntry::Kind::Number;
      entry.number = value;
      return entry;
    }
  }
  const QRegularExpression& clock = patterns->clock;
  const QRegularExpressionMatch m = clock.match(typed);
  // Set before the clock tests, so that each early return below leaves the input as plain text.
  entry.kind = CellEntry::Kind::Text;
  entry.text = typed;
  if (!m.hasMatch()) return entry;
  const bool days = m.capturedLength(1) > 0, hours = m.capturedLength(2) > 0;
  // Days need hours: "1d05:30" could be read two ways and stays text.
  if (days && !hours) return entry;
  const int64_t d = m.captured(1).toLongLong(), h = m.captured(2).toLongLong();
  const int64_t minutes = m.captured(3).toLongLong(), seconds = m.captured(4).toLongLong();
  // Out-of-range parts are not carried over: "75:30" and "1d25:00:00" stay text.
  if (minutes >= 60 || seconds >= 60 || (!hours && m.capturedLength(3) > 2) || (days && h >= 24)) return entry;
  TimeShape shape;
  shape.days = days;
  shape.hourDigits = hours ? int(std::min<qsizetype>(m.capturedLength(2), 2)) : 0;
  // From 24 hours on the format needs brackets, or 25:00:00 would show as 01:00:00.
  shape.elapsedHours = hours && !days && h >= 24;
  shape.minuteDigits = int(m.capturedLength(3));
  shape.decimals = int(m.capturedLength(5));
  const double fraction = shape.decimals ? m.captured(5).toDouble() / std::pow(10.0, shape.decimals) : 0.0;
  entry.kind = CellEntry::Kind::Time;
  // Times are stored as fractions of a day: "1:30.5" is 90.5 s, divided by 86400.
  entry.number = (double(((d * 24 + h) * 60 + minutes) * 60 + seconds) + fraction) / 86400.0;
  entry.format = shape.Code();
  return entry;
}

// Gives an empty string for a format FromCode does not know and for negative, non-finite or very
// large values. The limit of 1e7 days keeps the count of units below well inside 64 bits, even
// with three decimals.
QString FormatTimeValue(double days, const QString& formatCode) {
  const std::optional<TimeShape> shape = TimeShape::FromCode(formatCode);
  if (!shape || !std::isfinite(days) || days < 0 || days > 1e7) return {};
  const int64_t units = int64_t(std::llround(std::pow(10.0, shape->decimals)));
  // Rounds once, in the smallest unit shown, so that a carry reaches all parts: 59.9996 s with
  // three decimals becomes 60000 units and shows as 1:00.000, not 0:60.000.
  int64_t total = std::llround(days * 86400.0 * double(units));
  const int64_t fraction = total % units;
  total /= units;
  const int64_t seconds = total % 60, minutes = (total / 60) % 60;
  int64_t hours = total / 3600;
  QString text;
  if (shape->days) {
    text += QString::number(hours / 24) + QLatin1Char('d');
    hours %= 24;
  } else if (!shape->elapsedHours && shape->hourDigits > 0) {
    hours %= 24;
  }
  if (shape->hourDigits > 0) {
    text += Digits(hours, shape->hourDigits) + QLatin1Char(':');
    text += Digits(minutes, shape->minuteDigits);
  } else {
    // Without hours, the minutes take the whole time: 3700 s shows as 61:40.
    text += Digits(total / 60, shape->minuteDigits);
  }
  text += QLatin1Char(':') + Digits(seconds, 2);
  if (shape->decimals > 0) text += DecimalSeparator() + Digits(fraction, shape->decimals);
  return text;
}

// Whole numbers below 1e15 print in full, without an exponent. Others get 15 significant digits,
// which hides binary noise: 0.1 + 0.2 shows as 0.3.
QString GeneralNumberText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return QString::number(int64_t(value));
  QString text = QString::number(value, 'g', 15);
  text.replace(QLatin1Char('.'), DecimalSeparator());
  return text;
}

// Always gives a usable name: "Turn 1/2" becomes "Turn 1_2", and a name with nothing left becomes
// "Sheet". Apostrophes are trimmed after the cut, since the cut itself can leave one at the end.
QString ValidSheetName(const QString& wanted) {
  QString name = wanted;
  for (QChar& ch : name)
    if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32) ch = QLatin1Char('_');
  name = name.left(kMaxSheetNameLength);
  while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
  while (name.endsWith(QLatin1Char('\''))) name.chop(1);
  return name.isEmpty() ? QStringLiteral("Sheet") : name;
}

// An empty result means the name can be used. Length is tested first, so a difference from
// ValidSheetName afterwards comes from a character or an outer apostrophe.
QString SheetNameProblem(const QString& name, const QStringList& existing) {
  if (name.isEmpty()) return QStringLiteral("a sheet name cannot be empty");
  if (name.size() > kMaxSheetNameLength) return QStringLiteral("a sheet name has at most 31 characters: ") + name;
  if (name != ValidSheetName(name)) return QStringLiteral("a sheet name cannot hold []:*?/\\: ") + name;
  if (existing.contains(name, Qt::CaseInsensitive)) return QStringLiteral("the workbook already has a sheet ") + name;
  return {};
}

int Workbook::FindSheet(const QString& name) const {
  const QStringList names = SheetNames();
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void Workbook::SetText(int sheet, int row, int column, const QString& text) {
  // A text that would be read as itself goes as it is, so a plain name keeps no quote mark.
  const CellEntry plain = ParseCellEntry(text);
  // "12" or "1:30" would be parsed as a number or a time and gets the apostrophe; "Smith" does not
  // need it.
  if (text.isEmpty() || (plain.kind == CellEntry::Kind::Text && !plain.quotePrefix))
    SetCell(sheet, row, column, text);
  else
    SetCell(sheet, row, column, QLatin1Char('\'') + text);
}

// Numbers and times in the text are still taken as such. Only a text that would become a formula
// is stored as literal text.
void Workbook::SetFeedValue(int sheet, int row, int column, const QString& text) {
  if (ParseCellEntry(text).kind == CellEntry::Kind::Formula)
    SetText(sheet, row, column, text);
  else
    SetCell(sheet, row, column, text);
}

void Workbook::BeginBatch() {
  if (batchDepth_++ == 0) {
    try {
      Reread();
    } catch (...) {
      // A failed reread leaves no batch open, so a later begin rereads again instead of counting
      // as nested.
      batchDepth_ = 0;
      throw;
    }
  }
}

void Workbook::EndBatch() {
  // An end without a begin is ignored and does not push the counter below zero.
  if (batchDepth_ <= 0) return;
  if (--batchDepth_ == 0) Save();
}

void Workbook::CheckSheet(int sheet) const {
  // Sheets count from 0 in the code and from 1 in the message; rows and columns count from 1
  // throughout.
  if (sheet < 0 || sheet >= SheetCount())
    throw EWorkbookError(QStringLiteral("no sheet %1 in ").arg(sheet + 1) + Name());
}

void Workbook::CheckCell(int sheet, int row, int column) const {
  CheckSheet(sheet);
  if (row < 1 || row > kMaxWorkbookRows || column < 1 || column > kMaxWorkbookColumns)
    throw EWorkbookError(QStringLiteral("cell outside the sheet: row %1, column %2").arg(row).arg(column));
}

// A null book makes the batch do nothing. If the begin throws, the destructor does not run, which
// fits the counter that BeginBatch has already reset.
WorkbookBatch::WorkbookBatch(Workbook* book) : book_(book) {
  if (book_) book_->BeginBatch();
}

WorkbookBatch::~WorkbookBatch() {
  try {
    Finish();
  } catch (const std::exception&) {
    // The caller has its own failure to report; this save's is dropped.
    LogCaughtFault(QStringLiteral("finishing a workbook batch"));
  }
}

void WorkbookBatch::Finish() {
  Workbook* book = book_;
  // Cleared before the save, so that a second Finish, or the destructor after a failed save, does
  // not end the batch twice.
  book_ = nullptr;
  if (book) book->EndBatch();
}

MemoryWorkbook::MemoryWorkbook(const QString& name, const QStringList& sheets) : name_(name) {
  for (const QString& sheet : sheets) sheets_.push_back(Sheet{sheet, {}, {}});
}

// Counts down the calls that may still pass: with 2, two calls succeed and each one after them
// throws. A negative value never refuses.
void MemoryWorkbook::Refuse() const {
  if (refuseAfter_ < 0) return;
  if (refuseAfter_ == 0) throw EWorkbookError(QStringLiteral("the workbook refused the call"));
  --refuseAfter_;
}

QStringList MemoryWorkbook::SheetNames() const {
  QStringList names;
  for (const Sheet& sheet : sheets_) names << sheet.name;
  return names;
}

int MemoryWorkbook::AddSheet(const QString& name) {
  Refuse();
  if (const QString problem = SheetNameProblem(name, SheetNames()); !problem.isEmpty()) throw EWorkbookError(problem);
  sheets_.push_back(Sheet{name, {}, {}});
  return int(sheets_.size()) - 1;
}

void MemoryWorkbook::SelectSheet(int sheet) {
  Refuse();
  CheckSheet(sheet);
  active_ = sheet;
}

MemoryWorkbook::Cell& MemoryWorkbook::At(int sheet, int row, int column) {
  CheckCell(sheet, row, column);
  // Creates the cell when it is not there yet, which is why the reading methods use find instead.
  return sheets_[size_t(sheet)].cells[{row, column}];
}

void MemoryWorkbook::SetCell(int sheet, int row, int column, const QString& typed) {
  Refuse();
  // Replaces only the content; the cell keeps its fill and font.
  At(sheet, row, column).entry = ParseCellEntry(typed);
}

void MemoryWorkbook::SetNumber(int sheet, int row, int column, double value) {
  Refuse();
  CellEntry entry;
  // A cell number has to be finite, so infinities and NaN are stored as their text.
  entry.kind = std::isfinite(value) ? CellEntry::Kind::Number : CellEntry::Kind::Text;
  entry.number = value;
  if (!std::isfinite(value)) entry.text = QString::number(value);
  At(sheet, row, column).entry = entry;
}

QString MemoryWorkbook::CellText(int sheet, int row, int column) const {
  Refuse();
  CheckCell(sheet, row, column);
  const auto& cells = sheets_[size_t(sheet)].cells;
  const auto it = cells.find({row, column});
  if (it == cells.end()) return {};
  const CellEntry& entry = it->second.entry;
  switch (entry.kind) {
    case CellEntry::Kind::Empty: return {};
    case CellEntry::Kind::Number: return GeneralNumberText(entry.number);
    // Formulas come back as written, not as a calculated result.
    case CellEntry::Kind::Formula: return QLatin1Char('=') + entry.text;
    case CellEntry::Kind::Time: return FormatTimeValue(entry.number, entry.format);
    case CellEntry::Kind::Text: return entry.text;
  }
  return {};
}

void MemoryWorkbook::ClearRange(int sheet, int row1, int column1, int row2, int column2) {
  Refuse();
  CheckCell(sheet, row1, column1);
  CheckCell(sheet, row2, column2);
  // The corners may come in either order. Whole cells go, looks included, while column widths
  // stay.
  std::erase_if(sheets_[size_t(sheet)].cells, [&](const auto& cell) {
    const auto [row, column] = cell.first;
    return row >= std::min(row1, row2) && row <= std::max(row1, row2) && column >= std::min(column1, column2) &&
           column <= std::max(column1, column2);
  });
}

void MemoryWorkbook::SetColumnWidth(int sheet, int column, double characters) {
  Refuse();
  CheckCell(sheet, 1, column);
  sheets_[size_t(sheet)].widths[column] = std::clamp(characters, 0.0, 255.0);
}

double MemoryWorkbook::ColumnWidth(int sheet, int column) const {
  Refuse();
  CheckCell(sheet, 1, column);
  const auto& widths = sheets_[size_t(sheet)].widths;
  const auto it = widths.find(column);
  return it == widths.end() ? 0.0 : it->second;
}

void MemoryWorkbook::SetFill(int sheet, int row, int column, uint32_t bgr) {
  Refuse();
  At(sheet, row, column).look.fill = bgr & 0xFFFFFF;
}

void MemoryWorkbook::SetFont(int sheet, int row, int column, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  Refuse();
  CellLook& look = At(sheet, row, column).look;
  if (bgr) look.fontColor = *bgr & 0xFFFFFF;
  if (bold) look.bold = *bold;
}

void MemoryWorkbook::SetRowFont(int sheet, int row, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  Refuse();
  CheckCell(sheet, row, 1);
  // Reaches only cells that already exist in the row; one created later starts with the default
  // look.
  for (auto& [at, cell] : sheets_[size_t(sheet)].cells) {
    if (at.first != row) continue;
    if (bgr) cell.look.fontColor = *bgr & 0xFFFFFF;
    if (bold) cell.look.bold = *bold;
  }
}

CellLook MemoryWorkbook::Look(int sheet, int row, int column) const {
  Refuse();
  CheckCell(sheet, row, column);
  const auto& cells = sheets_[size_t(sheet)].cells;
  const auto it = cells.find({row, column});
  return it == cells.end() ? CellLook{} : it->second.look;
}

// Cells that carry only a look are left out. The keys are names such as "B3" and sort as text, so
// "A10" comes before "A2".
std::map<QString, CellEntry> MemoryWorkbook::Values(int sheet) const {
  CheckSheet(sheet);
  std::map<QString, CellEntry> values;
  for (const auto& [at, cell] : sheets_[size_t(sheet)].cells)
    if (cell.entry.kind != CellEntry::Kind::Empty) {
      values[ColumnLetters(at.second) + QString::number(at.first)] = cell.entry;
    }
  return values;
}

QString OpenWorkbooks::Key(const QString& path) {
  const QFileInfo info(path);
  // The canonical path resolves links, so two ways to the same file share a key. It is empty for a
  // file that does not exist, and the cleaned absolute path then serves instead.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::shared_ptr<Workbook> OpenWorkbooks::Find(const QString& path) const {
  const auto it = books_.find(Key(path));
  return it == books_.end() ? nullptr : it->second;
}

// A book that is already open is returned as it is, whatever `create` says. A failing Create or
// Open throws before the list is changed.
std::shared_ptr<Workbook> OpenWorkbooks::Open(const QString& path, bool create) {
  if (std::shared_ptr<Workbook> book = Find(path)) return book;
  std::shared_ptr<Workbook> book;
  if (!QFileInfo::exists(path) && create)
    book = XlsxWorkbook::Create(path);
  else
    book = XlsxWorkbook::Open(path);
  // The key is worked out again here, since a file that exists only by now has a canonical path.
  books_[Key(path)] = book;
  return book;
}

void OpenWorkbooks::Put(const QString& path, std::shared_ptr<Workbook> book) { books_[Key(path)] = std::move(book); }

// Drops only the list's share and does not save; anyone still holding the book keeps it alive.
void OpenWorkbooks::Close(const QString& path) { books_.erase(Key(path)); }

OpenWorkbooks& TheOpenWorkbooks() {
  // Built on first use, which C++ makes thread-safe, and kept until the program ends.
  static OpenWorkbooks books;
  return books;
}
