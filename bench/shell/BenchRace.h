#pragma once

// What the shell's benchmarks share of their race.

#include <QTemporaryDir>
#include <cstdlib>

#include "model/ModelSettings.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"

// The race's length in hours: RACE_HOURS in the environment (above 0, at most 48), else 24.
inline double RaceHours() {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text ? std::atof(text) : 0.0;
  return hours > 0 && hours <= 48 ? hours : 24.0;
}

// The start of a main window whose data folder is `dir`, offline.
inline MainStart OfflineStartIn(const QTemporaryDir& dir) {
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("teskaro");
  ProgramIdentity identity;
  identity.ProgramFile = DataFileBase;
  SetProgramIdentity(identity);
  MainStart start;
  start.Arguments = {QStringLiteral("teskaro"), QStringLiteral("-offline")};
  return start;
}
