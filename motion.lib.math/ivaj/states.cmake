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
