#pragma once
// Common base of the profile-driven axis commands (cam-in, flex profile):
// their identity towards the kernel, the job data they publish, the axis
// interfaces they read, the check of their pipeline and the abort of their
// pipeline job.

#include <memory>
#include <string>
#include <vector>

#include "cmd/sync_cmd_helper.h"
#include "cmd/sync_cmd_params.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core::statemachine::axs {
class IStateAxs;
}

namespace motion::sync {

class ISyncAxsCfg;

class SyncCommonCommands : public motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis> {
 public:
  SyncCommonCommands(const std::string& cmdName, bool buffered, motion::core::IObjFactory& factory,
                     const std::string& pipelineName);
  ~SyncCommonCommands() override;

  const std::vector<std::string>& getJobNames() const override { return m_jobNames; }
  std::uint32_t onGetCmdType() const override { return 34; }
  CmdResult onRegisterJobListsInputs(motion::core::job::IJobDataHandler& handler) override;
  void onCmdStateChanged(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::CmdState state) override;
  std::int32_t onGetPlcOpenCmdType() const override { return 265; }
  virtual const char* getPipelineName() const { return m_pipelineName.c_str(); }
  virtual std::shared_ptr<ICalculationPipeline> getPipeline() const { return m_pipeline; }
  virtual bool registerPipeline() { return true; }

  CmdResult checkPipeline(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                          const std::string& name);
  // Names the job data record's id in the kernel's id manager.
  static void registerDataTypes(motion::core::job::IJobDataIDMgr& idMgr);

 protected:
  friend struct SyncCommonCommandsAccess;

  // The library's generic command holds only the name.
  bool m_buffered = false;
  motion::core::IObjFactory* m_objFactory = nullptr;
  std::string m_pipelineName;
  std::shared_ptr<ICalculationPipeline> m_pipeline;
  motion::core::job::JobNamedType<motion::core::MotionAxsOperationMode, motion::core::TargetAxisOperationMode___t>
      m_targetOpMode{motion::core::MOTION_AXS_OPMODE_UNDEFINED};
  std::vector<std::string> m_jobNames;
  motion::core::job::JobNamedType<unsigned, motion::core::CmdMainDiagnosis___t> m_mainDiag{0u};
  SyncCmdContainer m_cmdParam;
  ISyncAxsCfg* m_syncAxsCfg = nullptr;
  motion::core::data::IAxsData* m_axsData = nullptr;
  const motion::core::cfg::IAxsCfg* m_axsCfg = nullptr;
  motion::core::statemachine::axs::IStateAxs* m_axsStm = nullptr;
  motion::core::IObj* m_obj = nullptr;
  std::string m_jobString;
  std::vector<SingleParameterSet> m_paramSets;
};

}  // namespace motion::sync
