#include "motion/core/job/misc/job_obj_feedgroup.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/dia/dia.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "kin_fixture.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

JobObjFeedGroup withOption(std::uint32_t fg) {
  JobObjFeedGroup f;
  OptFeedGroupJD opt(cmd::OptionFeedGroupT{static_cast<FeedGroup>(fg), false});
  EXPECT_EQ(f.setJobData(&opt), 0u);
  return f;
}

TEST(FeedGroup, WideningAndOverwriteSequences) {
  struct Step {
    enum { ADD, OVERWRITE } op;
    std::uint32_t arg;
    std::uint32_t effective;
    const char* text;
  };
  struct Case {
    std::uint32_t option;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {FG_XYZ,
       {{Step::ADD, SUBSET_ORI, FG_XYZ_O, "feedGroup(XYZ[XYZ_O])"},
        {Step::ADD, SUBSET_ADD_AXES, FG_XYZ_O_A, "feedGroup(XYZ[XYZ_O_A])"},
        {Step::ADD, SUBSET_POS, FG_XYZ_O_A, "feedGroup(XYZ[XYZ_O_A])"}}},
      {FG_XYZ_O,
       {{Step::OVERWRITE, FG_XYZ_O, FG_XYZ_O, "feedGroup(XYZ_O)"},
        {Step::OVERWRITE, FG_XYZ_A, FG_XYZ_A, "feedGroup(XYZ_O[XYZ_A])"},
        {Step::OVERWRITE, FG_XYZ_O, FG_XYZ_A, "feedGroup(XYZ_O[XYZ_A])"}}},
      {FG_XYZ_A,
       {{Step::ADD, SUBSET_ADD_AXES, FG_XYZ_A, "feedGroup(XYZ_A)"},
        {Step::ADD, static_cast<std::uint32_t>(7), FG_XYZ_A, "feedGroup(XYZ_A)"},
        {Step::ADD, SUBSET_ORI, FG_XYZ_O_A, "feedGroup(XYZ_A[XYZ_O_A])"}}},
  };
  for (const auto& c : cases) {
    JobObjFeedGroup f = withOption(c.option);
    for (const auto& s : c.steps) {
      const JobResult r = s.op == Step::ADD ? f.addToFeedGroup(static_cast<KinPoseSubset>(s.arg))
                                            : f.overwriteFeedGroup(static_cast<FeedGroup>(s.arg));
      EXPECT_EQ(r, 0u);
      bool ori = false, add = false;
      ASSERT_EQ(f.checkPartOfFeedGroup(ori, SUBSET_ORI), 0u);
      ASSERT_EQ(f.checkPartOfFeedGroup(add, SUBSET_ADD_AXES), 0u);
      EXPECT_EQ(ori, s.effective == FG_XYZ_O || s.effective == FG_XYZ_O_A) << s.text;
      EXPECT_EQ(add, s.effective == FG_XYZ_A || s.effective == FG_XYZ_O_A) << s.text;
      EXPECT_EQ(f.getJobString(), s.text);
    }
  }
}

