#include <algorithm>

#include "admin.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
using comm::datalayer::v2_9_11::Address;
using namespace std::placeholders;

AdminApp::AdminApp(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      Admin(concentrator),
      m_address(path + "/" + PLC_APP_ADMIN_PATH),
      m_addressLength(m_address.size()) {
  auto bind = [this](void (Admin::*op)(const std::string&, const Variant*, const ResponseCallback&)) {
    return AdminHandler(std::bind(op, static_cast<Admin*>(this), _1, _2, _3));
  };
  auto& a = m_access;
  a.m_browse[""] = {"cmd-all", "cmd", "state", "properties", "task"};
  a.m_browse["cmd/"] = {"start", "stop"};
  a.m_browse["cmd-all/"] = {"start", "stop", "reset-cold", "reset-warm", "reset-origin"};
  a.m_browse["state/"] = {"runtime", "operation"};
  std::vector<std::string> flags = m_names.operationFlags;
  std::sort(flags.begin(), flags.end());
  a.m_browse["state/operation/"] = flags;
  a.m_browse["properties/"] = m_names.appProperties;
  a.m_browse["project-info/"] = m_names.projectItems;
  a.m_browse["taskname"] = m_names.taskFields;

  a.m_write["cmd/start/"] = bind(&Admin::appStart);
  a.m_write["cmd/stop/"] = bind(&Admin::appStop);
  a.m_write["cmd-all/start/"] = bind(&Admin::appStartTree);
  a.m_write["cmd-all/stop/"] = bind(&Admin::appStopTree);
  a.m_write["cmd-all/reset-warm/"] = bind(&Admin::appResetWarm);
  a.m_write["cmd-all/reset-cold/"] = bind(&Admin::appResetCold);
  a.m_write["cmd-all/reset-origin/"] = bind(&Admin::appResetOrigin);

  a.m_read["state/runtime/"] = bind(&Admin::appGetStateOfApplication);
  a.m_read["state/operation/"] = bind(&Admin::appGetOperationStateOfApplication);
  for (const std::string& f : m_names.operationFlags)
    a.m_read["state/operation/" + f + "/"] = bind(&Admin::appGetOperationStateOfApplicationSingle);
  a.m_read["properties/"] = bind(&Admin::appGetInfoOfApplication);
  for (const std::string& p : m_names.appProperties)
    a.m_read["properties/" + p + "/"] = bind(&Admin::appGetInfoOfApplicationSingle);
  a.m_read["project-info/"] = bind(&Admin::appGetInfoOfProject);
  for (const std::string& p : m_names.projectItems)
    a.m_read["project-info/" + p + "/"] = bind(&Admin::appGetInfoOfProjectSingle);
  a.m_read["task/"] = bind(&Admin::appGetTasksInfoOfApplication);
  a.m_read["taskname"] = bind(&Admin::appGetTaskInfoOfApplication);
  for (const std::string& f : m_names.taskFields) a.m_read[f] = bind(&Admin::appGetTaskInfoOfApplicationSingle);

  m_applicationName = lastPathPart(path);
  // "**" covers only addresses below; the node itself is registered too.
  (void)registerAddresses({m_address, m_address + "/**"});
}

AdminApp::~AdminApp() { unregisterAddresses({m_address, m_address + "/**"}); }

void AdminApp::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (CmpDataLayer::instance().m_resetOrigin.load()) {
    PLC_NODES_TRACE_MESSAGE("Reset origin in progress: address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address rest(address.substr(m_addressLength));
  const auto it = m_access.m_write.find(rest.normalized());
  if (it != m_access.m_write.end()) {
    it->second(rest.normalized(), data, callback);
    return;
  }
  refuse(address, callback);
}

void AdminApp::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (address.size() < m_addressLength) return invalid();
  if (CmpDataLayer::instance().m_resetOrigin.load()) {
    PLC_NODES_TRACE_MESSAGE("Reset origin in progress: address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address rest(address.substr(m_addressLength));
  const auto it = m_access.m_read.find(rest.normalized());
  if (it != m_access.m_read.end()) {
    it->second(rest.normalized(), data, callback);
    return;
  }
  const auto& s = rest.segments();
  if (!s.empty() && s.front() == "task") {
    if (s.size() == 2) {
      if (!taskNameExists(s[1], address, callback)) return;
      const auto task = m_access.m_read.find("taskname");
      if (task == m_access.m_read.end()) {
        PLC_NODES_TRACE_ERROR("Can't find element in list");
        callback(comm::datalayer::DL_NOT_INITIALIZED, nullptr);
        return;
      }
      task->second(address, data, callback);
      return;
    }
    if (s.size() == 3) {
      if (!taskNameExists(s[1], address, callback)) return;
      const auto field = m_access.m_read.find(s[2]);
      if (field == m_access.m_read.end()) return invalid();
      field->second(address, data, callback);
      return;
    }
    return invalid();
  }
  refuse(address, callback);
}

void AdminApp::onBrowse(const std::string& address, const ResponseCallback& callback) {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (address.size() < m_addressLength) return invalid();
  const Address rest(address.substr(m_addressLength));
  const auto it = m_access.m_browse.find(rest.normalized());
  if (it != m_access.m_browse.end()) {
    const Variant names = stringArray(it->second);
    callback(comm::datalayer::DL_OK, &names);
    return;
  }
  const auto& s = rest.segments();
  if (!s.empty() && s.front() == "task") {
    if (s.size() == 1) {
      appGetNamesOfTasks(address, nullptr, callback);
    } else if (s.size() <= 3) {
      appHandleSubTasks(address, callback);
    } else {
      invalid();
    }
    return;
  }
  if (s.size() >= 2) {
    Address parent;
    parent.generate(std::vector<std::string>(s.begin(), s.end() - 1));
    const auto p = m_access.m_browse.find(parent.normalized());
    if (p != m_access.m_browse.end() && std::find(p->second.begin(), p->second.end(), s.back()) != p->second.end()) {
      callback(comm::datalayer::DL_OK, nullptr);
      return;
    }
  }
  invalid();
}

bool AdminApp::taskNameExists(const std::string& taskName, const std::string& address,
                              const ResponseCallback& callback) {
  std::vector<std::string> names;
  const uint32_t r = CmpDataLayer::instance().getNamesOfTasks(m_applicationName, names);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get name of tasks failed with status '%s'", plc::system::rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return false;
  }
  if (std::find(names.begin(), names.end(), taskName) != names.end()) return true;
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  return false;
}

void AdminApp::appHandleSubTasks(const std::string& address, const ResponseCallback& callback) {
  const Address rest(address.substr(m_addressLength));
  const auto& s = rest.segments();
  std::vector<std::string> names;
  const uint32_t r = CmpDataLayer::instance().getNamesOfTasks(m_applicationName, names);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get name of tasks failed with status '%s'", plc::system::rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (s.size() < 2 || std::find(names.begin(), names.end(), s[1]) == names.end()) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const auto fields = m_access.m_browse.find("taskname");
  if (fields == m_access.m_browse.end()) {
    PLC_NODES_TRACE_ERROR("Can't find element in list");
    callback(comm::datalayer::DL_NOT_INITIALIZED, nullptr);
    return;
  }
  if (s.size() == 2) {
    const Variant v = stringArray(fields->second);
    callback(comm::datalayer::DL_OK, &v);
    return;
  }
  if (std::find(fields->second.begin(), fields->second.end(), s[2]) != fields->second.end()) {
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void AdminApp::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}

void AdminApp::onRemove(const std::string& address, const ResponseCallback& callback) { refuse(address, callback); }

void AdminApp::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

}  // namespace plc::cmp::datalayer
