/*
 * Shows lap and section times of chosen cars in a grid whose popup menu drives filtering, column
 * choice, sorting, comparison, printing and export. Car lists reach RefreshTimeCard, which has
 * table_ fill a work table from the session database and then brings the grid up to date. A filter
 * or typed query loads its result into query_ instead, and showingQuery_ records which of the two
 * tables the grid is on. The menu's check marks are tied to options_ through binder_; some only
 * change column widths, others need the table made again. The grid must be detached before either
 * table is dropped.
 */
#include "reports/TfrmTimeCard.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QHideEvent>
#include <QMenu>
#include <QMouseEvent>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "reports/core/ReportQuery.h"
#include "reports/core/TimeCardCells.h"
#include "utils/DatabaseTools.h"
#include "utils/FormerItemNames.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/HideColumnPick.h"
#include "widgets/MenuCommand.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Holds the window's place, visibility and font in the settings file. The menu marks and the
// Docked flag go under objectName() instead, so both sections are needed to restore a card.
const QString kSection = QStringLiteral("F6");

// The section items and the section type letter each shows.
struct SectionItem {
  const char* name;
  const char* caption;
  bool checked;
};
// Array order is menu order. The checked value is only a starting point, as LoadSettings replaces
// it when the settings file holds a state for the item.
const SectionItem kSectionItems[] = {
    {"mnuTrackSections", "Track Sections (Snn)", true},
    {"mnuTrackTrapSections", "Track Trap Sections (Tnn)", false},
    {"mnuPitSections", "Pit Sections (Pnn)", false},
    {"mnuLogicalSections", "Logical Sections (Ln)", false},
    {"mnuIntermediateSections", "Intermediate Sections (In)", false},
};

// Each name must match the object name given to a menu item in the constructor, because that text
// is the sole link between an item and its field. Items with no field here, such as mnuStintFuel,
// keep their state in the check mark alone.
const CheckItemBinder<TimeCardMenuOptions>::Table kMenuOptions = {
    {"mnuTrackSections", &TimeCardMenuOptions::TrackSections},
    {"mnuTrackTrapSections", &TimeCardMenuOptions::TrackTrapSections},
    {"mnuPitSections", &TimeCardMenuOptions::PitSections},
    {"mnuLogicalSections", &TimeCardMenuOptions::LogicalSections},
    {"mnuIntermediateSections", &TimeCardMenuOptions::IntermediateSections},
    {"mnuCustomSections", &TimeCardMenuOptions::CustomSections},
    {"mnuWeather", &TimeCardMenuOptions::Weather},
    {"mnuEngine", &TimeCardMenuOptions::Engine},
    {"mnuTeam", &TimeCardMenuOptions::Team},
    {"mnuLiveUpdate", &TimeCardMenuOptions::LiveUpdate},
    {"mnuShowSpeed", &TimeCardMenuOptions::ShowAsSpeed},
    {"mnuIncludeInvalid", &TimeCardMenuOptions::IncludeInvalidatedLaps},
    {"mnuShowAllCars", &TimeCardMenuOptions::ShowAllCars},
    {"mnuCarColorRows", &TimeCardMenuOptions::CarColorRow},
    {"mnuIncludeSessionSummary", &TimeCardMenuOptions::IncludeSessionSummary},
    {"mnuCustomQuery", &TimeCardMenuOptions::CustomQuery},
};

// Builds the tail of the window title, such as "[Event-Track Code at time]", with the elapsed time
// to three decimals. The text is a snapshot, so it changes only when a refresh builds the title
// again.
QString SessionStamp(Session& session) {
  return u'[' + session.LiveSessionInfo.EventName + u'-' + session.LiveSessionInfo.TrackName + u' ' +
         session.LiveSessionInfo.SessionCode + QStringLiteral(" at ") +
         SecondsToTimeText(true, 3, session.LiveSessionInfo.ElapsedTime) + u']';
}

}  // namespace

