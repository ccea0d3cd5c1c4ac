# cmake -DFOLDER=<folder> -DMODE=setup|check -P TestTmp.cmake
# The temporary folder of a test run. setup makes it empty; check fails
# with the list of what the tests left in it, removes that, and removes the
# folder, so the run leaves the system's temporary folder as it found it.
# Under CTest the folder is <folder>-<process id of that ctest>: runs of
# one build folder at the same time each have their own (the test programs
# take the same name, testing/src/test_tmpdir.cpp).

# The process id of the nearest ctest above this process, empty without.
function(test_tmp_ctest_ancestor out)
  set(pid self)
  set(found "")
  foreach(level RANGE 8)
    if(NOT EXISTS /proc/${pid}/stat)
      break()
    endif()
    file(READ /proc/${pid}/stat stat)
    # The fields after the command name, which may hold spaces or ")".
    string(FIND "${stat}" ")" close REVERSE)
    if(close LESS 0)
      break()
    endif()
    math(EXPR after "${close} + 1")
    string(SUBSTRING "${stat}" ${after} -1 rest)
    if(NOT rest MATCHES "^ [A-Za-z] ([0-9]+)")
      break()
    endif()
    set(pid ${CMAKE_MATCH_1})
    if(pid LESS_EQUAL 1 OR NOT EXISTS /proc/${pid}/comm)
      break()
    endif()
    file(READ /proc/${pid}/comm name)
    string(STRIP "${name}" name)
    if(name STREQUAL "ctest")
      set(found ${pid})
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

test_tmp_ctest_ancestor(run)
if(run)
  set(FOLDER "${FOLDER}-${run}")
endif()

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
