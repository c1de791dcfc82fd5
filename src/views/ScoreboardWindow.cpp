/*
 * Draws a scoreboard window: a session panel with logo and flag beside, or above, one or two
 * string grids. Refresh rebuilds the table when something asks for it and hands over to
 * UpdateGrid, which fills the cells, puts marker pictures in them and scales the font to the
 * window. Row 0 of the grids holds the column titles, and these titles are the layout: drawing,
 * sorting, saving and the search for a row's car all go by their text. PutMarkers takes a snapshot
 * of each row's car and of the style inputs, which DrawCell then reads, so it has to run after a
 * fill and before the repaint. Menu checks reach the code through options_, and changes of columns
 * or widths are written back to the fields file, the settings file or both.
 */
#include "views/ScoreboardWindow.h"
#include "widgets/TextWidths.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"
#include "utils/ProgramLocation.h"
#include "views/ViewWindowSupport.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/MainServices.h"
#include "utils/Pictures.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// The settings section shared by the boards: the constructor reads a new board's place, menu
// checks and logo from it, and a logo picked by double click is written to it. A board's own
// settings are kept under Section() instead.
const QString kShared = QStringLiteral("F7");

// The panel's label pairs: component name of the label, its caption, the value's name and text.
struct PanelPair {
  const char* label;
  const char* caption;
  // The "val" prefix matters: SetSessionFont makes the labels whose name starts with it bold.
  const char* value;
  // The text shown until UpdateSessionPanel first writes a real value.
  const char* design;
};
// The names become keys of labels_, and the panel code looks them up by literal, so a renamed
// entry has to be renamed there too. The order here does not decide the order on the panel;
// ResetSessionInfo lists the pairs again for that.
constexpr PanelPair kPairs[] = {
    {"labSession", "Session", "valSession", "Practice"},
    {"labSessionTime", "Session Time", "valSessionTime", "0:00:00"},
    {"labTimeToGo", "Time To Go", "valTimeToGo", "0:00:00"},
    {"labGreenTime", "Green Time", "valGreenTime", "0:00:00"},
    {"labYellowTime", "Yellow Time", "valYellowTime", "0:00:00"},
    {"labYellowPeriods", "Yellow Periods", "valYellowPeriods", "0"},
    {"labTimeOfDay", "Time Of Day", "valTimeOfDay", "12:00:00 PM"},
    {"labTotalLaps", "Total Laps", "valTotalLaps", "0"},
    {"labRedTime", "Red Time", "valRedTime", "0:00:00"},
};

// The built-in flag pictures: a plain field, the checkered one in squares.
QImage BuiltInFlag(FlagPicture picture) {
  QImage image(48, 32, QImage::Format_RGB32);
  // White doubles as the ground of the checkered flag, whose black squares are painted over it
  // below.
  QColor colour = Qt::white;
  switch (picture) {
    case FlagPicture::Green: colour = QColor(0, 160, 0); break;
    case FlagPicture::Yellow: colour = Qt::yellow; break;
    case FlagPicture::Red: colour = Qt::red; break;
    case FlagPicture::White: colour = Qt::white; break;
    case FlagPicture::Checkered: colour = Qt::white; break;
    case FlagPicture::Unflagged: colour = QColor(192, 192, 192); break;
  }
  image.fill(colour);
  QPainter painter(&image);
  // Six by four squares of 8 pixels fill the 48 by 32 picture exactly. The squares with an odd x +
  // y turn black, so the top left one stays white and the one starting at x 8 is black.
  if (picture == FlagPicture::Checkered)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        if ((x + y) % 2) painter.fillRect(x * 8, y * 8, 8, 8, Qt::black);
  painter.setPen(Qt::black);
  // A one pixel pen draws the right and bottom edges at x + width and y + height, so 47 and 31 put
  // the frame on the last column and row. Without the frame a white flag would vanish on the white
  // window.
  painter.drawRect(0, 0, 47, 31);
  return image;
}

QImage BuiltInLogo() {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(22);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 128));
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Teskaro"));
  return image;
}

TColor ColourOf(const QColor& colour) { return FromQColor(colour); }

// The Load Fields / Save Fields dialog; empty when cancelled.
QString AskFieldsFile(WindowUi& ui, FileChoice::Mode mode, const QString& title, const QString& proposed) {
  FileChoice choice;
  choice.mode = mode;
  choice.title = title;
  choice.filter = QStringLiteral("Fields|*.fields|All Files|*.*");
  choice.defaultExtension = QStringLiteral(".fields");
  choice.proposedName = proposed;
  return ui.ChooseFile(choice);
}

// The menu's check items the board reads, by the names the settings file keeps them under.
const CheckItemBinder<ScoreboardMenuOptions>::Table kOptionItems = {
    {"mnuAutoDisplayMode", &ScoreboardMenuOptions::AutoDisplayMode},
    {"mnuAutosize", &ScoreboardMenuOptions::Autosize},
    {"mnuShowAllCars", &ScoreboardMenuOptions::ShowAllCars},
    {"mnuShadeRows", &ScoreboardMenuOptions::ShadeRows},
    {"mnuGridborders", &ScoreboardMenuOptions::GridBorders},
    {"mnuHideBorders", &ScoreboardMenuOptions::HideBorders},
    {"mnuShowAsSpeed", &ScoreboardMenuOptions::ShowAsSpeed},
    {"mnuExcludeOtherClasses", &ScoreboardMenuOptions::ExcludeOtherClasses},
};

}  // namespace

// The order of construction counts: the grids need grids_ as their parent, the stored menu states
// need the items BuildMenu creates, and SetupColumns needs the panel, both grids and the loaded
// checks. RestoreDocking comes last because it may show the board.
ScoreboardWindow::ScoreboardWindow(WindowContext& context, int32_t number)
    : ToolWindow(QStringLiteral("TF7"), context.MainWindow),
      context_(context),
      number_(number),
      table_(std::make_unique<ScoreboardTable>(context.Session, number)) {
  SetWindowSession(context.Session);
  // Tag() reads this property back and Section() is built from it, so changing the property moves
  // the board to another settings section. The object name keeps the number given here.
  setProperty("Tag", number);
  setObjectName(QStringLiteral("F7_") + QString::number(number));
  setWindowTitle(QStringLiteral("F7 - Scoreboard"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);

  // SetupColumns casts this layout to QBoxLayout to turn its direction, so it has to stay a box
  // layout.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildPanel();
  grids_ = new QWidget(this);
  auto* gridLayout = new QHBoxLayout(grids_);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(0);
  grid_ = MakeGrid(QStringLiteral("sgdResults"));
  grid2_ = MakeGrid(QStringLiteral("sgdResults2"));
  gridLayout->addWidget(grid_);
  gridLayout->addWidget(grid2_);
  grid2_->hide();
  layout->addWidget(panel_);
  // The stretch of 1 gives the grids the room the panel leaves.
  layout->addWidget(grids_, 1);
  chooser_ = new QComboBox(this);
  chooser_->setObjectName(QStringLiteral("cbxFieldList"));
  chooser_->setEditable(true);
  chooser_->setMaxVisibleItems(50);
  chooser_->hide();
  // The filter is what commits an edit: when the box loses the focus, eventFilter passes its text
  // to ChangeField.
  chooser_->installEventFilter(this);
  BuildMenu();
  LoadPictures();
  resize(920, 722);
  // The shared section: where new boards open and the menu checks they start with.
  if (!ProgramSettingsFile().isEmpty()) {
    try {
      IniFile ini(ProgramSettingsFile());
      // Without the shared section the board keeps the size set above and is not moved, instead of
      // jumping to 0, 0.
      if (ini.SectionExists(kShared)) {
        move(ini.ReadInteger(kShared, QStringLiteral("Left"), 0), ini.ReadInteger(kShared, QStringLiteral("Top"), 0));
        resize(ini.ReadInteger(kShared, QStringLiteral("Width"), 920),
               ini.ReadInteger(kShared, QStringLiteral("Height"), 722));
        LoadMenuStates(menu_, ini, kShared);
        const QString logo = ini.ReadString(kShared, QStringLiteral("Logo1"));
        if (const QImage picture = LoadPicture(logo, QSize(512, 256)); !picture.isNull())
          logo1_->setPixmap(QPixmap::fromImage(picture));
      }
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("reading the scoreboard's logo"));
    }
  }
  KeepFormOnDesktop(*this);
  // Comes after the menu states are loaded, since the AutoDisplayMode check decides between the
  // automatic layout with its panel and the manual one.
  SetupColumns();
  RestoreDocking();
}

// Docks the board again if it was docked when last saved. The state is looked up under the object
// name, such as F7_2, where SaveSettings writes it, and not under Section().
void ScoreboardWindow::RestoreDocking() {
  if (ProgramSettingsFile().isEmpty()) return;
  try {
    IniFile ini(ProgramSettingsFile());
    if (!ini.ReadBool(objectName(), QStringLiteral("Docked"), false)) return;
    // Two page names are taken as stored; a missing or different name leads to pgMaster.
    const QString site = ini.ReadString(objectName(), QStringLiteral("DockSite"));
    // A docked board has no border and shows in its page.
    if (DockInto(site == u"pgMain" || site == u"pgPageControl" ? site : QStringLiteral("pgMaster"))) show();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("docking the scoreboard"));
  }
}

ScoreboardWindow::~ScoreboardWindow() = default;

// The property wins over the constructor's number, which serves only when the property is not set.
int32_t ScoreboardWindow::Tag() const {
  const QVariant tag = property("Tag");
  return tag.isValid() ? tag.toInt() : number_;
}

// Board 3 keeps its settings under TimingWindow_3, while its docking is found under its object
// name F7_3.
QString ScoreboardWindow::Section() const { return QStringLiteral("TimingWindow_") + QString::number(Tag()); }

// The context's file comes first, then the general one of ToolWindow. Callers test the result for
// empty before they open it.
QString ScoreboardWindow::ProgramSettingsFile() const {
  return context_.SettingsFile.isEmpty() ? ToolWindow::SettingsFileFor({}) : context_.SettingsFile;
}

// Returns null for an unknown name. The option binder asks through this method, and names it could
// not bind end up in unbound_.
QAction* ScoreboardWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

