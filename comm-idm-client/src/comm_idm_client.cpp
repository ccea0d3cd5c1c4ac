#include "comm/idm/client/comm_idm_client.h"

#include <cstdlib>

#include "console.h"
#include "rest_session.h"

// Test programs point the client at their identity-manager stand-in, which
// cannot hold the device's port.
extern "C" const char* comm_idm_client_address() __attribute__((weak));

namespace comm::idm::client {

namespace {

// An id as one path segment: it goes in as the identity manager gave it,
// except the characters a segment cannot hold ("/", "?", "#", "%", spaces,
// controls, non-ASCII), which are percent-encoded; "." and ".." are
// encoded too, else they would name another resource.
std::string pathSegment(const std::string& id) {
  static const char* hex = "0123456789ABCDEF";
  static const std::string allowed = "-._~!$&'()*+,;=:@";
  const bool dots = id == "." || id == "..";
  std::string out;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       (byte == '.' ? !dots : allowed.find(c) != std::string::npos);
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

// Reads "name" and "id" of each element of a JSON array.
template <class Raw>
int convertJson(const std::string& text, std::vector<Raw>& out) {
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return -1;
  for (const json& element : value) {
    if (!element.is_object()) return -1;
    const auto name = element.find("name");
    const auto id = element.find("id");
    if (name == element.end() || id == element.end() || !name->is_string() || !id->is_string()) return -1;
    Raw raw;
    raw.name = name->template get<std::string>();
    raw.id = id->template get<std::string>();
    out.push_back(std::move(raw));
  }
  return 0;
}

}  // namespace

InheritMutex::InheritMutex() {
  pthread_mutex_t* native = native_handle();
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return;
  if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0) {
    pthread_mutex_destroy(native);
    pthread_mutex_init(native, &attributes);
  }
  pthread_mutexattr_destroy(&attributes);
}

CommIdmClient::CommIdmClient() {
  m_nextId = 0;
  std::string address = m_scheme + m_host;
  if (comm_idm_client_address != nullptr) {
    if (const char* given = comm_idm_client_address(); given != nullptr && *given != '\0') address = given;
  }
  m_session = std::make_unique<RestSession>(address);
  if (m_session->status() != REST_OK) {
    console("\ncomm::idm::client: Create REST session failed\n");
    m_sessionStatus = -1;
  } else {
    console("\ncomm::idm::client: Create REST session succeeded\n");
    m_sessionStatus = 0;
  }
}

CommIdmClient::~CommIdmClient() = default;

IdmStatus CommIdmClient::checkPassword(const std::string& user, const std::string& password) {
  if (m_sessionStatus != 0) return IDM_ERROR;
  return checkAuthentication(user.c_str(), password.c_str()) == 0 ? IDM_OK : IDM_ERROR;
}

int CommIdmClient::checkAuthentication(const char* user, const char* password) {
  if (m_sessionStatus != 0) return -1;
  if (user == nullptr || password == nullptr) return -1;
  json body = json::object();
  body["name"] = user;
  body["password"] = password;
  std::string answer;
  const RestStatus result = m_session->restPostSync(m_pathToken + m_queryDryrun, body, answer, 204);
  wipe(body["password"].get_ref<std::string&>());
  return result == REST_OK ? 0 : -1;
}

int CommIdmClient::getUsers(std::vector<IdmUserRaw>& users) {
  if (m_sessionStatus != 0) return -1;
  std::string answer;
  if (m_session->restGetSync(m_pathUsers, answer) != REST_OK) return -1;
  return convertJsonToUsers(answer, users);
}

int CommIdmClient::getGroups(std::vector<IdmGroupRaw>& groups) {
  if (m_sessionStatus != 0) return -1;
  std::string answer;
  if (m_session->restGetSync(m_pathGroups, answer) != REST_OK) return -1;
  return convertJsonToGroups(answer, groups);
}

int CommIdmClient::getUserInfo(std::string id, std::vector<IdmMemberRaw>& members) {
  if (m_sessionStatus != 0) return -1;
  std::string answer;
  if (m_session->restGetSync(m_pathUsers + "/" + pathSegment(id) + m_pathMembership, answer) != REST_OK) return -1;
  return convertJsonToMembers(answer, members);
}

int CommIdmClient::getGroupInfo(std::string id, std::vector<IdmMemberRaw>& members) {
  if (m_sessionStatus != 0) return -1;
  std::string answer;
  if (m_session->restGetSync(m_pathGroups + "/" + pathSegment(id) + m_pathMembers, answer) != REST_OK) return -1;
  return convertJsonToMembers(answer, members);
}

int CommIdmClient::convertJsonToUsers(const std::string& text, std::vector<IdmUserRaw>& users) {
  return convertJson(text, users);
}

int CommIdmClient::convertJsonToGroups(const std::string& text, std::vector<IdmGroupRaw>& groups) {
  return convertJson(text, groups);
}

int CommIdmClient::convertJsonToMembers(const std::string& text, std::vector<IdmMemberRaw>& members) {
  return convertJson(text, members);
}

int CommIdmClient::convertId(const std::string& id, uint32_t& number) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_idMap.find(id);
  if (found != m_idMap.end()) {
    number = found->second;
    return 0;
  }
  ++m_nextId;
  m_idMap.emplace(id, m_nextId);
  number = m_nextId;
  return 0;
}

