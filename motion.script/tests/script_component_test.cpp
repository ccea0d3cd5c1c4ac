// The component's lifecycle, the request manager's registration and the
// helpers, on fake kernel tables and the script manager stand-in.

#include <gtest/gtest.h>
#include <limits>

#include <cctype>
#include <chrono>
#include <functional>
#include <list>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <tuple>
#include <unistd.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "manager/req_helper.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/dia.h"
#include "motion/core/system/bundle_mgr.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "motion/script/script_cmp.h"
#include "platform/scriptmgr/script_manager.h"
#include "script_test_support.h"
#include "trace_recorder.h"
#include "testing/build_path.h"

namespace scripttest {
namespace {

using motion::script::ReqHelper;
using platform::scriptmgr::Answer;
using platform::scriptmgr::ScriptManager;

// A generic command factory with the registered types "Gear" (axis),
// "ProbeEx" (served by its own request) and "Move" (kinematics).
std::atomic<int> g_containersAlive{0};
// Holds one double and counts itself in g_containersAlive from construction to destruction. Tests
// compare that counter with 0 after their requests, so a container that a marshalling function
// created and nobody deleted shows up as a positive count. fakeGeneric and the option lambda
// recover the type with a dynamic_cast to Box.
class Box : public motion::core::cmd::IContainer {
 public:
  explicit Box(double v) : value(v) { ++g_containersAlive; }
  ~Box() override { --g_containersAlive; }
  std::uint64_t getID() const override { return 7; }
  double value;
};
// The value the last command marshalling was handed.
comm::datalayer::Variant g_marshalled;

// Knows one command type in detail, "Gear"; marshalling, schema path and description answer
// 0xF011000F for any other name. Creating and registering commands is refused throughout, so a
// request can reach the kernel fakes only through the marshalling function and the table entries a
// test fills.
class FakeCmdFactory : public motion::core::cmd::IGenericCmdFactory {
 public:
  using CmdTypeID = motion::core::cmd::CmdTypeID;
  motion::core::cmd::CmdResult registerCmd(const CmdTypeID&, motion::core::cmd::AxsCmdCreatorFn,
                                           motion::core::cmd::CmdMarshallingFn, motion::core::cmd::IGenericCmdFactory::CmdRegBuffType,
                                           const std::vector<std::string>&, const std::string&, const std::string&,
                                           const std::string&) override {
    return 0xF0110005;
  }
  motion::core::cmd::CmdResult registerCmd(const CmdTypeID&, motion::core::cmd::KinCmdCreatorFn,
                                           motion::core::cmd::CmdMarshallingFn, motion::core::cmd::IGenericCmdFactory::CmdRegBuffType,
                                           const std::vector<std::string>&, const std::string&, const std::string&,
                                           const std::string&) override {
    return 0xF0110005;
  }
  motion::core::cmd::CmdResult createCmd(const CmdTypeID&, motion::core::IObj*, bool, motion::core::cmd::ICmd*&,
                                         std::string&) const override {
    return 0xF0110005;
  }
  void deleteCmd(motion::core::cmd::ICmd*) const override {}
  motion::core::cmd::CmdResult getMarshalling(const CmdTypeID& type,
                                              motion::core::cmd::CmdMarshallingFn& fn) const override {
    // The output function is left untouched for an unknown name, so a caller has to look at the
    // result before it calls fn.
    if (type.name != "Gear") return 0xF011000F;
    fn = [](const comm::datalayer::Variant* v, motion::core::cmd::IContainer*& out, bool& flag) -> std::uint32_t {
      // The copy is taken before the type check, so a value that is then refused can still be
      // inspected. The parameter vector test depends on this: its requests fail with 0xF0000002,
      // yet it reads from g_marshalled what type and bytes were handed over.
      g_marshalled = *v;
      if (v->getType() != comm::datalayer::VariantType::FLOAT64) return 0xF0110001;
      // The caller takes over the new Box. It is created only after the type check, so a refusal
      // leaves nothing to delete.
      out = new Box(v->getFloat64());
      flag = false;
      return 0x110000;
    };
    return 0x110000;
  }
  motion::core::cmd::CmdResult getBfbs(const CmdTypeID& type, std::string& path) const override {
    // Cleared before the name is checked, so a refused type leaves an empty path and not the text
    // of an earlier call.
    path.clear();
    if (type.name != "Gear") return 0xF011000F;
    path = "bfbs/gear.bfbs";
    return 0x110000;
  }
  motion::core::cmd::CmdResult getDescription(const CmdTypeID& type, std::string& text) const override {
    text.clear();
    if (type.name != "Gear") return 0xF011000F;
    text = "gear in";
    return 0x110000;
  }
  motion::core::cmd::CmdResult getDescriptionUrl(const CmdTypeID&, std::string&) const override { return 0xF011000F; }
  std::vector<std::string> getAllCmdNames(motion::core::ObjectType type) const override {
    // These names are not in alphabetical order and include two that the list request does not
    // show. The listing test expects exactly "Aardvark" and "Gear", in that order, so both the
    // sorting and the leaving out of "ProbeEx" and "WaitPrepare" have to happen in the component.
    if (type == motion::core::ObjectType::Axis) return {"ProbeEx", "Gear", "Aardvark", "WaitPrepare"};
    return {"Move"};
  }
  std::vector<CmdTypeID> getAllCmdsByBufferedType(motion::core::cmd::IGenericCmdFactory::CmdRegBuffType) const override { return {}; }
  motion::core::cmd::ICmd* allocateNonBuffCmd(const CmdTypeID&, const motion::core::IObjAxs&) override {
    return nullptr;
  }
  void deAllocateNonBuffCmd(const CmdTypeID&, const motion::core::IObjAxs&) override {}
  motion::core::cmd::CmdResult unregisterCmd(const CmdTypeID&) override { return 0xF0110005; }
};
// One factory with static lifetime serves all tests. FakeExt hands out its address without giving
// up ownership, so deleting the extension handle does not touch it.
FakeCmdFactory g_cmdFactory;
// FakeExt reads this at each getter call, so a test can take both factories away while the
// component is started. SetUp does not restore it; a test that clears it has to set it again.
std::atomic<bool> g_withFactory{true};

// An option factory with the type "Slow" (axis), and an object factory
// that makes diagnosis collectors while g_withCollector says so.
std::atomic<int> g_collectorsAlive{0};
// Counts its living instances like Box does. The option test expects the counter back at 0, which
// holds only if each collector made by the object factory for a request is deleted again by the
// code that asked for it.
class FakeCollector : public motion::core::IDiagCollector {
 public:
  FakeCollector() { ++g_collectorsAlive; }
  ~FakeCollector() override { --g_collectorsAlive; }
  motion::core::IAmCreatable* createNew() const override { return new FakeCollector(); }
  const char* getID() const override { return "motion::core::DiagCollector"; }
  void setUriBasePath(const std::string&) override {}
  void addDiagnosis(std::uint32_t, std::uint32_t, const std::string&, const char*, ...) override {}
  // Nothing fills the list, because addDiagnosis does nothing here; callers get a reference to an
  // empty vector that lives as long as the collector.
  const std::vector<DiagInfo>& getAllDiag() const override { return m_diag; }
  void clear() override {}

 private:
  std::vector<DiagInfo> m_diag;
};
// Set to false, it makes createObj refuse the collector and so drives the path where an option
// request cannot get one. Like g_withFactory it outlives the test and has to be set back there.
std::atomic<bool> g_withCollector{true};
class FakeObjFactory : public motion::core::IObjFactory {
 public:
  motion::core::MotionResult registerObj(std::unique_ptr<motion::core::IAmCreatable>&,
                                         motion::core::ObjFactoryType) override {
    return 0xF0100001;
  }
  // Makes a collector only for this exact id, the HELPER kind, and while g_withCollector is true;
  // ownership goes to the caller through out. On refusal out stays as it was, so the result has to
  // be checked first. The id is turned into a std::string and must not be null.
  motion::core::MotionResult createObj(const char* id, motion::core::ObjFactoryType type,
                                       motion::core::IAmCreatable*& out) const override {
    if (!g_withCollector || std::string(id) != "motion::core::DiagCollector" ||
        type != motion::core::ObjFactoryType::HELPER) {
      return 0xF0100004;
    }
    out = new FakeCollector();
    return 0x100000;
  }
  motion::core::MotionResult clear() override { return 0x100000; }
  motion::core::MotionResult getConstObj(const char*, motion::core::ObjFactoryType,
                                         const motion::core::IAmCreatable*&) const override {
    return 0xF0100004;
  }
  std::vector<std::string> browseObj(motion::core::ObjFactoryType) const override { return {}; }
  motion::core::MotionResult unregisterObj(const char*, motion::core::ObjFactoryType) override { return 0xF0100004; }
};
FakeObjFactory g_objFactory;
// Offers one option type that can be marshalled, "Slow", next to names that are merely listed. Its
// marshalling function also decides the permanence of the option, which the generic option request
// takes from there.
class FakeOptionFactory : public motion::core::cmd::IGenericCmdOptionFactory {
 public:
  using CmdResult = motion::core::cmd::CmdResult;
  using CmdTypeID = motion::core::cmd::CmdTypeID;
  using PermTypes = std::vector<motion::core::cmd::CmdOptPermType>;
  // Registrations and descriptions are not the component's business.
  CmdResult registerCmdOption(const CmdTypeID&, motion::core::cmd::CreateCmdOptionFn,
                              motion::core::cmd::CmdOptionMarshallingFn, const std::vector<std::string>&,
                              const std::string&, const std::string&, const std::string&) override {
    return 0xF0110005;
  }
  CmdResult unregisterCmdOption(const CmdTypeID&) override { return 0xF0110005; }
  CmdResult getBfbs(const CmdTypeID&, std::string&) const override { return 0xF0110005; }
  CmdResult getDescription(const CmdTypeID&, std::string&) const override { return 0xF0110005; }
  CmdResult getDescriptionUrl(const CmdTypeID&, std::string&) const override { return 0xF0110005; }
  CmdResult registerCoreCmdOpt() override { return 0xF0110005; }
  CmdResult registerCmdOption2(const CmdTypeID&, motion::core::cmd::CreateCmdOptionFn,
                               motion::core::cmd::CmdOptionMarshallingFn, const std::vector<std::string>&,
                               const std::string&, const std::string&, const std::string&,
                               const PermTypes&) override {
    return 0xF0110005;
  }
  motion::core::cmd::CmdResult createCmdOption(const motion::core::cmd::CmdTypeID&, motion::core::cmd::ICmdOption*&,
                                               std::string&) const override {
    return 0xF0110005;
  }
  // The object type is ignored. The listing test gets one name from these three, because "PCS" and
  // "Blend" have requests of their own and are dropped from the answer.
  std::vector<std::string> getAllCmdOptionNames(motion::core::ObjectType) const override {
    return {"Slow", "PCS", "Blend"};
  }
  std::vector<std::string> getAllCmdOptionNames(motion::core::ObjectType,
                                                motion::core::cmd::CmdOptPermType perm) const override {
    // Only "Slow" can be permanent here, so a listing restricted to permanent options has exactly
    // one entry and needs no filtering to be recognised.
    if (perm == motion::core::cmd::CmdOptPermType::PermOn) return {"Slow"};
    return {};
  }
  motion::core::cmd::CmdResult getMarshalling(const motion::core::cmd::CmdTypeID& type,
                                              motion::core::cmd::CmdOptionMarshallingFn& fn) const override {
    if (type.name != "Slow") return 0xF011000F;
    fn = [](const comm::datalayer::Variant* v, motion::core::cmd::IContainer*& out,
            motion::core::cmd::CmdOptPermType& perm, motion::core::IDiagCollector&) -> std::uint32_t {
      // The type is checked before out and perm are written: a refused value creates no container
      // and leaves the caller's permanence unchanged.
      if (v->getType() != comm::datalayer::VariantType::FLOAT64) return 0xF0110001;
      out = new Box(v->getFloat64());
      // The request carries no permanence of its own. The option lambda in the listing test
      // accepts perm 1 alone, so its success shows that this value travelled from here to the
      // kernel call.
      perm = motion::core::cmd::CmdOptPermType::PermOn;
      return 0x110000;
    };
    return 0x110000;
  }
};
FakeOptionFactory g_optFactory;

// Counts destroyed extension handles. Together with createExt, which clears the holder it is
// given, it reveals both a handle released twice and one destroyed by a second start.
std::atomic<int> g_extDeleted{0};
// The handle createExt gives to the component. Its factories are the globals above, which it does
// not own, and the services these tests do not need are null. The destructor's count is the way
// the tests see when the component lets go of the handle.
class FakeExt : public motion::core::IMotionExt {
 public:
  ~FakeExt() override { ++g_extDeleted; }
  motion::core::job::SectionManager* getSectionMgr() const override { return nullptr; }
  void* getJobDataMgr() const override { return nullptr; }
  motion::core::IObjFactory* getObjFactory() const override { return &g_objFactory; }
  motion::core::cmd::IGenericCmdFactory* getGenericCmdFactory() const override {
    // Evaluated per call and not stored, so switching g_withFactory takes effect on the next
    // request without a restart.
    return g_withFactory ? &g_cmdFactory : nullptr;
  }
  motion::core::cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override {
    return g_withFactory ? &g_optFactory : nullptr;
  }
  motion::core::obj_manager::IObjectManager* getObjManager() const override { return nullptr; }
  motion::core::cfg::IExtCfgMgr* getExtCfgMgr() const override { return nullptr; }
  motion::core::data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return nullptr; }
  motion::core::SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  motion::core::MotionResult init(motion::core::ISystem*) override { return 0x100000; }
};

// What the fake kernel should answer to a registration, and the version record it was last given.
// SetUp assigns a fresh one, so the default answer is success.
struct ExtKernel {
  MovResult answer = 0x100000;
  motion::core::ComponentVersionAdd seen;
};
ExtKernel g_ext;
MovResult createExt(void*, const motion::core::ComponentVersionAdd& version,
                    std::unique_ptr<motion::core::IMotionExt>& out) {
  // The record is kept even if the registration is then refused, since it is stored before the
  // answer is looked at.
  g_ext.seen = version;
  out.reset();  // as the kernel does: the holder is cleared first
  if (g_ext.answer == 0x100000) out = std::make_unique<FakeExt>();
  return g_ext.answer;
}

// A command table whose position command answers what the test says.
std::atomic<MovResult> g_posAnswer{0x100000};
// Counts calls into fakePos, which lets a test prove that a request was refused before it reached
// the kernel table.
std::atomic<int> g_posCalls{0};
MovResult fakePos(void*, const MovCmdSourceInfo*, const char*, uint32_t, double, const MovDynamicLimits*, uint8_t,
                  uint64_t* id) {
  // The id 42 is written whatever the answer is. A test that sees 42 in a response therefore also
  // checks that the component used the id on success alone; for a refusal the response must hold
  // something else.
  ++g_posCalls;
  *id = 42;
  return g_posAnswer.load();
}

// Each test gets its own directory, data layer, trace recorder and script manager, with the shared
// globals set back. SetUp prepares the tables but no component: a test fills the table entries it
// needs, calls make(), and then start() itself. TearDown undoes the process-wide settings, so
// tests can run one after another in one process.
class ScriptComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and clock reading keep the directories of test processes that run side by side,
    // and of successive tests in one process, apart.
    dir = std::filesystem::path(::testing::TempDir()) /
          ("script_cmp_" + std::to_string(::getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir / "resources" / "diagnostics");
    // A copy, because the catalogue test overwrites and deletes this file. The component finds it
    // through the bundle path that make() sets to this directory.
    std::filesystem::copy_file(std::string(testing_support::buildPath(SCRIPT_BUNDLE_DIR)) + "/resources/diagnostics/mov_script_diagnostics_en-us.json",
                               dir / "resources" / "diagnostics" / "mov_script_diagnostics_en-us.json");
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    dl = std::make_unique<comm::datalayer::DatalayerSystem>((dir / "dl").string(), options);
    dl->start(true);
    schema = std::make_unique<scripttest::RegistrationSchemaFolder>(
        dir / "schema", std::filesystem::path(testing_support::buildPath(SCRIPT_REGISTRATION_BFBS_DIR)));
    // The helper keeps texts it has read in static storage. Without clearing them here, a test
    // could see the catalogue of an earlier directory.
    ReqHelper::clearCache();
    // The trace target is static and so shared by the whole process. It points into this fixture
    // from here on and must be moved away again before the recorder is destroyed, which TearDown
    // does.
    motion::script::DebugTrace::setTrace(&trace);
    motion::script::DebugTrace::getEnableStates() = common::log::trace::EnablingState(true, true, true);
    axs.axsPosCmd = &fakePos;
    cmdIf.handle = this;
    // Only the position command is filled in at this point; the other entries and groups are zero
    // from their initialisation. A test that needs more sets the group pointer in cmdIf before the
    // request that uses it.
    cmdIf.axs = &axs;
    extIf.handle = this;
    extIf.create = &createExt;
    // The globals reset from here on survive from test to test. Others, such as g_genericCalls and
    // g_withFactory, are not in this list, so a test that relies on them has to set them first.
    g_ext = ExtKernel{};
    g_extDeleted = 0;
    g_posAnswer = 0x100000;
    g_posCalls = 0;
    mgr.addInstance("A");
    // With this one attachment, requests for "AX1" from instance "A" pass the attachment check,
    // while names like "AX2" or "KIN1" are refused until a test attaches them.
    mgr.attachObject("A", "AX1");
  }
  void TearDown() override {
    // A test may already have stopped or dropped its component. Stopping a second time is allowed:
    // the first test shows that it releases nothing again.
    if (cmp) {
      cmp->stop();
      cmp->deinit();
    }
    // The component goes before the schema folder and the data layer, since it was given the data
    // layer's factory and converter and must not outlive them.
    cmp.reset();
    // From here no static pointer leads to the recorder of this fixture, which is destroyed right
    // after TearDown.
    motion::script::DebugTrace::setTrace(motion::script::DebugTrace::getBufferedTrace());
    motion::script::DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
    ReqHelper::clearCache();
    schema.reset();
    dl->stop(false);
    dl.reset();
    std::error_code ec;
    // With an error code the call reports a failure instead of throwing, so leftover files cannot
    // turn a passed test into a failed one.
    std::filesystem::remove_all(dir, ec);
  }
  // `mgrTable` stands in for the script manager's own table.
  void make(bool withExt = true, bool withDl = true, bool withMgr = true, const ScriptMgrIfT* mgrTable = nullptr) {
    // Builds a fresh component and hands over the chosen services; each false flag leaves one out.
    // Assigning to cmp destroys an earlier component, so tests that call this twice stop and
    // deinit the first one before.
    cmp = std::make_unique<motion::script::ScriptCmp>();
    cmp->setBundleName("motion.script");
    // The diagnostics catalogue is looked up below this directory, under resources/diagnostics,
    // where SetUp put its copy.
    cmp->setBundlePath(dir.string().c_str());
    if (withDl) cmp->setDataLayer(dl->factory());
    cmp->setFlatbufferJson(dl->jsonConverter());
    cmp->setMotionCmdIf(&cmdIf);
    if (withExt) cmp->setMotionExt(&extIf);
    // The component keeps the table's address: a test's own table is kept
    // here, as long as any component may call through it.
    if (mgrTable != nullptr) mgrTable = &tables.emplace_back(*mgrTable);
    if (withMgr) cmp->setScriptMgrIf(mgrTable != nullptr ? mgrTable : mgr.table());
    // Init succeeds even when a service was left out; a missing one shows only in start(). A
    // failed ASSERT leaves this helper but not the test that called it, so callers that must not
    // go on have to check for a fatal failure themselves.
    ASSERT_EQ(cmp->init(), 0);
  }
  Variant posRequest(const char* axis) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, axis);
    b.Finish(fb::CreateCmd_AxsPos(b, bs, 1.0, false, 0));
    return finish(b);
  }

  std::filesystem::path dir;
  std::unique_ptr<scripttest::RegistrationSchemaFolder> schema;
  std::unique_ptr<comm::datalayer::DatalayerSystem> dl;
  movtest::TraceRecorder trace;
  MotionCmdIf2AxsT axs{};
  MotionCmdIf2T cmdIf{};
  MotionExtensionIfT extIf{};
  ScriptManager mgr;
  // A list and not a vector: the component keeps the address of its table, and a list does not
  // move its elements when another test table is added.
  std::list<ScriptMgrIfT> tables;
  // Declared last, so it would also be destroyed first, before the tables, the manager and the
  // recorder it holds pointers to.
  std::unique_ptr<motion::script::ScriptCmp> cmp;
};

