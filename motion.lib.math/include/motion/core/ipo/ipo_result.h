#pragma once
// Result codes of the interpolators (library number 0x12).

#include "motion/core/motion_result.h"

namespace motion::core::ipo {

using motion::core::MotionResult;

inline constexpr MotionResult IPO_OK = 0x00120000u;                // success
inline constexpr MotionResult IPO_END_REACHED = 0x00120001u;       // time after the profile end; end state continued
inline constexpr MotionResult IPO_SHORTENED = 0x00120003u;         // segment shortened; ends with its stored end state
inline constexpr MotionResult IPO_END_VEL_LIMITED = 0x00120004u;   // end velocity limited to the commanded velocity
inline constexpr MotionResult IPO_HOLD = 0x00120005u;              // hold: the segment stops within the distance
inline constexpr MotionResult IPO_TIME_TOO_LONG = 0x00120020u;     // stretched trajectory: fastest already not shorter
inline constexpr MotionResult IPO_TIME_NOT_CONVERGED = 0x00120021u;// stretched trajectory: duration not met
inline constexpr MotionResult IPO_CHASING_VEL = 0x00120101u;       // chasing: velocity being matched
inline constexpr MotionResult IPO_CHASING_POS = 0x00120102u;       // chasing: position being matched
inline constexpr MotionResult IPO_SYNCD = 0x00120103u;             // chasing: synchronised
inline constexpr MotionResult IPO_RAMP_NEGATIVE_T1 = 0x00120104u;  // approach ramp: no non-negative first time
inline constexpr MotionResult IPO_RAMP_INVALID = 0x00120105u;      // approach ramp: not usable

inline constexpr MotionResult IPO_E_INVALID = 0xF0120001u;         // invalid parameters, time before start, no profile
inline constexpr MotionResult IPO_E_NEG_START = 0xF0120002u;       // no rest-to-rest profile for a negative start; bad state
inline constexpr MotionResult IPO_E_NULL_OUTPUT = 0xF0120003u;     // an output pointer is null
inline constexpr MotionResult IPO_E_NO_SOLUTION = 0xF0120005u;     // no real solution
inline constexpr MotionResult IPO_E_NO_SECTION = 0xF0120006u;      // no non-negative stop profile; time matches no section
inline constexpr MotionResult IPO_E_TWO_SEGM_END = 0xF0120007u;    // two segments needed but the end state is not rest
inline constexpr MotionResult IPO_E_LIMIT_NO_CRUISE = 0xF012020Fu; // a limit would be exceeded (no-cruise case)

constexpr bool ipoFailed(MotionResult r) noexcept { return (r & 0x80000000u) != 0; }

}  // namespace motion::core::ipo
