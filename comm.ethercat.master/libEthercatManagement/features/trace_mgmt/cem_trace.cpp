/*
 * Routes traces to the writer in force. A bundle trace goes through the one RtTrace, which starts
 * on its buffered writer and changes to the service's writer between attachTrace and detachTrace.
 * An instance trace goes by index to one of ten units, which switch writers in the same manner but
 * through TraceConnect. The accessor functions build these objects on first use. Two side paths
 * leave the writers alone: one hands traces to an optional hook, the other prints to stdout.
 */
#include "features/trace_mgmt/cem_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace comm::ethercat::master {

using namespace common::log::trace;

namespace {
constexpr const char* kEntity = "fieldbuses/ethercat/master";
// Indexed by the numeric value of TraceLevel, so the order must stay message, warning, error.
constexpr uint32_t kCode[3] = {TRACE_CODE_MESSAGE, TRACE_CODE_WARNING, TRACE_CODE_ERROR};
}  // namespace

RtTrace::RtTrace()
    : m_name("comm.ethercat.master"),
      m_origin("snap.comm.ethercat.master"),
      m_buffered(std::make_unique<LogBuffered3>("comm.ethercat.master", true)),
      m_inForce(m_buffered.get()) {
  // The environment is read once, here. Since m_origin does not change afterwards, writeVa can
  // pass its c_str() on without a lock.
  if (const char* snap = std::getenv("SNAP_NAME"); snap != nullptr) m_origin = snap;
}

RtTrace::~RtTrace() = default;

// Only stores the name, with null becoming the empty text. attachTrace hands it over at
// registration, so it has to be set before attaching to take effect there.
void RtTrace::setTraceName(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_name = name != nullptr ? name : "";
}

std::string RtTrace::traceName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_name;
}

// The writer in force decides which flags count. With the initial flags a message passes before
// attach, but after attach it is dropped until the service enables messages. Relaxed loads are
// enough because no other data depends on a flag; a trace that races with a change may just see
// the old setting.
bool RtTrace::enabled(TraceLevel level) const {
  const EnablingState& flags = m_inForce.load() == m_buffered.get() ? m_bufferedFlags : m_registeredFlags;
  switch (level) {
    case TraceLevel::message: return flags.message.load(std::memory_order_relaxed);
    case TraceLevel::warning: return flags.warning.load(std::memory_order_relaxed);
    default: return flags.error.load(std::memory_order_relaxed);
  }
}

// Does not check the level itself; the CEM_BUNDLE macros ask enabled() first. The args are used up
// by the call, so a caller that needs them again has to va_copy them beforehand.
void RtTrace::writeVa(TraceLevel level, const char* file, const char* function, int line, const char* format,
                      va_list args) {
  ILogRealTime3* writer = m_inForce.load();
  if (writer == nullptr) return;
  LogParametersExtended parameters(1, kEntity, m_origin.c_str(), file, function, line, format);
  writer->logRealTimeVaList(kCode[static_cast<int>(level)], &parameters, args);
}

void RtTrace::write(TraceLevel level, const char* file, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeVa(level, file, function, line, format, args);
  va_end(args);
}

void RtTrace::attachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return;
  // Without this step a second attach would overwrite m_serviceWriter and lose the pointer that
  // unregisterUnit needs.
  if (m_inForce.load() != m_buffered.get()) detachTrace(service);
  const std::string name = traceName();
  // In and out parameter: it goes in as the buffered writer and the service replaces it. A result
  // of 1 with the pointer unchanged therefore still counts as a failure below.
  ILogRealTime3* writer = m_buffered.get();
  EnablingState* flags = &m_registeredFlags;
  // The callback keeps the address of m_registeredFlags and copies later state changes into it, so
  // this object has to outlive the registration.
  const int32_t r =
      service->registerUnitWithState(&writer, name.c_str(), flags, [flags](const EnablingState& s) { *flags = s; });
  if (r >= 0 && writer != nullptr && writer != m_buffered.get()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_serviceWriter = writer;
    }
    // Published after m_serviceWriter is set, because detachTrace looks at m_inForce first and
    // then takes m_serviceWriter as the writer to give back.
    m_inForce.store(writer);
    // This already runs under the registered flags, so it appears only if messages are enabled
    // there. The failure text below still goes through the buffered writer.
    CEM_BUNDLE_MSG("Register rt trace unit '%s' succeeded", name.c_str());
  } else {
    CEM_BUNDLE_ERR("Register rt trace unit '%s' failed ('0x%08X')", name.c_str(), static_cast<uint32_t>(r));
  }
}

void RtTrace::detachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr || m_inForce.load() == m_buffered.get()) return;
  ILogRealTime3* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    old = m_serviceWriter;
    m_serviceWriter = nullptr;
  }
  // The buffered writer comes into force before the service is called, so that new traces stop
  // picking the writer that is being given up.
  m_inForce.store(m_buffered.get());
  const std::string name = traceName();
  const int32_t r = service->unregisterUnit(&old);
  if (r >= 0)
    CEM_BUNDLE_MSG("Unregister rt trace unit '%s' succeeded", name.c_str());
  else
    CEM_BUNDLE_ERR("Unregister rt trace unit '%s' failed ('0x%08X')", name.c_str(), static_cast<uint32_t>(r));
}

