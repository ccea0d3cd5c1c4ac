// The job objects of the job library find what a command publishes only
// when both sides derive the same data id: the command's containers must
// carry the job library's tags and the written names of their records.

#include <gtest/gtest.h>

#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/job_data_tags.h"

using namespace motion::core;

namespace {

// The text in what serves twice: as the label of a failed check and as the exact string getName
// must return for the id. It therefore has to be the written name the job library reports, not the
// C++ name of the container. For example, the row for OptKinAxsDynLimDatum carries
// "OptionKinAxsDynLim".
struct Case {
  const char* what;
  DataID command;  // the id of the command library's container
  DataID jobs;     // the id the job library names for the tag
};

// Each row takes one id from a container's getMyID() and the other from tagDataId of a tag type,
// so the two come from separate declarations. A container bound to the wrong tag compiles without
// complaint and shows up here as two different ids. The second check then asks the manager for the
// name behind the id.
TEST(CmdJobDataIds, CommandContainersMatchTheJobLibrarysTags) {
  // Container and tag need not share a namespace or a name. DynamicLimitsFactDatum sits in
  // cmd::kin while its tag sits in cmd, and the row compares the ids regardless of where either is
  // declared. Keep the tag spelled out in full when adding a row, because picking a neighbouring
  // tag would compare the wrong pair.
  const Case cases[] = {
      {"IObjPtr", job::IObjDatum::getMyID(), tagDataId<IObjPtr___t>()},
      {"ICmdPtr", job::ICmdDatum::getMyID(), tagDataId<ICmdPtr___t>()},
      {"IInsertCmdHelperPtr", job::IInsertCmdHelperDatum::getMyID(), tagDataId<IInsertCmdHelperPtr___t>()},
      {"ISplitCmdHelperPtr", job::ISplitCmdHelperDatum::getMyID(), tagDataId<ISplitCmdHelperPtr___t>()},
      {"ObjAxsData", job::ObjAxsDataDatum::getMyID(), tagDataId<ObjAxsData___t>()},
      {"ObjAxsCfg", job::ObjAxsCfgDatum::getMyID(), tagDataId<ObjAxsCfg___t>()},
      {"ObjAxsStm", job::ObjAxsStmDatum::getMyID(), tagDataId<ObjAxsStm___t>()},
      {"DynamicLimits", cmd::DynamicLimitsDatum::getMyID(), tagDataId<cmd::DynamicLimits___t>()},
      {"CmdAxisPosition", cmd::CmdAxisPositionDatum::getMyID(), tagDataId<cmd::CmdAxisPosition___t>()},
      {"DynamicLimitsFact", cmd::kin::DynamicLimitsFactDatum::getMyID(), tagDataId<cmd::DynamicLimitsFact___t>()},
      {"CmdAxisDirection", cmd::axs::CmdAxisDirectionDatum::getMyID(), tagDataId<cmd::CmdAxisDirection___t>()},
      {"CmdKinPosition", job::CmdKinPositionDatum::getMyID(), tagDataId<cmd::CmdKinPosition___t>()},
      {"CmdTargetKinPose", job::CmdTargetKinPoseDatum::getMyID(), tagDataId<cmd::CmdTargetKinPose___t>()},
      {"AxsCmdPosData", cmd::axs::AxsCmdPosDatum::getMyID(), tagDataId<cmd::axs::AxsCmdPosData___t>()},
      {"AxsCmdStopData", cmd::axs::AxsCmdStopDatum::getMyID(), tagDataId<cmd::axs::AxsCmdStopData___t>()},
      {"AxsCmdAbortData", cmd::axs::AxsCmdAbortDatum::getMyID(), tagDataId<cmd::axs::AxsCmdAbortData___t>()},
      {"AxsCmdPowerData", cmd::axs::AxsCmdPowerDatum::getMyID(), tagDataId<cmd::axs::AxsCmdPowerData___t>()},
      {"AxsCmdVelData", cmd::axs::AxsCmdVelDatum::getMyID(), tagDataId<cmd::axs::AxsCmdVelData___t>()},
      {"AxsCmdJogData", cmd::axs::AxsCmdJogDatum::getMyID(), tagDataId<cmd::axs::AxsCmdJogData___t>()},
      {"AxsCmdTorqueData", cmd::axs::AxsCmdTorqueDatum::getMyID(), tagDataId<cmd::axs::AxsCmdTorqueData___t>()},
      {"AxsCmdProbeData", cmd::axs::AxsCmdProbeDatum::getMyID(), tagDataId<cmd::axs::AxsCmdProbeData___t>()},
      {"AxsCmdAddToKinData", cmd::axs::AxsCmdAddToKinDatum::getMyID(), tagDataId<cmd::axs::AxsCmdAddToKinData___t>()},
      {"AxsCmdAddToGantryData", cmd::axs::AxsCmdAddToGantryDatum::getMyID(),
       tagDataId<cmd::axs::AxsCmdAddToGantryData___t>()},
      {"AxsCmdSyncSlaveData", cmd::axs::AxsCmdSyncSlaveDatum::getMyID(), tagDataId<cmd::axs::AxsCmdSyncSlaveData___t>()},
      {"OptBlending", cmd::OptBlendingDatum::getMyID(), tagDataId<cmd::OptBlending___t>()},
      {"OptPCS", cmd::OptPCSDatum::getMyID(), tagDataId<cmd::OptPCS___t>()},
      {"OptMCS", cmd::OptMCSDatum::getMyID(), tagDataId<cmd::OptMCS___t>()},
      {"OptSafeZones", cmd::OptSafeZonesDatum::getMyID(), tagDataId<cmd::OptSafeZones___t>()},
      {"OptionKinAxsDynLim", cmd::OptKinAxsDynLimDatum::getMyID(), tagDataId<cmd::OptionKinAxsDynLim___t>()},
      {"OptPolyTrans", cmd::OptPolyTransDatum::getMyID(), tagDataId<cmd::OptPolyTrans___t>()},
      {"OptFeedGroup", cmd::OptFeedGroupDatum::getMyID(), tagDataId<cmd::OptFeedGroup___t>()},
      {"OptActivePlaneData", cmd::OptActivePlaneDatum::getMyID(), tagDataId<cmd::OptActivePlaneData___t>()},
      {"TargetIpoDistance", cmd::axs::TargetIpoDistanceDatum::getMyID(), tagDataId<TargetIpoDistance___t>()},
      {"TargetAxisOperationMode", cmd::axs::TargetAxisOperationModeDatum::getMyID(),
       tagDataId<TargetAxisOperationMode___t>()},
      {"IpoAxsPos", cmd::axs::IpoAxsPosDatum::getMyID(), tagDataId<IpoAxsPos___t>()},
      {"IpoAxsVel", cmd::axs::IpoAxsVelDatum::getMyID(), tagDataId<IpoAxsVel___t>()},
      {"IpoAxsAcc", cmd::axs::IpoAxsAccDatum::getMyID(), tagDataId<IpoAxsAcc___t>()},
      {"IpoAxsJrk", cmd::axs::IpoAxsJrkDatum::getMyID(), tagDataId<IpoAxsJrk___t>()},
  };
  // The manager as the kernel reaches it, through the C entry point.
  auto* names = static_cast<job::IJobDataIDMgr*>(getJobDataIdMgr());
  // The cast makes no run-time check, so null is the one bad result that can be caught here.
  // ASSERT ends the test before the loop calls through the pointer.
  ASSERT_NE(names, nullptr);
  for (const Case& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports every row that differs, each
    // labelled with its name.
    EXPECT_EQ(c.command, c.jobs) << c.what;
    // The job library's diagnoses name the datum the command publishes.
    EXPECT_STREQ(names->getName(c.command), c.what) << c.what;
  }
}

// The kinematics commands' records: each id is the one a peer computes
// from the record's and the tag's written names, the job library names it,
// and no two records share an id.
TEST(CmdJobDataIds, KinematicsRecordsCarryTheIdsPeersCompute) {
  // Here the expected id is a written number instead of a second computation. If a record and its
  // tag were renamed together, the two computed ids would still agree with each other, but they
  // would no longer match the number, and a peer built with the old names would not find the
  // datum.
  struct Record {
    const char* what;
    DataID command;
    DataID expected;
    const char* name;  // the job library's readable name; null where it has none
  };
  using namespace cmd::kin;
  // Changing an id in this table means changing what peers must look up, so a failing row points
  // at a changed name rather than at an outdated number. The three records ending in Ex have a
  // null name, because the job library has no readable name for them.
  const Record records[] = {
      {"KinCmdMoveData", KinCmdMoveDatum::getMyID(), 0x7c771393a6bace33ULL, "KinCmdMoveData"},
      {"KinCmdMoveDataEx", KinCmdMoveExDatum::getMyID(), 0x8126f0b73265b421ULL, nullptr},
      {"KinCmdMoveDirectData", KinCmdMoveDirectDatum::getMyID(), 0xc926990f51f7a37fULL, "KinCmdMoveDirectData"},
      {"KinCmdMoveDirectDataEx", KinCmdMoveDirectExDatum::getMyID(), 0x832378e89ec88e13ULL, nullptr},
      {"KinCmdMoveDirectAsyncData", KinCmdMoveDirectAsyncDatum::getMyID(), 0x02f7c4bdeabd50d8ULL,
       "KinCmdMoveDirectAsyncData"},
      {"KinCmdMoveDirectAsyncDataEx", KinCmdMoveDirectAsyncExDatum::getMyID(), 0x51ad12147dff5b42ULL, nullptr},
      {"KinCmdJogData", KinCmdJogDatum::getMyID(), 0x69b5b6e8d3a5dc66ULL, "KinCmdJogData"},
      {"KinCmdAbortData", KinCmdAbortDatum::getMyID(), 0x58cbaf14e95b8f8bULL, "KinCmdAbortData"},
      {"KinCmdInterruptData", KinCmdInterruptDatum::getMyID(), 0x116b0cce5256b092ULL, "KinCmdInterruptData"},
      {"KinCmdContourData", KinCmdContourDatum::getMyID(), 0xfab26bdc43b29f84ULL, "KinCmdContourData"},
  };
  auto* names = static_cast<job::IJobDataIDMgr*>(getJobDataIdMgr());
  ASSERT_NE(names, nullptr);
  for (const Record& r : records) {
    // The actual id is printed in hex so that it can be compared directly with the literals of the
    // table.
    EXPECT_EQ(r.command, r.expected) << r.what << std::hex << " 0x" << r.command;
    // With a null name the lookup is skipped, so the test says nothing about what getName returns
    // for the Ex records.
    if (r.name != nullptr) {
      EXPECT_STREQ(names->getName(r.command), r.name) << r.what;
    }
    // Rows are told apart by address, which keeps a row from being compared with itself while
    // still catching two rows with equal ids. Ten rows give 90 comparisons, each pair being seen
    // from both sides.
    for (const Record& other : records) {
      if (&other != &r) {
        EXPECT_NE(r.command, other.command) << r.what << " and " << other.what;
      }
    }
  }
  // The table above involves no tag types. These lines tie three of its records to their tags,
  // among them two Ex records whose names were not looked up.
  EXPECT_EQ(KinCmdMoveDatum::getMyID(), tagDataId<KinCmdMoveData___t>());
  EXPECT_EQ(KinCmdMoveExDatum::getMyID(), tagDataId<KinCmdMoveDataEx___t>());
  EXPECT_EQ(KinCmdMoveDirectAsyncExDatum::getMyID(), tagDataId<KinCmdMoveDirectAsyncDataEx___t>());
}

}  // namespace
