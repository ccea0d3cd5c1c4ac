#pragma once
// One synchronous REST connection to one local web service (plain HTTP,
// HTTPS or HTTP over a UNIX-domain socket), one request at a time. HTTPS
// requests carry the process's service token as bearer token; a 401 answer
// drops the cached token so that the next request reads the file again.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "comm/idm/client/comm_idm_client.h"

namespace comm::idm::client {

enum class RestProtocol : int32_t { none = 0, HTTP = 1, HTTPS = 2, UNIX_SOCKET = 3 };

enum RestMethod : int32_t { GET = 0, PUT = 1, POST = 2, DELETE = 3 };

enum RestStatus : int32_t {
  REST_OK = 0,
  REST_E_INVALID_ADDRESS = 3,
  REST_E_INVALID_METHOD = 4,
  REST_E_CREATE_CLIENT = 12,
  REST_E_NO_RESPONSE = 13,
  REST_E_UNEXPECTED_STATUS = 14,
  REST_E_UNAUTHORIZED = 15,
  REST_E_FORBIDDEN = 16,
};

// Time-outs of the clients: connecting (HTTPS its own), reading an
// answer, writing a request.
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{300000};
inline constexpr std::chrono::milliseconds HTTPS_CONNECT_TIMEOUT{1000};
inline constexpr std::chrono::milliseconds READ_TIMEOUT{300000};
inline constexpr std::chrono::milliseconds WRITE_TIMEOUT{5000};
// Largest answer body kept; a longer answer counts as no answer.
inline constexpr size_t MAX_BODY_BYTES = 4u * 1024u * 1024u;

using Headers = httplib::Headers;
using json = nlohmann::json;

class RestSession {
 public:
  static constexpr const char* kHttp = "http://";
  static constexpr const char* kHttps = "https://";

  explicit RestSession(std::string address);
  virtual ~RestSession();
  RestSession(const RestSession&) = delete;
  RestSession& operator=(const RestSession&) = delete;

  RestStatus executeRestCmdSync(RestMethod method, const std::string& path, const Headers& headers,
                                const std::string& body, std::string& responseBody, int& httpStatus);
  Headers getHeaderDefault();
  RestStatus restGetSync(const std::string& path, std::string& responseBody);
  RestStatus restPostSync(const std::string& path, const json& body, std::string& responseBody, int expectedStatus);
  RestStatus restPutSync(const std::string& path, const json& body, int& httpStatus);
  RestStatus restDeleteSync(const std::string& path, int expectedStatus);

  // The outcome of the construction, which the client looks at.
  RestStatus status() const { return m_status; }

 private:
  // The tests' window on the parsed address; defined by them alone.
  friend struct RestSessionProbe;

  bool parseHostPort(const std::string& rest, int32_t defaultPort);
  void configure(httplib::ClientImpl& client, std::chrono::milliseconds connectTimeout);
  static std::string trustAnchors();
  Headers headerDefaultLocked();
  RestStatus executeLocked(RestMethod method, const std::string& path, const Headers& headers,
                           const std::string& body, std::string& responseBody, int& httpStatus);
  RestStatus sendJson(RestMethod method, const std::string& path, const json& body, std::string& responseBody,
                      int& httpStatus);

  RestStatus m_status = REST_OK;
  std::string m_address;
  RestProtocol m_protocol = RestProtocol::none;
  std::string m_host;
  std::string m_socketName;
  int32_t m_port = 0;
  std::unique_ptr<httplib::ClientImpl> m_httpClient;
  std::unique_ptr<httplib::SSLClient> m_httpsClient;
  std::string m_token;

  std::mutex m_requestLock;
};

}  // namespace comm::idm::client
