// The factory of one process: clients, providers, their lists and the
// real-time memory entry points.

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"

#include <execinfo.h>
#include <zmq.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

#include "client.h"
#include "inherit_recursive_mutex.h"
#include "provider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/semaphore.h"
#include "trace.h"
#include "uri.h"
#include "zmq_message.h"
#include "factory_stats_generated.h"
#include "control_comm.h"
#include "memory_owner.h"
#include "memory_user.h"
#include "memory_ntel.h"
#include "memory_trigger.h"
#include "realtime_config_generated.h"
#include "realtime_broker.h"
#include "memory_shared_retain.h"
#include "retain.h"
#include "shared_memory.h"
#include "shared_memory_ledger.h"
#include "inproc_endpoints.h"

// These wrappers fix the trace module, so that the messages about leftover objects in stop()
// appear under the client or the provider trace. The names are fully qualified, which lets the
// macros expand in any namespace.
#define FACTORY_CLIENT_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::CLIENTTRACE, __VA_ARGS__)
#define FACTORY_PROVIDER_WARN(...) COMMON_TRACE_WARNING(::comm::datalayer::trace::PROVIDERTRACE, __VA_ARGS__)
#define FACTORY_PROVIDER_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::PROVIDERTRACE, __VA_ARGS__)

namespace comm::datalayer {

// Terminations of contexts left to the last client or provider; joined at
// the end of the process at the latest.
class [[gnu::visibility("hidden")]] ContextReaper {
 public:
  // zmq_ctx_term blocks until every socket of the context is closed, so it gets a thread of its
  // own and the caller returns at once. The context is captured by value, as the caller's variable
  // is gone by the time the thread runs.
  void terminate(void* context) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_threads.emplace_back([context] { zmq_ctx_term(context); });
  }
  // The threads never take m_lock, so joining them while holding it cannot deadlock. The join
  // lasts as long as a socket of one of these contexts stays open.
  ~ContextReaper() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::thread& thread : m_threads) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  // Guards the thread list, since objects of different factories may ask for a termination at the
  // same time.
  std::mutex m_lock;
  std::vector<std::thread> m_threads;
};

[[gnu::visibility("hidden")]] ContextReaper& contextReaper() {
  // Made on first use and destroyed at the end of the process, which is when the joins take place.
  // One reaper serves all the factories of the process.
  static ContextReaper reaper;
  return reaper;
}

// The lists outlive the factory: a client or provider that its owner
// forgot to delete before the system stopped still unlists itself safely
// later, and the last of them terminates the context left behind.
struct Factory::Registry {
  // Covers both maps, context and ownsContext. When m_internLock is needed too, it is taken before
  // this one, as in getClientIntern and getProviderIntern.
  InheritRecursiveMutex lock;
  // The keys are not owned: an entry goes when the object calls the function it got from
  // removeClient or removeProvider. The value is the call stack of the creation, which stop()
  // prints.
  std::map<Client*, TMoreInfo> clients;
  std::map<Provider*, TMoreInfo> providers;
  void* context = nullptr;       // owned by the factory's last client or provider
  bool ownsContext = false;

  // Two clients and one provider give 3. The internal client is listed and counts; the internal
  // provider is not listed and does not.
  int32_t usage() const { return static_cast<int32_t>(clients.size() + providers.size()); }

  // Under the lock, after an object left a list.
  void releaseContextIfUnused() {
    // Does nothing while an object is still listed, when the context belongs to someone else, or
    // when it has already been given away.
    if (!ownsContext || usage() != 0 || context == nullptr) return;
    void* ctx = context;
    // Cleared before the termination starts, so the context is handed to the reaper once only. The
    // null also tells createClientInt and createProvider3 to make a new context instead of using
    // the one being terminated.
    context = nullptr;
    // The object that unlisted itself may still hold sockets on this thread
    // (a provider torn down from its own thread); terminating waits for
    // them, so it runs apart.
    contextReaper().terminate(ctx);
  }
};

