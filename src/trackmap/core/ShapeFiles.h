#pragma once

// Loading the track and pit-lane shape files of the main map (also from a ZIP archive), then the
// track definition and the section distances along the lap.

#include <QString>
#include <functional>

#include "trackmap/core/TrackPoints.h"

struct Session;

// What the loader asks of the window that calls it.
struct ShapeLoadHooks {
  std::function<void(const QString& text)> ShowMessage;
  // The "Load Map" command's file dialog, for a name that names no file.
  std::function<void()> OpenLoadMapDialog;
  // Reads the track definition of MapFileName into TrackData and the window.
  std::function<void()> LoadTrackDefinition;
};

enum class ShapeLoadResult { Loaded, NotFound, NoMapInArchive, CannotOpen, BadTrackLine, BadPitLine };

// The shape file name the loader reads for a chosen name: the map folder alone means its
// "map.csv"; the first "_Pit" is dropped; an ".ini" with a ".csv" beside it means that ".csv".
QString ShapeFileNameFor(const QString& chosen);
// The pit-lane shape file of a track shape file: oval.csv -> oval_Pit.csv.
QString PitMapFileName(const QString& mapFileName);

// Loads the main map's TrackPoints and PitPoints (both filled to 3k + 1 points) into outlines, the
// layout into the session's TrackData. MapFileName changes only once the track file was read whole.
// With a locked layout the sections' distances come from their lines; TrackLength falls back to one
// metre per point; the circle track follows.
ShapeLoadResult LoadTrackPoints(TrackOutlines& outlines, Session& session, const QString& fileName,
                                const ShapeLoadHooks& hooks);

// Extracts an archive's entries into `folder` (names leaving it are refused and logged) and returns
// the path of the first ".csv" entry in archive order that was extracted; empty when none.
QString ExtractMapArchive(const QString& zipPath, const QString& folder);

// What "Load Map" asks of its window.
struct LoadMapHooks {
  // The open dialog ("Load Track Map"), starting in that folder; empty when cancelled.
  std::function<QString(const QString& initialFolder)> ChooseFile;
  std::function<void(const QString& text)> ShowMessage;
  // Loads this window's points of a shape file; false when it failed.
  std::function<bool(const QString& file)> LoadPoints;
  // The main map's load, for an extra map (null on the main map itself).
  std::function<bool(const QString& file)> LoadMainPoints;
  // Keeps the map folder where the next start finds it.
  std::function<void(const QString& folder)> StoreMapFolder;
  QString SettingsFile;  // the program settings file ([TrackMap] filename and Path)
};

// "Load Map": the dialog (again while only an archive without a map is chosen), the archive
// extracted beside it (entries leaving the folder refused), the points loaded with one retry, the
// choice written to the settings. Returns the map file loaded; empty when cancelled or failed.
QString LoadMapCommand(Session& session, const LoadMapHooks& hooks);
