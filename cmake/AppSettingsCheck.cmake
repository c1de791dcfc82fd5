# The application starts on a settings file that opens the running order and the pit lane monitor
# (Visible=1) and holds 20,000 sections of someone else's, replays a log and closes with Save Settings:
# both windows are saved open (a hide on the way out is no close of the user) and the foreign
# sections are kept.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
set(settings "[frmRunningOrder]\nVisible=1\nDocked=0\nLeft=10\nTop=10\nWidth=300\nHeight=400\n")
string(APPEND settings "[frmPitLaneMonitor]\nVisible=1\nDocked=0\nLeft=20\nTop=20\nWidth=320\nHeight=240\n")
foreach(i RANGE 19999)
  string(APPEND settings "[Someone_${i}]\nKey=${i}\n")
endforeach()
file(WRITE "${WORK}/data/teskaro.ini" "${settings}")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000 --save-settings
  ERROR_VARIABLE output
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --replay ${LOG} --save-settings exited with ${status}\n${output}")
endif()
file(READ "${WORK}/data/teskaro.ini" saved)
string(REPLACE "\r" "" saved "${saved}")
foreach(form frmRunningOrder frmPitLaneMonitor)
  string(REGEX MATCH "\\[${form}\\]\n[^[]*" section "${saved}")
  if(NOT section MATCHES "\nVisible=1\n")
    message(FATAL_ERROR "${form} was open and is saved closed:\n${section}")
  endif()
endforeach()
if(NOT saved MATCHES "\\[Someone_19999\\]\nKey=19999\n")
  message(FATAL_ERROR "the sections the program does not know are gone")
endif()
