/* The sync command entries and their argument structures are plain C. */
#include <stddef.h>

#include "cmd/sync_cmd_c_if.h"

size_t sync_cmd_c_gear_in_pos_size(void) { return sizeof(GearInPosParameters); }
size_t sync_cmd_c_cam_in_dl_size(void) { return sizeof(CamInDlParameters); }
size_t sync_cmd_c_flex2_slave_adjust_offset(void) { return offsetof(FlexProfileParameters2, slaveAdjust); }
/* The entries keep their C signatures: each one assigns to its own type. */
typedef MovResult (*GearInPosFn)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t, int32_t,
                                 const GearInPosParameters*, bool, uint64_t*);
typedef MovResult (*CamInExFn)(void*, const MovCmdSourceInfo*, const char*, const char*, int32_t, int32_t,
                               const CamInParameters*, const CamInDlParameters*, uint64_t*);
int sync_cmd_c_entries_present(void) {
  GearInPosFn gear = MOV_KERNEL_AxsGearInPosCmd;
  CamInExFn cam = MOV_KERNEL_AxsCamInCmdEx;
  return (void*)gear != (void*)cam;
}