// A function static is built on the first call, and only once even with several threads. Static
// initialisers in other source files can therefore trace, whatever order they run in.
RtTrace& rtTrace() {
  static RtTrace trace;
  return trace;
}

TraceConnect& traceConnect() { return TraceConnect::singleton(); }

TraceInstance& traceInstanceEthercat() {
  // Evaluating traceConnect() here completes the connect object first. It is thus destroyed after
  // this instance, whose destructor still calls remove() on it.
  static TraceInstance instance(TRACE_CODE_MESSAGE, TRACE_CODE_WARNING, TRACE_CODE_ERROR, kEntity, "",
                                traceConnect());
  return instance;
}

// Initialised at compile time, so traceUnitIdxMaster() can read it even when it is called during
// another file's static initialisation.
constinit const EnablingState g_rTraceEnablingState(false, false, true);

TraceUnitIndexed& traceUnitIdxMaster() {
  // Valid indices are 1 to 10. The same limit is written out in vCemInstanceTrace and has to
  // change together with this one.
  static TraceUnitIndexed units(traceInstanceEthercat(), 10, g_rTraceEnablingState);
  return units;
}

bool boCemInstanceTraceEnabled(uint32_t index, TraceLevel level) {
  TraceUnit* unit = traceUnitIdxMaster().unit(index);
  return unit != nullptr && unit->enabled(level);
}

void vCemInstanceTraceWrite(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                            const char* format, ...) {
  TraceUnit* unit = traceUnitIdxMaster().unit(index);
  if (unit == nullptr) return;
  va_list args;
  va_start(args, format);
  unit->write(level, file, function, line, format, args);
  va_end(args);
}

void vCemInstanceTraceWriteVa(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                              const char* format, va_list args) {
  TraceUnit* unit = traceUnitIdxMaster().unit(index);
  if (unit != nullptr) unit->write(level, file, function, line, format, args);
}

namespace {
std::atomic<CemTraceHook> g_traceHook{nullptr};
std::atomic<void*> g_traceHookContext{nullptr};

// There is no level check on this path: the hook gets messages, warnings and errors alike and has
// to filter them itself.
__attribute__((format(printf, 5, 0))) void forward(TraceLevel level, const char* file, const char* function, int line,
                                                   const char* format, va_list args) {
  // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
  // in between.
  const CemTraceHook hook = g_traceHook.load();
  if (hook != nullptr) hook(level, file, function, line, format, args);
}

__attribute__((format(printf, 2, 0))) void printToStd(const char* prefix, const char* format, va_list args) {
  // Longer text is cut to 255 characters plus the terminator; the prefix is printed separately and
  // does not count. No line break is added, so the caller's format has to bring its own.
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  std::printf("%s%s", prefix, text);
  std::fflush(stdout);
}
}  // namespace

void vCemSetTraceHook(CemTraceHook hook, void* context) {
  g_traceHookContext.store(context);
  g_traceHook.store(hook);
}

void vCemBundleTrace(TraceLevel level, const char* file, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  forward(level, file, function, line, format, args);
  va_end(args);
}

void vCemInstanceTrace(uint32_t index, TraceLevel level, const char* file, const char* function, int line,
                       const char* format, ...) {
  // An index outside 1 to 10 does not drop the trace here, unlike in vCemInstanceTraceWrite: it
  // goes out with an empty name, starting with ": ".
  TraceUnit* unit = index >= 1 && index <= 10 ? traceUnitIdxMaster().unit(index) : nullptr;
  // The unit name holds the client's instance name: its '%' are doubled so
  // that the combined format reads them as text.
  // A cut would split a conversion, so the combined format is never cut.
  std::string combined;
  // A unit named "a%b" and the format "x=%d" give "a%%b: x=%d", which prints as "a%b: x=5" for the
  // argument 5.
  if (unit != nullptr)
    for (const char c : unit->name()) combined.append(c == '%' ? 2 : 1, c);
  combined += ": ";
  combined += format != nullptr ? format : "";
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"  // the caller's format behind the escaped name
  // The text lives only until this function returns, so a hook that keeps the format has to copy
  // it.
  forward(level, file, function, line, combined.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
}

void vCemBundleLogToStd(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printToStd("Log: ", format, args);
  va_end(args);
}

void vCemBundleWarningToStd(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printToStd("Warning: ", format, args);
  va_end(args);
}

void vCemBundleErrorToStd(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printToStd("Error: ", format, args);
  va_end(args);
}

// Returns a snapshot of the flags that count at this moment, buffered or registered. The three
// levels are read one after the other, so a change in between can show up in part. An unknown
// index gives all off.
common::log::trace::EnablingState getInstanceEnablingState(uint32_t index) {
  TraceUnit* unit = traceUnitIdxMaster().unit(index);
  if (unit == nullptr) return common::log::trace::EnablingState(false, false, false);
  return common::log::trace::EnablingState(unit->enabled(TraceLevel::message), unit->enabled(TraceLevel::warning),
                                           unit->enabled(TraceLevel::error));
}

// The objects exist from the library's load on.
RtTrace& g_rtTrace = rtTrace();
TraceConnect* const g_TRACECONNECT = &traceConnect();
TraceInstance& g_TRACEINSTANCEETHERCAT = traceInstanceEthercat();
TraceUnitIndexed& g_TRACEUNITIDXMASTER = traceUnitIdxMaster();

}  // namespace comm::ethercat::master
