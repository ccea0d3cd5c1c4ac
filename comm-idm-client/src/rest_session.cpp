#include "rest_session.h"

#include <sys/socket.h>

#include <charconv>
#include <cstdlib>

#include "comm/datalayer/servicetoken_helper.h"
#include "console.h"

// Test programs shorten the waits and the answer bound.
extern "C" int64_t comm_idm_client_wait_ms() __attribute__((weak));
extern "C" uint64_t comm_idm_client_max_body_bytes() __attribute__((weak));

namespace comm::idm::client {

namespace {

std::chrono::milliseconds wait(std::chrono::milliseconds value) {
  return comm_idm_client_wait_ms != nullptr ? std::chrono::milliseconds(comm_idm_client_wait_ms()) : value;
}

size_t maxBodyBytes() {
  return comm_idm_client_max_body_bytes != nullptr ? static_cast<size_t>(comm_idm_client_max_body_bytes())
                                                   : MAX_BODY_BYTES;
}

void setTimeout(httplib::ClientImpl& client, void (httplib::ClientImpl::*setter)(time_t, time_t),
                std::chrono::milliseconds value) {
  const auto count = value.count() < 0 ? 0 : value.count();
  (client.*setter)(static_cast<time_t>(count / 1000), static_cast<time_t>((count % 1000) * 1000));
}

}  // namespace

RestSession::RestSession(std::string address) : m_address(std::move(address)) {
  m_status = REST_OK;
  console("\ncomm::idm::client: create rest session '" + m_address + "'");
  const std::string http = kHttp;
  const std::string https = kHttps;
  auto invalid = [this] {
    m_status = REST_E_INVALID_ADDRESS;
    console("\ncomm::idm::client: create rest session failed: REST_E_INVALID_ADDRESS'");
  };
  if (m_address.empty()) {
    invalid();
    return;
  }
  if (m_address.front() == '/' && m_address.find(".sock") != std::string::npos) {
    m_protocol = RestProtocol::UNIX_SOCKET;
    m_socketName = m_address.substr(m_address.rfind('/') + 1);
    m_host = m_socketName;
    m_httpClient = std::make_unique<httplib::ClientImpl>(m_address, 80);
    m_httpClient->set_address_family(AF_UNIX);
    configure(*m_httpClient, CONNECT_TIMEOUT);
  } else if (m_address.compare(0, http.size(), http) == 0) {
    if (!parseHostPort(m_address.substr(http.size()), 80)) {
      invalid();
      return;
    }
    m_protocol = RestProtocol::HTTP;
    m_httpClient = std::make_unique<httplib::ClientImpl>(m_host, m_port);
    configure(*m_httpClient, CONNECT_TIMEOUT);
    console("comm::idm::client: http client created, host = '" + m_host + "', port = " + std::to_string(m_port) +
            "\n");
  } else if (m_address.compare(0, https.size(), https) == 0) {
    if (!parseHostPort(m_address.substr(https.size()), 443)) {
      invalid();
      return;
    }
    m_protocol = RestProtocol::HTTPS;
    m_httpsClient = std::make_unique<httplib::SSLClient>(m_host, m_port);
    console("comm::idm::client: https client created, host = '" + m_host + "', port = " + std::to_string(m_port) +
            "\n");
    configure(*m_httpsClient, HTTPS_CONNECT_TIMEOUT);
    // Always verified, against the device's CA; the host name (here an IP
    // address) must match the certificate.
    m_httpsClient->enable_server_certificate_verification(true);
    m_httpsClient->set_ca_cert_path(trustAnchors());
  } else {
    invalid();
    return;
  }
  if (!m_httpClient && !m_httpsClient) {
    console("\ncomm::idm::client: create rest session failed: REST_E_CREATE_CLIENT'\n");
    m_status = REST_E_CREATE_CLIENT;
    return;
  }
  console("\ncomm::idm::client: create rest session succeeded\n");
  m_status = REST_OK;
}

RestSession::~RestSession() {
  m_httpsClient.reset();
  m_httpClient.reset();
  wipe(m_token);
  console("\ncomm::idm::client: rest session deleted\n");
}

bool RestSession::parseHostPort(const std::string& rest, int32_t defaultPort) {
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) {
    m_host = rest;
    m_port = defaultPort;
  } else {
    m_host = rest.substr(0, colon);
    const std::string text = rest.substr(colon + 1);
    int32_t port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
      m_host.clear();
      return false;
    }
    m_port = port;
  }
  return true;
}

// The CA of the device's local web services: the file that
// COMM_IDM_CLIENT_CA_FILE names, else $SNAP_DATA/certificates/
// local-web-services-ca.pem, else resources/local-web-services-ca.pem.
std::string RestSession::trustAnchors() {
  if (const char* file = std::getenv("COMM_IDM_CLIENT_CA_FILE"); file != nullptr && *file != '\0') return file;
  if (const char* data = std::getenv("SNAP_DATA"); data != nullptr && *data != '\0')
    return std::string(data) + "/certificates/local-web-services-ca.pem";
  return "resources/local-web-services-ca.pem";
}

