/*
 * Runs the cyclic part of a master/slave motion profile and starts, stops and re-arms it. A
 * successful setStart() places one segment around the master position; after that calculate() is
 * called once per cycle with fresh master and slave positions. It turns positions into distances,
 * checks the state, walks the segments until one holds the master, then replays that walk to fire
 * events. The walk hands its path to the event stage through m_pPassages. Names with a D suffix
 * mostly hold ten-thousandths of real units. m_eProfileState is 0 stopped, 1 running, 2 error, 3
 * waiting to start, 4 running with another start pending.
 */
#include <cmath>
#include <cstdint>

#include "motion/flexprofile/law.h"
#include "motion/flexprofile/profile.h"
#include "motion/flexprofile/test_profiles.h"
#include "profile_internal.h"

namespace motion::flexprofile {

using detail::isNone;
using detail::toD;
using detail::wrapHalf;
using detail::wrapInto;

namespace {

// Bounds the walk in handleProfileSegments and with it the index into m_pPassages. The seventeenth
// change fills record 16 and the landing fills record 17, so kNumPassages must be at least
// kMaxChanges + 1.
constexpr uint32_t kMaxChanges = 17;
// Temporary range in real units for a step of mode 2 or 4. It lets the range test accept the
// master before the real range has been worked out from the target.
constexpr double kProvisionalRange = 16777216.0;

double gainDOf(Segment* s) {
  double g = 0.0;
  s->getGainD(&g);
  return g;
}
double rangeDOf(Segment* s) {
  double r = 0.0;
  s->getRangeD(&r);
  return r;
}
// Clamps to 0 whatever exceeds 1, so the result can index the two-element master arrays without a
// further test.
unsigned masterOf(Segment* s) {
  unsigned m = 0;
  s->getMaster(&m);
  return m > 1 ? 0u : m;
}
// A segment without a descriptor counts as mode 0, a step with fixed range and gain. Other modes
// take boundary values from their neighbours, and modes 2 to 4 also derive range or gain from a
// target.
uint32_t modeOf(Segment* s) { return s->getDescriptor() != nullptr ? s->getDescriptor()->eStepMode : 0u; }

}  // namespace

// ---- modulo operations (one floating remainder, bounded time) ----

double Profile::modMaster(unsigned int m, double x) const {
  // The index is tested first, so an invalid master returns x unchanged and the arrays are not
  // read out of bounds.
  return m < 2 && m_abMasterModuloMode[m] ? wrapInto(x, m_adMasterModulo[m]) : x;
}
double Profile::modMasterD(unsigned int m, double x) const {
  // With a modulo of 3600000, the value 3650000 becomes 50000.
  return m < 2 && m_abMasterModuloMode[m] ? wrapInto(x, m_adMasterModuloD[m]) : x;
}
double Profile::modSlave(double x) const { return m_bSlaveModuloMode ? wrapInto(x, m_dSlaveModulo) : x; }
double Profile::modSlaveD(double x) const { return m_bSlaveModuloMode ? wrapInto(x, m_dSlaveModuloD) : x; }
// Takes a distance and returns the shorter way round: with modulo 360, going from 359 to 1 gives
// -358, which becomes 2.
double Profile::modSlaveVel(double d) const { return m_bSlaveModuloMode ? wrapHalf(d, m_dSlaveModulo) : d; }

double Profile::lawRule(Segment* s, double d) const {
  // Laws that support distance checks keep the raw distance, so that calculate() can still see a
  // jump of about half a turn. With modulo 360 a raw 200 stays 200 and is rejected there, while
  // for other laws it becomes -160.
  if (s != nullptr && s->law() != nullptr && !s->law()->supportsDistanceChecks() && m_bSlaveModuloMode &&
      m_dSlaveModulo > 0.0) {
    return modSlaveVel(d);
  }
  return d;
}

double Profile::posX(unsigned int m) const {
  // Adds the counted turns back to the wrapped position. At position 10 with modulo 360 and one
  // turn the result is 370, which lies inside a step that starts at 350 with range 40.
  return m_adMasterPos[m] + m_adMasterModulo[m] * static_cast<double>(m_aiMasterTurns[m]);
}
double Profile::posXD(unsigned int m) const {
  return m_adMasterPosD[m] + m_adMasterModuloD[m] * static_cast<double>(m_aiMasterTurns[m]);
}

bool Profile::isLastOfGroup(FML_SegmentID id) const {
  // Widening to 32 bits keeps segment number 0xFFFF from wrapping to 0 when 1 is added. An empty
  // group also answers true, and a group above 3 answers false before the array is read.
  return id.uGroup < 4 && static_cast<uint32_t>(id.uSegment) + 1 >= m_aSegments[id.uGroup].m_uCount;
}

// ---- inputs and outputs ----

FML_Result Profile::updateMasterPosition(unsigned int master, double pos) {
  // NaN and infinity are refused before anything is stored, so the last good position stays in
  // force.
  if (master > 1 || !std::isfinite(pos)) {
    return K_FML_E_INVALIDARG;
  }
  m_adMasterPos[master] = pos;
  m_adMasterPosD[master] = toD(pos);
  return K_FML_S_OK;
}

// Takes a distance per cycle, not a speed. The next calculate() reads it for m_adMasterDistChange
// and then replaces it with the distance derived from the positions.
FML_Result Profile::updateMasterVelocity(unsigned int master, double dist) {
  if (master > 1 || !std::isfinite(dist)) {
    return K_FML_E_INVALIDARG;
  }
  m_adMasterDist[master] = dist;
  return K_FML_S_OK;
}

FML_Result Profile::updateSlavePosition(double pos) {
  if (!std::isfinite(pos)) {
    return K_FML_E_INVALIDARG;
  }
  m_dSlavePos = pos;
  return K_FML_S_OK;
}

// When on, velocity, acceleration and jerk come from the law's derivatives. When off, calculate()
// forms velocity from the change in position, and a running cycle does not refresh acceleration or
// jerk.
FML_Result Profile::setCalcDerivations(bool on) {
  m_bCalcDerivations = on;
  return K_FML_S_OK;
}
FML_Result Profile::getCalcDerivations(bool* on) {
  if (on == nullptr) return K_FML_E_POINTER;
  *on = m_bCalcDerivations;
  return K_FML_S_OK;
}
FML_Result Profile::setCalculationCycleFactorPosition(double f) {
  // The factor scales how far the slave moves per cycle after the profile has ended with a nonzero
  // velocity. With factor 0.5, velocity 10 and a cycle time of 0.01 it advances by 0.05.
  if (!std::isfinite(f) || f < 0.0 || f > 1.0) return K_FML_E_INVALIDARG;
  m_dCalcCycleFactorPos = f;
  return K_FML_S_OK;
}

double Profile::getResultingSlavePos() const { return m_dResultingSPos; }
double Profile::getResultingSlavePosAbsolute() const { return m_dResultingSPosAbs; }
// Unit factors are applied on reading, indexed by the order of the derivative. The members stay
// unscaled, because calculate() compares m_dResultingSVel with an unscaled distance per cycle
// time.
double Profile::getResultingSlaveVel() const { return m_dResultingSVel / m_adSlaveUnitFactor[1]; }
double Profile::getResultingSlaveAcc() const { return m_dResultingSAcc / m_adSlaveUnitFactor[2]; }
double Profile::getResultingSlaveJrk() const { return m_dResultingSJrk / m_adSlaveUnitFactor[3]; }

FML_Result Profile::getProfileState(FML_ProfileState* state) const {
  if (state == nullptr) return K_FML_E_POINTER;
  *state = m_eProfileState;
  return K_FML_S_OK;
}
FML_Result Profile::getCurrentSegment(FML_SegmentID* id) const {
  if (id == nullptr) return K_FML_E_POINTER;
  *id = m_sCurrentSegment;
  return K_FML_S_OK;
}
FML_Result Profile::getStartSegment(FML_SegmentID* id) const {
  if (id == nullptr) return K_FML_E_POINTER;
  *id = m_sStartSegment;
  return K_FML_S_OK;
}
FML_Result Profile::isResync(bool* resync) {
  if (resync == nullptr) return K_FML_E_POINTER;
  *resync = m_bResync;
  // Reading consumes the flag, so one start is reported once. A call with a null pointer returns
  // earlier and leaves it set.
  m_bResync = false;
  return K_FML_S_OK;
}
FML_Result Profile::isDone(bool* done) const {
  if (done == nullptr) return K_FML_E_POINTER;
  *done = m_bDone;
  return K_FML_S_OK;
}
FML_Result Profile::getWarnings(unsigned int* warnings) {
  if (warnings == nullptr) return K_FML_E_POINTER;
  *warnings = m_uWarnings;
  // Bits gathered by setWarnings() are cleared on reading, so a second reader would miss them.
  m_uWarnings = 0;
  return K_FML_S_OK;
}
FML_Result Profile::setWarnings(unsigned int bits) {
  m_uWarnings |= bits;
  return K_FML_S_OK;
}

// ---- one cycle ----

FML_Result Profile::calculate(double* slavePos, unsigned int* events) {
  unsigned int localEvents = 0;
  // Lets the handlers write without a null test. Event bits are ORed into the caller's word, which
  // is not cleared here, so earlier bits remain until the caller clears them.
  unsigned int* ev = events != nullptr ? events : &localEvents;
  m_uEventStatus = 0;
  double p = 0.0;
  double s = 0.0;
  // The order matters: distances must exist before the state check tests their sign, and the walk
  // must be recorded before events replay it. Each stage runs only on exactly K_FML_S_OK, so
  // success codes such as K_FML_S_PROFILE_DONE also end the chain.
  FML_Result r = handleMasterSlaveStates();
  if (r == K_FML_S_OK) r = handleProfileState(&p, &s);
  if (r == K_FML_S_OK) r = handleProfileSegments(&p, &s);
  if (r == K_FML_S_OK) r = handleProfileEvents(ev);
  // Stored only after the handlers, because they measure slave distances from the profile position
  // of the previous cycle.
  m_dProfileSPos = p;
  const double a = p + m_dSlaveOffset;
  m_dResultingSPosAbs = a;
  if (m_bSlaveModuloMode) {
    m_dResultingSPos = modSlave(a);
    if (!m_bCalcDerivations) {
      // The shorter way round keeps a modulo wrap from looking like a jump: 359 to 1 with modulo
      // 360 and cycle time 0.01 gives 200, not -35800.
      m_dResultingSVel = modSlaveVel(m_dResultingSPos - m_dResultingSPosPrev) / m_dCycleTime;
    }
  } else {
    m_dResultingSPos = a;
    if (!m_bCalcDerivations) {
      m_dResultingSVel = (a - m_dResultingSPosPrev) / m_dCycleTime;
    }
  }
  if (slavePos != nullptr) {
    *slavePos = m_dResultingSPos;
  }
  if (r == K_FML_S_OK && !m_bSkipDistanceCheck) {
    // Near half a turn per cycle the direction of travel can no longer be told from two wrapped
    // positions. With modulo 360 the limit is 171.
    if (m_bSlaveModuloMode && m_dSlaveModulo > 0.0 && std::fabs(s) > m_dSlaveModulo * 0.5 * 0.95) {
      r = K_FML_E_CHECK_SHANNON_FAILED;
    } else if (std::fabs(m_dResultingSVel - s / m_dCycleTime) > 1e-10) {
      // A mismatch between output velocity and summed distance is only traced; the result code
      // stays K_FML_S_OK.
      FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId,
                      "\nWARNING: Calculation of dSlaveDistance failed. m_dResultingSVel %f, dSlaveDistance %f",
                      m_dResultingSVel, s / m_dCycleTime);
    }
  }
  for (unsigned m = 0; m < 2; ++m) {
    // The older history is filled first; swapping the order would make both generations equal.
    m_adMasterPosPrev2[m] = m_adMasterPosPrev[m];
    m_adMasterPosDPrev2[m] = m_adMasterPosDPrev[m];
    m_adMasterPosPrev[m] = m_adMasterPos[m];
    m_adMasterPosDPrev[m] = m_adMasterPosD[m];
    m_adMasterDistPrev[m] = m_adMasterDist[m];
    m_adMasterDistChangePrev[m] = m_adMasterDistChange[m];
  }
  // setStart() sets this flag because the first output after a start has no matching previous
  // output. It suspends the distance check for one cycle.
  m_bSkipDistanceCheck = false;
  m_dSlavePosPrev = m_dSlavePos;
  m_dResultingSPosPrev = m_dResultingSPos;
  return r;
}

