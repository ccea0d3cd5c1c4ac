#pragma once
// The C function table of the service "com.velorkelvane.comm.idm.client.c":
// pass `handle` back as the first argument of `checkPassword`. The handle
// is cleared when the client's component goes away, so a caller that kept
// the table gets -1 instead of reaching a deleted object.

namespace comm::idm::client {

struct CommIdmClientCm {
  void* handle;
  int (*checkPassword)(void* handle, const char* user, const char* password);
};

}  // namespace comm::idm::client
