// The belt-sync job object's wiring: which jobs go into which list, what it
// reads and publishes, and what it refuses.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "motion/core/diag_collector.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "option_test_objects.h"
#include "motion/core/modulo/modulo.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "comm/datalayer/variant.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"
#include "robotics_trace_lines.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::robotics;
namespace core = motion::core;
namespace job = motion::core::job;

// Stands in for the kernel's job list and runs nothing: a job's name is noted and 0 returned, so a
// test sees which jobs were added and in what order. Running and section calls simply answer 0,
// and finishedAllJobs() is true from the start.
class RecordingList : public job::IJobList {
 public:
  IJobList* createNew() const override { return new RecordingList(); }
  const char* getID() const override { return "RecordingList"; }
  core::MotionResult addJob(std::function<job::JobResult()>, const char* name, unsigned int) override {
    names.emplace_back(name);
    return 0;
  }
  core::MotionResult addJob(std::function<job::JobResult(const job::JobListContext&)> f, const char* name,
                            unsigned int) override {
    names.emplace_back(name);
    // Only this overload keeps the callable; the one for jobs without a context drops it. Once
    // both kinds are added to one list, an index into withContext no longer matches the same index
    // in names.
    withContext.push_back(std::move(f));
    return 0;
  }
  job::JobResult runAllJobs() override { return 0; }
  job::JobResult runAllJobs(const job::JobListContext&) override { return 0; }
  job::JobResult runJobsBySecSeq(unsigned int) override { return 0; }
  job::JobResult runJobsBySecSeq(const job::JobListContext&, unsigned int, unsigned int) override { return 0; }
  std::uint32_t getLastFinishedSectionSeq() const override { return 0; }
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  // Returns a reference, so the empty string has to be a member that lives as long as the list; a
  // local would dangle.
  const std::string& getErrJobName() const override { return m_noErrJob; }
  std::string m_noErrJob;
  core::MotionResult setStartSection(unsigned int) override { return 0; }
  unsigned int getStartSection() const override { return 0; }
  std::vector<std::string> names;
  std::vector<std::function<job::JobResult(const job::JobListContext&)>> withContext;
};

// Answers reads from its table of containers; an id it lacks fails with
// `missing`, the path-dynamics factor as `factor` says.
class FakeHandler : public job::IJobDataHandler {
 public:
  IJobDataHandler* createNew() const override { return new FakeHandler(); }
  const char* getID() const override { return "FakeHandler"; }
  core::MotionResult registerPublish(unsigned long id, const job::IJobSection*, const char* publisher,
                                     const core::IContainer* c) override {
    // The vector keeps each publication in order, duplicates included, while the map keeps only
    // the last container per id. Two publishers of one id therefore give two entries in published
    // but one in publishedData.
    published.emplace_back(id, publisher);
    publishedData[id] = c;
    return 0;
  }
  core::MotionResult registerRead(unsigned long id, const job::IJobSection*, job::SectionMatchMode, const char* reader,
                                  const core::IContainer*& c) override {
    // The reader is noted before any outcome is decided, so reads.size() counts attempts, failed
    // ones too.
    reads.emplace_back(reader);
    const auto refused = refuse.find(id);
    // A refusal goes before the table, which lets a test fail one single id while the other reads
    // answer as usual.
    if (refused != refuse.end()) return refused->second;
    const auto it = data.find(id);
    // With missing at its default of 0 this reports success and leaves c as the caller had it.
    // Tests that don't care about the inputs rely on that.
    if (it == data.end()) return missing;
    c = it->second;
    return 0;
  }
  core::MotionResult readWhenAvailable(unsigned long, const job::IJobSection*, job::SectionMatchMode,
                                       const core::IContainer*& c) override {
    // The id is not looked at and c is written in either case, so a null factor reaches the caller
    // together with factorResult.
    c = factor;
    return factor != nullptr ? 0 : factorResult;
  }
  core::MotionResult registerPublishMutable(unsigned long, const job::IJobSection*, const char*,
                                            core::IContainer&) override {
    return 0;
  }
  core::MotionResult registerReadMutable(unsigned long, const job::IJobSection*, job::SectionMatchMode, const char*,
                                         core::IContainer*&) override {
    return 0;
  }
  void clear() override {}

