#pragma once

// How a window left to its first use (MadeOnFirstUse, widgets/WindowRegistry.h) comes into being
// when something shows it by name: its menu command, a settings file or a display template.

#include <QString>

class IniFile;
struct WindowRegistry;

// Makes the window left to its first use that is registered under that name ("TfrmQuickPrint"),
// through the registry's context, when it is not made yet; false when there is none to make.
bool MakeFirstUseByName(WindowRegistry& windows, const QString& registeredName);

// Whether a settings file or display template shows the window of that section: Visible or Docked.
bool SectionShowsWindow(const IniFile& ini, const QString& section);
// The same for a window by its registered name, whose section is that name or the name without its
// leading "T" ("frmPitStopAnalysis"): the start and a template make a window left to its first use
// when they show it.
bool SettingsShowWindow(const IniFile& ini, const QString& registeredName);
