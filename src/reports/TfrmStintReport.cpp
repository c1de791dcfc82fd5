/*
 * Shows driver stints in a grid window and lets the user edit, insert and delete them. A refresh
 * picks the cars, passes them with the drive-time window to the table object, then does as little
 * grid work as the result allows: binding the table anew, refreshing the grid, or updating only
 * the rewritten rows. Edit, insert and delete turn the selected row into a key and go through one
 * wrapper, which refreshes after a change. The same class serves the program's own report and the
 * numbered per-car windows, which a shared list keeps for reuse.
 */
#include "reports/TfrmStintReport.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTime>
#include <cmath>
#include <utility>

#include "model/ModelSettings.h"
#include "reports/core/DriveTimes.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// A window's tag is its position in this list. Slots of destroyed windows become null and are not
// erased, so the size never falls and a new tag cannot repeat: with windows 0, 1 and 2 made and 1
// destroyed, the next is 3.
std::vector<TfrmStintReport*>& StintReportWindows() {
  static std::vector<TfrmStintReport*> windows;
  return windows;
}

// The names must stay equal to those of the check items the constructor adds, which is how a mark
// and its member are paired.
const CheckItemBinder<StintReportMenuOptions>::Table kMenuOptions = {
    {"mnuIncludeFollowCars", &StintReportMenuOptions::IncludeFollowCars},
    {"mnuIncludeAllCars", &StintReportMenuOptions::IncludeAllCars},
};

// Settings are stored under the window's object name, so each tag has its own font and check
// marks. The first per-car window has tag 0 and is "StintReport_0".
QString NameOf(int32_t tag) {
  return tag < 0 ? QStringLiteral("frmStintReport") : QStringLiteral("StintReport_") + QString::number(tag);
}

// A cell's text: times in the session's decimals (minutes with ShowMinutes), times of day as
// "hh:mm:ss.zzz", nothing for 0.
void StintCellText(Session& session, const DataGridField& field, const SqliteValue& value, CellLook& look) {
  if (field.IsFloat()) {
    // Null counts as 0 here, so both leave the cell blank.
    const double v = value.IsNull() ? 0 : ValueAsDouble(value);
    // A negative digit count becomes 0. With three digits, 83.4567 seconds reads "83.457" when
    // minutes are off.
    const int digits = std::max(0, session.LiveSessionInfo.TimeDigits);
    look.text = v == 0                                      ? QString()
                : CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, digits, v)
                                                            : QString::number(v, 'f', digits);
    look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  } else if (field.IsDateTime()) {
    const double v = value.IsNull() ? 0 : ValueAsDouble(value);
    // The value counts days, and its fraction is the time of day: 0.75 gives 64800000 ms, shown as
    // 18:00:00.000. A fraction just below 1 can round up to 86400000, which QTime does not accept;
    // the remainder turns it into midnight.
    look.text = v > 0 ? QTime::fromMSecsSinceStartOfDay(int(std::llround((v - std::floor(v)) * 86400000.0) % 86400000))
                            .toString(QStringLiteral("hh:mm:ss.zzz"))
                      : QString();
    look.alignment = Qt::AlignCenter;
  } else {
    // Other fields keep the text the grid gave them; only their alignment is set.
    look.alignment = Qt::AlignCenter;
  }
}

}  // namespace

