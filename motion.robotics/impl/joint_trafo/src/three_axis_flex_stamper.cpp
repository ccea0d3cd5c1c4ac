/*
 * Converts between the angles of three rotary axes and the pose of a flange that a closed linkage
 * moves in the XY plane. Forward, calculateFwd builds the linkage point by point from the two base
 * pivots, and fwdTrafo and getJointsFwd read their results from those points. Backward, bwdTrafo
 * runs the same construction on a hint to learn how the arms are bent, then solves circle
 * intersections from the flange inwards and keeps the candidate nearest the hint. init has to
 * succeed first, and cmdInit stores the start joints that serve as hint. Joint values are in
 * degrees at the interface and in radians inside.
 */
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/core/orientation/axis_angle.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "linkage_geometry.h"
#include "motion/robotics/debug_trace.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using Flex = ThreeAxisFlexStamper;
using trafo_rules::record;

namespace {

constexpr char const* ID = "FlexStamper_ThreeAxis";
// Reported through the capability map and demanded again by getJointsFwd, so a caller that sizes
// its pose array from the capabilities passes that check.
constexpr std::uint64_t JOINT_POSES = 5;
constexpr std::uint64_t CHAINS = 2;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "flex_stamper/";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + "FlexStamper_ThreeAxis";
constexpr double EPS = 1e-6;
constexpr double CIRCLE_TOL = 1e-10;
constexpr double OVERLAP = 1e-5;
constexpr double TWO_PI = 2.0 * M_PI;

struct ParamRow {
  char const* name;
  bool zeroAllowed;
  char const* description;
};

// The row order is also the index into m_l: init stores row i in m_l[i], so "l1" is m_l[0] and
// "l8" is m_l[7]. Reordering rows would silently swap lengths in the maths. zeroAllowed matters to
// validateCfg alone.
constexpr ParamRow PARAMS[] = {
    {"l1", false, "Length of the link directly connected to Rot1."},
    {"l2", false, "Length of the link connecting Rot3 and the first joint of the arm at Rot1."},
    {"l3", false,
     "Absolute distance at which the perpendicular connection of the link between Rot3 and the first joint of the "
     "arm at Rot1 is located."},
    {"l4", false, "Length of the second link of the arm at Rot2."},
    {"l5", true, "Absolute distance between Rot1 and Rot2."},
    {"l6", true, "Length of the link between Rot3 and the flange."},
    {"l7", false, "Length of the link between Rot2 and the flange."},
    {"l8", true,
     "Absolute length of the perpendicular connection of the link between Rot3 and the first joint of the arm at "
     "Rot1."},
};

char const* const AXES[3] = {"Rot1", "Rot2", "Rot3"};
char const* const AXIS_TEXTS[3] = {"The first rotation axis.", "The second rotation axis", "The third rotation axis"};

using linkage::rotationZ;
using linkage::signedAngle;

double angleOf(Eigen::Vector2d const& v) { return std::atan2(v.y(), v.x()); }

bool compatible(double x, double y) { return linkage::sameTurn(x, y, EPS); }

double isCCW(Eigen::Vector2d const& a, Eigen::Vector2d const& b, Eigen::Vector2d const& c) {
  return JointTrafoHelper::orientationIndicatorCCW(a, b, c);
}

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const Flex::s_trafoDescription = [] {
  jt::TrafoDescription t;
  t.name = "Three-axis flex stamper";
  t.description = "Joint transformation for a three-axis flex stamper.";
  t.image = IMAGE_PATH + "three_axis_flex_stamper_overview.png";
  t.docuLink = TRAFO_DOCU;
  t.version = TRAFO_VERSION;
  t.icon = IMAGE_PATH + "three_axis_flex_stamper_overview_icon.svg";
  t.properties.emplace("TrafoGroup", std::string("Other"));
  return t;
}();

std::vector<jt::CfgParamDescription> const Flex::s_paramDescription = [] {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    params.push_back(
        trafo_rules::geometryParameter(IMAGE_PATH + "three_axis_flexstamper_robot_dimensions.svg", TRAFO_DOCU,
                                       GROUP_GEOMETRY, row.name, row.description, "Arm lengths", false, true));
  }
  return params;
}();

