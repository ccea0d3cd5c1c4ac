// Job lists: order by section, resume after interrupting results, the
// summary rule, limits and start sections, the reentrant range, failures
// with their error-job name, and floating-point faults raised by real maths.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/section_manager.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

using namespace motion::core::job;
using motion::core::MotionResult;

// Allocation counter around list runs (malloc and free pair up; the
// compiler cannot see that through new).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
// Replaces the allocation function for the whole test program, so allocations inside the standard
// library are counted too. malloc(0) may return null, which would look like a failure, hence at
// least one byte is requested.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Reports failure by null where the plain form throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
// Forwards to the counted form, so an array allocation counts once.
void* operator new[](std::size_t size) { return operator new(size); }
// Each form of delete has to use free, because the memory comes from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Values the compiler cannot fold.
volatile double g_zero = 0.0;
volatile double g_one = 1.0;
// Finite in itself, but its square would be 1e616, far above the largest double of about 1.8e308.
volatile double g_huge = 1e308;
// Results are written here so that the compiler has to carry out the calculation.
volatile double g_sink = 0.0;

// The interrupt test compares these section ids with limits and sequence numbers, so it relies on
// ids and sequence numbers being equal in the default sequence.
struct Step {
  const char* name;
  unsigned int sect;
  JobResult result;
};

class JobListTest : public testing_support::FpCleanTest {
 protected:
  void fpTearDown() override { SectionManager::getMgr()->readSectionSequence(static_cast<const char*>(nullptr)); }

  // Adds the steps; each records its name when it runs and returns its result
  // (the result can be changed later through results[i]).
  void fill(JobList& list, const std::vector<Step>& steps) {
    // The jobs look up results[i] when they run. Filling a second list therefore also changes what
    // the jobs of the first one return, so a test works with one filled list at a time.
    results.clear();
    for (const Step& s : steps) results.push_back(s.result);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Only the pointer to the name is captured, so the text must live as long as the list;
      // string literals do. A failed ASSERT leaves only fill, not the test that called it.
      ASSERT_EQ(list.addJob([this, i, name = steps[i].name]() {
        ran.push_back(name);
        return results[i];
      }, steps[i].name, steps[i].sect), 0u);
    }
  }
  // Hands over the names recorded since the last call and leaves ran empty for the next run.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(ran);
    return out;
  }

  std::vector<std::string> ran;
  std::vector<JobResult> results;
};

using Names = std::vector<std::string>;

// Jobs run by ascending section, and within one section in the order they were added. b3 is added
// after c, yet runs before it, because 30 comes before 50.
TEST_F(JobListTest, OrderWithinAndAcrossSections) {
  JobList list;
  fill(list, {{"b1", 30, 0}, {"b2", 30, 0}, {"a", 10, 0}, {"c", 50, 0}, {"b3", 30, 0}, {"first", 0, 0}});
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(take(), (Names{"first", "a", "b1", "b2", "b3", "c"}));
  EXPECT_TRUE(list.finishedAllJobs());
  EXPECT_EQ(list.getLastFinishedSectionSeq(), LAST_FINISHED_ALL);
}

// A run reports finished if some job does and none objects with a not-finished result. Otherwise
// it reports the command switch if some job asks for it and none forbids it, and JOB_OK in all
// other cases. In the fifth row the first job blocks JOB_FINISHED but still asks for the switch,
// so JOB_SWITCH_CMD remains.
TEST_F(JobListTest, SummaryOfOneRun) {
  struct Case {
    std::vector<JobResult> results;
    JobResult summary;
  } cases[] = {
      {{JOB_FINISHED, JOB_NOT_FINISHED}, JOB_OK},
      {{JOB_FINISHED}, JOB_FINISHED},
      {{JOB_SWITCH_CMD, JOB_FINISHED}, JOB_FINISHED},
      {{JOB_SWITCH_CMD, JOB_BIT_NO_SWITCH}, JOB_OK},
      {{JOB_SWITCH_CMD_NOT_FINISHED, JOB_FINISHED}, JOB_SWITCH_CMD},
      {{JOB_SWITCH_CMD}, JOB_SWITCH_CMD},
      {{JOB_OK, 0x07u, 0x3Fu}, JOB_OK},  // low bytes play no part
      {{}, JOB_OK},
  };
  for (const Case& c : cases) {
    JobList list;
    std::vector<Step> steps;
    for (JobResult r : c.results) steps.push_back({"job", 63, r});
    fill(list, steps);
    EXPECT_EQ(list.runAllJobs(), c.summary) << c.results.size();
    // None of these results interrupts, so each list runs to its end.
    EXPECT_EQ(list.getLastFinishedSectionSeq(), LAST_FINISHED_ALL);
    // Throws away the recorded names so that they do not pile up over the rows.
    take();
  }
}

