#pragma once
// The library's report channel for its own problems (standard error), and
// the output hook and internal trace pointer kept for components that link
// the library. The library itself never calls the hook nor reads the
// internal trace pointer.

#include <cstdarg>

namespace common::log::trace {

enum OutputType : int {
  OUTPUT_TYPE_MESSAGE = 0,
  OUTPUT_TYPE_WARNING = 1,
  OUTPUT_TYPE_ERROR = 2,
};

// Contents belong to the components that use it.
class InternalTrace {
 public:
  virtual ~InternalTrace() = default;
};

using LogHookFunc = void (*)(void* userData, OutputType type, const char* format, va_list args);

// All start null. Plain pointers: they are set before the threads that use
// them start.
extern LogHookFunc g_logHookFunc;
extern void* g_logUserData;
extern InternalTrace* g_internalTrace;

void setOutputHook(LogHookFunc hook, void* userData);
// Calls the hook with its user pointer, if one is set.
void outputMessageLog(OutputType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setInternalTracePointer(InternalTrace* internalTrace);
void removeInternalTracePointer();

}  // namespace common::log::trace

namespace common::log {

// Writes one report to standard error: "\n<prefix>: [<function> (line <n>): ]<message>\n\n".
// The message is cut at 199 characters.
void outputFunction(const char* prefix, int line, const char* functionName, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace common::log
