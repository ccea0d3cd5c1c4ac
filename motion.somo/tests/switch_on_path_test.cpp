// The switch-on-path option: its marshalling, the checks of its points, the
// take-over of unfired points by a stacked option, the job's sphere test with
// and without pre-trigger, and the option on a moving kinematics of the
// kernel, whose signal switches in the cycle its path enters the sphere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cmd/signal_cmds.h"
#include "cmdOptionSwitchOnPath_generated.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/variant.h"
#include "kin_kernel_fixture.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/diag_collector.h"
#include "motion/core/job/section_manager.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/rt_signals.h"
#include "switch_on_path/cmd_option_switch_on_path.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "testing/build_path.h"

namespace motion::somo::job {
// One cycle of the job at a given position.
struct SwitchOnPathTestAccess {
  // Forwards one cycle to the job's execute, so that a test can feed a path position by position
  // without a kernel. The job remembers the last position between calls, so the order of the calls
  // and the use of a new job both affect the pre-trigger. It returns 0 for a good cycle, also when
  // a point fires.
  static core::job::JobResult execute(JobObjSwitchOnPath& job, const std::array<double, 3>& pos, double cycleTime) {
    return job.execute(pos, cycleTime);
  }
};
}  // namespace motion::somo::job

namespace {

namespace dl = comm::datalayer;
using motion::somo::SwitchOnPathAction;
using motion::somo::SwitchOnPathMode;
using motion::somo::SwitchOnPathPars;
using motion::somo::SwitchOnPathParsList;
using motion::somo::SwitchOnPathParsListT;
using motion::somo::cmd::CmdOptionSwitchOnPath;
using motion::somo::job::JobObjSwitchOnPath;
using motion::somo::rt_data::RtSignals;
using Vec = std::array<double, 3>;
namespace mc = motion::core;
namespace fb = motion::somo::fbtypes;

// Success of the command and option calls. The job's own calls answer 0 for success, so the two
// must not be mixed up in a comparison.
constexpr std::uint32_t CMD_OK = 0x110000u;

// The signal store over its own data layer; every test of this file uses one.
class SignalStore {
 public:
  SignalStore() {
    // The process id separates test programs running at the same time, the counter separates the
    // stores within one process: the second store of process 4711 uses somo_sop_4711_2.
    static int runs = 0;
    m_base = std::filesystem::path(::testing::TempDir()) /
             ("somo_sop_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
    std::filesystem::create_directories(m_base);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    m_system = std::make_unique<dl::DatalayerSystem>(m_base.string(), options);
    m_system->start(true);
    // The signals are a singleton, so the result is kept in a member for the fixtures to assert
    // on; a constructor cannot use ASSERT itself.
    ok = RtSignals::getInstance().initialize(*m_system->factory());
  }
  // Undoes the constructor backwards: the signals end while the data layer still exists, the
  // system is stopped and destroyed, and its directory goes last.
  ~SignalStore() {
    RtSignals::getInstance().terminate();
    m_system->stop(false);
    m_system.reset();
    std::filesystem::remove_all(m_base);
  }
  // Reads through the singleton, hence static. A refused id marks the test as failed and reads as
  // false.
  static bool isSet(std::uint32_t id) {
    bool set = false;
    EXPECT_TRUE(RtSignals::getInstance().get(id, set, false));
    return set;
  }
  bool ok = false;

 private:
  std::filesystem::path m_base;
  std::unique_ptr<dl::DatalayerSystem> m_system;
};

// Leaves the mode at the default of the parameters. The shared pointer lets a test keep hold of
// the very point the job works on and read its triggered flag afterwards.
std::shared_ptr<SwitchOnPathPars> point(std::uint32_t signal, Vec target, double radius, double preTrigger = 0.0,
                                        SwitchOnPathAction action = SwitchOnPathAction::SET_SIGNAL) {
  auto p = std::make_shared<SwitchOnPathPars>();
  p->signalId = signal;
  p->targetPos = target;
  p->radius = radius;
  p->preTriggerTime = preTrigger;
  p->action = action;
  return p;
}
SwitchOnPathParsList listOf(std::vector<std::shared_ptr<SwitchOnPathPars>> points) {
  return SwitchOnPathParsList(SwitchOnPathParsListT{std::move(points)});
}

dl::Variant optionValue(const char* perm, const std::vector<double>* target, std::uint32_t signal = 3,
                        double radius = 0.5, double preTrigger = 0.0) {
  flatbuffers::FlatBufferBuilder b;
  // A null argument gives a zero offset, which FlatBuffers takes as an absent field; the cases
  // without permType or target rely on it. The string and the vector must be finished before the
  // table is begun.
  const auto p = perm != nullptr ? b.CreateString(perm) : flatbuffers::Offset<flatbuffers::String>();
  const auto t = target != nullptr ? b.CreateVector(*target) : flatbuffers::Offset<flatbuffers::Vector<double>>();
  b.Finish(fb::CreateCmdOptionSwitchOnPath(b, p, fb::SwitchOnPathMode_ENTER_SPHERE, signal,
                                           fb::SwitchOnPathAction_SET_SIGNAL, t, radius, preTrigger));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

class SwitchOnPathUnitTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    ASSERT_TRUE(store.ok);
    // The service works with the fixture's own recorder, so fpTearDown has to release it before
    // the member is destroyed.
    somotest::traceService().use(&trace);
  }
  void fpTearDown() override { somotest::traceService().release(); }
  SignalStore store;
  movtest::TraceRecorder trace;
};

TEST_F(SwitchOnPathUnitTest, APointFiresOnceOnTheSphereAndFromInsideAndNotBeforeTheRadius) {
  struct Case {
    const char* what;
    Vec target;
    double radius;
    std::vector<Vec> path;
    int firesAt;  // index into path, -1 never
  };
  // The exact hit uses numbers without rounding: 1.0 - 0.75 is 0.25, so the limit itself counts as
  // inside. In the row passing by, 0.49 and 0.51 lie on both sides of the target and neither is on
  // it, so the job looks at positions and not at the line between them. In the last row the
  // distances are 1.0, 0.15 and 0.05 against a radius of 0.1; without Z it would fire at index 0.
  const Case cases[] = {
      {"exactly at the radius", {1.0, 0.0, 0.0}, 0.25, {{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {0.75, 0.0, 0.0}}, 2},
      {"radius 0: only an exact hit", {0.5, 0.5, 0.0}, 0.0, {{0.5, 0.4999, 0.0}, {0.5, 0.5, 0.0}}, 1},
      {"radius 0 passed by", {0.5, 0.5, 0.0}, 0.0, {{0.5, 0.49, 0.0}, {0.5, 0.51, 0.0}}, -1},
      {"the path starts inside", {0.0, 0.0, 1.0}, 2.0, {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.5}}, 0},
      {"Z takes part", {0.0, 0.0, 1.0}, 0.1, {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.85}, {0.0, 0.0, 0.95}}, 2},
  };
  // Each case gets a signal of its own, 10 to 14, so a signal left set by an earlier case cannot
  // be taken for a hit.
  std::uint32_t signal = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = point(signal, c.target, c.radius);
    JobObjSwitchOnPath job;
    // The job is given a pointer to this list, so the list stays in scope for the cycles that
    // follow.
    const SwitchOnPathParsList data = listOf({p});
    ASSERT_EQ(job.setJobData(&data), 0u);
    int fired = -1;
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, c.path[i], 0.002), 0u) << "the job never ends the command";
      // Keeps the first index only; the signal stays set in later cycles and would otherwise move
      // the result to the end of the path.
      if (fired < 0 && SignalStore::isSet(signal)) fired = static_cast<int>(i);
    }
    EXPECT_EQ(fired, c.firesAt);
    // The flag is read on the test's own pointer, which shows that the job marks the shared point
    // and not a copy.
    EXPECT_EQ(p->triggered.load(), c.firesAt >= 0);
    if (fired >= 0) {
      // Fired once: a reset signal stays reset while the path stays inside.
      ASSERT_TRUE(RtSignals::getInstance().reset(signal));
      ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, c.path.back(), 0.002), 0u);
      EXPECT_FALSE(SignalStore::isSet(signal));
    }
    ++signal;
  }
}