// Three rules decide where the next run goes on. An interrupting result leaves the list on the job
// that gave it, so that job runs again. Insert command is the exception and moves on to the next
// job. A limit stops the run before the first job beyond it.
TEST_F(JobListTest, InterruptsResumeAndLimits) {
  // Each row: results of the four jobs before a run, the limit, the result,
  // the jobs that ran, last finished afterwards.
  struct Run {
    std::vector<JobResult> results;
    // Inclusive: a limit of 10 still runs p1 in section 10, while 54 stops before p3 in section
    // 55.
    unsigned int limit;
    JobResult expected;
    Names ran;
    // One less than the section of the job that comes next. In work at p1 gives 10 - 1 = 9; insert
    // command at p1 makes p2 the next job and gives 20 - 1 = 19. With no job left it is
    // LAST_FINISHED_ALL.
    std::uint32_t lastFinished;
  };
  const std::vector<Step> steps = {{"p0", 5, 0}, {"p1", 10, 0}, {"p2", 20, 0}, {"p3", 55, 0}};
  struct Case {
    const char* what;
    std::vector<Run> runs;
  } cases[] = {
      {"in work runs again, earlier jobs do not",
       {{{0, JOB_IN_WORK, 0, 0}, LAST_FINISHED_ALL, JOB_IN_WORK, {"p0", "p1"}, 9},
        {{0, 0, 0, 0}, LAST_FINISHED_ALL, JOB_OK, {"p1", "p2", "p3"}, LAST_FINISHED_ALL}}},
      {"insert command continues behind the job",
       {{{0, JOB_INSERT_CMD, 0, 0}, LAST_FINISHED_ALL, JOB_INSERT_CMD, {"p0", "p1"}, 19},
        {{0, JOB_INSERT_CMD, 0, 0}, LAST_FINISHED_ALL, JOB_OK, {"p2", "p3"}, LAST_FINISHED_ALL}}},
      {"insert command at the last job",
       {{{0, 0, 0, JOB_INSERT_CMD}, LAST_FINISHED_ALL, JOB_INSERT_CMD, {"p0", "p1", "p2", "p3"}, LAST_FINISHED_ALL}}},
      {"other interrupts stay on the job",
       {{{JOB_LOOKAHEAD_REQUIRED, 0, 0, 0}, LAST_FINISHED_ALL, JOB_LOOKAHEAD_REQUIRED, {"p0"}, 4},
        {{JOB_PRE_WAIT_ACTIVE, 0, 0, 0}, LAST_FINISHED_ALL, JOB_PRE_WAIT_ACTIVE, {"p0"}, 4},
        {{JOB_MORE_CMDS_REQUIRED, 0, 0, 0}, LAST_FINISHED_ALL, JOB_MORE_CMDS_REQUIRED, {"p0"}, 4}}},
      {"limit below the first job runs nothing",
       {{{0, 0, 0, 0}, 4, JOB_OK, {}, 4}, {{0, 0, 0, 0}, 10, JOB_OK, {"p0", "p1"}, 19},
        {{0, 0, 0, 0}, 54, JOB_OK, {"p2"}, 54}, {{0, 0, 0, 0}, 55, JOB_OK, {"p3"}, LAST_FINISHED_ALL},
        {{0, 0, 0, 0}, 55, JOB_OK, {}, LAST_FINISHED_ALL}}},
  };
  for (const Case& c : cases) {
    // One list serves all runs of a case, because the position kept between them is what is
    // tested.
    JobList list;
    fill(list, steps);
    for (const Run& run : c.runs) {
      // Changes what the jobs return without adding them again. In the second run of the insert
      // case p1 is still set to interrupt, but the run returns JOB_OK because p1 is already
      // behind.
      for (std::size_t i = 0; i < run.results.size(); ++i) results[i] = run.results[i];
      EXPECT_EQ(list.runJobsBySecSeq(run.limit), run.expected) << c.what;
      EXPECT_EQ(take(), run.ran) << c.what;
      EXPECT_EQ(list.getLastFinishedSectionSeq(), run.lastFinished) << c.what;
    }
  }
}

