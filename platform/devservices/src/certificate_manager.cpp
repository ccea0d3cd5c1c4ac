#include "platform/devservices/certificate_manager.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>

namespace platform::devservices {

namespace {

const std::string kBase = "/certificate-manager/api/v2";

nlohmann::json keyJson(const StoredKey& key) {
  return nlohmann::json{{"id", key.id}, {"category", key.category}, {"name", key.name}, {"type", "private"},
                        {"algorithm", "EC"}, {"length", 256}};
}

}  // namespace

nlohmann::json certificateJson(const StoredCertificate& cert) {
  nlohmann::json j{{"id", cert.id},
                   {"category", cert.category},
                   {"name", cert.name},
                   {"serialnumber", "01"},
                   {"issuer", {{"commonName", "Test CA"}}},
                   {"subject", {{"commonName", cert.commonName}}}};
  if (cert.isCA) j["isCA"] = true;
  return j;
}

CertificateManager::CertificateManager(TestCa& ca) : StandIn(Security::Https, &ca, "certificate-manager") {
  m_apps["orvanet"];
  m_apps["permanent"];

  route("GET", kBase + "/applications", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [name, app] : m_apps) list.push_back({{"id", name}, {"name", name}});
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/applications/{}", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_apps.count(call.params[0]) == 0) return problem(r, 404, "unknown application");
    json(r, 200, nlohmann::json{{"id", call.params[0]}, {"name", call.params[0]}}.dump());
  });
  route("GET", kBase + "/applications/{}/certificates", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    dropRemoved(call.params[0]);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& c : it->second.certs) list.push_back(listed(call.params[0], c));
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/applications/{}/certificates/{}", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    for (const auto& c : it->second.certs) {
      if (c.id == call.params[1]) return json(r, 200, listed(call.params[0], c).dump());
    }
    problem(r, 404, "unknown certificate");
  });
  route("POST", kBase + "/applications/{}/certificates", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    if (!call.request.has_file("file")) return problem(r, 400, "file part missing");
    const auto file = call.request.get_file_value("file");
    const std::string category =
        call.request.has_file("category") ? call.request.get_file_value("category").content : "own";
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    it->second.certs.push_back(StoredCertificate{file.filename, category, file.filename, file.filename,
                                                 category == "ca", file.content});
    nlohmann::json list = nlohmann::json::array();
    for (const auto& c : it->second.certs) list.push_back(certificateJson(c));
    json(r, 200, list.dump());
  });
  route("DELETE", kBase + "/applications/{}/certificates/{}", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    auto& certs = it->second.certs;
    for (auto c = certs.begin(); c != certs.end(); ++c) {
      if (c->id == call.params[1]) {
        certs.erase(c);
        r.status = 204;
        return;
      }
    }
    problem(r, 404, "unknown certificate");
  });
  route("GET", kBase + "/applications/{}/keys", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    dropRemoved(call.params[0]);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& k : it->second.keys) list.push_back(keyJson(k));
    json(r, 200, list.dump());
  });
  route("GET", kBase + "/applications/{}/keys/{}", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    for (const auto& k : it->second.keys) {
      if (k.id == call.params[1]) return json(r, 200, keyJson(k).dump());
    }
    problem(r, 404, "unknown key");
  });
  route("POST", kBase + "/applications/{}/keys", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    if (!call.request.has_file("file")) return problem(r, 400, "file part missing");
    const auto file = call.request.get_file_value("file");
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    StoredKey key{file.filename, "own", file.filename, file.content};
    it->second.keys.push_back(key);
    json(r, 200, keyJson(key).dump());
  });
  route("DELETE", kBase + "/applications/{}/keys/{}", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_apps.find(call.params[0]);
    if (it == m_apps.end()) return problem(r, 404, "unknown application");
    auto& keys = it->second.keys;
    for (auto k = keys.begin(); k != keys.end(); ++k) {
      if (k->id == call.params[1]) {
        keys.erase(k);
        r.status = 204;
        return;
      }
    }
    problem(r, 404, "unknown key");
  });
  route("POST", kBase + "/tasks", [this](const Call& call, httplib::Response& r) {
    if (!authorised(call, r)) return;
    auto task = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!task.is_object() || task.value("action", "") != "copy" || !task.contains("parameters") ||
        !task["parameters"].is_object()) {
      return problem(r, 400, "a copy task expected");
    }
    const auto& p = task["parameters"];
    auto text = [&p](const char* name) { return p.contains(name) && p[name].is_string() ? p[name].get<std::string>() : ""; };
    std::lock_guard<std::mutex> guard(m_lock);
    m_tasks.push_back(task);
    auto src = m_apps.find(text("srcApplicationId"));
    auto dst = m_apps.find(text("dstApplicationId"));
    if (src == m_apps.end() || dst == m_apps.end()) return problem(r, 404, "unknown application");
    const std::string itemType = text("itemType");
    const std::string itemId = text("itemId");
    const std::string category = text("dstCategory");
    const std::string dstApplication = text("dstApplicationId");
    dropRemoved(dstApplication);
    bool copied = false;
    std::string file, content;
    if (itemType == "certificate") {
      for (const auto& c : dst->second.certs) {
        if (c.id == itemId) return problem(r, 400, "certificate already present");
      }
      for (const auto& c : src->second.certs) {
        if (c.id != itemId) continue;
        StoredCertificate copy = c;
        if (!category.empty()) copy.category = category;
        m_copySerials[{dstApplication, copy.id}] = listed(text("srcApplicationId"), c).value("serialnumber", "01");
        file = fileOf(dstApplication, copy.isCA ? "ca" : "own/certs", copy.name);
        content = copy.content;
        dst->second.certs.push_back(copy);
        copied = true;
        break;
      }
    } else if (itemType == "key") {
      for (const auto& k : src->second.keys) {
        if (k.id != itemId) continue;
        StoredKey copy = k;
        if (!category.empty()) copy.category = category;
        file = fileOf(dstApplication, "own/private", copy.name);
        content = copy.content;
        dst->second.keys.push_back(copy);
        copied = true;
        break;
      }
    }
    if (!copied) return problem(r, 404, "unknown item");
    if (!file.empty() && !writeCopy(file, content)) return problem(r, 500, "copy not written");
    task["id"] = "task-" + std::to_string(++m_taskSerial);
    task["state"] = "done";
    task["progress"] = 100;
    json(r, 201, task.dump());
  });
}

