// The axis profile's provider: node registration, schemas, scopes and the
// wait for the broker's node list.

#include "comm/axisprofile/provider_mgr.h"

#include <flatbuffers/flatbuffers.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "provider/node_creators.h"
#include "scopes_generated.h"

namespace comm::axisprofile::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {
// Shared by registerScopes and unregisterScopes, which must name the same address.
constexpr const char* SCOPES_ADDRESS = "scopes/motion";

// The persistence service confines its paths to its root; the bundle's own
// schema folder lies outside it and is looked at directly.
// A node as the provider sees it: the request runs under the dispatch lock.
class LockedNode : public comm::datalayer::IProviderNode {
 public:
  // Keeps the address of the manager's mutex pointer, not the mutex itself, so a change of that
  // pointer takes effect at the next request without registering the nodes again.
  LockedNode(INodeBase* node, std::recursive_mutex* const* mutex) : m_node(node), m_mutex(mutex) {}
  void onCreate(const std::string& a, const Variant* d, const ResponseCallback& c) override {
    run([&] { m_node->onCreate(a, d, c); });
  }
  void onRemove(const std::string& a, const ResponseCallback& c) override { run([&] { m_node->onRemove(a, c); }); }
  void onBrowse(const std::string& a, const ResponseCallback& c) override { run([&] { m_node->onBrowse(a, c); }); }
  void onRead(const std::string& a, const Variant* d, const ResponseCallback& c) override {
    run([&] { m_node->onRead(a, d, c); });
  }
  void onWrite(const std::string& a, const Variant* d, const ResponseCallback& c) override {
    run([&] { m_node->onWrite(a, d, c); });
  }
  void onMetadata(const std::string& a, const ResponseCallback& c) override { run([&] { m_node->onMetadata(a, c); }); }

 private:
  template <typename F>
  void run(F&& f) {
    // The pointer is read once, so the null test and the lock use the same mutex. With no mutex
    // set the request runs unlocked. The mutex is recursive, so a handler may cause another
    // request on the same thread without blocking itself. Jobs given to startWorker run on their
    // own threads and don't hold this lock.
    std::recursive_mutex* mutex = *m_mutex;
    if (mutex == nullptr) return f();
    std::lock_guard<std::recursive_mutex> lock(*mutex);
    f();
  }
  INodeBase* m_node;
  std::recursive_mutex* const* m_mutex;
};

// An absolute path is tested with access() alone. A relative one is first put to the persistence
// service, if there is one, and then tested against the working directory.
bool fileExists(PersistenceHelperItf const* pst, const std::string& path) {
  // The persistence answers only for the configuration folders, and refuses
  // with an error trace what lies outside: the bundle's own schemas do.
  if (!path.empty() && path[0] == '/') return ::access(path.c_str(), R_OK) == 0;
  if (pst != nullptr && pst->PST_fileExists != nullptr && pst->PST_fileExists(pst->handle, &path)) return true;
  return ::access(path.c_str(), R_OK) == 0;
}
}  // namespace

ProviderMgr::ProviderMgr() = default;

// The order matters: worker jobs end first, then the provider that calls the wrappers, then the
// wrappers, and last the nodes they point to.
ProviderMgr::~ProviderMgr() {
  closeWorkers();
  // The provider's thread calls the nodes: it ends before they go.
  if (m_provider != nullptr && m_component != nullptr && m_component->getDataLayer() != nullptr) {
    m_provider->stop();
    delete m_provider;
  }
  m_provider = nullptr;
  m_registered.clear();
  // The manager owns the nodes handed to addNode, so nobody else may delete them.
  for (auto& entry : m_nodes) delete entry.node;
  m_nodes.clear();
}

void ProviderMgr::init(IAxisProfileComponent* component) {
  // A repeated call takes over the new component but keeps the existing nodes, so none is added
  // twice.
  m_component = component;
  if (!m_nodes.empty()) return;  // the handlers live as long as the manager
  // Just reserves capacity; a larger number of nodes still fits.
  m_nodes.reserve(149);
  m_systemCreator.addNodes(this);
  m_profilesCreator.addNodes(this);
}

// Takes ownership of the node. A null is stored as it is and makes run() return false later.
void ProviderMgr::addNode(const std::string& address, INodeBase* node) { m_nodes.push_back({address, node}); }

