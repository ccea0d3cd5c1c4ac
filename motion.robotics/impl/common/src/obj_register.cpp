/*
 * Connects the library with the kernel in four independent pairs of register and unregister calls:
 * frame, transformation prototypes, commands and data layer. The frame pair comes first on the way
 * in and last on the way out, as the data-layer step stores its factory and manager there. The
 * commands are driven by one slot table, which is used both to write the entry points and to clear
 * them.
 */
#include "motion/robotics/obj_register.h"

#include <new>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/provider/provider_manager.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "motion/robotics/joint_trafo/mounted_orientation_2d.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"
#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"
#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"

namespace motion::robotics {

namespace core = motion::core;
namespace jt = motion::robotics::joint_trafo;

namespace {
constexpr core::MotionResult OK = core::result::OBJ_FACTORY_OK;
constexpr core::MotionResult E_FAILED = 0xF0150001u;
constexpr core::MotionResult E_CREATE = 0xF0150002u;
// The one factory failure that registerAllObj accepts: the object is already registered.
constexpr core::MotionResult E_ALREADY = 0xF0150003u;

// One entry point: the command group, the position within that group, and the function with its
// type erased. The kernel calls it with the signature of that slot, so index and function must be
// changed together.
struct Slot {
  std::int32_t table;
  std::uint32_t index;
  void* fn;
};
// The robotics entries of the kinematics command and option groups.
const Slot SLOTS[] = {
    {MOV_CMD_IF2_KIN_OPT, 12, reinterpret_cast<void*>(&CmdOptionBeltSync::kinBeltSync)},
    {MOV_CMD_IF2_KIN_OPT, 13, reinterpret_cast<void*>(&CmdOptSafeAreaExec::kinSafeAreaExecCmdOpt)},
    {MOV_CMD_IF2_KIN, 15, reinterpret_cast<void*>(&cmd::MoveToPoint::kinMoveToPointLin)},
    {MOV_CMD_IF2_KIN, 16, reinterpret_cast<void*>(&cmd::MoveToPoint::kinMoveToPointDirect)},
};

// Yields null instead of throwing when memory runs out; registerAllObj and unregisterAllObj check
// for that.
template <class T, class... A>
std::unique_ptr<core::IAmCreatable> make(A... a) {
  return std::unique_ptr<core::IAmCreatable>(new (std::nothrow) T(a...));
}
}  // namespace

// Builds a fresh set on each call: one six-axis robot, three 1D and four 2D orientations, and five
// further kinematics, 13 objects in all. Registering and unregistering both start from this list,
// which keeps the two in step.
ObjRegister::ObjectList ObjRegister::createObjects() {
  constexpr auto JT = core::ObjFactoryType::JOINT_TRANSFORMATION;
  ObjectList list;
  list.emplace_back(make<jt::SixAxisRobotSphericalWrist>(), JT);
  for (auto v : {jt::MountedOrientation1D::X, jt::MountedOrientation1D::Y, jt::MountedOrientation1D::Z}) {
    list.emplace_back(make<jt::MountedOrientation1D>(v), JT);
  }
  for (auto v : {jt::MountedOrientation2D::XY, jt::MountedOrientation2D::YX, jt::MountedOrientation2D::ZX,
                 jt::MountedOrientation2D::ZY}) {
    list.emplace_back(make<jt::MountedOrientation2D>(v), JT);
  }
  list.emplace_back(make<jt::ThreeAxisDeltaRevoluteJoints>(), JT);
  list.emplace_back(make<jt::TwoAxisDeltaRevoluteJoints>(), JT);
  list.emplace_back(make<jt::TwoAxisDeltaSlide>(), JT);
  list.emplace_back(make<jt::TwoAxisParallelogram>(), JT);
  list.emplace_back(make<jt::ThreeAxisFlexStamper>(), JT);
  return list;
}

// Goes on after a factory failure, so one rejected object doesn't block the others; the last such
// failure is returned. An object that could not be created ends the loop at once, and those
// registered before it stay registered.
core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  if (factory == nullptr) return E_FAILED;
  core::MotionResult result = OK;
  for (auto& [object, type] : createObjects()) {
    if (object == nullptr) return E_CREATE;
    const core::MotionResult r = factory->registerObj(object, type);
    if (core::isMotionFailure(r) && r != E_ALREADY) result = r;
  }
  return result;
}

