#pragma once

// The subscription limits of the broker and their node
// "datalayer/subscriptions/settings": every subscriber's subscribe request
// is clamped to them (or refused) on its way through the broker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/node_base.h"
#include "zmq_message.h"

namespace comm::datalayer {

class DatalayerSystem;
class PersistenceHelper;
class SubscriptionDatabase;

// Where the settings are kept between runs.
class ISubscriptionSettingsStore {
 public:
  virtual ~ISubscriptionSettingsStore() = default;
  // `table` is a FlatBuffers SubscriptionSettings value.
  virtual DlResult save(const Variant& table) = 0;
  // A FlatBuffers value, or an error when there is nothing usable.
  virtual DlResult load(const Variant& config, Variant& table) = 0;
};

// Through the data layer's persistence helper (not owned), as JSON file
// "datalayer/subscriptions/settings".
std::unique_ptr<ISubscriptionSettingsStore> makePersistenceSettingsStore(PersistenceHelper* helper);

class SubNodeSubscriptionSettings : public ProviderNodeBase {
 public:
  static constexpr uint32_t kDefaultMinimumPublishInterval = 50;
  static constexpr uint64_t kDefaultMinimumSampleInterval = 100000;
  static constexpr uint32_t kDefaultMaximumBufferSize = 50;
  static constexpr uint32_t kDefaultMinimumErrorInterval = 10000;
  static constexpr uint32_t kDefaultMaximumRTSubscribedNodes = 50;

  // On the system's internal provider, kept through its persistence; a
  // null system: no node, nothing kept.
  SubNodeSubscriptionSettings(DatalayerSystem* system, SubscriptionDatabase* database);
  ~SubNodeSubscriptionSettings() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

  bool limitSubscription(ZmqMessage& message);
  DlResult saveConfig();
  void loadConfig(const Variant& config);

  // Takes the five fields of a SubscriptionSettings value (absent: the
  // defaults). DL_TYPE_MISMATCH for a value that does not verify.
  DlResult apply(const Variant& value);
  Variant toTable() const;

  uint32_t minimumPublishInterval() const { return m_minimumPublishInterval.load(); }
  uint64_t minimumSampleInterval() const { return m_minimumSampleInterval.load(); }
  uint32_t maximumBufferSize() const { return m_maximumBufferSize.load(); }
  uint32_t minimumErrorInterval() const { return m_minimumErrorInterval.load(); }
  uint32_t maximumRTSubscribedNodes() const { return m_maximumRTSubscribedNodes.load(); }

 private:
  friend class SubscriptionReflection;
  friend struct SubscriptionTestAccess;

  // provider may be null (no node); store may be null (nothing kept).
  SubNodeSubscriptionSettings(IProvider* provider, SubscriptionDatabase* database, ISubscriptionSettingsStore* store);

  std::atomic<uint32_t> m_minimumPublishInterval{kDefaultMinimumPublishInterval};
  std::atomic<uint64_t> m_minimumSampleInterval{kDefaultMinimumSampleInterval};
  std::atomic<uint32_t> m_maximumBufferSize{kDefaultMaximumBufferSize};
  std::atomic<uint32_t> m_minimumErrorInterval{kDefaultMinimumErrorInterval};
  std::atomic<uint32_t> m_maximumRTSubscribedNodes{kDefaultMaximumRTSubscribedNodes};
  SubscriptionDatabase* m_database;
  std::unique_ptr<ISubscriptionSettingsStore> m_ownedStore;
  ISubscriptionSettingsStore* m_store;
};

}  // namespace comm::datalayer
