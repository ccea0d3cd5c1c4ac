// Limit trajectory: forward pass, phase list and backward pass with the
// reversal point search.

#include "motion/core/ipo/limit_trajectory.h"

#include <algorithm>
#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
// Bounds the walks along next and prev links, so a zone chain that loops back on itself still
// ends.
constexpr std::uint32_t MAX_ZONE_WALK = 1000000u;
constexpr double DBL_MIN_NORM = 2.2250738585072014e-308;

// The tolerance scales with the sum of both values: for 1.0 and 1.0 it is about 8.9e-16. For
// values of opposite sign and equal size the sum is zero, so the second test decides and the
// difference must lie below the smallest normal double.
bool relEq(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * 2.220446049250313e-16 * std::fabs(a + b) || d < DBL_MIN_NORM;
}

}  // namespace

// The pointers are kept as they are, null included; calcLimitTrajectory answers IVAJ_E_POINTER for
// a null one. Stored phases and gap state are not touched here, since calcLimitTrajectory resets
// them before it uses them.
void LimitTrajectory::init(IZoneManager* zoneManager, Zone* startZone, PhaseEndCondition* pec) {
  m_zoneManager = zoneManager;
  m_startZone = startZone;
  m_current = startZone;
  m_pec = pec;
  m_phases.reserve(12);
  m_fwdStart.clear();
  m_bwdStart.clear();
}

// Appends to the list without clearing it, so phases the caller already holds stay in front.
void LimitTrajectory::getAllPhases(std::vector<TrajectoryData>& list) const {
  for (const auto& p : m_phases) list.push_back(p.data);
}

// Gives the state in which a zone must end. Behind the last zone this is standstill. The lookup
// with [] inserts a default entry for a zone not solved yet, so the following zone must have its
// m_bwdStart entry before the result means anything.
VATuple LimitTrajectory::bwdOfNext(const Zone* z) {
  const Zone* n = next(z);
  return n != nullptr ? m_bwdStart[n] : VATuple{0.0, 0.0};
}

// Seeds the start zone at full velocity, walks forward until the motion stops or the zones run
// out, then solves backward from the remembered gap to join both parts. The gap is the zone end
// from which the backward pass starts. On success velOut is the velocity at the start of the start
// zone; on failure it is left unwritten.
MotionResult LimitTrajectory::calcLimitTrajectory(double& velOut) {
  if (m_zoneManager == nullptr || m_startZone == nullptr || m_pec == nullptr) return IVAJ_E_POINTER;
  Zone* start = m_startZone;
  const ZoneEffLimits& sl = start->limits;
  m_cur = {sl.velMax, 0.0};
  m_fwdStart[start] = m_cur;
  m_bwdStart[start] = m_cur;
  // The start zone is planned by the seed alone, as one constant-velocity phase over its whole
  // way, so the forward walk begins one zone later.
  m_current = next(start);
  if (m_current != nullptr) {
    if (ipoFailed(m_pec->calcLowerPhEndCond(start, sl.velMax, -sl.decMax, LOWER_PH_END_COMMANDED))) {
      MATH_TRACE_ERR("LimTrajectorycalcLowerPhEndCond. velMax:%.9e, decMax:%.9e, currentZoneStartWay:%.9e", sl.velMax,
                     sl.decMax, m_current->limits.wayStart);
      return IVAJ_E_GENERAL;
    }
    m_fwdStart[m_current] = m_cur;
  }
  m_phases.clear();
  AdditionalTrajectoryData first;
  first.zone = start;
  first.data.type = PHASE_VEL_CONST;
  first.data.velStart = first.data.velEnd = sl.velMax;
  first.data.wayStart = sl.wayStart;
  first.data.wayEnd = sl.wayEnd;
  first.data.dWay = sl.dWay;
  first.data.dT = sl.velMax > 0.0 ? sl.dWay / sl.velMax : 0.0;
  first.data.param = sl.velMax;
  m_phases.push_back(first);
  m_gapValid = m_gapResettable = false;
  m_gapZone = nullptr;
  m_gapState = {0.0, 0.0};
  m_gapReasons = 0;

  // With no zone behind the start zone the loop in calcForward does not run. The start zone passed
  // here then becomes the gap zone, and the backward pass brakes to standstill inside it.
  MotionResult r = calcForward(start, true);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryCalcForward. velStart:%.9e, accStart:%.9e, startZoneStartWay:%.9e", m_cur.vel,
                   m_cur.acc, sl.wayStart);
    return r;
  }
  // Must run between the two passes: it needs the gap zone found forward, and the backward pass
  // compares against the accelerations it writes.
  accAdjustStartMapMaxBwd();
  r = calcBackward(velOut);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryCalcBackward. velStart:%.9e, accStart:%.9e, startZoneStartWay:%.9e, gapValid:%.9e, "
                   "gapZoneStartWay:%.9e",
                   m_cur.vel, m_cur.acc, sl.wayStart, m_gapValid ? 1.0 : 0.0,
                   m_gapZone != nullptr ? m_gapZone->limits.wayStart : 0.0);
    return r;
  }
  // Removes rounding remnants against the limits of the zone that owns the phase: an accEnd of
  // -3e-15 becomes exactly 0, while -3e-14 stays as it is unless it lies that close to -decMax.
  for (auto& p : m_phases) {
    const ZoneEffLimits& l = p.zone->limits;
    setToEqualIfAlmostEqual(p.data.velStart, l.velMax, 1e-18);
    setToEqualIfAlmostEqual(p.data.velEnd, l.velMax, 1e-18);
    setToEqualIfAlmostEqual(p.data.accStart, -l.decMax, 9.999999999999998e-15);
    setToEqualIfAlmostEqual(p.data.accEnd, -l.decMax, 9.999999999999998e-15);
    setToEqualIfAlmostEqual(p.data.accStart, 0.0, 9.999999999999998e-15);
    setToEqualIfAlmostEqual(p.data.accEnd, 0.0, 9.999999999999998e-15);
  }
  return IVAJ_OK;
}