// "datalayer/statistics/factory": the factory's counts as FactoryStats.
class FactoryStatsProvider : public ProviderNodeBase {
 public:
  // Registers its node at the factory's internal provider, so the node has to go before that
  // provider does; deleteRetainMemory sees to it in the factory's destructor.
  explicit FactoryStatsProvider(Factory* factory)
      : ProviderNodeBase(factory->createProvider("intern"), "datalayer/statistics/factory"), m_factory(factory) {}

  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    // Takes a copy of the counts, so the registry lock is free again before the answer is built
    // and the callback runs.
    const Factory::Stats stats = m_factory->getStats();
    // The 128 bytes are just the starting size; the builder grows when it needs more.
    flatbuffers::FlatBufferBuilder builder(128);
    builder.Finish(CreateFactoryStats(builder, stats.numClients, stats.numProviders, stats.openClientRequests,
                                      stats.openProviderRequests));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    // The value is a local variable, so the pointer is good only for the duration of the callback.
    callback(DL_OK, &value);
  }

 private:
  Factory* m_factory;
};

// An address is taken from the creation of its owner until the owner object
// is gone: a second owner would register the same nodes, and whichever goes
// first would take the other's nodes with it.
struct Factory::OwnerAddresses {
  std::mutex lock;
  // Holds addresses in the form ZmqMessage::fixAddress leaves them. Claim and release have to use
  // that same string, or an address would stay taken.
  std::set<std::string> taken;  // under lock

  [[gnu::visibility("hidden")]] bool claim(const std::string& address) {
    std::lock_guard<std::mutex> guard(lock);
    // insert reports in second whether the address was new, so test and entry are one step under
    // the lock: of two threads claiming the same address, exactly one gets true.
    return taken.insert(address).second;
  }
  [[gnu::visibility("hidden")]] void release(const std::string& address) {
    std::lock_guard<std::mutex> guard(lock);
    taken.erase(address);
  }
};

namespace {

// What the owning system gives; a factory without one takes the defaults.
ClientOptions clientOptionsOf(const DatalayerSystem* system) {
  return system != nullptr ? systemOptionsOf(*system).clientOptions : ClientOptions();
}

ProviderOptions providerOptionsOf(const DatalayerSystem* system) {
  return system != nullptr ? systemOptionsOf(*system).providerOptions : ProviderOptions();
}

uint64_t maxRtSizeOf(const DatalayerSystem* system) {
  // Without a system the limit is 2097152 bytes, which is 2 MiB. createMemoryAsync refuses only
  // sizes above the limit, so a memory of exactly that size is accepted.
  return system != nullptr ? uint64_t{system->getSetting(DatalayerSystem::serverMaxRtSize)} : uint64_t{2097152};
}

}  // namespace

// A context passed in stays with the caller unless adoptContextIfInUse takes it over. With null,
// the factory owns its context and makes it when the first client or provider is created.
Factory::Factory(DatalayerSystem* system, void* context, const std::string& basePath)
    : m_system(system),
      m_context(context),
      m_ownsContext(context == nullptr),
      m_basePath(basePath),
      m_registry(std::make_shared<Registry>()),
      m_ownerAddresses(std::make_shared<OwnerAddresses>()) {
  // The registry keeps its own copy of context and ownership because it may outlive the factory
  // and must then decide alone whether to terminate.
  m_registry->ownsContext = m_ownsContext;
  m_registry->context = context;
}

Factory::~Factory() {
  // The retain memory goes before the internal client: its end still uses it.
  deleteRetainMemory();
  // The exchange leaves null behind, so anything that reads the pointer during the delete does not
  // find the object being destroyed.
  delete m_clientIntern.exchange(nullptr);
  delete m_providerIntern.exchange(nullptr);
}

// Lets a context that was passed in outlive its former owner. True means that the registry now
// owns it and the last listed object terminates it; false means that nothing was adopted and
// ownership is unchanged.
bool Factory::adoptContextIfInUse() {
  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  if (m_registry->usage() == 0 || m_registry->context == nullptr) return false;
  // Blocking calls of the objects left over end at once; the context itself
  // goes with the last of them.
  zmq_ctx_shutdown(m_registry->context);
  m_registry->ownsContext = true;
  m_ownsContext = true;
  return true;
}

// ---------------------------------------------------------------- addresses

