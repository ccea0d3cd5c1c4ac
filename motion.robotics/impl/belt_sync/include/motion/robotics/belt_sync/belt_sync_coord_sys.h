#pragma once
// The belt's product and camera coordinate systems as affine
// transformations, and the Cartesian offset of the two compensation ways.
// Used from the real-time cycle of one kinematics; no locking.

#include <array>
#include <cstdint>
#include <memory>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/geo/affine_coord_trafo.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"
#include "motion/robotics/belt_sync/belt_sync_types.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
}
}  // namespace motion::core

namespace motion::robotics {

using JobResult = std::uint32_t;
inline constexpr JobResult JOB_OK = 0;
inline constexpr JobResult JOB_E_INVALID = 0xF0000004u;

class BeltSyncCoordSys {
 public:
  BeltSyncCoordSys();
  virtual ~BeltSyncCoordSys();
  BeltSyncCoordSys(const BeltSyncCoordSys&) = delete;
  BeltSyncCoordSys& operator=(const BeltSyncCoordSys&) = delete;

  // The transformation's result: a refused system (a zero quaternion, a
  // value that is not finite) leaves the previous one and must stop the
  // preparation.
  virtual motion::core::joint_trafo::JntTrafoResult initPCS(const OptionBeltSyncCS& cs);
  virtual motion::core::joint_trafo::JntTrafoResult initCCS(const OptionBeltSyncCS& cs);
  virtual JobResult initPosCompFromWayCalc(bool fromCommands, const motion::core::IObj* kin,
                                           motion::core::cmd::ICmd* cmd);
  virtual JobResult bwdTrafoPCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual JobResult fwdTrafoPCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual JobResult bwdTrafoCCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual JobResult fwdTrafoCCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual std::array<double, 3> getPosCompFromWay(double alongBelt, double alongDirection) const;

 private:
  static motion::core::joint_trafo::JntTrafoResult init(motion::core::geo::AffineCoordTrafo* trafo,
                                                        const OptionBeltSyncCS& cs);

  std::unique_ptr<motion::core::geo::AffineCoordTrafo> m_pcs;
  std::unique_ptr<motion::core::geo::AffineCoordTrafo> m_ccs;
  std::array<double, 3> m_direction{0.0, 0.0, 0.0};
  bool m_fromCommands = false;
};

}  // namespace motion::robotics
