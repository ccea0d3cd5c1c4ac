/* The command tables compiled as C: every named slot at the word the
 * table's layout gives it, the tables' sizes, and the kernel's functions
 * reachable with C linkage. */
#include <stddef.h>
#include <stdio.h>

#include "motion/core/bundle_if/motion_cmd_if_c.h"

/* Compares the layout a C compiler gives the command tables with word numbers written out by hand.
   Each row of cases pairs an offset fixed at compile time with the word expected there;
   movCmdIfLayoutCheck walks the rows, then compares whole table sizes, and hands back a failure
   count with one message. The remaining functions give a caller the number of rows and the
   addresses of two kernel functions as C code sees them. Nothing here calls through a table or
   needs one to exist, and the functions can be called in any order. */
struct SlotCase {
  /* A string literal made by SLOT, used only to name the slot in a failure message. */
  const char* name;
  /* In bytes, as offsetof gives it, while slot below counts words; the two can be compared only
     after scaling by the pointer size. */
  size_t offset;
  /* Counted from the start of the row's own table, so numbering restarts with each struct:
     genericCmd is 19 in MotionCmdIfT but 0 in MotionCmdIf2GeneralT. */
  size_t slot;
};

/* With 8-byte pointers, SLOT(MotionCmdIfT, kinJogCmd, 3) becomes {"MotionCmdIfT.kinJogCmd", 24, 3}
   when the layout is right. T is given without the struct keyword because the macro adds it, and a
   renamed or removed member stops the build instead of failing at run time. */
#define SLOT(T, f, n) {#T "." #f, offsetof(struct T, f), n}

/* The last argument is typed in rather than derived from the struct, which is what gives the
   comparison its worth: taking it from the header would make the check agree with itself. Moving a
   member in the header therefore fails here until its row is changed too. */
