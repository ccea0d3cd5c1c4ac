// Braking distance of an axis by the first of the asked kinds the kernel can give.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_get_braking_distance_ex";
constexpr size_t TYPES_AT = 16;
constexpr size_t TYPE_ENTRIES = 8;
constexpr size_t ERROR_AT = 32;
constexpr size_t DIAG_AT = 40;
constexpr size_t DISTANCE_AT = 48;
constexpr size_t USED_AT = 56;
constexpr uint64_t DIAG_UNDEFINED_TYPE = plc::cmp::motion::diagCode(0x090F2001u, 0x0C560270u);
}  // namespace

extern "C" void ml_axsgetbrakingdistanceex(void* param) {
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
  MovDataBrakeExFn fn = nullptr;
  if (table && table->handle != nullptr && table->axs != nullptr) fn = table->axs->getBrakingDistanceEx;
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  if (axis == nullptr) {
    fail(DIAG_BAD_RECORD);
    return;
  }
  // Only the kinds 1 and 2 exist; the list ends at the first 0.
  uint32_t types[TYPE_ENTRIES] = {};
  uint32_t count = 0;
  for (size_t i = 0; i < TYPE_ENTRIES; ++i) {
    const int16_t t = rd<int16_t>(rec, TYPES_AT + 2 * i);
    if (t == 0) break;
    if (t == 1 || t == 2) types[count++] = static_cast<uint32_t>(t);
  }
  double distance = rd<double>(rec, DISTANCE_AT);
  uint32_t used = 0;
  const MotionResult result = fn(table->handle, axis, types, count, &distance, &used);
  // The outputs hold what the kernel left in them, also on a refusal.
  wr<double>(rec, DISTANCE_AT, distance);
  wr<int16_t>(rec, USED_AT, static_cast<int16_t>(used));
  if (result != KERNEL_OK) {
    fail(CmdHelper::getLastDiagCode(axis, result, ObjectType::Axis));
    return;
  }
  if (used != 1 && used != 2) {
    wr<int16_t>(rec, USED_AT, 0);
    PLC_MOV_ERR(FILE_NAME, "  --> failed! distanceType is UNDEFINED");
    fail(DIAG_UNDEFINED_TYPE);
    return;
  }
  wr<uint8_t>(rec, ERROR_AT, 0);
  wr<uint64_t>(rec, DIAG_AT, 0);
  detail::setResult(param, true);
}
