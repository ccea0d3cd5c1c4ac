#pragma once

// The agent's client of the device portal for one controller device:
// pending commands, command states, status reports by category (at once or
// buffered for the next report) and the claiming confirmation.

#include <chrono>
#include <memory>
#include <string>

#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/models/device.h"
#include "orvanet/openapi/http_client.h"

namespace orvanet::deviceportal {

// The longest command id the portal takes.
inline constexpr std::size_t kMaxCommandIdLength = 64;
// Status reports and command states are tried at most this often.
inline constexpr int kAttempts = 6;

struct Options {
  std::chrono::milliseconds retryDelay{5000};
  // Test support: the transport; none makes the portal's own from `tls`.
  std::shared_ptr<openapi::HttpClient> httpClient;
};

// Whether a client can be made for the record at all: it needs an id and
// an address (silently), a certificate and a key name (each missing one is
// logged). Checked before the key pair is loaded.
bool RecordServable(const models::Device& device);

// None when the record has no id, address, certificate or key, or the
// address or the environment's proxy does not parse (the reason is logged).
std::shared_ptr<devices::ordixcore::PortalClient> NewClient(const models::Device& device,
                                                            std::shared_ptr<const openapi::TlsSettings> tls,
                                                            categoriesmanager::Categoriesmanager* categories,
                                                            Options options = {});

// Cuts a detail text to its first `limit` bytes (a character may be cut).
std::string cutDetail(const std::string& detail, std::size_t limit = 255);

}  // namespace orvanet::deviceportal
