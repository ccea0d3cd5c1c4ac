#pragma once

// Helpers of the subscription code: value frames, table checks, rules.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstring>

#include "comm/datalayer/variant.h"
#include "zmq_message.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"

namespace comm::datalayer::subutil {

// A buffer of at least 12 bytes with a positive root offset inside it that
// verifies as T.
template <typename T>
bool verifyRoot(const void* data, size_t size) {
  if (data == nullptr || size < 12) return false;
  uint32_t root = 0;
  std::memcpy(&root, data, sizeof root);
  if (root == 0 || root >= size) return false;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data), size, 64, 1000000);
  return verifier.VerifyBuffer<T>(nullptr);
}

template <typename T>
[[gnu::visibility("hidden")]] bool verifyVariant(const Variant& value) {
  return value.getType() == VariantType::FLATBUFFERS && verifyRoot<T>(value.getData(), value.getSize());
}

// Whether a field of a table is present in the buffer.
template <typename T>
bool hasField(const T* table, flatbuffers::voffset_t field) {
  return table != nullptr && reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// The table of the last rule with the given tag; null when none has one.
template <typename R>
[[gnu::visibility("hidden")]] const R* lastRule(const SubscriptionProperties* properties, Properties tag) {
  if (properties == nullptr || properties->rules() == nullptr) return nullptr;
  const R* found = nullptr;
  for (const Property* rule : *properties->rules()) {
    if (rule == nullptr || rule->rule_type() != tag || rule->rule() == nullptr) continue;
    found = static_cast<const R*>(rule->rule());
  }
  return found;
}

// Same type code and the same value bytes.
inline bool sameValue(const Variant& a, const Variant& b) {
  if (&a == &b) return true;
  if (a.getType() != b.getType()) return false;
  if (Variant::isBufferType(a.getType())) {
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
  }
  return a.getValueWord() == b.getValueWord();
}

// A NotifyInfo table as a FlatBuffers value; scalars at their defaults and
// null strings are left out, a given string is written even when empty.
[[gnu::visibility("hidden")]] inline Variant buildNotifyInfo(const std::string* node, uint64_t timestamp, NotifyType type,
                               const std::string* eventType = nullptr, uint64_t sequence = 0,
                               const std::string* sourceName = nullptr) {
  flatbuffers::FlatBufferBuilder builder(128);
  flatbuffers::Offset<flatbuffers::String> nodeOffset, eventOffset, sourceOffset;
  if (node != nullptr) nodeOffset = builder.CreateString(*node);
  if (eventType != nullptr) eventOffset = builder.CreateString(*eventType);
  if (sourceName != nullptr) sourceOffset = builder.CreateString(*sourceName);
  NotifyInfoBuilder info(builder);
  if (node != nullptr) info.add_node(nodeOffset);
  info.add_timestamp(timestamp);
  info.add_notifyType(type);
  if (eventType != nullptr) info.add_eventType(eventOffset);
  info.add_sequenceNumber(sequence);
  if (sourceName != nullptr) info.add_sourceName(sourceOffset);
  builder.Finish(info.Finish());
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

}  // namespace comm::datalayer::subutil
