#pragma once

// Test access to the publication of dynamic scopes: whether a publication is
// pending and the body it sends.

#include <string>
#include <vector>

#include "scope_comm.h"

namespace comm::datalayer {

struct ScopeCommTestAccess {
  static bool isPending(const ScopeComm& comm) { return comm.m_publishTimer.getActive(); }
  static std::string buildBody(const std::vector<ScopeT>& scopes) { return ScopeComm::buildBody(scopes); }
};

}  // namespace comm::datalayer
