#pragma once
// The kernel's axis as the command library sees it: the error-handling,
// slave, coupling and probe commands find these views by a cast of the
// object they run on. They sit on a class of their own over the axis
// classes, so that a test axis deriving from ObjAxs may still answer the
// views itself without two copies of one interface in its object.

#include <cstdint>
#include <type_traits>

#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_coupling_view.h"
#include "motion/core/cmd/axs/axs_error_view.h"
#include "motion/core/cmd/axs/axs_slave_view.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"

namespace motion::core {

template <class Axis>
class ObjAxsWithViews : public Axis,
                        public cmd::axs::IAxsErrorView,
                        public cmd::axs::IAxsSlaveView,
                        public cmd::axs::IAxsCouplingView,
                        public cmd::axs::IAxsProfileView,
                        public cmd::axs::IAxsAdditionalSlotsView {
  static_assert(std::is_base_of_v<ObjAxs, Axis>, "the views answer for kernel axes only");
  static constexpr bool kEncoder = std::is_base_of_v<ObjAxsEncoder, Axis>;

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

  // IAxsAdditionalSlotsView: a stop or abort ends the interrupts running there.
  cmd::ICmdFrame* getAdditionalSlotFrame(std::uint32_t slot) const override {
    return this->getActiveAdditionalExecCmdFromSlot(slot);
  }

  // IAxsSlaveView
  bool slaveHasMaster() const override { return const_cast<ObjAxsWithViews*>(this)->getSlave()->hasMaster(); }
  MotionResult readSlaveMasterState(ErrLevel& level, std::uint32_t index) const override {
    return const_cast<ObjAxsWithViews*>(this)->getSlave()->readMasterState(&level, index);
  }
  MotionResult readSlaveMasterValues(double* pos, double* vel, double* acc, std::uint32_t index) const override {
    return const_cast<ObjAxsWithViews*>(this)->getSlave()->readMasterData(pos, vel, acc, index);
  }
  MotionResult detachFromKinMaster() override { return this->removeFromKinMaster(); }
  MotionResult detachFromGantryMaster() override { return this->removeFromGantryMaster(); }
  MotionResult addAxisEStop(bool activate) override { return this->addEStopCommand(activate); }

  // IAxsCouplingView; an encoder only measures and is never coupled.
  std::int32_t getAxisStateCode() const override { return static_cast<std::int32_t>(this->getStm()->getState()); }
  bool isKinematicsAxis() const override { return const_cast<ObjAxsWithViews*>(this)->getSlave()->hasKinMaster(); }
  MotionResult coupleToGantryMaster(IObj& master, const char* masterName, const cmd::IContainer* data,
                                    bool add) override {
    auto* m = dynamic_cast<ObjAxs*>(&master);
    if (kEncoder || m == nullptr || m == this || masterName == nullptr) {
      return AXS_ERR_NO_MASTER;
    }
    return this->addToGantryMaster(*m, masterName, data, add);
  }
  MotionResult uncoupleFromGantryMaster() override { return this->removeFromGantryMaster(); }
  MotionResult coupleToKinematics(IObj& kinematics, bool add) override {
    auto* k = dynamic_cast<ObjKin*>(&kinematics);
    return k != nullptr ? this->addToKinMaster(*k, add) : AXS_ERR_NO_MASTER;
  }
  MotionResult uncoupleFromKinematics() override { return this->removeFromKinMaster(); }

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
