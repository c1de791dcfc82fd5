/*
 * Drives the cycle that the analysis windows share: a refresh or a clicked option reaches
 * Recalculate, which hands the popup's class checks to the analysis, lets the derived window
 * compute into the grid's own cell table and then shows that table. A sort skips the computing and
 * only refills the table. The cell table is the state in common, and drawing, sorting, copying and
 * printing work from it. Popup items are found by name, so BuildMenu has to run before anything is
 * bound or connected to them.
 */
#include "analysis/AnalysisWindow.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QVBoxLayout>

#include "analysis/core/AnalysisSupport.h"
#include "model/DataFiles.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "widgets/ClassMenus.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

// The section, such as "F1", serves as the object name, as the section for saved class checks and
// as the prefix of log lines. The callbacks set up here call virtual methods of the derived
// window, so they may run only once that window is fully built.
AnalysisWindow::AnalysisWindow(WindowContext& context, const QString& formName, const QString& section)
    : ToolWindow(formName, context.MainWindow), context_(context), section_(section) {
  SetWindowSession(context.Session);
  setObjectName(section);
  // A child of the window, so the settings dialog finds its items by name.
  menu_.setParent(this, menu_.windowFlags());
  resize(641, 265);
  grid_ = new StringGrid(this);
  grid_->setObjectName(QStringLiteral("sgdResults"));
  grid_->SetColCount(6);
  grid_->SetRowCount(2);
  grid_->SetFixedRows(1);
  // Identity columns up to "Driver" stay in place while the rest scrolls.
  grid_->SetFixedCols(5);
  grid_->SetColSizing(true);
  // Recalculate works out the same sum, text height plus 2, and compares it with this one; if the
  // two differed, the first refresh would set the row height again.
  grid_->SetDefaultRowHeight(QFontMetrics(grid_->font()).height() + 2);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  grid_->SetOnDrawCell([this](int col, int row, const QRect&, GridDrawState, CellLook& look) {
    try {
      const AnalysisCellStyle style = row == 0 ? AnalysisTitleStyle(grid_->FontColor()) : StyleOf(col, row);
      // Only the drawn text becomes the alias. The table keeps the section's own title, which this
      // lookup needs again at the next paint.
      if (row == 0 && CurrentSettings().MainOptions.UseAlternateSectionNames) {
        const int k = FindSection(context_.Session, look.text);
        if (k >= 0 && !context_.Session.TrackData.Sections[k].Alias.isEmpty())
          look.text = context_.Session.TrackData.Sections[k].Alias;
      }
      look.background = style.background;
      look.fontColor = style.fontColor;
      look.alignment = style.alignment;
      look.rightLine = style.rightLine;
      if (style.fontGrow != 0 || style.bold) {
        QFont font = grid_->font();
        // Qt accepts only point sizes above zero, hence the floor: 9 with a growth of 2 gives 11,
        // while 2 with a growth of -3 gives 1 instead of -1.
        font.setPointSize(std::max(1, font.pointSize() + style.fontGrow));
        font.setBold(style.bold || font.bold());
        look.font = font;
      }
    } catch (const std::exception&) {
      // A cell that fails to draw keeps what it has.
      LogCaughtFault(QStringLiteral("an analysis window's cell look"));
    }
  });
  // MenuPopup runs first, so the class items are up to date before the popup is laid out and
  // shown.
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    MenuPopup();
    menu_.popup(grid_->viewport()->mapToGlobal(at));
  });
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) { CellReleased(col, row); });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) { CellDoubleClicked(col, row); });
  SetSaveOnHide(true);
}

// Gives null for a name the popup lacks. It searches with find because indexing the map would add
// an empty entry for that name.
QAction* AnalysisWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void AnalysisWindow::LogUnbound() const {
  CurrentSettings().DebugLogFile.WriteLine(section_ + QStringLiteral(": no check item for ") +
                                           unbound_.join(QStringLiteral(", ")));
}

