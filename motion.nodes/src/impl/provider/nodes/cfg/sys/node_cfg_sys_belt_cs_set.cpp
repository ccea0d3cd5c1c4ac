/*
 * Holds the single explicit instantiation that the header's extern template declaration relies on.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs_set.h"

namespace motion::core::provider_new {

template class NodeCfgSysCsSet<BeltCsSetTraits>;

}  // namespace motion::core::provider_new
