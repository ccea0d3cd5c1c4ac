#include "plc/system/sys_od_identity_mgr.h"

#include <unistd.h>

#include <cstring>
#include <set>
#include <shared_mutex>
#include <sstream>

#include "impl/cmp/common/cmp_common.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/plc_system_c.h"

// A test program may define and export this hook to stand in for the
// runtime's millisecond clock; the library does not define it.
extern "C" uint32_t plc_sysint_idm_time_ms() __attribute__((weak));

namespace plc::system {

using comm::idm::client::IdmDataBase;
using comm::idm::client::IdmGroup;
using comm::idm::client::IdmMember;
using comm::idm::client::IdmUser;

namespace {

constexpr RTS_UI32 ITFID_BASE = 0;
constexpr RTS_UI32 ITFID_USERDB = 56;
constexpr RTS_UI32 ITFID_GROUPSDB = 179;
constexpr const char* SNAPSHOT_FILE = ".idmdb.csv";
const RTS_HANDLE INVALID = RTS_INVALID_HANDLE;

cmp::RuntimeServices g_services;
SysOdIdmItf g_itf;
std::mutex g_itfMutex;  // the reference count and the parts
PlcUserDbItf* g_userDbHandle = nullptr;
PlcUserGroupsDbItf* g_groupsDbHandle = nullptr;

// Held shared by every call through the client; the launcher's hand-over
// holds it alone, so a client that goes is no longer in use.
std::shared_mutex g_clientMutex;
// A name the runtime may keep reading after the lock is gone: every name
// handed out lives as long as the component. Guarded by the manager's lock.
std::set<std::string> g_keptNames;
char* keepName(const std::string& name) { return const_cast<char*>(g_keptNames.insert(name).first->c_str()); }

// The host-name check's kept node name and the time of its last look.
struct NodeNameState {
  bool read = false;
  RTS_WCHAR nodeName[64] = {};
  bool checked = false;
  uint32_t lastCheck = 0;
};
NodeNameState g_nodeName;

uint32_t now() {
  if (plc_sysint_idm_time_ms != nullptr) return plc_sysint_idm_time_ms();
  return static_cast<uint32_t>(SysTimeGetMs());
}

void setResult(RTS_RESULT* result, RTS_RESULT value) {
  if (result != nullptr) *result = value;
}

RTS_I32 addRef(RTS_HANDLE object) {
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_itfMutex);
  return ++static_cast<SysOdIdmItf*>(object)->refCount;
}

RTS_I32 release(RTS_HANDLE object) {
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_itfMutex);
  return --static_cast<SysOdIdmItf*>(object)->refCount;
}

// The runtime's user and group database entry points.
RTS_RESULT UserDBAuthenticate(RTS_HANDLE, const char* user, PlcUserCredentials* credentials, RTS_UI32* word) {
  return SysOdIdentityMgr::getInstance()->userDBAuthenticate(user, credentials, word);
}
char* UserDBGetFirstUser(RTS_HANDLE, RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userDBGetFirstUser(iteration, word, result);
}
char* UserDBGetNextUser(RTS_HANDLE, RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userDBGetNextUser(iteration, word, result);
}
RTS_HANDLE UserGroupsDBGetGroup(RTS_HANDLE, const char* name, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetGroup(name, result);
}
RTS_HANDLE UserGroupsDBGetFirstGroup(RTS_HANDLE, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetFirstGroup(result);
}
RTS_HANDLE UserGroupsDBGetNextGroup(RTS_HANDLE, RTS_HANDLE group, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetNextGroup(group, result);
}
char* UserGroupsDBGetName(RTS_HANDLE, RTS_HANDLE group, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetName(group, result);
}
RTS_RESULT UserGroupsDBGetProperty(RTS_HANDLE, RTS_HANDLE, RTS_UI32* property) {
  if (property != nullptr) *property = 12;
  return ERR_OK;
}
RTS_RESULT UserGroupsDBGroupHasUser(RTS_HANDLE, RTS_HANDLE group, const char* user) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGroupHasUser(group, user);
}
char* UserGroupsDBGetFirstUser(RTS_HANDLE, RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetFirstUser(group, user, result);
}
char* UserGroupsDBGetNextUser(RTS_HANDLE, RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) {
  return SysOdIdentityMgr::getInstance()->userGroupsDBGetNextUser(group, user, result);
}

