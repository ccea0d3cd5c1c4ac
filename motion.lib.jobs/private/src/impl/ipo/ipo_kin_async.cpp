/*
 * Moves each axis to its target with its own interpolator, so the axes may arrive at different
 * times, and reports way, velocity, acceleration and jerk as norms over them. init builds the
 * interpolators and plans through replan, which can be called again from another position with
 * other factors. execute evaluates the live axes for a given time, then lets moving axes without a
 * configuration follow a leader in proportion. m_live points into m_axes, so m_axes must not grow
 * or shrink without settleLive running afterwards.
 */
#include "motion/core/ipo/ipo_kin_async.h"

#include <algorithm>
#include <cmath>

#include "motion/core/dia/i_dia.h"
#include "motion/core/dynamic_limits_helper.h"
#include "motion/core/ipo/ipo_factory.h"

namespace motion::core::ipo {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/ipo_kin_async";
constexpr double kNoMove = 1e-12;
constexpr double kJerkMin = 1e-4;

// Counterpart of the signed squares summed in takeUp: one axis at 3 and one at -4 give 9 - 16 =
// -7, and the result is about -2.65.
double signedSqrt(double sum) { return std::copysign(std::sqrt(std::fabs(sum)), sum); }

// One axis interpolator's outputs. Velocity and acceleration apart: taken
// up as a pair they would be read as one wide word right after the
// interpolator's two narrow writes.
struct AxisOut {
  double p, v, j, a;
};

struct Sums {
  double v2 = 0.0;
  double a2 = 0.0;
  double j2 = 0.0;
  double w2 = 0.0;
};

// The outputs of the first n live axes taken up, in axis order; with kWay
// the way is summed in the same pass (the live axes being the only
// coordinates off their start).
template <bool kWay>
inline void takeUp(IpoKinAsync::SingleAxisData* const* live, const AxisOut* out, std::size_t n,
                   AsyncPositions& current, const AsyncPositions& start, Sums& s) {
  for (std::size_t k = 0; k < n; ++k) {
    IpoKinAsync::SingleAxisData& a = *live[k];
    const AxisOut& o = out[k];
    const std::size_t i = a.index;
    const double cur = a.startPos + a.direction * o.p;
    current[i] = cur;
    // Interpolators count along a positive distance; the stored values carry the axis sign. replan
    // multiplies by the direction again to turn them back.
    a.vel = a.direction * o.v;
    a.acc = a.direction * o.a;
    s.v2 += o.v * o.v;
    // x * |x| is x² with the sign of x, rounded alike.
    s.a2 += o.a * std::fabs(o.a);
    s.j2 += o.j * std::fabs(o.j);
    if constexpr (kWay) {
      const double d = cur - start[i];
      s.w2 += d * d;
    }
  }
}
}  // namespace

// Each missing factor takes the one before it, so the order of the lines matters. With only vel =
// 0.5 given, all the others become 0.5.
void IpoKinAsyncHelper::prepareDynamicFactors(cmd::DynamicLimitsT& f) {
  if (f.acc < 1e-6) f.acc = f.vel;
  if (f.dec < 1e-6) f.dec = f.acc;
  if (f.jerkAcc < 1e-6) f.jerkAcc = f.dec;
  if (f.jerkDec < 1e-6) f.jerkDec = f.jerkAcc;
}

// The safety mode has an effect only on axes marked for adaption: limited speed caps the velocity,
// hold makes it 0, and other modes leave it unchanged.
double IpoKinAsync::getVelAxsIpoEff(double vel, double slsVel, bool adapt, data::DriveSafetyOperationMode mode) {
  if (!adapt) return vel;
  if (mode == data::SOM_SAFE_LIMITED_SPEED) return std::min(vel, slsVel);
  if (mode == data::SOM_SAFE_HOLD) return 0.0;
  return vel;
}

