// Preparation of a command's zones: limit trajectory into the zones, zone
// bookkeeping, phase end conditions and their curves.

#include "motion/core/ipo/phase_preparation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
// Bounds each walk along the zone chain. Walks that only fill in values just stop there, while
// calcPhases and calcAllPhaseEndCond report IVAJ_E_GENERAL.
constexpr std::uint32_t MAX_ZONE_WALK = 1000000u;
// Smallest normal double. It lets relEq accept differences near zero, where the relative bound
// itself vanishes.
constexpr double DBL_MIN_NORM = 2.2250738585072014e-308;

// The allowance grows with the sum of both values: for two values near 1 it is about 8.9e-16.
// Values of opposite sign and similar size have a sum near zero and so do not count as equal.
bool relEq(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * 2.220446049250313e-16 * std::fabs(a + b) || d < DBL_MIN_NORM;
}
bool atLeast(double a, double b, double e) noexcept { return std::fabs(a - b) <= e || a > b; }
bool slotInUse(const TrajectoryData& s) noexcept { return s.calcState == 1; }
// Keeps just the low bits of the address, enough to tell zone managers apart in a trace but not to
// get the pointer back.
unsigned ptrBits(const void* p) noexcept { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// Must run before calcPhases. The pointers are kept, not copied, so manager and zones have to live
// as long as this object works on them.
void PhasePreparation::init(IZoneManager* zoneManager, Zone* startZone) {
  m_zoneManager = zoneManager;
  m_current = startZone;
  m_pec.init(zoneManager);
}

// Asks the zone's own manager first, because a neighbouring zone may belong to another manager
// than m_zoneManager and is then the last one of that manager's command.
bool PhasePreparation::isLastOfCmd(const Zone* z) const {
  if (z == nullptr) return false;
  IZoneManager* owner = z->owner != nullptr ? z->owner : m_zoneManager;
  return owner != nullptr && owner->getLastZoneOfCmd() == z;
}

// Rest with tolerance: since atLeast already accepts values 1e-10 under its bound, the velocity
// must be below about 9e-10 and the acceleration magnitude below about 9.99e-8.
bool PhasePreparation::endsAtStandstill(const Zone* z) noexcept {
  const TrajectoryData& lt = z->limitTrajectory;
  return !atLeast(lt.velEnd, 1e-9, 1e-10) && !atLeast(std::fabs(lt.accEnd), 1e-7, 1e-10);
}

// Adds up the limit trajectory times from the first to the last zone of the command. Zones whose
// state is neither 1 nor 2 add nothing, so before preparation has reached them the sum covers just
// a part of the command.
double PhasePreparation::getTotalTimeMinOfCmd() const {
  if (m_zoneManager == nullptr) return 0.0;
  const Zone* z = m_zoneManager->getFirstZoneOfCmd();
  const Zone* last = m_zoneManager->getLastZoneOfCmd();
  double sum = 0.0;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    if (z->limitTrajectory.calcState == 1 || z->limitTrajectory.calcState == 2) sum += z->limitTrajectory.dT;
    if (z == last) break;
    z = next(z);
  }
  return sum;
}

// Main loop of the first preparation stage: it finishes limit trajectories from m_current onwards
// until the end of the command. One call of calcLimitTrajectory can split zones and move m_current
// over several of them, so the loop continues from m_current and not from the zone it started
// with. After success m_current is the last zone of the command.
MotionResult PhasePreparation::calcPhases() {
  // The interpolator hands over a start zone; without one there is nothing
  // to walk.
  if (m_zoneManager == nullptr || m_current == nullptr) {
    return IVAJ_E_GENERAL;
  }
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    const MotionResult r = calcLimitTrajectory();
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimitTrajectoryError. ErrCode:0x%x.", r);
      traceZoneData();
      return r;
    }
    // Needs the finished limit trajectory of m_current, since its end velocity is the minimum that
    // is spread backwards.
    calcNextlocVelMinimum(m_current);
    if (r == PREP_CMD_DONE) {
      // Both passes run backwards from the end of the command, so they have to wait until its last
      // zone is known and all splits are done.
      calcDistCurrentCmd(m_current);
      calcWayTillLimChange(m_current);
      return IVAJ_OK;
    }
    Zone* n = next(m_current);
    if (n == nullptr) {
      MATH_TRACE_ERR("getNextZone failed!");
      traceZoneData();
      return IVAJ_E_POINTER;
    }
    m_current = n;
  }
  return IVAJ_E_GENERAL;
}

