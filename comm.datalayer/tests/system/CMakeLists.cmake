# Tests of the data-layer system, its factory and the exported C interface
# (the contract scenario is plain C).
project_add_gtest(nodebus_system_tests
  SOURCES
    ${NODEBUS_SYSTEM_TESTS}/system_test.cpp
    ${NODEBUS_SYSTEM_TESTS}/c_interface_test.cpp
    ${NODEBUS_SYSTEM_TESTS}/c_contract.c
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_system_tests)
  target_include_directories(nodebus_system_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
