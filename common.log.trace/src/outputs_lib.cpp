#include "common/log/outputs_lib.h"

#include <cstdio>

namespace common::log::trace {

std::atomic<LogHookFunc> g_logHookFunc{nullptr};
std::atomic<void*> g_logUserData{nullptr};
std::atomic<InternalTrace*> g_internalTrace{nullptr};

void setOutputHook(LogHookFunc hook, void* userData) {
  // User pointer first, so a hook seen by another thread finds its data.
  g_logUserData.store(userData, std::memory_order_release);
  g_logHookFunc.store(hook, std::memory_order_release);
}

void outputMessageLog(OutputType type, const char* format, ...) {
  LogHookFunc hook = g_logHookFunc.load(std::memory_order_acquire);
  if (hook == nullptr) {
    return;
  }
  void* userData = g_logUserData.load(std::memory_order_acquire);
  va_list args;
  va_start(args, format);
  hook(userData, type, format, args);
  va_end(args);
}

void setInternalTracePointer(InternalTrace* internalTrace) {
  g_internalTrace.store(internalTrace, std::memory_order_release);
}

void removeInternalTracePointer() { g_internalTrace.store(nullptr, std::memory_order_release); }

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
