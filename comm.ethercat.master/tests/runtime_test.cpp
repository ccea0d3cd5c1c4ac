// An instance in the scheduler's cycle: the stand-in scheduler in step mode
// (virtual clock) drives the instance's callables over the master-stack
// stand-in with an in-process segment of 16 drives.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "entry_points/cem_entry_points.h"
#include "cem_test_access.h"
#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/background_worker/background_worker_inst.h"
#include "features/data_layer/nrt/data_layer_nrt_inst.h"
#include "features/master_config/task_config/task_config_inst.h"
#include "features/trace_mgmt/cem_trace.h"
#include "metadata_generated.h"
#include "cem_scheduler_generated.h"
#include "platform/logsvc/log_services.h"
#include "notify_info_generated.h"
#include "persistence_param_generated.h"
#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"
#include "features/job_mgmt/job_factory.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/scheduler_mgmt/scheduler_mgmt3.h"
#include "misc/thread_helper.h"
#include "platform/sched/scheduler.h"
#include "toy_callables.h"

// The stack's mailbox create and send as this test binary sees them: by
// default the stack's own; while a test asks for it, a success is answered
// with a code other than 0 and the handle each create is given is noted.
namespace cem_test {
// One flag serves both the create and the send wrapper, so a single store turns the success codes
// of a whole mailbox exchange. It is atomic because the mailbox calls may come from worker threads
// while the test thread flips it.
std::atomic<bool> g_mbxSuccessNotZero{false};
// Holds the value of the most recent create that came with a handle pointer; a later create
// overwrites it. A test stores 0 first, so reading ECM_INVALID_HANDLE afterwards proves both that
// a create was reached and that its handle had been preset.
std::atomic<uint64_t> g_mbxHandleBeforeCreate{0};
// Lies below 0x10000000, the bound under which the tests count a stack result as success, yet
// differs from ECM_S_OK. Code that compares with ECM_S_OK instead of testing the range takes it
// for a failure, and that is how these tests notice it.
constexpr ECM_UINT32 kSuccessNotZero = 0x00ED0001u;
}  // namespace cem_test

// Defined with the stack's own name and C linkage, so the dynamic linker binds calls of this
// symbol to the test binary ahead of the stack's shared library. The signature has to stay the
// same as the stack's header declares it, since callers are compiled against that one.
extern "C" ECM_UINT32 u32ECM_MbxCreate(ECM_UINT32 number, ECM_HANDLE* handle) {
  using Create = ECM_UINT32 (*)(ECM_UINT32, ECM_HANDLE*);
  // RTLD_NEXT looks for the symbol in the libraries after this binary; a default lookup would find
  // this very function again and recurse without end. The function-local static does the lookup
  // once, and C++ makes that first initialisation safe against concurrent callers.
  static const auto stack = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "u32ECM_MbxCreate"));
  // The handle has to be noted before the stack is called, because a successful create overwrites
  // it. A null pointer is passed on to the stack untouched, so the stack's own answer to it stays
  // visible.
  if (handle != nullptr) cem_test::g_mbxHandleBeforeCreate.store(*handle);
  const ECM_UINT32 result = stack(number, handle);
  // Just the plain success is exchanged; an error code from the stack passes through unchanged, so
  // a test that turns the flag on still sees real failures.
  return result == ECM_S_OK && cem_test::g_mbxSuccessNotZero.load() ? cem_test::kSuccessNotZero : result;
}

// The second half of the exchange that g_mbxSuccessNotZero recodes. The request has really gone
// out by the time the code is changed, so a caller that mistakes the code for a failure gives up a
// mailbox whose answer is still coming.
extern "C" ECM_UINT32 u32ECM_MbxSendRequest(ECM_UINT32 number, ECM_HANDLE handle, const rECM_MBX_DESCRIPTOR* request,
                                            const void* data, ECM_UINT32 dataLength) {
  using Send = ECM_UINT32 (*)(ECM_UINT32, ECM_HANDLE, const rECM_MBX_DESCRIPTOR*, const void*, ECM_UINT32);
  static const auto stack = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "u32ECM_MbxSendRequest"));
  const ECM_UINT32 result = stack(number, handle, request, data, dataLength);
  return result == ECM_S_OK && cem_test::g_mbxSuccessNotZero.load() ? cem_test::kSuccessNotZero : result;
}

// A stack that reports more received bytes than the caller's buffer holds.
namespace cem_test {
// Needs resetting even when a test returns early from an ASSERT, since it outlives the test; the
// test that uses it does so through a guard object.
std::atomic<bool> g_mbxReceivedBeyondBuffer{false};
}  // namespace cem_test

// The stack's receive runs first and fills the buffer with the real answer; afterwards only the
// reported length is falsified. For a buffer of 4 bytes the caller is told 104, for one of 16
// bytes 116, so a caller that trusts the length would hand out more bytes than exist.
extern "C" ECM_UINT32 u32ECM_MbxReceiveResponse(ECM_UINT32 number, ECM_HANDLE handle, rECM_MBX_DESCRIPTOR* response,
                                                void* buffer, ECM_UINT32 bufferSize, ECM_UINT32* receivedLength) {
  using Receive = ECM_UINT32 (*)(ECM_UINT32, ECM_HANDLE, rECM_MBX_DESCRIPTOR*, void*, ECM_UINT32, ECM_UINT32*);
  static const auto stack = reinterpret_cast<Receive>(dlsym(RTLD_NEXT, "u32ECM_MbxReceiveResponse"));
  const ECM_UINT32 result = stack(number, handle, response, buffer, bufferSize, receivedLength);
  // The length is changed only for a successful receive into a real buffer. The pointer checks are
  // needed because the next statement writes through receivedLength, and a call that brings no
  // buffer has no size that could be exceeded.
  if (result == ECM_S_OK && buffer != nullptr && receivedLength != nullptr &&
      cem_test::g_mbxReceivedBeyondBuffer.load())
    *receivedLength = bufferSize + 100;
  return result;
}

// The stack's sync unit descriptions, likewise.
namespace cem_test {
// Separate from the mailbox flag, so that the sync unit list can be tested with an unusual success
// code while the other stack calls keep their normal answers.
std::atomic<bool> g_msuInfosSuccessNotZero{false};
}  // namespace cem_test

// The descriptions and the count are written by the stack as usual; only the return code differs.
// A caller that drops the result on a nonzero code would therefore list fewer units than with the
// plain code, which the test compares.
extern "C" ECM_UINT32 u32ECM_GetMasterSyncUnitInfos(ECM_UINT32 number, rECM_MSU_INFO* infos, ECM_UINT32 capacity,
                                                    ECM_UINT32* count) {
  using Get = ECM_UINT32 (*)(ECM_UINT32, rECM_MSU_INFO*, ECM_UINT32, ECM_UINT32*);
  static const auto stack = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "u32ECM_GetMasterSyncUnitInfos"));
  const ECM_UINT32 result = stack(number, infos, capacity, count);
  return result == ECM_S_OK && cem_test::g_msuInfosSuccessNotZero.load() ? cem_test::kSuccessNotZero : result;
}

// The stack's state reads, likewise: while a test asks for it, their plain
// success is answered with another success code.
namespace cem_test {
// Read by the three state wrappers below through stateReadResult. The fixture's own bus state
// query passes through them as well, but it ignores the return code and so works with the flag on
// or off.
std::atomic<bool> g_stateReadSuccessNotZero{false};
// Takes the stack's result as an argument, so the stack call is complete and its out-parameters
// are written before the code is exchanged. Errors come back as they are.
ECM_UINT32 stateReadResult(ECM_UINT32 result) {
  return result == ECM_S_OK && g_stateReadSuccessNotZero.load() ? kSuccessNotZero : result;
}
}  // namespace cem_test

// The state written by the stack stays correct while the flag is on; a caller that reads it only
// after an exact ECM_S_OK would never see the bus arrive and would wait until its time-out.
extern "C" ECM_UINT32 u32ECM_GetMasterState(ECM_UINT32 number, eECM_State* state) {
  using Get = ECM_UINT32 (*)(ECM_UINT32, eECM_State*);
  static const auto stack = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "u32ECM_GetMasterState"));
  return cem_test::stateReadResult(stack(number, state));
}

// Delivers the current and the requested state in one call. With the flag on both are still valid,
// so a caller has to keep the requested state although the code is not ECM_S_OK;
// CemRuntimeOtherSuccess checks that through u32GetMasterStateRequested.
extern "C" ECM_UINT32 u32ECM_GetMasterStateEx1(ECM_UINT32 number, eECM_State* current, eECM_State* requested) {
  using Get = ECM_UINT32 (*)(ECM_UINT32, eECM_State*, eECM_State*);
  static const auto stack = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "u32ECM_GetMasterStateEx1"));
  return cem_test::stateReadResult(stack(number, current, requested));
}

// The status word is recoded in the same way, so that code which combines states and status meets
// the unusual success on each of its reads and not just on some of them.
extern "C" ECM_UINT32 u32ECM_GetMasterStatus(ECM_UINT32 number, ECM_UINT32* status) {
  using Get = ECM_UINT32 (*)(ECM_UINT32, ECM_UINT32*);
  static const auto stack = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "u32ECM_GetMasterStatus"));
  return cem_test::stateReadResult(stack(number, status));
}

namespace cem_test {
namespace {

namespace cs = common::scheduler;
// The name under which the instance registers with the scheduler and under which the system
// handler stub files its component. It ends in the instance name, so it has to change together
// with the "m1" that start() writes into the configuration.
constexpr const char* kFactoryName = "fieldbuses-ethercat-master-instances-m1";

// The mapping section decides which bus state belongs to which scheduler state: SERVICE gives
// INIT, SETUP gives PREOP and OPERATING gives OP. The expected bus states in the tests follow from
// these three lines. The default of 2000 us equals the cycle of the instance's task; another value
// makes the cycle times disagree.
std::string iniText(uint32_t cycleUs = 2000) {
  return "[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=" + std::to_string(cycleUs) +
         "\n[EtherCAT.Master.Ordix.ComponentState.Mapping.TargetModes]\nService=INIT\nSetup=PREOP\nOperating=OP\n";
}

// What the mailbox job callbacks received. It lives in the fixture, as do
// the upload buffers: jobs still open when a test ends early are answered at
// the stop in TearDown. The plain callbacks carry no context of their own,
// so they find it through `current`.
struct JobAnswers {
  // data is a copy taken inside the callback, so it can be checked later whatever happens to the
  // source. buffer is kept as a bare address for comparing identity with the buffer the caller
  // passed in; it is null for downloads and writes.
  struct Answer {
    uint32_t result;
    std::vector<uint8_t> data;
    uint8_t flags;
    const uint8_t* buffer;
  };
  // Guards answers and buffers, which the job thread and several provider threads touch at the
  // same time. The two counters are atomic instead, so a test can poll them between steps without
  // taking the lock.
  std::mutex mutex;
  std::vector<Answer> answers;
  // Owns the upload memory. A list leaves its existing elements in place when it grows, so a
  // pointer given to a job that is still open stays valid while other threads request further
  // buffers.
  std::list<std::vector<uint8_t>> buffers;
  // Raised after the answer has been stored. A test that has seen count reach 21 can therefore
  // rely on 21 stored answers.
  std::atomic<int> count{0};
  // Counts the calls of the reply functions. The callbacks call the reply before they record, so
  // once count shows n answers, at least n replies have been counted too.
  std::atomic<int> replies{0};
  // The job callbacks are plain function pointers without a context argument, so this pointer is
  // their only way to the fixture's storage. Only one fixture can be active at a time.
  static inline JobAnswers* current = nullptr;

  // Returns zero-filled memory that lives as long as the fixture. The lock matters because the
  // mailbox test calls this from several provider threads at once.
  uint8_t* buffer(size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    return buffers.emplace_back(size, 0).data();
  }
  // The returned function holds a plain pointer to this object and may be copied into a job. The
  // object therefore has to outlive every job that still owns a copy, which is why it is a member
  // of the fixture and not a local of a test.
  CEM_ASYNC_JOB_REPLY reply() {
    return [this](comm::datalayer::DlResult, const comm::datalayer::Variant*) { replies.fetch_add(1); };
  }
  // Common end of all four callbacks, running on whatever thread answers the job. Downloads and
  // writes have no bytes to report and pass a null buffer, which gives an empty data vector.
  void record(uint32_t result, const uint8_t* buffer, unsigned long received, uint8_t flags) {
    std::lock_guard<std::mutex> lock(mutex);
    // Copies received bytes starting at buffer, so a length beyond the real buffer would be read
    // right here. The rule that a callback never reports more than the caller's size is what keeps
    // this copy within bounds.
    answers.push_back(
        {result, buffer != nullptr ? std::vector<uint8_t>(buffer, buffer + received) : std::vector<uint8_t>{}, flags,
         buffer});
    // Stands behind the push and inside the lock. If it came first, a polling test could see the
    // new count and then find one answer too few.
    count.fetch_add(1);
  }
  // The reply comes before the record on purpose: a test waits for the recorded count and then
  // compares the number of replies, and with the opposite order the last reply could still be
  // missing. The other three callbacks keep the same order.
  static void downloadDone(uint32_t result, CEM_ASYNC_JOB_REPLY reply) {
    reply(DL_OK, nullptr);
    current->record(result, nullptr, 0, 0);
  }
  // Forwards the address and the received length as they arrive, so a test can check that they are
  // the caller's own buffer and the real number of bytes, not the buffer's capacity.
  static void uploadDone(uint32_t result, unsigned long received, uint8_t* buffer, CEM_ASYNC_JOB_REPLY reply) {
    reply(DL_OK, nullptr);
    current->record(result, buffer, received, 0);
  }
  // Keeps the element flags of the answer next to the bytes. A read that the drive refuses arrives
  // here too, with an error result and flags 0.
  static void readDone(uint32_t result, unsigned long received, uint8_t* buffer, rECM_SOE_ELEMENT_FLAGS flags,
                       CEM_ASYNC_JOB_REPLY reply) {
    reply(DL_OK, nullptr);
    current->record(result, buffer, received, flags.u8Flags);
  }
  // A write returns no data, so only the result and the flags are kept. The flags let the test
  // tell an answered SoE write from a CoE download, which records 0.
  static void writeDone(uint32_t result, rECM_SOE_ELEMENT_FLAGS flags, CEM_ASYNC_JOB_REPLY reply) {
    reply(DL_OK, nullptr);
    current->record(result, nullptr, 0, flags.u8Flags);
  }
};

// Common ground of the scheduler tests. A test calls start() once, moves the system with
// switchTo() and advances time with steps; without a step no cycle runs in step mode. Hooks such
// as m_makeScheduler and changed timings that the start should see have to be set before start().
class CemRuntime : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    // Has to be set before a job can be created, because the callbacks dereference it without a
    // check.
    JobAnswers::current = &m_jobAnswers;
    // The bus must arrive within the switch, not be waited out.
    cemTimings().switchSettleMs = 600000;
    // Ten minutes are far beyond what a switch in these tests needs, so a slow machine does not
    // turn a correct switch into a time-out. The one test that wants a time-out lowers the value
    // itself.
    cemTimings().switchTimeoutMs = 600000;
    cemTimings().startupLinkDelaySec = 0;
  }
  // The base class goes first because it still stops the bundle, and that has to happen under the
  // test's timings and with the scheduler and the job storage alive. The timings are process-wide,
  // so they are put back afterwards for whatever test runs next.
  void TearDown() override {
    MasterFixture::TearDown();
    cemTimings().switchSettleMs = 500;
    cemTimings().switchTimeoutMs = 120000;
    cemTimings().startupLinkDelaySec = 3;
    // Some tests set this and the next value in their bodies. Restoring them here rather than
    // there also covers a test that left early through an ASSERT.
    cemTimings().foePollMs = 1000;
    cemTimings().timeSyncPublishMs = 1000;
  }

  // Builds everything in dependency order: scheduler, simulated segment, configuration files,
  // services, and then initialisation and start of the bundle. It returns void because the ASSERT
  // macros need that. Afterwards m_master and m_data point at the one instance "m1".
  void start(ecat_segment::SegmentDescription desc, platform::sched::Mode mode = platform::sched::Mode::step,
             uint32_t cycleUs = 2000) {
    platform::sched::Options o;
    o.mode = mode;
    // One step is therefore 1 ms of scheduler time. A task with a cycle of 2000 us ticks on every
    // second step, and the step counts in the tests are chosen from this: step(2) is one cycle,
    // step(4) are two.
    o.baseCycleUs = 1000;
    o.trace = [](platform::sched::TraceKind, const std::string&) {};
    // A test that needs a scheduler with special behaviour supplies its own subclass here. It has
    // to use the given options, or the mode and the base cycle asked for in start() are lost.
    m_sched = m_makeScheduler ? m_makeScheduler(o) : std::make_unique<platform::sched::Scheduler>(o);
    attachSegment(desc);
    const fs::path folder = bundleConfig() / "m1";
    writeText(folder / "ethercat.ini", iniText(cycleUs));
    // The bus configuration is generated from the same description as the attached segment, so
    // what the master expects and what it finds on the bus agree by construction, whatever drives
    // the test asked for.
    writeText(folder / "ethercat.xml", ecat_segment::generateEni(desc));
    // The port name "lo" shows up again in the time synchronisation tests, whose endpoint address
    // ends in it. The folder name has to match the directory the two files above were written to.
    writeInstancesIni("[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n");
    provideServices(true);
    // The scheduler has to be known before the start, because the instance registers its callable
    // factory with it while it is starting. Only a raw pointer is passed; the fixture stays the
    // owner.
    u32CEM_SetScheduler3(m_sched.get());
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    auto& map = CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances;
    ASSERT_EQ(map.count("m1"), 1u);
    // The count check above comes first because operator[] on a map would insert a null entry for
    // a missing name and so add an instance that does not exist.
    m_master = map["m1"];
    m_data = EthercatMasterParts::instanceData(m_master);
  }
  // True means that the switch has come to an end, not that it succeeded. A refused switch also
  // settles, so tests of refusals assert true here and then look at lastSwitchOk() or at the
  // outcome itself.
  bool switchTo(cs::SchedState state) {
    m_sched->step(10);  // bring-up steps (task properties) end before a switch
    m_sched->requestState(state);
    // The bound of 20000 steps corresponds to 20 s of virtual time. Reaching it returns false, so
    // a switch that never ends fails the test instead of hanging it.
    const bool settled = m_sched->stepUntilSettled(20000);
    return settled;
  }
  // Asks the stack directly instead of the instance, so a test can compare the real bus state with
  // what the instance publishes. The return code is ignored; if nothing is written, the answer
  // stays eECM_State_UNKNOWN and does not match an expected state.
  eECM_State busState() {
    eECM_State s = eECM_State_UNKNOWN;
    u32ECM_GetMasterState(0, &s);
    return s;
  }
  // Returned as a number so it can be compared with the published values: 1 is service, 2 is setup
  // and 3 is operating. A failing read is reported as a test failure but still returns the preset
  // NONE.
  uint32_t componentState() {
    eCEM_SystemComponentState s = eCEM_SystemComponentState_NONE;
    EXPECT_EQ(m_master->u32GetComponentState(&s), CEM_S_OK);
    return static_cast<uint32_t>(s);
  }
  std::shared_ptr<SystemHandlerStub::Component> component() { return m_systemHandler.component(kFactoryName); }
  // Takes the getter as a pointer to a member, so one helper serves all the frame counters. The
  // value starts at 0, so a getter that writes nothing yields 0.
  uint32_t counter(uint32_t (InstanceData::*get)(uint32_t*) const) {
    uint32_t v = 0;
    (m_data->*get)(&v);
    return v;
  }
  // The instance's first live callable, empty when there is none.
  std::shared_ptr<EthercatCallable2> firstCallable() {
    std::shared_ptr<EthercatCallableFactory2> factory;
    m_data->u32GetCallableFactory2(factory);
    std::vector<std::shared_ptr<EthercatCallable2>> callables;
    // The factory is missing after a refused registration or an unregistration; the list then
    // stays empty and the caller gets a null pointer, which the tests assert on before use.
    if (factory) factory->getEthercatCallables2(callables);
    return callables.empty() ? nullptr : callables.front();
  }
  // False as well when no switch has finished yet, because the outcome is optional. It describes
  // the latest switch alone, so it has to be read before the next one is requested.
  bool lastSwitchOk() {
    auto outcome = m_sched->lastSwitch();
    return outcome && outcome->result == cs::SCHED_S_OK;
  }
  // Steps the cycle until `done`. Job answers come from the job thread, which
  // may lag behind the steps on a busy machine: the bound is wall time.
  bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    // A steady clock is used, so an adjustment of the system time cannot shorten or stretch the
    // bound. The condition is evaluated before the deadline and before any step, so one that
    // already holds costs no cycle.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      m_sched->step(1);
    }
    return true;
  }

  // Empty by default, in which case start() builds the ordinary scheduler.
  std::function<std::unique_ptr<platform::sched::Scheduler>(const platform::sched::Options&)> m_makeScheduler;
  // The bundle keeps using this scheduler until it is stopped. As a member it is destroyed only
  // after TearDown has run, so it outlasts the stop made there.
  std::unique_ptr<platform::sched::Scheduler> m_sched;
  // Taken from the manager's instance map and not owned by the fixture, as is m_data. A test that
  // stops the bundle checks the results through objects it fetched beforehand or through the
  // scheduler.
  EthercatMaster* m_master = nullptr;
  InstanceData* m_data = nullptr;
  JobAnswers m_jobAnswers;
};

