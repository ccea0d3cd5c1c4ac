// The SDK interface of an extension handle: SDK objects registered through
// it reach the kernel's factories and configuration manager as adapters
// that forward to them and own them; refusals leave the factories untouched.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <utility>

#include "comm/datalayer/variant.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_sdk_if.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/system/system.h"
#include "motion_cmd_fixture.h"
#include "recording_dia.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace cmdtest {
namespace {

namespace sdk = motion::sdk::v1;
namespace jt = motion::core::joint_trafo;

// The fakes raise this count in their constructor and lower it in their destructor. A leak leaves
// it too high and a double deletion too low, so comparing it with the expected number checks who
// owns what.
std::atomic<int> g_live{0};  // SDK objects alive, of every fake kind

// Each calculation leaves its own recognisable mark in its output, so a test can tell that the
// adapter passed on the right call with the right arguments.
class FakeTrafo final : public sdk::IJointTrafo {
 public:
  FakeTrafo() { ++g_live; }
  ~FakeTrafo() override { --g_live; }
  jt::JntTrafoResult init(const jt::ParamValues&) override { return jt::JNT_TRAFO_OK; }
  // The 7.0 goes into the caller's local data, which shows that the adapter hands on that very
  // object and not a copy.
  jt::JntTrafoResult cmdInit(const double*, const std::vector<jt::CmdInitAddInfo>&, jt::CmdLocalData& l) override {
    l.values[0] = 7.0;
    return jt::JNT_TRAFO_OK;
  }
  // Copies the input, then overwrites the first additional axis with -1.0, a value the test input
  // does not contain.
  jt::JntTrafoResult bwdTrafo(const cmd::KinPose& in, cmd::KinPose& out, jt::CmdLocalData&,
                              const cmd::AxisInfo*) const override {
    out = in;
    out.addAxes[0] = -1.0;
    return jt::JNT_TRAFO_OK;
  }
  // Derives x from the first additional axis: an input of 1.5 gives 3.0.
  jt::JntTrafoResult fwdTrafo(const cmd::KinPose& in, cmd::KinPose& out, jt::CmdLocalData&) const override {
    out = in;
    out.pos.x() = in.addAxes[0] * 2.0;
    return jt::JNT_TRAFO_OK;
  }
  const jt::CapabilityMap& getCapabilities() const override { return caps; }
  jt::JntTrafoType getJointTrafoType() const override { return jt::ORIENTATION; }
  const jt::TrafoDescription& getTrafoDescription() const override { return desc; }
  const jt::CfgAllParamDescription& getParameterDescription() const override { return params; }
  jt::JntTrafoResult validateCfg(const jt::ParamValues&, IDiagCollector&) const override {
    return jt::JNT_TRAFO_OK;
  }
  jt::JntTrafoResult getJointsFwd(const cmd::KinPose&, cmd::PoseT*, std::uint64_t, std::uint64_t) const override {
    return jt::JNT_TRAFO_OK;
  }
  // The getters return references to these three, so what a caller gets back is valid only as long
  // as the fake lives.
  jt::CapabilityMap caps;
  jt::TrafoDescription desc{{"FakeTrafo", "", "", ""}, "1.0", "", {}};
  jt::CfgAllParamDescription params;
};

// Most methods just answer 0. The one that matters is `copyOutputs`, which remembers the peer it
// was given.
class FakeJob final : public sdk::IJobObject {
 public:
  FakeJob() { ++g_live; }
  ~FakeJob() override { --g_live; }
  std::string getJobString() const override { return "fake job"; }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return 0; }
  MotionResult registerOutputs(job::IJobDataHandler*) override { return 0; }
  MotionResult registerInputs(job::IJobDataHandler*) override { return 0; }
  MotionResult setJobData(const cmd::IContainer*) override { return 0; }
  MotionResult checkParameter(const cmd::IContainer*, dia::IDia*) const override { return 0; }
  const cmd::IContainer* getJobData() const override { return nullptr; }
  bool copyToInsertCmd() const override { return false; }
  MotionResult copyOutputs(sdk::IJobObject* other) const override {
    copiedTo = other;
    return 0;
  }
  // Mutable because `copyOutputs` is const. It is compared by address to see whether the SDK
  // object or its adapter was handed over.
  mutable sdk::IJobObject* copiedTo = nullptr;
};

// Starts out dirty and invalid, so that both a cleared flag and a changed verdict become visible
// through the adapter.
class FakeSysCfg final : public sdk::ISysCfg {
 public:
  FakeSysCfg() { ++g_live; }
  ~FakeSysCfg() override { --g_live; }
  bool validate(dia::IDia*) override { return valid; }
  cfg::BackupRestoreResult load(dia::IDia&, const comm::datalayer::Variant&) override { return 0; }
  cfg::BackupRestoreResult save(dia::IDia&, const comm::datalayer::Variant&) override { return 0; }
  bool getDirtyFlag() const override { return dirty; }
  void clearDirtyFlag() override { dirty = false; }
  bool dirty = true;
  bool valid = false;
};

// Answers 0x110000 everywhere; it serves the registration checks, where only its creation and
// deletion count.
class FakeAddCmd final : public sdk::IAdditionalCmdBasic {
 public:
  FakeAddCmd() { ++g_live; }
  ~FakeAddCmd() override { --g_live; }
  MotionResult onAdditionalExecute() override { return 0x110000; }
  MotionResult onSetCmdValues(const cmd::IContainer*, IObj*) override { return 0x110000; }
  MotionResult onCmdActivate() override { return 0x110000; }
  MotionResult onCmdExit() override { return 0x110000; }
};

