/*
 * Checks kinematics motion commands against doubles: it sets them up, runs, copies, inserts and
 * splits them, and compares job lists, published data, states and diagnoses with expected tables.
 * The fixture registers a NamedJob prototype per job name; a command's init makes its job objects
 * from these, which leaves the order of creation in the fixture's log. Set-up follows a fixed
 * order of values, interface outputs and init, after which a frame double is attached and forced
 * into a state. System configuration, object manager, trace target and zone manager are
 * process-wide pointers to locals of a test, so they must be put back before those locals end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using cmdtest::FrameDouble;

namespace {
// The helpers keep no state: one serves every test.
SplitCmdHelper g_splitHelper;

// A job object of the move's list, known by the class name it is
// registered under; it records its creation. The interpolator among them
// publishes the outputs the move reads and runs a straight profile of
// 'cycles' cycles in x.
class NamedJob : public job::JobObjectBase {
 public:
  // The log is borrowed and has to outlive the prototype; a null pointer switches the recording
  // off.
  NamedJob(std::string id, std::vector<std::string>* created, bool ipo)
      : m_id(std::move(id)), m_created(created), m_ipo(ipo) {}
  // Logs under the prototype's id and hands the copy a null log, so the list holds one entry for
  // every object made from a registered prototype and none for objects made from a copy. The step
  // counter is not passed on either: a new object starts its profile at 0.
  NamedJob* createNew() const override {
    if (m_created != nullptr) m_created->push_back(m_id);
    return new NamedJob(m_id, nullptr, m_ipo);
  }
  const char* getID() const override { return m_id.c_str(); }
  // OptionJob further down does not override this answer, and it is the object the insertion test
  // finds copied to the new command.
  bool copyToInsertCmd() const override { return false; }
  // Chooses by id what the object publishes. Containers are handed over by address and are members
  // of this object, so what a test changes later through the object is what the command reads; the
  // job object must therefore live as long as the handler is read.
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    // This datum wraps the path that tests can reach and edit, see geometryOf. It is published for
    // the PCS geometry alone, so a command whose list has the ACS geometry instead offers no such
    // datum; the insertion table uses that for its "no_geometry" row.
    if (m_id == JOB_GEO_BASE_PCS) {
      h->registerPublish(GeometryRWDatum::getMyID(), &job::SectionNameList::g_cmdData, "NamedJob", &m_rwDatum);
      return 0;
    }
    if (m_id == JOB_GEO_BASE_ACS) {
      h->registerPublish(job::GeometryReadDatum::getMyID(), &job::SectionNameList::g_cmdData, "NamedJob", &m_geoDatum);
      // Registered as mutable because the direct move edits the list in place: its safe-zone job
      // takes away the first line.
      h->registerPublishMutable(job::JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>::getMyID(),
                                &job::SectionNameList::g_cmdData, "NamedJob", lines);
      return 0;
    }
    // Published while its entries are still empty. The asynchronous tests put axis configurations
    // into it after init, and the move's limit check then finds them through this same container.
    if (m_id == JOB_KIN_COMMON) {
      h->registerPublish(axsCfg.getMyID(), &job::SectionNameList::g_cmdData, "NamedJob", &axsCfg);
      return 0;
    }
    // There is no return in this branch: the object is also an interpolator and goes on to publish
    // the motion outputs below. With a null static the datum stays unpublished, which is the "no
    // zone manager" case of the direct move.
    if (m_id == JOB_KIN_IVAJ && zoneManager != nullptr) {
      h->registerPublish(job::ZoneMgrJD::getMyID(), &job::SectionNameList::g_cmdData, "NamedJob", &m_zones);
    }
    // The asynchronous interpolator is registered with the flag false, so it needs its own
    // exception here. It publishes the outputs like the other two but adds no execution job, since
    // addJobsToJoblist looks at the flag alone.
    if (!m_ipo && m_id != JOB_IPO_KIN_ASYNC) return 0;
    const job::IJobSection* s = &job::SectionNameList::g_cmdData;
    // From here on six data are published: position, velocity, acceleration, jerk, transformation
    // capabilities and kinematics position. The tests that count reads under a command's name find
    // four or six of them, depending on the command.
    h->registerPublish(job::IpoKinPosDatum::getMyID(), s, "NamedJob", &m_pos);
    h->registerPublish(job::IpoKinVelDatum::getMyID(), s, "NamedJob", &m_vel);
    h->registerPublish(job::IpoKinAccDatum::getMyID(), s, "NamedJob", &m_acc);
    h->registerPublish(job::IpoKinJrkDatum::getMyID(), s, "NamedJob", &m_jrk);
    h->registerPublish(job::JointTrafoCapabilitiesDatum::getMyID(), s, "NamedJob", &m_caps);
    h->registerPublish(job::KinematicsPosDatum::getMyID(), s, "NamedJob", &m_kinPos);
    return 0;
  }
  // Adds at most one job, depending on id and list type, and otherwise answers
  // JOB_E_NO_JOBS_FOR_LIST. Most objects of a move give that answer for most lists and init still
  // succeeds, so the code has to stay distinct from a real failure.
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (m_id == JOB_GEO_BASE_PCS && type == job::JOBLIST_PREPARATION) {
      list->addJob([]() -> job::JobResult { return job::JOB_OK; }, "NamedJob::prep",
                   job::SectionNameList::g_posPCSReady.id);
      return 0;
    }
    if ((m_id == JOB_GEO_BASE_ACS || m_id == JOB_GEO_BASE_ASYNC) && type == job::JOBLIST_GEOMETRY) {
      list->addJob([]() -> job::JobResult { return job::JOB_OK; }, "NamedJob::geo",
                   job::SectionNameList::g_geometryPathACS.id);
      return 0;
    }
    if (!m_ipo || type != job::JOBLIST_EXECUTION) return job::JOB_E_NO_JOBS_FOR_LIST;
    // The job captures this object, so the list that holds it must not run after the object is
    // gone.
    list->addJob(
        [this]() -> job::JobResult {
          // With cycles at 5, steps 1 to 4 give x = 0.01 to 0.04, velocity 10 and JOB_OK; step 5
          // gives x = 0.05, velocity 0 and JOB_FINISHED.
          ++m_step;
          m_pos.getRef().addAxes[0] = 0.01 * m_step;
          m_vel.set(m_step < cycles ? 10.0 : 0.0);
          // The comparison is >= and not ==, so a call after the end reports the end again instead
          // of starting to run on.
          return m_step >= cycles ? job::JOB_FINISHED : job::JOB_OK;
        },
        "NamedJob::ipo", job::SectionNameList::g_execFinal.id);
    return 0;
  }
  // The length of the profile, on which the tests base their counts: one ends a move after exactly
  // this many cycles, another runs one cycle less and changes the data before the last one.
  static constexpr int cycles = 5;
  // A straight path between the start and end it is given.
  class LineGeometry : public PathGeometryDummy {
   public:
    // Interpolates the additional axes linearly and takes the rest of the pose from the start.
    // With start 0 and end 0.1, a parameter of 0.4 gives 0 + 0.4 * 0.1 = 0.04; 0 gives the start
    // and 1 the end. The parameter is not clamped.
    job::JobResult getGeoKinPoseFromIpoParam(double par, KinPose& pose, job::PathReference) override {
      pose = start;
      for (std::size_t i = 0; i < pose.addAxes.size(); ++i) {
        pose.addAxes[i] = start.addAxes[i] + par * (end.addAxes[i] - start.addAxes[i]);
      }
      return job::JOB_OK;
    }
    job::JobResult getGeoKinPoseStart(KinPose& pose) const override {
      pose = start;
      return job::JOB_OK;
    }
    job::JobResult getGeoKinPoseEnd(KinPose& pose) const override {
      pose = end;
      return job::JOB_OK;
    }
    job::JobResult setGeoKinPoseStart(const KinPose& pose) override {
      start = pose;
      return job::JOB_OK;
    }
    job::JobResult setGeoKinPoseEnd(const KinPose& pose) override {
      end = pose;
      return job::JOB_OK;
    }
    // Both poses are equal by default, which the safe-zone test relies on: a path without length
    // gives no lines.
    KinPose start;
    KinPose end;
  };
  // The ACS geometry double's path and the safe-zone lines it publishes.
  LineGeometry geometry;
  job::JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t> lines;
  // The common job double's axis configurations by index.
  job::JobNamedType<job::KinAxsCfgRecord, KinAxsCfg___t> axsCfg;
  // The zone manager the zone interpolator double publishes, if any.
  static inline ipo::IZoneManager* zoneManager = nullptr;

 private:
  std::string m_id;
  // Borrowed, and null in objects made by createNew.
  std::vector<std::string>* m_created;
  bool m_ipo;
  // Counted per object, so every command runs the profile from its beginning with the job object
  // it created.
  int m_step = 0;
  job::JobNamedType<KinPose, IpoKinPos___t> m_pos;
  job::JobNamedType<double, IpoKinVel___t> m_vel{0.0};
  job::JobNamedType<double, IpoKinAcc___t> m_acc{0.0};
  job::JobNamedType<double, IpoKinJrk___t> m_jrk{0.0};
  job::JointTrafoCapabilitiesDatum m_caps;
  job::KinematicsPosDatum m_kinPos;
  // This datum and the next one wrap the address of the same geometry member, so a pose set
  // through the one is seen through the other.
  job::GeometryReadDatum m_geoDatum{&geometry};
  GeometryRWDatum m_rwDatum{&geometry};
  // Initialized from the static when the job object is constructed. A test has to set the static
  // before the command's init creates its objects; setting it later does not change this datum.
  job::ZoneMgrJD m_zones{zoneManager};
};

// A zone manager holding the zones it is given, the first one first.
class ZoneList : public ipo::IZoneManager {
 public:
  void clearZoneVector() override { zones.clear(); }
  // Gives a pointer into the vector, which ends when the zones are cleared or assigned anew; null
  // stands for an empty list.
  ipo::Zone* getFirstZoneOfCmd() override { return zones.empty() ? nullptr : &zones.front(); }
  ipo::Zone* getLastZoneOfCmd() override { return zones.empty() ? nullptr : &zones.back(); }
  // Null in both directions ends any walk at the zone it started from, however many zones are
  // held.
  ipo::Zone* getNextZone(const ipo::Zone*) override { return nullptr; }
  ipo::Zone* getPrevZone(const ipo::Zone*) override { return nullptr; }
  ipo::Zone* splitZone(double, const ipo::Zone*) override { return nullptr; }
  ipo::Zone* mergeZones(const ipo::Zone*) override { return nullptr; }
  // Counts from 0 and answers null for an index past the end.
  ipo::Zone* getZoneOfCmd(std::uint64_t n) override { return n < zones.size() ? &zones[n] : nullptr; }
  std::vector<ipo::Zone> zones;
};

// The names for which a prototype is registered. A command that asks the factory for a job object
// without a prototype fails in init with ERR_OBJ_FACTORY, so a name new to a command's job list
// has to be added here too.
const char* const ALL_JOBS[] = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
                                JOB_KIN_SINGULARITY, JOB_KIN_IVAJ,           JOB_IPO_KIN,       JOB_KIN_COMMON,
                                JOB_RAW_IPO,         JOB_COS_POS,            JOB_KIN_CHASING,   JOB_KIN_NONBUFFERED,
                                JOB_KIN_JOG,         JOB_GEO_BASE_ACS,       JOB_SLS_MOVE_DIRECT, JOB_GEO_2D_CIRCULAR,
                                JOB_GEO_3D_CIRCULAR, JOB_GEO_BASE_ASYNC,     JOB_GEO_ASYNC_ADD_AXES, JOB_IPO_KIN_ASYNC,
                                JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS,   JOB_GEO_BSPLINE_ORI};

// Fixture with a complete job factory, one kinematics double and no system configuration. It
// builds the records and runs the set-up that the tests share.
class KinMove : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    for (const char* name : ALL_JOBS) {
      if (name == m_missing) continue;
      // These two names get the running profile. A move's list holds one of them, depending on the
      // system configuration, so one object advances the motion in each cycle.
      const bool ipo = std::strcmp(name, JOB_KIN_IVAJ) == 0 || std::strcmp(name, JOB_IPO_KIN) == 0;
      std::unique_ptr<IAmCreatable> proto = std::make_unique<NamedJob>(name, &m_created, ipo);
      m_env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
    }
    // The limits a command's own are checked against. moveRecord asks for velocity 1, acceleration
    // 10 and jerk 100, a tenth of each value set here, and so passes; without path limits to read,
    // init is refused.
    cfg::KinLimPathT lim = m_kin.m_cfg.getPathLim();
    lim.vel = 10.0;
    lim.acc = lim.dec = 100.0;
    lim.jerkAcc = lim.jerkDec = 1000.0;
    ASSERT_TRUE(m_kin.m_cfg.setPathLim(lim));
    // The manager is a singleton and may still hold a pointer from elsewhere. Without a system
    // configuration a linear move picks JOB_IPO_KIN and JOB_RAW_IPO, so this is the variant a test
    // gets unless it sets one.
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  }
  // Repeats the reset because tests set the address of a local configuration, and a failed ASSERT
  // leaves the test body before its own reset runs.
  void fpTearDown() override { motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr); }

  // Builds a record with the 16 values 0.001 to 0.016, all different, so that a value in the wrong
  // place shows. The argument is the number of the coordinate system: the tests read 1 back as
  // PCS, 2 as WCS and 4 as ACS.
  static KinCmdMoveDatum moveRecord(std::int32_t cos) {
    KinCmdMoveDataT r;
    for (int i = 0; i < 16; ++i) r.targetPos[i] = 0.001 * (i + 1);
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(cos);
    // The order is velocity, acceleration, deceleration, jerk of acceleration, jerk of
    // deceleration, then the two further jerk fields, which stay 0.
    r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
    return KinCmdMoveDatum(r);
  }
  // Takes the linear record in ACS as its source, so a direct move gets the same 16 values, here
  // as joint positions.
  static KinCmdMoveDirectDatum directRecord() {
    const KinCmdMoveDataT r = moveRecord(4).get();
    return KinCmdMoveDirectDatum(toDirectRecord(r));
  }
  // The command as the kernel adds it: values, interfaces, init.
  CmdResult add(KinCmd& cmd, const IContainer& record) {
    // Refused values end the set-up at once and their code goes to the test unchanged. Neither the
    // kinematics' outputs nor init are reached then, which lets tests tell a refused record from a
    // refused init.
    const CmdResult v = cmd.setCmdValues(&record, dia::CmdSourceInfo{}, &m_kin, cmd.isBuffered());
    if (isCmdFailure(v)) return v;
    // Has to come before init, because init reads what the kinematics publishes here: with its
    // configuration withheld, init answers ERR_NOK.
    EXPECT_EQ(m_kin.registerInterfaceOutputs(&cmd), STS_OK);
    return cmd.init(dia::CmdSourceInfo{dia::CmdSourceType::PLC, 1, "task"});
  }

  const char* m_missing = nullptr;
  // Grows with every command any test sets up, so a test that compares a list clears it first. It
  // is declared before m_env and is therefore still there while the environment is torn down.
  std::vector<std::string> m_created;
  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
};

// The job objects of a linear move by table: buffered or not, with the
// system configuration's use-ipo-ivaj set, cleared, or no configuration.
TEST_F(KinMove, JobObjectListByConfigurationAndBuffering) {
  struct Case {
    const char* name;
    int ivaj;  // -1 no system configuration
    bool buffered;
    std::vector<std::string> jobs;
  };
  // The interpolation is one object here, JOB_KIN_IVAJ; the raw list has JOB_IPO_KIN in that place
  // and JOB_RAW_IPO as a second object after JOB_KIN_COMMON.
  const std::vector<std::string> ivajBuffered = {JOB_GEO_LINEAR_POS,  JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI,
                                                 JOB_GEO_BASE_PCS,    JOB_KIN_SINGULARITY,     JOB_KIN_IVAJ,
                                                 JOB_KIN_COMMON,      JOB_COS_POS};
  const std::vector<std::string> rawBuffered = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI,
                                                JOB_GEO_BASE_PCS,   JOB_KIN_SINGULARITY,     JOB_IPO_KIN,
                                                JOB_KIN_COMMON,     JOB_RAW_IPO,             JOB_COS_POS};
  // Non-buffered moves differ from buffered ones in the same way for both interpolators:
  // JOB_KIN_SINGULARITY is missing and JOB_KIN_CHASING and JOB_KIN_NONBUFFERED follow at the end.
  // A missing configuration gives the same list as a cleared item.
  const Case cases[] = {
      {"ivaj_buffered", 1, true, ivajBuffered},
      {"ivaj_nonbuffered", 1, false,
       {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS, JOB_KIN_IVAJ,
        JOB_KIN_COMMON, JOB_COS_POS, JOB_KIN_CHASING, JOB_KIN_NONBUFFERED}},
      {"raw_buffered", 0, true, rawBuffered},
      {"raw_nonbuffered", 0, false,
       {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS, JOB_IPO_KIN,
        JOB_KIN_COMMON, JOB_RAW_IPO, JOB_COS_POS, JOB_KIN_CHASING, JOB_KIN_NONBUFFERED}},
      {"no_sys_cfg", -1, true, rawBuffered},
  };
  for (const Case& c : cases) {
    motion::commands::SysCfgItems sys;
    if (c.ivaj >= 0) {
      ASSERT_TRUE(sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, c.ivaj == 1));
      motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
    } else {
      motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
    }
    // Keeps the objects of the preceding case out of the comparison.
    m_created.clear();
    KinCmdMove cmd(KinCmdType::MOVE_ABS, c.buffered);
    EXPECT_EQ(add(cmd, moveRecord(1)), STS_OK) << c.name << " " << m_kin.m_dia.getDescription();
    // Compares vectors, so the order of creation counts as well as the names.
    EXPECT_EQ(m_created, c.jobs) << c.name;
    ASSERT_EQ(cmd.getJobObjectVec().size(), c.jobs.size()) << c.name;
    for (std::size_t i = 0; i < c.jobs.size(); ++i) {
      // The command holds IJobObject pointers while the id belongs to IAmCreatable, hence the cast
      // across. This checks that the objects are kept in the order in which they were created.
      EXPECT_EQ(dynamic_cast<IAmCreatable*>(cmd.getJobObjectVec()[i])->getID(), c.jobs[i]) << c.name << " " << i;
    }
    // The configuration is a local of this pass, so the singleton must let go of its address
    // before the pass ends.
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  }
}

// A job object that the factory does not have refuses the move.
TEST_F(KinMove, MissingJobObjectRefusesInit) {
  // Both names are asked for by a buffered move without a system configuration, the first as
  // interpolator and the second as the last object of the list, so the refusal is seen in the
  // middle and at the end.
  for (const char* missing : {JOB_IPO_KIN, JOB_COS_POS}) {
    m_missing = missing;
    m_env.factory()->unregisterObj(missing, ObjFactoryType::JOB_OBJECT);
    KinCmdMove cmd(KinCmdType::MOVE_ABS, true);
    EXPECT_EQ(add(cmd, moveRecord(1)), ERR_OBJ_FACTORY) << missing;
    // Puts the prototype back with the flag it had in the set-up, so that the next pass lacks just
    // its own name.
    std::unique_ptr<IAmCreatable> proto = std::make_unique<NamedJob>(missing, &m_created,
                                                                     std::strcmp(missing, JOB_IPO_KIN) == 0);
    m_env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
  }
}

// A command with what it publishes in view, as its jobs see it.
template <typename C>
struct Seen : C {
  using C::C;
  // Works by derivation: the test creates the command as a Seen and reads the inherited members
  // through it. Members of a class template are instantiated only where they are used, so Seen can
  // also wrap a command that lacks one of these fields, such as the factors.
  const DynamicLimitsDatum& getLimits() const { return this->m_limits; }
  const job::CmdTargetKinPoseDatum& getTargetPose() const { return this->m_targetPose; }
  const job::KinCmdTargetCOSDatum& getTargetCos() const { return this->m_targetCos; }
  const DynamicLimitsFactDatum& getFactors() const { return this->m_factors; }
  const job::CmdMainDiagnosisDatum& getMainDiag() const { return this->m_mainDiag; }
  const auto& getJogData() const { return this->m_data.get(); }
};

// What a command keeps, read as its jobs see it.
template <typename C>
struct Peek : C {
  // Reads a command that was not created as a Peek, for instance a copy made by the command
  // itself. Naming the inherited member through Peek satisfies protected access, yet the result is
  // a pointer to a member of the class that declares it, so it applies to a plain C without a cast
  // of the object.
  static const cmd::CmdCircleData& circle(const C& c) { return (c.*(&Peek::m_circle)).get(); }
  static const CmdKinPose& target(const C& c) { return (c.*(&Peek::m_targetPose)).get(); }
  static CmdTargetCOS targetCos(const C& c) { return (c.*(&Peek::m_targetCos)).get(); }
  static unsigned int mainDiag(const C& c) { return (c.*(&Peek::m_mainDiag)).get(); }
  static DynamicLimitsT limits(const C& c) { return (c.*(&Peek::m_limits)).get(); }
  // The requires expression tests whether the command has this member at all. The 2D arc has none
  // and takes the branch that answers false, so one check can serve both arc classes.
  static bool invMeaning(const C& c) {
    if constexpr (requires { &Peek::m_invMeaning; }) {
      return (c.*(&Peek::m_invMeaning)).get();
    } else {
      return false;
    }
  }
};

// Each move takes only the record of its own name: the record of the linear
// move, or of any other move, is refused with its id.
TEST_F(KinMove, EachMoveTakesOnlyItsOwnRecord) {
  const KinCmdMoveDatum line;
  const KinCmdMoveExDatum lineEx;
  const KinCmdMoveDirectDatum direct;
  const KinCmdMoveDirectExDatum directEx;
  const KinCmdMoveDirectAsyncDatum async;
  const KinCmdMoveDirectAsyncExDatum asyncEx;
  // The order matches that of the commands below, so the pairs that belong together are those with
  // equal index: 6 of the 36 combinations are accepted.
  const IContainer* records[] = {&line, &lineEx, &direct, &directEx, &async, &asyncEx};
  KinCmdMove moveCmd(KinCmdType::MOVE_ABS, true);
  KinCmdMoveEx moveEx(KinCmdType::MOVE_EX, true);
  KinCmdMoveDirect directCmd(KinCmdType::MOVE_DIRECT_ABS, true);
  KinCmdMoveDirectEx directExCmd(KinCmdType::MOVE_DIRECT_EX, true);
  KinCmdMoveDirectAsync asyncCmd(KinCmdType::MOVE_DIRECT_ASYNC_ABS, true);
  KinCmdMoveDirectAsyncEx asyncExCmd(KinCmdType::MOVE_DIRECT_ASYNC_EX, true);
  ICmd* commands[] = {&moveCmd, &moveEx, &directCmd, &directExCmd, &asyncCmd, &asyncExCmd};
  for (std::size_t c = 0; c < std::size(commands); ++c) {
    for (std::size_t r = 0; r < std::size(records); ++r) {
      // The same command is offered all records in turn, so a refusal must leave it able to take
      // its own record later: command 1 refuses record 0, accepts record 1 and refuses records 2
      // to 5.
      EXPECT_EQ(commands[c]->setCmdValues(records[r], dia::CmdSourceInfo{}, nullptr, true),
                c == r ? STS_OK : ERR_WRONG_DATA_ID)
          << "command " << c << ", record " << r;
    }
  }
}

// The saved record of a move, as its copy and its jobs see it.
template <typename Cmd>
struct SavedRecordOf : Cmd {
  using Cmd::Cmd;
  // Returns a reference into the stored record. The test takes these addresses before the record
  // is set and reads through them afterwards, so the command has to fill its record in place.
  const PoseT& savedRef() const { return this->m_data.get().refPose; }
  const std::array<double, 16>& savedTarget() const { return this->m_data.get().targetPos; }
  const CmdKinPose& target() const { return this->m_targetPose.get(); }
};

// A record carries its reference pose and its 16 target values: the values
// give the target, the reference pose comes along unchanged, and a default
// record holds zero translation and the identity.
TEST_F(KinMove, RecordsCarryTheReferencePoseAndTheTargetValues) {
  // The components in the order w, x, y, z have a squared sum of 4 * 0.25 = 1. The quaternion is
  // already of unit length, and the exact comparison below holds only if it is carried along
  // without change.
  const PoseT ref{Eigen::Vector3d(0.1, -0.2, 0.3), Eigen::Quaterniond(0.5, 0.5, -0.5, 0.5)};
  std::array<double, 16> values{};
  for (std::size_t i = 0; i < 16; ++i) values[i] = 0.01 * static_cast<double>(i + 1);
  // The linear and the asynchronous record have a fourth part, limits for the one and factors for
  // the other; the direct record ends with the coordinate system.
  const KinCmdMoveDatum line(
      KinCmdMoveDataT{ref, values, CmdTargetCOS::WCS, DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0}});
  const KinCmdMoveDirectDatum direct(KinCmdMoveDirectDataT{ref, values, CmdTargetCOS::WCS});
  const KinCmdMoveDirectAsyncDatum async(
      KinCmdMoveDataT{ref, values, CmdTargetCOS::WCS, DynamicLimitsT{0.5, 0.5, 0.5, 0.5, 0.5, 0, 0}});
  SavedRecordOf<KinCmdMove> lineCmd(KinCmdType::MOVE_ABS, true);
  SavedRecordOf<KinCmdMoveDirect> directCmd(KinCmdType::MOVE_DIRECT_ABS, true);
  SavedRecordOf<KinCmdMoveDirectAsync> asyncCmd(KinCmdType::MOVE_DIRECT_ASYNC_ABS, true);
  struct Case {
    const char* what;
    ICmd* cmd;
    const PoseT* savedRef;
    const std::array<double, 16>* savedTarget;
    const CmdKinPose* target;
    const IContainer* record;
  } cases[] = {
      {"line", &lineCmd, &lineCmd.savedRef(), &lineCmd.savedTarget(), &lineCmd.target(), &line},
      {"direct", &directCmd, &directCmd.savedRef(), &directCmd.savedTarget(), &directCmd.target(), &direct},
      {"asynchronous direct", &asyncCmd, &asyncCmd.savedRef(), &asyncCmd.savedTarget(), &asyncCmd.target(), &async},
  };
  for (const Case& c : cases) {
    // Runs before the record is set, so this is the state of a new command: translation zero and
    // identity orientation.
    EXPECT_TRUE(c.savedRef->pos.isZero()) << c.what;
    EXPECT_EQ(c.savedRef->ori.coeffs(), Eigen::Quaterniond::Identity().coeffs()) << c.what;
    ASSERT_EQ(c.cmd->setCmdValues(c.record, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << c.what;
    EXPECT_EQ(c.savedRef->pos, ref.pos) << c.what;
    EXPECT_EQ(c.savedRef->ori.coeffs(), ref.ori.coeffs()) << c.what;
    EXPECT_EQ(*c.savedTarget, values) << c.what;
    const CmdKinPose& pairs = *c.target;
    ASSERT_EQ(pairs.count, 16u) << c.what;
    // Compared exactly, since the values are handed on and not calculated with.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(pairs.pairs[i].value, values[i]) << c.what << " " << i;
  }
  // The jog record follows the same rule, with directions in the place of target values.
  KinCmdJogDataT jog;
  EXPECT_TRUE(jog.refPose.pos.isZero());
  EXPECT_EQ(jog.refPose.ori.coeffs(), Eigen::Quaterniond::Identity().coeffs());
  jog.refPose = ref;
  jog.jogDir = values;
  Seen<KinCmdJog> jogCmd(KinCmdType::JOG_ABS);
  const KinCmdJogDatum jogRecord(jog);
  ASSERT_EQ(jogCmd.setCmdValues(&jogRecord, dia::CmdSourceInfo{}, nullptr, true), STS_OK);
  EXPECT_EQ(jogCmd.getJogData().refPose.pos, ref.pos);
  EXPECT_EQ(jogCmd.getJogData().refPose.ori.coeffs(), ref.ori.coeffs());
  EXPECT_EQ(jogCmd.getJogData().jogDir, values);
}

// The 16 target values take their meanings from the coordinate system.
TEST_F(KinMove, TargetMeaningsFollowTheCoordinateSystem) {
  struct Case {
    std::int32_t cos;
    // In ACS, value i gets meaning 3 + i, so 3 to 18. In the other two systems the first six are
    // 0, 1, 2 and 22, 23, 24, and from index 6 on the meaning is 3 + i again, for example 9 at
    // index 6 and 18 at index 15.
    std::uint32_t meanings[16];
  } cases[] = {
      {4, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {1, {0, 1, 2, 22, 23, 24, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {2, {0, 1, 2, 22, 23, 24, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const Case& c : cases) {
    Seen<KinCmdMove> cmd(KinCmdType::MOVE_REL, true);
    const KinCmdMoveDatum record = moveRecord(c.cos);
    ASSERT_EQ(cmd.setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, true), STS_OK);
    const CmdKinPose& pose = cmd.getTargetPose().get();
    ASSERT_EQ(pose.count, 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(pose.pairs[i].meaning, c.meanings[i]) << c.cos << " " << i;
      EXPECT_EQ(pose.pairs[i].value, 0.001 * (i + 1));
    }
    EXPECT_EQ(cmd.getTargetCos().get(), static_cast<CmdTargetCOS>(c.cos));
    // The main diagnosis code is published with the values already, before init.
    EXPECT_EQ(cmd.getMainDiag().get(), 0x090F2019u);
  }
  // A record of another type is refused and nothing is published.
  Seen<KinCmdMove> cmd(KinCmdType::MOVE_ABS, true);
  const KinCmdMoveExDatum other;
  EXPECT_EQ(cmd.setCmdValues(&other, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
  // A missing record gets the same answer as one of the wrong type.
  EXPECT_EQ(cmd.setCmdValues(nullptr, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
  // UNDEF and a count of 0 are what a command holds before it has taken a record, so a refusal has
  // to come before the first write.
  EXPECT_EQ(cmd.getTargetCos().get(), CmdTargetCOS::UNDEF);
  EXPECT_EQ(cmd.getTargetPose().get().count, 0u);
}

// A record of pairs names its own meanings and says how many of its 25 places count. An empty
// target is accepted, a full one too, and a count one past the array is refused as a whole.
TEST_F(KinMove, MoveExPairCounts) {
  struct Case {
    std::uint64_t count;
    CmdResult result;
  } cases[] = {{0, STS_OK}, {25, STS_OK}, {26, ERR_OUT_OF_MEMORY}};
  for (const Case& c : cases) {
    KinCmdMoveDataExT r;
    // Fills all 25 places with distinct values from 0.5 to 24.5. The meanings are 0, 1, 2 for the
    // first three and 3 + i % 16 after that: 6 at index 3, 18 at index 15, 3 again at index 16 and
    // 11 at index 24.
    for (std::uint32_t i = 0; i < 25; ++i) r.targetPose.pairs[i] = {0.5 + i, static_cast<std::uint16_t>(i < 3 ? i : 3 + (i % 16))};
    // Sets just the number: with 26 there is no 26th pair behind it, so the count has to be
    // checked before any pair is read.
    r.targetPose.count = c.count;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(1);
    r.lim = DynamicLimitsT{2.0, 10.0, 10.0, 0, 0, 0, 0};
    Seen<KinCmdMoveEx> cmd(KinCmdType::MOVE_EX, true);
    const KinCmdMoveExDatum record(r);
    EXPECT_EQ(cmd.setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, true), c.result)
        << c.count;
    if (c.result == STS_OK) {
      EXPECT_EQ(cmd.getTargetPose().get().count, c.count);
      // Comes from the pairs record, as the velocity of 2.0 shows.
      EXPECT_EQ(cmd.getCommandDataLimits().vel, 2.0);
      EXPECT_EQ(cmd.getTargetCos().get(), CmdTargetCOS::PCS);
    } else {
      // Nothing published.
      EXPECT_EQ(cmd.getTargetPose().get().count, 0u);
      EXPECT_EQ(cmd.getTargetCos().get(), CmdTargetCOS::UNDEF);
      // The refused record must not be kept either, otherwise its velocity of 2.0 would be seen
      // here.
      EXPECT_EQ(cmd.getCommandDataLimits().vel, 0.0);
    }
  }
}

// A non-buffered move's copy is buffered, of the same type and target.
TEST_F(KinMove, CopyIsBufferedWithTheSameTarget) {
  Seen<KinCmdMove> move(KinCmdType::MOVE_REL, false);
  const KinCmdMoveDatum record = moveRecord(4);
  ASSERT_EQ(move.setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, false), STS_OK);
  IKinCmd* copy = nullptr;
  ASSERT_EQ(move.createCopyWithCmdData(copy), STS_OK);
  // The copy arrives as a raw pointer that the test has to delete; ownership is taken through the
  // ICmd side of the object.
  std::unique_ptr<ICmd> owned(copy->toICmd());
  auto* c = dynamic_cast<KinCmdMove*>(copy);
  ASSERT_NE(c, nullptr);
  // The original was created non-buffered, so the copy does not inherit this property.
  EXPECT_TRUE(c->isBuffered());
  // Number 3 is the relative move, the type of the original.
  EXPECT_EQ(static_cast<std::uint32_t>(c->getCmdType()), 3u);
  EXPECT_EQ(Peek<KinCmdMove>::targetCos(*c), CmdTargetCOS::ACS);
  EXPECT_EQ(Peek<KinCmdMove>::mainDiag(*c), 0x090F2019u);
  ASSERT_EQ(Peek<KinCmdMove>::target(*c).count, 16u);
  for (int i = 0; i < 16; ++i) {
    // The original is read after copying as well, so the comparison also shows that it still holds
    // its target.
    EXPECT_EQ(Peek<KinCmdMove>::target(*c).pairs[i].value, move.getTargetPose().get().pairs[i].value);
    EXPECT_EQ(Peek<KinCmdMove>::target(*c).pairs[i].meaning, move.getTargetPose().get().pairs[i].meaning);
  }

  // The pairs command keeps a record of its own type, so its copy has to carry that one over: the
  // limits read back from the copy are those of the pairs record.
  KinCmdMoveDataExT r;
  r.targetPose.pairs[0] = {1.5, 0};
  r.targetPose.count = 1;
  r.lim.vel = 3.0;
  Seen<KinCmdMoveEx> ex(KinCmdType::MOVE_EX, false);
  const KinCmdMoveExDatum exRecord(r);
  ASSERT_EQ(ex.setCmdValues(&exRecord, dia::CmdSourceInfo{}, nullptr, false), STS_OK);
  IKinCmd* exCopy = nullptr;
  ASSERT_EQ(ex.createCopyWithCmdData(exCopy), STS_OK);
  std::unique_ptr<ICmd> exOwned(exCopy->toICmd());
  auto* e = dynamic_cast<KinCmdMoveEx*>(exCopy);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getCommandDataLimits().vel, 3.0);
  EXPECT_EQ(Peek<KinCmdMoveEx>::target(*e).count, 1u);
}

// The move runs its execution list each cycle, writes the interpolated
// values into the kinematics and finishes when its jobs report the end;
// the active-command data show the target and limits.
TEST_F(KinMove, ExecutesUntilTheJobsReportTheEnd) {
  Seen<KinCmdMoveEx> cmd(KinCmdType::MOVE_EX, true);
  KinCmdMoveDataExT r;
  r.targetPose.pairs[0] = {0.05, 0};  // X
  r.targetPose.pairs[1] = {0.02, 1};  // Y
  r.targetPose.count = 2;
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(1);
  r.lim = DynamicLimitsT{2.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
  const KinCmdMoveExDatum record(r);
  ASSERT_EQ(add(cmd, record), STS_OK) << m_kin.m_dia.getDescription();
  // After init the limits are published for the jobs, here unchanged because 2.0 lies below the
  // 10.0 of the kinematics.
  EXPECT_DOUBLE_EQ(cmd.getLimits().get().vel, 2.0);
  // State 1 is standby, from which a motion can start; while the move runs the state is 2.
  m_kin.setKinState(1);
  FrameDouble frame(9, &cmd);
  cmd.setFrame(&frame);
  // Takes the place of the preparation, so the first call below starts the move directly from
  // PREPARED.
  frame.forceState(CmdState::PREPARED);
  int cycles = 0;
  CmdResult res = STS_OK;
  // Called by a blending successor: the jobs run, the kinematics' set-points
  // are the successor's to write.
  res = cmd.executeRecursive();
  ASSERT_FALSE(isCmdFailure(res)) << std::hex << res;
  ++cycles;
  EXPECT_TRUE(cmd.isRecursiveCall());
  // The interpolator double has advanced to x = 0.01 by now, so a zero here shows that the value
  // was held back and not that nothing ran.
  EXPECT_EQ(m_kin.getIpoPos()[0], 0.0) << "a recursive call writes no set-point";
  // The bound of 20 keeps a move that does not end from hanging the test; the count after the loop
  // then fails instead.
  while (cmd.getState() != CmdState::DONE && cycles < 20) {
    res = cmd.execute();
    ASSERT_FALSE(isCmdFailure(res)) << std::hex << res;
    ++cycles;
    // The double reports 10 while it moves, below the bound of 2.0 * 10 = 20.
    EXPECT_LE(m_kin.getData()->getIpoVel(), r.lim.vel * 10.0);
  }
  // One recursive call and four ordinary ones make up the five steps of the profile, so recursive
  // cycles advance the same interpolator.
  EXPECT_EQ(cycles, NamedJob::cycles);
  EXPECT_EQ(cmd.getState(), CmdState::DONE);
  EXPECT_DOUBLE_EQ(m_kin.getIpoPos()[0], 0.01 * NamedJob::cycles);
  const data::ActiveKinCmdDataT active = m_kin.getData()->getActiveCmdData();
  // The values sit at the place of their meaning, 0 for x and 1 for y, and a coordinate that the
  // record does not name reads 0.
  EXPECT_EQ(active.pos[0], 0.05);
  EXPECT_EQ(active.pos[1], 0.02);
  EXPECT_EQ(active.pos[2], 0.0);
  EXPECT_EQ(active.limits.vel, 2.0);
  EXPECT_EQ(active.cos, CmdTargetCOS::PCS);
  // Done: a further cycle runs nothing.
  EXPECT_EQ(cmd.execute(), STS_OK);
  // The position would be 0.06 if the finished move had run its list once more.
  EXPECT_DOUBLE_EQ(m_kin.getIpoPos()[0], 0.01 * NamedJob::cycles);
  // The frame was declared after the command and is destroyed before it, so the command must give
  // up the pointer first. The other tests with local frames do the same.
  cmd.setFrame(nullptr);
}

// A command that a blending successor ends by recursive calls leaves the
// end of the motion to the successor: the kinematics keeps moving.
TEST_F(KinMove, RecursiveEndLeavesTheStateMachineMoving) {
  Seen<KinCmdMoveEx> cmd(KinCmdType::MOVE_EX, true);
  KinCmdMoveDataExT r;
  r.targetPose.pairs[0] = {0.05, 0};
  r.targetPose.count = 1;
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(1);
  r.lim = DynamicLimitsT{2.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
  const KinCmdMoveExDatum record(r);
  ASSERT_EQ(add(cmd, record), STS_OK) << m_kin.m_dia.getDescription();
  m_kin.setKinState(1);
  FrameDouble frame(9, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  // The end is reached through recursive calls alone, at the fifth step; the bound of 20 stops a
  // move that does not get there.
  for (int i = 0; i < 20 && cmd.getState() != CmdState::DONE; ++i) {
    ASSERT_FALSE(isCmdFailure(cmd.executeRecursive()));
  }
  EXPECT_EQ(cmd.getState(), CmdState::DONE);
  // The command is done while the state machine still shows state 2: only a non-recursive end may
  // report the standstill.
  EXPECT_EQ(m_kin.getKinState(), 2) << "MOVING";
  // No set-point was written during the whole motion, although the jobs went through all five
  // positions.
  EXPECT_EQ(m_kin.getIpoPos()[0], 0.0);
  cmd.setFrame(nullptr);
}

// The cycle helper reached from a command of the command base or through
// its kinematics command interface: the same result, written values, state
// and diagnosis for each outcome of the execution list.
TEST_F(KinMove, CycleHelperAnswersAlikeThroughBothEntries) {
  // The first value is the plain success of a cycle; then come a change to the next command, the
  // end of the motion and three errors.
  const job::JobResult outcomes[] = {0, job::JOB_SWITCH_CMD, job::JOB_FINISHED, job::JOB_E_FPU_INVALID,
                                     job::JOB_E_FPU_DIV_BY_ZERO, job::JOB_E_STEP_FAILED};
  // Hides the class template of the same name inside this test. One entry holds everything that a
  // cycle leaves behind, so that both ways in can be compared field by field.
  struct Seen {
    CmdResult result;
    CmdState state;
    std::array<double, 16> pos;
    double vel, acc, jrk;
    std::string dia;
  };
  for (const job::JobResult outcome : outcomes) {
    Seen seen[2];
    // Pass 0 hands the command over as IKinCmd and pass 1 as KinCmd. The static type selects the
    // overload, hence the casts in the call.
    for (int entry = 0; entry < 2; ++entry) {
      KinCmdMove cmd(KinCmdType::MOVE_ABS, true);
      ASSERT_EQ(add(cmd, moveRecord(1)), STS_OK) << m_kin.m_dia.getDescription();
      m_kin.setKinState(1);
      FrameDouble frame(77, &cmd);
      cmd.setFrame(&frame);
      frame.forceState(CmdState::ACTIVE);
      std::array<double, 16> before{};
      // The value -1 does not occur in the pose below, so the positions tell whether the helper
      // has written them.
      before.fill(-1.0);
      m_kin.setIpoPos(before);
      // Removes what the set-up or the preceding pass has left, so the description belongs to this
      // cycle.
      m_kin.m_dia.clear();
      cmdtest::JobListDouble list;
      // The list has one job, which returns the outcome under test; its name appears in the
      // diagnosis text.
      list.addJob([outcome] { return outcome; }, "ipo", 5);
      KinPose pose;
      for (std::size_t i = 0; i < 16; ++i) pose.addAxes[i] = 0.5 * static_cast<double>(i);
      const double vel = 1.5, acc = 2.5, jrk = 3.5;
      data::IKinData* data = m_kin.getData();
      const CmdResult r =
          entry == 0 ? CmdHelper::executeKinMotionCmd(static_cast<IKinCmd*>(&cmd), &list, nullptr, data, m_kin.stateKin(),
                                                      pose, vel, acc, jrk, &m_kin.m_dia, true)
                     : CmdHelper::executeKinMotionCmd(static_cast<KinCmd*>(&cmd), &list, nullptr, data, m_kin.stateKin(),
                                                      pose, vel, acc, jrk, &m_kin.m_dia, true);
      seen[entry] = {r, cmd.getState(), m_kin.getIpoPos(), data->getIpoVel(), data->getIpoAcc(), data->getIpoJrk(),
                     m_kin.m_dia.getDescription()};
      const bool failed = outcome == job::JOB_E_FPU_INVALID || outcome == job::JOB_E_FPU_DIV_BY_ZERO ||
                          outcome == job::JOB_E_STEP_FAILED;
      EXPECT_EQ(r == ERR_JOB_EXEC_FAILED, failed) << std::hex << outcome;
      // An error leaves the set-points of the previous cycle in place. Success, a command change
      // and the end of the motion all write the new pose.
      EXPECT_EQ(seen[entry].pos, failed ? before : pose.addAxes) << std::hex << outcome;
      // On an error the velocity, acceleration and jerk are compared between the two ways in,
      // further down, but not with fixed values.
      if (!failed) {
        EXPECT_EQ(seen[entry].vel, vel);
        EXPECT_EQ(seen[entry].acc, acc);
        EXPECT_EQ(seen[entry].jrk, jrk);
      }
      if (outcome == job::JOB_E_FPU_INVALID) {
        // The text names the frame's id, the failing job and the error, in this order.
        EXPECT_NE(seen[entry].dia.find("(ID 77); job: ipo; FPU_INVALID"), std::string::npos) << seen[entry].dia;
      }
      cmd.setFrame(nullptr);
    }
    EXPECT_EQ(seen[0].result, seen[1].result) << std::hex << outcome;
    EXPECT_EQ(seen[0].state, seen[1].state) << std::hex << outcome;
    EXPECT_EQ(seen[0].pos, seen[1].pos) << std::hex << outcome;
    EXPECT_EQ(seen[0].vel, seen[1].vel) << std::hex << outcome;
    EXPECT_EQ(seen[0].acc, seen[1].acc) << std::hex << outcome;
    EXPECT_EQ(seen[0].jrk, seen[1].jrk) << std::hex << outcome;
    EXPECT_EQ(seen[0].dia, seen[1].dia) << std::hex << outcome;
  }
}

// The state machine refusing the end of a motion is traced under the cycle
// helper's own file and entry.
TEST_F(KinMove, RefusedEndOfTheMotionIsTracedByTheCycleHelper) {
  movtest::TraceRecorder recorder;
  // State and target of the trace are global. All levels are switched on so that the error line
  // reaches the recorder.
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&recorder);
  KinCmdMove cmd(KinCmdType::MOVE_ABS, true);
  ASSERT_EQ(add(cmd, moveRecord(1)), STS_OK) << m_kin.m_dia.getDescription();
  m_kin.setKinState(1);                              // STANDBY
  // The start needs standby and therefore has to come before the state is forced to disabled; the
  // other way round the motion would not start and there would be no end to refuse.
  ASSERT_FALSE(isMotionFailure(m_kin.startStmCmd(0x1001)));  // the motion starts
  m_kin.setKinState(0);                              // DISABLED: its end is refused
  FrameDouble frame(78, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::ACTIVE);
  cmdtest::JobListDouble list;
  list.addJob([] { return job::JOB_FINISHED; }, "ipo", 5);
  CmdTrace trace;
  trace.init("MoveAbs", true);
  trace.setCmdFrame(&frame);
  const KinPose pose;
  const double vel = 0, acc = 0, jrk = 0;
  EXPECT_EQ(CmdHelper::executeKinMotionCmd(&cmd, &list, &trace, m_kin.getData(), m_kin.stateKin(), pose, vel, acc, jrk,
                                           &m_kin.m_dia, true),
            ERR_INVALID_KIN_STATE);
  // A refused end must not mark the command as done, so the frame stays in the state it had.
  EXPECT_EQ(frame.getCmdState(), CmdState::ACTIVE);
  std::string file, function;
  for (const auto& l : recorder.lines()) {
    // Matches by level and by the id of the frame; with several matching lines the last one is
    // kept.
    if (l.code == movtest::ERR && l.text.find("ID=78") != std::string::npos) {
      file = l.file;
      function = l.function;
    }
  }
  EXPECT_EQ(file, "cmd_helper");
  EXPECT_EQ(function, "executeKinMotionCmd");
  cmd.setFrame(nullptr);
  // The recorder is a local, so the global trace has to be pointed back at the buffered one before
  // the test ends.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// Limits that cannot be reached or are negative refuse init.
TEST_F(KinMove, UnreachableOrNegativeLimitsRefuseInit) {
  // The first set asks for velocity 1 with an acceleration of 1e-9, the second has a negative
  // velocity. All other values are plain, so each set has one reason to be refused.
  const DynamicLimitsT bad[] = {{1.0, 1e-9, 1.0, 0, 0, 0, 0}, {-1.0, 1.0, 1.0, 0, 0, 0, 0}};
  for (const DynamicLimitsT& lim : bad) {
    KinCmdMoveDataT r;
    r.lim = lim;
    const KinCmdMoveDatum record(r);
    Seen<KinCmdMove> cmd(KinCmdType::MOVE_ABS, true);
    // Both records are accepted as data, and the refusal comes from init: ERR_NOK is its answer,
    // where a refused record would give ERR_WRONG_DATA_ID or ERR_OUT_OF_MEMORY.
    EXPECT_EQ(add(cmd, record), ERR_NOK) << lim.vel << " " << lim.acc;
  }
}

// A kinematics that publishes no configuration has no path limits to check
// against: both linear moves refuse init and publish no limits.
TEST_F(KinMove, WithoutAKinematicsConfigurationInitIsRefused) {
  m_kin.publishKinCfgAs(nullptr);
  const KinCmdMoveDatum record = moveRecord(1);
  Seen<KinCmdMove> move(KinCmdType::MOVE_ABS, true);
  EXPECT_EQ(add(move, record), ERR_NOK);
  // The zero shows that nothing was published, since the record asked for a velocity of 1.0.
  EXPECT_EQ(move.getLimits().get().vel, 0.0);

  KinCmdMoveDataExT r;
  r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
  const KinCmdMoveExDatum exRecord(r);
  Seen<KinCmdMoveEx> ex(KinCmdType::MOVE_EX, true);
  EXPECT_EQ(add(ex, exRecord), ERR_NOK);
  EXPECT_EQ(ex.getLimits().get().vel, 0.0);
}

// The target handed in by reference and the limits read through the
// virtual operation, so that the pairs command checks its own record.
static_assert(std::is_same_v<decltype(&KinCmdMove::setCmdInputs),
                             void (KinCmdMove::*)(CmdKinPose&, CmdTargetCOS, unsigned int)>);
static_assert(std::is_same_v<decltype(&KinCmdMove::getCommandDataLimits), DynamicLimitsT (KinCmdMove::*)()>);
// Holds only if KinCmdMoveEx declares the function itself: for an inherited one the pointer would
// have the type of the base class. Without its own override the pairs command would check the
// limits of the base record.
static_assert(std::is_same_v<decltype(&KinCmdMoveEx::getCommandDataLimits), DynamicLimitsT (KinCmdMoveEx::*)()>);

// A kinematics in a severe error for the third cycle forces the move done
// and zeroes the path values.
TEST_F(KinMove, SevereErrorForcesDoneOnTheThirdCycle) {
  Seen<KinCmdMove> cmd(KinCmdType::MOVE_ABS, true);
  ASSERT_EQ(add(cmd, moveRecord(1)), STS_OK);
  m_kin.setKinState(1);
  FrameDouble frame(3, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  // One ordinary cycle first, so the error meets a move that is already running.
  ASSERT_EQ(cmd.execute(), STS_OK);
  m_kin.errLevel = ErrLevel::SEVERE;
  // The first two cycles with the error still answer STS_OK and leave the command running.
  EXPECT_EQ(cmd.execute(), STS_OK);
  EXPECT_EQ(cmd.execute(), STS_OK);
  EXPECT_NE(cmd.getState(), CmdState::DONE);
  // This is the third cycle with the error but only the fourth of the move. The profile would end
  // with the fifth, so DONE comes from the error and not from the interpolator.
  EXPECT_EQ(cmd.execute(), STS_OK);
  EXPECT_EQ(cmd.getState(), CmdState::DONE);
  // The double still reports 10 in its fourth step, so the zero was written by the forced end.
  EXPECT_EQ(m_kin.getData()->getIpoVel(), 0.0);
  cmd.setFrame(nullptr);
}

// ---------------------------------------------------------------- jog

// The reads a command registered in EXEC_FINAL under the reader name; -1
// for a reader of that name in another section.
int readsInExecFinal(const ICmd& cmd, const char* reader) {
  // The readers are listed by the concrete handler and not by the interface, hence the cast. A
  // handler of another kind counts as no reads.
  const auto* handler = dynamic_cast<const job::JobDataHandler*>(cmd.getJobDataHandler());
  if (handler == nullptr) return 0;
  int named = 0;
  for (const auto& r : handler->getReaders()) {
    if (r.reader == nullptr || std::strcmp(r.reader, reader) != 0) continue;
    // One read in the wrong section decides the answer, however many were found in the right one.
    if (r.readerSectId != job::SectionNameList::g_execFinal.id) return -1;
    ++named;
  }
  return named;
}


class KinJog : public KinMove {
 protected:
  // Creates and sets up a jog with direction 1 in x and -0.5 in z, in WCS. The increment matters
  // to the relative jog; absolute ones pass 0. A failed set-up is reported here but the jog is
  // returned all the same.
  std::unique_ptr<Seen<KinCmdJog>> makeJog(KinCmdType type, double incr) {
    auto jog = std::make_unique<Seen<KinCmdJog>>(type);
    KinCmdJogDataT r;
    r.jogDir[0] = 1.0;
    r.jogDir[2] = -0.5;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(2);
    r.jogIncr = incr;
    r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
    // The record is a local of this function, so the jog has to keep its own copy of what it needs
    // later.
    const KinCmdJogDatum record(r);
    EXPECT_EQ(add(*jog, record), STS_OK) << m_kin.m_dia.getDescription();
    return jog;
  }
};

// A jog moves in a direction and has no target to show: the pairs count 16 entries, but none names
// a coordinate.
TEST_F(KinJog, TargetHasOnlyUndefinedMeaningsAndTheJobList) {
  m_created.clear();
  auto jog = makeJog(KinCmdType::JOG_ABS, 0.0);
  const CmdKinPose& pose = jog->getTargetPose().get();
  EXPECT_EQ(pose.count, 16u);
  // Looks at all 25 places, also those past the count of 16, since its jobs may write to the
  // published pose.
  for (std::uint32_t i = 0; i < 25; ++i) EXPECT_EQ(pose.pairs[i].meaning, 55u) << i;
  EXPECT_EQ(jog->getTargetCos().get(), CmdTargetCOS::WCS);
  EXPECT_EQ(jog->getMainDiag().get(), 0x090F2013u);
  // Although no system configuration is set, the jog takes JOB_KIN_IVAJ, where a linear move would
  // fall back to JOB_IPO_KIN. JOB_KIN_JOG stands before it in the list.
  const std::vector<std::string> expected = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI,
                                             JOB_GEO_BASE_PCS,   JOB_KIN_SINGULARITY,     JOB_KIN_JOG,
                                             JOB_KIN_IVAJ,       JOB_KIN_COMMON,          JOB_COS_POS};
  EXPECT_EQ(m_created, expected);
  // The interpolator outputs are read under the jog's own name.
  EXPECT_EQ(readsInExecFinal(*jog, "KinCmdJog::execute()"), 4);
  // A jog cannot be run by a blending successor, so the recursive entry answers with an error
  // instead of a cycle.
  EXPECT_EQ(jog->executeRecursive(), ERR_NOT_IMPLEMENTED);
  const KinCmdMoveDatum wrong;
  EXPECT_EQ(jog->setCmdValues(&wrong, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
}

// The limit checks read the kinematics configuration: without one the jog
// is refused like limits out of range, before any limit is published.
TEST_F(KinJog, WithoutAKinematicsConfigurationInitIsRefused) {
  m_kin.publishKinCfgAs(nullptr);
  for (const KinCmdType type : {KinCmdType::JOG_ABS, KinCmdType::JOG_REL}) {
    Seen<KinCmdJog> jog(type);
    KinCmdJogDataT r;
    r.jogDir[0] = 1.0;
    // A relative jog gets an increment, so in both passes the missing configuration is what the
    // record meets in init.
    r.jogIncr = type == KinCmdType::JOG_REL ? 0.1 : 0.0;
    r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
    EXPECT_EQ(add(jog, KinCmdJogDatum(r)), ERR_NOK) << static_cast<int>(type);
    EXPECT_EQ(jog.getLimits().get().vel, 0.0) << static_cast<int>(type);
  }
}

// Accepted only at standstill with no other command active.
TEST_F(KinJog, AllowedOnlyAtStandstillWithoutAnotherActiveCommand) {
  struct Case {
    const char* name;
    // A sub id other than 0 marks an inserted command, and both checks are skipped for it: the
    // last row is accepted at velocity 0.5 with another command active.
    std::uint64_t subId;
    // The limit lies between 9e-7, still at rest, and 1e-6, already moving. The text shows the
    // value times 60000: 1e-6 gives 0.060 mm/min and 0.5 gives 30000.000 mm/min.
    double vel;
    // In the table 2 is PREPARED and 3 is ACTIVE, which block the jog, and 4 is DONE, which does
    // not. With velocity and an active command together, as in "moving_fast", the velocity is the
    // one reported.
    int activeState;  // -1 no active frame
    CmdResult result;
    std::uint32_t detailed;
    const char* text;
  } cases[] = {
      {"rest", 0, 9e-7, -1, STS_OK, 0, ""},
      {"rest_active_done", 0, 0.0, 4, STS_OK, 0, ""},
      {"moving", 0, 1e-6, -1, ERR_OBJ_MOVING, 0x0C550120, "kinV: 0.060 mm/min"},
      {"moving_fast", 0, 0.5, 3, ERR_OBJ_MOVING, 0x0C550120, "kinV: 30000.000 mm/min"},
      // Moving backwards is moving too: the velocity is compared by magnitude.
      {"moving_back", 0, -0.5, -1, ERR_OBJ_MOVING, 0x0C550120, "kinV: -30000.000 mm/min"},
      {"other_prepared", 0, 0.0, 2, ERR_OBJ_MOVING, 0x0C550146, "cmdState: PREPARED"},
      {"other_active", 0, 0.0, 3, ERR_OBJ_MOVING, 0x0C550146, "cmdState: ACTIVE"},
      {"inserted", 0x60000000, 0.5, 3, STS_OK, 0, ""},
  };
  // One jog serves all rows, so isAllowed must not leave anything behind in it; only its frame
  // changes from row to row.
  auto jog = makeJog(KinCmdType::JOG_REL, 0.1);
  m_kin.setKinState(1);
  for (const Case& c : cases) {
    FrameDouble own(5, jog.get());
    own.setSubId(c.subId);
    jog->setFrame(&own);
    FrameDouble other(4, nullptr);
    if (c.activeState >= 0) other.forceState(static_cast<CmdState>(c.activeState));
    // Holds the address of a local frame, so it is taken back at the end of the pass.
    m_kin.active = c.activeState >= 0 ? &other : nullptr;
    m_kin.getData()->setIpoVel(c.vel);
    m_kin.m_dia.clear();
    EXPECT_EQ(jog->isAllowed(), c.result) << c.name;
    if (c.result != STS_OK) {
      EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2013u) << c.name;
      EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), c.detailed) << c.name;
      EXPECT_EQ(m_kin.m_dia.getDescription(), c.text) << c.name;
      // Preparation refuses the same way.
      EXPECT_EQ(jog->prepare(CMD_PREP_LEVEL_LAST_SECTION), c.result) << c.name;
    }
    // Both pointers lead to frames that end with this pass.
    m_kin.active = nullptr;
    jog->setFrame(nullptr);
  }
}

// Ending before the full path sends an information diagnosis once.
TEST_F(KinJog, EarlyEndSendsInformation) {
  // The rows vary type, increment and distance covered. A relative jog compares the distance with
  // its increment, and an absence of 5e-11 from 10.0 still counts as complete; an absolute jog has
  // no length to reach, so any distance above 0 counts as an early end, and no motion at all does
  // not.
  struct Case {
    const char* name;
    KinCmdType type;
    double incr;
    double dist;
    bool sent;
  } cases[] = {
      {"rel_full", KinCmdType::JOG_REL, 10.0, 10.0 - 5e-11, false},
      {"rel_half", KinCmdType::JOG_REL, 10.0, 5.0, true},
      {"abs_moved", KinCmdType::JOG_ABS, 0.0, 1e-9, true},
      {"abs_never_moved", KinCmdType::JOG_ABS, 0.0, 0.0, false},
  };
  for (const Case& c : cases) {
    auto jog = makeJog(c.type, c.incr);
    m_kin.setKinState(1);
    // The kinematics is shared by all rows, and a jog is meant to start at standstill.
    m_kin.getData()->setIpoVel(0.0);
    FrameDouble frame(6, jog.get());
    frame.setSourceInfo(dia::CmdSourceType::PLC, "jogTask", 3);
    jog->setFrame(&frame);
    frame.forceState(CmdState::PREPARED);
    m_kin.m_dia.clear();
    // Runs the first four steps of five, so the jog is still moving and no information may have
    // been sent yet.
    for (int i = 0; i < NamedJob::cycles - 1; ++i) ASSERT_EQ(jog->execute(), STS_OK) << c.name;
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0u) << c.name;
    // The interpolator double does not report a distance. The test puts it into the kinematics
    // data right before the last cycle, in which the end is judged.
    data::IpoKinAdditionalDataT add{};
    add.distFromStart = c.dist;
    m_kin.getData()->setIpoAdditionalData(add);
    ASSERT_FALSE(isCmdFailure(jog->execute())) << c.name;
    EXPECT_EQ(jog->getState(), CmdState::DONE) << c.name;
    // Main code 0 means that nothing was sent.
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), c.sent ? 0x090A0011u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C550147u) << c.name;
    }
    // The active-command data show the direction.
    EXPECT_EQ(m_kin.getData()->getActiveCmdData().pos[2], -0.5) << c.name;
    jog->setFrame(nullptr);
  }
}

// ---------------------------------------------------------------- direct moves

TEST_F(KinMove, DirectMoveJobListsAndPlaceholderLimits) {
  struct Case {
    const char* name;
    int ivaj;
    bool buffered;
    std::vector<std::string> jobs;
  };
  // Joint interpolation needs no position or orientation geometry, so the list starts with the ACS
  // geometry and the additional axes. JOB_SLS_MOVE_DIRECT appears only in the lists with
  // JOB_KIN_IVAJ.
  const std::vector<std::string> raw = {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_IPO_KIN,
                                        JOB_KIN_COMMON,   JOB_RAW_IPO,             JOB_COS_POS};
  const Case cases[] = {
      {"no_sys_cfg", -1, true, raw},
      {"ivaj", 1, true,
       {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS, JOB_SLS_MOVE_DIRECT}},
      {"ivaj_nonbuffered", 1, false,
       {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS, JOB_SLS_MOVE_DIRECT,
        JOB_KIN_CHASING, JOB_KIN_NONBUFFERED}},
      {"raw_cleared", 0, true, raw},
  };
  for (const Case& c : cases) {
    motion::commands::SysCfgItems sys;
    // With -1 nothing is set and the null pointer from the set-up or from the preceding row
    // remains.
    if (c.ivaj >= 0) {
      ASSERT_TRUE(sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, c.ivaj == 1));
      motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
    }
    m_created.clear();
    Seen<KinCmdMoveDirect> cmd(KinCmdType::MOVE_DIRECT_ABS, c.buffered);
    EXPECT_EQ(add(cmd, directRecord()), STS_OK) << c.name << " " << m_kin.m_dia.getDescription();
    EXPECT_EQ(m_created, c.jobs) << c.name;
    // The request's limits are not used: the placeholders stand.
    const DynamicLimitsT lim = cmd.getLimits().get();
    // These values lie far above the path limits of the kinematics, velocity 10 and acceleration
    // 100, and init still succeeds: a direct move's limits are not checked against them.
    EXPECT_EQ(lim.vel, 1000.0);
    EXPECT_EQ(lim.acc, 1e9);
    EXPECT_EQ(lim.dec, 1e9);
    EXPECT_EQ(lim.jerkAcc, 0.0);
    EXPECT_EQ(cmd.getTargetPose().get().pairs[0].meaning, 3u);  // ACS: AX1
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  }
  // Pairs: at most 25; no copy of a direct move.
  Seen<KinCmdMoveDirectEx> ex(KinCmdType::MOVE_DIRECT_EX, true);
  // The count alone is past the array of 25, which is enough for the refusal.
  KinCmdMoveDataExT r;
  r.targetPose.count = 26;
  const KinCmdMoveDirectExDatum tooMany(r);
  EXPECT_EQ(ex.setCmdValues(&tooMany, dia::CmdSourceInfo{}, nullptr, true), ERR_OUT_OF_MEMORY);
  r.targetPose.count = 2;
  r.targetPose.pairs[0] = {10.0, 3};
  r.targetPose.pairs[1] = {20.0, 4};
  const KinCmdMoveDirectExDatum two(r);
  ASSERT_EQ(ex.setCmdValues(&two, dia::CmdSourceInfo{}, nullptr, true), STS_OK);
  // The placeholders are published together with the values; no init has run here.
  EXPECT_EQ(ex.getLimits().get().vel, 1000.0);
  IKinCmd* copy = nullptr;
  EXPECT_EQ(ex.createCopyWithCmdData(copy), ERR_NOT_IMPLEMENTED);
  // The refused copy leaves the caller's pointer as it was, so there is nothing to delete.
  EXPECT_EQ(copy, nullptr);
}

// The preparation's job copies the first zone's effective limits back into
// the published limits, which the active-command data then show; without a
// zone manager or a zone the placeholders stay.
TEST_F(KinMove, DirectMoveTakesTheLimitsOfItsFirstZone) {
  motion::commands::SysCfgItems sys;
  // The zone manager is published by the JOB_KIN_IVAJ double, and a direct move has that object
  // only with this item set.
  ASSERT_TRUE(sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, true));
  motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
  ZoneList manager;
  struct Release {
    // Runs also when an ASSERT leaves the test early. Since release is declared after the manager
    // it is destroyed first, so the static lets go of the manager before that one ends.
    ~Release() { NamedJob::zoneManager = nullptr; }
  } release;
  struct Case {
    const char* name;
    ipo::IZoneManager* published;
    bool zone;
    DynamicLimitsT expected;
  };
  const DynamicLimitsT placeholder{1000.0, 1e9, 1e9, 0, 0, 0, 0};
  const Case cases[] = {
      {"no zone manager", nullptr, false, placeholder},
      {"no zone", &manager, false, placeholder},
      {"first zone", &manager, true, DynamicLimitsT{0.5, 4.0, 3.0, 40.0, 30.0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Has to be set before the command is added, because the job object takes the pointer when it
    // is constructed.
    NamedJob::zoneManager = c.published;
    manager.zones.clear();
    if (c.zone) {
      ipo::Zone first;
      first.limits.velMax = 0.5;
      first.limits.accMax = 4.0;
      first.limits.decMax = 3.0;
      first.limits.jrkAccMax = 40.0;
      first.limits.jrkDecMax = 30.0;
      first.limits.decCfg = 99.0;  // not one of the five
      ipo::Zone second = first;
      // The second zone is faster, 7.0 against 0.5, so the expected velocity tells the first zone
      // from the last.
      second.limits.velMax = 7.0;
      manager.zones = {first, second};
    }
    Seen<KinCmdMoveDirect> cmd(KinCmdType::MOVE_DIRECT_ABS, true);
    ASSERT_EQ(add(cmd, directRecord()), STS_OK) << c.name << " " << m_kin.m_dia.getDescription();
    // Calls the job directly in place of running the preparation list.
    EXPECT_EQ(cmd.copyDynamicLimitsBackJob(), job::JOB_OK) << c.name;
    const DynamicLimitsT lim = cmd.getLimits().get();
    EXPECT_EQ(lim.vel, c.expected.vel) << c.name;
    EXPECT_EQ(lim.acc, c.expected.acc) << c.name;
    EXPECT_EQ(lim.dec, c.expected.dec) << c.name;
    EXPECT_EQ(lim.jerkAcc, c.expected.jerkAcc) << c.name;
    EXPECT_EQ(lim.jerkDec, c.expected.jerkDec) << c.name;
    // Five of the seven fields are taken from the zone; the remaining two keep the placeholder's
    // value.
    EXPECT_EQ(lim.jerkAcc2, placeholder.jerkAcc2) << c.name << ": the other fields keep their values";
    EXPECT_EQ(lim.jerkDec2, placeholder.jerkDec2) << c.name;
  }
  motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
}

// Equal start and end joint positions give no lines; the first published
// line is still removed. A joint path appends its lines.
TEST_F(KinMove, DirectMoveSafeZoneLines) {
  KinCmdMoveDirect cmd(KinCmdType::MOVE_DIRECT_ABS, true);
  ASSERT_EQ(add(cmd, directRecord()), STS_OK) << m_kin.m_dia.getDescription();
  NamedJob* geo = nullptr;
  // The geometry object belongs to the command and is reached through its list. Ids are compared
  // by content and not by address.
  for (job::IJobObject* o : cmd.getJobObjectVec()) {
    auto* j = dynamic_cast<NamedJob*>(o);
    if (j != nullptr && std::strcmp(j->getID(), JOB_GEO_BASE_ACS) == 0) geo = j;
  }
  ASSERT_NE(geo, nullptr);
  // Refers to the published list itself, so the change made by the command is visible here without
  // another read.
  auto& lines = geo->lines.getRef().lines;
  lines.resize(2);
  // Marks the second line. After the call it has to be the one at index 0, which shows that the
  // front line was removed and not the back one.
  lines[1].start.addAxes[0] = 42.0;
  EXPECT_EQ(cmd.calcLinesForSafeZones(), job::JOB_OK);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].start.addAxes[0], 42.0);
  EXPECT_EQ(cmd.isRecursiveCall(), false);
}

// ---------------------------------------------------------------- arcs

using CircleDatum = job::JobNamedType<KinCmdMoveCircleDataT, KinCmdMoveCircleData___t>;

// Builds a record for both arc classes. The arrays are filled completely, 8 circle entries and 25
// target pairs, while the two counts come from the caller, so a count of 9 or 26 claims more than
// there is.
KinCmdMoveCircleDataT circleRecord(std::uint64_t entries, std::uint64_t pairs, bool inv) {
  KinCmdMoveCircleDataT r;
  // Values run from 0.1 to 0.8 and the meanings from 0 to 7, one for each entry.
  for (std::uint64_t i = 0; i < 8; ++i) r.circleData.pairs[i] = {0.1 * (i + 1), static_cast<std::uint16_t>(i % 8), 0};
  r.circleData.count = entries;
  for (std::uint32_t i = 0; i < 25; ++i) r.targetPose.pairs[i] = {0.01 * i, static_cast<std::uint16_t>(i % 3)};
  r.targetPose.count = pairs;
  r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
  // The flag is a number in the record and becomes a bool in the command.
  r.allowInvalidMeanings = inv ? 1 : 0;
  return r;
}

// The three arc types differ in their first job object and main diagnosis; the two 2D directions
// share both and even the whole job list.
TEST_F(KinMove, ArcsByTypeAndTheirRecordLimits) {
  struct Case {
    KinCmdType type;
    std::uint32_t mainDiag;
    const char* first;
  } cases[] = {{KinCmdType::CIRCLE_2D_CW, 0x090F201F, JOB_GEO_2D_CIRCULAR},
               {KinCmdType::CIRCLE_2D_CCW, 0x090F201F, JOB_GEO_2D_CIRCULAR},
               {KinCmdType::CIRCLE_3D, 0x090F2019, JOB_GEO_3D_CIRCULAR}};
  std::vector<std::string> cwJobs;
  // Generic because the arc classes are different types; Peek is instantiated for the class at
  // hand. An ASSERT in here leaves the lambda alone, and the loop goes on with the next type.
  const auto check = [&](auto& cmd, const Case& c) {
    using P = Peek<std::remove_reference_t<decltype(cmd)>>;
    // The flag is set for every type, so the false expected of the 2D arc shows that it drops the
    // flag and not that it was missing.
    const CircleDatum record(circleRecord(8, 3, true));
    EXPECT_EQ(add(cmd, record), STS_OK) << m_kin.m_dia.getDescription();
    EXPECT_EQ(P::mainDiag(cmd), c.mainDiag);
    ASSERT_FALSE(m_created.empty());
    EXPECT_EQ(m_created.front(), c.first);
    EXPECT_EQ(m_created.size(), 8u);
    EXPECT_EQ(P::circle(cmd).count, 8u);
    EXPECT_EQ(P::target(cmd).count, 3u);
    // Only the 3D arc carries the inverse-meaning flag.
    EXPECT_EQ(P::invMeaning(cmd), c.type == KinCmdType::CIRCLE_3D);
    EXPECT_DOUBLE_EQ(P::limits(cmd).vel, 1.0);
  };
  for (const Case& c : cases) {
    m_created.clear();
    if (c.type == KinCmdType::CIRCLE_3D) {
      KinCmdMoveCircle3D cmd(c.type);
      check(cmd, c);
    } else {
      KinCmdMoveCircle2D cmd(c.type);
      check(cmd, c);
    }
    // The clockwise row comes first in the table, so its list is there when the counter-clockwise
    // one is compared.
    if (c.type == KinCmdType::CIRCLE_2D_CW) cwJobs = m_created;
    if (c.type == KinCmdType::CIRCLE_2D_CCW) {
      EXPECT_EQ(m_created, cwJobs);
    }
  }
}

TEST_F(KinMove, ArcRecordsBeyondTheirArraysAreRefused) {
  struct Case {
    // Each row has one count past its array, 9 over 8 or 26 over 25. The number in the text is the
    // result as a signed 32-bit value: 0xF0110010 is 4027645968, and less 4294967296 that is
    // -267321328.
    std::uint64_t entries;
    std::uint64_t pairs;
    const char* text;
  } cases[] = {{9, 3, "copyCircleData failed with result -267321328"},
               {8, 26, "copyKinPose failed with result -267321328"}};
  for (const Case& c : cases) {
    KinCmdMoveCircle2D cmd(KinCmdType::CIRCLE_2D_CW);
    using P = Peek<KinCmdMoveCircle2D>;
    const CircleDatum record(circleRecord(c.entries, c.pairs, false));
    m_kin.m_dia.clear();
    // The kinematics is given as the object of the request, so the diagnosis ends up there.
    EXPECT_EQ(cmd.setCmdValues(&record, dia::CmdSourceInfo{}, &m_kin, true), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F201Fu);
    EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C5604B4u);
    EXPECT_EQ(m_kin.m_dia.getDescription(), c.text);
    // Holds for the row with a valid target too: when the circle entries fail, the three valid
    // target pairs are not published either.
    EXPECT_EQ(P::target(cmd).count, 0u);
    EXPECT_EQ(P::mainDiag(cmd), 0u);
  }
}

// The diagnosis goes to the object given with the request; without one the
// refusal sets none, not even on the kinematics the command was set up for.
TEST_F(KinMove, ArcRefusalWithoutAnObjectSetsNoDiagnosis) {
  for (const KinCmdType type : {KinCmdType::CIRCLE_2D_CW, KinCmdType::CIRCLE_3D}) {
    std::unique_ptr<KinCmd> cmd;
    if (type == KinCmdType::CIRCLE_3D) {
      cmd = std::make_unique<KinCmdMoveCircle3D>(type);
    } else {
      cmd = std::make_unique<KinCmdMoveCircle2D>(type);
    }
    // A full set-up with a valid record first, so the command knows its kinematics when the second
    // record arrives without an object.
    ASSERT_EQ(add(*cmd, CircleDatum(circleRecord(1, 2, false))), STS_OK) << m_kin.m_dia.getDescription();
    m_kin.m_dia.clear();
    const CircleDatum tooMany(circleRecord(9, 3, false));
    // The refusal itself is the same with and without an object; only the diagnosis depends on it.
    EXPECT_EQ(cmd->setCmdValues(&tooMany, dia::CmdSourceInfo{}, nullptr, true), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0u) << static_cast<int>(type);
    EXPECT_EQ(m_kin.m_dia.getDescription(), "") << static_cast<int>(type);
  }
}

// The arcs and the direct moves read the interpolator (and the
// transformation data) under their own names.
TEST_F(KinMove, ArcsAndDirectMovesReadUnderTheirOwnNames) {
  const struct {
    KinCmdType type;
    const char* reader;
  } directs[] = {{KinCmdType::MOVE_DIRECT_ABS, "KinCmdMoveDirect::execute()"},
                 {KinCmdType::INSERT_POLY, "KinCmdInsertPoly::execute()"}};
  for (const auto& c : directs) {
    std::unique_ptr<KinCmd> owned;
    if (c.type == KinCmdType::INSERT_POLY) {
      owned = std::make_unique<KinCmdInsertPoly>();
    } else {
      owned = std::make_unique<KinCmdMoveDirect>(c.type, true);
    }
    KinCmd& cmd = *owned;
    // The transition takes the record of a linear move, the direct move its own type; given the
    // other one, each would refuse it.
    const KinCmdMoveDirectDatum direct = directRecord();
    const KinCmdMoveDatum line = moveRecord(1);
    // The two record types are unrelated apart from their base, so both branches are cast to it to
    // give the conditional one type.
    const IContainer& record = c.type == KinCmdType::INSERT_POLY ? static_cast<const IContainer&>(line)
                                                                 : static_cast<const IContainer&>(direct);
    ASSERT_EQ(add(cmd, record), STS_OK) << m_kin.m_dia.getDescription();
    // Six means all the data that the interpolator double publishes. A wrong section would give -1
    // and another reader name 0.
    EXPECT_EQ(readsInExecFinal(cmd, c.reader), 6) << c.reader;
  }
  const struct {
    KinCmdType type;
    const char* reader;
    // The 2D arc reads four of the interpolator's data, the 3D arc all six.
    int reads;
  } cases[] = {{KinCmdType::CIRCLE_2D_CW, "KinCmdMoveCircle2D::execute()", 4},
               {KinCmdType::CIRCLE_3D, "KinCmdMoveCircle3D::execute()", 6}};
  for (const auto& c : cases) {
    std::unique_ptr<KinCmd> cmd;
    if (c.type == KinCmdType::CIRCLE_3D) {
      cmd = std::make_unique<KinCmdMoveCircle3D>(c.type);
    } else {
      cmd = std::make_unique<KinCmdMoveCircle2D>(c.type);
    }
    const CircleDatum record(circleRecord(1, 2, false));
    ASSERT_EQ(add(*cmd, record), STS_OK) << m_kin.m_dia.getDescription();
    EXPECT_EQ(readsInExecFinal(*cmd, c.reader), c.reads) << c.reader;
  }
}

// Without a kinematics configuration the arcs have no path limits to check
// their own against: init is refused as for limits out of range, and no
// limits are published.
TEST_F(KinMove, ArcsWithoutAKinematicsConfigurationRefuseInit) {
  m_kin.publishKinCfgAs(nullptr);
  {
    // The commands live in blocks of their own, so the first is gone before the second is set up
    // on the same kinematics.
    KinCmdMoveCircle2D cmd(KinCmdType::CIRCLE_2D_CCW);
    EXPECT_EQ(add(cmd, CircleDatum(circleRecord(1, 2, false))), ERR_NOK);
    EXPECT_EQ(Peek<KinCmdMoveCircle2D>::limits(cmd).vel, 0.0);
  }
  {
    KinCmdMoveCircle3D cmd(KinCmdType::CIRCLE_3D);
    EXPECT_EQ(add(cmd, CircleDatum(circleRecord(1, 2, true))), ERR_NOK);
    EXPECT_EQ(Peek<KinCmdMoveCircle3D>::limits(cmd).vel, 0.0);
  }
}

TEST_F(KinMove, ArcCopyCarriesFlagCircleAndTarget) {
  KinCmdMoveCircle3D cmd(KinCmdType::CIRCLE_3D);
  using P = Peek<KinCmdMoveCircle3D>;
  // Counts 4 and 5 differ from each other and from the array sizes, so swapped or default counts
  // would be noticed in the copy.
  const CircleDatum record(circleRecord(4, 5, true));
  // The copy needs the values only: no init has run on the original.
  ASSERT_EQ(cmd.setCmdValues(&record, dia::CmdSourceInfo{}, &m_kin, true), STS_OK);
  IKinCmd* copy = nullptr;
  ASSERT_EQ(cmd.createCopyWithCmdData(copy), STS_OK);
  std::unique_ptr<ICmd> owned(copy->toICmd());
  auto* c = dynamic_cast<KinCmdMoveCircle3D*>(copy);
  ASSERT_NE(c, nullptr);
  // Number 20 is the 3D arc, as in the factory test further down.
  EXPECT_EQ(static_cast<std::uint32_t>(c->getCmdType()), 20u);
  EXPECT_TRUE(P::invMeaning(*c));
  EXPECT_EQ(P::circle(*c).count, 4u);
  // Compares the last entry that counts, index 3 of 4, and below index 4 of 5 target pairs, so a
  // copy that stops one short fails.
  EXPECT_EQ(P::circle(*c).pairs[3].value, P::circle(cmd).pairs[3].value);
  EXPECT_EQ(P::target(*c).count, 5u);
  EXPECT_EQ(P::target(*c).pairs[4].value, P::target(cmd).pairs[4].value);
}

// ---------------------------------------------------------------- asynchronous direct moves

// An axis configuration that counts the reads of its limits.
class CountingAxsCfg : public cfg::AxsCfg {
 public:
  // The limits are given as they are, without the configuration's checks.
  CountingAxsCfg(dia::IDia* dia, state::IStateMachine* stm, double vel) : AxsCfg(dia, stm) {
    // Writes its own limits member directly, which lets a test give an axis a velocity as small as
    // 1e-11.
    m_lim.velPos = m_lim.velNeg = vel;
    m_lim.acc = m_lim.dec = 10.0;
    m_lim.jerkAcc = m_lim.jerkDec = 0.0;
  }
  cfg::AxsLimT getLim() const override {
    // Counting inside a const function is why the counter is mutable. The count tells how far the
    // check got along the axes.
    ++reads;
    return m_lim;
  }
  cfg::AxsLimT m_lim;
  mutable int reads = 0;
};

// Adds what the asynchronous direct move needs: access to the axis configurations and a state
// machine for them.
class KinAsync : public KinMove {
 protected:
  // Finds the object that publishes the axis configurations. It exists only after a successful
  // init; null means that the command has none.
  NamedJob* commonJob(KinCmd& cmd) {
    for (job::IJobObject* o : cmd.getJobObjectVec()) {
      auto* j = dynamic_cast<NamedJob*>(o);
      if (j != nullptr && std::strcmp(j->getID(), JOB_KIN_COMMON) == 0) return j;
    }
    return nullptr;
  }
  // The limits part of the record holds factors here, each relative to the limit of an axis, so
  // 0.5 stands for half of it.
  static KinCmdMoveDirectAsyncDatum asyncRecord(const DynamicLimitsT& factors) {
    KinCmdMoveDataT r = moveRecord(4).get();
    r.lim = factors;
    return KinCmdMoveDirectAsyncDatum(r);
  }
  cmdtest::GlobalStm m_stm;
};

TEST_F(KinAsync, JobListsByBuffering) {
  // Both variants share the first five objects; the non-buffered one appends the same two as the
  // other non-buffered moves.
  for (bool buffered : {true, false}) {
    m_created.clear();
    Seen<KinCmdMoveDirectAsync> cmd(KinCmdType::MOVE_DIRECT_ASYNC_ABS, buffered);
    ASSERT_EQ(add(cmd, asyncRecord({0.5, 0, 0, 0, 0, 0, 0})), STS_OK) << m_kin.m_dia.getDescription();
    std::vector<std::string> expected = {JOB_GEO_BASE_ASYNC, JOB_GEO_ASYNC_ADD_AXES, JOB_IPO_KIN_ASYNC, JOB_KIN_COMMON,
                                         JOB_COS_POS};
    if (!buffered) {
      expected.push_back(JOB_KIN_CHASING);
      expected.push_back(JOB_KIN_NONBUFFERED);
    }
    EXPECT_EQ(m_created, expected);
    // Published as given: the unset factors are not filled in before the check runs.
    EXPECT_EQ(cmd.getFactors().get().vel, 0.5);
  }
}

// The factors are checked against each assigned axis, unset ones filled
// from the one before; the first axis that fails ends the check.
TEST_F(KinAsync, FactorsCheckedPerAssignedAxis) {
  struct Case {
    const char* name;
    DynamicLimitsT factors;
    // The velocity of the axis in slot 5, the last of the three; the other two have 1.0.
    double slowAxisVel;
    bool ok;
    // Shows where the check ended. A velocity factor of 1e-12 or NAN already fails on the first
    // axis, so the last is not read; with the slow axis the first two pass and 0.5 * 1e-11 = 5e-12
    // fails on the last.
    int readsOfLast;
  } cases[] = {
      {"unset_filled", {0.5, 0, 0, 0, 0, 0, 0}, 1.0, true, 1},
      {"velocity_too_small", {1e-12, 0, 0, 0, 0, 0, 0}, 1.0, false, 0},
      {"slow_axis", {0.5, 0.5, 0.5, 0, 0, 0, 0}, 1e-11, false, 1},
      {"nan_factor", {NAN, 0.5, 0.5, 0, 0, 0, 0}, 1.0, false, 0},
  };
  for (const Case& c : cases) {
    KinCmdMoveDirectAsync cmd(KinCmdType::MOVE_DIRECT_ASYNC_REL, true);
    // The set-up succeeds even with factors that cannot work, because they are checked later, by
    // the job called below.
    ASSERT_EQ(add(cmd, asyncRecord(c.factors)), STS_OK) << c.name;
    NamedJob* common = commonJob(cmd);
    ASSERT_NE(common, nullptr);
    CountingAxsCfg a0(&m_kin.m_dia, &m_stm, 1.0), a1(&m_kin.m_dia, &m_stm, 1.0), a5(&m_kin.m_dia, &m_stm, c.slowAxisVel);
    // Slots 0, 1 and 5 are filled and the others stay empty, so the check has to skip gaps instead
    // of ending at the first one. The job object exists only after init, hence the assignment
    // here.
    common->axsCfg.getRef().cfg[0] = &a0;
    common->axsCfg.getRef().cfg[1] = &a1;
    common->axsCfg.getRef().cfg[5] = &a5;
    FrameDouble frame(8, &cmd);
    frame.setSourceInfo(dia::CmdSourceType::DATALAYER, "client", 2);
    cmd.setFrame(&frame);
    m_kin.m_dia.clear();
    EXPECT_EQ(cmd.checkDynamicLimits(), c.ok ? job::JOB_OK : 0xF0000004u) << c.name;
    // Every row reads the first axis once, also when that axis refuses the factors.
    EXPECT_EQ(a0.reads, 1) << c.name;
    EXPECT_EQ(a5.reads, c.readsOfLast) << c.name;
    if (!c.ok) {
      EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2006u) << c.name;
    }
    cmd.setFrame(nullptr);
  }
}

// The Ex command checks and shows its own factors.
TEST_F(KinAsync, ExUsesItsOwnFactorsAndShowsThemWhenActive) {
  KinCmdMoveDirectAsyncEx cmd(KinCmdType::MOVE_DIRECT_ASYNC_EX, true);
  KinCmdMoveDataExT r;
  r.targetPose.pairs[0] = {0.1, 3};
  r.targetPose.count = 1;
  r.lim = DynamicLimitsT{0.25, 0.5, 0.5, 0, 0, 0, 0};
  const KinCmdMoveDirectAsyncExDatum record(r);
  ASSERT_EQ(add(cmd, record), STS_OK) << m_kin.m_dia.getDescription();
  // The pairs command overrides this function; the qualified call on the next line asks the base
  // class and finds its record unused. Code that calls it without the virtual dispatch would work
  // with zeros.
  EXPECT_EQ(cmd.getCommandDataLimFact().vel, 0.25);
  EXPECT_EQ(cmd.KinCmdMoveDirectAsync::getCommandDataLimFact().vel, 0.0);  // the base record stays zero
  m_kin.setKinState(1);
  FrameDouble frame(9, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  ASSERT_FALSE(isCmdFailure(cmd.executeRecursive()));
  // Unlike the linear move, the asynchronous one does not turn a call through the recursive entry
  // into a recursive cycle.
  EXPECT_FALSE(cmd.isRecursiveCall());
  const data::ActiveKinCmdDataT active = m_kin.getData()->getActiveCmdData();
  EXPECT_EQ(active.limits.vel, 0.25);
  EXPECT_EQ(active.limits.acc, 0.5);
  // Meaning 3 is the first joint in ACS, so its value is shown at index 0.
  EXPECT_EQ(active.pos[0], 0.1);
  cmd.setFrame(nullptr);
}

// A record of too many pairs is refused with nothing published, though the
// command has already taken it as its own record.
TEST_F(KinAsync, ExTooManyPairsPublishNothing) {
  Seen<KinCmdMoveDirectAsyncEx> cmd(KinCmdType::MOVE_DIRECT_ASYNC_EX, true);
  KinCmdMoveDataExT r;
  r.targetPose.count = 26;
  r.lim = DynamicLimitsT{0.25, 0.5, 0.5, 0, 0, 0, 0};
  const KinCmdMoveDirectAsyncExDatum tooMany(r);
  EXPECT_EQ(cmd.setCmdValues(&tooMany, dia::CmdSourceInfo{}, nullptr, true), 0xF0110010u);
  // Zero is the state before any record, so the factors of the refused record did not reach the
  // jobs.
  EXPECT_EQ(cmd.getFactors().get().vel, 0.0);
  EXPECT_EQ(cmd.getTargetPose().get().count, 0u);
  EXPECT_EQ(cmd.getCommandDataLimFact().vel, 0.25);
}

// ---------------------------------------------------------------- insertion

// An option's job object that insertion copies, with its meta information.
class OptionJob : public job::JobObjectBase {
 public:
  explicit OptionJob(job::OptMetaInfo meta) : m_meta(meta) {}
  // The meta information goes into the new object; how often outputs were copied is counted for
  // the class and not for the object.
  OptionJob* createNew() const override { return new OptionJob(m_meta); }
  // This text is the name under which the factory and getJobObject find the object.
  const char* getID() const override { return "test::OptionJob"; }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }
  MotionResult setCmdOptMetaInfo(job::OptMetaInfo info) override {
    m_meta = info;
    return 0;
  }
  job::OptMetaInfo getCmdOptMetaInfo() const override { return m_meta; }
  // Counts the calls and copies nothing.
  MotionResult copyOutputs(job::IJobObject* other) const override {
    ++copied;
    (void)other;
    return 0;
  }
  job::OptMetaInfo m_meta;
  // Shared by all objects and kept between tests, so a test sets it to 0 before it counts.
  static inline int copied = 0;
};

// The kinematics' buffer as insertion meets it: frames behind the parent and
// failures on request.
class InsertKin : public cmdtest::KinDouble {
 public:
  // Can be made to fail on request, which is a failure before the link-in.
  CmdResult registerInterfaceOutputs(ICmd* cmd) override {
    return failRegister ? ERR_NOK : KinDouble::registerInterfaceOutputs(cmd);
  }
  // Takes ownership of the command in its last step. Every failure returns before that, so the
  // command then still belongs to the caller, who has to delete it.
  CmdResult insertBefore(ICmdFrame* parent, ICmd* cmd) override {
    if (failInsert) return ERR_OUT_OF_MEMORY;
    auto frame = std::make_unique<FrameDouble>(parent->getId(), cmd);
    // Changes the sub ids of both frames: the parent gives up half of its range to the new one.
    const CmdResult r = InsertCmdHelper::createAndSetSubCmdId(parent, frame.get());
    if (isCmdFailure(r)) return r;
    frame->forceState(CmdState::INBUFFER);
    cmd->setFrame(frame.get());
    inserted.push_back({std::move(frame), std::unique_ptr<ICmd>(cmd)});
    return STS_OK;
  }
  // Lets the commands give up their frames before the list destroys both.
  ~InsertKin() override {
    for (auto& e : inserted) e.second->setFrame(nullptr);
  }
  bool failRegister = false;
  bool failInsert = false;
  // Frame and command are kept as a pair. A pair destroys its second member first, so a command
  // ends before the frame it points to, also when a test just clears the list.
  std::vector<std::pair<std::unique_ptr<FrameDouble>, std::unique_ptr<ICmd>>> inserted;
};

// A motion object that offers insertion nothing but its own publication and
// link-in.
class KeepingKin : public cmdtest::KinDouble {
 public:
  // Gives the new frame the parent's id but no sub id, and has no way to fail; ownership passes to
  // this object in every case.
  CmdResult insertBefore(ICmdFrame* parent, ICmd* cmd) override {
    auto frame = std::make_unique<FrameDouble>(parent->getId(), cmd);
    frame->forceState(CmdState::INBUFFER);
    cmd->setFrame(frame.get());
    inserted.push_back({std::move(frame), std::unique_ptr<ICmd>(cmd)});
    return STS_OK;
  }
  ~KeepingKin() override {
    for (auto& e : inserted) e.second->setFrame(nullptr);
  }
  std::vector<std::pair<std::unique_ptr<FrameDouble>, std::unique_ptr<ICmd>>> inserted;
};

// Adds a kinematics that takes inserted commands, an option's job object and the frame of the
// parent. The parents are set up on m_ikin and not on the base fixture's m_kin.
class Insertion : public KinMove {
 protected:
  void fpSetUp() override {
    KinMove::fpSetUp();
    std::unique_ptr<IAmCreatable> option = std::make_unique<OptionJob>(job::OPT_META_ONCE);
    m_env.factory()->registerObj(option, ObjFactoryType::JOB_OBJECT);
    // The second kinematics has a configuration of its own; without these limits the parent's own
    // would be checked against other values.
    ASSERT_TRUE(m_ikin.m_cfg.setPathLim(m_kin.m_cfg.getPathLim()));
  }
  // A line whose geometry runs from 'from' to 'to' in x, in its frame.
  std::unique_ptr<KinCmdMove> parentLine(double from, double to) {
    // Sets the command up in the same order as add, with the option's object put in first. The
    // caller has to detach the command from the shared frame before the command ends.
    auto cmd = std::make_unique<KinCmdMove>(KinCmdType::MOVE_ABS, true);
    IAmCreatable* created = nullptr;
    m_env.factory()->createObj("test::OptionJob", ObjFactoryType::JOB_OBJECT, created);
    cmd->addJob(dynamic_cast<job::IJobObject*>(created));  // the command owns it
    const KinCmdMoveDatum record = moveRecord(1);
    EXPECT_EQ(cmd->setCmdValues(&record, dia::CmdSourceInfo{}, &m_ikin, true), STS_OK);
    // The qualified call goes past the override, so the parent is set up even while failures are
    // requested for the inserted command.
    EXPECT_EQ(m_ikin.KinDouble::registerInterfaceOutputs(cmd.get()), STS_OK);
    EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK) << m_ikin.m_dia.getDescription();
    m_parentFrame.setSourceInfo(dia::CmdSourceType::PLC, "prog", 4);
    cmd->setFrame(&m_parentFrame);
    // Command and frame refer to each other, since insertion goes from the command to its frame
    // and the search for the next command goes back.
    m_parentFrame.setCommand(cmd.get());
    // The geometry is published by a job object, so it can be reached only after init.
    geometryOf(*cmd)->start.addAxes[0] = from;
    geometryOf(*cmd)->end.addAxes[0] = to;
    return cmd;
  }
  // Reads the geometry from the command's published data and gives null if there is none. The
  // static_cast holds because NamedJob wraps its own LineGeometry in this datum.
  static NamedJob::LineGeometry* geometryOf(const ICmd& cmd) {
    const IContainer* c = nullptr;
    if (isMotionFailure(cmd.getJobDataHandler()->readWhenAvailable(
            GeometryRWDatum::getMyID(), &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, c))) {
      return nullptr;
    }
    const auto* d = containerCast<GeometryRWDatum>(c);
    return d != nullptr ? static_cast<NamedJob::LineGeometry*>(d->get()) : nullptr;
  }
  InsertKin m_ikin;
  FrameDouble m_parentFrame{40};
};

// With a parent at 0x20000000 the lowest set bit is 0x20000000 and half of it 0x10000000: the
// parent goes down to 0x10000000 and the new frame up to 0x30000000. From 0x60000000 they become
// 0x50000000 and 0x70000000. A parent of 0 starts at 0x20000000 and 0x60000000. At 1 there is no
// half left, so the call fails and changes neither frame.
TEST(InsertIds, SubIdsHalveTheParentsRange) {
  struct Case {
    std::uint64_t parent;
    std::uint64_t parentAfter;
    std::uint64_t inserted;
    CmdResult result;
  } cases[] = {{0, 0x20000000, 0x60000000, STS_OK},
               {0x20000000, 0x10000000, 0x30000000, STS_OK},
               {0x60000000, 0x50000000, 0x70000000, STS_OK},
               {1, 1, 0, ERR_NOK}};
  for (const Case& c : cases) {
    FrameDouble parent(1), frame(1);
    parent.setSubId(c.parent);
    EXPECT_EQ(InsertCmdHelper::createAndSetSubCmdId(&parent, &frame), c.result) << c.parent;
    EXPECT_EQ(parent.getSubId(), c.parentAfter) << c.parent;
    EXPECT_EQ(frame.getSubId(), c.inserted) << c.parent;
  }
  unsigned long lsb = 0;
  // Zero has no set bit, so the function reports this by its return value.
  EXPECT_FALSE(InsertCmdHelper::getLSBVal(0, lsb));
  ASSERT_TRUE(InsertCmdHelper::getLSBVal(0x60000000, lsb));
  EXPECT_EQ(lsb, 0x20000000ul);
}

TEST(InsertIds, CopiedJobObjectsMarkTheyFollowAnOptionChange) {
  // Three of the values change, 0 to 10, 3 to 11 and 9 to 12; the other two are handed on as they
  // are.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 10}, {3, 11}, {9, 12}, {4, 4}, {1, 1}};
  for (const auto& [in, out] : cases) {
    // The copy starts with 99, which is none of the expected results, so a mark that was not
    // written shows.
    OptionJob parent(job::OptMetaInfo{in}), copy(job::OptMetaInfo{99});
    EXPECT_EQ(InsertCmdHelper::setChildJobObjectMetaInfo(copy, parent), 0u);
    EXPECT_EQ(copy.getCmdOptMetaInfo(), out) << in;
  }
}

// A transition inserted behind a line: same command id with sub ids, the
// option's job object copied with its meta mark, the geometry starting
// where the parent ends, a preparation start from the parent's level.
TEST_F(Insertion, PolyTransitionBehindALine) {
  auto parent = parentLine(0.0, 0.25);
  OptionJob::copied = 0;
  // The record is in ACS while the parent's is in PCS, so the meanings read below come from this
  // record.
  const KinCmdMoveDatum values = moveRecord(4);
  const IKinCmd* inserted = nullptr;
  const GeometryRWDatum* geometry = nullptr;
  // Inserted from a job of the parent's geometry preparation.
  ASSERT_EQ(g_splitHelper.insertNewKinCmd(parent.get(), KinCmdType::INSERT_POLY, values, &inserted,
                                                     &geometry, job::SectionNameList::g_cmdData.id, false),
            STS_OK)
      << m_ikin.m_dia.getDescription();
  ASSERT_EQ(m_ikin.inserted.size(), 1u);
  ASSERT_NE(inserted, nullptr);
  // Number 17 is the type of the inserted transition.
  EXPECT_EQ(static_cast<std::uint32_t>(inserted->getCmdType()), 17u);
  FrameDouble& frame = *m_ikin.inserted[0].first;
  EXPECT_EQ(frame.getId(), 40u);
  // The parent had sub id 0, so the pair takes the first two values of the halving rule, under the
  // same command id.
  EXPECT_EQ(m_parentFrame.getSubId(), 0x20000000u);
  EXPECT_EQ(frame.getSubId(), 0x60000000u);
  EXPECT_STREQ(frame.getCommand()->getCmdName(), "KinCmdInsertPoly");
  ASSERT_NE(geometry, nullptr);
  KinPose start;
  geometry->get()->getGeoKinPoseStart(start);
  // The parent's path ends at 0.25, and that is where the transition has to start.
  EXPECT_EQ(start.addAxes[0], 0.25);
  auto* job = dynamic_cast<OptionJob*>(frame.getCommand()->getJobObject("test::OptionJob"));
  ASSERT_NE(job, nullptr);
  // The mark 11 is what the mapping gives for 3; an object copied without the mark would keep its
  // parent's value.
  EXPECT_EQ(job->getCmdOptMetaInfo(), 11u);
  EXPECT_EQ(OptionJob::copied, 1);
  // The target of the transition record in ACS: AX1..AX16.
  auto* poly = dynamic_cast<KinCmdInsertPoly*>(frame.getCommand());
  ASSERT_NE(poly, nullptr);
  const IContainer* targetC = nullptr;
  ASSERT_FALSE(isMotionFailure(poly->getJobDataHandler()->registerRead(
      job::CmdTargetKinPoseDatum::getMyID(), &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, "test",
      targetC)));
  const auto* target = containerCast<job::CmdTargetKinPoseDatum>(targetC);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->get().pairs[0].meaning, 3u);
  // The first and last joint meanings stand for the whole range of 16.
  EXPECT_EQ(target->get().pairs[15].meaning, 18u);
  // The next older command of the inserted one is found through its frame.
  frame.setNext(&m_parentFrame);
  KinCmdType type = KinCmdType::UNDEF;
  const IKinCmd* next = nullptr;
  const GeometryRWDatum* nextGeo = nullptr;
  // Starts from the inserted command and follows its frame to the next one, which is linked by
  // hand above.
  EXPECT_EQ(g_splitHelper.getNextKinCmd(frame.getCommand(), type, next, &nextGeo), STS_OK);
  EXPECT_EQ(type, KinCmdType::MOVE_ABS);
  EXPECT_EQ(next, parent.get());
  // The parent's frame has no next one. That is a success with a null command and not an error,
  // and the geometry need not be asked for.
  EXPECT_EQ(g_splitHelper.getNextKinCmd(parent.get(), type, next, nullptr), STS_OK);
  EXPECT_EQ(next, nullptr);
  parent->setFrame(nullptr);
}

// A failure before the link-in deletes the new command; after the link-in
// the command belongs to the buffer and stays there, in the buffer's state,
// while the failure goes back to the inserting job. Without a sequence the
// section manager passes any section on, and the new command's list refuses
// one it does not have: a failure after the link-in.
TEST_F(Insertion, AFailureBeforeTheLinkInDeletesTheCommandALaterOneLeavesItInTheBuffer) {
  struct Case {
    const char* name;
    bool failRegister;
    bool failInsert;
    KinCmdType type;
    unsigned startSection;
    CmdResult result;
    // 1 where the failure comes after the link-in, otherwise 0. The direct move reaches that point
    // because its list has the ACS geometry, for which NamedJob does not publish the datum that
    // insertion reads.
    std::size_t linkedIn;
  };
  const unsigned cmdData = job::SectionNameList::g_cmdData.id;
  const Case cases[] = {
      {"register_outputs", true, false, KinCmdType::INSERT_POLY, cmdData, ERR_NOK, 0},
      {"insert_before", false, true, KinCmdType::INSERT_POLY, cmdData, ERR_OUT_OF_MEMORY, 0},
      {"unknown_type", false, false, KinCmdType::RESET, cmdData, ERR_NOK, 0},
      {"start_section_refused", false, false, KinCmdType::INSERT_POLY, 0xDEAD, ERR_NOK, 1},
      {"no_geometry", false, false, KinCmdType::MOVE_DIRECT_ABS, cmdData, ERR_NOK, 1},
  };
  for (const Case& c : cases) {
    auto parent = parentLine(0.0, 0.1);
    m_ikin.failRegister = false;
    m_ikin.failInsert = false;
    m_ikin.inserted.clear();
    // The frame is shared by all rows, and each insertion halves its range further. Starting at 0
    // again makes 0x60000000 the expected sub id in every row.
    m_parentFrame.setSubId(0);
    const KinCmdMoveDatum values = moveRecord(1);
    const KinCmdMoveDirectDatum direct(toDirectRecord(values.get()));
    const IContainer& record = c.type == KinCmdType::MOVE_DIRECT_ABS ? static_cast<const IContainer&>(direct)
                                                                     : static_cast<const IContainer&>(values);
    // Set only now, after the parent is complete.
    m_ikin.failRegister = c.failRegister;
    m_ikin.failInsert = c.failInsert;
    const IKinCmd* inserted = nullptr;
    // The factory builds a path command only with the object manager.
    cmdtest::ObjectManagerDouble manager;
    // The manager is a local of this pass and is taken out again right after the call.
    if (c.type == KinCmdType::MOVE_DIRECT_ABS) motion::commands::ExtDepMgr::getInstance().setObjectManager(&manager);
    EXPECT_EQ(g_splitHelper.insertNewKinCmd(parent.get(), c.type, record, &inserted, nullptr,
                                                       c.startSection, false),
              c.result)
        << c.name;
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    ASSERT_EQ(m_ikin.inserted.size(), c.linkedIn) << c.name;
    if (c.linkedIn != 0) {
      // Behind the parent with its id and the upper half of its sub ids,
      // waiting in the buffer like any queued command.
      FrameDouble& frame = *m_ikin.inserted[0].first;
      EXPECT_EQ(frame.getCommand(), m_ikin.inserted[0].second.get()) << c.name;
      EXPECT_EQ(frame.getId(), m_parentFrame.getId()) << c.name;
      EXPECT_EQ(frame.getSubId(), 0x60000000u) << c.name;
      EXPECT_EQ(frame.getCmdState(), CmdState::INBUFFER) << c.name;
    }
    // The caller gets no command in any row, even where one stays in the buffer, so a job cannot
    // go on with a command whose insertion failed.
    EXPECT_EQ(inserted, nullptr) << c.name;
    m_ikin.inserted.clear();
    parent->setFrame(nullptr);
  }
}

// Insertion needs only the object's own publication and link-in; a failure
// after the link-in leaves the command with the object.
TEST_F(Insertion, TheObjectsPublicationAndLinkInAreAllInsertionNeeds) {
  KeepingKin keeping;
  // This kinematics is not set up by the fixture, so it gets its path limits here.
  ASSERT_TRUE(keeping.m_cfg.setPathLim(m_kin.m_cfg.getPathLim()));
  const struct {
    unsigned startSection;
    CmdResult result;
    std::size_t linkedIn;
  } cases[] = {{job::SectionNameList::g_cmdData.id, STS_OK, 1}, {0xDEAD, ERR_NOK, 1}};
  for (const auto& c : cases) {
    auto parent = std::make_unique<KinCmdMove>(KinCmdType::MOVE_ABS, true);
    const KinCmdMoveDatum record = moveRecord(1);
    ASSERT_EQ(parent->setCmdValues(&record, dia::CmdSourceInfo{}, &keeping, true), STS_OK);
    ASSERT_EQ(keeping.registerInterfaceOutputs(parent.get()), STS_OK);
    ASSERT_EQ(parent->init(dia::CmdSourceInfo{}), STS_OK) << keeping.m_dia.getDescription();
    FrameDouble parentFrame(41, parent.get());
    parent->setFrame(&parentFrame);
    // Removes the command of the preceding row, so the size below counts this row alone.
    keeping.inserted.clear();
    const KinCmdMoveDatum values = moveRecord(4);
    const IKinCmd* inserted = nullptr;
    EXPECT_EQ(g_splitHelper.insertNewKinCmd(parent.get(), KinCmdType::INSERT_POLY, values, &inserted,
                                                       nullptr, c.startSection, false),
              c.result)
        << keeping.m_dia.getDescription();
    ASSERT_EQ(keeping.inserted.size(), c.linkedIn) << c.startSection;
    if (c.linkedIn != 0) {
      EXPECT_STREQ(keeping.inserted[0].second->getCmdName(), "KinCmdInsertPoly");
    }
    // The pointer is given out exactly when the insertion succeeded, although the object holds a
    // command in both rows.
    EXPECT_EQ(inserted != nullptr, c.result == STS_OK);
    parent->setFrame(nullptr);
  }
}

// Splitting at a path parameter: the two commands meet at the split pose
// and the copy ends where the command ended.
TEST_F(Insertion, SplitMeetsAtTheSplitPose) {
  struct Case {
    double par;
    // The point on a line from 0 to 0.1: 0.4 gives 0.04. Parameters 1.0 and 0.0 are accepted as
    // well and leave the second or the first part without length.
    double meet;
  } cases[] = {{0.4, 0.04}, {1.0, 0.1}, {0.0, 0.0}};
  for (const Case& c : cases) {
    auto parent = parentLine(0.0, 0.1);
    m_parentFrame.setSubId(0);
    IKinCmd* copy = nullptr;
    const GeometryRWDatum* geometry = nullptr;
    ASSERT_EQ(g_splitHelper.splitKinCmd(*parent, c.par, &copy, &geometry,
                                                   job::SectionNameList::g_cmdData.id, false),
              STS_OK)
        << c.par;
    ASSERT_NE(copy, nullptr);
    // Number 2 is the absolute move, the type of the command that was split.
    EXPECT_EQ(static_cast<std::uint32_t>(copy->getCmdType()), 2u);
    NamedJob::LineGeometry* first = geometryOf(*parent);
    auto* second = static_cast<NamedJob::LineGeometry*>(geometry->get());
    EXPECT_DOUBLE_EQ(first->end.addAxes[0], c.meet) << c.par;
    EXPECT_DOUBLE_EQ(second->start.addAxes[0], c.meet) << c.par;
    // The copy takes over the old end, while the end of the original moves back to the split pose.
    EXPECT_DOUBLE_EQ(second->end.addAxes[0], 0.1) << c.par;
    m_ikin.inserted.clear();
    parent->setFrame(nullptr);
  }
}

// The main diagnosis code a command publishes, as its jobs read it.
unsigned int publishedMainDiag(const ICmd& cmd) {
  // Goes through the job data handler, so it works for any command without access to its members.
  // 0 stands for a code that was not published.
  const IContainer* c = nullptr;
  if (isMotionFailure(cmd.getJobDataHandler()->registerRead(job::CmdMainDiagnosisDatum::getMyID(),
                                                            &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT,
                                                            "test", c))) {
    return 0;
  }
  const auto* d = containerCast<job::CmdMainDiagnosisDatum>(c);
  return d != nullptr ? d->get() : 0;
}

TEST_F(KinMove, InsertPolyJobListAndRecord) {
  // The item is either set or there is no configuration. As with the linear move, JOB_KIN_IVAJ
  // then gives way to JOB_IPO_KIN and JOB_RAW_IPO, after polynomial and spline geometry in place
  // of the linear ones.
  struct Case {
    int ivaj;
    std::vector<std::string> jobs;
  } cases[] = {
      {1, {JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI, JOB_GEO_BASE_PCS, JOB_KIN_IVAJ,
           JOB_KIN_COMMON, JOB_COS_POS}},
      {-1, {JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI, JOB_GEO_BASE_PCS, JOB_IPO_KIN,
            JOB_KIN_COMMON, JOB_RAW_IPO, JOB_COS_POS}},
  };
  for (const Case& c : cases) {
    motion::commands::SysCfgItems sys;
    if (c.ivaj >= 0) {
      ASSERT_TRUE(sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, true));
      motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
    }
    m_created.clear();
    KinCmdInsertPoly cmd;
    EXPECT_EQ(add(cmd, moveRecord(1)), STS_OK) << m_kin.m_dia.getDescription();
    EXPECT_EQ(m_created, c.jobs);
    // The constructor takes no arguments, and the command it gives is buffered.
    EXPECT_TRUE(cmd.isBuffered());
    EXPECT_EQ(publishedMainDiag(cmd), 0x090F2019u);
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  }
}

// Logs what a command publishes under its own registrant, in order, with
// the mutable registrations marked.
class PublishLog : public job::JobDataHandler {
 public:
  PublishLog(const char* registrant, std::vector<std::string>* log) : m_registrant(registrant), m_log(log) {}
  void name(unsigned long id, const char* text) { m_names.emplace_back(id, text); }
  // Notes the call and passes it on, so the command works with its data as usual while it is being
  // watched.
  MotionResult registerPublish(unsigned long id, const job::IJobSection* section, const char* publisher,
                               const IContainer* container) override {
    note(id, publisher, "");
    return JobDataHandler::registerPublish(id, section, publisher, container);
  }
  MotionResult registerPublishMutable(unsigned long id, const job::IJobSection* section, const char* publisher,
                                      IContainer& container) override {
    note(id, publisher, " mutable");
    return JobDataHandler::registerPublishMutable(id, section, publisher, container);
  }

 private:
  void note(unsigned long id, const char* publisher, const char* how) {
    // Registrations by others, such as the job objects or the kinematics, go through without an
    // entry. The publisher's text is therefore part of what the tests check.
    if (publisher == nullptr || std::strcmp(publisher, m_registrant) != 0) return;
    // An id that has no name is logged as "?", so an additional datum shows up as a difference in
    // the list.
    std::string text = "?";
    for (const auto& [known, n] : m_names) {
      if (known == id) text = n;
    }
    m_log->push_back(text + how);
  }
  const char* m_registrant;
  std::vector<std::string>* m_log;
  std::vector<std::pair<unsigned long, std::string>> m_names;
};

// A command whose job data go through a PublishLog.
template <typename C>
class Logged : public C {
 public:
  template <typename... A>
  Logged(const char* registrant, std::vector<std::string>* log, A... args) : C(args...) {
    // Runs after the constructor of the command and before any values are set, so no registration
    // is lost with the handler that is replaced.
    auto* handler = new PublishLog(registrant, log);
    handler->name(job::KinStartPosDatum::getMyID(), "start");
    handler->name(job::KinCmdTargetCOSDatum::getMyID(), "cos");
    handler->name(DynamicLimitsDatum::getMyID(), "limits");
    handler->name(job::CmdTargetKinPoseDatum::getMyID(), "target");
    handler->name(job::CmdMainDiagnosisDatum::getMyID(), "diag");
    handler->name(KinCmdJogDatum::getMyID(), "record");
    handler->name(job::JobNamedType<cmd::CmdCircleData, CmdCircleDataJD___t>::getMyID(), "circle");
    handler->name(job::JobNamedType<bool, AllowInvMeaningJD___t>::getMyID(), "invMeaning");
    // The command's own handler is deleted and its pointer replaced at once; from then on the
    // command uses the log as its handler.
    delete this->m_jobDataHandler;
    this->m_jobDataHandler = handler;
  }
};

// Each move registers its published data in its own order; the jog's jobs
// may write its target.
TEST_F(KinMove, PublishedDataInEachMovesOrder) {
  const std::vector<std::string> move = {"start mutable", "cos", "limits", "target", "diag"};
  struct Case {
    const char* registrant;
    std::vector<std::string> expected;
  };
  // The order differs between the moves: the direct move has its limits before the coordinate
  // system, the arcs begin with the circle data, the 3D arc ends with its flag, and the jog also
  // registers its record.
  const Case cases[] = {
      {"KinCmdMove::setCmdValues()", move},
      {"KinCmdInsertPoly::setCmdValues()", move},
      {"KinCmdJog::setCmdValues()", {"start mutable", "cos", "limits", "target mutable", "record", "diag"}},
      {"KinCmdMoveDirect::setCmdValues()", {"start mutable", "limits", "cos", "target", "diag"}},
      {"KinCmdMoveCircle2D::setCmdValues()", {"circle", "start mutable", "cos", "limits", "target", "diag"}},
      {"KinCmdMoveCircle3D::setCmdValues()",
       {"circle", "start mutable", "cos", "limits", "target", "diag", "invMeaning"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    std::unique_ptr<KinCmd> cmd;
    const std::string name = c.registrant;
    // Comparing rfind at position 0 asks for a prefix. The colons are needed here, because the
    // names of the direct move and of the arcs begin with the same letters.
    if (name.rfind("KinCmdMove::", 0) == 0) {
      cmd = std::make_unique<Logged<KinCmdMove>>(c.registrant, &log, KinCmdType::MOVE_ABS, true);
      ASSERT_EQ(add(*cmd, moveRecord(1)), STS_OK) << name;
    } else if (name.rfind("KinCmdInsertPoly", 0) == 0) {
      cmd = std::make_unique<Logged<KinCmdInsertPoly>>(c.registrant, &log);
      ASSERT_EQ(add(*cmd, moveRecord(1)), STS_OK) << name;
    } else if (name.rfind("KinCmdJog", 0) == 0) {
      cmd = std::make_unique<Logged<KinCmdJog>>(c.registrant, &log, KinCmdType::JOG_REL);
      KinCmdJogDataT r;
      r.jogDir[0] = 1.0;
      r.jogIncr = 1.0;
      r.lim = DynamicLimitsT{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
      ASSERT_EQ(add(*cmd, KinCmdJogDatum(r)), STS_OK) << name;
    } else if (name.rfind("KinCmdMoveDirect", 0) == 0) {
      cmd = std::make_unique<Logged<KinCmdMoveDirect>>(c.registrant, &log, KinCmdType::MOVE_DIRECT_ABS, true);
      ASSERT_EQ(add(*cmd, directRecord()), STS_OK) << name;
    } else if (name.rfind("KinCmdMoveCircle2D", 0) == 0) {
      cmd = std::make_unique<Logged<KinCmdMoveCircle2D>>(c.registrant, &log, KinCmdType::CIRCLE_2D_CCW);
      ASSERT_EQ(add(*cmd, CircleDatum(circleRecord(1, 2, false))), STS_OK) << name;
    } else {
      cmd = std::make_unique<Logged<KinCmdMoveCircle3D>>(c.registrant, &log, KinCmdType::CIRCLE_3D);
      ASSERT_EQ(add(*cmd, CircleDatum(circleRecord(1, 2, true))), STS_OK) << name;
    }
    EXPECT_EQ(log, c.expected) << name;
  }
}

// The factors take the place of the limits: registered right after the
// start pose, as the direct move registers its limits.
TEST_F(KinAsync, PublishedDataInTheAsyncOrder) {
  for (KinCmdType type : {KinCmdType::MOVE_DIRECT_ASYNC_ABS, KinCmdType::MOVE_DIRECT_ASYNC_EX}) {
    std::vector<std::string> log;
    // Both classes register under the name of the base class, so one registrant fits both passes.
    const char* registrant = "KinCmdMoveDirectAsync::setCmdValues()";
    std::unique_ptr<KinCmd> cmd;
    if (type == KinCmdType::MOVE_DIRECT_ASYNC_EX) {
      auto ex = std::make_unique<Logged<KinCmdMoveDirectAsyncEx>>(registrant, &log, type, true);
      // Logged does not know a name for the factors, so it is added before the values are set;
      // otherwise the entry would be "?".
      dynamic_cast<PublishLog*>(ex->getJobDataHandler())->name(DynamicLimitsFactDatum::getMyID(), "factors");
      KinCmdMoveDirectAsyncDataExT r;
      r.lim = DynamicLimitsT{0.5, 0.5, 0.5, 0.5, 0.5, 0, 0};
      ASSERT_EQ(add(*ex, KinCmdMoveDirectAsyncExDatum(r)), STS_OK) << m_kin.m_dia.getDescription();
      cmd = std::move(ex);
    } else {
      auto plain = std::make_unique<Logged<KinCmdMoveDirectAsync>>(registrant, &log, type, true);
      dynamic_cast<PublishLog*>(plain->getJobDataHandler())->name(DynamicLimitsFactDatum::getMyID(), "factors");
      ASSERT_EQ(add(*plain, asyncRecord({0.5, 0.5, 0.5, 0.5, 0.5, 0, 0})), STS_OK) << m_kin.m_dia.getDescription();
      cmd = std::move(plain);
    }
    // Compared with the direct move, the list is the same except for the second entry.
    EXPECT_EQ(log, (std::vector<std::string>{"start mutable", "factors", "cos", "target", "diag"}))
        << static_cast<int>(type);
  }
}

// The factory builds each arc's own class, and a copy keeps it.
TEST_F(KinMove, ArcsAreBuiltAndCopiedAsTheirOwnClass) {
  cmdtest::ObjectManagerDouble manager;
  // The factory needs the object manager to build these commands. It is a local here and is taken
  // out at the end.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&manager);
  KinCmdFactory* factory = CmdFactories::getInstance().getKinCmdFactory();
  for (std::uint32_t type : {20u, 21u, 22u}) {
    IKinCmd* made = factory->createCommand(static_cast<KinCmdType>(type), false);
    ASSERT_NE(made, nullptr) << type;
    // Type 20 is the 3D arc; 21 and 22 are the two directions of the 2D arc.
    const bool is3D = type == 20;
    EXPECT_EQ(dynamic_cast<KinCmdMoveCircle3D*>(made) != nullptr, is3D) << type;
    EXPECT_EQ(dynamic_cast<KinCmdMoveCircle2D*>(made) != nullptr, !is3D) << type;
    EXPECT_TRUE(made->toICmd()->isBuffered()) << type;
    const CircleDatum record(circleRecord(1, 2, is3D));
    ASSERT_EQ(made->toICmd()->setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << type;
    IKinCmd* copy = nullptr;
    (void)made->createCopyWithCmdData(copy);
    ASSERT_NE(copy, nullptr) << type;
    EXPECT_EQ(dynamic_cast<KinCmdMoveCircle3D*>(copy) != nullptr, is3D) << type;
    EXPECT_EQ(static_cast<std::uint32_t>(copy->getCmdType()), type);
    // Both commands go back to the factory that has to do with their creation, the copy first.
    factory->deleteCommand(copy);
    factory->deleteCommand(made);
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

// The transition shows the values of its first 16 target pairs as the
// active target whatever their meanings, and traces under its own file.
TEST_F(KinMove, InsertPolyActiveTargetAndTraceFile) {
  KinCmdInsertPoly cmd;
  ASSERT_EQ(add(cmd, moveRecord(1)), STS_OK) << m_kin.m_dia.getDescription();
  m_kin.setKinState(1);
  FrameDouble frame(4, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  // The active-command data are there after this step alone; no cycle of the jobs has run.
  ASSERT_FALSE(isCmdFailure(cmd.preExecute()));
  const data::ActiveKinCmdDataT active = m_kin.getData()->getActiveCmdData();
  // In PCS the fourth value has meaning 22, yet it is shown at index 3: the transition goes by
  // position in the list and not by meaning.
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(active.pos[i], 0.001 * (i + 1)) << i;
  EXPECT_EQ(active.cos, CmdTargetCOS::PCS);
  cmd.setFrame(nullptr);

  movtest::TraceRecorder trace;
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&trace);
  KinCmdInsertPoly other;
  EXPECT_EQ(other.setCmdValues(nullptr, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
  // The lines are taken out before the trace is pointed back, and the checks then work on this
  // copy.
  const std::vector<movtest::TraceRecorder::Line> lines = trace.lines();
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().file, "kin_cmd_insert_poly");
}

}  // namespace

namespace {
// Every one of a record's 16 values gives its pair, a NaN too: the value
// reaches the geometry, which refuses it, instead of being dropped.
TEST(KinPoseFrom16, EveryValueGivesItsPair) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    CmdTargetCOS cos;
    // The meanings at index 0, 4 and 8. Index 4 holds the NaN and index 8 lies behind it, so the
    // third shows that the pairs do not move up.
    std::uint32_t meaning0, meaning4, meaning8;
  } cases[] = {
      {"joints", CmdTargetCOS::ACS, 3, 7, 11},
      {"position and orientation", CmdTargetCOS::PCS, 0, 23, 11},
  };
  for (const Case& c : cases) {
    KinCmdMoveDataT r;
    for (int i = 0; i < 16; ++i) r.targetPos[i] = 0.5 + i;
    // Index 4 is a joint in the one system and part of the orientation in the other.
    r.targetPos[4] = nan;
    r.cos = c.cos;
    const KinCmdMoveDatum record(r);
    Seen<KinCmdMove> cmd(KinCmdType::MOVE_ABS, true);
    ASSERT_EQ(cmd.setCmdValues(&record, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << c.name;
    const CmdKinPose& pose = cmd.getTargetPose().get();
    ASSERT_EQ(pose.count, 16u) << c.name;
    EXPECT_EQ(pose.pairs[0].meaning, c.meaning0) << c.name;
    EXPECT_EQ(pose.pairs[4].meaning, c.meaning4) << c.name;
    EXPECT_EQ(pose.pairs[8].meaning, c.meaning8) << c.name;
    EXPECT_TRUE(std::isnan(pose.pairs[4].value)) << c.name;
    for (int i = 0; i < 16; ++i) {
      // A NaN is not equal to itself, so this index is left out of the comparison and checked with
      // isnan instead.
      if (i != 4) {
        EXPECT_EQ(pose.pairs[i].value, 0.5 + i) << c.name << " " << i;
      }
    }
  }
}
}  // namespace

// A move whose init stopped before it read the interpolator outputs has
// nothing to write: the cycle is refused instead of reading through an
// empty handle.
TEST_F(KinMove, WithoutItsOutputsTheCycleIsRefused) {
  // Eight commands, so that each class with a cycle of its own is covered at least once.
  std::vector<std::unique_ptr<KinCmd>> cmds;
  cmds.push_back(std::make_unique<KinCmdMove>(KinCmdType::MOVE_ABS, true));
  cmds.push_back(std::make_unique<KinCmdMoveEx>(KinCmdType::MOVE_EX, true));
  cmds.push_back(std::make_unique<KinCmdJog>(KinCmdType::JOG_REL));
  cmds.push_back(std::make_unique<KinCmdMoveDirect>(KinCmdType::MOVE_DIRECT_ABS, true));
  cmds.push_back(std::make_unique<KinCmdMoveDirectAsync>(KinCmdType::MOVE_DIRECT_ASYNC_ABS, true));
  cmds.push_back(std::make_unique<KinCmdMoveCircle2D>(KinCmdType::CIRCLE_2D_CW));
  cmds.push_back(std::make_unique<KinCmdMoveCircle3D>(KinCmdType::CIRCLE_3D));
  cmds.push_back(std::make_unique<KinCmdInsertPoly>());
  m_kin.setKinState(1);
  for (const auto& cmd : cmds) {
    // Publishes the kinematics' data but calls no init, so the command has its environment and
    // lacks just what init would have read.
    ASSERT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK) << cmd->getCmdName();
    FrameDouble frame(3, cmd.get());
    cmd->setFrame(&frame);
    frame.forceState(CmdState::PREPARED);
    EXPECT_EQ(cmd->execute(), ERR_INVALID_POINTER) << cmd->getCmdName();
    // The commands outlive the frame of this pass, so each has to let go of it here.
    cmd->setFrame(nullptr);
  }
}

