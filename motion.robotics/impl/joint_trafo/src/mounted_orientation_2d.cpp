/*
 * Transformation for two rotation axes in series, mounted on the flange of another kinematic. The
 * constructor picks the axis directions, Euler convention and descriptions for one variant; init
 * then fills the axis indices and offsets that the cyclic methods read. fwdTrafo walks the chain
 * from mount to flange. bwdTrafo splits the target orientation into two axis angles, using hints
 * from cmdInit's stored positions or from the caller, and runs fwdTrafo on those angles to find
 * the offset it must take off the position.
 */
#include "motion/robotics/joint_trafo/mounted_orientation_2d.h"

#include <cmath>
#include <new>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/core/orientation/orientation.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "linkage_geometry.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using motion::core::orientation::EulerAngles;
using motion::core::orientation::EulerConvention;
using motion::core::orientation::Orientation;
using trafo_rules::record;
using Ori2D = MountedOrientation2D;

// Element 0 is the axis next to the mount and element 1 the one it carries. fwdTrafo multiplies
// the rotations in this order, so swapping the elements gives a different kinematic.
std::map<Ori2D::Variant, std::array<Eigen::Vector3d, 2>> const Ori2D::s_axesDirs{
    {XY, {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY()}},
    {YX, {Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitX()}},
    {ZX, {Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitX()}},
    {ZY, {Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY()}}};
// Read from the right, a name gives the first axis, the second axis and a closing Z, which is how
// bwdTrafo uses a.z(), a.y() and a.x(). An entry has to agree with the same variant's entry in
// s_axesDirs, or the solved angles would belong to other axes than fwdTrafo turns.
std::map<Ori2D::Variant, EulerConvention> const Ori2D::s_eulerConventions{
    {XY, EulerConvention::ZYX_E}, {YX, EulerConvention::ZXY_E}, {ZX, EulerConvention::ZXZ_E},
    {ZY, EulerConvention::ZYZ_E}};
std::map<Ori2D::Variant, std::string> const Ori2D::s_filenameKeys{{XY, "xy"}, {YX, "yx"}, {ZX, "zx"}, {ZY, "zy"}};
std::map<Ori2D::Variant, std::string> const Ori2D::s_ids{{XY, "Orientation_MountedXYRotation"},
                                                         {YX, "Orientation_MountedYXRotation"},
                                                         {ZX, "Orientation_MountedZXRotation"},
                                                         {ZY, "Orientation_MountedZYRotation"}};
std::map<Ori2D::Variant, std::string> const Ori2D::s_transformationNames{{XY, "Mounted XY Orientation"},
                                                                         {YX, "Mounted YX Orientation"},
                                                                         {ZX, "Mounted ZX Orientation"},
                                                                         {ZY, "Mounted ZY Orientation"}};

namespace {

// Both axes and the flange; getJointsFwd accepts only this array length.
constexpr std::uint64_t JOINT_POSES = 3;
constexpr std::uint64_t CHAINS = 1;

// Built during static initialisation like the maps above. The constructor reads them all, so an
// instance must not be created before this unit's statics exist.
std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "ori_2d_trafo/";
constexpr char const* PREFIX = "ori_2d_";
constexpr char const* GROUP = "geometry";

struct ParamRow {
  char const* name;
  char const* description;
  char const* subGroup;
};

// The order is part of init's logic: row i fills component i % 3 of m_offsets[i / 3]. Rows may not
// be reordered or inserted without changing that mapping.
constexpr ParamRow PARAMS[] = {
    {"x1", "X-offset of the first rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - First axis"},
    {"y1", "Y-offset of the first rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - First axis"},
    {"z1", "Z-offset of the first rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - First axis"},
    {"x2", "X-offset of the second rotation axis relative to the first rotation axis",
     "Offset First axis - Second axis"},
    {"y2", "Y-offset of the second rotation axis relative to the first rotation axis",
     "Offset First axis - Second axis"},
    {"z2", "Z-offset of the second rotation axis relative to the first rotation axis",
     "Offset First axis - Second axis"},
    {"x3", "X-offset of the flange of this trafo relative to the second rotation axis", "Offset Second axis - Flange"},
    {"y3", "Y-offset of the flange of this trafo relative to the second rotation axis", "Offset Second axis - Flange"},
    {"z3", "Z-offset of the flange of this trafo relative to the second rotation axis", "Offset Second axis - Flange"},
};

// Also the names under which init looks up the axis indices, and the ends of the image ids.
char const* const AXIS_NAMES[2] = {"Rot1", "Rot2"};
char const* const AXIS_TEXTS[2] = {"The first rotation axis", "The second rotation axis"};

}  // namespace

