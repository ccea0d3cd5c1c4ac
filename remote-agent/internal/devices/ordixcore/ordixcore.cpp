#include "orvanet/devices/ordixcore/ordixcore.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <thread>

#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/deviceportal/deviceportal.h"
#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/logger/journald_logger.h"
#include "orvanet/rdaproxy/rdaproxy.h"
#include "orvanet/tpm/tpm.h"
#include "../../../pkg/rdaproxy/lifecycle.h"
#include "ordixcore_seam.h"
#include "orvanet/utils/std_log.h"

namespace orvanet::devices::ordixcore {

using errors::Code;
using errors::Error;

nlohmann::json ToJson(const Status& status) {
  nlohmann::json properties = nlohmann::json::array();
  for (const auto& m : status.properties) {
    nlohmann::json j;
    j["name"] = m.name;
    if (!m.value.empty()) j["value"] = m.value;
    if (!m.list.empty()) j["list"] = m.list;
    if (m.ts != 0) j["ts"] = m.ts;
    properties.push_back(std::move(j));
  }
  return {{"categoryName", status.categoryName}, {"properties", std::move(properties)}};
}

std::string PolicyStatus(const std::string& type) {
  static const std::map<std::string, std::string> known = {
      {"UPDATE_TUNNEL", "configureRemoteAccess"},      {"UPDATE_SOFTWARE", "updateSoftware"},
      {"INSTALL_SOFTWARE", "installSoftware"},         {"UNINSTALL_SOFTWARE", "uninstallSoftware"},
      {"UPDATE_SERVICE_MODE", "configureServiceMode"}, {"REFRESH_SOFTWARE_LIST", "refreshSoftwareList"}};
  if (auto it = known.find(type); it != known.end()) return it->second;
  std::string text = type;
  for (char& c : text) if (c == '_') c = ' ';
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
  std::string out;
  char prev = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    if (i == 0 && upper) {
      out += static_cast<char>(std::tolower(c));
    } else if ((upper || lower) && (prev == ' ' || prev == '-' || prev == '.' || prev == '_' ||
                                    (prev >= '0' && prev <= '9'))) {
      out += static_cast<char>(std::toupper(c));
    } else if (upper && prev >= 'A' && prev <= 'Z') {
      out += static_cast<char>(std::tolower(c));
    } else if (upper || lower || digit) {
      out += static_cast<char>(c);
    }
    prev = static_cast<char>(c);
  }
  return out;
}


namespace {

// Boolean texts the commands accept; false for a text that does not parse.
bool parseBool(const std::string& text, bool& value) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* t : yes) if (text == t) return value = true, true;
  for (const char* t : no) if (text == t) return value = false, true;
  value = false;
  return false;
}

// The texts from the portal below are scanned by hand: a regular expression
// of the standard library recurses once per character, so a long text would
// overflow the stack.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }
bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// From start: 1 to 256 characters of a host ending at a word boundary, then
// characters of a path to the end.
bool isHostAndPath(const std::string& text, size_t start) {
  const auto hostChar = [](char c) { return isAsciiAlnum(c) || isOneOf(c, "-@:%._+~#="); };
  const auto pathChar = [](char c) { return isAsciiAlnum(c) || isOneOf(c, "-()@:%_+.~#?&/="); };
  for (size_t i = start; i < text.size(); ++i)
    if (!pathChar(text[i])) return false;
  for (size_t end = start + 1; end <= text.size() && end - start <= 256 && hostChar(text[end - 1]); ++end) {
    const bool right = end < text.size() && isWordChar(text[end]);
    if (isWordChar(text[end - 1]) != right) return true;
  }
  return false;
}

// http:// or https://, an optional "www.", the host and the path.
bool isWebServerUrl(const std::string& text) {
  size_t start = 0;
  if (text.rfind("http://", 0) == 0) start = 7;
  else if (text.rfind("https://", 0) == 0) start = 8;
  else return false;
  return isHostAndPath(text, start) || (text.compare(start, 4, "www.") == 0 && isHostAndPath(text, start + 4));
}

bool isValueChar(char c) { return isWordChar(c) || isOneOf(c, ".-+/\\"); }

// (key "=" value ["&"])*: keys of word characters, values of value
// characters. A word character after a value may begin the next key.
bool isPairList(const std::string& text) {
  enum { Start, Key, Value, ValueOrKey, Ampersand } state = Start;
  for (const char c : text) {
    const bool word = isWordChar(c);
    switch (state) {
      case Start:
      case Ampersand:
        if (!word) return false;
        state = Key;
        break;
      case Key:
        if (c == '=') state = Value;
        else if (!word) return false;
        break;
      case Value:
      case ValueOrKey:
        if (word) state = ValueOrKey;
        else if (c == '=' && state == ValueOrKey) state = Value;
        else if (c == '&') state = Ampersand;
        else if (isValueChar(c)) state = Value;
        else return false;
        break;
    }
  }
  return state != Key;
}

// The value characters after the first "<key>=" in the pairs.
bool findValue(const std::string& pairs, const std::string& key, std::string& value) {
  const size_t at = pairs.find(key + "=");
  if (at == std::string::npos) return false;
  const size_t start = at + key.size() + 1;
  size_t end = start;
  while (end < pairs.size() && isValueChar(pairs[end])) ++end;
  value = pairs.substr(start, end - start);
  return true;
}

bool isPackageStore(const std::string& source, const seam::Settings& settings) {
  std::string rest;
  if (source.rfind("https://", 0) == 0) rest = source.substr(8);
  else if (source.rfind("http://", 0) == 0) rest = source.substr(7);
  else return false;
  const auto end = rest.find_first_of(":/");
  if (end == std::string::npos) return false;
  const std::string host = rest.substr(0, end);
  if (host == settings.storeHost) return true;
  const std::string suffix = "." + settings.snapStoreDomain;
  return host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string localTimeRfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string text = buf;
  // +0100 -> +01:00; UTC as Z
  if (text.size() >= 5) {
    std::string zone = text.substr(text.size() - 5);
    text.resize(text.size() - 5);
    text += zone == "+0000" ? std::string("Z") : zone.substr(0, 3) + ":" + zone.substr(3);
  }
  return text;
}

