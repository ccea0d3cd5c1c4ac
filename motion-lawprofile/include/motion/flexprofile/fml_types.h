/* Records, enumerations and result codes of the motion-law library that C
 * callers share. Compiles as C and as C++. Enumerations are 32-bit words
 * with named values so that any value a caller hands over is representable
 * (the library answers unknown values with an error code). */
#ifndef MOTION_FLEXPROFILE_FML_TYPES_H
#define MOTION_FLEXPROFILE_FML_TYPES_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every library operation; negative (top bit set) means failure. */
typedef uint32_t FML_Result;

/* Successes */
#define K_FML_S_OK                            0x00A10001u /* done */
#define K_FML_S_NOTHING_TO_DO                 0x00A10002u /* nothing needed doing */
#define K_FML_S_PROFILE_NOT_ACTIVE            0x00A11004u /* profile not active */
#define K_FML_S_PROFILE_DONE                  0x00A1101Bu /* profile execution done */

/* General errors (no text) */
#define K_FML_E_UNEXPECTED                    0x80A10001u
#define K_FML_E_NOTIMPL                       0x80A10002u /* operation not provided by this law */
#define K_FML_E_OUTOFMEMORY                   0x80A10003u
#define K_FML_E_INVALIDARG                    0x80A10004u /* argument rejected, nothing changed */
#define K_FML_E_NOINTERFACE                   0x80A10005u
#define K_FML_E_POINTER                       0x80A10006u
#define K_FML_E_HANDLE                        0x80A10007u
#define K_FML_E_ABORT                         0x80A10008u
#define K_FML_E_FAIL                          0x80A10009u /* law could not be prepared or evaluated */
#define K_FML_E_ACCESSDENIED                  0x80A1000Au
#define K_FML_E_PENDING                       0x80A1000Bu

/* Profile, check, event and cam-table errors */
#define K_FML_E_ABSSTART_NOT_FOUND            0x80A11001u
#define K_FML_E_ABSSTART_NOT_UNIQUE           0x80A11002u
#define K_FML_E_STARTSEG_INVALID              0x80A11003u
#define K_FML_E_CURRENTSEG_INVALID            0x80A11005u
#define K_FML_E_CHECK_EMPTY                   0x80A11006u
#define K_FML_E_CHECK_RANGE_INVALID           0x80A11007u
#define K_FML_E_CHECK_BOUNDING_TYPE_INVALID   0x80A11008u
#define K_FML_E_CHECK_BOUNDING_VALUE_INVALID  0x80A11009u
#define K_FML_E_CHECK_GAIN_INVALID            0x80A1100Au
#define K_FML_E_CHECK_LAMBDA_INVALID          0x80A1100Bu
#define K_FML_E_CHECK_SLOPE_INVALID           0x80A1100Cu
#define K_FML_E_CHECK_TABLE_INVALID           0x80A1100Du
#define K_FML_E_CHECK_VEL_JUMP                0x80A1100Eu
#define K_FML_E_CHECK_ACC_JUMP                0x80A1100Fu
#define K_FML_E_CHECK_JRK_JUMP                0x80A11010u
#define K_FML_E_PROFILECHECK_INVALID          0x80A11011u
#define K_FML_E_MASTER_VEL_NEGATIVE           0x80A11013u
#define K_FML_E_CHECK_LIMIT_UNREACHABLE       0x80A11014u
#define K_FML_E_INVALID_MOTION_LAW            0x80A11015u
#define K_FML_E_INVALID_STEPMODE              0x80A11016u
#define K_FML_E_CHECK_INVALID_MASTER          0x80A11017u
#define K_FML_E_CHECK_INVALID_FLEXLAW_COMB    0x80A11018u
#define K_FML_E_CHECK_VELLIMIT_INVALID        0x80A11019u
#define K_FML_E_CHECK_ACCLIMIT_INVALID        0x80A1101Au
#define K_FML_E_PROFILE_ERROR                 0x80A1101Cu
#define K_FML_E_EVTCHECK_TRIGGER_INVALID      0x80A1101Du
#define K_FML_E_EVTCHECK_ACTION_INVALID       0x80A1101Eu
#define K_FML_E_EVTCHECK_SEG_NR_INVALID       0x80A1101Fu
#define K_FML_E_PROFILECHECK_SINGLE_INVALID   0x80A11020u
#define K_FML_E_PROFILECHECK_CYCLIC_INVALID   0x80A11021u
#define K_FML_E_CAMTABLE_COUNTER_OUT_OF_RANGE 0x80A11022u
#define K_FML_E_CAMTABLE_ALREADY_IN_USE       0x80A11023u
#define K_FML_E_CHECK_JRKLIMIT_INVALID        0x80A11024u
#define K_FML_E_CHECK_FLEXSEQUENCE_INVALID    0x80A11025u
#define K_FML_E_INVALID_MASTER_OFFSET         0x80A11026u
#define K_FML_E_SKIPPED_TOO_MUCH_STEPS        0x80A11027u
#define K_FML_E_CHECK_MASTER_INVALID          0x80A11028u
#define K_FML_E_CHECK_SHANNON_FAILED          0x80A11029u

#define FML_FAILED(r) (((uint32_t)(r) & 0x80000000u) != 0u)
#define FML_SUCCEEDED(r) (!FML_FAILED(r))

/* Which value of a law: position or a derivative by the master position. */
typedef uint32_t FML_Derivation;
enum {
  K_FML_DERIV_POSITION = 0,
  K_FML_DERIV_VELOCITY = 1,
  K_FML_DERIV_ACCELERATION = 2,
  K_FML_DERIV_JERK = 3,
  K_FML_DERIV_FOURTH = 4 /* only inside the inclined sine and reversal laws */
};

