# Shared build settings: warnings for our own code, one static library per source folder.

include(${CMAKE_CURRENT_LIST_DIR}/TeskaroWarnings.cmake)

# teskaro_precompile(<target>): the Qt and standard headers most files include, compiled once for
# the whole build (TESKARO_PCH). Off by default: a precompiled header differs from one folder to the
# next, so ccache would share nothing between clones and worktrees of the tree, and a warm cache
# saves far more than the header does on a cold build. Two headers are built,
# by two small targets of their own, and every other target reuses one of them: a precompiled
# header of gcc's weighs over 100 MB, too much to keep one per target. A target that links
# QtWidgets takes the window set.
option(TESKARO_PCH "Precompile the common Qt headers" OFF)
function(teskaro_precompile target)
  if(NOT TESKARO_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(set core)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs MATCHES "Widgets|teskaro_widgets|teskaro_shell|teskaro_guitestsupport")
    set(set gui)
  endif()
  set(pch teskaro_pch_${set})
  if(NOT TARGET ${pch})
    add_library(${pch} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/pch.cpp)
    if(set STREQUAL "gui")
      target_link_libraries(${pch} PRIVATE Qt6::Widgets)
    else()
      target_link_libraries(${pch} PRIVATE Qt6::Core)
    endif()
    target_precompile_headers(${pch} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/${set}.h>")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# teskaro_folder_library(<folder> DEPS <targets...> [EXCLUDE <prefixes...>] [ROOT <dir>])
# Builds src/<folder> (ROOT/<folder>: a library of the tests) as the static library
# teskaro_<folder>. Sources are globbed so that a new file in the folder joins the library without
# touching this file. EXCLUDE names paths inside the folder ("cells/", "CellTable.") that another
# library builds.
function(teskaro_folder_library folder)
  cmake_parse_arguments(ARG "" "ROOT" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR}/src)
  endif()
  set(includes ${ARG_ROOT} ${CMAKE_SOURCE_DIR}/src)
  list(REMOVE_DUPLICATES includes)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_ROOT}/${folder}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${ARG_ROOT}/${folder}/*.h)
  foreach(prefix ${ARG_EXCLUDE})
    string(REPLACE "." "\\." pattern "${prefix}")
    list(FILTER sources EXCLUDE REGEX "^${ARG_ROOT}/${folder}/${pattern}")
    list(FILTER headers EXCLUDE REGEX "^${ARG_ROOT}/${folder}/${pattern}")
  endforeach()
  set(target teskaro_${folder})
  if(NOT sources)
    # A folder that holds only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${includes})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${includes})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  teskaro_warnings(${target})
endfunction()

# teskaro_folder_tests(<folder> DEPS <targets...> [SUPPORT <target>] [DIR <dir>] [EXCLUDE <dir>])
# Builds tests/<folder>/*.cpp (DIR: another folder, less the EXCLUDE folder inside it) into one
# GoogleTest program test_<folder> registered with ctest.
function(teskaro_folder_tests folder)
  cmake_parse_arguments(ARG "" "SUPPORT;DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT ARG_SUPPORT)
    set(ARG_SUPPORT teskaro_testsupport)
  endif()
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_SOURCE_DIR}/tests/${folder})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_EXCLUDE}/")
  endif()
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${ARG_SUPPORT} GTest::gtest GTest::gmock)
  # Every file of a test program prints QString and QStringList alike as their text.
  target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/common/QtPrinters.h")
  teskaro_warnings(${target})
  # A test passes only when GoogleTest itself says it passed or skipped it: a program that ends
  # early with code 0 (an exit() deep in the code under test) must not count as a pass. The
  # sanitizers' reports fail a test even when they come after its result line. Each property is
  # one value (alternatives joined by "|"): the discovery hands them on as a flat list of pairs.
  # The test programs find tests/data on their own (TESKARO_TEST_DATA overrides it by hand).
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      LABELS ${folder}
      PASS_REGULAR_EXPRESSION "\\[       OK \\] "
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\] |ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error: "
    DISCOVERY_TIMEOUT 60)
endfunction()

# teskaro_folder_bench(<folder> DEPS <targets...>)
# MAIN: the main() of a folder that brings none of its own (no Main.cpp).
function(teskaro_folder_bench folder)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(ARG_MAIN AND NOT EXISTS ${CMAKE_SOURCE_DIR}/bench/${folder}/Main.cpp)
    list(APPEND sources ${ARG_MAIN})
  endif()
  set(target bench_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} teskaro_racegen benchmark::benchmark)
  teskaro_warnings(${target})
endfunction()

# teskaro_window_library(<folder> [DEPS <other window libraries...>] [ENGINE <subfolder>] [ENGINE_TARGET <name>] [ROOT <dir>])
# One window subsystem (src/<folder>, or ROOT/<folder>) as teskaro_<folder>, a fan member: it links
# the core, teskaro_widgets and teskaro_gridcells, plus only the window libraries its line of
# src/WindowLibraries.txt uses (DEPS). Its window-free part may live in <folder>/core/ (ENGINE names
# another subfolder): that becomes teskaro_<folder>core (or ENGINE_TARGET), QtCore/QtGui without
# Widgets, which the headless tool and window-free tests can link; it links the window-free parts
# of the DEPS that have one.
function(teskaro_window_library folder)
  cmake_parse_arguments(ARG "" "ENGINE;ENGINE_TARGET;ROOT" "DEPS" ${ARGN})
  if(NOT ARG_ENGINE)
    set(ARG_ENGINE core)
  endif()
  if(NOT ARG_ENGINE_TARGET)
    set(ARG_ENGINE_TARGET teskaro_${folder}core)
  endif()
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR}/src)
  endif()
  set(includes ${ARG_ROOT} ${CMAKE_SOURCE_DIR}/src)
  list(REMOVE_DUPLICATES includes)
  set_property(GLOBAL PROPERTY teskaro_engine_of_teskaro_${folder} ${ARG_ENGINE_TARGET})
  set(engine_dir ${ARG_ROOT}/${folder}/${ARG_ENGINE})
  file(GLOB_RECURSE engine_sources CONFIGURE_DEPENDS ${engine_dir}/*.cpp)
  file(GLOB_RECURSE engine_headers CONFIGURE_DEPENDS ${engine_dir}/*.h)
  set(deps ${TESKARO_CORE} teskaro_widgets teskaro_gridcells ${ARG_DEPS})
  if(engine_sources OR engine_headers)
    set(engine ${ARG_ENGINE_TARGET})
    set(engine_deps ${TESKARO_CORE} teskaro_gridcells Qt6::Gui)
    foreach(dep ${ARG_DEPS})
      get_property(dep_engine GLOBAL PROPERTY teskaro_engine_of_${dep})
      if(dep_engine AND TARGET ${dep_engine})
        list(APPEND engine_deps ${dep_engine})
      endif()
    endforeach()
    if(engine_sources)
      add_library(${engine} STATIC ${engine_sources} ${engine_headers})
      target_include_directories(${engine} PUBLIC ${includes})
      target_link_libraries(${engine} PUBLIC ${engine_deps})
      teskaro_warnings(${engine})
    else()
      add_library(${engine} INTERFACE)
      target_include_directories(${engine} INTERFACE ${includes})
      target_link_libraries(${engine} INTERFACE ${engine_deps})
    endif()
    list(APPEND deps ${engine})
  endif()
  teskaro_folder_library(${folder} ROOT ${ARG_ROOT} DEPS ${deps} EXCLUDE ${ARG_ENGINE}/)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/WindowLibraries.cmake)
