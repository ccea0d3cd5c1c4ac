#include "orvanet/softwaremanager/softwaremanager.h"

#include <cstdio>
#include <mutex>
#include <regex>
#include <thread>

#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/services/packagemanager/client/client.h"

namespace orvanet::softwaremanager {
namespace {

using errors::Code;
using errors::Error;
namespace pm = packagemanagerclient;

class softwaremanagerImpl final : public devices::ordixcore::SoftwareManager {
 public:
  explicit softwaremanagerImpl(Options o) : options(std::move(o)) {
    auto cfg = pm::NewConfiguration();
    cfg->Host = options.host;
    cfg->Scheme = "https";
    cfg->HTTPClient = options.httpClient;
    api = pm::NewAPIClient(cfg);
    if (Error e = updateContext()) std::printf("%s\n", e.message().c_str());
  }

  Error InstallSoftware(const std::string& id, const std::string& version, const std::string& location,
                        const std::string&, std::string& taskId) override {
    pm::InstalledPackage package;
    Error lookup = getPackageById(id, package);
    const bool update = !(lookup && lookup.message().size() >= 9 &&
                          lookup.message().compare(lookup.message().size() - 9, 9, "not found") == 0);
    if (location.rfind("store:///", 0) != 0) {
      return Error(Code::Invalid, "installing from the file retrieval is not available on this device");
    }
    pm::OneOfTasks task;
    task.Action = update ? "update" : "install";
    task.Parameters = {{"id", id}, {"version", version}, {"location", location}};
    pm::OneOfTasks created;
    if (Error e = createTask(task, created)) return e;
    taskId = created.Id;
    return {};
  }

  Error UninstallSoftware(const std::string& id, std::string& taskId) override {
    pm::OneOfTasks task;
    task.Action = "uninstall";
    task.Parameters = {{"id", id}};
    pm::OneOfTasks created;
    if (Error e = createTask(task, created)) return e;
    taskId = created.Id;
    return {};
  }

  Error WaitForTaskReady(const std::string& taskId) override {
    pm::OneOfTasks task;
    if (Error e = waitForTask(taskId, task)) return e;
    if (task.State == "failed") return Error(Code::Remote, task.Result.Detail);
    return {};
  }

  Error SetServiceMode(bool active) override {
    // No strict mode reachable here: the stopped control service is the
    // service mode.
    const bool running = controlActive();
    if (active == !running) return {};
    return setControlService(active);
  }

  bool IsServiceModeActive() override {
    pm::Snap details;
    if (getPackageDetails(details)) return false;
    for (const auto& app : details.Apps) {
      if (app.Name == kControlApp) return !app.Active;
    }
    return false;
  }

  Error ListSoftware(std::vector<nlohmann::json>& list) override {
    static const std::regex storeLocation(R"(^store\:\/\/(?:\/([\w\.\/]+)\/([\d]+))?$)");
    std::vector<pm::InstalledPackage> packages;
    if (Error e = getInstalledPackages(packages)) return e;
    list.clear();
    for (const auto& p : packages) {
      std::string channel = "local";
      long long revision = 0;
      std::smatch m;
      if (std::regex_match(p.Release.Location, m, storeLocation)) {
        channel = m[1].str();
        revision = m[2].str().empty() ? 0 : std::stoll(m[2].str());
      }
      nlohmann::ordered_json item;
      item["channel"] = channel;
      item["description"] = p.Summary;
      item["name"] = p.Name;
      item["required"] = p.Required;
      item["revision"] = revision;
      item["version"] = p.Release.Version;
      list.push_back(nlohmann::json::parse(item.dump()));
    }
    return {};
  }

  Error GetManifests(std::vector<nlohmann::json>& manifests) override {
    std::vector<pm::PackageManifest> list;
    Error e = retry(3, true, true, [&](bool& stop) {
      auto r = api->ManifestsApi.GetManifests(&ctxHolder());
      Error a = judge(r, 200, stop);
      if (!a) list = r.value;
      return a;
    });
    if (e) return e;
    manifests.clear();
    for (const auto& m : list) {
      nlohmann::json item;
      item["id"] = m.Id;
      item["apps"]["kelvane-orvanet"]["commands"] = m.Apps.KelvaneOrvanet.Commands;
      manifests.push_back(std::move(item));
    }
    return {};
  }

 private:
  pm::Context context() {
    std::lock_guard lock(mutex);
    return pm::Context().withValue(pm::ContextAccessToken, token);
  }

  Error updateContext() {
    if (!options.fetchToken) return Error(Code::Invalid, "no service token source");
    std::string fresh;
    if (Error e = options.fetchToken(fresh)) {
      std::printf("error updating token: %s\n", e.message().c_str());
      return e;
    }
    std::lock_guard lock(mutex);
    token = fresh;
    return {};
  }

