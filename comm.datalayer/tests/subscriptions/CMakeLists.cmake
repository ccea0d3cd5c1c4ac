# Tests of the subscriptions: records, managers, limits and database without
# sockets, and end to end through a broker, providers and clients.
project_add_gtest(nodebus_subscriptions_tests
  SOURCES
    ${NODEBUS_SUBS_TESTS}/subscription_records_test.cpp
    ${NODEBUS_SUBS_TESTS}/subscription_broker_test.cpp
    ${NODEBUS_SUBS_TESTS}/subscription_e2e_test.cpp
    ${NODEBUS_SUBS_TESTS}/realtime_broker_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/broker/tsan_suppressions.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_subscriptions_tests)
  target_include_directories(nodebus_subscriptions_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
