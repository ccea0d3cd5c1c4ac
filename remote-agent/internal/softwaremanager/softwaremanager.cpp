#include "orvanet/softwaremanager/softwaremanager.h"
#include "../localservices/local_services.h"
#include "softwaremanager_seam.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/errors/problem.h"
#include "orvanet/services/tessarine/tessarine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace orvanet::softwaremanager {
namespace {

using errors::Code;
using errors::Error;
namespace pm = packagemanagerclient;
using seam::Options;
namespace ts = tessarineclient;

// "store://", or "store:///<channel of word characters, "." and "/">/<digits>";
// the channel and the digits of the second form. Scanned by hand: a regular
// expression of the standard library recurses once per character, so a long
// location would overflow the stack.
bool parseStoreLocation(const std::string& location, std::string& channel, std::string& digits) {
  channel.clear();
  digits.clear();
  if (location == "store://") return true;
  const std::string prefix = "store:///";
  if (location.compare(0, prefix.size(), prefix) != 0) return false;
  const auto channelChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           c == '/';
  };
  for (size_t i = prefix.size(); i < location.size(); ++i)
    if (!channelChar(location[i])) return false;
  const size_t slash = location.rfind('/');
  if (slash <= prefix.size() || slash + 1 == location.size()) return false;
  for (size_t i = slash + 1; i < location.size(); ++i)
    if (location[i] < '0' || location[i] > '9') return false;
  channel = location.substr(prefix.size(), slash - prefix.size());
  digits = location.substr(slash + 1);
  return true;
}

// The folder with every missing parent, each made with mode 0700.
Error makeFolders(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  const std::filesystem::path path(folder);
  if (path.has_parent_path() && path.parent_path() != path) {
    if (Error e = makeFolders(path.parent_path().string())) return e;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error(Code::Io, "mkdir " + folder + ": " + std::strerror(errno), errno);
  }
  return {};
}

// The file retrieval's download (below the manager, which serialises it).
Error download(fileretrieval::Client& client, fileretrieval::FileRetrievalApi& api, const std::string& location,
               const std::string& authentication, std::shared_ptr<const openapi::TlsSettings> certificate,
               const Options& options, std::string& package);

class softwaremanagerImpl final : public SoftwareManager {
 public:
  explicit softwaremanagerImpl(Options o) : options(std::move(o)) {
    auto cfg = pm::NewConfiguration();
    cfg->Host = options.host;
    cfg->Scheme = "https";
    cfg->HTTPClient = options.httpClient;
    auto api = pm::NewAPIClient(cfg);
    packagesApi = options.packagesApi ? options.packagesApi : packagemanager::NewPackagesApi(api);
    tasksApi = options.tasksApi ? options.tasksApi : packagemanager::NewTasksApi(api);
    manifestsApi = options.manifestsApi ? options.manifestsApi : packagemanager::NewManifestsApi(api);
    auto core = ts::NewConfiguration();
    core->Host = options.datalayerHost.empty() ? options.host : options.datalayerHost;
    core->Scheme = "https";
    core->HTTPClient = options.httpClient;
    coreGenericAPI = tessarine::NewGenericApi(ts::NewAPIClient(core));
    // One file-retrieval client, its base address and transport set anew
    // for each download.
    auto retrieval = fileretrievalclient::NewAPIClient(fileretrievalclient::NewConfiguration());
    fileretrievalAPI = fileretrieval::NewFileRetrievalApi(retrieval);
    fileretrievalClient = fileretrieval::NewClient(retrieval);
  }

  void Init(const utils::OsFunctions& osFunctions, const utils::S2SHelper& s2sHelper) override {
    osHelper = &osFunctions;
    this->s2sHelper = &s2sHelper;
    if (Error e = updateContext()) std::printf("%s\n", e.message().c_str());
    if (refresher.joinable()) return;
    refresher = std::thread([this] {
      std::unique_lock lock(refreshMutex);
      while (!refreshCv.wait_for(lock, options.tokenRefresh, [this] { return stopping; })) {
        lock.unlock();
        if (Error e = updateContext()) {
          diagnostics::New().DiagnosticsError("", "0B0F0117", diagnosticCodes::kInternalUseOnly,
                                              "error: " + e.message());
        }
        lock.lock();
      }
    });
  }

