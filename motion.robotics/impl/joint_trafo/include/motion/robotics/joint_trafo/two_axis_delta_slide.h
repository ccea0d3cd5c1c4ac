#pragma once
// Planar delta mechanism on one straight guide: slides Lin1 and Lin2 carry
// links l1 to a common connection point below the guide; a rigid link l2,
// fixed to the link of Lin1 under the angle a1, carries the flange.
// Position x and y; slide positions in the length unit.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class TwoAxisDeltaSlide : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};

  // Built at library load in this order, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static std::vector<jt::RequiredAxis> const s_requiredAxes;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  TwoAxisDeltaSlide() = default;
  ~TwoAxisDeltaSlide() override = default;
  TwoAxisDeltaSlide(TwoAxisDeltaSlide const&) = delete;
  TwoAxisDeltaSlide& operator=(TwoAxisDeltaSlide const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Refuses (0xF0170010, unusable afterwards) l1 outside [2e-6, 1e9], l2
  // or a1 not finite, and a1 = 0 with l1 = l2, which the backward solution
  // divides by. A missing or mistyped parameter or axis keeps the derived
  // values of the set before.
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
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

  bool validateAxes(double q1, double q2) const;
  bool calculateFwd(double q1, double q2, Eigen::Vector2d& flange, Eigen::Vector2d& connection) const;
  Eigen::Vector2d calculateFlange(double q1, Eigen::Vector2d const& connection) const;
  jt::JntTrafoResult bwdTrafoZeroL2(Eigen::Vector2d const& flange, cmd::KinPose& joints) const;

 private:
  std::uint32_t m_idxLin1{0};
  std::uint32_t m_idxLin2{0};
  double m_l1{0.0};
  double m_l1Sq{0.0};
  double m_l2{0.0};
  double m_a1{0.0};
  double m_dSq{0.0};
  double m_cosA1{0.0};
  double m_sinMinusA1{0.0};
  double m_l2ByL1{0.0};
  double m_p{0.0};
  double m_h{0.0};
  bool m_geometryValid{true};  // the zeroed values divide by nothing and reach no pose
};

}  // namespace motion::robotics::joint_trafo