TEST_F(SwitchOnPathUnitTest, ThePreTriggerExtrapolatesTheLastCycleButNotInTheFirst) {
  // 0.001 per cycle towards the target, 0.002 s cycles, 0.01 s ahead: five
  // cycles, so the point fires when the current position is within radius
  // + 0.005 of the target.
  const double radius = 0.0025;
  const auto p = point(20, {1.0, 0.0, 0.0}, radius, 0.01);
  JobObjSwitchOnPath job;
  const SwitchOnPathParsList data = listOf({p});
  ASSERT_EQ(job.setJobData(&data), 0u);
  int firedAt = -1;
  // The bound lets the path run to x = 1.9, well past the target, so a point that does not fire
  // ends the loop with -1. The limit of 0.0075 lies midway between the distances 0.008 and 0.007
  // of neighbouring cycles, so rounding cannot shift the result.
  for (int i = 0; i <= 1000 && firedAt < 0; ++i) {
    ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.9 + 0.001 * i, 0.0, 0.0}, 0.002), 0u);
    if (SignalStore::isSet(20)) firedAt = i;
  }
  // At i = 93 the position is 0.007 from the target, within 0.0025 + 0.005;
  // at i = 92 it is 0.008.
  EXPECT_EQ(firedAt, 93);

  // The first cycle of a job does not extrapolate: from the remembered zero
  // position the jump to x = 1 would predict x = 6, the target.
  const auto q = point(21, {6.0, 0.0, 0.0}, radius, 0.01);
  // A new job is needed, because the first one already remembers a position and would extrapolate
  // at once.
  JobObjSwitchOnPath fresh;
  const SwitchOnPathParsList second = listOf({q});
  ASSERT_EQ(fresh.setJobData(&second), 0u);
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(fresh, {1.0, 0.0, 0.0}, 0.002), 0u);
  EXPECT_FALSE(SignalStore::isSet(21));
  // Standing still predicts standing still.
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(fresh, {1.0, 0.0, 0.0}, 0.002), 0u);
  EXPECT_FALSE(SignalStore::isSet(21));
  // Without a cycle time nothing is extrapolated and nothing divides by zero.
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(fresh, {5.0, 0.0, 0.0}, 0.0), 0u);
  EXPECT_FALSE(SignalStore::isSet(21));
}

