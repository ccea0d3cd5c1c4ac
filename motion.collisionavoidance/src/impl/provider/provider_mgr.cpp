/*
 * Publishes the collision avoidance nodes on the Data Layer and withdraws them again. The
 * constructor creates the nodes, and run makes a provider, registers nodes, types and scopes,
 * starts it and waits until a client sees the addresses. stop removes the scopes and deletes the
 * provider. m_nodes owns the nodes while the provider works with plain pointers to them, so the
 * provider has to go first. A root path for the type files has to be set with init before run.
 */
#include "motion/collision_avoidance/provider_mgr.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "scopes_generated.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/collision_avoidance/nodes.h"

namespace motion::collision_avoidance {

const std::string COLLISION_AVOIDANCE_BASE_NODE_URI = "motion/collision-avoidance";
// The parts begin with a slash so that they can be appended to the base as they are:
// "motion/collision-avoidance" + "/collision-guard-state".
const std::string COLLISION_AVOIDANCE = "/collision-avoidance";
const std::string COLLISION_GUARD_STATE = "/collision-guard-state";

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
constexpr const char* CLIENT_CONNECTION = "inproc:///tmp/datalayer/frontend";
constexpr const char* NODE_LIST_ADDRESS = "datalayer/nodes";
constexpr const char* SCOPES_ADDRESS = "scopes/motion";
constexpr std::uint32_t NODE_CHECK_INTERVAL_MS = 50;
}

ProviderMgr::ProviderMgr() {
  addNode(COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_AVOIDANCE, new NodeCollisionAvoidance(this));
  addNode(COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_GUARD_STATE, new NodeCollisionGuardState(this));
}

ProviderMgr::~ProviderMgr() {
  // The nodes belong to this class, but the provider is not deleted here. stop has to run before,
  // because the provider still holds pointers to these nodes.
  for (NodeEntry& e : m_nodes) delete e.node;
}

void ProviderMgr::init(const std::string& rootPath) { m_rootPath = rootPath; }

// Takes over ownership of the node. A node added after run is not known to the provider until run
// is called again.
void ProviderMgr::addNode(const std::string& address, INodeBase* node) { m_nodes.push_back({address, node}); }

bool ProviderMgr::registerTypes(const std::string& bfbsFile, const std::string& address) {
  // Built in the same way as in NodeBase::createTypeString, whose result the metadata refers to;
  // change both together.
  std::string typeAddress = address;
  for (auto at = typeAddress.find("/*"); at != std::string::npos; at = typeAddress.find("/*")) {
    typeAddress.erase(at, 2);
  }
  typeAddress = "types/" + typeAddress;
  std::string path;
  // An absolute path is used as it is. Otherwise an empty root means a path below the working
  // directory, and a root such as "/opt/app" gives "/opt/app/bfbs/collisionAvoidance.bfbs".
  if (bfbsFile.size() > 1 && bfbsFile[0] == '/') {
    path = bfbsFile;
  } else if (m_rootPath.empty()) {
    const std::string relative = "bfbs/motion/collision_avoidance/" + bfbsFile;
    char resolved[PATH_MAX];
    // realpath fails for a file that does not exist, so a missing file is noticed here. In the
    // other two cases it can show up no earlier than in registerType.
    if (::realpath(relative.c_str(), resolved) == nullptr) {
      CA_TRACE_ERR("The path '%s' cannot be resolved to an absolute path. errno: %s", bfbsFile.c_str(),
                   std::strerror(errno));
      return false;
    }
    path = resolved;
  } else {
    path = m_rootPath + "/bfbs/" + bfbsFile;
  }
  CA_TRACE_MSG("path to bfbs file: %s", path.c_str());
  if (static_cast<int32_t>(m_provider->registerType(typeAddress, path)) < 0) {
    CA_TRACE_ERR("Could not register type for file %s!", path.c_str());
    return false;
  }
  return true;
}

bool ProviderMgr::run() {
  for (const auto& e : m_nodes) {
    // The nodes are checked before a provider is made, so a null node fails without having
    // registered anything.
    if (e.node == nullptr) {
      CA_TRACE_ERR("Nullptr for node with address %s", e.address.c_str());
      return false;
    }
  }
  comm::datalayer::IDataLayerFactory* factory = ExtDepMgr::getInstance().getDatalayerFactory();
  // Running without a Data Layer is allowed: no factory means that nothing is published, and this
  // counts as success.
  if (factory == nullptr) return true;
  // A repeated run starts from a new provider; deleting the old one ends its registrations, so the
  // addresses are free again.
  delete m_provider;
  m_provider = factory->createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    CA_TRACE_ERR("DlFactory does not provide a provider");
    return false;
  }
  for (const auto& e : m_nodes) {
    const comm::datalayer::DlResult r = m_provider->registerNode(e.address, e.node);
    // On a failure the provider stays in m_provider with what was registered so far; stop or the
    // next run cleans it up.
    if (static_cast<int32_t>(r) < 0) {
      CA_TRACE_ERR("Failed to register the node address %s with error %s", e.address.c_str(), r.toString());
      return false;
    }
    const std::string& bfbs = e.node->getBfbsPath();
    if (!bfbs.empty() && !registerTypes(bfbs, e.address)) {
      CA_TRACE_ERR("Can't register type of node %s (%s)", e.address.c_str(), bfbs.c_str());
      return false;
    }
  }
  // A failure in here is traced but does not make run fail: the nodes are published without the
  // scopes.
  registerScopes();
  // Started after the registrations, so nodes, types and scopes are in place when it begins to
  // serve.
  m_provider->start();
  if (m_nodes.empty()) return true;
  return waitForAllNodes(10000);
}

