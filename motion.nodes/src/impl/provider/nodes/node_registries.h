#pragma once
// The registries that create the motion nodes, in the order `run` calls
// them. The command and state registries come with their own node classes;
// until then they add nothing.

namespace motion::core::provider_new {
class IProviderMgr;

struct NodeCmdBase {
  static void addNodes(IProviderMgr* manager);
};
struct NodeStateBase {
  static void addNodes(IProviderMgr* manager);
  static void addExtDependendNodes(IProviderMgr* manager);
};

}  // namespace motion::core::provider_new
