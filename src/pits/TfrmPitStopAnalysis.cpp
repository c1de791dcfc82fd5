/*
 * Shows the pit stop analysis of the live session as a grid whose popup menu holds its options.
 * The checked items are bound to options_, ReadOptions copies them into analysis_.options,
 * analysis_ builds the table from the session, and dbgResults displays it. FormShow drops the
 * table and builds a new one with fresh columns, while RefreshPitStops alone keeps an existing
 * table and its columns. The grid uses a table that analysis_ owns, so each drop is paired with
 * clearing the grid's table. Cell colours, time format and pit times come from cellSettings_,
 * which is renewed on every refresh and shared by drawing, copying and printing.
 */
#include "pits/TfrmPitStopAnalysis.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "widgets/ClassMenus.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/HideColumnPick.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// The strings must equal the object names given to AddCheck, because the binder finds each item
// through Item(), which matches the exact name.
const CheckItemBinder<PitStopAnalysisMenuOptions>::Table kMenuOptions = {
    {"mnuTimelostvsLeader", &PitStopAnalysisMenuOptions::TimeLostVsLeader},
    {"mnuShowLn", &PitStopAnalysisMenuOptions::ShowLogicalSections},
    {"mnuShowSn", &PitStopAnalysisMenuOptions::ShowPhysicalSections},
    {"mnuShowIn", &PitStopAnalysisMenuOptions::ShowIntermediateSections},
    {"mnuShowCustomSections", &PitStopAnalysisMenuOptions::ShowCustomSections},
    {"mnuShowPrePitLaptimes", &PitStopAnalysisMenuOptions::ShowPrePitLaptimes},
    {"mnuShowPostPitLaptimes", &PitStopAnalysisMenuOptions::ShowPostPitLaptimes},
    {"mnuEngine", &PitStopAnalysisMenuOptions::Engine},
    {"mnuShowAll", &PitStopAnalysisMenuOptions::ShowAll},
    {"mnuAddPitStopAtChecker", &PitStopAnalysisMenuOptions::AddPitStopAtChecker},
    {"mnuExcludeOtherClasses", &PitStopAnalysisMenuOptions::ExcludeOtherClasses},
    {"mnuExcludenonGreenStops", &PitStopAnalysisMenuOptions::ExcludeNonGreenStops},
    {"mnuCustomFilter", &PitStopAnalysisMenuOptions::CustomFilter},
    {"mnuCarColorRows", &PitStopAnalysisMenuOptions::CarColorRows},
};

// Drawing passes the real record. Printing passes 0, as its callback is given only the field and
// the value.
PitCellInput InputOf(const DataGridField& field, const SqliteValue& value, int record) {
  return PitCellInput{field.name, field.type, value, record};
}

}  // namespace

