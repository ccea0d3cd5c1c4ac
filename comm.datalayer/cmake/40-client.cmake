# Client of the data layer: the client thread with its requests, connection
# supervision, token, subscription entry points and bulk requests.
target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/client.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/client_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/client_bulk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/client_control.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/client_util.cpp
)

set(NODEBUS_CLIENT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/client)
if(BUILD_TESTING AND EXISTS ${NODEBUS_CLIENT_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_CLIENT_TESTS}/CMakeLists.cmake)
endif()
