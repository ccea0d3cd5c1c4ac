/*
 * The kernel's command C tables: MotionCmdIfT (handle and 170 slots) and
 * MotionCmdIf2T (handle and five group tables). Every slot is one
 * pointer-sized word; a slot the kernel leaves empty is null and may be
 * filled by an extension with MovWriteSlot. A caller tests a slot for null
 * before it calls it. Usable from C and C++.
 */
#ifndef MOTION_CORE_BUNDLE_IF_MOTION_CMD_IF_C_H
#define MOTION_CORE_BUNDLE_IF_MOTION_CMD_IF_C_H

#include <stddef.h>
#include <stdint.h>

#include "motion/core/bundle_if/motion_if_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Function types of the kernel's slots; parameters after the handle. */
typedef MovResult (*MovAxsPosCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type,
                                    double target, const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
typedef MovResult (*MovAxsPosCmdExFn)(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type,
                                      double target, const MovDynamicLimits* lim, uint32_t dir, uint8_t buffered,
                                      uint64_t* id);
typedef MovResult (*MovAxsVelCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, double targetVel,
                                    const MovDynamicLimits* lim, uint8_t driveVelMode, uint8_t buffered,
                                    uint64_t* id);
typedef MovResult (*MovAxsJogCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type,
                                    uint32_t dir, double incr, const MovDynamicLimits* lim, uint64_t* id);
typedef MovResult (*MovAxsTorqueCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, double targetTrq,
                                       double trqRamp, const MovDynamicLimits* lim, uint64_t* id);
typedef MovResult (*MovAxsFlagCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t flag,
                                     uint64_t* id);
typedef MovResult (*MovAxsBrakeCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                      const MovDynamicBreakLimits* lim, uint64_t* id);
typedef MovResult (*MovAxsStopCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t doStop,
                                     const MovDynamicBreakLimits* lim, uint64_t* id);
typedef MovResult (*MovObjCmdFn)(void* h, const MovCmdSourceInfo* info, const char* name, uint64_t* id);
typedef MovResult (*MovAxsAddToCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, const char* other,
                                      uint8_t buffered, uint64_t* id);
typedef MovResult (*MovAxsProbeCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis, const char* source,
                                      uint32_t index, const MovProbeData* data, uint64_t* id);
typedef MovResult (*MovAxsProbeAbortCmdFn)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                           const char* source, uint32_t index, uint64_t* id);
typedef MovResult (*MovGenericCmdFn)(void* h, const MovCmdSourceInfo* info, const char* name,
                                     const MovCmdTypeID* type, const MovContainer* data, uint8_t buffered,
                                     uint64_t* id);
typedef MovResult (*MovGenericCmdOptionFn)(void* h, const MovCmdSourceInfo* info, const char* name,
                                           const MovCmdTypeID* type, int32_t perm, const MovContainer* data);
typedef MovResult (*MovSetErrorLevelFn)(void* h, const MovCmdSourceInfo* info, const char* name, int32_t level,
                                        uint64_t* id);
typedef MovResult (*MovSetFactorFn)(void* h, const MovCmdSourceInfo* info, const char* name, double factor,
                                    uint64_t* id);
typedef MovResult (*MovObjFlagCmdFn)(void* h, const MovCmdSourceInfo* info, const char* name, uint8_t flag,
                                     uint64_t* id);
typedef MovResult (*MovKinGroupCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                      uint64_t* id);
typedef MovResult (*MovKinMoveCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                     const double* targets, int32_t cos, const MovDynamicLimits* lim,
                                     uint8_t buffered, uint64_t* id);
