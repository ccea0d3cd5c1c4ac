#include "motion/core/job/geometry/target_pose.h"

#include <cmath>
#include <cstdio>

#include "motion/core/job/job_result.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::job {

namespace {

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

constexpr std::uint16_t kAttrRel = 1;
constexpr std::uint16_t kAttrAbs = 2;

JobResult report(GeoDiag& diag, std::uint32_t mainCode, std::uint32_t detail, std::string text,
                 const char* function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) {
  diag.function = function;
  diag.line = line;
  diag.mainCode = mainCode;
  diag.detailCode = detail;
  diag.text = std::move(text);
  diag.set = true;
  return JOB_E_STEP_FAILED;
}

std::string invalidMeaning(std::uint32_t meaning) { return std::string("Invalid meaning: ") + targetMeaningName(meaning); }

bool conventionOf(cmd::OriRepresentation rep, orientation::EulerConvention& c) {
  switch (rep) {
    case 1: c = orientation::EulerConvention::ZYZ_I; return true;
    case 5: c = orientation::EulerConvention::XYZ_E; return true;
    case 6: c = orientation::EulerConvention::ZYX_E; return true;
    default: return false;
  }
}

}  // namespace

const char* targetMeaningName(std::uint32_t meaning) {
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

void TargetPoseGen::resetFlags() {
  pos = {};
  addAxes = {};
  euler = {};
  anyAddAxisRel = anyAddAxisAbs = false;
}

JobResult TargetPoseGen::genTargetElement(std::uint16_t attribute, double value, double start, double& target,
                                          Prog& prog) const {
  if (prog.programmed || !std::isfinite(value)) {
    return JOB_E_STEP_FAILED;
  }
  const bool rel = attribute == kAttrRel || (relative && attribute != kAttrAbs);
  target = rel ? start + value : value;
  if (value != 0.0) {
    prog.nonZero = true;
  }
  prog.programmed = true;
  return JOB_OK;
}

JobResult TargetPoseGen::checkOriRepresentation(cmd::OriRepresentation representation) {
  if (oriRepresentation == 0) {
    oriRepresentation = representation;
    initTargetOriRepresentation();
    return JOB_OK;
  }
  return oriRepresentation == representation ? JOB_OK : JOB_E_STEP_FAILED;
}

void TargetPoseGen::initTargetOriRepresentation() {
  orientation::EulerConvention c{};
  if (!conventionOf(oriRepresentation, c)) {
    return;
  }
  orientation::Orientation o;
  if (isMotionFailure(o.initFromQuaternion(kinPoseStartTarget.ori))) {
    return;
  }
  const Eigen::Vector3d a = orientation::EulerAngles::fromOrientation(c, o).getAngles();
  for (int i = 0; i < 3; ++i) eulerAngles[i] = a[i];
}

JobResult TargetPoseGen::checkOriAttribute(std::uint16_t attribute) {
  if (attribute != 4 && attribute != 5) {
    return JOB_OK;
  }
  if (oriDir1D != 0) {
    return JOB_E_STEP_FAILED;
  }
  oriDir1D = attribute;
  return JOB_OK;
}

JobResult TargetPoseGen::convertOriRepresentationToQuaternions() {
  orientation::EulerConvention c{};
  if (!conventionOf(oriRepresentation, c)) {
    return JOB_OK;
  }
  orientation::EulerAngles e;
  if (isMotionFailure(e.initFromEulerAngles(c, eulerAngles[0], eulerAngles[1], eulerAngles[2]))) {
    return JOB_E_STEP_FAILED;
  }
  kinPoseTarget.ori = e.toOrientation().getQuaternion();
  oriMetaData.representation = oriRepresentation;
  for (int i = 0; i < 3; ++i) oriMetaData.angles[i] = eulerAngles[i];
  return JOB_OK;
}

JobResult TargetPoseGen::checkAndSetEulerAngles(cmd::OriRepresentation representation, const TargetPair& pair,
                                                int angleIdx, int axis, std::uint32_t& detail) {
  if (isMotionFailure(checkOriRepresentation(representation))) {
    detail = 0x0C550233u;
    return JOB_E_STEP_FAILED;
  }
  double& angle = eulerAngles[angleIdx];
  if (isMotionFailure(genTargetElement(pair.attribute, pair.value, angle, angle, euler[angleIdx]))) {
    detail = 0x0C550232u;
    return JOB_E_STEP_FAILED;
  }
  oriAxis[axis] = true;
  if (isMotionFailure(checkOriAttribute(pair.attribute))) {
    detail = 0x0C55023Bu;
    return JOB_E_STEP_FAILED;
  }
  return JOB_OK;
}

JobResult TargetPoseGen::generateTargetPose(const TargetKinPose& target, GeoDiag& diag) {
  oriDir1D = 0;
  kinPoseTarget = kinPoseStartTarget;
  if (target.count > kTargetMaxPairs) {
    return report(diag, mainDiag, 0x0C550234u, invalidMeaning(55));
  }
  for (std::uint64_t i = 0; i < target.count; ++i) {
    const TargetPair& p = target.pairs[i];
    const std::uint16_t m = p.meaning;
    if (m <= 2) {
      if (isMotionFailure(genTargetElement(p.attribute, p.value, kinPoseStartTarget.pos[m], kinPoseTarget.pos[m], pos[m]))) {
        return report(diag, mainDiag, 0x0C550230u, invalidMeaning(m));
      }
      progAttributes[m] = (p.attribute == kAttrRel || (relative && p.attribute != kAttrAbs)) ? 1 : 2;
    } else if (m <= 18) {
      const int a = m - 3;
      if (isMotionFailure(genTargetElement(p.attribute, p.value, kinPoseStartTarget.addAxes[a],
                                           kinPoseTarget.addAxes[a], addAxes[a]))) {
        return report(diag, mainDiag, 0x0C550231u, invalidMeaning(m));
      }
      if (p.attribute == kAttrAbs) {
        addAxes[a].attrAbs = true;
        anyAddAxisAbs = true;
      } else if (p.attribute == kAttrRel) {
        addAxes[a].attrRel = true;
        anyAddAxisRel = true;
      }
    } else if (m <= 24) {
      const bool zyz = m <= 21;
      const int idx = zyz ? m - 19 : m - 22;
      static const int zyzAxes[3] = {2, 1, 2};
      std::uint32_t detail = 0;
      if (isMotionFailure(checkAndSetEulerAngles(zyz ? 1 : 5, p, idx, zyz ? zyzAxes[idx] : idx, detail))) {
        return report(diag, mainDiag, detail, invalidMeaning(m));
      }
    } else {
      return report(diag, mainDiag, 0x0C550234u, invalidMeaning(m));
    }
  }
  if (oriRepresentation != 0) {
    return convertOriRepresentationToQuaternions();
  }
  return JOB_OK;
}

JobResult TargetPoseGen::checkInvalidMeanings(GeoDiag& diag) const {
  if (!checkMeanings) {
    return JOB_OK;
  }
  auto offends = [this](const Prog& p) { return p.programmed && !(allowInvMeaning && !p.nonZero); };
  char buf[160];
  if (targetCOS == cmd::CoordSys::ACS) {
    for (std::size_t a = 0; a < addAxes.size(); ++a) {
      if (offends(addAxes[a]) && poseInfo.axisInfo[a] == cmd::AxisInfo::NOT_ASSIGNED) {
        std::snprintf(buf, sizeof buf, "Additional axis: %s", targetMeaningName(3 + a));
        return report(diag, mainDiag, 0x0C550235u, buf);
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (offends(pos[c])) {
        std::snprintf(buf, sizeof buf, "Position Axis: %s", targetMeaningName(c));
        return report(diag, mainDiag, 0x0C550236u, buf);
      }
    }
    for (int e = 0; e < 3; ++e) {
      if (offends(euler[e])) {
        std::snprintf(buf, sizeof buf, "Orientation: %s", targetMeaningName(19 + e));
        return report(diag, mainDiag, 0x0C550237u, buf);
      }
    }
    return JOB_OK;
  }
  for (std::size_t a = 0; a < addAxes.size(); ++a) {
    const cmd::AxisInfo ai = poseInfo.axisInfo[a];
    if (offends(addAxes[a]) && ai != cmd::AxisInfo::LIN_AXIS && ai != cmd::AxisInfo::ROT_AXIS &&
        ai != cmd::AxisInfo::TRAFO_META_HINT) {
      std::snprintf(buf, sizeof buf, "Additional axis: %s, Variant: %s", targetMeaningName(3 + a), axisInfoName(ai));
      return report(diag, mainDiag, 0x0C550239u, buf);
    }
  }
  const auto bits = static_cast<std::uint8_t>(poseInfo.posCap);
  for (int c = 0; c < 3; ++c) {
    if (offends(pos[c]) && (bits & (1u << c)) == 0) {
      std::snprintf(buf, sizeof buf, "Position axis: %s", targetMeaningName(c));
      return report(diag, mainDiag, 0x0C550238u, buf);
    }
  }
  using cmd::OriCap;
  const OriCap oc = poseInfo.oriCap;
  const bool forbidden[3] = {
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Z || oc == OriCap::ORI_1D_Y,
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Z || oc == OriCap::ORI_1D_X,
      oc == OriCap::NO_ORI || oc == OriCap::ORI_1D_Y || oc == OriCap::ORI_1D_X,
  };
  static const char* const texts[3] = {"Orientation around X", "Orientation around Y", "Orientation around Z"};
  for (int ax = 0; ax < 3; ++ax) {
    const bool excused = allowInvMeaning && !euler[ax].nonZero;
    if (oriAxis[ax] && forbidden[ax] && !excused) {
      return report(diag, mainDiag, 0x0C55023Au, texts[ax]);
    }
  }
  return JOB_OK;
}

}  // namespace motion::core::job