// The order matters here: the grid exists before the menu is attached to it, and the items are all
// in items_ before the binder looks them up by name.
TfrmPitStopAnalysis::TfrmPitStopAnalysis(WindowContext& context)
    : ToolWindow(QStringLiteral("frmPitStopAnalysis"), context.MainWindow),
      context_(context),
      analysis_(context.Session) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("SF2 - Pit Stop Analysis"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(643, 309);
  // PrintTo takes the time for its title from this function object, so another clock can be put in
  // its place.
  Now = [] { return QDateTime::currentDateTime(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  dbgResults = new DataGrid(this);
  dbgResults->setObjectName(QStringLiteral("dbgResults"));
  layout->addWidget(dbgResults);
  DialogFont = QFont(QStringLiteral("Tahoma"), 8);
  ApplyFont();

  ppmMenu = new QMenu(this);
  ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
  // The three shared handlers differ in what they keep. The first rebuilds the table and saves
  // nothing, the second also returns the columns to their defaults and saves, and the third saves
  // first and then rebuilds. Items that decide which columns appear use the second.
  const auto show = [this] { FormShow(); };
  const auto reset = [this](QAction*) { ResetColumns(true); };
  const auto update = [this](QAction* item) { updateMenuItem(item); };
  Add("mnuSetBaseLaptime", "Set Base Laptime", "", [this] { SetBaseLaptime(); });
  Add("mnuRefresh", "Refresh", "F5", show);
  Add("mnuPrint", "Print", "Ctrl+P", [this] { Print(); });
  Add("mnuSaveCSV", "Save CSV", "Ctrl+S", [this] { SaveCSV(); });
  Add("mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C", [this] { CopyToClipboard(); });
  Add("mnuCopyImageToClipboard", "Copy Image To Clipboard", "Ctrl+Shift+C", [this] { CopyImageToClipboard(); });
  // A docked window is not a top-level one, so Close does nothing there.
  Add("mnuClose", "Close", "Shift+F2", [this] {
    if (isWindow()) hide();
  });
  ppmMenu->addSeparator();
  AddCheck("mnuTimelostvsLeader", "Timelost vs. Leader", false, update);
  ppmMenu->addSeparator();
  Add("mnuHideColumn", "Hide Column", "", [this] { HideColumn(); });
  Add("mnuResetColumns", "Reset Columns", "", [this] { ResetColumns(true); });
  AddCheck("mnuShowLn", "Show All Logical Sections", false, reset);
  AddCheck("mnuShowSn", "Show Physical Sections", false, reset);
  AddCheck("mnuShowIn", "Show Intermediate Sections", false, reset);
  AddCheck("mnuShowCustomSections", "Show Custom Sections", false, reset);
  AddCheck("mnuShowPrePitLaptimes", "Show Pre Pit Laptimes", true, reset);
  AddCheck("mnuShowPostPitLaptimes", "Show Post Pit Laptimes", true, reset);
  AddCheck("mnuShowAll", "Show All Cars", false, update);
  AddCheck("mnuAddPitStopAtChecker", "Add Pit Stop At Checker", true, [this](QAction*) { FormShow(); });
  AddCheck("mnuEngine", "Engine", true, reset);
  AddCheck("mnuExcludeOtherClasses", "Exclude Other Classes", false, update);
  mnuClasses = ppmMenu->addMenu(QStringLiteral("Classes"));
  mnuClasses->setObjectName(QStringLiteral("mnuClasses"));
  classMenus_ = new ClassMenus(*mnuClasses, nullptr, objectName(), context_.Session);
  classMenus_->AllItem()->setObjectName(QStringLiteral("mnuAllClasses"));
  // A null sender never equals the All item, so a class toggle only saves and rebuilds and leaves
  // the other class checks alone.
  classMenus_->OnToggled = [this] { updateMenuItem(nullptr); };
  AddCheck("mnuCarColorRows", "Car Color Rows", false, update);
  Add("Savelayout1", "Save layout", "", [this] { Savelayout(); });
  Add("mnuLoadLayout", "Load Layout", "", [this] { LoadLayout(); });
  Add("mnuSetFont", "Set Font", "", [this] { SetFont(); });
  ppmMenu->addSeparator();
  AddCheck("mnuExcludenonGreenStops", "Exclude non-Green Stops", false, [this](QAction*) { FormShow(); });
  AddCheck("mnuCustomFilter", "Custom Filter", false, [this](QAction*) { setCustomFilter(); });
  Add("mnuDeleteEmptyPITLANEstops", "Delete Empty PITLANE stops", "", [this] {
    DeleteEmptyPitStops();
  })->setToolTip(QStringLiteral("Delete Empty PitStops"));
  // The popup's own items only: the class items' names come from the session.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, [this](const QString& name) { return Item(name); });
  SetPopupComponent(*ppmMenu, dbgResults);
  // The session's classes can change while the window is open, so the class items are made anew
  // each time the menu is about to open.
  connect(ppmMenu, &QMenu::aboutToShow, this, [this] { RebuildClassMenu(); });

  dbgResults->setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt gives this position in viewport coordinates for a scrolling view, hence the mapping through
  // the viewport and not through the grid itself.
  connect(dbgResults, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ppmMenu->popup(dbgResults->viewport()->mapToGlobal(at)); });
  // A right press picks the column Hide Column hides.
  columnPick_ =
      new HideColumnPick(*dbgResults, *Item(QStringLiteral("mnuHideColumn")), {Qt::RightButton, true, false, false});
  // A header emits sectionClicked only while its sections are clickable, and SelectIndex depends
  // on that signal.
  dbgResults->horizontalHeader()->setSectionsClickable(true);
  connect(dbgResults->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SelectIndex(c); });
  connect(dbgResults, &QAbstractItemView::doubleClicked, this, [this] { OpenTimeCard(); });
  // Styles one cell. The car is looked up from the row's own "Car" value, whichever column is
  // being drawn, so a whole row can follow its car. A value that is not text counts as an empty
  // car number.
  dbgResults->SetOnDrawColumnCell([this](int record, int, const DataGridField* field, const SqliteValue& value,
                                         const QRect& rect, GridDrawState state, CellLook& look) {
    if (!field || dbgResults->RecordCount() == 0) return;
    const SqliteValue number = dbgResults->Value(record, QStringLiteral("Car"));
    const auto* text = std::get_if<QString>(&number);
    const PitCellCar car = PitCellCarOf(WindowSession(), text ? *text : QString());
    const CellLook styled = FormatCell(InputOf(*field, value, record), car, cellSettings_);
    // On a selected row only the text and alignment are taken over, so the colours the grid
    // already put in look for the selection survive.
    if (state.selected) {
      look.text = styled.text;
      look.alignment = styled.alignment;
    } else {
      look = styled;
    }
    // A cell that starts left of or above the visible area is drawn without its text.
    if (rect.left() < 0 || rect.top() < 0) look.drawText = false;
  });
  // Filled once here so that the draw callback has usable settings before the first refresh renews
  // them.
  cellSettings_ = CellSettings();
}

