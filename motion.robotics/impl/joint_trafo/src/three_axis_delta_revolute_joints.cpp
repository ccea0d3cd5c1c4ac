/*
 * Converts between the three rotary axes of a delta robot and the position of its moving platform,
 * leaving orientation alone. init loads the four lengths and the axis indices and sets
 * m_geometryValid, which the transformations test before calculating. Going forward, the joint
 * angles give three elbows, and the platform is the point at lower arm length from all of them.
 * Going backward, each arm is solved on its own, and the elbows are then recomputed to check the
 * side on which the platform lies. getJointsFwd reuses the forward steps and adds the elbow
 * angles.
 */
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
using Delta3 = ThreeAxisDeltaRevoluteJoints;
using trafo_rules::record;

namespace {

constexpr char const* ID = "Delta_ThreeAxisRotational";
// Shoulder, elbow, platform joint and platform centre of one arm; getJointsFwd writes exactly
// these four per chain.
constexpr std::uint64_t JOINT_POSES = 4;
constexpr std::uint64_t CHAINS = 3;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "delta/";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + "Delta_ThreeAxisRotational";
// Used on plain lengths, squared lengths and cosines alike, so its meaning depends on the
// comparison.
constexpr double EPS = 1e-6;
constexpr double LENGTH_MIN = 2e-6;
constexpr double LENGTH_MAX = linkage::SQUARE_SAFE_LENGTH;

struct ParamRow {
  char const* name;
  char const* subGroup;
  char const* description;
};

// The row order matters: init pairs row i with the members m_l1 to m_l4, and validateCfg addresses
// the lengths by the same index.
constexpr ParamRow PARAMS[] = {
    {"l1", "Fixed platform radius", "Radius of the fixed platform of the delta robot."},
    {"l2", "Arm lengths", "Length of the link between the fixed platform and the elbow of the delta robot."},
    {"l3", "Arm lengths", "Length of the link between the elbow and the moving platform of the delta robot."},
    {"l4", "Moving platform radius", "Radius of the moving platform of the delta robot."},
};

char const* const AXES[3] = {"Rot1", "Rot2", "Rot3"};
char const* const AXIS_TEXTS[3] = {"The first rotation axis", "The second rotation axis", "The third rotation axis"};

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const Delta3::s_trafoDescription = [] {
  jt::TrafoDescription t;
  t.name = "Three-axis delta robot with revolute joints";
  t.description = "Joint transformation for a three-axis delta robot with revolute joints";
  t.image = IMAGE_PATH + "3d_revolute_delta.png";
  t.docuLink = TRAFO_DOCU;
  t.version = TRAFO_VERSION;
  t.icon = IMAGE_PATH + "3d_revolute_delta_icon.svg";
  t.properties.emplace("TrafoGroup", std::string("Delta"));
  return t;
}();

std::vector<jt::CfgParamDescription> const Delta3::s_paramDescription = [] {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    params.push_back(trafo_rules::geometryParameter(IMAGE_PATH + "3d_revolute_delta_dimensions.svg",
                                                    TRAFO_DOCU, GROUP_GEOMETRY, row.name, row.description,
                                                    row.subGroup, false, true));
  }
  return params;
}();

std::vector<jt::RequiredAxis> const Delta3::s_requiredAxes = [] {
  std::vector<jt::RequiredAxis> axes;
  for (int k = 0; k < 3; ++k) {
    axes.push_back(trafo_rules::requiredAxis(IMAGE_PATH + "3d_revolute_delta_arms.svg", TRAFO_DOCU,
                                             AXES[k], AXIS_TEXTS[k], jt::AXIS_TYPE_ROTATIONAL));
  }
  return axes;
}();

// Built from the two lists above, so it has to follow them.
jt::CfgAllParamDescription const Delta3::s_allParamDescription{s_paramDescription, s_requiredAxes};