// Builds a new provider, registers each node with its schema, starts the provider and waits until
// the broker lists the nodes. Without a data layer it returns true and leaves the provider alone.
// A false result after the start does not undo it: the provider keeps running.
bool ProviderMgr::run() {
  if (m_component == nullptr) return false;
  for (const auto& entry : m_nodes)
    if (entry.node == nullptr) return false;
  comm::datalayer::IDataLayerFactory* factory = m_component->getDataLayer();
  if (factory == nullptr) return true;
  // On a repeated run the old provider must go before m_registered is cleared, because it was
  // given raw pointers to those wrappers.
  if (m_provider != nullptr) {
    m_provider->stop();
    delete m_provider;
    m_provider = nullptr;
  }
  m_provider = factory->createProvider("inproc:///tmp/datalayer/backend");
  if (m_provider == nullptr) return false;
  bool result = true;
  m_registered.clear();
  for (const auto& entry : m_nodes) {
    // Each wrapper has its own allocation, so the pointer given to the provider stays valid when
    // the vector grows.
    m_registered.push_back(std::make_unique<LockedNode>(entry.node, &m_dispatch));
    m_provider->registerNode(entry.address, m_registered.back().get());
    const char* bfbs = entry.node->getBfbsName();
    // registerTypes stands left of &&, so one failed schema doesn't keep the later ones from being
    // registered.
    if (bfbs != nullptr && *bfbs != '\0') result = registerTypes(bfbs, entry.address) && result;
  }
  registerScopes();
  m_provider->start();
  openWorkers();
  // The wait is on the left for the same reason: it takes place even when a schema has failed.
  return waitForAllNodes(factory) && result;
}

// Nodes and wrappers are kept, so run() can follow with a new provider. Having no provider or no
// data layer counts as success.
bool ProviderMgr::stop() {
  if (m_component == nullptr) return false;
  if (m_component->getDataLayer() == nullptr || m_provider == nullptr) return true;
  // Needs m_provider, so it has to come before the delete.
  unregisterScopes();
  m_provider->stop();
  delete m_provider;
  m_provider = nullptr;
  return true;
}

// Registers one schema file under the type address derived from the node's address. If the first
// path doesn't exist, a path relative to "bfbs/" is used, and that one is not tested here.
bool ProviderMgr::registerTypes(const std::string& bfbsName, const std::string& address) {
  PersistenceHelperItf const* pst = m_component != nullptr ? m_component->getPersistenceHelper() : nullptr;
  if (pst == nullptr) {
    APR_TRACE_ERR("PersistenceHelper missing! Can not register types at datalayer...");
    return false;
  }
  std::string base = m_component->getBundlePath();
  if (base.empty()) {
    base = fileExists(pst, "../../../../../public/bfbs/comm/axisprofile/" + bfbsName)
               ? "../../../../../public/bfbs/comm/axisprofile/"
               : "../../../../public/bfbs/comm/axisprofile/";
  }
  std::string path = base + "/bfbs/" + bfbsName;
  if (!fileExists(pst, path)) path = "bfbs/comm/axisprofile/" + bfbsName;
  APR_TRACE_MSG("path to bfbs file: %s", path.c_str());
  std::string type = address;
  for (size_t star; (star = type.find("/*")) != std::string::npos;) type.erase(star, 2);
  type = "types/" + type;
  // Result codes with the top bit set become negative as int32_t and count as failures.
  return m_provider != nullptr && static_cast<int32_t>(m_provider->registerType(type, path)) >= 0;
}