// Turns the new positions into signed distances, keeps the count of master turns, and carries out
// a deferred start in the cycle in which its master crosses the start position.
FML_Result Profile::handleMasterSlaveStates() {
  if (m_eProfileState == 1 || m_eProfileState == 4) {
    const GroupCheck& c = m_aGroupCheck[m_sCurrentSegment.uGroup & 3u];
    if (c.bMixedMasters || c.bHasFlexSteps) {
      const double back = m_adMasterPos[1] - m_adMasterPosPrev[1];
      // Small backward jitter of master 1 is frozen at the previous position. With modulo 360 a
      // step back of 3 is swallowed, while 4 passes on and makes handleProfileState report a
      // negative master velocity if the group uses that master.
      if (back < 0.0 && -back < 0.01 * m_adMasterModulo[1]) {
        m_adMasterPos[1] = m_adMasterPosPrev[1];
        m_adMasterPosD[1] = m_adMasterPosDPrev[1];
      }
    }
  }
  for (unsigned m = 0; m < 2; ++m) {
    double d = m_adMasterPos[m] - m_adMasterPosPrev[m];
    const double mod = m_adMasterModulo[m];
    // A jump of half a modulo or more is read as a wrap, so a master must move less than that per
    // cycle. With modulo 360, 350 to 10 gives -340, corrected to 20 with one turn added; 10 to 350
    // gives -20 with one turn removed.
    if (m_abMasterModuloMode[m] && mod > 0.0 && std::fabs(d) >= mod * 0.5) {
      m_abMasterWrapped[m] = true;
      if (d >= 0.0) {
        d -= mod;
        // Stops at the limit, since overflow of a signed integer is undefined.
        if (m_aiMasterTurns[m] > INT32_MIN) --m_aiMasterTurns[m];
      } else {
        d += mod;
        if (m_aiMasterTurns[m] < INT32_MAX) ++m_aiMasterTurns[m];
      }
    } else {
      m_abMasterWrapped[m] = false;
    }
    // Old distance minus new one; it has to be taken before the next line overwrites the old
    // value.
    m_adMasterDistChange[m] = m_adMasterDist[m] - d;
    m_adMasterDist[m] = d;
  }
  double ds = m_dSlavePos - m_dSlavePosPrev;
  if (m_dSlaveModulo > 0.0 && std::fabs(ds) >= m_dSlaveModulo * 0.5) {
    ds += ds >= 0.0 ? -m_dSlaveModulo : m_dSlaveModulo;
  }
  m_dSlaveDist = ds;
  // Only states 3 and 4 have a deferred start waiting; the others are finished here.
  if (m_eProfileState != 3 && m_eProfileState != 4) {
    return K_FML_S_OK;
  }
  const unsigned m = m_uStartMaster > 1 ? 0u : m_uStartMaster;
  double P = m_dMasterStartPos;
  double pos = m_adMasterPos[m];
  double prev = m_adMasterPosPrev[m];
  if (m_abMasterWrapped[m]) {
    const double mod = m_adMasterModulo[m];
    // After a wrap the start position and the lower of the two master positions are lifted by one
    // modulo, so plain comparisons work. With modulo 360, previous 350, current 10 and start 5,
    // the test becomes 350 < 365 <= 370.
    if (P < mod * 0.5) P += mod;
    if (pos <= prev) pos += mod;
    else prev += mod;
  }
  // Half-open in both directions: a start equal to the current position counts, one equal to the
  // previous position does not. A master at rest therefore triggers nothing.
  const bool crossed = (prev < P && P <= pos) || (pos <= P && P < prev);
  if (!crossed) {
    return K_FML_S_OK;
  }
  double positions[2] = {m_adMasterPos[0], m_adMasterPos[1]};
  // Modes 1 and 2 measure from the positions handed to setStart(), so the programmed start
  // position is passed instead of the current one. The profile then begins at the crossing point,
  // not where the cycle happened to sample the master.
  if (m_eStartMode == 1 || m_eStartMode == 2) {
    positions[0] = m_adMasterPosPrev[0];
    positions[1] = m_adMasterPosPrev[1];
    positions[m] = m_dMasterStartPos;
  }
  return setStart(m_sStartSegment, m_eStartMode, false, 2, positions, m_dSlavePos, nullptr, m_dStartMasterOffset,
                  m_dStartSlaveOffset);
}

