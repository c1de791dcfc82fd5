/*
 * Cuts the bytes of a worksheet part into a frame and a list of row slices without building a
 * tree. The input first passes through a streaming XML check, which raises an error for anything
 * refused; only then does a plain byte search look for sheetData and walk its rows. That search
 * relies on the check: in well-formed XML without comments, CDATA or extra processing
 * instructions, a "<" can only begin a tag. Whatever the search does not recognise gives nullopt
 * rather than an error, so the caller can fall back to reading the sheet whole.
 */
#include "export/core/SheetRows.h"

#include <QXmlStreamReader>

#include "export/core/Workbook.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool NameEnds(char c) { return IsSpace(c) || c == '/' || c == '>'; }
// Covers ASCII only. A namespace prefix with other letters is not recognised, and the sheet is
// then read whole.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// `tag` ("<x:row") starts an element at `at`.
bool StartsTag(QByteArrayView bytes, qsizetype at, QByteArrayView tag) {
  // The byte after the tag has to end the name, so that "<c" does not match "<col" and "<row" does
  // not match "<rowBreaks". The strict size test guarantees that this byte exists.
  return at + tag.size() < bytes.size() && bytes.sliced(at, tag.size()) == tag && NameEnds(bytes[at + tag.size()]);
}

bool HasTag(QByteArrayView body, QByteArrayView tag) {
  for (qsizetype at = body.indexOf(tag); at >= 0; at = body.indexOf(tag, at + 1))
    if (StartsTag(body, at, tag)) return true;
  return false;
}

// The '>' that ends the tag begun at `at` (quoted values may hold one), or -1.
qsizetype TagEnd(QByteArrayView bytes, qsizetype at) {
  // Holds the mark that opened the value, so the other kind of quote inside it does not close it.
  char quote = 0;
  for (qsizetype i = at; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return -1;
}

// The "r" of a row's start tag (name of `nameSize` bytes first), 0 when it has none that fits a sheet.
int RowNumber(QByteArrayView tag, qsizetype nameSize) {
  // Walks attribute by attribute instead of searching for "r=", which could also match the end of
  // another name or text inside a value. `<row spans="1:5" r="12"` skips spans and gives 12.
  qsizetype i = nameSize;
  while (i < tag.size()) {
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    const qsizetype name = i;
    while (i < tag.size() && tag[i] != '=' && !IsSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
    const QByteArrayView attribute = tag.sliced(name, i - name);
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') return 0;
    ++i;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return 0;
    const char quote = tag[i++];
    const qsizetype value = i;
    while (i < tag.size() && tag[i] != quote) ++i;
    if (i >= tag.size()) return 0;
    if (attribute == "r") {
      bool ok = false;
      const QByteArrayView digits = tag.sliced(value, i - value);
      // At most 8 digits always fit an int; anything longer counts as no number. The conversion
      // would accept a leading plus sign, so the next line refuses it.
      const int r = digits.size() <= 8 ? QByteArray(digits.data(), digits.size()).toInt(&ok) : 0;
      return ok && r >= 1 && r <= kMaxWorkbookRows && digits.front() != '+' ? r : 0;
    }
    ++i;
  }
  return 0;
}

// What ParseXml refuses, refused without building a node.
void CheckXml(const QByteArray& bytes, const QString& what, const XmlLimits& limits) {
  QXmlStreamReader reader(bytes);
  // Prefixes stay plain parts of the names here, so an undeclared one is not an error.
  reader.setNamespaceProcessing(false);
  auto damaged = [&](const QString& cause) { return EWorkbookError(what + QStringLiteral(": ") + cause); };
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD: throw damaged(QStringLiteral("a document type declaration is not accepted"));
      case QXmlStreamReader::EntityReference: throw damaged(QStringLiteral("entity references are not accepted"));
      case QXmlStreamReader::StartElement:
        // The root element counts as depth 1, so exactly maxDepth levels pass.
        if (++depth > limits.maxDepth) throw damaged(QStringLiteral("XML nested too deeply"));
        break;
      case QXmlStreamReader::EndElement: --depth; break;
      default: break;
    }
  }
  // A syntax error also ends the loop, because atEnd turns true on it, so it has to be asked for
  // afterwards.
  if (reader.hasError()) throw damaged(reader.errorString());
}

}  // namespace