// Finishes at least the current zone. A fresh trajectory is preferred; if it cannot be computed,
// preliminary phases left by an earlier zone take its place. PREP_CMD_DONE reports that the last
// zone of the command was reached.
MotionResult PhasePreparation::calcLimitTrajectory() {
  Zone* cur = m_current;
  // An earlier call or command may already have finished this zone, and its trajectory is then
  // kept as it is.
  if (cur->limitTrajectory.calcState == 2) return isLastOfCmd(cur) ? PREP_CMD_DONE : IVAJ_OK;
  m_limitTrajectory.init(m_zoneManager, cur, &m_pec);
  double velOut = 0.0;
  const MotionResult r = m_limitTrajectory.calcLimitTrajectory(velOut);
  std::vector<TrajectoryData> phases;
  if (ipoFailed(r)) {
    if (!slotInUse(cur->additional.preliminaryLimTraj[0])) {
      MATH_TRACE_ERR("Unfortunately there is no preliminary data that we can use!");
      return IVAJ_E_GENERAL;
    }
    for (const TrajectoryData& s : cur->additional.preliminaryLimTraj) {
      if (!slotInUse(s)) break;
      phases.push_back(s);
    }
    checkAndResetZeroPhases(phases);
    // With fromPrelim set, writePhases finishes one phase and hands the others on as preliminary
    // data again, so the next zone gets a new chance at a fresh calculation.
    return writePhases(phases, 0.0, true);
  }
  m_limitTrajectory.getAllPhases(phases);
  if (phases.empty()) return IVAJ_E_GENERAL;
  if (!(m_limitTrajectory.gapValid() && m_limitTrajectory.gapZone() != nullptr)) {
    const TrajectoryData& f = phases.front();
    // Shortcut for a zone that is crossed at constant velocity from end to end: the first phase
    // fits the zone exactly, so neither merging nor splitting is needed.
    if (f.type == PHASE_VEL_CONST && relEq(f.dWay, cur->limits.dWay)) {
      // Old preliminary data must go before new data is written, or the old slots would count as
      // occupied.
      resetAllPreliminaryLimTraj(cur);
      if (!writePreliminaryData(cur, phases, 0)) return IVAJ_E_GENERAL;
      cur->limitTrajectory = f;
      cur->limitTrajectory.calcState = 2;
      determineLimitTrajectoryConnectionType(prev(cur), cur);
      return isLastOfCmd(cur) ? PREP_CMD_DONE : IVAJ_OK;
    }
  }
  // Has to precede writePhases, which would otherwise split off zones of practically no length for
  // empty phases.
  checkAndResetZeroPhases(phases);
  if (phases.empty()) return IVAJ_E_GENERAL;
  const MotionResult r2 = checkInvalidTrajectory(phases.front());
  // PREP_PRELIM_USED goes back to calcPhases unchanged, which then just steps on to the next zone.
  if (r2 != IVAJ_OK) return r2 == PREP_PRELIM_USED_LAST ? PREP_CMD_DONE : r2;
  resetAllPreliminaryLimTraj(m_current);
  return writePhases(phases, m_limitTrajectory.gapState().vel, false);
}

// Assigns the phases to zones in order, one final phase per zone, and splits a zone where it has
// to hold more than one. Final writing ends at the first phase whose end velocity is down to
// gapVel; what follows is stored as preliminary. With gapVel 1 and end velocities 3, 1 and 2 the
// first two phases are final and the third is preliminary.
MotionResult PhasePreparation::writePhases(std::vector<TrajectoryData>& phases, double gapVel, bool fromPrelim) {
  if (phases.empty()) return IVAJ_E_GENERAL;
  MotionResult result = IVAJ_OK;
  for (std::size_t i = 0; i < phases.size(); ++i) {
    const TrajectoryData& p = phases[i];
    if (i + 1 < phases.size()) {
      const TrajectoryData& q = phases[i + 1];
      // If the next phase ends nearer to the zone end than this one, both belong in this zone.
      // With the zone end at 10, phases ending at 4 and 10 split the zone at 4, while phases
      // ending at 10 and 15 leave it whole.
      if (q.wayStart > 0.0 &&
          std::fabs(p.wayEnd - m_current->limits.wayEnd) > std::fabs(q.wayEnd - m_current->limits.wayEnd)) {
        Zone* part = m_current->owner != nullptr ? m_current->owner->splitZone(p.wayEnd, m_current)
                                                 : m_zoneManager->splitZone(p.wayEnd, m_current);
        if (part == nullptr) {
          MATH_TRACE_ERR("LimitTrajectoryError. Invalid splitZone. pos:%.16e, currentZoneStartWay:%.16e", p.wayEnd,
                         m_current->limits.wayStart);
          tracePhaseData(phases, i);
          return IVAJ_E_POINTER;
        }
        // The zone returned by the split takes the current phase; the following phase is reached
        // through next().
        m_current = part;
      }
    }
    m_current->limitTrajectory = p;
    m_current->limitTrajectory.calcState = 2;
    if (isLastOfCmd(m_current)) result = PREP_CMD_DONE;
    // The connection type is stored in the previous zone but depends on this zone's start
    // velocity, so it can be set only now.
    determineLimitTrajectoryConnectionType(prev(m_current), m_current);
    if (p.velEnd <= gapVel + 1e-10 || fromPrelim || i + 1 == phases.size()) {
      return writePreliminaryData(m_current, phases, i) ? result : IVAJ_E_GENERAL;
    }
    Zone* n = next(m_current);
    if (n == nullptr) {
      MATH_TRACE_ERR("getNextZone failed!");
      tracePhaseData(phases, i);
      return IVAJ_E_POINTER;
    }
    m_current = n;
  }
  return result;
}