// Why the check refuses a radius or pre-trigger time that is not a number:
// taken as it stands, such a point compares false with every distance and
// never fires, while the option was accepted. And why a cycle time of zero
// does not extrapolate: the number of cycles ahead would divide by zero.
TEST_F(SwitchOnPathUnitTest, RefusedValuesWouldNeverFireAndAZeroCycleTimeWouldDivideByZero) {
  struct Case {
    const char* what;
    double radius;
    double preTrigger;
    const char* message;
  };
  const Case cases[] = {
      {"radius", std::nan(""), 0.0, "invalid 'radius': should be >= 0"},
      {"pre-trigger time", 0.1, std::nan(""), "invalid 'preTriggerTime': should be >= 0"},
  };
  std::uint32_t signal = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = point(signal, {1.0, 0.0, 0.0}, c.radius, c.preTrigger);
    JobObjSwitchOnPath job;
    const SwitchOnPathParsList data = listOf({p});
    // setJobData accepts the bad values; refusing them is left to checkParameter, which is called
    // further down on the same list.
    ASSERT_EQ(job.setJobData(&data), 0u);
    // Away from the target first: the first cycle does not extrapolate.
    ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.0, 0.0, 0.0}, 0.002), 0u);
    // The position is the target itself, so the distance would be 0 and only the NaN can keep the
    // point from firing. Three cycles also cover standing still after the jump.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {1.0, 0.0, 0.0}, 0.002), 0u);
    EXPECT_FALSE(SignalStore::isSet(signal)) << "on the target, never fired";
    // Cleared so that the message found next must come from checkParameter and not from the cycles
    // before.
    trace.clear();
    EXPECT_EQ(job.checkParameter(&data, nullptr), 0xF0000016u);
    EXPECT_TRUE(trace.contains(c.message));
    ++signal;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  // volatile keeps the compiler from working out the division at build time, which would raise no
  // flag to look at.
  volatile double cycleTime = 0.0;
  volatile double ahead = 0.01 / cycleTime;
  (void)ahead;
  EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  // Clears the flag that was raised on purpose, so it does not remain for the job's cycles and the
  // end of the test.
  std::feclearexcept(FE_ALL_EXCEPT);
  const auto q = point(signal, {1.0, 0.0, 0.0}, 0.1, 0.01);
  JobObjSwitchOnPath job;
  const SwitchOnPathParsList data = listOf({q});
  ASSERT_EQ(job.setJobData(&data), 0u);
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.0, 0.0, 0.0}, 0.0), 0u);
  // 0.95 is 0.05 from the target and inside the radius of 0.1. This is the second cycle, so it is
  // the cycle time of zero and not the rule for the first cycle that stops the extrapolation.
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.95, 0.0, 0.0}, 0.0), 0u);
  EXPECT_TRUE(SignalStore::isSet(signal)) << "the current position decides";
}

TEST_F(SwitchOnPathUnitTest, ResetActionAndSeveralPointsEachFireInTheirOwnCycle) {
  // The signal has to be set beforehand, or the reset could not be told from doing nothing.
  ASSERT_TRUE(RtSignals::getInstance().set(30));
  const auto reset = point(30, {0.1, 0.0, 0.0}, 0.01, 0.0, SwitchOnPathAction::RESET_SIGNAL);
  const auto set = point(31, {0.2, 0.0, 0.0}, 0.01);
  JobObjSwitchOnPath job;
  // The list holds the points in the opposite order to the path, so firing must follow the
  // position and not the place in the list.
  const SwitchOnPathParsList data = listOf({set, reset});
  ASSERT_EQ(job.setJobData(&data), 0u);
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.1, 0.0, 0.0}, 0.002), 0u);
  EXPECT_FALSE(SignalStore::isSet(30));
  EXPECT_FALSE(SignalStore::isSet(31));
  // 0.195 is 0.005 from the second target and inside 0.01; in the cycle before, the distance was
  // 0.1.
  ASSERT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(job, {0.195, 0.0, 0.0}, 0.002), 0u);
  EXPECT_TRUE(SignalStore::isSet(31));

  // A point the store refuses fails the cycle and stays in the list.
  auto bad = point(31, {0.0, 0.0, 0.0}, 1.0);
  // 100 is the first id past the range 0 to 99. It is handed to the job without checkParameter, so
  // the refusal comes only when the point fires.
  bad->signalId = 100;
  JobObjSwitchOnPath failing;
  const SwitchOnPathParsList badData = listOf({bad});
  ASSERT_EQ(failing.setJobData(&badData), 0u);
  EXPECT_EQ(motion::somo::job::SwitchOnPathTestAccess::execute(failing, {0.0, 0.0, 0.0}, 0.002), 0xF0000004u);
  EXPECT_TRUE(trace.contains("signal action failed"));
}

