/*
 * Publishes the nodes collected at construction on the data layer, together with their type
 * schemas and the three motion scopes, then polls the broker through a separate client until it
 * lists each node or time runs out. The node list outlives the provider: run builds a new provider
 * from it and stop drops only the provider, so the two can alternate. A root path must be set
 * before run, which reads it while registering types.
 */
#include "provider/provider_mgr.h"

#include <cerrno>
#include <chrono>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "motion/core/motion_constants.h"
#include "motion/drivecmd/debug_trace.h"
#include "provider/nodes/node_base.h"
#include "scopes_generated.h"

namespace motion::drivecmd::provider {

namespace dl = comm::datalayer;

namespace {
// The manager's traces name their source without path and extension.
constexpr const char* TRACE_FILE = "provider_mgr";
#define PMGR_TRACE(type, ...) ::motion::drivecmd::DebugTrace::doTrace((type), TRACE_FILE, __func__, __LINE__, __VA_ARGS__)
#define PMGR_TRACE_MSG(...) PMGR_TRACE(::motion::drivecmd::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define PMGR_TRACE_ERR(...) PMGR_TRACE(::motion::drivecmd::TraceType::TRACE_ERROR, __VA_ARGS__)

// FlatBuffers allows no string to be created while a vector is being built, so the offsets are
// gathered first. An empty list gives an empty vector.
template <std::size_t N>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> strings(
    flatbuffers::FlatBufferBuilder& b, const std::array<const char*, N>& list) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> out;
  for (const char* s : list) out.push_back(b.CreateString(s));
  return b.CreateVector(out);
}
}  // namespace

// addNodes hands its nodes over through addNode during construction; the members are initialised
// by then and the call resolves to this class's own addNode.
ProviderMgr::ProviderMgr() { NodeCfgBase::addNodes(*this); }

ProviderMgr::~ProviderMgr() {
  for (NodeEntry& e : m_nodes) delete e.node;
  m_nodes.clear();
  delete m_provider;
  m_provider = nullptr;
}

void ProviderMgr::init(const std::string& rootPath) { m_rootPath = rootPath; }

// Takes ownership, which ends in the destructor. Null is stored too and makes run refuse; a
// duplicate address gives a second entry.
void ProviderMgr::addNode(const std::string& address, core::provider_new::INodeBase* node) {
  m_nodes.push_back({address, node});
}

bool ProviderMgr::run() {
  PMGR_TRACE_MSG("%s", "Run motion.drivecmd provider manager...");
  // Checked before the old provider is touched, so a null node leaves a provider from an earlier
  // run as it was.
  for (const NodeEntry& e : m_nodes) {
    if (e.node == nullptr) {
      PMGR_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", e.address.c_str());
      return false;
    }
  }
  dl::IDataLayerFactory* factory = Frame::getInstance().getDatalayerFactory();
  // Having no data layer counts as success: nothing is registered and nothing is waited for.
  if (factory == nullptr) return true;
  if (m_provider != nullptr) {
    PMGR_TRACE_MSG("%s", "Recreate provider manager...");
    delete m_provider;
    m_provider = nullptr;
  }
  m_provider = factory->createProvider(PROVIDER_ENDPOINT);
  if (m_provider == nullptr) {
    PMGR_TRACE_ERR("%s", "Can't create provider!");
    return false;
  }
  for (const NodeEntry& e : m_nodes) {
    if (static_cast<int32_t>(m_provider->registerNode(e.address, e.node)) < 0) {
      PMGR_TRACE_ERR("Failed to register the node address %s", e.address.c_str());
      // The entry stays in m_nodes, so the final wait still looks for this address.
      continue;
    }
    // The node's own list of patterns and schemas takes precedence over its single bfbs path; a
    // node with neither gets no type. Failures here are traced and do not change the result of
    // run.
    const core::provider_new::TypeInformation types = e.node->getTypeInformation();
    if (!types.empty()) {
      for (const auto& [pattern, schema] : types) {
        if (!registerTypes(schema, pattern)) {
          PMGR_TRACE_ERR("Can't register type of node %s (%s)", pattern.c_str(), schema);
        }
      }
    } else if (!e.node->getBfbsPath().empty()) {
      if (!registerTypes(e.node->getBfbsPath(), e.address)) {
        PMGR_TRACE_ERR("Can't register type of node %s (%s)", e.address.c_str(), e.node->getBfbsPath().c_str());
      }
    }
  }
  registerScopes();
  m_provider->start();
  // A false from the wait leaves the started provider in place; stop or the next run releases it.
  return waitForAllNodes(ALL_NODES_TIMEOUT_MS);
}

// Scopes go first because unregistering them needs the live provider. The pointer is reset so that
// a second stop does nothing and returns true.
bool ProviderMgr::stop() {
  if (m_provider == nullptr) return true;
  unregisterScopes();
  m_provider->stop();
  delete m_provider;
  m_provider = nullptr;
  return true;
}

// With root "/r", the file "x.bfbs" becomes "/r/bfbs/x.bfbs"; a leading slash bypasses the root.
// Without a root, "bfbs/x.bfbs" is resolved against the working directory, and only there does a
// nonexistent file fail before registerType.
bool ProviderMgr::registerTypes(const std::string& bfbsFile, const std::string& address) {
  // Only run calls it with a provider; another caller must not crash it.
  if (m_provider == nullptr) return false;
  const std::string type = typeAddressOf(address);
  std::string path;
  if (!bfbsFile.empty() && bfbsFile[0] == '/') {
    path = bfbsFile;
  } else if (!m_rootPath.empty()) {
    path = m_rootPath + "/bfbs/" + bfbsFile;
  } else {
    char resolved[PATH_MAX];
    const std::string relative = "bfbs/" + bfbsFile;
    if (::realpath(relative.c_str(), resolved) == nullptr) {
      PMGR_TRACE_ERR("The path '%s' cannot be resolved to an absolute path. errno: %s", bfbsFile.c_str(),
                       std::strerror(errno));
      return false;
    }
    path = resolved;
  }
  PMGR_TRACE_MSG("path to bfbs file: %s", path.c_str());
  if (static_cast<int32_t>(m_provider->registerType(type, path)) < 0) {
    PMGR_TRACE_ERR("Could not register type for file %s!", path.c_str());
    return false;
  }
  return true;
}