  // One attempt's answer: empty for success, `stop` to end the retries.
  template <class R>
  Error judge(const R& r, int success, bool& stop, const char* notFound = nullptr) {
    stop = false;
    if (!r.error && (!r.response || r.response->StatusCode == success || r.response->StatusCode < 300)) return {};
    if (!r.response) return Error(Code::Remote, r.error.message());
    const int status = r.response->StatusCode;
    if (status == 401) {
      if (Error e = updateContext()) return e;
      return Error(Code::Remote, "unauthorized, refreshing service token");
    }
    if (status == 404 && notFound) {
      stop = true;
      return Error(Code::NotExist, notFound);
    }
    if (status == 409) {
      stop = true;
      return Error(Code::Invalid, "system must be in state 'SERVICE' to execute this task");
    }
    return Error(Code::Remote, "unhandled http request error. Status code: " + std::to_string(status));
  }

  template <class F>
  Error retry(int attempts, bool backoff, bool allErrors, F attempt) {
    Error last;
    std::string all = "All attempts fail:";
    auto delay = options.retryDelay;
    for (int i = 0; i < attempts; ++i) {
      if (i > 0) {
        std::this_thread::sleep_for(delay);
        if (backoff) delay *= 2;
      }
      bool stop = false;
      last = attempt(stop);
      if (!last) return {};
      all += "\n#" + std::to_string(i + 1) + ": " + last.message();
      if (stop) break;
    }
    return allErrors ? Error(last.code(), all) : last;
  }

  Error getPackageById(const std::string& id, pm::InstalledPackage& out) {
    return retry(3, true, false, [&](bool& stop) {
      auto r = api->PackagesApi.GetPackageById(&ctxHolder(), id, nullptr);
      Error e = judge(r, 200, stop, "not found");
      if (!e) out = r.value;
      return e;
    });
  }

  Error createTask(const pm::OneOfTasks& task, pm::OneOfTasks& out) {
    return retry(3, true, false, [&](bool& stop) {
      pm::CreateTaskOpts opts;
      opts.OneOfTasks = task;
      auto r = api->TasksApi.CreateTask(&ctxHolder(), &opts);
      Error e = judge(r, 200, stop);
      if (!e) out = r.value;
      return e;
    });
  }

  Error getTask(const std::string& id, pm::OneOfTasks& out) {
    return retry(60, false, false, [&](bool& stop) {
      auto r = api->TasksApi.GetTask(&ctxHolder(), id);
      Error e = judge(r, 200, stop, "task not found, cmd stays in ACCEPTED");
      if (!e) out = r.value;
      return e;
    });
  }

  Error waitForTask(const std::string& id, pm::OneOfTasks& task) {
    for (;;) {
      if (Error e = getTask(id, task)) return e;
      if (task.State == "done" || task.State == "failed") return {};
      if (task.State != "pending" && task.State != "running") {
        return Error(Code::Remote, "unknown task state " + task.State);
      }
      std::this_thread::sleep_for(options.taskPoll);
    }
  }

  Error getPackageDetails(pm::Snap& out) {
    Error e = retry(3, true, true, [&](bool& stop) {
      auto r = api->PackagesApi.GetPackageDetailsById(&ctxHolder(), kRuntimePackage);
      Error a = judge(r, 200, stop);
      if (!a) out = r.value;
      return a;
    });
    if (e) diagnostics::New().DiagnosticsError("", "0B0F0114", diagnosticCodes::kInternalUseOnly, "error: " + e.message());
    return e;
  }

  Error getInstalledPackages(std::vector<pm::InstalledPackage>& out) {
    Error e = retry(6, true, true, [&](bool& stop) {
      auto r = api->PackagesApi.GetPackages(&ctxHolder());
      Error a = judge(r, 200, stop);
      if (!a) out = r.value;
      return a;
    });
    if (e) diagnostics::New().DiagnosticsError("", "0B0F0114", diagnosticCodes::kInternalUseOnly, "error: " + e.message());
    return e;
  }

  bool controlActive() {
    pm::Snap details;
    if (getPackageDetails(details)) return false;
    for (const auto& app : details.Apps) {
      if (app.Name == kControlApp) return app.Active;
    }
    return false;
  }

  Error setControlService(bool disable) {
    pm::OneOfTasks task;
    task.Action = disable ? "stop" : "start";
    task.Parameters = {{"service", kControlService}, {disable ? "disable" : "enable", "true"}};
    pm::OneOfTasks created;
    if (Error e = createTask(task, created)) return e;
    pm::OneOfTasks done;
    Error e = waitForTask(created.Id, done);
    if (e || done.State == "failed") {
      diagnostics::New().DiagnosticsError("", "0B0F0116", diagnosticCodes::kInternalUseOnly,
                                          "Could not " + task.Action + " " + kControlService);
      return Error(Code::Remote, "could not " + task.Action + " " + kControlService + ": " +
                                     (e ? e.message() : done.Result.Detail));
    }
    diagnostics::New().DiagnosticsInfo("", "0B0A0111", diagnosticCodes::kInternalUseOnly,
                                       std::string("mode: ") + (disable ? "true" : "false"));
    return {};
  }

  // The context of the current attempt, renewed for each.
  pm::Context& ctxHolder() {
    thread_local pm::Context current;
    current = context();
    return current;
  }

  Options options;
  std::shared_ptr<pm::APIClient> api;
  std::mutex mutex;  // token
  std::string token;
};

}  // namespace

std::shared_ptr<devices::ordixcore::SoftwareManager> NewSoftwareManager(Options options) {
  return std::make_shared<softwaremanagerImpl>(std::move(options));
}

}  // namespace orvanet::softwaremanager
