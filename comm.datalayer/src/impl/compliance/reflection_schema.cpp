// The check that a value is a compiled schema, in a source of its own: the
// checker's unit tests build it into their program together with the
// checker.

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/schema_compare.h"
#include "rules.h"

namespace comm::datalayer::rules {

bool isReflectionSchema(const Variant* value) {
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(value->getData());
  const size_t size = value->getSize();
  if (size <= 11 || size > FLATBUFFERS_MAX_BUFFER_SIZE) return false;
  if (!flatbuffers::BufferHasIdentifier(bytes, "BFBS")) return false;
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root > size - 1) return false;
  flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
  return reflection_object::VerifySchemaBuffer(verifier);
}

}  // namespace comm::datalayer::rules
