// The application with the test window libraries beside the real ones: --export-view reaches
// windows that no file of src/shell names.

#include "TestWindows.h"
#include "WindowLibraries.h"
#include "shell/ApplicationMain.h"

int main(int argc, char* argv[]) {
  RegisterTestWindows();
  // The libraries of the tests in src/WindowLibraries.txt (home=).
  RegisterTestWindowLibraries();
  const int status = RunApplication(argc, argv);
  EndApplication(status);
  return status;
}
