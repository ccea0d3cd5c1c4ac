// Brake ramp search over the following zones and the braking level.

#include "motion/core/ipo/brake_ramp.h"

#include <algorithm>
#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;

// Guard against a zone manager whose list never ends.
constexpr std::uint32_t MAX_ZONE_WALK = 1000000u;

}  // namespace

// Maps a way measured from the start of the zone list to a zone index and the part inside that
// zone. With zones of 2 and 3, a total of 4 gives index 1 and part 2. An empty list gives an
// all-zero boundary that still counts as valid.
void BrakeRamp::Boundary::set(double total, const std::vector<const Zone*>& zones) noexcept {
  valid = true;
  if (zones.empty()) {
    zoneIdx = 0;
    totalWay = 0.0;
    wayPart = 0.0;
    return;
  }
  double rest = total;
  double covered = 0.0;
  for (std::uint32_t i = 0; i < zones.size(); ++i) {
    const double d = zones[i]->limits.dWay;
    // A total that lies exactly on a zone end belongs to the zone that ends there: with zones of 2
    // and 3, a total of 2 gives index 0 and part 2, not index 1 and part 0.
    if (rest <= d) {
      zoneIdx = i;
      totalWay = total;
      wayPart = std::max(rest, 0.0);
      return;
    }
    rest -= d;
    covered += d;
  }
  // A total beyond the list is pulled back to the end of the last zone, so totalWay can come out
  // smaller than asked. Callers that need the full way must fetch enough zones first, as
  // checkBetterBounds does.
  zoneIdx = static_cast<std::uint32_t>(zones.size() - 1);
  totalWay = covered;
  wayPart = zones.back()->limits.dWay;
}

BrakeRamp::BrakeRamp() {
  m_phases.reserve(20);
  m_zones.reserve(20);
}

// Returns the zone's limits with the deceleration and its jerk swapped for the level chosen in
// init. Results are cached by zone address, so the cache is only good for one m_type and one set
// of zone data.
ZoneEffLimits BrakeRamp::getZoneLimits(const Zone* zone) {
  const auto found = m_limitsCache.find(zone);
  if (found != m_limitsCache.end()) return found->second;
  ZoneEffLimits l = zone->limits;
  switch (m_type) {
    case LOWER_PH_END_COMMANDED:
      break;
    case LOWER_PH_END_REDUCED:
      l.decMax = l.decRedu;
      l.jrkDecMax = l.jrkDecRedu;
      break;
    case LOWER_PH_END_CFG:
      l.decMax = l.decCfg;
      l.jrkDecMax = l.jrkDecCfg;
      break;
    default:
      MATH_TRACE_ERR("Unknown phaseCondType. Return zone limits!");
      break;
  }
  m_limitsCache.emplace(zone, l);
  return l;
}

bool BrakeRamp::addZoneToList(const Zone* zone) {
  // A null zone is how the end of the zone chain shows up here; it is not stored, so entries of
  // m_zones can be used without a null check.
  if (zone == nullptr) return false;
  m_zones.push_back(zone);
  (void)getZoneLimits(zone);
  return true;
}

bool BrakeRamp::fetchNextZone() {
  if (m_zones.empty() || m_zoneManager == nullptr) return false;
  // Hitting the walk bound also returns false, just like a real end of the chain. The flag lets
  // calcVelAccStart tell the two apart and give up instead of using a result from a cut list.
  if (m_zones.size() >= MAX_ZONE_WALK) {
    m_walkCut = true;
    return false;
  }
  return addZoneToList(m_zoneManager->getNextZone(m_zones.back()));
}

// Prepares a search for a ramp that starts at the end of the given zone, so the list begins with
// its successor. Must run before calcVelAccStart; after a failed init the list is empty and
// calcVelAccStart returns an error.
MotionResult BrakeRamp::init(IZoneManager* zoneManager, const Zone* zone, LowerPhaseEndCondType type) {
  m_zoneManager = zoneManager;
  m_phases.clear();
  m_phases.reserve(20);
  m_zones.clear();
  m_limitsCache.clear();
  m_walkCut = false;
  if (zoneManager == nullptr || zone == nullptr) {
    return IVAJ_E_POINTER;
  }
  const Zone* next = zoneManager->getNextZone(zone);
  if (next == nullptr) {
    MATH_TRACE_ERR("No next zone available. zonePhaseEndStartWay:%f", zone->limits.wayStart);
    return IVAJ_E_GENERAL;
  }
  // The type has to be set before the first zone is added, because adding a zone already caches
  // its limits for that type.
  m_type = type;
  addZoneToList(next);
  return IVAJ_OK;
}

