/*
 * Builds the Database page and runs its actions: a table shown and edited, a typed query, a
 * session restored or merged, and the file deletion behind the General page's Clean buttons. A
 * name picked in cbxTables goes through cbxTablesChange into selectedTable_, which the grid uses
 * through a raw pointer, so DropTable has to detach the grid before it frees the table. The
 * caption of btnSelectDatabase is the restore state that SelectSession and btnSelectDatabaseClick
 * share through Restoring and SetRestoring. The session database can be closed or replaced while
 * the page lives, so actions test DatabaseOpen before they touch it.
 */
#include "setup/DatabasePage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "feeds/InputThread.h"
#include "model/Session.h"
#include "model/RaceProjection.h"
#include "model/SessionReset.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "setup/DatabaseCleaning.h"
#include "setup/core/DatabaseTools.h"
#include "store/FeedInputHook.h"
#include "store/SessionReload.h"
#include "widgets/DataGrid.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {

// These captions are also state: Restoring() compares the button's text with kRestore. The two
// strings must differ, and the text should change through SetRestoring alone.
const QString kRestore = QStringLiteral("Restore Session");
const QString kAbort = QStringLiteral("Abort Restore.");

// The restore's progress in the dialog's last status panel; the events it lets run deliver an
// "Abort Restore." click.
class StatusProgress : public ReloadProgress {
 public:
  explicit StatusProgress(SetupFrame& frame) : frame_(frame) {}
  Kind ProgressKind() const override { return Kind::StatusPanel; }
  void ShowText(const QString& text) override {
    frame_.ShowStatus(1, text);
    // Other handlers can run inside this call too, so SelectSession may be entered again during a
    // load; its Restoring() test turns that second call away.
    QApplication::processEvents();
  }

 private:
  SetupFrame& frame_;
};

// Tests the pointer before IsOpen, so a caller may dereference TnSDatabase right after a true
// result.
bool DatabaseOpen() { return SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen(); }

// Holds the main window's drain for its lifetime.
class InputBusyScope {
 public:
  // With no context, or no SetInputBusy callback in it, the scope does nothing. The destructor
  // sends false on every way out of the block, an exception included.
  explicit InputBusyScope(WindowContext* context) : context_(context) { Set(true); }
  ~InputBusyScope() { Set(false); }
  // A copy would send false a second time and could release the drain while the original still
  // holds it.
  InputBusyScope(const InputBusyScope&) = delete;
  InputBusyScope& operator=(const InputBusyScope&) = delete;

 private:
  void Set(bool busy) {
    if (context_ && context_->SetInputBusy) context_->SetInputBusy(busy);
  }
  WindowContext* context_;
};

}  // namespace

// Works file by file and goes on after a failure. The list returned holds full paths and is empty
// both after a No and when nothing could be removed.
QStringList CleanOldFiles(SetupFrame& frame, QWidget* dialog, const QString& folderText, const QStringList& patterns,
                          const QString& question) {
  QStringList deleted;
  if (!frame.Ui().ConfirmDefault(question, false)) return deleted;
  const QString folder = FolderWithSeparator(folderText);
  const TInputThread* input = frame.Main() ? frame.Main()->Input() : nullptr;
  // An empty name stands in when no database is open or no feed thread exists. The names are
  // gathered before the folder is searched, so FilesToClean can leave those files out.
  const QStringList inUse = FilesInUse(DatabaseOpen() ? SessionDb().TnSDatabase->FileName() : QString(),
                                       input ? input->CurrentLogName() : QString());
  for (const QString& file : FilesToClean(folder, patterns, inUse)) {
    // Keeps what follows the last slash: in "D:/logs/a.log" that slash is at 7, so mid(8) gives
    // "a.log". Without a slash lastIndexOf gives -1 and the whole string stays.
    const QString name = file.mid(file.lastIndexOf(u'/') + 1);
    const bool removed = QFile::remove(file);
    if (removed) deleted << file;
    // Each file overwrites the caption, so the result of the last one is what remains on show.
    if (dialog)
      dialog->setWindowTitle((removed ? QStringLiteral("Deleted: ") : QStringLiteral("Not Deleted: ")) + folder + name);
  }
  return deleted;
}

