// State values that the kernel computes on request for one object: the
// braking distance and the command-option texts.

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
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

namespace {
// An option text of the object, from the kernel's data table; empty while
// the kernel has not handed its table over or knows no such object.
std::string cmdOptText(const dia::IDia& dia,
                       MotionResult (bundle_if::MotionData::*get)(const char*, std::string&)) {
  const MotionDataIfT* table = ExtDepMgr::getInstance()->getMotionDataIF();
  if (table == nullptr || table->handle == nullptr) return std::string();
  auto* data = static_cast<bundle_if::MotionData*>(table->handle);
  std::string text;
  const std::string name = dia.getObjName();
  return (data->*get)(name.c_str(), text) == KERNEL_OK ? text : std::string();
}
}  // namespace

std::string NodeStateHelper::getCmdOptActive(const dia::IDia& dia) {
  return cmdOptText(dia, &bundle_if::MotionData::getActiveCmdOptString);
}

std::string NodeStateHelper::getCmdOptPreselected(const dia::IDia& dia) {
  return cmdOptText(dia, &bundle_if::MotionData::getPreselectedCmdOptString);
}

}  // namespace motion::core::provider_new
