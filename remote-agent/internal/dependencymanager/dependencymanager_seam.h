#pragma once

// What the agent's own tests use of the registry; not part of its
// interface.

#include <memory>

#include "orvanet/dependencymanager/dependencymanager.h"

namespace orvanet::dependencymanager::seam {

// A registry of its own, beside the process's one.
std::unique_ptr<DependencyManager> NewDependencyManager();

}  // namespace orvanet::dependencymanager::seam