// Option, data type and job each trace under their own source file, as a
// journal reader finds them.
TEST_F(SwitchOnPathUnitTest, OptionDataTypeAndJobTraceUnderTheirOwnSourceFiles) {
  // Gives the source file of the first line with exactly this text. A missing line gives a
  // readable placeholder, which then fails the comparison with a clear message.
  auto fileOf = [this](const std::string& text) {
    for (const auto& l : trace.lines()) {
      if (l.text == text) return l.file;
    }
    return std::string("(no such line)");
  };
  mc::IContainer* out = nullptr;
  mc::cmd::CmdOptPermType perm{};
  mc::DiagCollector diag;
  EXPECT_NE(CmdOptionSwitchOnPath::onMarshall(nullptr, out, perm, diag), CMD_OK);
  dl::Variant text;
  text.setValue(std::string("x"));
  EXPECT_NE(CmdOptionSwitchOnPath::onMarshall(&text, out, perm, diag), CMD_OK);
  mc::job::JobDataIDMgr ids;
  motion::somo::registerOptionSwitchOnPathDataTypes(ids);
  // The second registration is intended: it produces the "already registered" line expected below.
  motion::somo::registerOptionSwitchOnPathDataTypes(ids);
  JobObjSwitchOnPath job;
  EXPECT_EQ(job.setJobData(nullptr), 0xF0000016u);
  struct Case {
    std::string text;
    const char* file;
  };
  const Case cases[] = {
      {"Invalid flatBufferData", "cmd_option_switch_on_path"},
      {"flatBufferData type(12) != FLATBUFFERS", "cmd_option_switch_on_path"},
      {"CmdOptionSwitchOnPathPars was already registered", "job_data_switch_on_path"},
      {"Invalid jobData", "job_obj_switch_on_path"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileOf(c.text), c.file) << c.text;
}

TEST_F(SwitchOnPathUnitTest, CheckParameterRefusesEachInvalidField) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing. Each one spoils a
    // single field of a valid point, so the refusal can only come from that field.
    void (*spoil)(SwitchOnPathPars&);
    const char* message;
  };
  const Case cases[] = {
      {"signal 100", [](SwitchOnPathPars& p) { p.signalId = 100; }, "invalid 'signalId': should be in range [0..99]"},
      {"mode 1", [](SwitchOnPathPars& p) { p.mode = static_cast<SwitchOnPathMode>(1); },
       "invalid 'mode': only ENTER_SPHERE is currently supported"},
      {"action 2", [](SwitchOnPathPars& p) { p.action = static_cast<SwitchOnPathAction>(2); },
       "invalid 'action': should be SET_SIGNAL or RESET_SIGNAL"},
      {"negative radius", [](SwitchOnPathPars& p) { p.radius = -0.1; }, "invalid 'radius': should be >= 0"},
      {"NaN radius", [](SwitchOnPathPars& p) { p.radius = std::nan(""); }, "invalid 'radius': should be >= 0"},
      {"negative pre-trigger", [](SwitchOnPathPars& p) { p.preTriggerTime = -1e-3; },
       "invalid 'preTriggerTime': should be >= 0"},
  };
  JobObjSwitchOnPath job;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two radius cases share their message, as a line left from the first would let the second
    // pass.
    trace.clear();
    const auto good = point(1, {0, 0, 0}, 0.1);
    const auto spoilt = point(2, {0, 0, 0}, 0.1);
    c.spoil(*spoilt);
    // The invalid point after a valid one is still found.
    const SwitchOnPathParsList data = listOf({good, spoilt});
    EXPECT_EQ(job.checkParameter(&data, nullptr), 0xF0000016u);
    EXPECT_TRUE(trace.contains(c.message)) << trace.lines().size();
  }
  const SwitchOnPathParsList empty = listOf({});
  // A missing or empty list has a code of its own, 0xF0000004, different from the 0xF0000016 of a
  // bad field.
  EXPECT_EQ(job.checkParameter(&empty, nullptr), 0xF0000004u);
  EXPECT_EQ(job.checkParameter(nullptr, nullptr), 0xF0000004u);
  // The accepted limits together: the highest id 99, radius 0 and pre-trigger time 0.
  const SwitchOnPathParsList fine = listOf({point(99, {1, 2, 3}, 0.0, 0.0, SwitchOnPathAction::RESET_SIGNAL)});
  EXPECT_EQ(job.checkParameter(&fine, nullptr), 0u);
}

