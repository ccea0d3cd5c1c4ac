// Each extension's trace front end in a thread of the cycle: while the
// kernel's queue runs its record waits there and reaches the extension's
// own sink under its own unit with the fields a direct write has; outside
// the cycle it is written on the caller's thread.

#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/core/debug_trace.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/robotics/debug_trace.h"
#include "motion/script/debug_trace.h"
#include "motion/somo/debug_trace.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "motion/sync/debug_trace.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/event_manager.h"
#include "thread_trace_recorder.h"
#include "motion/common/testing/cycle_trace_seam.h"

namespace {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using motion::core::DebugTrace;
using movtest::ThreadTraceRecorder;

// The plc front end takes its logger from a trace service.
class PlcService : public ::common::log::trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  // Hands out the recorder in to for whatever unit asks, and ignores the callback. The member has
  // to be set before a front end registers, otherwise it receives a null logger.
  int32_t registerUnit(ILogRealTime3** log, const char*, ::common::log::trace::EnablingStateCallback) override {
    *log = to;
    return 0;
  }
  // The state pointer is left untouched, so a front end's enabling flags are those the install
  // function has set and not something the service supplies.
  int32_t registerUnitWithState(ILogRealTime3** log, const char* unit, EnablingState*,
                                ::common::log::trace::EnablingStateCallback callback) override {
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(ILogRealTime3**) override { return 0; }
  // Not owned. It points at a recorder that lives for one pass of the test loop.
  ILogRealTime3* to = nullptr;
};

// With all switches on, a missing record can't be explained by a disabled trace level.
const EnablingState kAllOn(true, true, true);

// One row of the test table. The functions are plain pointers, so the lambdas in the table can't
// capture anything. Whatever way error uses, the record it causes must read as the given text
// followed by " 1", because the test searches for that.
struct FrontEnd {
  const char* unit;
  uint32_t errorCode;
  void (*install)(ThreadTraceRecorder* to);  // null: back to the front end's own
  void (*error)(const char* text);
};

// At namespace scope because the captureless lambdas must reach it. There is one service per front
// end that needs one, so each keeps its own recorder.
PlcService g_plcService;
// The signals front end takes its logger from a trace service too.
PlcService g_somoService;

const FrontEnd kFrontEnds[] = {
    {motion::sync::SYNC_TRACE_UNIT, motion::sync::SYNC_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::sync::DebugTrace;
       T::setTraceEnablingState(kAllOn);
       // A null argument puts the front end's own buffered trace back, so that it no longer refers
       // to a recorder about to be destroyed.
       T::setTrace(to != nullptr ? static_cast<ILogRealTime3*>(to) : T::getBufferedTrace());
     },
     [](const char* text) {
       // File, function and line are fixed and the same for both calls of a row, so the test can
       // compare the queued record with the direct one field by field. The %d argument shows that
       // the arguments are formatted too: "direct" becomes "direct 1".
       motion::sync::DebugTrace::doTrace(motion::sync::TraceType::TRACE_ERROR, "/s/fe.cpp", "fn", 11, "%s %d", text, 1);
     }},
    {motion::somo::SOMO_TRACE_UNIT, motion::somo::SOMO_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::somo::DebugTrace;
       T::setTraceEnablingState(kAllOn);
       if (to == nullptr) {
         T::removeTraceBundle(&g_somoService);
         return;
       }
       // The recorder must be in place before addTraceBundle, since the front end gets its logger
       // from this service.
       g_somoService.to = to;
       T::addTraceBundle(&g_somoService);
     },
     [](const char* text) {
       motion::somo::DebugTrace::doTrace(motion::somo::TRACE_ERROR, "/s/fe.cpp", "fn", 11, "%s %d", text, 1);
     }},
    {motion::drivecmd::DRVCMD_TRACE_UNIT, motion::drivecmd::DRVCMD_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::drivecmd::DebugTrace;
       // The front ends offer their enabling state in different ways: a setter, a reference as
       // here, or a pointer as in robotics. The effect wanted is the same.
       T::getEnableStates() = kAllOn;
       T::setTrace(to != nullptr ? static_cast<ILogRealTime3*>(to) : T::getBufferedTrace());
     },
     [](const char* text) {
       motion::drivecmd::DebugTrace::doTrace(motion::drivecmd::TraceType::TRACE_ERROR, "/s/fe.cpp", "fn", 11, "%s %d",
                                             text, 1);
     }},
    {motion::robotics::ROBOTICS_TRACE_UNIT, motion::robotics::ROBOTICS_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::robotics::DebugTrace;
       *T::getEnableStates() = kAllOn;
       T::setTrace(to != nullptr ? static_cast<ILogRealTime3*>(to) : T::getBufferedTrace());
     },
     [](const char* text) {
       motion::robotics::DebugTrace::doTrace(motion::robotics::TraceType::TRACE_ERROR, "/s/fe.cpp", "fn", 11, "%s %d",
                                             text, 1);
     }},
    {motion::collision_avoidance::CA_TRACE_UNIT, motion::collision_avoidance::CA_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::collision_avoidance::DebugTrace;
       T::setTraceEnablingState(kAllOn);
       T::setTrace(to != nullptr ? static_cast<ILogRealTime3*>(to) : T::getBufferedTrace());
     },
     [](const char* text) {
       motion::collision_avoidance::DebugTrace::doTrace(motion::collision_avoidance::TRACE_ERROR, "/s/fe.cpp", "fn", 11,
                                                        "%s %d", text, 1);
     }},
    {motion::script::SCRIPT_TRACE_UNIT, motion::script::SCRIPT_TRACE_ERROR_CODE,
     [](ThreadTraceRecorder* to) {
       using T = motion::script::DebugTrace;
       T::getEnableStates() = kAllOn;
       T::setTrace(to != nullptr ? static_cast<ILogRealTime3*>(to) : T::getBufferedTrace());
     },
     [](const char* text) {
       motion::script::DebugTrace::doTrace(motion::script::TraceType::TRACE_ERROR, "/s/fe.cpp", "fn", 11, "%s %d", text,
                                           1);
     }},
    // The PLC motion library writes its own lines only: one of them, a
    // message that carries the text.
    {"plc.mov", plc::cmp::motion::TRACE_MESSAGE,
     [](ThreadTraceRecorder* to) {
       using T = plc::cmp::motion::DebugTrace;
       // Only messages are switched on, because this row writes a message and no error; its
       // expected code is TRACE_MESSAGE accordingly.
       T::getEnableStates().messages.store(true);
       if (to == nullptr) {
         T::removeTraceBundle(&g_plcService);
         return;
       }
       g_plcService.to = to;
       T::addTraceBundle(&g_plcService);
     },
     [](const char* text) {
       // The event manager takes finished text, not a format, so the " 1" that the other rows get
       // from %d is added by hand.
       plc::cmp::motion::EventManager::getInstance()->addToMotionAppList(std::string(text) + " 1");
     }},
};

