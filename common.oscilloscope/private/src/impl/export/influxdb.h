#pragma once
// The InfluxDB version 2 write request: line-protocol body and a small
// HTTP/1.1 writer with bounded waits and bounded answers.

#include <cstdint>
#include <string>

namespace influxdb_cpp {

struct server_info {
  std::string host;
  int32_t port = 8086;
  std::string organization;
  std::string bucket;
  std::string token;
};

// Each wait of the writer (connect, send, each receive); a stalled server
// ends the request with -3, -6 or -7.
inline constexpr int32_t WAIT_MS = 5000;

// Longest answer body kept; a longer length ends the request (-7, -8).
inline constexpr size_t MAX_RESPONSE_TEXT = 64 * 1024;

class builder {
 public:
  builder() = default;
  // Room for `lines` lines of about `lineSize` bytes, so the body grows once.
  void reserve(size_t lines, size_t lineSize) { m_text.reserve(lines * lineSize); }
  // One line: line feed, measurement, space, field key, "=", value with
  // five decimals, space, timestamp in ns since 1970.
  [[gnu::visibility("hidden")]] void line(const std::string& measurement, const std::string& field, double value,
                                          uint64_t fileTime);
  const std::string& text() const { return m_text; }
  int32_t _post_http(const server_info& si, std::string* resp) const;

  [[gnu::visibility("hidden")]] static void escapeMeasurement(const std::string& in, std::string& out);
  [[gnu::visibility("hidden")]] static void escapeField(const std::string& in, std::string& out);
  [[gnu::visibility("hidden")]] static int64_t unixNanos(uint64_t fileTime);

 private:
  std::string m_text;
  std::string m_measurement;
  std::string m_measurementEscaped;
  std::string m_field;
  std::string m_fieldEscaped;
};

namespace detail::inner {
int32_t http_request(const char* method, const char* path, const std::string& query, const std::string& body,
                     const server_info& si, std::string* resp);
}  // namespace detail::inner

}  // namespace influxdb_cpp