std::string Factory::findRemote(const std::string& connection, bool forClient) const {
  auto record = std::make_unique<uri>();
  uriparse(connection.c_str(), record.get());
  // Only a bare ipc connection is resolved. A string with a path or with another scheme is
  // returned as it came.
  const bool noPath = record->path == nullptr || record->path[0] == '\0';
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  const bool ipc = record->scheme != nullptr && std::string(record->scheme).rfind("ipc", 0) == 0;
  if (!noPath || !ipc) return connection;

  // The control channel logs in with the credentials; the client and the
  // provider connect to the address without them.
  std::string credentials;
  // The result ends in "@" and goes in right after the scheme. Without a user it stays empty, and
  // a password without a user is ignored.
  if (record->user != nullptr && record->user[0] != '\0') {
    credentials = std::string(record->user) + ":" + (record->password != nullptr ? record->password : "") + "@";
  }
  const bool brokerHere = m_system != nullptr && m_system->brokerStarted();
  if (brokerHere) {
    return std::string("inproc://") + credentials + (forClient ? "/tmp/datalayer/frontend" : "/tmp/datalayer/backend");
  }
  // Without a broker here, the socket file is looked for under SNAP_DATA, or under the base path
  // when that variable is not set. The file name is the port number, and the folder tells the
  // frontend of the clients from the backend of the providers.
  const char* snapData = std::getenv("SNAP_DATA");
  const std::string dir = snapData != nullptr ? std::string(snapData) : m_basePath;
  return "ipc://" + credentials + dir + "/" + (forClient ? ".datalayer/frontend/" : ".datalayer/backend/") +
         std::to_string(forClient ? endpoints::kClientPort : endpoints::kProviderPort);
}

namespace {

// The address without user and password: what a client or provider keeps.
// The credentials stay with the control channel alone, which logs in.
std::string withoutCredentials(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const size_t start = scheme + 3;
  // The host part ends at the first of these characters. Searching backwards from there keeps an
  // "@" in the path from being taken for the end of the credentials.
  const size_t end = address.find_first_of("/?#", start);
  const size_t at = address.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return address;
  return address.substr(0, start) + address.substr(at + 1);
}

}  // namespace

ControlComm* Factory::makeControl(const std::string& address, uint32_t port) const {
  // "ipc://" with credentials resolves to "ipc://user:pw@<dir>/..."; the
  // control channel connects to the path and keeps the credentials for its
  // login alone.
  // Logs in at the identity manager of a remote device with the string's
  // user and password.
  auto* control = new ControlComm(address, port);
  // Key and token are read under the lock that their setters take. An empty value counts as not
  // set and leaves the channel as constructed.
  std::lock_guard<std::mutex> lock(m_keyLock);
  if (!m_remotePublicKey.empty()) control->setTestKey(m_remotePublicKey);
  if (!m_token.empty()) control->setTestToken(m_token);
  return control;
}

// ---------------------------------------------------------------- clients

IClient* Factory::createClient3(const std::string& connection) {
  // "intern" gives the one shared client that the factory itself deletes; every other string makes
  // a new client on each call.
  if (connection == "intern") return getClientIntern();
  return createClientInt(connection);
}

Client* Factory::getClientIntern() {
  // The first load answers without a lock once the client exists. The second check, under the
  // lock, is needed because two threads can both see null here; the later one then finds the
  // client made by the first.
  if (Client* made = m_clientIntern.load(); made != nullptr) return made;
  std::lock_guard<std::mutex> lock(m_internLock);
  if (m_clientIntern.load() == nullptr) m_clientIntern.store(createClientInt("ipc://"));
  return m_clientIntern.load();
}

Client* Factory::createClientInt(const std::string& connection) {
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
    // Both pointers are tested: m_context is null before the first use, while the registry's copy
    // becomes null once the last object has released the context. In the second case m_context
    // still holds the old value and must be replaced.
    if (m_context == nullptr || m_registry->context == nullptr) {
      m_context = zmq_ctx_new();
      // Set before a socket exists on the context, because the number of I/O threads has no effect
      // on sockets already made.
      zmq_ctx_set(m_context, ZMQ_IO_THREADS, 1);
      m_registry->context = m_context;
    }
  }
  const std::string address = findRemote(connection, true);
  ControlComm* control = makeControl(address, endpoints::kClientPort);
  // The control channel was given the full address for its login, while the client gets it without
  // user and password. The client is constructed outside the registry lock and is listed only
  // afterwards.
  auto* client = new Client(m_context, withoutCredentials(address), removeClient(), control, clientOptionsOf(m_system));
  TMoreInfo info;
  getMoreInfo(info);
  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  m_registry->clients[client] = std::move(info);
  return client;
}

std::function<void(Client*)> Factory::removeClient() {
  // A strong reference: the lists must outlive a factory that stopped
  // while this client was still alive.
  std::shared_ptr<Registry> registry = m_registry;
  // The lambda captures the registry and not the factory, so it stays valid after the factory is
  // gone. The entry is erased first, because releaseContextIfUnused counts what is left.
  return [registry](Client* client) {
    std::lock_guard<InheritRecursiveMutex> lock(registry->lock);
    registry->clients.erase(client);
    registry->releaseContextIfUnused();
  };
}

