#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "admin.h"
#include "app_idm_user_infos_generated.h"
#include "client_counters.h"
#include "properties.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"

namespace plc::cmp::datalayer::root {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::v2_9_11::Address;
using namespace std::placeholders;
using Base = plc::cmp::datalayer::Admin;

namespace {

// A decimal handle as std::stoull reads it: leading blanks, then digits.
bool parseHandle(const std::string& text, uint64_t& value) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    const uint64_t d = static_cast<uint64_t>(text[at] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

}  // namespace

Admin::Admin(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      Base(),
      m_address(path + "/" + PLC_ADMIN_PATH),
      m_parsedAddress(m_address),
      m_addressLength(m_address.size()) {
  auto bind = [this](void (Base::*op)(const std::string&, const Variant*, const ResponseCallback&)) {
    return AdminHandler(std::bind(op, static_cast<Base*>(this), _1, _2, _3));
  };
  auto& a = m_access;
  a.m_browse[""] = {"properties", "cmd-all", "identity-management", "cfg", "retain", "runtime-settings", "statistics"};
  a.m_browse["cmd-all/"] = {"start", "stop", "reset-cold", "reset-warm", "reset-origin"};
  a.m_browse["identity-management/"] = {"info", "userhandles", "database"};
  a.m_browse["cfg/"] = {"save", "load"};
  a.m_browse["retain/"] = {"configured-size"};
  a.m_browse["runtime-settings/"] = {"sys-cpu-multicore", "symbol-settings", "async-timeout-settings"};
  a.m_browse["statistics/"] = {"voz-datalayer"};
  a.m_browse["statistics/voz-datalayer/"] = {"restarted-requests", "open-requests-dl", "open-requests-wt",
                                             "open-requests-iec"};
  a.m_browse["properties/"] = {"boot-applications", "runtime-version", "name-apps", "num-apps",
                               "max-apps",          "last-loaded",     "synced-project", "installed-snap-name"};
  a.m_browse["properties/runtime-version/"] = {"string-value", "major", "sub", "service-pack", "patch"};

  const ElementNames& n = m_names;
  a.m_write[n.cmdAll.paths[0]] = bind(&Base::appStart);
  a.m_write[n.cmdAll.paths[1]] = bind(&Base::appStop);
  a.m_write[n.cmdAll.paths[2]] = bind(&Base::appResetWarm);
  a.m_write[n.cmdAll.paths[3]] = bind(&Base::appResetCold);
  a.m_write[n.cmdAll.paths[4]] = bind(&Base::appResetOrigin);

  a.m_read[n.properties + "/" + n.runtimeVersion.name + "/"] = bind(&Base::getPlcSystemVersion);
  for (const std::string& p : n.runtimeVersion.paths) a.m_read[p] = bind(&Base::getPlcSystemVersion);
  a.m_read["properties/name-apps/"] = bind(&Base::appGetNamesOfApplications);
  a.m_read["properties/num-apps/"] = bind(&Base::appGetNumberOfApplications);
  a.m_read["properties/max-apps/"] = bind(&Base::appGetMaxNumApps);
  auto own = [this](void (Admin::*op)(const std::string&, const Variant*, const ResponseCallback&)) {
    return AdminHandler(std::bind(op, this, _1, _2, _3));
  };
  a.m_read["properties/boot-applications/"] = own(&Admin::appGetInfoOfBootApplicationProperties);
  a.m_read["properties/last-loaded/"] = own(&Admin::getLastLoadedProperties);
  a.m_read["properties/synced-project/"] = own(&Admin::getSyncProperties);
  a.m_read["properties/installed-snap-name/"] = own(&Admin::getInstalledProperties);

  a.m_read["retain/configured-size/"] = own(&Admin::getNodeConfiguredNvramSize);
  a.m_write["retain/configured-size/"] = own(&Admin::setNodeConfiguredNvramSize);

  a.m_read["statistics/voz-datalayer/open-requests-iec/"] = own(&Admin::getStartedRequestsCounter);
  a.m_read["statistics/voz-datalayer/open-requests-wt/"] = own(&Admin::getStartedRequestsThreadCounter);
  a.m_read["statistics/voz-datalayer/open-requests-dl/"] = own(&Admin::getStartedRequestsDatalayerCounter);
  a.m_read["statistics/voz-datalayer/restarted-requests/"] = own(&Admin::getRestartedRequestsCounter);

  a.m_read["runtime-settings/sys-cpu-multicore/"] = own(&Admin::getMultiCoreSettings);
  a.m_write["runtime-settings/sys-cpu-multicore/"] = own(&Admin::setMultiCoreSettings);
  a.m_read["runtime-settings/symbol-settings/"] = own(&Admin::getSymbolSettings);
  a.m_write["runtime-settings/symbol-settings/"] = own(&Admin::setSymbolSettings);
  a.m_read["runtime-settings/async-timeout-settings/"] = own(&Admin::getAsyncTimeoutSettings);
  a.m_write["runtime-settings/async-timeout-settings/"] = own(&Admin::setAsyncTimeoutSettings);

  // Identity management.
  a.m_read["identity-management/userhandles/"] = [this](const std::string& ad, const Variant* d,
                                                        const ResponseCallback& cb) { idmReadUserHandles(ad, d, cb); };
  a.m_read["identity-management/info/"] = [this](const std::string& ad, const Variant* d, const ResponseCallback& cb) {
    idmGetUserNamesAndHandles(ad, d, cb);
  };
  a.m_write["identity-management/database/"] = [this](const std::string& ad, const Variant* d,
                                                      const ResponseCallback& cb) { idmTriggerUpdateDatabase(ad, d, cb); };
  a.m_create[n.cfg.paths[0]] = own(&Admin::saveConfigurationCmdPrograms);
  a.m_create[n.cfg.paths[1]] = own(&Admin::loadConfigurationCmdPrograms);
  a.m_create[n.identityManagement.paths[0]] = [this](const std::string& ad, const Variant* d,
                                                     const ResponseCallback& cb) { idmCreateUserHandle(ad, d, cb); };

  // A browse of the node itself reaches the handler one level below. The
  // registration's result is not looked at.
  (void)registerAddresses({m_address + "/**"}, false);
}

// Handles still in the table stay logged in at the runtime: clients may
// carry them in their tokens beyond this node's life.
Admin::~Admin() { unregisterAddresses({m_address + "/**"}, false); }

void Admin::getNodeConfiguredNvramSize(const std::string&, const Variant*, const ResponseCallback& callback) {
  uint32_t size = 0;
  if (CmpDataLayer::instance().getConfiguredNvramSize(size) != 0) {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
    return;
  }
  Variant v;
  v.setValue(size);
  callback(comm::datalayer::DL_OK, &v);
}

void Admin::setNodeConfiguredNvramSize(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr) {
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  if (data->getType() != comm::datalayer::VariantType::UINT32) {
    callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
    return;
  }
  switch (CmpDataLayer::instance().setConfiguredNvramSize(data->getUint32())) {
    case 0: callback(comm::datalayer::DL_OK, nullptr); break;
    case 52: callback(comm::datalayer::DL_LIMIT_MIN, nullptr); break;
    case 53: callback(comm::datalayer::DL_LIMIT_MAX, nullptr); break;
    case 54: callback(comm::datalayer::DL_SIZE_MISMATCH, nullptr); break;
    default: callback(comm::datalayer::DL_FAILED, nullptr); break;
  }
}

namespace {

void answerCounter(int32_t ClientCounters::*field, const ResponseCallback& callback) {
  const ClientCounters counters = readClientCounters();
  Variant v;
  v.setValue(counters.*field);
  callback(comm::datalayer::DL_OK, &v);
}

}  // namespace

void Admin::getStartedRequestsCounter(const std::string&, const Variant*, const ResponseCallback& callback) {
  answerCounter(&ClientCounters::started, callback);
}

void Admin::getStartedRequestsThreadCounter(const std::string&, const Variant*, const ResponseCallback& callback) {
  answerCounter(&ClientCounters::startedThread, callback);
}

void Admin::getStartedRequestsDatalayerCounter(const std::string&, const Variant*, const ResponseCallback& callback) {
  answerCounter(&ClientCounters::startedDatalayer, callback);
}

void Admin::getRestartedRequestsCounter(const std::string&, const Variant*, const ResponseCallback& callback) {
  answerCounter(&ClientCounters::restarted, callback);
}

void Admin::getMultiCoreSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onReadSysCpuMulticore(address, data, callback);
}

void Admin::setMultiCoreSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onWriteSysCpuMulticore(address, data, callback);
}

void Admin::getSymbolSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onReadSymbolSettings(address, data, callback);
}

