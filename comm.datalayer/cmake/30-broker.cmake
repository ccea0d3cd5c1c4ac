# Broker core: the wire message, the provider directory, routing and the
# broker thread with its endpoints.
pkg_check_modules(LIBZMQ REQUIRED IMPORTED_TARGET libzmq)

target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication/zmq_message.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/broker/access_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/broker/server_directory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/broker/broker_communication.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/broker/broker.cpp
)
target_link_libraries(nodebus PUBLIC PkgConfig::LIBZMQ)

project_add_gtest(nodebus_broker_message_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/zmq_message_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/server_directory_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/tsan_suppressions.cpp
  LIBS nodebus)

project_add_gtest(nodebus_broker_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/broker_routing_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/broker_supervision_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/broker_backpressure_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/tsan_suppressions.cpp
  LIBS nodebus
  LABELS threads)
