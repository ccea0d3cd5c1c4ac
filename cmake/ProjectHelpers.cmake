# project_add_gtest(<name> SOURCES <src...> LIBS <lib...> [LABELS <label...>])
# A GoogleTest program whose cases CTest runs one by one, in parallel.
# Tests that drive threads carry the label "threads" so the tsan preset can
# select them.
function(project_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Without labels no LABELS key at all: an empty value would vanish from
  # the list and make the next key ("TIMEOUT") a label.
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# project_add_benchmark(<name> SOURCES <src...> LIBS <lib...>)
function(project_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