QLabel* ScoreboardWindow::PanelLabel(const QString& name) const {
  const auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

// Makes one grid with the shared popup, the drawing callback and the click handlers. Both grids
// are built here, so they behave alike, and both work on the same menu_.
StringGrid* ScoreboardWindow::MakeGrid(const QString& name) {
  auto* grid = new StringGrid(grids_);
  grid->setObjectName(name);
  // A starting size only; SetTitles sets the real column count. Two rows are the least that leave
  // a data row below the fixed title row.
  grid->SetColCount(5);
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetFixedCols(0);
  grid->SetColMoving(true);
  grid->SetColSizing(true);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  SetPopupComponent(menu_, grid);
  // The class list is rebuilt just before the popup opens, because the session's classes may have
  // changed since. The popup component is set again because both grids share the menu and it would
  // otherwise still be the grid used last.
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
    RebuildClassMenu();
    SetPopupComponent(menu_, grid);
    menu_.popup(grid->viewport()->mapToGlobal(at));
  });
  // Exceptions are stopped here, since they must not travel through Qt's paint event handling.
  grid->SetOnDrawCell([this, grid](int col, int row, const QRect&, GridDrawState, CellLook& look) {
    try {
      DrawCell(*grid, col, row, look);
    } catch (const std::exception&) {
      // A cell that fails to draw stays as painted so far.
      LogCaughtFault(QStringLiteral("drawing a scoreboard cell"));
    }
  });
  connect(grid, &StringGrid::CellClicked, this,
          [this](int col, int row) { CellReleased(col, row, QApplication::keyboardModifiers()); });
  connect(grid, &StringGrid::CellDoubleClicked, this, [this](int col, int row) {
    clickedCol_ = col;
    clickedRow_ = row;
    CellDoubleClicked(col, row);
  });
  // A moved column is a new layout, so the title order goes to the fields file as well as to the
  // settings. The index of the Nr column is looked up again because the move may have shifted it.
  connect(grid, &StringGrid::ColumnMoved, this, [this](int, int) {
    SaveFields(false);
    SaveToSettingsFile();
    nrColumn_ = grid_->ColumnByTitle(QStringLiteral("Nr"));
  });
  // The fields file holds titles without widths, so a resized column is written to the settings
  // alone.
  connect(grid, &StringGrid::ColumnResized, this, [this](int, int) { SaveToSettingsFile(); });
  return grid;
}

void ScoreboardWindow::BuildPanel() {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("pnlSessionInfo"));
  panel_->setAutoFillBackground(true);
  // The panel's double clicks and size changes are handled in eventFilter: the first toggles the
  // borders, the second lays the labels out again.
  panel_->installEventFilter(this);
  logo1_ = new QLabel(panel_);
  logo1_->setObjectName(QStringLiteral("imgLogo1"));
  logo1_->setPixmap(QPixmap::fromImage(BuiltInLogo()));
  logo1_->installEventFilter(this);
  logo2_ = new QLabel(panel_);
  logo2_->setObjectName(QStringLiteral("imgLogo2"));
  logo2_->hide();
  flag_ = new QLabel(panel_);
  flag_->setObjectName(QStringLiteral("imgFlag"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(17);
  panel_->setFont(font);
  for (const PanelPair& pair : kPairs) {
    auto* label = new QLabel(QString::fromLatin1(pair.caption), panel_);
    label->setObjectName(QString::fromLatin1(pair.label));
    label->setAlignment(Qt::AlignCenter);
    auto* value = new QLabel(QString::fromLatin1(pair.design), panel_);
    value->setObjectName(QString::fromLatin1(pair.value));
    value->setAlignment(Qt::AlignCenter);
    labels_[label->objectName()] = label;
    labels_[value->objectName()] = value;
  }
  // Lets a long session name break into lines; ResetSessionInfo then asks for its height at the
  // panel's width.
  labels_["valSession"]->setWordWrap(true);
  SetSessionFont();  // the colours, without a dialog (no ui answer yet)
  // Stays hidden until SetupColumns finds the automatic display mode on.
  panel_->hide();
}

// Looks a picture up by file and row height, and loads it on the first request. The whole cache is
// dropped once it holds more than 512 pictures, which bounds its memory; the image is returned by
// value, so callers are not affected when that happens.
QImage ScoreboardWindow::CachedPicture(const QString& file, int height) {
  const auto key = std::make_pair(file, height);
  if (const auto found = pictures_.find(key); found != pictures_.end()) return found->second;
  // A missing file is remembered too: the grid asks at every refresh.
  if (pictures_.size() > 512) pictures_.clear();
  // The picture may be four times as wide as the row is high, so a row of 20 pixels asks for 80 by
  // 20. The lower limit of 1 keeps the size from being empty.
  return pictures_[key] = LoadPicture(file, QSize(std::max(1, height) * 4, std::max(1, height)));
}

// Fills flags_ for the six flag values, so UpdateSessionPanel finds a picture for each of them.
// The cache of grid pictures is emptied too, which makes those load anew when next needed.
void ScoreboardWindow::LoadPictures() {
  pictures_.clear();
  for (FlagPicture picture : {FlagPicture::Unflagged, FlagPicture::Green, FlagPicture::Yellow, FlagPicture::Red,
                              FlagPicture::White, FlagPicture::Checkered}) {
    QImage image;
    const QString file = DataFolder + QStringLiteral("images/") + FlagPictureFile(picture);
    image = LoadPicture(file, QSize(256, 256));
    // A flag file that is missing or unreadable gives a null image, and the drawn flag takes its
    // place.
    if (image.isNull()) image = BuiltInFlag(picture);
    flags_[picture] = image;
  }
}

// Builds the popup and connects its items. ApplyToAll copies the checks from board to board by
// position, which works because every board's menu is built here in the same order.
void ScoreboardWindow::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  // Each row gives the caption, the object name, the shortcut, whether the item can be checked and
  // its starting check. The object names also serve as the keys of items_ and of the option table.
  items_ = AddPopupItems(menu_,
                         {
                             {"Refresh", "mnuRefresh", "F5", false, false},
                             {"Add To Laptime Chart", "mnuAddToLaptimeChart", "", false, false},
                             {"Edit Column", "mnuEditColumn", "", false, false},
                             {"Insert Column", "mnuInsertColumn", "", false, false},
                             {"Delete Column", "mnuDeleteColumn", "", false, false},
                             {"Full Screen", "mnuFullScreen", "", false, false},
                             {"Results Font", "mnuResultsFont", "", false, false},
                             {"Session Font", "mnuSessionFont", "", false, false},
                             {"TopRow", "mnuTopRow", "", false, false},
                             {"Apply To All", "mnuApplyToAll", "", false, false},
                             {"Background Color", "mnuBackgroundColor", "", false, false},
                             {"Print", "mnuPrint", "Ctrl+P", false, false},
                             {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
                             {"Save Fields", "mnuSaveFields", "", false, false},
                             {"Load Fields", "mnuLoadFields", "", false, false},
                             {"Copy Fields from Session Results", "mnuCopyFieldsfromSessionResults", "", false, false},
                             {"Copy To Clipboard", "mnuCopyToClipboard", "Ctrl+C", false, false},
                             {"Close", "mnuClose", "", false, false},
                             {"-", "N1", "", false, false},
                             {"Auto Display Mode", "mnuAutoDisplayMode", "", true, true},
                             {"Autosize", "mnuAutosize", "", true, false},
                             {"Show All Cars", "mnuShowAllCars", "", true, true},
                             {"Shade Rows", "mnuShadeRows", "", true, true},
                             {"Grid borders", "mnuGridborders", "", true, false},
                             {"Hide Borders", "mnuHideBorders", "", true, false},
                             {"ShowAsSpeed", "mnuShowAsSpeed", "", true, false},
                             {"Exclude Other Classes", "mnuExcludeOtherClasses", "", true, false},
                         });
  // Left empty here; RebuildClassMenu fills it from the session's classes.
  classes_ = menu_.addMenu(QStringLiteral("Classes"));
  classes_->menuAction()->setObjectName(QStringLiteral("mnuClasses"));
  // Added in a second call so that the item lands below the Classes submenu.
  for (auto& [name, action] : AddPopupItems(menu_, {{"Reset Column Widths", "mnuResetColumnWidths", "", false, false}}))
    items_[name] = action;
  items_["mnuAddToLaptimeChart"]->setVisible(false);
  // Shortcuts of a popup's items work while it is closed only if the actions belong to a widget as
  // well, so these four are added to the window.
  for (const char* name : {"mnuRefresh", "mnuPrint", "mnuSaveCSV", "mnuCopyToClipboard"}) addAction(items_[name]);
  // The lookup with at() throws on a misspelt name, so a wrong entry shows as soon as a board is
  // built.
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  on("mnuRefresh", [this] { Refresh(true); });
  on("mnuEditColumn", [this] { EditColumn(clickedCol_); });
  on("mnuInsertColumn", [this] { InsertColumn(); });
  on("mnuDeleteColumn", [this] { DeleteColumn(); });
  on("mnuFullScreen", [this] { ToggleFullScreen(); });
  on("mnuResultsFont", [this] { SetResultsFont(); });
  // The panel's font is changed first, because SetSessionFont hands it on to the labels, and
  // SetupColumns then places them by their new sizes.
  on("mnuSessionFont", [this] {
    QFont font = panel_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    panel_->setFont(font);
    SetSessionFont();
    SetupColumns();
  });
  on("mnuTopRow", [this] { SetTopRow(); });
  on("mnuApplyToAll", [this] { ApplyToAll(); });
  on("mnuBackgroundColor", [this] { SetBackgroundColor(); });
  on("mnuPrint", [this] { PrintThroughJob(context_.OpenPrintJob, *this); });
  on("mnuSaveCSV", [this] { SaveCsvAsked(context_.Ui, *this, CurrentSettings().LogPath); });
  on("mnuSaveFields", [this] { SaveFields(true); });
  on("mnuLoadFields", [this] { LoadFields(); });
  on("mnuCopyFieldsfromSessionResults", [this] { CopyFieldsFromSessionResults(); });
  on("mnuCopyToClipboard", [this] { CopyGridToClipboard(*grid_, false, QStringLiteral("\t")); });
  // A docked board is not a window of its own and ignores Close. A free one is only hidden, and
  // hideEvent saves its settings.
  on("mnuClose", [this] {
    if (isWindow()) hide();
  });
  for (const char* name : {"mnuAutoDisplayMode", "mnuAutosize", "mnuShowAllCars", "mnuShadeRows", "mnuGridborders",
                           "mnuHideBorders", "mnuShowAsSpeed"})
    on(name, [this] { ToggleMenuItem(); });
  // This item takes the class menu's path, since it changes which class checks may stand together.
  on("mnuExcludeOtherClasses", [this] { UpdateMenuItem(binder_.Item(&ScoreboardMenuOptions::ExcludeOtherClasses)); });
  on("mnuResetColumnWidths", [this] {
    SetupColumns();
    SaveToSettingsFile();
  });
  // Ties the check items to the fields of options_, which the rest of the code reads instead of
  // asking the menu.
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
}

// ---- the class menu ----

void ScoreboardWindow::RebuildClassMenu() {
  // Rebuilds the class items from the session. Their checks are remembered by object name first,
  // because clear() deletes the old actions.
  std::map<QString, bool> checks;
  for (QAction* item : classes_->actions())
    if (item->isCheckable()) checks[item->objectName()] = item->isChecked();
  // Stays null when there is no settings file or it cannot be opened; classes new to the menu then
  // start checked.
  std::unique_ptr<IniFile> ini;
  try {
    if (!ProgramSettingsFile().isEmpty()) ini = std::make_unique<IniFile>(ProgramSettingsFile());
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("opening the settings file for the scoreboard's items"));
  }
  classes_->clear();
  QAction* all = classes_->addAction(QStringLiteral("All"));
  all->setObjectName(QStringLiteral("mnuClassAll"));
  all->setCheckable(true);
  connect(all, &QAction::triggered, this, [this, all] { UpdateMenuItem(all); });
  for (int32_t k = 0; k < context_.Session.ClassLeaders.Length(); ++k) {
    const QString name = context_.Session.ClassLeaders[k].ClassName;
    if (name.isEmpty()) continue;
    QAction* item = classes_->addAction(name);
    item->setObjectName(ToolWindow::ClassItemName(name));
    item->setCheckable(true);
    const auto known = checks.find(item->objectName());
    // An existing check wins over the stored one, so opening the popup never undoes a choice made
    // since the last save. A class seen for the first time takes its stored state, and is checked
    // if none is stored.
    item->setChecked(known != checks.end() ? known->second
                                           : (!ini || ini->ReadBool(Section(), item->objectName(), true)));
    // The lambda keeps a pointer to its own action. The connection ends when the action is
    // deleted, so the pointer does not outlive it.
    connect(item, &QAction::triggered, this, [this, item] { UpdateMenuItem(item); });
  }
}

