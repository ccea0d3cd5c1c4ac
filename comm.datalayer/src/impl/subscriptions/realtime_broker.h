#pragma once

// The one setting set of the real-time memories: the default buffer scheme
// of new input memories and the buffer count of the N-element scheme, served
// as "datalayer/realtime/broker/settings" and kept with the configuration.
//
// The factory keeps the address of the live record and reads it on every
// memory creation, in any thread, while the node writes it in the internal
// provider's thread: both sides hold realtimeConfigLock for the whole read
// or write, so a reader never sees a record half replaced.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "realtime_config_generated.h"

namespace comm::datalayer {

class DatalayerSystem;
class PersistenceHelper;
class TypeProviderNode;

namespace detail {
// Guards every live real-time configuration record of the process.
[[gnu::visibility("hidden")]] std::mutex& realtimeConfigLock();
}  // namespace detail

class RealtimeBroker {
 public:
  static constexpr const char* CONFIG_NODE_ADDR = "datalayer/realtime/broker/settings";

  class ConfigNode : public NodeBase {
   public:
    explicit ConfigNode(RealtimeConfigT* config) : m_config(config) {}
    void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
    void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

   private:
    RealtimeConfigT* m_config;
  };

  RealtimeBroker();
  ~RealtimeBroker();
  RealtimeBroker(const RealtimeBroker&) = delete;
  RealtimeBroker& operator=(const RealtimeBroker&) = delete;

  DlResult startBroker() { return DL_OK; }
  DlResult stopBroker() { return DL_OK; }
  DlResult startProvider(IProvider* provider);
  DlResult stopProvider();

  Variant getConfigType();
  // The live record; read it under realtimeConfigLock.
  RealtimeConfigT* getRTConfig();
  static bool isConfigOk(const RealtimeConfig& table);

  void loadConfig(const Variant& config, PersistenceHelper* helper);
  // Through the system's persistence helper.
  DlResult saveConfig(DatalayerSystem* system);

 private:
  RealtimeConfigT m_config;
  IProvider* m_provider = nullptr;
  ConfigNode m_node;
  // Serves the schema on the provider while started.
  std::unique_ptr<TypeProviderNode> m_typeNode;
};

}  // namespace comm::datalayer
