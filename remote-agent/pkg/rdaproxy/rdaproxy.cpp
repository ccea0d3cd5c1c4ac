#include "orvanet/rdaproxy/rdaproxy.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <utility>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "orvanet/errors/problem.h"
#include "orvanet/models/command.h"
#include "lifecycle.h"
#include "orvanet/rdaproxy/proxy.h"
#include "rdaproxy_seam.h"
#include "orvanet/services/rdaproxy/rdaproxy.h"
#include "orvanet/utils/quote.h"

namespace orvanet::rdaproxy {

namespace rp = rdaproxyclient;
namespace oc = devices::ordixcore;
using errors::Code;
using errors::Error;

std::string hostOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return {};
  for (std::size_t i = 0; i < scheme; ++i) {
    const char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  std::string authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority.find_first_of(" \t\r\n") != std::string::npos) return {};
  return authority;
}

namespace {

// A copy of one history entry, taken under the control's lock.
std::optional<models::HistoryEntry> historyEntry(commandmanager::CommandControl& control, const std::string& id) {
  auto map = control.GetCommandHistoryMap();
  auto it = map->find(id);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

// "%q" of the messages.
std::string quote(const std::string& text) { return utils::quoted(text); }

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A stop signal that a poller waits on between its ticks.
struct Stopper {
  std::mutex mutex;
  std::condition_variable cv;
  bool stopped = false;
  // False once stopped.
  bool sleep(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex);
    return !cv.wait_for(lock, period, [this] { return stopped; });
  }
  bool isStopped() {
    std::lock_guard lock(mutex);
    return stopped;
  }
  void stop() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    cv.notify_all();
  }
};