TEST_F(JobListTest, ResetAndStartSection) {
  JobList list;
  fill(list, {{"p0", 5, 0}, {"p1", 10, 0}, {"p2", 20, 0}});
  EXPECT_EQ(list.getStartSection(), 0u);
  // Behind all jobs: refused, nothing changes.
  EXPECT_EQ(list.setStartSection(30), JOB_E_SECTION_UNKNOWN);
  EXPECT_EQ(list.getStartSection(), 0u);
  // Between jobs: the first job of a later section.
  ASSERT_EQ(list.setStartSection(7), 0u);
  EXPECT_EQ(list.getStartSection(), 7u);
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(take(), (Names{"p1", "p2"}));
  // Goes back to the chosen start and not to the first job, so p0 stays out of the next run too.
  list.resetJobListExecution();
  EXPECT_EQ(list.getLastFinishedSectionSeq(), LAST_FINISHED_NOTHING);
  EXPECT_FALSE(list.finishedAllJobs());
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(take(), (Names{"p1", "p2"}));
  // Adding a job puts the start back to the first job; the start section stays.
  ASSERT_EQ(list.addJob([this]() { ran.push_back("late"); return JOB_OK; }, "late", 1), 0u);
  EXPECT_EQ(list.getStartSection(), 7u);
  // No reset is needed: the list had finished, and adding a job alone makes it run again from the
  // front.
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(take(), (Names{"late", "p0", "p1", "p2"}));
}

// Both kinds of list share one interface but support one form of job each: JobList the jobs
// without context, JobListReentrant those with it. Calls of the other form are refused with
// JOB_E_NOT_SUPPORTED.
TEST_F(JobListTest, EmptyListsAndUnsupportedOperations) {
  JobList list;
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(list.getLastFinishedSectionSeq(), LAST_FINISHED_ALL);
  EXPECT_TRUE(list.finishedAllJobs());
  // Even 0 is refused, since an empty list has no job at or behind any section.
  EXPECT_EQ(list.setStartSection(0), JOB_E_SECTION_UNKNOWN);
  const JobListContext ctx;
  EXPECT_EQ(list.runAllJobs(ctx), JOB_E_NOT_SUPPORTED);
  EXPECT_EQ(list.runJobsBySecSeq(ctx, 0, 10), JOB_E_NOT_SUPPORTED);
  EXPECT_EQ(list.addJob([](const JobListContext&) { return JOB_OK; }, "ctx", 0), JOB_E_NOT_SUPPORTED);
  // Until a job fails, the name consists of 78 blanks and is not empty.
  EXPECT_EQ(list.getErrJobName(), std::string(78, ' '));

  JobListReentrant re;
  EXPECT_EQ(re.runAllJobs(ctx), JOB_OK);
  EXPECT_EQ(re.runJobsBySecSeq(ctx, 77, 84), JOB_OK);
  EXPECT_EQ(re.runAllJobs(), JOB_E_NOT_SUPPORTED);
  EXPECT_EQ(re.runJobsBySecSeq(10), JOB_E_NOT_SUPPORTED);
  EXPECT_EQ(re.addJob([]() { return JOB_OK; }, "plain", 0), JOB_E_NOT_SUPPORTED);
  // A reentrant run is given its range with each call, so there is no start section to set.
  EXPECT_EQ(re.setStartSection(0), JOB_E_NOT_SUPPORTED);
  EXPECT_EQ(re.getStartSection(), 0u);
  EXPECT_TRUE(re.finishedAllJobs());
  EXPECT_EQ(re.getLastFinishedSectionSeq(), LAST_FINISHED_ALL);
  EXPECT_EQ(re.getErrJobName(), std::string(78, ' '));

  std::unique_ptr<IJobList> fresh(list.createNew());
  EXPECT_STREQ(fresh->getID(), "motion::core::JobList");
  std::unique_ptr<IJobList> freshRe(re.createNew());
  EXPECT_STREQ(freshRe->getID(), "motion::core::JobListReentrant");
}

