#pragma once
// Delta robot with three rotational axes on a fixed platform, each swinging
// an upper arm joined by a parallelogram to the moving platform, which stays
// parallel to the base. Position only; joint angles in degrees.

#include <array>
#include <cstdint>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class ThreeAxisDeltaRevoluteJoints : public jt::IJointTrafo {
 public:
  static constexpr char const* ID = "Delta_ThreeAxisRotational";
  static constexpr char const* GROUP_GEOMETRY = "geometry";
  static constexpr std::uint64_t JOINT_POSES = 4;
  static constexpr std::uint64_t CHAINS = 3;

  using Points = std::array<Eigen::Vector3d, 3>;

  ThreeAxisDeltaRevoluteJoints() = default;
  ~ThreeAxisDeltaRevoluteJoints() override = default;
  ThreeAxisDeltaRevoluteJoints(ThreeAxisDeltaRevoluteJoints const&) = delete;
  ThreeAxisDeltaRevoluteJoints& operator=(ThreeAxisDeltaRevoluteJoints const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override { return ID; }
  // Lengths outside [2e-6, 1e9] or not finite are refused (0xF0170010) and
  // the transformation stays unusable: its solution divides by them.
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // 0xF0170004 out of reach; nothing is written on any failure.
  jt::JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const override;
  jt::JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                              jt::CmdLocalData& local) const override;
  jt::CapabilityMap const& getCapabilities() const override;
  jt::JntTrafoType getJointTrafoType() const override { return jt::BASE; }
  jt::TrafoDescription const& getTrafoDescription() const override;
  jt::CfgAllParamDescription const& getParameterDescription() const override;
  jt::JntTrafoResult validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const override;
  jt::JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const override;

  void calculateShoulderElbowPositions(cmd::KinPose const& joints, Points& shoulders, Points& elbows) const;
  jt::JntTrafoResult findFlangePosition(Points const& elbows, Eigen::Vector3d& point) const;
  bool isValidFwdSolution(cmd::KinPose const& joints, Points const& elbows, Eigen::Vector3d const& point) const;
  static bool isValidBwdSolution(Points const& elbows, Eigen::Vector3d const& point);
  jt::JntTrafoResult computeBetasGammas(cmd::KinPose const& joints, Points const& shoulders, Points const& elbows,
                                        std::array<double, 3>& betas, std::array<double, 3>& gammas) const;

 private:
  bool jointsFinite(cmd::KinPose const& joints) const;

  std::array<double, 3> m_phi{180.0, -60.0, 60.0};
  std::array<std::uint32_t, 3> m_idx{};
  double m_l1{0.0};
  double m_l2{0.0};
  double m_l3{0.0};
  double m_l4{0.0};
  bool m_geometryValid{false};
};

}  // namespace motion::robotics::joint_trafo
