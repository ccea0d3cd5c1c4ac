/*
 * Creates the kernel's axes and kinematics and passes their command requests on to the library's
 * axis command factory. Creation and set-up are two steps: createAxis() or createKinematic()
 * constructs the object from the system's managers, then initObject() gives it the wake function,
 * real-time data manager, flat configuration items and command options. The small look-up helpers
 * turn a null system into a null or empty result. Both the creator and the command factory are
 * stateless and exist once per process.
 */
#include "motion/core/system/kernel_objects.h"

#include "kernel_obj_creator.h"

#include <functional>
#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/obj_rt_inputs.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/system.h"

namespace motion::core::system {

namespace {

constexpr MotionResult OK = 0x140000;
constexpr MotionResult NOT_KERNEL_OBJECT = 0xF0100006;
// Category numbers of the system's creation functions.
constexpr std::uint32_t CAT_DRIVE = 1;
constexpr std::uint32_t CAT_ENCODER = 2;
constexpr std::uint32_t CAT_MOVER = 4;

// Forwards the axis object's requests by type number to the library.
class LibraryAxsCmdFactory : public cmd::axs::IAxsCmdFactory {
 public:
  cmd::axs::IAxsCmd* createCommand(std::uint32_t type, const IObjAxs* axis, bool buffered) override {
    auto* f = lib();
    return f != nullptr ? f->createCommand(static_cast<cmd::axs::AxsCmdType>(type), axis, buffered) : nullptr;
  }
  void deleteCommand(cmd::axs::IAxsCmd* command) override {
    if (auto* f = lib()) f->deleteCommand(command);
  }
  cmd::axs::IAxsCmd* allocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    auto* f = lib();
    return f != nullptr ? f->allocateNonBuffCmd(static_cast<cmd::axs::AxsCmdType>(type), axis) : nullptr;
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    if (auto* f = lib()) f->deAllocateNonBuffCmd(static_cast<cmd::axs::AxsCmdType>(type), axis);
  }

 private:
  // Looked up on every request instead of being stored, so the result follows the current state of
  // CmdFactories. While it is null, creating and allocating return null and the two releasing
  // calls do nothing.
  static cmd::axs::AxsCmdFactory* lib() { return CmdFactories::getInstance().getAxsCmdFactory(); }
};

ObjAxs* axisOf(IObj* o) { return dynamic_cast<ObjAxs*>(o); }

const CapabilityExtMgr* capabilityExtOf(ISystem* sys) {
  // The cast makes the call go through a const pointer, so the const form of the getter is used.
  return sys != nullptr ? static_cast<const ISystem*>(sys)->getCapablityExtMgr() : nullptr;
}

cfg::rt::RTDataMgr* dlRTMgrOf(ISystem* sys) { return sys != nullptr ? sys->getDlRTMgr() : nullptr; }

// The wake function exists on System only; another ISystem implementation gets an empty function.
// Calling an empty std::function throws, so the receiver has to test it first.
std::function<void()> wakeOf(ISystem* sys) {
  auto* s = dynamic_cast<System*>(sys);
  if (s == nullptr) return {};
  return s->garbageTrigger();
}
cmd::IGenericCmdOptionFactory* optionsOf(ISystem* sys) {
  return sys != nullptr ? sys->getGenericCmdOptionFactory() : nullptr;
}

// The kernel's own objects; the creation keeps no state.
class KernelObjCreator : public testing::IMotionObjCreator {
 public:
  IObj* createAxis(ISystem* system, const char* name, std::uint32_t category) override;
  IObj* createKinematic(ISystem* system, const char* name) override;
  // The object's init, then its lookups and the resort on a master change.
  MotionResult initObject(ISystem* system, IObj* object) override;
};

}  // namespace

// A kinematics reads the system's safe zones when it is made ready to run.
struct KinObjWiring {
  // Stores a function rather than the names, so the zones are read from the configuration valid at
  // the time of the call. It holds sys as a plain pointer: sys must not be null and must outlive
  // the use of kin. A missing configuration or zone set gives an empty list.
  [[gnu::visibility("hidden")]] static void wire(ObjKin& kin, ISystem* sys) {
    kin.m_safeZoneNames = [sys] {
      cfg::ISysCfg* config = sys->getCfg();
      const cfg::ISafeZones* zones = config != nullptr ? config->getSafeZones() : nullptr;
      return zones != nullptr ? zones->getSafeZoneNames() : std::vector<std::string>{};
    };
  }
};

