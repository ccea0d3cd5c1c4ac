/*
 * The kernel's data C table MotionDataIfT: the handle, five group tables
 * (command, axis, kinematics, system, calculation) and room for more.
 * Empty and extension slots are null until an extension writes them
 * with MovWriteSlot. Usable from C and C++; slots whose
 * parameters are C++ types are plain words in C.
 */
#ifndef MOTION_CORE_BUNDLE_IF_MOTION_DATA_IF_C_H
#define MOTION_CORE_BUNDLE_IF_MOTION_DATA_IF_C_H

#include <stddef.h>
#include <stdint.h>

#include "motion/core/bundle_if/motion_cmd_if_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MovCollisionGuardParams {
  double eStopDistance, stopDistance, slowdownDistance, syncDistance;
  double ownPosition, ownTarget, ownBrakingDistance;
  double otherPosition, otherTarget, otherBrakingDistance;
  double hysteresis;
  uint32_t previousState;
} MovCollisionGuardParams;

typedef MovResult (*MovDataCmdStateFn)(void* h, const char* name, uint64_t id, uint32_t* state);
typedef MovResult (*MovDataDoubleFn)(void* h, const char* name, double* value);
typedef MovResult (*MovDataActCmdFn)(void* h, const char* name, uint64_t* id, int32_t size, char* sourceName,
                                     uint32_t* sourceType, uint64_t* sourceLine);
typedef uint8_t (*MovDataBoolFn)(void* h, const char* name);
typedef uint8_t (*MovDataAllFn)(void* h);
typedef MovResult (*MovDataStateFn)(void* h, const char* name, int32_t* state);
typedef MovResult (*MovDataIpoFn)(void* h, const char* name, double* pos, double* vel, double* acc, double* jrk);
typedef MovResult (*MovDataIpoExFn)(void* h, const char* name, double* pos, double* vel, double* acc, double* jrk,
                                    uint8_t si);
typedef MovResult (*MovDataActFn)(void* h, const char* name, double* pos, double* distLeft, double* vel,
                                  double* acc, double* trq);
typedef MovResult (*MovDataBrakeExFn)(void* h, const char* name, const uint32_t* types, uint32_t count,
                                      double* distance, uint32_t* used);
typedef MovResult (*MovDataGuardFn)(void* h, const MovCollisionGuardParams* params, uint32_t* state);
typedef MovResult (*MovDataProviderTypeFn)(void* h, const void* handle, uint32_t* type);
typedef MovResult (*MovDataProviderDoubleFn)(void* h, const void* handle, double* value);
typedef MovResult (*MovDataProviderIntFn)(void* h, const void* handle, uint64_t* value);

/* One joint pose as published: X, Y, Z and three Euler angles (XYZ, extrinsic), in the kinematics' units. */
typedef struct MovPoseExtern {
  double x, y, z, a, b, c;
} MovPoseExtern;
/* Slot kinJointPoses. pos: 16 axis values, read for acsInput 2 (the caller's position, SI when si is set),
   written with the axis position used, in the kinematics' units. *poses null: the kernel allocates the array
   with C++ array new and the caller releases it with delete[]; otherwise *count is the capacity of the
   caller's array. dims: six counts, kinematic chains and poses per chain for each point of work 0 to 2. */
typedef MovResult (*MovDataJointPosesFn)(void* h, const char* name, double* pos, int32_t acsInput,
                                         MovPoseExtern** poses, uint32_t* count, uint32_t* dims, uint8_t si);

#define MOTION_DATA_IF_WORDS 15
#define MOTION_DATA_IF_CMD_SLOTS 28
#define MOTION_DATA_IF_AXS_SLOTS 68
#define MOTION_DATA_IF_KIN_SLOTS 34
#define MOTION_DATA_IF_SYS_SLOTS 30
#define MOTION_DATA_IF_CALC_SLOTS 21

