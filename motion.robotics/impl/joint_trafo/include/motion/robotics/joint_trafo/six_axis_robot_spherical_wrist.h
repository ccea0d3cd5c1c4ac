#pragma once
// Six-axis articulated robot whose last three axes meet in the wrist centre.
// The kinematics' axes carry drive positions; the coupling matrix C turns
// them into mechanical joint angles (J = C * A) and its inverse back.
// Joint values in degrees, lengths in the length unit of the pose.

#include <array>
#include <cstdint>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class SixAxisRobotSphericalWrist : public jt::IJointTrafo {
 public:
  static constexpr char const* ID = "SixAxisRobot_SphericalWrist";
  static constexpr char const* GROUP_GEOMETRY = "geometry";
  static constexpr char const* GROUP_COUPLING = "axes_coupling";
  static constexpr char const* CROT5ROT4_ROT5 = "cRot5Rot4Ratio1";
  static constexpr char const* CROT5ROT4_ROT4 = "cRot5Rot4Ratio2";
  static constexpr char const* CROT6ROT4_ROT6 = "cRot6Rot4Ratio1";
  static constexpr char const* CROT6ROT4_ROT4 = "cRot6Rot4Ratio2";
  static constexpr char const* CROT6ROT5_ROT6 = "cRot6Rot5Ratio1";
  static constexpr char const* CROT6ROT5_ROT5 = "cRot6Rot5Ratio2";
  static constexpr double DEFAULT_JOINT_OFFSET_PARAMETER_VALUE = 0.0;
  static constexpr std::int64_t DEFAULT_COUPLING_PARAMETER_VALUE = 0;
  static constexpr std::uint64_t JOINT_POSES = 7;
  static constexpr std::uint64_t CHAINS = 1;

  using Vector6d = Eigen::Matrix<double, 6, 1>;
  using Matrix6d = Eigen::Matrix<double, 6, 6>;

  struct BwdTrafoSolution {
    bool valid{false};
    std::array<double, 6> joints{};  // J1..J6 in degrees
  };

  SixAxisRobotSphericalWrist() = default;
  ~SixAxisRobotSphericalWrist() override = default;
  SixAxisRobotSphericalWrist(SixAxisRobotSphericalWrist const&) = delete;
  SixAxisRobotSphericalWrist& operator=(SixAxisRobotSphericalWrist const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override { return ID; }
  // Reads offsets, coupling ratios and joint indices; the first failure in
  // reading order is returned. A geometry with z3 < 2e-6 or a wrist arm
  // shorter than 1e-6 is refused (0xF0170020): bwdTrafo divides by both.
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // 0xF0170004: out of reach or not a unit quaternion; 0xF0170010: values
  // that are not finite, or no valid geometry. Nothing written on failure.
  jt::JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const override;
  // 0xF0170010 (nothing written) for joint values that are not finite.
  jt::JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                              jt::CmdLocalData& local) const override;
  jt::CapabilityMap const& getCapabilities() const override;
  jt::JntTrafoType getJointTrafoType() const override { return jt::BASE; }
  jt::TrafoDescription const& getTrafoDescription() const override;
  jt::CfgAllParamDescription const& getParameterDescription() const override;
  jt::JntTrafoResult validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const override;
  jt::JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const override;

  // gather: v is a joint array read at the joint indices; else six axis
  // values in axis order.
  Vector6d applyCouplingFwd(double const* v, bool gather) const;
  // b - a wrapped into [-180.000001, 179.999999).
  static double angleDiff(double a, double b);
  // [-1, 1] valid; up to tol beyond clamped to +-1; beyond that or NaN invalid.
  static bool isAcosArgumentValidRange(double& c, double tol);
  static BwdTrafoSolution selectBetterSolution(std::array<double, 6> const& reference, BwdTrafoSolution const& best,
                                               BwdTrafoSolution candidate);

  Matrix6d const& couplingMatrix() const { return m_c; }
  Matrix6d const& inverseCouplingMatrix() const { return m_cInv; }

 private:
  std::array<double, 7> m_x{};
  std::array<double, 7> m_y{};
  std::array<double, 7> m_z{};
  std::array<std::uint32_t, 6> m_idx{};
  Matrix6d m_c{Matrix6d::Identity()};
  Matrix6d m_cInv{Matrix6d::Identity()};
  bool m_geometryValid{false};
};

}  // namespace motion::robotics::joint_trafo
