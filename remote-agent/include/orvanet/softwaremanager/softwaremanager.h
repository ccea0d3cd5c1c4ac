#pragma once

// The software side of the portal's commands over the device's package
// manager: install and update from the store through a task, uninstall,
// wait for tasks, list the installed software, and the service mode through
// the runtime's control service.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/services/fileretrieval/fileretrieval.h"
#include "orvanet/services/packagemanager/packagemanager.h"

namespace orvanet::softwaremanager {

inline constexpr const char* kRuntimePackage = "snap_kelvane-tessarine";
inline constexpr const char* kControlApp = "control";
inline constexpr const char* kControlService = "kelvane-tessarine.control";
inline constexpr const char* kStrictModeNode = "scheduler/admin/info/strict-mode";
inline constexpr const char* kSchedulerStateNode = "scheduler/admin/state";

inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::hours(24 * 24);

struct Options {
  std::string host;  // "127.0.0.1:port" of the package manager
  std::shared_ptr<openapi::HttpClient> httpClient;
  // The package manager's services as the core holds them; each one not
  // given is the client's over `host` and `httpClient`.
  std::shared_ptr<packagemanager::PackagesApi> packagesApi;
  std::shared_ptr<packagemanager::TasksApi> tasksApi;
  std::shared_ptr<packagemanager::ManifestsApi> manifestsApi;
  // A fresh service token; called at start and after a 401.
  std::function<errors::Error(std::string& token)> fetchToken;
  std::chrono::milliseconds retryDelay{5000};
  std::chrono::milliseconds taskPoll{10000};
  // The package-manager token is fetched anew this often.
  std::chrono::milliseconds tokenRefresh{std::chrono::hours(23)};
  // The data layer's REST service ("127.0.0.1:port"); empty: `host`.
  std::string datalayerHost;
  // The data layer's token, fetched on its first 401; none: `fetchToken`.
  std::function<errors::Error(std::string& token)> fetchCoreToken;
  // Uploaded package files live here only while they are uploaded.
  std::string downloadFolder = "./download";
  // The device's certificate (and the trust for the file retrieval); none
  // refuses downloads.
  std::function<std::shared_ptr<const openapi::TlsSettings>()> deviceCertificate;
  // Longest package: a download is held in memory, so a peer sending
  // without end would exhaust it.
  size_t maxPackageBytes = size_t{512} << 20;
  // The wait of the download from the second address of the
  // certificate-then-none form; by default none (the longest wait the HTTP
  // library can take, about 24 days, as a slow link may need).
  std::chrono::milliseconds downloadReadTimeout{kNoTimeLimit};
};

// The package a file-retrieval location names; `authentication` is
// "CERTIFICATE" or "CERTIFICATE_THEN_NONE".
errors::Error DownloadFromFileRetrieval(const std::string& location, const std::string& authentication,
                                        std::shared_ptr<const openapi::TlsSettings> certificate, const Options& options,
                                        std::string& package);

std::shared_ptr<devices::ordixcore::SoftwareManager> NewSoftwareManager(Options options);

}  // namespace orvanet::softwaremanager
