#pragma once

// The main window's keys of the settings file as one table: section, key, type, default, who reads
// and who writes it. Reading and writing both walk the table, so a key's type and default live in
// one place. Window-free: values the window keeps itself travel in MainSettingsValues.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "model/DynArray.h"

class IniFile;

// Readers.
enum SettingsReader : unsigned {
  kReadRegister = 1,   // window creation
  kReadInit = 2,       // InitForm
  kReadLoad = 4,       // Load Settings
  kReadTemplate = 8,   // every template load
  kReadMainOnly = 16,  // a template load asked for by the main window itself
};
// Writers.
enum SettingsWriter : unsigned {
  kWriteSave = 1,              // Save Settings
  kWriteTemplate = 2,          // template save
  kWriteShutdownTemplate = 4,  // template save at shutdown only (the font groups)
};

// Values the main window holds in controls or members; it fills them before a write and applies
// them after a read.
struct MainSettingsValues {
  QString Version;
  int32_t WindowState = 0;
  int32_t TopHeight = 0;
  int32_t ResultsWidth = 0;
  int32_t MapWidth = 0;
  int32_t MainPageTabIndex = 0;
  double PlaybackSpeed = 1.0;
  int32_t AnnouncementColor = 0xFFFF00;
  int32_t FlashColor = 255;
  int32_t ApplicationColor = 0xF0F0F0;
  int32_t RowSpace = -2;
  int32_t PrintOrientation = 0;
  double PrintMarginTop = 0, PrintMarginBottom = 0, PrintMarginLeft = 0, PrintMarginRight = 0;
  QString ResultsFontName;
  int32_t ResultsFontSize = 9, ResultsFontStyle = 0, ResultsFontColor = 0;
  QString LiveFontName;
  int32_t LiveFontSize = 9, LiveFontStyle = 0, LiveFontColor = 0;
  QString AnnouncementFontName;
  int32_t AnnouncementFontSize = 9, AnnouncementFontStyle = 0, AnnouncementFontColor = 0;
  int32_t AnnouncementHeight = 0;
  QString RelayAddress = QStringLiteral("0.0.0.0");
  QString RelayPort = QStringLiteral("9000");
  QString ClientAddr;
  QString ClientPort;
  bool Doublebuffered = true;
};

// The default of a key of the program's settings (CurrentSettings()) or of the live session's record:
// the value the program starts with (model/ModelSettings.h, model/GridSettings.h,
// model/SessionRecords.h), so that teskaro-headless, which reads no key of this table, starts from
// the same.
inline constexpr const char* kStartValue = "<start value>";

struct SettingsKey {
  using Target = std::variant<int32_t*, double*, bool*, QString*>;
  const char* Section;
  const char* Key;
  char Type;            // I integer, B Boolean, F floating point, S text, C colour
  const char* Default;  // nullptr: the value held now; kStartValue: the program's start value
  unsigned Read;        // SettingsReader bits
  unsigned Written;     // SettingsWriter bits
  Target Value;
  // The start value when Default is kStartValue (of Value's type).
  std::variant<std::monostate, int32_t, double, bool, QString> Start = {};
};

// The table over the globals and values, in the order a save writes it.
std::vector<SettingsKey> MainSettingsKeys(MainSettingsValues& values);

// Reads every key that reader (one bit) reads, then brings the values into range.
void ReadSettingsKeys(const IniFile& ini, unsigned reader, MainSettingsValues& values);
// Writes every key writer (one bit) writes, in table order.
// skip: sections left out; only: when not empty, the sections written.
void WriteSettingsKeys(IniFile& ini, unsigned writer, MainSettingsValues& values, const QStringList& skip = {},
                       const QStringList& only = {});
// A numbered window (a scoreboard, a clock) saved under section in ini.
class ToolWindow;
void SaveNumberedSection(ToolWindow& window, IniFile& ini, const QString& section);
void LoadNumberedSection(ToolWindow& window, const IniFile& ini, const QString& section);
// Numbered windows saved in turn under prefix + k, k counting the saved ones from 0 (only the
// visible ones when visibleOnly); the count.
int32_t SaveNumberedWindows(const std::vector<ToolWindow*>& windows, IniFile& ini, const QString& prefix,
                            bool visibleOnly);

// A floating-point value written with "." or ",".
double ReadSettingsFloat(const IniFile& ini, const QString& section, const QString& key, double defaultValue);

// The smallest map panel; a narrower saved width reads as this.
inline constexpr int32_t kMapPanelMinWidth = 120;
// The read values brought into range: capacity 2 or less, speed 0 or less, rows to shade below 1,
// a map narrower than the panel allows, the team list in its normal form.
void NormalizeSettings(MainSettingsValues& values);

// The template file of a template item: "dir/teskaro" + "_RaceOval.ini" for "mnuRaceOval".
QString TemplateFileName(const QString& dataFileBase, const QString& itemName);
// The session type letter of a template item: R, P or Q.
QString TemplateRunType(const QString& itemName);

// [Points] P1, P2, ... until the first missing key; entry 0 is no position.
struct PointsSettings {
  DynArray<int32_t> Table;
  int32_t LapLed = 0;
  int32_t MostLed = 0;
};
PointsSettings ReadPointsFile(const QString& fileName);

// "a-b c" -> "mnua_b_c": a valid item name for a class.
QString ClassItemName(const QString& className);

// Find Car: "x"/"X" empties, "xN" removes N, numbers (comma or blank) go in front once.
QString FindCarList(const QString& list, const QString& answer);
// The team car's average lap override typed in: with ":" a time, else seconds ("." or ",");
// milliseconds, nullopt when unreadable.
std::optional<int64_t> OverrideAnswerMs(const QString& answer);