// Creates the items in table order, then attaches the common commands by name. A caption of "-" is
// tested before the names, and the two submenu names get menus of their own whose "All" items are
// also entered in items_, so Item finds them like the rest.
void AnalysisWindow::BuildMenu(std::initializer_list<AnalysisItem> items) {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  for (const AnalysisItem& entry : items) {
    const QString caption = QString::fromUtf8(entry.caption);
    const QString name = QString::fromLatin1(entry.name);
    QAction* action = nullptr;
    if (caption == u"-") {
      action = menu_.addSeparator();
    } else if (name == u"mnuClasses") {
      classesMenu_ = menu_.addMenu(caption);
      classesMenu_->setObjectName(name);
      action = classesMenu_->menuAction();
      classMenus_ = new ClassMenus(*classesMenu_, nullptr, section_, context_.Session);
      items_[QStringLiteral("mnuAllClasses")] = classMenus_->AllItem();
      classMenus_->OnToggled = [this] { OptionClicked(classMenus_->AllItem()); };
    } else if (name == u"mnuRatings") {
      ratingsMenu_ = menu_.addMenu(caption);
      ratingsMenu_->setObjectName(name);
      action = ratingsMenu_->menuAction();
      QAction* all = ratingsMenu_->addAction(QStringLiteral("All"));
      all->setObjectName(QStringLiteral("mnuAllRatings"));
      all->setCheckable(true);
      all->setChecked(true);
      // Connected after setChecked, so the initial check does not call the virtual Ratings(). On a
      // click Qt emits toggled before triggered, so the flag has already moved when OptionClicked
      // recalculates.
      items_[all->objectName()] = all;
      // A run-time list like the class items, not an option of the table: "All" moves its flag.
      connect(all, &QAction::toggled, this, [this](bool on) { Ratings().all = on; });
      connect(all, &QAction::triggered, this, [this, all] { OptionClicked(all); });
    } else {
      action = menu_.addAction(caption);
      if (entry.shortcut && *entry.shortcut) {
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        // The shortcut works while the focus is in this window or one of its children, so several
        // analysis windows can use the same key. The action must belong to the window for this,
        // hence addAction.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
      }
      if (entry.checkable) {
        action->setCheckable(true);
        action->setChecked(entry.checked);
      }
    }
    action->setObjectName(name);
    items_[name] = action;
  }
  // A command whose item is not in this window's table is passed over, so each window lists only
  // the items it wants.
  auto on = [this](const char* name, std::function<void()> run) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, std::move(run));
  };
  on("mnuHideColumn", [this] {
    // The column is the one under the last mouse-up, -1 before the first. The upper bound matters
    // because the table may have lost columns since then.
    if (mouseCol_ >= 0 && mouseCol_ < grid_->ColCount()) grid_->SetColWidths(mouseCol_, 0);
  });
  on("mnuRefresh", [this] { RefreshCommand(); });
  on("mnuClose", [this] { hide(); });
  on("mnuSaveCSV", [this] {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save CSV");
    choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
    choice.defaultExtension = QStringLiteral("csv");
    const QString file = context_.Ui.ChooseFile(choice);
    if (!file.isEmpty()) SaveCsvTo(file);
  });
  on("mnuPrint", [this] {
    std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
    if (!job) return;
    PrintTo(*job);
    job->End();
  });
  on("mnuCopytoClipboard", [this] { QGuiApplication::clipboard()->setText(ClipboardText()); });
  // Alternative names for the same command, the last two differing from each other in more than
  // case; those the popup lacks are skipped.
  for (const char* name : {"mnuCopyGraphicToClipboard", "mnuCopyImageToClipboard", "mnuCopyGraphicToClipBoard"})
    on(name, [this] { CopyImageToClipboard(*grid_); });
  addActions(menu_.actions());
}

// Class checks are written before the rebuild, and the settings page is refreshed if one is
// registered. A class item is known by its parent, the submenu; "All" is also tested by name.
void AnalysisWindow::OptionClicked(QAction* item) {
  if (item && classesMenu_ && item->parent() == classesMenu_) SaveClassChecks();
  if (item == Item(QStringLiteral("mnuAllClasses"))) SaveClassChecks();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
  RefreshCommand();
}

