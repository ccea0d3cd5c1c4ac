#pragma once

// What the agent's own tests use of the registry; not part of its
// interface.

#include <memory>

#include "dependencymanager_impl.h"

namespace orvanet::dependencymanager::seam {

// A registry of its own, beside the process's one.
inline std::unique_ptr<DependencyManager> NewDependencyManager() {
  return std::make_unique<detail::dependencyManagerImpl>();
}

}  // namespace orvanet::dependencymanager::seam
