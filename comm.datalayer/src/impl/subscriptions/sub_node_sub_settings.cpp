#include "sub_node_sub_settings.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "shared_records.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "builtin_schemas.h"
#include "comm/datalayer/persistence_helper.h"
#include "sub_database.h"
#include "sub_util.h"
#include "sub_settings_generated.h"

namespace comm::datalayer {

namespace {

constexpr const char* kSettingsFile = "datalayer/subscriptions/settings";
constexpr const char* kSettingsType = "comm/datalayer/subscription_settings";

Variant settingsSchema() {
  Variant schema;
  schema.setNotOwned(VariantType::FLATBUFFERS, sub_settings_bfbs, sub_settings_bfbs_len);
  return schema;
}

class PersistenceSettingsStore : public ISubscriptionSettingsStore {
 public:
  explicit PersistenceSettingsStore(PersistenceHelper* helper) : m_helper(helper) {}
  DlResult save(const Variant& table) override {
    if (m_helper == nullptr) return DL_NOT_INITIALIZED;
    return m_helper->save(table, settingsSchema(), kSettingsType, kSettingsFile);
  }
  DlResult load(const Variant& config, Variant& table) override {
    if (m_helper == nullptr) return DL_NOT_INITIALIZED;
    // The file of the configuration being loaded, not of the active one.
    if (!m_helper->fileExists2(config, std::string(kSettingsFile) + ".json")) return DL_INVALID_ADDRESS;
    Variant schema = settingsSchema();
    return m_helper->load2(config, kSettingsFile, table, schema);
  }

 private:
  PersistenceHelper* m_helper;
};

// Unaligned-safe access to a scalar field of a table inside a frame.
template <typename T>
bool readField(const flatbuffers::Table* table, flatbuffers::voffset_t field, T& out) {
  const uint8_t* p = table->GetAddressOf(field);
  if (p == nullptr) return false;
  std::memcpy(&out, p, sizeof out);
  return true;
}

template <typename T>
void writeField(flatbuffers::Table* table, flatbuffers::voffset_t field, T value) {
  if (uint8_t* p = table->GetAddressOf(field)) std::memcpy(p, &value, sizeof value);
}

}  // namespace

std::unique_ptr<ISubscriptionSettingsStore> makePersistenceSettingsStore(PersistenceHelper* helper) {
  return std::make_unique<PersistenceSettingsStore>(helper);
}

SubNodeSubscriptionSettings::SubNodeSubscriptionSettings(IProvider* provider, SubscriptionDatabase* database,
                                                         ISubscriptionSettingsStore* store)
    : ProviderNodeBase(provider, database != nullptr ? database->settingsAddress : "datalayer/subscriptions/settings"),
      m_database(database),
      m_store(store) {}

namespace {

IProvider* internalProviderOf(DatalayerSystem* system) {
  Factory* factory = system != nullptr ? system->factory() : nullptr;
  return factory != nullptr ? factory->createProvider("intern") : nullptr;
}

}  // namespace

SubNodeSubscriptionSettings::SubNodeSubscriptionSettings(DatalayerSystem* system, SubscriptionDatabase* database)
    : SubNodeSubscriptionSettings(internalProviderOf(system), database, nullptr) {
  if (system != nullptr) {
    m_ownedStore = makePersistenceSettingsStore(system->persistenceHelper());
    m_store = m_ownedStore.get();
  }
}

Variant SubNodeSubscriptionSettings::toTable() const {
  flatbuffers::FlatBufferBuilder builder(64);
  SubscriptionSettingsBuilder table(builder);
  table.add_minimumSampleInterval(minimumSampleInterval());
  table.add_minimumPublishInterval(minimumPublishInterval());
  table.add_maximumBufferSize(maximumBufferSize());
  table.add_minimumErrorInterval(minimumErrorInterval());
  table.add_maximumRTSubscribedNodes(maximumRTSubscribedNodes());
  builder.Finish(table.Finish());
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

DlResult SubNodeSubscriptionSettings::apply(const Variant& value) {
  if (!subutil::verifyVariant<SubscriptionSettings>(value)) return DL_TYPE_MISMATCH;
  const auto* table = flatbuffers::GetRoot<SubscriptionSettings>(value.getData());
  m_minimumPublishInterval.store(table->minimumPublishInterval());
  m_minimumSampleInterval.store(table->minimumSampleInterval());
  m_maximumBufferSize.store(table->maximumBufferSize());
  m_minimumErrorInterval.store(table->minimumErrorInterval());
  m_maximumRTSubscribedNodes.store(table->maximumRTSubscribedNodes());
  return DL_OK;
}

void SubNodeSubscriptionSettings::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const Variant table = toTable();
  callback(DL_OK, &table);
}

void SubNodeSubscriptionSettings::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const DlResult applied = apply(*data);
  if (applied.isFailed()) {
    callback(applied, nullptr);
    return;
  }
  // The writer learns whether the new settings will survive a restart.
  const DlResult saved = saveConfig();
  if (saved.isFailed()) {
    callback(saved, nullptr);
    return;
  }
  callback(DL_OK, data);
}