void* queryInterface(RTS_HANDLE object, RTS_UI32 itfId, RTS_RESULT* result) {
  auto* itf = static_cast<SysOdIdmItf*>(object);
  if (itf == nullptr) {
    setResult(result, ERR_FAILED);
    return nullptr;
  }
  void* answer = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_itfMutex);
    switch (itfId) {
      case ITFID_BASE:
        answer = itf->self;
        break;
      case ITFID_USERDB:
        itf->userDb = PlcUserDbItf{itf, &UserDBAuthenticate, &UserDBGetFirstUser, &UserDBGetNextUser};
        itf->userDbPart = &itf->userDb;
        answer = &itf->userDb;
        break;
      case ITFID_GROUPSDB:
        itf->groupsDb = PlcUserGroupsDbItf{itf,
                                           &UserGroupsDBGetGroup,
                                           &UserGroupsDBGetFirstGroup,
                                           &UserGroupsDBGetNextGroup,
                                           &UserGroupsDBGetName,
                                           &UserGroupsDBGetProperty,
                                           &UserGroupsDBGroupHasUser,
                                           &UserGroupsDBGetFirstUser,
                                           &UserGroupsDBGetNextUser};
        itf->groupsDbPart = &itf->groupsDb;
        answer = &itf->groupsDb;
        break;
      default:
        setResult(result, ERR_FAILED);
        return nullptr;
    }
    ++itf->refCount;
  }
  setResult(result, ERR_OK);
  return answer;
}

void initInterfaceObject() {
  std::lock_guard<std::mutex> lock(g_itfMutex);
  memset(&g_itf, 0, sizeof(g_itf));
  g_itf.refCount = 1;
  g_itf.AddRef = &addRef;
  g_itf.Release = &release;
  g_itf.QueryInterface = &queryInterface;
  g_itf.self = &g_itf;
}

RTS_HANDLE createInstance(RTS_UI32 classId, RTS_RESULT* result) {
  if (classId != SYS_OD_IDENTITY_MGR_CMP_ID) {
    setResult(result, ERR_FAILED);
    return nullptr;
  }
  initInterfaceObject();
  setResult(result, ERR_OK);
  return &g_itf;
}

RTS_RESULT deleteInstance(RTS_HANDLE object) {
  auto* itf = static_cast<SysOdIdmItf*>(object);
  if (itf == nullptr) return ERR_OK;
  std::lock_guard<std::mutex> lock(g_itfMutex);
  if (--itf->refCount == 0) memset(itf, 0, sizeof(*itf));
  return ERR_OK;
}

const PlcApiEntry INTERFACE_TABLE[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysIdmLoadUserMgrRights), "SysIdmLoadUserMgrRights", 0, 0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysIdmNotifyDbChanged), "SysIdmNotifyDbChanged", 0, 0},
    {nullptr, nullptr, 0, 0},
};

RTS_RESULT exportFunctions() { return cmp::exportTables(g_services, SYS_OD_IDENTITY_MGR_CMP_ID, INTERFACE_TABLE); }
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return SYS_OD_IDENTITY_MGR_VERSION; }

RTS_RESULT hookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  SysOdIdentityMgr* manager = SysOdIdentityMgr::getInstance();
  switch (hook) {
    case CH_INIT3:
      manager->checkDeviceNameChanged();
      break;
    case CH_PRE_INIT3: {
      manager->updateIdmDataBase();
      initInterfaceObject();
      g_userDbHandle = static_cast<PlcUserDbItf*>(queryInterface(&g_itf, ITFID_USERDB, nullptr));
      g_groupsDbHandle = static_cast<PlcUserGroupsDbItf*>(queryInterface(&g_itf, ITFID_GROUPSDB, nullptr));
      UserMgrRegisterUserDB(g_userDbHandle, 1);
      UserMgrRegisterUserGroupsDB(g_groupsDbHandle);
      break;
    }
    case CH_EXIT2:
      UserMgrUnregisterUserDB(g_userDbHandle);
      UserMgrUnregisterUserGroupsDB(g_groupsDbHandle);
      break;
    case CH_COMM_CYCLE: {
      const RTS_RESULT result = manager->checkIfIdmDataBaseChanged();
      manager->checkDeviceNameChanged();
      return result;
    }
    case 500:
      manager->updateRightsDataBase();
      break;
    default:
      break;
  }
  return ERR_OK;
}

}  // namespace

