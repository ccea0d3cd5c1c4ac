/*
 * Drives the CANopen handler against a fake fieldbus adapter, where a call stands for one control
 * cycle. A transfer spans several calls: its progress is kept in sm, so a test repeats the same
 * call until the answer is something other than APR_BUSY. The adapter is ticked after each step,
 * which lets answers arrive and time-outs count without real time passing. Single reads, parameter
 * lists and the registry of asynchronous functions are covered, and traces and diagnoses are
 * captured to check what the handler reports.
 */
#include <gtest/gtest.h>

#include <list>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/profile_records.h"
#include "fake_profile.h"
#include "trace_capture.h"

using namespace comm::axisprofile;
using axprof_test::Fault;

namespace {

// Used both as info.deviceAddress and as the key of the adapter's object table; the two must agree
// for a read to find its object.
constexpr uint16_t DEVICE = 1002;

class AsyncHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info.profileType = APR_TYPE_COE;
    info.profileName = "ax1";
    info.deviceAddress = DEVICE;
    info.trace.setConstantProfileData("ax1", APR_TYPE_COE);
    // info takes ownership through reset(); the raw pointer is kept to steer the fake and holds
    // good as long as info keeps this adapter.
    adapter = new axprof_test::FakeFieldbusAdapter();
    info.fieldbusAdapter.reset(adapter);
    // Index 0x6061 answers with the single byte 9, and 0x2000 with two bytes, so that a one-byte
    // buffer is too small for it.
    adapter->coe[DEVICE][{0x6061, 0}] = {9};
    adapter->coe[DEVICE][{0x2000, 0}] = {1, 2};
  }
  // One cycle: a step, then the fieldbus moves on.
  AxisProfileResult readStep(uint16_t index, uint8_t* buffer, size_t size) {
    // The step runs before the tick, so a request sent in this cycle cannot be answered before a
    // later one.
    const AxisProfileResult r = sut.readAndCheckParamAsync(index, 0, buffer, size, sm);
    adapter->tick();
    return r;
  }

  axprof_test::DiagnosisScope diagnoses;
  ProfileBasicInfo info;
  axprof_test::FakeFieldbusAdapter* adapter = nullptr;
  // Members are built in declaration order, so info exists when the handler is made from it; SetUp
  // fills info only afterwards.
  canopen::CanopenAsyncHandler sut{info};
  // Carries the request from one call to the next. Using a fresh one in mid-transfer would lose
  // the pending request.
  AsyncCommandStatemachine sm;
};

}  // namespace

// The first call sends and the next two find no finished answer. The fourth copies the 9 and puts
// the request back to idle in the same call, so a fifth call begins a new transfer.
TEST_F(AsyncHandlerTest, ReadAnsweredInTheThirdCycleIsDoneInTheFourth) {
  adapter->delayTicks = 1;
  uint8_t value = 0;
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_BUSY);
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_BUSY);
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_BUSY);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_OK);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(sm.request.requestState, RequestStatemachine::REQ_IDLE);
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_BUSY);  // the next read starts by sending
  // Calls made while busy send nothing: four calls made one request, and the fifth made the
  // second.
  EXPECT_EQ(adapter->requests, 2);
}

TEST_F(AsyncHandlerTest, UnansweredRequestTimesOutAfter2001ChecksWithOneDiagnosis) {
  adapter->faults = {Fault::NoAnswer};
  uint8_t value = 0;
  // The sending call is not one of the checks: 1 send, 2001 busy checks and then the time-out make
  // 2003 calls.
  ASSERT_EQ(readStep(0x6061, &value, 1), APR_BUSY);  // sent
  for (int i = 0; i < 2001; ++i) ASSERT_EQ(readStep(0x6061, &value, 1), APR_BUSY) << i;
  EXPECT_EQ(readStep(0x6061, &value, 1), APR_TIMEOUT);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);
  EXPECT_EQ(sm.request.requestState, RequestStatemachine::REQ_IDLE);
}