// Advances m_current zone by zone and records the state at each boundary in m_fwdStart. IVAJ_OK
// covers both a stop inside a zone and a walk to the last zone; in the second case a new gap at
// standstill is set. An error leaves m_current on the zone that failed.
MotionResult LimitTrajectory::calcForward(const Zone* lastZone, bool mayResetGap) {
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && m_current != nullptr; ++guard) {
    const Zone* n = next(m_current);
    if (n != nullptr) {
      // The boundary state has to suit both neighbours, so the lower limits count. With velMax 2.0
      // and 1.5, decMax 4 and 3 and no end limit, the condition is computed for velocity 1.5 and
      // acceleration -3.
      double v = std::min(m_current->limits.velMax, n->limits.velMax);
      const double vEnd = endVelLimit(m_current);
      if (vEnd >= 0.0 && vEnd < v) v = vEnd;
      const double d = std::min(m_current->limits.decMax, n->limits.decMax);
      // The pass reads the chain through const pointers; the lower end condition is the zone's own, and the
      // manager's zones are never const objects.
      if (ipoFailed(m_pec->calcLowerPhEndCond(const_cast<Zone*>(m_current), v, -d, LOWER_PH_END_COMMANDED))) {
        MATH_TRACE_ERR("LimTrajectorycalcLowerPhEndCond. vel:%.9e, acc:%.9e, currentZoneStartWay:%.9e", v, -d,
                       m_current->limits.wayStart);
        return IVAJ_E_GENERAL;
      }
    }
    // The end condition above comes first, because handling the next zone reads phaseEndCond of
    // the zone before it.
    MotionResult r = calcZoneForward(n);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimTrajectoryCalcZoneForward. currentZoneStartWay:%.9e", m_current->limits.wayStart);
      return r;
    }
    MotionResult ra;
    if (r == LT_FULL_STOP) {
      // A stop ends the pass unless velocity cuts are the sole reason for gaps so far. Then the
      // walk goes back to the gap once and continues from there with zero acceleration instead of
      // the braking taken over at the cut. Clearing m_gapResettable keeps the same gap from being
      // retried endlessly.
      if (!(mayResetGap && m_gapResettable && m_gapReasons == GAP_VEL_CUT) || m_gapZone == nullptr) return IVAJ_OK;
      m_gapResettable = false;
      m_current = m_gapZone;
      m_cur = {m_gapState.vel, 0.0};
      m_gapState.acc = 0.0;
      m_phases.clear();
      n = next(m_current);
      ra = avoidNegVel(n, true);
    } else {
      // After LT_FWD_NEG_VEL m_cur still holds the state at the zone start, so checking it as an
      // end state would mean nothing; the zone is recomputed without that check.
      ra = avoidNegVel(n, r != LT_FWD_NEG_VEL);
    }
    if (ipoFailed(ra)) {
      MATH_TRACE_ERR("LimTrajectoryAvoidNegVel. currentZoneStartWay:%.9e", m_current->limits.wayStart);
      return ra;
    }
    if (n == nullptr) {
      lastZone = m_current;
      break;
    }
    m_fwdStart[n] = m_cur;
    m_current = n;
  }
  // The zones ran out before the motion stopped. The forward phases are dropped and the backward
  // pass starts from standstill at the end of the last zone.
  m_phases.clear();
  m_gapZone = lastZone;
  m_gapValid = m_gapResettable = true;
  m_gapState = {0.0, 0.0};
  m_gapReasons |= GAP_END_OF_ZONES;
  return IVAJ_OK;
}

// The end limit of the zone before can lower the zone's own velMax. A negative limit means none,
// while zero is a real one: velMax 2.0 gives 1.5 with a limit of 1.5, and stays 2.0 with a limit
// of -1.
double LimitTrajectory::zoneVelBound(const Zone* z) const {
  double b = z->limits.velMax;
  const Zone* p = prev(z);
  if (p != nullptr) {
    const double vEnd = endVelLimit(p);
    if (vEnd >= 0.0 && vEnd < b) b = vEnd;
  }
  return b;
}