int32_t nowTs() { return static_cast<int32_t>(static_cast<int64_t>(std::time(nullptr))); }

void statusJournal(bool warning, const std::string& text) {
  static logger::JournaldLogger* const instance = [] {
    auto made = logger::newJournaldLogger(
        "orvanet.status", logger::SystemJournalSender(), [] { return std::chrono::system_clock::now(); },
        logger::CallerCodeLocation);
    return made.first.release();  // kept for the whole run
  }();
  if (!instance) return;
  if (warning) (void)instance->TraceWarning(text);
  else (void)instance->TraceInfo(text);
}

models::Command toRecord(const models::HistoryEntry& entry) { return entry.ConvertCommandObject(); }

class device;

// A handler's state report through the command control: the history entry
// takes the handler's copy (state, task id), then the state goes to the
// portal. A reporting error is logged and the handler goes on.
void reportState(commandmanager::CommandControl& control, deviceportal::Command& command, const std::string& state,
                 const std::string& detail) {
  command.CommandStatus = state;
  (*control.GetCommandHistoryMap())[command.Id] = command;
  models::Command record = command.ConvertCommandObject();
  record.State = state;
  if (Error e = control.UpdateCommandWithDetail(record, detail)) utils::logLine(e.message());
}

void sendAlone(deviceportal::Client* client, Status status) {
  if (!client) return;
  if (Error e = client->UpdatePartialDeviceStatus({std::move(status)}, true)) utils::logLine(e.message());
}

Error softwareStatus(softwaremanager::SoftwareManager* softwareManager, Status& out) {
  std::vector<nlohmann::json> list;
  if (!softwareManager) return Error(Code::Invalid, "no software manager");
  if (Error e = softwareManager->GetInstalledSoftware(list)) return e;
  out = Status{"SOFTWARE_MANAGEMENT", {Measurement{"softwareList", "", std::move(list), nowTs()}}};
  return {};
}


Status serviceModeStatus(softwaremanager::SoftwareManager* softwareManager) {
  const bool on = softwareManager && softwareManager->ServiceModeActive();
  return Status{"DEVICE_ADMINISTRATION", {Measurement{"serviceMode", on ? "enabled" : "disabled", {}, nowTs()}}};
}

Status remoteAccessStatus(wstunnel::WsTunnel* tunnel) {
  const bool on = tunnel && tunnel->GetActive();
  return Status{"REMOTE_ACCESS", {Measurement{"status", on ? "enabled" : "disabled", {}, nowTs()}}};
}

// The device's current portal client: the handlers report to the portal the
// device talks to now, also after a change of its address.
class clientOfDevice final : public deviceportal::Client {
 public:
  explicit clientOfDevice(std::function<std::shared_ptr<deviceportal::Client>()> get) : get(std::move(get)) {}
  Error ConfirmClamming() override {
    auto c = get();
    return c ? c->ConfirmClamming() : Error(Code::Remote, "no device portal client");
  }
  std::shared_ptr<const openapi::TlsSettings> GetDeviceX509KeyPair() override {
    auto c = get();
    return c ? c->GetDeviceX509KeyPair() : nullptr;
  }
  std::optional<models::InternalResponseCommandForDevice> GetPendingCommand() override {
    auto c = get();
    return c ? c->GetPendingCommand() : std::nullopt;
  }
  Error UpdateCmdStatus(const std::string& commandId, const models::CommandState& status,
                        const std::string& detail) override {
    auto c = get();
    return c ? c->UpdateCmdStatus(commandId, status, detail) : Error(Code::Remote, "no device portal client");
  }
  Error UpdatePartialDeviceStatus(const std::vector<Status>& statuses, bool send) override {
    auto c = get();
    return c ? c->UpdatePartialDeviceStatus(statuses, send) : Error(Code::Remote, "no device portal client");
  }

 private:
  std::function<std::shared_ptr<deviceportal::Client>()> get;
};

// The device's tunnel, each call under the device's tunnel lock (the tunnel
// object is shared with the device's REST requests).
class lockedTunnel final : public wstunnel::WsTunnel {
 public:
  lockedTunnel(std::shared_ptr<wstunnel::WsTunnel> tunnel, std::mutex& mutex) : tunnel(std::move(tunnel)), mutex(mutex) {}
  void Init(const std::string& token, const std::string& tunnelURL, const std::string& server, int timeoutSeconds,
            const std::string& proxy, std::shared_ptr<const openapi::TlsSettings> tlsConfig) override {
    std::lock_guard l(mutex);
    tunnel->Init(token, tunnelURL, server, timeoutSeconds, proxy, std::move(tlsConfig));
  }
  void Connect() override { std::lock_guard l(mutex); tunnel->Connect(); }
  void ConnectWithAddress(const std::string& address) override {
    std::lock_guard l(mutex);
    tunnel->ConnectWithAddress(address);
  }
  void Disconnect() override { std::lock_guard l(mutex); tunnel->Disconnect(); }
  bool GetActive() const override { std::lock_guard l(mutex); return tunnel->GetActive(); }
  void SetActive(bool active) override { std::lock_guard l(mutex); tunnel->SetActive(active); }
  std::string GetURL() const override { std::lock_guard l(mutex); return tunnel->GetURL(); }
  void SetURL(const std::string& url) override { std::lock_guard l(mutex); tunnel->SetURL(url); }
  bool IsConnected() const override { std::lock_guard l(mutex); return tunnel->IsConnected(); }