/* Which extreme of a law. */
typedef uint32_t FML_CharacteristicType;
enum {
  K_FML_CHAR_VEL_MAX = 0,
  K_FML_CHAR_ACC_MAX = 1,
  K_FML_CHAR_JRK_MAX = 2,
  K_FML_CHAR_MOMENT = 3, /* signed velocity x acceleration of largest magnitude */
  K_FML_CHAR_VEL_MIN = 4,
  K_FML_CHAR_ACC_MIN = 5,
  K_FML_CHAR_JRK_MIN = 6,
  K_FML_CHAR_RESERVED = 7
};

/* Verdict of a law's checkValid. */
typedef uint32_t FML_SegmentValidStatus;
enum {
  K_FML_VALID = 0,
  K_FML_INVALID_BOUNDING_VALUES = 1,
  K_FML_INVALID_TABLE = 2,
  K_FML_INVALID_GAIN = 3,
  K_FML_INVALID_LAMBDA = 4,
  K_FML_INVALID_SLOPE = 5
};

/* Shape of a table: none, rising, falling, closed. */
typedef uint32_t FML_CamType;
enum { K_FML_CAM_NONE = 0, K_FML_CAM_RISING = 1, K_FML_CAM_FALLING = 2, K_FML_CAM_CLOSED = 3 };

/* Kind of a trace line. */
typedef uint32_t FML_TraceType;
enum { K_FML_TRACE_ERROR = 0, K_FML_TRACE_WARNING = 1, K_FML_TRACE_INFO = 2 };

/* Which quantities of a velocity-changing polynomial step are given
 * (the missing-values calculation computes the others):
 * 0 vL, vR, A; 1 X, vL, vR; 2 Y, vL, vR; 3 X, A, vL; 4 X, Y, vL; 5 Y, A, vL. */
typedef uint32_t FML_UsedMotionValues;
enum {
  K_FML_USED_VL_VR_A = 0,
  K_FML_USED_X_VL_VR = 1,
  K_FML_USED_Y_VL_VR = 2,
  K_FML_USED_X_A_VL = 3,
  K_FML_USED_X_Y_VL = 4,
  K_FML_USED_Y_A_VL = 5
};

/* Side of a velocity change: 0 accelerating, any other value decelerating. */
typedef uint32_t FML_MotionTypePhase;
enum { K_FML_PHASE_ACCELERATION = 0, K_FML_PHASE_DECELERATION = 1 };

/* Motion law of a step: bits 8..15 select the law, bits 0..7 carry a cam or
 * table number for the table laws (0 for every other law). */
typedef uint32_t FML_SegmentLawType;

/* A step of a profile: group in the low half, step in the high half; both
 * halves 0xFFFF mean that no step follows. */
typedef struct FML_SegmentID {
  uint16_t uGroup;
  uint16_t uSegment;
} FML_SegmentID;

/* One step as the user describes it (units of the profile). */
typedef struct FML_SegmentDescriptor {
  double dGain;        /* slave distance (step modes 3, 4: slave target position) */
  double dRange;       /* master distance (step modes 2, 4: master target position) */
  double dVelLeft;
  double dAccLeft;
  double dJrkLeft;
  double dVelRight;
  double dAccRight;
  double dJrkRight;
  double dVelLimit;
  double dAccLimit;
  double dDecLimit;
  double dJrkLimitAcc;
  double dJrkLimitDec;
  double dLambda;
  double* pdPointTable; /* table of a table law, or null */
  uint32_t eStepMode;   /* 0 to 4 */
  FML_SegmentLawType eLawType;
  uint32_t uMaster;     /* 0 or 1 */
  uint32_t uNumPoints;
  char* pcFileName;     /* table file of a table law, or null */
} FML_SegmentDescriptor;

/* One event of a step. */
typedef struct FML_EventDescriptor {
  uint32_t uSegment; /* step number in the group, 0 to 63 */
  uint32_t eTrigger; /* 0 none, 1 abs. slave, 2 rel. slave, 3 abs. master, 4 rel. master */
  double dValue;     /* trigger position or distance */
  uint32_t uMaster;  /* 0 or 1 */
  uint32_t eAction;  /* 0 to 3 */
  uint32_t uBit;     /* 0 to 31, 255: the event's own index in its group */
} FML_EventDescriptor;

/* Name and text of a result code; both strings are constant and owned by the
 * library. Unknown codes give "FML: unknown error code" twice. */
FML_Result FML_convertResultToText(FML_Result result, const char** name, const char** text);

/* Trace hook: user data, trace type, code (the caller's debug id, or
 * 0xFFFFFFFF from the laws), printf format and its arguments. */
typedef void (*FML_TraceHook)(volatile void* userData, FML_TraceType type, uint32_t code, const char* format,
                              va_list args);

/* Installs the process-wide hook and its user data together; null stops all
 * traces. Safe against concurrent traces from any thread. */
void FML_setTraceHook(FML_TraceHook hook, volatile void* userData);

/* Sends one trace line through the installed hook (nothing without one). */
void FML_traceToHook(FML_TraceType type, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
} /* extern "C" */

/* Ready-made hooks; exported with the linkage of the object interfaces. */
void FML_traceToNUL(volatile void* userData, FML_TraceType type, uint32_t code, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
void FML_traceToStd(volatile void* userData, FML_TraceType type, uint32_t code, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
#endif

#endif /* MOTION_FLEXPROFILE_FML_TYPES_H */
