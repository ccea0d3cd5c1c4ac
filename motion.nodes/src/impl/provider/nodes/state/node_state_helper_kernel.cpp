// State values that the kernel computes on request for one object: the
// braking distance and the command-option texts.

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

namespace {
constexpr MotionResult KERNEL_OK = 0x00100000u;
}  // namespace

double NodeStateHelper::getAxsBrakingDistance(const dia::IDia& dia) {
  const MotionDataIfT* table = ExtDepMgr::getInstance()->getMotionDataIF();
  if (table == nullptr || table->handle == nullptr) return 0.0;
  // The table's C slot answers in the axis unit; the node converts from SI
  // itself, so the kernel object behind the handle is asked for SI.
  auto* data = static_cast<bundle_if::MotionData*>(table->handle);
  double value = 0.0;
  const std::string name = dia.getObjName();
  if (data->getBrakingDistance(name.c_str(), value, true) != KERNEL_OK) return 0.0;
  return value;
}

bool NodeStateHelper::getCmdOptActive(const dia::IDia&, std::string& text) {
  // The kernel's data table leaves the slot of the active command's option
  // text empty, and the active command itself may be replaced by the cycle
  // while it would be read.
  text.clear();
  return false;
}

std::string NodeStateHelper::getCmdOptPreselected(const dia::IDia& dia) {
  obj_manager::IObjectManager* objects = ExtDepMgr::getInstance()->getObjectManager();
  if (objects == nullptr) return std::string();
  IObj* object = objects->findObject(dia.getObjName(), ObjectType::Undefined);
  auto* view = dynamic_cast<cmd::IObjCmdOptHandlerView*>(object);
  cmd::ICmdOptHandler* options = view != nullptr ? view->getCmdOptHandler() : nullptr;
  // The handler keeps its text under its own lock.
  return options != nullptr ? options->getCmdOptString() : std::string();
}

}  // namespace motion::core::provider_new
