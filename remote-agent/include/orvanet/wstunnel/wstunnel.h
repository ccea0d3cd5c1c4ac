#pragma once

// The controller device's handle on the tunnel: builds the tunnel client
// from the device's settings, starts and stops it, and keeps whether remote
// access is switched on and the tunnel URL for the status reports. No lock:
// the device serialises its calls.

#include <memory>
#include <string>

#include "orvanet/errors/error.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/tunnel/tunnel.h"

namespace orvanet::wstunnel {

class WsTunnel {
 public:
  virtual ~WsTunnel() = default;
  virtual void Init(const std::string& token, const std::string& tunnelURL, const std::string& server,
                    int timeoutSeconds, const std::string& proxy,
                    std::shared_ptr<const openapi::TlsSettings> tlsConfig) = 0;
  virtual void Connect() = 0;
  virtual void ConnectWithAddress(const std::string& address) = 0;
  virtual void Disconnect() = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool active) = 0;
  virtual std::string GetURL() const = 0;
  virtual void SetURL(const std::string& url) = 0;
  virtual bool IsConnected() const = 0;
};

std::unique_ptr<WsTunnel> NewWsTunnel();

// The proxy URL of `text` (or of the environment when empty): parsed as it
// stands, else with "http://" before it. False when there is none; `error`
// is set when a text was there but parses in neither form.
bool proxyUrl(const std::string& text, openapi::Url& out, std::string& error);

}  // namespace orvanet::wstunnel
