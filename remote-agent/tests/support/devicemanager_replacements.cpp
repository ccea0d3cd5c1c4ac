// The device managers' replacements as the agent's tests set them.
#include <map>
#include <mutex>

#include "../../internal/devicemanager/devicemanager_seam.h"

namespace {
using orvanet::devicemanager::Devicemanager;
using orvanet::devicemanager::seam::Replacements;

std::mutex replacementsMutex;
std::map<const Devicemanager*, Replacements>& replacementsLocked() {
  static std::map<const Devicemanager*, Replacements> table;
  return table;
}
}  // namespace

void orvanet::devicemanager::seam::replace(Devicemanager& manager, Replacements replacements) {
  std::lock_guard lock(replacementsMutex);
  replacementsLocked()[&manager] = std::move(replacements);
}

extern "C" void orvanet_devicemanager_replacements_seam(const Devicemanager* manager, Replacements* replacements) {
  std::lock_guard lock(replacementsMutex);
  auto it = replacementsLocked().find(manager);
  if (it != replacementsLocked().end()) *replacements = it->second;
}

extern "C" void orvanet_devicemanager_forget_seam(const Devicemanager* manager) {
  std::lock_guard lock(replacementsMutex);
  replacementsLocked().erase(manager);
}