typedef MovResult (*MovKinMoveDirectCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                           const double* targets, int32_t cos, uint8_t buffered, uint64_t* id);
typedef MovResult (*MovKinMoveCmdExFn)(void* h, const MovCmdSourceInfo* info, const char* kin,
                                       const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                       const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
typedef MovResult (*MovKinJogCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                    const double* dirs, int32_t cos, double incr, const MovDynamicLimits* lim,
                                    uint64_t* id);
typedef MovResult (*MovKinBrakeCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t brakeLimit,
                                      uint64_t* id);
typedef MovResult (*MovKinContourCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t isStart,
                                        uint32_t prepCmds, uint64_t* id);
typedef MovResult (*MovKinMove3DCircleCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin,
                                             const MovCmdKinPosePair* pairs, uint32_t count,
                                             const MovCmdCircleDataPair* circle, uint32_t circleCount, int32_t cos,
                                             const MovDynamicLimits* lim, uint8_t allowInvalidMeanings, uint64_t* id);
typedef MovResult (*MovKinMove2DCircleCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin,
                                             uint32_t type, const MovCmdKinPosePair* pairs, uint32_t count,
                                             const MovCmdCircleDataPair* circle, uint32_t circleCount,
                                             const MovDynamicLimits* lim, uint64_t* id);
typedef MovResult (*MovKinPathSmoothCmdFn)(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t on,
                                           double tolerance, uint32_t value, uint32_t rounding, uint64_t* id);
/* Options: the duration comes before the kinematics name. */
typedef MovResult (*MovKinBlendFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                                   double d2);
typedef MovResult (*MovKinNamedOptFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                      const char* setName);
typedef MovResult (*MovKinContMotionFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin);
typedef MovResult (*MovKinAxsDynLimFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                       const char* axis, const MovDynamicLimits* lim);
typedef MovResult (*MovKinPolyTransFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                       double d1, double d2, double d3, uint32_t mode);
typedef MovResult (*MovKinEnumOptFn)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                     uint32_t value);

/* An extension's own slot: its function type is specified with the extension. */
typedef void* MovExtSlot;

#define MOTION_CMD_IF_WORDS 171