TEST_F(SwitchOnPathUnitTest, MarshallingNeedsThreeTargetValuesUnlessThePermanenceIsPermOff) {
  const std::vector<double> three{1, 2, 3}, two{1, 2}, four{1, 2, 3, 4};
  dl::Variant number;
  number.setValue(std::int32_t{3});
  struct Case {
    const char* what;
    dl::Variant value;
    std::uint32_t result;
    const char* message;
  };
  // PermOff passes without a target and even with two values, while the other permanences need
  // exactly three. The names are compared with their letter case, so "permOn" is refused.
  const Case cases[] = {
      {"Once with a target", optionValue("Once", &three), CMD_OK, nullptr},
      {"PermOn with a target", optionValue("PermOn", &three), CMD_OK, nullptr},
      {"PermOff without a target", optionValue("PermOff", nullptr), CMD_OK, nullptr},
      {"PermOff with a wrong target", optionValue("PermOff", &two), CMD_OK, nullptr},
      {"Once without a target", optionValue("Once", nullptr), 0xF0110011u, "cmdDataIn->targetPosition==nullptr"},
      {"two values", optionValue("PermOn", &two), 0xF011000Fu, "cmdDataIn->targetPosition()->size() != "},
      {"four values", optionValue("Once", &four), 0xF011000Fu, "cmdDataIn->targetPosition()->size() != "},
      {"other letter case", optionValue("permOn", &three), 0xF011000Fu, "Invalid permType(permOn)"},
      {"no permType", optionValue(nullptr, &three), 0xF011000Fu, "cmdDataIn->permType==nullptr"},
      {"not a table", number, 0xF011000Fu, ") != FLATBUFFERS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    mc::DiagCollector diag;
    mc::IContainer* out = nullptr;
    auto perm = mc::cmd::CmdOptPermType::Once;
    EXPECT_EQ(CmdOptionSwitchOnPath::onMarshall(&c.value, out, perm, diag), c.result);
    // The caller owns the container that onMarshall hands out; after a refusal the pointer is null
    // and there is nothing to free.
    std::unique_ptr<mc::IContainer> owned(out);
    EXPECT_EQ(out != nullptr, c.result == CMD_OK);
    if (c.message != nullptr) {
      bool found = false;
      for (const auto& l : trace.lines()) found = found || l.text.find(c.message) != std::string::npos;
      EXPECT_TRUE(found) << c.message;
    }
    // The code 0xF011000F is shared with a bad permType and a value that is no table, and those
    // give no diagnosis. The word "values" in the case's name picks out the wrong sizes, so
    // renaming such a case changes what is expected of it.
    const bool sizeFault = c.result == 0xF011000Fu && std::string(c.what).find("values") != std::string::npos;
    ASSERT_EQ(diag.getAllDiag().size(), sizeFault ? 1u : 0u);
    if (sizeFault) {
      EXPECT_EQ(diag.getAllDiag()[0].detailedCode, 0x0C570101u);
      EXPECT_NE(diag.getAllDiag()[0].text.find("require 3 double values"), std::string::npos);
    }
  }
  mc::IContainer* out = nullptr;
  auto perm = mc::cmd::CmdOptPermType::Once;
  // The target is valid here, so the zeros expected below show that PermOff leaves it out on
  // purpose and not because it was unusable.
  const dl::Variant off = optionValue("PermOff", &three);
  mc::DiagCollector diag;
  ASSERT_EQ(CmdOptionSwitchOnPath::onMarshall(&off, out, perm, diag), CMD_OK);
  std::unique_ptr<mc::IContainer> owned(out);
  EXPECT_EQ(perm, mc::cmd::CmdOptPermType::PermOff);
  // The cast pointer is only borrowed from the container, which owned keeps alive to the end of
  // the test.
  const auto* list = mc::containerCast<SwitchOnPathParsList>(out);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->get().points.size(), 1u);
  EXPECT_EQ(list->get().points[0]->targetPos, (Vec{0, 0, 0})) << "PermOff ignores the target";
  EXPECT_FALSE(list->get().points[0]->triggered.load());
}

