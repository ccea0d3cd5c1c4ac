#pragma once
// A position a reader supplies, transformed by the kernel from one
// coordinate system of a kinematics into another through the machine
// coordinate system job of the kinematics' active command.

#include <array>
#include <cstdint>

#include "kinCoordTransform_generated.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::core::provider_new {

class NodeStateKinCoordTransform : public NodeStateBase {
 public:
  explicit NodeStateKinCoordTransform(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  using COS = cmd::kin::CmdTargetCOS;
  DlResult extractFB(const fbtypes::KinCoordTransform* request, const ResponseCallback& callback,
                     std::array<double, 16>& in, COS& from, COS& to);
  void createFB(const std::array<double, 16>& in, COS from, const std::array<double, 16>& out, COS to,
                Variant& answer);
};

}  // namespace motion::core::provider_new
