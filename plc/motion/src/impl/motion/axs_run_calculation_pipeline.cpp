// Runs a named calculation pipeline of the axis once on the given inputs.
#include "ml_data_call.h"

namespace {
constexpr const char* FILE_NAME = "axs_run_calculation_pipeline";
constexpr size_t INPUTS_AT = 72;
constexpr size_t MAX_INPUTS = 16;
constexpr size_t ERROR_AT = 208;
constexpr size_t DIAG_AT = 216;
constexpr size_t RESULT_AT = 224;
constexpr uint64_t DIAG_TOO_MANY = plc::cmp::motion::diagCode(0x090F2040u, 0x0C560270u);
}  // namespace

extern "C" void ml_axsruncalculationpipeline(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = MotionResult (*)(void*, const char*, const char*, uint32_t, const char*, const double*, uint32_t,
                              double*);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  wr<uint8_t>(rec, ERROR_AT, 0);
  wr<double>(rec, RESULT_AT, 0.0);
  const detail::DataOut out(param, rec, ERROR_AT, DIAG_AT);
  Frame::DataUse table(Frame::getInstance()->data());
  const Fn fn = detail::axsDataSlot<Fn>(table, &MotionDataIfAxsT::axsRunCalculationPipeline);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const uint32_t count = rd<uint32_t>(rec, 200);
  if (count > MAX_INPUTS) {
    PLC_MOV_ERR(FILE_NAME,
                "InputsSize exceeds the maximum length of inputs that can be provided: InputsSize = %u, Maximum size = %zu",
                count, MAX_INPUTS);
    out.fail(DIAG_TOO_MANY);
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  const char* pipeline = rdText(rec, 16, 32);
  const char* further = rdText(rec, 50, 16);
  if (axis == nullptr || pipeline == nullptr || further == nullptr) {
    // The record's diagnosis is the answer.
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  double inputs[MAX_INPUTS] = {};
  for (size_t i = 0; i < count; ++i) inputs[i] = rd<double>(rec, INPUTS_AT + 8 * i);
  const uint32_t mode = static_cast<uint32_t>(static_cast<int32_t>(rd<int16_t>(rec, 48)));
  double value = 0.0;
  const MotionResult r = fn(table->handle, axis, pipeline, mode, further, inputs, count, &value);
  if ((r & 0x80000000u) != 0) {
    out.fail(CmdHelper::getLastDiagCode(axis, ObjectType::Axis));
    return;
  }
  wr<double>(rec, RESULT_AT, value);
  out.ok();
}