// The nine families start() has to register. A request id is a family id plus a small number:
// 0x20201 and 0x20210 belong to 0x20200, and 0x20B03 to 0x20B00.
const std::set<std::uint32_t> ALL_FAMILIES = {0x20000, 0x20100, 0x20200, 0x20A00, 0x20B00,
                                              0x21000, 0x21100, 0x21200, 0x22000};

// Follows one component through start, stop, stop and start. The version record is read from what
// createExt received, not from the component, so it checks what the kernel really gets.
TEST_F(ScriptComponentTest, StartRegistersTheVersionRecordEveryFamilyAndTheErrorHandler) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  EXPECT_EQ(mgr.registeredFamilies(), ALL_FAMILIES);
  EXPECT_EQ(mgr.errorHandlerId(), 0x2DE00u);
  ASSERT_NE(cmp->getMotionExt(), nullptr);
  EXPECT_EQ(g_ext.seen.bundleName, "motion.script");
  EXPECT_EQ(g_ext.seen.application, "app.motion");
  EXPECT_EQ((std::vector<int>{g_ext.seen.major, g_ext.seen.minor, g_ext.seen.patch, g_ext.seen.build}),
            (std::vector<int>{5, 6, 4, 1344}));
  // The text is composed of the numeric parts and the branch, as version, branch and build:
  // "5.6.4-", then the branch, then ".1344". Taking the branch from the record itself keeps the
  // test independent of the branch it was built from.
  EXPECT_EQ(g_ext.seen.versionText, "5.6.4-" + g_ext.seen.branch + ".1344");
  EXPECT_TRUE(g_ext.seen.commit.empty());

  // Stop unregisters every family and releases the handle once; a second
  // stop finds nothing to release.
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(mgr.registeredFamilies().empty());
  EXPECT_EQ(g_extDeleted.load(), 1);
  EXPECT_EQ(cmp->getMotionExt(), nullptr);
  // After the first stop the handle is gone, so this one has nothing to delete and the counter
  // below stays at 1.
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(g_extDeleted.load(), 1);
  // Start again registers again.
  ASSERT_EQ(cmp->start(), 0);
  // One registration per start() for this family; a higher number would mean that one start
  // registers it more than once.
  EXPECT_EQ(mgr.registrationCount(0x20200), 2u);
}

const ScriptMgrIfT* g_realMgr = nullptr;
std::atomic<int> g_unregisters{0};
::script::manager::ScriptManagerResult countingUnregister(void* h, std::uint32_t familyId) {
  // Counts and then passes the call on, so the families really disappear from the manager and the
  // rest of the shutdown runs as usual.
  ++g_unregisters;
  return g_realMgr->unregisterRequestCallback(h, familyId);
}

// Stop unregisters every family once; deinit only deletes the families.
TEST_F(ScriptComponentTest, DeinitAfterStopUnregistersNothingMore) {
  // A copy of the table with one entry replaced; everything else still leads to the same manager.
  // g_realMgr must be set before the component stops, because countingUnregister calls through it.
  ScriptMgrIfT counting = *mgr.table();
  g_realMgr = mgr.table();
  g_unregisters = 0;
  counting.unregisterRequestCallback = &countingUnregister;
  make(true, true, true, &counting);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(cmp->stop(), 0);
  // Nine calls for nine families. The same number is expected after deinit(), which shows that
  // deinit() does not repeat the work of stop().
  EXPECT_EQ(g_unregisters.load(), static_cast<int>(ALL_FAMILIES.size()));
  ASSERT_EQ(cmp->deinit(), 0);
  EXPECT_EQ(g_unregisters.load(), static_cast<int>(ALL_FAMILIES.size()));
  EXPECT_EQ(cmp->getRequestMgr(), nullptr);
  cmp.reset();
}

// The script manager has no word to unregister an error handler: one left
// behind by a stopped component would reach it after it is gone.
TEST_F(ScriptComponentTest, AFailedScriptAfterStopDoesNotReachTheGoneComponent) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(cmp->stop(), 0);
  ASSERT_EQ(cmp->deinit(), 0);
  cmp.reset();
  // Makes a script fail when the component no longer exists. The answer "no handler" proves that
  // stop() left no callback behind; otherwise the manager would call into the destroyed object.
  EXPECT_EQ(mgr.failInstance("script-1"), platform::scriptmgr::SCRIPTMGR_NO_HANDLER);
}

// Request threads read the held handle while the component starts again:
// the kernel clears the place it is given, so handing it the held handle
// would destroy it under a running request. A second start keeps it.
TEST_F(ScriptComponentTest, ASecondStartKeepsTheHandleRequestsMayHold) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  // The plain pointer is kept for a comparison only; the component still owns the object.
  motion::core::IMotionExt* held = cmp->getMotionExt();
  ASSERT_NE(held, nullptr);
  // The kernel now refuses, and createExt clears its output before it answers. Had the second
  // start passed in the held handle, it would have been destroyed there and g_extDeleted would
  // read 1 instead of 0.
  g_ext.answer = 0xF0100005;  // the bundle is still registered
  // A refused registration does not fail the start; it is only traced, and the handle from the
  // first start stays in use.
  EXPECT_EQ(cmp->start(), 0);
  EXPECT_EQ(cmp->getMotionExt(), held);
  EXPECT_EQ(g_extDeleted.load(), 0);
  EXPECT_TRUE(trace.contains("Can't register bundle in mov.kernel! Result: 0x0f0100005"));
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(g_extDeleted.load(), 1);
}

// Two kinds of missing service are told apart: without a data layer or a script manager start()
// fails with 70001, whereas a missing or refusing extension is traced and start() still returns 0,
// with no handle.
TEST_F(ScriptComponentTest, StartOutcomes) {
  struct Case {
    const char* what;
    bool ext, dlayer, scriptMgr;
    MovResult extAnswer;
    int result;
    const char* trace;
  };
  const Case cases[] = {
      {"kernel refuses the extension", true, true, true, 0xF0100005, 0,
       "Can't register bundle in mov.kernel! Result: 0x0f0100005"},
      {"no extension service", false, true, true, 0x100000, 0, "extension interface not set!"},
      {"no data layer", true, false, true, 0x100000, 70001, "No datalayer available!"},
      {"no script manager", true, true, false, 0x100000, 70001, "set motion command service dependency"},
  };
  for (const Case& c : cases) {
    // Has to be set before start(), which is where createExt is called.
    g_ext.answer = c.extAnswer;
    make(c.ext, c.dlayer, c.scriptMgr);
    EXPECT_EQ(cmp->start(), c.result) << c.what;
    // The recorder is not cleared between the cases, so the check relies on the four texts being
    // different.
    EXPECT_TRUE(trace.contains(c.trace)) << c.what;
    if (c.extAnswer != 0x100000 || !c.ext) {
      EXPECT_EQ(cmp->getMotionExt(), nullptr) << c.what;
    }
    // Also called after a failed start, so stop() and deinit() have to cope with a component that
    // never got all its services.
    cmp->stop();
    cmp->deinit();
    cmp.reset();
  }
}

TEST_F(ScriptComponentTest, ARefusedFamilyOnlyGoesWithoutRequests) {
  // The manager turns this one family down during the first start. It costs the component that
  // family's requests and nothing else.
  mgr.refuseRegistration(0x21000);
  make();
  EXPECT_EQ(cmp->start(), 0);
  std::set<std::uint32_t> others = ALL_FAMILIES;
  others.erase(0x21000);
  EXPECT_EQ(mgr.registeredFamilies(), others);
  // A later start registers every family again.
  cmp->stop();
  // The refusal no longer applies on the second start, so a full set here means that the component
  // tries all families again and does not remember the failed one.
  EXPECT_EQ(cmp->start(), 0);
  EXPECT_EQ(mgr.registeredFamilies(), ALL_FAMILIES);
}

// The axis commands' traces name their file as the requests' own file,
// without its extension, and the member that wrote them.
TEST_F(ScriptComponentTest, AxisCommandTracesNameTheirFileAndMember) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  g_posAnswer = 0x100000;
  ASSERT_EQ(mgr.request("A", 0x20201, posRequest("AX1")).result, 0u);
  // The loop skips lines that do not match, and with no matching line its checks would not run at
  // all. The flag turns that case into a failure.
  bool found = false;
  for (const auto& line : trace.lines()) {
    // rfind with position 0 tests for a prefix: the values after the axis name are not compared
    // here.
    if (line.text.rfind("create script axis cmd axsPosAbs( Axis= AX1;", 0) != 0) continue;
    found = true;
    EXPECT_EQ(line.code, 0x090A0FFDu);
    EXPECT_EQ(line.origin, "motion.script");
    EXPECT_EQ(line.file, "motion_axs_cmd_requests");
    EXPECT_EQ(line.function, "pos");
  }
  EXPECT_TRUE(found);
  // A command with a bare base traces through the shared step, named as
  // its member.
  mgr.request("A", 0x20208, cmdBase("AX1"));
  // The axis table has no entry besides the position command, so the result of the reset request
  // is not looked at. Its trace line is written all the same, and that is what the second loop
  // searches for.
  found = false;
  for (const auto& line : trace.lines()) {
    // Here the whole line is compared, including the file and line number that base() puts into a
    // request.
    if (line.text != "create script axis cmd Reset( Axis= AX1; file= main.script, line= 7 )") continue;
    found = true;
    EXPECT_EQ(line.file, "motion_axs_cmd_requests");
    EXPECT_EQ(line.function, "reset");
  }
  EXPECT_TRUE(found);
}

// The kernel's answer decides both the result and the kind of response. Success gives result 0 and
// the 64-bit command id; 0xF0100013 gives 0xF0000013 with a 32-bit value; the two other refusals
// give 0xF0000002 with an error table.
TEST_F(ScriptComponentTest, KernelAnswersBecomeResponseIdsAndResults) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  struct Case {
    MovResult kernel;
    std::uint32_t result;
    VariantType type;
    // Compared for the two integer responses; for an error table it has no meaning and is 0.
    std::uint64_t value;
  };
  const Case cases[] = {
      {0x100000, 0, VariantType::UINT64, 42},
      {0xF0100013, 0xF0000013, VariantType::UINT32, 0xF0000004},
      {0xF0100004, 0xF0000002, VariantType::FLATBUFFERS, 0},
      {0xF0100001, 0xF0000002, VariantType::FLATBUFFERS, 0},
  };
  for (const Case& c : cases) {
    g_posAnswer = c.kernel;
    const Answer a = mgr.request("A", 0x20201, posRequest("AX1"));
    EXPECT_EQ(a.result, c.result) << std::hex << c.kernel;
    // Fatal on a mismatch, because the getters below are chosen by the expected type and would
    // read the wrong kind of value.
    ASSERT_EQ(a.response.getType(), c.type) << std::hex << c.kernel;
    if (c.type == VariantType::UINT64) {
      EXPECT_EQ(a.response.getUint64(), c.value);
    } else if (c.type == VariantType::UINT32) {
      EXPECT_EQ(a.response.getUint32(), c.value);
    } else {
      EXPECT_TRUE(readError(a.response).has_value());
    }
  }
  // Without a system table the kernel's refusal names the missing table.
  const auto error = readError(mgr.request("A", 0x20201, posRequest("AX1")).response);
  // g_posAnswer still holds the refusal of the last case, so this request fails in the kernel as
  // well. No system table was set in this test, so the object's own diagnosis cannot be fetched
  // and the error table says so.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->detailed, 0x0C270605u);
  EXPECT_EQ(error->description, "Motion interface not available");
}

// The system table's diagnosis lookup for a refused command: AX1 has the
// diagnosis object below, any other name has none.
motion::core::dia::Dia g_refusedDia;
// Returns a pointer to the global object, which the caller must not delete, or null for a name
// without a diagnosis. The name goes into a std::string and must not be null.
motion::core::dia::IDia* refusedDiag(void*, const char* name) {
  return std::string(name) == "AX1" ? &g_refusedDia : nullptr;
}

TEST_F(ScriptComponentTest, AKernelRefusalAnswersTheObjectsDiagnosisAsItStands) {
  void* errorGroup[23] = {};
  // The system table is a set of untyped groups, so position is all that connects this function
  // with its use: entry 3 of the group stored in head[3]. The cast hides the signature from the
  // compiler, which has to match what the component calls.
  errorGroup[3] = reinterpret_cast<void*>(&refusedDiag);
  // Groups of empty entries, so that the remaining heads point to readable memory and their
  // functions read as not offered.
  void* groups[4][32] = {};
  MotionSysIf2T sys{};
  sys.head[0] = this;
  sys.head[1] = groups[0];
  sys.head[2] = groups[1];
  sys.head[3] = errorGroup;
  sys.head[4] = groups[2];
  make();
  cmp->setMotionSysIf(&sys);
  ASSERT_EQ(cmp->start(), 0);
  // Attached so that its request passes the attachment check and fails in the kernel, where the
  // diagnosis lookup for this name then returns null.
  mgr.attachObject("A", "AX9");
  struct Case {
    const char* what;
    const char* axis;
    std::uint32_t main;  // the object's diagnosis when the kernel refuses
    std::uint32_t detailed;
    std::uint32_t answeredMain;
    std::uint32_t answeredDetailed;
  };
  // The three outcomes of the lookup. A diagnosis that is found is answered unchanged, even if its
  // codes are 0; codes 0x090F2052 and 0x0C270609 are used only when the lookup returns nothing.
  const Case cases[] = {
      {"object without a diagnosis", "AX1", 0, 0, 0, 0},
      {"object with a diagnosis", "AX1", 0x090F2051, 0x0C270608, 0x090F2051, 0x0C270608},
      {"object the kernel has no diagnosis for", "AX9", 0, 0, 0x090F2052, 0x0C270609},
  };
  for (const Case& c : cases) {
    // The object is global, so the codes of the previous case would remain without this. The first
    // case depends on them being zero.
    g_refusedDia.clear();
    if (c.main != 0) g_refusedDia.setDiagCode(c.main, c.detailed, __FILE__, "test", __LINE__);
    g_posAnswer = 0xF0100001;
    const Answer a = mgr.request("A", 0x20201, posRequest(c.axis));
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->main, c.answeredMain) << c.what << ": " << error->description;
    EXPECT_EQ(error->detailed, c.answeredDetailed) << c.what;
    ASSERT_EQ(error->positions.size(), 1u) << c.what;
    // The position names the function that filled in the error, not the file and line given to
    // setDiagCode above.
    EXPECT_NE(error->positions[0].find(" : fillCmdErrorDetailInfo()"), std::string::npos)
        << c.what << ": " << error->positions[0];
  }
}

TEST_F(ScriptComponentTest, KernelTableRemovedWhileStartedGivesAnErrorTableNoCall) {
  make();
  ASSERT_EQ(cmp->start(), 0);
  // Takes the table away from a running component, which requests have to survive. The entry in
  // axs is still set, so the count of 0 below shows that the removed table is no longer used.
  cmp->removeMotionCmdIf(&cmdIf);
  const Answer a = mgr.request("A", 0x20201, posRequest("AX1"));
  EXPECT_EQ(a.result, 0xF0000002u);
  ASSERT_TRUE(readError(a.response).has_value());
  EXPECT_EQ(readError(a.response)->detailed, 0x0C270605u);
  EXPECT_EQ(g_posCalls.load(), 0);
  // An option names the decoding's file without its extension.
  flatbuffers::FlatBufferBuilder b;
  // KIN1 is not attached to "A" in this test, yet the answer is 0x0C270605 for the missing table
  // and not 0x0C270607 for a missing attachment. The table is therefore checked first.
  const auto ob = fb::CreateCmdOpt_Base(b, base(b, "KIN1"), b.CreateString("Once"));
  b.Finish(fb::CreateCmdOpt_KinBlend(b, ob, 1.0, 2.0));
  const Answer opt = mgr.request("A", 0x20101, finish(b));
  EXPECT_EQ(opt.result, 0xF0000002u);
  const auto error = readError(opt.response);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->main, 0x090F2050u);
  EXPECT_EQ(error->detailed, 0x0C270605u);
  ASSERT_EQ(error->positions.size(), 1u);
  // Position 0 requires the text to start with the file name followed directly by a colon, so an
  // extension after the name would fail the check.
  EXPECT_EQ(error->positions[0].find("req_helper:"), 0u) << error->positions[0];
  EXPECT_NE(error->positions[0].find(" : getFBCmdOptData()"), std::string::npos) << error->positions[0];
}