FML_Result Profile::handleProfileState(double* pos, double* dist) {
  // Shared exit for a refused cycle: the profile position falls back to the last slave position
  // given, with zero distance. State 2 is entered only on request and then lasts until a new
  // setStart().
  auto fail = [&](FML_Result r, bool toError) {
    *pos = m_dSlavePos;
    *dist = 0.0;
    if (toError) m_eProfileState = 2;
    return r;
  };
  // Waiting for a deferred start is not an error, so the state is kept.
  if (m_eProfileState == 3) {
    return fail(K_FML_S_PROFILE_NOT_ACTIVE, false);
  }
  if (m_eProfileState != 1 && m_eProfileState != 4) {
    return fail(K_FML_E_PROFILE_ERROR, false);
  }
  // After the end the slave either holds its final position or runs on at constant end velocity,
  // which is why acceleration and jerk are zeroed below. The returned code keeps calculate() from
  // walking segments or processing events again.
  if (m_bDone) {
    const double y = m_dEndSlaveVel == 0.0
                         ? m_dEndSlavePos
                         : m_dProfileSPos + m_dCalcCycleFactorPos * m_dEndSlaveVel * m_dCycleTime;
    *pos = y;
    *dist = y - m_dProfileSPos;
    m_dResultingSAcc = 0.0;
    m_dResultingSJrk = 0.0;
    return K_FML_S_PROFILE_DONE;
  }
  const unsigned g = m_sCurrentSegment.uGroup;
  if (g > 3 || !m_aGroupCheck[g].bChecked) {
    return fail(K_FML_E_PROFILECHECK_INVALID, true);
  }
  const GroupCheck& c = m_aGroupCheck[g];
  const FML_GroupMode mode = groupModeOf(g);
  if (mode == K_FML_GROUP_CYCLIC && !c.bCyclicValid) {
    return fail(K_FML_E_PROFILECHECK_CYCLIC_INVALID, true);
  }
  if (mode == K_FML_GROUP_SINGLE && !c.bSingleValid) {
    return fail(K_FML_E_PROFILECHECK_SINGLE_INVALID, true);
  }
  // Only masters the group really uses are tested, so an unused one may run backwards.
  // handleMasterSlaveStates has already flattened small jitter of master 1.
  if ((c.bMixedMasters || c.bHasFlexSteps) &&
      ((c.abMasterUsed[0] && m_adMasterDist[0] < 0.0) || (c.abMasterUsed[1] && m_adMasterDist[1] < 0.0))) {
    return fail(K_FML_E_MASTER_VEL_NEGATIVE, true);
  }
  if (m_aSegments[g].m_uCount == 0) {
    return fail(K_FML_E_CURRENTSEG_INVALID, true);
  }
  return K_FML_S_OK;
}

