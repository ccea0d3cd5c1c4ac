#include "motion/core/provider_new/provider_mgr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_set>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "motion/core/debug_trace.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "provider/nodes/cmd/node_cmd_generic.h"
#include "provider/nodes/node_registries.h"
#include "scopes_generated.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace nt = node_tree;

namespace {

std::string removeAllWildcards(std::string address) {
  for (auto at = address.find("/*"); at != std::string::npos; at = address.find("/*")) {
    address.erase(at, 2);
  }
  return address;
}

template <std::size_t N>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> patterns(
    flatbuffers::FlatBufferBuilder& fbb, const std::array<const char*, N>& list) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const char* pattern : list) {
    texts.push_back(fbb.CreateString(pattern));
  }
  return fbb.CreateVector(texts);
}

template <std::size_t R, std::size_t RW, std::size_t X, std::size_t RWX>
flatbuffers::Offset<dl::Scope> scope(flatbuffers::FlatBufferBuilder& fbb, const char* identifier, const char* name,
                                     const char* description, const std::array<const char*, R>& r,
                                     const std::array<const char*, RW>& rw, const std::array<const char*, X>& x,
                                     const std::array<const char*, RWX>& rwx) {
  const auto id = fbb.CreateString(identifier);
  const auto n = fbb.CreateString(name);
  const auto d = fbb.CreateString(description);
  const auto pr = patterns(fbb, r);
  const auto prw = patterns(fbb, rw);
  const auto px = patterns(fbb, x);
  const auto prwx = patterns(fbb, rwx);
  return dl::CreateScope(fbb, id, n, d, pr, prw, px, prwx);
}

// Called without the manager's lock: stopping joins the provider's thread,
// whose handlers may be waiting for that lock.
void releaseProvider(dl::IProvider* provider) {
  provider->stop();
  // Workers answer through the provider: none may outlive it. None starts
  // any more once its thread has stopped.
  SaveLoadWorkers::instance().waitAll();
  delete provider;
}

}  // namespace

ProviderMgr::~ProviderMgr() { freeAllNodesFromInternalData(); }

void ProviderMgr::init(const std::string& rootPath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_rootPath = rootPath;
}

// Appended as given: for an address added twice the first node serves, the
// later one is refused by the provider when registered.
void ProviderMgr::addNode(const std::string& address, INodeBase* node) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_nodes.push_back({address, node});
}

void ProviderMgr::freeAllNodesFromInternalData() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A node added under two addresses is deleted once.
  std::unordered_set<INodeBase*> deleted;
  for (auto& entry : m_nodes) {
    if (deleted.insert(entry.node).second) delete entry.node;
  }
  m_nodes.clear();
}

bool ProviderMgr::run() {
  MOV_TRACE_MSG("Run provider manager...");
  std::uint32_t timeoutMs = 0;
  dl::IProvider* old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    old = m_provider;
    m_provider = nullptr;
  }
  // The old provider answers requests of the nodes about to be freed, so it
  // goes first.
  if (old != nullptr) {
    MOV_TRACE_MSG("Recreate provider manager...");
    releaseProvider(old);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    freeAllNodesFromInternalData();
    NodeCmdBase::addNodes(this);
    NodeCfgBase::addNodes(this);
    NodeStateBase::addNodes(this);
    NodeStateBase::addExtDependendNodes(this);
    addTestNodes();

    auto* deps = ExtDepMgr::getInstance();
    if (deps->getObjectManager() == nullptr) {
      MOV_TRACE_ERR("No object manager available");
      return false;
    }
    for (const auto& entry : m_nodes) {
      if (entry.node == nullptr) {
        MOV_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", entry.address.c_str());
        return false;
      }
    }
    dl::IDataLayerFactory* factory = deps->getDatalayerFactory();
    if (factory == nullptr) {
      return true;
    }
    m_provider = factory->createProvider(PROVIDER_CONNECTION);
    if (m_provider == nullptr) {
      MOV_TRACE_ERR("Can't create provider!");
      return false;
    }
    for (const auto& entry : m_nodes) {
      if (static_cast<int32_t>(m_provider->registerNode(entry.address, entry.node)) < 0) {
        MOV_TRACE_ERR("Failed to register the node address %s", entry.address.c_str());
        continue;
      }
      const TypeInformation types = entry.node->getTypeInformation();
      if (!types.empty()) {
        for (const auto& [pattern, file] : types) {
          const std::string bfbs = file != nullptr ? file : "";
          if (!registerTypesLocked(bfbs, pattern)) {
            MOV_TRACE_ERR("Can't register type of node %s (%s)", pattern.c_str(), bfbs.c_str());
          }
        }
      } else if (!entry.node->getBfbsPath().empty()) {
        if (!registerTypesLocked(entry.node->getBfbsPath(), entry.address)) {
          MOV_TRACE_ERR("Can't register type of node %s (%s)", entry.address.c_str(),
                        entry.node->getBfbsPath().c_str());
        }
      }
      if (entry.address == nt::MOTION_ADMIN_CFG_LOAD || entry.address == nt::MOTION_ADMIN_CFG_SAVE) {
        m_provider->setTimeoutNode(entry.node, 60000);
      }
    }
    registerScopes();
    m_provider->start();
    timeoutMs = m_waitTimeoutMs;
  }
  return waitForAllNodes(timeoutMs);
}

