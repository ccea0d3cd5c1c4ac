#pragma once
// Runs a prepared IVAJ command cycle by cycle and checks every cycle
// against the zones' limits, continuity and arrival.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "fake_zone_manager.h"
#include "ipo_ivaj_test_access.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "recording_trace.h"

namespace ivaj_test {

using motion::core::ipo::IpoIVAJTestAccess;

struct MotionStats {
  std::size_t cycles = 0;
  double time = 0.0;  // s
  double endWay = 0.0;
  double endVel = 0.0;
  double maxVelExcess = 0.0;  // above the zone's velMax (outside the brake state)
  double maxAccExcess = 0.0;
  double maxDecExcess = 0.0;
  // Outside the brake state:
  double maxJerk = 0.0;        // |jerk| over the larger of the zone's two jerk limits
  double maxBoundJerk = 0.0;   // |jerk| over the jerk limit that binds the cycle
  std::size_t boundJerkCycle = 0;  // where maxBoundJerk was seen
  int boundJerkState = 0;
  double boundJerkAcc = 0.0;
  double maxVelJump = 0.0;  // |dv| beyond what the accelerations and jerk allow in a cycle
  double maxAccJump = 0.0;  // |da| beyond the jerk limit times the cycle
  double minVel = 0.0;
  // Cycles in which the brake state acts are held to the braking limit it
  // brakes with (the braking jerk and deceleration, the jerk raised up to
  // ten times), not to the zone's own limits.
  std::size_t brakeCycles = 0;
  double maxBrakeJerk = 0.0;       // |jerk| over the brake state's jerk bound
  double maxBrakeDecExcess = 0.0;  // above the braking deceleration (or the deceleration braked from)
  double maxBrakeAccExcess = 0.0;  // above the acceleration limit (or the acceleration braked from)
  double maxBrakeAccJump = 0.0;    // |da| beyond the brake state's jerk bound times the cycle
  double maxBrakeVelRise = 0.0;    // velocity gained above the zone's velocity limit while building acceleration
  bool ended = false;
  bool visited[5] = {false, false, false, false, false};
  MotionResult error = 0;
};

// Limits of the zone that holds the way.
inline const Zone* zoneAt(FakeZoneManager& mgr, double way) {
  for (Zone* z : mgr.zones()) {
    if (way <= z->limits.wayEnd + 1e-9) return z;
  }
  return mgr.getLastZoneOfCmd();
}

// The jerk limit that binds a cycle whose acceleration ran from accFrom to
// accTo: the acceleration jerk builds up or takes back an acceleration, the
// deceleration jerk a deceleration. A cycle that crosses zero (or stays at
// it) may have used either.
inline double boundJerkLimit(const ZoneEffLimits& l, double accFrom, double accTo) {
  constexpr double kAccZero = 1e-10;
  const bool accelerating = std::max(accFrom, accTo) > kAccZero;
  const bool decelerating = std::min(accFrom, accTo) < -kAccZero;
  if (accelerating && !decelerating) return l.jrkAccMax;
  if (decelerating && !accelerating) return l.jrkDecMax;
  return std::max(l.jrkAccMax, l.jrkDecMax);
}

// With refusal given, a failed preparation is handed back instead of failing the test.
inline bool prepareCommand(IpoIVAJ& sut, FakeZoneManager& mgr, double cmdVel, double cmdAcc,
                           MotionResult* refusal = nullptr) {
  sut.setZoneManager(&mgr);
  sut.setActCmdVelocity(cmdVel);
  sut.setCmdMaxVelocity(cmdVel);
  sut.setCmdMaxAcceleration(cmdAcc);
  sut.setTargetIpoDistance(mgr.getLastZoneOfCmd()->limits.wayEnd);
  const MotionResult p = sut.prepare();
  const MotionResult c = ipoFailed(p) ? p : sut.calcPhaseEndCond();
  if (refusal != nullptr) {
    *refusal = c;
    if (ipoFailed(c)) return false;
  }
  EXPECT_FALSE(ipoFailed(p)) << std::hex << p;
  EXPECT_FALSE(ipoFailed(c)) << std::hex << c;
  if (ipoFailed(c)) return false;
  sut.setStartData(0.0, 0.0, 0.0);
  return true;
}

// A refusal through the preparation's own failure path: the result of a
// limit trajectory or end condition that could not be found, and the trace
// of the step that gave up.
inline bool refusedAsTraced(MotionResult prep, const math_test::RecordingTraceSink& trace) {
  return (prep == IVAJ_E_GENERAL || prep == IVAJ_E_POINTER || prep == IVAJ_E_PARAM) &&
         (trace.contains("LimitTrajectoryError. ErrCode:0x") ||
          trace.contains("LimTrajectoryCalcPhaseEndCond. zoneStartWay:") ||
          trace.contains("LimTrajectoryCalcPhaseEndIpo. zoneStartWay:"));
}

// Least share of a seeded sweep's commands that must be prepared; the rest
// must be refused through the preparation's failure path.
inline constexpr double kPreparedShareFloor = 0.995;

// Checks one cycle after another against the limits of the zone the way is
// in and of the zone it came from within the cycle.
class CycleCheck {
public:
  CycleCheck(MotionStats& st, double jerkFactor) : m_st(st), m_jerkFactor(jerkFactor) {}