double LimitTrajectory::endVelLimit(const Zone* z) const noexcept {
  return z->phaseEndCond.velEndLimit;
}

// Plans one zone from m_cur. IVAJ_OK leaves the end state in m_cur when a following zone exists;
// LT_FULL_STOP means the motion ends inside the zone; LT_FWD_NEG_VEL leaves m_cur as it was for
// avoidNegVel to replace.
MotionResult LimitTrajectory::calcZoneForward(const Zone* n) {
  const Zone* p = prev(m_current);
  const ZoneEffLimits& l = m_current->limits;
  const double b = zoneVelBound(m_current);
  // Either the zone is entered too fast, or the ramp needed before it crosses the plan of the
  // previous zone. Both cut the trajectory at the boundary: the earlier phases go, and the
  // backward pass has to reach the new entry state.
  if (m_cur.vel > b || checkPhasesForPossibleGaps(p, m_current)) {
    m_phases.clear();
    double acc = m_cur.acc;
    double a = 0.0;
    if (p != nullptr) {
      const PhaseEndIpoData& lower = p->phaseEndCond.lowerIpoData[0];
      if (M::interpolatePhaseEndConditionFixVel(lower, b, a)) {
        // The larger value is the milder braking: with -2 from the curve and -5 carried over, the
        // zone starts at -2.
        acc = std::max(a, m_cur.acc);
      } else if (lower.size() >= 2 && b > lower.back().vel) {
        // The curve ends a little below b (its end point was corrected
        // down, or rounding): at b the motion may brake at least as hard as
        // at the curve's end; the deceleration taken over from the zone
        // before would turn the planned velocity negative.
        acc = std::max(lower.back().acc, m_cur.acc);
      }
    }
    m_gapValid = m_gapResettable = true;
    m_gapZone = p;
    // The gap state belongs to the end of the previous zone, which is the start of this one. m_cur
    // and m_fwdStart take the same values so that both passes meet there.
    m_gapState = {b, acc};
    m_gapReasons |= GAP_VEL_CUT;
    m_cur = {b, acc};
    m_fwdStart[m_current] = m_cur;
  }
  m_phaseCalc.init(&l);
  double stopWay = 0.0;
  // If no way to a full stop can be calculated, the zone is crossed in a single phase with jerk
  // jrkDecMax, and its end state is handed on.
  if (ipoFailed(m_phaseCalc.calcWayToFullStop(m_cur.vel, m_cur.acc, stopWay, true))) {
    double vE = 0.0, aE = 0.0;
    const MotionResult r =
        m_phaseCalc.calcOnePhaseZone(m_cur.vel, m_cur.acc, PHASE_JRK_CONST, l.jrkDecMax, vE, aE, true);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimTrajectoryCalcOnePhaseZone. vel:%.9e, acc:%.9e, jrkLimit:%.9e, currentZoneStartWay:%.9e",
                     m_cur.vel, m_cur.acc, l.jrkDecMax, l.wayStart);
      return r;
    }
    m_cur = {vE, aE};
    addPhases(m_current, false);
    return IVAJ_OK;
  }
  if (stopWay <= l.dWay + 1e-12) {
    addPhases(m_current, false);
    // The sign tells where the motion stopped. With a zone of 0.5 and a stopping way of 0.3 the
    // value is 0.2 in the last zone and -0.2 when further zones follow.
    m_remainingWay = l.dWay - stopWay;
    if (n != nullptr) m_remainingWay = -m_remainingWay;
    return LT_FULL_STOP;
  }
  // The last zone is too short for the stop. Nothing is stored, since calcForward sets the gap at
  // its end and discards the forward phases.
  if (n == nullptr) return IVAJ_OK;
  const double target = -std::min(l.decMax, n->limits.decMax);
  double vE = 0.0, aE = target;
  const MotionResult r = m_phaseCalc.calc4PhasesForward(m_cur.vel, m_cur.acc, vE, aE, false);
  // The gap lies at the end of this zone, with the velocity returned by the calculation and the
  // target deceleration. Adding GAP_FWD_SHORT to the reasons also rules out the retry in
  // calcForward.
  if (r == PHC_E_FWD_ABOVE_TARGET) {
    m_phases.clear();
    m_gapValid = m_gapResettable = true;
    m_gapZone = m_current;
    m_gapState = {vE, target};
    m_gapReasons |= GAP_FWD_SHORT;
  } else if (r == VAJ_E_REVERSE) {
    return LT_FWD_NEG_VEL;
  } else if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryPhaseCalcCalcForward. vel:%.9e, acc:%.9e, currentZoneStartWay:%.9e", m_cur.vel,
                   m_cur.acc, l.wayStart);
    return r;
  } else {
    addPhases(m_current, false);
  }
  m_cur = {vE, aE};
  return IVAJ_OK;
}

