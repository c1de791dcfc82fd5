/*
 * Turns workbook calls into JSON operations, each an array with a short name first, and hands them
 * to the office through CalcBridge. Writes pass through Queue into the held list pending_; a read
 * appends its own operation to that list and sends the whole of it, so the writes made earlier go
 * out ahead of the read. Send is the one road for batches: it empties the list and marks the
 * workbook broken when the office or the document is gone, after which further batches are refused
 * with the stored reason. Open must come first, since the document number it gets goes into the
 * later requests.
 */
#include "export/core/CalcWorkbook.h"
#include "model/DebugLog.h"

#include <QFileInfo>
#include <QJsonObject>
#include <cmath>

namespace {

// Held writes go to the office at the latest after this many, so a long export sends no
// request of unbounded size.
constexpr int kMaxHeldOperations = 4000;

// The program keeps colours as $BBGGRR, the office as $RRGGBB.
int OfficeColour(uint32_t bgr) { return int(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF)); }
// The reverse of OfficeColour: 0xFF8000 from the office becomes 0x0080FF here. A null, missing or
// non-numeric value reads as -1 through toInt(-1), and every negative number means "no colour".
std::optional<uint32_t> ProgramColour(const QJsonValue& rgb) {
  const int value = rgb.toInt(-1);
  if (value < 0) return std::nullopt;
  const auto v = uint32_t(value);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
// An absent value travels as JSON null, so the values after it keep their places in the operation.
QJsonValue OptionalColour(std::optional<uint32_t> bgr) { return bgr ? QJsonValue(OfficeColour(*bgr)) : QJsonValue(); }
QJsonValue OptionalFlag(std::optional<bool> flag) { return flag ? QJsonValue(*flag) : QJsonValue(); }

// A width in characters as the office's 1/100 mm: a character is 7 pixels of 96 per inch, plus 5
// pixels of margin.
int Hundredths(double characters) { return int(std::lround((characters * 7.0 + 5.0) * 2540.0 / 96.0)); }
// The reverse of Hundredths, rounded to two decimals to hide the loss from whole hundredths. A
// width of 10 characters goes out as 1984 and comes back as 9.998, which rounds to 10.
double Characters(double hundredths) { return std::round((hundredths * 96.0 / 2540.0 - 5.0) / 7.0 * 100.0) / 100.0; }

// The first value names the operation and the others are told apart by position alone, so their
// order is part of the protocol with the helper.
QJsonArray Op(std::initializer_list<QJsonValue> values) { return QJsonArray(values); }

}  // namespace

// Only stores its arguments. doc_ stays 0 until Open has the office's answer, and the destructor
// takes 0 to mean that there is nothing to release.
CalcWorkbook::CalcWorkbook(std::shared_ptr<CalcBridge> bridge, const QString& path)
    : bridge_(std::move(bridge)), path_(path) {}

// Writes still held at this point are dropped, not sent; whoever wants them in the document has to
// flush or end the batch before.
CalcWorkbook::~CalcWorkbook() {
  // The office keeps the document open; only our handle of it goes.
  if (broken_ || !doc_) return;
  // An exception leaving a destructor would end the program, so a failed release is only logged.
  // The wait is cut to 10 seconds here.
  try {
    bridge_->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("release")}, {QStringLiteral("doc"), doc_}},
                     10'000);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("releasing a spreadsheet document"));
  }
}

