/*
 * Builds poses from number vectors, measures and combines pose derivatives, and compares poses
 * within tolerances. Norm, distance and scalar product share one metric: position components count
 * only if their PosCap bit is set, while rotations and rotary additional axes are scaled by the
 * caller's factor f. In a derivative the quaternion's vector part carries the rotation and w is 0.
 * The cmp functions take tolerances as given; the compare functions that have a tolerance first
 * replace a non-positive one by 1e-10.
 */
#include "motion/core/geo/kin_basic_types_helper.h"

#include <algorithm>
#include <cmath>

#include "motion/core/orientation/axis_angle.h"
#include "ori_math.h"

namespace motion::core::geo {

using namespace motion::kinematics::detail;
using cmd::AxisInfo;
using cmd::KinPose;
using cmd::KinPoseInfo;
using cmd::OriCap;
using cmd::PosCap;
using cmd::PoseT;
using joint_trafo::JNT_TRAFO_AXIS_NOT_ASSIGNED;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_ORI_NOT_NORMALISED;

namespace {

constexpr double DBL_MIN_NORMAL = 2.2250738585072014e-308;

// f brings a rotary value to the scale of the linear ones, so both can be summed. For other axis
// kinds used is false and the caller skips the entry, so even a NaN stored there cannot reach the
// sum.
double axisWeight(AxisInfo info, double f, bool& used) {
  used = true;
  if (info == AxisInfo::LIN_AXIS) {
    return 1.0;
  }
  if (info == AxisInfo::ROT_AXIS) {
    return f;
  }
  used = false;
  return 0.0;
}

// Bit i of cap selects component i: with bits 101 and p = (3, 7, 4) the result is 9 + 16 = 25, and
// y is ignored.
double posNormSq(Eigen::Vector3d const& p, PosCap cap) {
  double sum = 0.0;
  auto const bits = static_cast<std::uint8_t>(cap);
  for (int i = 0; i < 3; ++i) {
    if ((bits & (1u << i)) != 0) {
      sum = std::fma(p[i], p[i], sum);
    }
  }
  return sum;
}

double addAxesNormSq(double const* values, AxisInfo const* info, double f) {
  double sum = 0.0;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    bool used = false;
    double const w = axisWeight(info[i], f, used);
    if (used) {
      double const v = w * values[i];
      sum = std::fma(v, v, sum);
    }
  }
  return sum;
}

// NaN also fails tol > 0.0 and yields the default. A tolerance of -1 is replaced too, so
// compareKinPoseEqual never selects the relative mode of cmpAddAxesEql.
double tolOrDefault(double tol) { return tol > 0.0 ? tol : 1e-10; }

orientation::Orientation toOrientationOrIdentity(Eigen::Quaterniond const& q) {
  orientation::Orientation o;
  (void)o.initFromQuaternion(q);
  return o;
}

}  // namespace

PoseT poseFromVector(std::vector<double> const& v) {
  PoseT p;
  for (std::size_t i = 0; i < 3 && i < v.size(); ++i) {
    p.pos[static_cast<Eigen::Index>(i)] = v[i];
  }
  return p;
}

PoseT poseFromVector(std::vector<double> const& v, orientation::EulerConvention c) {
  PoseT p = poseFromVector(v);
  if (v.size() >= 6) {
    orientation::EulerAngles e;
    // With fewer than six elements, or angles that are rejected here, the pose keeps its default
    // orientation and the caller gets no error.
    if (e.initFromEulerAngles(c, v[3], v[4], v[5]) == JNT_TRAFO_OK) {
      p.ori = e.toOrientation().getQuaternion();
    }
  }
  return p;
}

PoseT poseFromVector(std::vector<double> const& v, std::vector<double> const& q) {
  PoseT p = poseFromVector(v);
  if (q.size() == 4) {
    // Eigen's constructor takes w first, so q is ordered w, x, y, z. The values are stored without
    // a norm check; checkOri can do that.
    p.ori = Eigen::Quaterniond(q[0], q[1], q[2], q[3]);
  }
  return p;
}

double posNorm(Eigen::Vector3d const& p, PosCap const& cap) { return std::sqrt(posNormSq(p, cap)); }

