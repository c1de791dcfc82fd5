#pragma once

// What the split, trap speed and best-lap analyses share: the class and rating filters of their
// popups, the sort keys of a title double click, number texts, speeds, the heat-map step and the
// colour rules of their cells. Window-free.

#include <QHash>
#include <QtCore/qnamespace.h>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "utils/Colours.h"

struct Session;

struct TCompetitorInfo;
struct TLapTimes;
struct TSessionInfo;

// The class items of a window's "Classes" submenu: caption -> checked. A class without an item
// takes part.
struct ClassChecks {
  QHash<QString, bool> checks;
  bool Allows(const QString& className) const {
    const auto it = checks.constFind(className);
    return it == checks.cend() || it.value();
  }
};

// The "Driver Ratings" submenu: its "All" item and one item per rating met, in the order met. An
// item made for a new rating takes its check from the driver file's section (default checked).
class RatingChecks {
 public:
  explicit RatingChecks(QString iniSection) : section_(std::move(iniSection)) {}
  struct Item {
    QString caption;
    QString name;
    bool checked = true;
  };
  bool all = true;
  // Whether a click is kept in the driver file (the trap speeds read the split analysis's section
  // and leave it to that window).
  bool keepsChecks = true;
  // The rating of a driver: [Driver Classification] of the driver file; empty when none.
  static QString RatingOf(const QString& driver);
  // A menu item's name for a caption: "mnu" + the cleaned caption, "-" as "_", no blanks; a name
  // taken by another caption gets "_2", "_3", ... so that every rating keeps its own item.
  QString ItemNameFor(const QString& caption) const;
  // Makes the item when missing; true when the rating's rows are shown.
  bool Allows(const QString& rating);
  // RatingOf, read once per driver until ForgetRatings (each refresh starts afresh).
  QString CachedRatingOf(const QString& driver);
  void ForgetRatings() { ratingOf_.clear(); }
  const std::vector<Item>& Items() const { return items_; }
  void SetChecked(const QString& caption, bool checked);
  const QString& Section() const { return section_; }

 private:
  QString section_;
  std::vector<Item> items_;
  QHash<QString, QString> ratingOf_;
};

// A car number that no analysis lists: pace car ("P...") or unnumbered ("UN...").
bool SkippedNumber(const QString& regNr);
// The driver column of a car row: the last name, or first and last name when the last name is
// empty or the two hold a "/".
QString CarRowDriver(const TCompetitorInfo& car);
// The team car's class name ("" without one).
QString TeamClass(const Session& session);
// The class column's width by `w`: room for five letters, or for the session's longest class name.
int ClassColumnWidth(const Session& session, const std::function<int(const QString&)>& w);

// A window's caption: the stem, with " [" code " at " time "]" while floating and the session has run.
QString AnalysisCaption(const Session& session, const QString& stem, bool floating);

// min(ReportDigits, live time digits).
int AnalysisDecimals(const Session& session);
// Fixed notation, 7 significant digits.
QString Fixed7(double value, int decimals);
// Miles per hour, or km/h with Metric, of `miles` in `time` (ms x scale); 0 for no time.
double SpeedOf(const Session& session, double miles, double time);
// The distance factor of the speed unit: miles, or kilometres with Metric.
double SpeedDistance(const Session& session, double miles);
// Seconds of a stored time.
double SecondsOf(const Session& session, double time);
// Time text: with ShowMinutes compact time text, else fixed seconds (7 significant digits).
QString AnalysisTimeText(const Session& session, double time, int decimals);

// The sort keys of a title double click: a new key sorts ascending with the old one second; the
// same key again flips " DESC".
struct SortKeys {
  QString first = QStringLiteral("Rank");
  QString second;
  void Click(const QString& key);
};

// A value of a row field as the sort sees it: null sorts first, numbers by value, texts without case.
using SortValue = std::variant<std::monostate, double, QString>;
// The row order of the keys (" DESC" on a key reverses it), equal rows in insertion order. field:
// the value of row r's field, nullopt when the rows have no such field (the order then stays).
std::vector<int> SortedOrder(int rowCount, const QStringList& keys,
                             const std::function<std::optional<SortValue>(int row, const QString& field)>& field);
// Keys of a SortKeys: first, then second when set.
QStringList SortKeyList(const SortKeys& keys);

// The heat-map step of a percentage (positive: faster than the reference): the last step whose
// threshold lies below p, stepping from 0 while the next threshold is below p.
int HeatMapStep(const Session& session, double percent);
TColor HeatMapColor(const Session& session, double percent);

// What the colour rules of an analysis cell need to know.
struct AnalysisCellInput {
  int col = 0;
  int row = 0;
  QString title;
  QString text;
  QString carNumber;                     // of the row (or of the group's "Nr" cell)
  const TCompetitorInfo* car = nullptr;  // found by number, never created
  bool identityColumn = false;           // Class, Pos, P, Nr, No, Car, PIC, Driver
  bool carColorRows = false;
  bool sessionBest = false;    // the group's rank cell reads "1"
  std::optional<TColor> heat;  // heat-map colour of the cell
  TColor windowColor = clWindow;
  TColor fontColor = clWindowText;
  Qt::Alignment alignment = Qt::AlignCenter;
};
struct AnalysisCellStyle {
  TColor background = clWindow;
  TColor fontColor = clWindowText;
  int fontGrow = 0;
  bool bold = false;
  Qt::Alignment alignment = Qt::AlignCenter;
  bool rightLine = true;
};
// Bands, team and follow cars, Car Color Rows, the class colour on identity columns, session best,
// heat map, then ContrastColor.
AnalysisCellStyle AnalysisCellStyleOf(Session& session, const AnalysisCellInput& in);
// The title cells: TitleColor, centred.
AnalysisCellStyle AnalysisTitleStyle(TColor fontColor);
