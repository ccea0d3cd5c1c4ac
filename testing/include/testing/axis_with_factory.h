#pragma once
// An axis object of the kernel over the axis command factory a test brings
// (a double or a bridge), without the system's managers.

#include <functional>
#include <string>
#include <utility>

#include "motion/core/obj_axs.h"

namespace testing_support {

template <class Axis>
class AxisWithFactory : public Axis {
 public:
  AxisWithFactory(const std::string& name, motion::core::state::IStateMachine* globalState,
                  motion::core::cmd::axs::IAxsCmdFactory* cmdFactory,
                  motion::core::data_mgr::IDataProviderMgr* dataProviderMgr)
      : Axis(cmdFactory, name, globalState, nullptr, nullptr, nullptr, nullptr, nullptr, dataProviderMgr, {}) {}
  // With the system's managers, as the kernel creates its axes.
  AxisWithFactory(motion::core::cmd::axs::IAxsCmdFactory* cmdFactory, const std::string& name,
                  motion::core::state::IStateMachine* globalState, motion::core::cfg::IExtCfgMgr* extCfgMgr,
                  motion::core::data::IExtDataMgr* extDataMgr, motion::core::cmd::IGenericCmdFactory* genericCmdFactory,
                  motion::core::data::IRTInputsMgr* rtInputsMgr,
                  const motion::core::CapabilityExtMgr* capabilityExtMgr,
                  motion::core::data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange)
      : Axis(cmdFactory, name, globalState, extCfgMgr, extDataMgr, genericCmdFactory, rtInputsMgr, capabilityExtMgr,
             dataProviderMgr, std::move(onMasterChange)) {}
  // What the tests read of the axis' inside.
  using Axis::extrapolationActive;
  using Axis::getDeviceErrorType;
};

}  // namespace testing_support
