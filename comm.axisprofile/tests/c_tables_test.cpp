// The per-axis C tables from C: one profile's tables walked by a plain-C
// caller, and the null-handle answers that need C++ records.

#include <gtest/gtest.h>

#include <cstdlib>

#include "comm/axisprofile/canopen_profile.h"
#include "profile_fixture.h"
#include "trace_capture.h"

extern "C" int axprof_walk_c_tables(const comm::axisprofile::IAxisProfileC* profile, unsigned int address);

namespace axprof_test {
namespace {

using namespace comm::axisprofile;

TEST(CTablesTest, PlainCCallerWalksOneProfile) {
  TestCanopenProfile profile("c");
  StateMachineState state = SM_RUNNING;
  profile.setStateMachineStatus(&state);
  IAxisProfileC* table = profile.createCInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(axprof_walk_c_tables(table, 4711), 0);
  EXPECT_EQ(profile.getDeviceAddress(), 4711u);
  EXPECT_EQ(+profile.mdt().position, 3) << "the command value went through, on the nearest count";
  std::free(table);
}

TEST(CTablesTest, NullHandleAnswersWithTracesOnOrOff) {
  for (bool traced : {true, false}) {
    TraceCapture traces;
    DebugTrace::getEnableStates()[TRACE_ERROR].store(traced);
    FunctionSupportErrorInfo info;
    EXPECT_FALSE(AXISPROFILE_checkFunctionSupported(nullptr, 0, &info));
    EXPECT_EQ(info.code, -1);
    EXPECT_EQ(info.text, "Invalid Interface-Handle");
    EXPECT_EQ(AXISPROFILE_getDeviceState(nullptr), APR_NULL_POINTER);
    EXPECT_EQ(AXISPROFILE_getProfileCategory(nullptr), 0);
    EXPECT_EQ(traces.contains("Could not get device state. Interface-Handle is missing or cast failed!"), traced);
    DebugTrace::getEnableStates()[TRACE_ERROR].store(true);
  }
}

}  // namespace
}  // namespace axprof_test
