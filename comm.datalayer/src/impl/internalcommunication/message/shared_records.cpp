/*
 * Turns raw bytes or a FLATBUFFERS variant into a typed record pointer, or null. Every public
 * reader goes through readRecord, which checks size and root offset, runs the verifier and then
 * returns a pointer into the given bytes, so the record lives only as long as they do.
 */
#include "shared_records.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>

namespace comm::datalayer {

namespace {

// The smallest finished buffer: root offset, vtable and table start.
constexpr size_t kSmallestRecord = 12;

template <typename T>
const T* readRecord(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kSmallestRecord || size >= FLATBUFFERS_MAX_BUFFER_SIZE) return nullptr;
  uint32_t root = 0;
  // Copied out because data may be unaligned; offset 0 would make the table start at the offset
  // itself.
  std::memcpy(&root, data, sizeof root);
  if (root == 0 || root >= size) return nullptr;
  flatbuffers::Verifier verifier(data, size);
  // Null: no file identifier is required of the buffer.
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(data);
}

template <typename T>
const T* readRecord(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return nullptr;
  return readRecord<T>(static_cast<const uint8_t*>(value.getData()), value.getSize());
}

}  // namespace

const SubscriptionProperties* readSubscriptionProperties(const uint8_t* data, size_t size) {
  return readRecord<SubscriptionProperties>(data, size);
}
const SubscriptionProperties* readSubscriptionProperties(const Variant& value) {
  return readRecord<SubscriptionProperties>(value);
}

const NotifyInfo* readNotifyInfo(const uint8_t* data, size_t size) { return readRecord<NotifyInfo>(data, size); }
const NotifyInfo* readNotifyInfo(const Variant& value) { return readRecord<NotifyInfo>(value); }

const Scopes* readScopes(const uint8_t* data, size_t size) { return readRecord<Scopes>(data, size); }
const Scopes* readScopes(const Variant& value) { return readRecord<Scopes>(value); }

}  // namespace comm::datalayer
