/*
 * Turns one trace call into journal entries of the trace type. Both public log methods lead to
 * logVaList, which checks the parameters and formats the text, and from there to logFinal, which
 * derives the severity from the diagnosis code, bounds the fields, splits a long description and
 * sends the parts. Wrong use of the logger is itself logged through logRealTime, so these methods
 * are re-entered for a report; texts that had to be cut are reported on standard error instead. A
 * compile-time switch selects between two revisions that differ in splitting, buffer size and
 * reported line numbers.
 */
#include "common/log/trace/log_buffered3.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/log/clock.h"
#include "common/log/constants.h"
#include "common/log/map_results.h"
#include "common/log/outputs_lib.h"
#include "common/log/send_log.h"

namespace common::log::trace {

namespace {

// As a constant it lets both revisions' branches compile in one function, while the preprocessor
// is needed only where the names themselves differ.
constexpr bool earlier = COMMON_LOG_EARLIER_REVISION;

// A dynamic description up to 255 characters is written as one entry; a
// longer one as up to three entries of 250 characters each, prefixed
// "k/n: "; beyond 750 characters it is cut.
constexpr int SINGLE_PART_MAX = 255;
constexpr int PART_TEXT_MAX = 250;
constexpr int MAX_PARTS = 3;
// The earlier revision writes one entry per call, also an empty one, its
// description formatted into 256 bytes.
constexpr int FORMAT_BUFFER_SIZE = COMMON_LOG_EARLIER_REVISION ? 256 : 768;
// The entity of the logger's reports about itself.
#if COMMON_LOG_EARLIER_REVISION
constexpr const char* REPORT_ENTITY = ROOT_PATH;
constexpr const char* UNKNOWN_UNIT_NAME = "unknown buffered3 trace";
#else
constexpr const char* REPORT_ENTITY = NODE_ROOT;
constexpr const char* UNKNOWN_UNIT_NAME = UNKNOWN_BUFFERED_TRACE3_UNIT_NAME;
#endif

// The logger's own source file as its reports name it.
constexpr const char* SOURCE_FILE = "log_buffered3";
constexpr int ENTITY_MAX = 127;
constexpr int NAME_MAX_LENGTH = 63;  // unit, origin, file and function
constexpr int MAIN_TEXT_SIZE = 128;
// Holds the longest int in decimal, "-2147483648", which is 11 characters and the zero.
constexpr int NUMBER_TEXT_SIZE = 12;
// Fits both forms exactly: 255 characters unsplit, or the 5 characters of "k/n: " plus 250 of
// text, each with the closing zero.
constexpr int PART_SIZE = SINGLE_PART_MAX + 1;
constexpr int DESCRIPTION_MAX = PART_TEXT_MAX * MAX_PARTS;

// Compared with bits 16 to 19 of a main diagnosis code; 0x000E0001, for example, is a warning.
constexpr uint32_t CLASS_MESSAGE = 0xA;
constexpr uint32_t CLASS_WARNING = 0xE;
constexpr uint32_t CLASS_ERROR = 0xF;

constexpr const char* CLASS_TYPE_REPORT = "Incorrect class type was sent. Class type: %d. Unit name: %s.";
constexpr const char* VSNPRINTF_REPORT = "Calling 'vsnprintf' failed. Output string could not be built.";
constexpr const char* CUT_REPORT =
    "Source string size (%d) of parameter '%s' exceeded and is truncated after %d characters.";
constexpr const char* EARLIER_CUT_REPORT =
    "Source string size of parameter '%s' exceeded and is truncated after %d characters (or before, depending on "
    "variable arguments).";

// Result codes are unsigned. Failures have the top bit set, as 0xF0000001 has, and so turn
// negative as a signed number.
bool isFailure(CommonResult result) { return static_cast<int32_t>(result) < 0; }

// The reports print sizes with %d, so a size beyond int is shown as INT_MAX.
int clampToInt(size_t value) { return value > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value); }

// Copies at most `limit` characters of `source` into `field` (limit + 1
// bytes), always terminated; null gives an empty field. A longer text is
// reported and marks the call as cut.
void checkAndSetString(char* field, size_t limit, const char* source, const char* qualifier,
                       bool& cut, int line = 75) {
  field[0] = '\0';
  if (source == nullptr) {
    return;
  }
  const size_t length = strlen(source);
  const size_t copied = length < limit ? length : limit;
  memcpy(field, source, copied);
  field[copied] = '\0';
  if (length > limit) {
    outputFunction("ERR", line, "checkAndSetString", CUT_REPORT, clampToInt(length), qualifier,
                   clampToInt(limit));
    // The flag is only ever set here, not cleared, so one variable can gather the outcome of
    // several fields.
    cut = true;
  }
}

// Only the first count rows hold text; the rows beyond are uninitialized.
struct DescriptionParts {
  char text[MAX_PARTS][PART_SIZE];
  int count = 0;
};

// No text or an empty one: no part. Up to 255 characters: the text itself.
// Longer: n = ceil(length / 250) parts (at most three) "k/n: " followed by
// the next 250 characters, so nothing below 750 characters is lost.
void checkAndSplitDynamicDescription(const char* description, DescriptionParts& parts, bool& cut) {
  parts.count = 0;
  if (description == nullptr || description[0] == '\0') {
    return;
  }
  const size_t length = strlen(description);
  if (length <= static_cast<size_t>(SINGLE_PART_MAX)) {
    memcpy(parts.text[0], description, length + 1);
    parts.count = 1;
    return;
  }
  // Rounds up: 256 characters give 505 / 250 = 2 parts, of 250 and 6 characters, while 751 give
  // 1000 / 250 = 4, one more than allowed.
  size_t count = (length + PART_TEXT_MAX - 1) / PART_TEXT_MAX;
  if (count > static_cast<size_t>(MAX_PARTS)) {
    count = MAX_PARTS;
    outputFunction("ERR", 118, "checkAndSplitDynamicDescription", CUT_REPORT, clampToInt(length),
                   QUALIFIER_DYNAMIC_DESCRIPTION, DESCRIPTION_MAX);
    cut = true;
  }
  for (size_t k = 0; k < count; ++k) {
    const size_t offset = k * PART_TEXT_MAX;
    // Cannot underflow, as each offset lies below the length. For 600 characters the rests are
    // 600, 350 and 100, and the pieces 250, 250 and 100.
    const size_t rest = length - offset;
    const int piece = static_cast<int>(rest < static_cast<size_t>(PART_TEXT_MAX)
                                           ? rest
                                           : PART_TEXT_MAX);
    snprintf(parts.text[k], PART_SIZE, "%zu/%zu: %.*s", k + 1, count, piece, description + offset);
  }
  parts.count = static_cast<int>(count);
}

}  // namespace