struct MotionDataIfCmdT {
  MovDataCmdStateFn getCmdState; /* 0 */
  MovDataDoubleFn getOverride; /* 1 */
  MovDataDoubleFn getAccOverride; /* 2 */
  MovDataActCmdFn getActCmdData; /* 3 */
  MovDataBoolFn motionObjectStopped; /* 4 */
  void* getPreselectedCmdOptString; /* 5 */
  void* getActiveCmdOptString; /* 6 */
  MovDataCmdStateFn getCmdStateRT; /* 7 */
  void* reserved8[20]; /* 8 to 27 */
};

struct MotionDataIfAxsT {
  MovDataStateFn getAxsPlcOpenState; /* 0 */
  MovDataIpoFn getAxisIpoValues; /* 1 */
  void* getAxsAdditionalIpoData; /* 2 */
  MovDataActFn getAxisActValues; /* 3 */
  MovDataDoubleFn getAxisActPos; /* 4 */
  MovDataBoolFn axisHasNoPower; /* 5 */
  void* setAxisCyclicSetPoint; /* 6 */
  void* getGantryState; /* 7 */
  void* getAxisSyncMotionState; /* 8 */
  MovExtSlot axsRunCalculationPipeline; /* 9 extension */
  void* getAxisProbeValues; /* 10 */
  MovDataDoubleFn getBrakingDistance; /* 11 */
  MovDataBrakeExFn getBrakingDistanceEx; /* 12 */
  MovExtSlot setFlexProfileEventConditionControl; /* 13 extension */
  MovExtSlot getFlexProfileEventConditionStatus; /* 14 extension */
  MovExtSlot getFlexProfileAccessState; /* 15 extension */
  MovExtSlot getFlexProfileActiveProfileName; /* 16 extension */
  MovExtSlot getFlexProfileActiveSegment; /* 17 extension */
  MovExtSlot getFlexProfileState; /* 18 extension */
  void* getAxisExtrapolatedActValues; /* 19 */
  MovExtSlot setProbeExptWindow; /* 20 extension */
  MovExtSlot setProbeDeadTime; /* 21 extension */
  void* setRTStateProviderEnabled; /* 22 */
  MovExtSlot getFlexProfileEventConditionControl; /* 23 extension */
  MovExtSlot getAxisSingleUserPDOData; /* 24 extension */
  MovExtSlot setAxisSingleUserPDOData; /* 25 extension */
  MovExtSlot checkAxisUserPDOFromDeviceActive; /* 26 extension */
  MovExtSlot checkAxisUserPDOToDeviceActive; /* 27 extension */
  MovDataIpoExFn getAxisIpoValuesEx; /* 28 */
  void* setAxisActValues; /* 29 */
  MovDataStateFn getAxsPlcOpenStateRT; /* 30 */
  MovDataIpoFn getAxisIpoValuesRT; /* 31 */
  MovDataActFn getAxisActValuesRT; /* 32 */
  MovDataDoubleFn getAxisActPosRT; /* 33 */
  MovDataBoolFn axisHasNoPowerRT; /* 34 */
  void* getAxisExtrapolatedActValuesRT; /* 35 */
  MovDataIpoExFn getAxisIpoValuesExRT; /* 36 */
  void* getAxisIpoTrqValues; /* 37 */
  void* getAxisIpoTrqValuesEx; /* 38 */
  void* getAxisIpoTrqValuesRT; /* 39 */
  void* getAxisIpoTrqValuesExRT; /* 40 */
  MovExtSlot getCamInActivePointTable; /* 41 extension */
  MovExtSlot getCamInState; /* 42 extension */
  void* getAxisFilteredActValuesRT; /* 43 */
  MovExtSlot axsFlexprofileConfig; /* 44 extension */
  MovExtSlot axsFlexprofileValidate; /* 45 extension */
  MovExtSlot setProbeDeadTimeEx; /* 46 extension */
  void* getAxisBeltValueRT; /* 47 */
  void* reserved48[20]; /* 48 to 67 */
};

