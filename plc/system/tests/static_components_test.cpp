// The static runtime components against the runtime stand-in: entry, export
// by name, hooks and events, and each component's own rules.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider_node.h"
#include "flatbuffers/flatbuffers.h"
#include "platform/logsvc/log_services.h"
#include "plc/runtime/plc_iomgr.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/cmp_od_ext_pou.h"
#include "plc/system/cmp_od_util.h"
#include "plc/system/diagnosis.h"
#include "plc/system/framework_event_handler.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sys_od_except.h"
#include "plc/system/sys_od_retain_mgr.h"
#include "plc/system/sys_od_task_mgr.h"
#include "plcrt/sim.h"
#include "retain_chunks_fixture.h"
#include "test_support.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace plc::system::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// ---- exports by name and the runtime without NVRAM

using StaticComponentsTest = PlcRuntimeTest;

// The retain area as the component hands it to the runtime's retain
// component.
EVTPARAM_RetainSRAM retainArea() {
  // The area starts out zeroed and the handler is called directly rather than through a raised
  // event, so each call shows what the component holds at that moment. A component without memory
  // leaves a null address and size 0 here, which the tests use as the sign that nothing is
  // attached.
  EVTPARAM_RetainSRAM area{};
  EventParam param{EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 1, 1, &area};
  EXPECT_EQ(PlcRetainMemoryManager::getInstance()->eventRetainGetSRAM(&param), ERR_OK);
  return area;
}
// Asks the component anew on each call instead of keeping a pointer. After a restart or a size
// change the chunk may be mapped elsewhere, so an address saved from before would no longer be
// valid.
uint8_t* retainAddress() { return static_cast<uint8_t*>(retainArea().pMappedAddress); }
uint64_t retainSize() { return retainArea().ulSize; }

// Whether IEC priorities are taken as scheduler priorities: IEC 39 is an
// IEC task only then.
bool iecPrioIsSchedPrio() {
  // IEC priorities arrive with 1000 added, so 1039 stands for IEC 39. With the flag off the
  // accepted range ends at 1020 (1021 is refused), so the conversion of 1039 succeeds exactly when
  // the flag is on.
  unsigned schedPrio = 0;
  return SysOdTaskMgr::getInstance()->convertIecTaskPrio(1039, schedPrio);
}

TEST_F(StaticComponentsTest, ExportedFunctionsAreFoundByNameAsOtherComponentsImportThem) {
  startPlc();
  for (const char* name : {"SysOdRetainNvramSizeConfiguredGet", "SysOdRetainNvramSizeConfiguredSet",
                           "SysOdRetainAppsForRebootRegister", "SysOdRetainMemorySave", "SysOdRetainMemoryRestore",
                           "SysIdmLoadUserMgrRights", "SysIdmNotifyDbChanged", "CmpOdUtilGetOpState",
                           "CmpOdUtilGetIecVarValue", "CmpOdUtilSetIecVarValue"}) {
    // Reset for each name, so a lookup that answers ERR_OK without filling the pointer is caught
    // and not hidden by the address found for the name before.
    RTS_VOID_FCTPTR function = nullptr;
    EXPECT_EQ(CMGetAPI2(name, &function, CM_IMPORT_REQUIRED, 0, 0), ERR_OK) << name;
    EXPECT_NE(function, nullptr) << name;
  }
  RTS_VOID_FCTPTR function = nullptr;
  ASSERT_EQ(CMGetAPI2("SysOdRetainNvramSizeConfiguredGet", &function, CM_IMPORT_REQUIRED, 0, 0), ERR_OK);
  RTS_UI32 size = 0;
  // The lookup yields an untyped pointer, so the caller has to cast it back to the exact signature
  // of the export. The compiler cannot check this: a changed parameter list must be carried over
  // to these casts by hand.
  EXPECT_EQ(reinterpret_cast<RTS_RESULT (*)(RTS_UI32*)>(function)(&size), ERR_OK);
  EXPECT_EQ(size, 65536u);
  ASSERT_EQ(CMGetAPI2("CmpOdUtilGetOpState", &function, CM_IMPORT_REQUIRED, 0, 0), ERR_OK);
  RTS_UI64 state = 0;
  // Two different refusals: an empty name is a parameter error, while a well-formed name that no
  // application carries gives some other code, which is deliberately not pinned down.
  EXPECT_EQ(reinterpret_cast<RTS_RESULT (*)(const char*, RTS_UI64*)>(function)("", &state), ERR_PARAMETER);
  EXPECT_NE(reinterpret_cast<RTS_RESULT (*)(const char*, RTS_UI64*)>(function)("Missing", &state), ERR_OK);
  download(appJson("Cell"));
  EXPECT_EQ(reinterpret_cast<RTS_RESULT (*)(const char*, RTS_UI64*)>(function)("Cell", &state), ERR_OK);
  // Tested as a single bit, because the state word may carry further bits beside the loaded one.
  EXPECT_NE(state & PLC_OPSTATE_PROGRAM_LOADED, 0u);

  // A variable by its runtime path, written and read through the exports;
  // the runtime's own refusals come back as they are.
  download(R"({"name": "Vars", "options": 0, "areas": [{"name": "memory", "segment": 16, "size": 16}],
               "symbols": [{"path": "GVL.x", "type": "DINT", "offset": 0, "access": "rw"}], "tasks": []})");
  ASSERT_EQ(CMGetAPI2("CmpOdUtilSetIecVarValue", &function, CM_IMPORT_REQUIRED, 0, 0), ERR_OK);
  auto* setValue = reinterpret_cast<RTS_RESULT (*)(const char*, RTS_UI32*, void*)>(function);
  ASSERT_EQ(CMGetAPI2("CmpOdUtilGetIecVarValue", &function, CM_IMPORT_REQUIRED, 0, 0), ERR_OK);
  auto* getValue = reinterpret_cast<RTS_RESULT (*)(const char*, RTS_UI32*, void*)>(function);
  int32_t written = -4711;
  // The size goes in by pointer and the same variable serves the write and the read, so both calls
  // have to agree on 4 bytes for a DINT.
  RTS_UI32 bytes = sizeof(written);
  EXPECT_EQ(setValue("Vars.GVL.x", &bytes, &written), ERR_OK);
  // Starts at 0 so that -4711 can only have come from the runtime. The negative value also shows
  // that the bytes pass through unchanged, with no conversion of the sign.
  int32_t read = 0;
  EXPECT_EQ(getValue("Vars.GVL.x", &bytes, &read), ERR_OK);
  EXPECT_EQ(read, -4711);
  // A missing variable gives the runtime's own code, so the test asks only for a failure. A null
  // path or a null size pointer is caught by the export itself and has the fixed answer
  // ERR_PARAMETER.
  EXPECT_NE(getValue("Vars.GVL.none", &bytes, &read), ERR_OK);
  EXPECT_EQ(getValue(nullptr, &bytes, &read), ERR_PARAMETER);
  EXPECT_EQ(getValue("Vars.GVL.x", nullptr, &read), ERR_PARAMETER);

  // The utilities' 22 externals with their signatures.
  size_t externals = 0;
  // The signature and version checks inside the loop run only when their entry turns up. The total
  // after the loop is what notices a missing entry, since both names also fall under the counted
  // patterns.
  for (const auto& api : plcrt::Sim::apis()) {
    if (api.flag != 1) continue;
    if (api.name == "gettimesince1970") {
      EXPECT_EQ(api.signature, 0x0A631D7Eu);
    }
    if (api.name == "clientmountsmb__getresponse") {
      EXPECT_EQ(api.version, 0x03060200u);
    }
    // An external is counted by its name: two prefixes, one substring and one exact name. A new
    // external whose name matches one of them changes the total below, and one that matches none
    // of them is not seen here.
    if (api.name.rfind("clientmount", 0) == 0 || api.name.find("diagnostics") != std::string::npos ||
        api.name.rfind("il_", 0) == 0 || api.name == "gettimesince1970")
      ++externals;
  }
  EXPECT_EQ(externals, 22u);
}

TEST_F(StaticComponentsTest, WithoutDataLayerTheRuntimeRunsWithoutNvram) {
  startPlc();
  EXPECT_EQ(RetainSize(), 0u);
  EXPECT_TRUE(journal.contains("data layer provider not available"));
  // The journal holds the component's traces and the runtime's log is a separate record, so the
  // message is looked up there by component id and full text together.
  bool logged = false;
  for (const auto& entry : plcrt::Sim::logRecord())
    if (entry.cmpId == SYS_OD_RETAIN_MGR_CMP_ID && entry.text == "No NVRAM memory available for PLC, result = 16")
      logged = true;
  EXPECT_TRUE(logged);
  // The fields start with non-zero values, so the nulls and the 0 afterwards prove that the
  // handler cleared them. A handler that did nothing would leave 1, 1 and 7 behind.
  EVTPARAM_RetainSRAM sram{reinterpret_cast<void*>(1), reinterpret_cast<void*>(1), 7};
  plcrt::Sim::raise(EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 1, 1, &sram);
  EXPECT_EQ(sram.pMappedAddress, nullptr);
  EXPECT_EQ(sram.pPhysicalAddress, nullptr);
  EXPECT_EQ(sram.ulSize, 0u);
  // Parameter id 0 does not fit and is ignored.
  EVTPARAM_RetainSRAM untouched{reinterpret_cast<void*>(1), reinterpret_cast<void*>(1), 7};
  // The third argument is the parameter id: 1 in the raise above, 0 here. The record keeps its 7
  // and the mismatch is traced, so a foreign record layout is never written to.
  plcrt::Sim::raise(EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 0, 1, &untouched);
  EXPECT_EQ(untouched.ulSize, 7u);
  EXPECT_TRUE(journal.contains("for event 'EVT_RetainGetSRAM' does not fit"));
}

// Builds the expected trace text. The format needs exactly one conversion, for the result. Text
// beyond 159 characters would be cut, and the search would then look for a shorter text than the
// one intended.
std::string hexResult(const char* format, RTS_RESULT result) {
  char text[160];
  snprintf(text, sizeof text, format, result);
  return text;
}

TEST_F(StaticComponentsTest, RefusedEventRegistrationAndUnregistrationAreTracedWithTheirResults) {
  // The callback is already on the event, so the component's own
  // registration is refused and, at the exit, its unregistration finds none.
  RTS_RESULT result = ERR_FAILED;
  // Has to happen before startPlc(): the component registers its callbacks during the start, and
  // it is refused with ERR_DUPLICATE only because this registration is already in place.
  RTS_HANDLE event = EventOpen(EVT_ResetAllApplications_Done, PLC_CMPID_APP, &result);
  ASSERT_EQ(result, ERR_OK);
  ASSERT_EQ(EventRegisterCallbackFunction(event, &cbfEventResetAllApplicationsDone, 0), ERR_OK);
  startPlc();
  EXPECT_TRUE(journal.contains(hexResult(
      "Calling EventRegisterCallbackFunction() for event EVT_ResetAllApplications_Done failed. rtsResult:0x%08X",
      ERR_DUPLICATE)));
  EXPECT_TRUE(journal.contains(hexResult("Register of plc events failed. result:0x%08X", ERR_DUPLICATE)));
  // The two callbacks registered before still answer.
  EVTPARAM_RetainSRAM sram{reinterpret_cast<void*>(1), reinterpret_cast<void*>(1), 7};
  plcrt::Sim::raise(EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 1, 1, &sram);
  EXPECT_EQ(sram.ulSize, 0u);
  // Drops the records of the start, so the checks below see only what the exit traces.
  journal.clear();
  stopPlc();
  EXPECT_TRUE(journal.contains(hexResult(
      "Calling EventUnregisterCallbackFunction() for event EVT_ResetAllApplications_Done failed. rtsResult:0x%08X",
      ERR_NO_OBJECT)));
  // The absence of these two messages shows that the refused third registration did not stop the
  // exit from taking back the two that had succeeded.
  EXPECT_FALSE(journal.contains("Calling EventUnregisterCallbackFunction() for event EVT_RetainGetSRAM"));
  EXPECT_FALSE(journal.contains("Calling EventUnregisterCallbackFunction() for event EVT_PrepareUpdateConfiguration"));
}

