// Application events: system-handler components of downloaded applications,
// their states, the deny rules and the refusal of malformed event records.

#include <cstring>
#include <filesystem>

#include "comm/datalayer/flatbufferjson.h"
#include "metadata_generated.h"
#include "platform/logsvc/log_services.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/diagnosis.h"
#include "plcrt/sim.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::system::test {
namespace {

namespace cs = common::scheduler;
namespace sh = common::systemhandler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

CmpCxSchedStateMgr* manager() { return CmpCxSchedStateMgr::getInstance(); }

// Keeps the description it was handed, to check its fields.
class RecordingSystemState : public sh::ISystemState2 {
 public:
  // Passes registrations on to the real handler, which must outlive this object.
  explicit RecordingSystemState(sh::ISystemState2& real) : m_real(real) {}
  std::shared_ptr<sh::IComponent> registerComponent(const Variant& description) override {
    // Stored before the refusal is decided, so a refused description can be checked too.
    last = description;
    // Null is how a refusal reaches the manager.
    return refuse ? nullptr : m_real.registerComponent(description);
  }
  Variant last;
  bool refuse = false;

 private:
  sh::ISystemState2& m_real;
};

class AppEventsTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    startPlc();
    plcrt::Sim::step(1);
  }
  APPLICATION* app(const char* name) { return AppFindApplicationByName(name, nullptr); }
  // Gives the same switch twice with one simulated step between, so that work the first call
  // leaves to the runtime's cycle is done before the test checks the result.
  void toState(cs::SchedEventType type) {
    manager()->switchPlc(type, cs::SCHED_EVENT_PHASE_EXECUTE);
    plcrt::Sim::step(1);
    manager()->switchPlc(type, cs::SCHED_EVENT_PHASE_EXECUTE);
  }
};

// Follows one component from download to deletion: registered under "plc.app." plus the
// application's name, state 3 once operating, 2 after a stop, and gone after the delete.
TEST_F(AppEventsTest, DownloadRegistersTheComponentStartAndStopSetItsStateDeleteWithdrawsIt) {
  RecordingSystemState recording(*handler);
  manager()->setSystemStateService(&recording);
  download(appJson("Line"));
  EXPECT_EQ(handler->components(), std::vector<std::string>{"plc.app.Line"});
  ASSERT_EQ(recording.last.getType(), VariantType::FLATBUFFERS);
  // Read as a raw table by vtable offsets, where the first field is at 4 and each further one 2
  // higher: 4 is the name, 6 the nested state table, 8 the metadata.
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(recording.last.getData());
  EXPECT_EQ(table->GetPointer<const flatbuffers::String*>(4)->str(), "plc.app.Line");
  // The default of 0 makes a missing state field fail the comparison with 8.
  EXPECT_EQ(table->GetPointer<const flatbuffers::Table*>(6)->GetField<uint8_t>(4, 0), 8);
  const auto* metadata = table->GetPointer<const comm::datalayer::Metadata*>(8);
  EXPECT_EQ(metadata->nodeClass(), comm::datalayer::NodeClass_Variable);
  EXPECT_TRUE(metadata->operations()->read());
  EXPECT_FALSE(metadata->operations()->browse());
  EXPECT_EQ(metadata->description()->str(), "PLC application");
  EXPECT_EQ(metadata->displayName()->str(), "PLC-Line");
  EXPECT_EQ(metadata->references()->Get(0)->type()->str(), "readType");
  EXPECT_EQ(metadata->references()->Get(0)->targetAddress()->str(), "types/systemhandler/state");

  toState(cs::SCHED_EVENT_SWITCH_TO_OPERATING);
  EXPECT_EQ(handler->componentState("plc.app.Line"), 3u);
  ASSERT_EQ(AppStopApplication(app("Line"), 0, 0), ERR_OK);
  EXPECT_EQ(handler->componentState("plc.app.Line"), 2u);
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  EXPECT_TRUE(handler->components().empty());
}