// The order is proved through a counter. Each toy callable notes how often the acyclic frames had
// been sent when it ticked: with a value of n before the cycle, "early" has to see n and the three
// later ones n + 1, since the send happens in the instance's own tick between them.
TEST_F(CemRuntime, TheCyclicCallableRunsBeforeTheDriveUsersAndCountsItsLifeSign) {
  start(ecat_segment::makeCia402Segment(16));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  m_sched->step(10);
  const auto tasks = m_sched->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].name, "OrdixAutomation");
  EXPECT_EQ(tasks[0].cycleUs, 2000u);
  // Toy callables of the axis profile and the motion kernel at their sync points.
  toy::Log log;
  // The first list names the sync points a callable waits for, the second those it has to precede.
  // "adaption" waits for the exit point of the fieldbus, "motion" and "distribution" follow in a
  // chain, and "early" has to run before the fieldbus entry, so the instance's callable is
  // enclosed from both sides.
  toy::Factory users(log, {toy::Config("adaption", {"fieldbuses-exit"}, {"adaption-exit"}),
                           toy::Config("motion", {"adaption-exit"}, {"motion-exit"}),
                           toy::Config("distribution", {"motion-exit"}, {}),
                           toy::Config("early", {}, {"fieldbuses-entry"})});
  std::vector<std::string> seen;
  std::mutex seenMutex;
  for (const char* name : {"early", "adaption", "motion", "distribution"})
    users.setScript(name, [&, name = std::string(name)](cs::SchedEventType t, cs::SchedEventPhase, comm::datalayer::Variant&) {
      // The script is called for every kind of event, including the switches that bring the
      // callable up. Only ticks are noted, and the answer is the same in each case so that the
      // bring-up is not held back.
      if (t == cs::SCHED_EVENT_TICK) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(name + ":" + std::to_string(counter(&InstanceData::u32GetSendAllAcyclicFramesCnt)));
      }
      return static_cast<int32_t>(cs::SCHED_EVENT_RESPONSE_OKAY);
    });
  // The factory lives on the stack, so the shared pointer gets a deleter that does nothing. That
  // is also why the factory has to be unregistered before the test returns.
  auto shared = std::shared_ptr<toy::Factory>(&users, [](toy::Factory*) {});
  ASSERT_EQ(m_sched->registerCallableFactory(shared, "users"), cs::SCHED_S_OK);
  m_sched->step(40);  // the new callables are brought up to service
  {
    std::lock_guard<std::mutex> lock(seenMutex);
    // Drops the ticks of the bring-up, whose number does not matter, so that the list below holds
    // exactly one cycle.
    seen.clear();
  }
  const uint32_t before = counter(&InstanceData::u32GetSendAllAcyclicFramesCnt);
  ASSERT_EQ(m_sched->step(2), cs::SCHED_S_OK);  // one task cycle of 2 ms
  const std::string n0 = std::to_string(before), n1 = std::to_string(before + 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"early:" + n0, "adaption:" + n1, "motion:" + n1, "distribution:" + n1}));
  // Each command of the chain ran once in that cycle.
  EXPECT_EQ(counter(&InstanceData::u32GetSendAllAcyclicFramesCnt), before + 1);

  // Room for two although one is expected: a surplus callable would show in the count instead of
  // being cut off by the capacity.
  rCEM_CALLABLE_ONLINE_INFO infos[2];
  uint32_t count = 0;
  ASSERT_EQ(m_master->u32GetCyclicCallableOnlineInfos(infos, 2, &count), CEM_S_OK);
  ASSERT_EQ(count, 1u);
  const rCEM_TASK_CONFIG_INFO task = infos[0].rTaskConfigInfo;
  const uint64_t life1 = infos[0].u64LifeSignCounter;
  EXPECT_STREQ(task.acName, "OrdixAutomation");
  EXPECT_EQ(task.u32CycleTimeUs, 2000u);
  // Without the cyclic flag the life sign still counts and no command runs.
  m_data->u32SetCyclic(false);
  const uint32_t frozen = counter(&InstanceData::u32GetSendAllAcyclicFramesCnt);
  m_sched->step(4);
  count = 0;
  m_master->u32GetCyclicCallableOnlineInfos(infos, 2, &count);
  const uint64_t life2 = infos[0].u64LifeSignCounter;
  EXPECT_EQ(life2, life1 + 2);
  EXPECT_EQ(counter(&InstanceData::u32GetSendAllAcyclicFramesCnt), frozen);
  m_data->u32SetCyclic(true);
  // Capacity 0 with one cyclic callable: nothing written.
  count = 0;
  EXPECT_EQ(m_master->u32GetCyclicCallableOnlineInfos(infos, 0, &count), CEM_E_NO_MEMORY);
  EXPECT_EQ(count, 0u);
  // Has to happen while the toy factory and its scripts still exist; they refer to locals of this
  // test.
  m_sched->unregisterCallableFactory(shared, true);
}

// Walks SERVICE, SETUP, OPERATING and back to SERVICE, and at each stop compares three views: the
// outcome of the scheduler's switch, the state read from the stack and the component state
// published by the instance.
TEST_F(CemRuntime, TheBusFollowsTheSystemStates) {
  start(ecat_segment::makeCia402Segment(16));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_INIT);
  EXPECT_EQ(componentState(), 1u);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_PREOP);
  EXPECT_EQ(componentState(), 2u);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_OP);
  EXPECT_EQ(componentState(), 3u);
  // The component state is the scheduler registration's answer, also for a
  // missing out-pointer.
  EXPECT_EQ(m_master->u32GetComponentState(nullptr), CEM_E_FAILED);
  // Process data moves: frames per cycle with their minimum and maximum.
  m_sched->step(20);
  rCEM_MIN_ACT_MAX_UNSIGNED frames{};
  ASSERT_EQ(m_master->u32GetNumCyclicFramesPerCycle(&frames), CEM_S_OK);
  EXPECT_GE(frames.u32Act, 1u);
  EXPECT_LE(frames.u32Min, frames.u32Act);
  EXPECT_GE(frames.u32Max, frames.u32Act);
  // A reset starts afresh with the next cycle's sample.
  m_data->u32SetNumCyclicFramesPerCycle(&frames);
  rCEM_MIN_ACT_MAX_UNSIGNED skewed{0, 0, 1000};
  m_data->u32SetNumCyclicFramesPerCycle(&skewed);
  ASSERT_EQ(m_master->u32ResetNumCyclicFramesPerCycle(), CEM_S_OK);
  // Exactly one cycle after the reset. Since a single sample has been taken, minimum, actual value
  // and maximum have to be the same number.
  m_sched->step(2);
  ASSERT_EQ(m_master->u32GetNumCyclicFramesPerCycle(&frames), CEM_S_OK);
  EXPECT_EQ(frames.u32Min, frames.u32Act);
  EXPECT_EQ(frames.u32Max, frames.u32Act);
  // Back to service brings INIT.
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_INIT);
  EXPECT_EQ(componentState(), 1u);
}

// The system handler asks for its target the moment SERVICE is reached, with
// no cycle in between: the instance, which joined the switch to SERVICE from
// INIT, still learns its task's cycle first and reaches OP.
TEST_F(CemRuntime, TheBusReachesOpWhenOperatingIsAskedTheMomentServiceIsReached) {
  start(ecat_segment::makeCia402Segment(4));
  // The listener asks for the next state from inside the report that SERVICE is reached, which
  // leaves no step in between. The check on the target keeps it from firing again when OPERATING
  // itself is reported.
  m_sched->setSwitchListener([this](const platform::sched::SwitchOutcome& outcome) {
    if (outcome.result == cs::SCHED_S_OK && outcome.target == cs::SCHED_STATE_SERVICE)
      m_sched->requestState(cs::SCHED_STATE_OPERATING);
  });
  ASSERT_EQ(m_sched->requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_S_OK);
  // Waiting just for "no switch pending" would not do, since that also holds when only the switch
  // to SERVICE is over. The condition therefore also demands that the last finished switch was the
  // one to OPERATING.
  ASSERT_TRUE(stepUntil([&] {
    const auto last = m_sched->lastSwitch();
    return last && last->target == cs::SCHED_STATE_OPERATING && !m_sched->switchPending();
  }));
  EXPECT_TRUE(lastSwitchOk()) << m_sched->lastSwitch()->refusedBy;
  EXPECT_EQ(busState(), eECM_State_OP);
  EXPECT_EQ(componentState(), 3u);
  rCEM_TASK_CONFIG_INFO task{};
  m_data->u32GetTaskConfigInfo(&task);
  EXPECT_EQ(task.u32CycleTimeUs, 2000u);
  // In the diagnosis log type 0 is a diagnosis being raised and type 1 one being reset. None may
  // have been raised here: comparing cycles before the task's cycle is known would report a
  // difference that does not exist.
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INCONSISTENT_CYCLE_TIME), 0);
}

// An archive load would replace the configuration under a running bus: refused
// while an instance operates, accepted again once it is back in service.
TEST_F(CemRuntime, AnArchiveLoadIsRefusedWhileAnInstanceOperates) {
  start(ecat_segment::makeCia402Segment(2));
  // Both phases use the same request with a different phase text, so a difference in the answers
  // comes from the phase or from the instance's state and not from the rest of the message.
  const auto request = [](const std::string& phase) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(comm::datalayer::CreatePersistenceParamDirect(fbb, "/archive", "id", phase.c_str()));
    comm::datalayer::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  for (const auto state : {cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_SETUP, cs::SCHED_STATE_OPERATING}) {
    ASSERT_TRUE(switchTo(state));
  }
  ASSERT_EQ(componentState(), 3u);
  for (const char* phase : {"prepare", "load"}) {
    EXPECT_EQ(u32CEM_LoadFromConfigurationArchive(request(phase)), CEM_E_INVALID_STATE) << phase;
  }
  // The configuration file still being there shows that the refusal came before anything was
  // replaced.
  EXPECT_TRUE(std::filesystem::exists(bundleConfig() / "m1" / "ethercat.ini"));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  // Checks only that the state is no longer the reason for a refusal. Whether the preparation
  // itself succeeds is left open, as the test provides no archive.
  EXPECT_NE(u32CEM_LoadFromConfigurationArchive(request("prepare")), CEM_E_INVALID_STATE);
}

// A switch past its time-out is given up: the call that finds the time gone
// still answers as the wait does, the next one answers the failure.
TEST_F(CemRuntime, ASwitchPastItsTimeOutFailsAtItsNextCall) {
  // The callable is driven by hand instead of through the scheduler. No cycle runs between the
  // calls, so the bus stays in PREOP and the switch can end in no other way than by its time-out.
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  const auto callable = firstCallable();
  auto* control = dynamic_cast<EthercatCallableControl*>(callable.get());
  ASSERT_NE(control, nullptr);
  // Lowered only after the two regular switches, which would otherwise time out themselves.
  // TearDown restores the value.
  cemTimings().switchTimeoutMs = 0;  // the bus stands still: no cycle runs between the calls
  comm::datalayer::Variant v;
  ASSERT_EQ(control->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_BEGIN, v),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(control->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, v),
            cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  // The first execute has asked for the state and now waits. After the pause the second execute
  // finds the time exceeded: it moves the step to kFailed but still answers IN_PROCESS, and the
  // third one turns that step into the error answer.
  EXPECT_EQ(EthercatMasterParts::switchStep(control), EthercatCallableControl::kWait);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // time passing is what is tested
  EXPECT_EQ(control->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, v),
            cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  EXPECT_EQ(EthercatMasterParts::switchStep(control), EthercatCallableControl::kFailed);
  EXPECT_EQ(control->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, v),
            cs::SCHED_EVENT_RESPONSE_ERROR);
}

// The stack gives the transition up: the switch fails at once instead of
// being waited out and published as reached.
TEST_F(CemRuntime, ASlaveThatRefusesSafeOpFailsTheSwitch) {
  auto desc = ecat_segment::makeCia402Segment(16);
  // The value is the EtherCAT code of the state, and 4 is SAFEOP. The sixth drive thus goes along
  // to PREOP and blocks the way to OP, which leads through SAFEOP.
  desc.slaves[5].refuseState = 4;
  start(desc);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  EXPECT_EQ(componentState(), 2u);
  // Succeeds although the drive refuses, because it only says that the switch has settled. The
  // long time-out from SetUp matters here: the switch has to end through the stack's report, since
  // waiting it out would exceed the step bound.
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING));
  auto outcome = m_sched->lastSwitch();
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->result, cs::SCHED_S_OK);
  EXPECT_NE(busState(), eECM_State_OP);
  // The published state stays at setup, the last one that was really reached, and does not take
  // over the commanded state.
  EXPECT_EQ(componentState(), 2u);
  // The switch itself raises no diagnosis of its own.
  const uint32_t detail = DiagConv::u32GetDetailedDiagnosis(DiagConv::u64EcmRetStatusToDiagCode(0xF0ED0016u));
  EXPECT_EQ(m_diagnosis.m_log->count(0, detail), 0);
  // A failed switch must not block the way back, so the return to SERVICE is part of the test.
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_INIT);
}

// Every stack result below 0x10000000 is a success: state reads that answer
// another success than the plain one drive the switches as the plain one
// does, the requested state they give is kept, and a state error they report
// still ends the switch.
class CemRuntimeOtherSuccess : public CemRuntime {
 protected:
  // Clears the flag before the base class stops the bundle, so the stop sees the plain codes even
  // if switchUp() left early through an ASSERT.
  void TearDown() override {
    g_stateReadSuccessNotZero.store(false);
    CemRuntime::TearDown();
  }
  // Runs the same climb for both outcomes. A refuseState of 0 means that no drive refuses
  // anything; reached and component are what has to hold after the switch to OPERATING.
  void switchUp(int refuseState, bool reached, uint32_t component) {
    auto desc = ecat_segment::makeCia402Segment(4);
    desc.slaves[1].refuseState = refuseState;
    start(desc);
    // Turned on after start(), so the bring-up works with the plain codes and the test concerns
    // the switches alone.
    g_stateReadSuccessNotZero.store(true);
    ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
    EXPECT_TRUE(lastSwitchOk());
    ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
    EXPECT_TRUE(lastSwitchOk());
    EXPECT_EQ(componentState(), 2u);
    ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING));
    EXPECT_EQ(lastSwitchOk(), reached);
    EXPECT_EQ(componentState(), component);
    uint32_t requested = 0;
    ASSERT_EQ(m_data->u32GetMasterStateRequested(&requested), CEM_S_OK);
    // OP stays the requested state even when the drive refuses it. The instance has to take the
    // value from the stack's read although the code of that read was not the plain success.
    EXPECT_EQ(requested, static_cast<uint32_t>(eECM_State_OP));
    g_stateReadSuccessNotZero.store(false);
    EXPECT_EQ(busState() == eECM_State_OP, reached);
  }
};

// The two cases share all steps and differ in the drive alone: without a refusal the component
// ends at 3, operating; with SAFEOP refused it stays at 2, setup.
TEST_F(CemRuntimeOtherSuccess, TheBusReachesOperation) { switchUp(0, true, 3u); }
TEST_F(CemRuntimeOtherSuccess, ASlaveThatRefusesSafeOpStillFailsTheSwitch) { switchUp(4, false, 2u); }

TEST_F(CemRuntime, ASchedulerCycleOtherThanTheBusCycleFailsTheCheck) {
  start(ecat_segment::makeCia402Segment(4));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  // Puts the task at 4 ms while the configuration still says 2000 us for the bus. The following
  // eight steps are two cycles of the new length, enough for the callable to learn of it and
  // compare.
  ASSERT_EQ(m_sched->changeTaskTrigger("OrdixAutomation", "cyclic/ms/4"), cs::SCHED_S_OK);
  m_sched->step(8);
  rCEM_TASK_CONFIG_INFO task{};
  m_data->u32GetTaskConfigInfo(&task);
  EXPECT_EQ(task.u32CycleTimeUs, 4000u);
  uint32_t status = 0;
  ASSERT_EQ(m_master->u32GetMasterStatus(&status), CEM_S_OK);
  // Bit 28 of the master status is set while the cycle time is not accepted; the test of invalid
  // cycle times checks the same bit.
  EXPECT_NE(status & (1u << 28), 0u);
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INCONSISTENT_CYCLE_TIME), 1);
  // Above PREOP is refused; the bus stays.
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING));
  // The request itself is refused before the stack is asked, so the bus keeps its state. Asking
  // again does not raise the diagnosis again, since it is already active.
  EXPECT_FALSE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_PREOP);
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INCONSISTENT_CYCLE_TIME), 1);  // raised once
  // The cycles agree again: reset, and the switch goes through.
  ASSERT_EQ(m_sched->changeTaskTrigger("OrdixAutomation", "cyclic/ms/2"), cs::SCHED_S_OK);
  m_sched->step(8);
  // Type 1 is the reset entry. It has to come from the cycles agreeing again and not from the
  // successful switch, which follows only afterwards.
  EXPECT_EQ(m_diagnosis.m_log->count(1, CEM_DIAG_INCONSISTENT_CYCLE_TIME), 1);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_OPERATING));
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(busState(), eECM_State_OP);
}