TfrmStintReport::TfrmStintReport(WindowContext& context, int32_t tag)
    : ReportWindow(context, QStringLiteral("TfrmStintReport"), NameOf(tag), QStringLiteral("Stint Times ")),
      tag_(tag),
      table_(context.Session, tag) {
  resize(640, 480);
  Add(ppmMenu, "mnuRefresh", "Refresh", "F5", [this] { RefreshStintTimes(); });
  Add(ppmMenu, "mnuPrint", "Print", "Ctrl+P", [this] { PrintWithDialog(); });
  Add(ppmMenu, "mnuSaveCSV", "Save CSV", "Ctrl+S",
      [this] { SaveCsvOf(table_.Work().Exists() ? &table_.Work().Table() : nullptr); });
  Add(ppmMenu, "mnuCopyImageToClipboard", "Copy Image to Clipboard", "Shift+Ctrl+C", [this] {
    if (QAction* item = Item(QStringLiteral("mnuCopyImageToClipboard"))) ::CopyImageToClipboard(*item, context_.Ui);
  });
  Add(ppmMenu, "mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C", [this] {
    CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes,
                          WindowSession().LiveSessionInfo.TimeDigits);
  });
  Add(ppmMenu, "mnuClose", "Close", "Shift+F2", [this] {
    // Close acts only on a top-level window; inside a dock it does nothing.
    if (isWindow()) hide();
  });
  AddHideColumn(ppmMenu);
  Add(ppmMenu, "mnuResetColumns", "Reset Columns", "", [this] { ResetColumns(); });
  Add(ppmMenu, "mnuSavelayout", "Save layout", "", [this] { ToolWindow::SaveSettings(context_.SettingsFile); });
  Add(ppmMenu, "mnuLoadLayout", "Load Layout", "", [this] { LoadLayout(); });
  Add(ppmMenu, "mnuSetFont", "Set Font", "", [this] { SetReportFont(); });
  AddCheck(ppmMenu, "mnuIncludeFollowCars", "Include Follow Cars", false, true);
  AddCheck(ppmMenu, "mnuIncludeAllCars", "Include All Cars", false, true);
  Add(ppmMenu, "mnuExcludeEmptyPitStops", "Exclude empty PITLANE stops", "", [this] { ExcludeEmptyPitStops(); });
  Add(ppmMenu, "mnuDeleteStint", "Delete Stint", "", [this] { DeleteSelectedStint(); });
  Add(ppmMenu, "mnuEditStint", "Edit Stint", "", [this] { EditStint(); });
  Add(ppmMenu, "mnuInsertStint", "Insert Stint", "", [this] { InsertSelectedStint(); });
  connect(dbgResults->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(table_.Work(), column); });
  connect(dbgResults, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const DataGridField* field = dbgResults->FieldOf(index.column());
    const SqliteValue car = dbgResults->Value(index.row(), QStringLiteral("Car"));
    // A row without a car ignores the double-click, whichever cell was hit.
    if (!field || car.IsNull()) return;
    if (field->name == u"Car") {
      if (context_.Windows.Find<TimeCardService>())
        context_.Windows.Find<TimeCardService>()->OpenTimeCard(DataGridDefaultText({}, car).trimmed());
      return;
    }
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
      InsertSelectedStint();
      return;
    }
    // Only these fields are handed on by name. A double-click on another one, such as Driver,
    // opens the same edit with an empty field name.
    static const QStringList timeFields = {"TOD_IN", "TOD_OUT", "Elapsed_IN", "Elapsed_OUT", "Lap_IN", "Lap_OUT"};
    EditStint(timeFields.contains(field->name) ? field->name : QString());
  });
  // Colours are laid in layers, later ones winning: row stripe, team car, class colour, then red
  // for too long a drive. The contrast check must stay last because it judges the final
  // background.
  dbgResults->SetOnDrawColumnCell([this](int record, int, const DataGridField* field, const SqliteValue& value,
                                         const QRect&, GridDrawState state, CellLook& look) {
    if (!field || dbgResults->RecordCount() == 0) return;
    StintCellText(WindowSession(), *field, value, look);
    // The selected row keeps the selection's colours but reads like every other row.
    if (state.selected) return;
    // Records count from 0, so the first row gets the plain window colour and the second the
    // shade.
    look.background = (record + 1) % 2 == 1 ? clWindow : CurrentSettings().ShadeColor;
    look.fontColor = clBlack;
    const SqliteValue carValue = dbgResults->Value(record, QStringLiteral("Car"));
    const QString car = carValue.IsNull() ? QString() : DataGridDefaultText({}, carValue).trimmed();
    // A blank or unknown car must not index the competitors; the range check below keeps such a
    // row at its stripe colour.
    const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(WindowSession(), car, -1, false);
    if (index >= 0 && index < WindowSession().LiveCompetitors.Length()) {
      if (const std::optional<TColor> team = TeamCarBackground(car)) look.background = *team;
      if (field->name == u"Car" || field->name == u"Driver")
        look.background = LoadClassColors(WindowSession(), WindowSession().LiveCompetitors[index].ClassName);
    }
    const auto [W, M] = DriveWindow();
    const int32_t scale = TimeScaleOf(WindowSession().LiveSessionInfo);
    // The maximum is in milliseconds times the scale, the cell in seconds. With scale 10, a
    // maximum of 144000000 is 14400 seconds, or four hours; exactly four hours is not yet red.
    // Dividing as double keeps the fraction.
    if (field->name == u"TimeInWindow" && W > 0 && M > 0 && !value.IsNull() &&
        ValueAsDouble(value) > double(M) / scale / 1000.0)
      look.background = clRed;
    // Text too close to its background turns white on a dark one and black on a light one. A
    // background of lightness 30 under text of 0 differs by 30, so the text turns white; at 50 it
    // stays black.
    if (std::abs(ColorLightness(look.background) - ColorLightness(look.fontColor)) < 51)
      look.fontColor = ColorLightness(look.background) < 50 ? clWhite : clBlack;
  });
  // Binding comes after the menu is built, since both check items must exist by then.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, this);
}