int CommIdmClient::convertMembers(const std::vector<IdmMemberRaw>& raw, std::vector<IdmMember>& members) {
  for (const IdmMemberRaw& member : raw) {
    IdmMember converted;
    converted.name = member.name;
    if (convertId(member.id, converted.id) != 0) return -1;
    members.push_back(std::move(converted));
  }
  return 0;
}

int CommIdmClient::convertUsers(const std::vector<IdmUserRaw>& raw, std::vector<IdmUser>& users) {
  for (const IdmUserRaw& user : raw) {
    IdmUser converted;
    converted.name = user.name;
    if (convertId(user.id, converted.id) != 0 || convertMembers(user.members, converted.members) != 0) return -1;
    users.push_back(std::move(converted));
  }
  return 0;
}

int CommIdmClient::convertGroups(const std::vector<IdmGroupRaw>& raw, std::vector<IdmGroup>& groups) {
  for (const IdmGroupRaw& group : raw) {
    IdmGroup converted;
    converted.name = group.name;
    if (convertId(group.id, converted.id) != 0 || convertMembers(group.members, converted.members) != 0) return -1;
    groups.push_back(std::move(converted));
  }
  return 0;
}

IdmStatus CommIdmClient::getIdmDataBase(IdmDataBase& db) {
  if (m_sessionStatus != 0) return IDM_ERROR;
  db.users.clear();
  db.groups.clear();
  std::vector<IdmUserRaw> users;
  if (getUsers(users) != 0) return IDM_ERROR;
  for (IdmUserRaw& user : users) {
    if (getUserInfo(user.id, user.members) != 0) return IDM_ERROR;
  }
  std::vector<IdmGroupRaw> groups;
  if (getGroups(groups) != 0) return IDM_ERROR;
  for (IdmGroupRaw& group : groups) {
    if (getGroupInfo(group.id, group.members) != 0) return IDM_ERROR;
  }
  int result = convertUsers(users, db.users);
  if (result == 0) result = convertGroups(groups, db.groups);
  if (result != 0) {
    db.users.clear();
    db.groups.clear();
  }
  return result == 0 ? IDM_OK : IDM_ERROR;
}

int CommIdmClient::scopeUsers(const std::string& path, std::vector<IdmUser>& users) {
  if (m_sessionStatus != 0) return -1;
  std::string answer;
  if (m_session->restGetSync(path, answer) != REST_OK) return -1;
  std::vector<IdmUserRaw> raw;
  if (convertJsonToUsers(answer, raw) != 0) return -1;
  return convertUsers(raw, users);
}

IdmStatus CommIdmClient::getScopePlcAdminUsers(std::vector<IdmUser>& users) {
  return scopeUsers(m_pathPlcAdminUsers, users) == 0 ? IDM_OK : IDM_ERROR;
}

IdmStatus CommIdmClient::getScopeDevAdminUsers(std::vector<IdmUser>& users) {
  return scopeUsers(m_pathDevAdminUsers, users) == 0 ? IDM_OK : IDM_ERROR;
}

IdmStatus CommIdmClient::getScopePlcAdminGroups(std::vector<IdmGroup>& groups) {
  if (m_sessionStatus != 0) return IDM_ERROR;
  std::string answer;
  if (m_session->restGetSync(m_pathPlcAdminGroups, answer) != REST_OK) return IDM_ERROR;
  std::vector<IdmGroupRaw> raw;
  if (convertJsonToGroups(answer, raw) != 0) return IDM_ERROR;
  return convertGroups(raw, groups) == 0 ? IDM_OK : IDM_ERROR;
}

}  // namespace comm::idm::client

extern "C" int checkPassword(void* handle, const char* user, const char* password) {
  using comm::idm::client::console;
  if (handle == nullptr) {
    console("Invalid handle (nullptr).\n");
    return -1;
  }
  // Nothing is sent for a missing user or password.
  if (user == nullptr || password == nullptr) return -1;
  auto* client = static_cast<comm::idm::client::ICommIdmClientCm*>(handle);
  // A C caller cannot take an exception.
  try {
    std::string name(user);
    std::string secret(password);
    const int result = client->checkPassword(name, secret);
    comm::idm::client::wipe(secret);
    return result;
  } catch (...) {
    return -1;
  }
}
