#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/state_machine.h"
#include "trace_capture.h"

using namespace comm::axisprofile;

namespace {
const uint32_t E = 0, B = 1, R = 2, C = 3;
}

TEST(StateMachineTest, NewMachineIsBooting) {
  StateMachine sut;
  EXPECT_EQ(sut.getState().id, B);
  EXPECT_STREQ(sut.getStateName(sut.getState()), "Booting");
  EXPECT_EQ(readStateMachineStatus(sut.getStateMachineStatus()), SM_BOOTING);
  EXPECT_EQ(sut.getStateName(StateIDType{4}), nullptr);
  StateIDType id{9};
  EXPECT_FALSE(sut.getStateID("running", id));
  EXPECT_FALSE(sut.getStateID(nullptr, id));
  EXPECT_EQ(id.id, 9u);
  EXPECT_TRUE(sut.getStateID("Running", id));
  EXPECT_EQ(id.id, R);
}

TEST(StateMachineTest, EveryEdgeAndEveryRefusal) {
  // From each state, a request for each target: the result and the state reached.
  struct Case {
    std::vector<uint32_t> path;  // switches made first (all succeed)
    uint32_t target;
    AxisProfileResult result;
    int32_t status;
  };
  const Case cases[] = {
      {{}, R, APR_OK, SM_RUNNING},
      {{}, C, APR_OK, SM_CONFIGURATION},
      {{}, E, APR_OK, SM_ERROR},
      {{}, B, APR_NOT_FOUND, SM_BOOTING},
      {{R}, C, APR_OK, SM_CONFIGURATION},
      {{R}, E, APR_OK, SM_ERROR},
      {{R}, B, APR_NOT_FOUND, SM_RUNNING},
      {{R}, R, APR_NOT_FOUND, SM_RUNNING},
      {{C}, B, APR_OK, SM_BOOTING},
      {{C}, E, APR_OK, SM_ERROR},
      {{C}, R, APR_NOT_FOUND, SM_CONFIGURATION},
      {{C}, C, APR_NOT_FOUND, SM_CONFIGURATION},
      {{E}, C, APR_OK, SM_CONFIGURATION},
      {{E}, B, APR_NOT_FOUND, SM_ERROR},
      {{E}, R, APR_NOT_FOUND, SM_ERROR},
      {{}, 7, APR_NOT_SUPPORTED, SM_BOOTING},
  };
  for (const Case& c : cases) {
    StateMachine sut;
    for (uint32_t step : c.path) ASSERT_EQ(sut.requestSwitchToState(StateIDType{step}), APR_OK);
    const uint32_t before = sut.getState().id;
    const AxisProfileResult result = sut.requestSwitchToState(StateIDType{c.target});
    EXPECT_EQ(result, c.result) << before << "->" << c.target;
    EXPECT_EQ(sut.getState().id, result == APR_OK ? c.target : before) << before << "->" << c.target;
    EXPECT_EQ(readStateMachineStatus(sut.getStateMachineStatus()), c.status) << before << "->" << c.target;
  }
}

TEST(StateMachineTest, NoTransitionIsTracedAsError) {
  axprof_test::TraceCapture capture;
  StateMachine sut;
  sut.requestSwitchToState(StateIDType{C});
  EXPECT_EQ(sut.requestSwitchToState(StateIDType{R}), APR_NOT_FOUND);
  EXPECT_TRUE(capture.contains("AutomationBaseEv::requestSwitchToState() -> no transition found"));
}