// Opening gets 120 seconds instead of the 15 of an ordinary request. If the request raises, the
// half-made book is destroyed with doc_ still 0, so its destructor asks the office nothing.
std::unique_ptr<CalcWorkbook> CalcWorkbook::Open(std::shared_ptr<CalcBridge> bridge, const QString& path, bool create,
                                                 bool show) {
  // The path is made absolute because the helper is a process of its own and need not share this
  // program's working folder. The constructor is private, which is why make_unique cannot be used.
  std::unique_ptr<CalcWorkbook> book(new CalcWorkbook(bridge, QFileInfo(path).absoluteFilePath()));
  const QJsonObject answer = bridge->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("open")},
                                                         {QStringLiteral("path"), book->path_},
                                                         {QStringLiteral("create"), create},
                                                         {QStringLiteral("show"), show}},
                                             120'000);
  // Fields missing from the answer read as 0, false or an empty list, without an error.
  book->doc_ = answer.value(QStringLiteral("doc")).toInt();
  book->wasOpen_ = answer.value(QStringLiteral("found")).toBool();
  book->created_ = answer.value(QStringLiteral("created")).toBool();
  book->readOnly_ = answer.value(QStringLiteral("readonly")).toBool();
  for (const QJsonValue& name : answer.value(QStringLiteral("sheets")).toArray()) book->sheets_ << name.toString();
  return book;
}

QString CalcWorkbook::Name() const { return QFileInfo(path_).fileName(); }

// Sends the held operations together with the fields the caller put into the request, such as
// "begin" or "end". It is const because reads go through it too; that is why pending_, broken_ and
// failure_ are mutable.
QJsonObject CalcWorkbook::Send(QJsonObject request) const {
  if (broken_) throw ECalcError(failure_, ECalcError::Kind::Lost);
  request.insert(QStringLiteral("op"), QStringLiteral("batch"));
  request.insert(QStringLiteral("doc"), doc_);
  // The list is emptied before the request goes out, so operations of a batch that failed are not
  // sent a second time with the next one.
  request.insert(QStringLiteral("ops"), std::exchange(pending_, QJsonArray()));
  try {
    return bridge_->Request(request);
  } catch (const ECalcError& error) {
    // A refusal leaves the workbook usable for the next batch. Lost and Closed are final for this
    // object: the message is kept and raised again by each later Send.
    if (error.What() == ECalcError::Kind::Lost || error.What() == ECalcError::Kind::Closed) {
      broken_ = true;
      failure_ = error.Message();
    }
    throw;
  }
}

// Goes to the bridge directly instead of through Send, so the held writes stay where they are. A
// workbook already broken answers false without a request.
bool CalcWorkbook::StillAnswers(int timeoutMs) {
  if (broken_) return false;
  // A helper that ended took the document's handle with it; a new one would not know it.
  if (!bridge_->HelperRuns()) {
    broken_ = true;
    failure_ = QStringLiteral("the link to LibreOffice Calc stopped");
    return false;
  }
  // Refused is an answer too, so it counts as alive. The other kinds break the link here, with the
  // error's message kept as the reason.
  try {
    bridge_->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("ping")}, {QStringLiteral("doc"), doc_}},
                     timeoutMs);
  } catch (const ECalcError& error) {
    // Only a lost office or document breaks the link; anything else leaves it to the next write.
    if (error.What() == ECalcError::Kind::Refused) return true;
    broken_ = true;
    failure_ = error.Message();
    return false;
  }
  return true;
}

// Outside a batch the list is sent after this one operation. Within a batch it grows until the
// 4000th operation, which sends all of them and starts the list anew.
void CalcWorkbook::Queue(QJsonArray op) {
  pending_.append(op);
  if (!InBatch() || pending_.size() >= kMaxHeldOperations) Flush();
}

// With nothing held no request is made, so calling it again costs nothing, and it then raises
// nothing even on a broken link.
void CalcWorkbook::Flush() {
  if (!pending_.isEmpty()) Send(QJsonObject{});
}

// Sheet numbers in this class are positions in sheets_, and the user may add, rename or move
// sheets in the office between batches; hence the fresh list. Operations still held travel in the
// same request.
void CalcWorkbook::Reread() {
  const QJsonObject answer = Send(QJsonObject{{QStringLiteral("begin"), true}});
  sheets_.clear();
  for (const QJsonValue& name : answer.value(QStringLiteral("sheets")).toArray()) sheets_ << name.toString();
}

// Sent even when no write is held, since the "end" mark itself has to reach the office.
void CalcWorkbook::Save() { Send(QJsonObject{{QStringLiteral("end"), true}}); }

