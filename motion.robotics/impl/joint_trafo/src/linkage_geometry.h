#pragma once
// Geometry the linkage transformations of this library share: rotations of
// their joint poses, the turn test of the hint configurations and one arm of
// a rotational delta robot. Angles in rad unless named ...Deg; lengths in the kernel's length unit.

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace motion::robotics::joint_trafo::linkage {

// Largest length whose square and the sums of a few such squares stay
// finite: beyond it the cycle's maths would overflow.
inline constexpr double SQUARE_SAFE_LENGTH = 1e150;

// Rotation by rad about a unit axis.
Eigen::Quaterniond rotation(Eigen::Vector3d const& axis, double rad);
// Rotation by rad about Z.
[[gnu::visibility("hidden")]] Eigen::Quaterniond rotationZ(double rad);
// The frame of a joint value in degrees about a unit axis: a value that is
// not finite gives no rotation (its sine would raise the invalid flag).
[[gnu::visibility("hidden")]] Eigen::Quaterniond jointFrameDeg(Eigen::Vector3d const& axis, double deg);
// The same in the transformations of the mounted orientations, where values
// beyond any sensible turn (above 1e15) give no rotation either.
[[gnu::visibility("hidden")]] Eigen::Quaterniond mountedRotationDeg(Eigen::Vector3d const& axis, double deg);
// Signed angle from u to v in (-pi, pi].
[[gnu::visibility("hidden")]] double signedAngle(Eigen::Vector2d const& u, Eigen::Vector2d const& v);
// Whether two turn indicators do not contradict each other: only a clear
// left turn against a clear right turn (beyond tol) does.
[[gnu::visibility("hidden")]] bool sameTurn(double x, double y, double tol);
// Clamps a cosine or sine into [-1, 1] when it is at most tol beyond; false
// (c unchanged) beyond that or for NaN.
[[gnu::visibility("hidden")]] bool clampUnit(double& c, double tol);

// One arm of a rotational delta robot, in the base frame. The arm plane is
// turned by phi about Z; the shoulder lies at the reduced radius (fixed
// minus moving platform radius), the upper arm swings down by theta from
// the horizontal, pointing outwards at theta = 0.
[[gnu::visibility("hidden")]] void deltaArm(double reducedRadius, double upperArm, double phi, double theta,
                                            Eigen::Vector3d& shoulder, Eigen::Vector3d& elbow);
// Whether the lower arm from the elbow to the flange does not point against
// the way the elbow moves for a growing theta (by more than tol): the branch
// of the forward solution the backward one gives.
[[gnu::visibility("hidden")]] bool deltaLowerArmAlongSwing(Eigen::Vector3d const& flange, Eigen::Vector3d const& elbow,
                                                           double phi, double theta, double tol);
// Joint angle of one arm for a target at u (outwards from the shoulder) and
// z (up) in the arm plane, the lower arm spanning lowerArmSq squared in that
// plane. False (thetaDeg unchanged) for lowerArmSq below -tol (rounding
// within tol counts as 0), a target within tol of the shoulder axis or out
// of reach. thetaDeg in [-180, 180].
[[gnu::visibility("hidden")]] bool deltaArmAngle(double u, double z, double upperArm, double lowerArmSq, double tol,
                                                 double& thetaDeg);

}  // namespace motion::robotics::joint_trafo::linkage