// analysis_ is a member and is destroyed before the base class deletes the child grid, so the grid
// has to let go of the table first.
TfrmPitStopAnalysis::~TfrmPitStopAnalysis() { dbgResults->SetTable(nullptr); }

// Makes a plain menu item and records it in items_ for Item(). The shortcut must not be null,
// since its first character is read; an empty string means no key.
QAction* TfrmPitStopAnalysis::Add(const char* name, const char* caption, const char* shortcut,
                                  std::function<void()> handler) {
  QAction* item = ppmMenu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  if (*shortcut) {
    item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // The key works while the focus is in this window or one of its children, so other windows can
    // use the same keys.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(item);  // the keys work without the menu open
  }
  connect(item, &QAction::triggered, this, [handler] { handler(); });
  items_[item->objectName()] = item;
  return item;
}

// Makes a checkable item. The handler hangs on triggered, which Qt emits for a user's choice but
// not for setChecked, so setting checks from code does not start a rebuild. When the handler runs,
// the item already has its new state.
QAction* TfrmPitStopAnalysis::AddCheck(const char* name, const char* caption, bool checked,
                                       std::function<void(QAction*)> handler) {
  QAction* item = ppmMenu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(true);
  item->setChecked(checked);
  connect(item, &QAction::triggered, this, [handler, item] { handler(item); });
  items_[item->objectName()] = item;
  return item;
}

// Knows only the items made by Add and AddCheck and returns null for any other name, the class
// items included.
QAction* TfrmPitStopAnalysis::Item(const QString& name) const {
  const auto found = items_.find(name);
  return found == items_.end() ? nullptr : found->second;
}

void TfrmPitStopAnalysis::ApplyFont() {
  setFont(DialogFont);
  dbgResults->setFont(DialogFont);
  dbgResults->horizontalHeader()->setFont(DialogFont);
  // Rows are the font's height plus 6 pixels: a font 13 pixels high gives rows of 19.
  dbgResults->verticalHeader()->setDefaultSectionSize(QFontMetrics(DialogFont).height() + 6);
}

// Gathers what cell formatting needs from the program settings, the session and the menu options.
// The settings file is read again on each call, so changed pit times show at the next refresh.
PitCellSettings TfrmPitStopAnalysis::CellSettings() const {
  PitCellSettings s;
  s.windowColor = clWindow;
  s.shadeColor = CurrentSettings().ShadeColor;
  s.teamCarColor = CurrentSettings().TeamCarColor;
  s.highlightColor = CurrentSettings().HighlightColor;
  s.defaultCarColor = CurrentSettings().DefaultCarColor;
  // A session that has not set its scale or digits, or has them at zero or below, is shown with
  // scale 1 and 3 digits.
  s.timeScale = context_.Session.LiveSessionInfo.TimeScale > 0 ? context_.Session.LiveSessionInfo.TimeScale : 1;
  s.timeDigits = context_.Session.LiveSessionInfo.TimeDigits > 0 ? context_.Session.LiveSessionInfo.TimeDigits : 3;
  s.showMinutes = CurrentSettings().MainOptions.ShowMinutes;
  s.carColorRows = options_.CarColorRows;
  // The pit stop settings live in the program settings file's "PitStops" section.
  const QString file = ToolWindow::SettingsFileFor(context_.SettingsFile);
  // Without a settings file both pit times keep the defaults of PitCellSettings; with a file but
  // no key they become 0.
  if (!file.isEmpty() && QFileInfo::exists(file)) {
    const IniFile ini(file);
    s.minimumRequiredPitTime = ini.ReadInteger(QStringLiteral("PitStops"), QStringLiteral("MinimumRequiredTime"), 0);
    s.pitBoxToPitOutTime = ini.ReadInteger(QStringLiteral("PitStops"), QStringLiteral("PitBoxToPitOutTime"), 0);
  }
  return s;
}

