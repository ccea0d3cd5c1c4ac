/*
 * Checks the behaviour the kinematics command base class gives to every command: its factory, job
 * lists, state machine checks, start pose, traces and job data. Small derived commands stand in
 * for real moves, while job objects placed in the lists log which jobs ran and what they were
 * handed. The fixture registers two of these recorders in the object factory. makeCmd then builds
 * a command in a fixed order: interfaces, job objects, init. Tests run the lists and compare the
 * result code, the output pose, the shared log and the captured trace, so log and trace are
 * cleared between cases that would otherwise see each other's entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/state/obj_stm_kin.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using cmdtest::FrameDouble;
using statemachine::PlcOpenCmdGroup;

namespace {

// A kinematics command of a chosen group that moves nothing.
class TestKinCmd : public KinCmd {
 public:
  // The base is built as a buffered MOVE_ABS, which is why the traces and diagnoses of this
  // command carry the name MoveAbs whatever its group is.
  explicit TestKinCmd(PlcOpenCmdGroup group = PlcOpenCmdGroup::MOTION) : KinCmd(KinCmdType::MOVE_ABS, true), m_group(group) {}
  CmdResult execute() override { return STS_OK; }
  // The state machine judges the command by this group, so one class can play motion, enable and
  // disable commands.
  PlcOpenCmdGroup getPlcOpenCmdType() const override { return m_group;; }
  const KinPose& startPose() const { return m_startPose; }
  using KinCmd::getCmdPositionDatum;
  using KinCmd::m_geometryInputLength;
  // Makes the geometry list begin at the ACS path section; the re-entrant geometry then takes its
  // pose as ACS instead of PCS. Nothing here sets the start back, so it stays for the life of the
  // command.
  MotionResult startGeometryInAcs() { return m_geoList->setStartSection(job::SectionNameList::g_geometryPathACS.id); }

 private:
  PlcOpenCmdGroup m_group;
};

// Puts a job into every section of the four transformation lists; each
// run records "<list type>:<section>" and adds 1 to the pose's x.
class TrafoRecorder : public job::JobObjectBase {
 public:
  // The same string is the key under which makeCmd asks the factory for a recorder.
  static constexpr const char* ID = "test::TrafoRecorder";
  // With a null log the jobs still run and move the pose, they just record nothing.
  explicit TrafoRecorder(std::vector<std::string>* log = nullptr) : m_log(log) {}
  // The new object gets the same log pointer, so the jobs of every copy write into one vector in
  // the order they run.
  TrafoRecorder* createNew() const override { return new TrafoRecorder(m_log); }
  const char* getID() const override { return ID; }
  // Adds one job per section of the given list. The order in the vectors below is the order in
  // which the jobs are added; the section id passed to addJob ties each job to its section.
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    std::vector<const job::IJobSection*> sections;
    using F = job::FwdTrafoSectionNameList;
    using B = job::BwdTrafoSectionNameList;
    using F2 = job::FwdTrafo2SectionNameList;
    using B2 = job::BwdTrafo2SectionNameList;
    switch (type) {
      case job::JOBLIST_FWD_TRAFO:
        sections = {&F::g_inputACS, &F::g_ACStoMCS, &F::g_ACStoMCSOri, &F::g_ACStoMCSAdd,
                    &F::g_MCStoTCP, &F::g_TCPtoPCS, &F::g_moduloPCS, &F::g_outputPCS};
        break;
      case job::JOBLIST_BWD_TRAFO:
        sections = {&B::g_inputPCS, &B::g_PCStoTCP, &B::g_TCPtoMCS, &B::g_MCStoACSAdd,
                    &B::g_MCStoACSOri, &B::g_MCStoACS, &B::g_moduloACS, &B::g_outputACS};
        break;
      case job::JOBLIST_FWD_TRAFO2:
        sections = {&F2::g_inputTCP, &F2::g_TCPtoMCSF, &F2::g_MCSFtoWCS, &F2::g_WCStoCCS, &F2::g_outputCCS};
        break;
      case job::JOBLIST_BWD_TRAFO2:
        sections = {&B2::g_inputCCS, &B2::g_CCStoWCS, &B2::g_WCStoMCSF, &B2::g_MCSFtoTCP, &B2::g_outputTCP};
        break;
      // The geometry lists, for example, end up here: the recorder has nothing for them and says
      // so with a result instead of adding a job.
      default:
        return job::JOB_E_NO_JOBS_FOR_LIST;
    }
    for (const job::IJobSection* section : sections) {
      // The number is the list type's enum value, so the TCP to MCS section of the backward list
      // gives "5:BWD_TRAFO_TCP_TO_MCS". The tests compare against these exact strings.
      const std::string text = std::to_string(static_cast<int>(type)) + ":" + section->name;
      list->addJob(
          [this, text](const job::JobListContext& context) -> job::JobResult {
            // The text is captured by value because the job runs long after this loop has ended.
            // The recorder itself is captured by pointer and must live as long as the list that
            // holds the job.
            if (m_log != nullptr) m_log->push_back(text);
            auto* pose = static_cast<job::KinematicsPosDatum*>(context.inOut);
            // Counting in the pose shows that the jobs work on one pose in turn: an x of 10 is 13
            // after three jobs.
            pose->getRef().pos.x() += 1.0;
            return job::JOB_OK;
          },
          text.c_str(), section->id);
    }
    return 0;
  }

 private:
  std::vector<std::string>* m_log;
};

// One job in the geometry list and one in the re-entrant geometry list.
// The plain one counts its runs and records the command's input length;
// the re-entrant one records the orientation of the pose it is handed and
// writes the context's length into the pose's x.
struct GeoRecord {
  // Points at the datum inside a command, so it is only good while that command lives. Left null,
  // the plain job records -1.
  const job::GeometryInputLengthDatum* length = nullptr;
  // What both jobs return; a test sets an error code here to make the list fail at the geometry
  // job.
  job::JobResult result = job::JOB_OK;
  int runs = 0;
  // The -1 in this field and the next means that no value was seen; neither a tested length nor
  // the w of an identity orientation can equal it.
  double lengthSeen = -1.0;
  double wSeen = -1.0;
};

// Both jobs reach the record through a pointer, so a test can change the result between two runs
// of a command that is already initialised.
class GeoRecorder : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "test::GeoRecorder";
  explicit GeoRecorder(GeoRecord* record) : m_record(record) {}
  GeoRecorder* createNew() const override { return new GeoRecorder(m_record); }
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    // The ACS path section, so that the geometry list may start there.
    const unsigned int section = job::SectionNameList::g_geometryPathACS.id;
    // The plain list passes its job no context, so the length has to be read from the command's
    // datum.
    if (type == job::JOBLIST_GEOMETRY) {
      return list->addJob(
          [this]() -> job::JobResult {
            // Counted before the result is returned, so a run that fails counts as well.
            ++m_record->runs;
            // Reading the datum while the job runs proves that the length was stored before the
            // list started, not after it.
            m_record->lengthSeen = m_record->length != nullptr ? m_record->length->get() : -1.0;
            return m_record->result;
          },
          "geo", section);
    }
    // Here everything comes through the context: the pose as inOut and the length as input. The
    // command's stored length is not touched.
    if (type == job::JOBLIST_GEOMETRY_REENTRANT) {
      return list->addJob(
          [this](const job::JobListContext& context) -> job::JobResult {
            auto* pose = static_cast<job::KinematicsPosDatum*>(context.inOut);
            // Taken before the job changes the pose, so it shows the orientation the command
            // prepared: 1 for the identity, 0 for an all-zero quaternion.
            m_record->wSeen = pose->get().ori.w();
            // A length of 2.5 becomes x = 2.5, which gives the transformation that follows a known
            // starting value.
            pose->getRef().pos.x() = static_cast<const job::GeometryInputLengthDatum*>(context.input)->get();
            return m_record->result;
          },
          "geoReentrant", section);
    }
    return job::JOB_E_NO_JOBS_FOR_LIST;
  }

 private:
  GeoRecord* m_record;
};

// Joins the trace capture with the floating-point check. SetUp and TearDown go straight to
// FpCleanTest, past TracedTest, whose own pair is called from fpSetUp and fpTearDown.
class KinCmdTest : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void fpSetUp() override {
    TracedTest::SetUp();
    // The recorders are given the addresses of fixture members, so every command built in a test
    // reports into the same m_log and m_geo.
    std::unique_ptr<IAmCreatable> recorder = std::make_unique<TrafoRecorder>(&m_log);
    m_env.factory()->registerObj(recorder, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> geo = std::make_unique<GeoRecorder>(&m_geo);
    m_env.factory()->registerObj(geo, ObjFactoryType::JOB_OBJECT);
  }
  void fpTearDown() override { TracedTest::TearDown(); }
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  // A command as the kinematics adds it: interfaces, then init.
  std::unique_ptr<TestKinCmd> makeCmd(PlcOpenCmdGroup group = PlcOpenCmdGroup::MOTION, bool recorder = false,
                                      bool geometry = false) {
    // The interfaces come first: without them isAllowed and prepare answer ERR_INVALID_POINTER.
    auto cmd = std::make_unique<TestKinCmd>(group);
    EXPECT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    // Pairs each flag with the factory id of its recorder. The job objects have to be added before
    // init, because the lists their jobs go into do not exist until then.
    for (const auto& [wanted, id] : {std::pair{recorder, TrafoRecorder::ID}, std::pair{geometry, GeoRecorder::ID}}) {
      if (!wanted) continue;
      IAmCreatable* created = nullptr;
      m_env.factory()->createObj(id, ObjFactoryType::JOB_OBJECT, created);
      cmd->addJob(dynamic_cast<job::IJobObject*>(created));
    }
    // EXPECT is used rather than ASSERT because a fatal assertion returns without a value, which a
    // function that returns a command cannot do.
    EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    return cmd;
  }

  // Declared first, so the job environment is set up before the kinematics double and torn down
  // after it.
  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
  std::vector<std::string> m_log;
  // Fresh for each test, since the fixture is rebuilt for each one; within a test the values stay
  // until they are set again.
  GeoRecord m_geo;
};

TEST(KinCmdNames, TypeNamesAndFactoryTable) {
  // The number indexes the names: 0 and 28 have the entry "undef", while 29 lies past them and
  // gives an empty string. The trace test further down uses 29 as the command without a name.
  EXPECT_STREQ(getKinCmdTypeName(0), "undef");
  EXPECT_STREQ(getKinCmdTypeName(1), "Dummy");
  EXPECT_STREQ(getKinCmdTypeName(14), "KinCmdGenericProxy");
  EXPECT_STREQ(getKinCmdTypeName(22), "KinCmdCircle2D_CCW");
  EXPECT_STREQ(getKinCmdTypeName(28), "undef");
  EXPECT_STREQ(getKinCmdTypeName(29), "");
  EXPECT_STREQ(coordSysToString(CoordSys::MCSF), "MCSF");
  // 10 is cast in as a value that names no system; the function answers with a text instead of
  // failing.
  EXPECT_STREQ(coordSysToString(static_cast<CoordSys>(10)), "Unknown coordinate system");
  // The function takes a plain integer, so the rows include the neighbours of the known range and
  // both ends of the 32-bit range, which all have to fall back to UNDEF.
  const struct {
    std::int32_t cos;
    const char* text;
  } targetCos[] = {{static_cast<std::int32_t>(CmdTargetCOS::UNDEF), "UNDEF"},
                   {static_cast<std::int32_t>(CmdTargetCOS::PCS), "PCS"},
                   {static_cast<std::int32_t>(CmdTargetCOS::WCS), "WCS"},
                   {static_cast<std::int32_t>(CmdTargetCOS::MCS), "MCS"},
                   {static_cast<std::int32_t>(CmdTargetCOS::ACS), "ACS"},
                   {static_cast<std::int32_t>(CmdTargetCOS::CCS), "CCS"},
                   {static_cast<std::int32_t>(CmdTargetCOS::TCS), "TCS"},
                   {7, "UNDEF"},
                   {-1, "UNDEF"},
                   {INT32_MIN, "UNDEF"},
                   {INT32_MAX, "UNDEF"}};
  for (const auto& k : targetCos) {
    EXPECT_STREQ(cmdTargetCosToString(k.cos), k.text) << k.cos;
  }
  EXPECT_STREQ(kinStateToString(3), "STOPPING");
  EXPECT_STREQ(kinStateToString(6), "");

  cmdtest::JobEnv env;
  KinCmdFactory* factory = CmdFactories::getInstance().getKinCmdFactory();
  ASSERT_NE(factory, nullptr);
  cmdtest::ObjectManagerDouble manager;
  // A row says whether an object manager is set while the factory is asked, and whether a command
  // comes back.
  struct Case {
    std::uint32_t type;
    bool withManager;
    bool built;
  };
  // Type 4 appears twice to show that the manager alone decides: refused without it, built with
  // it. Types 0, 14, 18, 26, 28 and 29 are refused even with a manager, and 1, 7 and 19 are built
  // without one.
  const Case cases[] = {{0, true, false},  {1, false, true},  {4, false, false}, {4, true, true},
                        {5, true, true},   {14, true, false}, {18, true, false}, {26, true, false},
                        {28, true, false}, {29, true, false}, {2, true, true},
                        // The path commands need the object manager as well.
                        {3, false, false},  {23, false, false}, {12, false, false}, {20, false, false},
                        {7, false, true},   {19, false, true}};
  for (const Case& c : cases) {
    // Set anew for each row, so a manager left by the row before cannot let a command through.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(c.withManager ? &manager : nullptr);
    IKinCmd* cmd = factory->createCommand(static_cast<KinCmdType>(c.type), true);
    EXPECT_EQ(cmd != nullptr, c.built) << "type " << c.type;
    if (cmd != nullptr) {
      EXPECT_EQ(static_cast<std::uint32_t>(cmd->getCmdType()), c.type);
      // Going to the general interface and back has to give the same pointer, and the axis view of
      // a kinematics command has to be null.
      EXPECT_EQ(cmd->toICmd()->toIKinCmd(), cmd);
      EXPECT_EQ(cmd->toICmd()->toIAxsCmd(), nullptr);
      EXPECT_STREQ(cmd->toICmd()->getCmdName(), getKinCmdTypeName(c.type));
      EXPECT_TRUE(cmd->toICmd()->isBuffered());
    }
    // Also reached with null when the factory refused the type.
    factory->deleteCommand(cmd);
  }
  // The dependency manager is a singleton that outlives this test, while the manager double is a
  // local; the pointer must be cleared before the double is destroyed.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

TEST_F(KinCmdTest, TransformationPairsRunTheirSections) {
  auto cmd = makeCmd(PlcOpenCmdGroup::MOTION, true);
  // The prefixes are the enum values that TrafoRecorder puts before the section name: 6 and 5 for
  // the first forward and backward lists, 9 and 8 for the second pair.
  const std::string F = "6:", B = "5:", F2 = "9:", B2 = "8:";
  struct Case {
    bool backward;
    CoordSys from;
    CoordSys to;
    std::uint32_t result;
    std::string first;  // first and last job that ran
    std::string last;
  };
  // Some pairs need two lists. PCS to WCS goes backward to TCP in list 5 and then forward from TCP
  // to WCS in list 9, so its first and last jobs carry different prefixes. WCS to PCS does the
  // reverse with lists 8 and 6.
  const Case cases[] = {
      {true, CoordSys::PCS, CoordSys::ACS, 0, B + "BWD_TRAFO_PCS_TO_TCP", B + "BWD_TRAFO_OUTPUT"},
      {true, CoordSys::PCS, CoordSys::WCS, 0, B + "BWD_TRAFO_PCS_TO_TCP", F2 + "FWD_TRAFO2_MCSF_TO_WCS"},
      {true, CoordSys::MCS, CoordSys::ACS, 0, B + "BWD_TRAFO_MCS_TO_ACS_ADD", B + "BWD_TRAFO_OUTPUT"},
      {true, CoordSys::CCS, CoordSys::WCS, 0, B2 + "BWD_TRAFO2_CCS_TO_WCS", B2 + "BWD_TRAFO2_CCS_TO_WCS"},
      {true, CoordSys::WCS, CoordSys::ACS, 0, B2 + "BWD_TRAFO2_WCS_TO_MCSF", B + "BWD_TRAFO_OUTPUT"},
      {false, CoordSys::ACS, CoordSys::PCS, 0, F + "FWD_TRAFO_ACS_TO_MCS", F + "FWD_TRAFO_OUTPUT"},
      {false, CoordSys::ACS, CoordSys::WCS, 0, F + "FWD_TRAFO_ACS_TO_MCS", F2 + "FWD_TRAFO2_MCSF_TO_WCS"},
      {false, CoordSys::WCS, CoordSys::CCS, 0, F2 + "FWD_TRAFO2_WCS_TO_CCS", F2 + "FWD_TRAFO2_OUTPUT"},
      {false, CoordSys::WCS, CoordSys::PCS, 0, B2 + "BWD_TRAFO2_WCS_TO_MCSF", F + "FWD_TRAFO_OUTPUT"},
      // Refused pairs: wrong order, systems without a section, both UNDEF.
      {true, CoordSys::ACS, CoordSys::PCS, 0xF0000016u, "", ""},
      {false, CoordSys::PCS, CoordSys::ACS, 0xF0000016u, "", ""},
      {false, CoordSys::TCP, CoordSys::PCS, 0xF0000016u, "", ""},
      {true, CoordSys::TCP, CoordSys::ACS, 0xF0000016u, "", ""},
      {true, CoordSys::UNDEF, CoordSys::UNDEF, 0xF0000016u, "", ""},
  };
  for (const Case& c : cases) {
    m_log.clear();
    KinPose in;
    in.pos.x() = 10.0;
    KinPose out;
    // A value no transformation here can produce; if it is still there after a refused pair, the
    // output was not written.
    out.pos.x() = -1.0;
    const std::uint32_t r = c.backward ? cmd->runBwdTrafoJobList(in, out, c.from, c.to)
                                       : cmd->runFwdTrafoJobList(in, out, c.from, c.to);
    const std::string name = std::string(c.backward ? "bwd " : "fwd ") + coordSysToString(c.from) + "->" +
                             coordSysToString(c.to);
    EXPECT_EQ(r, c.result) << name;
    if (c.result != 0) {
      // An empty log shows that the pair is refused before any job starts, not halfway through.
      EXPECT_TRUE(m_log.empty()) << name;
      EXPECT_EQ(out.pos.x(), -1.0) << name;
      continue;
    }
    // Has to be fatal: front and back of an empty vector are undefined.
    ASSERT_FALSE(m_log.empty()) << name;
    EXPECT_EQ(m_log.front(), c.first) << name;
    EXPECT_EQ(m_log.back(), c.last) << name;
    // Every job that ran moved the pose once; the result is the pose after the last.
    EXPECT_EQ(out.pos.x(), 10.0 + static_cast<double>(m_log.size())) << name;
  }
  // Equal systems copy the pose without running anything.
  m_log.clear();
  KinPose in;
  in.pos.y() = 3.0;
  KinPose out;
  // The copy is seen in y, a coordinate the recorder never changes, and the empty log rules out
  // that a job ran.
  EXPECT_EQ(cmd->runBwdTrafoJobList(in, out, CoordSys::MCS, CoordSys::MCS), 0u);
  EXPECT_EQ(out.pos.y(), 3.0);
  EXPECT_TRUE(m_log.empty());
}

// The geometry list runs whole, afresh each time, with the length stored
// in the command's own datum before its jobs run; a failure is traced and
// its result returned.
TEST_F(KinCmdTest, TheGeometryListRunsWithTheStoredLength) {
  auto cmd = makeCmd(PlcOpenCmdGroup::MOTION, false, true);
  // Ties the record to this command's datum, so the job reads the very value that
  // runGeometryJobList stores.
  m_geo.length = &cmd->m_geometryInputLength;
  IKinCmd& itf = *cmd;
  EXPECT_EQ(itf.runGeometryJobList(1.5), job::JOB_OK);
  // A different length from the first run, so 2.5 in the record cannot be left over from it.
  EXPECT_EQ(itf.runGeometryJobList(2.5), job::JOB_OK);
  EXPECT_EQ(m_geo.runs, 2) << "each run starts the list again";
  EXPECT_EQ(m_geo.lengthSeen, 2.5);
  EXPECT_FALSE(m_trace.contains("Running execution joblist failed"));
  m_geo.result = 0xF0000123u;
  EXPECT_EQ(itf.runGeometryJobList(4.0), 0xF0000123u);
  // The job saw 4.0 although it failed: the length is stored first, and the failure does not take
  // it back.
  EXPECT_EQ(m_geo.lengthSeen, 4.0);
  EXPECT_TRUE(m_trace.contains("Running execution joblist failed", movtest::ERR));
}

// The re-entrant geometry starts from the zero pose with the identity
// orientation; its pose is in ACS when the geometry list starts at the ACS
// path section, else in PCS, and goes forward to a smaller system and
// backward otherwise, equal systems taking it as it is.
TEST_F(KinCmdTest, TheReentrantGeometryIsTransformedIntoTheWantedSystem) {
  auto cmd = makeCmd(PlcOpenCmdGroup::MOTION, true, true);
  IKinCmd& itf = *cmd;
  struct Case {
    bool acs;
    CoordSys wanted;
    bool backward;
  };
  // The ACS rows have to stay last. All rows share one command, and once startGeometryInAcs has
  // been called its geometry list keeps that start.
  const Case cases[] = {{false, CoordSys::PCS, true},  {false, CoordSys::MCS, true}, {false, CoordSys::ACS, true},
                        {true, CoordSys::ACS, true},   {true, CoordSys::PCS, false}, {true, CoordSys::MCS, false}};
  for (const Case& k : cases) {
    if (k.acs) {
      ASSERT_EQ(cmd->startGeometryInAcs(), 0u);
    }
    const CoordSys geoCos = k.acs ? CoordSys::ACS : CoordSys::PCS;
    const std::string name = std::string(coordSysToString(geoCos)) + "->" + coordSysToString(k.wanted);
    // The expected pose comes from a direct transformation of x = 2.5, the same x that GeoRecorder
    // writes for length 2.5. Both ways must then end at the same x; for PCS to PCS that is 2.5
    // unchanged.
    KinPose expected;
    KinPose in;
    in.pos.x() = 2.5;
    const std::uint32_t direct = k.backward ? itf.runBwdTrafoJobList(in, expected, geoCos, k.wanted)
                                            : itf.runFwdTrafoJobList(in, expected, geoCos, k.wanted);
    ASSERT_EQ(direct, 0u) << name;
    // Reset for each row, so the 1.0 checked below must come from this row's run.
    m_geo.wSeen = -1.0;
    KinPose out;
    EXPECT_EQ(itf.runGeometryJobListReentrant(2.5, out, k.wanted), 0u) << name;
    // 1 is the w of the identity quaternion, so the job was handed a valid orientation and not a
    // zeroed one.
    EXPECT_EQ(m_geo.wSeen, 1.0) << name;
    EXPECT_EQ(out.pos.x(), expected.pos.x()) << name;
  }
  EXPECT_FALSE(m_trace.contains("(geometryReentrant"));
}

TEST_F(KinCmdTest, AReentrantGeometryFailureIsTracedWithItsStep) {
  auto cmd = makeCmd(PlcOpenCmdGroup::MOTION, true, true);
  IKinCmd& itf = *cmd;
  KinPose out;
  // TCP is no target of a backward transformation.
  EXPECT_EQ(itf.runGeometryJobListReentrant(1.0, out, CoordSys::TCP), 0xF0000016u);
  EXPECT_TRUE(m_trace.contains(" (geometryReentrant, bwdTrafo)", movtest::ERR));
  // Without this the transformation failure above would still be in the trace and the last check
  // of this test would fail.
  m_trace.clear();
  // Now the geometry job itself fails. Its code is returned as it is, and the trace names the
  // geometry step without the transformation.
  m_geo.result = 0xF0000123u;
  EXPECT_EQ(itf.runGeometryJobListReentrant(1.0, out, CoordSys::PCS), 0xF0000123u);
  EXPECT_TRUE(m_trace.contains(" (geometryReentrant)", movtest::ERR));
  EXPECT_FALSE(m_trace.contains("bwdTrafo"));
}

// The command's own job data: the three object reads under its name, the
// geometry input length published for the geometry list and, with no start
// pose in the command data, the command position for the next command.
// Without the object's data the reads fail with a message trace.
TEST_F(KinCmdTest, TheCommandRegistersItsObjectReadsAndItsOwnData) {
  // Never given any interfaces, so there is no object whose data could be read.
  TestKinCmd bare;
  EXPECT_EQ(bare.registerObjInterfaces(), ERR_JOB_REGISTER);
  EXPECT_TRUE(m_trace.contains("Job Input/Output registration failed", movtest::MSG));

  auto cmd = makeCmd();
  // The concrete handler is needed because the test looks at its list of readers and its map of
  // publishers.
  auto* handler = dynamic_cast<job::JobDataHandler*>(cmd->getJobDataHandler());
  ASSERT_NE(handler, nullptr);
  int objectReads = 0;
  // Other readers may be registered as well; the ones entered under this method's name are counted
  // and must all belong to the object data section.
  for (const auto& r : handler->getReaders()) {
    if (std::string(r.reader) == "KinCmd::registerObjInterfaces") {
      EXPECT_EQ(r.readerSectId, job::SectionNameList::g_objData.id);
      ++objectReads;
    }
  }
  EXPECT_EQ(objectReads, 3);
  struct Published {
    std::uint64_t id;
    unsigned int section;
    const char* publisher;
  };
  const Published published[] = {
      {job::GeometryInputLengthDatum::getMyID(), job::SectionNameList::g_geometryInput.id,
       "KinCmd::runGeometryJobList()"},
      {job::CmdKinPositionDatum::getMyID(), job::SectionNameList::g_setCmdEndPosACS.id, "KinCmd::prepare()"},
  };
  // The map leads from a datum's id to its entries, keyed by section. Exactly one entry means one
  // publisher in one section, so a reader cannot pick up a second source. The count is asserted
  // first because at() throws for an unknown id.
  for (const Published& k : published) {
    ASSERT_EQ(handler->getMap().count(k.id), 1u) << k.publisher;
    const auto& entries = handler->getMap().at(k.id);
    ASSERT_EQ(entries.size(), 1u) << k.publisher;
    EXPECT_EQ(entries.begin()->first.sectId, k.section) << k.publisher;
    EXPECT_STREQ(entries.begin()->second.publisher, k.publisher);
  }
}

TEST_F(KinCmdTest, StateMachineAcceptsOrRefusesEachGroup) {
  using G = PlcOpenCmdGroup;
  struct Case {
    std::int32_t state;
    G group;
    bool accepted;
  };
  // State 0 takes nothing but ENABLE, state 1 takes all three groups, state 2 takes MOTION alone,
  // and states 4 and 5 refuse every group listed for them.
  const Case cases[] = {
      {0, G::MOTION, false}, {0, G::ENABLE, true},  {0, G::DISABLE, false},
      {1, G::MOTION, true},  {1, G::ENABLE, true},  {1, G::DISABLE, true},
      {2, G::MOTION, true},  {2, G::ENABLE, false}, {2, G::DISABLE, false},
      {4, G::MOTION, false}, {4, G::ENABLE, false}, {4, G::DISABLE, false},
      {5, G::MOTION, false}, {5, G::ENABLE, false},
  };
  for (const Case& c : cases) {
    auto cmd = makeCmd(c.group);
    // Needed in every row, since the end of the row before leaves the kinematics in state 4.
    m_kin.setKinState(c.state);
    // The diagnosis belongs to the shared kinematics double; cleared here, the codes checked below
    // can only come from this row.
    m_kin.m_dia.clear();
    const std::string name = std::string(kinStateToString(c.state)) + " group " +
                             std::to_string(static_cast<int>(c.group));
    // isAllowed is asked without a frame; the same verdict has to come again from preExecute once
    // the command has one.
    EXPECT_EQ(cmd->isAllowed(), c.accepted ? STS_OK : ERR_INVALID_KIN_STATE) << name;
    if (!c.accepted) {
      EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2011u) << name;
      EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C570100u) << name;
      EXPECT_NE(m_kin.m_dia.getDescription().find(std::string("kinState: ") + kinStateToString(c.state)),
                std::string::npos)
          << m_kin.m_dia.getDescription();
    }
    // Starting the command asks the same machine and takes its event.
    FrameDouble frame(7, cmd.get());
    cmd->setFrame(&frame);
    frame.forceState(CmdState::PREPARED);
    EXPECT_EQ(cmd->preExecute(), c.accepted ? STS_OK : ERR_INVALID_KIN_STATE) << name;
    // Once active, the machine is not asked again.
    frame.forceState(CmdState::ACTIVE);
    // State 4 refuses every group above, so STS_OK from the next call can only mean that the
    // machine was not consulted.
    m_kin.setKinState(4);
    EXPECT_EQ(cmd->preExecute(), STS_OK) << name;
    // The frame was created after the command and is destroyed before it, so the command has to
    // let go of it here.
    cmd->setFrame(nullptr);
  }
}

TEST_F(KinCmdTest, PrepareFixesTheStartPoseFromTheOlderCommandOrTheKinematics) {
  // The set-point reaches the pose by index: elements 0 and 2 must turn up in addAxes 0 and 2.
  std::array<double, 16> ipo{};
  ipo[0] = 1.5;
  ipo[2] = -2.0;
  m_kin.setIpoPos(ipo);
  auto older = makeCmd();
  auto cmd = makeCmd();
  FrameDouble olderFrame(1, older.get());
  FrameDouble frame(2, cmd.get());
  older->setFrame(&olderFrame);
  cmd->setFrame(&frame);
  frame.forceState(CmdState::INBUFFER);
  // No older neighbour, no active command: the interpolated position.
  EXPECT_NE(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_POINTER);
  EXPECT_EQ(cmd->startPose().addAxes[0], 1.5);
  EXPECT_EQ(cmd->startPose().addAxes[2], -2.0);
  // The command moves nothing, so its own command position equals its start pose. This is the
  // value a younger command starts from.
  EXPECT_EQ(cmd->getCmdPositionDatum().get().addAxes[0], 1.5);

  // The older neighbour's command position wins.
  olderFrame.forceState(CmdState::INBUFFER);
  // The older command is prepared at 7 and the set-point then moves on to 9. The two values tell
  // the sources apart: 7 means the older command was used, 9 would mean the set-point.
  ipo[0] = 7.0;
  m_kin.setIpoPos(ipo);
  ASSERT_NE(older->prepare(CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_POINTER);
  ipo[0] = 9.0;
  m_kin.setIpoPos(ipo);
  // Next leads to the older frame, the neighbour whose command position prepare looks for first.
  frame.setNext(&olderFrame);
  // Put back into the buffer so that the command can be prepared a second time; the same is done
  // before the third run.
  frame.forceState(CmdState::INBUFFER);
  cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION);
  EXPECT_EQ(cmd->startPose().addAxes[0], 7.0);

  // The older command has left the buffer for execution: without a
  // neighbour the running command's position still wins over the set-point.
  frame.setNext(nullptr);
  // The order of sources is therefore older neighbour, then active command, then set-point.
  m_kin.active = &olderFrame;
  frame.forceState(CmdState::INBUFFER);
  cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION);
  EXPECT_EQ(cmd->startPose().addAxes[0], 7.0);
  // olderFrame is a local of this test, so the kinematics must not keep pointing at it.
  m_kin.active = nullptr;
  cmd->setFrame(nullptr);
  older->setFrame(nullptr);
}

TEST_F(KinCmdTest, WithoutObjectPrepareNamesTheMissingLink) {
  // registerInterfaceOutputs is left out on purpose, so the object pointer stays null. prepare has
  // to notice this and name the pointer in the trace.
  TestKinCmd cmd;
  FrameDouble frame(1, &cmd);
  cmd.setFrame(&frame);
  frame.forceState(CmdState::INBUFFER);
  EXPECT_EQ(cmd.prepare(CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_POINTER);
  EXPECT_TRUE(m_trace.contains("m_iObjPtr"));
  cmd.setFrame(nullptr);
}

// Every operation of the command interface reaches the command itself:
// whoever holds only the interface (the kernel, the job objects) gets the
// command's own answers.
TEST_F(KinCmdTest, FlagsCopyAndListsBeforeInit) {
  TestKinCmd cmd;
  IKinCmd& itf = cmd;
  const IKinCmd& constItf = cmd;
  EXPECT_EQ(itf.toICmd(), static_cast<ICmd*>(&cmd));
  EXPECT_EQ(constItf.toICmd(), static_cast<const ICmd*>(&cmd));
  // The lists are created in init; before that each run request answers 0xF0000008 instead of
  // running.
  EXPECT_EQ(itf.runInsertCmdInitJobList(), 0xF0000008u);
  EXPECT_EQ(itf.getGeometryJobListStart(), 0u);
  itf.setCmdFlag(CmdFlag::FLAG_0, true);
  // Only FLAG_0 is kept. Setting the flag with value 1 has no effect, and reading it gives false.
  itf.setCmdFlag(static_cast<CmdFlag>(1), true);
  EXPECT_TRUE(itf.getCmdFlag(CmdFlag::FLAG_0));
  EXPECT_FALSE(itf.getCmdFlag(static_cast<CmdFlag>(1)));
  // Deliberately neither null nor a real object, and never dereferenced: the check below can see
  // that the refused copy wrote null into it.
  IKinCmd* copy = reinterpret_cast<IKinCmd*>(0x1);
  EXPECT_EQ(itf.createCopyWithCmdData(copy), ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(copy, nullptr);
  // Three different numbers, so fields swapped on the way in or out would show.
  COSChangeCounter counter{3, 2, 1};
  itf.setCOSChangeCounter(counter);
  EXPECT_EQ(itf.getCOSChangeCounter().all, 3u);
  EXPECT_EQ(itf.getCOSChangeCounter().mcs, 1u);
}

// Before its interfaces and lists exist, a command answers with a result
// instead of reaching through the missing pointers.
TEST_F(KinCmdTest, WithoutInterfacesOrListsNothingIsDereferenced) {
  TestKinCmd cmd;
  FrameDouble frame(3, &cmd);
  cmd.setFrame(&frame);
  // PREPARED is a state from which preExecute asks the state machine, so the call does reach the
  // check for the interfaces.
  frame.forceState(CmdState::PREPARED);
  EXPECT_EQ(cmd.isAllowed(), ERR_INVALID_POINTER);
  EXPECT_EQ(cmd.preExecute(), ERR_INVALID_POINTER);
  IKinCmd& itf = cmd;
  // Two kinds of gap have two answers: absent interfaces give ERR_INVALID_POINTER, absent lists
  // give 0xF0000008.
  EXPECT_EQ(itf.runGeometryJobList(1.0), 0xF0000008u);
  KinPose pose;
  EXPECT_EQ(itf.runGeometryJobListReentrant(1.0, pose, CoordSys::PCS), 0xF0000008u);
  EXPECT_EQ(itf.runBwdTrafoJobList(pose, pose, CoordSys::PCS, CoordSys::ACS), 0xF0000008u);
  cmd.setFrame(nullptr);
}

TEST_F(KinCmdTest, InitWithoutReentrantListRefused) {
  cmdtest::JobEnv plain;  // only the plain job list
  TestKinCmd cmd;
  // With the interfaces in place, the refusal by init cannot be put down to them.
  ASSERT_EQ(m_kin.registerInterfaceOutputs(&cmd), STS_OK);
  EXPECT_EQ(cmd.init(dia::CmdSourceInfo{}), ERR_OBJ_FACTORY);
}

// Without an object factory the command has no job-data handler: the
// registration of its own data answers instead of reaching through it,
// and init fails before.
// A command built by name (an extension's) or by type, buffered or not:
// its traces begin with the command's name alone, and an axis name given
// to its trace is part of one message only.
class NamedKinCmd : public KinCmd {
 public:
  NamedKinCmd(KinCmdType type, bool buffered) : KinCmd(type, buffered) {}
  // A command built by name shows that name in its traces in place of the one looked up from a
  // type.
  NamedKinCmd(const std::string& name, bool buffered) : KinCmd(name, buffered) {}
  CmdResult execute() override { return STS_OK; }
  PlcOpenCmdGroup getPlcOpenCmdType() const override { return PlcOpenCmdGroup::MOTION; }
  using Cmd::getTrace;
};

TEST_F(KinCmdTest, TracesBeginWithTheCommandNameAloneAndAnAxisNameLastsOneMessage) {
  struct Case {
    const char* extension;  // null: built by type
    KinCmdType type;
    bool buffered;
    const char* prefix;
  };
  // The third row uses type 29, whose name is empty, so the line has to begin with the ID and no
  // stray separator. In the last row the type is not passed on, because the extension name selects
  // the other constructor.
  const Case cases[] = {
      {nullptr, KinCmdType::MOVE_ABS, true, "MoveAbs; ID=5"},
      {nullptr, KinCmdType::MOVE_DIRECT_REL, false, "MoveDirectRel; ID=5"},
      {nullptr, static_cast<KinCmdType>(29), true, "ID=5"},
      {"PathPlanner", KinCmdType::GENERIC_PROXY, false, "PathPlanner; ID=5"},
  };
  for (const Case& c : cases) {
    auto cmd = c.extension != nullptr ? std::make_unique<NamedKinCmd>(std::string(c.extension), c.buffered)
                                      : std::make_unique<NamedKinCmd>(c.type, c.buffered);
    const std::string name = std::string(c.prefix) + (c.buffered ? " (buffered)" : " (non-buffered)");
    FrameDouble frame(5, cmd.get());
    cmd->setFrame(&frame);
    frame.forceState(CmdState::INBUFFER);
    m_trace.clear();
    // Without an object the preparation traces the missing link.
    EXPECT_EQ(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_POINTER) << name;
    // Stays empty if no line names the pointer; the prefix check below then fails, so a silent
    // prepare is caught too.
    std::string line;
    for (const auto& l : m_trace.lines()) {
      if (l.text.find("m_iObjPtr") != std::string::npos) line = l.text;
    }
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // test for the beginning of the line. The separator is part of the pattern, so ID=5 does not
    // match a longer number.
    EXPECT_EQ(line.rfind(std::string(c.prefix) + "; ", 0), 0u) << name << ": " << line;
    EXPECT_EQ(line.find("buffered"), std::string::npos) << name << ": " << line;
    cmd->setFrame(nullptr);
    CmdTrace* trace = cmd->getTrace();
    trace->setAxsName("X1");
    // The first message uses the axis name up. The second, made from the same trace object with
    // the same result, must no longer contain it.
    EXPECT_NE(std::string(trace->createTraceMsg(STS_OK)).find("Axs=X1"), std::string::npos) << name;
    EXPECT_EQ(std::string(trace->createTraceMsg(STS_OK)).find("Axs=X1"), std::string::npos) << name;
  }
}

// The factory hands the buffered flag to the moves only; every other
// built-in class is built buffered. A generic extension command is refused
// with an error trace, the types without a class without one.
TEST_F(KinCmdTest, OnlyTheMovesTakeTheBufferedFlagAndTheProxyIsRefusedWithATrace) {
  KinCmdFactory* factory = CmdFactories::getInstance().getKinCmdFactory();
  ASSERT_NE(factory, nullptr);
  cmdtest::ObjectManagerDouble manager;
  // With a manager set, the commands that need one are built too, so a null below would have
  // another cause.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&manager);
  struct Case {
    std::uint32_t type;
    bool takesFlag;
  };
  // Together with the refused types listed further down, these rows cover each number from 0 to 29
  // once.
  const Case cases[] = {{1, false},  {2, true},   {3, true},   {4, false},  {5, false},  {6, false},
                        {7, false},  {8, false},  {9, false},  {10, false}, {11, false}, {12, true},
                        {13, true},  {15, true},  {16, true},  {17, false}, {19, false}, {20, false},
                        {21, false}, {22, false}, {23, true},  {24, true},  {25, true}};
  for (const Case& c : cases) {
    IKinCmd* cmd = factory->createCommand(static_cast<KinCmdType>(c.type), false);
    ASSERT_NE(cmd, nullptr) << "type " << c.type;
    // Every command is asked for as non-buffered. Type 2 takes the flag and reports false; type 1
    // ignores it and still reports true.
    EXPECT_EQ(cmd->toICmd()->isBuffered(), !c.takesFlag) << "type " << c.type;
    factory->deleteCommand(cmd);
  }
  const char* refusal = "Should not create a KIN_CMD_GENERIC_PROXY from the command factory!";
  for (std::uint32_t type : {0u, 14u, 18u, 26u, 27u, 28u, 29u}) {
    // Without clearing, the refusal traced for 14 would also be found for 18 and the types after
    // it.
    m_trace.clear();
    EXPECT_EQ(factory->createCommand(static_cast<KinCmdType>(type), true), nullptr) << "type " << type;
    EXPECT_EQ(m_trace.contains(refusal, movtest::ERR), type == 14u) << "type " << type;
  }
  // Deleting null has to be harmless, since callers pass on whatever createCommand gave them.
  factory->deleteCommand(nullptr);
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

// A start the state machine refuses: the error trace names the state only
// while the kinematics has no error of its own; the diagnosis always
// carries the text and the source of the command's frame.
TEST_F(KinCmdTest, ARefusedStartIsTracedOnlyWithoutAnErrorAndDiagnosedWithTheFramesSource) {
  for (const ErrLevel level : {ErrLevel::NONE, ErrLevel::LIGHT}) {
    auto cmd = makeCmd(PlcOpenCmdGroup::MOTION);
    m_kin.setKinState(4);
    // The result code and the diagnosis must be the same at both levels; what changes is whether
    // the error trace is written.
    m_kin.errLevel = level;
    m_kin.m_dia.clear();
    FrameDouble frame(8, cmd.get());
    // Given to the frame rather than to the command, so finding pick.py in the diagnosis shows
    // that the source was taken from the frame.
    frame.setSourceInfo(dia::CmdSourceType::SCRIPT, "pick.py", 12);
    cmd->setFrame(&frame);
    frame.forceState(CmdState::PREPARED);
    m_trace.clear();
    const std::string name = level == ErrLevel::NONE ? "no error" : "light error";
    EXPECT_EQ(cmd->preExecute(), ERR_INVALID_KIN_STATE) << name;
    EXPECT_EQ(m_trace.contains("MoveAbs; ID=8; Invalid KinState: ERRORSTOP", movtest::ERR), level == ErrLevel::NONE)
        << name;
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2011u) << name;
    EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C570100u) << name;
    EXPECT_EQ(m_kin.m_dia.getDescription(), "cmd: MoveAbs, kinState: ERRORSTOP") << name;
    EXPECT_NE(m_kin.m_dia.getCmdSrcString().find("pick.py"), std::string::npos) << m_kin.m_dia.getCmdSrcString();
    cmd->setFrame(nullptr);
  }
  m_kin.errLevel = ErrLevel::NONE;
}

// A plain TEST without the fixture, so no job environment is created and the command gets no
// job-data handler.
TEST(KinCmdWithoutFactory, RegistersNothingWithoutAHandler) {
  TestKinCmd cmd;
  ASSERT_EQ(cmd.getJobDataHandler(), nullptr);
  EXPECT_EQ(cmd.registerCmdSpecificJobData(), ERR_OBJ_FACTORY);
  EXPECT_EQ(cmd.init(dia::CmdSourceInfo{}), ERR_OBJ_FACTORY);
}

TEST(PathGeometryDummyTest, StandsStillAtItsPose) {
  KinPose pose;
  pose.pos = Eigen::Vector3d(1, 2, 3);
  pose.addAxes[5] = 4.0;
  PathGeometryDummy geo;
  KinPose out;
  EXPECT_EQ(geo.getGeoKinPoseEnd(out), 0u);
  EXPECT_EQ(out.pos, Eigen::Vector3d::Zero()) << "built at the zero pose";
  // Set apart from the identity because an all-zero quaternion describes no rotation; a caller
  // must set a pose before using the orientation.
  EXPECT_EQ(out.ori.coeffs(), Eigen::Vector4d::Zero()) << "the orientation is zero too, not the identity";
  for (double v : out.addAxes) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(geo.setGeoKinPoseStart(pose), 0u);
  // The parameter and its reference end make no difference: a geometry that stands still answers
  // with the pose it holds, even for 12.0 on a path of length 0.
  EXPECT_EQ(geo.getGeoKinPoseFromIpoParam(12.0, out, job::PATH_REF_END), 0u);
  EXPECT_EQ(out.pos, pose.pos);
  // A single derivative of order 1 is refused with a code, while the call for all derivatives
  // below succeeds with order 0, which asks for the pose alone.
  EXPECT_EQ(geo.getGeoDerivFromIpoParam(1.0, out, static_cast<job::DerivOrder>(1), job::PATH_REF_START),
            0xF0000019u);
  job::KinPoseAndDerivs all;
  EXPECT_EQ(geo.getGeoKinPoseDerivsAllFromIpoParam(0.0, all, static_cast<job::DerivOrder>(0), job::PATH_REF_START),
            0u);
  EXPECT_EQ(all.pose.addAxes[5], 4.0);
  double length = -1.0;
  EXPECT_EQ(geo.getGeoPathLength(length), 0u);
  EXPECT_EQ(length, 0.0);
  bool moves = true;
  EXPECT_EQ(geo.getFlagOriMove(moves), 0u);
  EXPECT_FALSE(moves);
  EXPECT_EQ(geo.getGeoOriPathType(), 2u);
  KinPose other;
  other.pos.x() = 9.0;
  // Start and end are one stored pose: setting the end to x = 9 changes what is read as the start.
  geo.setGeoKinPoseEnd(other);
  geo.getGeoKinPoseStart(out);
  EXPECT_EQ(out.pos.x(), 9.0);
}

// One failing job in one section of one transformation list.
class TrafoFailer : public job::JobObjectBase {
 public:
  // The list type and section choose the single place where the transformation breaks; the log is
  // the recorder's, so the failure appears in sequence with the other jobs.
  TrafoFailer(job::JobListTypes type, const job::IJobSection* section, std::vector<std::string>* log)
      : m_type(type), m_section(section), m_log(log) {}
  TrafoFailer* createNew() const override { return new TrafoFailer(m_type, m_section, m_log); }
  const char* getID() const override { return "test::TrafoFailer"; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    // For every other list the object adds nothing, so those lists run with the recorder's jobs
    // alone.
    if (type != m_type) return job::JOB_E_NO_JOBS_FOR_LIST;
    return list->addJob(
        [this](const job::JobListContext& context) -> job::JobResult {
          // Carries no list number, so it cannot be mistaken for a recorder entry.
          m_log->push_back("failed");
          // Spoils the working pose before failing. If the caller's pose were the working pose, or
          // were copied back after an error, it would show 100.
          static_cast<job::KinematicsPosDatum*>(context.inOut)->getRef().pos.x() = 100.0;
          return 0xF0000123u;
        },
        "failer", m_section->id);
  }

 private:
  job::JobListTypes m_type;
  const job::IJobSection* m_section;
  std::vector<std::string>* m_log;
};

// A failing transformation job stops the transformation: its result comes
// back, the jobs after it and the second list of a two-list pair do not
// run, the result pose is left alone and the failure is traced.
TEST_F(KinCmdTest, AFailingTransformationStopsWithItsResultAndATrace) {
  using B = job::BwdTrafoSectionNameList;
  using F = job::FwdTrafoSectionNameList;
  using F2 = job::FwdTrafo2SectionNameList;
  using B2 = job::BwdTrafo2SectionNameList;
  struct Case {
    const char* name;
    bool backward;
    CoordSys from;
    CoordSys to;
    job::JobListTypes failList;
    const job::IJobSection* failSection;
    std::string lastBefore;  // the recorder's job that ran last
  };
  // The failing sections sit in the middle, at the start and at the end of a list, and in either
  // list of a two-list pair, so each way of stopping is met.
  const Case cases[] = {
      {"bwd PCS->ACS in the middle", true, CoordSys::PCS, CoordSys::ACS, job::JOBLIST_BWD_TRAFO, &B::g_TCPtoMCS,
       "5:BWD_TRAFO_TCP_TO_MCS"},
      {"bwd PCS->WCS in the first list", true, CoordSys::PCS, CoordSys::WCS, job::JOBLIST_BWD_TRAFO, &B::g_PCStoTCP,
       "5:BWD_TRAFO_PCS_TO_TCP"},
      {"bwd PCS->WCS in the second list", true, CoordSys::PCS, CoordSys::WCS, job::JOBLIST_FWD_TRAFO2,
       &F2::g_TCPtoMCSF, "9:FWD_TRAFO2_TCP_TO_MCSF"},
      {"fwd WCS->PCS in the first list", false, CoordSys::WCS, CoordSys::PCS, job::JOBLIST_BWD_TRAFO2,
       &B2::g_WCStoMCSF, "8:BWD_TRAFO2_WCS_TO_MCSF"},
      {"fwd ACS->PCS in the last section", false, CoordSys::ACS, CoordSys::PCS, job::JOBLIST_FWD_TRAFO,
       &F::g_outputPCS, "6:FWD_TRAFO_OUTPUT"},
  };
  for (const Case& c : cases) {
    // Built by hand instead of with makeCmd, because the failer has to be added before init.
    auto cmd = std::make_unique<TestKinCmd>();
    ASSERT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    IAmCreatable* created = nullptr;
    m_env.factory()->createObj(TrafoRecorder::ID, ObjFactoryType::JOB_OBJECT, created);
    ASSERT_EQ(cmd->addJob(dynamic_cast<job::IJobObject*>(created)), STS_OK);
    // Added after the recorder, so within the shared section the recorder's job runs first. That
    // is why the entry before the failure names the failing section itself.
    ASSERT_EQ(cmd->addJob(new TrafoFailer(c.failList, c.failSection, &m_log)), STS_OK);
    ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK) << c.name;
    m_log.clear();
    m_trace.clear();
    KinPose in;
    in.pos.x() = 10.0;
    KinPose out;
    out.pos.x() = -1.0;
    const std::uint32_t r = c.backward ? cmd->runBwdTrafoJobList(in, out, c.from, c.to)
                                       : cmd->runFwdTrafoJobList(in, out, c.from, c.to);
    EXPECT_EQ(r, 0xF0000123u) << c.name;
    EXPECT_EQ(out.pos.x(), -1.0) << c.name;
    // Two entries are needed, since the check below reads the last but one; with fewer the index
    // would wrap around.
    ASSERT_GE(m_log.size(), 2u) << c.name;
    // Being last in the log shows that neither a later section nor the second list ran. For PCS to
    // WCS failing in list 5, no entry with the prefix 9 may follow.
    EXPECT_EQ(m_log.back(), "failed") << c.name;
    EXPECT_EQ(m_log[m_log.size() - 2], c.lastBefore) << c.name;
    EXPECT_TRUE(m_trace.contains("Running execution joblist failed", movtest::ERR)) << c.name;
  }
}

}  // namespace
