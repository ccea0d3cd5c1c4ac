#pragma once
// Six-axis articulated robot whose last three axes meet in the wrist centre.
// The kinematics' axes carry drive positions; the coupling matrix C turns
// them into mechanical joint angles (J = C * A) and its inverse back.
// Joint values in degrees, lengths in the length unit of the pose.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class SixAxisRobotSphericalWrist : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};
  static inline std::string const GROUP_COUPLING{"axes_coupling"};
  static inline std::string const CROT5ROT4_ROT5{"cRot5Rot4Ratio1"};
  static inline std::string const CROT5ROT4_ROT4{"cRot5Rot4Ratio2"};
  static inline std::string const CROT6ROT4_ROT6{"cRot6Rot4Ratio1"};
  static inline std::string const CROT6ROT4_ROT4{"cRot6Rot4Ratio2"};
  static inline std::string const CROT6ROT5_ROT6{"cRot6Rot5Ratio1"};
  static inline std::string const CROT6ROT5_ROT5{"cRot6Rot5Ratio2"};
  static constexpr double DEFAULT_JOINT_OFFSET_PARAMETER_VALUE = 0.0;
  static constexpr std::int64_t DEFAULT_COUPLING_PARAMETER_VALUE = 0;

  // Built at library load, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  using Vector6d = Eigen::Matrix<double, 6, 1>;

  struct BwdTrafoSolution {
    bool valid{false};
    std::array<double, 6> joints{};  // J1..J6 in degrees
  };

  SixAxisRobotSphericalWrist() = default;
  ~SixAxisRobotSphericalWrist() override = default;
  SixAxisRobotSphericalWrist(SixAxisRobotSphericalWrist const&) = delete;
  SixAxisRobotSphericalWrist& operator=(SixAxisRobotSphericalWrist const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Reads offsets, coupling ratios and joint indices; the first failure in
  // reading order is returned. A geometry with z3 < 2e-6 or a wrist arm
  // shorter than 1e-6 is refused (0xF0170020): bwdTrafo divides by both.
  // An offset that is not finite is refused (0xF0170010).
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
  jt::CapabilityMap const& getCapabilities() const override { return s_allCapabilities; }
  jt::JntTrafoType getJointTrafoType() const override { return jt::BASE; }
  jt::TrafoDescription const& getTrafoDescription() const override { return s_trafoDescription; }
  jt::CfgAllParamDescription const& getParameterDescription() const override { return s_allParamDescription; }
  jt::JntTrafoResult validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const override;
  jt::JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const override;

  // gather: v is a joint array read at the joint indices; else six axis
  // values in axis order.
  Vector6d applyCouplingFwd(double const* v, bool gather) const;
  // b - a wrapped into [-180.000001, 179.999999).
  double angleDiff(double a, double b) const;
  // [-1, 1] valid; up to tol beyond clamped to +-1; beyond that or NaN invalid.
  bool isAcosArgumentValidRange(double& c, double tol) const;
  BwdTrafoSolution selectBetterSolution(std::array<double, 6> const& reference, BwdTrafoSolution const& best,
                                        BwdTrafoSolution candidate) const;

 private:
  std::array<double, 7> m_x{};
  std::array<double, 7> m_y{};
  std::array<double, 7> m_z{};
  std::array<std::uint32_t, 6> m_idx{};
  // Rows: mechanical joints J1..J6; columns: axis positions A1..A6.
  Eigen::MatrixXd m_c{Eigen::MatrixXd::Identity(6, 6)};
  Eigen::MatrixXd m_cInv{Eigen::MatrixXd::Identity(6, 6)};
  bool m_geometryValid{false};
};

}  // namespace motion::robotics::joint_trafo