 private:
  std::shared_ptr<wstunnel::WsTunnel> tunnel;
  std::mutex& mutex;
};

// What install and update do, with the software id and texts of either.
struct softwareTexts {
  bool update;  // the command's new software id, and the update's failure text
  const char* failure() const { return update ? "Failed to update " : "Failed to install "; }
};

void waitForSoftware(commandmanager::CommandControl& control, softwaremanager::SoftwareManager* manager,
                     deviceportal::Command& command, softwareTexts texts) {
  const auto& r = *command.ResponseCommand;
  const auto details = getSoftwareDetails(texts.update ? r.NewSoftwareId : r.SoftwareId, r.Source);
  if (!r.TaskId.empty() && manager) {
    if (Error e = manager->WaitForTaskReady(r.TaskId)) {
      reportState(control, command, "FAILED",
                  texts.failure() + details.name + " " + details.version + ": " + e.message() + "\n");
      return;
    }
  }
  reportState(control, command, "SUCCESSFUL", details.name + " " + details.version + ": successfully installed\n");
}

void handleSoftware(commandmanager::CommandControl& control, deviceportal::Client* client,
                    softwaremanager::SoftwareManager* manager, deviceportal::Command& command,
                    std::shared_ptr<const openapi::TlsSettings> certificate, softwareTexts texts) {
  const auto& r = *command.ResponseCommand;
  const auto details = getSoftwareDetails(texts.update ? r.NewSoftwareId : r.SoftwareId, r.Source);
  softwaremanager::Task task;
  softwaremanager::Release release;
  release.Version = details.version;
  release.Location = details.location;
  Error e = manager ? manager->InstallSoftware(details.name, release, r.Authentication, std::move(certificate), task)
                    : Error(Code::Invalid, "no software manager");
  if (e) {
    const std::string detail = texts.failure() + details.name + " " + details.version + ": " + e.message() + "\n";
    if (texts.update) utils::logLine(detail);
    reportState(control, command, "FAILED", detail);
  } else {
    command.ResponseCommand->TaskId = task.Id;
    reportState(control, command, command.CommandStatus, "");
    waitForSoftware(control, manager, command, texts);
  }
  refreshSoftware(client, manager);
}

class InstallSoftwareCommand final : public devices::Command {
 public:
  InstallSoftwareCommand(commandmanager::CommandControl* commandcontroller,
                         std::shared_ptr<deviceportal::Client> deviceportalclient,
                         std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager)
      : commandcontroller(commandcontroller),
        deviceportalclient(std::move(deviceportalclient)),
        softwaremanager(std::move(softwaremanager)) {}

  void Handle(deviceportal::Command& command, std::shared_ptr<const openapi::TlsSettings> certificate) override {
    handleSoftware(*commandcontroller, deviceportalclient.get(), softwaremanager.get(), command,
                   std::move(certificate), {false});
  }
  void WaitForFinish(deviceportal::Command& command) override {
    waitForSoftware(*commandcontroller, softwaremanager.get(), command, {false});
  }

 private:
  commandmanager::CommandControl* commandcontroller;
  std::shared_ptr<deviceportal::Client> deviceportalclient;
  std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager;
};

class UpdateSoftwareCommand final : public devices::Command {
 public:
  UpdateSoftwareCommand(commandmanager::CommandControl* commandcontroller,
                        std::shared_ptr<deviceportal::Client> deviceportalclient,
                        std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager)
      : commandcontroller(commandcontroller),
        deviceportalclient(std::move(deviceportalclient)),
        softwaremanager(std::move(softwaremanager)) {}

  void Handle(deviceportal::Command& command, std::shared_ptr<const openapi::TlsSettings> certificate) override {
    handleSoftware(*commandcontroller, deviceportalclient.get(), softwaremanager.get(), command,
                   std::move(certificate), {true});
  }
  void WaitForFinish(deviceportal::Command& command) override {
    waitForSoftware(*commandcontroller, softwaremanager.get(), command, {true});
  }

 private:
  commandmanager::CommandControl* commandcontroller;
  std::shared_ptr<deviceportal::Client> deviceportalclient;
  std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager;
};

class UninstallSoftwareCommand final : public devices::Command {
 public:
  UninstallSoftwareCommand(commandmanager::CommandControl* commandcontroller,
                           std::shared_ptr<deviceportal::Client> deviceportalclient,
                           std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager)
      : commandcontroller(commandcontroller),
        deviceportalclient(std::move(deviceportalclient)),
        softwaremanager(std::move(softwaremanager)) {}

  void Handle(deviceportal::Command& command, std::shared_ptr<const openapi::TlsSettings>) override {
    const auto name = getSoftwareDetails(command.ResponseCommand->SoftwareId, "").name;
    softwaremanager::Task task;
    Error e = softwaremanager ? softwaremanager->UninstallSoftware(name, task)
                              : Error(Code::Invalid, "no software manager");
    if (e) {
      utils::logLine(e.message());
      reportState(*commandcontroller, command, "FAILED", e.message());
    } else {
      command.ResponseCommand->TaskId = task.Id;
      reportState(*commandcontroller, command, command.CommandStatus, "");
      WaitForFinish(command);
    }
    refreshSoftware(deviceportalclient.get(), softwaremanager.get());
  }

  void WaitForFinish(deviceportal::Command& command) override {
    const auto name = getSoftwareDetails(command.ResponseCommand->SoftwareId, "").name;
    Error e = softwaremanager ? softwaremanager->WaitForTaskReady(command.ResponseCommand->TaskId)
                              : Error(Code::Invalid, "no software manager");
    if (e) reportState(*commandcontroller, command, "FAILED", "Failed to uninstall " + name + ": " + e.message() + "\n");
    else reportState(*commandcontroller, command, "SUCCESSFUL", name + " successfully uninstalled\n");
  }

