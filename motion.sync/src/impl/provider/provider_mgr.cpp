/*
 * Owns the nodes and the data-layer provider that publishes them, and controls the life of both.
 * Construction collects the configuration and state nodes; run then creates a provider, registers
 * nodes, types and scopes with it, starts it and polls the broker's node list through a separate
 * client. The node list survives stop, so a later run can register the same nodes with a new
 * provider. A null m_provider means that there is nothing to stop or to register with, and the
 * methods test it for that reason.
 */
#include "impl/provider/provider_mgr.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "impl/provider/nodes/cfg/node_cfg_base.h"
#include "impl/provider/nodes/node_base.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/i_node_base.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/node_addresses.h"
#include "scopes_generated.h"

namespace motion::sync::provider {

namespace dl = comm::datalayer;

namespace {

// realpath writes up to PATH_MAX bytes, terminator included, into a buffer supplied by the caller,
// so the size must not drop below that.
constexpr std::size_t ABSOLUTE_PATH_BUFFER = PATH_MAX + 1;

// FlatBuffers needs the strings finished before the vector that refers to them, so their offsets
// are gathered first. An empty list gives an empty vector, and no entry may be null because
// CreateString measures its length.
template <typename List>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> patterns(
    flatbuffers::FlatBufferBuilder& fbb, const List& list) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const char* pattern : list) texts.push_back(fbb.CreateString(pattern));
  return fbb.CreateVector(texts);
}

// Strings and vectors are all written before CreateScope opens its table, since FlatBuffers does
// not allow one object to be built inside another. The four lists have separate template types, so
// a std::vector can stand beside the predefined lists. Their order decides the rights: swapping
// two of them may still compile but grants different access.
template <typename R, typename RW, typename X, typename RWX>
flatbuffers::Offset<dl::Scope> scope(flatbuffers::FlatBufferBuilder& fbb, const char* identifier, const char* name,
                                     const char* description, const R& r, const RW& rw, const X& x, const RWX& rwx) {
  const auto id = fbb.CreateString(identifier);
  const auto n = fbb.CreateString(name);
  const auto d = fbb.CreateString(description);
  const auto pr = patterns(fbb, r);
  const auto prw = patterns(fbb, rw);
  const auto px = patterns(fbb, x);
  const auto prwx = patterns(fbb, rwx);
  return dl::CreateScope(fbb, id, n, d, pr, prw, px, prwx);
}

}  // namespace

// Both addNodes calls come back through addNode on this object. That works during construction
// because m_nodes is already initialised when the body runs and virtual calls resolve to this
// class.
ProviderMgr::ProviderMgr() {
  try {
    NodeCfgBase::addNodes(*this);
    NodeStateBase::addNodes(*this);
  } catch (...) {
    // No destructor runs for a failed construction: the nodes collected so
    // far go here, and the failure goes on to the caller.
    for (auto& entry : m_nodes) delete entry.node;
    m_nodes.clear();
    throw;
  }
}

ProviderMgr::~ProviderMgr() {
  // The provider's thread must be gone before a node is destroyed.
  stop();
  for (auto& entry : m_nodes) delete entry.node;
  m_nodes.clear();
}

// Only stores the path. It has to be set before run, which resolves the schema files against it;
// an empty path makes them relative to the working directory.
void ProviderMgr::init(const std::string& rootPath) { m_rootPath = rootPath; }

// The manager takes over the node and deletes it later, so the same pointer must not be added
// twice. A null node is accepted here and makes run fail. A node added after run is registered
// only by the next run.
void ProviderMgr::addNode(const std::string& address, motion::core::provider_new::INodeBase* node) {
  m_nodes.push_back(NodeEntry{address, node});
}

// Failures to register a node, type or scope are only logged; a null node, a failed provider
// creation or an unsuccessful wait gives false. After an unsuccessful wait the provider stays in
// place until stop or another run.
bool ProviderMgr::run() {
  SYNC_TRACE_MSG("Run motion.sync provider manager...");
  // Checked before anything is changed, so a missing node leaves a provider from an earlier run
  // untouched.
  for (const auto& entry : m_nodes) {
    if (entry.node == nullptr) {
      SYNC_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", entry.address.c_str());
      return false;
    }
  }
  dl::IDataLayerFactory* factory = Frame::getInstance().getDatalayerFactory();
  // Without a factory there is nothing to register with; this counts as success and no wait takes
  // place.
  if (factory == nullptr) return true;
  if (m_provider != nullptr) {
    SYNC_TRACE_MSG("Recreate provider manager...");
    // Deleting the provider stops its thread and ends its registrations,
    // its scopes among them.
    delete m_provider;
    m_provider = nullptr;
  }
  m_provider = factory->createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    SYNC_TRACE_ERR("Can't create provider!");
    return false;
  }
  for (const auto& entry : m_nodes) {
    if (static_cast<int32_t>(m_provider->registerNode(entry.address, entry.node)) < 0) {
      SYNC_TRACE_ERR("Failed to register the node address %s", entry.address.c_str());
      continue;
    }
    // A node may name several type addresses with a schema each. Only if it names none is its
    // single schema path used, registered under the node's own address.
    const auto types = entry.node->getTypeInformation();
    if (!types.empty()) {
      for (const auto& [typeAddress, schemaFile] : types) {
        if (!registerTypes(schemaFile, typeAddress)) {
          SYNC_TRACE_ERR("Can't register type of node %s (%s)", typeAddress.c_str(), schemaFile);
        }
      }
    } else if (!entry.node->getBfbsPath().empty()) {
      if (!registerTypes(entry.node->getBfbsPath(), entry.address)) {
        SYNC_TRACE_ERR("Can't register type of node %s (%s)", entry.address.c_str(),
                       entry.node->getBfbsPath().c_str());
      }
    }
  }
  registerScopes();
  m_provider->start();
  return waitForAllNodes(WAIT_TIMEOUT_MS);
}

