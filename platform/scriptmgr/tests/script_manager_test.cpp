/*
 * Checks the script manager through its function table and its test driver: routing, delivery,
 * unregistering under load, records per instance, failures and the queue bound. Tests that need a
 * manager build their own, so no state passes between them. Where timing matters, callbacks are
 * held inside by a release flag until the test has reached a known state. Waiting on an answer
 * also orders the callback's writes to plain locals before the test's reads.
 */
#include "platform/scriptmgr/script_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using comm::datalayer::Variant;
using platform::scriptmgr::Answer;
using platform::scriptmgr::familyOfRequest;
using platform::scriptmgr::ScriptManager;

struct RouteCase {
  std::uint32_t requestId;
  std::optional<std::uint32_t> family;
};

// Probes the edges of the ranges: 0x2001A is the last id of its family and 0x2001B, one further,
// has none. A family id such as 0x20200 is no request id either.
TEST(ScriptManagerRouting, RequestIdsReachTheirFamily) {
  const RouteCase cases[] = {
      {0x20201, 0x20200}, {0x20216, 0x20200}, {0x20217, std::nullopt}, {0x20200, std::nullopt},
      {0x20001, 0x20000}, {0x2001A, 0x20000}, {0x2001B, std::nullopt}, {0x20101, 0x20100},
      {0x2010B, 0x20100}, {0x21001, 0x21000}, {0x21006, 0x21000}, {0x21101, 0x21100},
      {0x2110A, 0x21100}, {0x2110B, std::nullopt}, {0x20A01, 0x20A00}, {0x20A06, 0x20A00},
      {0x20B01, 0x20B00}, {0x20B04, 0x20B00}, {0x21201, 0x21200}, {0x21206, 0x21200},
      {0x22001, 0x22000}, {0x22003, 0x22000}, {0x22004, std::nullopt}, {0, std::nullopt},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(familyOfRequest(c.requestId), c.family) << std::hex << c.requestId;
  }
}

TEST(ScriptManager, DeliversFullRequestIdValueAndInstanceToTheFamilyCallback) {
  ScriptManager mgr;
  mgr.addInstance("A");
  const ScriptMgrIfT* t = mgr.table();
  std::atomic<std::uint32_t> seenId{0};
  std::string seenInstance;
  ASSERT_EQ(t->registerRequestCallback(t->handle, 0x21100,
                                       [&](std::uint32_t id, const Variant* in, Variant* out, const std::string& inst) {
                                         seenId = id;
                                         seenInstance = inst;
                                         // The callback gets the response of a fresh Answer, so it
                                         // starts without a value.
                                         EXPECT_EQ(out->getType(), comm::datalayer::VariantType::UNKNOWN);
                                         out->setValue(std::string(in->getString()) + "!");
                                         return 0u;
                                       }),
            0u);
  Variant in;
  in.setValue("AX1");
  Answer a = mgr.request("A", 0x21102, in);
  EXPECT_EQ(a.result, 0u);
  EXPECT_EQ(seenId.load(), 0x21102u);
  EXPECT_EQ(seenInstance, "A");
  EXPECT_STREQ(a.response.getString(), "AX1!");
  // Ids of other families, or of none, do not reach it.
  EXPECT_EQ(mgr.request("A", 0x21201, in).result, platform::scriptmgr::SCRIPTMGR_NO_CALLBACK);
  // 0x21201 has a route but no registration, whereas 0x2110B lies one past the last id 0x2110A and
  // has no route, hence the two different results.
  EXPECT_EQ(mgr.request("A", 0x2110B, in).result, platform::scriptmgr::SCRIPTMGR_NO_ROUTE);
}