// Stays in the current segment while it holds the master. Otherwise it moves to the neighbour,
// places it against the segment being left, and repeats until one holds the master or the profile
// ends. Visited parts are left in m_pPassages for handleProfileEvents, and dist receives the sum
// of the partial slave distances.
FML_Result Profile::handleProfileSegments(double* pos, double* dist) {
  const bool force = m_bForceNextSegment;
  // Consumed at once. Events run after this method, so a forced change requested by an event takes
  // effect in the following cycle.
  m_bForceNextSegment = false;
  m_uNumPassages = 0;
  Segment* S = segment(m_sCurrentSegment.uGroup, m_sCurrentSegment.uSegment);
  if (S == nullptr || S->law() == nullptr || m_pPassages == nullptr) {
    m_eProfileState = 2;
    return K_FML_E_CURRENTSEG_INVALID;
  }
  unsigned m = masterOf(S);
  auto derivatives = [&](Segment* seg, unsigned n) {
    if (!m_bCalcDerivations) return;
    // Master speed turns derivatives by master position into derivatives by time: one factor k per
    // order. With k = 100, a slope of 2 gives velocity 200 and a second derivative of 3 gives
    // 30000. A change of master speed within the cycle is not included.
    const double k = m_adMasterDist[n] / m_dCycleTime;
    double v = 0.0, a = 0.0, j = 0.0;
    seg->law()->calculate(1, posX(n), &v);
    seg->law()->calculate(2, posX(n), &a);
    seg->law()->calculate(3, posX(n), &j);
    m_dResultingSVel = v * k;
    m_dResultingSAcc = a * k * k;
    m_dResultingSJrk = j * k * k * k;
  };
  // Boundary of a flex step from a neighbour on another master, rescaled.
  auto rescaled = [&](Segment* from, bool right, unsigned fromMaster, unsigned toMaster, double* v, double* a) {
    double vv = 0.0, aa = 0.0;
    if (right) {
      from->law()->calculateRight(1, &vv);
      from->law()->calculateRight(2, &aa);
    } else {
      from->law()->calculateLeft(1, &vv);
      from->law()->calculateLeft(2, &aa);
    }
    const double dt = m_adMasterDist[toMaster];
    // With the target master at rest the ratio has no value, so both boundaries become zero.
    // Otherwise the speed in time is preserved: distances 2 and 1 turn slope 3 into 6 and second
    // derivative 1 into 4.
    if (dt == 0.0) {
      *v = *a = 0.0;
      return;
    }
    const double df = m_adMasterDist[fromMaster];
    *v = df / dt * vv;
    *a = df * df * aa / (dt * dt);
  };

  // The test uses the position with turns added, since a step may reach past the modulo. A forced
  // change leaves the step even if it still holds the master.
  if (!force && S->isPosInRangeD(posXD(m))) {
    if (modeOf(S) != 0) {
      Segment* N = segment(m_sNextSegment.uGroup, m_sNextSegment.uSegment);
      // The right boundary depends on the ratio of the two master distances, which can change
      // every cycle, so it is renewed before the law is evaluated.
      if (N != nullptr && N->law() != nullptr && masterOf(N) != m) {
        double v = 0.0, a = 0.0;
        rescaled(N, false, masterOf(N), m, &v, &a);
        double g = 0.0;
        S->getGain(&g);
        const double sign = g < 0.0 ? -1.0 : 1.0;
        S->law()->setBoundaryRight(sign * v, sign * a, 0.0);
      }
    }
    double y = 0.0;
    const FML_Result r = S->law()->calculate(0, posX(m), &y);
    if (FML_FAILED(r)) {
      return r;
    }
    derivatives(S, m);
    // Without a change of step one record carries the whole distance of the cycle.
    m_pPassages[0] = SegmentPassage{m_sCurrentSegment, y - m_dProfileSPos, {m_adMasterDist[0], m_adMasterDist[1]}, false};
    m_uNumPassages = 1;
    *pos = y;
    *dist = lawRule(S, y - m_dProfileSPos);
    return K_FML_S_OK;
  }

  m_pPassages[0] = SegmentPassage{m_sCurrentSegment, 0.0, {m_adMasterDist[0], m_adMasterDist[1]}, false};
  // sp is the slave position up to which the path is already accounted for, and acc is the
  // distance summed so far.
  double sp = m_dProfileSPos;
  double acc = 0.0;
  Segment* O = S;
  unsigned om = m;
  // Direction is fixed once, from the master of the first segment, and holds for the whole walk.
  // Zero distance counts as forward.
  const bool forward = m_adMasterDist[m] >= 0.0;
  double forcedVel = 0.0, forcedAcc = 0.0;
  bool forced = false;
  for (uint32_t i = 1;; ++i) {
    if (i >= 2) {
      if (forward) {
        FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "\nFML: info:skipping a positive segment for the %d. time",
                        static_cast<int>(i - 1));
      } else {
        FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "\nFML: info:skipping a negative segment for the %d. time",
                        static_cast<int>(i - 1));
      }
    }
    if (i >= 5) {
      setWarnings(1);
    }
    if (i > kMaxChanges) {
      FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "\nFML: too much loops");
      return K_FML_E_SKIPPED_TOO_MUCH_STEPS;
    }
    const FML_SegmentID oldId = m_sCurrentSegment;
    const unsigned g = oldId.uGroup;
    if (forward) {
      const uint32_t k = m_uNumPassages;  // at most kMaxChanges - 1, so k + 1 < kNumPassages
      SegmentPassage& rec = m_pPassages[k];
      rec.sSegment = oldId;
      rec.bGroupEnd = false;
      if (isLastOfGroup(oldId)) {
        rec.bGroupEnd = true;
        // No successor after the last step ends the profile here. m_bDone makes later cycles take
        // the short path in handleProfileState.
        if (isNone(m_sNextSegment)) {
          m_bDone = true;
          double vR = 0.0;
          O->law()->calculateRight(1, &vR);
          m_dEndSlaveVel = vR * m_adMasterDist[om] / m_dCycleTime;
          double y = 0.0;
          // A negligible exit velocity counts as standstill, and the slave then rests exactly on
          // the end value of the law.
          if (std::fabs(m_dEndSlaveVel) <= 0.001) {
            m_dEndSlaveVel = 0.0;
            O->law()->calculateRight(0, &y);
            m_dEndSlavePos = y;
          } else {
            double sx = 0.0, r = 0.0;
            O->getStartPosX(&sx);
            O->getRange(&r);
            // Master distance from the previous position to the end of the step. The remainder of
            // the cycle runs at end velocity: with end 360, previous 355, modulo 360 and distance
            // 20, e is 5; a slave end of 100, velocity 10 and cycle time 0.1 then give 100 + 15 *
            // 10 * 0.1 / 20 = 100.75.
            const double e = modMaster(om, modMaster(om, sx + r) - m_adMasterPosPrev[om]);
            y = m_dSlaveEndDRaw / 10000.0 +
                (m_adMasterDist[om] - e) * m_dEndSlaveVel * m_dCycleTime / m_adMasterDist[om];
            m_dEndSlavePos = modSlave(y);
          }
          rec.dSlaveDist = y - sp;
          m_uNumPassages = k + 1;
          *pos = y;
          *dist = lawRule(O, y - sp) + acc;
          return K_FML_S_OK;
        }
      }
      m_sCurrentSegment = m_sNextSegment;
      S = segment(m_sCurrentSegment.uGroup, m_sCurrentSegment.uSegment);
      if (S == nullptr || S->law() == nullptr) {
        m_eProfileState = 2;
        return K_FML_E_CURRENTSEG_INVALID;
      }
      const unsigned n = masterOf(S);
      if (modeOf(S) == 2 || modeOf(S) == 4) {
        // The real range depends on the start, which is set further down, so a wide one is used
        // until the step is known to hold the master.
        S->setRange(kProvisionalRange);
      }
      const unsigned ng = m_sCurrentSegment.uGroup;
      m_sNextSegment = isLastOfGroup(m_sCurrentSegment)
                           ? m_aGroupNext[ng]
                           : FML_SegmentID{static_cast<uint16_t>(ng), static_cast<uint16_t>(m_sCurrentSegment.uSegment + 1)};
      double startD = 0.0;
      // A forced change starts the new step at the master's previous position instead of the old
      // step's end. The old law is evaluated first, because posX() depends on the turns that are
      // reset just below.
      if (force && !forced) {
        forced = true;
        O->law()->calculate(1, posX(om), &forcedVel);
        O->law()->calculate(2, posX(om), &forcedAcc);
        m_aiMasterTurns[n] = 0;
        startD = m_adMasterPosDPrev[n];
        S->setStartPosXd(startD);
        // The master wrapped in this cycle after the new start, so it is one turn ahead: start 350
        // and position 5 with modulo 360 must compare as 365.
        if (m_abMasterWrapped[n] && m_adMasterPosD[n] < startD) m_aiMasterTurns[n] = 1;
      } else {
        double sx = 0.0, r = 0.0;
        O->getStartPosX(&sx);
        O->getRange(&r);
        // Splits the cycle's master distance at the step boundary. With previous position 98, step
        // end 100 and distance 5, e is 2 and the rest is 3.
        double e = sx + r - m_adMasterPosPrev[om];
        if (m_adMasterModulo[om] > 0.0 && e >= m_adMasterModulo[om]) {
          // The end may lie a turn above the wrapped master: start 350, range 20 and previous
          // position 5 give 365, reduced to 5 with modulo 360.
          e = std::fmod(e, m_adMasterModulo[om]);
        }
        const double rest = m_adMasterDist[om] - e;
        const unsigned other = 1u - om;
        rec.adMasterDist[om] = e;
        SegmentPassage& nextRec = m_pPassages[k + 1];
        nextRec = SegmentPassage{};
        nextRec.adMasterDist[om] = rest;
        const double whole = m_adMasterDist[other];
        if (e + rest != 0.0) {
          // The other master is assumed to move evenly through the cycle, so its distance is split
          // in the same ratio: a whole of 10 with parts 2 and 3 becomes 4 and 6. A zero total is
          // excluded above to avoid a division by zero.
          const double part = whole * (e / (e + rest));
          rec.adMasterDist[other] = part;
          nextRec.adMasterDist[other] = whole - part;
          if ((part + (whole - part)) - whole >= 1e-10) {  // the parts exceed the whole
            FML_traceToHook(K_FML_TRACE_WARNING, m_uDebugId,
                            "\nFML: warning! There is an inconsistency in the event calculation!");
          }
        } else {
          rec.adMasterDist[other] = 0.0;
          nextRec.adMasterDist[other] = 0.0;
        }
        m_aiMasterTurns[n] = 0;
        if (n == om) {
          double od = 0.0;
          O->getStartPosXd(&od);
          // On the same master the new start comes from the old start plus range, not from the
          // measured position, so the steps join without a gap.
          startD = modMasterD(n, od + rangeDOf(O));
        } else {
          double rr = rest;
          // Converts the rest into travel of the new master and steps back from its current
          // position. With a rest of 3 out of 5 and a new master that moved 10 to reach 50, the
          // step starts at 44.
          if (std::fabs(m_adMasterDist[om]) >= 1e-10) rr = rest * m_adMasterDist[n] / m_adMasterDist[om];
          startD = modMasterD(n, toD(m_adMasterPos[n] - rr));
        }
        S->setStartPosXd(startD);
        if (m_abMasterWrapped[n] && m_adMasterPosD[n] < startD) m_aiMasterTurns[n] = 1;
      }
      if (forced && i == 1) {
        // The old step was cut short, so its planned end is dropped and the new step continues
        // from the slave's present profile position.
        m_dSlaveEndD = m_dProfileSPos * 10000.0;
        S->setStartPosYd(m_dSlaveEndD);
      } else {
        rec.dSlaveDist = modSlaveVel(m_dSlaveEndD / 10000.0 - sp);
        // The distance uses the unwrapped end, so a step with a gain above half a modulo keeps its
        // true length; sp then moves to the wrapped end.
        acc += lawRule(O, m_dSlaveEndDRaw / 10000.0 - sp);
        sp = m_dSlaveEndD / 10000.0;
        S->setStartPosYd(m_dSlaveEndD);
      }
      m_dSlaveEndD += gainDOf(S);
      // Kept before wrapping: end 350 plus gain 20 with modulo 360 leaves 370 here and 10 in
      // m_dSlaveEndD.
      m_dSlaveEndDRaw = m_dSlaveEndD;
      if (!(forced && i == 1) && m_bSlaveModuloMode) m_dSlaveEndD = modSlaveD(m_dSlaveEndD);
      m_uNumPassages += 1;
    } else {
      // The step being left becomes the successor, so a master that turns round again finds its
      // way back.
      m_sNextSegment = m_sCurrentSegment;
      // Running backwards out of the first step ends the profile unless the group is cyclic; a
      // cyclic group continues with its last step.
      if (oldId.uSegment == 0 && groupModeOf(g) != K_FML_GROUP_CYCLIC) {
        m_bDone = true;
        double vL = 0.0;
        O->law()->calculateLeft(1, &vL);
        m_dEndSlaveVel = vL * m_adMasterDist[om] / m_dCycleTime;
        double y = 0.0;
        if (std::fabs(m_dEndSlaveVel) <= 0.001) {
          m_dEndSlaveVel = 0.0;
          O->law()->calculateLeft(0, &y);
        } else {
          y = m_dProfileSPos + m_dEndSlaveVel * m_dCycleTime;
        }
        m_dEndSlavePos = y;
        *pos = y;
        *dist = lawRule(O, y - m_dProfileSPos) + acc;
        return K_FML_S_OK;
      }
      const uint32_t count = m_aSegments[g].m_uCount;
      const uint16_t prevSeg = oldId.uSegment == 0 ? static_cast<uint16_t>(count - 1)
                                                   : static_cast<uint16_t>(oldId.uSegment - 1);
      m_sCurrentSegment = FML_SegmentID{static_cast<uint16_t>(g), prevSeg};
      S = segment(g, prevSeg);
      if (S == nullptr || S->law() == nullptr) {
        m_eProfileState = 2;
        return K_FML_E_CURRENTSEG_INVALID;
      }
      const unsigned n = masterOf(S);
      double startD = 0.0;
      if (n == om) {
        double od = 0.0;
        O->getStartPosXd(&od);
        // The entered step ends where the old one starts, so its own range is subtracted from that
        // start.
        startD = od - rangeDOf(S);
        const double md = m_adMasterModuloD[n];
        if (m_abMasterModuloMode[n] && startD < 0.0 && md > 0.0) {
          // Lifts a negative start into the modulo range and adds the same turns to the master.
          // With modulo 360, old start 0 and range 100, -100 becomes 260; a master at 355 with
          // turns -1 returns to turns 0 and lies inside 260 to 360.
          const double turns = std::ceil(-startD / md);
          const double total = static_cast<double>(m_aiMasterTurns[n]) + turns;
          // Checked before the cast, since converting a double outside the int32_t range is
          // undefined. The negated form also catches NaN.
          if (!(total < 2147483647.0)) {
            m_eProfileState = 2;  // a step longer than the counter of turns can hold
            return K_FML_E_CURRENTSEG_INVALID;
          }
          startD += turns * md;
          if (startD >= md) startD -= md;
          m_aiMasterTurns[n] = static_cast<int32_t>(total);
        }
      } else {
        startD = toD(modMaster(n, m_adMasterPos[n]));
      }
      S->setStartPosXd(startD);
      // Removing the old step's gain leaves the old start, which is the end of the entered step.
      // If the old step ran from 100 to 150 and the entered one has gain 40, the end becomes 100
      // and the start 60.
      m_dSlaveEndD -= gainDOf(O);
      double oy = 0.0;
      O->getStartPosY(&oy);
      acc += lawRule(O, oy - sp);
      S->setStartPosYd(m_dSlaveEndD - gainDOf(S));
      sp = m_dSlaveEndD / 10000.0;
      m_dSlaveEndDRaw = m_dSlaveEndD;
      if (m_bSlaveModuloMode) m_dSlaveEndD = modSlaveD(m_dSlaveEndD);
    }
    const unsigned n = masterOf(S);
    // Evaluated after the start and the turns have been set for the new step, since both decide
    // the result.
    if (S->isPosInRangeD(posXD(n))) {
      // C: the step that holds the master.
      const uint32_t mode = modeOf(S);
      if (mode != 0) {
        const FML_SegmentDescriptor* d = S->getDescriptor();
        (void)d;
        double startXD = 0.0, startYD = 0.0;
        S->getStartPosXd(&startXD);
        S->getStartPosYd(&startYD);
        if (mode == 2 || mode == 4) {
          double tx = 0.0;
          S->getTargetPosXd(&tx);
          double rangeD = tx - startXD;
          const double md = m_adMasterModuloD[n];
          // A target at or behind the start is taken to lie in a later turn. With start 3000000,
          // target 100000 and modulo 3600000, -2900000 becomes 700000. The second addition covers
          // rounding that still leaves no positive range.
          if (rangeD <= 1e-10 && md > 0.0) {
            rangeD += std::ceil((1e-10 - rangeD) / md + 1e-12) * md;
            if (rangeD <= 1e-10) rangeD += md;
          }
          const double wrapped = modMasterD(n, rangeD);
          // Ranges are cut to less than one turn, except that a whole number of turns would wrap
          // to 0, so the uncut range is kept then.
          S->setRangeD(wrapped > 0.0 ? wrapped : rangeD);
        }
        if (mode == 3 || mode == 4) {
          double ty = 0.0;
          S->getTargetPosYd(&ty);
          S->setGainD(ty - startYD);
          // The target replaces the end summed from the gain, so the following step starts exactly
          // on it.
          m_dSlaveEndD = m_dSlaveEndDRaw = ty;
        }
        double v = 0.0, a = 0.0;
        // After a forced change the left boundary takes the slopes the old law had at the switch,
        // because its right end was not reached.
        if (forced && i == 1) {
          const double dt = m_adMasterDist[n];
          const double df = m_adMasterDist[om];
          v = dt == 0.0 ? 0.0 : df / dt * forcedVel;
          a = dt == 0.0 ? 0.0 : df * df * forcedAcc / (dt * dt);
        } else {
          rescaled(O, true, om, n, &v, &a);
        }
        double gain = 0.0;
        S->getGain(&gain);
        const double sign = gain < 0.0 ? -1.0 : 1.0;
        // Boundaries are negated for a negative gain, and must be set before the law is evaluated
        // below.
        S->law()->setBoundaryLeft(sign * v, sign * a, 0.0);
        FML_SegmentID nid{};
        S->getNextSegment(&nid);
        Segment* N = segment(nid.uGroup, nid.uSegment);
        if (N != nullptr && N->law() != nullptr) {
          rescaled(N, false, masterOf(N), n, &v, &a);
          S->law()->setBoundaryRight(sign * v, sign * a, 0.0);
        }
      }
      double y = 0.0;
      const FML_Result r = S->law()->calculate(0, posX(n), &y);
      if (FML_FAILED(r)) {
        return r;
      }
      derivatives(S, n);
      SegmentPassage& rec = m_pPassages[m_uNumPassages];
      rec.sSegment = m_sCurrentSegment;
      rec.dSlaveDist = modSlaveVel(y - sp);
      rec.bGroupEnd = false;
      // The backward branch adds no records for the steps it leaves, so the landing step carries
      // the full master distance.
      if (!forward) {
        rec.adMasterDist[0] = m_adMasterDist[0];
        rec.adMasterDist[1] = m_adMasterDist[1];
      }
      m_uNumPassages += 1;
      *pos = y;
      *dist = lawRule(O, y - sp) + acc;
      return K_FML_S_OK;
    }
    // This step does not hold the master either, so it becomes the one to leave in the next round.
    O = S;
    om = n;
  }
}