// Applies a click in the class menu, with sender as the item clicked, and refreshes the board.
// Other items may be passed as well: ExcludeOtherClasses comes through here and matches none of
// the class items.
void ScoreboardWindow::UpdateMenuItem(QAction* sender) {
  QList<QAction*> classItems;
  QAction* all = nullptr;
  for (QAction* item : classes_->actions()) {
    if (item->objectName() == u"mnuClassAll")
      all = item;
    else if (item->isCheckable())
      classItems << item;
  }
  // All works as a command: it checks the classes and clears its own mark again, so it never stays
  // checked.
  if (sender && sender == all) {
    for (QAction* item : classItems) item->setChecked(true);
    all->setChecked(false);
  }
  const bool exclude = options_.ExcludeOtherClasses;
  // With the exclusion on and classes A, B and C, checking B clears A and C. Clicking B again
  // leaves nothing checked, so the block below checks all three, and the board is never left
  // without a class. Switching the exclusion on clears every class for the same reason and brings
  // them all back. A single class is left alone.
  if (classItems.size() >= 2) {
    bool any = false;
    for (QAction* item : classItems) {
      if (item->isChecked() && exclude && item != sender) item->setChecked(false);
      any = any || item->isChecked();
    }
    if (!any && all) {
      for (QAction* item : classItems) item->setChecked(true);
      all->setChecked(false);
    }
  }
  AutoSizeColumns();
  // Has to be set before FormShow, which calls Refresh(false) and would otherwise keep the
  // existing table.
  needRebuild_ = true;
  FormShow();
}

// ---- options and the refresh ----

ScoreboardOptions ScoreboardWindow::Options() const {
  // Collects the menu's state into the structure the table works with. A fresh one is made for
  // each pass, so a changed check takes effect at the next call.
  ScoreboardOptions o;
  o.AutoDisplayMode = options_.AutoDisplayMode;
  o.ShowAllCars = options_.ShowAllCars;
  o.ExcludeOtherClasses = options_.ExcludeOtherClasses;
  o.ShowAsSpeed = options_.ShowAsSpeed;
  o.TopRow = topRow_;
  // Keyed by the item's text, which is the class name, because ClassHidden is asked with class
  // names and not with object names.
  std::map<QString, bool> shown;
  int classes = 0;
  for (QAction* item : classes_->actions())
    if (item->isCheckable() && item->objectName() != u"mnuClassAll") {
      shown[item->text()] = item->isChecked();
      ++classes;
    }
  // With fewer than two classes no filter is set, matching UpdateMenuItem, which leaves a lone
  // class's check alone. The lambda owns a copy of the map and so stays valid after the menu is
  // rebuilt. A class the menu doesn't list counts as shown.
  if (classes >= 2)
    o.ClassHidden = [shown](const QString& name) {
      const auto it = shown.find(name);
      return it != shown.end() && !it->second;
    };
  return o;
}

void ScoreboardWindow::FormShow() { Refresh(false); }

// The way in for events and for F5. The table is built anew if asked for, if needRebuild_ is set
// or if no table exists yet; otherwise Build is told to keep it. The cells are filled afterwards
// by UpdateGrid.
void ScoreboardWindow::Refresh(bool rebuild) {
  // Nothing is done for a board nobody can see. needRebuild_ keeps its value, so the work is made
  // up for at the first refresh after it shows again.
  if (!isVisible() || !ShowingInItsDock()) return;
  if (!Docked()) setAcceptDrops(true);
  if (grid_->RowCount() < 3) grid_->SetRowCount(2);
  if (!table_->Exists() || needRebuild_ || rebuild) {
    needRebuild_ = false;
    SetupColumns();
    // Forgetting the current flag file makes UpdateSessionPanel set the flag picture again.
    currentFlagImage_.clear();
    rebuild = true;
  }
  if (chooser_->count() == 0) chooser_->addItems(ScoreboardTable::ChooserNames());
  ScoreboardOptions options = Options();
  table_->Build(options, rebuild);
  // Build gets the options to write to and may change ShowAllCars. The change is carried back to
  // the menu so that the check shows what the board does.
  if (options.ShowAllCars != options_.ShowAllCars)
    binder_.Set(&ScoreboardMenuOptions::ShowAllCars, options.ShowAllCars);
  UpdateGrid();
}

void ScoreboardWindow::UpdateGrid() {
  // fillingGrid_ turns away a nested call made while the cells are being filled.
  if (fillingGrid_ || !isVisible() || !ShowingInItsDock()) return;
  fillingGrid_ = true;
  const bool lines = options_.GridBorders;
  grid_->SetGridLines(lines);
  grid2_->SetGridLines(lines);
  // Another session type or track kind may need other columns. This pass still fills the present
  // layout, and the next Refresh rebuilds it.
  if (context_.Session.DisplaySessionInfo.SessionCode != lastSessionCode_ ||
      context_.Session.TrackData.IsOval != lastIsOval_) {
    lastSessionCode_ = context_.Session.DisplaySessionInfo.SessionCode;
    lastIsOval_ = context_.Session.TrackData.IsOval;
    needRebuild_ = true;
  }
  UpdateSessionPanel();
  const ScoreboardOptions options = Options();
  // The second grid is filled only in the automatic mode and when SetupColumns has shown it.
  const bool two = options.AutoDisplayMode && grid2_->isVisible();
  try {
    grid_->BeginUpdate();
    // Counts the data rows that fit below the titles. With a viewport of 500, a title row of 20
    // and rows of 19 plus a line of 1, that is 480 / 20 = 24. The inner limit prevents a division
    // by zero, and the outer one yields at least one row.
    const int visible = grid_->height() > 0
                            ? std::max(1, (grid_->viewport()->height() - grid_->RowHeights(0)) /
                                              std::max(1, grid_->DefaultRowHeight() + grid_->GridLineWidth()))
                            : -1;
    // The row count is passed only to the paged layouts, those with two grids or a top row; the
    // others get -1.
    table_->FillGrids(options, grid_->Table(), two ? &grid2_->Table() : nullptr, two || topRow_ > 0 ? visible : -1);
    // Runs before ShowChangedCells because it renews the row cars and style inputs that drawing
    // reads, and marks the rows whose car changed.
    PutMarkers(*grid_);
    grid_->EndUpdate();
    // Only the cells whose look or picture changed are painted again, looked for among the cells
    // whose texts, pictures or car changed.
    ShowChangedCells(*grid_, true);
    if (two) {
      PutMarkers(*grid2_);
      ShowChangedCells(*grid2_, true);
    }
  } catch (const std::exception&) {
    grid_->EndUpdate();
    // Without this reset every later call would return at the first line and the board would stand
    // still after one error.
    fillingGrid_ = false;
    throw;
  }
  fillingGrid_ = false;
  // The window follows the grid only while it is free, and not while the column box is open, which
  // would be left in the wrong place.
  if (options_.Autosize && chooser_->isHidden() && isWindow()) {
    const int line = grid_->GridLineWidth();
    int width = grid_->mapTo(this, QPoint()).x();
    // Runs one step past the last column and adds a default width there as a margin. Three columns
    // of 50 with lines of 1 and a default of 64 give 153 + 65 = 218, and 230 with the 12 added
    // below. The height is summed the same way.
    for (int c = 0; c <= grid_->ColCount(); ++c)
      width += (c < grid_->ColCount() ? grid_->ColWidths(c) : grid_->DefaultColWidth()) + line;
    int height = 0;
    for (int r = 0; r <= grid_->RowCount(); ++r)
      height += (r < grid_->RowCount() ? grid_->RowHeights(r) : grid_->DefaultRowHeight()) + line;
    resize(width + 12, height + 50);
  }
  FitToWindow();
}

// ---- markers and drawing ----

void ScoreboardWindow::TakeRowCars(StringGrid& grid) {
  // Renews the snapshot used for one repaint: the car index of each row, and the style input.
  // Drawing can then read both without searching the competitors for every cell.
  std::vector<int32_t>& cars = rowCars_[&grid];
  // Row 0 and rows without a known car keep -1. So does every row when the layout has no Nr
  // column.
  cars.assign(static_cast<size_t>(std::max(0, grid.RowCount())), -1);
  const int nr = grid.ColumnByTitle(QStringLiteral("Nr"));
  for (int row = 1; nr >= 0 && row < grid.RowCount(); ++row) {
    const QString number = grid.Cells(nr, row).trimmed();
    if (!number.isEmpty()) cars[static_cast<size_t>(row)] = GetCompetitorIndex(WindowSession(), number, -1, false);
  }
  const ScoreboardStyleInput& in = styleInputs_[&grid] = StyleInput(grid);
  std::vector<ScoreboardCarKey> keys(cars.size());
  for (size_t row = 1; row < cars.size(); ++row)
    keys[row] = ScoreboardCarKeyOf(cars[row], context_.Session.DisplayCompetitors.InRange(cars[row])
                                                  ? &context_.Session.DisplayCompetitors[cars[row]]
                                                  : nullptr);
  // Rows whose look reads a car that changed are looked at by the next repaint, as are the cells
  // whose texts changed.
  std::vector<int> changed;
  // Take compares the board's and the rows' keys with the last ones. When it reports a change of
  // the whole board every cell is marked; otherwise only the rows listed in changed are marked
  // below.
  if (looks_[&grid].Take(ScoreboardBoardKeyOf(context_.Session, in, grid.Rows(0)), keys, &changed))
    grid.Table().MarkAll();
  for (const int row : changed) grid.Table().MarkRow(row);
}

