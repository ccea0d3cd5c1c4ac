/*
 * Keeps the unit's current trace target in one atomic pointer, which starts at a buffered trace
 * that is never destroyed. addTrace swaps in the service's trace once registration has succeeded,
 * and removeTrace goes back to the buffer before it gives that trace up. The enable flags are one
 * shared object, which the service writes through the registration callback.
 */
#include <cstdio>
#include <mutex>

#include "comm/osci/osci_diag.h"
#include "common/log/immortal.h"
#include "common/log/trace/log_buffered3.h"

namespace comm::osci {
namespace {

using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::LogBuffered3;

// Never destroyed: static destructors may still trace.
LogBuffered3& buffered() {
  static common::log::Immortal<LogBuffered3> trace(OSCI_UNIT, true);
  return trace.get();
}

std::atomic<ILogRealTime3*>& target() {
  static std::atomic<ILogRealTime3*> current{&buffered()};
  return current;
}

EnablingState& flags() {
  static EnablingState state(false, false, false);
  return state;
}

}  // namespace

// Acquire pairs with the release in setTrace: a thread that sees the new pointer also sees what
// was written before it was published.
ILogRealTime3* DebugTrace::getTrace() { return target().load(std::memory_order_acquire); }
void DebugTrace::setTrace(ILogRealTime3* trace) { target().store(trace, std::memory_order_release); }
LogBuffered3* DebugTrace::getBufferedTrace() { return &buffered(); }
EnablingState& DebugTrace::getEnableStates() { return flags(); }

void DebugTrace::addTrace(common::log::trace::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  // The service writes into this local copy, so other threads keep the old target until the answer
  // is known.
  ILogRealTime3* slot = getTrace();
  // The service sets the flags during the call, so the unit's first traces
  // already follow its state.
  const int32_t answer = registration->registerUnitWithState(
      &slot, OSCI_UNIT, &flags(), [](const EnablingState& state) { flags() = state; });
  if (answer < 0) {
    setTrace(&buffered());
    OSCI_TRACE_ERR("Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                   static_cast<uint32_t>(answer));
    return;
  }
  setTrace(slot);
  OSCI_TRACE_MSG("Registered trace from bundle with pointer 0x%08X.",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
}

void DebugTrace::removeTrace(common::log::trace::IRegistrationRealTime3* registration) {
  ILogRealTime3* previous = getTrace();
  // A repeated call finds the buffer in place and returns, so the trace is not unregistered a
  // second time.
  if (previous == &buffered()) return;
  setTrace(&buffered());
  if (registration != nullptr) {
    const int32_t answer = registration->unregisterUnit(&previous);
    if (answer < 0) OSCI_TRACE_ERR("Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<uint32_t>(answer));
  }
  OSCI_TRACE_MSG("Removed trace from bundle.");
}

}  // namespace comm::osci