// A known section without a number in the loaded sequence and an id that belongs to no section get
// different codes.
TEST_F(JobListTest, UnsequencedAndUnknownSectionsAreRefused) {
  ASSERT_EQ(SectionManager::getMgr()->readSectionSequence("OBJ_DATA\nCMD_DATA\n"), 0u);
  JobList list;
  JobListReentrant re;
  struct Case {
    unsigned int sect;
    MotionResult expected;
  } cases[] = {{SectionNameList::g_preWait.id, JOB_E_SECTION_NOT_SEQUENCED}, {500, JOB_E_SECTION_UNKNOWN}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.addJob([]() { return JOB_OK; }, "x", c.sect), c.expected);
    EXPECT_EQ(re.addJob([](const JobListContext&) { return JOB_OK; }, "x", c.sect), c.expected);
  }
  // The refused jobs were not kept, so both lists run as empty ones.
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_TRUE(list.finishedAllJobs());
  EXPECT_EQ(re.runAllJobs(JobListContext{}), JOB_OK);
}

// An error result ends the run at once: later jobs do not run, the error is returned unchanged,
// and the failing job is named in the list and in the trace.
TEST_F(JobListTest, FailingJobStopsTheRunAndIsNamed) {
  jobs_test::TraceCapture traces;
  JobList list;
  fill(list, {{"JobA::one()", 5, 0}, {"JobB::two()", 10, 0xF0000004u}, {"JobC::three()", 20, 0}});
  EXPECT_EQ(list.runAllJobs(), 0xF0000004u);
  EXPECT_EQ(take(), (Names{"JobA::one()", "JobB::two()"}));
  EXPECT_EQ(list.getErrJobName(), "JobB::two()");
  EXPECT_FALSE(list.finishedAllJobs());
  // The trace shows 0xF0000004 in lower case with an extra zero in front.
  const auto* line = traces.find("Job JobB::two() failed with result 0x0f0000004");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->file, "job_list");  // the front end keeps the last path part
  // The cursor stays on the failed job.
  results[1] = JOB_OK;
  // Runs the failed job again and then the rest; JobA, already done, is not repeated.
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
  EXPECT_EQ(take(), (Names{"JobB::two()", "JobC::three()"}));
  // The name stays until another job fails.
  EXPECT_EQ(list.getErrJobName(), "JobB::two()");
}

