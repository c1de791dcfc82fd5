/*
 * Turns grids into text, pictures and CSV files, and sizes or clears their columns. The text
 * builders walk the cells or records and return a string or bytes; thin wrappers then put that on
 * the clipboard or hand it to WriteWholeFile, so the text is complete before the clipboard or a
 * file is touched. A column of width 0 counts as hidden: the grid exports skip it, and the sizing
 * routines set that width for columns without text. Menu items find the control to copy through
 * links that SetPopupComponent must have stored on the menu beforehand.
 */
#include "widgets/GridUtilities.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>

#include "model/UnsetValues.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "platform/TextEncoding.h"
#include "store/SessionUi.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/StringGrid.h"

#ifndef TESKARO_VERSION
#define TESKARO_VERSION ""
#endif
#ifndef TESKARO_PRODUCT
#define TESKARO_PRODUCT ""
#endif

namespace {

const QString kTab = QStringLiteral("\t");

// Tells time and number cells from words: "P12.345" passes by its last character, "PIT" does not.
// The empty test comes first because front() and back() need a character.
bool StartsOrEndsWithDigit(const QString& text) {
  return !text.isEmpty() && (text.front().isDigit() || text.back().isDigit());
}

// Columns whose letters belong to the text. Stripping would turn "PARK 2" into " 2", as it ends in
// a digit and each of its letters is a marker. Titles match in any case.
bool KeepsItsCodes(const QString& title) {
  static const QStringList kTitles = {"NAME", "DRIVER", "DIFF", "GAP", "STATUS", "QSTATUS", "CLASS"};
  return kTitles.contains(title.toUpper());
}

// Writes the bytes to the file whole or not at all.
void WriteWholeFile(const QString& fileName, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file, so a failed open, a short write or a failed commit
  // leaves an existing file as it was. The file is opened without text mode, so the CR LF line
  // ends go out unchanged.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2")
                          .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
}

// Wraps any count into one day. The remainder keeps its sign in C++, hence the second step: -1000
// becomes 86399000 and prints as 23:59:59.000.
QString TimeOfDayText(int64_t msecs) {
  msecs %= 86400000;
  if (msecs < 0) msecs += 86400000;
  return FormatDateTime(u"hh:nn:ss.zzz", MSecsOfDayToDateTime(msecs));
}

// A null float gives an empty text and a text stored in a float field passes unchanged; only
// numbers are rounded. 120.944000189979 becomes 120944 thousandths and prints as 120.944.
QString RecordValueText(const DataGridField& field, const SqliteValue& value) {
  if (field.IsFloat()) {
    if (value.IsNull()) return {};
    if (const auto* s = std::get_if<QString>(&value)) return *s;
    // Stored doubles carry binary noise (120.944000189979): three decimals are a millisecond of a
    // time and more than a speed needs.
    return QString::number(std::round(ValueAsDouble(value) * 1000.0) / 1000.0, 'g', 15);
  }
  return DataGridDefaultText(field, value);
}

}  // namespace

// Removes the first occurrence of each marker, capitals only, wherever it stands: "*P12.345"
// leaves "12.345", while "PP12" leaves "P12".
QString StripCellCodes(const QString& text) {
  QString out = text;
  for (const QChar code : QStringLiteral("TWAXYR*PKC")) {
    const qsizetype at = out.indexOf(code);
    if (at >= 0) out.remove(at, 1);
  }
  return out;
}

QString GridClipboardText(const StringGrid& grid, bool stripCodes, const QString& delim) {
  const QString sep = delim.isEmpty() ? kTab : delim;
  const bool csv = sep == QStringLiteral(",");
  QString text;
  for (int r = 0; r < grid.RowCount(); ++r) {
    if (r > 0) text += QLatin1Char('\r');
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (grid.ColWidths(c) <= 0) continue;
      QString cell = grid.Cells(c, r);
      // The title row and the first column are never stripped. The column's title, read from row
      // 0, decides whether its letters stay.
      if (stripCodes && r > 0 && c > 0 && StartsOrEndsWithDigit(cell) && !KeepsItsCodes(grid.Cells(c, 0)))
        cell = StripCellCodes(cell);
      // Quoting follows stripping, so it sees the final text. With a delimiter other than a comma,
      // cells go out raw even when they contain it.
      text += csv ? CsvField(cell) : cell;
      // A delimiter follows every shown cell but one of the last column.
      if (c != grid.ColCount() - 1) text += sep;
    }
  }
  return text;
}