struct MotionCmdIfT {
  void* handle;                                      /* 0 */
  MovKinGroupCmdFn kinGroupCmd;                      /* 1 */
  void* reserved2;                                   /* 2 */
  MovKinJogCmdFn kinJogCmd;                          /* 3 */
  MovObjCmdFn kinResetCmd;                           /* 4 */
  MovObjCmdFn kinAbortCmd;                           /* 5 */
  MovObjCmdFn kinInterruptCmd;                       /* 6 */
  MovObjCmdFn kinContinueCmd;                        /* 7 */
  MovAxsPosCmdFn axsPosCmd;                          /* 8 */
  MovAxsJogCmdFn axsJogCmd;                          /* 9 */
  MovAxsFlagCmdFn axsPowerCmd;                       /* 10 */
  MovAxsBrakeCmdFn axsAbortCmd;                      /* 11 */
  MovObjCmdFn axsResetCmd;                           /* 12 */
  MovAxsAddToCmdFn axsAddToKinCmd;                   /* 13 */
  MovObjCmdFn axsRemoveFromKinCmd;                   /* 14 */
  MovAxsAddToCmdFn axsAddToGantryCmd;                /* 15 */
  MovObjCmdFn axsRemoveFromGantryCmd;                /* 16 */
  MovObjCmdFn axsInterruptCmd;                       /* 17 */
  MovObjCmdFn axsContinueCmd;                        /* 18 */
  MovGenericCmdFn genericCmd;                        /* 19 */
  MovKinBlendFn kinBlend;                            /* 20 */
  MovKinNamedOptFn kinPCS;                           /* 21 */
  MovKinNamedOptFn kinPCSTool;                       /* 22 */
  MovSetErrorLevelFn setErrorLevel;                  /* 23 */
  MovSetFactorFn setOverride;                        /* 24 */
  void* reserved25;                                  /* 25 */
  MovKinNamedOptFn kinMCS;                           /* 26 */
  MovGenericCmdOptionFn genericCmdOption;            /* 27 */
  MovKinNamedOptFn kinSafeArea;                      /* 28 */
  MovKinContMotionFn kinContMotion;                  /* 29 */
  MovKinAxsDynLimFn kinAxsDynLim;                    /* 30 */
  void* reserved31;                                  /* 31 */
  MovSetFactorFn setAccOverride;                     /* 32 */
  MovKinMoveCmdFn kinMoveCmd;                        /* 33 */
  MovKinMoveDirectCmdFn kinMoveDirectCmd;            /* 34 */
  MovKinMoveCmdFn kinMoveDirectAsyncCmd;             /* 35 */
  MovExtSlot axsFixedStopCmd;                        /* 36 drive commands */
  MovExtSlot axsResetFixedStopCmd;                   /* 37 drive commands */
  MovExtSlot axsSetAbsPosCmd;                        /* 38 drive commands */
  MovExtSlot waitPrepareCmd;                         /* 39 drive commands */
  MovObjFlagCmdFn setCmdStreaming;                   /* 40 */
  MovExtSlot axsHomingCmd;                           /* 41 drive commands */
  MovKinPolyTransFn kinPolyTrans;                    /* 42 */
  MovExtSlot resetSignalCmd;                         /* 43 motion signals */
  MovExtSlot setSignalCmd;                           /* 44 motion signals */
  MovExtSlot setSignalCmdOpt;                        /* 45 motion signals */
  MovExtSlot waitForSignalCmd;                       /* 46 motion signals */
  MovExtSlot joinCmd;                                /* 47 motion signals */
  MovExtSlot cyclicSetPointCmd;                      /* 48 drive commands */
  MovExtSlot axsGearInPosCmd;                        /* 49 synchronised motion */
  MovExtSlot axsGearInVelCmd;                        /* 50 synchronised motion */
  void* reserved51;                                  /* 51 */
  void* reserved52;                                  /* 52 */
  void* reserved53;                                  /* 53 */
  MovExtSlot axsSyncPosCmdGeneric;                   /* 54 synchronised motion */
  MovExtSlot axsSyncVelCmdGeneric;                   /* 55 synchronised motion */
  void* reserved56;                                  /* 56 */
  MovAxsVelCmdFn axsVelocityCmd;                     /* 57 */
  MovExtSlot axsCtrlBasedHomingCmd;                  /* 58 drive commands */
  MovExtSlot axsCtrlBasedHomingGantryCmd;            /* 59 drive commands */
  MovKinContourCmdFn kinContourCmd;                  /* 60 */
  MovKinBrakeCmdFn kinAbortCmdEx;                    /* 61 */
  MovKinBrakeCmdFn kinInterruptCmdEx;                /* 62 */
  MovKinEnumOptFn kinFeedGroup;                      /* 63 */
  MovAxsProbeCmdFn axsProbeCmd;                      /* 64 */
  MovAxsProbeAbortCmdFn axsProbeAbortCmd;            /* 65 */
  MovExtSlot axsGearInPosCmdEx;                      /* 66 synchronised motion */
  MovExtSlot axsSetIpoPosFromActPos;                 /* 67 drive commands */
  MovExtSlot axsGearInVelCmdEx;                      /* 68 synchronised motion */
  MovExtSlot axsFlexprofileCmd;                      /* 69 synchronised motion */
  MovExtSlot axsFlexprofileCmdEx;                    /* 70 synchronised motion */
  void* reserved71[100];                             /* 71 to 170 */
};

#define MOTION_CMD_IF2_GENERAL_SLOTS 62
#define MOTION_CMD_IF2_AXS_SLOTS 89
#define MOTION_CMD_IF2_SPARE_SLOTS 20
#define MOTION_CMD_IF2_KIN_SLOTS 36
#define MOTION_CMD_IF2_KIN_OPT_SLOTS 64
#define MOTION_CMD_IF2_WORDS 16

