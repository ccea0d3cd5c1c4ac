// The machine coordinate-system job over a joint transformation of the
// object factory: modes, start joint values for cmdInit, axis checks,
// directions and offsets through both chains, take-over of the active
// transformation.

#include "motion/core/job/geometry/job_obj_mcs.h"

#include <gtest/gtest.h>

#include <memory>

#include "kin_fixture.h"
#include "line_geometry.h"
#include "mcs_inspect.h"
#include "motion/core/job/geometry/job_obj_pcs.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using PoseJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;
constexpr const char* STUB = "jobs_test::ShiftTrafo";
constexpr const char* ORI_STUB = "jobs_test::OriShiftTrafo";

// Joints are the position shifted by 1 in x; poses beyond x = 50 are out of
// reach. Axes "A1", "A2" linear and mandatory, "A3" rotational optional.
class ShiftTrafo : public joint_trafo::IJointTrafo {
 public:
  explicit ShiftTrafo(joint_trafo::JntTrafoType type = joint_trafo::BASE) : m_type(type) {
    joint_trafo::RequiredAxis a;
    a.name = "A1";
    a.axisType = joint_trafo::AXIS_TYPE_LINEAR;
    a.mandatory = true;
    m_desc.requiredAxes.push_back(a);
    a.name = "A2";
    m_desc.requiredAxes.push_back(a);
    a.name = "A3";
    a.axisType = joint_trafo::AXIS_TYPE_ROTATIONAL;
    a.mandatory = false;
    m_desc.requiredAxes.push_back(a);
    m_caps = {{joint_trafo::POS_CAP_FWD, cmd::PosCap::POS_3D},
              {joint_trafo::POS_CAP_BWD, cmd::PosCap::POS_3D},
              {joint_trafo::ORI_CAP_FWD, cmd::OriCap::NO_ORI},
              {joint_trafo::ORI_CAP_BWD, cmd::OriCap::NO_ORI},
              {joint_trafo::JOINT_POSES_PER_CHAIN, std::uint64_t{2}},
              {joint_trafo::KIN_CHAINS, std::uint64_t{1}}};
  }
  ShiftTrafo* createNew() const override { return new ShiftTrafo(m_type); }
  const char* getID() const override { return m_type == joint_trafo::BASE ? STUB : ORI_STUB; }
  joint_trafo::JntTrafoResult init(const joint_trafo::ParamValues&) override { return initResult; }
  joint_trafo::JntTrafoResult cmdInit(const double* q, const std::vector<joint_trafo::CmdInitAddInfo>&,
                                      joint_trafo::CmdLocalData& local) override {
    std::copy(q, q + 16, local.values.begin());
    std::copy(q, q + 16, lastQ.begin());
    return cmdInitResult;
  }
  joint_trafo::JntTrafoResult bwdTrafo(const cmd::KinPose& cart, cmd::KinPose& joints, joint_trafo::CmdLocalData&,
                                       const cmd::AxisInfo* info) const override {
    lastBwdIn = cart;
    lastInfo = info != nullptr ? info[1] : cmd::AxisInfo::NOT_ASSIGNED;
    if (cart.pos.x() > 50.0) return joint_trafo::JNT_TRAFO_TARGET_UNREACHABLE;
    for (int i = 0; i < 3; ++i) joints.addAxes[static_cast<std::size_t>(i)] = cart.pos[i] + (i == 0 ? 1.0 : 0.0);
    return joint_trafo::JNT_TRAFO_OK;
  }
  joint_trafo::JntTrafoResult fwdTrafo(const cmd::KinPose& joints, cmd::KinPose& cart,
                                       joint_trafo::CmdLocalData&) const override {
    for (int i = 0; i < 3; ++i) cart.pos[i] = joints.addAxes[static_cast<std::size_t>(i)] - (i == 0 ? 1.0 : 0.0);
    return joint_trafo::JNT_TRAFO_OK;
  }
  const joint_trafo::CapabilityMap& getCapabilities() const override { return m_caps; }
  void dropCapability(joint_trafo::Capability key) { m_caps.erase(key); }
  joint_trafo::JntTrafoType getJointTrafoType() const override { return m_type; }
  const joint_trafo::TrafoDescription& getTrafoDescription() const override { return m_trafoDesc; }
  const joint_trafo::CfgAllParamDescription& getParameterDescription() const override { return m_desc; }
  joint_trafo::JntTrafoResult validateCfg(const joint_trafo::ParamValues&, IDiagCollector&) const override {
    return joint_trafo::JNT_TRAFO_OK;
  }
  joint_trafo::JntTrafoResult getJointsFwd(const cmd::KinPose&, cmd::PoseT*, std::uint64_t,
                                           std::uint64_t) const override {
    return jointsFwdResult;
  }
  // What init answers, for every object made.
  static inline joint_trafo::JntTrafoResult initResult{joint_trafo::JNT_TRAFO_OK};
  joint_trafo::JntTrafoResult cmdInitResult{joint_trafo::JNT_TRAFO_OK};
  std::array<double, 16> lastQ{};
  mutable cmd::KinPose lastBwdIn;
  mutable cmd::AxisInfo lastInfo{cmd::AxisInfo::NOT_ASSIGNED};
  joint_trafo::JntTrafoResult jointsFwdResult{joint_trafo::JNT_TRAFO_OK};

