#pragma once
// Shared frame of the tree's node classes: provider, concentrator and the
// refusal through the concentrator's error response.

#include <string>

#include "concentrator.h"
#include "dl_common.h"

namespace plc::cmp::datalayer {

class TreeNode : public comm::datalayer::IProviderNode {
 public:
  TreeNode(comm::datalayer::IProvider* provider, Concentrator& concentrator)
      : m_provider(provider), m_concentrator(concentrator) {}

 protected:
  // Answers with the concentrator's error response and traces its text.
  void refuse(const std::string& address, const ResponseCallback& callback) const;
  // Registers the addresses; the first failing result, DL_OK otherwise.
  // A failure is traced only where `traced` is set.
  [[gnu::visibility("hidden")]] comm::datalayer::DlResult registerAddresses(const std::vector<std::string>& addresses,
                                                                            bool traced = true);
  // Keeps the worker away from this node, then unregisters: once this
  // returns no request runs in the node and none reaches it.
  [[gnu::visibility("hidden")]] void unregisterAddresses(const std::vector<std::string>& addresses,
                                                         bool traced = true);

  comm::datalayer::IProvider* m_provider;
  Concentrator& m_concentrator;
};

}  // namespace plc::cmp::datalayer