std::pair<int64_t, int64_t> TfrmStintReport::DriveWindow() const {
  // The report is looked up on each call, so it may open or close at any time. Zeros mean no
  // window: the TimeInWindow column gets width 0 and no cell turns red.
  if (const DriveTimesPeer* report = context_.Windows.Find<DriveTimesPeer>()) return report->DriveLimits();
  return {0, 0};
}

void TfrmStintReport::FormShow() {
  // A docked window that is not the one showing skips the work; it is refreshed when FormShow runs
  // while it shows.
  if (Docked() && !ShowingInItsDock()) return;
  if (WindowSession().LiveCompetitors.IsEmpty()) return;
  RefreshStintTimes();
}

bool TfrmStintReport::ShowPart(const QString& part) {
  // "all" checks Include All Cars, as the pit stop analysis's "all" does; else the listed cars.
  const QString cars = part.trimmed();
  // A blank part is refused before anything changes, so the car list and options stay as they
  // were.
  if (cars.isEmpty()) return false;
  // Each part starts from the window's own options: what an "all" before it checked is undone.
  if (allCarsBeforePart_) binder_.Set(&StintReportMenuOptions::IncludeAllCars, *std::exchange(allCarsBeforePart_, {}));
  if (cars.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
    // Saved after the undo above, so two "all" parts in a row still remember the user's own mark.
    // If it was off, "all" then "12" leaves it off again.
    allCarsBeforePart_ = options_.IncludeAllCars;
    binder_.Set(&StintReportMenuOptions::IncludeAllCars, true);
    CarList.clear();
  } else {
    CarList = cars;
  }
  FormShow();
  // True says that the part named cars, not that rows were loaded: FormShow may have put off the
  // refresh.
  return true;
}

void TfrmStintReport::RefreshStintTimes() {
  setWindowTitle(StintTimesTitle(WindowSession()) + u' ');
  // The program's own report lists the team car unless a view name gave it cars.
  const QStringList cars =
      StintReportCars(WindowSession(), CarList, options_.IncludeFollowCars, options_.IncludeAllCars);
  // An empty report says why: after an import no team car is set yet.
  if (cars.isEmpty())
    setWindowTitle(QStringLiteral("Stint Times - no cars chosen: set a team car or check \"Include All Cars\""));
  // Taken before the refresh, which may itself create the table; asked afterwards, a first build
  // would look like an old one.
  const bool had = table_.Work().HasName() && table_.Work().Exists();
  bool kept = false;
  try {
    // If this throws, kept stays false, so an already bound grid is refreshed in full and not row
    // by row.
    kept = table_.Refresh(cars, DriveWindow().first);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("refreshing the stint report"));
  }
  // The second test catches a grid let go by DropTables. The order matters: default columns come
  // from the bound table, and the saved layout goes last so that it wins, while the defaults
  // remain if it is absent or does not fit.
  if (!had || dbgResults->Table() != &table_.Work().Table()) {
    dbgResults->SetTable(&table_.Work().Table());
    ResetColumns();
    LoadLayout();
  } else if (!kept) {
    dbgResults->Refresh();
  } else if (!table_.WrittenRows().empty()) {
    // The table was kept, so only the rows it wrote again need updating; with none written the
    // grid is left alone.
    dbgResults->RefreshRows(table_.WrittenRows());
  }
  // Each refresh moves the selection to the last row, also after an edit further up.
  if (dbgResults->RecordCount() > 0) dbgResults->SetCurrentRecord(dbgResults->RecordCount() - 1);
}

