#pragma once
// Plane geometry shared by the delta, flex-stamper and parallelogram
// transformations, and the naming rules of this library's descriptions.

#include <functional>
#include <optional>

#include <Eigen/Core>

#include "motion/core/joint_trafo/jnt_trafo_result.h"

namespace motion::robotics::joint_trafo {

// Picture folder root; "$DIDU" stays literal, clients resolve it.
inline constexpr char const* IMAGE_PATH_ROOT = "$DIDU/assets/joint_transformations/";
inline constexpr char const* DOCU_LINK = "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_";
inline constexpr char const* TRAFO_VERSION = "1.0.0";

// Codes of this library beside those of the kinematics library.
inline constexpr motion::core::joint_trafo::JntTrafoResult JNT_TRAFO_INTERNAL_ERROR =
    static_cast<motion::core::joint_trafo::JntTrafoResult>(0xF0170001u);
inline constexpr motion::core::joint_trafo::JntTrafoResult JNT_TRAFO_ORI_CAP_INVALID =
    static_cast<motion::core::joint_trafo::JntTrafoResult>(0xF0170002u);
// The reference (hint) joints of a backward call give no configuration.
inline constexpr motion::core::joint_trafo::JntTrafoResult JNT_TRAFO_HINT_UNREACHABLE =
    static_cast<motion::core::joint_trafo::JntTrafoResult>(0xF0170005u);
// Same value as the kinematics library's "not normalised": a geometry the
// solution cannot work with.
inline constexpr motion::core::joint_trafo::JntTrafoResult JNT_TRAFO_INCONSISTENT_GEOMETRY =
    motion::core::joint_trafo::JNT_TRAFO_ORI_NOT_NORMALISED;

inline constexpr double DEG_TO_RAD = 0.017453292519943295;
inline constexpr double RAD_TO_DEG = 57.29577951308232;

// Stateless; outputs are optional references (absent: not written) and
// written only on a true result.
class JointTrafoHelper {
 public:
  using OptionalDouble = std::optional<std::reference_wrapper<double>>;
  using OptionalVector2d = std::optional<std::reference_wrapper<Eigen::Vector2d>>;

  // Whether the circle meets the X axis; x1 the larger, x2 the smaller
  // abscissa. tol applies to r^2 - cy^2, on the negative side only.
  static bool intersectionCircleXAxis(Eigen::Vector2d const& center, double radius, OptionalDouble x1, OptionalDouble x2,
                                      double tol);
  // Whether the circles meet; p1 lies left of the directed line from
  // center1 to center2, p2 right of it. Coincident centres: false.
  static bool intersectionCircleCircle(Eigen::Vector2d const& center1, double radius1,
                                       Eigen::Vector2d const& center2, double radius2, OptionalVector2d p1,
                                       OptionalVector2d p2, double tol, bool rejectTouching);
  // z of (p2 - p1) x (p3 - p2): positive counter-clockwise, 0 collinear.
  static double orientationIndicatorCCW(Eigen::Vector2d const& p1, Eigen::Vector2d const& p2,
                                        Eigen::Vector2d const& p3);
};

}  // namespace motion::robotics::joint_trafo