// Builds the ramp from its end: it starts at standstill with zero acceleration at the test point
// and runs back in time to the start of the list. RAMP_FITS means the start state found there
// exceeds neither the given state nor a limit on the way. With store set, one phase per zone is
// written to m_phases.
std::int32_t BrakeRamp::calcRampBackwards(const Boundary& test, bool store) {
  std::uint32_t i = test.zoneIdx;
  if (i >= m_zones.size()) return RAMP_ERROR;
  if (store) m_phases.resize(i + 1);
  double vel = 0.0;
  double acc = 0.0;
  double length = test.wayPart;
  for (;;) {
    const ZoneEffLimits l = getZoneLimits(m_zones[i]);
    double aE = 0.0, vE = 0.0, t = 0.0;
    // Run backwards in time, the jerk keeps its sign while the acceleration changes sign, so aE is
    // a positive deceleration. With jerk 6 over a way of 1 this takes 1 s and gives vE 3 and aE 6,
    // which read forwards is a start at velocity 3 and acceleration -6.
    const MotionResult r = M::calcJrkPhaseByWay(length, l.jrkDecMax, acc, vel, aE, vE, t);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("calcJrkPhaseByWay. dWay:%f, jrkLim:%f, accStart:%f, velStart:%f", length, l.jrkDecMax, acc,
                     vel);
      return RAMP_ERROR;
    }
    // The phase is stored before the limits are checked, turned back into forward direction. The
    // zone with the stop gets a phase that covers only wayPart.
    if (store) {
      TrajectoryData& p = m_phases[i];
      p = TrajectoryData{};
      p.type = PHASE_JRK_CONST;
      p.param = l.jrkDecMax;
      p.dT = t;
      p.wayStart = l.wayStart;
      p.velStart = vE;
      p.accStart = -aE;
      M::calcPhaseByTime(p, t, &p.dWay, &p.velEnd, &p.accEnd, nullptr);
      p.wayEnd = p.wayStart + p.dWay;
    }
    // Checking at the zone start is enough, since velocity and deceleration both grow on the way
    // back and are highest there within the zone.
    if (vE - std::min(m_velStart, l.velMax) > STD_IPO_EPS) return RAMP_TOO_HIGH;
    if (aE - std::min(-m_accStart, l.decMax) > STD_IPO_EPS) return RAMP_TOO_HIGH;
    if (i == 0) return RAMP_FITS;
    --i;
    acc = aE;
    vel = vE;
    length = m_zones[i]->limits.dWay;
    const double velEndLimit = m_zones[i]->phaseEndCond.velEndLimit;
    // This is the limit at the end of the zone just stepped into, which is where vE applies. A
    // negative velEndLimit means that the zone sets none.
    if (velEndLimit >= 0.0 && vE - velEndLimit > STD_IPO_EPS) return RAMP_TOO_HIGH;
  }
}