struct MotionCmdIf2GeneralT {
  MovGenericCmdFn genericCmd;               /* 0 */
  MovGenericCmdOptionFn genericCmdOption;   /* 1 */
  MovSetErrorLevelFn setErrorLevel;         /* 2 */
  MovSetFactorFn setOverride;               /* 3 */
  MovSetFactorFn setAccOverride;            /* 4 */
  MovExtSlot waitPrepareCmd;                /* 5 drive commands */
  MovExtSlot resetSignalCmd;                /* 6 motion signals */
  MovExtSlot setSignalCmd;                  /* 7 motion signals */
  MovExtSlot setSignalCmdOpt;               /* 8 motion signals */
  MovExtSlot waitForSignalCmd;              /* 9 motion signals */
  MovExtSlot joinCmd;                       /* 10 motion signals */
  MovExtSlot waitForSignalResetCmd;         /* 11 motion signals */
  MovObjFlagCmdFn forceOverrideTo100Percent;    /* 12 */
  MovObjFlagCmdFn forceAccOverrideTo100Percent; /* 13 */
  void* reserved14[48];                     /* 14 to 61 */
};

struct MotionCmdIf2AxsT {
  MovAxsPosCmdFn axsPosCmd;                 /* 0 */
  MovAxsVelCmdFn axsVelocityCmd;            /* 1 */
  MovAxsJogCmdFn axsJogCmd;                 /* 2 */
  MovAxsFlagCmdFn axsPowerCmd;              /* 3 */
  MovAxsBrakeCmdFn axsAbortCmd;             /* 4 */
  MovObjCmdFn axsResetCmd;                  /* 5 */
  MovAxsAddToCmdFn axsAddToKinCmd;          /* 6 */
  MovObjCmdFn axsRemoveFromKinCmd;          /* 7 */
  MovAxsAddToCmdFn axsAddToGantryCmd;       /* 8 */
  MovObjCmdFn axsRemoveFromGantryCmd;       /* 9 */
  MovObjCmdFn axsInterruptCmd;              /* 10 */
  MovObjCmdFn axsContinueCmd;               /* 11 */
  MovExtSlot axsFixedStopCmd;               /* 12 drive commands */
  MovExtSlot axsResetFixedStopCmd;          /* 13 drive commands */
  MovExtSlot axsSetAbsPosCmd;               /* 14 drive commands */
  MovExtSlot axsHomingCmd;                  /* 15 drive commands */
  MovExtSlot axsSetIpoPosFromActPos;        /* 16 drive commands */
  MovExtSlot axsCtrlBasedHomingCmd;         /* 17 drive commands */
  MovExtSlot axsCtrlBasedHomingGantryCmd;   /* 18 drive commands */
  MovAxsProbeCmdFn axsProbeCmd;             /* 19 */
  MovAxsProbeAbortCmdFn axsProbeAbortCmd;   /* 20 */
  MovExtSlot cyclicSetPointCmd;             /* 21 drive commands */
  MovExtSlot axsGearInPosCmdEx;             /* 22 synchronised motion */
  MovExtSlot axsGearInPosCmd;               /* 23 */
  MovExtSlot axsGearInVelCmdEx;             /* 24 */
  MovExtSlot axsGearInVelCmd;               /* 25 */
  MovExtSlot axsSyncPosCmdGeneric;          /* 26 */
  MovExtSlot axsSyncVelCmdGeneric;          /* 27 */
  MovExtSlot axsFlexprofileCmdEx;           /* 28 */
  MovExtSlot axsFlexprofileCmd;             /* 29 */
  MovAxsPosCmdExFn axsPosCmdEx;             /* 30 */
  MovExtSlot axsProbeCmdEx;                 /* 31 drive commands */
  MovExtSlot axsProbeAbortCmdEx;            /* 32 drive commands */
  MovAxsStopCmdFn axsStopCmd;               /* 33 */
  MovExtSlot axsCamInCmd;                   /* 34 synchronised motion */
  MovExtSlot axsCamInCmdEx;                 /* 35 synchronised motion */
  MovAxsTorqueCmdFn axsTorqueCmd;           /* 36 */
  MovExtSlot axsFlexprofileCmdEx2;          /* 37 synchronised motion */
  MovExtSlot axsFlexprofileCmd2;            /* 38 synchronised motion */
  void* reserved39[50];                     /* 39 to 88 */
};

struct MotionCmdIf2SpareT {
  void* reserved[MOTION_CMD_IF2_SPARE_SLOTS];
};

