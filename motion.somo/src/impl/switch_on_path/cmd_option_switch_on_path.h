#pragma once
// The kinematics option "SwitchOnPath": sets or resets a signal in the cycle
// in which the kinematics' position, or the position it will have after a
// pre-trigger time, comes within a radius of a target point. Every point
// fires once; a new option takes over the points of the active one that
// have not fired, so several points can wait at the same time.

#include "motion/core/job/job_data_id_mgr.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"
#include "motion/core/unit_helper.h"
#include "motion/somo/rt_signals.h"
#include "motion/somo/switch_on_path_mode.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::somo {

struct SwitchOnPathPars {
  SwitchOnPathMode mode = SwitchOnPathMode::ENTER_SPHERE;
  std::uint32_t signalId = 0;
  SwitchOnPathAction action = SwitchOnPathAction::SET_SIGNAL;
  std::array<double, 3> targetPos{0.0, 0.0, 0.0};
  double radius = 0.0;
  double preTriggerTime = 0.0;
  // Written by the cycle only (false to true); the preparation reads it.
  std::atomic<bool> triggered{false};
};

// Copies share the points, so option, option handler and jobs see one flag.
struct SwitchOnPathParsListT {
  std::vector<std::shared_ptr<SwitchOnPathPars>> points;
};
struct SwitchOnPathParsList___t {};

}  // namespace motion::somo

MOTION_TYPE_NAME(motion::somo::SwitchOnPathParsListT);
MOTION_DATA_TAG(motion::somo::SwitchOnPathParsList___t, "motion::somo::SwitchOnPathParsListT");

namespace motion::somo {

using SwitchOnPathParsList = core::job::JobNamedType<SwitchOnPathParsListT, SwitchOnPathParsList___t>;

void registerOptionSwitchOnPathDataTypes(core::job::IJobDataIDMgr& mgr);

namespace cmd {

class CmdOptionSwitchOnPath : public core::cmd::GenericCmdOption {
 public:
  core::cmd::CmdResult prepareStackableCmdOption(core::IObj* obj, const core::cmd::ICmdOptHandler* handler,
                                                 core::IContainer*& data, core::cmd::CmdOptPermType& perm,
                                                 const core::dia::CmdSourceInfo& source) const override;
  core::cmd::CmdResult setParameter(const core::IContainer* data, core::IObjFactory& factory, const core::IObj& obj,
                                    core::dia::IDia& dia) override;
  core::cmd::CmdResult getParameter(const core::IContainer*& data) override {
    data = &m_pars;
    return core::cmd::STS_OK;
  }
  std::vector<core::job::IJobObject*> createJobs(core::IObjFactory* factory) const override;

  static core::cmd::CmdTypeID getCmdId(core::ObjectType type) { return core::cmd::CmdTypeID{type, "SwitchOnPath"}; }
  static core::cmd::CmdResult onCreate(core::cmd::GenericCmdOption*& out, std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         core::cmd::CmdOptPermType& perm, core::IDiagCollector& diag);
  static core::cmd::CmdResult registerCmdOption(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmdOption(const core::IMotionExt& ext);

 private:
  SwitchOnPathParsList m_pars;
  static std::atomic<const core::UnitHelperT*> m_unitHelper;
};

}  // namespace cmd

namespace job {

class JobObjSwitchOnPath : public core::job::JobObjectBase {
 public:
  struct StaticInfo {
    std::string name;
    std::string readerName;
  };
  JobObjSwitchOnPath() : m_rtSignals(rt_data::RtSignals::getInstance()) {}
  core::job::IJobObject* createNew() const override { return new (std::nothrow) JobObjSwitchOnPath(); }
  const char* getID() const override { return "JobObjSwitchOnPath"; }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult setJobData(const core::IContainer* data) override;
  core::MotionResult checkParameter(const core::IContainer* data, core::dia::IDia* dia) const override;
  std::string getJobString() const override { return "JobObjSwitchOnPath"; }
  const core::IContainer* getJobData() const override { return &m_jobData; }
  static const StaticInfo& getStaticInfo();
  // One cycle.
  core::job::JobResult execute();

 private:
  friend struct SwitchOnPathTestAccess;
  // The cycle with the position and cycle time as the kernel gives them.
  core::job::JobResult execute(const std::array<double, 3>& pos, double cycleTime);

  SwitchOnPathParsList m_jobData;
  const core::job::JobNamedType<core::cmd::KinPose, core::KinematicsPos___t>* m_kinPos = nullptr;
  const core::job::IObjDatum* m_objPtr = nullptr;
  rt_data::RtSignals& m_rtSignals;
  bool m_firstCycle = true;
  std::array<double, 3> m_lastPos{0.0, 0.0, 0.0};
};

}  // namespace job
}  // namespace motion::somo
