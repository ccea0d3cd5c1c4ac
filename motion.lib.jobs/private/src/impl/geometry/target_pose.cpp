// The target pose of the geometry job base from the programmed pairs of
// meaning, value and attribute, and the check of the programmed meanings
// against the capabilities of the kinematics.

#include <cmath>
#include <cstdio>

#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_result.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::job {

namespace {

constexpr std::uint16_t kMeaningCount = 56;  // 0 "X" to 55 "UNDEF"
// The index is the meaning number, so the order is fixed. Messages also compute it, as 3 + axis or
// 19 + angle.
const char* const kMeaningNames[kMeaningCount] = {
    "X",          "Y",          "Z",          "AX1",        "AX2",        "AX3",        "AX4",
    "AX5",        "AX6",        "AX7",        "AX8",        "AX9",        "AX10",       "AX11",
    "AX12",       "AX13",       "AX14",       "AX15",       "AX16",       "EUL1_ZYZ_I", "EUL2_ZYZ_I",
    "EUL3_ZYZ_I", "EUL1_XYZ_E", "EUL2_XYZ_E", "EUL3_XYZ_E", "EUL1_ZYX_E", "EUL2_ZYX_E", "EUL3_ZYX_E",
    "OX",         "OY",         "OZ",         "QX",         "QY",         "QZ",         "QW",
    "AAX",        "AAY",        "AAZ",        "AAA",        "JT_HINT1",   "JT_HINT2",   "JT_HINT3",
    "JT_HINT4",   "JT_HINT5",   "JT_HINT6",   "JT_HINT7",   "JT_HINT8",   "JT_HINT9",   "JT_HINT10",
    "JT_HINT11",  "JT_HINT12",  "JT_HINT13",  "JT_HINT14",  "JT_HINT15",  "JT_HINT16",  "UNDEF",
};

// Any attribute other than these two leaves the choice to m_relative.
constexpr std::uint16_t kAttrRel = 1;
constexpr std::uint16_t kAttrAbs = 2;

// Name of a meaning, "Unknown meaning" beyond 55.
const char* meaningName(std::uint32_t meaning) {
  return meaning < kMeaningCount ? kMeaningNames[meaning] : "Unknown meaning";
}

const char* axisInfoName(cmd::AxisInfo info) {
  switch (info) {
    case cmd::AxisInfo::NOT_ASSIGNED: return "NOT_ASSIGNED";
    case cmd::AxisInfo::LIN_AXIS: return "LIN_AXIS";
    case cmd::AxisInfo::ROT_AXIS: return "ROT_AXIS";
    case cmd::AxisInfo::TRAFO_MEMBER: return "TRAFO_MEMBER";
    case cmd::AxisInfo::TRAFO_META_HINT: return "TRAFO_META_HINT";
    case cmd::AxisInfo::TRAFO_META_TARGET: return "TRAFO_META_TARGET";
  }
  return "Unknown axis info";
}

std::string invalidMeaning(std::uint32_t meaning) { return std::string("Invalid meaning: ") + meaningName(meaning); }

// Leaves c unchanged and returns false for any other number, including 0, which stands for no
// representation chosen yet.
bool conventionOf(cmd::OriRepresentation rep, orientation::EulerConvention& c) {
  switch (rep) {
    case 1: c = orientation::EulerConvention::ZYZ_I; return true;
    case 5: c = orientation::EulerConvention::XYZ_E; return true;
    case 6: c = orientation::EulerConvention::ZYX_E; return true;
    default: return false;
  }
}

}  // namespace

// Each element may be programmed once; a second pair for it fails. From a start of 100, the value
// 5 gives 105 when relative and 5 when absolute. nonZero reflects the programmed value, not the
// result, so a relative 0 leaves it unset.
JobResult JobObjGeoBase::genTargetElement(std::uint64_t pairIdx, std::uint16_t attribute, double& targetValue,
                                          bool& programmed, bool& nonZero) {
  const double value = m_cmdTargetKinPoseData->get().pairs[pairIdx].value;
  // A value that is not a number would carry into every pose of the path.
  if (programmed || !std::isfinite(value)) {
    return JOB_E_STEP_FAILED;
  }
  // The target holds the start until it is set.
  const bool incremental = attribute == kAttrRel || (m_relative && attribute != kAttrAbs);
  targetValue = incremental ? targetValue + value : value;
  if (value != 0.0) {
    nonZero = true;
  }
  programmed = true;
  return JOB_OK;
}