// Runs forward from the given state with each zone's braking jerk to guess where the ramp ends. It
// stops where velocity reaches zero with deceleration left, or where acceleration reaches zero; if
// the zones run out first, out is the end of the last one and the result is RAMP_TOO_HIGH.
std::int32_t BrakeRamp::calcRampForward(double vel, double acc, Boundary& out) {
  if (m_zones.empty()) {
    MATH_TRACE_ERR("No enough zones available! No calculation possible! zoneIdx:%u", 0u);
    return RAMP_ERROR;
  }
  double offset = 0.0;
  for (std::uint32_t i = 0; i < MAX_ZONE_WALK; ++i) {
    const ZoneEffLimits l = getZoneLimits(m_zones[i]);
    const double dWay = m_zones[i]->limits.dWay;
    const double jrk = l.jrkDecMax;
    // The velocity is capped at the limit of the zone being entered, so the run gives an estimate
    // of the stopping place and not an exact motion.
    vel = std::min(vel, l.velMax);
    double t = 0.0, aE = 0.0, s = 0.0;
    bool crossZone = false;
    const MotionResult rv = M::calcPhaseByVel(PHASE_JRK_CONST, jrk, acc, vel, 0.0, t, aE, s);
    if (!ipoFailed(rv) && aE < -1e-7) {
      if (s <= dWay) {
        out.set(i, offset + s, s);
        return RAMP_FWD_STANDSTILL;
      }
      // Velocity would reach zero before acceleration does, but only past this zone. The
      // acceleration test is skipped then, and the state is carried into the next zone, whose jerk
      // may differ.
      crossZone = true;
    }
    if (!crossZone) {
      double vE = 0.0;
      const MotionResult ra = M::calcPhaseByAcc(PHASE_JRK_CONST, jrk, acc, vel, 0.0, t, vE, s);
      if (ipoFailed(ra)) {
        MATH_TRACE_ERR("calcPhaseByAcc. jrkLim:%f, accStart:%f, velStart:%f", jrk, acc, vel);
        return RAMP_ERROR;
      }
      if (s <= dWay + 1e-12) {
        const double part = std::min(s, dWay);
        out.set(i, offset + part, part);
        return RAMP_FWD_ACC_ZERO;
      }
    }
    double vE = 0.0;
    MotionResult rw = M::calcJrkPhaseByWay(dWay, jrk, acc, vel, aE, vE, t);
    if (ipoFailed(rw) && dWay <= 1e-6 && vel > 1e-6) {
      // Up to a micrometre the root search can still miss the root so near
      // the start acceleration; the time is found from the way directly.
      double tw = dWay / vel;
      // Newton steps on way(t) - dWay, whose derivative is the velocity. The start value dWay /
      // vel is already close over so short a way, so a few steps are enough; a velocity that is
      // not positive ends them, as the division would fail or lead away.
      for (int k = 0; k < 4; ++k) {
        const double f = tw * (vel + tw * (0.5 * acc + jrk * tw / 6.0)) - dWay;
        const double df = vel + tw * (acc + 0.5 * jrk * tw);
        if (!(df > 0.0)) break;
        tw -= f / df;
      }
      const double miss = tw * (vel + tw * (0.5 * acc + jrk * tw / 6.0)) - dWay;
      const double vw = vel + tw * (acc + 0.5 * jrk * tw);
      // lowest velocity on the way: at the end or where the acceleration
      // passes zero
      const double tz = jrk > 0.0 && acc < 0.0 ? -acc / jrk : -1.0;
      // At tz the velocity is vel + acc * tz / 2. With vel 1, acc -2 and jerk 4, tz is 0.5 and the
      // lowest velocity 0.5. The time is accepted only if the motion never stops or turns back on
      // the way.
      const double vMin = tz > 0.0 && tz < tw ? vel + 0.5 * acc * tz : vw;
      if (tw >= 0.0 && vw > 0.0 && vMin > 0.0 && std::fabs(miss) <= 1e-9 * dWay) {
        t = tw;
        aE = acc + jrk * tw;
        vE = vw;
        rw = IVAJ_OK;
      }
    }
    if (ipoFailed(rw)) {
      MATH_TRACE_ERR("calcJrkPhaseByWay. dWay:%.13e, jrkLim:%.13e, accStart:%.13e, velStart:%.13e, errorCode: 0x%x ",
                     dWay, jrk, acc, vel, rw);
      return RAMP_ERROR;
    }
    acc = aE;
    vel = vE;
    offset += dWay;
    if (i + 1 >= m_zones.size() && !fetchNextZone()) {
      out.set(i, offset, dWay);
      return RAMP_TOO_HIGH;
    }
  }
  return RAMP_ERROR;
}