// Compares a fresh trajectory with what is already planned. If it starts slower than both the
// first preliminary slot and the end of the previous zone, taking it would leave a velocity step,
// so the preliminary phases are made final instead. Example: start 2 against slot 3 and previous
// end 3 uses the slots. IVAJ_OK means that the fresh trajectory is to be used.
MotionResult PhasePreparation::checkInvalidTrajectory(const TrajectoryData& phase) {
  Zone* cur = m_current;
  const TrajectoryData& slot1 = cur->additional.preliminaryLimTraj[0];
  Zone* p = prev(cur);
  if (atLeast(phase.velStart, slot1.velStart, 1e-9) || p == nullptr) return IVAJ_OK;
  if (atLeast(phase.velStart, p->limitTrajectory.velEnd, 1e-9)) return IVAJ_OK;
  // The slots are copied first because the loop splits zones and moves m_current while it is still
  // reading them.
  TrajectoryData slots[4];
  for (int k = 0; k < 4; ++k) slots[k] = cur->additional.preliminaryLimTraj[k];
  bool any = false;
  for (int k = 0; k < 4 && slotInUse(slots[k]); ++k) {
    any = true;
    const TrajectoryData& s = slots[k];
    const bool nextInUse = k + 1 < 4 && slotInUse(slots[k + 1]);
    if (s.wayEnd < m_current->limits.wayEnd - 1e-12) {
      if (k == 3) {
        m_current->limitTrajectory = s;
        m_current->limitTrajectory.calcState = 2;
        determineLimitTrajectoryConnectionType(prev(m_current), m_current);
        break;
      }
      // The slot ends before the zone does and another one follows, so the zone is split to give
      // each slot a zone of its own.
      if (nextInUse && s.wayEnd > 0.0) {
        Zone* part = m_current->owner != nullptr ? m_current->owner->splitZone(s.wayEnd, m_current)
                                                 : m_zoneManager->splitZone(s.wayEnd, m_current);
        if (part == nullptr) {
          MATH_TRACE_ERR("LimitTrajectoryError. Write preliminary. Invalid splitZone. pos:%.16e, "
                         "currentZoneStartWay:%.16e",
                         s.wayEnd, m_current->limits.wayStart);
          return IVAJ_E_POINTER;
        }
        m_current = part;
      }
      m_current->limitTrajectory = s;
      m_current->limitTrajectory.calcState = 2;
      determineLimitTrajectoryConnectionType(prev(m_current), m_current);
    } else {
      m_current->limitTrajectory = s;
      m_current->limitTrajectory.calcState = 2;
      determineLimitTrajectoryConnectionType(prev(m_current), m_current);
      if (k == 3) break;
    }
    // Steps on only if another slot follows, so that m_current ends on the last zone written,
    // which the return value is derived from.
    if (nextInUse && s.wayEnd > 0.0) {
      Zone* n = next(m_current);
      if (n == nullptr) {
        MATH_TRACE_ERR("getNextZone failed!");
        return IVAJ_E_POINTER;
      }
      m_current = n;
    }
  }
  if (!any) return IVAJ_OK;
  return isLastOfCmd(m_current) ? PREP_PRELIM_USED_LAST : PREP_PRELIM_USED;
}

// Merges phases of practically no length into a neighbour, so that way, time and velocity still
// join up. A phase counts as empty if way, time and velocity change are all tiny, or if its way
// alone is below about 2.2e-15, which includes negative ways. A single phase is kept even if it is
// empty.
void PhasePreparation::checkAndResetZeroPhases(std::vector<TrajectoryData>& phases) {
  if (phases.size() < 2) return;
  for (std::size_t i = 0; i < phases.size() && phases.size() >= 2;) {
    // A copy, because the neighbour is changed and the entry is erased further down.
    const TrajectoryData e = phases[i];
    const bool empty = (std::fabs(e.dWay) <= 1e-12 && std::fabs(e.dT) <= 1e-6 &&
                        std::fabs(e.velStart - e.velEnd) <= 1e-9) ||
                       e.dWay < 2.220446049250313e-15;
    if (!empty) {
      ++i;
      continue;
    }
    if (i > 0 && e.wayStart > 0.0) {
      TrajectoryData& b = phases[i - 1];
      b.velEnd = e.velEnd;
      b.wayEnd = e.wayEnd;
      b.dWay += e.dWay;
      b.dT += e.dT;
      const bool isLast = i + 1 == phases.size();
      // The end acceleration is passed on only if the empty phase has no acceleration step, or if
      // it is the last one and ends practically at rest. Otherwise the neighbour would seem to end
      // with an acceleration it does not reach.
      if (std::fabs(e.accStart - e.accEnd) <= 1e-7 || (isLast && e.velEnd <= 1e-6 && e.accEnd <= 1e-7)) {
        b.accEnd = e.accEnd;
      }
    } else if (i + 1 < phases.size()) {
      TrajectoryData& a = phases[i + 1];
      a.velStart = e.velStart;
      a.wayStart = e.wayStart;
      a.dWay += e.dWay;
      a.dT += e.dT;
      if (std::fabs(e.accStart - e.accEnd) <= 1e-7) a.accStart = e.accStart;
    } else {
      ++i;
      continue;
    }
    // The index stays, because the following phase has moved to this position and still has to be
    // tested.
    phases.erase(phases.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Classifies the border between two zones by comparing velocities with a tolerance of 1e-9 and
// stores the result in the earlier zone. It has to be called again whenever the later zone gets a
// new start velocity.
void PhasePreparation::determineLimitTrajectoryConnectionType(Zone* prevZone, const Zone* zone) noexcept {
  if (prevZone == nullptr || zone == nullptr) return;
  const double a = prevZone->limitTrajectory.velEnd;
  const double b = zone->limitTrajectory.velStart;
  if (std::fabs(a - b) <= 1e-9) {
    prevZone->connectionType = (zone->limitTrajectory.type == PHASE_VEL_CONST) ? CONN_LT_CONT_VEL_CONST
                                                                                : CONN_LT_CONT_OTHER;
  } else if (a < b) {
    prevZone->connectionType = CONN_LT_BELOW_NEXT;
  } else {
    prevZone->connectionType = CONN_LT_ABOVE_NEXT;
  }
}

// Clears only the states; the numbers in the slots remain but no longer count as data.
void PhasePreparation::resetZonePreliminaryLimTraj(Zone* zone) noexcept {
  zone->limitTrajectory.calcState = 0;
  for (auto& s : zone->additional.preliminaryLimTraj) s.calcState = 0;
}

// Clears forward from the given zone and stops at the first one without preliminary data, as such
// data is written to consecutive zones. The given zone is included.
void PhasePreparation::resetAllPreliminaryLimTraj(Zone* zone) {
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && zone != nullptr; ++guard) {
    if (!(zone->limitTrajectory.calcState == 1 || slotInUse(zone->additional.preliminaryLimTraj[0]))) break;
    resetZonePreliminaryLimTraj(zone);
    zone = next(zone);
  }
}

// Spreads the phases after index p over the zones behind the given one, without splitting them, so
// a zone may receive several phases. If the zones run out, the remaining phases are dropped and
// this still counts as success. False means that a zone already finished would have been
// overwritten.
bool PhasePreparation::writePreliminaryData(Zone* zone, const std::vector<TrajectoryData>& phases, std::size_t p) {
  Zone* z = next(zone);
  if (z == nullptr || p + 1 >= phases.size()) return true;
  resetZonePreliminaryLimTraj(z);
  for (std::size_t i = p + 1; i < phases.size(); ++i) {
    const TrajectoryData& q = phases[i];
    // The phase reaches past the end of this zone, so it is stored in the next one, where it ends
    // or which it covers further.
    if (q.wayEnd - z->limits.wayEnd > 1e-10) {
      z = next(z);
      if (z == nullptr) return true;
      resetZonePreliminaryLimTraj(z);
    }
    if (z->limitTrajectory.calcState == 2) {
      MATH_TRACE_ERR("Avoid writing preLim Data to already finished zone: wayStart:%.16e, wayEnd:%.16e, zoneMgr: 0x%x",
                     z->limits.wayStart, z->limits.wayEnd, ptrBits(z->owner));
      return false;
    }
    auto& sl = z->additional.preliminaryLimTraj;
    // Slots are filled from 0 without gaps, because the readers stop at the first one not in use.
    const int idx = slotInUse(sl[1]) ? 2 : (slotInUse(sl[0]) ? 1 : 0);
    sl[idx] = q;
    sl[idx].calcState = 1;
    z->limitTrajectory.calcState = 1;
    if (std::fabs(q.wayEnd - z->limits.wayEnd) <= 1e-10) {
      z = next(z);
      if (z == nullptr) return true;
    }
  }
  return true;
}

// Stores the end velocity of the given zone, and the way to its end, in this zone and in those
// before it that have no value yet. For zone lengths 2, 3 and 4, called on the third zone, the
// ways are 7, 4 and 0. Going backwards is needed since one calcLimitTrajectory call can finish
// several zones.
void PhasePreparation::calcNextlocVelMinimum(Zone* zone) {
  // A value above -1 means that an earlier call has already filled this zone.
  if (zone == nullptr || zone->additional.locVelMin > -1.0) return;
  const double minVel = zone->limitTrajectory.velEnd;
  double way = 0.0;
  Zone* z = zone;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    z->additional.locVelMin = minVel;
    z->additional.wayToLocVelMin = way;
    way += z->limits.dWay;
    Zone* p = prev(z);
    if (p == nullptr || (p->additional.wayToLocVelMin >= 0.0 && p->additional.locVelMin > -1e-10)) break;
    z = p;
  }
}

// Stores for each zone the way from its end to the end of the command, going backwards from the
// last zone and including the first one.
void PhasePreparation::calcDistCurrentCmd(Zone* zone) {
  if (zone == nullptr) return;
  IZoneManager* owner = zone->owner != nullptr ? zone->owner : m_zoneManager;
  const Zone* first = owner != nullptr ? owner->getFirstZoneOfCmd() : nullptr;
  double way = 0.0;
  Zone* z = zone;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && z != nullptr; ++guard) {
    z->additional.wayToNextCmd = way;
    way += z->limits.dWay;
    if (z == first) break;
    z = prev(z);
  }
}