void Admin::setSymbolSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onWriteSymbolSettings(address, data, callback);
}

void Admin::getAsyncTimeoutSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onReadAsyncTimeoutSettings(address, data, callback);
}

void Admin::setAsyncTimeoutSettings(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  RuntimeSettingsProvider::instance().onWriteAsyncTimeoutSettings(address, data, callback);
}

void Admin::appGetInfoOfBootApplicationProperties(const std::string& address, const Variant* data,
                                                  const ResponseCallback& callback) {
  PropertiesProvider::instance()->onReadBootApplications(address, data, callback);
}

void Admin::getLastLoadedProperties(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  PropertiesProvider::instance()->onReadSyncProperties(address, "plc/run/LastLoaded.Sync.json", data, callback);
}

void Admin::getSyncProperties(const std::string&, const Variant*, const ResponseCallback& callback) {
  PropertiesProvider::instance()->getSyncedApps(callback);
}

void Admin::getInstalledProperties(const std::string&, const Variant*, const ResponseCallback& callback) {
  PropertiesProvider::instance()->getInstalledProperties(callback);
}

// Both answered by the persistence from the worker's thread.
void Admin::saveConfigurationCmdPrograms(const std::string& relative, const Variant* data,
                                         const ResponseCallback& callback) {
  const Address full(m_address + "/" + relative);
  m_concentrator.setMessage(AsyncWorkerMsgType::Create, full, static_cast<uint32_t>(m_parsedAddress.m_segments.size()),
                            data, callback, this);
}

