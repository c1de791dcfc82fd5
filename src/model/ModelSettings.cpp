#include "model/ModelSettings.h"

#include <QFileInfo>

#include "model/PassAround.h"

#include "model/GridSettings.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"

// Made on first use, so that a reset during another file's start-up finds it made.
ProgramSettings& CurrentSettings() {
  static ProgramSettings settings;
  return settings;
}

std::optional<TColor> TeamCarBackground(QStringView number) {
  switch (CurrentSettings().MainOptions.PlaceOf(number)) {
    case TeamCarPlace::First: return CurrentSettings().TeamCarColor;
    case TeamCarPlace::Other: return CurrentSettings().HighlightColor;
    case TeamCarPlace::None: break;
  }
  return std::nullopt;
}

void ResetModelGlobals() {
  ResetGridSettings();
  // A new session starts with nothing derived: no number index, orders or ranks kept.
  ResetSession(CurrentSession());
  CurrentSettings().PassAroundColor = kDefaultPassAroundColor;
  ResetModelSettings();
}

// The start values live in the struct only, so that program start and a test reset cannot drift apart.
void ResetModelSettings() {
  static_cast<ModelSettings&>(CurrentSettings()) = ModelSettings{};
  CurrentSettings().MainOptions.Reset();
  CurrentSettings().DebugLogFile.Close();
}

void ReadModelSettingsFile(Session& session, const IniFile& ini) {
  const ModelSettings start;
  ModelSettings& settings = CurrentSettings();
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  const QString results = QStringLiteral("SessionResults");
  settings.MaxLapTime = ini.ReadInteger(results, QStringLiteral("MaxLapTime"), start.MaxLapTime * scale);
  settings.MaxTrackTime = ini.ReadInteger(results, QStringLiteral("MaxTrackTime"), start.MaxTrackTime * scale);
  settings.ResultsDigits = ini.ReadInteger(results, QStringLiteral("Digits"), start.ResultsDigits);
  settings.LapsToAverage = ini.ReadInteger(results, QStringLiteral("LapsToAverage"), start.LapsToAverage);
  settings.UseSectionTime =
      ini.ReadBool(QStringLiteral("Application"), QStringLiteral("UseSectionTime"), start.UseSectionTime);
}

void ReadMapFileName(const IniFile& ini, const QString& mapFolder) {
  QString& name = CurrentSettings().MapFileName;
  if (!name.isEmpty()) return;
  const QString file = ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("filename"));
  name = file.isEmpty() || QFileInfo::exists(file) ? file : mapFolder + QFileInfo(file).fileName();
}