 private:
  joint_trafo::CfgAllParamDescription m_desc;
  joint_trafo::TrafoDescription m_trafoDesc;
  joint_trafo::CapabilityMap m_caps;
  joint_trafo::JntTrafoType m_type;
};

class StoringKinData : public data::KinData, public IJobKinActiveJointTrafoStore {
 public:
  explicit StoringKinData(const std::atomic<ErrLevel>& err) : KinData(err) {}
  void storeActiveJointTrafo(std::uint32_t pow, std::shared_ptr<joint_trafo::IJointTrafo> trafo) override {
    (void)swapActiveJointTrafo(pow, std::move(trafo));
  }
};

struct Mcs {
  Mcs() : kinData(kin.errLevel) {
    std::unique_ptr<IAmCreatable> proto(new ShiftTrafo());
    factory->registerObj(proto, ObjFactoryType::JOINT_TRANSFORMATION);
    std::unique_ptr<IAmCreatable> ori(new ShiftTrafo(joint_trafo::ORIENTATION));
    factory->registerObj(ori, ObjFactoryType::JOINT_TRANSFORMATION);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory.get());
    obj.set(&kin);
    kinDataPtr.set(&kinData);
    cmdPtr.set(&cmd);
    kin.names[0] = "x";
    kin.names[1] = "y";
    kin.names[2] = "c";
    kin.types[2] = 1;
    publishJobData(h, SectionNameList::g_objData, "test", obj);
    publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr);
    publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr);
    option.getRef().jntTrafoName = STUB;
    assign = {{"A1", 0}, {"A2", 1}, {"A3", 2}};
  }
  ~Mcs() { motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr); }
  // Registration and the preparation jobs of mode 0.
  JobResult prepare() {
    params.axisAssignment = assign;
    option.getRef().paramValues = &params;
    if (job.setJobData(&option) != 0u) return 0xFFFFFFFFu;
    const MotionResult r = job.registerInputs(&h);
    if (r != 0u) return r;
    return job.initTrafo();
  }
  std::unique_ptr<IObjFactory> factory{getObjFactory()};
  jobs_test::KinDouble kin;
  StoringKinData kinData;
  jobs_test::KinCmdDouble cmd{1};
  JobDataHandler h;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  OptMCSJD option;
  std::map<std::string, std::uint32_t> assign;
  // The parameter set the option points to.
  joint_trafo::ParamValues params;
  JobObjMCS job;
};

class McsTest : public testing_support::FpCleanTest {};