void ScoreboardWindow::ForgetLooks() {
  for (auto& [grid, looks] : looks_) looks.Clear();
}

int ScoreboardWindow::LooksComputed(const StringGrid& grid) const {
  const auto it = looks_.find(&grid);
  return it == looks_.end() ? 0 : it->second.Computed();
}

// Finds the car shown in a row, or null. The snapshot of TakeRowCars answers if it covers the row;
// after SetTitles has cleared it, the number in the Nr cell is searched for. The pointer leads
// into DisplayCompetitors and should not be kept past a change of that list.
const TCompetitorInfo* ScoreboardWindow::CarOfRow(const StringGrid& grid, int row) const {
  const auto taken = rowCars_.find(&grid);
  if (taken != rowCars_.end() && row >= 0 && static_cast<size_t>(row) < taken->second.size()) {
    const int32_t index = taken->second[static_cast<size_t>(row)];
    return context_.Session.DisplayCompetitors.InRange(index) ? &context_.Session.DisplayCompetitors[index] : nullptr;
  }
  const int nr = grid.ColumnByTitle(QStringLiteral("Nr"));
  if (nr < 0) return nullptr;
  const QString number = grid.Cells(nr, row).trimmed();
  if (number.isEmpty()) return nullptr;
  const int32_t index = GetCompetitorIndex(context_.Session, number, -1, false);
  return context_.Session.DisplayCompetitors.InRange(index) ? &context_.Session.DisplayCompetitors[index] : nullptr;
}

ScoreboardStyleInput ScoreboardWindow::StyleInput(const StringGrid& grid) const {
  ScoreboardStyleInput in;
  in.GridColor = ColourOf(grid.palette().color(QPalette::Base));
  in.FontColor = grid.FontColor();
  in.ShadeRows = options_.ShadeRows;
  in.AutoDisplayMode = options_.AutoDisplayMode;
  // nrColumn_ must be up to date by now, which is why code that moves or replaces columns looks it
  // up again.
  in.HasNrColumn = nrColumn_ >= 0;
  in.ShowAsSpeed = options_.ShowAsSpeed;
  in.LastCrossingCar = table_->LastCrossingCar;
  // Holds a reference to the session, and copies of this input stay in styleInputs_, so the
  // session has to outlive them.
  in.ClassColour = [&session = WindowSession()](const QString& name) {
    return static_cast<TColor>(LoadClassColors(session, name));
  };
  return in;
}

// Gives the grid the colours, alignment and text of one cell. Marker pictures are not made here;
// PutMarkers has put them into the table beforehand.
void ScoreboardWindow::DrawCell(StringGrid& grid, int col, int row, CellLook& look) {
  const QString title = grid.Cells(col, 0);
  if (row == 0) {
    // Required by the call but not used here, since PutMarkers makes the sort triangle from its
    // own call.
    int mark = 0;
    const ScoreboardCellLook t = ScoreboardTitleCell(title, table_->SortField(), options_.ShowAsSpeed, &mark);
    look.background = t.Brush;
    look.fontColor = t.Font;
    look.alignment = t.Alignment;
    look.text = t.Text;
    return;
  }
  // The input is there once TakeRowCars has run, and the look then comes through the grid's cache.
  // Between SetTitles and the next PutMarkers there is none, and the look is worked out directly.
  const auto input = styleInputs_.find(&grid);
  const ScoreboardCellLook c =
      input != styleInputs_.end()
          ? looks_[&grid].Look(context_.Session, input->second, col, title, look.text, row, CarOfRow(grid, row))
          : ScoreboardDataCell(context_.Session, StyleInput(grid), title, look.text, row, CarOfRow(grid, row));
  // An unpainted cell shows the plain grid background, and its text is suppressed even if the
  // table holds one.
  if (!c.Painted) {
    look.background = ColourOf(grid.palette().color(QPalette::Base));
    look.drawText = false;
    return;
  }
  look.background = c.Brush;
  look.fontColor = c.Font;
  look.alignment = c.Alignment;
  look.text = c.Text;
  // Positions without a marker or pit sign are set to the right. Those with one keep the alignment
  // of their style.
  if (!c.InPit && c.Marker == ScoreboardMarker::None && (title == u"P" || title == u"POS" || title == u"OR"))
    look.alignment = Qt::AlignRight | Qt::AlignVCenter;
}

// Returns the picture for a position cell, drawn once for each mix of marker, colour, pit state
// and row height. The reference leads into markers_.
const QImage& ScoreboardWindow::MarkerImage(ScoreboardMarker marker, TColor colour, bool inPit, int rowHeight) {
  // Packs the four values into one key: colour in the low 32 bits, row height in the next 15, the
  // pit state in bit 47 and the marker from bit 48 up. The mask and the quint32 cast keep height
  // and colour from spilling into their neighbours.
  const quint64 key = (static_cast<quint64>(marker) << 48) | (static_cast<quint64>(inPit) << 47) |
                      (static_cast<quint64>(rowHeight & 0x7FFF) << 32) | static_cast<quint32>(colour);
  const auto found = markers_.find(key);
  if (found != markers_.end()) return found->second;
  // The even diameter that leaves 4 pixels of the row free: rows of 20 and 21 both give 16, in a
  // picture 20 wide with 2 pixels at each side. Very low rows still get 2.
  const int d = std::max(2, (rowHeight / 2) * 2 - 4);
  QImage image(d + 4, rowHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const int x = 2, y = (rowHeight - d) / 2;
  painter.setPen(Qt::black);
  painter.setBrush(ToQColor(colour));
  switch (marker) {
    case ScoreboardMarker::FlagDot: painter.drawEllipse(x, y, d, d); break;
    // Seven corners, clockwise from the tip. At a diameter of 16 with x and y at 2, the tip is at
    // 10, 2, the head reaches its full width at y 10, and the stem runs from x 6 to 14.
    case ScoreboardMarker::GainArrow: {
      const QPoint points[] = {{x + d / 2, y},         {x + d, y + d / 2}, {x + 3 * d / 4, y + d / 2},
                               {x + 3 * d / 4, y + d}, {x + d / 4, y + d}, {x + d / 4, y + d / 2},
                               {x, y + d / 2}};
      painter.drawPolygon(points, 7);
      break;
    }
    case ScoreboardMarker::SilverSquare:
    case ScoreboardMarker::BlackSquare: painter.drawRect(x, y, d, d); break;
    case ScoreboardMarker::None: break;
  }
  // Drawn after the marker, so the pit disc lies on top of it.
  if (inPit) {
    painter.setBrush(ToQColor(clBlue));
    painter.drawEllipse(x, y, d, d);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(6, d - 2));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(x, y, d, d), Qt::AlignCenter, QStringLiteral("P"));
  }
  // The painter has to let go of the image before it is moved into the cache.
  painter.end();
  return markers_.emplace(key, std::move(image)).first->second;
}

void ScoreboardWindow::PutMarkers(StringGrid& grid) {
  // Comes first, as CarOfRow and the style input read below depend on the snapshot it takes.
  TakeRowCars(grid);
  CellTable& table = grid.Table();
  // The sort triangle of the title the table is ordered by.
  for (int col = 0; col < table.ColCount(); ++col) {
    int mark = 0;
    ScoreboardTitleCell(table.Cell(col, 0), table_->SortField(), false, &mark);
    QImage triangle;
    // Drawn once per direction and row height: the same picture keeps the cell from repainting.
    if (mark != 0 && sortMarkKey_ != mark * (grid.RowHeights(0) + 1)) {
      // The sign of the key tells the direction and its size the row height: at height 20, a mark
      // of 1 gives 21 and a mark of -1 gives -21. The added 1 keeps both directions apart even at
      // height 0.
      sortMarkKey_ = mark * (grid.RowHeights(0) + 1);
      // Half the size of a row marker: a title row of 20 gives a triangle of 8 in a picture 12
      // wide.
      const int t = std::max(4, ((grid.RowHeights(0) / 2) * 2 - 4) / 2);
      sortMark_ = QImage(t + 4, grid.RowHeights(0), QImage::Format_ARGB32_Premultiplied);
      sortMark_.fill(Qt::transparent);
      QPainter painter(&sortMark_);
      painter.setPen(Qt::black);
      const int y = 2;
      const QPoint up[] = {{2 + t / 2, y}, {2, y + t}, {2 + t, y + t}};
      const QPoint down[] = {{2 + t / 2, y + t}, {2, y}, {2 + t, y}};
      painter.drawPolygon(mark > 0 ? up : down, 3);
    }
    // For other titles the triangle stays null, which removes the mark left in a column the table
    // was sorted by before.
    if (mark != 0) triangle = sortMark_;
    // Columns that neither have nor get a picture are not touched, so they give no cause for a
    // repaint.
    if (!triangle.isNull() || !table.Picture(col, 0).isNull()) table.SetPicture(col, 0, triangle);
  }
  const ScoreboardStyleInput& in = styleInputs_[&grid];
  const int height = grid.DefaultRowHeight();
  QStringList titles = table.Row(0);
  for (int col = 0; col < titles.size(); ++col) {
    const QString& title = titles[col];
    const bool position = title == u"P" || title == u"POS" || title == u"OR";
    const bool engine = title == u"Engine";
    if (!position && !engine) {
      // A column that shows no pictures keeps none (its title may have been another's).
      for (int row = 1; row < table.RowCount(); ++row)
        if (!table.Picture(col, row).isNull()) table.SetPicture(col, row, QImage());
      continue;
    }
    for (int row = 1; row < table.RowCount(); ++row) {
      QImage picture;
      if (position) {
        if (const TCompetitorInfo* car = CarOfRow(grid, row)) {
          // The look is worked out from the same style input that DrawCell uses, so the picture
          // and the text's alignment agree.
          const ScoreboardCellLook c = ScoreboardDataCell(context_.Session, in, title, table.Cell(col, row), row, car);
          if (c.Painted && (c.Marker != ScoreboardMarker::None || c.InPit))
            picture = MarkerImage(c.Marker, c.MarkerColour, c.InPit, height);
        }
      } else if (const QString name = table.Cell(col, row); !name.isEmpty()) {
        // The cell's text is the base name of a png file in the images folder.
        const QString file = DataFolder + QStringLiteral("images/") + name + QStringLiteral(".png");
        picture = CachedPicture(file, height);
      }
      // Also taken when the new picture is null but an old one stands, so a marker disappears once
      // its reason is gone.
      if (!picture.isNull() || !table.Picture(col, row).isNull()) table.SetPicture(col, row, picture);
    }
  }
}

