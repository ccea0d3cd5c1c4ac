/*
 * Converts between two linear axes on a common guide along x and the planar flange position of a
 * delta linkage hanging below it. Both axes carry an arm of length l1 to a shared connection
 * point, and a link of length l2, at angle a1 to the first arm, leads on to the flange. init
 * derives the triangle values and the validity flag, which cmdInit, the transformations and
 * getJointsFwd test before working. cmdInit stores the start positions in the command's local
 * data, where bwdTrafo finds its fallback hints. validateCfg checks a parameter set without
 * changing the object.
 */
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "linkage_geometry.h"
#include "motion/robotics/debug_trace.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using Slide = TwoAxisDeltaSlide;
using trafo_rules::record;

namespace {

constexpr char const* ID = "Delta_TwoAxisSlide";
constexpr std::uint64_t JOINT_POSES = 3;
constexpr std::uint64_t CHAINS = 2;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "delta/";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + "Delta_TwoAxisSlide";
// Serves as a length tolerance in most checks here, but bwdTrafo also compares it with a squared
// length.
constexpr double EPS = 1e-10;

struct ParamRow {
  char const* name;
  bool rotational;
  bool mandatory;
  char const* subGroup;
  char const* description;
};

// init pairs these rows by index with its array of l1, l2 and a1 and treats row 0 as the one that
// must be present, so a reordered or inserted row has to be matched there.
constexpr ParamRow PARAMS[] = {
    {"l1", false, true, "Arm lengths", "Length of the link between the axes and the connection point."},
    {"l2", false, false, "Arm lengths", "Length of the link between the connection point and the flange."},
    {"a1", true, false, "Flange configuration",
     "Angle between the link attached to the first axis and the link attached to the flange."},
};

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const Slide::s_trafoDescription = [] {
  jt::TrafoDescription t;
  t.name = "Two-axis delta robot with both axes moving on the same guide";
  t.description = "Joint transformation for a two-axis delta robot with both axes moving on the same guide";
  t.image = IMAGE_PATH + "2d_slide_delta.png";
  t.docuLink = TRAFO_DOCU;
  t.version = TRAFO_VERSION;
  t.icon = IMAGE_PATH + "2d_slide_delta_icon.svg";
  t.properties.emplace("TrafoGroup", std::string("Delta"));
  return t;
}();

std::vector<jt::CfgParamDescription> const Slide::s_paramDescription = [] {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    params.push_back(trafo_rules::geometryParameter(IMAGE_PATH + "2d_slide_delta_dimensions.svg", TRAFO_DOCU,
                                                    GROUP_GEOMETRY, row.name, row.description, row.subGroup,
                                                    row.rotational, row.mandatory));
  }
  return params;
}();

std::vector<jt::RequiredAxis> const Slide::s_requiredAxes = [] {
  std::vector<jt::RequiredAxis> axes;
  char const* const names[2] = {"Lin1", "Lin2"};
  char const* const texts[2] = {"The first linear axis", "The second linear axis"};
  for (int k = 0; k < 2; ++k) {
    axes.push_back(trafo_rules::requiredAxis(IMAGE_PATH + "2d_slide_delta_arms.svg", TRAFO_DOCU, names[k],
                                             texts[k], jt::AXIS_TYPE_LINEAR));
  }
  return axes;
}();

// Built from the two lists above. Statics of one source file are initialised in the order of their
// definitions, so this one has to stay below them.
jt::CfgAllParamDescription const Slide::s_allParamDescription{s_paramDescription, s_requiredAxes};

