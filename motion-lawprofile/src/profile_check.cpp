/*
 * Decides whether a group of steps can run, condenses the characteristics of its laws, scales them
 * for callers and samples the running profile into tables. checkProfileGroup goes from single
 * steps to boundary types, law validity and law initialisation, then compares derivatives across
 * boundaries and has buildCharacteristicsInfo fill m_aCharInfo. The group queries read that cache,
 * so they depend on a check having run, while the segment query asks the law directly. calcTable
 * starts the profile itself, advances the masters cycle by cycle and puts back the modulo and
 * derivative settings it changed.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "motion/flexprofile/law.h"
#include "motion/flexprofile/profile.h"
#include "profile_internal.h"

namespace motion::flexprofile {

namespace {

// Start value for maxima and minima. getCharacteristicInfoGroupAllMasters recognises a master
// without steps by finding this value unchanged, so both places must use the same one.
constexpr double kFltMax = 3.4028234663852886e38;
// Absolute limit on the difference between two derivatives at a boundary, the same for velocity,
// acceleration and jerk.
constexpr double kJumpTolerance = 0.001;

// The law types accepted for a step with a non-zero step mode, unless mask bit 0x10 waives the
// test.
bool isFlexLaw(FML_SegmentLawType t) { return t == 0x2000 || t == 0x2100 || t == 0x4000 || t == 0x4100; }

// Steps whose boundaries are compared: ordinary steps of the oscillation-free
// laws, no cam table.
bool comparable(const FML_SegmentDescriptor* d) {
  // The low byte of the type must be zero: 0x2100 is compared, 0x0003 is not.
  return d->eStepMode == 0 && d->eLawType != 0x6100 && (d->eLawType & 0xFFu) == 0;
}

// Types 0 to 2 are maxima, 4 to 6 minima, and 3 keeps the value of largest magnitude;
// PolySolve::getExtremeValues uses the same layout.
bool isMax(FML_CharacteristicType t) { return t <= 2; }
bool isMin(FML_CharacteristicType t) { return t >= 4 && t <= 6; }

}  // namespace

// Returns the first failure found and puts the index of the step concerned in errStep, which may
// be null. The three result flags are written only at the successful end, so an early return
// leaves them as they were.
FML_Result Profile::checkProfileGroup(unsigned int g, unsigned int* errStep) {
  unsigned int dummy = 0;
  unsigned int* err = errStep != nullptr ? errStep : &dummy;
  *err = 0;
  if (g > 3 || m_aSegments[g].m_uCount == 0) {
    return K_FML_E_CHECK_EMPTY;
  }
  GroupCheck& c = m_aGroupCheck[g];
  c.bMixedMasters = false;
  c.abMasterUsed[0] = c.abMasterUsed[1] = false;
  c.bHasFlexSteps = false;
  c.bLastIsFlex = false;
  c.bUsesCamTables = false;
  const ObjectList<Segment>& list = m_aSegments[g];
  const uint32_t n = list.m_uCount;
  for (uint32_t i = 0; i < n; ++i) {
    Segment* s = list.m_ppItems[i];
    const FML_SegmentDescriptor* d = s->getDescriptor();
    *err = i;
    double range = 0.0;
    // Written as !(range > 0.0) so that a NaN range is refused along with zero and negative ones.
    if (d == nullptr || s->law() == nullptr || FML_FAILED(s->getRange(&range)) || !(range > 0.0)) {
      return K_FML_E_CHECK_RANGE_INVALID;
    }
    unsigned m = 0;
    s->getMaster(&m);
    if (m > 1) {
      return K_FML_E_CHECK_MASTER_INVALID;
    }
    unsigned m0 = 0;
    list.m_ppItems[0]->getMaster(&m0);
    if (m != m0) {
      c.bMixedMasters = true;
    }
    c.abMasterUsed[m0 > 1 ? 0 : m0] = true;
    if (d->eStepMode != 0) {
      c.bHasFlexSteps = true;
      if ((m_uCheckMask & 0x10u) == 0 && !isFlexLaw(d->eLawType)) {
        return K_FML_E_CHECK_INVALID_FLEXLAW_COMB;
      }
    }
    unsigned cam = 0;
    // cam starts at 0, so a law that leaves it alone counts as using no table.
    s->law()->getCamID(&cam);
    if (cam != 0) {
      c.bUsesCamTables = true;
    }
  }
  *err = 0;
  bool single = true;
  // A group that ends in a step with a non-zero step mode can still pass the check, but not for
  // single mode.
  if (list.m_ppItems[n - 1]->getDescriptor()->eStepMode != 0) {
    single = false;
    c.bLastIsFlex = true;
  }
  bool cyclic = true;
  if ((m_uCheckMask & 0x01u) == 0) {
    // Starting from a free boundary lets the first step have any left type except kBoundNone.
    uint32_t prevRight = kBoundFree;
    for (uint32_t i = 0; i < n; ++i) {
      Law* law = list.m_ppItems[i]->law();
      const uint32_t left = law->getBoundingTypeLeft();
      const uint32_t right = law->getBoundingTypeRight();
      // Neighbouring types must be equal unless one of them is free.
      if (left == kBoundNone || (left != prevRight && left != kBoundFree && prevRight != kBoundFree)) {
        *err = i;
        return K_FML_E_CHECK_BOUNDING_TYPE_INVALID;
      }
      // Only the last step may have no right boundary; otherwise the error names the step that
      // would have to follow it.
      if (right == kBoundNone && i + 1 < n) {
        *err = i + 1;
        return K_FML_E_CHECK_BOUNDING_TYPE_INVALID;
      }
      prevRight = right;
    }
    const uint32_t firstLeft = list.m_ppItems[0]->law()->getBoundingTypeLeft();
    const uint32_t lastRight = list.m_ppItems[n - 1]->law()->getBoundingTypeRight();
    // A mismatch between the last and the first step is no error here, it only rules out cyclic
    // mode.
    cyclic = firstLeft == lastRight || firstLeft == kBoundFree || lastRight == kBoundFree;
    // Two neighbouring steps with a non-zero step mode are refused, and the last and first count
    // as neighbours. A single step is left out because it would be compared with itself.
    for (uint32_t i = 0; i < n && n > 1; ++i) {
      const uint32_t prev = i == 0 ? n - 1 : i - 1;
      if (list.m_ppItems[i]->getDescriptor()->eStepMode != 0 &&
          list.m_ppItems[prev]->getDescriptor()->eStepMode != 0) {
        *err = i;
        return K_FML_E_CHECK_FLEXSEQUENCE_INVALID;
      }
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    FML_SegmentValidStatus status = K_FML_VALID;
    list.m_ppItems[i]->law()->checkValid(&status);
    FML_Result r = K_FML_S_OK;
    switch (status) {
      case K_FML_VALID:
        break;
      case K_FML_INVALID_TABLE:
        r = K_FML_E_CHECK_TABLE_INVALID;
        break;
      case K_FML_INVALID_GAIN:
        r = K_FML_E_CHECK_GAIN_INVALID;
        break;
      case K_FML_INVALID_LAMBDA:
        r = K_FML_E_CHECK_LAMBDA_INVALID;
        break;
      case K_FML_INVALID_SLOPE:
        // Mask bit 0x20 lets a slope failure pass; the other failures have no such waiver.
        r = (m_uCheckMask & 0x20u) != 0 ? K_FML_S_OK : K_FML_E_CHECK_SLOPE_INVALID;
        break;
      default:
        r = K_FML_E_CHECK_BOUNDING_VALUE_INVALID;
        break;
    }
    if (FML_FAILED(r)) {
      *err = i;
      return r;
    }
  }
  double gain = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    double gi = 0.0;
    list.m_ppItems[i]->getGain(&gi);
    gain += gi;
  }
  c.dGroupGain = gain;
  for (uint32_t i = 0; i < n; ++i) {
    // The boundary comparison below evaluates the laws, so each one is initialised before it.
    const FML_Result r = list.m_ppItems[i]->law()->init();
    if (FML_FAILED(r)) {
      *err = i;
      return r;
    }
  }
  static const FML_Result kJump[] = {K_FML_E_CHECK_VEL_JUMP, K_FML_E_CHECK_ACC_JUMP, K_FML_E_CHECK_JRK_JUMP};
  for (uint32_t i = 1; i < n; ++i) {
    Segment* a = list.m_ppItems[i - 1];
    Segment* b = list.m_ppItems[i];
    unsigned ma = 0, mb = 0;
    a->getMaster(&ma);
    b->getMaster(&mb);
    // Law derivatives are taken with respect to the master, so values from steps on different
    // masters cannot be compared.
    if (ma != mb || !comparable(a->getDescriptor()) || !comparable(b->getDescriptor())) {
      continue;
    }
    for (unsigned d = 1; d <= 3; ++d) {
      double l = 0.0, r = 0.0;
      // A derivative that either law cannot supply is passed over without an error.
      const bool known = FML_SUCCEEDED(b->law()->calculateLeft(d, &l)) && FML_SUCCEEDED(a->law()->calculateRight(d, &r));
      if (known && std::fabs(l - r) > kJumpTolerance) {
        // Bits 1, 2 and 3 of the mask waive velocity, acceleration and jerk, and the waiver is
        // looked at only once a jump is found. With mask 0x0C a velocity jump of 0.002 fails,
        // while the same jump in acceleration ends the comparison.
        if ((m_uCheckMask & (1u << d)) != 0) {
          break;  // this comparison is skipped, and with it the rest of the boundary
        }
        *err = i;
        return kJump[d - 1];
      }
    }
  }
  {
    Segment* last = list.m_ppItems[n - 1];
    Segment* first = list.m_ppItems[0];
    // The closing boundary from the last step to the first: a jump clears the cyclic flag instead
    // of failing the group. A waived derivative is skipped by itself here, and the following ones
    // are still compared.
    if (comparable(last->getDescriptor()) && comparable(first->getDescriptor())) {
      for (unsigned d = 1; d <= 3; ++d) {
        if ((m_uCheckMask & (1u << d)) != 0) {
          continue;
        }
        double l = 0.0, r = 0.0;
        const bool known =
            FML_SUCCEEDED(first->law()->calculateLeft(d, &l)) && FML_SUCCEEDED(last->law()->calculateRight(d, &r));
        if (known && std::fabs(l - r) > kJumpTolerance) {
          cyclic = false;
        }
      }
    }
  }
  // Runs after the laws are initialised, since it asks them for their characteristics.
  buildCharacteristicsInfo(g);
  c.bChecked = true;
  c.bSingleValid = single;
  c.bCyclicValid = cyclic;
  *err = 0;
  return K_FML_S_OK;
}

// Fills one slot per characteristic and master with the extreme over the steps of the group. The
// stored values are still unscaled; velocities and units come in when they are queried.
FML_Result Profile::buildCharacteristicsInfo(unsigned int g) {
  if (g > 3) {
    return K_FML_E_INVALIDARG;
  }
  CharacteristicInfo& info = m_aCharInfo[g];
  for (unsigned t = 0; t < 8; ++t) {
    const double start = isMax(t) ? -kFltMax : t == 3 ? 0.0 : kFltMax;
    info.aadValue[t][0] = info.aadValue[t][1] = start;
  }
  info.uValidMask = 0xFFu;
  const ObjectList<Segment>& list = m_aSegments[g];
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    Segment* s = list.m_ppItems[i];
    if (s->law() == nullptr) {
      continue;
    }
    unsigned m = 0;
    s->getMaster(&m);
    m = m > 1 ? 0 : m;
    s->law()->precalcCharacteristic();
    for (unsigned t = 0; t < 7; ++t) {
      double v = 0.0;
      if (FML_FAILED(s->law()->getCharacteristic(t, &v))) {
        // One law without this characteristic makes it invalid for the whole group, for both
        // masters, because the extreme over the remaining steps would be misleading.
        info.uValidMask &= ~(1u << t);
        continue;
      }
      double& slot = info.aadValue[t][m];
      if (isMax(t)) {
        slot = v > slot ? v : slot;
      } else if (isMin(t)) {
        slot = v < slot ? v : slot;
      } else if (std::fabs(v) > std::fabs(slot)) {
        slot = v;
      }
    }
  }
  static const char* const kText[] = {"\nProfile %d Master %d - CvMax: %f", "\nProfile %d Master %d - CaMax: %f",
                                      "\nProfile %d Master %d - CjMax: %f", "\nProfile %d Master %d - CmMax: %f"};
  for (unsigned m = 0; m < 2; ++m) {
    for (unsigned t = 0; t < 4; ++t) {
      if ((info.uValidMask & (1u << t)) != 0) {
        FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, kText[t], static_cast<int>(g), static_cast<int>(m),
                        info.aadValue[t][m]);
      }
    }
  }
  return K_FML_S_OK;
}

double Profile::scaleCharacteristic(FML_CharacteristicType type, unsigned int master, double masterVel,
                                    double c) const {
  // The velocity enters to the power of the derivative order. A master velocity of 120 with factor
  // 1/60 gives v = 2; a type 1 value of 3 becomes 2 * 2 * 3 = 12, and a slave factor of 1/3600
  // turns that into 43200.
  const double v = master <= 1 ? masterVel * m_adMasterUnitFactor[master][1] : masterVel;
  switch (type) {
    case 0:
    case 4:
      return v * c / m_adSlaveUnitFactor[1];
    case 1:
    case 5:
      return v * v * c / m_adSlaveUnitFactor[2];
    case 2:
    case 6:
      return v * v * v * c / m_adSlaveUnitFactor[3];
    default: {
      // Type 3 is a product of velocity and acceleration, so the degree to radian factor applies
      // twice, and no slave unit factor is used.
      const double k = 3.14159265358979323846 / 180.0;
      return v * v * v * c * k * k;
    }
  }
}

// masterVel is indexed by the master of the step, so it needs an entry for that master.
FML_Result Profile::getCharacteristicInfoSegment(unsigned int g, unsigned int step, double* masterVel,
                                                 FML_CharacteristicType type, double* value) const {
  if (g > 3 || step >= m_aSegments[g].m_uCount || masterVel == nullptr || value == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  if (type >= 7) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  Segment* s = m_aSegments[g].m_ppItems[step];
  unsigned m = 0;
  s->getMaster(&m);
  double c = 0.0;
  if (s->law() == nullptr || FML_FAILED(s->law()->getCharacteristic(type, &c))) {
    *value = std::nan("");
    return K_FML_S_OK;
  }
  if (m > 1) {
    FML_traceToHook(K_FML_TRACE_ERROR, m_uDebugId, "\nFML: warning! invalid master!!!");
  }
  *value = scaleCharacteristic(type, m, masterVel[m > 1 ? 0 : m], c);
  return K_FML_S_OK;
}

FML_Result Profile::getCharacteristicInfoGroupSingleMaster(unsigned int g, unsigned int master, double masterVel,
                                                           FML_CharacteristicType type, double* value) const {
  if (g > 3 || master > 1 || value == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  // The mask was built over all steps of the group, so the answer does not depend on the master
  // asked for.
  if (type >= 7 || (m_aCharInfo[g].uValidMask & (1u << type)) == 0) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = scaleCharacteristic(type, master, masterVel, m_aCharInfo[g].aadValue[type][master]);
  return K_FML_S_OK;
}

FML_Result Profile::getCharacteristicInfoGroupAllMasters(unsigned int g, double* masterVel,
                                                         FML_CharacteristicType type, double* value) const {
  if (g > 3 || masterVel == nullptr || value == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  if (type >= 7 || (m_aCharInfo[g].uValidMask & (1u << type)) == 0) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  const double start = isMax(type) ? -kFltMax : type == 3 ? 0.0 : kFltMax;
  double best = start;
  for (unsigned m = 0; m < 2; ++m) {
    const double stored = m_aCharInfo[g].aadValue[type][m];
    if (stored == start) {
      continue;  // no step of this master
    }
    const double v = masterVel[m] * m_adMasterUnitFactor[m][1];
    // Scale without the slave factor first, compare, then apply it once.
    double s = stored;
    if (type == 0 || type == 4) s = v * stored;
    else if (type == 1 || type == 5) s = v * v * stored;
    else s = v * v * v * stored;
    if (isMax(type) ? s > best : isMin(type) ? s < best : std::fabs(s) > std::fabs(best)) {
      best = s;
    }
  }
  switch (type) {
    case 0:
    case 4:
      *value = best / m_adSlaveUnitFactor[1];
      break;
    case 1:
    case 5:
      *value = best / m_adSlaveUnitFactor[2];
      break;
    case 2:
    case 6:
      *value = best / m_adSlaveUnitFactor[3];
      break;
    default: {
      const double k = 3.14159265358979323846 / 180.0;
      *value = best * k * k;
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::calcMaxMasterVelocity(unsigned int g, unsigned int, double, double, double, double,
                                          double* value) const {
  if (g > 3) {
    return K_FML_E_INVALIDARG;
  }
  const uint32_t need = (1u << 0) | (1u << 4) | (1u << 1) | (1u << 5);
  if (value != nullptr && (m_aCharInfo[g].uValidMask & need) != need) {
    *value = 0.0;
  }
  return K_FML_E_NOTIMPL;
}

// ---- table calculation ----

FML_Result Profile::calcTable(unsigned int group, double preTime, double tableTime, unsigned int numMasters,
                              double* masterVel, double* posTable, double* velTable, double* accTable,
                              double* jrkTable, unsigned int* eventTable, unsigned int maxEntries,
                              double masterOffset, double slaveOffset, bool keepModulo) {
  // A run-in without end, or times that are no number of cycles, cannot be
  // sampled; an endless table time is bounded by the table's capacity.
  if (posTable == nullptr || (numMasters > 0 && masterVel == nullptr) || std::isnan(preTime) ||
      preTime == std::numeric_limits<double>::infinity() || std::isnan(tableTime)) {
    return K_FML_E_INVALIDARG;
  }
  // Masters beyond the two that exist run along off-line; the recording
  // refuses them.
  std::vector<bool> savedMode(numMasters, false);
  for (unsigned m = 0; m < numMasters; ++m) {
    bool on = false;
    if (!FML_FAILED(getMasterModuloMode(m, &on))) savedMode[m] = on;
  }
  const bool savedSlaveMode = m_bSlaveModuloMode;
  const bool savedDeriv = m_bCalcDerivations;
  // Without keepModulo the wraps are switched off, so positions in the tables run on past a
  // modulo. For masters beyond the second the setter only returns an error, which is ignored here.
  if (!keepModulo) {
    for (unsigned m = 0; m < numMasters; ++m) setMasterModuloMode(m, false);
    setSlaveModuloMode(false);
  }
  m_bCalcDerivations = velTable != nullptr || accTable != nullptr || jrkTable != nullptr;
  // Each return from here on has to call this first, or the caller's modulo modes and derivative
  // flag stay changed.
  auto restore = [&]() {
    if (!keepModulo) {
      for (unsigned m = 0; m < numMasters; ++m) setMasterModuloMode(m, savedMode[m]);
      setSlaveModuloMode(savedSlaveMode);
    }
    m_bCalcDerivations = savedDeriv;
  };
  std::vector<double> p(numMasters, 0.0);
  std::vector<double> d(numMasters, 0.0);
  // Starts at step 0 of the group with the master positions at zero.
  FML_Result r = setStart(FML_SegmentID{static_cast<uint16_t>(group & 0xFFFFu), 0}, 0, false, numMasters, p.data(),
                          0.0, nullptr, masterOffset, slaveOffset);
  if (FML_FAILED(r)) {
    restore();
    return r;
  }
  for (unsigned m = 0; m < numMasters; ++m) {
    if (m < 2) {
      // Distance per cycle. A cycle of 0.001 s, a velocity of 600 and a unit factor of 1/60 give
      // 0.01.
      d[m] = m_dCycleTime * masterVel[m] * m_adMasterUnitFactor[m][1];
    } else {
      d[m] = m_dCycleTime * masterVel[m];
      FML_traceToHook(K_FML_TRACE_ERROR, m_uDebugId, "\nFML: warning! invalid master!!!");
    }
  }
  auto advance = [&]() {
    for (unsigned m = 0; m < numMasters; ++m) {
      p[m] += d[m];
      if (keepModulo) p[m] = modMaster(m, p[m]);
    }
  };
  // preTime is in milliseconds and the cycle time in seconds: 10 ms at 0.004 s gives 2.5, so 2
  // cycles run. A negative time gives no run-in.
  const double runIn = std::trunc(preTime * 0.001 / m_dCycleTime);
  // The counter is a double because the number of run-in cycles has no upper bound that would fit
  // an integer.
  for (double i = 0; i < runIn; i += 1.0) {
    for (unsigned m = 0; m < numMasters; ++m) updateMasterPosition(m, p[m]);
    double sp = 0.0;
    unsigned ev = 0;
    r = calculate(&sp, &ev);
    if (FML_FAILED(r)) {
      restore();
      return r;
    }
    advance();
  }
  double n = std::trunc(tableTime * 0.001 / m_dCycleTime);
  if (!(n > 0.0)) n = 0.0;
  // The comparison comes before the cast because converting a double beyond the unsigned range is
  // undefined; an infinite time ends up as maxEntries.
  const unsigned count = n >= static_cast<double>(maxEntries) ? maxEntries : static_cast<unsigned>(n);
  for (unsigned i = 0; i < count; ++i) {
    for (unsigned m = 0; m < numMasters; ++m) {
      // Only two masters exist: a third is refused, the profile stays started.
      r = updateMasterPosition(m, p[m]);
      if (FML_FAILED(r)) {
        restore();
        return r;
      }
    }
    // Cleared for each entry so that eventTable shows what this cycle set and nothing left over
    // from earlier ones.
    m_uEventStatus = 0;
    double sp = 0.0;
    unsigned ev = 0;
    r = calculate(&sp, &ev);
    // The entry is stored before r is tested, so a failing cycle still leaves its values in the
    // table.
    posTable[i] = m_dResultingSPos;
    if (velTable != nullptr) velTable[i] = getResultingSlaveVel();
    if (accTable != nullptr) accTable[i] = getResultingSlaveAcc();
    if (jrkTable != nullptr) jrkTable[i] = getResultingSlaveJrk();
    if (eventTable != nullptr) eventTable[i] = m_uEventStatus;
    if (FML_FAILED(r)) {
      restore();
      return r;
    }
    advance();
  }
  r = setStop();
  restore();
  // The first derivative entries are overwritten with the second ones; the position and event
  // entries keep their first sample.
  if (maxEntries > 1 && count > 1) {
    if (velTable != nullptr) velTable[0] = velTable[1];
    if (accTable != nullptr) accTable[0] = accTable[1];
    if (jrkTable != nullptr) jrkTable[0] = jrkTable[1];
  }
  return r;
}

}  // namespace motion::flexprofile