TfrmTimeCard::TfrmTimeCard(WindowContext& context, int32_t tag)
    : ToolWindow(QStringLiteral("TfrmTimeCard"), context.MainWindow),
      context_(context),
      tag_(tag),
      table_(context.Session) {
  SetWindowSession(context.Session);
  setObjectName(QStringLiteral("frmTimeCard"));
  setWindowTitle(QStringLiteral("Time Card"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(640, 480);
  // The clock is a replaceable function, and PrintTitle asks it for the time whenever a page title
  // is built.
  Now = [] { return QDateTime::currentDateTime(); };
  dbgResults = FillWithDataGrid(*this);
  DialogFont = dbgResults->font();

  ppmMenu = new QMenu(this);
  ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
  Add("mnuAddtoLaptimeChart", "Add to Laptime Chart", "", [] {})->setVisible(false);
  Add("mnuRefresh", "Refresh", "F6", [this] { Refresh(true); });
  Add("mnuUpdateCarList", "Update Car List", "", [this] { UpdateCarList(); });
  Add("mnuPrint", "Print", "Ctrl+P", [this] { Print(); });
  Add("mnuSaveCSV", "Save CSV", "Ctrl+S", [this] { SaveCSV(); });
  Add("mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C", [this] { CopyToClipboard(); });
  Add("mnuCopyImageToClipboard", "Copy Image To Clipboard", "Ctrl+Shift+C", [this] {
    if (QAction* item = Item(QStringLiteral("mnuCopyImageToClipboard"))) ::CopyImageToClipboard(*item, context_.Ui);
  });
  Add("mnuClose", "Close", "Esc", [this] { Close(); });
  ppmMenu->addSeparator();
  Add("mnuHideColumn", "Hide Column", "", [this] { HideColumn(); })->setEnabled(false);
  Add("mnuResetColumns", "Reset Columns", "", [this] { ResetColumns(); });
  Add("mnuCompare2Laps", "Compare 2 Laps", "Shift+F6", [this] { Compare2Laps(); });
  ppmMenu->addSeparator();
  AddCheck("mnuAllSections", "All Sections", false, [this] { AllSections(); });
  for (const SectionItem& item : kSectionItems)
    AddCheck(item.name, item.caption, item.checked, [this] { ResetColumns(); });
  AddCheck("mnuCustomSections", "Custom Sections", false, [this] { ResetColumns(); });
  AddCheck("mnuWeather", "Weather (Temp/Humidity)", false, [this] { ResetColumns(); });
  AddCheck("mnuEngine", "Engine", false, [this] { ResetColumns(); });
  AddCheck("mnuTeam", "Team", false, [this] { ResetColumns(); });
  ppmMenu->addSeparator();
  // These items rebuild the table through UpdateMenuItem, whereas the section, weather, engine and
  // team items above only change column widths and so call ResetColumns.
  for (const auto& [name, caption] :
       std::initializer_list<std::pair<const char*, const char*>>{{"mnuLiveUpdate", "Live Update"},
                                                                  {"mnuShowSpeed", "Show as Speed"},
                                                                  {"mnuExcludeTowLaps", "Exclude Tow Laps"},
                                                                  {"mnuIncludeInvalid", "Include Invalidated Laps"},
                                                                  {"mnuShowAllCars", "Show All Cars"},
                                                                  {"mnuCarColorRows", "Car Color Row"}})
    AddCheck(name, caption, false, [this] { UpdateMenuItem(); });
  AddCheck("mnuMPG", "MPG", false, [this] { Refresh(true); })->setVisible(false);
  AddCheck("mnuStintFuel", "Stint Fuel", true, [] {});
  AddCheck("mnuIncludeSessionSummary", "Include Session Summary", false, [this] { UpdateMenuItem(); });
  ppmMenu->addSeparator();
  AddCheck("mnuCustomQuery", "Custom Query", false, [this] { CustomQuery(); });
  Add("mnuTopLapsFilter", "Top Laps Filter", "", [this] { TopLapsFilter(); });
  // The clause is appended straight after the table name in RunFilter, so it has to begin with a
  // space and the T1 alias.
  Add("mnuP2PLaps", "P2P Laps", "", [this] { RunFilter(QStringLiteral(" T1 WHERE OT_Used>0")); });
  Add("mnuNonP2PLaps", "Non-P2P Laps", "", [this] { RunFilter(QStringLiteral(" T1 WHERE OT_Used=0")); });
  Add("mnuGreenLaps", "Green Laps", "", [this] { RunFilter(QStringLiteral(" T1 WHERE Flag='G'")); });
  Add("mnuNonGreenLaps", "Non-Green Laps", "", [this] { RunFilter(QStringLiteral(" T1 WHERE Flag<>'G'")); });
  ppmMenu->addSeparator();
  Add("mnuSavelayout", "Save layout", "", [this] { SaveLayout(); });
  Add("mnuLoadLayout", "Load Layout", "", [this] { LoadLayout(); });
  Add("mnuSetFont", "Set Font", "", [this] { SetFont(); });
  // Runs after the items are created, because the table refers to them by name.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, this);
  SetPopupComponent(*ppmMenu, dbgResults);

  dbgResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbgResults, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ppmMenu->popup(dbgResults->viewport()->mapToGlobal(at)); });
  // A right press on a cell picks the column Hide Column hides (a press of another button picks
  // it without the item).
  columnPick_ =
      new HideColumnPick(*dbgResults, *Item(QStringLiteral("mnuHideColumn")), {Qt::RightButton, true, true, true});
  connect(dbgResults->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SelectIndex(column); });
  connect(dbgResults, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const QString text = SectionMessage(index.row(), index.column());
    if (!text.isEmpty()) context_.Ui.ShowMessage(text);
  });
  // Runs for each cell drawn. It gathers what the look of the cell depends on from its row, so the
  // car and lap are read from the record being drawn and not from the current one.
  dbgResults->SetOnDrawColumnCell([this](int record, int, const DataGridField* field, const SqliteValue& value,
                                         const QRect&, GridDrawState state, CellLook& look) {
    if (!field || dbgResults->RecordCount() == 0) return;
    TimeCardCellContext row;
    // Records count from 0 and row numbers from 1, so record 0 is row 1.
    row.rowNumber = record + 1;
    row.car = dbgResults->Value(record, QStringLiteral("Car")).IsNull()
                  ? QString()
                  : DataGridDefaultText({}, dbgResults->Value(record, QStringLiteral("Car")));
    const SqliteValue lap = dbgResults->Value(record, QStringLiteral("Lap"));
    // A null lap becomes -1, which keeps it apart from a real lap 0.
    row.lap = lap.IsNull() ? -1 : int32_t(ValueAsDouble(lap));
    row.cardCars = int(table_.Cars().size());
    row.carColorRow = options_.CarColorRow;
    row.showAsSpeed = options_.ShowAsSpeed;
    const CellLook shown = TimeCardCellLook(context_.Session, field->name, value, row, look);
    // The selected row keeps the selection's colours but reads like every other row.
    if (state.selected) {
      look.text = shown.text;
      look.alignment = shown.alignment;
    } else {
      look = shown;
    }
  });
}

QAction* TfrmTimeCard::Add(const char* name, const char* caption, const char* shortcut, std::function<void()> handler) {
  return AddMenuCommand(*this, *ppmMenu, name, caption, shortcut, std::move(handler));
}

// The checked value also serves as the default in LoadSettings, which passes the item's present
// mark as the fallback for a missing key.
QAction* TfrmTimeCard::AddCheck(const char* name, const char* caption, bool checked, std::function<void()> handler) {
  QAction* item = Add(name, caption, "", std::move(handler));
  item->setCheckable(true);
  item->setChecked(checked);
  return item;
}

