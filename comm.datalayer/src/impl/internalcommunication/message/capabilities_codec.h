#pragma once

// The one codec of the Capabilities record that broker, clients and
// providers exchange (message kind CAPABILITIES and the provider's
// "capabilities" type). Every read goes through the FlatBuffers verifier.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>

#include "capabilities_generated.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

struct CapabilitiesRecord {
  uint32_t bulkMax = 0;             // entries one bulk message may carry; 0: no bulk messages
  bool multiRegister = false;
  uint32_t maximumMessageSize = 0;  // largest message accepted; 0: no limit

  bool operator==(const CapabilitiesRecord&) const = default;
};

// The record as a table inside a larger buffer (such as a provider's
// statistics).
[[gnu::visibility("hidden")]] flatbuffers::Offset<Capabilities> writeCapabilities(flatbuffers::FlatBufferBuilder& builder,
                                                    const CapabilitiesRecord& record);

// A FLATBUFFERS variant holding the record.
[[gnu::visibility("hidden")]] Variant encodeCapabilities(const CapabilitiesRecord& record);

// DL_OK and the record's fields; DL_TYPE_MISMATCH when the value is no
// FlatBuffers variant, DL_INVALID_VALUE when it does not verify as a
// Capabilities table. out is left unchanged on failure.
[[gnu::visibility("hidden")]] DlResult decodeCapabilities(const Variant& value, CapabilitiesRecord& out);

}  // namespace comm::datalayer
