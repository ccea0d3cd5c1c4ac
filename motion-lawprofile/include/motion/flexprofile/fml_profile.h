/* Profile, line-shaft and C-interface types of the motion-law library and the
 * FML_* functions on profile handles. Compiles as C and as C++. */
#ifndef MOTION_FLEXPROFILE_FML_PROFILE_H
#define MOTION_FLEXPROFILE_FML_PROFILE_H

#include <stdbool.h>

#include "motion/flexprofile/fml_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What follows the last step of a group: 0 its own step 0, 1 nothing,
 * 2 a given step. */
typedef uint32_t FML_GroupMode;
enum { K_FML_GROUP_CYCLIC = 0, K_FML_GROUP_SINGLE = 1, K_FML_GROUP_CHAINED = 2 };

/* Check levels 0..2 (masks 0x0C, 0x2F, 0x3F). */
typedef uint32_t FML_CheckLevel;

typedef uint32_t FML_UnitDerivation; /* 0 position, 1 velocity, 2 acceleration, 3 jerk */
typedef uint32_t FML_UnitTime;       /* 0 none, 1 per second, 2 per minute */
typedef uint32_t FML_UnitScale;      /* 1, 2, 5, 6 as given, 3 radian, 4 revolution */
typedef uint32_t FML_AxisUnit;       /* unit presets 0..3; 99 reads back "no preset" */

/* Master and slave reference of a start:
 * 0 abs/abs, 1 rel/rel, 2 rel+offset/abs, 3 abs/rel, 4 abs/continuous. */
typedef uint32_t FML_StartMode;

/* 0 stopped, 1 active, 2 error, 3 waiting for a deferred start, 4 active
 * with a deferred start armed. */
typedef uint32_t FML_ProfileState;

/* Line shaft: 0 stopped, 1 gear and profile, 2 started, 3 gear only, 99 error. */
typedef uint32_t FML_ElsState;

/* Start of a line shaft. */
typedef struct FML_ElsStart {
  double dMasterOffset;
  double dSlaveOffset;
  double dReserved1; /* not read */
  double dReserved2; /* not read */
  double dSwitchPos; /* gear output coordinates */
  uint32_t uGearNumerator;
  uint32_t uGearDenominator;
  double dFineadjust; /* percent */
  uint32_t uProfileGroup;
  FML_StartMode eStartMode;
  FML_GroupMode eGroupMode;
  bool bSwitchProfileOnPos;
  bool bSwitchGearOnPos;
} FML_ElsStart;

/* Handles: FML_create stores a new profile in *handle (an old value is
 * overwritten, not released); FML_delete releases it and nulls the word
 * (K_FML_E_INVALIDARG for a null word pointer). The other functions take a
 * live handle and answer what the profile operation answers. */
FML_Result FML_create(void** handle);
FML_Result FML_delete(void** handle);

FML_Result FML_clearSegments(void* h);
FML_Result FML_clearSegmentGroup(void* h, unsigned int group);
unsigned int FML_numSegments(void* h, unsigned int group);
unsigned int FML_numGroups(void* h);
FML_Result FML_changeSegmentGroup(void* h, unsigned int count, unsigned int group,
                                  const FML_SegmentDescriptor* descriptors);
FML_Result FML_checkProfileGroup(void* h, unsigned int group, unsigned int* errStep);
FML_Result FML_setGroupMode(void* h, unsigned short group, FML_GroupMode mode, FML_SegmentID* next);
FML_Result FML_getGroupMode(void* h, unsigned short group, FML_GroupMode* mode);
FML_Result FML_getSegmentGroup(void* h, unsigned int group, FML_SegmentDescriptor* descriptors);
FML_Result FML_clearEvents(void* h);
FML_Result FML_clearEventGroup(void* h, unsigned int group);
FML_Result FML_getEventGroup(void* h, unsigned int group, FML_EventDescriptor* descriptors);
FML_Result FML_calculate(void* h, double* slavePos, unsigned int* events);
FML_Result FML_updateMasterPosition(void* h, unsigned int master, double pos);
FML_Result FML_updateSlavePosition(void* h, double pos);
FML_Result FML_setStart(void* h, FML_SegmentID start, FML_StartMode mode, bool deferred, unsigned int numMasters,
                        const double* masterPos, double slavePos, unsigned int* failedSegment, double masterOffset,
                        double slaveOffset);