// Stores 1 for incremental and 2 for absolute. The rule has to match the one in genTargetElement,
// or the recorded attribute would contradict the computed position.
void JobObjGeoBase::setPosKinProgAttributesJD(std::uint16_t attribute, std::uint32_t coordinate) {
  const bool incremental = attribute == kAttrRel || (m_relative && attribute != kAttrAbs);
  m_kinProgAttributes.getRef().attributes[coordinate].value = incremental ? 1 : 2;
}

// The first angle fixes the representation for the whole target, and an angle of another one is
// then refused. Fixing it also loads the start angles, so this has to come before any angle is
// written.
JobResult JobObjGeoBase::checkOriRepresentation(cmd::OriRepresentation representation) {
  if (m_oriRepresentation == 0) {
    m_oriRepresentation = representation;
    initTargetOriRepresentation();
    return JOB_OK;
  }
  return m_oriRepresentation == representation ? JOB_OK : JOB_E_STEP_FAILED;
}

// Expresses the start orientation as angles, so that angles left out keep their start value and
// relative ones have a base to add to. If the representation has no convention or the quaternion
// is refused, the angles stay as they were.
void JobObjGeoBase::initTargetOriRepresentation() {
  orientation::EulerConvention c{};
  if (!conventionOf(m_oriRepresentation, c)) {
    return;
  }
  orientation::Orientation o;
  if (isMotionFailure(o.initFromQuaternion(m_kinPoseStartTarget.ori))) {
    return;
  }
  const Eigen::Vector3d a = orientation::EulerAngles::fromOrientation(c, o).getAngles();
  for (int i = 0; i < 3; ++i) m_eulerAngles[i] = a[i];
}

// Attributes 4 and 5 are kept once per target: a second pair carrying either fails, even if it
// repeats the same one. Other attributes pass without effect.
JobResult JobObjGeoBase::checkOriAttribute(std::uint16_t attribute) {
  if (attribute != 4 && attribute != 5) {
    return JOB_OK;
  }
  if (m_oriDir1D.get().value != 0) {
    return JOB_E_STEP_FAILED;
  }
  m_oriDir1D.set(AddAttributesValue{attribute});
  return JOB_OK;
}

// Replaces the whole target orientation, so all three angles must be final. A representation
// without a convention leaves the quaternion alone and still succeeds.
JobResult JobObjGeoBase::convertOriRepresentationToQuaternions() {
  orientation::EulerConvention c{};
  if (!conventionOf(m_oriRepresentation, c)) {
    return JOB_OK;
  }
  orientation::EulerAngles e;
  if (isMotionFailure(e.initFromEulerAngles(c, m_eulerAngles[0], m_eulerAngles[1], m_eulerAngles[2]))) {
    return JOB_E_STEP_FAILED;
  }
  m_kinPoseTarget.ori = e.toOrientation().getQuaternion();
  // Different angle triples can describe one orientation, so the angles are kept beside the
  // quaternion, which cannot give them back.
  orientation::OriHints hints;
  hints.repr = m_oriRepresentation;
  hints.ref1 = m_eulerAngles[0];
  hints.ref2 = m_eulerAngles[1];
  hints.ref3 = m_eulerAngles[2];
  m_oriMetaData.set(hints);
  return JOB_OK;
}

// angleIdx is the place in the triple, oriAxis the axis turned about; they differ for ZYZ.
// detailedCode is written only on failure and tells the caller which of the three steps refused
// the pair.
JobResult JobObjGeoBase::checkAndSetEulerAngles(cmd::OriRepresentation representation, std::uint64_t pairIdx,
                                                std::uint16_t attribute, std::uint32_t angleIdx, std::uint32_t oriAxis,
                                                std::uint32_t& detailedCode) {
  if (isMotionFailure(checkOriRepresentation(representation))) {
    detailedCode = 0x0C550233u;
    return JOB_E_STEP_FAILED;
  }
  if (isMotionFailure(genTargetElement(pairIdx, attribute, m_eulerAngles[angleIdx], m_eulerProgrammed[angleIdx],
                                       m_eulerNonZero[angleIdx]))) {
    detailedCode = 0x0C550232u;
    return JOB_E_STEP_FAILED;
  }
  // Kept per axis because the capability check asks about axes: the first and third ZYZ angles
  // both mark Z.
  m_oriAxisProgrammed[oriAxis] = true;
  if (isMotionFailure(checkOriAttribute(attribute))) {
    detailedCode = 0x0C55023Bu;
    return JOB_E_STEP_FAILED;
  }
  return JOB_OK;
}

