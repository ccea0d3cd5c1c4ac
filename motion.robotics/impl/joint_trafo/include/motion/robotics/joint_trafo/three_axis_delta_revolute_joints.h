#pragma once
// Delta robot with three rotational axes on a fixed platform, each swinging
// an upper arm joined by a parallelogram to the moving platform, which stays
// parallel to the base. Position only; joint angles in degrees.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class ThreeAxisDeltaRevoluteJoints : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};

  // Built at library load in this order, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static std::vector<jt::RequiredAxis> const s_requiredAxes;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  using Points = std::array<Eigen::Vector3d, 3>;

  ThreeAxisDeltaRevoluteJoints() = default;
  ~ThreeAxisDeltaRevoluteJoints() override = default;
  ThreeAxisDeltaRevoluteJoints(ThreeAxisDeltaRevoluteJoints const&) = delete;
  ThreeAxisDeltaRevoluteJoints& operator=(ThreeAxisDeltaRevoluteJoints const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Arm lengths below 2e-6 or lengths that are not finite or beyond any
  // square's range are refused (0xF0170010) and the transformation stays
  // unusable: its solution divides by the arm lengths.
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // 0xF0170004 out of reach; the joints of the arms solved before a failing
  // one are already written.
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
  jt::JntTrafoResult computeBetasGammas(cmd::KinPose const& joints, Points const& shoulders, Points const& elbows,
                                        std::array<double, 3>& betas, std::array<double, 3>& gammas) const;

 private:
  [[gnu::visibility("hidden")]] bool jointsFinite(cmd::KinPose const& joints) const;

  std::array<double, 3> m_phi{180.0, -60.0, 60.0};
  std::array<std::uint32_t, 3> m_idx{};
  double m_l1{0.0};
  double m_l2{0.0};
  double m_l3{0.0};
  double m_l4{0.0};
  bool m_geometryValid{false};
};

}  // namespace motion::robotics::joint_trafo
