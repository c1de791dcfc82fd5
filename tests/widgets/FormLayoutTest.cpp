/*
 * Tests how a window's layout is saved to an ini file and restored from it. SaveFormLayout walks
 * the controls of a window and writes their values under keys made from object names;
 * LoadFormLayout finds them again by the same names, so the saved and the loaded window must be
 * named alike. Most tests save one window, load the file into a fresh one and compare. Others
 * write the keys by hand to reach cases such as a shared menu section, a missing section or a
 * screen that is gone. Data grids keep their columns in a separate file, and string grids have
 * their own pair of functions.
 */
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"

namespace {

// Answers nothing, remembers the messages.
class RecordingUi : public SessionUi {
 public:
  void ShowMessage(const QString& text) override { messages << text; }
  QStringList messages;
};

// A window with one control of every kind the layout keeps.
struct TestForm {
  // Held by value, while the controls are its children on the heap. They are deleted with it, so
  // the raw pointers below are good for as long as the TestForm lives.
  QWidget form;
  QMenuBar* menuBar;
  QAction* actShowGrid;
  QAction* actRadioA;
  QAction* actRadioB;
  QCheckBox* chkAuto;
  QLineEdit* edtName;
  QTimer* tmrRefresh;
  QComboBox* cbxList;
  QButtonGroup* rgpMode;
  QRadioButton* rbExtra;
  CheckListBox* clbClasses;
  StringGrid* sgdResults;
  QFrame* pnlTop;
  Shape* shpLamp;
  DataGrid* dbgFlags;

  explicit TestForm(const QString& name = "frmTest") {
    // The name doubles as the window's section in the ini file, as in ReadString("frmTest", ...),
    // so two forms share a saved layout by having the same name.
    form.setObjectName(name);
    auto* layout = new QVBoxLayout(&form);
    menuBar = new QMenuBar(&form);
    QMenu* options = menuBar->addMenu("Options");
    options->setObjectName("mnuOptions");
    actShowGrid = options->addAction("Show Grid");
    actShowGrid->setObjectName("mnuShowGrid");
    actShowGrid->setCheckable(true);
    auto* group = new QActionGroup(options);
    actRadioA = options->addAction("A");
    actRadioA->setObjectName("mnuRadioA");
    actRadioB = options->addAction("B");
    actRadioB->setObjectName("mnuRadioB");
    for (QAction* a : {actRadioA, actRadioB}) {
      a->setCheckable(true);
      group->addAction(a);
    }
    actRadioA->setChecked(true);
    chkAuto = new QCheckBox("Auto", &form);
    chkAuto->setObjectName("chkAuto");
    edtName = new QLineEdit(&form);
    edtName->setObjectName("edtName");
    tmrRefresh = new QTimer(&form);
    tmrRefresh->setObjectName("tmrRefresh");
    tmrRefresh->setInterval(1000);
    cbxList = new QComboBox(&form);
    cbxList->setObjectName("cbxList");
    rgpMode = new QButtonGroup(&form);
    rgpMode->setObjectName("rgpMode");
    // These buttons get no object names. Their state is kept through the named group, as the index
    // of the checked button.
    for (int i = 0; i < 3; ++i) {
      auto* b = new QRadioButton(QString::number(i), &form);
      rgpMode->addButton(b);
      layout->addWidget(b);
    }
    rbExtra = new QRadioButton("Extra", &form);
    rbExtra->setObjectName("rbExtra");
    clbClasses = new CheckListBox(&form);
    clbClasses->setObjectName("clbClasses");
    sgdResults = new StringGrid(&form);
    sgdResults->setObjectName("sgdResults");
    pnlTop = new QFrame(&form);
    pnlTop->setObjectName("pnlTop");
    shpLamp = new Shape(&form);
    shpLamp->setObjectName("shpLamp");
    dbgFlags = new DataGrid(&form);
    dbgFlags->setObjectName("dbgFlags");
    for (QWidget* w : std::initializer_list<QWidget*>{chkAuto, edtName, cbxList, rbExtra, clbClasses, sgdResults,
                                                      pnlTop, shpLamp, dbgFlags})
      layout->addWidget(w);
    form.setGeometry(120, 140, 500, 600);
  }
};

class FormLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

// The rectangle around all screens. It starts out empty, and uniting an empty rectangle with a
// screen gives that screen, so the first one needs no special case.
QRect DesktopRect() {
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->geometry());
  return desktop;
}

}  // namespace

