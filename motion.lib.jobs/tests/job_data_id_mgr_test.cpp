// Job-data ID manager: the names of all command, option and job data in
// their order, refusals, toString and the exported function.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/job_data_tags.h"

using namespace motion::core;
using namespace motion::core::job;

namespace {

TEST(JobDataIDMgr, NamesOfTheDefinitions) {
  JobDataIDMgr* mgr = JobDataIDMgr::getInstance();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(JobDataIDMgr::getInstance(), mgr);
  // The function returns void*, so the address must be that of the interface part. Casting
  // straight from JobDataIDMgr to void* could give a different address if the interface did not
  // lie at the start of the object.
  EXPECT_EQ(getJobDataIdMgr(), static_cast<void*>(static_cast<IJobDataIDMgr*>(mgr)));
  struct Case {
    const char* name;
    DataID id;
  } cases[] = {
      {"IpoAxsPos", NamedType<double, IpoAxsPos___t>::getMyID()},
      {"DynamicLimits", tagDataId<cmd::DynamicLimits___t>()},
      {"DynamicLimitsFact", tagDataId<cmd::DynamicLimitsFact___t>()},
      {"CmdAxisDirection", NamedType<double, cmd::CmdAxisDirection___t>::getMyID()},
      {"OptMCS", tagDataId<cmd::OptMCS___t>()},
      {"AxsCmdAddToKinData", tagDataId<cmd::axs::AxsCmdAddToKinData___t>()},
      {"AxsCmdAddToGantryData", tagDataId<cmd::axs::AxsCmdAddToGantryData___t>()},
      {"KinCmdInterruptData", tagDataId<cmd::kin::KinCmdInterruptData___t>()},
      {"IGeometryReadPtr", tagDataId<motion::sdk::containers::sdk_jobdata>()},
      {"ObjAxsCfg", NamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>::getMyID()},
      {"OriMetaData", tagDataId<OriMetaData___t>()},
      {"CmdMainDiagnosis", NamedType<unsigned int, CmdMainDiagnosis___t>::getMyID()},
  };
  // Checks both directions, from name to id and from id to name.
  for (const Case& c : cases) {
    unsigned long id = 0;
    ASSERT_TRUE(mgr->findID(c.name, id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_STREQ(mgr->getName(c.id), c.name);
  }
  EXPECT_NE(tagDataId<cmd::DynamicLimits___t>(), tagDataId<cmd::DynamicLimitsFact___t>());
  // Pairs without a name here.
  const DataID unnamed[] = {NamedType<double, IpoAxsTrq___t>::getMyID(), tagDataId<cmd::OptTLC___t>(),
                            tagDataId<KinPoseEndOrig___t>(), tagDataId<GroupParGeometry___t>()};
  for (DataID id : unnamed) EXPECT_EQ(mgr->getName(id), nullptr);
  // 6 + 8 + 11 + 7 + 50 names.
  const std::string text = mgr->toString();
  // The text has one line per name, so the line breaks give the number of names: 82. A new named
  // definition has to raise this number.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 82u);
}

// The shared manager already knows these ids, so each group of definitions reports false and the
// text stays as it was.
TEST(JobDataIDMgr, SecondRegistrationChangesNothing) {
  JobDataIDMgr* mgr = JobDataIDMgr::getInstance();
  const std::string before = mgr->toString();
  EXPECT_FALSE(cmd::registerCmdBasicStructDefs(*mgr));
  EXPECT_FALSE(cmd::registerCmdOptDataDefs(*mgr));
  EXPECT_FALSE(cmd::axs::registerAxsCmdDataDefs(*mgr));
  EXPECT_FALSE(cmd::kin::registerKinCmdDataDefs(*mgr));
  EXPECT_FALSE(registerJobDataDefs(*mgr));
  EXPECT_EQ(mgr->toString(), before);
}

TEST(JobDataIDMgr, FreshManagerAndItsRules) {
  JobDataIDMgr mgr;
  // A manager made directly starts empty, unlike the shared one, so each group can be registered
  // here with success.
  EXPECT_EQ(mgr.toString(), "");
  EXPECT_TRUE(cmd::registerCmdBasicStructDefs(mgr));
  EXPECT_TRUE(cmd::registerCmdOptDataDefs(mgr));
  EXPECT_TRUE(cmd::axs::registerAxsCmdDataDefs(mgr));
  EXPECT_TRUE(cmd::kin::registerKinCmdDataDefs(mgr));
  EXPECT_TRUE(registerJobDataDefs(mgr));
  // Upper-case before lower-case, the id cut to 32 bits.
  const std::string text = mgr.toString();
  const DataID first = tagDataId<AdditionalLimits___t>();
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the first line.
  EXPECT_EQ(text.rfind("AdditionalLimits: " + std::to_string(static_cast<std::uint32_t>(first)) + "\n", 0), 0u);
  // The leading line break ties each match to the start of a line, so a longer name with the same
  // ending does not count.
  EXPECT_LT(text.find("\nIGeometryReadPtr: "), text.find("\nIObjPtr: "));

  // Refusals: a known id, a null name. A known name moves to a new id, the
  // old id keeps its name.
  const DataID pos = NamedType<double, IpoAxsPos___t>::getMyID();
  EXPECT_FALSE(mgr.addID(pos, "Other"));
  EXPECT_FALSE(mgr.addID(12345, nullptr));
  EXPECT_EQ(mgr.getName(12345), nullptr);
  EXPECT_EQ(mgr.toString(), text);
  // The two directions are kept apart: the name now leads to 777, while the old id still answers
  // with it.
  EXPECT_TRUE(mgr.addID(777, "IpoAxsPos"));
  unsigned long id = 0;
  EXPECT_TRUE(mgr.findID("IpoAxsPos", id));
  EXPECT_EQ(id, 777u);
  EXPECT_STREQ(mgr.getName(pos), "IpoAxsPos");
  // A failed search must leave the output as it was, so 5 has to survive both calls.
  id = 5;
  EXPECT_FALSE(mgr.findID("NoSuchName", id));
  EXPECT_FALSE(mgr.findID(nullptr, id));
  EXPECT_EQ(id, 5u);
}

}  // namespace
