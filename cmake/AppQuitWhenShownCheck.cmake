# The application started on an empty data folder with --quit-when-shown shows its main window,
# closes without a question and leaves the files a start makes: the settings file, the start-up
# databases, the column files of the running order and the pit lane monitor, the flag pictures and
# the day's debug log.
# -DPROGRAM=teskaro -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --offline --quit-when-shown
  ERROR_VARIABLE output
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --quit-when-shown exited with ${status}\n${output}")
endif()
set(expected teskaro.ini Databases/teskaro.abs Databases/teskaro_Weather.abs RunningOrder.fields
             PitLaneMonitor.fields)
foreach(kind green yellow red white checker unflagged)
  list(APPEND expected images/flag_${kind}.png)
endforeach()
foreach(name ${expected})
  if(NOT EXISTS "${WORK}/data/${name}")
    file(GLOB_RECURSE made RELATIVE "${WORK}/data" "${WORK}/data/*")
    message(FATAL_ERROR "no ${name} in the data folder after a start; it holds: ${made}")
  endif()
endforeach()
file(GLOB debug_logs "${WORK}/data/Logfiles/teskaro_Debug_*.log")
if(NOT debug_logs)
  message(FATAL_ERROR "no debug log in ${WORK}/data/Logfiles after a start")
endif()
file(READ "${WORK}/data/teskaro.ini" settings)
if(NOT settings MATCHES "\\[Application\\][^[]*Version=")
  message(FATAL_ERROR "the settings file holds no program version:\n${settings}")
endif()
