/*
 * Maps menu item names to the keys that older settings files used, and picks the key under which
 * an item's state can be read.
 */
#include "utils/FormerItemNames.h"

#include "platform/IniFile.h"

const std::vector<FormerItemName>& FormerItemNames() {
  static const std::vector<FormerItemName> names = {
      // The main window's.
      {"mnuDisableDocking", "mnuDockingLocked"},
      {"mnuvsCarBestLap", "mnuDeltaVsCarBestLap"},
      {"mnuVsCarBestSplits", "mnuDeltaVsCarBestSplits"},
      {"mnuCombineQ", "mnuCombineQSessions"},
      {"mnuResetFlagTimesonFirstFlag", "mnuResetFlagTimes"},
      // The time cards'.
      {"mnuTrackTrapSections", "mnuTrapSections"},
      {"mnuIncludeInvalid", "mnuIncludeInvalidatedLaps"},
      {"mnuCarColorRows", "mnuCarColorRow"},
      {"mnuShowSpeed", "mnuShowasSpeed"},
  };
  return names;
}

QString MenuStateKey(const IniFile& ini, const QString& section, const QString& item) {
  if (ini.ValueExists(section, item)) return item;
  // With only mnuCarColorRow in the section, asking for mnuCarColorRows returns mnuCarColorRow.
  for (const FormerItemName& entry : FormerItemNames())
    if (item == QLatin1String(entry.name) && ini.ValueExists(section, QString::fromLatin1(entry.former)))
      return QString::fromLatin1(entry.former);
  // Neither key exists, so the item's own name is returned.
  return item;
}