// Tries the simplest ramp: one constant-jerk phase from the given acceleration to velocity and
// acceleration zero together. The velocity this needs follows from the acceleration alone, so acc
// is kept and velOut may be lower than vel. With acc -6 and jerk 6 it needs velocity 3 and a way
// of 1.
bool BrakeRamp::calcJrkPhaseBackwards(double vel, double acc, const Zone* zone, double& velOut) {
  const ZoneEffLimits first = getZoneLimits(zone);
  const double jrk = first.jrkDecMax;
  double t = 0.0, vE = 0.0, s = 0.0;
  if (ipoFailed(M::calcPhaseByAcc(PHASE_JRK_CONST, jrk, 0.0, 0.0, -acc, t, vE, s))) return false;
  // The start velocity may be lowered but not raised, so a phase that needs more than vel is no
  // solution.
  if (vE - vel > STD_IPO_EPS) return false;
  auto append = [&](const ZoneEffLimits& l, double v0, double a0, double dt) {
    TrajectoryData p{};
    p.type = PHASE_JRK_CONST;
    p.param = jrk;
    p.dT = dt;
    p.wayStart = l.wayStart;
    p.velStart = v0;
    p.accStart = a0;
    M::calcPhaseByTime(p, dt, &p.dWay, &p.velEnd, &p.accEnd, nullptr);
    p.wayEnd = p.wayStart + p.dWay;
    m_phases.push_back(p);
  };
  if (s <= zone->limits.dWay + 1e-12) {
    append(first, vE, acc, t);
    velOut = vE;
    return true;
  }
  // The phase crosses zone ends: each part must keep the next zone's limits.
  const Zone* prev = zone;
  ZoneEffLimits prevLim = first;
  double v = vE;
  double a = acc;
  double rest = s;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    const Zone* next = m_zoneManager != nullptr ? m_zoneManager->getNextZone(prev) : nullptr;
    if (next == nullptr) break;
    const ZoneEffLimits nl = getZoneLimits(next);
    // The single phase has one jerk throughout; a zone with another braking jerk ends this
    // attempt, and the general search takes over.
    if (std::fabs(nl.jrkDecMax - jrk) > STD_IPO_EPS) break;
    const double dWay = prev->limits.dWay;
    double aE = 0.0, vZ = 0.0, tz = 0.0;
    if (ipoFailed(M::calcJrkPhaseByWay(dWay, jrk, a, v, aE, vZ, tz))) break;
    // At each zone change the state must already respect the next zone's deceleration and velocity
    // limits, as both only fall from there to the stop.
    if (-aE - nl.decMax > STD_IPO_EPS || vZ - nl.velMax > STD_IPO_EPS) break;
    append(prevLim, v, a, tz);
    rest -= dWay;
    if (rest <= next->limits.dWay + 1e-12) {
      // The last part lasts until the acceleration is back at zero, which takes -aE / jrk: from -3
      // with jerk 6 that is 0.5 s.
      append(nl, vZ, aE, -aE / jrk);
      velOut = vE;
      return true;
    }
    prev = next;
    prevLim = nl;
    v = vZ;
    a = aE;
    if (guard + 1 == MAX_ZONE_WALK) m_walkCut = true;
  }
  // Parts of an abandoned attempt must not stay behind in m_phases.
  m_phases.clear();
  return false;
}

// Looks for a way that is too long, starting at the end of the lower bound's zone and moving on
// one zone end at a time, fetching zones as needed. It needs a lower bound that is already set.
bool BrakeRamp::findUpperBound() {
  m_upperBound.valid = m_lowerBound.valid;
  m_upperBound.zoneIdx = m_lowerBound.zoneIdx;
  if (m_upperBound.zoneIdx >= m_zones.size()) return false;
  double d = m_zones[m_upperBound.zoneIdx]->limits.dWay;
  // Total minus part is the way up to the start of the zone. With a lower bound of 7, of which 2
  // lie in a zone of length 5, the zone starts at 5 and the first upper bound is 10.
  m_upperBound.totalWay = m_lowerBound.totalWay - m_lowerBound.wayPart + d;
  m_upperBound.wayPart = d;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    const std::int32_t r = calcRampBackwards(m_upperBound, false);
    if (r == RAMP_TOO_HIGH) return true;
    if (r == RAMP_ERROR) return false;
    const std::uint32_t next = m_upperBound.zoneIdx + 1;
    if (next >= m_zones.size() && !fetchNextZone()) return true;  // stays at the end of the last zone
    d = m_zones[next]->limits.dWay;
    m_upperBound.zoneIdx = next;
    m_upperBound.totalWay += d;
    m_upperBound.wayPart = d;
  }
  return false;
}

