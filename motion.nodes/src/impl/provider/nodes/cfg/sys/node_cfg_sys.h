#pragma once
// motion/cfg: the whole system configuration of the motion kernel as one
// table, composed of the tables of the other system configuration nodes;
// what backup and restore save and load.

#include "provider/nodes/cfg/sys/node_cfg_sys_function.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_internal.h"
#include "provider/nodes/cfg/templates/node_cfg_rt_inputs.h"
#include "sysCfg_generated.h"

namespace motion::core::provider_new {

class NodeCfgSys : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = motion::core::fbtypes::SysCfg;

  explicit NodeCfgSys(IProviderMgr* providerMgr);

  DlResult readCfg(const std::string& address, Variant& out, const Variant* request, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override;

 private:
  // Only for their tables; never registered.
  NodeCfgSysFunction m_functions;
  NodeCfgSysInternal m_internal;
  NodeCfgRTInputs<cfg::ISysCfg, cfg::SysCfgFlatItemsEnum> m_rtInputs;
};

}  // namespace motion::core::provider_new
