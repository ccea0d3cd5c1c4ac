/*
 * Holds the configuration of a profile: its steps and events in four groups, units, modulo values
 * and the remaining settings. Step descriptions are converted with the units and nominal
 * velocities in force at that moment, turned into a law and linked to their successor. Changes to
 * the steps of a group withdraw its check flags, so it has to be checked again, and modulo changes
 * are passed on to the events already stored. Setters that refuse a value keep the previous one.
 */
#include <cmath>
#include <new>

#include "motion/flexprofile/law.h"
#include "motion/flexprofile/profile.h"
#include "object_makers.h"
#include "profile_internal.h"

namespace motion::flexprofile {

using detail::isNone;
using detail::toD;

template <class T>
ObjectList<T>::ObjectList() {
  m_ppItems = new (std::nothrow) T*[64]();
  // If the allocation fails the capacity stays 0, and the first append tries again through its
  // growth path.
  m_uCapacity = m_ppItems != nullptr ? 64 : 0;
}

template <class T>
ObjectList<T>::~ObjectList() {
  // The list owns its items, so they are deleted before the array that holds them.
  clear();
  delete[] m_ppItems;
}

template <class T>
bool ObjectList<T>::append(T* item) {
  if (m_uCount >= m_uCapacity) {
    // Keeps the 32-bit capacity from wrapping around when 64 more slots are added.
    if (m_uCapacity > 0xFFFFFFFFu - 64u) {
      return false;
    }
    T** grown = new (std::nothrow) T*[m_uCapacity + 64u]();
    if (grown == nullptr) {
      // A false return leaves the list unchanged and the item with the caller, which has to delete
      // it.
      return false;
    }
    for (uint32_t i = 0; i < m_uCount; ++i) {
      grown[i] = m_ppItems[i];
    }
    delete[] m_ppItems;
    m_ppItems = grown;
    m_uCapacity += 64u;
  }
  m_ppItems[m_uCount++] = item;
  return true;
}

template <class T>
void ObjectList<T>::clear() {
  // Deletes the items but keeps the array, so refilling the list needs no new allocation up to the
  // old capacity.
  for (uint32_t i = 0; i < m_uCount; ++i) {
    delete m_ppItems[i];
    m_ppItems[i] = nullptr;
  }
  m_uCount = 0;
}

// The template bodies live in this source file, so the two instances used elsewhere have to be
// generated here.
template struct ObjectList<Segment>;
template struct ObjectList<SegmentEvent>;

namespace {

// Discrete modulo form: integral part of (value to four decimals) x 10000.
double discreteOf(double v) { return std::round(Law::adjustSignificant(v) * 10000.0); }

// The comparison fails for NaN as well, and isfinite rules out infinity.
bool positiveFinite(double v) { return std::isfinite(v) && v > 0.0; }

// A modulo whose discrete form is finite; a larger one would make every
// discrete position of the cycle one that is not finite.
bool usableModulo(double v) { return std::isfinite(v) && std::fabs(v) < 1e300; }

}  // namespace

Profile::Profile() {
  for (unsigned g = 0; g < 4; ++g) {
    // A new group points back to its own first step, which groupModeOf reads as cyclic.
    m_aGroupNext[g] = FML_SegmentID{static_cast<uint16_t>(g), 0};
  }
  clearEvents();
  for (unsigned d = 0; d < 4; ++d) {
    setMasterUnit(0, d, 1, d == 0 ? 0u : 1u);
  }
  setMasterUnit(1, 0, 2, 0);
  // Scale 4 with time 2 is the per-minute revolution factor, so a velocity of 1 becomes 6 degrees
  // per second.
  setMasterUnit(1, 1, 4, 2);
  setMasterUnit(1, 2, 3, 1);
  setMasterUnit(1, 3, 3, 1);
  setSlaveUnit(0, 2, 0);
  setSlaveUnit(1, 4, 2);
  setSlaveUnit(2, 3, 1);
  setSlaveUnit(3, 3, 1);
  m_pPassages = new (std::nothrow) SegmentPassage[kNumPassages]();
  // Runs last and sets the modulo defaults; the units it writes for master 1 and the slave equal
  // the ones set above.
  initDebug();
}

// Steps and events are deleted by their lists. The cam data pointer is not owned and stays
// untouched.
Profile::~Profile() { delete[] m_pPassages; }

// Puts modulo values, modulo modes and the units of master 1 and the slave back to their defaults,
// overwriting what was set before.
FML_Result Profile::initDebug() {
  setMasterModulo(0, 1000.0);
  setMasterModuloMode(0, true);
  setMasterModulo(1, 360.0);
  setMasterModuloMode(1, true);
  setSlaveModulo(360.0);
  setSlaveModuloMode(true);
  setMasterUnit(1, FML_AxisUnit{2});
  setSlaveUnit(FML_AxisUnit{2});
  return K_FML_S_OK;
}

// ---- steps ----

FML_Result Profile::convertDescriptor(const FML_SegmentDescriptor* in, FML_SegmentDescriptor* out) const {
  // Velocity of the master at its nominal speed; dividing by it turns values per time into values
  // per master travel.
  double vm = 1.0;
  if (in->uMaster <= 1) {
    vm = m_adMasterNomVel[in->uMaster] * m_adMasterUnitFactor[in->uMaster][1];
  } else {
    FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "\nFML: warning! invalid master!!!");
  }
  *out = *in;
  out->dGain = Law::adjustSignificant(in->dGain);
  out->dRange = Law::adjustSignificant(in->dRange);
  // A nominal velocity of 60 with factor 6 gives vm = 360. With a slave factor of 6, kv is 6 /
  // 360, so a boundary velocity of 120 becomes 2. Acceleration divides by vm twice and jerk three
  // times.
  const double kv = m_adSlaveUnitFactor[1] / vm;
  const double ka = m_adSlaveUnitFactor[2] / (vm * vm);
  const double kj = m_adSlaveUnitFactor[3] / (vm * vm * vm);
  out->dVelLeft = in->dVelLeft * kv;
  out->dVelRight = in->dVelRight * kv;
  out->dVelLimit = in->dVelLimit * kv;
  out->dAccLeft = in->dAccLeft * ka;
  out->dAccRight = in->dAccRight * ka;
  out->dAccLimit = in->dAccLimit * ka;
  out->dDecLimit = in->dDecLimit * ka;
  out->dJrkLeft = in->dJrkLeft * kj;
  out->dJrkRight = in->dJrkRight * kj;
  out->dJrkLimitAcc = in->dJrkLimitAcc * kj;
  out->dJrkLimitDec = in->dJrkLimitDec * kj;
  switch (in->eLawType) {
    case 0x8000:
    case 0x8100:
    case 0x8200:
    case 0x8300:
      // These laws get a gain of 1 whatever the caller passed. Because this happens before the
      // sign test below, a negative gain passed for them does not flip the boundary values.
      out->dGain = 1.0;
      break;
    case 0x7000:
    case 0x7100:
    case 0x7200:
      out->dRange = 1.0;
      break;
    default:
      break;
  }
  // With a negative gain the values are stored relative to the direction of travel: a gain of -10
  // with a velocity of -2 is kept as 2. The gain itself keeps its sign.
  if (out->dGain < 0.0) {
    double* values[] = {&out->dVelLeft,  &out->dVelRight, &out->dVelLimit,    &out->dAccLeft,
                        &out->dAccRight, &out->dAccLimit, &out->dDecLimit,    &out->dJrkLeft,
                        &out->dJrkRight, &out->dJrkLimitAcc, &out->dJrkLimitDec};
    for (double* v : values) {
      *v = -*v;
    }
  }
  return K_FML_S_OK;
}

