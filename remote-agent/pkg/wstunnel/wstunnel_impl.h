#pragma once

// The wrapper's implementation, shared between its source and the access
// header of the agent's own tests.

#include <memory>
#include <string>

#include "orvanet/utils/std_log.h"
#include "orvanet/wstunnel/wstunnel.h"

namespace orvanet::wstunnel {

namespace seam {
struct Access;
}

class wsTunnelImpl final : public WsTunnel {
 public:
  wsTunnelImpl() : client_(std::make_unique<tunnel::WSTunnelClient>()) {}

  void Init(const std::string& token, const std::string& tunnelURL, const std::string& server, int timeoutSeconds,
            const std::string& proxy, std::shared_ptr<const openapi::TlsSettings> tlsConfig) override {
    // A client still running ends before its successor is made.
    if (client_ && client_->Running()) client_->Stop();
    client_ = std::make_unique<tunnel::WSTunnelClient>();
    client_->Header = "com.velor.deviceportal.deviceId";
    client_->Token = token;
    client_->Tunnel = tunnelURL;
    client_->Server = server;
    client_->TLSClientConfig = std::move(tlsConfig);
    client_->Timeout = tunnel::CalcWsTimeout(timeoutSeconds);
    openapi::Url url;
    std::string error;
    if (proxyUrl(proxy, url, error)) {
      client_->Proxy = url;
    } else if (!error.empty()) {
      // The tunnel stays usable without a proxy.
      utils::logLine("Invalid proxy address: " + error);
    }
    client_->Log = tunnel::MakeLogger("tunnel", "", "");
    active_ = false;
  }

  void Connect() override { ConnectWithAddress("https://localhost"); }

  void ConnectWithAddress(const std::string& address) override {
    // A running tunnel stays as it is and switched on: a second start would
    // open a second connection loop beside it.
    if (client_->Running()) {
      active_ = true;
      return;
    }
    client_->Server = address;
    if (errors::Error e = client_->Start()) {
      utils::logLine(e.message());
      active_ = false;
      return;
    }
    active_ = true;
  }

  void Disconnect() override {
    client_->Stop();
    active_ = false;
  }

  bool GetActive() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  std::string GetURL() const override { return url_; }
  void SetURL(const std::string& url) override { url_ = url; }
  bool IsConnected() const override { return client_->Connected(); }

 private:
  friend struct seam::Access;
  std::unique_ptr<tunnel::WSTunnelClient> client_;
  bool active_ = false;
  std::string url_;
};

}  // namespace orvanet::wstunnel
