#pragma once
// The kernel's axis as the command library sees it: the error-handling
// and probe commands find these views by a cast of the
// object they run on. They sit on a class of their own over the axis
// classes, so that a test axis deriving from ObjAxs may still answer the
// views itself without two copies of one interface in its object.

#include <cstdint>
#include <type_traits>

#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_error_view.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"

namespace motion::core {

template <class Axis>
class [[gnu::visibility("hidden")]] ObjAxsWithViews : public Axis,
                        public cmd::axs::IAxsErrorView,
                        public cmd::axs::IAxsProfileView {
  static_assert(std::is_base_of_v<ObjAxs, Axis>, "the views answer for kernel axes only");

 public:
  using Axis::Axis;

  // IAxsErrorView
  MotionResult resetAxisObject() override { return this->reset(); }
  std::uint64_t getPreparationTick() const override { return this->getPrepTick(); }
  void wakePreparation() override { this->triggerCmdGarbargeCollection(); }
  MotionResult clearDriveError() override {
    IAxisProfileAdapter* adapter = this->getAxisProfileAdapter();
    return adapter != nullptr ? adapter->clearDeviceError() : AXS_ERR_NO_AXS_CMD;
  }
  MotionResult removeAdditionalCmd(cmd::ICmdFrame* frame) override {
    return this->pushAdditionalCmdToGarbageList(frame, this);
  }

  // IAxsProfileView: null while no axis profile is connected.
  const comm::axisprofile::IAxisProfileC* getAxisProfileTable() const override {
    const IAxisProfileAdapter* adapter = const_cast<ObjAxsWithViews*>(this)->getAxisProfileAdapter();
    return adapter != nullptr ? adapter->getProfile() : nullptr;
  }
};

// The axes the system creates.
using KernelAxs = ObjAxsWithViews<ObjAxs>;
using KernelAxsEncoder = ObjAxsWithViews<ObjAxsEncoder>;
using KernelAxsMover = ObjAxsWithViews<ObjAxsMover>;

}  // namespace motion::core
