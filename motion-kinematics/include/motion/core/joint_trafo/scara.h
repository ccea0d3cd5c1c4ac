#pragma once
// Joint transformation of a SCARA robot: shoulder joint Rot1 and elbow joint
// Rot2 about the vertical axis, optional flange joint Rot3 (orientation
// about the vertical axis) and optional vertical linear axis Lin1, either at
// the flange (optionally coupled to Rot3) or at the base.
//
// Rotational joints in degrees; Lin1 and all lengths in the length unit of
// the Cartesian position. bwdTrafo chooses the elbow configuration nearest
// to the joint positions at command start.

#include <map>
#include <string>
#include <vector>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::joint_trafo {

class Scara : public IJointTrafo {
 public:
  enum Variant : std::uint32_t {
    LINEAR_AXIS_FLANGE = 0,
    LINEAR_AXIS_BASE = 1,
  };

  static std::map<Variant, std::string> const s_id;
  static std::map<Variant, std::string> const s_name;
  static std::map<Variant, std::string> const s_filenameKey;

  explicit Scara(Variant variant);
  ~Scara() override = default;
  Scara(Scara const&) = delete;
  Scara& operator=(Scara const&) = delete;

  IJointTrafo* createNew() const override;
  char const* getID() const override { return m_id.c_str(); }
  // Takes geometry and axes over as configured (ranges are validateCfg's).
  // A length, height or coupling that is not finite, and an axis assigned
  // beyond the 16 pose entries, are refused (0xF0170010) and not stored.
  JntTrafoResult init(ParamValues const& params) override;
  JntTrafoResult cmdInit(double const* jointPositions, std::vector<CmdInitAddInfo> const& addInfo,
                         CmdLocalData& local) override;
  // 0xF0170004 outside the reachable annulus (an infinite coordinate too);
  // 0xF0170010 without arm lengths, for a coordinate that is not a number,
  // or for a height, orientation or reference that is not finite. Nothing
  // is written on failure.
  JntTrafoResult bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData& local,
                          cmd::AxisInfo const* info) const override;
  // 0xF0170010 (nothing written) for joint values that are not finite.
  JntTrafoResult fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, CmdLocalData& local) const override;
  CapabilityMap const& getCapabilities() const override { return m_capabilities; }
  JntTrafoType getJointTrafoType() const override { return BASE; }
  TrafoDescription const& getTrafoDescription() const override { return m_trafoDescription; }
  CfgAllParamDescription const& getParameterDescription() const override { return m_paramDescription; }
  JntTrafoResult validateCfg(ParamValues const& params, IDiagCollector& diag) const override;
  // Five frames, each relative to the one before; refused before init.
  JntTrafoResult getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                              std::uint64_t posesPerChain) const override;

  // [-1, 1] valid; up to tol beyond it clamped to +-1; beyond that or NaN invalid.
  bool isAcosArgumentValidRange(double& arg, double tol) const;

 private:
  TrafoDescription m_trafoDescription;
  CfgAllParamDescription m_paramDescription;
  CapabilityMap m_capabilities;
  double m_l1{0.0};
  double m_l2{0.0};
  double m_l3{0.0};
  double m_l4{0.0};
  double m_l5{0.0};
  double m_cRot3Lin1{0.0};  // length unit per degree of Rot3
  bool m_hasRot3{false};
  bool m_hasLin1{false};
  std::uint32_t m_idxRot1{0};
  std::uint32_t m_idxRot2{0};
  std::uint32_t m_idxRot3{0};
  std::uint32_t m_idxLin1{0};
  std::string m_id;
  Variant m_variant;
};

}  // namespace motion::core::joint_trafo
