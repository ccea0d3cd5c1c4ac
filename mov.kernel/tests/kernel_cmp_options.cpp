/*
 * Attaches test settings to kernel components, either to an existing one or to one newly made.
 */
#include "kernel_cmp_options.h"

#include <utility>

namespace systest {

void setCmpOptions(const motion::core::IMovKernelCmpInternal* component, motion::core::testing::SystemOptions options) {
  // With a null component nothing is set and the options are dropped.
  if (component != nullptr) motion::core::testing::setComponentOptions(*component, std::move(options));
}

std::unique_ptr<motion::core::MovKernelCmp> makeCmp(motion::core::testing::SystemOptions options) {
  auto component = std::make_unique<motion::core::MovKernelCmp>();
  setCmpOptions(component.get(), std::move(options));
  return component;
}

}  // namespace systest