// Gives null when no item has that object name, so a misspelt name shows up only at run time.
QAction* TfrmTimeCard::Item(const QString& name) const { return findChild<QAction*>(name); }

void TfrmTimeCard::SetTag(int32_t tag) {
  tag_ = tag;
  setProperty("Tag", tag);
}

bool TfrmTimeCard::LiveUpdate() const { return options_.LiveUpdate; }
void TfrmTimeCard::SetLiveUpdate(bool on) { binder_.Set(&TimeCardMenuOptions::LiveUpdate, on); }
bool TfrmTimeCard::ShowAll() const { return options_.ShowAllCars; }

// Carries over just the options that table_.Refresh is given. The remaining menu options act on
// the grid's columns, its drawing or the query state.
TimeCardOptions TfrmTimeCard::Options() const {
  TimeCardOptions options;
  options.ShowAsSpeed = options_.ShowAsSpeed;
  options.IncludeInvalidatedLaps = options_.IncludeInvalidatedLaps;
  options.IncludeSessionSummary = options_.IncludeSessionSummary;
  options.ShowAllCars = ShowAll();
  return options;
}

// Leaves query mode and puts the grid back on the card's own table. The flag and the Custom Query
// mark are cleared together so that the menu agrees with what is shown.
void TfrmTimeCard::ShowTable() {
  showingQuery_ = false;
  binder_.Set(&TimeCardMenuOptions::CustomQuery, false);
  if (dbgResults->Table() != &table_.Work().Table()) dbgResults->SetTable(&table_.Work().Table());
}

void TfrmTimeCard::ShowRowsKeepingPlace() {
  // Within the last ten rows the card follows the newest lap; elsewhere it stays on its row's lap,
  // found again by car, lap and elapsed time wherever new rows put it.
  const int current = dbgResults->CurrentRecord();
  const int before = dbgResults->RecordCount();
  // With 50 rows, record 41 follows the newest lap and record 40 keeps its place. With nine rows
  // or fewer every record follows, and so does a grid with no current record.
  const bool follow = current < 0 || current > before - 10;
  std::vector<std::pair<QString, SqliteValue>> bookmark;
  // The values are read before the grid is refreshed, since the same record number may hold
  // another lap afterwards. A field the table lacks is left out of the comparison.
  if (!follow)
    for (const char* name : {"Car", "Lap", "ElapsedTime"}) {
      const int field = dbgResults->Records().FieldIndex(QString::fromLatin1(name));
      if (field >= 0) bookmark.push_back({QString::fromLatin1(name), dbgResults->Records().Value(current, field)});
    }
  dbgResults->Refresh();
  const int count = dbgResults->RecordCount();
  if (count == 0) return;
  if (follow) {
    dbgResults->SetCurrentRecord(count - 1);
    return;
  }
  // The fallback when no row matches is the old position, cut back to the last row if the table
  // has shrunk. From 20 rows down to 5, record 8 becomes record 4.
  int found = std::min(current, count - 1);
  if (!bookmark.empty()) {
    const DataGridRecords& records = dbgResults->Records();
    // A row has to agree in every remembered field, and the first such row wins.
    for (int r = 0; r < count; ++r) {
      bool same = true;
      for (const auto& [name, value] : bookmark) {
        const int field = records.FieldIndex(name);
        same = same && field >= 0 && records.Value(r, field) == value;
      }
      if (same) {
        found = r;
        break;
      }
    }
  }
  dbgResults->SetCurrentRecord(found);
}

// Makes sure the work table exists, then fills it again if refill is true. With refill false, as
// after a font change, the rows are left alone. A negative tag means the card has no table to work
// with, and busy_ turns away a call that arrives while another is still running.
void TfrmTimeCard::Refresh(bool refill) {
  if (tag_ < 0 || busy_) return;
  busy_ = true;
  try {
    // A true result resets the columns and then lays the saved layout over them, so the default
    // widths remain when there is no usable layout file.
    if (table_.Ensure(tag_)) {
      ShowTable();
      ResetColumns();
      const QString layout = LayoutFile();
      if (QFileInfo::exists(layout)) {
        try {
          std::vector<DataGridColumn> columns = LoadDataGridLayout(layout);
          bool missing = false;
          // One column the table does not have rejects the whole saved layout. This happens when
          // the layout was saved with other sections or options than the table has now.
          for (const DataGridColumn& column : columns)
            if (!column.fieldName.isEmpty() && !table_.Work().Table().HasColumn(column.fieldName)) missing = true;
          if (!missing && columns.size() >= 6) dbgResults->SetColumns(std::move(columns));
        } catch (const std::exception&) {
          LogCaughtFault(QStringLiteral("reading the time card's layout"));
        }
      }
    } else if (!showingQuery_) {
      ShowTable();
    }
    if (refill && table_.HasTable()) {
      // A query result is only read again from its own table; the query is not run a second time.
      if (showingQuery_) {
        dbgResults->Refresh();
      } else {
        // Without a car list the card falls back to all cars. The option has to be set before
        // ShowAll() is tested below.
        if (table_.Cars().isEmpty()) binder_.Set(&TimeCardMenuOptions::ShowAllCars, true);
        if (ShowAll()) {
          RefreshTimeCard(QString());
        } else {
          // The title is cut back to its base first, because RefreshTimeCard appends car numbers
          // to whatever title it finds. The session stamp follows once the cars are in, and
          // without this reset stamps would pile up with each refresh.
          if (isWindow()) setWindowTitle(QStringLiteral("Time Card for: "));
          RefreshTimeCard(table_.Cars().join(u','));
          if (isWindow()) setWindowTitle(windowTitle() + SessionStamp(context_.Session));
        }
      }
    }
    // Alternate section names as titles.
    if (CurrentSettings().MainOptions.UseAlternateSectionNames)
      for (int c = 0; c < dbgResults->ColumnCount(); ++c)
        if (const DataGridField* field = dbgResults->FieldOf(c)) {
          const int32_t at = FindSection(context_.Session, field->name);
          if (at >= 0 && !context_.Session.TrackData.Sections[at].Alias.isEmpty())
            dbgResults->SetColumnTitle(c, context_.Session.TrackData.Sections[at].Alias);
        }
  } catch (const std::exception&) {
    // The card shows what its table holds.
    LogCaughtFault(QStringLiteral("refreshing the time card"));
  }
  // Stands after the catch block so that a refresh that threw a standard exception does not leave
  // the card locked against later ones.
  busy_ = false;
}

