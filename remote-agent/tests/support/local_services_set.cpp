// The local services of the agent's in-process tests: what a test set,
// otherwise the device's defaults.
#include "local_services_set.h"

#include <mutex>

namespace {
std::mutex settingsMutex;
orvanet::localservices::Settings& settingsLocked() {
  static orvanet::localservices::Settings one;
  return one;
}
}  // namespace

void agent_test::setLocalServices(orvanet::localservices::Settings settings) {
  std::lock_guard lock(settingsMutex);
  settingsLocked() = std::move(settings);
}

namespace orvanet::localservices {

Settings Get() {
  std::lock_guard lock(settingsMutex);
  return settingsLocked();
}

}  // namespace orvanet::localservices
