// The circle elements' preparation jobs on the command's job data: the
// CHECK_GEO job reads circle data, plane and command type and reports on
// the kinematics; the SAFE_ZONE_MOD job replaces the command's first check
// line by the arc's chords.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "circle_fixture.h"
#include "kin_fixture.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/job_obj_active_plane.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using namespace circle_test;
class CircleJobsTest : public testing_support::FpCleanTest {};

// Successful cases must end with the arc's chords in the line list; refused ones must leave the
// list at its former size and put a diagnosis on the kinematics.
TEST_F(CircleJobsTest, TwoDimensionalCircleCheckedAndItsChordsReplaceTheFirstLine) {
  struct Case {
    const char* name;
    cmd::CmdCircleData data;
    std::array<std::uint8_t, 3> plane;
    bool withLines;
    std::size_t linesBefore;
    JobResult result;
    std::uint32_t detail;
    const char* text;
  };
  // The centre is the origin. From (0.1, 0, 0) to (0, 0.1, 0) counter-clockwise this gives a
  // quarter turn of radius 0.1; clockwise it would be three quarters.
  const cmd::CmdCircleData quarter = pairs({{0.0, CIRCLE_CP_X, 2}, {0.0, CIRCLE_CP_Y, 2}});
  const Case cases[] = {
      {"quarter turn", quarter, {0, 1, 2}, true, 2, 0u, 0u, ""},
      {"no line to replace", quarter, {0, 1, 2}, true, 0, 0u, 0u, ""},
      {"no lines published", quarter, {0, 1, 2}, false, 0, 0u, 0u, ""},
      {"fractional REV", pairs({{0.1, CIRCLE_RADIUS, 0}, {1.5, CIRCLE_REV, 0}}), {0, 1, 2}, true, 1, 0xF0000016u,
       0x0C5604B7u, "invalid value: 2.000000"},
      {"plane without second coordinate", quarter, {0, 255, 2}, true, 1, 0xF000001Cu, 0x0C5604B1u, ""},
  };
  for (const auto& c : cases) {
    CircleCommand k(KIN_CMD_CIRCLE_2D_CCW);
    k.circle.set(c.data);
    k.planeDouble.idx = c.plane;
    // Creates default lines as placeholders. The first stands for the command's own line, which
    // the job replaces; further ones must survive in front of the chords.
    k.lines.getRef().lines.resize(c.linesBefore);
    ASSERT_EQ(k.publish(c.withLines), 0u) << c.name;
    JobObjGeo2dCircularPos circle;
    ASSERT_EQ(circle.registerOutputs(&k.handler), 0u) << c.name;
    ASSERT_EQ(circle.registerInputs(&k.handler), 0u) << c.name;
    // The setting has already moved from GROUP_PAR_POS_LEADS to GROUP_PAR_COMBINED by registration
    // alone, before a job has run.
    EXPECT_EQ(k.group.get(), GROUP_PAR_COMBINED) << c.name;
    // Start and end as the geometry base sets them in GET_ABS_END_POS.
    circle.setGeoPosStart(Eigen::Vector3d(0.1, 0, 0));
    circle.setGeoPosEnd(Eigen::Vector3d(0, 0.1, 0));
    jobs_test::TraceCapture traces;
    JobList prep;
    ASSERT_EQ(circle.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
    EXPECT_EQ(prep.runAllJobs(), c.result) << c.name;
    EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    EXPECT_EQ(k.kin.diag.getDescription(), c.text) << c.name;
    // The check fails ahead of the safe-zone job, so the list keeps its size.
    if (c.detail != 0) {
      EXPECT_EQ(k.kin.diag.getMainDiagCode(), 0x090F201Fu) << c.name;
      EXPECT_EQ(k.lines.get().lines.size(), c.linesBefore) << c.name;
      continue;
    }
    const auto& lines = k.lines.get().lines;
    // Without published lines the preparation still succeeds, and the fixture's own list stays
    // empty.
    if (!c.withLines) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    // Chords of the arc (100 mm radius, quarter turn: 8 chords for a 1 mm
    // sagitta) after the lines that were not the command's first.
    const std::size_t kept = c.linesBefore > 0 ? c.linesBefore - 1 : 0;
    // With two lines before, one is kept and the chords start at index 1; with none or one before,
    // they start at index 0. More than one chord has to follow.
    ASSERT_GT(lines.size(), kept + 1) << c.name;
    EXPECT_NEAR((lines[kept].start.pos - Eigen::Vector3d(0.1, 0, 0)).norm(), 0.0, 1e-12) << c.name;
    EXPECT_NEAR((lines.back().end.pos - Eigen::Vector3d(0, 0.1, 0)).norm(), 0.0, 1e-12) << c.name;
    for (std::size_t i = kept + 1; i < lines.size(); ++i) {
      // Compared exactly, without a tolerance: each chord starts at the very point where the one
      // before it ends, leaving no gap in the checked path.
      EXPECT_EQ(lines[i].start.pos, lines[i - 1].end.pos) << c.name;
      EXPECT_EQ(lines[i].start.ori.w(), 1.0) << c.name;
    }
    // An empty list is traced as an error but does not fail the job: the result stays 0 and the
    // chords are added all the same.
    EXPECT_EQ(traces.count("Vector for safe zone lines is empty!"), c.linesBefore == 0 ? 1u : 0u) << c.name;
    if (const auto* empty = traces.find("Vector for safe zone lines is empty!")) {
      EXPECT_EQ(empty->mainCode, TRACE_ERROR_MAIN_CODE) << c.name;
      EXPECT_EQ(empty->file, "job_obj_geo_2d_circular_pos") << c.name;
    }
  }
}

// A check run on data it never got (no inputs registered) reads nothing
// through a null pointer: it fails as a null argument and sets no diagnosis.
TEST_F(CircleJobsTest, ACheckWithoutItsInputsFailsWithoutReadingThem) {
  JobObjGeo2dCircularPos circle;
  JobList prep;
  ASSERT_EQ(circle.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  EXPECT_EQ(prep.runAllJobs(), 0xF0000008u);
  // Starts at -1 so that the 0.0 checked below must have been written by the call. The failed
  // check leaves the path length at zero.
  double length = -1.0;
  ASSERT_EQ(circle.getGeoPosPathLength(length), 0u);
  EXPECT_EQ(length, 0.0);
}

// A list that notes each job's name and section as it is added.
class NotingList : public JobList {
 public:
  using JobList::addJob;
  // Notes name and section before passing the job on, so the list still works as a normal one. The
  // using declaration keeps the base's other addJob overloads visible, which this override would
  // otherwise hide.
  MotionResult addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) override {
    added.emplace_back(name, sectId);
    return JobList::addJob(std::move(job), name, sectId);
  }
  std::vector<std::pair<std::string, unsigned int>> added;
};

// Both circles: their ID, the answer for every list type, their two
// preparation jobs by name and section, and the data they publish and read
// by name, section and in order; a null handler or list is refused.
TEST_F(CircleJobsTest, BothCirclesRegisterTheirJobsAndDataByName) {
  struct Read {
    const char* reader;
    unsigned int section;
    bool writable;
  };
  struct Case {
    const char* id;
    std::uint32_t cmdType;
    std::vector<std::pair<std::string, unsigned int>> jobs;
    std::vector<Read> reads;
  };
  const unsigned int cmdData = SectionNameList::g_cmdData.id;
  const unsigned int objData = SectionNameList::g_objData.id;
  const unsigned int safeZone = SectionNameList::g_safeZoneMod.id;
  const char* r2 = "JobObjGeo2dCircularPos::initHelicalData";
  const char* r3 = "JobObjGeo3dCircularPos::getIntermediatePoint()";
  // The strings are compared character by character, including the missing parentheses in r2 and
  // the "SaveZones" of the readers beside the "SafeZones" of the jobs. The 2D circle has one read
  // more than the 3D one: the writable entry made in registerInputs().
  const Case cases[] = {
      {"motion::core::job::JobObjGeo2dCircularPos",
       KIN_CMD_CIRCLE_2D_CW,
       {{"JobObjGeo2dCircularPos::initHelicalData()", SectionNameList::g_checkGeo.id},
        {"JobObjGeo2dCircularPos::calcLinesForSafeZones()", safeZone}},
       {{r2, cmdData, false},
        {r2, cmdData, false},
        {r2, cmdData, false},
        {r2, objData, false},
        {"JobObjGeo2dCircularPos::registerInputs()", cmdData, true},
        {"JobObjGeo2dCircularPos::calcLinesForSaveZones()", safeZone, true}}},
      {"motion::core::job::JobObjGeo3dCircularPos",
       KIN_CMD_CIRCLE_3D,
       {{"JobObjGeo3dCircularPos::getIntermediatePoint()", SectionNameList::g_checkGeo.id},
        {"JobObjGeo3dCircularPos::calcLinesForSafeZones()", safeZone}},
       {{r3, cmdData, false},
        {r3, cmdData, false},
        {r3, cmdData, false},
        {r3, objData, false},
        {"JobObjGeo3dCircularPos::calcLinesForSaveZones()", safeZone, true}}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<JobObjectBase> made;
    if (c.cmdType == KIN_CMD_CIRCLE_3D) {
      // createNew() is called on a temporary, so the object under test has to be independent of
      // the one that made it. The unique_ptr takes ownership.
      made.reset(JobObjGeo3dCircularPos().createNew());
    } else {
      made.reset(JobObjGeo2dCircularPos().createNew());
    }
    ASSERT_NE(made, nullptr) << c.id;
    EXPECT_STREQ(made->getID(), c.id);
    EXPECT_FALSE(made->copyToInsertCmd()) << c.id;
    EXPECT_EQ(made->registerOutputs(nullptr), 0xF0000008u) << c.id;
    EXPECT_EQ(made->registerInputs(nullptr), 0xF0000008u) << c.id;
    EXPECT_EQ(made->addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u) << c.id;
    // 0 and 3 to 9 have no jobs; 1 and above 9 are no list of this job.
    const struct {
      std::uint32_t type;
      MotionResult result;
    } types[] = {{0, 0xF000000Fu}, {1, 0xF0000007u}, {3, 0xF000000Fu}, {9, 0xF000000Fu},
                 {10, 0xF0000007u}, {0xFFFFFFFFu, 0xF0000007u}};
    for (const auto& t : types) {
      // A fresh list per type, so an entry can come only from the call being checked; a refused
      // type must add nothing.
      NotingList none;
      EXPECT_EQ(made->addJobsToJoblist(&none, static_cast<JobListTypes>(t.type)), t.result) << c.id << " " << t.type;
      EXPECT_TRUE(none.added.empty()) << c.id << " " << t.type;
    }
    NotingList prep;
    ASSERT_EQ(made->addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u) << c.id;
    // Compares order as well as content: the geometry check has to be listed before the safe-zone
    // job that builds on its result.
    EXPECT_EQ(prep.added, c.jobs) << c.id;

    CircleCommand k(c.cmdType);
    // Published with lines, so that the safe-zone read at the end of the expected list finds its
    // datum.
    ASSERT_EQ(k.publish(true), 0u) << c.id;
    ASSERT_EQ(made->registerOutputs(&k.handler), 0u) << c.id;
    ASSERT_EQ(made->registerInputs(&k.handler), 0u) << c.id;
    const auto& readers = k.handler.getReaders();
    // Stops the test on a different count, since the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(readers.size(), c.reads.size()) << c.id;
    for (std::size_t i = 0; i < readers.size(); ++i) {
      EXPECT_STREQ(readers[i].reader, c.reads[i].reader) << c.id << " " << i;
      EXPECT_EQ(readers[i].readerSectId, c.reads[i].section) << c.id << " " << i;
      EXPECT_EQ(readers[i].forWriting, c.reads[i].writable) << c.id << " " << i;
    }
    // The published geometry is the object's own position face.
    const auto& published = k.handler.getMap().at(JobNamedType<IGeoPos*, IGeoPosPtr___t>::getMyID());
    ASSERT_EQ(published.size(), 1u) << c.id;
    const auto& entry = published.begin()->second;
    EXPECT_EQ(published.begin()->first.sectId, cmdData) << c.id;
    // Drops the namespace from the ID, so "motion::core::job::JobObjGeo2dCircularPos" becomes
    // "JobObjGeo2dCircularPos::registerOutputs()".
    const std::string publisher = std::string(c.id).substr(std::string("motion::core::job::").size()) +
                                  "::registerOutputs()";
    EXPECT_STREQ(entry.publisher, publisher.c_str());
    const auto* geo = containerCast<JobNamedType<IGeoPos*, IGeoPosPtr___t>>(entry.readOnly);
    ASSERT_NE(geo, nullptr) << c.id;
    // made is held as a JobObjectBase, so the cast is needed to reach the IGeoPos part of the same
    // object before the pointers can be compared.
    EXPECT_EQ(geo->get(), dynamic_cast<IGeoPos*>(made.get())) << c.id;
  }
}

// The radius is valid data, which leaves the command type as the reason for the refusal. The
// result code equals that of a missing plane coordinate, so the detail code has to tell the two
// apart.
TEST_F(CircleJobsTest, CommandTypeOtherThanTheTwoCirclesRefused) {
  CircleCommand k(2);  // MoveAbs
  k.circle.set(pairs({{0.1, CIRCLE_RADIUS, 0}}));
  ASSERT_EQ(k.publish(true), 0u);
  JobObjGeo2dCircularPos circle;
  ASSERT_EQ(circle.registerInputs(&k.handler), 0u);
  JobList prep;
  ASSERT_EQ(circle.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  EXPECT_EQ(prep.runAllJobs(), 0xF000001Cu);
  EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0x0C5604B2u);
}

// The same half circle is programmed in different coordinate systems and must give the same
// geometry. Failed transformations keep their result code, and an unreachable point gets a detail
// code of its own.
TEST_F(CircleJobsTest, IntermediatePointCarriedIntoProgramCoordinates) {
  struct Case {
    const char* name;
    cmd::kin::CmdTargetCOS cos;
    cmd::CmdResult trafo;
    JobResult result;
    std::uint32_t mainCode, detail;
  };
  const Case cases[] = {
      {"program coordinates", cmd::kin::CmdTargetCOS::PCS, 0, 0u, 0u, 0u},
      {"work coordinates", cmd::kin::CmdTargetCOS::WCS, 0, 0u, 0u, 0u},
      {"not reachable", cmd::kin::CmdTargetCOS::WCS, 0xF000001Du, 0xF000001Du, 0x090F201Eu, 0x0C5604A1u},
      {"other trafo failure", cmd::kin::CmdTargetCOS::MCS, 0xF0000004u, 0xF0000004u, 0x090F201Eu, 0x0C57010Eu},
  };
  for (const auto& c : cases) {
    CircleCommand k(KIN_CMD_CIRCLE_3D);
    k.cos.set(c.cos);
    const bool shifted = c.cos != cmd::kin::CmdTargetCOS::PCS;
    // Programmed in the target's system; the chain adds (1, 0, 0) into PCS.
    k.cmd.shift = Eigen::Vector3d(1, 0, 0);
    // A nonzero value makes the command double's transformation fail with that code; 0 lets it
    // succeed.
    k.cmd.fail = c.trafo;
    // In a shifted system x is given as -1, and -1 + 1 = 0. Each case that succeeds thus has the
    // intermediate point (0, 1, 0) in program coordinates.
    const double ipX = shifted ? -1.0 : 0.0;
    k.circle.set(pairs({{ipX, CIRCLE_IP_X, 0}, {1.0, CIRCLE_IP_Y, 0}, {0.0, CIRCLE_IP_Z, 0}}));
    k.lines.getRef().lines.resize(1);
    ASSERT_EQ(k.publish(true), 0u) << c.name;
    JobObjGeo3dCircularPos circle;
    ASSERT_EQ(circle.registerOutputs(&k.handler), 0u) << c.name;
    ASSERT_EQ(circle.registerInputs(&k.handler), 0u) << c.name;
    // Start and end are already in program coordinates; the intermediate point alone is carried
    // over. Together the three points lie on the unit circle around the origin.
    circle.setGeoPosStart(Eigen::Vector3d(1, 0, 0));
    circle.setGeoPosEnd(Eigen::Vector3d(-1, 0, 0));
    JobList prep;
    ASSERT_EQ(circle.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
    EXPECT_EQ(prep.runAllJobs(), c.result) << c.name;
    EXPECT_EQ(k.kin.diag.getMainDiagCode(), c.mainCode) << c.name;
    EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    if (c.result != 0u) {
      continue;
    }
    // One forward transformation when the systems differ, none when the point is already in
    // program coordinates.
    EXPECT_EQ(k.cmd.fwd, shifted ? 1 : 0) << c.name;
    Eigen::Vector3d centre;
    double r = 0.0;
    circle.getCenterPoint(centre);
    circle.getRadius(r);
    EXPECT_NEAR(centre.norm(), 0.0, 1e-9) << c.name;
    EXPECT_NEAR(r, 1.0, 1e-9) << c.name;
    // Half a turn through (0, 1, 0), as chords.
    const auto& lines = k.lines.get().lines;
    // The single placeholder line has been replaced by several chords.
    ASSERT_GT(lines.size(), 2u) << c.name;
    EXPECT_NEAR((lines.back().end.pos - Eigen::Vector3d(-1, 0, 0)).norm(), 0.0, 1e-9) << c.name;
    // The half turn through (0, 1, 0) stays at y >= 0. Chords of the other half, through (0, -1,
    // 0), would share both end points but have starts below zero.
    for (const auto& l : lines) EXPECT_GE(l.start.pos.y(), -1e-12) << c.name;
  }
}

}  // namespace