// ---- task priorities

struct PrioCase {
  // The first three fields are the input of a case: the runtime's priority, the task name and the
  // state of the IEC flag. The last three are the expected results.
  unsigned prio;
  const char* name;
  bool flag;
  // The mapped priority, on a scale where the smaller number is the more urgent one. 120 is the
  // value for tasks that get no real-time scheduling.
  unsigned sched;
  int policy;
  // For the SCHED_RR rows this is 99 minus the mapped priority: 20 becomes 79, 98 becomes 1. Rows
  // mapped to 120 use SCHED_OTHER, where Linux expects priority 0.
  int linux;
};

// An I/O configuration whose device connector (4096) carries the flag byte.
struct IoConfig {
  // The connector points to the parameter and the parameter to the bytes of the same object, so an
  // IoConfig must stay where it was built. A copy would still point into the original. It also has
  // to outlive the event that carries it.
  explicit IoConfig(RTS_UI16 type, RTS_UI32 parameterId, uint32_t value, RTS_UI16 bits) {
    memcpy(bytes, &value, sizeof(value));
    parameter = IoConfigParameter{parameterId, 0, bytes, 0, bits, 0, nullptr};
    // The first connector is of another type and has no parameters, so the handler has to walk the
    // list to the second one to find the configuration.
    connectors[0].wType = 1;
    connectors[1].wType = type;
    connectors[1].nCountParameter = 1;
    connectors[1].pParameterList = &parameter;
  }
  uint8_t bytes[8] = {};
  IoConfigParameter parameter{};
  IoConfigConnector connectors[2]{};
};

// Switches the flag the way the runtime does, through an I/O configuration event, and then checks
// the effect through the conversion. The flag lives in the singleton and outlasts the test, so a
// test that turns it on has to turn it off again.
void setIecFlag(bool on) {
  IoConfig config(4096, 0x80000110u, on ? 1 : 0, 8);
  // Stands in for the event's record, which the handler reaches through an untyped pointer. The
  // order and types of the members, first the list and then a 32-bit count, must therefore match
  // what the handler reads.
  struct {
    IoConfigConnector* list;
    RTS_I32 count;
  } record{config.connectors, 2};
  EventParam param{EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR, 1, 1, &record};
  EXPECT_EQ(SysOdTaskMgr::getInstance()->eventPrepareUpdateConfiguration(&param), 0);
  EXPECT_EQ(iecPrioIsSchedPrio(), on);
}

TEST(TaskPriorities, RuntimePriorityToSchedulerAndLinuxPriority) {
  // The rows sit on both sides of the range limits: 1020 and 1021, 31 and 32, 63 and 64, 223 and
  // 224, 255 and 256. The flag shifts the IEC rows: 1020 maps to 40 without it and to 20 with it,
  // and 1000 is taken as an IEC task only without it.
  const PrioCase cases[] = {
      {1000, "Main", false, 20, SCHED_RR, 79},     {1020, "Main", false, 40, SCHED_RR, 59},
      {1021, "Main", false, 120, SCHED_OTHER, 0},  {1020, "Main", true, 20, SCHED_RR, 79},
      {1039, "Main", true, 39, SCHED_RR, 60},      {1000, "Main", true, 120, SCHED_OTHER, 0},
      {10, "CMCommCycleTask", false, 120, SCHED_OTHER, 0}, {0, "Sys", false, 11, SCHED_RR, 88},
      {31, "Sys", false, 19, SCHED_RR, 80},        {32, "Sys", false, 120, SCHED_OTHER, 0},
      {63, "Sys", false, 120, SCHED_OTHER, 0},     {64, "Sys", false, 40, SCHED_RR, 59},
      {223, "Sys", false, 98, SCHED_RR, 1},        {224, "Sys", false, 120, SCHED_OTHER, 0},
      {255, "BlkDrvUdp", false, 120, SCHED_OTHER, 0}, {256, "Sys", false, 120, SCHED_OTHER, 0},
  };
  JournalCapture journal;
  SysOdTaskMgr* manager = SysOdTaskMgr::getInstance();
  for (const PrioCase& c : cases) {
    setIecFlag(c.flag);
    journal.clear();
    // Without an OS thread the mapping is traced but nothing is set.
    PlcSysTaskInfo info{c.name, 0, c.prio};
    // 4711 marks the mapped priority as untouched. With the OS handle 0 in the task info the
    // handler reports 1, in its return value and in the record, and must leave the 4711 alone.
    EVTPARAM_SysTask record{&info, c.prio, 4711, 0};
    EventParam param{EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &record};
    EXPECT_EQ(manager->eventSysTaskGetPriority(&param), 1);
    EXPECT_EQ(record.result, 1u);
    EXPECT_EQ(record.ulMappedPriority, 4711u);
    EXPECT_TRUE(journal.contains("Handle not set unable to set priorities of plc tasks"));
    unsigned sched = 0;
    // The first converter that accepts the task wins: the IEC range, then the name, then the
    // number. The order matters for "CMCommCycleTask" with priority 10: the name sends it to 120,
    // although 0 and 31, the tested ends of its number range, are real-time.
    const bool mapped = manager->convertIecTaskPrio(c.prio, sched) ||
                        manager->convertSysTaskPrioByName(c.name, sched) ||
                        manager->convertSysTaskPrioByPrio(c.prio, sched);
    if (!mapped) sched = 120;
    // The trace has to appear exactly when none of the three converters accepted the task. A task
    // that is mapped to 120 on purpose counts as known and must not be reported.
    EXPECT_EQ(journal.count("Unknown PLC system task") > 0, !mapped) << c.prio;
    EXPECT_EQ(sched, c.sched) << c.prio << " " << c.name << " " << c.flag;
    // Both start at -1, which is no expected result, so a conversion that leaves one of them
    // unwritten fails the comparison.
    int policy = -1;
    int linux = -1;
    manager->convertSchedTaskPrioToLinux(sched, policy, linux);
    EXPECT_EQ(policy, c.policy) << c.prio;
    EXPECT_EQ(linux, c.linux) << c.prio;
  }
  // Later tests expect 1000 to map to 20, which holds only with the flag off.
  setIecFlag(false);
}

TEST(TaskPriorities, FlagFromTheIoConfigurationAndRefusedEvents) {
  JournalCapture journal;
  // Turned on first, so that the off state below is a result of the event and not simply the state
  // the component was in.
  setIecFlag(true);
  // No device connector: off.
  IoConfig other(17, 0x80000110u, 1, 8);
  struct {
    IoConfigConnector* list;
    RTS_I32 count;
  } record{other.connectors, 2};
  // The parameter is the same one setIecFlag() sends, with the value 1, but it hangs on a
  // connector of type 17 instead of 4096. The flag goes off rather than keeping its last state.
  EventParam param{EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR, 1, 1, &record};
  SysOdTaskMgr::getInstance()->eventPrepareUpdateConfiguration(&param);
  EXPECT_FALSE(iecPrioIsSchedPrio());
  setIecFlag(true);
  setIecFlag(false);
  // A null event is answered with 1 and a trace instead of being read.
  EXPECT_EQ(SysOdTaskMgr::getInstance()->eventPrepareUpdateConfiguration(nullptr), 1);
  EXPECT_TRUE(journal.contains("Invalid event param"));
}