// Does nothing of its own. Its exit strategy, 2, is the value a test reads back through the
// adapter.
class FakeOption final : public sdk::IGenericCmdOption {
 public:
  FakeOption() { ++g_live; }
  ~FakeOption() override { --g_live; }
  MotionResult getDuration(cmd::CmdOptPermType, cmd::CmdOptDuration& d) const override {
    d = cmd::CmdOptDuration::NEXT_CMD;
    return 0x110000;
  }
  MotionResult prepareStackableCmdOption(IObj*, const cmd::ICmdOptHandler*, cmd::IContainer*&, cmd::CmdOptPermType&,
                                         const dia::CmdSourceInfo&) const override {
    return 0x110000;
  }
  MotionResult setParameter(const cmd::IContainer*, IObjFactory*, const IObj*, dia::IDia*) override { return 0x110000; }
  MotionResult getParameter(const cmd::IContainer*& d) const override {
    d = nullptr;
    return 0x110000;
  }
  std::vector<job::IJobObject*> createJobs(IObjFactory*) const override { return {}; }
  cmd::IContainer* getEternalContainer() override { return nullptr; }
  std::uint32_t getCmdOptExitStrategy() const override { return 2; }
};

// Registers one extension with the kernel and works on the SDK interface of its handle, so
// registrations end up in the factories of the kernel's system.
class SdkIfTest : public CmdKernelTest {
 protected:
  void SetUp() override {
    CmdKernelTest::SetUp();
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    ComponentVersionAdd v;
    v.bundleName = "com.example.sdk";
    v.application = "app.motion";
    MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
    ASSERT_EQ(t->create(t->handle, v, ext), 0x100000u);
    // A plain pointer to an object that belongs to the handle; it must not be used once `ext` has
    // been reset.
    sdkIf = ext->getSdkInterface();
    ASSERT_NE(sdkIf, nullptr);
    // Set last, so that each test counts from zero whatever an earlier test left behind.
    g_live = 0;
  }
  // The handle is deleted first, while the system it was registered with still exists.
  void TearDown() override {
    ext.reset();
    kernelExt.init(nullptr);
    CmdKernelTest::TearDown();
  }
  // Dereferences without a check, so it may be used only between set-up and tear-down.
  IObjFactory& factory() { return *kernel->system.getObjFactory(); }
  static bool listed(const std::vector<std::string>& v, const char* name) {
    return std::find(v.begin(), v.end(), name) != v.end();
  }
  MotionExtension kernelExt;
  std::unique_ptr<IMotionExt> ext;
  SdkInterfaceImpl* sdkIf = nullptr;
};

// An extension reaches the handle's own interface object by its own type.
static_assert(std::is_same_v<decltype(std::declval<const IMotionExt&>().getSdkInterface()), SdkInterfaceImpl*>);

TEST_F(SdkIfTest, AJointTransformationIsServedByAFreshAdapterAroundAFreshSdkObject) {
  // The creator returns a raw pointer whose ownership passes to the interface. It is called once
  // during the registration itself, to build the prototype.
  ASSERT_EQ(sdkIf->registerJointTrafo("sdk::FakeTrafo", [] { return new FakeTrafo; }), 0x150000u);
  EXPECT_EQ(g_live, 1) << "the prototype lives in the factory";
  EXPECT_TRUE(listed(factory().browseObj(ObjFactoryType::JOINT_TRANSFORMATION), "sdk::FakeTrafo"));

  IAmCreatable* made = nullptr;
  // Results are read as signed numbers: a code with its top bit set, such as 0xF0150001, becomes
  // negative and means failure, while 0x150000 stays positive.
  ASSERT_GE(static_cast<std::int32_t>(factory().createObj("sdk::FakeTrafo", ObjFactoryType::JOINT_TRANSFORMATION, made)),
            0);
  // The factory hands out the general base type; the cast shows that the adapter implements the
  // kernel's own transformation interface. The test then owns the adapter.
  std::unique_ptr<jt::IJointTrafo> trafo(dynamic_cast<jt::IJointTrafo*>(made));
  ASSERT_NE(trafo, nullptr);
  // One object in the prototype and one in the new adapter: the two share no SDK object.
  EXPECT_EQ(g_live, 2);
  // The ID is the name used for the registration, whereas the description further down comes from
  // the SDK object itself.
  EXPECT_STREQ(trafo->getID(), "sdk::FakeTrafo");
  EXPECT_EQ(trafo->getType(), 0);
  EXPECT_EQ(trafo->getJointTrafoType(), jt::ORIENTATION);
  EXPECT_EQ(trafo->getTrafoDescription().name, "FakeTrafo");
  // Filled by `cmdInit` through the adapter and then passed to both transformations.
  jt::CmdLocalData local;
  trafo->cmdInit(nullptr, {}, local);
  EXPECT_EQ(local.values[0], 7.0);
  cmd::KinPose in;
  in.addAxes[0] = 1.5;
  cmd::KinPose out;
  // Traced through the fake: the additional axis is 1.5, x becomes 1.5 * 2.0, so 3.0 is expected.
  trafo->fwdTrafo(in, out, local);
  EXPECT_EQ(out.pos.x(), 3.0);
  // Here the fake first copies `in` over `out`, which brings back the 1.5, and then replaces it by
  // -1.0.
  trafo->bwdTrafo(in, out, local, nullptr);
  EXPECT_EQ(out.addAxes[0], -1.0);
  trafo.reset();
  EXPECT_EQ(g_live, 1) << "the adapter deletes its SDK object";

  // The creator runs before the factory refuses the name, so a second object exists for a moment.
  // The count returning to 1 shows that it was deleted again.
  EXPECT_LT(static_cast<std::int32_t>(sdkIf->registerJointTrafo("sdk::FakeTrafo", [] { return new FakeTrafo; })), 0)
      << "the factory refuses a second prototype of the same name";
  EXPECT_EQ(g_live, 1) << "the refused prototype was not leaked";
  // The prototype goes with the registration, which brings the count down to 0.
  EXPECT_GE(static_cast<std::int32_t>(sdkIf->unregisterJointTrafo("sdk::FakeTrafo")), 0);
  EXPECT_EQ(g_live, 0);
  EXPECT_FALSE(listed(factory().browseObj(ObjFactoryType::JOINT_TRANSFORMATION), "sdk::FakeTrafo"));
}