bool ProviderMgr::stop() {
  auto* deps = ExtDepMgr::getInstance();
  if (deps->getObjectManager() == nullptr) {
    return false;
  }
  dl::IProvider* old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (deps->getDatalayerFactory() == nullptr || m_provider == nullptr) {
      return true;
    }
    unregisterScopes();
    old = m_provider;
    m_provider = nullptr;
  }
  releaseProvider(old);
  return true;
}

bool ProviderMgr::registerTypes(const std::string& bfbsFile, const std::string& address) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return registerTypesLocked(bfbsFile, address);
}

bool ProviderMgr::registerTypesLocked(const std::string& bfbsFile, const std::string& address) {
  // Without a provider there is nothing to register at; the caller reports.
  if (m_provider == nullptr) {
    return false;
  }
  const std::string typeAddress = "types/" + removeAllWildcards(address);
  std::string path;
  if (bfbsFile.size() > 1 && bfbsFile.front() == '/') {
    path = bfbsFile;
  } else if (!m_rootPath.empty()) {
    path = m_rootPath + "/bfbs/" + bfbsFile;
  } else {
    const std::string relative = "bfbs/" + bfbsFile;
    char resolved[PATH_MAX + 1] = {0};
    if (::realpath(relative.c_str(), resolved) == nullptr) {
      MOV_TRACE_ERR("The path '%s' cannot be resolved to an absolute path. errno: %s", bfbsFile.c_str(),
                    std::strerror(errno));
      return false;
    }
    path = resolved;
  }
  if (static_cast<int32_t>(m_provider->registerType(typeAddress, path)) < 0) {
    MOV_TRACE_ERR("Could not register type for file %s!", path.c_str());
    return false;
  }
  return true;
}

bool ProviderMgr::registerCmd(const std::string& bfbsFile, const cmd::CmdTypeID& type) {
  return registerCmdOrCmdOption(bfbsFile, type, false);
}
void ProviderMgr::unregisterCmd(const cmd::CmdTypeID& type) { unregisterCmdOrCmdOption(type, false); }
bool ProviderMgr::registerCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& type) {
  return registerCmdOrCmdOption(bfbsFile, type, true);
}
void ProviderMgr::unregisterCmdOption(const cmd::CmdTypeID& type) { unregisterCmdOrCmdOption(type, true); }

NodeCmdGeneric* ProviderMgr::getGenericCmdNode(const cmd::CmdTypeID& id) {
  if (id.name.empty()) {
    MOV_TRACE_ERR("Could not register types for a command option without a name");
    return nullptr;
  }
  const std::string address = NodeCmdGeneric::getNodeAddress(id.kind);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& entry : m_nodes) {
    if (entry.address == address) {
      // Another kind of node at that address is no generic command node.
      if (auto* generic = dynamic_cast<NodeCmdGeneric*>(entry.node)) {
        return generic;
      }
      break;
    }
  }
  MOV_TRACE_ERR("Generic commands are not supported");
  return nullptr;
}

bool ProviderMgr::registerCmdOrCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& id, bool option) {
  MOV_TRACE_MSG("Register command or command option %s", id.name.c_str());
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  NodeCmdGeneric* generic = getGenericCmdNode(id);
  if (generic == nullptr) {
    return false;
  }
  const std::string address = generic->registerCmdOrCmdOption(id.name, option);
  if (registerTypesLocked(bfbsFile, address)) {
    MOV_TRACE_MSG("Register command or command option %s successful", id.name.c_str());
    return true;
  }
  MOV_TRACE_ERR("Register of command or command option %s failed", id.name.c_str());
  generic->unregisterCmdOrCmdOption(id.name, option);
  return false;
}

