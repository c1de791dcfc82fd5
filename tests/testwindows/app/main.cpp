// The application with the test window library beside the real ones: --export-view reaches windows
// that no file of src/shell names.

#include "TestWindows.h"
#include "shell/ApplicationMain.h"

int main(int argc, char* argv[]) {
  RegisterTestWindows();
  return RunApplication(argc, argv);
}
