#pragma once

// The device's client certificate and key in the certificate manager: looked
// up in the agent's application "orvanet" and copied there from "permanent"
// when missing.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>

#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/errors/error.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/repository/repository.h"
#include "orvanet/services/certificatemanager/certificatemanager.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::devicemanager {

inline constexpr const char* kOwnApplication = "orvanet";
inline constexpr const char* kPermanentApplication = "permanent";

struct CertificateOptions {
  std::string host;  // "127.0.0.1:port" of the certificate manager
  std::shared_ptr<openapi::HttpClient> httpClient;
  // A refresh: given the token in use, gives the next one.
  std::function<errors::Error(std::string& token)> fetchToken;
  // The first read at construction; none: fetchToken.
  std::function<errors::Error(std::string& token)> readToken;
  std::chrono::milliseconds retryDelay{5000};
  int attempts = 24;
};

class CertificateLookup {
 public:
  explicit CertificateLookup(CertificateOptions options);
  errors::Error checkCertificate(const std::string& application,
                                 std::optional<certificatemanagerclient::Certificate>& certificate,
                                 std::optional<certificatemanagerclient::Certificate>& ca);
  errors::Error checkKey(const std::string& application, bool forDeviceCertificate,
                         std::optional<certificatemanagerclient::Key>& key);
  errors::Error getKey(bool copy, bool forDeviceCertificate, std::optional<certificatemanagerclient::Key>& key);
  errors::Error ensureCertificates(certificatemanagerclient::Certificate& certificate,
                                   certificatemanagerclient::Key& key);
  // True when the agent's certificates may stay.
  bool compareClientCertificates();

 private:
  errors::Error copyTask(const std::string& itemId, const std::string& itemType);
  errors::Error refreshToken();
  certificatemanagerclient::Context context();

  CertificateOptions options;
  std::shared_ptr<certificatemanager::CertificatesApi> certificatesAPI;
  std::shared_ptr<certificatemanager::KeysApi> keysAPI;
  std::shared_ptr<certificatemanager::TasksApi> tasksAPI;
  std::mutex mutex;  // token
  std::string token;
};

// devices.json from the template's one record with the device's identity.
errors::Error createConfiguration(repository::Repository& repository, const certificatemanagerclient::Certificate& cert,
                                  const certificatemanagerclient::Key& key, std::vector<models::Device>& records);

// The start-up's device configuration: devices.json as read when its main
// device's certificates are still those of "permanent", else made anew from
// the template (three attempts).
struct ConfigurationOptions {
  std::chrono::milliseconds retryDelay{5000};
  std::function<void(std::chrono::milliseconds)> sleep;  // none: the thread sleeps
  // An error diagnosis: main code, detailed code, dynamic description.
  std::function<void(const std::string&, const std::string&, const std::string&)> diagnosis;
  // Where the main device's old certificate and key files are removed
  // when its certificates are made anew; none: nothing is removed.
  const certificatestore::CertificateStore* store = nullptr;
  const utils::OsFunctions* os = nullptr;
};

// Removes the record's client certificate and private key files of the
// store; both removals are tried, either failing gives the error.
errors::Error deleteClientCertificateAndKey(const certificatestore::CertificateStore& store,
                                            const utils::OsFunctions& os, const models::Device& record);
errors::Error ensureDeviceConfiguration(repository::Repository& repository, CertificateLookup& lookup,
                                        const ConfigurationOptions& options, std::vector<models::Device>& records);

}  // namespace orvanet::devicemanager
