#pragma once

// The sample library's makers (its line in src/WindowLibraries.txt has the program call this).
void RegisterSampleWindows();
