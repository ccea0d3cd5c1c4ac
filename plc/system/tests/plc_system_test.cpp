// The PLC system object: start of the runtime, loading of runtime
// components by policy, stop, version, names of results and statuses and
// the C functions.

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "platform/logsvc/log_services.h"
#include "plc/system/plc_system.h"
#include "plc/system/rt_trace.h"
#include "plcrt/sim.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::system::test {
namespace {

TEST_F(PlcRuntimeTest, ExecuteStartsTheRuntimeWithItsStaticComponentsInOrder) {
  startPlc();
  // The directory for loadable components is derived from the configuration's path: the end
  // "/misc/plc.cfg" is cut off and "/cds_cmp/" put in its place.
  EXPECT_EQ(plcrt::Sim::dynamicComponentPath(), dir.path() + "/cds_cmp/");
  std::vector<std::string> statics;
  for (const auto& component : plcrt::Sim::components())
    if (component.isStatic) statics.push_back(component.name);
  // The whole list is compared, so the order of registration counts as well as the names.
  EXPECT_EQ(statics, (std::vector<std::string>{"cmp_od_util", "cmp_od_ext_pou", "sys_od_identity_mgr",
                                               "sys_oda_utilities", "sys_od_except", "sys_od_retain_mgr",
                                               "sys_od_task_mgr", "cmp_cx_sched_state_mgr"}));
  bool exported = false;
  // This function is offered to other components and not to IEC programs: its flag is 0, where the
  // externals that programs call have 1. The component id ties it to its owner.
  for (const auto& api : plcrt::Sim::apis())
    if (api.name == "CmpCxSchedStateCheckSchedState" && api.flag == 0 && api.cmpId == CMP_CX_SCHED_STATE_MGR_ID)
      exported = true;
  EXPECT_TRUE(exported);
  EXPECT_TRUE(plc->active());
  // A second execute while the start thread has not been joined.
  journal.clear();
  EXPECT_EQ(plc->execute(dir.path() + "/misc/plc.cfg"), PLC_E_ALREADY_EXISTS);
  // The refusal is told by the status alone and leaves no message.
  EXPECT_TRUE(journal.messages().empty());
  stopPlc();
  EXPECT_FALSE(plc->active());
  // After the stop the runtime stands at no hook, which is its state before a start.
  EXPECT_EQ(CMGetCurrentHook(), 0u);
}

TEST_F(PlcRuntimeTest, ConfigurationPathWithoutMiscGivesTheWholePathAndCdsCmp) {
  const std::string config = dir.write("plc.cfg", "[CmpApp]\n");
  ASSERT_EQ(plc->execute(config), PLC_S_OK);
  // The test called execute itself instead of startPlc, so it has to note for the fixture that the
  // PLC runs.
  started = true;
  // Without a misc directory nothing is cut off and no separator is added: "/d/plc.cfg" gives
  // "/d/plc.cfgcds_cmp/".
  EXPECT_EQ(plcrt::Sim::dynamicComponentPath(), config + "cds_cmp/");
}

TEST_F(PlcRuntimeTest, ExecuteRefusesBadArgumentsAndEndsWhenTheRuntimeDoesNotStart) {
  EXPECT_EQ(plc->execute(""), PLC_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(journal.contains("Invalid path of configuration file (empty path)"));
  // Any address other than null will do here. It does not point to a real table, so execute has to
  // refuse before it reads from it.
  const auto* table = reinterpret_cast<const PersistenceHelperItf*>(&journal);
  EXPECT_EQ(plc->execute("/x/plc.cfg", "", table), PLC_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(journal.contains("Load configuration is not supported here"));
  // An unreadable configuration: the runtime refuses, execute does not wait for ever.
  EXPECT_EQ(plc->execute(dir.path() + "/missing/plc.cfg"), PLC_E_SUBSYSTEM);
  EXPECT_TRUE(journal.contains("on start of plc"));
  // A failed start leaves no running PLC, and the shutdown reports this instead of success.
  EXPECT_EQ(plc->shutdown(), PLC_E_SUBSYSTEM);
  // Destroyed without shutdown after a start: the start thread is joined.
  {
    PlcSystem other;
    EXPECT_EQ(other.execute(dir.path() + "/missing/plc.cfg"), PLC_E_SUBSYSTEM);
  }
}

// A static component whose hook 5 holds the start-up until released: the
// runtime has reached hook 5, so execute returns while the start thread
// still runs.
std::atomic<bool> g_release{false};
// Blocks in the one hook and returns at once from the others, so the rest of the start runs as
// usual. The flag is shared by the whole process and is not set back.
RTS_RESULT blockerHook(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  while (hook == CH_INIT_TASKS && !g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ERR_OK;
}
RTS_RESULT blockerEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x2000BEEFu;
  // The runtime learns of the hook function through this record, which the entry function has to
  // fill.
  entry->pfHookFunction = &blockerHook;
  return ERR_OK;
}

TEST_F(PlcRuntimeTest, ASecondExecuteWhileTheStartThreadRunsKeepsItsPath) {
  // Registered before execute, because the start has to find the component in order to be held by
  // it.
  PlcRegisterStaticComponent("blocker", &blockerEntry);
  EXPECT_EQ(plc->execute(dir.write("misc/plc.cfg", "[CmpApp]\n")), PLC_S_OK);
  started = true;
  // Confirms that the start thread is held in the blocker, which is the state the second execute
  // has to meet.
  EXPECT_EQ(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_INIT_TASKS));
  // The start thread still runs on the stored path: a second execute must
  // not replace it under the thread.
  journal.clear();
  // This path differs from the first, so a replacement would show in the component directory
  // checked at the end.
  EXPECT_EQ(plc->execute(dir.write("misc/other/plc.cfg", "[CmpApp]\n")), PLC_E_ALREADY_EXISTS);
  EXPECT_TRUE(journal.messages().empty());
  // Must come before the test ends, as the start thread does not leave the hook without it.
  g_release = true;
  EXPECT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  // The directory still follows from the first configuration, "misc/plc.cfg".
  EXPECT_EQ(plcrt::Sim::dynamicComponentPath(), dir.path() + "/cds_cmp/");
}

TEST_F(PlcRuntimeTest, SerialNumberIsHandedOverBeforeTheStartWhenKnown) {
  // No data layer: the serial number stays empty and is not handed over.
  startPlc();
  EXPECT_EQ(plcrt::Sim::serialNumber(), "");
  // The text is searched up to the opening quote, so a message with any number in it would be
  // found.
  EXPECT_FALSE(journal.contains("serial number '"));
}

TEST_F(PlcRuntimeTest, RegisterCmpLoadsAToyComponentWithEachPolicy) {
  startPlc();
  // The directory and the file name are passed apart, since the policy decides whether the two are
  // joined for loading.
  const std::string path = std::filesystem::path(testing_support::buildPath(PLC_SYSINT_TOY_COMPONENT)).parent_path();
  const std::string library = PLC_SYSINT_TOY_COMPONENT_NAME;
  EXPECT_EQ(plc->registerCmp("toy0", path, library, REGISTER_CMP_POLICY_FULL_NAME), PLC_S_OK);
  // Removed at once, so the name is free again and the component does not stay registered for the
  // next policies.
  EXPECT_EQ(plc->unregisterCmp("toy0"), PLC_S_OK);
  EXPECT_EQ(plc->registerCmp("toy1", path, library, REGISTER_CMP_POLICY_BARE_IF_FULL_LOADED), PLC_S_OK);
  EXPECT_EQ(plc->registerCmp("toy2", path, library, REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED), PLC_S_OK);
  // The component "toy2" is still registered, so the same name is refused by the runtime, whatever
  // the policy.
  EXPECT_EQ(plc->registerCmp("toy2", path, library, REGISTER_CMP_POLICY_FULL_NAME), PLC_E_SUBSYSTEM);
  EXPECT_TRUE(journal.contains("while loading component 'toy2'"));
  // 7 is no policy. No load name is chosen for it, and the registration fails in the runtime.
  EXPECT_EQ(plc->registerCmp("toy3", path, library, static_cast<RegisterCmpPolicy>(7)), PLC_E_SUBSYSTEM);
  EXPECT_EQ(plc->unregisterCmp("nobody"), PLC_E_SUBSYSTEM);
  EXPECT_TRUE(journal.contains("while determine handle of component 'nobody'"));
  struct Case {
    const char* component;
    const char* path;
    const char* library;
    const char* text;
  };
  // The arguments are checked in order: with all three empty the component name is reported, then
  // the path, then the library.
  for (const Case& c : {Case{"", "", "", "Invalid component name (empty name)"},
                        Case{"x", "", "lib.so", "Invalid path of shared library (empty path)"},
                        Case{"x", "/p", "", "Invalid name of shared library (empty name)"}}) {
    EXPECT_EQ(plc->registerCmp(c.component, c.path, c.library, REGISTER_CMP_POLICY_FULL_NAME), PLC_E_INVALID_ARGUMENTS);
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  // An empty name is refused as an argument. The unknown name "nobody" above got as far as the
  // runtime and has another status.
  EXPECT_EQ(plc->unregisterCmp(""), PLC_E_INVALID_ARGUMENTS);
}

TEST(PlcSystem, LoadNameFollowsThePolicyAndWhatIsLoaded) {
  const std::string path = std::filesystem::path(testing_support::buildPath(PLC_SYSINT_TOY_COMPONENT)).parent_path();
  const std::string library = PLC_SYSINT_TOY_COMPONENT_NAME;
  const std::string full = path + "/" + library;
  // The second argument is what the name holds before the call. It shows whether a policy sets the
  // name, adds to it or leaves it alone.
  auto name = [&](RegisterCmpPolicy policy, std::string start = "") {
    getSharedLibLoadName(path, library, policy, start);
    return start;
  };
  // As long as the library is not loaded, all three policies give the full path.
  EXPECT_EQ(name(REGISTER_CMP_POLICY_FULL_NAME), full);
  EXPECT_EQ(name(REGISTER_CMP_POLICY_BARE_IF_FULL_LOADED), full);
  EXPECT_EQ(name(REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED), full);
  // An unknown policy leaves the name as it was.
  EXPECT_EQ(name(static_cast<RegisterCmpPolicy>(3), "kept"), "kept");
  // Loads the library under its full path, which changes the answer of the two policies that look
  // at what is loaded.
  void* loaded = dlopen(full.c_str(), RTLD_NOW);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(name(REGISTER_CMP_POLICY_FULL_NAME), full);
  // The bare name replaces the former content; it is not appended to "prefix".
  EXPECT_EQ(name(REGISTER_CMP_POLICY_BARE_IF_FULL_LOADED, "prefix"), library);
  EXPECT_EQ(name(REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED), library);
  dlclose(loaded);
}

TEST(PlcSystem, VersionStatusTextsAndResultNames) {
  PlcSystem system;
  Version version;
  EXPECT_EQ(system.getPlcSystemVersion(version), PLC_S_OK);
  EXPECT_EQ(version.number, 0x0305143Du);
  EXPECT_EQ(version.text, "3.5.20.61");
  // The number holds one part per byte: 3, 5, 20 and 61 are 0x03, 0x05, 0x14 and 0x3D, together
  // 0x0305143D.
  EXPECT_EQ((version.major << 24) | (version.minor << 16) | (version.patch << 8) | version.build, version.number);
  struct Case {
    uint32_t code;
    const char* name;
  };
  // The cases cover names from several ranges, the gaps between them such as 0x26 and 0x0700, the
  // last named code 0xFFFF and a code beyond 16 bits.
  for (const Case& c : {Case{0, "ERR_OK"}, Case{0x11, "ERR_NOMEMORY"}, Case{0x07, "MONITORING_ERR_NO_CONSISTENCY"},
                        Case{0x27, "ERR_OPERATION_DENIED"}, Case{0xFF, "MONITORING_ERR_UNKNOWN"},
                        Case{0x0B00, "ERR_REDU_TOO_TAGS"}, Case{0x0801, "ERR_DMS_SERVICE_NOT_RUNNING"},
                        Case{0x0700, "ERR_UNKNOWN"}, Case{0x7FFFF, "ERR_UNKNOWN"}, Case{0x26, "ERR_UNKNOWN"},
                        Case{0xFFFF, "ERR_OEM_END"}})
    EXPECT_STREQ(rtsResultToString(c.code), c.name) << c.code;
  // Every named code lies below 0x10000; count them there.
  size_t named = 0;
  // Counting the names catches an entry lost or added anywhere in the tables, which the few cases
  // above could miss.
  for (uint32_t code = 0; code <= 0xFFFF; ++code)
    if (std::string(rtsResultToString(code)) != "ERR_UNKNOWN") ++named;
  EXPECT_EQ(named, 293u);
  EXPECT_EQ(getPlcStatusAsString(PLC_E_SUBSYSTEM), "PLC_E_SUBSYSTEM");
  EXPECT_EQ(getPlcStatusAsString(PLC_E_NAME_TOO_LONG), "PLC_E_NAME_TOO_LONG");
  // 15 and -1 lie outside the known statuses on either side. They get a fixed text and must not be
  // used as an index.
  EXPECT_EQ(getPlcStatusAsString(static_cast<PlcStatus>(15)), "unknown status");
  EXPECT_EQ(getPlcStatusAsString(static_cast<PlcStatus>(-1)), "unknown status");
}

TEST(PlcSystem, CFunctionsWithANullHandleAnswerFourAndWriteNothing) {
  JournalCapture journal;
  const std::string text = "x";
  // This and the next values are markers. They must be the same after the four calls, since a call
  // without a handle writes no output.
  int32_t status = 77;
  bool isActive = true;
  Version version;
  version.text = "untouched";
  EXPECT_EQ(registerCmp(nullptr, text, text, text, 0, &status), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(unregisterCmp(nullptr, text, &status), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(active(nullptr, &isActive), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(getPlcSystemVersion(nullptr, version), PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(status, 77);
  EXPECT_TRUE(isActive);
  EXPECT_EQ(version.text, "untouched");
  // Each of the four calls has logged the message once.
  EXPECT_EQ(journal.count("Invalid handle (nullptr)"), 4u);

  PlcSystem system;
  // The table is what a C caller gets: a handle and the functions to which it is passed back.
  PlcSystemCm table{static_cast<IPlcSystemCm*>(&system), &registerCmp, &unregisterCmp, &active, &getPlcSystemVersion};
  EXPECT_EQ(table.active(table.handle, &isActive), PLC_S_OK);
  // The flag was true until now, so the function has written it. This system was not started.
  EXPECT_FALSE(isActive);
  // There are two answers: the return value says that the call reached the system, and the status
  // holds what the system made of it.
  EXPECT_EQ(table.unregisterCmp(table.handle, std::string(), &status), PLC_S_OK);
  EXPECT_EQ(status, PLC_E_INVALID_ARGUMENTS);
  EXPECT_EQ(table.getPlcSystemVersion(table.handle, version), PLC_S_OK);
  EXPECT_EQ(version.text, "3.5.20.61");
}

// A caller that passes no out-parameter still gets the call's answer; the
// status, flag or version is then written nowhere.
TEST(PlcSystem, CFunctionsWithoutAnOutParameterStillAnswer) {
  JournalCapture journal;
  PlcSystem system;
  // A void pointer keeps no type, so it must hold the address of the IPlcSystemCm part. That
  // address can differ from the object's own.
  void* handle = static_cast<IPlcSystemCm*>(&system);
  const std::string empty;
  EXPECT_EQ(registerCmp(handle, empty, empty, empty, 0, nullptr), PLC_S_OK);
  // The message shows that the call reached the system although its status could not be handed
  // back.
  EXPECT_TRUE(journal.contains("Invalid component name (empty name)"));
  EXPECT_EQ(unregisterCmp(handle, empty, nullptr), PLC_S_OK);
  EXPECT_EQ(active(handle, nullptr), PLC_S_OK);
}

// The null-handle warning is a record like every other: written only while
// warnings are on once a trace service is attached, naming the C function
// and the base name of its file.
TEST(PlcSystem, TheNullHandleWarningFollowsTheWarningFlagAndNamesTheFunction) {
  JournalCapture journal;
  const std::string text = "x";
  int32_t status = 0;
  EXPECT_EQ(unregisterCmp(nullptr, text, &status), PLC_E_INVALID_ARGUMENTS);
  // No trace service is attached yet, so the warning goes to the journal, with the file name
  // stripped of its directories.
  EXPECT_EQ(journal.fileOf("Invalid handle (nullptr)"), "plc_system_c.cpp");

  platform::logsvc::Record record;
  // The second of the three flags switches the warnings: it is false here and set to true further
  // down.
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, false, true));
  g_rtTrace.attachTrace(&service);
  auto warnings = [&] {
    std::vector<platform::logsvc::Entry> found;
    for (const auto& entry : record.entries())
      if (entry.text == "Invalid handle (nullptr)") found.push_back(entry);
    return found;
  };
  bool isActive = false;
  EXPECT_EQ(active(nullptr, &isActive), PLC_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(warnings().empty()) << "warnings are off";
  service.setEnabling(RtTrace::UNIT_NAME, common::log::trace::EnablingState(false, true, true));
  service.flush();
  EXPECT_EQ(active(nullptr, &isActive), PLC_E_INVALID_ARGUMENTS);
  const auto written = warnings();
  // Exactly one entry: the warning suppressed earlier is not written later, when warnings are
  // switched on.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].functionName, "active");
  EXPECT_EQ(written[0].fileName, "plc_system_c.cpp");
  EXPECT_EQ(written[0].mainCode, 0x0A0E0FFFu);
  // The trace object is global, while the service and its record are local, so the service is
  // detached before both are destroyed.
  g_rtTrace.detachTrace(&service);
}

}  // namespace
}  // namespace plc::system::test