void TfrmStintReport::ResetColumns() {
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  // Widths are measured in the report's current font, so they fit only as long as that font stays.
  const QFontMetrics metrics(DialogFont);
  const auto width = [&](const QString& sample) { return metrics.horizontalAdvance(sample) + 10; };
  const bool window = DriveWindow().first > 0;
  // Each column as wide as a sample of its longest text; integers as their widest title.
  static const QStringList integers = {"Lap_IN", "Lap_OUT", "InRank", "OutRank", "Laps", "GL", "YL", "FL"};
  for (DataGridColumn& column : columns) {
    const QString& name = column.fieldName;
    if (name == u"Car")
      column.width = width(QStringLiteral("000"));
    else if (name == u"Driver")
      column.width = width(QString(19, u'X'));
    else if (name == u"TimeInWindow")
      column.width = window ? width(QStringLiteral("0:00:00.0000")) : 0;  // hidden without a drive-time window
    else if (name == u"Duration")
      column.width = width(QStringLiteral("0:00:00.0000"));
    else if (name.startsWith(QStringLiteral("TOD_")) || name.startsWith(QStringLiteral("Elapsed_")))
      column.width = width(QStringLiteral("00:00:00.0000"));
    else if (integers.contains(name))
      column.width = metrics.horizontalAdvance(QStringLiteral("Lap_OUT"));
    else
      column.width = width(QStringLiteral("0:00.0000"));
  }
  dbgResults->SetColumns(std::move(columns));
}

// Fills the key that tells the stint commands which stint is meant. On false the key is untouched
// and callers must not use it.
bool TfrmStintReport::SelectedStint(StintRowKey& key) const {
  const int record = dbgResults->CurrentRecord();
  if (record < 0 || record >= dbgResults->RecordCount()) return false;
  const auto text = [&](const char* field) {
    const SqliteValue value = dbgResults->Value(record, QString::fromLatin1(field));
    return value.IsNull() ? QString() : DataGridDefaultText({}, value);
  };
  key.car = text("Car").trimmed();
  const auto lap = [&](const char* field) {
    const SqliteValue value = dbgResults->Value(record, QString::fromLatin1(field));
    // A missing lap becomes 0; others are rounded to the nearest whole lap.
    return value.IsNull() ? 0 : int32_t(std::llround(ValueAsDouble(value)));
  };
  key.startLap = lap("Lap_IN");
  key.endLap = lap("Lap_OUT");
  key.driver = text("Driver");
  return true;
}

void TfrmStintReport::Run(const std::function<bool()>& command) {
  try {
    // False from a command means nothing changed, so the grid and its selection are left alone.
    if (command()) RefreshStintTimes();
  } catch (const std::exception& e) {
    // The stints were put back; the user learns why nothing changed.
    context_.Ui.ShowMessage(QString::fromStdString(e.what()));
  }
}

StintAsk TfrmStintReport::Asker() {
  // The answer travels back through the value reference. The function holds this window's pointer,
  // so it must not outlive the window.
  return [this](const QString& title, const QString& prompt, QString& value) {
    return context_.Ui.InputBox(title, prompt, value);
  };
}

void TfrmStintReport::EditStint(const QString& fieldName) {
  StintRowKey key;
  if (!SelectedStint(key)) return;
  // Capturing the local key by reference works because Run finishes the command before it returns.
  Run([&] { return EditStintDialog(WindowSession(), key, fieldName, Asker()); });
}

void TfrmStintReport::InsertSelectedStint() {
  StintRowKey key;
  if (!SelectedStint(key)) return;
  Run([&] { return InsertStint(WindowSession(), key, Asker()); });
}

void TfrmStintReport::DeleteSelectedStint() {
  StintRowKey key;
  if (!SelectedStint(key)) return;
  Run([&] {
    return DeleteStint(WindowSession(), key, [this](const QString& question) { return context_.Ui.Confirm(question); });
  });
}

void TfrmStintReport::ExcludeEmptyPitStops() {
  DeleteEmptyPitStops(WindowSession());
  // The report is built again from an emptied table.
  DropTables();
  RefreshStintTimes();
}

// The sender is not needed: the refresh reads both options anew.
void TfrmStintReport::ToggleItem(QAction*) { RefreshStintTimes(); }

