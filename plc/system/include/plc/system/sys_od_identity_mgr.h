#pragma once
// Serves the runtime's users, groups and rights from the device's identity
// manager and keeps the runtime's node name equal to the host name.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/idm/client/i_comm_idm_client.h"
#include "plc/runtime/plc_types.h"
#include "plc/runtime/plc_varacc.h"

namespace plc::system {

class Launcher;
namespace test {
struct IdmClientAccess;
}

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
  static SysOdIdentityMgr* getInstance();
  virtual ~SysOdIdentityMgr() = default;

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

  // The user and group database operations the runtime calls through the interface object.
  [[gnu::visibility("hidden")]] RTS_RESULT userDBAuthenticate(const char* user, PlcUserCredentials* credentials,
                                                              RTS_UI32* word);
  [[gnu::visibility("hidden")]] char* userDBGetFirstUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] char* userDBGetNextUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] RTS_HANDLE userGroupsDBGetGroup(const char* name, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] RTS_HANDLE userGroupsDBGetFirstGroup(RTS_RESULT* result);
  [[gnu::visibility("hidden")]] RTS_HANDLE userGroupsDBGetNextGroup(RTS_HANDLE group, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] char* userGroupsDBGetName(RTS_HANDLE group, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] RTS_RESULT userGroupsDBGroupHasUser(RTS_HANDLE group, const char* user);
  [[gnu::visibility("hidden")]] char* userGroupsDBGetFirstUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result);
  [[gnu::visibility("hidden")]] char* userGroupsDBGetNextUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result);

 private:
  SysOdIdentityMgr() = default;
  friend struct SysOdIdentityMgrGuard;
  friend class Launcher;
  friend struct test::IdmClientAccess;

  // The launcher's hand-over of the client member; returns when no call
  // through the old client runs any more.
  void setIdmClient(comm::idm::client::ICommIdmClient2Cm* client);

  const std::string m_auxGroupName = "plc";
  const uint32_t m_auxGroupId = 999;
  std::atomic<comm::idm::client::ICommIdmClient2Cm*> m_idmClient{nullptr};
  std::vector<comm::idm::client::IdmGroup> m_groups;
  std::vector<comm::idm::client::IdmUser> m_users;
  std::vector<comm::idm::client::IdmUser> m_plcAdmins;
  std::vector<comm::idm::client::IdmGroup> m_plcAdminGroups;
  std::vector<comm::idm::client::IdmUser> m_devAdmins;
  std::atomic<bool> m_changed{false};
  std::atomic<bool> m_retry{false};
  std::atomic<uint32_t> m_failureTime{0};
  const uint32_t m_retryInterval = 2000;
  mutable std::mutex m_lock;  // the five lists

  static SysOdIdentityMgr* m_instance;
};

}  // namespace plc::system

extern "C" {
RTS_RESULT SysIdmLoadUserMgrRights(void);
RTS_RESULT SysIdmNotifyDbChanged(void);
}