// ---------------------------------------------------------------- providers

IProvider* Factory::createProvider3(const std::string& connection) {
  // The internal provider is shared and deleted by the factory; every other string makes a new
  // one, following the same steps as createClientInt.
  if (connection == "intern") return getProviderIntern();
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
    if (m_context == nullptr || m_registry->context == nullptr) {
      m_context = zmq_ctx_new();
      zmq_ctx_set(m_context, ZMQ_IO_THREADS, 1);
      m_registry->context = m_context;
    }
  }
  // false selects the backend side of the address, where the providers connect.
  const std::string address = findRemote(connection, false);
  ControlComm* control = makeControl(address, endpoints::kProviderPort);
  auto* provider =
      makeProvider(m_context, withoutCredentials(address), removeProvider(), control, providerOptionsOf(m_system));
  TMoreInfo info;
  getMoreInfo(info);
  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  m_registry->providers[provider] = std::move(info);
  return provider;
}

Provider* Factory::getProviderIntern() {
  if (Provider* made = m_providerIntern.load(); made != nullptr) return made;
  // Held during the whole construction, so a second caller waits and then gets the finished
  // provider. The registry lock is taken inside it and only long enough to settle the context.
  std::lock_guard<std::mutex> lock(m_internLock);
  if (m_providerIntern.load() == nullptr) {
    void* context = nullptr;
    {
      std::lock_guard<InheritRecursiveMutex> registryLock(m_registry->lock);
      if (m_context == nullptr) {
        m_context = zmq_ctx_new();
        zmq_ctx_set(m_context, ZMQ_IO_THREADS, 1);
        m_registry->context = m_context;
      }
      context = m_context;
    }
    ControlComm* control = makeControl(endpoints::kInprocBackend, endpoints::kProviderPort);
    // The removal function is null and no entry is made in the registry, so stop() does not report
    // this provider as left over. getStats has to add it separately.
    m_providerIntern.store(
        makeProvider(context, endpoints::kInprocBackend, nullptr, control, providerOptionsOf(m_system)));
  }
  return m_providerIntern.load();
}

std::function<void(Provider*)> Factory::removeProvider() {
  std::shared_ptr<Registry> registry = m_registry;
  return [registry](Provider* provider) {
    std::lock_guard<InheritRecursiveMutex> lock(registry->lock);
    registry->providers.erase(provider);
    registry->releaseContextIfUnused();
  };
}

// ---------------------------------------------------------------- lists

void Factory::getMoreInfo(TMoreInfo& info) {
  void* frames[32];
  const int count = backtrace(frames, 32);
  // Returns one allocated block that holds the pointers and the texts, so a single free releases
  // everything. The strings are therefore copied into info first.
  char** symbols = backtrace_symbols(frames, count);
  if (symbols == nullptr) return;
  // Skips the three innermost frames, which belong to the creation itself. With 10 frames
  // recorded, entries 3 to 9 are kept, 7 in all; a stack of three frames or fewer leaves the list
  // empty.
  for (int i = 3; i < count && i < 32; ++i) info.frames.emplace_back(symbols[i]);
  std::free(symbols);
}

DlResult Factory::setZmqPublicKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_keyLock);
  // Takes effect for control channels made from now on; those already made keep what makeControl
  // gave them.
  m_remotePublicKey = key;
  return DL_OK;
}

DlResult Factory::setToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(m_keyLock);
  m_token = token;
  return DL_OK;
}

int32_t Factory::getCtxUsageCounter() const {
  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  return m_registry->usage();
}

Factory::Stats Factory::getStats() const {
  Stats stats;
  // Held while the objects are asked for their open requests. An object leaves the list under this
  // same lock, so a listed pointer cannot be unlisted during the loops.
  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  stats.numClients = static_cast<uint32_t>(m_registry->clients.size());
  Provider* intern = m_providerIntern.load();
  // With three listed providers and the internal one, the count is 4.
  stats.numProviders = static_cast<uint32_t>(m_registry->providers.size()) + (intern != nullptr ? 1 : 0);
  for (const auto& [client, info] : m_registry->clients) stats.openClientRequests += client->getOpenRequests();
  for (const auto& [provider, info] : m_registry->providers) stats.openProviderRequests += provider->getOpenRequests();
  if (intern != nullptr) stats.openProviderRequests += intern->getOpenRequests();
  return stats;
}