// The interrupt threads are set by hand with names that no thread has. The jobs therefore run
// through their whole path without changing the priority of a real thread on the test machine.
TEST_F(CemRuntime, TaskPropertiesQueueTheInterruptThreadJobs) {
  start(ecat_segment::makeCia402Segment(2));
  rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO irq[2] = {};
  irq[0].u32Kind = 1;
  std::strcpy(irq[0].acName, "cem-test-no-such-irq");
  irq[1].u32Kind = 0;  // not a thread of its own: no job
  std::strcpy(irq[1].acName, "cem-test-other");
  // Has to be in place before the trigger changes, because the change of the task's properties is
  // what reads these entries and queues a job for the matching ones.
  ASSERT_EQ(m_data->u32SetThreadedIrqInfos(eCEM_LinkLayerType_MAIN, irq, 2), CEM_S_OK);
  JobFactory& jobs = *EthercatMasterParts::jobFactory(m_master);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_EQ(m_sched->changeTaskTrigger("OrdixAutomation", "cyclic/ms/4"), cs::SCHED_S_OK);
  m_sched->step(8);
  rCEM_TASK_CONFIG_INFO task{};
  m_data->u32GetTaskConfigInfo(&task);
  EXPECT_EQ(task.u32CycleTimeUs, 4000u);
  // The scheduler reports the priority as a number. The same mapping is applied to the text "high"
  // here, so the test does not depend on the number itself.
  EXPECT_EQ(task.u32Priority, static_cast<uint32_t>(platform::sched::mapPriority("high")));
  // The one job ran on the worker (its status is DONE) and is back in the pool.
  for (int i = 0; i < 400 && (CemTestAccess::freeJobs(jobs) != 10 || CemTestAccess::jobStatus(jobs, 0) != DONE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(CemTestAccess::freeJobs(jobs), 10u);
  // Ten free jobs alone would also hold if no job had ever been taken. The DONE status of slot 0
  // is what shows that one was handed out and run.
  EXPECT_EQ(CemTestAccess::jobStatus(jobs, 0), DONE);
}

// A scheduler that, inside the factory's registration, creates a callable of
// the factory and switches it, as one does with the callables it has placed.
class SwitchingWhileRegistering : public platform::sched::Scheduler {
 public:
  using Scheduler::Scheduler;
  // Does its probing first and then passes the registration on, so the instance ends up registered
  // as usual and the rest of the test can go on with a normal switch.
  cs::SchedStatus registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                          const std::string& name) override {
    // Only the instance's own factory type is probed. Any other factory goes straight to the base
    // class.
    if (auto* f = dynamic_cast<EthercatCallableFactory2*>(factory.get())) {
      comm::datalayer::Variant arguments;
      arguments.setValue(std::vector<std::string>{"cyclic"});
      auto callable = std::dynamic_pointer_cast<EthercatCallableControl>(f->createCallable(arguments));
      if (callable) {
        sawAllCallables = callable->boAllCyclicRequiredCallablesActive();
        comm::datalayer::Variant value;
        beginAnswer = callable->execute(cs::SCHED_EVENT_SWITCH_TO_SERVICE, cs::SCHED_EVENT_PHASE_BEGIN, value);
        // Reads the value only if the callable has really stored an unsigned 32-bit number.
        // Otherwise it becomes 0, which differs from the 10 that the test expects.
        beginValue = value.getType() == comm::datalayer::VariantType::UINT32 ? value.getUint32() : 0;
        // The probe has to give its callable back before the real registration. A factory lets
        // each command serve one callable at a time, so the scheduler's own request for the cyclic
        // callable would otherwise come back empty.
        f->destroyCallable(callable);
      }
    }
    return Scheduler::registerCallableFactory(factory, name);
  }
  // The three members start with values the test does not accept, so it also fails when the
  // factory was never seen by the probe.
  bool sawAllCallables = false;
  cs::SchedEventResponse beginAnswer = cs::SCHED_EVENT_RESPONSE_ERROR;
  uint32_t beginValue = 0;
};

// The factory is in the instance before the scheduler hears of it: a callable
// switched during the registration takes its switch (begin value 10) instead
// of answering as if the chain were incomplete and leaving the bus alone.
TEST_F(CemRuntime, ACallableSwitchedWhileItsFactoryIsRegisteredTakesTheSwitch) {
  // Set inside the factory function and valid as long as the fixture owns the scheduler. The
  // lambda captures it by reference, which works because start() calls it within this test.
  SwitchingWhileRegistering* probe = nullptr;
  m_makeScheduler = [&](const platform::sched::Options& o) {
    auto s = std::make_unique<SwitchingWhileRegistering>(o);
    probe = s.get();
    return std::unique_ptr<platform::sched::Scheduler>(std::move(s));
  };
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->sawAllCallables);
  EXPECT_EQ(probe->beginAnswer, cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(probe->beginValue, 10u);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  EXPECT_TRUE(lastSwitchOk());
}

TEST_F(CemRuntime, StopReleasesFactoryAndComponent) {
  start(ecat_segment::makeCia402Segment(2));
  // Fetched before the stop and kept as a shared pointer, so its record can still be read after
  // the instance has given the component up.
  auto c = component();
  ASSERT_TRUE(c);
  uint32_t n = 0;
  ASSERT_EQ(EthercatMasterParts::schedulerMgmt(m_master)->u32GetNumCallables(&n), CEM_S_OK);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  EXPECT_TRUE(c->m_unregistered.load());
  // The tasks may go on existing in the scheduler. What has to be gone are the callables in them,
  // because their instance no longer runs.
  for (const auto& t : m_sched->tasks()) EXPECT_TRUE(t.callables.empty());
}

// A scheduler whose answer to a registration can be turned to a refusal;
// it counts the unregistrations it is asked for and keeps the last name.
class RefusingScheduler : public platform::sched::Scheduler {
 public:
  using Scheduler::Scheduler;
  // Notes the name before it decides, so the name can be checked even for a refused registration.
  // A refusal never reaches the base class, so the scheduler keeps nothing of that factory.
  cs::SchedStatus registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                          const std::string& name) override {
    lastName = name;
    if (refuse.load()) return cs::SCHED_E_ERROR;
    return Scheduler::registerCallableFactory(factory, name);
  }
  cs::SchedStatus unregisterCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                            bool purge) override {
    // Counted before the call is passed on. The test uses this to tell "the scheduler was asked
    // and refused" from "the scheduler was not asked at all".
    unregistrations.fetch_add(1);
    return Scheduler::unregisterCallableFactory(factory, purge);
  }
  std::atomic<bool> refuse{false};
  std::atomic<int> unregistrations{0};
  std::string lastName;
};

// The registration answers as its services do: a refused registration and
// a missing scheduler leave no factory; an unregistration without a factory
// does not reach the scheduler; the published state maps the bus state and
// the state the scheduler last commanded; without a component publishing
// and reading fail.
TEST_F(CemRuntime, SchedulerRegistrationAnswersAsItsServicesDo) {
  RefusingScheduler* probe = nullptr;
  m_makeScheduler = [&](const platform::sched::Options& o) {
    auto s = std::make_unique<RefusingScheduler>(o);
    probe = s.get();
    return std::unique_ptr<platform::sched::Scheduler>(std::move(s));
  };
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_NE(probe, nullptr);
  SchedulerMgmt3* mgmt = EthercatMasterParts::schedulerMgmt(m_master);
  EXPECT_EQ(probe->lastName, kFactoryName);
  auto c = component();
  ASSERT_TRUE(c);
  // Published: INIT follows the commanded state, the others the table.
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  // The system has been commanded to SERVICE for this table. INIT and UNKNOWN follow that command
  // and give 1, while the other rows have a fixed value: BOOTSTRAP 0, PREOP 2, SAFEOP and OP 3.
  struct Case {
    eECM_State bus;
    uint32_t published;
  };
  for (const Case& k : {Case{eECM_State_INIT, 1}, Case{eECM_State_UNKNOWN, 1}, Case{eECM_State_BOOTSTRAP, 0},
                        Case{eECM_State_SAFEOP, 3}, Case{eECM_State_OP, 3}, Case{eECM_State_PREOP, 2}}) {
    EXPECT_EQ(mgmt->u32PublishSystemComponentState(k.bus), CEM_S_OK) << k.bus;
    ASSERT_FALSE(c->published().empty());
    EXPECT_EQ(c->published().back(), k.published) << k.bus;
  }
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  EXPECT_EQ(mgmt->u32PublishSystemComponentState(eECM_State_INIT), CEM_S_OK);
  // The same bus state as in the first row of the table, now with SETUP commanded, so 2 is
  // published instead of 1.
  EXPECT_EQ(c->published().back(), 2u);
  eCEM_SystemComponentState held = eCEM_SystemComponentState_NONE;
  EXPECT_EQ(mgmt->u32GetSystemComponentState(&held), CEM_S_OK);
  EXPECT_EQ(held, eCEM_SystemComponentState_SETUP);
  EXPECT_EQ(mgmt->u32CheckConsistentCycleTime(), CEM_S_OK);
  EthercatMaster* master = nullptr;
  EXPECT_EQ(mgmt->u32GetEthercatMaster(&master), CEM_S_OK);
  EXPECT_EQ(master, m_master);
  EXPECT_EQ(mgmt->u32GetEthercatMaster(nullptr), CEM_E_INVALID_ARG);
  EXPECT_EQ(mgmt->u32GetNumCallables(nullptr), CEM_E_INVALID_ARG);
  eCEM_SystemComponentState commanded = eCEM_SystemComponentState_NONE;
  EXPECT_EQ(mgmt->u32GetCommandedComponentState(nullptr), CEM_E_FAILED);
  EXPECT_EQ(mgmt->u32GetCommandedComponentState(&commanded), CEM_S_OK);
  EXPECT_EQ(commanded, eCEM_SystemComponentState_SETUP);
  // Factory gone: the commanded state is left as it was, the count fails.
  ASSERT_EQ(mgmt->u32UnregisterCallableFactory(true), CEM_S_OK);
  EXPECT_EQ(probe->unregistrations.load(), 1);
  // Preset to a value that the instance was not commanded to. The call answers success without
  // writing, and only a preset that differs from the earlier SETUP can show that.
  commanded = eCEM_SystemComponentState_OPERATING;
  EXPECT_EQ(mgmt->u32GetCommandedComponentState(&commanded), CEM_S_OK);
  EXPECT_EQ(commanded, eCEM_SystemComponentState_OPERATING);
  uint32_t n = 0;
  EXPECT_EQ(mgmt->u32GetNumCallables(&n), CEM_E_INVALID_ARG);
  EXPECT_EQ(mgmt->u32UnregisterCallableFactory(true), CEM_E_FAILED);
  // The count is still 1 after the second attempt, so the failure was decided inside the instance.
  EXPECT_EQ(probe->unregistrations.load(), 1) << "no factory: the scheduler is not asked";
  // With no callable of type 1 or 2, INIT publishes setup.
  EXPECT_EQ(mgmt->u32PublishSystemComponentState(eECM_State_INIT), CEM_S_OK);
  // The commanded state comes from a callable. Without one there is nothing that says service, and
  // INIT falls to the other value, 2.
  EXPECT_EQ(c->published().back(), 2u);
  // A refused registration leaves no factory.
  probe->refuse = true;
  EXPECT_EQ(mgmt->u32RegisterCallableFactory(), CEM_E_FAILED);
  std::shared_ptr<EthercatCallableFactory2> factory;
  m_data->u32GetCallableFactory2(factory);
  EXPECT_FALSE(factory);
  probe->refuse = false;
  // No scheduler: nothing is registered, and nothing can be unregistered.
  ManagerData* md = CemManagerAccess::data(poCEM_EthercatManager.load());
  common::scheduler::IScheduler3* scheduler = nullptr;
  // The scheduler is fetched before it is cleared, so it can be put back below. Without that the
  // last registration of this test and the stop at its end would have no scheduler to work with.
  ASSERT_EQ(md->u32GetScheduler3(&scheduler), CEM_S_OK);
  ASSERT_EQ(md->u32SetScheduler3(nullptr), CEM_S_OK);
  // A missing scheduler counts as success with nothing registered, unlike a refused registration,
  // which fails. In both cases the instance is left without a factory.
  EXPECT_EQ(mgmt->u32RegisterCallableFactory(), CEM_S_OK);
  m_data->u32GetCallableFactory2(factory);
  EXPECT_FALSE(factory);
  EXPECT_EQ(mgmt->u32UnregisterCallableFactory(true), CEM_E_FAILED);
  ASSERT_EQ(md->u32SetScheduler3(scheduler), CEM_S_OK);
  EXPECT_EQ(mgmt->u32RegisterCallableFactory(), CEM_S_OK);
  m_data->u32GetCallableFactory2(factory);
  EXPECT_TRUE(factory);
  // Without a component publishing and reading fail and send nothing.
  ASSERT_EQ(mgmt->u32UnregisterSystemComponent(), CEM_S_OK);
  EXPECT_TRUE(c->m_unregistered.load());
  // The number of messages sent so far. It has to be the same after the failed publish, since an
  // error code alone would not rule out that something was sent.
  const size_t sent = c->published().size();
  EXPECT_EQ(mgmt->u32PublishSystemComponentState(eECM_State_OP), CEM_E_FAILED);
  EXPECT_EQ(c->published().size(), sent);
  held = eCEM_SystemComponentState_OPERATING;
  EXPECT_EQ(mgmt->u32GetSystemComponentState(&held), CEM_E_FAILED);
  EXPECT_EQ(held, eCEM_SystemComponentState_OPERATING);
  EXPECT_EQ(mgmt->u32UnregisterSystemComponent(), CEM_E_FAILED);
  // Registers the component again, so the instance is complete when the fixture stops it, and
  // shows that a registration after an unregistration works.
  ASSERT_EQ(mgmt->u32RegisterSystemComponent(), CEM_S_OK);
  ASSERT_TRUE(component());
}

// A stop without force while the callable runs a bus above INIT is refused
// and leaves the instance running; the manager's forced stop takes it down.
TEST_F(CemRuntime, AnUnforcedStopOfARunningBusIsRefusedAndChangesNothing) {
  // Each part that a stop would take apart is checked after the refusal: the cyclic flag, the
  // number of callables, the component, the running cycle and the bus state. One of them changed
  // would mean that the stop had begun before it was refused.
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  ASSERT_EQ(busState(), eECM_State_PREOP);
  auto c = component();
  ASSERT_TRUE(c);
  bool cyclic = false;
  ASSERT_EQ(m_data->u32GetCyclic(&cyclic), CEM_S_OK);
  ASSERT_TRUE(cyclic);
  const uint32_t before = counter(&InstanceData::u32GetProcessAllRxFramesCnt);
  EXPECT_EQ(m_master->u32Stop(false), 0xF0EC4081u);
  ASSERT_EQ(m_data->u32GetCyclic(&cyclic), CEM_S_OK);
  EXPECT_TRUE(cyclic) << "the cyclic flag is left as it was";
  uint32_t n = 0;
  ASSERT_EQ(EthercatMasterParts::schedulerMgmt(m_master)->u32GetNumCallables(&n), CEM_S_OK);
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(c->m_unregistered.load());
  m_sched->step(10);
  // Ten steps are five cycles, so the counter has to grow if the chain is still run.
  EXPECT_GT(counter(&InstanceData::u32GetProcessAllRxFramesCnt), before) << "the cycle goes on";
  EXPECT_EQ(busState(), eECM_State_PREOP);
  // The manager stops with force.
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  EXPECT_TRUE(c->m_unregistered.load());
  for (const auto& t : m_sched->tasks()) EXPECT_TRUE(t.callables.empty());
}

TEST_F(CemRuntime, RealTimeModeTicksTheInstance) {
  start(ecat_segment::makeCia402Segment(2), platform::sched::Mode::realTime);
  // In this mode the scheduler runs on its own threads and in real time, so the test waits by
  // sleeping instead of stepping.
  ASSERT_EQ(m_sched->start(), cs::SCHED_S_OK);
  const uint32_t before = counter(&InstanceData::u32GetSendAllCyclicFramesCnt);
  m_sched->requestState(cs::SCHED_STATE_SERVICE);
  for (int i = 0; i < 300 && (m_sched->switchPending() || counter(&InstanceData::u32GetSendAllCyclicFramesCnt) < before + 20); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Twenty cycles of 2 ms take about 40 ms; the loop above allows up to 3 s before the expectation
  // is checked, which leaves room for a loaded machine.
  EXPECT_GE(counter(&InstanceData::u32GetSendAllCyclicFramesCnt), before + 20);
  EXPECT_TRUE(lastSwitchOk());
  EXPECT_EQ(componentState(), 1u);
  // Ends the scheduler's threads here, while the instance they call into still exists.
  m_sched->stop();
}

// A callable's master is the instance of the manager whose own name equals
// its instance's name, found by walking the instances, whoever built it.
TEST_F(CemRuntime, ACallableFindsTheInstanceOfItsNameAmongTheManagersInstances) {
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_EQ(create("m2", "lnkdwn"), CEM_S_OK);
  ManagerData* md = CemManagerAccess::data(poCEM_EthercatManager.load());
  EthercatMaster* m2 = md->m_instances.at("m2");
  struct Case {
    const char* name;
    EthercatMaster* expected;
  };
  // "M1" is in the table to show that the names are compared exactly, including their case, and
  // "ghost" to show what a name without an instance gives.
  for (const Case& c : {Case{"m1", m_master}, Case{"m2", m2}, Case{"M1", nullptr}, Case{"ghost", nullptr}}) {
    // A bare data object that belongs to no instance and carries nothing but the name. If the
    // master is found all the same, the search went by name and not by who created the factory.
    InstanceData data;
    ASSERT_EQ(data.u32SetInstanceName(c.name), CEM_S_OK);
    EthercatCallableFactory2 factory(md, &data);
    comm::datalayer::Variant args;
    args.setValue(std::vector<std::string>{"debug"});
    auto callable = std::dynamic_pointer_cast<EthercatCallable2>(factory.createCallable(args));
    ASSERT_TRUE(callable) << c.name;
    // Preset to an address that no object has. The call answers success also without a match, so
    // the preset is what shows that null was really written.
    EthercatMaster* found = reinterpret_cast<EthercatMaster*>(1);
    EXPECT_EQ(callable->u32GetEthercatMaster(&found), CEM_S_OK) << c.name;  // also when none matched
    EXPECT_EQ(found, c.expected) << c.name;
    EXPECT_EQ(factory.destroyCallable(callable), cs::SCHED_S_OK);
  }
  // A cyclic callable that finds no master has no cycle time to compare.
  InstanceData ghost;
  ASSERT_EQ(ghost.u32SetInstanceName("ghost"), CEM_S_OK);
  EthercatCallableFactory2 ghostFactory(md, &ghost);
  comm::datalayer::Variant cyclicArgs;
  cyclicArgs.setValue(std::vector<std::string>{"cyclic"});
  auto lone = std::dynamic_pointer_cast<EthercatCallable2>(ghostFactory.createCallable(cyclicArgs));
  ASSERT_TRUE(lone);
  // The comparison needs the master's configured cycle time. Without a master the answer is a
  // failure and not a silent agreement.
  EXPECT_EQ(lone->u32CheckCycleTimeConsistency(), CEM_E_FAILED);
  EXPECT_EQ(ghostFactory.destroyCallable(lone), cs::SCHED_S_OK);
  // A deleted instance is no longer found.
  InstanceData gone;
  ASSERT_EQ(gone.u32SetInstanceName("m2"), CEM_S_OK);
  EthercatCallableFactory2 factory(md, &gone);
  comm::datalayer::Variant args;
  args.setValue(std::vector<std::string>{"debug"});
  auto callable = std::dynamic_pointer_cast<EthercatCallable2>(factory.createCallable(args));
  // Created while "m2" still exists. After the deletion the same callable has to return null, so
  // it looks the master up on each call and keeps no pointer to a deleted one.
  ASSERT_TRUE(callable);
  ASSERT_EQ(u32CEM_DeleteInstance("m2", true), CEM_S_OK);
  EthercatMaster* found = reinterpret_cast<EthercatMaster*>(1);
  EXPECT_EQ(callable->u32GetEthercatMaster(&found), CEM_S_OK);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(callable->u32GetEthercatMaster(nullptr), CEM_E_INVALID_ARG);
  EXPECT_EQ(factory.destroyCallable(callable), cs::SCHED_S_OK);
}

// The walk waits while an entry goes in or out of the map: read beside such
// a change it could follow a node being relinked or call a master being
// deleted. The callable and the scheduler registration walk alike.
TEST_F(CemRuntime, TheWalkForTheMasterWaitsWhileTheMapChanges) {
  start(ecat_segment::makeCia402Segment(2));
  auto callable = firstCallable();
  ASSERT_TRUE(callable);
  SchedulerMgmt3* mgmt = EthercatMasterParts::schedulerMgmt(m_master);
  ManagerData* md = CemManagerAccess::data(poCEM_EthercatManager.load());
  // Both paths to the master are put behind the same signature, so the blocking test below runs
  // identically for each.
  const struct {
    const char* who;
    std::function<uint32_t(EthercatMaster**)> walk;
  } walkers[] = {
      {"callable", [&](EthercatMaster** out) { return callable->u32GetEthercatMaster(out); }},
      {"scheduler registration", [&](EthercatMaster** out) { return mgmt->u32GetEthercatMaster(out); }},
  };
  for (const auto& w : walkers) {
    std::atomic<bool> finished{false};
    EthercatMaster* found = nullptr;
    // Declared outside the inner block, because the thread can be joined only after the lock has
    // been released. Joining inside the block would wait for a walker that waits for this lock.
    std::thread walker;
    {
      std::lock_guard<InheritMutex> changing(md->m_instancesLock);
      walker = std::thread([&] {
        EXPECT_EQ(w.walk(&found), CEM_S_OK) << w.who;
        finished = true;
      });
      // Gives the walker time to arrive at the lock. If it did not wait there, it would be
      // finished long before the 100 ms are over.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(finished.load()) << w.who;
    }
    walker.join();
    // found is written by the walker thread; reading it is in order here because the join comes
    // first.
    EXPECT_EQ(found, m_master) << w.who;
  }
}

// The walk runs on the scheduler's threads while clients create and delete
// instances: without a guard it would read the map while an entry goes in
// or out (and call a master being deleted). The map's own lock keeps the
// walk whole, and since the stop of a deleted instance waits for the
// scheduler's task, the walk must not wait for the manager itself.
TEST_F(CemRuntime, TheWalkForTheMasterStaysWholeWhileInstancesComeAndGo) {
  start(ecat_segment::makeCia402Segment(2), platform::sched::Mode::realTime);
  ASSERT_EQ(m_sched->start(), cs::SCHED_S_OK);
  auto callable = firstCallable();
  ASSERT_TRUE(callable);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::atomic<int> walks{0};
  // Walks without a pause while instances are created and deleted beside it. Until the join the
  // test uses EXPECT and not ASSERT, since leaving the function with a joinable thread would end
  // the whole program.
  std::thread walker([&] {
    while (!done.load()) {
      EthercatMaster* found = nullptr;
      if (callable->u32GetEthercatMaster(&found) != CEM_S_OK || found != m_master) ++wrong;
      ++walks;
    }
  });
  // The switch makes the cyclic callable walk from its task as well.
  m_sched->requestState(cs::SCHED_STATE_SERVICE);
  for (int i = 0; i < 12; ++i) {
    // Three names take turns, so entries are inserted and removed at changing places next to "m1",
    // and each name is used again after its deletion.
    const std::string name = "t" + std::to_string(i % 3);
    EXPECT_EQ(create(name, "lnkdwn"), CEM_S_OK) << i;
    EXPECT_EQ(u32CEM_DeleteInstance(name.c_str(), true), CEM_S_OK) << i;
  }
  done = true;
  walker.join();
  for (int i = 0; i < 300 && m_sched->switchPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(m_sched->switchPending());
  EXPECT_EQ(wrong.load(), 0);
  // Without at least one walk the check for wrong results would pass without having tested
  // anything.
  EXPECT_GT(walks.load(), 0);
  EXPECT_EQ(CemManagerAccess::data(poCEM_EthercatManager.load())->m_instances.size(), 1u);
  m_sched->stop();
}

TEST_F(CemRuntime, EventsWithBadParametersAreAnsweredWithoutHarm) {
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  std::shared_ptr<EthercatCallableFactory2> factory;
  m_data->u32GetCallableFactory2(factory);
  ASSERT_TRUE(factory);
  std::vector<std::shared_ptr<EthercatCallable2>> callables;
  factory->getEthercatCallables2(callables);
  ASSERT_EQ(callables.size(), 1u);
  // The callable is called directly, so malformed parameters reach it as they are and its answer
  // can be read without a scheduler in between.
  auto callable = callables[0];
  comm::datalayer::Variant empty, shortOne, junk;
  // Three kinds of bad input: no value at all, a buffer of 11 bytes that is too short for a table,
  // and 64 bytes of 0xFF whose root offset points far outside. Each has to give an error answer.
  const uint8_t eleven[11] = {};
  shortOne.setFlatbuffers(eleven, sizeof eleven);
  std::vector<uint8_t> garbage(64, 0xFF);
  junk.setFlatbuffers(garbage.data(), garbage.size());
  for (auto* v : {&empty, &shortOne, &junk})
    EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_EXECUTE, *v),
              cs::SCHED_EVENT_RESPONSE_ERROR);
  // An event type the callable does not know is answered with OKAY, so it does not hold the
  // scheduler up.
  EXPECT_EQ(callable->execute(static_cast<cs::SchedEventType>(42), cs::SCHED_EVENT_PHASE_BEGIN, empty),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  // A tick with a table whose start time does not verify leaves no start time.
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, junk), cs::SCHED_EVENT_RESPONSE_OKAY);
  // Both are preset to the opposite of what is expected, so the test sees that the tick with the
  // bad table cleared them. The getter has one overload for the flag and one for the time, chosen
  // by the pointer's type.
  bool provided = true;
  uint64_t value = 1;
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&provided);
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&value);
  EXPECT_FALSE(provided);
  EXPECT_EQ(value, 0u);
  // In service the state is stored; in setup it is the table's default and absent.
  comm::datalayer::Variant state;
  callable->execute(cs::SCHED_EVENT_GET_CURRENT_STATE, cs::SCHED_EVENT_PHASE_NONE, state);
  ASSERT_EQ(state.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  // Offset 4 is the first field of a FlatBuffers vtable, behind its two size entries. The second
  // argument is the default, returned when the field is absent, so reading 2 proves that it was
  // stored.
  EXPECT_EQ(flatbuffers::GetRoot<flatbuffers::Table>(state.getData())->GetField<uint8_t>(4, 1), 2u);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  callable->execute(cs::SCHED_EVENT_GET_CURRENT_STATE, cs::SCHED_EVENT_PHASE_NONE, state);
  // FlatBuffers leaves a field out when its value equals the default. That makes the setup state
  // visible as a missing field rather than as a stored 1.
  EXPECT_FALSE(flatbuffers::GetRoot<flatbuffers::Table>(state.getData())->CheckField(4));
}

