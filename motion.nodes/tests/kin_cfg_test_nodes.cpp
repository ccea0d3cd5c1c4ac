// The real whole-kinematics node for the kinematics node tests.

#include "provider/nodes/cfg/kin/node_cfg_kin.h"

namespace nodes_test {

motion::core::provider_new::INodeBase* makeKinCfgNode(motion::core::provider_new::IProviderMgr* manager) {
  return new motion::core::provider_new::NodeCfgKin(manager);
}

// The belt synchronisation's two converters, a reaction type or a retract
// direction by its number.
bool convertBeltNumber(bool reaction, int number, std::uint32_t& out,
                       const motion::core::provider_new::NodeBase::ResponseCallback& callback) {
  using Node = motion::core::provider_new::NodeCfgKinBeltSyncError;
  namespace fbt = motion::core::fbtypes;
  return reaction ? Node::fb2ErrReaction(static_cast<fbt::KinBeltErrorReactionType>(number), out, callback)
                  : Node::fb2RetractDir(static_cast<fbt::KinBeltRetractDirectionType>(number), out, callback);
}

// A belt setter's kernel result as the belt node answers it.
comm::datalayer::DlResult beltWriteResult(motion::core::MotionResult result, const std::string& belt,
                                          const motion::core::provider_new::NodeBase::ResponseCallback& callback) {
  return motion::core::provider_new::NodeCfgKinBeltSync::checkWriteReturnValue(result, belt, callback);
}

}  // namespace nodes_test
