#pragma once

// The controller device's settings, and what the agent's own tests replace
// in it; not part of its interface.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "orvanet/devices/ordixcore/ordixcore.h"

namespace orvanet::devices::ordixcore::seam {

struct Settings {
  std::chrono::milliseconds statusInterval{15000};
  std::chrono::microseconds resumeSettle{200};
  // The maker's online application store, the external link of the reports.
  std::string storeUrl = "https://store.ordix.example";
  // Sources of these hosts are package stores.
  std::string storeHost = "store.ordix.example";
  std::string snapStoreDomain = "snapstore.example";

  // Test doubles. Receives the results of the status reports; none: the
  // "orvanet.status" journal.
  std::function<void(bool warning, const std::string& text)> statusTrace;
  // None: the process-wide software manager.
  std::shared_ptr<softwaremanager::SoftwareManager> softwareManager;
  // Makes the device's remote-access proxy (it may give none); none: the
  // remote-access proxy over the device's record.
  std::function<std::shared_ptr<AppCommandProxy>(
      const models::Device& record, commandmanager::CommandControl* control,
      std::shared_ptr<softwaremanager::SoftwareManager> softwareManager,
      std::function<std::shared_ptr<deviceportal::Client>()> client)>
      proxy;
  // Makes a portal client when the device has none; none: the device
  // portal's over the certificate store.
  std::function<std::shared_ptr<deviceportal::Client>(const models::Device& record)> portalClient;
  // Loads the device's TLS certificate; none: from the certificate store.
  std::function<errors::Error(const models::Device& record, std::shared_ptr<const openapi::TlsSettings>& cert)>
      keyPair;
};

// For the devices made from now on and the commands run from now on; the
// test programs define it, and the hook below that hands it over.
void setSettings(Settings settings);
Settings settings();

}  // namespace orvanet::devices::ordixcore::seam

// Defined only by test programs: fills the settings the defaults start.
extern "C" void orvanet_ordixcore_settings_seam(orvanet::devices::ordixcore::seam::Settings* settings)
    __attribute__((weak));
