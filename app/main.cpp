// teskaro: the race-control timing application.
//
// Check options (for scripted runs): --data DIR (data folder), --feed HOST:PORT (connect without
// asking), --quit-after N (Exit after N seconds, every question at its default), --summary (print
// one CSV line per car at the end), --grab FILE.png (save the window as the run ends), --save-settings
// ("Save Settings" at the close answered Yes), --replay LOG (play a raw log from the start; the run
// ends with the log or at the stop point), --replay-speed S (default 99), --replay-until TEXT (a stop
// point as "Play Until" reads it), --grids DIR (after a last display pass, each grid's texts as
// shown and its colours as CSV files), --export-view NAME FILE (at the end, tool window NAME shown,
// refreshed and written as its Save CSV, a picture or its Print to PDF, by FILE's ending .csv, .png
// or .pdf; may be given more than once), --import-csv FILE (File > Import: Process File and Apply on
// FILE, the session-type question at its default; the run then ends), --page TITLE (the main window
// shows that page from the start), --map FILE (the main track map loads the shape file FILE and
// shows it from the start), --quit-when-shown (Exit once the main window is shown and its first
// events handled).

#include "WindowLibraries.h"
#include "shell/ApplicationMain.h"
#include "trackmap/TrackmapWindows.h"  // SetStartupMapFile, for --map

#include <QString>
#include <cstring>
#include <vector>

int main(int argc, char* argv[]) {
  // --map FILE is the track map's own: taken out before the shell reads the rest.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if ((std::strcmp(argv[i], "--map") == 0 || std::strcmp(argv[i], "-map") == 0) && i + 1 < argc) {
      SetStartupMapFile(QString::fromLocal8Bit(argv[++i]));
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Every window library of src/WindowLibraries.txt adds its makers before the main window makes
  // its windows.
  RegisterWindowLibraries();
  const int status = RunApplication(count, args.data());
  EndApplication(status);
  return status;
}
