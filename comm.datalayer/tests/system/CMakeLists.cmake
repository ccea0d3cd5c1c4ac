# Tests of the data-layer system, its factory and the exported C interface
# (the contract scenario is plain C).
project_add_gtest(nodebus_system_tests
  SOURCES
    ${NODEBUS_SYSTEM_TESTS}/system_test.cpp
    ${NODEBUS_SYSTEM_TESTS}/c_interface_test.cpp
    ${NODEBUS_SYSTEM_TESTS}/c_contract.c
    ${NODEBUS_SYSTEM_TESTS}/memory_shared_buffer_test.cpp
    ${NODEBUS_SYSTEM_TESTS}/tsan_suppressions.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_system_tests)
  target_include_directories(nodebus_system_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# The host program as a separate process.
project_add_gtest(nodebus_host_tests
  SOURCES ${NODEBUS_SYSTEM_TESTS}/host_e2e_test.cpp ${NODEBUS_SYSTEM_TESTS}/tsan_suppressions.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_host_tests AND TARGET datalayer_host)
  target_compile_definitions(nodebus_host_tests PRIVATE DATALAYER_HOST_PATH="$<TARGET_FILE:datalayer_host>")
  add_dependencies(nodebus_host_tests datalayer_host)
endif()
