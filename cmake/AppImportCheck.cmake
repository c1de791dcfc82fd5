# One session CSV imported by the application (offscreen, File > Import through `--import-csv`) and by
# the headless tool; their summaries and exit codes must agree, a unified diff is printed otherwise.
# -DPROGRAM=teskaro -DHEADLESS=teskaro-headless -DFILE=tests/data/csv/<file>.csv -DWORK=<a build folder>
# [-DQUIT=N: the application's run also has --quit-after N, whose clock starts once the import is done]
# [-DMAKE_RACE=make-race -DRACE_CARS=N -DRACE_HOURS=H: FILE is made first, the race replayed and saved]
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/app" "${WORK}/headless")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
if(DEFINED MAKE_RACE)
  execute_process(COMMAND "${MAKE_RACE}" --cars "${RACE_CARS}" --hours "${RACE_HOURS}" --out "${WORK}/race.log" RESULT_VARIABLE made ERROR_QUIET)
  execute_process(COMMAND "${HEADLESS}" --no-db --data "${WORK}/headless" --replay "${WORK}/race.log"
                          --save-csv "${FILE}" RESULT_VARIABLE saved OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  if(NOT made EQUAL 0 OR NOT saved EQUAL 0)
    message(FATAL_ERROR "cannot make ${FILE}: make-race ${made}, teskaro-headless ${saved}")
  endif()
endif()
set(quit)
if(DEFINED QUIT)
  set(quit --quit-after "${QUIT}")
endif()
execute_process(COMMAND "${PROGRAM}" --data "${WORK}/app" --import-csv "${FILE}" --summary ${quit}
                OUTPUT_FILE "${WORK}/app.csv" ERROR_VARIABLE appErrors RESULT_VARIABLE appStatus TIMEOUT 300)
execute_process(COMMAND "${HEADLESS}" --data "${WORK}/headless" --import-csv "${FILE}" --summary
                OUTPUT_FILE "${WORK}/headless.csv" ERROR_VARIABLE headlessErrors RESULT_VARIABLE headlessStatus
                TIMEOUT 300)
file(READ "${WORK}/app.csv" app)
file(READ "${WORK}/headless.csv" headless)
if(NOT appStatus STREQUAL headlessStatus OR NOT app STREQUAL headless OR (app STREQUAL "" AND appStatus EQUAL 0))
  execute_process(COMMAND diff -u "${WORK}/headless.csv" "${WORK}/app.csv" OUTPUT_VARIABLE difference)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro --import-csv ${FILE} (exit ${appStatus}) differs from teskaro-headless (exit "
                      "${headlessStatus})\n${appErrors}\n${headlessErrors}\n${difference}")
endif()
file(REMOVE_RECURSE "${WORK}")
