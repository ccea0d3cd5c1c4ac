#include "orvanet/deviceportal/deviceportal.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "orvanet/deviceportal/generated/client.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/utils/std_log.h"
#include "orvanet/wstunnel/wstunnel.h"

namespace orvanet::deviceportal {

using errors::Code;
using errors::Error;
namespace oc = devices::ordixcore;
namespace dp = deviceportalclient;

std::string cutDetail(const std::string& detail, std::size_t limit) {
  // Bytes, not characters: a character cut in two reaches the portal as
  // U+FFFD, which the JSON writer puts in place of the broken sequence.
  return detail.size() <= limit ? detail : detail.substr(0, limit);
}

namespace {

bool transportFailure(const openapi::Error& e, const std::optional<openapi::HttpResponse>& response) {
  if (response) return false;
  switch (e.code()) {
    case openapi::ErrorCode::Transport:
    case openapi::ErrorCode::Timeout:
    case openapi::ErrorCode::Tls:
      return true;
    default:
      return false;
  }
}

dp::Status toPortal(const oc::Status& s) {
  dp::Status out;
  out.CategoryName = s.categoryName;
  for (const auto& m : s.properties) {
    dp::Measurement pm;
    pm.Name = m.name;
    pm.Value = m.value;
    pm.Ts = m.ts;
    for (const auto& item : m.list) {
      std::map<std::string, json::Value> table;
      if (item.is_object()) {
        for (auto it = item.begin(); it != item.end(); ++it) table[it.key()] = it.value();
      }
      pm.List.push_back(std::move(table));
    }
    out.Properties.push_back(std::move(pm));
  }
  return out;
}

class clientImpl final : public oc::PortalClient {
 public:
  clientImpl(std::shared_ptr<dp::APIClient> api, std::string deviceID, std::chrono::milliseconds retryTimeout,
             categoriesmanager::Categoriesmanager* categories, std::string baseUrl)
      : apiClient(std::move(api)), deviceID(std::move(deviceID)), retryTimeout(retryTimeout), baseUrl(std::move(baseUrl)),
        categoriesmngr(categories) {}

  Error ConfirmClamming() override {
    auto r = apiClient->DefaultApi.ConfirmDeviceClaimingAttempt(nullptr, dp::ClaimingAttemptConfirmation{});
    if (r.error && r.response) {
      utils::logLine(r.response->Status);
      if (r.response->StatusCode == 404) return Error(Code::NotExist, "Confirming claiming attempt failed");
    }
    return {};
  }

  Error GetPendingCommands(std::vector<models::InternalResponseCommandForDevice>& commands) override {
    commands.clear();
    auto r = apiClient->DefaultApi.GetPendingCommand(nullptr);
    if (r.error) {
      if (r.response && r.response->StatusCode != 404) {
        utils::logLine("Fetching commands from device portal failed. Error: " + r.error.message() +
                       ", Code: " + std::to_string(r.response->StatusCode));
      }
      return {};
    }
    if (!r.response || r.response->StatusCode != 200) {
      if (r.response) utils::logLine(std::to_string(r.response->StatusCode));
      return {};
    }
    const auto& p = r.value;
    if (p.Id.empty()) return {};
    if (Error e = UpdateCmdStatus(p.Id, "TRANSMITTED", "")) {
      utils::logLine(e.message());
    }
    models::InternalResponseCommandForDevice c;
    c.Cmd = p.Cmd;
    c.Id = p.Id;
    c.ArtifactId = p.ArtifactId;
    c.SoftwareId = p.SoftwareId;
    c.Source = p.Source;
    c.Target = p.Target;
    c.CurrentSoftwareId = p.CurrentSoftwareId;
    c.NewSoftwareId = p.NewSoftwareId;
    c.TunnelStateActive = p.TunnelStateActive;
    c.IPForWebServer = p.IPForWebServer;
    c.ServiceModeActive = p.ServiceModeActive;
    c.Authentication = p.Authentication;
    c.RawData = p.RawData;
    if (c.SoftwareId.empty() && !c.ArtifactId.empty()) {
      c.SoftwareId = c.ArtifactId;
      c.RawData["softwareId"] = c.ArtifactId;
    }
    commands.push_back(std::move(c));
    return {};
  }

