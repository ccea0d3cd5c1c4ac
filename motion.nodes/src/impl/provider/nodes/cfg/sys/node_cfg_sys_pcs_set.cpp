#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_set.h"

namespace motion::core::provider_new {

template class NodeCfgSysCsSet<PcsSetTraits>;

NodeCfgSysPcsSet::DlResult NodeCfgSysPcsSet::getRelative(const cfg::ISysCfg& c, const std::string& a, bool& out) {
  // The configuration's parts are reached only through its non-const form.
  out = const_cast<cfg::ISysCfg&>(c).getPcsInterface()->getPCSrel(sys_cfg::setNameOf(a));
  return comm::datalayer::DL_OK;
}

NodeCfgSysPcsSet::DlResult NodeCfgSysPcsSet::setRelative(cfg::ISysCfg& c, const std::string& a,
                                                         const bool& relative) {
  if (!c.getPcsInterface()->setPCSrel(sys_cfg::setNameOf(a), relative)) return comm::datalayer::DL_INVALID_ADDRESS;
  return comm::datalayer::DL_OK;
}

}  // namespace motion::core::provider_new
