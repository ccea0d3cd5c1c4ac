/*
 * Applies a fixed shift, rotation and set of additional-axis offsets to poses, in either
 * direction. init stores the backward rotation next to its conjugate, so bwdTrafo rotates and then
 * shifts, while fwdTrafo removes the shift first and then the rotation. The capability variants do
 * the same for robots that lack coordinates or orientation axes, leaving out rotations such a
 * robot cannot follow. init has to succeed before a configured transformation is applied.
 */
#include "motion/core/geo/affine_coord_trafo.h"

#include <cmath>
#include <limits>
#include <new>

#include "ori_math.h"

namespace motion::core::geo {

using namespace motion::kinematics::detail;
using cmd::KinCapabilitiesT;
using cmd::KinPose;
using cmd::OriCap;
using cmd::PosCap;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

namespace {

bool hasBit(PosCap cap, int bit) { return (static_cast<std::uint8_t>(cap) & (1u << bit)) != 0; }

}  // namespace

JntTrafoResult AffineCoordTrafo::init(Eigen::Vector3d const& t, Eigen::Quaterniond const& q,
                                      double const* offsets, cmd::OriCap c, TrafoDirection dir) {
  // The capability is stored after the checks pass, so a rejected call leaves the object as it
  // was.
  JntTrafoResult const r = init(t, q, offsets, dir);
  if (r == JNT_TRAFO_OK) {
    m_oriCap = c;
  }
  return r;
}

JntTrafoResult AffineCoordTrafo::init(Eigen::Vector3d const& t, Eigen::Quaterniond const& q,
                                      double const* offsets, TrafoDirection dir) {
  // A zero quaternion names no rotation; taking it as given would turn every
  // transformed orientation into zero.
  double const sq = q.coeffs().squaredNorm();
  // The squared norm can overflow to infinity or underflow to zero even for finite coefficients,
  // hence the two tests on sq.
  if (offsets == nullptr || !allFinite(t) || !allFinite(q) || !(sq > 0.0) || !std::isfinite(sq)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (!std::isfinite(offsets[i])) {
      return JNT_TRAFO_OUT_OF_RANGE;
    }
  }
  Eigen::Quaterniond qn = q;
  qn.coeffs() /= std::sqrt(sq);
  if (dir == TRAFO_DIRECTION_AS_GIVEN) {
    m_t = t;
    m_qb = qn;
    m_qf = qn.conjugate();
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      m_offsets[i] = offsets[i];
    }
  } else {
    m_qb = qn.conjugate();
    m_qf = qn;
    // The inverse of q * p + t is q' * p - q' * t, so the shift itself has to be rotated. With 90
    // degrees about Z and t = (1, 0, 0), m_t becomes (0, 1, 0).
    m_t = -rotate(qn.conjugate(), t);
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      m_offsets[i] = -offsets[i];
    }
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult AffineCoordTrafo::bwdTrafo(KinPose const& in, KinPose& out) const {
  // Both results are computed before out is written, so in and out may be the same pose.
  Eigen::Vector3d const pos = rotate(m_qb, in.pos) + m_t;
  Eigen::Quaterniond const ori = m_qb * in.ori;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out.addAxes[i] = in.addAxes[i] + m_offsets[i];
  }
  out.pos = pos;
  out.ori = ori;
  return JNT_TRAFO_OK;
}

JntTrafoResult AffineCoordTrafo::fwdTrafo(KinPose const& in, KinPose& out) const {
  Eigen::Vector3d const pos = rotate(m_qf, in.pos - m_t);
  Eigen::Quaterniond const ori = m_qf * in.ori;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out.addAxes[i] = in.addAxes[i] - m_offsets[i];
  }
  out.pos = pos;
  out.ori = ori;
  return JNT_TRAFO_OK;
}

// A planar position is rotated only about the normal of its plane; another axis would move it out
// of the plane.
bool AffineCoordTrafo::applyRotToPos(KinCapabilitiesT const& caps) const {
  switch (caps.posCap) {
    case PosCap::POS_3D:
      return m_oriCap != OriCap::NO_ORI;
    case PosCap::POS_XY:
      return m_oriCap == OriCap::ORI_1D_Z;
    case PosCap::POS_ZX:
      return m_oriCap == OriCap::ORI_1D_Y;
    case PosCap::POS_YZ:
      return m_oriCap == OriCap::ORI_1D_X;
    default:
      return false;
  }
}

