#include "motion/core/joint_trafo/scara.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/core/modulo/modulo.h"
#include "ori_math.h"

namespace motion::core::joint_trafo {

using namespace motion::kinematics::detail;
namespace ph = parameter_helper;
using motion::core::modulo::Modulo;

std::map<Scara::Variant, std::string> const Scara::s_id{
    {LINEAR_AXIS_FLANGE, "Scara_LinearAxisFlange"}, {LINEAR_AXIS_BASE, "Scara_LinearAxisBase"}};
std::map<Scara::Variant, std::string> const Scara::s_name{
    {LINEAR_AXIS_FLANGE, "Scara (Linear axis at flange)"}, {LINEAR_AXIS_BASE, "Scara (Linear axis at base)"}};
std::map<Scara::Variant, std::string> const Scara::s_filenameKey{
    {LINEAR_AXIS_FLANGE, "linearAxisFlange"}, {LINEAR_AXIS_BASE, "linearAxisBase"}};

namespace {

constexpr char const* IMAGE_PATH = "$DIDU/assets/joint_transformations/scara/";
constexpr char const* GROUP_GEOMETRY = "geometry";
constexpr char const* GROUP_COUPLING = "axes_coupling";
constexpr double ACOS_TOL = 1e-10;
constexpr double ELBOW_TOL = 1e-5;
constexpr double TIE_NUDGE = 1e-6;

struct AxisRow {
  char const* name;
  char const* description;
  char const* picture;
  AxisType type;
  bool mandatory;
};

constexpr AxisRow s_axes[] = {
    {"Rot1", "First rotational axis of the Scara", "_axes.svg#id_Rot1", AXIS_TYPE_ROTATIONAL, true},
    {"Rot2", "Rotational axis in the elbow of the Scara", "_axes.svg#id_Rot2", AXIS_TYPE_ROTATIONAL, true},
    {"Rot3", "Rotational axis for orientation in the flange of the Scara", "_axes.svg#id_Rot3",
     AXIS_TYPE_ROTATIONAL, false},
    {"Lin1", "Vertical linear axis", "_axes.svg#id_Lin1", AXIS_TYPE_LINEAR, false},
};

struct ParamRow {
  char const* name;
  char const* group;
  char const* subGroup;
  char const* description;
  char const* picture;
  char const* docuSuffix;
  bool extraFlag;
};

constexpr ParamRow s_params[] = {
    {"l1", GROUP_GEOMETRY, "Arm lengths", "Measured length between the shoulder node and the elbow node.",
     "_default_dimensions.svg#id_l1", "_geometry", true},
    {"l2", GROUP_GEOMETRY, "Arm lengths", "Measured length between the elbow node and the flange node.",
     "_default_dimensions.svg#id_l2", "_geometry", true},
    {"l3", GROUP_GEOMETRY, "Height offsets", "Measured height of the shoulder node.", "_full_dimensions.svg#id_l3",
     "_geometry", false},
    {"l4", GROUP_GEOMETRY, "Height offsets", "Measured height between the shoulder node and the elbow node.",
     "_full_dimensions.svg#id_l4", "_geometry", false},
    {"l5", GROUP_GEOMETRY, "Height offsets", "Measured height between the elbow node and the flange node.",
     "_full_dimensions.svg#id_l5", "_geometry", false},
    {"cRot3Lin1", GROUP_COUPLING, "Coupling factors",
     "Coupling factor between Rot3 and linear Z-axis Lin1: Movement of z axis in specified unit when rotating by 1 "
     "degree",
     "_axes_coupling.svg#id_cRot3Lin1", "_coupling", false},
};

Eigen::Quaterniond rz(double a) { return Eigen::Quaterniond(std::cos(0.5 * a), 0.0, 0.0, std::sin(0.5 * a)); }

void record(JntTrafoResult& first, JntTrafoResult r) {
  if (isFailure(r) && !isFailure(first)) {
    first = r;
  }
}

// Required double, taken as configured (validateCfg checks the range); a
// value that is not finite would make every pose NaN.
JntTrafoResult readLength(ParamValues const& params, char const* name, double& member) {
  ParamValue v;
  JntTrafoResult const r = ph::findParameter(params, GROUP_GEOMETRY, name, v);
  if (r != JNT_TRAFO_OK) {
    return r;
  }
  double const* d = std::get_if<double>(&v);
  if (d == nullptr) {
    return JNT_TRAFO_WRONG_TYPE;
  }
  if (!std::isfinite(*d)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  member = *d;
  return JNT_TRAFO_OK;
}

// Optional double, default 0; must be finite.
JntTrafoResult readOptional(ParamValues const& params, char const* group, char const* name, double& member) {
  ParamValue v;
  if (ph::findParameter(params, group, name, v) != JNT_TRAFO_OK) {
    member = 0.0;
    return JNT_TRAFO_OK;
  }
  double const* d = std::get_if<double>(&v);
  if (d == nullptr) {
    return JNT_TRAFO_WRONG_TYPE;
  }
  if (!std::isfinite(*d)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  member = *d;
  return JNT_TRAFO_OK;
}

// Joint values, targets and references are taken as they come; only a value
// that is not finite is refused, as it would make every result NaN.
template <typename... T>
bool finite(T... v) {
  return (std::isfinite(v) && ...);
}

// A coordinate beyond twice the summed arm lengths puts the target so far out
// that the elbow cosine would exceed 7: out of reach, decided before the
// squares of the coordinates are formed (they could overflow).
double farBound(double l1, double l2) { return 2.0 * (std::fabs(l1) + std::fabs(l2)); }

// [-1, 1] valid; up to tol beyond it clamped to +-1; beyond that or NaN invalid.
bool acosArgument(double& arg, double tol) {
  // NaN must not become a valid -1.
  if (std::isnan(arg)) {
    return false;
  }
  if (arg >= -1.0 && arg <= 1.0) {
    return true;
  }
  if (arg > 1.0 + tol || arg < -(1.0 + tol)) {
    return false;
  }
  arg = arg > 0.0 ? 1.0 : -1.0;
  return true;
}

// Five frames of the chain, written by getJointsFwd.
constexpr std::uint64_t JOINT_POSES = 5;

// The capability table: after construction, or after init with the
// optional joints as assigned.
void setCapabilities(CapabilityMap& caps, bool initialised, bool hasRot3, bool hasLin1) {
  if (!initialised) {
    caps[POS_CAP_FWD] = cmd::PosCap::POS_3D;
    caps[ORI_CAP_FWD] = cmd::OriCap::ORI_1D_Z;
    caps[JOINT_POSES_PER_CHAIN] = std::uint64_t{3};
  } else {
    caps[POS_CAP_FWD] = hasLin1 ? cmd::PosCap::POS_3D : cmd::PosCap::POS_XY;
    caps[ORI_CAP_FWD] = hasRot3 ? cmd::OriCap::ORI_1D_Z : cmd::OriCap::NO_ORI;
    caps[JOINT_POSES_PER_CHAIN] = JOINT_POSES;
  }
  caps[POS_CAP_BWD] = cmd::PosCap::NO_POS;
  caps[ORI_CAP_BWD] = cmd::OriCap::NO_ORI;
  caps[VALUE_4] = std::uint64_t{0};
  caps[KIN_CHAINS] = std::uint64_t{1};
}

}  // namespace

Scara::Scara(Variant variant) : m_variant(variant) {
  std::string const& key = s_filenameKey.at(variant);
  m_id = s_id.at(variant);
  auto picture = [&](char const* suffix) { return std::string(IMAGE_PATH) + "scara_" + key + suffix; };
  auto docu = [&](char const* suffix) { return std::string(DOCU_LINK) + m_id + suffix; };

  m_trafoDescription.name = s_name.at(variant);
  m_trafoDescription.description = "Joint transformation for Scara kinematics.";
  m_trafoDescription.image = picture("_overview.png");
  m_trafoDescription.docuLink = docu("");
  m_trafoDescription.version = "1.0.0";
  m_trafoDescription.icon = picture("_icon.svg");
  m_trafoDescription.properties.emplace("TrafoGroup", std::string("Scara"));

  std::size_t const paramCount = variant == LINEAR_AXIS_FLANGE ? 6 : 5;
  for (std::size_t i = 0; i < paramCount; ++i) {
    ParamRow const& row = s_params[i];
    CfgParamDescription p;
    p.name = row.name;
    p.description = row.description;
    p.image = picture(row.picture);
    p.docuLink = docu(row.docuSuffix);
    p.group = row.group;
    p.unitObjType = UNIT_OBJ_LINEAR;
    p.unitValueType = UnitValueType::POSITION;
    p.varType = CFG_VAR_DOUBLE;
    p.extraFlag = row.extraFlag;
    p.subGroup = row.subGroup;
    m_paramDescription.parameters.push_back(std::move(p));
  }
  for (AxisRow const& row : s_axes) {
    RequiredAxis a;
    a.name = row.name;
    a.description = row.description;
    a.image = picture(row.picture);
    a.docuLink = docu("_joints");
    a.axisType = row.type;
    a.mandatory = row.mandatory;
    m_paramDescription.requiredAxes.push_back(std::move(a));
  }
  setCapabilities(m_capabilities, false, false, false);
}

IJointTrafo* Scara::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new Scara(m_variant);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

JntTrafoResult Scara::init(ParamValues const& params) {
  JntTrafoResult first = JNT_TRAFO_OK;
  record(first, readLength(params, "l1", m_l1));
  record(first, readLength(params, "l2", m_l2));
  record(first, readOptional(params, GROUP_GEOMETRY, "l3", m_l3));
  record(first, readOptional(params, GROUP_GEOMETRY, "l4", m_l4));
  record(first, readOptional(params, GROUP_GEOMETRY, "l5", m_l5));
  if (m_variant == LINEAR_AXIS_FLANGE) {
    record(first, readOptional(params, GROUP_COUPLING, "cRot3Lin1", m_cRot3Lin1));
  }
  auto const& axes = m_paramDescription.requiredAxes;
  record(first, ph::resolveAxisIndex(params, axes[0].name, m_idxRot1));
  record(first, ph::resolveAxisIndex(params, axes[1].name, m_idxRot2));
  // Rot3 and Lin1 may stay unassigned; one assigned beyond the pose's axes
  // is refused rather than taken as unassigned.
  JntTrafoResult const rot3 = ph::resolveAxisIndex(params, axes[2].name, m_idxRot3);
  JntTrafoResult const lin1 = ph::resolveAxisIndex(params, axes[3].name, m_idxLin1);
  m_hasRot3 = rot3 == JNT_TRAFO_OK;
  m_hasLin1 = lin1 == JNT_TRAFO_OK;
  for (JntTrafoResult const r : {rot3, lin1}) {
    if (r == JNT_TRAFO_OUT_OF_RANGE) {
      record(first, r);
    }
  }
  setCapabilities(m_capabilities, true, m_hasRot3, m_hasLin1);
  return first;
}

JntTrafoResult Scara::validateCfg(ParamValues const& params, IDiagCollector& diag) const {
  JntTrafoResult running = ph::checkForUnknownParameters(params, m_paramDescription.parameters, diag);
  double value = 0.0;
  (void)ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, "l1", value, running, diag, false);
  (void)ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, "l2", value, running, diag, false);
  // Heights and the coupling: any double, negative ones included.
  for (char const* name : {"l3", "l4", "l5"}) {
    (void)ph::findOptionalParameterWithDiag<double>(params, GROUP_GEOMETRY, name, value, 0.0, running, diag);
  }
  if (m_variant == LINEAR_AXIS_FLANGE) {
    (void)ph::findOptionalParameterWithDiag<double>(params, GROUP_COUPLING, "cRot3Lin1", value, 0.0, running, diag);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, m_paramDescription.requiredAxes, diag);
  if (running == JNT_TRAFO_OUT_OF_RANGE || running == JNT_TRAFO_UNKNOWN_PARAM || running == JNT_TRAFO_WRONG_TYPE) {
    return running;
  }
  return axes;
}

JntTrafoResult Scara::cmdInit(double const* jointPositions, std::vector<CmdInitAddInfo> const&,
                              CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return JNT_TRAFO_PARAM_MISSING;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    local.values[i] = jointPositions[i];
  }
  return JNT_TRAFO_OK;
}