std::optional<SplitSheet> SplitSheetRows(const QByteArray& bytes, const QString& what, const XmlLimits& limits) {
  CheckXml(bytes, what, limits);
  // Markup that could hide a row's end: the sheet is read whole.
  const qsizetype declaration = bytes.indexOf("<?");
  // One "<?" is allowed for the XML declaration; the search for a second starts just behind it.
  if (bytes.contains("<!--") || bytes.contains("<![CDATA[") ||
      (declaration >= 0 && bytes.indexOf("<?", declaration + 2) >= 0))
    return std::nullopt;
  const QByteArrayView view(bytes);
  qsizetype open = -1;
  QByteArray prefix;
  // Looks for the opening tag under any prefix by stepping back from the name to its "<". A
  // closing tag fails, because "/" is not a name character. For "<x:sheetData>" the prefix becomes
  // "x:", colon included.
  for (qsizetype at = view.indexOf("sheetData"); at >= 0; at = view.indexOf("sheetData", at + 1)) {
    qsizetype lt = at - 1;
    if (lt >= 0 && view[lt] == ':')
      for (--lt; lt >= 0 && IsNameChar(view[lt]);) --lt;
    if (lt >= 0 && view[lt] == '<' && at + 9 < view.size() && NameEnds(view[at + 9])) {
      open = lt;
      prefix = bytes.mid(lt + 1, at - lt - 1);
      break;
    }
  }
  if (open < 0) return std::nullopt;
  const qsizetype openEnd = TagEnd(view, open);
  // A self-closed sheetData has no rows to cut out.
  if (openEnd < 0 || view[openEnd - 1] == '/') return std::nullopt;
  const QByteArray close = "</" + prefix + "sheetData";
  const qsizetype closeAt = view.indexOf(close, openEnd);
  if (closeAt < 0) return std::nullopt;

  const QByteArray rowTag = "<" + prefix + "row", rowClose = "</" + prefix + "row";
  const QByteArray cellTag = "<" + prefix + "c", formulaTag = "<" + prefix + "f";
  SplitSheet split;
  int last = 0;
  for (qsizetype i = openEnd + 1; i < closeAt;) {
    if (IsSpace(view[i])) {
      ++i;
      continue;
    }
    if (!StartsTag(view, i, rowTag)) return std::nullopt;
    const qsizetype tagEnd = TagEnd(view, i);
    if (tagEnd < 0 || tagEnd >= closeAt) return std::nullopt;
    const int r = RowNumber(view.sliced(i, tagEnd - i), rowTag.size());
    // Covers three cases at once: no usable number (0), a repeated row and one out of order.
    if (r <= last) return std::nullopt;
    qsizetype end = tagEnd + 1;
    // A self-closed row ends with its start tag; any other runs to the end of its closing tag.
    if (view[tagEnd - 1] != '/') {
      qsizetype rowEnd = view.indexOf(rowClose, tagEnd);
      while (rowEnd >= 0 && !StartsTag(view, rowEnd, rowClose)) rowEnd = view.indexOf(rowClose, rowEnd + 1);
      if (rowEnd < 0 || rowEnd >= closeAt) return std::nullopt;
      const qsizetype closeEnd = TagEnd(view, rowEnd);
      if (closeEnd < 0) return std::nullopt;
      end = closeEnd + 1;
    }
    SheetRowSlice slice;
    slice.row = r;
    slice.at = i;
    slice.size = end - i;
    // Starts at the ">" of the start tag, so the row's own tag is not searched. For a self-closed
    // row this is a single byte without cells.
    const QByteArrayView body = view.sliced(tagEnd, end - tagEnd);
    slice.hasCells = HasTag(body, cellTag);
    slice.hasFormula = HasTag(body, formulaTag);
    split.rows.push_back(slice);
    last = r;
    i = end;
  }
  // Keeps the opening and closing sheetData tags with nothing between them. The slices count in
  // the original bytes, not in this frame, so those bytes are needed to read a row.
  split.frame = bytes.left(openEnd + 1) + bytes.mid(closeAt);
  return split;
}
