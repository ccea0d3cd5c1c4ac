// An application declares that it uses motion: its stop, reset and
// exception events then make the kernel set its objects' error level.
#include "ml_functions.h"
#include "motion/core/dia/i_dia.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/event_manager.h"
#include "plc/cmp/motion/frame.h"
#include "plc/runtime/plc_app.h"

namespace {
constexpr const char* FILE_NAME = "give_app_to_runtime";
using GetDiagObjFn = ::motion::core::dia::IDia* (*)(void*, const char*);
}  // namespace

extern "C" void motiongiveapptoruntime(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  auto* p = static_cast<uint8_t*>(param);
  const APPLICATION* app = p != nullptr ? *reinterpret_cast<APPLICATION* const*>(p) : nullptr;
  if (app != nullptr) {
    EventManager::getInstance()->addToMotionAppList(std::string(app->szName, strnlen(app->szName, sizeof app->szName)));
    p[8] = 1;
    return;
  }
  if (p != nullptr) p[8] = 0;
  // Without the application every event has to react from now on.
  EventManager::getInstance()->forceEventReaction();
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_DIAGNOSIS);
  auto getDiagObj = group != nullptr ? reinterpret_cast<GetDiagObjFn>(group[SYS_DIAG_GET_DIAG_OBJ]) : nullptr;
  ::motion::core::dia::IDia* dia = getDiagObj != nullptr ? getDiagObj(table->head[0], nullptr) : nullptr;
  if (dia == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "The pointer to the PLC-App is null and also the pointer to the diagnosis interface");
    return;
  }
  ::motion::core::dia::CmdSourceInfo source{::motion::core::dia::CmdSourceType::PLC, 0, nullptr};
  dia->setNewDiag(0x090F0400u, 0x0C570450u, source, FILE_NAME, "motiongiveapptoruntime", __LINE__, "%s", "");
  dia->sendDiagnosis(FILE_NAME, "motiongiveapptoruntime", __LINE__);
}
