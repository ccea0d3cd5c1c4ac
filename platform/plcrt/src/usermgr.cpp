// User management: the user and group databases components register,
// login sessions, and object rights kept in the rights file.
#include <cstring>
#include <fstream>
#include <sstream>

#include "application.h"

namespace plcrt::detail {
namespace {

constexpr const char* kRightsFile = "usermgr.rights";
constexpr size_t kMaxSessions = 1024;

// Two independent masks: setting a denied bit does not clear the same bit in the granted ones.
struct Rights {
  RTS_UI32 rights = 0;
  RTS_UI32 denied = 0;
};

// Groups are kept by name and not by handle, so entries can be written to the rights file and
// outlast a change of the group database.
struct Object {
  std::string name;
  std::map<std::string, Rights> groups;  // by group name
};

// The mutex guards all members. The database interfaces belong to the components that register
// them. Objects are not removed, which keeps their handles valid.
struct Users {
  std::mutex mutex;
  PlcUserDbItf* userDb = nullptr;
  PlcUserGroupsDbItf* groupDb = nullptr;
  std::map<RTS_UINTPTR, std::string> sessions;
  // Starts at 1 because 0 is what a failed login returns.
  RTS_UINTPTR nextSession = 1;
  std::map<std::string, std::unique_ptr<Object>> objects;
};

Users& users() {
  static Users u;
  return u;
}

// The caller must hold the mutex. Comparing addresses proves a handle before it is followed.
Object* object(RTS_HANDLE h) {
  for (auto& [name, o] : users().objects)
    if (o.get() == h) return o.get();
  return nullptr;
}

// Names are written as fields of a line separated by semicolons, so a separator or line break
// inside one would split its entry on loading.
bool plainText(const std::string& s) { return !s.empty() && s.size() <= 255 && s.find_first_of(";\r\n") == std::string::npos; }

// Name of a group handle, asked of the registered group database.
RTS_RESULT groupName(RTS_HANDLE hGroup, std::string& name) {
  // The pointer is copied under the mutex and the database called without it, so that the database
  // may call back into the user manager. For the same reason callers must not hold the mutex here.
  PlcUserGroupsDbItf* db;
  {
    std::lock_guard lock(users().mutex);
    db = users().groupDb;
  }
  if (db == nullptr) return ERR_NOTINITIALIZED;
  if (hGroup == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  // Preset to a failure, so a database that leaves the result untouched is not taken for a
  // success.
  RTS_RESULT r = ERR_FAILED;
  char* text = db->pfUserGroupsDBGetName(db->pSelf, hGroup, &r);
  if (r != ERR_OK) return r;
  // The text comes from another component and must meet the same limits as our own names before it
  // is copied.
  if (text == nullptr || checkedLength(text, 255) <= 0 || !plainText(text)) return ERR_FAILED;
  name = text;
  return ERR_OK;
}

}  // namespace

// Hands out a copy of the name, so the result stays usable after a logout. Handle 0 and ended
// sessions answer false.
bool sessionUser(RTS_UINTPTR handle, std::string& user) {
  std::lock_guard lock(users().mutex);
  auto it = users().sessions.find(handle);
  if (it == users().sessions.end()) return false;
  user = it->second;
  return true;
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

extern "C" {

RTS_RESULT UserMgrRegisterUserDB(PlcUserDbItf* pItf, RTS_UI32 flags) {
  (void)flags;
  if (pItf == nullptr || pItf->pfUserDBAuthenticate == nullptr) return ERR_PARAMETER;
  std::lock_guard lock(users().mutex);
  // Registering the same interface again succeeds; a different one has to wait until the first is
  // unregistered.
  if (users().userDb != nullptr && users().userDb != pItf) return ERR_DUPLICATE;
  users().userDb = pItf;
  return ERR_OK;
}

RTS_RESULT UserMgrUnregisterUserDB(PlcUserDbItf* pItf) {
  std::lock_guard lock(users().mutex);
  // Only the interface now registered can be removed. Sessions it has authenticated stay open.
  if (pItf == nullptr || users().userDb != pItf) return ERR_INVALID_HANDLE;
  users().userDb = nullptr;
  return ERR_OK;
}

RTS_RESULT UserMgrRegisterUserGroupsDB(PlcUserGroupsDbItf* pItf) {
  // Both callbacks are demanded at registration, so later calls need not test them.
  if (pItf == nullptr || pItf->pfUserGroupsDBGetName == nullptr || pItf->pfUserGroupsDBGetGroup == nullptr) return ERR_PARAMETER;
  std::lock_guard lock(users().mutex);
  if (users().groupDb != nullptr && users().groupDb != pItf) return ERR_DUPLICATE;
  users().groupDb = pItf;
  return ERR_OK;
}

RTS_RESULT UserMgrUnregisterUserGroupsDB(PlcUserGroupsDbItf* pItf) {
  std::lock_guard lock(users().mutex);
  if (pItf == nullptr || users().groupDb != pItf) return ERR_INVALID_HANDLE;
  users().groupDb = nullptr;
  return ERR_OK;
}

// Checks the arguments, asks the user database, and only then opens a session. The name must not
// be empty, but the password may be.
RTS_UINTPTR UserMgrLogin(const char* user, const char* password, RTS_RESULT* pResult) {
  if (checkedLength(user, 255) <= 0 || checkedLength(password, 1023) < 0) {
    setResult(pResult, ERR_PARAMETER);
    return 0;
  }
  PlcUserDbItf* db;
  {
    std::lock_guard lock(users().mutex);
    db = users().userDb;
    // A full table refuses the login before the database is asked.
    if (users().sessions.size() >= kMaxSessions) {
      setResult(pResult, ERR_NOMEMORY);
      return 0;
    }
  }
  if (db == nullptr) {
    setResult(pResult, ERR_NOTINITIALIZED);
    return 0;
  }
  PlcUserCredentials credentials{1, 0, password};
  RTS_UI32 word = 1;
  // Called without the mutex, like the group database. Any result other than ERR_OK goes to the
  // caller unchanged.
  RTS_RESULT r = db->pfUserDBAuthenticate(db->pSelf, user, &credentials, &word);
  if (r != ERR_OK) {
    setResult(pResult, r);
    return 0;
  }
  std::lock_guard lock(users().mutex);
  // Numbers are not reused after a logout, so an old handle cannot reach a later session.
  RTS_UINTPTR h = users().nextSession++;
  users().sessions[h] = user;
  setResult(pResult, ERR_OK);
  return h;
}

RTS_RESULT UserMgrLogout(RTS_UINTPTR hUser) {
  std::lock_guard lock(users().mutex);
  return users().sessions.erase(hUser) == 1 ? ERR_OK : ERR_INVALID_HANDLE;
}

// Opening a name twice gives the same handle. The object is created without groups on first use.
RTS_HANDLE UserMgrObjectOpen(const char* objectName, RTS_RESULT* pResult) {
  if (checkedLength(objectName, 255) <= 0 || !plainText(objectName)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  std::lock_guard lock(users().mutex);
  auto& o = users().objects[objectName];
  if (!o) {
    o = std::make_unique<Object>();
    o->name = objectName;
  }
  setResult(pResult, ERR_OK);
  return o.get();
}

RTS_RESULT UserMgrObjectAddGroup(RTS_HANDLE hObject, RTS_HANDLE hGroup) {
  {
    std::lock_guard lock(users().mutex);
    // A bad object handle is reported before the group database is consulted. The lock ends here
    // because groupName takes the mutex itself.
    if (object(hObject) == nullptr) return ERR_INVALID_HANDLE;
  }
  std::string name;
  if (RTS_RESULT r = groupName(hGroup, name); r != ERR_OK) return r;
  std::lock_guard lock(users().mutex);
  // Looked up again, since the mutex was released in between.
  Object* o = object(hObject);
  if (o == nullptr) return ERR_INVALID_HANDLE;
  // emplace leaves an existing entry alone, so adding a group twice does not reset its rights.
  o->groups.emplace(name, Rights{});
  return ERR_OK;
}

RTS_RESULT UserMgrObjectGetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32* pRights, RTS_UI32* pDeniedRights) {
  if (pRights == nullptr || pDeniedRights == nullptr) return ERR_PARAMETER;
  {
    std::lock_guard lock(users().mutex);
    if (object(hObject) == nullptr) return ERR_INVALID_HANDLE;
  }
  std::string name;
  if (RTS_RESULT r = groupName(hGroup, name); r != ERR_OK) return r;
  std::lock_guard lock(users().mutex);
  Object* o = object(hObject);
  if (o == nullptr) return ERR_INVALID_HANDLE;
  auto it = o->groups.find(name);
  // The group must have been added first. The outputs are written on success only.
  if (it == o->groups.end()) return ERR_NO_OBJECT;
  *pRights = it->second.rights;
  *pDeniedRights = it->second.denied;
  return ERR_OK;
}

namespace {
// Shared by both setters; denied selects the mask. The given value replaces the whole mask instead
// of adding bits to it.
RTS_RESULT setRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 value, bool denied) {
  {
    std::lock_guard lock(users().mutex);
    if (object(hObject) == nullptr) return ERR_INVALID_HANDLE;
  }
  std::string name;
  if (RTS_RESULT r = groupName(hGroup, name); r != ERR_OK) return r;
  std::lock_guard lock(users().mutex);
  Object* o = object(hObject);
  if (o == nullptr) return ERR_INVALID_HANDLE;
  auto it = o->groups.find(name);
  if (it == o->groups.end()) return ERR_NO_OBJECT;
  (denied ? it->second.denied : it->second.rights) = value;
  return ERR_OK;
}
}  // namespace

RTS_RESULT UserMgrObjectSetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 rights) {
  return setRights(hObject, hGroup, rights, false);
}

RTS_RESULT UserMgrObjectSetGroupDeniedRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 deniedRights) {
  return setRights(hObject, hGroup, deniedRights, true);
}

// Rights file: one line "object;group;rights;denied rights" per entry.
RTS_RESULT UserMgrRightsStore(void) {
  std::string path = resolvePath(kRightsFile);
  if (path.empty()) return ERR_NOTINITIALIZED;
  std::string text;
  {
    std::lock_guard lock(users().mutex);
    // The text is built under the mutex but written after its release, so a slow disk does not
    // hold up other calls. Rights 7 and denied 8 end a line with "7;8"; an object without groups
    // leaves no line.
    for (auto& [name, o] : users().objects)
      for (auto& [group, r] : o->groups)
        text += name + ";" + group + ";" + std::to_string(r.rights) + ";" + std::to_string(r.denied) + "\n";
  }
  return writeFileAtomically(path, text) ? ERR_OK : ERR_FILE_ERROR;
}

RTS_RESULT UserMgrRightsLoad(void) {
  std::string path = resolvePath(kRightsFile);
  if (path.empty()) return ERR_NOTINITIALIZED;
  std::ifstream in(path);
  if (!in) return ERR_NO_OBJECT;
  // Everything is parsed into this map first, so a bad line rejects the file without changing the
  // rights in memory.
  std::map<std::string, std::unique_ptr<Object>> loaded;
  std::string line;
  size_t count = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // Bounds the memory a huge file can take; empty lines do not count.
    if (++count > 100000) return ERR_FILE_ERROR;
    std::vector<std::string> parts;
    std::stringstream s(line);
    std::string part;
    while (std::getline(s, part, ';')) parts.push_back(part);
    // getline yields no part after a final semicolon, so a line ending in one has too few parts
    // and is refused.
    if (parts.size() != 4 || !plainText(parts[0]) || !plainText(parts[1])) return ERR_FILE_ERROR;
    char* end = nullptr;
    unsigned long rights = strtoul(parts[2].c_str(), &end, 10);
    // The whole field must be a number that fits 32 bits: 4294967295 passes, 4294967296 and "12x"
    // do not.
    if (parts[2].empty() || *end != '\0' || rights > UINT32_MAX) return ERR_FILE_ERROR;
    unsigned long denied = strtoul(parts[3].c_str(), &end, 10);
    if (parts[3].empty() || *end != '\0' || denied > UINT32_MAX) return ERR_FILE_ERROR;
    auto& o = loaded[parts[0]];
    if (!o) {
      o = std::make_unique<Object>();
      o->name = parts[0];
    }
    // If an object and group appear twice, the later line wins.
    o->groups[parts[1]] = Rights{static_cast<RTS_UI32>(rights), static_cast<RTS_UI32>(denied)};
  }
  std::lock_guard lock(users().mutex);
  // Handles given out stay valid: objects are updated in place.
  for (auto& [name, o] : loaded) {
    // An object named in the file takes over exactly the groups listed there; objects the file
    // does not mention keep theirs.
    auto& mine = users().objects[name];
    if (!mine)
      mine = std::move(o);
    else
      mine->groups = std::move(o->groups);
  }
  return ERR_OK;
}

}  // extern "C"
