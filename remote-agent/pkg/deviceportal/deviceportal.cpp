#include "orvanet/deviceportal/deviceportal.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "orvanet/deviceportal/generated/client.h"
#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/errors/problem.h"
#include "orvanet/diagnostics/diagnostics.h"
#include "orvanet/tpm/tpm.h"
#include "orvanet/utils/std_log.h"
#include "orvanet/wstunnel/wstunnel.h"

namespace orvanet::deviceportal {

using errors::Code;
using errors::Error;
namespace oc = devices::ordixcore;
namespace dp = deviceportalclient;

Command NewCommand(const std::string& deviceID, const models::InternalResponseCommandForDevice& responseCommand,
                   const models::CommandState& status) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Command c;
  c.Id = responseCommand.Id;
  c.DeviceID = deviceID;
  c.Timestamp.seconds = now.tv_sec;
  c.Timestamp.nanos = static_cast<int32_t>(now.tv_nsec);
  c.Type = responseCommand.Cmd;
  c.CommandStatus = status;
  c.ResponseCommand = responseCommand;
  return c;
}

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

class clientImpl final : public Client {
 public:
  clientImpl(std::shared_ptr<dp::APIClient> api, std::string deviceID,
             std::shared_ptr<const openapi::TlsSettings> certificate, std::chrono::milliseconds retryTimeout,
             std::shared_ptr<openapi::TlsSettings> tlsConfig, categoriesmanager::Categoriesmanager* categories)
      : apiClient(std::move(api)),
        deviceID(std::move(deviceID)),
        certificate(std::move(certificate)),
        retryTimeout(retryTimeout),
        tlsConfig(std::move(tlsConfig)),
        categoriesmngr(categories) {}

  std::shared_ptr<const openapi::TlsSettings> GetDeviceX509KeyPair() override { return certificate; }

  Error ConfirmClamming() override {
    auto r = apiClient->DefaultApi.ConfirmDeviceClaimingAttempt(&context, dp::ClaimingAttemptConfirmation{});
    if (r.error && r.response) {
      utils::logLine(r.response->Status);
      if (r.response->StatusCode == 404) {
        return errors::AsError(errors::NewProblem("NotFound", 404, "0B0F0102", "0C6F002C",
                                                  diagnosticCodes::MainDiagnosisCodes(),
                                                  diagnosticCodes::DetailedDiagnosisCodes()));
      }
    }
    return {};
  }

  std::optional<models::InternalResponseCommandForDevice> GetPendingCommand() override {
    auto r = apiClient->DefaultApi.GetPendingCommand(&context);
    if (r.error) {
      if (r.response && r.response->StatusCode != 404) {
        utils::logLine("Fetching commands from device portal failed. Error: " + r.error.message() +
                       ", Code: " + std::to_string(r.response->StatusCode));
      }
      return std::nullopt;
    }
    if (!r.response || r.response->StatusCode != 200) {
      if (r.response) utils::logLine(std::to_string(r.response->StatusCode));
      return std::nullopt;
    }
    const auto& p = r.value;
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
    return c;
  }

