/*
 * Stores options by system and by component address and copies them out when the kernel asks. An
 * entry survives being read, so a repeated init gets the same settings, until the hook is called
 * with null options for that address. A second hook lets a test's component supply its own
 * provider manager.
 */
#include "motion/core/testing/system_options.h"

#include "motion/core/system/mov_kernel_cmp.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
using motion::core::IMovKernelCmpInternal;
using motion::core::ISystem;
using motion::core::testing::SystemOptions;

struct Settings {
  std::mutex mutex;
  std::map<const ISystem*, SystemOptions> bySystem;
  std::map<const IMovKernelCmpInternal*, SystemOptions> byComponent;
};
Settings& settings() {
  static Settings s;
  return s;
}
}  // namespace

extern "C" void mov_kernel_system_options_seam(const ISystem* system, const IMovKernelCmpInternal* component,
                                               SystemOptions* options) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (options == nullptr) {
    if (system != nullptr) s.bySystem.erase(system);
    if (component != nullptr) s.byComponent.erase(component);
    return;
  }
  // The system's entry wins as a whole; the two sets of options are not merged. With neither
  // found, options keeps the values the caller put in.
  if (const auto it = s.bySystem.find(system); system != nullptr && it != s.bySystem.end()) {
    *options = it->second;
  } else if (const auto c = s.byComponent.find(component); component != nullptr && c != s.byComponent.end()) {
    *options = c->second;
  }
}

extern "C" bool mov_kernel_provider_mgr_seam(IMovKernelCmpInternal* component,
                                             motion::core::provider_new::IProviderMgr** given) {
  // The cast finds ProviderMgrSource as a sibling base of the component's dynamic type, and gives
  // null for a null component. A source that returns null still yields true, which means no
  // manager rather than the component's own.
  auto* source = dynamic_cast<motion::core::testing::ProviderMgrSource*>(component);
  if (source == nullptr) {
    return false;
  }
  *given = source->getProviderMgr();
  return true;
}

namespace motion::core::testing {

void setSystemOptions(const ISystem& system, SystemOptions options) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.bySystem[&system] = std::move(options);
}

void setComponentOptions(const IMovKernelCmpInternal& component, SystemOptions options) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byComponent[&component] = std::move(options);
}

}  // namespace motion::core::testing