// Stores the way from each zone's end to the next change of the acceleration or jerk limits. With
// lengths 1, 2 and 3, where only the last two zones have equal limits, the values are 0, 3 and 0.
// The maximum velocity is not compared, so a change of it alone does not end a stretch.
void PhasePreparation::calcWayTillLimChange(Zone* zone) {
  if (zone == nullptr) return;
  zone->additional.wayTillLimChange = 0.0;
  double sum = zone->limits.dWay;
  Zone* after = zone;
  Zone* p = prev(zone);
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && p != nullptr; ++guard) {
    // A zone with a value was handled by an earlier pass, and so were those before it.
    if (p->additional.wayTillLimChange > 1e-12) break;
    const ZoneEffLimits& a = p->limits;
    const ZoneEffLimits& b = after->limits;
    // Exact comparison is meant for limits that are equal by value; the smallest difference starts
    // a new stretch.
    if (a.accMax == b.accMax && a.decMax == b.decMax && a.jrkAccMax == b.jrkAccMax && a.jrkDecMax == b.jrkDecMax) {
      p->additional.wayTillLimChange = sum;
    } else {
      p->additional.wayTillLimChange = 0.0;
      sum = 0.0;
    }
    sum += p->limits.dWay;
    after = p;
    p = prev(p);
  }
}

// Prints the zones around the place of an error. m_current moves along with the work, so it marks
// where the failure happened; the output starts up to m_zonesStepBack zones earlier and covers at
// most m_zonesToTrace zones.
void PhasePreparation::traceZoneData() {
  const Zone* start = m_current;
  if (start == nullptr) {
    MATH_TRACE_ERR("ErrTraceZones. Do not know the last valid zone. Start at first zone of current zoneMgr");
    start = m_zoneManager != nullptr ? m_zoneManager->getFirstZoneOfCmd() : nullptr;
    if (start == nullptr) {
      MATH_TRACE_ERR("ErrTraceZones. Can not get the first zone. Something went very wrong!");
      return;
    }
  }
  MATH_TRACE_ERR("TraceZoneData - current zone: wayStart:%.16e, wayEnd:%.16e, zoneMgr:0x%x", start->limits.wayStart,
                 start->limits.wayEnd, ptrBits(start->owner));
  for (std::uint64_t k = 0; k < m_zonesStepBack; ++k) {
    const Zone* p = prev(start);
    if (p == nullptr) break;
    start = p;
  }
  MATH_TRACE_ERR("ZoneData[zoneNum]: {{velMax, accMax, decMax, jrkAccMax, jrkDecMax}, wayStart, wayEnd}}");
  MATH_TRACE_ERR("ZoneData[zoneNum]: {decCfg, decRedu, jrkDecCfg, jrkDecRedu}");
  MATH_TRACE_ERR("ZoneData[zoneNum]: {velStart, velEnd, accStart, accEnd}, {4.PhEndCond vel, acc} [trajPhaseTyp] "
                 "[dWay] [TrajState] [mgrPtr]");
  const Zone* z = start;
  for (std::size_t n = 0; n < m_zonesToTrace && z != nullptr; ++n) {
    traceOneZoneData(z, n);
    z = next(z);
  }
}

