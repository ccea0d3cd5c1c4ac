#pragma once
// An axis object of the kernel over the axis command factory a test brings
// (a double or a bridge), without the system's managers. Including this
// header defines the hook the axis asks for its factory while it is built;
// axes built otherwise keep the library's.

#include <functional>
#include <string>
#include <utility>

#include "motion/core/obj_axs.h"

namespace testing_support {

struct PendingAxsCmdFactory {
  bool set = false;
  motion::core::cmd::axs::IAxsCmdFactory* factory = nullptr;
};

// The factory for the axis this thread builds next.
inline PendingAxsCmdFactory& pendingAxsCmdFactory() {
  static thread_local PendingAxsCmdFactory pending;
  return pending;
}

// Lives while the base axis is built (a temporary of its initialiser), so
// that only that axis takes the factory, a null one included.
class AxsCmdFactoryForNextAxis {
 public:
  explicit AxsCmdFactoryForNextAxis(motion::core::cmd::axs::IAxsCmdFactory* factory) {
    pendingAxsCmdFactory() = {true, factory};
  }
  ~AxsCmdFactoryForNextAxis() { pendingAxsCmdFactory() = {}; }
  AxsCmdFactoryForNextAxis(const AxsCmdFactoryForNextAxis&) = delete;
  AxsCmdFactoryForNextAxis& operator=(const AxsCmdFactoryForNextAxis&) = delete;
  const std::string& operator()(const std::string& name) const { return name; }
};

template <class Axis>
class AxisWithFactory : public Axis {
 public:
  AxisWithFactory(const std::string& name, motion::core::state::IStateMachine* globalState,
                  motion::core::cmd::axs::IAxsCmdFactory* cmdFactory,
                  motion::core::data_mgr::IDataProviderMgr* dataProviderMgr)
      : Axis(AxsCmdFactoryForNextAxis(cmdFactory)(name), globalState, nullptr, nullptr, nullptr, nullptr, nullptr,
             dataProviderMgr, {}) {}
  // With the system's managers, as the kernel creates its axes.
  AxisWithFactory(motion::core::cmd::axs::IAxsCmdFactory* cmdFactory, const std::string& name,
                  motion::core::state::IStateMachine* globalState, motion::core::cfg::IExtCfgMgr* extCfgMgr,
                  motion::core::data::IExtDataMgr* extDataMgr, motion::core::cmd::IGenericCmdFactory* genericCmdFactory,
                  motion::core::data::IRTInputsMgr* rtInputsMgr,
                  const motion::core::CapabilityExtMgr* capabilityExtMgr,
                  motion::core::data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange)
      : Axis(AxsCmdFactoryForNextAxis(cmdFactory)(name), globalState, extCfgMgr, extDataMgr, genericCmdFactory,
             rtInputsMgr, capabilityExtMgr, dataProviderMgr, std::move(onMasterChange)) {}
  // What the tests read of the axis' inside.
  using Axis::extrapolationActive;
  using Axis::getDeviceErrorType;
};

}  // namespace testing_support

extern "C" inline __attribute__((used, visibility("default"))) bool mov_kernel_axs_cmd_factory_seam(
    motion::core::cmd::axs::IAxsCmdFactory** factory) {
  testing_support::PendingAxsCmdFactory& pending = testing_support::pendingAxsCmdFactory();
  if (!pending.set) return false;
  *factory = pending.factory;
  pending = {};
  return true;
}
