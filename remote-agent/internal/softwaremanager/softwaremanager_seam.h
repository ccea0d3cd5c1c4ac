#pragma once

// What the agent's own tests set in the software manager; not part of its
// interface. The product's software manager is made with these defaults
// over the device's local services.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "orvanet/softwaremanager/softwaremanager.h"

namespace orvanet::softwaremanager::seam {

struct Options {
  std::string host;  // "127.0.0.1:port" of the package manager
  std::shared_ptr<openapi::HttpClient> httpClient;
  // The package manager's services as the core holds them; each one not
  // given is the client's over `host` and `httpClient`.
  std::shared_ptr<packagemanager::PackagesApi> packagesApi;
  std::shared_ptr<packagemanager::TasksApi> tasksApi;
  std::shared_ptr<packagemanager::ManifestsApi> manifestsApi;
  std::chrono::milliseconds retryDelay{5000};
  std::chrono::milliseconds taskPoll{10000};
  // The package-manager token is fetched anew this often.
  std::chrono::milliseconds tokenRefresh{std::chrono::hours(23)};
  // The data layer's REST service ("127.0.0.1:port"); empty: `host`.
  std::string datalayerHost;
  // Uploaded package files live here only while they are uploaded.
  std::string downloadFolder = "./download";
  // Longest package: a download is held in memory, so a peer sending
  // without end would exhaust it.
  size_t maxPackageBytes = size_t{512} << 20;
  // The wait of each download (from the file retrieval and from the second
  // address of the certificate-then-none form); by default none (the longest
  // wait the HTTP library can take, about 24 days, as a slow link may need).
  std::chrono::milliseconds downloadReadTimeout{kNoTimeLimit};
};

// A software manager over the options' services; it takes its token at Init.
std::shared_ptr<SoftwareManager> CreateSoftwareManager(Options options);

}  // namespace orvanet::softwaremanager::seam
