#pragma once
// The C function table of the service "com.velorkelvane.comm.idm.client.c":
// pass `handle` back as the first argument of `checkPassword`. The handle
// is the client's component object: the table serves only while that
// component exists, and its service is withdrawn with it.

namespace comm::idm::client {

struct CommIdmClientCm {
  void* handle;
  int (*checkPassword)(void* handle, const char* user, const char* password);
};

}  // namespace comm::idm::client
