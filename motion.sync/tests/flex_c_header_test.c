/* The flex functions' header is plain C. */
#include "motion/sync/sync_sys_c_if.h"

int flex_c_header_compiles(void) { return MOV_KERNEL_GetFlexProfileState != 0; }