// Fills the card for a comma-separated car list, where a blank list means all cars. It leaves
// query mode, so a filter showing at the time gives way to the card's own rows.
void TfrmTimeCard::RefreshTimeCard(const QString& carList) {
  if (tag_ < 0) return;
  if (!table_.HasTable()) table_.Ensure(tag_);
  ShowTable();
  dbgResults->setFont(DialogFont);
  // The blank list is allowed for in this copy because the menu option is set only afterwards, and
  // the fill below must already see all cars.
  const TimeCardOptions options = [&] {
    TimeCardOptions o = Options();
    if (carList.trimmed().isEmpty()) o.ShowAllCars = true;
    return o;
  }();
  if (carList.trimmed().isEmpty()) binder_.Set(&TimeCardMenuOptions::ShowAllCars, true);
  try {
    // If the fill throws, the fault is logged and the method carries on, so the title and grid are
    // still updated with what the table holds.
    table_.Refresh(carList, options, SessionDb().TnSDatabase);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("refreshing the time card"));
  }
  if (isWindow()) {
    if (options.ShowAllCars) {
      setWindowTitle(QStringLiteral("Time Card for all cars ") + SessionStamp(context_.Session));
    } else {
      QString caption = windowTitle();
      // The blanks on both sides keep car 7 from being taken as present when the title holds only
      // " 77 ". They also mean that a car listed twice appears in the title once.
      for (const QString& car : SplitTimeCardCars(carList))
        if (!caption.contains(u' ' + car + u' ')) caption += u' ' + car + u' ';
      setWindowTitle(caption);
    }
  }
  ShowRowsKeepingPlace();
}

// Puts the present cars in front of the new ones: cars 7 and 12 with "24" added give "7,12,24".
void TfrmTimeCard::AddCarsToTimeCard(const QString& carList) {
  QString list;
  for (const QString& car : table_.Cars()) list += car + u',';
  RefreshTimeCard(list + carList);
  if (isHidden()) show();
}

void TfrmTimeCard::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  // Qt marks a hide as spontaneous when the window system caused it, as when minimizing, and the
  // card then keeps its tables. A hide made by the program, Close() included, releases them.
  if (event->spontaneous()) return;
  table_.ClearCars();
  carListText_.clear();
  // The grid lets go of its table before query_ and table_ are dropped, since it holds a pointer
  // to one of them.
  dbgResults->SetTable(nullptr);
  query_.Drop();
  showingQuery_ = false;
  table_.Drop();
}

void TfrmTimeCard::HideColumn() { columnPick_->Hide(); }

int TfrmTimeCard::ActiveCol() const { return columnPick_->Column(); }

bool TfrmTimeCard::SectionTypeShown(const QString& type) const {
  const bool p = type.contains(u'P');
  return (type.contains(u'S') && !p && options_.TrackSections) || (p && options_.PitSections) ||
         (type.contains(u'L') && !p && options_.LogicalSections) ||
         (type.contains(u'T') && options_.TrackTrapSections) ||
         (type.contains(u'I') && options_.IntermediateSections) || (type.contains(u'C') && options_.CustomSections);
}

// Measures in DialogFont and adds 10 pixels of room. Widths already given to columns do not follow
// a later font change until ResetColumns runs again.
int TfrmTimeCard::SampleWidth(const QString& sample) const {
  return QFontMetrics(DialogFont).horizontalAdvance(sample) + 10;
}

// Starts from the grid's default columns and sets each width from the field name and the menu
// options, so widths set by hand are lost. Width 0 is used for a column that is switched off. The
// order of the tests matters: a name in the narrow list is settled before it is looked up as a
// section.
void TfrmTimeCard::ResetColumns() {
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  static const QStringList narrow = {"Lap", "P", "PIC", "Car", "Status", "Flag"};
  static const QStringList weather = {"Track",     "Ambient",       "Humidity", "Pressure",
                                      "WindSpeed", "WindDirection", "WindChill"};
  for (DataGridColumn& column : columns) {
    const QString& name = column.fieldName;
    const int32_t section = FindSection(context_.Session, name);
    int width = SampleWidth(QStringLiteral("000.0000"));
    if (narrow.contains(name)) {
      width = SampleWidth(QStringLiteral("000"));
    } else if (section >= 0) {
      width = SectionTypeShown(context_.Session.TrackData.Sections[section].SectionType)
                  ? SampleWidth(QStringLiteral("000.0000"))
                  : 0;
    } else if (name.contains(QStringLiteral("_F"))) {
      // The part before "_F" names the section the flag belongs to, so "S01_F" follows the setting
      // for S01. If that section is not found, the column keeps the ordinary time width.
      const int32_t flagOf = FindSection(context_.Session, name.left(name.indexOf(QStringLiteral("_F"))));
      if (flagOf >= 0)
        width = SectionTypeShown(context_.Session.TrackData.Sections[flagOf].SectionType)
                    ? SampleWidth(QStringLiteral("X"))
                    : 0;
    } else if (name == u"OT_Remain" || name == u"OT_Used" || name == u"Tire" || name.contains(QStringLiteral("_OT"))) {
      // These columns get no width but stay in the table, which is why the P2P filters can still
      // test OT_Used.
      width = 0;
    } else if (weather.contains(name)) {
      width = options_.Weather ? SampleWidth(QStringLiteral("000.0000")) : 0;
    } else if (name == u"Engine" || name == u"Team") {
      width = (name == u"Engine" ? options_.Engine : options_.Team) ? SampleWidth(QString(12, u'X')) : 0;
    } else if (name == u"TOD" || name == u"ElapsedTime") {
      width = SampleWidth(QStringLiteral("00:00:00.000"));
    } else if (name == u"Driver") {
      width = SampleWidth(QString(15, u'X'));
    }
    column.width = width;
  }
  dbgResults->SetColumns(std::move(columns));
}

