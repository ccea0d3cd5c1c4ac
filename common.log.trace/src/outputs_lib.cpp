/*
 * Carries the logger's messages about itself, apart from the journal. outputMessageLog passes its
 * format and arguments to an installed hook and drops the message when there is none, while
 * outputFunction formats its report and writes it straight to standard error. The hook, its user
 * data and the internal trace pointer are process-wide globals that are not owned here.
 */
#include "common/log/outputs_lib.h"

#include <cstdio>

namespace common::log::trace {

LogHookFunc g_logHookFunc = nullptr;
void* g_logUserData = nullptr;
InternalTrace* g_internalTrace = nullptr;

void setOutputHook(LogHookFunc hook, void* userData) {
  g_logHookFunc = hook;
  g_logUserData = userData;
}

void outputMessageLog(OutputType type, const char* format, ...) {
  if (g_logHookFunc == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  g_logHookFunc(g_logUserData, type, format, args);
  va_end(args);
}

void setInternalTracePointer(InternalTrace* internalTrace) { g_internalTrace = internalTrace; }

void removeInternalTracePointer() { g_internalTrace = nullptr; }

}  // namespace common::log::trace

namespace common::log {

namespace {
constexpr int REPORT_BUFFER_SIZE = 200;
}

void outputFunction(const char* prefix, int line, const char* functionName, const char* format, ...) {
  char message[REPORT_BUFFER_SIZE];
  message[0] = '\0';
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    // Text beyond 199 characters is cut without a note; a failed format leaves the message empty,
    // but the report is still written.
    if (vsnprintf(message, sizeof(message), format, args) < 0) {
      message[0] = '\0';
    }
    va_end(args);
  }
  // One fprintf per piece keeps the report readable when threads interleave.
  fputs("\n", stderr);
  fflush(stderr);
  if (line != 0) {
    fprintf(stderr, "%s: %s (line %d): %s\n", prefix != nullptr ? prefix : "",
            functionName != nullptr ? functionName : "", line, message);
  } else {
    fprintf(stderr, "%s: %s\n", prefix != nullptr ? prefix : "", message);
  }
  fflush(stderr);
  fputs("\n", stderr);
  fflush(stderr);
}

}  // namespace common::log
