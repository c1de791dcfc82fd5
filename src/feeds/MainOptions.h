#pragma once

// The main window's options as teskaro-headless reads them: the check marks and the team-car list of
// the same settings file the window restores, into the program settings' one object, so that one
// data folder gives one session whichever program follows the feed.

struct DisplayOptions;
class IniFile;

// The check marks the program settings file keeps of the main window's options ([frmMain]) over
// `options`; an item the file does not name keeps its value.
void ReadMainOptionMarks(const IniFile& ini, DisplayOptions& options);
// The qualifying lap "Sort by QRank+" sorts by ([QRank] Lap); a file without one starts from the
// start value (-1: none).
void ReadQRankLap(const IniFile& ini, DisplayOptions& options);
// The team-car list the file keeps ([Team] TeamCars, as the window's start-up reads it) over
// `options`, made a plain list; a file without one keeps the list.
void ReadTeamCarList(const IniFile& ini, DisplayOptions& options);