TEST(TaskPriorities, ThreadGetsItsPolicyOrTheRefusalIsReportedAndTheThreadRuns) {
  JournalCapture journal;
  std::atomic<bool> stop{false};
  std::atomic<int> loops{0};
  // Between the start of the thread and its join the test uses EXPECT and no ASSERT. An ASSERT
  // would leave the function with the thread still joinable, and its destructor would then end the
  // whole test program.
  std::thread worker([&] {
    while (!stop.load()) {
      loops.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // What the system allows this process.
  sched_param probe{};
  // The same request the component is about to make: 1000 maps to 20, and 99 - 20 is 79. The
  // answer to this probe therefore tells which outcome to expect from the component on this
  // machine.
  probe.sched_priority = 79;
  const bool permitted = pthread_setschedparam(worker.native_handle(), SCHED_RR, &probe) == 0;
  PlcSysTaskInfo info{"Main", static_cast<RTS_UINTPTR>(worker.native_handle()), 1000};
  EVTPARAM_SysTask record{&info, 1000, 0, 0};
  EventParam param{EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &record};
  const int result = SysOdTaskMgr::getInstance()->eventSysTaskGetPriority(&param);
  // The mapped priority is written even when the system refuses the thread its policy. Only the
  // return value and the result field tell the two outcomes apart.
  EXPECT_EQ(record.ulMappedPriority, 20u);
  EXPECT_EQ(result, permitted ? 0 : 1);
  EXPECT_EQ(record.result, static_cast<RTS_RESULT>(result));
  EXPECT_EQ(journal.contains("pthread_setschedparam failed with errno"), !permitted);
  EXPECT_TRUE(journal.contains("task name = Main, prio original = 1000, prio mapped = 20"));
  // More than two further rounds after the call show that the thread still gets processor time
  // under its new policy, or under the old one after a refusal.
  const int before = loops.load();
  EXPECT_TRUE(eventually([&] { return loops.load() > before + 2; }));
  stop.store(true);
  worker.join();
}

// The calling thread without the right to real-time priorities, for one
// scope (capabilities are per thread; the permitted set keeps it).
class WithoutSysNice {
 public:
  // If the capabilities cannot be read or the reduced set is not accepted, the flag stays false
  // and the thread keeps its rights. The tests must therefore cope with a priority that is granted
  // despite this object.
  WithoutSysNice() {
    if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, m_saved, sizeof reduced);
    // Capabilities are spread over 32-bit words, so the number is split into a word index and a
    // bit position: 23 gives word 0, bit 23. Clearing the effective bit alone is what lets the
    // destructor raise it again from the permitted set.
    reduced[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
  }
  ~WithoutSysNice() {
    // Writes back the set as it was read, and only after a successful drop. Without one there is
    // nothing to restore.
    if (m_dropped) syscall(SYS_capset, &m_header, m_saved);
  }

 private:
  // The process id 0 addresses the calling thread. Version 3 of the interface transfers 64
  // capability bits, which is why the arrays passed with this header need two elements.
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_dropped = false;
};

// A refused priority: the trace carries the error number of the refusal,
// the result field and the result are 1.
TEST(TaskPriorities, ARefusedPriorityIsTracedWithTheCallsErrorNumber) {
  JournalCapture journal;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Stays 0 if the system grants the priority even without the capability, for instance through a
  // real-time priority limit. The test then has no refusal to look at and is skipped.
  int refusal = 0;
  {
    WithoutSysNice reduced;
    sched_param probe{};
    probe.sched_priority = 79;
    // A decoy: pthread_setschedparam() returns its error number and need not touch errno. A
    // component that traced errno instead of the return value would report ENOENT, which the last
    // check rules out.
    errno = ENOENT;
    refusal = pthread_setschedparam(worker.native_handle(), SCHED_RR, &probe);
    if (refusal != 0) {
      PlcSysTaskInfo info{"Main", static_cast<RTS_UINTPTR>(worker.native_handle()), 1000};
      EVTPARAM_SysTask record{&info, 1000, 0, 0};
      EventParam param{EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &record};
      // Set once more right before the component's call, as the calls in between may have changed
      // errno.
      errno = ENOENT;
      EXPECT_EQ(SysOdTaskMgr::getInstance()->eventSysTaskGetPriority(&param), 1);
      EXPECT_EQ(record.result, 1u);
    }
  }
  // The worker is stopped and joined before the skip below, because GTEST_SKIP leaves the function
  // at once.
  stop.store(true);
  worker.join();
  if (refusal == 0) GTEST_SKIP() << "real-time priorities are allowed here without the capability";
  EXPECT_TRUE(journal.contains("pthread_setschedparam failed with errno " + std::to_string(refusal)))
      << refusal;
  EXPECT_FALSE(journal.contains("pthread_setschedparam failed with errno " + std::to_string(ENOENT)));
}

// The runtime's log gets the mapping of every priority that was set and,
// when the thread refused it, a second entry carrying the result.
TEST(TaskPriorities, TheRuntimeLogNamesTheMappingAndARefusal) {
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // The log record is shared by the whole process. It is emptied here so that exactly one debug
  // entry of this component can be demanded below.
  plcrt::Sim::clearLogRecord();
  PlcSysTaskInfo info{"Main", static_cast<RTS_UINTPTR>(worker.native_handle()), 1000};
  EVTPARAM_SysTask record{&info, 1000, 0, 0};
  EventParam param{EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 1, &record};
  int result = -1;
  {
    // Makes a refusal likely but not certain, so the result is carried out of the scope and the
    // checks below handle both outcomes.
    WithoutSysNice reduced;
    result = SysOdTaskMgr::getInstance()->eventSysTaskGetPriority(&param);
  }
  stop.store(true);
  worker.join();
  std::vector<plcrt::LogRecord> detail;
  std::vector<plcrt::LogRecord> errors;
  // Other components write to the same log, hence the filter by component id. The class then
  // separates the two kinds of entry: debug for the mapping, error for the refusal.
  for (const plcrt::LogRecord& entry : plcrt::Sim::logRecord()) {
    if (entry.cmpId != SYS_OD_TASK_MGR_CMP_ID) continue;
    if (entry.classId == LOG_DEBUG) detail.push_back(entry);
    if (entry.classId == LOG_ERROR) errors.push_back(entry);
  }
  ASSERT_EQ(detail.size(), 1u);
  // The mapping entry carries error id 0 even after a refusal. The refusal's code belongs to the
  // separate error entry.
  EXPECT_EQ(detail[0].errorId, 0u);
  EXPECT_EQ(detail[0].text, "eventSysTaskGetPriority(): task name = Main, prio original = 1000, prio mapped = 20");
  if (result == 0) {
    EXPECT_TRUE(errors.empty());
  } else {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorId, static_cast<RTS_RESULT>(result));
    EXPECT_EQ(errors[0].text, "set priority of task 'Main' failed (" + std::to_string(result) + ")");
  }
}

TEST_F(StaticComponentsTest, WrongParameterOfThePriorityEventIsNotHandled) {
  startPlc();
  PlcSysTaskInfo info{"Main", 0, 1000};
  EVTPARAM_SysTask record{&info, 1000, 4711, 0};
  // The parameter id 2 is right but the version is 0. The handler is not reached, so the result
  // field keeps the 0 it was created with.
  plcrt::Sim::raise(EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 0, &record);
  EXPECT_TRUE(journal.contains("or version (0x0002 <-> 0x0002) for event 'EVT_TaskGetPriority' does not fit") ||
              journal.contains("for event 'EVT_TaskGetPriority' does not fit"));
  EXPECT_EQ(record.result, 0u);
  // Version 2 is accepted.
  plcrt::Sim::raise(EVT_TaskGetPriority, PLC_CMPID_SYSTASK, 2, 2, &record);
  // Here 1 shows that the handler did run: it found the OS handle 0 and answered that it could set
  // nothing.
  EXPECT_EQ(record.result, 1u);
}

// ---- external POUs

void pouA(void* record) { static_cast<uint32_t*>(record)[1] = static_cast<uint32_t*>(record)[0] + 1; }
// Has no effect of its own. It serves as a second function with an address different from that of
// pouA, since entries are looked up by address.
void pouB(void*) {}

// The task manager and the external-POU registry name their source files as
// the component's own names them; the others their file's base name.
TEST(StaticComponentTraces, RecordsNameTheirSourceFile) {
  JournalCapture journal;
  // A null event is the simplest way to make the component trace a record without a started
  // runtime. fileOf() then gives the source name attached to that record.
  EXPECT_EQ(SysOdTaskMgr::getInstance()->eventSysTaskGetPriority(nullptr), 1);
  EXPECT_EQ(journal.fileOf("Invalid event param"), "impl/cmp/sys_od_task_mgr/sys_od_task_mgr");
  EXPECT_EQ(xApiExternalIecPou::getInstance()->getIecPouDescByIdx(0, nullptr, nullptr, nullptr, nullptr),
            PLARN_E_INVALID_ARGUMENT);
  EXPECT_EQ(journal.fileOf("Invalid argument. 'name' is NULL pointer."), "impl/cmp/cmp_od_ext_pou/cmp_od_ext_pou");
  // The retain component traces the same text as the task manager, so the earlier record has to go
  // before the next lookup by text.
  journal.clear();
  EXPECT_EQ(PlcRetainMemoryManager::getInstance()->eventRetainGetSRAM(nullptr), 1);
  EXPECT_EQ(journal.fileOf("Invalid event param"), "sys_od_retain_mgr.cpp");
}

TEST(ExternalPous, RegistryRulesAndConversions) {
  JournalCapture journal;
  CmpOdExtPou* pou = CmpOdExtPou::getInstance();
  // Two views of the same entries: POUs are registered through the first object and then counted
  // and read by index through the second.
  xApiExternalIecPou* registry = xApiExternalIecPou::getInstance();
  // The registry is shared by the whole process, so it is emptied first. The counts and indexes
  // below rely on that.
  ASSERT_EQ(pou->unregisterAllExtPou(), PLC_S_OK);
  void* a = reinterpret_cast<void*>(&pouA);
  void* b = reinterpret_cast<void*>(&pouB);
  // The limit of 81 includes the terminating zero: 80 characters fit exactly, while 81 characters
  // need 82 bytes and are refused with that number in the trace.
  const std::string name80(80, 'x');
  const std::string name81(81, 'x');
  EXPECT_EQ(pou->registerExtPou(name80.c_str(), a, 1, 1), PLC_S_OK);
  EXPECT_EQ(pou->registerExtPou(name81.c_str(), a, 1, 1), PLC_E_NAME_TOO_LONG);
  EXPECT_TRUE(journal.contains("too big. Curr:82 max:81"));
  // The same name, function, signature and version together count as a duplicate. With version 2
  // instead of 1, the next registration is a separate entry and is accepted.
  EXPECT_EQ(pou->registerExtPou(name80.c_str(), a, 1, 1), PLC_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(journal.contains("already registered"));
  EXPECT_EQ(pou->registerExtPou(name80.c_str(), a, 1, 2), PLC_S_OK);
  EXPECT_EQ(pou->registerExtPou(nullptr, a, 1, 3), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(pou->registerExtPou("nofn", nullptr, 1, 3), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(pou->registerExtPou("pouB", b, 7, 9), PLC_S_OK);
  // Two versions under the long name plus "pouB". The refused registrations left nothing behind.
  EXPECT_EQ(registry->getNumberOfExternalIecPou(), 3u);

  char name[EXT_POU_NAME_SIZE];
  void* fn = nullptr;
  uint32_t signature = 0;
  uint32_t version = 0;
  // Indexes start at 0 and follow the order of registration, so index 2 is the third entry,
  // "pouB", and index 3 is the first one past the end.
  EXPECT_EQ(registry->getIecPouDescByIdx(2, name, &fn, &signature, &version), PLARN_S_OK);
  EXPECT_STREQ(name, "pouB");
  EXPECT_EQ(fn, b);
  EXPECT_EQ(signature, 7u);
  EXPECT_EQ(version, 9u);
  EXPECT_EQ(registry->getIecPouDescByIdx(3, name, &fn, nullptr, nullptr), PLARN_E_INDEX);
  EXPECT_EQ(convertPlarnResult(PLARN_E_INDEX), PLC_E_LIMIT_MAX);
  EXPECT_EQ(registry->getIecPouDescByIdx(0, nullptr, &fn, nullptr, nullptr), PLARN_E_INVALID_ARGUMENT);

  // Found by address; signature and version 0 match any; the name must be equal.
  EXPECT_EQ(pou->unregisterExtPou("other", b, 0, 0), PLC_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(journal.contains("Invalid POU name 'other'. Requ:'pouB'"));
  // The entry was registered with signature 7 and version 9. Signature 8 and version 10 both miss
  // it, and a refused call must leave the entry in place for the matching one that follows.
  EXPECT_EQ(pou->unregisterExtPou("pouB", b, 8, 0), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(pou->unregisterExtPou("pouB", b, 7, 10), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(pou->unregisterExtPou("pouB", b, 0, 0), PLC_S_OK);
  EXPECT_EQ(pou->unregisterExtPou("pouB", b, 0, 0), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(pou->unregisterExtPou(nullptr, a, 0, 0), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(registry->getNumberOfExternalIecPou(), 2u);
  EXPECT_EQ(pou->unregisterAllExtPou(), PLC_S_OK);
  // Emptying an empty registry is a success, so a test can call this at its start and its end
  // without checking first.
  EXPECT_EQ(pou->unregisterAllExtPou(), PLC_S_OK);
  EXPECT_EQ(registry->getNumberOfExternalIecPou(), 0u);

  struct Code {
    uint32_t plarn;
    PlcStatus status;
  };
  // A code outside the known set must not pass for a success. It becomes the general error
  // PLC_E_ERROR.
  for (const Code& c : {Code{PLARN_S_OK, PLC_S_OK}, Code{PLARN_E_INVALID_ARGUMENT, PLC_E_INVALID_ARGUMENTS},
                        Code{PLARN_E_OUT_OF_MEMORY, PLC_E_OUT_OF_MEMORY}, Code{PLARN_E_NAME_TOO_LONG, PLC_E_NAME_TOO_LONG},
                        Code{PLARN_E_INDEX, PLC_E_LIMIT_MAX}, Code{0x12345678u, PLC_E_ERROR}})
    EXPECT_EQ(convertPlarnResult(c.plarn), c.status);
}

// A trace service whose writer keeps the format of each record as the
// component handed it over.
struct FormatKeepingService : common::log::trace::IRegistrationRealTime3, common::log::trace::ILogRealTime3 {
  using common::log::trace::IRegistrationRealTime3::registerUnit;
  using common::log::trace::IRegistrationRealTime3::unregisterUnit;
  // Hands out this object itself as the log, so one service receives the records of each unit that
  // registers. The callback for enabling changes is not kept, so no change is ever announced.
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback) override {
    *log = this;
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* unit,
                                common::log::trace::EnablingState*,
                                common::log::trace::EnablingStateCallback callback) override {
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override { return 0; }
  common::log::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* parameters,
                                        ...) override {
    // The variadic form only packs its arguments and leaves the work to the list form, so both
    // ways of logging end up in the same place. va_end has to run before the return.
    va_list args;
    va_start(args, parameters);
    const auto result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }
  common::log::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters* parameters,
                                              va_list) override {
    // The cast is not checked at run time: a record that reaches this writer has to be the
    // extended kind, as the format is a member of that type. The variable arguments are not read,
    // so the stored text still contains its placeholders.
    const auto* extended = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    std::lock_guard<std::mutex> lock(mutex);
    formats.emplace_back(extended->format != nullptr ? extended->format : "");
    return 0;
  }
  // Compares whole formats, not parts of them. Takes the same lock as the writer, because records
  // may arrive on other threads.
  bool has(const std::string& format) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
  }
  std::mutex mutex;
  std::vector<std::string> formats;
};

RTS_RESULT refusedApi2(const char*, RTS_VOID_FCTPTR, int, RTS_UI32, RTS_UI32) { return 0x2Au; }
RTS_RESULT acceptedApi2(const char*, RTS_VOID_FCTPTR, int, RTS_UI32, RTS_UI32) { return ERR_OK; }
RTS_RESULT refusedApi(const PlcApiEntry*, RTS_UINTPTR, int, RTS_UI32) { return 0x2Bu; }

// A refused registration ends the export with its code, and the records
// carry the component's own texts.
TEST(ExternalPous, RefusedExportsAnswerTheirCodesAndTexts) {
  FormatKeepingService service;
  g_rtTrace.attachTrace(&service);
  ASSERT_EQ(CmpOdExtPou::getInstance()->unregisterAllExtPou(), PLC_S_OK);
  ASSERT_EQ(CmpOdExtPou::getInstance()->registerExtPou("ext_any", reinterpret_cast<void*>(&pouB), 1, 1), PLC_S_OK);
  PlcComponentEntry entry{};
  entry.pfCMRegisterAPI2 = &refusedApi2;
  entry.pfCMRegisterAPI = &refusedApi;
  ASSERT_EQ(cmp_od_ext_pou__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.pfExportFunctions(), 0x2Au);
  EXPECT_TRUE(service.has("CMRegisterAPI2() failed on function '%s'. rtsResult:0x%0.8X"));
  entry.pfCMRegisterAPI2 = &acceptedApi2;
  // The entry function runs again after the pointer in the record was exchanged, so that the
  // component works with the new one. With the POU accepted, the export goes on to its other
  // functions and ends there with 0x2B.
  ASSERT_EQ(cmp_od_ext_pou__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.pfExportFunctions(), 0x2Bu);
  EXPECT_TRUE(service.has("EXPORT_STMT failed. rtsResult:0x%0.8X"));
  // The service is a local object, so it has to be detached before the function ends. Otherwise
  // the trace would keep a pointer to an object that is gone.
  g_rtTrace.detachTrace(&service);
  CmpOdExtPou::getInstance()->unregisterAllExtPou();
}

// A runtime that hands over no CMRegisterAPI2 cannot take the POUs: the
// export fails with its code instead of calling through nothing.
TEST(ExternalPous, AnEntryWithoutTheSecondRegistrationFailsTheExport) {
  FormatKeepingService service;
  g_rtTrace.attachTrace(&service);
  ASSERT_EQ(CmpOdExtPou::getInstance()->unregisterAllExtPou(), PLC_S_OK);
  ASSERT_EQ(CmpOdExtPou::getInstance()->registerExtPou("ext_any", reinterpret_cast<void*>(&pouB), 1, 1), PLC_S_OK);
  // Value initialisation leaves pfCMRegisterAPI2 null. The other registration is set to one that
  // refuses with 0x2B, so an export that merely skipped the POUs would show up by that code.
  PlcComponentEntry entry{};
  entry.pfCMRegisterAPI = &refusedApi;
  ASSERT_EQ(cmp_od_ext_pou__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.pfExportFunctions(), static_cast<RTS_RESULT>(ERR_NOTINITIALIZED));
  EXPECT_TRUE(service.has("CMRegisterAPI2() failed on function '%s'. rtsResult:0x%0.8X"));
  g_rtTrace.detachTrace(&service);
  CmpOdExtPou::getInstance()->unregisterAllExtPou();
}

TEST_F(StaticComponentsTest, RegisteredPousAreExportedAndAnIecTaskCallsThem) {
  ASSERT_EQ(CmpOdExtPou::getInstance()->unregisterAllExtPou(), PLC_S_OK);
  // Registered before startPlc(), because the component exports the registered POUs to the runtime
  // during the start.
  ASSERT_EQ(CmpOdExtPou::getInstance()->registerExtPou("ext_increment", reinterpret_cast<void*>(&pouA), 0x11u, 0x22u),
            PLC_S_OK);
  startPlc();
  bool exported = false;
  for (const auto& api : plcrt::Sim::apis())
    if (api.name == "ext_increment" && api.flag == 1 && api.signature == 0x11u && api.version == 0x22u) exported = true;
  EXPECT_TRUE(exported);
  // Signature 17 and version 34 are the decimal forms of the 0x11 and 0x22 registered above, and
  // the task finds the POU by them. Its record is the 8 bytes at offset 0 of the memory area: the
  // input word first, the result word after it.
  download(appJson("Cell", R"([{"name": "Main", "kind": "cyclic", "interval": 1000, "priority": 1,
      "body": [{"name": "ext_increment", "signature": 17, "version": 34, "area": "memory", "offset": 0, "size": 8}]}])"));
  RTS_RESULT result = ERR_OK;
  APPLICATION* app = AppFindApplicationByName("Cell", &result);
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(AppStartApplication(app), ERR_OK);
  // Two completed cycles make sure that the task's body has run at least once before the memory is
  // looked at.
  ASSERT_TRUE(cycleUntil([] { return plcrt::Sim::taskCycles("Cell", "Main") >= 2; }));
  uint32_t image[4] = {};
  auto* memory = static_cast<uint8_t*>(AppGetSegmentAddress(app, PLC_SEGMENT_MEMORY, &result));
  ASSERT_NE(memory, nullptr);
  // Copies just the two words of the POU's record; the rest of the array stays 0. The result word
  // has to be the input word plus one, whatever the input is.
  memcpy(image, memory, 8);
  EXPECT_EQ(image[1], image[0] + 1);
  // The same POU called without a task: 41 goes in and 42 has to come out, which also rules out
  // that the values above matched by chance.
  uint32_t record[2] = {41, 0};
  EXPECT_EQ(plcrt::Sim::callExternal("ext_increment", 0x11u, 0x22u, record), ERR_OK);
  EXPECT_EQ(record[1], 42u);
  CmpOdExtPou::getInstance()->unregisterAllExtPou();
}

// ---- exceptions

class RecordingException : public app::automationframework::ICommonException {
 public:
  ExceptionCallback getExceptionCallback() override {
    // The callback keeps a pointer to this object, so the component has to let go of it before the
    // object is destroyed. The lock is needed because reports arrive on whichever thread raises
    // the exception.
    return [this](void* task, uint32_t code, Context& context) {
      std::lock_guard<std::mutex> lock(mutex);
      reports.push_back({task, code, context.words[0]});
    };
  }
  // Only counts the calls and frees nothing, as the tests hold these objects as local variables.
  void release() override { releases.fetch_add(1); }
  struct Report {
    void* task;
    uint32_t code;
    uintptr_t word;
  };
  std::mutex mutex;
  std::vector<Report> reports;
  std::atomic<int> releases{0};
};

TEST(Exceptions, RuntimeCodesToSignals) {
  // Several codes share the low half 8 and differ in the upper half, such as 0x10008 and 0x20008.
  // Codes without a mapping of their own, here 0 and 0xFFFFFFFF, give 0xF, the same as 0x156.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x50, 0x4},        {0x51, 0xB},        {0x102, 0x10008}, {0x103, 0x20008}, {0x104, 0x6},
      {0x150, 0x8},       {0x152, 0x30008},   {0x153, 0x60008}, {0x154, 0x70008}, {0x155, 0x40008},
      {0x157, 0x50008},   {0x156, 0xF},       {0, 0xF},         {0xFFFFFFFF, 0xF}};
  for (const auto& [code, signal] : cases) EXPECT_EQ(SysOdExcept::mapException(code), signal) << code;
}

// An entry called without a record has nothing to fill: each static
// component refuses it instead of writing through the null pointer.
TEST(StaticComponentEntries, AMissingRecordIsRefused) {
  const std::pair<const char*, PF_COMPONENT_ENTRY> entries[] = {
      {"cmp_od_util", &cmp_od_util__Entry},
      {"cmp_od_ext_pou", &cmp_od_ext_pou__Entry},
      {"sys_od_identity_mgr", &sys_od_identity_mgr__Entry},
      {"sys_oda_utilities", &sys_oda_utilities__Entry},
      {"sys_od_except", &sys_od_except__Entry},
      {"sys_od_retain_mgr", &sys_od_retain_mgr__Entry},
      {"sys_od_task_mgr", &sys_od_task_mgr__Entry},
      {"cmp_cx_sched_state_mgr", &cmp_cx_sched_state_mgr__Entry},
  };
  for (const auto& [name, entry] : entries) EXPECT_EQ(entry(nullptr), static_cast<RTS_RESULT>(ERR_PARAMETER)) << name;
}

// Other runtime components call the exported functions with pointers of
// their own: a missing out-parameter is refused before anything is read or
// written through it.
TEST(StaticComponentEntries, ExportedFunctionsRefuseMissingOutParameters) {
  // The buffer and the state are valid in each call, so the refusal can only be due to the one
  // argument that is missing or empty.
  char buffer[8] = {};
  RTS_UI64 state = 0;
  struct Case {
    const char* call;
    std::function<RTS_RESULT()> run;
  };
  // Wrapped in functions so that exports with different parameter lists fit into one table. No
  // runtime is started, so the check must come before any search for the application "App".
  const Case cases[] = {
      {"CmpOdUtilGetIecVarValue without size", [&] { return CmpOdUtilGetIecVarValue("App.GVL.x", nullptr, buffer); }},
      {"CmpOdUtilSetIecVarValue without size", [&] { return CmpOdUtilSetIecVarValue("App.GVL.x", nullptr, buffer); }},
      {"CmpOdUtilGetOpState without state", [&] { return CmpOdUtilGetOpState("App", nullptr); }},
      {"CmpOdUtilGetOpState without name", [&] { return CmpOdUtilGetOpState(nullptr, &state); }},
      {"CmpOdUtilGetOpState with an empty name", [&] { return CmpOdUtilGetOpState("", &state); }},
      {"SysOdRetainNvramSizeConfiguredGet without size", [] { return SysOdRetainNvramSizeConfiguredGet(nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), static_cast<RTS_RESULT>(ERR_PARAMETER)) << c.call;
}

// The component makes no instances: a request is told so rather than left
// with a success beside the null instance.
TEST(Exceptions, EntryGivesNoInstanceAndRefusesTheDeletion) {
  PlcComponentEntry entry{};
  ASSERT_EQ(sys_od_except__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.cmpId, SYS_OD_EXCEPT_CMP_ID);
  ASSERT_NE(entry.pfCreateInstance, nullptr);
  // Starts as a success, so the component has to overwrite it for the check below to hold.
  RTS_RESULT result = ERR_OK;
  EXPECT_EQ(entry.pfCreateInstance(SYS_OD_EXCEPT_CMP_ID, &result), nullptr);
  EXPECT_EQ(result, static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED));
  EXPECT_EQ(entry.pfDeleteInstance(nullptr), static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED));
  EXPECT_EQ(entry.pfGetVersion(), 0x03050F00u);
}

TEST_F(StaticComponentsTest, ExceptionsOfOtherThreadsReachTheServiceUntilItGoes) {
  RecordingException service;
  // Handed over before the runtime starts. The component keeps the service in its singleton, so
  // the event handler set up during the start finds it.
  SysOdExcept::getInstance()->addExceptionInterface(&service);
  startPlc();
  plcrt::Sim::raiseException(0x1234, 0x102);
  EVTPARAM_Exception old{0x1234, 0x51, 0, {7, 8, 9}};
  plcrt::Sim::raise(EVT_Exception, PLC_CMPID_EXCEPT, 1, 1, &old);  // version 1: ignored
  EVTPARAM_Exception current{0x1234, 0x51, 0, {7, 8, 9}};
  plcrt::Sim::raise(EVT_Exception, PLC_CMPID_EXCEPT, 1, 3, &current);
  {
    // The recorder's callback takes this same mutex, which is not recursive. The block ends the
    // lock before the test raises another exception on its own thread.
    std::lock_guard<std::mutex> lock(service.mutex);
    ASSERT_EQ(service.reports.size(), 2u);
    // The handle 0x1234 belongs to no IEC task, so its exceptions count as those of another
    // thread. Code 0x102 arrives as 0x10008 and 0x51 as 0xB, and the 7 is the first context word
    // of the record.
    EXPECT_EQ(service.reports[0].task, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(service.reports[0].code, 0x10008u);
    EXPECT_EQ(service.reports[1].code, 0xBu);
    EXPECT_EQ(service.reports[1].word, 7u);
  }
  SysOdExcept::getInstance()->remExceptionInterface(&service);
  EXPECT_EQ(service.releases.load(), 1);
  plcrt::Sim::raiseException(0x1234, 0x102);
  std::lock_guard<std::mutex> lock(service.mutex);
  EXPECT_EQ(service.reports.size(), 2u);
}

// The runtime's exit lets go of the service (its release operation) but
// keeps it and its reporting function: only the bundle's report that the
// service went forgets them, so a later start in the process reports again.
TEST_F(StaticComponentsTest, ExitReleasesTheExceptionServiceAndANewStartStillReports) {
  RecordingException service;
  SysOdExcept::getInstance()->addExceptionInterface(&service);
  startPlc();
  stopPlc();
  EXPECT_EQ(service.releases.load(), 1);
  // Starts again directly with the existing settings file, where startPlc() would write a fresh
  // one. Since the fixture does not see this start, its flag is set by hand so that stopPlc() has
  // a running runtime to stop.
  ASSERT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_S_OK);
  started = true;
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  plcrt::Sim::raiseException(0x1234, 0x51);
  {
    std::lock_guard<std::mutex> lock(service.mutex);
    ASSERT_EQ(service.reports.size(), 1u);
    EXPECT_EQ(service.reports[0].code, 0xBu);
  }
  stopPlc();
  // The second exit lets go of the service once more. The withdrawal after it adds the third
  // release, so the count follows the events and is not limited to one for each service.
  EXPECT_EQ(service.releases.load(), 2);
  SysOdExcept::getInstance()->remExceptionInterface(&service);
  EXPECT_EQ(service.releases.load(), 3);
  // Gone: an exception of another thread reaches it no more.
  EVTPARAM_Exception record{0x1234, 0x51, 0, {7, 8, 9}};
  EventParam param{EVT_Exception, PLC_CMPID_EXCEPT, 1, 2, &record};
  // The handler is called directly, because the exit has closed the event and a raise would no
  // longer arrive. This way the test shows that the service itself was forgotten.
  SysOdExcept::handleException(&param);
  std::lock_guard<std::mutex> lock(service.mutex);
  EXPECT_EQ(service.reports.size(), 1u);
}

// Reports of other threads while the bundle hands the service over and
// withdraws it: the reporting function is never replaced under a running
// report, and none reaches a service after its withdrawal returned.
TEST(Exceptions, ServiceChangesWhileOtherThreadsReport) {
  plcrt::Sim::reset();
  RecordingException first;
  RecordingException second;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> raised{0};
  std::thread reporter([&] {
    EVTPARAM_Exception record{0x1234, 0x51, 0, {7, 8, 9}};
    EventParam param{EVT_Exception, PLC_CMPID_EXCEPT, 1, 2, &record};
    // Calls the handler in a tight loop, so a change of service is very likely to fall into a
    // running report. The counter goes up after each report has returned, which the waits below
    // depend on.
    while (!stop.load()) {
      SysOdExcept::handleException(&param);
      raised.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    SysOdExcept::getInstance()->addExceptionInterface(i % 2 == 0 ? &first : &second);
    // One report may already be running when the service changes and still count as the first
    // increment. The second one has certainly begun after the change, so each service gets at
    // least one report before the next exchange.
    const uint64_t seen = raised.load();
    while (raised.load() < seen + 2) std::this_thread::yield();
  }
  // The last round has i = 1999, an odd number, so the second service is the one in place at this
  // point.
  SysOdExcept::getInstance()->remExceptionInterface(&second);
  auto count = [](RecordingException& service) {
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.reports.size();
  };
  // Taken after the withdrawal has returned, when no report may reach a service any more. The 100
  // further reports that follow must leave this sum unchanged.
  const size_t before = count(first) + count(second);
  const uint64_t seen = raised.load();
  while (raised.load() < seen + 100) std::this_thread::yield();
  stop = true;
  reporter.join();
  EXPECT_EQ(count(first) + count(second), before);
  EXPECT_GT(count(first), 0u);
  EXPECT_GT(count(second), 0u);
  // The second service was handed over 1000 times and replaced 999 times, yet it is released once,
  // by its withdrawal. A replacement alone does not call release().
  EXPECT_EQ(second.releases.load(), 1);
  plcrt::Sim::reset();
}

// An exit closes the event once: a second exit without a start in between
// leaves alone an event that another component opened meanwhile, though the
// runtime may have handed it the place of the closed handle.
std::atomic<int> g_otherExceptions{0};
void countOtherException(EventParam*) { g_otherExceptions.fetch_add(1); }

TEST(Exceptions, ASecondExitClosesNoEventOfAnotherComponent) {
  plcrt::Sim::reset();
  SysOdExcept::getInstance()->remExceptionInterface(nullptr);
  SysOdExcept::getInstance()->init();
  SysOdExcept::getInstance()->deinit();
  RTS_RESULT result = ERR_FAILED;
  // Opened between the two exits, when the component's handle is already closed and its place may
  // be given out again. That is the situation in which a handle kept by the component would hit
  // this one.
  RTS_HANDLE other = EventOpen(EVT_Exception, PLC_CMPID_EXCEPT, &result);
  ASSERT_EQ(result, ERR_OK);
  ASSERT_EQ(EventRegisterCallbackFunction(other, &countOtherException, 0), ERR_OK);
  SysOdExcept::getInstance()->deinit();
  EVTPARAM_Exception record{0x1234, 0x51, 0, {7, 8, 9}};
  plcrt::Sim::raise(EVT_Exception, PLC_CMPID_EXCEPT, 1, 2, &record);
  // The foreign callback still receives the event after the second exit, and the unregistration
  // and the close that follow still succeed on its handle.
  EXPECT_EQ(g_otherExceptions.load(), 1);
  EXPECT_EQ(EventUnregisterCallbackFunction(other, &countOtherException), ERR_OK);
  EXPECT_EQ(EventClose(other), ERR_OK);
  plcrt::Sim::reset();
}

TEST(ExceptionsRealTime, AnIecTaskThreadIsNoOtherThread) {
  TempDir dir;
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::RealTime);
  RecordingException service;
  SysOdExcept::getInstance()->addExceptionInterface(&service);
  PlcSystem plc;
  // Reports the start of the framework by hand. Without it the runtime would keep waiting with its
  // boot projects and not reach CH_COMM_CYCLE.
  FrameworkEventHandler().createDlFrameworkEventCallback()(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED,
                                                                1);
  ASSERT_EQ(plc.execute(dir.write("misc/plc.cfg", "[CmpApp]\n")), PLC_S_OK);
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  std::string why;
  ASSERT_EQ(plcrt::Sim::downloadText(appJson("Cell", R"([{"name": "Main", "kind": "cyclic", "interval": 1000,
      "priority": 1, "body": []}])"), "fixture", &why), ERR_OK) << why;
  RTS_RESULT result = ERR_OK;
  APPLICATION* app = AppFindApplicationByName("Cell", &result);
  ASSERT_EQ(AppStartApplication(app), ERR_OK);
  ASSERT_TRUE(eventually([] { return plcrt::Sim::taskCycles("Cell", "Main") > 0; }));
  // The path from the application to its operating system thread: first task, descriptor,
  // scheduler record, handle. Each pointer is asserted before the next step uses it.
  PlcIecTaskDesc* desc = IecTaskGetDesc(IecTaskGetFirst2(app, &result));
  ASSERT_NE(desc, nullptr);
  auto* info = static_cast<PlcSysTaskInfo*>(desc->hSchedTask);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->ulOSHandle, 0u);
  EXPECT_TRUE(SysOdExcept::isPLCTask(info->ulOSHandle));
  // The first exception names the thread of the IEC task and must not be reported. The second
  // names the test's own thread and must be: the single report carries 0x4, the mapping of 0x50,
  // so it is the second one.
  plcrt::Sim::raiseException(info->ulOSHandle, 0x102);
  plcrt::Sim::raiseException(static_cast<RTS_UINTPTR>(pthread_self()), 0x50);
  {
    std::lock_guard<std::mutex> lock(service.mutex);
    ASSERT_EQ(service.reports.size(), 1u);
    EXPECT_EQ(service.reports[0].code, 0x4u);
  }
  // The runtime is stopped and the service taken out before the function ends, because the
  // callback still points to the local recorder.
  EXPECT_EQ(plc.shutdown(), PLC_S_OK);
  SysOdExcept::getInstance()->remExceptionInterface(nullptr);
  plcrt::Sim::reset();
}

// ---- utility component

class UtilityDiagnosisTest : public PlcRuntimeTest {
 protected:
  // The order counts: the base class provides the directory, the message texts are copied into it,
  // and only then are the root path and the service given to the diagnosis. Without a log at the
  // end the tests would have nothing to examine, hence the ASSERT.
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    const std::string root = dir.path() + "/bundle";
    std::filesystem::create_directories(root + "/resources");
    std::filesystem::copy_file(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/plc_sysint_diagnostics_en-US.json",
                               root + "/resources/plc_sysint_diagnostics_en-US.json");
    g_diagnosis.setBundleRootPath(root);
    g_diagnosis.attachDiagnosis(&service);
    ASSERT_NE(g_diagnosis.log(), nullptr);
  }
  void TearDown() override {
    // The runtime stops first, as it may still write diagnoses during its exit. The service is
    // detached only afterwards.
    PlcRuntimeTest::TearDown();
    g_diagnosis.detachDiagnosis(&service);
  }
  // The record also receives plain traces. They are left out here, so a test can demand an exact
  // number of diagnoses.
  std::vector<platform::logsvc::Entry> diagnoses() const {
    std::vector<platform::logsvc::Entry> all;
    for (const auto& entry : record.entries())
      if (entry.kind != platform::logsvc::Entry::trace) all.push_back(entry);
    return all;
  }
  // The service is built from the three members before it. Members are initialised in the order of
  // declaration and destroyed in reverse, so the service has to stay last.
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::PendingService pending;
  platform::logsvc::DiagnosisService service{record, converter, &pending};
};

TEST_F(UtilityDiagnosisTest, LogEntriesBecomeDiagnoses) {
  startPlc();
  struct Case {
    RTS_UI32 cmpId;
    RTS_I32 classId;
    RTS_RESULT errorId;
    RTS_I32 infoId;
    // Depends on the class and sometimes on the info id as well: class 8 gives 0x0A0F0002 with
    // info 3 but 0x0A0E0001 with info 35, and class 4 gives 0x0A0E0002 with info 3 but 0x0A0F0002
    // with info 9.
    uint32_t main;
    uint32_t detailed;
  };
  // For the mapped ranges the detailed code is 0x0C281000 plus the error id, so 0x157 gives
  // 0x0C281157. The rows test the edges: 0x1E, 0x21, 0x59, 0x105 and 0x157 are mapped, while 0x1F,
  // 0x20, 0x5A, 0x106 and 0x158 give 0. Three single ids have codes of their own, and error 0x10
  // with info 4 instead of 3 has none.
  const Case cases[] = {
      {0x10012000u, 2, 0, 0, 0x0A0E0001u, 0},          {PLC_CMPID_APP, 8, 0x10, 3, 0x0A0F0002u, 0x0C281010u},
      {PLC_CMPID_APP, 8, 0x158, 3, 0x0A0F0002u, 0},    {PLC_CMPID_APP, 8, 0x10, 35, 0x0A0E0001u, 0},
      {PLC_CMPID_APP, 4, 0x10, 9, 0x0A0F0002u, 0},     {PLC_CMPID_APP, 4, 0x10, 3, 0x0A0E0002u, 0},
      {0x10012000u, 0x21, 0, 0, 0x0A0A0001u, 0},       {0x10012000u, 8, 0x2000, 3, 0x0A0F0002u, 0x0C281203u},
      // The exception map's bounds and its three single keys.
      {PLC_CMPID_APP, 8, 0x157, 3, 0x0A0F0002u, 0x0C281157u}, {PLC_CMPID_APP, 8, 0x1E, 3, 0x0A0F0002u, 0x0C28101Eu},
      {PLC_CMPID_APP, 8, 0x1F, 3, 0x0A0F0002u, 0},          {PLC_CMPID_APP, 8, 0x20, 3, 0x0A0F0002u, 0},
      {PLC_CMPID_APP, 8, 0x21, 3, 0x0A0F0002u, 0x0C281021u}, {PLC_CMPID_APP, 8, 0x59, 3, 0x0A0F0002u, 0x0C281059u},
      {PLC_CMPID_APP, 8, 0x5A, 3, 0x0A0F0002u, 0},          {PLC_CMPID_APP, 8, 0x105, 3, 0x0A0F0002u, 0x0C281105u},
      {PLC_CMPID_APP, 8, 0x106, 3, 0x0A0F0002u, 0},         {PLC_CMPID_APP, 8, 0x150, 3, 0x0A0F0002u, 0x0C281150u},
      {PLC_CMPID_APP, 8, 0x100D0001, 3, 0x0A0F0002u, 0x0C281201u},
      {PLC_CMPID_APP, 8, 0x1000, 3, 0x0A0F0002u, 0x0C281202u}, {PLC_CMPID_APP, 8, 0x10, 4, 0x0A0F0002u, 0},
  };
  for (const Case& c : cases) {
    record.clear();
    LogAdd(PLC_STD_LOGGER, c.cmpId, c.classId, c.errorId, c.infoId, "<tag> entry %d", 5);
    const auto found = diagnoses();
    ASSERT_EQ(found.size(), 1u) << c.classId << " " << c.infoId;
    EXPECT_EQ(found[0].mainCode, c.main) << c.classId << " " << c.infoId;
    EXPECT_EQ(found[0].detailedCode, c.detailed) << c.classId << " " << c.infoId;
    EXPECT_EQ(found[0].entity, "plc");
  }
  record.clear();
  LogAdd(PLC_STD_LOGGER, 0x10012000u, 2, 0, 0, "<tag> text");
  ASSERT_EQ(diagnoses().size(), 1u);
  // The tag is cut out but the space behind it stays, and the component's name is put in front
  // with a space of its own. This is where the two spaces come from.
  EXPECT_EQ(diagnoses()[0].text, "<cmp_od_util>  text");
  // Tags are the fewest characters between "<" and ">"; a lone "<" stays.
  record.clear();
  LogAdd(PLC_STD_LOGGER, 0x10012000u, 1, 0, 0, "<CmpApp> text <b>here</b>, a < b");
  ASSERT_EQ(diagnoses().size(), 1u);
  EXPECT_EQ(diagnoses()[0].text, "<cmp_od_util>  text here, a < b");
  record.clear();
  LogAdd(PLC_STD_LOGGER, 0x10012000u, 0, 0, 0, "odd");
  // Class 0 is refused: no diagnosis is made and the text goes to the trace together with the
  // result. Class 16 below is traced too, and there the tag in the text is kept.
  EXPECT_TRUE(diagnoses().empty());
  EXPECT_TRUE(journal.contains("PLC Class ID 0x00000000 invalid. rtsResult:0x0000000D  odd"));
  LogAdd(PLC_STD_LOGGER, 0x10012000u, 16, 0, 0, "<x>detail");
  EXPECT_TRUE(journal.contains("PLC Log DEBUG <cmp_od_util> <x>detail"));
}

TEST_F(StaticComponentsTest, TargetIdentAndAdapterKindsWithoutDataLayer) {
  startPlc();
  EVTPARAM_TargetIdent ident{};
  // The version is overwritten whatever it was before, while the serial number needs the data
  // layer. Without one the text already in the record has to stay.
  ident.ulTargetVersion = 0x1;
  strcpy(ident.szSerialNumber, "keep");
  plcrt::Sim::raise(EVT_SysTarget_OverloadTargetIdent, PLC_CMPID_SYSTARGET, 2, 1, &ident);
  EXPECT_EQ(ident.ulTargetVersion, 0x02050A00u);
  EXPECT_STREQ(ident.szSerialNumber, "keep");
  EVTPARAM_TargetIdent wrong{};
  plcrt::Sim::raise(EVT_SysTarget_OverloadTargetIdent, PLC_CMPID_SYSTARGET, 3, 1, &wrong);
  EXPECT_TRUE(journal.contains("Wrong parameter ID (0x0003)"));
  EXPECT_EQ(wrong.ulTargetVersion, 0u);
  EVTPARAM_AdapterInfo loopback{htonl(0x7F000001u), 4, "lo"};
  plcrt::Sim::raise(EVT_SysSocket_GetAdditionalAdapterInfo, PLC_CMPID_SYSSOCKET, 3, 1, &loopback);
  // The adapter's flags come back as they went in, since without the data layer the component
  // learns nothing that could change them.
  EXPECT_EQ(loopback.ulFlags, 4u);
  EXPECT_TRUE(journal.contains("Celix bundle 'plc.nodes' not present."));
  EXPECT_TRUE(journal.contains("Loading bootprojects delayed for "));
  // Boot projects are delayed once per process.
  journal.clear();
  plcrt::Sim::raise(EVT_PrepareLoadBootproject, PLC_CMPID_APP, 1, 1, nullptr);
  EXPECT_FALSE(journal.contains("Celix bundle 'plc.nodes'"));
  EXPECT_FALSE(journal.contains("Loading bootprojects delayed for "));
}

TEST(UtilityComponentBoot, AStartWaitingForTheFrameworkEndsWithTheExit) {
  TempDir dir;
  JournalCapture journal;
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  {
    PlcSystem plc;  // the framework never reports its start
    // The runtime reaches hook 5 before it raises the boot-project event, so
    // the start returns while the boot projects still wait.
    EXPECT_EQ(plc.execute(dir.write("misc/plc.cfg", "[CmpApp]\n")), PLC_S_OK);
    // Shows that the start is really still waiting, so the shutdown below has to end that wait
    // itself in order to return.
    EXPECT_NE(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_COMM_CYCLE));
    EXPECT_EQ(plc.shutdown(), PLC_S_OK);
  }
  // The message belongs to a wait that ran to its end. A wait cut short by the exit does not trace
  // it.
  EXPECT_FALSE(journal.contains("Loading bootprojects delayed for"));
  plcrt::Sim::reset();
}

// ---- retain memory without data layer, settings and files

TEST_F(StaticComponentsTest, NvramSizeSettingsChecks) {
  startPlc();
  PlcRetainMemoryManager* retain = PlcRetainMemoryManager::getInstance();
  struct Case {
    uint32_t size;
    RTS_RESULT result;
    const char* trace;
  };
  // The checks have an order: 1023 breaks the minimum and the alignment, but is answered with 52
  // for the minimum. 1028 is large enough but leaves 4 when divided by 8, hence 54. For 0x80000000
  // only the result is checked, as its row names no trace.
  const Case cases[] = {{1023, 52, "Minimal value for configured NVRAM size is 1024, value entered is 1023"},
                        {1028, 54, "not aligned to 8, value entered is 1028"},
                        {0x80000000u, 2, nullptr},
                        {4096, 0, "Configured NVRAM size changed, new size = 4096 bytes. Reboot necessary!"}};
  for (const Case& c : cases) {
    journal.clear();
    EXPECT_EQ(retain->setPlcNvramSizeToCfgFile(c.size), c.result) << c.size;
    if (c.trace != nullptr) {
      EXPECT_TRUE(journal.contains(c.trace)) << c.size;
    }
  }
  uint32_t size = 0;
  EXPECT_EQ(retain->getPlcNvramSizeFromCfgFile(size), ERR_OK);
  EXPECT_EQ(size, 4096u);
  journal.clear();
  // The same size again is a success but no change, so the hint about a reboot must not appear.
  EXPECT_EQ(retain->setPlcNvramSizeToCfgFile(4096), ERR_OK);
  EXPECT_FALSE(journal.contains("Reboot necessary"));
  // An I/O configuration with the size parameter takes it; one without leaves it.
  IoConfig without(0x1000, 0x80000121u, 8192, 32);
  struct {
    IoConfigConnector* list;
    RTS_I32 count;
  } record{without.connectors, 2};
  EventParam param{EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR, 1, 1, &record};
  EXPECT_EQ(retain->eventPrepareUpdateConfiguration(&param), ERR_OK);
  EXPECT_EQ(retain->getPlcNvramSizeFromCfgFile(size), ERR_OK);
  EXPECT_EQ(size, 4096u);
  IoConfig with(0x1000, 0x80000120u, 8192, 32);
  // Only the list is exchanged. The event still points to the same record, and the count of two
  // connectors stays right.
  record.list = with.connectors;
  EXPECT_EQ(retain->eventPrepareUpdateConfiguration(&param), ERR_OK);
  EXPECT_EQ(retain->getPlcNvramSizeFromCfgFile(size), ERR_OK);
  EXPECT_EQ(size, 8192u);
  // The size taken is the one configured now: setting it again writes nothing.
  journal.clear();
  EXPECT_EQ(retain->setPlcNvramSizeToCfgFile(8192), ERR_OK);
  EXPECT_FALSE(journal.contains("Reboot necessary"));
  std::string cfg;
  // Reading up to a zero character, which a text file does not contain, fetches the whole file in
  // one call. The size 8192 is stored in hexadecimal, so the search is for 0x2000.
  std::getline(std::ifstream(dir.path() + "/misc/plc.cfg"), cfg, '\0');
  EXPECT_NE(cfg.find("0x2000"), std::string::npos) << cfg;
}

// Without an area the save writes no bytes, which the runtime refuses: the
// write's result is returned and, the image going through a temporary file,
// the previous image stays whole. The restore reads no bytes either.
TEST_F(StaticComponentsTest, SaveWithoutAreaKeepsTheImageFile) {
  startPlc();
  const std::string image = dir.write("misc/RetainMemory.ret", "previous image");
  EXPECT_EQ(SysOdRetainMemorySave(), ERR_PARAMETER);
  EXPECT_FALSE(std::filesystem::exists(image + ".tmp"));
  EXPECT_EQ(SysOdRetainMemoryRestore(), ERR_PARAMETER);
  std::string text;
  std::getline(std::ifstream(image), text, '\0');
  EXPECT_EQ(text, "previous image");
  // No image file: the open's result.
  std::filesystem::remove(image);
  // Which code the failed open gives is left to the runtime, so the test asks only that it is no
  // success.
  EXPECT_NE(SysOdRetainMemoryRestore(), ERR_OK);
}

// Keys beyond a shorter registration stay, and so do boot applications
// beyond the taken-over list.
TEST_F(StaticComponentsTest, AppsForRebootKeepKeysBeyondTheCount) {
  startPlc();
  const char* three[] = {"A", "B", "C"};
  const char* one[] = {"Z"};
  // Reads one key and hands back both the result and the value. ERR_FAILED is how the tests
  // recognise a missing key. The length is set anew on each call, because the runtime takes it by
  // pointer and may change it.
  auto setting = [](const char* section, const std::string& key, std::string& out) {
    char value[64] = {};
    RTS_I32 length = sizeof(value);
    const RTS_RESULT r = SettgGetStringValue(section, key.c_str(), value, &length, "", 0);
    out = value;
    return r;
  };
  std::string value;
  EXPECT_EQ(SysOdRetainAppsForRebootRegister(nullptr, 1), ERR_PARAMETER);
  // A count of 0 is accepted and writes nothing, so the first key is still missing afterwards. A
  // null list is refused even though its count is 1.
  EXPECT_EQ(SysOdRetainAppsForRebootRegister(three, 0), ERR_OK);
  EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore.1", value), ERR_FAILED);
  // A missing name ends the registration there.
  const char* withNull[] = {"N1", nullptr, "N3"};
  EXPECT_EQ(SysOdRetainAppsForRebootRegister(withNull, 3), ERR_PARAMETER);
  EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore.1", value), ERR_OK);
  EXPECT_EQ(value, "N1");
  EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore.2", value), ERR_FAILED);
  // The third name was a valid one, but the registration ended at the null before it, so its key
  // must not exist.
  EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore.3", value), ERR_FAILED);

  EXPECT_EQ(SysOdRetainAppsForRebootRegister(three, 3), ERR_OK);
  EXPECT_EQ(SysOdRetainAppsForRebootRegister(one, 1), ERR_OK);
  // Registering one name after three replaces the first key alone: A, B, C becomes Z, B, C.
  const char* registered[] = {"Z", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore." + std::to_string(i + 1), value), ERR_OK);
    EXPECT_EQ(value, registered[i]);
  }

  // The take-over at the next start: all three keys, the fourth boot
  // application keeps what it held.
  for (int k = 1; k <= 4; ++k) {
    // The numbering of the keys starts at 1, for the boot list as well as for the registered
    // names.
    const std::string key = "Application." + std::to_string(k);
    const std::string old = "Old" + std::to_string(k);
    SettgSetStringValue("CmpApp", key.c_str(), old.c_str(), static_cast<RTS_I32>(old.size()));
  }
  PlcRetainMemoryManager* retain = PlcRetainMemoryManager::getInstance();
  // Copies the registered names over the boot list: Old1, Old2 and Old3 become Z, B and C, and
  // Old4 has no counterpart.
  EXPECT_EQ(retain->restoreBootprojectSettings(), ERR_OK);
  // The take-over requests the restore that the next CH_INIT_COMM carries out.
  journal.clear();
  retain->checkIfRestoreIsRequested();
  EXPECT_TRUE(journal.contains("Successfully performed 'reset cold'"));
  const char* boot[] = {"Z", "B", "C", "Old4"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(setting("CmpApp", "Application." + std::to_string(k + 1), value), ERR_OK);
    EXPECT_EQ(value, boot[k]);
  }
  // The registered keys are removed once they are taken over, so the next start does not apply
  // them a second time. The call after this loop relies on that and changes nothing.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(setting("sys_od_retain_mgr", "AppToRestore." + std::to_string(i), value), ERR_FAILED) << i;
  // No registration: nothing changes.
  EXPECT_EQ(retain->restoreBootprojectSettings(), ERR_OK);
  EXPECT_EQ(setting("CmpApp", "Application.4", value), ERR_OK);
  EXPECT_EQ(value, "Old4");
}

// Application names up to the runtime's 80 characters reach the boot list
// whole and in order: a 61-byte read would cut the longer ones (or end the
// list at them), so the next start would miss those applications.
TEST_F(StaticComponentsTest, AppsForRebootKeepLongNamesWhole) {
  startPlc();
  struct NameCase {
    size_t length;
    bool cutByA61ByteRead;
  };
  // A buffer of 61 bytes holds 60 characters and the terminating zero, so 60 is the longest name
  // that survives such a read and 61 the first that does not.
  const NameCase cases[] = {{1, false}, {60, false}, {61, true}, {80, true}};
  std::vector<std::string> names;
  std::vector<const char*> pointers;
  // Fills up with the letter a and ends in a digit, so each name has exactly the wanted length and
  // still differs from the others.
  for (const auto& c : cases) names.push_back(std::string(c.length - 1, 'a') + std::to_string(names.size() % 10));
  // A short name behind the long ones: it goes missing if the take-over ends the list at a name it
  // cannot read.
  names.push_back("After");
  // The pointers are taken after the list of names is complete. Adding a name could move the
  // strings and leave earlier pointers invalid.
  for (const auto& n : names) pointers.push_back(n.c_str());
  ASSERT_EQ(SysOdRetainAppsForRebootRegister(pointers.data(), static_cast<uint32_t>(pointers.size())), ERR_OK);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Deliberately too small, to show that the chosen lengths do reach the limit: the runtime has
    // to answer ERR_BUFFERSIZE for exactly the names marked in the table.
    char value[61] = {};
    RTS_I32 length = sizeof(value);
    const std::string key = "AppToRestore." + std::to_string(i + 1);
    const RTS_RESULT small = SettgGetStringValue("sys_od_retain_mgr", key.c_str(), value, &length, "", 0);
    EXPECT_EQ(small == ERR_BUFFERSIZE, cases[i].cutByA61ByteRead) << cases[i].length;
  }
  PlcRetainMemoryManager* retain = PlcRetainMemoryManager::getInstance();
  ASSERT_EQ(retain->restoreBootprojectSettings(), ERR_OK);
  for (size_t k = 1; k <= names.size(); ++k) {
    char value[128] = {};
    RTS_I32 length = sizeof(value);
    const std::string key = "Application." + std::to_string(k);
    EXPECT_EQ(SettgGetStringValue("CmpApp", key.c_str(), value, &length, "", 0), ERR_OK) << key;
    // The names must come back complete and in the order of registration, now read with a buffer
    // that is large enough for each of them.
    EXPECT_EQ(std::string(value), names[k - 1]) << key;
    length = sizeof(value);
    const std::string taken = "AppToRestore." + std::to_string(k);
    EXPECT_EQ(SettgGetStringValue("sys_od_retain_mgr", taken.c_str(), value, &length, "", 0), ERR_FAILED) << taken;
  }
}

TEST_F(StaticComponentsTest, MarkerRequestsOneColdResetAndRestore) {
  startPlc();
  download(appJson("Stopped"));
  download(appJson("Running"));
  RTS_RESULT result = ERR_OK;
  APPLICATION* running = AppFindApplicationByName("Running", &result);
  ASSERT_EQ(AppStartApplication(running), ERR_OK);
  // The file is empty, as its existence alone is the request. It is deleted when the request is
  // carried out, so the next call finds none.
  dir.write("misc/plc.restore.marker", "");
  // Gives "Stopped" a file the runtime cannot accept, while "Running" has none at all. One call
  // thus covers a refused file and a missing one.
  dir.write("misc/Stopped.ret", "not a retain file");
  PlcRetainMemoryManager* retain = PlcRetainMemoryManager::getInstance();
  // The cold reset stops both; the foreign file of "Stopped" is refused by the runtime.
  const RTS_RESULT restored = retain->checkIfRestoreIsRequested();
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/misc/plc.restore.marker"));
  EXPECT_TRUE(journal.contains("Request from Backup & Restore functionality: Restoring retain data on reboot ... "));
  EXPECT_TRUE(journal.contains("Successfully deleted marker file 'plc.restore.marker'"));
  EXPECT_TRUE(journal.contains("Successfully performed 'reset cold'"));
  EXPECT_TRUE(journal.contains("No retain file for application [Running] available"));
  // The result and the trace have to agree: an error is returned exactly when the refusal for
  // "Stopped" was traced.
  EXPECT_EQ(restored != ERR_OK, journal.contains("Error occured restoring retains for application [Stopped]."));
  // The request is carried out once.
  journal.clear();
  retain->checkIfRestoreIsRequested();
  EXPECT_FALSE(journal.contains("reset cold"));
  // Without the foreign file, "Stopped" counts as an application with no retain file in the next
  // part, and the denied "Running" is the only source of an error.
  std::filesystem::remove(dir.path() + "/misc/Stopped.ret");

  // An application not in stop: 39, the others are still visited.
  ASSERT_EQ(AppStartApplication(running), ERR_OK);
  journal.clear();
  EXPECT_EQ(retain->restoreRetainDataOfApps(), ERR_OPERATION_DENIED);
  EXPECT_TRUE(journal.contains("Restore retains for application [Running] not possible, application must be in STOP!"));
  EXPECT_TRUE(journal.contains("No retain file for application [Stopped] available"));

  // No marker and no request: the size query's result, nothing else.
  journal.clear();
  EXPECT_NE(retain->checkIfRestoreIsRequested(), ERR_OK);
  EXPECT_FALSE(journal.contains("reset cold"));
}

// ---- retain memory with the data layer's retain emulation

class RetainEmulationTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    startSystem();
    // Tries out a small shared-retain memory before the tests run. The data layer answers
    // DL_UNSUPPORTED where it has no such memories, and the tests are then skipped instead of
    // failing.
    std::shared_ptr<comm::datalayer::IMemoryOwner> probe;
    const DlResult result = system->factory()->createMemorySync(probe, "plc/test/probe", provider, 64,
                                                                 comm::datalayer::MemoryType::SharedRetain);
    if (result == static_cast<uint32_t>(comm::datalayer::DL_UNSUPPORTED))
      GTEST_SKIP() << "the data layer has no retain memory yet (shared-retain memories answer DL_UNSUPPORTED)";
    if (probe) system->factory()->deleteMemorySync(probe);
  }
  void TearDown() override {
    // The runtime stops first because it uses the memory. Then the component forgets the provider
    // and the factory, and only after that are these destroyed. The null checks are needed since
    // TearDown also runs when SetUp was left early.
    PlcRuntimeTest::TearDown();
    auto* retain = PlcRetainMemoryManager::getInstance();
    retain->setDataLayerProvider(nullptr);
    retain->setDataLayerFactory(nullptr);
    if (provider != nullptr) provider->stop();
    delete provider;
    if (system) system->stop(false);
  }
  // A data-layer system on the test's base directory and a provider. The
  // start pause is left out, so it waits until the retain service's chunk
  // nodes answer: a shared retain memory is made through them, and before
  // their registration reaches the broker the creation fails (more often
  // the busier the machine).
  void startSystem() {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Set before the system is created, so that its persistent data ends up in the test's own
    // directory. A second system on the same directory then finds the chunks of the first.
    testing_support::setPersistenceFolder(dir.path() + "/dl", dir.path() + "/shared");
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path() + "/dl", options);
    system->start(true);
    provider = system->factory()->createProvider("ipc://");
    ASSERT_NE(provider, nullptr);
    provider->start();
    comm::datalayer::IClient* intern = system->factory()->createClient3("intern");
    ASSERT_TRUE(eventually([&] {
      Variant chunks;
      return intern->readSync("datalayer/retain/chunks", &chunks, "") == comm::datalayer::DL_OK;
    }));
  }
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  // Owned by the test through a plain pointer. It is set back to null after a deletion in the
  // middle of a test, so TearDown does not delete it twice.
  comm::datalayer::IProvider* provider = nullptr;
};