// ---- layouts ----

QString ScoreboardWindow::FieldsFile() const {
  // The file is chosen by the live session's code, so SaveFields and SetupColumns follow the
  // session as it changes.
  return ScoreboardFieldsFile(DataFolder, context_.Session.LiveSessionInfo.SessionCode);
}

// Puts a list of titles on both grids and drops what was tied to the old columns. Widths are not
// set here, so callers size the columns afterwards.
void ScoreboardWindow::SetTitles(const QStringList& titles) {
  for (StringGrid* grid : {grid_, grid2_}) {
    // An empty list still leaves one column.
    grid->SetColCount(std::max<int>(1, static_cast<int>(titles.size())));
    grid->SetRows(0, titles);
  }
  nrColumn_ = grid_->ColumnByTitle(QStringLiteral("Nr"));
  rowCars_.clear();
  styleInputs_.clear();
}

// Returns the window's font at a scale, working on whichever unit the font was set in, since QFont
// reports -1 for the other. 8 points at 1.5 give 12. The window's own font is never changed, so
// scales do not pile up.
QFont ScoreboardWindow::BoardFont(double scale) const {
  QFont board = font();
  if (board.pointSizeF() > 0)
    board.setPointSizeF(board.pointSizeF() * scale);
  else if (board.pixelSize() > 0)
    board.setPixelSize(static_cast<int>(std::lround(board.pixelSize() * scale)));
  return board;
}

// Picks the font scale at which the board fills its window, then spreads the width left over among
// the columns.
void ScoreboardWindow::FitToWindow() {
  // Not while the window follows the grid, nor in the paged layouts whose rows follow the height.
  if (options_.Autosize || topRow_ > 0 || grid2_->isVisible() || !chooser_->isHidden() || grid_->isHidden()) return;
  // The viewport's size without scroll bars, so a bar that happens to show does not change the
  // result.
  const QSize area = grid_->maximumViewportSize();
  if (area.width() <= 0 || area.height() <= 0 || grid_->ColCount() <= 0) return;
  const int line = grid_->GridLineWidth();
  // Widths and rows at each scale come from the chosen font, so repeated fits never drift: the
  // spare width a fit handed out is taken back first.
  std::vector<double> base;
  for (int c = 0; c < grid_->ColCount(); ++c) {
    const auto k = static_cast<size_t>(c);
    // Fill is subtracted only while the column still has the width the last fit gave it. A column
    // of 96 with a fill of 6 at scale 1.5 counts as 90 / 1.5 = 60; one dragged by hand since then
    // counts in full.
    const int fill = k < fittedWidths_.size() && fittedWidths_[k] == grid_->ColWidths(c) ? fillWidths_[k] : 0;
    base.push_back((grid_->ColWidths(c) - fill) / scale_);
  }
  const int rows = grid_->RowCount();
  const auto fits = [&](double scale) {
    int width = 0;
    for (const double w : base) width += static_cast<int>(std::lround(w * scale)) + line;
    // The same row height formula as in ApplyRowHeight, plus the line. If the two differ, the
    // scale no longer matches the rows drawn.
    const int height = rows * (QFontMetrics(BoardFont(scale)).height() + rowSpace_ + 2 + line);
    return width <= area.width() && height <= area.height();
  };
  const double next = BoardFillScale(scale_, fits);
  const bool rescaled = next != scale_;
  if (rescaled) {
    scale_ = next;
    ApplyRowHeight();
  }
  // A board whose rows fill the height before its columns fill the width (a long field on a wide
  // screen) shares the spare width among its columns, by their widths: it uses the window it is given.
  std::vector<int> widths;
  int used = 0;
  for (const double w : base) {
    widths.push_back(static_cast<int>(std::lround(w * scale_)));
    used += widths.back() + line;
  }
  // Rows longer than the height bring the vertical scroll bar, which takes its width from the
  // columns: a board filled to the whole width would cut its last column ("Activ").
  const int rowsHeight = rows * (QFontMetrics(BoardFont(scale_)).height() + rowSpace_ + 2 + line);
  const int scrollBar = rowsHeight > area.height() ? grid_->verticalScrollBar()->sizeHint().width() : 0;
  const int spare = std::max(0, area.width() - scrollBar - used);
  fillWidths_.assign(widths.size(), 0);
  fittedWidths_.assign(widths.size(), 0);
  const int natural = used - line * static_cast<int>(widths.size());
  long long running = 0;
  int handed = 0;
  bool changed = rescaled;
  for (size_t k = 0; k < widths.size(); ++k) {
    // From the running total, so the rounding of one column never leaves a gap at the right.
    running += widths[k];
    // Widths of 50, 30 and 20 with 11 pixels spare reach 5, 8 and 11 in total, so the columns get
    // 5, 3 and 3 and nothing is lost. The long long total keeps the product from overflowing.
    const int upTo = natural > 0 ? static_cast<int>(running * spare / natural) : 0;
    fillWidths_[k] = upTo - handed;
    handed = upTo;
    fittedWidths_[k] = widths[k] + fillWidths_[k];
    if (grid_->ColWidths(static_cast<int>(k)) != fittedWidths_[k]) {
      grid_->SetColWidths(static_cast<int>(k), fittedWidths_[k]);
      changed = true;
    }
  }
  // When nothing moved, the markers still match and need not be put again.
  if (!changed) return;
  rowCars_.clear();
  // Markers are drawn for a certain row height, so a new scale needs new ones.
  PutMarkers(*grid_);
}

// Carries the scaled font to both grids. A font height of 13 with a row space of 4 gives rows of
// 19.
void ScoreboardWindow::ApplyRowHeight() {
  const QFont board = BoardFont(scale_);
  const int height = QFontMetrics(board).height() + rowSpace_ + 2;
  for (StringGrid* grid : {grid_, grid2_}) {
    grid->SetFont(board);
    grid->SetDefaultRowHeight(height);
    // Existing rows are set one by one; the default above serves rows added later.
    for (int r = 0; r < grid->RowCount(); ++r) grid->SetRowHeights(r, height);
  }
}

// Sets the board up for the current mode. In the automatic mode the columns come from the
// session's fields file or a built-in layout and the panel shows; in the manual mode they come
// from the stored titles. Either way the titles are set before the widths.
void ScoreboardWindow::SetupColumns() {
  // The picture of the live session's series replaces the logo shown so far. If there is no such
  // file, the present logo stays.
  const QString logo =
      DataFolder + QStringLiteral("images/") + context_.Session.LiveSessionInfo.Series + QStringLiteral(".bmp");
  if (!context_.Session.LiveSessionInfo.Series.isEmpty() && QFile::exists(logo)) {
    if (const QImage picture = LoadPicture(logo, QSize(512, 256)); !picture.isNull())
      logo1_->setPixmap(QPixmap::fromImage(picture));
  }
  logo1_->show();
  // Comes before the columns are sized, because AutoSizeColumns measures with the grid's font.
  ApplyRowHeight();
  if (options_.AutoDisplayMode) {
    const bool banner = IndyRoadQualifying(context_.Session.LiveSessionInfo, context_.Session.TrackData.IsOval);
    panel_->show();
    // In the banner layout the panel lies above the grids, otherwise at their left.
    static_cast<QBoxLayout*>(layout())->setDirection(banner ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    ResetSessionInfo();
    grid2_->setVisible(banner);
    QStringList titles = FieldsFileLayout(ReadFieldsFile(FieldsFile()));
    // Fewer than three titles do not count as a layout, which also covers a missing or empty file.
    if (titles.size() < 3) {
      titles = BuiltInLayout(context_.Session.LiveSessionInfo, context_.Session.TrackData.IsOval);
      nrColumn_ = 1;
    }
    SetTitles(titles);
    grid2_->Table().ClearBelowTitles();
    AutoSizeColumns();
  } else {
    panel_->hide();
    grid2_->hide();
    static_cast<QBoxLayout*>(layout())->setDirection(QBoxLayout::LeftToRight);
    // Titles already loaded or edited in this window come first. Only without them is the settings
    // section read, with the defaults standing in for what it lacks.
    QStringList titles = storedTitles_;
    std::vector<int> widths = storedWidths_;
    if (titles.isEmpty()) {
      // The default layout follows the main window's "Delta %" option.
      const QStringList defaults =
          ManualLayoutTitles(0, context_.Settings && context_.Settings->MainOptions().DeltaPercentage);
      titles = defaults;
      widths.clear();
      try {
        if (!ProgramSettingsFile().isEmpty()) {
          IniFile ini(ProgramSettingsFile());
          titles = StoredColumnTitles(ini, Section(), defaults, &widths);
        }
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("reading the scoreboard's column titles"));
      }
    }
    SetTitles(titles);
    AutoSizeColumns();
    // Stored widths overrule the measured ones, and a width of 0 leaves the measured one. They are
    // kept at scale 1, so 60 becomes 90 at a scale of 1.5.
    for (size_t c = 0; c < widths.size() && static_cast<int>(c) < grid_->ColCount(); ++c)
      if (widths[c] > 0) grid_->SetColWidths(static_cast<int>(c), static_cast<int>(std::lround(widths[c] * scale_)));
  }
  nrColumn_ = grid_->ColumnByTitle(QStringLiteral("Nr"));
}

// Makes each column as wide as its widest text, title included. With two grids the widest text of
// both counts, so their columns stay alike.
void ScoreboardWindow::AutoSizeColumns() {
  if (grid_->isHidden() && isVisible()) return;
  const QFontMetrics metrics(grid_->font());
  const bool two = grid2_->isVisible();
  if (two && grid2_->ColCount() != grid_->ColCount()) grid2_->SetColCount(grid_->ColCount());
  for (int c = 0; c < grid_->ColCount(); ++c) {
    int widest = 0;
    for (StringGrid* grid : {grid_, grid2_}) {
      if (grid == grid2_ && !two) continue;
      for (int r = 0; r < grid->RowCount(); ++r)
        widest = std::max(widest, GridTextWidth(grid_->font(), grid->Cells(c, r)));
    }
    // Keeps P from shrinking to a single digit, so its width holds steady as positions grow.
    if (grid_->Cells(c, 0) == u"P") widest = std::max(widest, metrics.horizontalAdvance(QStringLiteral("X XX")));
    grid_->SetColWidths(c, 10 + widest);
    if (two) grid2_->SetColWidths(c, 10 + widest);
  }
}

