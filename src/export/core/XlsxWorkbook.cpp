/*
 * Edits .xlsx and .xlsm workbooks in place, as zip packages of XML parts held by a Package behind
 * the public methods. Loading reads the archive's directory and the workbook's structure; sheets,
 * styles and shared strings are unpacked when first wanted. A write goes through SheetAt, CellOf
 * and Restyle to the parsed tree and then Touch, which marks the sheet and the package as changed.
 * Save turns changed parts back into bytes, writes a new archive beside the old one, copying
 * untouched entries compressed as they are, and renames it into place. Reread loads everything
 * anew when the file's time or size has moved.
 */
#include "export/core/XlsxWorkbook.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "export/core/SheetRows.h"
#include "export/core/XmlTree.h"
#include "utils/CellNames.h"

namespace {

// The constants below that are built from kRelNs rely on standing after it: globals of one source
// file are initialised from top to bottom.
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// The strict variant of the format uses its own namespace for relationship ids. AddSheet looks for
// this one when the workbook does not declare the usual one.
const QString kStrictRelNs = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
const QString kPackageRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kWorksheetType = kRelNs + QStringLiteral("/worksheet");
const QString kStylesType = kRelNs + QStringLiteral("/styles");
const QString kWorksheetContent =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString kStylesContent = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");

// Digit width in pixels of the default font and the cell padding, as the width of a column is kept
// in the file: characters of digits plus padding.
constexpr double kDigitPixels = 7.0;
constexpr double kPaddingPixels = 5.0;

// An empty sheet with a view that is not marked selected. Create replaces exactly the text of that
// sheetView element to select its first sheet, so a change to the element here must be made there
// too.
QByteArray EmptySheetXml() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/></worksheet>");
}

// The smallest style sheet a cell style can be derived from: one font, one border and one cell
// format, so that index 0 exists. The fills start with "none" and "gray125" because spreadsheets
// reserve the first two places for them; a fill of ours therefore gets index 2 or higher.
QByteArray MinimalStylesXml() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>");
}

