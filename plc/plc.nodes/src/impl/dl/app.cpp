#include "app.h"

#include <algorithm>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::v2_9_11::Address;

App::App(comm::datalayer::IProvider* provider, std::string path, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      m_appName(path.find("app") != std::string::npos ? lastPathPart(path) : std::string()),
      m_address(path + "/" + PLC_APPLICATION_PATH),
      m_parsedAddress(m_address),
      m_addressLength(m_address.size()) {
  (void)registerAddresses({m_address, m_address + "/*"});
}

App::~App() { unregisterAddresses({m_address, m_address + "/*"}); }

void App::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address rest(address.substr(m_addressLength));
  std::vector<std::string> ours;
  m_concentrator.getNamesOfChildApplications(ours, m_appName);
  if (rest.m_segments.empty()) {
    std::vector<std::string> runtime;
    const uint32_t r = CmpDataLayer::instance().getNamesOfChildApplications(m_appName, runtime);
    if (r != 0) {
      PLC_NODES_TRACE_ERROR("Get applications failed with status '%u'", r);
      callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
      return;
    }
    const bool equal = ours.size() == runtime.size() &&
                       std::all_of(ours.begin(), ours.end(), [&](const std::string& n) {
                         return std::find(runtime.begin(), runtime.end(), n) != runtime.end();
                       });
    if (!equal) {
      PLC_NODES_TRACE_ERROR("List from concentrator and runtime are not equal");
      callback(comm::datalayer::DL_FAILED, nullptr);
      return;
    }
    const Variant names = stringArray(ours);
    callback(comm::datalayer::DL_OK, &names);
    return;
  }
  if (rest.m_segments.size() == 1 &&
      std::find(ours.begin(), ours.end(), rest.m_segments.front()) != ours.end()) {
    const Variant names = stringArray(PLC_APP_ROOT_TREE_ENTRIES);
    callback(comm::datalayer::DL_OK, &names);
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void App::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address whole(address);
  if (!whole.m_segments.empty() && whole.m_segments.back() == m_leafName) {
    onBrowse(address, callback);
    return;
  }
  refuse(address, callback);
}

void App::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address whole(address);
  if (whole.m_segments.empty() || whole.m_segments.back() != m_leafName) {
    refuse(address, callback);
    return;
  }
  if (data == nullptr) {
    PLC_NODES_TRACE_ERROR("Invalid data for address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return;
  }
  m_concentrator.setMessage(AsyncWorkerMsgType::LoadApplication, whole,
                            static_cast<uint32_t>(m_parsedAddress.m_segments.size()), data, callback, this);
}

void App::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const Address rest(address.substr(m_addressLength));
  if (rest.m_segments.empty()) {
    refuse(address, callback);
    return;
  }
  std::vector<std::string> names;
  (void)CmpDataLayer::instance().getNamesOfApplications(names);
  if (names.empty() || std::find(names.begin(), names.end(), rest.m_segments.back()) == names.end()) {
    refuse(address, callback);
    return;
  }
  m_concentrator.setMessage(AsyncWorkerMsgType::DeleteApplication, Address(address),
                            static_cast<uint32_t>(m_parsedAddress.m_segments.size()), nullptr, callback, this);
}

void App::onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}

void App::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

}  // namespace plc::cmp::datalayer