// The start time of a tick is taken from any table whose root offset,
// vtable and first field are in bounds and whose field is aligned, wherever
// its vtable lies.
TEST_F(CemRuntime, AStartTimeIsTakenFromATableWithItsVtableAtAnOddOffset) {
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  std::shared_ptr<EthercatCallableFactory2> factory;
  m_data->u32GetCallableFactory2(factory);
  ASSERT_TRUE(factory);
  std::vector<std::shared_ptr<EthercatCallable2>> callables;
  factory->getEthercatCallables2(callables);
  ASSERT_FALSE(callables.empty());
  auto* control = dynamic_cast<EthercatCallableControl*>(callables[0].get());
  ASSERT_NE(control, nullptr);
  // Root table at 4, its vtable behind it at 25, the start time at 16.
  std::vector<uint8_t> bytes(32, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
  put32(0, 4);
  // A table begins with the distance to its vtable, and a reader subtracts it: 4 - (4 - 25) = 25.
  // The value is negative here and is stored in its unsigned form with the same bits.
  put32(4, static_cast<uint32_t>(4 - 25));
  // The vtable itself: its size of 6 bytes, the table's size of 20 and the offset of the first
  // field, 12. The field therefore lies at 4 + 12 = 16, a multiple of 8, and ends at 24, which is
  // also the end of the table.
  put16(25, 6);
  put16(27, 20);
  put16(29, 12);
  constexpr uint64_t START_NS = 1767225600000000000ull;
  std::memcpy(bytes.data() + 16, &START_NS, 8);
  comm::datalayer::Variant table;
  table.setFlatbuffers(bytes.data(), bytes.size());
  control->HandleTaskStartTime(table);
  bool provided = false;
  uint64_t value = 0;
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&provided);
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&value);
  EXPECT_TRUE(provided);
  EXPECT_EQ(value, START_NS);
  // The same layout with the field moved off its 8-byte alignment is refused.
  put16(29, 14);
  table.setFlatbuffers(bytes.data(), bytes.size());
  control->HandleTaskStartTime(table);
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&provided);
  m_data->u32GetCalculatedStartTimeProvidedByScheduler(&value);
  EXPECT_FALSE(provided);
  EXPECT_EQ(value, 0u);
}

// The registration of an instance's own trace unit traces only its exit,
// with its result, on that unit.
TEST_F(CemRuntime, InstanceTraceRegistrationTracesItsExitOnly) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  // Detaches the service on every way out of the test, including a failed ASSERT. It is declared
  // after the service and so destroyed before it, which means the trace connection never holds a
  // service that is already gone. The other trace tests use the same guard.
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  std::vector<platform::logsvc::Entry> own;
  for (const auto& e : record.entries())
    if (e.functionName == "u32RegisterInstanceTrace") own.push_back(e);
  // First all entries written in the operation's name are collected; the exit is the one among
  // them whose text also contains that name. The count below makes sure that there is exactly one,
  // so no entry trace was written along with it.
  const auto exit = std::find_if(own.begin(), own.end(), [](const platform::logsvc::Entry& e) {
    return e.text.find("u32RegisterInstanceTrace") != std::string::npos;
  });
  ASSERT_NE(exit, own.end());
  EXPECT_EQ(std::count_if(own.begin(), own.end(),
                          [](const platform::logsvc::Entry& e) {
                            return e.text.find("u32RegisterInstanceTrace") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(exit->unit, "comm.ethercat.master-instances.m1");
  // 0x00ec0000 is the bundle's success code; the diagnosis table further down maps it to no
  // diagnosis.
  EXPECT_NE(exit->text.find("u32RegisterInstanceTrace(): 0x00ec0000"), std::string::npos) << exit->text;
}

// A task-properties change warns at its begin and at a phase beyond the end;
// the execute phase stores quietly and the end writes its error-level entry.
TEST_F(CemRuntime, ATaskPropertiesChangeTracesEachPhaseAtItsLevel) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  const auto callable = firstCallable();
  ASSERT_TRUE(callable);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::ethercat::master::fbs::sched::CreateTask(builder, builder.CreateString("t"), 50, 0, 131072,
                                                                 builder.CreateString("cyclic"), 2000));
  comm::datalayer::Variant task;
  // Compares the end of the text, because an entry may carry a prefix. An empty text matches any
  // entry of that level, which the loop below uses to ask whether there was anything at all.
  const auto has = [&](int level, const std::string& text) {
    for (const auto& e : record.entries())
      if (platform::logsvc::levelOf(e.mainCode) == level && e.text.size() >= text.size() &&
          e.text.compare(e.text.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  };
  struct Case {
    cs::SchedEventPhase phase;
    int level;  // 1 warning, 2 error; -1 nothing of its own
    const char* text;  // how the entry ends
  } cases[] = {
      {cs::SCHED_EVENT_PHASE_BEGIN, 1, "Unexpected event phase: 1"},
      {cs::SCHED_EVENT_PHASE_EXECUTE, -1, ""},
      {cs::SCHED_EVENT_PHASE_END, 2, "OnTaskPropertiesChange"},
      {static_cast<cs::SchedEventPhase>(4), 1, "Unexpected event phase: 4"},
  };
  for (const Case& c : cases) {
    // Cleared for each phase, so the entries found belong to this one call.
    record.clear();
    // Set again for each case because execute() takes the variant as a modifiable reference, so
    // each phase starts from the same message.
    task.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, c.phase, task),
              cs::SCHED_EVENT_RESPONSE_OKAY)
        << c.phase;
    if (c.level >= 0) {
      EXPECT_TRUE(has(c.level, c.text)) << c.phase << ": " << c.text;
    }
    // For the begin phase, which warns, this asks for errors only; for the execute phase, whose
    // level is -1, it asks for both levels, and neither may have an entry.
    for (int level : {1, 2}) {
      if (level != c.level) {
        EXPECT_FALSE(has(level, "")) << c.phase << ": nothing else at level " << level;
      }
    }
  }
}

// What the interface traces carries the operation's own name, the caller's
// values and the parameter lines in their order and form.
TEST_F(CemRuntime, InterfaceTracesCarryTheirOperationAndTheirLines) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  // Matches the end of the text and returns a copy of the entry, so it can still be examined after
  // the record has been cleared for the next part.
  const auto find = [&](const std::string& text) -> std::optional<platform::logsvc::Entry> {
    for (const auto& e : record.entries())
      if (e.text.size() >= text.size() && e.text.compare(e.text.size() - text.size(), text.size(), text) == 0)
        return e;
    return std::nullopt;
  };
  record.clear();
  uint32_t length = 0;
  ASSERT_EQ(m_master->u32AoeGetDefaultLength(eECM_AddressType_POSITION, 0, &length), CEM_S_OK);
  const auto aoe = find("Calculated default length / bytes: " + std::to_string(length));
  ASSERT_TRUE(aoe.has_value());
  EXPECT_EQ(aoe->functionName, "u32AoeGetDefaultLength");

  record.clear();
  EXPECT_EQ(m_master->u32SetTrace(eCEM_TraceLogType_WARNING, "value %d of %s", 7, "x"), CEM_S_OK);
  const auto set = find("value 7 of x");
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(platform::logsvc::levelOf(set->mainCode), 1);
  EXPECT_EQ(set->functionName, "u32SetTrace");

  // The link-layer log hook hands its text to the instance method, which
  // traces it literally at the level's kind.
  record.clear();
  // The format "100%% %s" is applied once and gives "100% literal %s". The "%s" that came in
  // through the argument has to survive: applying the result as a format a second time would try
  // to read an argument that does not exist.
  EXPECT_EQ(EthercatMaster::u32LinkLayerLogMsgHook(m_master, 3, "100%% %s", "literal %s"), CEM_S_OK);
  const auto hook = find("100% literal %s");
  ASSERT_TRUE(hook.has_value());
  EXPECT_EQ(platform::logsvc::levelOf(hook->mainCode), 1);
  EXPECT_EQ(hook->functionName, "u32LinkLayerLogMsgHookInstance");

  // Mode 4: the members at bytes 20 and 12, in that order, in hexadecimal.
  record.clear();
  uECM_DCM_CONFIG_PARAMS dcm{};
  // The members are set to recognisable values, a null hook and the context 0xABCD, so the last
  // two of the six lines show which member each was taken from and that the values are printed in
  // hexadecimal without a prefix.
  dcm.rLinkLayerRefClock.eDcmMode = 4;
  dcm.rLinkLayerRefClock.pvStartTimeHookContext = reinterpret_cast<void*>(0xABCDull);
  dcm.rLinkLayerRefClock.pfStartTimeHook = nullptr;
  EXPECT_EQ(m_master->u32LogMasterDcmConfigParams(&dcm), CEM_S_OK);
  std::vector<std::string> lines;
  for (const auto& e : record.entries())
    if (e.text.find("prDcmConfigParams->") != std::string::npos) lines.push_back(e.text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[4].find("prDcmConfigParams->rLinkLayerRefClock.pfStartTimeHook 0"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("prDcmConfigParams->rLinkLayerRefClock.pvStartTimeHookContext ABCD"), std::string::npos)
      << lines[5];

  // Mode 1: every member under its own name, in the listed order.
  record.clear();
  uECM_DCM_CONFIG_PARAMS bus{};
  // Filled in the order of the declaration, whereas the expected lines follow the order of the
  // log. The last value, 0xFFFFFFFF, appears as -1, so the expected text fixes that this member is
  // printed as a signed number.
  bus.rBusShift = {1, -5, 2, 3, 0, 1, 200000, 1500, 0, 0xFFFFFFFFu};
  EXPECT_EQ(m_master->u32LogMasterDcmConfigParams(&bus), CEM_S_OK);
  lines.clear();
  for (const auto& e : record.entries())
    if (e.text.find("prDcmConfigParams->") != std::string::npos) lines.push_back(e.text);
  const char* const expected[] = {"prDcmConfigParams->rCommon.eDcmMode 1",
                                  "prDcmConfigParams->rBusShift.bo32CtrlOff 0",
                                  "prDcmConfigParams->rBusShift.bo32Logging 1",
                                  "prDcmConfigParams->rBusShift.eDcmMode 1",
                                  "prDcmConfigParams->rBusShift.i32CtrlDriftErrorGain 3",
                                  "prDcmConfigParams->rBusShift.i32CtrlGainPpt 2",
                                  "prDcmConfigParams->rBusShift.i32CtrlSetValNs -5",
                                  "prDcmConfigParams->rBusShift.i32MaxValidValue 0",
                                  "prDcmConfigParams->rBusShift.u32DcmInSyncTimeoutMs -1",
                                  "prDcmConfigParams->rBusShift.u32InSyncLimtNs 200000",
                                  "prDcmConfigParams->rBusShift.u32InSyncSettleTimeMs 1500"};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Compares the end of each line, so a prefix in front of the member's name does not matter,
    // while a wrong name, value or position does.
    const std::string want = expected[i];
    EXPECT_TRUE(lines[i].size() >= want.size() && lines[i].compare(lines[i].size() - want.size(), want.size(), want) == 0)
        << lines[i];
  }
}


// The master and DC parameter records: every member on a line of its own,
// in the listed order, as a message of the logging operation; a record of
// another type, or a DC master mode without a layout, logs nothing more.
TEST_F(CemRuntime, ParameterRecordsAreLoggedMemberByMember) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  // Collects the lines from the given prefix on and checks on the way that each was written by the
  // expected operation and at message level. A case that expects no lines passes only when the
  // prefix does not occur in the record.
  const auto linesOf = [&](const char* prefix, const char* function) {
    std::vector<std::string> lines;
    for (const auto& e : record.entries()) {
      const size_t at = e.text.find(prefix);
      if (at == std::string::npos) continue;
      EXPECT_EQ(e.functionName, function) << e.text;
      EXPECT_EQ(platform::logsvc::levelOf(e.mainCode), 0) << e.text;  // a message
      lines.push_back(e.text.substr(at));
    }
    return lines;
  };
  uECM_MASTER_CONFIG_PARAMS config{};
  config.rType03.u32Type = 3;
  config.rType03.eConfigMode = 1;
  config.rType03.eSyncMode = 5;
  config.rType03.u32CycleTimeUs = 2000;
  config.rType03.eWkcErrorMode = 2;
  config.rType03.bo32AllSlavesMustReachMasterState = 1;
  // The numbers from 11 to 14 here and from 21 to 26 below are all different, so two members
  // exchanged in the log cannot go unnoticed.
  config.rType03.rTimeouts.u32InitCommandRetryTimeoutMs = 11;
  config.rType03.rTimeouts.u32MailboxCommandTimeoutMs = 12;
  config.rType03.rTimeouts.u32MailboxPollingCycleMs = 13;
  config.rType03.rTimeouts.u32MasterStateChangeTimeoutMs = 14;
  uECM_DC_CONFIG_PARAMS dc{};
  dc.rType01 = {1, 0, 21, 22, 23, 24, 25, 1, 0, 26};
  uECM_DCM_CONFIG_PARAMS mode2{};
  mode2.rCommon.eDcmMode = 2;
  struct Case {
    const char* name;
    std::function<uint32_t()> log;
    const char* prefix;
    const char* function;
    std::vector<std::string> lines;
  } cases[] = {
      {"master", [&] { return m_master->u32LogMasterConfigParams(&config); }, "puConfigParams->",
       "u32LogMasterConfigParams",
       {"puConfigParams->bo32AllSlavesMustReachMasterState 1", "puConfigParams->eConfigMode 1",
        "puConfigParams->eSyncMode 5", "puConfigParams->eWkcErrorMode 2", "puConfigParams->u32CycleTimeUs 2000",
        "puConfigParams->u32Type 3", "puConfigParams->rTimeouts.u32InitCommandRetryTimeoutMs 11",
        "puConfigParams->rTimeouts.u32MailboxCommandTimeoutMs 12",
        "puConfigParams->rTimeouts.u32MailboxPollingCycleMs 13",
        "puConfigParams->rTimeouts.u32MasterStateChangeTimeoutMs 14"}},
      {"dc", [&] { return m_master->u32LogMasterDcConfigParams(&dc); }, "prDcConfigParams->",
       "u32LogMasterDcConfigParams",
       {"prDcConfigParams->rType01.bo32AcyclicDistributionDisabled 0",
        "prDcConfigParams->rType01.bo32BulkInLinkLayer 1", "prDcConfigParams->rType01.u32DcStartTimeGridNs 26",
        "prDcConfigParams->rType01.u32DeviationLimit 22", "prDcConfigParams->rType01.u32NumBurstFrames 24",
        "prDcConfigParams->rType01.u32NumBurstFramesPerBulk 25", "prDcConfigParams->rType01.u32SettleTimeoutMs 23",
        "prDcConfigParams->rType01.u32TimeoutMs 21", "prDcConfigParams->rType01.u32Type 1"}},
      {"master of type 2",
       [&] {
         // Works on a copy, so the shared record keeps its type for the other cases. With type 2
         // the call still succeeds but writes none of the member lines.
         uECM_MASTER_CONFIG_PARAMS other = config;
         other.rType03.u32Type = 2;
         return m_master->u32LogMasterConfigParams(&other);
       },
       "puConfigParams->", "u32LogMasterConfigParams", {}},
      {"dc of type 3",
       [&] {
         uECM_DC_CONFIG_PARAMS other = dc;
         other.rType01.u32Type = 3;
         return m_master->u32LogMasterDcConfigParams(&other);
       },
       "prDcConfigParams->", "u32LogMasterDcConfigParams", {}},
      {"null records",
       [&] {
         // All three operations are called, and the case returns success only if each of them
         // does. Its prefix is the common ending of the three names, so a line from any of them
         // would be found.
         const uint32_t a = m_master->u32LogMasterConfigParams(nullptr);
         const uint32_t b = m_master->u32LogMasterDcConfigParams(nullptr);
         const uint32_t c = m_master->u32LogMasterDcmConfigParams(nullptr);
         return a == CEM_S_OK && b == CEM_S_OK ? c : CEM_E_FAILED;
       },
       "Params->", "", {}},
      {"dcm mode 2", [&] { return m_master->u32LogMasterDcmConfigParams(&mode2); }, "prDcmConfigParams->",
       "u32LogMasterDcmConfigParams", {"prDcmConfigParams->rCommon.eDcmMode 2"}},
  };
  for (const Case& c : cases) {
    record.clear();
    EXPECT_EQ(c.log(), CEM_S_OK) << c.name;
    EXPECT_EQ(linesOf(c.prefix, c.function), c.lines) << c.name;
  }
}

// The factory's operations trace entry and exit with their full signature,
// as every traced operation of the instance does.
TEST_F(CemRuntime, FactoryTracesEntryAndExitWithTheOperationsSignature) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  std::shared_ptr<EthercatCallableFactory2> factory;
  ASSERT_EQ(m_data->u32GetCallableFactory2(factory), CEM_S_OK);
  ASSERT_TRUE(factory);
  const std::string type = "comm::ethercat::master::EthercatCallableFactory2::";
  // Shared by the last two cases, so their order matters. The creation gets a plain text instead
  // of a list of texts and returns null, which the trace shows as "(nil)"; destroying that null
  // pointer is then answered with SCHED_E_ERROR.
  std::shared_ptr<cs::ICallable> made;
  const struct {
    std::function<void()> call;
    std::string signature;
    std::string exit;
  } cases[] = {
      {[&] {
         std::vector<std::string> list;
         factory->getCallableArguments(list);
       },
       "virtual common::scheduler::SchedStatus " + type + "getCallableArguments(std::vector<std::__cxx11::basic_string<char> >&)",
       ": SCHED_S_OK"},
      {[&] {
         std::vector<std::string> list;
         factory->getFactoryDescription(list);
       },
       "virtual void " + type + "getFactoryDescription(std::vector<std::__cxx11::basic_string<char> >&) const", ": void"},
      {[&] {
         comm::datalayer::Variant offered;
         factory->getCallableConfigurations(offered);
       },
       "virtual void " + type + "getCallableConfigurations(Variant&) const", ": void"},
      {[&] {
         comm::datalayer::Variant plain;
         plain.setValue(std::string("debug"));
         made = factory->createCallable(plain);
       },
       "virtual std::shared_ptr<common::scheduler::ICallable> " + type + "createCallable(const Variant&)", ": (nil)"},
      {[&] { factory->destroyCallable(made); },
       "virtual common::scheduler::SchedStatus " + type +
           "destroyCallable(const std::shared_ptr<common::scheduler::ICallable>&)",
       ": SCHED_E_ERROR"},
  };
  for (const auto& c : cases) {
    record.clear();
    c.call();
    const auto entries = record.entries();
    ASSERT_GE(entries.size(), 2u) << c.signature;
    // Only the first and the last entry are compared, so an operation may trace others in between
    // as long as its own entry and exit enclose them.
    EXPECT_EQ(entries.front().text, c.signature);
    EXPECT_EQ(entries.back().text, c.signature + c.exit);
  }
}