TEST_F(ScriptComponentTest, ErrorTablesCarryCatalogueTextsAndLiveWithoutThem) {
  auto writeFile = [&](const std::string& text) {
    // The stream is a temporary, so it is closed at the end of this statement. The text is on disk
    // before the cache is cleared and cannot be read half written.
    std::ofstream(dir / "resources" / "diagnostics" / "mov_script_diagnostics_en-us.json") << text;
    ReqHelper::clearCache();
  };
  make();
  ASSERT_EQ(cmp->start(), 0);
  const std::string long499(499, 'x');
  struct Case {
    const char* what;
    std::string file;
    std::string description;
  };
  // The open beginning of a catalogue with the main code expected below. Each case adds its detail
  // entries and closes the two lists and objects itself.
  const std::string pair = R"({"number": "0x090F2050", "version": 1, "text": "m", "detailedDiagnostics": [)";
  // The order matters: the first case uses the copied file as it is, and the later ones replace or
  // delete it for good. A code is found with or without the leading "0x", and of two entries with
  // one code the first is used.
  const Case cases[] = {
      {"shipped file", "", "Object is not attached to the script instance"},
      {"code without 0x, first text wins",
       R"({"mainDiagnostics": [)" + pair +
           R"({"number": "0C270607", "version": 1, "text": "first"},
              {"number": "0x0C270607", "version": 1, "text": "second"}]}]})",
       "first"},
      {"499 characters leave no room", R"({"mainDiagnostics": [)" + pair + R"({"number": "0C270607", "text": ")" +
                                           long499 + R"("}]}]})",
       long499},
      {"file missing", "-", ""},
      {"malformed file", "{ not json", ""},
  };
  for (const Case& c : cases) {
    if (c.file == "-") {
      std::filesystem::remove(dir / "resources" / "diagnostics" / "mov_script_diagnostics_en-us.json");
      ReqHelper::clearCache();
    } else if (!c.file.empty()) {
      writeFile(c.file);
    }
    // AX2 is not attached, so the request is refused with main code 0x090F2050 and detail
    // 0x0C270607, the pair the catalogue texts are written for.
    const Answer a = mgr.request("A", 0x20201, posRequest("AX2"));
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->main, 0x090F2050u) << c.what;
    EXPECT_EQ(error->detailed, 0x0C270607u) << c.what;
    // Without a readable catalogue the description is empty, while the codes checked above stay
    // the same. A script can therefore still tell errors apart when the texts are lost.
    EXPECT_EQ(error->description, c.description) << c.what;
  }
  EXPECT_TRUE(trace.contains("Could not evaluate file stream of file"));
  EXPECT_TRUE(trace.contains("Failed to parse json string from file"));
}

// Kinematics getters of a fake data table: "KIN1" exists; the last
// coordinate system asked for is kept.
std::atomic<std::int32_t> g_kinState{1};
// Starts at -1, a value none of the requests below is expected to send.
std::atomic<std::int32_t> g_lastCos{-1};
// A null name is answered with false, so the fake getters can be called without one and then
// report 0xF0100004.
bool isKin(const char* name) { return name != nullptr && std::string(name) == "KIN1"; }
MovResult kinState(void*, const char* name, std::int32_t* state) {
  if (!isKin(name)) return 0xF0100004;
  *state = g_kinState.load();
  return 0x100000;
}
std::uint32_t kinIpo(void*, const char* name, double* pos, double* vel, double* acc, double* jrk) {
  if (!isKin(name)) return 0xF0100004;
  // Each coordinate holds its own index, so an expected 15.0 at position 15 shows that all 16 were
  // carried over in order. The caller has to provide room for 16.
  for (int i = 0; i < 16; ++i) pos[i] = i;
  *vel = 2.0;
  *acc = 0.0;
  *jrk = 0.0;
  return 0x100000;
}
std::uint32_t kinAdd(void*, const char* name, double* a, double* b, double* c, double* d) {
  if (!isKin(name)) return 0xF0100004;
  *a = 1, *b = 2, *c = 3, *d = 4;
  return 0x100000;
}
std::uint32_t kinPos(void*, const char* name, double* pos, std::int32_t cos) {
  if (!isKin(name)) return 0xF0100004;
  // Recorded before the range check, so the test can see numbers that are then refused, such as 0
  // for "mcs" and 6 for "TCS".
  g_lastCos = cos;
  if (cos < 1 || cos > 4) return 0xF010000C;
  // Fills all coordinates with the number of the system asked for. A request for "MCS" is sent as
  // 3 and so must answer 3.0.
  for (int i = 0; i < 16; ++i) pos[i] = cos;
  return 0x100000;
}
// Shows whether a transformation reached the kernel at all; the result alone does not tell who
// refused it.
int g_transformCalls = 0;
std::uint32_t kinTransform(void*, const char* name, double* pos, std::int32_t from, std::int32_t to) {
  ++g_transformCalls;
  if (!isKin(name)) return 0xF0100004;
  if (from == 0 || to == 0) return 0xF010000C;
  // Like the kernel, which judges the values itself.
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(pos[i])) return 0xF010000C;
  // Adding 100 makes every coordinate distinguishable from zero, padded ones included: {1, 2, 3}
  // comes back as 101, 102, 103 and then thirteen times 100.
  for (int i = 0; i < 16; ++i) pos[i] += 100.0;
  return 0x100000;
}

TEST_F(ScriptComponentTest, KinematicsStatesMapTextsAndPadPositions) {
  MotionDataIfKinT kin{};
  kin.getKinPlcOpenState = &kinState;
  // These entries are untyped pointers, so the compiler cannot compare the signatures. If the
  // parameter list of a fake differs from the one the component casts to, the call is undefined.
  kin.getKinematicIpoValues = reinterpret_cast<void*>(&kinIpo);
  kin.getKinAdditionalIpoData = reinterpret_cast<void*>(&kinAdd);
  kin.getKinIpoPos = reinterpret_cast<void*>(&kinPos);
  kin.getKinActPos = reinterpret_cast<void*>(&kinPos);
  kin.kinCoordTransform = reinterpret_cast<void*>(&kinTransform);
  MotionDataIfT data{};
  data.handle = this;
  data.kin = &kin;
  make();
  cmp->setMotionDataIf(&data);
  ASSERT_EQ(cmp->start(), 0);
  auto getPos = [](const char* name, const char* cos) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateState_KinGetPosDirect(b, name, cos));
    return finish(b);
  };
  auto transform = [](std::vector<double> pos, const char* from, const char* to) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateState_KinCoordTransformDirect(b, "KIN1", &pos, from, to));
    return finish(b);
  };

  // Numbers without a text, here 6 and -1, answer an empty string with result 0: an unknown state
  // is not an error for the script.
  for (const auto& [state, textValue] : {std::pair{1, "STANDBY"}, {5, "OUTDATED"}, {6, ""}, {-1, ""}}) {
    g_kinState = state;
    const Answer a = mgr.request("A", 0x21001, text("KIN1"));
    ASSERT_EQ(a.result, 0u);
    EXPECT_STREQ(a.response.getString(), textValue) << state;
  }
  const Answer ipo = mgr.request("A", 0x21002, text("KIN1"));
  const auto* values = readTable<fb::State_KinIpoValues>(ipo.response);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->pos()->size(), 16u);
  EXPECT_EQ(values->pos()->Get(15), 15.0);
  EXPECT_EQ(values->vel(), 2.0);
  const Answer add = mgr.request("A", 0x21003, text("KIN1"));
  ASSERT_EQ(add.response.getType(), VariantType::ARRAY_FLOAT64);
  EXPECT_EQ(add.response.getCount(), 4u);

  struct PosCase {
    std::uint32_t id;
    const char* cos;
    std::int32_t sent;
    std::uint32_t result;
  };
  // Names are compared exactly. "mcs" becomes 0 and "TCS" becomes 6, and both are sent; the
  // refusal comes from kinPos, which takes 1 to 4.
  for (const PosCase& c : {PosCase{0x21004, "MCS", 3, 0}, PosCase{0x21005, "ACS", 4, 0},
                           PosCase{0x21004, "mcs", 0, 0xF0000002}, PosCase{0x21004, "TCS", 6, 0xF0000002}}) {
    const Answer a = mgr.request("A", c.id, getPos("KIN1", c.cos));
    EXPECT_EQ(a.result, c.result) << c.cos;
    EXPECT_EQ(g_lastCos.load(), c.sent) << c.cos;
    if (c.result == 0) {
      ASSERT_EQ(a.response.getCount(), 16u);
      EXPECT_EQ(static_cast<const double*>(a.response.getData())[0], c.sent);
    }
  }
  // Fewer than 16 coordinates are padded with zeros before the kernel.
  const Answer moved = mgr.request("A", 0x21006, transform({1.0, 2.0, 3.0}, "WCS", "MCS"));
  ASSERT_EQ(moved.result, 0u);
  const auto* out = static_cast<const double*>(moved.response.getData());
  ASSERT_EQ(moved.response.getCount(), 16u);
  // The third value was given as 3 and moved by 100. The next one was not given, so it was padded
  // with 0 and gives 100; position 15 shows the same at the far end.
  EXPECT_EQ(out[2], 103.0);
  EXPECT_EQ(out[3], 100.0);
  EXPECT_EQ(out[15], 100.0);
  // A position that is not finite is the kernel's to judge; its refusal
  // answers an error table.
  g_transformCalls = 0;
  // A single value, padded like the others. The counter of 1 proves that the request got as far as
  // the kernel function.
  const Answer nan = mgr.request("A", 0x21006, transform({std::nan("")}, "WCS", "MCS"));
  EXPECT_EQ(g_transformCalls, 1);
  EXPECT_NE(nan.result, 0u);
  ASSERT_TRUE(readError(nan.response).has_value());
  // This code is what malformed requests answer elsewhere in these tests. Its absence confirms
  // that the component did not reject the value itself.
  EXPECT_NE(readError(nan.response)->detailed, 0x0C270604u);

  for (const Variant& v : {text("nope"), getPos("nope", "MCS")}) {
    // One loop serves two kinds of request: a plain text goes to the state getter, a table to the
    // position getter.
    const Answer a = mgr.request("A", v.getType() == VariantType::STRING ? 0x21001 : 0x21004, v);
    ASSERT_TRUE(readError(a.response).has_value());
    EXPECT_EQ(readError(a.response)->detailed, 0x0C270609u);
  }
  // Getters the kernel does not offer answer the missing table.
  kin.getKinAdditionalIpoData = nullptr;
  // The entry was cleared after start() and the request notices it, so the component reads the
  // table for each request and keeps no copy of the entry.
  const Answer missing = mgr.request("A", 0x21003, text("KIN1"));
  ASSERT_TRUE(readError(missing.response).has_value());
  EXPECT_EQ(readError(missing.response)->detailed, 0x0C270605u);
  // The data tables are locals of this test, while TearDown runs after they are gone. Stopping
  // here ends the requests while the tables still exist.
  cmp->stop();
}

// Shared by the generic command and option fakes and not reset by SetUp, so a test that compares
// it sets it to 0 first.
std::atomic<int> g_genericCalls{0};
// Accepts an unbuffered "Gear" command with a Box and derives its answer from the box: the id is
// 900 plus the value, and a value above 50 gives the preparation limit. So 10 answers id 910 with
// success, and 60 answers 0xF0100013.
MovResult fakeGeneric(void*, const MovCmdSourceInfo*, const char*, const MovCmdTypeID* type, const MovContainer* data,
                      uint8_t buffered, uint64_t* id) {
  ++g_genericCalls;
  // The cast gives null both for a missing container and for one of another class, and the next
  // line refuses either.
  const auto* box = dynamic_cast<const Box*>(data);
  if (type->name != "Gear" || box == nullptr || buffered) return 0xF0100001;
  *id = 900 + static_cast<std::uint64_t>(box->value);
  return box->value > 50 ? 0xF0100013 : 0x100000;
}

// Builds a "Gear" command whose data vector is four bytes of type code, lowest byte first,
// followed by the value's bytes as they lie in memory. A double gives a vector of 4 + 8 = 12
// bytes.
Variant typed(comm::datalayer::VariantType type, const void* bytes, std::size_t size) {
  std::vector<std::uint8_t> data(4 + size);
  const auto code = static_cast<std::uint32_t>(type);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(code >> (8 * i));
  std::memcpy(data.data() + 4, bytes, size);
  flatbuffers::FlatBufferBuilder b;
  const auto bs = base(b, "AX1");
  b.Finish(fb::CreateCmd_GenCmdOptionDirect(b, bs, "Gear", 1, &data));
  return finish(b);
}

// The component started on a command table with the generic command entry.
class ScriptGenericTest : public ScriptComponentTest {
 protected:
  // Fills the general group before make(), so the component sees it from its first request. The
  // ASSERT inside ends this function only; callers wrap the call in ASSERT_NO_FATAL_FAILURE to end
  // the test as well.
  void startWithGenericEntry() {
    general.genericCmd = &fakeGeneric;
    cmdIf.general = &general;
    make();
    ASSERT_EQ(cmp->start(), 0);
    // Undoes what an earlier test may have left when it stopped halfway. Setting it after start()
    // is early enough, as the factory getters read it per call.
    g_withFactory = true;
  }
  // A member and not a local, because cmdIf points to it until the component is torn down.
  MotionCmdIf2GeneralT general{};
};

// The parameter vector of a generic command: a type code, then the data as
// a value of that type holds it; what the marshalling function is handed.
TEST_F(ScriptGenericTest, TheParameterVectorBecomesTheValueTheMarshallingTakes) {
  ASSERT_NO_FATAL_FAILURE(startWithGenericEntry());
  // Takes the bytes as they are, so a case can also pass a vector that is too short to hold a type
  // code.
  auto request = [](std::vector<std::uint8_t> data) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "AX1");
    b.Finish(fb::CreateCmd_GenCmdOptionDirect(b, bs, "Gear", 1, &data));
    return finish(b);
  };
  // Puts the type code in front of the body, lowest byte first, like typed() does, but for a body
  // given byte by byte.
  auto coded = [](std::uint32_t code, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> data(4);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(code >> (8 * i));
    data.insert(data.end(), body.begin(), body.end());
    return data;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    VariantType type;
    // Looks at the content once the type has been checked, and must accept cases that have no
    // content to compare.
    std::function<bool(const Variant&)> holds;
  };
  // Missing high bytes of a scalar count as zero, so 0x34, 0x12 under the code for INT32 reads as
  // 0x1234. Surplus bytes are ignored: the ninth byte of the UINT64 changes nothing and the value
  // stays 1. A vector without a usable code still reaches the marshalling function, as a value of
  // type UNKNOWN.
  const Case cases[] = {
      {"shorter than a type code", {26, 0}, VariantType::UNKNOWN, [](const Variant&) { return true; }},
      {"type code beyond the last", coded(30, {1, 2, 3, 4, 5, 6, 7, 8}), VariantType::UNKNOWN,
       [](const Variant&) { return true; }},
      {"a scalar of fewer bytes", coded(6, {0x34, 0x12}), VariantType::INT32,
       [](const Variant& v) { return v.getInt32() == 0x1234; }},
      {"at most eight bytes of a scalar", coded(9, {1, 0, 0, 0, 0, 0, 0, 0, 9}), VariantType::UINT64,
       [](const Variant& v) { return v.getUint64() == 1u; }},
      {"a timestamp", coded(27, {8, 7, 6, 5, 4, 3, 2, 1}), VariantType::TIMESTAMP,
       [](const Variant& v) { return v.getValueWord() == 0x0102030405060708u; }},
      {"an empty value", coded(29, {}), VariantType::EMPTY, [](const Variant&) { return true; }},
      {"texts each ended by a zero byte", coded(24, {'a', 'b', 0, 'c', 0}), VariantType::ARRAY_STRING,
       [](const Variant& v) {
         return v.getCount() == 2u && std::string(v.getStringTable()[0]) == "ab" &&
                std::string(v.getStringTable()[1]) == "c";
       }},
      {"raw bytes", coded(25, {1, 2, 3}), VariantType::RAW, [](const Variant& v) { return v.getSize() == 3u; }},
  };
  for (const Case& c : cases) {
    // A text is put in first so that a marshalling function that was not called is noticed: the
    // type would then still be a string, which none of the cases expects.
    g_marshalled = Variant();
    (void)g_marshalled.setValue(std::string("not handed over"));
    const Answer a = mgr.request("A", 0x20B03, request(c.data));
    // Gear's function takes a FLOAT64 alone and none of the cases gives one, so every request
    // fails after the value has been recorded.
    EXPECT_EQ(a.result, 0xF0000002u) << c.what << ": only a float64 is taken";
    EXPECT_EQ(g_marshalled.getType(), c.type) << c.what;
    EXPECT_TRUE(c.holds(g_marshalled)) << c.what;
  }
  EXPECT_EQ(g_containersAlive.load(), 0);
}

