/*
 * Holds five subscription limits, serves them as a provider node, keeps them with the
 * configuration and applies them to subscribe requests. New values from a node write or from
 * loadConfig enter through takeSettings; reads and saves take theirs from settingsTable.
 * limitSubscription compares a request with the current limits and edits its frame in place,
 * raising short intervals and cutting long queues, or returns false to refuse it.
 */
#include "sub_node_sub_settings.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "shared_records.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "sub_database.h"
#include "sub_util.h"
#include "sub_settings_generated.h"

namespace comm::datalayer {

namespace {

constexpr const char* kSettingsFile = "datalayer/subscriptions/settings";
constexpr const char* kSettingsType = "comm/datalayer/subscription_settings";

// Unaligned-safe access to a scalar field of a table inside a frame.
template <typename T>
bool readField(const flatbuffers::Table* table, flatbuffers::voffset_t field, T& out) {
  const uint8_t* p = table->GetAddressOf(field);
  // A field left out of the table has no bytes to read; `out` then keeps its earlier value.
  if (p == nullptr) return false;
  std::memcpy(&out, p, sizeof out);
  return true;
}

template <typename T>
void writeField(flatbuffers::Table* table, flatbuffers::voffset_t field, T value) {
  // Overwrites a stored field only. Adding a missing one would change the layout of the table, so
  // it stays missing.
  if (uint8_t* p = table->GetAddressOf(field)) std::memcpy(p, &value, sizeof value);
}

}  // namespace

namespace {

IProvider* internalProviderOf(DatalayerSystem* system) {
  Factory* factory = system != nullptr ? system->factory() : nullptr;
  return factory != nullptr ? factory->createProvider("intern") : nullptr;
}

const char* settingsAddressOf(const SubscriptionDatabase* database) {
  // The pointer refers to the database's own constant string and is valid as long as the database.
  return database != nullptr ? database->settingsAddress.c_str() : "datalayer/subscriptions/settings";
}

}  // namespace

SubNodeSubscriptionSettings::SubNodeSubscriptionSettings(DatalayerSystem* system, SubscriptionDatabase* database)
    : ProviderNodeBase(internalProviderOf(system), settingsAddressOf(database)),
      m_system(system),
      m_database(database) {}

Variant SubNodeSubscriptionSettings::settingsTable() const {
  flatbuffers::FlatBufferBuilder builder(64);
  SubscriptionSettingsBuilder table(builder);
  table.add_minimumSampleInterval(m_minimumSampleInterval.load());
  table.add_minimumPublishInterval(m_minimumPublishInterval.load());
  table.add_maximumBufferSize(m_maximumBufferSize.load());
  table.add_minimumErrorInterval(m_minimumErrorInterval.load());
  table.add_maximumRTSubscribedNodes(m_maximumRTSubscribedNodes.load());
  builder.Finish(table.Finish());
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// Verifies before the first store, so a rejected value changes no limit. Fields missing from the
// table take the schema's defaults instead of keeping the limits in force. Each store is atomic by
// itself, not the five together.
bool SubNodeSubscriptionSettings::takeSettings(const Variant& value) {
  if (!subutil::verifyVariant<SubscriptionSettings>(value)) return false;
  const auto* table = flatbuffers::GetRoot<SubscriptionSettings>(value.getData());
  m_minimumPublishInterval.store(table->minimumPublishInterval());
  m_minimumSampleInterval.store(table->minimumSampleInterval());
  m_maximumBufferSize.store(table->maximumBufferSize());
  m_minimumErrorInterval.store(table->minimumErrorInterval());
  m_maximumRTSubscribedNodes.store(table->maximumRTSubscribedNodes());
  return true;
}

void SubNodeSubscriptionSettings::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const Variant table = settingsTable();
  callback(DL_OK, &table);
}

void SubNodeSubscriptionSettings::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || !takeSettings(*data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  // Answered before the save, so the writer learns that the limits are in force, not whether they
  // reached the file.
  callback(DL_OK, data);
  // A failed save is traced by the persistence; the settings stay in force.
  saveConfig();
}

DlResult SubNodeSubscriptionSettings::saveConfig() {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  IFlatbufferJson* converter = m_system != nullptr ? m_system->jsonConverter() : nullptr;
  // Without a helper or converter there is nothing to save with, and that counts as success.
  if (helper == nullptr || converter == nullptr) return DL_OK;
  Variant schema;
  converter->getType(IFlatbufferJson::SCHEMA_SUB_SETTINGS, &schema);
  return helper->save(settingsTable(), schema, kSettingsType, kSettingsFile);
}

void SubNodeSubscriptionSettings::loadConfig(const Variant& config) {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  IFlatbufferJson* converter = m_system != nullptr ? m_system->jsonConverter() : nullptr;
  if (helper == nullptr || converter == nullptr) return;
  // The file of the configuration being loaded, not of the active one.
  if (!helper->fileExists2(config, std::string(kSettingsFile) + ".json")) return;
  Variant schema;
  converter->getType(IFlatbufferJson::SCHEMA_SUB_SETTINGS, &schema);
  Variant table;
  // A failed load or a value of another type leaves the current limits in force, as does a table
  // that takeSettings rejects.
  if (static_cast<int32_t>(helper->load2(config, kSettingsFile, table, schema)) < 0 || table.getType() != VariantType::FLATBUFFERS) {
    return;
  }
  takeSettings(table);
}

// Returns true for anything but a subscribe request, without touching it. For a request, false
// means refuse, and true means the frame now respects the limits compared here.
bool SubNodeSubscriptionSettings::limitSubscription(ZmqMessage& message) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (kind.type != ZmqMessage::SUBSCRIPTION || kind.response) return true;