void TfrmTimeCard::AllSections() {
  // The items of kSectionItems; Custom Sections is not among them.
  for (const auto member :
       {&TimeCardMenuOptions::TrackSections, &TimeCardMenuOptions::TrackTrapSections, &TimeCardMenuOptions::PitSections,
        &TimeCardMenuOptions::LogicalSections, &TimeCardMenuOptions::IntermediateSections})
    binder_.Set(member, true);
  ResetColumns();
}

void TfrmTimeCard::UpdateMenuItem() {
  // The save has to come while the grid still has its columns, because the layout is written from
  // them. Refresh then reads that layout back after the table is made again, so the user's column
  // arrangement survives a change of option.
  ToolWindow::SaveSettings(context_.SettingsFile);
  // The table is made again with the options (and the track's sections) of this moment.
  dbgResults->SetTable(nullptr);
  // The list is copied before the drop and set again after it, so the new table is filled for the
  // same cars.
  const QStringList cars = table_.Cars();
  table_.Drop();
  table_.SetCars(cars);
  Refresh(true);
  dbgResults->viewport()->update();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// Sorts by the clicked column, and a repeated click turns the direction. Clicks on Car, Lap and
// Lap again give "Car", then "Lap" with "Car" as the second key, then "Lap DESC" with "Car" still
// second.
void TfrmTimeCard::SelectIndex(int column) {
  const DataGridField* field = dbgResults->FieldOf(column);
  if (!field) return;
  const QString f = field->name;
  const QString current = QString(sortText_).remove(QStringLiteral("DESC")).trimmed();
  if (current != f) {
    prevSortText_ = sortText_;
    sortText_ = f;
  } else {
    sortText_ = sortText_.contains(QStringLiteral("DESC")) ? f : f + QStringLiteral(" DESC");
  }
  ReportWorkTable& shown = showingQuery_ ? query_ : table_.Work();
  try {
    shown.SortBy(sortText_, prevSortText_ == sortText_ ? QString() : prevSortText_);
  } catch (const std::exception&) {
    // The second key can name a column the shown table lacks, since it is kept when the grid moves
    // between card and query. The sort is then done on the clicked column alone.
    shown.SortBy(sortText_);
  }
  dbgResults->Refresh();
}

// Builds the text shown on a double click. An empty result means there is nothing to tell, as for
// a cell outside a section column or a car that is not found, and the caller then shows no
// message.
QString TfrmTimeCard::SectionMessage(int record, int column) const {
  if (record < 0 || record >= dbgResults->RecordCount() || column < 0) return QString();
  const QString car = DataGridDefaultText({}, dbgResults->Value(record, QStringLiteral("Car"))).trimmed();
  const QString lapText = DataGridDefaultText({}, dbgResults->Value(record, QStringLiteral("Lap"))).trimmed();
  if (car.isEmpty() || lapText.isEmpty()) return QString();
  const int32_t index = GetCompetitorIndex(context_.Session, car, -1, false);
  const QString title = dbgResults->ColumnTitle(column);
  const int32_t section = FindSection(context_.Session, title);
  if (index < 0 || section < 0) return QString();
  const TCompetitorInfo& competitor = context_.Session.LiveCompetitors[index];
  const TSectionData& data = context_.Session.TrackData.Sections[section];
  QString text = QStringLiteral("# ") + car + QStringLiteral(" - ") +
                 (competitor.FirstName + u' ' + competitor.LastName).trimmed() + QStringLiteral("\r\n");
  text += QStringLiteral("Lap: ") + lapText + QStringLiteral(", Section: ") + title + QStringLiteral("\r\n");
  const int32_t lap = lapText.toInt();
  // At least 1, because the scale is used as a divisor below.
  const int32_t scale = std::max(1, context_.Session.LiveSessionInfo.TimeScale);
  // The lap number is used directly as the index into LapTimes, so it is checked against the array
  // first. A section without a positive time is reported as N/A.
  if (lap >= 0 && lap < competitor.LapTimes.Length() && section < competitor.LapTimes[lap].SectionTimes.Length() &&
      competitor.LapTimes[lap].SectionTimes[section].SectionTime > 0) {
    const TSectionTimes& s = competitor.LapTimes[lap].SectionTimes[section];
    // Stored times are in thousandths of a second multiplied by the scale: with a scale of 10,
    // 605000 is 60.5 seconds.
    const auto t = [scale](double ms) { return SecondsToTimeText(true, 4, ms / 1000.0 / scale); };
    // Taking off the session's start turns StartTOD and EndTOD into times within the session,
    // while the TOD values in brackets are shown without that shift.
    const double offset = double(context_.Session.LiveSessionInfo.StartTime);
    text += QStringLiteral("StartTime (") + data.StartLine + QStringLiteral("): ") + t(s.StartTOD - offset) +
            QStringLiteral("    (TOD: ") + t(double(s.TOD - s.SectionTime)) + QStringLiteral(")\r\n");
    text += QStringLiteral("EndTime   (") + data.EndLine + QStringLiteral("): ") + t(s.EndTOD - offset) +
            QStringLiteral("    (TOD: ") + t(double(s.TOD)) + QStringLiteral(")\r\n");
    text += QStringLiteral("Section Time: ") + t(s.SectionTime) + QStringLiteral("\r\n");
  } else {
    text += QStringLiteral("StartTime N/A\r\nEndTime N/A\r\nSection Time N/A");
  }
  return text;
}

void TfrmTimeCard::CustomQuery() {
  const QString name = table_.Work().Name();
  if (queryText_.isEmpty()) queryText_ = QStringLiteral("SELECT * FROM ") + name;
  // The dialog edits a copy, so cancelling leaves the remembered query as it was.
  QString text = queryText_;
  if (!context_.Ui.InputBox(QStringLiteral("Custom Query (") + name + u')',
                            QStringLiteral("Enter Query String, clear to disable Custom Query"), text)) {
    // Choosing the menu item has already changed its mark, so a cancelled dialog sets it back to
    // what the grid really shows.
    binder_.Set(&TimeCardMenuOptions::CustomQuery, showingQuery_);
    return;
  }
  queryText_ = text.trimmed();
  // A cleared text ends query mode and puts the default statement back, ready for the next time
  // the dialog opens.
  if (queryText_.isEmpty()) {
    queryText_ = QStringLiteral("SELECT * FROM ") + name;
    ShowTable();
    dbgResults->Refresh();
    return;
  }
  RunFilter(QString());
}

// With a clause, selects from the card's table and replaces queryText_, so the next Custom Query
// dialog offers the filter's statement for editing. An empty clause runs queryText_ as CustomQuery
// left it.
void TfrmTimeCard::RunFilter(const QString& clause) {
  std::vector<SqliteValue> params;
  if (!clause.isEmpty()) queryText_ = QStringLiteral("SELECT * FROM ") + SqliteQuote(table_.Work().Name()) + clause;
  const QString sql = queryText_;
  // The card's own table is in the work tables' database; anything else is asked of the session's.
  SqliteDatabase* db = sql.contains(table_.Work().Name(), Qt::CaseInsensitive) ? &table_.Work().Table().Database()
                                                                               : SessionDb().TnSDatabase;
  if (!db) {
    context_.Ui.ShowMessage(QStringLiteral("No session database is open."));
    return;
  }
  // A statement that draws an objection is not run. The objection is shown, and the mark returns
  // to the state of the grid.
  const QString problem = ReadOnlyStatementProblem(*db, sql);
  if (!problem.isEmpty()) {
    context_.Ui.ShowMessage(problem);
    binder_.Set(&TimeCardMenuOptions::CustomQuery, showingQuery_);
    return;
  }
  try {
    // The result is copied into a second table named after the card's own with "_Query" added, so
    // the card's rows stay intact and ShowTable can return to them.
    LoadQueryIntoTable(*db, sql, params, query_, table_.Work().Name() + QStringLiteral("_Query"));
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
    binder_.Set(&TimeCardMenuOptions::CustomQuery, showingQuery_);
    return;
  }
  showingQuery_ = true;
  binder_.Set(&TimeCardMenuOptions::CustomQuery, true);
  dbgResults->SetTable(&query_.Table());
}

void TfrmTimeCard::TopLapsFilter() {
  QString text;
  if (!context_.Ui.InputBox(QStringLiteral("Top Laps Filter"), QStringLiteral("Enter Number of Fast Laps to Include"),
                            text))
    return;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok) {
    context_.Ui.ShowMessage(QStringLiteral("Invalid Number of Laps ") + text + QStringLiteral(". Please try again."));
    return;
  }
  // For each row the inner query picks the laps of the same car with the lowest LapTime; an answer
  // of 3 keeps three laps per car. A negative answer is raised to 0 and gives no rows, because
  // SQLite reads a negative LIMIT as no limit at all.
  const QString table = SqliteQuote(table_.Work().Name());
  // The number is written by the program, never the typed text.
  RunFilter(QStringLiteral(" T1 WHERE Lap IN (SELECT Lap FROM ") + table +
            QStringLiteral(" T2 WHERE T1.Car=T2.Car ORDER BY LapTime LIMIT ") + QString::number(std::max(0, n)) + u')');
}

