// Shared shape of the data-table readers and settings that do not fit the
// plain reader pattern: the record's error and diagnosis, the slot looked
// up once under the table's use, the null-pointer reaction when missing.
#pragma once

#include <cmath>
#include <cstdint>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion::detail {

class DataOut {
 public:
  DataOut(void* param, uint8_t* rec, size_t error, size_t diag) : m_param(param), m_rec(rec), m_error(error), m_diag(diag) {}
  void fail(uint64_t diag) const {
    wr<uint8_t>(m_rec, m_error, 1);
    wr<uint64_t>(m_rec, m_diag, diag);
    setResult(m_param, false);
  }
  void failNullptr() const {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
  }
  void ok() const {
    wr<uint8_t>(m_rec, m_error, 0);
    wr<uint64_t>(m_rec, m_diag, 0);
    setResult(m_param, true);
  }

 private:
  void* m_param;
  uint8_t* m_rec;
  size_t m_error;
  size_t m_diag;
};

// An axis-group slot of the data table in the type its owner gives it.
template <typename Fn, typename Slot>
Fn axsDataSlot(const Frame::DataUse& t, Slot MotionDataIfAxsT::*slot) {
  if (!t || t->handle == nullptr || t->axs == nullptr) return nullptr;
  return reinterpret_cast<Fn>(t->axs->*slot);
}

// The sync extension's readers of one axis: body(fn, handle, axis) calls
// the slot and answers its result; a failure asks the axis' last diagnosis
// and traces the result. onFail runs before the failure of a call or of
// the record is written; a missing slot leaves the outputs alone.
template <typename Fn, typename Body, typename OnFail>
void syncReader(void* param, size_t error, size_t diag, const char* file, MovExtSlot MotionDataIfAxsT::*slot,
                Body&& body, OnFail&& onFail) {
  uint8_t* rec = dataRecord(param);
  if (rec == nullptr) {
    setResult(param, false);
    return;
  }
  const DataOut out(param, rec, error, diag);
  Frame::DataUse table(Frame::getInstance()->data());
  const Fn fn = axsDataSlot<Fn>(table, slot);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  const MotionResult r = axis == nullptr ? READER_BAD_RECORD : body(fn, table->handle, axis, rec);
  if (r == KERNEL_OK) {
    out.ok();
    return;
  }
  onFail(rec);
  if (r == READER_BAD_RECORD) {
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  PLC_MOV_ERR(file, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
  out.fail(CmdHelper::getLastDiagCode(axis, ObjectType::Axis));
}

}  // namespace plc::cmp::motion::detail
