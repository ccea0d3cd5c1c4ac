/*
 * Maps a path parameter, par1, to the path length, par2, and back, and converts pose derivatives
 * from the one to the other. Either init or initLinearRepametrizationManually has to run first, as
 * they fill the table, the maxima and the linear flag that the lookups read. Paths of constant
 * speed need just a ratio, others are sampled and interpolated. The derivative methods leave the
 * table alone and work from the derivatives handed in, with a cache that belongs to one path
 * point.
 */
#include "motion/core/geo/reparametrization.h"

#include <cfloat>
#include <cmath>

#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/job/job_result.h"

namespace motion::core::geo {

namespace {
// Absolute limit, used both for "no speed" and for "same speed" in the linear check.
constexpr double kSpeedZero = 1e-10;
constexpr std::size_t kTableSize = 1000;

// True for zero, subnormal and infinite values, false for NaN. It is far narrower than kSpeedZero:
// 1e-20 still counts as a speed here.
bool isZeroSpeed(double a) {
  return std::fabs(a) < DBL_MIN || std::fabs(a) <= 2.0 * DBL_EPSILON * std::fabs(a);
}
}  // namespace

Reparametrization::Reparametrization() { m_table.reserve(kTableSize); }

double getPar1Max_wrap(const Reparametrization& r) { return r.getPar1Max(); }

// Linear when the speed is the same at the start, the middle and the end.
JobResult Reparametrization::checkLinRepara(IReparaPoseFunction& f) {
  double n[3];
  const double at[3] = {0.0, m_par1Max / 2.0, m_par1Max};
  for (int i = 0; i < 3; ++i) {
    cmd::KinPose d;
    // A derivative is no rotation, so its orientation starts with zeros instead of a unit
    // quaternion.
    d.ori = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
    const JobResult r = f.evalPose(at[i], math::DERIV_1, d);
    if (isMotionFailure(r)) {
      return r;
    }
    n[i] = kinPoseDerivNorm(d, m_poseInfo, m_rotToLinFactor);
    // Quiet comparisons: a speed that is no number is not "at most 1e-10",
    // nor equal to another, so such a path is sampled.
    if (std::islessequal(std::fabs(n[i]), kSpeedZero)) {
      return job::JOB_E_PATH_WITHOUT_SPEED;
    }
  }
  // With par1Max 10 and speed 2 at all three points, par2Max becomes 20 and the table holds {0, 0}
  // and {10, 20}. The first entry comes from init, which must push it before this call.
  if (std::islessequal(std::fabs(n[0] - n[1]), kSpeedZero) && std::islessequal(std::fabs(n[1] - n[2]), kSpeedZero)) {
    m_linear = true;
    m_par2Max = m_par1Max * n[0];
    m_table.push_back({m_par1Max, m_par2Max});
    m_lastIdx = 1;
  }
  return job::JOB_OK;
}

// Until the sampling is complete, m_lastIdx stays 0 and m_linear false, so after a failure the
// lookups return 0 for any number, even with a partly filled table.
JobResult Reparametrization::init(double par1Max, const cmd::KinPoseInfo& poseInfo, double rotToLinFactor,
                                  IReparaPoseFunction& f) {
  m_par1Max = par1Max;
  m_par2Max = 0.0;
  m_poseInfo = poseInfo;
  m_rotToLinFactor = rotToLinFactor;
  m_table.clear();
  m_table.reserve(kTableSize);
  m_table.push_back({0.0, 0.0});
  m_lastIdx = 0;
  m_linear = false;
  cmd::KinPose prev;
  JobResult r = f.evalPose(0.0, math::DERIV_0, prev);
  if (isMotionFailure(r)) {
    return r;
  }
  r = checkLinRepara(f);
  if (isMotionFailure(r) || m_linear) {
    return r;
  }
  // 1000 entries enclose 999 intervals, and the entry for 0 is already there.
  const double step = par1Max / static_cast<double>(kTableSize - 1);
  double sum = 0.0;
  for (std::size_t i = 1; i < kTableSize; ++i) {
    const double p = static_cast<double>(i) * step;
    cmd::KinPose cur;
    r = f.evalPose(p, math::DERIV_0, cur);
    if (isMotionFailure(r)) {
      return r;
    }
    sum += kinPoseDistance(prev, cur, m_poseInfo, m_rotToLinFactor);
    // Takes effect at the first sample: a path that does not move there is refused, while a later
    // standstill just repeats the sum in the table.
    if (sum == 0.0) {
      return job::JOB_E_PATH_WITHOUT_SPEED;
    }
    m_table.push_back({p, sum});
    prev = cur;
  }
  m_par2Max = sum;
  m_lastIdx = m_table.size() - 1;
  return job::JOB_OK;
}

void Reparametrization::initLinearRepametrizationManually(double par1Max, double par2Max,
                                                           const cmd::KinPoseInfo& poseInfo, double rotToLinFactor) {
  m_par1Max = par1Max;
  m_par2Max = par2Max;
  m_poseInfo = poseInfo;
  m_rotToLinFactor = rotToLinFactor;
  m_linear = true;
  m_table.clear();
  m_table.reserve(kTableSize);
  m_table.push_back({0.0, 0.0});
  m_table.push_back({par1Max, par2Max});
  m_lastIdx = 1;
}

// The linear branch does not clamp: with maxima 10 and 20, p = 12 gives 24. The table branch holds
// the first or last entry outside its range.
double Reparametrization::getPar2ByPar1(double p) const {
  if (m_linear) {
    // A path without length maps everything to its start.
    return m_par1Max > 0.0 ? p * m_par2Max / m_par1Max : 0.0;
  }
  if (m_table.size() <= 1) {
    return 0.0;
  }
  if (p <= m_table.front().par1) {
    return m_table.front().par2;
  }
  if (p >= m_table[m_lastIdx].par1) {
    return m_table[m_lastIdx].par2;
  }
  // Entries are evenly spaced in par1, so the interval follows without a search: with m_lastIdx
  // 999 and m_par1Max 999, p = 3.5 lies between entries 3 and 4. Rounding could reach the last
  // index, hence the limit below.
  std::uint64_t i = static_cast<std::uint64_t>(std::floor(static_cast<double>(m_lastIdx) * p / m_par1Max));
  if (i >= m_lastIdx) {
    i = m_lastIdx - 1;
  }
  const std::uint64_t j = std::min<std::uint64_t>(m_lastIdx, i + 1);
  const TupelPar1Par2& a = m_table[i];
  const TupelPar1Par2& b = m_table[j];
  const double span = b.par1 - a.par1;
  return span > 0.0 ? a.par2 + (p - a.par1) * (b.par2 - a.par2) / span : a.par2;
}

double Reparametrization::getPar1ByPar2(double q) const {
  if (m_linear) {
    return m_par2Max > 0.0 ? q * m_par1Max / m_par2Max : 0.0;
  }
  if (m_table.size() <= 1) {
    return 0.0;
  }
  if (q <= m_table.front().par2) {
    return m_table.front().par1;
  }
  if (q >= m_table[m_lastIdx].par2) {
    return m_table[m_lastIdx].par1;
  }
  // Lengths are unevenly spaced, so this bisects, keeping table[lo].par2 <= q < table[hi].par2.
  // Among equal lengths the last one wins: for 0, 1, 1, 3 and q = 1, lo ends at 2.
  std::uint64_t lo = 0;
  std::uint64_t hi = m_lastIdx;
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (q < m_table[mid].par2) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const TupelPar1Par2& a = m_table[lo];
  const TupelPar1Par2& b = m_table[hi];
  const double span = b.par2 - a.par2;
  return span > 0.0 ? a.par1 + (q - a.par2) * (b.par1 - a.par1) / span : a.par1;
}

// With s as length and x as pose, this gives s' = |x'|, s'' = x'·x'' / s' and s''' = (x''·x'' +
// x'·x''' - s''²) / s'. For x' = (3, 4), x'' = (1, 0) and x''' = 0 at unit weights: 5, 0.6 and
// 0.128.
JobResult Reparametrization::calcDerivPar2AccordPar1(std::int32_t order, double& out, const KinPoseDerivs& d,
                                                     CalcData& cache) const {
  if (order < 1 || order > 3 || !d.d1 || (order >= 2 && !d.d2) || (order == 3 && !d.d3)) {
    return job::JOB_E_WRONG_TYPE;
  }
  // The cache does not notice other derivatives, so each path point needs a fresh one.
  if (!cache.d1Valid) {
    cache.d1 = kinPoseDerivNorm(*d.d1, m_poseInfo, m_rotToLinFactor);
    cache.d1Valid = true;
  }
  const double a = cache.d1;
  if (order == 1) {
    out = a;
    return job::JOB_OK;
  }
  if (isZeroSpeed(a)) {
    return job::JOB_E_FPU_DIV_BY_ZERO;
  }
  if (!cache.d2Valid) {
    cache.d2 = scalarProdKinPoseDerivs(*d.d1, *d.d2, m_poseInfo, m_rotToLinFactor) / a;
    cache.d2Valid = true;
  }
  const double b = cache.d2;
  if (order == 2) {
    out = b;
    return job::JOB_OK;
  }
  out = (scalarProdKinPoseDerivs(*d.d2, *d.d2, m_poseInfo, m_rotToLinFactor) +
         scalarProdKinPoseDerivs(*d.d1, *d.d3, m_poseInfo, m_rotToLinFactor) - b * b) /
        a;
  return job::JOB_OK;
}

// Derivatives of the inverse function, built from those of the length. For a = 2, b = 1, c = 0 the
// orders give 0.5, -0.125 and 3/32.
JobResult Reparametrization::calcDerivPar1AccordPar2(std::int32_t order, double& out, const KinPoseDerivs& d,
                                                     CalcData& cache) const {
  if (order < 1 || order > 3 || !d.d1 || (order >= 2 && !d.d2) || (order == 3 && !d.d3)) {
    return job::JOB_E_WRONG_TYPE;
  }
  double a = 0.0;
  JobResult r = calcDerivPar2AccordPar1(1, a, d, cache);
  if (isMotionFailure(r)) {
    return r;
  }
  if (isZeroSpeed(a)) {
    return job::JOB_E_FPU_DIV_BY_ZERO;
  }
  if (order == 1) {
    out = 1.0 / a;
    return job::JOB_OK;
  }
  double b = 0.0;
  r = calcDerivPar2AccordPar1(2, b, d, cache);
  if (isMotionFailure(r)) {
    return r;
  }
  if (order == 2) {
    out = -b / (a * a * a);
    return job::JOB_OK;
  }
  double c = 0.0;
  r = calcDerivPar2AccordPar1(3, c, d, cache);
  if (isMotionFailure(r)) {
    return r;
  }
  out = (3.0 * b * b - a * c) / (a * a * a * a * a);
  return job::JOB_OK;
}

// Applies the chain rule. A third derivative is converted only if the second is present too. The
// result is gathered in res, so out stays untouched on failure.
JobResult Reparametrization::convDerivsPar1ToDerivsPar2(const KinPoseDerivs& in, KinPoseDerivs& out) const {
  if (!in.d1) {
    return job::JOB_E_WRONG_TYPE;
  }
  CalcData cache;
  double k = 0.0;
  if (m_linear) {
    if (!(m_par2Max > 0.0)) {
      // A linear relation without length: the path stands still.
      out = in;
      return job::JOB_OK;
    }
    k = m_par1Max / m_par2Max;
  } else {
    const JobResult r = calcDerivPar1AccordPar2(1, k, in, cache);
    if (isMotionFailure(r)) {
      // A standstill has no inverse, so its derivatives pass through unscaled. The second test
      // matters because an infinite speed reports the same code and must remain a failure.
      if (r == job::JOB_E_FPU_DIV_BY_ZERO && kinPoseDerivNorm(*in.d1, m_poseInfo, m_rotToLinFactor) < 1e-10) {
        out = in;
        return job::JOB_OK;
      }
      return r;
    }
  }
  KinPoseDerivs res;
  res.d1 = scalarVectorProdKinPoseDeriv(*in.d1, k);
  if (in.d2) {
    if (m_linear) {
      // The ratio is constant, so the terms with its derivatives vanish: k = 0.5 scales the second
      // derivative by 0.25 and the third by 0.125.
      res.d2 = scalarVectorProdKinPoseDeriv(*in.d2, k * k);
    } else {
      double k2 = 0.0;
      const JobResult r = calcDerivPar1AccordPar2(2, k2, in, cache);
      if (isMotionFailure(r)) {
        return r;
      }
      res.d2 = addKinPoseDerivs(scalarVectorProdKinPoseDeriv(*in.d2, k * k), scalarVectorProdKinPoseDeriv(*in.d1, k2));
      if (in.d3) {
        double k3 = 0.0;
        const JobResult r3 = calcDerivPar1AccordPar2(3, k3, in, cache);
        if (isMotionFailure(r3)) {
          return r3;
        }
        res.d3 = addKinPoseDerivs(addKinPoseDerivs(scalarVectorProdKinPoseDeriv(*in.d3, k * k * k),
                                                   scalarVectorProdKinPoseDeriv(*in.d2, 3.0 * k * k2)),
                                  scalarVectorProdKinPoseDeriv(*in.d1, k3));
      }
    }
    if (m_linear && in.d3) {
      res.d3 = scalarVectorProdKinPoseDeriv(*in.d3, k * k * k);
    }
  }
  out = res;
  return job::JOB_OK;
}

}  // namespace motion::core::geo