// Scopes are withdrawn while the provider still exists, because unregisterScopes needs it.
// Resetting the pointer makes a second call, such as the one from the destructor, return at once.
bool ProviderMgr::stop() {
  if (m_provider == nullptr) return true;
  unregisterScopes();
  m_provider->stop();
  delete m_provider;
  m_provider = nullptr;
  return true;
}

bool ProviderMgr::registerTypes(const std::string& schemaFile, const std::string& address) {
  // Only run calls it with a provider; any other caller gets false.
  if (m_provider == nullptr) return false;
  std::string typeAddress = address;
  // Each occurrence is removed, not just the first. With W standing for the wildcard text, "a/bW"
  // becomes "a/b" and then "types/a/b".
  for (auto at = typeAddress.find(uri_parts::WILDCARD); at != std::string::npos;
       at = typeAddress.find(uri_parts::WILDCARD)) {
    typeAddress.erase(at, std::strlen(uri_parts::WILDCARD));
  }
  typeAddress.insert(0, "types/");
  std::string root = m_rootPath;
  const std::string coupling = std::string(base_nodes::CFG) + base_nodes::FUNCTIONS + base_nodes::COUPLING;
  const auto bundleAt = root.find("bundle14");
  // Coupling function addresses without the sync-motion part take their schema from the other
  // bundle: root "/x/bundle14" becomes "/x/bundle12". Only the local copy changes, so the next
  // call starts from m_rootPath again; a root without "bundle14" is used as it is.
  if (address.find(coupling) != std::string::npos && address.find(uri_parts::SYNC_MOTION) == std::string::npos &&
      bundleAt != std::string::npos) {
    root.replace(bundleAt, std::strlen("bundle14"), "bundle12");
  }
  std::string path;
  if (!getBfbsPath(root, schemaFile, path)) return false;
  SYNC_TRACE_MSG("path to bfbs file: %s", path.c_str());
  if (static_cast<int32_t>(m_provider->registerType(typeAddress, path)) < 0) {
    SYNC_TRACE_ERR("Could not register type for file %s!", path.c_str());
    return false;
  }
  return true;
}

// An absolute file name is taken unchanged and ignores the root. Otherwise root "/r" and file
// "x.bfbs" give "/r/bfbs/x.bfbs". These two cases do not check that the file exists.
bool ProviderMgr::getBfbsPath(const std::string& root, const std::string& fileName, std::string& path) {
  if (fileName.size() > 1 && fileName.front() == '/') {
    path = fileName;
  } else if (!root.empty()) {
    path = root + "/bfbs/" + fileName;
  } else {
    const std::string relative = "bfbs/" + fileName;
    std::array<char, ABSOLUTE_PATH_BUFFER> buffer{};
    // With no root the path depends on the working directory, and realpath fails if the file does
    // not exist.
    if (::realpath(relative.c_str(), buffer.data()) == nullptr) {
      // Saved at once, because later library calls may overwrite errno.
      const int error = errno;
      SYNC_TRACE_ERR("The path '%s' cannot be resolved to an absolute path. errno: %s", fileName.c_str(),
                     std::strerror(error));
      return false;
    }
    path = buffer.data();
  }
  SYNC_TRACE_MSG("path to bfbs file: %s", path.c_str());
  return true;
}

// Commands are not offered by this provider: both registrations report false, and the matching
// removals have nothing to undo.
bool ProviderMgr::registerCmd(const std::string&, const motion::core::cmd::CmdTypeID&) { return false; }
void ProviderMgr::unregisterCmd(const motion::core::cmd::CmdTypeID&) {}
bool ProviderMgr::registerCmdOption(const std::string&, const motion::core::cmd::CmdTypeID&) { return false; }
void ProviderMgr::unregisterCmdOption(const motion::core::cmd::CmdTypeID&) {}

