# Tests of the foundations; included from cmake/10-foundations.cmake.
project_add_gtest(nodebus_foundations_tests
  SOURCES
    ${NODEBUS_FOUNDATIONS_TESTS}/result_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/variant_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/conversion_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/variant_c_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/c_interface_check.c
    ${NODEBUS_FOUNDATIONS_TESTS}/bulk_test.cpp
  LIBS nodebus)

project_add_gtest(nodebus_foundations_tree_tests
  SOURCES
    ${NODEBUS_FOUNDATIONS_TESTS}/tree_pattern_map_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/robustness_test.cpp
  LIBS nodebus)

project_add_gtest(nodebus_foundations_timeout_tests
  SOURCES ${NODEBUS_FOUNDATIONS_TESTS}/timeout_test.cpp
  LIBS nodebus
  LABELS threads)

project_add_gtest(nodebus_foundations_util_tests
  SOURCES
    ${NODEBUS_FOUNDATIONS_TESTS}/uri_test.cpp
    ${NODEBUS_FOUNDATIONS_TESTS}/util_test.cpp
  LIBS nodebus
  LABELS threads)