// No orientation is announced in either direction, in line with fwdTrafo and bwdTrafo, which write
// positions and axis values but no orientation.
jt::CapabilityMap const Delta3::s_allCapabilities{
    {jt::POS_CAP_FWD, cmd::PosCap::POS_3D}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
    {jt::ORI_CAP_FWD, cmd::OriCap::NO_ORI}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
    {jt::VALUE_4, std::uint64_t{0}},       {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
    {jt::KIN_CHAINS, CHAINS}};

char const* Delta3::getID() const { return ID; }

jt::IJointTrafo* Delta3::createNew() const { return new (std::nothrow) ThreeAxisDeltaRevoluteJoints(); }

// Loads all lengths and indices before returning, even when one of them fails. The usability of
// the geometry is kept in m_geometryValid, so later calls refuse to calculate when this result was
// ignored.
JntTrafoResult Delta3::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  double* const members[] = {&m_l1, &m_l2, &m_l3, &m_l4};
  for (int i = 0; i < 4; ++i) {
    trafo_rules::readDouble(params, GROUP_GEOMETRY, PARAMS[i].name, *members[i], first);
  }
  // Only what the cycle's maths cannot take: the arm lengths are divisors,
  // and beyond SQUARE_SAFE_LENGTH a square would overflow. The
  // platform radii only shift the shoulders.
  m_geometryValid = true;
  for (double const* m : members) {
    // The finite test is needed on its own, because a NaN compares false with the limit and would
    // slip through.
    if (!std::isfinite(*m) || std::fabs(*m) > LENGTH_MAX) {
      m_geometryValid = false;
    }
  }
  if (std::fabs(m_l2) < LENGTH_MIN || std::fabs(m_l3) < LENGTH_MIN) {
    m_geometryValid = false;
  }
  for (int k = 0; k < 3; ++k) {
    JntTrafoResult const r = ph::resolveAxisIndex(params, AXES[k], m_idx[k]);
    record(first, r == jt::JNT_TRAFO_OK || r == jt::JNT_TRAFO_OUT_OF_RANGE ? r : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  }
  // After the steps of the parameter set: their failures come first.
  if (!m_geometryValid) {
    record(first, jt::JNT_TRAFO_OUT_OF_RANGE);
  }
  return first;
}

// Copies the complete axis array, not just the three assigned axes, so jointPositions must point
// to as many values as the local data holds.
JntTrafoResult Delta3::cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                               jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  // The start values may lie in the local data itself.
  std::memmove(local.values.data(), jointPositions, sizeof(local.values));
  return jt::JNT_TRAFO_OK;
}

bool Delta3::jointsFinite(cmd::KinPose const& joints) const {
  return std::all_of(m_idx.begin(), m_idx.end(), [&](std::uint32_t i) { return std::isfinite(joints.addAxes[i]); });
}

// Uses the difference of the platform radii as shoulder distance. Moving each arm inward by l4
// shrinks the moving platform to a point, so the three lower arms meet in a single position: l1 =
// 200 and l4 = 50 leave 150.
void Delta3::calculateShoulderElbowPositions(cmd::KinPose const& joints, Points& shoulders, Points& elbows) const {
  for (int k = 0; k < 3; ++k) {
    linkage::deltaArm(m_l1 - m_l4, m_l2, m_phi[k] * DEG_TO_RAD, joints.addAxes[m_idx[k]] * DEG_TO_RAD, shoulders[k],
                      elbows[k]);
  }
}

// Intersects three spheres of radius l3 around the elbows, in a frame with its origin at e[0] and
// its x axis towards e[1]. For elbows at (0, 0, 0), (6, 0, 0) and (0, 8, 0) with l3 = 13, x is 3,
// y is 4 and z is 12, and the result is (3, 4, -12). Coinciding or collinear elbows are reported
// as unreachable.
JntTrafoResult Delta3::findFlangePosition(Points const& e, Eigen::Vector3d& point) const {
  Eigen::Vector3d const e21 = e[1] - e[0];
  Eigen::Vector3d const e31 = e[2] - e[0];
  double const d = e21.norm();
  if (d < EPS) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Eigen::Vector3d const ex = e21 / d;
  double const i = ex.dot(e31);
  Eigen::Vector3d const v = e31 - i * ex;
  double const vn2 = v.squaredNorm();
  // For exactly collinear elbows v stays zero instead of being divided by zero; j is then 0 and
  // the next test rejects the pose.
  Eigen::Vector3d const ey = vn2 > 0.0 ? Eigen::Vector3d(v / std::sqrt(vn2)) : v;
  double const j = ey.dot(e31);
  if (std::fabs(j) < EPS) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // Equal radii place the solution on the plane halfway between the first two elbows.
  double const x = 0.5 * d;
  double const y = (e31.squaredNorm() - d * i) / (2.0 * j);
  double const z2 = m_l3 * m_l3 - x * x - y * y;
  // A slightly negative square is taken as rounding and becomes z = 0 below, where the point lies
  // in the elbow plane. Anything lower means the lower arms cannot meet.
  if (z2 < -EPS) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double const z = z2 < 0.0 ? 0.0 : std::sqrt(z2);
  Eigen::Vector3d const ez = ex.cross(ey);
  // The spheres meet in two mirrored points. Subtracting z picks the one against the direction of
  // ex cross ey, the same side that isValidBwdSolution demands.
  point = e[0] + x * ex + y * ey - z * ez;
  return jt::JNT_TRAFO_OK;
}