void TfrmStintReport::DropTables() {
  // The grid lets go first, as it would otherwise point at a dropped table.
  dbgResults->SetTable(nullptr);
  table_.Drop();
}

void TfrmStintReport::LoadSettings(IniFile& ini) {
  const QString section = objectName();
  // The current mark is the default, so a key absent from the file changes nothing.
  for (QAction* item : ppmMenu->actions())
    if (item->isCheckable()) item->setChecked(ini.ReadBool(section, item->objectName(), item->isChecked()));
  QFont font = DialogFont;
  font.setFamily(ini.ReadString(section, QStringLiteral("Font"), font.family()));
  const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), font.pointSize());
  // Sizes outside 1 to 199 are ignored. Qt gives a point size of -1 for a font set in pixels, and
  // this keeps such a value out.
  if (size > 0 && size < 200) font.setPointSize(size);
  DialogFont = font;
  dbgResults->setFont(font);
  LoadDockKeys(ini, false);
}

// The name carries no tag, so the stint windows share one layout, unlike their fonts and marks.
QString TfrmStintReport::LayoutFile() const { return DataFolder + QStringLiteral("RA2_DriveTimesReport.dbg"); }

void TfrmStintReport::LoadLayout() {
  if (!QFileInfo::exists(LayoutFile())) return;
  try {
    std::vector<DataGridColumn> columns = LoadDataGridLayout(LayoutFile());
    // A layout naming a field the table lacks is not taken.
    for (const DataGridColumn& column : columns)
      if (!column.fieldName.isEmpty() && dbgResults->Table() && !dbgResults->Table()->HasColumn(column.fieldName))
        return;
    // A layout of five columns or fewer is ignored and the current columns stay.
    if (columns.size() > 5) dbgResults->SetColumns(std::move(columns));
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("reading the stint report's layout"));
  }
}

void TfrmStintReport::SaveSettings(IniFile& ini) {
  const QString section = objectName();
  for (QAction* item : ppmMenu->actions())
    if (item->isCheckable()) ini.WriteBool(section, item->objectName(), item->isChecked());
  ini.WriteString(section, QStringLiteral("Font"), DialogFont.family());
  ini.WriteInteger(section, QStringLiteral("FontSize"), DialogFont.pointSize());
  ini.WriteBool(section, QStringLiteral("Visible"), isVisible());
  SaveDockKeys(ini);
  try {
    // With two columns or fewer the layout file is left as it was. A failed write is only logged;
    // the settings above are already stored.
    if (dbgResults->ColumnCount() > 2)
      SaveDataGridLayout(*dbgResults,
                         QFileInfo(ini.FileName()).absolutePath() + QStringLiteral("/RA2_DriveTimesReport.dbg"));
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving the stint report's layout"));
  }
}

bool TfrmStintReport::SaveCsvTo(const QString& fileName) {
  ExportTableToCSV(table_.Work().Exists() ? &table_.Work().Table() : nullptr, fileName);
  return true;
}

bool TfrmStintReport::PrintTo(PrintJob& job) {
  PrintGrid(job, CurrentSettings().MainOptions.ShowMinutes, WindowSession().LiveSessionInfo.TimeDigits);
  return true;
}

TfrmStintReport* ShowStintReport(WindowContext& context, const QString& cars) {
  std::vector<TfrmStintReport*>& windows = StintReportWindows();
  TfrmStintReport* window = nullptr;
  // The first window in list order that is hidden or has the same list is taken; destroyed ones
  // are null and passed over.
  for (TfrmStintReport* w : windows)
    if (w && (w->isHidden() || w->CarList == cars)) {
      window = w;
      break;
    }
  if (!window) {
    window = new TfrmStintReport(context, int32_t(windows.size()));
    windows.push_back(window);
    // The pointer is only compared, never followed, because the window is already being destroyed.
    // Emptying the slot without removing it keeps the other tags in step.
    QObject::connect(window, &QObject::destroyed, [window] {
      auto& list = StintReportWindows();
      for (auto& w : list)
        if (w == window) w = nullptr;
    });
  }
  window->CarList = cars;
  // Settings come before the refresh so that it sees the stored check marks and font.
  window->LoadSettings(context.SettingsFile);
  window->show();
  // Called explicitly because show() does nothing on a reused window that is already visible,
  // which would leave the old rows.
  window->FormShow();
  return window;
}