// The order of building matters: Navigator captures dbgSelectedTable and needs it created first,
// and the closing ppmDatabasePopup call reads both the tabs and the menu action. The Tables sheet
// is added first because other methods know it as tab index 0.
DatabasePage::DatabasePage(SetupFrame& frame, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabDatabase"), QStringLiteral("Database"), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  btnSelectDatabase = new QPushButton(kRestore, this);
  btnSelectDatabase->setObjectName(QStringLiteral("btnSelectDatabase"));
  btnMergeSessions = new QPushButton(QStringLiteral("Merge Sessions"), this);
  btnMergeSessions->setObjectName(QStringLiteral("btnMergeSessions"));
  top->addWidget(btnSelectDatabase);
  top->addWidget(btnMergeSessions);
  top->addStretch(1);
  connect(btnSelectDatabase, &QPushButton::clicked, this, &DatabasePage::btnSelectDatabaseClick);
  connect(btnMergeSessions, &QPushButton::clicked, this, &DatabasePage::MergeSessions);

  pgDatabaseTables = new QTabWidget(this);
  pgDatabaseTables->setObjectName(QStringLiteral("pgDatabase"));
  layout->addWidget(pgDatabaseTables, 1);

  auto* tables = new QWidget(pgDatabaseTables);
  tables->setObjectName(QStringLiteral("tabTables"));
  auto* tablesLayout = new QVBoxLayout(tables);
  auto* tablesTop = new QHBoxLayout;
  tablesLayout->addLayout(tablesTop);
  cbxTables = new QComboBox(tables);
  cbxTables->setObjectName(QStringLiteral("cbxTables"));
  cbxTables->setPlaceholderText(QStringLiteral("Select Table"));
  cbxTables->setMinimumWidth(180);
  // textActivated reports a choice by the user, not a change made by code, so refilling the list
  // does not open a table.
  connect(cbxTables, &QComboBox::textActivated, this, [this] { cbxTablesChange(); });
  tablesTop->addWidget(cbxTables);
  dbgSelectedTable = new DataGrid(tables);
  dbgSelectedTable->setObjectName(QStringLiteral("dbgSelectedTable"));
  dbgSelectedTable->SetEditing(true);
  connect(dbgSelectedTable, &DataGrid::EditFailed, this,
          [this](const QString& message) { Frame().Ui().ShowMessage(message); });
  tablesTop->addWidget(Navigator(tables));
  tablesTop->addStretch(1);
  tablesLayout->addWidget(dbgSelectedTable, 1);
  pgDatabaseTables->addTab(tables, QStringLiteral("Tables"));

  auto* custom = new QWidget(pgDatabaseTables);
  custom->setObjectName(QStringLiteral("tabCustomQuery"));
  auto* customLayout = new QVBoxLayout(custom);
  auto* customTop = new QHBoxLayout;
  customLayout->addLayout(customTop);
  auto* label = new QLabel(QStringLiteral("Custom Query"), custom);
  label->setObjectName(QStringLiteral("lblCustomQuery"));
  // QLabel has no double-click signal, so the page's event filter catches it. The filter knows the
  // label by its object name, which must stay the same in both places.
  label->installEventFilter(this);
  edtCustomQuery = new QLineEdit(custom);
  edtCustomQuery->setObjectName(QStringLiteral("edtCustomQuery"));
  edtCustomQuery->installEventFilter(this);
  connect(edtCustomQuery, &QLineEdit::returnPressed, this, &DatabasePage::UpdateCustomQuery);
  customTop->addWidget(label);
  customTop->addWidget(edtCustomQuery, 1);
  dbgCustomQuery = new StringGrid(custom);
  dbgCustomQuery->setObjectName(QStringLiteral("dbgCustomQuery"));
  dbgCustomQuery->SetFixedRows(1);
  dbgCustomQuery->SetFixedCols(0);
  dbgCustomQuery->SetGridLines(true);
  customLayout->addWidget(dbgCustomQuery, 1);
  pgDatabaseTables->addTab(custom, QStringLiteral("Custom"));

  ppmDatabase = new QMenu(this);
  ppmDatabase->setObjectName(QStringLiteral("ppmDatabase"));
  mnuSelectSession = ppmDatabase->addAction(QStringLiteral("Select Session"));
  mnuSelectSession->setObjectName(QStringLiteral("mnuSelectSession"));
  mnuResizeGrid = ppmDatabase->addAction(QStringLiteral("Resize Grid"));
  mnuResizeGrid->setObjectName(QStringLiteral("mnuResizeGrid"));
  connect(mnuSelectSession, &QAction::triggered, this, &DatabasePage::SelectSession);
  connect(mnuResizeGrid, &QAction::triggered, this, &DatabasePage::mnuResizeGridClick);
  connect(ppmDatabase, &QMenu::aboutToShow, this, &DatabasePage::ppmDatabasePopup);
  // The casts give both grids one common type; a braced list of two different pointer types would
  // not compile.
  for (QWidget* grid : {static_cast<QWidget*>(dbgSelectedTable), static_cast<QWidget*>(dbgCustomQuery)}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { ppmDatabase->popup(grid->mapToGlobal(pos)); });
  }
  // No table is chosen yet, so this hides "Select Session" from the start.
  ppmDatabasePopup();
}

