// The controller device's settings as the agent's tests replace them.
#include <mutex>

#include "../../internal/devices/ordixcore/ordixcore_seam.h"

namespace {
std::mutex settingsMutex;
orvanet::devices::ordixcore::seam::Settings& settingsLocked() {
  static orvanet::devices::ordixcore::seam::Settings one;
  return one;
}
}  // namespace

void orvanet::devices::ordixcore::seam::setSettings(Settings settings) {
  std::lock_guard lock(settingsMutex);
  settingsLocked() = std::move(settings);
}

extern "C" void orvanet_ordixcore_settings_seam(orvanet::devices::ordixcore::seam::Settings* settings) {
  std::lock_guard lock(settingsMutex);
  *settings = settingsLocked();
}