// Fills the card with two cars and narrows it to the rows between one lap of each, chosen by an
// elapsed time. Both cars are checked before the present rows are thrown away, so a wrong number
// leaves the card as it was.
void TfrmTimeCard::Compare2Laps() {
  if (!table_.HasTable()) ShowTimeCard(context_, QStringLiteral("X"));
  QString answer;
  int taken = 0;
  // Offers up to two of the card's cars as the answer, passing over the placeholder X: cars 7, 12
  // and 24 give "7,12,".
  for (const QString& car : table_.Cars())
    if (car != u"X" && taken < 2) {
      answer += car + u',';
      ++taken;
    }
  if (!context_.Ui.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("Car 1[,Car 2[,ElapsedTime]]:"), answer))
    return;
  // "7,12,3600" gives both cars and the time at once. The offered "7,12," has an empty time, which
  // is asked for later, and a lone "7" leads to a question for the second car.
  QString car1 = answer.trimmed(), rest;
  if (answer.contains(u',')) {
    car1 = answer.section(u',', 0, 0).trimmed();
    rest = answer.section(u',', 1);
  }
  // Find only: a typed number never adds a car.
  const auto check = [this](const QString& car) -> int32_t {
    const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(context_.Session, car, -1, false);
    if (index < 0) {
      context_.Ui.ShowMessage(QStringLiteral("Could not find Car ") + car);
      return -1;
    }
    // Entry 0 alone does not count as lap data. This also guarantees lapAt below an entry to
    // return.
    if (context_.Session.LiveCompetitors[index].LapTimes.Length() <= 1) {
      context_.Ui.ShowMessage(QStringLiteral("Car ") + car + QStringLiteral(" has no lap data."));
      return -1;
    }
    return index;
  };
  const int32_t first = check(car1);
  if (first < 0) return;
  QString car2, timeText;
  bool haveTime = false;
  if (rest.contains(u',')) {
    car2 = rest.section(u',', 0, 0).trimmed();
    timeText = rest.section(u',', 1).trimmed();
    haveTime = !timeText.isEmpty();
  } else if (!rest.trimmed().isEmpty()) {
    car2 = rest.trimmed();
  } else if (!context_.Ui.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("Car 2:"), car2)) {
    return;
  }
  const int32_t second = check(car2.trimmed());
  if (second < 0) return;
  dbgResults->SetTable(nullptr);
  table_.Empty();
  table_.ClearCars();
  // RefreshTimeCard adds the two cars to the title it finds, so the old cars are cleared away
  // first.
  setWindowTitle(QString());
  RefreshTimeCard(car1 + u',' + car2.trimmed());
  if (!haveTime && !context_.Ui.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("ElapsedTime"), timeText))
    return;
  // Brings the typed time to the units of the stored laps, so that 60.5 seconds with a scale of 10
  // becomes 605000.
  const double scaled =
      std::round(TimeTextToSeconds(timeText) * 1000.0 * std::max(1, context_.Session.LiveSessionInfo.TimeScale));
  // Written as a negated range test so that a value that is not a number fails as well; two plain
  // comparisons for being outside the range would let it through.
  if (!(scaled >= double(INT32_MIN) && scaled <= double(INT32_MAX))) {
    context_.Ui.ShowMessage(QStringLiteral("Could not calculate ElapsedTime:") + timeText);
    return;
  }
  // Finds the elapsed time of the first lap that reaches the given time. With laps at 0, 900, 1800
  // and 2700, a time of 1000 gives 1800, and 5000, which no lap reaches, gives the last one, 2700.
  // A match on entry 0 also takes the last entry.
  const auto lapAt = [scaled](const TCompetitorInfo& car) -> int64_t {
    const int32_t last = car.LapTimes.High();
    for (int32_t i = 0; i <= last; ++i)
      if (double(car.LapTimes[i].ElapsedTime) >= scaled)
        return car.LapTimes[i == 0 || i == last ? last : i].ElapsedTime;
    return car.LapTimes[last].ElapsedTime;
  };
  const double a1 =
      ModelSeconds(lapAt(context_.Session.LiveCompetitors[first]), context_.Session.LiveSessionInfo.TimeScale);
  const double a2 =
      ModelSeconds(lapAt(context_.Session.LiveCompetitors[second]), context_.Session.LiveSessionInfo.TimeScale);
  // The smaller time always goes first, so it does not matter which car was ahead. Both end rows
  // are included.
  table_.Work().SetFilter(QStringLiteral("(ElapsedTime >= ?) AND (ElapsedTime <= ?)"),
                          {std::min(a1, a2), std::max(a1, a2)});
  ShowTable();
  dbgResults->Refresh();
}

