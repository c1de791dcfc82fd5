# make-race writes its circuit's map files and the headless tool fits the track shape to a window:
# one line "points=N pit=M scale=S offsetX=X offsetY=Y".
# -DMAKE_RACE=make-race -DHEADLESS=teskaro-headless -DWORK=<a folder of the build tree, removed after>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${MAKE_RACE}" --track-out "${WORK}/maps" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-race --track-out exited with ${status}\n${errors}")
endif()
execute_process(COMMAND "${HEADLESS}" --map-fit "${WORK}/maps/tir.csv" 1050 1050
                OUTPUT_VARIABLE fit ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0 OR NOT fit MATCHES "^points=5956 pit=805 scale=0\\.[0-9]+ offsetX=-?[0-9]+ offsetY=-?[0-9]+\n$")
  message(FATAL_ERROR "teskaro-headless --map-fit gave (exit ${status}): ${fit}\n${errors}")
endif()