DlResult Factory::stop(bool stopProviders, bool) {
  // The statistics node stays until the destructor.
  {
    std::lock_guard<std::mutex> lock(m_retainLock);
    // The retain memory works with the internal client and therefore goes before it, as in the
    // destructor.
    delete m_retain.exchange(nullptr);
  }
  // Taken out under the lock, deleted outside it: the client's end may
  // call back into the factory.
  Client* intern = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_internLock);
    intern = m_clientIntern.exchange(nullptr);
  }
  // The internal client is in the registry like any other, so it has to be gone before the lists
  // are checked below, or it would be reported as forgotten.
  delete intern;

  std::lock_guard<InheritRecursiveMutex> lock(m_registry->lock);
  bool left = false;
  if (!m_registry->clients.empty()) {
    // Leftover objects are reported but not deleted, since they belong to their creators.
    left = true;
    FACTORY_CLIENT_WARN("There are %lu not deleted clients!", static_cast<unsigned long>(m_registry->clients.size()));
    for (const auto& [client, info] : m_registry->clients) {
      FACTORY_CLIENT_WARN("creation stack for client:");
      for (const std::string& frame : info.frames) FACTORY_CLIENT_WARN("\t%s", frame.c_str());
    }
  }
  if (!m_registry->providers.empty()) {
    left = true;
    FACTORY_PROVIDER_WARN("There are %lu not deleted providers!",
                          static_cast<unsigned long>(m_registry->providers.size()));
    for (const auto& [provider, info] : m_registry->providers) {
      const std::string name = provider->getThreadName();
      FACTORY_PROVIDER_WARN("Provider not deleted who was responsible for %s", name.c_str());
      std::printf("Provider not deleted who was responsible for %s", name.c_str());
      std::fflush(stdout);
      FACTORY_PROVIDER_WARN("creation stack for provider:");
      for (const std::string& frame : info.frames) FACTORY_PROVIDER_WARN("\t%s", frame.c_str());
    }
  }
  unsigned long number = 0;
  for (const auto& [provider, info] : m_registry->providers) {
    ++number;
    FACTORY_PROVIDER_MSG("Provider %lu (%s) is responsible for:", number, provider->getThreadName().c_str());
    for (const auto& node : provider->getNodes()) FACTORY_PROVIDER_MSG("\t%s", node.first.c_str());
    if (stopProviders) provider->stop();
  }
  // DL_OK means that clients or providers were left over, DL_OK_NO_CONTENT that none were; a
  // caller has to tell the two apart, although neither is an error.
  return left ? DlResult(DL_OK) : DlResult(DL_OK_NO_CONTENT);
}

// ---------------------------------------------------------------- memories