LogBuffered3::LogBuffered3(const char* unitName, bool enabled)
    : m_enabled(enabled), m_snapName(std::make_unique<SnapName>()) {
  const char* name = (unitName != nullptr && unitName[0] != '\0') ? unitName : UNKNOWN_UNIT_NAME;
  // Copies the name into the object, cut to the field, so the caller's string is not needed
  // afterwards.
  const size_t length = strnlen(name, UNIT_NAME_SIZE - 1);
  memcpy(m_unitName, name, length);
  m_unitName[length] = '\0';
}

LogBuffered3::~LogBuffered3() = default;

// Reports about itself go through the virtual slot logRealTime, so a
// derived logger receives them too.
LogParametersExtended LogBuffered3::reportParameters(const char* function, int line,
                                                     const char* format) const {
  // The record has the extended class type, so a report passes the parameter check that may have
  // caused it and does not trigger another one.
  return LogParametersExtended(REPORT_ENTITY, m_snapName->getSnapName(), SOURCE_FILE, function, line,
                               format);
}

// The arguments after the parameters must match the format text held in them, as for printf. The
// numbers handed on are the source lines that reports name for a wrong class type, a failed format
// and a cut text.
CommonResult LogBuffered3::logRealTime(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                                       ...) {
  va_list args;
  va_start(args, parameters);
  const CommonResult result =
      logVaList(mainDiagnosisCode, parameters, args, "logRealTime", earlier ? 139 : 124, earlier ? 122 : 112, 127);
  va_end(args);
  return result;
}

