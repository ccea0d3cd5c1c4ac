#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_group.h"

namespace motion::core::provider_new {

template class NodeCfgSysGroup<PcsGroupTraits>;

}  // namespace motion::core::provider_new