bool CertificateManager::authorised(const Call& call, httplib::Response& r) {
  std::string token;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    token = m_token;
  }
  const std::vector<std::string> values = [&] {
    std::vector<std::string> out;
    const size_t n = call.request.get_header_value_count("Authorization");
    for (size_t i = 0; i < n; ++i) out.push_back(call.request.get_header_value("Authorization", i));
    return out;
  }();
  for (const auto& v : values) {
    if (!token.empty() && v == "Bearer " + token) return true;
  }
  problem(r, 401, "invalid token");
  return false;
}

void CertificateManager::setAccessToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_token = token;
}

void CertificateManager::addCertificate(const std::string& application, const StoredCertificate& cert) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_apps[application].certs.push_back(cert);
}

void CertificateManager::addKey(const std::string& application, const StoredKey& key) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_apps[application].keys.push_back(key);
}

std::vector<StoredCertificate> CertificateManager::certificates(const std::string& application) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_apps.find(application);
  return it == m_apps.end() ? std::vector<StoredCertificate>() : it->second.certs;
}

std::vector<StoredKey> CertificateManager::keys(const std::string& application) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_apps.find(application);
  return it == m_apps.end() ? std::vector<StoredKey>() : it->second.keys;
}

std::vector<nlohmann::json> CertificateManager::tasks() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_tasks;
}

void CertificateManager::setSerialNumber(const std::string& application, const std::string& serial) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_serials[application] = serial;
}

void CertificateManager::setStoreFolder(const std::string& application, const std::string& folder) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_folders[application] = folder;
}

std::string CertificateManager::fileOf(const std::string& application, const std::string& kind,
                                       const std::string& name) const {
  auto it = m_folders.find(application);
  if (it == m_folders.end() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return "";
  }
  return it->second + "/" + kind + "/" + name;
}

void CertificateManager::dropRemoved(const std::string& application) {
  auto app = m_apps.find(application);
  if (app == m_apps.end() || m_folders.count(application) == 0) return;
  auto gone = [](const std::string& file) { return !file.empty() && !std::filesystem::exists(file); };
  std::erase_if(app->second.certs, [&](const StoredCertificate& c) {
    return gone(fileOf(application, c.isCA ? "ca" : "own/certs", c.name));
  });
  std::erase_if(app->second.keys,
                [&](const StoredKey& k) { return gone(fileOf(application, "own/private", k.name)); });
}

bool CertificateManager::writeCopy(const std::string& path, const std::string& content) const {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

nlohmann::json CertificateManager::listed(const std::string& application, const StoredCertificate& cert) const {
  nlohmann::json j = certificateJson(cert);
  if (auto it = m_serials.find(application); it != m_serials.end()) {
    j["serialnumber"] = it->second;
  } else if (auto copied = m_copySerials.find({application, cert.id}); copied != m_copySerials.end()) {
    j["serialnumber"] = copied->second;
  }
  return j;
}

}  // namespace platform::devservices