  Error UpdateCmdStatus(const std::string& commandId, const models::CommandState& state,
                        const std::string& detail) override {
    std::string sent = detail;
    if (detail.size() >= 256) {
      diagnostics::New().DiagnosticsWarning("", "0B0E0102", "0C6F002B", "detail: " + detail);
      sent = cutDetail(detail, 255);
    }
    dp::UpdateCommandStatusOpts opts;
    opts.InlineObject = dp::InlineObject{state, sent};
    Error last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(retryTimeout);
      auto r = apiClient->DefaultApi.UpdateCommandStatus(&context, commandId, &opts);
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
    if (Error e = categoriesmngr->ManageCategories(input, deviceID, send, list)) return e;
    list.insert(list.end(), bufferedStatus.begin(), bufferedStatus.end());
    if (!send) {
      bufferedStatus = std::move(list);
      cleanup = categoriesmngr->GetCleanUpDuplicateCategories(input, deviceID);
      return {};
    }
    std::vector<dp::DeviceStatus> body{dp::DeviceStatus{deviceID, list, cleanup}};
    Error last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(retryTimeout);
      auto r = apiClient->DefaultApi.UpdatePartialDeviceStatus(&context, body);
      if (!r.error) {
        if (r.response && (r.response->StatusCode < 200 || r.response->StatusCode >= 300)) {
          // The request's URL: the portal address the client was made with and the request's path.
          const std::string url = dp::Tag::configuration(*apiClient)->BasePath + "/bulk/v2/devicestatus";
          return Error(Code::Remote, "failed to update the status on device portal. Url: " + url +
                                         ", Status: " + r.response->Status +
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
  // Every request's context: no token, no deadline.
  const dp::Context context;
  const std::string deviceID;
  const std::shared_ptr<const openapi::TlsSettings> certificate;
  const std::chrono::milliseconds retryTimeout;
  const std::shared_ptr<openapi::TlsSettings> tlsConfig;  // registered with the certificate store
  categoriesmanager::Categoriesmanager* categoriesmngr;
  std::mutex mutex;  // bufferedStatus and cleanup
  dp::StatusList bufferedStatus;
  std::vector<std::string> cleanup;
};

}  // namespace

std::shared_ptr<Client> NewClient(const models::Device& device, certificatestore::CertificateStore& certificateStore,
                                  std::chrono::milliseconds retryDelay,
                                  categoriesmanager::Categoriesmanager* categoriesManager) {
  if (device.Id.empty() || device.Url.empty()) return nullptr;
  if (device.Certificate.empty()) {
    utils::logLine("No certificate file was specified");
    return nullptr;
  }
  if (device.Privatekey.empty()) {
    utils::logLine("No private key file was specified");
    return nullptr;
  }
  certificatestore::TlsCertificate loaded;
  Error loadError = certificateStore.GetTlsCertificate(device.Privatekey, device.Certificate, loaded);
  if (loadError) {
    std::printf("Deviceportal - Error while loading the keypair: %s", loadError.message().c_str());
    std::fflush(stdout);
    return nullptr;
  }
  // This one certificate; the store sets its trust anchors and keeps them current.
  auto tls = std::make_shared<openapi::TlsSettings>();
  // A certificate without chain (its file missing or without certificates)
  // still makes a client; its handshakes with the portal then fail.
  if (!loaded.chain.empty()) {
    tls->certificate = loaded.chain.front();
    tls->chain.assign(loaded.chain.begin() + 1, loaded.chain.end());
  }
  tls->privateKey = loaded.privateKey;
  if (!loaded.signatureAlgorithm.empty()) {
    const std::string scheme = loaded.signatureAlgorithm;
    tls->configure = [scheme](SSL_CTX* ctx) { return tpm::restrictToKeyScheme(ctx, scheme); };
  }
  certificateStore.AddTlsConfig(tls);
  openapi::Url proxy;
  std::string error;
  const bool viaProxy = wstunnel::proxyUrl("", proxy, error);
  if (viaProxy) {
    // A password in the proxy's URL is a secret: it never goes to the log.
    std::string user = proxy.userinfo;
    if (const auto colon = user.find(':'); colon != std::string::npos) user = user.substr(0, colon + 1) + "xxxxx";
    // "http:name" has no host: it is shown as it was written.
    const bool opaque = proxy.host.empty() && user.empty() && !proxy.path.empty() && proxy.path[0] != '/';
    utils::logLine("Use proxy: " + proxy.scheme + (opaque ? ":" : "://") + (user.empty() ? "" : user + "@") +
                   proxy.host + proxy.path + (proxy.query.empty() ? "" : "?" + proxy.query) +
                   (proxy.fragment.empty() ? "" : "#" + proxy.fragment));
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
  cfg->HTTPClient = dp::NewPortalHttpClient(tls, viaProxy ? std::optional<openapi::Url>(proxy) : std::nullopt);
  return std::make_shared<clientImpl>(dp::NewAPIClient(cfg), device.Id, tls, retryDelay, tls, categoriesManager);
}

}  // namespace orvanet::deviceportal
