# Security of the data layer: scope trees and the token scope check, token
# verification at the authentication service, the broker key pair, the
# secured CurveZMQ servers, the identity-manager login client and the
# publication of dynamic scopes.
find_package(OpenSSL REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

set(NODEBUS_SECURITY_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/security)
target_sources(nodebus PRIVATE
  ${NODEBUS_SECURITY_SRC}/scope_tree3.cpp
  ${NODEBUS_SECURITY_SRC}/token_scope_check.cpp
  ${NODEBUS_SECURITY_SRC}/token_verifier.cpp
  ${NODEBUS_SECURITY_SRC}/zmq_key.cpp
  ${NODEBUS_SECURITY_SRC}/server_curvemq.cpp
  ${NODEBUS_SECURITY_SRC}/control_comm.cpp
  ${NODEBUS_SECURITY_SRC}/servicetoken_helper.cpp
  ${NODEBUS_SECURITY_SRC}/scope_comm.cpp
)
target_link_libraries(nodebus PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)

set(NODEBUS_SECURITY_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/security)
if(BUILD_TESTING AND EXISTS ${NODEBUS_SECURITY_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_SECURITY_TESTS}/CMakeLists.cmake)
endif()