CommonResult LogBuffered3::logRealTimeVaList(uint32_t mainDiagnosisCode,
                                             const LogParameters* parameters, va_list args) {
  return logVaList(mainDiagnosisCode, parameters, args, "logRealTimeVaList", earlier ? 194 : 173,
                   earlier ? 177 : 161, 182);
}

CommonResult LogBuffered3::logVaList(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                                     va_list args, const char* function, int classTypeLine,
                                     int formatLine, int cutLine) {
  // Tested before anything else: a switched-off logger neither checks its parameters nor reports
  // on them.
  if (!m_enabled) {
    return COMMON_RESULT_SWITCHED_OFF;
  }
  // The type tag is compared first, then the cast confirms it. Null parameters and a wrong type
  // both end up as null here and take the same report path, null being shown as class type 0.
  const auto* extended = parameters != nullptr && parameters->classType == LogParametersExtended::CLASS_TYPE
                             ? dynamic_cast<const LogParametersExtended*>(parameters)
                             : nullptr;
  if (extended == nullptr) {
    const LogParametersExtended reportRecord = reportParameters(function, classTypeLine, CLASS_TYPE_REPORT);
    logRealTime(LOGGER_REPORT_CODE, &reportRecord,
                parameters != nullptr ? static_cast<int>(parameters->classType) : 0, m_unitName);
    return COMMON_RESULT_INVALID_ARGUMENT;
  }
  // An empty format skips the formatting but still passes through logFinal's checks. With
  // splitting no entry results; the earlier revision writes one with an empty description.
  if (extended->format == nullptr || extended->format[0] == '\0') {
    return logFinal(mainDiagnosisCode, parameters, "");
  }
  char description[FORMAT_BUFFER_SIZE];
  const size_t size = sizeof(description);
  va_list copy;
  // Formatting works on a copy, because vsnprintf would use up the caller's list.
  va_copy(copy, args);
  const int length = vsnprintf(description, size, extended->format, copy);
  va_end(copy);
  if (length < 0) {
    const LogParametersExtended reportRecord = reportParameters(function, formatLine, VSNPRINTF_REPORT);
    logRealTime(LOGGER_REPORT_CODE, &reportRecord);
    return COMMON_RESULT_FORMAT_FAILED;
  }
  // Has to be noticed here, as logFinal sees only the shortened text: 300 characters arrive there
  // as 255, which is within its limit. The other revision needs no such test, since its buffer
  // keeps up to 767 characters: 1000 arrive as 767, that makes 4 parts, and the split reports the
  // cut.
  if (earlier && length > FORMAT_BUFFER_SIZE - 1) {
    outputFunction("ERR", cutLine, function, EARLIER_CUT_REPORT,
                   QUALIFIER_DYNAMIC_DESCRIPTION, FORMAT_BUFFER_SIZE - 1);
    const CommonResult written = logFinal(mainDiagnosisCode, parameters, description);
    // A failure to write outranks the note that the text was cut.
    return isFailure(written) ? written : COMMON_RESULT_TRUNCATED;
  }
  return logFinal(mainDiagnosisCode, parameters, description);
}

