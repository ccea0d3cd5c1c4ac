/*
 * Drives a CmdOptHandler with option doubles and compares, command by command, which options it
 * applied, in what order and with what meta value. Each TestOption holds a reference to the
 * fixture's Log: it appends a record when the handler applies it to a command, and it raises and
 * lowers the live count as it is built and destroyed, so ownership and lifetime show up as plain
 * numbers. Factory doubles supply the options for the eternal preparation. A replacement for
 * pthread_mutex_lock lets a test have one chosen lock of its own thread refused, and the last test
 * runs a reading thread beside the commands.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "kin_cmd_defaults.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "cmd_opt_handler_access.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/named_type.h"
#include "test_cmd.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using kernel_test::TestCmd;

namespace {

// Status the doubles answer for success. Its top bit is clear, which is what ScriptedOptionFactory
// tests to tell a status from a failure.
constexpr CmdResult OK = 0x110000;

// One application of an option: its activation string and the meta value the handler passed, at
// the moment of the call. The defaulted comparison lets whole lists be checked with EXPECT_EQ,
// order included.
struct Applied {
  std::string option;
  std::uint32_t meta;
  bool operator==(const Applied&) const = default;
};

// Options and factories keep a reference to this record and write to it even from their
// destructors, so it has to outlive them.
struct Log {
  std::vector<Applied> applied;
  // Options constructed minus options destroyed. It includes those a test still owns itself, not
  // just those inside a handler.
  int live = 0;
};

// Carries a test value as its ID, so a test can tell from the data it gets back which option
// answered.
struct Container : IContainer {
  explicit Container(std::uint64_t v) : value(v) {}
  std::uint64_t getID() const override { return value; }
  std::uint64_t value;
};

// An option whose duration, value and answers are set by the test. It changes nothing on the
// command it is applied to; it only records the call.
class TestOption : public ICmdOption {
 public:
  // The duration is a raw number so that a test can also pass 0, which the handler refuses. The
  // activation string stays empty until createActivationString is called.
  TestOption(Log& log, std::string text, std::uint32_t duration, std::uint64_t value = 0)
      : m_log(log), m_text(std::move(text)), m_duration(duration), m_param(value) {
    ++m_log.live;
  }
  ~TestOption() override { --m_log.live; }
  // Only PermOn gives 3, the duration the tables below call permanent; every other kind, PermOff
  // included, gives 1.
  CmdResult setDuration(CmdOptPermType p) override {
    m_duration = p == CmdOptPermType::PermOn ? 3 : 1;
    return OK;
  }
  // Null data is refused before anything changes. Otherwise the value is stored first and the
  // answer chosen afterwards, so a refusal from onSetParameter or parameterResult still leaves the
  // new value in the option.
  CmdResult setParameter(const IContainer* data, const IObj*, dia::IDia*) override {
    if (data == nullptr) return 0xF011001D;
    m_param.value = data->getID();
    if (onSetParameter) return onSetParameter(m_text);
    return parameterResult;
  }
  CmdOptDuration getDuration() const override { return static_cast<CmdOptDuration>(m_duration); }
  // Text and current value, for example "p=5" for the text p and the value 5. The string is a
  // snapshot: a value set later shows only after another call.
  void createActivationString() override { m_activation = m_text + "=" + std::to_string(m_param.value); }
  const std::string& getActivationString() const override { return m_activation; }
  const CmdTypeID& getTypeId() const override { return m_type; }
  // An empty set means that every command type is relevant, so a test fills it only to exclude
  // commands.
  bool isRelevant(CmdUniqueTypeId type) const override { return relevant.empty() || relevant.count(type) != 0; }
  CmdResult addToCommand(ICmd*, motion::core::job::OptMetaInfo meta) const override {
    m_log.applied.push_back({m_activation, meta});
    return OK;
  }
  // Hands out a pointer into the option itself, which is valid only while the option lives.
  CmdResult getParameter(const IContainer*& data) override {
    data = &m_param;
    return OK;
  }
  std::uint32_t getCmdOptExitStrategy() override { return exitStrategy; }
  // Null marks an option without an eternal value; the "plain" option of TestOptionFactory relies
  // on this to stay out of the option string.
  IContainer* getEternalContainer(IObj*) override { return eternal ? &m_eternalValue : nullptr; }
  CmdResult prepareStackableCmdOption(IObj*, const ICmdOptHandler*, IContainer*&, CmdOptPermType&,
                                      const dia::CmdSourceInfo&) const override {
    return OK;
  }

  std::set<CmdUniqueTypeId> relevant;
  std::uint32_t exitStrategy = 0;
  bool eternal = false;
  // Given the option's text, answers setParameter in place of parameterResult.
  std::function<CmdResult(const std::string&)> onSetParameter;
  // Used only when no onSetParameter is set and the data is not null.
  CmdResult parameterResult = OK;

 private:
  Log& m_log;
  std::string m_text;
  std::uint32_t m_duration;
  std::string m_activation;
  Container m_param;
  // Differs from the constructor's default of 0, so a string such as "limit=42" proves that the
  // eternal value went through setParameter.
  Container m_eternalValue{42};
  CmdTypeID m_type{ObjectType::Kinematics, "Test"};
};

// Supplies one handler and one log per test. Several tests build further handlers of their own,
// whose options still count in the same log.
struct OptFixture : ::testing::Test {
  std::unique_ptr<TestOption> opt(const std::string& text, std::uint32_t duration, std::uint64_t value = 0) {
    return std::make_unique<TestOption>(log, text, duration, value);
  }
  // Hands the option over as the kernel does; a refused one goes with the call.
  static CmdResult insert(CmdOptHandler& h, const std::string& name, std::unique_ptr<ICmdOption> option) {
    // The handler empties the pointer when it takes the option. If it refuses, the parameter still
    // owns the option and destroys it on return, which lowers the live count.
    return h.insertOption(name, option);
  }
  CmdResult insert(const std::string& name, std::unique_ptr<ICmdOption> option) {
    return insert(handler, name, std::move(option));
  }
  // One command through the handler; returns what was applied to it.
  std::vector<Applied> command(CmdUniqueTypeId type = 1, std::string* optStringSeen = nullptr) {
    TestCmd c;
    c.typeId = type;
    // Cleared first so that the returned list holds this command's applications only.
    log.applied.clear();
    EXPECT_EQ(handler.addToCommand(&c), OK);
    // Read from the command after the handler has filled it, so it can differ from the handler's
    // own string, which may already have dropped options that ended with this command.
    if (optStringSeen != nullptr) *optStringSeen = c.optString;
    return log.applied;
  }
  // Answers 0 when the handler has no such option, so the tests that use it give their options
  // values other than 0.
  std::uint64_t valueOf(const std::string& name) {
    const IContainer* data = nullptr;
    return handler.getDataOfOption(name, data) == OK ? data->getID() : 0;
  }
  // Must stay declared before the handler: members are destroyed in reverse order, and the options
  // freed by the handler's destructor still count themselves out of the log.
  Log log;
  CmdOptHandler handler;
};

}  // namespace

TEST_F(OptFixture, InsertRefusesWhatItCannotKeep) {
  std::unique_ptr<ICmdOption> null;
  EXPECT_EQ(handler.insertOption("x", null), 0xF0110011);
  std::unique_ptr<ICmdOption> none(opt("x", 0));
  EXPECT_EQ(handler.insertOption("x", none), 0xF011001A);
  EXPECT_EQ(log.live, 1) << "a refused option stays with the caller";
  EXPECT_EQ(handler.addToCommand(nullptr), 0xF0110011);
  EXPECT_EQ(handler.getCmdOptString(), "");
}

using TracedOptFixture = movtest::TracedTest<OptFixture>;

// The caller's pointer tells who owns the option after the call: emptied when
// the handler took it over, untouched when it refused it.
TEST_F(TracedOptFixture, InsertTakesOverOnlyWhatItKeeps) {
  struct Case {
    const char* title;
    bool null;
    std::uint32_t duration;
    CmdResult result;
    const char* optString;
  };
  const Case cases[] = {
      {"empty pointer", true, 1, 0xF0110011, ""},
      {"NO_CMD", false, 0, 0xF011001A, ""},
      {"once", false, 1, OK, "x=0"},
      {"twice", false, 2, OK, "x=0"},
      {"permanent", false, 3, OK, "x=0"},
      {"eternal", false, 4, OK, "x=0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    m_trace.clear();
    std::unique_ptr<ICmdOption> option;
    if (!k.null) option = opt("x", k.duration);
    // The address is noted before the call, because a successful insertion empties the pointer and
    // a refused one must leave exactly this object in it.
    ICmdOption* const given = option.get();
    // On the heap so that reset() can end the handler in the middle of the case and the live count
    // can be read before and after.
    auto h = std::make_unique<CmdOptHandler>();
    EXPECT_EQ(h->insertOption("x", option), k.result);
    EXPECT_EQ(h->getCmdOptString(), k.optString);
    // The error trace is expected for duration 0 only. The empty-pointer row carries duration 1,
    // so it must be refused without this trace.
    EXPECT_EQ(m_trace.contains("CmdOptDuration::NO_CMD for x is not valid", movtest::ERR), k.duration == 0);
    if (k.result == OK) {
      EXPECT_EQ(option, nullptr) << "the handler owns it now";
      EXPECT_EQ(log.live, 1);
      h.reset();
      EXPECT_EQ(log.live, 0) << "freed with the handler";
    } else {
      EXPECT_EQ(option.get(), given) << "the caller keeps it";
      h.reset();
      EXPECT_EQ(log.live, k.null ? 0 : 1) << "not freed by the handler";
      option.reset();
      EXPECT_EQ(log.live, 0);
    }
  }
}

TEST_F(OptFixture, DurationsDecideHowManyCommandsAnOptionReaches) {
  struct Step {
    const char* name;
    std::uint32_t duration;
    std::uint64_t value;
  };
  // All insertions happen before the first command. Entry i of perCommand is the exact list for
  // command i, and an empty entry means that nothing may be applied any more.
  struct Case {
    const char* title;
    std::vector<Step> inserted;
    std::vector<std::vector<Applied>> perCommand;
  };
  // The metas show what an option's history does to it. A lone permanent gets 0 on its first
  // command and 1 afterwards. Under a one-command option it comes out on command two with 1,
  // although it was not applied before. An option of duration 2 reaches two commands when alone,
  // but only one above a permanent: p=9 with 9, then p=5 with 7, then p=5 with 1.
  const std::vector<Case> cases = {
      {"once for one", {{"o", 1, 1}}, {{{"o=1", 3}}, {}}},
      {"once for two", {{"o", 2, 1}}, {{{"o=1", 3}}, {{"o=1", 4}}, {}}},
      {"permanent stays", {{"p", 3, 5}}, {{{"p=5", 0}}, {{"p=5", 1}}, {{"p=5", 1}}}},
      {"once over a new permanent", {{"p", 3, 5}, {"p", 1, 9}}, {{{"p=9", 9}}, {{"p=5", 1}}}},
      {"twice over a permanent", {{"p", 3, 5}, {"p", 2, 9}}, {{{"p=9", 9}}, {{"p=5", 7}}, {{"p=5", 1}}}},
      {"two names in name order", {{"b", 3, 2}, {"a", 1, 1}}, {{{"a=1", 3}, {"b=2", 0}}, {{"b=2", 1}}}},
  };
  for (const Case& k : cases) {
    CmdOptHandler h;
    for (const Step& s : k.inserted) ASSERT_EQ(insert(h, s.name, opt(s.name, s.duration, s.value)), OK) << k.title;
    for (std::size_t i = 0; i < k.perCommand.size(); ++i) {
      TestCmd c;
      log.applied.clear();
      ASSERT_EQ(h.addToCommand(&c), OK);
      // Compares the full list, so an extra application, a wrong order or a wrong meta fails just
      // as a missing option does.
      EXPECT_EQ(log.applied, k.perCommand[i]) << k.title << " command " << i;
    }
  }
  EXPECT_EQ(log.live, 0) << "every option was destroyed with its handler or its last command";
}

// A permanent that replaces one already applied starts with meta 2 instead of the 0 of a fresh
// one, then continues with 1 like any other.
TEST_F(OptFixture, AReplacedAppliedPermanentReportsTheChange) {
  ASSERT_EQ(insert("p", opt("p", 3, 1)), OK);
  EXPECT_EQ(command(), (std::vector<Applied>{{"p=1", 0}}));
  ASSERT_EQ(insert("p", opt("p", 3, 2)), OK);
  // Unlike the options dropped by a reset, the replaced one does not wait for gcTrigger.
  EXPECT_EQ(log.live, 1) << "the replaced option is destroyed at once";
  EXPECT_EQ(command(), (std::vector<Applied>{{"p=2", 2}}));
  EXPECT_EQ(command(), (std::vector<Applied>{{"p=2", 1}}));
}

// A once option that takes the place of one waiting for its last command
// runs for two commands itself.
TEST_F(OptFixture, AOnceOptionReplacingOneOnItsLastCommandRunsTwice) {
  ASSERT_EQ(insert("o", opt("o", 2, 1)), OK);
  EXPECT_EQ(command(), (std::vector<Applied>{{"o=1", 3}}));
  ASSERT_EQ(insert("o", opt("o", 1, 2)), OK);
  // The replacement was inserted with duration 1 and starts with 5, not with the 3 of a fresh
  // option. The following 4 is the value an option of duration 2 gets on its second command.
  EXPECT_EQ(command(), (std::vector<Applied>{{"o=2", 5}}));
  EXPECT_EQ(command(), (std::vector<Applied>{{"o=2", 4}}));
  EXPECT_TRUE(command().empty());
  EXPECT_EQ(log.live, 0);
}

TEST_F(OptFixture, AnIrrelevantCommandLeavesTheOptionAlone) {
  auto o = opt("o", 1, 3);
  // Set before the insertion, since the handler owns the option afterwards. Command type 1 must
  // neither apply the option nor use up its single command; type 7 then does both.
  o->relevant = {7};
  ASSERT_EQ(insert("o", std::move(o)), OK);
  EXPECT_TRUE(command(1).empty());
  EXPECT_EQ(handler.getCmdOptString(), "o=3");
  EXPECT_EQ(command(7), (std::vector<Applied>{{"o=3", 3}}));
  EXPECT_EQ(handler.getCmdOptString(), "");
}

// Covers an unknown name, a once option, a permanent with an exit strategy and the removal that
// skips the exit.
TEST_F(OptFixture, RemovalHonoursTheExitStrategy) {
  EXPECT_EQ(handler.removeOption("none"), 0xF0110006);
  ASSERT_EQ(insert("o", opt("o", 1, 1)), OK);
  EXPECT_EQ(handler.removeOption("o"), 0xF011001A) << "a once option cannot be removed";

  auto p = opt("p", 3, 4);
  // With a strategy of 1 the removal does not take effect at once: the option goes to one more
  // command, with meta 13, and only then disappears.
  p->exitStrategy = 1;
  ASSERT_EQ(insert("p", std::move(p)), OK);
  EXPECT_EQ(handler.removeOption("p"), OK);
  EXPECT_EQ(handler.getCmdOptString(), "o=1;p=4") << "still listed until its last command";
  std::string seen;
  EXPECT_EQ(command(1, &seen), (std::vector<Applied>{{"o=1", 3}, {"p=4", 13}}));
  EXPECT_EQ(seen, "o=1;p=4") << "the command sees the options as they were before";
  EXPECT_EQ(handler.getCmdOptString(), "");
  EXPECT_TRUE(command().empty());

  auto q = opt("q", 3, 5);
  // The same strategy as for p, to show that removeOptionWithoutExit ignores it: the option leaves
  // the string and is destroyed without another command.
  q->exitStrategy = 1;
  ASSERT_EQ(insert("q", std::move(q)), OK);
  EXPECT_EQ(handler.removeOptionWithoutExit("q"), OK);
  EXPECT_EQ(handler.getCmdOptString(), "");
  EXPECT_EQ(log.live, 0);
}

TEST_F(OptFixture, DataComesFromTheOptionInForce) {
  const IContainer* data = nullptr;
  EXPECT_EQ(handler.getDataOfOption("p", data), 0xF011001F);
  ASSERT_EQ(insert("p", opt("p", 3, 5)), OK);
  ASSERT_EQ(insert("p", opt("p", 1, 9)), OK);
  // The once option hides the permanent one of the same name as soon as it is inserted; no command
  // has to pass first.
  EXPECT_EQ(valueOf("p"), 9u);
  // Naming the kind reaches past that order, so the hidden permanent still answers with 5. PermOff
  // finds nothing even though both other kinds are present.
  ASSERT_EQ(handler.getDataOfOption("p", data, CmdOptPermType::PermOn), OK);
  EXPECT_EQ(data->getID(), 5u);
  ASSERT_EQ(handler.getDataOfOption("p", data, CmdOptPermType::Once), OK);
  EXPECT_EQ(data->getID(), 9u);
  EXPECT_EQ(handler.getDataOfOption("p", data, CmdOptPermType::PermOff), 0xF011001F);
}

TEST_F(OptFixture, ResetDropsOnceAndPermanentAndCountsCoordinateChanges) {
  ASSERT_EQ(insert("p", opt("p", 3, 5)), OK);
  ASSERT_EQ(insert("o", opt("o", 2, 1)), OK);
  EXPECT_EQ(handler.resetAllCmdOptions(), OK);
  EXPECT_EQ(handler.getCmdOptString(), "");
  EXPECT_EQ(log.live, 2) << "dropped options wait for the garbage trigger";
  EXPECT_EQ(CmdOptHandlerTestAccess::garbageCount(handler), 2u);
  const IContainer* data = nullptr;
  EXPECT_EQ(handler.getDataOfOption("p", data), 0xF011001F);
  // The dropped options are still alive here, yet they must not reach a command.
  EXPECT_TRUE(command().empty());
  EXPECT_EQ(handler.gcTrigger(), OK);
  EXPECT_EQ(log.live, 0);
  // The reset counted exactly one change in each counter, the same as the UNDEF row below; neither
  // the command nor gcTrigger added to it.
  const auto c = CmdOptHandlerTestAccess::cosCounter(handler);
  EXPECT_EQ(c.all, 1u);
  EXPECT_EQ(c.pcs, 1u);
  EXPECT_EQ(c.mcs, 1u);

  struct Case {
    kin::CmdTargetCOS cos;
    std::uint64_t all, pcs, mcs;
  };
  // Every change raises the overall count. PCS and MCS also raise their own counter, WCS raises no
  // other, and UNDEF raises both.
  const Case cases[] = {{kin::CmdTargetCOS::PCS, 1, 1, 0},
                        {kin::CmdTargetCOS::MCS, 1, 0, 1},
                        {kin::CmdTargetCOS::WCS, 1, 0, 0},
                        {kin::CmdTargetCOS::UNDEF, 1, 1, 1}};
  for (const Case& k : cases) {
    CmdOptHandler h;
    h.increaseCOSVersion(k.cos);
    const auto n = CmdOptHandlerTestAccess::cosCounter(h);
    EXPECT_EQ(n.all, k.all);
    EXPECT_EQ(n.pcs, k.pcs) << static_cast<int>(k.cos);
    EXPECT_EQ(n.mcs, k.mcs) << static_cast<int>(k.cos);
  }
}

// A kinematics command of another library: only the interface, none of the
// library's own command classes.
class ForeignKinCmd : public TestCmd, public kin_test::KinCmdDefaults {
 public:
  // The conversions lead to this object, so the handler can reach the counter functions through
  // the kin::IKinCmd interface alone.
  kin::IKinCmd* toIKinCmd() override { return this; }
  const kin::IKinCmd* toIKinCmd() const override { return this; }
  ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(0); }
  CmdResult runFwdTrafoJobList(const KinPose&, KinPose&, CoordSys, CoordSys) override { return 0xF0110001; }
  CmdResult runBwdTrafoJobList(const KinPose&, KinPose&, CoordSys, CoordSys) override { return 0xF0110001; }
  kin::COSChangeCounter getCOSChangeCounter() const override { return m_counter; }
  void setCOSChangeCounter(const kin::COSChangeCounter& counter) override { m_counter = counter; }

 private:
  kin::COSChangeCounter m_counter;
};

// A kinematics command takes the coordinate-system versions in force when it
// passes the handler; a later change does not reach it.
TEST_F(OptFixture, AKinematicsCommandKeepsTheVersionsItWasAddedUnder) {
  kin::KinCmdMove move(kin::KinCmdType::MOVE_ABS, true);
  ForeignKinCmd foreign;
  const struct {
    const char* what;
    ICmd* cmd;
  } cases[] = {{"a command of this library", &move}, {"a command of another library", &foreign}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CmdOptHandler h;
    h.increaseCOSVersion(kin::CmdTargetCOS::PCS);
    h.increaseCOSVersion(kin::CmdTargetCOS::MCS);
    h.increaseCOSVersion(kin::CmdTargetCOS::WCS);
    ASSERT_EQ(h.addToCommand(k.cmd), OK);
    // Comes after the command has passed. Had the command followed the handler's counters instead
    // of keeping a copy, it would now report 4 for all and 2 for pcs.
    h.increaseCOSVersion(kin::CmdTargetCOS::PCS);
    const kin::COSChangeCounter c = k.cmd->toIKinCmd()->getCOSChangeCounter();
    EXPECT_EQ(c.all, 3u);
    EXPECT_EQ(c.pcs, 1u);
    EXPECT_EQ(c.mcs, 1u);
  }
}

namespace {

// The operations the handler does not use: a double that only creates
// and lists options answers them as not implemented.
class OptionFactoryStub : public IGenericCmdOptionFactory {
 public:
  CmdResult registerCmdOption(const CmdTypeID&, CreateCmdOptionFn, CmdOptionMarshallingFn,
                              const std::vector<std::string>&, const std::string&, const std::string&,
                              const std::string&) override {
    return 0xF0110005u;
  }
  CmdResult unregisterCmdOption(const CmdTypeID&) override { return 0xF0110005u; }
  CmdResult getMarshalling(const CmdTypeID&, CmdOptionMarshallingFn&) const override { return 0xF0110005u; }
  CmdResult getBfbs(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  CmdResult getDescription(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  CmdResult getDescriptionUrl(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  CmdResult registerCoreCmdOpt() override { return 0xF0110005u; }
  CmdResult registerCmdOption2(const CmdTypeID&, CreateCmdOptionFn, CmdOptionMarshallingFn,
                               const std::vector<std::string>&, const std::string&, const std::string&,
                               const std::string&, const std::vector<CmdOptPermType>&) override {
    return 0xF0110005u;
  }
  std::vector<std::string> getAllCmdOptionNames(ObjectType) const override { return {}; }
  std::vector<std::string> getAllCmdOptionNames(ObjectType, CmdOptPermType) const override { return {}; }
};

// Offers three names with three outcomes: "broken" fails to be created, "plain" has no eternal
// value, and "limit" becomes an eternal option.
class TestOptionFactory : public OptionFactoryStub {
 public:
  explicit TestOptionFactory(Log& log) : m_log(log) {}
  CmdResult createCmdOption(const CmdTypeID& type, ICmdOption*& option, std::string& error) const override {
    if (type.name == "broken") {
      error = "cannot";
      return 0xF0110016;
    }
    // Ownership passes to the caller through the reference. The option counts itself in the log,
    // so one that is not freed keeps the live count above zero.
    auto* o = new TestOption(m_log, type.name, 1);
    o->eternal = type.name != "plain";
    option = o;
    return OK;
  }
  std::vector<std::string> getAllCmdOptionNames(ObjectType type) const override {
    // The handler has to ask for the names of its own object's type, here that of AxisLike.
    EXPECT_EQ(type, ObjectType::Axis);
    return {"broken", "limit", "plain"};
  }

 private:
  Log& m_log;
};

struct AxisLike : IObj {
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    // Static, because the caller receives a pointer that must stay valid after the return.
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
};

}  // namespace

TEST_F(OptFixture, EternalOptionsComeFromTheFactoryAndSurviveAReset) {
  EXPECT_EQ(handler.prepareAllEternalCmdOptBeforeRunning(), OK) << "without init it only traces";
  TestOptionFactory factory(log);
  AxisLike axis;
  EXPECT_EQ(handler.init(nullptr, &axis), 0xF0110011);
  EXPECT_EQ(handler.init(&factory, nullptr), 0xF0110011);
  ASSERT_EQ(handler.init(&factory, &axis), OK);
  ASSERT_EQ(handler.prepareAllEternalCmdOptBeforeRunning(), OK);
  // Of the three names only "limit" remains. The failure of "broken" and the missing value of
  // "plain" do not fail the preparation as a whole.
  EXPECT_EQ(handler.getCmdOptString(), "limit=42");
  EXPECT_EQ(valueOf("limit"), 42u);
  EXPECT_EQ(command(), (std::vector<Applied>{{"limit=42", 0}}));
  EXPECT_EQ(command(), (std::vector<Applied>{{"limit=42", 1}}));
  // A once option covers the eternal one for a single command, as it does with a permanent, but
  // with meta 6 where a permanent gives 9.
  ASSERT_EQ(insert("limit", opt("limit", 1, 7)), OK);
  EXPECT_EQ(command(), (std::vector<Applied>{{"limit=7", 6}}));
  EXPECT_EQ(handler.resetAllCmdOptions(), OK);
  EXPECT_EQ(handler.getCmdOptString(), "limit=42");
  // Meta 0 again: after the reset the eternal option counts as newly applied, although it was in
  // use before.
  EXPECT_EQ(command(), (std::vector<Applied>{{"limit=42", 0}}));
  // A second preparation replaces prototypes and eternal options.
  const int before = log.live;
  ASSERT_EQ(handler.prepareAllEternalCmdOptBeforeRunning(), OK);
  EXPECT_EQ(log.live, before);
}

namespace {

// Hands out an eternal option for every name with the result given for it.
class ScriptedOptionFactory : public OptionFactoryStub {
 public:
  ScriptedOptionFactory(Log& log, std::map<std::string, CmdResult> results) : m_log(log), m_results(std::move(results)) {}
  CmdResult createCmdOption(const CmdTypeID& type, ICmdOption*& option, std::string&) const override {
    // at() throws for an unknown name, but the names listed below come from the same map. Being a
    // map, it also lists them in name order, which puts a before b in the tests that depend on it.
    const CmdResult r = m_results.at(type.name);
    // Decides by the top bit: 0xF0110016 has it set and yields no option, while 0x110001 has it
    // clear and yields one with that status.
    if ((r & 0x80000000u) != 0) return r;
    auto* o = new TestOption(m_log, type.name, 1);
    o->eternal = true;
    // Both answers are copied into the option when it is created, so a test must set them on the
    // factory before the preparation.
    o->parameterResult = parameterResult;
    o->onSetParameter = onSetParameter;
    option = o;
    return r;
  }
  std::vector<std::string> getAllCmdOptionNames(ObjectType) const override {
    std::vector<std::string> names;
    for (const auto& [name, r] : m_results) names.push_back(name);
    return names;
  }
  CmdResult parameterResult = OK;
  std::function<CmdResult(const std::string&)> onSetParameter;

 private:
  Log& m_log;
  std::map<std::string, CmdResult> m_results;
};

}  // namespace

// What the factory answers decides the eternal option: a status that is no
// failure keeps it, a failure skips the name; nothing handed out is lost.
TEST_F(OptFixture, EternalOptionsTakeEveryOptionThatIsNoFailure) {
  struct Case {
    const char* what;
    CmdResult created;
    CmdResult parameter;
    const char* optString;
  };
  const Case cases[] = {
      {"created with STS_OK", OK, OK, "e=42"},
      {"created with another status", 0x110001, OK, "e=42"},
      {"parameter taken with another status", OK, 0x110001, "e=42"},
      {"creation failed", 0xF0110016, OK, ""},
      {"parameter refused", OK, 0xF011001D, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      // Factory and handler live in an inner block, so the count after it sees what is left once
      // the handler is gone.
      ScriptedOptionFactory factory(log, {{"e", k.created}});
      factory.parameterResult = k.parameter;
      AxisLike axis;
      CmdOptHandler h;
      ASSERT_EQ(h.init(&factory, &axis), OK);
      ASSERT_EQ(h.prepareAllEternalCmdOptBeforeRunning(), OK);
      EXPECT_EQ(h.getCmdOptString(), k.optString);
    }
    EXPECT_EQ(log.live, 0) << "every option handed out was freed";
  }
}

// An option that asks the handler for the options in force while it takes
// its parameters is served during the eternal preparation, and finds the
// eternal options of the names before its own already in their slots; the
// option string follows once all are in.
TEST_F(OptFixture, AnEternalOptionMayReadTheHandlerWhileItIsSetUp) {
  struct Case {
    const char* what;
    bool bRefusesWhileAIsActive;
    const char* optString;
  };
  const Case cases[] = {
      {"b only reads", false, "a=42;b=42"},
      {"b refuses while a is active", true, "a=42"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      CmdOptHandler h;
      ScriptedOptionFactory factory(log, {{"a", OK}, {"b", OK}});
      std::map<std::string, CmdResult> readOfA;
      std::map<std::string, std::string> optStringSeen;
      factory.onSetParameter = [&](const std::string& name) {
        const IContainer* data = nullptr;
        // Runs inside the preparation, on the same thread, as the handler calls setParameter on
        // the new option.
        const CmdResult r = h.getDataOfOption("a", data);
        readOfA[name] = r;
        optStringSeen[name] = h.getCmdOptString();
        // b refuses only if it could really read a, so the second row ends with "a=42" alone only
        // when a was already in its slot.
        return k.bRefusesWhileAIsActive && name == "b" && r == OK ? CmdResult{0xF011001D} : OK;
      };
      AxisLike axis;
      ASSERT_EQ(h.init(&factory, &axis), OK);
      ASSERT_EQ(h.prepareAllEternalCmdOptBeforeRunning(), OK);
      EXPECT_EQ(readOfA["a"], 0xF011001F) << "not in its slot while it is set up";
      EXPECT_EQ(readOfA["b"], OK) << "a is in its slot before b is set up";
      EXPECT_EQ(optStringSeen["b"], "") << "the option string is rebuilt after the last one";
      EXPECT_EQ(h.getCmdOptString(), k.optString);
      EXPECT_EQ(h.resetAllCmdOptions(), OK);
      EXPECT_EQ(h.getCmdOptString(), k.optString) << "taken as the eternal option string";
    }
    EXPECT_EQ(log.live, 0);
  }
}

namespace {

// The error that the next mutex lock of this thread answers, 0 for none.
thread_local int t_refuseNextLock = 0;
// How many locks of this thread pass before that refusal comes.
thread_local int t_locksBeforeRefusal = 0;

}  // namespace

// Stands in front of the C library's lock so that a test can have the
// system refuse one.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using LockFn = int (*)(pthread_mutex_t*);
  // Holds the C library's function once it is found. Two threads may both look it up at first;
  // they then store the same address.
  static std::atomic<LockFn> next{nullptr};
  if (t_refuseNextLock != 0) {
    if (t_locksBeforeRefusal > 0) {
      // With a count of 1, the first lock passes and lowers the count to 0, and the second one is
      // refused.
      --t_locksBeforeRefusal;
    } else {
      // Clears the request as it is used, so one arming refuses one lock. The mutex is not locked
      // when the error number is returned.
      return std::exchange(t_refuseNextLock, 0);
    }
  }
  LockFn fn = next.load(std::memory_order_acquire);
  if (fn == nullptr) {
    // RTLD_NEXT finds the definition behind this one; calling pthread_mutex_lock by name would end
    // in this function again.
    fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    next.store(fn, std::memory_order_release);
  }
  return fn(mutex);
}

// A lock refused while the eternal options are put in their slots fails
// the preparation instead of answering STS_OK with an option missing; a
// reset counts its coordinate-system change under its own lock.
TEST_F(OptFixture, ARefusedLockWhileEternalOptionsArePlacedFailsThePreparation) {
  {
    CmdOptHandler h;
    ScriptedOptionFactory factory(log, {{"a", OK}, {"b", OK}});
    factory.onSetParameter = [&](const std::string& name) {
      if (name == "a") t_refuseNextLock = EINVAL;  // the lock that places a
      return OK;
    };
    AxisLike axis;
    ASSERT_EQ(h.init(&factory, &axis), OK);
    EXPECT_EQ(h.prepareAllEternalCmdOptBeforeRunning(), 0xF0110004u);
    // Disarms the refusal in case the preparation did not use it up; otherwise the counter read
    // below would meet it.
    t_refuseNextLock = 0;
    // Read before arming, because the accessor takes the handler's lock itself.
    const kin::COSChangeCounter before = CmdOptHandlerTestAccess::cosCounter(h);
    // A reset that answers STS_OK has counted its change: no second lock
    // that the system could refuse after the options were dropped.
    t_locksBeforeRefusal = 1;
    t_refuseNextLock = EINVAL;
    const CmdResult reset = h.resetAllCmdOptions();
    // The refusal is expected to be still pending here, since the reset should need one lock only.
    // Both values are cleared before the next lock.
    t_refuseNextLock = 0;
    t_locksBeforeRefusal = 0;
    ASSERT_EQ(reset, OK);
    const kin::COSChangeCounter after = CmdOptHandlerTestAccess::cosCounter(h);
    EXPECT_EQ(after.all, before.all + 1);
    EXPECT_EQ(after.pcs, before.pcs + 1);
    EXPECT_EQ(after.mcs, before.mcs + 1);
  }
  EXPECT_EQ(log.live, 0) << "nothing the factory handed out is lost";
}

// A lock that the system refuses fails the operation with ERR_NOK and an
// error trace instead of an exception leaving the interface; the operation
// changes nothing and the handler works on afterwards.
TEST_F(OptFixture, ARefusedLockFailsTheOperationAndChangesNothing) {
  ASSERT_EQ(insert("p", opt("p", 3, 5)), OK);
  // Stays with the test for the whole table; a refused insertOption must not empty this pointer.
  std::unique_ptr<ICmdOption> kept = opt("q", 3, 6);
  TestCmd c;
  const IContainer* data = nullptr;
  TestOptionFactory factory(log);
  AxisLike axis;
  const struct {
    const char* what;
    std::function<CmdResult()> call;
  } cases[] = {
      {"insertOption", [&] { return handler.insertOption("q", kept); }},
      {"removeOption", [&] { return handler.removeOption("p"); }},
      {"removeOptionWithoutExit", [&] { return handler.removeOptionWithoutExit("p"); }},
      {"addToCommand", [&] { return handler.addToCommand(&c); }},
      {"resetAllCmdOptions", [&] { return handler.resetAllCmdOptions(); }},
      {"getDataOfOption", [&] { return handler.getDataOfOption("p", data); }},
      {"getDataOfOption of a kind", [&] { return handler.getDataOfOption("p", data, CmdOptPermType::PermOn); }},
      {"gcTrigger", [&] { return handler.gcTrigger(); }},
      {"init", [&] { return handler.init(&factory, &axis); }},
      {"prepareAllEternalCmdOptBeforeRunning", [&] { return handler.prepareAllEternalCmdOptBeforeRunning(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    log.applied.clear();
    // Armed right before the call and disarmed right after it, so that the checks that follow,
    // which lock the handler too, are not the ones refused.
    t_refuseNextLock = EINVAL;
    const CmdResult r = k.call();
    t_refuseNextLock = 0;
    EXPECT_EQ(r, 0xF0110004u);
    EXPECT_NE(kept, nullptr) << "the option stays with the caller";
    EXPECT_TRUE(log.applied.empty());
    EXPECT_EQ(handler.getCmdOptString(), "p=5");
  }
  // Still the meta of a first application: the refused addToCommand has not marked p as applied,
  // and the refused removals and reset have not touched it.
  EXPECT_EQ(command(), (std::vector<Applied>{{"p=5", 0}})) << "nothing was left locked";
  // The getter answers "nothing" and the void operations change nothing.
  const kin::COSChangeCounter before = CmdOptHandlerTestAccess::cosCounter(handler);
  t_refuseNextLock = EINVAL;
  EXPECT_EQ(handler.getCmdOptString(), "");
  // Armed again because the refusal before it was used up by getCmdOptString.
  t_refuseNextLock = EINVAL;
  handler.increaseCOSVersion(kin::CmdTargetCOS::UNDEF);
  t_refuseNextLock = 0;
  // The operation returns no status, so only the unchanged counter shows that it did nothing.
  EXPECT_EQ(CmdOptHandlerTestAccess::cosCounter(handler).all, before.all);
  EXPECT_NE(CmdOptHandlerTestAccess::inForce(handler, "p"), nullptr) << "nothing was left locked";
}

// The option-string node and the option requests read the handler from their
// own threads while the commands and the object's reset change it: each
// reader sees one whole string and one whole option.
TEST_F(OptFixture, ReadersSeeWholeOptionsBesideCommandsAndResets) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string text = handler.getCmdOptString();
      // Accepts an empty string or "p=" followed by digits only, such as "p=2000". Half of an old
      // string joined to a new one would break this form.
      const bool whole = text.empty() || (text.rfind("p=", 0) == 0 && text.size() > 2 &&
                                          text.find_first_not_of("0123456789", 2) == std::string::npos);
      if (!whole) torn.fetch_add(1);
      const IContainer* data = nullptr;
      // The pointer is compared with null but not followed: the other thread may replace and
      // destroy the option as soon as the call returns.
      if (handler.getDataOfOption("p", data) == OK && data == nullptr) torn.fetch_add(1);
    }
  });
  // Odd values are once options and even ones permanent, so the two kinds take turns under one
  // name. Every third pass also drops the options and frees them while the reader is running.
  for (std::uint64_t i = 1; i <= 2000; ++i) {
    ASSERT_EQ(insert("p", opt("p", i % 2 == 0 ? 3 : 1, i)), OK);
    (void)command();
    if (i % 3 == 0) {
      EXPECT_EQ(handler.resetAllCmdOptions(), OK);
      EXPECT_EQ(handler.gcTrigger(), OK);
    }
  }
  // Has to come before the join, as the reader loops until it sees this flag.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}
