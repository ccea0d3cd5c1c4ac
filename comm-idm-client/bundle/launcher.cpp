#include "launcher.h"

#include "fw/bundle_helper.h"

namespace comm::idm::client {

namespace {
const char* kClassName = "comm::idm::client::Cmp1";
}

Launcher::Launcher() : client(std::make_shared<CommIdmClient>()) {}

Launcher::~Launcher() = default;

IdmStatus Launcher::checkPassword(const std::string& user, const std::string& password) {
  return client->checkPassword(user, password);
}
IdmStatus Launcher::getIdmDataBase(IdmDataBase& db) { return client->getIdmDataBase(db); }
IdmStatus Launcher::getScopePlcAdminUsers(std::vector<IdmUser>& users) { return client->getScopePlcAdminUsers(users); }
IdmStatus Launcher::getScopePlcAdminGroups(std::vector<IdmGroup>& groups) {
  return client->getScopePlcAdminGroups(groups);
}
IdmStatus Launcher::getScopeDevAdminUsers(std::vector<IdmUser>& users) { return client->getScopeDevAdminUsers(users); }
IdmStatus Launcher::mountNetworkShareNfs(const NetworkSharesNfs& nfs) { return client->mountNetworkShareNfs(nfs); }
IdmStatus Launcher::mountNetworkShareSmb(const NetworkSharesSmb& smb) { return client->mountNetworkShareSmb(smb); }

int Launcher::init() {
  announceCall(bundleName.c_str(), kClassName, "init");
  return 0;
}
int Launcher::start() {
  announceCall(bundleName.c_str(), kClassName, "start");
  return 0;
}
int Launcher::stop() {
  announceCall(bundleName.c_str(), kClassName, "stop");
  return 0;
}
int Launcher::deinit() {
  announceCall(bundleName.c_str(), kClassName, "deinit");
  return 0;
}

}  // namespace comm::idm::client
