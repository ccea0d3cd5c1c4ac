#pragma once

// Small helpers the system nodes share.

#include <cstdint>
#include <string>

#include "comm/datalayer/variant.h"
#include "flatbuffers/flatbuffers.h"

namespace comm::datalayer::sysnodes {

// A FLATBUFFERS value whose bytes pass the verifier of root table T.
template <typename T>
[[gnu::visibility("hidden")]] bool isTable(const Variant* value) {
  return value != nullptr && value->getType() == VariantType::FLATBUFFERS && value->getData() != nullptr &&
         static_cast<int32_t>(value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<T>(nullptr); })) >= 0;
}

// Owned copy of the builder's finished buffer.
Variant finished(const flatbuffers::FlatBufferBuilder& builder);

// A Diagnosis table with the main code and the text, the other fields
// absent.
Variant diagnosis(uint32_t mainCode, const std::string& text);

// The rest of address behind base and one "/"; empty when address does not
// lie below base.
[[gnu::visibility("hidden")]] std::string childOf(const std::string& address, const std::string& base);

}  // namespace comm::datalayer::sysnodes
