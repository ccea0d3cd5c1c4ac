#pragma once

// Client of a file retrieval service: downloads the artifact a portal
// command names, its id as the query of the base URL. A download sets the
// client's base path and TLS settings, so downloads on one client run one
// after the other.

#include <string>

#include "orvanet/openapi/http_client.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace fileretrievalclient {

ORVANET_CLIENT_PACKAGE(.name = "fileretrievalclient", .octetStream = true, .defaultMaxBody = size_t{512} << 20);

using orvanet::json::field;
using orvanet::json::Omit;

struct Error {
  int32_t Timestamp = 0;
  std::string Path;
  int32_t Status = 0;
  std::string Error;
  std::string Message;
  static constexpr const char* jsonName = "Error";
  static constexpr auto jsonFields() {
    using R = fileretrievalclient::Error;
    return std::make_tuple(field("timestamp", &R::Timestamp, Omit::Empty), field("path", &R::Path, Omit::Empty),
                           field("status", &R::Status, Omit::Empty), field("error", &R::Error, Omit::Empty),
                           field("message", &R::Message, Omit::Empty));
  }
};

class APIClient;

class DefaultApiService {
 public:
  explicit DefaultApiService(APIClient* client) : client(client) {}
  // The answer's body exactly as received.
  ApiResult<std::string> GetFileFromFileRetrieval(const Context* ctx, const std::string& artifactId) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg) : Core(std::move(cfg)), DefaultApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  // The configuration itself, shared.
  const std::shared_ptr<Configuration>& GetConfiguration() const { return configuration(); }
  DefaultApiService DefaultApi;
};

std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);
// A transport for downloads: the package-sized body bound, the given TLS
// settings (the device's certificate) and the longest wait for connecting,
// sending and each read; by default none (the longest the HTTP library can
// take, about 24 days), as the default client has no time-out.
std::shared_ptr<orvanet::openapi::StandardHttpClient> NewDownloadHttpClient(
    std::shared_ptr<const orvanet::openapi::TlsSettings> tls, size_t maxBodyBytes = Tag::rules.defaultMaxBody,
    std::chrono::milliseconds wait = std::chrono::hours(24 * 24));

}  // namespace fileretrievalclient
