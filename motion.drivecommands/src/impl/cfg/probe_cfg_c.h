#pragma once
// The kernel data interface's entries that change the online-changeable
// parts of a probe: the expectation window and the two pairs of dead times.

#include <stdint.h>

#include "motion/core/bundle_if/motion_if_types_c.h"

extern "C" {
MovResult MOV_KERNEL_SetProbeExptWindow(void* h, const char* axis, int32_t index, bool enable, double start,
                                        double end);
MovResult MOV_KERNEL_SetProbeDeadTime(void* h, const char* axis, int32_t index, double positive, double negative);
MovResult MOV_KERNEL_SetProbeDeadTimeEx(void* h, const char* axis, int32_t index, double positive, double negative);
}