// ---- start and stop ----

FML_Result Profile::setSegmentsStart(unsigned int g, unsigned int* failedSegment) {
  FML_Result r = K_FML_S_OK;
  if (g >= 4) return r;
  const ObjectList<Segment>& list = m_aSegments[g];
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    // Stops at the first failure and reports its index. Segments already started are not stopped
    // here; setStart() only enters the error state.
    r = list.m_ppItems[i]->onRun();
    if (FML_FAILED(r)) {
      if (failedSegment != nullptr) *failedSegment = i;
      return r;
    }
  }
  return r;
}

FML_Result Profile::setSegmentsStop(unsigned int g) {
  FML_Result result = K_FML_S_OK;
  if (g >= 4) return result;
  const ObjectList<Segment>& list = m_aSegments[g];
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    if (list.m_ppItems[i] != nullptr) {
      const FML_Result r = list.m_ppItems[i]->onStop();
      // Carries on after a failure so that the remaining segments are stopped too; the last
      // failure is the one returned.
      if (FML_FAILED(r)) result = r;
    }
  }
  return result;
}

// Clears pending events and recorded passages so nothing leaks into a later start. Afterwards
// calculate() reports a profile error until setStart() succeeds.
FML_Result Profile::setStop() {
  m_bDone = false;
  m_eProfileState = 0;
  m_uEventStatus = 0;
  m_uPendingSegEvents = 0;
  m_uPendingProfileEvents = 0;
  m_uNumPassages = 0;
  if (m_pPassages != nullptr) {
    for (uint32_t i = 0; i < kNumPassages; ++i) m_pPassages[i] = SegmentPassage{};
  }
  setSegmentsStop(m_sCurrentSegment.uGroup);
  return K_FML_S_OK;
}