TEST(FeedGroup, PartsStripAndMerge) {
  struct Case {
    std::uint32_t fg;
    bool ori, axes;
    Eigen::Vector4d oriCoeffs;  // x, y, z, w after stripping
    double axis0;
  };
  const Case cases[] = {
      {FG_XYZ, false, false, {1, 0, 0, 0}, 0.0},
      {FG_XYZ_O, true, false, {0.6, 0, 0, 0.8}, 0.0},
      {FG_XYZ_A, false, true, {1, 0, 0, 0}, 4.0},
      {FG_XYZ_O_A, true, true, {0.6, 0, 0, 0.8}, 4.0},
  };
  for (const auto& c : cases) {
    JobObjFeedGroup f = withOption(c.fg);
    bool part = false;
    ASSERT_EQ(f.checkPartOfFeedGroup(part, SUBSET_POS), 0u);
    EXPECT_TRUE(part);
    ASSERT_EQ(f.checkPartOfFeedGroup(part, SUBSET_ORI), 0u);
    EXPECT_EQ(part, c.ori);
    ASSERT_EQ(f.checkPartOfFeedGroup(part, SUBSET_ADD_AXES), 0u);
    EXPECT_EQ(part, c.axes);
    cmd::KinPose p;
    p.pos = Eigen::Vector3d(1, 2, 3);
    p.ori = Eigen::Quaterniond(0.8, 0.6, 0.0, 0.0);
    p.addAxes[0] = 4.0;
    ASSERT_EQ(f.stripKinPose(p), 0u);
    EXPECT_EQ(p.pos, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(p.ori.coeffs(), c.oriCoeffs);
    EXPECT_EQ(p.addAxes[0], c.axis0);
    cmd::KinPoseInfo info;
    info.posCap = cmd::PosCap::POS_3D;
    info.oriCap = cmd::OriCap::ORI_3D;
    info.axisInfo[0] = cmd::AxisInfo::LIN_AXIS;
    ASSERT_EQ(f.mergeFeedGroupToKinPoseInfo(info), 0u);
    EXPECT_EQ(info.posCap, cmd::PosCap::POS_3D);
    EXPECT_EQ(info.oriCap == cmd::OriCap::ORI_3D, c.ori);
    EXPECT_EQ(info.axisInfo[0] == cmd::AxisInfo::LIN_AXIS, c.axes);
  }
  bool part = true;
  JobObjFeedGroup f = withOption(FG_XYZ);
  EXPECT_EQ(f.checkPartOfFeedGroup(part, static_cast<KinPoseSubset>(9)), 0xF0000016u);
  EXPECT_FALSE(part);
  // A group beyond 3 that slipped through: refused where it matters, position only elsewhere.
  JobObjFeedGroup bad = withOption(7);
  cmd::KinPose p;
  p.addAxes[1] = 2.0;
  EXPECT_EQ(bad.stripKinPose(p), 0xF0000004u);
  EXPECT_EQ(p.addAxes[1], 2.0);
  EXPECT_EQ(bad.addToFeedGroup(SUBSET_ORI), 0xF0000004u);
  EXPECT_EQ(bad.checkPartOfFeedGroup(part, SUBSET_ORI), 0u);
  EXPECT_FALSE(part);
}

TEST(FeedGroup, OptionChecksAndDefaults) {
  JobObjFeedGroup f;
  EXPECT_EQ(f.setJobData(nullptr), 0xF0000016u);
  NamedType<double, cmd::OptFeedGroup___t> wrong(1.0);
  EXPECT_EQ(f.setJobData(&wrong), 0xF0000016u);
  dia::Dia d;
  OptFeedGroupJD four(cmd::OptionFeedGroupT{static_cast<FeedGroup>(4), false});
  EXPECT_EQ(f.checkParameter(&four, &d), 0xF0000016u);
  std::uint32_t mainCode = 0, detail = 0;
  std::string name, uri, description;
  dia::CmdSourceInfoInternal src;
  d.getDiagInfo(mainCode, detail, name, uri, src, description);
  EXPECT_EQ(mainCode, 0x090F2030u);
  EXPECT_EQ(detail, 0x0C5701B1u);
  EXPECT_EQ(description, "Invalid feedGroup! Found: FeedGroup undef.");
  OptFeedGroupJD three(cmd::OptionFeedGroupT{FG_XYZ_O_A, false});
  EXPECT_EQ(f.checkParameter(&three, &d), 0u);
  EXPECT_FALSE(f.getFlagExtendedFG());
  EXPECT_EQ(f.getFactorExtendedFG(), 1.0);
  JobList list;
  EXPECT_EQ(f.addJobsToJoblist(&list, JOBLIST_PREPARATION), 0xF000000Fu);
  EXPECT_EQ(f.addJobsToJoblist(&list, static_cast<JobListTypes>(10)), 0xF0000007u);
  EXPECT_EQ(f.getJobData()->getID(), OptFeedGroupJD::getMyID());
}

// The command library hands in the option's record under the job's data id;
// the job reads every container of that record, and refuses a class that only
// claims the id.
TEST(FeedGroup, CommandRecordIsReadAsItsOwnType) {
  static_assert(std::is_same_v<cmd::OptFeedGroupDatum, OptFeedGroupJD>, "the kernel writes the job's own type");
  struct Case {
    std::uint32_t group;
    std::uint32_t setResult;
    std::uint32_t checkResult;
    const char* text;
  };
  const Case cases[] = {
      {0, 0u, 0u, "feedGroup(XYZ)"},
      {1, 0u, 0u, "feedGroup(XYZ_O)"},
      {3, 0u, 0u, "feedGroup(XYZ_O_A)"},
      {4, 0u, 0xF0000016u, "feedGroup(undef)"},
      // A signed enumeration: a negative group passes the check.
      {0xFFFFFFFFu, 0u, 0u, "feedGroup(undef)"},
  };
  for (const auto& c : cases) {
    JobObjFeedGroup f;
    const cmd::OptFeedGroupDatum datum(cmd::OptionFeedGroupT{static_cast<FeedGroup>(c.group), false});
    EXPECT_EQ(f.setJobData(&datum), c.setResult) << c.group;
    EXPECT_EQ(f.checkParameter(&datum, nullptr), c.checkResult) << c.group;
    EXPECT_EQ(f.getJobString(), c.text) << c.group;
  }
  JobObjFeedGroup f;
  const NamedType<cmd::OptionFeedGroupT, cmd::OptFeedGroup___t> plain(cmd::OptionFeedGroupT{FG_XYZ_A, false});
  ASSERT_EQ(plain.getID(), OptFeedGroupJD::getMyID());
  EXPECT_EQ(f.setJobData(&plain), 0u);
  EXPECT_EQ(f.checkParameter(&plain, nullptr), 0u);
  EXPECT_EQ(f.getJobString(), "feedGroup(XYZ_A)");
  // Another class under the option's id holds no option record: not read.
  struct Impostor : IContainer {
    DataID getID() const override { return OptFeedGroupJD::getMyID(); }
    double value{3.0};
  } impostor;
  EXPECT_EQ(f.setJobData(&impostor), 0xF0000016u);
  EXPECT_EQ(f.checkParameter(&impostor, nullptr), 0xF0000016u);
  EXPECT_EQ(f.getJobString(), "feedGroup(XYZ_A)") << "the option read before stays";
}

}  // namespace

