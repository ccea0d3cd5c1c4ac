/*
 * Runs straight paths through the safe zone job against boxes given per coordinate system and
 * compares return codes, diagnosis codes, texts and the recorded zone name. ZoneCommand wires a
 * job to test doubles, publishes the data and registers the job's inputs, so its ok flag has to be
 * asserted before its job is used. ZoneCmd supplies the transformation that carries a PCS line
 * into the system of a zone list. Control enters either through the preparation job list, which
 * reports violations in the diagnosis, or through checkLinePCS, which hands them back in its
 * output arguments. The last test calls the box test directly.
 */
#include "motion/core/job/geometry/job_obj_safe_zones.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

#include "kin_fixture.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using cmd::CoordSys;

// Every system below PCS is PCS shifted by -0.5 in X; in ACS the first three
// axis values are that position.
class ZoneCmd : public jobs_test::KinCmdDouble {
 public:
  ZoneCmd() : KinCmdDouble(2) {}
  // The target system matters for ACS only, where the shifted position is also written to the
  // first three axis values. A PCS line from X 0 to 1 therefore arrives as -0.5 to 0.5 in WCS, MCS
  // and ACS alike. A nonzero fail ends the call before out is written.
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, CoordSys, CoordSys to) override {
    if (fail != 0) return fail;
    out = in;
    out.pos.x() -= 0.5;
    if (to == CoordSys::ACS) {
      for (int i = 0; i < 3; ++i) out.addAxes[static_cast<std::size_t>(i)] = out.pos[i];
    }
    return 0;
  }
};

// Limits are lower bound, upper bound and active flag. Only X and Y are set here; the remaining
// limits keep the defaults of OptionSingleSafeZone.
OptionSingleSafeZone box(const char* name, std::int32_t type, double x0, double x1, double y0, double y1) {
  OptionSingleSafeZone z;
  z.name = name;
  z.type = type;
  z.limits[0] = {x0, x1, 1};
  z.limits[1] = {y0, y1, 1};
  return z;
}

// Members are destroyed in reverse order, so the job list and the job go before the handler, the
// geometry and the doubles they were wired to. Keep that order when adding members.
struct ZoneCommand {
  // 'command' stands in for the command the job reads, when given.
  ZoneCommand(const OptionSafeZones& zones, Eigen::Vector3d s, Eigen::Vector3d e, cmd::ICmd* command = nullptr) {
    // The line interface, pose info and both end poses are set before checkAndRecalcGeoData, so
    // that the recalculation sees the complete line.
    geometry.setGeoPosItf(&line);
    cmd::KinPoseInfo info;
    info.posCap = cmd::PosCap::POS_3D;
    info.coordSys = CoordSys::PCS;
    geometry.setKinPoseInfo(info);
    cmd::KinPose a;
    cmd::KinPose b;
    a.pos = s;
    b.pos = e;
    geometry.setGeoKinPoseStart(a);
    geometry.setGeoKinPoseEnd(b);
    geometry.checkAndRecalcGeoData();
    cmdPtr.set(command != nullptr ? command : &cmd);
    obj.set(&kin);
    geo.set(&geometry);
    OptSafeZonesJD opt(zones);
    // The chain stops at the first step that fails and leaves ok false. Data is published before
    // registerInputs, because the job looks its inputs up there. The option object lives only
    // until this constructor returns, while the check runs later.
    ok = job.setJobData(&opt) == 0u && publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "test", obj) == 0u &&
         publishJobData(h, SectionNameList::g_cmdData, "test", geo) == 0u &&
         publishJobData(h, SectionNameList::g_initPrep, "test", axsCfg) == 0u && job.registerOutputs(&h) == 0u &&
         job.registerInputs(&h) == 0u && job.addJobsToJoblist(&prep, JOBLIST_PREPARATION) == 0u;
  }
  std::string lastViolation() const {
    // The buffer starts zeroed, so the result is an empty string if no name is written into it.
    char name[64] = {};
    kin.data.getKinSafeAreaData()->getLastSafeZoneViolationName(name);
    return name;
  }
  jobs_test::KinDouble kin;
  ZoneCmd cmd;
  JobObjGeoLinearPos line;
  GeometryHandler geometry;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo;
  KinAxsCfgJD axsCfg;
  JobObjSafeZones job;
  JobList prep;
  bool ok{false};
};