void ProviderMgr::unregisterCmdOrCmdOption(const cmd::CmdTypeID& id, bool option) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  NodeCmdGeneric* generic = getGenericCmdNode(id);
  if (generic == nullptr) {
    return;
  }
  const std::string address = generic->unregisterCmdOrCmdOption(id.name, option);
  // A removal reports nothing, also without a provider.
  if (m_provider == nullptr) {
    return;
  }
  m_provider->unregisterType("types/" + removeAllWildcards(address));
}

void ProviderMgr::registerScopes() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_provider == nullptr) {
    MOV_TRACE_ERR("Provider not available");
    return;
  }
  namespace ms = motion_scopes;
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<dl::Scope>> list;
  list.push_back(scope(fbb, "motion.view", "Motion view",
                       "Read access to motion related state and configuration datalayer nodes",
                       ms::MOTION_VIEW_STD_PERMISSIONS_R, ms::MOTION_VIEW_STD_PERMISSIONS_RW,
                       ms::MOTION_VIEW_STD_PERMISSIONS_X, ms::MOTION_VIEW_STD_PERMISSIONS_RWX));
  list.push_back(scope(fbb, "motion.operate", "Motion operate",
                       "Read access to motion related state and configuration datalayer nodes, execute motion "
                       "commands with current configuration",
                       ms::MOTION_OPERATE_STD_PERMISSIONS_R, ms::MOTION_OPERATE_STD_PERMISSIONS_RW,
                       ms::MOTION_OPERATE_STD_PERMISSIONS_X, ms::MOTION_OPERATE_STD_PERMISSIONS_RWX));
  list.push_back(scope(fbb, "motion.manage", "Motion manage",
                       "Full access for motion: Read and write access to all motion related datalayer nodes, execute "
                       "motion commands",
                       ms::MOTION_MANAGE_STD_PERMISSIONS_R, ms::MOTION_MANAGE_STD_PERMISSIONS_RW,
                       ms::MOTION_MANAGE_STD_PERMISSIONS_X, ms::MOTION_MANAGE_STD_PERMISSIONS_RWX));
  fbb.Finish(dl::CreateScopes(fbb, fbb.CreateVector(list)));
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const dl::DlResult result = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(result) < 0) {
    MOV_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", result.toString());
  } else {
    MOV_TRACE_MSG("Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderMgr::unregisterScopes() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_provider == nullptr) {
    MOV_TRACE_ERR("Provider not available");
    return;
  }
  const dl::DlResult result = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(result) < 0) {
    MOV_TRACE_ERR("Deletion of scopes failed: '%s'", result.toString());
  } else {
    MOV_TRACE_MSG("Deletion of scopes succeeded");
  }
}

bool ProviderMgr::waitForAllNodes(std::uint32_t timeoutMs) {
  dl::IDataLayerFactory* factory = ExtDepMgr::getInstance()->getDatalayerFactory();
  dl::IClient* client = factory != nullptr ? factory->createClient(CLIENT_CONNECTION) : nullptr;
  if (client == nullptr) {
    MOV_TRACE_ERR("Can't create client (to check, if all motion nodes are available)!");
    return false;
  }
  std::uint32_t period = 200;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    period = m_waitPeriodMs;
  }
  std::uint32_t attempts = timeoutMs / period;
  bool all = false;
  while (attempts > 0) {
    if (!checkForAllNodes(client, all) || all) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(period));
    --attempts;
  }
  delete client;
  if (all) {
    return true;
  }
  MOV_TRACE_ERR("Waiting for all motion nodes failed! (timeOut left %u ms)", attempts * period);
  return false;
}

bool ProviderMgr::checkForAllNodes(dl::IClient* client, bool& allAvailable) {
  allAvailable = false;
  dl::Variant nodes;
  if (static_cast<int32_t>(client->readSync("datalayer/nodes", &nodes, "")) < 0 ||
      nodes.getType() != dl::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> present;
  const char* const* texts = nodes.getStringTable();
  for (std::size_t i = 0; texts != nullptr && i < nodes.getCount(); ++i) {
    if (texts[i] != nullptr) {
      present.insert(texts[i]);
    }
  }
  std::vector<std::string> addresses;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_nodes) {
      addresses.push_back(entry.address);
    }
  }
  for (const auto& address : addresses) {
    if (present.count(address) == 0) {
      return true;
    }
  }
  dl::Variant type;
  if (static_cast<int32_t>(client->readSync(ProviderHelper::getTypeString(nt::AXS_CFG), &type, "")) >= 0 &&
      static_cast<int32_t>(client->readSync(ProviderHelper::getTypeString(nt::KIN_CFG), &type, "")) >= 0) {
    allAvailable = true;
  }
  return true;
}

}  // namespace motion::core::provider_new