  Error UpdateCmdStatus(const std::string& commandId, const models::CommandState& state,
                        const std::string& detail) override {
    std::string sent = detail;
    if (detail.size() >= 256) {
      diagnostics::New().DiagnosticsWarning("", "0B0E0102", "0C6F002B", "detail: " + detail);
      sent = cutDetail(detail, 255);
    }
    if (commandId.size() > kMaxCommandIdLength) {
      return Error(Code::Invalid, "commandId must have less than 64 elements");
    }
    dp::UpdateCommandStatusOpts opts;
    opts.InlineObject = dp::InlineObject{state, sent};
    Error last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(retryTimeout);
      auto r = apiClient->DefaultApi.UpdateCommandStatus(nullptr, commandId, &opts);
      if (!r.error) {
        if (r.response && (r.response->StatusCode < 200 || r.response->StatusCode >= 300)) {
          return Error(Code::Remote, "illegal statuscode: " + std::to_string(r.response->StatusCode));
        }
        return {};
      }
      if (transportFailure(r.error, r.response)) {
        return Error(Code::Remote, "UpdateCmdStatus: Deviceportal not reachable. Check connection and retry. ");
      }
      if (r.response && r.response->StatusCode == 404) return Error(Code::Remote, "404");
      if (!r.response) return Error(Code::Remote, r.error.message());
      last = Error(Code::Remote, r.error.message());
    }
    return last;
  }

  Error UpdatePartialDeviceStatus(const std::vector<oc::Status>& statuses, bool send) override {
    std::lock_guard lock(mutex);
    dp::StatusList input;
    for (const auto& s : statuses) input.push_back(toPortal(s));
    dp::StatusList list;
    if (categoriesmngr) {
      if (Error e = categoriesmngr->ManageCategories(input, deviceID, send, list)) return e;
    } else {
      list = input;
    }
    list.insert(list.end(), bufferedStatus.begin(), bufferedStatus.end());
    if (!send) {
      bufferedStatus = std::move(list);
      cleanup = categoriesmngr ? categoriesmngr->GetCleanUpDuplicateCategories(input, deviceID)
                               : std::vector<std::string>{};
      return {};
    }
    std::vector<dp::DeviceStatus> body{dp::DeviceStatus{deviceID, list, cleanup}};
    Error last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(retryTimeout);
      auto r = apiClient->DefaultApi.UpdatePartialDeviceStatus(nullptr, body);
      if (!r.error) {
        if (r.response && (r.response->StatusCode < 200 || r.response->StatusCode >= 300)) {
          return Error(Code::Remote, "failed to update the status on device portal. Url: " + baseUrl +
                                         "/bulk/v2/devicestatus, Status: " + r.response->Status +
                                         ", Code: " + std::to_string(r.response->StatusCode));
        }
        cleanup.clear();
        bufferedStatus.clear();
        return {};
      }
      if (transportFailure(r.error, r.response)) {
        return Error(Code::Remote, "UpdatePatialdeviceStatus: Deviceportal not reachable. Check connection and retry. ");
      }
      last = Error(Code::Remote, "failed to update the status on device portal. Error: " + r.error.message());
    }
    return last;
  }

 private:
  std::shared_ptr<dp::APIClient> apiClient;
  const std::string deviceID;
  const std::chrono::milliseconds retryTimeout;
  const std::string baseUrl;  // the portal's base URL, for failure texts
  categoriesmanager::Categoriesmanager* categoriesmngr;
  std::mutex mutex;  // bufferedStatus and cleanup
  dp::StatusList bufferedStatus;
  std::vector<std::string> cleanup;
};

}  // namespace

bool RecordServable(const models::Device& device) {
  if (device.Id.empty() || device.Url.empty()) return false;
  if (device.Certificate.empty()) {
    utils::logLine("No certificate file was specified");
    return false;
  }
  if (device.Privatekey.empty()) {
    utils::logLine("No private key file was specified");
    return false;
  }
  return true;
}

std::shared_ptr<oc::PortalClient> NewClient(const models::Device& device, std::shared_ptr<const openapi::TlsSettings> tls,
                                            categoriesmanager::Categoriesmanager* categories, Options options) {
  if (!RecordServable(device)) return nullptr;
  openapi::Url proxy;
  std::string error;
  if (wstunnel::proxyUrl("", proxy, error)) {
    // The user part stays out of the log: it may hold a password.
    utils::logLine("Use proxy: " + proxy.scheme + "://" + (proxy.userinfo.empty() ? "" : "xxxxx@") + proxy.host);
  } else if (!error.empty()) {
    utils::logLine("Invalid proxy address: " + error);
    return nullptr;
  } else {
    utils::logLine("No proxy set");
  }
  openapi::Url base;
  if (!openapi::Url::parse(device.Url, base, error)) return nullptr;
  auto cfg = dp::NewConfiguration();
  cfg->BasePath = device.Url;
  cfg->Host = base.host;
  if (options.httpClient) {
    cfg->HTTPClient = options.httpClient;
  } else {
    if (!tls) return nullptr;
    cfg->HTTPClient = dp::NewPortalHttpClient(tls);
  }
  return std::make_shared<clientImpl>(dp::NewAPIClient(cfg), device.Id, options.retryDelay, categories, device.Url);
}

}  // namespace orvanet::deviceportal