void TfrmTimeCard::UpdateCarList() {
  QString answer;
  for (const QString& car : table_.Cars()) answer += car + u',';
  if (!context_.Ui.InputBox(QStringLiteral("Time Card"), QStringLiteral("Cars to display"), answer)) return;
  // The old rows go before the new list is set, so cars taken off the list do not linger. A blank
  // answer ends up as all cars through RefreshTimeCard.
  table_.Empty();
  table_.SetCars(SplitTimeCardCars(answer));
  RefreshTimeCard(answer);
}

// The name depends on the data file and not on the card, so cards opened on the same data share
// one layout.
QString TfrmTimeCard::LayoutFile() const { return context_.DataFileBase + QStringLiteral(".dbg"); }

void TfrmTimeCard::SaveLayout() { ToolWindow::SaveSettings(context_.SettingsFile); }

void TfrmTimeCard::LoadLayout() {
  if (!QFileInfo::exists(LayoutFile())) return;
  try {
    dbgResults->SetColumns(LoadDataGridLayout(LayoutFile()));
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("loading the time card's layout"));
  }
  // Fewer than six columns is not accepted as a usable layout, the same limit that Refresh
  // applies, and the default columns take its place.
  if (dbgResults->ColumnCount() < 6) ResetColumns();
}

void TfrmTimeCard::ApplyFont() {
  setFont(DialogFont);
  dbgResults->setFont(DialogFont);
  dbgResults->horizontalHeader()->setFont(DialogFont);
  // The row height follows the font, with 4 pixels to spare, so larger text is not cut off.
  dbgResults->verticalHeader()->setDefaultSectionSize(QFontMetrics(DialogFont).height() + 4);
}

void TfrmTimeCard::SetFont() {
  QFont font = DialogFont;
  if (!context_.Ui.ChooseFont(font)) return;
  DialogFont = font;
  ApplyFont();
  Refresh(false);
}

void TfrmTimeCard::Close() {
  // A docked card is not a window of its own and stays where it is. For a floating one the hide
  // runs hideEvent, which drops the tables.
  if (isWindow()) hide();
}