DlResult SubNodeSubscriptionSettings::saveConfig() {
  if (m_store == nullptr) return DL_OK;
  return m_store->save(toTable());
}

void SubNodeSubscriptionSettings::loadConfig(const Variant& config) {
  if (m_store == nullptr) return;
  Variant table;
  if (m_store->load(config, table).isFailed() || table.getType() != VariantType::FLATBUFFERS) return;
  apply(table);
}

bool SubNodeSubscriptionSettings::limitSubscription(ZmqMessage& message) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (kind.type != ZmqMessage::SUBSCRIPTION || kind.response) return true;

  zmq_msg_t* frame = message.getData(0);
  if (frame == nullptr || zmq_msg_size(frame) < 4) return false;
  auto* bytes = static_cast<uint8_t*>(zmq_msg_data(frame));
  uint32_t type = 0;
  std::memcpy(&type, bytes, 4);
  if (type != static_cast<uint32_t>(VariantType::FLATBUFFERS)) return false;
  uint8_t* payload = bytes + 4;
  const size_t size = zmq_msg_size(frame) - 4;

  // Corrects the record in place; false refuses the subscription.
  auto limit = [&](uint8_t* buffer) -> bool {
    if (readSubscriptionProperties(buffer, size) == nullptr) return false;

    uint32_t rootOffset = 0;
    std::memcpy(&rootOffset, buffer, 4);
    auto* properties = reinterpret_cast<flatbuffers::Table*>(buffer + rootOffset);
    const auto* typed = reinterpret_cast<const SubscriptionProperties*>(properties);

    uint32_t value32 = 0;
    if (readField(properties, SubscriptionProperties::VT_PUBLISHINTERVAL, value32) &&
        value32 < minimumPublishInterval()) {
      writeField<uint32_t>(properties, SubscriptionProperties::VT_PUBLISHINTERVAL, minimumPublishInterval());
    }
    if (readField(properties, SubscriptionProperties::VT_ERRORINTERVAL, value32) && value32 < minimumErrorInterval()) {
      writeField<uint32_t>(properties, SubscriptionProperties::VT_ERRORINTERVAL, minimumErrorInterval());
    }
    if (typed->rules() == nullptr) return true;

    for (const Property* rule : *typed->rules()) {
      if (rule == nullptr || rule->rule() == nullptr) continue;
      auto* table = const_cast<flatbuffers::Table*>(reinterpret_cast<const flatbuffers::Table*>(rule->rule()));
      if (rule->rule_type() == Properties_Sampling) {
        uint64_t interval = 0;
        if (!readField(table, Sampling::VT_SAMPLINGINTERVAL, interval)) continue;
        // Every real-time rule counts against the maximum, read before the
        // request's node is added.
        if (interval == 0) {
          if (m_database != nullptr &&
              m_database->getStats().numberRTSubscribedNodes >= maximumRTSubscribedNodes()) {
            return false;
          }
        } else if (interval < minimumSampleInterval()) {
          writeField<uint64_t>(table, Sampling::VT_SAMPLINGINTERVAL, minimumSampleInterval());
        }
      } else if (rule->rule_type() == Properties_Queueing) {
        if (readField(table, Queueing::VT_QUEUESIZE, value32) && value32 > maximumBufferSize()) {
          writeField<uint32_t>(table, Queueing::VT_QUEUESIZE, maximumBufferSize());
        }
      }
    }
    return true;
  };

  // A received frame lies at any address: the record is read and corrected
  // in aligned storage unless the payload is aligned already, and the
  // corrections are copied back into the frame.
  constexpr uintptr_t kAlignment = alignof(uint64_t);
  std::vector<uint64_t> aligned;
  uint8_t* buffer = payload;
  if (reinterpret_cast<uintptr_t>(payload) % kAlignment != 0) {
    aligned.resize((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    buffer = reinterpret_cast<uint8_t*>(aligned.data());
    if (size != 0) std::memcpy(buffer, payload, size);
  }
  const bool allowed = limit(buffer);
  if (buffer != payload) std::memcpy(payload, buffer, size);
  return allowed;
}

}  // namespace comm::datalayer
