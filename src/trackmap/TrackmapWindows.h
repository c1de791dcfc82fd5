#pragma once

// Registers the track map's windows: the main map "TfrmCarTracker", the legend "TfrmLegend", the
// numbered "Map" windows and the analysis maps.
void RegisterTrackmapWindows();

class QString;
// A track shape file the main map loads and shows as soon as it is made (teskaro --map FILE).
void SetStartupMapFile(const QString& fileName);