class SafeZonesTest : public testing_support::FpCleanTest {};

TEST_F(SafeZonesTest, CheckLinesAgainstTheZoneLists) {
  struct Case {
    const char* name;
    OptionSafeZones zones;
    Eigen::Vector3d start, end;
    JobResult result;
    std::uint32_t detail;
    const char* textPrefix;
    const char* violated;
  };
  const Eigen::Vector3d s(0, 0, 0);
  const Eigen::Vector3d e(1, 0, 0);
  OptionSafeZones acsZone;
  acsZone.acsZones.push_back(box("J", 0, 0.4, 0.45, -1, 1));  // axis 0 at 0.4 is PCS X 0.9
  // The brace groups are the PCS, WCS, MCS and ACS lists in that order. In the partly covered
  // case, I1 and I2 together reach X 0.8 of a line ending at 1, so the text starts at 0.8, while
  // the recorded name is I1, the first zone of the list. The zone of unknown type lies far from
  // the line, so its type alone causes the refusal. The steps of 5e-7 and 2e-6 lie on either side
  // of the length tolerance.
  const Case cases[] = {
      {"through a safe zone in PCS", {{box("A", 0, 0.4, 0.6, -0.1, 0.1)}, {}, {}, {}}, s, e, 0xF0000004u, 0x0C550332u,
       "Safe zone: A", "A"},
      {"beside a safe zone", {{box("A", 0, 0.4, 0.6, 0.2, 0.3)}, {}, {}, {}}, s, e, 0u, 0u, "", ""},
      {"through a safe zone in WCS", {{}, {box("W", 0, -0.1, 0.1, -0.1, 0.1)}, {}, {}}, s, e, 0xF0000004u,
       0x0C550332u, "Safe zone: W", "W"},
      {"through a safe zone in MCS", {{}, {}, {box("M", 0, 0.2, 0.3, -0.1, 0.1)}, {}}, s, e, 0xF0000004u,
       0x0C550332u, "Safe zone: M", "M"},
      {"through a safe zone in ACS", acsZone, s, e, 0xF0000004u, 0x0C550332u, "Safe zone: J", "J"},
      {"inside an exclusive work area", {{box("B", 1, -1, 2, -1, 1)}, {}, {}, {}}, s, e, 0u, 0u, "", ""},
      {"leaving an exclusive work area", {{box("B", 1, -1, 0.5, -1, 1)}, {}, {}, {}}, s, e, 0xF0000004u, 0x0C550333u,
       "excl. working area: B", "B"},
      {"covered by inclusive work areas", {{box("I1", 2, -0.1, 0.5, -1, 1), box("I2", 2, 0.5, 1.1, -1, 1)}, {}, {}, {}},
       s, e, 0u, 0u, "", ""},
      {"partly outside the inclusive work areas",
       {{box("I1", 2, -0.1, 0.5, -1, 1), box("I2", 2, 0.5, 0.8, -1, 1)}, {}, {}, {}}, s, e, 0xF0000004u, 0x0C550331u,
       "uncovered path part (0.8", "I1"},
      {"a zone of unknown type", {{box("C", 3, 5, 6, 5, 6)}, {}, {}, {}}, s, e, 0xF0000016u, 0x0C550330u,
       "Safe zone: C, configured type: 3", ""},
      // A command whose only line has equal ends is not checked at all.
      {"standing inside a safe zone", {{box("P", 0, -0.1, 0.1, -0.1, 0.1)}, {}, {}, {}}, s, s, 0u, 0u, "", ""},
      {"standing outside the inclusive work areas", {{box("I", 2, 0.5, 1, -1, 1)}, {}, {}, {}}, s, s, 0u, 0u, "", ""},
      {"a step below the tolerance", {{box("P", 0, -0.1, 0.1, -0.1, 0.1)}, {}, {}, {}}, s,
       Eigen::Vector3d(5e-7, 0, 0), 0u, 0u, "", ""},
      {"a step beyond the tolerance", {{box("P", 0, -0.1, 0.1, -0.1, 0.1)}, {}, {}, {}}, s,
       Eigen::Vector3d(2e-6, 0, 0), 0xF0000004u, 0x0C550332u, "Safe zone: P", "P"},
      {"standing clear", {{box("P", 0, 0.5, 1, -1, 1)}, {}, {}, {}}, s, s, 0u, 0u, "", ""},
  };
  for (const auto& c : cases) {
    // A new setup for each case keeps the diagnosis and the last violation name of one case out of
    // the next.
    ZoneCommand k(c.zones, c.start, c.end);
    ASSERT_TRUE(k.ok) << c.name;
    EXPECT_EQ(k.prep.runAllJobs(), c.result) << c.name;
    EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    EXPECT_EQ(k.kin.diag.getMainDiagCode(), c.detail != 0 ? 0x090F2034u : 0u) << c.name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty prefix matches any text, which leaves the cases without a violation to the two
    // codes above.
    EXPECT_EQ(k.kin.diag.getDescription().rfind(c.textPrefix, 0), 0u) << c.name << ": " << k.kin.diag.getDescription();
    EXPECT_EQ(k.lastViolation(), c.violated) << c.name;
  }
}

