#pragma once
// One rotary axis "Rot1" mounted on the flange of a base transformation,
// turning about one fixed axis of the flange frame. Backward it hands a
// position only to the base (the base flange orientation counts as the
// identity); forward it applies its offsets in the frame of the given base
// orientation. Axis values in degrees.

#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/modulo/modulo.h"

namespace motion::robotics::joint_trafo {

namespace jt = motion::core::joint_trafo;
namespace cmd = motion::core::cmd;

// The modulo helper the robotics frame took from the kernel; null while the
// frame has none.
[[gnu::visibility("hidden")]] motion::core::modulo::ModuloT const* frameModulo();

class MountedOrientation1D : public jt::IJointTrafo {
 public:
  enum Variant : std::uint32_t { X = 0, Y = 1, Z = 2 };

  static std::map<Variant, cmd::OriCap> const s_axisDir;
  static std::map<Variant, std::string> const s_filenameKey;
  static std::map<Variant, std::string> const s_id;
  static std::map<Variant, std::string> const s_trafoName;

  explicit MountedOrientation1D(Variant variant);
  ~MountedOrientation1D() override = default;
  MountedOrientation1D(MountedOrientation1D const&) = delete;
  MountedOrientation1D& operator=(MountedOrientation1D const&) = delete;

  jt::IJointTrafo* createNew() const override;
  char const* getID() const override { return m_id.c_str(); }
  jt::JntTrafoResult init(jt::ParamValues const& params) override;
  jt::JntTrafoResult cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& addInfo,
                             jt::CmdLocalData& local) override;
  // Only the share of the target rotation about the variant's axis is used.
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
  // False when m_oriCap names no flange axis.
  [[gnu::visibility("hidden")]] bool rotationAxis(Eigen::Vector3d& axis) const;

  cmd::OriCap m_oriCap;
  jt::TrafoDescription m_trafoDescription;
  std::vector<jt::RequiredAxis> m_requiredAxes;
  std::vector<jt::CfgParamDescription> m_paramDescriptions;
  jt::CfgAllParamDescription m_allParamDescription;
  jt::CapabilityMap m_capabilities;
  std::string m_id;
  Variant m_variant;
  Eigen::Vector3d m_offsetMount{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_offsetFlange{Eigen::Vector3d::Zero()};
  std::uint32_t m_axisIndex{0};
  motion::core::modulo::ModuloT const* m_modulo{nullptr};
};

}  // namespace motion::robotics::joint_trafo
