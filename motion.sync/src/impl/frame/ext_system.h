#pragma once
// The system as the frame's extension handle shows it: a bundle gets the
// handle only, so pipelines and nodes read the system's objects and
// real-time inputs through it. What the handle does not give stays null.

#include "motion/core/i_system.h"

namespace motion::sync {

class __attribute__((visibility("hidden"))) ExtSystemView : public motion::core::ISystem {
 public:
  motion::core::obj_manager::IObjectManager* getObjectManager() override;
  motion::core::IObjFactory* getObjFactory() override;
  motion::core::state::IStateMachine* getStateMachine() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  motion::core::cfg::ISysCfg* getCfg() override { return nullptr; }
  motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() override;
  motion::core::data::IRTInputs* getRTInputsDouble() override;
  const motion::core::data::IRTInputs* getRTInputsDouble() const override;
  motion::core::data::IRTInputs* getRTInputsInt64() override;
  const motion::core::data::IRTInputs* getRTInputsInt64() const override;
};

// The process-wide view (it asks the frame's handle on every call), or null
// while the frame has no extension handle.
__attribute__((visibility("hidden"))) motion::core::ISystem* extSystem();

}  // namespace motion::sync