// Unregistering returns only after a running callback of the family has
// ended, and no callback of it starts afterwards.
TEST(ScriptManager, UnregisterWaitsForRunningCallbacksAndBlocksNewOnes) {
  // Four threads for three blocked callbacks, so one thread stays free and a further delivery
  // would not be held back merely by a busy pool.
  ScriptManager mgr({4, 1024});
  mgr.addInstance("A");
  std::atomic<int> running{0};
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  std::atomic<bool> afterUnregister{false};
  std::atomic<int> lateCalls{0};
  mgr.registerRequestCallback(0x20200, [&](std::uint32_t, const Variant*, Variant*, const std::string&) {
    if (afterUnregister) ++lateCalls;
    ++running;
    ++calls;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --running;
    return 0u;
  });
  Variant in;
  std::vector<std::future<Answer>> futures;
  for (int i = 0; i < 3; ++i) futures.push_back(mgr.send("A", 0x20201, in));
  while (running < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // All three callbacks are inside by now, so the unregister call below meets a count of 3.
  std::atomic<bool> unregistered{false};
  std::thread unregisterer([&] {
    mgr.unregisterRequestCallback(0x20200);
    // Each callback lowers running before it returns, and the manager lowers its own count after
    // that, so this must read 0 once the wait has ended.
    EXPECT_EQ(running.load(), 0);
    afterUnregister = true;
    unregistered = true;
  });
  // Gives the other thread time to enter its wait. The wait cannot end before release is set, so a
  // slow machine does not make the check below fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(unregistered.load());
  release = true;
  unregisterer.join();
  for (auto& f : futures) EXPECT_EQ(f.get().result, 0u);
  // 0x20202 belongs to the same family as 0x20201 and would reach the callback if the registration
  // were still there.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mgr.request("A", 0x20202, in).result, platform::scriptmgr::SCRIPTMGR_NO_CALLBACK);
  EXPECT_EQ(lateCalls.load(), 0);
  EXPECT_EQ(calls.load(), 3);
}

// The callback's own delivery counts as one running, which the wait has to leave out. What
// unregistering returns is also the callback's result and so becomes the answer.
TEST(ScriptManager, CallbackThatUnregistersItsOwnFamilyDoesNotDeadlock) {
  ScriptManager mgr({2, 16});
  mgr.addInstance("A");
  mgr.registerRequestCallback(0x22000, [&](std::uint32_t, const Variant*, Variant*, const std::string&) {
    return mgr.unregisterRequestCallback(0x22000);
  });
  EXPECT_EQ(mgr.request("A", 0x22001, Variant()).result, 0u);
  EXPECT_TRUE(mgr.registeredFamilies().empty());
}

TEST(ScriptManager, KeepsAttachedObjectsPerInstance) {
  ScriptManager mgr;
  mgr.addInstance("A");
  mgr.addInstance("B");
  const ScriptMgrIfT* t = mgr.table();
  EXPECT_EQ(t->attachObject(t->handle, "A", "AX1"), 0u);
  EXPECT_EQ(t->attachObject(t->handle, "A", "AX2"), 0u);
  EXPECT_EQ(t->attachObject(t->handle, "B", "KIN1"), 0u);
  EXPECT_EQ(t->detachObject(t->handle, "A", "AX1"), 0u);
  // Detaching something that was never attached is no failure.
  EXPECT_EQ(t->detachObject(t->handle, "A", "never"), 0u);
  std::set<std::string> a, b;
  EXPECT_EQ(t->getAttachedObjects(t->handle, "A", a), 0u);
  EXPECT_EQ(t->getAttachedObjects(t->handle, "B", b), 0u);
  EXPECT_EQ(a, (std::set<std::string>{"AX2"}));
  EXPECT_EQ(b, (std::set<std::string>{"KIN1"}));
  // Unknown and empty instances are refused, nothing is created for them.
  std::set<std::string> none{"stale"};
  // C was never added and the empty name is not known either. The list read below shows that
  // neither call created an instance.
  EXPECT_TRUE(script::manager::isFailure(t->getAttachedObjects(t->handle, "C", none)));
  EXPECT_TRUE(script::manager::isFailure(t->attachObject(t->handle, "", "AX1")));
  std::vector<std::string> instances;
  EXPECT_EQ(t->getInstances(t->handle, instances), 0u);
  EXPECT_EQ(instances, (std::vector<std::string>{"A", "B"}));
}

TEST(ScriptManager, RecordsCodePositionAndCallsTheErrorHandlerOnFailure) {
  ScriptManager mgr;
  mgr.addInstance("A");
  const ScriptMgrIfT* t = mgr.table();
  // No handler is registered yet, so the manager supplies the result itself.
  EXPECT_EQ(mgr.failInstance("A"), platform::scriptmgr::SCRIPTMGR_NO_HANDLER);
  std::string failed;
  std::thread::id handlerThread;
  t->registerErrorHandler(t->handle, 0x2DE00, [&](const std::string& inst) {
    failed = inst;
    handlerThread = std::this_thread::get_id();
    return 0u;
  });
  EXPECT_EQ(mgr.errorHandlerId(), 0x2DE00u);
  EXPECT_EQ(mgr.failInstance("A"), 0u);
  EXPECT_EQ(failed, "A");
  // The handler must run on a pool thread, not on the one waiting in failInstance().
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  const std::uint64_t line = 42;
  t->setCurrentCodePosition(t->handle, "A", "main.lua", line);
  auto pos = mgr.codePosition("A");
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(pos->source, "main.lua");
  EXPECT_EQ(pos->line, 42u);
  // A name without a recorded position gives nullopt, not an empty position.
  EXPECT_FALSE(mgr.codePosition("B").has_value());
}

TEST(ScriptManager, RefusedRegistrationLeavesTheFamilyWithoutCallback) {
  ScriptManager mgr;
  mgr.refuseRegistration(0x21000);
  auto cb = [](std::uint32_t, const Variant*, Variant*, const std::string&) { return 0u; };
  EXPECT_TRUE(script::manager::isFailure(mgr.registerRequestCallback(0x21000, cb)));
  // The mark set for 0x21000 does not touch other families.
  EXPECT_EQ(mgr.registerRequestCallback(0x21100, cb), 0u);
  EXPECT_EQ(mgr.registeredFamilies(), (std::set<std::uint32_t>{0x21100}));
  // The refusal is for one registration only.
  EXPECT_EQ(mgr.registerRequestCallback(0x21000, cb), 0u);
}

TEST(ScriptManager, FullQueueRefusesWithAnAnswerInsteadOfDropping) {
  // Declared outside the block because both must outlive the manager: callbacks read release until
  // the pool is joined, and the remaining futures are read after the destructor.
  std::atomic<bool> release{false};
  std::vector<std::future<Answer>> futures;
  {
    // One thread and room for two waiting requests: the first runs, the next two fill the queue
    // and the fourth is refused.
    ScriptManager mgr({1, 2});
    mgr.addInstance("A");
    mgr.registerRequestCallback(0x20200, [&](std::uint32_t, const Variant*, Variant*, const std::string&) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0u;
    });
    futures.push_back(mgr.send("A", 0x20201, Variant()));
    while (mgr.callbacksRunning() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Once its callback runs, the first request has left the queue. Sent any earlier, these two
    // could find it still holding one of the two places.
    futures.push_back(mgr.send("A", 0x20201, Variant()));
    futures.push_back(mgr.send("A", 0x20201, Variant()));
    // get() returns although the only thread is blocked, because the refusal is set on the sending
    // thread.
    Answer refused = mgr.send("A", 0x20201, Variant()).get();
    EXPECT_EQ(refused.result, platform::scriptmgr::SCRIPTMGR_STOPPED);
    release = true;
    // Read inside the block, while the manager lives, so this request is known to have been
    // delivered. The other two may end as delivered or stopped, so for them only the arrival of an
    // answer is required; a dropped promise would make get() throw.
    EXPECT_EQ(futures[0].get().result, 0u);
  }
  // Queued requests are answered, by delivery or by the stop.
  for (std::size_t i = 1; i < futures.size(); ++i) futures[i].get();
}

}  // namespace