// The apps' local proxies live as long as the process, beyond the handler
// that made them. A proxy made again for an app has replaced the old one's
// socket file, so the old one, reachable no more, is let go.
class LocalProxies {
 public:
  void keep(const std::string& app, std::shared_ptr<Proxy> proxy) {
    std::shared_ptr<Proxy> replaced;
    {
      std::lock_guard lock(mutex_);
      replaced = std::exchange(proxies_[app], std::move(proxy));
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Proxy>> proxies_;
};

LocalProxies& localProxies() {
  static LocalProxies proxies;
  return proxies;
}

struct Shared {
  // Set while the device restarts: waits return at once.
  std::shared_ptr<std::atomic<bool>> waitsCancelled = std::make_shared<std::atomic<bool>>(false);
  commandmanager::CommandControl* commandControl;
  std::function<std::shared_ptr<deviceportal::Client>()> portalClient;
  seam::Settings options;
};

class appHandler final : public AppHandler {
 public:
  appHandler(std::string app, std::shared_ptr<const Shared> shared, const std::string& host)
      : appName(std::move(app)), shared(std::move(shared)), proxyHost(host) {
    socketName = rp::SocketPath(appName);
    auto cfg = rp::NewConfiguration();
    cfg->HTTPClient = rp::NewSocketHttpClient(socketName);
    const auto api = rp::NewAPIClient(cfg);
    stateApi = this->shared->options.stateApi ? this->shared->options.stateApi(appName) : ::rdaproxy::NewStateApi(api);
    commandsApi =
        this->shared->options.commandsApi ? this->shared->options.commandsApi(appName) : ::rdaproxy::NewCommandsApi(api);
    setUpLocalProxy();
    std::lock_guard lock(proxyMutex);
    reportLocked();
  }

  ~appHandler() override {
    StopUpdates();
    if (orvanet_rdaproxy_handler_seam != nullptr) orvanet_rdaproxy_handler_seam(this, nullptr, false);
  }

  // The device certificate is the portal client's. A device between two
  // portal clients (its portal address changed) has none: such a handler
  // takes it at a later refresh, with the host it was made with, instead
  // of staying without its local proxy for the life of its app.
  void setUpLocalProxy() {
    std::lock_guard lock(proxyMutex);
    if (!awaitingCertificate) return;
    std::shared_ptr<const openapi::TlsSettings> certificate;
    if (auto client = shared->portalClient ? shared->portalClient() : nullptr) certificate = client->GetDeviceX509KeyPair();
    if (!certificate) return;
    awaitingCertificate = false;
    proxy = getProxyServer(appName, shared->options.os ? *shared->options.os : utils::Os(), proxyHost,
                           shared->options.deviceID, certificate);
    if (proxy) localProxies().keep(appName, proxy);
    reportLocked();
  }

  // Tells a test program's hook the app and whether the local proxy is
  // there; proxyMutex held.
  void reportLocked() const {
    if (orvanet_rdaproxy_handler_seam != nullptr) orvanet_rdaproxy_handler_seam(this, &appName, proxy != nullptr);
  }

  Error SendCommand(models::Command& command) override {
    if (!command.Raw) command.Raw.emplace();
    auto& raw = *command.Raw;
    rp::Command decoded;
    for (const auto& [name, value] : raw) {
      const std::string key = lower(name);
      if (key == "id") decoded.Id = value;
      else if (key == "cmd") decoded.Cmd = value;
      else if (key == "target") decoded.Target = value;
      else if (key == "details") decoded.Details = value;
    }
    if (decoded.Id.empty()) decoded.Id = command.Id;
    decoded.State = "ACCEPTED";
    raw["state"] = "ACCEPTED";
    rp::CreateCommandOpts opts;
    opts.RequestBody = raw;
    auto r = commandsApi->CreateCommand(nullptr, &opts);
    if (r.error) {
      raw["state"] = "FAILED";
      if (const auto* api = r.error.api()) {
        // The service's problem is the error: its text is the problem's
        // title, also an empty one. A body that is no problem record leaves
        // the failure as it is.
        errors::Problem problem;
        std::string decodeError;
        if (json::unmarshal(api->Body(), problem, decodeError) && !problem.MainDiagnosisCode.empty()) {
          return errors::AsError(problem);
        }
      }
      return Error(Code::Remote, r.error.message());
    }
    sendStatus({{decoded.Id, decoded.State, decoded.Details}}, {});
    startCommandPolling(decoded.Id);
    return {};
  }

  void WaitForCommand(const models::Command& command) override { (void)waitFinal(command); }

  // An error when the wait ended with the handler stopped or the waits
  // cancelled, before the state was final.
  Error waitFinal(const models::Command& command) {
    startCommandPolling(command.Id);
    std::unique_lock lock(syncCommandWatcher);
    for (;;) {
      if (auto it = commandStates.find(command.Id); it != commandStates.end() && models::isFinalState(it->second)) {
        lock.unlock();
        // A state being reported is in the history before the wait returns.
        std::lock_guard reported(reporting);
        return {};
      }
      if (stopped) return Error(Code::Remote, "app handler for " + quote(appName) + " stopped");
      if (shared->waitsCancelled->load()) return Error(Code::Remote, "wait for command " + command.Id + " cancelled");
      stateChanged.wait_for(lock, shared->options.waitPoll);
    }
  }

  void wakeWaits() {
    { std::lock_guard lock(syncCommandWatcher); }
    stateChanged.notify_all();
  }

  void WatchStatusUpdates() override {
    std::lock_guard lock(syncCommandWatcher);
    if (stopped || statusThread.joinable()) return;
    statusStop = std::make_shared<Stopper>();
    auto stop = statusStop;
    statusThread = std::thread([this, stop] {
      while (stop->sleep(shared->options.statusInterval)) {
        auto r = stateApi->GetStatus(nullptr);
        if (!r.error) sendStatus({}, r.value);
      }
    });
  }

  void StopUpdates() override {
    std::thread status;
    std::vector<std::thread> pollers;
    {
      std::lock_guard lock(syncCommandWatcher);
      stopped = true;
      if (statusStop) statusStop->stop();
      status = std::move(statusThread);
      for (auto& [id, watcher] : commandWatcher) {
        watcher.stop->stop();
        pollers.push_back(std::move(watcher.thread));
        std::printf("stopp command polling %s\n", id.c_str());
      }
      commandWatcher.clear();
      for (auto& t : finished) pollers.push_back(std::move(t));
      finished.clear();
    }
    stateChanged.notify_all();
    if (status.joinable()) status.join();
    joinAll(pollers);
  }

 private:
  struct commandWatcherRecord {
    std::shared_ptr<Stopper> stop;
    std::thread thread;
  };

  static void joinAll(std::vector<std::thread>& threads) {
    for (auto& t : threads) {
      if (!t.joinable()) continue;
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    }
  }

  void startCommandPolling(const std::string& id) {
    std::vector<std::thread> done;
    {
      std::lock_guard lock(syncCommandWatcher);
      done.swap(finished);
      if (!stopped && commandWatcher.count(id) == 0) {
        auto stop = std::make_shared<Stopper>();
        std::printf("start command Polling: %s\n", id.c_str());
        auto& w = commandWatcher[id];
        w.stop = stop;
        w.thread = std::thread([this, id, stop] {
          while (stop->sleep(shared->options.commandPoll)) getCommandState(id);
        });
      }
    }
    joinAll(done);
  }

  void stopCommandPolling(const std::string& id) {
    std::lock_guard lock(syncCommandWatcher);
    auto it = commandWatcher.find(id);
    if (it == commandWatcher.end()) return;
    it->second.stop->stop();
    // Joined later: this may be the poller itself.
    finished.push_back(std::move(it->second.thread));
    commandWatcher.erase(it);
    std::printf("stopp command polling %s\n", id.c_str());
  }

  void getCommandState(const std::string& id) {
    auto r = commandsApi->GetCommand(nullptr, id);
    rp::Command command = r.value;
    if (r.error) {
      if (!r.response || r.response->StatusCode == 502) {
        std::printf("Error getting command state %s\n", r.error.message().c_str());
        return;
      }
      command = rp::Command{};
      command.Id = id;
      command.State = "FAILED";
    }
    if (command.Id.empty()) command.Id = id;
    {
      // A waiter that sees the state waits for its report.
      std::lock_guard reported(reporting);
      {
        std::lock_guard lock(syncCommandWatcher);
        commandStates[id] = command.State;
      }
      sendStatus({{id, command.State, command.Details}}, {});
    }
    stateChanged.notify_all();
    if (models::isFinalState(command.State)) stopCommandPolling(id);
  }

  struct Report {
    std::string id, state, details;
  };

  void sendStatus(const std::vector<Report>& commands, const std::vector<rp::State>& categories) {
    auto client = shared->portalClient ? shared->portalClient() : nullptr;
    if (!categories.empty()) {
      std::vector<oc::Status> list;
      for (const auto& c : categories) {
        oc::Status s;
        s.categoryName = c.CategoryName;
        for (const auto& m : c.Properties) {
          oc::Measurement out;
          out.name = m.Name;
          out.value = m.Value;
          for (const auto& item : m.List) out.list.push_back(nlohmann::json(item));
          out.ts = m.Ts;
          s.properties.push_back(std::move(out));
        }
        list.push_back(std::move(s));
      }
      Error e = client ? client->UpdatePartialDeviceStatus(list, false) : Error(Code::Remote, "no device portal client");
      if (e) std::printf("Error updating device status %s\n", e.message().c_str());
    }
    for (const auto& c : commands) {
      if (auto entry = historyEntry(*shared->commandControl, c.id)) {
        models::Command record = entry->ConvertCommandObject();
        record.State = c.state;
        if (!record.Raw) record.Raw.emplace();
        (*record.Raw)["state"] = c.state;
        if (Error e = shared->commandControl->UpdateCommandWithDetail(record, c.details)) {
          std::printf("Error updating command status for command %s: %s\n", c.id.c_str(), e.message().c_str());
        }
      }
      Error e = client ? client->UpdateCmdStatus(c.id, c.state, c.details) : Error(Code::Remote, "no device portal client");
      if (e) std::printf("Error updating command status for command %s: %s\n", c.id.c_str(), e.message().c_str());
    }
  }

  const std::string appName;
  const bool supportEvents = false;  // status and commands are polled
  std::string socketName;
  std::shared_ptr<const Shared> shared;
  std::shared_ptr<::rdaproxy::StateApi> stateApi;
  std::shared_ptr<::rdaproxy::CommandsApi> commandsApi;
  const std::string proxyHost;  // the host it was made with
  mutable std::mutex proxyMutex;  // the two below
  std::shared_ptr<Proxy> proxy;
  bool awaitingCertificate = true;

  std::mutex reporting;  // a polled state from its storing to its report
  std::mutex syncCommandWatcher;  // everything below
  std::condition_variable stateChanged;
  std::map<std::string, commandWatcherRecord> commandWatcher;
  std::map<std::string, std::string> commandStates;
  std::vector<std::thread> finished;
  std::shared_ptr<Stopper> statusStop;
  std::thread statusThread;
  bool stopped = false;
};

class rdaproxyImpl final : public RdaProxy {
 public:
  rdaproxyImpl(commandmanager::CommandControl* control, std::shared_ptr<softwaremanager::SoftwareManager> software,
               std::function<std::shared_ptr<deviceportal::Client>()> portalClient, seam::Settings options)
      : softwaremanager(std::move(software)) {
    auto s = std::make_shared<Shared>();
    s->commandControl = control;
    s->portalClient = std::move(portalClient);
    s->options = std::move(options);
    host = hostOf(s->options.portalUrl);
    shared = s;
    if (shared->options.refresher) {
      refresher = std::thread([this] {
        do {
          updateAppHandler(true);
        } while (stopper.sleep(shared->options.refreshInterval));
      });
    }
  }

  ~rdaproxyImpl() override { Stop(); }

  void Stop() {
    stopper.stop();
    if (refresher.joinable()) refresher.join();
    std::map<std::string, std::shared_ptr<appHandler>> handlers;
    {
      std::lock_guard lock(mu);
      handlers.swap(appHandlers);
      commands.clear();
    }
    for (auto& [name, handler] : handlers) handler->StopUpdates();
  }

  void AllowWaits() { shared->waitsCancelled->store(false); }

  void CancelWaits() {
    shared->waitsCancelled->store(true);
    std::vector<std::shared_ptr<appHandler>> handlers;
    {
      std::lock_guard lock(mu);
      for (auto& [name, handler] : appHandlers) handlers.push_back(handler);
    }
    for (auto& h : handlers) h->wakeWaits();
  }

  std::vector<models::Policy> GetCommandPolicies() override {
    updateAppHandler();
    std::lock_guard lock(mu);
    std::vector<models::Policy> list;
    std::set<std::string> seen;
    for (const auto& [app, types] : commands) {
      for (const auto& type : types) {
        if (seen.insert(type).second) list.push_back({type, models::kActionAskUser});
      }
    }
    return list;
  }

  Error HasCommand(const std::string& target, const std::string& commandType, bool& has) override {
    has = false;
    std::string app;
    if (getAppname(target, app)) {
      std::shared_ptr<appHandler> handler;
      if (Error e = getAppHandlerFromApp(app, handler)) return e;
    } else {
      app = target;
    }
    std::lock_guard lock(mu);
    auto it = commands.find(app);
    if (it == commands.end()) return Error(Code::NotExist, "no commands for " + quote(app) + " found");
    has = std::find(it->second.begin(), it->second.end(), commandType) != it->second.end();
    return {};
  }

  Error GetAppHandlerFromCommand(const std::string& commandType, std::shared_ptr<AppHandler>& handler) override {
    updateAppHandler();
    std::lock_guard lock(mu);
    for (const auto& [app, types] : commands) {
      if (std::find(types.begin(), types.end(), commandType) == types.end()) continue;
      if (auto it = appHandlers.find(app); it != appHandlers.end()) {
        handler = it->second;
        return {};
      }
    }
    return Error(Code::NotExist, "no app handler found for " + quote(commandType));
  }

  Error TransmitCommand(models::Command& command) override {
    std::shared_ptr<appHandler> handler;
    if (Error e = getAppHandler(command, handler)) return e;
    return handler->SendCommand(command);
  }

  Error TransmitAndWaitForCommand(const models::Command& input) override {
    models::Command command = input;
    std::printf("TransmitAndWaitForCommand, id, state=== %s %s\n", command.Id.c_str(), command.State.value_or("").c_str());
    auto* control = shared->commandControl;
    auto entry = historyEntry(*control, command.Id);
    if (!entry) return Error(Code::NotExist, "command not found: " + command.Id);
    if (entry->ResponseCommand) entry->ResponseCommand->TaskId = command.Id;
    (*control->GetCommandHistoryMap())[entry->Id] = *entry;
    {
      models::Command record = entry->ConvertCommandObject();
      if (Error e = control->UpdateCommand(record)) {
        std::printf("rdaProxy UpdateCommand Failed %s\n", e.message().c_str());
      }
    }
    auto failed = [&](const Error& cause, const char* failureText) {
      entry->CommandStatus = "FAILED";
      (*control->GetCommandHistoryMap())[entry->Id] = *entry;
      models::Command record = entry->ConvertCommandObject();
      Error e = control->UpdateCommandWithDetail(record, cause.message());
      if (e) std::printf("%s %s\n", failureText, e.message().c_str());
      return e;
    };
    std::shared_ptr<appHandler> handler;
    if (Error e = getAppHandler(command, handler)) return failed(e, "rdaProxy UpdateCommand Failed");
    if (Error e = handler->SendCommand(command)) return failed(e, "rdaProxy TransmitCommand failed");
    Error waited = handler->waitFinal(command);
    std::printf("Waiting Command finished:%s", command.Id.c_str());
    std::fflush(stdout);
    // A wait ended by a stop leaves the command as it is, to resume.
    return waited;
  }

  Error WaitForCommand(const models::Command& command) override {
    std::shared_ptr<appHandler> handler;
    if (Error e = getAppHandler(command, handler)) return e;
    // A wait ended by a stop leaves the command as it is, to resume.
    if (Error e = handler->waitFinal(command)) return e;
    if (auto entry = historyEntry(*shared->commandControl, command.Id)) {
      models::Command record = entry->ConvertCommandObject();
      if (Error e = shared->commandControl->UpdateCommand(record)) {
        std::printf("rdaProxy UpdateCommand Failed %s\n", e.message().c_str());
      }
    }
    return {};
  }

  void SetHostAddress(const std::string& url) override {
    std::string parsed = hostOf(url);
    if (parsed.empty()) return;
    std::lock_guard lock(hostMutex);
    host = parsed;
  }

 private:
  // The rest after the first "#SOFTWARE.name." that is followed by at least
  // one character and no line feed. Scanned by hand: a regular expression
  // of the standard library recurses once per character, so a long target
  // would overflow the stack.
  static bool getAppname(const std::string& target, std::string& app) {
    static const std::string marker = "#SOFTWARE.name.";
    const size_t lineBreak = target.rfind('\n');
    const size_t at = target.find(marker, lineBreak == std::string::npos ? 0 : lineBreak + 1);
    if (at == std::string::npos || at + marker.size() == target.size()) return false;
    app = target.substr(at + marker.size());
    return true;
  }

  Error getAppHandlerFromApp(const std::string& app, std::shared_ptr<appHandler>& handler) {
    {
      std::lock_guard lock(mu);
      if (auto it = appHandlers.find(app); it != appHandlers.end()) {
        handler = it->second;
        return {};
      }
    }
    updateAppHandler();
    std::lock_guard lock(mu);
    if (auto it = appHandlers.find(app); it != appHandlers.end()) {
      handler = it->second;
      return {};
    }
    return Error(Code::NotExist, "no app handler for " + quote(app) + " found");
  }

  Error getAppHandler(const models::Command& command, std::shared_ptr<appHandler>& handler) {
    std::string app;
    if (getAppname(command.Target, app)) return getAppHandlerFromApp(app, handler);
    std::shared_ptr<AppHandler> found;
    if (Error e = GetAppHandlerFromCommand(command.CommandType, found)) return e;
    // Every handler of the proxy is its own.
    handler = std::static_pointer_cast<appHandler>(found);
    return {};
  }

  static constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

  // The refresher retries with a doubling wait; a refresh asked for by a
  // caller reads once. The lock of the refresh is held for one reading and
  // its result only, never across a wait, so no caller (the status loop
  // among them) waits behind a long outage of the package manager.
  void updateAppHandler(bool fromRefresher = false) {
    static thread_local std::mt19937 random{std::random_device{}()};
    const int attempts = fromRefresher ? std::max(1, shared->options.attempts) : 1;
    auto wait = shared->options.delay;
    for (int i = 0; i < attempts; ++i) {
      if (i > 0) {
        const auto jitter = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 99)(random));
        if (!stopper.sleep(wait + jitter)) return;
        // The ceiling only keeps the doubled wait within the clock's range.
        if (wait < kLongestWait / 2) wait *= 2;
        else wait = kLongestWait;
      }
      if (refreshOnce()) return;
    }
  }

