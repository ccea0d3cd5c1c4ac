/*
 * Drives the factory for extension commands through registration, creation and execution. A test
 * registers a type with a creator; the factory resolves the schema path, asks the kernel's
 * callback and keeps a record. createCmd then has the creator make a behaviour object and hands
 * out a proxy around it, which runs the jobs the behaviour names. The fixture scripts those jobs
 * through one shared Script and records the callback's calls, so tests steer job results and
 * refusals from outside. A full run goes through values, interface outputs, init, frame,
 * preparation and execution, then detaches the frame and deletes the command.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_factory.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/state/obj_stm_kin.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using cmdtest::FrameDouble;
using motion::commands::ExtDepMgr;

namespace {

// What the extension's job does per list, as the test scripts it.
struct Script {
  // Each run of the execution job takes one result from the front, so the queue reads as one entry
  // per cycle.
  std::deque<job::JobResult> exec;  // empty: finished
  int prepCycles = 1;               // runs of the preparation job until it is done
  // Counts over all commands that use this script; nothing sets it back between them.
  int prepRuns = 0;
  int preExecRuns = 0;
};

// Adds one job to each of three lists. The jobs act on the Script behind the pointer, so a test
// can change what they answer after the command was created, and read the counters from outside.
class ScriptJob : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "test::ScriptJob";
  explicit ScriptJob(Script* script) : m_script(script) {}
  // The copy shares the script, so the object registered with the factory and those made from it
  // feed the same counters and queue.
  ScriptJob* createNew() const override { return new ScriptJob(m_script); }
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    switch (type) {
      case job::JOBLIST_PREPARATION:
        return list->addJob(
            [this] {
              ++m_script->prepRuns;
              // With prepCycles 2 the first run compares 1 >= 2 and stays in work, the second 2 >=
              // 2 and is done. Further runs stay done because the comparison is not an equality.
              return m_script->prepRuns >= m_script->prepCycles ? job::JOB_OK : job::JOB_IN_WORK;
            },
            "ScriptJob::prepare", job::SectionNameList::g_initPrep.id);
      case job::JOBLIST_PRE_EXECUTION:
        return list->addJob(
            [this] {
              ++m_script->preExecRuns;
              return job::JOB_OK;
            },
            "ScriptJob::preExec", job::SectionNameList::g_preExec.id);
      case job::JOBLIST_EXECUTION:
        return list->addJob(
            [this] {
              // Must come before front(), which is undefined on an empty deque. It also ends a
              // command for which nothing was scripted: the first execution run already finishes.
              if (m_script->exec.empty()) return job::JOB_FINISHED;
              const job::JobResult r = m_script->exec.front();
              m_script->exec.pop_front();
              return r;
            },
            "ScriptJob::execute", job::SectionNameList::g_execDynamics.id);
      default:
        return job::JOB_E_NO_JOBS_FOR_LIST;
    }
  }

 private:
  // Not owned. The script has to outlive every run of a job; the fixture keeps it as a member for
  // that.
  Script* m_script;
};

// A job object of a given class that adds no jobs.
class NamedJob : public job::JobObjectBase {
 public:
  explicit NamedJob(std::string id) : m_id(std::move(id)) {}
  NamedJob* createNew() const override { return new NamedJob(m_id); }
  // Points into m_id and is valid only as long as this object lives.
  const char* getID() const override { return m_id.c_str(); }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }

 private:
  std::string m_id;
};

// An extension's behaviour object: records what the proxy asked.
template <ObjectType T>
class ExtBehaviour : public CmdGeneric<T> {
 public:
  // A negative plcOpen stands for no type of its own: the base class then answers. With an empty
  // jobs list the behaviour names no jobs for the command.
  explicit ExtBehaviour(std::vector<std::string> jobs = {}, std::int32_t plcOpen = -1, const char* name = "ExtMove")
      : CmdGeneric<T>(name), m_jobs(std::move(jobs)), m_plcOpen(plcOpen) {}
  const std::vector<std::string>& getJobNames() const override { return m_jobs; }
  CmdResult onSetCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) override {
    // Keeps the pointer alone. A test can compare it with the container it passed in, and must
    // keep that container alive to read through it.
    values = data;
    return valuesResult;
  }
  CmdResult onValidate(const dia::CmdSourceInfo&, dia::IDia*) override {
    ++validations;
    return validateResult;
  }
  std::int32_t onGetPlcOpenCmdType() const override {
    // Zero is taken as a type of its own, since only negative values fall through to the base.
    return m_plcOpen >= 0 ? m_plcOpen : CmdGeneric<T>::onGetPlcOpenCmdType();
  }
  void onCmdStateChanged(const ICmdFrame&, CmdState previous) override { states.push_back(previous); }
  // The this-> is needed because the base depends on T; without it the name would not be looked up
  // there.
  typename CmdGeneric<T>::ProxyItf* proxy() const { return this->m_proxyCmd; }
  // The states the behaviour was told (each the state left), in order.
  std::vector<CmdState> states;
  const IContainer* values = nullptr;
  CmdResult valuesResult = STS_OK;
  CmdResult validateResult = STS_OK;
  int validations = 0;

 private:
  std::vector<std::string> m_jobs;
  std::int32_t m_plcOpen;
};

using AxsBehaviour = ExtBehaviour<ObjectType::Axis>;
using KinBehaviour = ExtBehaviour<ObjectType::Kinematics>;

// Sets up one registered script job, an object manager, a recording callback and two schema files
// per test. Members are destroyed in reverse order, so m_factory goes before m_manager and m_env,
// whose object factory it was created with; keep it declared after them.
class GenericCmds : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void fpSetUp() override {
    TracedTest::SetUp();
    std::unique_ptr<IAmCreatable> job = std::make_unique<ScriptJob>(&m_script);
    m_env.factory()->registerObj(job, ObjFactoryType::JOB_OBJECT);
    // Process-wide state that points into this fixture. fpTearDown takes it back, or the next user
    // of the singleton would follow a pointer to a destroyed member.
    ExtDepMgr::getInstance().setObjectManager(&m_manager);
    IGenericCmdFactory* f = nullptr;
    // The callback plays the kernel: it writes down each request with its direction and path and
    // answers what the test set in m_callbackAnswer. It captures this, so the answer can change
    // after the factory was made.
    ASSERT_EQ(IGenericCmdFactory::create(m_env.factory(),
                                         [this](const std::string& path, const CmdTypeID&, bool unregister) {
                                           m_calls.push_back((unregister ? "un:" : "reg:") + path);
                                           return m_callbackAnswer;
                                         },
                                         f),
              STS_OK);
    m_factory.reset(f);
    m_dir = std::filesystem::temp_directory_path() /
            ("movcmds_gen_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is used. Registration succeeds with this plain word as content: these tests rest on the
    // path, not on the schema.
    std::ofstream(m_dir / "move.bfbs") << "schema";
    std::ofstream(m_dir / "other.bfbs") << "schema";
    m_schema = (m_dir / "move.bfbs").string();
  }
  void fpTearDown() override {
    ExtDepMgr::getInstance().setObjectManager(nullptr);
    std::filesystem::remove_all(m_dir);
    TracedTest::TearDown();
  }
  // The call goes straight to FpCleanTest; TracedTest's own step is run from fpSetUp instead, and
  // the teardown is split in the same way.
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  // Makes a creator that builds one behaviour per call. The job names are captured by value
  // because the factory keeps the creator after this function has returned.
  AxsCmdCreatorFn axsCreator(std::vector<std::string> jobs = {ScriptJob::ID}) {
    return [this, jobs](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string&) {
      auto* b = new AxsBehaviour(jobs);
      b->validateResult = m_validate;
      // Not owned here: the pointer is valid until the behaviour goes with its command.
      m_lastBehaviour = b;
      out = b;
      return STS_OK;
    };
  }
  // The number is passed on as the enum: 1 registers as buffered, 2 as non-buffered, 3 as both.
  CmdResult registerAxs(std::uint32_t buffered, const char* name = "ExtMove") {
    return m_factory->registerCmd(CmdTypeID{ObjectType::Axis, name}, axsCreator(), nullptr, static_cast<IGenericCmdFactory::CmdRegBuffType>(buffered), {}, m_schema,
                                  "moves", "");
  }

  cmdtest::AxisJobEnv m_env;
  // The behaviour object the axis creator made last.
  AxsBehaviour* m_lastBehaviour = nullptr;
  cmdtest::ObjectManagerDouble m_manager;
  std::unique_ptr<IGenericCmdFactory> m_factory;
  std::filesystem::path m_dir;
  std::string m_schema;
  std::vector<std::string> m_calls;
  bool m_callbackAnswer = true;
  CmdResult m_validate = STS_OK;
  Script m_script;
};

// First come refused registrations, each leaving no record and not reaching the callback, then the
// ways in which an accepted record is replaced, dropped or kept. The later parts build on the
// record the earlier ones left, so their order matters.
TEST_F(GenericCmds, RegistrationChecks) {
  const std::string missing = (m_dir / "missing.bfbs").string();
  struct Case {
    const char* what;
    bool kinematics;
    CmdTypeID type;
    std::uint32_t buffered;
    std::vector<std::string> groups;
    std::string path;
    bool manager;
    CmdResult result;
    const char* trace;
  };
  // Each row spoils one thing and names the trace it must cause. Types 2 and 3 on kinematics are
  // valid values that are not supported and give ERR_NOT_IMPLEMENTED, while 4 is out of range and
  // gives ERR_PARAM_ERR_ID as it does for an axis.
  const Case cases[] = {
      {"empty name", false, {ObjectType::Axis, ""}, 1, {}, m_schema, true, ERR_PARAM_ERR_ID, "Empty command name"},
      {"kinematics id in axis call", false, {ObjectType::Kinematics, "X"}, 1, {}, m_schema, true, ERR_PARAM_ERR_ID,
       "Invalid cmdTypeId=2 parameter"},
      {"axis id in kinematics call", true, {ObjectType::Axis, "X"}, 1, {}, m_schema, true, ERR_PARAM_ERR_ID,
       "Invalid cmdTypeId=1 parameter"},
      {"buffered type 0", false, {ObjectType::Axis, "X"}, 0, {}, m_schema, true, ERR_PARAM_ERR_ID,
       "Invalid bufferedType parameter"},
      {"buffered type 4", false, {ObjectType::Axis, "X"}, 4, {}, m_schema, true, ERR_PARAM_ERR_ID,
       "Invalid bufferedType parameter"},
      {"kinematics non-buffered", true, {ObjectType::Kinematics, "X"}, 2, {}, m_schema, true, ERR_NOT_IMPLEMENTED,
       "non-buffered commands on Kinematics are unsupported"},
      {"kinematics both", true, {ObjectType::Kinematics, "X"}, 3, {}, m_schema, true, ERR_NOT_IMPLEMENTED,
       "non-buffered commands on Kinematics are unsupported"},
      {"kinematics type 4", true, {ObjectType::Kinematics, "X"}, 4, {}, m_schema, true, ERR_PARAM_ERR_ID,
       "Invalid bufferedType parameter"},
      {"empty group", false, {ObjectType::Axis, "X"}, 1, {"G", ""}, m_schema, true, ERR_PARAM_ERR_ID,
       "An empty group name was specified"},
      {"no object manager", false, {ObjectType::Axis, "X"}, 1, {}, m_schema, false, ERR_NOK,
       "Could not get the object manager"},
      {"no schema", false, {ObjectType::Axis, "X"}, 1, {}, "", true, ERR_INVALID_PARAMS, "No filename specified"},
      {"missing schema", false, {ObjectType::Axis, "X"}, 1, {}, missing, true, ERR_PARAM_ERR_ID,
       "No such file or directory"},
      {"overlong schema path", false, {ObjectType::Axis, "X"}, 1, {}, std::string(5000, 'p'), true,
       ERR_PARAM_ERR_ID, "The path 'ppp"},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    ExtDepMgr::getInstance().setObjectManager(c.manager ? &m_manager : nullptr);
    // The two creator types choose the overload. The kinematics creator is empty, which does not
    // matter for rows refused before any creation.
    const CmdResult r =
        c.kinematics
            ? m_factory->registerCmd(c.type, KinCmdCreatorFn{}, nullptr, static_cast<IGenericCmdFactory::CmdRegBuffType>(c.buffered), c.groups, c.path, "", "")
            : m_factory->registerCmd(c.type, axsCreator(), nullptr, static_cast<IGenericCmdFactory::CmdRegBuffType>(c.buffered), c.groups, c.path, "", "");
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_TRUE(m_trace.contains(c.trace)) << c.what;
    // Every trace of the factory carries its source name without extension.
    for (const auto& line : m_trace.lines()) {
      if (line.text.find(c.trace) != std::string::npos) {
        EXPECT_EQ(line.file, "generic_cmd_factory") << c.what;
      }
    }
    // Both lists are checked, so a record filed under the wrong object type would show as well.
    EXPECT_TRUE(m_factory->getAllCmdNames(ObjectType::Axis).empty()) << c.what;
    EXPECT_TRUE(m_factory->getAllCmdNames(ObjectType::Kinematics).empty()) << c.what;
  }
  ExtDepMgr::getInstance().setObjectManager(&m_manager);
  EXPECT_TRUE(m_calls.empty());

  // Registered again with another schema: the second record wins.
  ASSERT_EQ(registerAxs(1), STS_OK);
  // Taken as text, sub/.. would cancel out and lead to other.bfbs. It is refused because resolving
  // walks through sub, which must exist.
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}, axsCreator(), nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {},
                                   (m_dir / "sub" / ".." / "other.bfbs").string(), "second", "url"),
            ERR_PARAM_ERR_ID);  // "sub" does not exist: nothing changed
  std::filesystem::create_directories(m_dir / "sub");
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}, axsCreator(), nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {},
                                   (m_dir / "sub" / ".." / "other.bfbs").string(), "second", "url"),
            STS_OK);
  EXPECT_TRUE(m_trace.contains("has already been registered"));
  const std::string other = std::filesystem::canonical(m_dir / "other.bfbs").string();
  // Two entries for three attempts: the one that failed to resolve was not reported. Replacing the
  // record sent no "un:" call for the old schema either.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"reg:" + std::filesystem::canonical(m_schema).string(), "reg:" + other}));
  std::string text;
  EXPECT_EQ(m_factory->getBfbs(CmdTypeID{ObjectType::Axis, "ExtMove"}, text), STS_OK);
  EXPECT_EQ(text, other);
  EXPECT_EQ(m_factory->getDescription(CmdTypeID{ObjectType::Axis, "ExtMove"}, text), STS_OK);
  EXPECT_EQ(text, "second");
  // The filter compares the type as a whole: a command registered for both kinds is not listed
  // under the non-buffered one.
  EXPECT_TRUE(m_factory->getAllCmdsByBufferedType(IGenericCmdFactory::CmdRegNonBuffered).empty());
  EXPECT_EQ(m_factory->getAllCmdsByBufferedType(IGenericCmdFactory::CmdRegBufferedAndNonBuffered).size(), 1u);

  // A refused re-registration leaves nothing; unregistering then fails.
  m_callbackAnswer = false;
  // The old record is gone even though the new one was refused: ExtMove was registered before this
  // call and is unknown after it.
  EXPECT_EQ(registerAxs(1), ERR_PARAM_ERR_ID);
  EXPECT_TRUE(m_trace.contains("The register callback function failed"));
  EXPECT_TRUE(m_factory->getAllCmdNames(ObjectType::Axis).empty());
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), ERR_PARAM_ERR_ID);
  EXPECT_EQ(m_factory->getBfbs(CmdTypeID{ObjectType::Axis, "ExtMove"}, text), ERR_PARAM_ERR_ID);
  // The failed query empties the output, which still held "second" from the description.
  EXPECT_TRUE(text.empty());

  // A refused unregistration keeps the record.
  m_callbackAnswer = true;
  ASSERT_EQ(registerAxs(1), STS_OK);
  m_callbackAnswer = false;
  // ERR_NOK stands for the callback's refusal, ERR_PARAM_ERR_ID further up for a name without a
  // record.
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), ERR_NOK);
  EXPECT_EQ(m_factory->getAllCmdNames(ObjectType::Axis).size(), 1u);
  m_callbackAnswer = true;
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), STS_OK);
  EXPECT_TRUE(m_factory->getAllCmdNames(ObjectType::Axis).empty());

  // Only the resolved path is bounded: a longer given one that resolves is
  // registered, and stored and reported resolved.
  m_calls.clear();
  // Each "./" adds two characters without changing the target, so the given path ends up more than
  // 4200 characters long yet resolves to the schema in m_dir.
  std::string winding = m_dir.string() + "/";
  while (winding.size() <= 4200) winding += "./";
  winding += std::filesystem::path(m_schema).filename().string();
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Winding"}, axsCreator(), nullptr,
                                   IGenericCmdFactory::CmdRegBuffered, {}, winding, "", ""),
            STS_OK);
  const std::string canonical = std::filesystem::canonical(m_schema).string();
  EXPECT_EQ(m_calls, (std::vector<std::string>{"reg:" + canonical}));
  EXPECT_EQ(m_factory->getBfbs(CmdTypeID{ObjectType::Axis, "Winding"}, text), STS_OK);
  EXPECT_EQ(text, canonical);
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "Winding"}), STS_OK);

  // A folder resolves like any existing path; the kernel's callback is what
  // refuses a schema that is none.
  m_calls.clear();
  m_trace.clear();
  m_callbackAnswer = false;
  EXPECT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Folder"}, axsCreator(), nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_dir.string(),
                                   "", ""),
            ERR_PARAM_ERR_ID);
  // The folder went through path resolution and reached the callback, whose refusal is what leaves
  // no record.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"reg:" + std::filesystem::canonical(m_dir).string()}));
  EXPECT_TRUE(m_trace.contains("The register callback function failed"));
  EXPECT_FALSE(m_trace.contains("cannot be resolved"));
  EXPECT_TRUE(m_factory->getAllCmdNames(ObjectType::Axis).empty());
}

// Walks through the reasons createCmd gives for not handing out a command, then sends some of the
// types through allocateNonBuffCmd, which answers null alone.
TEST_F(GenericCmds, CreationRefusalsAndCreatorsWithoutInstance) {
  cmdtest::AxisDouble axis;
  ASSERT_EQ(registerAxs(1, "Buffered"), STS_OK);
  ASSERT_EQ(registerAxs(2, "NonBuffered"), STS_OK);
  // An empty creator is accepted at registration; the lack shows only when a command is requested.
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "NoCreator"}, AxsCmdCreatorFn{}, nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {},
                                   m_schema, "", ""),
            STS_OK);
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Nothing"},
                                   [](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string&) {
                                     // Reports success without an instance, so the factory has to
                                     // look at the pointer as well as at the result.
                                     out = nullptr;
                                     return STS_OK;
                                   },
                                   nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {}, m_schema, "", ""),
            STS_OK);
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Failing"},
                                   [](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string& e) {
                                     out = nullptr;
                                     e = "bad request";
                                     return ERR_INVALID_PARAMS;
                                   },
                                   nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_schema, "", ""),
            STS_OK);
  struct Case {
    const char* name;
    bool buffered;
    IObj* obj;
    CmdResult result;
    std::string error;
  };
  cmdtest::ObjDouble notAxis;  // says axis but has no axis interface
  // The buffered rows pass no object; the non-buffered ones need a real axis. NonBuffered on such
  // an axis still fails because allocateNonBuffCmd was not called for it before: createCmd does
  // not allocate such a command itself. The Failing row returns the creator's own code and text.
  const Case cases[] = {
      {"Unknown", true, nullptr, ERR_PARAM_ERR_ID, "No command 'Unknown' has been registered"},
      {"NonBuffered", true, nullptr, ERR_PARAM_ERR_ID, "Command 'NonBuffered' has not been registered as buffered"},
      {"Buffered", false, &axis, ERR_PARAM_ERR_ID, "Command 'Buffered' has not been registered as non-buffered"},
      {"NonBuffered", false, &notAxis, ERR_PARAM_ERR_ID, "Motion object parameter is not an Axis"},
      {"NonBuffered", false, nullptr, ERR_PARAM_ERR_ID, "Motion object parameter is not an Axis"},
      {"NonBuffered", false, &axis, ERR_CREATE_COMMAND, "Command 'NonBuffered' could not be allocated"},
      {"NoCreator", true, nullptr, ERR_CREATE_COMMAND, "Command 'NoCreator' could not be created"},
      {"Nothing", true, nullptr, ERR_CREATE_COMMAND, "Command 'Nothing' could not be created"},
      {"Failing", true, nullptr, ERR_INVALID_PARAMS, "bad request"},
  };
  for (const Case& c : cases) {
    ICmd* cmd = nullptr;
    std::string error;
    EXPECT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, c.name}, c.obj, c.buffered, cmd, error), c.result)
        << c.name;
    EXPECT_EQ(cmd, nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_EQ(m_factory->allocateNonBuffCmd(CmdTypeID{ObjectType::Axis, "NoCreator"}, axis), nullptr);
  EXPECT_EQ(m_factory->allocateNonBuffCmd(CmdTypeID{ObjectType::Axis, "Nothing"}, axis), nullptr);
  EXPECT_EQ(m_factory->allocateNonBuffCmd(CmdTypeID{ObjectType::Axis, "Buffered"}, axis), nullptr);
  EXPECT_EQ(m_factory->allocateNonBuffCmd(CmdTypeID{ObjectType::Kinematics, "NonBuffered"}, axis), nullptr);
}

TEST_F(GenericCmds, CreationOfTheFactoryRefusesAMissingObjectFactoryOrCallback) {
  // A marker that is only compared, never dereferenced. It tells an untouched output from one set
  // to null.
  IGenericCmdFactory* const before = reinterpret_cast<IGenericCmdFactory*>(0x1);
  const CmdRegisterCb some = [](const std::string&, const CmdTypeID&, bool) { return true; };
  struct Case {
    IObjFactory* objFactory;
    CmdRegisterCb callback;
    const char* trace;
  };
  for (const Case& c : {Case{nullptr, some, "Invalid objFactory parameter"},
                        Case{m_env.factory(), CmdRegisterCb{}, "Invalid cbFunction parameter"}}) {
    m_trace.clear();
    IGenericCmdFactory* out = before;
    EXPECT_EQ(IGenericCmdFactory::create(c.objFactory, c.callback, out), ERR_INVALID_PARAMS) << c.trace;
    EXPECT_EQ(out, before) << c.trace;
    EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << c.trace;
  }
  // The factory is made only here, where both are checked.
  static_assert(!std::is_constructible_v<GenericCmdFactory, IObjFactory&, CmdRegisterCb>);
  IGenericCmdFactory* made = nullptr;
  ASSERT_EQ(IGenericCmdFactory::create(m_env.factory(), some, made), STS_OK);
  std::unique_ptr<IGenericCmdFactory> owned(made);
  EXPECT_NE(dynamic_cast<GenericCmdFactory*>(made), nullptr);
}

TEST_F(GenericCmds, MessagesOfARegistrationWithAxesPresentAndOfAnUnregistration) {
  cmdtest::AxisDouble axis;
  m_manager.objects["Axis1"] = &axis;
  m_trace.clear();
  ASSERT_EQ(registerAxs(1), STS_OK);
  EXPECT_TRUE(m_trace.contains("There are axes present when registering new commands; ensure, that the system is "
                               "deleted and reloaded later",
                               movtest::MSG));
  ASSERT_EQ(registerAxs(1), STS_OK);
  EXPECT_TRUE(m_trace.contains("The given command 'ExtMove' has already been registered (use case: updating a "
                               "motion extension bundle); old one will be overwritten",
                               movtest::MSG));
  // Takes the local axis out of the fixture's manager, so the calls after it see no axes.
  m_manager.objects.clear();

  // The message comes before the kernel is asked, also when it refuses.
  m_trace.clear();
  m_callbackAnswer = false;
  m_calls.clear();
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), ERR_NOK);
  EXPECT_TRUE(m_trace.contains("Unregister command 'ExtMove'", movtest::MSG));
  // The kernel is asked with the resolved path of the record, although it refuses.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"un:" + std::filesystem::canonical(m_schema).string()}));
  m_callbackAnswer = true;
  m_trace.clear();
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), STS_OK);
  EXPECT_EQ(m_factory->unregisterCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}), ERR_PARAM_ERR_ID);
  EXPECT_TRUE(m_trace.contains("No registered command 'ExtMove' found - maybe already unregistered", movtest::ERR));
  // Filled beforehand: the failed query must leave it empty, and that shows only if it held
  // something before.
  CmdMarshallingFn marshalling = [](const comm::datalayer::Variant*, IContainer*&, bool&) { return STS_OK; };
  EXPECT_EQ(m_factory->getMarshalling(CmdTypeID{ObjectType::Axis, "ExtMove"}, marshalling), ERR_PARAM_ERR_ID);
  EXPECT_FALSE(marshalling);
  EXPECT_TRUE(m_trace.contains("No registered command 'ExtMove' found", movtest::ERR));
}

// A creator that fails yet hands over an instance: nobody else would free
// it, so every refused request of a client would keep memory for good.
TEST_F(GenericCmds, AnInstanceAFailingCreatorHandsOverIsFreed) {
  // Counts its living instances through a counter outside, so the test sees a deletion that
  // happens inside the factory.
  struct Counted : AxsBehaviour {
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() override { --*m_alive; }
    int* m_alive;
  };
  int alive = 0;
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Failing"},
                                   [&alive](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string& e) {
                                     out = new Counted(&alive);
                                     e = "refused by the extension";
                                     return ERR_INVALID_PARAMS;
                                   },
                                   nullptr, IGenericCmdFactory::CmdRegBufferedAndNonBuffered, {}, m_schema, "", ""),
            STS_OK);
  cmdtest::AxisDouble axis;
  m_trace.clear();
  ICmd* cmd = nullptr;
  std::string error;
  EXPECT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, "Failing"}, &axis, true, cmd, error), ERR_INVALID_PARAMS);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(error, "refused by the extension");
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(m_trace.lines().empty());  // the creator's failure is not traced by the factory

  EXPECT_EQ(m_factory->allocateNonBuffCmd(CmdTypeID{ObjectType::Axis, "Failing"}, axis), nullptr);
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(m_trace.contains("Callback to create command failed for non-buffered command 'Failing'", movtest::ERR));
  EXPECT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, "Failing"}, &axis, false, cmd, error), ERR_CREATE_COMMAND);
  EXPECT_EQ(cmd, nullptr);
}

TEST_F(GenericCmds, BehaviourWithoutOverridesGivesTheBaseAnswers) {
  // Overrides nothing; only reads the proxy it was given.
  struct PlainBehaviour : CmdGeneric<ObjectType::Axis> {
    using CmdGeneric::CmdGeneric;
    axs::IAxsCmd* proxy() const { return m_proxyCmd; }
  };
  PlainBehaviour* plain = nullptr;
  ASSERT_EQ(m_factory->registerCmd(CmdTypeID{ObjectType::Axis, "Plain"},
                                   [&plain](IObjFactory&, bool, CmdGeneric<ObjectType::Axis>*& out, std::string&) {
                                     plain = new PlainBehaviour("Plain");
                                     out = plain;
                                     return STS_OK;
                                   },
                                   nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_schema, "", ""),
            STS_OK);
  ICmd* cmd = nullptr;
  std::string error;
  ASSERT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, "Plain"}, nullptr, true, cmd, error), STS_OK);
  std::unique_ptr<ICmd> owned(cmd);
  ASSERT_NE(cmd->toIAxsCmd(), nullptr);
  // Compared as a number, so a renumbered enum fails here even if the enumerator keeps its name.
  EXPECT_EQ(static_cast<std::uint32_t>(cmd->toIAxsCmd()->getCmdType()), 35u);
  EXPECT_TRUE(cmd->toIAxsCmd()->deviceHasToFollow());
  EXPECT_EQ(cmd->getCmdSlotID(), CMD_NO_SLOT_ID);
  EXPECT_FALSE(cmd->isAdditional());
  EXPECT_EQ(cmd->additionalExecute(), ERR_NOT_IMPLEMENTED);
  EXPECT_STREQ(cmd->getCmdName(), "Plain");
  EXPECT_EQ(static_cast<std::int32_t>(
                static_cast<ProxyGenCmd<ObjectType::Axis>*>(cmd)->getPlcOpenCmdType()),
            0x7FFF);
  ASSERT_NE(plain, nullptr);
  // The behaviour was given the very object the caller holds, seen through its axis interface.
  EXPECT_EQ(plain->proxy(), cmd->toIAxsCmd());
  EXPECT_EQ(cmd->preExecute(), ERR_NOK);  // before init
}

TEST_F(GenericCmds, BufferedAxisProxyRunsItsJobsToTheEnd) {
  cmdtest::AxisDouble axis;
  ASSERT_EQ(registerAxs(1), STS_OK);
  ICmd* cmd = nullptr;
  std::string error;
  ASSERT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}, &axis, true, cmd, error), STS_OK);
  AxsBehaviour* behaviour = m_lastBehaviour;
  job::JobNamedType<double, TargetIpoDistance___t> values(3.0);
  ASSERT_EQ(cmd->setCmdValues(&values, dia::CmdSourceInfo{}, &axis, true), STS_OK);
  EXPECT_EQ(behaviour->values, &values);
  EXPECT_EQ(behaviour->validations, 0);  // a buffered command is validated in init
  ASSERT_EQ(axis.registerInterfaceOutputs(cmd), STS_OK);
  ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
  EXPECT_EQ(behaviour->validations, 1);
  ASSERT_EQ(cmd->getJobObjectVec().size(), 1u);

  FrameDouble frame(1, cmd);
  cmd->setFrame(&frame);
  // Placed silently: this change does not reach the behaviour, so its list starts with the state
  // left by the next step.
  frame.forceState(CmdState::INBUFFER);
  ASSERT_EQ(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  EXPECT_EQ(frame.getCmdState(), CmdState::PREPARED);
  // One entry per execution cycle below. After the third the queue is empty and the job reports
  // that it is finished.
  m_script.exec = {job::JOB_OK, job::JOB_IN_WORK, job::JOB_SWITCH_CMD};
  EXPECT_EQ(cmd->execute(), STS_OK);  // pre-execution, then the first cycle
  EXPECT_EQ(m_script.preExecRuns, 1);
  EXPECT_EQ(frame.getCmdState(), CmdState::ACTIVE);
  EXPECT_EQ(cmd->execute(), STS_PENDING);
  EXPECT_EQ(cmd->executeRecursive(), STS_SWITCH_CMD);
  // The queue is empty by now, but through executeRecursive the frame stays ACTIVE; the plain
  // execute further down takes it to DONE.
  EXPECT_EQ(cmd->executeRecursive(), STS_OK);  // all done, yet recursion never finishes
  EXPECT_EQ(frame.getCmdState(), CmdState::ACTIVE);
  EXPECT_EQ(cmd->preExecute(), ERR_NOK);
  EXPECT_TRUE(m_trace.contains("preExecute called again"));
  // The count is compared as a difference, so earlier uses of the state machine do not matter.
  const int doneBefore = axis.stm.done;
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(frame.getCmdState(), CmdState::DONE);
  EXPECT_EQ(axis.stm.done, doneBefore + 1);
  // Changes nothing any more: the list checked next has three entries, for INBUFFER to PREPARED,
  // PREPARED to ACTIVE and ACTIVE to DONE.
  EXPECT_EQ(cmd->execute(), STS_OK);  // done stays done
  // The behaviour is told what the frame reports: the state each change left.
  EXPECT_EQ(behaviour->states, (std::vector<CmdState>{CmdState::INBUFFER, CmdState::PREPARED, CmdState::ACTIVE}));
  cmd->setFrame(nullptr);
  m_factory->deleteCmd(cmd);
}

// Each row feeds one unusual job result into a fresh command and checks the answer of execute. All
// end as ERR_JOB_EXEC_FAILED, so the trace or the diagnosis is what tells the cases apart.
TEST_F(GenericCmds, ExecutionResultsTurnedIntoCommandResults) {
  cmdtest::AxisDouble axis;
  ASSERT_EQ(registerAxs(1), STS_OK);
  struct Case {
    job::JobResult jobResult;
    CmdResult result;
    const char* trace;
  };
  const Case cases[] = {
      {job::JOB_LOOKAHEAD_REQUIRED, ERR_JOB_EXEC_FAILED, "Unexpected return value STS_LOOKAHEAD_REQUIRED"},
      {0xF0000011u, ERR_JOB_EXEC_FAILED, ""},
      {0xF0000001u, ERR_JOB_EXEC_FAILED, "Execution of job ScriptJob::execute failed"},
      {0x10Bu, ERR_JOB_EXEC_FAILED, "Unexpected job result code (0x10b)"},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    ICmd* cmd = nullptr;
    std::string error;
    ASSERT_EQ(m_factory->createCmd(CmdTypeID{ObjectType::Axis, "ExtMove"}, &axis, true, cmd, error), STS_OK);
    ASSERT_EQ(axis.registerInterfaceOutputs(cmd), STS_OK);
    ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    FrameDouble frame(42, cmd);
    cmd->setFrame(&frame);
    // Starts at PREPARED and so goes to execution without a call of prepare.
    frame.forceState(CmdState::PREPARED);
    m_script.exec = {c.jobResult};
    axis.m_dia.clear();
    EXPECT_EQ(cmd->execute(), c.result) << std::hex << c.jobResult;
    // This result is checked through the axis's diagnosis, not through a trace: the text joins the
    // command name, the frame's id 42 and the name the job was added under.
    if (c.jobResult == 0xF0000011u) {
      EXPECT_EQ(axis.m_dia.getDetailedDiagCode(), 0x0C570004u);
      EXPECT_EQ(axis.m_dia.getDescription(), "Execution of cmd: ExtMove (ID 42); job: ScriptJob::execute; FPU_INVALID");
    } else {
      EXPECT_TRUE(m_trace.contains(c.trace)) << c.trace;
    }
    cmd->setFrame(nullptr);
    m_factory->deleteCmd(cmd);
  }
}

// A non-buffered command is made once per axis and reused: allocateNonBuffCmd creates it,
// createCmd hands out the same object, and deAllocateNonBuffCmd ends it.
TEST_F(GenericCmds, NonBufferedProxyAllocatedPerAxisAndValidatedAtOnce) {
  cmdtest::AxisDouble axis;
  ASSERT_EQ(registerAxs(3), STS_OK);
  const CmdTypeID id{ObjectType::Axis, "ExtMove"};
  ICmd* cmd = m_factory->allocateNonBuffCmd(id, axis);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(m_factory->allocateNonBuffCmd(id, axis), nullptr);  // the first one stays
  EXPECT_TRUE(m_trace.contains("already allocated"));
  EXPECT_FALSE(cmd->isBuffered());
  ASSERT_EQ(axis.registerInterfaceOutputs(cmd), STS_OK);
  // Unlike for a buffered command, init does not validate here; validation waits for the values of
  // each request.
  ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
  AxsBehaviour* behaviour = m_lastBehaviour;
  EXPECT_EQ(behaviour->validations, 0);

  // Each request reaches the same command and is validated at once.
  ICmd* again = nullptr;
  std::string error;
  ASSERT_EQ(m_factory->createCmd(id, &axis, false, again, error), STS_OK);
  EXPECT_EQ(again, cmd);
  behaviour->validateResult = ERR_INVALID_PARAMS;
  EXPECT_EQ(cmd->setCmdValues(nullptr, dia::CmdSourceInfo{}, &axis, false), ERR_INVALID_PARAMS);
  EXPECT_TRUE(m_trace.contains("onValidate failed during setCmdValues"));
  behaviour->validateResult = STS_OK;
  EXPECT_EQ(cmd->setCmdValues(nullptr, dia::CmdSourceInfo{}, &axis, false), STS_OK);

  // Its preparation jobs run in the pre-execution, here over two cycles.
  m_script.prepCycles = 2;
  FrameDouble frame(5, cmd);
  cmd->setFrame(&frame);
  // First preparation run: 1 of 2 cycles, so the call stays pending and the pre-execution job has
  // not started.
  EXPECT_EQ(cmd->preExecute(), STS_PENDING);
  EXPECT_EQ(m_script.preExecRuns, 0);
  // One call does the rest: the second preparation run completes, the pre-execution job runs and
  // the empty execution queue finishes at once.
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(m_script.preExecRuns, 1);
  EXPECT_EQ(frame.getCmdState(), CmdState::DONE);
  // The buffer never deletes it; only the factory does.
  EXPECT_NE(cmd->mayBeDeleted(), STS_OK);
  // Leaves a non-buffered command alone, which is why cmd can still be used on the next line.
  // deAllocateNonBuffCmd ends it; after that the pointer must not be touched.
  m_factory->deleteCmd(cmd);
  cmd->setFrame(nullptr);
  m_factory->deAllocateNonBuffCmd(id, axis);
  EXPECT_EQ(m_factory->createCmd(id, &axis, false, again, error), ERR_CREATE_COMMAND);
}

// A kinematics command and an option, both registered as extensions, meet through a shared group
// name. The test builds its own job environment and command factory and registers the script job
// there again, as the fixture's factory belongs to the axis environment.
TEST_F(GenericCmds, KinematicsProxyWithAnExtensionOption) {
  cmdtest::KinJobEnv kinEnv;
  std::unique_ptr<IAmCreatable> job = std::make_unique<ScriptJob>(&m_script);
  kinEnv.factory()->registerObj(job, ObjFactoryType::JOB_OBJECT);
  IGenericCmdFactory* f = nullptr;
  ASSERT_EQ(IGenericCmdFactory::create(kinEnv.factory(), [](const std::string&, const CmdTypeID&, bool) { return true; },
                                       f),
            STS_OK);
  std::unique_ptr<IGenericCmdFactory> factory(f);
  const CmdTypeID id{ObjectType::Kinematics, "ExtPath"};
  ASSERT_EQ(factory->registerCmd(id,
                                 [](IObjFactory&, bool, CmdGeneric<ObjectType::Kinematics>*& out, std::string&) {
                                   out = new KinBehaviour({ScriptJob::ID}, 0x1001, "ExtPath");
                                   return STS_OK;
                                 },
                                 nullptr, IGenericCmdFactory::CmdRegBuffered, {"ExtPathGroup"}, m_schema, "", ""),
            STS_OK);

  // An extension option of the same group reaches the command.
  IGenericCmdOptionFactory* of = nullptr;
  ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                kinEnv.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, of),
            STS_OK);
  std::unique_ptr<IGenericCmdOptionFactory> options(of);
  ASSERT_EQ(options->registerCmdOption2(CmdTypeID{ObjectType::Kinematics, "ExtOpt"},
                                        [](GenericCmdOption*& o, std::string&) {
                                          o = new CmdOptionContMotion();
                                          return STS_OK;
                                        },
                                        nullptr, {"ExtPathGroup"}, m_schema, "", "", {CmdOptPermType::PermOn}),
            STS_OK);
  ICmdOption* rawOption = nullptr;
  std::string error;
  ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, "ExtOpt"}, rawOption, error), STS_OK);
  std::unique_ptr<ICmdOption> option(rawOption);
  // Only PermOn was listed at registration, so another duration is refused.
  EXPECT_EQ(option->setDuration(CmdOptPermType::Once), ERR_INVALID_PARAMS);
  EXPECT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK);

  cmdtest::KinDouble kin;
  ICmd* cmd = nullptr;
  ASSERT_EQ(factory->createCmd(id, &kin, true, cmd, error), STS_OK);
  ASSERT_NE(cmd->toIKinCmd(), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(cmd->toIKinCmd()->getCmdType()), 14u);
  // The option and the command name the same group, ExtPathGroup, which is what makes the option
  // relevant.
  EXPECT_TRUE(option->isRelevant(cmd->getUniqueTypeId()));
  ASSERT_EQ(kin.registerInterfaceOutputs(cmd), STS_OK);
  // The continuous-motion job is not in the factory: the option adds nothing.
  EXPECT_EQ(option->addToCommand(cmd, motion::core::job::OPT_META_PERM_FIRST_CMD), ERR_JOB_ADD);
  EXPECT_TRUE(cmd->getJobObjectVec().empty());
  // With it, the option's job joins the command before init and stays.
  std::unique_ptr<IAmCreatable> contMotion = std::make_unique<NamedJob>("motion::core::ipo::JobObjContMotion");
  kinEnv.factory()->registerObj(contMotion, ObjFactoryType::JOB_OBJECT);
  // Must come before init: the option's job then stands ahead of the behaviour's own, as the two
  // entries below show.
  ASSERT_EQ(option->addToCommand(cmd, motion::core::job::OPT_META_PERM_FIRST_CMD), STS_OK);
  ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
  ASSERT_EQ(cmd->getJobObjectVec().size(), 2u);
  EXPECT_STREQ(cmd->getJobObjectVec()[0]->getID(), "motion::core::ipo::JobObjContMotion");
  EXPECT_STREQ(cmd->getJobObjectVec()[1]->getID(), ScriptJob::ID);
  kin.setKinState(1);  // STANDBY
  FrameDouble frame(8, cmd);
  cmd->setFrame(&frame);
  frame.forceState(CmdState::INBUFFER);
  ASSERT_EQ(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  // A single working cycle takes the kinematics to MOVING; the next execute finds the queue empty,
  // finishes the command and brings the state back.
  m_script.exec = {job::JOB_OK};
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(kin.getKinState(), 2);  // MOVING
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(frame.getCmdState(), CmdState::DONE);
  EXPECT_EQ(kin.getKinState(), 1);  // back to STANDBY
  cmd->setFrame(nullptr);
  factory->deleteCmd(cmd);
}

// Lets three threads create, delete and query a type while this thread keeps removing and adding
// it. Results vary with timing, so the test asks only that the registrations go through and that
// some creation succeeds.
TEST_F(GenericCmds, UnregisteringWhileOtherThreadsCreate) {
  const CmdTypeID id{ObjectType::Axis, "ExtThreaded"};
  ASSERT_EQ(m_factory->registerCmd(id, axsCreator({}), nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_schema, "", ""), STS_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        ICmd* cmd = nullptr;
        std::string error;
        // A refusal is expected whenever the type is just unregistered, so it is not a failure.
        if (m_factory->createCmd(id, nullptr, true, cmd, error) == STS_OK) {
          ++created;
          // Deletion goes through the factory even though the record the command came from may be
          // gone by now.
          m_factory->deleteCmd(cmd);
        }
        std::string path;
        (void)m_factory->getBfbs(id, path);
      }
    });
  }
  // Each round opens a gap between removing and adding in which the threads find no record; 200
  // rounds give them many chances to meet it.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(m_factory->unregisterCmd(id), STS_OK);
    ASSERT_EQ(m_factory->registerCmd(id, axsCreator({}), nullptr, IGenericCmdFactory::CmdRegBuffered, {}, m_schema, "", ""), STS_OK);
  }
  while (created.load() == 0) std::this_thread::yield();
  // Set only after a creation has succeeded, because the 200 rounds may be over before a thread
  // gets its turn. The type is registered at this point, so the wait above can end.
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_GT(created.load(), 0);
}

}  // namespace