// ---- the session panel ----

void ScoreboardWindow::ResetSessionInfo() {
  // Lays out the panel by hand, since its labels are in no Qt layout: one column from top to
  // bottom normally, or several side by side in the banner. It needs the texts and fonts to be set
  // already, because places follow from label sizes.
  const bool banner = IndyRoadQualifying(context_.Session.LiveSessionInfo, context_.Session.TrackData.IsOval);
  const SessionPanelTexts captions = SessionPanel(context_.Session.DisplaySessionInfo, context_.Session.LiveSessionInfo,
                                                  context_.Session.TrackData.IsOval);
  labels_["labTimeToGo"]->setText(captions.TimeToGoCaption);
  labels_["labGreenTime"]->setText(captions.GreenCaption);
  labels_["labYellowTime"]->setText(captions.YellowCaption);
  for (auto& [name, label] : labels_) label->adjustSize();
  logo1_->adjustSize();
  logo2_->adjustSize();
  flag_->adjustSize();
  const auto pair = [this](const char* label, const char* value) {
    return std::pair{labels_.at(QString::fromLatin1(label)), labels_.at(QString::fromLatin1(value))};
  };
  const bool totals = captions.TotalLapsShown;
  labels_["labTotalLaps"]->setVisible(totals);
  labels_["valTotalLaps"]->setVisible(totals);
  // The red time pair takes room only while there is a red time to show.
  const bool red = !captions.RedTime.isEmpty();
  labels_["labRedTime"]->setVisible(red);
  labels_["valRedTime"]->setVisible(red);
  // A wrapped value (a session name of two words) is as high as its lines at the panel's width.
  const auto valueHeight = [](QLabel* value, int width) {
    // Only a wrapping label has a height that depends on its width; for the others the size hint
    // decides.
    const int wrapped = value->wordWrap() ? value->heightForWidth(width) : -1;
    return std::max(wrapped, value->sizeHint().height());
  };
  if (!banner) {
    // At least 120 plus the margin of 10, so the panel is 130 wide unless a logo or the yellow
    // caption needs more.
    const int width =
        std::max({logo1_->width(), logo2_->isVisible() ? logo2_->width() : 0, labels_["labYellowTime"]->width(), 120}) +
        10;
    panel_->setFixedWidth(width);
    panel_->setMinimumHeight(0);
    // Lifts the fixed height that a former banner layout may have left. The other branch does the
    // same for the width.
    panel_->setMaximumHeight(QWIDGETSIZE_MAX);
    logo1_->move(5, 5);
    flag_->move((width - flag_->width()) / 2, logo1_->geometry().bottom() + 10);
    int y = flag_->geometry().bottom() + 10;
    // This list is the order on the panel from top to bottom.
    for (const auto& [label, value] : {pair("labSession", "valSession"), pair("labSessionTime", "valSessionTime"),
                                       pair("labTimeToGo", "valTimeToGo"), pair("labGreenTime", "valGreenTime"),
                                       pair("labYellowTime", "valYellowTime"),
                                       pair("labYellowPeriods", "valYellowPeriods"), pair("labRedTime", "valRedTime"),
                                       pair("labTimeOfDay", "valTimeOfDay"), pair("labTotalLaps", "valTotalLaps")}) {
      // isHidden tells whether the label itself was hidden. isVisible would also be false for
      // every label while the panel is not shown.
      if (label->isHidden()) continue;
      label->move((width - label->width()) / 2, y);
      value->setGeometry(0, label->geometry().bottom() + 1, width - 10, valueHeight(value, width - 10));
      y = value->geometry().bottom() + 10;
    }
    // The second logo sits at the panel's foot, but moves below the last value if the panel is too
    // short.
    logo2_->move(5, std::max(y, panel_->height() - logo2_->height() - 10));
  } else {
    panel_->setMinimumWidth(0);
    panel_->setMaximumWidth(QWIDGETSIZE_MAX);
    logo1_->move(5, 5);
    flag_->move(logo1_->geometry().right() + 10, 5);
    int x = flag_->geometry().right() + 10;
    // Stacks pairs at the current x, moves x past the widest of them and returns the bottom. The
    // calls below therefore place their columns from left to right in the order they are made.
    const auto column = [&](std::initializer_list<std::pair<QLabel*, QLabel*>> pairs) {
      int y = 0, widest = 0;
      for (const auto& [label, value] : pairs) {
        if (label->isHidden()) continue;
        label->move(x, y);
        value->setGeometry(x, label->geometry().bottom() + 1, value->sizeHint().width(), value->sizeHint().height());
        widest = std::max({widest, label->width(), value->width()});
        y = value->geometry().bottom() + 10;
      }
      x += widest + 10;
      return y;
    };
    const int bottom = column({pair("labSession", "valSession"), pair("labSessionTime", "valSessionTime")});
    column({pair("labTimeOfDay", "valTimeOfDay"), pair("labTimeToGo", "valTimeToGo")});
    column({pair("labGreenTime", "valGreenTime"), pair("labYellowTime", "valYellowTime")});
    column({pair("labYellowPeriods", "valYellowPeriods"), pair("labRedTime", "valRedTime")});
    panel_->setFixedHeight(std::max({bottom, logo1_->height(), logo2_->height()}) + 10);
  }
}

void ScoreboardWindow::UpdateSessionPanel() {
  // The manual mode hides the panel, so there is nothing to update.
  if (panel_->isHidden()) return;
  const SessionPanelTexts p = SessionPanel(context_.Session.DisplaySessionInfo, context_.Session.LiveSessionInfo,
                                           context_.Session.TrackData.IsOval);
  // Writes only texts that differ, sparing the labels a repaint. The relayout test below has to
  // come before the first write, since it compares the new session name with the one still shown.
  const auto set = [this](const char* name, const QString& text) {
    QLabel* label = labels_.at(QString::fromLatin1(name));
    if (label->text() != text) label->setText(text);
  };
  // A new name may wrap to another number of lines, and a red flag brings its pair: the layout follows.
  const bool relayout = labels_.at(QStringLiteral("valSession"))->text() != p.Session ||
                        labels_.at(QStringLiteral("labRedTime"))->isHidden() != p.RedTime.isEmpty();
  set("valSession", p.Session);
  set("valRedTime", p.RedTime);
  set("valSessionTime", p.SessionTime);
  set("valTimeToGo", p.TimeToGo);
  set("valGreenTime", p.GreenTime);
  set("valYellowTime", p.YellowTime);
  set("valYellowPeriods", p.YellowPeriods);
  set("valTimeOfDay", p.TimeOfDay);
  set("valTotalLaps", p.TotalLaps);
  // The file name serves only as a key for the flag now shown; the picture itself comes from
  // flags_.
  const QString file = DataFolder + QStringLiteral("images/") + FlagPictureFile(p.Flag);
  if (file != currentFlagImage_) {
    flag_->setPixmap(QPixmap::fromImage(flags_[p.Flag]));
    flag_->adjustSize();
    currentFlagImage_ = file;
  }
  const bool totals = p.TotalLapsShown;
  // Lays out again only when needed: when the first red time arrives, its label is still hidden
  // while the text is no longer empty, so relayout is true. The panel must be visible because
  // otherwise its labels all report not visible.
  if ((relayout || labels_["labTotalLaps"]->isVisible() != totals) && panel_->isVisible()) ResetSessionInfo();
}

void ScoreboardWindow::SetSessionFont() {
  QFont bold = panel_->font();
  bold.setBold(true);
  const auto colour = [](QLabel* label, const QColor& c) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, c);
    label->setPalette(palette);
  };
  // Every label starts out black with the panel's font or its bold form; the loops below then
  // colour their groups, so they have to come later.
  for (auto& [name, label] : labels_) {
    label->setFont(name.startsWith(u"val") ? bold : panel_->font());
    colour(label, Qt::black);
  }
  for (const char* name : {"labSession", "labSessionTime", "labTimeOfDay", "labTotalLaps"})
    colour(labels_[QString::fromLatin1(name)], QColor(192, 192, 192));
  for (const char* name : {"labGreenTime", "valGreenTime"})
    colour(labels_[QString::fromLatin1(name)], QColor(0, 128, 0));
  for (const char* name : {"labYellowTime", "valYellowTime", "labYellowPeriods", "valYellowPeriods"})
    colour(labels_[QString::fromLatin1(name)], QColor(128, 128, 0));
  for (const char* name : {"labRedTime", "valRedTime"}) colour(labels_[QString::fromLatin1(name)], QColor(192, 0, 0));
}

// ---- settings ----

void ScoreboardWindow::PrepareScoreboard(int defaultRowHeight, int rowSpace) {
  // Set before SetupColumns, which works out the row height from it.
  rowSpace_ = rowSpace;
  grid_->SetDefaultRowHeight(defaultRowHeight);
  SetupColumns();
  if (grid_->RowCount() < 2) grid_->SetRowCount(2);
  grid_->SetFixedRows(1);
}