// The phase traces of a switch are written in the name of the switch's
// handler.
TEST_F(CemRuntime, SwitchPhaseTracesNameTheirHandler) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  const struct {
    cs::SchedState state;
    std::string handler;
  } cases[] = {{cs::SCHED_STATE_SERVICE, "OnSwitchToService"},
               {cs::SCHED_STATE_SETUP, "OnSwitchToSetup"},
               {cs::SCHED_STATE_OPERATING, "OnSwitchToOperating"}};
  for (const auto& c : cases) {
    record.clear();
    ASSERT_TRUE(switchTo(c.state)) << c.handler;
    int phases = 0;
    for (const auto& e : record.entries()) {
      // Searching backwards from position 0 finds the text only at the very beginning, so this is
      // a test for a prefix. Entries that merely mention the handler further inside are passed
      // over.
      if (e.text.rfind(c.handler + ": SCHED_EVENT_PHASE_", 0) != 0) continue;
      ++phases;
      EXPECT_EQ(e.functionName, c.handler) << e.text;
    }
    // The loop over the entries checks nothing when no phase was traced, so at least one is
    // demanded here.
    EXPECT_GE(phases, 1) << c.handler;
  }
}

// A job's mailbox traces are written by the job operation that the failing
// delete belongs to, with the kind's own text.
TEST_F(CemRuntime, AJobsDeleteFailuresAreTracedByItsOwnOperations) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  const auto find = [&](const std::string& text) -> std::optional<platform::logsvc::Entry> {
    for (const auto& e : record.entries())
      if (e.text == text) return e;
    return std::nullopt;
  };
  // The stack numbers its mailboxes one after another: the next one is taken
  // away behind the job's back, so that the job's own delete fails.
  const auto nextHandle = [&] {
    ECM_HANDLE h = ECM_INVALID_HANDLE;
    EXPECT_EQ(u32ECM_MbxCreate(number, &h), ECM_S_OK);
    EXPECT_EQ(u32ECM_MbxDelete(number, h), ECM_S_OK);
    return h + 1;
  };
  uint8_t data[2] = {1, 2};
  InstanceData* instance = m_data;

  AsyncJobMbxCoeSdoDownload refused(&instance);
  const ECM_HANDLE first = nextHandle();
  ASSERT_EQ(refused.u32InitMbxReqCoeSdoDownload(number, eECM_AddressType_POSITION, 0, 0x6065, 0, 0, data, 2, 30,
                                                &JobAnswers::downloadDone, m_jobAnswers.reply()),
            CEM_S_OK);
  // The job created its mailbox during its initialisation. Deleting it here makes the send fail,
  // and the delete with which the job cleans up fails too, since the handle is already invalid.
  ASSERT_EQ(u32ECM_MbxDelete(number, first), ECM_S_OK);
  record.clear();
  EXPECT_TRUE(cemFailed(refused.u32ExecuteJobOnAdd()));
  // The expected text is put together from the class, the failing stack call and the error code
  // with eight hexadecimal digits, so the comparison covers the whole entry and not just a part.
  const auto send = find("\nAsyncJobMbxCoeSdoDownload::u32ECM_MbxDelete Error: 0x" +
                         [] {
                           char hex[16];
                           std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(ECM_E_INVALID_HANDLE));
                           return std::string(hex);
                         }());
  ASSERT_TRUE(send.has_value());
  EXPECT_EQ(send->functionName, "u32ExecuteJobOnAdd");
  EXPECT_EQ(platform::logsvc::levelOf(send->mainCode), 2);

  AsyncJobMbxCoeSdoDownload answered(&instance);
  const ECM_HANDLE second = nextHandle();
  ASSERT_EQ(answered.u32InitMbxReqCoeSdoDownload(number, eECM_AddressType_POSITION, 0, 0x6065, 0, 0, data, 2, 30,
                                                 &JobAnswers::downloadDone, m_jobAnswers.reply()),
            CEM_S_OK);
  // This job's send succeeds first, and its mailbox is taken away only afterwards. The failure
  // therefore meets the background pass, which still ends the job and answers it.
  ASSERT_EQ(answered.u32ExecuteJobOnAdd(), CEM_S_OK);
  ASSERT_EQ(u32ECM_MbxDelete(number, second), ECM_S_OK);
  record.clear();
  answered.u32ExecuteJobOnBackGroundWorker();
  EXPECT_EQ(answered.eGetJobStatus(), eCEM_ASYNC_JOB_STATUS::DONE);
  std::optional<platform::logsvc::Entry> completion;
  for (const auto& e : record.entries())
    if (e.text.rfind("\nAsyncJobMbxCoeDown::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x", 0) == 0)
      completion = e;
  ASSERT_TRUE(completion.has_value());
  EXPECT_EQ(completion->functionName, "u32ExecuteJobOnBackGroundWorker");
  // Just the second job has called back. The first one failed when it was added, and such a job
  // gives no answer through its callback.
  EXPECT_EQ(m_jobAnswers.count.load(), 1);
}

// A tick traces entry and exit of the callable's operations and of every
// command of the chain, nested in call order, on the instance's unit.
TEST_F(CemRuntime, ATickTracesEntryAndExitOfTheCallableAndEachCommand) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  const auto callable = firstCallable();
  ASSERT_TRUE(callable);
  record.clear();
  comm::datalayer::Variant none;
  // A single tick, called directly after the record was cleared, so the entries below are those of
  // one run through the chain.
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, none),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  // "Class::operation" of each entry ("+") and exit ("-") trace.
  const std::string ns = "comm::ethercat::master::";
  std::vector<std::string> calls;
  for (const auto& e : record.entries()) {
    const size_t at = e.text.find(ns);
    // Drops entries of other trace units, because the test is about what the callable writes on
    // the instance's own unit.
    if (at == std::string::npos || e.unit != "comm.ethercat.master-instances.m1") continue;
    const size_t open = e.text.find('(', at);
    const std::string name = e.text.substr(at + ns.size(), open - at - ns.size());
    if (name.rfind("EthercatCallable", 0) != 0 && name.rfind("Cmd", 0) != 0) continue;
    // The exit trace repeats the signature and adds the result, so "): 0x" behind the opening
    // bracket marks an exit and its absence an entry.
    const bool exit = e.text.find("): 0x", open) != std::string::npos;
    calls.push_back((exit ? "-" : "+") + name);
  }
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "+EthercatCallable2::execute");
  EXPECT_EQ(calls.back(), "-EthercatCallable2::execute");
  // open is used as a stack: an entry pushes its name and an exit has to match the one on top. Any
  // overlap of two calls, or an exit without an entry, therefore shows at the place where it
  // happens.
  std::vector<std::string> open, commands;
  for (const std::string& c : calls) {
    if (c[0] == '+') {
      // Only names ending exactly in "::u32Execute" count as commands of the chain. Inner
      // operations such as u32ExecuteSwitchFrames begin alike but end differently and are checked
      // separately below.
      const std::string tail = "::u32Execute";
      if (c.size() > tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0)
        commands.push_back(c.substr(1));
      open.push_back(c.substr(1));
    } else {
      ASSERT_FALSE(open.empty()) << c;
      EXPECT_EQ(open.back(), c.substr(1));
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty());
  // The eight commands in the order in which they have to run, the same number that the factory
  // reports for the cyclic callable. The last one traces under the name of the base class.
  EXPECT_EQ(commands, (std::vector<std::string>{"CmdBaseCycleBegin::u32Execute", "CmdProcessAllRxFrames::u32Execute",
                                                "CmdSendAllCyclicFrames::u32Execute", "CmdEoeSwitchFrames::u32Execute",
                                                "CmdProcessAdmin::u32Execute", "CmdEoeEndpointProcessAdmin::u32Execute",
                                                "CmdSendAllAcyclicFrames::u32Execute", "Cmd::u32Execute"}));
  for (const char* inner :
       {"+EthercatCallable2::u32ProcessCommands", "+CmdProcessAllRxFrames::u32ExecuteLinkLayerStatistics",
        "+CmdSendAllCyclicFrames::u32ExecuteSendAllCyclicFrames", "+CmdSendAllCyclicFrames::u32ExecuteFrameStatistics", "+CmdEoeSwitchFrames::u32ExecuteFrameStatistics",
        "+CmdSendAllAcyclicFrames::u32ExecuteFrameStatistics",
        "+CmdEoeSwitchFrames::u32ExecuteSwitchFrames", "+CmdSendAllAcyclicFrames::u32ExecuteSendAllAcyclicFrames"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), inner), calls.end()) << inner;
  }
}

// ---- mailbox jobs -----------------------------------------------------------

// 14 CiA 402 drives, then 2 Sercos drives (stations 1015, 1016).
ecat_segment::SegmentDescription mixedSegment() {
  // The station addresses follow the position, starting at 1001. Only the first drive supports
  // file transfer and has a mailbox of 1024 bytes, which is why the file tests all use station
  // 1001.
  std::string json = "{\"cycleTimeUs\": 1000, \"slaves\": [";
  for (int i = 0; i < 16; ++i) {
    if (i != 0) json += ",";
    json += std::string("{\"vendorId\": 1, \"productCode\": 2, \"model\": ") + (i < 14 ? "\"cia402\"" : "\"sercos\"") + (i == 0 ? ", \"foe\": true, \"mailboxSize\": 1024" : "") + "}";
  }
  json += "]}";
  ecat_segment::SegmentDescription d;
  std::string error;
  EXPECT_TRUE(ecat_segment::parseDescription(json, d, error)) << error;
  return d;
}

TEST_F(CemRuntime, MailboxJobsFromSeveralThreadsAreAnsweredOnceFromTheJobThread) {
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  ASSERT_EQ(busState(), eECM_State_PREOP);
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  std::atomic<int> created{0};
  // Declared after the counter it uses and joined by its destructor, so no provider thread
  // outlives the locals captured by reference.
  std::vector<std::jthread> providers;  // joined on an early return too
  for (int t = 0; t < 4; ++t)
    providers.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Four threads with five jobs each give the indexes 0 to 19. Modulo 14 these stay on the
        // CiA 402 drives, and the last six meet stations that already have a job: index 14 is
        // station 1001 again.
        const uint16_t station = static_cast<uint16_t>(1001 + (t * 5 + i) % 14);
        uint32_t r;
        // Even threads upload and odd threads download, so the two kinds overlap in time and each
        // contributes ten jobs.
        if (t % 2 == 0) {
          uint32_t received = 0;
          r = m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, station, 0x6065, 0, 0,
                                                      answers.buffer(4), 4, &received, 0, &JobAnswers::uploadDone,
                                                      answers.reply());
        } else {
          // The stack takes the bytes before the creator returns.
          uint8_t data[] = {0x10, 0x27, 0, 0};
          r = m_master->u32CreateAsyncJobCoeSdoDownload(number, eECM_AddressType_STATION, station, 0x6065, 0, 0,
                                                        data, sizeof data, 0, &JobAnswers::downloadDone,
                                                        answers.reply());
        }
        if (r == CEM_S_OK) created.fetch_add(1);
      }
    });
  // Two SoE jobs on the Sercos drives: write then read the position command.
  rECM_SOE_ELEMENT_FLAGS value{0x40};
  {
    // The block ends the life of data as soon as the job has been created, while its answer is
    // still open. The job must not refer to the caller's bytes after the creator has returned.
    uint8_t data[] = {1, 2, 3, 4};
    ASSERT_EQ(m_master->u32CreateAsyncJobSoeParamWrite(number, eECM_AddressType_STATION, 1015, 0, &value, 47, data,
                                                       sizeof data, 0, &JobAnswers::writeDone, answers.reply()),
              CEM_S_OK);
  }
  for (auto& p : providers) p.join();
  EXPECT_EQ(created.load(), 20);
  // Twenty CoE jobs and one SoE write. The read is created only after all of these have been
  // answered, so it finds the written value and its answer comes last.
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 21; })) << answers.count.load();
  ASSERT_EQ(answers.count.load(), 21);
  // A pattern that no received length would have, so it shows later that the creator did not write
  // through this pointer.
  uint32_t received = 0xA5A5A5A5u;
  uint8_t* readBuffer = answers.buffer(16);
  ASSERT_EQ(m_master->u32CreateAsyncJobSoeParamRead(number, eECM_AddressType_STATION, 1015, 0, &value, 47, readBuffer,
                                                    16, &received, 0, &JobAnswers::readDone, answers.reply()),
            CEM_S_OK);
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 22; })) << answers.count.load();
  ASSERT_EQ(answers.count.load(), 22);
  // A read the drive refuses (no such IDN) passes flags 0.
  ASSERT_EQ(m_master->u32CreateAsyncJobSoeParamRead(number, eECM_AddressType_STATION, 1015, 0, &value, 9999,
                                                    answers.buffer(16), 16, &received, 0, &JobAnswers::readDone,
                                                    answers.reply()),
            CEM_S_OK);
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 23; })) << answers.count.load();
  ASSERT_EQ(answers.count.load(), 23);
  m_sched->step(50);
  EXPECT_EQ(answers.count.load(), 23);  // each answered once
  EXPECT_EQ(answers.replies.load(), 23);  // each with its own copy of the reply
  EXPECT_EQ(received, 0xA5A5A5A5u);       // the received length comes with the callback only
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u);
  std::lock_guard<std::mutex> lock(answers.mutex);
  const auto refused = answers.answers.back();
  // Results from 0x10000000 upwards are failures. The refusal by the drive comes through the
  // callback, because the request itself could be sent.
  EXPECT_GE(refused.result, 0x10000000u);
  EXPECT_EQ(refused.flags, 0u);
  // Removes the refused read, so the remaining entries all have to be successes and the SoE read
  // of four bytes becomes the last one again.
  answers.answers.pop_back();
  int uploads = 0;
  for (const auto& a : answers.answers) {
    EXPECT_EQ(a.result, ECM_S_OK);
    // Downloads and the SoE write have no buffer and the SoE read has its own, so what is left are
    // the CoE uploads of the even threads, two times five.
    if (a.buffer != nullptr && a.data.size() == 4 && a.buffer != readBuffer) ++uploads;
  }
  EXPECT_EQ(uploads, 10);
  // The read hands back the caller's own buffer, filled with the parameter.
  EXPECT_EQ(answers.answers.back().buffer, readBuffer);
  EXPECT_EQ(answers.answers.back().data, (std::vector<uint8_t>{1, 2, 3, 4}));
  // The SoE read and write pass the flags of the drive's answer; CoE jobs 0.
  EXPECT_EQ(answers.answers.back().flags, 0x40u);
  EXPECT_EQ(std::count_if(answers.answers.begin(), answers.answers.end(), [](const auto& a) { return a.flags == 0x40u; }),
            2);
}

// Uploads hand back the caller's buffers with the received length, in the
// order in which the jobs were added.
TEST_F(CemRuntime, UploadsAnswerWithTheCallersBuffersInTheOrderAdded) {
  // Each upload gets a buffer of 64 bytes for a parameter of 4, so the received length and the
  // capacity cannot be confused. Three different stations are used, so the order of the answers is
  // not forced by one drive's mailbox.
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  std::vector<uint8_t*> buffers;
  for (uint16_t station : {1003, 1004, 1005}) {
    uint32_t received = 7;
    buffers.push_back(answers.buffer(64));
    ASSERT_EQ(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, station, 0x6065, 0, 0,
                                                      buffers.back(), 64, &received, 0, &JobAnswers::uploadDone,
                                                      answers.reply()),
              CEM_S_OK);
    EXPECT_EQ(received, 7u);
  }
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 3; }));
  std::lock_guard<std::mutex> lock(answers.mutex);
  ASSERT_EQ(answers.answers.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(answers.answers[i].result, ECM_S_OK);
    EXPECT_EQ(answers.answers[i].buffer, buffers[i]);
    EXPECT_EQ(answers.answers[i].data.size(), 4u);  // received length, not the buffer size
  }
}

// A received length beyond the caller's buffer would have the caller read
// past it: the callback never gets more than the buffer's size.
TEST_F(CemRuntime, AnAnswerNeverReportsMoreThanTheCallersBuffer) {
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  // Resets the flag also when an ASSERT ends the test early; otherwise every later receive in the
  // process would report too much.
  struct Reset {
    ~Reset() { cem_test::g_mbxReceivedBeyondBuffer.store(false); }
  } reset;
  cem_test::g_mbxReceivedBeyondBuffer.store(true);
  uint32_t received = 0;
  uint8_t* upload = answers.buffer(4);
  ASSERT_EQ(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, 1003, 0x6065, 0, 0, upload, 4,
                                                    &received, 0, &JobAnswers::uploadDone, answers.reply()),
            CEM_S_OK);
  rECM_SOE_ELEMENT_FLAGS value{0x40};
  uint8_t* read = answers.buffer(16);
  ASSERT_EQ(m_master->u32CreateAsyncJobSoeParamRead(number, eECM_AddressType_STATION, 1015, 0, &value, 47, read, 16,
                                                    &received, 0, &JobAnswers::readDone, answers.reply()),
            CEM_S_OK);
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 2; }));
  std::lock_guard<std::mutex> lock(answers.mutex);
  ASSERT_EQ(answers.answers.size(), 2u);
  // The stack claimed 104 and 116 bytes for these two jobs. What arrives has to be cut to the
  // sizes given at the creation, 4 and 16.
  EXPECT_EQ(answers.answers[0].data.size(), 4u);
  EXPECT_EQ(answers.answers[1].data.size(), 16u);
}

// A creation that fails returns its code; no job remains and no callback runs.
TEST_F(CemRuntime, ACreationThatFailsLeavesNoJobAndNeverCallsBack) {
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  rECM_SOE_ELEMENT_FLAGS value{0x40};
  uint8_t data[] = {1, 2, 3, 4};
  // Lives on the stack, which is possible here because no job of this test stays open after its
  // creator has returned.
  uint8_t buffer[16] = {};
  uint32_t received = 0;
  struct Case {
    const char* what;
    uint32_t number;
    uint16_t station;
  } cases[] = {
      {"no such master: the mailbox is not created", 7, 1015},
      {"unknown station: the send is refused", number, 4711},
  };
  for (const auto& c : cases) {
    // All four kinds of job are tried with the same bad target, and the number of pending jobs is
    // checked after them. One of them leaving its job behind would show in that number.
    const uint32_t results[] = {
        m_master->u32CreateAsyncJobCoeSdoUpload(c.number, eECM_AddressType_STATION, c.station, 0x6065, 0, 0, buffer,
                                                sizeof buffer, &received, 0, &JobAnswers::uploadDone, answers.reply()),
        m_master->u32CreateAsyncJobCoeSdoDownload(c.number, eECM_AddressType_STATION, c.station, 0x6065, 0, 0, data,
                                                  sizeof data, 0, &JobAnswers::downloadDone, answers.reply()),
        m_master->u32CreateAsyncJobSoeParamRead(c.number, eECM_AddressType_STATION, c.station, 0, &value, 47, buffer,
                                                sizeof buffer, &received, 0, &JobAnswers::readDone, answers.reply()),
        m_master->u32CreateAsyncJobSoeParamWrite(c.number, eECM_AddressType_STATION, c.station, 0, &value, 47, data,
                                                 sizeof data, 0, &JobAnswers::writeDone, answers.reply()),
    };
    for (const uint32_t r : results) EXPECT_GE(r, 0x10000000u) << c.what;
    EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u) << c.what;
  }
  // Without a callback or element flags nothing is sent.
  EXPECT_EQ(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, 1003, 0x6065, 0, 0, buffer,
                                                    sizeof buffer, &received, 0, nullptr, answers.reply()),
            CEM_E_INVALID_ARG);
  EXPECT_EQ(m_master->u32CreateAsyncJobSoeParamWrite(number, eECM_AddressType_STATION, 1015, 0, nullptr, 47, data,
                                                     sizeof data, 0, &JobAnswers::writeDone, answers.reply()),
            CEM_E_INVALID_ARG);
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u);
  // Steps and a short sleep give a forgotten job the chance to call back, so a count of 0
  // afterwards has some weight.
  m_sched->step(50);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.count.load(), 0);
  EXPECT_EQ(answers.replies.load(), 0);
}