void PhasePreparation::traceOneZoneData(const Zone* zone, std::size_t n) const {
  const ZoneEffLimits& l = zone->limits;
  const TrajectoryData& lt = zone->limitTrajectory;
  MATH_TRACE_ERR("ZoneData[%zu]: {{%.16e, %.16e, %.16e, %.16e, %.16e}, %.16e, %.16e}", n, l.velMax, l.accMax,
                 l.decMax, l.jrkAccMax, l.jrkDecMax, l.wayStart, l.wayEnd);
  MATH_TRACE_ERR("ZoneData[%zu]: {%.16e, %.16e, %.16e, %.16e}", n, l.decCfg, l.decRedu, l.jrkDecCfg, l.jrkDecRedu);
  MATH_TRACE_ERR("ZoneData[%zu]: {%.16e, %.16e, %.16e, %.16e}, {%.16e, %.16e} [%u] [%.16e] [%u] [0x%x]", n,
                 lt.velStart, lt.velEnd, lt.accStart, lt.accEnd, zone->phaseEndCond.phaseEnds[3].vel,
                 zone->phaseEndCond.phaseEnds[3].acc, lt.type, l.dWay, lt.calcState, ptrBits(zone->owner));
  if (lt.calcState == 1) {
    MATH_TRACE_ERR("ZoneData-Preliminary-LimTraj[%zu]: {velStart, velEnd, accStart, accEnd, wayStart, wayEnd, dWay, "
                   "time, type, calcState}",
                   n);
    std::size_t k = 0;
    for (const TrajectoryData& s : zone->additional.preliminaryLimTraj) {
      // The end of the list is recognised by its time and not by its state, so the printed slots
      // can differ from those slotInUse would accept.
      if (!(s.dT > 0.0)) break;
      MATH_TRACE_ERR("PreliminaryLimTraj[%zu.%zu]: {%.16e, %.16e, %.16e, %.16e, %.16e, %.16e, %.16e, %.16e, 0x%x, "
                     "0x%x}",
                     n, k++, s.velStart, s.velEnd, s.accStart, s.accEnd, s.wayStart, s.wayEnd, s.dWay, s.dT, s.type,
                     s.calcState);
    }
  }
}

// Prints up to two phases on either side of p, numbered relative to it. With p = 1 and three
// phases the numbers are -1, 0 and 1.
void PhasePreparation::tracePhaseData(const std::vector<TrajectoryData>& phases, std::size_t p) {
  const std::size_t from = p >= 2 ? p - 2 : 0;
  const std::size_t to = std::min(phases.size(), p + 3);
  for (std::size_t i = from; i < to; ++i) {
    const TrajectoryData& d = phases[i];
    MATH_TRACE_ERR("PhData[%i]: vel:%.16e, :%.16e, acc:%.16e, %.16e, way%.16e, %.16e, dWay:%.16e, time:%.16e",
                   static_cast<int>(i) - static_cast<int>(p), d.velStart, d.velEnd, d.accStart, d.accEnd, d.wayStart,
                   d.wayEnd, d.dWay, d.dT);
  }
}

// ---- phase end conditions ----

MotionResult PhasePreparation::calcAllPhaseEndCond() {
  // Second preparation stage. It relies on the limit trajectories from calcPhases, and sets
  // m_current back to the first zone of the command.
  if (m_zoneManager == nullptr) {
    return IVAJ_E_GENERAL;
  }
  m_current = m_zoneManager->getFirstZoneOfCmd();
  if (m_current == nullptr) {
    return IVAJ_E_GENERAL;
  }
  const Zone* n = next(m_current);
  if (n != nullptr && n->limitTrajectory.calcState != 1 && n->limitTrajectory.calcState != 2) {
    MATH_TRACE_ERR("No valid zone data available! curZone wayStart: %.16e, wayEnd: %.16e", m_current->limits.wayStart,
                   m_current->limits.wayEnd);
    traceZoneData();
    return PHC_E_NO_LIMIT_TRAJ;
  }
  const LowerPhaseEndCondType types[3] = {LOWER_PH_END_COMMANDED, LOWER_PH_END_REDUCED, LOWER_PH_END_CFG};
  // The lower conditions are computed for the whole command before any upper one. The upper search
  // walks forward and calls checkZoneEndVATuple on the zones ahead, which reads their commanded
  // lower condition and curve.
  for (int k = 0; k < 3; ++k) {
    const MotionResult r = calcPhEndCnd456MinVelMaxDec(m_current, types[k]);
    if (ipoFailed(r)) {
      const double wayStart = m_current->limits.wayStart;
      if (k == 0) MATH_TRACE_ERR("LimTrajectorycalcPhEndCnd4. zoneStartWay:%.16e", wayStart);
      if (k == 1) MATH_TRACE_ERR("LimTrajectorycalcPhEndCnd5. zoneStartWay:%.16e", wayStart);
      if (k == 2) MATH_TRACE_ERR("LimTrajectorycalcPhEndCnd6. zoneStartWay:%.16e", wayStart);
      traceZoneData();
      return r;
    }
  }
  MotionResult result = IVAJ_OK;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK; ++guard) {
    Zone* z = m_current;
    const MotionResult r = calcPhaseEndCond(z);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimTrajectoryCalcPhaseEndCond. zoneStartWay:%.16e", z->limits.wayStart);
      result = r;
      break;
    }
    // A limit trajectory may come to rest inside the command; the zones
    // behind that point still need their end conditions.
    const bool restsInside = r == PREP_CMD_DONE && next(z) != nullptr && !isLastOfCmd(z);
    if (r == PREP_CMD_DONE && !restsInside) return PREP_CMD_DONE;
    // A zone that comes to rest has all its conditions at zero, so there is no curve to build
    // between them.
    const MotionResult ri = restsInside ? IVAJ_OK : calcPhaseEndIpo(z);
    if (ipoFailed(ri)) {
      MATH_TRACE_ERR("LimTrajectoryCalcPhaseEndIpo. zoneStartWay:%.16e", z->limits.wayStart);
      result = ri;
      break;
    }
    if (isLastOfCmd(z)) return PREP_CMD_DONE;
    Zone* nz = next(z);
    if (nz == nullptr) {
      MATH_TRACE_ERR("getNextZone failed!");
      result = IVAJ_E_POINTER;
      break;
    }
    m_current = nz;
  }
  // Reached after a failure or when the walk bound is used up; in the second case result still
  // holds IVAJ_OK, so a general error is returned instead.
  traceZoneData();
  return ipoFailed(result) ? result : IVAJ_E_GENERAL;
}