// Must run before analysis_ refreshes, as this is how the menu reaches it. The custom filter's
// text is not copied here, because setCustomFilter and LoadSettings write it straight into
// analysis_.options.
void TfrmPitStopAnalysis::ReadOptions() {
  PitStopAnalysisOptions& o = analysis_.options;
  o.showAll = options_.ShowAll;
  o.cars = carsOfPart_;
  o.excludeOtherClasses = options_.ExcludeOtherClasses;
  o.timeLostVsLeader = options_.TimeLostVsLeader;
  o.showPrePit = options_.ShowPrePitLaptimes;
  o.showPostPit = options_.ShowPostPitLaptimes;
  o.addAtChecker = options_.AddPitStopAtChecker;
  o.excludeNonGreen = options_.ExcludeNonGreenStops;
  o.customFilterOn = options_.CustomFilter;
  o.floating = !Docked();
  // The lambda holds its own copy of the class checks, so later menu changes count only after the
  // next ReadOptions. A class without an entry counts as checked.
  const QHash<QString, bool> checks = classMenus_->Checks();
  o.classChecked = [checks](const QString& name) { return checks.value(name, true); };
}

// These options decide column widths through PitColumnWidth, where a width of 0 hides the column.
// The pre-pit and post-pit choices also go to the analysis in ReadOptions.
PitColumnOptions TfrmPitStopAnalysis::ColumnOptions() const {
  PitColumnOptions o;
  o.showPrePit = options_.ShowPrePitLaptimes;
  o.showPostPit = options_.ShowPostPitLaptimes;
  o.engine = options_.Engine;
  o.allLogical = options_.ShowLogicalSections;
  o.physical = options_.ShowPhysicalSections;
  o.intermediate = options_.ShowIntermediateSections;
  o.custom = options_.ShowCustomSections;
  return o;
}

// The name is appended directly, so DataFolder has to end with a separator.
QString TfrmPitStopAnalysis::LayoutFile() const { return context_.DataFolder + QStringLiteral("SF2_PitStops.dbg"); }

// Returns false only for a blank part. True means the part was accepted, even if FormShow then had
// nothing to show or the window is hidden in its dock. The car list stays in force for later
// refreshes until another part replaces it.
bool TfrmPitStopAnalysis::ShowPart(const QString& part) {
  // "all" checks Show All Cars; else the listed cars ("92,45"), without touching the selection.
  const QString cars = part.simplified().remove(u' ');
  if (cars.isEmpty()) return false;
  if (cars.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
    binder_.Set(&PitStopAnalysisMenuOptions::ShowAll, true);
    carsOfPart_.clear();
  } else {
    carsOfPart_ = cars;
  }
  FormShow();
  return true;
}

// Rebuilds from nothing. Dropping the table first is what makes RefreshPitStops treat the next one
// as new and lay out its columns again.
void TfrmPitStopAnalysis::FormShow() {
  // A docked window that is not the one showing skips the work.
  if (Docked() && !ShowingInItsDock()) return;
  if (context_.Session.LiveCompetitors.IsEmpty()) return;  // the previous table stays
  analysis_.Drop();
  dbgResults->SetTable(nullptr);
  RefreshPitStops();
}