// The file keeps colours as alpha, red, green, blue, the reverse of the program's order. Red,
// 0x0000FF here, gives r = FF, g = 00, b = 00 and so "FFFF0000"; alpha is written as opaque. Bits
// above the low 24 are ignored.
QString ArgbOf(uint32_t bgr) {
  const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return QStringLiteral("FF%1%2%3")
      .arg(r, 2, 16, QLatin1Char('0'))
      .arg(g, 2, 16, QLatin1Char('0'))
      .arg(b, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// The way back from ArgbOf: the last six digits are taken and red and blue swapped, so "FFFF0000"
// becomes 0x0000FF. A colour given by theme or palette index has no rgb attribute and reads as no
// colour at all, as does a value of another length or with a digit that is not hexadecimal.
std::optional<uint32_t> BgrOf(const XmlNode* color) {
  if (!color) return std::nullopt;
  const QString rgb = color->AttributeValue(u"rgb");
  if (rgb.size() != 8 && rgb.size() != 6) return std::nullopt;
  bool ok = false;
  const uint32_t argb = rgb.right(6).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

// Takes a pointer so that an absent attribute, which arrives as null, counts as false.
bool TrueFlag(const QString* value) {
  return value && (*value == QLatin1String("1") || *value == QLatin1String("true"));
}

// "AB12" -> (row 12, column 28); false for anything else or outside the sheet.
bool ParseRef(QStringView ref, int& row, int& column) {
  // Letters count in base 26 with A as 1: for "AB" the column is first 1, then 1 * 26 + 2 = 28. At
  // most four letters are taken, enough to go past the last column, XFD (16384), and have the
  // range check refuse it. Lower-case letters are not accepted.
  qsizetype at = 0;
  int64_t col = 0;
  while (at < ref.size() && ref[at] >= QLatin1Char('A') && ref[at] <= QLatin1Char('Z') && at < 4)
    col = col * 26 + (ref[at++].unicode() - 'A' + 1);
  bool ok = false;
  // Needs at least one letter and one to seven further characters, seven being the digits of the
  // last row, 1048576. The number parser would take a sign as well, so "A+5" is refused by the "+"
  // test and a negative number by the lower bound. row and column are left unset on failure.
  const int64_t r = at > 0 && at < ref.size() && ref.size() - at <= 7 ? ref.mid(at).toLongLong(&ok) : 0;
  if (!ok || col < 1 || col > kMaxWorkbookColumns || r < 1 || r > kMaxWorkbookRows || ref[at] == QLatin1Char('+'))
    return false;
  row = int(r);
  column = int(col);
  return true;
}

QString CellRef(int row, int column) { return ColumnLetters(column) + QString::number(row); }

// Closes an archive opened for reading by discarding it, since there is nothing to write back.
struct ZipDiscard {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The text is copied into a QString before zip_error_fini, because the string libzip returns
// belongs to the error object.
QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

}  // namespace

// The whole state of one open workbook: the archive on disk, its entries, the parsed parts and the
// flags that say which parts must be written again. Its methods do not check sheet, row or column
// numbers; the public methods do so with CheckCell or CheckSheet before they call in here.
struct XlsxWorkbook::Package {
  struct SheetRef {
    QString name;
    QString part;  // entry name, "" when not a worksheet
  };
  struct Row {
    XmlNode element;               // the row's own attributes; cells kept below
    std::map<int, XmlNode> cells;  // by column
    QByteArray bytes;              // as last written; a save writes only rows changed since
    bool dirty = true;
  };
  // A sheet's rows live in two places: `rows` holds those taken apart, rawRows points at those
  // still kept as bytes in `raw`. Where both hold a row number, the one in `rows` counts, also
  // when it has been emptied. Whatever needs a row must first bring it over with Take or
  // TakeRange.
  struct Sheet {
    XmlNode root;  // sheetData emptied: its rows are in `rows`
    int dataIndex = -1;
    QString prefix;  // of the sheet's elements ("x:" or "")
    std::map<int, Row> rows;
    bool dirty = false;
    QString part;
    QByteArray raw;                      // the part as read, while rows are kept as written
    std::vector<SheetRowSlice> rawRows;  // those rows; one in `rows` replaces its slice
    int rawLeft = 0, rawRight = 0;       // their columns, from the sheet's dimension (0: unknown)
  };

  // One entry of the package. What the program does not change is never unpacked to be written
  // again: a save copies its compressed bytes as they are.
  struct Entry {
    // The name is kept as first spelled, while the map's key is in lower case, so that lookups
    // ignore case but the archive keeps its own spelling.
    QString name;
    bool stored = false;  // in the archive on disk, at `index`
    zip_uint64_t index = 0;
    qint64 size = 0;       // unpacked, as the archive's directory says
    bool written = false;  // `bytes` replace what is stored
    QByteArray bytes;
  };

  // An absolute path, so that a later change of the working directory does not move the workbook.
  // It may be a symbolic link; SaveChain finds the real file when saving.
  QString path;
  XlsxLimits limits;
  std::vector<QString> order;                 // entry names as stored
  std::map<QString, Entry> entries;           // by lower-case name
  std::unique_ptr<zip_t, ZipDiscard> source;  // the archive on disk, read when a part is wanted
  qint64 unpacked = 0;                        // bytes of parts unpacked since the package was read
  std::map<QString, QString> refused;         // parts that could not be read, and why
  QString workbookPart, workbookRelsPart;
  XmlNode workbook, rels, types;
  bool workbookDirty = false, relsDirty = false, typesDirty = false;
  std::vector<SheetRef> allSheets;  // in the workbook's order, chart sheets too
  // Callers' sheet numbers index this list, not allSheets. In a book with a worksheet, a chart
  // sheet and a worksheet it holds {0, 2}, so sheet 1 is allSheets[2].
  std::vector<int> worksheets;      // positions in allSheets of the worksheets
  std::map<QString, Sheet> sheets;  // parsed worksheets by part
  QString stylesPart;
  std::optional<XmlNode> styles;
  bool stylesDirty = false;
  // Cell format indexes already made, by base index and change (see StyleChange::Key). It holds
  // for the loaded style sheet and is emptied with it in ReadStructure.
  std::map<QString, int> derivedXfs;
  QString sharedStringsPart;
  std::optional<std::vector<QString>> sharedStrings;
  // Whether there is anything to save. The other dirty flags only say which parts to write once
  // this one is set.
  bool changed = false;
  // Time and size of the file as last loaded or saved; Reread compares them with the disk to
  // notice a save made by another program.
  QDateTime modified;
  qint64 size = -1;

  // ---- entries
  bool Has(const QString& name) const { return entries.count(name.toLower()) > 0; }
  // Adds an entry or replaces its bytes. One that exists keeps its spelling and its place in
  // `order`; a new one goes to the end. Setting `written` makes both Read and WriteZip take these
  // bytes instead of what the archive holds.
  void PutEntry(const QString& name, QByteArray bytes) {
    Entry& slot = entries[name.toLower()];
    if (slot.name.isEmpty()) {
      order.push_back(name);
      slot.name = name;
    }
    slot.written = true;
    slot.bytes = std::move(bytes);
  }
  // Takes the stored spelling out of `order` before the map entry goes, since the name asked for
  // may differ in case and `order` compares exactly.
  void RemoveEntry(const QString& name) {
    const auto it = entries.find(name.toLower());
    if (it == entries.end()) return;
    std::erase(order, it->second.name);
    entries.erase(it);
  }

  // The part unpacked, within the bounds; at most `upTo` bytes of it when upTo is given and `until`
  // ends the read once it shows (the head of a sheet before its rows).
  QByteArray Read(const QString& name, const char* until = nullptr) {
    // Bytes put since the last save come first, so a part just created by PutEntry can be parsed
    // before it has reached the disk.
    const auto it = entries.find(name.toLower());
    if (it == entries.end()) throw EWorkbookError(QStringLiteral("the workbook has no part ") + name);
    Entry& entry = it->second;
    if (entry.written || !entry.stored) return entry.bytes;
    // The limits are tested against the size in the archive's directory, before any memory is
    // taken for the part. A read that stops at `until` is not held to the total; it is cut at
    // maxEntryBytes instead.
    if (!until && (entry.size > limits.maxEntryBytes || unpacked + entry.size > limits.maxTotalBytes))
      throw EWorkbookError(QStringLiteral("a part is too large to be read: ") + name +
                           QStringLiteral(" (%1 MB unpacked)").arg(entry.size >> 20));
    if (!source) throw EWorkbookError(QStringLiteral("a package entry cannot be opened: ") + name);
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(source.get(), entry.index, 0));
    if (!file) throw EWorkbookError(QStringLiteral("a package entry cannot be opened: ") + name);
    const qint64 want = until ? std::min<qint64>(entry.size, limits.maxEntryBytes) : entry.size;
    QByteArray bytes;
    // A full read asks for one byte more than the directory promises. With 100 bytes promised the
    // buffer holds 101, so a part that is longer gives 101 and one that ends early gives fewer,
    // and both fail the comparison with entry.size below. A head read starts with 64 KB.
    bytes.resize(qsizetype(until ? std::min<qint64>(want, 1 << 16) : want + 1));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, zip_uint64_t(bytes.size() - got));
      if (n < 0) throw EWorkbookError(QStringLiteral("a package entry is damaged: ") + name);
      if (n == 0) break;
      got += qsizetype(n);
      // In a head read the buffer is full here: it stops if the text has shown or the bound is
      // reached, and otherwise doubles the buffer and goes on. The result can run past `until`, so
      // callers may only ask whether something occurs in it.
      if (until && got == bytes.size()) {
        if (QByteArrayView(bytes.constData(), got).contains(until) || got >= want) break;
        bytes.resize(std::min<qsizetype>(qsizetype(want), got * 2));
      }
    }
    if (!until && got != qsizetype(entry.size))
      throw EWorkbookError(QStringLiteral("a package entry is damaged: ") + name);
    bytes.resize(got);
    // Only whole parts count towards the total, so looking at the heads of many sheets does not
    // use it up.
    if (!until) unpacked += got;
    return bytes;
  }
  // A part that could not be read is not read again until the package is: a refused sheet costs
  // one attempt, not one for each cell written to it.
  XmlNode ParsePart(const QString& name) {
    // The remembered cause is raised again with the same words, so that a later caller learns as
    // much as the first.
    if (const auto known = refused.find(name.toLower()); known != refused.end()) throw EWorkbookError(known->second);
    try {
      return ParseXml(Read(name), name);
    } catch (const EWorkbookError& error) {
      refused[name.toLower()] = error.Message();
      throw;
    }
  }

  static QString Folder(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
  }
  // Relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" has
  // "xl/_rels/workbook.xml.rels", and a part at the top level has "_rels/NAME.rels".
  static QString RelsOf(const QString& part) {
    const QString folder = Folder(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
  }
  // Turns a relationship's target into an entry name. "/xl/styles.xml" counts from the package
  // root and loses its slash; "worksheets/sheet1.xml" from "xl" gives "xl/worksheets/sheet1.xml".
  // A relative target that climbs above the root, such as "../../a.xml" from "xl", has its
  // leftover "../" cut off and becomes "a.xml".
  static QString Resolve(const QString& sourceFolder, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target.mid(1));
    QString joined = QDir::cleanPath((sourceFolder.isEmpty() ? QString() : sourceFolder + QLatin1Char('/')) + target);
    while (joined.startsWith(QLatin1String("../"))) joined = joined.mid(3);
    return joined;
  }
  // Compares the last segment of the type alone, because the usual and the strict format use
  // different addresses before it but the same ending.
  static bool TypeIs(const XmlNode& relationship, QStringView last) {
    const QString type = relationship.AttributeValue(u"Type");
    return type.endsWith(QLatin1Char('/') + last.toString());
  }

  // ---- reading the package
  void Load() {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xlsm"))
      throw EWorkbookError(QStringLiteral("only .xlsx and .xlsm workbooks can be written: ") + info.fileName());
    if (!info.exists()) throw EWorkbookError(QStringLiteral("no such file: ") + path);
    if (info.size() > limits.maxFileBytes)
      throw EWorkbookError(QStringLiteral("the file is too large: ") + info.fileName());
    // Taken before the archive is read: a file replaced during the reading then differs from these
    // values, and the next Reread loads it again.
    modified = info.lastModified();
    size = info.size();
    ReadZip();
    ReadStructure();
  }

  // Reads the archive's directory; the parts are unpacked when they are wanted.
  void ReadZip() {
    // Indexes and remembered refusals belong to the archive read before, so they go before the new
    // one is listed.
    order.clear();
    entries.clear();
    refused.clear();
    unpacked = 0;
    OpenSource();
    const zip_int64_t count = zip_get_num_entries(source.get(), 0);
    if (count < 0 || count > limits.maxEntries)
      throw EWorkbookError(QStringLiteral("the package has too many entries"));
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      // Both the name and the unpacked size must be known: the name is the key of the entry, and
      // the size is what Read checks against its limits.
      if (zip_stat_index(source.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
          !(st.valid & ZIP_STAT_SIZE))
        throw EWorkbookError(QStringLiteral("a package entry cannot be read"));
      const QString name = QString::fromUtf8(st.name);
      // Names are compared in lower case, so "xl/A.xml" and "xl/a.xml" count as repeated. They
      // would share one slot in the map, and a save would write the same part twice.
      if (name.isEmpty() || entries.count(name.toLower()))
        throw EWorkbookError(QStringLiteral("the package has an empty or repeated entry name"));
      order.push_back(name);
      Entry& entry = entries[name.toLower()];
      entry.name = name;
      entry.stored = true;
      entry.index = zip_uint64_t(i);
      // libzip gives an unsigned 64-bit size; one too big for qint64 is held at the maximum rather
      // than turning negative and passing the limit checks.
      entry.size = st.size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                              : qint64(st.size);
    }
  }

  // The archive held before is closed first. ZIP_CHECKCONS makes libzip compare the directory with
  // the entries' own headers and refuse an archive where they disagree.
  void OpenSource() {
    source.reset();
    int code = 0;
    source.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!source) throw EWorkbookError(QStringLiteral("not a readable workbook package: ") + ZipErrorText(code));
  }

  // After a save: every entry is now stored, where the new archive keeps it.
  void Reindex() {
    // The positions in the new archive need not be the old ones, since removed parts leave no gap
    // and new ones are appended, so they are looked up again by name. The bytes kept for written
    // entries are released here; from now on they are read from the file.
    OpenSource();
    const zip_int64_t count = zip_get_num_entries(source.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(source.get(), zip_uint64_t(i), 0, &st) != 0) continue;
      const auto it = entries.find(QString::fromUtf8(st.name).toLower());
      if (it == entries.end()) continue;
      it->second.stored = true;
      it->second.index = zip_uint64_t(i);
      it->second.size = qint64(st.size);
      it->second.written = false;
      it->second.bytes = QByteArray();
    }
  }

  void ReadStructure() {
    // Everything derived from the parts is dropped together. A parsed sheet or a derived style
    // index kept from an earlier load would refer to styles and parts that may no longer be there.
    allSheets.clear();
    worksheets.clear();
    sheets.clear();
    styles.reset();
    derivedXfs.clear();
    sharedStrings.reset();
    workbookDirty = relsDirty = typesDirty = stylesDirty = changed = false;
    types = ParsePart(QStringLiteral("[Content_Types].xml"));
    const XmlNode packageRels = ParsePart(QStringLiteral("_rels/.rels"));
    // The main part is found through the package's relationships rather than by a fixed name, and
    // all later paths are resolved from its folder.
    workbookPart.clear();
    for (const XmlNode& rel : packageRels.children)
      if (!rel.IsText() && TypeIs(rel, u"officeDocument")) workbookPart = Resolve({}, rel.AttributeValue(u"Target"));
    if (workbookPart.isEmpty() || !Has(workbookPart))
      throw EWorkbookError(QStringLiteral("the package holds no workbook"));
    workbookRelsPart = RelsOf(workbookPart);
    workbook = ParsePart(workbookPart);
    if (workbook.LocalName() != QLatin1String("workbook"))
      throw EWorkbookError(QStringLiteral("the main part is not a workbook"));
    rels = ParsePart(workbookRelsPart);
    const QString folder = Folder(workbookPart);
    std::map<QString, std::pair<QString, QString>> targets;  // id -> (type, part)
    stylesPart.clear();
    sharedStringsPart.clear();
    for (const XmlNode& rel : rels.children) {
      // An external relationship points outside the package, so its target must not be taken for
      // an entry name.
      if (rel.IsText() || rel.AttributeValue(u"TargetMode") == QLatin1String("External")) continue;
      const QString part = Resolve(folder, rel.AttributeValue(u"Target"));
      const QString type = rel.AttributeValue(u"Type");
      targets[rel.AttributeValue(u"Id")] = {type, part};
      if (TypeIs(rel, u"styles")) stylesPart = part;
      if (TypeIs(rel, u"sharedStrings")) sharedStringsPart = part;
    }
    const XmlNode* list = workbook.Child(u"sheets");
    if (!list) throw EWorkbookError(QStringLiteral("the workbook lists no sheets"));
    for (const XmlNode& sheet : list->children) {
      if (sheet.IsText()) continue;
      if (int(allSheets.size()) >= limits.maxSheets)
        throw EWorkbookError(QStringLiteral("the workbook has too many sheets"));
      // The attribute is found by its ending ":id", because the prefix bound to the relationships
      // namespace is up to the file. "sheetId" has no colon and is not matched.
      QString id;
      for (const auto& [key, value] : sheet.attributes)
        if (key.endsWith(QLatin1String(":id"))) id = value;
      const auto target = targets.find(id);
      SheetRef ref{sheet.AttributeValue(u"name"), {}};
      // A sheet with another relationship type, such as a chart sheet, is still added to allSheets
      // with an empty part. Dropping it would shift the tab positions that activeTab counts.
      if (target != targets.end() && target->second.first.endsWith(QLatin1String("/worksheet"))) {
        if (!Has(target->second.second)) throw EWorkbookError(QStringLiteral("a sheet's part is missing: ") + ref.name);
        ref.part = target->second.second;
        worksheets.push_back(int(allSheets.size()));
      }
      allSheets.push_back(ref);
    }
  }

  // ---- worksheets
  Sheet& SheetAt(int sheet) {
    // The number must be in range. The parsed sheet stays in the map under its part name, and
    // references to it remain valid while other sheets are added, as std::map does not move its
    // elements.
    const QString& part = allSheets[size_t(worksheets[size_t(sheet)])].part;
    auto it = sheets.find(part);
    if (it != sheets.end()) return it->second;
    Sheet parsed = ParseSheet(part);
    return sheets.emplace(part, std::move(parsed)).first->second;
  }

  Sheet ParseSheet(const QString& part) {
    // Needed beside the same check in ParsePart, because sheets are read by ReadSheet without
    // passing through there.
    if (const auto known = refused.find(part.toLower()); known != refused.end()) throw EWorkbookError(known->second);
    try {
      return ReadSheet(part);
    } catch (const EWorkbookError& error) {
      refused[part.toLower()] = error.Message();
      throw;
    }
  }

  // The sheet's frame taken apart, its rows kept as written until one is wanted (see SheetRows.h);
  // a sheet whose rows cannot be cut is taken apart whole.
  Sheet ReadSheet(const QString& part) {
    Sheet sheet;
    sheet.part = part;
    const QByteArray bytes = Read(part);
    if (std::optional<SplitSheet> split = SplitSheetRows(bytes, part)) {
      sheet.root = ParseXml(split->frame, part);
      const int data = sheet.root.ChildIndex(u"sheetData");
      // The split is used only when the frame left over has a sheetData without rows in it.
      // Otherwise rows would exist both in the tree and as slices, so the part is then parsed
      // whole from its bytes.
      if (data >= 0 && sheet.root.children[size_t(data)].ChildIndex(u"row") < 0) {
        sheet.raw = bytes;
        sheet.rawRows = std::move(split->rows);
        if (const XmlNode* dimension = sheet.root.Child(u"dimension")) {
          // The slices' columns are taken from the sheet's own dimension without parsing the rows:
          // "B2:F40" gives rawLeft 2 and rawRight 6, and a single cell such as "A1" serves as both
          // corners. If either corner cannot be read both are set to 0, and WriteSheet then leaves
          // the dimension alone while such rows remain.
          const QStringList corners = dimension->AttributeValue(u"ref").split(QLatin1Char(':'));
          int top = 0, bottom = 0;
          if (!ParseRef(corners.front(), top, sheet.rawLeft) || !ParseRef(corners.back(), bottom, sheet.rawRight))
            sheet.rawLeft = sheet.rawRight = 0;
        }
      } else {
        sheet.root = ParseXml(bytes, part);
      }
    } else {
      sheet.root = ParseXml(bytes, part);
    }
    if (sheet.root.LocalName() != QLatin1String("worksheet"))
      throw EWorkbookError(part + QStringLiteral(": not a worksheet"));
    sheet.prefix = sheet.root.Prefix();
    sheet.dataIndex = sheet.root.ChildIndex(u"sheetData");
    if (sheet.dataIndex < 0) {
      // Before whatever follows the data in a worksheet: after its view and column parts.
      int at = 0;
      // An absent part gives ChildIndex -1 and so adds nothing. With sheetPr at 0 and sheetViews
      // at 1, `at` becomes 2, right behind the last of those that are there.
      for (const char* before : {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"})
        at = std::max(at, sheet.root.ChildIndex(QString::fromLatin1(before)) + 1);
      sheet.root.children.insert(sheet.root.children.begin() + at,
                                 XmlNode::Element(sheet.prefix + QStringLiteral("sheetData")));
      sheet.dataIndex = at;
    }
    XmlNode& data = sheet.root.children[size_t(sheet.dataIndex)];
    int lastRow = 0;
    // Goes over rows only when the sheet was parsed whole; with slices the sheetData is empty
    // here.
    for (XmlNode& rowNode : data.children) {
      if (rowNode.IsText() || rowNode.LocalName() != QLatin1String("row")) continue;
      // The row number may be left out in the file, and such a row follows the one before it. A
      // number that cannot be read becomes 0, which TakeRow refuses.
      int r = lastRow + 1;
      if (const QString* text = rowNode.Attribute(u"r")) {
        bool ok = false;
        r = text->toInt(&ok);
        if (!ok) r = 0;
      }
      lastRow = r;
      TakeRow(sheet, std::move(rowNode), r);
    }
    data.children.clear();
    // A formula's kept result goes at the next save: those rows are written anew anyway.
    for (const SheetRowSlice& slice : sheet.rawRows)
      if (slice.hasFormula) TakeRawRow(sheet, slice);
    return sheet;
  }

  // A row element into the sheet's rows: its cells by column, each with its reference.
  void TakeRow(Sheet& sheet, XmlNode rowNode, int r) {
    const QString& part = sheet.part;
    if (r < 1 || r > kMaxWorkbookRows) throw EWorkbookError(part + QStringLiteral(": a row outside the sheet"));
    Row& row = sheet.rows[r];
    int lastColumn = 0;
    for (XmlNode& cell : rowNode.children) {
      if (cell.IsText() || cell.LocalName() != QLatin1String("c")) continue;
      // A cell may leave out its reference and then stands to the right of the one before: after
      // "C5" comes D5. A reference naming another row than the one holding it is refused. The full
      // reference is then written to the cell, so that it no longer depends on its neighbours.
      int cellRow = r, column = lastColumn + 1;
      if (const QString* ref = cell.Attribute(u"r"); ref && !ParseRef(*ref, cellRow, column))
        throw EWorkbookError(part + QStringLiteral(": a cell outside the sheet"));
      if (cellRow != r || column > kMaxWorkbookColumns)
        throw EWorkbookError(part + QStringLiteral(": a cell outside its row"));
      lastColumn = column;
      cell.SetAttribute(QStringLiteral("r"), CellRef(r, column));
      row.cells[column] = std::move(cell);
    }
    // The element keeps the row's attributes alone; the cells now live in the map and are joined
    // to it again in WriteSheet. "spans" goes because it lists the columns in use and would be out
    // of date once a cell is added.
    rowNode.children.clear();
    rowNode.RemoveAttribute(u"spans");
    rowNode.SetAttribute(QStringLiteral("r"), QString::number(r));
    row.element = std::move(rowNode);
  }

  // Parses one slice by itself. Changing the row later needs RowOf, which sets `dirty`; otherwise
  // the kept bytes are written and the change is lost.
  void TakeRawRow(Sheet& sheet, const SheetRowSlice& slice) {
    const QByteArray bytes = sheet.raw.mid(slice.at, slice.size);
    TakeRow(sheet, ParseXml(bytes, sheet.part), slice.row);
    Row& row = sheet.rows[slice.row];
    // Written back as it was until it changes.
    row.bytes = bytes;
    row.dirty = false;
  }

  // The row as the sheet's rows hold it, taken from the rows kept as written when it is there.
  void Take(Sheet& sheet, int r) {
    // A row already taken must not be taken again, because its slice holds the state before any
    // change. The search needs rawRows in ascending row order.
    if (sheet.rawRows.empty() || sheet.rows.count(r)) return;
    const auto slice = std::lower_bound(sheet.rawRows.begin(), sheet.rawRows.end(), r,
                                        [](const SheetRowSlice& s, int row) { return s.row < row; });
    if (slice != sheet.rawRows.end() && slice->row == r) TakeRawRow(sheet, *slice);
  }

  void TakeRange(Sheet& sheet, int top, int bottom) {
    // Slices without cells are left where they are, since there is nothing in them to clear. Their
    // heights and formats stay in the file as written.
    for (auto slice = std::lower_bound(sheet.rawRows.begin(), sheet.rawRows.end(), top,
                                       [](const SheetRowSlice&s, int row) { return s.row < row; });
         slice != sheet.rawRows.end() && slice->row <= bottom; ++slice)
      if (slice->hasCells && !sheet.rows.count(slice->row)) TakeRawRow(sheet, *slice);
  }

  // Builds the part from the XML before the rows, the rows in ascending order from both stores,
  // and the XML after them. Clean rows are copied as bytes, so the cost of a save follows the rows
  // that changed and not the size of the sheet.
  QByteArray WriteSheet(Sheet& sheet) {
    // A formula's kept result may rest on a value written since: it goes, so that a spreadsheet
    // opening the book computes it rather than showing the old one.
    for (auto& [r, row] : sheet.rows)
      for (auto& [c, cell] : row.cells)
        if (cell.Child(u"f") && cell.Child(u"v")) {
          // The row must be written again, as its kept bytes still contain the result. The type
          // attribute goes too, because it described the value removed, for instance text or a
          // boolean.
          row.dirty = true;
          std::erase_if(cell.children,
                        [](const XmlNode& child) { return !child.IsText() && child.LocalName() == u"v"; });
          cell.RemoveAttribute(u"t");
        }
    // The dimension follows the cells (those of rows kept as written: the columns it gave them).
    const bool rawCells = std::any_of(sheet.rawRows.begin(), sheet.rawRows.end(), [&](const SheetRowSlice& slice) {
      return slice.hasCells && !sheet.rows.count(slice.row);
    });
    // If rows with cells are still kept as bytes and their columns are unknown, the exact extent
    // cannot be told, and the dimension stays as it was read.
    if (XmlNode* dimension = sheet.root.Child(u"dimension"); dimension && (!rawCells || sheet.rawLeft > 0)) {
      // Zero means nothing found yet. With row 3 holding B to D and a slice in row 10 under
      // columns 1 to 6, the result is top 3, bottom 10, left 1, right 6, so "A3:F10". A sheet
      // without cells gets "A1".
      int top = 0, bottom = 0, left = 0, right = 0;
      auto take = [&](int r, int low, int high) {
        top = top ? std::min(top, r) : r;
        bottom = std::max(bottom, r);
        left = left ? std::min(left, low) : low;
        right = std::max(right, high);
      };
      for (const auto& [r, row] : sheet.rows)
        if (!row.cells.empty()) take(r, row.cells.begin()->first, row.cells.rbegin()->first);
      for (const SheetRowSlice& slice : sheet.rawRows)
        if (slice.hasCells && !sheet.rows.count(slice.row)) take(slice.row, sheet.rawLeft, sheet.rawRight);
      dimension->SetAttribute(
          QStringLiteral("ref"),
          top ? CellRef(top, left) + QLatin1Char(':') + CellRef(bottom, right) : QStringLiteral("A1"));
    }
    // The rows go where this marker stands in the sheet written without them.
    static const QString marker = QStringLiteral("@@teskaro-rows@@");
    XmlNode& data = sheet.root.children[size_t(sheet.dataIndex)];
    data.children = {XmlNode::TextNode(marker)};
    QByteArray frame = WriteXml(sheet.root);
    // Back to an empty sheetData, the state in which the other methods and the next save expect
    // the tree.
    data.children.clear();
    const QByteArray markerBytes = marker.toUtf8();
    const qsizetype at = frame.indexOf(markerBytes);
    QByteArray out;
    // Room for a first guess that avoids repeated growing; the length need not be right.
    out.reserve(frame.size() + sheet.raw.size() + qsizetype(sheet.rows.size()) * 64);
    out.append(frame.constData(), at);
    // The rows kept as written up to `before`, in runs copied whole; the one at `before` is the
    // sheet's row now and is written from there.
    const std::vector<SheetRowSlice>& slices = sheet.rawRows;
    size_t next = 0;
    // Example: slices for rows 1 to 5 and row 3 in `rows`. rawUpTo(3) copies rows 1 and 2 in one
    // piece, with whatever stands between them, and steps over slice 3; the last call copies 4 and
    // 5. Calls must come with rising row numbers, since `next` never goes back.
    auto rawUpTo = [&](int before) {
      const size_t first = next;
      while (next < slices.size() && slices[next].row < before) ++next;
      if (next > first)
        out.append(sheet.raw.constData() + slices[first].at,
                   slices[next - 1].at + slices[next - 1].size - slices[first].at);
      if (next < slices.size() && slices[next].row == before) ++next;
    };
    for (auto& [r, row] : sheet.rows) {
      rawUpTo(r);
      // An emptied row without attributes of its own is left out. Its slice has already been
      // passed by rawUpTo, so the old content does not come back.
      if (row.cells.empty() && row.element.attributes.size() <= 1) continue;  // only its number
      // The new bytes are kept with the row, so the next save can copy them if the row stays as it
      // is. The cells go into a copy of the element, not into the row's own, which must stay
      // without children.
      if (row.dirty || row.bytes.isEmpty()) {
        row.bytes.clear();
        XmlNode element = row.element;
        element.children.reserve(row.cells.size());
        for (const auto& [c, cell] : row.cells) element.children.push_back(cell);
        AppendXml(row.bytes, element);
        row.dirty = false;
      }
      out.append(row.bytes.constData(), row.bytes.size());
    }
    // No row has this number, so what is left of the slices is copied.
    rawUpTo(std::numeric_limits<int>::max());
    out.append(frame.constData() + at + markerBytes.size(), frame.size() - at - markerBytes.size());
    return out;
  }

  // A row about to change.
  Row& RowOf(Sheet& sheet, int r) {
    // Must come before rows[r]: that would create an empty row, and Take would then leave the
    // slice alone, losing the cells the file has in it.
    Take(sheet, r);
    Row& row = sheet.rows[r];
    row.dirty = true;
    // A row that neither the file nor an earlier write had. It takes the sheet's prefix, as an
    // element outside the sheet's namespace would not be read as a row.
    if (row.element.name.isEmpty()) {
      row.element = XmlNode::Element(sheet.prefix + QStringLiteral("row"));
      row.element.SetAttribute(QStringLiteral("r"), QString::number(r));
    }
    return row;
  }

  // The style a new cell takes: its row's when the row has one, else its column's.
  int InheritedStyle(Sheet& sheet, int r, int column) {
    Take(sheet, r);
    const auto row = sheet.rows.find(r);
    // The row's style number counts only when customFormat is set, which is how the file format
    // says that the row has a format of its own.
    if (row != sheet.rows.end() && TrueFlag(row->second.element.Attribute(u"customFormat")))
      return row->second.element.AttributeValue(u"s", QStringLiteral("0")).toInt();
    if (const XmlNode* cols = sheet.root.Child(u"cols"))
      for (const XmlNode& col : cols->children)
        if (!col.IsText() && col.AttributeValue(u"min").toInt() <= column &&
            column <= col.AttributeValue(u"max").toInt())
          return col.AttributeValue(u"style", QStringLiteral("0")).toInt();
    return 0;
  }

  // Finds the cell or creates it with the style it would have shown while empty, so writing a
  // value does not change its look. The row counts as changed either way, so reading goes through
  // FindCell instead. The reference holds until the cell is erased.
  XmlNode& CellOf(Sheet& sheet, int r, int column) {
    Row& row = RowOf(sheet, r);
    auto it = row.cells.find(column);
    if (it != row.cells.end()) return it->second;
    XmlNode cell = XmlNode::Element(sheet.prefix + QStringLiteral("c"));
    cell.SetAttribute(QStringLiteral("r"), CellRef(r, column));
    // Style 0 is what a cell without the attribute has, so it is not written.
    if (const int style = InheritedStyle(sheet, r, column))
      cell.SetAttribute(QStringLiteral("s"), QString::number(style));
    return row.cells.emplace(column, std::move(cell)).first->second;
  }

  // Looks without creating anything: null when the row or the cell is not there. It may take the
  // row out of its slice, but the row stays clean and keeps its bytes.
  const XmlNode* FindCell(int sheet, int r, int column) {
    Sheet& parsed = SheetAt(sheet);
    Take(parsed, r);
    const auto row = parsed.rows.find(r);
    if (row == parsed.rows.end()) return nullptr;
    const auto cell = row->second.cells.find(column);
    return cell == row->second.cells.end() ? nullptr : &cell->second;
  }

  // Both flags are needed. Without sheet.dirty the part is not rewritten, and without `changed`
  // Save returns at once.
  void Touch(Sheet& sheet) {
    sheet.dirty = true;
    changed = true;
  }

  // ---- shared strings (read only: new strings are written inline)
  const std::vector<QString>& SharedStrings() {
    if (sharedStrings) return *sharedStrings;
    sharedStrings.emplace();
    if (sharedStringsPart.isEmpty() || !Has(sharedStringsPart)) return *sharedStrings;
    const XmlNode root = ParsePart(sharedStringsPart);
    // An item is either plain text or a series of formatted runs, whose texts are joined. Other
    // pieces, such as phonetic hints, are passed over. An item without text is still added,
    // because cells refer to strings by position.
    for (const XmlNode& item : root.children) {
      if (item.IsText()) continue;
      QString text;
      for (const XmlNode& piece : item.children) {
        if (piece.IsText()) continue;
        if (piece.LocalName() == QLatin1String("t")) text += piece.Text();
        if (piece.LocalName() == QLatin1String("r"))
          if (const XmlNode* t = piece.Child(u"t")) text += t->Text();
      }
      sharedStrings->push_back(text);
    }
    return *sharedStrings;
  }

  // ---- styles
  XmlNode& Styles() {
    // Loaded at first use. A book without a style sheet gets one, which takes three things
    // together: the entry, the relationship that leads to it and its content type. The entry must
    // be there first, as ParsePart reads it back just below.
    if (styles) return *styles;
    if (stylesPart.isEmpty() || !Has(stylesPart)) {
      stylesPart = Folder(workbookPart) + QStringLiteral("/styles.xml");
      PutEntry(stylesPart, MinimalStylesXml());
      AddRelationship(kStylesType, QStringLiteral("styles.xml"));
      AddOverride(stylesPart, kStylesContent);
      changed = true;
    }
    // Assigned before the loop: Section calls Styles, which must find it set and return at once.
    styles = ParsePart(stylesPart);
    // Every section there from the start: adding one later would move the others under the
    // references the style derivation holds.
    for (const char* name : {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs"}) Section(name);
    return *styles;
  }

  // Returns a section by name, inserting an empty one in the order the format prescribes. An
  // insertion moves the sections behind it and makes references to them invalid; after Styles has
  // run, those named there exist and this only finds them.
  XmlNode& Section(const char* localName) {
    XmlNode& root = Styles();
    if (XmlNode* section = root.Child(QString::fromLatin1(localName))) return *section;
    static const char* const kOrder[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs"};
    int at = 0;
    for (const char* name : kOrder) {
      if (QLatin1String(name) == QLatin1String(localName)) break;
      at = std::max(at, root.ChildIndex(QString::fromLatin1(name)) + 1);
    }
    root.children.insert(root.children.begin() + at, XmlNode::Element(root.Prefix() + QString::fromLatin1(localName)));
    // `changed` is left alone, so looking at a cell's style is not a reason to save the book.
    stylesDirty = true;
    return root.children[size_t(at)];
  }

  // The elements of a section without the white space between them, so that a position in the
  // result is the index other styles refer to. The pointers are good until something is added to
  // the section.
  static std::vector<XmlNode*> Items(XmlNode& section) {
    std::vector<XmlNode*> items;
    for (XmlNode& child : section.children)
      if (!child.IsText()) items.push_back(&child);
    return items;
  }

  // Adds the item and returns its index: a fourth font sets count to 4 and returns 3. Items go to
  // the end because existing cells refer to the others by position.
  static int Append(XmlNode& section, XmlNode item) {
    section.children.push_back(std::move(item));
    const int count = int(Items(section).size());
    section.SetAttribute(QStringLiteral("count"), QString::number(count));
    return count - 1;
  }

  // Null for an index outside the list, which a damaged or unusual file may hold; callers treat it
  // as a plain cell.
  const XmlNode* Xf(int index) {
    const std::vector<XmlNode*> xfs = Items(Section("cellXfs"));
    return index >= 0 && index < int(xfs.size()) ? xfs[size_t(index)] : nullptr;
  }

  CellLook LookOfXf(int index) {
    CellLook look;
    const XmlNode* xf = Xf(index);
    if (!xf) return look;
    const std::vector<XmlNode*> fills = Items(Section("fills"));
    // A missing attribute reads as an empty text and so as 0, the default entry. Only a solid
    // pattern counts as a fill, with its foreground colour being what the cell shows.
    const int fillId = xf->AttributeValue(u"fillId").toInt();
    if (fillId >= 0 && fillId < int(fills.size()))
      if (const XmlNode* pattern = fills[size_t(fillId)]->Child(u"patternFill");
          pattern && pattern->AttributeValue(u"patternType") == QLatin1String("solid"))
        look.fill = BgrOf(pattern->Child(u"fgColor"));
    const std::vector<XmlNode*> fonts = Items(Section("fonts"));
    const int fontId = xf->AttributeValue(u"fontId").toInt();
    if (fontId >= 0 && fontId < int(fonts.size())) {
      const XmlNode& font = *fonts[size_t(fontId)];
      look.fontColor = BgrOf(font.Child(u"color"));
      // The bare element means bold; it is switched off by val="0".
      if (const XmlNode* b = font.Child(u"b"))
        look.bold = b->AttributeValue(u"val", QStringLiteral("1")) != QLatin1String("0");
    }
    return look;
  }

  // Finds codes the workbook defines itself. A built-in format has no entry in numFmts and gives
  // an empty text, so CellText shows such a number in general format.
  QString NumberFormatOf(int index) {
    const XmlNode* xf = Xf(index);
    if (!xf) return {};
    const QString id = xf->AttributeValue(u"numFmtId");
    for (XmlNode* format : Items(Section("numFmts")))
      if (format->AttributeValue(u"numFmtId") == id) return format->AttributeValue(u"formatCode");
    return {};
  }

  // What to change in a cell format. An unset field, or an empty number format, keeps what the
  // base has.
  struct StyleChange {
    std::optional<uint32_t> fill;
    std::optional<uint32_t> fontColor;
    std::optional<bool> bold;
    QString numberFormat;
    bool quotePrefix = false;

    // An unset field is -1, which no colour can be: base 0 with the fill 0x0000FF gives
    // "0|255|-1|-1||0". A new field must be added here as well, or two different changes would
    // share one format.
    QString Key(int base) const {
      return QStringLiteral("%1|%2|%3|%4|%5|%6")
          .arg(base)
          .arg(fill ? qint64(*fill) : -1)
          .arg(fontColor ? qint64(*fontColor) : -1)
          .arg(bold ? int(*bold) : -1)
          .arg(numberFormat)
          .arg(int(quotePrefix));
    }
  };

  // An existing code is used again. A new one gets the number after the highest in use, so the
  // first custom format of a book gets 164.
  int NumberFormatId(const QString& code) {
    XmlNode& section = Section("numFmts");
    int highest = 163;  // below 164 the ids are built in
    for (XmlNode* format : Items(section)) {
      if (format->AttributeValue(u"formatCode") == code) return format->AttributeValue(u"numFmtId").toInt();
      highest = std::max(highest, format->AttributeValue(u"numFmtId").toInt());
    }
    XmlNode format = XmlNode::Element(section.Prefix() + QStringLiteral("numFmt"));
    format.SetAttribute(QStringLiteral("numFmtId"), QString::number(highest + 1));
    format.SetAttribute(QStringLiteral("formatCode"), code);
    Append(section, std::move(format));
    return highest + 1;
  }

  // Makes a new cell format from an existing one and returns its index. The base is never altered,
  // because any number of cells may share it. The same change on the same base is answered from
  // derivedXfs, which keeps a table filled cell by cell from adding a format for each cell.
  int DeriveXf(int base, const StyleChange& change) {
    const QString key = change.Key(base);
    if (const auto known = derivedXfs.find(key); known != derivedXfs.end()) return known->second;
    // This reference is used again at the end. It stays good while fills, fonts and number formats
    // are added, because those go into their own sections and the sections themselves do not move.
    XmlNode& cellXfs = Section("cellXfs");
    if (Items(cellXfs).empty()) {
      XmlNode plain = XmlNode::Element(cellXfs.Prefix() + QStringLiteral("xf"));
      for (const char* name : {"numFmtId", "fontId", "fillId", "borderId"})
        plain.SetAttribute(QString::fromLatin1(name), QStringLiteral("0"));
      Append(cellXfs, std::move(plain));
    }
    const XmlNode* source = Xf(base);
    // A copy, since appending to cellXfs can move the elements the pointer leads to. A base
    // outside the list falls back to format 0, which exists by now.
    XmlNode xf = source ? *source : *Xf(0);
    if (change.fill) {
      XmlNode& fills = Section("fills");
      const QString prefix = fills.Prefix();
      XmlNode fill = XmlNode::Element(prefix + QStringLiteral("fill"));
      XmlNode pattern = XmlNode::Element(prefix + QStringLiteral("patternFill"));
      pattern.SetAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
      XmlNode fg = XmlNode::Element(prefix + QStringLiteral("fgColor"));
      fg.SetAttribute(QStringLiteral("rgb"), ArgbOf(*change.fill));
      XmlNode bg = XmlNode::Element(prefix + QStringLiteral("bgColor"));
      bg.SetAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
      pattern.children = {fg, bg};
      fill.children.push_back(std::move(pattern));
      xf.SetAttribute(QStringLiteral("fillId"), QString::number(Append(fills, std::move(fill))));
      xf.SetAttribute(QStringLiteral("applyFill"), QStringLiteral("1"));
    }
    // Colour and boldness share one font record, so the font is copied from the base and put
    // together again with both. This is how setting one of them keeps the other, along with size
    // and name.
    if (change.fontColor || change.bold) {
      XmlNode& fonts = Section("fonts");
      const std::vector<XmlNode*> list = Items(fonts);
      const int fontId = xf.AttributeValue(u"fontId").toInt();
      XmlNode font = fontId >= 0 && fontId < int(list.size())
                         ? *list[size_t(fontId)]
                         : XmlNode::Element(fonts.Prefix() + QStringLiteral("font"));
      const QString prefix = fonts.Prefix();
      bool bold = false;
      if (const XmlNode* b = font.Child(u"b"))
        bold = b->AttributeValue(u"val", QStringLiteral("1")) != QLatin1String("0");
      if (change.bold) bold = *change.bold;
      std::optional<XmlNode> color;
      if (const XmlNode* old = font.Child(u"color")) color = *old;
      if (change.fontColor) {
        color = XmlNode::Element(prefix + QStringLiteral("color"));
        color->SetAttribute(QStringLiteral("rgb"), ArgbOf(*change.fontColor));
      }
      // The children must stand in the order spreadsheets expect: bold first, colour before the
      // name. From size, name and family with bold and a colour comes b, sz, color, name, family.
      // If none of the four names tested below is there, the colour goes last.
      std::vector<XmlNode> rest;
      for (XmlNode& child : font.children)
        if (!child.IsText() && child.LocalName() != QLatin1String("b") && child.LocalName() != QLatin1String("color"))
          rest.push_back(std::move(child));
      font.children.clear();
      if (bold) font.children.push_back(XmlNode::Element(prefix + QStringLiteral("b")));
      bool placed = false;
      for (XmlNode& child : rest) {
        const bool beforeColor =
            child.LocalName() == QLatin1String("name") || child.LocalName() == QLatin1String("family") ||
            child.LocalName() == QLatin1String("charset") || child.LocalName() == QLatin1String("scheme");
        if (color && !placed && beforeColor) {
          font.children.push_back(*color);
          placed = true;
        }
        font.children.push_back(std::move(child));
      }
      if (color && !placed) font.children.push_back(*color);
      xf.SetAttribute(QStringLiteral("fontId"), QString::number(Append(fonts, std::move(font))));
      xf.SetAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
    }
    if (!change.numberFormat.isEmpty()) {
      xf.SetAttribute(QStringLiteral("numFmtId"), QString::number(NumberFormatId(change.numberFormat)));
      xf.SetAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
    }
    if (change.quotePrefix) xf.SetAttribute(QStringLiteral("quotePrefix"), QStringLiteral("1"));
    const int index = Append(cellXfs, std::move(xf));
    stylesDirty = true;
    changed = true;
    derivedXfs[key] = index;
    return index;
  }

  // Starts from the style the cell has now, so changes add up: a fill set first is still there
  // after a font colour is set.
  void Restyle(XmlNode& cell, const StyleChange& change) {
    const int base = cell.AttributeValue(u"s", QStringLiteral("0")).toInt();
    const int derived = DeriveXf(base, change);
    if (derived == 0)
      cell.RemoveAttribute(u"s");
    else
      cell.SetAttribute(QStringLiteral("s"), QString::number(derived));
  }

  // ---- workbook relations and content types
  void AddRelationship(const QString& type, const QString& target) {
    // Takes the lowest free "rIdN"; ids must be unique within the part. The loop's condition
    // assigns the candidate and tests it in one step. The id is left in lastRelationshipId for
    // AddSheet, which must use it before another relationship is added.
    std::set<QString> ids;
    for (const XmlNode& rel : rels.children)
      if (!rel.IsText()) ids.insert(rel.AttributeValue(u"Id"));
    QString id;
    for (int n = 1; ids.count(id = QStringLiteral("rId%1").arg(n)); ++n) {}
    XmlNode rel = XmlNode::Element(rels.Prefix() + QStringLiteral("Relationship"));
    rel.SetAttribute(QStringLiteral("Id"), id);
    rel.SetAttribute(QStringLiteral("Type"), type);
    rel.SetAttribute(QStringLiteral("Target"), target);
    rels.children.push_back(std::move(rel));
    relsDirty = true;
    lastRelationshipId = id;
  }
  QString lastRelationshipId;

  // Part names in the content types start at the package root with a slash, unlike the entry names
  // used elsewhere here.
  void AddOverride(const QString& part, const QString& contentType) {
    XmlNode override = XmlNode::Element(types.Prefix() + QStringLiteral("Override"));
    override.SetAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
    override.SetAttribute(QStringLiteral("ContentType"), contentType);
    types.children.push_back(std::move(override));
    typesDirty = true;
  }

  // Values written: the spreadsheet calculates everything when it opens the book, and the old
  // calculation chain, which may name cells that no longer hold formulas, goes.
  void AskFullCalculation() {
    XmlNode* calc = workbook.Child(u"calcPr");
    if (!calc) {
      int at = 0;
      for (const char* before : {"sheets", "functionGroups", "externalReferences", "definedNames"})
        at = std::max(at, workbook.ChildIndex(QString::fromLatin1(before)) + 1);
      workbook.children.insert(workbook.children.begin() + at,
                               XmlNode::Element(workbook.Prefix() + QStringLiteral("calcPr")));
      calc = &workbook.children[size_t(at)];
    }
    // Written once; a book that already asks for it does not have its workbook part rewritten for
    // this.
    if (calc->AttributeValue(u"fullCalcOnLoad") != QLatin1String("1")) {
      calc->SetAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
      workbookDirty = true;
    }
    const QString folder = Folder(workbookPart);
    for (size_t i = 0; i < rels.children.size();) {
      const XmlNode& rel = rels.children[i];
      if (rel.IsText() || !TypeIs(rel, u"calcChain")) {
        ++i;
        continue;
      }
      // Taken before the erase below, after which `rel` no longer refers to this relationship. The
      // entry, its content type and the relationship go together, as one left behind would name a
      // part that is not there. After an erase the index stays, because the next element has moved
      // into its place.
      const QString part = Resolve(folder, rel.AttributeValue(u"Target"));
      RemoveEntry(part);
      std::erase_if(types.children, [&](const XmlNode& type) {
        return type.AttributeValue(u"PartName").compare(QLatin1Char('/') + part, Qt::CaseInsensitive) == 0;
      });
      rels.children.erase(rels.children.begin() + qsizetype(i));
      relsDirty = typesDirty = true;
    }
  }

  // ---- saving
  void Save() {
    // The order matters: AskFullCalculation can change the workbook part, its relationships and
    // the content types, so these are turned into bytes after it, and the archive is written last.
    if (!changed) return;
    for (auto& [part, sheet] : sheets)
      if (sheet.dirty) {
        PutEntry(part, WriteSheet(sheet));
        sheet.dirty = false;
      }
    AskFullCalculation();
    if (stylesDirty && styles) PutEntry(stylesPart, WriteXml(*styles));
    if (workbookDirty) PutEntry(workbookPart, WriteXml(workbook));
    if (relsDirty) PutEntry(workbookRelsPart, WriteXml(rels));
    if (typesDirty) PutEntry(QStringLiteral("[Content_Types].xml"), WriteXml(types));
    WriteZip();
    // Reached only when the archive was written. If WriteZip raises, `changed` stays set and the
    // next Save tries again; the sheets' new bytes are already in the entries by then.
    stylesDirty = workbookDirty = relsDirty = typesDirty = changed = false;
    // The new time and size are our own, so the next Reread does not take this save for another
    // program's.
    const QFileInfo info(path);
    modified = info.lastModified();
    size = info.size();
  }

  // The names the workbook goes by: as it was opened, each link on the way, and last the real file
  // its bytes go to (links of links are followed to the end, so a link is never replaced by a
  // file). A link that leads nowhere or round in a loop is refused.
  QStringList SaveChain() const {
    // Example: a.xlsx links to b.xlsx, which links to c.xlsx. The chain is a, b, c, and the bytes
    // go to c. The names on the way are kept because a lock file may lie beside any of them.
    QStringList chain{path};
    QFileInfo info(path);
    if (!info.isSymLink()) return chain;
    for (int step = 0; info.isSymLink() && step < kMaxLinkSteps; ++step) {
      chain << info.symLinkTarget();
      info = QFileInfo(chain.last());
    }
    // The canonical path is empty when the target does not exist. If the last name is still a link
    // after kMaxLinkSteps steps, the links are taken to run in a circle.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || info.isSymLink())
      throw EWorkbookError(QStringLiteral("the link leads to no workbook: ") + path);
    chain << real;
    chain.removeDuplicates();
    return chain;
  }
  static constexpr int kMaxLinkSteps = 40;

  void WriteZip() {
    const QStringList chain = SaveChain();
    const QString target = chain.last();
    const QFileInfo targetInfo(target);
    // Never replace what the user keeps: a read-only workbook, or one another program has open
    // (LibreOffice leaves ".~lock.NAME#" beside the name it opened, a link's or the file's).
    // The owner's write bit, not access(): a user who marked the file read-only means it for root too.
    if (targetInfo.exists() && (!targetInfo.isWritable() || !(targetInfo.permissions() & QFile::WriteOwner)))
      throw EWorkbookError(QStringLiteral("the workbook is read-only: ") + target);
    for (const QString& name : chain) {
      const QString lock = OfficeLockFile(name);
      if (QFileInfo::exists(lock) || QFileInfo(lock).isSymLink())
        throw EWorkbookError(QStringLiteral("the workbook is open in another program (") + lock +
                             QStringLiteral("); it is not replaced"));
    }
    // In the target's own folder, so that the rename at the end stays on one file system and can
    // replace the file in one step. A leftover of an earlier attempt is removed first.
    const QString temporary = target + QStringLiteral(".saving");
    QFile::remove(temporary);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) throw EWorkbookError(QStringLiteral("cannot write the workbook: ") + ZipErrorText(code));
    // Gives up the new archive and its file and returns the error for the caller to throw. The
    // workbook itself has not been touched at any point where this is used.
    auto fail = [&](const QString& cause) {
      const QString text = QStringLiteral("cannot write the workbook: ") + cause;
      zip_discard(zip);
      QFile::remove(temporary);
      return EWorkbookError(text);
    };
    for (const QString& name : order) {
      const Entry& entry = entries[name.toLower()];
      const QByteArray utf8 = name.toUtf8();
      // Folder entries have a name ending in a slash and no content.
      if (name.endsWith(QLatin1Char('/'))) {
        if (zip_dir_add(zip, utf8.constData(), ZIP_FL_ENC_UTF_8) < 0) throw fail(QString::fromUtf8(zip_strerror(zip)));
        continue;
      }
      const bool copy = entry.stored && !entry.written && source;
      // Neither source copies its data. The old archive and the entries' bytes must both stay
      // unchanged until zip_close has returned.
      zip_source_t* part = copy ? zip_source_zip(zip, source.get(), entry.index, ZIP_FL_COMPRESSED, 0, -1)
                                : zip_source_buffer(zip, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
      if (!part) throw fail(QString::fromUtf8(zip_strerror(zip)));
      const zip_int64_t index = zip_file_add(zip, utf8.constData(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      // libzip takes over the source when the entry is added; if adding fails it still belongs to
      // us and must be freed.
      if (index < 0) {
        zip_source_free(part);
        throw fail(QString::fromUtf8(zip_strerror(zip)));
      }
      if (!copy) {
        // The fastest deflate level, as a save can follow every tick of a running export.
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        continue;
      }
      // Copied as stored: its compressed bytes go over unchanged, a stored one stays stored.
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(source.get(), entry.index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
          st.comp_method == ZIP_CM_STORE)
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is written here; the steps before only noted what goes in. After a failure the
    // handle is still open, so `fail` may discard it.
    if (zip_close(zip) != 0) throw fail(QString::fromUtf8(zip_strerror(zip)));
    // The renamed file brings its own permissions along, so those of the workbook it replaces are
    // set on it first.
    if (targetInfo.exists()) QFile::setPermissions(temporary, QFile::permissions(target));
    // The archive read is let go before it is replaced, and the new one is read from then on.
    source.reset();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
      QFile::remove(temporary);
      // The old workbook is still in place, so it is opened again: entries not changed still have
      // to be read from it, and their indexes are valid for it.
      if (QFileInfo::exists(path)) OpenSource();
      throw EWorkbookError(QStringLiteral("cannot replace the workbook ") + target);
    }
    Reindex();
  }
};

// The name LibreOffice gives its lock: "/race/Laps.xlsx" has "/race/.~lock.Laps.xlsx#". The name
// is used as given, without following links. WorkbookLink relies on the same form when it removes
// the lock of a Calc that no longer answers.
QString OfficeLockFile(const QString& workbook) {
  const QFileInfo info(workbook);
  return info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + u'#';
}

// ---- the workbook

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Package> package) : p_(std::move(package)) {}
// Defined here, where Package is a complete type; unique_ptr needs that to delete it.
XlsxWorkbook::~XlsxWorkbook() = default;

// Raises EWorkbookError when the file is missing, too large, of another kind or not a readable
// package. No workbook object exists in that case.
std::unique_ptr<XlsxWorkbook> XlsxWorkbook::Open(const QString& path, const XlsxLimits& limits) {
  auto package = std::make_unique<Package>();
  package->path = QFileInfo(path).absoluteFilePath();
  package->limits = limits;
  package->Load();
  return std::unique_ptr<XlsxWorkbook>(new XlsxWorkbook(std::move(package)));
}

// Builds the parts in memory and writes the file at once, so the workbook exists on disk when this
// returns. The ids, part names and content types below refer to one another and have to be changed
// together.
std::unique_ptr<XlsxWorkbook> XlsxWorkbook::Create(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xlsm"))
    throw EWorkbookError(QStringLiteral("only .xlsx and .xlsm workbooks can be written: ") +
                         QFileInfo(path).fileName());
  auto package = std::make_unique<Package>();
  package->path = QFileInfo(path).absoluteFilePath();
  // The main part's content type must fit the file's ending, as spreadsheets refuse a book where
  // the two disagree.
  const QString mainType =
      suffix == QLatin1String("xlsm")
          ? QStringLiteral("application/vnd.ms-excel.sheet.macroEnabled.main+xml")
          : QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  package->PutEntry(
      QStringLiteral("[Content_Types].xml"),
      QStringLiteral(
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"%1\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"%2\"/>"
          "<Override PartName=\"/xl/styles.xml\" ContentType=\"%3\"/></Types>")
          .arg(mainType, kWorksheetContent, kStylesContent)
          .toUtf8());
  package->PutEntry(
      QStringLiteral("_rels/.rels"),
      QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
  package->PutEntry(QStringLiteral("xl/workbook.xml"),
                    QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                      "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
                                      "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                      "<calcPr fullCalcOnLoad=\"1\"/></workbook>"));
  package->PutEntry(
      QStringLiteral("xl/_rels/workbook.xml.rels"),
      QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/styles\" Target=\"styles.xml\"/></Relationships>"));
  QByteArray sheet = EmptySheetXml();
  // The selected sheet must agree with activeTab="0" in the workbook part.
  sheet.replace("<sheetView workbookViewId=\"0\"/>", "<sheetView tabSelected=\"1\" workbookViewId=\"0\"/>");
  package->PutEntry(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
  package->PutEntry(QStringLiteral("xl/styles.xml"), MinimalStylesXml());
  package->ReadStructure();
  package->WriteZip();
  // Same bookkeeping as after a load or save, so that the first batch does not read the new file
  // again.
  const QFileInfo info(package->path);
  package->modified = info.lastModified();
  package->size = info.size();
  return std::unique_ptr<XlsxWorkbook>(new XlsxWorkbook(std::move(package)));
}

QString XlsxWorkbook::Path() const { return p_->path; }
QString XlsxWorkbook::Name() const { return QFileInfo(p_->path).fileName(); }

QStringList XlsxWorkbook::SheetNames() const {
  QStringList names;
  for (const int at : p_->worksheets) names << p_->allSheets[size_t(at)].name;
  return names;
}

// Adds the part, its relationship, its content type and the workbook's list entry, which are all
// needed for a spreadsheet to show the sheet. It is written at the next save. The sheet limit
// counts chart sheets too.
int XlsxWorkbook::AddSheet(const QString& name) {
  if (const QString problem = SheetNameProblem(name, SheetNames()); !problem.isEmpty()) throw EWorkbookError(problem);
  Package& p = *p_;
  if (int(p.allSheets.size()) >= p.limits.maxSheets)
    throw EWorkbookError(QStringLiteral("the workbook has too many sheets"));
  const QString folder = Package::Folder(p.workbookPart);
  QString part, target;
  // The number is the first whose part name is free, not the sheet count: after a deletion
  // elsewhere the count could name a part in use, and PutEntry would overwrite it.
  for (int n = 1;; ++n) {
    target = QStringLiteral("worksheets/sheet%1.xml").arg(n);
    part = Package::Resolve(folder, target);
    if (!p.Has(part)) break;
  }
  p.PutEntry(part, EmptySheetXml());
  p.AddRelationship(kWorksheetType, target);
  p.AddOverride(part, kWorksheetContent);
  XmlNode* list = p.workbook.Child(u"sheets");
  // sheetId is an identity and not a position, so it goes past the highest in use.
  int highest = 0;
  for (const XmlNode& sheet : list->children)
    if (!sheet.IsText()) highest = std::max(highest, sheet.AttributeValue(u"sheetId").toInt());
  QString prefix = p.workbook.PrefixOf(kRelNs);
  if (prefix.isNull()) prefix = p.workbook.PrefixOf(kStrictRelNs);
  // An attribute without a prefix is in no namespace, so an empty prefix will not do for the
  // relationship id. A declaration of our own is then added to the root element.
  if (prefix.isNull() || prefix.isEmpty()) {
    p.workbook.SetAttribute(QStringLiteral("xmlns:teskaro_r"), kRelNs);
    prefix = QStringLiteral("teskaro_r:");
  }
  XmlNode sheet = XmlNode::Element(p.workbook.Prefix() + QStringLiteral("sheet"));
  sheet.SetAttribute(QStringLiteral("name"), name);
  sheet.SetAttribute(QStringLiteral("sheetId"), QString::number(highest + 1));
  sheet.SetAttribute(prefix + QStringLiteral("id"), p.lastRelationshipId);
  list->children.push_back(std::move(sheet));
  // The position is taken before the push, when the size is the index the new sheet is about to
  // get.
  p.worksheets.push_back(int(p.allSheets.size()));
  p.allSheets.push_back({name, part});
  p.workbookDirty = true;
  p.changed = true;
  return int(p.worksheets.size()) - 1;
}

// A selection is kept in two places: tabSelected in each sheet's view and activeTab in the
// workbook. Both are set, because two sheets left selected would be grouped in a spreadsheet and
// typed entries would go into both.
void XlsxWorkbook::SelectSheet(int sheet) {
  CheckSheet(sheet);
  Package& p = *p_;
  for (int i = 0; i < int(p.worksheets.size()); ++i) {
    // For a sheet not parsed yet the head up to sheetData is enough, since the views stand before
    // the rows.
    const QString& part = p.allSheets[size_t(p.worksheets[size_t(i)])].part;
    // Only sheets marked selected are read and rewritten; the others keep their bytes.
    if (i != sheet && !p.sheets.count(part) && !p.Read(part, "sheetData").contains("tabSelected")) continue;
    Package::Sheet& parsed = p.SheetAt(i);
    XmlNode* views = parsed.root.Child(u"sheetViews");
    if (!views && i != sheet) continue;
    if (!views) {
      int at = 0;
      for (const char* before : {"sheetPr", "dimension"})
        at = std::max(at, parsed.root.ChildIndex(QString::fromLatin1(before)) + 1);
      parsed.root.children.insert(parsed.root.children.begin() + at,
                                  XmlNode::Element(parsed.prefix + QStringLiteral("sheetViews")));
      // dataIndex is a position among the root's children, so an insertion before the sheetData
      // has to move it along.
      if (parsed.dataIndex >= at) ++parsed.dataIndex;
      views = &parsed.root.children[size_t(at)];
    }
    if (!views->Child(u"sheetView")) {
      XmlNode view = XmlNode::Element(parsed.prefix + QStringLiteral("sheetView"));
      view.SetAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
      views->children.push_back(std::move(view));
    }
    // The mark is taken from all views of the sheet, and the first view gets it back on the wanted
    // one. A sheet that had no mark and is not the wanted one is not rewritten.
    bool was = false;
    for (XmlNode& view : views->children) {
      if (view.IsText()) continue;
      was = was || TrueFlag(view.Attribute(u"tabSelected"));
      view.RemoveAttribute(u"tabSelected");
    }
    if (i == sheet) views->Child(u"sheetView")->SetAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
    if (i == sheet || was) p.Touch(parsed);
  }
  XmlNode* bookViews = p.workbook.Child(u"bookViews");
  if (!bookViews) {
    // The format places bookViews right before the list of sheets.
    const int at = std::max(0, p.workbook.ChildIndex(u"sheets"));
    p.workbook.children.insert(p.workbook.children.begin() + at,
                               XmlNode::Element(p.workbook.Prefix() + QStringLiteral("bookViews")));
    bookViews = &p.workbook.children[size_t(at)];
  }
  if (!bookViews->Child(u"workbookView"))
    bookViews->children.push_back(XmlNode::Element(p.workbook.Prefix() + QStringLiteral("workbookView")));
  XmlNode* view = bookViews->Child(u"workbookView");
  // activeTab counts all sheets, chart sheets too: with worksheets {0, 2}, sheet 1 is tab 2.
  // firstSheet is the leftmost tab shown, and it is moved back when the active one would lie to
  // its left.
  const int tab = p.worksheets[size_t(sheet)];
  view->SetAttribute(QStringLiteral("activeTab"), QString::number(tab));
  if (view->AttributeValue(u"firstSheet").toInt() > tab)
    view->SetAttribute(QStringLiteral("firstSheet"), QString::number(tab));
  p.workbookDirty = true;
  p.changed = true;
}

// Turns the tab position back into a worksheet number. With a chart sheet active there is none,
// and the first worksheet is given.
int XlsxWorkbook::ActiveSheet() const {
  const XmlNode* views = p_->workbook.Child(u"bookViews");
  const XmlNode* view = views ? views->Child(u"workbookView") : nullptr;
  const int tab = view ? view->AttributeValue(u"activeTab").toInt() : 0;
  for (int i = 0; i < int(p_->worksheets.size()); ++i)
    if (p_->worksheets[size_t(i)] == tab) return i;
  return 0;
}

void XlsxWorkbook::SetCell(int sheet, int row, int column, const QString& typed) {
  CheckCell(sheet, row, column);
  Package& p = *p_;
  Package::Sheet& parsed = p.SheetAt(sheet);
  XmlNode& cell = p.CellOf(parsed, row, column);
  const CellEntry entry = ParseCellEntry(typed);
  // Value, formula and inline text go, but the style attribute stays, so a cell keeps its look
  // when it is written to or emptied. The attributes removed next describe the old content and
  // would give the new one a wrong meaning.
  cell.children.clear();
  for (const char* gone : {"t", "cm", "vm", "ph"}) cell.RemoveAttribute(QString::fromLatin1(gone));
  const QString& prefix = parsed.prefix;
  switch (entry.kind) {
    case CellEntry::Kind::Empty: break;
    case CellEntry::Kind::Number:
    case CellEntry::Kind::Time: {
      XmlNode v = XmlNode::Element(prefix + QStringLiteral("v"));
      // The shortest digits that read back as the same double, always with "." as the file format
      // wants it, whatever the program's format settings are.
      v.children.push_back(XmlNode::TextNode(QString::number(entry.number, 'g', QLocale::FloatingPointShortest)));
      cell.children.push_back(std::move(v));
      if (entry.kind == CellEntry::Kind::Time) {
        // A time is stored as a fraction of a day: 1:32.345 is 92.345 / 86400, about 0.0010688.
        // The number format is what makes a spreadsheet, and CellText, show it as a clock time.
        Package::StyleChange change;
        change.numberFormat = entry.format;
        p.Restyle(cell, change);
      }
      break;
    }
    case CellEntry::Kind::Formula: {
      // No result is written with it, so CellText gives the formula's text until a spreadsheet has
      // computed and saved the book.
      XmlNode f = XmlNode::Element(prefix + QStringLiteral("f"));
      f.children.push_back(XmlNode::TextNode(entry.text));
      cell.children.push_back(std::move(f));
      break;
    }
    case CellEntry::Kind::Text: {
      // Stored in the cell itself, which leaves the shared strings and their positions untouched.
      // xml:space keeps blanks at the start and end, which XML readers may otherwise drop.
      cell.SetAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
      XmlNode is = XmlNode::Element(prefix + QStringLiteral("is"));
      XmlNode t = XmlNode::Element(prefix + QStringLiteral("t"));
      t.SetAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
      t.children.push_back(XmlNode::TextNode(entry.text));
      is.children.push_back(std::move(t));
      cell.children.push_back(std::move(is));
      if (entry.quotePrefix) {
        Package::StyleChange change;
        change.quotePrefix = true;
        p.Restyle(cell, change);
      }
      break;
    }
  }
  p.Touch(parsed);
}

void XlsxWorkbook::SetNumber(int sheet, int row, int column, double value) {
  // Infinity and NaN have no form in the file format, so they are refused before the cell is
  // emptied.
  if (!std::isfinite(value)) throw EWorkbookError(QStringLiteral("not a number that a cell can hold"));
  // Shortest round-trip text, read back with "." whatever the format settings say.
  SetCell(sheet, row, column, QString());
  CheckCell(sheet, row, column);
  // SetCell has already removed the old value and its type and touched the sheet, so only the new
  // value is added here.
  XmlNode& cell = p_->CellOf(p_->SheetAt(sheet), row, column);
  XmlNode v = XmlNode::Element(p_->SheetAt(sheet).prefix + QStringLiteral("v"));
  v.children.push_back(XmlNode::TextNode(QString::number(value, 'g', QLocale::FloatingPointShortest)));
  cell.children.push_back(std::move(v));
}

// Const for callers, yet it may parse the sheet, a row or the shared strings on the way, all kept
// in the package behind the pointer. It marks nothing as changed.
QString XlsxWorkbook::CellText(int sheet, int row, int column) const {
  CheckCell(sheet, row, column);
  const XmlNode* cell = p_->FindCell(sheet, row, column);
  if (!cell) return {};
  const QString type = cell->AttributeValue(u"t", QStringLiteral("n"));
  const XmlNode* v = cell->Child(u"v");
  if (type == QLatin1String("inlineStr")) {
    const XmlNode* is = cell->Child(u"is");
    return is ? is->Text() : QString();
  }
  // A cell without a value holds either a formula not computed yet or just a format.
  if (!v) {
    const XmlNode* f = cell->Child(u"f");
    return f ? QLatin1Char('=') + f->Text() : QString();
  }
  const QString value = v->Text();
  if (type == QLatin1String("s")) {
    bool ok = false;
    const int index = value.toInt(&ok);
    const std::vector<QString>& strings = p_->SharedStrings();
    return ok && index >= 0 && index < int(strings.size()) ? strings[size_t(index)] : QString();
  }
  if (type == QLatin1String("b")) return value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  // Other types, such as a formula's text result or an error, already hold the text to show.
  if (type != QLatin1String("n")) return value;
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok) return value;
  // A time can be told from a number only by its format, so that is tried first; an empty result
  // means the format is not one of ours.
  if (const QString* s = cell->Attribute(u"s"))
    if (const QString time = FormatTimeValue(number, p_->NumberFormatOf(s->toInt())); !time.isEmpty()) return time;
  return GeneralNumberText(number);
}

void XlsxWorkbook::ClearRange(int sheet, int row1, int column1, int row2, int column2) {
  CheckCell(sheet, row1, column1);
  CheckCell(sheet, row2, column2);
  Package::Sheet& parsed = p_->SheetAt(sheet);
  // The two corners may be given in any order.
  const int top = std::min(row1, row2), bottom = std::max(row1, row2);
  const int left = std::min(column1, column2), right = std::max(column1, column2);
  p_->TakeRange(parsed, top, bottom);
  // Walks the rows that exist, so clearing down to the last row of the sheet costs no more than
  // the rows in use. Formats go with the erased cells, while a row's own format stays on its
  // element.
  for (auto row = parsed.rows.lower_bound(top); row != parsed.rows.end() && row->first <= bottom; ++row) {
    auto& cells = row->second.cells;
    row->second.dirty = true;
    cells.erase(cells.lower_bound(left), cells.upper_bound(right));
  }
  p_->Touch(parsed);
}

void XlsxWorkbook::SetColumnWidth(int sheet, int column, double characters) {
  CheckCell(sheet, 1, column);
  characters = std::clamp(characters, 0.0, 255.0);
  Package::Sheet& parsed = p_->SheetAt(sheet);
  XmlNode* cols = parsed.root.Child(u"cols");
  if (!cols) {
    // The format wants cols right before the data. It is inserted at the sheetData's position, and
    // the increment below returns that position and moves dataIndex on by one.
    parsed.root.children.insert(parsed.root.children.begin() + parsed.dataIndex,
                                XmlNode::Element(parsed.prefix + QStringLiteral("cols")));
    cols = &parsed.root.children[size_t(parsed.dataIndex++)];
  }
  // The list is built anew so that no two spans cover one column. For column 4 and a span 2 to 6
  // the result is 2 to 3, 5 to 6 and 4 alone, which then gets the new width.
  std::vector<XmlNode> spans;
  for (XmlNode& col : cols->children) {
    if (col.IsText()) continue;
    const int low = col.AttributeValue(u"min").toInt(), high = col.AttributeValue(u"max").toInt();
    if (column < low || column > high) {
      spans.push_back(std::move(col));
      continue;
    }
    // The span is cut around the column, each part keeping the span's other settings.
    auto piece = [&](int from, int to) {
      XmlNode part = col;
      part.SetAttribute(QStringLiteral("min"), QString::number(from));
      part.SetAttribute(QStringLiteral("max"), QString::number(to));
      spans.push_back(std::move(part));
    };
    if (low < column) piece(low, column - 1);
    if (column < high) piece(column + 1, high);
    col.SetAttribute(QStringLiteral("min"), QString::number(column));
    col.SetAttribute(QStringLiteral("max"), QString::number(column));
    spans.push_back(std::move(col));
  }
  auto own = std::find_if(spans.begin(), spans.end(),
                          [&](const XmlNode& col) { return col.AttributeValue(u"min").toInt() == column; });
  if (own == spans.end()) {
    XmlNode col = XmlNode::Element(parsed.prefix + QStringLiteral("col"));
    col.SetAttribute(QStringLiteral("min"), QString::number(column));
    col.SetAttribute(QStringLiteral("max"), QString::number(column));
    spans.push_back(std::move(col));
    own = spans.end() - 1;
  }
  // 10 characters give (10 * 7 + 5) / 7 = 10.7142, cut to 1/256 steps: 2742 / 256 = 10.7109375.
  // Width 0 has no padding added and hides the column instead.
  const double width = std::trunc((characters * kDigitPixels + kPaddingPixels) / kDigitPixels * 256.0) / 256.0;
  own->SetAttribute(QStringLiteral("width"),
                    QString::number(characters > 0 ? width : 0.0, 'g', QLocale::FloatingPointShortest));
  own->SetAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
  if (characters > 0)
    own->RemoveAttribute(u"hidden");
  else
    own->SetAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
  // Pieces were added with the right part before the column itself, and the format wants the spans
  // in ascending order.
  std::sort(spans.begin(), spans.end(), [](const XmlNode& a, const XmlNode& b) {
    return a.AttributeValue(u"min").toInt() < b.AttributeValue(u"min").toInt();
  });
  cols->children = std::move(spans);
  p_->Touch(parsed);
}

double XlsxWorkbook::ColumnWidth(int sheet, int column) const {
  CheckCell(sheet, 1, column);
  const XmlNode* cols = p_->SheetAt(sheet).root.Child(u"cols");
  if (!cols) return 0.0;
  for (const XmlNode& col : cols->children) {
    if (col.IsText() || column < col.AttributeValue(u"min").toInt() || column > col.AttributeValue(u"max").toInt())
      continue;
    if (TrueFlag(col.Attribute(u"hidden"))) return 0.0;
    const double width = col.AttributeValue(u"width").toDouble();
    if (width <= 0) return 0.0;
    // Takes the padding off and rounds to hundredths, which removes the loss of the cut:
    // 10.7109375 gives 9.99665 and so 10. Without the rounding, a width set and read back would
    // not compare equal.
    return std::trunc(((width * kDigitPixels - kPaddingPixels) / kDigitPixels) * 100.0 + 0.5) / 100.0;
  }
  return 0.0;
}

void XlsxWorkbook::SetFill(int sheet, int row, int column, uint32_t bgr) {
  CheckCell(sheet, row, column);
  Package::Sheet& parsed = p_->SheetAt(sheet);
  Package::StyleChange change;
  // The high byte is dropped so that equal colours give equal keys in derivedXfs. A cell that does
  // not exist yet is created to carry the fill.
  change.fill = bgr & 0xFFFFFF;
  p_->Restyle(p_->CellOf(parsed, row, column), change);
  p_->Touch(parsed);
}

void XlsxWorkbook::SetFont(int sheet, int row, int column, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  CheckCell(sheet, row, column);
  Package::Sheet& parsed = p_->SheetAt(sheet);
  Package::StyleChange change;
  if (bgr) change.fontColor = *bgr & 0xFFFFFF;
  change.bold = bold;
  p_->Restyle(p_->CellOf(parsed, row, column), change);
  p_->Touch(parsed);
}

// Cells with a style of their own do not follow the row, so the ones that exist are changed
// singly. The row's own format then covers the rest of the row, including cells created later,
// which take it through InheritedStyle.
void XlsxWorkbook::SetRowFont(int sheet, int row, std::optional<uint32_t> bgr, std::optional<bool> bold) {
  CheckCell(sheet, row, 1);
  Package::Sheet& parsed = p_->SheetAt(sheet);
  Package::StyleChange change;
  if (bgr) change.fontColor = *bgr & 0xFFFFFF;
  change.bold = bold;
  Package::Row& line = p_->RowOf(parsed, row);
  for (auto& [column, cell] : line.cells) p_->Restyle(cell, change);
  // A style number without customFormat is not in force, so the change then starts from the plain
  // format.
  const int base = TrueFlag(line.element.Attribute(u"customFormat")) ? line.element.AttributeValue(u"s").toInt() : 0;
  line.element.SetAttribute(QStringLiteral("s"), QString::number(p_->DeriveXf(base, change)));
  line.element.SetAttribute(QStringLiteral("customFormat"), QStringLiteral("1"));
  p_->Touch(parsed);
}

CellLook XlsxWorkbook::Look(int sheet, int row, int column) const {
  CheckCell(sheet, row, column);
  // Without a style sheet each cell looks plain. Asking further would make Styles create one, and
  // so reading would change the book.
  if (!p_->styles && (p_->stylesPart.isEmpty() || !p_->Has(p_->stylesPart))) return {};
  // A cell that does not exist shows the style of its row or column.
  const XmlNode* cell = p_->FindCell(sheet, row, column);
  return p_->LookOfXf(cell ? cell->AttributeValue(u"s", QStringLiteral("0")).toInt()
                           : p_->InheritedStyle(p_->SheetAt(sheet), row, column));
}

void XlsxWorkbook::SaveChanges() { p_->Save(); }

// A book whose file is gone keeps what it has in memory. When the time or size differs, the load
// also drops changes not saved yet, together with the parsed sheets.
void XlsxWorkbook::Reread() {
  Package& p = *p_;
  const QFileInfo info(p.path);
  if (!info.exists() || (info.lastModified() == p.modified && info.size() == p.size)) return;
  // Saved elsewhere since we read it: what is on disk wins; what this program wrote before is
  // already in that file or was replaced by the other program's save.
  p.Load();
}
