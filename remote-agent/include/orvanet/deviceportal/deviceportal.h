#pragma once

// The agent's client of the device portal for one controller device:
// pending commands, command states, status reports by category (at once or
// buffered for the next report) and the claiming confirmation.

#include <chrono>
#include <memory>
#include <string>

#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/models/device.h"

namespace orvanet::deviceportal {

// Status reports and command states are tried at most this often.
inline constexpr int kAttempts = 6;

// None when the record has no id or address (silently), no certificate or
// key name, a key pair the store cannot load, an environment proxy that
// does not parse, or an address that does not parse (the reason is logged
// or printed). The client's TLS settings are registered with the store,
// which keeps their trust anchors current.
std::shared_ptr<Client> NewClient(const models::Device& device, certificatestore::CertificateStore& certificateStore,
                                  std::chrono::milliseconds retryDelay,
                                  categoriesmanager::Categoriesmanager* categoriesManager);

// Cuts a detail text to its first `limit` bytes (a character may be cut).
std::string cutDetail(const std::string& detail, std::size_t limit = 255);

}  // namespace orvanet::deviceportal
