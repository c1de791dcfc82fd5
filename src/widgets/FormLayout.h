#pragma once

// Every window keeps its look and the values of its controls in a section of an ini file named
// after the window's object name. These routines do the generic part: they walk the window's
// named children and write or read a fixed set of keys per kind of control. Every key is read with
// the control's current value as its default, so a missing key leaves the control as it is.
//
// The walk stops at child windows of their own (docked tool windows): they keep their own
// sections. Such a window carries the property kFormRootProperty.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/IniFile.h"
#include "store/SessionUi.h"

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;
class StringGrid;
class DataGrid;
struct DataGridColumn;

inline constexpr char kFormRootProperty[] = "teskaroForm";

// Check marks of a menu bar, a menu or an action and its submenu, one key per named action.
void SaveMenuStates(QObject& menu, IniFile& ini, const QString& section);
// The same written at once to the file (the open file's other changes go with it).
void SaveMenuStatesToIniFile(QObject& menu, IniFile& ini, const QString& section);
// Sets the check marks without running the actions' handlers.
void LoadMenuStates(QObject& menu, IniFile& ini, const QString& section);

// The window's keys and its controls' keys, then the file written to disk.
void SaveFormLayout(QWidget& form, IniFile& ini, bool withBounds);
// The same without "Visible", for an ini file the caller writes (the window's position stays).
void SaveFormLayoutToIniFile(QWidget& form, IniFile& ini, bool withBounds);
// Restores what the saves wrote. A data grid layout that cannot be read is reported through ui,
// deleted, and the grid gets its default columns.
void LoadFormLayout(QWidget& form, IniFile& ini, SessionUi& ui = HeadlessSessionUi());
// Moves a window whose top-left corner lies off every screen back onto the desktop.
void KeepFormOnDesktop(QWidget& form);
// A window's maximum height: the work area of the monitor nearest to it, plus 15 pixels.
void LimitHeightToWorkArea(QWidget& form);

// "Col_c_Name" and "Col_c_Width" of every column in the grid's section.
void SaveGridColumns(StringGrid& grid, IniFile& ini);
void LoadGridColumns(StringGrid& grid, IniFile& ini);

// A data grid's column set ("<window>_<grid>.dbg" beside the settings file): order, titles, widths
// and field bindings. The load raises EInOutError or EConvertError when the file cannot be read.
QString DataGridLayoutFileName(const QWidget& form, const DataGrid& grid, const IniFile& ini);
void SaveDataGridLayout(const DataGrid& grid, const QString& fileName);
std::vector<DataGridColumn> LoadDataGridLayout(const QString& fileName);

// The file types of a file dialog from a filter "CSV files|*.csv|All Files|*.*"; an odd last field
// gives a type with an empty mask.
struct FileTypeItem {
  QString displayName;
  QString fileMask;
};
void SetFileTypeItems(std::vector<FileTypeItem>& items, const QString& filter);
// The same as Qt's name filters: "CSV files (*.csv)".
QStringList FileTypeNameFilters(const std::vector<FileTypeItem>& items);

// The combo box item list as written ("a<CRLF>b<CRLF>") and as read (also "a,b,c" by hand).
QString ComboItemsText(const QStringList& items);
QStringList ComboItemsFromText(const QString& text);