void ProviderMgr::registerScopes() {
  if (m_provider == nullptr) {
    SYNC_TRACE_ERR("Provider not available");
    return;
  }
  namespace ms = motion::core::provider_new::motion_scopes;
  // The predefined list is copied so that one more address can be added for the operate scope
  // without touching the shared constant.
  std::vector<const char*> operateRw(ms::MOTION_OPERATE_STD_PERMISSIONS_RW.begin(),
                                     ms::MOTION_OPERATE_STD_PERMISSIONS_RW.end());
  operateRw.push_back(axs_state::AXS_FLEX_EVENT_CONTROL);
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<dl::Scope>> list;
  list.push_back(scope(fbb, "motion.view", "Motion view",
                       "Read access to motion related state and configuration datalayer nodes",
                       ms::MOTION_VIEW_STD_PERMISSIONS_R, ms::MOTION_VIEW_STD_PERMISSIONS_RW,
                       ms::MOTION_VIEW_STD_PERMISSIONS_X, ms::MOTION_VIEW_STD_PERMISSIONS_RWX));
  list.push_back(scope(fbb, "motion.operate", "Motion operate",
                       "Read access to motion related state and configuration datalayer nodes, execute motion "
                       "commands with current configuration",
                       ms::MOTION_OPERATE_STD_PERMISSIONS_R, operateRw, ms::MOTION_OPERATE_STD_PERMISSIONS_X,
                       ms::MOTION_OPERATE_STD_PERMISSIONS_RWX));
  list.push_back(scope(fbb, "motion.manage", "Motion manage",
                       "Full access for motion: Read and write access to all motion related datalayer nodes, execute "
                       "motion commands",
                       ms::MOTION_MANAGE_STD_PERMISSIONS_R, ms::MOTION_MANAGE_STD_PERMISSIONS_RW,
                       ms::MOTION_MANAGE_STD_PERMISSIONS_X, ms::MOTION_MANAGE_STD_PERMISSIONS_RWX));
  // The inner vector is complete before CreateScopes starts its table, and Finish must come before
  // the buffer is read. The pointer taken below leads into fbb, which therefore has to live until
  // registerType is done.
  fbb.Finish(dl::CreateScopes(fbb, fbb.CreateVector(list)));
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const dl::DlResult result = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(result) < 0) {
    SYNC_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", result.toString());
  } else {
    SYNC_TRACE_MSG("Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderMgr::unregisterScopes() {
  if (m_provider == nullptr) {
    SYNC_TRACE_ERR("Provider not available");
    return;
  }
  const dl::DlResult result = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(result) < 0) {
    SYNC_TRACE_ERR("Deletion of scopes failed: '%s'", result.toString());
  } else {
    SYNC_TRACE_MSG("Deletion of scopes succeeded");
  }
}

// The default timeout gives 10000 / 200 = 50 attempts, and the division rounds down, so 500 ms
// would give 2. The time spent reading the list comes on top. A timeout below one interval returns
// false without a check.
bool ProviderMgr::waitForAllNodes(std::uint32_t timeoutMs) {
  dl::IDataLayerFactory* factory = Frame::getInstance().getDatalayerFactory();
  dl::IClient* client = factory != nullptr ? factory->createClient(CLIENT_CONNECTION) : nullptr;
  if (client == nullptr) return false;
  const std::uint32_t interval = WAIT_INTERVAL_MS;
  if (timeoutMs < interval) {
    delete client;
    return false;
  }
  std::uint32_t attempts = timeoutMs / interval;
  bool allFound = false;
  while (attempts > 0) {
    // An unreadable list ends the wait immediately with allFound still false; only a list that was
    // read but is incomplete leads to another attempt.
    if (!checkForAllNodes(client, allFound) || allFound) break;
    // sleep_for resumes after a signal with the remaining time.
    std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    --attempts;
  }
  delete client;
  return allFound;
}

// The return value tells whether the list could be read, allFound whether it was complete. On a
// failed read allFound is left as the caller set it.
bool ProviderMgr::checkForAllNodes(dl::IClient* client, bool& allFound) {
  dl::Variant list;
  if (static_cast<int32_t>(client->readSync(NODE_LIST_ADDRESS, &list, "")) < 0 || list.getType() != dl::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> present;
  const char* const* texts = list.getStringTable();
  for (std::size_t i = 0; texts != nullptr && i < list.getCount(); ++i) {
    if (texts[i] != nullptr) present.insert(texts[i]);
  }
  allFound = true;
  for (const auto& entry : m_nodes) {
    // Addresses are compared as exact text, and one missing entry settles the result.
    if (present.count(entry.address) == 0) {
      allFound = false;
      break;
    }
  }
  return true;
}

}  // namespace motion::sync::provider
