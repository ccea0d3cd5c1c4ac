#pragma once
// One structured journal entry from thirteen text values.

#include <cstdarg>
#include <cstdint>

#include "common/log/clock.h"
#include "common/log/trace/common_result.h"

namespace common::log {

// Syslog numbering: 3 error, 4 warning, 6 message (info); any value passes.
using PriorityType = int32_t;
inline constexpr PriorityType PRIORITY_ERROR = 3;
inline constexpr PriorityType PRIORITY_WARNING = 4;
inline constexpr PriorityType PRIORITY_INFO = 6;

// Text 1..12: user id, main code, main text, detailed code, detailed text,
// entity, origin, unit, file name, function name, line, dynamic description.
// Null texts are written as empty texts.
CommonResult sendLogNoVaList(const char* entryType, PriorityType priority, const Timestamp& timestamp,
                             const char* userId, const char* mainCode, const char* mainText,
                             const char* detailedCode, const char* detailedText, const char* entity,
                             const char* origin, const char* unit, const char* fileName,
                             const char* functionName, const char* line,
                             const char* dynamicDescription);

// As sendLogNoVaList; the dynamic description is a printf format filled with
// `args` into at most 255 characters.
CommonResult sendLog(const char* entryType, PriorityType priority, const Timestamp& timestamp,
                     const char* userId, const char* mainCode, const char* mainText,
                     const char* detailedCode, const char* detailedText, const char* entity,
                     const char* origin, const char* unit, const char* fileName,
                     const char* functionName, const char* line, const char* format, va_list args)
    __attribute__((format(printf, 15, 0)));

}  // namespace common::log
