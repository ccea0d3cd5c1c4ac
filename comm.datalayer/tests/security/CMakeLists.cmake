project_add_gtest(nodebus_security_tests
  SOURCES
    ${NODEBUS_SECURITY_TESTS}/scope_tree_test.cpp
    ${NODEBUS_SECURITY_TESTS}/token_scope_check_test.cpp
    ${NODEBUS_SECURITY_TESTS}/token_verifier_test.cpp
    ${NODEBUS_SECURITY_TESTS}/secured_broker_test.cpp
    ${NODEBUS_SECURITY_TESTS}/control_comm_test.cpp
    ${NODEBUS_SECURITY_TESTS}/scope_comm_test.cpp
    ${NODEBUS_SECURITY_TESTS}/zmq_key_test.cpp
    ${NODEBUS_SECURITY_TESTS}/tsan_suppressions.cpp
  LIBS nodebus idm_standin
  LABELS threads)
