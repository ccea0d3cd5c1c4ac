/*
 * Converts between two rotary joint angles and the position of a flange that a pair of arms moves
 * in the XZ plane. The moving platform is folded into the shoulders by using l1 - l4 as their
 * offset, so both lower arms can be treated as meeting in one point. Forward, the elbows follow
 * from the joints and the flange from intersecting two circles around them; backward, each arm is
 * solved alone and the pair is then checked together. init has to accept the geometry before
 * either direction gives a result. Angles are in degrees at the interface.
 */
#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "linkage_geometry.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using Delta2 = TwoAxisDeltaRevoluteJoints;
using trafo_rules::record;

namespace {

constexpr char const* ID = "Delta_TwoAxisRotational";
constexpr std::uint64_t JOINT_POSES = 4;
constexpr std::uint64_t CHAINS = 2;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "delta/";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + "Delta_TwoAxisRotational";
// One tolerance for quantities of different kinds: distances, squared lengths, a cosine and a
// cross product. Changing it shifts each of those limits at once.
constexpr double EPS = 1e-6;
constexpr double LENGTH_MIN = 2e-6;
constexpr double LENGTH_MAX = linkage::SQUARE_SAFE_LENGTH;

struct ParamRow {
  char const* name;
  char const* subGroup;
  char const* description;
  bool zeroAllowed;
};

constexpr ParamRow PARAMS[] = {
    {"l1", "Fixed platform size", "Radius of the fixed platform of the delta robot.", true},
    {"l2", "Arm lengths", "Length of the link between the fixed platform and the elbow of the delta robot.", false},
    {"l3", "Arm lengths", "Length of the link between the elbow and the moving platform of the delta robot.", false},
    {"l4", "Moving platform size", "Radius of the moving platform of the delta robot.", true},
};

char const* const AXES[2] = {"Rot1", "Rot2"};
char const* const AXIS_TEXTS[2] = {"The first rotation axis", "The second rotation axis"};

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const Delta2::s_trafoDescription = [] {
  jt::TrafoDescription t;
  t.name = "Two-axis delta robot with revolute joints";
  t.description = "Joint transformation for a two-axis delta robot with revolute joints";
  t.image = IMAGE_PATH + "2d_revolute_delta.png";
  t.docuLink = TRAFO_DOCU;
  t.version = TRAFO_VERSION;
  t.icon = IMAGE_PATH + "2d_revolute_delta_icon.svg";
  t.properties.emplace("TrafoGroup", std::string("Delta"));
  return t;
}();

std::vector<jt::CfgParamDescription> const Delta2::s_paramDescription = [] {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    params.push_back(trafo_rules::geometryParameter(IMAGE_PATH + "2d_revolute_delta_dimensions.svg",
                                                    TRAFO_DOCU, GROUP_GEOMETRY, row.name, row.description,
                                                    row.subGroup, false, true));
  }
  return params;
}();

std::vector<jt::RequiredAxis> const Delta2::s_requiredAxes = [] {
  std::vector<jt::RequiredAxis> axes;
  for (int k = 0; k < 2; ++k) {
    axes.push_back(trafo_rules::requiredAxis(IMAGE_PATH + "2d_revolute_delta_arms.svg", TRAFO_DOCU,
                                             AXES[k], AXIS_TEXTS[k], jt::AXIS_TYPE_ROTATIONAL));
  }
  return axes;
}();

jt::CfgAllParamDescription const Delta2::s_allParamDescription{s_paramDescription, s_requiredAxes};

jt::CapabilityMap const Delta2::s_allCapabilities{
    {jt::POS_CAP_FWD, cmd::PosCap::POS_ZX}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
    {jt::ORI_CAP_FWD, cmd::OriCap::NO_ORI}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
    {jt::VALUE_4, std::uint64_t{0}},       {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
    {jt::KIN_CHAINS, CHAINS}};

char const* Delta2::getID() const { return ID; }

jt::IJointTrafo* Delta2::createNew() const { return new (std::nothrow) TwoAxisDeltaRevoluteJoints(); }

JntTrafoResult Delta2::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  // Same order as the rows of PARAMS, because the loop pairs the two by index.
  double* const members[] = {&m_l1, &m_l2, &m_l3, &m_l4};
  for (int i = 0; i < 4; ++i) {
    trafo_rules::readDouble(params, GROUP_GEOMETRY, PARAMS[i].name, *members[i], first);
  }
  // Only what the cycle's maths cannot take: the arm lengths are divisors,
  // and beyond SQUARE_SAFE_LENGTH a square would overflow. The
  // platform sizes only shift the shoulders; their range is the
  // configuration check's.
  m_geometryValid = true;
  for (double const* m : members) {
    if (!std::isfinite(*m) || std::fabs(*m) > LENGTH_MAX) {
      m_geometryValid = false;
    }
  }
  // The absolute value is taken because the sign is not checked here; a positive length is
  // demanded by validateCfg.
  if (std::fabs(m_l2) < LENGTH_MIN || std::fabs(m_l3) < LENGTH_MIN) {
    m_geometryValid = false;
  }
  for (int k = 0; k < 2; ++k) {
    JntTrafoResult const r = ph::resolveAxisIndex(params, AXES[k], m_idx[k]);
    record(first, r == jt::JNT_TRAFO_OK || r == jt::JNT_TRAFO_OUT_OF_RANGE ? r : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  }
  // After the steps of the parameter set: their failures come first.
  if (!m_geometryValid) {
    record(first, jt::JNT_TRAFO_OUT_OF_RANGE);
  }
  return first;
}

JntTrafoResult Delta2::cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                               jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  // The start values may lie in the local data itself.
  std::memmove(local.values.data(), jointPositions, sizeof(local.values));
  return jt::JNT_TRAFO_OK;
}

