#pragma once

// The keys of a display template that the model reads (the tow threshold, the pit stop times, the
// results grid's lap-time-remaining threshold):
// the window reads them at every template load, teskaro-headless from the settings file the window
// reads as its start-up template, so one data folder gives one session in both.

class IniFile;

// A key the file lacks keeps the value held now; the threshold goes back to its start value.
void ReadTemplateModelKeys(const IniFile& ini);