// A generic command or option request: the table and its Cmd_Base checked,
// any refusal of the value answered as a value that is no FlatBuffers
// table of the request, the code position sent, the object's attachment
// checked; nothing is issued on a refusal.
TEST_F(ScriptGenericTest, GenericRequestsAreDecodedAsMotionExtensionData) {
  ASSERT_NO_FATAL_FAILURE(startWithGenericEntry());
  // Without a base the table gets an empty offset, which FlatBuffers stores as an absent field.
  // The request is then a valid table that names no object.
  auto request = [](const char* object, bool withBase) {
    const double ten = 10.0;
    // Four bytes of type code and eight of the double. Only the first byte is written, as the
    // others of the code are zero.
    std::vector<std::uint8_t> data(12);
    data[0] = static_cast<std::uint8_t>(VariantType::FLOAT64);
    std::memcpy(data.data() + 4, &ten, sizeof ten);
    flatbuffers::FlatBufferBuilder b;
    const auto bs = withBase ? base(b, object, "gen.script", 33) : flatbuffers::Offset<fb::Cmd_Base>();
    b.Finish(fb::CreateCmd_GenCmdOptionDirect(b, bs, "Gear", 1, &data));
    return finish(b);
  };
  Variant broken;
  // Bytes that form no table of this request. They are marked as FlatBuffers data, so unlike a
  // text they get past the type check and have to be turned down by the verifier.
  const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  broken.setFlatbuffers(garbage, sizeof garbage);
  struct Case {
    const char* what;
    std::uint32_t id;
    Variant value;
    std::uint32_t detailed;
    const char* function;
  };
  // All five share one main code; the detail code tells whether the data or the attachment was at
  // fault. A request without a base ends like one for an unattached object, since it has no name
  // that could be attached.
  const Case cases[] = {
      {"a text", 0x20B03, text("x"), 0x0C270601, "getFBMotionExtData"},
      {"a text as option", 0x20B04, text("x"), 0x0C270601, "getFBMotionExtData"},
      {"refused by the verifier", 0x20B03, broken, 0x0C270601, "getFBMotionExtData"},
      {"not attached", 0x20B03, request("AX9", true), 0x0C270607, "checkAttachedObject"},
      {"no base table", 0x20B04, request("AX1", false), 0x0C270607, "checkAttachedObject"},
  };
  g_genericCalls = 0;
  for (const Case& c : cases) {
    const Answer a = mgr.request("A", c.id, c.value);
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->main, 0x090F2050u) << c.what;
    EXPECT_EQ(error->detailed, c.detailed) << c.what;
    ASSERT_EQ(error->positions.size(), 1u) << c.what;
    // The position names the step that refused. This separates cases which carry the same codes
    // but fail at different places.
    EXPECT_NE(error->positions[0].find(std::string(" : ") + c.function + "()"), std::string::npos)
        << c.what << ": " << error->positions[0];
  }
  EXPECT_EQ(g_genericCalls.load(), 0) << "nothing issued";
  const Answer issued = mgr.request("A", 0x20B03, request("AX1", true));
  EXPECT_EQ(issued.result, 0u);
  EXPECT_EQ(g_genericCalls.load(), 1);
  // The manager received the position from the request's base, here "gen.script" and 33 instead of
  // the defaults. A script error can then be reported at the place where the command stands.
  const auto position = mgr.codePosition("A");
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->source, "gen.script");
  EXPECT_EQ(position->line, 33u);
  cmp->stop();
  cmp->deinit();
  cmp.reset();

  // Without the code position word of the script manager the request ends
  // there, with nothing issued.
  ScriptMgrIfT noPosition = *mgr.table();
  // The entry is cleared in a local copy. make() takes a copy of its own into the fixture, so the
  // component does not depend on this variable.
  noPosition.setCurrentCodePosition = nullptr;
  make(true, true, true, &noPosition);
  ASSERT_EQ(cmp->start(), 0);
  for (const std::uint32_t id : {0x20B03u, 0x20B04u}) {
    const Answer a = mgr.request("A", id, request("AX1", true));
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << std::hex << id;
    EXPECT_EQ(error->main, 0x090F2050u);
    EXPECT_EQ(error->detailed, 0x0C270600u);
    ASSERT_EQ(error->positions.size(), 1u);
    EXPECT_NE(error->positions[0].find(" : setCurrentCodePosition()"), std::string::npos) << error->positions[0];
  }
  // Still the one command issued above: the missing entry ends a request before the kernel call.
  EXPECT_EQ(g_genericCalls.load(), 1);
  cmp->stop();
  cmp->deinit();
  cmp.reset();

  // A script manager that cannot list the attached objects: the request
  // fails without an error table of its own.
  ScriptMgrIfT noList = *mgr.table();
  // A lambda without captures converts to the plain function pointer the table needs. It fails
  // without touching the set, which differs from an empty list: an empty list would mean "not
  // attached" and give an error table.
  noList.getAttachedObjects = [](void*, const std::string&, std::set<std::string>&) {
    return ::script::manager::SCRIPT_MGR_FAILED;
  };
  make(true, true, true, &noList);
  ASSERT_EQ(cmp->start(), 0);
  const Answer unlisted = mgr.request("A", 0x20B03, request("AX1", true));
  EXPECT_EQ(unlisted.result, 0xF0000002u);
  EXPECT_FALSE(readError(unlisted.response).has_value());
  // The type UNKNOWN means that no value was set, so a script has to look at the result and cannot
  // rely on an error table being there.
  EXPECT_EQ(unlisted.response.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(g_genericCalls.load(), 1) << "nothing issued";
  cmp->stop();
}

TEST_F(ScriptGenericTest, GenericCommandsListDescribeAndIssue) {
  ASSERT_NO_FATAL_FAILURE(startWithGenericEntry());
  g_genericCalls = 0;
  // The kind selects what is listed: 1 gives commands, 2 options and 4 the options that can be
  // permanent. The cases below show that kind 5 and object type 3 are refused with 0x0C270604.
  auto list = [](std::int8_t objType, std::int8_t kind) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateMisc_ListRegisteredCmdsOptions(b, objType, kind));
    return finish(b);
  };
  const Answer names = mgr.request("A", 0x20B01, list(1, 1));
  ASSERT_EQ(names.result, 0u);
  ASSERT_EQ(names.response.getType(), VariantType::ARRAY_STRING);
  // The factory names four types for an axis. "ProbeEx" and "WaitPrepare" are left out and the
  // other two are put in alphabetical order.
  ASSERT_EQ(names.response.getCount(), 2u);
  EXPECT_STREQ(names.response.getStringTable()[0], "Aardvark");
  EXPECT_STREQ(names.response.getStringTable()[1], "Gear");

  auto info = [](const char* name, std::int8_t kind) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateMisc_CmdOptionInfoReqDirect(b, name, 1, kind));
    return finish(b);
  };
  // Schema path and description come from two factory calls and are joined in one table.
  const Answer described = mgr.request("A", 0x20B02, info("Gear", 1));
  const auto* table = readTable<fb::Misc_CmdOptionInfo>(described.response);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->bfbs()->str(), "bfbs/gear.bfbs");
  EXPECT_EQ(table->description()->str(), "gear in");

  const double ten = 10.0, sixty = 60.0;
  const std::uint32_t word = 3;
  struct Case {
    const char* what;
    std::uint32_t id;
    Variant request;
    std::uint32_t result;
    std::uint32_t detailed;  // 0: no error table
  };
  // Of the requests to 0x20B03 two reach the kernel: 10 is accepted and 60 exceeds the limit of 50
  // in fakeGeneric. The integer and the type code 40 are stopped by the marshalling function,
  // which is given a value that is no FLOAT64.
  const Case cases[] = {
      {"unknown type", 0x20B02, info("Nope", 1), 0xF0000002, 0x0C270609},
      {"bad kind", 0x20B01, list(1, 5), 0xF0000002, 0x0C270604},
      {"bad object type", 0x20B01, list(3, 1), 0xF0000002, 0x0C270604},
      {"not a table", 0x20B01, text("x"), 0xF0000002, 0x0C270601},
      {"command issued", 0x20B03, typed(VariantType::FLOAT64, &ten, sizeof ten), 0, 0},
      {"preparation limit", 0x20B03, typed(VariantType::FLOAT64, &sixty, sizeof sixty), 0xF0000013, 0},
      {"marshalling refuses", 0x20B03, typed(VariantType::UINT32, &word, sizeof word), 0xF0000002, 0x0C27060A},
      {"type code out of range", 0x20B03, typed(static_cast<VariantType>(40), &ten, sizeof ten), 0xF0000002,
       0x0C27060A},
  };
  for (const Case& c : cases) {
    const Answer a = mgr.request("A", c.id, c.request);
    EXPECT_EQ(a.result, c.result) << c.what;
    if (c.detailed != 0) {
      const auto error = readError(a.response);
      ASSERT_TRUE(error.has_value()) << c.what;
      EXPECT_EQ(error->detailed, c.detailed) << c.what;
    }
  }
  // 900 plus the value 10. The id the kernel wrote is passed to the script unchanged.
  EXPECT_EQ(mgr.request("A", 0x20B03, typed(VariantType::FLOAT64, &ten, sizeof ten)).response.getUint64(), 910u);
  // Two calls from the cases, for 10 and 60, and one from the request just above; the refused ones
  // add nothing.
  EXPECT_EQ(g_genericCalls.load(), 3);
  EXPECT_EQ(g_containersAlive.load(), 0) << "every container is deleted after the kernel call";

  // Options: the permanence comes from the marshalling function.
  MovResult (*option)(void*, const MovCmdSourceInfo*, const char*, const MovCmdTypeID*, int32_t, const MovContainer*) =
      [](void*, const MovCmdSourceInfo*, const char*, const MovCmdTypeID* type, int32_t perm,
         const MovContainer* data) -> MovResult {
    ++g_genericCalls;
    // Perm 1 was not part of the request: the marshalling function of "Slow" chose it. A refusal
    // here would mean that the permanence or the container was lost on the way.
    return type->name == "Slow" && perm == 1 && dynamic_cast<const Box*>(data) != nullptr ? 0x100000 : 0xF010000C;
  };
  // Entered while the component runs, which works because the table is read when the request
  // arrives.
  general.genericCmdOption = option;
  auto optionRequest = [](const char* name) {
    const double v = 0.5;
    std::vector<std::uint8_t> data(12);
    // The type code of a FLOAT64, the type the marshalling function of "Slow" accepts.
    data[0] = 11;
    std::memcpy(data.data() + 4, &v, sizeof v);
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "AX1");
    b.Finish(fb::CreateCmd_GenCmdOptionDirect(b, bs, name, 1, &data));
    return finish(b);
  };
  g_genericCalls = 0;
  const Answer issued = mgr.request("A", 0x20B04, optionRequest("Slow"));
  EXPECT_EQ(issued.result, 0u);
  // An option issued this way has no command id, so success leaves the response without a value,
  // unlike the 64-bit 0 of the kinematics options.
  EXPECT_EQ(issued.response.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(g_genericCalls.load(), 1);
  // The factory has no marshalling function for "Fast", so the request ends before the kernel
  // call.
  EXPECT_EQ(mgr.request("A", 0x20B04, optionRequest("Fast")).result, 0xF0000002u);
  const Answer permOn = mgr.request("A", 0x20B01, list(1, 4));
  ASSERT_EQ(permOn.response.getCount(), 1u);
  EXPECT_STREQ(permOn.response.getStringTable()[0], "Slow");
  const Answer options = mgr.request("A", 0x20B01, list(1, 2));
  ASSERT_EQ(options.response.getCount(), 1u) << "PCS and Blend are served by their own requests";
  // Without a collector nothing is issued, and the script is told: left
  // untouched, the preset response id would read as the option's success.
  g_withCollector = false;
  // Emptied so that the count below covers just the next request.
  trace.clear();
  const Answer noCollector = mgr.request("A", 0x20B04, optionRequest("Slow"));
  // This result comes without an error table, which sets it apart from the refusals with
  // 0xF0000002. The script cannot take the missing value for the success of an option, because the
  // result is not 0.
  EXPECT_EQ(noCollector.result, 0xF0000008u);
  EXPECT_EQ(noCollector.response.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(trace.count("create motion::core::DiagCollector has failed!"), 1u);
  EXPECT_EQ(g_genericCalls.load(), 1);
  g_withCollector = true;
  // The collectors made for the earlier option requests are all deleted, whether the option was
  // issued or refused.
  EXPECT_EQ(g_collectorsAlive.load(), 0);
  EXPECT_EQ(g_containersAlive.load(), 0);

  // Without a factory: the interface is missing, no table.
  g_withFactory = false;
  // The component is still started and holds the handle; only the getters now return null. The
  // pointer is therefore checked for each request.
  const Answer missing = mgr.request("A", 0x20B01, list(1, 1));
  EXPECT_EQ(missing.result, 0xF0000008u);
  EXPECT_EQ(missing.response.getType(), VariantType::UNKNOWN);
  // Only describing an option names the missing option factory in the trace.
  trace.clear();
  // Listing options without a factory fails silently, with the result as the only sign; describing
  // one leaves a trace line as well. The two counts, 0 and then 1, hold the difference.
  EXPECT_EQ(mgr.request("A", 0x20B01, list(1, 2)).result, 0xF0000008u);
  EXPECT_EQ(trace.count("cmdOptionFactory is NULL"), 0u);
  EXPECT_EQ(mgr.request("A", 0x20B02, info("Slow", 2)).result, 0xF0000008u);
  EXPECT_EQ(trace.count("cmdOptionFactory is NULL"), 1u);
  // The switch is global, so it is set back for the tests that follow.
  g_withFactory = true;
  cmp->stop();
}

// The kernel's preparation limit: the script reads the busy answer with its
// value and the trace names the request; a request that names no type is
// refused with an error table and issues nothing.
TEST_F(ScriptGenericTest, ABusyKernelAndARequestWithoutTypeName) {
  // Ends the test here if the start failed; otherwise the requests below would run against a
  // component that is not ready.
  ASSERT_NO_FATAL_FAILURE(startWithGenericEntry());
  const double sixty = 60.0;
  trace.clear();
  const Answer busy = mgr.request("A", 0x20B03, typed(VariantType::FLOAT64, &sixty, sizeof sixty));
  EXPECT_EQ(busy.result, 0xF0000013u);
  // A busy kernel is answered with a plain 32-bit value and no error table, so a script can
  // recognise it and send the command again later.
  ASSERT_EQ(busy.response.getType(), VariantType::UINT32);
  EXPECT_EQ(busy.response.getUint32(), 0xF0000004u);
  // The traced number is the request id with its top bit set: 0x80000000 is 2147483648, 0x20B03 is
  // 133891, and together they are 2147617539.
  EXPECT_EQ(trace.count(" --> cmd send failed, preparation limit reached! requestID is 2147617539"), 1u);

  g_genericCalls = 0;
  std::vector<std::uint8_t> data(12);
  data[0] = static_cast<std::uint8_t>(VariantType::FLOAT64);
  std::memcpy(data.data() + 4, &sixty, sizeof sixty);
  for (const std::uint32_t id : {0x20B03u, 0x20B04u}) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "AX1");
    // The vector is well formed, so the missing type name is the only reason left for a refusal.
    b.Finish(fb::CreateCmd_GenCmdOptionDirect(b, bs, nullptr, 1, &data));
    const Answer a = mgr.request("A", id, finish(b));
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << std::hex << id;
    EXPECT_EQ(error->main, 0x090F2052u);
  }
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::CreateMisc_CmdOptionInfoReqDirect(b, nullptr, 1, 1));
  const Answer described = mgr.request("A", 0x20B02, finish(b));
  EXPECT_EQ(described.result, 0xF0000002u);
  ASSERT_TRUE(readError(described.response).has_value());
  EXPECT_EQ(g_genericCalls.load(), 0) << "nothing issued";
  cmp->stop();
}

// What the fake kinematics command functions were called with.
struct KinCall {
  // Which fake was called; empty means that none was. The defaults of cos and brake, -1 and 99,
  // mark values the called function does not receive.
  std::string fn;
  std::uint32_t type = 0;
  std::int32_t cos = -1;
  std::uint32_t brake = 99;
  // The first and the sixteenth coordinate. Together they show whether a shorter position was
  // padded: {1, 2, 3} gives 1 and 0, sixteen sevens give 7 and 7.
  double first = 0, last = 0;
  bool buffered = false;
};
KinCall g_kinCall;
// The assignment replaces the whole record: members not listed go back to their defaults, so
// nothing of an earlier call remains. The same holds for the fakes below.
MovResult kinGroup(void*, const MovCmdSourceInfo*, const char*, uint32_t type, uint64_t* id) {
  g_kinCall = {"group", type};
  *id = 1;
  return 0x100000;
}
// Reads t[15], so the component has to pass 16 values however many the script gave.
MovResult kinMove(void*, const MovCmdSourceInfo*, const char*, uint32_t type, const double* t, int32_t cos,
                  const MovDynamicLimits*, uint8_t buffered, uint64_t* id) {
  g_kinCall = {"move", type, cos, 99, t[0], t[15], buffered != 0};
  *id = 2;
  return 0x100000;
}
MovResult kinJog(void*, const MovCmdSourceInfo*, const char*, uint32_t type, const double* d, int32_t cos, double,
                 const MovDynamicLimits*, uint64_t* id) {
  g_kinCall = {"jog", type, cos, 99, d[0], d[15], false};
  *id = 3;
  return 0x100000;
}
MovResult kinMoveDirect(void*, const MovCmdSourceInfo*, const char*, uint32_t type, const double* t, int32_t cos,
                        uint8_t buffered, uint64_t* id) {
  g_kinCall = {"move direct", type, cos, 99, t[0], t[15], buffered != 0};
  *id = 6;
  return 0x100000;
}
// Serves abort and interrupt alike, so a test sees the brake mode but not which of the two entries
// was used.
MovResult kinBrake(void*, const MovCmdSourceInfo*, const char*, uint32_t brake, uint64_t* id) {
  g_kinCall = {"brake", 0, -1, brake};
  *id = 4;
  return 0x100000;
}
MovResult kinPoint(void*, const MovCmdSourceInfo*, const char*, const char* point, const MovDynamicLimits*,
                   uint8_t buffered, uint64_t* id) {
  // A null point is recorded as text, since a std::string cannot be built from a null pointer.
  g_kinCall = {std::string("point ") + (point != nullptr ? point : "(none)"), 0, -1, 99, 0, 0, buffered != 0};
  *id = 5;
  return 0x100000;
}