TEST(StateMachineTest, CallbacksGetFromAndToAndARefusingExitStopsNonForcingSwitches) {
  StateMachine sut;
  std::vector<std::string> calls;
  bool allow = false;
  ASSERT_TRUE(sut.addCallback(StateIDType{B}, IStateMachine::ExitCallback([&](StateIDType f, StateIDType t) {
    calls.push_back("exit " + std::to_string(f.id) + std::to_string(t.id));
    return allow;
  })));
  ASSERT_TRUE(sut.addCallback(StateIDType{B}, IStateMachine::EntryCallback([&](StateIDType f, StateIDType t) {
    calls.push_back("entry " + std::to_string(f.id) + std::to_string(t.id));
  })));
  EXPECT_FALSE(sut.addCallback(StateIDType{7}, IStateMachine::EntryCallback([](StateIDType, StateIDType) {})));

  EXPECT_EQ(sut.requestSwitchToState(StateIDType{R}), APR_NULL_POINTER);
  EXPECT_EQ(sut.getState().id, B);
  EXPECT_EQ(readStateMachineStatus(sut.getStateMachineStatus()), SM_BOOTING);
  allow = true;
  EXPECT_EQ(sut.requestSwitchToState(StateIDType{C}), APR_OK);
  EXPECT_EQ(sut.requestSwitchToState(StateIDType{B}), APR_OK);
  allow = false;
  EXPECT_EQ(sut.requestSwitchToState(StateIDType{E}), APR_OK);  // forcing: the refusal does not count
  EXPECT_EQ(sut.getState().id, E);
  const std::vector<std::string> expected = {"exit 12", "exit 13", "entry 31", "exit 10"};
  EXPECT_EQ(calls, expected);
}

TEST(StateMachineTest, ErrorForcedDuringARunningSwitchIsCarriedOutAfterIt) {
  StateMachine sut;
  AxisProfileResult nested = 0;
  AxisProfileResult forced = 1;
  uint32_t seenDuring = 99;
  sut.addCallback(StateIDType{R}, IStateMachine::EntryCallback([&](StateIDType, StateIDType) {
    nested = sut.requestSwitchToState(StateIDType{C});
    forced = sut.requestSwitchToState(StateIDType{E});
    seenDuring = sut.getState().id;
  }));
  EXPECT_EQ(sut.requestSwitchToState(StateIDType{R}), APR_OK);
  EXPECT_EQ(nested, APR_CONFLICT);
  EXPECT_EQ(forced, APR_OK);
  EXPECT_EQ(seenDuring, E);
  EXPECT_EQ(sut.getState().id, E);
}

TEST(StateMachineTest, DotDumpListsStatesAndEdges) {
  StateMachine sut;
  char buffer[2048];
  ASSERT_TRUE(sut.getDot(buffer, sizeof(buffer)));
  const std::string dot = buffer;
  EXPECT_EQ(dot.rfind("digraph G {", 0), 0u);
  EXPECT_NE(dot.find("Booting [style=filled color=grey];"), std::string::npos);
  size_t edges = 0;
  for (size_t at = dot.find(" -> "); at != std::string::npos; at = dot.find(" -> ", at + 1)) ++edges;
  EXPECT_EQ(edges, 8u);
  EXPECT_NE(dot.find("Running -> Error [label=\"Running --> Error\"];"), std::string::npos);
  EXPECT_EQ(dot.substr(dot.size() - 2), "\n}");
  char tiny[8];
  EXPECT_TRUE(sut.getDot(tiny, sizeof(tiny)));
  EXPECT_EQ(std::strlen(tiny), 7u);
}

TEST(StateMachineThreads, ManyThreadsRequestingAtOnce) {
  for (int round = 0; round < 20; ++round) {
    StateMachine sut;
    std::atomic<int> ok{0}, conflict{0}, other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) {
        }
        const AxisProfileResult r = sut.requestSwitchToState(StateIDType{i % 2 == 0 ? R : C});
        (r == APR_OK ? ok : r == APR_CONFLICT ? conflict : other)++;
        (void)sut.getState();
        (void)readStateMachineStatus(sut.getStateMachineStatus());
      });
    }
    go.store(true);
    for (auto& t : threads) t.join();
    EXPECT_GE(ok.load(), 1);
    EXPECT_EQ(ok + conflict + other, 8);
    const uint32_t state = sut.getState().id;
    EXPECT_TRUE(state == R || state == C);
  }
}