double addAxesNorm(double const* values, AxisInfo const* info, double f) {
  return std::sqrt(addAxesNormSq(values, info, f));
}

// The three parts add up as squares: position (3, 4, 0) with all components enabled, no
// orientation and one linear axis at 12 give sqrt(25 + 0 + 144) = 13.
double kinPoseDerivNorm(KinPose const& d, KinPoseInfo const& info, double f) {
  double const p = posNorm(d.pos, info.posCap);
  double o = 0.0;
  if (info.oriCap != OriCap::NO_ORI) {
    o = d.ori.vec().norm() * RAD_TO_DEG * f;
  }
  double const a = addAxesNorm(d.addAxes.data(), info.axisInfo.data(), f);
  return std::sqrt(p * p + o * o + a * a);
}

double kinPoseDistance(KinPose const& a, KinPose const& b, KinPoseInfo const& info, double f) {
  double const p = posNorm(a.pos - b.pos, info.posCap);
  double o = 0.0;
  if (info.oriCap != OriCap::NO_ORI) {
    orientation::AxisAngle const aa =
        orientation::AxisAngle::fromOrientations(toOrientationOrIdentity(a.ori), toOrientationOrIdentity(b.ori));
    o = f * aa.getAngle();
  }
  std::array<double, cmd::KIN_POSE_ADD_AXES> diff{};
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    diff[i] = a.addAxes[i] - b.addAxes[i];
  }
  double const ax = addAxesNorm(diff.data(), info.axisInfo.data(), f);
  return std::sqrt(p * p + o * o + ax * ax);
}

// Matches kinPoseDerivNorm: the product of a derivative with itself is that norm squared. Each
// operand carries the weight once, hence w * w and k * k; with f = 0.5, rotary values 4 and 6
// contribute 0.25 * 4 * 6 = 6.
double scalarProdKinPoseDerivs(KinPose const& a, KinPose const& b, KinPoseInfo const& info, double f) {
  double sum = 0.0;
  auto const bits = static_cast<std::uint8_t>(info.posCap);
  for (int i = 0; i < 3; ++i) {
    if ((bits & (1u << i)) != 0) {
      sum = std::fma(a.pos[i], b.pos[i], sum);
    }
  }
  if (info.oriCap != OriCap::NO_ORI) {
    double const k = RAD_TO_DEG * f;
    sum += k * k * a.ori.vec().dot(b.ori.vec());
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    bool used = false;
    double const w = axisWeight(info.axisInfo[i], f, used);
    if (used) {
      sum = std::fma(w * w * a.addAxes[i], b.addAxes[i], sum);
    }
  }
  return sum;
}

KinPose scalarVectorProdKinPoseDeriv(KinPose const& d, double s) {
  KinPose r;
  r.pos = d.pos * s;
  // w is set to exactly 0, the value checkOri demands of a derivative, whatever d.ori.w() held.
  r.ori = Eigen::Quaterniond(0.0, d.ori.x() * s, d.ori.y() * s, d.ori.z() * s);
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    r.addAxes[i] = d.addAxes[i] * s;
  }
  return r;
}

KinPose addKinPoseDerivs(KinPose const& a, KinPose const& b) {
  KinPose r;
  r.pos = a.pos + b.pos;
  r.ori = Eigen::Quaterniond(0.0, a.ori.x() + b.ori.x(), a.ori.y() + b.ori.y(), a.ori.z() + b.ori.z());
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    r.addAxes[i] = a.addAxes[i] + b.addAxes[i];
  }
  return r;
}

bool cmpPosEql(Eigen::Vector3d const& p1, Eigen::Vector3d const& p2, double tol) {
  return (p1 - p2).squaredNorm() <= tol * tol;
}

// vectorOnly suits derivatives and uses tol as an absolute bound. Otherwise tol is relative to the
// shorter quaternion, and the sum is tested as well because q and -q describe the same
// orientation.
bool cmpOriEql(Eigen::Quaterniond const& q1, Eigen::Quaterniond const& q2, double tol, bool vectorOnly) {
  if (vectorOnly) {
    return (q1.vec() - q2.vec()).squaredNorm() <= tol * tol;
  }
  double const m = std::min(q1.coeffs().squaredNorm(), q2.coeffs().squaredNorm());
  return (q1.coeffs() - q2.coeffs()).squaredNorm() <= tol * tol * m ||
         (q1.coeffs() + q2.coeffs()).squaredNorm() <= tol * tol * m;
}

