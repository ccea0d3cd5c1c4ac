#pragma once
// The joint poses of a kinematics' mechanical chains for one axis position,
// computed by the kernel through the machine coordinate system jobs of the
// kinematics' active command.

#include <cstdint>

#include "kinStateJointPoses_generated.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::core::cmd {
// The axis position the poses are computed for.
enum class AcsInputType : std::uint8_t {
  IPO = 0,     // the interpolated position
  ACTUAL = 1,  // the actual position
  GIVEN = 2,   // the position given in the request
};
}  // namespace motion::core::cmd

namespace motion::core::provider_new {

// The pose the kernel hands out: X, Y, Z and three orientation angles.
using KernelJointPose = ::MovPoseExtern;

class NodeStateKinJointPoses : public NodeStateBase {
 public:
  explicit NodeStateKinJointPoses(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  using FBB = flatbuffers::FlatBufferBuilder;
  DlResult extractFB(const fbtypes::KinStateJointPoses* request, const ResponseCallback& callback, double* pos,
                     cmd::AcsInputType& inputType, bool& unitsGiven);
  DlResult createFB(const std::string& address, const double* pos, cmd::AcsInputType inputType,
                    const KernelJointPose* poses, const std::uint32_t* layout, Variant& out,
                    const ResponseCallback& callback);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::PoseParallelChains>>> buildFBOutJointPoses(
      FBB& builder, const std::uint32_t* layout, const KernelJointPose* poses);
  flatbuffers::Offset<fbtypes::PoseParallelChains> buildFBPosesPrallelChain(FBB& builder, const std::uint32_t* layout,
                                                                             std::uint32_t pointOfWork,
                                                                             const KernelJointPose* poses);
  flatbuffers::Offset<fbtypes::PoseChain> buildFBPosesChain(FBB& builder, std::uint32_t count, std::uint32_t first,
                                                            const KernelJointPose* poses);
  // The kinematics' six pose units; the lookup's failure otherwise (not answered).
  DlResult buildFBJointPosesUnits(const std::string& address, FBB& builder,
                                  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>& out);
  void sendErrorResponse(MotionResult result, const ResponseCallback& callback, const std::string& kinName);

  std::uint32_t m_poseIndex = 0;
};

}  // namespace motion::core::provider_new