  // The maps hold plain pointers and own nothing. The containers, including those a job object
  // publishes, have to outlive their use through the handler.
  std::map<unsigned long, const core::IContainer*> data;
  std::map<unsigned long, core::MotionResult> refuse;
  core::MotionResult missing = 0;
  const core::IContainer* factor = nullptr;
  // Takes effect only while factor is null; once factor is set, the read succeeds whatever stands
  // here.
  core::MotionResult factorResult = JobObjBeltSync::E_NO_PUBLISHER;
  std::vector<std::pair<unsigned long, std::string>> published;
  std::map<unsigned long, const core::IContainer*> publishedData;
  std::vector<std::string> reads;

  // The path-dynamics factor the job publishes.
  double factorOut() const {
    // Reads through the pointer kept at publication, so a value the job writes later, in
    // registerInputs(), shows up without publishing again. It needs a preceding registerOutputs().
    const auto it = publishedData.find(JobObjBeltSync::FactorJD::getMyID());
    const auto* f = it != publishedData.end() ? core::containerCast<JobObjBeltSync::FactorJD>(it->second) : nullptr;
    EXPECT_NE(f, nullptr);
    // EXPECT_NE does not stop the helper, so a value must still be returned. -1.0 equals neither
    // 1.0 nor 0.6, the factors the tests expect, so the caller's comparison fails too.
    return f != nullptr ? f->get() : -1.0;
  }
};

using BeltSyncJob = testing_support::FpCleanTest;

TEST_F(BeltSyncJob, ListsGetTheirJobsAndTheExitCommandNoTransformations) {
  // Meta 13 empties the four transformation lists, yet JOBLIST_INIT_TRAFO with 13 still gets the
  // same three jobs as JOBLIST_PREPARATION. An empty list with result 0 means nothing to add; an
  // empty list with E_LIST_TYPE means the list type is not served.
  const struct {
    job::JobListTypes type;
    std::uint32_t meta;
    core::MotionResult result;
    std::vector<std::string> names;
  } cases[] = {
      {job::JOBLIST_EXECUTION, 0, 0, {"JobObjBeltSync::preProcessBeltSync()", "JobObjBeltSync::finalProcessBeltSync()"}},
      {job::JOBLIST_PREPARATION, 0, 0,
       {"JobObjBeltSync::initData()", "JobObjBeltSync::checkForUnsupportedUsage()", "JobObjBeltSync::adaptEndPose()"}},
      {job::JOBLIST_INIT_TRAFO, 13, 0,
       {"JobObjBeltSync::initData()", "JobObjBeltSync::checkForUnsupportedUsage()", "JobObjBeltSync::adaptEndPose()"}},
      {job::JOBLIST_GEOMETRY, 0, 0, {"JobObjBeltSync::executeBeltSync()", "JobObjBeltSync::bwdTrafoPCSGeo()"}},
      {job::JOBLIST_GEOMETRY_REENTRANT, 0, 0, {"JobObjBeltSync::bwdTrafoPCS()"}},
      {job::JOBLIST_BWD_TRAFO, 0, 0, {"JobObjBeltSync::bwdTrafoPCS()"}},
      {job::JOBLIST_FWD_TRAFO, 0, 0, {"JobObjBeltSync::fwdTrafoPCS()"}},
      {job::JOBLIST_BWD_TRAFO2, 1, 0, {"JobObjBeltSync::bwdTrafoCCS()"}},
      {job::JOBLIST_FWD_TRAFO2, 2, 0, {"JobObjBeltSync::fwdTrafoCCS()"}},
      {job::JOBLIST_BWD_TRAFO, 13, 0, {}},
      {job::JOBLIST_FWD_TRAFO, 13, 0, {}},
      {job::JOBLIST_BWD_TRAFO2, 13, 0, {}},
      {job::JOBLIST_FWD_TRAFO2, 13, 0, {}},
      {job::JOBLIST_PRE_EXECUTION, 0, JobObjBeltSync::E_LIST_TYPE, {}},
      {static_cast<job::JobListTypes>(10), 0, JobObjBeltSync::E_LIST_TYPE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.type << " meta " << c.meta);
    JobObjBeltSync j;
    // Set before the jobs are added, because the choice depends on it: JOBLIST_BWD_TRAFO gets one
    // job with meta 0 and none with 13. Job object and list are new in each round, so names don't
    // pile up between cases.
    ASSERT_EQ(j.setCmdOptMetaInfo(core::job::OptMetaInfo{c.meta}), 0u);
    EXPECT_EQ(j.getCmdOptMetaInfo(), c.meta);
    RecordingList list;
    EXPECT_EQ(j.addJobsToJoblist(&list, c.type), c.result);
    // Compares whole vectors, so the order of the jobs counts as well as their presence.
    EXPECT_EQ(list.names, c.names);
  }
  JobObjBeltSync j;
  // Uses a list type that is accepted above, so the error can only come from the null pointer.
  EXPECT_EQ(j.addJobsToJoblist(nullptr, job::JOBLIST_EXECUTION), JobObjBeltSync::E_NULL);
}