// A pending job is polled only after the cycle's administration found a
// mailbox response event.
TEST_F(CemRuntime, AJobIsCompletedOnlyAfterTheCycleReportsAResponse) {
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  uint32_t received = 0;
  ASSERT_EQ(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, 1003, 0x6065, 0, 0,
                                                    answers.buffer(4), 4, &received, 30, &JobAnswers::uploadDone,
                                                    answers.reply()),
            CEM_S_OK);
  // The stack runs past the job's time-out, but no administration command
  // of the instance wakes the job thread.
  for (int i = 0; i < 50; ++i) cycle(0);
  // Twice the job's time-out of 30 ms, so even an expired job has to stay pending until a cycle of
  // the instance finds the event.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  for (int i = 0; i < 5; ++i) cycle(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.count.load(), 0);
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 1u);
  // From here on the instance's own cycle runs. The further 20 steps then make sure that the job
  // is answered once and not again.
  ASSERT_TRUE(stepUntil([&] { return answers.count.load() >= 1; }));
  m_sched->step(20);
  EXPECT_EQ(answers.count.load(), 1);
  EXPECT_EQ(CemTestAccess::pending(*EthercatMasterParts::asyncJobs(m_master)), 0u);
}

TEST_F(CemRuntime, AFailedSendNeverAnswersAndOpenJobsGoWithoutAnswerAtTheEnd) {
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  uint32_t number = 99;
  ASSERT_EQ(m_master->u32GetInterfaceNumber(&number), CEM_S_OK);
  JobAnswers& answers = m_jobAnswers;
  uint32_t received = 0;
  // An unknown station: the stack refuses the send.
  EXPECT_NE(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, 4711, 0x6065, 0, 0,
                                                    answers.buffer(4), 4, &received, 0, &JobAnswers::uploadDone,
                                                    answers.reply()),
            CEM_S_OK);
  // Jobs that the cycle never carries stay open until the instance goes,
  // which deletes them without their callbacks.
  uint8_t* upload = answers.buffer(4);
  ASSERT_EQ(m_master->u32CreateAsyncJobCoeSdoUpload(number, eECM_AddressType_STATION, 1002, 0x6065, 0, 0, upload, 4,
                                                    &received, 0, &JobAnswers::uploadDone, answers.reply()),
            CEM_S_OK);
  rECM_SOE_ELEMENT_FLAGS value{0x40};
  uint8_t* read = answers.buffer(16);
  ASSERT_EQ(m_master->u32CreateAsyncJobSoeParamRead(number, eECM_AddressType_STATION, 1016, 0, &value, 51, read, 16,
                                                    &received, 0, &JobAnswers::readDone, answers.reply()),
            CEM_S_OK);
  // No step has been made since the jobs were created, so the cycle has not carried their requests
  // and neither can have an answer yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.count.load(), 0);
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answers.count.load(), 0);
  // The reply functions are not called either. The jobs are dropped as a whole and not turned into
  // failures.
  EXPECT_EQ(answers.replies.load(), 0);
}

// ---- file transfers ---------------------------------------------------------

struct TransferHooks {
  // One recorded call of the hook. The data is copied, because the test looks at it long after the
  // hook has returned.
  struct Call {
    eCEM_TaskState state;
    uint32_t progress;
    uint32_t result;
    std::vector<uint8_t> data;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  // Counts the calls that end a transfer, whether with success or failure. The tests wait for it
  // to become 1, and a larger number would mean that a transfer ended twice.
  std::atomic<int> finals{0};
  static void hook(volatile void* context, eCEM_TaskState state, uint32_t progress, uint32_t result,
                   const uint8_t* data, uint32_t size) {
    // The context comes back as a pointer to volatile, so the qualifier has to be cast away before
    // the object can be used. It is the address that the test passed with its request.
    auto* self = static_cast<TransferHooks*>(const_cast<void*>(context));
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.push_back({state, progress, result, data != nullptr ? std::vector<uint8_t>(data, data + size)
                                                                    : std::vector<uint8_t>{}});
    // Raised after the call has been stored and still under the lock, so a test that sees the
    // final count also finds the final call at the end of the list.
    if (state != eCEM_TaskState_RUNNING) self->finals.fetch_add(1);
  }
  // Hands out a copy, so the test can examine it while the worker may still be adding calls.
  std::vector<Call> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

TEST_F(CemRuntime, FileDownloadOfOneMebibyteReportsProgressAndReadsBack) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  std::vector<uint8_t> file(1u << 20);
  // The term i * 7 alone repeats every 256 bytes, so the shifted index is added to make blocks
  // differ: byte 0 is 0 and byte 512 is 3584 + 1, which gives 1. A lost or exchanged block of 512
  // bytes therefore changes the content.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  std::string name = "firmware.bin";
  TransferHooks hooks;
  ASSERT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, file, name, 0, 0, &TransferHooks::hook,
                                            &hooks),
            CEM_S_OK);
  // A second request while the first is admitted is refused.
  TransferHooks other;
  EXPECT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, file, name, 0, 0, &TransferHooks::hook,
                                            &other),
            CEM_E_FAILED);
  // Steps until the final hook has come. The bound of 200000 steps is 200 s of virtual time and
  // turns a transfer that hangs into a failed expectation.
  for (int i = 0; i < 200000 && hooks.finals.load() == 0; ++i) m_sched->step(1);
  auto calls = hooks.snapshot();
  ASSERT_EQ(hooks.finals.load(), 1);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().state, eCEM_TaskState_DONE);
  EXPECT_EQ(calls.back().progress, 100u);
  uint32_t last = 0;
  // Covers all calls but the last. They all have to be progress reports, and the progress must not
  // fall from one to the next.
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].state, eCEM_TaskState_RUNNING);
    EXPECT_GE(calls[i].progress, last);
    last = calls[i].progress;
  }
  // The refusal was given by the return code alone, so the hook of the refused request has not
  // been called.
  EXPECT_TRUE(other.snapshot().empty());
  // Read back: the final hook carries the file.
  for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The worker counts as busy until the final hook has returned, so the loop above waits for it to
  // become idle; the upload could be refused otherwise. The 2 MiB passed below is the room for the
  // file, twice of what is needed.
  TransferHooks back;
  ASSERT_EQ(m_master->u32FoeUploadRequest(eECM_AddressType_STATION, 1001, name, 2u << 20, 0, 0, &TransferHooks::hook,
                                          &back),
            CEM_S_OK);
  for (int i = 0; i < 200000 && back.finals.load() == 0; ++i) m_sched->step(1);
  auto read = back.snapshot();
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back().state, eCEM_TaskState_DONE);
  EXPECT_TRUE(read.back().data == file);
}

// A stack result below 0x10000000 is a success, also when it is not 0; a
// mailbox handle is all ones until the stack has made it.
TEST_F(CemRuntime, FileTransfersTakeEverySuccessCodeOfTheMailbox) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  struct Restore {
    ~Restore() { g_mbxSuccessNotZero.store(false); }
  } restore;
  g_mbxSuccessNotZero.store(true);
  const std::vector<uint8_t> file(300, 0x5A);
  std::string name = "coded.bin";
  const struct {
    std::function<uint32_t(TransferHooks&)> request;
    const char* what;
  } cases[] = {
      {[&](TransferHooks& h) {
         // Passes a fresh copy, because the request takes the bytes as a modifiable reference and
         // the original is constant.
         std::vector<uint8_t> bytes = file;
         return m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, bytes, name, 0, 0,
                                                &TransferHooks::hook, &h);
       },
       "download"},
      {[&](TransferHooks& h) {
         return m_master->u32FoeUploadRequest(eECM_AddressType_STATION, 1001, name, 4096, 0, 0, &TransferHooks::hook,
                                              &h);
       },
       "upload"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Preset with 0 so that the final check can tell a create with an all-ones handle from no
    // create at all.
    g_mbxHandleBeforeCreate.store(0);
    TransferHooks hooks;
    ASSERT_EQ(c.request(hooks), CEM_S_OK) << c.what;
    for (int i = 0; i < 200000 && hooks.finals.load() == 0; ++i) m_sched->step(1);
    ASSERT_EQ(hooks.finals.load(), 1) << c.what;
    const auto calls = hooks.snapshot();
    EXPECT_EQ(calls.back().state, eCEM_TaskState_DONE) << c.what << ": 0x" << std::hex << calls.back().result;
    EXPECT_EQ(g_mbxHandleBeforeCreate.load(), ECM_INVALID_HANDLE) << c.what;
  }
}

// Every trace of a transfer, its progress block and the deletion of its
// mailbox included, is written by the transfer's own operation.
TEST_F(CemRuntime, FileTransferTracesCarryTheTransfersOperation) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  struct Detach {
    ~Detach() { traceConnect().detachTrace(); }
  } detach;
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  std::vector<uint8_t> file(300, 0x5A);
  std::string name = "small.bin";
  const struct {
    std::function<uint32_t(TransferHooks&)> request;
    std::string operation;
  } cases[] = {
      {[&](TransferHooks& h) {
         return m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, file, name, 0, 0,
                                                &TransferHooks::hook, &h);
       },
       "u32FoeDownload"},
      {[&](TransferHooks& h) {
         return m_master->u32FoeUploadRequest(eECM_AddressType_STATION, 1001, name, 4096, 0, 0, &TransferHooks::hook,
                                              &h);
       },
       "u32FoeUpload"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Comes after the wait for the worker, so late traces of the previous transfer cannot be
    // counted for this one.
    record.clear();
    TransferHooks hooks;
    ASSERT_EQ(c.request(hooks), CEM_S_OK) << c.operation;
    for (int i = 0; i < 200000 && hooks.finals.load() == 0; ++i) m_sched->step(1);
    ASSERT_EQ(hooks.finals.load(), 1) << c.operation;
    int block = 0, deletion = 0;
    for (const auto& e : record.entries()) {
      // The three texts are the lines of the progress block, recognised by their beginnings
      // because a value follows. The deletion has no value and is compared as a whole.
      const bool inBlock = e.text.rfind("\nu32TransferredBytes: ", 0) == 0 ||
                           e.text.rfind("\nu32FileSizeBytes:    ", 0) == 0 ||
                           e.text.rfind("\nacBusyComment:       ", 0) == 0;
      const bool inDeletion = e.text == "\nu32ECM_MbxDelete():";
      if (!inBlock && !inDeletion) continue;
      (inBlock ? block : deletion) += 1;
      EXPECT_EQ(e.functionName, c.operation) << e.text;
    }
    // At least one complete block of three lines, but exactly one deletion, as a transfer uses a
    // single mailbox.
    EXPECT_GE(block, 3) << c.operation;
    EXPECT_EQ(deletion, 1) << c.operation;
  }
}

TEST_F(CemRuntime, FileTransfersWithBadArgumentsFailThroughTheHook) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t result;
  };
  // A name of 64 characters is already too long, as is one of 65, and an empty file is refused as
  // well. In all three cases the request is accepted and the error comes through the hook, because
  // the worker is what checks the arguments.
  const std::vector<Case> cases = {{std::string(64, 'a'), {1}, CEM_E_INVALID_ARG},
                                   {std::string(65, 'a'), {1}, CEM_E_INVALID_ARG},
                                   {"empty.bin", {}, CEM_E_INVALID_ARG}};
  for (const auto& c : cases) {
    TransferHooks hooks;
    std::vector<uint8_t> data = c.data;
    std::string name = c.name;
    ASSERT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, data, name, 0, 0,
                                              &TransferHooks::hook, &hooks),
              CEM_S_OK);
    for (int i = 0; i < 1000 && hooks.finals.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto calls = hooks.snapshot();
    // One call only: the failure itself, with progress 0 and without a progress report before it.
    ASSERT_EQ(calls.size(), 1u) << c.name.size();
    EXPECT_EQ(calls[0].state, eCEM_TaskState_FAILED);
    EXPECT_EQ(calls[0].progress, 0u);
    EXPECT_EQ(calls[0].result, c.result);
    // The next request would be refused while the worker is still leaving the hook of this one.
    for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The worker is busy until the final hook has returned: a request made from
// within that hook is refused; once the hook is left, one is accepted.
TEST_F(CemRuntime, ARequestFromWithinTheFinalHookIsRefused) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  // Everything the hook touches is in one object that lives until the end of the test, so the hook
  // can use it through its context pointer.
  struct Inner {
    EthercatMaster* master = nullptr;
    TransferHooks next;  // outlives a transfer the hook might start
    std::atomic<uint32_t> fromHook{0};
    std::atomic<int> finals{0};
    static void hook(volatile void* context, eCEM_TaskState state, uint32_t, uint32_t, const uint8_t*, uint32_t) {
      auto* self = static_cast<Inner*>(const_cast<void*>(context));
      // Progress reports are ignored, so the inner request is made only in the final call, while
      // the worker is still inside it.
      if (state == eCEM_TaskState_RUNNING) return;
      std::vector<uint8_t> data{1};
      std::string name = "next.bin";
      self->fromHook = self->master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, data, name, 0, 0,
                                                           &TransferHooks::hook, &self->next);
      // Comes after the result of the inner request has been stored, so the waiting test reads a
      // complete value.
      self->finals.fetch_add(1);
    }
  } inner;
  inner.master = m_master;
  std::vector<uint8_t> empty;  // fails at once, through the final hook
  std::string name = "first.bin";
  ASSERT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, empty, name, 0, 0, &Inner::hook, &inner),
            CEM_S_OK);
  for (int i = 0; i < 1000 && inner.finals.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(inner.finals.load(), 1);
  // CEM_E_FAILED is what any request gets while the worker is busy; the same request is accepted
  // below, after the worker has become idle.
  EXPECT_EQ(inner.fromHook.load(), CEM_E_FAILED);
  for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TransferHooks after;
  EXPECT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, empty, name, 0, 0, &TransferHooks::hook,
                                            &after),
            CEM_S_OK);
  for (int i = 0; i < 1000 && after.finals.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(after.finals.load(), 1);
  for (int i = 0; i < 1000 && CemTestAccess::busy(*EthercatMasterParts::fileTransfers(m_master)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A message of a type the worker does not run, the stop type included while
// the worker is not stopping, is only traced (as not supported) and does not
// keep the worker busy: a transfer is accepted afterwards.
TEST_F(CemRuntime, AMessageTypeTheWorkerDoesNotRunLeavesItIdle) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  BackgroundWorkerInst* worker = EthercatMasterParts::fileTransfers(m_master);
  // Both calls are accepted, because queuing a message does not look at whether the worker can run
  // its type. That is found out only when the worker takes it.
  ASSERT_EQ(worker->u32SetMessage(CEM_WORKER_STOP), CEM_S_OK);
  ASSERT_EQ(worker->u32SetMessage(static_cast<eWorkType>(7)), CEM_S_OK);
  for (int i = 0; i < 1000 && CemTestAccess::busy(*worker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(CemTestAccess::busy(*worker));
  // Two held already: a third is refused. The count is set here, as the
  // worker may have run the first two before a third call could be made.
  CemTestAccess::setBusyCount(*worker, 2);
  EXPECT_EQ(worker->u32SetMessage(static_cast<eWorkType>(7)), CEM_E_FAILED) << "busy beyond one";
  for (int i = 0; i < 1000 && CemTestAccess::busyCount(*worker) != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(CemTestAccess::busyCount(*worker), 1);
  // Puts the count back by hand, since it was raised by hand and no messages stand behind it. Left
  // above 0 it would make the transfer below look like one request too many.
  CemTestAccess::setBusyCount(*worker, 0);
  TransferHooks hooks;
  std::vector<uint8_t> empty;
  std::string name = "after.bin";
  ASSERT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, empty, name, 0, 0, &TransferHooks::hook,
                                            &hooks),
            CEM_S_OK);
  for (int i = 0; i < 1000 && hooks.finals.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(hooks.finals.load(), 1);
  for (int i = 0; i < 1000 && CemTestAccess::busy(*worker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(CemRuntime, ATransferOpenAtStopEndsWithItsFailureHook) {
  cemTimings().foePollMs = 1;
  start(mixedSegment());
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  std::vector<uint8_t> file(64u << 10, 0x5A);
  std::string name = "slow.bin";
  TransferHooks hooks;
  ASSERT_EQ(m_master->u32FoeDownloadRequest(eECM_AddressType_STATION, 1001, file, name, 0, 0, &TransferHooks::hook,
                                            &hooks),
            CEM_S_OK);
  // No cycle runs: the transfer cannot finish before the stop.
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  // Checked without waiting: the stop returns only after the worker has ended the transfer, so the
  // hook's context is no longer used when this test leaves.
  EXPECT_EQ(hooks.finals.load(), 1);
  auto calls = hooks.snapshot();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().state, eCEM_TaskState_FAILED);
}

TEST_F(CemRuntime, SlaveStatisticsAndMasterSyncUnits) {
  start(ecat_segment::makeCia402Segment(2));
  // A period of 0 is refused and the settings stay as they were, which the next call with 1000
  // then replaces.
  EXPECT_EQ(m_master->u32SetSlaveStatisticsAutoConfig(false, 0), CEM_E_INVALID_ARG);
  ASSERT_EQ(m_master->u32SetSlaveStatisticsAutoConfig(false, 1000), CEM_S_OK);
  bool enabled = true;
  uint32_t period = 0;
  ASSERT_EQ(m_master->u32GetSlaveStatisticsAutoConfig(&enabled, &period), CEM_S_OK);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(period, 1000u);
  uint32_t inhibit = 0;
  ASSERT_EQ(m_master->u32GetSlaveStatisticsSingleShotInhibitTimeMs(&inhibit), CEM_S_OK);
  EXPECT_EQ(inhibit, 5000u);
  bool discarded = true;
  // The three triggers show the inhibit time of 5000 ms at work. The first is accepted, the second
  // comes at once and is discarded, and the third is accepted because its first argument forces
  // it. A discarded trigger still returns success.
  ASSERT_EQ(m_master->u32SetSlaveStatisticsSingleShotTrigger(false, &discarded), CEM_S_OK);
  EXPECT_FALSE(discarded);
  ASSERT_EQ(m_master->u32SetSlaveStatisticsSingleShotTrigger(false, &discarded), CEM_S_OK);
  EXPECT_TRUE(discarded);  // within the inhibit time
  ASSERT_EQ(m_master->u32SetSlaveStatisticsSingleShotTrigger(true, &discarded), CEM_S_OK);
  EXPECT_FALSE(discarded);
  // Master sync units: the stack's and the file's, in ascending order.
  uint32_t count = 0;
  ASSERT_EQ(m_master->u32GetNumMasterSyncUnits(&count), CEM_S_OK);
  // One element more than needed: the list is never empty, so data() points at real memory, and a
  // list longer than the announced count would show in n.
  std::vector<uint16_t> ids(count + 1);
  uint32_t n = 0;
  ASSERT_EQ(m_master->u32GetMasterSyncUnitIdList(ids.data(), static_cast<uint32_t>(ids.size()), &n), CEM_S_OK);
  EXPECT_EQ(n, count);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.begin() + n));
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO config{};
  EXPECT_EQ(m_master->u32GetMasterSyncUnitConfigInfo(4711, &config), CEM_E_FAILED);
  rCEM_MASTER_SYNC_UNIT_ONLINE_INFO online{};
  EXPECT_TRUE(cemFailed(m_master->u32GetMasterSyncUnitOnlineInfo(4711, &online)));
  // Known units: the working-counter bits become bits of the whole input image.
  uint32_t section = 0;
  // The offset is counted in bytes. When the section does not exist the call fails, and the offset
  // is then taken as 0 below.
  const bool haveSection = cemSucceeded(EthercatMasterParts::dataLayerRt(m_master)->u32GetMsuWkcValidSectionOffset(&section));
  int checked = 0;
  for (uint32_t i = 0; i < n; ++i) {
    online = rCEM_MASTER_SYNC_UNIT_ONLINE_INFO{};
    if (cemFailed(m_master->u32GetMasterSyncUnitOnlineInfo(ids[i], &online))) continue;
    ++checked;
    const uint32_t offset = haveSection ? section : 0;
    // The unit's bit number counts from the start of the working-counter section and is turned
    // into one that counts from the start of the image. With an offset of 2 bytes, bit 3 becomes 3
    // + 16 = 19. The value 0xFFFF means that there is no such bit and becomes -1.
    EXPECT_EQ(online.i32InWkcValidBit,
              online.u16InWkcStateBit == 0xFFFF ? -1 : static_cast<int32_t>(online.u16InWkcStateBit + 8 * offset));
    EXPECT_EQ(online.i32OutWkcValidBit,
              online.u16OutWkcStateBit == 0xFFFF ? -1 : static_cast<int32_t>(online.u16OutWkcStateBit + 8 * offset));
  }
  // Units without online information are skipped in the loop, so this makes sure that at least one
  // was compared.
  EXPECT_GT(checked, 0);
  // The stack's descriptions answered with another success code still count.
  cem_test::g_msuInfosSuccessNotZero.store(true);
  std::vector<uint16_t> again(count + 1);
  uint32_t m = 0;
  const uint32_t listed = m_master->u32GetMasterSyncUnitIdList(again.data(), static_cast<uint32_t>(again.size()), &m);
  // Reset before the ASSERT that follows, so a failure there cannot leave the flag on for later
  // tests.
  cem_test::g_msuInfosSuccessNotZero.store(false);
  ASSERT_EQ(listed, CEM_S_OK);
  EXPECT_EQ(std::vector<uint16_t>(again.begin(), again.begin() + m), std::vector<uint16_t>(ids.begin(), ids.begin() + n));
}

// The cycle time of the bus must lie in 1 ms to 128 ms, in steps of 125 us,
// before the bus may go above PREOP; the diagnosis follows the changes only.
TEST_F(CemRuntime, TheCycleTimeIsCheckedBeforeTheBusGoesAbovePreop) {
  start(ecat_segment::makeCia402Segment(2));
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SERVICE));
  ASSERT_EQ(busState(), eECM_State_INIT);
  // Commanded service: only INIT is asked for, unless forced.
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_PREOP, false, 0), CEM_E_FAILED);
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_INIT, false, 0), CEM_S_OK);
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_PREOP, true, 0), CEM_S_OK);
  uint32_t requested = 0;
  ASSERT_EQ(m_data->u32GetMasterStateRequested(&requested), CEM_S_OK);
  EXPECT_EQ(requested, static_cast<uint32_t>(eECM_State_PREOP));
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_INIT, true, 0), CEM_S_OK);
  ASSERT_TRUE(switchTo(cs::SCHED_STATE_SETUP));
  ASSERT_EQ(busState(), eECM_State_PREOP);
  MasterActSettings act;
  ASSERT_EQ(m_data->u32GetMasterActSettings(&act), CEM_S_OK);
  // Changes the cycle time in the instance's data only, which is what the check reads. The
  // scheduler's task and the stack keep theirs, so the bus goes on undisturbed.
  auto withCycle = [&](uint32_t us) {
    act.u32SetMasterCycleTimeUs(us);
    return m_data->u32SetMasterActSettings(&act);
  };
  // 1000 and 128000 are the limits and 1125 is one step of 125 above the lower one. 1100 is inside
  // but no multiple of 125, 128125 is a multiple but too large, and 999 and 0 are too small. The
  // last row leaves a valid time behind for what follows.
  struct Case {
    uint32_t us;
    uint32_t result;
  } cases[] = {{1000, CEM_S_OK},       {1125, CEM_S_OK},     {128000, CEM_S_OK},   {999, CEM_E_FAILED},
               {1100, CEM_E_FAILED},   {128125, CEM_E_FAILED}, {0, CEM_E_FAILED}, {2000, CEM_S_OK}};
  for (const Case& c : cases) {
    ASSERT_EQ(withCycle(c.us), CEM_S_OK);
    EXPECT_EQ(m_master->u32CheckValidCycleTime(), c.result) << c.us;
    uint32_t field = 0;
    m_data->u32GetInvalidOrInconsistentField(&field);
    // Bit 1 of the field stands for an invalid cycle time. It has to be set and cleared along with
    // the result, in both directions.
    EXPECT_EQ((field & 2u) != 0, c.result != CEM_S_OK) << c.us;
  }
  // The table above has already raised and reset the diagnosis several times, so the checks below
  // count from here instead of from zero.
  const int raisedBefore = m_diagnosis.m_log->count(0, CEM_DIAG_INVALID_CYCLE_TIME);
  const int resetBefore = m_diagnosis.m_log->count(1, CEM_DIAG_INVALID_CYCLE_TIME);
  // Valid to invalid: raised once; the same invalid time again raises nothing.
  ASSERT_EQ(withCycle(1100), CEM_S_OK);
  EXPECT_EQ(m_master->u32CheckValidCycleTime(), CEM_E_FAILED);
  // Finds the same invalid time once more. The diagnosis is already active, so the count still
  // grows by just one.
  EXPECT_EQ(m_master->u32CheckCycleTime(false), CEM_E_FAILED);
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INVALID_CYCLE_TIME), raisedBefore + 1);
  uint32_t status = 0;
  ASSERT_EQ(m_master->u32GetMasterStatus(&status), CEM_S_OK);
  EXPECT_NE(status & (1u << 28), 0u);
  // Above PREOP is refused before the stack is asked; PREOP itself is asked for.
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_OP, false, 0), CEM_E_FAILED);
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_SAFEOP, false, 0), CEM_E_FAILED);
  EXPECT_EQ(m_master->u32SetMasterState(eECM_State_PREOP, false, 0), CEM_S_OK);
  m_sched->step(4);
  EXPECT_EQ(busState(), eECM_State_PREOP);
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INVALID_CYCLE_TIME), raisedBefore + 1) << "raised once";
  // Valid again: reset once, and the transition check lets OP through.
  ASSERT_EQ(withCycle(2000), CEM_S_OK);
  EXPECT_EQ(m_master->u32CheckMasterStateTransition(eECM_State_OP), CEM_S_OK);
  EXPECT_EQ(m_master->u32CheckValidCycleTime(), CEM_S_OK);
  EXPECT_EQ(m_diagnosis.m_log->count(1, CEM_DIAG_INVALID_CYCLE_TIME), resetBefore + 1);
  EXPECT_EQ(m_diagnosis.m_log->count(0, CEM_DIAG_INVALID_CYCLE_TIME), raisedBefore + 1);
  // Target states: state 4 is refused, 0 maps to no state.
  eECM_State target = eECM_State_OP;
  // A state outside the known ones is an error and leaves target as it was, whereas 0 is accepted
  // and gives eECM_State_UNKNOWN. The preset OP keeps the two apart.
  EXPECT_EQ(m_master->u32GetTargetState(static_cast<eCEM_SystemComponentState>(4), &target), CEM_E_INVALID_ARG);
  EXPECT_EQ(m_master->u32GetTargetState(static_cast<eCEM_SystemComponentState>(0), &target), CEM_S_OK);
  EXPECT_EQ(target, eECM_State_UNKNOWN);
  EXPECT_EQ(m_master->u32GetTargetState(eCEM_SystemComponentState_SETUP, nullptr), CEM_E_INVALID_ARG);
}

