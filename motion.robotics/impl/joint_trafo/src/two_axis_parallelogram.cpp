/*
 * Converts between two rotary axes at a common origin and the planar flange pose of a closed
 * four-link arm. l1 leads from the origin to T and l5 to W, l3 and l4 join these at E, and the
 * flange link l2 starts at T at angle a1 to l3. init reads the parameters and sets the flags that
 * later steer alignToHints. calculateFwd is the shared core: the forward direction, the start
 * check, the frame chains and the hint pose in bwdTrafo all use it. bwdTrafo tries the mirrored
 * solutions, keeps those bent like the hint pose and returns the nearest.
 */
#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "linkage_geometry.h"
#include "motion/robotics/debug_trace.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using Para = TwoAxisParallelogram;
using trafo_rules::record;

namespace {

constexpr char const* ID = "Parallelogram_TwoAxis";
constexpr std::uint64_t JOINT_POSES = 5;
constexpr std::uint64_t CHAINS = 2;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "parallelogram/";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + "Parallelogram_TwoAxis";
// Used both for lengths and for the orientation indicators. The circle intersections take the
// tighter CIRCLE_TOL instead.
constexpr double EPS = 1e-6;
constexpr double CIRCLE_TOL = 1e-10;
constexpr double LENGTH_MIN = 2e-6;
constexpr double LENGTH_MAX = linkage::SQUARE_SAFE_LENGTH;
constexpr double TWO_PI = 2.0 * M_PI;

struct ParamRow {
  char const* name;
  bool rotational;
  bool mandatory;
  char const* subGroup;
  char const* description;
};

// The order matters: init pairs the rows by index with its member pointers, and validateCfg picks
// l1, l3, l4 and l5 by position and treats row 5 as the angle.
constexpr ParamRow PARAMS[] = {
    {"l1", false, true, "Arm lengths", "Length of the link connected to the Rot1 axis (Rot1-link)."},
    {"l2", false, true, "Flange configuration", "Length of the link connected to the flange (Flange-link)."},
    {"l3", false, true, "Arm lengths",
     "Length of the link between the end of the Rot1-link (l1) and the outer middle point."},
    {"l4", false, true, "Arm lengths",
     "Length of the link between the end of the Rot2-link (l5) and the outer middle point."},
    {"l5", false, true, "Arm lengths", "Length of the link connected to the Rot2 axis (Rot2-link)."},
    {"a1", true, false, "Flange configuration",
     "Angle of the link between Flange-link (l2) and the Rot1-link (l1) in degree."},
};

Eigen::Vector2d const& origin() {
  static Eigen::Vector2d const o(0.0, 0.0);
  return o;
}

// Positive angles turn counterclockwise: (1, 0) turned by half of pi becomes (0, 1).
Eigen::Vector2d rotate(Eigen::Vector2d const& v, double rad) {
  double const c = std::cos(rad);
  double const s = std::sin(rad);
  return {c * v.x() - s * v.y(), s * v.x() + c * v.y()};
}

using linkage::rotationZ;
using linkage::signedAngle;

bool compatible(double x, double y) { return linkage::sameTurn(x, y, EPS); }

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const Para::s_trafoDescription = [] {
  jt::TrafoDescription t;
  t.name = "Two-axis parallelogram";
  t.description = "Joint transformation for a two-axis parallelogram robot.";
  t.image = IMAGE_PATH + "2d_parallelogram_overview.png";
  t.docuLink = TRAFO_DOCU;
  t.version = TRAFO_VERSION;
  t.icon = IMAGE_PATH + "2d_parallelogram_icon.svg";
  t.properties.emplace("TrafoGroup", std::string("Parallelogram"));
  return t;
}();

std::vector<jt::CfgParamDescription> const Para::s_paramDescription = [] {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    params.push_back(trafo_rules::geometryParameter(IMAGE_PATH + "2d_parallelogram_robot_dimensions.svg",
                                                    TRAFO_DOCU, GROUP_GEOMETRY, row.name, row.description,
                                                    row.subGroup, row.rotational, row.mandatory));
  }
  return params;
}();

