// State values that the kernel computes on request for one object: the
// braking distance and the command-option texts.

#include <atomic>
#include <cstddef>

#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

namespace {
constexpr MotionResult KERNEL_OK = 0x00100000u;
// Words of the system table: the handle, the option texts.
constexpr std::size_t WORD_HANDLE = 0;
constexpr std::size_t WORD_PRESELECTED_CMD_OPT = 44;
constexpr std::size_t WORD_ACTIVE_CMD_OPT = 45;

using CmdOptTextFn = MotionResult (*)(void*, const char*, std::string&);

void* word(const MotionSysIfT& table, std::size_t index) {
  return std::atomic_ref<void* const>(table.words[index]).load(std::memory_order_acquire);
}
}  // namespace

double NodeStateHelper::getAxsBrakingDistance(const dia::IDia& dia) {
  const MotionSysIfT* table = ExtDepMgr::getInstance()->getMotionSysIF();
  if (table == nullptr) return 0.0;
  auto* sys = static_cast<IMotionSys*>(word(*table, WORD_HANDLE));
  if (sys == nullptr) return 0.0;
  // Asked for SI: the node converts to the axis unit itself.
  double value = 0.0;
  const std::string name = dia.getObjName();
  if (sys->getBrakingDistance(name.c_str(), value, true) != KERNEL_OK) return 0.0;
  return value;
}

namespace {
// An option text of the object through the system table; empty while the
// kernel has not handed its table over or knows no such object.
std::string cmdOptText(const dia::IDia& dia, std::size_t slot) {
  const MotionSysIfT* table = ExtDepMgr::getInstance()->getMotionSysIF();
  if (table == nullptr) return std::string();
  auto fn = reinterpret_cast<CmdOptTextFn>(word(*table, slot));
  if (fn == nullptr) return std::string();
  std::string text;
  const std::string name = dia.getObjName();
  return fn(word(*table, WORD_HANDLE), name.c_str(), text) == KERNEL_OK ? text : std::string();
}
}  // namespace

std::string NodeStateHelper::getCmdOptActive(const dia::IDia& dia) { return cmdOptText(dia, WORD_ACTIVE_CMD_OPT); }

std::string NodeStateHelper::getCmdOptPreselected(const dia::IDia& dia) {
  return cmdOptText(dia, WORD_PRESELECTED_CMD_OPT);
}

const char* NodeStateHelper::getFirstMasterName(IObjSlave& slave) { return slave.getMasterName(0); }

}  // namespace motion::core::provider_new