// Computes the three upper conditions of one zone. The order matters, since the second one
// compares with the velocity of the first. At rest or at the end of the chain all conditions, the
// lower ones included, become zero and PREP_CMD_DONE is returned.
MotionResult PhasePreparation::calcPhaseEndCond(Zone* zone) {
  const Zone* n = next(zone);
  if (n == nullptr || endsAtStandstill(zone)) {
    for (auto& c : zone->phaseEndCond.phaseEnds) {
      c.vel = 0.0;
      c.acc = 0.0;
    }
    return PREP_CMD_DONE;
  }
  MotionResult r = calcPhEndCnd1MaxVelMaxAcc(zone, n);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryCalcPhEndCnd1MaxVelMaxAcc. zoneStartWay:%.16e, nextZoneStartWay:%.16e",
                   zone->limits.wayStart, n->limits.wayStart);
    return r;
  }
  r = calcPhEndCnd2MaxVelZeroAcc(zone);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryCalcPhEndCnd2MaxVelZeroAcc. zoneStartWay:%.16e", zone->limits.wayStart);
    return r;
  }
  calcPhEndCnd3MAxVelMaxDec(zone);
  return IVAJ_OK;
}

MotionResult PhasePreparation::calcPhEndCnd1MaxVelMaxAcc(Zone* zone, const Zone* nextZone) {
  // Starts from the highest velocity with the smaller of both acceleration limits, as the state
  // has to hold on either side of the border. The search keeps this acceleration and gives up
  // velocity.
  VATuple t{zone->limitTrajectory.velEnd, std::min(zone->limits.accMax, nextZone->limits.accMax)};
  const MotionResult r = m_pec.calcPhaseEndCond(zone, t, true);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("LimTrajectoryCalcPhaseEndCond. vel:%.16e, acc:%.16e, zoneStartWay:%.16e", t.vel, t.acc,
                   zone->limits.wayStart);
    return r;
  }
  zone->phaseEndCond.phaseEnds[0].vel = t.vel;
  zone->phaseEndCond.phaseEnds[0].acc = t.acc;
  return IVAJ_OK;
}

MotionResult PhasePreparation::calcPhEndCnd2MaxVelZeroAcc(Zone* zone) {
  const TrajectoryData& lt = zone->limitTrajectory;
  const double v = lt.velEnd;
  PhaseEnd& c2 = zone->phaseEndCond.phaseEnds[1];
  // A search is needed only if the limit trajectory arrives with an acceleration and the first
  // condition already had to give up velocity. In the other cases the full end velocity at zero
  // acceleration is taken over directly.
  if (std::fabs(lt.accEnd) > 1e-7 && v - zone->phaseEndCond.phaseEnds[0].vel > 1e-9) {
    VATuple t{v, 0.0};
    const MotionResult r = m_pec.calcPhaseEndCond(zone, t, true);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimTrajectoryCalcPhaseEndCond. vel:%.16e, acc:%.16e, zoneStartWay:%.16e", t.vel, t.acc,
                     zone->limits.wayStart);
      return r;
    }
    c2.vel = t.vel;
    c2.acc = t.acc;
  } else {
    c2.vel = v;
    c2.acc = 0.0;
  }
  return IVAJ_OK;
}

// The limit trajectory's own end state is the third corner, so no search is needed.
void PhasePreparation::calcPhEndCnd3MAxVelMaxDec(Zone* zone) noexcept {
  zone->phaseEndCond.phaseEnds[2].vel = zone->limitTrajectory.velEnd;
  zone->phaseEndCond.phaseEnds[2].acc = zone->limitTrajectory.accEnd;
}

// Takes the weaker deceleration of both zones, because the state at the border must be allowed in
// each: 3 and 2 give 2.
double PhasePreparation::getDecMinBetwZones(const Zone* zone, const Zone* n, LowerPhaseEndCondType type) noexcept {
  switch (type) {
    case LOWER_PH_END_REDUCED: return std::min(zone->limits.decRedu, n->limits.decRedu);
    case LOWER_PH_END_CFG: return std::min(zone->limits.decCfg, n->limits.decCfg);
    default: return std::min(zone->limits.decMax, n->limits.decMax);
  }
}