// The grid is a child widget and is deleted by the QWidget base after this class's members are
// gone. Without the detach it would for a while point to a freed table.
DatabasePage::~DatabasePage() { DropTable(); }

// The handlers capture the grid pointer itself, not the member, so dbgSelectedTable must exist
// before this call and must not be replaced later.
QWidget* DatabasePage::Navigator(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("navSelectedTable"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  const auto button = [bar, row](const char* name, const char* text, const char* tip, auto handler) {
    auto* made = new QToolButton(bar);
    made->setObjectName(QString::fromLatin1(name));
    made->setText(QString::fromLatin1(text));
    made->setToolTip(QString::fromLatin1(tip));
    QObject::connect(made, &QToolButton::clicked, bar, handler);
    row->addWidget(made);
  };
  DataGrid* grid = dbgSelectedTable;
  button("nbFirst", "|<", "First record", [grid] { grid->SetCurrentRecord(0); });
  // Stays on the first record: from 0, max(0, -1) gives 0 again.
  button("nbPrior", "<", "Prior record", [grid] { grid->SetCurrentRecord(std::max(0, grid->CurrentRecord() - 1)); });
  // Stays on the last record: with 5 records and 4 current, min(4, 5) gives 4.
  button("nbNext", ">", "Next record",
         [grid] { grid->SetCurrentRecord(std::min(grid->RecordCount() - 1, grid->CurrentRecord() + 1)); });
  button("nbLast", ">|", "Last record", [grid] { grid->SetCurrentRecord(grid->RecordCount() - 1); });
  button("nbInsert", "+", "Insert record", [grid] { grid->InsertRecord(); });
  // Cancel is the default: a stray Enter must not delete a record.
  button("nbDelete", "-", "Delete record", [this, grid] {
    // A negative record means that no row is current; the question is then not asked at all.
    if (grid->CurrentRecord() >= 0 && Frame().Ui().AskOkCancel(QStringLiteral("Delete record?"), false))
      grid->DeleteRecord(grid->CurrentRecord());
  });
  button("nbRefresh", "R", "Refresh data", [this, grid] {
    if (DatabaseOpen() && selectedTable_) grid->Refresh();
  });
  return bar;
}

// Watches the query edit and its label. Both events are passed on to the base class, so the
// widgets still handle them as usual.
bool DatabasePage::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the edit runs the query as Enter does, so text already run with Enter runs again when
  // the focus goes.
  if (watched == edtCustomQuery && event->type() == QEvent::FocusOut) UpdateCustomQuery();
  if (watched->objectName() == u"lblCustomQuery" && event->type() == QEvent::MouseButtonDblClick) UpdateCustomQuery();
  return SetupPage::eventFilter(watched, event);
}

// Refills the list and keeps the choice by name, as indexes can shift between databases. With no
// open database the list stays empty. The grid is not touched here.
void DatabasePage::tabDatabaseShow() {
  const QSignalBlocker blocker(cbxTables);
  const QString current = cbxTables->currentText();
  cbxTables->clear();
  if (!DatabaseOpen()) return;
  try {
    cbxTables->addItems(DatabaseTableNames(*SessionDb().TnSDatabase));
  } catch (const std::exception& error) {
    Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
  }
  // findText gives -1 when the earlier table is gone, and index -1 brings back the "Select Table"
  // placeholder.
  cbxTables->setCurrentIndex(cbxTables->findText(current));
}

void DatabasePage::DropTable() {
  // The grid must let go first: it holds a plain pointer to the table that reset() frees.
  dbgSelectedTable->SetTable(nullptr);
  selectedTable_.reset();
}