namespace fg_registration {

using namespace motion::core;
using namespace motion::core::job;

// The kinematics whose configured feed group a defaulted option takes.
struct Kin : jobs_test::KinDouble {};

// A motion object that is no kinematics.
struct NoKin : Kin {
  IObjKin* toIObjKin() override { return nullptr; }
};

// A kinematics without a configuration.
struct NoCfg : Kin {
  cfg::IKinCfg* getKinCfg() override { return nullptr; }
};

// The pointer is published in the command data under the job's own name and
// points at the object as its feed-group interface; the option's defaulted
// group is replaced by the configured one, and a motion object that gives
// no configuration leaves the option's.
TEST(FeedGroup, RegistrationPublishesItselfAndTakesTheConfiguredGroup) {
  JobObjFeedGroup none;
  EXPECT_EQ(none.registerOutputs(nullptr), 0xF0000008u);
  EXPECT_EQ(none.registerInputs(nullptr), 0xF0000008u);

  struct Case {
    const char* what;
    Kin* object;
    bool isDefault;
    const char* text;
  };
  Kin kin;
  NoKin noKin;
  NoCfg noCfg;
  ASSERT_TRUE(kin.cfg.setFeedGroup(FG_XYZ_O_A));
  const Case cases[] = {
      {"default: the configuration's", &kin, true, "feedGroup(XYZ_O_A)"},
      {"not default: the option's", &kin, false, "feedGroup(XYZ_A)"},
      {"no kinematics", &noKin, true, "feedGroup(XYZ_A)"},
      {"no configuration", &noCfg, true, "feedGroup(XYZ_A)"},
      {"no object", nullptr, true, "feedGroup(XYZ_A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobDataHandler h;
    NamedType<IObj*, IObjPtr___t> obj(c.object);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "t", obj), 0u);
    JobObjFeedGroup f;
    const OptFeedGroupJD opt(cmd::OptionFeedGroupT{FG_XYZ_A, c.isDefault});
    ASSERT_EQ(f.setJobData(&opt), 0u);
    ASSERT_EQ(f.registerOutputs(&h), 0u);
    ASSERT_EQ(f.registerInputs(&h), 0u);
    EXPECT_EQ(f.getJobString(), c.text);

    const auto& byId = h.getMap();
    const auto it = byId.find(NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>::getMyID());
    ASSERT_NE(it, byId.end());
    ASSERT_EQ(it->second.size(), 1u);
    EXPECT_EQ(it->second.begin()->first.sectId, SectionNameList::g_cmdData.id);
    EXPECT_STREQ(it->second.begin()->second.publisher, "JobObjFeedGroup::registerOutputs()");
    const auto* ptr = dynamic_cast<const NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>*>(
        it->second.begin()->second.readOnly);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(ptr->get(), static_cast<IJobObjFeedGroup*>(&f));

    ASSERT_EQ(h.getReaders().size(), 1u);
    EXPECT_STREQ(h.getReaders()[0].reader, "JobObjFeedGroup::registerInputs()");
    EXPECT_EQ(h.getReaders()[0].readerSectId, SectionNameList::g_objData.id);
    EXPECT_EQ(h.getReaders()[0].container, &obj);
  }
  // Without a motion object to read, the read's failure is the answer.
  JobDataHandler empty;
  JobObjFeedGroup f;
  EXPECT_TRUE(isMotionFailure(f.registerInputs(&empty)));
}

