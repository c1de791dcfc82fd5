/*
 * Shows lap times, or the times of one track section, as a grid with a column per car, together
 * with the popup menu that controls it. Most check items lead to ToggleItem, which drops the kept
 * work and rebuilds through FormShowWith. BuildLapTimesTable is where the paths meet: table_
 * writes into the grid's table and returns layout_, whose row marks the painting, the hints and
 * the cell commands read later. MouseCol and MouseRow carry the last cell touched to those
 * commands. Class choices are kept in ClassMenus.ini, apart from the other settings.
 */
#include "analysis/TF3.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/SessionChanges.h"
#include "model/GridSettings.h"
#include "model/LapInvalidation.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TimeText.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/MenuCommand.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Names the section both in the window's settings and, for the class checks, in ClassMenus.ini.
const QString kSection = QStringLiteral("F3");

// The option items, in menu order: name, caption, shortcut, default check.
struct CheckItem {
  const char* name;
  const char* caption;
  const char* shortcut;
  bool checked;
};

// The options the window reads, bound to their items (the names the settings file keeps).
const CheckItemBinder<LapTimesOptions>::Table kOptionItems = {
    {"mnuSectionAnalysis", &LapTimesOptions::SectionAnalysis},
    {"mnuShowAll", &LapTimesOptions::ShowAll},
    {"mnuExcludeOtherClasses", &LapTimesOptions::ExcludeOtherClasses},
    {"mnuSortByLapTimes", &LapTimesOptions::SortByLapTimes},
    {"mnuVsLaps", &LapTimesOptions::VsLaps},
    {"mnuTOD", &LapTimesOptions::TimeOfDay},
    {"mnuShowSpeed", &LapTimesOptions::ShowAsSpeed},
    {"mnuShowAverages", &LapTimesOptions::ShowAverages},
    {"mnuTowFilter", &LapTimesOptions::TowFilter},
    {"mnuHighlightTow", &LapTimesOptions::HighlightTow},
    {"mnuStintAverages", &LapTimesOptions::StintAverages},
    {"mnusnn", &LapTimesOptions::Hundredths},
    {"mnuExcludeSlowLaps", &LapTimesOptions::ExcludeSlowLaps},
    {"mnuExcludeShortStint", &LapTimesOptions::ExcludeShortStint},
    {"mnuCarColorRows", &LapTimesOptions::CarColorRows},
    {"mnuAutoSize", &LapTimesOptions::AutoSize},
    {"mnuManualUpdate", &LapTimesOptions::ManualUpdate},
};

}  // namespace

