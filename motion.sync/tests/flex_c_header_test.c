/* The flex functions' header is plain C. */
#include "motion/sync/sync_sys_c_if.h"

/* Each entry taken as a pointer of its prototype's type checks the
   declaration as C sees it. */
typedef uint32_t (*FlexStateFn)(void*, const char*, int, int32_t*);
typedef uint32_t (*PointTableFn)(void*, const char*, int, char*);

int flex_c_header_compiles(void) {
  FlexStateFn state = MOV_KERNEL_GetFlexProfileState;
  PointTableFn table = MOV_KERNEL_GetCamInActivePointTable;
  FlexStateFn cam = MOV_KERNEL_GetCamInState;
  return (int)(sizeof state + sizeof table + sizeof cam);
}