TEST_F(BeltSyncJob, JobDataIsTheOptionsAndNothingElse) {
  JobObjBeltSync j;
  EXPECT_EQ(j.getCmdOptMetaInfo(), 0u) << "a new job object has no meta information";
  OptBeltSync data;
  data.getRef().beltName = "B1";
  data.getRef().beltValue = 0.25;
  data.getRef().beltCs.orientation = {0.0, 0.0, 0.0, 1.0};
  ASSERT_EQ(j.setJobData(&data), 0u);
  EXPECT_EQ(j.getJobString(), "belt-sync(B1,0.250000)");
  const auto* copy = motion::core::containerCast<OptBeltSync>(j.getJobData());
  ASSERT_NE(copy, nullptr);
  // The job string shows just the belt name and value, so the coordinate system has to be checked
  // on the container itself.
  EXPECT_EQ(copy->get().beltCs.orientation[3], 1.0);

  // A valid container of another type: it has to be refused by its type, with the same code as a
  // null pointer.
  motion::core::job::JobNamedType<double, motion::core::IpoKinVel___t> other(1.0);
  EXPECT_EQ(j.setJobData(nullptr), JobObjBeltSync::E_JOB_DATA);
  EXPECT_EQ(j.setJobData(&other), JobObjBeltSync::E_JOB_DATA);
  EXPECT_EQ(j.getJobString(), "belt-sync(B1,0.250000)") << "a refused container changes nothing";

  // createNew() hands over a raw pointer, which the unique_ptr deletes. The new object starts with
  // an empty name and value 0, although j holds B1 and 0.25 by now.
  std::unique_ptr<JobObjBeltSync> fresh(j.createNew());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getJobString(), "belt-sync(,0.000000)");
  EXPECT_STREQ(fresh->getID(), "motion::core::job::JobObjBeltSync");
}

TEST_F(BeltSyncJob, OutputsArePublishedAndTheFactorDefaultsToOne) {
  JobObjBeltSync j;
  FakeHandler h;
  EXPECT_EQ(j.registerOutputs(nullptr), JobObjBeltSync::E_NULL);
  EXPECT_EQ(j.registerInputs(nullptr), JobObjBeltSync::E_NULL);
  // Outputs come before inputs here: registerInputs() settles the factor, and factorOut() can only
  // find it in a container that has been published.
  ASSERT_EQ(j.registerOutputs(&h), 0u);
  ASSERT_EQ(h.published.size(), 4u);
  EXPECT_EQ(h.published[0].second, "JobObjBeltSync::executeBeltSync()");
  EXPECT_EQ(h.published[2].second, "JobObjBeltSync::bwdTrafoPCS()");
  EXPECT_EQ(h.published[3].second, "JobObjBeltSync::initData()");
  // One id with two publishers, so the pose of executeBeltSync() and that of bwdTrafoPCS() are
  // told apart by publisher name and not by id.
  EXPECT_EQ(h.published[0].first, h.published[2].first) << "both are kinematics poses";
  // Nobody publishes the factor: 1.0 and no error.
  EXPECT_EQ(j.registerInputs(&h), 0u);
  // Counts registerRead() calls only. The factor is fetched through readWhenAvailable(), which
  // records no reader.
  EXPECT_EQ(h.reads.size(), 11u);
  EXPECT_EQ(h.factorOut(), 1.0);
  // A publisher's value is taken once.
  JobObjBeltSync::FactorJD published(0.6);
  h.factor = &published;
  // Registers the inputs again on the same job object, so the 1.0 from the first round has to be
  // replaced by 0.6.
  EXPECT_EQ(j.registerInputs(&h), 0u);
  EXPECT_EQ(h.factorOut(), 0.6);
}

