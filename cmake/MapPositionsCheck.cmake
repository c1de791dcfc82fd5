# A short make-race replayed by the headless tool on its fitted circuit: every 100 ms of log time
# each car stands inside its sector, behind the car ahead and within a car's speed of its last place.
# -DMAKE_RACE=make-race -DHEADLESS=teskaro-headless -DWORK=<a folder of the build tree, removed after>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${MAKE_RACE}" --hours 0.05 --cars 12 --seed 5 --out "${WORK}/race.log" --track-out "${WORK}"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-race exited with ${status}\n${errors}")
endif()
execute_process(COMMAND "${HEADLESS}" --map-fit "${WORK}/tir.csv" 900 700 --replay "${WORK}/race.log" --map-check
                OUTPUT_VARIABLE check ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0 OR NOT check MATCHES "^ticks=[1-9][0-9]+ placed=[1-9][0-9]+ outside=0 past=0 too-fast=0\n$")
  message(FATAL_ERROR "teskaro-headless --map-check gave (exit ${status}): ${check}\n${errors}")
endif()
