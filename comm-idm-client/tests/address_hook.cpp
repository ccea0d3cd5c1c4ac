// Where the test programs' identity client finds their identity-manager
// stand-in: the address the test put in COMM_IDM_CLIENT_ADDRESS. Linked into
// in-process tests, and preloaded into the hosts the tests start.

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) const char* comm_idm_client_address() {
  return std::getenv("COMM_IDM_CLIENT_ADDRESS");
}
