/*
 * Gives the bundle its trace macros and the objects behind them. The CEM_BUNDLE macros lead to
 * RtTrace, the CEM_INST macros to the unit of a trace index, and both evaluate the trace arguments
 * only if the level is enabled. CEM_INST_ENTRY_EXIT writes an entry line and leaves a CemExitTrace
 * in the scope, which writes the matching exit line with the result it was handed. The hook and
 * stdout functions at namespace scope stand apart from these macros.
 */
#pragma once
// The bundle's trace: the bundle-wide unit g_rtTrace and the indexed units
// of the master instances. Every trace site checks the level first, so a
// disabled trace costs a few loads.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cem_results.h"
#include "features/trace_mgmt/trace_itf_wrapper.h"

namespace comm::ethercat::master {

using common::log::trace::TraceLevel;

// One trace unit with two possible writers, its own buffered one and the service's. m_inForce
// selects both the writer and the set of flags that applies. The mutex guards the name and
// m_serviceWriter; the trace path takes no lock and relies on atomics and on the origin staying
// fixed after construction.
class RtTrace {
 public:
  RtTrace();
  ~RtTrace();
  void attachTrace(common::log::trace::IRegistrationRealTime3* service);
  void detachTrace(common::log::trace::IRegistrationRealTime3* service);
  void setTraceName(const char* name);
  // Returns a copy made under the lock, so the caller's text stays valid when setTraceName runs
  // afterwards.
  [[gnu::visibility("hidden")]] std::string traceName() const;
  [[gnu::visibility("hidden")]] bool enabled(TraceLevel level) const;
  // The attribute counts the hidden this as argument 1, which makes format number 6 and the first
  // variable argument number 7. In the free functions below the count starts at the first written
  // parameter.
  [[gnu::visibility("hidden")]] void write(TraceLevel level, const char* file, const char* function, int line,
                                           const char* format, ...) __attribute__((format(printf, 6, 7)));
  [[gnu::visibility("hidden")]] void writeVa(TraceLevel level, const char* file, const char* function, int line, const char* format,
               va_list args) __attribute__((format(printf, 6, 0)));

