#pragma once
// Hands one node to the manager. A construction that throws (out of
// memory) releases its own storage and leaves addNodes; the frame that
// builds the manager catches it. The address is made before the node, and
// a node the manager could not take is deleted here.

#include <functional>
#include <memory>
#include <string>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::provider {

[[gnu::visibility("hidden")]] inline void addNodeTo(IProviderMgr& mgr, const std::string& address, const std::function<NodeBase*()>& make) {
  std::unique_ptr<NodeBase> node(make());
  mgr.addNode(address, node.get());
  node.release();
}

}  // namespace motion::sync::provider