TEST_F(RetainEmulationTest, ChunkIsCreatedTakenOverAndResized) {
  auto* retain = PlcRetainMemoryManager::getInstance();
  // Factory and provider have to be in place before the start, since that is when the component
  // attaches its memory. Set later, they would leave this start without NVRAM.
  retain->setDataLayerFactory(system->factory());
  retain->setDataLayerProvider(provider);
  startPlc();
  ASSERT_EQ(retainSize(), 65536u);
  EXPECT_EQ(RetainSize(), 65536u);
  EXPECT_TRUE(journal.contains("Retain size changed, restore of Retain Data needed"));
  uint32_t magic = 0;
  // Copied out byte by byte, because the area is raw memory and not an object of that type.
  memcpy(&magic, retainAddress(), 4);
  EXPECT_EQ(magic, RETAIN_HEADER_MAGIC);
  // Byte 100 lies behind the 24-byte header, so the test value does not damage the header that the
  // next start examines.
  retainAddress()[100] = 0x5A;
  EXPECT_EQ(SysOdRetainMemorySave(), ERR_OK);
  stopPlc();
  journal.clear();
  started = false;
  startPlc();
  // The value survived the restart and no initialisation was traced, so the chunk was taken over
  // as it was.
  EXPECT_EQ(retainAddress()[100], 0x5A);
  EXPECT_FALSE(journal.contains("Retain chunk initialized"));
  // A changed size takes effect at the next start with the same settings
  // file (startPlc would write a fresh one).
  EXPECT_EQ(retain->setPlcNvramSizeToCfgFile(4096), ERR_OK);
  stopPlc();
  journal.clear();
  ASSERT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_S_OK);
  started = true;
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  EXPECT_EQ(retainSize(), 4096u);
  EXPECT_TRUE(journal.contains("Retain size changed, restore of Retain Data needed"));
  // The saved image is of another size and is refused.
  EXPECT_EQ(SysOdRetainMemoryRestore(), ERR_SIZE_MISMATCH);
}

