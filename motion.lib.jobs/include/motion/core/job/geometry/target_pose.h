#pragma once
// Target pose of a kinematics command from its programmed pairs of meaning,
// value and attribute, and the check of the programmed meanings against the
// capabilities of the kinematics. Used by the geometry job base in
// GET_ABS_END_POS, between its start pose and its end pose.

#include <array>
#include <cstdint>
#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/geometry/geo_circular.h"

namespace motion::core::job {

inline constexpr std::size_t kTargetMaxPairs = 25;
inline constexpr std::uint16_t kMeaningCount = 56;  // 0 "X" to 55 "UNDEF"
inline constexpr std::uint32_t kTargetMainDiag = 0x090F201Bu;

struct TargetPair {
  double value{0.0};
  std::uint16_t meaning{55};
  std::uint16_t attribute{0};
};

struct TargetKinPose {
  TargetPair pairs[kTargetMaxPairs]{};
  std::uint64_t count{0};
};

// Name of a meaning, "Unknown meaning" beyond 55.
const char* targetMeaningName(std::uint32_t meaning);
const char* axisInfoName(cmd::AxisInfo info);

struct OriMetaData {
  cmd::OriRepresentation representation{0};
  double angles[3]{0.0, 0.0, 0.0};
};

class TargetPoseGen {
 public:
  // Programmed flags of one coordinate.
  struct Prog {
    bool programmed{false};
    bool attrRel{false};
    bool attrAbs{false};
    bool nonZero{false};
  };

  // Inputs.
  cmd::KinPose kinPoseStartTarget;
  bool relative{false};
  bool checkMeanings{true};
  cmd::CoordSys targetCOS{cmd::CoordSys::PCS};
  bool allowInvMeaning{false};
  cmd::KinPoseInfo poseInfo;  // capabilities the meanings are checked against
  std::uint32_t mainDiag{kTargetMainDiag};

  // Results.
  cmd::KinPose kinPoseTarget;
  std::array<Prog, 3> pos{};
  std::array<Prog, cmd::KIN_POSE_ADD_AXES> addAxes{};
  std::array<Prog, 3> euler{};
  std::array<bool, 3> oriAxis{};  // orientation about X, Y, Z programmed
  bool anyAddAxisRel{false};
  bool anyAddAxisAbs{false};
  cmd::OriRepresentation oriRepresentation{0};
  double eulerAngles[3]{0.0, 0.0, 0.0};
  std::uint16_t oriDir1D{0};
  std::uint16_t progAttributes[3]{0, 0, 0};  // effective attribute of X, Y, Z
  OriMetaData oriMetaData;

  // Clears the per-target flags (the orientation-axis flags, representation
  // and angles are kept as the job base keeps them).
  void resetFlags();
  JobResult generateTargetPose(const TargetKinPose& target, GeoDiag& diag);
  JobResult checkInvalidMeanings(GeoDiag& diag) const;

  JobResult checkOriRepresentation(cmd::OriRepresentation representation);
  void initTargetOriRepresentation();
  JobResult checkOriAttribute(std::uint16_t attribute);
  JobResult convertOriRepresentationToQuaternions();

 private:
  JobResult genTargetElement(std::uint16_t attribute, double value, double start, double& target, Prog& prog) const;
  JobResult checkAndSetEulerAngles(cmd::OriRepresentation representation, const TargetPair& pair,
                                   int angleIdx, int oriAxis, std::uint32_t& detail);
};

}  // namespace motion::core::job