void Admin::loadConfigurationCmdPrograms(const std::string& relative, const Variant* data,
                                         const ResponseCallback& callback) {
  const Address full(m_address + "/" + relative);
  m_concentrator.setMessage(AsyncWorkerMsgType::Create, full, static_cast<uint32_t>(m_parsedAddress.m_segments.size()),
                            data, callback, this);
}

// Queued like every create; the worker logs in and stores the handle.
void Admin::idmCreateUserHandle(const std::string& relative, const Variant* data, const ResponseCallback& callback) {
  const Address full(m_address + "/" + relative);
  m_concentrator.setMessage(AsyncWorkerMsgType::Create, full, static_cast<uint32_t>(m_parsedAddress.m_segments.size()),
                            data, callback, this);
}

// The answer is given under the lock.
void Admin::idmReadUserHandles(const std::string&, const Variant*, const ResponseCallback& callback) {
  std::lock_guard<InheritMutex> lock(m_handleMutex);
  std::vector<std::string> texts;
  for (const auto& [handle, user] : m_userHandles) texts.push_back(std::to_string(handle));
  const Variant v = stringArray(texts);
  callback(comm::datalayer::DL_OK, &v);
}

void Admin::idmGetUserNamesAndHandles(const std::string&, const Variant*, const ResponseCallback& callback) {
  std::unordered_map<uint64_t, std::string> copy;
  {
    std::lock_guard<InheritMutex> lock(m_handleMutex);
    copy = m_userHandles;
  }
  std::vector<std::pair<std::string, std::vector<uint64_t>>> groups;
  for (const auto& [handle, user] : copy) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == user; });
    if (it == groups.end()) {
      groups.push_back({user, {handle}});
    } else {
      it->second.push_back(handle);
    }
  }
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fbs::AppIdmUserInfo>> users;
  for (const auto& [user, handles] : groups)
    users.push_back(fbs::CreateAppIdmUserInfo(b, b.CreateString(user), b.CreateVector(handles)));
  b.Finish(fbs::CreateAppIdmUserInfos(b, b.CreateVector(users)));
  Variant v;
  v.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
  callback(comm::datalayer::DL_OK, &v);
}

