/*
 * Couples a slave to a master through a gear and a profile, one calculate() call per cycle.
 * startEls() only stores the request; calculate() primes the positions in one call (state 2 to 3),
 * applies the ratio in the next and starts the profile then or at a switch position (state 1).
 * From there the master's movement drives the gear, and the gear position is the profile's second
 * master beside a time counter. State 99 marks a failure while starting or switching and holds
 * until startEls() or stopEls(). New positions must be delivered before calculate().
 */
#include "motion/flexprofile/els.h"

#include <cmath>

#include "profile_internal.h"

namespace motion::flexprofile {

// Positions wrap with one floating remainder (the same result as a 32-bit
// quotient for ordinary values, defined for any finite value).
double Els::wrapPos(double x) const {
  if (!m_bMasterModuloMode) return x;
  return detail::wrapInto(x, m_dMasterModulo);
}

double Els::wrapDist(double d) const { return m_bMasterModuloMode ? detail::wrapHalf(d, m_dMasterModulo) : d; }

// The gear and the profile stay the caller's: attaching stores the pointer and detaching hands it
// back without deleting it. Modulo values and modes set earlier are not passed on here, so attach
// first and configure afterwards.
FML_Result Els::attachGear(IGear* gear) {
  m_pGear = gear;
  return K_FML_S_OK;
}
FML_Result Els::detachGear(IGear** gear) {
  if (gear != nullptr) *gear = m_pGear;
  m_pGear = nullptr;
  return K_FML_S_OK;
}
FML_Result Els::attachProfile(IProfile* profile) {
  m_pProfile = profile;
  if (profile != nullptr) profile->setMasterModulo(0, 1000.0);  // time master in milliseconds
  return K_FML_S_OK;
}
FML_Result Els::detachProfile(IProfile** profile) {
  if (profile != nullptr) *profile = m_pProfile;
  m_pProfile = nullptr;
  return K_FML_S_OK;
}

FML_Result Els::setCycleTime(unsigned int us) {
  m_uCycleTime = us;
  // The time master counts in microseconds, while the profile takes seconds: 2000 becomes 0.002.
  return m_pProfile != nullptr ? m_pProfile->setCycleTime(us * 1e-6) : K_FML_S_OK;
}
FML_Result Els::setOverrideProfile(bool on) {
  m_bOverrideProfile = on;
  return K_FML_S_OK;
}
FML_Result Els::setMasterModulo(double value) {
  // Stored as given, also a value the gear and profile refuse (the wraps
  // leave positions alone then); a value that is not finite would make
  // every cycle's wrap wrong, so it is answered as their failure unstored.
  if (!std::isfinite(value)) return K_FML_E_FAIL;
  m_dMasterModulo = value;
  bool ok = true;
  if (m_pProfile != nullptr) ok = FML_SUCCEEDED(m_pProfile->setMasterModulo(1, value)) && ok;
  // The call stands before the && ok, so the gear gets the value even when the profile has refused
  // it; swapping the operands would skip it.
  if (m_pGear != nullptr) ok = FML_SUCCEEDED(m_pGear->setModulo(value)) && ok;
  return ok ? K_FML_S_OK : K_FML_E_FAIL;
}
FML_Result Els::setMasterModuloMode(bool on) {
  m_bMasterModuloMode = on;
  bool ok = true;
  if (m_pProfile != nullptr) ok = FML_SUCCEEDED(m_pProfile->setMasterModuloMode(1, on)) && ok;
  if (m_pGear != nullptr) ok = FML_SUCCEEDED(m_pGear->setModuloMode(on)) && ok;
  return ok ? K_FML_S_OK : K_FML_E_FAIL;
}
FML_Result Els::setSlaveModulo(double value) {
  m_dSlaveModulo = value;
  return m_pProfile != nullptr ? m_pProfile->setSlaveModulo(value) : K_FML_S_OK;
}
FML_Result Els::setSlaveModuloMode(bool on) {
  m_bSlaveModuloMode = on;
  return m_pProfile != nullptr ? m_pProfile->setSlaveModuloMode(on) : K_FML_S_OK;
}
FML_Result Els::setSlaveUnit(FML_AxisUnit preset) {
  return m_pProfile != nullptr ? m_pProfile->setSlaveUnit(preset) : K_FML_S_OK;
}
FML_Result Els::setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) {
  return m_pProfile != nullptr ? m_pProfile->setSlaveUnit(d, s, t) : K_FML_S_OK;
}
FML_Result Els::getSlaveUnit(FML_AxisUnit* preset) {
  return m_pProfile != nullptr ? m_pProfile->getSlaveUnit(preset) : K_FML_S_OK;
}
FML_Result Els::setMasterUnit(FML_AxisUnit preset) {
  return m_pProfile != nullptr ? m_pProfile->setMasterUnit(1, preset) : K_FML_S_OK;
}
FML_Result Els::setMasterUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) {
  return m_pProfile != nullptr ? m_pProfile->setMasterUnit(1, d, s, t) : K_FML_S_OK;
}
FML_Result Els::getMasterUnit(FML_AxisUnit* preset) {
  return m_pProfile != nullptr ? m_pProfile->getMasterUnit(1, preset) : K_FML_S_OK;
}