// Walks the command once for a single kind of lower condition. The phaseEnds index must match the
// slot that lowerIndex selects in calcLowerPhEndCond, since that method writes the result.
MotionResult PhasePreparation::calcPhEndCnd456MinVelMaxDec(Zone* zone, LowerPhaseEndCondType type) {
  const std::uint32_t idx = type == LOWER_PH_END_CFG ? 5 : (type == LOWER_PH_END_REDUCED ? 4 : 3);
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && zone != nullptr; ++guard) {
    PhaseEnd& c = zone->phaseEndCond.phaseEnds[idx];
    Zone* n = next(zone);
    if (n == nullptr) {
      c.vel = 0.0;
      c.acc = 0.0;
      return IVAJ_OK;
    }
    if (endsAtStandstill(zone)) {
      c.vel = 0.0;
      c.acc = 0.0;
      // Rest inside the command: the zones behind it are walked on.
      if (isLastOfCmd(zone)) return IVAJ_OK;
      zone = n;
      continue;
    }
    const double v = zone->limitTrajectory.velEnd;
    // Recomputes only a condition that is unset or that lies above the current end velocity;
    // others are kept from an earlier preparation.
    if ((c.vel == 0.0 && c.acc == 0.0) || c.vel - v > 1e-10) {
      const double d = getDecMinBetwZones(zone, n, type);
      const MotionResult r = m_pec.calcLowerPhEndCond(zone, v, -d, type);
      if (ipoFailed(r)) {
        MATH_TRACE_ERR("LimTrajectorycalcLowerPhEndCond. vel:%.16e, acc:%.16e, currentZoneStartWay:%.16e, "
                       "nextZoneStartWay:%.16e",
                       v, -d, zone->limits.wayStart, n->limits.wayStart);
        return r;
      }
    }
    if (isLastOfCmd(zone)) return IVAJ_OK;
    zone = n;
  }
  return IVAJ_OK;
}

// Builds the curve through the three upper conditions, refines it where it bends too much and then
// marks its shape. Errors of the two segments are returned only at the end, so the curve is
// complete as far as possible and typed even then.
MotionResult PhasePreparation::calcPhaseEndIpo(Zone* zone) {
  PhaseEndIpoData& curve = zone->phaseEndCond.upperIpoData;
  const auto& c = zone->phaseEndCond.phaseEnds;
  curve.clear();
  const ZoneEffLimits& l = zone->limits;
  // With both jerk limits this high the three corners alone form the curve, and the costly
  // sampling is left out.
  if (atLeast(l.jrkAccMax, 100000.0, 0.001) && atLeast(l.jrkDecMax, 100000.0, 0.001)) {
    for (int k = 0; k < 3; ++k) curve.push_back({c[k].vel, c[k].acc, PHASE_END_UPPER_ONLY});
    return IVAJ_OK;
  }
  curve.reserve(2 * m_curveSizeTarget);
  curve.push_back({c[0].vel, c[0].acc, 0});
  const MotionResult r1 = calcPhaseEndIpoData(zone, curve, c[0], c[1]);
  const MotionResult r2 = calcPhaseEndIpoData(zone, curve, c[1], c[2]);
  // A segment whose ends agree in velocity or acceleration adds no points. If both were skipped,
  // the third corner still has to be added here, provided its velocity differs.
  if (curve.size() == 1 && !relEq(c[0].vel, c[2].vel)) curve.push_back({c[2].vel, c[2].acc, 0});
  // The second segment was skipped, so the curve ends at the second corner although the third one
  // differs. For corners {3, 2}, {5, 0} and {5, -2} the last point {5, 0} is replaced by {5, -2}.
  if (!curve.empty() && curve.back().vel == c[1].vel && curve.back().acc == c[1].acc &&
      !(c[1].vel == c[2].vel && c[1].acc == c[2].acc)) {
    curve.back() = {c[2].vel, c[2].acc, 0};
  }
  if (!ipoFailed(r1) && !ipoFailed(r2) && curve.size() < m_curveSizeTarget) {
    double t = 0.001;
    for (int guard = 0; guard < 1000 && curve.size() < m_curveSizeTarget && t >= 1e-5; ++guard) {
      // The tolerance is tightened by a factor of ten whenever a pass adds nothing. Refinement
      // ends when the curve has its target size or the tolerance drops below 1e-5.
      if (!treatConvexConcaveIpoData(zone, curve, t, 0.1)) t /= 10.0;
    }
  }
  // The types depend on neighbouring points, so they are set after the last change to the curve.
  determinePhaseEndCondListEnvelopeType(curve);
  if (ipoFailed(r1)) return r1;
  if (ipoFailed(r2)) return r2;
  return IVAJ_OK;
}

// Samples the upper curve between two corners by keeping each velocity and searching for the
// acceleration. The first corner has to be in the curve already; the second is appended here.
// Sample i lies i ninths of the way from the first velocity to the second.
MotionResult PhasePreparation::calcPhaseEndIpoData(Zone* zone, PhaseEndIpoData& curve, PhaseEnd first,
                                                   PhaseEnd second) {
  if (std::fabs(first.vel - second.vel) <= 1e-10 || std::fabs(first.acc - second.acc) <= 1e-10) return IVAJ_OK;
  double a = (first.acc < 0.0 || second.acc < 0.0) ? std::min(first.acc, second.acc)
                                                   : std::max(first.acc, second.acc);
  bool prevFailed = false;
  for (std::uint64_t i = 1; i <= m_samplesPerSegment; ++i) {
    VATuple t{first.vel + static_cast<double>(i) * (second.vel - first.vel) / 9.0, a};
    const MotionResult r = m_pec.calcPhaseEndCond(zone, t, false);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("LimTrajCalcPhaseEndCond. vel:%.16e, acc:%.16e, zoneStartWay:%.16e, firstPhEndCond{%.16e,%.16e}, "
                     "secondPhEndCond{%.16e,%.16e}, i:%d",
                     t.vel, t.acc, zone->limits.wayStart, first.vel, first.acc, second.vel, second.acc,
                     static_cast<int>(i - 1));
      // A single failed sample is skipped and leaves a wider gap in the curve; two in a row end
      // the segment with an error.
      if (prevFailed) {
        MATH_TRACE_ERR("Got two errors in a row! We have to abort the preparation!");
        return r;
      }
      prevFailed = true;
      continue;
    }
    prevFailed = false;
    if (curve.empty() || (t.vel != curve.back().vel && t.acc != curve.back().acc)) curve.push_back({t.vel, t.acc, 0});
    // With positive acceleration, the value found becomes the upper bound for the next sample, so
    // the accelerations cannot rise along the segment. A negative start value is kept, because
    // there it is the lower end of the search range.
    if (a > 0.0) a = t.acc;
  }
  curve.push_back({second.vel, second.acc, 0});
  return IVAJ_OK;
}