  zmq_msg_t* frame = message.getData(0);
  // The payload follows a four-byte type code, so a shorter frame cannot be read.
  if (frame == nullptr || zmq_msg_size(frame) < 4) return false;
  auto* bytes = static_cast<uint8_t*>(zmq_msg_data(frame));
  uint32_t type = 0;
  std::memcpy(&type, bytes, 4);
  if (type != static_cast<uint32_t>(VariantType::FLATBUFFERS)) return false;
  uint8_t* payload = bytes + 4;
  const size_t size = zmq_msg_size(frame) - 4;

  // Corrects the record in place; false refuses the subscription.
  auto limit = [&](uint8_t* buffer) -> bool {
    // Must come first: the code below follows offsets inside the buffer and writes through them,
    // which needs a record the reader has accepted.
    if (readSubscriptionProperties(buffer, size) == nullptr) return false;

    uint32_t rootOffset = 0;
    // A FlatBuffer begins with the 32-bit offset of its root table: a stored 16 puts the table at
    // buffer + 16.
    std::memcpy(&rootOffset, buffer, 4);
    auto* properties = reinterpret_cast<flatbuffers::Table*>(buffer + rootOffset);
    const auto* typed = reinterpret_cast<const SubscriptionProperties*>(properties);

    uint32_t value32 = 0;
    // With a minimum of 100, a stored 20 becomes 100 and a stored 250 stays.
    if (readField(properties, SubscriptionProperties::VT_PUBLISHINTERVAL, value32) &&
        value32 < m_minimumPublishInterval.load()) {
      writeField<uint32_t>(properties, SubscriptionProperties::VT_PUBLISHINTERVAL, m_minimumPublishInterval.load());
    }
    if (readField(properties, SubscriptionProperties::VT_ERRORINTERVAL, value32) && value32 < m_minimumErrorInterval.load()) {
      writeField<uint32_t>(properties, SubscriptionProperties::VT_ERRORINTERVAL, m_minimumErrorInterval.load());
    }
    if (typed->rules() == nullptr) return true;

    for (const Property* rule : *typed->rules()) {
      if (rule == nullptr || rule->rule() == nullptr) continue;
      // The generated accessors are read-only; the cast allows the edit in place, in the frame or
      // its aligned copy.
      auto* table = const_cast<flatbuffers::Table*>(reinterpret_cast<const flatbuffers::Table*>(rule->rule()));
      if (rule->rule_type() == Properties_Sampling) {
        uint64_t interval = 0;
        if (!readField(table, Sampling::VT_SAMPLINGINTERVAL, interval)) continue;
        // Every real-time rule counts against the maximum, read before the
        // request's node is added.
        if (interval == 0) {
          // Zero is not raised to the minimum but checked against the count: with a maximum of 10,
          // a request passes at 9 booked nodes and is refused at 10. Without a database this check
          // is skipped.
          if (m_database != nullptr &&
              m_database->getStats().numberRTSubscribedNodes >= m_maximumRTSubscribedNodes.load()) {
            return false;
          }
        } else if (interval < m_minimumSampleInterval.load()) {
          // The type is named so that all eight bytes of the field are written, whatever type the
          // limit has.
          writeField<uint64_t>(table, Sampling::VT_SAMPLINGINTERVAL, m_minimumSampleInterval.load());
        }
      } else if (rule->rule_type() == Properties_Queueing) {
        // A queue that is too long is shortened, not refused: with a maximum of 1000, 5000 becomes
        // 1000.
        if (readField(table, Queueing::VT_QUEUESIZE, value32) && value32 > m_maximumBufferSize.load()) {
          writeField<uint32_t>(table, Queueing::VT_QUEUESIZE, m_maximumBufferSize.load());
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
  // The type code shifts the payload by four: if the frame's data starts at 0x1000, the payload is
  // at 0x1004, which is not a multiple of 8, and the copy is used.
  if (reinterpret_cast<uintptr_t>(payload) % kAlignment != 0) {
    // Rounded up to whole words: 20 bytes need (20 + 7) / 8 = 3 words, or 24 bytes.
    aligned.resize((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    buffer = reinterpret_cast<uint8_t*>(aligned.data());
    if (size != 0) std::memcpy(buffer, payload, size);
  }
  const bool allowed = limit(buffer);
  // Only scalars already stored were overwritten, so the size is unchanged and the copy fits the
  // frame exactly. It is made even for a refusal, so corrections done before that reach the frame
  // too.
  if (buffer != payload) std::memcpy(payload, buffer, size);
  return allowed;
}

}  // namespace comm::datalayer
