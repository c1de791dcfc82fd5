# Shared by the window check runs: the application replays LOG offscreen with WORK/data as its data
# folder and writes each named window to its file at the end; a failed run or a missing file fails
# the check. Arguments: pairs of a window name and a file name inside WORK.
# Reads PROGRAM, LOG and WORK; leaves the program's error output in `errors`.
function(teskaro_replay_export_views)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}/data")
  include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
  set(pairs ${ARGN})
  set(arguments)
  set(files)
  while(pairs)
    list(POP_FRONT pairs view file)
    list(APPEND arguments --export-view ${view} "${WORK}/${file}")
    list(APPEND files ${file})
  endwhile()
  execute_process(
    COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000 ${arguments}
    ERROR_VARIABLE output
    RESULT_VARIABLE status
    TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --replay ${LOG} ${arguments} exited with ${status}\n${output}")
  endif()
  foreach(file ${files})
    if(NOT EXISTS "${WORK}/${file}")
      message(FATAL_ERROR "--export-view wrote no ${file}\n${output}")
    endif()
  endforeach()
  set(errors "${output}" PARENT_SCOPE)
endfunction()