TEST_F(RetainEmulationTest, ChunkSurvivesANewDataLayerSystemOnTheSameBaseDirectory) {
  auto* retain = PlcRetainMemoryManager::getInstance();
  retain->setDataLayerFactory(system->factory());
  retain->setDataLayerProvider(provider);
  startPlc();
  ASSERT_EQ(retainSize(), 65536u);
  retainAddress()[100] = 0xA5;
  // The last byte of the area, so that the check after the restart covers its full length and not
  // just the beginning.
  retainAddress()[65535] = 0x3C;
  stopPlc();
  // The same order as in TearDown: the component lets go first, then the provider ends, then the
  // system. No one is left with a pointer to something already destroyed.
  retain->setDataLayerProvider(nullptr);
  retain->setDataLayerFactory(nullptr);
  provider->stop();
  delete provider;
  provider = nullptr;
  system->stop(false);
  system.reset();
  // Only the data layer keeps the image: no saved retain file helps.
  std::vector<std::filesystem::path> saved;
  // The files are collected first and removed after the loop, as deleting entries during the
  // iteration may disturb it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.path().filename() == "RetainMemory.ret") saved.push_back(entry.path());
  for (const auto& path : saved) std::filesystem::remove(path);

  startSystem();
  retain->setDataLayerFactory(system->factory());
  retain->setDataLayerProvider(provider);
  journal.clear();
  ASSERT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_S_OK);
  started = true;
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  ASSERT_EQ(retainSize(), 65536u);
  EXPECT_EQ(retainAddress()[100], 0xA5);
  EXPECT_EQ(retainAddress()[65535], 0x3C);
  // A fresh chunk would also have 65536 bytes, so the size alone proves nothing. The two bytes and
  // the missing messages show that the old content is back.
  EXPECT_FALSE(journal.contains("Retain chunk initialized"));
  EXPECT_FALSE(journal.contains("Retain size changed, restore of Retain Data needed"));
}