// Tells whether the plan of z conflicts with the ramp that must bring the velocity down to the
// limit of nextZone by the end of z. Where the ramp cannot be calculated or z has no stored
// phases, the answer is true, so the caller cuts rather than trusts the plan.
bool LimitTrajectory::checkPhasesForPossibleGaps(const Zone* z, const Zone* nextZone) {
  if (z == nullptr || nextZone == nullptr) return false;
  if (z->limits.velMax <= nextZone->limits.velMax || m_phases.empty()) return false;
  const double vb = m_fwdStart[z].vel;
  const double vN = nextZone->limits.velMax;
  if (vb <= vN + 1e-9) return false;
  double t = 0.0, aE = 0.0, s = 0.0;
  // The ramp is calculated in reverse, from the lower velocity up to the higher one with zero
  // initial acceleration. With jerk 2, vN 1 and vb 2 this gives t = 1, aE = 2 and s = 1.333. Read
  // forward, it starts 1.333 before the zone end with acceleration -2 and ends at 0, hence the
  // swapped ends and the sign below.
  if (ipoFailed(M::calcPhaseByVel(PHASE_JRK_CONST, z->limits.jrkDecMax, 0.0, vN, vb, t, aE, s))) {
    MATH_TRACE_WARN("Error during calcPhaseByVel. jrkDecMax:%.9e; m_velMax:%.9e; velStartZonePrev:%.9e",
                    z->limits.jrkDecMax, vN, vb);
    return true;
  }
  TrajectoryData ramp{};
  ramp.type = PHASE_JRK_POS;
  ramp.velStart = vb;
  ramp.velEnd = vN;
  ramp.accStart = -aE;
  ramp.accEnd = 0.0;
  ramp.wayEnd = z->limits.wayEnd;
  ramp.wayStart = ramp.wayEnd - s;
  ramp.dWay = s;
  ramp.dT = t;
  ramp.param = z->limits.jrkDecMax;
  std::vector<TrajectoryData> zp;
  if (!getAllPhasesFromZone(z, zp)) return true;
  // A single phase as long as the ramp is taken to be the ramp itself; the intersection test would
  // otherwise report the shared points as a conflict.
  if (zp.size() == 1 && std::fabs(zp[0].dWay - ramp.dWay) <= 1e-10) return false;
  for (const auto& p : zp) {
    if (M::checkIntersection(&ramp, &p, nullptr) == VAJ_INTERSECT) return true;
  }
  return false;
}

// Keeps an end state that passes the check; otherwise plans the zone anew from its forward start
// so that it ends on the phase end condition. The last zone is exempt, as no zone takes over its
// end state.
MotionResult LimitTrajectory::avoidNegVel(const Zone* n, bool checkEnd) {
  if (n == nullptr) return IVAJ_OK;
  if (checkEnd && m_pec->checkZoneEndVATuple(m_current, m_cur)) return IVAJ_OK;
  const VATuple fs = m_fwdStart[m_current];
  VATuple res{};
  TrajectoryData ph[3];
  if (ipoFailed(m_pec->calcZoneToReachPhaseEndCondition(m_current, fs, m_current->limits.dWay, res, ph))) {
    MATH_TRACE_ERR("LimTrajectoryCalcZoneToReachPhaseEndCondition. check4PhEndCond:%u, phases.vel:%.9e, "
                   "phases.acc:%.9e, curStart.vel:%.9e, curStart.acc:%.9e, currentZoneStartWay:%.9e, "
                   "currentZoneDWay:%.9e, nextZoneStartWay:%.9e, nextZoneDWay:%.9e",
                   checkEnd ? 1u : 0u, m_cur.vel, m_cur.acc, fs.vel, fs.acc, m_current->limits.wayStart,
                   m_current->limits.dWay, n->limits.wayStart, n->limits.dWay);
    return IVAJ_E_GENERAL;
  }
  m_cur = res;
  // The zone's old phases must go before the new ones are appended, or the zone would be covered
  // twice.
  deleteAllPhasesAfterZone(m_current);
  addPhases(ph, 3, m_current);
  return IVAJ_OK;
}

// Replaces the accelerations planned forward by the hardest braking both neighbours allow. The
// backward pass rejects a zone start that brakes harder than its m_fwdStart entry, so without this
// it would be held to the forward plan.
void LimitTrajectory::accAdjustStartMapMaxBwd() {
  const Zone* p = prev(m_startZone);
  if (p != nullptr) {
    // The start zone cannot begin with harder braking than the zone before it ended with: decMax 3
    // and an accEnd of -1 give -1.
    m_fwdStart[m_startZone].acc = std::max(-m_startZone->limits.decMax, p->limitTrajectory.accEnd);
  }
  const Zone* before = m_startZone;
  const Zone* z = next(m_startZone);
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    auto it = m_fwdStart.find(z);
    if (it == m_fwdStart.end()) break;
    it->second.acc = -std::min(z->limits.decMax, before->limits.decMax);
    if (z == m_gapZone) break;
    before = z;
    z = next(z);
  }
}