FML_Result FML_setStop(void* h);
FML_Result FML_setCalculationCycleFactorPosition(void* h, double factor);
FML_Result FML_setCalcDerivations(void* h, bool on);
FML_Result FML_setCycleTime(void* h, double seconds);
FML_Result FML_getCycleTime(void* h, double* seconds);
FML_Result FML_setMasterNomVel(void* h, unsigned int master, double vel);
FML_Result FML_getMasterNomVel(void* h, unsigned int master, double* vel);
FML_Result FML_setMasterModulo(void* h, unsigned int master, double value);
FML_Result FML_getMasterModulo(void* h, unsigned int master, double* value);
FML_Result FML_setSlaveModulo(void* h, double value);
FML_Result FML_getSlaveModulo(void* h, double* value);
FML_Result FML_setMasterModuloMode(void* h, unsigned int master, bool on);
FML_Result FML_getMasterModuloMode(void* h, unsigned int master, bool* on);
FML_Result FML_setSlaveModuloMode(void* h, bool on);
FML_Result FML_getSlaveModuloMode(void* h, bool* on);
FML_Result FML_setMasterUnit(void* h, unsigned int master, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t);
FML_Result FML_getMasterUnit(void* h, unsigned int master, FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t);
FML_Result FML_setSlaveUnit(void* h, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t);
FML_Result FML_getSlaveUnit(void* h, FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t);
FML_Result FML_setMasterUnitPreset(void* h, unsigned int master, FML_AxisUnit preset);
FML_Result FML_getMasterUnitPreset(void* h, unsigned int master, FML_AxisUnit* preset);
FML_Result FML_setSlaveUnitPreset(void* h, FML_AxisUnit preset);
FML_Result FML_getSlaveUnitPreset(void* h, FML_AxisUnit* preset);
FML_Result FML_getSlaveOffset(void* h, double* value);
FML_Result FML_getMasterOffset(void* h, double* value);
FML_Result FML_setMasterStartPos(void* h, double value);
FML_Result FML_getMasterStartPos(void* h, double* value);
FML_Result FML_setCheckLevel(void* h, FML_CheckLevel level);
FML_Result FML_getCheckLevel(void* h, FML_CheckLevel* level);
FML_Result FML_setEventControl(void* h, unsigned int word);
FML_Result FML_getEventControl(void* h, unsigned int* word);
FML_Result FML_setEventStatus(void* h, unsigned int word);
FML_Result FML_getEventStatus(void* h, unsigned int* word);
double FML_getResultingSlavePos(void* h);
double FML_getResultingSlaveVel(void* h);
double FML_getResultingSlaveAcc(void* h);
double FML_getResultingSlaveJrk(void* h);
FML_Result FML_getProfileState(void* h, FML_ProfileState* state);
FML_Result FML_getCurrentSegment(void* h, FML_SegmentID* id);
FML_Result FML_getStartSegment(void* h, FML_SegmentID* id);
FML_Result FML_isResync(void* h, bool* resync);
FML_Result FML_isDone(void* h, bool* done);
FML_Result FML_getWarnings(void* h, unsigned int* warnings);
FML_Result FML_calcTable(void* h, unsigned int group, double preTime, double tableTime, unsigned int numMasters,
                         double* masterVel, double* posTable, double* velTable, double* accTable, double* jrkTable,
                         unsigned int* eventTable, unsigned int maxEntries, double masterOffset, double slaveOffset,
                         bool keepModulo);
FML_Result FML_printDebug(void* h);
FML_Result FML_loadTestProfile(void* h, unsigned int testId);

#ifdef __cplusplus
} /* extern "C" */

/* Exported with the linkage of the object interfaces. */
FML_Result FML_addEvent(void* h, unsigned int group, const FML_EventDescriptor* descriptor);
FML_Result FML_changeEventGroup(void* h, unsigned int count, unsigned int group,
                                const FML_EventDescriptor* descriptors, unsigned int* errorIndex);
#endif

#endif /* MOTION_FLEXPROFILE_FML_PROFILE_H */
