# scripts/check-includes on planted trees: an include the layer table allows passes, one from a
# window folder into a sibling, from an engine into the windows, or from the core into the windows
# fails, naming the file; so do a folder the window library list does not know, an angle-bracket
# include of a folder of the tree, a ".." inside an include's path and an include of a macro. A planted src/WindowLibraries.txt takes the checkout's place.
# -DSCRIPT=scripts/check-includes -DWORK=<a folder of the build tree, removed after>
cmake_minimum_required(VERSION 3.25)
# plant_tree(<name> <expected exit> <text the errors must hold, or "">  <path> <text> [<path> <text>...])
function(plant_tree name expected named)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/src")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path text)
    # A list cannot hold a semicolon: the texts write it as "@semicolon@".
    string(REPLACE "@semicolon@" ";" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endwhile()
  execute_process(COMMAND "${SCRIPT}" "${root}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "check-includes on ${name} exited with ${status}, not ${expected}\n${errors}")
  endif()
  if(named AND NOT errors MATCHES "${named}")
    message(FATAL_ERROR "check-includes on ${name} did not say \"${named}\":\n${errors}")
  endif()
endfunction()
function(plant name file text expected)
  set(named "")
  if(expected EQUAL 1)
    set(named "src/${file}:1: ")
  endif()
  plant_tree(${name} ${expected} "${named}" "src/${file}" "${text}")
endfunction()
plant(sibling views/Planted.cpp "#include \"trackmap/TrackmapWindows.h\"" 1)
plant(shell graphs/Planted.h "#include \"shell/TfrmMain.h\"" 1)
plant(gridwindows pits/Planted.cpp "#include \"grids/ResultsGridController.h\"" 1)
plant(engine views/core/Planted.cpp "#include \"widgets/ToolWindow.h\"" 1)
plant(core model/Planted.cpp "#include \"widgets/WindowUi.h\"" 1)
plant(crosslink reports/Planted.cpp "#include \"analysis/AnalysisWindows.h\"" 0)
plant(engines reports/core/Planted.cpp "#include \"analysis/core/Rows.h\"" 0)
plant(chart graphs/chart/Planted.cpp "#include \"widgets/DataGrid.h\"" 1)
plant(fan export/Planted.cpp "#include \"widgets/WindowRegistry.h\"\n#include \"grids/cells/Cells.h\"\n#include \"feeds/InputDrain.h\"" 0)
# Angle brackets: a folder of the tree fails even where quotes would pass; system headers pass.
plant(angle views/Planted.cpp "#include <shell/TfrmMain.h>" 1)
plant(anglefan shell/Planted.cpp "#include <views/ViewsWindows.h>" 1)
plant(system views/Planted.cpp "#include <QString>\n#include <gtest/gtest.h>\n#include <sys/types.h>" 0)
# A relative include out of its library fails; one inside it is checked as the path it names.
plant(relative model/Planted.cpp "#include \"../shell/TfrmMain.h\"" 1)
plant(relativeup views/Planted.cpp "#include \"../../tools/Thing.h\"" 1)
plant(relativeengine views/core/Planted.cpp "#include \"../ViewsWindows.h\"" 1)
plant(relativeown views/core/Planted.cpp "#include \"../core/Rows.h\"" 0)
# A ".." inside a path names another folder through the include path; a macro names what no one reads.
plant(stepback model/Planted.cpp "#include \"model/../shell/TfrmMain.h\"" 1)
plant(stepbackown views/Planted.cpp "#include \"./views/../views/ViewsWindows.h\"" 1)
plant(nospace model/Planted.cpp "#include\"widgets/WindowUi.h\"" 1)
plant_tree(macro 1 "src/model/Planted.cpp:2: an #include of a macro" src/model/Planted.cpp
           "#define PLANTED \"shell/TfrmMain.h\"\n#include PLANTED")
plant_tree(macrospaced 1 "src/model/Planted.cpp:2: an #include of a macro" src/model/Planted.cpp
           "// #include FINE_IN_A_COMMENT\n  #  include PLANTED_HEADER(TfrmMain)")
# Every source file counts, whatever its ending.
plant(inl views/Planted.inl "#include \"shell/TfrmMain.h\"" 1)
plant(hpp model/Planted.hpp "#include \"widgets/WindowUi.h\"" 1)
# A library declaring for itself what a folder it may not include declares: fails, unless it is its
# own helper (defined in the same file) or a folder it may include.
plant_tree(declared 1 "src/views/Planted.cpp:2: declares ShellOnly" src/shell/Main.h "void ShellOnly(int pass)@semicolon@"
           src/views/Planted.cpp "#include \"model/Session.h\"\nvoid ShellOnly(int pass)@semicolon@")
plant_tree(declaredextern 1 "src/pits/core/Planted.cpp:1: declares ShellCounter" src/shell/Main.h
           "extern int ShellCounter@semicolon@" src/pits/core/Planted.cpp "extern int ShellCounter@semicolon@")
plant_tree(declaredown 0 "" src/shell/Main.h "void ShellOnly(int pass)@semicolon@" src/views/Planted.cpp
           "void ShellOnly(int pass)@semicolon@\nvoid ShellOnly(int pass) {}")
plant_tree(declaredcomment 0 "" src/shell/Main.h "void ShellOnly(int pass)@semicolon@" src/views/Planted.cpp
           "// void ShellOnly(int pass)@semicolon@")
plant_tree(declaredcore 0 "" src/model/Laps.h "int LapsOf(int car)@semicolon@" src/views/Planted.cpp "int LapsOf(int car)@semicolon@")
plant_tree(unknown 1 "src/newthing/: a folder" src/newthing/Planted.cpp "#include \"model/Session.h\"")
# A new line of the list: its folder is known and may include what its line uses, nothing more. A
# library of the tests (home=) is no folder of src/, and no src/ file may include it.
set(list "views\nnewthing uses=views\nlab home=tests/lab\n")
plant_tree(testlibrary 1 "src/views/Planted.cpp:1: " src/WindowLibraries.txt "${list}"
           src/views/Planted.cpp "#include \"lab/LabWindows.h\"")
plant_tree(testlibraryinsrc 1 "src/lab/: a folder" src/WindowLibraries.txt "${list}"
           src/lab/Planted.cpp "#include \"model/Session.h\"")
plant_tree(listed 0 "" src/WindowLibraries.txt "${list}"
           src/newthing/Planted.cpp "#include \"views/ViewsWindows.h\"\n#include \"widgets/ToolWindow.h\""
           tests/lab/lab/Planted.cpp "#include \"lab/Own.h\"\n#include \"widgets/ToolWindow.h\"")
plant_tree(listedsibling 1 "src/views/Planted.cpp:1: " src/WindowLibraries.txt "${list}"
           src/views/Planted.cpp "#include \"newthing/NewthingWindows.h\"")
plant_tree(listedshell 1 "tests/lab/lab/Planted.cpp:2: " src/WindowLibraries.txt "${list}"
           tests/lab/lab/Planted.cpp "#include \"lab/Own.h\"\n#include \"shell/TfrmMain.h\"")
plant_tree(listedtrackmap 1 "src/trackmap/: a folder" src/WindowLibraries.txt "${list}"
           src/trackmap/Planted.cpp "#include \"model/Session.h\"")
plant_tree(badlist 2 "\"bogus\" is not" src/WindowLibraries.txt "views bogus")
file(REMOVE_RECURSE "${WORK}")
