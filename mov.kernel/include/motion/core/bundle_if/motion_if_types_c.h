/*
 * Value types that cross the kernel's C tables. In C++ they are the
 * kernel's own types; in C they are records of the same layout, or opaque
 * where a C caller only passes a pointer on.
 */
#ifndef MOTION_CORE_BUNDLE_IF_MOTION_IF_TYPES_C_H
#define MOTION_CORE_BUNDLE_IF_MOTION_IF_TYPES_C_H

#include <stdint.h>

typedef uint32_t MovResult;

/* A probe measurement's settings: signal and mode (0 continuous, 1 single
 * shot) first, the two flags last. */
typedef struct MovProbeData {
  uint32_t signal;
  uint32_t mode;
  uint8_t firstFlag;
  uint8_t secondFlag;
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
  uint32_t meaning;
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
