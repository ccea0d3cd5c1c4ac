// What every ml_* function shares: the reaction to a missing table, the
// object's last diagnosis code, the conversions of IEC records, and the
// checks of what PLC programs hand over.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace plc::cmp::motion {

inline constexpr uint64_t diagCode(uint32_t mainCode, uint32_t detailedCode) {
  return (static_cast<uint64_t>(mainCode) << 32) | detailedCode;
}
inline constexpr uint64_t DIAG_NULLPTR = diagCode(0x090F8011u, 0x0C570400u);
inline constexpr uint64_t DIAG_NO_DIAG_AXIS = diagCode(0x090F2002u, 0x0C560000u);
inline constexpr uint64_t DIAG_NO_DIAG_KIN = diagCode(0x090F2011u, 0x0C560050u);
inline constexpr uint64_t DIAG_NO_DIAG_OTHER = diagCode(0x090F2001u, 0x0C560201u);
inline constexpr uint64_t DIAG_STATE = diagCode(0x090F2001u, 0x0C570100u);
inline constexpr uint64_t DIAG_INVALID = diagCode(0x090F2001u, 0x0C570101u);
inline constexpr uint64_t DIAG_CATEGORY = diagCode(0x090F2001u, 0x0C570107u);
inline constexpr uint64_t DIAG_AXIS_LIMIT = diagCode(0x090F2040u, 0x0C550315u);
// A record from the PLC program that cannot be passed on: a text without
// its end, a value that is no number, an enumeration out of range.
inline constexpr uint64_t DIAG_BAD_RECORD = DIAG_INVALID;

inline constexpr uint32_t KERNEL_OK = 0x00100000u;
inline constexpr uint64_t NO_CMD_ID = ~0ull;

using ::motion::core::MotionResult;
using ::motion::core::ObjectType;

// IEC records of the commands.
struct tagML_iDynLimits {
  double vel, acc, dec, jerkAcc, jerkDec;
};
static_assert(sizeof(tagML_iDynLimits) == 40);
struct tagML_KinMotionCmdEntry {
  double value;
  int16_t meaning;
  int16_t attribute;
  uint8_t padding[4];
};
static_assert(sizeof(tagML_KinMotionCmdEntry) == 16);
struct tagML_KinMotionCmdCircle {
  tagML_KinMotionCmdEntry entries[8];
  uint16_t count;
};
static_assert(offsetof(tagML_KinMotionCmdCircle, count) == 128);
struct tagML_KinMotionCmdTarget {
  tagML_KinMotionCmdEntry entries[25];
  uint16_t count;
};
static_assert(offsetof(tagML_KinMotionCmdTarget, count) == 400);

namespace CmdHelper {
void doNullptrErrorReaction(uint64_t& diag);
uint64_t getLastDiagCode(const char* objectName, ObjectType type);
uint64_t getLastDiagCode(const char* objectName, MotionResult result, ObjectType type);
// The five IEC values into the kernel's limits (the second jerk limits 0)
// and back.
void dynLimitsIecToMotion(const tagML_iDynLimits& iec, MovDynamicLimits& limits);
void dynLimitsMotionToIec(MovDynamicLimits limits, tagML_iDynLimits& iec);
// Circle data and pose targets of the PLC into the kernel's pairs, with the
// short text the trace lines show.
void circleDataConvert(const tagML_KinMotionCmdCircle& circle, std::vector<MovCmdCircleDataPair>& pairs,
                       std::string& text);
void kinPoseConvert(const tagML_KinMotionCmdTarget& target, std::vector<MovCmdKinPosePair>& pairs, std::string& text);
}  // namespace CmdHelper

// Byte access to IEC records, which need not be aligned for the type.
template <typename T>
inline T rd(const uint8_t* record, size_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
template <typename T>
inline void wr(uint8_t* record, size_t offset, T v) {
  std::memcpy(record + offset, &v, sizeof v);
}
// An IEC record inside another, of which the first `bytes` are the record's
// own (the rest of the type is padding the PLC does not lay out).
template <typename T>
inline T rdRecord(const uint8_t* record, size_t offset, size_t bytes = sizeof(T)) {
  T v{};
  std::memcpy(&v, record + offset, bytes);
  return v;
}
inline constexpr size_t IEC_CIRCLE_BYTES = offsetof(tagML_KinMotionCmdCircle, count) + 2;
inline constexpr size_t IEC_TARGET_BYTES = offsetof(tagML_KinMotionCmdTarget, count) + 2;
inline bool rdBool(const uint8_t* record, size_t offset) { return record[offset] != 0; }
// A STRING(n) occupies n+1 bytes and must end within them.
inline const char* rdText(const uint8_t* record, size_t offset, size_t bytes) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  return std::memchr(text, 0, bytes) != nullptr ? text : nullptr;
}
inline bool finiteValue(double v) { return std::isfinite(v); }

}  // namespace plc::cmp::motion