FML_Result Els::startEls(FML_ElsStart* start) {
  if (start == nullptr) return K_FML_E_POINTER;
  m_Start = *start;
  m_bStartPending = true;
  // A start in state 99 only acknowledges the failure: it moves to state 0 and answers with an
  // error, and the next startEls() call goes on to state 2.
  if (m_eState == 99) {
    m_eState = 0;
    m_bResetGear = true;
    return K_FML_E_FAIL;
  }
  // A running shaft keeps its gear position and takes the new request over in the next cycle; from
  // the other states the gear is set up afresh through the priming cycle of state 2.
  if (m_eState == 1) {
    m_bResetGear = false;
  } else {
    m_eState = 2;
    m_bResetGear = true;
  }
  m_bSwitchOver = false;
  m_bProfileStart = false;
  m_bWaitingForSwitchOver = start->bSwitchGearOnPos || start->bSwitchProfileOnPos;
  return K_FML_S_OK;
}

FML_Result Els::stopEls() {
  m_uTimeMaster = 0;
  m_dGearMasterPos = 0.0;
  m_dProfileMasterPos = 0.0;
  m_dMasterPosPrev = 0.0;
  if (m_pProfile != nullptr) m_pProfile->setStop();
  if (m_pGear != nullptr) m_pGear->reset();
  m_eState = 0;
  return K_FML_S_OK;
}

FML_Result Els::updateMasterPosition(double* pos) {
  if (pos == nullptr || !std::isfinite(*pos)) return K_FML_E_INVALIDARG;
  m_dMasterPos = *pos;
  return K_FML_S_OK;
}
FML_Result Els::updateSlavePosition(double* pos) {
  if (pos == nullptr || !std::isfinite(*pos)) return K_FML_E_INVALIDARG;
  m_dSlavePos = *pos;
  return K_FML_S_OK;
}
FML_Result Els::updateAddControllerPosition(double* pos) {
  if (pos == nullptr || !std::isfinite(*pos)) return K_FML_E_INVALIDARG;
  m_dAddControllerPos = *pos;
  return K_FML_S_OK;
}
FML_Result Els::updateAddControllerFineadjust(double* value) {
  if (value == nullptr || !std::isfinite(*value)) return K_FML_E_INVALIDARG;
  m_dAddControllerFineadjust = *value;
  // The value goes to the gear at once and is also stored, because the next changeRatio() call
  // passes it again with the new ratio.
  return m_pGear != nullptr ? m_pGear->setFineadjust2(*value) : K_FML_S_OK;
}

FML_Result Els::startProfile(double time, double gearPos, double slavePos, unsigned int* events) {
  // Only the low 16 bits of the group are used, so 0x10002 selects group 2. The start is at
  // segment 0 of it, and the two positions follow the master numbers: 0 is time in milliseconds, 1
  // the gear position.
  m_pProfile->setGroupMode(static_cast<unsigned short>(m_Start.uProfileGroup & 0xFFFFu), m_Start.eGroupMode,
                           nullptr);
  const double positions[2] = {time, gearPos};
  return m_pProfile->setStart(FML_SegmentID{static_cast<uint16_t>(m_Start.uProfileGroup & 0xFFFFu), 0},
                              m_Start.eStartMode, false, 2, positions, slavePos, events, m_Start.dMasterOffset,
                              m_Start.dSlaveOffset);
}

