#pragma once

// The one setting set of the real-time memories: the default buffer scheme
// of new input memories and the buffer count of the N-element scheme, served
// as "datalayer/realtime/broker/settings" and kept with the configuration.
//
// The live record is read by memory creation in any thread while the node
// writes it in the internal provider's thread: readers take a snapshot
// (getRTConfig) under the record's lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "inherit_recursive_mutex.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class DatalayerSystem;
class PersistenceHelper;
class TypeProviderNode;
struct RealtimeConfig;
struct RealtimeConfigT;

class RealtimeBroker {
 public:
  static constexpr const char* CONFIG_NODE_ADDR = "datalayer/realtime/broker/settings";
  static constexpr const char* CONFIG_TYPE_ADDR = "types/datalayer/realtime-config";
  static constexpr const char* CONFIG_FILE = "datalayer/realtime_settings";
  static constexpr int8_t kDefaultAccessType = 3;
  static constexpr uint16_t kDefaultN = 6;

  // A copy of the live record.
  struct Snapshot {
    int8_t defaultInputAcessType = kDefaultAccessType;
    bool hasNTelBufConfig = false;
    uint16_t defaultN = kDefaultN;  // the buffer count in effect
  };

  class ConfigNode : public NodeBase {
   public:
    explicit ConfigNode(RealtimeBroker* owner) : m_owner(owner) {}
    void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
    void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

   private:
    RealtimeBroker* m_owner;
  };

  RealtimeBroker();
  ~RealtimeBroker();
  RealtimeBroker(const RealtimeBroker&) = delete;
  RealtimeBroker& operator=(const RealtimeBroker&) = delete;

  DlResult startBroker() { return DL_OK; }
  DlResult stopBroker() { return DL_OK; }
  DlResult startProvider(IProvider* provider);
  DlResult stopProvider();

  static Variant getConfigType();
  Snapshot getRTConfig() const;
  static bool isConfigOk(const RealtimeConfig& table);

  void loadConfig(const Variant& config, PersistenceHelper* helper);
  // Through the system's persistence helper.
  DlResult saveConfig(DatalayerSystem* system);

  // Verifies, checks and applies a RealtimeConfig value; an accepted value
  // is handed to the apply hook (the factory's memory creation) as the
  // record that replaces the live one.
  DlResult write(const Variant* value);
  void setApplyHook(std::function<void(RealtimeConfigT const*)> hook);
  Variant read() const;

 private:
  mutable InheritRecursiveMutex m_lock;
  Snapshot m_config;
  IProvider* m_provider = nullptr;
  ConfigNode m_node;
  // Serves the schema on the provider while started.
  std::unique_ptr<TypeProviderNode> m_typeNode;
  std::function<void(RealtimeConfigT const*)> m_apply;  // under m_lock
};

}  // namespace comm::datalayer