// The pose and chain counts are the same constants getJointsFwd compares its arguments with, so a
// caller sizing its array from this map passes that check.
jt::CapabilityMap const Slide::s_allCapabilities{
    {jt::POS_CAP_FWD, cmd::PosCap::POS_XY}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
    {jt::ORI_CAP_FWD, cmd::OriCap::NO_ORI}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
    {jt::VALUE_4, std::uint64_t{0}},       {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
    {jt::KIN_CHAINS, CHAINS}};

char const* Slide::getID() const { return ID; }

// Returns null when memory runs out instead of throwing. Nothing here keeps the pointer.
jt::IJointTrafo* Slide::createNew() const { return new (std::nothrow) TwoAxisDeltaSlide(); }

// Reads all parameters and both axis indices before deciding, then checks the ranges, and only
// then replaces the derived values. The validity flag is raised as the last step, after everything
// it vouches for has been written.
JntTrafoResult Slide::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  // Starting from the current members means that a missing l1 or a value of the wrong type leaves
  // the old number in place.
  double values[3] = {m_l1, m_l2, m_a1};
  for (int i = 0; i < 3; ++i) {
    jt::ParamValue v;
    if (ph::findParameter(params, GROUP_GEOMETRY, PARAMS[i].name, v) != jt::JNT_TRAFO_OK) {
      if (i == 0) {
        record(first, jt::JNT_TRAFO_PARAM_MISSING);
      } else {
        // l2 and a1 are optional and fall back to 0, so a value from an earlier init does not
        // survive when the parameter is dropped.
        values[i] = 0.0;
      }
      continue;
    }
    double const* d = std::get_if<double>(&v);
    if (d == nullptr) {
      record(first, jt::JNT_TRAFO_WRONG_TYPE);
      continue;
    }
    values[i] = *d;
  }
  m_l1 = values[0];
  m_l2 = values[1];
  m_a1 = values[2];
  record(first, ph::resolveAxisIndex(params, "Lin1", m_idxLin1) == jt::JNT_TRAFO_OK ? jt::JNT_TRAFO_OK
                                                                                    : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  record(first, ph::resolveAxisIndex(params, "Lin2", m_idxLin2) == jt::JNT_TRAFO_OK ? jt::JNT_TRAFO_OK
                                                                                    : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  // A refused parameter set leaves the derived values, and whether they
  // may be used, as they were; a length or angle read that is not finite
  // would raise the invalid flag in the cycle's comparisons.
  if (jt::isFailure(first)) {
    if (!std::isfinite(m_l1) || !std::isfinite(m_l2) || !std::isfinite(m_a1)) {
      m_geometryValid = false;
    }
    return first;
  }
  // The backward solution divides by l1, l2 and d; beyond SQUARE_SAFE_LENGTH
  // a square would overflow. A negative l1 is the configuration check's to
  // refuse (no pose is then in reach); with a negative l2 the backward
  // solution would no longer invert the forward one.
  double const a = m_a1 * DEG_TO_RAD;
  if (!std::isfinite(m_l1) || std::fabs(m_l1) < 2e-6 || std::fabs(m_l1) > linkage::SQUARE_SAFE_LENGTH ||
      !std::isfinite(m_l2) || m_l2 < 0.0 || m_l2 > linkage::SQUARE_SAFE_LENGTH || !std::isfinite(a)) {
    m_geometryValid = false;
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const cosA = std::cos(a);
  // Law of cosines for the triangle of first axis, connection point and flange: the squared
  // distance from the first axis to the flange. With l1 = l2 = 5 and a1 = 90 it is 25 + 25 - 0 =
  // 50.
  double const dSq = m_l1 * m_l1 + m_l2 * m_l2 - 2.0 * m_l1 * m_l2 * cosA;
  // The distance is zero when l1 equals l2 and a1 is 0, because the flange then folds back onto
  // the first axis. The divisions by d below would fail. Written as a negation, the test also
  // catches NaN.
  if (m_l2 != 0.0 && !(dSq > 0.0)) {
    m_geometryValid = false;
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  m_l1Sq = m_l1 * m_l1;
  m_cosA1 = cosA;
  m_dSq = dSq;
  m_l2ByL1 = m_l2 / m_l1;
  m_sinMinusA1 = std::sin(-a);
  // With l2 = 0 the values m_p and m_h keep their old contents. That does no harm because bwdTrafo
  // branches to bwdTrafoZeroL2 before reading them.
  if (m_l2 != 0.0) {
    double const d = std::sqrt(m_dSq);
    // Distance from the flange, along the line to the first axis, to the foot of the perpendicular
    // from the connection point. For l1 = l2 = 5 and a1 = 90, d is about 7.07 and m_p about 3.54,
    // half of d.
    m_p = (m_l2 * m_l2 + m_dSq - m_l1Sq) / (2.0 * m_l2 * d) * m_l2;
    double const s = 0.5 * (m_l1 + m_l2 + d);
    double const heron = std::max(0.0, s * (s - m_l1) * (s - m_l2) * (s - d));  // rounding may go below 0
    // Height of the connection point over that line, from Heron's area: 2 * area / d. In the same
    // example the area is 12.5, which gives about 3.54. The height carries no sign, so bwdTrafo
    // has to choose the side.
    m_h = 2.0 * std::sqrt(heron) / d;
  }
  m_geometryValid = true;
  return jt::JNT_TRAFO_OK;
}

// Lin2 must lie to the right of Lin1 by more than EPS, and the arms must still meet below the
// guide. With l1 = 5 the distance has to stay just under 10. Non-finite positions are refused
// first.
bool Slide::validateAxes(double q1, double q2) const {
  if (!std::isfinite(q1) || !std::isfinite(q2) || q2 - EPS <= q1) {
    return false;
  }
  return q2 - q1 < 2.0 * (m_l1 - EPS);
}

// Both arms have length l1, so the connection point sits midway between the axes. Its depth
// follows from Pythagoras, and the negative root puts it below the guide. Axes at 0 and 6 with l1
// = 5 give (3, -4). On failure the flange is not written.
bool Slide::calculateFwd(double q1, double q2, Eigen::Vector2d& flange, Eigen::Vector2d& connection) const {
  connection.x() = 0.5 * (q1 + q2);
  double const t = m_l1Sq - (connection.x() - q1) * (connection.x() - q1);
  if (t <= 0.0) {
    return false;
  }
  connection.y() = -std::sqrt(t);
  flange = m_l2 == 0.0 ? connection : calculateFlange(q1, connection);
  return true;
}

// Takes the vector from the connection point to the first axis, scales it to length l2 and turns
// it by -a1. From (3, -4) with l1 = l2 = 5 and a1 = 180, the vector (-3, 4) becomes (3, -4), so
// the flange is at (6, -8).
Eigen::Vector2d Slide::calculateFlange(double q1, Eigen::Vector2d const& c) const {
  Eigen::Vector2d const v = m_l2ByL1 * Eigen::Vector2d(q1 - c.x(), -c.y());
  return {c.x() + v.x() * m_cosA1 - v.y() * m_sinMinusA1, c.y() + v.x() * m_sinMinusA1 + v.y() * m_cosA1};
}

JntTrafoResult Slide::cmdInit(double const* jointPositions, std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                              jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  if (!validateAxes(jointPositions[m_idxLin1], jointPositions[m_idxLin2])) {
    ROBOTICS_TRACE_ERR("Axes are not valid: %g, %g", jointPositions[m_idxLin1], jointPositions[m_idxLin2]);
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // The start values may lie in the local data itself.
  std::memmove(local.values.data(), jointPositions, sizeof(local.values));
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Slide::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, jt::CmdLocalData& /*local*/) const {
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  double const q1 = joints.addAxes[m_idxLin1];
  double const q2 = joints.addAxes[m_idxLin2];
  Eigen::Vector2d f, c;
  if (!validateAxes(q1, q2)) {
    ROBOTICS_TRACE_ERR("Axes are not valid: %g, %g", q1, q2);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  if (!calculateFwd(q1, q2, f, c)) {
    ROBOTICS_TRACE_ERR("singularity for Connection point (its y coordinate is >= 0) for axes: %g, %g", q1, q2);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // The linkage moves in the plane z = 0, and the flange orientation is not computed, so identity
  // is reported.
  cart.pos = Eigen::Vector3d(f.x(), f.y(), 0.0);
  cart.ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Without a flange link the flange is the connection point, and the axes are where a circle of
// radius l1 around it cuts the guide. The point (3, -4) with l1 = 5 gives 0 and 6. No hints are
// needed, since the rule that Lin1 is the left axis settles which is which.
JntTrafoResult Slide::bwdTrafoZeroL2(Eigen::Vector2d const& f, cmd::KinPose& joints) const {
  if (f.y() > -EPS) {
    ROBOTICS_TRACE_ERR("Flange is not on the negative side of the y-space: %g", f.y());
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double xp = 0.0;
  double xm = 0.0;
  if (!JointTrafoHelper::intersectionCircleXAxis(f, m_l1, xp, xm, EPS)) {
    ROBOTICS_TRACE_ERR("Flange does not intersect with x-axis: [%g, %g]", f.x(), f.y());
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double q1 = xp;
  double q2 = xm;
  if (xm < xp) {
    std::swap(q1, q2);
  }
  if (!validateAxes(q1, q2)) {
    ROBOTICS_TRACE_ERR("Axes are not valid: %g, %g", q1, q2);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  joints.addAxes[m_idxLin1] = q1;
  joints.addAxes[m_idxLin2] = q2;
  return jt::JNT_TRAFO_OK;
}

// Places the first axis at distance d from the flange, rebuilds the connection point from m_p and
// m_h, and mirrors the first axis about it to get the second. The hints decide on which side of
// the flange the first axis is sought. The joints are written only on success.
JntTrafoResult Slide::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, jt::CmdLocalData& local,
                               cmd::AxisInfo const* info) const {
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Vector2d const f(cart.pos.x(), cart.pos.y());
  if (!std::isfinite(f.x()) || !std::isfinite(f.y())) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  if (m_l2 == 0.0) {
    return bwdTrafoZeroL2(f, joints);
  }
  // The source is chosen per axis: a value marked as a hint in info wins, otherwise the local data
  // supplies it. A null info means local data for both.
  auto hint = [&](std::uint32_t i) {
    return (info != nullptr && info[i] == cmd::AxisInfo::TRAFO_META_HINT) ? cart.addAxes[i] : local.values[i];
  };
  double const h1 = hint(m_idxLin1);
  double const h2 = hint(m_idxLin2);
  Eigen::Vector2d fH, cH;
  // The hints must form a reachable pose themselves, because the flange position computed from
  // them selects the side below.
  if (!validateAxes(h1, h2) || !calculateFwd(h1, h2, fH, cH)) {
    ROBOTICS_TRACE_ERR("Axes are not valid for given hints: %g, %g", h1, h2);
    return JNT_TRAFO_HINT_UNREACHABLE;
  }
  // Squared horizontal distance between first axis and flange. For d = 10 and a flange at y = -8
  // it is 100 - 64 = 36, so the axis lies 6 to the left or right. Slightly negative values are
  // taken as rounding and become 0.
  double sSq = m_dSq - f.y() * f.y();
  if (sSq < -EPS) {
    ROBOTICS_TRACE_ERR("lin1XhSquared is too small: %g", sSq);
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  double const s = sSq < 0.0 ? 0.0 : std::sqrt(sSq);
  // The sign keeps the first axis on the same side of the flange as in the hint pose: to the left
  // by default, to the right when the hint's flange lies left of its first axis.
  int signs[2] = {-1, 1};
  if (fH.x() < h1) {
    signs[0] = 1;
    signs[1] = -1;
  }
  // If the hint's flange is almost straight below the first axis, its side says nothing, so both
  // signs are tried and the result nearest to the hints wins.
  int const tries = std::fabs(h1 - fH.x()) < EPS ? 2 : 1;
  bool found = false;
  double best1 = 0.0;
  double best2 = 0.0;
  double bestDist = 0.0;
  for (int k = 0; k < tries; ++k) {
    double const q1 = f.x() + signs[k] * s;
    Eigen::Vector2d const af = Eigen::Vector2d(q1, 0.0) - f;
    double const n2 = af.squaredNorm();
    Eigen::Vector2d const u = n2 > 0.0 ? Eigen::Vector2d(af / std::sqrt(n2)) : af;
    // Picks the side of the line from flange to first axis on which the connection point lies. It
    // changes when a1 passes 180, where the three points are in line and m_h is 0.
    Eigen::Vector2d const n = m_a1 > 180.0 ? Eigen::Vector2d(u.y(), -u.x()) : Eigen::Vector2d(-u.y(), u.x());
    Eigen::Vector2d const c = f + m_p * u + m_h * n;
    // Accepts just what the forward direction can produce: a connection point below the guide and
    // to the right of the first axis. The negated form also skips a NaN result.
    if (!(c.y() < -EPS && c.x() > q1 + EPS)) {
      continue;
    }
    double const q2 = q1 + 2.0 * (c.x() - q1);
    if (!validateAxes(q1, q2)) {
      continue;
    }
    double const dist = std::hypot(h1 - q1, h2 - q2);
    if (!found || dist < bestDist) {
      best1 = q1;
      best2 = q2;
      bestDist = dist;
      found = true;
    }
  }
  if (!found) {
    ROBOTICS_TRACE_ERR("Could not find a valid solution for flange: [%g, %g]", f.x(), f.y());
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  joints.addAxes[m_idxLin1] = best1;
  joints.addAxes[m_idxLin2] = best2;
  return jt::JNT_TRAFO_OK;
}

// Fills two chains, one per axis, that both end at the flange. The entries fit together when each
// pose is taken relative to the one before it in its chain.
JntTrafoResult Slide::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                   std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  double const q1 = joints.addAxes[m_idxLin1];
  double const q2 = joints.addAxes[m_idxLin2];
  if (!m_geometryValid || !validateAxes(q1, q2)) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  // Angle of the arms below the guide. Axes at 0 and 6 with l1 = 5 give acos(0.6), about 53
  // degrees. The cap at 1 keeps rounding from pushing acos out of its domain.
  double const alpha = std::acos(std::min(1.0, std::fabs(q2 - q1) * 0.5 / m_l1));
  // Turn from the direction of the first arm to that of the flange link. It is 0 for a1 = 180,
  // when the link continues the arm.
  double const bend = M_PI - m_a1 * DEG_TO_RAD;
  auto set = [](cmd::PoseT& p, double x, double rot) {
    p.pos = Eigen::Vector3d(x, 0.0, 0.0);
    p.ori = linkage::rotationZ(rot);
  };
  set(poses[0], q1, -alpha);
  set(poses[1], m_l1, bend);
  set(poses[2], m_l2, alpha - bend);
  // The second chain starts at Lin2 with its arm pointing down to the left. Its middle turn adds
  // the angle between the arms, and the last turn undoes the sum, so this chain ends unrotated
  // like the first.
  cmd::PoseT* c2 = poses + posesPerChain;
  set(c2[0], q2, alpha - M_PI);
  set(c2[1], m_l1, bend + (M_PI - 2.0 * alpha));
  set(c2[2], m_l2, -(alpha - M_PI) - (bend + (M_PI - 2.0 * alpha)));
  return jt::JNT_TRAFO_OK;
}

JntTrafoResult Slide::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  double l1 = 0.0;
  double l2 = 0.0;
  double a1 = 0.0;
  ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, "l1", l1, result, diag, false);
  ph::findAndCheckRangedParameter(params, GROUP_GEOMETRY, "l2", l2, result, diag, 0.0, 1e9);
  ph::findAndCheckRangedParameter(params, GROUP_GEOMETRY, "a1", a1, result, diag, 0.0, 360.0);
  JntTrafoResult const axes = ph::checkAxisAssignment(params, s_requiredAxes, diag);
  // A result from the axis assignment replaces an earlier parameter result, so it is the one the
  // caller sees.
  if (axes != jt::JNT_TRAFO_OK) {
    result = axes;
  }
  if (jt::isFailure(result)) {
    return result;
  }
  // Runs after the failure check, so the lengths compared here come from accepted parameters.
  // Equal lengths at angle 0 would put the flange on the first axis, the case init refuses through
  // its squared distance.
  if (std::fabs(a1) < EPS && std::fabs(l1 - l2) < EPS) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, 0x0C570101u, ph::parameterAddress(GROUP_GEOMETRY, "l2"),
                      "Parameter 'l2', expected to be different from 'l1' for 'a1' being zero!");
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  return result;
}

}  // namespace motion::robotics::joint_trafo