std::vector<jt::RequiredAxis> const Para::s_requiredAxes = [] {
  std::vector<jt::RequiredAxis> axes;
  char const* const names[2] = {"Rot1", "Rot2"};
  char const* const texts[2] = {"The first rotation axis.", "The second rotation axis"};
  for (int k = 0; k < 2; ++k) {
    axes.push_back(trafo_rules::requiredAxis(IMAGE_PATH + "2d_parallelogram_robot_axes.svg", TRAFO_DOCU,
                                             names[k], texts[k], jt::AXIS_TYPE_ROTATIONAL));
  }
  return axes;
}();

// Needs the two lists above to be built already, so it has to stay below them.
jt::CfgAllParamDescription const Para::s_allParamDescription{s_paramDescription, s_requiredAxes};

jt::CapabilityMap const Para::s_allCapabilities{
    {jt::POS_CAP_FWD, cmd::PosCap::POS_XY}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
    {jt::ORI_CAP_FWD, cmd::OriCap::NO_ORI}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
    {jt::VALUE_4, std::uint64_t{0}},       {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
    {jt::KIN_CHAINS, CHAINS}};

char const* Para::getID() const { return ID; }

jt::IJointTrafo* Para::createNew() const { return new (std::nothrow) TwoAxisParallelogram(); }

// Writes straight into the members while reading, so a failing call can leave them partly changed.
// The validity flag is therefore worked out anew from the final values.
JntTrafoResult Para::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  double* const members[] = {&m_l1, &m_l2, &m_l3, &m_l4, &m_l5, &m_a1};
  for (int i = 0; i < 6; ++i) {
    trafo_rules::readDouble(params, GROUP_GEOMETRY, PARAMS[i].name, *members[i], first);
  }
  for (auto [name, index] : {std::pair{"Rot1", &m_idxRot1}, std::pair{"Rot2", &m_idxRot2}}) {
    JntTrafoResult const r = ph::resolveAxisIndex(params, name, *index);
    // Success and an out-of-range index are passed on as they are; any other result is reported as
    // a missing axis assignment.
    record(first, r == jt::JNT_TRAFO_OK || r == jt::JNT_TRAFO_OUT_OF_RANGE ? r : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  }
  m_modulo = frameModulo();
  // alignToHints and the trace in cmdInit call through this pointer without testing it, so init
  // stops here if it cannot be had.
  if (m_modulo == nullptr || m_modulo->calcShortestWay == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get ModuloT from Frame!");
    return JNT_TRAFO_INTERNAL_ERROR;
  }
  // Only what the cycle's maths cannot take: l2 and l3 divide, and beyond
  // SQUARE_SAFE_LENGTH a square would overflow. The configuration check
  // keeps the lengths in their ranges.
  m_geometryValid = std::isfinite(m_a1);
  for (int i = 0; i < 5; ++i) {
    if (!std::isfinite(*members[i]) || std::fabs(*members[i]) > LENGTH_MAX) {
      m_geometryValid = false;
    }
  }
  if (std::fabs(m_l2) < LENGTH_MIN || std::fabs(m_l3) < LENGTH_MIN) {
    m_geometryValid = false;
  }
  if (!m_geometryValid) {
    record(first, jt::JNT_TRAFO_OUT_OF_RANGE);
  }
  if (jt::isFailure(first)) {
    m_geometryValid = false;  // a refused parameter set is not used
    return first;
  }
  // True when T and W, with both arms in the same direction, are no further apart than l3 and l4
  // can fold. The angle between the arms then cannot pass through 0. With l1 = 5, l5 = 4, l3 = 6
  // and l4 = 3 the distance is 1 but at least 3 is needed.
  m_zeroDifference = std::fabs(m_l1 - m_l5) - std::fabs(m_l3 - m_l4) < EPS;
  // True when l3 and l4 together cannot span more than l1 plus l5, so the angle between the arms
  // cannot pass through a half turn. With l1 = l5 = 5 and l3 = l4 = 4 the reach is 8, but 10 would
  // be needed.
  m_halfTurn = m_l3 + m_l4 - (m_l1 + m_l5) < EPS;
  return jt::JNT_TRAFO_OK;
}

// The callers use the result as the angle that equals b up to full turns and lies nearest to a.
double Para::sw(double a, double b) const { return m_modulo->calcShortestWay(a, b, TWO_PI); }

// Takes both angles in radians, measured from the x axis. T and W follow directly, and E is where
// the circles of l3 around T and l4 around W meet. t and w are written even on failure, fl only on
// success.
bool Para::calculateFwd(double theta1, double theta2, Eigen::Vector2d& fl, Eigen::Vector2d& e, Eigen::Vector2d& t,
                        Eigen::Vector2d& w) const {
  t = m_l1 * Eigen::Vector2d(std::cos(theta1), std::sin(theta1));
  w = m_l5 * Eigen::Vector2d(std::cos(theta2), std::sin(theta2));
  if (!JointTrafoHelper::intersectionCircleCircle(t, m_l3, w, m_l4, e, std::nullopt, CIRCLE_TOL, true)) {
    ROBOTICS_TRACE_ERR("Parallelogram fwdTrafo unable to calculate E with T(%g,%g) r=%g and W(%g,%g) r=%g", t.x(), t.y(),
                       m_l3, w.x(), w.y(), m_l4);
    return false;
  }
  // The flange link is the direction from T to E, scaled from l3 to l2 and turned by -a1.
  // calculateEWBwt undoes exactly this step, so the two must be changed together.
  fl = t + rotate((m_l2 / m_l3) * (e - t), -m_a1 * DEG_TO_RAD);
  return true;
}

// Recovers E from T and the flange with the inverse ratio and the opposite turn, for example a
// factor 2 for l2 = 2 and l3 = 4 where the forward step uses 0.5. W must then lie l5 from the
// origin and l4 from E, which leaves two candidates.
bool Para::calculateEWBwt(Eigen::Vector2d const& t, Eigen::Vector2d const& f, Eigen::Vector2d& e,
                          Eigen::Vector2d& w1, Eigen::Vector2d& w2) const {
  e = t + rotate((m_l3 / m_l2) * (f - t), m_a1 * DEG_TO_RAD);
  return JointTrafoHelper::intersectionCircleCircle(origin(), m_l5, e, m_l4, w1, w2, CIRCLE_TOL, false);
}

// Returns a signed number rather than a yes or no. bwdTrafo compares two such values to see
// whether a joint is bent the same way in both poses.
double Para::isCCW(Eigen::Vector2d const& a, Eigen::Vector2d const& b, Eigen::Vector2d const& c) const {
  return JointTrafoHelper::orientationIndicatorCCW(a, b, c);
}

// Shifts the solution angles by full turns so that they continue from the hints without the arms
// passing through an angle they cannot reach. The difference is settled first, then the mean.
// Returns false if the hint and the solution lie in separate ranges.
bool Para::alignToHints(double h1, double h2, double& t1, double& t2) const {
  double const dh = h2 - h1;
  double const dc = t2 - t1;
  double d;
  if (!m_halfTurn && !m_zeroDifference) {
    // Neither limit applies, so the difference nearest to the hint's is reachable.
    d = sw(dh, dc);
  } else if (m_halfTurn && !m_zeroDifference) {
    // The difference must stay within a half turn of a multiple of 2 pi. For a hint of 170 and a
    // solution of -170 degrees the centre is 0 and the result stays -170, whereas the direct
    // nearest value, 190, would cross the half turn.
    d = sw(sw(dh, 0.0), dc);
  } else if (!m_halfTurn && m_zeroDifference) {
    // Here 0 is the barrier, so the range is centred on an odd multiple of pi. For a hint of 10
    // and a solution of -10 degrees the centre is 180 and the result 350, reached without crossing
    // 0.
    d = sw(sw(dh, M_PI), dc);
  } else {
    // With both barriers, the difference cannot change sign, so a solution on the other side is
    // rejected.
    if (std::signbit(sw(0.0, dh)) != std::signbit(sw(0.0, dc))) {
      return false;
    }
    d = sw(dh, dc);
  }
  // Moving the mean by full turns moves both angles equally and keeps their difference. With a
  // difference of 90, a solution of 10 and 100 degrees and hints of 370 and 460 have means 55 and
  // 415, so the result is 370 and 460.
  double const m = sw(0.5 * (h1 + h2), t1 + 0.5 * d);
  t1 = m - 0.5 * d;
  t2 = m + 0.5 * d;
  return true;
}

JntTrafoResult Para::cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                             jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  if (!usable()) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const r1 = jointPositions[m_idxRot1];
  double const r2 = jointPositions[m_idxRot2];
  Eigen::Vector2d fl, e, t, w;
  if (!std::isfinite(r1) || !std::isfinite(r2)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // Running the forward calculation proves that the linkage closes at the start angles. Rot1 is
  // counted from the y axis, hence the 90 degrees: with both axes at 0, T is at (0, l1) and W at
  // (l5, 0).
  if (!calculateFwd((r1 + 90.0) * DEG_TO_RAD, r2 * DEG_TO_RAD, fl, e, t, w)) {
    double const d = m_modulo->calcShortestWay(0.0, r2 - (r1 + 90.0), 360.0);
    ROBOTICS_TRACE_ERR("Parallelogram cmdInit invalid angle values rot1=%g rot2=%g diff=%g", r1, r2, std::fabs(d));
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // The caller may hand the local values themselves as the start values.
  std::memmove(local.values.data(), jointPositions, sizeof(local.values));
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Para::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, jt::CmdLocalData& /*local*/) const {
  double const r1 = joints.addAxes[m_idxRot1];
  double const r2 = joints.addAxes[m_idxRot2];
  if (!usable() || !std::isfinite(r1) || !std::isfinite(r2)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d fl, e, t, w;
  if (!calculateFwd((r1 + 90.0) * DEG_TO_RAD, r2 * DEG_TO_RAD, fl, e, t, w)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Eigen::Vector2d const d = fl - t;
  cart.pos = Eigen::Vector3d(fl.x(), fl.y(), 0.0);
  // The half turn makes the frame's x axis point from the flange back to T. The chains in
  // getJointsFwd end in the same orientation.
  cart.ori = rotationZ(std::atan2(d.y(), d.x()) + M_PI);
  return jt::JNT_TRAFO_OK;
}

// Two positions for T and two for W per T give up to four candidates. They are filtered by the
// bends of the hint pose, shifted to the hints' turns and compared. The joints stay untouched
// unless one is found.
JntTrafoResult Para::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                              cmd::AxisInfo const* info) const {
  if (!usable()) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d const f(cart.pos.x(), cart.pos.y());
  auto hint = [&](std::uint32_t i) {
    return (info != nullptr && info[i] == cmd::AxisInfo::TRAFO_META_HINT) ? cart.addAxes[i] : local.values[i];
  };
  double const hint1 = hint(m_idxRot1);
  double const hint2 = hint(m_idxRot2);
  if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || !std::isfinite(hint1) || !std::isfinite(hint2)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const th1 = hint1 * DEG_TO_RAD + 0.5 * M_PI;
  double const th2 = hint2 * DEG_TO_RAD;
  Eigen::Vector2d flH, eH, tH, wH;
  if (!calculateFwd(th1, th2, flH, eH, tH, wH)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // Records how the hint pose is bent at T and at W. A candidate has to agree with both, which
  // keeps the arm from jumping to a mirrored posture.
  double const a = isCCW(origin(), tH, flH);
  double const b = isCCW(origin(), wH, eH);
  Eigen::Vector2d tc[2];
  // T is l1 away from the origin and l2 away from the flange. Without an intersection the flange
  // is out of reach for any choice of W.
  if (!JointTrafoHelper::intersectionCircleCircle(origin(), m_l1, f, m_l2, tc[0], tc[1], CIRCLE_TOL, false)) {
    ROBOTICS_TRACE_ERR("Parallelogram bwdTrafo unable to calculate T with O(%g,%g) r=%g and Fl(%g,%g) r=%g", 0.0, 0.0,
                       m_l1, f.x(), f.y(), m_l2);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  bool found = false;
  double best1 = 0.0;
  double best2 = 0.0;
  for (Eigen::Vector2d const& t : tc) {
    if (!compatible(a, isCCW(origin(), t, f))) {
      continue;
    }
    Eigen::Vector2d e, wc[2];
    if (!calculateEWBwt(t, f, e, wc[0], wc[1])) {
      continue;
    }
    for (Eigen::Vector2d const& w : wc) {
      // Besides the bend at W, this checks on which side of the line from W to T point E lies,
      // because the circles around T and W generally meet in two points.
      if (!compatible(b, isCCW(origin(), w, e)) || isCCW(e, w, t) > EPS) {
        continue;
      }
      // Repeats the intersection that calculateFwd needs, without using the points. A candidate
      // for which it fails could not be turned back into a flange position.
      if (!JointTrafoHelper::intersectionCircleCircle(t, m_l3, w, m_l4, std::nullopt, std::nullopt, CIRCLE_TOL, true)) {
        ROBOTICS_TRACE_MSG("%s", "Parallelogram bwdTrafo position of point E is not determistic");
        continue;
      }
      double t1 = std::atan2(t.y(), t.x());
      double t2 = std::atan2(w.y(), w.x());
      if (!alignToHints(th1, th2, t1, t2)) {
        continue;
      }
      // The nearest candidate has the smallest sum of both angle changes. On a tie the one found
      // first stays.
      if (!found || std::fabs(t2 - th2) + std::fabs(t1 - th1) < std::fabs(best2 - th2) + std::fabs(best1 - th1)) {
        best1 = t1;
        best2 = t2;
        found = true;
      }
    }
  }
  if (!found) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // Takes back the 90 degrees added to Rot1 in the forward direction.
  joints.addAxes[m_idxRot1] = best1 * RAD_TO_DEG - 90.0;
  joints.addAxes[m_idxRot2] = best2 * RAD_TO_DEG;
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Para::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                  std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  double const r1 = joints.addAxes[m_idxRot1];
  double const r2 = joints.addAxes[m_idxRot2];
  if (!usable() || !std::isfinite(r1) || !std::isfinite(r2)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const th1 = (r1 + 90.0) * DEG_TO_RAD;
  double const th2 = r2 * DEG_TO_RAD;
  Eigen::Vector2d fl, e, t, w;
  if (!calculateFwd(th1, th2, fl, e, t, w)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Eigen::Vector2d const& o = origin();
  auto set = [](cmd::PoseT& p, double x, Eigen::Quaterniond const& q) {
    p.pos = Eigen::Vector3d(x, 0.0, 0.0);
    p.ori = q;
  };
  // The entries chain up when each pose is taken relative to its predecessor. l4 and l2 are
  // entered as negative x offsets because the angle before them is measured from the link pointing
  // backwards, which leaves the x axis facing away from the next point.
  Eigen::Quaterniond const id = Eigen::Quaterniond::Identity();
  cmd::PoseT* c1 = poses;
  set(c1[0], 0.0, rotationZ(th2));
  set(c1[1], m_l5, rotationZ(signedAngle(o - w, e - w)));
  set(c1[2], -m_l4, rotationZ(signedAngle(w - e, t - e)));
  set(c1[3], m_l3, rotationZ(TWO_PI - m_a1 * DEG_TO_RAD));
  set(c1[4], -m_l2, id);
  // This chain reaches the flange over T in three steps. The last two poses add no movement and
  // fill it up to the length of the first.
  cmd::PoseT* c2 = poses + posesPerChain;
  set(c2[0], 0.0, rotationZ(th1));
  set(c2[1], m_l1, rotationZ(signedAngle(o - t, fl - t)));
  set(c2[2], -m_l2, id);
  set(c2[3], 0.0, id);
  set(c2[4], 0.0, id);
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Para::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  double l[6]{};
  for (int i = 0; i < 6; ++i) {
    // The last argument is true just for a1, the one row that is not marked mandatory.
    ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, PARAMS[i].name, l[i], result, diag, i == 5);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, s_requiredAxes, diag);
  // A failed axis assignment is returned ahead of any failed parameter.
  if (jt::isFailure(axes)) {
    return axes;
  }
  if (jt::isFailure(result)) {
    return result;
  }
  double const l1 = l[0], l3 = l[2], l4 = l[3], l5 = l[4];
  char const* link = nullptr;
  // A closed loop of four links needs the longest to be shorter than the other three together.
  // With l1 = 10 and l3 = l4 = l5 = 3 the sum is 9, so l1 is reported. l2 is left out because it
  // leads to the flange and is not part of the loop.
  if (l3 + l4 + l5 - l1 < EPS) {
    link = "l1";
  } else if (l4 + l1 + l5 - l3 < EPS) {
    link = "l3";
  } else if (l5 + (l3 + l1) - l4 < EPS) {
    link = "l4";
  } else if (l4 + (l3 + l1) - l5 < EPS) {
    link = "l5";
  }
  if (link != nullptr) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, 0x0C570101u, ph::parameterAddress(GROUP_GEOMETRY, link),
                      "Parameter '%s', expected to be smaller than the sum of the other link lengths!", link);
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  return jt::JNT_TRAFO_OK;
}

}  // namespace motion::robotics::joint_trafo
