/*
 * Checks tokens by asking a local service over a Unix socket, and turns their payload into a
 * FlatBuffers record. The two paths are separate: validateToken unpacks the message part and hands
 * the bare text to validateBytes, which sends it and waits for the verdict, while
 * convertTokenVariant only decodes and judges no signature. The connection is opened on demand,
 * kept between requests and dropped after a failed exchange, so that the next validation starts on
 * a new one. One request has to be finished before the next begins, because answers carry nothing
 * that ties them to a request.
 */
#include "token_verifier.h"
#include "message_readers.h"
#include "zmq_message.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "base64.h"
#include "security_trace.h"
#include "token_generated.h"

namespace comm::datalayer {

namespace {

double msSince(std::chrono::system_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() - start).count();
}

// A token part: a 32-bit type code (at most 29) and the value.
// A token part read through the message class's frame check: type code,
// bounds and string termination are checked before anything is read.
// The type code of a part: false when the part is missing, shorter than 4
// bytes or its code is above 29.
bool partType(const zmq_msg_t* part, uint32_t& code) {
  if (part == nullptr || ZmqMessage::getSizeFrom(part) < 4) return false;
  std::memcpy(&code, ZmqMessage::getDataFrom(part), sizeof code);
  return code <= wire::kMaxVariantType;
}

// On success value points into the message itself, so it may be used only as long as the part
// lives. The outputs are untouched on failure.
bool readPart(const zmq_msg_t* part, uint32_t& type, const uint8_t*& value, size_t& size) {
  uint32_t code = 0;
  if (!partType(part, code)) return false;
  ValueView view;
  if (static_cast<int32_t>(readValueFrame(part, view)) < 0) return false;
  type = view.type;
  value = view.data;
  size = view.size;
  return true;
}

bool readNumber(const nlohmann::json& value, uint64_t& out) {
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
    return true;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v < 0) return false;
    out = static_cast<uint64_t>(v);
    return true;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // The bound is 2^64: converting a double at or above it to uint64_t is undefined. Fractions
    // are cut off, so 1.9 becomes 1.
    if (!std::isfinite(v) || v < 0.0 || v >= 18446744073709551616.0) return false;
    out = static_cast<uint64_t>(v);
    return true;
  }
  return false;
}

// Longest token the request's 16-bit length field can describe.
constexpr size_t kMaxTokenLength = 0xFFFF;
// Size of the first packet of a request; whatever is left follows in a single second one, at most
// 65535 + 3 - 2048 = 63490 bytes.
constexpr size_t kPacketSize = 2048;

}  // namespace

// Where a program defines it (tests that count every line), it gives the
// lines per second instead of the library's bound. The library defines it
// nowhere.
extern "C" uint32_t nodebusTokenVerifyLines(uint32_t lines) __attribute__((weak));

// Every validation of a token from outside writes a line.
LineLimiter& TokenVerfier::verifyLines() {
  // One limiter serves every verifier of the process, so the bound holds for all of them together.
  static LineLimiter limiter(kTokenVerifyLinesPerSecond, 1000);
  // An undefined weak function has a null address, hence the test before the call.
  if (nodebusTokenVerifyLines != nullptr) limiter.setPerWindow(nodebusTokenVerifyLines(kTokenVerifyLinesPerSecond));
  return limiter;
}

TokenVerfier::TokenVerfier(const std::string& socketPath) : m_socketPath(socketPath) {
  if (m_socketPath.empty()) {
    const char* snapData = std::getenv("SNAP_DATA");
    m_socketPath = snapData != nullptr ? std::string(snapData) + "/auth-service/token-validation.sock"
                                       : std::string("/var/tmp/token-validation.sock");
  }
}

TokenVerfier::~TokenVerfier() {
  if (m_connected) closeit();
}

// Does nothing when already connected. The members are set only after both the connect and the
// check of the peer succeed, so a failure leaves the object disconnected and a later call can try
// again.
bool TokenVerfier::connectit() {
  if (m_connected) return true;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
  // The peer is checked before the descriptor is stored, so no token goes to a process running
  // under another user.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !trustedPeer(fd)) {
    close(fd);
    return false;
  }
  m_socket = fd;
  m_connected = true;
  return true;
}

// The kernel supplies the user ID of the peer, which the peer cannot choose in a message. Root is
// accepted, as are the IDs in m_trustedUsers; when the ID cannot be read the answer is no.
bool TokenVerfier::trustedPeer(int fd) const {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return false;
  if (peer.uid == 0) return true;
  return std::find(m_trustedUsers.begin(), m_trustedUsers.end(), static_cast<uint32_t>(peer.uid)) !=
         m_trustedUsers.end();
}

// Resets the state even if close fails, so a descriptor number that the system may hand out again
// is not used or closed twice. Without an open socket it returns 0.
int TokenVerfier::closeit() {
  int result = 0;
  if (m_socket >= 0) result = close(m_socket);
  m_socket = -1;
  m_connected = false;
  return result;
}