SysOdIdentityMgr* SysOdIdentityMgr::m_instance = nullptr;

struct SysOdIdentityMgrGuard {
  ~SysOdIdentityMgrGuard() {
    delete SysOdIdentityMgr::m_instance;
    SysOdIdentityMgr::m_instance = nullptr;
  }
};

SysOdIdentityMgr* SysOdIdentityMgr::getInstance() {
  static SysOdIdentityMgrGuard guard;
  if (m_instance == nullptr) m_instance = new SysOdIdentityMgr();
  return m_instance;
}

void SysOdIdentityMgr::setIdmClient(comm::idm::client::ICommIdmClient2Cm* client) {
  std::unique_lock<std::shared_mutex> lock(g_clientMutex);
  m_idmClient.store(client);
}

RTS_RESULT SysOdIdentityMgr::notifyIdmDataBaseChanged() {
  m_changed.store(true);
  return ERR_OK;
}

RTS_RESULT SysOdIdentityMgr::checkIfIdmDataBaseChanged() {
  if (m_changed.exchange(false)) return updateIdmDataBase();
  if (m_retry.load() && now() - m_failureTime.load() > m_retryInterval) {
    const RTS_RESULT result = updateIdmDataBase();
    if (result == ERR_OK) updateRightsDataBase();
    return result;
  }
  return ERR_OK;
}

RTS_RESULT SysOdIdentityMgr::updateIdmDataBase() {
  IdmDataBase database;
  std::vector<IdmUser> plcAdmins;
  std::vector<IdmGroup> plcAdminGroups;
  std::vector<IdmUser> devAdmins;
  RTS_RESULT result = ERR_OK;
  {
    std::shared_lock<std::shared_mutex> clientLock(g_clientMutex);
    comm::idm::client::ICommIdmClient2Cm* client = m_idmClient.load();
    if (client == nullptr) {
      PLC_TRACE_ERROR("IdmClient not available");
      return ERR_FAILED;
    }
    int32_t status = client->getIdmDataBase(database);
    if (status == 0) status = client->getScopePlcAdminUsers(plcAdmins);
    if (status == 0) status = client->getScopePlcAdminGroups(plcAdminGroups);
    if (status == 0) status = client->getScopeDevAdminUsers(devAdmins);
    result = convIdmStatus(status);
  }
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Update from data base of identity manager failed (%u)", result);
    m_failureTime.store(now());
    m_retry.store(true);
    return ERR_FAILED;
  }
  PLC_TRACE_MESSAGE("Update from data base of identity manager succeeded");
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_groups = std::move(database.groups);
    m_users = std::move(database.users);
    m_plcAdmins = std::move(plcAdmins);
    m_plcAdminGroups = std::move(plcAdminGroups);
    m_devAdmins = std::move(devAdmins);
    addAdminUsersToAuxiliaryGroup();
  }
  m_retry.store(false);
  return ERR_OK;
}

void SysOdIdentityMgr::addAdminUsersToAuxiliaryGroup() {
  if (m_plcAdmins.empty() && m_devAdmins.empty()) return;
  IdmGroup auxiliary;
  auxiliary.name = m_auxGroupName;
  auxiliary.id = m_auxGroupId;
  for (const auto* admins : {&m_plcAdmins, &m_devAdmins}) {
    for (const IdmUser& admin : *admins) {
      auxiliary.members.push_back(IdmMember{admin.name, admin.id});
      for (IdmUser& user : m_users)
        if (user.id == admin.id) user.members.push_back(IdmMember{m_auxGroupName, m_auxGroupId});
    }
  }
  m_plcAdminGroups.push_back(auxiliary);
  m_groups.push_back(std::move(auxiliary));
}

RTS_RESULT SysOdIdentityMgr::updateRightsDataBase() {
  // Only the hooks replace this list, and they run one after the other.
  bool changed = false;
  for (const IdmGroup& group : m_plcAdminGroups) setAdminRightsOfGroup(group.name, changed);
  if (changed) return UserMgrRightsStore();
  return ERR_OK;
}