// Stores the last result of m_phaseCalc, so it must run before the next init or calculation.
// Inserting at the front as one block keeps way order while the backward pass moves towards the
// start.
void LimitTrajectory::addPhases(const Zone* zone, bool atFront) {
  std::vector<TrajectoryData> data;
  data.reserve(4);
  m_phaseCalc.getData(data);
  std::vector<AdditionalTrajectoryData> add;
  add.reserve(data.size());
  for (const TrajectoryData& d : data) add.push_back({d, zone});
  if (atFront) {
    m_phases.insert(m_phases.begin(), add.begin(), add.end());
  } else {
    m_phases.insert(m_phases.end(), add.begin(), add.end());
  }
}

void LimitTrajectory::addPhases(const TrajectoryData* phases, std::uint32_t n, const Zone* zone) {
  for (std::uint32_t i = 0; i < n; ++i) {
    // Phases without noticeable duration are skipped, so fewer than n may be stored.
    if (phases[i].dT > 1e-10) m_phases.push_back({phases[i], zone});
  }
}

bool LimitTrajectory::getAllPhasesFromZone(const Zone* zone, std::vector<TrajectoryData>& list) const {
  bool any = false;
  for (const auto& p : m_phases) {
    if (p.zone == zone && p.data.wayStart >= zone->limits.wayStart - 1e-12 &&
        p.data.wayEnd <= zone->limits.wayEnd + 1e-12) {
      list.push_back(p.data);
      any = true;
    }
  }
  return any;
}

// Removes the first phase of the zone and whatever follows, so the zone's own phases go too.
// Without a matching phase the list stays unchanged.
void LimitTrajectory::deleteAllPhasesAfterZone(const Zone* zone) {
  for (std::size_t i = 0; i < m_phases.size(); ++i) {
    if (m_phases[i].zone == zone && m_phases[i].data.wayStart >= zone->limits.wayStart - 1e-12) {
      m_phases.erase(m_phases.begin() + static_cast<std::ptrdiff_t>(i), m_phases.end());
      return;
    }
  }
}

// Removes everything up to and including the last phase of the zone. For phases of zones A, A, B,
// C and zone B only the phase of C remains. Without a match nothing is removed.
void LimitTrajectory::deleteAllPhasesBeforeZone(const Zone* zone) {
  const ZoneEffLimits& l = zone->limits;
  for (std::size_t i = m_phases.size(); i-- > 0;) {
    const auto& p = m_phases[i];
    if (p.zone == zone && p.data.wayStart >= l.wayStart - 1e-12 && p.data.wayEnd <= l.wayEnd + 1e-12) {
      m_phases.erase(m_phases.begin(), m_phases.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return;
    }
  }
}

// A tolerance of zero or more is an absolute distance; a negative one selects the relative
// comparison of relEq.
void LimitTrajectory::setToEqualIfAlmostEqual(double& value, double target, double tolerance) noexcept {
  if (tolerance >= 0.0 && tolerance != -1.0) {
    if (std::fabs(value - target) <= tolerance) value = target;
  } else if (relEq(value, target)) {
    value = target;
  }
}

// Solves from the gap to the start zone. Where plain backward braking no longer fits the forward
// states, a reversal is placed and the walk resumes before the zone that failed. Without a gap the
// forward phases stand and the seeded start velocity is returned.
MotionResult LimitTrajectory::calcBackward(double& velOut) {
  if (!m_gapValid || m_gapZone == nullptr) {
    velOut = m_bwdStart[m_startZone].vel;
    return IVAJ_OK;
  }
  m_last = m_gapState;
  // bwdOfNext reads the end state of the gap zone from its successor, so the gap state is stored
  // there. A gap zone without successor needs no entry: standstill is the default.
  if (Zone* n = next(m_gapZone)) m_bwdStart[n] = m_last;
  const Zone* z = m_gapZone;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    const Zone* stopZone = nullptr;
    const MotionResult r = calcBackwardPure(z, stopZone);
    if (!ipoFailed(r)) break;
    if (r != LT_E_REVERSAL_NEEDED || stopZone == nullptr) {
      MATH_TRACE_ERR("LimTrajectoryCalcBackwardPure. ErrCode:0x%x, zoneLastValidStartWay:%.9e", r, z->limits.wayStart);
      return LT_E_BACKWARD;
    }
    const Zone* revZone = nullptr;
    if (ipoFailed(calcBackwardReversal(stopZone, revZone))) return LT_E_BACKWARD;
    if (!m_phases.empty() && (m_phases.front().data.type & PHASE_KIND_MASK) == PHASE_VEL_CONST) {
      // The result may be ignored, because a failed optimization leaves the phases and the start
      // state as they were.
      calcFirstZoneOptimization(stopZone);
    }
    if (stopZone == m_startZone) break;
    z = prev(stopZone);
  }
  velOut = m_bwdStart[m_startZone].vel;
  return IVAJ_OK;
}