TEST_F(BeltSyncJob, OneFailingReadFailsTheRegistrationButTheOthersAreStillMade) {
  JobObjBeltSync j;
  FakeHandler h;
  // The table is empty, so each registerRead() fails with this code, while the factor read fails
  // with a different one. The code that comes back thus shows which failure was kept.
  h.missing = 0xF0000009u;
  h.factor = nullptr;
  h.factorResult = 0xF0000011u;
  EXPECT_EQ(j.registerInputs(&h), 0xF0000009u) << "the first failing read in order";
  EXPECT_EQ(h.reads.size(), 11u) << "every read is attempted";
}

// Only the kinematics interpolator of one kind publishes a minimum move
// time, and the job's own factor is published in the section it reads: a
// read the kernel answers "not published" or "none earlier" there is no
// failure of the registration.
TEST_F(BeltSyncJob, AMissingMinimumMoveTimeOrOnlyItsOwnFactorIsNoFailure) {
  // The rows show that tolerance hangs on both id and code. E_NO_PUBLISHER is accepted for the
  // minimum move time but passed on for the program attributes, and another code for the minimum
  // move time, 0xF0000009, is passed on as well.
  const struct {
    const char* label;
    unsigned long id;
    core::MotionResult readResult;
    core::MotionResult factorResult;
    core::MotionResult result;
  } cases[] = {
      {"no minimum move time", JobObjBeltSync::TimeMinIn::getMyID(), JobObjBeltSync::E_NO_PUBLISHER,
       JobObjBeltSync::E_NO_PUBLISHER, 0},
      {"only its own factor", 0, 0, JobObjBeltSync::E_NO_EARLIER_PUBLISHER, 0},
      {"minimum move time refused otherwise", JobObjBeltSync::TimeMinIn::getMyID(), 0xF0000009u,
       JobObjBeltSync::E_NO_PUBLISHER, 0xF0000009u},
      {"no program attributes", JobObjBeltSync::AttrIn::getMyID(), JobObjBeltSync::E_NO_PUBLISHER,
       JobObjBeltSync::E_NO_PUBLISHER, JobObjBeltSync::E_NO_PUBLISHER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    JobObjBeltSync j;
    FakeHandler h;
    // Id 0 marks a row without a refused read; its reads then all answer 0.
    if (c.id != 0) h.refuse[c.id] = c.readResult;
    h.factorResult = c.factorResult;
    ASSERT_EQ(j.registerOutputs(&h), 0u);
    EXPECT_EQ(j.registerInputs(&h), c.result);
    EXPECT_EQ(h.reads.size(), 11u);
    // Checked for the failing rows too: the factor ends up at 1.0 even when the registration
    // returns an error.
    EXPECT_EQ(h.factorOut(), 1.0);
  }
}

TEST_F(BeltSyncJob, ATransformationContextOfAnotherTypeIsRefusedAndLeftAlone) {
  JobObjBeltSync j;
  RecordingList list;
  ASSERT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_FWD_TRAFO), 0u);
  ASSERT_EQ(list.withContext.size(), 1u);
  // The same container serves as both members of the context, so a write through either of them
  // would change the 3.0 checked below.
  motion::core::job::JobNamedType<double, motion::core::IpoKinVel___t> wrong(3.0);
  job::JobListContext c{&wrong, &wrong};
  EXPECT_EQ(list.withContext[0](c), JobObjBeltSync::E_JOB_DATA);
  EXPECT_EQ(wrong.get(), 3.0);
  // An empty context gives the same error as one with a wrong type, so the job has to cope with
  // absent containers when it is run.
  job::JobListContext none{};
  EXPECT_EQ(list.withContext[0](none), JobObjBeltSync::E_JOB_DATA);
}

TEST_F(BeltSyncJob, ASecondRegistrationOfTheDataKeepsTheFirst) {
  movtest::TraceRecorder rec;
  // The trace target is shared by everything that traces through DebugTrace. It is set back below
  // because rec is a local and must not stay installed after the test ends.
  DebugTrace::setTrace(&rec);
  job::JobDataIDMgr mgr;
  registerBeltSyncJobData(mgr);
  // The second call on the same manager is the one that warns; the first leaves no trace line, so
  // a single warning is expected.
  registerBeltSyncJobData(mgr);
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  EXPECT_STREQ(mgr.getName(OptBeltSync::getMyID()), "::motion::robotics::OptBeltSync");
  robotest::expectTraceLines(rec, {{ROBOTICS_TRACE_WARNING_CODE, "job_data_belt_sync", "registerBeltSyncJobData",
                                    0, "BeltSyncJobData was already registered"}});
}

