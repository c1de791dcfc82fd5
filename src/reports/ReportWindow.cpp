/*
 * Builds what the report windows have in common: a data grid, a popup menu whose class items are
 * brought up to date before it opens, and the helpers that turn check marks into a car list and a
 * rating filter. A derived report adds its own menu items and sets mnuClasses and mnuRatings where
 * it wants those submenus; while they are null the class and rating code does nothing or falls
 * back to a default. Clicks on toggling check items end in the derived ToggleItem. Sorting, fonts,
 * CSV and printing work on the same grid, and questions to the user go through the context's Ui.
 */
#include "reports/ReportWindow.h"

#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "reports/core/ReportCars.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/HideColumnPick.h"
#include "widgets/MenuCommand.h"
#include "widgets/WindowUi.h"

ReportWindow::ReportWindow(WindowContext& context, const QString& formName, const QString& objectName,
                           const QString& caption)
    : ToolWindow(formName, context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setObjectName(objectName);
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Kept as a function so that the time PrintGrid puts in the page title can be replaced from
  // outside.
  Now = [] { return QDateTime::currentDateTime(); };
  dbgResults = FillWithDataGrid(*this);
  DialogFont = dbgResults->font();
  ppmMenu = new QMenu(this);
  ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
  SetPopupComponent(*ppmMenu, dbgResults);
  dbgResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbgResults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Brought up to date before the popup shows, so the submenu matches the classes the session
    // has at that moment.
    RebuildClassMenu();
    ppmMenu->popup(dbgResults->viewport()->mapToGlobal(at));
  });
  // The reports watch the grid's mouse (the drive times' Ctrl-click on a rating).
  dbgResults->viewport()->installEventFilter(this);
}

QAction* ReportWindow::AddHideColumn(QMenu* menu) {
  // The handler reads columnPick_ when it is clicked, not here, so the item can be made before the
  // pick that needs it.
  QAction* item = Add(menu, "mnuHideColumn", "Hide Column", "", [this] { columnPick_->Hide(); });
  // A right press on any column but the last picks the column it hides.
  columnPick_ = new HideColumnPick(*dbgResults, *item, {Qt::RightButton, false, false, false});
  return item;
}

// Gives -1 as well for a report that never called AddHideColumn.
int ReportWindow::ActiveColumn() const { return columnPick_ ? columnPick_->Column() : -1; }

QAction* ReportWindow::Add(QMenu* menu, const char* name, const char* caption, const char* shortcut,
                           std::function<void()> handler) {
  return AddMenuCommand(*this, *menu, name, caption, shortcut, std::move(handler));
}

// With toggles false a click only flips the mark, and the caller connects whatever else it needs.
// The initial setChecked does not emit triggered, so making an item never runs ToggleItem.
QAction* ReportWindow::AddCheck(QMenu* menu, const char* name, const char* caption, bool checked, bool toggles) {
  QAction* item = Add(menu, name, caption, "", {});
  item->setCheckable(true);
  item->setChecked(checked);
  if (toggles) connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  return item;
}

QAction* ReportWindow::Item(const QString& name) const { return findChild<QAction*>(name); }

const ReportListOptions& ReportWindow::ListOptions() const {
  // Static, because the caller receives a reference that must outlive this call.
  static const ReportListOptions none;
  return none;
}

