# What a test leaves at the root of the checkout is something scripts/check-test-leftovers must see:
# git ignores no picture, print or grab folder there (the build folders are the only ignored roots).
# -DSOURCE=<the checkout>
cmake_minimum_required(VERSION 3.25)
find_program(GIT git)
if(NOT GIT OR NOT EXISTS "${SOURCE}/.git")
  message(STATUS "not a git checkout: nothing to check")
  return()
endif()
foreach(path leftover.png leftover.pdf view-grabs/leftover.png leftover.csv)
  execute_process(COMMAND "${GIT}" -C "${SOURCE}" check-ignore --no-index -q "${path}" RESULT_VARIABLE ignored)
  if(ignored EQUAL 0)
    message(FATAL_ERROR "git ignores ${path} at the root: check-test-leftovers would not see a test leave it")
  endif()
endforeach()
