/*
 * Converts axis limits into limits for velocity, acceleration and jerk along the path at a given
 * position. PathConstrains samples the axis positions around that position, differentiates them
 * numerically and takes the tightest limit over the configured axes and the command.
 * TrajectoryHelper supplies the reference velocity from a profile with acceleration, constant and
 * deceleration parts. Both need init before they are queried, and PathConstrains keeps the
 * pointers it is given, so their targets must outlive it.
 */
#include "motion/core/ipo/ivaj/path_constrains.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/debug_trace.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/ivaj/path_constrains";
constexpr double DERIV_EPS = 1e-10;
constexpr double OUTSIDE_TOL = 1e-5;
constexpr double INF = std::numeric_limits<double>::infinity();
}  // namespace

// --- TrajectoryHelper ---

void TrajectoryHelper::init(double S, double vs, double ve, double vmax, double a, double d) {
  m_totalWay = S;
  m_vStart = vs;
  m_vEnd = ve;
  m_vMax = vmax;
  m_acc = a;
  m_dec = d;
  m_accPart = 0.0;
  m_constPart = 0.0;
  m_decPart = 0.0;
  // Uses v² = vs² + 2·a·S. If accelerating all the way cannot exceed ve, the end velocity is
  // lowered to what is reachable: vs = 0, a = 1, S = 0.5 and ve = 2 give 1.
  const double vAccOnly = std::sqrt(std::max(0.0, vs * vs + 2.0 * a * S));
  if (vAccOnly <= ve) {
    m_accPart = S;
    m_vEnd = vAccOnly;
    return;
  }
  // The mirrored case: if braking over the whole way cannot absorb vs, the start velocity is
  // lowered instead.
  const double vDecOnly = std::sqrt(std::max(0.0, ve * ve + 2.0 * d * S));
  if (vDecOnly <= vs) {
    m_decPart = S;
    m_vStart = vDecOnly;
    return;
  }
  // Neither part alone: both limits are positive here (else the cases above apply).
  const double t = (vmax - vs) / a;
  const double sa = vs * t + a * t * t / 2.0;
  const double u = (vmax - ve) / d;
  const double sd = ve * u + d * u * u / 2.0;
  if (sa + sd <= S) {
    m_accPart = sa;
    m_decPart = sd;
    m_constPart = S - sa - sd;
    return;
  }
  // The way is too short to reach vmax, so tp is the time to the peak where both ramps meet. With
  // vs = ve = 0, a = d = 1 and S = 0.5, tp is about 0.707 and each ramp covers 0.25.
  const double q = vs / a;
  const double tp = std::sqrt(std::max(0.0, q * q - ((vs * vs - ve * ve) / (a * d) - 2.0 * S / a) / (a / d + 1.0))) - q;
  m_accPart = vs * tp + a * tp * tp / 2.0;
  m_decPart = S - m_accPart;
}

double TrajectoryHelper::getVel(double s) const {
  if (s <= m_accPart) {
    return std::sqrt(std::max(0.0, m_vStart * m_vStart + 2.0 * m_acc * s));
  }
  if (s <= m_accPart + m_constPart) {
    return m_vMax;
  }
  // The braking part is computed backwards from the end velocity, so the profile ends exactly at
  // m_vEnd.
  const double r = s - m_accPart - m_constPart;
  return std::sqrt(std::max(0.0, m_vEnd * m_vEnd + 2.0 * m_dec * (m_decPart - r)));
}

// --- PathConstrains ---

void PathConstrains::init(const PoseFunction& pose, const cmd::KinAxsCfgT* cfg, double length) {
  m_pose = pose;
  m_cfg = cfg;
  m_length = length;
  m_usedCount = 0;
  if (cfg == nullptr) {
    return;
  }
  // Collects the indices of configured axes. The constraint methods dereference m_cfg->cfg only
  // through this list, which is why they need no null test.
  for (std::size_t i = 0; i < cfg->cfg.size(); ++i) {
    if (cfg->cfg[i] != nullptr) {
      m_used[m_usedCount++] = i;
    }
  }
}

void PathConstrains::init(const PoseFunction& pose, const cmd::KinAxsCfgT* cfg, const ZoneLimits* cmdLimits,
                          double factor, const ITrajectoryHelper* reference) {
  m_reference = reference;
  m_cmdLimits = cmdLimits;
  m_factor = factor;
  // The path length comes from the reference, so without one it is 0 and calculate accepts only
  // positions around 0.
  init(pose, cfg, reference != nullptr ? reference->getTotalWay() : 0.0);
}