struct MotionCmdIf2KinT {
  MovKinGroupCmdFn kinGroupCmd;                  /* 0 */
  MovKinMoveCmdFn kinMoveCmd;                    /* 1 */
  MovKinJogCmdFn kinJogCmd;                      /* 2 */
  MovObjCmdFn kinResetCmd;                       /* 3 */
  MovKinMoveDirectCmdFn kinMoveDirectCmd;        /* 4 */
  MovKinMoveCmdFn kinMoveDirectAsyncCmd;         /* 5 */
  MovKinContourCmdFn kinContourCmd;              /* 6 */
  MovKinBrakeCmdFn kinAbortCmdEx;                /* 7 */
  MovKinBrakeCmdFn kinInterruptCmdEx;            /* 8 */
  MovObjCmdFn kinContinueCmd;                    /* 9 */
  MovKinMove3DCircleCmdFn kinMove3DCircleCmd;    /* 10 */
  MovKinMoveCmdExFn kinMoveCmdEx;                /* 11 */
  MovKinMoveCmdExFn kinMoveDirectCmdEx;          /* 12 */
  MovKinMoveCmdExFn kinMoveDirectAsyncCmdEx;     /* 13 */
  MovKinMove2DCircleCmdFn kinMove2DCircleCmd;    /* 14 */
  MovExtSlot kinMoveToPointLin;                  /* 15 robotics */
  MovExtSlot kinMoveToPointDirect;               /* 16 robotics */
  void* reserved17;                              /* 17 */
  MovKinPathSmoothCmdFn kinPathSmoothCmd;        /* 18 */
  void* reserved19[17];                          /* 19 to 35 */
};

struct MotionCmdIf2KinOptT {
  MovKinBlendFn kinBlend;                  /* 0 */
  MovKinNamedOptFn kinPCS;                 /* 1 */
  MovKinNamedOptFn kinPCSTool;             /* 2 */
  MovKinNamedOptFn kinMCS;                 /* 3 */
  MovKinNamedOptFn kinSafeArea;            /* 4 */
  MovKinContMotionFn kinContMotion;        /* 5 */
  MovKinAxsDynLimFn kinAxsDynLim;          /* 6 */
  MovKinPolyTransFn kinPolyTrans;          /* 7 */
  MovKinEnumOptFn kinFeedGroup;            /* 8 */
  MovKinEnumOptFn kinActivePlane;          /* 9 */
  MovKinNamedOptFn kinToolLengths;         /* 10 */
  MovExtSlot kinSwitchOnPathCmdOpt;        /* 11 motion signals */
  MovExtSlot kinBeltSync;                  /* 12 robotics */
  MovExtSlot kinSafeAreaExecCmdOpt;        /* 13 robotics */
  void* reserved14[50];                    /* 14 to 63 */
};

struct MotionCmdIf2T {
  void* handle;                            /* 0 */
  struct MotionCmdIf2GeneralT* general;    /* 1 */
  struct MotionCmdIf2AxsT* axs;            /* 2 */
  struct MotionCmdIf2SpareT* spare;        /* 3 */
  struct MotionCmdIf2KinT* kin;            /* 4 */
  struct MotionCmdIf2KinOptT* kinOpt;      /* 5 */
  void* reserved6[10];                     /* 6 to 15 */
};

/* Which table a slot index of MovCmdIfSlotWord counts in. */
enum MovCmdIfTable {
  MOV_CMD_IF_FLAT = 0,
  MOV_CMD_IF2_GENERAL = 1,
  MOV_CMD_IF2_AXS = 2,
  MOV_CMD_IF2_SPARE = 3,
  MOV_CMD_IF2_KIN = 4,
  MOV_CMD_IF2_KIN_OPT = 5
};

/* The word of slot `slot` of table `table` in the tables a consumer holds;
 * null when that table is not there or the slot lies beyond it. */