RTS_RESULT SysOdIdentityMgr::setAdminRightsOfGroup(const std::string& name, bool& changed) {
  RTS_RESULT result = ERR_OK;
  const RTS_HANDLE group = userGroupsDBGetGroup(name.c_str(), &result);
  if (result != ERR_OK || group == INVALID) return ERR_NO_OBJECT;
  static const char* const OBJECTS[] = {"Device",
                                        "Device.Logger",
                                        "Device.UserManagement",
                                        "Device.PlcShell",
                                        "Device.PlcLogic",
                                        "Device.PlcLogic.__Backup&Restore",
                                        "Device.Settings",
                                        "Device.X509",
                                        "/"};
  for (const char* object : OBJECTS) setAdminRightsOfObject(object, group, changed);
  return ERR_OK;
}

RTS_RESULT SysOdIdentityMgr::setAdminRightsOfObject(const char* object, RTS_HANDLE group, bool& changed) {
  RTS_RESULT result = ERR_OK;
  const RTS_HANDLE handle = UserMgrObjectOpen(object, &result);
  if (handle == INVALID) return result;
  result = UserMgrObjectAddGroup(handle, group);
  if (result != ERR_OK) return result;
  RTS_UI32 rights = 0;
  RTS_UI32 denied = 0;
  result = UserMgrObjectGetGroupRights(handle, group, &rights, &denied);
  if (result != ERR_OK) return result;
  if (rights == 0xFFFFFFFFu && denied == 0) return ERR_OK;
  UserMgrObjectSetGroupRights(handle, group, 0xFFFFFFFFu);
  UserMgrObjectSetGroupDeniedRights(handle, group, 0);
  changed = true;
  return ERR_OK;
}

RTS_RESULT SysOdIdentityMgr::checkDeviceNameChanged() {
  NodeNameState& state = g_nodeName;
  if (!state.read) {
    state.read = true;
    RTS_SIZE length = 64;
    const RTS_RESULT result = SysTargetGetConfiguredNodeName(state.nodeName, &length);
    char text[64] = {};
    if (result == ERR_OK) CMUtlCWToStr(state.nodeName, text, sizeof(text));
    LogAdd(PLC_STD_LOGGER, SYS_OD_IDENTITY_MGR_CMP_ID, LOG_DEBUG, 0, 0,
           "SysTargetGetConfiguredNodeName() '%s', result = %u", text, result);
    if (result != ERR_OK) memset(state.nodeName, 0, sizeof(state.nodeName));
  }
  const uint32_t time = now();
  if (state.checked && time - state.lastCheck < 2000) return ERR_OK;
  state.checked = true;
  state.lastCheck = time;
  char host[100] = {};
  if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') return ERR_OK;
  RTS_WCHAR wide[64] = {};
  // A longer name is compared by the part that fits.
  (void)CMUtlStrToCW(host, wide, 64);
  if (memcmp(wide, state.nodeName, sizeof(wide)) == 0) return ERR_OK;
  const RTS_RESULT result = SysTargetSetNodeName(host);
  LogAdd(PLC_STD_LOGGER, SYS_OD_IDENTITY_MGR_CMP_ID, LOG_DEBUG, 0, 0, "SysTargetSetNodeName() '%s', result = %u", host,
         result);
  if (result == ERR_OK) memcpy(state.nodeName, wide, sizeof(wide));
  return ERR_OK;
}

int SysOdIdentityMgr::getGroupIndex(RTS_HANDLE handle) const {
  const uint32_t id = convRtsHandleToIdmId(handle);
  for (size_t i = 0; i < m_groups.size(); ++i)
    if (m_groups[i].id == id) return static_cast<int>(i);
  return -1;
}

RTS_RESULT SysOdIdentityMgr::userDBAuthenticate(const char* user, PlcUserCredentials* credentials, RTS_UI32* word) {
  if (credentials == nullptr || user == nullptr) return ERR_PARAMETER;
  if (credentials->ulType != 1) return ERR_NOT_SUPPORTED;
  if (credentials->pszPassword == nullptr) return ERR_PARAMETER;
  std::shared_lock<std::shared_mutex> clientLock(g_clientMutex);
  comm::idm::client::ICommIdmClient2Cm* client = m_idmClient.load();
  if (client == nullptr) return ERR_FAILED;
  if (user[0] == '\0') return ERR_NO_OBJECT;
  const RTS_RESULT result = convIdmStatus(client->checkPassword(user, credentials->pszPassword));
  if (result == ERR_OK && word != nullptr) *word = 0;
  return result;
}