bool Delta2::jointsFinite(cmd::KinPose const& joints) const {
  return std::all_of(m_idx.begin(), m_idx.end(), [&](std::uint32_t i) { return std::isfinite(joints.addAxes[i]); });
}

// Needs finite joints and lengths, which the callers check beforehand. bwdTrafo calls it on its
// own output to check the solved arms.
void Delta2::calculateShoulderElbowPositions(cmd::KinPose const& joints, Points& shoulders, Points& elbows) const {
  for (int k = 0; k < 2; ++k) {
    linkage::deltaArm(m_l1 - m_l4, m_l2, m_phi[k] * DEG_TO_RAD, joints.addAxes[m_idx[k]] * DEG_TO_RAD, shoulders[k],
                      elbows[k]);
  }
}

// Intersects two circles of radius l3 around the elbows: half way between them, then sideways by
// h. For elbows 6 apart along +X and l3 = 5, h2 is 25 - 9 = 16, so the point lies 4 below their
// midpoint.
JntTrafoResult Delta2::findFlangePosition(Points const& e, Eigen::Vector3d& point) const {
  Eigen::Vector3d const d = e[1] - e[0];
  double const c = d.norm();
  // Coinciding elbows define no direction between them, and the division by c would fail.
  if (c < EPS) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Eigen::Vector3d const u = d / c;
  double const h2 = m_l3 * m_l3 - 0.25 * c * c;
  // A negative value means the elbows are more than two lower arms apart. Values down to -EPS
  // count as rounding at full stretch and are treated as zero height.
  if (h2 < -EPS) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double const h = h2 < 0.0 ? 0.0 : std::sqrt(h2);
  point = e[0] + 0.5 * c * u + h * Eigen::Vector3d(u.z(), 0.0, -u.x());
  return jt::JNT_TRAFO_OK;
}

bool Delta2::isValidFwdSolution(cmd::KinPose const& joints, Points const& elbows, Eigen::Vector3d const& p) const {
  for (int k = 0; k < 2; ++k) {
    if (!linkage::deltaLowerArmAlongSwing(p, elbows[k], m_phi[k] * DEG_TO_RAD, joints.addAxes[m_idx[k]] * DEG_TO_RAD,
                                          EPS)) {
      return false;
    }
  }
  return true;
}

// The sign of the cross product tells on which side of the line between the elbows the point lies.
// With the elbows 6 apart along +X, a point 4 below gives -24 and passes, one 4 above gives +24
// and fails. This is the side findFlangePosition chooses, so both directions agree on one
// assembly.
bool Delta2::isValidBwdSolution(Points const& e, Eigen::Vector3d const& p) const {
  Eigen::Vector3d const f = e[1] - e[0];
  return f.x() * (p.z() - e[0].z()) - f.z() * (p.x() - e[0].x()) <= EPS;
}