void ProviderMgr::registerScopes() {
  if (m_provider == nullptr) {
    APR_TRACE_ERR("Provider not available");
    return;
  }
  flatbuffers::FlatBufferBuilder builder;
  // Used by both the view and the operate scope; a new node that these two should read has to be
  // matched by one of these patterns.
  const std::vector<std::string> readable = {"axisprofile/system/boot-state", "axisprofile/system/boot-timeout",
                                             "axisprofile/system/opstate/actual", "axisprofile/profiles/*/state/**",
                                             "axisprofile/profiles/*/cfg/**"};
  // The builder calls among the arguments below finish before CreateScope opens its table, as
  // FlatBuffers requires; the order among them doesn't matter.
  auto strings = [&](const std::vector<std::string>& list) { return builder.CreateVectorOfStrings(list); };
  std::vector<flatbuffers::Offset<comm::datalayer::Scope>> scopes;
  scopes.push_back(comm::datalayer::CreateScope(
      builder, builder.CreateString("motion.view"), builder.CreateString("Motion view"),
      builder.CreateString("Read access to axisprofile related state and configuration datalayer nodes"),
      strings(readable), strings({}), strings({}), strings({})));
  scopes.push_back(comm::datalayer::CreateScope(
      builder, builder.CreateString("motion.operate"), builder.CreateString("Motion operate"),
      builder.CreateString("Read access to axisprofile related state and configuration datalayer nodes, execute "
                           "axisprofile commands with current configuration"),
      strings(readable), strings({}), strings({}), strings({"axisprofile/system/opstate/cmd/**"})));
  scopes.push_back(comm::datalayer::CreateScope(
      builder, builder.CreateString("motion.manage"), builder.CreateString("Motion manage"),
      builder.CreateString("Full access for axisprofile: Read and write access to all axisprofile related datalayer "
                           "nodes, execute axisprofile commands"),
      strings({}), strings({}), strings({}), strings({"axisprofile/**"})));
  builder.Finish(comm::datalayer::CreateScopes(builder, builder.CreateVector(scopes)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const DlResult result = m_provider->registerType(SCOPES_ADDRESS, value);
  if (static_cast<int32_t>(result) >= 0)
    APR_TRACE_MSG("Creation of scopes at datalayer/security/scopes succeeded");
  else
    APR_TRACE_ERR("Creation of scopes at datalayer/security/scopes failed : '%s'", result.toString());
}

void ProviderMgr::unregisterScopes() {
  if (m_provider == nullptr) {
    APR_TRACE_ERR("Provider not available");
    return;
  }
  const DlResult result = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(result) >= 0)
    APR_TRACE_MSG("Deletion of scopes succeeded");
  else
    APR_TRACE_ERR("Deletion of scopes failed: '%s'", result.toString());
}

// Two results: the return value tells whether the node list could be read, and found whether it
// holds each of our addresses. Entries that belong to others are ignored.
bool ProviderMgr::checkForAllNodes(comm::datalayer::IClient* client, bool& found) {
  found = false;
  Variant list;
  const DlResult result = client->readSync("datalayer/nodes", &list, "");
  if (static_cast<int32_t>(result) < 0 || list.getType() != VariantType::ARRAY_STRING) return false;
  std::set<std::string> listed;
  const char* const* table = list.getStringTable();
  for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) listed.insert(table[i]);
  found = true;
  for (const auto& entry : m_nodes) {
    if (listed.count(entry.address) == 0) {
      found = false;
      break;
    }
  }
  return true;
}

// Blocks the caller for up to m_waitRounds pauses plus the time of the reads. If the rounds run
// out, or are set to 0, the result is false.
bool ProviderMgr::waitForAllNodes(comm::datalayer::IDataLayerFactory* factory) {
  comm::datalayer::IClient* client = factory->createClient("inproc:///tmp/datalayer/frontend");
  if (client == nullptr) return false;
  bool found = false;
  for (uint32_t round = 0; round < m_waitRounds; ++round) {
    // A failed read ends the wait at once and is not retried, so found is then still false.
    if (!checkForAllNodes(client, found) || found) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(m_waitPauseMs));
  }
  delete client;
  return found;
}

// The caller must hold m_workerMutex. A set done flag means the job has returned, so that join is
// short, whereas all = true waits for jobs still running.
void ProviderMgr::reapWorkers(bool all) {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (all || it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

// On false the job has been dropped without running, so the caller still has to answer its
// request. Each start also clears away the workers that have finished.
bool ProviderMgr::startWorker(const char* threadName, std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  if (!m_workersOpen) return false;
  reapWorkers(false);
  // Shared by the list entry and the thread, so the flag stays valid whichever of them goes first.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Copied into a string because the thread may read the name after the caller's pointer has
  // become invalid.
  std::string name = threadName != nullptr ? threadName : "axsprof.worker";
  m_workers.push_back({std::thread([job = std::move(job), done, name] {
                         // Linux allows 15 characters plus the terminator and rejects a longer
                         // name, hence the cut.
                         pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                         // An exception that leaves the job would end the process, so the job must
                         // handle its own.
                         job();
                         done->store(true);
                       }),
                       done});
  return true;
}

// Must not be called from a worker, which would then have to join itself.
void ProviderMgr::closeWorkers() {
  std::list<Worker> running;
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_workersOpen = false;
    // The list is taken over under the lock but joined outside it. A job that calls startWorker
    // meanwhile can get the mutex and receives false, where joining under the lock would deadlock.
    // Closing first makes sure that no worker is added after the swap.
    running.swap(m_workers);
  }
  for (auto& worker : running)
    if (worker.thread.joinable()) worker.thread.join();
}

// Called by run(), so that jobs are accepted again after an earlier closeWorkers.
void ProviderMgr::openWorkers() {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  m_workersOpen = true;
}

}  // namespace comm::axisprofile::provider