TEST_F(SdkIfTest, AJobObjectAdapterKeepsItsMetaInfoAndHandsItsPeersSdkObjectOn) {
  // Overwritten by each run of the creator. After the registration it points to the prototype's
  // object, so it has to be read directly after each `createJobObject` to get the object of that
  // adapter.
  FakeJob* lastMade = nullptr;
  ASSERT_EQ(sdkIf->registerJobObject("sdk::FakeJob",
                                     [&lastMade] {
                                       lastMade = new FakeJob;
                                       return lastMade;
                                     }),
            0x150000u);
  const sdk::SDKObjFactoryImpl* objFactoryIf = sdkIf->getCoreObjFactoryIf();
  job::IJobObject* a = nullptr;
  ASSERT_GE(static_cast<std::int32_t>(objFactoryIf->createJobObject(factory(), "sdk::FakeJob", a)), 0);
  ASSERT_NE(a, nullptr);
  FakeJob* sdkA = lastMade;
  job::IJobObject* b = nullptr;
  ASSERT_GE(static_cast<std::int32_t>(objFactoryIf->createJobObject(factory(), "sdk::FakeJob", b)), 0);
  FakeJob* sdkB = lastMade;
  EXPECT_EQ(a->getJobString(), "fake job");
  EXPECT_FALSE(a->copyToInsertCmd());
  // The fake has no method for this information, so the adapter has to keep it. It is read back as
  // the number 9 through the job object accessor.
  EXPECT_EQ(a->setCmdOptMetaInfo(motion::core::job::OPT_META_ONCE_OVER_NEW_PERM), 0u);
  EXPECT_EQ(sdkIf->getCoreJobObjectIf()->getCmdOptMetaInfo(*a), 9u);
  // The caller passes an adapter, and the SDK object must receive another SDK object; the adapter
  // has to unwrap its peer on the way.
  EXPECT_EQ(a->copyOutputs(b), 0u);
  EXPECT_EQ(sdkA->copiedTo, sdkB) << "the peer's SDK object, not its adapter";

  // An SDK object only knows peers of its own class: handing it the SDK
  // object of another class would have it write into a foreign layout.
  ASSERT_EQ(sdkIf->registerJobObject("sdk::OtherJob", [] { return new FakeJob; }), 0x150000u);
  // "sdk::OtherJob" is built from the same C++ class as "sdk::FakeJob". The peer is refused all
  // the same, so what decides is the registered name and not the C++ type.
  job::IJobObject* other = nullptr;
  ASSERT_GE(static_cast<std::int32_t>(objFactoryIf->createJobObject(factory(), "sdk::OtherJob", other)), 0);
  // Wiped after the successful copy, so that a call slipping through to the SDK object in the two
  // refused cases would be noticed.
  sdkA->copiedTo = nullptr;
  EXPECT_LT(static_cast<std::int32_t>(a->copyOutputs(other)), 0);
  EXPECT_LT(static_cast<std::int32_t>(a->copyOutputs(nullptr)), 0);
  EXPECT_EQ(sdkA->copiedTo, nullptr);
  delete other;
  EXPECT_GE(static_cast<std::int32_t>(sdkIf->unregisterJobObject("sdk::OtherJob")), 0);

  // An unknown name gives a negative result and leaves the output null.
  job::IJobObject* none = nullptr;
  EXPECT_LT(static_cast<std::int32_t>(objFactoryIf->createJobObject(factory(), "sdk::Unknown", none)), 0);
  EXPECT_EQ(none, nullptr);
  // The accessor takes the pointer by reference and sets it to null after the deletion. The plain
  // `delete` used for `b` frees the SDK object just as well.
  sdkIf->getCoreJobObjectIf()->deleteJobObject(a);
  EXPECT_EQ(a, nullptr);
  delete b;
  EXPECT_GE(static_cast<std::int32_t>(sdkIf->unregisterJobObject("sdk::FakeJob")), 0);
  // With the adapters deleted and both names unregistered, no prototype and no created object is
  // left.
  EXPECT_EQ(g_live, 0);
}