TEST(CemDiagConv, ResultCodesBecomeDiagnosisPairs) {
  // The upper half of the code is the same for all errors, and the lower half depends on the
  // origin in the result's second byte. For 0xF0ED1234 the origin ED becomes 0x0C85 and the number
  // 1234 is kept, giving 0x0C851234. The last row has another origin and loses its number: it gets
  // the general 0x0C880001. A success becomes 0.
  struct Case {
    uint32_t result;
    uint64_t code;
  };
  const Case cases[] = {{0x00EC0000u, 0},
                        {0xF0EC0007u, 0x0C0F00000C880007ull},
                        {0xF0ED1234u, 0x0C0F00000C851234ull},
                        {0xF0EE0001u, 0x0C0F00000C870001ull},
                        {0xF0EF0002u, 0x0C0F00000C860002ull},
                        {0xF0200007u, 0x0C0F00000C880001ull}};
  for (const auto& c : cases) EXPECT_EQ(DiagConv::u64EcmRetStatusToDiagCode(c.result), c.code) << std::hex << c.result;
}

TEST_F(CemRuntime, DiagnosesAreSetOnceResetWhenActiveAndAllResetAtRemoval) {
  start(ecat_segment::makeCia402Segment(2));
  DiagnosisProxyInst* d = EthercatMasterParts::diagnosis(m_master);
  auto& log = *m_diagnosis.m_log;
  // The start itself may have logged something, so the test counts from here. Five calls follow,
  // of which only the first set and the first reset may write an entry.
  const size_t before = log.entries().size();
  EXPECT_EQ(d->u32SetError(0x0C71E7F0u, "first"), CEM_S_OK);
  EXPECT_EQ(d->u32SetError(0x0C71E7F0u, "again"), CEM_S_OK);
  EXPECT_EQ(log.count(0, 0x0C71E7F0u), 1);
  EXPECT_EQ(d->u32ResetError(0x0C71E7F0u, nullptr), CEM_S_OK);
  EXPECT_EQ(d->u32ResetError(0x0C71E7F0u, nullptr), CEM_S_OK);
  EXPECT_EQ(log.count(1, 0x0C71E7F0u), 1);
  // This warning was never set, so resetting it succeeds and writes nothing.
  EXPECT_EQ(d->u32ResetWarning(7, nullptr), CEM_S_OK);
  EXPECT_EQ(log.count(1, 7), 0);
  EXPECT_EQ(log.entries().size(), before + 2);
  EXPECT_EQ(log.entries().back().entity, "fieldbuses/ethercat/master/instances/m1");
  // A text is the description as it stands, never a format of its own.
  EXPECT_EQ(d->u32SetWarning(9, "port 'eth%s%n' 100%"), CEM_S_OK);
  EXPECT_EQ(log.entries().back().text, "port 'eth%s%n' 100%");
  EXPECT_EQ(d->u32ResetWarning(9, nullptr), CEM_S_OK);
  // Set in the order 5, 3, 7. The resets at the removal come in another order, the errors by
  // ascending number and then the warning, so the expected list also shows that they do not follow
  // the order of setting.
  d->u32SetError(5, "");
  d->u32SetError(3, "");
  d->u32SetWarning(7, "");
  const size_t set = log.entries().size();
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);  // the instance goes
  // Taken after the stop as a copy, and searched from the position noted before it, so only what
  // the removal wrote is compared. Errors and warnings are told apart by their main codes.
  const auto entries = log.entries();
  std::vector<std::pair<uint32_t, uint32_t>> resets;
  for (size_t i = set; i < entries.size(); ++i)
    if (entries[i].type == 1) resets.emplace_back(entries[i].main, entries[i].detail);
  EXPECT_EQ(resets, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {0x0C0F0000u, 3}, {0x0C0F0000u, 5}, {0x0C0E0000u, 7}}));
}

// ---- time synchronisation ---------------------------------------------------

comm::datalayer::NotifyItem notifyItem(const std::string& node, comm::datalayer::NotifyType type,
                                       comm::datalayer::Variant data) {
  flatbuffers::FlatBufferBuilder b;
  // The text has to be finished before the table is begun, because a FlatBuffers builder does not
  // allow one object to be started inside another.
  auto n = b.CreateString(node);
  comm::datalayer::NotifyInfoBuilder info(b);
  info.add_node(n);
  info.add_notifyType(type);
  b.Finish(info.Finish());
  comm::datalayer::NotifyItem item;
  item.info.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  item.data = std::move(data);
  return item;
}

// An empty target gives metadata without any reference, which is how an endpoint without a
// synchronisation target looks. Otherwise a single reference of the type "target" is added.
comm::datalayer::Variant endpointMetadata(const std::string& target) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<comm::datalayer::Reference>> refs;
  if (!target.empty())
    refs.push_back(comm::datalayer::CreateReference(b, b.CreateString("target"), b.CreateString(target)));
  auto ops = comm::datalayer::CreateAllowedOperations(b, true);
  b.Finish(comm::datalayer::CreateMetadata(b, comm::datalayer::NodeClass_Folder, ops, b.CreateString("endpoint"),
                                           b.CreateString(""), 0, comm::datalayer::DisplayFormat_Auto, 0, 0,
                                           b.CreateVectorOfSortedTables(&refs)));
  comm::datalayer::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(CemRuntime, TimeSynchronisationFollowsTheEndpointsTarget) {
  start(ecat_segment::makeCia402Segment(2));
  DataLayerNrtInst* nrt = EthercatMasterParts::dataLayerNrt(m_master);
  ASSERT_NE(nrt, nullptr);
  EXPECT_EQ(CemTestAccess::subscriptionId(*nrt), "fieldbuses/ethercat/master/m1");
  EXPECT_EQ(CemTestAccess::endpointAddress(*nrt), "system/time/synchronization/endpoints/lo");
  // The table below hands notifications to the callback itself. The
  // instance's own subscription samples nodes nobody provides here, and the
  // failed samples it reports (the started flag's among them, once a step has
  // subscribed it) would come between the steps: it goes first. Once the
  // client has removed it, none of its notifications reaches the callback,
  // and a later subscribe on its id is refused by the client.
  ASSERT_EQ(nrt->u32Stop(), CEM_S_OK);
  // Preset to a value that no status has, so a getter that wrote nothing would not be mistaken for
  // a valid answer.
  auto status = [&] {
    auto s = static_cast<eCEM_NicTimeSyncStatus>(99);
    m_data->u32GetNicTimeSyncStatus(&s);
    return static_cast<uint32_t>(s);
  };
  // The callback the client would normally call. Calling it directly makes each notification take
  // effect before the next line, so no waiting is needed.
  auto notify = nrt->SyncEndpointSubscriptionCallback();
  using NT = comm::datalayer::NotifyType;
  const std::string endpoint = CemTestAccess::endpointAddress(*nrt);
  const std::string started = "system/time/synchronization/ptp/lo/status/is-started";
  comm::datalayer::Variant yes, no, text, empty;
  yes.setValue(true);
  no.setValue(false);
  text.setValue(std::string("true"));
  empty.setType(comm::datalayer::VariantType::RAW);
  comm::datalayer::Variant emptyArray;
  emptyArray.setType(comm::datalayer::VariantType::ARRAY_UINT8);
  // Their first byte reads as the opposite of what they say.
  comm::datalayer::Variant falseText, wide, nothing;
  nothing.setType(comm::datalayer::VariantType::EMPTY);
  falseText.setValue(std::string("false"));
  wide.setValue(uint16_t{256});
  // After the items have been delivered, status is what the instance has to show and target is the
  // address of the started flag it follows, empty when it follows none.
  struct Step {
    std::vector<comm::datalayer::NotifyItem> items;
    uint32_t status;
    std::string target;
  };
  comm::datalayer::Variant junk;
  junk.setFlatbuffers("0123456789abcdef", 16);
  // The steps build on each other, so their order matters. A step expecting 2 follows one that
  // left the status at 1, and the other way round, wherever the effect of a value is tested; a
  // value that was ignored would leave the old status standing.
  std::vector<Step> steps;
  // Before the target is known, data of its node changes nothing.
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, yes)}, 0, ""});
  steps.push_back({{notifyItem(endpoint, NT::NotifyType_Metadata, junk)}, 0, ""});
  steps.push_back({{notifyItem(endpoint, NT::NotifyType_Metadata, endpointMetadata("system/time/synchronization/ptp/lo"))},
                   0, started});
  // Any type: its first byte decides.
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, text)}, 1, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, wide)}, 2, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, falseText)}, 1, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, no)}, 2, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, yes)}, 1, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, empty)}, 2, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, yes)}, 1, started});
  // An array is a buffer too: without data, not started.
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, emptyArray)}, 2, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, yes)}, 1, started});
  // An empty value's first byte is zero: not started.
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, nothing)}, 2, started});
  steps.push_back({{notifyItem(started, NT::NotifyType_Data, yes)}, 1, started});
  steps.push_back({{notifyItem(endpoint, NT::NotifyType_Metadata, endpointMetadata(""))}, 2, ""});
  // Sets the starting point for the table. The first steps expect 0, which means that nothing has
  // been decided yet.
  m_data->u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus_UNKNOWN);
  for (size_t i = 0; i < steps.size(); ++i) {
    notify(comm::datalayer::DlResult(DL_OK), steps[i].items);
    EXPECT_EQ(status(), steps[i].status) << i;
    EXPECT_EQ(CemTestAccess::targetStatusAddress(*nrt), steps[i].target) << i;
  }
  // A notification without its info is ignored.
  comm::datalayer::NotifyItem bare;
  bare.data = yes;
  // The item says "started", but without its info there is no address to match, so the status
  // stays at 2 from the last step.
  notify(comm::datalayer::DlResult(DL_OK), {bare});
  EXPECT_EQ(status(), 2u);
}

// A start that cannot form the endpoint address keeps the texts it did
// form: its stop names this instance's subscription.
// Each applied configuration starts the feature again, rewriting its texts
// while the client's thread may be in a notification that reads them; under
// the thread sanitizer unguarded texts are a reported race.
TEST_F(CemRuntime, ARepeatedTimeSyncStartDoesNotRaceItsNotifications) {
  start(ecat_segment::makeCia402Segment(2));
  DataLayerNrtInst* nrt = EthercatMasterParts::dataLayerNrt(m_master);
  ASSERT_NE(nrt, nullptr);
  const std::string endpoint = CemTestAccess::endpointAddress(*nrt);
  auto notify = nrt->SyncEndpointSubscriptionCallback();
  std::atomic<bool> done{false};
  // Plays the client's thread and delivers notifications for the endpoint without a pause, so the
  // address is being read while each of the restarts below writes it.
  std::thread client([&] {
    while (!done.load()) {
      std::vector<comm::datalayer::NotifyItem> items;
      comm::datalayer::Variant value;
      value.setValue(uint32_t{1});
      items.push_back(notifyItem(endpoint, comm::datalayer::NotifyType_Data, std::move(value)));
      notify(DL_OK, items);
    }
  });
  // Checked with EXPECT, so a failing start does not leave the function before the client thread
  // has been joined.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(nrt->u32Start(), CEM_S_OK) << i;
  done.store(true);
  client.join();
  EXPECT_EQ(CemTestAccess::subscriptionId(*nrt), "fieldbuses/ethercat/master/m1");
  EXPECT_EQ(CemTestAccess::endpointAddress(*nrt), endpoint);
  EXPECT_EQ(nrt->u32Stop(), CEM_S_OK);
}

TEST_F(CemRuntime, ATimeSyncStartWithoutAPortKeepsItsSubscriptionId) {
  start(ecat_segment::makeCia402Segment(2));
  ManagerData* managerData = CemManagerAccess::data(poCEM_EthercatManager.load());
  InstanceData* instanceData = m_data;
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  ASSERT_EQ(m_data->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link), CEM_S_OK);
  // The original settings are kept in link, because the running instance shares this data and gets
  // its port back at the end.
  rCEM_LINK_LAYER_CONFIG_INFO noPort = link;
  noPort.acPort[0] = '\0';
  ASSERT_EQ(m_data->u32SetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &noPort), CEM_S_OK);
  {
    // A second object over the same data, so the instance's own feature is not disturbed. The
    // block ends its life before the port is restored.
    DataLayerNrtInst fresh(&managerData, &instanceData);
    EXPECT_EQ(fresh.u32Start(), CEM_E_INVALID_ARG);
    EXPECT_EQ(CemTestAccess::subscriptionId(fresh), "fieldbuses/ethercat/master/m1");
    // The address ends where the port would follow. The start stops there with an error, but the
    // subscription id formed before it is kept.
    EXPECT_EQ(CemTestAccess::endpointAddress(fresh), "system/time/synchronization/endpoints");
    EXPECT_EQ(CemTestAccess::targetStatusAddress(fresh), "");
  }
  ASSERT_EQ(m_data->u32SetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link), CEM_S_OK);
}

// The time synchronisation service as a provider serves it: the port's
// endpoint, whose metadata names the target, and the target's started flag.
class TimeSyncService : public comm::datalayer::IProviderNode {
 public:
  static constexpr const char* kEndpoint = "system/time/synchronization/endpoints/lo";
  static constexpr const char* kTarget = "system/time/synchronization/ptp/lo";
  static constexpr const char* kStarted = "system/time/synchronization/ptp/lo/status/is-started";

  // The setters are called by the test thread while the provider answers on threads of its own, so
  // all the state shared between them is behind one mutex.
  void setTarget(bool present) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasTarget = present;
  }
  void setStarted(comm::datalayer::Variant v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = std::move(v);
  }
  // The number of reads of one node so far; a node that was never read gives 0. The test takes the
  // number twice to find out whether somebody is still sampling.
  int reads(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads[address];
  }

  void onCreate(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& cb) override {
    cb(comm::datalayer::DlResult(DL_UNSUPPORTED), nullptr);
  }
  void onRemove(const std::string&, const ResponseCallback& cb) override {
    cb(comm::datalayer::DlResult(DL_UNSUPPORTED), nullptr);
  }
  void onBrowse(const std::string&, const ResponseCallback& cb) override {
    comm::datalayer::Variant v;
    v.setValue(std::vector<std::string>{});
    cb(comm::datalayer::DlResult(DL_OK), &v);
  }
  void onWrite(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& cb) override {
    cb(comm::datalayer::DlResult(DL_UNSUPPORTED), nullptr);
  }
  void onRead(const std::string& address, const comm::datalayer::Variant*, const ResponseCallback& cb) override {
    comm::datalayer::Variant v;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_reads[address];
      if (address == kStarted) v = m_started;
      else v.setValue(std::string("ptp"));
    }
    cb(comm::datalayer::DlResult(DL_OK), &v);
  }
  void onMetadata(const std::string& address, const ResponseCallback& cb) override {
    bool target = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      target = m_hasTarget;
    }
    // Only the endpoint itself names a target, and only while one is set. Any other address gets
    // metadata without a reference.
    const comm::datalayer::Variant v = endpointMetadata(address == kEndpoint && target ? kTarget : "");
    cb(comm::datalayer::DlResult(DL_OK), &v);
  }

 private:
  std::mutex m_mutex;
  bool m_hasTarget = true;
  comm::datalayer::Variant m_started;
  std::map<std::string, int> m_reads;
};

