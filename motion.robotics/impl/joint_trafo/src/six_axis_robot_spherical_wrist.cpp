/*
 * Converts between the axis positions of a six-axis arm and the position and orientation of its
 * flange. init turns the parameter set into offsets, the coupling matrix, its inverse and the axis
 * indices; the transformations only read these, so init has to run first. Going forward, axis
 * values pass through the coupling matrix and then through a chain of offsets and rotations. Going
 * backward, the wrist centre gives the first three joints, the remaining rotation gives the last
 * three, and a reference position picks among the solutions before the inverse coupling restores
 * axis values.
 */
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"

#include <cmath>
#include <new>
#include <string>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using motion::core::orientation::EulerAngles;
using motion::core::orientation::EulerConvention;
using motion::core::orientation::Orientation;
using trafo_rules::record;

namespace {

using Six = SixAxisRobotSphericalWrist;

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "six_axis_robot_spherical_wrist/";
constexpr char const* ID = "SixAxisRobot_SphericalWrist";
std::string const TRAFO_DOCU = std::string(DOCU_LINK) + ID;
// Six joint frames plus the flange frame. getJointsFwd fills indices 0 to 6, so this count and
// that method have to change together.
constexpr std::uint64_t JOINT_POSES = 7;
constexpr std::uint64_t CHAINS = 1;

constexpr std::uint32_t DIAG_GEOMETRY = 0x0C570101u;
// Largest excess over 1 at which a cosine is still clamped. At full stretch rounding alone can
// push the value past 1, and a reachable target would be refused without it.
constexpr double ACOS_TOL = 1e-10;
constexpr double FRONT_TOL = 1e-10;
// Serves two scales: for the elbow and wrist configuration it bounds a sine, for the wrist
// singularity it bounds an angle in degrees.
constexpr double CONFIG_TOL = 1e-5;
// Bounds squared lengths, so it corresponds to a distance of 1e-10.
constexpr double TINY = 1e-20;
// Z3_MIN and L2_MIN are the lower limits of the two arm lengths, which bwdTrafo uses as divisors.
constexpr double Z3_MIN = 2e-6;
constexpr double L2_MIN = 1e-6;
constexpr double QUAT_NORM_TOL = 1e-10;
// Below this the value is no orientation at all; nearer to 1 it is taken
// normalised.
constexpr double QUAT_NORM_LOW = 1e-6;

// One row per configuration parameter. The coupling member decides group, unit, documentation
// suffix and variable type together, so a row cannot mix a geometry group with an integer ratio.
struct ParamRow {
  char const* name;
  bool coupling;
  char const* subGroup;
  char const* picture;
  bool flag;
  char const* description;
};

// After the name constants, which the coupling rows take their names from.
ParamRow const PARAMS[] = {
    {"x1", false, "Offset Base - Joint 1", "robot_full.svg", false,
     "X-offset of the first joint relative to the origin of the robot."},
    {"y1", false, "Offset Base - Joint 1", "robot_full.svg", false,
     "Y-offset of the first joint relative to the origin of the robot."},
    {"z1", false, "Offset Base - Joint 1", "robot_default.svg", true,
     "Z-offset of the first joint relative to the origin of the robot. Must be greater than/equal to zero!"},
    {"x2", false, "Offset Joint 1 - Joint 2", "robot_default.svg", true,
     "X-offset of the second joint relative to the first joint of the robot."},
    {"y2", false, "Offset Joint 1 - Joint 2", "robot_default.svg", true,
     "Y-offset of the second joint relative to the first joint of the robot."},
    {"z2", false, "Offset Joint 1 - Joint 2", "robot_default.svg", true,
     "Z-offset of the second joint relative to the first joint of the robot. Must be greater than/equal to zero!"},
    {"y3", false, "Offset Joint 2 - Joint 3", "robot_default.svg", true,
     "Y-offset of the third joint relative to the second joint of the robot."},
    {"z3", false, "Offset Joint 2 - Joint 3", "robot_default.svg", true,
     "Z-offset of the third joint relative to the second joint of the robot. Must be greater than zero!"},
    {"x4", false, "Offset Joint 3 - Joint 4", "robot_default.svg", true,
     "X-offset of the fourth joint relative to the third joint of the robot."},
    {"y4", false, "Offset Joint 3 - Joint 4", "robot_default.svg", true,
     "Y-offset of the fourth joint relative to the third joint of the robot."},
    {"z4", false, "Offset Joint 3 - Joint 4", "robot_default.svg", true,
     "Z-offset of the fourth joint relative to the third joint of the robot. Must be greater than/equal to zero!"},
    {"y5", false, "Offset Joint 4 - Joint 5", "robot_full.svg", false,
     "Y-offset of the fifth joint relative to the fourth joint of the robot. The fifth and sixth y-offset must "
     "cancel each other out!"},
    {"z5", false, "Offset Joint 4 - Joint 5", "robot_default.svg", true,
     "Z-offset of the fifth joint relative to the fourth joint of the robot. Must be greater than/equal to zero!"},
    {"y6", false, "Offset Joint 5 - Joint 6", "robot_full.svg", false,
     "Y-offset of the sixth joint relative to the fifth joint of the robot. The fifth and sixth y-offset must "
     "cancel each other out!"},
    {"z6", false, "Offset Joint 5 - Joint 6", "robot_default.svg", true,
     "Z-offset of the sixth joint relative to the fifth joint of the robot. Must be greater than/equal to zero!"},
    {"x7", false, "Offset Joint 6 - Flange", "robot_full.svg", false,
     "X-offset of the flange relative to the sixth joint of the robot. "},
    {"y7", false, "Offset Joint 6 - Flange", "robot_full.svg", false,
     "Y-offset of the flange relative to the sixth joint of the robot. "},
    {"z7", false, "Offset Joint 6 - Flange", "robot_default.svg", true,
     "Z-offset of the flange relative to the sixth joint of the robot. Must be greater than/equal to zero!"},
    {Six::CROT5ROT4_ROT5.c_str(), true, "cRot5Rot4", "robot_axis_coupling.svg", false,
     "Rot5 rotates by cRot5Rot4Ratio1 units when Rot4 rotates by cRot5Rot4Ratio2 units due to mechanical "
     "coupling. A value of zero disables coupling."},
    {Six::CROT5ROT4_ROT4.c_str(), true, "cRot5Rot4", "robot_axis_coupling.svg", false,
     "If Rot4 rotates by cRot5Rot4Ratio2 units, then Rot5 rotates by cRot5Rot4Ratio1 units due to mechanical "
     "coupling. A value of zero disables coupling."},
    {Six::CROT6ROT4_ROT6.c_str(), true, "cRot6Rot4", "robot_axis_coupling.svg", false,
     "Rot6 rotates by cRot6Rot4Ratio1 units when Rot4 rotates by cRot6Rot4Ratio2 units due to mechanical "
     "coupling. A value of zero disables coupling."},
    {Six::CROT6ROT4_ROT4.c_str(), true, "cRot6Rot4", "robot_axis_coupling.svg", false,
     "If Rot4 rotates by cRot6Rot4Ratio2 units, then Rot6 rotates by cRot6Rot4Ratio1 units due to mechanical "
     "coupling. A value of zero disables coupling."},
    {Six::CROT6ROT5_ROT6.c_str(), true, "cRot6Rot5", "robot_axis_coupling.svg", false,
     "Rot6 rotates by cRot6Rot5Ratio1 units when Rot5 rotates by cRot6Rot5Ratio2 units due to mechanical "
     "coupling. A value of zero disables coupling."},
    {Six::CROT6ROT5_ROT5.c_str(), true, "cRot6Rot5", "robot_axis_coupling.svg", false,
     "If Rot5 rotates by cRot6Rot5Ratio2 units, then Rot6 rotates by cRot6Rot5Ratio1 units due to mechanical "
     "coupling. A value of zero disables coupling."},
};

struct AxisRow {
  char const* name;
  char const* picture;
  char const* description;
};

// The row order is the joint order: init resolves row i into m_idx[i], and the transformations
// take m_idx[i] as joint i + 1.
constexpr AxisRow AXES[] = {
    {"Rot1", "robot_straight_up.svg", "First rotational axis counted from the base of the robot"},
    {"Rot2", "robot_straight_up.svg", "Second rotational axis counted from the base of the robot"},
    {"Rot3", "robot_straight_up.svg", "Third rotational axis counted from the base of the robot"},
    {"Rot4", "robot_rotated_spherical.svg", "Fourth rotational axis counted from the base of the robot"},
    {"Rot5", "robot_rotated_spherical.svg", "Fifth rotational axis counted from the base of the robot"},
    {"Rot6", "robot_rotated_spherical.svg", "Sixth rotational axis counted from the base of the robot"},
};

jt::TrafoDescription makeTrafoDescription() {
  jt::TrafoDescription d;
  d.name = "Six-axis robot with articulated arm and spherical wrist";
  d.description = "Joint transformation for six-axis kinematics";
  d.image = IMAGE_PATH + "ArticulatedArm 6-Axes.png";
  d.docuLink = TRAFO_DOCU;
  d.version = TRAFO_VERSION;
  d.icon = IMAGE_PATH + "icon_MotionTrafo-6Axes.svg";
  d.properties.emplace("TrafoGroup", std::string("Articulated"));
  return d;
}

std::vector<jt::CfgParamDescription> makeParamDescription() {
  std::vector<jt::CfgParamDescription> params;
  for (ParamRow const& row : PARAMS) {
    jt::CfgParamDescription p;
    bool const coupling = row.coupling;
    p.name = row.name;
    p.description = row.description;
    // The fragment selects one parameter inside a shared picture, for example
    // "robot_full.svg#id_x1".
    p.image = IMAGE_PATH + row.picture + "#id_" + row.name;
    p.docuLink = TRAFO_DOCU + (coupling ? "_coupling" : "_geometry");
    p.group = coupling ? Six::GROUP_COUPLING : Six::GROUP_GEOMETRY;
    // The coupling ratios are plain numbers outside the unit tables.
    p.unitObjType = coupling ? static_cast<motion::core::UnitObjType>(3) : motion::core::UNIT_OBJ_LINEAR;
    p.unitValueType =
        coupling ? static_cast<motion::core::UnitValueType>(9) : motion::core::UnitValueType::POSITION;
    p.varType = coupling ? jt::CFG_VAR_INT64 : jt::CFG_VAR_DOUBLE;
    p.extraFlag = row.flag;
    p.subGroup = row.subGroup;
    params.push_back(std::move(p));
  }
  return params;
}

// Takes the finished parameter list as an argument, so s_paramDescription has to be built before
// s_allParamDescription.
jt::CfgAllParamDescription makeAllParamDescription(std::vector<jt::CfgParamDescription> const& params) {
  std::vector<jt::RequiredAxis> axes;
  for (AxisRow const& row : AXES) {
    jt::RequiredAxis a;
    a.name = row.name;
    a.description = row.description;
    a.image = IMAGE_PATH + row.picture + "#id_" + row.name;
    a.docuLink = TRAFO_DOCU + "_joints";
    a.axisType = jt::AXIS_TYPE_ROTATIONAL;
    a.mandatory = true;
    axes.push_back(std::move(a));
  }
  jt::CfgAllParamDescription all;
  all.parameters = params;
  all.requiredAxes = axes;
  return all;
}

// Mirrors what the transformations write: fwdTrafo fills a position and an orientation, while
// bwdTrafo resets both and delivers joint values only.
jt::CapabilityMap makeCapabilities() {
  return jt::CapabilityMap{
      {jt::POS_CAP_FWD, cmd::PosCap::POS_3D},        {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
      {jt::ORI_CAP_FWD, cmd::OriCap::ORI_3D},        {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
      {jt::VALUE_4, std::uint64_t{0}},               {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
      {jt::KIN_CHAINS, CHAINS},
  };
}

// Joint axes J1..J6 in their local frames.
std::array<Eigen::Vector3d, 6> const& jointAxes() {
  static std::array<Eigen::Vector3d, 6> const axes{
      Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitY(),
      Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
  return axes;
}

// Builds the unit quaternion from the half angle about the local axis of joint k, which counts
// from 0. For k = 0 and 90 degrees the half angle is 45 degrees, giving w = z = 0.7071 and x = y =
// 0.
Eigen::Quaterniond jointRotation(int k, double deg) {
  double const half = 0.5 * deg * DEG_TO_RAD;
  Eigen::Vector3d const v = jointAxes()[k] * std::sin(half);
  return Eigen::Quaterniond(std::cos(half), v.x(), v.y(), v.z());
}

// Eigen's allFinite computes x - x, which raises the invalid flag for infinity.
template <typename V>
bool finite(V const& v) {
  for (Eigen::Index i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v(i))) {
      return false;
    }
  }
  return true;
}

// Looks only at the axes assigned to this robot. Other entries of the pose may hold NaN without
// failing the transformation.
bool allFinite(cmd::KinPose const& pose, std::array<std::uint32_t, 6> const& idx) {
  for (std::uint32_t i : idx) {
    if (!std::isfinite(pose.addAxes[i])) {
      return false;
    }
  }
  return true;
}

// Offset in "geometry": absent -> 0 when optional, 0xF0170021 when required.
JntTrafoResult readOffset(jt::ParamValues const& params, std::string const& name, bool optional, double& member) {
  jt::ParamValue v;
  if (ph::findParameter(params, Six::GROUP_GEOMETRY, name, v) != jt::JNT_TRAFO_OK) {
    if (optional) {
      member = Six::DEFAULT_JOINT_OFFSET_PARAMETER_VALUE;
      return jt::JNT_TRAFO_OK;
    }
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  // get_if yields null when the variant holds another type, so an integer given for an offset is
  // refused, not converted.
  double const* d = std::get_if<double>(&v);
  if (d == nullptr) {
    return jt::JNT_TRAFO_WRONG_TYPE;
  }
  // A value that is not finite would poison every later cycle.
  if (!std::isfinite(*d)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // On the error returns above the member keeps its earlier value, which is why init has to report
  // the result and not rely on the member alone.
  member = *d;
  return jt::JNT_TRAFO_OK;
}

// Reads one half of a coupling ratio. The default is stored first, so an absent parameter counts
// as success and a wrong type still leaves a defined value behind.
JntTrafoResult readRatio(jt::ParamValues const& params, std::string const& name, std::int64_t& value) {
  jt::ParamValue v;
  value = Six::DEFAULT_COUPLING_PARAMETER_VALUE;
  if (ph::findParameter(params, Six::GROUP_COUPLING, name, v) != jt::JNT_TRAFO_OK) {
    return jt::JNT_TRAFO_OK;
  }
  std::int64_t const* i = std::get_if<std::int64_t>(&v);
  if (i == nullptr) {
    return jt::JNT_TRAFO_WRONG_TYPE;
  }
  value = *i;
  return jt::JNT_TRAFO_OK;
}

// A zero on either side switches the coupling off, which also rules out a division by zero: 1 and
// 2 give 0.5, 3 and 0 give 0.
double ratio(std::int64_t num, std::int64_t den) {
  return (num == 0 || den == 0) ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
}

}  // namespace

// In this order at library load, after the constants above.
jt::TrafoDescription const SixAxisRobotSphericalWrist::s_trafoDescription = makeTrafoDescription();
std::vector<jt::CfgParamDescription> const SixAxisRobotSphericalWrist::s_paramDescription = makeParamDescription();
jt::CfgAllParamDescription const SixAxisRobotSphericalWrist::s_allParamDescription =
    makeAllParamDescription(s_paramDescription);
jt::CapabilityMap const SixAxisRobotSphericalWrist::s_allCapabilities = makeCapabilities();

char const* SixAxisRobotSphericalWrist::getID() const { return ID; }

// Allocation failure gives a null pointer instead of an exception. No reference to the new object
// is kept here.
jt::IJointTrafo* SixAxisRobotSphericalWrist::createNew() const { return new (std::nothrow) SixAxisRobotSphericalWrist(); }

// Reads every parameter even after one has failed, so a single bad entry does not leave the later
// members unset. The coupling matrix, its inverse and the axis indices are filled in the same
// pass, and the collected result is returned at the end.
JntTrafoResult SixAxisRobotSphericalWrist::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  struct OffsetRead {
    char const* name;
    double* member;
    bool optional;
  };
  // The array index is the parameter number minus one, so "x4" lands in m_x[3]. Entries marked
  // true may be absent and then become zero.
  OffsetRead const offsets[] = {
      {"x1", &m_x[0], true},  {"x2", &m_x[1], false}, {"x4", &m_x[3], false}, {"x7", &m_x[6], true},
      {"y1", &m_y[0], true},  {"y2", &m_y[1], false}, {"y3", &m_y[2], false}, {"y4", &m_y[3], false},
      {"y5", &m_y[4], true},  {"y6", &m_y[5], true},  {"y7", &m_y[6], true},  {"z1", &m_z[0], false},
      {"z2", &m_z[1], false}, {"z3", &m_z[2], false}, {"z4", &m_z[3], false}, {"z5", &m_z[4], false},
      {"z6", &m_z[5], false}, {"z7", &m_z[6], false},
  };
  for (OffsetRead const& o : offsets) {
    record(first, readOffset(params, o.name, o.optional, *o.member));
  }
  // Not parameters of this robot: the wrist axes must meet in one point.
  m_x[2] = 0.0;
  m_x[4] = 0.0;
  m_x[5] = 0.0;

  // Straight distance from joint 3 to the wrist centre. z4 and z5 add up because joint 4 turns
  // about that very direction; x4 = 30 with z4 + z5 = 40 gives 50.
  double const l2 = std::hypot(m_x[3], m_z[3] + m_z[4]);
  // Only an arm too short to divide by: the configuration check keeps z3
  // positive.
  m_geometryValid = std::fabs(m_z[2]) >= Z3_MIN && l2 >= L2_MIN;

  std::int64_t r[6]{};
  std::string const* const ratioNames[] = {&CROT5ROT4_ROT5, &CROT5ROT4_ROT4, &CROT6ROT4_ROT6,
                                          &CROT6ROT4_ROT4, &CROT6ROT5_ROT6, &CROT6ROT5_ROT5};
  for (int i = 0; i < 6; ++i) {
    record(first, readRatio(params, *ratioNames[i], r[i]));
  }
  // C maps axis values to joint angles. Starting from the identity, each ratio adds the share an
  // earlier wrist axis contributes to a later one. With 1 and 2 for the first pair, C(4, 3) is
  // 0.5, and 10 degrees on Rot4 add 5 degrees to joint 5.
  m_c.setIdentity();
  m_c(4, 3) = ratio(r[0], r[1]);
  m_c(5, 3) = ratio(r[2], r[3]);
  m_c(5, 4) = ratio(r[4], r[5]);
  // C is unit lower triangular: always invertible.
  if (m_cInv.rows() != 6 || m_cInv.cols() != 6) {
    m_cInv.resize(6, 6);
  }
  m_cInv = m_c.partialPivLu().inverse();

  for (int i = 0; i < 6; ++i) {
    // An index out of range keeps its own code; the other failures are reported uniformly as an
    // axis that is not assigned.
    JntTrafoResult const res = ph::resolveAxisIndex(params, AXES[i].name, m_idx[i]);
    record(first, res == jt::JNT_TRAFO_OK ? res : (res == jt::JNT_TRAFO_OUT_OF_RANGE ? res
                                                                                      : jt::JNT_TRAFO_AXIS_NOT_ASSIGNED));
  }
  // After the steps of the parameter set: their failures come first.
  if (!m_geometryValid) {
    record(first, JNT_TRAFO_INCONSISTENT_GEOMETRY);
  }
  return first;
}

// Stores the start position of the six assigned axes in the local data. bwdTrafo later takes these
// values as its reference for axes without a hint, so they decide which arm configuration it stays
// in. The indices come from init, which must have run.
JntTrafoResult SixAxisRobotSphericalWrist::cmdInit(double const* jointPositions,
                                                   std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                                                   jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  for (std::uint32_t i : m_idx) {
    local.values[i] = jointPositions[i];
  }
  return jt::JNT_TRAFO_OK;
}

// Turns axis values into joint angles with C. With gather set, v is the full axis array and is
// picked through m_idx; without it, v already holds the six values in joint order, as bwdTrafo
// passes them.
SixAxisRobotSphericalWrist::Vector6d SixAxisRobotSphericalWrist::applyCouplingFwd(double const* v,
                                                                                  bool gather) const {
  Vector6d a;
  for (int i = 0; i < 6; ++i) {
    a(i) = gather ? v[m_idx[i]] : v[i];
  }
  Vector6d j;
  j.noalias() = m_c * a;  // into j directly: nothing allocated in the cycle
  return j;
}

// Signed shortest turn from a to b in degrees, in a range of one revolution starting just below
// -180. From 350 to 10 the remainder leads to -340, and adding 360 gives 20. The shift of 1e-6
// puts a half turn at -180 whether it arrives as 180 or -180, so rounding noise cannot flip its
// sign.
double SixAxisRobotSphericalWrist::angleDiff(double a, double b) const {
  double d = std::fmod(b - a + 180.0 + 1e-6, 360.0) - 180.0 - 1e-6;
  // fmod keeps the sign of its first operand, so a negative sum ends up one revolution too low.
  if (d < -180.000001) {
    d += 360.0;
  }
  return d;
}

// Tells whether c can go to acos, and pulls a value that is outside by no more than tol back to
// exactly 1 or -1 in place. With a tolerance of 1e-10, 1 + 5e-11 becomes 1, while 1.001 is
// refused.
bool SixAxisRobotSphericalWrist::isAcosArgumentValidRange(double& c, double tol) const {
  if (std::isnan(c)) {  // an ordered comparison would raise the invalid flag
    return false;
  }
  if (c >= -1.0 && c <= 1.0) {
    return true;
  }
  if (c > 1.0 + tol || c < -(1.0 + tol)) {
    return false;
  }
  c = c > 0.0 ? 1.0 : -1.0;
  return true;
}

// Keeps whichever solution lies closer to the reference, measured as the root of the summed
// squared joint differences. An invalid candidate never replaces best, and a valid one always
// replaces an invalid best.
SixAxisRobotSphericalWrist::BwdTrafoSolution SixAxisRobotSphericalWrist::selectBetterSolution(
    std::array<double, 6> const& reference, BwdTrafoSolution const& best, BwdTrafoSolution candidate) const {
  if (!candidate.valid) {
    return best;
  }
  double dc = 0.0;
  for (int i = 0; i < 6; ++i) {
    double const d = angleDiff(candidate.joints[i], reference[i]);
    // Shifts the joint by whole revolutions to the equivalent nearest the reference, so the result
    // may leave the range of one turn. With a reference of 370 and a candidate of 5, d is 5 and
    // the joint becomes 365.
    candidate.joints[i] = reference[i] - d;
    dc += d * d;
  }
  dc = std::sqrt(dc);
  if (!best.valid) {
    return candidate;
  }
  double db = 0.0;
  for (int i = 0; i < 6; ++i) {
    double const d = angleDiff(best.joints[i], reference[i]);
    db += d * d;
  }
  db = std::sqrt(db);
  // The candidate has to win by more than 1e-6. On a tie the earlier solution stays, so the loop
  // order in bwdTrafo decides and rounding does not.
  return dc + 1e-6 < db ? candidate : best;
}

// Walks from the base to the flange, accumulating position and orientation. It divides by no arm
// length and therefore does not ask for m_geometryValid. The output is written only after the
// input has been accepted.
JntTrafoResult SixAxisRobotSphericalWrist::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                                                    jt::CmdLocalData& /*local*/) const {
  if (!allFinite(joints, m_idx)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Vector6d const j = applyCouplingFwd(joints.addAxes.data(), true);
  Eigen::Vector3d p = Eigen::Vector3d::Zero();
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  for (int i = 0; i < 6; ++i) {
    // The offset belongs to the frame before joint i turns, so it must be added before q takes in
    // that joint's rotation. Swapping the two lines would swing each offset around its own joint.
    p += q * Eigen::Vector3d(m_x[i], m_y[i], m_z[i]);
    q = q * jointRotation(i, j(i));
  }
  p += q * Eigen::Vector3d(m_x[6], m_y[6], m_z[6]);
  cart.pos = p;
  cart.ori = q;
  for (std::uint32_t i : m_idx) {
    cart.addAxes[i] = 0.0;
  }
  return jt::JNT_TRAFO_OK;
}

// Delivers each frame relative to the one before it, so multiplying the seven poses in order gives
// the flange pose of fwdTrafo. Only the counts can be checked; the caller has to provide room for
// seven entries.
JntTrafoResult SixAxisRobotSphericalWrist::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses,
                                                        std::uint64_t chains, std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  if (!allFinite(joints, m_idx)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Vector6d const j = applyCouplingFwd(joints.addAxes.data(), true);
  for (int k = 0; k < 6; ++k) {
    poses[k].pos = Eigen::Vector3d(m_x[k], m_y[k], m_z[k]);
    poses[k].ori = jointRotation(k, j(k));
  }
  poses[6].pos = Eigen::Vector3d(m_x[6], m_y[6], m_z[6]);
  poses[6].ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Solves the arm in closed form. Up to eight combinations of front or back, elbow and wrist are
// possible; the reference position rules out those on the other side, and selectBetterSolution
// ranks what is left. The joints output is touched only after a solution has been found.
JntTrafoResult SixAxisRobotSphericalWrist::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints,
                                                    jt::CmdLocalData& local, cmd::AxisInfo const* info) const {
  if (!m_geometryValid) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Quaterniond const& tq = cart.ori;
  if (!finite(cart.pos) || !finite(tq.coeffs())) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  // A quaternion that is no rotation would yield joints for another
  // orientation: refuse it instead of solving for the identity.
  double const n2 = tq.squaredNorm();
  // The squared norm is tested with an uneven window: 0.9999995 passes and is normalised below,
  // 1.0000005 is refused.
  if (n2 > 1.0 + QUAT_NORM_TOL || n2 < 1.0 - QUAT_NORM_LOW) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Eigen::Quaterniond const qn = tq.normalized();
  Orientation target;
  if (target.initFromQuaternion(qn) != jt::JNT_TRAFO_OK) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }

  double a[6];
  for (int i = 0; i < 6; ++i) {
    std::uint32_t const k = m_idx[i];
    bool const hint = info != nullptr && info[k] == cmd::AxisInfo::TRAFO_META_HINT;
    // The reference comes per axis, from the hint in the Cartesian pose where one is flagged and
    // otherwise from the local data. Both are axis values, so the coupling has to be applied
    // before they can be compared with joint angles.
    a[i] = hint ? cart.addAxes[k] : local.values[k];
    if (!std::isfinite(a[i])) {
      return jt::JNT_TRAFO_OUT_OF_RANGE;
    }
  }
  Vector6d const rv = applyCouplingFwd(a, false);
  std::array<double, 6> r{};
  for (int i = 0; i < 6; ++i) {
    r[i] = rv(i);
  }

  double const x2 = m_x[1];
  double const z2 = m_z[1];
  double const z3 = m_z[2];
  // phi is the fixed angle between the joint 4 direction and the line from joint 3 to the wrist
  // centre. Treating that line as the forearm reduces the arm to a triangle; phi is taken off
  // again in j3.
  double const phi = std::atan2(m_x[3], m_z[3] + m_z[4]);
  double const l2 = std::hypot(m_x[3], m_z[3] + m_z[4]);
  // Joints 2 and 3 turn about y, so these three offsets keep their direction and act as one
  // sideways shift of the arm plane.
  double const ys = m_y[1] + m_y[2] + m_y[3];

  Eigen::Matrix3d const rot = qn.toRotationMatrix();
  Eigen::Vector3d const p = cart.pos - Eigen::Vector3d(m_x[0], m_y[0], m_z[0]);
  // Steps back from the flange to the wrist centre. z6 can join z7 because joint 6 turns about z,
  // and y5 and y6 do not appear because validateCfg demands that they cancel.
  Eigen::Vector3d const w = p - rot * Eigen::Vector3d(m_x[6], m_y[6], m_z[5] + m_z[6]);

  double const n = w.x() * w.x() + w.y() * w.y();
  // Squared reach inside the arm plane once the sideways shift is removed. For w at (40, 30) and
  // ys = 30, n is 2500, h is 1600 and sh is 40. A negative h means the wrist centre lies closer to
  // the joint 1 axis than the shift allows.
  double h = n - ys * ys;
  if (h < -TINY) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  if (h < 0.0) {
    h = 0.0;
  }
  double const sh = std::sqrt(h);
  double const rho = sh - x2;

  double const r2 = r[1] * DEG_TO_RAD;
  double const r3 = r[2] * DEG_TO_RAD;
  // Signed horizontal distance of the reference wrist centre from the joint 1 axis. Its sign tells
  // whether the arm works in front of the axis or has reached over it.
  double const front = x2 + z3 * std::sin(r2) + l2 * std::sin(r2 + r3 + phi);
  double const elbow = std::sin(r3 + phi);
  double const wrist = std::sin(r[4] * DEG_TO_RAD);

  BwdTrafoSolution best;
  for (int s = -1; s <= 1; s += 2) {
    // A reference clearly on one side excludes the other. Within the tolerance both sides are
    // tried, because the sign carries no information there.
    if ((s == 1 && front < -FRONT_TOL) || (s == -1 && front > FRONT_TOL)) {
      continue;
    }
    double j1;
    // On the joint 1 axis the direction of w is undefined and joint 1 is free, so it keeps its
    // reference angle.
    if (n < TINY) {
      j1 = r[0] * DEG_TO_RAD;
    } else if (s == 1) {
      // Takes the angle caused by the sideways shift out of the direction of w. In the example of
      // w at (40, 30) with ys = 30 both angles are 36.87 degrees and joint 1 is 0.
      j1 = std::atan2(w.y(), w.x()) - std::atan2(ys, sh);
    } else {
      j1 = std::atan2(w.y(), w.x()) + std::atan2(ys, sh) - M_PI;
    }
    // Horizontal distance from joint 2. Facing forward x2 shortens it, reaching back x2 lengthens
    // it: sh = 40 and x2 = 10 give 30 and 50.
    double const ah = s == 1 ? rho : rho + 2.0 * x2;
    double const b = w.z() - z2;
    double const d2 = ah * ah + b * b;
    // With the wrist centre on joint 2 the division below would be by zero, and joint 2 can take
    // any angle. It then keeps its reference.
    bool const onJoint2 = d2 < TINY;
    double alpha = 0.0;
    if (!onJoint2) {
      // Law of cosines for the angle at joint 2. With z3 = l2 = 50 and ah = b = 50, d2 is 5000,
      // alpha is 45 degrees and gamma below is 90 degrees.
      double cosAlpha = (z3 * z3 + d2 - l2 * l2) / (2.0 * z3 * std::sqrt(d2));
      if (!isAcosArgumentValidRange(cosAlpha, ACOS_TOL)) {
        continue;
      }
      alpha = std::acos(cosAlpha);
    }
    // gamma is the bend away from the stretched arm, so it is 0 at full reach. A cosine out of
    // range means the target is too far away or too close.
    double cosGamma = (d2 - z3 * z3 - l2 * l2) / (2.0 * l2 * z3);
    if (!isAcosArgumentValidRange(cosGamma, ACOS_TOL)) {
      continue;
    }
    double const gamma = std::acos(cosGamma);

    for (int e = -1; e <= 1; e += 2) {
      if ((e == 1 && elbow < -CONFIG_TOL) || (e == -1 && elbow > CONFIG_TOL)) {
        continue;
      }
      // Continuing the example with s = 1 and phi = 0: e = 1 gives joint 2 = 0 and joint 3 = 90
      // degrees, e = -1 gives 90 and -90. Both reach the same wrist centre.
      double const j2 = onJoint2 ? r[1] * DEG_TO_RAD : s * std::atan2(ah, b) - e * alpha;
      double const j3 = e * gamma - phi;
      Eigen::Quaterniond const q03 = jointRotation(0, j1 * RAD_TO_DEG) * jointRotation(1, j2 * RAD_TO_DEG) *
                                     jointRotation(2, j3 * RAD_TO_DEG);
      Orientation o03;
      o03.initFromQuaternion(q03);
      // The wrist axes are z, y, z, so the intrinsic ZYZ angles from the frame after joint 3 to
      // the target are directly the angles of joints 4 to 6.
      Eigen::Vector3d const eul = EulerAngles::fromOrientations(EulerConvention::ZYZ_I, o03, target).getAngles();
      double e1 = eul.x();
      double e2 = eul.y();
      double e3 = eul.z();
      // Turning the outer angles by half a revolution and negating the middle one describes the
      // same rotation. This makes e2 non-negative, which the wrist choice below relies on.
      if (e2 < 0.0) {
        e1 += 180.0;
        e2 = -e2;
        e3 -= 180.0;
      }
      bool singular = false;
      // With joint 5 straight, axes 4 and 6 coincide and only the sum of their angles counts.
      // Joint 4 keeps its reference and joint 6 takes the rest: e1 = 30, e3 = 20 and a reference
      // of 10 give 10 and 40.
      if (std::fabs(e2) < CONFIG_TOL) {
        e3 = e1 + e3 - r[3];
        e1 = r[3];
        singular = true;
      } else if (std::fabs(e2 - 180.0) < CONFIG_TOL) {
        // At 180 degrees the axes oppose each other, so the difference e3 - e1 has to be preserved
        // instead of the sum.
        e3 = e3 - e1 + r[3];
        e1 = r[3];
        singular = true;
      }
      for (int wr = -1; wr <= 1; wr += 2) {
        if ((wr == 1 && wrist < -CONFIG_TOL) || (wr == -1 && wrist > CONFIG_TOL)) {
          continue;
        }
        BwdTrafoSolution c;
        c.valid = true;
        c.joints[0] = j1 * RAD_TO_DEG;
        c.joints[1] = j2 * RAD_TO_DEG;
        c.joints[2] = j3 * RAD_TO_DEG;
        // The second wrist solution flips joint 5. In a singular position both passes produce the
        // same candidate, because flipping would move joint 4 away from its reference again.
        if (wr == -1 && !singular) {
          c.joints[3] = e1 + 180.0;
          c.joints[4] = -e2;
          c.joints[5] = e3 - 180.0;
        } else {
          c.joints[3] = e1;
          c.joints[4] = e2;
          c.joints[5] = e3;
        }
        best = selectBetterSolution(r, best, c);
      }
    }
  }
  if (!best.valid) {
    return jt::JNT_TRAFO_TARGET_UNREACHABLE;
  }
  Vector6d jv;
  for (int i = 0; i < 6; ++i) {
    jv(i) = best.joints[i];
  }
  Vector6d av;
  // Candidates were compared as joint angles; the inverse coupling turns the winner back into axis
  // values, which is what the output holds.
  av.noalias() = m_cInv * jv;
  for (int i = 0; i < 6; ++i) {
    joints.addAxes[m_idx[i]] = av(i);
  }
  joints.pos = Eigen::Vector3d::Zero();
  joints.ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Collects diagnostics for the whole parameter set without stopping at the first problem and
// without changing the object. An axis assignment failure takes precedence over the parameter
// result in the return value.
JntTrafoResult SixAxisRobotSphericalWrist::validateCfg(jt::ParamValues const& params, motion::core::IDiagCollector& diag) const {
  jt::CfgAllParamDescription const& all = s_allParamDescription;
  JntTrafoResult result = ph::checkForUnknownParameters(params, all.parameters, diag);
  // Shared target for offsets that only need to be present and well typed; those used in the cross
  // checks have their own variables.
  double v = 0.0;
  double y5 = 0.0;
  double y6 = 0.0;
  double x4 = 0.0;
  auto opt = [&](char const* name, double& out) {
    ph::findOptionalParameterWithDiag<double>(params, GROUP_GEOMETRY, name, out,
                                              DEFAULT_JOINT_OFFSET_PARAMETER_VALUE, result, diag);
  };
  auto req = [&](char const* name, double& out) {
    ph::findParameterWithDiag<double>(params, GROUP_GEOMETRY, name, out, result, diag);
  };
  opt("x1", v);
  req("x2", v);
  req("x4", x4);
  opt("x7", v);
  opt("y1", v);
  req("y2", v);
  req("y3", v);
  req("y4", v);
  opt("y5", y5);
  opt("y6", y6);
  opt("y7", v);
  std::string const* const ratioOrder[] = {&CROT5ROT4_ROT4, &CROT5ROT4_ROT5, &CROT6ROT4_ROT4,
                                          &CROT6ROT4_ROT6, &CROT6ROT5_ROT5, &CROT6ROT5_ROT6};
  for (std::string const* name : ratioOrder) {
    std::int64_t ratioValue = 0;
    ph::findOptionalParameterWithDiag<std::int64_t>(params, GROUP_COUPLING, *name, ratioValue,
                                                    DEFAULT_COUPLING_PARAMETER_VALUE, result, diag);
  }
  // y6 lies along the axis of joint 5, so y5 and y6 add up in every position. Only a sum of zero
  // keeps the wrist centre where bwdTrafo computes it; y5 = 10 needs y6 = -10.
  if (std::fabs(y5 + y6) > 1e-6) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, DIAG_GEOMETRY, ph::parameterAddress(GROUP_GEOMETRY, "y6"),
                      "Parameter 'y6' expected to be equal to negative 'y5'!");
    if (result == jt::JNT_TRAFO_OK) {
      result = JNT_TRAFO_INCONSISTENT_GEOMETRY;
    }
  }
  double z[7]{};
  char const* const zNames[] = {"z1", "z2", "z3", "z4", "z5", "z6", "z7"};
  for (int i = 0; i < 7; ++i) {
    // The last argument is false for z3 alone, the one offset that is described as strictly
    // greater than zero.
    ph::findAndCheckPositiveParameter(params, GROUP_GEOMETRY, zNames[i], z[i], result, diag, i != 2);
  }
  // If all three vanish, the distance from joint 3 to the wrist centre is zero, and bwdTrafo would
  // have no forearm to solve for.
  if (std::fabs(x4) < 1e-6 && z[3] < 1e-6 && z[4] < 1e-6) {
    diag.addDiagnosis(ph::DIAG_MAIN_CFG, DIAG_GEOMETRY, ph::parameterAddress(GROUP_GEOMETRY, "z4"),
                      "One of the parameters 'z4', 'z5' and 'x4' must be different from zero!");
    if (result == jt::JNT_TRAFO_OK) {
      result = JNT_TRAFO_INCONSISTENT_GEOMETRY;
    }
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, all.requiredAxes, diag);
  return jt::isFailure(axes) ? axes : result;
}

}  // namespace motion::robotics::joint_trafo
