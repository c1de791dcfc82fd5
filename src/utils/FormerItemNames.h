#pragma once

// Menu items that settings files and templates of earlier versions hold under another name.

#include <QString>
#include <vector>

class IniFile;

// The item's name and its former key, read when the file has no key of the item's own name.
struct FormerItemName {
  const char* name;
  const char* former;
};
const std::vector<FormerItemName>& FormerItemNames();

// The key of `item` to read from `section`: its own name, or its former one when only that is in
// the file. The next save writes the item under its own name, which wins from then on.
QString MenuStateKey(const IniFile& ini, const QString& section, const QString& item);
