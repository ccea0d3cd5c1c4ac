/*
 * Gives each failure of the job library a fixed code that callers can compare by value. The
 * numbers are written out instead of counted, so adding or removing a code leaves the others
 * unchanged.
 */
#pragma once
// Result codes of the job library (0xF00000xx on failure).

#include "motion/core/motion_result.h"

namespace motion::core::job {

// The leading F sets the top bit in each code here; the low byte tells them apart.
inline constexpr MotionResult JOB_E_STEP_FAILED = 0xF0000004u;
inline constexpr MotionResult JOB_E_LIST_TYPE = 0xF0000007u;
inline constexpr MotionResult JOB_E_NULL = 0xF0000008u;
inline constexpr MotionResult JOB_E_SECOND_PUBLICATION = 0xF0000009u;
inline constexpr MotionResult JOB_E_DATUM_NOT_PUBLISHED = 0xF000000Au;
inline constexpr MotionResult JOB_E_NO_EARLIER_PUBLICATION = 0xF000000Bu;
inline constexpr MotionResult JOB_E_NO_EXACT_PUBLICATION = 0xF000000Cu;
inline constexpr MotionResult JOB_E_IPO = 0xF000000Du;
inline constexpr MotionResult JOB_E_NO_JOBS_FOR_LIST = 0xF000000Fu;
// The floating-point codes are consecutive, 0x10 to 0x13 in the low byte, with the last for a
// cause the other three do not name.
inline constexpr MotionResult JOB_E_FPU_DIV_BY_ZERO = 0xF0000010u;
inline constexpr MotionResult JOB_E_FPU_INVALID = 0xF0000011u;
inline constexpr MotionResult JOB_E_FPU_OVERFLOW = 0xF0000012u;
inline constexpr MotionResult JOB_E_FPU_UNKNOWN = 0xF0000013u;
inline constexpr MotionResult JOB_E_OPMODE_SWITCH_ONGOING = 0xF0000015u;
inline constexpr MotionResult JOB_E_WRONG_TYPE = 0xF0000016u;
inline constexpr MotionResult JOB_E_NOT_SUPPORTED = 0xF0000017u;
inline constexpr MotionResult JOB_E_READ_ONLY = 0xF0000018u;
inline constexpr MotionResult JOB_E_PATH_WITHOUT_SPEED = 0xF0000019u;
inline constexpr MotionResult JOB_E_OPMODE_TIMEOUT = 0xF000001Au;
inline constexpr MotionResult JOB_E_CAPABILITY = 0xF000001Cu;
inline constexpr MotionResult JOB_E_POSE_NOT_TRANSFORMABLE = 0xF000001Du;

}  // namespace motion::core::job
