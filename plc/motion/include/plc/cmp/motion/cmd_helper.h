// What every ml_* function shares: the reaction to a missing table, the
// object's last diagnosis code, the conversions of IEC records, and the
// checks of what PLC programs hand over.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace CmdHelper {
void doNullptrErrorReaction(uint64_t& diag);
uint64_t getLastDiagCode(const char* objectName, ObjectType type);
uint64_t getLastDiagCode(const char* objectName, MotionResult result, ObjectType type);
// IEC dynamic limits (five LREAL) to the kernel's seven values, the last two 0.
void dynLimitsIecToMotion(const uint8_t* iec, MovDynamicLimits& limits);
void dynLimitsMotionToIec(const MovDynamicLimits& limits, uint8_t* iec);
// Limiter of the cyclic set-point trace: one count for the whole component.
void resetLogCount();
// True on the first call after a reset and on every fiftieth after it.
bool doLog();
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
inline bool rdBool(const uint8_t* record, size_t offset) { return record[offset] != 0; }
// A STRING(n) occupies n+1 bytes and must end within them.
inline const char* rdText(const uint8_t* record, size_t offset, size_t bytes) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  return std::memchr(text, 0, bytes) != nullptr ? text : nullptr;
}
inline bool finiteValue(double v) { return std::isfinite(v); }
bool finiteLimits(const MovDynamicLimits& limits);

}  // namespace plc::cmp::motion
