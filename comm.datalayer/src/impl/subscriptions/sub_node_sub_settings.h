#pragma once

// The subscription limits of the broker and their node
// "datalayer/subscriptions/settings": every subscriber's subscribe request
// is clamped to them (or refused) on its way through the broker.

#include <atomic>
#include <cstdint>
#include <string>

#include "comm/datalayer/node_base.h"
#include "zmq_message.h"

namespace comm::datalayer {

class DatalayerSystem;
class SubscriptionDatabase;

class SubNodeSubscriptionSettings : public ProviderNodeBase {
 public:
  // On the system's internal provider, kept through its persistence; a
  // null system: no node, nothing kept.
  SubNodeSubscriptionSettings(DatalayerSystem* system, SubscriptionDatabase* database);
  ~SubNodeSubscriptionSettings() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

  bool limitSubscription(ZmqMessage& message);
  // The persistence's result, so that a configuration save can report a
  // settings file it could not write.
  DlResult saveConfig();
  void loadConfig(const Variant& config);

 private:
  friend class SubscriptionReflection;
  friend struct SubscriptionTestAccess;

  // Takes the five fields of a SubscriptionSettings value (absent: the
  // defaults); false for a value that does not verify.
  [[gnu::visibility("hidden")]] bool takeSettings(const Variant& value);
  [[gnu::visibility("hidden")]] Variant settingsTable() const;

  std::atomic<uint32_t> m_minimumPublishInterval{50};
  std::atomic<uint64_t> m_minimumSampleInterval{100000};
  std::atomic<uint32_t> m_maximumBufferSize{50};
  std::atomic<uint32_t> m_minimumErrorInterval{10000};
  std::atomic<uint32_t> m_maximumRTSubscribedNodes{50};
  DatalayerSystem* m_system;
  SubscriptionDatabase* m_database;
};

}  // namespace comm::datalayer
