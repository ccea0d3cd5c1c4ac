#pragma once
// Publishes the PLC's three access scopes under "scopes/plc" while the
// provider tree lives.

#include "comm/datalayer/iprovider.h"

namespace plc::cmp::datalayer {

class PermissionManager {
 public:
  explicit PermissionManager(comm::datalayer::IProvider* provider) : m_provider(provider) {}
  void createDynamicScopeOfPLC();
  void removeDynamicScopeOfPLC();

 private:
  comm::datalayer::IProvider* m_provider;
};

}  // namespace plc::cmp::datalayer