struct MotionDataIfKinT {
  MovDataStateFn getKinPlcOpenState; /* 0 */
  void* getKinematicIpoValues; /* 1 */
  void* getKinAdditionalIpoData; /* 2 */
  void* getKinIpoPos; /* 3 */
  void* getKinActPos; /* 4 */
  void* getKinematicJobData; /* 5 */
  void* kinCoordTransform; /* 6 */
  void* setSafeAreaInExecutionCheckEnabled; /* 7 */
  void* setSafeAreaInExecutionAddCoordCheckSize; /* 8 */
  void* kinJointPoses; /* 9, a MovDataJointPosesFn */
  MovDataStateFn getKinPlcOpenStateRT; /* 10 */
  void* getKinematicIpoValuesRT; /* 11 */
  void* getKinIpoPosRT; /* 12 */
  void* getKinActPosRT; /* 13 */
  void* reserved14[20]; /* 14 to 33 */
};

struct MotionDataIfSysT {
  MovDataAllFn allMotionObjectsStopped; /* 0 */
  MovDataAllFn allAxesHaveNoPower; /* 1 */
  MovDataGuardFn getCollisionGuardState; /* 2 */
  void* getAllMotionComponents; /* 3 */
  void* browseDataProvider; /* 4 */
  void* getDataProviderReadHandle; /* 5 */
  MovDataProviderTypeFn getDataProviderType; /* 6 */
  MovDataProviderDoubleFn readDataProviderDouble; /* 7 */
  MovDataProviderIntFn readDataProviderInt; /* 8 */
  void* getAllMotionComponents2; /* 9 */
  void* reserved10[20]; /* 10 to 29 */
};

struct MotionDataIfCalcT {
  void* getPCSFromThreePoints; /* 0 */
  void* reserved1[20]; /* 1 to 20 */
};

struct MotionDataIfT {
  void* handle;                       /* 0 */
  struct MotionDataIfCmdT* cmd;       /* 1 */
  struct MotionDataIfAxsT* axs;       /* 2 */
  struct MotionDataIfKinT* kin;       /* 3 */
  struct MotionDataIfSysT* sys;       /* 4 */
  struct MotionDataIfCalcT* calc;     /* 5 */
  void* reserved6[9];                 /* 6 to 14 */
};

enum MovDataIfTable { MOV_DATA_IF_CMD = 1, MOV_DATA_IF_AXS = 2, MOV_DATA_IF_KIN = 3, MOV_DATA_IF_SYS = 4,
                      MOV_DATA_IF_CALC = 5 };

/* The word of slot `slot` of group `table` in the data table a consumer
 * holds (written with MovWriteSlot); null when that group is not there or the
 * slot lies beyond it. */
static inline void** MovDataIfSlotWord(struct MotionDataIfT* data, int32_t table, uint32_t slot) {
  void** words = NULL;
  uint32_t count = 0;
  if (data != NULL) {
    switch (table) {
      case MOV_DATA_IF_CMD:
        words = (void**)data->cmd;
        count = MOTION_DATA_IF_CMD_SLOTS;
        break;
      case MOV_DATA_IF_AXS:
        words = (void**)data->axs;
        count = MOTION_DATA_IF_AXS_SLOTS;
        break;
      case MOV_DATA_IF_KIN:
        words = (void**)data->kin;
        count = MOTION_DATA_IF_KIN_SLOTS;
        break;
      case MOV_DATA_IF_SYS:
        words = (void**)data->sys;
        count = MOTION_DATA_IF_SYS_SLOTS;
        break;
      case MOV_DATA_IF_CALC:
        words = (void**)data->calc;
        count = MOTION_DATA_IF_CALC_SLOTS;
        break;
      default:
        break;
    }
  }
  return words != NULL && slot < count ? &words[slot] : NULL;
}

#ifdef __cplusplus
}
#endif

#endif