static const struct SlotCase cases[] = {
    SLOT(MotionCmdIfT, handle, 0),
    SLOT(MotionCmdIfT, kinGroupCmd, 1),
    SLOT(MotionCmdIfT, reserved2, 2),
    SLOT(MotionCmdIfT, kinJogCmd, 3),
    SLOT(MotionCmdIfT, kinResetCmd, 4),
    SLOT(MotionCmdIfT, kinAbortCmd, 5),
    SLOT(MotionCmdIfT, kinInterruptCmd, 6),
    SLOT(MotionCmdIfT, kinContinueCmd, 7),
    SLOT(MotionCmdIfT, axsPosCmd, 8),
    SLOT(MotionCmdIfT, axsJogCmd, 9),
    SLOT(MotionCmdIfT, axsPowerCmd, 10),
    SLOT(MotionCmdIfT, axsAbortCmd, 11),
    SLOT(MotionCmdIfT, axsResetCmd, 12),
    SLOT(MotionCmdIfT, axsAddToKinCmd, 13),
    SLOT(MotionCmdIfT, axsRemoveFromKinCmd, 14),
    SLOT(MotionCmdIfT, axsAddToGantryCmd, 15),
    SLOT(MotionCmdIfT, axsRemoveFromGantryCmd, 16),
    SLOT(MotionCmdIfT, axsInterruptCmd, 17),
    SLOT(MotionCmdIfT, axsContinueCmd, 18),
    SLOT(MotionCmdIfT, genericCmd, 19),
    SLOT(MotionCmdIfT, kinBlend, 20),
    SLOT(MotionCmdIfT, kinPCS, 21),
    SLOT(MotionCmdIfT, kinPCSTool, 22),
    SLOT(MotionCmdIfT, setErrorLevel, 23),
    SLOT(MotionCmdIfT, setOverride, 24),
    SLOT(MotionCmdIfT, reserved25, 25),
    SLOT(MotionCmdIfT, kinMCS, 26),
    SLOT(MotionCmdIfT, genericCmdOption, 27),
    SLOT(MotionCmdIfT, kinSafeArea, 28),
    SLOT(MotionCmdIfT, kinContMotion, 29),
    SLOT(MotionCmdIfT, kinAxsDynLim, 30),
    SLOT(MotionCmdIfT, reserved31, 31),
    SLOT(MotionCmdIfT, setAccOverride, 32),
    SLOT(MotionCmdIfT, kinMoveCmd, 33),
    SLOT(MotionCmdIfT, kinMoveDirectCmd, 34),
    SLOT(MotionCmdIfT, kinMoveDirectAsyncCmd, 35),
    SLOT(MotionCmdIfT, axsFixedStopCmd, 36),
    SLOT(MotionCmdIfT, axsResetFixedStopCmd, 37),
    SLOT(MotionCmdIfT, axsSetAbsPosCmd, 38),
    SLOT(MotionCmdIfT, waitPrepareCmd, 39),
    SLOT(MotionCmdIfT, setCmdStreaming, 40),
    SLOT(MotionCmdIfT, axsHomingCmd, 41),
    SLOT(MotionCmdIfT, kinPolyTrans, 42),
    SLOT(MotionCmdIfT, resetSignalCmd, 43),
    SLOT(MotionCmdIfT, setSignalCmd, 44),
    SLOT(MotionCmdIfT, setSignalCmdOpt, 45),
    SLOT(MotionCmdIfT, waitForSignalCmd, 46),
    SLOT(MotionCmdIfT, joinCmd, 47),
    SLOT(MotionCmdIfT, cyclicSetPointCmd, 48),
    SLOT(MotionCmdIfT, axsGearInPosCmd, 49),
    SLOT(MotionCmdIfT, axsGearInVelCmd, 50),
    SLOT(MotionCmdIfT, reserved51, 51),
    SLOT(MotionCmdIfT, reserved52, 52),
    SLOT(MotionCmdIfT, reserved53, 53),
    SLOT(MotionCmdIfT, axsSyncPosCmdGeneric, 54),
    SLOT(MotionCmdIfT, axsSyncVelCmdGeneric, 55),
    SLOT(MotionCmdIfT, reserved56, 56),
    SLOT(MotionCmdIfT, axsVelocityCmd, 57),
    SLOT(MotionCmdIfT, axsCtrlBasedHomingCmd, 58),
    SLOT(MotionCmdIfT, axsCtrlBasedHomingGantryCmd, 59),
    SLOT(MotionCmdIfT, kinContourCmd, 60),
    SLOT(MotionCmdIfT, kinAbortCmdEx, 61),
    SLOT(MotionCmdIfT, kinInterruptCmdEx, 62),
    SLOT(MotionCmdIfT, kinFeedGroup, 63),
    SLOT(MotionCmdIfT, axsProbeCmd, 64),
    SLOT(MotionCmdIfT, axsProbeAbortCmd, 65),
    SLOT(MotionCmdIfT, axsGearInPosCmdEx, 66),
    SLOT(MotionCmdIfT, axsSetIpoPosFromActPos, 67),
    SLOT(MotionCmdIfT, axsGearInVelCmdEx, 68),
    SLOT(MotionCmdIfT, axsFlexprofileCmd, 69),
    SLOT(MotionCmdIfT, axsFlexprofileCmdEx, 70),
    SLOT(MotionCmdIfT, reserved71, 71),
    SLOT(MotionCmdIf2GeneralT, genericCmd, 0),
    SLOT(MotionCmdIf2GeneralT, genericCmdOption, 1),
    SLOT(MotionCmdIf2GeneralT, setErrorLevel, 2),
    SLOT(MotionCmdIf2GeneralT, setOverride, 3),
    SLOT(MotionCmdIf2GeneralT, setAccOverride, 4),
    SLOT(MotionCmdIf2GeneralT, waitPrepareCmd, 5),
    SLOT(MotionCmdIf2GeneralT, resetSignalCmd, 6),
    SLOT(MotionCmdIf2GeneralT, setSignalCmd, 7),
    SLOT(MotionCmdIf2GeneralT, setSignalCmdOpt, 8),
    SLOT(MotionCmdIf2GeneralT, waitForSignalCmd, 9),
    SLOT(MotionCmdIf2GeneralT, joinCmd, 10),
    SLOT(MotionCmdIf2GeneralT, waitForSignalResetCmd, 11),
    SLOT(MotionCmdIf2GeneralT, forceOverrideTo100Percent, 12),
    SLOT(MotionCmdIf2GeneralT, forceAccOverrideTo100Percent, 13),
    SLOT(MotionCmdIf2GeneralT, reserved14, 14),
    SLOT(MotionCmdIf2AxsT, axsPosCmd, 0),
    SLOT(MotionCmdIf2AxsT, axsVelocityCmd, 1),
    SLOT(MotionCmdIf2AxsT, axsJogCmd, 2),
    SLOT(MotionCmdIf2AxsT, axsPowerCmd, 3),
    SLOT(MotionCmdIf2AxsT, axsAbortCmd, 4),
    SLOT(MotionCmdIf2AxsT, axsResetCmd, 5),
    SLOT(MotionCmdIf2AxsT, axsAddToKinCmd, 6),
    SLOT(MotionCmdIf2AxsT, axsRemoveFromKinCmd, 7),
    SLOT(MotionCmdIf2AxsT, axsAddToGantryCmd, 8),
    SLOT(MotionCmdIf2AxsT, axsRemoveFromGantryCmd, 9),
    SLOT(MotionCmdIf2AxsT, axsInterruptCmd, 10),
    SLOT(MotionCmdIf2AxsT, axsContinueCmd, 11),
    SLOT(MotionCmdIf2AxsT, axsFixedStopCmd, 12),
    SLOT(MotionCmdIf2AxsT, axsResetFixedStopCmd, 13),
    SLOT(MotionCmdIf2AxsT, axsSetAbsPosCmd, 14),
    SLOT(MotionCmdIf2AxsT, axsHomingCmd, 15),
    SLOT(MotionCmdIf2AxsT, axsSetIpoPosFromActPos, 16),
    SLOT(MotionCmdIf2AxsT, axsCtrlBasedHomingCmd, 17),
    SLOT(MotionCmdIf2AxsT, axsCtrlBasedHomingGantryCmd, 18),
    SLOT(MotionCmdIf2AxsT, axsProbeCmd, 19),
    SLOT(MotionCmdIf2AxsT, axsProbeAbortCmd, 20),
    SLOT(MotionCmdIf2AxsT, cyclicSetPointCmd, 21),
    SLOT(MotionCmdIf2AxsT, axsGearInPosCmdEx, 22),
    SLOT(MotionCmdIf2AxsT, axsGearInPosCmd, 23),
    SLOT(MotionCmdIf2AxsT, axsGearInVelCmdEx, 24),
    SLOT(MotionCmdIf2AxsT, axsGearInVelCmd, 25),
    SLOT(MotionCmdIf2AxsT, axsSyncPosCmdGeneric, 26),
    SLOT(MotionCmdIf2AxsT, axsSyncVelCmdGeneric, 27),
    SLOT(MotionCmdIf2AxsT, axsFlexprofileCmdEx, 28),
    SLOT(MotionCmdIf2AxsT, axsFlexprofileCmd, 29),
    SLOT(MotionCmdIf2AxsT, axsPosCmdEx, 30),
    SLOT(MotionCmdIf2AxsT, axsProbeCmdEx, 31),
    SLOT(MotionCmdIf2AxsT, axsProbeAbortCmdEx, 32),
    SLOT(MotionCmdIf2AxsT, axsStopCmd, 33),
    SLOT(MotionCmdIf2AxsT, axsCamInCmd, 34),
    SLOT(MotionCmdIf2AxsT, axsCamInCmdEx, 35),
    SLOT(MotionCmdIf2AxsT, axsTorqueCmd, 36),
    SLOT(MotionCmdIf2AxsT, axsFlexprofileCmdEx2, 37),
    SLOT(MotionCmdIf2AxsT, axsFlexprofileCmd2, 38),
    SLOT(MotionCmdIf2AxsT, reserved39, 39),
    SLOT(MotionCmdIf2KinT, kinGroupCmd, 0),
    SLOT(MotionCmdIf2KinT, kinMoveCmd, 1),
    SLOT(MotionCmdIf2KinT, kinJogCmd, 2),
    SLOT(MotionCmdIf2KinT, kinResetCmd, 3),
    SLOT(MotionCmdIf2KinT, kinMoveDirectCmd, 4),
    SLOT(MotionCmdIf2KinT, kinMoveDirectAsyncCmd, 5),
    SLOT(MotionCmdIf2KinT, kinContourCmd, 6),
    SLOT(MotionCmdIf2KinT, kinAbortCmdEx, 7),
    SLOT(MotionCmdIf2KinT, kinInterruptCmdEx, 8),
    SLOT(MotionCmdIf2KinT, kinContinueCmd, 9),
    SLOT(MotionCmdIf2KinT, kinMove3DCircleCmd, 10),
    SLOT(MotionCmdIf2KinT, kinMoveCmdEx, 11),
    SLOT(MotionCmdIf2KinT, kinMoveDirectCmdEx, 12),
    SLOT(MotionCmdIf2KinT, kinMoveDirectAsyncCmdEx, 13),
    SLOT(MotionCmdIf2KinT, kinMove2DCircleCmd, 14),
    SLOT(MotionCmdIf2KinT, kinMoveToPointLin, 15),
    SLOT(MotionCmdIf2KinT, kinMoveToPointDirect, 16),
    SLOT(MotionCmdIf2KinT, reserved17, 17),
    SLOT(MotionCmdIf2KinT, kinPathSmoothCmd, 18),
    SLOT(MotionCmdIf2KinT, reserved19, 19),
    SLOT(MotionCmdIf2KinOptT, kinBlend, 0),
    SLOT(MotionCmdIf2KinOptT, kinPCS, 1),
    SLOT(MotionCmdIf2KinOptT, kinPCSTool, 2),
    SLOT(MotionCmdIf2KinOptT, kinMCS, 3),
    SLOT(MotionCmdIf2KinOptT, kinSafeArea, 4),
    SLOT(MotionCmdIf2KinOptT, kinContMotion, 5),
    SLOT(MotionCmdIf2KinOptT, kinAxsDynLim, 6),
    SLOT(MotionCmdIf2KinOptT, kinPolyTrans, 7),
    SLOT(MotionCmdIf2KinOptT, kinFeedGroup, 8),
    SLOT(MotionCmdIf2KinOptT, kinActivePlane, 9),
    SLOT(MotionCmdIf2KinOptT, kinToolLengths, 10),
    SLOT(MotionCmdIf2KinOptT, kinSwitchOnPathCmdOpt, 11),
    SLOT(MotionCmdIf2KinOptT, kinBeltSync, 12),
    SLOT(MotionCmdIf2KinOptT, kinSafeAreaExecCmdOpt, 13),
    SLOT(MotionCmdIf2KinOptT, reserved14, 14),
    SLOT(MotionCmdIf2T, handle, 0),
    SLOT(MotionCmdIf2T, reserved6, 6),
};