// Starts from the start pose and overwrites what the pairs program, stopping at the first bad
// pair. The programmed flags are not cleared here, so they must be clear on entry, or a pair would
// be taken for a duplicate.
JobResult JobObjGeoBase::generateTargetPose() {
  // Must precede the loop, since checkOriAttribute refuses a 4 or 5 while an earlier value is
  // stored.
  m_oriDir1D.set(AddAttributesValue{0});
  // Set before the null check, so the target equals the start even when JOB_E_NULL is returned.
  m_kinPoseTarget = m_kinPoseStartTarget;
  if (m_cmdTargetKinPoseData == nullptr) {
    return JOB_E_NULL;
  }
  const cmd::CmdKinPose& target = m_cmdTargetKinPoseData->get();
  // A count beyond the pairs a target holds would read past them.
  if (target.count > cmd::CMD_KIN_POSE_MAX_PAIRS) {
    // No single pair is at fault here, so the message names meaning 55, "UNDEF".
    return report("generateTargetPose", __LINE__, m_mainDiag, 0x0C550234u, invalidMeaning(55), JOB_E_STEP_FAILED);
  }
  for (std::uint64_t i = 0; i < target.count; ++i) {
    const cmd::CmdKinPosePair& p = target.pairs[i];
    const std::uint16_t m = p.meaning;
    if (m <= 2) {
      if (isMotionFailure(genTargetElement(i, p.attribute, m_kinPoseTarget.pos[m], m_posProgrammed[m],
                                           m_posNonZero[m]))) {
        return report("generateTargetPose", __LINE__, m_mainDiag, 0x0C550230u, invalidMeaning(m), JOB_E_STEP_FAILED);
      }
      setPosKinProgAttributesJD(p.attribute, m);
    } else if (m <= 18) {
      // Meanings 3 to 18 become axes 0 to 15.
      const std::size_t a = m - 3u;
      if (isMotionFailure(genTargetElement(i, p.attribute, m_kinPoseTarget.addAxes[a], m_addAxisProgrammed[a],
                                           m_addAxisNonZero[a]))) {
        return report("generateTargetPose", __LINE__, m_mainDiag, 0x0C550231u, invalidMeaning(m), JOB_E_STEP_FAILED);
      }
      // Only an explicit attribute is noted here; an axis that follows m_relative sets neither
      // flag.
      if (p.attribute == kAttrAbs) {
        m_addAxisProgAbs[a] = true;
        m_addAxisAttrAbs = true;
      } else if (p.attribute == kAttrRel) {
        m_addAxisProgIncr[a] = true;
        m_addAxisAttrIncr = true;
      }
    } else if (m <= 24) {
      // Meanings 19 to 21 are ZYZ angles, 22 to 24 XYZ angles. Meaning 21 gives index 2,
      // representation 1 and axis Z; meaning 23 gives index 1, representation 5 and axis Y.
      const bool zyz = m <= 21;
      const std::uint32_t idx = zyz ? m - 19u : m - 22u;
      static const std::uint32_t zyzAxes[3] = {2, 1, 2};
      std::uint32_t detail = 0;
      if (isMotionFailure(checkAndSetEulerAngles(zyz ? 1 : 5, i, p.attribute, idx, zyz ? zyzAxes[idx] : idx, detail))) {
        return report("generateTargetPose", __LINE__, m_mainDiag, detail, invalidMeaning(m), JOB_E_STEP_FAILED);
      }
    } else {
      // Everything from 25 up ends here, including the ZYX angles, quaternion parts and joint
      // hints that have names in the table.
      return report("generateTargetPose", __LINE__, m_mainDiag, 0x0C550234u, invalidMeaning(m), JOB_E_STEP_FAILED);
    }
  }
  // Waits until all pairs are read, because the angles of one orientation arrive in separate
  // pairs. Without any angle the start orientation remains.
  if (m_oriRepresentation != 0) {
    return convertOriRepresentationToQuaternions();
  }
  return JOB_OK;
}