void TfrmPitStopAnalysis::RefreshPitStops() {
  ReadOptions();
  cellSettings_ = CellSettings();
  // Has to be taken before the analysis refreshes, since afterwards a table may exist and a new
  // one could not be told from an updated one.
  const bool built = !analysis_.HasTable();
  analysis_.RefreshPitStops();
  setWindowTitle(analysis_.Caption());
  if (!analysis_.FilterError().isEmpty())
    context_.Ui.ShowMessage(QStringLiteral("Custom Filter: ") + analysis_.FilterError());
  dbgResults->SetTable(analysis_.Table());
  dbgResults->Refresh();
  // A new table gets the default columns, then the stored layout when there is one.
  if (built) {
    // The false argument sets only the columns. With true, the table just built would be dropped
    // and built again.
    ResetColumns(false);
    ApplyLayoutWidths();
  }
  // A layout of another table (a column without a field) or too few columns: the defaults.
  bool foreign = false;
  for (int c = 0; c < dbgResults->ColumnCount(); ++c)
    if (!dbgResults->FieldOf(c)) foreign = true;
  // Six columns is the least a layout may have; LoadLayout applies the same limit with its test
  // for more than 5.
  if (dbgResults->ColumnCount() < 6 || foreign) ResetColumns(false);
  // Section aliases go on last, because a reset above replaces the columns and their titles with
  // them. A field that is not a section, or a section with an empty alias, keeps its title.
  if (CurrentSettings().MainOptions.UseAlternateSectionNames)
    for (int c = 0; c < dbgResults->ColumnCount(); ++c)
      if (const DataGridField* field = dbgResults->FieldOf(c)) {
        const int32_t s = FindSection(WindowSession(), field->name);
        if (s >= 0 && s < context_.Session.TrackData.Sections.Length() &&
            !context_.Session.TrackData.Sections[s].Alias.isEmpty())
          dbgResults->SetColumnTitle(c, context_.Session.TrackData.Sections[s].Alias);
      }
  // The last record becomes current: with 12 records that is record 11, counting from 0.
  if (dbgResults->RecordCount() > 0) dbgResults->SetCurrentRecord(dbgResults->RecordCount() - 1);
  dbgResults->viewport()->update();
}

// Puts the stored layout over the default columns. No file, or one that cannot be read, leaves the
// defaults in place.
void TfrmPitStopAnalysis::ApplyLayoutWidths() {
  const QString file = LayoutFile();
  if (!QFileInfo::exists(file)) return;
  try {
    dbgResults->SetColumns(LoadDataGridLayout(file));
  } catch (const std::exception&) {
    return;  // a layout that cannot be read leaves the columns as they are
  }
  const PitColumnOptions options = ColumnOptions();
  const QFontMetrics metrics(DialogFont);
  // The menu options win over the stored layout: a column they hide gets width 0 even if the file
  // gives it a width. Other columns keep the stored width.
  for (int c = 0; c < dbgResults->ColumnCount(); ++c)
    if (const DataGridField* field = dbgResults->FieldOf(c))
      if (PitColumnWidth(WindowSession(), field->name, options, metrics) == 0) dbgResults->SetColumnWidth(c, 0);
}

// With true, as from the menu, the table is rebuilt and the settings are saved. With false only
// the columns are replaced, which RefreshPitStops relies on while it is itself handling a new
// table.
void TfrmPitStopAnalysis::ResetColumns(bool withSender) {
  if (withSender) {
    analysis_.Drop();
    dbgResults->SetTable(nullptr);
    // It refreshes the analysis directly, not through the window's RefreshPitStops, which would
    // call back into this method. Without competitors the grid stays without a table.
    if (!context_.Session.LiveCompetitors.IsEmpty()) {
      ReadOptions();
      analysis_.RefreshPitStops();
      setWindowTitle(analysis_.Caption());
      dbgResults->SetTable(analysis_.Table());
    }
  }
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  ApplyFont();
  const PitColumnOptions options = ColumnOptions();
  const QFontMetrics metrics(DialogFont);
  for (DataGridColumn& column : columns)
    column.width = PitColumnWidth(WindowSession(), column.fieldName, options, metrics);
  dbgResults->SetColumns(std::move(columns));
  // Saved last, so that SaveSettings is handed a grid that already has the new columns.
  if (withSender) SaveOwnSettings();
}

void TfrmPitStopAnalysis::SelectIndex(int column) {
  const DataGridField* field = dbgResults->FieldOf(column);
  // A column without a field, or a field the analysis turns down, leaves the grid as it is.
  if (!field || !analysis_.SelectIndex(field->name)) return;
  dbgResults->Refresh();
}