// Items of classes that have left the session are hidden, not deleted, so their marks are still
// there when the class returns. With one class or none the whole submenu is hidden and its items
// are left as they were.
void ReportWindow::RebuildClassMenu() {
  if (!mnuClasses) return;
  int classes = 0;
  // Blank names do not count: a session with "GTP" and "" has one class, which leaves nothing to
  // choose between.
  for (int32_t i = 0; i < context_.Session.ClassLeaders.Length(); ++i)
    if (!context_.Session.ClassLeaders[i].ClassName.trimmed().isEmpty()) ++classes;
  mnuClasses->menuAction()->setVisible(classes > 1);
  if (classes <= 1) return;
  for (QAction* item : mnuClasses->actions())
    item->setVisible(GetClassIndex(context_.Session, item->text(), false) >= 0);
  std::unique_ptr<IniFile> ini;
  for (int32_t i = 0; i < context_.Session.ClassLeaders.Length(); ++i) {
    const QString& name = context_.Session.ClassLeaders[i].ClassName;
    if (name.trimmed().isEmpty()) continue;
    bool present = false;
    for (QAction* item : mnuClasses->actions())
      if (item->text() == name) present = true;
    if (present) continue;
    // The file is opened at the first class that needs an item, so a rebuild without new classes
    // reads nothing from disk.
    if (!ini) ini = std::make_unique<IniFile>(DataFolder + QStringLiteral("ClassMenus.ini"));
    // A window without a section of its own takes the marks stored for frmMain; a class found in
    // neither starts checked.
    const QString section = ini->SectionExists(objectName()) ? objectName() : QStringLiteral("frmMain");
    QAction* item = mnuClasses->addAction(name);
    item->setObjectName(ClassItemName(name));
    item->setCheckable(true);
    item->setChecked(ini->ReadBool(section, item->objectName(), true));
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
}

// When no car is found this calls CheckShowAll but still returns the empty list. The caller has to
// ask again to get the cars of the changed choice.
QStringList ReportWindow::ReportCarList(bool withSelected) {
  ReportCarChoice choice;
  choice.showAll = ListOptions().ShowAll;
  choice.excludeOtherClasses = ListOptions().ExcludeOtherClasses;
  choice.withSelected = withSelected;
  // A class without an item, or a report without the submenu, counts as unchecked.
  choice.classChecked = [this](const QString& name) {
    if (!mnuClasses) return false;
    for (QAction* item : mnuClasses->actions())
      if (item->text() == name) return item->isChecked();
    return false;
  };
  const QStringList cars = ReportCars(context_.Session, context_.Session.DisplayCompetitors, choice);
  if (cars.isEmpty()) CheckShowAll();
  return cars;
}

// Only adds items: a rating that already has one keeps its mark, so this can be called on every
// refresh.
void ReportWindow::AddRatingItems(const QStringList& ratings) {
  if (!mnuRatings) return;
  for (const QString& rating : ratings) {
    bool present = false;
    for (QAction* item : mnuRatings->actions()) present = present || item->text() == rating;
    if (present) continue;
    QAction* item = mnuRatings->addAction(rating);
    const QString name = ClassItemName(rating);
    item->setObjectName(name);
    item->setCheckable(true);
    // The mark comes from the driver file, in the section named after this window; without a
    // driver file, or without a stored mark, the rating starts checked.
    item->setChecked(CurrentSettings().DriversIni ? CurrentSettings().DriversIni->ReadBool(objectName(), name, true)
                                                  : true);
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
}

std::function<bool(const QString& rating)> ReportWindow::RatingFilter() const {
  // The two "all" marks are taken now, while the items' checks are read each time the filter runs.
  // The filter holds this window's pointer and must not outlive it.
  const bool all = ListOptions().ShowAll || ListOptions().AllRatings;
  return [this, all](const QString& rating) {
    if (all || !mnuRatings) return true;
    for (QAction* item : mnuRatings->actions())
      if (item->text() == rating) return item->isChecked();
    // A rating that has no item yet is listed, so a newly met rating is not lost before
    // AddRatingItems has added it.
    return true;
  };
}

// Starting from "Car", a click on Driver sorts by "Driver" and then "Car"; a second click gives
// "Driver DESC" and a third gives "Driver" again, with "Car" staying second throughout. A column
// without a field changes nothing.
void ReportWindow::SortByColumn(ReportWorkTable& table, int column) {
  const DataGridField* field = dbgResults->FieldOf(column);
  if (!field) return;
  const QString f = field->name;
  if (QString(sortField_).remove(QStringLiteral("DESC")).trimmed() != f) {
    secondSortField_ = sortField_;
    sortField_ = f;
  } else {
    sortField_ = sortField_.contains(QStringLiteral("DESC")) ? f : f + QStringLiteral(" DESC");
  }
  try {
    // If sorting by both fields throws, the clicked field is tried alone.
    table.SortBy(sortField_, secondSortField_ == sortField_ ? QString() : secondSortField_);
  } catch (const std::exception&) {
    table.SortBy(sortField_);
  }
  dbgResults->Refresh();
}

void ReportWindow::SetReportFont() {
  QFont font = DialogFont;
  if (!context_.Ui.ChooseFont(font)) return;
  DialogFont = font;
  dbgResults->setFont(font);
  // The refresh goes through the derived FormShow, so the report can fit its columns to the new
  // font.
  FormShow();
}

void ReportWindow::SaveCsvOf(const SqliteTable* table, const CsvCellText& cellText) {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save CSV");
  choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
  choice.defaultExtension = QStringLiteral("csv");
  const QString file = context_.Ui.ChooseFile(choice);
  // An empty name means that no file was chosen, and nothing is written.
  if (file.isEmpty()) return;
  try {
    ExportTableToCSV(table, file, cellText);
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void ReportWindow::PrintGrid(PrintJob& job, bool timesAsText, int decimals) {
  PrintDBGridPage(job, *dbgResults, PrintHeader(),
                  ToolWindow::PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                         context_.Session.LiveSessionInfo.TrackName, Now()),
                  timesAsText, decimals, context_.Ui);
}

void ReportWindow::PrintWithDialog() {
  std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
  // There is no job when the context offers no way to open one or when opening gives none. End
  // runs after PrintTo has put its pages into the job.
  if (!job) return;
  PrintTo(*job);
  job->End();
}

// Class names longer than the column's sample ("GTD PRO") would lose letters: a shown column grows
// to the widest class of the session, a hidden one (width 0) stays hidden.
void ReportWindow::WidenClassColumn() {
  const int col = dbgResults->ColumnOfField(QStringLiteral("Class"));
  if (col < 0 || dbgResults->ColumnWidth(col) <= 0) return;
  // Measured again only when the font or the classes changed: a pass asks at every written row.
  const auto& classes = WindowSession().ClassLeaders;
  // The line break before each name keeps lists apart that would otherwise join to the same text,
  // such as "A", "BC" and "AB", "C".
  QString key = DialogFont.key();
  for (int32_t k = 0; k < classes.Length(); ++k) key += u'\n' + classes[k].ClassName;
  if (key != classWidthKey_) {
    const QFontMetrics metrics(DialogFont);
    classWidth_ = 0;
    for (int32_t k = 0; k < classes.Length(); ++k)
      classWidth_ = std::max(classWidth_, metrics.horizontalAdvance(classes[k].ClassName) + 10);
    classWidthKey_ = key;
  }
  // The column only grows here; a width the user has made larger stays.
  if (dbgResults->ColumnWidth(col) < classWidth_) dbgResults->SetColumnWidth(col, classWidth_);
}

// An already open driver file is kept. When opening fails the pointer stays null, which is why the
// code that uses DriversIni tests it first.
void ReportWindow::OpenDriverClassesWhenNoneAreOpen() {
  if (CurrentSettings().DriversIni) return;
  try {
    CurrentSettings().DriversIni = std::make_shared<IniFile>(DataFolder + QStringLiteral("DriverClass.txt"));
  } catch (const std::exception&) {
    CurrentSettings().DriversIni.reset();
  }
}
