#pragma once

// Helpers shared by the client tests: a temporary folder per test and TLS
// settings that trust the test CA.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "orvanet/openapi/http_client.h"
#include "platform/devservices/cert_maker.h"

namespace orvanet_test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvanet-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Trusts the test CA; presents `client` when given.
inline std::shared_ptr<orvanet::openapi::StandardHttpClient> httpsClient(
    const platform::devservices::TestCa& ca, const platform::devservices::IssuedCertificate* client = nullptr,
    orvanet::openapi::HttpClientOptions options = {}) {
  auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
  std::string error;
  orvanet::openapi::TlsSettings::fromPemFiles(client ? client->certFile : "", client ? client->keyFile : "",
                                              ca.caFile(), *tls, error);
  options.tls = tls;
  return std::make_shared<orvanet::openapi::StandardHttpClient>(options);
}

// Keeps the last request handed to the transport, as the client built it.
class CapturingClient : public orvanet::openapi::HttpClient {
 public:
  explicit CapturingClient(std::shared_ptr<orvanet::openapi::HttpClient> inner) : inner_(std::move(inner)) {}
  orvanet::openapi::Error Do(const orvanet::openapi::HttpRequest& request, orvanet::openapi::HttpResponse& response,
                             std::string& body) override {
    last = request;
    ++count;
    return inner_->Do(request, response, body);
  }
  orvanet::openapi::HttpRequest last;
  int count = 0;

 private:
  std::shared_ptr<orvanet::openapi::HttpClient> inner_;
};

}  // namespace orvanet_test
