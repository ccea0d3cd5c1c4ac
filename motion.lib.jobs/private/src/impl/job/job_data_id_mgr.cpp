// Readable names of the data ids of commands, options and job data, and
// the job-data ID manager that holds them.

#include "motion/core/job/job_data_id_mgr.h"

#include <new>

#include "motion/core/job/job_data_tags.h"

using motion::core::tagDataId;

namespace motion::core::cmd {

bool registerCmdBasicStructDefs(job::IJobDataIDMgr& mgr) {
  bool ok = true;
  ok = mgr.addID(tagDataId<motion::core::cmd::DynamicLimits___t>(), "DynamicLimits") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::DynamicLimitsFact___t>(), "DynamicLimitsFact") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::CmdAxisDirection___t>(), "CmdAxisDirection") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::CmdAxisPosition___t>(), "CmdAxisPosition") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::CmdKinPosition___t>(), "CmdKinPosition") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::CmdTargetKinPose___t>(), "CmdTargetKinPose") && ok;
  return ok;
}

bool registerCmdOptDataDefs(job::IJobDataIDMgr& mgr) {
  bool ok = true;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptBlending___t>(), "OptBlending") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptPCS___t>(), "OptPCS") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptMCS___t>(), "OptMCS") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptSafeZones___t>(), "OptSafeZones") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptionKinAxsDynLim___t>(), "OptionKinAxsDynLim") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptPolyTrans___t>(), "OptPolyTrans") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptFeedGroup___t>(), "OptFeedGroup") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::OptActivePlaneData___t>(), "OptActivePlaneData") && ok;
  return ok;
}

}  // namespace motion::core::cmd

namespace motion::core::cmd::axs {

bool registerAxsCmdDataDefs(job::IJobDataIDMgr& mgr) {
  bool ok = true;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdPosData___t>(), "AxsCmdPosData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdVelData___t>(), "AxsCmdVelData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdJogData___t>(), "AxsCmdJogData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdPowerData___t>(), "AxsCmdPowerData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdAddToKinData___t>(), "AxsCmdAddToKinData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdAbortData___t>(), "AxsCmdAbortData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdAddToGantryData___t>(), "AxsCmdAddToGantryData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdSyncSlaveData___t>(), "AxsCmdSyncSlaveData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdProbeData___t>(), "AxsCmdProbeData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdStopData___t>(), "AxsCmdStopData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::axs::AxsCmdTorqueData___t>(), "AxsCmdTorqueData") && ok;
  return ok;
}

}  // namespace motion::core::cmd::axs

namespace motion::core::cmd::kin {

bool registerKinCmdDataDefs(job::IJobDataIDMgr& mgr) {
  bool ok = true;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdMoveData___t>(), "KinCmdMoveData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdMoveDirectData___t>(), "KinCmdMoveDirectData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdMoveDirectAsyncData___t>(), "KinCmdMoveDirectAsyncData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdJogData___t>(), "KinCmdJogData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdContourData___t>(), "KinCmdContourData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdAbortData___t>(), "KinCmdAbortData") && ok;
  ok = mgr.addID(tagDataId<motion::core::cmd::kin::KinCmdInterruptData___t>(), "KinCmdInterruptData") && ok;
  return ok;
}

}  // namespace motion::core::cmd::kin