// Three failures in turn: the handler refuses the registration, a later start finds no component
// for the application, and without a service a download reports the missing interface.
TEST_F(AppEventsTest, RefusedRegistrationAndMissingServiceAreTraced) {
  RecordingSystemState recording(*handler);
  recording.refuse = true;
  manager()->setSystemStateService(&recording);
  download(appJson("A"));
  EXPECT_TRUE(journal.contains("Failed to register component at system handler for application 'A'."));
  ASSERT_EQ(AppStartApplication2(app("A"), 4), ERR_OK);
  EXPECT_TRUE(journal.contains("System handler component related to application 'A' not found."));
  manager()->setSystemStateService(nullptr);
  download(appJson("B"));
  EXPECT_TRUE(journal.contains("Interface 'ISystemState2' not available."));
}

// Checks the answers to both deny events in four scheduler states, and that a refused boot project
// leaves a trace line and a diagnosis entry.
TEST_F(AppEventsTest, BootProjectIsDeniedOutsideOperatingAndAnyStartInService) {
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::DiagnosisService diagnosisService(record, converter);
  const std::string root = dir.path() + "/bundle";
  // attachDiagnosis looks for the file in "resources" under the root path, so the real file is
  // copied there before the root is set and the service attached.
  std::filesystem::create_directories(root + "/resources");
  std::filesystem::copy_file(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/plc_sysint_diagnostics_en-US.json",
                             root + "/resources/plc_sysint_diagnostics_en-US.json");
  g_diagnosis.setBundleRootPath(root);
  g_diagnosis.attachDiagnosis(&diagnosisService);
  // A failed registration would leave the log null, so this shows that the file was accepted.
  ASSERT_NE(g_diagnosis.log(), nullptr);

  download(appJson("Cell"));
  struct Case {
    cs::SchedEventType state;  // none: INIT
    RTS_UI32 event;
    RTS_UI32 denied;
  };
  // The order of the rows counts, as a state stays until a later row switches it. The tick marks
  // "do not switch", so that row must come first, while the scheduler is still in INIT. In setup a
  // boot project is denied (1) but a plain start is allowed (0); in service the plain start is
  // denied as well.
  const Case cases[] = {
      {cs::SCHED_EVENT_TICK, EVT_DenyStartBootproject, 1},
      {cs::SCHED_EVENT_SWITCH_TO_SETUP, EVT_DenyStartBootproject, 1},
      {cs::SCHED_EVENT_SWITCH_TO_SETUP, EVT_DenyStart, 0},
      {cs::SCHED_EVENT_SWITCH_TO_SERVICE, EVT_DenyStart, 1},
      {cs::SCHED_EVENT_SWITCH_TO_OPERATING, EVT_DenyStartBootproject, 0},
      {cs::SCHED_EVENT_SWITCH_TO_OPERATING, EVT_DenyStart, 0},
  };
  for (const Case& c : cases) {
    if (c.state != cs::SCHED_EVENT_TICK) toState(c.state);
    // The deny flag starts at 0, so a 1 afterwards comes from the handler.
    EVTPARAM_CmpAppDenyStart parameter{app("Cell"), 0};
    plcrt::Sim::raise(c.event, PLC_CMPID_APP, 1, 1, &parameter);
    EXPECT_EQ(parameter.bDeny, c.denied) << c.state << " " << c.event;
  }
  EXPECT_TRUE(journal.contains("Start of bootproject 'Cell' is denied, because scheduler is not in operating state"));
  // One single entry has to match in both codes, the application name and the entity.
  bool diagnosed = false;
  for (const auto& entry : record.entries())
    if (entry.mainCode == SCHED_STATE_DIAG_MAIN && entry.detailedCode == SCHED_STATE_DIAG_DETAILED &&
        entry.text.find("application name: Cell") != std::string::npos && entry.entity == "plc")
      diagnosed = true;
  EXPECT_TRUE(diagnosed);
  // g_diagnosis is global and would otherwise keep pointers to a service that ends with this test.
  g_diagnosis.detachDiagnosis(&diagnosisService);
}

