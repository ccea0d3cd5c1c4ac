#pragma once

// Test access to the broker: a broker made on a data-layer system of the
// test's own, whose server settings and options the test gives the way a
// host's owner does (the settings file, the system's options), and the
// broker's inner parts.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "broker.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "server_settings_generated.h"
#include "support/environment.h"
#include "server_curvemq.h"

#include "testing/persistence_folder.h"

namespace comm::datalayer {

// What a test broker is made of. Its in-process endpoints are the fixed
// ones; a test keeps brokers apart by giving each its own ZeroMQ context.
struct TestBrokerConfig {
  static constexpr const char* frontendInproc = "inproc:///tmp/datalayer/frontend";
  static constexpr const char* backendInproc = "inproc:///tmp/datalayer/backend";
  std::string basePath;  // empty: no IPC endpoints
  // The server settings the system loads from its settings file.
  ServerSettingsT settings;
  // The system's options: ports given there win over the settings.
  DatalayerSystemOptions options;

  TestBrokerConfig() { options.brokerStartDelayMs = 0; }
};

// A data-layer system started without a broker of its own, in a folder of
// its own, with the server settings of the configuration in force.
class TestBrokerSystem {
 public:
  explicit TestBrokerSystem(const TestBrokerConfig& config) : m_system(m_dir.path(), optionsOf(config, m_dir.path())) {
    m_system.start(false);
    m_saved = load(config.settings);
  }
  // Saves these settings as the configuration's settings file and loads
  // the configuration.
  DlResult load(const ServerSettingsT& settings) {
    Variant schema;
    m_system.jsonConverter()->getType(IFlatbufferJson::SCHEMA_SERVER_SETTINGS, &schema);
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(ServerSettings::Pack(builder, &settings));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    const DlResult saved = m_system.persistenceHelper()->save(value, schema, "types/datalayer/server-settings",
                                                              "datalayer/server_settings");
    m_system.loadConfig(Variant());
    if (static_cast<int32_t>(saved) < 0) return saved;
    // Settings out of their bounds leave the defaults in force.
    using S = DatalayerSystem;
    const bool taken = m_system.getSetting(S::serverIdlePingTimeout) == settings.serverIdlePingTimeout &&
                       m_system.getSetting(S::serverWaitResponseTimeout) == settings.serverWaitResponseTimeout &&
                       m_system.getSetting(S::serverMaxMessageSize) == settings.serverMaxMessageSize &&
                       m_system.getSetting(S::serverZmqHighWaterMark) == settings.serverZmqHighWaterMark &&
                       m_system.getSetting(S::maxBulkRequest) == settings.maxBulkRequest;
    return taken ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
  }
  ~TestBrokerSystem() { m_system.stop(false); }
  TestBrokerSystem(const TestBrokerSystem&) = delete;
  TestBrokerSystem& operator=(const TestBrokerSystem&) = delete;
  DatalayerSystem* system() { return &m_system; }
  DlResult saved() const { return m_saved; }

 private:
  static DatalayerSystemOptions optionsOf(const TestBrokerConfig& config, const std::string& folder) {
    DatalayerSystemOptions options = config.options;
    testing_support::setPersistenceFolder(folder, folder);
    return options;
  }
  test::TempDir m_dir{"broker-system"};
  DatalayerSystem m_system;
  DlResult m_saved = DL_OK;
};

// The system a test broker reads; made before the broker, gone after it.
struct TestBrokerSystemHolder {
  explicit TestBrokerSystemHolder(std::unique_ptr<TestBrokerSystem> made) : held(std::move(made)) {}
  std::unique_ptr<TestBrokerSystem> held;
};

// The test broker with the system it reads its settings from.
class TestBroker : private TestBrokerSystemHolder, public Broker {
 public:
  TestBroker(void* context, std::unique_ptr<TestBrokerSystem> system, const std::string& basePath,
             std::unique_ptr<ServerCurveMQ> servers)
      : TestBrokerSystemHolder(std::move(system)),
        Broker(context, basePath, held->system(), std::move(servers)) {}
  ~TestBroker() override {
    if (isRunning()) stop();
  }
};

struct BrokerTestAccess {
  // Whether two registrations serve a common address.
  static bool patternsOverlap(const std::string& a, const std::string& b) {
    return ServerDirectory::patternsOverlap(a, b);
  }
  // A main directory supervised with these time-outs (ms).
  struct Directory : ServerDirectory {
    Directory(TimeoutHandler* handler, uint32_t idlePingTimeoutMs, uint32_t responseTimeoutMs,
              ServerFunction idlePing, ServerFunction noResponse)
        : ServerDirectory(handler, idlePingTimeoutMs, responseTimeoutMs, std::move(idlePing), std::move(noResponse)) {}
  };