FML_Result Profile::setStart(FML_SegmentID start, FML_StartMode mode, bool deferred, unsigned int numMasters,
                             const double* masterPos, double slavePos, unsigned int* failedSegment,
                             double masterOffset, double slaveOffset) {
  // Extra masters are ignored, and a missing position reads as 0 through mpos.
  const unsigned given = masterPos == nullptr ? 0u : (numMasters > 2 ? 2u : numMasters);
  for (unsigned m = 0; m < given; ++m) {
    if (!std::isfinite(masterPos[m])) return K_FML_E_INVALIDARG;
  }
  if (!std::isfinite(slavePos) || !std::isfinite(masterOffset) || !std::isfinite(slaveOffset)) {
    return K_FML_E_INVALIDARG;
  }
  auto mpos = [&](unsigned m) { return m < given ? masterPos[m] : 0.0; };
  // From standstill the whole history is filled with the given positions, so the first cycle sees
  // no jump. A running profile keeps its history.
  if (m_eProfileState != 1 && m_eProfileState != 4) {
    for (unsigned m = 0; m < 2; ++m) {
      const double p = given == 0 ? 0.0 : given == 1 ? (m == 0 ? masterPos[0] : 0.0) : masterPos[m];
      m_adMasterPos[m] = m_adMasterPosPrev[m] = m_adMasterPosPrev2[m] = p;
      m_adMasterPosD[m] = m_adMasterPosDPrev[m] = m_adMasterPosDPrev2[m] = toD(p);
      m_adMasterDist[m] = m_adMasterDistChange[m] = m_adMasterDistPrev[m] = m_adMasterDistChangePrev[m] = 0.0;
    }
    m_dSlaveDist = 0.0;
    m_dResultingSPosPrev = m_dResultingSPos = m_dResultingSPosAbs = m_dResultingSVel = 0.0;
    m_dSlavePosPrev = m_dSlavePos = slavePos;
  }
  const unsigned g = start.uGroup;
  if (g >= 4) return K_FML_E_PROFILECHECK_INVALID;
  const GroupCheck& c = m_aGroupCheck[g];
  if (!c.bChecked) {
    m_eProfileState = 2;
    return K_FML_E_PROFILECHECK_INVALID;
  }
  const FML_GroupMode gm = groupModeOf(g);
  if (gm == K_FML_GROUP_CYCLIC && !c.bCyclicValid) {
    m_eProfileState = 2;
    return K_FML_E_PROFILECHECK_CYCLIC_INVALID;
  }
  if (gm == K_FML_GROUP_SINGLE && !c.bSingleValid) {
    m_eProfileState = 2;
    return K_FML_E_PROFILECHECK_SINGLE_INVALID;
  }
  // An offset must not be negative, and modes 1 and 3 accept none at all.
  if (masterOffset < 0.0 || (masterOffset != 0.0 && (mode == 1 || mode == 3))) {
    return K_FML_E_INVALID_MASTER_OFFSET;
  }
  const ObjectList<Segment>& list = m_aSegments[g];
  if (deferred) {
    // State 4 lets the running profile continue until the new start position is crossed; state 3
    // waits without output. The stored values are used when handleMasterSlaveStates calls this
    // method again with deferred false.
    m_eProfileState = (m_eProfileState == 1 || m_eProfileState == 4) ? 4 : 3;
    if (start.uSegment >= list.m_uCount) {
      m_eProfileState = 2;
      return K_FML_E_STARTSEG_INVALID;
    }
    m_uStartMaster = masterOf(list.m_ppItems[start.uSegment]);
    m_sStartSegment = start;
    m_eStartMode = mode;
    m_dStartMasterOffset = masterOffset;
    m_dStartSlaveOffset = slaveOffset;
    return K_FML_S_OK;
  }
  if (m_eProfileState == 1 || m_eProfileState == 4) {
    // Has to come before m_sCurrentSegment changes, since setStop() stops the segments of the
    // group named there.
    setStop();
  }
  m_bResync = true;
  m_bDone = false;
  m_sStartSegment = start;
  m_eStartMode = mode;
  m_eProfileState = 1;
  m_dMasterOffset = Law::adjustSignificant(masterOffset);
  m_dSlaveOffset = Law::adjustSignificant(slaveOffset);
  m_sCurrentSegment = FML_SegmentID{static_cast<uint16_t>(g), 0};
  FML_Result r = setSegmentsStart(g, failedSegment);
  if (FML_FAILED(r)) {
    m_eProfileState = 2;
    return r;
  }
  if (mode > 4) {
    m_eProfileState = 2;
    return K_FML_E_INVALIDARG;
  }
  if (start.uSegment >= list.m_uCount) {
    m_eProfileState = 2;
    return K_FML_E_STARTSEG_INVALID;
  }
  const unsigned m = masterOf(list.m_ppItems[start.uSegment]);
  // Modes 1 and 2 measure the master from the given position, the others from zero. At position 90
  // without offset, rel is 0 for mode 1 and 900000 for mode 0.
  const double base = (mode == 1 || mode == 2) ? mpos(m) : 0.0;
  const double rel = toD(mpos(m)) - toD(base) + toD(m_dMasterOffset);
  const uint32_t count = list.m_uCount;
  // Limits the search to 1024 rounds of the group, so it ends even if the ranges never reach rel.
  // The 64-bit product cannot overflow.
  const uint64_t maxVisits = 1024ull * count;
  uint32_t idx = start.uSegment;
  double end = 0.0;
  double gainSum = 0.0;
  Segment* S = nullptr;
  for (uint64_t v = 0; v < maxVisits; ++v) {
    Segment* s = list.m_ppItems[idx];
    // Ends of steps are summed along one master, so a step on another master makes the position
    // ambiguous.
    if (masterOf(s) != m) {
      m_eProfileState = 2;
      return K_FML_E_ABSSTART_NOT_UNIQUE;
    }
    if (modeOf(s) == 0) {
      end += rangeDOf(s);
    } else {
      s->getTargetPosXd(&end);
    }
    // With ranges of 100 and 200 and rel 1500000, the first end of 1000000 is too small and the
    // second, 3000000, matches. A negative rel matches nothing and ends in
    // K_FML_E_ABSSTART_NOT_FOUND.
    if (rel >= 0.0 && rel < end) {
      S = s;
      break;
    }
    gainSum += gainDOf(s);
    idx = idx + 1 < count ? idx + 1 : 0;
  }
  if (S == nullptr) {
    m_eProfileState = 2;
    return K_FML_E_ABSSTART_NOT_FOUND;
  }
  if (modeOf(S) != 0) {
    m_eProfileState = 2;
    return K_FML_E_ABSSTART_NOT_UNIQUE;
  }
  m_sCurrentSegment = FML_SegmentID{static_cast<uint16_t>(g), static_cast<uint16_t>(idx)};
  S->getNextSegment(&m_sNextSegment);
  const double stepStart = end - rangeDOf(S);
  // Undoes the offset and base that were built into rel, which puts the start of the step back
  // into master coordinates.
  const double st = stepStart - toD(m_dMasterOffset) + toD(base);
  const double startXD = modMasterD(m, st);
  S->setStartPosXd(startXD);
  const double wrappedPos = modMaster(m, mpos(m));
  m_adMasterPos[m] = m_adMasterPosPrev[m] = m_adMasterPosPrev2[m] = wrappedPos;
  m_adMasterPosD[m] = m_adMasterPosDPrev[m] = m_adMasterPosDPrev2[m] = toD(wrappedPos);
  // Turns that put the wrapped master where the search found it inside S.
  m_aiMasterTurns[m] = 0;
  if (m_abMasterModuloMode[m] && m_adMasterModuloD[m] > 0.0) {
    // Unwrapped master position implied by the search. Start 3000000 plus 1000000 gives 4000000;
    // with the wrapped master at 400000 and modulo 3600000 that is one turn. Rounding absorbs the
    // truncation in toD().
    const double wanted = startXD + (rel - stepStart);
    const double turns = std::round((wanted - m_adMasterPosD[m]) / m_adMasterModuloD[m]);
    if (std::fabs(turns) < 2147483647.0) m_aiMasterTurns[m] = static_cast<int32_t>(turns);
  }
  const double gD = gainDOf(S);
  // Modes 1 and 3 begin the step at the given slave position, modes 0 and 2 at the gains of the
  // steps passed in the search.
  if (mode == 1 || mode == 3) {
    S->setStartPosY(slavePos);
    m_dProfileSPos = slavePos;
    m_dSlaveEndDRaw = slavePos * 10000.0 + gD;
  } else if (mode == 0 || mode == 2) {
    S->setStartPosYd(gainSum);
    m_dProfileSPos = gainSum / 10000.0;
    m_dSlaveEndDRaw = gainSum + gD;
  } else {
    // Mode 4 shifts the curve so that it passes through the given slave position at the current
    // master position. Evaluated from 0 it yields y, so slave position 50 and y 12 put the start
    // at 38. The master start and turns must already be set, because posX() feeds the law.
    S->setStartPosY(0.0);
    double y = 0.0;
    S->law()->calculate(0, posX(m), &y);
    const double sp = slavePos - y;
    S->setStartPosY(sp);
    m_dProfileSPos = sp;
    m_dSlaveEndDRaw = sp * 10000.0 + gD;
  }
  m_dSlaveEndD = modSlaveD(m_dSlaveEndDRaw);
  resetEvents(m_sCurrentSegment, m_adMasterPosPrev, m_adMasterDist, &m_dProfileSPos);
  m_uEventStatus = 0;
  m_uPendingSegEvents = 0;
  m_uPendingProfileEvents = 0;
  m_bSkipDistanceCheck = true;
  return K_FML_S_OK;
}

