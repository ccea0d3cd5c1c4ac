// EtherCAT time (ns since 2000-01-01 UTC) and Unix time (ns since 1970).
#pragma once

#include <time.h>

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The epochs lie 946684800 seconds apart, so EtherCAT time 0 is Unix time 946684800000000000 ns.
uint32_t u32ECAT_DateTimeConverter_EthercatToUnixEpoche(const uint64_t* pu64EthercatTime, uint64_t* pu64UnixTime);
// Unix times below that distance lie before 2000 and have no counterpart in the unsigned EtherCAT
// value.
uint32_t u32ECAT_DateTimeConverter_UnixToEthercatEpoche(const uint64_t* pu64UnixTime, uint64_t* pu64EthercatTime);
// struct tm holds whole seconds, so the fraction needs its own output. Its year counts from 1900
// and its month from 0.
uint32_t u32ECAT_DateTimeConverter_UnixTimeToTimeStruct(const uint64_t* pu64UnixTime, struct tm* prTime,
                                                        uint32_t* pu32Nanoseconds);
// There is no nanosecond input; a caller who needs the fraction must add it.
uint32_t u32ECAT_DateTimeConverter_TimeStructToUnixTime(const struct tm* prTime, uint64_t* pu64UnixTime);
uint32_t u32ECAT_DateTimeUtils_GetUnixTimeNow(uint64_t* pu64UnixTime);
uint32_t u32ECAT_DateTimeUtils_GetUnixTimeUtc(uint64_t* pu64UnixTime);
// Offsets in ns east of UTC.
uint32_t u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(uint64_t* pu64UnixTime, int64_t* pi64StandardOffset,
                                                 int64_t* pi64CurrentOffset, uint32_t* pu32DaylightSaving);
uint32_t u32ECAT_DateTimeUtils_GetLocalTimeZoneName(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(char* pcBuffer, uint32_t u32Size);

#ifdef __cplusplus
}

#endif