IObj* KernelObjCreator::createAxis(ISystem* sys, const char* name, std::uint32_t category) {
  // Null is the answer to every failure here: a missing argument, an unknown category or an
  // allocation that fails.
  if (sys == nullptr || name == nullptr) return nullptr;
  data_mgr::IDataProviderMgr* providers = sys->getDataProviderMgr();
  state::IStateMachine* global = sys->getStateMachine();
  cfg::IExtCfgMgr* extCfgs = sys->getExtCfgMgr();
  data::IExtDataMgr* extDatas = sys->getExtDataMgr();
  cmd::IGenericCmdFactory* generic = sys->getGenericCmdFactory();
  data::IRTInputsMgr* inputs = sys->getRTInputsMgr();
  const CapabilityExtMgr* capabilities = capabilityExtOf(sys);
  // A new master changes the cycle's order: only a flag here, the cycle
  // itself sorts again before its next pass.
  std::function<void()> resort = [sys] {
    // The executor is looked up when the master changes, not when the axis is created, so an axis
    // can be built before one exists.
    if (IExecute* exec = sys->getExecute()) exec->markForResort();
  };
  ObjAxs* axis = nullptr;
  // The categories are 1, 2 and 4, so a value such as 3 matches none and creates nothing.
  switch (category) {
    case CAT_DRIVE:
      axis = new (std::nothrow)
          ObjAxs(name, global, extCfgs, extDatas, generic, inputs, capabilities, providers, resort);
      break;
    case CAT_ENCODER:
      axis = new (std::nothrow)
          ObjAxsEncoder(name, global, extCfgs, extDatas, generic, inputs, capabilities, providers, resort);
      break;
    case CAT_MOVER:
      axis = new (std::nothrow)
          ObjAxsMover(name, global, extCfgs, extDatas, generic, inputs, capabilities, providers, resort);
      break;
    default: return nullptr;
  }
  // A half-built axis is refused by its init, before it is registered.
  return axis;
}

IObj* KernelObjCreator::createKinematic(ISystem* sys, const char* name) {
  if (sys == nullptr || name == nullptr) return nullptr;
  // The object is only constructed here. Its safe zone look-up is added by initObject(), which
  // therefore has to follow.
  auto* kin = new (std::nothrow)
      ObjKin(name, sys->getStateMachine(), sys->getExtCfgMgr(), sys->getExtDataMgr(), sys->getRTInputsMgr(), capabilityExtOf(sys),
             sys->getDataProviderMgr());
  return kin;
}

// The kinematics is tried first, then the axis. An object that is neither is left alone and
// reported as OK, while a null argument gives NOT_KERNEL_OBJECT.
MotionResult KernelObjCreator::initObject(ISystem* sys, IObj* object) {
  if (sys == nullptr || object == nullptr) return NOT_KERNEL_OBJECT;
  if (auto* kin = dynamic_cast<ObjKin*>(object)) {
    cfg::ISysCfg* config = sys->getCfg();
    // A missing configuration is not refused here; init() receives null for the flat items and its
    // result decides.
    const MotionResult r =
        kin->init(wakeOf(sys), dlRTMgrOf(sys), config != nullptr ? config->getFlatItems() : nullptr, optionsOf(sys));
    // A failed init is returned unchanged and leaves the safe zones unwired. Any other result is
    // replaced by OK, so callers do not see different success codes.
    if (isMotionFailure(r)) return r;
    KinObjWiring::wire(*kin, sys);
    return OK;
  }
  auto* axis = axisOf(object);
  if (axis == nullptr) return OK;  // built by someone else, set up there
  cfg::ISysCfg* config = sys->getCfg();
  const MotionResult r =
      axis->init(wakeOf(sys), dlRTMgrOf(sys), config != nullptr ? config->getFlatItems() : nullptr, optionsOf(sys));
  if (isMotionFailure(r)) return r;
  return OK;
}

testing::IMotionObjCreator& kernelObjCreator() {
  // Constructed on the first call, which the language makes safe against simultaneous callers.
  static KernelObjCreator objects;
  return objects;
}

// The pointer refers to a static object, so callers must not delete it.
cmd::axs::IAxsCmdFactory* kernelAxsCmdFactory() {
  static LibraryAxsCmdFactory factory;
  return &factory;
}

}  // namespace motion::core::system