// The new objects serve only to supply the IDs under which their counterparts were registered.
// Results are ignored, so an object that was never registered doesn't stop the removal of the
// rest.
core::MotionResult ObjRegister::unregisterAllObj(core::IObjFactory* factory) {
  if (factory == nullptr) return OK;
  for (auto& [object, type] : createObjects()) {
    if (object != nullptr) (void)factory->unregisterObj(object->getID(), type);
  }
  return OK;
}

// The extension goes first: registerExternalConfigs gets the configuration manager from it through
// the frame.
void ObjRegister::registerFrame(const core::IMotionExt* ext, const MotionSysIf2T* sys, const MotionCmdIf2T* cmd,
                                const PersistenceHelperItf* persistence) {
  Frame& f = Frame::getInstance();
  f.setMotionExtIF(ext);
  f.registerExternalConfigs();
  f.setMotionSysIF(sys);
  f.setMotionCmdIF(cmd);
  f.setPersistenceHelper(persistence);
}

void ObjRegister::unregisterFrame() {
  Frame& f = Frame::getInstance();
  // Has to run while the frame still holds the extension, otherwise the configuration manager
  // can't be reached and the configurations stay registered.
  f.deregisterExternalConfigs();
  f.setMotionExtIF(nullptr);
  f.setMotionSysIF(nullptr);
  f.setMotionCmdIF(nullptr);
  f.setPersistenceHelper(nullptr);
}

// Either argument may be null, and its part is then skipped. The options are registered before the
// slots are written; if the safe-area option fails, the function returns with the slots untouched,
// whereas the belt-sync result is not evaluated.
core::MotionResult ObjRegister::registerAllCmd(const std::string& schemaFolder, const core::IMotionExt* ext,
                                               const MotionCmdIf2T* cmd) {
  if (ext != nullptr) {
    (void)CmdOptionBeltSync::registerCmdOption(*ext, schemaFolder);
    const core::cmd::CmdResult r = CmdOptSafeAreaExec::registerCmdOption(*ext, schemaFolder);
    if (core::cmd::isCmdFailure(r)) {
      ROBOTICS_TRACE_ERR("registerCmdOption of CmdOptSafeAreaExec failed! bfbs file %s", schemaFolder.c_str());
      return E_FAILED;
    }
  }
  if (cmd == nullptr) return OK;
  // The kernel's tables themselves are writable; this library holds them as read-only.
  auto* tables = const_cast<MotionCmdIf2T*>(cmd);
  for (const Slot& s : SLOTS) MovWriteSlot(MovCmdIfSlotWord(nullptr, tables, s.table, s.index), s.fn);
  return OK;
}

// Takes the options back in the reverse order of their registration, then writes null to each slot
// that registerAllCmd filled.
core::MotionResult ObjRegister::unregisterAllCmd(const core::IMotionExt* ext, const MotionCmdIf2T* cmd) {
  if (ext != nullptr) {
    (void)CmdOptSafeAreaExec::unregisterCmdOption(*ext);
    (void)CmdOptionBeltSync::unregisterCmdOption(*ext);
  }
  if (cmd != nullptr) {
    auto* tables = const_cast<MotionCmdIf2T*>(cmd);
    for (const Slot& s : SLOTS) MovWriteSlot(MovCmdIfSlotWord(nullptr, tables, s.table, s.index), nullptr);
  }
  return OK;
}

core::MotionResult ObjRegister::registerDatalayer(comm::datalayer::IDataLayerFactory* factory,
                                                  const std::string& schemaFolder) {
  Frame& f = Frame::getInstance();
  // Must precede initProviderManager, which takes the factory from the frame.
  f.setDatalayerFactory(factory);
  provider::ProviderManager* mgr = f.initProviderManager();
  if (mgr == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "registerOnMovKernel providerManager is nullptr");
    return E_FAILED;
  }
  // The schema folder is passed in before the provider starts running. If run fails, the manager
  // stays in the frame until unregisterDatalayer removes it.
  mgr->init(schemaFolder);
  if (mgr->run()) return OK;
  ROBOTICS_TRACE_ERR("%s", "registerOnMovKernel failed to run provider manager");
  return E_FAILED;
}

core::MotionResult ObjRegister::unregisterDatalayer() {
  Frame& f = Frame::getInstance();
  // The manager was built with the factory, so it is stopped and destroyed before the frame lets
  // go of the factory.
  f.deinitProviderManager();
  f.setDatalayerFactory(nullptr);
  return OK;
}

}  // namespace motion::robotics