  ~softwaremanagerImpl() override {
    {
      std::lock_guard lock(refreshMutex);
      stopping = true;
    }
    refreshCv.notify_all();
    if (refresher.joinable()) refresher.join();
  }

  Error InstallSoftware(const std::string& id, const Release& release, const std::string& authentication,
                        std::shared_ptr<const openapi::TlsSettings> certificate, Task& task) override {
    pm::InstalledPackage package;
    Error lookup = getPackageById(id, package);
    const bool update = !(lookup && lookup.message().size() >= 9 &&
                          lookup.message().compare(lookup.message().size() - 9, 9, "not found") == 0);
    if (release.Location.rfind("store:///", 0) != 0) {
      std::string bytes;
      if (Error e = DownloadFromFileRetrieval(release, authentication, std::move(certificate), bytes)) return e;
      std::string taskId;
      if (Error e = InstallPackageFromUpload(bytes, update, taskId)) return e;
      return getTask(taskId, task);
    }
    pm::OneOfTasks wanted;
    wanted.Action = update ? "update" : "install";
    wanted.Parameters = {{"id", id}, {"version", release.Version}, {"location", release.Location}};
    return createTask(wanted, task);
  }

  Error UninstallSoftware(const std::string& id, Task& task) override {
    pm::OneOfTasks wanted;
    wanted.Action = "uninstall";
    wanted.Parameters = {{"id", id}};
    return createTask(wanted, task);
  }

  Error CheckState(const std::string& taskId, Task& task) override { return getTask(taskId, task); }

  Error DownloadFromFileRetrieval(const Release& release, const std::string& authentication,
                                  std::shared_ptr<const openapi::TlsSettings> certificate,
                                  std::string& packageBytes) override {
    // One download at a time, as they share the file retrieval's client.
    std::lock_guard lock(downloadMutex);
    return download(*fileretrievalClient, *fileretrievalAPI, release.Location, authentication, std::move(certificate),
                    options, packageBytes);
  }

  Error WaitForTaskReady(const std::string& taskId) override {
    pm::OneOfTasks task;
    if (Error e = waitForTask(taskId, task)) return e;
    if (task.State == "failed") return Error(Code::Remote, task.Result.Detail);
    return {};
  }

  Error SetServiceMode(bool active) override {
    if (!controlActive()) {
      // The stopped control service already is the service mode.
      if (active) return {};
      if (Error e = setControlService(false)) return e;
    }
    bool strict = false;
    if (!GetStrictMode(strict)) {
      const std::string target = active ? "SERVICE" : "OPERATING";
      std::string current;
      if (Error e = GetSchedulerState(current)) return e;
      if (current == target) return {};
      if (target == "SERVICE") {
        diagnostics::New().DiagnosticsInfo("", "0B0A0110", diagnosticCodes::kInternalUseOnly, "mode: SETUP");
        if (Error e = SetSchedulerState("SETUP")) {
          std::printf("Error on setting scheduler state to 'SETUP': %s", e.message().c_str());
          std::fflush(stdout);
        }
        diagnostics::New().DiagnosticsInfo("", "0B0A0111", diagnosticCodes::kInternalUseOnly,
                                           "new system state: SERVICE");
      }
      diagnostics::New().DiagnosticsInfo("", "0B0A0110", diagnosticCodes::kInternalUseOnly, "mode: " + current);
      if (Error e = SetSchedulerState(target)) return e;
      diagnostics::New().DiagnosticsInfo("", "0B0A0111", diagnosticCodes::kInternalUseOnly,
                                         "new system state: " + target);
      return {};
    }
    if (active) return setControlService(true);
    return {};
  }

  bool ServiceModeActive() override {
    pm::Snap details;
    if (getPackageDetails(details)) return false;
    bool found = false, running = false;
    for (const auto& app : details.Apps) {
      if (app.Name == kControlApp) {
        found = true;
        running = app.Active;
        break;
      }
    }
    if (!found) return false;
    if (!running) return true;
    bool strict = false;
    if (Error e = GetStrictMode(strict)) {
      std::printf("check service mode error: %s\n", e.message().c_str());
      return false;
    }
    std::string state;
    if (Error e = GetSchedulerState(state)) {
      std::printf("check service mode error: %s\n", e.message().c_str());
      return false;
    }
    return state == "SERVICE";
  }

