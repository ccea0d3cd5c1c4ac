#pragma once
// The folder node of an axis' sync-motion state.

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::provider {

inline constexpr std::int8_t NODE_CLASS_FOLDER = 7;

class NodeAxsStateSyncMotion : public NodeStateBase {
 public:
  explicit NodeAxsStateSyncMotion(IProviderMgr& providerMgr);
  ~NodeAxsStateSyncMotion() override = default;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::sync::provider
