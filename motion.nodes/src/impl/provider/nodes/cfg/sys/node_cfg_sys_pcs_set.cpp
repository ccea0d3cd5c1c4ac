#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_set.h"

namespace motion::core::provider_new {

template class NodeCfgSysCsSet<PcsSetTraits>;

}  // namespace motion::core::provider_new
