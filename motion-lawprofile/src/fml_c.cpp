/*
 * Offers the profile object to C callers through an opaque handle. FML_create() makes a profile
 * and FML_delete() ends it; the other functions turn the handle back into a profile pointer,
 * forward their arguments in the same order and return the profile's answer unchanged. No state is
 * kept here. As Els does with the same interface, a caller sets a start first and then updates the
 * positions before each calculation.
 */
#include <new>

#include "motion/flexprofile/fml_profile.h"
#include "motion/flexprofile/profile.h"

// The C boundary: each function forwards to the profile of a live handle
// (no check of the handle, as for every object interface).
using motion::flexprofile::IMotionObject;
using motion::flexprofile::IProfile;
using motion::flexprofile::Profile;

namespace {
// The handle holds the address of the IMotionObject base, so the cast must go back through that
// very type; from void* straight to IProfile the compiler could not adjust the address. Nothing is
// checked at run time, so the object must be a profile and not, say, a gear.
IProfile* P(void* h) { return static_cast<IProfile*>(static_cast<IMotionObject*>(h)); }
}  // namespace

extern "C" FML_Result FML_create(void** handle) {
  if (handle == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  // The nothrow form turns a failed allocation into an error code, since an exception must not
  // cross into C. The caller's variable is written only on success and without a look at its old
  // value, so it should not hold a live handle.
  IProfile* p = new (std::nothrow) Profile();
  if (p == nullptr) {
    return K_FML_E_OUTOFMEMORY;
  }
  *handle = static_cast<IMotionObject*>(p);
  return K_FML_S_OK;
}

extern "C" FML_Result FML_delete(void** handle) {
  if (handle == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  // Deleting a null handle does nothing, and the variable is nulled afterwards, so a second call
  // with it has no effect. Other copies of the handle are left dangling.
  delete static_cast<IMotionObject*>(*handle);
  *handle = nullptr;
  return K_FML_S_OK;
}

extern "C" FML_Result FML_clearSegments(void* h) { return P(h)->clearSegments(); }

extern "C" FML_Result FML_clearSegmentGroup(void* h, unsigned int group) { return P(h)->clearSegmentGroup(group); }

extern "C" unsigned int FML_numSegments(void* h, unsigned int group) { return P(h)->numSegments(group); }

extern "C" unsigned int FML_numGroups(void* h) { return P(h)->numGroups(); }

// The count comes before the group, and both are unsigned int, so swapped arguments compile
// without a word.
extern "C" FML_Result FML_changeSegmentGroup(void* h, unsigned int count, unsigned int group, const FML_SegmentDescriptor* descriptors) { return P(h)->changeSegmentGroup(count, group, descriptors); }

extern "C" FML_Result FML_checkProfileGroup(void* h, unsigned int group, unsigned int* errStep) { return P(h)->checkProfileGroup(group, errStep); }

extern "C" FML_Result FML_setGroupMode(void* h, unsigned short group, FML_GroupMode mode, FML_SegmentID* next) { return P(h)->setGroupMode(group, mode, next); }

extern "C" FML_Result FML_getGroupMode(void* h, unsigned short group, FML_GroupMode* mode) { return P(h)->getGroupMode(group, mode); }

// No array length is passed, so the caller has to provide enough room beforehand;
// FML_numSegments() takes the same group.
extern "C" FML_Result FML_getSegmentGroup(void* h, unsigned int group, FML_SegmentDescriptor* descriptors) { return P(h)->getSegmentGroup(group, descriptors); }

extern "C" FML_Result FML_clearEvents(void* h) { return P(h)->clearEvents(); }

extern "C" FML_Result FML_clearEventGroup(void* h, unsigned int group) { return P(h)->clearEventGroup(group); }

extern "C" FML_Result FML_getEventGroup(void* h, unsigned int group, FML_EventDescriptor* descriptors) { return P(h)->getEventGroup(group, descriptors); }

// Needs the master and slave positions of this cycle first; Els sets the cycle factor before each
// call as well.
extern "C" FML_Result FML_calculate(void* h, double* slavePos, unsigned int* events) { return P(h)->calculate(slavePos, events); }

// Masters are told apart by number: Els feeds time in milliseconds as master 0 and the gear
// position as master 1.
extern "C" FML_Result FML_updateMasterPosition(void* h, unsigned int master, double pos) { return P(h)->updateMasterPosition(master, pos); }

extern "C" FML_Result FML_updateSlavePosition(void* h, double pos) { return P(h)->updateSlavePosition(pos); }

// numMasters tells how many entries masterPos holds, in the order of the master numbers; Els
// passes 2, time and gear position.
extern "C" FML_Result FML_setStart(void* h, FML_SegmentID start, FML_StartMode mode, bool deferred, unsigned int numMasters, const double* masterPos, double slavePos, unsigned int* failedSegment, double masterOffset, double slaveOffset) { return P(h)->setStart(start, mode, deferred, numMasters, masterPos, slavePos, failedSegment, masterOffset, slaveOffset); }

extern "C" FML_Result FML_setStop(void* h) { return P(h)->setStop(); }

// Els uses this to share one cycle between two profiles: with 0.6 for the first calculation it
// sets 0.4 for the second, and 1.0 for an undivided cycle.
extern "C" FML_Result FML_setCalculationCycleFactorPosition(void* h, double factor) { return P(h)->setCalculationCycleFactorPosition(factor); }

extern "C" FML_Result FML_setCalcDerivations(void* h, bool on) { return P(h)->setCalcDerivations(on); }

// Seconds here, while Els::setCycleTime() takes microseconds and converts: 2000 arrives as 0.002.
extern "C" FML_Result FML_setCycleTime(void* h, double seconds) { return P(h)->setCycleTime(seconds); }

extern "C" FML_Result FML_getCycleTime(void* h, double* seconds) { return P(h)->getCycleTime(seconds); }

extern "C" FML_Result FML_setMasterNomVel(void* h, unsigned int master, double vel) { return P(h)->setMasterNomVel(master, vel); }

extern "C" FML_Result FML_getMasterNomVel(void* h, unsigned int master, double* vel) { return P(h)->getMasterNomVel(master, vel); }

extern "C" FML_Result FML_setMasterModulo(void* h, unsigned int master, double value) { return P(h)->setMasterModulo(master, value); }

extern "C" FML_Result FML_getMasterModulo(void* h, unsigned int master, double* value) { return P(h)->getMasterModulo(master, value); }

extern "C" FML_Result FML_setSlaveModulo(void* h, double value) { return P(h)->setSlaveModulo(value); }

extern "C" FML_Result FML_getSlaveModulo(void* h, double* value) { return P(h)->getSlaveModulo(value); }

extern "C" FML_Result FML_setMasterModuloMode(void* h, unsigned int master, bool on) { return P(h)->setMasterModuloMode(master, on); }

extern "C" FML_Result FML_getMasterModuloMode(void* h, unsigned int master, bool* on) { return P(h)->getMasterModuloMode(master, on); }

extern "C" FML_Result FML_setSlaveModuloMode(void* h, bool on) { return P(h)->setSlaveModuloMode(on); }

extern "C" FML_Result FML_getSlaveModuloMode(void* h, bool* on) { return P(h)->getSlaveModuloMode(on); }

extern "C" FML_Result FML_setMasterUnit(void* h, unsigned int master, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) { return P(h)->setMasterUnit(master, d, s, t); }

// The derivation is an input that selects what is asked for; scale and time come back through the
// pointers.
extern "C" FML_Result FML_getMasterUnit(void* h, unsigned int master, FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t) { return P(h)->getMasterUnit(master, d, s, t); }

extern "C" FML_Result FML_setSlaveUnit(void* h, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) { return P(h)->setSlaveUnit(d, s, t); }

extern "C" FML_Result FML_getSlaveUnit(void* h, FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t) { return P(h)->getSlaveUnit(d, s, t); }

// C has no overloading, so the preset form needs a name of its own; both forms reach
// setMasterUnit() of the profile, which the argument types tell apart.
extern "C" FML_Result FML_setMasterUnitPreset(void* h, unsigned int master, FML_AxisUnit preset) { return P(h)->setMasterUnit(master, preset); }

extern "C" FML_Result FML_getMasterUnitPreset(void* h, unsigned int master, FML_AxisUnit* preset) { return P(h)->getMasterUnit(master, preset); }

extern "C" FML_Result FML_setSlaveUnitPreset(void* h, FML_AxisUnit preset) { return P(h)->setSlaveUnit(preset); }

extern "C" FML_Result FML_getSlaveUnitPreset(void* h, FML_AxisUnit* preset) { return P(h)->getSlaveUnit(preset); }

extern "C" FML_Result FML_getSlaveOffset(void* h, double* value) { return P(h)->getSlaveOffset(value); }

extern "C" FML_Result FML_getMasterOffset(void* h, double* value) { return P(h)->getMasterOffset(value); }

extern "C" FML_Result FML_setMasterStartPos(void* h, double value) { return P(h)->setMasterStartPos(value); }

extern "C" FML_Result FML_getMasterStartPos(void* h, double* value) { return P(h)->getMasterStartPos(value); }

extern "C" FML_Result FML_setCheckLevel(void* h, FML_CheckLevel level) { return P(h)->setCheckLevel(level); }

extern "C" FML_Result FML_getCheckLevel(void* h, FML_CheckLevel* level) { return P(h)->getCheckLevel(level); }

extern "C" FML_Result FML_setEventControl(void* h, unsigned int word) { return P(h)->setEventControl(word); }

extern "C" FML_Result FML_getEventControl(void* h, unsigned int* word) { return P(h)->getEventControl(word); }

extern "C" FML_Result FML_setEventStatus(void* h, unsigned int word) { return P(h)->setEventStatus(word); }

extern "C" FML_Result FML_getEventStatus(void* h, unsigned int* word) { return P(h)->getEventStatus(word); }

extern "C" double FML_getResultingSlavePos(void* h) { return P(h)->getResultingSlavePos(); }

// Els reads this right after a successful calculation, and adds the two readings when both the old
// and the new profile ran in one cycle.
extern "C" double FML_getResultingSlaveVel(void* h) { return P(h)->getResultingSlaveVel(); }

extern "C" double FML_getResultingSlaveAcc(void* h) { return P(h)->getResultingSlaveAcc(); }

extern "C" double FML_getResultingSlaveJrk(void* h) { return P(h)->getResultingSlaveJrk(); }

extern "C" FML_Result FML_getProfileState(void* h, FML_ProfileState* state) { return P(h)->getProfileState(state); }

extern "C" FML_Result FML_getCurrentSegment(void* h, FML_SegmentID* id) { return P(h)->getCurrentSegment(id); }

extern "C" FML_Result FML_getStartSegment(void* h, FML_SegmentID* id) { return P(h)->getStartSegment(id); }

extern "C" FML_Result FML_isResync(void* h, bool* resync) { return P(h)->isResync(resync); }

extern "C" FML_Result FML_isDone(void* h, bool* done) { return P(h)->isDone(done); }

extern "C" FML_Result FML_getWarnings(void* h, unsigned int* warnings) { return P(h)->getWarnings(warnings); }

// The four result tables have the same type and stand in the order position, velocity,
// acceleration, jerk, so a swap goes unnoticed by the compiler. One maxEntries is passed for the
// tables together.
extern "C" FML_Result FML_calcTable(void* h, unsigned int group, double preTime, double tableTime, unsigned int numMasters, double* masterVel, double* posTable, double* velTable, double* accTable, double* jrkTable, unsigned int* eventTable, unsigned int maxEntries, double masterOffset, double slaveOffset, bool keepModulo) { return P(h)->calcTable(group, preTime, tableTime, numMasters, masterVel, posTable, velTable, accTable, jrkTable, eventTable, maxEntries, masterOffset, slaveOffset, keepModulo); }

extern "C" FML_Result FML_printDebug(void* h) { return P(h)->printDebug(); }

// C callers choose only the test number; the other two arguments are fixed here.
extern "C" FML_Result FML_loadTestProfile(void* h, unsigned int testId) { return P(h)->loadTestProfile(testId, true, 0); }



FML_Result FML_addEvent(void* h, unsigned int group, const FML_EventDescriptor* descriptor) {
  return P(h)->addEvent(group, descriptor);
}

FML_Result FML_changeEventGroup(void* h, unsigned int count, unsigned int group,
                                const FML_EventDescriptor* descriptors, unsigned int* errorIndex) {
  // As with FML_changeSegmentGroup(), the count goes before the group.
  return P(h)->changeEventGroup(count, group, descriptors, errorIndex);
}