  // True when the manifests could be read (and the handlers follow them).
  bool refreshOnce() {
    if (!softwaremanager || stopper.isStopped()) return !softwaremanager;
    std::vector<std::shared_ptr<appHandler>> removed;
    std::vector<std::shared_ptr<appHandler>> added;
    std::vector<std::shared_ptr<appHandler>> kept;
    {
      std::lock_guard refreshing(refreshMutex);
      std::vector<nlohmann::json> manifests;
      if (softwaremanager->GetManifests(manifests)) return false;
      if (stopper.isStopped()) return true;
      std::lock_guard lock(mu);
      std::set<std::string> present;
      std::string currentHost;
      {
        std::lock_guard h(hostMutex);
        currentHost = host;
      }
      for (const auto& m : manifests) {
        if (!m.is_object() || !m.contains("id") || !m["id"].is_string()) continue;
        const std::string app = m["id"].get<std::string>();
        std::vector<std::string> list;
        const auto apps = m.find("apps");
        if (apps != m.end() && apps->is_object()) {
          const auto own = apps->find("kelvane-orvanet");
          if (own != apps->end() && own->is_object()) {
            const auto types = own->find("commands");
            if (types != own->end() && types->is_array()) {
              for (const auto& t : *types) {
                if (t.is_string()) list.push_back(t.get<std::string>());
              }
            }
          }
        }
        if (list.empty() || app.empty()) continue;
        if (auto it = appHandlers.find(app); it == appHandlers.end()) {
          auto handler = std::make_shared<appHandler>(app, shared, currentHost);
          appHandlers[app] = handler;
          added.push_back(handler);
        } else {
          kept.push_back(it->second);
        }
        commands[app] = list;
        present.insert(app);
      }
      for (auto it = appHandlers.begin(); it != appHandlers.end();) {
        if (present.count(it->first) != 0) {
          ++it;
          continue;
        }
        removed.push_back(it->second);
        commands.erase(it->first);
        it = appHandlers.erase(it);
      }
    }
    // Pollers are started and joined outside both locks: their reports may
    // need the command control, whose callers may wait for a refresh.
    for (auto& h : added) h->WatchStatusUpdates();
    for (auto& h : removed) h->StopUpdates();
    for (auto& h : kept) h->setUpLocalProxy();
    return true;
  }

