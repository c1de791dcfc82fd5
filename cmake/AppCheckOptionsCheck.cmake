# The check options only look: the application replays a capture with cars no entry record names
# three times, plainly, with --grids, and with --grids, --grab and --export-view of a few windows.
# The three summaries, the two runs' grids, the sessions they saved (read back by the headless tool)
# and their session databases must be the same, and every car of the summary has its row in the
# results and live sections grids.
# -DPROGRAM=teskaro -DHEADLESS=teskaro-headless -DLOG=<the test session's capture up to its reset>
# -DWORK=<a folder of the build tree, removed after>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")

# Three best-lap records of cars that no $A or $COMP names, after the capture's first one (the file
# is read with LF line ends, which the replay reads as it reads CR LF).
file(READ "${LOG}" feed)
set(first "$H,1,\"21\",0,\"00:59:59.999\"\n")
string(FIND "${feed}" "${first}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LOG} has no ${first}")
endif()
string(LENGTH "${first}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${feed}" 0 ${at} head)
string(SUBSTRING "${feed}" ${at} -1 tail)
file(WRITE "${WORK}/input.log"
     "${head}$H,2,\"7\",0,\"00:59:59.999\"\n$H,4,\"70\",0,\"00:59:59.999\"\n$H,6,\"701\",0,\"00:59:59.999\"\n${tail}")

function(check_run name)
  file(MAKE_DIRECTORY "${WORK}/${name}/data")
  execute_process(
    COMMAND "${PROGRAM}" --data "${WORK}/${name}/data" --replay "${WORK}/input.log" --summary ${ARGN}
    OUTPUT_FILE "${WORK}/${name}/summary.csv"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "teskaro --replay ... --summary ${ARGN} exited with ${status}\n${errors}")
  endif()
  # The session the run saved at its close, as the headless tool reads it back.
  file(GLOB saved "${WORK}/${name}/data/Databases/*.bin")
  list(LENGTH saved count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the ${name} run saved ${count} sessions: ${saved}")
  endif()
  execute_process(
    COMMAND "${HEADLESS}" --data "${WORK}/${name}/headless" --load "${saved}" --summary
    OUTPUT_FILE "${WORK}/${name}/saved.csv"
    RESULT_VARIABLE status
    TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "teskaro-headless --load ${saved} exited with ${status}")
  endif()
endfunction()

function(expect_same what a b)
  execute_process(COMMAND diff -r "${WORK}/${a}" "${WORK}/${b}" OUTPUT_VARIABLE difference RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${what} differ (${a}, ${b}):\n${difference}")
  endif()
endfunction()

check_run(plain)
check_run(grids --grids "${WORK}/grids/grids")
check_run(all --grids "${WORK}/all/grids" --grab "${WORK}/all/window.png" --export-view frmRunningOrder
          "${WORK}/all/order.csv" --export-view frmFlagTimes "${WORK}/all/flags.csv" --export-view frmLinearMap
          "${WORK}/all/gaps.csv")
# A database's bytes but for its header's change counter and the version that goes with it: they
# count the commits that grew the file, and how the writer thread groups rows into commits is the
# machine's timing, not the session's.
function(database_bytes file out)
  file(READ "${WORK}/${file}" bytes HEX)
  string(SUBSTRING "${bytes}" 0 48 head)
  string(SUBSTRING "${bytes}" 56 128 middle)
  string(SUBSTRING "${bytes}" 192 -1 rest)
  set(${out} "${head}${middle}${rest}" PARENT_SCOPE)
endfunction()

function(expect_same_database a b)
  database_bytes(${a} first)
  database_bytes(${b} second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "the session databases differ (${a}, ${b})")
  endif()
endfunction()

foreach(run grids all)
  expect_same("the summaries" plain/summary.csv ${run}/summary.csv)
  expect_same("the saved sessions" plain/saved.csv ${run}/saved.csv)
  expect_same_database(plain/data/Databases/teskaro.abs ${run}/data/Databases/teskaro.abs)
endforeach()
expect_same("the grids" grids/grids all/grids)

# Every car of the summary, the three without an entry too, has its row in both grids.
file(STRINGS "${WORK}/plain/summary.csv" cars)
list(POP_FRONT cars)
list(LENGTH cars count)
if(count LESS 14)
  message(FATAL_ERROR "the summary lists ${count} cars:\n${cars}")
endif()
foreach(grid sgdSessionResults sgdLiveSections)
  file(STRINGS "${WORK}/grids/grids/${grid}.csv" rows)
  set(numbers)
  list(POP_FRONT rows titles)
  string(REPLACE "," ";" titles "${titles}")
  list(FIND titles "Nr" column)
  foreach(row ${rows})
    string(REPLACE "," ";" cells "${row}")
    list(GET cells ${column} number)
    list(APPEND numbers "${number}")
  endforeach()
  foreach(car ${cars})
    string(REGEX REPLACE ",.*" "" number "${car}")
    list(FIND numbers "${number}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "car ${number} of the summary has no row in ${grid}.csv:\n${numbers}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}")
