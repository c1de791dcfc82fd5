/*
 * Checks that a workbook, in memory or as an xlsx file, gives back what was written, and that
 * editing an existing file leaves the rest of it alone. One parameterised suite runs the same
 * cases on both kinds, and for the file Reopened saves and opens it again before a look. The other
 * file tests compare the parts of the zip archive, set up links, lock files and damaged packages,
 * and run LibreOffice where it is installed. Edits grouped in a WorkbookBatch are saved together
 * when the outermost batch ends.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>
#include <memory>

#include "common/TestSupport.h"
#include "export/core/Workbook.h"
#include "export/core/XlsxWorkbook.h"
#include "platform/FormatSettings.h"

namespace {

using testsupport::DataFile;
using testsupport::ReadFile;

// Every entry of a zip archive by name.
std::map<QString, QByteArray> ZipParts(const QString& path) {
  // An archive that cannot be opened gives an empty map, not a failure, so a caller has to check
  // for that itself. The archive is opened read-only, so zip_discard closes it with nothing to
  // write.
  std::map<QString, QByteArray> parts;
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!zip) return parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, zip_uint64_t(i), 0, &st);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
    if (file) {
      zip_fread(file, bytes.data(), st.size);
      zip_fclose(file);
    }
    parts[QString::fromUtf8(st.name)] = bytes;
  }
  zip_discard(zip);
  return parts;
}

void WriteZip(const QString& path, const std::map<QString, QByteArray>& parts) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  // zip_source_buffer takes a pointer and no copy, and the bytes are read at zip_close. keep holds
  // on to each part until then; when the vector grows, the QByteArray objects move but the data
  // they point to stays put.
  std::vector<QByteArray> keep;
  for (const auto& [name, bytes] : parts) {
    keep.push_back(bytes);
    zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

QString TemplatePath() { return DataFile(QStringLiteral("export/team-template.xlsx")); }

// The same cases run on the memory book and on a file, the file saved and read again before each look.
struct Backend {
  const char* name;
  std::function<std::shared_ptr<Workbook>(const QString& folder)> make;
  bool file;
};

class WorkbookSuite : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { book = GetParam().make(dir.path()); }
  // The book as the next reader finds it.
  Workbook& Reopened() {
    if (!GetParam().file) return *book;
    auto* xlsx = dynamic_cast<XlsxWorkbook*>(book.get());
    xlsx->SaveChanges();
    // The assignment lets go of the earlier book, so a reference from an earlier Reopened must not
    // be used after this; a test goes on with the one returned last.
    book = XlsxWorkbook::Open(xlsx->Path());
    return *book;
  }
  // Declared before book and therefore destroyed after it, so the folder is removed once the book
  // is gone.
  QTemporaryDir dir;
  std::shared_ptr<Workbook> book;
};

TEST_P(WorkbookSuite, EntriesBecomeWhatASpreadsheetMakesOfTypedText) {
  ScopedDecimalSeparator separator(QLatin1Char('.'));
  struct Case {
    const char* typed;
    const char* reads;
  };
  // Two entries read back other than typed: '007 loses the apostrophe that marks it as text, and
  // the blanks around 7 go. 1:75.0 and 1.2.3 are neither a clock time nor a number and must come
  // back unchanged, not be refused or reshaped.
  const Case cases[] = {
      {"'007", "007"},
      {"=G8-G$6", "=G8-G$6"},
      {"92.345", "92.345"},
      {"00:01:32.345", "00:01:32.345"},
      {"1:32.345", "1:32.345"},
      {"abc", "abc"},
      {"-4", "-4"},
      {"12:30:05", "12:30:05"},
      {"1d01:00:00", "1d01:00:00"},
      {"1:75.0", "1:75.0"},
      {" 7 ", "7"},
      {"1.2.3", "1.2.3"},
  };
  int row = 1;
  for (const Case& c : cases) book->SetCell(0, row++, 3, QString::fromUtf8(c.typed));
  book->SetNumber(0, 40, 2, 160.9344);
  book->SetNumber(0, 41, 2, 12);
  Workbook& again = Reopened();
  row = 1;
  for (const Case& c : cases) EXPECT_EQ(again.CellText(0, row++, 3), c.reads) << c.typed;
  EXPECT_EQ(again.CellText(0, 40, 2), "160.9344");
  EXPECT_EQ(again.CellText(0, 41, 2), "12");
  EXPECT_EQ(again.CellText(0, 99, 99), "");

  // The format settings' separator decides what is a number.
  ScopedDecimalSeparator comma(QLatin1Char(','));
  again.SetCell(0, 50, 1, QStringLiteral("92,345"));
  again.SetCell(0, 51, 1, QStringLiteral("92.345"));
  again.SetCell(0, 52, 1, QStringLiteral("00:01:32,345"));
  // The comma stays in force while the book is saved and read again, so 92,345 has to come back
  // with the separator it was typed with. again must not be used from here on, since the file book
  // behind it is replaced.
  Workbook& third = Reopened();
  EXPECT_EQ(third.CellText(0, 50, 1), "92,345");
  EXPECT_EQ(third.CellText(0, 51, 1), "92.345");
  EXPECT_EQ(third.CellText(0, 52, 1), "00:01:32,345");
}

// A name or status from the feed is text however it begins; only the program's own entries are
// formulas. A file is searched for formulas in its sheet, not only read back.
TEST_P(WorkbookSuite, TextFromTheFeedIsNeverAFormulaNumberOrTime) {
  ScopedDecimalSeparator separator(QLatin1Char('.'));
  const char* texts[] = {"=2+3", "=WEBSERVICE(\"http://127.0.0.1/\"&A1)", "'007", "12.5", "1:32.345", "Ann Lee", "="};
  int row = 1;
  for (const char* text : texts) book->SetText(0, row++, 2, QString::fromUtf8(text));
  // SetFeedValue lies between SetText and SetCell: 4.200 becomes the number 4.2, whereas =1+1
  // stays text, and so does 1 Lap.
  book->SetFeedValue(0, 20, 2, QStringLiteral("=1+1"));
  book->SetFeedValue(0, 21, 2, QStringLiteral("4.200"));
  book->SetFeedValue(0, 22, 2, QStringLiteral("1 Lap"));
  book->SetCell(0, 30, 2, QStringLiteral("=B21*2"));  // the program's own formula stays one
  Workbook& again = Reopened();
  row = 1;
  for (const char* text : texts) EXPECT_EQ(again.CellText(0, row++, 2), text);
  EXPECT_EQ(again.CellText(0, 20, 2), "=1+1");
  EXPECT_EQ(again.CellText(0, 21, 2), "4.2");
  EXPECT_EQ(again.CellText(0, 22, 2), "1 Lap");
  // Reading back is not proof enough, since CellText gives =1+1 for a text and for a formula
  // alike. The memory book is asked for the kind of each entry: B21 holds the number, B30 the
  // formula, and the others must be text. In the file, the saved sheet must contain a single f
  // element, that of B30.
  if (auto* memory = dynamic_cast<MemoryWorkbook*>(&again)) {
    int formulas = 0;
    for (const auto& [ref, entry] : memory->Values(0)) {
      if (entry.kind == CellEntry::Kind::Formula) ++formulas;
      if (ref != QLatin1String("B21") && ref != QLatin1String("B30")) {
        EXPECT_EQ(entry.kind, CellEntry::Kind::Text) << ref.toStdString();
      }
    }
    EXPECT_EQ(formulas, 1);
  } else {
    const QByteArray sheet = ZipParts(dynamic_cast<XlsxWorkbook&>(again).Path())["xl/worksheets/sheet1.xml"];
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet.count("<f>"), 1) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<f>B21*2</f>")) << sheet.toStdString();
  }
}

TEST_P(WorkbookSuite, ClearWidthsColoursAndFontsReadBack) {
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) book->SetCell(0, r, c, QString::number(r * 10 + c));
  // The corners (3,2) and (2,3) span rows 2 to 3 and columns 2 to 3, so 22, 23, 32 and 33 go while
  // neighbours such as 21, 34 and 42 stay.
  book->ClearRange(0, 3, 2, 2, 3);  // corners in either order
  const double widths[] = {2, 3, 15, 3, 8, 8};
  for (int c = 0; c < 6; ++c) book->SetColumnWidth(0, c + 1, widths[c]);
  book->SetColumnWidth(0, 3, 15);
  // Colours here have blue in the high byte, whereas an xlsx file stores red before green and
  // blue. Without the swap a spreadsheet would show this yellow as cyan.
  book->SetFill(0, 1, 1, 0x00FFFF);                // yellow as $BBGGRR
  book->SetFill(0, 1, 2, 0x0000FF);                // red
  book->SetFont(0, 1, 1, 0xFF0000, std::nullopt);  // blue text, bold untouched
  book->SetFont(0, 1, 1, std::nullopt, true);
  book->SetFill(0, 7, 7, 0xFFFFFF);  // a cell without a value
  book->SetCell(0, 5, 1, QStringLiteral("x"));
  book->SetCell(0, 5, 2, QStringLiteral("y"));
  book->SetRowFont(0, 5, 0x00FF00, true);
  Workbook& again = Reopened();
  EXPECT_EQ(again.CellText(0, 2, 2), "");
  EXPECT_EQ(again.CellText(0, 3, 3), "");
  EXPECT_EQ(again.CellText(0, 2, 1), "21");
  EXPECT_EQ(again.CellText(0, 3, 4), "34");
  EXPECT_EQ(again.CellText(0, 4, 2), "42");
  for (int c = 0; c < 6; ++c) EXPECT_DOUBLE_EQ(again.ColumnWidth(0, c + 1), widths[c]) << c;
  EXPECT_DOUBLE_EQ(again.ColumnWidth(0, 9), 0.0);
  const CellLook a1 = again.Look(0, 1, 1);
  EXPECT_EQ(a1.fill, 0x00FFFFu);
  EXPECT_EQ(a1.fontColor, 0xFF0000u);
  EXPECT_TRUE(a1.bold);
  const CellLook b1 = again.Look(0, 1, 2);
  EXPECT_EQ(b1.fill, 0x0000FFu);
  EXPECT_FALSE(b1.bold);
  EXPECT_EQ(again.Look(0, 7, 7).fill, 0xFFFFFFu);
  EXPECT_EQ(again.CellText(0, 1, 1), "11");  // colours keep the value
  EXPECT_FALSE(again.Look(0, 2, 2).fill.has_value());
  for (int c : {1, 2}) {
    EXPECT_TRUE(again.Look(0, 5, c).bold) << c;
    EXPECT_EQ(again.Look(0, 5, c).fontColor, 0x00FF00u) << c;
  }
}

TEST_P(WorkbookSuite, SheetsAreAddedFoundSelectedAndNamedValidly) {
  EXPECT_EQ(book->SheetNames(), QStringList{"Sheet1"});
  EXPECT_EQ(book->AddSheet(QStringLiteral("Lap Times 45")), 1);
  // Each bracket, slash, colon, asterisk, question mark and backslash turns into an underscore,
  // and the name is cut at 31 characters, the longest a sheet may have.
  const QString section = ValidSheetName(QStringLiteral("Sector [1/2]: T1*T2? back\\straight and a long tail"));
  EXPECT_EQ(section, QStringLiteral("Sector _1_2__ T1_T2_ back_strai"));
  EXPECT_EQ(book->AddSheet(section), 2);
  book->SelectSheet(1);
  book->SetCell(1, 2, 2, QStringLiteral("on the new sheet"));
  Workbook& again = Reopened();
  EXPECT_EQ(again.SheetNames(), (QStringList{"Sheet1", "Lap Times 45", section}));
  EXPECT_EQ(again.FindSheet(QStringLiteral("lap times 45")), 1);
  EXPECT_EQ(again.FindSheet(QStringLiteral("Lap Times 4")), -1);
  EXPECT_EQ(again.ActiveSheet(), 1);
  EXPECT_EQ(again.CellText(1, 2, 2), "on the new sheet");
  EXPECT_EQ(again.CellText(0, 2, 2), "");
  // Refused in turn: an empty name, one that differs from an existing sheet in case alone, a
  // slash, 32 characters, and brackets. AddSheet does not repair a name, so free text has to go
  // through ValidSheetName first. The count shows that a refusal adds nothing.
  for (const char* refused : {"", "LAP TIMES 45", "a/b", "1234567890123456789012345678901x", "[x]"})
    EXPECT_THROW(again.AddSheet(QString::fromUtf8(refused)), EWorkbookError) << refused;
  EXPECT_EQ(again.SheetCount(), 3);
}

// Rows run from 1 to 1048576 and columns from 1 to 16384, the limits of the xlsx format, while
// sheets count from 0. The refused writes lie one step outside, and the far corner itself must
// still work.
TEST_P(WorkbookSuite, CellsOutsideTheSheetAreRefused) {
  EXPECT_THROW(book->SetCell(0, 0, 1, QStringLiteral("x")), EWorkbookError);
  EXPECT_THROW(book->SetCell(0, 1, 16385, QStringLiteral("x")), EWorkbookError);
  EXPECT_THROW(book->SetCell(0, 1048577, 1, QStringLiteral("x")), EWorkbookError);
  EXPECT_THROW(book->SetCell(1, 1, 1, QStringLiteral("x")), EWorkbookError);
  EXPECT_THROW(book->SelectSheet(-1), EWorkbookError);
  book->SetCell(0, 1048576, 16384, QStringLiteral("corner"));
  EXPECT_EQ(Reopened().CellText(0, 1048576, 16384), "corner");
}

INSTANTIATE_TEST_SUITE_P(
    Backends, WorkbookSuite,
    ::testing::Values(Backend{"Memory", [](const QString&) { return std::make_shared<MemoryWorkbook>(); }, false},
                      Backend{"Xlsx",
                              [](const QString& folder) -> std::shared_ptr<Workbook> {
                                return XlsxWorkbook::Create(folder + QStringLiteral("/Book1.xlsx"));
                              },
                              true}),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(MemoryWorkbook, RefusesFromTheChosenCallOn) {
  MemoryWorkbook book;
  // The two calls after RefuseAfter(2) pass and the third throws; a read is refused as well as a
  // write. After Accept the book works again, with b still there and the refused c not stored.
  book.RefuseAfter(2);
  book.SetCell(0, 1, 1, QStringLiteral("a"));
  book.SetCell(0, 1, 2, QStringLiteral("b"));
  EXPECT_THROW(book.SetCell(0, 1, 3, QStringLiteral("c")), EWorkbookError);
  EXPECT_THROW(book.CellText(0, 1, 1), EWorkbookError);
  book.Accept();
  EXPECT_EQ(book.CellText(0, 1, 2), "b");
  EXPECT_EQ(book.CellText(0, 1, 3), "");
}

TEST(MemoryWorkbook, BatchesSaveAtTheOutermostEndAlsoAfterAFailure) {
  MemoryWorkbook book;
  try {
    // The inner batch ends without a save because outer is still open. The throw then unwinds
    // outer, whose end saves once, so the cell set before the failure is part of that save and the
    // book is no longer in a batch.
    WorkbookBatch outer(&book);
    {
      WorkbookBatch inner(&book);
      book.SetCell(0, 1, 1, QStringLiteral("1"));
    }
    EXPECT_EQ(book.Saves(), 0);
    throw EWorkbookError(QStringLiteral("refused"));
  } catch (const EWorkbookError&) {}
  EXPECT_EQ(book.Saves(), 1);
  EXPECT_FALSE(book.InBatch());
}

class XlsxFiles : public ::testing::Test {
 protected:
  QString Copy(const QString& source, const QString& name) {
    const QString path = dir.filePath(name);
    // QFile::copy does not overwrite, hence the remove. It also carries the source's permissions
    // over, so a read-only template would give a copy that cannot be written, hence the explicit
    // permissions.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(source, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(XlsxFiles, TheTeamsOtherSheetsChartsNamesAndStylesSurvive) {
  const QString path = Copy(TemplatePath(), QStringLiteral("team.xlsx"));
  const std::map<QString, QByteArray> before = ZipParts(path);
  ASSERT_FALSE(before.empty());
  {
    auto book = XlsxWorkbook::Open(path);
    EXPECT_EQ(book->SheetNames(), (QStringList{"Plan", "Laps"}));  // the chart sheet is no worksheet
    EXPECT_EQ(book->CellText(0, 1, 1), "Fuel plan");
    EXPECT_EQ(book->CellText(0, 5, 1), "Stint length");
    EXPECT_EQ(book->CellText(0, 3, 2), "3.125");
    // INT(90 / 3.125) is 28, and 28 * 3.125 is 87.5. A formula without a stored result reads as
    // its text instead, which is why =B11+1 comes back as typed further down.
    EXPECT_EQ(book->CellText(0, 5, 2), "87.5");  // the cached value of a formula
    EXPECT_EQ(book->Look(0, 1, 1).fill, 0xF1E6DCu);
    EXPECT_TRUE(book->Look(0, 1, 1).bold);
    WorkbookBatch batch(book.get());
    book->SetCell(1, 12, 1, QStringLiteral("11"));
    book->SetCell(1, 12, 2, QStringLiteral("=B11+1"));
    book->SetFill(1, 12, 2, 0x00FF00);
    book->SetColumnWidth(1, 2, 12);
    book->AddSheet(QStringLiteral("Live"));
    book->SetCell(2, 1, 1, QStringLiteral("LAP"));
    batch.Finish();
  }
  const std::map<QString, QByteArray> after = ZipParts(path);
  // The parts an edit has to change: the sheet written to, the styles for the new fill, and the
  // workbook, relations and content types for the added sheet. Whatever else the template holds
  // must come back byte for byte, apart from calcChain, which goes altogether.
  const std::set<QString> rewritten = {"xl/worksheets/sheet2.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                       "[Content_Types].xml",      "xl/styles.xml",   "xl/worksheets/sheet3.xml"};
  for (const auto& [name, bytes] : before) {
    if (rewritten.count(name) || name == QLatin1String("xl/calcChain.xml")) continue;
    ASSERT_TRUE(after.count(name)) << name.toStdString();
    EXPECT_EQ(after.at(name), bytes) << name.toStdString();
  }
  // The calculation chain lists the cells with formulas and would no longer match after an edit.
  // Its entries in the content types and relations must go with it, or the package would name a
  // part it lacks. fullCalcOnLoad has the spreadsheet compute the formulas anew on opening.
  EXPECT_FALSE(after.count(QStringLiteral("xl/calcChain.xml")));
  EXPECT_FALSE(after.at("[Content_Types].xml").contains("calcChain"));
  EXPECT_FALSE(after.at("xl/_rels/workbook.xml.rels").contains("calcChain"));
  const QByteArray workbook = after.at("xl/workbook.xml");
  EXPECT_TRUE(workbook.contains("<definedName name=\"FuelPerLap\">Plan!$B$3</definedName>"));
  EXPECT_TRUE(workbook.contains("fullCalcOnLoad=\"1\""));
  EXPECT_TRUE(after.at("xl/worksheets/sheet2.xml").contains("<drawing r:id=\"rId1\"/>"));
  EXPECT_TRUE(after.at("xl/styles.xml").contains("<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"));

  auto again = XlsxWorkbook::Open(path);
  EXPECT_EQ(again->SheetNames(), (QStringList{"Plan", "Laps", "Live"}));
  EXPECT_EQ(again->CellText(1, 12, 2), "=B11+1");
  EXPECT_EQ(again->CellText(1, 11, 2), "100.011");
  EXPECT_EQ(again->Look(1, 12, 2).fill, 0x00FF00u);
  EXPECT_DOUBLE_EQ(again->ColumnWidth(1, 2), 12);
  EXPECT_EQ(again->CellText(2, 1, 1), "LAP");
  EXPECT_EQ(again->CellText(0, 1, 1), "Fuel plan");
}

// A read-only workbook or one LibreOffice has open is never replaced (a lap once silently swapped a
// read-only file for a writable copy under its user); a link is written through to its file.
TEST_F(XlsxFiles, ReadOnlyOpenElsewhereAndLinkedWorkbooks) {
  const auto write = [](const QString& path) {
    auto book = XlsxWorkbook::Open(path);
    WorkbookBatch batch(book.get());
    book->SetCell(1, 12, 1, QStringLiteral("11"));
    batch.Finish();
  };
  const QString readOnly = Copy(TemplatePath(), QStringLiteral("readonly.xlsx"));
  QFile::setPermissions(readOnly, QFile::ReadOwner);
  const QByteArray before = [&] {
    QFile f(readOnly);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  try {
    write(readOnly);
    ADD_FAILURE() << "a read-only workbook was written";
  } catch (const EWorkbookError& error) {
    EXPECT_EQ(error.Message().toStdString(), ("the workbook is read-only: " + readOnly).toStdString());
  }
  // The refusal must leave the file alone in both respects, permissions and bytes. A writable copy
  // put in its place would fail the first check even with equal content.
  EXPECT_EQ(QFile::permissions(readOnly) & QFile::WriteOwner, QFile::Permissions());
  QFile kept(readOnly);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), before);
}

TEST_F(XlsxFiles, AWorkbookOpenElsewhereIsNotReplacedAndALinkIsWrittenThrough) {
  const QString open = Copy(TemplatePath(), QStringLiteral("open.xlsx"));
  // LibreOffice marks an open document with a file named .~lock.NAME# in the same folder. An empty
  // file is enough here, so its presence counts and not its content. The refused save must not
  // leave its .saving file beside the workbook either.
  QFile lock(dir.filePath(QStringLiteral(".~lock.open.xlsx#")));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  auto book = XlsxWorkbook::Open(open);
  WorkbookBatch batch(book.get());
  book->SetCell(1, 12, 1, QStringLiteral("11"));
  EXPECT_THROW(batch.Finish(), EWorkbookError);
  EXPECT_FALSE(QFile::exists(open + QStringLiteral(".saving")));

  const QString target = Copy(TemplatePath(), QStringLiteral("target.xlsx"));
  const QString link = dir.filePath(QStringLiteral("link.xlsx"));
  // A save that put a new file in place of the link's name would turn the link into a plain file
  // and leave target without the cell; the two checks after the block catch both.
  ASSERT_TRUE(QFile::link(target, link));
  {
    auto linked = XlsxWorkbook::Open(link);
    WorkbookBatch edit(linked.get());
    linked->SetCell(1, 12, 1, QStringLiteral("11"));
    edit.Finish();
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
  EXPECT_EQ(XlsxWorkbook::Open(target)->CellText(1, 12, 1), "11");

  // Through two links (the second in a folder of its own): both stay links and the real file gets
  // the cell; once LibreOffice holds the first link's name, nothing is replaced.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("inner")));
  const QString middle = dir.filePath(QStringLiteral("inner/middle.xlsx"));
  const QString outer = dir.filePath(QStringLiteral("outer.xlsx"));
  // The chain runs from outer to inner/middle to target, so the save has to follow both links.
  // Following just the first would put a file in place of middle.
  ASSERT_TRUE(QFile::link(target, middle));
  ASSERT_TRUE(QFile::link(middle, outer));
  {
    auto linked = XlsxWorkbook::Open(outer);
    WorkbookBatch edit(linked.get());
    linked->SetCell(1, 13, 1, QStringLiteral("12"));
    edit.Finish();
  }
  EXPECT_TRUE(QFileInfo(middle).isSymLink()) << "the middle link was replaced by a file";
  EXPECT_TRUE(QFileInfo(outer).isSymLink());
  EXPECT_EQ(XlsxWorkbook::Open(target)->CellText(1, 13, 1), "12");
  EXPECT_FALSE(QFile::exists(middle + QStringLiteral(".saving")));

  const QByteArray held = ReadFile(target);
  // The lock carries the link's name, as it does when the book was opened by that name, so a look
  // beside target alone would miss it.
  QFile linkLock(dir.filePath(QStringLiteral(".~lock.outer.xlsx#")));
  ASSERT_TRUE(linkLock.open(QIODevice::WriteOnly));
  linkLock.close();
  {
    auto linked = XlsxWorkbook::Open(outer);
    WorkbookBatch edit(linked.get());
    linked->SetCell(1, 14, 1, QStringLiteral("13"));
    EXPECT_THROW(edit.Finish(), EWorkbookError);
  }
  EXPECT_EQ(ReadFile(target), held) << "a workbook open through its link was replaced";

  // A link whose file went away while the book was open is refused, not replaced by a file.
  const QString gone = Copy(TemplatePath(), QStringLiteral("gone.xlsx"));
  const QString dangling = dir.filePath(QStringLiteral("dangling.xlsx"));
  ASSERT_TRUE(QFile::link(gone, dangling));
  auto lost = XlsxWorkbook::Open(dangling);
  // The book was opened while its file existed, so the loss shows at the save. SaveChanges must
  // throw and must not create gone.xlsx anew.
  ASSERT_TRUE(QFile::remove(gone));
  lost->SetCell(1, 12, 1, QStringLiteral("11"));
  EXPECT_THROW(lost->SaveChanges(), EWorkbookError);
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  EXPECT_FALSE(QFile::exists(gone));
}

TEST_F(XlsxFiles, DamagedAndForeignFilesAreRefusedWithTheirCause) {
  const QByteArray good = ReadFile(TemplatePath());
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return dir.filePath(name);
  };
  std::map<QString, QByteArray> parts = ZipParts(TemplatePath());
  // Writes the template with one part replaced, or removed when bytes is null. It changes a copy
  // of parts, so one case does not carry over into the next.
  auto variant = [&](const QString& name, const QString& part, const QByteArray& bytes) {
    std::map<QString, QByteArray> changed = parts;
    if (bytes.isNull())
      changed.erase(part);
    else
      changed[part] = bytes;
    WriteZip(dir.filePath(name), changed);
    return dir.filePath(name);
  };
  struct Case {
    QString path;
    const char* cause;
  };
  // The files are written while this table is built. half.xlsx loses the zip directory, which
  // stands at the end of an archive. book.xls has good content and is refused for its name.
  // nosheet.xlsx still lists the removed sheet in its workbook part. XFE is column 16385 and the
  // row is 1048577, each one past the last.
  const Case cases[] = {
      {write("half.xlsx", good.left(good.size() / 2)), "not a readable workbook package"},
      {write("noise.xlsx", QByteArray(4000, 'x')), "not a readable workbook package"},
      {write("book.xls", good), "only .xlsx and .xlsm"},
      {dir.filePath("missing.xlsx"), "no such file"},
      {variant("dtd.xlsx", "xl/worksheets/sheet1.xml",
               "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]><worksheet>&a;</worksheet>"),
       "document type"},
      {variant("nowb.xlsx", "xl/workbook.xml", QByteArray()), "holds no workbook"},
      {variant("nosheet.xlsx", "xl/worksheets/sheet2.xml", QByteArray()), "a sheet's part is missing"},
      {variant("badxml.xlsx", "xl/workbook.xml", "<workbook><sheets>"), "xl/workbook.xml"},
      {variant("badref.xlsx", "xl/worksheets/sheet1.xml",
               "<worksheet><sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"),
       "outside the sheet"},
      {variant("badrow.xlsx", "xl/worksheets/sheet1.xml",
               "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
       "outside the sheet"},
  };
  for (const Case& c : cases) {
    try {
      auto book = XlsxWorkbook::Open(c.path);
      // Some faults show only when the damaged sheet is read.
      for (int s = 0; s < book->SheetCount(); ++s) book->CellText(s, 1, 1);
      ADD_FAILURE() << "accepted " << c.path.toStdString();
    } catch (const EWorkbookError& error) {
      EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.cause))) << error.Message().toStdString();
    }
  }
  // Oversized: a part unpacking past the bound, and too many entries.
  XlsxLimits small;
  small.maxEntryBytes = 1000;
  EXPECT_THROW(XlsxWorkbook::Open(Copy(TemplatePath(), QStringLiteral("big.xlsx")), small), EWorkbookError);
  small = {};
  small.maxEntries = 5;
  EXPECT_THROW(XlsxWorkbook::Open(Copy(TemplatePath(), QStringLiteral("many.xlsx")), small), EWorkbookError);
}

// A sheet another program wrote: the rows this program does not touch go back as they were
// written, the ones it writes or clears are written anew in their place, and a kept formula's old
// result goes. A sheet whose rows cannot be cut safely (a comment among them) is read whole and
// gives the same cells.
TEST_F(XlsxFiles, RowsNotWrittenToKeepTheirBytesAndTheRestFollowsTheCells) {
  const QByteArray rows =
      "<row r=\"1\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lap &amp; "
      "time</t></is></c></row>\n"
      "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"C2\"><v>2.5</v></c></row>\n"
      "<row r=\"3\"><c r=\"A3\"><f>A2*2</f><v>14</v></c></row>\n"
      "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>\n"
      "<row r=\"6\" ht=\"20\" customHeight=\"1\"><c r=\"B6\"><v>6</v></c></row>\n"
      "<row r=\"9\"><c r=\"C9\"><v>9</v></c></row>\n";
  const QByteArray head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\"><dimension "
      "ref=\"A1:C9\"/><sheetData>\n";
  struct Case {
    const char* name;
    QByteArray sheet;
    bool kept;  // the untouched rows keep their bytes
  };
  const Case cases[] = {
      {"cut", head + rows + "</sheetData></worksheet>", true},
      {"read whole", head + rows + "<!-- the end --></sheetData></worksheet>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
    XlsxWorkbook::Create(path);
    std::map<QString, QByteArray> parts = ZipParts(path);
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] = c.sheet;
    WriteZip(path, parts);
    {
      auto book = XlsxWorkbook::Open(path);
      WorkbookBatch batch(book.get());
      EXPECT_EQ(book->CellText(0, 6, 2), "6");
      // The edits change rows in four ways: row 4 gains a cell, row 8 is new between 6 and 9, row
      // 9 is emptied and row 12 is added at the end.
      book->SetCell(0, 4, 2, QStringLiteral("four"));
      book->SetNumber(0, 8, 4, 8);
      book->ClearRange(0, 9, 1, 9, 3);
      book->SetNumber(0, 12, 1, 12);
      batch.Finish();
    }
    const QByteArray written = ZipParts(path)[QStringLiteral("xl/worksheets/sheet1.xml")];
    EXPECT_EQ(written.contains("<row r=\"1\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"A1\""), c.kept);
    // The slice holds rows 1 and 2 without the line break before row 3. Row 3 is not part of it,
    // since its stored 14 must go even though no cell there was written. With D8 and row 12 added,
    // the dimension grows from A1:C9 to A1:D12.
    EXPECT_EQ(written.contains(rows.left(rows.indexOf("<row r=\"3\"") - 1)), c.kept) << written.toStdString();
    EXPECT_FALSE(written.contains("<v>14</v>"));
    EXPECT_TRUE(written.contains("<dimension ref=\"A1:D12\"/>")) << written.toStdString();
    EXPECT_LT(written.indexOf("<row r=\"6\""), written.indexOf("<row r=\"8\""));
    EXPECT_LT(written.indexOf("<row r=\"8\""), written.indexOf("<row r=\"12\""));
    auto book = XlsxWorkbook::Open(path);
    const std::map<std::pair<int, int>, QString> cells = {
        {{1, 1}, "Lap & time"}, {{2, 1}, "7"}, {{2, 3}, "2.5"}, {{3, 1}, "=A2*2"}, {{4, 1}, "4"},
        {{4, 2}, "four"},       {{6, 2}, "6"}, {{8, 4}, "8"},   {{9, 3}, ""},      {{12, 1}, "12"}};
    for (const auto& [at, text] : cells)
      EXPECT_EQ(book->CellText(0, at.first, at.second), text) << at.first << "," << at.second;
  }
}

TEST_F(XlsxFiles, ABatchTakesUpEditsSavedElsewhereAndNeverOverwritesThem) {
  const QString path = Copy(TemplatePath(), QStringLiteral("shared.xlsx"));
  auto ours = XlsxWorkbook::Open(path);
  {
    WorkbookBatch batch(ours.get());
    ours->SetCell(1, 20, 1, QStringLiteral("ours 1"));
  }
  // Another program saves the book: a sheet added, a cell typed.
  {
    auto theirs = XlsxWorkbook::Open(path);
    theirs->AddSheet(QStringLiteral("Theirs"));
    theirs->SetCell(0, 10, 1, QStringLiteral("their note"));
    theirs->SaveChanges();
  }
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Two saves in quick succession may end up with the same modification time. Moving it five
    // seconds ahead makes the other program's save visible to a comparison of file times.
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  }
  {
    // ours was read before the other save. This batch must take in the added sheet and the note
    // before it writes, or the save would bring back the older state. Finish is not called here;
    // the end of the block saves.
    WorkbookBatch batch(ours.get());
    ours->SetCell(1, 21, 1, QStringLiteral("ours 2"));
  }
  auto result = XlsxWorkbook::Open(path);
  EXPECT_EQ(result->SheetNames(), (QStringList{"Plan", "Laps", "Theirs"}));
  EXPECT_EQ(result->CellText(0, 10, 1), "their note");
  EXPECT_EQ(result->CellText(1, 20, 1), "ours 1");
  EXPECT_EQ(result->CellText(1, 21, 1), "ours 2");
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".saving")));
}

// The values as a spreadsheet application computes and shows them.
TEST_F(XlsxFiles, LibreOfficeReadsOurValuesAndComputesOurFormulas) {
  const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (office.isEmpty()) GTEST_SKIP() << "soffice is not installed";
  const QString path = Copy(TemplatePath(), QStringLiteral("calc.xlsx"));
  {
    auto book = XlsxWorkbook::Open(path);
    WorkbookBatch batch(book.get());
    const int live = book->AddSheet(QStringLiteral("Live"));
    // Expected in the csv: B2 - B1 is 90.5 - 92.345 = -1.845, and Plan!B5 becomes 90, doubled to
    // 180. The zeros of 007 survive because the apostrophe makes it text. The end of the block
    // saves the book before soffice starts.
    book->SetCell(live, 1, 1, QStringLiteral("'007"));
    book->SetCell(live, 1, 2, QStringLiteral("92.345"));
    book->SetCell(live, 1, 3, QStringLiteral("00:01:32.345"));
    book->SetCell(live, 2, 2, QStringLiteral("90.5"));
    book->SetCell(live, 2, 3, QStringLiteral("=B2-B$1"));
    book->SetCell(live, 2, 4, QStringLiteral("=Plan!B5*2"));
    book->SetCell(0, 3, 2, QStringLiteral("2.5"));  // the template's own formulas follow
    book->SelectSheet(live);
  }
  QProcess process;
  process.setWorkingDirectory(dir.path());
  // UserInstallation gives this run a profile of its own in the temporary folder, so it does not
  // meet an instance that is already open. The final -1 of the filter options writes each sheet to
  // its own file, named after the book and the sheet, as in calc-Plan.csv.
  process.start(office,
                {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.path() + "/lo",
                 QStringLiteral("--convert-to"),
                 QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                 QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), path});
  ASSERT_TRUE(process.waitForFinished(120000));
  const QByteArray plan = ReadFile(dir.filePath(QStringLiteral("out/calc-Plan.csv")));
  const QByteArray live = ReadFile(dir.filePath(QStringLiteral("out/calc-Live.csv")));
  EXPECT_TRUE(plan.contains("Stint length,90.000")) << plan.constData();  // INT(90/2.5)*2.5
  EXPECT_TRUE(live.startsWith("007,92.345,00:01:32.345")) << live.constData();
  EXPECT_TRUE(live.contains("90.5,-1.845,180")) << live.constData();
}

}  // namespace
