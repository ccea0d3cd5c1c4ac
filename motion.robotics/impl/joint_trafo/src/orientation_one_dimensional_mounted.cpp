// Transformation for a single rotation axis about X, Y or Z, mounted on the flange of another
// kinematic. The variant fixes an orientation capability, from which rotationAxis derives the
// direction for init and the pose methods. init reads the offsets and caches the modulo functions
// that bwdTrafo needs, so it has to run first. cmdInit stores the reference positions; bwdTrafo
// projects the target rotation onto the axis and picks the turn that suits the reference or a
// hint, while fwdTrafo applies offset, rotation and offset.
#define ROBOTICS_TRACE_FILE "impl/joint_trafo/orientation_one_dimensional_mounted"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"

#include <cmath>
#include <new>

#include <Eigen/Geometry>

#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/core/orientation/axis_angle.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "linkage_geometry.h"
#include "trafo_rules.h"

namespace motion::robotics::joint_trafo {

namespace ph = jt::parameter_helper;
using jt::JntTrafoResult;
using trafo_rules::record;

// Null when the frame's object is not a ModuloT, since dynamic_cast on a pointer does not throw.
// init turns that into an internal error.
motion::core::modulo::ModuloT const* frameModulo() {
  return dynamic_cast<motion::core::modulo::ModuloT const*>(Frame::getInstance().getModulo());
}

// Serves two purposes: the value is published as the forward capability and is also what
// rotationAxis switches on. A new variant therefore needs a case there as well as entries in these
// maps.
std::map<MountedOrientation1D::Variant, cmd::OriCap> const MountedOrientation1D::s_axisDir{
    {X, cmd::OriCap::ORI_1D_X}, {Y, cmd::OriCap::ORI_1D_Y}, {Z, cmd::OriCap::ORI_1D_Z}};
std::map<MountedOrientation1D::Variant, std::string> const MountedOrientation1D::s_filenameKey{
    {X, "x"}, {Y, "y"}, {Z, "z"}};
std::map<MountedOrientation1D::Variant, std::string> const MountedOrientation1D::s_id{
    {X, "Orientation_MountedXRotation"}, {Y, "Orientation_MountedYRotation"}, {Z, "Orientation_MountedZRotation"}};
std::map<MountedOrientation1D::Variant, std::string> const MountedOrientation1D::s_trafoName{
    {X, "Mounted X Orientation"}, {Y, "Mounted Y Orientation"}, {Z, "Mounted Z Orientation"}};

namespace {

std::string const IMAGE_PATH = std::string(IMAGE_PATH_ROOT) + "ori_1d_trafo/";
constexpr char const* PREFIX = "ori_1d_";
constexpr char const* GROUP = "geometry";
// In degrees. bwdTrafo adds it before the choice of turn and removes it afterwards, so it shifts
// the point where the choice flips but not the resulting angle.
constexpr double TIE_NUDGE = 1e-6;
// The axis and the flange; published as a capability and required by getJointsFwd.
constexpr std::uint64_t JOINT_POSES = 2;
constexpr std::uint64_t CHAINS = 1;

struct ParamRow {
  char const* name;
  char const* description;
  char const* subGroup;
};

// Row i belongs to members[i] in init, so both lists have to be changed together.
constexpr ParamRow PARAMS[] = {
    {"x1", "X-offset of the rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - Rotation Axis"},
    {"y1", "Y-offset of the rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - Rotation Axis"},
    {"z1", "Z-offset of the rotation axis relative to the flange this trafo is mounted on",
     "Offset Mount - Rotation Axis"},
    {"x2", "X-offset of the flange of this trafo relative to the rotation axis", "Offset Rotation Axis - Flange"},
    {"y2", "Y-offset of the flange of this trafo relative to the rotation axis", "Offset Rotation Axis - Flange"},
    {"z2", "Z-offset of the flange of this trafo relative to the rotation axis", "Offset Rotation Axis - Flange"},
};

}  // namespace

// The at() lookups throw std::out_of_range for a variant missing from the maps. The offsets and
// the modulo pointer are left to init.
MountedOrientation1D::MountedOrientation1D(Variant variant)
    : m_oriCap(s_axisDir.at(variant)), m_id(s_id.at(variant)), m_variant(variant) {
  std::string const& key = s_filenameKey.at(variant);
  std::string const docu = std::string(DOCU_LINK) + m_id;
  m_trafoDescription.name = s_trafoName.at(variant);
  m_trafoDescription.description = "Joint transformation for a mounted one dimensional orientation";
  m_trafoDescription.image = IMAGE_PATH + PREFIX + key + ".png";
  m_trafoDescription.docuLink = docu;
  m_trafoDescription.version = TRAFO_VERSION;
  m_trafoDescription.icon = IMAGE_PATH + PREFIX + key + "_icon.svg";

  jt::RequiredAxis axis;
  axis.name = "Rot1";
  axis.description = "The rotation axis";
  axis.image = IMAGE_PATH + PREFIX + key + "_axis.svg#id_Rot1";
  axis.docuLink = docu + "_joints";
  axis.axisType = jt::AXIS_TYPE_ROTATIONAL;
  axis.mandatory = true;
  m_requiredAxes.push_back(axis);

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
    p.extraFlag = false;
    p.subGroup = row.subGroup;
    m_paramDescriptions.push_back(p);
  }
  m_allParamDescription.parameters = m_paramDescriptions;
  m_allParamDescription.requiredAxes = m_requiredAxes;

