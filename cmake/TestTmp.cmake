# cmake -DFOLDER=<folder> -DMODE=setup|check -P TestTmp.cmake
# The temporary folder of a test run. setup makes it empty; check fails
# with the list of what the tests left in it, removes that, and removes the
# folder, so the run leaves the system's temporary folder as it found it.
if(MODE STREQUAL "setup")
  file(REMOVE_RECURSE ${FOLDER})
  file(MAKE_DIRECTORY ${FOLDER})
  return()
endif()
if(NOT IS_DIRECTORY ${FOLDER})
  return()
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT left)
file(REMOVE_RECURSE ${FOLDER})
if(left)
  list(LENGTH left count)
  list(JOIN left "\n  " lines)
  message(FATAL_ERROR "the tests left ${count} entries in the temporary folder ${FOLDER}:\n  ${lines}")
endif()
message(STATUS "the tests left nothing in ${FOLDER}")
