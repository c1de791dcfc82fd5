# The warnings of our own code (never of the libraries we take in): -Wall -Wextra, and with
# TESKARO_WARNINGS_AS_ERRORS each one fails the build. The default preset turns it on, so a new
# warning stops CI at the file that has it, in a cold build as in a warm one (a warning replayed
# from the compiler cache fails as the first did). A compiler newer than CI's may warn where ours
# does not: `cmake --preset default --compile-no-warning-as-error` builds on while it is mended.
option(TESKARO_WARNINGS_AS_ERRORS "Fail the build on a compiler warning in the project's own code" OFF)

function(teskaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TESKARO_WARNINGS_AS_ERRORS)
    set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ON)
  endif()
  if(COMMAND teskaro_precompile)
    teskaro_precompile(${target})
  endif()
endfunction()