TEST_F(AsyncHandlerTest, ReloadZeroWaitsForEver) {
  sm.request.timeoutReload = 0;
  adapter->faults = {Fault::NoAnswer};
  uint8_t value = 0;
  // 5000 calls go well past the 2003 after which the default reload has given up.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(readStep(0x6061, &value, 1), APR_BUSY);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 0u);
}

TEST_F(AsyncHandlerTest, FaultsEndTheRequestWithTheirResult) {
  struct Case {
    Fault fault;
    AxisProfileResult result;
  };
  // The cases share one sm, so a request that failed without returning to idle would also spoil
  // the case after it.
  for (const Case& c : {Case{Fault::Refusal, APR_DL_ERROR}, Case{Fault::SdoAbort, APR_DL_ERROR},
                        Case{Fault::NegativeDl, APR_DL_ERROR}}) {
    adapter->faults = {c.fault};
    uint8_t value = 0;
    AxisProfileResult r = APR_BUSY;
    // The limit of ten turns a request that hangs into a failed comparison with APR_BUSY instead
    // of an endless loop.
    for (int i = 0; i < 10 && r == APR_BUSY; ++i) r = readStep(0x6061, &value, 1);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sm.request.requestState, RequestStatemachine::REQ_IDLE);
  }
  uint8_t small = 0;  // an answer larger than the buffer
  axprof_test::TraceCapture traces;
  AxisProfileResult r = APR_BUSY;
  for (int i = 0; i < 10 && r == APR_BUSY; ++i) r = readStep(0x2000, &small, 1);
  EXPECT_EQ(r, APR_FIELDBUS);
  // The trace carries the profile's prefix alone, not the result's text.
  const std::string expected = std::string(info.trace.createTraceMsg(APR_OK)) + "; get response data failed";
  bool seen = false;
  // Compares the whole text, so a trace with the result's text added would not count.
  for (const axprof_test::TraceRecord& t : traces.records()) seen = seen || t.text == expected;
  EXPECT_TRUE(seen) << expected;
}

TEST_F(AsyncHandlerTest, ParameterListIsWorkedOffInOrder) {
  std::list<canopen::CanopenParamStruct> empty;
  EXPECT_EQ(sut.accessAndCheckParamListAsync(empty, sm), APR_LIST_MISMATCH);
  uint8_t a = 5, b = 6, c = 0;
  // The first number selects the direction, 1 for a write and 0 for a read, as the W and R entries
  // in the adapter's log show.
  std::list<canopen::CanopenParamStruct> list = {
      {1, 0x6060, 0, &a, 1}, {1, 0x6071, 0, &b, 1}, {0, 0x6061, 0, &c, 1}};
  AxisProfileResult r = APR_BUSY;
  int calls = 0;
  while (r == APR_BUSY && calls < 100) {
    r = sut.accessAndCheckParamListAsync(list, sm);
    adapter->tick();
    ++calls;
  }
  EXPECT_EQ(r, APR_OK);
  // Finished entries are taken off the list, so an empty list together with APR_OK means that
  // nothing was skipped.
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(c, 9);
  const std::vector<std::string> expected = {"W6060:5", "W6071:6", "R6061"};
  EXPECT_EQ(adapter->log, expected);
}

TEST_F(AsyncHandlerTest, FailingEntryStaysAtTheHead) {
  uint8_t a = 5, c = 0;
  // 0x7777 is not in the adapter's object table, so the read at the head fails before the write
  // behind it gets its turn.
  std::list<canopen::CanopenParamStruct> list = {{0, 0x7777, 0, &c, 1}, {1, 0x6060, 0, &a, 1}};
  AxisProfileResult r = APR_BUSY;
  while (r == APR_BUSY) {
    r = sut.accessAndCheckParamListAsync(list, sm);
    adapter->tick();
  }
  EXPECT_EQ(r, APR_DL_ERROR);
  // Both entries are still there after the failure, which lets a caller read the failing object
  // from the head.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().objectIndex, 0x7777);
}