void ProviderMgr::registerScopes() {
  if (m_provider == nullptr) {
    PMGR_TRACE_ERR("%s", "Provider not available");
    return;
  }
  namespace ms = core::provider_new::motion_scopes;
  flatbuffers::FlatBufferBuilder b(1024);
  std::vector<flatbuffers::Offset<comm::datalayer::Scope>> scopes;
  // All strings and vectors in the argument list are written before CreateScope starts its table,
  // as FlatBuffers forbids nesting them.
  scopes.push_back(comm::datalayer::CreateScope(
      b, b.CreateString("motion.view"), b.CreateString("Motion view"),
      b.CreateString("Read access to motion related state and configuration datalayer nodes"),
      strings(b, ms::MOTION_VIEW_STD_PERMISSIONS_R), strings(b, ms::MOTION_VIEW_STD_PERMISSIONS_RW),
      strings(b, ms::MOTION_VIEW_STD_PERMISSIONS_X), strings(b, ms::MOTION_VIEW_STD_PERMISSIONS_RWX)));
  scopes.push_back(comm::datalayer::CreateScope(
      b, b.CreateString("motion.operate"), b.CreateString("Motion operate"),
      b.CreateString("Read access to motion related state and configuration datalayer nodes, execute motion commands "
                     "with current configuration"),
      strings(b, ms::MOTION_OPERATE_STD_PERMISSIONS_R), strings(b, ms::MOTION_OPERATE_STD_PERMISSIONS_RW),
      strings(b, ms::MOTION_OPERATE_STD_PERMISSIONS_X), strings(b, ms::MOTION_OPERATE_STD_PERMISSIONS_RWX)));
  scopes.push_back(comm::datalayer::CreateScope(
      b, b.CreateString("motion.manage"), b.CreateString("Motion manage"),
      b.CreateString("Full access for motion: Read and write access to all motion related datalayer nodes, execute "
                     "motion commands"),
      strings(b, ms::MOTION_MANAGE_STD_PERMISSIONS_R), strings(b, ms::MOTION_MANAGE_STD_PERMISSIONS_RW),
      strings(b, ms::MOTION_MANAGE_STD_PERMISSIONS_X), strings(b, ms::MOTION_MANAGE_STD_PERMISSIONS_RWX)));
  b.Finish(comm::datalayer::CreateScopes(b, b.CreateVector(scopes)));
  // The buffer can be read only after Finish, and b outlives the registerType call that uses the
  // variant.
  dl::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  const dl::DlResult r = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(r) < 0) {
    PMGR_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", r.toString());
  } else {
    PMGR_TRACE_MSG("%s", "Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderMgr::unregisterScopes() {
  if (m_provider == nullptr) {
    PMGR_TRACE_ERR("%s", "Provider not available");
    return;
  }
  const dl::DlResult r = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(r) < 0) {
    PMGR_TRACE_ERR("Deletion of scopes failed: '%s'", r.toString());
  } else {
    PMGR_TRACE_MSG("%s", "Deletion of scopes succeeded");
  }
}

// The return value says whether the list could be read, all whether it is complete. A missing node
// gives true with all false, so the caller asks again, while false ends the wait. Listed addresses
// not in m_nodes are ignored.
bool ProviderMgr::checkForAllNodes(dl::IClient* client, bool& all) {
  all = false;
  dl::Variant value;
  if (static_cast<int32_t>(client->readSync(NODE_LIST, &value, "")) < 0 || value.getType() != dl::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> listed;
  const char* const* table = value.getStringTable();
  for (std::size_t i = 0; table != nullptr && i < value.getCount(); ++i) listed.insert(table[i]);
  for (const NodeEntry& e : m_nodes) {
    if (listed.count(e.address) == 0) return true;
  }
  all = true;
  return true;
}

bool ProviderMgr::waitForAllNodes(std::uint32_t timeoutMs) {
  dl::IDataLayerFactory* factory = Frame::getInstance().getDatalayerFactory();
  std::unique_ptr<dl::IClient> client(factory != nullptr ? factory->createClient(CLIENT_ENDPOINT) : nullptr);
  if (!client) {
    PMGR_TRACE_ERR("%s", "Can't create client (to check, if all motion nodes are available)!");
    return false;
  }
  // A timeout below one period would give 0 attempts, and the unsigned decrement below would wrap
  // around instead of reaching 0.
  if (timeoutMs < NODE_CHECK_PERIOD_MS) return false;
  // 10000 ms at 200 ms gives 50 checks, each followed by a sleep; after the fiftieth sleep the
  // answer is false without another look. Time spent reading the list comes on top.
  std::uint32_t attempts = timeoutMs / NODE_CHECK_PERIOD_MS;
  for (;;) {
    bool all = false;
    if (!checkForAllNodes(client.get(), all)) return false;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(NODE_CHECK_PERIOD_MS));
    if (--attempts == 0) return false;
  }
}

}  // namespace motion::drivecmd::provider