std::vector<jt::RequiredAxis> const Flex::s_requiredAxes = [] {
  std::vector<jt::RequiredAxis> axes;
  for (int k = 0; k < 3; ++k) {
    axes.push_back(trafo_rules::requiredAxis(IMAGE_PATH + "three_axis_flexstamper_robot_axes.svg",
                                             TRAFO_DOCU, AXES[k], AXIS_TEXTS[k],
                                             jt::AXIS_TYPE_ROTATIONAL));
  }
  return axes;
}();

// Built from the two vectors above, so it has to stay below them: objects of one source file are
// constructed in the order of their definitions.
jt::CfgAllParamDescription const Flex::s_allParamDescription{s_paramDescription, s_requiredAxes};

jt::CapabilityMap const Flex::s_allCapabilities{
    {jt::POS_CAP_FWD, cmd::PosCap::POS_XY},   {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
    {jt::ORI_CAP_FWD, cmd::OriCap::ORI_1D_Z}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
    {jt::VALUE_4, std::uint64_t{0}},         {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
    {jt::KIN_CHAINS, CHAINS}};

char const* Flex::getID() const { return ID; }

// Yields null instead of throwing when the memory for the object cannot be obtained, so the result
// needs a null check. No reference to the new object is kept here.
jt::IJointTrafo* Flex::createNew() const { return new (std::nothrow) ThreeAxisFlexStamper(); }

// Goes on after a failed parameter or axis so that each is still read, but reports the first
// failure. The ratios at the end are computed only for an accepted set, because l3 divides both of
// them.
JntTrafoResult Flex::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  for (int i = 0; i < 8; ++i) {
    trafo_rules::readDouble(params, GROUP_GEOMETRY, PARAMS[i].name, m_l[i], first);
  }
  for (int k = 0; k < 3; ++k) {
    JntTrafoResult const r = ph::resolveAxisIndex(params, AXES[k], m_idx[k]);
    // Success and an index out of range pass through unchanged; other failures are reported
    // uniformly as an axis that is not assigned.
    record(first, r == jt::JNT_TRAFO_OK || r == jt::JNT_TRAFO_OUT_OF_RANGE ? r : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  }
  m_modulo = frameModulo();
  if (m_modulo == nullptr || m_modulo->calcShortestWay == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get ModuloT from Frame!");
    return JNT_TRAFO_INTERNAL_ERROR;
  }
  // Ranges are checked by validateCfg; here only what would break the maths: a non-finite length, or a zero
  // l3 (divisor of the derived ratios) or l2 (divisor when solving backwards).
  m_geometryValid = m_l[1] != 0.0 && m_l[2] != 0.0;
  for (double const l : m_l) {
    if (!std::isfinite(l)) {
      m_geometryValid = false;
    }
  }
  if (!m_geometryValid) {
    record(first, jt::JNT_TRAFO_OUT_OF_RANGE);
  }
  if (jt::isFailure(first)) {
    m_geometryValid = false;  // a refused parameter set is not used
    return first;
  }
  // Distance from B to H. The l8 link stands at right angles to the l3 stretch, so the two form a
  // right triangle: l3 = 3 and l8 = 4 give 5.
  m_bh = std::hypot(m_l[2], m_l[7]);
  m_l2ByL3 = m_l[1] / m_l[2];
  m_l8ByL3 = m_l[7] / m_l[2];
  return jt::JNT_TRAFO_OK;
}

// Accepts angles from just above -270 to +90 degrees, one full turn without its lower end, so a
// direction has a single valid angle. 180 degrees is refused while -180, the same direction,
// passes. bwdTrafo wraps its results into the same window.
bool Flex::validateAxes(double r1, double r2) const {
  auto ok = [](double r) { return r - 0.5 * M_PI <= 1e-10 && r + 1.5 * M_PI >= 1e-10; };
  return ok(r1) && ok(r2);
}

// Expects radians. The base pivots are the origin for Rot1 and (-l5, 0) for Rot2. The order is
// fixed by the geometry: B and D follow from the angles, H from B and D, C from H and B, and the
// Rot3 joint and flange from B and C. On false, some of the output points may already be written
// and must not be used.
bool Flex::calculateFwd(double r1, double r2, double r3, Eigen::Vector2d& f, Eigen::Vector2d& b, Eigen::Vector2d& c,
                        Eigen::Vector2d& d, Eigen::Vector2d& r3Joint, Eigen::Vector2d& h) const {
  double const l1 = m_l[0], l3 = m_l[2], l4 = m_l[3], l5 = m_l[4], l6 = m_l[5], l7 = m_l[6], l8 = m_l[7];
  b = l1 * Eigen::Vector2d(std::cos(r1), std::sin(r1));
  d = Eigen::Vector2d(-l5, 0.0) + l7 * Eigen::Vector2d(std::cos(r2), std::sin(r2));
  // Circles around one common centre have no distinct crossing points, so H could not be
  // determined.
  if ((b - d).norm() < OVERLAP) {
    ROBOTICS_TRACE_ERR("Flex Stamper fwdTrafo unable to be calculated, points B(%g,%g) and D(%g,%g) overlap", b.x(),
                       b.y(), d.x(), d.y());
    return false;
  }
  // H is l4 away from D and m_bh away from B. Passing a single output point takes one of the two
  // crossings, which fixes the assembly of the linkage.
  if (!JointTrafoHelper::intersectionCircleCircle(d, l4, b, m_bh, std::nullopt, h, CIRCLE_TOL, false)) {
    ROBOTICS_TRACE_ERR("Flex Stamper fwdTrafo unable to calculate H with B(%g,%g) r=%g and D(%g,%g) r=%g", b.x(), b.y(),
                       m_bh, d.x(), d.y(), l4);
    return false;
  }
  // l8 may be zero, and a circle without radius is no use for an intersection. C and H are then
  // the same point.
  if (l8 < 1e-10) {
    c = h;
  } else if (!JointTrafoHelper::intersectionCircleCircle(h, l8, b, l3, std::nullopt, c, CIRCLE_TOL, false)) {
    ROBOTICS_TRACE_ERR("Flex Stamper fwdTrafo unable to calculate C with B(%g,%g) r=%g and H(%g,%g) r=%g", b.x(), b.y(),
                       l3, h.x(), h.y(), l8);
    return false;
  }
  // The Rot3 joint lies on the line from B through C at distance l2 from B. With l2 = 6 and l3 = 2
  // the factor is 3, so the joint sits at three times the vector from B to C.
  r3Joint = b + m_l2ByL3 * (c - b);
  // Rot3 is measured against the direction from B to C, not against the X axis, so the flange
  // turns along when the first two axes move.
  double const phi = angleOf(c - b) + r3;
  f = r3Joint + l6 * Eigen::Vector2d(std::cos(phi), std::sin(phi));
  return true;
}

JntTrafoResult Flex::cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                             jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  if (!validateAxes(jointPositions[m_idx[0]] * DEG_TO_RAD, jointPositions[m_idx[1]] * DEG_TO_RAD)) {
    // NaN fails the range as well.
    ROBOTICS_TRACE_ERR("Flex Stamper cmdInit invalid angle values rot1=%g rot2=%g rot3=%g", jointPositions[m_idx[0]],
                       jointPositions[m_idx[1]], jointPositions[m_idx[2]]);
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // bwdTrafo falls back on these values, in degrees, for axes without a meta hint. The length of
  // the input is not passed in, so it must hold at least as many doubles as local.values.
  std::copy_n(jointPositions, local.values.size(), local.values.begin());
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Flex::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, jt::CmdLocalData& /*local*/) const {
  double const r1 = joints.addAxes[m_idx[0]] * DEG_TO_RAD;
  double const r2 = joints.addAxes[m_idx[1]] * DEG_TO_RAD;
  double const r3 = joints.addAxes[m_idx[2]] * DEG_TO_RAD;
  if (!usable() || !std::isfinite(r3) || !validateAxes(r1, r2)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d f, b, c, d, r3j, h;
  if (!calculateFwd(r1, r2, r3, f, b, c, d, r3j, h)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  cart.pos = Eigen::Vector3d(f.x(), f.y(), 0.0);
  // r3j lies on the ray from B through C, so with l2 and l3 of equal sign this is the same angle
  // calculateFwd used for the last link.
  cart.ori = rotationZ(angleOf(r3j - b) + r3);
  return jt::JNT_TRAFO_OK;
}

// The target fixes the Rot3 joint, which leaves up to two positions for B and, for each, up to two
// for D. Candidates bent differently from the hint are dropped, and the cheapest of the rest wins.
// joints is written only once a solution is found.
JntTrafoResult Flex::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const {
  if (!usable()) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d const f(cart.pos.x(), cart.pos.y());
  double h[3];
  for (int k = 0; k < 3; ++k) {
    std::uint32_t const i = m_idx[k];
    // The hint is chosen per axis, so values from cart and from the local data can be mixed in one
    // call.
    h[k] = ((info != nullptr && info[i] == cmd::AxisInfo::TRAFO_META_HINT) ? cart.addAxes[i] : local.values[i]) *
           DEG_TO_RAD;
  }
  if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || !std::isfinite(h[0]) || !std::isfinite(h[1]) ||
      !std::isfinite(h[2])) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(cart.ori.coeffs()(i))) {
      return jt::JNT_TRAFO_OUT_OF_RANGE;
    }
  }
  motion::core::orientation::AxisAngle aa;
  aa.initFromQuaternion(cart.ori);
  // The axis may point along -Z, so its z component supplies the sign: 30 degrees about (0, 0, -1)
  // becomes -30 degrees about +Z.
  double const psi = aa.getAngle() * DEG_TO_RAD * aa.getAxis().z();

  Eigen::Vector2d fH, bH, cH, dH, r3H, hH;
  // If the linkage cannot be closed at the hint there is no bend to compare with. The separate
  // result code tells this apart from an unreachable target.
  if (!calculateFwd(h[0], h[1], h[2], fH, bH, cH, dH, r3H, hH)) {
    return JNT_TRAFO_HINT_UNREACHABLE;
  }
  Eigen::Vector2d const o(0.0, 0.0);
  Eigen::Vector2d const p2(-m_l[4], 0.0);
  // These two indicators record to which side each arm bends in the hint pose. Comparing
  // candidates with them keeps the solution from jumping to a mirrored arm.
  double const a = isCCW(o, bH, cH);
  double const bInd = isCCW(p2, dH, hH);
  // Steps back from the flange by l6 along its orientation to reach the Rot3 joint. A flange at
  // (5, 0) with psi = 0 and l6 = 1 gives t = (4, 0).
  Eigen::Vector2d const t = f - m_l[5] * Eigen::Vector2d(std::cos(psi), std::sin(psi));
  Eigen::Vector2d bc[2];
  if (!JointTrafoHelper::intersectionCircleCircle(t, m_l[1], o, m_l[0], bc[0], bc[1], CIRCLE_TOL, false)) {
    ROBOTICS_TRACE_ERR("Flex Stamper bwdTrafo unable to calculate B with T(%g,%g) r=%g and W(%g,%g) r=%g", t.x(), t.y(),
                       m_l[1], 0.0, 0.0, m_l[0]);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  bool found = false;
  double best[3]{};
  double bestCost = 0.0;
  for (Eigen::Vector2d const& b : bc) {
    // Reverses the l2/l3 step of calculateFwd: C lies on the line from B to t, at distance l3 from
    // B.
    Eigen::Vector2d const c = b + (m_l[2] / m_l[1]) * (t - b);
    Eigen::Vector2d const cb = c - b;
    // (cb.y, -cb.x) is cb turned clockwise by 90 degrees, and the ratio scales it to length l8. cb
    // = (2, 0) with l8/l3 = 0.5 puts H one unit below C.
    Eigen::Vector2d const hp = c + m_l8ByL3 * Eigen::Vector2d(cb.y(), -cb.x());
    if (!compatible(a, isCCW(o, b, c))) {
      continue;
    }
    Eigen::Vector2d dc[2];
    // No crossing rules out this B only; the other one is still tried.
    if (!JointTrafoHelper::intersectionCircleCircle(p2, m_l[6], hp, m_l[3], dc[0], dc[1], CIRCLE_TOL, false)) {
      continue;
    }
    double t1 = angleOf(b);
    // atan2 yields -180 to 180 degrees, while the axis range ends at +90, so larger angles move
    // down one turn: 120 becomes -240. The small tolerance keeps a result of 90 degrees with
    // rounding noise from flipping to -270.
    if (t1 - 0.5 * M_PI > 1e-10) {
      t1 -= TWO_PI;
    }
    double const beta = angleOf(t - b);
    // Rot3 is not bound to one turn, so the equivalent angle is picked relative to the hint. The
    // 1e-6 is added before and taken off after, so it cancels in the result and influences only
    // where the choice between turns flips.
    double const t3 = m_modulo->calcShortestWay(h[2], psi - beta + 1e-6, TWO_PI) - 1e-6;
    for (Eigen::Vector2d const& d : dc) {
      // Besides matching the bend of the hint, D must not lie on the positive side of the line
      // from B to H. This last condition does not depend on the hint.
      if ((b - d).norm() < OVERLAP || !compatible(bInd, isCCW(p2, d, hp)) || isCCW(b, hp, d) > EPS) {
        continue;
      }
      double t2 = std::atan2(d.y(), d.x() + m_l[4]);
      if (t2 - 0.5 * M_PI > 1e-10) {
        t2 -= TWO_PI;
      }
      // The 1e-10 offsets settle ties the same way each time. With a Rot1 hint of 0, candidates at
      // -0.1 and +0.1 would cost the same; the offset makes -0.1 cheaper. For Rot2 the sign is
      // reversed, so the larger angle wins.
      double const cost = std::fabs(t1 - (h[0] - 1e-10)) + std::fabs(t2 - (h[1] + 1e-10)) + std::fabs(t3 - h[2]);
      if (!found || cost < bestCost) {
        best[0] = t1;
        best[1] = t2;
        best[2] = t3;
        bestCost = cost;
        found = true;
      }
    }
  }
  if (!found) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  for (int k = 0; k < 3; ++k) {
    joints.addAxes[m_idx[k]] = best[k] * RAD_TO_DEG;
  }
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Flex::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  double const r1 = joints.addAxes[m_idx[0]] * DEG_TO_RAD;
  double const r2 = joints.addAxes[m_idx[1]] * DEG_TO_RAD;
  double const r3 = joints.addAxes[m_idx[2]] * DEG_TO_RAD;
  if (!usable() || !std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(r3)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d f, b, c, d, r3j, h;
  if (!calculateFwd(r1, r2, r3, f, b, c, d, r3j, h)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double const l1 = m_l[0], l2 = m_l[1], l3 = m_l[2], l4 = m_l[3], l5 = m_l[4], l6 = m_l[5], l7 = m_l[6],
               l8 = m_l[7];
  Eigen::Vector2d const o(0.0, 0.0);
  Eigen::Vector2d const p2(-l5, 0.0);
  auto set = [](cmd::PoseT& p, double x, double y, Eigen::Quaterniond const& q) {
    p.pos = Eigen::Vector3d(x, y, 0.0);
    p.ori = q;
  };
  Eigen::Quaterniond const id = Eigen::Quaterniond::Identity();
  // First chain, through Rot2: each pose is relative to the one before. The first frame is turned
  // by r2 + 180 degrees, so a step of -l7 along its X axis arrives at D. The chain then passes H
  // and the Rot3 joint and ends at the flange.
  cmd::PoseT* c1 = poses;
  set(c1[0], -l5, 0.0, rotationZ(r2 + M_PI));
  set(c1[1], -l7, 0.0, rotationZ(signedAngle(p2 - d, h - d)));
  set(c1[2], l4, 0.0, rotationZ(signedAngle(d - h, b - c)));
  set(c1[3], l2 - l3, l8, rotationZ(r3));
  set(c1[4], l6, 0.0, id);
  // Second chain, through Rot1 and B to the same flange. It has one link fewer, so its last pose
  // is an identity that fills the chain up to the common length.
  cmd::PoseT* c2 = poses + posesPerChain;
  set(c2[0], 0.0, 0.0, rotationZ(r1));
  set(c2[1], l1, 0.0, rotationZ(signedAngle(o - b, c - b)));
  set(c2[2], -l2, 0.0, rotationZ(r3 + M_PI));
  set(c2[3], l6, 0.0, id);
  set(c2[4], 0.0, 0.0, id);
  return jt::JNT_TRAFO_OK;
}

// Runs through the checks without stopping, so diag can collect more than one finding. A failed
// axis assignment takes precedence over parameter failures in the returned result.
JntTrafoResult Flex::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  for (ParamRow const& row : PARAMS) {
    double v = 0.0;
    ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, row.name, v, result, diag, row.zeroAllowed);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, s_requiredAxes, diag);
  return jt::isFailure(axes) ? axes : result;
}

}  // namespace motion::robotics::joint_trafo
