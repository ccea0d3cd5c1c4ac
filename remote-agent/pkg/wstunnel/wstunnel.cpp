#include "orvanet/wstunnel/wstunnel.h"

#include <cstdlib>

#include "orvanet/utils/std_log.h"

namespace orvanet::wstunnel {

namespace {

std::string firstEnvironment() {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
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
  tunnel::WSTunnelClient& client() { return *client_; }

 private:
  std::unique_ptr<tunnel::WSTunnelClient> client_;
  bool active_ = false;
  std::string url_;
};

}  // namespace

bool proxyUrl(const std::string& text, openapi::Url& out, std::string& error) {
  const std::string proxy = text.empty() ? firstEnvironment() : text;
  error.clear();
  if (proxy.empty()) return false;
  std::string first;
  if (openapi::Url::parse(proxy, out, first) && out.scheme.rfind("http", 0) == 0) return true;
  std::string second;
  if (openapi::Url::parse("http://" + proxy, out, second)) return true;
  // The text may hold a password: it is shown masked, and the parser's
  // own texts (which quote the input) are left out.
  std::string masked = proxy;
  const size_t scheme = masked.find("://");
  const size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t at = masked.rfind('@');
  if (at != std::string::npos && at > begin) {
    const size_t colon = masked.find(':', begin);
    if (colon != std::string::npos && colon < at) masked.replace(colon + 1, at - colon - 1, "xxxxx");
  }
  error = "\"" + masked + "\", invalid proxy URL";
  return false;
}

std::unique_ptr<WsTunnel> NewWsTunnel() { return std::make_unique<wsTunnelImpl>(); }

// For the wrapper's tests only; declared in no header.
tunnel::WSTunnelClient* clientOfWrapper(WsTunnel& wrapper) {
  auto* impl = dynamic_cast<wsTunnelImpl*>(&wrapper);
  return impl ? &impl->client() : nullptr;
}

}  // namespace orvanet::wstunnel
