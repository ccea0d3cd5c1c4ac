#pragma once

// Test access to the publication of dynamic scopes: whether a publication is
// pending.

#include <string>
#include <vector>

#include <httplib.h>

#include <mutex>

#include "scope_comm.h"

namespace comm::datalayer {

struct ScopeCommTestAccess {
  static bool isPending(const ScopeComm& comm) { return comm.m_publishTimer.getActive(); }
  // The identity manager's certificate and a shorter wait, as a deployment
  // sets them.
  static void configure(ScopeComm& comm, const std::string& caFile, uint32_t periodMs) {
    std::lock_guard<InheritRecursiveMutex> guard(comm.m_lock);
    if (!comm.m_restClient) return;
    comm.m_restClient->set_ca_cert_path(caFile.c_str());
    comm.m_publishTimer.setTimeout(periodMs);
  }
};

}  // namespace comm::datalayer
