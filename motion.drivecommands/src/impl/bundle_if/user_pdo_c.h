#pragma once
// The PLC's access to single user process-data values of an axis's drive,
// forwarded to the axis profile's cyclic-data table of that axis.

#include <stdint.h>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/bundle_if/motion_if_types_c.h"

namespace motion::core {
class IObjAxs;
}

namespace motion::drivecmd {
// The axis of that name through the kernel's object manager.
MovResult getAxisObject(const char* name, core::IObjAxs*& axis);
}  // namespace motion::drivecmd

extern "C" {
MovResult MOV_KERNEL_GetAxisSingleUserPDOData(void* h, const char* axis, uint8_t index,
                                              comm::axisprofile::UserPDODataInfo* out);
MovResult MOV_KERNEL_SetAxisSingleUserPDOData(void* h, const char* axis, uint8_t index,
                                              comm::axisprofile::UserPDODataInfo value);
bool MOV_KERNEL_CheckAxisUserPDOFromDeviceActive(void* h, const char* axis, uint8_t index);
bool MOV_KERNEL_CheckAxisUserPDOToDeviceActive(void* h, const char* axis, uint8_t index);
}