// For conditions that other threads bring about. It looks every 5 ms, so the default of 5000 ms
// means up to 1000 looks, and once more after the last pause. A condition that already holds
// returns at once.
template <typename F>
bool eventually(F condition, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

TEST_F(CemRuntime, TimeSynchronisationFollowsALiveEndpointThroughTheDataLayer) {
  // Set before the start, so the subscription is made with the short interval and the changes
  // below arrive within milliseconds instead of a second.
  cemTimings().timeSyncPublishMs = 20;
  TimeSyncService service;
  comm::datalayer::Variant text;
  // Not a truth value: its first byte still decides, so a text "false" reads
  // as started.
  text.setValue(std::string("false"));
  service.setStarted(text);
  std::unique_ptr<comm::datalayer::IProvider> provider(m_system->factory()->createProvider2("ipc://"));
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(static_cast<uint32_t>(provider->registerNode(TimeSyncService::kEndpoint, &service)), DL_OK);
  ASSERT_EQ(static_cast<uint32_t>(provider->registerNode(TimeSyncService::kStarted, &service)), DL_OK);
  ASSERT_EQ(static_cast<uint32_t>(provider->start()), DL_OK);
  // The nodes have to be available before the instance starts, so its first look at the endpoint
  // already finds the target.
  ASSERT_TRUE(eventually([&] { return provider->isConnected(); }));

  start(ecat_segment::makeCia402Segment(2));
  DataLayerNrtInst* nrt = EthercatMasterParts::dataLayerNrt(m_master);
  ASSERT_NE(nrt, nullptr);
  auto status = [&] {
    auto s = static_cast<eCEM_NicTimeSyncStatus>(99);
    m_data->u32GetNicTimeSyncStatus(&s);
    return static_cast<uint32_t>(s);
  };
  const std::string started = TimeSyncService::kStarted;
  // The endpoint's metadata names the target: its started flag is subscribed
  // and sampled.
  ASSERT_TRUE(eventually([&] { return CemTestAccess::targetStatusAddress(*nrt) == started; }));
  EXPECT_TRUE(eventually([&] { return status() == 1u; }));

  struct Step {
    bool value;
    uint32_t status;
  };
  // Started is left at 1 by the text, so the first change goes to 2 and the second back to 1; each
  // is a real change and cannot be confused with the status before it.
  for (const Step& step : {Step{false, 2}, Step{true, 1}}) {
    comm::datalayer::Variant v;
    v.setValue(step.value);
    service.setStarted(v);
    EXPECT_TRUE(eventually([&] { return status() == step.status; })) << step.value;
  }

  // The target goes away: status 2 and the started flag is no longer read.
  service.setTarget(false);
  ASSERT_TRUE(eventually([&] { return CemTestAccess::targetStatusAddress(*nrt).empty(); }));
  EXPECT_EQ(status(), 2u);
  // Lets samples that were already under way come to an end. The 200 ms that follow are ten
  // publish intervals, in which a subscription that still existed would have read the node again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int readsAfterRemoval = service.reads(started);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(service.reads(started), readsAfterRemoval);

  // It comes back: subscribed again and followed.
  service.setTarget(true);
  ASSERT_TRUE(eventually([&] { return CemTestAccess::targetStatusAddress(*nrt) == started; }));
  EXPECT_TRUE(eventually([&] { return status() == 1u; }));

  // The instance's stop removes the whole subscription.
  EXPECT_EQ(u32CEM_Stop(), CEM_S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The endpoint is the node that the subscription holds as long as it exists, so no further read
  // of it means that the whole subscription is gone.
  const int endpointReads = service.reads(TimeSyncService::kEndpoint);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(service.reads(TimeSyncService::kEndpoint), endpointReads);
  // Stops the provider before the service object it calls into is destroyed at the end of the
  // test.
  provider->stop();
}

// ---- the factory on its own ----------------------------------------------

class CemFactory : public ::testing::Test {
 protected:
  comm::datalayer::Variant args(std::vector<std::string> texts) {
    comm::datalayer::Variant v;
    v.setValue(texts);
    return v;
  }
  // Declared before the factory because the factory is given its address; members are destroyed in
  // reverse order, so the data also outlives it. There is no manager and no scheduler, so these
  // tests see the factory's own rules alone.
  InstanceData m_data;
  EthercatCallableFactory2 m_factory{nullptr, &m_data};
};

TEST_F(CemFactory, CommandsServeOneCallableEachAndDebugCombines) {
  auto cyclic = m_factory.createCallable(args({"cyclic"}));
  ASSERT_TRUE(cyclic);
  ICommand* commands[10];
  uint32_t n = 0;
  auto* c2 = static_cast<EthercatCallable2*>(cyclic.get());
  // The cyclic chain has eight commands. Room for seven is refused as a whole instead of returning
  // a part of the chain.
  EXPECT_EQ(c2->u32GetCommands(commands, 7, &n), CEM_E_INVALID_ARG);
  EXPECT_EQ(c2->u32GetCommands(commands, 8, &n), CEM_S_OK);
  EXPECT_EQ(n, 8u);
  // A command can belong to one callable at a time. The first cyclic callable holds the whole
  // chain, so a second one gets nothing, and neither does the one that needs the administration
  // command alone. The debug callable is allowed beside it.
  EXPECT_FALSE(m_factory.createCallable(args({"cyclic"})));
  EXPECT_FALSE(m_factory.createCallable(args({"process_admin"})));
  auto debug = m_factory.createCallable(args({"debug"}));
  EXPECT_TRUE(debug);
  // A callable of another factory is not ours.
  InstanceData other;
  EthercatCallableFactory2 foreign{nullptr, &other};
  auto stranger = foreign.createCallable(args({}));
  ASSERT_TRUE(stranger);
  // A factory gives back only what it has created itself; the refused callable stays intact and is
  // then returned to its own factory.
  EXPECT_EQ(m_factory.destroyCallable(stranger), cs::SCHED_E_ERROR);
  EXPECT_EQ(foreign.destroyCallable(stranger), cs::SCHED_S_OK);
  EXPECT_EQ(m_factory.destroyCallable(cyclic), cs::SCHED_S_OK);
  // An empty text selects the cyclic type as well. It works now because destroying the first
  // callable has released its commands, although the debug callable still exists.
  auto again = m_factory.createCallable(args({""}));
  EXPECT_TRUE(again);
  EXPECT_EQ(m_factory.destroyCallable(again), cs::SCHED_S_OK);
  EXPECT_EQ(m_factory.destroyCallable(debug), cs::SCHED_S_OK);
}

TEST_F(CemFactory, ACallableOutlivingItsFactoryRunsNothing) {
  // Turned on, so the flag cannot be the reason why nothing runs. With the factory gone, its
  // absence is the only one left.
  m_data.u32SetCyclic(true);
  auto factory = std::make_unique<EthercatCallableFactory2>(nullptr, &m_data);
  auto callable = factory->createCallable(args({"cyclic"}));
  ASSERT_TRUE(callable);
  factory.reset();  // as after a forced stop that left the callable to the scheduler
  comm::datalayer::Variant none;
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, none), cs::SCHED_EVENT_RESPONSE_OKAY);
  // Preset to 1, so the 0 below is known to come from the getter and shows that not even the first
  // command of the chain was run.
  uint32_t runs = 1;
  m_data.u32GetBaseCycleStartCnt(&runs);
  EXPECT_EQ(runs, 0u);
}

TEST_F(CemFactory, ArgumentsSelectTheType) {
  struct Case {
    comm::datalayer::Variant value;
    uint32_t result;
    eCEM_CallableType type;
  };
  comm::datalayer::Variant text;
  text.setValue(std::string("cyclic"));
  std::vector<Case> cases;
  // No argument and an empty text both mean cyclic. "Cyclic" shows that case matters, two
  // arguments are too many, and a plain text is not accepted in place of a list. The wrong word
  // and the wrong form have different error codes.
  cases.push_back({args({}), CEM_S_OK, eCEM_CallableType_CYCLIC});
  cases.push_back({args({""}), CEM_S_OK, eCEM_CallableType_CYCLIC});
  cases.push_back({args({"Cyclic"}), CEM_E_INVALID_ARG, eCEM_CallableType_UNDEFINED});
  cases.push_back({args({"cyclic", "debug"}), CEM_E_FAILED, eCEM_CallableType_UNDEFINED});
  cases.push_back({text, CEM_E_FAILED, eCEM_CallableType_UNDEFINED});
  cases.push_back({args({"send_all_acyclic_frames"}), CEM_S_OK, eCEM_CallableType_SEND_ALL_ACYCLIC_FRAMES});
  for (size_t i = 0; i < cases.size(); ++i) {
    // Preset to a type that no case expects, so a failing call has to write UNDEFINED and not
    // leave the variable alone.
    eCEM_CallableType type = eCEM_CallableType_DEBUG;
    EXPECT_EQ(m_factory.u32GetCallableType(cases[i].value, &type), cases[i].result) << i;
    EXPECT_EQ(type, cases[i].type) << i;
  }
}

TEST_F(CemFactory, CommandChainsDescriptionAndOfferedConfiguration) {
  ICommand* commands[10] = {};
  uint32_t n = 99;
  // The number is set to 0 on failure, so a caller that ignores the code does not walk over
  // commands that were never written.
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_CYCLIC, commands, 7, &n), CEM_E_INVALID_ARG);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_CYCLIC, commands, 8, &n), CEM_S_OK);
  EXPECT_EQ(n, 8u);
  n = 99;
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_DEBUG, commands, 0, &n), CEM_E_INVALID_ARG);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_UNDEFINED, commands, 10, &n), CEM_E_INVALID_ARG);
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_DEBUG, nullptr, 10, &n), CEM_E_INVALID_ARG);
  EXPECT_EQ(m_factory.u32GetCallableCommands(eCEM_CallableType_DEBUG, commands, 10, nullptr), CEM_E_INVALID_ARG);
  EXPECT_EQ(m_factory.u32GetNumCallables(nullptr), CEM_E_INVALID_ARG);
  std::vector<std::string> list{"left over"};
  EXPECT_EQ(m_factory.getCallableArguments(list), cs::SCHED_S_OK);
  // The call empties the list it is given instead of adding to it.
  EXPECT_TRUE(list.empty());
  m_factory.getFactoryDescription(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], "@origin app.ethercatmaster");
  EXPECT_EQ(list[2], "@description Triggers the EtherCAT master stack of the related instance");
  // The offered configuration: the instance's task and sync points, the
  // cycle always the same, the kind left at its default.
  ASSERT_EQ(m_data.u32SetInstanceName("ecm"), CEM_S_OK);
  rCEM_TASK_DEFAULT_CONFIG task;
  ASSERT_EQ(TaskConfigInst::u32GetInitialTaskDefaultConfig("ecm", &task), CEM_S_OK);
  // Changed from its initial value, so the offered configuration has to come from the instance's
  // settings and not from built-in defaults.
  std::strcpy(task.acPriority, "low");
  ASSERT_EQ(m_data.u32SetTaskDefaultConfig(&task), CEM_S_OK);
  comm::datalayer::Variant offered;
  m_factory.getCallableConfigurations(offered);
  ASSERT_EQ(offered.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* bytes = static_cast<const uint8_t*>(offered.getData());
  flatbuffers::Verifier verifier(bytes, offered.getSize());
  // The whole buffer is verified before any field is read, because the accessors below follow its
  // offsets without checks.
  ASSERT_TRUE(verifier.VerifyBuffer<comm::ethercat::master::fbs::sched::CallableConfigurations>(nullptr));
  const auto* root = flatbuffers::GetRoot<comm::ethercat::master::fbs::sched::CallableConfigurations>(bytes);
  ASSERT_NE(root->configurations(), nullptr);
  ASSERT_EQ(root->configurations()->size(), 1u);
  const auto* c = root->configurations()->Get(0);
  EXPECT_EQ(c->name()->str(), "");
  // Reading the field would give its default whether it is stored or not. Asking the table for its
  // presence is the only way to see that it was left out.
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(c)->CheckField(
      comm::ethercat::master::fbs::sched::CallableConfiguration::VT_KIND));
  ASSERT_NE(c->arguments(), nullptr);
  EXPECT_EQ(c->arguments()->size(), 0u);
  EXPECT_EQ(c->task()->name()->str(), "OrdixAutomation");
  EXPECT_EQ(c->task()->core()->str(), "rt/1");
  EXPECT_EQ(c->task()->priority()->str(), "low");
  EXPECT_EQ(c->task()->cycle()->str(), "cyclic/ms/2");
  std::vector<std::string> before, after;
  for (const auto* t : *c->sync_points()->before()) before.push_back(t->str());
  for (const auto* t : *c->sync_points()->after()) after.push_back(t->str());
  // The sync points are compared in their order as well, with the lists of the instance's own task
  // settings.
  EXPECT_EQ(before, task.before);
  EXPECT_EQ(after, task.after);
}

TEST(CemSchedulerState, PublishedStateMapsBusAndCommandedState) {
  // The mapping without an instance around it. For INIT and UNKNOWN only a commanded SERVICE gives
  // 1, and everything else gives 2, NONE included. For the other bus states the commanded state
  // makes no difference.
  struct Case {
    eECM_State bus;
    eCEM_SystemComponentState commanded;
    uint32_t published;
  };
  const Case cases[] = {{eECM_State_INIT, eCEM_SystemComponentState_SERVICE, 1},
                        {eECM_State_INIT, eCEM_SystemComponentState_SETUP, 2},
                        {eECM_State_UNKNOWN, eCEM_SystemComponentState_NONE, 2},
                        {eECM_State_PREOP, eCEM_SystemComponentState_SERVICE, 2},
                        {eECM_State_BOOTSTRAP, eCEM_SystemComponentState_SETUP, 0},
                        {eECM_State_SAFEOP, eCEM_SystemComponentState_SETUP, 3},
                        {eECM_State_OP, eCEM_SystemComponentState_OPERATING, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(SchedulerMgmt3::getSystemStateByEthercatState(c.bus, c.commanded), c.published) << c.bus;
}

// ---- job framework and thread helper -------------------------------------

TEST(CemThreads, PriorityValuesMapToPolicies) {
  // A small number means a high priority. From 0 to 98 the real-time priority is 99 minus the
  // value, so 49 becomes 50. The value 99 changes to round robin at priority 1, and 100 is the
  // ordinary policy, which has no priority.
  struct Case {
    uint32_t p;
    int policy;
    int priority;
  };
  const Case cases[] = {{0, SCHED_FIFO, 99}, {49, SCHED_FIFO, 50}, {98, SCHED_FIFO, 1}, {99, SCHED_RR, 1},
                        {100, SCHED_OTHER, 0}};
  for (const auto& c : cases) {
    int policy = -1, priority = -1;
    CemTestAccess::mapPriority(c.p, &policy, &priority);
    EXPECT_EQ(policy, c.policy) << c.p;
    EXPECT_EQ(priority, c.priority) << c.p;
  }
}

TEST(CemThreads, NamesAreCutAndUnknownCpusRefused) {
  // Runs in a thread of its own, so the name of the test program's main thread stays as it is.
  // Linux allows 15 characters and a terminating zero, so the name ends at the letter o.
  std::thread t([] {
    EXPECT_EQ(ThreadHelper::setOwnThreadName("abcdefghijklmnopqrst"), CEM_S_OK);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    EXPECT_STREQ(name, "abcdefghijklmno");
  });
  t.join();
  // A name that matches no thread changes nothing and succeeds, whatever
  // the CPU; a found thread given CPU 1024 gets an empty set, refused.
  EXPECT_EQ(ThreadHelper::u32SetIrqThreadAffinity("no-such-thread", 1024), CEM_S_OK);
  EXPECT_EQ(ThreadHelper::u32SetIrqThreadAffinity("no-such-thread-anywhere", 0), CEM_S_OK);
  TempDir dir;
  // Imitates the process directory with one entry, the id of the calling thread, so that a search
  // by name finds a thread that really exists. CPU 1024 is beyond the last one a cpu_set_t can
  // hold, which leaves the set empty and the call refused.
  writeText(dir.path() / std::to_string(static_cast<long>(::gettid())) / "comm", "cem-own-thread\n");
  CemTestAccess::setProcRoot(dir.path().string());
  EXPECT_EQ(ThreadHelper::u32SetIrqThreadAffinity("cem-own-thread", 1024), CEM_E_FAILED);
  // The root is a process-wide setting. It has to be cleared before later tests look for threads
  // and before the temporary directory goes.
  CemTestAccess::setProcRoot("");
}

// An upload whose buffer the process cannot have fails through the hook
// with the bundle's out-of-memory code instead of ending the host: in a
// child process under an address-space limit of its own.
TEST(CemFileTransferDeathTest, AnUploadBufferThatCannotBeHadFailsThroughTheHook) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need the address space that the limit takes away";
#else
  // In this style the child starts the test program anew and runs only this test, so it does not
  // inherit locks or memory from threads that earlier tests left in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> state{99};
    std::atomic<uint32_t> result{0};
    static void hook(volatile void* context, eCEM_TaskState state, uint32_t, uint32_t result, const uint8_t*,
                     uint32_t) {
      auto* self = static_cast<Seen*>(const_cast<void*>(context));
      // Runs in the child process. The results are judged there and leave it only through its exit
      // code.
      self->calls.fetch_add(1);
      self->state = state;
      self->result = result;
    }
  };
  // The exit codes separate the outcomes: 0 when both the return value and the one hook call
  // report the missing memory, 1 when anything else happened, and 2 when the limit could not be
  // set up. The limit is today's size plus 512 MiB, while the upload asks for almost 4 GiB, so the
  // allocation has to fail.
  EXPECT_EXIT(
      {
        InstanceData data;
        data.u32SetInterfaceNumber(0);
        InstanceData* pointer = &data;
        ManagerData* manager = nullptr;
        BackgroundWorkerInst worker(&manager, &pointer);
        Seen seen;
        // Room for what the process holds now, not for 4 GiB more.
        unsigned long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
          // The first number in this file is the size of the whole address space in pages. If it
          // cannot be read, pages is 0 and the child ends with code 2 instead of testing under a
          // wrong limit.
          if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
          std::fclose(f);
        }
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (512ul << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        const uint32_t r = CemTestAccess::foeUpload(worker, 0, 1001, "file.bin", 0xFFFFFFFFu, &Seen::hook, &seen);
        std::exit(r == CEM_E_NO_MEMORY && seen.calls == 1 && seen.state == eCEM_TaskState_FAILED &&
                          seen.result == CEM_E_NO_MEMORY
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

TEST(CemThreads, PooledJobsReturnAfterTheirPassAndAtDestruction) {
  TempDir dir;
  // A process directory of our own: one thread whose name matches.
  writeText(dir.path() / "100" / "comm", "irq/42-eth0\n");
  // The search for threads now sees this directory alone, so the jobs cannot change a real thread
  // of the machine. The name they look for does not occur in it, so they run to their end without
  // a match.
  CemTestAccess::setProcRoot(dir.path().string());
  InstanceData data;
  data.u32SetInterfaceNumber(3);
  InstanceData* pointer = &data;
  ManagerData* manager = nullptr;
  {
    JobFactory jobs(&manager, &pointer);
    // As many jobs as the pool has places, so every slot is used once.
    for (int i = 0; i < 10; ++i) jobs.u32CreateJobSetThreadProperties("nothing-matches", 10, 0);
    for (int i = 0; i < 300 && CemTestAccess::freeJobs(jobs) != 10; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CemTestAccess::freeJobs(jobs), 10u);
    // All ten being free would also be true before the first job. The status of each slot shows
    // that it has been used and its job has run.
    for (size_t slot = 0; slot < 10; ++slot) EXPECT_EQ(CemTestAccess::jobStatus(jobs, slot), DONE);  // all ran
  }
  // The block above has ended, so the job factory and its worker are gone before the root changes
  // under them.
  CemTestAccess::setProcRoot("");
}

}  // namespace
}  // namespace cem_test