MotionResult LimitTrajectory::calcBackwardReversal(const Zone* stopZone, const Zone*& revZone) {
  revZone = nullptr;
  if (ipoFailed(calcBackwardFindReversalZone(stopZone, revZone)) || revZone == nullptr) {
    MATH_TRACE_ERR("LimTrajectoryCalcBackwardFindReversalZone. zoneGapCalcBackStartWay:%.9e", m_gapZone->limits.wayStart);
    return LT_E_BACKWARD;
  }
  const MotionResult rp = calcBackwardFindReversalPoint(revZone, stopZone);
  if (ipoFailed(rp)) {
    MATH_TRACE_ERR("LimTrajectoryCalcBackwardFindReversalPoint. zoneReversalStartWay:%.9e, "
                   "zoneGapCalcBackStartWay:%.9e",
                   revZone->limits.wayStart, stopZone->limits.wayStart);
    return LT_E_BACKWARD;
  }
  return rp;
}

// Solves zone after zone towards the start zone, taking the end state from m_bwdStart of the zone
// behind. On LT_E_REVERSAL_NEEDED stopZone names the first zone that did not fit, and nothing of
// it has been stored.
MotionResult LimitTrajectory::calcBackwardPure(const Zone* z, const Zone*& stopZone) {
  deleteAllPhasesBeforeZone(z);
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    m_phaseCalc.init(&z->limits);
    const VATuple fwd = m_fwdStart[z];
    VATuple cur = fwd;
    const VATuple end = bwdOfNext(z);
    const MotionResult r = m_phaseCalc.calc4PhasesBackward(end, cur, z == m_startZone, false, 0.0);
    if (ipoFailed(r) && r != PHC_E_WAY_TOO_LONG) {
      MATH_TRACE_ERR("LimTrajectoryPhaseCalcCalcBackward. vel:%.9e, acc:%.9e currentZoneStartWay:%.9e", cur.vel,
                     cur.acc, z->limits.wayStart);
      return r;
    }
    // The zone does not fit if its way is too long to bridge, or if its start would brake harder
    // or be faster than the forward state allows. A forward acceleration of -2 against a
    // calculated -2.5 demands a reversal.
    if (r == PHC_E_WAY_TOO_LONG || cur.acc < fwd.acc - 1e-7 || cur.vel > fwd.vel + 1e-9) {
      stopZone = z;
      return LT_E_REVERSAL_NEEDED;
    }
    addPhases(z, true);
    m_last = cur;
    m_bwdStart[z] = cur;
    stopZone = nullptr;
    if (z == m_startZone) return IVAJ_OK;
    z = prev(z);
  }
  return IVAJ_E_POINTER;
}

// Starts with the failed zone as candidate and solves back from it towards z. A conflict moves the
// candidate one zone nearer to the gap; reaching z, or an acceleration that is no longer negative,
// accepts it. The gap zone is the last candidate and is taken without a trial.
MotionResult LimitTrajectory::calcBackwardFindReversalZone(const Zone* z, const Zone*& revZone) {
  revZone = z;
  if (next(z) == nullptr) {
    revZone = m_gapZone;
    return IVAJ_OK;
  }
  if (z == m_gapZone) return IVAJ_OK;
  m_last = m_bwdStart[next(z)];
  const Zone* y = revZone;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && y != nullptr; ++guard) {
    m_phaseCalc.init(&y->limits);
    const VATuple fwd = m_fwdStart[y];
    VATuple cur = fwd;
    const MotionResult r = m_phaseCalc.calc4PhasesBackward(m_last, cur, y == z, true, 0.0);
    if (ipoFailed(r) && r != PHC_E_WAY_TOO_LONG) {
      MATH_TRACE_ERR("LimTrajectoryPhaseCalcCalcBackward. vel:%.9e, acc:%.9e, currentZoneStartWay:%.9e", cur.vel,
                     cur.acc, y->limits.wayStart);
      return r;
    }
    if (r == PHC_E_WAY_TOO_LONG || cur.acc < fwd.acc - 1e-7 || cur.vel > fwd.vel + 1e-9) {
      const Zone* nr = next(revZone);
      if (nr == nullptr) return IVAJ_OK;
      revZone = nr;
      m_last = bwdOfNext(revZone);
      // Drops what the previous trial stored up to the new candidate, so the next trial starts
      // from a clean front.
      deleteAllPhasesBeforeZone(revZone);
      if (revZone == m_gapZone) return IVAJ_OK;
      y = revZone;
      continue;
    }
    if (cur.acc >= 0.0 || y == z) return IVAJ_OK;
    addPhases(y, true);
    m_last = cur;
    m_bwdStart[y] = cur;
    y = prev(y);
  }
  return IVAJ_OK;
}