// Appends a point unless it matches, within 1e-9 in velocity and 1e-7 in acceleration, the point
// that is to follow. The return value tells whether the list has grown.
bool PhasePreparation::addPhaseEndConditionToList(PhaseEndIpoData& curve, const PhaseEnd& point,
                                                  const PhaseEnd* nextPoint) {
  auto eq = [](const PhaseEnd& x, const PhaseEnd& y) {
    return std::fabs(x.vel - y.vel) <= 1e-9 && std::fabs(x.acc - y.acc) <= 1e-7;
  };
  if (nextPoint != nullptr && eq(point, *nextPoint)) return false;
  if (!curve.empty() && eq(point, curve.front())) {
    curve.back() = point;
    return false;
  }
  curve.push_back(point);
  return true;
}

// Tries to add one point halfway in velocity between a and b. The search starts from the
// acceleration of larger magnitude so that its range down to zero covers both ends: {4, -1} and
// {6, -3} start at {5, -3}. A failed search is no error, the stretch just stays as it is.
bool PhasePreparation::refinePhaseEndConditionListByOne(Zone* zone, PhaseEndIpoData& curve, const PhaseEnd& a,
                                                        const PhaseEnd& b) {
  if (std::fabs(a.vel - b.vel) <= 1e-9 && std::fabs(a.acc - b.acc) <= 1e-7) return false;
  VATuple t{(a.vel + b.vel) / 2.0, std::fabs(a.acc) > std::fabs(b.acc) ? a.acc : b.acc};
  if (ipoFailed(m_pec.calcPhaseEndCond(zone, t, false))) return false;
  return addPhaseEndConditionToList(curve, PhaseEnd{t.vel, t.acc, 0}, &b);
}

// One refinement pass over the curve. Each inner point is compared with the chord between its
// neighbours, and both adjoining stretches get a new point if it is too far off. The result tells
// whether any point was added.
bool PhasePreparation::treatConvexConcaveIpoData(Zone* zone, PhaseEndIpoData& curve, double tol, double wideTol) {
  if (curve.empty()) return false;
  PhaseEndIpoData out;
  out.reserve(curve.size() * 2);
  out.push_back(curve.front());
  bool changed = false;
  std::size_t i = 0;
  while (i + 2 < curve.size()) {
    const PhaseEnd p0 = curve[i], p1 = curve[i + 1], p2 = curve[i + 2];
    double c = p0.acc;
    // For {0, 2}, {1, 0.5} and {2, 0} the chord at velocity 1 is 1, so the middle point lies 0.5
    // below it. With equal outer velocities the division is skipped and the first acceleration is
    // used.
    if (p2.vel != p0.vel) c = p0.acc + (p1.vel - p0.vel) / (p2.vel - p0.vel) * (p2.acc - p0.acc);
    const double d = std::fabs(c - p1.acc);
    // Points below the chord are held to the tight tolerance, points above it to the wide one, and
    // the latter are left alone if the third point has zero acceleration.
    const bool refine = (p1.acc <= c && d > tol) || (p1.acc > c && d > wideTol && p2.acc != 0.0);
    if (refine) {
      if (refinePhaseEndConditionListByOne(zone, out, p0, p1)) changed = true;
      addPhaseEndConditionToList(out, p1, nullptr);
      if (refinePhaseEndConditionListByOne(zone, out, p1, p2)) {
        changed = true;
        addPhaseEndConditionToList(out, p2, nullptr);
        // p2 is already in the output here, so it becomes the first point of the next triple;
        // otherwise p1 does.
        i += 2;
      } else {
        i += 1;
      }
    } else {
      addPhaseEndConditionToList(out, p1, nullptr);
      i += 1;
    }
  }
  // The loop stops with fewer than three points left, so the last point may still be missing from
  // the output.
  if (curve.back().vel != out.back().vel) out.push_back(curve.back());
  curve.swap(out);
  return changed;
}

// Marks each point by its position to the chord of its neighbours, so that stretches bending
// inwards can be told apart. It runs from front to back because each type depends on that of the
// point before.
void PhasePreparation::determinePhaseEndCondListEnvelopeType(PhaseEndIpoData& curve) noexcept {
  const std::size_t n = curve.size();
  if (n == 0) return;
  curve[0].type = PHASE_END_CONVEX;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const PhaseEnd& a = curve[i - 1];
    const PhaseEnd& b = curve[i + 1];
    double chord = a.acc;
    if (b.vel != a.vel) chord = a.acc + (curve[i].vel - a.vel) / (b.vel - a.vel) * (b.acc - a.acc);
    // A point below the chord lies in a concave stretch, and a convex point right before it
    // becomes the start of that stretch. With chord value 1 and acceleration 0.5 the point is
    // concave.
    if (chord > curve[i].acc) {
      curve[i].type = PHASE_END_IN_CONCAVE;
      if (curve[i - 1].type == PHASE_END_CONVEX) curve[i - 1].type = PHASE_END_BEFORE_CONCAVE;
    } else {
      curve[i].type = curve[i - 1].type == PHASE_END_IN_CONCAVE ? PHASE_END_AFTER_CONCAVE : PHASE_END_CONVEX;
    }
  }
  // The last point has no chord, so its type follows from the one before it.
  if (n >= 2) curve[n - 1].type = curve[n - 2].type == PHASE_END_IN_CONCAVE ? PHASE_END_AFTER_CONCAVE
                                                                              : PHASE_END_CONVEX;
}

}  // namespace motion::core::ipo