// The calculation's belt way: the kernel's shortest difference over the
// belt-value period, the inputs not reduced first.
TEST_F(BeltSyncJob, BeltWaysWrapAtTheBeltValuePeriod) {
  // The way is a minus b, brought to the nearer side: 9990 - 10 = 9980, and one period of 10000
  // less gives -20. Swapping the arguments flips the sign, and 120 - 100 = 20 is short enough to
  // stay as it is.
  const struct {
    double a, b, way;
  } cases[] = {{9990.0, 10.0, -20.0}, {10.0, 9990.0, 20.0}, {120.0, 100.0, 20.0}, {100.0, 120.0, -20.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(motion::core::modulo::Modulo::calcShortestDiff(c.a, c.b, BELT_VALUE_PERIOD, false), c.way, 1e-9)
        << c.a << " " << c.b;
  }
}

TEST_F(BeltSyncJob, BeltSyncResultsBecomeJobResults) {
  BeltSyncCalc calc;
  // States such as a running retraction become 0 just like BELT_SYNC_OK, so the job result alone
  // doesn't tell them apart. Of the two codes without a name, 0xF0123456 falls back to the general
  // error 0xF0000004, and 0x00123456 counts as success.
  const struct {
    std::uint32_t in, out;
  } cases[] = {
      {BELT_SYNC_OK, 0},
      {BELT_SYNC_TRANSITION_DONE, 0},
      {BELT_SYNC_RETRACT_RUNNING, 0},
      {BELT_SYNC_RETRACT_FINISHED, 0},
      {BELT_SYNC_ERR_GENERAL, 0xF0000004u},
      {BELT_SYNC_ERR_INVALID_TRANSITION, 0xF0000004u},
      {BELT_SYNC_ERR_PHASES, 0xF000000Du},
      {BELT_SYNC_ERR_RETRACT_DIRECTION, 0xF0000016u},
      {BELT_SYNC_ERR_INTERNAL, 0xF0000008u},
      {0xF0123456u, 0xF0000004u},
      {0x00123456u, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(calc.beltSyncResultToJobResult(c.in), c.out) << std::hex << c.in;
}

// Outside an active command the pose passes through and the output velocity
// keeps what it held: only the compensation writes it.
TEST_F(BeltSyncJob, WithoutAnActiveCommandThePosePassesAndTheVelocityStays) {
  BeltSyncCalc calc;
  core::cmd::KinPose in;
  in.pos = Eigen::Vector3d(1.0, 2.0, 3.0);
  in.addAxes[0] = 4.0;
  core::cmd::KinPose out;
  // Differs from 0 and from the 2.5 and 0.5 passed in, so a reset or a copied argument would be
  // noticed.
  double outVel = 7.0;
  EXPECT_EQ(calc.executeBeltSync(in, out, 2.5, outVel, 0.5), 0u);
  EXPECT_EQ(out.pos, in.pos);
  EXPECT_EQ(out.addAxes, in.addAxes);
  EXPECT_EQ(outVel, 7.0);
}

TEST_F(BeltSyncJob, PreparationWithoutItsInputsFailsBeforeAnythingMoves) {
  BeltSyncCalc calc;
  OptionBeltSyncT option;
  double factor = 1.0;
  const core::cmd::DynamicLimitsT limits{};
  EXPECT_EQ(calc.initData(nullptr, nullptr, 1.0, nullptr, nullptr, nullptr, limits,
                          core::job::OPT_META_PERM_FIRST_CMD, nullptr, factor, nullptr),
            0xF0000008u);
  // Now the option is present but the other pointers are still null; one missing input is enough
  // for the same error.
  EXPECT_EQ(calc.initData(&option, nullptr, 1.0, nullptr, nullptr, nullptr, limits,
                          core::job::OPT_META_PERM_FIRST_CMD, nullptr, factor, nullptr),
            0xF0000008u);
  EXPECT_EQ(factor, 1.0);
  // A job object whose belt axis is unknown refuses in its preparation.
  movtest::TraceRecorder rec;
  DebugTrace::setTrace(&rec);
  JobObjBeltSync j;
  OptBeltSync data;
  data.getRef().beltName = "B1";
  ASSERT_EQ(j.setJobData(&data), 0u);
  // The job data names a belt but no belt axis object has been found for it, so the name appears
  // in the trace.
  EXPECT_EQ(j.initData(), JobObjBeltSync::E_INVALID);
  // Called although initData() has failed: this job checks for the belt axis itself and reports
  // with its own trace line.
  EXPECT_EQ(j.checkForUnsupportedUsage(), JobObjBeltSync::E_INVALID);
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  robotest::expectTraceLines(
      rec, {{ROBOTICS_TRACE_ERROR_CODE, "job_obj_belt_sync", "initData", 0, "Belt object not found: B1"},
            {ROBOTICS_TRACE_ERROR_CODE, "job_obj_belt_sync", "checkForUnsupportedUsage", 0,
             "Belt (axis) object not set"}});
}

// The traces of the two options, their job objects and the calculation carry
// the names of their sources.
TEST_F(BeltSyncJob, TracesNameTheirSources) {
  movtest::TraceRecorder rec;
  DebugTrace::setTrace(&rec);
  core::IContainer* data = nullptr;
  core::cmd::CmdOptPermType perm = core::cmd::CmdOptPermType::Once;
  core::DiagCollector diag;
  EXPECT_EQ(CmdOptionBeltSync::onMarshall(nullptr, data, perm, diag), CmdOptionBeltSync::E_INVALID_POINTER);
  comm::datalayer::Variant text;
  // A filled variant of the wrong type, unlike the null pointer before it, gets past the first
  // check and fails on the type with a different code.
  text.setValue(std::string("PermOn"));
  EXPECT_EQ(CmdOptionBeltSync::onMarshall(&text, data, perm, diag), CmdOptionBeltSync::E_PARAM_ERR_ID);
  BeltSyncCalc calc;
  double factor = 1.0;
  EXPECT_EQ(calc.initData(nullptr, nullptr, 1.0, nullptr, nullptr, nullptr, core::cmd::DynamicLimitsT{},
                          core::job::OPT_META_PERM_FIRST_CMD, nullptr,
                          factor, nullptr),
            0xF0000008u);
  CmdOptSafeAreaExec safeArea;
  // A belt-sync container given to the safe-area option and then to its job object; each refuses
  // it with an error code and trace line of its own.
  OptBeltSync wrong;
  option_test::Targets t;
  // Has to stop the test on failure, since the factory is dereferenced in the next statement.
  ASSERT_NE(t.factory, nullptr);
  EXPECT_EQ(safeArea.setParameter(&wrong, *t.factory, t.kin, t.kin.dia), CmdOptSafeAreaExec::E_CONTAINER);
  motion::robotics::job::JobObjSafeAreaExec safeAreaJob;
  EXPECT_EQ(safeAreaJob.setJobData(&wrong), motion::robotics::job::JobObjSafeAreaExec::E_JOB_DATA);
  job::JobDataIDMgr ids;
  CmdOptSafeAreaExec::registerSafeAreaExecDataTypes(ids);
  CmdOptSafeAreaExec::registerSafeAreaExecDataTypes(ids);
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  // The lines stand in the order of the calls above. In the calculation's line all five inputs
  // read "not ok" because each was passed as null, and the first registration of the safe-area
  // data adds no line.
  robotest::expectTraceLines(
      rec, {{ROBOTICS_TRACE_ERROR_CODE, "cmd_opt_belt_sync", "onMarshall", 0, "Invalid flatBufferData"},
            {ROBOTICS_TRACE_ERROR_CODE, "cmd_opt_belt_sync", "onMarshall", 0, "flatBufferData type(12) != FLATBUFFERS"},
            {ROBOTICS_TRACE_ERROR_CODE, "belt_sync_calc", "initData", 0,
             "Data is invalid or nullptr. BeltSyncData: not ok, beltAxsData: not ok, objPtr: not ok, pathGeoPtr: not "
             "ok, cmdPtr: not ok"},
            {ROBOTICS_TRACE_ERROR_CODE, "cmd_opt_safe_area_exec", "setParameter", 0,
             "Wrong command data(IContainer) ID"},
            {ROBOTICS_TRACE_ERROR_CODE, "job_obj_safe_area_exec", "setJobData", 0, "Invalid jobData"},
            {ROBOTICS_TRACE_WARNING_CODE, "job_data_safe_area_exec", "registerSafeAreaExecDataTypes", 0,
             "SafeAreaExecDataType was already registered"}});
}

}  // namespace
