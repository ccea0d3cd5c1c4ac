// The real whole-kinematics node for the kinematics node tests.

#include "provider/nodes/cfg/kin/node_cfg_kin.h"

namespace nodes_test {

motion::core::provider_new::INodeBase* makeKinCfgNode(motion::core::provider_new::IProviderMgr* manager) {
  return new motion::core::provider_new::NodeCfgKin(manager);
}

}  // namespace nodes_test
