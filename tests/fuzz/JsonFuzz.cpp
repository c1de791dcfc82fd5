// Fuzz entry of the JSON parser: any bytes end in a tree or in EJsonError, and a tree written out
// reads back to the same text.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "utils/JsonParser.h"
#include "utils/JsonValue.h"

namespace {

std::vector<QByteArray> JsonSeeds() {
  return fuzzsupport::ReadDataFolder(QStringLiteral("json"), QStringLiteral(".json"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(JsonSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  JsonPtr tree;
  try {
    TJsonParser parser;
    tree = parser.ParseUtf8(bytes);
  } catch (const EJsonError&) {
    return 0;
  }
  if (!tree) std::abort();
  // Numbers keep 15 digits when written, so the first writing may round; its text then stays.
  const QString first = tree->ToString();
  TJsonParser again;
  const JsonPtr second = again.Parse(first);
  if (!second || second->ToString() != first) std::abort();
  return 0;
}
