#pragma once
// Planar delta robot: two rotational axes on a fixed platform swing upper
// arms joined by lower arms to a platform that moves in the XZ plane.
// Position x and z only (y is reported as NaN); joint angles in degrees.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class TwoAxisDeltaRevoluteJoints : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};

  // Built at library load in this order, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static std::vector<jt::RequiredAxis> const s_requiredAxes;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  using Points = std::array<Eigen::Vector3d, 2>;

  TwoAxisDeltaRevoluteJoints() = default;
  ~TwoAxisDeltaRevoluteJoints() override = default;
  TwoAxisDeltaRevoluteJoints(TwoAxisDeltaRevoluteJoints const&) = delete;
  TwoAxisDeltaRevoluteJoints& operator=(TwoAxisDeltaRevoluteJoints const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Arm lengths below 2e-6 or lengths that are not finite or beyond any
  // square's range are refused (0xF0170010); the transformation then stays
  // unusable, since its solution divides by the arm lengths.
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // 0xF0170004 out of reach; when arm 2 fails, arm 1's joint is already
  // written.
  jt::JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const override;
  jt::JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                              jt::CmdLocalData& local) const override;
  jt::CapabilityMap const& getCapabilities() const override { return s_allCapabilities; }
  jt::JntTrafoType getJointTrafoType() const override { return jt::BASE; }
  jt::TrafoDescription const& getTrafoDescription() const override { return s_trafoDescription; }
  jt::CfgAllParamDescription const& getParameterDescription() const override { return s_allParamDescription; }
  jt::JntTrafoResult validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const override;
  jt::JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const override;

  void calculateShoulderElbowPositions(cmd::KinPose const& joints, Points& shoulders, Points& elbows) const;
  jt::JntTrafoResult findFlangePosition(Points const& elbows, Eigen::Vector3d& point) const;
  bool isValidFwdSolution(cmd::KinPose const& joints, Points const& elbows, Eigen::Vector3d const& point) const;
  bool isValidBwdSolution(Points const& elbows, Eigen::Vector3d const& point) const;
  jt::JntTrafoResult computeBetas(cmd::KinPose const& joints, Points const& shoulders, Points const& elbows,
                                  std::array<double, 2>& betas) const;

 private:
  [[gnu::visibility("hidden")]] bool jointsFinite(cmd::KinPose const& joints) const;

  std::array<double, 2> m_phi{180.0, 0.0};
  std::array<std::uint32_t, 2> m_idx{};
  double m_l1{0.0};
  double m_l2{0.0};
  double m_l3{0.0};
  double m_l4{0.0};
  bool m_geometryValid{false};
};

}  // namespace motion::robotics::joint_trafo