// First tries to start the zone at its forward velocity, then halves the interval of way for the
// switch point. Trials write phases and m_bwdStart directly, so success is returned only right
// after a successful trial, whose data is then the result.
MotionResult LimitTrajectory::calcBackwardFindReversalPoint(const Zone* revZone, const Zone* gapZone) {
  if (calcBackwardTryToReachMaxVel(revZone) == IVAJ_OK) return IVAJ_OK;
  double lo = revZone->limits.wayStart;
  double up = revZone->limits.wayEnd;
  for (std::size_t cnt = 0;;) {
    if (cnt >= 61) {
      MATH_TRACE_ERR("LimTrajectory. Exceed max iterations. wayLoBound:%.9e, wayUpBound:%.9e, "
                     "zoneReversalStartWay:%.9e, zoneGapCalcBackStartWay:%.9e",
                     lo, up, revZone->limits.wayStart, gapZone->limits.wayStart);
      return LT_E_MAX_ITER;
    }
    const double s = (lo + up) / 2.0;
    deleteAllPhasesBeforeZone(revZone);
    const MotionResult r = calcBackwardReversalPointFirstZone(revZone, s);
    enum { LATER, EARLIER, SUCCESS, TOO_EARLY, UNEXPECTED } outcome = UNEXPECTED;
    MotionResult bad = r;
    std::size_t mode = 0;
    if (r == LT_EXCEEDS_FWD) {
      outcome = LATER;
    } else if (r == VAJ_E_NO_ROOT) {
      outcome = EARLIER;
    } else if (r == IVAJ_OK) {
      if (revZone != gapZone) {
        const MotionResult r2 = calcBackwardReversalPointUntilGap(prev(revZone), gapZone);
        bad = r2;
        mode = 1;
        if (r2 == LT_EXCEEDS_FWD) outcome = LATER;
        else if (r2 == VAJ_E_NO_ROOT) outcome = EARLIER;
        else if (r2 == IVAJ_OK || r2 == LT_REACHED_GAP) outcome = SUCCESS;
        else if (r2 == LT_NOT_HERE) outcome = TOO_EARLY;
      } else {
        outcome = SUCCESS;
      }
    } else if (r == LT_REACHED_GAP) {
      outcome = SUCCESS;
    } else if (r == LT_NOT_HERE) {
      outcome = TOO_EARLY;
    }
    if (outcome == UNEXPECTED) {
      MATH_TRACE_ERR("LimTrajectory. Unexpected result:0x%x, sTest:%.9e, mode:%zu, cnt:%zu, zoneReversalStartWay:%.9e, "
                     "zoneGapCalcBackStartWay:%.9e",
                     bad, s, mode, cnt, revZone->limits.wayStart, gapZone->limits.wayStart);
      return bad;
    }
    ++cnt;
    // LATER moves the lower bound up; the other outcomes move the upper bound down, success
    // included, so the search closes in on the earliest point that works. In a zone from 0 to 1
    // where each trial succeeds, s runs 0.5, 0.25 and so on, and the 20th trial at about 9.5e-7 is
    // accepted.
    if (outcome == LATER) {
      lo = s;
    } else if (outcome == EARLIER) {
      up = s;
    } else {
      up = s;
      if (outcome == SUCCESS && (cnt >= 30 || std::fabs(s - lo) <= 1e-6)) return IVAJ_OK;
    }
  }
}

// Tests one switch point s in the reversal zone. Phases and start state are stored only on
// IVAJ_OK; the other results steer the interval search.
MotionResult LimitTrajectory::calcBackwardReversalPointFirstZone(const Zone* z, double s) {
  m_phaseCalc.init(&z->limits);
  const VATuple end = bwdOfNext(z);
  const VATuple fwd = m_fwdStart[z];
  VATuple cur = fwd;
  const MotionResult r = m_phaseCalc.calc4PhasesBackward(end, cur, false, false, s);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryPhaseCalcCalcBackward. vel:%.9e, acc:%.9e, way:%.9e, zoneReversalStartWay:%.9e",
                   cur.vel, cur.acc, s, z->limits.wayStart);
    return r;
  }
  if (cur.vel > fwd.vel || cur.acc < fwd.acc - 1e-7) return LT_EXCEEDS_FWD;
  if (cur.acc >= 0.0 && prev(z) != m_startZone) return LT_NOT_HERE;
  // A start with practically no acceleration is solved once more without the switch point, and
  // that solution is the one stored.
  if (std::fabs(cur.acc) <= 1e-10) {
    m_phaseCalc.calc4PhasesBackward(end, cur, true, false, 0.0);
  } else if (cur.acc > 1e-10) {
    return LT_NOT_HERE;
  }
  addPhases(z, true);
  m_last = cur;
  m_bwdStart[z] = cur;
  return IVAJ_OK;
}