// Counterpart of findUpperBound: steps back from the upper bound over the zone starts until a ramp
// fits. If the upper bound itself fits, which can happen when it is the end of the last zone, both
// bounds become equal and the bisection ends at once.
bool BrakeRamp::findLowerBound() {
  m_lowerBound = m_upperBound;
  std::int32_t r = calcRampBackwards(m_lowerBound, false);
  if (r == RAMP_FITS) return true;
  m_lowerBound.totalWay -= m_lowerBound.wayPart;
  m_lowerBound.wayPart = 0.0;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    // A ramp of no length is not accepted as an answer. It still serves as the lower end of the
    // interval, but being invalid it forces the bisection to find a midpoint that fits before it
    // may finish.
    if (m_lowerBound.totalWay < 0.0 || std::fabs(m_lowerBound.totalWay) <= 1e-12) m_lowerBound.valid = false;
    r = calcRampBackwards(m_lowerBound, false);
    if (r == RAMP_FITS) return true;
    if (r == RAMP_ERROR) return false;
    if (m_lowerBound.zoneIdx == 0) return true;
    --m_lowerBound.zoneIdx;
    m_lowerBound.totalWay -= m_zones[m_lowerBound.zoneIdx]->limits.dWay;
  }
  return false;
}

// Narrows the interval before the bisection by testing evenly spaced ways from the upper end down.
// Limits differ from zone to zone, so fitting ways need not form one stretch; taking the first fit
// from above favours the longest. With bounds 0 and 10 and ten steps, a first fit at 8 leaves 8
// and 9.
bool BrakeRamp::checkBetterBounds(double lower, double upper) {
  // The list must reach at least to the upper way, since Boundary::set would otherwise pull
  // several test points back to the same place.
  if (upper > 0.0) {
    double covered = 0.0;
    for (const Zone* z : m_zones) covered += z->limits.dWay;
    while (covered < upper) {
      if (!fetchNextZone()) {
        upper = covered;
        break;
      }
      covered += m_zones.back()->limits.dWay;
    }
  }
  if (upper - lower <= 0.001 || upper < lower || m_scanSteps == 0) return true;
  Boundary prev;
  for (std::uint32_t k = 0; k < m_scanSteps; ++k) {
    Boundary test;
    test.set(upper + k * (lower - upper) / m_scanSteps, m_zones);
    const std::int32_t r = calcRampBackwards(test, false);
    if (r == RAMP_TOO_HIGH) {
      prev = test;
      continue;
    }
    if (r == RAMP_ERROR) {
      MATH_TRACE_ERR("calcRampBackwards. wayPart:%f, totalWay:%f, valid:%d", test.wayPart, test.totalWay,
                     test.valid ? 1 : 0);
      return false;
    }
    m_lowerBound = test;
    if (k > 0) {
      m_upperBound = prev;
      return true;
    }
    // The upper end itself fits, so no way that is too long is known yet, and one has to be
    // searched for further on.
    return findUpperBound();
  }
  return true;
}

// A zone list that does not end within the walk bound has no ramp: an
// answer found on the cut part would be no more than a guess.
bool BrakeRamp::walkCut() const { return m_walkCut; }

