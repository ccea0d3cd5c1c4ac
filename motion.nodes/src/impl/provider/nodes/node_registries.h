#pragma once
// The registries that create the motion nodes, in the order `run` calls
// them. The command and state registries come with their own node classes;
// until then they add nothing.

#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::core::provider_new {
class IProviderMgr;

struct NodeCmdBase {
  static void addNodes(IProviderMgr* manager);
};

}  // namespace motion::core::provider_new
