#pragma once

// Registers the track map's windows: the main map "TfrmCarTracker", the legend "TfrmLegend", the
// numbered "Map" windows and the analysis maps.
void RegisterTrackmapWindows();