  // servers: the secured servers the broker takes over (null: none).
  static std::unique_ptr<Broker> make(void* context, const TestBrokerConfig& config,
                                      std::unique_ptr<ServerCurveMQ> servers = nullptr) {
    auto system = std::make_unique<TestBrokerSystem>(config);
    if (static_cast<int32_t>(system->saved()) < 0) {
      // A test that meant other settings than those in force proves nothing.
      std::fprintf(stderr, "the test's server settings were not taken: 0x%08X\n", static_cast<uint32_t>(system->saved()));
      std::abort();
    }
    return std::make_unique<TestBroker>(context, std::move(system), config.basePath, std::move(servers));
  }
  // Before the start: the provider the broker starts after its thread and
  // stops first.
  static void setInternalProvider(Broker& broker, IProvider* provider) { broker.m_internalProvider = provider; }
  // Before the start: messages per peer that wait for it to read (0: none
  // wait, a full peer loses them at once, counted).
  static void setOutgoingBound(Broker& broker, size_t bound) { broker.getCommunication().getOutgoing().setBound(bound); }
  static BrokerCommunication& communication(Broker& broker) { return broker.getCommunication(); }
  // The routing's provider directories, message counters, and the outgoing
  // queues with their drop counters.
  static ServerDirectory& directory(Broker& broker) { return broker.getCommunication().m_directory; }
  static ServerDirectory& realtimeDirectory(Broker& broker) { return broker.getCommunication().m_rtDirectory; }
  static const StatsProvider& statistics(Broker& broker) { return broker.getCommunication().m_stats; }
  static const PeerQueues& outgoing(Broker& broker) { return broker.getCommunication().m_outgoing; }
  static bool isRunning(const Broker& broker) { return broker.isRunning(); }
  // The routing's access check and subscription bookkeeping.
  static TokenScopeCheck& scopeCheck(Broker& broker) { return broker.getCommunication().m_scopeCheck; }
  static SubscriptionReflection& reflection(Broker& broker) { return broker.getCommunication().m_reflection; }
  // A routing state of its own on this system.
  static std::unique_ptr<BrokerCommunication> makeCommunication(DatalayerSystem* system) {
    return std::unique_ptr<BrokerCommunication>(new BrokerCommunication(system));
  }
  static Variant capabilities(const BrokerCommunication& communication) {
    std::lock_guard<std::mutex> guard(communication.m_lock);
    return communication.m_capabilities;
  }
  static uint32_t bulkLimit(const BrokerCommunication& communication) { return communication.getBulkLimit(); }
};

inline Broker::Broker(void* context, std::string basePath, DatalayerSystem* system,
                      std::unique_ptr<ServerCurveMQ> servers)
    : m_servers(std::move(servers)),
      m_internalProvider(nullptr),
      m_context(context),
      m_basePath(std::move(basePath)),
      m_communication(system),
      m_system(system) {
  std::snprintf(m_controlAddress, sizeof m_controlAddress, "inproc://%p", static_cast<void*>(this));
}

}  // namespace comm::datalayer