// Finds the velocity and acceleration with which the next zone can be entered so that the ramp
// still reaches standstill within all limits. Both arguments are inputs and outputs, and are
// overwritten only on success. It tries a single phase first, then a forward guess, then a
// bisection over the length of the ramp.
MotionResult BrakeRamp::calcVelAccStart(double& vel, double& acc) {
  m_velStart = vel;
  m_accStart = acc;
  m_upperBound.valid = false;
  m_lowerBound.valid = false;
  m_walkCut = false;
  if (m_zones.empty()) {
    MATH_TRACE_ERR("No zones available! No calculation possible!");
    return IVAJ_E_GENERAL;
  }
  // A state that is no number would come out of the search as a made-up
  // start state reported as found.
  if (!std::isfinite(vel) || !std::isfinite(acc)) {
    return IVAJ_E_PARAM;
  }
  m_phases.clear();
  const ZoneEffLimits l0 = getZoneLimits(m_zones[0]);
  const Zone* z0 = m_zones[0];
  double accTest = std::max(acc, -l0.decMax);
  double v = 0.0;
  if (calcJrkPhaseBackwards(vel, accTest, z0, v)) {
    vel = m_velStart = v;
    acc = m_accStart = accTest;
    return IVAJ_OK;
  }
  if (walkCut()) return IVAJ_E_GENERAL;
  // From -sqrt(2 * vel * jerk) constant jerk brings velocity and acceleration to zero together: -6
  // for velocity 3 and jerk 6. A stronger deceleration is cut to this value, so the forward run
  // does not start with more than the first zone's jerk can take back in time.
  const double radicand = 2.0 * vel * l0.jrkDecMax;
  // A negative radicand has no root: the bound does not apply then.
  accTest = radicand >= 0.0 ? std::max(0.99 * acc, -std::sqrt(radicand)) : 0.99 * acc;
  Boundary test;
  const std::int32_t rf = calcRampForward(vel, accTest, test);
  if (walkCut()) return IVAJ_E_GENERAL;
  if (rf == RAMP_ERROR) {
    MATH_TRACE_ERR("calcRampForward. vel:%f, acc:%f, startZoneWayStart:%f, startZoneDWay:%f", vel, accTest,
                   l0.wayStart, z0->limits.dWay);
    return IVAJ_E_GENERAL;
  }
  if (rf == RAMP_TOO_HIGH) {
    m_upperBound = test;
  } else {
    const std::int32_t rb = calcRampBackwards(test, false);
    if (rb == RAMP_TOO_HIGH) {
      m_upperBound = test;
    } else if (rb == RAMP_ERROR) {
      MATH_TRACE_ERR("calcRampBackwards. wayPart:%f, totalWay:%f, accTest:%f, startZoneWayStart:%f, startZoneDWay:%f",
                     test.wayPart, test.totalWay, accTest, l0.wayStart, z0->limits.dWay);
      return IVAJ_E_GENERAL;
    } else {
      m_lowerBound = test;
      // A fitting ramp that ends exactly at the end of the first zone is taken as it is, without a
      // search for a longer one.
      if (std::fabs(test.totalWay - z0->limits.dWay) <= 1e-12) {
        if (calcRampBackwards(test, true) == RAMP_ERROR) {
          MATH_TRACE_ERR("calcRampBackwards. wayPart:%f, totalWay:%f", test.wayPart, test.totalWay);
          return IVAJ_E_GENERAL;
        }
        vel = m_phases.front().velStart;
        acc = m_phases.front().accStart;
        return IVAJ_OK;
      }
    }
  }
  if (!m_upperBound.valid && !findUpperBound()) {
    MATH_TRACE_ERR("No valid upper bound. zoneStartWay:%f", l0.wayStart);
    return IVAJ_E_GENERAL;
  }
  if (!m_lowerBound.valid && !findLowerBound()) {
    MATH_TRACE_ERR("No valid lower bound. zoneStartWay:%f", l0.wayStart);
    return IVAJ_E_GENERAL;
  }
  checkBetterBounds(m_lowerBound.totalWay, m_upperBound.totalWay);
  if (walkCut()) return IVAJ_E_GENERAL;
  Boundary mid;
  for (int iter = 0; iter < 50; ++iter) {
    // The answer is taken from the lower bound, the side known to fit, so the result stays within
    // the limits whatever the tolerance is.
    if (m_upperBound.totalWay - m_lowerBound.totalWay <= m_tolerance && m_lowerBound.valid) {
      Boundary fin;
      // The zone index and part are worked out again from the total, and the ramp is run once more
      // with store set, as the search itself keeps no phases.
      fin.set(m_lowerBound.totalWay, m_zones);
      if (calcRampBackwards(fin, true) == RAMP_ERROR) {
        MATH_TRACE_ERR("calcRampBackwards. wayPart:%f, totalWay:%f", fin.wayPart, fin.totalWay);
        return IVAJ_E_GENERAL;
      }
      vel = m_phases.front().velStart;
      acc = m_phases.front().accStart;
      return IVAJ_OK;
    }
    mid.set((m_upperBound.totalWay + m_lowerBound.totalWay) / 2.0, m_zones);
    const std::int32_t r = calcRampBackwards(mid, false);
    if (r == RAMP_TOO_HIGH) {
      m_upperBound = mid;
    } else if (r == RAMP_FITS) {
      m_lowerBound = mid;
    } else {
      MATH_TRACE_ERR("calcRampBackwards. wayPart:%f, totalWay:%f", mid.wayPart, mid.totalWay);
      return IVAJ_E_GENERAL;
    }
  }
  MATH_TRACE_ERR(
      "Max iteration reached. testWay.wayPart:%f, testWay.totalWay:%f, upperBound.totalWay:%f, lowerBound.totalWay:%f",
      mid.wayPart, mid.totalWay, m_upperBound.totalWay, m_lowerBound.totalWay);
  return IVAJ_E_MAX_ITER;
}