bool Scara::isAcosArgumentValidRange(double& arg, double tol) const { return acosArgument(arg, tol); }

JntTrafoResult Scara::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, CmdLocalData&) const {
  double const j1 = joints.addAxes[m_idxRot1];
  double const j2 = joints.addAxes[m_idxRot2];
  double const j3 = m_hasRot3 ? joints.addAxes[m_idxRot3] : 0.0;
  double const jl = m_hasLin1 ? joints.addAxes[m_idxLin1] : 0.0;
  if (!finite(j1, j2, j3, jl)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  double const q1 = j1 * DEG_TO_RAD;
  double const q2 = j2 * DEG_TO_RAD;
  double const q3 = m_hasRot3 ? j3 * DEG_TO_RAD : 0.0;
  double const x = std::fma(m_l1, std::cos(q1), m_l2 * std::cos(q1 + q2));
  double const y = std::fma(m_l1, std::sin(q1), m_l2 * std::sin(q1 + q2));
  cart.pos.x() = x;
  cart.pos.y() = y;
  if (m_hasLin1) {
    cart.pos.z() = ((jl + m_l3) + m_l4) + m_l5;
  }
  if (m_hasRot3) {
    cart.ori = rz((q3 + q1) + q2);
    if (m_hasLin1) {
      cart.pos.z() += (q3 * RAD_TO_DEG) * m_cRot3Lin1;
    }
  }
  cart.addAxes[m_idxRot1] = 0.0;
  cart.addAxes[m_idxRot2] = 0.0;
  if (m_hasRot3) {
    cart.addAxes[m_idxRot3] = 0.0;
  }
  if (m_hasLin1) {
    cart.addAxes[m_idxLin1] = 0.0;
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult Scara::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData& local,
                               cmd::AxisInfo const* info) const {
  // Without an arm length (init not done, or a length of 0) the elbow
  // equation divides by zero: refuse instead of producing NaN joints.
  if (m_l1 == 0.0 || m_l2 == 0.0) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  double const x = cart.pos.x();
  double const y = cart.pos.y();
  // A coordinate that is not a number would make the elbow cosine NaN, which
  // the range test cannot refuse; an infinite one is merely out of reach.
  if (std::isnan(x) || std::isnan(y)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  double const far = farBound(m_l1, m_l2);
  if (std::fabs(x) > far || std::fabs(y) > far) {
    return JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double c = (((x * x + y * y) - m_l1 * m_l1) - m_l2 * m_l2) / (2.0 * m_l1 * m_l2);
  if (!acosArgument(c, ACOS_TOL)) {
    return JNT_TRAFO_TARGET_UNREACHABLE;
  }

  double const z = m_hasLin1 ? cart.pos.z() : 0.0;
  if (!finite(z)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  if (m_hasRot3 && !allFinite(cart.ori)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  auto reference = [&](std::uint32_t idx) {
    if (info != nullptr && info[idx] == cmd::AxisInfo::TRAFO_META_HINT) {
      return cart.addAxes[idx];
    }
    return local.values[idx];
  };
  double const r1 = reference(m_idxRot1);
  double const r2 = reference(m_idxRot2);
  double const r3 = m_hasRot3 ? reference(m_idxRot3) : 0.0;
  if (!finite(r1, r2, r3)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }

  double const theta = std::acos(c);
  double const beta = std::atan2(m_l2 * std::sin(theta), m_l1 + c * m_l2);
  double const gamma = std::atan2(y, x);

  double phi = 0.0;
  // Without a vector part (no turn) the angle stays 0.
  if (m_hasRot3 && (cart.ori.x() != 0.0 || cart.ori.y() != 0.0 || cart.ori.z() != 0.0)) {
    Eigen::Quaterniond const& q = cart.ori;
    double n = vectorPartNorm(q.vec());
    if (n != 0.0) {
      double const angle = 2.0 * std::atan2(n, std::fabs(q.w()));
      if (q.w() < 0.0) {
        n = -n;
      }
      phi = angle * (q.z() / n);
    }
  }
  double const zLin = ((z - m_l3) - m_l4) - m_l5;
  double const s = std::sin(r2 * DEG_TO_RAD);

  // Moves a value by whole turns next to its reference; an exact half turn
  // lands at the reference minus 180.
  auto toReference = [](double ref, double value) {
    return Modulo::calcShortestWay(ref, value + TIE_NUDGE, 360.0) - TIE_NUDGE;
  };
  // Elbow k = -1 unless the reference's sine is above the tolerance, k = +1
  // unless it is below minus the tolerance; the second replaces the first
  // only when nearer by more than 1e-6.
  bool taken = false;
  double best = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double b3 = 0.0;
  for (double const k : {-1.0, 1.0}) {
    if ((k < 0.0 && s > ELBOW_TOL) || (k > 0.0 && s < -ELBOW_TOL)) {
      continue;
    }
    double const q1 = (gamma - k * beta) * RAD_TO_DEG;
    double const q2 = (k * theta) * RAD_TO_DEG;
    double const q3 = m_hasRot3 ? (phi * RAD_TO_DEG - q1) - q2 : 0.0;
    double const q1r = toReference(r1, q1);
    double const q2r = toReference(r2, q2);
    double const q3r = toReference(r3, q3);
    double const d = std::sqrt(((q2r - r2) * (q2r - r2) + (q1r - r1) * (q1r - r1)) + (q3r - r3) * (q3r - r3));
    if (!taken || d + 1e-6 < best) {
      taken = true;
      best = d;
      b1 = q1r;
      b2 = q2r;
      b3 = q3r;
    }
  }

  joints.addAxes[m_idxRot1] = b1;
  joints.addAxes[m_idxRot2] = b2;
  if (m_hasRot3) {
    joints.addAxes[m_idxRot3] = b3;
  }
  if (m_hasLin1) {
    joints.addAxes[m_idxLin1] = m_hasRot3 ? zLin - m_cRot3Lin1 * b3 : zLin;
  }
  joints.pos.x() = 0.0;
  joints.pos.y() = 0.0;
  if (m_hasLin1) {
    joints.pos.z() = 0.0;
  }
  if (m_hasRot3) {
    joints.ori = Eigen::Quaterniond::Identity();
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult Scara::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                   std::uint64_t posesPerChain) const {
  auto const chainsCap = std::get_if<std::uint64_t>(&m_capabilities.at(KIN_CHAINS));
  auto const posesCap = std::get_if<std::uint64_t>(&m_capabilities.at(JOINT_POSES_PER_CHAIN));
  // Five poses are always written: an array sized by the capability of an
  // object before init (3) would be overrun, so such a call is refused too.
  if (poses == nullptr || chainsCap == nullptr || posesCap == nullptr || chains != *chainsCap ||
      posesPerChain != *posesCap || posesPerChain != JOINT_POSES) {
    return JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  double const q1 = joints.addAxes[m_idxRot1] * DEG_TO_RAD;
  double const q2 = joints.addAxes[m_idxRot2] * DEG_TO_RAD;
  double const q3 = joints.addAxes[m_idxRot3] * DEG_TO_RAD;
  double const lin = m_hasLin1 ? joints.addAxes[m_idxLin1] : 0.0;
  Eigen::Quaterniond const r3 = m_hasRot3 ? rz(q3) : Eigen::Quaterniond::Identity();
  double const coupling = (m_hasRot3 && m_hasLin1) ? joints.addAxes[m_idxRot3] * m_cRot3Lin1 : 0.0;
  Eigen::Quaterniond const id = Eigen::Quaterniond::Identity();
  if (m_variant == LINEAR_AXIS_FLANGE) {
    poses[0] = {Eigen::Vector3d(0, 0, m_l3), rz(q1)};
    poses[1] = {Eigen::Vector3d(m_l1, 0, m_l4), rz(q2)};
    poses[2] = {Eigen::Vector3d(m_l2, 0, lin + coupling), id};
    poses[3] = {Eigen::Vector3d(0, 0, m_l5), r3};
    poses[4] = {Eigen::Vector3d(0, 0, 0), id};
  } else {
    poses[0] = {Eigen::Vector3d(0, 0, m_l3 + lin), id};
    poses[1] = {Eigen::Vector3d(0, 0, 0), rz(q1)};
    poses[2] = {Eigen::Vector3d(m_l1, 0, m_l4), rz(q2)};
    poses[3] = {Eigen::Vector3d(m_l2, 0, m_l5), r3};
    poses[4] = {Eigen::Vector3d(0, 0, 0), id};
  }
  return JNT_TRAFO_OK;
}

}  // namespace motion::core::joint_trafo
