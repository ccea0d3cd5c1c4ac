#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../internal/devicemanager/devicemanager_seam.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/s2s_helper.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/softwaremanager/softwaremanager.h"
#include "orvanet/jwtmanage/jwtmanage.h"
#include "orvanet/models/idm.h"
#include "testing/free_port.h"

namespace agent_test {

// A software manager that does nothing; tests override what they watch.
class SoftwareManagerStub : public orvanet::softwaremanager::SoftwareManager {
 public:
  using Release = orvanet::softwaremanager::Release;
  using Task = orvanet::softwaremanager::Task;
  using Error = orvanet::errors::Error;
  Error CheckState(const std::string&, Task&) override { return {}; }
  Error DownloadFromFileRetrieval(const Release&, const std::string&, std::shared_ptr<const orvanet::openapi::TlsSettings>,
                                  std::string&) override {
    return {};
  }
  Error GetInstalledSoftware(std::vector<nlohmann::json>&) override { return {}; }
  Error GetManifests(std::vector<nlohmann::json>&) override { return {}; }
  void Init(const orvanet::utils::OsFunctions&, const orvanet::utils::S2SHelper&) override {}
  Error InstallPackageFromUpload(const std::string&, bool, std::string&) override { return {}; }
  Error InstallSoftware(const std::string&, const Release&, const std::string&,
                        std::shared_ptr<const orvanet::openapi::TlsSettings>, Task&) override {
    return {};
  }
  bool ServiceModeActive() override { return false; }
  Error SetServiceMode(bool) override { return {}; }
  Error UninstallSoftware(const std::string&, Task&) override { return {}; }
  Error WaitForTaskReady(const std::string&) override { return {}; }
};

inline std::optional<orvanet::models::HistoryEntry> historyEntry(orvanet::commandmanager::CommandControl& control,
                                                                 const std::string& id) {
  auto map = control.GetCommandHistoryMap();
  auto it = map->find(id);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

inline std::string freshDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanet-agent-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Token "Bearer <name>:<scope>,<scope>" stands for a checked token.
class FakeIdm final : public orvanet::models::IIdm {
 public:
  bool RequestAuthorized(const orvanet::models::Request& request, const std::vector<std::string>& scopes,
                         std::optional<orvanet::errors::Problem>& problem) override {
    orvanet::jwtmanage::Jwtclaims claims;
    if (!GetDetail(request, claims)) {
      for (const auto& have : claims.Scope) {
        if (have == "kelvane-device.all.rwx") return true;
        for (const auto& want : scopes) {
          if (have == want) return true;
        }
      }
    }
    problem = orvanet::errors::Problem{};
    return false;
  }
  orvanet::errors::Error GetDetail(const orvanet::models::Request& request,
                                   orvanet::jwtmanage::Jwtclaims& claims) override {
    claims = {};
    const std::string auth = request.header("authorization");
    if (auth.rfind("Bearer ", 0) != 0) return orvanet::errors::Error(orvanet::errors::Code::Invalid, "Invalid token");
    const std::string token = auth.substr(7);
    const auto colon = token.find(':');
    if (colon == std::string::npos) return orvanet::errors::Error(orvanet::errors::Code::Invalid, "Invalid token");
    claims.Name = token.substr(0, colon);
    std::stringstream s(token.substr(colon + 1));
    std::string scope;
    while (std::getline(s, scope, ',')) claims.Scope.push_back(scope);
    return {};
  }
};

struct Entry {
  std::string kind, user, mainCode, detailedCode, description;
};

class RecordingDiagnostics final : public orvanet::diagnostics::Diagnostics {
 public:
  void DiagnosticsDebug(const std::string& u, const std::string& m, const std::string& d,
                        const std::string& t) override { add("debug", u, m, d, t); }
  void DiagnosticsError(const std::string& u, const std::string& m, const std::string& d,
                        const std::string& t) override { add("error", u, m, d, t); }
  void DiagnosticsInfo(const std::string& u, const std::string& m, const std::string& d,
                       const std::string& t) override { add("info", u, m, d, t); }
  void DiagnosticsWarning(const std::string& u, const std::string& m, const std::string& d,
                          const std::string& t) override { add("warning", u, m, d, t); }
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex);
    return list;
  }

 private:
  void add(const char* k, const std::string& u, const std::string& m, const std::string& d, const std::string& t) {
    std::lock_guard lock(mutex);
    list.push_back({k, u, m, d, t});
  }
  std::mutex mutex;
  std::vector<Entry> list;
};

// A portal that accepts every report and has no pending command.
class NullPortal final : public orvanet::deviceportal::Client {
 public:
  orvanet::errors::Error ConfirmClamming() override { return {}; }
  std::shared_ptr<const orvanet::openapi::TlsSettings> GetDeviceX509KeyPair() override { return nullptr; }
  std::optional<orvanet::models::InternalResponseCommandForDevice> GetPendingCommand() override { return std::nullopt; }
  orvanet::errors::Error UpdateCmdStatus(const std::string&, const orvanet::models::CommandState&,
                                         const std::string&) override {
    return {};
  }
  orvanet::errors::Error UpdatePartialDeviceStatus(const std::vector<orvanet::devices::ordixcore::Status>&,
                                                   bool) override {
    return {};
  }
};

// A device manager whose devices get `client` (a null portal when none) and
// whose certificates need no certificate manager.
inline std::unique_ptr<orvanet::devicemanager::Devicemanager> deviceManager(
    orvanet::repository::Repository& repository, orvanet::commandmanager::CommandControlManager* commandManager = nullptr,
    orvanet::categoriesmanager::Categoriesmanager* categories = nullptr,
    std::shared_ptr<orvanet::deviceportal::Client> client = nullptr) {
  auto manager = orvanet::devicemanager::NewDeviceManager(repository, nullptr, commandManager, orvanet::utils::Os(),
                                                           orvanet::utils::S2S(), categories);
  if (!client) client = std::make_shared<NullPortal>();
  orvanet::devicemanager::seam::Replacements r;
  r.portalClient = [client](const orvanet::models::Device&) { return client; };
  r.ensureCertificates = [] { return orvanet::errors::Error{}; };
  r.diagnosis = [](const std::string&, const std::string&, const std::string&) {};
  orvanet::devicemanager::seam::replace(*manager, std::move(r));
  return manager;
}

}  // namespace agent_test
