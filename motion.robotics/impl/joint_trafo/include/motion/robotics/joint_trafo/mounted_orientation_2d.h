#pragma once
// Two rotary axes "Rot1" and "Rot2" in series on the flange of a base
// transformation. Backward it hands a position only to the base (the base
// flange orientation counts as the identity); the share of a target
// orientation about the last Z axis, which the two axes cannot reach, is
// dropped. Axis values in degrees.

#include <array>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class MountedOrientation2D : public jt::IJointTrafo {
 public:
  enum Variant : std::uint32_t { XY = 0, YX = 1, ZX = 2, ZY = 3 };

  static std::map<Variant, std::array<Eigen::Vector3d, 2>> const s_axesDirs;
  static std::map<Variant, motion::core::orientation::EulerConvention> const s_eulerConventions;
  static std::map<Variant, std::string> const s_filenameKeys;
  static std::map<Variant, std::string> const s_ids;
  static std::map<Variant, std::string> const s_transformationNames;

  explicit MountedOrientation2D(Variant variant);
  ~MountedOrientation2D() override = default;
  MountedOrientation2D(MountedOrientation2D const&) = delete;
  MountedOrientation2D& operator=(MountedOrientation2D const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override { return m_id.c_str(); }
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // A share of the target about the last Z axis is out of reach and dropped.
  jt::JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const override;
  jt::JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                              jt::CmdLocalData& local) const override;
  jt::CapabilityMap const& getCapabilities() const override { return m_capabilities; }
  jt::JntTrafoType getJointTrafoType() const override { return jt::ORIENTATION; }
  jt::TrafoDescription const& getTrafoDescription() const override { return m_trafoDescription; }
  jt::CfgAllParamDescription const& getParameterDescription() const override { return m_allParamDescription; }
  jt::JntTrafoResult validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const override;
  jt::JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const override;

 private:
  jt::TrafoDescription m_trafoDescription;
  std::vector<jt::RequiredAxis> m_requiredAxes;
  std::vector<jt::CfgParamDescription> m_paramDescriptions;
  jt::CfgAllParamDescription m_allParamDescription;
  jt::CapabilityMap m_capabilities;
  std::string m_id;
  std::array<Eigen::Vector3d, 2> m_axesDirs;
  motion::core::orientation::EulerConvention m_eulerConvention;
  Variant m_variant;
  std::array<Eigen::Vector3d, 3> m_offsets{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                                           Eigen::Vector3d::Zero()};
  std::array<std::uint32_t, 2> m_axisIndices{0, 0};
};

}  // namespace motion::robotics::joint_trafo