TEST_F(McsTest, ListTypesAndOptionChecks) {
  Mcs m;
  ASSERT_EQ(m.job.setJobData(&m.option), 0u);
  EXPECT_EQ(m.job.getPointOfWorkIndex(), 0u);
  JobList list;
  const std::pair<JobListTypes, MotionResult> table[] = {
      {JOBLIST_EXECUTION, 0xF000000Fu},       {JOBLIST_PRE_EXECUTION, 0xF0000007u},
      {JOBLIST_PREPARATION, 0u},              {JOBLIST_GEOMETRY, 0u},
      {JOBLIST_GEOMETRY_REENTRANT, 0xF000000Fu}, {JOBLIST_BWD_TRAFO, 0u},
      {JOBLIST_FWD_TRAFO, 0u},                {JOBLIST_INIT_TRAFO, 0u},
      {JOBLIST_BWD_TRAFO2, 0xF000000Fu},      {JOBLIST_FWD_TRAFO2, 0xF000000Fu},
      {static_cast<JobListTypes>(10), 0xF0000007u},
  };
  for (const auto& [type, expected] : table) EXPECT_EQ(m.job.addJobsToJoblist(&list, type), expected) << type;
  EXPECT_EQ(m.job.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);

  // A container of another kind, and an unknown transformation.
  PoseJD wrong;
  EXPECT_EQ(m.job.setJobData(&wrong), 0xF0000016u);
  EXPECT_EQ(m.job.checkParameter(&wrong, &m.kin.diag), 0xF0000016u);
  OptMCSJD unknown;
  unknown.getRef().jntTrafoName = "no such trafo";
  EXPECT_EQ(m.job.setJobData(&unknown), 0xF0000016u);
  EXPECT_EQ(m.job.checkParameter(&unknown, &m.kin.diag), 0xF0000016u);
  EXPECT_EQ(m.kin.diag.getDetailedDiagCode(), 0x0C550311u);
  EXPECT_EQ(m.job.checkParameter(&m.option, &m.kin.diag), 0u);
  EXPECT_EQ(m.job.getJobString(), "setMCS()");
}

// The kernel and the command library reach the object's machine side
// through the job object; any other job object gives none (a blind cast
// would hand them a pointer into an object of another kind).
TEST_F(McsTest, MachineSideOfAJobObject) {
  JobObjMCS mcs;
  EXPECT_EQ(IJobObjMCS::from(&mcs), static_cast<IJobObjMCS*>(&mcs));
  JobObjPCS pcs;
  EXPECT_EQ(IJobObjMCS::from(&pcs), nullptr);
  EXPECT_EQ(IJobObjMCS::from(nullptr), nullptr);
}

TEST_F(McsTest, FallbackOptionsChooseTheirMode) {
  struct Case {
    const char* name;
    std::uint32_t type;
    MotionResult inputs;
    std::uint32_t mode;
  };
  const Case cases[] = {
      {"base without set: Cartesian fall-back", 0, 0u, 2},
      {"orientation without set refused", 1, 0xF0000007u, 0},
  };
  for (const auto& c : cases) {
    Mcs m;
    OptMCSJD opt;
    opt.getRef().isFallback = true;
    opt.getRef().jntTrafoType = c.type;
    ASSERT_EQ(m.job.setJobData(&opt), 0u) << c.name;
    EXPECT_EQ(m.job.getPointOfWorkIndex(), c.type) << c.name;
    EXPECT_EQ(m.job.registerInputs(&m.h), c.inputs) << c.name;
    EXPECT_EQ(JobObjMCSInspect::trafoMode(m.job), c.mode) << c.name;
  }
}

// The check looks the option's transformation up by its name; whether the
// option stands for the kinematics' default is the object's own setting
// (the option given with setJobData), not the checked option's.
TEST_F(McsTest, CheckOfAnOptionTakesTheFallbackSettingOfTheObject) {
  OptMCSJD fallback;
  fallback.getRef().isFallback = true;
  fallback.getRef().jntTrafoName = "no such trafo";
  {
    Mcs m;
    EXPECT_EQ(m.job.checkParameter(&fallback, &m.kin.diag), 0xF0000016u);
    EXPECT_EQ(m.kin.diag.getMainDiagCode(), 0x090F2033u);
    EXPECT_EQ(m.kin.diag.getDetailedDiagCode(), 0x0C550311u);
    EXPECT_EQ(m.kin.diag.getDescription(), "chosen joint transformation: no such trafo");
  }
  {
    Mcs m;
    ASSERT_EQ(m.job.setJobData(&fallback), 0u);
    EXPECT_EQ(m.job.checkParameter(&fallback, &m.kin.diag), 0u);
  }
}

