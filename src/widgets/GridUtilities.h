#pragma once

// Clipboard, CSV export and housekeeping of the grids, and the small cell-naming routines the
// spreadsheet export uses. Texts and files are built by plain functions over the cell table or the
// records, so tests and the headless tool reach them without a clipboard.

#include <QString>
#include <QStringList>
#include <functional>

class DataGrid;
class QAction;
class QImage;
class QMenu;
class QWidget;
class SessionUi;
class SqliteTable;
class SqliteValue;
struct DataGridField;
class StringGrid;

// Empties every cell below the title row and repaints; nothing for a missing or empty grid.
void ClearStringGrid(StringGrid* grid);

// The grid's text from row 0: visible columns joined by delim (TAB when empty), rows by a lone CR.
// With stripCodes the markers of the results' time cells are dropped. With "," as delim a cell that
// holds a comma or a double quote is quoted.
QString GridClipboardText(const StringGrid& grid, bool stripCodes, const QString& delim);
void CopyGridToClipboard(const StringGrid& grid, bool stripCodes, const QString& delim = {});
// The cell without the markers: what stripping leaves of one cell.
QString StripCellCodes(const QString& text);

// The records of a data grid: titles, then one line per record, each value followed by a TAB,
// lines joined by CR LF.
QString DBGridClipboardText(const DataGrid& grid, bool timesAsText, int decimals);
void CopyDBGridToClipboard(const DataGrid& grid, bool timesAsText, int decimals);

// The picture of a window or grid (shown windows only) or of an image on the clipboard.
void CopyImageToClipboard(QWidget& source);
void CopyImageToClipboard(const QImage& image);
// A popup menu's item: the control the menu was opened over decides (see SetPopupComponent); a
// control that is neither a grid nor a window is named in a message.
void CopyImageToClipboard(QAction& item, SessionUi& ui);
// Records the control a popup menu is opened over, and the menu as that control's popup.
void SetPopupComponent(QMenu& menu, QWidget* control);
QWidget* PopupComponent(const QMenu& menu);
// The popup menu recorded for a control (a window, a grid, an image); null when none.
QMenu* PopupMenuOf(const QWidget& control);

// Grid CSV: column 0 always, then the visible columns; a cell holding a comma or a double quote is
// quoted. Windows-1252, CR LF; raises EInOutError when the file cannot be written (nothing is left).
// Shown writes what the grid's drawing makes of each cell; Stored writes the cell texts as they
// stand, marker letters included (the lap times table, whose letters a reader of the file wants).
enum class GridCsvTexts { Shown, Stored };
QByteArray GridCsvBytes(const StringGrid& grid, GridCsvTexts texts = GridCsvTexts::Shown);
void ExportGridToCSV(const StringGrid& grid, const QString& fileName, GridCsvTexts texts = GridCsvTexts::Shown);
// Every field of the table's filtered rows in its active order, each value followed by a comma. A
// "TOD" is written as its time of day "hh:nn:ss.zzz": of a date-time field its time, of a number
// that many seconds. Nothing for a missing table.
// A window's own reading of a cell: given the field, its value and the text written by default.
using CsvCellText = std::function<QString(const DataGridField& field, const SqliteValue& value, const QString& text)>;
QByteArray TableCsvBytes(const SqliteTable& table, const CsvCellText& cellText = {});
void ExportTableToCSV(const SqliteTable* table, const QString& fileName, const CsvCellText& cellText = {});
// Asks a CSV file to save (title, filter as the dialog shows them); save writes it, an error it
// raises is shown as a message. Returns false when no file was chosen.
bool SaveCsvAsked(SessionUi& ui, const QString& title, const QString& filter,
                  const std::function<void(const QString& fileName)>& save);

// Widths from the widest text (grid font); a column without any text is hidden.
void AutoSizeDBGridColumns(DataGrid& grid, int margin);
void AutoSizeStringGridColumns(StringGrid& grid, int margin, bool mayShrink, bool withTitles);

// The program's version strings for the updater window; false on an error.
bool GetVersionInfoList(QStringList& list);
