// Publishes a fixed set of motion nodes on the data layer and reports success only once a client
// can see them listed. The constructor builds the node table, init() supplies the schema folder,
// and run() creates the provider, registers types, nodes and scopes, starts it and then polls the
// node list. The nodes belong to this object while the provider gets raw pointers to them, so the
// provider has to go first on shutdown. init() must come before run(), which refuses an empty
// path; stop() undoes run() and leaves the node table intact for another run().
#define ROBOTICS_TRACE_FILE "impl/provider/provider_manager"
#include "motion/robotics/provider/provider_manager.h"

#include <chrono>
#include <set>
#include <thread>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/provider/nodes.h"
#include "scopes_generated.h"

namespace motion::robotics::provider {

namespace dl = comm::datalayer;

namespace {
constexpr const char* PROVIDER_ENDPOINT = "inproc:///tmp/datalayer/backend";
constexpr const char* CLIENT_ENDPOINT = "inproc:///tmp/datalayer/frontend";
constexpr const char* SCOPES_ADDRESS = "scopes/motion";
// Serves both as the pause between two polls and as the divisor that turns a timeout into a number
// of polls, so changing it keeps the total waiting time roughly the same.
constexpr std::uint32_t POLL_MS = 200;
const std::vector<std::string> READ_PATTERNS = {"motion/state/**", "motion/axs/*/state/**", "motion/kin/*/state/**",
                                                "motion/cfg/**",   "motion/axs/*/cfg/**",   "motion/kin/*/cfg/**"};
}  // namespace

// The factory is only stored here; a null one is reported by run(), not by construction. The point
// nodes share one collection manager, and one FbHelper instance serves every node in the table.
ProviderManager::ProviderManager(dl::IDataLayerFactory* factory) : m_dataLayerFactory(factory) {
  const auto* helper =
      dynamic_cast<const core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  std::shared_ptr<const point_collection::IPointCollectionManager> mgr = Frame::getInstance().getPointCollectionManager();
  const std::shared_ptr<const IFbHelper> fbHelper = std::make_shared<const FbHelper>();
  m_nodes.push_back({cfg::KIN_CFG_POINT_COLLECTION, std::make_unique<PointCollectionNode>(
                                   "This is the point collection of a kinematic.", mgr, fbHelper, helper)});
  m_nodes.push_back({cfg::KIN_CFG_POINT_WILDCARD, std::make_unique<PointNode>("This is a point.", mgr, fbHelper, helper)});
  m_nodes.push_back({kin_cmds::CMD_MOVE_TO_POINT_DIRECT, std::make_unique<CmdMoveToPointDirectNode>(
                                   "This is the kinematic command, that moves to a specified point without care for the path.",
                                   fbHelper, helper)});
  m_nodes.push_back({kin_cmds::CMD_MOVE_TO_POINT_LINEAR, std::make_unique<CmdMoveToPointLinNode>(
                                   "This is the kinematic command, that moves linearly to a specified point.", fbHelper,
                                   helper)});
}

ProviderManager::~ProviderManager() {
  // The provider holds raw pointers into m_nodes, so it is stopped and deleted before the nodes
  // are destroyed.
  stop();
  m_nodes.clear();
}

void ProviderManager::init(const std::string& bfbsPath) { m_bfbsPath = bfbsPath; }

bool ProviderManager::run() {
  ROBOTICS_TRACE_MSG("%s", "Run motion.robotics provider manager...");
  if (m_dataLayerFactory == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Encountered invalid datalayer factory!");
    return false;
  }
  if (m_bfbsPath.empty()) {
    ROBOTICS_TRACE_ERR("%s", "Bundle path for robotics is empty!");
    return false;
  }
  // Checked before any provider exists, so a missing node ends the run without anything to tear
  // down.
  for (const NodeEntry& e : m_nodes) {
    if (!e.node) {
      ROBOTICS_TRACE_ERR("No provider node for address \"%s\" available (out-of-memory)", e.address.c_str());
      return false;
    }
  }
  // A second run() replaces the provider but keeps the node objects, which are then registered
  // again with the new one.
  if (m_provider != nullptr) {
    ROBOTICS_TRACE_MSG("%s", "Recreate datalayer provider...");
    m_provider->stop();
    delete m_provider;
    m_provider = nullptr;
  }
  m_provider = m_dataLayerFactory->createProvider(PROVIDER_ENDPOINT);
  if (m_provider == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Can't create datalayer provider!");
    return false;
  }
  registerFlatbufferTypes();
  for (const NodeEntry& e : m_nodes) {
    // A negative result means failure. The provider keeps no ownership: get() hands out a plain
    // pointer and the table's unique_ptr stays responsible for the node.
    if (static_cast<int32_t>(m_provider->registerNode(e.address, e.node.get())) < 0) {
      ROBOTICS_TRACE_ERR("Failed to register the node address %s", e.address.c_str());
      return false;
    }
  }
  registerScopes();
  m_provider->start();
  // Starting is not taken as proof of success; the result of run() depends on the addresses
  // showing up in the node list within ten seconds.
  return waitForAllNodes(10000);
}

void ProviderManager::stop() {
  // Makes repeated calls harmless, including the one from the destructor after an explicit stop().
  if (m_provider == nullptr) return;
  // Needs a live provider, hence before the delete below.
  unregisterScopes();
  m_provider->stop();
  delete m_provider;
  m_provider = nullptr;
}

void ProviderManager::registerFlatbufferTypes() {
  const std::pair<const char*, const char*> types[] = {
      {cfg::TYPES_KIN_CFG_POINT_COLLECTION, "pointCollection.bfbs"},
      {cfg::TYPES_KIN_CFG_POINT_COLLECTION_POINT, "point.bfbs"},
      {kin_cmds::TYPES_KIN_CMD_MOVE_TO_POINT_DIRECT, "cmdKinMoveToPointData.bfbs"},
      {kin_cmds::TYPES_KIN_CMD_MOVE_TO_POINT_LINEAR, "cmdKinMoveToPointData.bfbs"},
  };
  for (const auto& [type, file] : types) {
    // Plain concatenation: the path given to init() must end with a separator. With "/a/b" the
    // result would be "/a/bpoint.bfbs", with "/a/b/" it is "/a/b/point.bfbs".
    const std::string path = m_bfbsPath + file;
    // A type that fails to register is only traced; the loop goes on and run() is not told.
    if (static_cast<int32_t>(m_provider->registerType(type, path)) < 0) {
      ROBOTICS_TRACE_ERR("motion.robotics provider manager could not register type for file %s!", path.c_str());
    }
  }
}

void ProviderManager::registerScopes() {
  if (m_provider == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Provider not available");
    return;
  }
  flatbuffers::FlatBufferBuilder b(1024);
  auto strings = [&b](const std::vector<std::string>& list) { return b.CreateVectorOfStrings(list); };
  const std::vector<std::string> none;
  // These offsets are relative to the builder b, so they are meaningful only together with it and
  // must end up in the same buffer.
  std::vector<flatbuffers::Offset<dl::Scope>> scopes;
  // The four pattern lists are told apart by position alone. Read patterns go into the first and
  // stay empty elsewhere; the scopes below put command patterns and the full-access pattern into
  // the last.
  scopes.push_back(dl::CreateScope(
      b, b.CreateString("motion.view"), b.CreateString("Motion view"),
      b.CreateString("Read access to motion related state and configuration datalayer nodes"), strings(READ_PATTERNS),
      strings(none), strings(none), strings(none)));
  scopes.push_back(dl::CreateScope(
      b, b.CreateString("motion.operate"), b.CreateString("Motion operate"),
      b.CreateString("Read access to motion related state and configuration datalayer nodes, execute motion commands "
                     "with current configuration"),
      strings(READ_PATTERNS), strings(none), strings(none),
      strings({"motion/cmd/**", "motion/axs/*/cmd/**", "motion/kin/*/cmd/**"})));
  scopes.push_back(dl::CreateScope(
      b, b.CreateString("motion.manage"), b.CreateString("Motion manage"),
      b.CreateString("Full access for motion: Read and write access to all motion related datalayer nodes, execute "
                     "motion commands"),
      strings(none), strings(none), strings(none), strings({"motion/**"})));
  b.Finish(dl::CreateScopes(b, b.CreateVector(scopes)));
  dl::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // Scopes use the same registerType() call as schemas, but with a finished buffer in place of a
  // file path. Failure is traced and does not stop run().
  const dl::DlResult r = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(r) < 0) {
    ROBOTICS_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", r.toString());
  } else {
    ROBOTICS_TRACE_MSG("%s", "Creation of scopes at datalayer/security/scopes succeeded");
  }
}