MotionResult IpoKinAsync::init(const AsyncPositions& start, const AsyncPositions& target,
                               const std::array<const cfg::IAxsCfg*, cmd::KIN_POSE_ADD_AXES>& axes,
                               const cmd::DynamicLimitsT& factors, dia::IDia* dia, double cycleTime) {
  m_start = start;
  m_target = target;
  m_current = start;
  m_wayCoordCount = 0;
  m_liveCount = 0;
  m_wayOfLive = false;
  m_dia = dia;
  m_axes.clear();
  m_followers.clear();
  m_leaderFixed = false;
  m_leader = static_cast<std::size_t>(-1);
  double way2 = 0.0;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const double d = target[i] - start[i];
    way2 += d * d;
    // Such an axis gets no interpolator and is put on its target at once; the tiny rest still
    // counts in the way.
    if (std::fabs(d) < kNoMove) {
      m_current[i] = target[i];
      continue;
    }
    // An axis that must move but has no configuration has no limits to plan with, so it follows
    // the leader in execute.
    if (axes[i] == nullptr) {
      m_followers.push_back(i);
      continue;
    }
    const cfg::AxsLimT l = axes[i]->getLim();
    SingleAxisData a;
    a.index = i;
    // With both jerk limits near zero the axis gets the interpolator kind that is given no jerk
    // values.
    const bool jerk = std::fabs(l.jerkAcc) >= kJerkMin || std::fabs(l.jerkDec) >= kJerkMin;
    a.ipo.reset(getIpo(jerk ? IPO_KIND_VAJ : IPO_KIND_VA));
    if (a.ipo == nullptr) {
      return IPO_E_INVALID;
    }
    double acc = l.acc * factors.acc;
    double dec = l.dec * factors.dec;
    double jrkAcc = l.jerkAcc * factors.jerkAcc;
    double jrkDec = l.jerkDec * factors.jerkDec;
    const double vel = (d > 0.0 ? l.velPos : l.velNeg) * factors.vel;
    DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, jrkDec, acc, dec, vel, cycleTime, 0.01);
    if (jerk) {
      a.ipo->setCmdMaxJerkAcc(jrkAcc);
      a.ipo->setCmdMaxJerkDec(jrkDec);
    }
    a.ipo->setCmdMaxAcceleration(acc);
    // Kept without replan's factor, so repeated replanning does not compound it: a limit of 10
    // with factor 0.5 gives 5 each time, not 5 and then 2.5.
    a.accLimit = acc;
    a.ipo->setCmdMaxDeceleration(dec);
    a.ipo->setCmdMaxVelocity(vel);
    a.ipo->setEndVelocity(0.0);
    a.ipo->setStartVelocity(0.0);
    // velNeg is used as a magnitude, so the lower bound for setPathStartVel needs the minus sign.
    a.velMin = -(l.velNeg * factors.vel);
    a.velMax = l.velPos * factors.vel;
    m_axes.push_back(std::move(a));
  }
  m_totalWay = std::sqrt(way2);
  m_wayCoordCount = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // m_axes was filled in ascending index order, so one cursor is enough to find the planned axes
    // while the coordinates are counted up.
    const bool moves = (next < m_axes.size() && m_axes[next].index == i) ||
                       std::find(m_followers.begin(), m_followers.end(), i) != m_followers.end();
    if (next < m_axes.size() && m_axes[next].index == i) ++next;
    if (moves || m_current[i] - m_start[i] != 0.0) {
      m_wayCoords[m_wayCoordCount++] = static_cast<std::uint8_t>(i);
    }
  }
  // Comes last because replan stores pointers to the elements of m_axes.
  return replan(start, 1.0, 1.0, {}, {}, data::SOM_NORMAL_MODE);
}

