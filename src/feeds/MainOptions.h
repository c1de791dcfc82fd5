#pragma once

// The main window's options as teskaro-headless reads them: the check marks of the same settings
// file the window's menus restore, into the program settings' one object, so that one data folder
// gives one session whichever program follows the feed.

struct DisplayOptions;
class IniFile;

// The check marks the program settings file keeps of the main window's options ([frmMain]) over
// `options`; an item the file does not name keeps its value.
void ReadMainOptionMarks(const IniFile& ini, DisplayOptions& options);