// The name is checked against the known sheets before the office is asked. The operation goes out
// at once, also within a batch, and the name joins sheets_ only after the office took it, so a
// failure leaves the list as it was. With two sheets known the new one gets number 2.
int CalcWorkbook::AddSheet(const QString& name) {
  if (const QString problem = SheetNameProblem(name, sheets_); !problem.isEmpty()) throw EWorkbookError(problem);
  pending_.append(Op({QStringLiteral("add"), name}));
  Send(QJsonObject{});
  sheets_ << name;
  return int(sheets_.size()) - 1;
}

void CalcWorkbook::SelectSheet(int sheet) {
  CheckSheet(sheet);
  Queue(Op({QStringLiteral("select"), sheet}));
}

// The office answers with a name, which is looked up in sheets_. A name not in that list, or no
// answer, gives sheet 0 rather than -1.
int CalcWorkbook::ActiveSheet() const {
  pending_.append(Op({QStringLiteral("active")}));
  const QJsonArray reads = Send(QJsonObject{}).value(QStringLiteral("reads")).toArray();
  const QString name = reads.isEmpty() ? QString() : reads.last().toObject().value(QStringLiteral("name")).toString();
  return std::max<int>(0, int(sheets_.indexOf(name)));
}

// ParseCellEntry decides what the typed text is, and each kind has an operation of its own. A time
// goes as a number with its format. The "=" is put back in front of a formula because the parsed
// text comes without it.
void CalcWorkbook::SetCell(int sheet, int row, int column, const QString& typed) {
  CheckCell(sheet, row, column);
  const CellEntry entry = ParseCellEntry(typed);
  switch (entry.kind) {
    case CellEntry::Kind::Empty: Queue(Op({QStringLiteral("e"), sheet, row, column})); break;
    case CellEntry::Kind::Number: Queue(Op({QStringLiteral("v"), sheet, row, column, entry.number})); break;
    case CellEntry::Kind::Text: Queue(Op({QStringLiteral("v"), sheet, row, column, entry.text})); break;
    case CellEntry::Kind::Formula:
      Queue(Op({QStringLiteral("f"), sheet, row, column, QLatin1Char('=') + entry.text}));
      break;
    case CellEntry::Kind::Time: Queue(Op({QStringLiteral("t"), sheet, row, column, entry.number, entry.format})); break;
  }
}

// Skips the parsing that SetCell does. Infinity and NaN are refused here because JSON has no form
// for them.
void CalcWorkbook::SetNumber(int sheet, int row, int column, double value) {
  CheckCell(sheet, row, column);
  if (!std::isfinite(value))
    throw EWorkbookError(QStringLiteral("not a number for row %1, column %2").arg(row).arg(column));
  Queue(Op({QStringLiteral("v"), sheet, row, column, value}));
}

// Appends to pending_ directly instead of through Queue, which would send the read and throw its
// answer away. The read is the last operation of the batch, so its answer is the last of "reads".
// Each read costs a request and sends the held writes, so reading in a loop undoes the gain of a
// batch.
QJsonObject CalcWorkbook::ReadCell(int sheet, int row, int column, bool look) const {
  CheckCell(sheet, row, column);
  pending_.append(Op({QStringLiteral("read"), sheet, row, column, look}));
  const QJsonArray reads = Send(QJsonObject{}).value(QStringLiteral("reads")).toArray();
  return reads.isEmpty() ? QJsonObject() : reads.last().toObject();
}

