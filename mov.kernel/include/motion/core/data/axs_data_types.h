/*
 * Defines the plain value records and enumerations that the axis data passes between threads and
 * modules. The records have public fields with defaults and no logic, so a fresh one reads as zero
 * positions and cleared flags, and callers can fill one and store it as a whole.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/unit.h"

namespace motion::core {
class IObjAxs;
}

namespace motion::core::data {

struct IpoAxsDataT {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
  double posOrig = 0.0;
  double distToTarget = 0.0;
  double posAtDerivatives = 0.0;
  // Selects which position getIpoPosAtDerivatives returns: posAtDerivatives when true, pos when
  // false.
  bool derivIsNumerical = false;
  double trq = 0.0;
};

struct IpoAxsAdditionalDataT {
  double distFromStart = 0.0;
  double distToTarget = 0.0;
  double timeFromStart = 0.0;
  double timeToTarget = 0.0;
};

struct ActualAxsDataT {
  double pos = 0.0;
  double distLeft = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double trq = 0.0;
};

struct FilteredActualAxsDataT {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
};

struct ExtrapolatedActualAxsDataT {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
};

// Has the same fields as ExtrapolatedActualAxsDataT but is a distinct type, so the compiler
// rejects storing one where the other is expected.
struct ExtrapolatedOpModeActualAxsDataT {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
};

struct ActiveAxsCmdDataT {
  double pos = 0.0;
  double vel = 0.0;
  double trq = 0.0;
  cmd::DynamicLimitsT limits;
};

inline constexpr std::size_t RESTORE_GANTRY_NAME_SIZE = 16;

struct RestoreGantryElementT {
  // Fixed storage inside the element; as a C string it holds at most 15 characters plus the
  // terminating zero.
  char name[RESTORE_GANTRY_NAME_SIZE] = {};
  // Copying an element copies this function object as well, which may allocate memory.
  std::function<bool(IObjAxs*, const char*)> callback;
};

// The cyclic status record of one axis; its fields are laid out with the
// cyclic status data.
struct CSDataAxisValue {
  std::uint8_t bytes[46] = {};
};

using SyncMotionState = std::uint32_t;
using DriveTorqueVelocityLimitStatus = std::uint32_t;

enum DriveSafetyOperationMode : std::uint32_t {
  SOM_NORMAL_MODE = 0,
  SOM_SAFE_LIMITED_SPEED = 1,
  SOM_SAFE_HOLD = 2,
};

struct ActualProbeValueT {
  std::uint32_t leading = 100;
  bool valid = false;
  // Zeros here are only defaults and not a measurement as long as valid is false.
  double values[3] = {};
  std::uint32_t info[5] = {};
};

}  // namespace motion::core::data

namespace motion::core::cmd::probe {
// The values count from 0 although the names count from 1; undefine is negative, so it must not be
// used directly as an array index.
enum ProbeIndex : std::int32_t {
  undefine = -1,
  probe1 = 0,
  probe2 = 1,
};
}  // namespace motion::core::cmd::probe
