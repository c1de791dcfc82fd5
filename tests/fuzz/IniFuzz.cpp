// Fuzz entry of the settings files: the bytes are a settings file (the program's, a template, a
// window's saved fields) read by the routines every window uses; whatever it holds, every read ends
// with a value and a rewrite gives a file that reads back the same.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "platform/IniFile.h"

namespace {

std::vector<QByteArray> IniSeeds() {
  std::vector<QByteArray> seeds = {
      "[SessionResults]\nColumnWidth_0=40\nColumnTitle_0=P\nColCount=2\n[LiveSections]\nColumnWidth_0=9999999999\n",
      "[Application]\nTimingWindows=999999\n[Clock]\nNumber=-5\n;comment\n[\n=x\nkey\n",
  };
  // The shapes of the files that took minutes to start: sections by the ten thousand, one section of
  // keys by the ten thousand, labels of long captions in huge fonts. Cut down to a few kilobytes: the
  // shape is the seed, and a large seed makes every input large and the run a few inputs a second.
  QByteArray sections, wide = "[LiveSections]\n", labels = "[CustomLabels]\nCount=999\n";
  for (int i = 0; i < 200; ++i) sections += "[S" + QByteArray::number(i) + "]\nK=1\n";
  for (int i = 0; i < 200; ++i) wide += "ColumnWidth_" + QByteArray::number(i) + "=40\n";
  for (int i = 0; i < 4; ++i)
    labels += "[CustomLabel_" + QByteArray::number(i) + "]\nCaption=" + QByteArray(600, 'W') + "\nFontSize=399\n";
  seeds.push_back(sections);
  seeds.push_back(wide);
  seeds.push_back(labels);
  for (const QByteArray& file : fuzzsupport::ReadDataFolder(QStringLiteral("tracks"), QStringLiteral(".ini")))
    seeds.push_back(file.left(4096));
  return seeds;
}

QTemporaryDir* dir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(IniSeeds);
  dir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString name = dir->filePath(QStringLiteral("settings.ini"));
  if (!fuzzsupport::WriteWholeFile(name, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  try {
    IniFile ini(name);
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections.mid(0, 64)) {
      for (const QString& key : ini.ReadSection(section).mid(0, 64)) {
        (void)ini.ReadInteger(section, key, 0);
        (void)ini.ReadFloat(section, key, 0.0);
        (void)ini.ReadBool(section, key, false);
        ini.WriteString(section, key, ini.ReadString(section, key, QString()));
      }
    }
    ini.UpdateFile();
    const IniFile again(name);
    for (const QString& section : sections.mid(0, 64)) {
      for (const QString& key : ini.ReadSection(section).mid(0, 64))
        if (again.ReadString(section, key, QString()) != ini.ReadString(section, key, QString())) std::abort();
    }
  } catch (const std::exception&) {
    // A file the reader refuses (too large) is told, never a crash.
  }
  return 0;
}
