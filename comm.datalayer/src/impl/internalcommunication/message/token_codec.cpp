/*
 * Verifies a Token buffer before handing out a pointer into it, and tells a filled token from an
 * empty record. The returned record refers to the caller's bytes and must not outlive them.
 */
#include "token_codec.h"

#include <flatbuffers/flatbuffers.h>

namespace comm::datalayer {

namespace {
// The smallest finished buffer: root offset, vtable and table start.
constexpr size_t kSmallestRecord = 12;
}  // namespace

const Token* readToken(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kSmallestRecord || size >= FLATBUFFERS_MAX_BUFFER_SIZE) return nullptr;
  flatbuffers::Verifier verifier(data, size);
  if (!VerifyTokenBuffer(verifier)) return nullptr;
  return GetToken(data);
}

const Token* readToken(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return nullptr;
  return readToken(static_cast<const uint8_t*>(value.getData()), value.getSize());
}

bool carriesToken(const Token* token) {
  // One present reference field, even an empty one, or one nonzero number is enough; zero numbers
  // read the same as absent ones.
  return token != nullptr && (token->scope() != nullptr || token->name() != nullptr || token->id() != nullptr ||
                              token->claims() != nullptr || token->exp() != 0 || token->iat() != 0 ||
                              token->plchandle() != 0);
}

}  // namespace comm::datalayer