 private:
  mutable std::mutex m_mutex;
  std::string m_name;
  std::string m_origin;
  // Has to stay declared before m_inForce: members are initialised in declaration order, and
  // m_inForce takes its first value from this pointer.
  std::unique_ptr<common::log::trace::LogBuffered3> m_buffered;
  // Either m_buffered or the writer from the service; attachTrace stores the latter only if it is
  // not null.
  std::atomic<common::log::trace::ILogRealTime3*> m_inForce;
  // Remembered for unregisterUnit; null while no service writer is attached.
  common::log::trace::ILogRealTime3* m_serviceWriter = nullptr;
  // Apply while the service's writer is in force: errors only, until the callback given at
  // registration stores another state.
  common::log::trace::EnablingState m_registeredFlags{false, false, true};
  // Apply before attach and again after detach, with every level on.
  common::log::trace::EnablingState m_bufferedFlags{true, true, true};
};

[[gnu::visibility("hidden")]] RtTrace& rtTrace();
[[gnu::visibility("hidden")]] common::log::trace::TraceConnect& traceConnect();
[[gnu::visibility("hidden")]] common::log::trace::TraceInstance& traceInstanceEthercat();
[[gnu::visibility("hidden")]] common::log::trace::TraceUnitIndexed& traceUnitIdxMaster();

// The same objects by name, for code that runs after the library's static
// initialisation; the functions above are safe before it too.
extern RtTrace& g_rtTrace;
extern common::log::trace::TraceConnect* const g_TRACECONNECT;
extern common::log::trace::TraceInstance& g_TRACEINSTANCEETHERCAT;
extern common::log::trace::TraceUnitIndexed& g_TRACEUNITIDXMASTER;
extern const common::log::trace::EnablingState g_rTraceEnablingState;  // message off, warning off, error on

// Writes through the instance unit of a trace index; index 0 or beyond the
// units is dropped.
[[gnu::visibility("hidden")]] void vCemInstanceTraceWrite(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                            const char* format, ...) __attribute__((format(printf, 6, 7)));
[[gnu::visibility("hidden")]] void vCemInstanceTraceWriteVa(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                              const char* format, va_list args) __attribute__((format(printf, 6, 0)));
[[gnu::visibility("hidden")]] bool boCemInstanceTraceEnabled(uint32_t index, TraceLevel level);

// Forwarding for other modules; nothing of this bundle calls these.
using CemTraceHook = void (*)(TraceLevel level, const char* file, const char* function, int line, const char* format,
                              va_list args);
// A null hook switches the forwarding off. The hook receives a va_list that it may walk through
// once; for a second pass it needs va_copy.
void vCemSetTraceHook(CemTraceHook hook, void* context);
void vCemBundleTrace(TraceLevel level, const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void vCemInstanceTrace(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                       const char* format, ...) __attribute__((format(printf, 6, 7)));
void vCemBundleLogToStd(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vCemBundleWarningToStd(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vCemBundleErrorToStd(const char* format, ...) __attribute__((format(printf, 1, 2)));
common::log::trace::EnablingState getInstanceEnablingState(uint32_t index);

}  // namespace comm::ethercat::master

// The do-while makes the macro a single statement, so it also works in an if without braces that
// is followed by else. The level is evaluated twice and the other arguments only when enabled, so
// none of them should have side effects.
#define CEM_BUNDLE_TRACE(level, ...)                                                                   \
  do {                                                                                                \
    if (::comm::ethercat::master::rtTrace().enabled(level))                                           \
      ::comm::ethercat::master::rtTrace().write(level, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__);   \
  } while (0)
#define CEM_BUNDLE_MSG(...) CEM_BUNDLE_TRACE(::comm::ethercat::master::TraceLevel::message, __VA_ARGS__)
#define CEM_BUNDLE_WARN(...) CEM_BUNDLE_TRACE(::comm::ethercat::master::TraceLevel::warning, __VA_ARGS__)
#define CEM_BUNDLE_ERR(...) CEM_BUNDLE_TRACE(::comm::ethercat::master::TraceLevel::error, __VA_ARGS__)

// The index is evaluated twice, so pass a plain value and not something like i++. The unit checks
// the level once more in its own write.
#define CEM_INST_TRACE(index, level, ...)                                                                       \
  do {                                                                                                         \
    if (::comm::ethercat::master::boCemInstanceTraceEnabled(index, level))                                     \
      ::comm::ethercat::master::vCemInstanceTraceWrite(index, level, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__); \
  } while (0)
#define CEM_INST_MSG(index, ...) CEM_INST_TRACE(index, ::comm::ethercat::master::TraceLevel::message, __VA_ARGS__)
#define CEM_INST_WARN(index, ...) CEM_INST_TRACE(index, ::comm::ethercat::master::TraceLevel::warning, __VA_ARGS__)
#define CEM_INST_ERR(index, ...) CEM_INST_TRACE(index, ::comm::ethercat::master::TraceLevel::error, __VA_ARGS__)
// The signature is passed as an argument and not as the format, because a name such as operator%
// would otherwise be read as a conversion.
#define CEM_INST_ENTRY(index) CEM_INST_MSG(index, "%s", __PRETTY_FUNCTION__)

namespace comm::ethercat::master {
// The exit trace of an operation, written when it returns; "return
// cemExit(value);" hands it the result.
class [[gnu::visibility("hidden")]] CemExitTrace {
 public:
  // Keeps the pointers without copying the texts. They have to stay valid until the destructor
  // runs, as literals, __func__ and __PRETTY_FUNCTION__ do.
  CemExitTrace(uint32_t index, const char* signature, const char* file, const char* function, int line)
      : m_index(index), m_signature(signature), m_file(file), m_function(function), m_line(line) {}
  // A copy would write the exit line a second time when it is destroyed.
  CemExitTrace(const CemExitTrace&) = delete;
  CemExitTrace& operator=(const CemExitTrace&) = delete;
  // The level is checked at exit, independently of the entry. If messages are switched on while
  // the operation runs, the exit line appears without an entry line.
  ~CemExitTrace() {
    if (boCemInstanceTraceEnabled(m_index, TraceLevel::message))
      vCemInstanceTraceWrite(m_index, TraceLevel::message, m_file, m_function, m_line, "%s: 0x%08x", m_signature,
                             m_result);
  }
  // Stores the result and passes it through unchanged. The return expression is evaluated before
  // locals are destroyed, so the destructor sees the value; an int result of -1 is shown as
  // 0xffffffff.
  template <class T>
  T operator()(T result) {
    m_result = static_cast<unsigned>(result);
    return result;
  }

 private:
  uint32_t m_index;
  const char* m_signature;
  const char* m_file;
  const char* m_function;
  int m_line;
  // Also what the exit line shows if the operation returns without going through cemExit, whatever
  // it really returned.
  unsigned m_result = CEM_S_OK;
};
}  // namespace comm::ethercat::master

// Entry trace now, exit trace when the operation returns through cemExit.
#define CEM_INST_ENTRY_EXIT(index) \
  CEM_INST_ENTRY(index);           \
  ::comm::ethercat::master::CemExitTrace cemExit(index, __PRETTY_FUNCTION__, __FILE_NAME__, __func__, __LINE__)
// Writes an exit line at once, in the same form as CemExitTrace. The result expression is
// evaluated only if messages are enabled.
#define CEM_INST_EXIT(index, result) CEM_INST_MSG(index, "%s: 0x%08x", __PRETTY_FUNCTION__, static_cast<unsigned>(result))