// Writes nothing when the submenu is absent or hidden, or with fewer than two class leaders. Each
// window writes under its own section, so its checks stay apart from the other windows' in the
// same file.
void AnalysisWindow::SaveClassChecks() {
  if (!classesMenu_ || !classesMenu_->menuAction()->isVisible() || context_.Session.ClassLeaders.Length() < 2) return;
  std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("ClassMenus.ini")));
  bool any = false;
  for (QAction* item : classesMenu_->actions()) {
    // "All" is not a class: counted here, it would set any and hide the case where no class is
    // checked.
    if (item == classMenus_->AllItem() || !item->isCheckable()) continue;
    ini->WriteBool(section_, item->objectName(), item->isChecked());
    any = any || item->isChecked();
  }
  // With no class left, every class is shown again.
  if (!any) {
    // With two classes both unchecked, the loop above wrote false twice; this one checks both and
    // overwrites the two values with true.
    for (QAction* item : classesMenu_->actions())
      if (item != classMenus_->AllItem() && item->isCheckable()) {
        item->setChecked(true);
        ini->WriteBool(section_, item->objectName(), true);
      }
  }
  try {
    SaveCachedIniFile(*ini);
  } catch (const std::exception&) {
    // The checks stay in force for this run.
    LogCaughtFault(QStringLiteral("saving an analysis window's class checks"));
  }
}

// Only adds items, matched by caption. One already present keeps its own check, and none is
// removed when its rating is gone.
void AnalysisWindow::SyncRatingItems() {
  if (!ratingsMenu_) return;
  for (const auto& rating : Ratings().Items()) {
    bool found = false;
    for (QAction* item : ratingsMenu_->actions())
      found = found || (item->text() == rating.caption && item->objectName() != u"mnuAllRatings");
    if (found) continue;
    QAction* item = ratingsMenu_->addAction(rating.caption);
    item->setObjectName(rating.name);
    item->setCheckable(true);
    item->setChecked(rating.checked);
    // The handler outlives this loop, so it keeps a copy of the caption, not the loop's reference.
    // It stores the new check before OptionClicked, whose recalculation reads it.
    const QString caption = rating.caption;
    connect(item, &QAction::triggered, this, [this, item, caption] {
      Ratings().SetChecked(caption, item->isChecked());
      OptionClicked(item);
    });
  }
}

void AnalysisWindow::RebuildClassMenu() {
  if (classMenus_) classMenus_->Rebuild();
}

void AnalysisWindow::MenuPopup() { RebuildClassMenu(); }

// A call that arrives while another is running is dropped, not queued, and so is one while the
// window is not showing.
void AnalysisWindow::Recalculate(bool rebuild) {
  if (computing_ || !ShowingInItsDock()) return;
  computing_ = true;
  try {
    if (classMenus_) {
      classMenus_->Rebuild();
      // Copied before Compute, so the run filters by the checks as they stand now.
      Classes().checks = classMenus_->Checks();
    }
    // The grid's geometry is laid out anew only when the height changes (a new font).
    const int rowHeight = QFontMetrics(grid_->font()).height() + 2;
    if (rowHeight != grid_->DefaultRowHeight()) grid_->SetDefaultRowHeight(rowHeight);
    Compute(rebuild);
    setWindowTitle(Caption());
    if (rebuild)
      ShowTable();
    else
      ShowChangedCells();
    // After Compute, so a rating that the run adds gets its item in the same pass.
    SyncRatingItems();
  } catch (const std::exception&) {
    // A failed refresh leaves the grid as it was.
    LogCaughtFault(QStringLiteral("recalculating an analysis window"));
  }
  // Reached after a caught failure too; left set, the flag would block every later refresh.
  computing_ = false;
}

void AnalysisWindow::ShowTable() {
  CellTable& table = grid_->Table();
  grid_->Model().SizeChanged();
  // An empty table has no last cell: its index would be -1. With 6 columns and 20 rows the corners
  // reported are (0, 0) and (5, 19).
  if (table.RowCount() > 0 && table.ColCount() > 0) {
    grid_->Model().CellChanged(0, 0);
    grid_->Model().CellChanged(table.ColCount() - 1, table.RowCount() - 1);
  }
  grid_->Model().Flush();
  for (int c = 0; c < table.ColCount(); ++c) grid_->SetColWidths(c, table.ColWidth(c));
  grid_->Invalidate();
}

void AnalysisWindow::ShowChangedCells() {
  CellTable& table = grid_->Table();
  // A table of a new size is shown anew; otherwise only the cells in sight whose look changed.
  grid_->Model().SizeChanged();
  grid_->Model().Flush();
  for (int c = 0; c < table.ColCount(); ++c) grid_->SetColWidths(c, table.ColWidth(c));
  grid_->RepaintChangedCells();
}