void CopyGridToClipboard(const StringGrid& grid, bool stripCodes, const QString& delim) {
  QGuiApplication::clipboard()->setText(GridClipboardText(grid, stripCodes, delim));
}

QString DBGridClipboardText(const DataGrid& grid, bool timesAsText, int decimals) {
  QStringList lines;
  QString titles;
  // The visible columns are collected once, so the title line and every record line have the same
  // columns in the same order.
  std::vector<int> shown;
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (grid.ColumnWidth(c) <= 0) continue;
    shown.push_back(c);
    titles += grid.ColumnTitle(c) + kTab;
  }
  lines << titles;
  const DataGridRecords& records = grid.Records();
  for (int record = 0; record < grid.RecordCount(); ++record) {
    QString line;
    for (const int c : shown) {
      const DataGridField* field = grid.FieldOf(c);
      const QString label = grid.ColumnTitle(c);
      const SqliteValue value = field ? records.Value(record, records.FieldIndex(field->name)) : SqliteValue();
      QString text;
      // A column without a field has no stored value; under the title "P" it shows the record's
      // position counted from 1, otherwise it stays empty.
      if (!field) {
        text = label == QStringLiteral("P") ? QString::number(record + 1) : QString();
      } else if (field->IsDateTime()) {
        // A null counts as day 0. For a session day time only the fraction of the day is printed:
        // 1.25 leaves 0.25, which is 6:00:00.000. A value that passes neither test leaves the cell
        // empty.
        const double days = value.IsNull() ? 0 : ValueAsDouble(value);
        if (IsSessionDayTime(days))
          text = FormatDateTime(u"h:nn:ss.zzz", days - std::floor(days));
        else if (IsSetDate(days))
          text = FormatDateTime(u"mm/dd/yyyy h:nn:ss.zzz", days);
      } else if (field->IsInteger()) {
        text = QString::number(qint64(ValueAsDouble(value)));
      } else if (field->IsFloat() && timesAsText && !label.startsWith(QLatin1Char('T')) &&
                 !label.startsWith(QLatin1Char('P')) && !label.toUpper().contains(QLatin1String("SPEED"))) {
        // Titles starting with a capital T or P are left out here, as are those containing "speed"
        // in any case. The order of these branches decides the format, so a new case has to go
        // before the more general ones.
        text = SecondsToTimeText(true, decimals, ValueAsDouble(value));
      } else if (field->IsFloat() &&
                 (label.contains(QLatin1String("Elapsed")) || label.contains(QLatin1String("TOD")))) {
        // Reached whatever timesAsText says. A "TOD" title fails the test above because of its T
        // and still becomes a time here.
        text = SecondsToTimeText(true, decimals, ValueAsDouble(value));
      } else if (label == QStringLiteral("P") && RecordValueText(*field, value).isEmpty()) {
        text = QString::number(record + 1);
      } else {
        text = RecordValueText(*field, value);
      }
      line += text + kTab;
    }
    lines << line;
  }
  return lines.join(QStringLiteral("\r\n"));
}

void CopyDBGridToClipboard(const DataGrid& grid, bool timesAsText, int decimals) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString text;
  try {
    text = DBGridClipboardText(grid, timesAsText, decimals);
  } catch (...) {
    // Qt stacks override cursors, so each set needs exactly one restore, on the failing path too;
    // otherwise the wait cursor would stay.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  QGuiApplication::clipboard()->setText(text);
}

void CopyImageToClipboard(QWidget& source) {
  // Only a top-level window has to be visible. A child widget is drawn by grab() even while
  // hidden.
  if (!source.isVisible() && source.isWindow()) return;
  QGuiApplication::clipboard()->setImage(source.grab().toImage());
}

