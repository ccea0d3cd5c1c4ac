/*
 * Converts between EtherCAT time (nanoseconds since 2000), Unix time in nanoseconds and struct tm,
 * and reports the current time, zone offsets and zone names. The converters work on the caller's
 * values alone, apart from the one from struct tm, which also uses the process's zone rules. The
 * clock functions build on one reader of the realtime clock. Results go through output pointers,
 * and the return value says whether they were filled.
 */
#include "ecat_utils/iECAT_DateTime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// 10957 days of 86400 s lie between 1970-01-01 and 2000-01-01, which makes 946684800 s.
constexpr uint64_t kEpochDistanceNs = 946684800000000000ull;
constexpr uint64_t kMaxEthercatTime = 0xF2DCB330ADBD0000ull;  // first value whose Unix time overflows
constexpr uint64_t kNsPerS = 1000000000ull;

// Returned by reference so that the path can be replaced at run time; the string is built on first
// use.
std::string& rsZoneFile() {
    static std::string path = "/etc/timezone";
    return path;
}

// Offset east of UTC in seconds of a local record, with the record's own
// daylight-saving flag.
bool boOffsetOf(struct tm rLocal, int64_t* pi64Offset) {
    // The same wall-clock fields are read once as UTC and once as local time, and the difference
    // is the offset: 12:00 in a zone one hour east gives 12:00 and 11:00 UTC, so +3600. Both calls
    // normalize their argument, hence a copy for each.
    struct tm asUtc = rLocal;
    const time_t utc = timegm(&asUtc);
    struct tm asLocal = rLocal;
    const time_t local = mktime(&asLocal);
    if (utc == static_cast<time_t>(-1) || local == static_cast<time_t>(-1)) {
        return false;
    }
    *pi64Offset = static_cast<int64_t>(utc) - static_cast<int64_t>(local);
    return true;
}

}  // namespace

#ifdef ECAT_UTILS_TEST_SEAMS
// Only in the tests' copy of these functions, linked into a test program.
void vECAT_DateTimeUtils_SetTimeZoneFile(const char* pcPath) {
    rsZoneFile() = pcPath != nullptr ? pcPath : "/etc/timezone";
}
#endif

// EtherCAT time 0 becomes 946684800000000000. Inputs from kMaxEthercatTime on are refused because
// the 64-bit sum would wrap.
extern "C" uint32_t u32ECAT_DateTimeConverter_EthercatToUnixEpoche(const uint64_t* pu64EthercatTime,
                                                                   uint64_t* pu64UnixTime) {
    if (pu64EthercatTime == nullptr || pu64UnixTime == nullptr || *pu64EthercatTime >= kMaxEthercatTime) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu64UnixTime = *pu64EthercatTime + kEpochDistanceNs;
    return ECAT_RESULT_OK;
}

// Times before 2000 have no EtherCAT value: the unsigned subtraction would wrap to a huge number,
// so they are refused.
extern "C" uint32_t u32ECAT_DateTimeConverter_UnixToEthercatEpoche(const uint64_t* pu64UnixTime,
                                                                   uint64_t* pu64EthercatTime) {
    if (pu64UnixTime == nullptr || pu64EthercatTime == nullptr || *pu64UnixTime < kEpochDistanceNs) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu64EthercatTime = *pu64UnixTime - kEpochDistanceNs;
    return ECAT_RESULT_OK;
}