// The same against the small retain memory of the fixture.
class RetainChunksTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.readyWaitMs = 2000;
    options.providerOptions.ackWaitMs = 2000;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path() + "/dl", options);
    system->start(true);
    chunks = std::make_unique<RetainChunks>(system->factory());
    provider = system->factory()->createProvider("ipc://");
    ASSERT_NE(provider, nullptr);
    // The chunk object answers as a node at the address the component reads at its start. It is
    // registered before the provider starts, so it is known once the runtime asks for it.
    ASSERT_EQ(provider->registerNode("datalayer/retain/chunks/plc/admin/retain", chunks.get()),
              comm::datalayer::DL_OK);
    ASSERT_EQ(provider->start(), comm::datalayer::DL_OK);
    auto* retain = PlcRetainMemoryManager::getInstance();
    // The same object also serves as the factory, so the memories the component creates are the
    // ones the node reports and the test can look up by name.
    retain->setDataLayerFactory(chunks.get());
    retain->setDataLayerProvider(provider);
  }
  void TearDown() override {
    PlcRuntimeTest::TearDown();
    auto* retain = PlcRetainMemoryManager::getInstance();
    retain->setDataLayerProvider(nullptr);
    retain->setDataLayerFactory(nullptr);
    if (provider != nullptr) provider->stop();
    delete provider;
    if (system) system->stop(false);
  }
  // Keeps the runtime's settings file of the first start.
  void restart() {
    stopPlc();
    // Cleared between the stop and the start, so the checks after a restart see only the records
    // of the new start.
    journal.clear();
    ASSERT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_S_OK);
    started = true;
    ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  }
  // The chunks are built on the system's factory and are therefore declared after the system,
  // which lets them be destroyed before it. The provider refers to the chunks and is already
  // deleted in TearDown.
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<RetainChunks> chunks;
  comm::datalayer::IProvider* provider = nullptr;
};