bool ProviderMgr::stop() {
  if (ExtDepMgr::getInstance().getDatalayerFactory() != nullptr) {
    if (m_provider == nullptr) return true;
    // Has to come before the deletion, because the scopes are withdrawn through m_provider.
    unregisterScopes();
    delete m_provider;  // its deletion ends its registrations
  }
  m_provider = nullptr;
  return true;
}

void ProviderMgr::registerScopes() {
  if (m_provider == nullptr) {
    CA_TRACE_ERR("Provider not available");
    return;
  }
  const std::vector<std::string> nodes = {COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_AVOIDANCE,
                                          COLLISION_AVOIDANCE_BASE_NODE_URI + COLLISION_GUARD_STATE};
  const auto scope = [](const char* id, const char* name, const char* description) {
    auto s = std::make_unique<comm::datalayer::ScopeT>();
    s->identifier = id;
    s->name = name;
    s->description = description;
    return s;
  };
  comm::datalayer::ScopesT scopes;
  scopes.scopes.push_back(
      scope("motion.view", "Motion view", "Read access to motion related state and configuration datalayer nodes"));
  // back() is the scope just added, so its permissions must be set before the next push_back.
  scopes.scopes.back()->permissionsR = nodes;
  scopes.scopes.push_back(scope("motion.operate", "Motion operate",
                                "Read access to motion related state and configuration datalayer nodes, execute "
                                "motion commands with current configuration"));
  scopes.scopes.back()->permissionsRW = nodes;
  scopes.scopes.push_back(scope("motion.manage", "Motion manage",
                                "Full access for motion: Read and write access to all motion related datalayer "
                                "nodes, execute motion commands"));
  // This scope works with a pattern and the two above with a list, so a new node has to be added
  // to nodes for them but not for this one.
  scopes.scopes.back()->permissionsRWX = {"motion/**"};
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::Scopes::Pack(builder, &scopes));
  comm::datalayer::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // The scopes are registered like a type, but with the packed buffer as the value instead of a
  // file path. unregisterScopes must use the same address.
  const comm::datalayer::DlResult r = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(r) < 0) {
    CA_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", r.toString());
  } else {
    CA_TRACE_MSG("Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderMgr::unregisterScopes() {
  if (m_provider == nullptr) {
    CA_TRACE_ERR("Provider not available");
    return;
  }
  const comm::datalayer::DlResult r = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(r) < 0) {
    CA_TRACE_ERR("Deletion of scopes failed: '%s'", r.toString());
  } else {
    CA_TRACE_MSG("Deletion of scopes succeeded");
  }
}

// Two results are given: the return value says whether the node list could be read, and allFound
// whether the addresses are in it. A failed read leaves allFound false.
bool ProviderMgr::checkForAllNodes(comm::datalayer::IClient& client, bool& allFound) {
  allFound = false;
  comm::datalayer::Variant list;
  if (static_cast<int32_t>(client.readSync(NODE_LIST_ADDRESS, &list, "")) < 0 ||
      list.getType() != comm::datalayer::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> present;
  const char* const* texts = list.getStringTable();
  for (std::size_t i = 0; texts != nullptr && i < list.getCount(); ++i) {
    if (texts[i] != nullptr) present.insert(texts[i]);
  }
  allFound = true;
  // One missing address turns the result false for good; with no nodes at all it stays true.
  for (const NodeEntry& e : m_nodes) allFound = allFound && present.count(e.address) != 0;
  return true;
}

bool ProviderMgr::waitForAllNodes(std::uint32_t timeoutMs) {
  comm::datalayer::IDataLayerFactory* factory = ExtDepMgr::getInstance().getDatalayerFactory();
  std::unique_ptr<comm::datalayer::IClient> client(factory != nullptr ? factory->createClient(CLIENT_CONNECTION)
                                                                      : nullptr);
  if (client == nullptr) return false;
  bool allFound = false;
  // 10000 ms give 10000 / 50 = 200 checks, and the time for reading comes on top. A timeout below
  // 50 ms gives zero checks and thus false.
  for (std::uint32_t n = timeoutMs / NODE_CHECK_INTERVAL_MS; n > 0; --n) {
    // A failed read ends the wait just as success does; it is not tried again, and allFound is
    // false then.
    if (!checkForAllNodes(*client, allFound) || allFound) break;
    // sleep_for goes on for the remaining time after a signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(NODE_CHECK_INTERVAL_MS));
  }
  return allFound;
}

}  // namespace motion::collision_avoidance