 private:
  commandmanager::CommandControl* commandcontroller;
  std::shared_ptr<deviceportal::Client> deviceportalclient;
  std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager;
};

class UpdateServiceModeCommand final : public devices::Command {
 public:
  UpdateServiceModeCommand(commandmanager::CommandControl* commandcontroller,
                           std::shared_ptr<deviceportal::Client> deviceportalclient,
                           std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager)
      : commandcontroller(commandcontroller),
        deviceportalclient(std::move(deviceportalclient)),
        softwaremanager(std::move(softwaremanager)) {}

  void Handle(deviceportal::Command& command, std::shared_ptr<const openapi::TlsSettings>) override {
    bool on = false;
    (void)parseBool(command.ResponseCommand->ServiceModeActive, on);
    Error e = softwaremanager ? softwaremanager->SetServiceMode(on) : Error(Code::Invalid, "no software manager");
    if (e) reportState(*commandcontroller, command, "FAILED", e.message());
    else reportState(*commandcontroller, command, "SUCCESSFUL",
                     std::string("system state set to '") + (on ? "SERVICE" : "OPERATING") + "' ");
    sendAlone(deviceportalclient.get(), serviceModeStatus(softwaremanager.get()));
  }
  void WaitForFinish(deviceportal::Command&) override {}

 private:
  commandmanager::CommandControl* commandcontroller;
  std::shared_ptr<deviceportal::Client> deviceportalclient;
  std::shared_ptr<softwaremanager::SoftwareManager> softwaremanager;
};

class UpdateTunnelCommand final : public devices::Command {
 public:
  UpdateTunnelCommand(commandmanager::CommandControl* commandcontroller, std::shared_ptr<wstunnel::WsTunnel> tunnel,
                      std::shared_ptr<deviceportal::Client> client)
      : commandcontroller(commandcontroller), tunnel(std::move(tunnel)), client(std::move(client)) {}

  void Handle(deviceportal::Command& command, std::shared_ptr<const openapi::TlsSettings>) override {
    utils::logLine("Tunnel Status is updating");
    const auto r = *command.ResponseCommand;
    bool wanted = false;
    if (!parseBool(r.TunnelStateActive, wanted)) {
      reportState(*commandcontroller, command, "FAILED", "Invalid command. Failed to parse tunnel state active flag.");
      return;
    }
    if (!r.IPForWebServer.empty() && !isWebServerUrl(r.IPForWebServer)) {
      reportState(*commandcontroller, command, "FAILED", "Invalid command. Provided url invalid");
      return;
    }
    reportState(*commandcontroller, command, "ACCEPTED", "");
    if (tunnel) {
      if (!tunnel->GetActive() && wanted) {
        if (r.IPForWebServer.empty()) tunnel->Connect();
        else tunnel->ConnectWithAddress(r.IPForWebServer);
      } else if (tunnel->GetActive() && !wanted) {
        tunnel->Disconnect();
      } else {
        utils::logLine("Tunnel state doesn't change.");
      }
    }
    reportState(*commandcontroller, command, "SUCCESSFUL", "");
    sendAlone(client.get(), remoteAccessStatus(tunnel.get()));
  }
  void WaitForFinish(deviceportal::Command&) override {}

 private:
  commandmanager::CommandControl* commandcontroller;
  std::shared_ptr<wstunnel::WsTunnel> tunnel;
  std::shared_ptr<deviceportal::Client> client;
};

// The device's TLS client certificate from the certificate store; its
// trust follows the store's CA folder.
Error loadKeyPair(certificatestore::CertificateStore* store, const models::Device& record,
                  std::shared_ptr<const openapi::TlsSettings>& out) {
  if (!store) return Error(Code::Invalid, "no certificate store");
  certificatestore::TlsCertificate loaded;
  if (Error e = store->GetTlsCertificate(record.Privatekey, record.Certificate, loaded)) return e;
  if (loaded.chain.empty() || !loaded.privateKey) return Error(Code::Invalid, "no key pair");
  auto tls = std::make_shared<openapi::TlsSettings>();
  tls->certificate = loaded.chain.front();
  tls->chain.assign(loaded.chain.begin() + 1, loaded.chain.end());
  tls->privateKey = loaded.privateKey;
  if (!loaded.signatureAlgorithm.empty()) {
    const std::string scheme = loaded.signatureAlgorithm;
    tls->configure = [scheme](SSL_CTX* ctx) { return tpm::restrictToKeyScheme(ctx, scheme); };
  }
  out = std::move(tls);
  return {};
}

class device final : public ordixDevice {
 public:
  device(const models::Device& record, std::shared_ptr<deviceportal::Client> client,
         std::shared_ptr<CommandQueue> commandQueue, commandmanager::CommandControl* commandControl,
         certificatestore::CertificateStore* certificateStore, std::shared_ptr<wstunnel::WsTunnel> tunnel)
      : settings(seam::settings()),
        commandController(commandControl),
        certificatestore(certificateStore),
        tunnel(std::move(tunnel)) {
    name = record.Name;
    description = record.Description;
    deviceID = record.Id;
    privatekey = record.Privatekey;
    certificate = record.Certificate;
    url = record.Url;
    ipaddress = record.Ipaddress;
    isMainDevice = record.IsMainDevice;
    isClaimed = record.Isclaimed;
    deviceType = record.DeviceType;
    this->client = std::move(client);
    queue = std::move(commandQueue);
    initialized = true;
    active = true;
  }

  ~device() override { shutdown(); }