// Fields the office left out become the empty defaults: a cell without an answer has an empty
// type, the value 0 and no colours.
CalcWorkbook::CellState CalcWorkbook::Cell(int sheet, int row, int column, bool look) const {
  const QJsonObject read = ReadCell(sheet, row, column, look);
  CellState state;
  state.type = read.value(QStringLiteral("type")).toString();
  state.value = read.value(QStringLiteral("value")).toDouble();
  state.text = read.value(QStringLiteral("string")).toString();
  state.formula = read.value(QStringLiteral("formula")).toString();
  state.format = read.value(QStringLiteral("format")).toString();
  // For a transparent cell the fill stays unset, whatever colour number comes with it.
  if (!read.value(QStringLiteral("transparent")).toBool())
    state.look.fill = ProgramColour(read.value(QStringLiteral("fill")));
  state.look.fontColor = ProgramColour(read.value(QStringLiteral("font")));
  state.look.bold = read.value(QStringLiteral("bold")).toBool();
  return state;
}

// Asks without the look, as neither formula nor colours are needed for the text.
QString CalcWorkbook::CellText(int sheet, int row, int column) const {
  const CellState state = Cell(sheet, row, column, false);
  // Plain numbers read as the file's books read them; formatted ones as the office shows them.
  if (state.type == QLatin1String("VALUE") && state.format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
    return GeneralNumberText(state.value);
  return state.text;
}

// The two corners may come in either order: rows 9 and 3 are sent as 3 to 9. Both are checked
// before anything is queued.
void CalcWorkbook::ClearRange(int sheet, int row1, int column1, int row2, int column2) {
  CheckCell(sheet, row1, column1);
  CheckCell(sheet, row2, column2);
  Queue(Op({QStringLiteral("clear"), sheet, std::min(row1, row2), std::min(column1, column2), std::max(row1, row2),
            std::max(column1, column2)}));
}

// Row 1 only fills the row argument of CheckCell. Widths are held between 0 and 255 characters, so
// 300 is sent as 255, which is 47360 hundredths of a millimetre.
void CalcWorkbook::SetColumnWidth(int sheet, int column, double characters) {
  CheckCell(sheet, 1, column);
  Queue(Op({QStringLiteral("width"), sheet, column, Hundredths(std::clamp(characters, 0.0, 255.0))}));
}

// Gives the width in characters, or 0 when the office returned no answer for the read.
double CalcWorkbook::ColumnWidth(int sheet, int column) const {
  CheckCell(sheet, 1, column);
  pending_.append(Op({QStringLiteral("colwidth"), sheet, column}));
  const QJsonArray reads = Send(QJsonObject{}).value(QStringLiteral("reads")).toArray();
  return reads.isEmpty() ? 0.0 : Characters(reads.last().toObject().value(QStringLiteral("width")).toDouble());
}

void CalcWorkbook::SetFill(int sheet, int row, int column, uint32_t bgr) {
  CheckCell(sheet, row, column);
  Queue(Op({QStringLiteral("fill"), sheet, row, column, OfficeColour(bgr)}));
}

// An unset colour or flag is sent as null, so the operation has the same length in each case.
void CalcWorkbook::SetFont(int sheet, int row, int column, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  CheckCell(sheet, row, column);
  Queue(Op({QStringLiteral("font"), sheet, row, column, OptionalColour(bgr), OptionalFlag(bold)}));
}

void CalcWorkbook::SetRowFont(int sheet, int row, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  CheckCell(sheet, row, 1);
  Queue(Op({QStringLiteral("rowfont"), sheet, row, OptionalColour(bgr), OptionalFlag(bold)}));
}

CellLook CalcWorkbook::Look(int sheet, int row, int column) const { return Cell(sheet, row, column).look; }

// Held writes go first, or the stored file would lack them. The store request itself does not pass
// through Send, so its failure is raised but leaves Broken() as it was.
void CalcWorkbook::Store() {
  Flush();
  bridge_->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("store")}, {QStringLiteral("doc"), doc_}});
}

// Held writes are thrown away. Once the office has closed the document the book counts as broken,
// which makes later batches fail with this reason and keeps the destructor from releasing a
// document that is gone. If the request raises, none of that is set.
void CalcWorkbook::CloseDocument() {
  pending_ = QJsonArray();
  bridge_->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("doc"), doc_}});
  broken_ = true;
  failure_ = Name() + QStringLiteral(" was closed");
}