bool cmpAddAxesEql(double const* a, double const* b, double tol) {
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    double const d = std::fabs(a[i] - b[i]);
    bool ok;
    // A tol of exactly -1 asks for a relative comparison of a few rounding steps: near 1 the
    // allowed difference is about 2 * 2 * 2.2e-16 = 8.9e-16. Near zero that bound vanishes, so
    // differences below the smallest normal double pass too.
    if (tol == -1.0) {
      ok = d <= std::fabs(a[i] + b[i]) * DOUBLE_EPS * 2.0 || d < DBL_MIN_NORMAL;
    } else {
      ok = d <= tol;
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool cmpPoseEql(PoseT const& p1, PoseT const& p2, double tolPos, double tolOri, bool vectorOnly) {
  return cmpPosEql(p1.pos, p2.pos, tolPos) && cmpOriEql(p1.ori, p2.ori, tolOri, vectorOnly);
}

bool cmpKinPoseEql(KinPose const& k1, KinPose const& k2, double tolPos, double tolOri, double tolAdd,
                   bool vectorOnly) {
  return cmpPosEql(k1.pos, k2.pos, tolPos) && cmpOriEql(k1.ori, k2.ori, tolOri, vectorOnly) &&
         cmpAddAxesEql(k1.addAxes.data(), k2.addAxes.data(), tolAdd);
}

bool compareOrientationEqual(Eigen::Quaterniond const& q1, Eigen::Quaterniond const& q2, double tol) {
  return cmpOriEql(q1, q2, tolOrDefault(tol), false);
}

bool comparePoseEqual(PoseT const& p1, PoseT const& p2, double tolPos, double tolOri) {
  return cmpPoseEql(p1, p2, tolOrDefault(tolPos), tolOrDefault(tolOri), false);
}

bool compareKinPoseEqual(KinPose const& k1, KinPose const& k2, double tolPos, double tolOri, double tolAdd) {
  return cmpKinPoseEql(k1, k2, tolOrDefault(tolPos), tolOrDefault(tolOri), tolOrDefault(tolAdd), false);
}

// Tests each component alone and strictly, unlike the Euclidean distance in cmpPosEql: with tol 1,
// a difference of (0.9, 0.9, 0) is equal here but not there, since 1.62 > 1.
bool comparePositionTEqual(Eigen::Vector3d const& p1, Eigen::Vector3d const& p2, double tol) {
  double const t = tolOrDefault(tol);
  return std::fabs(p1.x() - p2.x()) < t && std::fabs(p1.y() - p2.y()) < t && std::fabs(p1.z() - p2.z()) < t;
}

bool compareKinPoseInfoEqual(KinPoseInfo const& a, KinPoseInfo const& b) {
  return a.posCap == b.posCap && a.oriCap == b.oriCap && a.axisInfo == b.axisInfo && a.coordSys == b.coordSys;
}

JntTrafoResult checkOri(Eigen::Quaterniond const& q, bool isDerivative) {
  if (isDerivative) {
    return q.w() == 0.0 ? JNT_TRAFO_OK : JNT_TRAFO_AXIS_NOT_ASSIGNED;
  }
  return std::fabs(q.norm() - 1.0) <= 1e-10 ? JNT_TRAFO_OK : JNT_TRAFO_ORI_NOT_NORMALISED;
}

// index 0, 1, 2 stands for x, y, z. A one-axis capability accepts its own axis only; values
// without a case, such as NO_ORI, accept none.
bool checkOriCap(OriCap cap, unsigned char index) {
  switch (cap) {
    case OriCap::ORI_3D:
    case OriCap::ORI_2D:
      return true;
    case OriCap::ORI_1D_Z:
      return index == 2;
    case OriCap::ORI_1D_Y:
      return index == 1;
    case OriCap::ORI_1D_X:
      return index == 0;
    default:
      return false;
  }
}

bool isAddAxis(AxisInfo info) { return info == AxisInfo::LIN_AXIS || info == AxisInfo::ROT_AXIS; }

}  // namespace motion::core::geo
