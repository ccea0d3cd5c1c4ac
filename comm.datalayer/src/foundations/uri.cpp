/*
 * Cuts a connection string into zero-terminated parts and joins such parts back into text.
 * uriparse takes the scheme off the front and hands the remaining text down a chain of helpers,
 * from authority through path to query and fragment. They share one PartWriter, which packs the
 * parts one behind the other into the record's own buffer, so the record's pointers lead into the
 * record itself. uriGenerate reverses the split and puts back the separators that the parser
 * dropped.
 */
#include "uri.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace comm::datalayer {
namespace {

constexpr const char* MASK = "***";
constexpr size_t kBufferSize = sizeof(uri::buffer);

// Copies parts into the record's buffer, each with its terminating zero.
class PartWriter {
 public:
  explicit PartWriter(uri* record) : m_buffer(record->buffer) {}

  // A part that does not fit is cut to the room left. Once the buffer is full the result is null,
  // so the field looks absent.
  char* put(std::string_view part) {
    if (m_used >= kBufferSize) {
      return nullptr;
    }
    // The 1 keeps a byte for the terminator. With 2083 bytes used, room is 0 and the part is
    // stored as an empty text.
    const size_t room = kBufferSize - m_used - 1;
    const size_t length = part.size() < room ? part.size() : room;
    char* start = m_buffer + m_used;
    if (length > 0) {
      std::memcpy(start, part.data(), length);
    }
    start[length] = '\0';
    m_used += length + 1;
    return start;
  }

 private:
  char* m_buffer;
  size_t m_used = 0;
};

// Sets query and fragment from text that starts at "?" or "#".
void parseQueryAndFragment(std::string_view rest, PartWriter& writer, uri* out) {
  if (!rest.empty() && rest.front() == '?') {
    const size_t hash = rest.find('#');
    // In "?a=1#b" the "#" is at 4, so the 3 characters after "?" become the query and "#b" goes on
    // to the fragment.
    out->query = writer.put(rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1));
    rest = (hash == std::string_view::npos) ? std::string_view() : rest.substr(hash);
  }
  if (!rest.empty() && rest.front() == '#') {
    out->fragment = writer.put(rest.substr(1));
  }
}

// Sets path, query and fragment from text that starts at "/", "?" or "#".
void parsePathQueryFragment(std::string_view rest, PartWriter& writer, uri* out) {
  if (!rest.empty() && rest.front() == '/') {
    const size_t end = rest.find_first_of("?#");
    // The path keeps its leading "/", while query and fragment lose their marker. uriGenerate
    // depends on this and adds no separator before the path.
    out->path = writer.put(rest.substr(0, end));
    rest = (end == std::string_view::npos) ? std::string_view() : rest.substr(end);
  }
  parseQueryAndFragment(rest, writer, out);
}

// Host and port; `from` is where the search for the port colon starts.
void parseHostPort(std::string_view hostPort, size_t from, PartWriter& writer, uri* out) {
  // A bracketed host has colons of its own, so the port is looked for directly behind the "]":
  // "[::1]:2069" gives host "[::1]" and port "2069".
  if (!hostPort.empty() && hostPort.front() == '[') {
    const size_t close = hostPort.find(']');
    if (close != std::string_view::npos && close + 1 < hostPort.size() && hostPort[close + 1] == ':') {
      out->host = writer.put(hostPort.substr(0, close + 1));
      out->port = writer.put(hostPort.substr(close + 2));
      return;
    }
    out->host = writer.put(hostPort);
    return;
  }
  // Without user information the search starts at 1, so ":80" is all host. Behind an "@" it starts
  // at 0, and ":80" gives an empty host and port "80".
  const size_t colon = hostPort.size() > from ? hostPort.find(':', from) : std::string_view::npos;
  if (colon == std::string_view::npos) {
    out->host = writer.put(hostPort);
    return;
  }
  out->host = writer.put(hostPort.substr(0, colon));
  out->port = writer.put(hostPort.substr(colon + 1));
}