// Opens the chosen table in the grid. A closed database, an empty name or a table that no longer
// exists leaves the present table on show; the list may be older than the database, hence the
// TableExists test.
void DatabasePage::cbxTablesChange() {
  const QString name = cbxTables->currentText();
  if (!DatabaseOpen() || name.isEmpty() || !SessionDb().TnSDatabase->TableExists(name)) return;
  DropTable();
  try {
    selectedTable_ = std::make_unique<SqliteTable>(*SessionDb().TnSDatabase, name);
    dbgSelectedTable->SetColumns({});
    dbgSelectedTable->SetTable(selectedTable_.get());
    dbgSelectedTable->resizeColumnsToContents();
  } catch (const std::exception& error) {
    // The error can come after the grid has already taken the new table, so both are let go
    // together and the grid ends up empty.
    DropTable();
    Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
  }
}

// Runs the typed text and shows its rows. Blank text does nothing, and a failed query shows its
// message while the rows of the previous one stay in the grid.
void DatabasePage::UpdateCustomQuery() {
  const QString sql = edtCustomQuery->text();
  if (sql.trimmed().isEmpty() || !DatabaseOpen()) return;
  const QueryRows result = RunCustomQuery(*SessionDb().TnSDatabase, sql);
  if (!result.Ok) {
    Frame().Ui().ShowMessage(result.Message);
    return;
  }
  dbgCustomQuery->BeginUpdate();
  // Keeps one column even when the statement returns no titles.
  dbgCustomQuery->SetColCount(std::max(1, static_cast<int>(result.Titles.size())));
  // One row more than the data, for the titles: 3 result rows make 4 grid rows, with the data in
  // rows 1 to 3.
  dbgCustomQuery->SetRowCount(static_cast<int>(result.Rows.size()) + 1);
  // With no data the title row is the only row. It is then not fixed, so the grid keeps one
  // ordinary row.
  dbgCustomQuery->SetFixedRows(result.Rows.empty() ? 0 : 1);
  dbgCustomQuery->SetRows(0, result.Titles);
  for (size_t r = 0; r < result.Rows.size(); ++r) dbgCustomQuery->SetRows(static_cast<int>(r) + 1, result.Rows[r]);
  dbgCustomQuery->EndUpdate();
}

// Runs before each popup, so the entry follows the sheet and table of that moment. Table names are
// compared without regard to case.
void DatabasePage::ppmDatabasePopup() {
  mnuSelectSession->setVisible(pgDatabaseTables->currentIndex() == 0 && selectedTable_ &&
                               selectedTable_->TableName().compare(QLatin1String("SessionInfo"), Qt::CaseInsensitive) ==
                                   0);
}

void DatabasePage::mnuResizeGridClick() {
  if (pgDatabaseTables->currentIndex() == 0) {
    AutoSizeDBGridColumns(*dbgSelectedTable, 0);
    return;
  }
  // The query grid is measured cell by cell, titles included. The widest text sets the column,
  // with 4 pixels spare: 60 pixels of text give a width of 64.
  const QFontMetrics metrics(dbgCustomQuery->font());
  for (int c = 0; c < dbgCustomQuery->ColCount(); ++c) {
    int widest = 0;
    for (int r = 0; r < dbgCustomQuery->RowCount(); ++r)
      widest = std::max(widest, metrics.horizontalAdvance(dbgCustomQuery->Cells(c, r)));
    dbgCustomQuery->SetColWidths(c, widest + 4);
  }
}

bool DatabasePage::Restoring() const { return btnSelectDatabase->text() != kRestore; }

void DatabasePage::SetRestoring(bool restoring) { btnSelectDatabase->setText(restoring ? kAbort : kRestore); }