  Error GetStrictMode(bool& strict) {
    ts::OneOfDataMetaDataBrowseData node;
    if (Error e = readDatalayerNode(kStrictModeNode, node)) return e;
    if (node.Type != "bool8" || !node.Value.is_boolean()) return Error(Code::BadContent, "'strict-mode' read error");
    strict = node.Value.get<bool>();
    return {};
  }

  Error GetSchedulerState(std::string& state) {
    ts::OneOfDataMetaDataBrowseData node;
    if (Error e = readDatalayerNode(kSchedulerStateNode, node)) return e;
    if (!node.Value.is_object() || !node.Value.contains("state") || !node.Value["state"].is_string()) {
      return Error(Code::BadContent, "'scheduler state' not found");
    }
    state = node.Value["state"].get<std::string>();
    return {};
  }

  Error SetSchedulerState(const std::string& state) {
    ts::Data data;
    data.Type = "object";
    data.Value["state"] = state;
    return writeDatalayerNode(kSchedulerStateNode, data);
  }

  Error GetInstalledSoftware(std::vector<nlohmann::json>& list) override {
    std::vector<pm::InstalledPackage> packages;
    if (Error e = getInstalledPackages(packages)) return e;
    list.clear();
    for (const auto& p : packages) {
      std::string channel = "local";
      long long revision = 0;
      std::string stored, digits;
      if (parseStoreLocation(p.Release.Location, stored, digits)) {
        channel = stored;
        // A revision beyond the integer's range counts as none (no throw
        // on what the package manager sends).
        if (std::from_chars(digits.data(), digits.data() + digits.size(), revision).ec != std::errc()) revision = 0;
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

  Error InstallPackageFromUpload(const std::string& package, bool update, std::string& taskId) override {
    const std::string folder = options.downloadFolder;
    if (Error e = makeFolders(folder)) return e;
    std::string path = (std::filesystem::path(folder) / ".snapuploadXXXXXX.app").string();
    // Exclusive create, mode 0600, inside the download folder only.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return uploadProblem("InternalServerError", 500, "080F0200", "0C7A0200", "Can not create temporary file");
    struct Remove {
      std::string path;
      ~Remove() { ::unlink(path.c_str()); }
    } removeAfter{path};
    size_t written = 0;
    while (written < package.size()) {
      const ssize_t n = ::write(fd, package.data() + written, package.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return uploadProblem("InternalServerError", 500, "080F0200", "0C7A0200", "Failed to create reader");
      }
      written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return uploadProblem("BadRequest", 400, "080E0200", "0C7A0202", "Close file failed");
    Error e = retry(3, true, true, [&](bool& stop) -> Error {
      stop = false;
      openapi::Error openError;
      auto file = openapi::OpenFile::open(path, openError);
      if (openError) return Error(Code::Io, openError.message());
      pm::InstallPackageFromUploadOpts opts;
      opts.File = file;
      opts.Update = update;
      auto r = packagesApi->InstallPackageFromUpload(&ctxHolder(), &opts);
      if (!r.response) return Error(Code::Remote, r.error.message());
      const int status = r.response->StatusCode;
      if (status == 202) {
        std::string location = r.response->Header.get("Location");
        if (location.rfind("/tasks/", 0) == 0) location = location.substr(7);
        taskId = location;
        return {};
      }
      if (status == 401) {
        if (Error t = updateContext()) return t;
        return Error(Code::Remote, "unauthorized, refreshing service token. Status code: 401");
      }
      if (status == 409) {
        stop = true;
        return Error(Code::Invalid, "system must be in state 'SERVICE' to execute this task");
      }
      return Error(Code::Remote, "unhandled http request error. Status code: " + std::to_string(status));
    });
    if (e) diagnostics::New().DiagnosticsError("", "0B0F0113", diagnosticCodes::kInternalUseOnly, "error: " + e.message());
    return e;
  }

  Error GetManifests(std::vector<nlohmann::json>& manifests) override {
    std::vector<pm::PackageManifest> list;
    Error e = retry(3, true, true, [&](bool& stop) {
      auto r = manifestsApi->GetManifests(&ctxHolder());
      Error a = judge(r, 200, stop, nullptr, BelowRedirect);
      if (!a) list = r.value;
      return a;
    });
    if (e) return e;
    // Each manifest whole, in the package manager's format.
    std::vector<nlohmann::json> out;
    for (const auto& m : list) {
      std::string text;
      std::string error;
      if (!json::marshal(m, text, error)) return Error(Code::BadContent, error);
      out.push_back(nlohmann::json::parse(text, nullptr, false));
    }
    manifests = std::move(out);
    return {};
  }

 private:
  ts::Context coreContext() {
    std::lock_guard lock(mutex);
    return ts::Context().withValue(ts::ContextAccessToken, coreToken);
  }

  Error updateCoreContext() {
    std::string current;
    {
      std::lock_guard lock(mutex);
      current = coreToken;
    }
    std::string fresh;
    if (Error e = fetchToken(current, fresh)) {
      std::printf("error updating token: %s\n", e.message().c_str());
      return e;
    }
    std::lock_guard lock(mutex);
    coreToken = fresh;
    return {};
  }

  // One data-layer attempt's answer; `write` for the write's own rules.
  template <class R>
  Error judgeNode(const R& r, const std::string& address, bool write, bool& stop) {
    stop = false;
    if (!r.response) return Error(Code::Remote, r.error.message());
    const int status = r.response->StatusCode;
    if (status == 200 && !r.error) return {};
    if (status == 200) return Error(Code::Remote, r.error.message());
    if (status == 401) {
      if (Error e = updateCoreContext()) return e;
      return Error(Code::Remote, "unauthorized, refreshing service token");
    }
    if (status == 404) {
      stop = true;
      return Error(Code::NotExist, "variable '" + address + "' not found");
    }
    if (write) {
      stop = true;
      if (const auto* api = r.error.api()) {
        auto body = nlohmann::json::parse(api->Body(), nullptr, false);
        if (body.is_object() && (body.contains("detail") || body.contains("dynamicDescription"))) {
          const auto text = [&](const char* name) {
            return body.contains(name) && body[name].is_string() ? body[name].template get<std::string>()
                                                                  : std::string();
          };
          return Error(Code::Remote, text("detail") + " : " + text("dynamicDescription"));
        }
      }
    }
    return Error(Code::Remote, "unhandled http request error. Status code: " + std::to_string(status));
  }

  Error readDatalayerNode(const std::string& address, ts::OneOfDataMetaDataBrowseData& out) {
    return retry(3, false, false, [&](bool& stop) {
      ts::Context ctx = coreContext();
      auto r = coreGenericAPI->ReadNode(&ctx, address, nullptr);
      Error e = judgeNode(r, address, false, stop);
      if (!e) out = r.value;
      return e;
    });
  }

  Error writeDatalayerNode(const std::string& address, const ts::Data& value) {
    return retry(3, false, false, [&](bool& stop) {
      ts::Context ctx = coreContext();
      ts::UpdateNodeOpts opts;
      opts.Data = value;
      auto r = coreGenericAPI->UpdateNode(&ctx, address, &opts);
      return judgeNode(r, address, true, stop);
    });
  }

  static Error uploadProblem(const char* type, int status, const char* mainCode, const char* detailedCode,
                             const char* dynamic) {
    // The problem is the error; as an error it reads as its title.
    auto p = errors::NewProblem(type, status, mainCode, detailedCode, errors::MainDiagnosisCodes(),
                                errors::DetailedDiagnosisCodes());
    p.SetDynamicDescription(dynamic);
    std::string title = p.Title;
    return Error(Code::Io, std::move(title), std::make_shared<const errors::Problem>(std::move(p)));
  }

  pm::Context context() {
    std::lock_guard lock(mutex);
    return pm::Context().withValue(pm::ContextAccessToken, token);
  }

  // The token file first; the authentication service when the file cannot
  // be read or still holds the current token.
  Error fetchToken(const std::string& current, std::string& fresh) {
    const utils::OsFunctions* os = osHelper.load();
    const utils::S2SHelper* s2s = s2sHelper.load();
    std::string fromFile;
    if (os && !os->UpdateToken(fromFile) && fromFile != current) {
      fresh = fromFile;
      return {};
    }
    if (!s2s) return Error(Code::Invalid, "no service token source");
    return s2s->S2SUpdateToken(fresh);
  }

  Error updateContext() {
    std::string current, fresh;
    {
      std::lock_guard lock(mutex);
      current = token;
    }
    if (Error e = fetchToken(current, fresh)) {
      std::printf("error updating token: %s\n", e.message().c_str());
      return e;
    }
    std::lock_guard lock(mutex);
    token = fresh;
    return {};
  }

  // What an operation takes besides its success status: another status
  // below 300 as success (one from 300 up is the client's error), and 409
  // as the refusal outside the service state.
  enum Tolerance : unsigned { Exact = 0, BelowRedirect = 1, ServiceConflict = 2 };

  // One attempt's answer: empty for success, `stop` to end the retries. An
  // answer of a success status that the client could not decode fails
  // with the client's error.
  template <class R>
  Error judge(const R& r, int success, bool& stop, const char* notFound = nullptr, unsigned tolerance = Exact) {
    stop = false;
    if (!r.response) return r.error ? Error(Code::Remote, r.error.message()) : Error{};
    const int status = r.response->StatusCode;
    if (status == success || ((tolerance & BelowRedirect) != 0 && status >= 200 && status < 400)) {
      if (r.error) return Error(Code::Remote, r.error.message());
      return {};
    }
    if (status == 401) {
      if (Error e = updateContext()) return e;
      return Error(Code::Remote, "unauthorized, refreshing service token");
    }
    if (status == 404 && notFound) {
      stop = true;
      return Error(Code::NotExist, notFound);
    }
    if (status == 409 && (tolerance & ServiceConflict) != 0) {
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
        // Back-off waits carry a random part below 100 ms.
        const auto jitter = backoff ? std::chrono::milliseconds(std::rand() % 100) : std::chrono::milliseconds(0);
        std::this_thread::sleep_for(delay + jitter);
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
      auto r = packagesApi->GetPackageById(&ctxHolder(), id, nullptr);
      Error e = judge(r, 200, stop, "not found", BelowRedirect);
      if (!e) out = r.value;
      return e;
    });
  }

  Error createTask(const pm::OneOfTasks& task, pm::OneOfTasks& out) {
    return retry(3, true, false, [&](bool& stop) {
      pm::CreateTaskOpts opts;
      opts.OneOfTasks = task;
      auto r = tasksApi->CreateTask(&ctxHolder(), &opts);
      Error e = judge(r, 200, stop, nullptr, BelowRedirect | ServiceConflict);
      if (!e) out = r.value;
      return e;
    });
  }

  // A failure leaves an empty record.
  Error getTask(const std::string& id, pm::OneOfTasks& out) {
    out = pm::OneOfTasks();
    const pm::Problem* problem = nullptr;
    std::optional<pm::Problem> lastProblem;
    Error e = retry(60, false, false, [&](bool& stop) {
      auto r = tasksApi->GetTask(&ctxHolder(), id);
      lastProblem.reset();
      if (const auto* api = r.error.template as<pm::GenericOpenAPIError>()) {
        if ((problem = std::any_cast<pm::Problem>(&api->Model())) != nullptr) lastProblem = *problem;
      }
      Error judged = judge(r, 200, stop, "task not found, cmd stays in ACCEPTED");
      if (!judged) out = r.value;
      return judged;
    });
    if (e) out = pm::OneOfTasks();
    // A refusal the package manager explained is named by its problem.
    if (e && lastProblem) return Error(e.code(), lastProblem->Type + ":" + lastProblem->DynamicDescription);
    return e;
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
      auto r = packagesApi->GetPackageDetailsById(&ctxHolder(), kRuntimePackage);
      Error a = judge(r, 200, stop);
      if (!a) out = r.value;
      return a;
    });
    if (e) diagnostics::New().DiagnosticsError("", "0B0F0114", diagnosticCodes::kInternalUseOnly, "error: " + e.message());
    return e;
  }

  Error getInstalledPackages(std::vector<pm::InstalledPackage>& out) {
    Error e = retry(6, true, true, [&](bool& stop) {
      auto r = packagesApi->GetPackages(&ctxHolder());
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
  std::atomic<const utils::OsFunctions*> osHelper{nullptr};
  std::atomic<const utils::S2SHelper*> s2sHelper{nullptr};
  std::shared_ptr<packagemanager::PackagesApi> packagesApi;
  std::shared_ptr<packagemanager::TasksApi> tasksApi;
  std::shared_ptr<packagemanager::ManifestsApi> manifestsApi;
  std::mutex mutex;  // token
  std::string token;
  std::mutex downloadMutex;
  std::shared_ptr<fileretrieval::FileRetrievalApi> fileretrievalAPI;  // under downloadMutex
  std::shared_ptr<fileretrieval::Client> fileretrievalClient;         // under downloadMutex
  std::shared_ptr<tessarine::GenericApi> coreGenericAPI;  // the data layer's node read and write
  std::string coreToken;  // under `mutex`
  std::mutex refreshMutex;
  std::condition_variable refreshCv;
  bool stopping = false;
  std::thread refresher;
};

}  // namespace

namespace {

Error download(fileretrieval::Client& client, fileretrieval::FileRetrievalApi& api, const std::string& location,
               const std::string& authentication, std::shared_ptr<const openapi::TlsSettings> certificate,
               const Options& options, std::string& package) {
  namespace fr = fileretrievalclient;
  const auto slash = location.rfind("/urn:");
  if (slash == std::string::npos) return Error(Code::Invalid, "Invalid location detected: " + location);
  // Without a certificate the request goes out presenting none.
  if (!certificate) certificate = std::make_shared<openapi::TlsSettings>();
  const std::string base = location.substr(0, slash);
  const std::string artifact = location.substr(slash + 1);
  client.ChangeBasePath(base);
  auto transport = fr::NewDownloadHttpClient(certificate, options.maxPackageBytes, options.downloadReadTimeout);
  client.GetConfiguration()->HTTPClient = transport;
  auto r = api.GetFileFromFileRetrieval(nullptr, json::base64Encode(artifact));
  if (r.error) return Error(Code::Remote, r.error.message());
  if (authentication == "CERTIFICATE") {
    package = std::move(r.value);
    return {};
  }
  // The file retrieval is asked first; only then does the form matter.
  if (authentication != "CERTIFICATE_THEN_NONE") {
    return Error(Code::Invalid, "Invalid authentication detected: " + authentication);
  }
  // The package lies at the named address, fetched without the certificate.
  const std::string next = r.response ? r.response->Header.get("Location") : std::string();
  openapi::HttpRequest request;
  request.method = "GET";
  std::string parseError;
  if (next.empty() || !openapi::Url::parse(next, request.url, parseError)) {
    return Error(Code::Remote, "no package address in the answer: " + (parseError.empty() ? next : parseError));
  }
  auto anonymous = std::make_shared<openapi::TlsSettings>(*certificate);
  anonymous->certificate.reset();
  anonymous->chain.clear();
  anonymous->privateKey.reset();
  anonymous->configure = nullptr;
  openapi::HttpClientOptions o;
  o.tls = anonymous;
  o.maxBodyBytes = options.maxPackageBytes;
  o.connectTimeout = options.downloadReadTimeout;
  o.readTimeout = options.downloadReadTimeout;
  o.writeTimeout = options.downloadReadTimeout;
  openapi::StandardHttpClient plain(o);
  openapi::HttpResponse response;
  std::string body;
  if (openapi::Error e = plain.Do(request, response, body)) return Error(Code::Remote, e.message());
  // An error answer's body is no package.
  if (response.StatusCode != 200) {
    return Error(Code::Remote, "unhandled http request error. Status code: " + std::to_string(response.StatusCode));
  }
  package = std::move(body);
  return {};
}

}  // namespace

std::string downloadFolder = "./download";

std::shared_ptr<SoftwareManager> seam::CreateSoftwareManager(Options options) {
  return std::make_shared<softwaremanagerImpl>(std::move(options));
}

std::shared_ptr<SoftwareManager> CreateSoftwareManager() {
  // The device's local services over HTTPS with the service token,
  // verified against their own trust anchors.
  const localservices::Settings local = localservices::Get();
  auto trust = std::make_shared<openapi::TlsSettings>();
  trust->caFile = local.caFile;
  openapi::HttpClientOptions http;
  http.tls = trust;
  Options options;
  options.host = local.host.empty() ? std::string("localhost") : local.host;
  options.httpClient = std::make_shared<openapi::StandardHttpClient>(http);
  options.retryDelay = local.retryDelay;
  options.downloadFolder = downloadFolder;
  return seam::CreateSoftwareManager(std::move(options));
}

std::shared_ptr<SoftwareManager> GetSoftwareManager() {
  static const std::shared_ptr<SoftwareManager> one = [] {
    std::shared_ptr<SoftwareManager> manager = CreateSoftwareManager();
    manager->Init(utils::Os(), utils::S2S());
    return manager;
  }();
  return one;
}

}  // namespace orvanet::softwaremanager