// Gives the UTC calendar fields of the whole seconds and, if asked, the rest: 1500000000 ns yields
// 00:00:01 and 500000000 ns. The rest stays below kNsPerS, so it fits 32 bits. A null
// pu32Nanoseconds is allowed.
extern "C" uint32_t u32ECAT_DateTimeConverter_UnixTimeToTimeStruct(const uint64_t* pu64UnixTime, struct tm* prTime,
                                                                   uint32_t* pu32Nanoseconds) {
    if (pu64UnixTime == nullptr || prTime == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint64_t seconds = *pu64UnixTime / kNsPerS;
    const time_t t = static_cast<time_t>(seconds);
    struct tm r {};
    if (gmtime_r(&t, &r) == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    *prTime = r;
    if (pu32Nanoseconds != nullptr) {
        *pu32Nanoseconds = static_cast<uint32_t>(*pu64UnixTime - seconds * kNsPerS);
    }
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_DateTimeConverter_TimeStructToUnixTime(const struct tm* prTime, uint64_t* pu64UnixTime) {
    if (prTime == nullptr || pu64UnixTime == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // mktime rewrites the record it is given, so it works on a copy and the caller's stays as it
    // was. In a zone one hour east, timezone is -3600: 01:00 on 1970-01-01 in standard time gives
    // 0 from mktime and 3600 after the subtraction, the fields read as UTC.
    struct tm copy = *prTime;
    const time_t local = mktime(&copy);
    // mktime sets the zone rules; timezone is the standard offset west of UTC.
    const int64_t seconds = static_cast<int64_t>(local) - static_cast<int64_t>(timezone);
    // Before 1970 (or beyond the 64-bit nanosecond range) there is no Unix time
    // to give; a wrapped number would pass for a valid one.
    if (seconds < 0 || static_cast<uint64_t>(seconds) > 0xFFFFFFFFFFFFFFFFull / kNsPerS) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu64UnixTime = static_cast<uint64_t>(seconds) * kNsPerS;
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_DateTimeUtils_GetUnixTimeNow(uint64_t* pu64UnixTime) {
    if (pu64UnixTime == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    struct timespec ts {};
    // CLOCK_REALTIME counts from 1970 and follows changes of the system clock, so two readings may
    // go backwards.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return ECAT_RESULT_FAILED;
    }
    *pu64UnixTime = static_cast<uint64_t>(ts.tv_sec) * kNsPerS + static_cast<uint64_t>(ts.tv_nsec);
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_DateTimeUtils_GetUnixTimeUtc(uint64_t* pu64UnixTime) {
    return u32ECAT_DateTimeUtils_GetUnixTimeNow(pu64UnixTime);
}

extern "C" uint32_t u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(uint64_t* pu64UnixTime, int64_t* pi64StandardOffset,
                                                            int64_t* pi64CurrentOffset,
                                                            uint32_t* pu32DaylightSaving) {
    if (pu64UnixTime == nullptr || pi64StandardOffset == nullptr || pi64CurrentOffset == nullptr ||
        pu32DaylightSaving == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Work happens in locals and the four outputs are written at the end, so a failure leaves them
    // untouched.
    uint64_t now = 0;
    const uint32_t result = u32ECAT_DateTimeUtils_GetUnixTimeNow(&now);
    if (ECAT_FAILED(result)) {
        return result;
    }
    const time_t t = static_cast<time_t>(now / kNsPerS);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    int64_t current = 0;
    int64_t standard = 0;
    // Clearing the daylight flag makes mktime read the same fields as standard time. At 12:00 in
    // summer, in a zone one hour east with one hour of daylight saving, current is 7200 s and
    // standard 3600 s; in winter they are equal.
    struct tm std = local;
    std.tm_isdst = 0;
    if (!boOffsetOf(local, &current) || !boOffsetOf(std, &standard)) {
        return ECAT_RESULT_FAILED;
    }
    *pu64UnixTime = now;
    *pi64StandardOffset = standard * static_cast<int64_t>(kNsPerS);
    *pi64CurrentOffset = current * static_cast<int64_t>(kNsPerS);
    *pu32DaylightSaving = static_cast<uint32_t>(local.tm_isdst > 0 ? local.tm_isdst : 0);
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_DateTimeUtils_GetLocalTimeZoneName(char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr || u32Size == 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Clearing first leaves an empty text when the zone file cannot be opened, and zeros behind a
    // short name.
    memset(pcBuffer, 0, u32Size);
    FILE* f = fopen(rsZoneFile().c_str(), "r");
    if (f == nullptr) {
        return ECAT_RESULT_OTHER;
    }
    // A buffer of one byte only has room for the terminator, which the memset has already put
    // there.
    if (u32Size > 1) {
        // fgets reads at most size - 1 characters and terminates.
        if (fgets(pcBuffer, static_cast<int>(u32Size > 0x7FFFFFFFu ? 0x7FFFFFFFu : u32Size), f) == nullptr) {
            pcBuffer[0] = '\0';
        }
        // The line feed is present only if the whole line fitted; a longer line is cut without
        // one.
        if (char* lf = strchr(pcBuffer, '\n'); lf != nullptr) {
            *lf = '\0';
        }
    }
    fclose(f);
    return ECAT_RESULT_OK;
}

// A size of 0 is accepted here and copies nothing, unlike in the zone name function.
extern "C" uint32_t u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const time_t t = time(nullptr);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    const char* abbr = local.tm_zone != nullptr ? local.tm_zone : "";
    // A bounded copy: zeros after a shorter abbreviation, no terminator when
    // it fills the buffer.
    strncpy(pcBuffer, abbr, u32Size);
    return ECAT_RESULT_OK;
}
