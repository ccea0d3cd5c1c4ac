#pragma once

// What the agent's own tests replace in the device manager; not part of its
// interface.

#include <functional>
#include <memory>
#include <string>

#include "factory_table.h"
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

// For the calls of this manager from now on; the test programs define it,
// and the hooks below that hand it over.
void replace(Devicemanager& manager, Replacements replacements);

// Forgets one registration of the process-wide factory table.
inline void unregisterDeviceFactory(const std::string& type) {
  std::lock_guard lock(detail::factoryMutex());
  detail::factories().erase(type);
}

}  // namespace orvanet::devicemanager::seam

// Defined only by test programs: fills what the manager's calls use instead
// of their own parts.
extern "C" void orvanet_devicemanager_replacements_seam(const orvanet::devicemanager::Devicemanager* manager,
                                                        orvanet::devicemanager::seam::Replacements* replacements)
    __attribute__((weak));
// Defined only by test programs: the manager ends; its replacements go.
extern "C" void orvanet_devicemanager_forget_seam(const orvanet::devicemanager::Devicemanager* manager)
    __attribute__((weak));