TEST_F(SafeZonesTest, SingleLinesCheckedSilently) {
  OptionSafeZones zones;
  zones.wcsZones.push_back(box("W", 0, -0.1, 0.1, -0.1, 0.1));
  // The path of this setup has no length and the job list is never run: the lines to check come
  // from the arguments of checkLinePCS.
  ZoneCommand k(zones, Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, 0));
  ASSERT_TRUE(k.ok);
  std::uint32_t detail = 0;
  std::string zone;
  safe_zones::Uncovered uncovered;
  // The result is 1 for a violation, 0 for a free line and otherwise an error code cast to signed.
  // This line becomes X -0.5 to 0.5 in WCS and crosses the box around 0; the next one runs at Y 1,
  // beyond the limit 0.1, and must also clear the outputs left by this call.
  EXPECT_EQ(k.job.checkLinePCS(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), detail, zone, uncovered), 1);
  EXPECT_EQ(detail, 0x0C550332u);
  EXPECT_EQ(zone, "W");
  EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0u);  // silent
  EXPECT_EQ(k.job.checkLinePCS(Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 1, 0), detail, zone, uncovered), 0);
  EXPECT_EQ(detail, 0u);
  EXPECT_TRUE(zone.empty());
  // A chain that cannot carry the line into the zone's system: its code.
  k.cmd.fail = 0xF000001Du;
  EXPECT_EQ(k.job.checkLinePCS(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), detail, zone, uncovered),
            static_cast<std::int32_t>(0xF000001Du));
  // Only violations are silent: a failing transformation does leave a detailed code in the
  // diagnosis.
  EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0x0C5604A1u);
}

