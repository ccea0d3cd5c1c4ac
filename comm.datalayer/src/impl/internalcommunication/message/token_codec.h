#pragma once

// The one reader of the Token record: the decoded access token that rides
// in a message's token frame, that providers hand to their nodes and that
// the scope checks and the curve servers read. Every read goes through the
// FlatBuffers verifier; nothing is read from a record that fails it.

#include <cstddef>
#include <cstdint>

#include "comm/datalayer/variant.h"
#include "token_generated.h"

namespace comm::datalayer {

// The record in data[0, size), verified; null when the bytes are no Token
// table. The verifier checks alignment only against data itself: bytes
// straight from a frame are copied into an aligned buffer first.
[[gnu::visibility("hidden")]] const Token* readToken(const uint8_t* data, size_t size);

// The same for a FLATBUFFERS variant; null for any other variant.
[[gnu::visibility("hidden")]] const Token* readToken(const Variant& value);

// Whether a record stands for a token: a provider hands its nodes an empty
// record for a request that carried none.
[[gnu::visibility("hidden")]] bool carriesToken(const Token* token);

}  // namespace comm::datalayer
