// The data-layer system of one process: context, factory, broker and the
// parts around them, created by start or on first use and released by
// stop in order.

#include "comm/datalayer/datalayer_system.h"

#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "broker.h"
#include "broker_provider.h"
#include "broker_settings.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/flatc.h"
#include "trace.h"
#include "persistence_param_generated.h"
#include "server_settings_generated.h"

#include "comm/datalayer/persistence_helper.h"
#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"
#include "realtime_broker.h"
#include "shared_memory_ledger.h"
#include "server_curvemq.h"
#include "server_settings_provider.h"
#include "rt_debug.h"
#include "check_operation_provider.h"
#include "load_save_provider.h"
#include "scope_provider.h"
#include "server_dir_provider.h"
#include "watchlist_provider.h"
#include "util_flatc_provider.h"
#include "c2c_main.h"
#include "sysnode_util.h"
#include "token_codec.h"
#include "token_generated.h"

#define SYSTEM_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)
#define SYSTEM_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)

// Defined only by test programs.
extern "C" void nodebus_default_system_options(comm::datalayer::DatalayerSystemOptions* options)
    __attribute__((weak));

namespace comm::datalayer {

namespace {

// Deletes an owned part and leaves its pointer null.
template <typename T>
void release(T*& part) {
  // The member is cleared before the delete, so a destructor that reaches back to the system finds
  // null rather than a half-destroyed part. A part that was not created stays null, and deleting
  // null does nothing.
  T* gone = part;
  part = nullptr;
  delete gone;
}

}  // namespace

namespace detail {
// Defined with the compliance checker.
[[gnu::visibility("hidden")]] void registerComplianceRules() noexcept;
[[gnu::visibility("hidden")]] void deleteComplianceChecker(ComplianceChecker* checker) noexcept;
}  // namespace detail


// Null while no broker runs. The check belongs to the broker's communication, so the pointer must
// not be kept beyond the broker's release in stop.
TokenScopeCheck* DatalayerSystem::scopeCheck() const {
  return m_broker ? &m_broker->getCommunication().getScopeCheck() : nullptr;
}

namespace {

// Whether a file, or the files of a folder, of the configuration are those
// of the active one, byte for byte.
bool sameAsActive(const PersistenceHelper& helper, const Variant& param, const std::string& relative) {
  std::string named;
  std::string active;
  // An empty Variant names the active configuration. A path that cannot be resolved counts as a
  // difference, so the caller then asks for the rights instead of skipping the check.
  if (static_cast<int32_t>(helper.getAbsolutePath(param, relative, named)) < 0 ||
      static_cast<int32_t>(helper.getAbsolutePath(Variant(), relative, active)) < 0) {
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code error;
  // Collects file contents by name. A single file goes under the empty key and a folder's files
  // under their own names, without descending into subfolders. A path that is neither leaves the
  // map empty, so a part absent on both sides compares as equal.
  const auto contents = [&](const std::string& path, std::map<std::string, std::string>& out) {
    if (fs::is_regular_file(path, error)) return FileSystemHelper::readFileAsString(path, out[""]);
    if (!fs::is_directory(path, error)) return true;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      if (!entry.is_regular_file(error)) continue;
      if (!FileSystemHelper::readFileAsString(entry.path().string(), out[entry.path().filename().string()])) {
        return false;
      }
    }
    // A folder that cannot be opened gives an empty iteration with the error set. Returning false
    // keeps it from passing as an empty folder.
    return !error;
  };
  std::map<std::string, std::string> left;
  std::map<std::string, std::string> right;
  return contents(named, left) && contents(active, right) && left == right;
}

}  // namespace

// Decides whether the token of a request covers what a load of param would change, without loading
// anything. It compares the configuration to be loaded with the present state part by part, so
// that unchanged parts need no rights. The first node that is refused ends the check, with its
// diagnosis in error.
bool DatalayerSystem::mayLoad(IProvider* provider, const Variant& param, Variant& error) {
  const Variant* record = provider != nullptr ? provider->getToken() : nullptr;
  const Token* token = record != nullptr ? readToken(*record) : nullptr;
  // As at the scope node: a request without token record comes from a
  // process of the host, which changes everything one by one as well.
  const TokenScopeCheck* scopes = scopeCheck();
  // A token without a scope section passes as well, and so does each request while no broker, and
  // with it no scope check, exists.
  if (token == nullptr || token->scope() == nullptr || scopes == nullptr) return true;
  const TokenScopeCheck& check = *scopes;
  PersistenceHelper* helper = persistenceHelper();
  const auto refuse = [&](const std::string& node) {
    error = sysnodes::diagnosis(kAccessDiagnosisCode,
                                "the load would change '" + node + "', which the token may not change");
    return false;
  };
  // A part that a load replaces whole: write, create and remove on its node.
  const auto mayReplace = [&](const std::string& node) {
    // All three rights are needed because replacing a part can alter, add and drop entries. A
    // token with write and create but without remove is refused.
    const TokenScopeCheck::Allowed allowed = check.getAllowed(node, token);
    return allowed.write && allowed.create && allowed.remove;
  };
  ScopeProvider* scopeNode = m_broker ? m_broker->getCommunication().getScopeNode() : nullptr;
  // The scope node fills error itself, so its refusal is passed on as it is.
  if (scopeNode != nullptr && !scopeNode->mayLoad(param, helper, error)) return false;
  bool settingsChange = false;
  {
    // The lock keeps releaseSettings from taking the object away between the null test and the
    // call. Only the answer leaves the block, so the rights are looked up without the lock.
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    settingsChange = m_serverSettings != nullptr && m_serverSettings->loadChanges(param);
  }
  if (settingsChange && !check.getAllowed(kServerSettingsAddress, token).write) return refuse(kServerSettingsAddress);
  if (m_watchlists) {
    const std::string base = "datalayer/watchlists";
    const WatchlistProvider::Changes changes = m_watchlists->loadChanges(param, helper);
    // Lists that exist are checked at their own nodes: dropping a list "a" needs remove on
    // "datalayer/watchlists/a", and overwriting it needs write there. New lists have no node yet,
    // so one create right on the base covers them all.
    for (const std::string& name : changes.removed) {
      if (!check.getAllowed(base + "/" + name, token).remove) return refuse(base + "/" + name);
    }
    for (const std::string& name : changes.replaced) {
      if (!check.getAllowed(base + "/" + name, token).write) return refuse(base + "/" + name);
    }
    if (!changes.added.empty() && !check.getAllowed(base, token).create) return refuse(base);
  }
  if (helper == nullptr) return true;
  // The other parts take what the folder holds for them; the debug
  // channels also go when it holds none, and the reverse connections are
  // replaced whenever the forwards are loaded.
  constexpr const char* kRemotes = "datalayer/remotes/remote_config.json";
  // One row per remaining part: the path inside the configuration folder, the node whose rights
  // are asked, whether a load clears the part when the folder lacks it, and the file whose load
  // replaces it, if that is not its own.
  struct Part {
    const char* file;
    const char* node;
    bool emptiedWithoutFile;
    const char* loadedWith;
  };
  static const Part parts[] = {
      {"datalayer/subscriptions/settings.json", "datalayer/subscriptions/settings", false, nullptr},
      {"datalayer/realtime_settings.json", RealtimeBroker::CONFIG_NODE_ADDR, false, nullptr},
      {"datalayer/debug", "datalayer/debug", true, nullptr},
      {kRemotes, "devices/remotes", false, nullptr},
      {"datalayer/reverse-connections/reverse-connections.json", "datalayer/reverse-connections", false, kRemotes},
  };
  const Variant active;
  for (const Part& part : parts) {
    // For a part with loadedWith, its own file does not count: what matters is that the other file
    // exists in both configurations. If both hold remote_config.json but only the active one holds
    // reverse-connections.json, the comparison finds a difference and the rights on
    // "datalayer/reverse-connections" are asked.
    const bool there = part.loadedWith != nullptr
                           ? helper->fileExists2(param, part.loadedWith) && helper->fileExists2(active, part.loadedWith)
                           : helper->fileExists2(param, part.file) || helper->directoryExists2(param, part.file);
    // Covers the part that vanishes: with "datalayer/debug" only in the active configuration,
    // there is false and held is true, so clearing the channels still needs the rights.
    const bool held = part.emptiedWithoutFile &&
                      (helper->fileExists2(active, part.file) || helper->directoryExists2(active, part.file));
    // A folder that holds the part as the active configuration does gives
    // back what was saved.
    if ((there || held) && !sameAsActive(*helper, param, part.file) && !mayReplace(part.node)) {
      return refuse(part.node);
    }
  }
  return true;
}

// Runs once the broker has started and before the first loadConfig, which fills the watchlists
// made here. Each node gets a provider of its own, and stop releases the three objects while the
// factory and the broker still exist.
void DatalayerSystem::createSystemNodes(Factory* factory) {
  IProvider* intern = factory->createProvider("intern");
  m_loadSave = new LoadSaveProvider(intern, this);
  WatchlistLimits watchlistLimits;
  watchlistLimits.maxCount = m_options.watchlistMaxCount;
  watchlistLimits.maxItems = m_options.watchlistMaxItems;
  watchlistLimits.maxItemBytes = m_options.watchlistMaxItemBytes;
  m_watchlists = new WatchlistProvider(factory->createProvider("intern"), "datalayer/watchlists",
                                                     watchlistLimits);
  // Its tasks work in private folders below the work folder.
  FlatcLimits limits;
  limits.maxRunning = m_options.flatcMaxRunning;
  limits.maxTasks = m_options.flatcMaxTasks;
  m_flatc = new UtilFlatcProvider(factory->createProvider("intern"), factory->createClient("intern"), limits);
}

namespace {

void sleepMs(uint32_t ms) {
  // The nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000
  // ns. A signal ends nanosleep early, and the loop then goes on with the remaining time only.
  timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace

namespace {

// What systems made without options of their own take (those of
// DLR_systemCreate among them): the product's defaults, or what a test
// program's hook gives (it shortens the waits and picks free ports).
DatalayerSystemOptions defaultOptions() {
  DatalayerSystemOptions options;
  // A weak symbol that no one defines has a null address, so the test is required before the call.
  if (nodebus_default_system_options != nullptr) nodebus_default_system_options(&options);
  return options;
}

}  // namespace

DatalayerSystem::DatalayerSystem(const std::string& basePath) : DatalayerSystem(basePath, defaultOptions()) {}

DatalayerSystem::DatalayerSystem(const std::string& basePath, DatalayerSystemOptions options)
    : m_basePath(basePath),
      m_datalayerCItf(getDatalayerCItf(this)),
      m_flatbuffersCItf(getFlatbuffersCItf()),
      m_options(std::move(options)) {
  detail::registerComplianceRules();
  // The broker, the factory and the shared memory ledger all work with this path, so it has to be
  // settled before start.
  if (m_basePath.empty()) {
    m_basePath = getTmpPath();
  }
}

// The helper is deleted after stop because stop itself calls persistenceHelper(), which would
// create a new one on demand. The converter and the helper outlive a stop and go only here.
DatalayerSystem::~DatalayerSystem() {
  stop(false);
  release(m_factory);
  release(m_jsonConverter);
  release(m_persistenceHelper);
  detail::deleteComplianceChecker(m_complianceChecker);
  m_complianceChecker = nullptr;
}

std::string DatalayerSystem::getTmpPath() const {
  std::error_code error;
  // With an error code the call reports a failure instead of throwing. Trailing slashes are cut,
  // "/var/tmp/" becoming "/var/tmp", while a plain "/" stays.
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error || path.empty()) path = "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

namespace {

// Merges two sources. Values from getSetting need a settings object, since without one they are 0.
// For the ports a given option wins over the setting, and the limits without a setting fall back
// to the defaults of BrokerSettings.
BrokerSettings settingsOfSystem(const DatalayerSystem& system, const DatalayerSystemOptions& options) {
  using S = DatalayerSystem;
  BrokerSettings settings;
  settings.serverIdlePingTimeout = system.getSetting(S::serverIdlePingTimeout);
  settings.serverWaitResponseTimeout = system.getSetting(S::serverWaitResponseTimeout);
  settings.serverMaxMessageSize = system.getSetting(S::serverMaxMessageSize);
  settings.tcpPortFrontend = options.tcpPortFrontend.value_or(system.getSetting(S::tcpPortFrontend));
  settings.tcpPortBackend = options.tcpPortBackend.value_or(system.getSetting(S::tcpPortBackend));
  settings.serverZmqHighWaterMark = system.getSetting(S::serverZmqHighWaterMark);
  settings.maxBulkRequest = system.getSetting(S::maxBulkRequest);
  settings.tcpMaxConnections = options.tcpMaxConnections.value_or(settings.tcpMaxConnections);
  settings.tcpMaxConnectionsPerAddress =
      options.tcpMaxConnectionsPerAddress.value_or(settings.tcpMaxConnectionsPerAddress);
  settings.tcpHandshakeTimeout = options.tcpHandshakeTimeoutMs.value_or(settings.tcpHandshakeTimeout);
  settings.tcpMaxPendingConnections = options.tcpMaxPendingConnections.value_or(settings.tcpMaxPendingConnections);
  settings.tcpMaxPendingPerAddress = options.tcpMaxPendingPerAddress.value_or(settings.tcpMaxPendingPerAddress);
  settings.ipcMaxConnections = options.ipcMaxConnections.value_or(settings.ipcMaxConnections);
  settings.ipcMaxPendingConnections = options.ipcMaxPendingConnections.value_or(settings.ipcMaxPendingConnections);
  settings.ipcEndpointMode = options.ipcEndpointMode;
  settings.ipcEndpointGroup = options.ipcEndpointGroup;
  settings.ipcFolderMode = options.ipcFolderMode;
  return settings;
}

}  // namespace

// Without a system the plain defaults of BrokerSettings apply.
BrokerSettings detail::brokerSettingsOf(DatalayerSystem* system) {
  if (system == nullptr) return BrokerSettings();
  return settingsOfSystem(*system, systemOptionsOf(*system));
}

// Brings the parts up in the order of their dependencies: context, settings, factory, broker,
// nodes, first load, real-time broker. There is no return value, and a broker that fails to start
// leaves a system that works without one, which brokerStarted() shows.
void DatalayerSystem::start(bool startBroker) {
  if (m_context == nullptr) {
    // The context survives a repeated start. The I/O thread count takes effect only if it is set
    // before the first socket, and the IPv6 option becomes the default of sockets created later.
    m_context = zmq_ctx_new();
    zmq_ctx_set(m_context, ZMQ_IO_THREADS, 1);
    zmq_ctx_set(m_context, ZMQ_IPV6, 1);
  }
  m_brokerStarted = startBroker;
  if (PersistenceHelper* helper = persistenceHelper()) helper->start();

  // The settings come first: the broker and everything after it read them.
  releaseSettings();
  // A second start while the broker runs takes the path without broker: its
  // settings object gets no node of its own.
  const bool withBroker = startBroker && !m_broker;
  // The object is built outside the lock and published under it, so a concurrent getSetting sees
  // either none or a complete one.
  auto* settings = new ServerSettingsProvider(this, withBroker);
  {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    m_serverSettings = settings;
  }
  if (!withBroker) {
    factory();
    // Without a broker of its own the retain memory gets no provider.
    m_factory->createRetainMemory(nullptr, this);
    return;
  }

  Factory* dlFactory = factory();
  // The factory is handed this pointer, so wherever the object is released the factory's pointer
  // is set to null first, as in the failure path below and in stop.
  m_rtDebug = new RTDebug(this);
  dlFactory->setRTDebug(m_rtDebug);

  m_broker = new Broker(m_context, this, m_basePath);
  const DlResult started = m_broker->start();
  if (static_cast<int32_t>(started) < 0) {
    // Another process serves this base directory: use its broker instead.
    SYSTEM_TRACE_ERROR("DatalayerSystem: broker start in '%s' failed with 0x%08X", m_basePath.c_str(),
                       static_cast<uint32_t>(started));
    // With the pointer null again, loadConfig, saveConfig and setTokenCheck treat the system as
    // one without broker, and a later start may try again.
    release(m_broker);
    m_brokerStarted = false;
    dlFactory->setRTDebug(nullptr);
    release(m_rtDebug);
    dlFactory->createRetainMemory(nullptr, this);
    return;
  }

  // The broker holds the base path now: no other host runs here, and the
  // objects of one that died are left over.
  SharedMemoryLedger::removeLeftovers(SharedMemoryLedger::folderOf(m_basePath));
  // Here the retain memory gets a provider, as the broker that serves it is running.
  dlFactory->createRetainMemory(dlFactory->createProvider("intern"), this);
  createSystemNodes(dlFactory);
  m_realtimeBroker = new RealtimeBroker();
  m_c2c = new remote::C2CMain(this);
  if (TokenScopeCheck* check = scopeCheck()) {
    // The lambda keeps a bare pointer into the broker's communication. This holds because stop
    // releases m_c2c before the broker, and that order must be kept.
    m_c2c->setRightsCheck([check](const std::string& address, const Token& token) {
      const TokenScopeCheck::Allowed allowed = check->getAllowed(address, &token);
      return remote::Rights{allowed.read, allowed.write, allowed.create, allowed.remove, allowed.browse};
    });
  }

  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(CreatePersistenceParam(builder, builder.CreateString("")));
  Variant param;
  param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // loadConfig skips parts that are still null, so those that take a configuration have to exist
  // by now. A part created after this line would miss the first load.
  loadConfig(param);

  // Started only after loadConfig, so the real-time broker comes up with its loaded configuration.
  m_realtimeBroker->startBroker();
  m_realtimeBroker->startProvider(dlFactory->createProvider("intern"));
  dlFactory->setRTConfig(m_realtimeBroker->getRTConfig());
  // Blocks the caller for the configured pause before start returns.
  sleepMs(m_options.startPauseMs);
}

// Takes the system down while each part still has what it relies on: nodes before the broker, the
// broker before the factory, the sockets' owners before the context. The result is that of the
// factory's stop. Without a factory, as on a second call, it is DL_OK_NO_CONTENT.
DlResult DatalayerSystem::stop(bool flag) {
  if (m_realtimeBroker) {
    // Only the provider side ends here, while factory and broker still run. The object itself
    // stays until the end, since the factory was given its RT configuration.
    m_realtimeBroker->stopProvider();
  }
  if (m_factory) {
    m_factory->deleteRetainMemory();
    m_factory->setRTDebug(nullptr);
  }
  release(m_rtDebug);
  release(m_loadSave);
  release(m_watchlists);
  release(m_c2c);
  releaseSettings();
  release(m_flatc);
  if (PersistenceHelper* helper = persistenceHelper()) helper->stop();
  if (m_broker) {
    m_broker->stop();
    // Pointers taken from scopeCheck() end here, so their users have been released above.
    release(m_broker);
  }
  DlResult result = DL_OK_NO_CONTENT;
  bool contextAdopted = false;
  if (m_factory) {
    result = m_factory->stop(flag, true);
    // Has to be asked before the factory is released. zmq_ctx_term blocks until all sockets of the
    // context are closed, so a context still in use is left to its adopter and only the pointer is
    // dropped.
    contextAdopted = m_factory->adoptContextIfInUse();
    release(m_factory);
  }
  if (m_context != nullptr) {
    if (!contextAdopted) zmq_ctx_term(m_context);
    m_context = nullptr;
  }
  if (m_realtimeBroker) {
    m_realtimeBroker->stopBroker();
    release(m_realtimeBroker);
  }
  return result;
}

Factory* DatalayerSystem::factory() { return factory4(); }

// Creates the factory on first use, but only while a context exists. The result is null before
// start and after stop, and a pointer kept over a stop is dangling.
Factory* DatalayerSystem::factory4() {
  if (m_context == nullptr) return nullptr;
  if (!m_factory) {
    m_factory = new Factory(this, m_context, m_basePath);
  }
  return m_factory;
}

// Created on first use, independent of start, and kept until the destructor.
IFlatbufferJson* DatalayerSystem::jsonConverter() {
  if (!m_jsonConverter) m_jsonConverter = new FlatbufferJson();
  return m_jsonConverter;
}

// Works before start and after stop too, because it does not depend on the context. start, stop
// and saveConfig all rely on this creation on demand.
PersistenceHelper* DatalayerSystem::persistenceHelper() {
  if (!m_persistenceHelper) {
    m_persistenceHelper = new PersistenceHelper(this);
  }
  return m_persistenceHelper;
}

DatalayerCItf* DatalayerSystem::datalayerCInterface() { return &m_datalayerCItf; }
FlatbuffersCItf* DatalayerSystem::flatbuffersCInterface() { return &m_flatbuffersCItf; }
bool DatalayerSystem::brokerStarted() const { return m_brokerStarted.load(); }
// The reference points into the system and lives only as long as it does.
[[gnu::visibility("hidden")]] const DatalayerSystemOptions& systemOptionsOf(const DatalayerSystem& system) { return system.m_options; }

void DatalayerSystem::setBfbsPath(const std::string&) {}

void DatalayerSystem::setServerKeypair(const std::string& publicKey, const std::string& privateKey) {
  m_serverPublicKey = publicKey;
  m_serverPrivateKey = privateKey;
}

// A key set by setServerKeypair takes precedence over the broker's own. Without either the result
// is empty.
std::string DatalayerSystem::getServerPublicKey() const {
  if (!m_serverPublicKey.empty()) return m_serverPublicKey;
  if (m_broker) return m_broker->getServerPublicKey();
  return std::string();
}

std::string DatalayerSystem::getServerPrivateKey() const { return m_serverPrivateKey; }

DlResult DatalayerSystem::setRemotePublicKey(const std::string& key) {
  // The key goes straight to the factory and is not stored here, so a call before start fails and
  // the key must be set again after a stop.
  if (!m_factory) return DL_INVALID_HANDLE;
  return m_factory->setZmqPublicKey(key);
}

DlResult DatalayerSystem::setRemoteToken(const std::string& token) {
  // As with the remote key, the token reaches only a factory that exists.
  if (!m_factory) return DL_INVALID_HANDLE;
  return m_factory->setToken(token);
}

DlResult DatalayerSystem::setTokenCheck(bool check) {
  // Only a process that runs the broker itself can switch the check.
  if (!m_broker) return DL_INVALID_OPERATION_MODE;
  // Without secured servers nothing checks tokens: DL_UNSUPPORTED.
  return m_broker->setTokenCheck(check);
}

DlResult DatalayerSystem::persistNvram() {
  // The retain memory hangs on the factory, so there is nothing to persist before start.
  if (!m_factory) return DL_RT_INVALID_RETAIN;
  return m_factory->persistNvram();
}

// A null registration is accepted as nothing to do. The trace entity is not a member, so the
// change is not limited to this system.
DlResult DatalayerSystem::enableTrace(bool enable, common::log::trace::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return DL_OK;
  if (enable) {
    trace::datalayerTRACEENTITY.attach(registration);
  } else {
    trace::datalayerTRACEENTITY.detach(registration);
  }
  return DL_OK;
}

// Gives 0 while no settings object exists. The mutex is recursive, so a call on the thread that
// already holds it, for instance from within loadConfig, does not deadlock.
uint32_t DatalayerSystem::getSetting(ServerSetting setting) const {
  std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
  return m_serverSettings ? m_serverSettings->getSetting(setting) : 0;
}

// Takes the pointer out under the lock and deletes outside it. A getSetting on another thread gets
// 0 meanwhile instead of waiting for the destructor.
void DatalayerSystem::releaseSettings() {
  ServerSettingsProvider* settings = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    std::swap(settings, m_serverSettings);
  }
  // No reader holds it now; deleting it ends its node.
  delete settings;
}

// The list is the complete wish, not an addition: a call without "reverse-connections" switches
// them off. Without m_c2c the call has no effect and is not remembered.
void DatalayerSystem::enableExperimentalFeatures(const std::vector<std::string>& names) {
  if (!m_c2c) return;
  const bool reverse = std::find(names.begin(), names.end(), "reverse-connections") != names.end();
  m_c2c->enableReverseConnections(reverse);
}

// The base path is known even without a broker. Other nodes give an empty string then.
std::string DatalayerSystem::getBrokerBindNode(BindNode node) const {
  if (node == BindNode::BASE_PATH) return m_basePath;
  return m_broker ? m_broker->getBindNode(node) : std::string();
}

// Reports DL_OK without a broker too, though the address is then dropped.
DlResult DatalayerSystem::setDebugAddress(const std::string& address) {
  if (m_broker) m_broker->getCommunication().setDebugAddress(address);
  return DL_OK;
}

// Hands the configuration to each part that exists, the settings first because others read them.
// The lock covers the settings object alone. Rights are not checked here, that is the task of
// mayLoad.
void DatalayerSystem::loadConfig(const Variant& param) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    if (m_serverSettings) m_serverSettings->loadConfig(param);
  }
  // The subscription settings, the scopes, and the bulk limit and the
  // capabilities announced to every client that connects from now on.
  if (m_broker) m_broker->getCommunication().loadConfig(param);
  if (m_realtimeBroker) m_realtimeBroker->loadConfig(param, persistenceHelper());
  if (m_rtDebug) m_rtDebug->loadConfig(param);
  if (m_watchlists) m_watchlists->loadConfig(param, persistenceHelper());
  if (m_c2c) m_c2c->loadConfig(param);
}

