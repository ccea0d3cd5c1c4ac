#pragma once
// The tests' read access to what a profile command keeps.
#include <vector>

#include "cmd/sync_cmd_profile.h"

namespace motion::sync {

struct SyncCommonCommandsAccess {
  static const SyncCmdParameterT& cmdParam(const SyncCommonCommands& c) { return c.m_cmdParam.get(); }
  static const std::vector<SingleParameterSet>& paramSets(const SyncCommonCommands& c) { return c.m_paramSets; }
  static const std::vector<Context::Entry>& contextValues(const SyncCmdCamIn& c) { return c.m_contextValues; }
  // The slave's sync configuration as the job-list registration binds it.
  static void bindSyncCfg(SyncCommonCommands& c, ISyncAxsCfg* cfg) { c.m_syncAxsCfg = cfg; }
  static const std::string& pipelineName(const SyncCommonCommands& c) { return c.m_pipelineName; }
  static const std::shared_ptr<ICalculationPipeline>& pipeline(const SyncCommonCommands& c) { return c.m_pipeline; }
};

}  // namespace motion::sync
