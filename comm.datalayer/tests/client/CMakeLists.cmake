# Tests of the client: against a ROUTER socket that plays the broker, and
# against the real broker thread with a provider played by a raw DEALER.
set(NODEBUS_CLIENT_TEST_SOURCES
  ${NODEBUS_CLIENT_TESTS}/client_fixture.cpp
  ${NODEBUS_CLIENT_TESTS}/client_request_test.cpp
  ${NODEBUS_CLIENT_TESTS}/client_bulk_test.cpp
  ${NODEBUS_CLIENT_TESTS}/client_connection_test.cpp
  ${NODEBUS_CLIENT_TESTS}/client_broker_test.cpp
  ${NODEBUS_CLIENT_TESTS}/tsan_suppressions.cpp
)
project_add_gtest(nodebus_client_tests
  SOURCES ${NODEBUS_CLIENT_TEST_SOURCES}
  LIBS nodebus
  LABELS threads)