// The option handler's answer for the active option, as the kernel gives it.
class ActiveOption : public mc::cmd::ICmdOptHandler {
 public:
  mc::cmd::CmdResult insertOption(const std::string&, std::unique_ptr<mc::cmd::ICmdOption>&) override {
    return CMD_OK;
  }
  mc::cmd::CmdResult removeOption(const std::string&) override { return CMD_OK; }
  mc::cmd::CmdResult getDataOfOption(const std::string& name, const mc::IContainer*& data) override {
    // Hands on to the overload below, so both record the name and give the same answer whatever
    // the permanence.
    return getDataOfOption(name, data, mc::cmd::CmdOptPermType::PermOn);
  }
  void increaseCOSVersion(mc::cmd::kin::CmdTargetCOS) override {}
  std::string getCmdOptString() const override { return ""; }
  mc::cmd::CmdResult addToCommand(mc::cmd::ICmd*) override { return CMD_OK; }
  mc::cmd::CmdResult resetAllCmdOptions() override { return CMD_OK; }
  mc::cmd::CmdResult getDataOfOption(const std::string& name, const mc::IContainer*& data,
                                     mc::cmd::CmdOptPermType) override {
    asked = name;
    // The data is handed out even when the answer is an error. An option that looked at the
    // pointer and not at the code would wrongly take points over in the "nothing active" case.
    data = active;
    return answer;
  }
  mc::cmd::CmdResult init(mc::cmd::IGenericCmdOptionFactory*, mc::IObj*) override { return CMD_OK; }
  mc::cmd::CmdResult gcTrigger() override { return CMD_OK; }
  mc::cmd::CmdResult prepareAllEternalCmdOptBeforeRunning() override { return CMD_OK; }
  mc::cmd::CmdResult removeOptionWithoutExit(const std::string&) override { return CMD_OK; }

  // Only borrowed: the list belongs to the test and must outlive the call.
  const mc::IContainer* active = nullptr;
  mc::cmd::CmdResult answer = 0xF011001Fu;  // not active
  std::string asked;
};

TEST_F(SwitchOnPathUnitTest, AStackedOptionPutsItsPointFirstAndTakesOverOnlyUnfiredPoints) {
  const auto fired = point(1, {1, 0, 0}, 0.1);
  // Marked by hand, as if the job had already fired it; signal 1 must therefore be absent from
  // every expected list.
  fired->triggered = true;
  const auto waiting = point(2, {2, 0, 0}, 0.1);
  const auto alsoWaiting = point(3, {3, 0, 0}, 0.1);
  const SwitchOnPathParsList activeList = listOf({fired, waiting, alsoWaiting});
  const mc::dia::CmdSourceInfo source{};
  CmdOptionSwitchOnPath option;

  struct Case {
    const char* what;
    mc::cmd::CmdOptPermType perm;
    mc::cmd::CmdResult answer;
    std::vector<std::uint32_t> signals;  // of the new list, in order
  };
  // The option's own point 9 comes first, then the unfired 2 and 3 in their old order. For PermOff
  // the handler offers the same list with the same answer, and still only 9 may remain.
  const Case cases[] = {
      {"PermOn over an active option", mc::cmd::CmdOptPermType::PermOn, CMD_OK, {9, 2, 3}},
      {"Once over an active option", mc::cmd::CmdOptPermType::Once, CMD_OK, {9, 2, 3}},
      {"PermOff takes nothing", mc::cmd::CmdOptPermType::PermOff, CMD_OK, {9}},
      {"nothing active", mc::cmd::CmdOptPermType::PermOn, 0xF011001Fu, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActiveOption handler;
    handler.active = &activeList;
    handler.answer = c.answer;
    // Built anew for each case, because the call adds the taken over points to this very list.
    SwitchOnPathParsList fresh = listOf({point(9, {0, 0, 0}, 0.1)});
    mc::IContainer* data = &fresh;
    auto perm = c.perm;
    EXPECT_EQ(option.prepareStackableCmdOption(nullptr, &handler, data, perm, source), CMD_OK);
    EXPECT_EQ(handler.asked, "SwitchOnPath");
    std::vector<std::uint32_t> got;
    for (const auto& p : fresh.get().points) got.push_back(p->signalId);
    EXPECT_EQ(got, c.signals);
    if (got.size() == 3) {
      // Sharing means one triggered flag for both lists, so a point that fires through one of them
      // counts as fired in the other.
      EXPECT_EQ(fresh.get().points[1], waiting) << "taken over points are shared, not copied";
    }
  }

  // Refusals: a wrong container, an empty list, a handler failure, active data of another type.
  ActiveOption handler;
  auto perm = mc::cmd::CmdOptPermType::PermOn;
  SwitchOnPathParsList empty = listOf({});
  mc::IContainer* data = &empty;
  EXPECT_EQ(option.prepareStackableCmdOption(nullptr, &handler, data, perm, source), 0xF0110004u);
  mc::IContainer* none = nullptr;
  // No container at all has a different code from an empty list, and it also leaves a trace line.
  EXPECT_EQ(option.prepareStackableCmdOption(nullptr, &handler, none, perm, source), 0xF011001Du);
  EXPECT_TRUE(trace.contains("Invalid cmdOptValues"));
  SwitchOnPathParsList fresh = listOf({point(9, {0, 0, 0}, 0.1)});
  data = &fresh;
  // Only 0xF011001F counts as nothing active; another error of the handler is passed on unchanged.
  handler.answer = 0xF0110001u;
  EXPECT_EQ(option.prepareStackableCmdOption(nullptr, &handler, data, perm, source), 0xF0110001u);
  handler.answer = CMD_OK;
  // The handler now answers with success but with parameters of another command, so the type of
  // the container has to be checked before its points are used.
  const motion::somo::CmdOptionSetSignalPars other{};
  handler.active = &other;
  EXPECT_EQ(option.prepareStackableCmdOption(nullptr, &handler, data, perm, source), 0xF0110004u);
  EXPECT_EQ(fresh.get().points.size(), 1u) << "nothing taken over from foreign data";
}

// ---- on a moving kinematics of the kernel ---------------------------------

// The handle the option registers through.
class OptionExt : public mc::IMotionExt {
 public:
  // Keeps both pointers without owning them, so the environment's factory and the option factory
  // must outlive this object.
  OptionExt(mc::IObjFactory* f, mc::cmd::IGenericCmdOptionFactory* o) : factory(f), options(o) {}
  // The kernel's sections, which the extension's jobs find through it.
  mc::job::SectionManager* getSectionMgr() const override { return mc::job::SectionManager::getMgr(); }
  void* getJobDataMgr() const override { return nullptr; }
  mc::IObjFactory* getObjFactory() const override { return factory; }
  mc::cmd::IGenericCmdFactory* getGenericCmdFactory() const override { return nullptr; }
  mc::cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override { return options; }
  mc::obj_manager::IObjectManager* getObjManager() const override { return nullptr; }
  mc::cfg::IExtCfgMgr* getExtCfgMgr() const override { return nullptr; }
  mc::data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  mc::data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return nullptr; }
  mc::SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  mc::MotionResult init(mc::ISystem*) override { return 0x100000u; }
  mc::IObjFactory* factory;
  mc::cmd::IGenericCmdOptionFactory* options;
};

