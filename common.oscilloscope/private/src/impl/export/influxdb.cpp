#include "export/influxdb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Test programs shorten the writer's waits.
extern "C" int32_t sigscope_influx_wait_ms() __attribute__((weak));

namespace influxdb_cpp {

namespace {

int32_t waitMs() { return sigscope_influx_wait_ms != nullptr ? sigscope_influx_wait_ms() : WAIT_MS; }

constexpr uint64_t NS_1601_TO_1970 = 0x5E6684F4B3960000ull;

void escape(const std::string& in, std::string& out, bool field) {
  out.clear();
  out.reserve(in.size() + 8);
  for (const char c : in) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == ',' || c == ' ' || c == '\\' || (field && c == '=')) out += '\\';
    out += c;
  }
}

class Socket {
 public:
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int m_fd = -1;
};

int remaining(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point end) {
  for (;;) {
    pollfd item{fd, events, 0};
    const int ready = ::poll(&item, 1, remaining(end));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads the answer byte by byte through a buffer refilled from the socket.
class Reader {
 public:
  Reader(int fd, int timeoutMs) : m_fd(fd), m_timeoutMs(timeoutMs) {}
  // False when the receive failed, timed out or found the connection closed.
  bool next(char& c) {
    if (m_at == m_size && !fill()) return false;
    c = m_buffer[m_at++];
    return true;
  }

 private:
  bool fill() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
      if (!waitFor(m_fd, POLLIN, end)) return false;
      const ssize_t got = ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
      if (got > 0) {
        m_size = static_cast<size_t>(got);
        m_at = 0;
        return true;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) return false;
    }
  }
  int m_fd;
  int m_timeoutMs;
  char m_buffer[256];
  size_t m_at = 0;
  size_t m_size = 0;
};

int32_t readAnswer(Reader& in, std::string* resp) {
  char c = 0;
  // Every byte of the header goes through here: a zero byte ends it.
  auto get = [&](char& out) { return in.next(out) && out != '\0'; };
  do {
    if (!get(c)) return -7;
  } while (c != ' ');
  int32_t status = 0;
  for (;;) {
    if (!get(c)) return -7;
    if (c < '0' || c > '9') break;
    // A code that no longer fits is no status.
    if (status > (INT32_MAX - (c - '0')) / 10) return -7;
    status = status * 10 + (c - '0');
  }
  uint64_t length = 0;
  bool chunked = false;
  for (;;) {
    while (c != '\n') {
      if (!get(c)) return -7;
    }
    if (!in.next(c)) return -7;
    if (c == '\0') return -10;
    // 1 the line goes on as `rest`, 0 it does not, -1 the answer ended or
    // held a zero byte.
    auto matches = [&](const char* rest) {
      for (const char* p = rest; *p != '\0'; ++p) {
        if (!get(c)) return -1;
        if (c != *p) return 0;
      }
      return 1;
    };
    if (c == 'C') {
      const int found = matches("ontent-Length: ");
      if (found < 0) return -7;
      if (found == 0) continue;
      length = 0;
      for (;;) {
        if (!get(c)) return -7;
        if (c < '0' || c > '9') break;
        length = length * 10 + static_cast<uint64_t>(c - '0');
        if (length > MAX_RESPONSE_TEXT) return -7;
      }
    } else if (c == 'T') {
      const int found = matches("ransfer-Encoding: chunked");
      if (found < 0) return -7;
      if (found > 0) chunked = true;
    } else if (c == '\r') {
      if (!get(c)) return -7;
      if (c != '\n') return -9;
      break;
    }
  }
  std::string ignored;
  std::string& text = resp != nullptr ? *resp : ignored;
  if (!chunked) {
    for (uint64_t i = 0; i < length; ++i) {
      if (!in.next(c)) break;
      if (c == '\0') return -7;
      text += c;
    }
    return status;
  }
  auto lineEnd = [&]() -> int32_t {
    if (!in.next(c)) return -7;
    if (c != '\r') return -9;
    if (!in.next(c)) return -7;
    return c == '\n' ? 0 : -9;
  };
  for (;;) {
    uint64_t chunk = 0;
    for (;;) {
      if (!in.next(c)) return -7;
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) break;
      chunk = chunk * 16 + static_cast<uint64_t>(digit);
      if (chunk > MAX_RESPONSE_TEXT || text.size() + chunk > MAX_RESPONSE_TEXT) return -8;
    }
    if (c != '\r') return -8;
    if (!in.next(c)) return -7;
    if (c != '\n') return -9;
    if (chunk == 0) {
      const int32_t end = lineEnd();
      return end != 0 ? end : status;
    }
    for (uint64_t i = 0; i < chunk; ++i) {
      if (!get(c)) return -7;
      text += c;
    }
    const int32_t end = lineEnd();
    if (end != 0) return end;
  }
}

}  // namespace

