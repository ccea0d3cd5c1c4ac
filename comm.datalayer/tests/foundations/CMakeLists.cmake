# Tests of the foundations; included from cmake/10-foundations.cmake.
project_add_gtest(nodebus_foundations_tests
  SOURCES
    ${NODEBUS_FOUNDATIONS_TESTS}/result_test.cpp
  LIBS nodebus)