// Anything may be registered under the job-object type; an object that is
// no job object is never handed to SDK code as one.
TEST_F(SdkIfTest, AnObjectThatIsNoJobObjectIsNotHandedOutAsOne) {
  // Implements just enough for the factory to store and copy it, and nothing of a job object.
  struct Plain final : IAmCreatable {
    Plain() { ++g_live; }
    ~Plain() override { --g_live; }
    IAmCreatable* createNew() const override { return new Plain; }
    const char* getID() const override { return "sdk::Plain"; }
  };
  // Registered directly with the factory, past the SDK interface, which would have wrapped it in a
  // job adapter.
  std::unique_ptr<IAmCreatable> plain(new Plain);
  ASSERT_GE(static_cast<std::int32_t>(factory().registerObj(plain, ObjFactoryType::JOB_OBJECT)), 0);
  // A non-null filler that is never dereferenced. It shows that the failing call itself writes
  // null and does not merely leave the argument alone.
  job::IJobObject* out = reinterpret_cast<job::IJobObject*>(this);
  EXPECT_EQ(sdkIf->getCoreObjFactoryIf()->createJobObject(factory(), "sdk::Plain", out), 0xF0150001u);
  EXPECT_EQ(out, nullptr);
  // The factory did make a `Plain` before its type was found to be wrong, so the call had to
  // delete it: 2 objects for a moment, then 1.
  EXPECT_EQ(g_live, 1) << "the object made for the request was freed; the prototype stays";
  EXPECT_GE(static_cast<std::int32_t>(factory().unregisterObj("sdk::Plain", ObjFactoryType::JOB_OBJECT)), 0);
  EXPECT_EQ(g_live, 0);
}