// All three arms have to pass the check with their own direction and joint angle; one failure
// rejects the position.
bool Delta3::isValidFwdSolution(cmd::KinPose const& joints, Points const& elbows, Eigen::Vector3d const& p) const {
  for (int k = 0; k < 3; ++k) {
    if (!linkage::deltaLowerArmAlongSwing(p, elbows[k], m_phi[k] * DEG_TO_RAD, joints.addAxes[m_idx[k]] * DEG_TO_RAD,
                                          EPS)) {
      return false;
    }
  }
  return true;
}

// The triple product is negative when p lies against the normal of the elbow triangle, the side
// findFlangePosition chooses. Without this test, bwdTrafo could return angles that fwdTrafo maps
// to the mirrored point. EPS admits a platform lying in the elbow plane.
bool Delta3::isValidBwdSolution(Points const& e, Eigen::Vector3d const& p) const {
  return (p - e[0]).dot((e[1] - e[0]).cross(e[2] - e[0])) <= EPS;
}

// Writes to cart only after the position has been found and checked. The entries of the three
// robot axes are then cleared, while cart.ori stays as it was.
JntTrafoResult Delta3::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, jt::CmdLocalData& /*local*/) const {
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
  cart.pos = p;
  for (std::uint32_t i : m_idx) {
    cart.addAxes[i] = 0.0;
  }
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Delta3::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& /*local*/,
                                cmd::AxisInfo const* /*info*/) const {
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(cart.pos(i))) {
      return jt::JNT_TRAFO_OUT_OF_RANGE;
    }
  }
  double const X = cart.pos.x();
  double const Y = cart.pos.y();
  double const Z = cart.pos.z();
  // Arm by arm into the output: when an arm fails, the joints of the arms
  // before it are already written.
  for (int k = 0; k < 3; ++k) {
    double const phi = m_phi[k] * DEG_TO_RAD;
    // Turns the target by -phi into the arm's frame, where xp points outward along the arm and yp
    // sideways. For phi = 90 degrees the point (0, 100) becomes xp = 100, yp = 0.
    double const xp = std::cos(phi) * X + std::sin(phi) * Y;
    // With l3 = 500 and yp = 300, m below is 160000, so the lower arm acts in the arm plane like
    // one of length 400.
    double const yp = -std::sin(phi) * X + std::cos(phi) * Y;
    // Squared share of the lower arm in the arm plane; the rest lies along y'.
    double const m = m_l3 * m_l3 - yp * yp;
    double theta = 0.0;
    if (!linkage::deltaArmAngle(xp - (m_l1 - m_l4), Z, m_l2, m, EPS, theta)) {
      return jt::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    joints.addAxes[m_idx[k]] = theta;
  }
  Points s;
  Points e;
  // Works on the angles just written, so the check covers what the caller receives. A rejection
  // here leaves all three of them in the output.
  calculateShoulderElbowPositions(joints, s, e);
  if (!isValidBwdSolution(e, cart.pos)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  joints.pos = Eigen::Vector3d::Zero();
  return jt::JNT_TRAFO_OK;
}

// Derives for each arm the bend at the elbow and the sideways swing of the lower arm, in radians.
// It divides by l2 and l3, so the caller has to test m_geometryValid first.
JntTrafoResult Delta3::computeBetasGammas(cmd::KinPose const& joints, Points const& /*shoulders*/,
                                          Points const& elbows, std::array<double, 3>& betas,
                                          std::array<double, 3>& gammas) const {
  Eigen::Vector3d p;
  JntTrafoResult const r = findFlangePosition(elbows, p);
  if (r != jt::JNT_TRAFO_OK) {
    return r;
  }
  if (!isValidFwdSolution(joints, elbows, p)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double const a0 = m_l1 - m_l4;
  for (int k = 0; k < 3; ++k) {
    Eigen::AngleAxisd const back(-m_phi[k] * DEG_TO_RAD, Eigen::Vector3d::UnitZ());
    // In the arm frame the reduced shoulder lies at (a0, 0, 0).
    Eigen::Vector3d const sp(a0, 0.0, 0.0);
    Eigen::Vector3d const ep = back * elbows[k];
    Eigen::Vector3d const pp = back * p;
    // Projects the platform point onto the arm plane, so that shoulder, elbow and q form a flat
    // triangle and the sideways part is left to gamma.
    Eigen::Vector3d const q(pp.x(), 0.0, pp.z());
    double const a = (ep - q).norm();
    double const x = (sp - q).norm();
    // A lower arm standing straight across the arm plane has no direction within it, and the
    // division below would fail.
    if (a < EPS) {
      return jt::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    // Law of cosines at the elbow. With l2 = 3, a = 4 and x = 5 the cosine is 0 and beta is 90
    // degrees; with x = 7 it is -1 and beta is 0, the stretched arm.
    double c = (m_l2 * m_l2 + a * a - x * x) / (2.0 * m_l2 * a);
    double s = pp.y() / m_l3;
    if (!linkage::clampUnit(c, EPS) || !linkage::clampUnit(s, EPS)) {
      return jt::JNT_TRAFO_TARGET_UNREACHABLE;
    }
    betas[k] = M_PI - std::acos(c);
    gammas[k] = std::asin(s);
  }
  return jt::JNT_TRAFO_OK;
}

// Writes three chains of four poses one after another, each pose relative to the one before. Every
// chain ends in the same platform position with no net rotation. The array has to hold twelve
// entries, of which only the counts can be checked.
JntTrafoResult Delta3::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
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
  std::array<double, 3> betas{};
  std::array<double, 3> gammas{};
  JntTrafoResult const r = computeBetasGammas(joints, s, e, betas, gammas);
  if (r != jt::JNT_TRAFO_OK) {
    return r;
  }
  Eigen::Vector3d const ux = Eigen::Vector3d::UnitX();
  Eigen::Vector3d const uy = Eigen::Vector3d::UnitY();
  Eigen::Vector3d const uz = Eigen::Vector3d::UnitZ();
  for (int k = 0; k < 3; ++k) {
    double const phi = m_phi[k] * DEG_TO_RAD;
    double const theta = joints.addAxes[m_idx[k]] * DEG_TO_RAD;
    cmd::PoseT* chain = poses + k * posesPerChain;
    // Here the full radius l1 is used, since the chain shows the real joint positions; l4 is taken
    // off in the last pose.
    chain[0].pos = Eigen::Vector3d(m_l1 * std::cos(phi), m_l1 * std::sin(phi), 0.0);
    chain[0].ori = linkage::rotation(uz, phi) * linkage::rotation(uy, theta);
    chain[1].pos = m_l2 * ux;
    chain[1].ori = linkage::rotation(uy, betas[k]) * linkage::rotation(uz, gammas[k]);
    chain[2].pos = m_l3 * ux;
    // Undoes the swing first and then both turns about y, in reverse order of their application.
    // What remains is the turn by phi, so the offset of -l4 points along the arm and the last pose
    // removes phi.
    chain[2].ori = linkage::rotation(uz, -gammas[k]) * linkage::rotation(uy, -theta - betas[k]);
    chain[3].pos = -m_l4 * ux;
    chain[3].ori = linkage::rotation(uz, -phi);
  }
  return jt::JNT_TRAFO_OK;
}

// Gathers all diagnostics before deciding on the return value: an axis assignment failure comes
// first, then a parameter failure. The combination of lengths is judged only when both have
// passed.
JntTrafoResult Delta3::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  double l[4]{};
  for (int i = 0; i < 4; ++i) {
    ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, PARAMS[i].name, l[i], result, diag, false);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, s_requiredAxes, diag);
  if (jt::isFailure(axes)) {
    return axes;
  }
  if (jt::isFailure(result)) {
    return result;
  }
  // Equal radii put the three reduced shoulders on one point, and equal arm lengths let the
  // platform fold back onto it, where the arm angles are undetermined. An example is l1 = l4 = 100
  // with l2 = l3 = 300; either equality alone is accepted.
  if (std::fabs(l[0] - l[3]) < EPS && std::fabs(l[1] - l[2]) < EPS) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, ph::DIAG_PARAM, ph::parameterAddress(GROUP_GEOMETRY, "l1"),
                      "Parameters 'l1'=='l4' and 'l2'== 'l3' are a bad parameter combination!");
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  return jt::JNT_TRAFO_OK;
}

}  // namespace motion::robotics::joint_trafo