TEST_F(FormLayoutTest, ControlsComeBackAsSaved) {
  {
    // This block ends the life of the first form and its IniFile before the load, so what comes
    // back can come from the file alone.
    TestForm saved;
    saved.actShowGrid->setChecked(true);
    saved.actRadioB->setChecked(true);
    saved.chkAuto->setChecked(true);
    saved.edtName->setText("Sebring 12");
    saved.tmrRefresh->setInterval(250);
    saved.cbxList->addItems({"a", "b", "x,y"});
    saved.cbxList->setCurrentIndex(1);
    saved.rgpMode->buttons()[2]->setChecked(true);
    // rbExtra is outside rgpMode, and Qt keeps grouped buttons apart from the ungrouped ones
    // beside them. Checking it leaves button 2 of the group checked, so both states can be saved.
    saved.rbExtra->setChecked(true);
    saved.clbClasses->AddItem("GTP", true);
    saved.clbClasses->AddItem("GTD", false);
    QFont font("Arial", 14);
    font.setBold(true);
    font.setItalic(true);
    saved.sgdResults->SetFont(font);
    saved.sgdResults->SetFontColor(clNavy);
    saved.shpLamp->SetBrushColor(clRed);
    IniFile ini(Path("settings.ini"));
    SaveFormLayout(saved.form, ini, true);
    // The marker also follows the last item. This is how the loader tells such a text from a list
    // parted by commas, and why "x,y" stays one item.
    EXPECT_EQ(ini.ReadString("frmTest", "cbxList_Items"), "a<CRLF>b<CRLF>x,y<CRLF>");
    // The form was never shown, so it counts as not visible.
    EXPECT_EQ(ini.ReadString("frmTest", "Visible"), "0");
    EXPECT_EQ(ini.ReadString("frmTest", "Docked"), "0");
    // Bold and italic together are written as 3, and below clRed is written as 255: fonts and
    // colours go into the file as plain integers.
    EXPECT_EQ(ini.ReadInteger("sgdResults", "FontStyle"), 3);
    EXPECT_EQ(ini.ReadInteger("shpLamp", "BrushColor"), 255);
  }
  ASSERT_TRUE(QFile::exists(Path("settings.ini")));  // written to disk by the save

  TestForm loaded;
  // The spies are set up before the load, since they count just what is emitted after that. The
  // check box has to change without its toggled signal, while the action is watched for triggered,
  // which setChecked does not emit.
  QSignalSpy clicks(loaded.chkAuto, &QCheckBox::toggled);
  QSignalSpy triggered(loaded.actShowGrid, &QAction::triggered);
  IniFile ini(Path("settings.ini"));
  LoadFormLayout(loaded.form, ini);
  EXPECT_TRUE(loaded.actShowGrid->isChecked());
  EXPECT_TRUE(loaded.actRadioB->isChecked());
  EXPECT_FALSE(loaded.actRadioA->isChecked());
  EXPECT_TRUE(loaded.chkAuto->isChecked());
  EXPECT_EQ(clicks.count(), 0);  // restoring a check box is not a click
  EXPECT_EQ(triggered.count(), 0);
  EXPECT_EQ(loaded.edtName->text(), "Sebring 12");
  EXPECT_EQ(loaded.tmrRefresh->interval(), 250);
  ASSERT_EQ(loaded.cbxList->count(), 3);
  EXPECT_EQ(loaded.cbxList->itemText(2), "x,y");  // an item holding a comma stays whole
  EXPECT_EQ(loaded.cbxList->currentText(), "b");
  EXPECT_EQ(loaded.rgpMode->buttons().indexOf(loaded.rgpMode->checkedButton()), 2);
  EXPECT_TRUE(loaded.rbExtra->isChecked());
  // A check list without items takes them from its section's keys.
  ASSERT_EQ(loaded.clbClasses->count(), 2);
  EXPECT_EQ(loaded.clbClasses->item(0)->text(), "GTP");
  EXPECT_TRUE(loaded.clbClasses->Checked(0));
  EXPECT_FALSE(loaded.clbClasses->Checked(1));
  EXPECT_EQ(loaded.sgdResults->Font().family(), "Arial");
  EXPECT_EQ(loaded.sgdResults->Font().pointSize(), 14);
  EXPECT_TRUE(loaded.sgdResults->Font().bold() && loaded.sgdResults->Font().italic());
  EXPECT_EQ(loaded.sgdResults->FontColor(), clNavy);
  EXPECT_EQ(loaded.sgdResults->LookOf(1, 1).fontColor, clNavy);
  EXPECT_EQ(loaded.shpLamp->BrushColor(), clRed);
}