  std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager;
  std::shared_ptr<const Shared> shared;
  std::mutex refreshMutex;  // one refresh at a time
  std::mutex mu;           // appHandlers and commands
  std::map<std::string, std::shared_ptr<appHandler>> appHandlers;
  std::map<std::string, std::vector<std::string>> commands;
  std::mutex hostMutex;
  std::string host;
  Stopper stopper;
  std::thread refresher;
};

}  // namespace

std::shared_ptr<RdaProxy> GetRdaProxy(commandmanager::CommandControl* commandControl,
                                      std::shared_ptr<softwaremanager::SoftwareManager> softwareManager,
                                      std::function<std::shared_ptr<deviceportal::Client>()> portalClient,
                                      std::chrono::milliseconds delay, int attempts, const std::string& portalUrl,
                                      const std::string& deviceID) {
  seam::Settings settings;
  settings.delay = delay;
  settings.attempts = attempts;
  settings.portalUrl = portalUrl;
  settings.deviceID = deviceID;
  if (orvanet_rdaproxy_settings_seam != nullptr) orvanet_rdaproxy_settings_seam(&settings);
  return std::make_shared<rdaproxyImpl>(commandControl, std::move(softwareManager), std::move(portalClient),
                                        std::move(settings));
}

void stopProxy(oc::AppCommandProxy& proxy) {
  if (auto* own = dynamic_cast<rdaproxyImpl*>(&proxy)) own->Stop();
}

void cancelWaits(oc::AppCommandProxy& proxy) {
  if (auto* own = dynamic_cast<rdaproxyImpl*>(&proxy)) own->CancelWaits();
}

void allowWaits(oc::AppCommandProxy& proxy) {
  if (auto* own = dynamic_cast<rdaproxyImpl*>(&proxy)) own->AllowWaits();
}

}  // namespace orvanet::rdaproxy
