/*
 * Turns XML bytes into a tree of XmlNode values and writes such a tree back as UTF-8. ParseXml
 * builds elements and text nodes in document order, the XmlNode methods search and edit them, and
 * WriteXml puts a declaration before what AppendXml emits recursively. Names keep their prefixes
 * as written and namespace declarations stay ordinary attributes, so both survive the round trip.
 * Comments and processing instructions are dropped, and input that breaks a limit or fails to
 * parse throws EWorkbookError.
 */
#include "export/core/XmlTree.h"

#include <QXmlStreamReader>

#include "export/core/Workbook.h"

XmlNode XmlNode::Element(const QString& qualifiedName) {
  XmlNode node;
  node.name = qualifiedName;
  return node;
}

XmlNode XmlNode::TextNode(const QString& characters) {
  XmlNode node;
  node.text = characters;
  return node;
}

QStringView XmlNode::LocalName() const {
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon < 0 ? QStringView(name) : QStringView(name).mid(colon + 1);
}

// Keeps the colon, so "x:row" gives "x:" and a sibling's name is this plus its local name; an
// unprefixed name gives a null string.
QString XmlNode::Prefix() const {
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : name.left(colon + 1);
}

// Matches the name with its prefix. The pointer refers into attributes, so adding or removing one
// can invalidate it.
const QString* XmlNode::Attribute(QStringView qualifiedName) const {
  for (const auto& [key, value] : attributes)
    if (key == qualifiedName) return &value;
  return nullptr;
}

QString XmlNode::AttributeValue(QStringView qualifiedName, const QString& fallback) const {
  const QString* value = Attribute(qualifiedName);
  return value ? *value : fallback;
}

// An existing attribute keeps its position; a new one goes last.
void XmlNode::SetAttribute(const QString& qualifiedName, const QString& value) {
  for (auto& [key, old] : attributes)
    if (key == qualifiedName) {
      old = value;
      return;
    }
  attributes.emplace_back(qualifiedName, value);
}

void XmlNode::RemoveAttribute(QStringView qualifiedName) {
  std::erase_if(attributes, [&](const auto& attribute) { return attribute.first == qualifiedName; });
}

XmlNode* XmlNode::Child(QStringView localName) {
  const int at = ChildIndex(localName);
  return at < 0 ? nullptr : &children[size_t(at)];
}

const XmlNode* XmlNode::Child(QStringView localName) const {
  const int at = ChildIndex(localName);
  return at < 0 ? nullptr : &children[size_t(at)];
}

// Finds the first direct child with this local name, whatever its prefix. Text nodes are skipped
// but still counted, so the result indexes children directly.
int XmlNode::ChildIndex(QStringView localName) const {
  for (size_t i = 0; i < children.size(); ++i)
    if (!children[i].IsText() && children[i].LocalName() == localName) return int(i);
  return -1;
}

QString XmlNode::Text() const {
  if (IsText()) return text;
  QString all;
  for (const XmlNode& child : children) all += child.Text();
  return all;
}

// Looks only at declarations on this element: xmlns:r="uri" gives "r:". A null result means no
// declaration, while the default namespace gives a non-null string, so callers must test isNull().
QString XmlNode::PrefixOf(QStringView uri) const {
  for (const auto& [key, value] : attributes) {
    if (value != uri) continue;
    if (key == QLatin1String("xmlns")) return QStringLiteral("");
    if (key.startsWith(QLatin1String("xmlns:"))) return key.mid(6) + QLatin1Char(':');
  }
  return {};
}

XmlNode ParseXml(const QByteArray& bytes, const QString& what, const XmlLimits& limits) {
  QXmlStreamReader reader(bytes);
  reader.setNamespaceProcessing(false);
  XmlNode root;
  bool haveRoot = false;
  // The path from the root to the innermost open element. Its pointers survive push_back because
  // only the last element's children grow, and those already there are closed and off the path.
  std::vector<XmlNode*> open;
  qsizetype nodes = 0;
  auto damaged = [&](const QString& cause) { return EWorkbookError(what + QStringLiteral(": ") + cause); };
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    // Counts reader tokens, so an end tag or a comment uses up the limit too.
    if (++nodes > limits.maxNodes) throw damaged(QStringLiteral("too many XML nodes"));
    switch (token) {
      case QXmlStreamReader::DTD: throw damaged(QStringLiteral("a document type declaration is not accepted"));
      case QXmlStreamReader::EntityReference: throw damaged(QStringLiteral("entity references are not accepted"));
      case QXmlStreamReader::StartElement: {
        // With maxDepth 2, <a><b><c> throws at c. This also bounds the recursion of Text and
        // AppendXml on a parsed tree.
        if (int(open.size()) >= limits.maxDepth) throw damaged(QStringLiteral("XML nested too deeply"));
        XmlNode node = XmlNode::Element(reader.qualifiedName().toString());
        const QXmlStreamAttributes attributes = reader.attributes();
        node.attributes.reserve(size_t(attributes.size()));
        for (const QXmlStreamAttribute& attribute : attributes)
          node.attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
        if (open.empty()) {
          if (haveRoot) throw damaged(QStringLiteral("more than one root element"));
          root = std::move(node);
          haveRoot = true;
          open.push_back(&root);
        } else {
          open.back()->children.push_back(std::move(node));
          open.push_back(&open.back()->children.back());
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) open.pop_back();
        break;
      case QXmlStreamReader::Characters:
        if (!open.empty()) {
          std::vector<XmlNode>& children = open.back()->children;
          // The reader may split one run of text, for instance around a comment or CDATA; joining
          // the pieces leaves a single text node.
          if (!children.empty() && children.back().IsText())
            children.back().text += reader.text();
          else
            children.push_back(XmlNode::TextNode(reader.text().toString()));
        }
        break;
      default: break;
    }
  }
  // The loop also ends on malformed or truncated input, leaving a partial tree that must not be
  // returned.
  if (reader.hasError()) throw damaged(reader.errorString());
  if (!haveRoot) throw damaged(QStringLiteral("no root element"));
  return root;
}

namespace {

void AppendEscaped(QByteArray& out, const QString& text, bool attribute) {
  const QByteArray utf8 = text.toUtf8();
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += ch;
        break;
      case '\t':
        // A parser turns a literal tab or newline in an attribute value into a space; a character
        // reference keeps it.
        if (attribute)
          out += "&#9;";
        else
          out += ch;
        break;
      case '\n':
        if (attribute)
          out += "&#10;";
        else
          out += ch;
        break;
      // Escaped in text as well, since parsers read a literal carriage return as a newline.
      case '\r': out += "&#13;"; break;
      default:
        // The unsigned value matters: UTF-8 bytes from 0x80 up would be negative in a signed char
        // and get dropped.
        if (byte >= 0x20) out += ch;  // other control characters have no place in XML 1.0
    }
  }
}

}  // namespace

void AppendXml(QByteArray& out, const XmlNode& node) {
  if (node.IsText()) {
    AppendEscaped(out, node.text, false);
    return;
  }
  const QByteArray name = node.name.toUtf8();
  out += '<';
  out += name;
  for (const auto& [key, value] : node.attributes) {
    out += ' ';
    out += key.toUtf8();
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
  }
  if (node.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const XmlNode& child : node.children) AppendXml(out, child);
  out += "</";
  out += name;
  out += '>';
}

QByteArray WriteXml(const XmlNode& root) {
  QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  AppendXml(bytes, root);
  return bytes;
}
