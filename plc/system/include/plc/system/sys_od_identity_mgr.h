#pragma once
// Serves the runtime's users, groups and rights from the device's identity
// manager and keeps the runtime's node name equal to the host name.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "comm/idm/client/i_comm_idm_client.h"
#include "plc/runtime/plc_types.h"
#include "plc/runtime/plc_varacc.h"

namespace plc::system {

inline constexpr RTS_UI32 SYS_OD_IDENTITY_MGR_CMP_ID = 0x10012003u;
inline constexpr RTS_UI32 SYS_OD_IDENTITY_MGR_VERSION = 0x00301000u;

// The runtime interface object: 23 machine words.
struct SysOdIdmItf {
  RTS_UI32 word0;
  RTS_I32 refCount;
  void* reserved0;
  RTS_I32 (*AddRef)(RTS_HANDLE object);
  RTS_I32 (*Release)(RTS_HANDLE object);
  void* (*QueryInterface)(RTS_HANDLE object, RTS_UI32 itfId, RTS_RESULT* result);
  void* reserved1;
  PlcUserDbItf userDb;
  PlcUserGroupsDbItf groupsDb;
  void* self;
  PlcUserDbItf* userDbPart;
  PlcUserGroupsDbItf* groupsDbPart;
  void* reserved2;
};
static_assert(sizeof(SysOdIdmItf) == 23 * sizeof(void*), "interface object is 23 words");

class SysOdIdentityMgr {
 public:
  using Clock = std::function<uint32_t()>;

  static SysOdIdentityMgr* getInstance();
  virtual ~SysOdIdentityMgr() = default;

  // The launcher's hand-over; returns when no call through the old client runs.
  void setIdmClient(comm::idm::client::ICommIdmClient2Cm* client);
  comm::idm::client::ICommIdmClient2Cm* idmClient() const { return m_idmClient.load(); }
  // The millisecond clock of the retry and the host-name check (default SysTimeGetMs).
  void setClock(Clock clock);

  RTS_RESULT notifyIdmDataBaseChanged();
  RTS_RESULT checkIfIdmDataBaseChanged();
  RTS_RESULT updateIdmDataBase();
  void addAdminUsersToAuxiliaryGroup();
  RTS_RESULT updateRightsDataBase();
  RTS_RESULT setAdminRightsOfGroup(const std::string& name, bool& changed);
  RTS_RESULT setAdminRightsOfObject(const char* object, RTS_HANDLE group, bool& changed);
  RTS_RESULT checkDeviceNameChanged();

  static RTS_RESULT convIdmStatus(int32_t status) { return status == 0 ? ERR_OK : ERR_FAILED; }
  static uint32_t convRtsHandleToIdmId(RTS_HANDLE handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  }
  static RTS_HANDLE convIdmIdToRtsHandle(uint32_t id) { return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(id)); }
  int getGroupIndex(RTS_HANDLE handle) const;  // caller holds the lock

  void saveIdmDataBase(const comm::idm::client::IdmDataBase& database);
  void loadIdmDataBase(comm::idm::client::IdmDataBase& database);

  // The user and group database operations the runtime calls.
  RTS_RESULT userDBAuthenticate(const char* user, PlcUserCredentials* credentials, RTS_UI32* word);
  char* userDBGetFirstUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result);
  char* userDBGetNextUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result);
  RTS_HANDLE userGroupsDBGetGroup(const char* name, RTS_RESULT* result);
  RTS_HANDLE userGroupsDBGetFirstGroup(RTS_RESULT* result);
  RTS_HANDLE userGroupsDBGetNextGroup(RTS_HANDLE group, RTS_RESULT* result);
  char* userGroupsDBGetName(RTS_HANDLE group, RTS_RESULT* result);
  RTS_RESULT userGroupsDBGroupHasUser(RTS_HANDLE group, const char* user);
  char* userGroupsDBGetFirstUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result);
  char* userGroupsDBGetNextUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result);

  // Copies for tests and the bundle.
  std::vector<comm::idm::client::IdmGroup> groups() const;
  std::vector<comm::idm::client::IdmUser> users() const;
  std::vector<comm::idm::client::IdmGroup> plcAdminGroups() const;

  static SysOdIdmItf* interfaceObject();

  const std::string AUX_GROUP_NAME = "plc";
  const uint32_t AUX_GROUP_ID = 999;
  const uint32_t RETRY_INTERVAL_MS = 2000;

 private:
  SysOdIdentityMgr();
  friend struct SysOdIdentityMgrGuard;
  uint32_t now() const;
  // A name the runtime may keep reading after the lock is gone: every name
  // handed out lives as long as the component.
  char* keepName(const std::string& name);

  std::atomic<comm::idm::client::ICommIdmClient2Cm*> m_idmClient{nullptr};
  std::shared_mutex m_clientMutex;
  std::vector<comm::idm::client::IdmGroup> m_groups;
  std::vector<comm::idm::client::IdmUser> m_users;
  std::vector<comm::idm::client::IdmUser> m_plcAdmins;
  std::vector<comm::idm::client::IdmGroup> m_plcAdminGroups;
  std::vector<comm::idm::client::IdmUser> m_devAdmins;
  std::atomic<bool> m_changed{false};
  std::atomic<bool> m_retry{false};
  std::atomic<uint32_t> m_failureTime{0};
  mutable std::mutex m_lock;  // the five lists and the kept names
  std::set<std::string> m_keptNames;

  mutable std::mutex m_clockMutex;
  Clock m_clock;
  bool m_nodeNameRead = false;
  RTS_WCHAR m_nodeName[64] = {};
  uint32_t m_lastNameCheck = 0;
  bool m_nameChecked = false;
};

}  // namespace plc::system

extern "C" {
RTS_RESULT SysIdmLoadUserMgrRights(void);
RTS_RESULT SysIdmNotifyDbChanged(void);
}
