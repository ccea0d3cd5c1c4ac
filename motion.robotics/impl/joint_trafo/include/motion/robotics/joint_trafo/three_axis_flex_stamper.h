#pragma once
// Planar three-axis mechanism: Rot1 and Rot2 on separate pivots position an
// arm, Rot3 on the arm turns the flange link. Position x, y and the flange
// direction about z; axis values in degrees.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/modulo/modulo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

class ThreeAxisFlexStamper : public jt::IJointTrafo {
 public:
  static inline std::string const GROUP_GEOMETRY{"geometry"};

  // Built at library load in this order, shared by every instance.
  static jt::TrafoDescription const s_trafoDescription;
  static std::vector<jt::CfgParamDescription> const s_paramDescription;
  static std::vector<jt::RequiredAxis> const s_requiredAxes;
  static jt::CfgAllParamDescription const s_allParamDescription;
  static jt::CapabilityMap const s_allCapabilities;

  ThreeAxisFlexStamper() = default;
  ~ThreeAxisFlexStamper() override = default;
  ThreeAxisFlexStamper(ThreeAxisFlexStamper const&) = delete;
  ThreeAxisFlexStamper& operator=(ThreeAxisFlexStamper const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override;
  // Ranges are validateCfg's; a zero l2 or l3 or a length that is no number
  // is refused (0xF0170010) and leaves the transformation unusable, as it
  // divides by l2 and l3.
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

  // Rot1 and Rot2 (radians) above -270 degrees up to 90 degrees.
  bool validateAxes(double r1, double r2) const;
  bool calculateFwd(double r1, double r2, double r3, Eigen::Vector2d& f, Eigen::Vector2d& b, Eigen::Vector2d& c,
                    Eigen::Vector2d& d, Eigen::Vector2d& r3Joint, Eigen::Vector2d& h) const;

 private:
  bool usable() const { return m_geometryValid && m_modulo != nullptr; }

  std::uint32_t m_idx[3]{};
  double m_l[8]{};  // l1..l8
  double m_bh{0.0};
  double m_l2ByL3{0.0};
  double m_l8ByL3{0.0};
  bool m_geometryValid{false};
  motion::core::modulo::ModuloT const* m_modulo{nullptr};
};

}  // namespace motion::robotics::joint_trafo
