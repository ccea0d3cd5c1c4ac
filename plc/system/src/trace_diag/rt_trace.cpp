/*
 * Writes trace records through one of two slots: slot 0 holds the built-in buffered writer, slot 1
 * the writer of a trace service while one is attached. A record counts itself as a user of the
 * current slot for as long as it writes, and detachTrace waits for that count before it gives the
 * writer back. Attaching, detaching and flag changes take turns under m_serviceMutex, which
 * write() does not take.
 */
#include "plc/system/rt_trace.h"

#include <cstdarg>
#include <thread>

namespace plc::system {

using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::IRegistrationRealTime3;
using common::log::trace::LogParametersExtended;

RtTrace g_rtTrace;

RtTrace::RtTrace() : m_buffered(UNIT_NAME, true) { m_slots[0].writer.store(&m_buffered); }

RtTrace::~RtTrace() = default;

// Gives a pointer to member, so the caller picks the object it applies to. A level other than
// message or warning counts as error.
std::atomic<bool> EnablingState::*RtTrace::flagOf(TraceLevel level) {
  switch (level) {
    case TraceLevel::message:
      return &EnablingState::message;
    case TraceLevel::warning:
      return &EnablingState::warning;
    default:
      return &EnablingState::error;
  }
}

void RtTrace::write(TraceLevel level, const char* file, const char* function, int line, const char* format, ...) {
  int slot = 0;
  // The slot is read again after counting in. If it was 1 and a detach switched to 0 in between,
  // the detach may have missed this user, so the count is taken back and the loop goes on with
  // slot 0.
  for (;;) {
    slot = m_current.load();
    m_slots[slot].users.fetch_add(1);
    if (m_current.load() == slot) break;
    m_slots[slot].users.fetch_sub(1);
  }
  ILogRealTime3* writer = m_slots[slot].writer.load();
  if (writer != nullptr) {
    const uint32_t code = level == TraceLevel::message   ? TRACE_MAIN_MESSAGE
                          : level == TraceLevel::warning ? TRACE_MAIN_WARNING
                                                         : TRACE_MAIN_ERROR;
    const LogParametersExtended parameters(TRACE_ENTITY, TRACE_UNIT, file, function, line, format);
    va_list args;
    va_start(args, format);
    writer->logRealTimeVaList(code, &parameters, args);
    va_end(args);
  }
  m_slots[slot].users.fetch_sub(1);
}

common::log::trace::EnablingStateCallback RtTrace::enablingStateCallback() {
  // Holds this, so the trace object must outlive the registration.
  return [this](const EnablingState& state) { m_state = state; };
}

void RtTrace::attachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return;
  std::unique_lock<std::mutex> lock(m_serviceMutex);
  if (m_current.load() != 0) {
    // detachTrace takes the same non-recursive mutex, so it is released around the call.
    lock.unlock();
    detachTrace(service);
    lock.lock();
  }
  ILogRealTime3* writer = nullptr;
  const int32_t result = service->registerUnitWithState(&writer, UNIT_NAME, &m_state, enablingStateCallback());
  // A success without a writer would leave nothing to write through.
  if (result >= 0 && writer != nullptr) {
    // The writer is stored before m_current becomes 1, so a record that finds slot 1 also finds
    // its writer.
    m_slots[1].writer.store(writer);
    m_service.store(service);
    m_attached.store(true);
    m_current.store(1);
    lock.unlock();
    PLC_TRACE_MESSAGE("Register rt trace unit '%s' succeeded", UNIT_NAME);
    return;
  }
  lock.unlock();
  // Slot 0 is still current after a failure, so this line goes to the buffered writer.
  PLC_TRACE_ERROR("Register rt trace unit '%s' failed ('0x%08X')", UNIT_NAME, static_cast<unsigned>(result));
}

void RtTrace::detachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return;
  std::unique_lock<std::mutex> lock(m_serviceMutex);
  if (m_current.load() == 0) return;
  // New records go to slot 0 first; otherwise the wait below might never see the count at zero.
  m_current.store(0);
  m_attached.store(false);
  // Records already inside the service's writer end first.
  while (m_slots[1].users.load() != 0) std::this_thread::yield();
  // Taken out after the wait, when no record uses it any more.
  ILogRealTime3* writer = m_slots[1].writer.exchange(nullptr);
  const int32_t result = service->unregisterUnit(&writer);
  m_service.store(nullptr);
  lock.unlock();
  if (result < 0)
    PLC_TRACE_ERROR("Unregister rt trace unit '%s' failed ('0x%08X')", UNIT_NAME, static_cast<unsigned>(result));
  else
    PLC_TRACE_MESSAGE("Unregister rt trace unit '%s' succeeded", UNIT_NAME);
}

// While attached the service owns the flags: it is asked for the change
// and reports it back through the callback.
void RtTrace::changeFlag(TraceLevel level, bool on) {
  // Keeps the service from being detached between the check and the call.
  std::lock_guard<std::mutex> lock(m_serviceMutex);
  const bool attached = m_current.load() != 0;
  (void)common::log::trace::switchEnablingFlag(attached ? m_service.load() : nullptr, m_slots[1].writer.load(), m_state,
                                               flagOf(level), on);
}

void RtTrace::enableTraceStateMessage() { changeFlag(TraceLevel::message, true); }
void RtTrace::enableTraceStateWarning() { changeFlag(TraceLevel::warning, true); }
void RtTrace::enableTraceStateError() { changeFlag(TraceLevel::error, true); }
void RtTrace::disableTraceStateMessage() { changeFlag(TraceLevel::message, false); }
void RtTrace::disableTraceStateWarning() { changeFlag(TraceLevel::warning, false); }
void RtTrace::disableTraceStateError() { changeFlag(TraceLevel::error, false); }

}  // namespace plc::system