  // used: the share of the cycle time the step used.
  void add(std::size_t c, double used, double way, double vel, double acc, double jrk, const ZoneEffLimits& z,
           const ZoneEffLimits& zPrev, int state, bool brakeEntered = false) {
    MotionStats& st = m_st;
    const double vLim = std::max(z.velMax, zPrev.velMax);
    // The state after the step is the one that ended the cycle: a cycle in
    // which the brake state was entered or left (also both) braked for a
    // part of it.
    const bool braking = state == TRAJT_BRAKE || m_lastState == TRAJT_BRAKE || brakeEntered;
    const double jLim = m_jerkFactor * std::max({z.jrkAccMax, z.jrkDecMax, zPrev.jrkAccMax, zPrev.jrkDecMax});
    const double jBound =
        m_jerkFactor * std::max(boundJerkLimit(z, m_lastAcc, acc), boundJerkLimit(zPrev, m_lastAcc, acc));
    if (braking) {
      if (m_lastState != TRAJT_BRAKE) {
        m_brakeJerk = std::max(z.jrkDecMax, zPrev.jrkDecMax);
        m_brakeDec = std::max({z.decMax, zPrev.decMax, -m_lastAcc});
        m_brakeAcc = std::max({z.accMax, zPrev.accMax, m_lastAcc});
        m_brakeJrkAcc = std::max(z.jrkAccMax, zPrev.jrkAccMax);
      }
      const double jB = std::max({m_brakeJerk, z.jrkDecMax, zPrev.jrkDecMax});
      const double jBrake = std::max(10.0 * jB, 1.5 * std::max({m_brakeJrkAcc, z.jrkAccMax, zPrev.jrkAccMax}));
      ++st.brakeCycles;
      // Above the zone's velocity limit the brake state may only take the
      // velocity back: it gains velocity only while it takes back an
      // acceleration it was handed, never by building one.
      if (vel - vLim > 1e-6 && acc > m_lastAcc + 1e-9) {
        st.maxBrakeVelRise = std::max(st.maxBrakeVelRise, vel - m_lastVel);
      }
      st.maxBrakeJerk = std::max(st.maxBrakeJerk, std::fabs(jrk) / jBrake);
      st.maxBrakeDecExcess = std::max(st.maxBrakeDecExcess, -acc - std::max({m_brakeDec, z.decMax, zPrev.decMax}));
      st.maxBrakeAccExcess = std::max(st.maxBrakeAccExcess, acc - std::max({m_brakeAcc, z.accMax, zPrev.accMax}));
      st.maxBrakeAccJump = std::max(st.maxBrakeAccJump, std::fabs(acc - m_lastAcc) - jBrake * used);
      const double aMaxCycle = std::max(std::fabs(acc), std::fabs(m_lastAcc)) + jBrake * used / 2.0;
      st.maxVelJump = std::max(st.maxVelJump, std::fabs(vel - m_lastVel) - aMaxCycle * used);
      st.minVel = std::min(st.minVel, vel);
      EXPECT_GE(way, m_lastWay - 1e-9) << "way runs backwards at cycle " << c;
      m_lastVel = vel;
      m_lastAcc = acc;
      m_lastWay = way;
      m_lastState = state;
      m_handedDec = true;
      return;
    }
    st.maxVelExcess = std::max(st.maxVelExcess, vel - vLim);
    st.maxAccExcess = std::max(st.maxAccExcess, acc - std::max(z.accMax, zPrev.accMax));
    // A deceleration the brake state handed into a zone that allows less
    // is the brake state's as long as it is only taken back.
    const double zoneDec = std::max(z.decMax, zPrev.decMax);
    m_handedDec = m_handedDec && -acc > zoneDec + 1e-6 && -acc <= -m_lastAcc + 1e-9;
    if (m_handedDec) {
      st.maxBrakeDecExcess = std::max(st.maxBrakeDecExcess, -acc - m_brakeDec);
    } else {
      st.maxDecExcess = std::max(st.maxDecExcess, -acc - zoneDec);
    }
    st.maxJerk = std::max(st.maxJerk, std::fabs(jrk) / jLim);
    if (std::fabs(jrk) / jBound > st.maxBoundJerk) {
      st.maxBoundJerk = std::fabs(jrk) / jBound;
      st.boundJerkCycle = c;
      st.boundJerkState = state;
      st.boundJerkAcc = acc;
    }
    const double aMaxCycle = std::max(std::fabs(acc), std::fabs(m_lastAcc)) + jLim * used / 2.0;
    st.maxVelJump = std::max(st.maxVelJump, std::fabs(vel - m_lastVel) - aMaxCycle * used);
    st.maxAccJump = std::max(st.maxAccJump, std::fabs(acc - m_lastAcc) - jLim * used);
    st.minVel = std::min(st.minVel, vel);
    EXPECT_GE(way, m_lastWay - 1e-9) << "way runs backwards at cycle " << c;
    m_lastVel = vel;
    m_lastAcc = acc;
    m_lastWay = way;
    m_lastState = state;
  }
  double lastWay() const { return m_lastWay; }

private:
  MotionStats& m_st;
  double m_jerkFactor;
  double m_lastVel = 0.0, m_lastAcc = 0.0, m_lastWay = 0.0;
  int m_lastState = 0;
  bool m_handedDec = false;
  // The braking limit at the cycle the brake state was entered.
  double m_brakeJerk = 0.0, m_brakeDec = 0.0, m_brakeAcc = 0.0, m_brakeJrkAcc = 0.0;
};

// Whether the cycles the brake state acted in kept its braking limit.
inline bool brakeKeptItsLimit(const MotionStats& st) {
  return st.maxBrakeJerk <= 1.0 + 1e-6 && st.maxBrakeDecExcess <= 1e-6 && st.maxBrakeAccExcess <= 1e-6 &&
         st.maxBrakeAccJump <= 1e-7 && st.maxBrakeVelRise <= 1e-12;
}

// perCycle(cycle, sut) may change targets or limits before each cycle.
inline MotionStats runMotion(IpoIVAJ& sut, FakeZoneManager& mgr, double dt, double cmdVel, double cmdAcc,
                             std::size_t maxCycles,
                             const std::function<void(std::size_t, IpoIVAJ&)>& perCycle = nullptr,
                             double jerkFactor = 1.5) {
  MotionStats st;
  CycleCheck check(st, jerkFactor);
  // The brake state may be entered and left within one cycle: its trace
  // tells.
  const auto* sink = dynamic_cast<const math_test::RecordingTraceSink*>(motion::core::DebugTrace::getGTrace());
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  for (std::size_t c = 0; c < maxCycles; ++c) {
    sut.setActCmdVelocity(cmdVel);
    sut.setCmdMaxAcceleration(cmdAcc);
    if (perCycle) perCycle(c, sut);
    double step = dt;
    const std::size_t tracesBefore = sink != nullptr ? sink->count() : 0;
    const MotionResult r = sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
    const bool brakeEntered = sink != nullptr && sink->containsFrom(tracesBefore, "Switch to state brake");
    if (ipoFailed(r)) {
      st.error = r;
      return st;
    }
    st.visited[IpoIVAJTestAccess::activeExecState(sut) % 5] = true;
    ++st.cycles;
    st.time += dt - step;
    // The velocity may not exceed the limit of the zone it is in, nor of
    // the zone it came from within this cycle. A way on a zone end belongs
    // to both zones: there the interpolator's own zone counts.
    const Zone* z = zoneAt(mgr, way);
    const Zone* cur = IpoIVAJTestAccess::currentZone(sut);
    if (cur != nullptr && std::fabs(way - cur->limits.wayStart) <= 1e-9) z = cur;
    const Zone* zPrev = zoneAt(mgr, check.lastWay());
    check.add(c, dt - step, way, vel, acc, jrk, z->limits, zPrev->limits, IpoIVAJTestAccess::activeExecState(sut),
              brakeEntered);
    if (r == IVAJ_END_OF_CMD) {
      st.ended = true;
      break;
    }
  }
  st.endWay = way;
  st.endVel = vel;
  return st;
}

// boundJerk also holds each cycle's jerk to the limit that binds it, not
// only to the larger of the two (left off by default: intermediate ramps
// that take back an acceleration at the deceleration jerk still fail it).
inline void expectSound(const MotionStats& st, double target, const char* name, bool boundJerk = false) {
  EXPECT_EQ(st.error, 0u) << name << std::hex << " error 0x" << st.error;
  EXPECT_TRUE(st.ended) << name << " did not end after " << st.cycles << " cycles";
  EXPECT_NEAR(st.endWay, target, 1e-9) << name;
  EXPECT_NEAR(st.endVel, 0.0, 1e-6) << name;
  EXPECT_LE(st.maxVelExcess, 1e-6) << name;
  EXPECT_LE(st.maxAccExcess, 1e-6) << name;
  EXPECT_LE(st.maxDecExcess, 1e-6) << name;
  EXPECT_LE(st.maxJerk, 1.0 + 1e-6) << name;
  if (boundJerk) {
    EXPECT_LE(st.maxBoundJerk, 1.0 + 1e-6)
        << name << " at cycle " << st.boundJerkCycle << " in state " << st.boundJerkState << ", acceleration "
        << st.boundJerkAcc;
  }
  EXPECT_LE(st.maxVelJump, 1e-9) << name;
  EXPECT_LE(st.maxAccJump, 1e-7) << name;
  EXPECT_GE(st.minVel, -1e-9) << name;
  EXPECT_TRUE(brakeKeptItsLimit(st)) << name << ": in " << st.brakeCycles << " cycles of the brake state jerk x"
                                     << st.maxBrakeJerk << " of its bound, dec +" << st.maxBrakeDecExcess << " acc +"
                                     << st.maxBrakeAccExcess << " da " << st.maxBrakeAccJump << " dv "
                                     << st.maxBrakeVelRise;
}

}  // namespace ivaj_test
