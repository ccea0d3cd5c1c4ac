#pragma once

// Stand-in of the device's package manager under "/package-manager/api/v1":
// installed packages with details and manifests, a store, settings, and
// tasks that pass "pending", "running", then "done" or "failed", one state
// per step of time. Uploads are answered 202 with "Location" "/tasks/<id>";
// uploads and tasks get 409 while the device is not in its service state.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

struct UploadRecord {
  std::string fileName;
  std::string content;
  std::string update;  // the form field, empty when absent
};

class PackageManager : public StandIn {
 public:
  explicit PackageManager(TestCa& ca);

  // A package as installed: its record and its details (JSON objects).
  void addPackage(const nlohmann::json& package, const nlohmann::json& details = nlohmann::json::object());
  void addManifest(const nlohmann::json& manifest);
  void addStorePackage(const nlohmann::json& package);
  void setServiceState(bool inService);
  void setStepDuration(std::chrono::milliseconds step);
  // The outcome of the tasks created from now on.
  void setNextTaskFails(bool fail, const std::string& detail = "failed");
  // When set, every request must carry this bearer token (401 otherwise).
  void setAccessToken(const std::string& token);
  std::vector<UploadRecord> uploads() const;
  std::vector<nlohmann::json> createdTasks() const;

 private:
  struct Task {
    nlohmann::json body;
    std::chrono::steady_clock::time_point created;
    bool fails = false;
    std::string detail;
  };
  bool admitted(const Call& call, httplib::Response& r);
  std::string newTask(nlohmann::json body);  // under the lock
  nlohmann::json taskJson(const std::string& id, const Task& task) const;

  std::map<std::string, nlohmann::json> m_packages;
  std::map<std::string, nlohmann::json> m_details;
  std::vector<nlohmann::json> m_manifests;
  std::vector<nlohmann::json> m_store;
  nlohmann::json m_settings = nlohmann::json::object();
  std::map<std::string, Task> m_tasks;
  std::vector<UploadRecord> m_uploads;
  std::vector<nlohmann::json> m_created;
  bool m_inService = true;
  bool m_nextFails = false;
  std::string m_failDetail;
  std::string m_token;
  std::chrono::milliseconds m_step{1000};
  int m_serial = 0;
};

}  // namespace platform::devservices