// Builds a step without adding it to the group. On success the caller owns *out and the converted
// copy stays with the step; on failure *out is null and both objects are gone.
FML_Result Profile::makeSegment(unsigned short group, const FML_SegmentDescriptor* d, Segment** out) {
  *out = nullptr;
  if (group > 3 || d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  auto* copy = new (std::nothrow) FML_SegmentDescriptor{};
  auto* seg = new (std::nothrow) Segment();
  if (copy == nullptr || seg == nullptr) {
    // Either allocation may have failed alone; deleting the null one has no effect.
    delete copy;
    delete seg;
    return K_FML_E_OUTOFMEMORY;
  }
  convertDescriptor(d, copy);
  // Done before the law is made, so even a refused description withdraws the check of the group.
  resetProfileCheck(group);
  const FML_Result r = seg->reinit(copy, m_pCamData);
  if (FML_FAILED(r)) {
    // The copy is deleted separately because a step whose reinit failed has not taken it over.
    delete copy;
    delete seg;
    return r;
  }
  // The law holds its own table; the caller's table and file name need not
  // outlive the call, so the copy keeps no pointer to them.
  copy->pdPointTable = nullptr;
  copy->pcFileName = nullptr;
  *out = seg;
  return K_FML_S_OK;
}

FML_Result Profile::appendSegment(unsigned short group, const FML_SegmentDescriptor* d) {
  Segment* seg = nullptr;
  const FML_Result r = makeSegment(group, d, &seg);
  if (FML_FAILED(r)) {
    return r;
  }
  ObjectList<Segment>& list = m_aSegments[group];
  // With 65536 steps the last index is 0xFFFF, the largest a 16-bit step number can hold, so a
  // further step is refused.
  if (list.m_uCount > 0xFFFFu || !list.append(seg)) {
    delete seg;  // the 16-bit step number is the limit
    return K_FML_E_OUTOFMEMORY;
  }
  // The new last step takes over the exit of the group, and the step before it is relinked to the
  // new one. Adding a third step points step 1 to step 2 of the same group.
  seg->setNextSegment(m_aGroupNext[group]);
  if (list.m_uCount >= 2) {
    list.m_ppItems[list.m_uCount - 2]->setNextSegment(
        FML_SegmentID{group, static_cast<uint16_t>(list.m_uCount - 1)});
  }
  return K_FML_S_OK;
}

// Has the same effect as insertSegmentAfter: a position at or past the end appends, a position
// inside the group is answered with a failure.
FML_Result Profile::insertSegmentBefore(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) {
  return insertSegmentAfter(group, pos, d);
}

FML_Result Profile::insertSegmentAfter(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) {
  if (group > 3) {
    return K_FML_E_INVALIDARG;
  }
  if (pos < m_aSegments[group].m_uCount) {
    // The step is converted, the group unchecked and the law made as for an
    // append, so a refused description answers its failure; a real
    // insertion would renumber steps and events, so the step is not kept.
    Segment* seg = nullptr;
    const FML_Result r = makeSegment(group, d, &seg);
    if (FML_FAILED(r)) {
      return r;
    }
    delete seg;
    return K_FML_E_NOTIMPL;
  }
  return appendSegment(group, d);
}

FML_Result Profile::removeSegment(unsigned short group, unsigned short) {
  resetProfileCheck(group);
  return K_FML_E_NOTIMPL;
}

FML_Result Profile::modifySegment(unsigned short group, unsigned short, FML_SegmentDescriptor*) {
  resetProfileCheck(group);
  return K_FML_S_OK;
}

FML_Result Profile::modifySegmentCamTable(unsigned short group, unsigned short seg, FML_SegmentDescriptor* d) {
  if (group > 3 || seg >= m_aSegments[group].m_uCount || d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  Segment* s = m_aSegments[group].m_ppItems[seg];
  FML_SegmentDescriptor* copy = s->getDescriptor();
  // Only types with a zero second byte qualify, so the stored step must already use a cam table;
  // 0x2000 is refused.
  if (copy == nullptr || ((copy->eLawType >> 8) & 0xFFu) != 0) {
    return K_FML_E_INVALID_MOTION_LAW;
  }
  convertDescriptor(d, copy);
  const FML_Result r = s->changeCamTable(d->eLawType);
  // The check is withdrawn even if the table change fails, because the stored description has
  // already been overwritten.
  resetProfileCheck(group);
  return FML_FAILED(r) ? r : K_FML_S_OK;
}

FML_Result Profile::changeSegmentGroup(unsigned int count, unsigned int group, const FML_SegmentDescriptor* d) {
  // The old steps go first, so a failure further down leaves the group with the steps added up to
  // that point.
  clearSegmentGroup(group);
  if (count > 0 && d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  for (unsigned int i = 0; i < count; ++i) {
    // Clamping keeps a large group number invalid: a plain cast would turn 0x10000 into group 0,
    // while 0xFFFF is refused by makeSegment.
    const FML_Result r = appendSegment(static_cast<unsigned short>(group > 0xFFFFu ? 0xFFFFu : group), &d[i]);
    if (FML_FAILED(r)) {
      return r;
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::changeSegmentSet(unsigned int count, const unsigned int* groups, const FML_SegmentDescriptor* d) {
  // All groups are emptied before the arguments are looked at, so a refused call leaves the
  // profile without steps.
  clearSegments();
  if (count == 0) {
    return K_FML_S_OK;
  }
  if (groups == nullptr || d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  // Group numbers must not decrease: 0, 0, 2 is accepted and 1, 0 is refused. The whole list is
  // tested before the first step is added.
  for (unsigned int i = 1; i < count; ++i) {
    if (groups[i] < groups[i - 1]) {
      return K_FML_E_INVALIDARG;
    }
  }
  for (unsigned int i = 0; i < count; ++i) {
    const FML_Result r =
        appendSegment(static_cast<unsigned short>(groups[i] > 0xFFFFu ? 0xFFFFu : groups[i]), &d[i]);
    if (FML_FAILED(r)) {
      return r;
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::clearSegments() {
  for (unsigned g = 0; g < 4; ++g) {
    resetProfileCheck(g);
    m_aSegments[g].clear();
  }
  // The current and next step numbers would otherwise refer to steps that have just been deleted.
  m_sCurrentSegment = FML_SegmentID{0, 0};
  m_sNextSegment = FML_SegmentID{0, 0};
  return K_FML_S_OK;
}

FML_Result Profile::clearSegmentGroup(unsigned int group) {
  if (group > 3) {
    return K_FML_E_INVALIDARG;
  }
  resetProfileCheck(group);
  m_aSegments[group].clear();
  return K_FML_S_OK;
}

unsigned int Profile::numSegments(unsigned int group) const { return group < 4 ? m_aSegments[group].m_uCount : 0; }

// out needs numSegments(group) entries. An unknown group succeeds and writes nothing.
FML_Result Profile::getSegmentGroup(unsigned int group, FML_SegmentDescriptor* out) {
  if (group > 3) {
    return K_FML_S_OK;
  }
  const ObjectList<Segment>& list = m_aSegments[group];
  if (list.m_uCount > 0 && out == nullptr) {
    return K_FML_E_POINTER;
  }
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    Segment* s = list.m_ppItems[i];
    const FML_SegmentDescriptor* copy = s->getDescriptor();
    if (copy == nullptr) {
      return K_FML_E_FAIL;
    }
    FML_SegmentDescriptor& o = out[i];
    o = *copy;
    // Depending on the step mode, gain and range are taken from the step itself, since they can
    // differ from the stored description.
    if (copy->eStepMode <= 2) {
      s->getGain(&o.dGain);
    }
    if (copy->eStepMode <= 1 || copy->eStepMode == 3) {
      s->getRange(&o.dRange);
    }
    if (copy->eStepMode == 0 && s->law() != nullptr && copy->uMaster <= 1) {
      // These factors undo those of convertDescriptor: with vm = 360 and a slave factor of 6, a
      // stored 2 is returned as 2 * 360 / 6 = 120. Units and nominal velocity are the current
      // ones, so changing them after the step was added changes the result.
      const double vm = m_adMasterNomVel[copy->uMaster] * m_adMasterUnitFactor[copy->uMaster][1];
      const double kv = vm / m_adSlaveUnitFactor[1];
      const double ka = vm * vm / m_adSlaveUnitFactor[2];
      const double kj = vm * vm * vm / m_adSlaveUnitFactor[3];
      double v = 0.0;
      Law* law = s->law();
      // The values come from the law, not from the description, and a derivative the law cannot
      // give is reported as 0.
      o.dVelLeft = FML_SUCCEEDED(law->calculateLeft(1, &v)) ? v * kv : 0.0;
      o.dAccLeft = FML_SUCCEEDED(law->calculateLeft(2, &v)) ? v * ka : 0.0;
      o.dJrkLeft = FML_SUCCEEDED(law->calculateLeft(3, &v)) ? v * kj : 0.0;
      o.dVelRight = FML_SUCCEEDED(law->calculateRight(1, &v)) ? v * kv : 0.0;
      o.dAccRight = FML_SUCCEEDED(law->calculateRight(2, &v)) ? v * ka : 0.0;
      o.dJrkRight = FML_SUCCEEDED(law->calculateRight(3, &v)) ? v * kj : 0.0;
    } else if (copy->eStepMode != 0) {
      o.dVelLeft = o.dAccLeft = o.dJrkLeft = o.dVelRight = o.dAccRight = o.dJrkRight = 0.0;
    }
    // The table and file name are not handed back, so the caller gets no pointer into the step.
    o.pdPointTable = nullptr;
    o.uNumPoints = 0;
    o.pcFileName = nullptr;
  }
  return K_FML_S_OK;
}

// ---- groups ----

FML_Result Profile::setGroupMode(unsigned short group, FML_GroupMode mode, FML_SegmentID* next) {
  if (group > 3) {
    return K_FML_E_INVALIDARG;
  }
  FML_SegmentID id{};
  switch (mode) {
    case K_FML_GROUP_CYCLIC:
      id = FML_SegmentID{group, 0};
      break;
    case K_FML_GROUP_SINGLE:
      id = FML_SegmentID{0xFFFF, 0xFFFF};
      break;
    case K_FML_GROUP_CHAINED:
      if (next == nullptr) {
        return K_FML_E_INVALIDARG;
      }
      id = *next;
      break;
    default:
      return K_FML_E_INVALIDARG;
  }
  return setGroupNextSegment(group, &id);
}

// Derives the mode from the stored successor. A group chained to its own step 0 is therefore
// reported as cyclic.
FML_GroupMode Profile::groupModeOf(unsigned int group) const {
  // The mask keeps the index inside the array for any argument; the comparison below still uses
  // the full number.
  const FML_SegmentID n = m_aGroupNext[group & 3u];
  if (n.uGroup == group) {
    return n.uSegment == 0 ? K_FML_GROUP_CYCLIC : n.uSegment == 0xFFFF ? K_FML_GROUP_SINGLE : K_FML_GROUP_CHAINED;
  }
  if (n.uGroup == 0xFFFF) {
    return K_FML_GROUP_SINGLE;
  }
  return n.uSegment < 0xFFFF ? K_FML_GROUP_CHAINED : K_FML_GROUP_SINGLE;
}

FML_Result Profile::getGroupMode(unsigned short group, FML_GroupMode* mode) {
  if (group > 3 || mode == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *mode = groupModeOf(group);
  return K_FML_S_OK;
}

FML_Result Profile::getGroupNextSegment(unsigned short group, FML_SegmentID* next) const {
  if (group > 3 || next == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *next = m_aGroupNext[group];
  return K_FML_S_OK;
}

FML_Result Profile::setGroupNextSegment(unsigned short group, FML_SegmentID* next) {
  if (group > 3 || next == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  m_aGroupNext[group] = *next;
  // The last step holds its own copy of the exit, so it must be updated along with the group. An
  // empty group passes the value on when appendSegment adds a step.
  const ObjectList<Segment>& list = m_aSegments[group];
  if (list.m_uCount > 0) {
    list.m_ppItems[list.m_uCount - 1]->setNextSegment(*next);
  }
  return K_FML_S_OK;
}

// ---- events ----

FML_Result Profile::addEvent(unsigned int group, const FML_EventDescriptor* d) {
  if (group > 3 || d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  SegmentEvent* e = createSegmentEvent(d->eTrigger);
  if (e == nullptr) {
    return K_FML_E_EVTCHECK_TRIGGER_INVALID;
  }
  FML_EventDescriptor copy = *d;
  copy.dValue = Law::adjustSignificant(d->dValue);
  e->init(&copy);
  // A new event has to be given the modulo settings here, because the modulo setters only reach
  // events already in a list.
  e->setSlaveModulo(m_dSlaveModulo);
  e->setSlaveModuloMode(m_bSlaveModuloMode);
  for (unsigned m = 0; m < 2; ++m) {
    e->setMasterModulo(m, m_adMasterModulo[m]);
    e->setMasterModuloMode(m, m_abMasterModuloMode[m]);
  }
  if (!m_aEvents[group].append(e)) {
    // append did not take the event over, so it is deleted here.
    delete e;
    return K_FML_E_OUTOFMEMORY;
  }
  return K_FML_S_OK;
}

// Checks descriptions without storing them and reports the index of the first bad one. Triggers 0
// to 4, actions 0 to 3 and step numbers 0 to 63 pass; whether the group has such a step is not
// looked at.
FML_Result Profile::checkEventGroup(const FML_EventDescriptor* d, unsigned int count, unsigned int* errorIndex) {
  unsigned int dummy = 0;
  unsigned int* err = errorIndex != nullptr ? errorIndex : &dummy;
  if (count > 0 && d == nullptr) {
    *err = 0;
    return K_FML_E_INVALIDARG;
  }
  for (unsigned int i = 0; i < count; ++i) {
    FML_Result r = K_FML_S_OK;
    if (d[i].eTrigger > 4) {
      r = K_FML_E_EVTCHECK_TRIGGER_INVALID;
    } else if (d[i].eAction > 3) {
      r = K_FML_E_EVTCHECK_ACTION_INVALID;
    } else if (d[i].uSegment > 63) {
      r = K_FML_E_EVTCHECK_SEG_NR_INVALID;
    }
    if (FML_FAILED(r)) {
      *err = i;
      return r;
    }
  }
  *err = 0;
  return K_FML_S_OK;
}

FML_Result Profile::changeEventGroup(unsigned int count, unsigned int group, const FML_EventDescriptor* d,
                                     unsigned int* errorIndex) {
  unsigned int dummy = 0;
  unsigned int* err = errorIndex != nullptr ? errorIndex : &dummy;
  if (group > 3) {
    *err = 0;
    return K_FML_E_INVALIDARG;
  }
  // The group is emptied before the new list is checked, so a refused list leaves it without
  // events.
  clearEventGroup(group);
  FML_Result r = checkEventGroup(d, count, err);
  if (FML_FAILED(r)) {
    return r;
  }
  for (unsigned int i = 0; i < count; ++i) {
    r = addEvent(group, &d[i]);
    if (FML_FAILED(r)) {
      *err = i;
      return r;
    }
  }
  // Set only once every event has been stored; an earlier return leaves the flag cleared by
  // clearEventGroup.
  m_aGroupCheck[group].bEventsValid = true;
  *err = 0;
  return K_FML_S_OK;
}

FML_Result Profile::clearEvents() {
  for (unsigned g = 0; g < 4; ++g) {
    resetEventCheck(g);
    m_aEvents[g].clear();
  }
  return K_FML_S_OK;
}

FML_Result Profile::clearEventGroup(unsigned int group) {
  if (group > 3) {
    return K_FML_E_INVALIDARG;
  }
  resetEventCheck(group);
  m_aEvents[group].clear();
  return K_FML_S_OK;
}

unsigned int Profile::numEvents(unsigned int group) const { return group < 4 ? m_aEvents[group].m_uCount : 0; }

// out needs numEvents(group) entries. As with getSegmentGroup, an unknown group succeeds and
// writes nothing.
FML_Result Profile::getEventGroup(unsigned int group, FML_EventDescriptor* out) {
  if (group > 3) {
    return K_FML_S_OK;
  }
  const ObjectList<SegmentEvent>& list = m_aEvents[group];
  if (list.m_uCount > 0 && out == nullptr) {
    return K_FML_E_POINTER;
  }
  for (uint32_t i = 0; i < list.m_uCount; ++i) {
    FML_EventDescriptor* d = nullptr;
    list.m_ppItems[i]->getDescriptor(&d);
    if (d == nullptr) {
      return K_FML_E_FAIL;
    }
    out[i] = *d;
  }
  return K_FML_S_OK;
}

FML_Result Profile::setEventControl(unsigned int word) {
  m_uEventControl = word;
  return K_FML_S_OK;
}
FML_Result Profile::getEventControl(unsigned int* word) const {
  if (word == nullptr) return K_FML_E_POINTER;
  *word = m_uEventControl;
  return K_FML_S_OK;
}
FML_Result Profile::setEventStatus(unsigned int word) {
  m_uEventStatus = word;
  return K_FML_S_OK;
}
FML_Result Profile::getEventStatus(unsigned int* word) const {
  if (word == nullptr) return K_FML_E_POINTER;
  *word = m_uEventStatus;
  return K_FML_S_OK;
}

// Hands the modulo settings to the events of all four groups; a null pointer leaves that setting
// of the events unchanged.
FML_Result Profile::setMasterModuloEvents(unsigned int master, const double* value, const bool* mode) {
  for (auto& list : m_aEvents) {
    for (uint32_t i = 0; i < list.m_uCount; ++i) {
      if (value != nullptr) list.m_ppItems[i]->setMasterModulo(master, *value);
      if (mode != nullptr) list.m_ppItems[i]->setMasterModuloMode(master, *mode);
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::setSlaveModuloEvents(const double* value, const bool* mode) {
  for (auto& list : m_aEvents) {
    for (uint32_t i = 0; i < list.m_uCount; ++i) {
      if (value != nullptr) list.m_ppItems[i]->setSlaveModulo(*value);
      if (mode != nullptr) list.m_ppItems[i]->setSlaveModuloMode(*mode);
    }
  }
  return K_FML_S_OK;
}

// ---- units ----

FML_Result Profile::calcUnitFactor(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t, double* factor) const {
  // Position factor, then the per-minute factors of velocity, acceleration
  // and jerk, as the unit table gives them.
  static constexpr double kPlain[4] = {1.0, 0.016666666666666666, 0.0002777777777777778, 4.6296296296296296e-06};
  static constexpr double kRadian[4] = {57.29577951308232, 0.954929658551372, 0.015915494309189534,
                                        0.0002652582384864922};
  // Each entry is the first divided by 60 once per derivative order: 360, 360 / 60 = 6, 360 / 3600
  // = 0.1.
  static constexpr double kRevolution[4] = {360.0, 6.0, 0.1, 0.0016666666666666666};
  const double* factors = nullptr;
  switch (s) {
    case 1:
    case 2:
    case 5:
    case 6:
      factors = kPlain;
      break;
    case 3:
      factors = kRadian;
      break;
    case 4:
      factors = kRevolution;
      break;
    default:
      return K_FML_E_INVALIDARG;
  }
  const double pos = factors[0];
  static const char* const kTimeText[] = {nullptr, "\nFML: invalid time unit for velocity",
                                          "\nFML: invalid time unit for acceleration",
                                          "\nFML: invalid time unit for jerk"};
  // A position has no time part, so any time unit other than 0 is refused.
  if (d == 0) {
    if (t != 0) {
      return K_FML_E_INVALIDARG;
    }
    *factor = pos;
    return K_FML_S_OK;
  }
  if (d > 3) {
    FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "\nFML: invalid time unit");
    return K_FML_E_INVALIDARG;
  }
  // Times 0 and 1 use the position factor for every order, time 2 the per-minute entry. Scale 4
  // for a velocity gives 360 with time 1 and 6 with time 2.
  if (t <= 1) {
    *factor = pos;
  } else if (t == 2) {
    *factor = factors[d];
  } else {
    FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "%s", kTimeText[d]);
    return K_FML_E_INVALIDARG;
  }
  return K_FML_S_OK;
}

// Steps already added keep values converted with the old factor, so units belong before the steps.
FML_Result Profile::setMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) {
  if (master > 1) {
    return K_FML_E_INVALIDARG;
  }
  double f = 0.0;
  // This call also refuses a derivation above 3, which keeps the index d below inside the arrays.
  const FML_Result r = calcUnitFactor(d, s, t, &f);
  if (FML_FAILED(r)) {
    return r;
  }
  m_adMasterUnitFactor[master][d] = f;
  m_aeMasterUnitScale[master][d] = s;
  m_aeMasterUnitTime[master][d] = t;
  return K_FML_S_OK;
}

FML_Result Profile::getMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale* s,
                                  FML_UnitTime* t) const {
  if (master > 1 || d > 3 || s == nullptr || t == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *s = m_aeMasterUnitScale[master][d];
  *t = m_aeMasterUnitTime[master][d];
  return K_FML_S_OK;
}

FML_Result Profile::setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) {
  double f = 0.0;
  // As for the masters, the refusal of a derivation above 3 happens here, before d is used as an
  // index.
  const FML_Result r = calcUnitFactor(d, s, t, &f);
  if (FML_FAILED(r)) {
    return r;
  }
  m_adSlaveUnitFactor[d] = f;
  m_aeSlaveUnitScale[d] = s;
  m_aeSlaveUnitTime[d] = t;
  return K_FML_S_OK;
}

FML_Result Profile::getSlaveUnit(FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t) const {
  if (d > 3 || s == nullptr || t == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *s = m_aeSlaveUnitScale[d];
  *t = m_aeSlaveUnitTime[d];
  return K_FML_S_OK;
}

namespace {

// Scale and time unit for position, velocity, acceleration and jerk, in that order.
struct Preset {
  FML_UnitScale scale[4];
  FML_UnitTime time[4];
};
// Gives the factors 1, 6, 57.29577951308232 and 57.29577951308232.
constexpr Preset kPreset2{{2, 4, 3, 3}, {0, 2, 1, 1}};
// Gives a velocity factor of 1/60 and 1 for the other three orders.
constexpr Preset kPreset3{{5, 5, 5, 5}, {0, 2, 1, 1}};

// All eight entries must match a preset; units set one by one to another combination are reported
// as 99.
FML_AxisUnit presetOf(const FML_UnitScale* s, const FML_UnitTime* t) {
  auto same = [&](const Preset& p) {
    for (int i = 0; i < 4; ++i) {
      if (s[i] != p.scale[i] || t[i] != p.time[i]) return false;
    }
    return true;
  };
  const Preset none{{0, 0, 0, 0}, {0, 1, 1, 1}};
  if (same(none)) return 0;
  if (same(kPreset3)) return 3;
  // Preset 2 is read back as it is written (acceleration scale 3), so the
  // default units answer 2.
  if (same(kPreset2)) return 2;
  return 99;
}

}  // namespace

FML_Result Profile::setMasterUnit(unsigned int master, FML_AxisUnit preset) {
  if (master > 1 || preset > 3) {
    return K_FML_E_INVALIDARG;
  }
  const Preset p = preset == 2 ? kPreset2 : preset == 3 ? kPreset3 : Preset{{0, 0, 0, 0}, {0, 2, 1, 1}};
  for (unsigned d = 0; d < 4; ++d) {
    setMasterUnit(master, d, p.scale[d], p.time[d]);
  }
  return K_FML_S_OK;
}

FML_Result Profile::getMasterUnit(unsigned int master, FML_AxisUnit* preset) const {
  if (master > 1 || preset == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *preset = presetOf(m_aeMasterUnitScale[master], m_aeMasterUnitTime[master]);
  return K_FML_S_OK;
}

FML_Result Profile::setSlaveUnit(FML_AxisUnit preset) {
  if (preset > 3) {
    return K_FML_E_INVALIDARG;
  }
  const Preset p = preset == 2 ? kPreset2 : preset == 3 ? kPreset3 : Preset{{0, 0, 0, 0}, {0, 2, 1, 1}};
  for (unsigned d = 0; d < 4; ++d) {
    setSlaveUnit(d, p.scale[d], p.time[d]);
  }
  return K_FML_S_OK;
}

FML_Result Profile::getSlaveUnit(FML_AxisUnit* preset) const {
  if (preset == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  *preset = presetOf(m_aeSlaveUnitScale, m_aeSlaveUnitTime);
  return K_FML_S_OK;
}

// ---- modulo values and other settings ----

FML_Result Profile::setMasterModulo(unsigned int master, double value) {
  // Any other value is kept; the wraps leave positions alone for a modulo
  // of 0 or below.
  if (master > 1 || !usableModulo(value)) {
    return K_FML_E_INVALIDARG;
  }
  m_adMasterModulo[master] = value;
  // The discrete form has to follow each change of the value: 360 is kept as 3600000, which
  // matches four decimals.
  m_adMasterModuloD[master] = discreteOf(value);
  return setMasterModuloEvents(master, &m_adMasterModulo[master], &m_abMasterModuloMode[master]);
}

FML_Result Profile::getMasterModulo(unsigned int master, double* value) const {
  if (master > 1 || value == nullptr) return K_FML_E_INVALIDARG;
  *value = m_adMasterModulo[master];
  return K_FML_S_OK;
}

// calcTable uses this to switch the wrap off and on again, so events see the change during a table
// run as well.
FML_Result Profile::setMasterModuloMode(unsigned int master, bool on) {
  if (master > 1) return K_FML_E_INVALIDARG;
  m_abMasterModuloMode[master] = on;
  return setMasterModuloEvents(master, &m_adMasterModulo[master], &m_abMasterModuloMode[master]);
}

FML_Result Profile::getMasterModuloMode(unsigned int master, bool* on) const {
  if (master > 1 || on == nullptr) return K_FML_E_INVALIDARG;
  *on = m_abMasterModuloMode[master];
  return K_FML_S_OK;
}

FML_Result Profile::setSlaveModulo(double value) {
  if (!usableModulo(value)) {
    return K_FML_E_INVALIDARG;
  }
  m_dSlaveModulo = value;
  // Stored together with the plain value so that both describe the same modulo.
  m_dSlaveModuloD = discreteOf(value);
  return setSlaveModuloEvents(&m_dSlaveModulo, &m_bSlaveModuloMode);
}

FML_Result Profile::getSlaveModulo(double* value) const {
  if (value == nullptr) return K_FML_E_POINTER;
  *value = m_dSlaveModulo;
  return K_FML_S_OK;
}

FML_Result Profile::setSlaveModuloMode(bool on) {
  m_bSlaveModuloMode = on;
  return setSlaveModuloEvents(&m_dSlaveModulo, &m_bSlaveModuloMode);
}

FML_Result Profile::getSlaveModuloMode(bool* on) const {
  if (on == nullptr) return K_FML_E_POINTER;
  *on = m_bSlaveModuloMode;
  return K_FML_S_OK;
}

FML_Result Profile::setCycleTime(double seconds) {
  // calcTable divides by the cycle time, so zero, negative and non-finite values are refused.
  if (!positiveFinite(seconds)) return K_FML_E_INVALIDARG;
  m_dCycleTime = seconds;
  return K_FML_S_OK;
}

FML_Result Profile::getCycleTime(double* seconds) const {
  if (seconds == nullptr) return K_FML_E_POINTER;
  *seconds = m_dCycleTime;
  return K_FML_S_OK;
}

FML_Result Profile::setMasterNomVel(unsigned int master, double vel) {
  // convertDescriptor divides by powers of this velocity, so it must be positive. A change affects
  // steps added later, not the converted values of existing ones.
  if (master > 1 || !positiveFinite(vel)) return K_FML_E_INVALIDARG;
  m_adMasterNomVel[master] = vel;
  return K_FML_S_OK;
}

FML_Result Profile::getMasterNomVel(unsigned int master, double* vel) const {
  if (master > 1 || vel == nullptr) return K_FML_E_INVALIDARG;
  *vel = m_adMasterNomVel[master];
  return K_FML_S_OK;
}

FML_Result Profile::setMasterStartPos(double value) {
  m_dMasterStartPos = value;
  return K_FML_S_OK;
}
FML_Result Profile::getMasterStartPos(double* value) const {
  if (value == nullptr) return K_FML_E_POINTER;
  *value = m_dMasterStartPos;
  return K_FML_S_OK;
}
FML_Result Profile::setMasterOffset(double value) {
  m_dMasterOffset = value;
  return K_FML_S_OK;
}
FML_Result Profile::getMasterOffset(double* value) const {
  if (value == nullptr) return K_FML_E_POINTER;
  *value = m_dMasterOffset;
  return K_FML_S_OK;
}
FML_Result Profile::setSlaveOffset(double value) {
  m_dSlaveOffset = value;
  return K_FML_S_OK;
}
FML_Result Profile::getSlaveOffset(double* value) const {
  if (value == nullptr) return K_FML_E_POINTER;
  *value = m_dSlaveOffset;
  return K_FML_S_OK;
}

FML_Result Profile::setCheckLevel(FML_CheckLevel level) {
  // A set bit waives a test in checkProfileGroup, so higher levels check less. Level 0 (0x0C)
  // waives acceleration and jerk jumps. Level 1 (0x2F) also waives boundary types, velocity jumps
  // and slope failures. Level 2 (0x3F) adds the law type test for steps with a non-zero step mode.
  static const uint32_t kMask[] = {0x0C, 0x2F, 0x3F};
  if (level > 2) return K_FML_E_INVALIDARG;
  m_eCheckLevel = level;
  m_uCheckMask = kMask[level];
  return K_FML_S_OK;
}
FML_Result Profile::getCheckLevel(FML_CheckLevel* level) const {
  if (level == nullptr) return K_FML_E_POINTER;
  *level = m_eCheckLevel;
  return K_FML_S_OK;
}

FML_Result Profile::setCamData(ICamData* camData) {
  // The pointer is borrowed: the profile does not delete it. makeSegment passes the current one to
  // each new step.
  m_pCamData = camData;
  return K_FML_S_OK;
}
FML_Result Profile::getCamData(ICamData** camData) const {
  if (camData == nullptr) return K_FML_E_POINTER;
  *camData = m_pCamData;
  return K_FML_S_OK;
}

FML_Result Profile::setDebugId(unsigned int id) {
  m_uDebugId = id;
  return K_FML_S_OK;
}
FML_Result Profile::getDebugId(unsigned int* id) {
  if (id == nullptr) return K_FML_E_POINTER;
  *id = m_uDebugId;
  return K_FML_S_OK;
}

FML_Result Profile::loadFromFile(char*) { return K_FML_S_OK; }

// Writes start, range, gain, successor and boundary values of the steps to the trace hook. A step
// without a law shows zero boundaries.
FML_Result Profile::printDebug() {
  for (unsigned g = 0; g < 4; ++g) {
    FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "-- Grp %d\n", static_cast<int>(g));
    const ObjectList<Segment>& list = m_aSegments[g];
    for (uint32_t i = 0; i < list.m_uCount; ++i) {
      Segment* s = list.m_ppItems[i];
      FML_SegmentID next{};
      s->getNextSegment(&next);
      double sx = 0.0, r = 0.0, sy = 0.0, gain = 0.0;
      s->getStartPosX(&sx);
      s->getRange(&r);
      s->getStartPosY(&sy);
      s->getGain(&gain);
      FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "Seg(%d,%d->%d,%d): R: %.3f:%.3f  G: %.3f:%.3f\n",
                      static_cast<int>(g), static_cast<int>(i), static_cast<int>(next.uGroup),
                      static_cast<int>(next.uSegment), sx, r, sy, gain);
      double l[3] = {0.0, 0.0, 0.0};
      double rr[3] = {0.0, 0.0, 0.0};
      if (s->law() != nullptr) {
        s->law()->getBoundaryLeft(&l[0], &l[1], &l[2]);
        s->law()->getBoundaryRight(&rr[0], &rr[1], &rr[2]);
      }
      FML_traceToHook(K_FML_TRACE_INFO, m_uDebugId, "  Bounds: l: %.3lf;%.3lf;%.3lf  r: %.3lf;%.3lf;%.3lf\n", l[0],
                      l[1], l[2], rr[0], rr[1], rr[2]);
    }
  }
  return K_FML_S_OK;
}

FML_Result Profile::resetProfileCheck(unsigned int group) {
  // Other group numbers are ignored with a success code, so callers may pass a group they have not
  // validated yet.
  if (group < 4) {
    m_aGroupCheck[group].bChecked = false;
    m_aGroupCheck[group].bSingleValid = false;
    m_aGroupCheck[group].bCyclicValid = false;
  }
  return K_FML_S_OK;
}

FML_Result Profile::resetEventCheck(unsigned int group) {
  if (group < 4) {
    // Step checks and event checks are withdrawn separately, so changing events does not force a
    // new check of the steps.
    m_aGroupCheck[group].bEventsValid = false;
  }
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
