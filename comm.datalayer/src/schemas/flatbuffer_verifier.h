#pragma once

#include <cstddef>
#include <cstdint>

#include <flatbuffers/reflection.h>

namespace comm::datalayer {

constexpr uint32_t kValueVerifierDepth = 64;
constexpr uint32_t kValueVerifierTables = 1000000;

// True when `buffer` holds a table of type `root` of the compiled schema
// `schema`, with every offset, vtable, vector, string, struct and union
// (type byte and value) inside the buffer and every required field present.
// Use it instead of the library's reflection verifier, which reads a
// union's type byte and offset before checking them. The schema must have
// passed its own buffer verifier; its indexes and field offsets are checked
// here as they are used.
[[gnu::visibility("hidden")]] bool verifyFlatbufferValue(const reflection::Schema& schema, const reflection::Object& root, const uint8_t* buffer,
                           size_t length, uint32_t maxDepth = kValueVerifierDepth,
                           uint32_t maxTables = kValueVerifierTables);

}  // namespace comm::datalayer
