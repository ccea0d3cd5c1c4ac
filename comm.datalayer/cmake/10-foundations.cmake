# Foundations of libnodebus: result codes, Variant with its C interface and
# bulk records, utilities and locks, trace units, time-outs, the address
# pattern tree and connection strings.
target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/dl_result.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/variant.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/variant_c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/bulk_c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/semaphore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/inherit_recursive_mutex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/timeout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/uri.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/util.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/trace.cpp
)
target_link_libraries(nodebus PUBLIC common_log_trace)

set(NODEBUS_FOUNDATIONS_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/foundations)
if(BUILD_TESTING AND EXISTS ${NODEBUS_FOUNDATIONS_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_FOUNDATIONS_TESTS}/CMakeLists.cmake)
endif()
