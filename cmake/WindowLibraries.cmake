# The window libraries, read from src/WindowLibraries.txt (the one place that names them; its head
# says what a line holds). Included at the top of the tree, so every folder sees:
#   TESKARO_WINDOW_LIBRARIES       the application's libraries, in the list's order
#   TESKARO_TEST_WINDOW_LIBRARIES  the libraries of the tests (home=)
#   TESKARO_WL_<name>_USES, _ENGINE, _ENGINE_TARGET, _ROOT (the folder holding <name>/), _TESTS
#   (its test folder), _TITLE (Name in Register<Name>Windows)
# and the sources that call every library's Register<Name>Windows() (teskaro_link_window_libraries).

set(TESKARO_WINDOW_LIBRARY_LIST ${CMAKE_SOURCE_DIR}/src/WindowLibraries.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESKARO_WINDOW_LIBRARY_LIST})
set(TESKARO_WINDOW_LIBRARIES)
set(TESKARO_TEST_WINDOW_LIBRARIES)

file(STRINGS ${TESKARO_WINDOW_LIBRARY_LIST} wl_lines)
foreach(wl_line IN LISTS wl_lines)
  string(REGEX REPLACE "#.*" "" wl_line "${wl_line}")
  string(STRIP "${wl_line}" wl_line)
  if(wl_line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" wl_words "${wl_line}")
  list(POP_FRONT wl_words wl_name)
  if(NOT wl_name MATCHES "^[a-z][a-z0-9]*$")
    message(FATAL_ERROR "src/WindowLibraries.txt: \"${wl_name}\" is no library name (lower-case letters and digits)")
  endif()
  if(wl_name IN_LIST TESKARO_WINDOW_LIBRARIES OR wl_name IN_LIST TESKARO_TEST_WINDOW_LIBRARIES)
    message(FATAL_ERROR "src/WindowLibraries.txt: ${wl_name} is listed twice")
  endif()
  set(wl_uses)
  set(wl_engine core)
  set(wl_engine_target teskaro_${wl_name}core)
  set(wl_home)
  foreach(wl_word IN LISTS wl_words)
    if(wl_word MATCHES "^uses=(.+)$")
      string(REPLACE "," ";" wl_uses "${CMAKE_MATCH_1}")
    elseif(wl_word MATCHES "^engine=(.+)$")
      set(wl_engine ${CMAKE_MATCH_1})
    elseif(wl_word MATCHES "^engine-target=(.+)$")
      set(wl_engine_target ${CMAKE_MATCH_1})
    elseif(wl_word MATCHES "^home=(.+)$")
      set(wl_home ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "src/WindowLibraries.txt: ${wl_name}: \"${wl_word}\" is not uses=, engine=, engine-target= or home=")
    endif()
  endforeach()
  foreach(wl_use IN LISTS wl_uses)
    if(NOT wl_use IN_LIST TESKARO_WINDOW_LIBRARIES AND NOT (wl_home AND wl_use IN_LIST TESKARO_TEST_WINDOW_LIBRARIES))
      message(FATAL_ERROR "src/WindowLibraries.txt: ${wl_name} uses ${wl_use}, which is not an application library listed above it")
    endif()
  endforeach()
  string(SUBSTRING ${wl_name} 0 1 wl_first)
  string(SUBSTRING ${wl_name} 1 -1 wl_rest)
  string(TOUPPER ${wl_first} wl_first)
  set(TESKARO_WL_${wl_name}_TITLE ${wl_first}${wl_rest})
  set(TESKARO_WL_${wl_name}_USES ${wl_uses})
  set(TESKARO_WL_${wl_name}_ENGINE ${wl_engine})
  set(TESKARO_WL_${wl_name}_ENGINE_TARGET ${wl_engine_target})
  if(wl_home)
    set(TESKARO_WL_${wl_name}_ROOT ${CMAKE_SOURCE_DIR}/${wl_home})
    set(TESKARO_WL_${wl_name}_TESTS ${CMAKE_SOURCE_DIR}/${wl_home})
    list(APPEND TESKARO_TEST_WINDOW_LIBRARIES ${wl_name})
  else()
    set(TESKARO_WL_${wl_name}_ROOT ${CMAKE_SOURCE_DIR}/src)
    set(TESKARO_WL_${wl_name}_TESTS ${CMAKE_SOURCE_DIR}/tests/${wl_name})
    list(APPEND TESKARO_WINDOW_LIBRARIES ${wl_name})
  endif()
endforeach()

# The calls of every Register<Name>Windows(): one source for the application's libraries, one for
# the tests' (rewritten only when the list changes).
set(TESKARO_WINDOW_REGISTRATION_DIR ${CMAKE_BINARY_DIR}/generated/windowlibraries)
file(CONFIGURE OUTPUT ${TESKARO_WINDOW_REGISTRATION_DIR}/WindowLibraries.h CONTENT
"#pragma once

// Made by CMake from src/WindowLibraries.txt: every listed window library adds its makers to the
// window registry, in the list's order.

void RegisterWindowLibraries();
// The libraries of the tests (home=): test programs and teskaro-roadcheck.
void RegisterTestWindowLibraries();
")
function(teskaro_write_window_registration file function)
  set(includes)
  set(calls)
  foreach(name ${ARGN})
    string(APPEND includes "#include \"${name}/${TESKARO_WL_${name}_TITLE}Windows.h\"\n")
    string(APPEND calls "  Register${TESKARO_WL_${name}_TITLE}Windows();\n")
  endforeach()
  file(CONFIGURE OUTPUT ${TESKARO_WINDOW_REGISTRATION_DIR}/${file} CONTENT
"// Made by CMake from src/WindowLibraries.txt.

#include \"WindowLibraries.h\"

${includes}
void ${function}() {
${calls}}
")
endfunction()
teskaro_write_window_registration(WindowLibraries.cpp RegisterWindowLibraries ${TESKARO_WINDOW_LIBRARIES})
teskaro_write_window_registration(TestWindowLibraries.cpp RegisterTestWindowLibraries ${TESKARO_TEST_WINDOW_LIBRARIES})

# teskaro_add_window_libraries([TESTS])
# Builds the application's window libraries (with TESTS: the tests' libraries) as the fan.
function(teskaro_add_window_libraries)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  set(names ${TESKARO_WINDOW_LIBRARIES})
  if(ARG_TESTS)
    set(names ${TESKARO_TEST_WINDOW_LIBRARIES})
  endif()
  foreach(name ${names})
    set(deps)
    foreach(use ${TESKARO_WL_${name}_USES})
      list(APPEND deps teskaro_${use})
    endforeach()
    teskaro_window_library(${name} ROOT ${TESKARO_WL_${name}_ROOT} DEPS ${deps}
                           ENGINE ${TESKARO_WL_${name}_ENGINE} ENGINE_TARGET ${TESKARO_WL_${name}_ENGINE_TARGET})
  endforeach()
endfunction()

# teskaro_link_window_libraries(<target> [TESTS])
# The program calls RegisterWindowLibraries() from "WindowLibraries.h" and links every application
# library; with TESTS it calls RegisterTestWindowLibraries() and links the tests' libraries instead.
function(teskaro_link_window_libraries target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(ARG_TESTS)
    set(names ${TESKARO_TEST_WINDOW_LIBRARIES})
    target_sources(${target} PRIVATE ${TESKARO_WINDOW_REGISTRATION_DIR}/TestWindowLibraries.cpp)
  else()
    set(names ${TESKARO_WINDOW_LIBRARIES})
    target_sources(${target} PRIVATE ${TESKARO_WINDOW_REGISTRATION_DIR}/WindowLibraries.cpp)
  endif()
  target_include_directories(${target} PRIVATE ${TESKARO_WINDOW_REGISTRATION_DIR})
  foreach(name ${names})
    target_link_libraries(${target} PRIVATE teskaro_${name})
  endforeach()
endfunction()