// Reads the flags that generateTargetPose sets, so it has to run after it. Reports the first
// offence only, and passes everything when m_checkMeanings is off.
JobResult JobObjGeoBase::checkInvalidMeanings() {
  if (!m_checkMeanings) {
    return JOB_OK;
  }
  const cmd::KinPoseInfo& info = m_kinProgAttributes.get().poseInfo;
  // With m_allowInvMeaning a meaning that does not fit is tolerated as long as its programmed
  // value is 0; a value of 5 still offends.
  auto offends = [this](bool programmed, bool nonZero) { return programmed && !(m_allowInvMeaning && !nonZero); };
  char buf[160];
  // For an ACS target any programmed position or Euler angle offends, whatever the pose
  // capabilities say, and additional axes need only be assigned.
  if (m_targetCOS == cmd::CoordSys::ACS) {
    for (std::size_t a = 0; a < cmd::KIN_POSE_ADD_AXES; ++a) {
      if (offends(m_addAxisProgrammed[a], m_addAxisNonZero[a]) && info.axisInfo[a] == cmd::AxisInfo::NOT_ASSIGNED) {
        std::snprintf(buf, sizeof buf, "Additional axis: %s", meaningName(3 + a));
        return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550235u, buf, JOB_E_STEP_FAILED);
      }
    }
    for (std::uint32_t c = 0; c < 3; ++c) {
      if (offends(m_posProgrammed[c], m_posNonZero[c])) {
        std::snprintf(buf, sizeof buf, "Position Axis: %s", meaningName(c));
        return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550236u, buf, JOB_E_STEP_FAILED);
      }
    }
    for (std::uint32_t e = 0; e < 3; ++e) {
      if (offends(m_eulerProgrammed[e], m_eulerNonZero[e])) {
        std::snprintf(buf, sizeof buf, "Orientation: %s", meaningName(19 + e));
        return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550237u, buf, JOB_E_STEP_FAILED);
      }
    }
    return JOB_OK;
  }
  // Stricter than for ACS: besides unassigned axes, TRAFO_MEMBER and TRAFO_META_TARGET are refused
  // as well.
  for (std::size_t a = 0; a < cmd::KIN_POSE_ADD_AXES; ++a) {
    const cmd::AxisInfo ai = info.axisInfo[a];
    if (offends(m_addAxisProgrammed[a], m_addAxisNonZero[a]) && ai != cmd::AxisInfo::LIN_AXIS &&
        ai != cmd::AxisInfo::ROT_AXIS && ai != cmd::AxisInfo::TRAFO_META_HINT) {
      std::snprintf(buf, sizeof buf, "Additional axis: %s, Variant: %s", meaningName(3 + a), axisInfoName(ai));
      return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550239u, buf, JOB_E_STEP_FAILED);
    }
  }
  // Bits 0, 1 and 2 stand for X, Y and Z. With bits = 3, X and Y pass, while a programmed Z is
  // refused because 3 & 4 is 0.
  const auto bits = static_cast<std::uint8_t>(info.posCap);
  for (std::uint32_t c = 0; c < 3; ++c) {
    if (offends(m_posProgrammed[c], m_posNonZero[c]) && (bits & (1u << c)) == 0) {
      std::snprintf(buf, sizeof buf, "Position axis: %s", meaningName(c));
      return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C550238u, buf, JOB_E_STEP_FAILED);
    }
  }
  using cmd::OriCap;
  const OriCap oc = info.oriCap;
  // Indexed by axis X, Y, Z. A one-axis capability leaves just its own axis free, NO_ORI none, and
  // any other value forbids nothing.
  const bool forbidden[3] = {
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Z || oc == OriCap::ORI_1D_Y,
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Z || oc == OriCap::ORI_1D_X,
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Y || oc == OriCap::ORI_1D_X,
  };
  static const char* const texts[3] = {"Orientation around X", "Orientation around Y", "Orientation around Z"};
  for (std::uint32_t ax = 0; ax < 3; ++ax) {
    const bool excused = m_allowInvMeaning && !m_eulerNonZero[ax];
    if (m_oriAxisProgrammed[ax] && forbidden[ax] && !excused) {
      return report("checkInvalidMeanings", __LINE__, m_mainDiag, 0x0C55023Au, texts[ax], JOB_E_STEP_FAILED);
    }
  }
  return JOB_OK;
}

}  // namespace motion::core::job
