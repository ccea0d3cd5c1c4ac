#pragma once
// The client of the device's identity manager. Of its own symbols the
// library exports only the constructor and the C function checkPassword;
// everything else is reached through the interfaces' virtual tables.

#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/idm/client/i_comm_idm_client.h"
#include "comm/idm/client/idm_types.h"
#include "comm/idm/client/network_shares.h"

namespace comm::idm::client {

class RestSession;

// A standard mutex whose native mutex uses priority inheritance.
class InheritMutex : public std::mutex {
 public:
  InheritMutex();
};

// The class keeps default visibility for its type information and virtual
// table (sanitizers and the bundle check calls against them); every member
// but the constructors is hidden.
class COMM_IDM_CLIENT_EXPORT CommIdmClient : public ICommIdmClient2Cm, public INetworkShares {
 public:
  struct IdmMemberRaw {
    std::string name;
    std::string id;
  };
  struct IdmUserRaw {
    std::string name;
    std::string id;
    std::vector<IdmMemberRaw> members;
  };
  struct IdmGroupRaw {
    std::string name;
    std::string id;
    std::vector<IdmMemberRaw> members;
  };

  // Reaches the identity manager at "https://127.0.0.1".
  COMM_IDM_CLIENT_EXPORT CommIdmClient();
  COMM_IDM_CLIENT_LOCAL ~CommIdmClient() override;
  CommIdmClient(const CommIdmClient&) = delete;
  CommIdmClient& operator=(const CommIdmClient&) = delete;

  COMM_IDM_CLIENT_LOCAL IdmStatus checkPassword(const std::string& user, const std::string& password) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus getIdmDataBase(IdmDataBase& db) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus getScopePlcAdminUsers(std::vector<IdmUser>& users) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus getScopePlcAdminGroups(std::vector<IdmGroup>& groups) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus getScopeDevAdminUsers(std::vector<IdmUser>& users) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus mountNetworkShareNfs(const NetworkSharesNfs& nfs) override;
  COMM_IDM_CLIENT_LOCAL IdmStatus mountNetworkShareSmb(const NetworkSharesSmb& smb) override;

  // Internal operations, 0 or -1.
  COMM_IDM_CLIENT_LOCAL int checkAuthentication(const char* user, const char* password);
  COMM_IDM_CLIENT_LOCAL int getUsers(std::vector<IdmUserRaw>& users);
  COMM_IDM_CLIENT_LOCAL int getGroups(std::vector<IdmGroupRaw>& groups);
  COMM_IDM_CLIENT_LOCAL int getUserInfo(std::string id, std::vector<IdmMemberRaw>& members);
  COMM_IDM_CLIENT_LOCAL int getGroupInfo(std::string id, std::vector<IdmMemberRaw>& members);
  COMM_IDM_CLIENT_LOCAL int convertJsonToUsers(const std::string& text, std::vector<IdmUserRaw>& users);
  COMM_IDM_CLIENT_LOCAL int convertJsonToGroups(const std::string& text, std::vector<IdmGroupRaw>& groups);
  COMM_IDM_CLIENT_LOCAL int convertJsonToMembers(const std::string& text, std::vector<IdmMemberRaw>& members);
  COMM_IDM_CLIENT_LOCAL int convertUsers(const std::vector<IdmUserRaw>& raw, std::vector<IdmUser>& users);
  COMM_IDM_CLIENT_LOCAL int convertGroups(const std::vector<IdmGroupRaw>& raw, std::vector<IdmGroup>& groups);
  COMM_IDM_CLIENT_LOCAL int convertMembers(const std::vector<IdmMemberRaw>& raw, std::vector<IdmMember>& members);
  COMM_IDM_CLIENT_LOCAL int convertId(const std::string& id, uint32_t& number);

 private:
  COMM_IDM_CLIENT_LOCAL int scopeUsers(const std::string& path, std::vector<IdmUser>& users);
  COMM_IDM_CLIENT_LOCAL int mount(const std::string& user, const std::string& password, std::string& taskBody);

  const std::string m_host = "127.0.0.1";
  const std::string m_scheme = "https://";
  const std::string m_pathToken = "/identity-manager/api/v2/auth/token";
  const std::string m_queryDryrun = "?dryrun=true";
  const std::string m_pathUsers = "/identity-manager/api/v1/users";
  const std::string m_pathGroups = "/identity-manager/api/v1/groups";
  const std::string m_pathMembership = "/membership";
  const std::string m_pathMembers = "/members";
  const std::string m_pathPlcAdminUsers = "/identity-manager/api/v1/scopes/plc.all.rwx/users";
  const std::string m_pathPlcAdminGroups = "/identity-manager/api/v1/scopes/plc.all.rwx/groups";
  const std::string m_pathDevAdminUsers = "/identity-manager/api/v1/scopes/kelvane-device.all.rwx/users";
  const std::string m_pathLoginToken = "/identity-manager/api/v1.0/auth/token";
  const std::string m_pathStorageTasks = "/storage/api/v1/tasks";

  int m_sessionStatus = -1;
  std::unique_ptr<RestSession> m_session;
  InheritMutex m_mutex;
  std::map<std::string, uint32_t> m_idMap;
  uint32_t m_nextId = 0;
};

}  // namespace comm::idm::client

extern "C" {
// Password check through a handle to an ICommIdmClientCm: 0 when the
// identity manager accepts the pair, -1 otherwise (also for a null handle,
// user or password).
COMM_IDM_CLIENT_EXPORT int checkPassword(void* handle, const char* user, const char* password);
}
