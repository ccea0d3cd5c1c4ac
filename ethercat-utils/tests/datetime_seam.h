// The tests' copy of the date and time functions (target ecat_utils_time_seam),
// linked into a test program ahead of the shared library, reads the zone name
// from another file. Not thread-safe to change.
#pragma once

void vECAT_DateTimeUtils_SetTimeZoneFile(const char* pcPath);
