/* Flex-profile and cam-in functions of the sync extension in the kernel's
 * axis data table. Every function takes the table handle (not used) and
 * the axis name. Results: 0x00100000 success; 0xF0100001 no kernel
 * extension interface; 0xF010000C null name, bad selector, buffer or
 * output, or the profile operation failed; 0xF010000D unknown axis, no
 * extension configuration or no such profile; 0xF010000E no flex
 * real-time data. */
#ifndef MOTION_SYNC_SYNC_SYS_C_IF_H
#define MOTION_SYNC_SYNC_SYS_C_IF_H

#include <stdint.h>

#ifdef __cplusplus
namespace motion::sync::data {
struct FlexProfileCfg;
enum FlexProfileAccess : uint32_t;
}  // namespace motion::sync::data
typedef motion::sync::data::FlexProfileCfg MovFlexProfileCfg;
typedef motion::sync::data::FlexProfileAccess MovFlexProfileAccess;
extern "C" {
#else
typedef struct MovFlexProfileCfg MovFlexProfileCfg; /* a C++ record, opaque to C */
typedef uint32_t MovFlexProfileAccess;              /* the 32-bit access state */
#endif

uint32_t MOV_KERNEL_SetFlexProfileEventConditionControl(void* handle, const char* axis, uint64_t control);
uint32_t MOV_KERNEL_GetFlexProfileEventConditionStatus(void* handle, const char* axis, uint64_t* out);
uint32_t MOV_KERNEL_GetFlexProfileEventConditionControl(void* handle, const char* axis, uint64_t* out);
uint32_t MOV_KERNEL_GetFlexProfileActiveProfileName(void* handle, const char* axis, int length, char* buffer);
uint32_t MOV_KERNEL_GetFlexProfileActiveSegment(void* handle, const char* axis, uint32_t* out);
uint32_t MOV_KERNEL_GetFlexProfileState(void* handle, const char* axis, int selector, int32_t* out);
uint32_t MOV_KERNEL_GetCamInActivePointTable(void* handle, const char* axis, int length, char* buffer);
uint32_t MOV_KERNEL_GetCamInState(void* handle, const char* axis, int selector, int32_t* out);
/* out receives the access state (0 LOCKED_FOR_EDIT .. 5 INVALID). */
uint32_t MOV_KERNEL_GetFlexProfileAccessState(void* handle, const char* axis, const char* group,
                                             MovFlexProfileAccess* out);
uint32_t MOV_KERNEL_AxsFlexprofileConfig(void* handle, const char* axis, const MovFlexProfileCfg* cfg);
uint32_t MOV_KERNEL_AxsFlexprofileValidate(void* handle, const char* axis, const char* group);

#ifdef __cplusplus
}
#endif

#endif