  Error Init(const models::Device& record) {
    if (!commandController) return Error(Code::Invalid, "no command control");
    if (!queue) return Error(Code::Invalid, "no command queue");
    softwareManager = settings.softwareManager ? settings.softwareManager : softwaremanager::GetSoftwareManager();
    auto currentClient = [this] { return this->currentClient(); };
    if (settings.proxy) {
      rdaproxy = settings.proxy(record, commandController, softwareManager, currentClient);
    } else {
      rdaproxy = ::orvanet::rdaproxy::GetRdaProxy(commandController, softwareManager, currentClient,
                                                  std::chrono::seconds(1), 60, record.Url, record.Id);
    }
    commandController->SetRdaProxy(std::dynamic_pointer_cast<commandmanager::AppCommands>(rdaproxy));
    std::shared_ptr<const openapi::TlsSettings> loaded;
    Error e = settings.keyPair ? settings.keyPair(record, loaded) : loadKeyPair(certificatestore, record, loaded);
    if (e) {
      std::printf("Devices - Error while loading the keypair: %s\n", e.message().c_str());
      std::fflush(stdout);
      return e;
    }
    {
      std::lock_guard lock(mutex);
      cert = std::move(loaded);
    }
    if (tunnel) setHostAddress(record);
    nlohmann::json link = nlohmann::json::object();
    link["label"] = "Open Ordix Store";
    if (!settings.storeUrl.empty()) link["url"] = settings.storeUrl;
    externalLinks = {link};
    if (record.SupportedCommands) {
      // The handlers report to the portal client the device has at the time.
      auto handlerClient = std::make_shared<clientOfDevice>(currentClient);
      if (Error e = AddCommands(*record.SupportedCommands, commandController, handlerClient)) return e;
    }
    if (Error e = StartDevice()) return e;
    std::lock_guard lock(mutex);
    transmitted = false;
    return {};
  }

  // The tunnel presents the device certificate; the store keeps the trust
  // of its TLS configuration current. Switched off afterwards.
  void setHostAddress(const models::Device& record) {
    std::shared_ptr<openapi::TlsSettings> tls;
    {
      std::lock_guard lock(mutex);
      if (cert) tls = std::make_shared<openapi::TlsSettings>(*cert);
    }
    if (tls && certificatestore) certificatestore->AddTlsConfig(tls);
    const std::string tunnelUrl = record.Tunnel ? record.Tunnel->URL : "";
    std::lock_guard t(tunnelMutex);
    tunnel->Init(deviceID, tunnelUrl, "https://localhost:443", 30, "", tls);
    tunnel->SetActive(false);
    tunnel->SetURL(tunnelUrl);
  }

  // Asked without credentials; only an answer of exactly 200 counts.
  void takeSerialNumber(systeminfo::TypePlateApi* typePlate) {
    if (!typePlate) return;
    const systeminfo::Context none;
    const auto answer = typePlate->GetTypePlate(&none);
    if (!answer.error && answer.response && answer.response->StatusCode == 200) {
      serialNumber = answer.value.SerialNumber;
      return;
    }
    std::printf("Typeplate - Error while reading the typeplate: %s",
                answer.error ? answer.error.message().c_str() : "<nil>");
    std::fflush(stdout);
  }

  // Device interface.
  Error AddCommands(const std::vector<std::string>& types, commandmanager::CommandControl* control,
                    std::shared_ptr<deviceportal::Client> client) override;

  Error ConfirmClaiming() override {
    auto c = currentClient();
    if (!c) return Error(Code::Remote, "no device portal client");
    return c->ConfirmClamming();
  }

  models::Device GetDeviceModel() const override {
    std::lock_guard lock(mutex);
    return modelLocked();
  }

  models::RemoteAccess GetRemoteAccessConnectionState() const override {
    models::RemoteAccess state;
    if (tunnel) {
      std::lock_guard lock(tunnelMutex);
      state.Enabled = tunnel->GetActive();
      state.Connected = tunnel->IsConnected();
    }
    return state;
  }

  Error StartDevice() override {
    std::lock_guard life(lifecycle);
    return startLocked();
  }

  void StopDevice() override {
    std::lock_guard life(lifecycle);
    stopLocked();
  }

  models::Device UpdateDevice(const models::Device& record, bool urlChanged) override {
    std::lock_guard life(lifecycle);
    {
      std::lock_guard lock(mutex);
      name = record.Name;
      description = record.Description;
      privatekey = record.Privatekey;
      certificate = record.Certificate;
      url = record.Url;
      ipaddress = record.Ipaddress;
    }
    if (rdaproxy) rdaproxy->SetHostAddress(record.Url);
    const bool wantTunnel = record.Tunnel && record.Tunnel->Active;
    if (tunnel) {
      std::lock_guard t(tunnelMutex);
      tunnel->SetActive(wantTunnel);
      tunnel->SetURL(record.Tunnel ? record.Tunnel->URL : "");
    }
    if (urlChanged) {
      // The earlier loop and executer end before the new ones start; an app
      // command they wait for is resumed from the history by the new start.
      if (rdaproxy) ::orvanet::rdaproxy::cancelWaits(*rdaproxy);
      stopLocked();
      if (rdaproxy) ::orvanet::rdaproxy::allowWaits(*rdaproxy);
      if (tunnel) setHostAddress(record);
      std::lock_guard lock(mutex);
      client.reset();
      transmitted = false;
    }
    Error started;
    if (!active.load()) {
      started = startLocked();
      if (started) std::printf("start device failed: %s\n", started.message().c_str());
    }
    if (!started && tunnel && wantTunnel) {
      std::lock_guard t(tunnelMutex);
      if (!tunnel->GetActive()) {
        tunnel->Connect();
      }
    }
    std::lock_guard lock(mutex);
    models::Device answer;
    answer.Id = deviceID;
    answer.Name = name;
    answer.Url = url;
    answer.Certificate = certificate;
    answer.Privatekey = privatekey;
    answer.Tunnel = record.Tunnel;
    return answer;
  }

  models::RemoteAccess UpdateRemoteAccessConnectionState(const models::RemoteAccess* state) override {
    if (!state) return models::RemoteAccess{};
    if (tunnel) {
      std::lock_guard t(tunnelMutex);
      if (state->Enabled) {
        tunnel->Connect();
      } else {
        tunnel->Disconnect();
      }
    }
    return GetRemoteAccessConnectionState();
  }