DlResult Factory::createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes,
                                    MemoryType type, Variant& creation, const MemoryOwnerCallback& callback) {
  const uint64_t maxSize = maxRtSizeOf(m_system);
  // The check stands before the cast to 32 bits below, which would otherwise turn a size of
  // 4294967297 into 1. On this and every later return path the callback is called once, before the
  // function returns.
  if (sizeBytes > maxSize) {
    callback(DL_OUT_OF_MEMORY, nullptr);
    return DL_OUT_OF_MEMORY;
  }
  std::string fixed = address;
  // The address is normalised before it is claimed, so that two spellings of one address count as
  // the same owner.
  ZmqMessage::fixAddress(fixed);
  MemoryT memory;
  memory.type = type;
  memory.sizeBytes = static_cast<uint32_t>(sizeBytes);
  // Provisional: every owner writes its own id over it.
  memory.id = std::string(1, static_cast<char>(m_memoryCounter.fetch_add(1) & 0xFF));
  if (!m_ownerAddresses->claim(fixed)) {
    // The caller learns of it by the result; the factory logs nothing.
    callback(DL_ALREADY_EXISTS, nullptr);
    return DL_ALREADY_EXISTS;
  }
  std::shared_ptr<IMemoryOwner> owner;
  DlResult result = DL_OK;
  SharedMemoryRights rights;
  if (m_system != nullptr) {
    rights.mode = systemOptionsOf(*m_system).ipcEndpointMode;
    rights.group = systemOptionsOf(*m_system).ipcEndpointGroup;
    // A setting of 0 leaves the default of SharedMemoryRights in place.
    if (const uint32_t largest = m_system->getSetting(DatalayerSystem::serverMaxMessageSize); largest != 0) {
      rights.maxAccessReadBytes = largest;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_ledgerLock);
    // Opened with the first memory and then shared by the later ones. Without a base path there is
    // no folder for it, and the pointer stays null.
    if (!m_shmLedger && !m_basePath.empty()) {
      m_shmLedger = SharedMemoryLedger::open(SharedMemoryLedger::folderOf(m_basePath));
    }
    rights.ledger = m_shmLedger;
  }
  // The owners below get no rights as an argument; they are in force for as long as this object
  // lives. It must therefore stay in scope until the switch is done.
  const SharedMemoryCreationScope scope(std::move(rights));
  try {
    switch (type) {
      case MemoryType::Input: {
        // Copied out under the lock, so the configuration is not touched any more while the owner
        // is built. Without a configuration the value stays Unknown, which selects the triple
        // buffer below.
        AccessType input = AccessType::Unknown;
        {
          std::lock_guard<std::mutex> lock(detail::realtimeConfigLock());
          if (RealtimeConfigT const* config = m_rtConfig.load(); config != nullptr) {
            input = config->defaultInputAcessType;
          }
        }
        if (input == AccessType::TripleBuffer || input == AccessType::Unknown) {
          memory.accessType = AccessType::TripleBuffer;
          owner = std::make_shared<MemoryOwnerInput>(fixed, provider, memory, getRTDebug());
        } else if (input == AccessType::NTelBuf) {
          memory.accessType = AccessType::NTelBuf;
          owner = std::make_shared<MemoryOwnerInputNTelBuf>(fixed, provider, memory, getRTDebug(), findNforNTelBuf());
        } else {
          // Any other configured access type makes no owner; the address is released again at the
          // end.
          result = DL_FAILED;
        }
        break;
      }
      case MemoryType::Output:
        memory.accessType = AccessType::TripleBuffer;
        owner = std::make_shared<MemoryOwnerOutput>(fixed, provider, memory, getRTDebug());
        break;
      case MemoryType::Shared:
        memory.accessType = AccessType::Raw;
        owner = std::make_shared<MemoryOwnerShared>(fixed, provider, memory);
        break;
      case MemoryType::SharedRetain: {
        memory.accessType = AccessType::Raw;
        // Null until createRetainMemory has run, and again after the retain memory has been
        // deleted.
        Retain* retain = m_retain.load();
        RetainMemory* area = retain != nullptr ? retain->getRetainMemory() : nullptr;
        // Without an area the owner refuses itself once its chunk is answered.
        owner = std::make_shared<MemoryOwnerSharedRetain>(fixed, provider, getClientIntern(), area, memory);
        break;
      }
      case MemoryType::TriggerInput:
      case MemoryType::TriggerOutput:
        memory.accessType = AccessType::Unknown;
        owner = std::make_shared<MemoryOwnerTrigger>(
            fixed, provider, memory,
            type == MemoryType::TriggerOutput ? MemoryBufferTrigger::Output : MemoryBufferTrigger::Input, creation);
        break;
      default:
        result = DL_FAILED;
        break;
    }
  } catch (const std::exception&) {
    // The caller learns of it by the result; the factory logs nothing.
    owner.reset();
    result = DL_CREATION_FAILED;
  } catch (...) {
    owner.reset();
    result = DL_CREATION_FAILED;
  }
  if (result == DL_OK) {
    // The handed-out pointer frees the address once the owner is destroyed,
    // with its nodes unregistered.
    std::shared_ptr<IMemoryOwner> inner = std::move(owner);
    // Fetched before inner is moved into the deleter, where get() would no longer be reachable.
    IMemoryOwner* raw = inner.get();
    owner = std::shared_ptr<IMemoryOwner>(
        raw, [inner = std::move(inner), addresses = m_ownerAddresses, fixed](IMemoryOwner*) mutable {
          // The order matters: the real owner is destroyed first and the address is freed
          // afterwards, so a new owner cannot claim it while the old nodes are still there. The
          // deleter shares the address set and therefore works even after the factory is gone.
          inner.reset();
          addresses->release(fixed);
        });
  } else {
    // A failed creation frees the address at once, so that the caller can try again with the same
    // one.
    m_ownerAddresses->release(fixed);
  }
  callback(result, result == DL_OK ? owner : nullptr);
  return result;
}

