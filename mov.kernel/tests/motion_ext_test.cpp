// The extension table: an extension registers with its version record and
// receives its handle; a second registration of the same bundle is refused;
// deleting the handle clears the system, bringing it out of "Running" first.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion_cmd_fixture.h"
#include "null_system.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace cmdtest {
namespace {

// Drives the extension table as an extension would: `create` calls through the table's own
// function pointer, and dropping a `unique_ptr` is what removes a bundle. The two handle slots let
// a test keep one registration alive while it tries another.
class ExtKernelTest : public CmdKernelTest {
 protected:
  // The base set-up comes first because `init` is given the address of `kernel->system`.
  void SetUp() override {
    CmdKernelTest::SetUp();
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
  }
  // The handles go while the system is still there, since deleting one deactivates its bundle
  // record and cleans up the system. Then the kernel's own handle is detached, and the base
  // fixture is torn down last.
  void TearDown() override {
    ext.reset();
    other.reset();
    kernelExt.init(nullptr);
    CmdKernelTest::TearDown();
  }
  // Returns the raw result so that a test can check success (0x100000) and refusals alike.
  // Whatever `out` held before is deleted by the call, even when the call then fails.
  MotionResult create(const char* bundle, std::unique_ptr<IMotionExt>& out) {
    ComponentVersionAdd v;
    v.bundleName = bundle;
    v.application = "app.motion";
    v.major = 1;
    MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
    return t->create(t->handle, v, out);
  }
  // Answers false both for a bundle with no record and for one whose record is inactive, so a
  // false result does not tell the two apart.
  bool active(const char* bundle) {
    for (const auto& b : kernel->system.getBundleMgr()->getBundleVersions()) {
      if (b.bundleName == bundle) return b.active;
    }
    return false;
  }
  MotionExtension kernelExt;
  std::unique_ptr<IMotionExt> ext;
  std::unique_ptr<IMotionExt> other;
};

TEST_F(ExtKernelTest, AnExtensionRegistersOnceAndReachesTheKernelsManagers) {
  // The table is fetched through the test access helper. Its `handle` is the system pointer given
  // to `init`, and it has to be passed back as the first argument of each `create`.
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  EXPECT_EQ(t->handle, static_cast<void*>(&kernel->system));
  for (void* w : t->reserved2) EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(active("")) << "the kernel's own instance is never in the bundle manager";

  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(active("com.example.ext"));
  EXPECT_EQ(ext->getObjManager(), kernel->system.getObjectManager());
  EXPECT_EQ(ext->getObjFactory(), kernel->system.getObjFactory());
  EXPECT_EQ(ext->getGenericCmdFactory(), kernel->system.getGenericCmdFactory());
  EXPECT_EQ(ext->getExtCfgMgr(), kernel->system.getExtCfgMgr());
  EXPECT_NE(ext->getSectionMgr(), nullptr);

  // A refusal must leave the slot null, so a caller can rely on the pointer as well as on the
  // code.
  EXPECT_EQ(create("com.example.ext", other), 0xF0100005u) << "the same bundle while its handle lives";
  EXPECT_EQ(other, nullptr);
  // An empty name is a name like any other: registered once.
  EXPECT_EQ(create("", other), 0x100000u);
  ASSERT_NE(other, nullptr);
  // The refusal of the second empty name shows that the first was really recorded and that an
  // empty name does not bypass the duplicate check.
  std::unique_ptr<IMotionExt> second;
  EXPECT_EQ(create("", second), 0xF0100005u);
  other.reset();
  std::unique_ptr<IMotionExt> none;
  // Without a system there is nowhere to register. This gives 0xF0100001, a different code from
  // the 0xF0100005 of a duplicate.
  EXPECT_EQ(t->create(nullptr, ComponentVersionAdd{}, none), 0xF0100001u);

  // Deleting the handle makes the record inactive, and that is what frees the name for the
  // registration below.
  ext.reset();
  EXPECT_FALSE(active("com.example.ext"));
  EXPECT_EQ(create("com.example.ext", ext), 0x100000u) << "a deleted handle's bundle registers again";
}

TEST_F(ExtKernelTest, DeletingTheHandleLeavesRunningBeforeTheObjectsAreCleared) {
  // The objects are there so that the empty name list further down proves a clearing and not just
  // a system that never held anything.
  runWith({"A", "B"});
  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  // The extension configuration and data are built by hand and checked to exist; otherwise their
  // being null after the deletion would prove nothing.
  kernel->system.createExtSysCfg();
  kernel->system.createExtSysData();
  ASSERT_NE(kernel->system.getCfg()->getExtCfg(), nullptr);
  ASSERT_NE(kernel->system.getExtData(), nullptr);
  // The clean-up runs inside the handle's destructor, so its results can be checked straight away,
  // without waiting.
  ext.reset();
  // The state reached is left open: the test asks only that it is no longer "Running".
  EXPECT_STRNE(kernel->motionSys.getMotionState(), "Running");
  std::vector<std::string> names;
  kernel->system.getObjectManager()->getMotionObjectNames(names, ObjectType::Undefined);
  EXPECT_TRUE(names.empty()) << "the system was cleared";
  EXPECT_EQ(kernel->system.getCfg()->getExtCfg(), nullptr) << "the extension configuration goes too";
  EXPECT_EQ(kernel->system.getExtData(), nullptr) << "and the extension data";
  EXPECT_TRUE(trace.contains("Clean up whole system finished"));
}

// When the clean-up cannot leave "Running" it clears nothing, so that no
// object is freed under the cycle, and says so as an error.
TEST_F(ExtKernelTest, ACleanUpThatCannotLeaveRunningClearsNothingAndTracesAnError) {
  runWith({"A", "B"});
  // The guard is registered with the state machine and may still be asked after this body has
  // returned, so it shares ownership of the flag and does not refer to a local. While the flag is
  // false the guard answers true and lets the change of state through.
  auto hold = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(kernel->system.getStateMachine()->addCallback(
      state::STATE_RUNNING, state::StateGuard([hold](const state::StateIDType&, const state::StateIDType&) {
        return !hold->load();
      })));
  // An environment built around a null pointer, put in place of the kernel's own for the first
  // case.
  systest::TestEnv noInterface(nullptr);
  // The expected text takes its number from the configured clear timeout, so it follows a change
  // of the test options. The string is a named local because the case table keeps only its
  // `c_str()` pointer, which must stay valid through the loop.
  const std::string timedOut = "Clean up whole system not done: the system did not leave Running within " +
                               std::to_string(systest::fastOptions().objectTiming.clearTimeout.count()) +
                               " ms; nothing was cleared";
  // One way of keeping the system in Running, with the exact error that must be traced for it.
  struct Case {
    const char* name;
    std::function<void(bool)> block;  // true before the removal, false after
    const char* error;
  };
  const Case cases[] = {
      {"no system interface",
       [&](bool on) { kernel->system.setMovKernelCmp(on ? &noInterface : &kernel->env); },
       "Clean up whole system not done: the system is in Running and there is no system interface to leave it; "
       "nothing was cleared"},
      {"the state stays in Running past the clean-up timeout", [&](bool on) { hold->store(on); },
       timedOut.c_str()},
  };
  // The cases share one running system. That works because a refused clean-up leaves A and B in
  // place, while the bundle record still goes inactive, so the second pass can register the same
  // name again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
    kernel->system.createExtSysCfg();
    kernel->system.createExtSysData();
    // The addresses are kept so that the checks below compare the very objects and not merely
    // their names.
    IObj* a = object("A");
    IObj* b = object("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Drops the messages of the registration and of the previous case, so the trace checks below
    // see just this removal.
    trace.clear();
    // The obstacle stands only around the deletion. It is lifted before the checks so that the
    // next case and the tear-down find a system that can leave Running.
    c.block(true);
    ext.reset();
    c.block(false);
    EXPECT_TRUE(trace.contains(c.error, TRACE_ERROR_MAIN_CODE)) << "an error trace says what was not done";
    EXPECT_STREQ(kernel->motionSys.getMotionState(), "Running");
    EXPECT_EQ(object("A"), a) << "the objects live on under the cycle";
    EXPECT_EQ(object("B"), b);
    EXPECT_NE(kernel->system.getCfg()->getExtCfg(), nullptr);
    EXPECT_NE(kernel->system.getExtData(), nullptr);
    // Neither the step that clears the objects nor the closing message may appear; a partial
    // clean-up would show up here.
    EXPECT_FALSE(trace.contains("Clear all motion objects"));
    EXPECT_FALSE(trace.contains("Clean up whole system finished"));
    EXPECT_FALSE(active("com.example.ext")) << "the removal itself goes on as before";
  }
}

TEST_F(ExtKernelTest, ReplacingAHandleRemovesTheFormerBundleFirst) {
  // Both calls use the same slot, so the second one finds a live handle in its output argument and
  // has to delete it.
  ASSERT_EQ(create("com.example.one", ext), 0x100000u);
  ASSERT_EQ(create("com.example.two", ext), 0x100000u);
  EXPECT_FALSE(active("com.example.one"));
  EXPECT_TRUE(active("com.example.two"));
}

// The former handle goes before the record is added: the same bundle takes
// the place of its own handle.
TEST_F(ExtKernelTest, ReplacingAHandleOfTheSameBundleRegistersItAgain) {
  // Were the record added before the old handle was deleted, the second call would meet its own
  // active record and return 0xF0100005.
  ASSERT_EQ(create("com.example.one", ext), 0x100000u);
  ASSERT_EQ(create("com.example.one", ext), 0x100000u);
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(active("com.example.one"));
  // Replacing a handle is therefore no light operation: it costs a clean-up of the whole system,
  // even for the same bundle.
  EXPECT_TRUE(trace.contains("Clean up whole system finished")) << "the former handle's removal cleared the system";
}

// Each getter asks the system when it is called; a handle without one (not
// yet initialised, or the kernel's own after its system went) answers null.
TEST_F(ExtKernelTest, TheGettersAskTheSystemEachTimeAndAnswerNullWithoutOne) {
  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  ISystem& sys = kernel->system;
  // The kernel's own handle and an extension's handle must give the same answers, as both were set
  // up on the same system.
  for (IMotionExt* h : {static_cast<IMotionExt*>(&kernelExt), ext.get()}) {
    EXPECT_EQ(h->getObjFactory(), sys.getObjFactory());
    EXPECT_EQ(h->getGenericCmdFactory(), sys.getGenericCmdFactory());
    EXPECT_EQ(h->getGenericCmdOptionFactory(), sys.getGenericCmdOptionFactory());
    EXPECT_EQ(h->getObjManager(), sys.getObjectManager());
    EXPECT_EQ(h->getExtCfgMgr(), sys.getExtCfgMgr());
    EXPECT_EQ(h->getExtDataMgr(), sys.getExtDataMgr());
    EXPECT_EQ(h->getDataProviderMgr(), sys.getDataProviderMgr());
    // The section and job data managers are compared with the global functions, not with anything
    // the system returns.
    EXPECT_EQ(h->getSectionMgr(), ::getSectionMgr());
    EXPECT_EQ(h->getJobDataMgr(), ::getJobDataIdMgr());
    EXPECT_NE(h->getSdkInterface(), nullptr);
  }
  EXPECT_NE(ext->getSdkInterface(), kernelExt.getSdkInterface()) << "each handle has its own";

  // Two ways of having no system: `bare` never saw `init`, while `kernelExt` is detached by a
  // second `init` with null, which counts as a success.
  MotionExt bare;
  ASSERT_EQ(kernelExt.init(nullptr), 0x100000u);
  for (IMotionExt* h : {static_cast<IMotionExt*>(&kernelExt), static_cast<IMotionExt*>(&bare)}) {
    EXPECT_EQ(h->getObjFactory(), nullptr);
    EXPECT_EQ(h->getGenericCmdFactory(), nullptr);
    EXPECT_EQ(h->getGenericCmdOptionFactory(), nullptr);
    EXPECT_EQ(h->getObjManager(), nullptr);
    EXPECT_EQ(h->getExtCfgMgr(), nullptr);
    EXPECT_EQ(h->getExtDataMgr(), nullptr);
    EXPECT_EQ(h->getDataProviderMgr(), nullptr);
    EXPECT_EQ(h->getSectionMgr(), ::getSectionMgr()) << "the job library's, not the system's";
  }
  EXPECT_EQ(bare.getSdkInterface(), nullptr) << "made by init";
  // After detaching, the table still offers its create function but carries a null handle. A late
  // call therefore arrives and is refused with 0xF0100001, and no record is added.
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  EXPECT_EQ(t->handle, nullptr);
  EXPECT_EQ(t->create, &MOV_KERNEL_createMotionExtensionInterfaceObject);
  std::unique_ptr<IMotionExt> none;
  ComponentVersionAdd v;
  v.bundleName = "com.example.late";
  EXPECT_EQ(t->create(t->handle, v, none), 0xF0100001u);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(active("com.example.late"));
}

// The smallest configuration part, recognised by its name. Assignment copies nothing, so a part
// keeps the name its creator gave it.
struct NamedPart : cfg::IExtCfgBase {
  explicit NamedPart(std::string n) : name(std::move(n)) {}
  std::string name;
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  cfg::IExtCfgBase& operator=(const cfg::IExtCfgBase&) override { return *this; }
};

// An extension registering a system configuration part after the system
// built its extension configuration: a configuration that exists is left
// as it is; only a build after a clean-up takes the later registrations.
TEST_F(ExtKernelTest, ABuildOverAnExistingConfigurationLeavesItAsItIs) {
  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  cfg::IExtCfgMgr* mgr = ext->getExtCfgMgr();
  ASSERT_NE(mgr, nullptr);
  std::vector<std::string> saved;
  // The returned creator holds the bare `const char*`, which is fine for the string literals
  // passed here; a temporary string would leave it dangling.
  const auto creator = [](const char* name) {
    return [name](ISystem*) -> std::unique_ptr<cfg::IExtCfgBase> { return std::make_unique<NamedPart>(name); };
  };
  const cfg::SysCfgValidatorFct valid = [](ISystem*, cfg::IExtCfgBase*, dia::IDia*) { return true; };
  // Notes the name of each part it is called for, in call order. The cast holds because the parts
  // made by the creators registered here are all `NamedPart`. It refers to the local `saved`, so
  // the two creators still registered at the end are taken out before the body returns.
  const cfg::SysLoadSaveFct save = [&saved](cfg::IExtCfgBase* part, ISystem&, dia::IDia&, const comm::datalayer::Variant&) {
    saved.push_back(static_cast<NamedPart*>(part)->name);
    return cfg::BackupRestoreResult{cfg::EXT_CFG_OK};
  };
  // One function fills both the load and the save slot; the test only ever saves.
  const std::uint64_t early = mgr->registerCfgCreator(creator("early"), valid, save, save);
  // The boot built one before "early" registered.
  kernel->system.cleanUpWholeSystem();
  // The clean-up above removed the existing configuration, so this build is a real one and
  // includes "early".
  kernel->system.createExtSysCfg();
  cfg::IExtCfg* built = kernel->system.getCfg()->getExtCfg();
  ASSERT_NE(built, nullptr);
  const cfg::IExtCfgBase* earlyPart = built->get(early);
  ASSERT_NE(earlyPart, nullptr);

  // Both are registered after the build, and "gone" is withdrawn before any further build. The
  // rebuild below must therefore pick up "late" and skip "gone".
  const std::uint64_t late = mgr->registerCfgCreator(creator("late"), valid, save, save);
  const std::uint64_t gone = mgr->registerCfgCreator(creator("gone"), valid, save, save);
  ASSERT_TRUE(mgr->unregisterCfgCreator(gone));
  const comm::datalayer::Variant param = cfg::ExtCfgMgr::createPersistenceDataS("/cfg", "1", "SAVE");
  // A registered creator whose part is absent from the configuration is passed over without an
  // error: the result is still `EXT_CFG_OK`.
  ASSERT_EQ(mgr->saveSys(kernel->system, *kernel->system.getDiagnosis(), param), cfg::EXT_CFG_OK);
  EXPECT_EQ(saved, std::vector<std::string>{"early"}) << "before the rebuild the late part is missing";

  kernel->system.createExtSysCfg();
  EXPECT_EQ(kernel->system.getCfg()->getExtCfg(), built) << "the configuration is kept";
  EXPECT_EQ(built->get(early), earlyPart) << "a present part is kept with its values";
  EXPECT_EQ(built->get(late), nullptr) << "no part is added to an existing configuration";
  // The save function appends, so the list is emptied before each further save.
  saved.clear();
  ASSERT_EQ(mgr->saveSys(kernel->system, *kernel->system.getDiagnosis(), param), cfg::EXT_CFG_OK);
  EXPECT_EQ(saved, std::vector<std::string>{"early"});

  // From here on `built` and `earlyPart` point to freed memory; the code below uses only
  // `rebuilt`.
  kernel->system.cleanUpWholeSystem();
  kernel->system.createExtSysCfg();
  cfg::IExtCfg* rebuilt = kernel->system.getCfg()->getExtCfg();
  ASSERT_NE(rebuilt, nullptr);
  ASSERT_NE(rebuilt->get(late), nullptr);
  EXPECT_EQ(static_cast<const NamedPart*>(rebuilt->get(late))->name, "late");
  EXPECT_EQ(rebuilt->get(gone), nullptr) << "an unregistered creator gets no part";
  saved.clear();
  ASSERT_EQ(mgr->saveSys(kernel->system, *kernel->system.getDiagnosis(), param), cfg::EXT_CFG_OK);
  // The comparison covers the order too: parts are saved in the order of their registration.
  EXPECT_EQ(saved, (std::vector<std::string>{"early", "late"}));
  EXPECT_TRUE(mgr->unregisterCfgCreator(early));
  EXPECT_TRUE(mgr->unregisterCfgCreator(late));
}

// A system whose bundle manager is missing, or goes before the handle does.
struct BundlesOfTheirOwn : kernel_test::NullSystem {
  // `gone` changes only the answer. The manager itself and its records stay, so a test can look at
  // them afterwards.
  BundleMgr* getBundleMgr() override { return gone ? nullptr : &bundles; }
  // Reads the member directly and not through `getBundleMgr()`, so it works whatever `gone` says.
  bool isActive(const char* name) const {
    for (const auto& b : bundles.getBundleVersions()) {
      if (b.bundleName == name) return b.active;
    }
    return false;
  }
  BundleMgr bundles{this};
  bool gone = false;
};

TEST(ExtHandleWithoutBundleMgr, NoBundleManagerGivesNoHandleAndRegistersNothing) {
  BundlesOfTheirOwn sys;
  sys.gone = true;
  // Declared after the system, hence destroyed before it; the handle never outlives the pointer it
  // was given.
  MotionExtension kernelExt;
  ASSERT_EQ(kernelExt.init(&sys), 0x100000u);
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  ComponentVersionAdd v;
  v.bundleName = "com.example.ext";
  // The slot starts out filled, to show that a failing call empties it too and does not leave the
  // old handle behind.
  std::unique_ptr<IMotionExt> out = std::make_unique<MotionExt>();
  EXPECT_EQ(t->create(t->handle, v, out), 0xF0100001u);
  EXPECT_EQ(out, nullptr) << "the former content goes first";
  sys.gone = false;
  EXPECT_FALSE(sys.isActive("com.example.ext"));
}

TEST(ExtHandleWithoutBundleMgr, AHandleOutlivingItsBundleManagerIsDeletedQuietly) {
  BundlesOfTheirOwn sys;
  MotionExtension kernelExt;
  ASSERT_EQ(kernelExt.init(&sys), 0x100000u);
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  ComponentVersionAdd v;
  v.bundleName = "com.example.ext";
  std::unique_ptr<IMotionExt> out;
  ASSERT_EQ(t->create(t->handle, v, out), 0x100000u);
  ASSERT_TRUE(sys.isActive("com.example.ext"));
  // The deletion now gets null when it asks for the bundle manager. It must do without one, and so
  // the record stays active.
  sys.gone = true;
  out.reset();
  sys.gone = false;
  EXPECT_TRUE(sys.isActive("com.example.ext")) << "nothing could remove the record";
  // The record left behind still blocks its name: the next registration is refused as a duplicate
  // although no handle exists any more.
  ASSERT_EQ(t->create(t->handle, v, out), 0xF0100005u);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace cmdtest