CommonResult LogBuffered3::logFinal(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                                    const char* dynamicDescription) {
  const int stringLine = earlier ? 61 : 75;
  bool invalidCode = false;
  bool cut = false;
  const char* mainFormat = "Trace error %s";
  PriorityType priority = PRIORITY_ERROR;
  // Only these four bits decide on severity and main text; the other bits are not checked.
  switch ((mainDiagnosisCode >> 16) & 0xFu) {
    case CLASS_MESSAGE:
      mainFormat = "Trace message %s";
      priority = PRIORITY_INFO;
      break;
    case CLASS_WARNING:
      mainFormat = "Trace warning %s";
      priority = PRIORITY_WARNING;
      break;
    case CLASS_ERROR:
      break;
    default:
    {
      const LogParametersExtended reportRecord = reportParameters(
          "logFinal", earlier ? 241 : 220,
          "Invalid main diagnosis code 0x%08X: treat as trace error, using 0x%08X instead.");
      // Must run before the code is replaced below, as the report shows the code that was passed
      // in. LOGGER_REPORT_CODE has to belong to one of the three classes itself, or this report
      // would call itself without end.
      logRealTime(LOGGER_REPORT_CODE, &reportRecord, mainDiagnosisCode, LOGGER_REPORT_CODE);
    }
      mainDiagnosisCode = LOGGER_REPORT_CODE;
      // The entry is still written, as an error under the replacement code, and the caller learns
      // of the bad code from the result.
      invalidCode = true;
      break;
  }
  char mainText[MAIN_TEXT_SIZE];
  snprintf(mainText, sizeof(mainText), mainFormat, m_unitName);

  char unit[NAME_MAX_LENGTH + 1];
  checkAndSetString(unit, NAME_MAX_LENGTH, m_unitName, QUALIFIER_UNIT_NAME, cut, stringLine);

  const auto* extended = parameters != nullptr && parameters->classType == LogParametersExtended::CLASS_TYPE
                             ? dynamic_cast<const LogParametersExtended*>(parameters)
                             : nullptr;
  if (extended == nullptr) {
    const LogParametersExtended reportRecord =
        reportParameters("logFinal", earlier ? 272 : 250, CLASS_TYPE_REPORT);
    logRealTime(LOGGER_REPORT_CODE, &reportRecord,
                parameters != nullptr ? static_cast<int>(parameters->classType) : 0, m_unitName);
    return COMMON_RESULT_INVALID_ARGUMENT;
  }

  char entity[ENTITY_MAX + 1];
  char origin[NAME_MAX_LENGTH + 1];
  char fileName[NAME_MAX_LENGTH + 1];
  char functionName[NAME_MAX_LENGTH + 1];
  checkAndSetString(entity, ENTITY_MAX, extended->entity, QUALIFIER_ENTITY, cut, stringLine);
  checkAndSetString(origin, NAME_MAX_LENGTH, extended->origin, QUALIFIER_ORIGIN, cut, stringLine);
  checkAndSetString(fileName, NAME_MAX_LENGTH, extended->fileName, QUALIFIER_FILE_NAME, cut, stringLine);
  checkAndSetString(functionName, NAME_MAX_LENGTH, extended->functionName, QUALIFIER_FUNCTION_NAME,
                    cut, stringLine);

  char codeText[NUMBER_TEXT_SIZE];
  char lineText[NUMBER_TEXT_SIZE];
  snprintf(codeText, sizeof(codeText), "%08X", mainDiagnosisCode);
  lineText[0] = '\0';
  if (extended->line != 0) {
    snprintf(lineText, sizeof(lineText), "%d", extended->line);
  }

  DescriptionParts parts;
  if (earlier) {
    // One entry, also for an empty description.
    checkAndSetString(parts.text[0], SINGLE_PART_MAX, dynamicDescription, QUALIFIER_DYNAMIC_DESCRIPTION, cut,
                      stringLine);
    parts.count = 1;
  } else {
    checkAndSplitDynamicDescription(dynamicDescription, parts, cut);
  }

  // Read once before the loop, so all parts of a split description carry the same time.
  const Clock clock(CLOCK_ID_REALTIME);
  const Timestamp now = clock.getTimestamp();
  for (int k = 0; k < parts.count && (earlier || parts.text[k][0] != '\0'); ++k) {
    const CommonResult written =
        sendLogNoVaList(ENTRY_TYPE_TRACE, priority, now, "", codeText, mainText, "", "", entity,
                        origin, unit, fileName, functionName, lineText, parts.text[k]);
    // The first part that cannot be sent ends the call; parts already sent stay in the journal and
    // later ones are not tried.
    if (written != COMMON_RESULT_OK) {
      return mapCommonResultToTraceResult(written);
    }
  }
  // An invalid code outranks a cut text when both occur.
  if (invalidCode) {
    return COMMON_RESULT_INVALID_ARGUMENT;
  }
  return cut ? COMMON_RESULT_TRUNCATED : COMMON_RESULT_OK;
}

}  // namespace common::log::trace
