// Transformation runs of a kinematics command whose lists hold jobs in a few
// sections only: the jobs that run and the pose must be those of a run that
// walks every section, and a job added later must run from then on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kin_fixture.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/state/obj_stm_kin.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using statemachine::PlcOpenCmdGroup;

namespace {

// A command with just the overrides it needs to be built; the tests call its trafo run methods
// directly, so execute has no work to do.
class RangeKinCmd : public KinCmd {
 public:
  RangeKinCmd() : KinCmd(KinCmdType::MOVE_ABS, true) {}
  CmdResult execute() override { return STS_OK; }
  PlcOpenCmdGroup getPlcOpenCmdType() const override { return PlcOpenCmdGroup::MOTION; }
};

// Lists the sections of one transformation list as pointers to the library's static section
// objects, so nothing is owned or copied. Any other list type gives an empty vector, which
// addJobsToJoblist below turns into JOB_E_NO_JOBS_FOR_LIST.
std::vector<const job::IJobSection*> sectionsOf(job::JobListTypes type) {
  using F = job::FwdTrafoSectionNameList;
  using B = job::BwdTrafoSectionNameList;
  using F2 = job::FwdTrafo2SectionNameList;
  using B2 = job::BwdTrafo2SectionNameList;
  switch (type) {
    case job::JOBLIST_FWD_TRAFO:
      return {&F::g_inputACS, &F::g_ACStoMCS, &F::g_ACStoMCSOri, &F::g_ACStoMCSAdd,
              &F::g_MCStoTCP, &F::g_TCPtoPCS, &F::g_moduloPCS,   &F::g_outputPCS};
    case job::JOBLIST_BWD_TRAFO:
      return {&B::g_inputPCS,    &B::g_PCStoTCP, &B::g_TCPtoMCS,   &B::g_MCStoACSAdd,
              &B::g_MCStoACSOri, &B::g_MCStoACS, &B::g_moduloACS, &B::g_outputACS};
    case job::JOBLIST_FWD_TRAFO2:
      return {&F2::g_inputTCP, &F2::g_TCPtoMCSF, &F2::g_MCSFtoWCS, &F2::g_WCStoCCS, &F2::g_outputCCS};
    case job::JOBLIST_BWD_TRAFO2:
      return {&B2::g_inputCCS, &B2::g_CCStoWCS, &B2::g_WCStoMCSF, &B2::g_MCSFtoTCP, &B2::g_outputTCP};
    default:
      return {};
  }
}

// The number of the list type goes in front, as in 6:FWD_TRAFO_ACS_TO_MCS_ADD. A label in the
// layouts of the first test must match this text exactly, or no job is filed for it.
std::string label(job::JobListTypes type, const job::IJobSection& section) {
  return std::to_string(static_cast<int>(type)) + ":" + section.name;
}

// Files a job in each section of the four transformation lists that
// 'wanted' names (all of them when 'wanted' is null); each job logs its
// label and adds 1 to x. Keeps the lists to file more jobs later.
struct RecorderState {
  // Not owned: the set has to live at least as long as jobs are being filed from it. An empty set
  // files no job at all, unlike null.
  const std::set<std::string>* wanted = nullptr;
  std::vector<std::string> log;
  std::vector<std::pair<job::IJobList*, job::JobListTypes>> lists;
};

class SparseRecorder : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "test::SparseTrafoRecorder";
  explicit SparseRecorder(RecorderState* state = nullptr) : m_state(state) {}
  // The copy shares the state pointer of the registered prototype, so whichever instance files the
  // jobs, they log into the one RecorderState of the test.
  SparseRecorder* createNew() const override { return new SparseRecorder(m_state); }
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    const std::vector<const job::IJobSection*> sections = sectionsOf(type);
    if (sections.empty()) {
      return job::JOB_E_NO_JOBS_FOR_LIST;
    }
    m_state->lists.emplace_back(list, type);
    for (const job::IJobSection* section : sections) {
      const std::string text = label(type, *section);
      if (m_state->wanted == nullptr || m_state->wanted->count(text) != 0) {
        file(m_state, list, text, section->id);
      }
    }
    return 0;
  }

  // Static and with a free text, so a test can file a job into a list it has kept. The job holds
  // its own copy of the text but a bare pointer to the state, which must outlive the use of the
  // list.
  static void file(RecorderState* state, job::IJobList* list, const std::string& text, unsigned int sectId) {
    list->addJob(
        [state, text](const job::JobListContext& context) -> job::JobResult {
          state->log.push_back(text);
          // The pose is changed in place through the job context, so x counts the jobs run:
          // starting at 10.0, three jobs give 13.0.
          static_cast<job::KinematicsPosDatum*>(context.inOut)->getRef().pos.x() += 1.0;
          return job::JOB_OK;
        },
        "sparse", sectId);
  }

 private:
  RecorderState* m_state;
};