// A capability the transformation lacks stops the command's initialisation;
// the values found before it are in the record already.
TEST_F(McsTest, CapabilitiesEnterTheRecordAsTheyAreFound) {
  Mcs m;
  m.params.axisAssignment = m.assign;
  m.option.getRef().paramValues = &m.params;
  ASSERT_EQ(m.job.setJobData(&m.option), 0u);
  ASSERT_EQ(m.job.registerInputs(&m.h), 0u);
  ASSERT_EQ(m.job.generalInitTrafo(), 0u);
  auto* trafo = const_cast<ShiftTrafo*>(dynamic_cast<const ShiftTrafo*>(JobObjMCSInspect::jointTrafo(m.job).get()));
  ASSERT_NE(trafo, nullptr);
  trafo->dropCapability(joint_trafo::ORI_CAP_FWD);
  const TrafoCapabilityPair& work = JobObjMCSInspect::capabilities(m.job).work[0];
  ASSERT_EQ(work.fwdPos, cmd::PosCap::NO_POS);
  jobs_test::TraceCapture traces;
  EXPECT_EQ(m.job.cmdInitTrafo(), 0xF0000016u);
  EXPECT_EQ(traces.count("Can't get capability OriCap (FWD) of joint transformation jobs_test::ShiftTrafo!"), 1u);
  EXPECT_EQ(work.fwdPos, cmd::PosCap::POS_3D);
  EXPECT_EQ(work.bwdPos, cmd::PosCap::POS_3D);
}

TEST_F(McsTest, StartJointValuesHintsDirectionsAndOffsets) {
  Mcs m;
  m.kin.dirs[1] = -1;
  m.option.getRef().axisOffsets = {{"y", 0.25}};
  // The interpolated position is the start; a hint for the third joint
  // replaces its value, wherever the pair stands in the target.
  const double ipo[16] = {0.5, 2.0, 0.3};
  m.kinData.setIpoPos(ipo);
  NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t> target;
  target.getRef().pairs[0] = {9.0, 0};
  target.getRef().pairs[1] = {1.5, 41};  // JT_HINT3
  target.getRef().count = 2;
  publishJobData(m.h, SectionNameList::g_setCmdEndPosACS, "test", target);
  ASSERT_EQ(m.prepare(), 0u);
  EXPECT_EQ(JobObjMCSInspect::axisOffsets(m.job)[1], 0.25);
  // Joint values handed to cmdInit: factor * axis - offset.
  joint_trafo::CapabilityMap caps;
  ASSERT_EQ(m.job.getAllJointTrafoCapabilities(caps), 0u);
  EXPECT_EQ(caps.size(), 6u);
  // The new transformation became the kinematics' active one.
  EXPECT_EQ(m.kinData.getActiveJointTrafoData().trafo[0], JobObjMCSInspect::jointTrafo(m.job));
  const auto* shift = dynamic_cast<const ShiftTrafo*>(JobObjMCSInspect::jointTrafo(m.job).get());
  ASSERT_NE(shift, nullptr);
  EXPECT_DOUBLE_EQ(shift->lastQ[0], 0.5);
  EXPECT_DOUBLE_EQ(shift->lastQ[1], -2.0 - 0.25);
  EXPECT_DOUBLE_EQ(shift->lastQ[2], 1.5);
  // The start is cached in the option the job hands out.
  const auto* cached = containerCast<OptMCSJD>(m.job.getJobData());
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(cached->get().startJointPosValid);
  EXPECT_EQ(cached->get().startJointPos[1], 2.0);

  cmd::KinPose pose;
  pose.pos = Eigen::Vector3d(0.2, 0.4, -0.1);
  cmd::KinPose axes;
  ASSERT_EQ(m.job.bwdTrafo(pose, axes), 0u);
  EXPECT_DOUBLE_EQ(axes.addAxes[0], 1.2);
  EXPECT_DOUBLE_EQ(axes.addAxes[1], -(0.4 + 0.25));  // axis = -(joint + offset)
  PoseJD datum;
  datum.set(axes);
  JobListContext ctx{};
  ctx.inOut = &datum;
  ASSERT_EQ(m.job.fwdTrafo(ctx), 0u);
  EXPECT_NEAR((datum.get().pos - pose.pos).norm(), 0.0, 1e-12);
  // A pose out of reach, and a context of the wrong kind.
  pose.pos.x() = 60.0;
  EXPECT_EQ(m.job.bwdTrafo(pose, axes), 0xF000001Du);
  NamedType<cmd::KinPose, KinStartPos___t> other;
  ctx.inOut = &other;
  EXPECT_EQ(m.job.bwdTrafo(ctx), 0xF0000016u);
}