// Puts the option on a real kinematics of the kernel. The set-up goes from the kernel environment
// through the option factory and the extension handle to the option handler, each step using the
// one before. The tear-down unregisters the option while these still exist.
class SwitchOnPathKinTest : public kernel_e2e::KinKernelFixture {
 protected:
  void fpSetUp() override {
    ASSERT_TRUE(store.ok);
    KinKernelFixture::fpSetUp();
    // An ASSERT in the base set-up leaves only that function, so it has to be asked for here
    // before env and kin are used.
    if (HasFatalFailure()) return;
    somotest::traceService().use(&trace);
    mc::cmd::IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(mc::CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const mc::cmd::CmdTypeID&, const std::string&, bool) { return CMD_OK; }, f),
              CMD_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), CMD_OK);
    // The kernel keeps the unit helper with its helpers.
    const mc::IAmCreatable* helper = nullptr;
    // Asks first and registers only when the helper is not there, so a second one is not added.
    if (env.factory()->getConstObj("motion::core::UnitHelperT", mc::ObjFactoryType::HELPER, helper) != 0x150000u) {
      std::unique_ptr<mc::IAmCreatable> h = std::make_unique<mc::UnitHelperT>();
      ASSERT_EQ(env.factory()->registerObj(h, mc::ObjFactoryType::HELPER), 0x150000u);
    }
    ext = std::make_unique<OptionExt>(env.factory(), options.get());
    // The handle is set before the registration, and the option is registered before the handler
    // is initialized with the factory that holds it. prepareForRunning comes last.
    motion::somo::ExtDepMgr::getInstance().setMotionExtIF(ext.get());
    ASSERT_EQ(CmdOptionSwitchOnPath::registerCmdOption(*ext, testing_support::buildPath(SIGNALS_BFBS_DIR "/")), CMD_OK) << trace.lines().size();
    ASSERT_EQ(kin->getCmdOptHandler()->init(options.get(), kin), CMD_OK);
    ASSERT_EQ(kin->prepareForRunning(), kernel_e2e::OK);
  }
  void fpTearDown() override {
    // ext is still null when the set-up stopped early. Otherwise the option is unregistered while
    // the handle is alive, and the manager forgets the pointer before the member is destroyed.
    if (ext) (void)CmdOptionSwitchOnPath::unregisterCmdOption(*ext);
    motion::somo::ExtDepMgr::getInstance().setMotionExtIF(nullptr);
    somotest::traceService().release();
    KinKernelFixture::fpTearDown();
  }
  // The kernel's way of taking an option from a client: create, stack,
  // permanence, parameters, into the kinematics' option handler.
  void giveOption(mc::cmd::CmdOptPermType perm, std::shared_ptr<SwitchOnPathPars> p) {
    mc::cmd::ICmdOption* raw = nullptr;
    std::string error;
    ASSERT_EQ(options->createCmdOption(CmdOptionSwitchOnPath::getCmdId(mc::ObjectType::Kinematics), raw, error),
              CMD_OK)
        << error;
    // The factory returns a bare pointer; from here on it is owned, so a failing ASSERT below does
    // not leak it.
    std::unique_ptr<mc::cmd::ICmdOption> option(raw);
    SwitchOnPathParsList values = listOf({std::move(p)});
    mc::IContainer* data = &values;
    // Stacking belongs to CmdOption and not to the interface the factory returns, hence the cast
    // and its check.
    auto* stackable = dynamic_cast<mc::cmd::CmdOption*>(raw);
    ASSERT_NE(stackable, nullptr);
    // Must come before setParameter: it adds the unfired points of the active option to values,
    // and setParameter then passes the complete list on.
    ASSERT_EQ(stackable->prepareStackableCmdOption(kin, kin->getCmdOptHandler(), data, perm, src), CMD_OK);
    ASSERT_EQ(option->setDuration(perm), CMD_OK);
    ASSERT_EQ(option->setParameter(data, kin, kin->getDiagnosis()), CMD_OK);
    ASSERT_EQ(kin->getCmdOptHandler()->insertOption("SwitchOnPath", option), CMD_OK);
  }
  // Takes x, y and z from the sixteen values of the interpolated position. The test compares them
  // with targets in SI units, while the option gets its own converted.
  Vec kinPos() const {
    const std::array<double, 16> p = kin->getData()->getIpoPos();
    return {p[0], p[1], p[2]};
  }
  static double dist(const Vec& a, const Vec& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

  SignalStore store;
  movtest::TraceRecorder trace;
  std::unique_ptr<mc::cmd::IGenericCmdOptionFactory> options;
  std::unique_ptr<OptionExt> ext;
};