  // Forward, the variant's own axis capability is reported; backward NO_ORI, as bwdTrafo leaves an
  // identity orientation for the kinematic underneath.
  m_capabilities = {{jt::POS_CAP_FWD, cmd::PosCap::NO_POS}, {jt::POS_CAP_BWD, cmd::PosCap::NO_POS},
                    {jt::ORI_CAP_FWD, m_oriCap},            {jt::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
                    {jt::VALUE_4, std::uint64_t{0}},        {jt::JOINT_POSES_PER_CHAIN, JOINT_POSES},
                    {jt::KIN_CHAINS, CHAINS}};
}

// The copy shares just the variant. It has no parameters or modulo functions until its own init
// has run.
jt::IJointTrafo* MountedOrientation1D::createNew() const {
  // The constructor allocates its descriptions too: running out of memory
  // there is answered with null as well, not thrown through the factory.
  try {
    return new MountedOrientation1D(m_variant);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Leaves axis untouched when it returns false. Callers pass an Eigen vector without initial
// values, so they must check the result before using it.
bool MountedOrientation1D::rotationAxis(Eigen::Vector3d& axis) const {
  switch (m_oriCap) {
    case cmd::OriCap::ORI_1D_X:
      axis = Eigen::Vector3d::UnitX();
      return true;
    case cmd::OriCap::ORI_1D_Y:
      axis = Eigen::Vector3d::UnitY();
      return true;
    case cmd::OriCap::ORI_1D_Z:
      axis = Eigen::Vector3d::UnitZ();
      return true;
    default:
      return false;
  }
}

// Bad parameters are recorded and reading goes on, but an invalid capability or missing modulo
// functions return at once and take precedence over a recorded parameter error.
JntTrafoResult MountedOrientation1D::init(jt::ParamValues const& params) {
  JntTrafoResult first = jt::JNT_TRAFO_OK;
  record(first, ph::resolveAxisIndex(params, "Rot1", m_axisIndex));
  // Same order as PARAMS: index 4, "y2", writes m_offsetFlange.y().
  double* const members[] = {&m_offsetMount.x(),  &m_offsetMount.y(),  &m_offsetMount.z(),
                             &m_offsetFlange.x(), &m_offsetFlange.y(), &m_offsetFlange.z()};
  for (int i = 0; i < 6; ++i) {
    jt::ParamValue v;
    // An absent offset is set to 0 explicitly, so a repeated init does not keep the value of an
    // earlier configuration.
    if (ph::findParameter(params, GROUP, PARAMS[i].name, v) != jt::JNT_TRAFO_OK) {
      *members[i] = 0.0;
      continue;
    }
    double const* d = std::get_if<double>(&v);
    if (d == nullptr) {
      record(first, jt::JNT_TRAFO_WRONG_TYPE);
    } else if (!std::isfinite(*d)) {
      record(first, jt::JNT_TRAFO_OUT_OF_RANGE);  // would poison every cycle
    } else {
      *members[i] = *d;
    }
  }
  Eigen::Vector3d axis;
  if (!rotationAxis(axis)) {
    return JNT_TRAFO_ORI_CAP_INVALID;
  }
  // Fetched once here rather than in each cycle. The object only borrows the pointer, which must
  // stay valid as long as bwdTrafo is called.
  m_modulo = frameModulo();
  if (m_modulo == nullptr || m_modulo->calcShortestWay == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get ModuloT from Frame!");
    return JNT_TRAFO_INTERNAL_ERROR;
  }
  return first;
}

// Fills the reference positions from which bwdTrafo picks the turn when no hint is given. The
// array must cover all of local.values.
JntTrafoResult MountedOrientation1D::cmdInit(double const* jointPositions,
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

// For variant Z with mount offset (0, 0, 50), flange offset (100, 0, 0) and the axis at 90
// degrees, an origin pose gives (0, 100, 50). All inputs are read before cart is written, so
// joints and cart may be one object.
JntTrafoResult MountedOrientation1D::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart,
                                              jt::CmdLocalData& /*local*/) const {
  Eigen::Vector3d axis;
  if (!rotationAxis(axis)) {
    return JNT_TRAFO_ORI_CAP_INVALID;
  }
  Eigen::Vector3d p = joints.pos;
  bool nan[3];
  for (int i = 0; i < 3; ++i) {
    // Remembered per coordinate: NaN is replaced by 0 for the sum and restored in the result,
    // without touching the other coordinates.
    nan[i] = std::isnan(p(i));
    if (nan[i]) {
      p(i) = 0.0;
    }
  }
  Eigen::Quaterniond q = joints.ori;
  p += q * m_offsetMount;
  // Multiplied from the right, so the turn is about the axis in the mounted frame. The mount
  // offset above must not see this turn, the flange offset below must.
  q = q * linkage::mountedRotationDeg(axis, joints.addAxes[m_axisIndex]);
  p += q * m_offsetFlange;
  for (int i = 0; i < 3; ++i) {
    cart.pos(i) = nan[i] ? std::numeric_limits<double>::quiet_NaN() : p(i);
  }
  cart.ori = q;
  // The angle now lives in cart.ori; keeping it here too would count it twice.
  cart.addAxes[m_axisIndex] = 0.0;
  return jt::JNT_TRAFO_OK;
}

// All checks come before the first write, so joints is unchanged whenever an error is returned.
JntTrafoResult MountedOrientation1D::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints,
                                              jt::CmdLocalData& local, cmd::AxisInfo const* info) const {
  double const r = (info != nullptr && info[m_axisIndex] == cmd::AxisInfo::TRAFO_META_HINT)
                       ? cart.addAxes[m_axisIndex]
                       : local.values[m_axisIndex];
  Eigen::Vector3d axis;
  if (!rotationAxis(axis)) {
    return JNT_TRAFO_INTERNAL_ERROR;
  }
  if (m_modulo == nullptr || m_modulo->calcShortestWay == nullptr) {
    return JNT_TRAFO_INTERNAL_ERROR;  // init not run
  }
  // Refused here because a NaN or infinite component would spread through the angle into both the
  // joint value and the position.
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(cart.ori.coeffs()(i))) {
      return jt::JNT_TRAFO_OUT_OF_RANGE;
    }
  }
  if (!std::isfinite(r)) {
    return jt::JNT_TRAFO_OUT_OF_RANGE;
  }
  motion::core::orientation::AxisAngle aa;
  aa.initFromQuaternion(cart.ori);
  // Only the share of the rotation vector along this axis is kept. For variant Z, 90 degrees about
  // (0.6, 0, 0.8) gives 90 * 0.8 = 72; about (0, 0, -1) it gives -90.
  double const theta = aa.getAngle() * aa.getAxis().dot(axis);  // degrees
  // Uses theta instead of the final joint value: the two differ by whole turns, which do not
  // change the offset.
  Eigen::Vector3d const offset = m_offsetMount + linkage::mountedRotationDeg(axis, theta) * m_offsetFlange;
  // Without the nudge, rounding could decide the direction at exactly half a turn. If
  // calcShortestWay returns the equivalent position nearest r, then with r = 0 a theta of 180
  // becomes 180.000001, maps to -179.999999 and ends at -180; a theta of -180 ends there too.
  double const j = m_modulo->calcShortestWay(r, theta + TIE_NUDGE, 360.0) - TIE_NUDGE;
  joints.addAxes[m_axisIndex] = j;
  // No rotation is needed, as joints.ori is set to identity and the offset is already in the
  // target's base frame.
  joints.pos = cart.pos - offset;
  joints.ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Gives the steps of the chain, each relative to the previous one; the pose of the kinematic
// underneath does not enter. The array sizes are checked before anything is written.
JntTrafoResult MountedOrientation1D::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses,
                                                  std::uint64_t chains, std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != CHAINS || posesPerChain != JOINT_POSES) {
    return jt::JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  Eigen::Vector3d axis;
  if (!rotationAxis(axis)) {
    return JNT_TRAFO_ORI_CAP_INVALID;
  }
  poses[0].pos = m_offsetMount;
  poses[0].ori = linkage::jointFrameDeg(axis, joints.addAxes[m_axisIndex]);
  poses[1].pos = m_offsetFlange;
  poses[1].ori = Eigen::Quaterniond::Identity();
  return jt::JNT_TRAFO_OK;
}

// Works on the parameters alone, so it can be called before init. Later checks still run after an
// error, which lets diag collect several findings at once.
JntTrafoResult MountedOrientation1D::validateCfg(jt::ParamValues const& params,
                                                 motion::core::IDiagCollector& diag) const {
  JntTrafoResult result = ph::checkForUnknownParameters(params, m_allParamDescription.parameters, diag);
  for (ParamRow const& row : PARAMS) {
    double scratch = 0.0;
    ph::findOptionalParameterWithDiag<double>(params, GROUP, row.name, scratch, 0.0, result, diag);
  }
  JntTrafoResult const axes = ph::checkAxisAssignment(params, m_allParamDescription.requiredAxes, diag);
  // An out-of-range, unknown or wrongly typed parameter is returned ahead of any axis problem;
  // otherwise the axis check decides.
  if (result == jt::JNT_TRAFO_OUT_OF_RANGE || result == jt::JNT_TRAFO_UNKNOWN_PARAM ||
      result == jt::JNT_TRAFO_WRONG_TYPE) {
    return result;
  }
  return axes;
}

}  // namespace motion::robotics::joint_trafo