// ---- events ----

FML_Result Profile::resetEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                                const double* slavePos) {
  if (seg.uGroup >= 4) return K_FML_S_OK;
  ObjectList<SegmentEvent>& list = m_aEvents[seg.uGroup];
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    SegmentEvent* e = list.m_ppItems[i];
    // Entering a step re-arms its own events, which processEvents() locks once they have fired;
    // events of other steps stay as they are.
    if (e->getSegNr() == seg.uSegment) {
      e->reset(masterPos, masterDist, slavePos);
      e->unlock();
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::processEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                                  const double* slavePos, const double* slaveDist, unsigned int* events) {
  if (seg.uGroup >= 4) return K_FML_S_OK;
  unsigned int local = 0;
  unsigned int* ev = events != nullptr ? events : &local;
  ObjectList<SegmentEvent>& list = m_aEvents[seg.uGroup];
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    SegmentEvent* e = list.m_ppItems[i];
    if (e->getSegNr() != seg.uSegment) continue;
    bool triggered = false;
    e->process(triggered, masterPos, masterDist, slavePos, slaveDist);
    bool locked = false;
    e->isLocked(&locked);
    // A control bit triggers an event even when its own condition has not been met, though a
    // locked one still does not fire. Indexes of 32 and above have no bit, and shifting that far
    // would be undefined.
    const bool control = i < 32 && (m_uEventControl & (1u << i)) != 0;
    if (!(triggered || control) || locked) continue;
    FML_EventDescriptor* d = nullptr;
    e->getDescriptor(&d);
    if (d == nullptr) continue;
    // A bit of 0xFF selects the event's place in the list. The mask keeps the shift in range, so
    // index 33 shares bit 1.
    const uint32_t bit = (d->uBit == 0xFFu ? i : d->uBit) & 31u;
    const uint32_t mask = 1u << bit;
    // Action 0 reports at once, 1 waits until the step is left, 2 waits until the end of the
    // group, and 3 reports at once and also forces the next segment.
    switch (d->eAction) {
      case 0:
        m_uEventStatus |= mask;
        *ev |= mask;
        break;
      case 1:
        m_uPendingSegEvents |= mask;
        break;
      case 2:
        m_uPendingProfileEvents |= mask;
        break;
      case 3:
        m_uEventStatus |= mask;
        *ev |= mask;
        m_bForceNextSegment = true;
        break;
      default:
        break;
    }
    e->reset(masterPos, masterDist, slavePos);
    // Keeps the event from firing again until resetEvents() unlocks it when its step is entered
    // again.
    e->lock();
  }
  return K_FML_S_OK;
}

