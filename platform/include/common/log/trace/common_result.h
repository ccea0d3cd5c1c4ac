#pragma once
// Result codes shared by the logging library and the outside trace service.
// A code reports a failure exactly when it is negative as a signed 32-bit
// number (0xF000000x).

#include <cstdint>

namespace common::log {

using CommonResult = uint32_t;

// Done.
inline constexpr CommonResult COMMON_RESULT_OK = 0x00000001u;
// The logger is switched off; nothing written.
inline constexpr CommonResult COMMON_RESULT_SWITCHED_OFF = 0x00000002u;
// Formatting the text failed; nothing written.
inline constexpr CommonResult COMMON_RESULT_FORMAT_FAILED = 0xF0000001u;
// Invalid argument (wrong parameter record class, invalid class nibble).
inline constexpr CommonResult COMMON_RESULT_INVALID_ARGUMENT = 0xF0000003u;
// Used by the trace service, e.g. when no service is there to register at.
inline constexpr CommonResult COMMON_RESULT_NOT_AVAILABLE = 0xF0000004u;
// Done, but at least one text was cut.
inline constexpr CommonResult COMMON_RESULT_TRUNCATED = 0xF0000005u;
// The journal refused the entry.
inline constexpr CommonResult COMMON_RESULT_JOURNAL_FAILED = 0xF0000006u;
// A value outside the mapped set was given to mapCommonResultToTraceResult.
inline constexpr CommonResult COMMON_RESULT_UNMAPPED = 0xF0000009u;

inline constexpr bool isFailure(CommonResult result) { return static_cast<int32_t>(result) < 0; }

}  // namespace common::log

namespace common::log::trace {
using common::log::CommonResult;
}  // namespace common::log::trace