PathConstrains::Stencil PathConstrains::stencilFor(double L) {
  Stencil st{0.0001, 0.0003, 0.0006, 1.0};
  if (L > 100000.0) {
    st = {0.01, 0.03, 0.06, 100.0};
  } else if (L > 500.0) {
    st = {0.001, 0.003, 0.006, 10.0};
  } else if (L < 1e-7) {
    st = {1e-7, 3e-7, 6e-7, 0.001};
  } else if (L < 1e-5) {
    st = {1e-6, 3e-6, 6e-6, 0.01};
  } else if (L < 0.001) {
    st = {1e-5, 3e-5, 6e-5, 0.1};
  }
  // Seven samples span six steps, so the step is shrunk until they fit: L = 0.0003 gives h =
  // 0.00005. k keeps the value chosen above.
  if (L < 0.0006) {
    st.h = L / 6.0;
    st.w = 3.0 * st.h;
    st.W = 6.0 * st.h;
  }
  return st;
}

bool PathConstrains::calculate(double s, SinglePointData& point) {
  if (!std::isfinite(s) || s < -OUTSIDE_TOL || s > m_length + OUTSIDE_TOL) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                        "RawIpoIVAJ: A request is rejected to calculate the path constraints for a position on the "
                        "path (%0.5f m) outside the command [0.0 m, %0.5f m].",
                        s, m_length);
    return false;
  }
  // Positions within the tolerance are pulled onto the path. The axis derivatives must then be
  // filled in first, because the three constraint steps read them.
  s = std::clamp(s, 0.0, m_length);
  point.refVel = m_reference != nullptr ? m_reference->getVel(s) : 0.0;
  if (!calcAllAxesPositionsAndDerivatives(s, point.axes)) {
    return false;
  }
  calcVelPathConstraints(point);
  calcAccPathConstraints(point);
  calcJrkPathConstraints(point);
  return true;
}

bool PathConstrains::calcAllAxesPositionsAndDerivatives(double s, std::array<AxsGeoData, cmd::KIN_POSE_ADD_AXES>& axes) {
  const double L = m_length;
  const Stencil st = stencilFor(L);
  const double h = st.h;
  // The window is centred on s and shifted inwards at the ends. With L = 1 and s = 0.0001 it
  // starts at 0, and g = 1 selects the sample for the position, while the derivatives belong to
  // the centre sample 3.
  const double f = std::max(0.0, std::min(s - st.w, L - st.W));
  std::size_t g = 3;
  if (h > 0.0 && s < st.w) {
    g = static_cast<std::size_t>(std::max(0.0, (s - f) / h));
  } else if (h > 0.0 && s > L - st.w) {
    g = static_cast<std::size_t>(std::max(0.0, std::round((s - f) / h)));
  }
  g = std::min<std::size_t>(g, 6);
  double y[7][cmd::KIN_POSE_ADD_AXES];
  cmd::KinPose pose;
  for (int i = 0; i < 7; ++i) {
    const double x = f + i * h;
    if (!m_pose || !m_pose(x, pose)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "RawIpoIVAJ: The geometry chain could not be calculated successfully at way %0.5f m.", x);
      return false;
    }
    for (std::size_t a = 0; a < cmd::KIN_POSE_ADD_AXES; ++a) {
      y[i][a] = pose.addAxes[a];
    }
  }
  for (std::size_t n = 0; n < m_usedCount; ++n) {
    const std::size_t a = m_used[n];
    AxsGeoData& d = axes[a];
    d.pos = y[g][a];
    const double samples[7] = {y[0][a], y[1][a], y[2][a], y[3][a], y[4][a], y[5][a], y[6][a]};
    calcAxisDerivativesNum(samples, h, d);
    // Small steps amplify rounding noise, so tiny derivatives are set to zero. A smaller k raises
    // the threshold: k = 0.1 drops a third derivative below 1.
    if (std::fabs(d.d1) < 1e-10 / st.k) d.d1 = 0.0;
    if (std::fabs(d.d2) < 1e-5 / st.k) d.d2 = 0.0;
    if (std::fabs(d.d3) < 0.1 / st.k) d.d3 = 0.0;
  }
  return true;
}

void PathConstrains::calcAxisDerivativesNum(const double (&y)[7], double h, AxsGeoData& d) {
  if (h < 1e-10) {
    DebugTrace::doTrace(TraceType::TRACE_WARNING, TRACE_FILE, __func__, __LINE__,
                        "RawIpoIVAJ: The current command is too short to calculate the axis-geometry derivatives "
                        "numerically.");
    d.d1 = d.d2 = d.d3 = 0.0;
    return;
  }
  d.d1 = (y[1] - 8.0 * y[2] + 8.0 * y[4] - y[5]) / (12.0 * h);
  d.d2 = (-y[1] + 16.0 * y[2] - 30.0 * y[3] + 16.0 * y[4] - y[5]) / (12.0 * h * h);
  d.d3 = (y[0] - 8.0 * y[1] + 13.0 * y[2] - 13.0 * y[4] + 8.0 * y[5] - y[6]) / (8.0 * h * h * h);
}