// Reads a board's settings and applies them. What the section lacks falls back mostly on the
// present state, so an incomplete section changes only what it names.
void ScoreboardWindow::LoadSettings(IniFile& ini) {
  const QString s = ini.SectionExists(FormName()) ? FormName() : Section();
  const QRect desk = screen() ? screen()->availableVirtualGeometry() : QRect();
  QPoint at(ini.ReadInteger(s, QStringLiteral("Left"), x()), ini.ReadInteger(s, QStringLiteral("Top"), y()));
  const QSize size(ini.ReadInteger(s, QStringLiteral("Width"), width()),
                   ini.ReadInteger(s, QStringLiteral("Height"), height()));
  // Brings back a board whose stored place lies outside the present screens.
  if (desk.isValid()) at = ClampToDesktop(at, size, desk);
  setGeometry(QRect(at, size));
  QFont f = font();
  f.setFamily(ini.ReadString(s, QStringLiteral("FontName"), f.family()));
  f.setPointSize(SettingsPointSize(ini.ReadInteger(s, QStringLiteral("FontSize"), f.pointSize()), 1));
  setFont(f);
  grid_->SetFontColor(ini.ReadInteger(s, QStringLiteral("FontColor"), grid_->FontColor()));
  grid2_->SetFontColor(grid_->FontColor());
  const TColor background =
      ini.ReadInteger(s, QStringLiteral("Background"), ColourOf(grid_->palette().color(QPalette::Base)));
  for (StringGrid* grid : {grid_, grid2_}) {
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, ToQColor(background));
    grid->setPalette(palette);
  }
  QFont sessionFont = panel_->font();
  sessionFont.setFamily(ini.ReadString(s, QStringLiteral("SessionFontName"), sessionFont.family()));
  const int sessionSize = ini.ReadInteger(s, QStringLiteral("SessionFontSize"), 0);
  // Sizes of 0 and below are passed over. A font set in pixels, as the panel's first one is,
  // reports -1 points and is saved that way, so it keeps its pixel size through saving and
  // loading.
  if (sessionSize > 0) sessionFont.setPointSize(SettingsPointSize(sessionSize, sessionSize));
  panel_->setFont(sessionFont);
  rowSpace_ = ini.ReadInteger(s, QStringLiteral("RowSpace"), rowSpace_);
  // The column count shows whether columns were ever stored. Without it the titles held in memory
  // stay as they are.
  if (ini.ValueExists(s, QStringLiteral("ColCount"))) {
    storedTitles_ = StoredColumnTitles(ini, s, {}, &storedWidths_);
  }
  topRow_ = ini.ReadInteger(s, QStringLiteral("TopRow"), 0);
  items_["mnuTopRow"]->setText(topRow_ > 0 ? QStringLiteral("Top Row [") + QString::number(topRow_) + u']'
                                           : QStringLiteral("TopRow"));
  // The class items have to exist before LoadMenuStates can give them their stored checks.
  RebuildClassMenu();
  LoadMenuStates(menu_, ini, s);
  if (ini.ReadBool(s, QStringLiteral("Maximized"), false)) showMaximized();
  SetSessionFont();
  // Puts the loaded checks, titles and fonts into effect: it lays out the columns, fills the grid
  // and sets or removes the border.
  ToggleMenuItem();
  update();
}

void ScoreboardWindow::SaveSettings(IniFile& ini) {
  const QString s = Section();
  SaveFields(false);
  const bool maximized = isMaximized();
  // A docked board's geometry is relative to its page, so the place last stored as a free window
  // is left alone.
  if (isWindow()) {
    // For a maximized board the place it would return to is stored, not the full screen one.
    const QRect place = maximized ? normalGeometry() : geometry();
    ini.WriteInteger(s, QStringLiteral("Top"), place.y());
    ini.WriteInteger(s, QStringLiteral("Left"), place.x());
    ini.WriteInteger(s, QStringLiteral("Width"), place.width());
    ini.WriteInteger(s, QStringLiteral("Height"), place.height());
  }
  ini.WriteBool(s, QStringLiteral("Maximized"), maximized);
  ini.WriteString(s, QStringLiteral("FontName"), font().family());
  ini.WriteInteger(s, QStringLiteral("FontSize"), font().pointSize());
  ini.WriteInteger(s, QStringLiteral("FontColor"), grid_->FontColor());
  ini.WriteInteger(s, QStringLiteral("Background"), ColourOf(grid_->palette().color(QPalette::Base)));
  ini.WriteString(s, QStringLiteral("SessionFontName"), panel_->font().family());
  ini.WriteInteger(s, QStringLiteral("SessionFontSize"), panel_->font().pointSize());
  ini.WriteInteger(s, QStringLiteral("RowSpace"), rowSpace_);
  ini.WriteInteger(s, QStringLiteral("RowsToShade"), CurrentSettings().RowsToShade);
  ini.WriteInteger(s, QStringLiteral("ColCount"), grid_->ColCount());
  for (int c = 0; c < grid_->ColCount(); ++c) {
    ini.WriteString(s, QStringLiteral("ColumnTitle_") + QString::number(c), grid_->Cells(c, 0));
    // Widths at the chosen font, whatever the board's size scales them to or spreads over it.
    const auto k = static_cast<size_t>(c);
    // Takes off the fill and the scale, as FitToWindow does: 96 pixels with a fill of 6 at scale
    // 1.5 are stored as 60, which SetupColumns turns back into 90. Storing the width as shown
    // would make the columns grow with each save and load.
    const int fill = k < fittedWidths_.size() && fittedWidths_[k] == grid_->ColWidths(c) ? fillWidths_[k] : 0;
    ini.WriteInteger(s, QStringLiteral("ColumnWidth_") + QString::number(c),
                     static_cast<int>(std::lround((grid_->ColWidths(c) - fill) / scale_)));
  }
  ini.WriteInteger(s, QStringLiteral("TopRow"), topRow_);
  SaveMenuStates(menu_, ini, s);
  // The docking is kept under the board's component name.
  ini.WriteBool(objectName(), QStringLiteral("Docked"), Docked());
  if (const DockSite* site = Site()) ini.WriteString(objectName(), QStringLiteral("DockSite"), site->Name());
}

// Saves at once and logs a failure instead of passing it on, since it is called from event
// handlers such as hideEvent.
void ScoreboardWindow::SaveToSettingsFile() {
  if (ProgramSettingsFile().isEmpty()) return;
  try {
    IniFile ini(ProgramSettingsFile());
    SaveSettings(ini);
    ini.UpdateFile();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving the scoreboard's settings"));
  }
}

// ---- commands ----

void ScoreboardWindow::ToggleMenuItem() {
  // Brings the window in line with the menu checks: columns first, then cells, then the border. It
  // is also the last step of LoadSettings and part of ApplyToAll.
  SetupColumns();
  UpdateGrid();
  const bool hide = options_.HideBorders;
  // Changing a window flag makes Qt hide the window, so it is shown again if it was showing. The
  // test for a real difference spares the other menu items this flicker.
  if (isWindow() && windowFlags().testFlag(Qt::FramelessWindowHint) != hide) {
    const bool shown = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, hide);
    if (shown) show();
  }
  SetSessionFont();
}

void ScoreboardWindow::SetTopRow() {
  QString answer = QString::number(topRow_);
  if (!context_.Ui.InputBox(QStringLiteral("Top Row"), QStringLiteral("Top Row"), answer)) return;
  bool ok = false;
  const int value = answer.trimmed().toInt(&ok);
  // An answer that is not a whole number leaves the former value in force.
  if (ok) topRow_ = value;
  // With a top row set the rows follow the window's height, so the scroll bar is turned off.
  grid_->setVerticalScrollBarPolicy(topRow_ > 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  items_["mnuTopRow"]->setText(QStringLiteral("Top Row [") + QString::number(topRow_) + u']');
  UpdateGrid();
}

void ScoreboardWindow::TitleDoubleClicked(int col) {
  if (col < 0 || col >= grid_->ColCount()) return;
  // Sorting goes by the title's text, so it stays with its column when columns are moved.
  table_->SortBy(grid_->Cells(col, 0));
  grid_->Invalidate();
  UpdateGrid();
}

// Handles a click. Control on a car number asks for its two colours, Shift there toggles its
// selection, and Control on any data cell with a car also takes that car to a time card.
void ScoreboardWindow::CellReleased(int col, int row, Qt::KeyboardModifiers modifiers) {
  clickedCol_ = col;
  clickedRow_ = row;
  if (row == 0) {
    SaveToSettingsFile();
    return;
  }
  // At the release the buttons usually read as none already, so that counts as a left click too.
  const bool left = QApplication::mouseButtons() == Qt::NoButton || QApplication::mouseButtons() == Qt::LeftButton;
  if (!left || nrColumn_ < 0) return;
  const QString number = grid_->Cells(nrColumn_, row).trimmed();
  if (col == nrColumn_ && row < context_.Session.DisplayOrder.Length()) {
    const int32_t index = GetCompetitorIndex(context_.Session, number, -1, false);
    if (context_.Session.DisplayCompetitors.InRange(index)) {
      TCompetitorInfo& car = context_.Session.DisplayCompetitors[index];
      if (modifiers.testFlag(Qt::ControlModifier)) {
        // The window's title tells which of the two colours is being asked for. Each dialog can be
        // cancelled without losing the other's choice.
        setWindowTitle(QStringLiteral("Change Car Color"));
        QColor colour = ToQColor(car.CarColor);
        if (context_.Ui.ChooseColor(colour)) car.CarColor = ColourOf(colour);
        setWindowTitle(QStringLiteral("Change Outline Color"));
        QColor pen = ToQColor(car.PenColor);
        if (context_.Ui.ChooseColor(pen)) car.PenColor = ColourOf(pen);
        SaveCarColors(car);
        setWindowTitle(QStringLiteral("F7 - _Scoreboard"));
      }
      if (modifiers.testFlag(Qt::ShiftModifier)) car.Selected = !car.Selected;
    }
  }
  if (!modifiers.testFlag(Qt::ControlModifier) || number.isEmpty()) return;
  // An open time card takes the car beside its others; only with none open does a card open.
  if (context_.Windows.Find<TimeCardService>() && context_.Windows.Find<TimeCardService>()->AddCarsToTimeCard(number))
    return;
  if (context_.Windows.Find<TimeCardService>()) context_.Windows.Find<TimeCardService>()->OpenTimeCard(number);
}

// A double click on a title sorts the table; on a data row it opens the car's time card. A failure
// there is logged and leaves the board running.
void ScoreboardWindow::CellDoubleClicked(int col, int row) {
  if (row == 0) return TitleDoubleClicked(col);
  if (nrColumn_ < 0) return;
  const QString number = grid_->Cells(nrColumn_, row).trimmed();
  try {
    if (!number.isEmpty() && context_.Windows.Find<TimeCardService>())
      context_.Windows.Find<TimeCardService>()->OpenTimeCard(number);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("opening a time card from the scoreboard"));
  }
}

void ScoreboardWindow::EditColumn(int col) {
  if (col < 0 || col >= grid_->ColCount()) return;
  // ChangeField writes to clickedCol_, so the column has to be noted before the box opens.
  clickedCol_ = col;
  if (chooser_->count() == 0) chooser_->addItems(ScoreboardTable::ChooserNames());
  chooser_->setFont(grid_->font());
  chooser_->setCurrentText(grid_->Cells(col, 0));
  QRect title = grid_->CellRect(col, 0);
  // A column scrolled out of view has an empty rectangle; the box then opens at the grid's left
  // edge.
  if (title.isEmpty()) title = QRect(0, 0, grid_->ColWidths(col), grid_->RowHeights(0));
  const QPoint at = grid_->mapTo(this, title.topLeft());
  // Narrow columns still get a usable box: at least ten times the point size, so 80 pixels at 8
  // points.
  chooser_->setGeometry(at.x(), at.y(), std::max(title.width(), 10 * std::max(1, grid_->font().pointSize())),
                        chooser_->sizeHint().height());
  chooser_->show();
  chooser_->raise();
  // The box needs the focus, because losing it is what ends the edit.
  chooser_->setFocus();
  if (grid_->Cells(col, 0) == u"Nr") nrColumn_ = col;
}

