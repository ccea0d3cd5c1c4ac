#pragma once
// An entry of the system configuration registry whose node, or whose bound
// functions, come with the system configuration nodes: it carries the
// entry's metadata record and answers every request "not implemented"
// until those nodes take its place. It never serves a value.

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

namespace motion::core::provider_new {

class NodeCfgSysPlaceholder : public NodeCfgBase {
 public:
  NodeCfgSysPlaceholder(IProviderMgr* providerMgr, const char* description, const char* bfbs, std::int8_t nodeClass,
                        std::uint32_t flags)
      : NodeCfgBase(providerMgr) {
    m_metaDataInfo.description = description;
    m_metaDataInfo.bfbsPath = bfbs;
    m_metaDataInfo.nodeClass = nodeClass;
    m_metaDataInfo.flags = flags;
  }
};

}  // namespace motion::core::provider_new