struct Pair {
  bool backward;
  CoordSys from;
  CoordSys to;
};

constexpr Pair kPairs[] = {
    {true, CoordSys::PCS, CoordSys::ACS},  {true, CoordSys::PCS, CoordSys::WCS},
    {true, CoordSys::MCS, CoordSys::ACS},  {true, CoordSys::CCS, CoordSys::WCS},
    {true, CoordSys::WCS, CoordSys::ACS},  {false, CoordSys::ACS, CoordSys::PCS},
    {false, CoordSys::ACS, CoordSys::WCS}, {false, CoordSys::ACS, CoordSys::MCS},
    {false, CoordSys::MCS, CoordSys::WCS}, {false, CoordSys::WCS, CoordSys::CCS},
    {false, CoordSys::WCS, CoordSys::PCS},
};

std::string nameOf(const Pair& p) {
  return std::string(p.backward ? "bwd " : "fwd ") + coordSysToString(p.from) + "->" + coordSysToString(p.to);
}

// Compares representations, since == takes -0.0 and 0.0 as equal and a NaN as different from
// itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class KinCmdTrafoRangesTest : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void fpSetUp() override {
    TracedTest::SetUp();
    std::unique_ptr<IAmCreatable> recorder = std::make_unique<SparseRecorder>(&m_state);
    m_env.factory()->registerObj(recorder, ObjFactoryType::JOB_OBJECT);
  }
  void fpTearDown() override { TracedTest::TearDown(); }
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  std::unique_ptr<RangeKinCmd> makeCmd(const std::set<std::string>* wanted) {
    // The filter and the emptied lists have to be in place before the recorder is attached and the
    // command initialised, because addJobsToJoblist uses both.
    m_state.wanted = wanted;
    m_state.lists.clear();
    auto cmd = std::make_unique<RangeKinCmd>();
    EXPECT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    IAmCreatable* created = nullptr;
    m_env.factory()->createObj(SparseRecorder::ID, ObjFactoryType::JOB_OBJECT, created);
    cmd->addJob(dynamic_cast<job::IJobObject*>(created));
    EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    return cmd;
  }

  std::uint32_t run(RangeKinCmd& cmd, const Pair& p, const KinPose& in, KinPose& out) {
    m_state.log.clear();
    return p.backward ? cmd.runBwdTrafoJobList(in, out, p.from, p.to) : cmd.runFwdTrafoJobList(in, out, p.from, p.to);
  }

  // A pose that shows any change besides the counting in x: adding 0.0 to y would turn -0.0 into
  // 0.0, and the NaN in z must come through bit for bit.
  static KinPose oddPose() {
    KinPose in;
    in.pos.x() = 10.0;
    in.pos.y() = -0.0;
    in.pos.z() = std::numeric_limits<double>::quiet_NaN();
    return in;
  }

  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
  RecorderState m_state;
};