// Common end of most option changes. A null sender, as from the class menu and LoadLayout, skips
// the All handling.
void TfrmPitStopAnalysis::updateMenuItem(QAction* sender) {
  // All acts as a command and not as a state: it checks every class and then clears its own check.
  if (sender == classMenus_->AllItem()) {
    for (QAction* item : mnuClasses->actions())
      if (item != classMenus_->AllItem() && item->isCheckable()) item->setChecked(true);
    classMenus_->AllItem()->setChecked(false);
  }
  // Saving comes before FormShow, which replaces the columns, so the settings hold the columns as
  // the user had them.
  SaveOwnSettings();
  FormShow();
  // FormShow can return early, and the repaint is still asked for then.
  dbgResults->viewport()->update();
}

void TfrmPitStopAnalysis::RebuildClassMenu() {
  classMenus_->Rebuild();
  // With fewer than two class leaders there is nothing to exclude, so the item is hidden. Only its
  // visibility changes, not its check.
  if (QAction* exclude = binder_.Item(&PitStopAnalysisMenuOptions::ExcludeOtherClasses))
    exclude->setVisible(context_.Session.ClassLeaders.Length() >= 2);
}

// Works on the current record and needs a table. The prompt starts from the row's present base
// lap.
void TfrmPitStopAnalysis::SetBaseLaptime() {
  const int record = dbgResults->CurrentRecord();
  if (!analysis_.HasTable() || record < 0) return;
  const SqliteValue lap = dbgResults->Value(record, QStringLiteral("Lap"));
  const int lapNumber = int(ValueAsDouble(lap));
  QString answer = PitStopAnalysis::BaseLapDefault(dbgResults->Value(record, QStringLiteral("BaseLap")));
  // Cancel keeps the default, applied as an answer.
  context_.Ui.InputBox(QStringLiteral("Set base laptime"), QStringLiteral("Lap ") + QString::number(lapNumber), answer);
  // A refused time and an exception end in the same message, and the grid is then left untouched.
  try {
    if (!analysis_.SetBaseLaptime(lapNumber, answer)) {
      context_.Ui.ShowMessage(QStringLiteral("invalid laptime"));
      return;
    }
  } catch (const std::exception&) {
    context_.Ui.ShowMessage(QStringLiteral("invalid laptime"));
    return;
  }
  dbgResults->Refresh();
  // The refresh may move the current record, so the user's row is selected again.
  dbgResults->SetCurrentRecord(record);
}

void TfrmPitStopAnalysis::DeleteEmptyPitStops() {
  analysis_.DeleteEmptyPitStops();
  FormShow();
}

// The check has already changed when this runs, so the prompt appears only on switching the filter
// on. Cancelling keeps the earlier text and leaves the filter on; switching it off keeps the text
// for next time. An error in the filter is reported by RefreshPitStops.
void TfrmPitStopAnalysis::setCustomFilter() {
  if (options_.CustomFilter) {
    QString filter = analysis_.options.customFilter;
    if (context_.Ui.InputBox(QStringLiteral("Set Custom Filter"),
                             QStringLiteral("Enter Filter. Times in seconds. (") + filter + u')', filter))
      analysis_.options.customFilter = filter;
  }
  FormShow();
}

// Feeds the same column pick as a mouse press on the grid, with record 0, so HideColumn then acts
// on this column.
void TfrmPitStopAnalysis::setActiveCol(int column, Qt::MouseButton button) { columnPick_->Press(column, 0, button); }

int TfrmPitStopAnalysis::ActiveColumn() const { return columnPick_->Column(); }

void TfrmPitStopAnalysis::HideColumn() { columnPick_->Hide(); }

void TfrmPitStopAnalysis::OpenTimeCard() {
  const int record = dbgResults->CurrentRecord();
  if (record < 0) return;
  const SqliteValue value = dbgResults->Value(record, QStringLiteral("Car"));
  const auto* car = std::get_if<QString>(&value);
  // A row without a car number, or a program with no time card service registered, makes the
  // double click do nothing.
  if (!car || car->trimmed().isEmpty() || !context_.Windows.Find<TimeCardService>()) return;
  context_.Windows.Find<TimeCardService>()->OpenTimeCard(car->trimmed());
}

void TfrmPitStopAnalysis::SaveCSV() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save CSV");
  choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
  choice.defaultExtension = QStringLiteral("csv");
  const QString file = context_.Ui.ChooseFile(choice);
  // An empty name means no file was chosen.
  if (file.isEmpty()) return;
  try {
    SaveCsvTo(file);
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
}