// The lookups use at(), so a variant without a map entry throws std::out_of_range instead of
// leaving a half-described object.
MountedOrientation2D::MountedOrientation2D(Variant variant)
    : m_id(s_ids.at(variant)),
      m_axesDirs(s_axesDirs.at(variant)),
      m_eulerConvention(s_eulerConventions.at(variant)),
      m_variant(variant) {
  std::string const& key = s_filenameKeys.at(variant);
  std::string const docu = std::string(DOCU_LINK) + m_id;
  m_trafoDescription.name = s_transformationNames.at(variant);
  m_trafoDescription.description = "Joint transformation for a mounted two dimensional orientation";
  m_trafoDescription.image = IMAGE_PATH + PREFIX + key + ".png";
  m_trafoDescription.docuLink = docu;
  m_trafoDescription.version = TRAFO_VERSION;
  m_trafoDescription.icon = IMAGE_PATH + PREFIX + key + "_icon.svg";
  m_trafoDescription.properties.emplace("TrafoGroup", std::string("Orientation 2D"));

  for (int i = 0; i < 2; ++i) {
    jt::RequiredAxis axis;
    axis.name = AXIS_NAMES[i];
    axis.description = AXIS_TEXTS[i];
    axis.image = IMAGE_PATH + PREFIX + key + "_axis.svg#id_" + AXIS_NAMES[i];
    axis.docuLink = docu + "_joints";
    axis.axisType = jt::AXIS_TYPE_ROTATIONAL;
    axis.mandatory = true;
    m_requiredAxes.push_back(axis);
  }
  for (ParamRow const& row : PARAMS) {
    jt::CfgParamDescription p;
    p.name = row.name;
    p.description = row.description;
    p.image = IMAGE_PATH + PREFIX + key + "_dimensions.svg#id_" + row.name;
    p.docuLink = docu + "_geometry";
    p.group = GROUP;
    p.unitObjType = motion::core::UNIT_OBJ_LINEAR;
    p.unitValueType = motion::core::UnitValueType::POSITION;
    p.varType = jt::CFG_VAR_DOUBLE;
    p.subGroup = row.subGroup;
    m_paramDescriptions.push_back(p);
  }
  m_allParamDescription.parameters = m_paramDescriptions;
  m_allParamDescription.requiredAxes = m_requiredAxes;
  // Backward orientation is reported as NO_ORI because bwdTrafo hands on an identity orientation:
  // the two axes take up what they can of the target.
  m_capabilities = {{jt::POS_CAP_FWD, cmd::PosCap::NO_POS}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
                    {jt::ORI_CAP_FWD, cmd::OriCap::ORI_2D}, {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
                    {jt::VALUE_4, std::uint64_t{0}},        {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
                    {jt::KIN_CHAINS, CHAINS}};
}

// Only the variant is passed on. Offsets and axis indices are not copied, so the new object needs
// its own init.
jt::IJointTrafo* MountedOrientation2D::createNew() const {
  // The constructor allocates its descriptions too: running out of memory
  // there is answered with null as well, not thrown through the factory.
  try {
    return new MountedOrientation2D(m_variant);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Continues after a bad entry so that the remaining offsets are still read. A parameter that is
// not found becomes 0, while one of the wrong type or not finite leaves its member as it was and
// is reported.
JntTrafoResult MountedOrientation2D::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  for (int i = 0; i < 2; ++i) {
    record(first, ph::resolveAxisIndex(params, AXIS_NAMES[i], m_axisIndices[i]));
  }
  for (int i = 0; i < 9; ++i) {
    // Row 5, "z2", goes to m_offsets[1](2): the Z part of the step from the first to the second
    // axis.
    double& member = m_offsets[i / 3](i % 3);
    jt::ParamValue v;
    if (ph::findParameter(params, GROUP, PARAMS[i].name, v) != jt::JNT_TRAFO_OK) {
      member = 0.0;
      continue;
    }
    double const* d = std::get_if<double>(&v);
    if (d == nullptr) {
      record(first, jt::JNT_TRAFO_WRONG_TYPE);
    } else if (!std::isfinite(*d)) {
      record(first, jt::JNT_TRAFO_OUT_OF_RANGE);  // would poison every cycle
    } else {
      member = *d;
    }
  }
  return first;
}

// Stores the start positions as the reference bwdTrafo falls back on for an axis without a hint.
// jointPositions must hold at least as many values as local.values.
JntTrafoResult MountedOrientation2D::cmdInit(double const* jointPositions,
                                             std::vector<jt::CmdInitAddInfo> const& /*addInfo*/,
                                             jt::CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return jt::JNT_TRAFO_PARAM_MISSING;
  }
  for (std::size_t i = 0; i < local.values.size(); ++i) {
    local.values[i] = jointPositions[i];
  }
  return jt::JNT_TRAFO_OK;
}

// Adds each offset in the frame reached so far, then turns that frame. With only m_offsets[1] =
// (100, 0, 0) set, variant ZX and the first axis at 90 degrees, an origin pose ends at (0, 100,
// 0). The inputs are read before cart is written, so both arguments may be the same pose.
JntTrafoResult MountedOrientation2D::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                                              jt::CmdLocalData& /*local*/) const {
  Eigen::Vector3d p = joints.pos;
  bool nan[3];
  for (int i = 0; i < 3; ++i) {
    // A NaN coordinate counts as 0 during the sum and is put back as NaN at the end; the other
    // coordinates are computed as usual.
    nan[i] = std::isnan(p(i));
    if (nan[i]) {
      p(i) = 0.0;
    }
  }
  Eigen::Quaterniond q = joints.ori;
  for (int k = 0; k < 2; ++k) {
    // The offset comes before the turn: it leads to axis k and therefore must not be rotated by
    // that axis itself.
    p += q * m_offsets[k];
    q = q * linkage::mountedRotationDeg(m_axesDirs[k], joints.addAxes[m_axisIndices[k]]);
  }
  p += q * m_offsets[2];
  for (int i = 0; i < 3; ++i) {
    cart.pos(i) = nan[i] ? std::numeric_limits<double>::quiet_NaN() : p(i);
  }
  cart.ori = q;
  // The two angles are now contained in cart.ori, so their slots are cleared. Other additional
  // axes in cart are left alone.
  cart.addAxes[m_axisIndices[0]] = 0.0;
  cart.addAxes[m_axisIndices[1]] = 0.0;
  return jt::JNT_TRAFO_OK;
}

// Solves the angles first, because the offset between mount and flange depends on them. The only
// failure exit lies before the first write to joints.
JntTrafoResult MountedOrientation2D::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints,
                                              jt::CmdLocalData& local, cmd::AxisInfo const* info) const {
  double r[2];
  for (int k = 0; k < 2; ++k) {
    std::uint32_t const i = m_axisIndices[k];
    // Chosen per axis: a hint in cart wins over the stored position, so one axis can follow a hint
    // while the other keeps its reference.
    r[k] = (info != nullptr && info[i] == cmd::AxisInfo::TRAFO_META_HINT) ? cart.addAxes[i] : local.values[i];
  }
  // A reference that is not finite is refused by the angles; their own zero
  // angles then give the hints.
  EulerAngles reference;
  (void)reference.initFromEulerAngles(m_eulerConvention, 0.0, r[1], r[0]);
  Orientation target;
  if (target.initFromQuaternion(cart.ori) != jt::JNT_TRAFO_OK) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  auto const hints = reference.toOrientationWithHints().second;
  // The hints matter because the same orientation has two sets of angles. For ZY, 10 and 20
  // degrees describe the same target as 190 and -20 with the closing Z turned by a further 180.
  Eigen::Vector3d const a = EulerAngles::fromOrientation(m_eulerConvention, target, hints).getAngles();
  // The share a.x() about the last Z axis is out of reach of the two axes
  // and dropped.
  cmd::KinPose axesOnly;
  // Running fwdTrafo on a pose with only the angles set yields the bare offset from mount to
  // flange. This depends on a default KinPose having zero position and identity orientation.
  axesOnly.addAxes[m_axisIndices[0]] = a.z();
  axesOnly.addAxes[m_axisIndices[1]] = a.y();
  cmd::KinPose offset;
  jt::CmdLocalData scratch;
  (void)fwdTrafo(axesOnly, offset, scratch);
  joints.addAxes[m_axisIndices[0]] = a.z();
  joints.addAxes[m_axisIndices[1]] = a.y();
  // Plain subtraction is enough because the mount keeps identity orientation. fwdTrafo on this
  // result adds the same offset again and returns to cart.pos.
  joints.pos = cart.pos - offset.pos;
  joints.ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Each pose is relative to the one before it, not to the base, and the position and orientation in
// joints are not used. The caller's array must have room for all three poses.
JntTrafoResult MountedOrientation2D::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses,
                                                  std::uint64_t chains, std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  for (int k = 0; k < 2; ++k) {
    poses[k].pos = m_offsets[k];
    poses[k].ori = linkage::jointFrameDeg(m_axesDirs[k], joints.addAxes[m_axisIndices[k]]);
  }
  poses[2].pos = m_offsets[2];
  poses[2].ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Runs every check so that diag receives the findings of all of them. The values read go to a
// scratch variable and the object stays unchanged; the default of 0.0 matches what init uses for
// an absent offset.
JntTrafoResult MountedOrientation2D::validateCfg(jt::ParamValues const& params,
                                                 motion::core::IDiagCollector& diag) const {
  JntTrafoResult result = ph::checkForUnknownParameters(params, m_allParamDescription.parameters, diag);
  for (ParamRow const& row : PARAMS) {
    double scratch = 0.0;
    ph::findOptionalParameterWithDiag<double>(params, GROUP, row.name, scratch, 0.0, result, diag);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, m_allParamDescription.requiredAxes, diag);
  // These three parameter errors take precedence over the axis check; with any other result the
  // answer is that of the axis assignment.
  if (result == jt::JNT_TRAFO_OUT_OF_RANGE || result == jt::JNT_TRAFO_UNKNOWN_PARAM ||
      result == jt::JNT_TRAFO_WRONG_TYPE) {
    return result;
  }
  return axes;
}

}  // namespace motion::robotics::joint_trafo
