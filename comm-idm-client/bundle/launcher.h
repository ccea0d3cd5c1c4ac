#pragma once
// The component object of "comm.idm.client": owns the client and forwards
// every service call to it.

#include <memory>
#include <string>

#include "comm/idm/client/comm_idm_client.h"
#include "comm/idm/client/comm_idm_client_cm.h"

namespace comm::idm::client {

// The bundle keeps its component class to itself.
class __attribute__((visibility("hidden"))) Launcher : public ICommIdmClient2Cm, public INetworkShares {
 public:
  Launcher();
  ~Launcher() override;

  IdmStatus checkPassword(const std::string& user, const std::string& password) override;
  IdmStatus getIdmDataBase(IdmDataBase& db) override;
  IdmStatus getScopePlcAdminUsers(std::vector<IdmUser>& users) override;
  IdmStatus getScopePlcAdminGroups(std::vector<IdmGroup>& groups) override;
  IdmStatus getScopeDevAdminUsers(std::vector<IdmUser>& users) override;
  IdmStatus mountNetworkShareNfs(const NetworkSharesNfs& nfs) override;
  IdmStatus mountNetworkShareSmb(const NetworkSharesSmb& smb) override;

  int init();
  int start();
  int stop();
  int deinit();


 private:
  // The activator fills in where the bundle lies and what it is called.
  friend class Activator;
  std::string bundleRoot;
  std::string bundleName;
  std::shared_ptr<CommIdmClient> client;
};

}  // namespace comm::idm::client
