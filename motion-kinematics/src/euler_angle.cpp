/*
 * Converts between quaternions and Euler angles in degrees for nine conventions. A table gives the
 * axes of a convention, the middle angles at which it becomes singular and whether it turns about
 * fixed axes. The way to a quaternion multiplies three axis rotations. The way back works out both
 * angle triples of the rotation, chooses by a reference and moves the angles to the turns nearest
 * to it; the reference comes from hints or is zero.
 */
#include "motion/core/orientation/euler_angle.h"

#include <array>
#include <cmath>

#include "motion/core/modulo/modulo.h"
#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using motion::core::modulo::Modulo;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

namespace {

constexpr double PI = 3.141592653589793;

// Indexed by EulerConvention.
constexpr std::array<ConventionMetaData, EULER_CONVENTION_COUNT> s_conventionInterpretations{{
    {2, 1, 2, 0.0, 180.0, false},   // ZYZ_I
    {0, 1, 2, 90.0, -90.0, false},  // XYZ_I
    {1, 0, 2, -90.0, 90.0, false},  // YXZ_I
    {0, 1, 2, -90.0, 90.0, true},   // XYZ_E
    {2, 0, 2, 0.0, 180.0, false},   // ZXZ_I
    {2, 1, 0, 90.0, -90.0, true},   // ZYX_E
    {2, 0, 1, -90.0, 90.0, true},   // ZXY_E
    {2, 0, 2, 0.0, 180.0, true},    // ZXZ_E
    {2, 1, 2, 0.0, 180.0, true},    // ZYZ_E
}};

// Same order as the table above. The codes do not follow the index: ZXZ_I at index 4 has code 2.
constexpr std::array<cmd::OriRepresentation, EULER_CONVENTION_COUNT> s_eulerConvOriRepr{
    1, 3, 4, 5, 2, 6, 7, 8, 9};

Eigen::Vector3d const& unitVector(std::uint32_t axis) {
  // Built on first use; thread-safe static initialisation.
  static std::array<Eigen::Vector3d, 3> const s_unitVectors{
      Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
  return s_unitVectors[axis];
}

// Shifts by a single turn, which suffices up to 3 pi either way: 1.5 pi becomes -0.5 pi.
double wrapPi(double a) {
  if (a > PI) {
    return a - 2.0 * PI;
  }
  if (a < -PI) {
    return a + 2.0 * PI;
  }
  return a;
}

// Canonical decomposition M = R_i(a) R_j(b) R_k(c): a and c within [-pi, pi];
// b within [-pi/2, pi/2] when i != k, within [0, pi] when i == k.
Eigen::Vector3d canonicalEulerAngles(Eigen::Matrix3d const& m, std::uint32_t i, std::uint32_t j,
                                     std::uint32_t k) {
  Eigen::Vector3d e = m.eulerAngles(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j),
                                    static_cast<Eigen::Index>(k));
  // Two triples give the same rotation, so a middle angle outside the range is mirrored and both
  // outer angles move by half a turn. In degrees, (10, 120, 20) becomes (190, 60, 200) and wraps
  // to (-170, 60, -160).
  if (i != k) {
    if (e[1] > 0.5 * PI || e[1] < -0.5 * PI) {
      e[0] += PI;
      e[1] = PI - e[1];
      e[2] += PI;
    }
  } else if (e[1] < 0.0) {
    e[0] += PI;
    e[1] = -e[1];
    e[2] += PI;
  }
  return Eigen::Vector3d(wrapPi(e[0]), wrapPi(e[1]), wrapPi(e[2]));
}

// At a singular middle angle the outer two turn about the same line, so only their sum or
// difference is fixed. The first takes the reference h1 and the third the rest: (30, 0, 40) with
// h1 = 10 and sum set gives (10, 0, 60).
void applySingularity(Eigen::Vector3d& s, double singular, double h1, bool sum) {
  if (Modulo::calcModuloEps(singular - s[1], 360.0, 1e-6) != 0.0) {
    return;
  }
  if (sum) {
    s[2] = s[0] + s[2] - h1;
  } else {
    s[2] = s[2] - s[0] + h1;
  }
  // Set last, as s[2] above still needs the old value.
  s[0] = h1;
}

// True for the nine conventions of the table.
bool isValidEulerConvention(EulerConvention c) {
  return static_cast<std::uint32_t>(c) < EULER_CONVENTION_COUNT;
}

// The properties of c; null for a value outside the table.
ConventionMetaData const* getConventionMetaData(EulerConvention c) {
  if (!isValidEulerConvention(c)) {
    return nullptr;
  }
  return &s_conventionInterpretations[static_cast<std::uint32_t>(c)];
}

// The representation code of c; 0 for a value outside the table.
cmd::OriRepresentation getEulerConvOriRepr(EulerConvention c) {
  if (!isValidEulerConvention(c)) {
    return 0;
  }
  return s_eulerConvOriRepr[static_cast<std::uint32_t>(c)];
}

// Angles (degrees) to quaternion; 0xF0170010 (q unchanged) for a convention
// outside the table or angles that are not finite.
JntTrafoResult convertToQuaternion(Eigen::Vector3d const& anglesDeg, EulerConvention c,
                                   Eigen::Quaterniond& q) {
  ConventionMetaData const* m = getConventionMetaData(c);
  if (m == nullptr || !allFinite(anglesDeg)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Quaterniond const r1 = axisAngleQuat(unitVector(m->axis1), anglesDeg[0] * DEG_TO_RAD);
  Eigen::Quaterniond const r2 = axisAngleQuat(unitVector(m->axis2), anglesDeg[1] * DEG_TO_RAD);
  Eigen::Quaterniond const r3 = axisAngleQuat(unitVector(m->axis3), anglesDeg[2] * DEG_TO_RAD);
  // Turns about fixed axes multiply from the left, so the last one stands first.
  if (m->extrinsic) {
    q = (r3 * r2) * r1;
  } else {
    q = (r1 * r2) * r3;
  }
  return JNT_TRAFO_OK;
}

// Quaternion to angles (degrees) nearest to the reference angles; a
// reference angle that fails the coordinate check counts as 0. 0xF0170010
// (angles unchanged) for a convention outside the table or a quaternion that
// is not finite.
JntTrafoResult convertToEulerAngle(Eigen::Quaterniond const& q, EulerConvention c,
                                   Eigen::Vector3d& anglesDeg, Eigen::Vector3d const& referenceDeg) {
  ConventionMetaData const* m = getConventionMetaData(c);
  if (m == nullptr || !allFinite(q)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  // Hints come from commands; a reference that is not a number counts as 0.
  Eigen::Vector3d const ref(coordOk(referenceDeg[0]) ? referenceDeg[0] : 0.0,
                            coordOk(referenceDeg[1]) ? referenceDeg[1] : 0.0,
                            coordOk(referenceDeg[2]) ? referenceDeg[2] : 0.0);
  Eigen::Matrix3d const rot = q.toRotationMatrix();
  Eigen::Vector3d s1;
  if (m->extrinsic) {
    // The extrinsic product runs from axis3 to axis1, so it is decomposed in that order and the
    // angles are swapped back.
    Eigen::Vector3d const e = canonicalEulerAngles(rot, m->axis3, m->axis2, m->axis1);
    s1 = Eigen::Vector3d(e[2], e[1], e[0]);
  } else {
    s1 = canonicalEulerAngles(rot, m->axis1, m->axis2, m->axis3);
  }
  s1 *= RAD_TO_DEG;
  bool const properEuler = m->axis1 == m->axis3;
  // The second triple of the same rotation: (10, 20, 30) gives (190, 160, 210), or (190, -20, 210)
  // when the first and third axes agree.
  Eigen::Vector3d s2(s1[0] + 180.0, properEuler ? -s1[1] : 180.0 - s1[1], s1[2] + 180.0);

  // The reference's middle angle selects the triple: with k above 1e-6 the first is kept, below it
  // the second replaces it. With three different axes a reference of 120 degrees has cosine -0.5,
  // so (10, 60, 20) becomes (190, 120, 200).
  double const h2 = ref[1] * DEG_TO_RAD;
  double const k = properEuler ? std::sin(h2) : std::cos(h2);
  if (k < 1e-6) {
    s1 = s2;
  } else if (k > 1e-6) {
    s2 = s1;
  }

  double const h1 = ref[0];
  // Done before the wrapping below, because this changes the outer angles.
  applySingularity(s1, m->sumSingularity, h1, true);
  applySingularity(s2, m->sumSingularity, h1, true);
  applySingularity(s1, m->diffSingularity, h1, false);
  applySingularity(s2, m->diffSingularity, h1, false);

  double d1 = 0.0;
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    // Brings the angle to the turn nearest its reference: -10 becomes 350 for a reference of 350.
    // The 1e-6 is taken off again, so it moves the point where the side changes and not the angle.
    s1[i] = Modulo::calcShortestWay(ref[i], s1[i] + 1e-6, 360.0) - 1e-6;
    s2[i] = Modulo::calcShortestWay(ref[i], s2[i] + 1e-6, 360.0) - 1e-6;
    d1 += (s1[i] - ref[i]) * (s1[i] - ref[i]);
    d2 += (s2[i] - ref[i]) * (s2[i] - ref[i]);
  }
  // Compares squared distances to the reference; on a tie s1 is taken.
  anglesDeg = d2 < d1 ? s2 : s1;
  return JNT_TRAFO_OK;
}

}  // namespace

JntTrafoResult EulerAngles::initFromEulerAngles(EulerConvention c, double a1, double a2, double a3) {
  // Nothing is stored until the checks pass, so a failure keeps the earlier angles and convention.
  if (!coordsOk(a1, a2, a3) || !isValidEulerConvention(c)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_a1 = a1;
  m_a2 = a2;
  m_a3 = a3;
  m_convention = c;
  return JNT_TRAFO_OK;
}

JntTrafoResult EulerAngles::initFromVector(EulerConvention c, Eigen::Vector3d const& angles) {
  return initFromEulerAngles(c, angles[0], angles[1], angles[2]);
}

Orientation EulerAngles::toOrientation() const {
  Orientation o;
  Eigen::Quaterniond q;
  // A failed conversion returns o as constructed.
  if (convertToQuaternion(getAngles(), m_convention, q) == JNT_TRAFO_OK) {
    (void)o.initFromQuaternion(q);
  }
  return o;
}

std::pair<Orientation, OriHints> EulerAngles::toOrientationWithHints() const {
  OriHints h;
  // The angles travel with the code of their convention, so that fromOrientation can restore the
  // same turns: (350, 0, 0) in XYZ_I comes back as 350, where a zero reference gives -10.
  h.repr = getEulerConvOriRepr(m_convention);
  h.ref1 = m_a1;
  h.ref2 = m_a2;
  h.ref3 = m_a3;
  return {toOrientation(), h};
}

Orientation EulerAngles::applyToOrientation(Orientation const& o) const {
  Orientation r;
  Eigen::Quaterniond q;
  if (convertToQuaternion(getAngles(), m_convention, q) == JNT_TRAFO_OK) {
    (void)r.initFromQuaternion(o.getQuaternion() * q);
  }
  return r;
}

namespace {

// Returns default-constructed angles when the convention or the quaternion is rejected.
EulerAngles eulerFromQuaternion(EulerConvention c, Eigen::Quaterniond const& q,
                                Eigen::Vector3d const& reference) {
  EulerAngles e;
  Eigen::Vector3d angles;
  if (convertToEulerAngle(q, c, angles, reference) == JNT_TRAFO_OK) {
    (void)e.initFromVector(c, angles);
  }
  return e;
}

}  // namespace

EulerAngles EulerAngles::fromOrientation(EulerConvention c, Orientation const& o) {
  return eulerFromQuaternion(c, o.getQuaternion(), Eigen::Vector3d::Zero());
}

EulerAngles EulerAngles::fromOrientation(EulerConvention c, Orientation const& o,
                                         OriHints const& h) {
  Eigen::Vector3d reference = Eigen::Vector3d::Zero();
  // Reference angles have a meaning only in their own convention. An unknown convention has code
  // 0, which without the first test would match hints carrying 0.
  if (isValidEulerConvention(c) && h.repr == getEulerConvOriRepr(c)) {
    reference = Eigen::Vector3d(h.ref1, h.ref2, h.ref3);
  }
  return eulerFromQuaternion(c, o.getQuaternion(), reference);
}

EulerAngles EulerAngles::fromOrientations(EulerConvention c, Orientation const& a,
                                          Orientation const& b) {
  // The rotation that leads from a to b, seen in the frame of a.
  return eulerFromQuaternion(c, a.getQuaternion().conjugate() * b.getQuaternion(),
                             Eigen::Vector3d::Zero());
}

bool EulerAngles::isApprox(EulerAngles const& e, double tol) const {
  double const t = effectiveTol(tol);
  // Compares the stored numbers, not the rotations, so 0 and 360 degrees differ, as do equal
  // rotations in two conventions.
  return m_convention == e.m_convention && std::fabs(m_a1 - e.m_a1) < t &&
         std::fabs(m_a2 - e.m_a2) < t && std::fabs(m_a3 - e.m_a3) < t;
}

}  // namespace motion::core::orientation