TEST_F(SafeZonesTest, OptionsRefusedAndNamed) {
  JobObjSafeZones job;
  EXPECT_EQ(job.getJobString(), "safeZones()");
  struct Case {
    const char* name;
    SafeZoneLimit limit;
    MotionResult result;
  };
  const Case cases[] = {
      {"inverted limits: the box is as given", {1.0, 0.0, 1}, 0u},
      {"NaN limit", {std::numeric_limits<double>::quiet_NaN(), 1.0, 1}, 0u},
      {"infinite limit", {-std::numeric_limits<double>::infinity(), 1.0, 1}, 0u},
      {"inverted but inactive", {1.0, 0.0, 0}, 0u},
  };
  for (const auto& c : cases) {
    OptionSafeZones zones;
    zones.pcsZones.push_back(box("A", 0, 0, 1, 0, 1));
    // Index 2 is the limit box() leaves alone, so each case varies this one entry of an otherwise
    // ordinary zone.
    zones.pcsZones[0].limits[2] = c.limit;
    zones.acsZones.push_back(box("B", 0, 0, 1, 0, 1));
    OptSafeZonesJD opt(zones);
    EXPECT_EQ(job.setJobData(&opt), c.result) << c.name;
  }
  // The same job took four option sets in the loop, yet each name appears once: setting data
  // replaces the earlier zones. Names of the PCS list come before those of the ACS list.
  EXPECT_EQ(job.getJobString(), "safeZones(A,B)");
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  EXPECT_EQ(job.setJobData(&wrong), 0xF0000016u);
  JobList list;
  // The two list types are refused with different codes; the preparation list used by ZoneCommand
  // is accepted.
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_EXECUTION), 0xF000000Fu);
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_PRE_EXECUTION), 0xF0000007u);
}

// Without a kinematics command to carry the lines into a zone list's
// system, or before the inputs were read, nothing is dereferenced: the
// check answers with the missing pointer's code.
class NotKinZoneCmd : public ZoneCmd {
 public:
  // Both overloads return null, so the command looks non-kinematic through const and non-const
  // access alike.
  cmd::kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return nullptr; }
};

TEST_F(SafeZonesTest, WithoutAKinematicsCommandTheCheckAnswersWithoutDereferencing) {
  OptionSafeZones zones;
  zones.wcsZones.push_back(box("W", 0, -0.1, 0.1, -0.1, 0.1));
  NotKinZoneCmd axisLike;
  ZoneCommand k(zones, Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), &axisLike);
  // Registration still succeeds with such a command; the missing interface shows only when a line
  // has to be transformed.
  ASSERT_TRUE(k.ok);
  EXPECT_EQ(k.prep.runAllJobs(), 0xF0000008u);
  std::uint32_t detail = 7;
  std::string zone = "before";
  safe_zones::Uncovered uncovered{0.25, 0.5};
  EXPECT_EQ(k.job.checkLinePCS(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), detail, zone, uncovered),
            static_cast<std::int32_t>(0xF0000008u));
  EXPECT_EQ(detail, 7u) << "outputs untouched on an error";
  EXPECT_EQ(zone, "before");

  // Inputs never read: no geometry and no command.
  JobObjSafeZones bare;
  OptSafeZonesJD opt(zones);
  ASSERT_EQ(bare.setJobData(&opt), 0u);
  // Called directly, since this job was never added to a job list.
  EXPECT_EQ(bare.initPathLinesJob(), 0xF0000008u);
  EXPECT_EQ(bare.checkLinePCS(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), detail, zone, uncovered),
            static_cast<std::int32_t>(0xF0000008u));
}

// A zone taken with a limit that is not a number still guards: the box
// tests count a line through it as entering.
TEST(SafeZoneLimits, ANaNLimitStillGuards) {
  safe_zones::AABox zone;
  for (int i = 0; i < 3; ++i) {
    zone.min[i] = -0.1;
    zone.max[i] = 0.1;
    zone.active[i] = true;
  }
  zone.min[0] = 0.4;
  zone.max[0] = 0.6;
  safe_zones::Line through;
  through.end[0] = 1.0;
  // The first call shows that the line enters the box with ordinary limits, false meaning entered.
  // The second must give the same answer with a NaN bound: every ordering comparison with NaN is
  // false, so such a bound must not be what rules the line out.
  EXPECT_FALSE(safe_zones::IntersectionAABox::checkSafeZone(zone, through, 1e-6));
  zone.min[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(safe_zones::IntersectionAABox::checkSafeZone(zone, through, 1e-6));
  // Ordering comparisons with NaN raise the invalid flag, which would otherwise stay set for tests
  // that run later in this process.
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
