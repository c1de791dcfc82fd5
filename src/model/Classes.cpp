// The class half of the registry: classes by name, their colours, drive-time limits and LSP threshold.

#include "model/DataFiles.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TextRoutines.h"
#include "model/SessionChanges.h"

namespace {

// Colours of the series' own classes when "ClassColors.ini" names none (exact names only).
int32_t BuiltInClassColor(const QString& name) {
  struct Entry {
    const char* name;
    int32_t color;
  };
  static const Entry kColors[] = {{"DPi", 0x0000FF}, {"GTLM", 0x8080FF}, {"LMP2", 0x008000},
                                  {"GTD", 0x80FF80}, {"GS", 0x008000},   {"ST", 0x80FF80}};
  for (const Entry& entry : kColors)
    if (name == QLatin1String(entry.name)) return entry.color;
  return 0xFFFFFF;
}

// A class number past this is damage, not a class: the table never grows for it.
constexpr int32_t kMaxClassNr = 999;

std::shared_ptr<IniFile> ClassColorsFile() { return CachedIniFile(DataFilePath(QStringLiteral("ClassColors.ini"))); }

}  // namespace

// Makes ClassNr a usable index into ClassLeaders and returns false, with the table untouched, for
// a number below 0 or above kMaxClassNr. With 3 entries and ClassNr 5, the loop appends entries 3,
// 4 and 5, none of them given a name here.
bool EnsureClassEntry(Session& session, int32_t ClassNr) {
  if (ClassNr < 0 || ClassNr > kMaxClassNr) return false;
  if (ClassNr < session.ClassLeaders.Length()) return true;
  while (session.ClassLeaders.Length() <= ClassNr) {
    TClassLeader added;
    added.LeaderIndex = -1;
    added.ClassBestTime = 0;
    // One section time per track section, so the lap can be indexed like TrackData.Sections.
    added.BestLap.SectionTimes.SetLength(session.TrackData.Sections.Length());
    session.ClassLeaders.Append(std::move(added));
  }
  // Announced once after the loop, however many entries were added; the early returns announce
  // nothing.
  Changes(session).SessionChanged(ModelChange::Classes);
  return true;
}

void GetClassName(Session& session, int32_t Index, QString& Name) {
  Name = session.ClassLeaders.InRange(Index) ? session.ClassLeaders[Index].ClassName : QString();
}

// Matches trimmed names without regard to case and returns the first hit. A blank name gives -1
// even with Create, so it never matches the unnamed entries EnsureClassEntry appends.
int32_t GetClassIndex(Session& session, const QString& Name, bool Create) {
  const QStringView name = TrimView(Name);
  if (name.isEmpty()) return -1;
  for (int32_t i = 0; i < session.ClassLeaders.Length(); ++i)
    if (TrimView(session.ClassLeaders[i].ClassName).compare(name, Qt::CaseInsensitive) == 0) return i;
  if (!Create) return -1;

  TClassLeader added;
  added.ClassName = name.toString();
  added.ClassBestTime = 0;
  added.ClassOrder = 0;
  added.LeaderLaps = 0;
  // The entry must be in the table before LoadClassColors runs: that calls back into
  // GetClassIndex, which would otherwise append again and recurse without end.
  session.ClassLeaders.Append(std::move(added));
  const int32_t index = session.ClassLeaders.High();
  // Reads the colour and drive-time limits into the new entry, which it finds by name.
  const int32_t color = LoadClassColors(session, Name);
  session.ClassLeaders.at(index).Color = color;
  session.ClassLeaders.at(index).LSPThreshold = ReadLSPThreshold(Name);
  Changes(session).SessionChanged(ModelChange::Classes);
  return index;
}

// Adds the class if it is unknown; a blank name gets white and no entry.
int32_t LoadClassColors(Session& session, const QString& Name) {
  if (TrimView(Name).isEmpty()) return 0xFFFFFF;
  const int32_t index = GetClassIndex(session, Name, true);
  TClassLeader& entry = session.ClassLeaders.at(index);
  // Colour 0 means not loaded yet; any other colour skips the files, drive-time limits included.
  if (entry.Color == 0) {
    const std::shared_ptr<IniFile> ini = ClassColorsFile();
    const QString colors = QStringLiteral("ClassColors");
    // Without a key in the file, "GTD" gets 0x80FF80 but "gtd" gets 0xFFFFFF, as the built-in
    // names compare exactly.
    entry.Color = ini->ValueExists(colors, Name) ? ini->ReadInteger(colors, Name, 0xFFFFFF) : BuiltInClassColor(Name);
    entry.MinimumDriveTime = ini->ReadInteger(QStringLiteral("MinimumDriveTimes"), Name, 0);
    entry.MaximumDriveTime = ini->ReadInteger(QStringLiteral("MaximumDriveTimes"), Name, 0);
  }
  return entry.Color;
}

void SetClassColor(Session& session, const QString& Name, int32_t Color) {
  const int32_t index = GetClassIndex(session, Name, true);
  // Only a blank name gets here with -1, since Create is true.
  if (index < 0) return;
  session.ClassLeaders.at(index).Color = Color;
  const std::shared_ptr<IniFile> ini = ClassColorsFile();
  try {
    ini->WriteInteger(QStringLiteral("ClassColors"), Name, Color);
  } catch (...) {
    // The IniFile is the shared cached one, so it is reloaded before the error goes on to the
    // caller; the session keeps the new colour.
    ini->Reload();
    throw;
  }
  SaveCachedIniFile(*ini);
}

// Gives 0 for a class without an entry under "LSP Threshold".
int32_t ReadLSPThreshold(const QString& Name) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("ClassMenus.ini")));
  return ini->ReadInteger(QStringLiteral("LSP Threshold"), Name, 0);
}
