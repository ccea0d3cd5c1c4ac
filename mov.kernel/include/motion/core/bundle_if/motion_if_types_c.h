/*
 * Value types that cross the kernel's C tables. In C++ they are the
 * kernel's own types; in C they are records of the same layout, or opaque
 * where a C caller only passes a pointer on.
 */
#ifndef MOTION_CORE_BUNDLE_IF_MOTION_IF_TYPES_C_H
#define MOTION_CORE_BUNDLE_IF_MOTION_IF_TYPES_C_H

#include <stdint.h>

typedef uint32_t MovResult;

/* A probe measurement's settings, member by member in the order the
 * command library holds them: the four enums as 32-bit values (signal
 * 0 encoder 1, 1 encoder 2, 2 fine time; type 0 continuous, 1 single shot;
 * edge 0 off, 1 positive, 2 negative, 3 both), flags as 0 or 1. */
typedef struct MovProbeData {
  int32_t measuringSignal;
  int32_t measuringType;
  int32_t evaluateEdge;
  int32_t edgeDiffMode;
  uint8_t expectWindowActive;
  double expectWindowStart;
  double expectWindowEnd;
  uint8_t markerFailureActive;
  uint32_t markerFailureMaxCount;
  uint8_t deadTimeActive;
  double deadTimePositive;
  double deadTimeNegative;
  uint8_t levelMonitoring;
  uint8_t baseConfigFlag;
} MovProbeData;

#ifdef __cplusplus
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/named_type.h"
typedef motion::core::dia::CmdSourceInfo MovCmdSourceInfo;
typedef motion::core::cmd::DynamicLimitsT MovDynamicLimits;
typedef motion::core::cmd::DynamicBreakLimitsT MovDynamicBreakLimits;
typedef motion::core::cmd::CmdKinPosePair MovCmdKinPosePair;
typedef motion::core::job::CircleDataPair MovCmdCircleDataPair;
typedef motion::core::cmd::CmdTypeID MovCmdTypeID;
typedef motion::core::cmd::IContainer MovContainer;
#else
typedef struct MovCmdSourceInfo {
  uint32_t type;
  uint32_t number;
  const char* name;
} MovCmdSourceInfo;
typedef struct MovDynamicLimits {
  double vel, acc, dec, jerkAcc, jerkDec, jerkAcc2, jerkDec2;
} MovDynamicLimits;
typedef struct MovDynamicBreakLimits {
  double dec, jerkDec, jerkDec2;
} MovDynamicBreakLimits;
typedef struct MovCmdKinPosePair {
  double value;
  uint16_t meaning;
  uint16_t attribute;
} MovCmdKinPosePair;
typedef struct MovCmdCircleDataPair {
  double value;
  uint16_t meaning;
  uint16_t attribute;
} MovCmdCircleDataPair;
/* Built by C++ code (type kind and name, a typed container); C passes them on. */
typedef struct MovCmdTypeID MovCmdTypeID;
typedef struct MovContainer MovContainer;
#endif

#endif