MotionResult IpoKinAsync::replan(const AsyncPositions& pos, double velFactor, double accFactor,
                                 const std::array<double, cmd::KIN_POSE_ADD_AXES>& slsVel,
                                 const std::array<bool, cmd::KIN_POSE_ADD_AXES>& slsAdapt,
                                 data::DriveSafetyOperationMode mode) {
  for (SingleAxisData& a : m_axes) {
    const double d = m_target[a.index] - pos[a.index];
    // An axis already at its target is left out of the plan and of the live list, but stays in
    // m_axes for a later replan.
    a.active = std::fabs(d) > kNoMove;
    if (!a.active) {
      continue;
    }
    a.startPos = pos[a.index];
    a.direction = d > 0.0 ? 1.0 : -1.0;
    a.ipo->setTargetIpoDistance(std::fabs(d));
    a.ipo->activateRecalculation();
    // Turns the axis velocity into one along the new direction: -0.2 with direction -1 starts at
    // 0.2. If the direction has reversed, the start value is negative and the axis first has to
    // turn round.
    a.ipo->setStartVelocity(a.vel * a.direction);
    a.ipo->setStartAcceleration(a.acc * a.direction);
    a.ipo->setCmdMaxAcceleration(accFactor * a.accLimit);
    a.ipo->setActCmdVelocity(
        getVelAxsIpoEff(a.ipo->getCmdMaxVelocity() * velFactor, slsVel[a.index], slsAdapt[a.index], mode));
    const MotionResult r = a.ipo->prepare();
    if (isMotionFailure(r)) {
      // Some active flags have already changed, so the live list is rebuilt on this path too.
      settleLive();
      if (m_dia != nullptr) {
        m_dia->setDiagCode(0x090F2019u, 0x0C57010Du, TRACE_FILE, "replan", __LINE__);
        m_dia->setDescriptionFmt("Axis %u; Preparation failed. Result 0x0%x", static_cast<unsigned>(a.index), r);
      }
      return r;
    }
  }
  settleLive();
  m_totalTime = determineTotalTime();
  return IPO_OK;
}

void IpoKinAsync::settleLive() {
  m_liveCount = 0;
  for (SingleAxisData& a : m_axes) {
    if (a.active) m_live[m_liveCount++] = &a;
  }
  // The live axes are among the way's coordinates, both in coordinate order:
  // as many means the same.
  m_wayOfLive = m_wayCoordCount == m_liveCount;
}

double IpoKinAsync::determineTotalTime() {
  double longest = 0.0;
  std::size_t candidate = static_cast<std::size_t>(-1);
  for (const SingleAxisData& a : m_axes) {
    if (!a.active) continue;
    const double t = a.ipo->getTotalTime();
    if (t > longest) {
      longest = t;
      candidate = a.index;
    }
  }
  // The leader is the slowest axis of the first plan and is kept through later replans. A new one
  // would change the ratio in execute and make the followers jump.
  if (!m_leaderFixed && !m_followers.empty()) {
    m_leader = candidate;
    m_leaderFixed = true;
  }
  return longest;
}