TEST_F(KinCmdTrafoRangesTest, SparseListsRunExactlyTheJobsOfAFullWalk) {
  // Which sections each pair walks, from a command with a job everywhere.
  auto full = makeCmd(nullptr);
  std::vector<std::vector<std::string>> walks;
  for (const Pair& p : kPairs) {
    KinPose out;
    ASSERT_EQ(run(*full, p, oddPose(), out), 0u) << nameOf(p);
    ASSERT_FALSE(m_state.log.empty()) << nameOf(p);
    EXPECT_EQ(out.pos.x(), 10.0 + static_cast<double>(m_state.log.size())) << nameOf(p);
    walks.push_back(m_state.log);
  }
  // Label sets from no job to four, spread over the lists. With the empty one no recorder job runs
  // for any pair, and the input must still reach the output.
  const std::set<std::string> layouts[] = {
      {},
      {"6:FWD_TRAFO_ACS_TO_MCS_ADD"},
      {"6:FWD_TRAFO_TCP_TO_PCS", "9:FWD_TRAFO2_MCSF_TO_WCS"},
      {"5:BWD_TRAFO_MODULO_ACS", "8:BWD_TRAFO2_WCS_TO_MCSF", "6:FWD_TRAFO_INPUT"},
      {"9:FWD_TRAFO2_OUTPUT", "8:BWD_TRAFO2_OUTPUT", "5:BWD_TRAFO_PCS_TO_TCP", "6:FWD_TRAFO_OUTPUT"},
  };
  for (const std::set<std::string>& layout : layouts) {
    auto cmd = makeCmd(&layout);
    for (std::size_t i = 0; i < std::size(kPairs); ++i) {
      const Pair& p = kPairs[i];
      std::vector<std::string> expected;
      // Filtering the recorded walk keeps its order; iterating the set would give alphabetical
      // order instead.
      for (const std::string& s : walks[i]) {
        if (layout.count(s) != 0) expected.push_back(s);
      }
      const KinPose in = oddPose();
      KinPose out;
      // A start value the run has to overwrite: were out left untouched, x would stay -1.0 instead
      // of becoming at least 10.0.
      out.pos.x() = -1.0;
      EXPECT_EQ(run(*cmd, p, in, out), 0u) << nameOf(p);
      EXPECT_EQ(m_state.log, expected) << nameOf(p) << " with " << layout.size() << " jobs";
      EXPECT_EQ(out.pos.x(), 10.0 + static_cast<double>(expected.size())) << nameOf(p);
      EXPECT_TRUE(sameBits(out.pos.y(), in.pos.y())) << nameOf(p);
      EXPECT_TRUE(std::isnan(out.pos.z())) << nameOf(p);
      EXPECT_TRUE(sameBits(out.pos.z(), in.pos.z())) << nameOf(p);
    }
  }
}

// The first run meets lists without recorder jobs, so whatever the command derives from that state
// has to follow a later addJob without a new init.
TEST_F(KinCmdTrafoRangesTest, JobFiledAfterARunRunsFromTheNextRunOn) {
  const std::set<std::string> none;
  auto cmd = makeCmd(&none);
  const Pair acsToPcs{false, CoordSys::ACS, CoordSys::PCS};
  KinPose out;
  ASSERT_EQ(run(*cmd, acsToPcs, oddPose(), out), 0u);
  EXPECT_TRUE(m_state.log.empty());
  EXPECT_EQ(out.pos.x(), 10.0);

  job::IJobList* fwd = nullptr;
  for (const auto& [list, type] : m_state.lists) {
    if (type == job::JOBLIST_FWD_TRAFO) fwd = list;
  }
  ASSERT_NE(fwd, nullptr);
  // The modulo section lies on the way from ACS to PCS but not on the one from ACS to MCS, so the
  // job takes x from 10.0 to 11.0 in the first range and leaves the second alone.
  SparseRecorder::file(&m_state, fwd, "late", job::FwdTrafoSectionNameList::g_moduloPCS.id);
  ASSERT_EQ(run(*cmd, acsToPcs, oddPose(), out), 0u);
  EXPECT_EQ(m_state.log, std::vector<std::string>{"late"});
  EXPECT_EQ(out.pos.x(), 11.0);
  // A range without it still runs nothing.
  ASSERT_EQ(run(*cmd, Pair{false, CoordSys::ACS, CoordSys::MCS}, oddPose(), out), 0u);
  EXPECT_TRUE(m_state.log.empty());
  EXPECT_EQ(out.pos.x(), 10.0);
}

}  // namespace