  Error UpdateCommand(models::HistoryEntry& command) override { return UpdateCommandWithDetail(command, ""); }

  // Device-level report: only "ACCEPTED" and "REJECTED".
  Error UpdateCommandWithDetail(models::HistoryEntry& command, const std::string& detail) override {
    if (command.CommandStatus != "ACCEPTED" && command.CommandStatus != "REJECTED") {
      return Error(Code::Invalid, "you cannot set the command state to " + command.CommandStatus);
    }
    auto c = currentClient();
    if (!c) return Error(Code::Remote, "no device portal client");
    return c->UpdateCmdStatus(command.Id, command.CommandStatus, detail);
  }

  std::vector<Status> buildStatuses() {
    std::vector<Status> statuses;
    statuses.push_back({"COMMUNICATION", {Measurement{"lastSeen", localTimeRfc3339(), {}, nowTs()}}});
    Status software;
    if (Error e = softwareStatus(softwareManager.get(), software)) {
      statusTrace(true, "Failed generate status \"software list\": " + e.message());
    } else {
      statuses.push_back(std::move(software));
    }
    const int32_t ts = nowTs();
    statuses.push_back({"DEVICE",
                        {Measurement{"firmwareVersionBootloader", "1.0.0", {}, ts},
                         Measurement{"firmwareId", "FWA_Ordix", {}, ts}, Measurement{"firmwareVersion", "1.0.0", {}, ts}}});
    Status policies{"COMMAND_EXECUTION_POLICIES", {}};
    for (const auto& p : commandController->GetCommandPolicies()) {
      policies.properties.push_back(Measurement{PolicyStatus(p.CommandType), models::PrettyName(p.CommandAction), {}, nowTs()});
    }
    statuses.push_back(std::move(policies));
    statuses.push_back(serviceModeStatus(softwareManager.get()));
    statuses.push_back(remoteAccessStatus(lockedTunnelOf().get()));
    statuses.push_back({"SOFTWARE_MANAGEMENT", {Measurement{"externalLinks", "", externalLinks, nowTs()}}});
    return statuses;
  }

  void updateStatus() {
    auto statuses = buildStatuses();
    auto c = currentClient();
    Error e = c ? c->UpdatePartialDeviceStatus(statuses, true) : Error(Code::Remote, "no device portal client");
    bool write = false;
    {
      std::lock_guard lock(mutex);
      if (!transmitted) {
        transmitted = true;
        write = true;
      } else {
        write = lastUpdateSuccessful != !e;
      }
      if (write) lastUpdateSuccessful = !e;
    }
    if (!write) return;
    if (e) statusTrace(true, "Failed update status: " + e.message());
    else statusTrace(false, "update status to deviceportal successful");
  }

