/* C entry points of the synchronisation commands. The extension writes
 * them into the kernel's command tables; PLC callers reach them there.
 * Every function answers the kernel's result; null argument structures
 * and a null axis name answer 0xF010000C. Usable from C and C++. */
#ifndef MOTION_SYNC_SYNC_CMD_C_IF_H
#define MOTION_SYNC_SYNC_CMD_C_IF_H

#include <stdbool.h>
#include <stdint.h>

#include "cmd/sync_cmd_args_c.h"
#include "motion/core/bundle_if/motion_if_types_c.h"

#ifdef __cplusplus
#define SYNC_C_ARG(T) motion::sync::cmd::T
extern "C" {
#else
#define SYNC_C_ARG(T) T
#endif

MovResult MOV_KERNEL_AxsGearInPosCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                     int32_t source, int32_t mode, int32_t dir,
                                     const SYNC_C_ARG(GearInPosParameters) * params, bool buffered,
                                     uint64_t* cmdId);
MovResult MOV_KERNEL_AxsGearInPosCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, int32_t mode, int32_t dir,
                                       const SYNC_C_ARG(GearInPosParameters) * params,
                                       const SYNC_C_ARG(GearInPosDlParameters) * dl, bool buffered,
                                       uint64_t* cmdId);
MovResult MOV_KERNEL_AxsSyncPosCmdGeneric(void* h, const MovCmdSourceInfo* src, const char* axis,
                                          const char* master, const char* pipeline, int32_t source, int32_t mode,
                                          int32_t dir, bool buffered, uint64_t* cmdId);
MovResult MOV_KERNEL_AxsGearInVelCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                     int32_t source, const SYNC_C_ARG(GearInVelParameters) * params, bool buffered,
                                     uint64_t* cmdId);
MovResult MOV_KERNEL_AxsGearInVelCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, const SYNC_C_ARG(GearInVelParameters) * params,
                                       const SYNC_C_ARG(GearInVelDlParameters) * dl, bool buffered,
                                       uint64_t* cmdId);
MovResult MOV_KERNEL_AxsSyncVelCmdGeneric(void* h, const MovCmdSourceInfo* src, const char* axis,
                                          const char* master, const char* pipeline, int32_t source, bool buffered,
                                          uint64_t* cmdId);
MovResult MOV_KERNEL_AxsCamInCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                 int32_t source, int32_t dir, const SYNC_C_ARG(CamInParameters) * params,
                                 uint64_t* cmdId);
MovResult MOV_KERNEL_AxsCamInCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                   int32_t source, int32_t dir, const SYNC_C_ARG(CamInParameters) * params,
                                   const SYNC_C_ARG(CamInDlParameters) * dl, uint64_t* cmdId);
MovResult MOV_KERNEL_AxsFlexprofileCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, int32_t dir, const SYNC_C_ARG(FlexProfileParameters) * params,
                                       bool buffered, uint64_t* cmdId);
MovResult MOV_KERNEL_AxsFlexprofileCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                         int32_t source, int32_t dir,
                                         const SYNC_C_ARG(FlexProfileParameters) * params,
                                         const SYNC_C_ARG(FlexProfileDlParameters) * dl, bool buffered,
                                         uint64_t* cmdId);
MovResult MOV_KERNEL_AxsFlexprofileCmd2(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                        int32_t source, int32_t dir,
                                        const SYNC_C_ARG(FlexProfileParameters2) * params, bool buffered,
                                        uint64_t* cmdId);
MovResult MOV_KERNEL_AxsFlexprofileCmdEx2(void* h, const MovCmdSourceInfo* src, const char* axis,
                                          const char* master, int32_t source, int32_t dir,
                                          const SYNC_C_ARG(FlexProfileParameters2) * params,
                                          const SYNC_C_ARG(FlexProfileDlParameters) * dl, bool buffered,
                                          uint64_t* cmdId);

#ifdef __cplusplus
}
#endif
#undef SYNC_C_ARG

#endif