DlResult Factory::createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address,
                                   IProvider* provider, uint64_t sizeBytes, MemoryType type, Variant& data) {
  Semaphore done;
  DlResult stored;
  // The lambda refers to local variables of this function; that holds because the function does
  // not return before the semaphore has been posted.
  const DlResult queued = createMemoryAsync(address, provider, sizeBytes, type, data,
                                            [&](DlResult result, std::shared_ptr<IMemoryOwner> created) {
                                              stored = result;
                                              owner = std::move(created);
                                              done.post();
                                            });
  (void)queued;
  done.wait();
  return stored;
}

DlResult Factory::createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes,
                                    MemoryType type, const MemoryOwnerCallback& callback) {
  Variant empty;
  return createMemoryAsync(address, provider, sizeBytes, type, empty, callback);
}

DlResult Factory::createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address,
                                   IProvider* provider, uint64_t sizeBytes, MemoryType type) {
  Variant empty;
  return createMemorySync(owner, address, provider, sizeBytes, type, empty);
}

DlResult Factory::deleteMemorySync(std::shared_ptr<IMemoryOwner>& owner) {
  if (owner) {
    // A second reference keeps the object alive during destroy(), whatever happens to the caller's
    // pointer. The address becomes free only when the last reference anywhere is gone.
    std::shared_ptr<IMemoryOwner> keep = owner;
    keep->destroy();
    owner.reset();
  }
  return DL_OK;
}

DlResult Factory::deleteMemoryAsync(std::shared_ptr<IMemoryOwner>& owner, const MemoryCallback& callback) {
  // The callback runs in the caller's thread before this function returns.
  callback(deleteMemorySync(owner));
  return DL_OK;
}

DlResult Factory::openMemory(std::shared_ptr<IMemoryUser>& user, const std::string& address) {
  // Makes sure that the internal client exists before the user is built with this factory.
  getClientIntern();
  // The user gets the address of m_retain and not its present value, because the retain memory may
  // be created or deleted later.
  auto created = std::make_shared<MemoryUser>(address, this, &m_retain, getRTDebug());
  created->setWaits(m_memoryUserStepMs.load(std::memory_order_relaxed), maxRtSizeOf(m_system));
  created->handleState(DL_OK);
  user = std::move(created);
  return DL_OK;
}

DlResult Factory::closeMemory(std::shared_ptr<IMemoryUser>& user) {
  // Drops the caller's reference only; the user ends when no one else holds it.
  user.reset();
  return DL_OK;
}

uint16_t Factory::findNforNTelBuf() const {
  std::lock_guard<std::mutex> lock(detail::realtimeConfigLock());
  RealtimeConfigT const* config = m_rtConfig.load();
  // 6 is the fallback when there is no configuration or it has no section for this buffer kind.
  if (config == nullptr || !config->nTelBufConfig) return 6;
  return config->nTelBufConfig->defaultN;
}

// Only the pointer is kept, so the configuration has to stay alive while it is set. Null brings
// back the defaults.
void Factory::setRTConfig(RealtimeConfigT const* config) { m_rtConfig.store(config); }

void Factory::createRetainMemory(IProvider* provider, DatalayerSystem* system) {
  if (provider != nullptr && !m_statsNode) m_statsNode = std::make_unique<FactoryStatsProvider>(this);
  // Fetched before m_retainLock is taken, so that m_internLock is never requested inside it.
  Client* client = getClientIntern();
  std::lock_guard<std::mutex> lock(m_retainLock);
  // A second call keeps the existing retain memory and its contents.
  if (m_retain.load() != nullptr) return;
  m_retain.store(new Retain(provider, system, m_basePath, client));
}

void Factory::deleteRetainMemory() {
  // The statistics node calls the factory on every read and uses the internal provider, so it goes
  // first.
  m_statsNode.reset();
  std::lock_guard<std::mutex> lock(m_retainLock);
  delete m_retain.exchange(nullptr);
}

DlResult Factory::persistNvram() {
  // Held during the whole write, so stop() and deleteRetainMemory cannot delete the object in the
  // middle of it. Without retain memory the answer is DL_RT_INVALID_RETAIN.
  std::lock_guard<std::mutex> lock(m_retainLock);
  Retain* retain = m_retain.load();
  return retain != nullptr ? retain->persistNvram() : DlResult(DL_RT_INVALID_RETAIN);
}

}  // namespace comm::datalayer
