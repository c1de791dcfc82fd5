# One raw log replayed by the application (offscreen, `--replay ... --grids`) and by the headless
# tool, both from an empty data folder: the results grid, the live sections grid and a new wall
# scoreboard the window draws must be, cell by cell, what `teskaro-headless --results` (with the
# window's columns), `--live-sections` and `--scoreboard` print. A unified diff is printed on a
# mismatch.
# With -DINI=<settings file> both start from a data folder holding it as its teskaro.ini: one program
# for any data folder. With -DREPLAY=--zid-replay the log is a raw ZID V2 log, replayed by both
# programs' ZID client.
# -DPROGRAM=teskaro -DHEADLESS=teskaro-headless -DLOG=<raw log> -DWORK=<a folder of the build tree, removed after>
# [-DINI=<settings file>] [-DREPLAY=--zid-replay]
cmake_minimum_required(VERSION 3.25)
if(NOT REPLAY)
  set(REPLAY --replay)
endif()
file(REMOVE_RECURSE "${WORK}")
# A data folder as a run starts: empty, or holding the settings file given.
function(fresh_folder folder)
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  if(INI)
    file(COPY_FILE "${INI}" "${folder}/teskaro.ini")
  endif()
endfunction()
fresh_folder("${WORK}/window")
fresh_folder("${WORK}/headless")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/window" ${REPLAY} "${LOG}" --grids "${WORK}/grids"
          --export-view TimingWindow_0 "${WORK}/scoreboard-window.csv"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/grids/sgdSessionResults.csv" OR NOT EXISTS "${WORK}/scoreboard-window.csv")
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro ${REPLAY} ${LOG} --grids exited with ${status}\n${errors}")
endif()

# The grid's text without line-end differences and the empty rows its last rows may keep.
function(read_grid file out)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "(\n,*)+$" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(compare name window headless)
  read_grid("${window}" w)
  read_grid("${headless}" h)
  if(NOT w STREQUAL h)
    file(WRITE "${WORK}/${name}-window.txt" "${w}")
    file(WRITE "${WORK}/${name}-headless.txt" "${h}")
    execute_process(COMMAND diff -u "${WORK}/${name}-headless.txt" "${WORK}/${name}-window.txt"
                    OUTPUT_VARIABLE difference)
    file(REMOVE_RECURSE "${WORK}")
    message(FATAL_ERROR "${LOG}: the window's ${name} grid differs from teskaro-headless (- headless, + window)\n"
                        "${difference}")
  endif()
endfunction()

# The results grid with the window's own columns.
file(STRINGS "${WORK}/grids/sgdSessionResults.csv" lines LIMIT_COUNT 1)
list(GET lines 0 titles)
string(REPLACE "\"" "" titles "${titles}")
execute_process(
  COMMAND "${HEADLESS}" --data "${WORK}/headless" ${REPLAY} "${LOG}" --results "${titles}"
  OUTPUT_FILE "${WORK}/results.csv"
  RESULT_VARIABLE headless_status
  TIMEOUT 600)
if(NOT headless_status EQUAL 0)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro-headless ${REPLAY} ${LOG} --results exited with ${headless_status}")
endif()
# Headless prints the cars' rows alone: the blank rows that fill a small field's grid would be rows
# without a car to a tool that compares rows.
file(READ "${WORK}/results.csv" printed)
if(printed MATCHES "\n(,+\r?\n?|\r?\n)$")
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro-headless ${REPLAY} ${LOG} --results printed a blank row:\n${printed}")
endif()
compare(results "${WORK}/grids/sgdSessionResults.csv" "${WORK}/results.csv")

fresh_folder("${WORK}/headless")
execute_process(
  COMMAND "${HEADLESS}" --data "${WORK}/headless" ${REPLAY} "${LOG}" --live-sections
  OUTPUT_FILE "${WORK}/live.csv"
  RESULT_VARIABLE headless_status
  TIMEOUT 600)
if(NOT headless_status EQUAL 0)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro-headless ${REPLAY} ${LOG} --live-sections exited with ${headless_status}")
endif()
compare(live-sections "${WORK}/grids/sgdLiveSections.csv" "${WORK}/live.csv")

# A wall scoreboard opened at the end, at its start options.
fresh_folder("${WORK}/headless")
execute_process(
  COMMAND "${HEADLESS}" --data "${WORK}/headless" ${REPLAY} "${LOG}" --scoreboard
  OUTPUT_FILE "${WORK}/scoreboard.csv"
  RESULT_VARIABLE headless_status
  TIMEOUT 600)
if(NOT headless_status EQUAL 0)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro-headless ${REPLAY} ${LOG} --scoreboard exited with ${headless_status}")
endif()
compare(scoreboard "${WORK}/scoreboard-window.csv" "${WORK}/scoreboard.csv")
file(REMOVE_RECURSE "${WORK}")