// The list looks at the floating-point flags after a job. A fault there outranks the job's own
// result: these jobs return JOB_FINISHED or JOB_OK, yet the run gives the fault code and stops.
TEST_F(JobListTest, FloatingPointFaultsOfRealMaths) {
  struct Case {
    const char* name;
    std::function<void()> maths;
    MotionResult code;
    const char* text;
  } cases[] = {
      {"Div::byZero()", [] { g_sink = g_one / g_zero; }, JOB_E_FPU_DIV_BY_ZERO, "FPU_DIV_BY_ZERO"},
      {"Inv::sqrtNeg()", [] { g_sink = std::sqrt(-g_one); }, JOB_E_FPU_INVALID, "FPU_INVALID"},
      {"Inv::zeroByZero()", [] { g_sink = g_zero / g_zero; }, JOB_E_FPU_INVALID, "FPU_INVALID"},
      {"Ovf::square()", [] { g_sink = g_huge * g_huge; }, JOB_E_FPU_OVERFLOW, "FPU_OVERFLOW"},
      // Long doubles go through the x87 unit, whose flags are read apart.
      {"X87::zeroByZero()",
       [] {
         volatile long double z = 0.0L;
         g_sink = static_cast<double>(z / z);
       },
       JOB_E_FPU_INVALID, "FPU_INVALID"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so that the count below covers this row alone.
    jobs_test::TraceCapture traces;
    bool afterRan = false;
    JobList list;
    ASSERT_EQ(list.addJob([&c]() { c.maths(); return JOB_FINISHED; }, c.name, 10), 0u);
    // Sits in a later section to show that the fault keeps the following jobs from running.
    ASSERT_EQ(list.addJob([&afterRan]() { afterRan = true; return JOB_OK; }, "After::run()", 20), 0u);
    EXPECT_EQ(list.runAllJobs(), c.code) << c.name;
    EXPECT_EQ(list.getErrJobName(), c.name);
    EXPECT_FALSE(afterRan);
    // Flags left set would be blamed on the next job, here the one in the reentrant list below.
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << "flags are cleared";
    // Counted before the reentrant list runs, whose job has the same name and fault.
    EXPECT_EQ(traces.count(std::string("FPU-Exception in Job ") + c.name + ": " + c.text), 1u) << c.name;

    JobListReentrant re;
    ASSERT_EQ(re.addJob([&c](const JobListContext&) { c.maths(); return JOB_OK; }, c.name, 80), 0u);
    EXPECT_EQ(re.runAllJobs(JobListContext{}), c.code) << c.name;
    EXPECT_EQ(re.getErrJobName(), c.name);
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
  // Underflow and inexact are no faults.
  JobList list;
  // 1e-308 / 3 * 1e-10 is about 3.3e-319, below the smallest normal double of about 2.2e-308, so
  // the result is tiny and inexact but no fault.
  ASSERT_EQ(list.addJob([] { g_sink = 1e-308 * (g_one / 3.0) * 1e-10; return JOB_OK; }, "Tiny::value()", 0), 0u);
  EXPECT_EQ(list.runAllJobs(), JOB_OK);
}

// A reentrant run takes its first and last section and the context with each call. Both ends
// belong to the range: 77 to 84 runs 77, 80 and 84, but neither 76 nor 85.
TEST_F(JobListTest, ReentrantRunsItsRangeWithTheContext) {
  JobListReentrant re;
  std::vector<unsigned int> order;
  const unsigned int sections[] = {69, 76, 77, 80, 84, 85, 60};
  for (unsigned int s : sections) {
    ASSERT_EQ(re.addJob([&order, s](const JobListContext& ctx) {
      order.push_back(s);
      EXPECT_NE(ctx.input, nullptr);
      // A wish to switch does not interrupt: the job in 84 still runs, and the wish becomes the
      // result of the run.
      return s == 80 ? JOB_SWITCH_CMD : JOB_OK;
    }, "Trafo::step()", s), 0u);
  }
  motion::core::NamedType<double, struct Ctx___t> in;
  const JobListContext ctx{&in, &in};
  EXPECT_EQ(re.runJobsBySecSeq(ctx, 77, 84), JOB_SWITCH_CMD);
  EXPECT_EQ(order, (std::vector<unsigned int>{77, 80, 84}));
  order.clear();
  // This first value sets no lower bound. The job in 60 was added last but runs first, as the
  // order goes by section.
  EXPECT_EQ(re.runJobsBySecSeq(ctx, 0xFFFFFFFFu, 70), JOB_OK);
  EXPECT_EQ(order, (std::vector<unsigned int>{60, 69}));
  order.clear();
  // A range without jobs is no error.
  EXPECT_EQ(re.runJobsBySecSeq(ctx, 90, 95), JOB_OK);
  EXPECT_TRUE(order.empty());
  // Every interrupt, also insert command, ends a reentrant run at once.
  JobListReentrant stops;
  int after = 0;
  ASSERT_EQ(stops.addJob([](const JobListContext&) { return JOB_INSERT_CMD; }, "Stop::now()", 77), 0u);
  // Must not run, so after has to stay 0.
  ASSERT_EQ(stops.addJob([&after](const JobListContext&) { ++after; return JOB_OK; }, "Never::run()", 78), 0u);
  EXPECT_EQ(stops.runAllJobs(ctx), JOB_INSERT_CMD);
  EXPECT_EQ(after, 0);
}

// Runs must not allocate, not even when a job fails and its name is stored.
TEST_F(JobListTest, RunsAllocateNothing) {
  JobList list;
  int count = 0;
  for (unsigned int s = 0; s < 20; ++s) {
    // Spreads the 20 jobs over sections 61 to 68.
    ASSERT_EQ(list.addJob([&count]() { ++count; return JOB_OK; }, "Count::up()", 61 + s % 8), 0u);
  }
  // Added last to section 68, so all counting jobs run before it fails. Its 56 characters exceed
  // the short-string buffer of the usual std::string, so a fresh copy of the name would show in
  // the count.
  ASSERT_EQ(list.addJob([]() { return 0xF0000004u; }, "A::rather_long_job_name_that_fills_most_of_the_storage()", 68), 0u);
  JobListReentrant re;
  ASSERT_EQ(re.addJob([](const JobListContext&) { return 0xF0000004u; }, "Re::fail()", 80), 0u);
  list.runAllJobs();  // first failure outside the count
  const long before = g_allocations.load();
  for (int i = 0; i < 100; ++i) {
    // Needed because the list stays on the failed job; without it the counting jobs would not run
    // again.
    list.resetJobListExecution();
    EXPECT_EQ(list.runAllJobs(), 0xF0000004u);
    EXPECT_EQ(re.runAllJobs(JobListContext{}), 0xF0000004u);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  // One run before the count and 100 within it, with 20 jobs each: 2020.
  EXPECT_EQ(count, 20 * 101);
}

}  // namespace
