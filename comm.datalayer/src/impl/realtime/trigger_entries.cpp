/*
 * Reads the first field of a flatbuffer's root table as a 16-bit number directly from the bytes,
 * without generated code. Each offset is checked against the buffer before it is followed, and a
 * failed check or an absent field gives 1.
 */
#include "memory_trigger.h"

#include <cstring>

namespace comm::datalayer {

namespace {

// Copies the bytes because the data need not be aligned for T; the caller has checked the range.
template <typename T>
T readAt(const uint8_t* data, size_t offset) {
  T value{};
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

}  // namespace

uint16_t triggerEntriesFromVariant(const Variant& creation) {
  constexpr uint16_t kDefault = 1;
  if (creation.getType() != VariantType::FLATBUFFERS || creation.getSize() < 12) return kDefault;
  const auto* data = static_cast<const uint8_t*>(creation.getData());
  const size_t size = creation.getSize();
  const uint32_t root = readAt<uint32_t>(data, 0);
  if (root == 0 || root % 4 != 0 || size < 4 || root > size - 4) return kDefault;
  const int64_t vtable = int64_t{root} - readAt<int32_t>(data, root);
  if (vtable < 0 || vtable % 2 != 0 || static_cast<uint64_t>(vtable) > size - 4) return kDefault;
  const auto vt = static_cast<size_t>(vtable);
  const uint16_t vtableSize = readAt<uint16_t>(data, vt);
  if (vtableSize < 4 || vtableSize % 2 != 0 || vt + vtableSize > size) return kDefault;
  // Field 0 has its entry at bytes 4 and 5, behind two 16-bit sizes.
  if (vtableSize < 6) return kDefault;  // no field 0
  const uint16_t fieldOffset = readAt<uint16_t>(data, vt + 4);
  if (fieldOffset == 0) return kDefault;
  const size_t field = size_t{root} + fieldOffset;
  if (field % 2 != 0 || field > size - 2) return kDefault;
  return readAt<uint16_t>(data, field);
}

}  // namespace comm::datalayer
