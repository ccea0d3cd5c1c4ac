// Readers whose record holds no object name: a read handle or a number
// first. get(table) answers the slot or null; body(fn, handle, rec) calls
// it; failDiag(result) answers the diagnosis of a refusal.
#pragma once

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion::detail {

template <typename Use, typename Get, typename Body, typename FailDiag>
void rawReader(void* param, Use&& table, size_t error, size_t diag, Get&& get, Body&& body, FailDiag&& failDiag,
               const char* file) {
  uint8_t* rec = dataRecord(param);
  if (rec == nullptr) {
    setResult(param, false);
    return;
  }
  decltype(get(table)) fn = get(table);
  if (fn == nullptr) {
    uint64_t code = 0;
    CmdHelper::doNullptrErrorReaction(code);
    wr<uint8_t>(rec, error, 1);
    wr<uint64_t>(rec, diag, code);
    setResult(param, false);
    return;
  }
  const MotionResult result = body(fn, rec);
  if (result == KERNEL_OK) {
    wr<uint8_t>(rec, error, 0);
    wr<uint64_t>(rec, diag, 0);
    setResult(param, true);
    return;
  }
  if (file != nullptr) PLC_MOV_ERR(file, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  wr<uint8_t>(rec, error, 1);
  wr<uint64_t>(rec, diag, failDiag(result));
  setResult(param, false);
}

}  // namespace plc::cmp::motion::detail