TEST_F(ScriptComponentTest, KinematicsCommandsConvertTextsAndPoses) {
  MotionCmdIf2KinT kin{};
  kin.kinGroupCmd = &kinGroup;
  kin.kinMoveCmd = &kinMove;
  // Shares the fake with the ordinary move; the type number 15 in the expected record tells the
  // asynchronous one apart.
  kin.kinMoveDirectAsyncCmd = &kinMove;
  kin.kinJogCmd = &kinJog;
  kin.kinAbortCmdEx = &kinBrake;
  kin.kinInterruptCmdEx = &kinBrake;
  cmdIf.kin = &kin;
  make();
  ASSERT_EQ(cmp->start(), 0);
  mgr.attachObject("A", "KIN1");
  // Vector and string are created before the table builder, because FlatBuffers does not allow
  // nested objects to be built while a table is open.
  auto moveLin = [](std::vector<double> pos, const char* cos, bool withBuffered = false) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    const auto p = b.CreateVector(pos);
    const auto c = b.CreateString(cos);
    fb::Cmd_KinMoveLinBuilder t(b);
    t.add_base(bs);
    t.add_pos(p);
    t.add_targetCOS(c);
    // The field is written only on request. Left out, it reads as its default, and the cases below
    // expect "buffered" then.
    if (withBuffered) t.add_buffered(false);
    b.Finish(t.Finish());
    return finish(b);
  };
  auto abort = [](const char* limit) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    // A null limit becomes offset 0, so the field is absent, which differs from an empty text.
    const auto l = limit != nullptr ? b.CreateString(limit) : 0;
    b.Finish(fb::CreateCmd_KinAbort(b, bs, l));
    return finish(b);
  };
  auto jog = [](const char* cos) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    const std::vector<double> dir{1.0};
    b.Finish(fb::CreateCmd_KinJogDirect(b, bs, &dir, cos, 0.5));
    return finish(b);
  };
  struct Case {
    const char* what;
    std::uint32_t id;
    Variant request;
    KinCall expected;
  };
  // Each case pins a text or request id to the kernel's number. The systems appear as PCS 1, WCS
  // 2, MCS 3, ACS 4 and TCS 6, a wrong spelling as 0. The brake modes are 0 for "DONT_BRAKE", 1 if
  // none is given, 3 for the configured limits and 4 for a text that is not known. Undefined
  // values are still sent, as these fakes accept them.
  const Case cases[] = {
      {"enable", 0x20001, cmdBase("KIN1"), {"group", 4}},
      {"disable", 0x20002, cmdBase("KIN1"), {"group", 5}},
      {"abs in MCS, buffered by default", 0x20003, moveLin({1, 2, 3}, "MCS"), {"move", 2, 3, 99, 1, 0, true}},
      {"rel, 16 values, unbuffered", 0x20004, moveLin(std::vector<double>(16, 7.0), "PCS", true),
       {"move", 3, 1, 99, 7, 7, false}},
      {"case differs: undefined system", 0x20003, moveLin({1}, "mcs"), {"move", 2, 0, 99, 1, 0, true}},
      {"async abs", 0x2000D, [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "KIN1");
         const std::vector<double> pos{4.0};
         b.Finish(fb::CreateCmd_KinMoveDirectAsyncDirect(b, bs, &pos, "TCS"));
         return finish(b);
       }(),
       {"move", 15, 6, 99, 4, 0, true}},
      {"jog incr", 0x20005, jog("WCS"), {"jog", 9, 2, 99, 1, 0}},
      {"jog cont", 0x20006, jog("ACS"), {"jog", 8, 4, 99, 1, 0}},
      {"abort", 0x20008, cmdBase("KIN1"), {"brake", 0, -1, 1}},
      {"abort default limit", 0x20010, abort(nullptr), {"brake", 0, -1, 1}},
      {"abort dont brake", 0x20010, abort("DONT_BRAKE"), {"brake", 0, -1, 0}},
      {"interrupt cfg limits", 0x20011, abort("BRAKE_WITH_AXS_CFG_LIMITS"), {"brake", 0, -1, 3}},
      {"unknown limit text", 0x20011, abort("brake_with_axs_cfg_limits"), {"brake", 0, -1, 4}},
  };
  for (const Case& c : cases) {
    // Cleared per case, so a request that does not reach a fake cannot pass with the record of the
    // one before.
    g_kinCall = {};
    const Answer a = mgr.request("A", c.id, c.request);
    EXPECT_EQ(a.result, 0u) << c.what;
    EXPECT_EQ(a.response.getType(), VariantType::UINT64) << c.what;
    EXPECT_EQ(g_kinCall.fn, c.expected.fn) << c.what;
    EXPECT_EQ(g_kinCall.type, c.expected.type) << c.what;
    EXPECT_EQ(g_kinCall.cos, c.expected.cos) << c.what;
    EXPECT_EQ(g_kinCall.brake, c.expected.brake) << c.what;
    EXPECT_EQ(g_kinCall.first, c.expected.first) << c.what;
    EXPECT_EQ(g_kinCall.last, c.expected.last) << c.what;
    EXPECT_EQ(g_kinCall.buffered, c.expected.buffered) << c.what;
  }

  // Refused before the kernel.
  auto smooth = [](std::int8_t rounding) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateCmd_KinPathSmooth(b, base(b, "KIN1"), true, 0.1, 2, rounding));
    return finish(b);
  };
  auto point = [](const char* name) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    b.Finish(fb::CreateCmd_KinMoveToPointDirect(b, bs, name));
    return finish(b);
  };
  // A move table with its base and only the fields asked for.
  auto partial = [](std::uint32_t id, bool withTarget, bool withCos) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    const auto values = withTarget ? b.CreateVector(std::vector<double>{1.0, 2.0}) : 0;
    const auto cos = withCos ? b.CreateString("MCS") : 0;
    if (id == 0x20005) {
      b.Finish(fb::CreateCmd_KinJog(b, bs, values, cos, 0.5));
    } else if (id == 0x2000B) {
      b.Finish(fb::CreateCmd_KinMoveDirect(b, bs, values, cos));
    } else if (id == 0x2000D) {
      b.Finish(fb::CreateCmd_KinMoveDirectAsync(b, bs, values, cos));
    } else {
      b.Finish(fb::CreateCmd_KinMoveLin(b, bs, values, cos));
    }
    return finish(b);
  };
  // Filled only now, after start(), for the requests below that need it.
  kin.kinMoveDirectCmd = &kinMoveDirect;
  const std::pair<std::uint32_t, Variant> refused[] = {
      {0x20003, partial(0x20003, false, true)},  // no target: not a move to the origin
      {0x20004, partial(0x20004, true, false)},  // no coordinate system
      {0x20005, partial(0x20005, false, true)},
      {0x20006, partial(0x20006, true, false)},
      {0x2000B, partial(0x2000B, false, true)},
      {0x2000C, partial(0x2000C, true, false)},
      {0x2000D, partial(0x2000D, false, true)},
      {0x2000E, partial(0x2000E, true, false)},
      {0x20003, moveLin(std::vector<double>(17, 1.0), "MCS")},
      {0x2001A, smooth(1)},
      {0x20018, point("P1")},  // the robotics entry is empty
      {0x20012, cmdBase("KIN1")},  // a bare base is no circle table
      {0x20101, cmdBase("KIN1")},  // nor an option table
  };
  for (const auto& [id, value] : refused) {
    g_kinCall = {};
    const Answer a = mgr.request("A", id, value);
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id;
    EXPECT_TRUE(readError(a.response).has_value()) << std::hex << id;
    // An empty name shows that no fake ran. For the missing fields this matters most: sent as
    // zeros, a move without a target would be a move to the origin.
    EXPECT_TRUE(g_kinCall.fn.empty()) << std::hex << id;
  }
  // A target that is not a number is the kernel's to judge: it is sent.
  g_kinCall = {};
  EXPECT_EQ(mgr.request("A", 0x20003, moveLin({std::nan("")}, "MCS")).result, 0u);
  EXPECT_TRUE(std::isnan(g_kinCall.first));
  // With both fields the same tables are sent.
  for (const std::uint32_t id : {0x20003u, 0x20005u, 0x2000Bu, 0x2000Du}) {
    g_kinCall = {};
    EXPECT_EQ(mgr.request("A", id, partial(id, true, true)).result, 0u) << std::hex << id;
    EXPECT_EQ(g_kinCall.cos, 3) << std::hex << id;
    EXPECT_EQ(g_kinCall.first, 1.0) << std::hex << id;
  }
  // Filled by the robotics extension, the entry is called.
  kin.kinMoveToPointLin = reinterpret_cast<void*>(&kinPoint);
  // The same request was refused a few lines earlier while the entry was empty. The component
  // looks at the entry per request, so an extension may fill it at any time.
  EXPECT_EQ(mgr.request("A", 0x20018, point("P1")).result, 0u);
  EXPECT_EQ(g_kinCall.fn, "point P1");
  EXPECT_TRUE(g_kinCall.buffered);
  // Not attached to B.
  mgr.addInstance("B");
  // KIN1 is attached to "A" alone. The same request from another instance is refused, so an
  // attachment counts for one instance and not for the whole manager.
  const Answer other = mgr.request("B", 0x20001, cmdBase("KIN1"));
  ASSERT_TRUE(readError(other.response).has_value());
  EXPECT_EQ(readError(other.response)->detailed, 0x0C270607u);
  cmp->stop();
}

struct OptCall {
  // Records one option call. The defaults, -1 for the permanence and 99 for the value, lie outside
  // what the component is expected to send.
  std::string fn;
  std::int32_t perm = -1;
  std::string name;  // "(null)" for none
  std::uint32_t value = 99;
};
OptCall g_optCall;
MovResult optNamed(void*, const MovCmdSourceInfo*, int32_t perm, const char*, const char* name) {
  // A null name is kept apart from an empty one, as switching an option off may send no name at
  // all.
  g_optCall = {"named", perm, name != nullptr ? name : "(null)"};
  return 0x100000;
}
MovResult optEnum(void*, const MovCmdSourceInfo*, int32_t perm, const char*, uint32_t value) {
  // Recorded before the check, so the undefined value 4 can be seen in the record although the
  // call is refused.
  g_optCall = {"enum", perm, "", value};
  return value > 3 ? 0xF010000C : 0x100000;
}
MovResult optCont(void*, const MovCmdSourceInfo*, int32_t perm, const char*) {
  g_optCall = {"cont", perm, "", 99};
  return 0x100000;
}

TEST_F(ScriptComponentTest, KinematicsOptionsTakeThePermanenceAndTheirValues) {
  MotionCmdIf2KinOptT opt{};
  opt.kinPCS = &optNamed;
  opt.kinMCS = &optNamed;
  opt.kinToolLengths = &optNamed;
  opt.kinFeedGroup = &optEnum;
  opt.kinActivePlane = &optEnum;
  opt.kinContMotion = &optCont;
  cmdIf.kinOpt = &opt;
  make();
  ASSERT_EQ(cmp->start(), 0);
  mgr.attachObject("A", "KIN1");
  auto optBase = [](flatbuffers::FlatBufferBuilder& b, const char* perm) {
    const auto bs = base(b, "KIN1");
    // A null text leaves the field out, and that has to mean the same as "Once".
    const auto p = perm != nullptr ? b.CreateString(perm) : 0;
    return fb::CreateCmdOpt_Base(b, bs, p);
  };
  auto named = [&](std::uint32_t id, const char* perm, const char* set) {
    flatbuffers::FlatBufferBuilder b;
    const auto ob = optBase(b, perm);
    const auto s = b.CreateString(set);
    // The name travels in a different table type for each group of requests, so the id decides
    // which one is built.
    if (id == 0x20104) {
      b.Finish(fb::CreateCmdOpt_KinSetMCS(b, ob, s));
    } else if (id == 0x2010B) {
      b.Finish(fb::CreateCmdOpt_KinToolLenghts(b, ob, s));
    } else {
      b.Finish(fb::CreateCmdOpt_KinSetPCS(b, ob, s));
    }
    return finish(b);
  };
  auto feed = [&](std::int8_t v) {
    flatbuffers::FlatBufferBuilder b;
    const auto ob = optBase(b, "Once");
    b.Finish(fb::CreateCmdOpt_KinFeedGroup(b, ob, v));
    return finish(b);
  };
  auto plane = [&](std::int8_t v) {
    flatbuffers::FlatBufferBuilder b;
    const auto ob = optBase(b, "PermOn");
    b.Finish(fb::CreateCmdOpt_KinActivePlane(b, ob, v));
    return finish(b);
  };
  auto cont = [&](const char* perm) {
    flatbuffers::FlatBufferBuilder b;
    // This option has no values of its own, so the option base itself is the root table of the
    // request.
    b.Finish(optBase(b, perm));
    return finish(b);
  };
  struct Case {
    const char* what;
    std::uint32_t id;
    Variant request;
    OptCall expected;
    std::uint32_t result;
  };
  // The permanence is 0 for "Once" or an absent text, 1 for "PermOn" and 2 for anything else,
  // "permon" included. When switched off, PCS and the tool lengths send no name, while MCS keeps
  // it. An undefined feed group is sent as 4 and refused by the kernel; an undefined plane becomes
  // 0 and is accepted.
  const Case cases[] = {
      {"PCS once", 0x20102, named(0x20102, "Once", "set1"), {"named", 0, "set1"}, 0},
      {"PCS permanent", 0x20102, named(0x20102, "PermOn", "set1"), {"named", 1, "set1"}, 0},
      {"PCS off drops the name", 0x20102, named(0x20102, "PermOff", "set1"), {"named", 2, "(null)"}, 0},
      {"other text is off", 0x20102, named(0x20102, "permon", "set1"), {"named", 2, "(null)"}, 0},
      {"MCS off keeps the name", 0x20104, named(0x20104, "PermOff", "m"), {"named", 2, "m"}, 0},
      {"tool lengths off", 0x2010B, named(0x2010B, "xx", "t"), {"named", 2, "(null)"}, 0},
      {"feed group passes", 0x20109, feed(3), {"enum", 0, "", 3}, 0},
      {"feed group undefined", 0x20109, feed(-1), {"enum", 0, "", 4}, 0xF0000002},
      {"plane ZX", 0x2010A, plane(2), {"enum", 1, "", 2}, 0},
      {"plane other is XY", 0x2010A, plane(9), {"enum", 1, "", 0}, 0},
      {"cont motion absent perm", 0x20106, cont(nullptr), {"cont", 0, "", 99}, 0},
  };
  for (const Case& c : cases) {
    g_optCall = {};
    const Answer a = mgr.request("A", c.id, c.request);
    EXPECT_EQ(a.result, c.result) << c.what;
    EXPECT_EQ(g_optCall.fn, c.expected.fn) << c.what;
    EXPECT_EQ(g_optCall.perm, c.expected.perm) << c.what;
    EXPECT_EQ(g_optCall.name, c.expected.name) << c.what;
    EXPECT_EQ(g_optCall.value, c.expected.value) << c.what;
    if (c.result == 0) {
      ASSERT_EQ(a.response.getType(), VariantType::UINT64) << c.what;
      EXPECT_EQ(a.response.getUint64(), 0u) << c.what;
    }
  }
  // An option table without its option base names no object: nothing
  // attached by that name, refused before the kernel.
  flatbuffers::FlatBufferBuilder b;
  // Offset 0 leaves the option base out, so neither object nor permanence can be read from the
  // request.
  b.Finish(fb::CreateCmdOpt_KinSetPCS(b, 0, b.CreateString("x")));
  g_optCall = {};
  const Answer bad = mgr.request("A", 0x20102, finish(b));
  ASSERT_TRUE(readError(bad.response).has_value());
  EXPECT_EQ(readError(bad.response)->detailed, 0x0C270607u);
  EXPECT_TRUE(g_optCall.fn.empty());
  // A blending value that is not finite is the kernel's option to refuse:
  // it reaches the kernel.
  opt.kinBlend = [](void*, const MovCmdSourceInfo*, int32_t perm, const char*, double d1, double) -> MovResult {
    g_optCall.fn = "blend";
    g_optCall.perm = perm;
    // Only the first distance is judged, which is the one the next request sets to infinity.
    return std::isfinite(d1) ? 0x100000 : 0xF010000C;
  };
  flatbuffers::FlatBufferBuilder nb;
  const auto nob = optBase(nb, "Once");
  nb.Finish(fb::CreateCmdOpt_KinBlend(nb, nob, std::numeric_limits<double>::infinity(), 1.0));
  const Answer notFinite = mgr.request("A", 0x20101, finish(nb));
  EXPECT_EQ(notFinite.result, 0xF0000002u);
  ASSERT_TRUE(readError(notFinite.response).has_value());
  // The record proves that the refusal came from the fake and not from a check in the component.
  EXPECT_EQ(g_optCall.fn, "blend");
  g_optCall = {};
  flatbuffers::FlatBufferBuilder fb2;
  const auto fob = optBase(fb2, "PermOn");
  fb2.Finish(fb::CreateCmdOpt_KinBlend(fb2, fob, 2.0, 1.0));
  const Answer finite = mgr.request("A", 0x20101, finish(fb2));
  EXPECT_EQ(finite.result, 0u);
  EXPECT_EQ(g_optCall.fn, "blend");
  EXPECT_EQ(g_optCall.perm, 1);
  cmp->stop();
}

// What each kinematics option hands to the kernel, in the kernel's order.
struct OptArgs {
  // One record for all kinds of option. Members an option does not use keep their defaults, so a
  // case can also state that no values or number were sent.
  std::string fn;
  std::int32_t perm = -1;
  std::string kin;
  std::string name;  // "(null)" for none
  std::vector<double> values;
  std::uint32_t number = 99;
  std::string source;
  std::uint32_t line = 0;
};
OptArgs g_optArgs;
void recordOpt(const char* fn, const MovCmdSourceInfo* info, int32_t perm, const char* kin) {
  // Empties the record first, so each lambda has to call this function before it stores values of
  // its own; called afterwards it would wipe them.
  g_optArgs = {};
  g_optArgs.fn = fn;
  g_optArgs.perm = perm;
  g_optArgs.kin = kin != nullptr ? kin : "(null)";
  // Both the pointer and the name in it may be null, and either gives "(null)" instead of a crash
  // inside the fake.
  g_optArgs.source = info != nullptr && info->name != nullptr ? info->name : "(null)";
  g_optArgs.line = info != nullptr ? info->number : 0;
}
const char* nameOrNone(const char* name) { return name != nullptr ? name : "(null)"; }