static inline void** MovCmdIfSlotWord(struct MotionCmdIfT* flat, struct MotionCmdIf2T* two, int32_t table,
                                      uint32_t slot) {
  void** words = NULL;
  uint32_t count = 0;
  switch (table) {
    case MOV_CMD_IF_FLAT:
      words = (void**)flat;
      count = MOTION_CMD_IF_WORDS;
      break;
    case MOV_CMD_IF2_GENERAL:
      words = two != NULL ? (void**)two->general : NULL;
      count = MOTION_CMD_IF2_GENERAL_SLOTS;
      break;
    case MOV_CMD_IF2_AXS:
      words = two != NULL ? (void**)two->axs : NULL;
      count = MOTION_CMD_IF2_AXS_SLOTS;
      break;
    case MOV_CMD_IF2_SPARE:
      words = two != NULL ? (void**)two->spare : NULL;
      count = MOTION_CMD_IF2_SPARE_SLOTS;
      break;
    case MOV_CMD_IF2_KIN:
      words = two != NULL ? (void**)two->kin : NULL;
      count = MOTION_CMD_IF2_KIN_SLOTS;
      break;
    case MOV_CMD_IF2_KIN_OPT:
      words = two != NULL ? (void**)two->kinOpt : NULL;
      count = MOTION_CMD_IF2_KIN_OPT_SLOTS;
      break;
    default:
      break;
  }
  return words != NULL && slot < count ? &words[slot] : NULL;
}

/* An extension writes its own function into its slot (null clears it) with
 * one release store of the aligned word: a task calling through the slot at
 * the same time sees the old or the new function, never a torn pointer. */
static inline void MovWriteSlot(void** word, void* fn) {
  if (word != NULL) {
    __atomic_store_n(word, fn, __ATOMIC_RELEASE);
  }
}

/* The kernel's functions, exported by name as well. */
MovResult MOV_KERNEL_AxsPosCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, double target,
                               const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_AxsPosCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type,
                                 double target, const MovDynamicLimits* lim, uint32_t dir, uint8_t buffered,
                                 uint64_t* id);
MovResult MOV_KERNEL_AxsVelocityCmd(void* h, const MovCmdSourceInfo* info, const char* axis, double targetVel,
                                    const MovDynamicLimits* lim, uint8_t driveVelMode, uint8_t buffered,
                                    uint64_t* id);
MovResult MOV_KERNEL_AxsJogCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, uint32_t dir,
                               double incr, const MovDynamicLimits* lim, uint64_t* id);
MovResult MOV_KERNEL_AxsTorqueCmd(void* h, const MovCmdSourceInfo* info, const char* axis, double targetTrq,
                                  double trqRamp, const MovDynamicLimits* lim, uint64_t* id);
MovResult MOV_KERNEL_AxsPowerCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t switchOn,
                                 uint64_t* id);
MovResult MOV_KERNEL_AxsAbortCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                 const MovDynamicBreakLimits* lim, uint64_t* id);
MovResult MOV_KERNEL_AxsStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t doStop,
                                const MovDynamicBreakLimits* lim, uint64_t* id);
MovResult MOV_KERNEL_AxsResetCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id);
MovResult MOV_KERNEL_AxsInterruptCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id);
MovResult MOV_KERNEL_AxsContinueCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id);
MovResult MOV_KERNEL_AxsAddToKinCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* kin,
                                    uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_AxsRemoveFromKinCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id);
MovResult MOV_KERNEL_AxsAddToGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* master,
                                       uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_AxsRemoveFromGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id);
MovResult MOV_KERNEL_AxsProbeCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* source,
                                 uint32_t index, const MovProbeData* data, uint64_t* id);
MovResult MOV_KERNEL_AxsProbeAbortCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* source,
                                      uint32_t index, uint64_t* id);
