#pragma once
// Planar four-bar robot: Rot1 and Rot2 on one pivot turn the links l1 and
// l5; l3 and l4 meet in the outer middle point; the Flange-link l2 is fixed
// to l3 under the angle a1. Position x and y; axis values in degrees.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/modulo/modulo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class TwoAxisParallelogram : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};

  // Built at library load in this order, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static std::vector<jt::RequiredAxis> const s_requiredAxes;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  TwoAxisParallelogram() = default;
  ~TwoAxisParallelogram() override = default;
  TwoAxisParallelogram(TwoAxisParallelogram const&) = delete;
  TwoAxisParallelogram& operator=(TwoAxisParallelogram const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Lengths outside [2e-6, 1e9] or a1 not finite are refused (0xF0170010)
  // and leave the transformation unusable: it divides by l2 and l3.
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

  // Link angles in radians.
  bool calculateFwd(double theta1, double theta2, Eigen::Vector2d& fl, Eigen::Vector2d& e, Eigen::Vector2d& t,
                    Eigen::Vector2d& w) const;
  bool calculateEWBwt(Eigen::Vector2d const& t, Eigen::Vector2d const& f, Eigen::Vector2d& e, Eigen::Vector2d& w1,
                      Eigen::Vector2d& w2) const;
  double isCCW(Eigen::Vector2d const& a, Eigen::Vector2d const& b, Eigen::Vector2d const& c) const;
  bool alignToHints(double h1, double h2, double& t1, double& t2) const;

 private:
  double sw(double a, double b) const;
  bool usable() const { return m_geometryValid && m_modulo != nullptr; }

  std::uint32_t m_idxRot1{0};
  std::uint32_t m_idxRot2{0};
  double m_l1{0.0};
  double m_l2{0.0};
  double m_l3{0.0};
  double m_l4{0.0};
  double m_l5{0.0};
  double m_a1{0.0};
  bool m_zeroDifference{false};
  bool m_halfTurn{false};
  bool m_geometryValid{false};
  motion::core::modulo::ModuloT const* m_modulo{nullptr};
};

}  // namespace motion::robotics::joint_trafo
