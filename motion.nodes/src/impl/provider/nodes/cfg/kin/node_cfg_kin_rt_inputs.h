#pragma once
// motion/kin/*/cfg/realtime-inputs: the array sizes of a kinematics' real-time
// inputs of type double and int64, each at most 1000.

#include "motion/core/cfg/i_kin_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_obj_rt_inputs.h"

namespace motion::core::provider_new {

template <>
class NodeCfgRTInputs<cfg::IKinCfg, cfg::KinCfgFlatItemsEnum> : public NodeCfgObjRTInputs<cfg::IKinCfg, cfg::KinCfgFlatItemsEnum> {
 public:
  using NodeCfgObjRTInputs<cfg::IKinCfg, cfg::KinCfgFlatItemsEnum>::NodeCfgObjRTInputs;
};

}  // namespace motion::core::provider_new
