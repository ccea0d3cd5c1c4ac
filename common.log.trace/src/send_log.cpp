/*
 * Packs the single texts of a log entry into a journal record and gives it to the current sink.
 * sendLogNoVaList takes a finished description, while sendLog first formats one from a format and
 * its arguments; both then go through writeEntry, which converts the time, replaces null texts and
 * turns the sink's answer into a result code.
 */
#include "common/log/send_log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log/constants.h"
#include "common/log/journal_sink.h"
#include "common/log/outputs_lib.h"

namespace common::log {

namespace {

constexpr int FORMATTED_DESCRIPTION_SIZE = 256;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

CommonResult writeEntry(const char* entryType, PriorityType priority, const Timestamp& timestamp,
                        const std::array<const char*, JOURNAL_TEXT_COUNT>& texts, int reportLine,
                        const char* reportFunction) {
  JournalRecord record{};
  // Lives on this stack frame, and the record only points to it, so a sink must use the text
  // before send returns.
  char timeText[TIMESTAMP_TEXT_SIZE];
  convertTimestamp(timestamp, &record.timestampUs, timeText, sizeof(timeText));
  record.entryType = orEmpty(entryType);
  record.priority = priority;
  record.timeText = timeText;
  for (int i = 0; i < JOURNAL_TEXT_COUNT; ++i) {
    // Null becomes an empty text here, because the journal sink hands these pointers to a
    // printf-style call.
    record.texts[i] = orEmpty(texts[i]);
  }
  const int sent = currentJournalSink().send(record);
  if (sent != 0) {
    // Failed trace entries are dropped silently; only diagnoses are reported.
    if (strcmp(record.entryType, ENTRY_TYPE_DIAGNOSIS) == 0) {
      // Sinks answer with a negative errno value, so the sign is turned for the report.
      outputFunction("ERR", reportLine, reportFunction,
                     "Calling 'sd_journal_send' failed with error code %d.", -sent);
    }
    return COMMON_RESULT_JOURNAL_FAILED;
  }
  return COMMON_RESULT_OK;
}

}  // namespace

CommonResult sendLogNoVaList(const char* entryType, PriorityType priority, const Timestamp& timestamp,
                             const char* userId, const char* mainCode, const char* mainText,
                             const char* detailedCode, const char* detailedText, const char* entity,
                             const char* origin, const char* unit, const char* fileName,
                             const char* functionName, const char* line,
                             const char* dynamicDescription) {
  // The order is a contract with the sinks, which read the texts by position: 0 is the user, 7 the
  // unit, 8 to 10 file, function and line, 11 the description.
  return writeEntry(entryType, priority, timestamp,
                    {userId, mainCode, mainText, detailedCode, detailedText, entity, origin, unit,
                     fileName, functionName, line, dynamicDescription},
                    161, "sendLogNoVaList");
}

CommonResult sendLog(const char* entryType, PriorityType priority, const Timestamp& timestamp,
                     const char* userId, const char* mainCode, const char* mainText,
                     const char* detailedCode, const char* detailedText, const char* entity,
                     const char* origin, const char* unit, const char* fileName,
                     const char* functionName, const char* line, const char* format, va_list args) {
  char description[FORMATTED_DESCRIPTION_SIZE];
  description[0] = '\0';
  CommonResult result = COMMON_RESULT_OK;
  if (format != nullptr) {
    // Uses up the caller's argument list; a caller that needs it again must pass a copy.
    const int length = vsnprintf(description, sizeof(description), format, args);
    if (length < 0) {
      outputFunction("ERR", 66, "sendLog",
                     "Calling 'vsnprintf' failed. Output string could not be built.");
      return COMMON_RESULT_FORMAT_FAILED;
    }
    // The length does not count the closing zero: 255 characters still fit, 256 lose the last one.
    // The shortened entry is sent all the same.
    if (length >= FORMATTED_DESCRIPTION_SIZE) {
      outputFunction("ERR", 71, "sendLog",
                     "Message size of output string exceeded. String is truncated after %d "
                     "characters (or before, depending on implementation).",
                     FORMATTED_DESCRIPTION_SIZE - 1);
      result = COMMON_RESULT_TRUNCATED;
    }
  }
  const CommonResult written =
      writeEntry(entryType, priority, timestamp,
                 {userId, mainCode, mainText, detailedCode, detailedText, entity, origin, unit,
                  fileName, functionName, line, description},
                 101, "sendLog");
  // A failed write hides an earlier truncation result.
  return written == COMMON_RESULT_OK ? result : written;
}

}  // namespace common::log
