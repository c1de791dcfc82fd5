/*
 * Settings-file readers that each lay one group of values over a DisplayOptions and leave its
 * other members alone.
 */
#include "feeds/MainOptions.h"

#include "model/DisplayOptions.h"
#include "platform/IniFile.h"
#include "utils/FormerItemNames.h"

void ReadMainOptionMarks(const IniFile& ini, DisplayOptions& options) {
  const QString section = QStringLiteral("frmMain");
  for (const DisplayOptionItem& row : DisplayOptionItems()) {
    // Files of an earlier version keep some items under another name.
    const QString name = MenuStateKey(ini, section, QString::fromLatin1(row.Item));
    // The value already held doubles as the default handed to ReadBool.
    if (ini.ValueExists(section, name)) options.*row.Member = ini.ReadBool(section, name, options.*row.Member);
  }
}

void ReadQRankLap(const IniFile& ini, DisplayOptions& options) {
  // The default comes from a fresh DisplayOptions, so a missing key overwrites whatever lap
  // `options` held before.
  options.QRankLap = ini.ReadInteger(QStringLiteral("QRank"), QStringLiteral("Lap"), DisplayOptions{}.QRankLap);
}

void ReadTeamCarList(const IniFile& ini, DisplayOptions& options) {
  const QString section = QStringLiteral("Team"), name = QStringLiteral("TeamCars");
  if (ini.ValueExists(section, name)) options.SetTeamCars(ini.ReadString(section, name));
}