// Carries the trial on from the zone before the reversal to gapZone. Phases are stored even for a
// trial that fails, which is harmless because the search deletes them before its next trial.
MotionResult LimitTrajectory::calcBackwardReversalPointUntilGap(const Zone* z, const Zone* gapZone) {
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    if (z == nullptr) {
      MATH_TRACE_ERR("No previous zone available. lastVel:%.9e, lastAcc:%.9e, zoneGapCalcBackStartWay:%.9e, "
                     "m_startZoneStartWay:%.9e",
                     m_last.vel, m_last.acc, gapZone->limits.wayStart, m_startZone->limits.wayStart);
      return IVAJ_E_POINTER;
    }
    m_phaseCalc.init(&z->limits);
    const VATuple fwd = m_fwdStart[z];
    VATuple cur = fwd;
    const MotionResult r = m_phaseCalc.calc4PhasesBackward(m_last, cur, z == m_startZone, true, 0.0);
    if (ipoFailed(r) && r != PHC_E_WAY_TOO_LONG) {
      MATH_TRACE_ERR("LimTrajectoryPhaseCalcCalcBackward. vel:%.9e, acc:%.9e, zoneStartStartWay:%.9e, "
                     "startZoneStartWay:%.9e",
                     cur.vel, cur.acc, z->limits.wayStart, m_startZone->limits.wayStart);
      return r;
    }
    addPhases(z, true);
    // The zone would start slower than the forward state and still accelerate. A start at the
    // forward velocity with zero acceleration is tried instead, and replaces the stored phases
    // unless the way is too long for it.
    if (z == gapZone && cur.acc > 0.0 && fwd.vel - cur.vel > 1e-9) {
      VATuple again{fwd.vel, 0.0};
      if (m_phaseCalc.calc4PhasesBackward(m_last, again, true, true, 0.0) != PHC_E_WAY_TOO_LONG) {
        cur = again;
        deleteAllPhasesBeforeZone(z);
        addPhases(z, true);
      }
    }
    m_last = cur;
    m_bwdStart[z] = cur;
    // This comes before the test for gapZone, so a violation in that zone is not reported as
    // success.
    if (cur.acc < fwd.acc - 1e-7 || r == PHC_E_WAY_TOO_LONG || cur.vel > fwd.vel) return LT_EXCEEDS_FWD;
    if (z == gapZone) return LT_REACHED_GAP;
    if (cur.acc >= 0.0) return LT_NOT_HERE;
    z = prev(z);
  }
  return IVAJ_E_GENERAL;
}

// Tries to begin the zone at its forward velocity with zero acceleration. A calculated start below
// that velocity, or more than 1e-9 above it, is refused before phases or m_bwdStart change.
MotionResult LimitTrajectory::calcBackwardTryToReachMaxVel(const Zone* z) {
  m_phaseCalc.init(&z->limits);
  const VATuple end = bwdOfNext(z);
  const VATuple fwd = m_fwdStart[z];
  VATuple cur{fwd.vel, 0.0};
  const MotionResult r = m_phaseCalc.calc4PhasesBackward(end, cur, true, false, 0.0);
  if (ipoFailed(r) || cur.vel < fwd.vel) return IVAJ_E_GENERAL;
  // A zone too short to come down from its forward velocity answers a start
  // above it: the forward velocity cannot be kept, the switch point search
  // must find where the braking begins. Zones without velocity answer so
  // too: taken, their command would be accepted and never move.
  if (cur.vel > fwd.vel + 1e-9) return IVAJ_E_GENERAL;
  deleteAllPhasesBeforeZone(z);
  addPhases(z, true);
  m_last = cur;
  m_bwdStart[z] = cur;
  return IVAJ_OK;
}

// Raises a constant first phase that runs below velMax by braking longer at the zone's end
// deceleration. IVAJ_OK also means there was nothing to gain; stored data changes only after a
// successful calculation.
MotionResult LimitTrajectory::calcFirstZoneOptimization(const Zone* z) {
  std::vector<TrajectoryData> zp;
  if (!getAllPhasesFromZone(z, zp)) return IVAJ_E_GENERAL;
  const ZoneEffLimits& l = z->limits;
  const TrajectoryData& f = zp.front();
  if (l.velMax - f.velStart <= 1e-10 || (f.type & PHASE_KIND_MASK) != PHASE_VEL_CONST || f.dWay <= 1e-10) {
    return IVAJ_OK;
  }
  const VATuple e{zp.back().velEnd, zp.back().accEnd};
  // Without a deceleration at the end there is no constant-deceleration
  // phase to stretch.
  if (!(e.acc < -1e-10)) return IVAJ_OK;
  m_phaseCalc.init(&l);
  double v = 0.0;
  // The third argument is the time the end deceleration needs to remove the missing velocity:
  // velMax 2.0, velStart 1.5 and an end acceleration of -2 give 0.25.
  const MotionResult r = m_phaseCalc.calcBackwardWithDecConst(e, l.velMax, -(l.velMax - f.velStart) / e.acc, v);
  if (ipoFailed(r)) return r;
  deleteAllPhasesBeforeZone(z);
  addPhases(z, true);
  m_cur = {v, 0.0};
  // The next backward leg reads this entry as the end state of the zone before, so it must carry
  // the raised velocity.
  m_bwdStart[z] = m_cur;
  return IVAJ_OK;
}

}  // namespace motion::core::ipo