// At constant path velocity v, an axis sees d1·v, d2·v² and d3·v³ as velocity, acceleration and
// jerk. Hence the square and cube roots: with axis limits of 1, d1 = 2, d2 = 4 and d3 = 8 each
// allow v = 0.5.
void PathConstrains::calcVelPathConstraints(SinglePointData& point) const {
  double c = INF;
  double a = INF;
  double j = INF;
  for (std::size_t n = 0; n < m_usedCount; ++n) {
    const std::size_t i = m_used[n];
    const cfg::IAxsCfg* cfg = m_cfg->cfg[i];
    const AxsGeoData& d = point.axes[i];
    if (d.d1 > DERIV_EPS) {
      c = std::min(c, cfg->getLimVelPos() / d.d1);
    } else if (d.d1 < -DERIV_EPS) {
      c = std::min(c, cfg->getLimVelNeg() / std::fabs(d.d1));
    }
    if (std::fabs(d.d2) > DERIV_EPS) {
      a = std::min(a, std::min(cfg->getLimAcc(), cfg->getLimDec()) / std::fabs(d.d2));
    }
    const double jl = std::min(cfg->getLimJerkAcc(), cfg->getLimJerkDec());
    if (jl != 0.0 && std::fabs(d.d3) > DERIV_EPS) {
      j = std::min(j, jl / std::fabs(d.d3));
    }
  }
  if (a != INF) {
    c = std::min(c, std::sqrt(a));
  }
  const double cj = j != INF ? std::cbrt(j) : INF;
  const double bound = std::min(cj, c);
  const double cmdVel = m_cmdLimits != nullptr ? m_cmdLimits->vel : INF;
  // The factor scales the axis bound only, not the commanded velocity.
  point.limits.vel = bound != INF ? std::min(bound * m_factor, cmdVel) : cmdVel;
}

void PathConstrains::calcAccPathConstraints(SinglePointData& point) const {
  double a = INF;
  double b = INF;
  for (std::size_t n = 0; n < m_usedCount; ++n) {
    const std::size_t i = m_used[n];
    const double d1 = std::fabs(point.axes[i].d1);
    if (d1 > DERIV_EPS) {
      a = std::min(a, m_cfg->cfg[i]->getLimAcc() / d1);
      b = std::min(b, m_cfg->cfg[i]->getLimDec() / d1);
    }
  }
  const double cmdAcc = m_cmdLimits != nullptr ? m_cmdLimits->acc : INF;
  const double cmdDec = m_cmdLimits != nullptr ? m_cmdLimits->dec : INF;
  point.limits.acc = a != INF ? std::min(m_factor * a, cmdAcc) : cmdAcc;
  // Keeps the axis limit before factor and command limit are applied; it is infinite if no axis
  // moves.
  point.limits.add[0] = b;
  point.limits.add[1] = 0.0;
  point.limits.dec = b != INF ? std::min(m_factor * b, cmdDec) : cmdDec;
}

void PathConstrains::calcJrkPathConstraints(SinglePointData& point) const {
  double ja = INF;
  double jd = INF;
  for (std::size_t n = 0; n < m_usedCount; ++n) {
    const std::size_t i = m_used[n];
    const double d1 = std::fabs(point.axes[i].d1);
    if (d1 > DERIV_EPS) {
      const double lja = m_cfg->cfg[i]->getLimJerkAcc();
      const double ljd = m_cfg->cfg[i]->getLimJerkDec();
      // An axis jerk limit of 0 means unlimited, so it must not enter the minimum.
      if (lja != 0.0) ja = std::min(ja, lja / d1);
      if (ljd != 0.0) jd = std::min(jd, ljd / d1);
    }
  }
  const double cmdJa = m_cmdLimits != nullptr ? m_cmdLimits->jrkAcc : INF;
  const double cmdJd = m_cmdLimits != nullptr ? m_cmdLimits->jrkDec : INF;
  point.limits.jrkAcc = std::min(cmdJa, ja);
  point.limits.jrkDec = std::min(cmdJd, jd);
  point.limits.add[2] = jd;
  point.limits.add[3] = 0.0;
}

}  // namespace motion::core::job