// Asks each existing part to save even after a failure, and returns the first error. If the
// watchlists and then m_c2c fail, result and reason are those of the watchlists. On success reason
// stays untouched.
DlResult DatalayerSystem::saveConfig(std::string* reason) {
  DlResult first = DL_OK;
  // A later part's success clears the persistence's last error: read it now.
  const auto keep = [&](DlResult r) {
    // Error codes have the top bit set and are negative as int32_t. Once first is negative, later
    // errors no longer replace it.
    if (static_cast<int32_t>(first) >= 0 && static_cast<int32_t>(r) < 0) {
      first = r;
      if (reason != nullptr) {
        PersistenceDetailDiag detail;
        if (PersistenceHelper* helper = persistenceHelper()) helper->getLastError(detail);
        *reason = detail.detail.empty() ? std::string(r.toString()) : detail.detail;
      }
    }
  };
  {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    if (m_serverSettings) keep(m_serverSettings->saveConfig());
  }
  if (m_broker) keep(m_broker->getCommunication().saveConfig());
  if (m_realtimeBroker) keep(m_realtimeBroker->saveConfig(this));
  if (m_rtDebug) keep(m_rtDebug->saveConfig());
  if (m_watchlists) keep(m_watchlists->saveConfig(this));
  if (m_c2c) keep(m_c2c->saveConfig());
  return first;
}

}  // namespace comm::datalayer
