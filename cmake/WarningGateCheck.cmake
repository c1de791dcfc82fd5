# A new warning fails the default build: the default preset turns TESKARO_WARNINGS_AS_ERRORS on,
# and with it a planted project whose one file warns does not build through teskaro_warnings,
# naming the file, while the same file without the warning builds.
# -DSOURCE=<the tree> -DWORK=<a folder of the build tree, removed after> -DCXX=<the compiler>
# -DGENERATOR=<the build's generator>
cmake_minimum_required(VERSION 3.25)
file(READ "${SOURCE}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(gate "")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  if(name STREQUAL "default")
    string(JSON gate ERROR_VARIABLE none GET "${presets}" configurePresets ${i} cacheVariables TESKARO_WARNINGS_AS_ERRORS)
  endif()
endforeach()
if(NOT gate STREQUAL "ON")
  message(FATAL_ERROR "the default preset does not set TESKARO_WARNINGS_AS_ERRORS to ON (it reads \"${gate}\")")
endif()

# plant(<name> <source text> <built: 1 or 0>)
function(plant name text built)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/Planted.cpp" "${text}\n")
  file(WRITE "${root}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(Planted CXX)\n"
       "include(\"${SOURCE}/cmake/TeskaroWarnings.cmake\")\n"
       "add_library(planted STATIC Planted.cpp)\nteskaro_warnings(planted)\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build" -G "${GENERATOR}"
                          -DCMAKE_CXX_COMPILER=${CXX} -DTESKARO_WARNINGS_AS_ERRORS=${gate}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the planted project ${name} did not configure:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${root}/build"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(built AND NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: a file without a warning did not build:\n${out}")
  endif()
  if(NOT built AND (status EQUAL 0 OR NOT out MATCHES "Planted\\.cpp:[0-9]+:[0-9]+: error: unused variable"))
    message(FATAL_ERROR "${name}: a warning did not fail the build (exit ${status}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
plant(quiet "int Planted(int x) { return x + 1; }" 1)
plant(warns "int Planted(int x) { int unused = x; return 0; }" 0)
file(REMOVE_RECURSE "${WORK}")