// Restores font, menu marks and place. ResetColumns comes last because the widths depend on both
// the font and the marks read before it.
void TfrmTimeCard::LoadSettings(IniFile& ini) {
  const QRect place(ini.ReadInteger(kSection, QStringLiteral("Left"), 0),
                    ini.ReadInteger(kSection, QStringLiteral("Top"), 0),
                    ini.ReadInteger(kSection, QStringLiteral("Width"), 640),
                    ini.ReadInteger(kSection, QStringLiteral("Height"), 480));
  DialogFont.setFamily(ini.ReadString(kSection, QStringLiteral("Font"), dbgResults->font().family()));
  const int size = ini.ReadInteger(kSection, QStringLiteral("FontSize"), dbgResults->font().pointSize());
  // Qt reports a point size of -1 for a font set in pixels, and such a value may come from the
  // default or the file. Sizes outside 1 to 199 leave the present size alone.
  if (size > 0 && size < 200) DialogFont.setPointSize(size);
  ApplyFont();
  for (QAction* item : ppmMenu->actions()) {
    // The Custom Query mark is skipped because the query itself is not saved, and a restored mark
    // would claim a result the grid does not show.
    if (!item->isCheckable() || item->objectName().isEmpty() || item->objectName() == u"mnuCustomQuery") continue;
    // A file of an earlier version holds some items under their former names.
    const QString key = MenuStateKey(ini, objectName(), item->objectName());
    item->setChecked(ini.ReadBool(objectName(), key, item->isChecked()));
  }
  if (!ini.ReadBool(objectName(), QStringLiteral("Docked"), false)) {
    if (Docked()) UnDock();
    SetWindowPosition(place);
    KeepOnDesktop();
  } else {
    LoadDockKeys(ini, false);
  }
  ResetColumns();
}

void TfrmTimeCard::SaveSettings(IniFile& ini) {
  if (Docked()) {
    SaveDockKeys(ini);
  } else {
    // The place is written only for a floating card.
    ini.WriteBool(objectName(), QStringLiteral("Docked"), false);
    const QRect place = WindowPosition();
    ini.WriteInteger(kSection, QStringLiteral("Left"), place.left());
    ini.WriteInteger(kSection, QStringLiteral("Top"), place.top());
    ini.WriteInteger(kSection, QStringLiteral("Width"), place.width());
    ini.WriteInteger(kSection, QStringLiteral("Height"), place.height());
  }
  ini.WriteBool(kSection, QStringLiteral("Visible"), isVisible());
  ini.WriteString(kSection, QStringLiteral("Font"), DialogFont.family());
  ini.WriteInteger(kSection, QStringLiteral("FontSize"), DialogFont.pointSize());
  for (QAction* item : ppmMenu->actions())
    if (item->isCheckable() && !item->objectName().isEmpty())
      ini.WriteBool(objectName(), item->objectName(), item->isChecked());
  // A grid without its table has no real columns, and this check keeps it from overwriting a good
  // layout file.
  if (dbgResults->ColumnCount() > 2) SaveDataGridLayout(*dbgResults, LayoutFile());
}

void TfrmTimeCard::SaveCSV() {
  SaveCsvAsked(context_.Ui, QStringLiteral("Save CSV File"), QStringLiteral("CSV files|*.csv|All Files|*.*"),
               [this](const QString& file) { SaveCsvTo(file); });
}

bool TfrmTimeCard::SaveCsvTo(const QString& fileName) {
  // Takes the card's own table even while a query result is showing, whereas copying and printing
  // take what is in the grid.
  ExportTableToCSV(table_.HasTable() ? &table_.Work().Table() : nullptr, fileName);
  return true;
}

void TfrmTimeCard::CopyToClipboard() {
  CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes,
                        context_.Session.LiveSessionInfo.TimeDigits);
}

void TfrmTimeCard::Print() {
  // Both an unset function and a null job end the command without printing.
  std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
  if (!job) return;
  PrintTo(*job);
  job->End();
}

QString TfrmTimeCard::PrintTitle() const {
  return ToolWindow::PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                context_.Session.LiveSessionInfo.TrackName, Now());
}

bool TfrmTimeCard::PrintTo(PrintJob& job) {
  PrintDBGridPage(job, *dbgResults, PrintHeader(), PrintTitle(), CurrentSettings().MainOptions.ShowMinutes,
                  context_.Session.LiveSessionInfo.TimeDigits, context_.Ui,
                  [this](const DataGridField& field, const SqliteValue& value) {
                    // Floating-point fields go through the card's own number formatting, which
                    // needs the field name as well as the value; other fields print as their
                    // default text.
                    return field.IsFloat() ? TimeCardNumberText(context_.Session, field.name, value)
                                           : DataGridDefaultText(field, value);
                  });
  return true;
}

// Finds the card for this car list or makes one, then fills and raises it. The list is compared as
// plain text, so "7,12" and "12,7" open separate cards.
TfrmTimeCard* ShowTimeCard(WindowContext& context, const QString& carList) {
  std::vector<ToolWindow*>& cards = context.Windows.FindAll<TimeCards>();
  TfrmTimeCard* card = nullptr;
  for (ToolWindow* window : cards)
    if (auto* c = dynamic_cast<TfrmTimeCard*>(window); c && c->CarListText() == carList) {
      card = c;
      break;
    }
  if (!card) {
    auto* previous = cards.empty() ? nullptr : dynamic_cast<TfrmTimeCard*>(cards.back());
    // Counts on from the newest card in the list, starting at 1, so the tag is never negative here
    // and Refresh does not turn the card away.
    const int32_t tag = previous ? previous->Tag() + 1 : 1;
    card = new TfrmTimeCard(context, tag);
    card->SetTag(tag);
    card->LoadSettings(context.SettingsFile);
    cards.push_back(card);
    card->show();
    // LoadSettings gives each new card the same saved place, so it is moved 10 pixels right and
    // down from the previous card to keep both visible.
    if (previous) card->SetWindowPosition(previous->WindowPosition().translated(10, 10));
  } else if (card->isMinimized()) {
    card->showNormal();
  }
  card->raise();
  card->SetCarListText(carList);
  card->show();
  card->FormShow();
  // LoadSettings may have restored Show All Cars as checked, which would override the list asked
  // for. A blank list switches it on again inside RefreshTimeCard.
  card->SetMenuOption(&TimeCardMenuOptions::ShowAllCars, false);
  card->RefreshTimeCard(carList);
  card->dbgResults->setFocus();
  return card;
}