// Restores into the model from the open database, starting from the SessionInfo row that is
// current. The start stays 0.0 when another table is shown, no row is current, or StartDateTime is
// null or an empty string.
void DatabasePage::SelectSession() {
  if (Restoring()) {
    Frame().Ui().ShowMessage(QStringLiteral("Please abort current restore before selecting a different session."));
    return;
  }
  double start = 0.0;
  const int record = dbgSelectedTable->CurrentRecord();
  if (selectedTable_ && selectedTable_->TableName().compare(QLatin1String("SessionInfo"), Qt::CaseInsensitive) == 0 &&
      record >= 0) {
    const SqliteValue value = dbgSelectedTable->Value(record, QStringLiteral("StartDateTime"));
    if (!value.IsNull() && !(std::holds_alternative<QString>(value) && std::get<QString>(value).isEmpty()))
      start = ValueAsDouble(value);
  }
  SetRestoring(true);
  // An earlier abort leaves this flag set, and it could end the new load at once.
  PageSession().AbortSessionRestore = false;
  {
    // The drain may not decode into the half-built model; only this restore's own pause is let go.
    const FeedInputPause pause;
    // Declared after the pause and so destroyed before it: the busy flag falls while the input is
    // still paused, and the pause ends last.
    const InputBusyScope busy(Frame().Context());
    StatusProgress progress(Frame());
    try {
      ClearCompetitors(PageSession());
      LoadSessionFromDatabase(PageSession(), progress, false, start);
      // Length 2 is the least at which entry 1 exists, and the competitor index it holds must be
      // in range before it is used to index LiveCompetitors.
      if (PageSession().RankOrder.Length() >= 2 &&
          PageSession().LiveCompetitors.InRange(PageSession().RankOrder[1].CompetitorIndex))
        UpdateRaceProjection(PageSession(), PageSession().LiveCompetitors[PageSession().RankOrder[1].CompetitorIndex]);
    } catch (const std::exception& error) {
      Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
    }
  }
  // Reached after success, abort and a caught error alike, so the button cannot stay on the abort
  // caption.
  SetRestoring(false);
  // Events ran during the load, so the table and the database are tested again here.
  if (selectedTable_ && DatabaseOpen()) dbgSelectedTable->Refresh();
}

// One button with two roles. During a restore a click raises the abort flag and resets the
// caption; the load itself ends further down the call stack. Otherwise the click hands over to the
// main window's restore action.
void DatabasePage::btnSelectDatabaseClick() {
  if (Restoring()) {
    PageSession().AbortSessionRestore = true;
    SetRestoring(false);
    return;
  }
  SetupMainWindow* main = Frame().Main();
  QAction* restore = main ? main->Item(QStringLiteral("mnuRestoreSession")) : nullptr;
  // Leaves before the table is dropped or the caption changes, so without the action the page
  // stays as it was.
  if (!restore) return;
  // The main window's restore takes the input pause and the busy flag and rebuilds every window; the
  // shown table is let go while the database under it is replaced.
  DropTable();
  SetRestoring(true);
  // trigger() runs directly connected slots before it returns, so the abort caption stands for as
  // long as they work.
  restore->trigger();
  SetRestoring(false);
  // The database may be another one now. The grid stays empty until a table is picked; picking the
  // name already shown works too, as textActivated fires for it.
  tabDatabaseShow();
}

// Adds the rows of a chosen file to the open database. An empty file name means the choice was
// cancelled.
void DatabasePage::MergeSessions() {
  if (!DatabaseOpen()) return;
  FileChoice choice;
  choice.mode = FileChoice::Mode::Open;
  choice.title = QStringLiteral("Merge Sessions");
  choice.defaultExtension = QStringLiteral(".abs");
  choice.filter = QStringLiteral("Database Files|*.abs|All Files|*.*");
  const QString file = Frame().Ui().ChooseFile(choice);
  if (file.isEmpty()) return;
  QWidget* dialog = window();
  try {
    const MergeResult result = MergeSessionDatabase(
        *SessionDb().TnSDatabase, file, [dialog](const QString& caption) { dialog->setWindowTitle(caption); });
    // Missing tables and failures do not cut the report short: each gets its own message, and the
    // closing message depends on the number of rows added.
    for (const QString& table : result.MissingTables)
      Frame().Ui().ShowMessage(QStringLiteral("ERROR, could not find table ") + table);
    dialog->setWindowTitle(result.Caption);
    for (const QString& failure : result.Failures) Frame().Ui().ShowMessage(failure);
    if (result.Rows == 0)
      Frame().Ui().ShowMessage(QStringLiteral("Nothing merged: ") + file + QStringLiteral(" added no rows."));
    else
      Frame().Ui().ShowMessage(QStringLiteral("Database merged."));
  } catch (const std::exception& error) {
    Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
  }
  // Also runs after a caught error, since some rows may have been added before it.
  if (selectedTable_) dbgSelectedTable->Refresh();
}