// The cache is emptied when the grid's font differs from the measured one, so a new font needs no
// call from outside. The size is tested before inserting, so it holds at most 4097 texts.
int AnalysisWindow::TextWidth(const QString& text) const {
  // The columns are sized from a few sample texts at every refresh: each is measured once per font.
  if (measuredFont_ != grid_->font() || widths_.size() > 4096) {
    measuredFont_ = grid_->font();
    widths_.clear();
  }
  const auto found = widths_.constFind(text);
  if (found != widths_.cend()) return found.value();
  const int width = QFontMetrics(measuredFont_).horizontalAdvance(text);
  widths_.insert(text, width);
  return width;
}

// Takes the car number from the third column; a window laid out otherwise overrides this. An empty
// result means that a double click opens no time card.
QString AnalysisWindow::CarAt(int, int row) const { return grid_->Cells(2, row).trimmed(); }

void AnalysisWindow::CellReleased(int col, int row) {
  mouseCol_ = col;
  mouseRow_ = row;
}

// On a title, an empty key marks a column that does not sort. Otherwise the keys change first,
// AfterSort lets the derived window react, and Refill then writes the existing results in the new
// order without computing them again.
void AnalysisWindow::CellDoubleClicked(int col, int row) {
  mouseCol_ = col;
  mouseRow_ = row;
  if (row == 0) {
    const QString key = SortKeyOf(col);
    if (key.isEmpty()) return;
    Keys().Click(key);
    AfterSort();
    Refill();
    ShowTable();
    return;
  }
  const QString car = CarAt(col, row);
  if (car.isEmpty() || !context_.Windows.Find<TimeCardService>()) return;
  try {
    context_.Windows.Find<TimeCardService>()->OpenTimeCard(car);
  } catch (const std::exception&) {
    // A time card that cannot open changes nothing here.
    LogCaughtFault(QStringLiteral("opening a time card from an analysis window"));
  }
}

// Puts the aliases into the real title row, takes the text and then restores the saved titles. The
// restoring must come before the return, since drawing and later copies look sections up by these
// titles.
QString AnalysisWindow::ClipboardText() const {
  if (!CurrentSettings().MainOptions.UseAlternateSectionNames)
    return GridClipboardText(*grid_, false, QStringLiteral("\t"));
  // The copy names sections by their aliases; the grid keeps its titles.
  StringGrid& grid = *grid_;
  const QStringList titles = grid.Rows(0);
  for (int c = 0; c < titles.size(); ++c) {
    const int k = FindSection(context_.Session, titles[c]);
    if (k >= 0 && !context_.Session.TrackData.Sections[k].Alias.isEmpty())
      grid.Table().SetCell(c, 0, context_.Session.TrackData.Sections[k].Alias);
  }
  const QString text = GridClipboardText(grid, false, QStringLiteral("\t"));
  grid.Table().SetRow(0, titles);
  return text;
}

bool AnalysisWindow::SaveCsvTo(const QString& fileName) {
  ExportGridToCSV(*grid_, fileName);
  return true;
}

// The heading joins the window title, event, track and the present time. Ending the job is left to
// the caller, as the Print command does.
bool AnalysisWindow::PrintTo(PrintJob& job) {
  PrintGridWithHeader(job, *grid_,
                      PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                 context_.Session.LiveSessionInfo.TrackName, QDateTime::currentDateTime()));
  return true;
}

void AnalysisWindow::LoadSettings(IniFile& ini) { LoadCommonKeys(ini, grid_, &menu_); }

void AnalysisWindow::SaveSettings(IniFile& ini) { SaveCommonKeys(ini, grid_, &menu_, false); }

// Call it after BuildMenu, with "mnuSetFont" in the item table, because the item is looked up
// once, here. A cancelled dialog changes nothing. The callback runs last, so the texts it measures
// are already in the new font.
void AnalysisWindow::ConnectSetFont(const std::function<void()>& resize) {
  connect(Item(QStringLiteral("mnuSetFont")), &QAction::triggered, this, [this, resize] {
    QFont font = grid_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    grid_->SetFont(font);
    grid_->SetDefaultRowHeight(QFontMetrics(font).height());
    resize();
  });
}