// Checks whether the velocity stays at or above zero while the acceleration is brought back to
// zero with each zone's braking jerk. It works on copies and reads the zones' own limits, not
// those swapped by type.
MotionResult BrakeRamp::checkVelNegUntilAccZero(VATuple state, const Zone* zone, IZoneManager* zoneManager) {
  double vel = state.vel;
  double acc = state.acc;
  if (acc >= -1e-7) return IVAJ_OK;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    if (zone == nullptr) return IVAJ_E_NO_NEXT_ZONE;
    const ZoneEffLimits& l = zone->limits;
    if (vel - l.velMax > 1e-9) return IVAJ_E_VEL_ABOVE_LIMIT;
    double t = 0.0, vE = 0.0, s = 0.0;
    if (ipoFailed(M::calcPhaseByAcc(PHASE_JRK_CONST, l.jrkDecMax, acc, vel, 0.0, t, vE, s))) {
      MATH_TRACE_ERR("calcPhaseByAcc. jrkLim:%.9e, accStart:%.9e, velStart:%.9e", l.jrkDecMax, acc, vel);
      return IVAJ_E_GENERAL;
    }
    // The velocity is lowest where the acceleration reaches zero. With acc -6 and jerk 6 it drops
    // by 3 until then, so velocity 3 passes and velocity 2 would end at -1.
    if (vE >= -1e-9) {
      if (s <= l.dWay + 1e-12) return IVAJ_OK;
    } else {
      double aE = 0.0;
      if (ipoFailed(M::calcPhaseByVel(PHASE_JRK_CONST, l.jrkDecMax, acc, vel, 0.0, t, aE, s))) {
        MATH_TRACE_ERR("calcPhaseByVel. jrkLim:%.9e, accStart:%.9e, velStart:%.9e", l.jrkDecMax, acc, vel);
        return IVAJ_E_GENERAL;
      }
      // A zero crossing beyond this zone decides nothing yet, because the next zone may have a
      // higher jerk.
      if (s <= l.dWay + 1e-12) return IVAJ_E_VEL_NEGATIVE;
    }
    double aE = 0.0;
    if (ipoFailed(M::calcJrkPhaseByWay(l.dWay, l.jrkDecMax, acc, vel, aE, vE, t))) {
      MATH_TRACE_ERR("calcJrkPhaseByWay. dWay:%.9e, jrkLim:%.9e, accStart:%.9e, velStart:%.9e", l.dWay, l.jrkDecMax,
                     acc, vel);
      return IVAJ_E_GENERAL;
    }
    acc = aE;
    vel = vE;
    zone = zoneManager != nullptr ? zoneManager->getNextZone(zone) : nullptr;
    if (zone == nullptr) return IVAJ_E_NO_NEXT_ZONE;
  }
  return IVAJ_E_GENERAL;
}

// Request and acceleration must be stored before the update, since leaving a raised braking level
// depends on the acceleration.
void BrakingLimit::setBrakingDynamicData(double acc, IVAJBrakeLimit request) noexcept {
  m_requested = request;
  m_actualAcc = acc;
  brakingStateUpdate();
}