  // One command of the device at a time.
  template <class Function, class... Arguments>
  decltype(auto) serializeCommandExecution(Function&& function, Arguments&&... arguments) {
    std::lock_guard one(onlyOneCommand);
    return std::invoke(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
  }

  // The tunnel as the handlers and the reports use it.
  std::shared_ptr<wstunnel::WsTunnel> lockedTunnelOf() {
    if (!tunnel) return nullptr;
    return std::make_shared<lockedTunnel>(tunnel, tunnelMutex);
  }

  void statusTrace(bool warning, const std::string& text) {
    if (settings.statusTrace) settings.statusTrace(warning, text);
    else statusJournal(warning, text);
  }

  const seam::Settings settings;
  mutable std::mutex tunnelMutex;  // the tunnel object
  std::map<std::string, std::unique_ptr<devices::Command>> handlers;

 private:
  std::shared_ptr<deviceportal::Client> currentClient() const {
    std::lock_guard lock(mutex);
    return client;
  }

  std::shared_ptr<const openapi::TlsSettings> certificateOf() const {
    std::lock_guard lock(mutex);
    return cert;
  }

  // As the device manager makes one when it adds a device.
  std::shared_ptr<deviceportal::Client> makeClient(const models::Device& record) const {
    if (settings.portalClient) return settings.portalClient(record);
    if (!certificatestore) return nullptr;
    return deviceportal::NewClient(record, *certificatestore, std::chrono::seconds(5),
                                   dependencymanager::Singleton().GetCategoriesManager());
  }

  models::Device modelLocked() const {
    models::Device m;
    m.Id = deviceID;
    m.Name = name;
    m.Url = url;
    m.Certificate = certificate;
    m.Privatekey = privatekey;
    m.Description = description;
    m.IsMainDevice = isMainDevice;
    m.Isclaimed = isClaimed;
    m.Active = active.load();
    m.Ipaddress = ipaddress;
    m.DeviceType = deviceType;
    models::Tunnel t;
    if (tunnel) {
      std::lock_guard tl(tunnelMutex);
      t.Active = tunnel->GetActive();
      t.URL = tunnel->GetURL();
    }
    m.Tunnel = t;
    std::vector<std::string> types;
    for (const auto& [type, h] : handlers) types.push_back(type);
    m.SupportedCommands = types;
    return m;
  }

  Error startLocked() {
    // A start of a started device: its earlier loop and executer end first,
    // an app command they wait for is resumed by this start.
    if (statusLoop.joinable() || executer.joinable()) {
      if (rdaproxy) ::orvanet::rdaproxy::cancelWaits(*rdaproxy);
      endLoops();
      if (rdaproxy) ::orvanet::rdaproxy::allowWaits(*rdaproxy);
    }
    {
      std::lock_guard lock(mutex);
      if (!client) {
        client = makeClient(modelLocked());
        if (!client) {
          active = false;
          return Error(Code::Invalid, "error, key or certificate File is missing");
        }
        commandController->SetClient(client);
      }
    }
    if (tunnel) {
      std::lock_guard t(tunnelMutex);
      if (tunnel->GetActive()) tunnel->Connect();
    }
    active = true;
    queue->Reopen();
    startCommandExecuter();
    statusLoop = std::thread([this] { statusTask(); });
    return {};
  }

  // The executer task first, then the history resumed: accepted commands
  // beyond the queue's room then wait for the executer instead of for ever.
  void startCommandExecuter() {
    executer = std::thread([this] { executerTask(); });
    monitorCommandsFromHistory();
  }

  void stopLocked() {
    if (active.load() && tunnel) {
      std::lock_guard t(tunnelMutex);
      if (tunnel->IsConnected()) tunnel->Disconnect();
    }
    endLoops();
  }

  // The status loop, executer and resumed waits of the last start end.
  void endLoops() {
    {
      std::lock_guard lock(wakeMutex);
      active = false;
    }
    wake.notify_all();
    // Closed before the join: a loop waiting for room in a full queue gives
    // up, the command stays accepted in the history for the next start.
    queue->Close();
    if (statusLoop.joinable()) statusLoop.join();
    if (executer.joinable()) executer.join();
    for (auto& t : resumed) {
      if (t.joinable()) t.join();
    }
    resumed.clear();
  }

  void shutdown() {
    std::lock_guard life(lifecycle);
    // Waits of app commands end, so the executer can be joined.
    if (rdaproxy) ::orvanet::rdaproxy::stopProxy(*rdaproxy);
    stopLocked();
    if (commandController) commandController->SetRdaProxy(nullptr);
    if (commandController) commandController->SetClient(nullptr);
  }

  void statusTask() {
    while (active.load()) {
      updateStatus();
      commandController->CheckForNewCommands();
      std::unique_lock lock(wakeMutex);
      wake.wait_for(lock, settings.statusInterval, [&] { return !active.load(); });
    }
  }

  void executerTask() {
    models::HistoryEntry command;
    while (queue->Pop(command)) {
      std::printf("%s New command received: %s. ID: %s\n", localTimeRfc3339().c_str(), command.Type.c_str(),
                  command.Id.c_str());
      if (isBuiltIn(command.Type)) {
        std::printf("internal Command received: %s\n", command.Type.c_str());
        auto it = handlers.find(command.Type);
        if (it != handlers.end()) {
          // A history entry stored without its portal record runs with an
          // empty one, as a command that names nothing but its id and type.
          if (!command.ResponseCommand) {
            command.ResponseCommand.emplace();
            command.ResponseCommand->Id = command.Id;
            command.ResponseCommand->Cmd = command.Type;
          }
          serializeCommandExecution(&devices::Command::Handle, *it->second, command, certificateOf());
        } else {
          unsupported(command, true);
        }
      } else {
        if (rdaproxy) {
          (void)serializeCommandExecution(&AppCommandProxy::TransmitAndWaitForCommand, *rdaproxy, toRecord(command));
        }
      }
    }
  }

  void unsupported(models::HistoryEntry& command, bool throughControl) {
    const std::string detail = "Don't support command: " + command.Type + " ";
    if (throughControl) {
      command.CommandStatus = "FAILED";
      models::Command record = toRecord(command);
      record.State = "FAILED";
      // The control's report carries no detail; the portal gets it below.
      (void)commandController->UpdateCommand(record);
    }
    auto c = currentClient();
    if (!c) return;
    if (Error e = c->UpdateCmdStatus(command.Id, "FAILED", detail)) {
      std::printf("Error updating command status %s\n", e.message().c_str());
    }
  }

  static bool isBuiltIn(const std::string& type) {
    static const char* const builtIn[] = {"UPDATE_TUNNEL",      "UPDATE_SOFTWARE",     "INSTALL_SOFTWARE",
                                          "UNINSTALL_SOFTWARE", "UPDATE_SERVICE_MODE", "REFRESH_SOFTWARE_LIST"};
    for (const char* t : builtIn) if (type == t) return true;
    return false;
  }

  void monitorCommandsFromHistory() {
    const auto history = commandController->GetCommandHistory();
    for (const auto& entry : history) {
      if (entry.CommandStatus != "ACCEPTED" || !entry.ResponseCommand || entry.ResponseCommand->TaskId.empty()) continue;
      std::printf("Found accepted running command in history: %s\n", entry.Id.c_str());
      if (isBuiltIn(entry.Type)) {
        auto it = handlers.find(entry.Type);
        if (it == handlers.end()) {
          models::HistoryEntry copy = entry;
          unsupported(copy, false);
          continue;
        }
        devices::Command* handler = it->second.get();
        resumed.emplace_back([this, handler, copy = models::HistoryEntry(entry)]() mutable {
          serializeCommandExecution(&devices::Command::WaitForFinish, *handler, copy);
        });
      } else {
        models::Command record;
        record.Id = entry.ResponseCommand->Id;
        record.Target = entry.ResponseCommand->Target;
        record.CommandType = entry.Type;
        record.Raw = entry.ResponseCommand->RawData;
        resumed.emplace_back([this, record] {
          if (rdaproxy) (void)serializeCommandExecution(&AppCommandProxy::WaitForCommand, *rdaproxy, record);
        });
      }
    }
    std::this_thread::sleep_for(settings.resumeSettle);
    // The executer already runs, so more than the queue holds cannot hang here.
    for (const auto& entry : history) {
      if (entry.CommandStatus != "ACCEPTED" || (entry.ResponseCommand && !entry.ResponseCommand->TaskId.empty())) continue;
      std::printf("Found accepted command in history: %s\n", entry.Id.c_str());
      if (!queue->Push(entry)) break;
    }
  }

  mutable std::mutex mutex;        // the fields below
  std::mutex lifecycle;            // start, stop and update one at a time
  std::mutex onlyOneCommand;
  std::mutex wakeMutex;
  std::condition_variable wake;
  std::string name, description, deviceID, privatekey, certificate, url, ipaddress, deviceType;
  bool isMainDevice = false, isClaimed = false;
  bool lastUpdateSuccessful = false, transmitted = false;
  std::atomic<bool> active{false};
  std::shared_ptr<deviceportal::Client> client;
  // The device's TLS client certificate, loaded when the device is made.
  std::shared_ptr<const openapi::TlsSettings> cert;  // under mutex
  bool initialized = false;
  commandmanager::CommandControl* commandController;
  certificatestore::CertificateStore* certificatestore;
  std::shared_ptr<wstunnel::WsTunnel> tunnel;
  std::shared_ptr<softwaremanager::SoftwareManager> softwareManager;
  std::shared_ptr<AppCommandProxy> rdaproxy;
  std::vector<nlohmann::json> externalLinks;
  std::shared_ptr<CommandQueue> queue;
  std::thread statusLoop, executer;
  std::vector<std::thread> resumed;
};

}  // namespace

