// Tokens and token frames as peers send them: text tokens (JWT form,
// base64 parts) decoded into the data layer's token record, and token
// frames of any content. A record decoded from text must verify as a
// token.

#include <zmq.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/datalayer/variant.h"
#include "token_codec.h"
#include "token_verifier.h"

using comm::datalayer::TokenVerfier;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

void checkRecord(const Variant& record) {
  if (record.getType() != VariantType::FLATBUFFERS) return;
  if (comm::datalayer::readToken(record) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  (void)comm::datalayer::decodeBase64Text(text, decoded);
  checkRecord(TokenVerfier::convertTokenVariant(text));

  zmq_msg_t frame;
  zmq_msg_init_size(&frame, size);
  if (size > 0) std::memcpy(zmq_msg_data(&frame), data, size);
  (void)TokenVerfier::convertTokenVariant(&frame);
  zmq_msg_close(&frame);
  return 0;
}