// Each refusal's trace: its text and values, error level, this job's file
// and nothing for the calls that succeed.
TEST(FeedGroup, RefusalsAreTracedAtErrorLevel) {
  const std::uint32_t expected = static_cast<std::uint32_t>(OptFeedGroupJD::getMyID());
  NamedType<double, cmd::OptFeedGroup___t> wrong(1.0);
  const std::uint32_t found = static_cast<std::uint32_t>(wrong.getID());
  const std::string wrongText =
      "Invalid parameter type! Found " + std::to_string(found) + ", expected " + std::to_string(expected) + ".";
  const std::string nullText = "Invalid parameter type! Found 0, expected " + std::to_string(expected) + ".";
  struct Case {
    const char* what;
    std::function<std::uint32_t()> call;
    std::uint32_t result;
    std::string trace;  // empty: none
    const char* function;
  };
  JobObjFeedGroup ok = withOption(FG_XYZ);
  JobObjFeedGroup bad = withOption(9);
  const OptFeedGroupJD four(cmd::OptionFeedGroupT{static_cast<FeedGroup>(4), false});
  cmd::KinPose pose;
  bool part = false;
  const Case cases[] = {
      {"setJobData without data", [&] { return ok.setJobData(nullptr); }, 0xF0000016u, nullText, "setJobData"},
      {"setJobData of another record", [&] { return ok.setJobData(&wrong); }, 0xF0000016u, wrongText, "setJobData"},
      {"checkParameter without data", [&] { return ok.checkParameter(nullptr, nullptr); }, 0xF0000016u, nullText,
       "checkParameter"},
      {"checkParameter of another record", [&] { return ok.checkParameter(&wrong, nullptr); }, 0xF0000016u,
       wrongText, "checkParameter"},
      {"checkParameter of group 4: a diagnosis, no trace", [&] { return ok.checkParameter(&four, nullptr); },
       0xF0000016u, "", ""},
      {"unknown subset", [&] { return ok.checkPartOfFeedGroup(part, static_cast<KinPoseSubset>(3)); }, 0xF0000016u,
       "Unknown subset type", "checkPartOfFeedGroup"},
      {"strip under group 9", [&] { return bad.stripKinPose(pose); }, 0xF0000004u, "Not allowed feedGroup",
       "stripKinPose"},
      {"widen group 9: no trace", [&] { return bad.addToFeedGroup(SUBSET_ORI); }, 0xF0000004u, "", ""},
      {"strip under group 0", [&] { return ok.stripKinPose(pose); }, 0u, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jobs_test::TraceCapture traces;
    EXPECT_EQ(c.call(), c.result);
    const auto lines = traces.lines();
    if (c.trace.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.trace);
    EXPECT_EQ(lines[0].mainCode, TRACE_ERROR_MAIN_CODE);
    EXPECT_EQ(lines[0].file, "job_obj_feedgroup");
    EXPECT_EQ(lines[0].function, c.function);
  }
}

// The widening a command's preparation made stays when the option is set
// again: setJobData replaces the option only.
TEST(FeedGroup, NewOptionDataKeepsTheWideningAndItsMarks) {
  JobObjFeedGroup f = withOption(FG_XYZ);
  ASSERT_EQ(f.addToFeedGroup(SUBSET_ORI), 0u);
  f.setFlagExtendedFG(true);
  f.setFactorExtendedFG(2.5);
  const OptFeedGroupJD other(cmd::OptionFeedGroupT{FG_XYZ_A, false});
  ASSERT_EQ(f.setJobData(&other), 0u);
  EXPECT_EQ(f.getJobString(), "feedGroup(XYZ_A[XYZ_O])");
  bool part = false;
  ASSERT_EQ(f.checkPartOfFeedGroup(part, SUBSET_ORI), 0u);
  EXPECT_TRUE(part) << "the override is the effective group";
  ASSERT_EQ(f.checkPartOfFeedGroup(part, SUBSET_ADD_AXES), 0u);
  EXPECT_FALSE(part);
  EXPECT_TRUE(f.getFlagExtendedFG());
  EXPECT_EQ(f.getFactorExtendedFG(), 2.5);
  // All 16 axis entries go when the additional axes are not in the group.
  cmd::KinPoseInfo info;
  info.axisInfo.fill(cmd::AxisInfo::ROT_AXIS);
  info.oriCap = cmd::OriCap::ORI_3D;
  ASSERT_EQ(f.mergeFeedGroupToKinPoseInfo(info), 0u);
  for (std::size_t i = 0; i < info.axisInfo.size(); ++i) EXPECT_EQ(info.axisInfo[i], cmd::AxisInfo::NOT_ASSIGNED) << i;
  EXPECT_EQ(info.oriCap, cmd::OriCap::ORI_3D);
}

}  // namespace fg_registration
