#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_group.h"

namespace motion::core::provider_new {

template class NodeCfgSysGroup<ToolDataGroupTraits>;

}  // namespace motion::core::provider_new