bool AffineCoordTrafo::applyRotToOri(KinCapabilitiesT const& caps) const {
  switch (caps.oriCap) {
    case OriCap::ORI_3D:
    case OriCap::ORI_2D:
      return m_oriCap != OriCap::NO_ORI;
    case OriCap::ORI_1D_Z:
    case OriCap::ORI_1D_Y:
    case OriCap::ORI_1D_X:
      return m_oriCap == caps.oriCap;
    default:
      return false;
  }
}

namespace {

// Both rotations apply here and no coordinate is missing, so the plain transformation gives the
// same result as the general steps.
bool takesFullPath(KinCapabilitiesT const& caps, OriCap own) {
  return caps.posCap == PosCap::POS_3D && (caps.oriCap == OriCap::ORI_3D || caps.oriCap == OriCap::ORI_2D) &&
         own != OriCap::NO_ORI;
}

}  // namespace

JntTrafoResult AffineCoordTrafo::bwdTrafoCapability(KinPose const& in, KinPose& out,
                                                    KinCapabilitiesT const& caps) const {
  if (takesFullPath(caps, m_oriCap)) {
    return bwdTrafo(in, out);
  }
  KinPose const src = in;
  out = src;
  bool const full = caps.posCap == PosCap::POS_3D;
  if (!full) {
    // A lacking coordinate may be NaN, which the rotation would spread to the others, so it counts
    // as zero until then. For XY, 90 degrees about Z and shift (10, 20, 5), (1, 2, NaN) becomes
    // (1, 2, 0), then (-2, 1, 0), and ends as (8, 21, NaN).
    for (int i = 0; i < 3; ++i) {
      if (!hasBit(caps.posCap, i)) {
        out.pos[i] = 0.0;
      }
    }
  }
  if (applyRotToPos(caps)) {
    out.pos = rotate(m_qb, out.pos);
  }
  for (int i = 0; i < 3; ++i) {
    if (full || hasBit(caps.posCap, i)) {
      out.pos[i] += m_t[i];
    } else {
      out.pos[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  if (applyRotToOri(caps)) {
    out.ori = m_qb * src.ori;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out.addAxes[i] = src.addAxes[i] + m_offsets[i];
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult AffineCoordTrafo::fwdTrafoCapability(KinPose const& in, KinPose& out,
                                                    KinCapabilitiesT const& caps) const {
  if (takesFullPath(caps, m_oriCap)) {
    return fwdTrafo(in, out);
  }
  KinPose const src = in;
  out = src;
  bool const full = caps.posCap == PosCap::POS_3D;
  // w holds zeros for lacking coordinates, whose input values stay unchanged in out. With the same
  // numbers, (8, 21, NaN) gives w = (-2, 1, 0), which turns back into (1, 2).
  Eigen::Vector3d w = Eigen::Vector3d::Zero();
  for (int i = 0; i < 3; ++i) {
    if (full || hasBit(caps.posCap, i)) {
      out.pos[i] = out.pos[i] - m_t[i];
      w[i] = out.pos[i];
    }
  }
  if (applyRotToPos(caps)) {
    w = rotate(m_qf, w);
    for (int i = 0; i < 3; ++i) {
      if (full || hasBit(caps.posCap, i)) {
        out.pos[i] = w[i];
      }
    }
  }
  if (applyRotToOri(caps)) {
    out.ori = m_qf * src.ori;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out.addAxes[i] = src.addAxes[i] - m_offsets[i];
  }
  return JNT_TRAFO_OK;
}

}  // namespace motion::core::geo

extern "C" motion::core::geo::AffineCoordTrafo* getAffineCoordTrafoObject() {
  // Gives null when memory for the object runs out; the caller owns the result.
  return new (std::nothrow) motion::core::geo::AffineCoordTrafo();
}
