// Feeds one set-point value to an axis in cyclic set-point mode, at the task's rate:
// the call trace goes through the limiter, a failure is traced every time.
#include "ml_functions.h"
#include "ml_pattern.h"
#include "set_point_log.h"

namespace {
// Shares its trace name with the command that enters the mode.
constexpr const char* FILE_NAME = "axs_cyclic_setpoint";
using SetFn = MovResult (*)(void*, const char*, double);
constexpr size_t ERROR_AT = 88;
constexpr size_t DIAG_AT = 96;
}  // namespace

extern "C" void ml_setcyclicsetpoint(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const auto fail = [&](uint64_t diag) {
    wr<uint8_t>(rec, ERROR_AT, 1);
    wr<uint64_t>(rec, DIAG_AT, diag);
    detail::setResult(param, false);
  };
  Frame::DataUse table(Frame::getInstance()->data());
  SetFn fn = nullptr;
  if (table && table->handle != nullptr && table->axs != nullptr)
    fn = reinterpret_cast<SetFn>(table->axs->setAxisCyclicSetPoint);
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  const double value = rd<double>(rec, 80);
  if (axis == nullptr) {
    // The record's diagnosis is the answer.
    fail(DIAG_BAD_RECORD);
    return;
  }
  if (doLog())
    PLC_MOV_MSG(FILE_NAME, "call motion system interface setAxisCyclicSetPoint( obj= %s, value= %0.3f )", axis, value);
  const MotionResult result = fn(table->handle, axis, value);
  if (result == KERNEL_OK) {
    wr<uint8_t>(rec, ERROR_AT, 0);
    wr<uint64_t>(rec, DIAG_AT, 0);
    detail::setResult(param, true);
    return;
  }
  PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  fail(CmdHelper::getLastDiagCode(axis, ObjectType::Axis));
}