// A failed notification is traced by the component; the answer stays DL_OK.
void Admin::idmTriggerUpdateDatabase(const std::string&, const Variant*, const ResponseCallback& callback) {
  (void)CmpDataLayer::instance().notifyIdmDbChanged();
  callback(comm::datalayer::DL_OK, nullptr);
}

uint32_t Admin::addIdmUserHandle(const std::string& user, uint64_t handle) {
  std::lock_guard<InheritMutex> lock(m_handleMutex);
  if (m_userHandles.count(handle) != 0) return 5;
  m_userHandles.emplace(handle, user);
  return 0;
}

void Admin::dispatch(const std::unordered_map<std::string, AdminHandler>& table, const std::string& address,
                     const Variant* data, const ResponseCallback& callback) {
  const Address rest(address.substr(m_addressLength));
  const auto it = table.find(rest.m_normalized);
  if (it != table.end()) {
    it->second(rest.m_normalized, data, callback);
    return;
  }
  refuse(address, callback);
}

void Admin::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  dispatch(m_access.m_read, address, data, callback);
}

void Admin::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  dispatch(m_access.m_write, address, data, callback);
}

void Admin::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (data == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid data");
    callback(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return;
  }
  dispatch(m_access.m_create, address, data, callback);
}

void Admin::onRemove(const std::string& address, const ResponseCallback& callback) {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (address.size() < m_addressLength) return invalid();
  const Address rest(address.substr(m_addressLength));
  const auto& s = rest.m_segments;
  if (s.size() != 3 || s[0] != "identity-management" || s[1] != "userhandles") {
    refuse(address, callback);
    return;
  }
  uint64_t handle = 0;
  if (!parseHandle(s[2], handle)) return invalid();
  bool found = false;
  {
    std::lock_guard<InheritMutex> lock(m_handleMutex);
    found = m_userHandles.erase(handle) != 0;
  }
  if (!found) return invalid();
  if (PlcSymbolHandler::instance()->logoutSymbolAccess(handle) != 0) {
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void Admin::onBrowse(const std::string& address, const ResponseCallback& callback) {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (address.size() < m_addressLength) return invalid();
  const Address rest(address.substr(m_addressLength));
  const auto it = m_access.m_browse.find(rest.m_normalized);
  if (it != m_access.m_browse.end()) {
    const Variant names = stringArray(it->second);
    callback(comm::datalayer::DL_OK, &names);
    return;
  }
  const auto& s = rest.m_segments;
  if ((s.size() == 2 || s.size() == 3) && s[0] == "identity-management" && s[1] == "userhandles") {
    if (s.size() == 2) {
      std::vector<std::string> texts;
      {
        std::lock_guard<InheritMutex> lock(m_handleMutex);
        for (const auto& [handle, user] : m_userHandles) texts.push_back(std::to_string(handle));
      }
      if (texts.empty()) {
        callback(comm::datalayer::DL_OK, nullptr);
      } else {
        const Variant v = stringArray(texts);
        callback(comm::datalayer::DL_OK, &v);
      }
      return;
    }
    uint64_t handle = 0;
    if (!parseHandle(s[2], handle)) return invalid();
    bool present = false;
    {
      std::lock_guard<InheritMutex> lock(m_handleMutex);
      present = m_userHandles.count(handle) != 0;
    }
    if (!present) return invalid();
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  if (s.size() >= 2) {
    Address parent;
    parent.generate(std::vector<std::string>(s.begin(), s.end() - 1));
    const auto p = m_access.m_browse.find(parent.m_normalized);
    if (p != m_access.m_browse.end() && std::find(p->second.begin(), p->second.end(), s.back()) != p->second.end()) {
      callback(comm::datalayer::DL_OK, nullptr);
      return;
    }
  }
  invalid();
}

void Admin::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

}  // namespace plc::cmp::datalayer::root