// Calls the event callback directly with records built by hand, with no runtime started.
TEST(AppEvents, MalformedEventRecordsAreTracedAndIgnored) {
  JournalCapture journal;
  APPLICATION unterminated{};
  // Fills the whole array, leaving no room for a terminating zero.
  std::memset(unterminated.szName, 'x', sizeof(unterminated.szName));
  EVTPARAM_CmpApp noApp{nullptr};
  EVTPARAM_CmpApp badName{&unterminated};
  struct Case {
    EventParam param;
    const char* text;
  };
  // The rows break the component ID, the version, the parameter pointer, the application pointer
  // and the deny parameter. The first two also carry the unterminated name and still expect their
  // own line, so ID and version are checked before the name.
  const Case cases[] = {
      {{EVT_DownloadDone, 5, 1, 1, &badName}, "Component ID (0x0005) not expected"},
      {{EVT_DownloadDone, PLC_CMPID_APP, 1, 0, &badName},
       "version (0x0000 <-> 0x0001) for event 'EVT_DownloadDone' does not fit"},
      {{EVT_StartDone, PLC_CMPID_APP, 1, 1, nullptr}, "Invalid pointer 'paramCmpApp'"},
      {{EVT_PrepareDelete, PLC_CMPID_APP, 1, 1, &noApp}, "Invalid pointer 'app'"},
      {{EVT_DenyStart, PLC_CMPID_APP, 1, 1, nullptr}, "Invalid parameter"},
  };
  for (const Case& c : cases) {
    // Cleared for every row, so a text cannot come from an earlier one.
    journal.clear();
    EventParam param = c.param;
    CmpCxSchedStateMgr::cbfEvent(&param);
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  // A name without its terminating zero is not read: the event is dropped
  // without a line.
  journal.clear();
  EventParam unterminatedParam{EVT_DownloadDone, PLC_CMPID_APP, 1, 1, &badName};
  CmpCxSchedStateMgr::cbfEvent(&unterminatedParam);
  // An empty journal tells this silent drop from the traced refusals above.
  EXPECT_TRUE(journal.messages().empty());
  journal.clear();
  CmpCxSchedStateMgr::cbfEvent(nullptr);
  EXPECT_TRUE(journal.contains("EventParam is nullptr. rtsResult:0x00000014"));
  // Exit of an application without option bit 25, and one with a bad name:
  // nothing to report.
  EventParam exitParam{EVT_PrepareExit, PLC_CMPID_APP, 1, 0, &badName};
  // Nothing is asserted afterwards: the test passes when the call returns.
  CmpCxSchedStateMgr::cbfEvent(&exitParam);
}

// A deny record without its application still refuses as the state says;
// the trace names an empty application instead of following a null record.
TEST(AppEvents, ADenyRecordWithoutItsApplicationIsStillAnswered) {
  JournalCapture journal;
  struct Case {
    cs::SchedEventType state;
    RTS_UI32 event;
    RTS_UI32 denied;
  };
  const Case cases[] = {
      {cs::SCHED_EVENT_SWITCH_TO_SETUP, EVT_DenyStartBootproject, 1},
      {cs::SCHED_EVENT_SWITCH_TO_SERVICE, EVT_DenyStart, 1},
      {cs::SCHED_EVENT_SWITCH_TO_SETUP, EVT_DenyStart, 0},
  };
  for (const Case& c : cases) {
    // One switch without a simulated step is enough here, because the rules are asked right after
    // it.
    manager()->switchPlc(c.state, cs::SCHED_EVENT_PHASE_EXECUTE);
    // No application and a deny flag of 0: the refusal has to come from the scheduler state alone.
    EVTPARAM_CmpAppDenyStart parameter{nullptr, 0};
    EventParam param{c.event, PLC_CMPID_APP, 1, 1, &parameter};
    CmpCxSchedStateMgr::cbfEvent(&param);
    EXPECT_EQ(parameter.bDeny, c.denied) << c.state << " " << c.event;
  }
  // The quotes are empty where the name would stand; the line comes from the first row.
  EXPECT_TRUE(journal.contains("Start of bootproject '' is denied, because scheduler is not in operating state"));
}

}  // namespace
}  // namespace plc::system::test