FML_Result Els::calculate(double* gearDist, double* out2, double* out3, unsigned int* events) {
  // Cleared before the checks, so the flags and the event word never show a past cycle, even when
  // this call fails.
  m_bSwitchOver = false;
  m_bProfileStart = false;
  m_uEventStatus = 0;
  if (gearDist == nullptr || out2 == nullptr || out3 == nullptr) return K_FML_E_POINTER;
  unsigned int localEvents = 0;
  unsigned int* ev = events != nullptr ? events : &localEvents;
  if (m_eState == 99) return K_FML_E_FAIL;
  if (m_eState == 0) {
    *out2 = *out3 = 0.0;
    return K_FML_E_FAIL;
  }
  if (m_pGear == nullptr || m_pProfile == nullptr) {
    return K_FML_E_FAIL;
  }
  if (m_eState == 2) {
    m_dGearMasterPos = m_dMasterPos;
    m_dProfileMasterPos = wrapPos(m_dMasterPos + m_dAddControllerPos);
    // The next gear step starts from the profile's master position: the
    // reset gear and the profile start there, and the first step takes the
    // controller position out again.
    m_dMasterPosPrev = m_dProfileMasterPos;
    m_pGear->setGearOutputPos(m_dMasterPos);
    m_dTimeMasterPrev = m_uTimeMaster;
    *out2 = *out3 = 0.0;
    m_eState = 3;
    return K_FML_S_OK;
  }
  m_dTimeMasterPrev = m_uTimeMaster;
  // Time runs from 0 to 999999 microseconds: 999000 plus a cycle of 2000 gives 1000, which the
  // profile sees as 1.0 ms under its modulo of 1000.
  m_uTimeMaster = (m_uTimeMaster + m_uCycleTime) % 1000000u;
  if (m_bStartPending) {
    // The gear has to watch the position for a profile switch too, as its passage is what starts
    // the new profile below.
    const bool watch = m_Start.bSwitchGearOnPos || m_Start.bSwitchProfileOnPos;
    FML_Result r = m_pGear->changeRatio(m_Start.uGearNumerator, m_Start.uGearDenominator, m_Start.dFineadjust,
                                        m_dAddControllerFineadjust, m_Start.dSwitchPos, watch,
                                        m_Start.bSwitchGearOnPos);
    if (FML_FAILED(r)) {
      FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "ELS: error changing gear ratio");
      m_eState = 99;
      return r;
    }
    if (m_bResetGear) {
      // The gear restarts from the absolute position stored by the priming cycle, using the ratio
      // now in force: at 2:1 a master position of 10 gives an output of 20. With bSwitchGearOnPos
      // that is still the old ratio.
      m_pGear->resetAbsolute(m_dMasterPosPrev);
      double o = 0.0;
      m_pGear->getGearOutputPos(&o);
      m_dGearMasterPos = m_dProfileMasterPos = wrapPos(o);
    }
    if (!m_Start.bSwitchProfileOnPos) {
      // The profile starts at the previous cycle's time, so the calculation further down already
      // covers one full cycle.
      r = startProfile(m_dTimeMasterPrev * 0.001, m_dGearMasterPos, m_dSlavePos, ev);
      if (FML_FAILED(r)) {
        m_eState = 99;
        return r;
      }
      m_eState = 1;
      m_bProfileStart = true;
    }
    m_bStartPending = false;
    m_bResetGear = false;
  }
  const double d = wrapDist(m_dMasterPos - m_dMasterPosPrev);
  m_dMasterPosPrev = m_dMasterPos;
  double o = 0.0;
  // Read before the step, because the switch point is counted from the old output: an output of
  // 100 with 3 before the switch gives 103.
  m_pGear->getGearOutputPos(&o);
  double g = 0.0, b = 0.0, a = 0.0;
  FML_Result r = m_pGear->calculate(d, &g, &b, &a);
  if (FML_FAILED(r)) {
    return r;
  }
  bool switchOver = false;
  m_pGear->isSwitchOver(&switchOver);
  m_bSwitchOver = switchOver;
  double s = m_dSlavePos;
  double vo = 0.0;
  double f = 0.0;
  bool splitFinished = false;
  if (switchOver) m_bWaitingForSwitchOver = false;
  if (switchOver && m_Start.bSwitchProfileOnPos) {
    const double switchPoint = wrapPos(o + b);
    if (m_eState == 1 && !m_bOverrideProfile) {
      m_pProfile->updateMasterPosition(0, m_uTimeMaster * 0.001);
      m_pProfile->updateMasterPosition(1, switchPoint);
      m_pProfile->updateSlavePosition(m_dSlavePos);
      bool done = false;
      m_pProfile->isDone(&done);
      if (done && b + a != 0.0) {
        // When the old profile reports done, the cycle is shared between it and the new one by
        // distance: 3 before and 2 after the switch give 0.6 here and 0.4 for the new profile.
        // Distances that add up to 0 would divide by zero, hence the test.
        f = b / (b + a);
        splitFinished = true;
      }
      m_pProfile->setCalculationCycleFactorPosition(splitFinished ? f : 1.0);
      unsigned int pev = 0;
      r = m_pProfile->calculate(&s, &pev);
      if (FML_FAILED(r)) {
        m_eState = 99;
        return r;
      }
      m_uEventStatus |= pev;
      *ev |= pev;
      vo = m_pProfile->getResultingSlaveVel();
    }
    // The new profile takes over at the switch point and at the slave position where the old one
    // ended, or at the last updated one if the old profile was not run.
    r = startProfile(m_uTimeMaster * 0.001, switchPoint, s, ev);
    if (FML_FAILED(r)) {
      m_eState = 99;
      return r;
    }
    m_eState = 1;
    m_bProfileStart = true;
  }
  m_dGearMasterPos = g;
  m_dProfileMasterPos = wrapPos(m_dGearMasterPos + m_dAddControllerPos);
  if (m_eState == 1 && !m_bOverrideProfile) {
    m_pProfile->updateMasterPosition(0, m_uTimeMaster * 0.001);
    m_pProfile->updateMasterPosition(1, m_dProfileMasterPos);
    m_pProfile->updateSlavePosition(s);
    m_pProfile->setCalculationCycleFactorPosition(splitFinished ? 1.0 - f : 1.0);
    double p = 0.0;
    unsigned int pev = 0;
    // A failure here keeps state 1, so the next cycle calculates again, unlike a failed start,
    // which leads to state 99.
    r = m_pProfile->calculate(&p, &pev);
    if (FML_FAILED(r)) {
      return r;
    }
    m_uEventStatus |= pev;
    *ev |= pev;
    *out2 = p;
    *out3 = vo + m_pProfile->getResultingSlaveVel();
    *gearDist = b + a;
    // The profile's own informational answers (done, not active) stay with
    // the profile; the shaft's cycle succeeded.
    return K_FML_S_OK;
  }
  *out2 = m_dProfileMasterPos;
  *out3 = b + a;
  *gearDist = b + a;
  // This end is reached while the profile still waits for its switch position or is overridden;
  // the second output is then the profile's master position, not a slave position.
  return K_FML_S_OK;
}

