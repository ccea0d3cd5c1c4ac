#include "kernel_cmp_options.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex& optionsMutex() {
  static std::mutex m;
  return m;
}

std::map<const motion::core::IMovKernelCmpInternal*, motion::core::SystemOptions>& optionsMap() {
  static std::map<const motion::core::IMovKernelCmpInternal*, motion::core::SystemOptions> m;
  return m;
}

}  // namespace

extern "C" void movKernelCmpSystemOptions(const motion::core::IMovKernelCmpInternal* component,
                                          motion::core::SystemOptions* options) {
  const std::lock_guard<std::mutex> lock(optionsMutex());
  const auto it = optionsMap().find(component);
  if (it != optionsMap().end() && options != nullptr) {
    *options = it->second;
  }
}

namespace systest {

void setCmpOptions(const motion::core::IMovKernelCmpInternal* component, motion::core::SystemOptions options) {
  const std::lock_guard<std::mutex> lock(optionsMutex());
  optionsMap()[component] = std::move(options);
}

std::unique_ptr<motion::core::MovKernelCmp> makeCmp(motion::core::SystemOptions options) {
  auto component = std::make_unique<motion::core::MovKernelCmp>();
  setCmpOptions(component.get(), std::move(options));
  return component;
}

}  // namespace systest