TEST_F(McsTest, AxisChecksByTable) {
  struct Case {
    const char* name;
    std::map<std::string, std::uint32_t> assign;
    std::uint32_t type2;   // found type of slot 2
    bool slot1Assigned;
    JobResult expected;
    std::uint32_t detail;  // diagnosis, 0: none
    const char* text;      // of the diagnosis, or else of the trace; null: none
  };
  const Case cases[] = {
      {"all there", {{"A1", 0}, {"A2", 1}, {"A3", 2}}, 1, true, 0u, 0, nullptr},
      {"optional axis without index skipped", {{"A1", 0}, {"A2", 1}}, 1, true, 0u, 0, nullptr},
      {"mandatory axis without index", {{"A1", 0}, {"A3", 2}}, 1, true, 0xF0000016u, 0,
       "Can't get axis index of axis A2 of joint transformation jobs_test::ShiftTrafo! Error code: 0x"},
      {"index 16", {{"A1", 0}, {"A2", 16}}, 1, true, 0xF0000016u, 0,
       "Axis index of axis A2 of joint transformation jobs_test::ShiftTrafo is set to 16 (and therefore exceeding "
       "limit of 16)! Error code: 0x"},
      {"slot not assigned", {{"A1", 0}, {"A2", 1}}, 1, false, 0xF0000016u, 0x0C550313u,
       "Joint transformation: jobs_test::ShiftTrafo; Joint axis: A2 (index 1)"},
      {"rotational required, linear found", {{"A1", 0}, {"A2", 1}, {"A3", 2}}, 0, true, 0xF0000004u, 0x0C550314u,
       "Joint transformation: jobs_test::ShiftTrafo; Joint axis: A3 (index 2); Require axis type ROTATIONAL; Found "
       "axis type: LINEAR"},
  };
  for (const auto& c : cases) {
    Mcs m;
    m.kin.types[2] = c.type2;
    if (!c.slot1Assigned) m.kin.names[1].clear();
    // The axis assignment is the transformation's parameter set.
    m.params.axisAssignment = c.assign;
    m.option.getRef().paramValues = &m.params;
    m.job.setJobData(&m.option);
    ASSERT_EQ(m.job.registerInputs(&m.h), 0u) << c.name;
    ASSERT_EQ(m.job.generalInitTrafo(), 0u) << c.name;
    jobs_test::TraceCapture traces;
    EXPECT_EQ(m.job.checkAxisTypes(), c.expected) << c.name;
    if (c.detail != 0) {
      EXPECT_EQ(m.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
      EXPECT_EQ(m.kin.diag.getMainDiagCode(), 0x090F2033u) << c.name;
      EXPECT_EQ(m.kin.diag.getDescription(), c.text) << c.name;
    } else if (c.text != nullptr) {
      EXPECT_EQ(traces.count(c.text), 1u) << c.name;
    } else {
      EXPECT_TRUE(traces.lines().empty()) << c.name;
    }
  }
}

TEST_F(McsTest, CommandInitFailuresAndTakeOver) {
  {
    Mcs m;
    ASSERT_EQ(m.prepare(), 0u);
    auto* trafo = const_cast<ShiftTrafo*>(dynamic_cast<const ShiftTrafo*>(JobObjMCSInspect::jointTrafo(m.job).get()));
    // An error sent before stays the first error: the transformation's
    // failure is set on top of the diagnosis, which is not cleared.
    m.kin.diag.setNewDiag(0x090F2001u, 0x0C550001u, "test", "test", 1, "%s", "earlier");
    m.kin.diag.sendDiagnosis("test", "test", 1);
    trafo->cmdInitResult = joint_trafo::JNT_TRAFO_TARGET_UNREACHABLE;
    EXPECT_EQ(m.job.cmdInitTrafo(), 0xF000001Du);
    EXPECT_EQ(m.kin.diag.getDetailedDiagCode(), 0x0C5604A1u);
    m.kin.diag.sendDiagnosis("test", "test", 1);
    EXPECT_EQ(m.kin.diag.getFirstErrorDetailedDiagCode(), 0x0C550001u);
    trafo->cmdInitResult = joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
    EXPECT_EQ(m.job.cmdInitTrafo(), 0xF0000004u);
    EXPECT_EQ(m.kin.diag.getDetailedDiagCode(), 0x0C57010Eu);
    // The link poses: a failure is traced once until a success.
    std::unique_ptr<cmd::PoseT[]> poses;
    trafo->jointsFwdResult = joint_trafo::JNT_TRAFO_POSE_ARRAY_INVALID;
    EXPECT_EQ(m.job.getAdditionalJointPoses(cmd::KinPose{}, poses), 0xF0170022u);
    trafo->jointsFwdResult = joint_trafo::JNT_TRAFO_OK;
    EXPECT_EQ(m.job.getAdditionalJointPoses(cmd::KinPose{}, poses), 0x170000u);
  }
  // Meta information 0 and 2 always create a new transformation; others
  // take over the active one of the same name.
  for (const OptMetaInfo meta : {OPT_META_PERM_FIRST_CMD, OPT_META_PERM_APPLIED_BEFORE, OPT_META_PERM_REPLACED}) {
    Mcs m;
    std::shared_ptr<joint_trafo::IJointTrafo> active(new ShiftTrafo());
    m.kinData.storeActiveJointTrafo(0, active);
    m.job.setCmdOptMetaInfo(meta);
    m.job.setJobData(&m.option);
    ASSERT_EQ(m.job.registerInputs(&m.h), 0u);
    ASSERT_EQ(m.job.generalInitTrafo(), 0u);
    EXPECT_EQ(JobObjMCSInspect::jointTrafo(m.job) == active, meta == 1u) << meta;
  }
  JobObjMCS none;
  std::unique_ptr<cmd::PoseT[]> poses;
  EXPECT_EQ(none.getAdditionalJointPoses(cmd::KinPose{}, poses), 0xF0170001u);
  joint_trafo::CapabilityMap caps;
  EXPECT_EQ(none.getAllJointTrafoCapabilities(caps), 0xF000000Cu);
}

// The link poses' failure is traced once until a success re-arms the trace;
// every call answers the transformation's code.
TEST_F(McsTest, JointPosesTraceTheirFailureOnceUntilASuccess) {
  Mcs m;
  ASSERT_EQ(m.prepare(), 0u);
  auto* trafo = const_cast<ShiftTrafo*>(dynamic_cast<const ShiftTrafo*>(JobObjMCSInspect::jointTrafo(m.job).get()));
  ASSERT_NE(trafo, nullptr);
  jobs_test::TraceCapture traces;
  const struct {
    joint_trafo::JntTrafoResult answer;
    MotionResult result;
    std::size_t traced;  // so far
  } steps[] = {
      {joint_trafo::JNT_TRAFO_POSE_ARRAY_INVALID, 0xF0170022u, 1}, {joint_trafo::JNT_TRAFO_POSE_ARRAY_INVALID, 0xF0170022u, 1},
      {joint_trafo::JNT_TRAFO_OK, 0x170000u, 1},                   {joint_trafo::JNT_TRAFO_OUT_OF_RANGE, 0xF0170010u, 2},
  };
  int n = 0;
  for (const auto& step : steps) {
    trafo->jointsFwdResult = step.answer;
    std::unique_ptr<cmd::PoseT[]> poses;
    EXPECT_EQ(m.job.getAdditionalJointPoses(cmd::KinPose{}, poses), step.result) << "call " << n;
    EXPECT_NE(poses, nullptr) << "call " << n;
    EXPECT_EQ(traces.count("trafo->getJointsFwd failed! ! Error code: 0x"), step.traced) << "call " << n;
    ++n;
  }
}

// A new transformation whose init fails: traced with its code, refused with
// 0xF0000016, and the kinematics' entry of the point of work stays cleared.
TEST_F(McsTest, AFailedInitLeavesTheActiveEntryCleared) {
  struct Restore {
    ~Restore() { ShiftTrafo::initResult = joint_trafo::JNT_TRAFO_OK; }
  } restore;
  Mcs m;
  std::shared_ptr<joint_trafo::IJointTrafo> active(new ShiftTrafo());
  m.kinData.storeActiveJointTrafo(0, active);
  m.job.setCmdOptMetaInfo(OPT_META_PERM_FIRST_CMD);
  ASSERT_EQ(m.job.setJobData(&m.option), 0u);
  ASSERT_EQ(m.job.registerInputs(&m.h), 0u);
  jobs_test::TraceCapture traces;
  ShiftTrafo::initResult = joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
  EXPECT_EQ(m.job.generalInitTrafo(), 0xF0000016u);
  EXPECT_EQ(traces.count("Initialisation of joint trafo failed! Error 0x0f0170010"), 1u);
  EXPECT_EQ(m.kinData.getActiveJointTrafoData().trafo[0], nullptr);
}

// A one-dimensional orientation: the value of the single axis of the
// orientation transformation at the middle of the path is written into
// every pose, in place, before its backward transformation. Without a
// single hint axis no slot is overwritten: a hint of 0 in slot 0 would
// move an axis the hint is not about.
TEST_F(McsTest, OrientationHintOfAOneDimensionalOrientation) {
  const struct {
    const char* what;
    std::uint16_t oriDir;
    std::map<std::string, std::uint32_t> assign;
    bool active;
    double slot1;  // value of axis slot 1 the transformation receives
  } cases[] = {
      {"direction 4, one axis", 4, {{"A1", 1}}, true, 0.35},
      {"direction 5, one axis", 5, {{"A1", 1}}, true, 0.35},
      {"other direction: no hint", 2, {{"A1", 1}}, false, 9.0},
      {"two axes: the input stays", 4, {{"A1", 1}, {"A2", 3}}, true, 9.0},
  };
  for (const auto& c : cases) {
    Mcs m;
    jobs_test::LineGeo line;
    // The fixture's line carries the start's axis values along.
    line.start.addAxes[1] = 0.35;
    line.end.pos = Eigen::Vector3d(1, 0, 0);
    NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo(static_cast<IGeometryReadWrite*>(&line));
    publishJobData(m.h, SectionNameList::g_cmdData, "t", geo);
    NamedType<AddAttributesValue, OriDir1D___t> dir;
    dir.getRef().value = c.oriDir;
    publishJobData(m.h, SectionNameList::g_getAbsEndPos, "t", dir);
    m.option.getRef().jntTrafoName = ORI_STUB;
    m.params.axisAssignment = c.assign;
    m.option.getRef().paramValues = &m.params;
    ASSERT_EQ(m.job.setJobData(&m.option), 0u) << c.what;
    EXPECT_EQ(m.job.getPointOfWorkIndex(), 1u) << c.what;
    ASSERT_EQ(m.job.registerInputs(&m.h), 0u) << c.what;
    ASSERT_EQ(m.job.generalInitTrafo(), 0u) << c.what;
    ASSERT_EQ(m.job.determineAxisHints(), 0u) << c.what;
    EXPECT_EQ(JobObjMCSInspect::axisHintActive(m.job), c.active) << c.what;
    cmd::KinPose in;
    in.addAxes[0] = 7.0;
    in.addAxes[1] = 9.0;
    cmd::KinPose out;
    ASSERT_EQ(m.job.bwdTrafo(in, out), 0u) << c.what;
    const auto* t = dynamic_cast<const ShiftTrafo*>(JobObjMCSInspect::jointTrafo(m.job).get());
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->lastBwdIn.addAxes[1], c.slot1, 1e-12) << c.what;
    EXPECT_NEAR(in.addAxes[1], c.slot1, 1e-12) << c.what;  // the input itself
    EXPECT_NEAR(t->lastBwdIn.addAxes[0], 7.0, 1e-12) << c.what;
    EXPECT_NEAR(in.addAxes[0], 7.0, 1e-12) << c.what;
  }
}

}  // namespace