// Checks both ends of an option: what the kernel entry receives and the line that is traced. Every
// entry has a lambda of its own, so the recorded name also shows that a request id leads to the
// right entry.
TEST_F(ScriptComponentTest, KinematicsOptionsSendTheirValuesAndTraceThem) {
  MotionCmdIf2KinOptT opt{};
  opt.kinBlend = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1,
                    double d2) -> MovResult {
    recordOpt("blend", info, perm, kin);
    g_optArgs.values = {d1, d2};
    return 0x100000;
  };
  opt.kinPCS = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* set) -> MovResult {
    recordOpt("pcs", info, perm, kin);
    g_optArgs.name = nameOrNone(set);
    return 0x100000;
  };
  opt.kinPCSTool = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                      const char* set) -> MovResult {
    recordOpt("pcsTool", info, perm, kin);
    g_optArgs.name = nameOrNone(set);
    return 0x100000;
  };
  opt.kinMCS = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* set) -> MovResult {
    recordOpt("mcs", info, perm, kin);
    g_optArgs.name = nameOrNone(set);
    return 0x100000;
  };
  opt.kinSafeArea = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                       const char* area) -> MovResult {
    recordOpt("safeArea", info, perm, kin);
    g_optArgs.name = nameOrNone(area);
    return 0x100000;
  };
  opt.kinContMotion = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin) -> MovResult {
    recordOpt("contMotion", info, perm, kin);
    return 0x100000;
  };
  opt.kinAxsDynLim = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin, const char* axis,
                        const MovDynamicLimits* lim) -> MovResult {
    recordOpt("axsDynLim", info, perm, kin);
    g_optArgs.name = nameOrNone(axis);
    // Null limits would leave the list empty. The case without a limits table expects seven zeros
    // instead, so the component passes a zero-filled record even then.
    if (lim != nullptr)
      g_optArgs.values = {lim->vel, lim->acc, lim->dec, lim->jerkAcc, lim->jerkDec, lim->jerkAcc2, lim->jerkDec2};
    return 0x100000;
  };
  opt.kinPolyTrans = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin, double d1, double d2,
                        double eps, uint32_t mode) -> MovResult {
    recordOpt("polyTrans", info, perm, kin);
    g_optArgs.values = {d1, d2, eps};
    g_optArgs.number = mode;
    return 0x100000;
  };
  opt.kinFeedGroup = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                        uint32_t group) -> MovResult {
    recordOpt("feedGroup", info, perm, kin);
    g_optArgs.number = group;
    return 0x100000;
  };
  opt.kinActivePlane = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                          uint32_t plane) -> MovResult {
    recordOpt("activePlane", info, perm, kin);
    g_optArgs.number = plane;
    return 0x100000;
  };
  opt.kinToolLengths = [](void*, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                          const char* set) -> MovResult {
    recordOpt("toolLengths", info, perm, kin);
    g_optArgs.name = nameOrNone(set);
    return 0x100000;
  };
  cmdIf.kinOpt = &opt;
  make();
  ASSERT_EQ(cmp->start(), 0);
  mgr.attachObject("A", "KIN1");
  using Build = std::function<Variant()>;
  auto optBase = [](flatbuffers::FlatBufferBuilder& b, const char* perm) {
    const auto bs = base(b, "KIN1");
    const auto p = perm != nullptr ? b.CreateString(perm) : 0;
    return fb::CreateCmdOpt_Base(b, bs, p);
  };
  // The name is not looked at where the case gives none.
  struct Expected {
    std::string fn;
    std::int32_t perm;
    std::string name;
    std::vector<double> values;
    std::uint32_t number;
  };
  struct Case {
    std::uint32_t id;
    Build request;
    Expected expected;
    const char* line;
  };
  // Each case builds its request, then names the expected kernel arguments and the exact trace
  // line. A number of 99 means that the option passes none, and an empty name means that it is not
  // compared.
  const Case cases[] = {
      {0x20101,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "Once");
         b.Finish(fb::CreateCmdOpt_KinBlend(b, ob, 1.5, 2.25));
         return finish(b);
       },
       {"blend", 0, "", {1.5, 2.25}, 99},
       "create script kin blend cmd( Kin= KIN1; d1=1.500; d2=2.250; perm=Once, file= main.script, line= 7 )"},
      {0x20101,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOff");
         // Neither distance is given; they read as 0 and are sent and traced like that.
         b.Finish(fb::CreateCmdOpt_KinBlend(b, ob));
         return finish(b);
       },
       {"blend", 2, "", {0.0, 0.0}, 99},
       "create script kin blend cmd( Kin= KIN1; d1=0.000; d2=0.000; perm=PermOff, file= main.script, line= 7 )"},
      {0x20102,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         // An empty text counts as "Once", and the trace shows the permanence by that name and not
         // the empty text itself.
         const auto ob = optBase(b, "");
         b.Finish(fb::CreateCmdOpt_KinSetPCS(b, ob, b.CreateString("set1")));
         return finish(b);
       },
       {"pcs", 0, "set1", {}, 99},
       "create script kin PCS cmd( Kin= KIN1; setName=set1; perm=Once, file= main.script, line= 7 )"},
      {0x20103,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         b.Finish(fb::CreateCmdOpt_KinSetPCS(b, ob, b.CreateString("set1")));
         return finish(b);
       },
       {"pcsTool", 1, "set1", {}, 99},
       "create script kin PCSTool cmd( Kin= KIN1; setName=set1; perm=PermOn, file= main.script, line= 7 )"},
      {0x20103,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOff");
         // Switching off drops the name although the request has one. The kernel gets a null
         // pointer and the trace line says "nullptr".
         b.Finish(fb::CreateCmdOpt_KinSetPCS(b, ob, b.CreateString("set1")));
         return finish(b);
       },
       {"pcsTool", 2, "(null)", {}, 99},
       "create script kin PCSTool cmd( Kin= KIN1; setName=nullptr; perm=PermOff, file= main.script, line= 7 )"},
      {0x20104,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOff");
         // In contrast to PCS, switching MCS off still passes the name to the kernel and to the
         // trace.
         b.Finish(fb::CreateCmdOpt_KinSetMCS(b, ob, b.CreateString("jt1")));
         return finish(b);
       },
       {"mcs", 2, "jt1", {}, 99},
       "create script kin setMCS cmd( Kin= KIN1; setName=jt1; perm=PermOff, file= main.script, line= 7 )"},
      {0x20105,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         b.Finish(fb::CreateCmdOpt_KinSetSafeArea(b, ob, b.CreateString("zone1")));
         return finish(b);
       },
       {"safeArea", 1, "zone1", {}, 99},
       "create script kin setSafeArea cmd( Kin= KIN1; safeArea=zone1; perm=PermOn, file= main.script, line= 7 )"},
      {0x20106,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(optBase(b, "PermOn"));
         return finish(b);
       },
       {"contMotion", 1, "", {}, 99},
       "create script kin contMotion cmd( Kin= KIN1; perm=PermOn, file= main.script, line= 7 )"},
      {0x20107,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "Once");
         b.Finish(fb::CreateCmdOpt_KinAxsDynLim(b, ob, b.CreateString("AX1")));
         return finish(b);
       },
       {"axsDynLim", 0, "AX1", {0, 0, 0, 0, 0, 0, 0}, 99},
       "create script kinAxsDynLim cmdOpt( Kin= KIN1; Axs= AX1; vel=0.000000; acc=0.000000; dec=0.000000; "
       "jrkAcc=0.000000; jrkDec=0.000000; perm=Once, file= main.script, line= 7 )"},
      {0x20107,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         const auto ax = b.CreateString("AX1");
         // The table carries five limits, while the kernel's record has seven; the last two
         // therefore stay 0. The trace line names the five.
         const auto lim = fb::CreateCmd_DynLimits(b, 1.0, 2.0, 3.0, 4.0, 5.0);
         b.Finish(fb::CreateCmdOpt_KinAxsDynLim(b, ob, ax, lim));
         return finish(b);
       },
       {"axsDynLim", 1, "AX1", {1, 2, 3, 4, 5, 0, 0}, 99},
       "create script kinAxsDynLim cmdOpt( Kin= KIN1; Axs= AX1; vel=1.000000; acc=2.000000; dec=3.000000; "
       "jrkAcc=4.000000; jrkDec=5.000000; perm=PermOn, file= main.script, line= 7 )"},
      {0x20108,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         // No mode is given, so the kernel is sent 0 for it.
         b.Finish(fb::CreateCmdOpt_KinPolyTrans(b, ob, 1.0, 2.0, 0.5));
         return finish(b);
       },
       {"polyTrans", 1, "", {1.0, 2.0, 0.5}, 0},
       "create script kin poly trans cmd( Kin= KIN1; d1=1.000; d2=2.000; eps=0.500; perm=PermOn, file= main.script, "
       "line= 7 )"},
      {0x20109,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         b.Finish(fb::CreateCmdOpt_KinFeedGroup(b, ob, 1));
         return finish(b);
       },
       {"feedGroup", 1, "", {}, 1},
       "create script kin feedGroup cmd( Kin= KIN1; feedGroup= FeedGroup XYZ_O; perm= PermOn, file= main.script, "
       "line= 7 )"},
      {0x20109,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "Once");
         // Outside the known groups, so it is sent as 4 and traced as "FeedGroup undef". The fake
         // of this test accepts it, which allows the line to be checked on a successful call.
         b.Finish(fb::CreateCmdOpt_KinFeedGroup(b, ob, 7));
         return finish(b);
       },
       {"feedGroup", 0, "", {}, 4},
       "create script kin feedGroup cmd( Kin= KIN1; feedGroup= FeedGroup undef; perm= Once, file= main.script, "
       "line= 7 )"},
      {0x2010A,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "Once");
         b.Finish(fb::CreateCmdOpt_KinActivePlane(b, ob, 1));
         return finish(b);
       },
       {"activePlane", 0, "", {}, 1},
       "create script kin active plane cmd( Kin= KIN1; activePlane=YZ, perm=Once, file= main.script, line= 7 )"},
      {0x2010A,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "Once");
         b.Finish(fb::CreateCmdOpt_KinActivePlane(b, ob, 0));
         return finish(b);
       },
       {"activePlane", 0, "", {}, 0},
       "create script kin active plane cmd( Kin= KIN1; activePlane=XY, perm=Once, file= main.script, line= 7 )"},
      {0x2010A,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOff");
         // Planes outside the known ones fall back to 0, and the trace shows the plane that is
         // sent, XY, not the number in the request.
         b.Finish(fb::CreateCmdOpt_KinActivePlane(b, ob, 3));
         return finish(b);
       },
       {"activePlane", 2, "", {}, 0},
       "create script kin active plane cmd( Kin= KIN1; activePlane=XY, perm=PermOff, file= main.script, line= 7 )"},
      {0x2010B,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto ob = optBase(b, "PermOn");
         b.Finish(fb::CreateCmdOpt_KinToolLenghts(b, ob, b.CreateString("tool1")));
         return finish(b);
       },
       {"toolLengths", 1, "tool1", {}, 99},
       "create script kin tool lengths cmd( Kin= KIN1; setName=tool1; perm=PermOn, file= main.script, line= 7 )"},
  };
  for (const Case& c : cases) {
    g_optArgs = {};
    // Makes lines[0] the first line of this request.
    trace.clear();
    const Answer a = mgr.request("A", c.id, c.request());
    EXPECT_EQ(a.result, 0u) << c.line << (readError(a.response) ? readError(a.response)->description : "");
    // An option creates no command: the answer is the 64-bit id 0.
    ASSERT_EQ(a.response.getType(), VariantType::UINT64) << c.line;
    EXPECT_EQ(a.response.getUint64(), 0u) << c.line;
    EXPECT_EQ(g_optArgs.fn, c.expected.fn) << c.line;
    EXPECT_EQ(g_optArgs.perm, c.expected.perm) << c.line;
    EXPECT_EQ(g_optArgs.kin, "KIN1") << c.line;
    if (!c.expected.name.empty()) {
      EXPECT_EQ(g_optArgs.name, c.expected.name) << c.line;
    }
    EXPECT_EQ(g_optArgs.values, c.expected.values) << c.line;
    EXPECT_EQ(g_optArgs.number, c.expected.number) << c.line;
    EXPECT_EQ(g_optArgs.source, "main.script") << c.line;
    EXPECT_EQ(g_optArgs.line, 7u) << c.line;
    // The option's line first, then the finishing step's.
    const auto lines = trace.lines();
    // Fatal, because the next checks index the first two lines.
    ASSERT_GE(lines.size(), 2u) << c.line;
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].code, 0x090A0FFDu) << c.line;
    EXPECT_EQ(lines[1].text, "  --> success! cmdID is 0") << c.line;
  }
  cmp->stop();
}

// A command table whose option group, or one of its entries, is empty
// answers every option with an error table and calls nothing.
TEST_F(ScriptComponentTest, KinematicsOptionsWithoutTheirKernelEntryFailWithAnErrorTable) {
  // All entries are null. The first round of the loop below does not use it at all, the second
  // passes it as a group that exists but offers nothing.
  MotionCmdIf2KinOptT opt{};
  cmdIf.kinOpt = nullptr;
  make();
  ASSERT_EQ(cmp->start(), 0);
  // Attached, so the requests fail at the missing entry and not earlier at the attachment check.
  mgr.attachObject("A", "KIN1");
  // A valid request for each option id, so the data gives no reason for a refusal. The ids 0x20102
  // and 0x20103 share one table type.
  auto request = [](std::uint32_t id) {
    flatbuffers::FlatBufferBuilder b;
    const auto ob = fb::CreateCmdOpt_Base(b, base(b, "KIN1"), b.CreateString("PermOn"));
    switch (id) {
      case 0x20101: b.Finish(fb::CreateCmdOpt_KinBlend(b, ob, 1.0, 1.0)); break;
      case 0x20102:
      case 0x20103: b.Finish(fb::CreateCmdOpt_KinSetPCS(b, ob, b.CreateString("s"))); break;
      case 0x20104: b.Finish(fb::CreateCmdOpt_KinSetMCS(b, ob, b.CreateString("s"))); break;
      case 0x20105: b.Finish(fb::CreateCmdOpt_KinSetSafeArea(b, ob, b.CreateString("s"))); break;
      case 0x20106: b.Finish(ob); break;
      case 0x20107: b.Finish(fb::CreateCmdOpt_KinAxsDynLim(b, ob, b.CreateString("AX1"))); break;
      case 0x20108: b.Finish(fb::CreateCmdOpt_KinPolyTrans(b, ob, 1.0, 1.0, 0.0)); break;
      case 0x20109: b.Finish(fb::CreateCmdOpt_KinFeedGroup(b, ob, 0)); break;
      case 0x2010A: b.Finish(fb::CreateCmdOpt_KinActivePlane(b, ob, 0)); break;
      default: b.Finish(fb::CreateCmdOpt_KinToolLenghts(b, ob, b.CreateString("s"))); break;
    }
    return finish(b);
  };
  for (const bool withGroup : {false, true}) {
    cmdIf.kinOpt = withGroup ? &opt : nullptr;
    // Runs through all eleven option ids, 0x20101 to 0x2010B, once without the group and once with
    // the empty one.
    for (std::uint32_t id = 0x20101; id <= 0x2010B; ++id) {
      trace.clear();
      const Answer a = mgr.request("A", id, request(id));
      EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id << " group " << withGroup;
      EXPECT_TRUE(readError(a.response).has_value()) << std::hex << id << " group " << withGroup;
      // A missing entry is treated like a kernel that refused with 0xF0100001, so the finishing
      // step traces it in the usual form.
      EXPECT_TRUE(trace.contains("  --> failed! error is 0xF0100001")) << std::hex << id << " group " << withGroup;
    }
  }
  // The group is a local of this test, while cmdIf lives on until the fixture is destroyed.
  // Clearing the pointer keeps it from leading to an object that is gone.
  cmdIf.kinOpt = nullptr;
  cmp->stop();
}

struct PairCall {
  // Copies of the pairs the kernel was given. The arrays belong to the caller and need not exist
  // after the call.
  std::vector<MovCmdKinPosePair> pose;
  std::vector<MovCmdCircleDataPair> circle;
  std::int32_t cos = -1;
  std::uint32_t type = 0;
  std::uint8_t invalidMeaningsAllowed = 0xFF;  // not called
};
PairCall g_pairCall;
MovResult kinMoveEx(void*, const MovCmdSourceInfo*, const char*, const MovCmdKinPosePair* p, uint32_t n, int32_t cos,
                    const MovDynamicLimits*, uint8_t, uint64_t* id) {
  // Also works for an empty pose, where the pointer may be null: a range of length 0 reads
  // nothing.
  g_pairCall = {std::vector<MovCmdKinPosePair>(p, p + n), {}, cos, 0};
  *id = 8;
  return 0x100000;
}
MovResult kin3D(void*, const MovCmdSourceInfo*, const char*, const MovCmdKinPosePair* p, uint32_t n,
                const MovCmdCircleDataPair* c, uint32_t m, int32_t cos, const MovDynamicLimits*,
                uint8_t invalidMeaningsAllowed, uint64_t* id) {
  g_pairCall = {std::vector<MovCmdKinPosePair>(p, p + n), std::vector<MovCmdCircleDataPair>(c, c + m), cos, 0};
  // Set after the record was replaced, because the assignment above puts this member back to 0xFF,
  // its mark for "not called".
  g_pairCall.invalidMeaningsAllowed = invalidMeaningsAllowed;
  *id = 9;
  return 0x100000;
}
MovResult kin2D(void*, const MovCmdSourceInfo*, const char*, uint32_t type, const MovCmdKinPosePair* p, uint32_t n,
                const MovCmdCircleDataPair* c, uint32_t m, const MovDynamicLimits*, uint64_t* id) {
  // An empty pose is not read through the pointer at all; a 2D circle may come without one.
  g_pairCall = {n == 0 ? std::vector<MovCmdKinPosePair>() : std::vector<MovCmdKinPosePair>(p, p + n),
                std::vector<MovCmdCircleDataPair>(c, c + m), -1, type};
  *id = 10;
  return 0x100000;
}

