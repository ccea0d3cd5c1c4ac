#pragma once

// What the agent's own tests replace in the device manager; not part of its
// interface.

#include <functional>
#include <memory>
#include <string>

#include "orvanet/devicemanager/devicemanager.h"

namespace orvanet::devicemanager::seam {

struct Replacements {
  // Makes each added device's portal client; none: the device portal's.
  std::function<std::shared_ptr<deviceportal::Client>(const models::Device&)> portalClient;
  // The certificate check of each listed device; none: the certificate
  // manager's.
  std::function<errors::Error()> ensureCertificates;
  // Receives the diagnoses (main code, detailed code, text); none: the
  // journal logger.
  std::function<void(const std::string&, const std::string&, const std::string&)> diagnosis;
};

void replace(Devicemanager& manager, Replacements replacements);
// Forgets one registration of the process-wide factory table.
void unregisterDeviceFactory(const std::string& type);

}  // namespace orvanet::devicemanager::seam