TEST_F(FormLayoutTest, SharedMenuSectionAndTheWindowsOwnKeys) {
  IniFile ini(Path("template.ini"));
  // Both marks stand in the shared Menu section, and the window's own section contradicts one of
  // them. mnuRadioB has no key of its own there, so the shared value holds for it.
  ini.WriteBool("Menu", "mnuShowGrid", true);
  ini.WriteBool("Menu", "mnuRadioB", true);
  ini.WriteBool("frmTest", "mnuShowGrid", false);
  TestForm form;
  LoadFormLayout(form.form, ini);
  EXPECT_FALSE(form.actShowGrid->isChecked());  // the window's own key wins
  EXPECT_TRUE(form.actRadioB->isChecked());
}

TEST_F(FormLayoutTest, ComboItemsTexts) {
  struct Case {
    const char* text;
    QStringList want;
  };
  // A text with the <CRLF> marker is split at the marker and its commas are kept. Without the
  // marker it is split at commas, unless it begins with one: "a,b,c" gives three items and ",a,b"
  // gives one.
  const Case cases[] = {
      {"a<CRLF>b<CRLF>", {"a", "b"}},
      {"a,b,c", {"a", "b", "c"}},
      {",a,b", {",a,b"}},  // a comma first is no list
      {"one", {"one"}},
      {"x,y<CRLF>z<CRLF>", {"x,y", "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ComboItemsFromText(c.text), c.want) << c.text;
  EXPECT_EQ(ComboItemsText({"a", "b"}), "a<CRLF>b<CRLF>");

  TestForm form;
  // This item must be gone after the load: the saved items replace the list, giving 3 and not 4.
  form.cbxList->addItems({"keep"});
  IniFile ini(Path("hand.ini"));
  ini.WriteString("frmTest", "cbxList_Items", "a,b,c");
  ini.WriteString("frmTest", "cbxList_Text", "B");
  LoadFormLayout(form.form, ini);
  ASSERT_EQ(form.cbxList->count(), 3);
  EXPECT_EQ(form.cbxList->currentIndex(), 1);  // chosen without regard to case
}

TEST_F(FormLayoutTest, WindowStatesAndTheDesktop) {
  const QRect desktop = DesktopRect();
  ASSERT_FALSE(desktop.isEmpty());
  {
    // Minimised: saved as 0, comes back normal at its bounds.
    TestForm form("frmMin");
    form.form.setGeometry(50, 60, 600, 700);
    form.form.show();
    form.form.showMinimized();
    // Lets the change of window state arrive before the save reads it.
    QApplication::processEvents();
    IniFile ini(Path("min.ini"));
    SaveFormLayout(form.form, ini, true);
    // The default of -1 tells a key that was written as 0 from one that is missing.
    EXPECT_EQ(ini.ReadInteger("frmMin", "WindowState", -1), 0);
    EXPECT_EQ(ini.ReadString("frmMin", "Visible"), "1");
    TestForm back("frmMin");
    LoadFormLayout(back.form, ini);
    EXPECT_FALSE(back.form.isMinimized());
    EXPECT_EQ(QRect(back.form.pos(), back.form.size()), QRect(50, 60, 600, 700));
  }
  {
    // Maximised: saved with its normal bounds and 2; comes back maximised over those bounds.
    TestForm form("frmMax");
    form.form.setGeometry(70, 80, 620, 740);
    form.form.show();
    form.form.showMaximized();
    QApplication::processEvents();
    IniFile ini(Path("max.ini"));
    SaveFormLayout(form.form, ini, true);
    EXPECT_EQ(ini.ReadInteger("frmMax", "WindowState"), 2);
    // 70 and 620 are the bounds from before maximising. Saving the maximised ones would leave the
    // window nothing to shrink back to.
    EXPECT_EQ(ini.ReadInteger("frmMax", "Left"), 70);
    EXPECT_EQ(ini.ReadInteger("frmMax", "Width"), 620);
    TestForm back("frmMax");
    LoadFormLayout(back.form, ini);
    back.form.show();
    QApplication::processEvents();
    EXPECT_TRUE(back.form.isMaximized());
    // Going back to normal brings out the bounds that lay under the maximised state.
    back.form.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(back.form.size(), QSize(620, 740));
  }
  {
    // Saved on a screen that is gone: the top-left corner comes back onto the desktop.
    IniFile ini(Path("off.ini"));
    // On a desktop 800 wide that starts at 0, right() is 799 and the saved left is 1299. The
    // window comes back at 0 + 800 - 200 = 600, and its top moves from -400 to 0.
    ini.WriteInteger("frmOff", "Left", desktop.right() + 500);
    ini.WriteInteger("frmOff", "Top", desktop.top() - 400);
    ini.WriteInteger("frmOff", "Width", 200);
    ini.WriteInteger("frmOff", "Height", 100);
    TestForm back("frmOff");
    LoadFormLayout(back.form, ini);
    EXPECT_EQ(back.form.pos(), QPoint(desktop.left() + desktop.width() - 200, desktop.top()));
    // Partly off the desktop is left alone: only the corner is tested.
    back.form.move(desktop.right() - 50, desktop.bottom() - 50);
    KeepFormOnDesktop(back.form);
    EXPECT_EQ(back.form.pos(), QPoint(desktop.right() - 50, desktop.bottom() - 50));
  }
}

TEST_F(FormLayoutTest, WindowKindsMapToTheirStyles) {
  struct Case {
    Qt::WindowFlags flags;
    int formStyle, borderStyle;
  };
  // Staying on top decides the form style: 3 with the hint, 0 without. The border style follows
  // the kind of window: 2 for a normal one, 5 for a tool window, 3 for a dialog and 0 for one
  // without a frame.
  const Case cases[] = {{Qt::Window, 0, 2},
                        {Qt::Tool | Qt::WindowStaysOnTopHint, 3, 5},
                        {Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, 3, 0},
                        {Qt::Dialog, 0, 3}};
  for (const Case& c : cases) {
    QWidget saved(nullptr, c.flags);
    saved.setObjectName("frmKind");
    IniFile ini(Path("kind.ini"));
    SaveFormLayoutToIniFile(saved, ini, true);
    EXPECT_EQ(ini.ReadInteger("frmKind", "FormStyle"), c.formStyle);
    EXPECT_EQ(ini.ReadInteger("frmKind", "BorderStyle"), c.borderStyle);
    // Made with no flags at all, so the type and the hints checked below must have come from the
    // file.
    QWidget loaded;
    loaded.setObjectName("frmKind");
    LoadFormLayout(loaded, ini);
    EXPECT_EQ(loaded.windowType(), saved.windowType());
    EXPECT_EQ(bool(loaded.windowFlags() & Qt::WindowStaysOnTopHint), c.formStyle == 3);
    EXPECT_EQ(bool(loaded.windowFlags() & Qt::FramelessWindowHint), c.borderStyle == 0);
  }
}

TEST_F(FormLayoutTest, MissingSectionLeavesTheWindowAsItWas) {
  TestForm form;
  // The values set here differ from those of a new control, so a load that fell back on defaults
  // for missing keys would show as a change.
  form.chkAuto->setChecked(true);
  form.edtName->setText("x");
  form.cbxList->addItems({"p", "q"});
  form.cbxList->setCurrentIndex(1);
  form.actShowGrid->setChecked(true);
  IniFile ini(Path("empty.ini"));
  const QRect before(form.form.pos(), form.form.size());
  const QFont font = form.form.font();
  LoadFormLayout(form.form, ini);
  EXPECT_EQ(QRect(form.form.pos(), form.form.size()), before);
  EXPECT_EQ(form.form.font(), font);
  EXPECT_TRUE(form.chkAuto->isChecked());
  EXPECT_EQ(form.edtName->text(), "x");
  EXPECT_EQ(form.cbxList->currentText(), "q");
  EXPECT_TRUE(form.actShowGrid->isChecked());
  EXPECT_EQ(form.tmrRefresh->interval(), 1000);
  EXPECT_EQ(form.clbClasses->count(), 0);
}

TEST_F(FormLayoutTest, DataGridLayoutFile) {
  SqliteDatabase db(Path("flags.abs"));
  SqliteTable table(db, "FlagTimes");
  table.Create(
      {{"IDX", SqliteFieldType::AutoInc}, {"Status", SqliteFieldType::String, 10}, {"TOD", SqliteFieldType::DateTime}});
  // The grid's columns go to a file of their own beside the ini file, named after the window and
  // the grid. All the blocks below use this one path, so their order counts: the first needs it
  // absent, the second creates it, the third reads it and the last damages it.
  const QString file = Path("frmTest_dbgFlags.dbg");
  {
    // One column: no keys, no file.
    TestForm form;
    form.dbgFlags->SetTable(&table);
    form.dbgFlags->SetColumns({{"Status", "S", 40}});
    IniFile ini(Path("one.ini"));
    SaveFormLayout(form.form, ini, true);
    EXPECT_FALSE(ini.SectionExists("dbgFlags"));
    EXPECT_FALSE(QFile::exists(file));
  }
  {
    TestForm form;
    form.dbgFlags->SetTable(&table);
    // One column has a title of its own, one takes the field's name and one is hidden. TOD stands
    // first, unlike in the table, so the restored order cannot be mistaken for the default one.
    form.dbgFlags->SetColumns({{"TOD", "Time Of Day", 90}, {"Status", "", 55}, {"IDX", "IDX", 0}});
    IniFile ini(Path("two.ini"));
    SaveFormLayout(form.form, ini, true);
    EXPECT_TRUE(ini.SectionExists("dbgFlags"));
    EXPECT_TRUE(QFile::exists(file));
  }
  RecordingUi ui;
  {
    TestForm form;
    // The table is set but no columns are, so the titles and widths found after the load come from
    // the layout file.
    form.dbgFlags->SetTable(&table);
    IniFile ini(Path("two.ini"));
    LoadFormLayout(form.form, ini, ui);
    ASSERT_EQ(form.dbgFlags->ColumnCount(), 3);
    EXPECT_EQ(form.dbgFlags->Columns()[0].fieldName, "TOD");
    EXPECT_EQ(form.dbgFlags->ColumnTitle(0), "Time Of Day");
    EXPECT_EQ(form.dbgFlags->ColumnTitle(1), "Status");
    EXPECT_EQ(form.dbgFlags->ColumnWidth(0), 90);
    EXPECT_EQ(form.dbgFlags->ColumnWidth(2), 0);
    EXPECT_TRUE(ui.messages.isEmpty());
  }
  {
    // A damaged file: the message, the file gone, the default columns.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x01\x02 not a layout");
    damaged.close();
    TestForm form;
    form.dbgFlags->SetTable(&table);
    // These two columns do not survive the failed load. The grid falls back to the table's three
    // fields in their own order, with IDX first.
    form.dbgFlags->SetColumns({{"Status", "", 20}, {"TOD", "", 20}});
    IniFile ini(Path("two.ini"));
    LoadFormLayout(form.form, ini, ui);
    // The same ui object served the good load above, which left no message, so the one counted
    // here belongs to the damaged file.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0], "dbgFlags grid cannot be restored. Error loading " + file);
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(form.dbgFlags->ColumnCount(), 3);
    EXPECT_EQ(form.dbgFlags->Columns()[0].fieldName, "IDX");
  }
}

TEST_F(FormLayoutTest, GridColumns) {
  StringGrid grid;
  grid.setObjectName("sgdOrder");
  grid.SetColCount(3);
  grid.SetRows(0, {"Pos", "Nr", "Driver"});
  // Width 0 is a value like any other here and must come back as 0, not as the default width.
  grid.SetColWidths(1, 0);
  grid.SetColWidths(2, 150);
  IniFile ini(Path("grid.ini"));
  SaveGridColumns(grid, ini);
  // A column's name is the text of its cell in row 0.
  EXPECT_EQ(ini.ReadString("sgdOrder", "Col_2_Name"), "Driver");
  EXPECT_EQ(ini.ReadInteger("sgdOrder", "Col_1_Width"), 0);

  StringGrid back;
  back.setObjectName("sgdOrder");
  // The file knows three columns and the grid has four. The load must neither cut the grid down to
  // three nor touch the last one, which keeps its title and the width of 64 that a new column has.
  back.SetColCount(4);  // as many columns as the grid has; the fourth keeps its own
  back.SetCells(3, 0, "Gap");
  LoadGridColumns(back, ini);
  EXPECT_EQ(back.Rows(0), QStringList({"Pos", "Nr", "Driver", "Gap"}));
  EXPECT_EQ(back.ColWidths(1), 0);
  EXPECT_EQ(back.ColWidths(2), 150);
  EXPECT_EQ(back.ColWidths(3), 64);
}

TEST_F(FormLayoutTest, DockedToolWindowKeepsItsOwnSection) {
  TestForm main("frmMain");
  auto* tabs = new QTabWidget(&main.form);
  tabs->setObjectName("pgMaster");
  DockSite site(*tabs);
  // No owner is kept here: once docked, the window is a descendant of the main form and is deleted
  // with it. The ASSERT on DockDrop makes sure of that before the test goes on.
  auto* flags = new QWidget(nullptr, Qt::Tool);
  flags->setObjectName("frmFlagTimes");
  auto* chkInner = new QCheckBox(flags);
  chkInner->setObjectName("chkInner");
  chkInner->setChecked(true);
  ASSERT_TRUE(site.DockDrop(*flags));
  IniFile ini(Path("main.ini"));
  SaveFormLayout(main.form, ini, true);
  // The check box is now a descendant of the main form, so a walk over all children would write it
  // into frmMain. The walk has to stop at the docked window and still save the form's own chkAuto.
  EXPECT_FALSE(ini.ValueExists("frmMain", "chkInner"));
  EXPECT_TRUE(ini.ValueExists("frmMain", "chkAuto"));
}

TEST_F(FormLayoutTest, DockedWindowNamesItsSite) {
  QTabWidget site;
  site.setObjectName("pgMaster");
  auto* page = new QWidget;
  site.addTab(page, "Flags");
  QFrame panel;
  panel.setObjectName("pnlRightSide");
  struct Case {
    QWidget* parent;
    const char* site;
    const char* parentClass;
  };
  // A window on a tab page names the tab widget as its site, not the page, which has no name here.
  // A window on a panel names the panel itself. The class text tells the two kinds of parent
  // apart.
  const Case cases[] = {{page, "pgMaster", "TTabSheet"}, {&panel, "pnlRightSide", "TPanel"}};
  for (const Case& c : cases) {
    auto* form = new QWidget(c.parent);
    form->setObjectName("frmFlagTimes");
    IniFile ini(Path(QString(c.site) + ".ini"));
    SaveFormLayoutToIniFile(*form, ini, true);
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "Docked"), "1");
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockSite"), c.site);
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockParentClass"), c.parentClass);
    EXPECT_FALSE(ini.ValueExists("frmFlagTimes", "Visible"));  // only the full save writes it
    delete form;
  }
}

TEST_F(FormLayoutTest, FileTypeItemsFromAFilter) {
  struct Case {
    const char* filter;
    std::vector<std::pair<const char*, const char*>> items;
    const char* nameFilters;
  };
  // The text is read in pairs of name and mask. A name with no mask after it, like "Odd", is kept
  // with an empty mask, and an empty filter gives no items. In the dialog's form the semicolons
  // between masks become spaces.
  const Case cases[] = {
      {"CSV files|*.csv|All Files|*.*",
       {{"CSV files", "*.csv"}, {"All Files", "*.*"}},
       "CSV files (*.csv);;All Files (*.*)"},
      {"Text Files|*.txt;*.log", {{"Text Files", "*.txt;*.log"}}, "Text Files (*.txt *.log)"},
      {"CSV files|*.csv|Odd", {{"CSV files", "*.csv"}, {"Odd", ""}}, "CSV files (*.csv);;Odd ()"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    // The list starts with an old entry to show that SetFileTypeItems replaces what it finds and
    // does not append.
    std::vector<FileTypeItem> items = {{"stale", "*.x"}};
    SetFileTypeItems(items, c.filter);
    ASSERT_EQ(items.size(), c.items.size()) << c.filter;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].displayName, c.items[i].first) << c.filter;
      EXPECT_EQ(items[i].fileMask, c.items[i].second) << c.filter;
    }
    EXPECT_EQ(FileTypeNameFilters(items).join(";;"), c.nameFilters);
    EXPECT_EQ(DialogFilter(c.filter), c.nameFilters) << "the dialogs read a filter the same way";
  }
}