MovResult MOV_KERNEL_GenericCmd(void* h, const MovCmdSourceInfo* info, const char* name, const MovCmdTypeID* type,
                                const MovContainer* data, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_GenericCmdOption(void* h, const MovCmdSourceInfo* info, const char* name,
                                      const MovCmdTypeID* type, int32_t perm, const MovContainer* data);
MovResult MOV_KERNEL_SetErrorLevel(void* h, const MovCmdSourceInfo* info, const char* name, int32_t level,
                                   uint64_t* id);
MovResult MOV_KERNEL_SetOverride(void* h, const MovCmdSourceInfo* info, const char* name, double factor,
                                 uint64_t* id);
MovResult MOV_KERNEL_SetAccOverride(void* h, const MovCmdSourceInfo* info, const char* name, double factor,
                                    uint64_t* id);
MovResult MOV_KERNEL_ForceOverrideTo100Percent(void* h, const MovCmdSourceInfo* info, const char* name,
                                               uint8_t force, uint64_t* id);
MovResult MOV_KERNEL_ForceAccOverrideTo100Percent(void* h, const MovCmdSourceInfo* info, const char* name,
                                                  uint8_t force, uint64_t* id);
MovResult MOV_KERNEL_SetCmdStreaming(void* h, const MovCmdSourceInfo* info, const char* name, uint8_t on,
                                     uint64_t* id);
MovResult MOV_KERNEL_KinGroupCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                 uint64_t* id);
MovResult MOV_KERNEL_KinMoveCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                const double* targets, int32_t cos, const MovDynamicLimits* lim, uint8_t buffered,
                                uint64_t* id);
MovResult MOV_KERNEL_KinMoveDirectCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                      const double* targets, int32_t cos, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_KinMoveDirectAsyncCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                           const double* targets, int32_t cos, const MovDynamicLimits* lim,
                                           uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_KinMoveCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                  const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                  const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_KinMoveDirectCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                        const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                        const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_KinMoveDirectAsyncCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                             const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                             const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
MovResult MOV_KERNEL_KinJogCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                               const double* dirs, int32_t cos, double incr, const MovDynamicLimits* lim,
                               uint64_t* id);
MovResult MOV_KERNEL_KinResetCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id);
MovResult MOV_KERNEL_KinAbortCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id);
MovResult MOV_KERNEL_KinAbortCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t brakeLimit,
                                   uint64_t* id);
MovResult MOV_KERNEL_KinInterruptCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id);
MovResult MOV_KERNEL_KinInterruptCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t brakeLimit,
                                       uint64_t* id);
MovResult MOV_KERNEL_KinContinueCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id);
MovResult MOV_KERNEL_KinContourCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t isStart,
                                   uint32_t prepCmds, uint64_t* id);
MovResult MOV_KERNEL_KinMove3DCircleCmd(void* h, const MovCmdSourceInfo* info, const char* kin,
                                        const MovCmdKinPosePair* pairs, uint32_t count,
                                        const MovCmdCircleDataPair* circle, uint32_t circleCount, int32_t cos,
                                        const MovDynamicLimits* lim, uint8_t allowInvalidMeanings, uint64_t* id);
MovResult MOV_KERNEL_KinMove2DCircleCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                        const MovCmdKinPosePair* pairs, uint32_t count,
                                        const MovCmdCircleDataPair* circle, uint32_t circleCount,
                                        const MovDynamicLimits* lim, uint64_t* id);
MovResult MOV_KERNEL_KinPathSmoothCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t on,
                                      double tolerance, uint32_t value, uint32_t rounding, uint64_t* id);
MovResult MOV_KERNEL_KinBlend(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                              double d2);
MovResult MOV_KERNEL_KinPCS(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                            const char* setName);
MovResult MOV_KERNEL_KinPCSTool(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                const char* setName);
MovResult MOV_KERNEL_KinMCS(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                            const char* setName);
MovResult MOV_KERNEL_KinSafeArea(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                 const char* zone);
MovResult MOV_KERNEL_KinContMotion(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin);
MovResult MOV_KERNEL_KinAxsDynLim(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                  const char* axis, const MovDynamicLimits* lim);
MovResult MOV_KERNEL_KinPolyTrans(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                                  double d2, double d3, uint32_t mode);
MovResult MOV_KERNEL_KinFeedGroup(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                  uint32_t group);
MovResult MOV_KERNEL_KinActivePlane(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                    uint32_t plane);
MovResult MOV_KERNEL_KinToolLengths(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                    const char* setName);

#ifdef __cplusplus
}
#endif

#endif