TEST_F(SwitchOnPathKinTest, TheSignalsSwitchInTheCycleThePathEntersEachSphere) {
  powerAndEnable();
  // Two points on the way to x = 0.02; the second option takes the first over.
  const Vec first{0.006, 0.0, 0.0};
  const Vec second{0.014, 0.0, 0.0};
  const double radius = 0.001;
  // The option takes its values in the kinematics' position unit.
  const mc::Unit unit = kin->getKinCfg()->getUnitCfg()->getUnit(mc::UnitValueType::POSITION);
  // The result starts as the SI value, and a failing conversion is reported by the EXPECT, so it
  // cannot pass unnoticed as a plain copy.
  auto inUnit = [unit](double si) {
    double v = si;
    EXPECT_TRUE(mc::UnitHelper::convertFromSI(mc::UNIT_OBJ_LINEAR, mc::UnitValueType::POSITION, si, unit, v));
    return v;
  };
  EXPECT_NE(inUnit(1.0), 1.0) << "the kinematics works in another unit, so the conversion shows";
  giveOption(mc::cmd::CmdOptPermType::PermOn, point(40, {inUnit(first[0]), 0.0, 0.0}, inUnit(radius)));
  // The second option replaces the first under the same name, so signal 40 can switch only if its
  // point was taken over.
  giveOption(mc::cmd::CmdOptPermType::PermOn, point(41, {inUnit(second[0]), 0.0, 0.0}, inUnit(radius)));

  mc::cmd::kin::KinCmdMoveDataT r;
  for (double& v : r.targetPos) v = 0.0;
  r.targetPos[0] = 0.02;
  r.targetPos[1] = 0.0;
  r.targetPos[2] = 0.0;
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(mc::cmd::kin::CmdTargetCOS::PCS));
  r.lim = mc::cmd::DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
  const mc::cmd::kin::KinCmdMoveDatum datum(r);
  const std::uint64_t id = addKin(mc::cmd::kin::KinCmdType::MOVE_ABS, &datum);
  // An id of 0 means the command was not accepted, and waiting for its state would be pointless.
  ASSERT_NE(id, 0u);
  bool inFirst = false;
  bool inSecond = false;
  int cycles = 0;
  // The limit ends the test when the move does not finish; the state is then checked after the
  // loop.
  for (; cycles < 5000 && kin->getCmdState(id) != mc::cmd::CmdState::DONE; ++cycles) {
    kinCycle();
    const Vec p = kinPos();
    // Once true it stays true, like the signal, which is not reset when the path leaves the
    // sphere. The spheres cover x from 0.005 to 0.007 and from 0.013 to 0.015, so there are cycles
    // in which only the first signal is set.
    inFirst = inFirst || dist(p, first) <= radius;
    inSecond = inSecond || dist(p, second) <= radius;
    // The job runs at the end of the cycle on this cycle's position.
    EXPECT_EQ(SignalStore::isSet(40), inFirst) << "cycle " << cycles << " at " << p[0];
    EXPECT_EQ(SignalStore::isSet(41), inSecond) << "cycle " << cycles << " at " << p[0];
    // Stops at the first wrong cycle, as the same mismatch would otherwise be reported for each
    // one after it.
    if (HasFailure()) break;
  }
  EXPECT_EQ(kin->getCmdState(id), mc::cmd::CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_TRUE(inFirst);
  EXPECT_TRUE(inSecond);
  // Makes sure the move was spread over many positions; with a few large steps, comparing cycle by
  // cycle would prove little.
  EXPECT_GT(cycles, 50);
}

}  // namespace