void ProviderManager::unregisterScopes() {
  if (m_provider == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Provider not available");
    return;
  }
  const dl::DlResult r = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(r) < 0) {
    ROBOTICS_TRACE_ERR("Deletion of scopes failed: '%s'", r.toString());
  } else {
    ROBOTICS_TRACE_MSG("%s", "Deletion of scopes succeeded");
  }
}

// The return value says whether the list could be read, allFound whether it was complete. On a
// failed read allFound keeps the caller's value.
bool ProviderManager::checkForAllNodes(dl::IClient* client, bool& allFound) {
  dl::Variant value;
  if (static_cast<int32_t>(client->readSync("datalayer/nodes", &value, "")) < 0 || value.getType() != dl::VariantType::ARRAY_STRING) {
    return false;
  }
  std::set<std::string> listed;
  const char* const* table = value.getStringTable();
  // The names are copied into a set for lookup by exact string, so an address must be listed
  // precisely as it was registered, wildcards included. A null table leaves the set empty.
  for (std::size_t i = 0; table != nullptr && i < value.getCount(); ++i) listed.insert(table[i]);
  allFound = true;
  for (const NodeEntry& e : m_nodes) {
    if (listed.count(e.address) == 0) {
      allFound = false;
      break;
    }
  }
  return true;
}

bool ProviderManager::waitForAllNodes(std::uint32_t timeoutMs) {
  std::unique_ptr<dl::IClient> client(m_dataLayerFactory->createClient(CLIENT_ENDPOINT));
  if (!client) {
    ROBOTICS_TRACE_WARN("%s", "motion.robotics provider manager failed to create datalayer client");
    return false;
  }
  bool allFound = false;
  // 10000 ms at 200 ms per poll gives 50 polls. A timeout below 200 divides to 0, so nothing is
  // polled and the result is false.
  for (std::uint32_t polls = timeoutMs / POLL_MS; polls > 0; --polls) {
    // An unreadable list ends the wait at once instead of being retried; allFound is still false
    // then.
    if (!checkForAllNodes(client.get(), allFound) || allFound) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
  }
  return allFound;
}

}  // namespace motion::robotics::provider