JntTrafoResult Delta2::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, jt::CmdLocalData& /*local*/) const {
  if (!m_geometryValid || !jointsFinite(joints)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Points s;
  Points e;
  calculateShoulderElbowPositions(joints, s, e);
  Eigen::Vector3d p;
  JntTrafoResult const r = findFlangePosition(e, p);
  if (r != jt::JNT_TRAFO_OK) {
    return r;
  }
  if (!isValidFwdSolution(joints, e, p)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // Y cannot be influenced by this mechanism, so it carries NaN as a marker instead of a number
  // that could be taken for a position.
  cart.pos = Eigen::Vector3d(p.x(), std::numeric_limits<double>::quiet_NaN(), p.z());
  cart.ori = Eigen::Quaterniond::Identity();
  for (std::uint32_t i : m_idx) {
    cart.addAxes[i] = 0.0;
  }
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Delta2::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& /*local*/,
                                cmd::AxisInfo const* /*info*/) const {
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const X = cart.pos.x();
  double const Z = cart.pos.z();
  if (!std::isfinite(X) || !std::isfinite(Z)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;  // y is not used and may carry the NaN marker
  }
  // Arm by arm into the output: when the second arm fails, the first one's
  // joint is already written.
  for (int k = 0; k < 2; ++k) {
    // Projects the target onto the arm's own direction: with phi = 180 degrees, X = 10 becomes
    // -10. Both arms can then be solved with the same formula.
    double const xp = std::cos(m_phi[k] * DEG_TO_RAD) * X;
    // The whole lower arm lies in the arm plane.
    double theta = 0.0;
    if (!linkage::deltaArmAngle(xp - (m_l1 - m_l4), Z, m_l2, m_l3 * m_l3, EPS, theta)) {
      return jt::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    joints.addAxes[m_idx[k]] = theta;
  }
  Points s;
  Points e;
  // Has to follow the loop, as it reads the joints just written. Each arm was solved on its own,
  // so only now can the position of the flange relative to both elbows be tested.
  calculateShoulderElbowPositions(joints, s, e);
  if (!isValidBwdSolution(e, Eigen::Vector3d(X, 0.0, Z))) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  joints.pos = Eigen::Vector3d::Zero();
  return jt::JNT_TRAFO_OK;
}

// Computes the bend at each elbow in radians, 0 meaning a stretched arm. It repeats the flange
// search and its validity test, so getJointsFwd refuses the same poses as fwdTrafo.
JntTrafoResult Delta2::computeBetas(cmd::KinPose const& joints, Points const& shoulders, Points const& elbows,
                                    std::array<double, 2>& betas) const {
  Eigen::Vector3d p;
  JntTrafoResult const r = findFlangePosition(elbows, p);
  if (r != jt::JNT_TRAFO_OK) {
    return r;
  }
  if (!isValidFwdSolution(joints, elbows, p)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  for (int k = 0; k < 2; ++k) {
    double const x = (p - shoulders[k]).norm();
    // Law of cosines for the triangle of shoulder, elbow and flange. With l2 = 3, l3 = 4 and x = 5
    // the cosine is 0 and beta is 90 degrees; with x = 7 it is -1 and beta is 0.
    double c = (m_l2 * m_l2 + m_l3 * m_l3 - x * x) / (2.0 * m_l2 * m_l3);
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
    if (!linkage::clampUnit(c, EPS)) {
      return jt::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    betas[k] = M_PI - std::acos(c);
  }
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Delta2::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                    std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  if (!m_geometryValid || !jointsFinite(joints)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Points s;
  Points e;
  calculateShoulderElbowPositions(joints, s, e);
  std::array<double, 2> betas{};
  JntTrafoResult const r = computeBetas(joints, s, e, betas);
  if (r != jt::JNT_TRAFO_OK) {
    return r;
  }
  Eigen::Vector3d const ux = Eigen::Vector3d::UnitX();
  Eigen::Vector3d const uy = Eigen::Vector3d::UnitY();
  Eigen::Vector3d const uz = Eigen::Vector3d::UnitZ();
  for (int k = 0; k < 2; ++k) {
    double const phi = m_phi[k] * DEG_TO_RAD;
    double const theta = joints.addAxes[m_idx[k]] * DEG_TO_RAD;
    // The chains lie one after the other in the array, so the second one starts at poses[4].
    cmd::PoseT* chain = poses + k * posesPerChain;
    // Uses the full l1, not l1 - l4 as in the solving steps, because here the moving platform is a
    // link of its own at the end of the chain.
    chain[0].pos = Eigen::Vector3d(m_l1 * std::cos(phi), 0.0, 0.0);
    chain[0].ori = linkage::rotation(uz, phi) * linkage::rotation(uy, theta);
    chain[1].pos = m_l2 * ux;
    chain[1].ori = linkage::rotation(uy, betas[k]);
    chain[2].pos = m_l3 * ux;
    // Takes back both rotations about Y so that the platform stays level: theta = 30 and beta = 40
    // are followed by -70. The last pose undoes phi as well, which leaves the identity orientation
    // that fwdTrafo reports.
    chain[2].ori = linkage::rotation(uy, -theta - betas[k]);
    chain[3].pos = -m_l4 * ux;
    chain[3].ori = linkage::rotation(uz, -phi);
  }
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Delta2::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  double l[4]{};
  for (int i = 0; i < 4; ++i) {
    ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, PARAMS[i].name, l[i], result, diag,
                                      PARAMS[i].zeroAllowed);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, s_requiredAxes, diag);
  // Both results are examined before the lengths are compared, so the combination test below works
  // on values that passed their own checks.
  if (jt::isFailure(axes)) {
    return axes;
  }
  if (jt::isFailure(result)) {
    return result;
  }
  // With l1 equal to l4 both shoulder offsets are zero, and with l2 equal to l3 an arm can fold
  // back onto its shoulder. There the flange position no longer determines the joint angle.
  if (std::fabs(l[0] - l[3]) < EPS && std::fabs(l[1] - l[2]) < EPS) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, ph::DIAG_PARAM, ph::parameterAddress(GROUP_GEOMETRY, "l1"),
                      "Parameters 'l1'=='l4' and 'l2'== 'l3' are a bad parameter combination!");
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  return jt::JNT_TRAFO_OK;
}

}  // namespace motion::robotics::joint_trafo