TEST_F(ScriptComponentTest, PosePairsAndCirclesCarryMappedMeanings) {
  MotionCmdIf2KinT kin{};
  kin.kinMoveCmdEx = &kinMoveEx;
  kin.kinMove3DCircleCmd = &kin3D;
  kin.kinMove2DCircleCmd = &kin2D;
  cmdIf.kin = &kin;
  make();
  ASSERT_EQ(cmp->start(), 0);
  mgr.attachObject("A", "KIN1");
  using PoseIn = std::tuple<double, std::int8_t, std::int8_t>;
  // Every pair is a table with its meaning in a second table. They are all finished before the
  // vector is created, because FlatBuffers stores offsets to complete objects.
  auto poseVector = [](flatbuffers::FlatBufferBuilder& b, const std::vector<PoseIn>& pose) {
    std::vector<flatbuffers::Offset<fb::Cmd_KinPoseValue>> values;
    for (const auto& [v, m, a] : pose) values.push_back(fb::CreateCmd_KinPoseValue(b, v, fb::CreateCmd_KinPoseMeaning(b, m, a)));
    return b.CreateVector(values);
  };
  auto moveEx = [&](const std::vector<PoseIn>& pose, std::int8_t cos) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    const auto p = poseVector(b, pose);
    b.Finish(fb::CreateCmd_KinMoveEx(b, bs, p, cos));
    return finish(b);
  };
  const Answer a = mgr.request("A", 0x20015, moveEx({{1.0, 0, 2}, {2.0, 54, 5}, {3.0, 55, 6}, {4.0, -1, -1}}, 3));
  ASSERT_EQ(a.result, 0u);
  ASSERT_EQ(g_pairCall.pose.size(), 4u);
  EXPECT_EQ(g_pairCall.cos, 3);
  // Meanings up to 54 pass unchanged, and both 55 and -1 arrive as 55. Of the attributes 2 and 5
  // pass, whereas 6 and -1 become 0. The pair itself is kept: the fourth value is still 4.0.
  const std::uint32_t expected[] = {0, 54, 55, 55};
  const std::uint32_t attributes[] = {2, 5, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_pairCall.pose[i].meaning, expected[i]) << i;
    EXPECT_EQ(g_pairCall.pose[i].attribute, attributes[i]) << i;
  }
  EXPECT_EQ(g_pairCall.pose[3].value, 4.0);
  // CCS and TCS cannot be requested here.
  mgr.request("A", 0x20015, moveEx({{1.0, 0, 0}}, 5));
  // System 5 is sent as 0, the undefined one. The request is not refused by the component, so the
  // kernel has the last word.
  EXPECT_EQ(g_pairCall.cos, 0);
  // An empty pose goes to the kernel as no array, which refuses it.
  mgr.request("A", 0x20015, moveEx({}, 1));
  EXPECT_TRUE(g_pairCall.pose.empty());
  // A pose value that is not a number goes to the kernel, which judges it.
  mgr.request("A", 0x20015, moveEx({{std::nan(""), 0, 0}}, 1));
  ASSERT_EQ(g_pairCall.pose.size(), 1u);
  EXPECT_TRUE(std::isnan(g_pairCall.pose[0].value));

  // Pose and circle data are two vectors of the same shape but with different table types, since a
  // circle meaning has a range of its own.
  auto circleRequest = [&](const std::vector<PoseIn>& pose, const std::vector<PoseIn>& data, std::int8_t cos) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "KIN1");
    const auto p = poseVector(b, pose);
    std::vector<flatbuffers::Offset<fb::Cmd_KinCircleValue>> values;
    for (const auto& [v, m, at] : data)
      values.push_back(fb::CreateCmd_KinCircleValue(b, v, fb::CreateCmd_KinCircleMeaning(b, m, at)));
    const auto c = b.CreateVector(values);
    b.Finish(fb::CreateCmd_KinCircle(b, bs, p, c, cos));
    return finish(b);
  };
  ASSERT_EQ(mgr.request("A", 0x20012, circleRequest({{1, 0, 0}}, {{5, 0, 0}, {6, 7, 4}, {7, 9, 9}}, 2)).result, 0u);
  // The three entries cover the mapping: 7 with attribute 4 passes, while 9 with attribute 9
  // becomes meaning 8 and attribute 0. No entry is dropped, so the positions still match the
  // request.
  ASSERT_EQ(g_pairCall.circle.size(), 3u);
  EXPECT_EQ(g_pairCall.cos, 2);
  // A script's 3D circle never lets undefined meanings through to the kernel.
  EXPECT_EQ(g_pairCall.invalidMeaningsAllowed, 0u);
  EXPECT_EQ(g_pairCall.circle[1].meaning, 7u);
  EXPECT_EQ(g_pairCall.circle[1].attribute, 4u);
  EXPECT_EQ(g_pairCall.circle[2].meaning, 8u);
  EXPECT_EQ(g_pairCall.circle[2].attribute, 0u);
  // The direction is in the request id alone: 0x20013 sends type 21 and 0x20014 type 22. The
  // coordinate system of the request is not passed on, as the 2D entry has no parameter for it.
  for (const auto& [id, type] : {std::pair{0x20013u, 21u}, {0x20014u, 22u}}) {
    ASSERT_EQ(mgr.request("A", id, circleRequest({}, {{5, 0, 0}}, 2)).result, 0u);
    EXPECT_EQ(g_pairCall.type, type);
    EXPECT_TRUE(g_pairCall.pose.empty());
  }
  cmp->stop();
}

TEST(ScriptParameterHelper, OutOfRangeValuesBecomeTheKernelsUndefinedValue) {
  using motion::script::ParameterHelper;
  struct Case {
    std::int8_t in;
    // The expected result of one input for seven mappings. They differ in what they do beyond
    // their range: a meaning becomes 55, a circle meaning 8 and a feed group 4; attributes, system
    // and plane become 0, and the probe index -1.
    int meaning, attributes, circle, coord, plane, feed, probe;
  };
  // The inputs lie at the edges of the ranges. For example 5 is still an attribute but no longer a
  // system, 54 is the last meaning that passes, and 127 and -1 are the extremes on both sides.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0},       {1, 1, 1, 1, 1, 1, 1, 1},      {2, 2, 2, 2, 2, 2, 2, -1},
      {4, 4, 4, 4, 4, 0, 4, -1},      {5, 5, 5, 5, 0, 0, 4, -1},     {7, 7, 0, 7, 0, 0, 4, -1},
      {8, 8, 0, 8, 0, 0, 4, -1},      {54, 54, 0, 8, 0, 0, 4, -1},   {55, 55, 0, 8, 0, 0, 4, -1},
      {-1, 55, 0, 8, 0, 0, 4, -1},    {127, 55, 0, 8, 0, 0, 4, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterHelper::getMeaning(c.in), c.meaning) << int(c.in);
    EXPECT_EQ(ParameterHelper::getAttributes(c.in), c.attributes) << int(c.in);
    EXPECT_EQ(ParameterHelper::getCircleMeaning(c.in), c.circle) << int(c.in);
    EXPECT_EQ(ParameterHelper::getCoordSys(c.in), c.coord) << int(c.in);
    EXPECT_EQ(static_cast<int>(ParameterHelper::getActivePlane(c.in)), c.plane) << int(c.in);
    EXPECT_EQ(static_cast<int>(ParameterHelper::getFeedGroup(c.in)), c.feed) << int(c.in);
    EXPECT_EQ(ParameterHelper::getProbeExIndex(c.in), c.probe) << int(c.in);
  }
}

TEST(ScriptReqHelperPermission, TextsSelectThePermanenceExactly) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"Once", 0}, {"", 0}, {"PermOn", 1}, {"PermOff", 2}, {"permon", 2}, {"Once ", 2}};
  for (const auto& [text, perm] : cases) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(b.CreateString(text));
    // A string can be the root of a buffer. The pointer leads into the builder's memory, so the
    // builder has to live until the check is done.
    const auto* s = flatbuffers::GetRoot<flatbuffers::String>(b.GetBufferPointer());
    EXPECT_EQ(static_cast<std::int32_t>(motion::script::permTypeOf(s)), perm) << text;
  }
  // An absent text means "Once", like the empty one in the table above.
  EXPECT_EQ(static_cast<std::int32_t>(motion::script::permTypeOf(nullptr)), 0);
}


// Probe entries of a fake kernel: the last record, unit and source seen.
struct ProbeCall {
  // The entry called last, empty if none was, which is how the tests see that a request stopped
  // before the kernel.
  std::string fn;
  std::string source;
  std::uint32_t index = 99;
  MovProbeData data{};
};
ProbeCall g_probeCall;
MovResult fakeProbe(void*, const MovCmdSourceInfo*, const char*, const char* source, uint32_t index,
                    const MovProbeData* data, uint64_t* id) {
  // Copies the record, as the pointer need not stay valid after the call. The source goes into a
  // std::string, so the component must not pass null for it.
  g_probeCall = {"probe", source, index, *data};
  *id = 31;
  // Units 0 and 1 are accepted. An unknown unit arrives as -1 in an unsigned parameter, that is
  // 0xFFFFFFFF, and is refused here.
  return index <= 1 ? 0x100000 : 0xF0100001;
}
MovResult fakeProbeAbort(void*, const MovCmdSourceInfo*, const char*, const char* source, uint32_t index,
                         uint64_t* id) {
  g_probeCall = {"abort", source, index};
  *id = 32;
  return 0x100000;
}
std::uint32_t fakeProbeValues(void*, const char* axis, std::int32_t index,
                              motion::core::data::ActualProbeValueT* v) {
  if (std::string(axis) != "AX1" || index != 0) return 0xF0100004;
  // Fills in values only if the caller prepared the record with leading at 100 and valid at false.
  // Otherwise the record stays as it is and the test misses the edge, so this also checks how the
  // component presets it.
  if (v->leading == 100 && !v->valid) {
    // An active probe with one latched positive edge.
    v->valid = true;
    v->values[0] = 12.5;
    // The test reads this entry back as the count of positive edges, and the entry set to 2 below
    // it as the status "active".
    v->info[1] = 1;
    v->info[4] = 2;
  }
  return 0x100000;
}
std::uint32_t idleProbeValues(void*, const char*, std::int32_t, motion::core::data::ActualProbeValueT*) {
  return 0x100000;
}

bool hasField(const void* table, flatbuffers::voffset_t field) {
  // FlatBuffers leaves out a field that equals its default, and the getter then returns that
  // default, so the value alone does not show whether it was written. The cast is needed because
  // generated tables inherit privately from flatbuffers::Table.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

struct ProbeCfgText {
  // The defaults are texts the kernel knows, so a request built with an empty initialiser is
  // complete and a test overrides only the leading members it cares about.
  const char* signal = "encoder1";
  const char* mode = "singleShot";
  const char* edges = "posEdge";
  const char* diff = "disabled";
};

// The callback adds settings to the open configuration table. It may add numbers and flags but
// must not create strings, because FlatBuffers cannot build another object while a table is open.
// That is why the four texts are created before the builder.
Variant probeRequest(const char* index, ProbeCfgText t, const std::function<void(fb::CfgProbeDataBuilder&)>& extra,
                     bool withCfg = true, const char* source = "AX2") {
  flatbuffers::FlatBufferBuilder b;
  const auto bs = base(b, "AX1");
  const auto pb = fb::Createcmd_AxsProbeBaseDirect(b, 0, source, index);
  // Stays an empty offset when no configuration is wanted, and the field is then absent from the
  // request.
  flatbuffers::Offset<fb::CfgProbeData> cfg;
  if (withCfg) {
    const auto s = b.CreateString(t.signal), m = b.CreateString(t.mode), e = b.CreateString(t.edges),
               d = b.CreateString(t.diff);
    fb::CfgProbeDataBuilder c(b);
    c.add_measuringSignal(s);
    c.add_measuringType(m);
    c.add_evaluateEdge(e);
    c.add_edgeDiffMode(d);
    if (extra) extra(c);
    cfg = c.Finish();
  }
  b.Finish(fb::Createcmd_AxsProbe(b, bs, pb, cfg));
  return finish(b);
}

TEST_F(ScriptComponentTest, ProbeRequestsSendTheKernelTheWholeRecordAndRefuseBrokenOnes) {
  // The two entries belong to the axis group SetUp installed, so no further table has to be set.
  axs.axsProbeCmd = &fakeProbe;
  axs.axsProbeAbortCmd = &fakeProbeAbort;
  make();
  ASSERT_EQ(cmp->start(), 0);

  // Every setting of the request reaches the kernel's record.
  g_probeCall = {};
  const Answer fine = mgr.request("A", 0x20210, probeRequest("probe1", {"finetime", "continuous", "posNeg", "posToNeg"},
                                                             [](fb::CfgProbeDataBuilder& c) {
                                                               c.add_expectWindowActive(true);
                                                               c.add_expectWindowStart(1.5);
                                                               c.add_expectWindowEnd(2.5);
                                                               c.add_markerFailureActive(true);
                                                               c.add_markerFailureMaxCount(4);
                                                               c.add_deadTimeActive(true);
                                                               c.add_deadTimePositive(0.25);
                                                               c.add_deadTimeNegative(0.5);
                                                               c.add_levelMonitoring(true);
                                                               c.add_lastFlag(true);
                                                             }));
  ASSERT_EQ(fine.result, 0u) << (readError(fine.response) ? readError(fine.response)->description : "");
  EXPECT_EQ(fine.response.getUint64(), 31u);
  EXPECT_EQ(g_probeCall.fn, "probe");
  EXPECT_EQ(g_probeCall.source, "AX2");
  EXPECT_EQ(g_probeCall.index, 0u);
  const MovProbeData& d = g_probeCall.data;
  // The texts arrive as numbers: "finetime" is 2, "continuous" 0, "posNeg" 3 and "posToNeg" 3. The
  // flags arrive as 0 or 1.
  EXPECT_EQ(d.measuringSignal, 2);
  EXPECT_EQ(d.measuringType, 0);
  EXPECT_EQ(d.evaluateEdge, 3);
  EXPECT_EQ(d.edgeDiffMode, 3);
  EXPECT_EQ(d.expectWindowActive, 1);
  EXPECT_EQ(d.expectWindowStart, 1.5);
  EXPECT_EQ(d.expectWindowEnd, 2.5);
  EXPECT_EQ(d.markerFailureActive, 1);
  EXPECT_EQ(d.markerFailureMaxCount, 4u);
  EXPECT_EQ(d.deadTimeActive, 1);
  EXPECT_EQ(d.deadTimePositive, 0.25);
  EXPECT_EQ(d.deadTimeNegative, 0.5);
  EXPECT_EQ(d.levelMonitoring, 1);
  EXPECT_EQ(d.baseConfigFlag, 1);
  EXPECT_TRUE(trace.contains("create script axis cmd probe( axis= AX1, file= main.script, line= 7 )"));

  // Texts that select nothing are sent as -1 and left to the kernel.
  const Answer capital = mgr.request("A", 0x20210, probeRequest("Probe1", {"Encoder1", "singleShot", "rising"}, nullptr));
  // The refusal is the fake's, because of the unit number; the record filled in shows that the
  // request was sent.
  EXPECT_EQ(capital.result, 0xF0000002u);
  EXPECT_EQ(g_probeCall.index, 0xFFFFFFFFu);
  EXPECT_EQ(g_probeCall.data.measuringSignal, -1);
  EXPECT_EQ(g_probeCall.data.evaluateEdge, -1);

  // Missing parts are refused before the kernel.
  struct Refusal {
    const char* what;
    Variant request;
    const char* text;
  };
  const Refusal refusals[] = {
      {"no cfg", probeRequest("probe1", {}, nullptr, false), "cfg missing"},
  };
  for (const Refusal& r : refusals) {
    g_probeCall = {};
    const Answer a = mgr.request("A", 0x20210, r.request);
    EXPECT_EQ(a.result, 0xF0000002u) << r.what;
    // Without a configuration there is no record to send, so the component answers itself and the
    // description names the missing part.
    EXPECT_EQ(g_probeCall.fn, "") << r.what << ": the kernel is not called";
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << r.what;
    EXPECT_EQ(error->main, 0x090F2050u) << r.what;
    EXPECT_EQ(error->detailed, 0x0C270604u) << r.what;
    EXPECT_NE(error->description.find(r.text), std::string::npos) << r.what << ": " << error->description;
  }

  // A window end that is not a number is the kernel's to judge: it is sent.
  g_probeCall = {};
  const Answer nanWindow = mgr.request("A", 0x20210, probeRequest("probe1", {}, [](fb::CfgProbeDataBuilder& c) {
                                         c.add_expectWindowEnd(std::nan(""));
                                       }));
  EXPECT_EQ(nanWindow.result, 0u);
  EXPECT_EQ(g_probeCall.fn, "probe");
  // The value is passed on bit for bit in meaning: it is still not a number when the kernel
  // receives it.
  EXPECT_TRUE(std::isnan(g_probeCall.data.expectWindowEnd));

  // A source longer than the kernel keeps goes to it whole: cutting it is
  // the kernel's.
  g_probeCall = {};
  const Answer longSource =
      mgr.request("A", 0x20210, probeRequest("probe1", {}, nullptr, true, "AXIS_0123456789ABCDEF"));
  EXPECT_EQ(longSource.result, 0u);
  EXPECT_EQ(g_probeCall.fn, "probe");
  // All characters arrive, so the component neither cuts nor refuses the name.
  EXPECT_EQ(g_probeCall.source, "AXIS_0123456789ABCDEF");
  flatbuffers::FlatBufferBuilder longAbort;
  // The abort request is the probe base table itself, here with an axis base inside; in the probe
  // request the base stands next to it.
  longAbort.Finish(fb::Createcmd_AxsProbeBaseDirect(longAbort, base(longAbort, "AX1"), "AXIS_0123456789ABCDEF", "probe1"));
  g_probeCall = {};
  EXPECT_EQ(mgr.request("A", 0x20211, finish(longAbort)).result, 0u);
  EXPECT_EQ(g_probeCall.source, "AXIS_0123456789ABCDEF");

  // The marker count is the kernel's to judge, whatever its sign.
  g_probeCall = {};
  mgr.request("A", 0x20210, probeRequest("probe1", {}, [](fb::CfgProbeDataBuilder& c) {
    c.add_markerFailureMaxCount(-1);
  }));
  EXPECT_EQ(g_probeCall.fn, "probe");
  // The count is signed in the request and unsigned in the kernel's record, so -1 turns into
  // 0xFFFFFFFF by the usual conversion.
  EXPECT_EQ(g_probeCall.data.markerFailureMaxCount, 0xFFFFFFFFu);

  // The abort takes the probe base table alone.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::Createcmd_AxsProbeBaseDirect(b, base(b, "AX1"), "AX3", "probe2"));
  const Answer abort = mgr.request("A", 0x20211, finish(b));
  ASSERT_EQ(abort.result, 0u);
  EXPECT_EQ(abort.response.getUint64(), 32u);
  EXPECT_EQ(g_probeCall.fn, "abort");
  EXPECT_EQ(g_probeCall.source, "AX3");
  EXPECT_EQ(g_probeCall.index, 1u);
  EXPECT_TRUE(trace.contains(
      "create script axis cmd Probe Abort( axis= AX1; probeIndex= probe2, file= main.script, line= 7 )"));
  flatbuffers::FlatBufferBuilder noSource;
  noSource.Finish(fb::Createcmd_AxsProbeBaseDirect(noSource, base(noSource, "AX1"), nullptr, "probe2"));
  g_probeCall = {};
  const Answer missing = mgr.request("A", 0x20211, finish(noSource));
  EXPECT_EQ(missing.result, 0xF0000002u);
  // A missing source is caught by the component. The fake could not take it, as it builds a string
  // from the pointer.
  EXPECT_EQ(g_probeCall.fn, "");
  cmp->stop();
}

TEST_F(ScriptComponentTest, ProbeValuesAnswerTheKernelsRecordAsATable) {
  MotionDataIfAxsT dataAxs{};
  dataAxs.getAxisProbeValues = reinterpret_cast<void*>(&fakeProbeValues);
  MotionDataIfT data{};
  data.handle = this;
  data.axs = &dataAxs;
  make();
  // The data table is set after init and before start; it is a local, which is why the test stops
  // the component before it ends.
  cmp->setMotionDataIf(&data);
  ASSERT_EQ(cmp->start(), 0);
  auto request = [](const char* axis, const char* index) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateState_AxsProbeValuesReqDirect(b, axis, index));
    return finish(b);
  };
  const Answer active = mgr.request("A", 0x21107, request("AX1", "probe1"));
  ASSERT_EQ(active.result, 0u);
  const auto* values = readTable<fb::State_AxsProbeValues>(active.response);
  // Fatal, because the table is read through this pointer in the lines that follow.
  ASSERT_NE(values, nullptr);
  EXPECT_TRUE(values->consistent());
  EXPECT_EQ(values->posEdge(), 12.5);
  EXPECT_EQ(values->posEdgeCount(), 1u);
  // The table carries the status as text; the number 2 from the kernel's record is what gives
  // "active".
  EXPECT_STREQ(values->status()->c_str(), "active");
  // Values equal to their default are left out of the table.
  EXPECT_FALSE(hasField(values, fb::State_AxsProbeValues::VT_NEGEDGE));
  EXPECT_FALSE(hasField(values, fb::State_AxsProbeValues::VT_EDGEDIFFCOUNT));

  // Exchanged while the component runs, so the next request already uses it. This function
  // succeeds without touching the record.
  dataAxs.getAxisProbeValues = reinterpret_cast<void*>(&idleProbeValues);
  const Answer idle = mgr.request("A", 0x21107, request("AX1", "probe1"));
  ASSERT_EQ(idle.result, 0u);
  const auto* idleValues = readTable<fb::State_AxsProbeValues>(idle.response);
  ASSERT_NE(idleValues, nullptr);
  EXPECT_STREQ(idleValues->status()->c_str(), "idle");
  // An idle probe has nothing but defaults, so none of these fields may appear in the table.
  for (auto field : {fb::State_AxsProbeValues::VT_CONSISTENT, fb::State_AxsProbeValues::VT_POSEDGE,
                     fb::State_AxsProbeValues::VT_POSEDGECOUNT, fb::State_AxsProbeValues::VT_DRIVECOUNTER}) {
    EXPECT_FALSE(hasField(idleValues, field)) << field;
  }
  // Needed again for the cases below: the idle function accepts any axis and would answer a table
  // for "AX9".
  dataAxs.getAxisProbeValues = reinterpret_cast<void*>(&fakeProbeValues);

  struct Case {
    const char* what;
    Variant request;
    std::uint32_t main, detailed;
  };
  flatbuffers::FlatBufferBuilder noIndex;
  noIndex.Finish(fb::CreateState_AxsProbeValuesReqDirect(noIndex, "AX1", nullptr));
  // A kernel refusal and a request that cannot be read have different main codes. An unknown unit
  // such as "Probe1" is sent on and refused there, whereas a missing unit text is found by the
  // component.
  const Case cases[] = {
      {"unknown axis", request("AX9", "probe1"), 0x090F2052, 0x0C27060B},
      {"probe unit by case", request("AX1", "Probe1"), 0x090F2052, 0x0C27060B},
      {"not a table", text("AX1"), 0x090F2050, 0x0C270601},
      {"no probe text", finish(noIndex), 0x090F2050, 0x0C270604},
  };
  for (const Case& c : cases) {
    const Answer a = mgr.request("A", 0x21107, c.request);
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->main, c.main) << c.what;
    EXPECT_EQ(error->detailed, c.detailed) << c.what;
  }
  // A kernel without the getter: the same failure, never a table.
  dataAxs.getAxisProbeValues = nullptr;
  const Answer none = mgr.request("A", 0x21107, request("AX1", "probe1"));
  ASSERT_TRUE(readError(none.response).has_value());
  // The same detail code as for an unknown axis, so a script cannot tell the two apart from the
  // code and need not treat them differently.
  EXPECT_EQ(readError(none.response)->detailed, 0x0C27060Bu);
  cmp->stop();
}

