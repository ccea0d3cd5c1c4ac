# Execution states, total time and interpolator of the zone-based
# jerk-limited interpolation, and the interpolator factory; part of mov_math.
# Included at the end of this folder's CMakeLists.txt.
if(NOT TARGET mov_math)
  return()
endif()

target_sources(mov_math PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/states/ivaj_approach.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/ivaj_total_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/state_ivaj_brake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/state_ivaj_limit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/state_ivaj_free.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/state_ivaj_free_dec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/state_ivaj_free_inc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/ipo_ivaj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/states/ipo_factory.cpp
)

if(BUILD_TESTING)
  project_add_gtest(mov_math_ivaj_states_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/states/ivaj_motion_check.h
      ${CMAKE_CURRENT_LIST_DIR}/tests/states/test_ipo_ivaj_motion.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/states/test_ipo_ivaj.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/states/test_ipo_factory.cpp
    LIBS mov_math)
  target_include_directories(mov_math_ivaj_states_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/motion.lib.math/tests
    ${CMAKE_CURRENT_LIST_DIR}/tests)
  # Own program: it replaces the global allocation functions to count them.
  project_add_gtest(mov_math_ivaj_states_alloc_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/states/test_ipo_ivaj_alloc.cpp
    LIBS mov_math)
  target_include_directories(mov_math_ivaj_states_alloc_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/motion.lib.math/tests
    ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
