/*
 * Maps Cartesian positions to linear joint values and back for robots with two or three
 * perpendicular axes, where a joint value equals one coordinate. The variant picks a string of
 * axis letters; a letter gives the coordinate, and m_axisIdx gives the slot in addAxes that
 * belongs to it. init fills m_axisIdx from the parameters and so has to come before the
 * transformations. The name tables are read through dataOf, which the constructor uses to describe
 * the robot.
 */
#include "motion/core/joint_trafo/cartesian_robot.h"

#include <array>
#include <limits>
#include <new>

#include "motion/core/joint_trafo/parameter_helper.h"

using motion::core::joint_trafo::parameter_helper::resolveAxisIndex;

namespace motion::core::joint_trafo {

std::map<CartesianRobot::Variant, std::string> const CartesianRobot::s_id{
    {XY, "Cartesian_XY"}, {XZ, "Cartesian_XZ"}, {YZ, "Cartesian_YZ"}, {XYZ, "Cartesian_XYZ"}};
std::map<CartesianRobot::Variant, std::string> const CartesianRobot::s_trafoName{
    {XY, "Cartesian XY Robot"}, {XZ, "Cartesian XZ Robot"}, {YZ, "Cartesian YZ Robot"}, {XYZ, "Cartesian XYZ Robot"}};
std::map<CartesianRobot::Variant, std::string> const CartesianRobot::s_filenameKey{
    {XY, "xy"}, {XZ, "xz"}, {YZ, "yz"}, {XYZ, "xyz"}};
std::map<CartesianRobot::Variant, cmd::PosCap> const CartesianRobot::s_positionCapabilities{
    {XY, cmd::PosCap::POS_XY}, {XZ, cmd::PosCap::POS_ZX}, {YZ, cmd::PosCap::POS_YZ}, {XYZ, cmd::PosCap::POS_3D}};

namespace {

constexpr char const* IMAGE_PATH = "$DIDU/assets/joint_transformations/cartesian/";

struct VariantData {
  std::string const& id;
  std::string const& trafoName;
  std::string const& filenameKey;
  cmd::PosCap positionCapabilities;
  char const* axes;  // letters in axis order
};

// Indexed by the variant's number, so the order has to match the enumeration, as do the rows of
// chain in getJointsFwd.
constexpr char const* s_axes[] = {"XY", "XZ", "YZ", "XYZ"};

// Throws for a variant outside the tables.
VariantData dataOf(CartesianRobot::Variant v) {
  // Braced initialisers are evaluated left to right, so at() throws for an unknown variant before
  // s_axes is indexed with it.
  return {CartesianRobot::s_id.at(v), CartesianRobot::s_trafoName.at(v), CartesianRobot::s_filenameKey.at(v),
          CartesianRobot::s_positionCapabilities.at(v), s_axes[static_cast<std::size_t>(v)]};
}

// Gives the index into a position vector: 'X' is 0 and 'Z' is 2.
int coordOf(char letter) { return letter - 'X'; }

}  // namespace

RequiredAxis CartesianRobot::getRequiredAxis(std::string const& letter, Variant variant) {
  VariantData const d = dataOf(variant);
  std::string const key = d.filenameKey;
  RequiredAxis a;
  // init looks the axis up in the parameters under this name, such as LinX, so a new name would no
  // longer match parameter sets that use the old one.
  a.name = "Lin" + letter;
  a.description = "The linear " + letter + " axis";
  a.image = std::string(IMAGE_PATH) + "cartesian_" + key + "_axis.svg#id_Lin" + letter;
  a.docuLink = std::string(DOCU_LINK) + d.id + "_joints";
  a.axisType = AXIS_TYPE_LINEAR;
  a.mandatory = true;
  return a;
}

std::vector<RequiredAxis> CartesianRobot::getRequiredAxesForVariant(Variant variant) {
  std::vector<RequiredAxis> axes;
  // Tested first because dataOf throws; a variant above the last one gives an empty list here.
  if (static_cast<std::uint32_t>(variant) > XYZ) {
    return axes;
  }
  for (char const* l = dataOf(variant).axes; *l != '\0'; ++l) {
    axes.push_back(getRequiredAxis(std::string(1, *l), variant));
  }
  return axes;
}

CartesianRobot::CartesianRobot(Variant variant) : m_variant(variant) {
  VariantData const d = dataOf(variant);  // throws for a variant outside the table
  std::string const key = d.filenameKey;
  m_id = d.id;
  m_trafoDescription.name = d.trafoName;
  m_trafoDescription.description = "Joint transformation for a cartesian robot";
  m_trafoDescription.image = std::string(IMAGE_PATH) + "cartesian_" + key + ".png";
  m_trafoDescription.docuLink = std::string(DOCU_LINK) + d.id;
  m_trafoDescription.version = "1.0.0";
  m_trafoDescription.icon = std::string(IMAGE_PATH) + "cartesian_" + key + "_icon.svg";
  m_trafoDescription.properties.emplace("TrafoGroup", std::string("Cartesian"));
  m_requiredAxes = getRequiredAxesForVariant(variant);
  m_paramDescription.requiredAxes = m_requiredAxes;
  m_capabilities[POS_CAP_FWD] = d.positionCapabilities;
  m_capabilities[POS_CAP_BWD] = cmd::PosCap::NO_POS;
  m_capabilities[ORI_CAP_FWD] = cmd::OriCap::NO_ORI;
  m_capabilities[ORI_CAP_BWD] = cmd::OriCap::NO_ORI;
  m_capabilities[VALUE_4] = std::uint64_t{0};
  // One pose per axis plus a closing one, so 3 for XY and 4 for XYZ; getJointsFwd rejects a
  // different count.
  m_capabilities[JOINT_POSES_PER_CHAIN] = std::uint64_t{axisCount() + 1};
  m_capabilities[KIN_CHAINS] = std::uint64_t{1};
}

IJointTrafo* CartesianRobot::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    // The new robot takes over the variant but not the axis assignment, so it needs its own init.
    return new CartesianRobot(m_variant);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

JntTrafoResult CartesianRobot::init(ParamValues const& params) {
  JntTrafoResult first = JNT_TRAFO_OK;
  // Goes on after a failure so that the remaining axes are still tried; the first error is the one
  // returned.
  for (std::size_t i = 0; i < axisCount(); ++i) {
    JntTrafoResult const r = resolveAxisIndex(params, m_requiredAxes[i].name, m_axisIdx[i]);
    if (r != JNT_TRAFO_OK && first == JNT_TRAFO_OK) {
      first = r;
    }
  }
  return first;
}

JntTrafoResult CartesianRobot::cmdInit(double const* jointPositions, std::vector<CmdInitAddInfo> const&,
                                       CmdLocalData& local) {
  if (jointPositions == nullptr) {
    return JNT_TRAFO_PARAM_MISSING;
  }
  // Reads KIN_POSE_ADD_AXES values whatever the variant, so the array has to be at least that
  // long.
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    local.values[i] = jointPositions[i];
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult CartesianRobot::bwdTrafo(cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData&,
                                        cmd::AxisInfo const*) const {
  char const* letters = s_axes[m_variant];
  Eigen::Vector3d const pos = cart.pos;
  for (std::size_t i = 0; i < axisCount(); ++i) {
    // For XZ with slots 0 and 2, position (5, NaN, 7) sets addAxes[0] = 5 and addAxes[2] = 7;
    // other slots keep their values.
    joints.addAxes[m_axisIdx[i]] = pos[coordOf(letters[i])];
  }
  joints.pos = Eigen::Vector3d::Zero();
  return JNT_TRAFO_OK;
}

JntTrafoResult CartesianRobot::fwdTrafo(cmd::KinPose const& joints, cmd::KinPose& cart, CmdLocalData&) const {
  char const* letters = s_axes[m_variant];
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // A coordinate without an axis stays NaN, which marks it as undefined rather than zero.
  Eigen::Vector3d pos(nan, nan, nan);
  for (std::size_t i = 0; i < axisCount(); ++i) {
    pos[coordOf(letters[i])] = joints.addAxes[m_axisIdx[i]];
  }
  cart.pos = pos;
  cart.ori = Eigen::Quaterniond::Identity();
  // The joint values now stand in the position, so their slots are cleared. This runs after they
  // have been read, which also allows cart and joints to be the same pose.
  for (std::size_t i = 0; i < axisCount(); ++i) {
    cart.addAxes[m_axisIdx[i]] = 0.0;
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult CartesianRobot::getJointsFwd(cmd::KinPose const& joints, cmd::PoseT* poses, std::uint64_t chains,
                                            std::uint64_t posesPerChain) const {
  if (poses == nullptr || chains != 1 || posesPerChain != axisCount() + 1) {
    return JNT_TRAFO_POSE_ARRAY_INVALID;
  }
  char const* letters = s_axes[m_variant];
  double v[3]{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < axisCount(); ++i) {
    v[coordOf(letters[i])] = joints.addAxes[m_axisIdx[i]];
  }
  Eigen::Vector3d const x(v[0], 0, 0);
  Eigen::Vector3d const y(0, v[1], 0);
  Eigen::Vector3d const z(0, 0, v[2]);
  // An entry holds the displacement of one axis, not a running sum; together they add up to the
  // position. XY with joints 3 and 4 gives (3, 0, 0), (0, 4, 0), (0, 0, 0). Where there is a Z
  // axis it comes first, unlike in the letters.
  Eigen::Vector3d const chain[4][4] = {
      {x, y, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()},  // XY
      {z, x, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()},  // XZ
      {z, y, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()},  // YZ
      {z, x, y, Eigen::Vector3d::Zero()},                        // XYZ
  };
  for (std::size_t i = 0; i < posesPerChain; ++i) {
    poses[i].pos = chain[m_variant][i];
    poses[i].ori = Eigen::Quaterniond::Identity();
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult CartesianRobot::validateCfg(ParamValues const& params, IDiagCollector& diag) const {
  // Both checks run before either result is looked at, so diag can collect the findings of both.
  // The three codes listed below take precedence; otherwise the axis result decides.
  JntTrafoResult const unknown = parameter_helper::checkForUnknownParameters(params, m_paramDescription.parameters, diag);
  JntTrafoResult const axes = parameter_helper::checkAxisAssignment(params, m_paramDescription.requiredAxes, diag);
  if (unknown == JNT_TRAFO_OUT_OF_RANGE || unknown == JNT_TRAFO_UNKNOWN_PARAM || unknown == JNT_TRAFO_WRONG_TYPE) {
    return unknown;
  }
  return axes;
}

}  // namespace motion::core::joint_trafo
