#pragma once
// motion/axs/*/cfg/realtime-inputs: the array sizes of an axis's real-time
// inputs of type double and int64, each at most 1000.

#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_obj_rt_inputs.h"

namespace motion::core::provider_new {

template <>
class NodeCfgRTInputs<cfg::IAxsCfg, cfg::AxsCfgFlatItemsEnum> : public NodeCfgObjRTInputs<cfg::IAxsCfg, cfg::AxsCfgFlatItemsEnum> {
 public:
  using NodeCfgObjRTInputs<cfg::IAxsCfg, cfg::AxsCfgFlatItemsEnum>::NodeCfgObjRTInputs;
};

}  // namespace motion::core::provider_new