void parseAuthority(std::string_view authority, PartWriter& writer, uri* out) {
  if (authority.empty()) {
    return;
  }
  // The first character always belongs to the user or host part.
  const size_t at = authority.find('@', 1);
  if (at == std::string_view::npos) {
    parseHostPort(authority, 1, writer, out);
    return;
  }
  const std::string_view userInfo = authority.substr(0, at);
  // The first colon after the first character splits, so "u:p:q" gives user "u" and password
  // "p:q".
  const size_t colon = userInfo.size() > 1 ? userInfo.find(':', 1) : std::string_view::npos;
  if (colon == std::string_view::npos) {
    out->user = writer.put(userInfo);
  } else {
    out->user = writer.put(userInfo.substr(0, colon));
    out->password = writer.put(userInfo.substr(colon + 1));
  }
  parseHostPort(authority.substr(at + 1), 0, writer, out);
}

}  // namespace

int uriparse(const char* input, uri* out) {
  if (input == nullptr || out == nullptr) {
    return 0;
  }
  // The parts are stored with their own terminators, bounded by the buffer.
  const std::string_view in(input, strnlen(input, kBufferSize));
  PartWriter writer(out);

  const size_t colon = in.find(':');
  if (colon == std::string_view::npos) {
    out->scheme = writer.put(in);
    return 0;
  }
  out->scheme = writer.put(in.substr(0, colon));
  const std::string_view rest = in.substr(colon + 1);
  if (rest.empty()) {
    return 0;
  }
  switch (rest.front()) {
    case '?':
    case '#': parseQueryAndFragment(rest, writer, out); return 0;
    case '/': break;
    default: return 1;  // bare host and port
  }
  // A single slash means there is no authority: "s:/p" sets scheme and path and leaves the host
  // null.
  if (rest.size() < 2 || rest[1] != '/') {
    parsePathQueryFragment(rest, writer, out);
    return 0;
  }
  const std::string_view afterSlashes = rest.substr(2);
  const size_t end = afterSlashes.find_first_of("/?#");
  parseAuthority(afterSlashes.substr(0, end), writer, out);
  if (end != std::string_view::npos) {
    parsePathQueryFragment(afterSlashes.substr(end), writer, out);
  }
  return 0;
}

std::string uriGenerate(uri& record, bool mask) {
  std::string text;
  if (record.scheme != nullptr) {
    text += record.scheme;
    text += "://";
  }
  if (record.user != nullptr) {
    text += mask ? MASK : record.user;
    if (record.password != nullptr) {
      text += ':';
      text += mask ? MASK : record.password;
    }
    // A user without password still ends its user information with "@".
    text += '@';
  } else if (record.password != nullptr) {
    // uriparse sets a password only after a user, so this branch serves records filled in another
    // way.
    text += mask ? MASK : record.password;
    text += '@';
  }
  if (record.host != nullptr) {
    text += record.host;
  }
  if (record.port != nullptr) {
    text += ':';
    text += record.port;
  }
  if (record.path != nullptr) {
    text += record.path;
  }
  if (record.query != nullptr) {
    text += '?';
    text += record.query;
  }
  if (record.fragment != nullptr) {
    text += '#';
    text += record.fragment;
  }
  return text;
}

bool uriKeyCutByHash(const uri& record) {
  if (record.fragment == nullptr || record.query == nullptr) return false;
  // With "&" at both ends, a key in first or last place matches the same search as one in the
  // middle.
  const std::string query = std::string("&") + record.query + "&";
  const size_t at = query.find("&publickey=");
  if (at == std::string::npos) return false;
  // 11 is the length of "&publickey=". The "&" appended above guarantees that the value has an
  // end.
  const size_t from = at + 11;
  const std::string value = query.substr(from, query.find('&', from) - from);
  size_t length = 0;
  for (size_t i = 0; i < value.size(); ++i, ++length) {
    // A complete escape counts as one character, so "a%2Fb" has length 3. The casts matter because
    // isxdigit is undefined for negative char values.
    if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
      i += 2;
    }
  }
  return length != 40;
}

}  // namespace comm::datalayer