TF3::TF3(WindowContext& context)
    : ToolWindow(QStringLiteral("TF3"), context.MainWindow), context_(context), table_(context.Session) {
  SetWindowSession(context.Session);
  setObjectName(QStringLiteral("F3"));
  setWindowTitle(QStringLiteral("F3 - Lap Times"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(640, 480);
  // The clock is a function value that PrintTo calls for the time in the title, so it can be
  // replaced without touching the printing code.
  Now = [] { return QDateTime::currentDateTime(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  sgdResults = new StringGrid(this);
  sgdResults->setObjectName(QStringLiteral("sgdResults"));
  sgdResults->setToolTip(QStringLiteral("Laptimes in session"));
  layout->addWidget(sgdResults);

  ppmMenu = new QMenu(this);
  ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
  AddCheck("mnuSectionAnalysis", "Section Analysis", "", false);
  mnuSelectSection = ppmMenu->addMenu(QStringLiteral("Select Section"));
  mnuSelectSection->setObjectName(QStringLiteral("mnuSelectSection"));
  ppmMenu->addSeparator();
  AddCheck("mnuShowAll", "Show All", "", true);
  AddCheck("mnuExcludeOtherClasses", "Exclude Other Classes", "", false);
  mnuClasses = ppmMenu->addMenu(QStringLiteral("Classes"));
  mnuClasses->setObjectName(QStringLiteral("mnuClasses"));
  // These two commands are not checkable. Loops over this submenu use isCheckable to tell them
  // from the class items that RebuildClassMenu adds later.
  Add(mnuClasses, "mnuMyClass", "My Class", "", [this] { SelectOnlyMyClass(); });
  Add(mnuClasses, "mnuAllClasses", "All Classes", "", [this] { AllClasses(); });
  ppmMenu->addSeparator();
  const CheckItem checks[] = {
      {"mnuSortByLapTimes", "Sort By LapTimes", "", false},
      {"mnuVsLaps", "Vs. Laps", "Alt+L", true},
      {"mnuTOD", "Time Of Day", "", false},
      {"mnuShowSpeed", "Show as Speed", "Alt+S", false},
      {"mnuShowAverages", "Show Averages", "Alt+A", true},
  };
  for (const CheckItem& c : checks) AddCheck(c.name, c.caption, c.shortcut, c.checked);
  Add(ppmMenu, "mnuLapsToAverage", "# Laps To Average", "", [this] { LapsToAverage(); });
  const CheckItem more[] = {
      {"mnuTowFilter", "Tow Filter", "Alt+T", false},
      {"mnuHighlightTow", "Highlight Tow Laps", "Ctrl+T", false},
      {"mnuHighlightP2PLaps", "Highlight P2P Laps", "Alt+P", false},
  };
  for (const CheckItem& c : more) AddCheck(c.name, c.caption, c.shortcut, c.checked);
  Add(ppmMenu, "mnuSetHighlightColor", "Set Highlight Color", "", [this] {
    QColor color = ToQColor(TowLapColor);
    // TColor keeps red in the lowest byte, then green, then blue, the reverse of Qt's RGB order.
    // Red 255, green 128 and blue 0 give 255 + 32768 = 33023.
    if (context_.Ui.ChooseColor(color)) TowLapColor = TColor(color.red() | color.green() << 8 | color.blue() << 16);
  });
  AddCheck("mnuStintAverages", "Stint Averages", "", false);
  AddCheck("mnusnn", "1/100th (s.nn)", "", false);
  AddCheck("mnuCarColorRows", "Car Color Rows", "", false);
  Add(ppmMenu, "mnuSetFont", "Set Font", "", [this] {
    QFont font = sgdResults->font();
    if (!context_.Ui.ChooseFont(font)) return;
    // The window takes the font as well as the grid because SaveSettings stores the window's font.
    // The row height follows it: a font 16 pixels high gives rows of 18.
    setFont(font);
    sgdResults->SetFont(font);
    sgdResults->SetDefaultRowHeight(QFontMetrics(font).height() + 2);
  });
  Add(ppmMenu, "mnuInvalidateLap", "Invalidate Lap", "", [this] { InvalidateLap(); });
  AddCheck("mnuAutoSize", "Auto Size", "", false);
  // This item and the next are checkable but do not go through AddCheck, since their handlers ask
  // for a limit. Qt changes the check before it emits triggered, so a handler already finds the
  // new state.
  Add(ppmMenu, "mnuExcludeSlowLaps", "Exclude Slow Laps", "", [this] { ExcludeSlowLaps(); })->setCheckable(true);
  Add(ppmMenu, "mnuExcludeShortStint", "Exclude Short Stint", "", [this] { ExcludeShortStint(); })->setCheckable(true);
  AddCheck("mnuManualUpdate", "Manual Update", "", false);
  ppmMenu->addSeparator();
  Add(ppmMenu, "mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C",
      [this] { CopyGridToClipboard(*sgdResults, true, QStringLiteral("\t")); });
  Add(ppmMenu, "mnuCopyRAWToClipboard", "Copy RAW To Clipboard", "Ctrl+Alt+C",
      [this] { CopyGridToClipboard(*sgdResults, false, QStringLiteral("\t")); });
  Add(ppmMenu, "mnuCopyGraphicToClipboard", "Copy Graphic To Clipboard", "Ctrl+Shift+C", [this] {
    if (QAction* item = Item(QStringLiteral("mnuCopyGraphicToClipboard"))) CopyImageToClipboard(*item, context_.Ui);
  });
  Add(ppmMenu, "mnuSaveCSV", "Save CSV", "Ctrl+S", [this] {
    SaveCsvAsked(context_.Ui, QStringLiteral("Save LapTimes as CSV file"),
                 QStringLiteral("CSV file|*.csv|All Files|*.*"), [this](const QString& file) { SaveCsvTo(file); });
  });
  Add(ppmMenu, "mnuPrint", "Print", "Ctrl+P", [this] {
    // No opener, or an opener that returns null, means that nothing is printed. PrintTo leaves the
    // job open, so the handler ends it.
    std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
    if (!job) return;
    PrintTo(*job);
    job->End();
  });
  Add(ppmMenu, "mnuClose", "Close", "F3", [this] { hide(); });
  Add(ppmMenu, "mnuRefresh", "Refresh", "F5", [this] { FormShow(); });
  SetPopupComponent(*ppmMenu, sgdResults);
  // Binding comes after the menu is built because the items are looked up by object name. Names
  // without an item are returned and logged, and the window still opens.
  unbound_ = binder_.Bind(options_, kOptionItems, this);
  if (!unbound_.isEmpty())
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("F3: no check item for ") +
                                             unbound_.join(QStringLiteral(", ")));
  // Tells the table whether a class is wanted, by the check of the item with that text. A class
  // without an item counts as shown, so one that turned up since the last menu rebuild does not
  // vanish from the grid.
  options_.ClassShown = [this](const QString& className) {
    for (QAction* item : mnuClasses->actions())
      if (item->text() == className) return item->isChecked();
    return true;
  };

  sgdResults->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is brought up to date before it pops up, so sections and classes that joined the
  // session since the last build can be chosen.
  connect(sgdResults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RebuildClassMenu();
    ppmMenu->popup(sgdResults->viewport()->mapToGlobal(at));
  });
  // Clicks, presses and double clicks all record their cell, since InvalidateLap and OpenTimeCard
  // take no arguments and work from MouseCol and MouseRow.
  connect(sgdResults, &StringGrid::CellClicked, this, [this](int col, int row) {
    MouseCol = col;
    MouseRow = row;
  });
  connect(sgdResults, &StringGrid::CellPressed, this, [this](int col, int row) {
    MouseCol = col;
    MouseRow = row;
  });
  connect(sgdResults, &StringGrid::CellDoubleClicked, this, [this](int col, int row) {
    MouseCol = col;
    MouseRow = row;
    OpenTimeCard();
  });
  connect(sgdResults, &StringGrid::CellEntered, this,
          [this](int col, int row) { sgdResults->setToolTip(Hint(col, row)); });
  sgdResults->SetOnDrawCell([this](int col, int row, const QRect&, GridDrawState, CellLook& look) {
    LapTimesPaint paint;
    paint.HeaderRow = layout_.HeaderRow;
    paint.FirstLapRow = layout_.FirstLapRow;
    paint.ShowAverages = options_.ShowAverages;
    paint.CarColorRows = options_.CarColorRows;
    paint.TowLapColor = TowLapColor;
    // Runs while the grid paints, and Qt does not support exceptions that leave an event handler.
    // When the look cannot be worked out the assignment does not happen and the fault is logged.
    try {
      look = LapTimesCellLook(context_.Session, sgdResults->Table(), col, row, paint, look);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the lap times' cell look"));
    }
  });
}

QAction* TF3::Add(QMenu* menu, const char* name, const char* caption, const char* shortcut,
                  std::function<void()> handler) {
  return AddMenuCommand(*this, *menu, name, caption, shortcut, std::move(handler));
}

// Makes a menu item whose click ends in ToggleItem.
QAction* TF3::AddCheck(const char* name, const char* caption, const char* shortcut, bool checked) {
  QAction* item = Add(ppmMenu, name, caption, shortcut, {});
  item->setCheckable(true);
  item->setChecked(checked);
  // Removes whatever connection Add made from this signal to the window, so that a click runs
  // ToggleItem and not the empty handler passed above.
  disconnect(item, &QAction::triggered, this, nullptr);
  connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  return item;
}

// Searches the window's whole object tree by object name and gives null when there is no match.
// Item names therefore have to be unique within the window.
QAction* TF3::Item(const QString& name) const { return findChild<QAction*>(name); }

bool TF3::ManualUpdate() const { return options_.ManualUpdate; }

// Drops what table_ has kept without touching the cells on screen; ClearData does the same and
// clears the grid too.
void TF3::DropTables() {
  table_.Work().Empty();
  table_.Forget();
}

void TF3::RefreshChanged(const ModelChanges& changes) {
  // What a car's column reads changes with that car; the rest of the session builds every column.
  constexpr uint32_t kCarBits = ModelChange::LapCharts | ModelChange::BestLaps | ModelChange::Splits |
                                ModelChange::TeamCarNewLap | ModelChange::Order | ModelChange::Pit |
                                ModelChange::Driver | ModelChange::Crossing | ModelChange::Flag;
  // Columns may be reused when a display pass names the cars that changed and its flags stay
  // within the per-car bits. One flag outside them, another source or no named car asks for a full
  // build.
  const bool whole = changes.From != ModelChanges::Source::DisplayPass || (changes.Flags & ~kCarBits) != 0 ||
                     (changes.Cars.isEmpty() && changes.CarFields.isEmpty());
  if (!whole) {
    // A crossing or a new rank leaves a car's laps as they were; its column also follows its lap
    // count and last lap by itself.
    constexpr uint32_t kLapBits =
        ModelChange::LapCharts | ModelChange::BestLaps | ModelChange::Pit | ModelChange::Driver | ModelChange::Flag;
    std::vector<int32_t> cars;
    for (const CarChange& change : changes.CarFields)
      if (change.Fields & kLapBits) cars.push_back(change.Car);
    // A pass with a crossing for one car and a new lap chart for another hands over the second car
    // alone.
    table_.CarsChanged(cars);
  }
  // With reuse the first attempt calls Update, which works from what table_ has kept; otherwise it
  // starts with Build.
  BuildLapTimesTable(!whole);
}

void TF3::ClearData() {
  table_.Work().Empty();
  table_.Forget();
  sgdResults->ClearBelowTitles();
}

// Brings the menus and the section choice up to date, then builds the whole table. A docked window
// that is not showing in its dock skips the work. keepGrid leaves the old cells standing until the
// new ones are written; otherwise the grid is blanked first.
void TF3::FormShowWith(bool keepGrid) {
  if (Docked() && !ShowingInItsDock()) return;
  if (!keepGrid)
    for (int r = 0; r < sgdResults->RowCount(); ++r)
      for (int c = 0; c < sgdResults->ColCount(); ++c) sgdResults->SetCells(c, r, QString());
  RebuildClassMenu();
  if (options_.SectionAnalysis) {
    // The choice is kept by name and turned into an index on each show, so it does not depend on a
    // section keeping its place in the session's list. The ampersand is removed because action
    // texts use it to mark a shortcut letter.
    for (QAction* item : mnuSelectSection->actions())
      if (item->isChecked()) sectionName_ = item->text().remove(u'&');
    options_.SectionIndex = FindSection(context_.Session, sectionName_);
  }
  BuildLapTimesTable();
}

void TF3::BuildLapTimesTable(bool reuse) {
  // A call that arrives while a build is running is dropped, so two builds never write the same
  // table at once. The flag is cleared after the catch block, so a build that threw a standard
  // exception does not block later ones.
  if (building_) return;
  building_ = true;
  try {
    // A floating window says it is working while a long session is tabulated.
    if (!Docked())
      setWindowTitle(options_.SectionAnalysis ? QStringLiteral("F3 - Section Analysis calculating...")
                                              : QStringLiteral("F3 - Lap Times per Driver calculating..."));
    sgdResults->BeginUpdate();
    // The table may answer that it needs Show All. That option is then switched on, the kept work
    // is emptied and a second attempt runs, always a full Build. The limit of two ends the loop
    // even if the answer stays the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
      layout_ = reuse && attempt == 0 ? table_.Update(sgdResults->Table(), options_)
                                      : table_.Build(sgdResults->Table(), options_);
      if (!layout_.ShowAllNeeded) break;
      binder_.Set(&LapTimesOptions::ShowAll, true);
      table_.Work().Empty();
    }
    // The cells were written into the table directly: a table of a new size is shown anew,
    // otherwise only the cells in sight whose look changed are repainted.
    sgdResults->EndUpdate();
    sgdResults->Model().SizeChanged();
    sgdResults->RepaintChangedCells();
    // The caption carries the current averaging setting into the menu; an empty one leaves the
    // item's text alone.
    if (!layout_.AverageCaption.isEmpty()) Item(QStringLiteral("mnuLapsToAverage"))->setText(layout_.AverageCaption);
    // A docked window has a fixed title, while a floating one takes the caption from the build in
    // place of the working title set above.
    if (Docked())
      setWindowTitle(options_.SectionAnalysis ? QStringLiteral("F3 - Section Analysis")
                                              : QStringLiteral("F3 - Lap Times"));
    else if (!layout_.Caption.isEmpty())
      setWindowTitle(layout_.Caption);
    // Choosing a section has a meaning just in section analysis, so the submenu is hidden
    // otherwise.
    mnuSelectSection->menuAction()->setVisible(options_.SectionAnalysis);
    // A docked window is left out because AutoSize resizes the window itself. It comes before the
    // scrolling below, since a new height changes how many rows are visible.
    if (options_.AutoSize && !Docked()) AutoSize();
    // Scrolls to the end, where the last rows are: with 120 rows and 30 visible the top row
    // becomes 90.
    if (sgdResults->RowCount() > sgdResults->VisibleRowCount())
      sgdResults->SetTopRow(sgdResults->RowCount() - sgdResults->VisibleRowCount());
  } catch (const std::exception&) {
    // If the build throws before the update is closed above, this closes it, so that the grid is
    // not left waiting in update mode.
    sgdResults->EndUpdate();
  }
  building_ = false;
}

// Fits columns and window to the texts. The widths are measured in the grid's own font through the
// callback, and the screen the window is on supplies the available space; with no screen at all
// 1024 by 768 is assumed.
void TF3::AutoSize() {
  const QFontMetrics metrics(sgdResults->Font());
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const LapTimesSize size = LapTimesAutoSize(
      sgdResults->Table(), [&](const QString& text) { return metrics.horizontalAdvance(text); }, available.width(),
      available.height());
  for (int c = 0; c < int(size.colWidths.size()); ++c) sgdResults->SetColWidths(c, size.colWidths[size_t(c)]);
  resize(size.width, size.height);
}

// Adds an item for each section name that the submenu lacks and removes none, so existing checks
// survive. The group allows one checked section at most and, being ExclusiveOptional, lets a click
// on it clear the choice again.
void TF3::RebuildSectionMenu() {
  QActionGroup* group = mnuSelectSection->findChild<QActionGroup*>();
  if (!group) {
    group = new QActionGroup(mnuSelectSection);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  }
  for (int32_t i = 0; i < context_.Session.TrackData.Sections.Length(); ++i) {
    const QString& name = context_.Session.TrackData.Sections[i].Name;
    bool present = false;
    // The items are read anew for each section, so a name that occurs twice in the track data is
    // added once. Sections without a name are passed over.
    for (QAction* item : mnuSelectSection->actions()) present = present || item->text() == name;
    if (present || name.isEmpty()) continue;
    QAction* item = mnuSelectSection->addAction(name);
    // SaveSettings and LoadSettings use the object name as the key, so a section called S1 keeps
    // its check under mnuS1.
    item->setObjectName(QStringLiteral("mnu") + name);
    item->setCheckable(true);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
}

// The folder is joined as it stands, so DataFolder has to end with a separator.
QString TF3::ClassMenusFile() const { return context_.DataFolder + QStringLiteral("ClassMenus.ini"); }

// Matches the submenu to the classes in the session. Items of absent classes are hidden and not
// deleted, so their checks are still there when the class comes back.
void TF3::RebuildClassMenu() {
  RebuildSectionMenu();
  int classes = 0;
  for (int32_t i = 0; i < context_.Session.ClassLeaders.Length(); ++i)
    if (!context_.Session.ClassLeaders[i].ClassName.isEmpty()) ++classes;
  // With fewer than two named classes there is nothing to choose between: the submenu is hidden
  // and its items stay as they are. ToggleItem also reads this visibility before it saves class
  // choices.
  mnuClasses->menuAction()->setVisible(classes >= 2);
  if (classes < 2) return;
  if (!context_.Session.TeamCarInfo.ClassName.isEmpty())
    Item(QStringLiteral("mnuMyClass"))
        ->setText(QStringLiteral("My Class (") + context_.Session.TeamCarInfo.ClassName + u')');
  for (QAction* item : mnuClasses->actions()) {
    // The two fixed commands are not classes, so the lookup below would hide them.
    if (item->objectName() == u"mnuMyClass" || item->objectName() == u"mnuAllClasses") continue;
    item->setVisible(GetClassIndex(context_.Session, item->text(), false) >= 0);
  }
  // The file is opened when the first class without an item turns up, so the usual rebuild with
  // known classes reads nothing from disk.
  std::unique_ptr<IniFile> ini;
  for (int32_t i = 0; i < context_.Session.ClassLeaders.Length(); ++i) {
    const QString& name = context_.Session.ClassLeaders[i].ClassName;
    if (name.isEmpty()) continue;
    bool present = false;
    for (QAction* item : mnuClasses->actions())
      if (item->text() == name) {
        item->setVisible(true);
        present = true;
      }
    if (present) continue;
    if (!ini) ini = std::make_unique<IniFile>(ClassMenusFile());
    // Until SaveClassItems has written a section for this window, the checks are taken from the
    // frmMain section. A class missing there too starts out checked.
    const QString section = ini->SectionExists(kSection) ? kSection : QStringLiteral("frmMain");
    QAction* item = mnuClasses->addAction(name);
    item->setObjectName(ClassItemName(name));
    item->setCheckable(true);
    item->setChecked(ini->ReadBool(section, item->objectName(), true));
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
}

// Stores the class checks, with at least one class of the session left on.
void TF3::SaveClassItems() {
  try {
    IniFile ini(ClassMenusFile());
    bool any = false;
    // Only items in sight count here. With GT3 and GT4 unchecked and a hidden LMP2 still checked,
    // the result is none, and all classes are switched on again instead of leaving the grid
    // without cars.
    for (QAction* item : mnuClasses->actions())
      if (item->isCheckable() && item->isVisible()) any = any || item->isChecked();
    // None left checked: all of them again, and the file says so.
    if (!any) AllClasses();
    // Hidden classes are written as well, so their choice is kept for a later session. The
    // commands that cannot be checked are stored as true.
    for (QAction* item : mnuClasses->actions())
      if (!item->objectName().isEmpty())
        ini.WriteBool(kSection, item->objectName(), item->isChecked() || !item->isCheckable());
    ini.UpdateFile();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving the lap times window's settings"));
  }
}

// Runs after a click on a check item. Class choices are saved first, because saving may switch all
// classes back on and the rebuild below has to see that.
void TF3::ToggleItem(QAction* item) {
  if (mnuClasses->menuAction()->isVisible() && mnuClasses->actions().contains(item)) SaveClassItems();
  if (item == binder_.Item(&LapTimesOptions::VsLaps)) {
    // Time Of Day can be chosen while Vs. Laps is off, so its item follows that option.
    binder_.Item(&LapTimesOptions::TimeOfDay)->setEnabled(!options_.VsLaps);
  } else if (item == binder_.Item(&LapTimesOptions::SortByLapTimes)) {
    binder_.Item(&LapTimesOptions::VsLaps)->setEnabled(!options_.SortByLapTimes);
    // Needs both options off: when Sort By LapTimes is cleared while Vs. Laps is still on, Vs.
    // Laps becomes available again and Time Of Day stays disabled.
    binder_.Item(&LapTimesOptions::TimeOfDay)->setEnabled(!options_.SortByLapTimes && !options_.VsLaps);
  } else if (item == binder_.Item(&LapTimesOptions::SectionAnalysis)) {
    RebuildSectionMenu();
  }
  // Emptied before the rebuild, so that work done under the old options is not carried into the
  // new table.
  table_.Work().Empty();
  FormShowWith(true);
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

void TF3::SelectOnlyMyClass() {
  // setChecked does not emit triggered, so ToggleItem is not run for each class and the table is
  // rebuilt once, below.
  for (QAction* item : mnuClasses->actions())
    if (item->isCheckable()) item->setChecked(item->text() == context_.Session.TeamCarInfo.ClassName);
  table_.Work().Empty();
  FormShowWith(false);
}

// Sets the checks and nothing more. SaveClassItems calls it in the middle of saving, and since
// triggered is not emitted this does not start another save.
void TF3::AllClasses() {
  for (QAction* item : mnuClasses->actions())
    if (item->isCheckable()) item->setChecked(true);
}

void TF3::LapsToAverage() {
  // A fraction above 0 takes precedence over the lap count, as in 0.25 shown as 25%. The prompt
  // rounds to a whole percent, so 0.125 appears as 13%.
  QString answer = options_.AverageFraction > 0 ? QString::number(std::llround(options_.AverageFraction * 100)) + u'%'
                                                : QString::number(options_.AverageLaps);
  if (!context_.Ui.InputBox(QStringLiteral("Set Laps To Average"),
                            QStringLiteral("Number of Laps To Average or % laps to aveage (include %)"), answer))
    return;
  answer = answer.trimmed();
  bool ok = false;
  if (!answer.contains(u'%')) {
    // A number without a percent sign returns to counting laps, so the fraction is cleared;
    // otherwise it would still take precedence. If the text is not a whole number, the previous
    // lap count is kept.
    options_.AverageFraction = 0;
    const int laps = answer.toInt(&ok);
    if (ok) options_.AverageLaps = laps;
  } else {
    const double percent = answer.section(u'%', 0, 0).trimmed().toDouble(&ok);
    // Takes the text before the first percent sign, so 20% becomes 0.2. Text that is not a number
    // leaves the fraction unchanged.
    if (ok) options_.AverageFraction = percent / 100.0;
  }
  BuildLapTimesTable();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// Asks for the limit when the option has just been switched on, and rebuilds either way.
// Cancelling the question leaves the option on with the previous limit.
void TF3::ExcludeSlowLaps() {
  QAction* item = binder_.Item(&LapTimesOptions::ExcludeSlowLaps);
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  const int digits = std::max(0, context_.Session.LiveSessionInfo.TimeDigits);
  if (options_.ExcludeSlowLaps) {
    // MaxLapTime counts in thousandths of a second times the session's scale. With a scale of 10,
    // a stored 1200000 is shown as 120 seconds.
    QString answer = QString::number(double(CurrentSettings().MaxLapTime) / scale / 1000.0, 'f', digits);
    if (context_.Ui.InputBox(QStringLiteral("Exclude Slow Laps - set maximum laptime to include"),
                             QStringLiteral("Enter maximum laptime to include"), answer)) {
      bool ok = false;
      const double seconds = answer.trimmed().toDouble(&ok);
      // The answer must be positive and fit a 32-bit integer once converted; with a scale of 10
      // that allows about 214748 seconds. Rounding to the nearest unit keeps a decimal input from
      // coming out one unit short.
      if (ok && seconds > 0 && seconds * 1000.0 * scale < 2147483647.0)
        CurrentSettings().MaxLapTime = int32_t(std::nearbyint(seconds * 1000.0 * scale));
    }
  }
  item->setText(QStringLiteral("Exclude Slow Laps (>") +
                QString::number(double(CurrentSettings().MaxLapTime) / scale / 1000.0, 'f', digits) +
                QStringLiteral(" s)"));
  FormShowWith(false);
}

// Follows the same pattern as ExcludeSlowLaps, but the caption changes only after a valid whole
// number. A cancelled or unreadable answer keeps the old minimum.
void TF3::ExcludeShortStint() {
  QAction* item = binder_.Item(&LapTimesOptions::ExcludeShortStint);
  if (options_.ExcludeShortStint) {
    QString answer = QString::number(options_.MinStintLaps);
    if (context_.Ui.InputBox(QStringLiteral("Exclude Short Stint - set minimum Stint length"),
                             QStringLiteral("Enter minimum stint laps to include"), answer)) {
      bool ok = false;
      const int laps = answer.trimmed().toInt(&ok);
      if (ok) {
        options_.MinStintLaps = laps;
        item->setText(QStringLiteral("Exclude Short Stint (<") + QString::number(laps) + QStringLiteral(" Laps)"));
      }
    }
  }
  FormShowWith(false);
}

// Works out car and lap from the last cell touched, asks for what the grid cannot tell, and
// confirms before it changes the session. The header row, the rows above it and column 0 name no
// car's lap and are refused.
void TF3::InvalidateLap() {
  if (!(MouseRow > layout_.HeaderRow && MouseCol > 0)) return;
  QString number = sgdResults->Cells(MouseCol, layout_.HeaderRow).trimmed();
  int32_t index = GetCompetitorIndex(context_.Session, number, -1, false);
  // The header cell did not give a known car, so its number is asked for, with the cell's text as
  // the suggestion.
  if (index < 0) {
    if (!context_.Ui.InputBox(QStringLiteral("Invalidate Lap"), QStringLiteral("Enter Car Number of Competitor"),
                              number))
      return;
    number = number.trimmed();
    index = GetCompetitorIndex(context_.Session, number, -1, false);
  }
  bool ok = false;
  // Column 0 is read as a lap number just in the Vs. Laps view. In other views ok stays false and
  // the lap becomes -1, which leads to the question below.
  int32_t lap = options_.VsLaps ? sgdResults->Cells(0, MouseRow).toInt(&ok) : -1;
  if (!ok) lap = -1;
  if (index >= 0 && lap < 1) {
    QString answer;
    if (context_.Ui.InputBox(QStringLiteral("Invalidate Lap"),
                             QStringLiteral("Enter Lap to Invalidate for Car #") + number, answer))
      lap = answer.trimmed().toInt();
  }
  if (index < 0 || lap <= 0) return;
  const TCompetitorInfo& car = context_.Session.LiveCompetitors[index];
  if (options_.SortByLapTimes) {
    const int r = MouseRow - layout_.FirstLapRow + 1;
    if (r + 1 < car.BestLaps.Length()) lap = car.BestLaps[r + 1].Lap;
  }
  // A lap beyond the car's list is passed over without a question, and the table is still
  // refreshed at the end.
  if (lap < car.LapTimes.Length()) {
    const TLapTimes& entry = car.LapTimes[lap];
    const QString question =
        QStringLiteral("Invalidate Lap #") + QString::number(lap) + QStringLiteral(" for Car #") + number +
        QStringLiteral("?\r\n") +
        SecondsToTimeText(true, std::max(0, context_.Session.LiveSessionInfo.TimeDigits),
                          double(entry.LapTime) / 1000.0 / TimeScaleOf(context_.Session.LiveSessionInfo));
    if (context_.Ui.Confirm(question)) {
      // The leading colons are needed: without them the name would mean this method and not the
      // model's function.
      const LapInvalidation result = ::InvalidateLap(context_.Session, index, lap);
      if (result.done) context_.Ui.ShowMessage(LapInvalidationMessage(number, lap, result));
    }
  }
  FormShowWith(false);
}

// Takes the car number from the header cell of the chosen column. Column 0 belongs to no car, and
// an empty header opens nothing.
void TF3::OpenTimeCard() {
  if (MouseCol <= 0) return;
  try {
    const QString car = sgdResults->Cells(MouseCol, layout_.HeaderRow).trimmed();
    if (!car.isEmpty() && context_.Windows.Find<TimeCardService>())
      context_.Windows.Find<TimeCardService>()->OpenTimeCard(car);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("opening a time card from the lap times"));
  }
}

// Uses the row marks of the last build, as the cell painting does, so both agree on which rows
// hold laps.
QString TF3::Hint(int col, int row) const {
  LapTimesPaint paint;
  paint.HeaderRow = layout_.HeaderRow;
  paint.FirstLapRow = layout_.FirstLapRow;
  paint.ShowAverages = options_.ShowAverages;
  return LapTimesHint(context_.Session, sgdResults->Table(), col, row, paint, options_.VsLaps);
}

// Restores checks, highlight color, font and place. The current state is the default for most
// keys, so a file without this section changes little.
void TF3::LoadSettings(IniFile& ini) {
  const QRect place(ini.ReadInteger(kSection, QStringLiteral("Left"), 0),
                    ini.ReadInteger(kSection, QStringLiteral("Top"), 0),
                    ini.ReadInteger(kSection, QStringLiteral("Width"), width()),
                    ini.ReadInteger(kSection, QStringLiteral("Height"), height()));
  // Class items are left out because ClassMenus.ini holds them. setChecked does not emit
  // triggered, so loading many items does not rebuild the table for each.
  for (QAction* item : findChildren<QAction*>())
    if (item->isCheckable() && !item->objectName().isEmpty() && !mnuClasses->actions().contains(item))
      item->setChecked(ini.ReadBool(kSection, item->objectName(), item->isChecked()));
  TowLapColor = ini.ReadInteger(kSection, QStringLiteral("TowLapColor"), TowLapColor);
  QFont font = sgdResults->font();
  font.setFamily(ini.ReadString(kSection, QStringLiteral("Font"), font.family()));
  const int size = ini.ReadInteger(kSection, QStringLiteral("FontSize"), font.pointSize());
  // pointSize gives -1 for a font set in pixels, and that can arrive here as the default; such a
  // value and a size of 200 or more are refused.
  if (size > 0 && size < 200) font.setPointSize(size);
  setFont(font);
  sgdResults->SetFont(font);
  if (ini.ReadBool(kSection, QStringLiteral("Docked"), false)) {
    LoadDockKeys(ini, false);
  } else {
    // The saved place is for a floating window, so the window leaves its dock before it is moved.
    // KeepOnDesktop follows because it has to judge the new position.
    if (Docked()) UnDock();
    SetWindowPosition(place);
    KeepOnDesktop();
  }
}

// Writes the same item names that LoadSettings reads, again without the class items.
void TF3::SaveSettings(IniFile& ini) {
  for (QAction* item : findChildren<QAction*>())
    if (item->isCheckable() && !item->objectName().isEmpty() && !mnuClasses->actions().contains(item))
      ini.WriteBool(kSection, item->objectName(), item->isChecked());
  // While docked the floating place is not written here, since the present position belongs to the
  // dock. A floating window stores Docked as false, so that LoadSettings takes the matching
  // branch.
  if (Docked()) {
    SaveDockKeys(ini);
  } else {
    ini.WriteBool(kSection, QStringLiteral("Docked"), false);
    const QRect place = WindowPosition();
    ini.WriteInteger(kSection, QStringLiteral("Left"), place.left());
    ini.WriteInteger(kSection, QStringLiteral("Top"), place.top());
    ini.WriteInteger(kSection, QStringLiteral("Width"), place.width());
    ini.WriteInteger(kSection, QStringLiteral("Height"), place.height());
  }
  ini.WriteInteger(kSection, QStringLiteral("TowLapColor"), TowLapColor);
  ini.WriteString(kSection, QStringLiteral("Font"), font().family());
  ini.WriteInteger(kSection, QStringLiteral("FontSize"), font().pointSize());
  ini.WriteBool(kSection, QStringLiteral("Visible"), isVisible());
}

bool TF3::SaveCsvTo(const QString& fileName) {
  ExportGridToCSV(*sgdResults, fileName, GridCsvTexts::Stored);
  return true;
}

// Draws onto a job that the caller opened and must end. One fixed row is in force during the
// print, and the grid's own number is put back afterwards for the screen.
bool TF3::PrintTo(PrintJob& job) {
  const int fixed = sgdResults->FixedRows();
  sgdResults->SetFixedRows(1);
  PrintGridWithHeader(job, *sgdResults,
                      ToolWindow::PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                             context_.Session.LiveSessionInfo.TrackName, Now()));
  sgdResults->SetFixedRows(fixed);
  return true;
}

// Gives no value for a number this window does not keep, which differs from a stored 0.
std::optional<double> TF3::OptionNumber(ReportNumber number) const {
  if (number == ReportNumber::LapsToAverage) return AverageLaps();
  if (number == ReportNumber::LapsToAverageFraction) return AverageFraction();
  return std::nullopt;
}

// A lap count is rounded to a whole number, so 4.6 becomes 5, while the fraction is passed on as
// it is, 0.2 for 20%. Other numbers are ignored.
void TF3::SetOptionNumber(ReportNumber number, double value) {
  if (number == ReportNumber::LapsToAverage) SetAverageLaps(static_cast<int>(std::llround(value)));
  if (number == ReportNumber::LapsToAverageFraction) SetAverageFraction(value);
}