TEST_F(AsyncHandlerTest, RegistryOfAsynchronousFunctions) {
  StateMachineAsync first([] { return APR_OK; }, nullptr);
  StateMachineAsync second([] { return APR_OK; }, nullptr);
  EXPECT_EQ(sut.asyncFunRequest(ASYNC_FUN_CLEAR_DEVICE_ERROR, cmd::ASYNC_CMD_START), APR_ASYNC_REQUEST);
  EXPECT_STREQ(cmd::asyncStateToString(sut.asyncFunState(ASYNC_FUN_CLEAR_DEVICE_ERROR)), "NotDefinedState");
  EXPECT_EQ(sut.registerAsyncFun(static_cast<AsyncFunId>(1), &first), APR_INVALID_ARGUMENT);
  EXPECT_EQ(sut.registerAsyncFun(ASYNC_FUN_CLEAR_DEVICE_ERROR, &first), APR_OK);
  EXPECT_EQ(sut.registerAsyncFun(ASYNC_FUN_CLEAR_DEVICE_ERROR, &second), APR_ASYNC_REGISTER);
  // The registered machine is idle, and an abort is refused in that state; the refusal comes
  // through the registry unchanged.
  EXPECT_EQ(sut.asyncFunRequest(ASYNC_FUN_CLEAR_DEVICE_ERROR, cmd::ASYNC_CMD_ABORT), APR_NOT_ALLOWED);
  EXPECT_EQ(sut.asyncFunRequest(ASYNC_FUN_CLEAR_DEVICE_ERROR, cmd::ASYNC_CMD_START), APR_OK);
  // One pass is enough: the function answers APR_OK on its first call, so the machine is back in
  // idle at once.
  sut.exeAsyncFunNRT();
  EXPECT_EQ(sut.asyncFunState(ASYNC_FUN_CLEAR_DEVICE_ERROR), cmd::ASYNC_IDLE);
}

// The handler's traces and its time-out diagnosis name the handler units as
// their sources, the common part and the CANopen part each its own.
TEST_F(AsyncHandlerTest, TracesAndDiagnosesNameTheirSourceUnits) {
  axprof_test::TraceCapture traces;
  uint8_t value = 0;
  AxisProfileResult r = APR_BUSY;
  for (int i = 0; i < 10 && r == APR_BUSY; ++i) r = readStep(0x6061, &value, 1);
  ASSERT_EQ(r, APR_OK);
  std::list<canopen::CanopenParamStruct> empty;
  EXPECT_EQ(sut.accessAndCheckParamListAsync(empty, sm), APR_LIST_MISMATCH);
  // A short reload lets the time-out arrive within the ten calls of the loop below.
  sm.request.timeoutReload = 1;
  adapter->faults = {Fault::NoAnswer};
  r = APR_BUSY;
  for (int i = 0; i < 10 && r == APR_BUSY; ++i) r = readStep(0x6061, &value, 1);
  EXPECT_EQ(r, APR_TIMEOUT);
  struct Expected {
    const char* text;
    const char* file;
  };
  for (const Expected& e : {Expected{"; async read request", "axisprofile_async_handler"},
                            Expected{"; async request finished", "axisprofile_async_handler"},
                            Expected{"; Parameter list is empty.", "canopen_async_handler"}}) {
    bool seen = false;
    for (const axprof_test::TraceRecord& t : traces.records()) {
      if (t.text.find(e.text) == std::string::npos) continue;
      seen = true;
      EXPECT_EQ(t.file, e.file) << t.text;
    }
    EXPECT_TRUE(seen) << e.text;
  }
  // Asserted before the loop, which passes over other codes and would otherwise succeed without
  // having checked any record.
  ASSERT_EQ(diagnoses.log->count(0x0C580101), 1u);
  for (const axprof_test::DiagnosisRecord& d : diagnoses.log->records()) {
    if (d.detailedCode == 0x0C580101) {
      EXPECT_EQ(d.file, "axisprofile_async_handler") << d.text;
    }
  }
}