TEST_F(SdkIfTest, ObjectFactoryRegistrationsAreRefusedWithoutTouchingTheFactory) {
  // One row per invalid registration. The two flags choose between an empty function object, a
  // creator returning null and a working one.
  struct Case {
    const char* what;
    const char* name;
    bool creator;
    bool creatorGivesNull;
    const char* trace;
  };
  const Case cases[] = {
      {"null name", nullptr, true, false, "Class name argument is null or empty while registering"},
      {"empty name", "", true, false, "Class name argument is null or empty while registering"},
      {"empty creator", "sdk::X", false, false, "Invalid factory function specified for registering class 'sdk::X'"},
      {"creator gives null", "sdk::X", true, true, "Factory function returned a null pointer while registering class"},
  };
  // Four rows by two object types make eight refusals. The name list is taken before each one and
  // must be the same afterwards.
  for (const Case& c : cases) {
    for (ObjFactoryType type : {ObjFactoryType::JOINT_TRANSFORMATION, ObjFactoryType::JOB_OBJECT}) {
      const auto before = factory().browseObj(type);
      MotionResult r = 0;
      if (type == ObjFactoryType::JOINT_TRANSFORMATION) {
        // Stays an empty function object when the row asks for no creator; this is a different
        // case from a creator that runs and returns null.
        sdk::JointTrafoCreateFn fn;
        if (c.creator) fn = [null = c.creatorGivesNull]() -> sdk::IJointTrafo* { return null ? nullptr : new FakeTrafo; };
        r = sdkIf->registerJointTrafo(c.name, fn);
      } else {
        // The same construction for job objects, as the two registrations take different function
        // types.
        sdk::JobObjectCreateFn fn;
        if (c.creator) fn = [null = c.creatorGivesNull]() -> sdk::IJobObject* { return null ? nullptr : new FakeJob; };
        r = sdkIf->registerJobObject(c.name, fn);
      }
      EXPECT_EQ(r, 0xF0150001u) << c.what;
      EXPECT_EQ(factory().browseObj(type), before) << c.what;
      EXPECT_TRUE(trace.contains(c.trace)) << c.what;
    }
  }
  // Unregistering checks the name in the same way, for an empty string as well as for null.
  EXPECT_EQ(sdkIf->unregisterJointTrafo(""), 0xF0150001u);
  EXPECT_EQ(sdkIf->unregisterJobObject(nullptr), 0xF0150001u);

  // An interface with none of its four collaborators. Each call has to refuse and trace an error,
  // not reach through a null pointer.
  SdkInterfaceImpl noFactory(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(noFactory.registerJointTrafo("sdk::X", [] { return new FakeTrafo; }), 0xF0150001u);
  EXPECT_TRUE(trace.contains("No object factory available for registering class 'sdk::X'", movtest::ERR));
  EXPECT_EQ(noFactory.unregisterJobObject("sdk::X"), 0xF0150001u);
  EXPECT_TRUE(trace.contains("No object factory", movtest::ERR));
  EXPECT_TRUE(trace.contains("Class name argument is null or empty while unregistering from the object factory",
                             movtest::ERR));
  // The all-ones number is the "no ID" answer of a configuration registration. Zero would not do
  // as a failure mark, as it is tried as an ID a few lines below.
  EXPECT_EQ(noFactory.registerSysCfg([] { return new FakeSysCfg; }), ~std::uint64_t{0});
  EXPECT_TRUE(trace.contains("No configuration part can be registered without a configuration manager and a creator",
                             movtest::ERR));
  EXPECT_FALSE(noFactory.unregisterSysCfg(0));
  EXPECT_TRUE(trace.contains("No configuration part can be unregistered without a configuration manager",
                             movtest::ERR));
  // Covers the rows with a bad name too: there the creator would have worked, and still no object
  // may remain.
  EXPECT_EQ(g_live, 0) << "no SDK object was created or none was leaked";
}

TEST_F(SdkIfTest, AdditionalCommandsAndOptionsRegisterAfterTheirChecks) {
  const sdk::AdditionalCmdCreateFn make = [] { return new FakeAddCmd; };
  // Sets the container to null so that a test can see that it ran.
  const sdk::AdditionalCmdMarshallingFn marshal = [](const comm::datalayer::Variant*, cmd::IContainer*& out) {
    out = nullptr;
    return MotionResult{0x110000};
  };
  // One refused registration with the code and the error text it must give.
  struct Case {
    const char* what;
    cmd::CmdTypeID type;
    bool creator;
    bool creatorGivesNull;
    bool marshalling;
    std::string schema;
    MotionResult result;
    const char* trace;
  };
  // Each row breaks a single argument. A bad object type and an empty name share 0xF011000F; an
  // empty creator, an empty marshalling function and a creator returning null share 0xF0110011; a
  // missing schema has 0xF011001D. The traced text tells apart the rows that share a code.
  const Case cases[] = {
      {"object type 3", {static_cast<ObjectType>(3), "SdkCmd"}, true, false, true, "x.bfbs", 0xF011000Fu,
       "Invalid object type parameter '3'"},
      {"no object type", {ObjectType::Undefined, "SdkCmd"}, true, false, true, "x.bfbs", 0xF011000Fu,
       "Invalid object type parameter '0'"},
      {"empty name", {ObjectType::Axis, ""}, true, false, true, "x.bfbs", 0xF011000Fu, "Empty command name parameter"},
      {"empty creator", {ObjectType::Axis, "SdkCmd"}, false, false, true, "x.bfbs", 0xF0110011u,
       "Invalid additional command function specified for registering class 'SdkCmd' in the generic command factory"},
      {"empty marshalling", {ObjectType::Axis, "SdkCmd"}, true, false, false, "x.bfbs", 0xF0110011u,
       "Invalid marshalling callback function specified for registering class 'SdkCmd' in the generic command "
       "factory factory"},
      {"no schema", {ObjectType::Kinematics, "SdkCmd"}, true, false, true, "", 0xF011001Du,
       "No filename specified for the flatbuffer binary file for command 'SdkCmd'"},
      {"creator gives null", {ObjectType::Axis, "SdkCmd"}, true, true, true, "x.bfbs", 0xF0110011u,
       "Additional command function returned a null pointer while registering class 'SdkCmd' in the generic "
       "command factory"},
  };
  // Factories of their own whose node registration always succeeds: the
  // kernel's would need the data-layer provider.
  cmd::IGenericCmdFactory* createdCmds = nullptr;
  // `create` hands the factory out as a raw pointer; the `unique_ptr` below takes ownership once
  // the result has been checked.
  ASSERT_GE(static_cast<std::int32_t>(cmd::IGenericCmdFactory::create(
                &factory(), [](const std::string&, const cmd::CmdTypeID&, bool) { return true; }, createdCmds)),
            0);
  std::unique_ptr<cmd::IGenericCmdFactory> cmdFactory(createdCmds);
  cmd::IGenericCmdOptionFactory* createdOpts = nullptr;
  // The callback for options returns a result code where the one for commands returns a bool; both
  // report success without creating a node.
  ASSERT_GE(static_cast<std::int32_t>(CmdFactories::getInstance().createGenericCmdOptionFactory(
                &factory(), [](const cmd::CmdTypeID&, const std::string&, bool) { return MotionResult{0x110000}; },
                createdOpts)),
            0);
  std::unique_ptr<cmd::IGenericCmdOptionFactory> optFactory(createdOpts);
  SdkInterfaceImpl local(&factory(), cmdFactory.get(), optFactory.get(), nullptr);
  // Hides the fixture's member of the same name on purpose: the calls below go to the interface
  // built on the local factories, not to the one of the extension handle.
  SdkInterfaceImpl* sdkIf = &local;
  for (const Case& c : cases) {
    sdk::AdditionalCmdCreateFn fn;
    // Three outcomes: no function at all, one that returns null, or the working `make`.
    if (c.creator) fn = c.creatorGivesNull ? sdk::AdditionalCmdCreateFn([] { return nullptr; }) : make;
    EXPECT_EQ(sdkIf->registerAdditionalCommand(c.type, fn, c.marshalling ? marshal : nullptr, c.schema, "", ""),
              c.result)
        << c.what;
    EXPECT_TRUE(trace.contains(c.trace, movtest::ERR)) << c.what;
    // Both object types are searched, since the rows use Axis as well as Kinematics.
    EXPECT_FALSE(listed(cmdFactory->getAllCmdNames(ObjectType::Axis), "SdkCmd")) << c.what;
    EXPECT_FALSE(listed(cmdFactory->getAllCmdNames(ObjectType::Kinematics), "SdkCmd")) << c.what;
  }
  EXPECT_EQ(g_live, 0) << "the probe objects were deleted";

  // The factory wants the object manager the component hands the command
  // library, and a schema file that exists.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
  // The process number in the name keeps test runs that share a temporary directory from using
  // each other's file.
  const std::filesystem::path schema =
      std::filesystem::temp_directory_path() / ("sdk_cmd_" + std::to_string(::getpid()) + ".bfbs");
  { std::ofstream(schema) << "x"; }
  const cmd::CmdTypeID axsType{ObjectType::Axis, "SdkCmd"};
  const MotionResult registered =
      sdkIf->registerAdditionalCommand(axsType, make, marshal, schema.string(), "an SDK command", "url");
  // The file and the global object manager are put back before the result is asserted. A failing
  // ASSERT leaves the body at once and would skip this.
  std::filesystem::remove(schema);
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  ASSERT_EQ(registered, 0x110000u);
  EXPECT_TRUE(listed(cmdFactory->getAllCmdNames(ObjectType::Axis), "SdkCmd"));
  // Unlike a joint transformation, a command keeps no prototype: the object made for the check is
  // already deleted when the registration returns.
  EXPECT_EQ(g_live, 0);
  cmd::CmdMarshallingFn m;
  ASSERT_GE(static_cast<std::int32_t>(cmdFactory->getMarshalling(axsType, m)), 0);
  // Both outputs start with the opposite of what is expected, so the checks below see real writes.
  // The pointer is never dereferenced.
  cmd::IContainer* out = reinterpret_cast<cmd::IContainer*>(this);
  bool flag = true;
  // The factory's marshalling function has a third argument that the SDK function lacks. The
  // wrapper around the SDK function has to set that one itself.
  EXPECT_EQ(m(nullptr, out, flag), 0x110000u);
  EXPECT_FALSE(flag) << "the output flag is cleared";
  EXPECT_EQ(out, nullptr) << "the SDK marshalling ran";
  // The object type is checked when unregistering too, with the same code as for a registration.
  EXPECT_EQ(sdkIf->unregisterCommand({static_cast<ObjectType>(3), "SdkCmd"}), 0xF011000Fu);
  EXPECT_GE(static_cast<std::int32_t>(sdkIf->unregisterCommand(axsType)), 0);
  EXPECT_FALSE(listed(cmdFactory->getAllCmdNames(ObjectType::Axis), "SdkCmd"));

  // Options.
  const cmd::CmdTypeID optType{ObjectType::Kinematics, "SdkOpt"};
  // The option variant also receives the permanence type and a diagnosis collector, both left
  // untouched here.
  const sdk::CmdOptionMarshallingFn optMarshal = [](const comm::datalayer::Variant*, cmd::IContainer*& o,
                                                    cmd::CmdOptPermType&, IDiagCollector*) {
    o = nullptr;
    return MotionResult{0x110000};
  };
  // An option needs its creator and its marshalling function just as a command does, and a missing
  // one gives the same 0xF0110011.
  EXPECT_EQ(sdkIf->registerGenericCmdOption(optType, nullptr, optMarshal, {}, "o.bfbs", "", "", {}), 0xF0110011u);
  EXPECT_EQ(sdkIf->registerGenericCmdOption(optType, [] { return new FakeOption; }, nullptr, {}, "o.bfbs", "", "", {}),
            0xF0110011u);
  { std::ofstream(schema) << "x"; }
  // The schema file is written afresh for this call, because the command part above removed it. It
  // is deleted again before the result is asserted.
  const MotionResult optRegistered = sdkIf->registerGenericCmdOption(
      optType, [] { return new FakeOption; }, optMarshal, {}, schema.string(), "d", "u", {cmd::CmdOptPermType::Once});
  std::filesystem::remove(schema);
  ASSERT_EQ(optRegistered, 0x110000u);
  EXPECT_TRUE(listed(optFactory->getAllCmdOptionNames(ObjectType::Kinematics), "SdkOpt"));
  cmd::ICmdOption* option = nullptr;
  std::string error;
  ASSERT_GE(static_cast<std::int32_t>(optFactory->createCmdOption(optType, option, error)), 0) << error;
  ASSERT_NE(option, nullptr);
  // Exactly one object, the one inside the new option: the registration left none behind.
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(option->getCmdOptExitStrategy(), 2u) << "forwarded to the SDK option";
  // The option belongs to the caller, and deleting it through the kernel's interface takes the SDK
  // object along.
  delete option;
  EXPECT_EQ(g_live, 0);
  EXPECT_GE(static_cast<std::int32_t>(sdkIf->unregisterCommandOption(optType)), 0);
  EXPECT_FALSE(listed(optFactory->getAllCmdOptionNames(ObjectType::Kinematics), "SdkOpt"));
}

TEST_F(SdkIfTest, AnAdditionalCommandIsMadeAroundAFreshSdkObjectInSlotThree) {
  runWith({"A"});
  // Its execute step answers 0x110042, unlike the 0x110000 of the other steps, so the forwarded
  // call can be recognised by its result.
  struct Counting final : sdk::IAdditionalCmdBasic {
    Counting() { ++g_live; }
    ~Counting() override { --g_live; }
    MotionResult onAdditionalExecute() override { return 0x110042; }
    MotionResult onSetCmdValues(const cmd::IContainer*, IObj*) override { return 0x110000; }
    MotionResult onCmdActivate() override { return 0x110000; }
    MotionResult onCmdExit() override { return 0x110000; }
  };
  // Captured by reference, so the test can turn an already registered creator into one that
  // returns null.
  bool giveNull = false;
  const sdk::AdditionalCmdCreateFn make = [&giveNull]() -> sdk::IAdditionalCmdBasic* {
    return giveNull ? nullptr : new Counting;
  };
  const sdk::AdditionalCmdMarshallingFn marshal = [](const comm::datalayer::Variant*, cmd::IContainer*& out) {
    out = nullptr;
    return MotionResult{0x110000};
  };
  cmd::IGenericCmdFactory* created = nullptr;
  ASSERT_GE(static_cast<std::int32_t>(cmd::IGenericCmdFactory::create(
                &factory(), [](const std::string&, const cmd::CmdTypeID&, bool) { return true; }, created)),
            0);
  std::unique_ptr<cmd::IGenericCmdFactory> cmdFactory(created);
  // Only commands are registered here, so the option factory and the configuration manager may be
  // null.
  SdkInterfaceImpl local(&factory(), cmdFactory.get(), nullptr, nullptr);
  // Stays set until both creations are done, unlike in the previous test, where it was needed for
  // the registration alone.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
  const std::filesystem::path schema =
      std::filesystem::temp_directory_path() / ("sdk_add_cmd_" + std::to_string(::getpid()) + ".bfbs");
  { std::ofstream(schema) << "x"; }
  const cmd::CmdTypeID type{ObjectType::Axis, "SdkAddCmd"};
  const MotionResult registered = local.registerAdditionalCommand(type, make, marshal, schema.string(), "", "");
  std::filesystem::remove(schema);
  ASSERT_EQ(registered, 0x110000u);
  // The registration had already called the creator once to try it out. Starting again from 0
  // makes the later count of 1 belong to the command.
  ASSERT_EQ(g_live, 0) << "the test object is gone";

  cmd::ICmd* command = nullptr;
  std::string error;
  // The factory explains a failure in `error`, which is printed if the check does not hold.
  ASSERT_GE(static_cast<std::int32_t>(cmdFactory->createCmd(type, object("A"), true, command, error)), 0) << error;
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(g_live, 1) << "a fresh SDK object per command";
  EXPECT_TRUE(command->isAdditional());
  EXPECT_EQ(command->getCmdSlotID(), 3u);
  EXPECT_EQ(command->additionalExecute(), 0x110042u) << "forwarded to the SDK object";
  // A command goes back through the factory that made it.
  cmdFactory->deleteCmd(command);
  EXPECT_EQ(g_live, 0) << "the adapter deletes its SDK object";

  // A creator that answers null at creation makes no command.
  giveNull = true;
  // The old pointer refers to a deleted command, so it is set to null to make the check after the
  // failing creation meaningful.
  command = nullptr;
  error.clear();
  // The creator's answer during registration is no guarantee for later: it is checked again for
  // each command, and null then ends in an error and not in a command without an SDK object.
  EXPECT_LT(static_cast<std::int32_t>(cmdFactory->createCmd(type, object("A"), true, command, error)), 0);
  EXPECT_EQ(command, nullptr);
  EXPECT_NE(error.find("Supplied sdkImpl create callback returns nullptr!"), std::string::npos) << error;
  // The dependency manager is a global instance. Setting it back to null keeps it from pointing to
  // the object manager of a kernel that the tear-down takes away.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  EXPECT_GE(static_cast<std::int32_t>(local.unregisterCommand(type)), 0);
}

TEST_F(SdkIfTest, AConfigurationPartIsCreatedValidatedAndUnregistered) {
  // Points to the SDK part made last, so the test can look behind the adapter and change its
  // state.
  FakeSysCfg* made = nullptr;
  // The ID returned here is the key for finding the part in a configuration and for unregistering
  // it later.
  const std::uint64_t id = sdkIf->registerSysCfg([&made] { return made = new FakeSysCfg; });
  ASSERT_NE(id, ~std::uint64_t{0});
  cfg::IExtCfgMgr* mgr = kernel->system.getExtCfgMgr();
  // A configuration made for the test alone and owned by it; the one inside the system is not
  // touched.
  std::unique_ptr<cfg::IExtCfg> parts = mgr->createExtCfg(&kernel->system);
  ASSERT_NE(parts, nullptr);
  cfg::IExtCfgBase* part = parts->get(id);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(part->getDirtyFlag());
  part->clearDirtyFlag();
  EXPECT_FALSE(made->dirty) << "forwarded to the SDK part";
  kernel_test::RecordingDia dia;
  // `valid` starts as false in the fake, so the first validation fails. Setting it through `made`
  // turns the verdict of the same configuration round.
  EXPECT_FALSE(parts->validate(&kernel->system, &dia)) << "the SDK part's own verdict";
  made->valid = true;
  EXPECT_TRUE(parts->validate(&kernel->system, &dia));
  // Deleting the configuration deletes its adapters, and these delete their SDK parts. The creator
  // itself stays registered until the lines below.
  parts.reset();
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(sdkIf->registerSysCfg(nullptr), ~std::uint64_t{0});
  EXPECT_TRUE(sdkIf->unregisterSysCfg(id));
  // An ID can be given back only once; the second attempt answers false.
  EXPECT_FALSE(sdkIf->unregisterSysCfg(id));
}

TEST_F(SdkIfTest, AccessorsForwardSectionsAndDiagnosisTexts) {
  const sdk::SDKJobSectionImpl* sections = sdkIf->getCoreJobSectionIf();
  struct Case {
    std::uint32_t section;
    const char* name;
  };
  // The SDK's section numbers 0 to 2 are matched with the kernel's sections by name, so a shifted
  // mapping would show up at once.
  for (const Case& c : {Case{0, "POS_ACS_READY"}, Case{1, "EXEC_FINAL"}, Case{2, "SAFE_ZONE_CHECK"}}) {
    const job::IJobSection* s = sections->getJobSection(static_cast<motion::sdk::JobSection>(c.section));
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_STREQ(s->name, c.name);
    EXPECT_EQ(sections->getId(*s), s->id);
  }
  // The first number past the known ones gives null, not some neighbouring section.
  EXPECT_EQ(sections->getJobSection(static_cast<motion::sdk::JobSection>(3)), nullptr);

  kernel_test::RecordingDia dia;
  dia::CmdSourceInfo source{};
  // Were the text used as a printf format, "%s" and "%d" would read arguments that were never
  // passed, and "%n" would write to memory. It must therefore come back unchanged.
  sdkIf->getCoreDiaIf()->setNewDiag(dia, 0x090F2001, 0x0C570009, source, __FILE__, __func__, __LINE__, "100% %s %d");
  EXPECT_EQ(dia.getDescription(), "100% %s %d") << "the text is an argument, never a format";
  // The second form takes the command source as a plain string instead of a `CmdSourceInfo`.
  sdkIf->getCoreDiaIf()->setNewDiag(dia, 0x090F2001, 0x0C570009, "motion/axs/A", __FILE__, __func__, __LINE__, "%n");
  EXPECT_EQ(dia.getDescription(), "%n");
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2001u);

  runWith({}, {"K"});
  IObj* k = kernel->system.getObjectManager()->findObject("K", ObjectType::Kinematics);
  ASSERT_NE(k, nullptr);
  // The accessors must return exactly what the object itself returns, so the pointers are
  // compared.
  EXPECT_EQ(sdkIf->getCoreObjIf()->toIObjKin(*k), k->toIObjKin());
  EXPECT_EQ(sdkIf->getCoreObjIf()->getDiagnosis(*k), k->getDiagnosis());
  EXPECT_EQ(sdkIf->getCoreObjIf()->getActiveCommand(*k), k->getActiveCommand());
  // The accessors come in a const and a non-const form, and both have to lead to the same object.
  const IObj& constK = *k;
  EXPECT_EQ(sdkIf->getCoreObjIf()->toIObjKin(constK), k->toIObjKin());
  EXPECT_EQ(sdkIf->getCoreObjIf()->getActiveCommand(constK), k->getActiveCommand());
  // The active command is the object interface's answer, whatever implements it.
  struct FramedKin : CmdKin {
    using CmdKin::CmdKin;
    // Returns a pointer the test can set, so the accessor can be checked with a frame and without
    // one.
    cmd::ICmdFrame* getActiveCommand() const override { return active; }
    cmd::ICmdFrame* active = nullptr;
  };
  FramedKin framed("F");
  cmd::CmdFrame frame;
  framed.active = &frame;
  // A stack frame set by hand: getting back its address proves that the overridden method was
  // asked.
  EXPECT_EQ(sdkIf->getCoreObjIf()->getActiveCommand(framed), &frame);
  EXPECT_EQ(sdkIf->getCoreObjIf()->getActiveCommand(static_cast<const IObj&>(framed)), &frame);
  framed.active = nullptr;
  EXPECT_EQ(sdkIf->getCoreObjIf()->getActiveCommand(framed), nullptr);
  // Two different numbers, so that an accessor mixing up ID and sub-ID would fail.
  frame.setId(41);
  frame.setSubId(7);
  const sdk::CmdFrameImpl* frames = sdkIf->getCoreCmdFrameIf();
  EXPECT_EQ(frames->getId(frame), 41u);
  EXPECT_EQ(frames->getSubId(frame), 7u);
  EXPECT_EQ(frames->getId(static_cast<const cmd::ICmdFrame&>(frame)), 41u);
  EXPECT_EQ(frames->getSubId(static_cast<const cmd::ICmdFrame&>(frame)), 7u);
  const IObjKin& constKin = *k->toIObjKin();
  EXPECT_EQ(sdkIf->getCoreObjKinIf()->getData(constKin), k->toIObjKin()->getData());
}

TEST_F(SdkIfTest, EveryHandleHasItsOwnInterfaceOnItsSystemsFactories) {
  MotionExt bare;
  EXPECT_EQ(bare.getSdkInterface(), nullptr) << "no interface before init";
  // Initialising without a system is allowed and still builds the SDK interface. Its absence shows
  // only when a registration is tried.
  ASSERT_EQ(bare.init(nullptr), 0x100000u);
  ASSERT_NE(bare.getSdkInterface(), nullptr);
  EXPECT_EQ(bare.getSdkInterface()->registerJointTrafo("sdk::FakeTrafo", [] { return new FakeTrafo; }), 0xF0150001u)
      << "a handle without a system has no factory";
  // The kernel's handle and the extension's handle sit on the same system, and still each has an
  // interface object of its own.
  EXPECT_NE(kernelExt.getSdkInterface(), sdkIf);
}

}  // namespace
}  // namespace cmdtest