TEST_F(RetainChunksTest, ChunkIsCreatedTakenOverResizedAndItsImageSaved) {
  auto* retain = PlcRetainMemoryManager::getInstance();
  startPlc();
  if (retainSize() == 0 && journal.contains("Failed to read node"))
    GTEST_SKIP() << "the chunk node cannot be served here";
  ASSERT_EQ(retainSize(), 65536u);
  // No chunk yet: its node cannot be read, which is traced as such.
  EXPECT_TRUE(journal.contains(
      "Failed to read node 'datalayer/retain/chunks/plc/admin/retain' result = DL_INVALID_ADDRESS"));
  EXPECT_EQ(RetainSize(), 65536u);
  EXPECT_TRUE(journal.contains("Retain chunk initialized"));
  EXPECT_TRUE(journal.contains("Successfully performed 'reset cold'"));
  uint32_t header[2] = {};
  memcpy(header, retainAddress(), sizeof(header));
  EXPECT_EQ(header[0], RETAIN_HEADER_MAGIC);
  // The second header word is the size of the usable part: 65536 bytes less the 24 of the header,
  // which makes 65512.
  EXPECT_EQ(header[1], 65536u - 24u);

  // The image: saved through a temporary file, refused when its size differs.
  retainAddress()[100] = 0x5A;
  EXPECT_EQ(SysOdRetainMemorySave(), ERR_OK);
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/misc/RetainMemory.ret"), 65536u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/misc/RetainMemory.ret.tmp"));
  // Changed after the save, so the 0x5A that returns can only come from the image file.
  retainAddress()[100] = 0;
  EXPECT_EQ(SysOdRetainMemoryRestore(), ERR_OK);
  EXPECT_EQ(retainAddress()[100], 0x5A);
  // Five bytes instead of 65536. The restore has to notice the difference before it copies, so the
  // 1 written next must still be there afterwards.
  dir.write("misc/RetainMemory.ret", "short");
  retainAddress()[100] = 1;
  EXPECT_EQ(SysOdRetainMemoryRestore(), ERR_SIZE_MISMATCH);
  EXPECT_EQ(retainAddress()[100], 1);

  // Same size at the next start: taken over, no restore.
  restart();
  // The image file still holds the short text, so the 1 can only come from the chunk itself.
  EXPECT_EQ(retainAddress()[100], 1);
  EXPECT_FALSE(journal.contains("Failed to read node"));
  EXPECT_TRUE(journal.contains("Succeeded to read node 'datalayer/retain/chunks/plc/admin/retain', address = "
                               "plc/admin/retain, size = 65536"));
  EXPECT_FALSE(journal.contains("Retain chunk initialized"));
  EXPECT_FALSE(journal.contains("restore of Retain Data needed"));

  // Another size: the old chunk goes, a new one is made and a restore requested.
  EXPECT_EQ(retain->setPlcNvramSizeToCfgFile(4096), ERR_OK);
  restart();
  EXPECT_EQ(retainSize(), 4096u);
  EXPECT_TRUE(journal.contains("Free retain chunk 'datalayer/retain/chunks/plc/admin/retain' done"));
  EXPECT_TRUE(journal.contains("Retain size changed, restore of Retain Data needed"));
  // The chunk is looked up anew, because the resize replaced the old one. Its size has to match
  // what the runtime was told.
  ASSERT_NE(chunks->chunk("plc/admin/retain"), nullptr);
  EXPECT_EQ(chunks->chunk("plc/admin/retain")->size(), 4096u);
}