void refreshSoftware(deviceportal::Client* client, softwaremanager::SoftwareManager* softwareManager) {
  Status s;
  if (Error e = softwareStatus(softwareManager, s)) {
    utils::logLine(e.message());
    return;
  }
  sendAlone(client, std::move(s));
}

seam::Settings seam::settings() {
  Settings settings;
  if (orvanet_ordixcore_settings_seam != nullptr) orvanet_ordixcore_settings_seam(&settings);
  return settings;
}

SoftwareDetails getSoftwareDetails(const std::string& softwareId, const std::string& source) {
  // urn:DIDU:<name of word characters and "-">?=<pairs>
  const std::string prefix = "urn:DIDU:";
  if (softwareId.compare(0, prefix.size(), prefix) != 0) return {};
  size_t end = prefix.size();
  while (end < softwareId.size() && (isWordChar(softwareId[end]) || softwareId[end] == '-')) ++end;
  if (end == prefix.size() || softwareId.compare(end, 2, "?=") != 0) return {};
  const std::string pairs = softwareId.substr(end + 2);
  if (!isPairList(pairs)) return {};
  SoftwareDetails out;
  out.name = "snap_" + softwareId.substr(prefix.size(), end - prefix.size());
  std::string channel, revision, version;
  if (!findValue(pairs, "channel", channel) || !findValue(pairs, "revision", revision) ||
      !findValue(pairs, "version", version)) {
    return out;
  }
  out.version = version;
  if (source.empty() || isPackageStore(source, seam::settings())) {
    out.location = "store:///" + channel + "/" + revision;
  } else {
    out.location = source + "/" + softwareId;
  }
  return out;
}

// The handlers report through the device's command control and portal
// client, which are the ones the device was made with.
Error device::AddCommands(const std::vector<std::string>& types, commandmanager::CommandControl* control,
                          std::shared_ptr<deviceportal::Client> client) {
  if (!control) return Error(Code::Invalid, "no command control");
  const auto& software = softwareManager;
  for (const auto& type : types) {
    std::unique_ptr<devices::Command> h;
    if (type == "INSTALL_SOFTWARE") h = std::make_unique<InstallSoftwareCommand>(control, client, software);
    else if (type == "UPDATE_SOFTWARE") h = std::make_unique<UpdateSoftwareCommand>(control, client, software);
    else if (type == "UNINSTALL_SOFTWARE") h = std::make_unique<UninstallSoftwareCommand>(control, client, software);
    else if (type == "UPDATE_SERVICE_MODE") h = std::make_unique<UpdateServiceModeCommand>(control, client, software);
    else if (type == "UPDATE_TUNNEL") h = std::make_unique<UpdateTunnelCommand>(control, lockedTunnelOf(), client);
    else return Error(Code::Invalid, "unknown command: " + type);
    {
      std::lock_guard lock(mutex);
      handlers[type] = std::move(h);
    }
    control->AddSupportedCommand(type);
  }
  return {};
}

Error newOrdixDevice(const models::Device& record, std::shared_ptr<deviceportal::Client> client,
                     std::shared_ptr<CommandQueue> commandQueue, commandmanager::CommandControl* commandControl,
                     certificatestore::CertificateStore* certificateStore, std::shared_ptr<wstunnel::WsTunnel> tunnel,
                     std::unique_ptr<ordixDevice>& out) {
  auto d = std::make_unique<device>(record, std::move(client), std::move(commandQueue), commandControl,
                                    certificateStore, std::move(tunnel));
  if (Error e = d->Init(record)) return e;
  out = std::move(d);
  return {};
}

Error OrdixDeviceFactory(const models::Device& input, std::shared_ptr<deviceportal::Client> client,
                         certificatestore::CertificateStore* certificateStore,
                         commandmanager::CommandControl* commandControl, std::shared_ptr<CommandQueue> commandQueue,
                         std::shared_ptr<systeminfo::TypePlateApi> typePlate, std::unique_ptr<Device>& out) {
  models::Device record = input;
  if (!record.SupportedCommands) record.SupportedCommands = std::vector<std::string>{};
  auto& list = *record.SupportedCommands;
  if (std::find(list.begin(), list.end(), "UPDATE_SERVICE_MODE") == list.end()) list.push_back("UPDATE_SERVICE_MODE");
  // A new tunnel, its URL empty.
  std::shared_ptr<wstunnel::WsTunnel> tunnel = wstunnel::NewWsTunnel();
  std::unique_ptr<ordixDevice> made;
  if (Error e = newOrdixDevice(record, std::move(client), std::move(commandQueue), commandControl, certificateStore,
                               std::move(tunnel), made)) {
    return e;
  }
  // newOrdixDevice makes only this kind.
  static_cast<device&>(*made).takeSerialNumber(typePlate.get());
  out = std::move(made);
  return {};
}

}  // namespace orvanet::devices::ordixcore
