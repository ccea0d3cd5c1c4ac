/*
 * Follows the kinematics command options along their whole path: registered in a factory, created
 * by name, filled from a record through setParameter, and turned into jobs on a command. The
 * Options fixture builds the factory with a register callback that can be made to refuse, and job
 * doubles record what an option hands them. A test that needs these doubles calls registerJobs
 * first, because the fixture does not. The static counters in the doubles and the ExtDepMgr
 * singleton outlive a test, so the tests reset the counters and fpTearDown the singleton.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "cmd_option_access.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/job/geometry/job_obj_pcs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "test_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using motion::commands::ExtDepMgr;
using P = CmdOptPermType;

namespace {

// A command whose type is chosen by the test. The type decides the ID behind getUniqueTypeId, and
// options are asked about that ID in isRelevant, so MOVE_ABS and JOG_ABS are enough to get a
// command that blending reaches and one that it does not.
class TypedKinCmd : public kin::KinCmd {
 public:
  explicit TypedKinCmd(kin::KinCmdType type) : KinCmd(type, true) {}
  CmdResult execute() override { return STS_OK; }
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdGroup::MOTION; }
};

// A job object of an option: the data and meta information it was given.
class OptJobDouble : public job::JobObjectBase {
 public:
  explicit OptJobDouble(std::string id, bool refuseCheck = false) : m_id(std::move(id)), m_refuseCheck(refuseCheck) {}
  // The factory makes its jobs from the registered prototype through this call. Only the ID and
  // the refusal are passed on; dataId and meta start again at 0 and 99, so a value found in a job
  // was given to that very job.
  OptJobDouble* createNew() const override { return new OptJobDouble(m_id, m_refuseCheck); }
  const char* getID() const override { return m_id.c_str(); }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }
  MotionResult setJobData(const IContainer* data) override {
    // Keeps the ID of the container type, not the container, so the double never depends on how
    // long the record lives. No container is noted as 0.
    dataId = data != nullptr ? data->getID() : 0;
    return 0;
  }
  // Any result other than 0 counts as a refusal. With refuseCheck set, an option that tries its
  // record on a test job has to answer with an error, which the feed group case uses.
  MotionResult checkParameter(const IContainer*, dia::IDia*) const override { return m_refuseCheck ? 0xF0000001u : 0; }
  // The text after the last colon: "motion::core::job::JobObjBlending" gives "JobObjBlending". For
  // an ID without a colon rfind returns npos, npos + 1 wraps to 0, and the whole ID is returned.
  std::string getJobString() const override { return m_id.substr(m_id.rfind(':') + 1); }
  MotionResult setCmdOptMetaInfo(job::OptMetaInfo info) override {
    meta = info;
    return 0;
  }
  std::uint64_t dataId = 0;
  // Starts at a value that no test here expects, so a job that never received its meta information
  // cannot be mistaken for one that did; 0 would not do, as it is a real value for the first
  // command of a permanent option.
  job::OptMetaInfo meta{99};

 private:
  std::string m_id;
  bool m_refuseCheck;
};

// The IDs under which registerJobs stores the prototypes. Ten entries serve thirteen built-in
// names, because the three MCS options are one class and the two PCS options are another. The
// namespace is part of the key: the polynomial transition and continuous motion entries do not
// live in job.
const char* const kJobs[] = {"motion::core::job::JobObjActivePlane", "motion::core::job::JobObjBlending",
                             "motion::core::job::JobObjFeedGroup",   "motion::core::job::JobObjKinAxsDynLim",
                             "motion::core::transition::JobObjPolyTrans", "motion::core::job::JobObjSafeZones",
                             "motion::core::job::JobObjPCS",         "motion::core::job::JobObjToolLengths",
                             "motion::core::job::JobObjMCS",         "motion::core::ipo::JobObjContMotion"};

// The kernel's register callback: refuses a schema that is not a .bfbs.
CmdResult kernelCallback(const CmdTypeID&, const std::string& path, bool) {
  // Looks only at the text after the last dot, never at the file. "ext.txt" is refused, a folder
  // called "schemas.bfbs" is taken, and an empty path has no dot and is refused, which is why a
  // built-in option cannot be unregistered in this fixture.
  const auto dot = path.rfind('.');
  return (dot == std::string::npos || path.substr(dot + 1) != "bfbs") ? ERR_INVALID_PARAMS : STS_OK;
}

// The fixture of nearly all tests here. It owns the kinematics double, the option factory and a
// folder with schema files. The register callback captures this fixture, so the factory must not
// be used after the fixture is gone.
class Options : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  // Tracing comes first so that messages from building the factory and registering the built-in
  // options are already recorded. Job prototypes are left out on purpose of this step: some tests
  // need a factory that cannot make the options' jobs.
  void fpSetUp() override {
    TracedTest::SetUp();
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  m_env.factory(),
                  [this](const CmdTypeID& t, const std::string& p, bool un) {
                    // Counted and noted before the answer is decided, so a refused call shows up
                    // as well. A count of 0 therefore means that the factory did not call back at
                    // all, not merely that nothing was accepted.
                    ++m_callbacks;
                    m_lastPath = p;
                    return m_refuseCallback ? ERR_NOK : kernelCallback(t, p, un);
                  },
                  f),
              STS_OK);
    // The factory was handed out as a raw pointer and belongs to the caller from here on. Had the
    // creation failed, the ASSERT above would have left this method with m_factory still empty.
    m_factory.reset(f);
    EXPECT_EQ(m_factory->registerCoreCmdOpt(), STS_OK);
    // Process ID and test name make the folder distinct, for example
    // "movcmds_opt_4711_BuiltInRegistry", so test processes running side by side do not delete
    // each other's files in fpTearDown.
    m_dir = std::filesystem::temp_directory_path() /
            ("movcmds_opt_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before a test registers it. The content is no real schema; the callback here judges
    // the name alone. The .txt twin exists so that it can be refused for its extension and not for
    // being absent.
    std::ofstream(m_dir / "ext.bfbs") << "schema";
    std::ofstream(m_dir / "ext.txt") << "schema";
  }
  void fpTearDown() override {
    std::filesystem::remove_all(m_dir);
    // The coordinate tests hand this singleton pointers to configurations on their own stack,
    // which no longer exist at this point. Both pointers are taken back so the next test in the
    // process starts without them; the tool data test even begins by expecting that none is set.
    ExtDepMgr::getInstance().setPcs(nullptr);
    ExtDepMgr::getInstance().setToolData(nullptr);
    TracedTest::TearDown();
  }
  // Both base classes bring a SetUp and a TearDown. These two lead gtest into the pair of
  // FpCleanTest, while the pair of TracedTest is called by hand from fpSetUp and fpTearDown, which
  // fixes the order in which the two wrap a test.
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  // Stores one prototype per ID, in the fixture's job factory unless another one is given. It must
  // run before an option needs a job, be it for a test of its parameters, for addToCommand or for
  // the activation string. With refuseCheck every job made later rejects its record.
  void registerJobs(bool refuseCheck = false, IObjFactory* factory = nullptr) {
    for (const char* id : kJobs) {
      std::unique_ptr<IAmCreatable> proto = std::make_unique<OptJobDouble>(id, refuseCheck);
      (factory != nullptr ? factory : m_env.factory())->registerObj(proto, ObjFactoryType::JOB_OBJECT);
    }
  }
  // Creates an option by name and takes over the raw pointer. A failure is reported without ending
  // the test and comes back as a null pointer, hence the ASSERT_NE that callers place before using
  // options from a table.
  std::unique_ptr<ICmdOption> create(const char* name) {
    ICmdOption* option = nullptr;
    std::string error;
    EXPECT_EQ(m_factory->createCmdOption(CmdTypeID{ObjectType::Kinematics, name}, option, error), STS_OK) << name;
    return std::unique_ptr<ICmdOption>(option);
  }
  // Gives a command tied to the kinematics double through its interface outputs. If that fails the
  // test is marked as failed but the command is still returned, so the caller never receives a
  // null pointer.
  std::unique_ptr<TypedKinCmd> makeCmd(kin::KinCmdType type) {
    auto cmd = std::make_unique<TypedKinCmd>(type);
    EXPECT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    return cmd;
  }

  // Declared before m_factory, which was built on the job factory in here. Members are destroyed
  // in reverse order, so the option factory goes first and never outlives the job factory it was
  // given.
  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
  std::unique_ptr<IGenericCmdOptionFactory> m_factory;
  std::filesystem::path m_dir;
  int m_callbacks = 0;
  // The path exactly as the factory passed it to the callback, which lets a test see that it was
  // resolved before the call and not only before it was stored.
  std::string m_lastPath;
  bool m_refuseCallback = false;
};

TEST_F(Options, BuiltInRegistry) {
  // Comparing whole vectors checks more than membership: the names come in byte order, with
  // "PCSTool" before "PolyTrans" because an upper-case C sorts before a lower-case o. Only two of
  // the thirteen built-in options may be used for Once.
  EXPECT_EQ(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, P::Once),
            (std::vector<std::string>{"Blend", "FeedGroup"}));
  EXPECT_EQ(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, P::PermOn),
            (std::vector<std::string>{"ActivePlane", "Blend", "ContMotion", "FeedGroup", "KinAxsDynLim", "MCSAdd",
                                      "MCSBase", "MCSOri", "PCS", "PCSTool", "PolyTrans", "SafeZones", "ToolLengths"}));
  EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Axis).empty());
  EXPECT_EQ(m_callbacks, 0);  // built-in options bypass the callback
  // The decoder starts out filled, so finding it empty after the call proves that getMarshalling
  // wrote to it. A built-in option has no decoder, and that is a successful answer, unlike the
  // lookup of an unknown type, which leaves the argument alone.
  CmdOptionMarshallingFn decoder = [](const comm::datalayer::Variant*, IContainer*&, CmdOptPermType&,
                                      IDiagCollector&) { return STS_OK; };
  EXPECT_EQ(m_factory->getMarshalling(CmdTypeID{ObjectType::Kinematics, "Blend"}, decoder), STS_OK);
  EXPECT_FALSE(decoder);
  // The kernel's callback refuses the empty schema path: the option stays.
  EXPECT_EQ(m_factory->unregisterCmdOption(CmdTypeID{ObjectType::Kinematics, "Blend"}), ERR_INVALID_PARAMS);
  EXPECT_EQ(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, P::Once).size(), 2u);
  EXPECT_EQ(kin::buildCmdType(kin::KinCmdOptType::TOOL_LENGTHS), (CmdTypeID{ObjectType::Kinematics, "ToolLengths"}));
  // Index 14 still has a text and 15 gets an empty one. EXPECT_STREQ tells an empty string from a
  // null pointer, so this also fixes that a caller may print the result for an index past the
  // names.
  EXPECT_STREQ(kin::getKinCmdOptTypeName(14), "undef");
  EXPECT_STREQ(kin::getKinCmdOptTypeName(15), "");
  ICmdOption* option = nullptr;
  std::string error;
  EXPECT_EQ(m_factory->createCmdOption(CmdTypeID{ObjectType::Kinematics, "Nope"}, option, error), ERR_INVALID_PARAMS);
  EXPECT_EQ(option, nullptr);
  EXPECT_TRUE(m_trace.contains("Command option Kinematics::Nope not found (not registered)"));
}

// Every lookup of a type nobody registered is refused with the trace and
// leaves what it would fill as it was.
TEST_F(Options, LookupsOfAnUnregisteredTypeLeaveTheirOutputs) {
  // No Axis option is built in, so both the object type and the name miss.
  const CmdTypeID missing{ObjectType::Axis, "Nope"};
  struct Case {
    const char* what;
    std::function<CmdResult(std::string&)> call;
  };
  IGenericCmdOptionFactory& f = *m_factory;
  const Case cases[] = {
      {"getBfbs", [&](std::string& out) { return f.getBfbs(missing, out); }},
      {"getDescription", [&](std::string& out) { return f.getDescription(missing, out); }},
      {"getDescriptionUrl", [&](std::string& out) { return f.getDescriptionUrl(missing, out); }},
      {"getMarshalling",
       [&](std::string& out) {
         // This lookup fills a function and not a string. To fit the common table the decoder is
         // preset, and losing it is translated into a changed text, which then fails the check for
         // "kept" like any other overwritten output.
         CmdOptionMarshallingFn decoder = [](const comm::datalayer::Variant*, IContainer*&, CmdOptPermType&,
                                             IDiagCollector&) { return STS_OK; };
         const CmdResult r = f.getMarshalling(missing, decoder);
         if (!decoder) out = "emptied";
         return r;
       }},
      {"unregisterCmdOption", [&](std::string&) { return f.unregisterCmdOption(missing); }},
  };
  for (const Case& c : cases) {
    // Without clearing, the message of the previous case would satisfy the check for this one,
    // since all cases ask for the same missing type and expect the same text.
    m_trace.clear();
    std::string out = "kept";
    EXPECT_EQ(c.call(out), ERR_INVALID_PARAMS) << c.what;
    EXPECT_EQ(out, "kept") << c.what;
    EXPECT_TRUE(m_trace.contains("Command option Axis::Nope not found (not registered)")) << c.what;
  }
  EXPECT_EQ(m_callbacks, 0) << "a refused unregistration calls no callback";
}

// Each built-in option reaches the kinematics commands of its groups: one
// command per group stands for it (Dummy only in the group of all MCS
// commands), and a command of no group is reached by none.
TEST_F(Options, BuiltInOptionsReachTheCommandsOfTheirGroups) {
  const char* commands[] = {"MoveAbs", "MoveDirectAbs", "MoveDirectAsyncAbs", "JogAbs", "Dummy", "KinCmdMoveJump"};
  const struct {
    const char* name;
    // One column per entry of commands, in the same order, so a new command needs a new column in
    // every row. PolyTrans, for example, is true only in the first: it reaches MoveAbs, and not
    // MoveDirectAbs or the jog.
    bool reaches[6];
  } cases[] = {
      {"Blend", {true, true, true, false, false, false}},
      {"MCSBase", {true, true, true, true, true, false}},
      {"MCSOri", {true, true, true, true, true, false}},
      {"MCSAdd", {true, true, true, true, false, false}},
      {"PCS", {true, true, true, true, false, false}},
      {"PCSTool", {true, true, true, true, false, false}},
      {"ToolLengths", {true, true, true, true, false, false}},
      {"SafeZones", {true, true, true, true, false, false}},
      {"ContMotion", {true, true, false, false, false, false}},
      {"KinAxsDynLim", {true, true, true, true, false, false}},
      {"PolyTrans", {true, false, false, false, false, false}},
      {"FeedGroup", {true, false, false, false, false, false}},
      {"ActivePlane", {true, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ICmdOption> option = create(c.name);
    ASSERT_NE(option, nullptr) << c.name;
    for (std::size_t i = 0; i < 6; ++i) {
      // isRelevant works on the numeric ID of a command type. The map translates the type and name
      // to that number, so no command object has to be built; commands made through makeCmd give
      // the same kind of ID from getUniqueTypeId.
      const std::uint64_t id = UniqueIdMap::getIdForCommand(CmdTypeID{ObjectType::Kinematics, commands[i]});
      EXPECT_EQ(option->isRelevant(id), c.reaches[i]) << c.name << " on " << commands[i];
    }
  }
}

// The built-in path refuses only an empty group name; it takes a list
// without perm types, any name and any object type, stores no schema and
// never calls the register callback.
TEST_F(Options, LocalRegistrationRefusesOnlyAnEmptyGroupName) {
  // registerLocalCmdOption is called on the concrete class, so the interface pointer has to be
  // cast down. The ASSERT stops the test if the factory is of another class, before the pointer is
  // used.
  auto* factory = dynamic_cast<GenericCmdOptionFactory*>(m_factory.get());
  ASSERT_NE(factory, nullptr);
  // Only a valid function to register; this test never creates an option, so the class inside does
  // not matter.
  const CreateCmdOptionFn create = [](GenericCmdOption*& o, std::string&) {
    o = new CmdOptionContMotion();
    return STS_OK;
  };
  const struct {
    const char* what;
    CmdTypeID type;
    std::vector<std::string> groups;
    std::vector<P> perms;
    CmdResult result;
    bool once;  // listed under Once
  } cases[] = {
      {"empty group", {ObjectType::Kinematics, "LocalEmptyGroup"}, {"KinMotionPCSCommandsGroup", ""}, {P::Once},
       ERR_PARAM_ERR_ID, false},
      {"no perm type", {ObjectType::Kinematics, "LocalNoPerm"}, {"LocalGroup"}, {}, STS_OK, false},
      {"no group", {ObjectType::Kinematics, "LocalNoGroup"}, {}, {P::Once}, STS_OK, true},
      {"empty name", {ObjectType::Kinematics, ""}, {"LocalGroup"}, {P::Once}, STS_OK, true},
      {"undefined object type", {ObjectType::Undefined, "LocalUndefined"}, {"LocalGroup"}, {P::Once}, STS_OK, true},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    EXPECT_EQ(factory->registerLocalCmdOption(c.type, create, c.groups, c.perms), c.result) << c.what;
    const std::vector<std::string> all = m_factory->getAllCmdOptionNames(c.type.kind);
    // Asked without a perm type, the list also holds options that permit none. The row without
    // perm types is therefore listed here and missing from all three filtered lists, which is how
    // a registered but unusable option shows.
    const bool listed = std::find(all.begin(), all.end(), c.type.name) != all.end();
    const std::vector<std::string> once = m_factory->getAllCmdOptionNames(c.type.kind, P::Once);
    EXPECT_EQ(std::find(once.begin(), once.end(), c.type.name) != once.end(), c.once) << c.what;
    if (c.result != STS_OK) {
      EXPECT_FALSE(listed) << c.what;
      // The rejected row has a good group before the empty one. One empty name is enough to refuse
      // the whole list, and it is reported once.
      EXPECT_EQ(m_trace.count("An empty group name was specified"), 1u) << c.what;
      continue;
    }
    EXPECT_TRUE(listed) << c.what;
    EXPECT_EQ(m_trace.count("An empty group name was specified"), 0u) << c.what;
    for (const P perm : {P::PermOn, P::PermOff}) {
      const std::vector<std::string> names = m_factory->getAllCmdOptionNames(c.type.kind, perm);
      EXPECT_EQ(std::find(names.begin(), names.end(), c.type.name), names.end()) << c.what;
    }
    // Preset so that an empty result is known to have been written. The lookup succeeds for a type
    // without a schema, in contrast to one for an unregistered type, which would leave the "x".
    std::string path = "x";
    EXPECT_EQ(m_factory->getBfbs(c.type, path), STS_OK) << c.what;
    EXPECT_EQ(path, "") << c.what;
    CmdOptionMarshallingFn decoder = [](const comm::datalayer::Variant*, IContainer*&, CmdOptPermType&,
                                        IDiagCollector&) { return STS_OK; };
    EXPECT_EQ(m_factory->getMarshalling(c.type, decoder), STS_OK) << c.what;
    EXPECT_FALSE(decoder) << c.what;
  }
  EXPECT_EQ(m_callbacks, 0);
}

// Each built-in name makes an option of its own class.
TEST_F(Options, BuiltInNamesMakeTheirClasses) {
  // A dynamic_cast of a pointer to the wrong class gives null, so each row reduces to this one
  // test. It shows only the class: the three MCS names share one, as do the two PCS names, and
  // what sets those apart is not visible here.
  const auto is = [](auto* typed) { return typed != nullptr; };
  const struct {
    const char* name;
    std::function<bool(const GenericCmdOption*)> ofClass;
  } cases[] = {
      {"Blend", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionBlend*>(o)); }},
      {"MCSBase", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionMCS*>(o)); }},
      {"MCSOri", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionMCS*>(o)); }},
      {"MCSAdd", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionMCS*>(o)); }},
      {"PCS", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionPCS*>(o)); }},
      {"PCSTool", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionPCS*>(o)); }},
      {"ToolLengths", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionToolLengths*>(o)); }},
      {"SafeZones", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionSafeZones*>(o)); }},
      {"ContMotion", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionContMotion*>(o)); }},
      {"KinAxsDynLim", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionKinAxsDynLim*>(o)); }},
      {"PolyTrans", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionPoly*>(o)); }},
      {"FeedGroup", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionFeedGroup*>(o)); }},
      {"ActivePlane", [&](const GenericCmdOption* o) { return is(dynamic_cast<const CmdOptionActivePlane*>(o)); }},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ICmdOption> option = create(c.name);
    ASSERT_NE(option, nullptr) << c.name;
    // A created option is a CmdOption that wraps the GenericCmdOption doing the specific work, and
    // the class in question is that of the inner object. The static_cast relies on the factory
    // making nothing but CmdOption objects.
    EXPECT_TRUE(c.ofClass(CmdOptionTestAccess::generic(*static_cast<CmdOption*>(option.get())))) << c.name;
  }
}

// What the kernel asks of an option it holds only as an ICmdOption.
TEST_F(Options, TypeAndStackingReachableThroughTheInterface) {
  std::unique_ptr<ICmdOption> blend = create("Blend");
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->getTypeId(), (CmdTypeID{ObjectType::Kinematics, "Blend"}));
  IContainer* data = nullptr;
  CmdOptPermType perm = P::Once;
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 1, "dl"};
  // An option that cannot be stacked answers with success and changes neither the data nor the
  // perm type. A caller may thus ask every option without knowing whether it stacks, and must not
  // read STS_OK as a sign that something was prepared.
  EXPECT_EQ(blend->prepareStackableCmdOption(nullptr, nullptr, data, perm, source), STS_OK);
  EXPECT_EQ(perm, P::Once) << "not stackable: nothing changed";
  EXPECT_EQ(data, nullptr);
  EXPECT_TRUE(blend->getActivationString().empty()) << "before createActivationString";
}

TEST_F(Options, PermTypesPermittedRefusedAndMapped) {
  struct Case {
    const char* name;
    CmdResult once;  // result of setDuration(Once)
    std::uint32_t onceDuration;
  };
  const Case cases[] = {
      {"Blend", STS_OK, 2},          {"FeedGroup", STS_OK, 1},         {"ActivePlane", ERR_INVALID_PARAMS, 0},
      {"ContMotion", ERR_INVALID_PARAMS, 0}, {"PolyTrans", ERR_INVALID_PARAMS, 0}, {"KinAxsDynLim", ERR_INVALID_PARAMS, 0},
      {"SafeZones", ERR_INVALID_PARAMS, 0},  {"MCSBase", ERR_INVALID_PARAMS, 0},   {"MCSOri", ERR_INVALID_PARAMS, 0},
      {"MCSAdd", ERR_INVALID_PARAMS, 0},     {"PCS", ERR_INVALID_PARAMS, 0},       {"PCSTool", ERR_INVALID_PARAMS, 0},
      {"ToolLengths", ERR_INVALID_PARAMS, 0},
  };
  for (const Case& c : cases) {
    auto option = create(c.name);
    ASSERT_NE(option, nullptr) << c.name;
    // Once is tried first, on a fresh option, because the expected 0 of the refused rows is the
    // duration an option has before any was accepted. After a PermOn the same refusal would leave
    // 3 behind.
    EXPECT_EQ(option->setDuration(P::Once), c.once) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(option->getDuration()), c.onceDuration) << c.name;
    EXPECT_EQ(option->setDuration(P::PermOn), STS_OK) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(option->getDuration()), 3u) << c.name;
    EXPECT_EQ(option->setDuration(P::PermOff), STS_OK) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(option->getDuration()), 0u) << c.name;
    // The values next to the valid range on both sides. The last duration accepted was that of
    // PermOff, so the 0 checked at the end of the loop shows that none of the refused values
    // touched it.
    EXPECT_EQ(option->setDuration(static_cast<P>(3)), ERR_INVALID_PARAMS) << c.name;
    EXPECT_EQ(option->setDuration(static_cast<P>(-1)), ERR_INVALID_PARAMS) << c.name;
    // No bit 32 in the mask: not bit 0 ("Once") again.
    EXPECT_EQ(option->setDuration(static_cast<P>(32)), ERR_INVALID_PARAMS) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(option->getDuration()), 0u) << c.name;
  }
}

// Each path option's own durations, whatever the factory permits: blending
// "Once" lasts two commands, the plane, continuous motion and polynomial
// transition refuse it; a perm value none knows is refused by all.
TEST(PathOptionDurations, EachOptionMapsThePermTypes) {
  // Marks a row that must refuse Once. It only has to differ from every real duration, as the
  // column otherwise holds the expected number.
  constexpr std::uint32_t REFUSED = 99;
  const struct {
    const char* name;
    std::function<std::unique_ptr<GenericCmdOption>()> make;
    std::uint32_t once;
  } cases[] = {
      {"ActivePlane", [] { return std::make_unique<CmdOptionActivePlane>(); }, REFUSED},
      {"Blend", [] { return std::make_unique<CmdOptionBlend>(); }, 2},
      {"ContMotion", [] { return std::make_unique<CmdOptionContMotion>(); }, REFUSED},
      {"FeedGroup", [] { return std::make_unique<CmdOptionFeedGroup>(); }, 1},
      {"KinAxsDynLim", [] { return std::make_unique<CmdOptionKinAxsDynLim>(); }, 1},
      {"PolyTrans", [] { return std::make_unique<CmdOptionPoly>(); }, REFUSED},
      {"SafeZones", [] { return std::make_unique<CmdOptionSafeZones>(); }, 1},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<GenericCmdOption> option = c.make();
    CmdOptDuration d = static_cast<CmdOptDuration>(77);
    // This asks the inner option directly, without the mask of permitted perm types that CmdOption
    // checks first. That is why KinAxsDynLim and SafeZones answer 1 for Once here, although the
    // options the factory makes refuse it, and why the refusal is ERR_OPTION and not
    // ERR_INVALID_PARAMS.
    const CmdResult once = option->getDuration(P::Once, d);
    if (c.once == REFUSED) {
      EXPECT_EQ(once, ERR_OPTION) << c.name;
      EXPECT_EQ(static_cast<std::uint32_t>(d), 77u) << c.name << ": left alone";
    } else {
      EXPECT_EQ(once, STS_OK) << c.name;
      EXPECT_EQ(static_cast<std::uint32_t>(d), c.once) << c.name;
    }
    EXPECT_EQ(option->getDuration(P::PermOn, d), STS_OK) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(d), 3u) << c.name;
    EXPECT_EQ(option->getDuration(P::PermOff, d), STS_OK) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(d), 0u) << c.name;
    // PermOff left 0 in d just before, so only the result is checked here; that a refusal leaves d
    // alone is shown in the Once step.
    EXPECT_EQ(option->getDuration(static_cast<P>(3), d), ERR_OPTION) << c.name;
  }
}

// Continuous motion takes no record: any container, also none, is accepted.
TEST(PathOptionDurations, ContinuousMotionAcceptsAnyContainer) {
  cmdtest::KinJobEnv env;
  cmdtest::KinDouble kin;
  CmdOptionContMotion option;
  // A record that belongs to another option. The options with a record of their own refuse it with
  // ERR_WRONG_DATA_ID.
  const OptBlendingDatum other;
  EXPECT_EQ(option.setParameter(nullptr, *env.factory(), kin, kin.m_dia), STS_OK);
  EXPECT_EQ(option.setParameter(&other, *env.factory(), kin, kin.m_dia), STS_OK);
}

// Blending, polynomial transition, axis limits and safe zones hand out
// their record, which the kernel merges requests into; the others refuse
// and leave the caller's pointer alone.
TEST_F(Options, OnlyMergedOptionsHandOutTheirRecord) {
  struct Case {
    const char* name;
    CmdResult result;
  };
  const Case cases[] = {
      {"Blend", STS_OK},           {"KinAxsDynLim", STS_OK},  {"PolyTrans", STS_OK},    {"SafeZones", STS_OK},
      {"ActivePlane", ERR_OPTION}, {"ContMotion", ERR_OPTION}, {"FeedGroup", ERR_OPTION}, {"PCS", ERR_OPTION},
      {"PCSTool", ERR_OPTION},     {"ToolLengths", ERR_OPTION}, {"MCSBase", ERR_OPTION},  {"MCSOri", ERR_OPTION},
      {"MCSAdd", ERR_OPTION},
  };
  // Only its address matters. The pointer starts here instead of at null, because a refusing
  // option that wrote null would otherwise look the same as one that left the argument alone.
  const OptBlendingDatum sentinel;
  for (const Case& c : cases) {
    auto option = create(c.name);
    ASSERT_NE(option, nullptr) << c.name;
    const IContainer* data = &sentinel;
    EXPECT_EQ(option->getParameter(data), c.result) << c.name;
    if (c.result == STS_OK) {
      EXPECT_NE(data, &sentinel) << c.name;
      EXPECT_NE(data, nullptr) << c.name;
    } else {
      EXPECT_EQ(data, &sentinel) << c.name;
    }
  }
}

TEST_F(Options, AppliedToRelatedCommandsWithMetaInformation) {
  // Walks one blending option through its life: parameters, relevance, a job on a command, the
  // activation string, and the conflict with a polynomial transition.
  registerJobs();
  auto blend = create("Blend");
  OptBlendingDatum record(OptionBlendingT{0.5, 0.25});
  cmdtest::KinDouble& kin = m_kin;
  kin.optHandler = nullptr;
  // Blending needs to know whether a polynomial transition is active.
  EXPECT_EQ(blend->setParameter(&record, &kin, &kin.m_dia), ERR_NOK);
  // With a handler: the option's parameters are taken.
  class NoOptions : public ICmdOptHandler {
   public:
    CmdResult insertOption(const std::string&, std::unique_ptr<ICmdOption>&) override { return STS_OK; }
    CmdResult removeOption(const std::string&) override { return STS_OK; }
    // Reports exactly one option as active, the one named in active. As long as that is empty
    // every real name counts as inactive, so the same handler first lets blending through and
    // later provokes the conflict by a change of that one string.
    CmdResult getDataOfOption(const std::string& name, const IContainer*& data) override {
      data = nullptr;
      return name == active ? STS_OK : ERR_OPTION_NOT_ACTIVE;
    }
    void increaseCOSVersion(kin::CmdTargetCOS) override {}
    std::string getCmdOptString() const override { return ""; }
    CmdResult addToCommand(ICmd*) override { return STS_OK; }
    CmdResult resetAllCmdOptions() override { return STS_OK; }
    CmdResult getDataOfOption(const std::string&, const IContainer*&, CmdOptPermType) override { return ERR_NOK; }
    CmdResult init(IGenericCmdOptionFactory*, IObj*) override { return STS_OK; }
    CmdResult gcTrigger() override { return STS_OK; }
    CmdResult prepareAllEternalCmdOptBeforeRunning() override { return STS_OK; }
    CmdResult removeOptionWithoutExit(const std::string&) override { return STS_OK; }
    std::string active;
  } handler;
  kin.optHandler = &handler;
  ASSERT_EQ(blend->setParameter(&record, &kin, &kin.m_dia), STS_OK);
  const IContainer* params = nullptr;
  ASSERT_EQ(blend->getParameter(params), STS_OK);
  EXPECT_EQ(containerCast<OptBlendingDatum>(params)->get().dist1, 0.5);

  // Blending reaches a path move, not a jog.
  auto move = makeCmd(kin::KinCmdType::MOVE_ABS);
  auto jog = makeCmd(kin::KinCmdType::JOG_ABS);
  EXPECT_TRUE(blend->isRelevant(move->getUniqueTypeId()));
  EXPECT_FALSE(blend->isRelevant(jog->getUniqueTypeId()));
  EXPECT_TRUE(create("PCS")->isRelevant(jog->getUniqueTypeId()));

  // The 6 has no special role in this test. It only has to arrive unchanged in the job, whose own
  // start value is 99.
  ASSERT_EQ(blend->addToCommand(move.get(), job::OptMetaInfo{6}), STS_OK);
  ASSERT_EQ(move->getJobObjectVec().size(), 1u);
  auto* job = dynamic_cast<OptJobDouble*>(move->getJobObjectVec()[0]);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->meta, 6u);
  // The job must have been given a blending record, so the option passed on its stored parameters
  // in addToCommand and not an empty container.
  EXPECT_EQ(job->dataId, OptBlendingDatum::getMyID());
  blend->createActivationString();
  EXPECT_EQ(blend->getActivationString(), "JobObjBlending");
  ASSERT_EQ(move->init(dia::CmdSourceInfo{}), STS_OK);  // the command owns and runs the option's job

  // Blending and the polynomial transition exclude each other. The record
  // is taken before the check; whoever activates a refused option drops it.
  handler.active = "PolyTrans";
  kin.m_dia.clear();
  OptBlendingDatum refused(OptionBlendingT{0.75, 0.5});
  // The refused record differs from the first one, 0.75 against 0.5, so the read-back below can
  // tell which of the two is stored. It finds 0.75: an error from setParameter for this conflict
  // does not mean that the former parameters are still in force.
  EXPECT_EQ(blend->setParameter(&refused, &kin, &kin.m_dia), ERR_INVALID_PARAMS);
  EXPECT_EQ(kin.m_dia.getMainDiagCode(), 0x090F2035u);
  EXPECT_EQ(kin.m_dia.getDetailedDiagCode(), 0x0C570107u);
  EXPECT_EQ(kin.m_dia.getDescription(), "Blending not allowed with PolyTrans");
  ASSERT_EQ(blend->getParameter(params), STS_OK);
  EXPECT_EQ(containerCast<OptBlendingDatum>(params)->get().dist1, 0.75);
  // The same conflict from the other side. Both options look for the other's name in the handler,
  // so it does not matter which of the two was active first.
  handler.active = "Blend";
  auto poly = create("PolyTrans");
  OptPolyTransDatum polyRecord(OptionPolyTransT{1.0, 1.0, 0.0, 0, 0});
  EXPECT_EQ(poly->setParameter(&polyRecord, &kin, &kin.m_dia), ERR_INVALID_PARAMS);
  EXPECT_EQ(kin.m_dia.getDescription(), "PolyTrans not allowed with Blending");
  // The handler is a local of this test, while m_kin belongs to the fixture and lives longer. The
  // pointer is taken out before the handler goes.
  kin.optHandler = nullptr;
}

// Whether the excluded option is active cannot be asked without the
// object's option handler: refused, never taken as "not active".
TEST_F(Options, ExclusionRefusedWithoutTheObjectsOptionHandler) {
  // With the prototypes in place, a missing job can be ruled out as the reason for the ERR_NOK
  // expected below.
  registerJobs();
  cmdtest::ObjDouble noView;  // an object without the handler view
  m_kin.optHandler = nullptr;
  OptBlendingDatum blendRecord(OptionBlendingT{0.5, 0.25});
  OptPolyTransDatum polyRecord(OptionPolyTransT{1.0, 1.0, 0.0, 0, 0});
  struct Case {
    const char* option;
    const IContainer* record;
    IObj* obj;
  };
  const Case cases[] = {
      {"Blend", &blendRecord, &m_kin},   {"Blend", &blendRecord, &noView},
      {"PolyTrans", &polyRecord, &m_kin}, {"PolyTrans", &polyRecord, &noView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.option << (c.obj == &m_kin ? " without handler" : " without view"));
    m_trace.clear();
    auto option = create(c.option);
    // ERR_NOK says that the question could not be asked, whereas a real conflict gives
    // ERR_INVALID_PARAMS with a diagnosis. Callers can tell the two apart, and an object without
    // the handler view gives the same answer as one whose handler is null.
    EXPECT_EQ(option->setParameter(c.record, c.obj, &m_kin.m_dia), ERR_NOK);
    EXPECT_TRUE(m_trace.lines().empty());
  }
}

// The options fall into two kinds here. Axis limits and safe zones copy their record whole,
// whatever its numbers, while PCS, tool lengths and MCS refuse a value that is not finite. In both
// kinds a record of the wrong type is refused, and reading the values must not raise a
// floating-point flag.
TEST_F(Options, BadParametersRefusedBeforeAnythingIsStored) {
  registerJobs();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto safe = create("SafeZones");
  OptBlendingDatum wrongType;
  EXPECT_EQ(safe->setParameter(nullptr, &m_kin, &m_kin.m_dia), ERR_WRONG_DATA_ID);
  EXPECT_EQ(safe->setParameter(&wrongType, &m_kin, &m_kin.m_dia), ERR_WRONG_DATA_ID);
  EXPECT_TRUE(m_trace.contains("Wrong command data(IContainer) ID"));

  auto dyn = create("KinAxsDynLim");
  OptionKinAxsDynLimT limits;
  limits.axisLimits["ax1"].vel = 10.0;
  OptKinAxsDynLimDatum good(limits);
  ASSERT_EQ(dyn->setParameter(&good, &m_kin, &m_kin.m_dia), STS_OK);
  // The path options copy what the kernel built, which checked every value
  // before: a record is taken whole, also with a value that is no number,
  // and copying it raises no flag.
  for (double bad : {nan, inf, -inf}) {
    // Copied from the good limits, so vel stays 10.0 and only acc is bad. Finding both later shows
    // that the record was taken as a unit and not field by field.
    OptionKinAxsDynLimT b = limits;
    b.axisLimits["ax1"].acc = bad;
    OptKinAxsDynLimDatum datum(b);
    EXPECT_EQ(dyn->setParameter(&datum, &m_kin, &m_kin.m_dia), STS_OK);
    const IContainer* kept = nullptr;
    ASSERT_EQ(dyn->getParameter(kept), STS_OK);
    const double acc = containerCast<OptKinAxsDynLimDatum>(kept)->get().axisLimits.at("ax1").acc;
    // NaN compares unequal to itself, so the kept value cannot simply be compared with the given
    // one. This line expects NaN exactly for the NaN round; for the two infinities it requires
    // only that the kept value is not NaN.
    EXPECT_EQ(std::isnan(acc), std::isnan(bad));
    EXPECT_EQ(containerCast<OptKinAxsDynLimDatum>(kept)->get().axisLimits.at("ax1").vel, 10.0);
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
  auto zones = create("SafeZones");
  OptionSafeZonesT inactiveNan;
  inactiveNan.pcsZones.emplace_back();
  inactiveNan.pcsZones.back().name = "z";
  // The entry is not active, as entries start out, and its NaN is still no reason to refuse the
  // record.
  inactiveNan.pcsZones.back().limits[5].min = nan;
  OptSafeZonesDatum zoneDatum(inactiveNan);
  EXPECT_EQ(zones->setParameter(&zoneDatum, &m_kin, &m_kin.m_dia), STS_OK);

  auto pcs = create("PCS");
  OptionPCST p;
  p.position.y() = nan;
  OptPCSDatum pDatum(p);
  EXPECT_EQ(pcs->setParameter(&pDatum, &m_kin, &m_kin.m_dia), ERR_INVALID_PARAMS);

  // Offsets, rotations and transformation parameters: each bad value is
  // refused, without raising a flag, and the record taken before stays.
  auto tlc = create("ToolLengths");
  auto mcs = create("MCSBase");
  OptionTLCT tool;
  // A record with values other than the defaults. If a refused request had overwritten it, or had
  // reset the option, the comparison after the loop would find other lengths.
  tool.lengths = Eigen::Vector3d(0.1, 0.2, 0.3);
  OptTLCDatum goodTool(tool);
  ASSERT_EQ(tlc->setParameter(&goodTool, &m_kin, &m_kin.m_dia), STS_OK);
  OptMCSDatum goodMcs;
  goodMcs.getRef().axisOffsets["length"] = 0.5;
  ASSERT_EQ(mcs->setParameter(&goodMcs, &m_kin, &m_kin.m_dia), STS_OK);
  struct Row {
    const char* what;
    ICmdOption* option;
    // Builds a record that is valid except for one value. A refusal can then come only from that
    // value, which a record with several bad fields would not show.
    std::function<std::unique_ptr<IContainer>(double)> request;
  };
  const Row rows[] = {
      {"PCS position", pcs.get(),
       [](double v) { OptionPCST r; r.position.z() = v; return std::make_unique<OptPCSDatum>(r); }},
      {"PCS rotation", pcs.get(),
       [](double v) { OptionPCST r; r.orientation.x() = v; return std::make_unique<OptPCSDatum>(r); }},
      {"PCS auxiliary offset", pcs.get(),
       [](double v) { OptionPCST r; r.addAxesOffsets[9] = v; return std::make_unique<OptPCSDatum>(r); }},
      {"tool length", tlc.get(),
       [&](double v) { OptionTLCT r = tool; r.lengths.z() = v; return std::make_unique<OptTLCDatum>(r); }},
      {"tool rotation", tlc.get(),
       [&](double v) { OptionTLCT r = tool; r.orientation.w() = v; return std::make_unique<OptTLCDatum>(r); }},
      {"MCS parameter", mcs.get(),
       [&](double v) {
         // Starts from the accepted record, so the names match what the option already took and
         // only the number differs.
         auto r = std::make_unique<OptMCSDatum>(goodMcs.get());
         r->getRef().axisOffsets["length"] = v;
         return r;
       }},
  };
  for (const Row& row : rows) {
    for (double bad : {nan, inf, -inf}) {
      SCOPED_TRACE(::testing::Message() << row.what << " " << bad);
      m_trace.clear();
      const std::unique_ptr<IContainer> request = row.request(bad);
      EXPECT_EQ(row.option->setParameter(request.get(), &m_kin, &m_kin.m_dia), ERR_INVALID_PARAMS);
      EXPECT_TRUE(m_trace.lines().empty());
      // Ordered comparisons with NaN set the invalid flag. The clean flags after each round
      // therefore mean that the values were classified without such a comparison or any arithmetic
      // on them.
      EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
    }
  }
  // PCS, tool lengths and MCS answer getParameter with ERR_OPTION, so the record in force can be
  // read only through CmdOptionTestAccess, after stepping from the wrapper to the inner option.
  const auto* keptPcs = dynamic_cast<const CmdOptionPCS*>(CmdOptionTestAccess::generic(*static_cast<CmdOption*>(pcs.get())));
  ASSERT_NE(keptPcs, nullptr);
  // No PCS record was ever accepted in this test, so what must have survived is the default:
  // position zero. The tool and the MCS option keep the records accepted before the loop.
  EXPECT_EQ(CmdOptionTestAccess::active(*keptPcs).get().position, Eigen::Vector3d::Zero());
  const auto* keptTool =
      dynamic_cast<const CmdOptionToolLengths*>(CmdOptionTestAccess::generic(*static_cast<CmdOption*>(tlc.get())));
  ASSERT_NE(keptTool, nullptr);
  EXPECT_EQ(CmdOptionTestAccess::active(*keptTool).get().lengths, tool.lengths);
  EXPECT_EQ(CmdOptionTestAccess::active(*keptTool).get().orientation.w(), 1.0);
  const auto* keptMcs = dynamic_cast<const CmdOptionMCS*>(CmdOptionTestAccess::generic(*static_cast<CmdOption*>(mcs.get())));
  ASSERT_NE(keptMcs, nullptr);
  EXPECT_EQ(CmdOptionTestAccess::active(*keptMcs).get().axisOffsets.at("length"), 0.5);

  // A feed group whose test job refuses the record is not kept.
  cmdtest::KinJobEnv refusing;
  registerJobs(true, refusing.factory());
  IGenericCmdOptionFactory* f = nullptr;
  ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(refusing.factory(), kernelCallback, f), STS_OK);
  std::unique_ptr<IGenericCmdOptionFactory> other(f);
  other->registerCoreCmdOpt();
  ICmdOption* raw = nullptr;
  std::string error;
  ASSERT_EQ(other->createCmdOption(CmdTypeID{ObjectType::Kinematics, "FeedGroup"}, raw, error), STS_OK);
  std::unique_ptr<ICmdOption> feed(raw);
  OptFeedGroupDatum fg(OptionFeedGroupT{motion::core::cfg::FG_XYZ_O, false});
  // The record itself is in order; the answer comes from the job's checkParameter. Without any
  // prototype the same call gives ERR_NOK, so a refused record and a job that could not be made
  // stay distinguishable.
  EXPECT_EQ(feed->setParameter(&fg, &m_kin, &m_kin.m_dia), ERR_INVALID_PARAMS);
}

using cmdtest::CountedOptionJob;

// Makes two jobs, the smallest number with which a refusal can strike the first, the second or
// both. Each call makes new ones and gives up their ownership with the returned raw pointers.
class TwoJobOption : public GenericCmdOption {
 public:
  CmdResult setParameter(const IContainer*, IObjFactory&, const IObj&, dia::IDia&) override { return STS_OK; }
  std::vector<job::IJobObject*> createJobs(IObjFactory*) const override {
    return {new CountedOptionJob(), new CountedOptionJob()};
  }
};

// A command that refuses the jobs of the marked turns and owns those it takes.
class RefusingCmd : public cmdtest::TestCmd {
 public:
  explicit RefusingCmd(std::vector<bool> refuse) : m_refuse(std::move(refuse)) {}
  // Frees what was accepted, as a command that owns its jobs does. Together with the jobs the
  // option frees itself, this has to account for every job made.
  ~RefusingCmd() override {
    for (job::IJobObject* j : held) delete j;
  }
  CmdResult addJob(job::IJobObject* j) override {
    // Turns beyond the end of the list are accepted, so an empty list describes a command that
    // takes everything. The turn is counted for refused jobs too, which keeps the marks in step
    // with the order of the calls.
    const bool refuse = m_turn < m_refuse.size() && m_refuse[m_turn];
    ++m_turn;
    if (refuse) return ERR_NOK;
    held.push_back(j);
    return STS_OK;
  }
  std::vector<job::IJobObject*> held;

 private:
  std::vector<bool> m_refuse;
  std::size_t m_turn = 0;
};

// A job the command does not take is freed at once and its refusal is the
// answer; the others are still handed over, each with the meta information.
TEST_F(Options, JobsTheCommandRefusesAreFreedAndTheRefusalAnswered) {
  struct Case {
    const char* name;
    std::vector<bool> refuse;
    CmdResult result;
    int freedAtOnce;
  };
  const Case cases[] = {
      {"both taken", {false, false}, STS_OK, 0},
      {"first refused", {true, false}, ERR_NOK, 1},
      {"second refused", {false, true}, ERR_NOK, 1},
      {"both refused", {true, true}, ERR_NOK, 2},
  };
  std::unique_ptr<GenericCmdOption> generic = std::make_unique<TwoJobOption>();
  // The option takes the inner object out of generic, so it is built once and used for all rows.
  // addToCommand is const and makes new jobs each time, so no row depends on the one before.
  const CmdOption option(generic, CmdTypeID{ObjectType::Kinematics, "Counted"}, *m_env.factory(), 0b011);
  for (const Case& c : cases) {
    CountedOptionJob::deleted = 0;
    {
      // Lives in a block of its own so that its destructor has run before the final count. With
      // "first refused", one job is freed inside addToCommand and one is held; leaving the block
      // frees the second and the count reaches 2. A higher number would mean a double delete, a
      // lower one a leak.
      RefusingCmd cmd(c.refuse);
      EXPECT_EQ(option.addToCommand(&cmd, job::OptMetaInfo{6}), c.result) << c.name;
      EXPECT_EQ(CountedOptionJob::deleted, c.freedAtOnce) << c.name;
      EXPECT_EQ(cmd.held.size(), 2u - static_cast<std::size_t>(c.freedAtOnce)) << c.name;
      for (job::IJobObject* j : cmd.held) {
        EXPECT_EQ(static_cast<CountedOptionJob*>(j)->meta, 6u) << c.name;
      }
    }
    EXPECT_EQ(CountedOptionJob::deleted, 2) << c.name << ": none leaks";
  }
}

// Remembers what the option handed to setParameter.
class SeenOption : public GenericCmdOption {
 public:
  // Keeps addresses and not copies, since the test asks whether the very same objects arrive.
  CmdResult setParameter(const IContainer*, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override {
    ++calls;
    seenFactory = &factory;
    seenObj = &obj;
    seenDia = &dia;
    return STS_OK;
  }
  std::vector<job::IJobObject*> createJobs(IObjFactory*) const override { return {}; }
  int calls = 0;
  const IObjFactory* seenFactory = nullptr;
  const IObj* seenObj = nullptr;
  const dia::IDia* seenDia = nullptr;
};

// The option receives the factory, the object and its diagnosis as
// references: a missing object or diagnosis is refused before it is called.
TEST_F(Options, SetParameterHandsTheOptionItsTargetsOrRefusesMissingOnes) {
  struct Case {
    const char* name;
    IObj* obj;
    dia::IDia* dia;
    CmdResult result;
  };
  const Case cases[] = {
      {"object and diagnosis", &m_kin, &m_kin.m_dia, STS_OK},
      {"no object", nullptr, &m_kin.m_dia, ERR_INVALID_POINTER},
      {"no diagnosis", &m_kin, nullptr, ERR_INVALID_POINTER},
  };
  for (const Case& c : cases) {
    auto seen = std::make_unique<SeenOption>();
    // Taken before ownership moves into the wrapper, because afterwards the inner object cannot be
    // reached through seen. It stays valid for as long as option lives, that is, to the end of the
    // round.
    SeenOption* raw = seen.get();
    std::unique_ptr<GenericCmdOption> generic(std::move(seen));
    CmdOption option(generic, CmdTypeID{ObjectType::Kinematics, "Seen"}, *m_env.factory(), 0b011);
    // The container is null in every row and still reaches the option in the good one. Judging the
    // container is left to the inner option, while a missing object or diagnosis is caught by the
    // wrapper, as those are passed on as references.
    EXPECT_EQ(option.setParameter(nullptr, c.obj, c.dia), c.result) << c.name;
    EXPECT_EQ(raw->calls, c.result == STS_OK ? 1 : 0) << c.name;
    if (c.result == STS_OK) {
      EXPECT_EQ(raw->seenFactory, m_env.factory()) << c.name;
      EXPECT_EQ(raw->seenObj, c.obj) << c.name;
      EXPECT_EQ(raw->seenDia, c.dia) << c.name;
    }
  }
}

// The eternal container is handed out as the option's own container, not
// as a read-only one, by the behaviour and by the option alike.
static_assert(std::is_same_v<decltype(&GenericCmdOption::getEternalContainer), IContainer* (GenericCmdOption::*)(IObj*)>);
static_assert(std::is_same_v<decltype(&ICmdOption::getEternalContainer), IContainer* (ICmdOption::*)(IObj*)>);

// A job that names itself in the activation string.
class NamedOptionJob : public CountedOptionJob {
 public:
  explicit NamedOptionJob(std::string name) : m_name(std::move(name)) {}
  std::string getJobString() const override { return m_name; }

 private:
  std::string m_name;
};

class NamedJobsOption : public GenericCmdOption {
 public:
  explicit NamedJobsOption(std::vector<std::string> names) : m_names(std::move(names)) {}
  CmdResult setParameter(const IContainer*, IObjFactory&, const IObj&, dia::IDia&) override { return STS_OK; }
  // Makes the jobs afresh on each call, in the order of the names. The activation string frees its
  // set right away, so it can never be the set that a command receives.
  std::vector<job::IJobObject*> createJobs(IObjFactory*) const override {
    std::vector<job::IJobObject*> jobs;
    for (const std::string& n : m_names) jobs.push_back(new NamedOptionJob(n));
    return jobs;
  }

 private:
  std::vector<std::string> m_names;
};

// The activation string joins the job strings with ";" in the order the
// option creates its jobs, and the jobs made for it are freed at once.
TEST_F(Options, ActivationStringJoinsTheJobStringsInOrder) {
  const struct {
    std::vector<std::string> names;
    // Two names show the separator, one shows that none is added at the end, and an empty list
    // gives an empty text without an error.
    const char* text;
  } cases[] = {{{"first", "second"}, "first;second"}, {{"only"}, "only"}, {{}, ""}};
  for (const auto& c : cases) {
    std::unique_ptr<GenericCmdOption> generic = std::make_unique<NamedJobsOption>(c.names);
    CmdOption option(generic, CmdTypeID{ObjectType::Kinematics, "Named"}, *m_env.factory(), 0b011);
    CountedOptionJob::deleted = 0;
    option.createActivationString();
    EXPECT_EQ(option.getActivationString(), c.text);
    // As many jobs were freed as names were given, already when createActivationString returned
    // and while the option itself is still alive.
    EXPECT_EQ(CountedOptionJob::deleted, static_cast<int>(c.names.size())) << c.text;
    // Made again, not appended.
    option.createActivationString();
    EXPECT_EQ(option.getActivationString(), c.text);
  }
}

// Without a command there is nobody to hand the jobs to: refused before any
// job is made, where the text would call through a null command.
TEST_F(Options, AddToCommandWithoutACommandIsRefused) {
  std::unique_ptr<GenericCmdOption> generic = std::make_unique<TwoJobOption>();
  const CmdOption option(generic, CmdTypeID{ObjectType::Kinematics, "Counted"}, *m_env.factory(), 0b011);
  CountedOptionJob::deleted = 0;
  EXPECT_EQ(option.addToCommand(nullptr, job::OPT_META_ONCE), ERR_INVALID_POINTER);
  EXPECT_EQ(CountedOptionJob::deleted, 0) << "no job made";
}

TEST_F(Options, WithoutJobObjectNothingIsAdded) {
  auto plane = create("ActivePlane");  // no job prototypes in the factory
  auto move = makeCmd(kin::KinCmdType::MOVE_ABS);
  // Without a prototype the factory cannot make the job, and a command that would silently run
  // without its plane is worse than an error, so the empty result is reported as ERR_JOB_ADD. The
  // activation string has no result to report and stays empty.
  EXPECT_EQ(plane->addToCommand(move.get(), job::OPT_META_PERM_FIRST_CMD), ERR_JOB_ADD);
  EXPECT_TRUE(move->getJobObjectVec().empty());
  plane->createActivationString();
  EXPECT_EQ(plane->getActivationString(), "");
}

// A refusal's trace names the source file of the option that wrote it.
TEST_F(Options, TracesCarryTheFileOfTheirOption) {
  // Gives the file of the first trace line that contains the text, without its folder. A name
  // without a slash is returned whole, because npos + 1 is 0. The placeholder makes a missing
  // message readable in a failed comparison.
  auto fileOf = [this](const std::string& text) {
    for (const auto& line : m_trace.lines()) {
      if (line.text.find(text) != std::string::npos) return line.file.substr(line.file.rfind('/') + 1);
    }
    return std::string("(none)");
  };
  const std::pair<const char*, const char*> cases[] = {
      {"ActivePlane", "cmd_opt_active_plane"}, {"Blend", "cmd_opt_blend"},
      {"FeedGroup", "cmd_opt_feedgroup"},      {"KinAxsDynLim", "cmd_opt_kin_axs_dyn_lim"},
      {"PolyTrans", "cmd_opt_poly"},           {"SafeZones", "cmd_opt_safe_zones"},
      {"PCS", "cmd_opt_pcs"},                  {"PCSTool", "cmd_opt_pcs"},
      {"ToolLengths", "cmd_opt_tool_lengths"}, {"MCSBase", "cmd_opt_mcs"},
      {"MCSOri", "cmd_opt_mcs"},               {"MCSAdd", "cmd_opt_mcs"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    m_trace.clear();
    // A null record is the one request that each of these options refuses with the same message,
    // so the same text can be searched for in all rows and only the file differs.
    EXPECT_EQ(create(name)->setParameter(nullptr, &m_kin, &m_kin.m_dia), ERR_WRONG_DATA_ID);
    EXPECT_EQ(fileOf("Wrong command data(IContainer) ID"), file);
  }
  // No job prototypes in the factory: the feed group says so from its file.
  m_trace.clear();
  OptFeedGroupDatum group(OptionFeedGroupT{cfg::FG_XYZ_O, false});
  EXPECT_EQ(create("FeedGroup")->setParameter(&group, &m_kin, &m_kin.m_dia), ERR_NOK);
  EXPECT_EQ(fileOf("Creation of the job failed!"), "cmd_opt_feedgroup");
}

TEST_F(Options, EternalDefaultsAndMcsSets) {
  // Every kinematics carries plane XY and feed group FG_XYZ.
  auto plane = create("ActivePlane");
  // The container belongs to the option, so the option is kept in a variable for as long as the
  // result is read. Where the option is a temporary, as for the feed group below, the pointer is
  // compared with null and never followed.
  const auto* planeDefault = containerCast<OptActivePlaneDatum>(plane->getEternalContainer(&m_kin));
  ASSERT_NE(planeDefault, nullptr);
  EXPECT_EQ(planeDefault->get().plane, ActivePlane::XY);
  EXPECT_TRUE(planeDefault->get().isDefault);
  EXPECT_NE(create("FeedGroup")->getEternalContainer(&m_kin), nullptr);
  EXPECT_EQ(create("Blend")->getEternalContainer(&m_kin), nullptr);

  // The first name feeds MCSBase and the second MCSOri. An empty name means that no set is
  // configured, so MCSOri has no eternal container until the second call names "wrist". MCSAdd has
  // none in either case.
  m_kin.setTrafoSets("robot", "");
  auto mcsBase = create("MCSBase");
  const auto* base = containerCast<OptMCSDatum>(mcsBase->getEternalContainer(&m_kin));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->get().mcsSetName, "robot");
  EXPECT_EQ(create("MCSOri")->getEternalContainer(&m_kin), nullptr);
  m_kin.setTrafoSets("robot", "wrist");
  auto mcsOri = create("MCSOri");
  const auto* ori = containerCast<OptMCSDatum>(mcsOri->getEternalContainer(&m_kin));
  ASSERT_NE(ori, nullptr);
  EXPECT_EQ(ori->get().mcsSetName, "wrist");
  EXPECT_EQ(ori->get().jntTrafoType, 1u);
  EXPECT_EQ(create("MCSAdd")->getEternalContainer(&m_kin), nullptr);
}

// The MCS job of a programmed option reads the set's parameters from the
// record: the option hands the pointer on to the test job and to the job
// each command gets, with the option's own transformation type.
class McsJobDouble : public OptJobDouble {
 public:
  McsJobDouble() : OptJobDouble("motion::core::job::JobObjMCS") {}
  // Needed in addition to the inherited one: a job made from the prototype would otherwise be a
  // plain OptJobDouble, and nothing would be recorded.
  McsJobDouble* createNew() const override { return new McsJobDouble(); }
  MotionResult setJobData(const IContainer* data) override {
    const auto* mcs = containerCast<OptMCSDatum>(data);
    if (mcs != nullptr) {
      seen = mcs->get().paramValues;
      seenType = mcs->get().jntTrafoType;
      ++calls;
    }
    return OptJobDouble::setJobData(data);
  }
  // Static because the option makes and frees its test job inside setParameter, where the test can
  // reach no instance. The values therefore carry over from one job to the next and have to be
  // reset by the test.
  static inline const joint_trafo::ParamValues* seen = nullptr;
  static inline std::uint32_t seenType = 99;
  static inline int calls = 0;
};

TEST_F(Options, McsOptionHandsTheParameterSetOn) {
  std::unique_ptr<IAmCreatable> proto = std::make_unique<McsJobDouble>();
  m_env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
  // Only its address is stored in the record and passed on, so the set has to outlive the option
  // and the command that use it here.
  joint_trafo::ParamValues set;
  set.axisAssignment["X"] = 0;
  set.params["geometry"]["length"] = 0.5;
  OptMCSDatum record;
  record.getRef().jntTrafoName = "test::Trafo";
  record.getRef().paramValues = &set;
  record.getRef().mcsSetName = "robot";
  record.getRef().jntTrafoType = 0;  // the option's own type wins

  // Two calls are expected in total: one for the test job during setParameter and one for the job
  // that the move receives.
  McsJobDouble::calls = 0;
  auto add = create("MCSAdd");
  ASSERT_EQ(add->setParameter(&record, &m_kin, &m_kin.m_dia), STS_OK);
  EXPECT_EQ(McsJobDouble::calls, 1);  // the test job
  EXPECT_EQ(McsJobDouble::seen, &set);
  const auto* kept = dynamic_cast<const CmdOptionMCS*>(CmdOptionTestAccess::generic(*static_cast<CmdOption*>(add.get())));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(CmdOptionTestAccess::active(*kept).get().paramValues, &set);

  // Emptied in between, so that finding the address again can only come from the second handover.
  McsJobDouble::seen = nullptr;
  auto move = makeCmd(kin::KinCmdType::MOVE_ABS);
  ASSERT_EQ(add->addToCommand(move.get(), job::OPT_META_PERM_FIRST_CMD), STS_OK);
  EXPECT_EQ(McsJobDouble::calls, 2);
  EXPECT_EQ(McsJobDouble::seen, &set);
  // The record asked for type 0, and the job of MCSAdd still sees 2. The type comes from which
  // option was created, not from the request.
  EXPECT_EQ(McsJobDouble::seenType, 2u);
}

TEST_F(Options, ExtensionRegistrationChecks) {
  const std::string schema = (m_dir / "ext.bfbs").string();
  std::filesystem::create_symlink(m_dir / "ext.bfbs", m_dir / "link.bfbs");
  std::filesystem::create_directories(m_dir / "sub");
  // filesystem::relative resolves both of its arguments first, so the detour through sub is
  // already gone from the result. What remains is a path that starts at the working directory and
  // is valid only while that does not change.
  const std::string relative =
      std::filesystem::relative(m_dir / "sub" / ".." / "ext.bfbs", std::filesystem::current_path()).string();
  const CreateCmdOptionFn create = [](GenericCmdOption*& o, std::string&) {
    o = new CmdOptionContMotion();
    return STS_OK;
  };
  // Three perm types take one bit each, so this list corresponds to the mask 7 that is checked
  // further down.
  const std::vector<P> all = {P::Once, P::PermOn, P::PermOff};
  struct Case {
    const char* what;
    CmdTypeID type;
    std::vector<std::string> groups;
    std::string path;
    std::vector<P> perms;
    CmdResult result;
    // Part of the message that must appear. Several rows share a result code, so the text is what
    // shows that the intended check refused the request and not an earlier one.
    const char* trace;
  };
  const Case cases[] = {
      {"empty name", {ObjectType::Kinematics, ""}, {"G"}, schema, all, ERR_INVALID_PARAMS,
       "Command option name is empty"},
      {"object type", {ObjectType::Undefined, "X"}, {"G"}, schema, all, ERR_INVALID_PARAMS, "has an invalid object type"},
      {"no schema", {ObjectType::Kinematics, "X"}, {"G"}, "", all, ERR_INVALID_PARAMS, "No filename specified"},
      {"empty group", {ObjectType::Kinematics, "X"}, {"G", ""}, schema, all, ERR_PARAM_ERR_ID,
       "An empty group name was specified"},
      {"missing file", {ObjectType::Kinematics, "X"}, {"G"}, (m_dir / "none.bfbs").string(), all, ERR_PARAM_ERR_ID,
       "No such file or directory"},
      {"too long", {ObjectType::Kinematics, "X"}, {"G"}, std::string(5000, 'a'), all, ERR_PARAM_ERR_ID,
       "The path 'aaa"},
      {"no perm type", {ObjectType::Kinematics, "X"}, {"G"}, schema, {}, ERR_PARAM_ERR_ID, "useless"},
      // No bit of a 32-bit mask stands for them; shifting by them is undefined.
      {"perm types out of range", {ObjectType::Kinematics, "X"}, {"G"}, schema, {static_cast<P>(32), static_cast<P>(-1)},
       ERR_PARAM_ERR_ID, "useless"},
      // A folder resolves like a file; the callback judges the name.
      {"folder", {ObjectType::Kinematics, "X"}, {"G"}, m_dir.string(), all, ERR_INVALID_PARAMS,
       "register callback function failed"},
      {"wrong extension", {ObjectType::Kinematics, "X"}, {"G"}, (m_dir / "ext.txt").string(), all,
       ERR_INVALID_PARAMS, "register callback function failed"},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    // registerCmdOption2 takes the list of perm types, which the rows about missing and impossible
    // ones need. registerCmdOption, used further down, has no such argument and permits all three.
    EXPECT_EQ(m_factory->registerCmdOption2(c.type, create, {}, c.groups, c.path, "", "", c.perms), c.result) << c.what;
    EXPECT_TRUE(m_trace.contains(c.trace)) << c.what;
    // The names permitted for PermOn are still the thirteen built-in ones after every row, so a
    // refused registration leaves nothing behind, not even when the callback was the last to
    // refuse.
    EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, P::PermOn).size() == 13u) << c.what;
  }

  // The same values that are dropped when registering also match nothing when listing. A value of
  // 32 must not fall back to bit 0 and return the options for Once.
  EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, static_cast<P>(32)).empty());
  EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Kinematics, static_cast<P>(-1)).empty());

  // Relative paths and links are stored, and reported, resolved; only the
  // resolved path is bounded, so a longer given one that resolves is taken.
  std::string winding = m_dir.string() + "/";
  while (winding.size() <= 4200) winding += "./";
  // Each "./" adds two characters and no folder, so the text passes 4200 characters and still
  // leads to the same file. The 5000 letters in the table above resolve to nothing and are
  // refused.
  winding += "ext.bfbs";
  for (const std::string& path : {relative, (m_dir / "link.bfbs").string(), winding}) {
    // All three paths go to the same type. The second and third registration meet an existing
    // entry, succeed nevertheless, and leave the "already registered" message that is checked
    // afterwards.
    ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}, create, {}, {"G"}, path, "d", "u"),
              STS_OK)
        << path;
    std::string stored;
    ASSERT_EQ(m_factory->getBfbs(CmdTypeID{ObjectType::Axis, "Ext"}, stored), STS_OK);
    // The expected value is made canonical too, because the temporary folder itself may lie behind
    // a link.
    EXPECT_EQ(stored, std::filesystem::canonical(m_dir / "ext.bfbs").string());
    EXPECT_EQ(m_lastPath, stored);
  }
  // A folder named like a schema reaches the callback, resolved.
  std::filesystem::create_directories(m_dir / "schemas.bfbs");
  ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "InFolder"}, create, {}, {"G"},
                                         (m_dir / "sub" / ".." / "schemas.bfbs").string(), "", ""),
            STS_OK);
  EXPECT_EQ(m_lastPath, std::filesystem::canonical(m_dir / "schemas.bfbs").string());
  // Removed again so that "Ext" is the only Axis option when the list is compared below.
  ASSERT_EQ(m_factory->unregisterCmdOption(CmdTypeID{ObjectType::Axis, "InFolder"}), STS_OK);
  std::string text;
  EXPECT_EQ(m_factory->getDescriptionUrl(CmdTypeID{ObjectType::Axis, "Ext"}, text), STS_OK);
  EXPECT_EQ(text, "u");
  EXPECT_TRUE(m_trace.contains("already registered"));
  auto option = std::unique_ptr<ICmdOption>();
  {
    ICmdOption* raw = nullptr;
    std::string error;
    ASSERT_EQ(m_factory->createCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}, raw, error), STS_OK);
    option.reset(raw);
    // 7 is 0b111, one bit for each of Once, PermOn and PermOff: registering without a list of perm
    // types permits them all.
    EXPECT_EQ(CmdOptionTestAccess::permitted(*static_cast<CmdOption*>(raw)), 7u);
  }
  // A refused unregistration keeps the option; an accepted one removes it.
  m_refuseCallback = true;
  EXPECT_EQ(m_factory->unregisterCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}), ERR_NOK);
  EXPECT_EQ(m_factory->getAllCmdOptionNames(ObjectType::Axis), (std::vector<std::string>{"Ext"}));
  // A refused re-registration leaves the type unregistered.
  EXPECT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}, create, {}, {"G"}, schema, "", ""), ERR_NOK);
  EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Axis).empty());
  m_refuseCallback = false;
  // The refused attempt before left no entry, so the type has to be registered again to have
  // something that an accepted unregistration can remove.
  ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}, create, {}, {"G"}, schema, "", ""), STS_OK);
  EXPECT_EQ(m_factory->unregisterCmdOption(CmdTypeID{ObjectType::Axis, "Ext"}), STS_OK);
  EXPECT_TRUE(m_factory->getAllCmdOptionNames(ObjectType::Axis).empty());

  // A create callback that delivers nothing gives no option.
  ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "Empty"},
                                         [](GenericCmdOption*& o, std::string& e) {
                                           // Claims success and delivers null. The factory must
                                           // look at the pointer and not only at the result, so
                                           // the caller gets ERR_INVALID_POINTER and never an
                                           // option around nothing.
                                           o = nullptr;
                                           e = "nothing";
                                           return STS_OK;
                                         },
                                         {}, {"G"}, schema, "", ""),
            STS_OK);
  ICmdOption* none = nullptr;
  std::string error;
  EXPECT_EQ(m_factory->createCmdOption(CmdTypeID{ObjectType::Axis, "Empty"}, none, error), ERR_INVALID_POINTER);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(m_trace.contains("did not return a valid ICmdOption pointer"));

  // No create callback at all: calling it would throw out of the factory;
  // the creation is refused as one that delivers nothing.
  ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Axis, "NoCreate"}, CreateCmdOptionFn{}, {}, {"G"},
                                         schema, "", ""),
            STS_OK);
  // The message expected next has the same ending as the one just checked, so the trace starts
  // empty again.
  m_trace.clear();
  none = nullptr;
  EXPECT_EQ(m_factory->createCmdOption(CmdTypeID{ObjectType::Axis, "NoCreate"}, none, error), ERR_INVALID_POINTER);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(m_trace.contains("Create callback of Axis::NoCreate did not return a valid ICmdOption pointer"));
}

// One thread registers and removes a type while three others create it and list the names. The
// test passes if nothing crashes or hangs and at least one creation succeeded; how many succeed
// depends on the scheduling.
TEST_F(Options, RegistrationAndCreationFromSeveralThreads) {
  const std::string schema = (m_dir / "ext.bfbs").string();
  const CreateCmdOptionFn create = [](GenericCmdOption*& o, std::string&) {
    o = new CmdOptionContMotion();
    return STS_OK;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t) {
    creators.emplace_back([&] {
      while (!stop.load()) {
        ICmdOption* o = nullptr;
        std::string error;
        // The type may be gone at any moment, so a refusal is a normal outcome and is not counted
        // as a failure. What matters is that a success always comes with an option that can be
        // deleted.
        if (m_factory->createCmdOption(CmdTypeID{ObjectType::Kinematics, "ExtThreaded"}, o, error) == STS_OK) {
          ++created;
          delete o;
        }
        (void)m_factory->getAllCmdOptionNames(ObjectType::Kinematics, P::PermOn);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Kinematics, "ExtThreaded"}, create, {}, {"G"},
                                           schema, "", ""),
              STS_OK);
    ASSERT_EQ(m_factory->unregisterCmdOption(CmdTypeID{ObjectType::Kinematics, "ExtThreaded"}), STS_OK);
  }
  // Registered once more and left in place. The creators may have missed all 200 short windows
  // above, and the wait that follows ends only because from now on the type can always be found.
  ASSERT_EQ(m_factory->registerCmdOption(CmdTypeID{ObjectType::Kinematics, "ExtThreaded"}, create, {}, {"G"}, schema,
                                         "", ""),
            STS_OK);
  while (created.load() == 0) std::this_thread::yield();
  // Set after the first creation has been seen, and the threads are joined before the test
  // returns, as they work on its local variables and on the fixture's factory.
  stop = true;
  for (auto& t : creators) t.join();
  EXPECT_GT(created.load(), 0);
}

TEST_F(Options, LifetimesAndMetaInformationThroughTheObjectsHandler) {
  registerJobs();
  CmdOptHandler handler;
  ASSERT_EQ(handler.init(m_factory.get(), &m_kin), STS_OK);
  // Eternal options exist before running: plane XY and feed group FG_XYZ.
  ASSERT_EQ(handler.prepareAllEternalCmdOptBeforeRunning(), STS_OK);
  // Duration and activation string are set before the handover, because insertOption takes the
  // option over and the local pointer must not be used for it afterwards.
  auto insert = [&](const char* name, P perm) {
    auto option = create(name);
    EXPECT_EQ(option->setDuration(perm), STS_OK) << name;
    option->createActivationString();
    return handler.insertOption(name, option);
  };
  ASSERT_EQ(insert("Blend", P::Once), STS_OK);         // two commands
  ASSERT_EQ(insert("SafeZones", P::PermOn), STS_OK);   // until removed
  EXPECT_NE(handler.getCmdOptString().find("JobObjBlending"), std::string::npos) << handler.getCmdOptString();

  auto jobsOf = [](const ICmd& cmd) {
    std::map<std::string, job::OptMetaInfo> jobs;
    for (job::IJobObject* j : cmd.getJobObjectVec()) {
      // The cast holds because every option job in this test is made from an OptJobDouble
      // prototype. Keyed by ID, two jobs of one kind would fall together, so the counts below say
      // whether a kind arrived, not how often.
      jobs[j->getID()] = static_cast<OptJobDouble*>(j)->meta;
    }
    return jobs;
  };
  const std::string blend = "motion::core::job::JobObjBlending";
  const std::string zones = "motion::core::job::JobObjSafeZones";
  const std::string plane = "motion::core::job::JobObjActivePlane";
  std::vector<std::map<std::string, job::OptMetaInfo>> seen;
  for (int i = 0; i < 3; ++i) {
    auto move = makeCmd(kin::KinCmdType::MOVE_ABS);
    ASSERT_EQ(handler.addToCommand(move.get()), STS_OK);
    // Stores copies of the IDs and meta values, since the command and the jobs it owns are gone at
    // the end of the round.
    seen.push_back(jobsOf(*move));
  }
  // The once blend reaches the first two commands only; the permanent
  // safe zones and the eternal plane reach all three.
  EXPECT_EQ(seen[0].count(blend), 1u);
  EXPECT_EQ(seen[1].count(blend), 1u);
  EXPECT_EQ(seen[2].count(blend), 0u);
  for (const auto& jobs : seen) {
    EXPECT_EQ(jobs.count(zones), 1u);
    EXPECT_EQ(jobs.count(plane), 1u);
  }
  // The meta value tells a job where its command stands in the life of the option. The zones go
  // from 0 to 1 because they stay; the blend goes from 3 to 4 because its two commands are used up
  // with the second.
  EXPECT_EQ(seen[0].at(zones), 0u);  // first command of a permanent option
  EXPECT_EQ(seen[1].at(zones), 1u);  // applied before and stays
  EXPECT_EQ(seen[0].at(blend), 3u);  // once, nothing else of its name
  EXPECT_EQ(seen[1].at(blend), 4u);  // second and last command of a two-command once option
  // A jog gets neither blending nor anything of the path-only groups.
  auto jog = makeCmd(kin::KinCmdType::JOG_ABS);
  ASSERT_EQ(handler.addToCommand(jog.get()), STS_OK);
  EXPECT_EQ(jobsOf(*jog).count(blend), 0u);
  // The zones arriving show that the handler did serve the jog, so the missing blend and plane are
  // a matter of their groups.
  EXPECT_EQ(jobsOf(*jog).count(zones), 1u);
  EXPECT_EQ(jobsOf(*jog).count(plane), 0u);

  // Removed, the permanent option reaches no further command.
  ASSERT_EQ(handler.removeOption("SafeZones"), STS_OK);
  auto last = makeCmd(kin::KinCmdType::MOVE_ABS);
  ASSERT_EQ(handler.addToCommand(last.get()), STS_OK);
  EXPECT_EQ(jobsOf(*last).count(zones), 0u);
  EXPECT_EQ(handler.getCmdOptString().find("JobObjSafeZones"), std::string::npos) << handler.getCmdOptString();
}

// ---- PCS and tool-length data ----------------------------------------------------

class CoordData : public Options {};

// Builds a set with an offset, a turn in degrees about Z as the first of the three Z-Y-Z angles,
// and one value repeated in all auxiliary offsets. The other two angles keep their defaults.
cfg::PCSSet pcsSet(double x, double y, double z, double rotZ, double aux = 0.0) {
  cfg::PCSSet set;
  set.offsetXyz[0].value = x;
  set.offsetXyz[1].value = y;
  set.offsetXyz[2].value = z;
  set.rotationZyz[0].value = rotZ;
  for (auto& a : set.addOffset) a.value = aux;
  return set;
}

TEST_F(CoordData, SetsAndGroupsChainedInOrder) {
  dia::Dia cfgDia;
  cfgDia.init("cfg", ObjectType::Undefined);
  cfg::PCS pcs(&cfgDia);
  ASSERT_TRUE(pcs.addPCSSet("turned", pcsSet(1, 0, 0, 90, 1)));
  ASSERT_TRUE(pcs.addPCSSet("shifted", pcsSet(1, 0, 0, 0, 1)));
  ASSERT_TRUE(pcs.addPCSSet("plain", pcsSet(0, 0, 5, 0)));
  // Worked through: the first set moves to (1, 0, 0) and turns by 90 degrees. Each following shift
  // of (1, 0, 0) then points along Y, giving (1, 1, 0) and (1, 2, 0). The auxiliary offsets are
  // not turned and simply add up to 3.
  ASSERT_TRUE(pcs.addPCSGroup("chain", {"turned", "shifted", "shifted"}));
  ASSERT_TRUE(pcs.addPCSGroup("empty", {}));
  // The configuration accepts a group that names an unknown set, so the gap only shows when the
  // group is used.
  ASSERT_TRUE(pcs.addPCSGroup("broken", {"turned", "gone"}));
  ExtDepMgr::getInstance().setPcs(&pcs);
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 7, "req"};

  OptPCSDatum record;
  ASSERT_EQ(generatePcsData(source, "chain", &m_kin, record, false), 0x100000u);
  const OptionPCST& r = record.get();
  EXPECT_NEAR(r.position.x(), 1.0, 1e-12);
  EXPECT_NEAR(r.position.y(), 2.0, 1e-12);  // both shifts turned by the first set's 90 degrees
  EXPECT_NEAR(r.position.z(), 0.0, 1e-12);
  // A turn by 90 degrees has a half angle of 45 degrees, whose sine and cosine are both the root
  // of 0.5; they are the z and w parts of the quaternion. Turning about Z alone is what yields
  // ORI_1D_Z.
  EXPECT_NEAR(r.orientation.z(), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(r.orientation.w(), std::sqrt(0.5), 1e-12);
  EXPECT_EQ(r.oriCap, OriCap::ORI_1D_Z);
  EXPECT_EQ(r.addAxesOffsets[0], 3.0);
  EXPECT_EQ(r.addAxesOffsets[9], 3.0);
  EXPECT_FALSE(r.isToolFrame);

  // A set of a group that is not configured counts as zero: the group is
  // the configured set alone, and nothing is refused.
  m_kin.m_dia.clear();
  OptPCSDatum broken;
  ASSERT_EQ(generatePcsData(source, "broken", &m_kin, broken, false), 0x100000u);
  EXPECT_NEAR(broken.get().position.x(), 1.0, 1e-12);
  EXPECT_NEAR(broken.get().position.y(), 0.0, 1e-12);
  EXPECT_NEAR(broken.get().orientation.z(), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(broken.get().orientation.w(), std::sqrt(0.5), 1e-12);
  EXPECT_EQ(broken.get().addAxesOffsets[0], 1.0);
  EXPECT_EQ(broken.get().oriCap, OriCap::ORI_1D_Z);
  EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0u);
  ASSERT_TRUE(pcs.addPCSGroup("absentFirst", {"gone", "shifted"}));
  OptPCSDatum absentFirst;
  ASSERT_EQ(generatePcsData(source, "absentFirst", &m_kin, absentFirst, false), 0x100000u);
  EXPECT_NEAR(absentFirst.get().position.x(), 1.0, 1e-12);  // the zero set leaves the frame unturned
  EXPECT_EQ(absentFirst.get().oriCap, OriCap::NO_ORI);

  OptPCSDatum plain;
  // The last argument alone decides isToolFrame. A set without any turn gives NO_ORI, so the
  // orientation capability follows from the values and not from the kind of frame.
  ASSERT_EQ(generatePcsData(source, "plain", &m_kin, plain, true), 0x100000u);
  EXPECT_EQ(plain.get().position.z(), 5.0);
  EXPECT_EQ(plain.get().oriCap, OriCap::NO_ORI);
  EXPECT_TRUE(plain.get().isToolFrame);

  struct Refused {
    const char* name;
    const char* text;
  };
  // Three ways to end without a usable frame: an unknown name, an empty name, and a known group
  // with no sets. All give the same codes, and only the description tells them apart.
  for (const Refused& c : {Refused{"unknown", "Set or group not configured: unknown"},
                           Refused{"", "Set or group not configured: "},
                           Refused{"empty", "Group is empty. No set available."}}) {
    m_kin.m_dia.clear();
    OptPCSDatum out;
    EXPECT_EQ(generatePcsData(source, c.name, &m_kin, out, false), 0xF010000Cu) << c.name;
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2032u) << c.name;
    EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C5502E0u) << c.name;
    EXPECT_EQ(m_kin.m_dia.getDescription(), c.text) << c.name;
    // The text of the request's source has to appear in the object's diagnosis, so that the
    // refusal can be traced back to who asked.
    EXPECT_NE(m_kin.m_dia.getCmdSrcString().find("req"), std::string::npos) << m_kin.m_dia.getCmdSrcString();
  }
}

TEST_F(CoordData, GroupOffsetsAddToTheGivenRecordASingleSetGivesItsOwn) {
  dia::Dia cfgDia;
  cfgDia.init("cfg", ObjectType::Undefined);
  cfg::PCS pcs(&cfgDia);
  ASSERT_TRUE(pcs.addPCSSet("one", pcsSet(0, 0, 0, 0, 1)));
  ASSERT_TRUE(pcs.addPCSGroup("two", {"one", "one"}));
  ExtDepMgr::getInstance().setPcs(&pcs);
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 7, "req"};
  struct Row {
    const char* name;
    double given;
    double expected;
  };
  // With 0.5 already in the record, the group of two gives 0.5 + 1 + 1 = 2.5, while the single set
  // overwrites it with 1. A caller who wants only the group's offsets has to pass a record whose
  // offsets are zero.
  for (const Row& row : {Row{"two", 0.0, 2.0}, Row{"two", 0.5, 2.5}, Row{"one", 0.0, 1.0}, Row{"one", 0.5, 1.0}}) {
    OptPCSDatum record;
    for (double& v : record.getRef().addAxesOffsets) v = row.given;
    ASSERT_EQ(generatePcsData(source, row.name, &m_kin, record, false), 0x100000u) << row.name;
    for (double v : record.get().addAxesOffsets) EXPECT_EQ(v, row.expected) << row.name << " " << row.given;
  }
}

TEST_F(CoordData, ToolDataGroupAndMissingConfiguration) {
  OptTLCDatum record;
  const dia::CmdSourceInfo source{};
  // Without tool data in the dependency holder nothing is usable.
  EXPECT_EQ(generateTlcData(source, "t1", &m_kin, record), 0xF010000Cu);
  dia::Dia cfgDia;
  cfgDia.init("cfg", ObjectType::Undefined);
  cfg::ToolData tools(&cfgDia);
  cfg::ToolDataSet t1;
  t1.offsetXyz[2].value = 0.2;
  t1.rotationZyz[1].value = 90.0;  // about Y
  ASSERT_TRUE(tools.addToolDataSet("t1", t1));
  cfg::ToolDataSet t2;
  t2.offsetXyz[2].value = 0.1;
  ASSERT_TRUE(tools.addToolDataSet("t2", t2));
  ASSERT_TRUE(tools.addToolDataGroup("both", {"t1", "t2"}));
  ExtDepMgr::getInstance().setToolData(&tools);
  ASSERT_EQ(generateTlcData(source, "both", &m_kin, record), 0x100000u);
  // The second offset along z, turned about y by 90 degrees, points along x.
  EXPECT_NEAR(record.get().lengths.x(), 0.1, 1e-12);
  // The 0.2 is the first set's own offset, which is applied before its turn and stays on z. The
  // result is (0.1, 0, 0.2), and the turn about Y alone gives ORI_1D_Y.
  EXPECT_NEAR(record.get().lengths.z(), 0.2, 1e-12);
  EXPECT_EQ(record.get().oriCap, OriCap::ORI_1D_Y);
}

// A new zone entry holds the unit range, inactive; the safe-zone option
// takes the four lists whole and hands them back as they came.
TEST_F(Options, SafeZoneEntriesStartAtTheUnitRangeAndAreCopiedWhole) {
  // Each box entry: its two limits and whether it is set.
  static_assert(std::is_same_v<decltype(OptionSingleSafeZoneT{}.limits[0].active), bool>);
  registerJobs();
  const OptionSingleSafeZoneT fresh;
  for (const auto& entry : fresh.limits) {
    EXPECT_EQ(entry.min, 0.0);
    EXPECT_EQ(entry.max, 1.0);
    EXPECT_FALSE(entry.active);
  }
  EXPECT_EQ(fresh.geometry, 0);
  EXPECT_EQ(fresh.type, 0);
  EXPECT_TRUE(fresh.name.empty());
  OptSafeZonesDatum empty;
  // The sizes are unsigned, so their sum is 0 only if every one of the four lists is empty.
  ASSERT_EQ(empty.get().pcsZones.size() + empty.get().wcsZones.size() + empty.get().mcsZones.size() +
                empty.get().acsZones.size(),
            0u);

  OptionSafeZonesT zones;
  zones.wcsZones.emplace_back();
  zones.wcsZones.back().name = "fence";
  zones.wcsZones.back().type = 1;
  // In the order min, max, active. Only the first of the limits is set; the second keeps its
  // default, and its max of 1.0 is checked at the end to show that the untouched entries are
  // copied as well.
  zones.wcsZones.back().limits[0] = {-0.5, 0.5, true};
  zones.acsZones.emplace_back();
  zones.acsZones.back().name = "joint";
  auto option = create("SafeZones");
  const OptSafeZonesDatum datum(zones);
  ASSERT_EQ(option->setParameter(&datum, &m_kin, &m_kin.m_dia), STS_OK);
  const IContainer* kept = nullptr;
  ASSERT_EQ(option->getParameter(kept), STS_OK);
  const auto* record = containerCast<OptSafeZonesDatum>(kept);
  ASSERT_NE(record, nullptr);
  // The two lists left empty must come back empty, so no zone slipped into the list of another
  // coordinate system.
  EXPECT_TRUE(record->get().pcsZones.empty());
  EXPECT_TRUE(record->get().mcsZones.empty());
  ASSERT_EQ(record->get().wcsZones.size(), 1u);
  ASSERT_EQ(record->get().acsZones.size(), 1u);
  const OptionSingleSafeZoneT& fence = record->get().wcsZones[0];
  EXPECT_EQ(fence.name, "fence");
  EXPECT_EQ(fence.type, 1);
  EXPECT_EQ(fence.limits[0].min, -0.5);
  EXPECT_EQ(fence.limits[0].max, 0.5);
  EXPECT_TRUE(fence.limits[0].active);
  EXPECT_EQ(fence.limits[1].max, 1.0);
  EXPECT_EQ(record->get().acsZones[0].name, "joint");
}

// The option records are the jobs' records: the product-frame and tool jobs
// take an option's container as it is, and refuse one of another kind.
TEST(OptionRecords, TheFrameAndToolJobsTakeTheOptionsContainers) {
  // Uses the real job classes and not the doubles, because the question is whether their
  // setJobData recognises the container types that the options store.
  OptPCSDatum frame;
  frame.getRef().position = Eigen::Vector3d(1.0, 2.0, 3.0);
  frame.getRef().orientation = Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()));
  frame.getRef().name = "fixture";
  OptTLCDatum tool;
  tool.getRef().lengths = Eigen::Vector3d(0.0, 0.0, 0.2);
  job::JobObjPCS pcs;
  job::JobObjToolLengths tlc;
  EXPECT_EQ(pcs.setJobData(&frame), 0u);
  EXPECT_EQ(tlc.setJobData(&tool), 0u);
  // Each job is given the record of the other. Both are coordinate data, and only the container
  // type tells them apart, so the refusal has to come from that check.
  EXPECT_NE(pcs.setJobData(&tool), 0u);
  EXPECT_NE(tlc.setJobData(&frame), 0u);
}

}  // namespace
