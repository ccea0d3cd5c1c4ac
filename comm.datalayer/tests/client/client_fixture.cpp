/*
 * Builds input for the client tests: the broker's answer to a capabilities request, sent back in
 * the request message itself, and a three-part token whose first two parts are encoded here as
 * base64url text without padding.
 */
#include "client_fixture.h"

#include "capabilities_codec.h"

namespace comm::datalayer::test {

void FakeBroker::answerCapabilities(ZmqMessage& request, uint32_t bulkMax, uint32_t maximumMessageSize) {
  const Variant value = encodeCapabilities({bulkMax, false, maximumMessageSize});
  request.setData(&value, 0);
  request.setStatusCode(DL_OK, 0);
  send(request);
}

std::string makeJwt(const std::string& payloadJson) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto encode = [](const std::string& in) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : in) {
      buffer = (buffer << 8) | c;
      bits += 8;
      while (bits >= 6) {
        bits -= 6;
        out.push_back(table[(buffer >> bits) & 0x3f]);
      }
    }
    // A single input byte leaves 2 bits, shifted up by 4 to form the second character.
    if (bits > 0) out.push_back(table[(buffer << (6 - bits)) & 0x3f]);
    return out;
  };
  return encode("{\"alg\":\"HS256\",\"typ\":\"JWT\"}") + "." + encode(payloadJson) + ".c2lnbmF0dXJl";
}

}  // namespace comm::datalayer::test