// The check marks reach the file at once, with the other changes of the open file.
TEST_F(FormLayoutTest, MenuStatesWrittenToTheFileAtOnce) {
  QMenu menu;
  QAction* grid = menu.addAction("Show Grid");
  grid->setObjectName("mnuShowGrid");
  grid->setCheckable(true);
  grid->setChecked(true);
  // The second checkable item sits one level down, so the save has to go into submenus. The
  // submenu's own action has a name but no check mark.
  QMenu* sub = menu.addMenu("Sort");
  sub->menuAction()->setObjectName("mnuSort");
  QAction* rank = sub->addAction("Rank");
  rank->setObjectName("mnuSortRank");
  rank->setCheckable(true);
  IniFile ini(Path("states.ini"));
  // Written through the open IniFile and not saved by hand, so reading it back below shows that
  // the menu save wrote the whole file out.
  ini.WriteString("frmTest", "Left", "12");
  SaveMenuStatesToIniFile(menu, ini, "frmTest");
  // A second object on the same path, while the first is still alive, sees what has reached the
  // disk and not what the first still holds in memory.
  IniFile reread(Path("states.ini"));
  EXPECT_TRUE(reread.ReadBool("frmTest", "mnuShowGrid", false));
  // The defaults are the opposite of the values expected, so a missing key fails the check.
  EXPECT_FALSE(reread.ReadBool("frmTest", "mnuSortRank", true));
  EXPECT_EQ(reread.ReadString("frmTest", "Left"), "12");
}
