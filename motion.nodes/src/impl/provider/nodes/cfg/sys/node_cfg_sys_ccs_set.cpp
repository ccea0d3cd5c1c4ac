#include "provider/nodes/cfg/sys/node_cfg_sys_ccs_set.h"

namespace motion::core::provider_new {

template class NodeCfgSysCsSet<CcsSetTraits>;

}  // namespace motion::core::provider_new