FML_Result Els::getCurrentState(FML_ElsState* state) {
  if (state == nullptr) return K_FML_E_POINTER;
  *state = m_eState;
  return K_FML_S_OK;
}
// Wrapped on reading, since the priming cycle stores the master position as it came.
FML_Result Els::getCurrentGearMasterPos(double* pos) {
  if (pos == nullptr) return K_FML_E_POINTER;
  *pos = wrapPos(m_dGearMasterPos);
  return K_FML_S_OK;
}
FML_Result Els::getCurrentProfileMasterPos(double* pos) {
  if (pos == nullptr) return K_FML_E_POINTER;
  *pos = wrapPos(m_dProfileMasterPos);
  return K_FML_S_OK;
}
FML_Result Els::isSwitchOver(bool* on) {
  if (on == nullptr) return K_FML_E_POINTER;
  *on = m_bSwitchOver;
  return K_FML_S_OK;
}
// Set by startEls() and kept over the cycles until the gear reports the passage, whereas the
// switch flag above lasts one cycle.
FML_Result Els::isWaitingForSwitchOver(bool* on) {
  if (on == nullptr) return K_FML_E_POINTER;
  *on = m_bWaitingForSwitchOver;
  return K_FML_S_OK;
}
FML_Result Els::isProfileStart(bool* on) {
  if (on == nullptr) return K_FML_E_POINTER;
  *on = m_bProfileStart;
  return K_FML_S_OK;
}
FML_Result Els::getEventStatus(unsigned int* word) {
  if (word == nullptr) return K_FML_E_POINTER;
  *word = m_uEventStatus;
  return K_FML_S_OK;
}
FML_Result Els::setDebugId(unsigned int id) {
  m_uDebugId = id;
  return K_FML_S_OK;
}
FML_Result Els::getDebugId(unsigned int* id) {
  if (id == nullptr) return K_FML_E_POINTER;
  *id = m_uDebugId;
  return K_FML_S_OK;
}
FML_Result Els::setTimeMaster(unsigned int t) {
  m_uTimeMaster = t % 1000000u;
  return K_FML_S_OK;
}
FML_Result Els::getTimeMaster(unsigned int* t) {
  if (t == nullptr) return K_FML_E_POINTER;
  *t = m_uTimeMaster;
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