namespace motion::core {

bool registerJobDataDefs(job::IJobDataIDMgr& mgr) {
  bool ok = true;
  ok = mgr.addID(tagDataId<motion::core::ObjKinData___t>(), "ObjKinData") && ok;
  ok = mgr.addID(tagDataId<motion::core::ObjKinCfg___t>(), "ObjKinCfg") && ok;
  ok = mgr.addID(tagDataId<motion::core::ObjKinStm___t>(), "ObjKinStm") && ok;
  ok = mgr.addID(tagDataId<motion::core::ObjAxsData___t>(), "ObjAxsData") && ok;
  ok = mgr.addID(tagDataId<motion::core::ObjAxsCfg___t>(), "ObjAxsCfg") && ok;
  ok = mgr.addID(tagDataId<motion::core::ObjAxsStm___t>(), "ObjAxsStm") && ok;
  ok = mgr.addID(tagDataId<motion::core::IObjPtr___t>(), "IObjPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::ICmdPtr___t>(), "ICmdPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IJobObjIpoKinPtr___t>(), "IJobObjIpoKinPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::ISafeZonesPtr___t>(), "ISafeZonesPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::KinAxsCfg___t>(), "KinAxsCfg") && ok;
  ok = mgr.addID(tagDataId<motion::core::IZoneMgr___t>(), "IZoneMgr") && ok;
  ok = mgr.addID(tagDataId<motion::core::StopAtCmdEnd___t>(), "StopAtCmdEnd") && ok;
  ok = mgr.addID(tagDataId<motion::core::NoBlendingToPrevCmd___t>(), "NoBlendingToPrevCmd") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoAxsPos___t>(), "IpoAxsPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoAxsVel___t>(), "IpoAxsVel") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoAxsAcc___t>(), "IpoAxsAcc") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoAxsJrk___t>(), "IpoAxsJrk") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoKinPos___t>(), "IpoKinPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoKinVel___t>(), "IpoKinVel") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoKinAcc___t>(), "IpoKinAcc") && ok;
  ok = mgr.addID(tagDataId<motion::core::IpoKinJrk___t>(), "IpoKinJrk") && ok;
  ok = mgr.addID(tagDataId<motion::core::TargetIpoDistance___t>(), "TargetIpoDistance") && ok;
  ok = mgr.addID(tagDataId<motion::core::TargetIpoVelocity___t>(), "TargetIpoVelocity") && ok;
  ok = mgr.addID(tagDataId<motion::core::InterpolatedLength___t>(), "InterpolatedLength") && ok;
  ok = mgr.addID(tagDataId<motion::core::InterpolatedTime___t>(), "InterpolatedTime") && ok;
  ok = mgr.addID(tagDataId<motion::core::KinStartPos___t>(), "KinStartPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::JointTrafoCapabilities___t>(), "JointTrafoCapabilities") && ok;
  ok = mgr.addID(tagDataId<motion::core::GeometryInputLength___t>(), "GeometryInputLength") && ok;
  ok = mgr.addID(tagDataId<motion::core::KinematicsPos___t>(), "KinematicsPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::KinCmdTargetCOS___t>(), "KinCmdTargetCOS") && ok;
  ok = mgr.addID(tagDataId<motion::core::BwdTrafoPos___t>(), "BwdTrafoPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::FwdTrafoPos___t>(), "FwdTrafoPos") && ok;
  ok = mgr.addID(tagDataId<motion::core::SafeZoneLines___t>(), "SafeZoneLines") && ok;
  ok = mgr.addID(tagDataId<motion::core::CmdTransitionLimit___t>(), "CmdTransitionLimit") && ok;
  ok = mgr.addID(tagDataId<motion::core::RequestedPathVelStart___t>(), "RequestedPathVelStart") && ok;
  ok = mgr.addID(tagDataId<motion::core::FirstKinSingularity___t>(), "FirstKinSingularity") && ok;
  ok = mgr.addID(tagDataId<motion::sdk::containers::sdk_jobdata>(), "IGeometryReadPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IGeometryReadWritePtr___t>(), "IGeometryReadWritePtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IGeoPosPtr___t>(), "IGeoPosPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IGeoAddAxesPtr___t>(), "IGeoAddAxesPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IGeoOriPtr___t>(), "IGeoOriPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IInsertCmdHelperPtr___t>(), "IInsertCmdHelperPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::ISplitCmdHelperPtr___t>(), "ISplitCmdHelperPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::TargetAxisOperationMode___t>(), "TargetAxisOperationMode") && ok;
  ok = mgr.addID(tagDataId<motion::core::AdditionalLimits___t>(), "AdditionalLimits") && ok;
  ok = mgr.addID(tagDataId<motion::core::IJobObjFeedGroupPtr___t>(), "IJobObjFeedGroupPtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::IActivePlanePtr___t>(), "IActivePlanePtr") && ok;
  ok = mgr.addID(tagDataId<motion::core::CmdMainDiagnosis___t>(), "CmdMainDiagnosis") && ok;
  ok = mgr.addID(tagDataId<motion::core::OriMetaData___t>(), "OriMetaData") && ok;
  return ok;
}

}  // namespace motion::core

namespace motion::core::job {

JobDataIDMgr* JobDataIDMgr::s_manager = nullptr;

JobDataIDMgr* JobDataIDMgr::getInstance() {
  if (s_manager != nullptr) {
    return s_manager;
  }
  s_manager = new (std::nothrow) JobDataIDMgr();
  if (s_manager == nullptr) {
    return nullptr;
  }
  const bool ok = cmd::registerCmdBasicStructDefs(*s_manager) && cmd::registerCmdOptDataDefs(*s_manager) &&
                  cmd::axs::registerAxsCmdDataDefs(*s_manager) && cmd::kin::registerKinCmdDataDefs(*s_manager) &&
                  registerJobDataDefs(*s_manager);
  if (!ok) {
    // Discarded; the next call starts again.
    delete s_manager;
    s_manager = nullptr;
  }
  return s_manager;
}

}  // namespace motion::core::job

extern "C" void* getJobDataIdMgr() {
  return static_cast<motion::core::job::IJobDataIDMgr*>(motion::core::job::JobDataIDMgr::getInstance());
}
