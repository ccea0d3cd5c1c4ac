#pragma once

// The local endpoint through which an app reaches the device portal as the
// device: HTTP on "$SNAP_COMMON/rda-proxy-service/<app>/proxy.sock",
// forwarded over HTTPS with the device's client certificate to the portal's
// host (or to the HTTPS address an app names in "Location"). In JSON bodies
// the placeholder "===communicationId===" (with its quotation marks)
// becomes the device ID.

#include <memory>
#include <string>

#include "orvanet/openapi/http_client.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::rdaproxy {

class Proxy {
 public:
  virtual ~Proxy() = default;
  virtual void SetHostAddress(const std::string& host) = 0;
  // Shuts the server down; harmless twice.
  virtual void StopListen() = 0;
};

// None when the server or the transport cannot be set up (logged).
// `certificate` holds the client certificate and the trust for the portal.
std::unique_ptr<Proxy> getProxyServer(const std::string& app, const utils::OsFunctions& os, const std::string& host,
                                      const std::string& deviceID,
                                      std::shared_ptr<const openapi::TlsSettings> certificate);

}  // namespace orvanet::rdaproxy