void ScoreboardWindow::ChangeField(const QString& text) {
  if (clickedCol_ >= 0 && clickedCol_ < grid_->ColCount()) {
    // Only names from the chooser's list are accepted. Any other text, an empty one included,
    // removes the column, which is how a column is deleted by typing.
    if (!text.isEmpty() && chooser_->findText(text, Qt::MatchExactly) >= 0) {
      grid_->SetCells(clickedCol_, 0, text);
      grid2_->SetColCount(grid_->ColCount());
      grid2_->SetCells(clickedCol_, 0, text);
    } else {
      DeleteColumn();
    }
  }
  chooser_->hide();
  nrColumn_ = grid_->ColumnByTitle(QStringLiteral("Nr"));
  SaveFields(false);
  SaveToSettingsFile();
}

void ScoreboardWindow::InsertColumn() {
  const int count = grid_->ColCount();
  QStringList titles = grid_->Rows(0);
  // SetTitles changes the columns without moving widths along, so these are kept and put back with
  // the new one in its place.
  std::vector<int> widths;
  for (int c = 0; c < count; ++c) widths.push_back(grid_->ColWidths(c));
  // Without a valid clicked column the new one goes to the end.
  if (clickedCol_ < 0 || clickedCol_ >= count) {
    clickedCol_ = count;
    titles << QString();
    widths.push_back(grid_->DefaultColWidth());
  } else {
    titles.insert(clickedCol_, QString());
    widths.insert(widths.begin() + clickedCol_, grid_->DefaultColWidth());
  }
  SetTitles(titles);
  for (size_t c = 0; c < widths.size(); ++c) grid_->SetColWidths(static_cast<int>(c), widths[c]);
  // Opens the box on the empty title. Leaving it without a choice makes ChangeField delete the
  // column again.
  EditColumn(clickedCol_);
}

void ScoreboardWindow::DeleteColumn() {
  if (clickedCol_ < 0 || clickedCol_ >= grid_->ColCount()) return;
  QStringList titles = grid_->Rows(0);
  std::vector<int> widths;
  for (int c = 0; c < grid_->ColCount(); ++c) widths.push_back(grid_->ColWidths(c));
  titles.removeAt(clickedCol_);
  widths.erase(widths.begin() + clickedCol_);
  SetTitles(titles);
  for (size_t c = 0; c < widths.size(); ++c) grid_->SetColWidths(static_cast<int>(c), widths[c]);
  // Without this, the next SetupColumns in the manual mode would bring the deleted column back
  // from the stored titles.
  storedTitles_ = titles;
  storedWidths_ = widths;
  SaveToSettingsFile();
  SaveFields(false);
  needRebuild_ = true;
}

void ScoreboardWindow::LoadFields() {
  const QString file = AskFieldsFile(context_.Ui, FileChoice::Mode::Open, QStringLiteral("Load Fields"), DataFolder);
  if (!file.isEmpty()) {
    // Brings the list to exactly kMaxFieldsColumns titles: longer files are cut, overlong titles
    // shortened, and short lists filled up with empty ones.
    QStringList titles = ReadFieldsFile(file).mid(0, kMaxFieldsColumns);
    for (QString& title : titles) title.truncate(kMaxFieldsTitleLength);
    while (titles.size() < kMaxFieldsColumns) titles << QString();
    SetTitles(titles);
    storedTitles_ = titles;
    // The old widths belonged to other columns, so the new ones are measured afresh.
    storedWidths_.clear();
  }
  SaveToSettingsFile();
}

// Writes the titles to the session's fields file, or, when ask is true, to one chosen in the
// dialog. Cancelling the dialog writes nothing.
void ScoreboardWindow::SaveFields(bool ask) {
  QString file = FieldsFile();
  if (ask) {
    file = AskFieldsFile(context_.Ui, FileChoice::Mode::Save, QStringLiteral("Save Fields"), file);
    if (file.isEmpty()) return;
  }
  WriteFieldsFile(file, grid_->Rows(0));  // a file that cannot be written is left as it was
}

void ScoreboardWindow::CopyFieldsFromSessionResults() {
  try {
    if (!ProgramSettingsFile().isEmpty()) {
      IniFile ini(ProgramSettingsFile());
      // The present titles are the fallback, so a missing section leaves the layout as it is.
      const QStringList titles = StoredColumnTitles(ini, QStringLiteral("SessionResults"), grid_->Rows(0));
      SetTitles(titles);
      storedTitles_ = titles;
      storedWidths_.clear();
    }
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("reading the scoreboard's stored titles"));
  }
  SaveToSettingsFile();
}

// Copies this board's menu checks, titles and fonts to the other scoreboards and saves each one.
// Windows of another type are passed over by the cast.
void ScoreboardWindow::ApplyToAll() {
  for (ToolWindow* window : context_.Windows.FindAll<TimingWindows>()) {
    auto* other = qobject_cast<ScoreboardWindow*>(window);
    if (!other || other == this) continue;
    // Only the top level of the menu is copied; the class checks sit in a submenu and remain each
    // board's own.
    const QList<QAction*> mine = menu_.actions(), theirs = other->menu_.actions();
    for (int i = 0; i < mine.size() && i < theirs.size(); ++i)
      if (mine[i]->isCheckable()) theirs[i]->setChecked(mine[i]->isChecked());
    // Has to come before SetTitles, since it runs SetupColumns, which would put the other board's
    // former titles back.
    other->ToggleMenuItem();
    other->SetTitles(grid_->Rows(0));
    other->storedTitles_ = grid_->Rows(0);
    other->storedWidths_.clear();
    other->setFont(font());
    other->ApplyRowHeight();
    // Measured after ApplyRowHeight, so the widths fit the font just copied.
    other->AutoSizeColumns();
    other->panel_->setFont(panel_->font());
    other->SetSessionFont();
    other->SaveToSettingsFile();
  }
}

void ScoreboardWindow::ToggleFullScreen() {
  if (!isWindow()) return;
  if (screen()) setGeometry(screen()->geometry());
  // Keeps the check in step with the missing border; otherwise the next ToggleMenuItem would bring
  // the border back.
  binder_.Set(&ScoreboardMenuOptions::HideBorders, true);
  setWindowFlag(Qt::FramelessWindowHint, true);
  // Needed because the flag change above hides the window.
  show();
}

void ScoreboardWindow::ToggleBorders() {
  if (!isWindow()) return;
  const bool frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
  setWindowFlag(Qt::FramelessWindowHint, !frameless);
  binder_.Set(&ScoreboardMenuOptions::HideBorders, !frameless);
  show();
}

void ScoreboardWindow::SetResultsFont() {
  QFont chosen = font();
  if (!context_.Ui.ChooseFont(chosen)) return;
  // The chosen font is the base at scale 1; the grids receive it multiplied by scale_ in
  // ApplyRowHeight.
  setFont(chosen);
  ApplyRowHeight();
  AutoSizeColumns();
}

void ScoreboardWindow::SetBackgroundColor() {
  QColor colour = grid_->palette().color(QPalette::Base);
  if (!context_.Ui.ChooseColor(colour)) return;
  // The stored style inputs hold the old background. Without them DrawCell reads the palette until
  // the next PutMarkers.
  styleInputs_.clear();
  for (StringGrid* grid : {grid_, grid2_}) {
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, colour);
    grid->setPalette(palette);
    grid->Invalidate();
  }
}

bool ScoreboardWindow::SaveCsvTo(const QString& fileName) {
  ExportGridToCSV(*grid_, fileName);
  return true;
}

bool ScoreboardWindow::PrintTo(PrintJob& job) {
  PrintViewGrid(WindowSession(), job, *grid_, windowTitle());
  return true;
}

// ---- events ----

void ScoreboardWindow::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  if (isWindow()) SetWindowPosition(geometry());
  // Only noted here; the next Refresh does the rebuild, so dragging the window's edge does not
  // repeat it for each step.
  needRebuild_ = true;
}

void ScoreboardWindow::hideEvent(QHideEvent* event) {
  // Each hiding saves the board, except for one that is deleted on closing.
  if (!testAttribute(Qt::WA_DeleteOnClose)) SaveToSettingsFile();
  ToolWindow::hideEvent(event);
}

void ScoreboardWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Maximized without border, or back to normal with a sizeable border.
  if (!isWindow()) return;
  // The flag is changed before the window is maximized or restored, because that second call also
  // shows it again after the flag change has hidden it.
  if (!windowFlags().testFlag(Qt::FramelessWindowHint)) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    showMaximized();
  } else {
    setWindowFlag(Qt::FramelessWindowHint, false);
    showNormal();
  }
  event->accept();
}

bool ScoreboardWindow::eventFilter(QObject* watched, QEvent* event) {
  // The visibility test keeps a box that is already hidden from committing a second time. The
  // event still goes on to the base class, so the box finishes losing its focus normally.
  if (watched == chooser_ && event->type() == QEvent::FocusOut && chooser_->isVisible()) {
    ChangeField(chooser_->currentText().trimmed());
  } else if (watched == panel_ && event->type() == QEvent::MouseButtonDblClick) {
    ToggleBorders();
    // Ends the event here. Passed on, it could reach the window's own double click handler and
    // change the border a second time.
    return true;
  } else if (watched == panel_ && event->type() == QEvent::Resize) {
    if (panel_->isVisible()) ResetSessionInfo();
  } else if (watched == logo1_ && event->type() == QEvent::MouseButtonDblClick) {
    FileChoice choice;
    choice.title = QStringLiteral("Logo");
    choice.filter = QStringLiteral("Pictures|*.png;*.bmp;*.jpg|All Files|*.*");
    const QString file = context_.Ui.ChooseFile(choice);
    QString why;
    const QImage picture = file.isEmpty() ? QImage() : LoadPicture(file, QSize(512, 256), &why);
    // A cancelled dialog passes silently; only a chosen file that cannot be loaded brings a
    // message.
    if (!file.isEmpty() && picture.isNull()) context_.Ui.ShowMessage(why);
    if (!picture.isNull()) {
      // The picture changes before it is stored, so the board shows the new logo even when the
      // settings file cannot be written.
      logo1_->setPixmap(QPixmap::fromImage(picture));
      try {
        IniFile ini(ProgramSettingsFile());
        ini.WriteString(kShared, QStringLiteral("Logo1"), file);
        ini.UpdateFile();
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("storing the scoreboard's logo"));
        context_.Ui.ShowMessage(QStringLiteral("The logo could not be stored in the settings file."));
      }
    }
    return true;
  }
  return ToolWindow::eventFilter(watched, event);
}