char* SysOdIdentityMgr::userDBGetFirstUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) {
  if (iteration == nullptr || word == nullptr || *iteration != INVALID) {
    setResult(result, ERR_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_users.empty()) {
    setResult(result, ERR_NO_OBJECT);
    return nullptr;
  }
  *iteration = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(1));
  *word = 0;
  setResult(result, ERR_OK);
  return keepName(m_users.front().name);
}

char* SysOdIdentityMgr::userDBGetNextUser(RTS_HANDLE* iteration, RTS_UI32* word, RTS_RESULT* result) {
  if (iteration == nullptr || word == nullptr || *iteration == INVALID) {
    setResult(result, ERR_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  const uintptr_t position = reinterpret_cast<uintptr_t>(*iteration);
  if (position >= m_users.size()) {
    setResult(result, ERR_NO_OBJECT);
    return nullptr;
  }
  *iteration = reinterpret_cast<RTS_HANDLE>(position + 1);
  *word = 0;
  setResult(result, ERR_OK);
  return keepName(m_users[position].name);
}

RTS_HANDLE SysOdIdentityMgr::userGroupsDBGetGroup(const char* name, RTS_RESULT* result) {
  if (name == nullptr) {
    setResult(result, ERR_PARAMETER);
    return INVALID;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  for (const IdmGroup& group : m_groups) {
    if (group.name == name) {
      setResult(result, ERR_OK);
      return convIdmIdToRtsHandle(group.id);
    }
  }
  setResult(result, ERR_NO_OBJECT);
  return INVALID;
}

RTS_HANDLE SysOdIdentityMgr::userGroupsDBGetFirstGroup(RTS_RESULT* result) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_groups.empty()) {
    setResult(result, ERR_NO_OBJECT);
    return INVALID;
  }
  setResult(result, ERR_OK);
  return convIdmIdToRtsHandle(m_groups.front().id);
}

RTS_HANDLE SysOdIdentityMgr::userGroupsDBGetNextGroup(RTS_HANDLE group, RTS_RESULT* result) {
  if (group == INVALID) {
    setResult(result, ERR_PARAMETER);
    return INVALID;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  const int index = getGroupIndex(group);
  if (index < 0) {
    setResult(result, ERR_FAILED);
    return INVALID;
  }
  if (static_cast<size_t>(index) + 1 >= m_groups.size()) {
    setResult(result, ERR_NO_OBJECT);
    return INVALID;
  }
  setResult(result, ERR_OK);
  return convIdmIdToRtsHandle(m_groups[index + 1].id);
}

char* SysOdIdentityMgr::userGroupsDBGetName(RTS_HANDLE group, RTS_RESULT* result) {
  if (group == INVALID) {
    setResult(result, ERR_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  const int index = getGroupIndex(group);
  if (index < 0) {
    setResult(result, ERR_NO_OBJECT);
    return nullptr;
  }
  setResult(result, ERR_OK);
  return keepName(m_groups[index].name);
}

RTS_RESULT SysOdIdentityMgr::userGroupsDBGroupHasUser(RTS_HANDLE group, const char* user) {
  if (user == nullptr || group == INVALID) return ERR_PARAMETER;
  std::lock_guard<std::mutex> lock(m_lock);
  const int index = getGroupIndex(group);
  if (index < 0) return ERR_NO_OBJECT;
  for (const IdmMember& member : m_groups[index].members)
    if (member.name == user) return ERR_OK;
  return ERR_NO_OBJECT;
}

char* SysOdIdentityMgr::userGroupsDBGetFirstUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) {
  if (user == nullptr || group == INVALID) {
    setResult(result, ERR_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  const int index = getGroupIndex(group);
  if (index < 0 || m_groups[index].members.empty()) {
    setResult(result, ERR_NO_OBJECT);
    return nullptr;
  }
  const IdmMember& member = m_groups[index].members.front();
  *user = convIdmIdToRtsHandle(member.id);
  setResult(result, ERR_OK);
  return keepName(member.name);
}

char* SysOdIdentityMgr::userGroupsDBGetNextUser(RTS_HANDLE group, RTS_HANDLE* user, RTS_RESULT* result) {
  if (user == nullptr || group == INVALID || *user == INVALID) {
    setResult(result, ERR_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  const int index = getGroupIndex(group);
  if (index >= 0) {
    const auto& members = m_groups[index].members;
    const uint32_t id = convRtsHandleToIdmId(*user);
    int last = -1;
    for (size_t i = 0; i < members.size(); ++i)
      if (members[i].id == id) last = static_cast<int>(i);
    if (last >= 0 && static_cast<size_t>(last) + 1 < members.size()) {
      const IdmMember& next = members[last + 1];
      *user = convIdmIdToRtsHandle(next.id);
      setResult(result, ERR_OK);
      return keepName(next.name);
    }
  }
  setResult(result, ERR_NO_OBJECT);
  return nullptr;
}

void SysOdIdentityMgr::saveIdmDataBase(const IdmDataBase& database) {
  std::ostringstream out;
  for (const IdmGroup& group : database.groups) {
    out << "group," << group.name << "," << group.id << "," << group.members.size();
    for (const IdmMember& member : group.members) out << "," << member.id;
    out << "\n";
  }
  for (const IdmUser& user : database.users) {
    out << "user," << user.name << "," << user.id << "," << user.members.size();
    for (const IdmMember& member : user.members) out << "," << member.id;
    out << "\n";
  }
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE file = SysFileOpen(SNAPSHOT_FILE, PLC_FILE_MODE_WRITE, &result);
  if (result != ERR_OK || file == INVALID) return;
  const std::string text = out.str();
  if (!text.empty()) SysFileWrite(file, text.data(), text.size(), &result);
  SysFileClose(file);
}

void SysOdIdentityMgr::loadIdmDataBase(IdmDataBase& database) {
  database.groups.clear();
  database.users.clear();
  RTS_RESULT result = ERR_OK;
  const RTS_SIZE size = SysFileGetSize(SNAPSHOT_FILE, &result);
  if (result != ERR_OK || size == 0) return;
  RTS_HANDLE file = SysFileOpen(SNAPSHOT_FILE, PLC_FILE_MODE_READ, &result);
  if (result != ERR_OK || file == INVALID) return;
  std::string text(size, '\0');
  const RTS_SIZE read = SysFileRead(file, text.data(), size, &result);
  SysFileClose(file);
  text.resize(read);
  std::istringstream lines(text);
  std::string line;
  auto fail = [&database] {
    database.groups.clear();
    database.users.clear();
  };
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, ',')) fields.push_back(field);
    if (fields.size() < 4) return fail();
    uint32_t id = 0;
    size_t count = 0;
    std::vector<IdmMember> members;
    try {
      id = static_cast<uint32_t>(std::stoul(fields[2]));
      count = std::stoul(fields[3]);
      if (count != fields.size() - 4) return fail();
      for (size_t i = 4; i < fields.size(); ++i)
        members.push_back(IdmMember{"", static_cast<uint32_t>(std::stoul(fields[i]))});
    } catch (...) {
      return fail();
    }
    if (fields[0] == "group")
      database.groups.push_back(IdmGroup{fields[1], id, std::move(members)});
    else if (fields[0] == "user")
      database.users.push_back(IdmUser{fields[1], id, std::move(members)});
  }
  for (IdmGroup& group : database.groups)
    for (IdmMember& member : group.members)
      for (const IdmUser& user : database.users)
        if (user.id == member.id) member.name = user.name;
  for (IdmUser& user : database.users)
    for (IdmMember& member : user.members)
      for (const IdmGroup& group : database.groups)
        if (group.id == member.id) member.name = group.name;
}

}  // namespace plc::system

extern "C" {

RTS_RESULT SysIdmLoadUserMgrRights(void) { return UserMgrRightsLoad(); }
RTS_RESULT SysIdmNotifyDbChanged(void) { return plc::system::SysOdIdentityMgr::getInstance()->notifyIdmDataBaseChanged(); }

RTS_RESULT sys_od_identity_mgr__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  entry->cmpId = SYS_OD_IDENTITY_MGR_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = &createInstance;
  entry->pfDeleteInstance = &deleteInstance;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
}
