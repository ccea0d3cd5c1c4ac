#pragma once
// Arithmetic over kinematic poses used by path planning: construction from
// number lists, weighted norms and distances of poses and pose derivatives,
// derivative arithmetic, tolerant equality and capability predicates.
//
// Weighting: an addAxes entry marked LIN_AXIS has weight 1, one marked
// ROT_AXIS the factor f that also weights orientation (in degrees); every
// other entry is left out. All functions are pure and allocation-free.

#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/joint_trafo/jnt_trafo_result.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::core::geo {

using joint_trafo::JntTrafoResult;

// Position from v[0..2] as far as present, identity orientation.
cmd::PoseT poseFromVector(std::vector<double> const& v);
// As above; with at least six values the orientation is EulerAngles(c, v[3], v[4], v[5]).
cmd::PoseT poseFromVector(std::vector<double> const& v, orientation::EulerConvention c);
// As the first form; with exactly four values q gives the orientation as w, x, y, z.
cmd::PoseT poseFromVector(std::vector<double> const& v, std::vector<double> const& q);

double posNorm(Eigen::Vector3d const& p, cmd::PosCap const& cap);
double addAxesNorm(double const* values, cmd::AxisInfo const* info, double f);
double kinPoseDerivNorm(cmd::KinPose const& d, cmd::KinPoseInfo const& info, double f);
double kinPoseDistance(cmd::KinPose const& a, cmd::KinPose const& b, cmd::KinPoseInfo const& info, double f);
double scalarProdKinPoseDerivs(cmd::KinPose const& a, cmd::KinPose const& b, cmd::KinPoseInfo const& info,
                               double f);

cmd::KinPose scalarVectorProdKinPoseDeriv(cmd::KinPose const& d, double s);
cmd::KinPose addKinPoseDerivs(cmd::KinPose const& a, cmd::KinPose const& b);

bool cmpPosEql(Eigen::Vector3d const& p1, Eigen::Vector3d const& p2, double tol);
bool cmpOriEql(Eigen::Quaterniond const& q1, Eigen::Quaterniond const& q2, double tol, bool vectorOnly);
// tol exactly -1.0: equal up to rounding.
bool cmpAddAxesEql(double const* a, double const* b, double tol);
bool cmpPoseEql(cmd::PoseT const& p1, cmd::PoseT const& p2, double tolPos, double tolOri, bool vectorOnly);
bool cmpKinPoseEql(cmd::KinPose const& k1, cmd::KinPose const& k2, double tolPos, double tolOri, double tolAdd,
                   bool vectorOnly);

// Tolerances not above 0 become 1e-10.
bool compareOrientationEqual(Eigen::Quaterniond const& q1, Eigen::Quaterniond const& q2, double tol);
bool comparePoseEqual(cmd::PoseT const& p1, cmd::PoseT const& p2, double tolPos, double tolOri);
bool compareKinPoseEqual(cmd::KinPose const& k1, cmd::KinPose const& k2, double tolPos, double tolOri,
                         double tolAdd);
bool comparePositionTEqual(Eigen::Vector3d const& p1, Eigen::Vector3d const& p2, double tol);
bool compareKinPoseInfoEqual(cmd::KinPoseInfo const& a, cmd::KinPoseInfo const& b);

// 0xF0170020 for a quaternion not of unit length; with isDerivative
// 0xF0170030 unless w is exactly 0.
JntTrafoResult checkOri(Eigen::Quaterniond const& q, bool isDerivative);
bool checkOriCap(cmd::OriCap cap, unsigned char index);
bool isAddAxis(cmd::AxisInfo info);

}  // namespace motion::core::geo
