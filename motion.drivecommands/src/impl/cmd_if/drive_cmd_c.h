#pragma once
// The drive commands' C entries that the frame writes into the kernel's
// command tables. Each takes the kernel's handle of the table first.

#include <stdint.h>

#include "motion/core/bundle_if/motion_if_types_c.h"

extern "C" {
// Drive-based homing to a new reference position in the axis' unit.
MovResult MOV_KERNEL_AxsHomingCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t buffered,
                                  uint64_t* id, double newRefPos);
// A buffered wait for the axis or kinematics of that name.
MovResult MOV_KERNEL_WaitPrepareCmd(void* h, const MovCmdSourceInfo* info, const char* name, uint64_t* id);
// The interpolated position takes the actual position.
MovResult MOV_KERNEL_AxsSetIpoPosFromActPos(void* h, const MovCmdSourceInfo* info, const char* axis,
                                            uint8_t buffered, uint64_t* id);
}
