# Tests of the provider: registry and dispatch without sockets, the
# provider through a broker of its own, the timing node.
project_add_gtest(nodebus_provider_holder_tests
  SOURCES ${NODEBUS_PROVIDER_TESTS}/provider_holder_test.cpp ${NODEBUS_PROVIDER_TESTS}/scopes_holder_test.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_provider_holder_tests)
  target_include_directories(nodebus_provider_holder_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/src
    $<TARGET_PROPERTY:nodebus_provider_schemas,INTERFACE_INCLUDE_DIRECTORIES>)
endif()

project_add_gtest(nodebus_provider_tests
  SOURCES ${NODEBUS_PROVIDER_TESTS}/provider_test.cpp ${NODEBUS_PROVIDER_TESTS}/provider_tcp_test.cpp
    ${NODEBUS_PROVIDER_TESTS}/provider_e2e_test.cpp ${NODEBUS_PROVIDER_TESTS}/tsan_suppressions.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_provider_tests)
  target_include_directories(nodebus_provider_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/src
    $<TARGET_PROPERTY:nodebus_provider_schemas,INTERFACE_INCLUDE_DIRECTORIES>)
endif()

project_add_gtest(nodebus_timing_node_tests
  SOURCES ${NODEBUS_PROVIDER_TESTS}/timing_node_test.cpp
  LIBS nodebus
  LABELS threads)