TEST(ScriptParameterHelperProbe, TextsSelectTheKernelsValuesExactly) {
  using motion::script::ParameterHelper;
  flatbuffers::FlatBufferBuilder b;
  // The strings come first, as the table builder below must not be open while they are created.
  const auto s = b.CreateString("finetime"), m = b.CreateString("singleShot"), e = b.CreateString("posNeg"),
             d = b.CreateString("posToNeg");
  fb::CfgProbeDataBuilder c(b);
  c.add_measuringSignal(s);
  c.add_measuringType(m);
  c.add_evaluateEdge(e);
  c.add_edgeDiffMode(d);
  c.add_markerFailureMaxCount(4);
  c.add_deadTimeNegative(0.5);
  b.Finish(c.Finish());
  motion::script::ProbeRequestData data;
  // Writes the settings of the request into the plain record that is later turned into the
  // kernel's one. The marker count is still signed here, and a setting left out of the table takes
  // its default, as the level monitoring shows.
  motion::script::probetext::getProbeData(flatbuffers::GetRoot<fb::CfgProbeData>(b.GetBufferPointer()), data);
  EXPECT_EQ(data.measuringSignal, 2);
  EXPECT_EQ(data.measuringType, 1);
  EXPECT_EQ(data.evaluateEdge, 3);
  EXPECT_EQ(data.edgeDiffMode, 3);
  EXPECT_EQ(data.markerFailureMaxCount, 4);
  EXPECT_EQ(data.deadTimeNegative, 0.5);
  EXPECT_FALSE(data.levelMonitoring);

  struct Case {
    std::int32_t (*map)(const flatbuffers::String*);
    std::vector<const char*> texts;  // in the order of their values
  };
  // The position of a text in its list is the number it must map to, so "finetime", third in its
  // list, is expected to be 2. A new text therefore has to be added at the place of its value.
  const Case cases[] = {{&motion::script::probetext::getProbeIndex, {"probe1", "probe2"}},
                        {&motion::script::probetext::getMeasuringSignal, {"encoder1", "encoder2", "finetime"}},
                        {&motion::script::probetext::getMeasuringType, {"continuous", "singleShot"}},
                        {&motion::script::probetext::getEvaluateEdge, {"disabled", "posEdge", "negEdge", "posNeg"}},
                        {&motion::script::probetext::getEdgeDiffMode,
                         {"disabled", "standard", "negToNeg", "posToNeg", "negToPos", "posToPos"}}};
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      flatbuffers::FlatBufferBuilder t;
      t.Finish(t.CreateString(c.texts[i]));
      EXPECT_EQ(c.map(flatbuffers::GetRoot<flatbuffers::String>(t.GetBufferPointer())), static_cast<int>(i))
          << c.texts[i];
      std::string upper = c.texts[i];
      // Changes just the first letter, for instance "probe1" to "Probe1". The mapping has to be
      // exact, so each changed text selects nothing and gives -1.
      upper[0] = static_cast<char>(std::toupper(upper[0]));
      flatbuffers::FlatBufferBuilder u;
      u.Finish(u.CreateString(upper));
      EXPECT_EQ(c.map(flatbuffers::GetRoot<flatbuffers::String>(u.GetBufferPointer())), -1) << upper;
    }
    // An absent text is treated like an unknown one and does not fall back to the first value.
    EXPECT_EQ(c.map(nullptr), -1);
  }
  // The status -1 has a text of its own, "undefine", while a number past the last one gives an
  // empty string. Neither returns null, which the comparison needs.
  for (const auto& [status, text] : std::vector<std::pair<int, const char*>>{
           {0, "idle"}, {1, "config"}, {2, "active"}, {3, "error"}, {-1, "undefine"}, {4, ""}}) {
    EXPECT_STREQ(motion::script::probetext::probeStatusText(status), text) << status;
  }
}

MovResult kinContour(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint32_t, uint64_t* id) {
  *id = 0;
  // The id 0 goes along with success here; the test using it checks the result and the trace line.
  return 0x100000;
}
MovResult kinSmooth(void*, const MovCmdSourceInfo*, const char*, uint8_t, double, uint32_t, uint32_t, uint64_t* id) {
  *id = 8;
  return 0x100000;
}

MovResult kinToPoint(void*, const MovCmdSourceInfo*, const char*, const char*, const MovDynamicLimits*, uint8_t,
                     uint64_t* id) {
  *id = 11;
  return 0x100000;
}

TEST_F(ScriptComponentTest, KinematicsCommandsTraceTheirValues) {
  // Only the entries the cases below need are filled. The two extended direct moves share one
  // fake, so the trace line and not the call tells them apart.
  MotionCmdIf2KinT kin{};
  kin.kinContourCmd = &kinContour;
  kin.kinPathSmoothCmd = &kinSmooth;
  kin.kinMoveDirectCmdEx = &kinMoveEx;
  kin.kinMoveDirectAsyncCmdEx = &kinMoveEx;
  kin.kinMove3DCircleCmd = &kin3D;
  kin.kinMove2DCircleCmd = &kin2D;
  kin.kinMoveToPointDirect = reinterpret_cast<void*>(&kinToPoint);
  cmdIf.kin = &kin;
  make();
  ASSERT_EQ(cmp->start(), 0);
  mgr.attachObject("A", "KIN1");
  using Build = std::function<Variant()>;
  // Velocity, acceleration and deceleration are set and both jerks are 0. The expected lines show
  // the first three with three decimals and no jerk.
  auto limits = [](flatbuffers::FlatBufferBuilder& b) { return fb::CreateCmd_DynLimits(b, 1.5, 2.0, 3.0, 0, 0); };
  struct Case {
    std::uint32_t id;
    Build request;
    const char* line;
  };
  // The same kind of command appears with and without limits: the line has the part from "vel=" to
  // "dec=" only if the request has a limits table. Ids that share one table type are told apart by
  // the text, and the 2D circle names its direction but no coordinate system.
  const Case cases[] = {
      {0x2000F,
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fb::CreateCmd_KinContour(b, base(b, "KIN1"), false, 3));
         return finish(b);
       },
       "create script kin contour cmd ( Kin= KIN1; isStart=false; prepCmds=3), file= main.script, line= 7 )"},
      {0x2001A,
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fb::CreateCmd_KinPathSmooth(b, base(b, "KIN1"), true, 0.25, 2, 0));
         return finish(b);
       },
       "create script kin path smooth cmd ( Kin= KIN1; isStart=true; eps=0.250000; prepCmds=2;), file= main.script, "
       "line= 7 )"},
      {0x20016,
       [] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fb::CreateCmd_KinMoveEx(b, base(b, "KIN1"), 0, 2));
         return finish(b);
       },
       "create script kin move direct extended cmd( Kin= KIN1; targetCOS= WCS; file= main.script, line= 7 )"},
      {0x20017,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "KIN1");
         const auto lim = limits(b);
         b.Finish(fb::CreateCmd_KinMoveEx(b, bs, 0, 2, lim));
         return finish(b);
       },
       "create script kin move direct async extended cmd( Kin= KIN1; targetCOS= WCS, vel=1.500, acc=2.000, "
       "dec=3.000; file= main.script, line= 7 )"},
      {0x20012,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "KIN1");
         const auto lim = limits(b);
         b.Finish(fb::CreateCmd_KinCircle(b, bs, 0, 0, 2, lim));
         return finish(b);
       },
       "create script kin move 3D circle cmd( Kin= KIN1; targetCOS= WCS, vel=1.500, acc=2.000, dec=3.000; "
       "file= main.script, line= 7 )"},
      {0x20014,
       [&] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "KIN1");
         const auto lim = limits(b);
         b.Finish(fb::CreateCmd_KinCircle(b, bs, 0, 0, 0, lim));
         return finish(b);
       },
       "create script kin move 2D circle cmd KinCmdCircle2D_CCW( Kin= KIN1; vel=1.500, acc=2.000, dec=3.000; "
       "file= main.script, line= 7 )"},
      {0x20019,
       [] {
         flatbuffers::FlatBufferBuilder b;
         // Neither a point nor limits are given, and buffering is off. The absent name is traced
         // as "nullptr" and sent on, since the fake accepts it.
         b.Finish(fb::CreateCmd_KinMoveToPoint(b, base(b, "KIN1"), 0, 0, false));
         return finish(b);
       },
       "create script kin move-to-point direct cmd( Kin= KIN1; Point= nullptr, unbuffered, file= main.script, "
       "line= 7 )"},
  };
  for (const Case& c : cases) {
    const Answer a = mgr.request("A", c.id, c.request());
    EXPECT_EQ(a.result, 0u) << std::hex << c.id
                            << (readError(a.response) ? readError(a.response)->description : "");
    EXPECT_TRUE(trace.contains(c.line)) << std::hex << c.id << ": " << c.line;
  }
  cmp->stop();
}
}  // namespace
}  // namespace scripttest

namespace {
// The trace service: hands out its own logger, or refuses.
class FakeTraceRegistration : public common::log::trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  // Keeps what was in the caller's slot, then answers like the service: on success the slot is
  // replaced by its own logger and the callback is run at once, before the function returns. A
  // refusal leaves the slot and the states alone.
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char* unit,
                       common::log::trace::EnablingStateCallback callback) override {
    ++registers;
    offered = *log;
    lastUnit = unit;
    // Negative numbers are refusals; 0 and above count as accepted.
    if (answer < 0) return answer;
    *log = &serviceTrace;
    if (callback) callback(common::log::trace::EnablingState(true, false, true));
    return answer;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* unit,
                                common::log::trace::EnablingState*,
                                common::log::trace::EnablingStateCallback callback) override {
    // Leads to the same counter and the same answer, so the test works whichever of the two ways
    // the component registers.
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    ++unregisters;
    // Keeps the logger the component gives back, which has to be the one this service handed out.
    returned = *log;
    return 0;
  }
  int32_t answer = 0;
  int registers = 0, unregisters = 0;
  common::log::trace::ILogRealTime3* offered = nullptr;
  common::log::trace::ILogRealTime3* returned = nullptr;
  std::string lastUnit;
  // Lives inside the registration object. Once that object is destroyed the logger is gone, so the
  // component has to switch its trace back before that.
  movtest::TraceRecorder serviceTrace;
};
}  // namespace

TEST(ScriptTraceRegistration, TheUnitGoesToTheServiceAndBackToTheBufferedTrace) {
  using motion::script::DebugTrace;
  // Trace target and enable states are static, so the test sets a known start and does not depend
  // on the tests before it.
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
  motion::script::ScriptCmp cmp;
  struct Case {
    const char* what;
    int32_t answer;
    bool toService;
  };
  // As a signed 32-bit number 0x80000001 is negative and thus a refusal.
  const Case cases[] = {{"accepted", 0, true}, {"refused", static_cast<int32_t>(0x80000001u), false}};
  for (const Case& c : cases) {
    FakeTraceRegistration reg;
    reg.answer = c.answer;
    cmp.addTraceBundle(&reg);
    EXPECT_EQ(reg.registers, 1) << c.what;
    EXPECT_EQ(reg.lastUnit, "motion.script") << c.what;
    // The slot offered to the service holds the trace used so far, so a refused registration keeps
    // writing to the buffered one.
    EXPECT_EQ(reg.offered, DebugTrace::getBufferedTrace()) << c.what;
    if (c.toService) {
      EXPECT_EQ(DebugTrace::getTrace(), &reg.serviceTrace) << c.what;
      // All states were off at the start, so a state that is on can only have come through the
      // callback the service ran.
      EXPECT_TRUE(DebugTrace::getEnableStates().message.load()) << c.what;
      EXPECT_TRUE(reg.serviceTrace.contains("Registered trace from bundle with pointer 0x")) << c.what;
      // A second trace service offered while the first holds the unit is
      // asked as well, with the current trace in the slot.
      FakeTraceRegistration second;
      // The first service stays registered meanwhile; its logger is simply what the slot holds
      // when the second one is asked.
      cmp.addTraceBundle(&second);
      EXPECT_EQ(second.registers, 1) << c.what;
      EXPECT_EQ(second.offered, &reg.serviceTrace) << c.what;
      cmp.removeTraceBundle(&second);
      // Removing the second service leads back to the buffered trace and not to the logger of the
      // first one.
      EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace()) << c.what;
      EXPECT_EQ(second.returned, &second.serviceTrace) << c.what;
      // Removing again finds the buffered trace current and does nothing.
      cmp.removeTraceBundle(&reg);
      EXPECT_EQ(reg.unregisters, 0) << c.what;
    } else {
      EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace()) << c.what;
      cmp.removeTraceBundle(&reg);
      // The component has no logger of this service in use, so nothing is given back to it.
      EXPECT_EQ(reg.unregisters, 0) << c.what;
    }
  }
  // The loggers of the loop are destroyed by now, and the static state is left as the other tests
  // expect it.
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
}

// A component destroyed while the trace service still holds its unit hands
// the unit back first: the library's shared trace never points into a
// service that may go with the component.
TEST(ScriptTraceRegistration, ADestroyedComponentHandsItsUnitBack) {
  using motion::script::DebugTrace;
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  FakeTraceRegistration reg;
  {
    // The inner block ends the component's life while the service still exists, and no one calls
    // removeTraceBundle. What the checks below see is the work of the destructor alone.
    motion::script::ScriptCmp cmp;
    cmp.addTraceBundle(&reg);
    ASSERT_EQ(DebugTrace::getTrace(), &reg.serviceTrace);
  }
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(reg.unregisters, 1);
  // The unit is returned with the logger that was handed out, so the service can tell which
  // registration ends.
  EXPECT_EQ(reg.returned, &reg.serviceTrace);
  DebugTrace::getEnableStates() = common::log::trace::EnablingState(false, false, false);
}