FML_Result Profile::handleProfileEvents(unsigned int* eventsOut) {
  unsigned int local = 0;
  unsigned int* events = eventsOut != nullptr ? eventsOut : &local;
  const unsigned g = m_sCurrentSegment.uGroup;
  if (g >= 4 || !m_aGroupCheck[g].bEventsValid || m_pPassages == nullptr) {
    m_uNumPassages = 0;
    return K_FML_S_OK;
  }
  double sp = m_dProfileSPos;
  // Starts from the previous cycle's positions and adds the parts of each passage, so events see
  // the positions at each step boundary and not just the final one.
  double mp[2] = {m_adMasterPosPrev[0], m_adMasterPosPrev[1]};
  const uint32_t n = m_uNumPassages < kNumPassages ? m_uNumPassages : kNumPassages;
  for (uint32_t k = 0; k < n; ++k) {
    SegmentPassage& rec = m_pPassages[k];
    sp = modSlave(sp + rec.dSlaveDist);
    for (unsigned m = 0; m < 2; ++m) mp[m] = modMaster(m, mp[m] + rec.adMasterDist[m]);
    processEvents(rec.sSegment, mp, rec.adMasterDist, &sp, &rec.dSlaveDist, events);
    // Events held for the group's end are released only after the last step's own events, so one
    // triggered in this passage is included.
    if (rec.bGroupEnd) {
      m_uEventStatus |= m_uPendingProfileEvents;
      *events |= m_uPendingProfileEvents;
      m_uPendingProfileEvents = 0;
    }
    // Copied because the record is cleared on the next line, while resetEvents() still needs the
    // distances.
    const double dist[2] = {rec.adMasterDist[0], rec.adMasterDist[1]};
    rec = SegmentPassage{};
    // A further passage means this step was left: the next one's events are armed before they are
    // processed, and those held for the step change are published.
    if (k + 1 < n) {
      resetEvents(m_pPassages[k + 1].sSegment, mp, dist, &sp);
      *events |= m_uPendingSegEvents;
      m_uEventStatus |= m_uPendingSegEvents;
      m_uPendingSegEvents = 0;
    }
  }
  // A finished profile has no next passage to release the events held for a step change, so they
  // are published here.
  if (m_bDone) {
    *events |= m_uPendingSegEvents;
    m_uEventStatus |= m_uPendingSegEvents;
    m_uPendingSegEvents = 0;
  }
  m_uNumPassages = 0;
  return K_FML_S_OK;
}

FML_Result Profile::loadTestProfile(unsigned int testId, bool clear, unsigned int group) {
  // Without clear, the test profile is loaded while the existing segments and events are still in
  // place.
  if (clear) {
    clearSegments();
    clearEvents();
  }
  test::testLoadTest(this, testId);
  unsigned int stepNumber = 0;
  const FML_Result r = checkProfileGroup(group, &stepNumber);
  // Success codes other than K_FML_S_OK also count as okay and are returned as K_FML_S_OK.
  if (FML_FAILED(r)) {
    const char* name = nullptr;
    const char* text = nullptr;
    FML_convertResultToText(r, &name, &text);
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "\nSet %d: Error %x in Segment %d", 0, r,
                    static_cast<int>(stepNumber));
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "\n        %s", name);
    return r;
  }
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "\nSet %d: Okay", 0);
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