/* Returns the number of failed checks, 0 when all hold. The buffer must have room for at least one
   byte, since its first byte is written without looking at size. Each failure overwrites the text
   of the one before, so only the last is described however high the count. */
int movCmdIfLayoutCheck(char* failure, size_t size) {
  int failures = 0;
  size_t i;
  /* Leaves a terminated, empty string when nothing fails, so the caller can print the buffer in
     either case. */
  failure[0] = '\0';
  /* The bound comes from the array itself, so an added row is checked with no other change here. */
  for (i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    /* The slot is scaled up instead of the offset being divided down, because division would hide
       a misaligned member: with 8-byte pointers, offset 20 divided by 8 gives 2 and would pass for
       slot 2, whereas 20 against 16 fails. */
    if (cases[i].offset != cases[i].slot * sizeof(void*)) {
      ++failures;
      /* The casts match %lu, as size_t need not be unsigned long on every platform. snprintf cuts
         a long message to fit and still terminates it. */
      snprintf(failure, size, "%s at word %lu, expected %lu", cases[i].name,
               (unsigned long)(cases[i].offset / sizeof(void*)), (unsigned long)cases[i].slot);
    }
  }
  /* Offsets alone miss a member added behind the last listed one, since it moves nothing before
     it; the total size does change. The tests are joined, so several wrong sizes still add a
     single failure. */
  if (sizeof(struct MotionCmdIfT) != MOTION_CMD_IF_WORDS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2T) != MOTION_CMD_IF2_WORDS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2GeneralT) != MOTION_CMD_IF2_GENERAL_SLOTS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2AxsT) != MOTION_CMD_IF2_AXS_SLOTS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2SpareT) != MOTION_CMD_IF2_SPARE_SLOTS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2KinT) != MOTION_CMD_IF2_KIN_SLOTS * sizeof(void*) ||
      sizeof(struct MotionCmdIf2KinOptT) != MOTION_CMD_IF2_KIN_OPT_SLOTS * sizeof(void*)) {
    ++failures;
    /* Replaces any slot message from the loop, so a count above 1 with this text means that slots
       are misplaced as well. */
    snprintf(failure, size, "a table has the wrong number of words");
  }
  return failures;
}

/* The array is static, so code outside this file cannot take its size and has to ask here. */
size_t movCmdIfLayoutCaseCount(void) { return sizeof(cases) / sizeof(cases[0]); }

/* C callers reach the kernel's functions by name as well. */
MovAxsPosCmdFn movCmdIfPosCmdFromC(void) { return &MOV_KERNEL_AxsPosCmd; }
/* Returning the address through the table's function pointer type makes the compiler compare the
   declared signature with the slot's type, and makes the linker find the function under its plain
   C name. The function is not called; the C++ test compares this address with the one it sees
   itself. */
MovKinMoveCmdFn movCmdIfKinMoveFromC(void) { return &MOV_KERNEL_KinMoveCmd; }