void RestSession::configure(httplib::ClientImpl& client, std::chrono::milliseconds connectTimeout) {
  setTimeout(client, &httplib::ClientImpl::set_connection_timeout, wait(connectTimeout));
  setTimeout(client, &httplib::ClientImpl::set_read_timeout, wait(READ_TIMEOUT));
  setTimeout(client, &httplib::ClientImpl::set_write_timeout, wait(WRITE_TIMEOUT));
  client.set_keep_alive(false);
  // Targets go out as the caller built them.
  client.set_url_encode(false);
}

Headers RestSession::getHeaderDefault() {
  std::lock_guard<std::mutex> guard(m_requestLock);
  return headerDefaultLocked();
}

Headers RestSession::headerDefaultLocked() {
  Headers headers;
  headers.emplace("Accept", "application/json");
  headers.emplace("Accept-Encoding", "gzip, deflate");
  headers.emplace("Accept-Language", "en-US;q=0.9");
  headers.emplace("Host", m_host);
  switch (m_protocol) {
    case RestProtocol::HTTPS:
      headers.emplace("Origin", std::string(kHttp) + m_host);
      if (m_token.empty()) comm::datalayer::ServicetokenHelper::getServiceToken(m_token);
      headers.emplace("Authorization", "Bearer " + m_token);
      break;
    case RestProtocol::UNIX_SOCKET:
      headers.emplace("Origin", m_address);
      break;
    case RestProtocol::HTTP:
      headers.emplace("Origin", std::string(kHttp) + m_host);
      break;
    case RestProtocol::none:
      break;
  }
  return headers;
}

RestStatus RestSession::executeRestCmdSync(RestMethod method, const std::string& path, const Headers& headers,
                                           const std::string& body, std::string& responseBody, int& httpStatus) {
  std::lock_guard<std::mutex> guard(m_requestLock);
  return executeLocked(method, path, headers, body, responseBody, httpStatus);
}

RestStatus RestSession::executeLocked(RestMethod method, const std::string& path, const Headers& headers,
                                      const std::string& body, std::string& responseBody, int& httpStatus) {
  if (m_status != REST_OK) return m_status;
  httplib::ClientImpl* client = m_protocol == RestProtocol::HTTPS ? m_httpsClient.get() : m_httpClient.get();
  if (client == nullptr) return REST_E_CREATE_CLIENT;
  httplib::Request request;
  switch (method) {
    case GET:
      request.method = "GET";
      break;
    case PUT:
      request.method = "PUT";
      break;
    case POST:
      request.method = "POST";
      break;
    case DELETE:
      request.method = "DELETE";
      break;
    default:
      return REST_E_INVALID_METHOD;
  }
  request.path = path;
  request.headers = headers;
  if (method == PUT || method == POST) {
    request.body = body;
    if (!request.has_header("Content-Type")) request.headers.emplace("Content-Type", "application/json");
  }
  // The body is collected here under a bound, so that a broken server
  // cannot fill the process's memory.
  std::string received;
  bool tooLong = false;
  const size_t bound = maxBodyBytes();
  request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
    if (length > bound - received.size()) {
      tooLong = true;
      return false;
    }
    received.append(data, length);
    return true;
  };
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  const bool sent = client->send(request, response, error);
  if (!body.empty()) wipe(request.body);
  if (!sent || tooLong || response.status <= 0) return REST_E_NO_RESPONSE;
  httpStatus = response.status;
  responseBody = std::move(received);
  if (response.status == 401) {
    wipe(m_token);
    return REST_E_UNAUTHORIZED;
  }
  if (response.status == 403) return REST_E_FORBIDDEN;
  return REST_OK;
}

RestStatus RestSession::restGetSync(const std::string& path, std::string& responseBody) {
  std::lock_guard<std::mutex> guard(m_requestLock);
  int httpStatus = 0;
  const RestStatus result = executeLocked(GET, path, headerDefaultLocked(), "", responseBody, httpStatus);
  if (result != REST_OK) return result;
  return httpStatus == 200 ? REST_OK : REST_E_UNEXPECTED_STATUS;
}

RestStatus RestSession::sendJson(RestMethod method, const std::string& path, const json& body,
                                 std::string& responseBody, int& httpStatus) {
  std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  std::lock_guard<std::mutex> guard(m_requestLock);
  Headers headers = headerDefaultLocked();
  headers.emplace("Content-Length", std::to_string(text.size()));
  const RestStatus result = executeLocked(method, path, headers, text, responseBody, httpStatus);
  wipe(text);
  return result;
}

RestStatus RestSession::restPostSync(const std::string& path, const json& body, std::string& responseBody,
                                     int expectedStatus) {
  int httpStatus = 0;
  const RestStatus result = sendJson(POST, path, body, responseBody, httpStatus);
  if (result != REST_OK) return result;
  return httpStatus == expectedStatus ? REST_OK : REST_E_UNEXPECTED_STATUS;
}

RestStatus RestSession::restPutSync(const std::string& path, const json& body, int& httpStatus) {
  std::string dropped;
  return sendJson(PUT, path, body, dropped, httpStatus);
}

RestStatus RestSession::restDeleteSync(const std::string& path, int expectedStatus) {
  std::lock_guard<std::mutex> guard(m_requestLock);
  std::string dropped;
  int httpStatus = 0;
  const RestStatus result = executeLocked(DELETE, path, headerDefaultLocked(), "", dropped, httpStatus);
  if (result != REST_OK) return result;
  return httpStatus == expectedStatus ? REST_OK : REST_E_UNEXPECTED_STATUS;
}

}  // namespace comm::idm::client