void CopyImageToClipboard(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

// The link is stored on both sides as a property holding a QPointer, so it reads as null once the
// other object is deleted. A null control empties only the menu's side.
void SetPopupComponent(QMenu& menu, QWidget* control) {
  menu.setProperty("popupComponent", QVariant::fromValue(QPointer<QWidget>(control)));
  if (control) control->setProperty("popupMenu", QVariant::fromValue(QPointer<QMenu>(&menu)));
}

QWidget* PopupComponent(const QMenu& menu) { return menu.property("popupComponent").value<QPointer<QWidget>>(); }

QMenu* PopupMenuOf(const QWidget& control) { return control.property("popupMenu").value<QPointer<QMenu>>(); }

void CopyImageToClipboard(QAction& item, SessionUi& ui) {
  QWidget* control = nullptr;
  // An action may sit in several menus and other widgets; the first menu with a live recorded
  // control wins.
  for (QObject* object : item.associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(object))
      if ((control = PopupComponent(*menu))) break;
  if (!control) return;
  if (qobject_cast<StringGrid*>(control) || qobject_cast<DataGrid*>(control)) {
    QGuiApplication::clipboard()->setImage(control->grab().toImage());
  } else if (control->isWindow()) {
    if (control->isVisible()) QGuiApplication::clipboard()->setImage(control->grab().toImage());
  } else {
    ui.ShowMessage(control->objectName());
  }
}

QByteArray GridCsvBytes(const StringGrid& grid, GridCsvTexts texts) {
  // The texts the grid's rules show: a grid may hold coded texts ("P14" for car 14 in the pit lane)
  // that only its drawing turns into what a user reads. Every cell is measured at the origin so a
  // row scrolled out of sight is written as it would show.
  const auto shown = [&grid, texts](int c, int r) {
    if (texts == GridCsvTexts::Stored) return grid.Cells(c, r);
    GridDrawState state;
    state.fixed = r < grid.FixedRows() || c < grid.FixedCols();
    return grid.LookOf(c, r, QRect(0, 0, grid.ColWidths(c), grid.RowHeights(r)), state).text;
  };
  QString text;
  for (int r = 0; r < grid.RowCount(); ++r) {
    // Column 0 is written without a width check, so each later column can put its comma in front
    // and no row ends with one.
    text += CsvField(shown(0, r));
    for (int c = 1; c < grid.ColCount(); ++c)
      if (grid.ColWidths(c) > 0) text += QLatin1Char(',') + CsvField(shown(c, r));
    text += QStringLiteral("\r\n");
  }
  return EncodeCsvText(text);
}

void ExportGridToCSV(const StringGrid& grid, const QString& fileName, GridCsvTexts texts) {
  // The bytes are built before the file is opened, so an error while reading the grid leaves the
  // file alone.
  WriteWholeFile(fileName, GridCsvBytes(grid, texts));
}

QByteArray TableCsvBytes(const SqliteTable& table, const CsvCellText& cellText) {
  const std::vector<DataGridField> fields = ReadDataGridFields(table);
  QString text;
  for (const DataGridField& field : fields) text += CsvField(field.name) + QLatin1Char(',');
  text += QStringLiteral("\r\n");
  SqliteStatement st = table.Select({QStringLiteral("*")});
  std::vector<int> columnOf(fields.size(), -1);
  // Column positions are looked up once, before stepping through the rows. A negative position
  // makes the field's cells null instead of reading a wrong column.
  for (size_t i = 0; i < fields.size(); ++i) columnOf[i] = st.ColumnIndex(fields[i].name);
  while (st.Step()) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const DataGridField& field = fields[i];
      const SqliteValue value = columnOf[i] >= 0 ? st.Value(columnOf[i]) : SqliteValue();
      QString cell;
      if (field.name.compare(QLatin1String("TOD"), Qt::CaseInsensitive) == 0 && !value.IsNull() &&
          !std::holds_alternative<QString>(value)) {
        // A date-time holds its time of day as the fraction of a day; a number is seconds.
        const double number = ValueAsDouble(value);
        // Seconds become milliseconds first: 3661.5 gives 3661500 and prints as 01:01:01.500. A
        // date-time of zero or below leaves the cell empty.
        if (!field.IsDateTime())
          cell = TimeOfDayText(qRound64(number * 1000.0));
        else if (number > 0)
          cell = TimeOfDayText(DateTimeToMSecsOfDay(number));
      } else {
        cell = RecordValueText(field, value);
      }
      // The callback runs last and its result replaces the default text; quoting comes after it,
      // so it may return commas.
      if (cellText) cell = cellText(field, value, cell);
      text += CsvField(cell) + QLatin1Char(',');
    }
    text += QStringLiteral("\r\n");
  }
  return EncodeCsvText(text);
}

