#pragma once

// The software side of the portal's commands over the device's package
// manager: install and update from the store through a task, uninstall,
// wait for tasks, list the installed software, and the service mode through
// the runtime's control service.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <vector>

#include <nlohmann/json.hpp>

#include "orvanet/errors/error.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/services/fileretrieval/fileretrieval.h"
#include "orvanet/services/packagemanager/packagemanager.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/s2s_helper.h"

namespace orvanet::softwaremanager {

inline constexpr const char* kRuntimePackage = "snap_kelvane-tessarine";
inline constexpr const char* kControlApp = "control";
inline constexpr const char* kControlService = "kelvane-tessarine.control";
inline constexpr const char* kStrictModeNode = "scheduler/admin/info/strict-mode";
inline constexpr const char* kSchedulerStateNode = "scheduler/admin/state";

inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::hours(24 * 24);


// A release of a package: its version and where it is found.
using Release = packagemanagerclient::Release;
// A task of the package manager.
using Task = packagemanagerclient::OneOfTasks;

class SoftwareManager {
 public:
  virtual ~SoftwareManager() = default;
  // The task's current record, as the package manager answers it.
  virtual errors::Error CheckState(const std::string& taskId, Task& task) = 0;
  // The package a file-retrieval location names, fetched with `certificate`;
  // `authentication` is "CERTIFICATE" or "CERTIFICATE_THEN_NONE".
  virtual errors::Error DownloadFromFileRetrieval(const Release& release, const std::string& authentication,
                                                  std::shared_ptr<const openapi::TlsSettings> certificate,
                                                  std::string& packageBytes) = 0;
  // One object per installed package (channel, description, name,
  // required, revision, version).
  virtual errors::Error GetInstalledSoftware(std::vector<nlohmann::json>& software) = 0;
  // The package manager's app manifests.
  virtual errors::Error GetManifests(std::vector<nlohmann::json>& manifests) = 0;
  // Takes the package manager's token (reading the token file first, then
  // asking the authentication service) and renews it every 23 hours.
  virtual void Init(const utils::OsFunctions& osFunctions, const utils::S2SHelper& s2sHelper) = 0;
  virtual errors::Error InstallPackageFromUpload(const std::string& packageBytes, bool update,
                                                 std::string& taskId) = 0;
  // From the store through a task, or downloaded and uploaded.
  virtual errors::Error InstallSoftware(const std::string& id, const Release& release,
                                        const std::string& authentication,
                                        std::shared_ptr<const openapi::TlsSettings> certificate, Task& task) = 0;
  virtual bool ServiceModeActive() = 0;
  virtual errors::Error SetServiceMode(bool active) = 0;
  virtual errors::Error UninstallSoftware(const std::string& id, Task& task) = 0;
  // Fails with the task result's detail when the task ends "failed".
  virtual errors::Error WaitForTaskReady(const std::string& taskId) = 0;
};

// The folder for uploaded package files: "./download" until start-up sets
// it from its option, before the software manager is first asked for.
extern std::string downloadFolder;

// A software manager over the device's local services (package manager and
// data-layer REST on the local host, their trust anchors); it takes its
// token at Init.
std::shared_ptr<SoftwareManager> CreateSoftwareManager();

// The process's one software manager, over the device's local services with
// the shared operating-system functions and token source; made and
// initialised by the first call.
std::shared_ptr<SoftwareManager> GetSoftwareManager();

}  // namespace orvanet::softwaremanager