bool TokenVerfier::validateToken(const zmq_msg_t* tokenPart, uint32_t timeoutMs, bool retry) {
  if (!connectit()) return false;
  uint32_t type = 0;
  const uint8_t* value = nullptr;
  size_t size = 0;
  // The type is looked at before the full frame check so that a missing token and one of the wrong
  // type give different trace lines.
  if (!partType(tokenPart, type)) {
    SECURITY_TRACE_WARN("Token: no token");
    return false;
  }
  if (type != static_cast<uint32_t>(VariantType::STRING)) {
    SECURITY_TRACE_WARN("Token: no string token");
    return false;
  }
  // A string frame that does not hold its text with its zero byte is read
  // no further.
  if (!readPart(tokenPart, type, value, size)) {
    SECURITY_TRACE_WARN("Token: no token");
    return false;
  }
  const char* token = reinterpret_cast<const char*>(value);
  // The token ends at its first zero byte, or at the end of the value if there is none.
  size_t length = strnlen(token, size);
  // Stripped once per token part: the retry sends the same bytes again.
  static const char kBearer[] = "Bearer ";
  if (length >= 7 && std::memcmp(token, kBearer, 7) == 0) {
    token += 7;
    length -= 7;
  }
  return validateBytes(token, length, timeoutMs, retry);
}