// A settings file may name a size below the area's 24-byte header (only
// the exported setter refuses sizes below 1024): the chunk is attached, but
// the header, which would run past its end, is not written.
TEST_F(RetainChunksTest, ASizeBelowTheHeaderIsAttachedButNotInitialised) {
  startPlc();
  if (retainSize() == 0 && journal.contains("Failed to read node"))
    GTEST_SKIP() << "the chunk node cannot be served here";
  // Writes the setting directly and so goes around the setter with its minimum of 1024. The size
  // 16 reaches the component at the restart.
  ASSERT_EQ(SettgSetIntValue("sys_od_retain_mgr", "PLC.NVRAM.Size", 16, 16), ERR_OK);
  restart();
  ASSERT_EQ(retainSize(), 16u);
  EXPECT_TRUE(journal.contains("Invalid parameters"));
  uint32_t magic = 0;
  memcpy(&magic, retainAddress(), sizeof(magic));
  // The missing magic number shows that no part of the header was written, not even the first
  // word, which would have fitted into the 16 bytes.
  EXPECT_NE(magic, RETAIN_HEADER_MAGIC);
  ASSERT_NE(chunks->chunk("plc/admin/retain"), nullptr);
  EXPECT_EQ(chunks->chunk("plc/admin/retain")->size(), 16u);
}

// The memory is made through the factory: a provider left set while the
// factory service has gone must not be taken as enough to attach.
TEST_F(RetainChunksTest, AProviderWithoutFactoryAttachesNothing) {
  auto* retain = PlcRetainMemoryManager::getInstance();
  // SetUp has set both, so only the factory is withdrawn here and the provider stays. The attach
  // is then called directly, without a started runtime.
  retain->setDataLayerFactory(nullptr);
  journal.clear();
  // The same 16 that the runtime's log names as the result when a start finds no data layer at
  // all.
  EXPECT_EQ(retain->attachRetainMemory(), 16u);
  EXPECT_TRUE(journal.contains("data layer provider not available"));
  EVTPARAM_RetainSRAM sram{};
  // Parameter id and version stay 0, and the method still answers ERR_OK. Called directly, it
  // needs just the pointer to the record, whereas a raised event with id 0 is turned away.
  EventParam param{};
  param.pParameter = &sram;
  EXPECT_EQ(retain->eventRetainGetSRAM(&param), ERR_OK);
  EXPECT_EQ(sram.pMappedAddress, nullptr);
  EXPECT_EQ(sram.ulSize, 0u);
}

}  // namespace
}  // namespace plc::system::test