MotionResult IpoKinAsync::execute(double time, double* way, double* vel, double* acc, double* jrk) {
  // All axis interpolators first, their outputs taken up afterwards: the
  // calls do not wait for one another's results. An interpolator sets all
  // four outputs when it succeeds; those of one that failed are not read.
  AxisOut out[cmd::KIN_POSE_ADD_AXES];
  const std::size_t n = m_liveCount;
  // Counts the axes with valid outputs. If one fails, those before it are still taken up, but
  // followers and the output values remain untouched.
  std::size_t done = n;
  MotionResult r = IPO_OK;
  for (std::size_t k = 0; k < n; ++k) {
    AxisOut& o = out[k];
    r = m_live[k]->ipo->execute(time, &o.p, &o.v, &o.a, &o.j);
    if (isMotionFailure(r)) {
      done = k;
      break;
    }
  }
  Sums s;
  const bool wayOfLive = m_wayOfLive;
  if (wayOfLive) {
    takeUp<true>(m_live.data(), out, done, m_current, m_start, s);
  } else {
    takeUp<false>(m_live.data(), out, done, m_current, m_start, s);
  }
  if (done < n) {
    if (m_dia != nullptr) {
      m_dia->setDiagCode(0x090F2019u, 0x0C57010Du, TRACE_FILE, "execute", __LINE__);
      m_dia->setDescriptionFmt("Axis %u; Execution failed. Result 0x0%x", static_cast<unsigned>(m_live[done]->index),
                               r);
    }
    return r;
  }
  // Followers belong to the way's coordinates but never to the live axes, so equal counts rule
  // them out and the way is already summed.
  if (!wayOfLive) {
    if (!m_followers.empty()) {
      double c = 1.0;
      if (m_leader != static_cast<std::size_t>(-1)) {
        // The share of the leader's whole move done so far. At 2 of 8 it is 0.25, and a follower
        // going from 10 to 14 stands at 11. Without a leader the share is 1 and followers go
        // straight to their targets.
        c = (m_current[m_leader] - m_start[m_leader]) / (m_target[m_leader] - m_start[m_leader]);
      }
      for (const std::size_t f : m_followers) {
        m_current[f] = m_start[f] + c * (m_target[f] - m_start[f]);
      }
    }
    for (std::size_t k = 0; k < m_wayCoordCount; ++k) {
      const std::size_t i = m_wayCoords[k];
      const double d = m_current[i] - m_start[i];
      s.w2 += d * d;
    }
  }
  if (way != nullptr) *way = std::sqrt(s.w2);
  if (vel != nullptr) *vel = std::sqrt(s.v2);
  if (acc != nullptr) *acc = signedSqrt(s.a2);
  if (jrk != nullptr) *jrk = signedSqrt(s.j2);
  return IPO_OK;
}

// Splits a path velocity over the axes by their share of the total way. For axis ways 3 and 4 the
// total is 5, so v = 10 gives 6 and 8. Each axis is then clamped on its own; a velMax of 7 cuts
// the second to 7 and leaves the first at 6.
MotionResult IpoKinAsync::setPathStartVel(double v) {
  for (SingleAxisData& a : m_axes) {
    const double u = m_totalWay > 0.0 ? (m_target[a.index] - m_start[a.index]) / m_totalWay : 0.0;
    double c = v * u;
    c = std::min(c, a.velMax);
    c = std::max(c, a.velMin);
    a.ipo->setStartVelocity(c);
    // replan sets the start velocity again from this field, so the value has to be stored here to
    // take effect.
    a.vel = c;
  }
  return replan(m_start, 1.0, 1.0, {}, {}, data::SOM_NORMAL_MODE);
}

std::vector<double> IpoKinAsync::getAxsFinishTimes() const {
  std::vector<double> times;
  for (const SingleAxisData& a : m_axes) {
    // Axes at rest are skipped, so a position in the result is not an axis index.
    if (a.active) times.push_back(a.ipo->getTotalTime());
  }
  return times;
}

// Gives one pose per active axis k, with each active axis moved by the way of k or by its own if
// that is shorter. Ways of 2 and 5 give the offsets (2, 2) and (2, 5).
std::vector<cmd::KinPose> IpoKinAsync::getAxsFinishPositionsConstVel() const {
  std::vector<cmd::KinPose> poses;
  for (const SingleAxisData& k : m_axes) {
    if (!k.active) continue;
    const double wk = k.ipo->getTotalWay();
    cmd::KinPose p;
    // Axes that are not active, followers included, stay at their start value in these poses.
    p.addAxes = m_start;
    for (const SingleAxisData& j : m_axes) {
      if (!j.active) continue;
      p.addAxes[j.index] = j.startPos + j.direction * std::min(j.ipo->getTotalWay(), wk);
    }
    poses.push_back(p);
  }
  return poses;
}

}  // namespace motion::core::ipo