void builder::escapeMeasurement(const std::string& in, std::string& out) { escape(in, out, false); }
void builder::escapeField(const std::string& in, std::string& out) { escape(in, out, true); }

int64_t builder::unixNanos(uint64_t fileTime) {
  return static_cast<int64_t>((fileTime / 10000u) * 1000000u + NS_1601_TO_1970);
}

void builder::line(const std::string& measurement, const std::string& field, double value, uint64_t fileTime) {
  // Names repeat from line to line: escaped once.
  if (measurement != m_measurement || m_measurementEscaped.empty()) {
    m_measurement = measurement;
    escapeMeasurement(measurement, m_measurementEscaped);
  }
  if (field != m_field || m_fieldEscaped.empty()) {
    m_field = field;
    escapeField(field, m_fieldEscaped);
  }
  m_text += '\n';
  m_text += m_measurementEscaped;
  m_text += ' ';
  m_text += m_fieldEscaped;
  m_text += '=';
  char number[400];
  auto done = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 5);
  if (done.ec != std::errc()) {
    m_text += "0.00000";
  } else {
    m_text.append(number, done.ptr);
  }
  m_text += ' ';
  done = std::to_chars(number, number + sizeof number, unixNanos(fileTime));
  m_text.append(number, done.ptr);
}

int32_t builder::_post_http(const server_info& si, std::string* resp) const {
  return detail::inner::http_request("POST", "write", "", m_text, si, resp);
}

namespace detail::inner {

std::string percentEncode(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int32_t http_request(const char* method, const char* path, const std::string& query, const std::string& body,
                     const server_info& si, std::string* resp) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(si.port));
  if (::inet_pton(AF_INET, si.host.c_str(), &address.sin_addr) != 1 || address.sin_addr.s_addr == INADDR_NONE)
    return -1;
  Socket sock;
  sock.m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock.m_fd < 0) return -2;
  if (::connect(sock.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return -3;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs());
    if (!waitFor(sock.m_fd, POLLOUT, end)) return -3;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(sock.m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -3;
  }
  const std::string org = percentEncode(si.organization);
  const std::string bucket = percentEncode(si.bucket);
  std::vector<char> header(256);
  for (;;) {
    const int n = std::snprintf(header.data(), header.size(),
                                "%s /api/v2/%s?org=%s&bucket=%s%s HTTP/1.1\r\nHost: %s\r\nAuthorization:Token %s\r\n"
                                "Content-Length: %zu\r\n\r\n",
                                method, path, org.c_str(), bucket.c_str(), query.c_str(), si.host.c_str(),
                                si.token.c_str(), body.size());
    if (n < 0) return -6;
    if (static_cast<size_t>(n) < header.size()) {
      header.resize(static_cast<size_t>(n));
      break;
    }
    header.resize(header.size() * 2);
  }
  // The whole request, header then body, within the send time-out.
  const size_t total = header.size() + body.size();
  size_t sent = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs());
  while (sent < total) {
    iovec parts[2];
    int count = 0;
    if (sent < header.size()) {
      parts[count++] = {header.data() + sent, header.size() - sent};
      if (!body.empty()) parts[count++] = {const_cast<char*>(body.data()), body.size()};
    } else {
      const size_t at = sent - header.size();
      parts[count++] = {const_cast<char*>(body.data()) + at, body.size() - at};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t wrote = ::sendmsg(sock.m_fd, &message, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(sock.m_fd, POLLOUT, end)) continue;
    return -6;
  }
  if (resp != nullptr) resp->clear();
  Reader reader(sock.m_fd, waitMs());
  const int32_t status = readAnswer(reader, resp);
  if (status < 0) return status;
  // A status line without a code would read as 0, the answer of a write
  // that succeeded.
  if (status == 0) return -7;
  return status >= 200 && status <= 299 ? 0 : status;
}

}  // namespace detail::inner

}  // namespace influxdb_cpp
