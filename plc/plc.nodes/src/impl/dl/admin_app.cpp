#include <algorithm>

#include "admin.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

namespace {
// The seven properties of one application; the others are the PLC's.
bool isApplicationProperty(const std::string& name) {
  for (const char* p : {"author", "description", "profile", "version", "modification-time", "name", "compiler"})
    if (name == p) return true;
  return false;
}
}  // namespace

using comm::datalayer::Variant;
using comm::datalayer::v2_9_11::Address;
using namespace std::placeholders;

AdminApp::AdminApp(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      Admin(),
      m_address(path + "/admin"),
      m_addressLength(m_address.size()) {
  auto bind = [this](void (Admin::*op)(const std::string&, const Variant*, const ResponseCallback&)) {
    return AdminHandler(std::bind(op, static_cast<Admin*>(this), _1, _2, _3));
  };
  const ElementNames& n = m_names;
  auto& a = m_access;
  // The children lists in the order browsing answers them.
  a.m_browse[""] = {n.cmdAll.name, n.cmd.name, n.state.name, n.properties, n.task};
  a.m_browse[n.cmd.name + "/"] = {n.cmd.children[0], n.cmd.children[1]};
  const auto& all = n.cmdAll.children;
  a.m_browse[n.cmdAll.name + "/"] = {all[0], all[1], all[3], all[2], all[4]};
  a.m_browse[n.state.name + "/"] = n.state.children;
  std::vector<std::string> flags = n.stateOperation.flags;
  std::sort(flags.begin(), flags.end());
  a.m_browse[n.state.paths[1]] = flags;
  std::vector<std::string> properties;
  for (const std::string& p : n.propertyNames.names)
    if (isApplicationProperty(p)) properties.push_back(p);
  a.m_browse[n.properties + "/"] = properties;
  const auto& project = n.projectInfo.children;
  a.m_browse[n.projectInfo.name + "/"] = {project[0], project[1], project[4], project[2], project[3]};
  a.m_browse[n.taskname.name] = n.taskname.fields;

  a.m_write[n.cmd.paths[0]] = bind(&Admin::appStart);
  a.m_write[n.cmd.paths[1]] = bind(&Admin::appStop);
  a.m_write[n.cmdAll.paths[0]] = bind(&Admin::appStartTree);
  a.m_write[n.cmdAll.paths[1]] = bind(&Admin::appStopTree);
  a.m_write[n.cmdAll.paths[2]] = bind(&Admin::appResetWarm);
  a.m_write[n.cmdAll.paths[3]] = bind(&Admin::appResetCold);
  a.m_write[n.cmdAll.paths[4]] = bind(&Admin::appResetOrigin);

  a.m_read[n.state.paths[0]] = bind(&Admin::appGetStateOfApplication);
  a.m_read[n.state.paths[1]] = bind(&Admin::appGetOperationStateOfApplication);
  for (const std::string& f : n.stateOperationPaths) a.m_read[f] = bind(&Admin::appGetOperationStateOfApplicationSingle);
  a.m_read[n.properties + "/"] = bind(&Admin::appGetInfoOfApplication);
  for (size_t i = 0; i < n.propertyNames.names.size(); ++i)
    if (isApplicationProperty(n.propertyNames.names[i]))
      a.m_read[n.propertyPaths[i]] = bind(&Admin::appGetInfoOfApplicationSingle);
  a.m_read[n.projectInfo.name + "/"] = bind(&Admin::appGetInfoOfProject);
  for (const std::string& p : n.projectInfo.paths) a.m_read[p] = bind(&Admin::appGetInfoOfProjectSingle);
  a.m_read[n.task + "/"] = bind(&Admin::appGetTasksInfoOfApplication);
  a.m_read[n.taskname.name] = bind(&Admin::appGetTaskInfoOfApplication);
  for (const std::string& f : n.taskname.fields) a.m_read[f] = bind(&Admin::appGetTaskInfoOfApplicationSingle);

  m_applicationName = lastPathPart(path);
  // "**" covers only addresses below; the node itself is registered too.
  // The results are not looked at: the node serves what it got.
  if (m_provider != nullptr) {
    (void)m_provider->registerNode(m_address, this);
    (void)m_provider->registerNode(m_address + "/**", this);
  }
}

AdminApp::~AdminApp() {
  if (m_provider != nullptr) {
    (void)m_provider->unregisterNode(m_address);
    (void)m_provider->unregisterNode(m_address + "/**");
  }
}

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
  const auto it = m_access.m_write.find(rest.m_normalized);
  if (it != m_access.m_write.end()) {
    it->second(rest.m_normalized, data, callback);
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
  const auto it = m_access.m_read.find(rest.m_normalized);
  if (it != m_access.m_read.end()) {
    it->second(rest.m_normalized, data, callback);
    return;
  }
  const auto& s = rest.m_segments;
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
  const auto it = m_access.m_browse.find(rest.m_normalized);
  if (it != m_access.m_browse.end()) {
    const Variant names = stringArray(it->second);
    callback(comm::datalayer::DL_OK, &names);
    return;
  }
  const auto& s = rest.m_segments;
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
    const auto p = m_access.m_browse.find(parent.m_normalized);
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
  const auto& s = rest.m_segments;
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