// Sends one request and waits for its answer. The connection must be open already. With a timeout
// of 0 the wait has no limit.
bool TokenVerfier::validateBytes(const char* token, size_t length, uint32_t timeoutMs, bool retry) {
  // The length field has 16 bits: a longer token would be cut and let the
  // service judge other bytes than those the record is built from.
  if (length > kMaxTokenLength) return false;
  // Only the length is printed, never the token. A count of suppressed lines goes out first, with
  // the next line that is allowed.
  if (uint64_t left = 0; verifyLines().allow(left)) {
    if (left != 0) std::printf("verify: %llu lines left out\n", static_cast<unsigned long long>(left));
    std::printf("verify:%zu\n", length);
    std::fflush(stdout);
  }

  // Layout: 'V', the length as 16 bits in the machine's byte order, then the token without a zero
  // byte. A token of 3000 bytes gives a request of 3003, sent as packets of 2048 and 955.
  std::vector<char> request(length + 3);
  request[0] = 'V';
  const uint16_t n = static_cast<uint16_t>(length);
  std::memcpy(&request[1], &n, sizeof n);
  if (length != 0) std::memcpy(&request[3], token, length);
  const size_t first = std::min(request.size(), kPacketSize);
  const auto start = std::chrono::system_clock::now();
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // could end the process. Such a failure is expected when the service has restarted since the
  // last request, which is what the retry is for.
  if (send(m_socket, request.data(), first, MSG_NOSIGNAL) != static_cast<ssize_t>(first)) {
    SECURITY_TRACE_WARN("Token: send failed");
    closeit();
    if (!retry) return false;
    if (!connectit()) return false;
    // Passing false limits this to one further attempt.
    return validateBytes(token, length, timeoutMs, false);
  }
  if (first < request.size()) {
    const size_t rest = request.size() - first;
    // No retry here; closing also keeps a half-sent request from being joined with the next one.
    if (send(m_socket, request.data() + first, rest, MSG_NOSIGNAL) != static_cast<ssize_t>(rest)) {
      SECURITY_TRACE_WARN("Token: send failed");
      closeit();
      return false;
    }
  }
  if (timeoutMs != 0) {
    pollfd item{m_socket, POLLIN, 0};
    int rc;
    do {
      // Recomputed on each pass so that signals don't extend the wait. Rounding up keeps a
      // remainder such as 0.4 ms from becoming a poll of 0 that returns at once.
      const double left = static_cast<double>(timeoutMs) - msSince(start);
      rc = poll(&item, 1, left > 0 ? static_cast<int>(std::ceil(left)) : 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) {
      SECURITY_TRACE_WARN("Token: No answer: %f", msSince(start));
      // Closing is needed: a late answer left in the socket would be taken for the verdict on the
      // next token.
      closeit();
      return false;
    }
  }
  unsigned char answer[2] = {0, 0};
  ssize_t got;
  do {
    got = recv(m_socket, answer, sizeof answer, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    SECURITY_TRACE_WARN("Token: connection closed after %f", msSince(start));
    closeit();
    return false;
  }
  SECURITY_TRACE_MSG("Token: got answer after %f", msSince(start));
  // A one-byte answer says nothing about validity.
  return got >= 2 && answer[0] == 'V' && answer[1] != 0;
}

// Accepts either a JSON object or a token of dot-separated parts, whose middle part is the
// payload. Malformed input gives an empty variant, and so does a claim of an unexpected type,
// except for "id".
Variant TokenVerfier::convertTokenVariant(const std::string& text) {
  Variant empty;
  std::string json;
  // Text with the prefix is never read as plain JSON, even when it contains a brace.
  const bool bearer = text.size() >= 6 && text.compare(0, 6, "Bearer") == 0;
  if (!bearer && (text.empty() || text.find('{') != std::string::npos)) {
    json = text;
  } else {
    // The payload lies between the first and the last dot: "Bearer h.p.s" gives "p". The prefix
    // needs no removal since it stands before the first dot. Fewer than two dots is no token.
    const size_t first = text.find('.');
    const size_t last = text.rfind('.');
    if (first == std::string::npos || first == last) return empty;
    std::string decoded;
    if (!decodeBase64Text(text.substr(first + 1, last - first - 1), decoded)) return empty;
    json = decoded.substr(0, decoded.find('\0'));
  }
  // With exceptions turned off, a parse error yields a discarded value, which also covers empty
  // text.
  const nlohmann::json payload = nlohmann::json::parse(json, nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return empty;

  flatbuffers::FlatBufferBuilder builder(512);
  flatbuffers::Offset<flatbuffers::String> id, name;
  uint64_t iat = 0, exp = 0, plchandle = 0;
  bool hasIat = false, hasExp = false, hasPlc = false;
  // A set drops duplicates and sorts: ["b","a","b"] is stored as "a", "b".
  std::set<std::string> scopes;
  bool hasScope = false;
  std::map<std::string, std::string> claims;
  for (const auto& [key, value] : payload.items()) {
    if (key == "id") {
      // An "id" that is no string is left out, while the other known fields reject the whole
      // payload.
      if (value.is_string()) id = builder.CreateString(value.get<std::string>());
    } else if (key == "iat" || key == "exp" || key == "plchandle") {
      uint64_t number = 0;
      if (!readNumber(value, number)) return empty;
      if (key == "iat") {
        iat = number;
        hasIat = true;
      } else if (key == "exp") {
        exp = number;
        hasExp = true;
      } else {
        plchandle = number;
        hasPlc = true;
      }
    } else if (key == "name") {
      if (!value.is_string()) return empty;
      name = builder.CreateString(value.get<std::string>());
    } else if (key == "scope") {
      hasScope = true;
      if (value.is_string()) {
        scopes.insert(value.get<std::string>());
      } else if (value.is_array()) {
        for (const auto& element : value) {
          if (!element.is_string()) return empty;
          scopes.insert(element.get<std::string>());
        }
      } else {
        return empty;
      }
    } else {
      if (!value.is_string()) return empty;
      claims[key] = value.get<std::string>();
    }
  }
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> scopeVector;
  // An empty scope array is still stored as an empty vector, distinct from a payload without the
  // field.
  if (hasScope) {
    std::vector<flatbuffers::Offset<flatbuffers::String>> items;
    for (const std::string& s : scopes) items.push_back(builder.CreateString(s));
    scopeVector = builder.CreateVector(items);
  }
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Claim>>> claimVector;
  if (!claims.empty()) {
    std::vector<flatbuffers::Offset<Claim>> items;
    for (const auto& [claim, text] : claims) {
      const auto c = builder.CreateString(claim);
      const auto v = builder.CreateString(text);
      items.push_back(CreateClaim(builder, c, v));
    }
    claimVector = builder.CreateVector(items);
  }
  // FlatBuffers allows no string, vector or other table to be created while a table is being
  // built, so all of them had to be finished before this point.
  TokenBuilder token(builder);
  if (!claimVector.IsNull()) token.add_claims(claimVector);
  if (!id.IsNull()) token.add_id(id);
  if (hasIat) token.add_iat(iat);
  if (hasExp) token.add_exp(exp);
  if (!name.IsNull()) token.add_name(name);
  if (hasPlc) token.add_plchandle(plchandle);
  if (!scopeVector.IsNull()) token.add_scope(scopeVector);
  builder.Finish(token.Finish());
  Variant result;
  if (static_cast<int32_t>(result.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize())) < 0) return empty;
  return result;
}

Variant TokenVerfier::convertTokenVariant(const zmq_msg_t* tokenPart) {
  Variant result;
  uint32_t type = 0;
  const uint8_t* value = nullptr;
  size_t size = 0;
  if (!readPart(tokenPart, type, value, size)) return result;
  if (type == static_cast<uint32_t>(VariantType::STRING)) {
    const char* text = reinterpret_cast<const char*>(value);
    return convertTokenVariant(std::string(text, strnlen(text, size)));
  }
  // Any other value is copied as it is: a FlatBuffers part is taken to be a
  // record already (the scope check verifies it).
  const size_t total = zmq_msg_size(const_cast<zmq_msg_t*>(tokenPart));
  // The total covers the whole frame with its type code, because the variant is rebuilt from the
  // frame and not from the value alone.
  Variant view;
  if (static_cast<int32_t>(view.deserializeShared(zmq_msg_data(const_cast<zmq_msg_t*>(tokenPart)), total)) < 0) return result;
  result = view;  // owning copy
  return result;
}

}  // namespace comm::datalayer