void ExportTableToCSV(const SqliteTable* table, const QString& fileName, const CsvCellText& cellText) {
  if (!table) return;
  WriteWholeFile(fileName, TableCsvBytes(*table, cellText));
}

void AutoSizeDBGridColumns(DataGrid& grid, int margin) {
  const QFontMetrics metrics(grid.font());
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    int widest = 0;
    if (grid.ColumnWidth(c) > 0 && grid.FieldOf(c))
      for (int record = 0; record < grid.RecordCount(); ++record)
        widest = std::max(widest, metrics.horizontalAdvance(grid.DisplayText(record, c)));
    // Titles are not measured. A widest text of 40 with a margin of 10 gives 55; columns that were
    // hidden or have no field keep 0 as widest and end hidden.
    grid.SetColumnWidth(c, widest == 0 ? 0 : margin + widest + 5);
  }
}

void ClearStringGrid(StringGrid* grid) {
  if (!grid || grid->ColCount() == 0 || grid->RowCount() == 0) return;
  grid->ClearBelowTitles();
  grid->Model().Flush();
}

void AutoSizeStringGridColumns(StringGrid& grid, int margin, bool mayShrink, bool withTitles) {
  const QFontMetrics metrics(grid.Font());
  for (int c = 0; c < grid.ColCount(); ++c) {
    if (grid.ColWidths(c) <= 0) continue;
    // Without mayShrink the search starts at the present width less the margin, so adding the
    // margin back never narrows the column: width 60 with margin 10 starts at 50 and ends at 60 or
    // more.
    int widest = mayShrink ? 0 : grid.ColWidths(c) - margin;
    for (int r = withTitles ? 0 : 1; r < grid.RowCount(); ++r)
      widest = std::max(widest, metrics.horizontalAdvance(grid.Cells(c, r)));
    grid.SetColWidths(c, widest <= 0 ? 0 : margin + widest);
  }
}

bool GetVersionInfoList(QStringList& list) {
  list.clear();
  const QString version = QStringLiteral(TESKARO_VERSION);
  if (version.isEmpty()) {
    list << QStringLiteral("Version Info not found");
    return true;
  }
  const QString product = QStringLiteral(TESKARO_PRODUCT);
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const std::pair<const char*, QString> entries[] = {
      {"CompanyName", QString()},    {"FileDescription", product + QStringLiteral(" race control timing")},
      {"FileVersion", version},      {"InternalName", product},
      {"LegalCopyright", QString()}, {"LegalTradeMarks", QString()},
      {"OriginalFilename", program}, {"ProductName", product},
      {"ProductVersion", version},   {"Comments", QString()},
      {"Author", QString()},
  };
  // Entries with a blank value are left out; the rest keep the order of the table.
  for (const auto& [name, value] : entries)
    if (!value.trimmed().isEmpty()) list << QString::fromLatin1(name) + QStringLiteral(" = ") + value.trimmed();
  return true;
}

bool SaveCsvAsked(SessionUi& ui, const QString& title, const QString& filter,
                  const std::function<void(const QString& fileName)>& save) {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = title;
  choice.filter = filter;
  choice.defaultExtension = QStringLiteral("csv");
  const QString file = ui.ChooseFile(choice);
  if (file.isEmpty()) return false;
  try {
    save(file);
  } catch (const std::exception& error) {
    // A failed save is only reported. The result stays true, since it tells that a file was
    // chosen, not that it was written.
    ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  return true;
}
