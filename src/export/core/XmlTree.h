#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

// A small element tree over QXmlStreamReader for the parts of a workbook package. Names are kept
// as written, prefixes included, and namespace declarations stay ordinary attributes, so a part
// written back keeps its prefixes without a namespace-aware rebuild. Comments and processing
// instructions are dropped; text (whitespace too) is kept.
struct XmlNode {
  QString name;  // qualified name ("x:row"); empty for a text node
  QString text;  // a text node's characters
  std::vector<std::pair<QString, QString>> attributes;
  std::vector<XmlNode> children;

  static XmlNode Element(const QString& qualifiedName);
  static XmlNode TextNode(const QString& characters);

  bool IsText() const { return name.isEmpty(); }
  // The name after the prefix ("row" of "x:row").
  QStringView LocalName() const;
  // The prefix with its colon ("x:"), empty without one.
  QString Prefix() const;
  // Attributes by their qualified name.
  const QString* Attribute(QStringView qualifiedName) const;
  QString AttributeValue(QStringView qualifiedName, const QString& fallback = {}) const;
  void SetAttribute(const QString& qualifiedName, const QString& value);
  void RemoveAttribute(QStringView qualifiedName);
  // Element children by local name.
  XmlNode* Child(QStringView localName);
  const XmlNode* Child(QStringView localName) const;
  // The index of the first element child of that local name, or -1.
  int ChildIndex(QStringView localName) const;
  // Every text below this node, in order.
  QString Text() const;
  // The namespace prefix ("r:") this element's declarations bind to uri; "" for a default
  // declaration, and a null string when none of its attributes declares uri.
  QString PrefixOf(QStringView uri) const;
};

struct XmlLimits {
  int maxDepth = 128;
  qsizetype maxNodes = 4'000'000;
};

// The document's root element. Raises EWorkbookError naming `what` on malformed XML, a DTD
// (entities are never expanded), more nesting or nodes than the limits allow.
XmlNode ParseXml(const QByteArray& bytes, const QString& what, const XmlLimits& limits = {});

// One node as UTF-8 appended to out, without a declaration. Characters XML 1.0 cannot hold are
// dropped.
void AppendXml(QByteArray& out, const XmlNode& node);

// UTF-8 with the standalone declaration a spreadsheet package uses.
QByteArray WriteXml(const XmlNode& root);
