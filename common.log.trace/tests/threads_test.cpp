/*
 * Runs logging and tracing against concurrent sink changes, attaching, detaching and target
 * creation. Stop flags end the worker loops, and threads are joined before the objects they use
 * are destroyed. Where the number of traces depends on timing, only the final state is checked, so
 * races in between show mainly as crashes or under a race detector.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/log/trace/log_buffered3.h"
#include "common/trace/trace_int.h"
#include "common/trace/trace_test_access.h"
#include "fake_registration.h"
#include "recording_sink.h"

namespace {

using common::log::testing::FakeRegistration;
using common::log::testing::RecordingSink;
using common::log::trace::EnablingState;
using namespace common::log;
using namespace common::trace;

TEST(LogJournalSink, ReplacingTheSinkWhileThreadsLogLosesNoEntry) {
  constexpr int THREADS = 4;
  constexpr int CALLS = 2000;
  RecordingSink first;
  RecordingSink second;  // installed last: now current
  common::log::trace::LogBuffered3 logger("unit.threads", true);
  const common::log::trace::LogParametersExtended parameters("e", "o", "f", "fn", 1, "n %d");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    bool toFirst = true;
    while (!stop.load()) {
      setJournalSink(toFirst ? &first : &second);
      toFirst = !toFirst;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> loggers;
  for (int t = 0; t < THREADS; ++t) {
    loggers.emplace_back([&] {
      for (int i = 0; i < CALLS; ++i) {
        logger.logRealTime(0x080A0001, &parameters, i);
      }
    });
  }
  for (auto& t : loggers) t.join();
  stop.store(true);
  swapper.join();
  setJournalSink(&second);  // so that the destructors restore the order they expect
  // Each call must be counted by exactly one of the two sinks, whichever was current: 4 * 2000 =
  // 8000 in total.
  EXPECT_EQ(THREADS * CALLS, first.calls.load() + second.calls.load());
}

TEST(TraceTargetThreads, LevelsSwitchedAndUnitsReattachedWhileThreadsTrace) {
  RecordingSink sink;
  TraceEntity entity("datalayer", 0x080F0600, 0x080E0600, 0x080A0600);
  TraceTarget a("unit.a", entity);
  TraceTarget b("unit.b", entity);
  FakeRegistration service;
  std::atomic<bool> stop{false};
  std::vector<std::thread> tracers;
  for (int t = 0; t < 3; ++t) {
    tracers.emplace_back([&] {
      while (!stop.load()) {
        COMMON_TRACE_MESSAGE(a, "m %d", 1);
        COMMON_TRACE_ERROR(b, "e %d", 2);
      }
    });
  }
  // The flags change every round, so tracers meet enabled and disabled levels, both attached and
  // detached. Unit a has messages on in even rounds, unit b has errors on in every third.
  for (int round = 0; round < 200; ++round) {
    entity.attach(&service);
    service.report("unit.a", EnablingState(round % 2 == 0, false, true));
    service.report("unit.b", EnablingState(false, false, round % 3 == 0));
    entity.detach(&service);
    ::common::trace::TraceTestAccess::enablingState(a) = EnablingState(true, false, false);
  }
  stop.store(true);
  for (auto& t : tracers) t.join();
  EXPECT_FALSE(TraceTestAccess::isAttached(a));
  EXPECT_FALSE(TraceTestAccess::isAttached(b));
}

// A component may make targets of an entity (an indexed set, say) while its
// owner attaches and detaches the entity: the walk over the targets must
// not meet the list in the middle of a change.
TEST(TraceTargetThreads, TargetsMadeWhileTheEntityIsAttachedAndDetached) {
  TraceEntity entity("datalayer", 0x080F0600, 0x080E0600, 0x080A0600);
  FakeRegistration service;
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<TraceTargetIndexed>> made;
  std::thread maker([&] {
    // Only this thread touches made until it is joined, so the vector needs no lock.
    for (int i = 0; i < 200; ++i) made.push_back(std::make_unique<TraceTargetIndexed>("unit.%lu", entity, 4));
    stop.store(true);
  });
  while (!stop.load()) {
    entity.attach(&service);
    entity.detach(&service);
  }
  maker.join();
  // After the join the list no longer changes, so this detach covers all 200 * 4 = 800 targets,
  // including those made during the last round.
  entity.detach(&service);
  EXPECT_EQ(TraceTestAccess::targets(entity).size(), 800u);
  for (TraceTarget* target : TraceTestAccess::targets(entity)) EXPECT_FALSE(TraceTestAccess::isAttached(*target));
}

TEST(TraceTargetThreads, DetachWaitsForTraceCallStillInsideTheServiceLogger) {
  TraceEntity entity("datalayer", 0x080F0600, 0x080E0600, 0x080A0600);
  TraceTarget target("unit.slow", entity);
  FakeRegistration service;
  entity.attach(&service);
  service.report("unit.slow", EnablingState(true, true, true));
  auto* logger = service.logger("unit.slow");
  logger->hold.store(true);
  service.takeEvents();

  std::thread tracer([&] { target.trace(TraceLevel::Error, "f", "fn", 1, "slow"); });
  // Detaching may start only once the trace call is inside the logger; otherwise it could finish
  // first and there would be nothing to wait for.
  while (!logger->entered.load()) {
    std::this_thread::yield();
  }
  std::atomic<bool> detached{false};
  std::thread detacher([&] {
    entity.detach(&service);
    detached.store(true);
  });
  // Gives a detach that does not wait enough time to finish and be caught below.
  for (int i = 0; i < 1000; ++i) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(detached.load());
  EXPECT_TRUE(service.takeEvents().empty());  // not unregistered while in use

  // Both joins depend on this: the tracer returns only when released, and the detacher only after
  // the tracer.
  logger->hold.store(false);
  tracer.join();
  detacher.join();
  EXPECT_EQ(std::vector<std::string>{"unregister unit.slow"}, service.takeEvents());
}

}  // namespace