// Builds the table if there is none yet, without FormShow's checks for a hidden dock or an empty
// field. The result tells whether there was a table to write. Exceptions pass to the caller, and
// SaveCSV turns them into a message.
bool TfrmPitStopAnalysis::SaveCsvTo(const QString& fileName) {
  if (!analysis_.HasTable()) RefreshPitStops();
  ExportTableToCSV(analysis_.Table(), fileName);
  return analysis_.HasTable();
}

void TfrmPitStopAnalysis::CopyToClipboard() {
  CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes, cellSettings_.timeDigits);
}

void TfrmPitStopAnalysis::CopyImageToClipboard() {
  // The leading :: picks the free function; without it the name would find this method, which
  // takes no arguments.
  if (QAction* item = Item(QStringLiteral("mnuCopyImageToClipboard"))) ::CopyImageToClipboard(*item, context_.Ui);
}

void TfrmPitStopAnalysis::Print() {
  // OpenPrintJob may be unset or may return no job, and in both cases nothing is printed.
  std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
  if (!job) return;
  PrintTo(*job);
  job->End();
}

bool TfrmPitStopAnalysis::PrintTo(PrintJob& job) {
  if (!analysis_.HasTable()) RefreshPitStops();
  // Copied after the possible refresh, which renews cellSettings_. The callback keeps its own copy
  // and so formats the whole page alike.
  const PitCellSettings settings = cellSettings_;
  PrintDBGridPage(job, *dbgResults, PrintHeader(),
                  ToolWindow::PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                         context_.Session.LiveSessionInfo.TrackName, Now()),
                  CurrentSettings().MainOptions.ShowMinutes, settings.timeDigits, context_.Ui,
                  [settings](const DataGridField& field, const SqliteValue& value) {
                    return PitCellText(InputOf(field, value, 0), settings).trimmed();
                  });
  return true;
}

void TfrmPitStopAnalysis::SetFont() {
  // The dialog edits a copy, so cancelling leaves DialogFont unchanged. FormShow afterwards
  // measures the column widths with the new font.
  QFont font = DialogFont;
  if (!context_.Ui.ChooseFont(font)) return;
  DialogFont = font;
  ApplyFont();
  FormShow();
}

// Does nothing when there is no settings file to write to.
void TfrmPitStopAnalysis::SaveOwnSettings() {
  const QString file = ToolWindow::SettingsFileFor(context_.SettingsFile);
  if (!file.isEmpty()) ToolWindow::SaveSettings(file);
}

void TfrmPitStopAnalysis::Savelayout() { SaveOwnSettings(); }

void TfrmPitStopAnalysis::LoadLayout() {
  const QString file = LayoutFile();
  if (QFileInfo::exists(file)) {
    try {
      dbgResults->SetColumns(LoadDataGridLayout(file));
    } catch (const std::exception&) {
      // A layout that cannot be read leaves the columns as they are.
      LogCaughtFault(QStringLiteral("loading the pit stop analysis layout"));
    }
  }
  // A layout with enough columns is kept, saved and shown again; with 5 or fewer the defaults are
  // restored instead.
  if (dbgResults->ColumnCount() > 5)
    updateMenuItem(nullptr);
  else
    ResetColumns(true);
}

// The filter already in use is the fallback when the file has no "CustomFilter" key.
void TfrmPitStopAnalysis::LoadSettings(IniFile& ini) {
  LoadFormLayout(*this, ini, context_.Ui);
  LoadCommonKeys(ini, dbgResults, ppmMenu, [this, &ini] {
    analysis_.options.customFilter =
        ini.ReadString(objectName(), QStringLiteral("CustomFilter"), analysis_.options.customFilter);
  });
  // The grid's font is read only after LoadCommonKeys has worked on the grid, and ApplyFont then
  // spreads it to the window, the header and the row height.
  DialogFont = dbgResults->font();
  ApplyFont();
}

void TfrmPitStopAnalysis::SaveSettings(IniFile& ini) {
  SaveFormLayoutToIniFile(*this, ini, !Docked());
  SaveCommonKeys(ini, dbgResults, ppmMenu, false);
  // Uses the same section and key as LoadSettings; the two have to be changed together.
  ini.WriteString(objectName(), QStringLiteral("CustomFilter"), analysis_.options.customFilter);
}
