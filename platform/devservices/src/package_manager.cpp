#include "platform/devservices/package_manager.h"

#include <httplib.h>

namespace platform::devservices {

namespace {
const std::string kBase = "/package-manager/api/v1";
}

PackageManager::PackageManager(TestCa& ca) : StandIn(Security::Https, &ca, "package-manager") {
  // An upload is a whole package.
  GateLimits limits;
  limits.bodyBytes = size_t{64} << 20;
  limits.bufferedBytes = size_t{160} << 20;
  setGateLimits(limits);
  route("GET", kBase + "/packages", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, p] : m_packages) list.push_back(p);
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/packages/{}", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_packages.find(call.params[0]);
    if (it == m_packages.end()) return problem(r, 404, "package not installed");
    json(r, 200, it->second.dump());
  });
  route("GET", kBase + "/packages/{}/details", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_details.find(call.params[0]);
    if (it == m_details.end()) return problem(r, 404, "package not installed");
    json(r, 200, it->second.dump());
  });
  route("GET", kBase + "/packages/{}/manifest", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& m : m_manifests) {
      if (m.value("id", "") == call.params[0]) return json(r, 200, m.dump());
    }
    problem(r, 404, "no manifest");
  });
  route("GET", kBase + "/packages/{}/icon", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    json(r, 200, std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  });
  route("GET", kBase + "/manifests", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, nlohmann::json(m_manifests).dump());
  });
  route("POST", kBase + "/packages", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_inService) return problem(r, 409, "device is not in service state");
    UploadRecord upload;
    if (call.request.has_file("file")) {
      const auto file = call.request.get_file_value("file");
      upload.fileName = file.filename;
      upload.content = file.content;
    }
    if (call.request.has_file("update")) upload.update = call.request.get_file_value("update").content;
    if (upload.fileName.empty()) return problem(r, 400, "file part missing");
    m_uploads.push_back(upload);
    const std::string id = newTask({{"action", upload.update == "true" ? "update" : "install"}});
    r.status = 202;
    r.set_header("Location", "/tasks/" + id);
  });
  route("GET", kBase + "/settings", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_settings.dump());
  });
  route("PUT", kBase + "/settings", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object()) return problem(r, 400, "settings expected");
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings = body;
    r.status = 204;
  });
  route("GET", kBase + "/brelmark/packages", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    if (!call.hasQuery("query")) return problem(r, 400, "query missing");
    const std::string q = call.queryValue("query");
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& p : m_store) {
      if (p.value("name", "").find(q) != std::string::npos) list.push_back(p);
    }
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/brelmark/packages/{}", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& p : m_store) {
      if (p.value("id", "") == call.params[0]) return json(r, 200, p.dump());
    }
    problem(r, 404, "not in the store");
  });
  route("GET", kBase + "/brelmark/state", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    json(r, 200, R"({"reachable":true,"roundTripTime":12})");
  });
  route("POST", kBase + "/tasks", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("action") || !body["action"].is_string()) {
      return problem(r, 400, "a task with an action expected");
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_inService) return problem(r, 409, "device is not in service state");
    m_created.push_back(body);
    const std::string id = newTask(body);
    json(r, 201, taskJson(id, m_tasks.at(id)).dump());
  });
  route("GET", kBase + "/tasks", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, task] : m_tasks) list.push_back(taskJson(id, task));
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/tasks/{}", [this](const Call& call, httplib::Response& r) {
    if (!admitted(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_tasks.find(call.params[0]);
    if (it == m_tasks.end()) return problem(r, 404, "no such task");
    json(r, 200, taskJson(it->first, it->second).dump());
  });
}

bool PackageManager::admitted(const Call& call, httplib::Response& r) {
  std::string token;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    token = m_token;
  }
  if (token.empty()) return true;
  const size_t n = call.request.get_header_value_count("Authorization");
  for (size_t i = 0; i < n; ++i) {
    if (call.request.get_header_value("Authorization", i) == "Bearer " + token) return true;
  }
  problem(r, 401, "invalid token");
  return false;
}

std::string PackageManager::newTask(nlohmann::json body) {
  const std::string id = "t" + std::to_string(++m_serial);
  m_tasks[id] = Task{std::move(body), std::chrono::steady_clock::now(), m_nextFails, m_failDetail};
  return id;
}

nlohmann::json PackageManager::taskJson(const std::string& id, const Task& task) const {
  nlohmann::json j = task.body;
  j["id"] = id;
  const auto steps = (std::chrono::steady_clock::now() - task.created) / m_step;
  if (steps < 1) {
    j["state"] = "pending";
    j["progress"] = 0;
  } else if (steps < 2) {
    j["state"] = "running";
    j["progress"] = 50;
  } else if (task.fails) {
    j["state"] = "failed";
    j["progress"] = 100;
    j["result"] = {{"type", "about:blank"}, {"title", "task failed"}, {"detail", task.detail}};
  } else {
    j["state"] = "done";
    j["progress"] = 100;
  }
  return j;
}

void PackageManager::addPackage(const nlohmann::json& package, const nlohmann::json& details) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::string id = package.value("id", "");
  m_packages[id] = package;
  nlohmann::json d = details;
  if (d.is_object() && !d.contains("id")) d["id"] = id;
  m_details[id] = d;
}

void PackageManager::addManifest(const nlohmann::json& manifest) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_manifests.push_back(manifest);
}

void PackageManager::addStorePackage(const nlohmann::json& package) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_store.push_back(package);
}

void PackageManager::setServiceState(bool inService) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_inService = inService;
}

void PackageManager::setStepDuration(std::chrono::milliseconds step) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_step = step.count() > 0 ? step : std::chrono::milliseconds(1);
}

void PackageManager::setNextTaskFails(bool fail, const std::string& detail) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_nextFails = fail;
  m_failDetail = detail;
}

void PackageManager::setAccessToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_token = token;
}

std::vector<UploadRecord> PackageManager::uploads() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_uploads;
}

std::vector<nlohmann::json> PackageManager::createdTasks() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_created;
}

}  // namespace platform::devservices
