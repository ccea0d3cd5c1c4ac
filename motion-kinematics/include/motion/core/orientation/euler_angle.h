#pragma once
// Euler angles in nine conventions; angles in degrees.

#include <cstdint>
#include <utility>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::orientation {

// Axis sequence and whether the rotations are intrinsic (about the moving
// axes) or extrinsic (about the fixed axes).
enum class EulerConvention : std::uint32_t {
  ZYZ_I = 0,
  XYZ_I = 1,
  YXZ_I = 2,
  XYZ_E = 3,
  ZXZ_I = 4,
  ZYX_E = 5,
  ZXY_E = 6,
  ZXZ_E = 7,
  ZYZ_E = 8,
};

inline constexpr std::uint32_t EULER_CONVENTION_COUNT = 9;

// Properties of one convention; axis indices 0 = X, 1 = Y, 2 = Z; the
// singular values of the middle angle in degrees.
struct ConventionMetaData {
  std::uint32_t axis1;
  std::uint32_t axis2;
  std::uint32_t axis3;
  double sumSingularity;   // first and third rotation act alike: only the sum is determined
  double diffSingularity;  // only the difference is determined
  bool extrinsic;
};

// What makes a conversion to Euler angles reproduce a chosen solution.
struct OriHints {
  cmd::OriRepresentation repr{0};
  double ref1{0.0};  // reference angles in degrees
  double ref2{0.0};
  double ref3{0.0};
  std::uint64_t reserved{0};  // set to zero, never read
};

class EulerAngles {
 public:
  EulerAngles() = default;
  virtual ~EulerAngles() = default;
  EulerAngles(EulerAngles const&) = default;
  EulerAngles& operator=(EulerAngles const&) = default;

  // Coordinate check on the three angles; a convention outside the table is
  // refused as well (0xF0170010, unchanged).
  JntTrafoResult initFromEulerAngles(EulerConvention c, double a1, double a2, double a3);
  JntTrafoResult initFromVector(EulerConvention c, Eigen::Vector3d const& angles);

  Eigen::Vector3d getAngles() const { return Eigen::Vector3d(m_a1, m_a2, m_a3); }

  Orientation toOrientation() const;
  std::pair<Orientation, OriHints> toOrientationWithHints() const;
  // o (x) q(angles).
  Orientation applyToOrientation(Orientation const& o) const;

  // Reference angles (0, 0, 0).
  static EulerAngles fromOrientation(EulerConvention c, Orientation const& o);
  // h's reference angles when h's representation code belongs to c.
  static EulerAngles fromOrientation(EulerConvention c, Orientation const& o, OriHints const& h);
  // Angles of conj(a) (x) b.
  static EulerAngles fromOrientations(EulerConvention c, Orientation const& a, Orientation const& b);

  // Same convention and every angle closer than tol (strictly); no modulo
  // reduction; tol not above 0 means 1e-10.
  bool isApprox(EulerAngles const& e, double tol) const;

 private:
  double m_a1{0.0};
  double m_a2{0.0};
  double m_a3{0.0};
  EulerConvention m_convention{EulerConvention::ZYZ_I};
};

}  // namespace motion::core::orientation
