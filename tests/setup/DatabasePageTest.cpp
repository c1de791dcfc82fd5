/*
 * Tests merging, querying and cleaning session databases, first through the core functions and
 * then through the setup window's database page. Each fixture test gets real SQLite files in a
 * temporary folder: one open database and a second file to merge into it. The page fixture adds a
 * setup window that works on the same open database, with scripted answers in place of dialogs.
 * Most checks read the tables back by SQL, so they see what was stored and not just what the page
 * shows.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "setup/DatabasePage.h"
#include "setup/GeneralPage.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "setup/core/DatabaseTools.h"
#include "widgets/DataGrid.h"
#include "widgets/StringGrid.h"

namespace {

// Returns the first column of every row as text. Row order is whatever the query yields, so
// comparisons of several rows need an ORDER BY.
QStringList Column(SqliteDatabase& db, const QString& sql) {
  QStringList values;
  SqliteStatement st(db, sql);
  while (st.Step()) values << st.Text(0);
  return values;
}

// Two small session files: the open one and one to merge, whose IDX numbers collide.
class SessionFiles : public ::testing::Test {
 protected:
  // The two Competitors tables differ on purpose: Name and Number stand in opposite order, Extra
  // exists only in the open file and Tyres only in the other. A merge that copied by position
  // would swap names and numbers. Weather exists only in the other file, which gives the merge a
  // table it has nowhere to put.
  void SetUp() override {
    open.Open(dir.filePath("open.abs"));
    open.Exec(
        "CREATE TABLE SessionInfo (IDX INTEGER PRIMARY KEY, SessionCode TEXT, StartDateTime DOUBLE);"
        "CREATE TABLE Competitors (IDX INTEGER PRIMARY KEY, Number TEXT, Name TEXT, Extra TEXT);"
        "INSERT INTO SessionInfo VALUES (1, 'R1', 45000.5);"
        "INSERT INTO Competitors VALUES (1, '7', 'Open Seven', 'x');");
    // A local object, so this file is closed again when SetUp ends and a test can attach it by
    // name.
    SqliteDatabase other(dir.filePath("other.abs"));
    other.Exec(
        "CREATE TABLE Competitors (IDX INTEGER PRIMARY KEY, Name TEXT, Number TEXT, Tyres TEXT);"
        "CREATE TABLE Weather (IDX INTEGER PRIMARY KEY, AirTemp DOUBLE);"
        "CREATE TABLE SessionInfo (IDX INTEGER PRIMARY KEY, SessionCode TEXT, StartDateTime DOUBLE);"
        "INSERT INTO Competitors VALUES (1, 'Merged One', '11', 'soft');"
        "INSERT INTO Competitors VALUES (2, 'Merged Two', '12', 'hard');"
        "INSERT INTO SessionInfo VALUES (1, 'Q2', 44999.25);");
  }

  QTemporaryDir dir;
  SqliteDatabase open;
};

// The main merge case: fields are matched by name, fields that only one side has are left out, and
// colliding IDX values are replaced by the next free ones.
TEST_F(SessionFiles, MergeCopiesSharedFieldsWithNewNumbersAndReportsMissingTables) {
  QStringList captions;
  const MergeResult result = MergeSessionDatabase(open, dir.filePath("other.abs"),
                                                  [&captions](const QString& caption) { captions << caption; });
  EXPECT_EQ(result.MissingTables, QStringList{"Weather"});
  EXPECT_TRUE(result.Failures.isEmpty());
  // Two competitors and one session row; Weather is counted as missing, not as rows.
  EXPECT_EQ(result.Rows, 3);
  // The progress callback is called once for each table that is merged, so Weather does not
  // appear.
  EXPECT_EQ(captions, (QStringList{"Processing Competitors", "Processing SessionInfo"}));
  // In SQL, joining text with NULL gives NULL. Without IFNULL the merged rows, whose Extra was
  // never filled, would come back empty instead of ending in "-".
  EXPECT_EQ(
      Column(open,
             "SELECT IDX || ':' || Number || ':' || Name || ':' || IFNULL(Extra, '-') FROM Competitors ORDER BY IDX"),
      (QStringList{"1:7:Open Seven:x", "2:11:Merged One:-", "3:12:Merged Two:-"}));
  EXPECT_EQ(Column(open, "SELECT SessionCode FROM SessionInfo ORDER BY IDX"), (QStringList{"R1", "Q2"}));
  EXPECT_TRUE(result.Caption.startsWith("Database " + dir.filePath("other.abs") + " merged with current database "));
  // Detached again: a second merge works (and doubles the rows, as nothing prevents it).
  EXPECT_EQ(MergeSessionDatabase(open, dir.filePath("other.abs")).Rows, 3);
}

// A session file damaged on disk: its session row on a sound page, the leaves of its cars' table
// broken after it. A file of other bytes is no database at all.
void WriteBrokenSessionFile(const QString& file) {
  {
    // The inner block closes the database before its file is reopened below as raw bytes.
    SqliteDatabase db(file);
    db.Exec(
        "CREATE TABLE SessionInfo (IDX INTEGER PRIMARY KEY, SessionCode TEXT, StartDateTime DOUBLE);"
        "CREATE TABLE Competitors (IDX INTEGER PRIMARY KEY, Number TEXT, Name TEXT);"
        "INSERT INTO SessionInfo VALUES (1, 'Q3', 45001.75);");
    // One transaction covers all 300 inserts, which spares a commit for each row. Names of 60
    // letters make the table large enough to spread over several leaf pages.
    SqliteTransaction transaction(db);
    for (int i = 0; i < 300; ++i)
      db.Exec(
          QStringLiteral("INSERT INTO Competitors (Number, Name) VALUES ('%1', '%2')").arg(i).arg(QString(60, 'n')));
    transaction.Commit();
    // Moves anything still in the write-ahead log into the file itself; the damage below is done
    // to that file's own bytes, and a log left beside it could still supply sound pages.
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  QFile bytes(file);
  // An ASSERT returns from the function it stands in, which is why these writers must return void.
  ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
  // Makes sure that pages are left to break after the first three.
  ASSERT_GT(bytes.size(), 6 * 4096);
  // Pages are counted from 0 here, so the loop starts at the fourth, at byte 12288, and leaves the
  // first three readable. Sixteen bytes at the start of a page cover its b-tree header, which
  // makes the page unreadable as part of a table. The condition takes whole pages only.
  for (qint64 page = 3; (page + 1) * 4096 <= bytes.size(); ++page) {
    bytes.seek(page * 4096);
    bytes.write(QByteArray(16, '\x5a'));
  }
}
void WriteNoDatabase(const QString& file) {
  QFile junk(file);
  // Filler from the first byte on, so the header that marks a SQLite file is absent.
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(8192, 'j'));
}

// A damaged file is refused before any row is merged, by a message that names it; the open
// database keeps what it had.
TEST_F(SessionFiles, ADamagedFileIsRefusedBeforeAnyRowIsMerged) {
  // Both kinds of damage go through the same checks. They fail in different ways inside SQLite,
  // yet the caller must see the same exception type and wording.
  const struct {
    const char* damage;
    void (*make)(const QString&);
  } cases[] = {{"broken pages", &WriteBrokenSessionFile}, {"no database at all", &WriteNoDatabase}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    // The first two letters of the label make the file name: "broken pages" gives damaged-br.abs
    // and "no database at all" gives damaged-no.abs. Labels added here need different first
    // letters, or two cases would share one file.
    const QString file = dir.filePath(QStringLiteral("damaged-%1.abs").arg(QString::fromLatin1(c.damage).left(2)));
    c.make(file);
    try {
      (void)MergeSessionDatabase(open, file);
      // Reached only when nothing was thrown; without it a merge that went through would skip the
      // checks in the handler unnoticed.
      ADD_FAILURE() << "merged";
    } catch (const EDatabaseError& error) {
      EXPECT_TRUE(error.Message().startsWith("The database " + file + " is damaged (")) << error.what();
      EXPECT_TRUE(error.Message().contains("nothing was merged")) << error.what();
    }
    EXPECT_EQ(Column(open, "SELECT SessionCode FROM SessionInfo ORDER BY IDX"), QStringList{"R1"});
    EXPECT_EQ(Column(open, "SELECT Number FROM Competitors ORDER BY IDX"), QStringList{"7"});
    // Detached again: a sound file still merges.
    EXPECT_EQ(MergeSessionDatabase(open, dir.filePath("other.abs")).Rows, 3);
    // Takes out the rows of the sound merge just done, so that the next case again starts from one
    // session and one car, as the checks above expect.
    open.Exec("DELETE FROM SessionInfo WHERE IDX > 1; DELETE FROM Competitors WHERE IDX > 1");
  }
}

// Whether a query shows rows is decided by the typed text: capital SELECT opens a result, anything
// else runs as a statement. The same choice picks the error message.
TEST_F(SessionFiles, TablesAndTypedQueries) {
  // SessionInfo was created first and is listed first; sorting by name would turn the two round.
  EXPECT_EQ(DatabaseTableNames(open), (QStringList{"SessionInfo", "Competitors"}));
  EXPECT_TRUE(ShowsRows("SELECT * FROM Competitors"));
  EXPECT_FALSE(ShowsRows("select * from Competitors"));

  QueryRows rows = RunCustomQuery(open, "SELECT Number, Name FROM Competitors");
  ASSERT_TRUE(rows.Ok);
  EXPECT_EQ(rows.Titles, (QStringList{"Number", "Name"}));
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(rows.Rows[0], (QStringList{"7", "Open Seven"}));
  // Lower case runs as a statement: no rows shown.
  rows = RunCustomQuery(open, "select * from Competitors");
  EXPECT_TRUE(rows.Ok);
  EXPECT_FALSE(rows.HasRows);
  EXPECT_TRUE(rows.Rows.empty());
  // A failing SELECT reports an error in opening, while the failing DROP below reports one in
  // executing.
  EXPECT_EQ(RunCustomQuery(open, "SELECT nothing FROM nowhere").Message,
            "Error opening SQL Query. Please confirm Query.");
  EXPECT_EQ(RunCustomQuery(open, "DROP TABLE nowhere").Message, "Error executing SQL Query. Please confirm Query.");
}

// Cleaning takes a folder, name patterns and a list of files in use, and returns the files that
// may go. Here race.abs and live.log are in use, and keep.txt matches no pattern.
TEST(DatabaseCleaning, OldFilesButNeverThoseInUse) {
  QTemporaryDir dir;
  for (const char* name :
       {"a.log", "b.log", "live.log", "race.abs", "race.abs-wal", "old.abs", "old.bin", "keep.txt"}) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(FolderWithSeparator(dir.path()), dir.path() + "/");
  EXPECT_EQ(FolderWithSeparator(dir.path() + "/"), dir.path() + "/");
  // Built from the open database and the current log; both would match the patterns used below.
  const QStringList inUse = FilesInUse(dir.filePath("race.abs"), dir.filePath("live.log"));
  // Reduces full paths to file names, as the temporary folder's path differs from run to run.
  const auto names = [](const QStringList& files) {
    QStringList result;
    for (const QString& file : files) result << file.mid(file.lastIndexOf('/') + 1);
    return result;
  };
  // The typed folder without its separator still names the folder, not its parent.
  EXPECT_EQ(names(FilesToClean(dir.path(), {"*.log"}, inUse)), (QStringList{"a.log", "b.log"}));
  // race.abs is held back as in use, and race.abs-wal matches neither pattern because its name
  // goes on after "abs".
  EXPECT_EQ(names(FilesToClean(dir.path() + "/", {"*.abs", "*.bin"}, inUse)), (QStringList{"old.abs", "old.bin"}));
  // An empty folder name gives an empty list, so a blank setting cleans no folder at all.
  EXPECT_TRUE(FilesToClean(QString(), {"*.log"}, inUse).isEmpty());
}

// Adds the whole setup window to the two files. The page under test is reached through its frame,
// as in the program, and its questions and file choices are answered by the scripted ui.
class DatabasePageTest : public SessionFiles {
 protected:
  void SetUp() override {
    SessionFiles::SetUp();
    // The global must point to the open database before the frame is built and shown, as the page
    // takes its tables from there.
    SessionDb().TnSDatabase = &open;
    // The frame takes ownership through the unique_ptr below; main is kept as a plain pointer and
    // is valid only while the frame lives.
    main = new FakeMain;
    frame = std::make_unique<TfrmSetup>(context, std::unique_ptr<SetupMainWindow>(main));
    frame->show();
    frame->FormShow();
    page = qobject_cast<DatabasePage*>(frame->Page(QStringLiteral("tabDatabase")));
    ASSERT_NE(page, nullptr);
    frame->ShowPage(QStringLiteral("tabDatabase"));
  }
  void TearDown() override {
    // The frame goes first, while the database it uses is still reachable. The global is cleared
    // afterwards, because it points to a member of this fixture that is about to be destroyed.
    frame.reset();
    SessionDb().TnSDatabase = nullptr;
  }
  // Sets the text and then calls the change handler directly, so the table is opened without a
  // user's choice in the list.
  void Choose(const char* table) {
    page->cbxTables->setCurrentText(QString::fromLatin1(table));
    page->cbxTablesChange();
  }

  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  // Built from the members above, so it has to stay below them. The frame is declared later still
  // and so would also be destroyed before them.
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  FakeMain* main = nullptr;
  std::unique_ptr<TfrmSetup> frame;
  DatabasePage* page = nullptr;
};

TEST_F(DatabasePageTest, TablesOpenEditableAndSelectSessionOnlyForSessionInfo) {
  EXPECT_EQ(page->cbxTables->count(), 2);
  // The handler decides the menu item's visibility each time the menu opens, so it is called again
  // after every change of table or tab.
  page->ppmDatabasePopup();
  EXPECT_FALSE(page->mnuSelectSession->isVisible());  // no table opened yet
  Choose("Competitors");
  page->ppmDatabasePopup();
  EXPECT_FALSE(page->mnuSelectSession->isVisible());
  ASSERT_EQ(page->dbgSelectedTable->RecordCount(), 1);
  const int name = page->dbgSelectedTable->ColumnOfField("Name");
  EXPECT_EQ(page->dbgSelectedTable->DisplayText(0, name), "Open Seven");

  // A typed cell goes to the table at once; a number field refuses text.
  const QModelIndex cell = page->dbgSelectedTable->model()->index(0, name);
  EXPECT_TRUE(page->dbgSelectedTable->model()->flags(cell) & Qt::ItemIsEditable);
  // The edit is written without a separate save step, which the query on the next line confirms in
  // the database itself.
  EXPECT_TRUE(page->dbgSelectedTable->model()->setData(cell, "Edited Seven"));
  EXPECT_EQ(Column(open, "SELECT Name FROM Competitors"), QStringList{"Edited Seven"});
  const QModelIndex idx = page->dbgSelectedTable->model()->index(0, page->dbgSelectedTable->ColumnOfField("IDX"));
  // The refusal has three signs: setData returns false, one message is shown, and the stored
  // number is unchanged.
  EXPECT_FALSE(page->dbgSelectedTable->model()->setData(idx, "seven"));
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_EQ(Column(open, "SELECT IDX FROM Competitors"), QStringList{"1"});
  const QImage grab = frame->grab().toImage();
  EXPECT_TRUE(grab.save(testsupport::PicturePath(QStringLiteral("setup-database.png"))));
  ASSERT_TRUE(page->dbgSelectedTable->InsertRecord());
  EXPECT_EQ(page->dbgSelectedTable->RecordCount(), 2);
  // The inserted record becomes the current one: index 1, after the single car at index 0.
  EXPECT_EQ(page->dbgSelectedTable->CurrentRecord(), 1);

  Choose("SessionInfo");
  page->ppmDatabasePopup();
  EXPECT_TRUE(page->mnuSelectSession->isVisible());
  // Index 1 is the custom query tab. SessionInfo is still the chosen table there, yet the item
  // hides, so the visible tab counts as well as the table.
  page->pgDatabaseTables->setCurrentIndex(1);
  page->ppmDatabasePopup();
  EXPECT_FALSE(page->mnuSelectSession->isVisible());
}

// "Resize Grid" fits each column of the open table to its widest value (titles not measured); a
// column with nothing to show closes.
TEST_F(DatabasePageTest, ResizeGridFitsTheTableColumnsToTheirValues) {
  // Replaces the 'x' from SetUp, leaving Extra without a value to show in its only row.
  open.Exec("UPDATE Competitors SET Extra = ''");
  Choose("Competitors");
  DataGrid& grid = *page->dbgSelectedTable;
  const int name = grid.ColumnOfField("Name"), number = grid.ColumnOfField("Number");
  const int extra = grid.ColumnOfField("Extra");
  // Without this, a column that was closed from the start would satisfy the final check.
  ASSERT_GT(grid.ColumnWidth(extra), 0);
  page->mnuResizeGrid->trigger();
  const QFontMetrics metrics(grid.font());
  // Expected widths are measured in the grid's own font, plus 5 pixels, so the test does not
  // depend on the fonts of the machine. The next check uses "7", which is narrower than its title
  // "Number": measuring titles too would make that column wider.
  EXPECT_EQ(grid.ColumnWidth(name), metrics.horizontalAdvance("Open Seven") + 5);
  EXPECT_EQ(grid.ColumnWidth(number), metrics.horizontalAdvance("7") + 5);
  EXPECT_EQ(grid.ColumnWidth(extra), 0);
}

TEST_F(DatabasePageTest, DeleteRecordDefaultsToCancelAndDeletesOnlyOnOk) {
  Choose("Competitors");
  ASSERT_TRUE(page->dbgSelectedTable->InsertRecord());
  ASSERT_EQ(page->dbgSelectedTable->RecordCount(), 2);
  // The insert made the new record current, so the selection goes back to the first car, the one
  // whose deletion is checked.
  page->dbgSelectedTable->SetCurrentRecord(0);
  auto* del = page->findChild<QToolButton*>(QStringLiteral("nbDelete"));
  ASSERT_NE(del, nullptr);

  // Unanswered, the question takes its default: nothing is deleted.
  del->click();
  EXPECT_EQ(ui.questions, QStringList{"Delete record?"});
  EXPECT_EQ(page->dbgSelectedTable->RecordCount(), 2);
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors WHERE Name = 'Open Seven'"), QStringList{"1"});

  // An explicit Cancel must leave the same two records as the default answer did.
  ui.okCancel = {false};
  del->click();
  EXPECT_EQ(page->dbgSelectedTable->RecordCount(), 2);

  ui.okCancel = {true};
  del->click();
  EXPECT_EQ(page->dbgSelectedTable->RecordCount(), 1);
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors WHERE Name = 'Open Seven'"), QStringList{"0"});
  // Three clicks, three questions: an earlier refusal or default is not remembered.
  EXPECT_EQ(ui.questions.size(), 3);
}

TEST_F(DatabasePageTest, CustomQueryShowsRowsOnlyForCapitalSelect) {
  // The query edit stands on this tab.
  page->pgDatabaseTables->setCurrentIndex(1);
  page->edtCustomQuery->setText("SELECT Number, Name FROM Competitors");
  QTest::keyClick(page->edtCustomQuery, Qt::Key_Return);
  // Row 0 of the result grid holds the field titles and the data starts at row 1.
  EXPECT_EQ(page->dbgCustomQuery->Rows(0), (QStringList{"Number", "Name"}));
  EXPECT_EQ(page->dbgCustomQuery->Rows(1), (QStringList{"7", "Open Seven"}));
  page->edtCustomQuery->setText("SELECT bogus");
  QTest::keyClick(page->edtCustomQuery, Qt::Key_Return);
  // No table is named, so the column cannot be resolved and opening the query fails.
  EXPECT_EQ(ui.messages.last(), "Error opening SQL Query. Please confirm Query.");
  EXPECT_EQ(page->dbgCustomQuery->Rows(1), (QStringList{"7", "Open Seven"}));  // the last rows stay
  page->edtCustomQuery->setText("UPDATE Competitors SET Name = 'Via Query'");
  QTest::keyClick(page->edtCustomQuery, Qt::Key_Return);
  EXPECT_EQ(Column(open, "SELECT Name FROM Competitors"), QStringList{"Via Query"});
  // Still the one message from the failed SELECT; the UPDATE ran without a word.
  EXPECT_EQ(ui.messages.size(), 1);
}

// Walks through merge outcomes and then cleaning in one sequence, so later counts build on earlier
// steps: the first merge brings Competitors to 3 and SessionInfo to 2, and everything after it
// must leave those counts alone.
TEST_F(DatabasePageTest, MergeAndCleanAskFirst) {
  // The scripted answer to the page's file dialog.
  ui.files = {dir.filePath("other.abs")};
  page->btnMergeSessions->click();
  // The missing table is reported as an error, but the other tables are merged all the same and
  // the final message follows.
  EXPECT_EQ(ui.messages, (QStringList{"ERROR, could not find table Weather", "Database merged."}));
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors"), QStringList{"3"});
  // A damaged file is told by name, with nothing merged.
  ui.messages.clear();
  WriteBrokenSessionFile(dir.filePath("broken.abs"));
  ui.files = {dir.filePath("broken.abs")};
  page->btnMergeSessions->click();
  ASSERT_EQ(ui.messages.size(), 1) << ui.messages.join('\n').toStdString();
  EXPECT_TRUE(ui.messages[0].startsWith("The database " + dir.filePath("broken.abs") + " is damaged ("))
      << ui.messages[0].toStdString();
  // Unchanged from the first merge, even though the damaged file has a readable session row that
  // could have been copied.
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors"), QStringList{"3"});
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM SessionInfo"), QStringList{"2"});
  // The open database itself is refused before anything starts; a file of empty tables merges nothing
  // and says so.
  ui.messages.clear();
  ui.files = {dir.filePath("open.abs")};
  page->btnMergeSessions->click();
  EXPECT_EQ(ui.messages, QStringList{"Database " + dir.filePath("open.abs") +
                                     " is the open session database: choose another database to merge."});
  {
    // Its one table also exists in the open database, so no missing table is reported and the
    // message about no added rows stands alone. The block closes the file before the merge uses
    // it.
    SqliteDatabase empty(dir.filePath("empty.abs"));
    empty.Exec("CREATE TABLE Competitors (IDX INTEGER PRIMARY KEY, Number TEXT);");
  }
  ui.messages.clear();
  ui.files = {dir.filePath("empty.abs")};
  page->btnMergeSessions->click();
  EXPECT_EQ(ui.messages, QStringList{"Nothing merged: " + dir.filePath("empty.abs") + " added no rows."});
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors"), QStringList{"3"});

  auto* general = qobject_cast<GeneralPage*>(frame->Page("tabGeneral"));
  ASSERT_NE(general, nullptr);
  ui.files = {dir.path()};
  general->btnLogPath->click();
  EXPECT_EQ(ui.questions.last(), "Directory to save Log (*.log) file");
  // The chosen folder gets its trailing separator when it is put into the edit.
  EXPECT_EQ(general->edtLogPath->text(), dir.path() + "/");
  general->btnDatabasePath->click();              // cancelled: the edit keeps its text
  general->edtDatabasePath->setText(dir.path());  // no separator typed
  ui.yesNo = {false};
  general->btnDeleteSessionFiles->click();
  // A No leaves other.abs in place; the same click answered with Yes then removes it.
  EXPECT_EQ(ui.questions.last(), "Delete old Session files (*.abs, *.bin)?");
  EXPECT_TRUE(QFile::exists(dir.filePath("other.abs")));
  ui.yesNo = {true};
  general->btnDeleteSessionFiles->click();
  EXPECT_FALSE(QFile::exists(dir.filePath("other.abs")));
  EXPECT_TRUE(QFile::exists(dir.filePath("open.abs")));  // the open session database stays
  // The open database still answers with its three cars after the cleaning, so its contents
  // survived along with its file.
  EXPECT_EQ(Column(open, "SELECT COUNT(*) FROM Competitors"), QStringList{"3"});

  // No restore runs: the restore button only asks the main window's command, which has none here.
  page->btnSelectDatabase->click();
  EXPECT_EQ(page->btnSelectDatabase->text(), "Restore Session");
}

}  // namespace