void BrakingLimit::brakingStateUpdate() noexcept {
  m_changed = false;
  if (m_active == m_requested) return;
  switch (m_active) {
    case BRAKE_WITH_AXS_REDUCED_LIMITS: stateTransFromAxesReducedLimits(); break;
    case BRAKE_WITH_AXS_CFG_LIMITS: stateTransFromAxesConfigLimits(); break;
    // Without braking or with commanded limits, a new request is taken over at once, whatever the
    // acceleration is.
    default: stateTransToNewSignal(); break;
  }
  if (m_changed) m_active = m_brakingSignal;
}

void BrakingLimit::stateTransToNewSignal() noexcept {
  m_brakingSignal = m_requested;
  m_changed = true;
}

void BrakingLimit::stateTransFromAxesReducedLimits() noexcept {
  switch (m_requested) {
    case DONT_BRAKE:
      m_brakingSignal = DONT_BRAKE;
      // Braking is released only once the axis no longer decelerates. Until then the reduced level
      // stays active, and a later call has to try again.
      m_changed = m_actualAcc >= -STD_IPO_EPS;
      break;
    case BRAKE_WITH_COMMANDED_LIMITS:
      // A request for the weaker commanded limits does not lower the level; from here it can only
      // rise to the configured limits or be released.
      m_brakingSignal = BRAKE_WITH_AXS_REDUCED_LIMITS;
      m_changed = true;
      break;
    case BRAKE_WITH_AXS_CFG_LIMITS:
      m_brakingSignal = BRAKE_WITH_AXS_CFG_LIMITS;
      m_changed = true;
      break;
    default:
      break;
  }
}

void BrakingLimit::stateTransFromAxesConfigLimits() noexcept {
  switch (m_requested) {
    case DONT_BRAKE:
      m_brakingSignal = DONT_BRAKE;
      m_changed = m_actualAcc >= -STD_IPO_EPS;
      break;
    case BRAKE_WITH_COMMANDED_LIMITS:
    case BRAKE_WITH_AXS_REDUCED_LIMITS:
      m_brakingSignal = BRAKE_WITH_AXS_CFG_LIMITS;
      m_changed = true;
      break;
    default:
      break;
  }
}

// Reports each change of the signal once: the call remembers what it has seen, so a second call
// without a new change returns false.
bool BrakingLimit::newBrakingSignal() noexcept {
  if (m_brakingSignal == m_lastSeen) return false;
  m_lastSeen = m_brakingSignal;
  return true;
}

// Without zone limits the result is 0.0. Not braking and braking with commanded limits both use
// decMax.
double BrakingLimit::getDecBraking() const noexcept {
  const ZoneEffLimits* l = m_common != nullptr ? m_common->getZoneLimits() : nullptr;
  if (l == nullptr) return 0.0;
  switch (m_active) {
    case BRAKE_WITH_AXS_REDUCED_LIMITS: return l->decRedu;
    case BRAKE_WITH_AXS_CFG_LIMITS: return l->decCfg;
    default: return l->decMax;
  }
}

double BrakingLimit::getJrkBraking() const noexcept {
  const ZoneEffLimits* l = m_common != nullptr ? m_common->getZoneLimits() : nullptr;
  if (l == nullptr) return 0.0;
  switch (m_active) {
    case BRAKE_WITH_AXS_REDUCED_LIMITS: return l->jrkDecRedu;
    case BRAKE_WITH_AXS_CFG_LIMITS: return l->jrkDecCfg;
    default: return l->jrkDecMax;
  }
}

LowerPhaseEndCondID BrakingLimit::getLowerPhaseEndCondID() const noexcept {
  switch (m_active) {
    case BRAKE_WITH_AXS_REDUCED_LIMITS: return LOWER_PH_END_ID_REDUCED;
    case BRAKE_WITH_AXS_CFG_LIMITS: return LOWER_PH_END_ID_CFG;
    default: return LOWER_PH_END_ID_COMMANDED;
  }
}

}  // namespace motion::core::ipo