TEST(FrontEndCycleTraceTest, EachFrontEndsCycleRecordWaitsInTheKernelsQueue) {
  // Without the running queue a record from a cycle would have nowhere to wait, so nothing below
  // would be meaningful.
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  ThreadTraceRecorder kernel;
  // The kernel gets a recorder of its own, so a record that strays there instead of to the
  // extension's sink is noticed.
  DebugTrace::setGTrace(&kernel);
  for (const FrontEnd& fe : kFrontEnds) {
    SCOPED_TRACE(fe.unit);
    // A new recorder per front end: every row writes the same two texts, and a shared one could
    // find the record of an earlier row.
    ThreadTraceRecorder sink;
    fe.install(&sink);
    // No CycleScope exists on this thread, so this record is written directly and serves as the
    // reference for the queued one.
    fe.error("direct");
    std::thread::id cycleThread;
    // The scope lives only on this extra thread, which leaves the test thread outside the cycle.
    // Joining at once keeps the captured references valid and makes cycleThread readable
    // afterwards.
    std::thread([&] {
      const DebugTrace::CycleScope scope;
      cycleThread = std::this_thread::get_id();
      fe.error("cycle");
    }).join();
    // The queued record is written by another thread at a time of its own; the flush makes sure it
    // has arrived before the search.
    motion::common::testing::flushCycleTrace();

    bool found = false;
    const auto direct = sink.find("direct 1", &found);
    // The record's fields mean something only if the search succeeded, hence an assertion that
    // stops the test.
    ASSERT_TRUE(found);
    EXPECT_EQ(direct.thread, std::this_thread::get_id());
    EXPECT_EQ(direct.origin, fe.unit);
    EXPECT_EQ(direct.code, fe.errorCode);
    const auto queued = sink.find("cycle 1", &found);
    ASSERT_TRUE(found);
    // The cycle may only queue the record. Had it written to the sink itself, the recorder would
    // have noted the cycle's own thread.
    EXPECT_NE(queued.thread, cycleThread) << "written by the cycle itself";
    EXPECT_EQ(queued.code, direct.code);
    EXPECT_EQ(queued.origin, direct.origin);
    EXPECT_EQ(queued.file, direct.file);
    EXPECT_EQ(queued.function, direct.function);
    EXPECT_EQ(queued.line, direct.line);
    EXPECT_FALSE(kernel.has("cycle 1")) << "went to the kernel's logger";
    // Must come before the end of the loop body, where sink is destroyed while the front end would
    // still point at it.
    fe.install(nullptr);
  }
  // Checked once for the whole table: no record was lost on the way through the queue.
  EXPECT_EQ(motion::common::testing::cycleTraceDropped(), 0u);
  // The kernel recorder is a local too, so the kernel goes back to its buffered trace before the
  // test returns.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

}  // namespace
