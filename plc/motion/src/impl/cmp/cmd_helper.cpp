#include "plc/cmp/motion/cmd_helper.h"

#include "motion/core/dia/i_dia.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/frame.h"

namespace plc::cmp::motion::CmdHelper {

namespace {
constexpr const char* FILE_NAME = "cmd_helper";
using GetDiagObjFn = ::motion::core::dia::IDia* (*)(void*, const char*);
}  // namespace

void doNullptrErrorReaction(uint64_t& diag) {
  PLC_MOV_ERR(FILE_NAME, "Nullptr occurred!");
  diag = DIAG_NULLPTR;
}

uint64_t getLastDiagCode(const char* objectName, ObjectType type) {
  Frame::SysUse table(Frame::getInstance()->sys());
  // Only the table, its group and the slot are needed here; the kernel
  // answers a null handle itself (no diagnosis object).
  void* const* group = table ? static_cast<void* const*>(table->head[SYS_GROUP_DIAGNOSIS]) : nullptr;
  auto getDiagObj = group != nullptr ? reinterpret_cast<GetDiagObjFn>(group[SYS_DIAG_GET_DIAG_OBJ]) : nullptr;
  if (getDiagObj == nullptr) {
    uint64_t diag = 0;
    doNullptrErrorReaction(diag);
    return diag;
  }
  if (::motion::core::dia::IDia* dia = getDiagObj(table->head[0], objectName); dia != nullptr)
    return diagCode(dia->getMainDiagCode(), dia->getDetailedDiagCode());
  switch (type) {
    case ObjectType::Axis:
      return DIAG_NO_DIAG_AXIS;
    case ObjectType::Kinematics:
      return DIAG_NO_DIAG_KIN;
    default:
      return DIAG_NO_DIAG_OTHER;
  }
}

uint64_t getLastDiagCode(const char* objectName, MotionResult result, ObjectType type) {
  switch (result) {
    case 0xF0100004u:
      return DIAG_NO_DIAG_OTHER;
    case 0xF010000Bu:
      return DIAG_STATE;
    case 0xF010000Cu:
      return DIAG_INVALID;
    case 0xF0100011u:
      return DIAG_CATEGORY;
    case 0xF0100014u:
      return DIAG_AXIS_LIMIT;
    default:
      return getLastDiagCode(objectName, type);
  }
}

void dynLimitsIecToMotion(const tagML_iDynLimits& iec, MovDynamicLimits& limits) {
  limits.vel = iec.vel;
  limits.acc = iec.acc;
  limits.dec = iec.dec;
  limits.jerkAcc = iec.jerkAcc;
  limits.jerkDec = iec.jerkDec;
  limits.jerkAcc2 = 0.0;
  limits.jerkDec2 = 0.0;
}

void dynLimitsMotionToIec(MovDynamicLimits limits, tagML_iDynLimits& iec) {
  iec.vel = limits.vel;
  iec.acc = limits.acc;
  iec.dec = limits.dec;
  iec.jerkAcc = limits.jerkAcc;
  iec.jerkDec = limits.jerkDec;
}

}  // namespace plc::cmp::motion::CmdHelper
