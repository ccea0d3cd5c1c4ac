#pragma once
// Joint transformation of a Cartesian (gantry) robot: each linear axis moves
// the flange along one Cartesian direction, so axis position equals
// coordinate. No parameters; the configuration only assigns the axes.

#include <map>
#include <string>
#include <vector>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::joint_trafo {

class CartesianRobot : public IJointTrafo {
 public:
  enum Variant : std::uint32_t {
    XY = 0,
    XZ = 1,
    YZ = 2,
    XYZ = 3,
  };

  // Keyed by variant: the ID, the display name, the key in picture names
  // and the position capability of fwdTrafo.
  static std::map<Variant, std::string> const s_id;
  static std::map<Variant, std::string> const s_trafoName;
  static std::map<Variant, std::string> const s_filenameKey;
  static std::map<Variant, cmd::PosCap> const s_positionCapabilities;

  // The variant must be one of the four; the factory functions of this
  // library construct only those.
  explicit CartesianRobot(Variant variant);
  ~CartesianRobot() override = default;
  CartesianRobot(CartesianRobot const&) = delete;
  CartesianRobot& operator=(CartesianRobot const&) = delete;

  IJointTrafo* createNew() const override;
  char const* getID() const override { return m_id.c_str(); }
  JntTrafoResult init(ParamValues const& params) override;
  JntTrafoResult cmdInit(double const* jointPositions, std::vector<CmdInitAddInfo> const& addInfo,
                         CmdLocalData& local) override;
  JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData& local,
                          cmd::AxisInfo const* info) const override;
  JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, CmdLocalData& local) const override;
  CapabilityMap const& getCapabilities() const override { return m_capabilities; }
  JntTrafoType getJointTrafoType() const override { return BASE; }
  TrafoDescription const& getTrafoDescription() const override { return m_trafoDescription; }
  CfgAllParamDescription const& getParameterDescription() const override { return m_paramDescription; }
  JntTrafoResult validateCfg(ParamValues const& params, IDiagCollector& diag) const override;
  JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                              std::uint64_t posesPerChain) const override;

  // Axis letter "X", "Y" or "Z".
  static RequiredAxis getRequiredAxis(std::string const& letter, Variant variant);
  // The variant's axes in order; empty for a value outside 0 to 3.
  static std::vector<RequiredAxis> getRequiredAxesForVariant(Variant variant);

 private:
  std::size_t axisCount() const { return m_variant == XYZ ? 3 : 2; }

  TrafoDescription m_trafoDescription;
  std::vector<RequiredAxis> m_requiredAxes;
  CfgAllParamDescription m_paramDescription;
  CapabilityMap m_capabilities;
  std::string m_id;
  Variant m_variant;
  std::uint32_t m_axisIdx[3]{0, 0, 0};
};

}  // namespace motion::core::joint_trafo
