/*
 * Prepares the process-wide state that callables depend on, puts it back after the test, and
 * offers helpers that send events and wait for the worker. Set-up takes over the trace first, then
 * resets the statics and installs the kernel double; tear-down gives the trace back last. A test's
 * callables must therefore be created and destroyed between the two.
 */
#pragma once
// Callables against the kernel double: the record filled, the shared
// statics and hand-out counts back at their load values, traces recorded,
// no floating-point flag raised.

#include <chrono>
#include <thread>

#include <flatbuffers/flatbuffers.h>

#include "kernel_double.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "motion/common/testing/wait_seams.h"

namespace movtest {

namespace cs = common::scheduler;

template <typename Base>
class CallableFixture : public testing_support::FpGuarded<Base> {
 protected:
  void fpSetUp() override {
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    motion::core::DebugTrace::setGTrace(&m_trace);
    resetStatics();
    // 200 us in place of 10 ms: forty pauses of the worker then last 8 ms, not 400 ms.
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::microseconds(200));
    m_kernel.install();
  }
  void fpTearDown() override {
    m_kernel.uninstall();
    resetStatics();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::milliseconds(10));
    // The recorder dies with the fixture. setGTrace waits for calls still inside the previous
    // logger, so none is left in it afterwards.
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  }

  static void resetStatics() {
    // A 4 left here by a failed switch would make the next test's EXECUTE to OPERATING answer
    // ERROR.
    motion::core::MotionCallableBase::s_switchingState.store(0);
    motion::core::MotionCallableBase::s_firstOperatingTriggered.store(0);
    motion::core::MotionCallableFactory::s_determineStateCallableCount.store(0);
    motion::core::MotionCallableFactory::s_valueGenerationCallableCount.store(0);
    motion::core::MotionPrepCallableFactory::s_motionPrepCallableCount.store(0);
  }

  // Takes plain integers so that tests can send values outside the enumerations, such as event
  // type 100 or -1.
  static cs::SchedEventResponse call(cs::ICallable& callable, int32_t type, int32_t phase,
                                     comm::datalayer::Variant& data) {
    const auto t = static_cast<cs::SchedEventType>(type);
    const auto p = static_cast<cs::SchedEventPhase>(phase);
    return callable.execute(t, p, data);
  }
  static cs::SchedEventResponse call(cs::ICallable& callable, int32_t type, int32_t phase) {
    comm::datalayer::Variant data;
    return call(callable, type, phase, data);
  }

  // EXECUTE until it is no longer IN_PROCESS (the worker runs in real time);
  // the cap only ends a worker that never finishes.
  static cs::SchedEventResponse executeUntilDone(cs::ICallable& callable, int32_t type,
                                                 std::chrono::milliseconds cap = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + cap;
    cs::SchedEventResponse r = call(callable, type, cs::SCHED_EVENT_PHASE_EXECUTE);
    while (r == cs::SCHED_EVENT_RESPONSE_IN_PROCESS && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      r = call(callable, type, cs::SCHED_EVENT_PHASE_EXECUTE);
    }
    // Still IN_PROCESS when the cap was reached, so the caller's expectation fails instead of the
    // test hanging.
    return r;
  }
  // Until the switching state is `state`; false at the cap.
  static bool switchingStateBecomes(uint32_t state, std::chrono::milliseconds cap = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + cap;
    while (motion::core::MotionCallableBase::s_switchingState.load() != state) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // Declared before the kernel double, so it is destroyed after it.
  TraceRecorder m_trace;
  KernelDouble m_kernel;
};

// A finished Task table; cycleTime 0 leaves field 5 out.
inline comm::datalayer::Variant taskTable(uint32_t cycleTimeUs) {
  flatbuffers::FlatBufferBuilder builder;
  // Created before StartTable, since a string cannot be built inside an open table.
  const auto name = builder.CreateString("OrdixAutomation");
  const auto start = builder.StartTable();
  builder.AddOffset(4, name);
  // Field n has vtable offset 4 + 2n, so field 5 is at 14. AddElement leaves out a value equal to
  // the given default; with 0xFFFFFFFF there, a cycle time of 20000 is written too.
  if (cycleTimeUs != 0) builder.AddElement<uint32_t>(14, cycleTimeUs, 0xFFFFFFFFu);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  comm::datalayer::Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

}  // namespace movtest
