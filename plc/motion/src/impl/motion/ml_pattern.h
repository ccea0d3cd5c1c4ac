// The two calling patterns every ml_* function follows: the command
// pattern (table, group and slot checked, record checked, one kernel call,
// command id, error and diagnosis written) and the reader pattern.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/frame.h"

namespace plc::cmp::motion::detail {

// The call record: the data record's address at 0, the BOOL result at 8.
inline uint8_t* dataRecord(void* param) {
  return param == nullptr ? nullptr : *static_cast<uint8_t**>(param);
}
inline void setResult(void* param, bool ok) {
  if (param != nullptr) static_cast<uint8_t*>(param)[8] = ok ? 1 : 0;
}

// A call record made for a shared body that gets the block record itself.
struct CallRecord {
  uint8_t* record;
  uint8_t ok = 0;
};
static_assert(offsetof(CallRecord, ok) == 8);
// The error output of the command result at r.
inline bool cmdError(const uint8_t* rec, size_t r) { return rec[r + 8] != 0; }

// The command record's tail at r: id, error, diagnosis.
inline void cmdFailed(uint8_t* rec, size_t r, uint64_t diag) {
  wr<uint64_t>(rec, r, NO_CMD_ID);
  wr<uint8_t>(rec, r + 8, 1);
  wr<uint64_t>(rec, r + 16, diag);
}

// body(fn, handle, source, name, rec, &id, &result) checks the record's
// inputs, traces the command and calls the slot; it answers false for
// inputs that must not reach the kernel.
// get(table) answers the slot's function, or null when anything of the
// way to it is missing.
// How a command's answer is judged: by the kernel's one success code, or,
// for the extensions' commands, by the result's sign; failText, when
// given, adds the result's text to the failure trace.
struct CmdJudgement {
  bool anyNonNegativeIsSuccess = false;
  const char* (*failText)(MotionResult) = nullptr;
  // The diagnosis of a refusal, when not the object's last one.
  uint64_t (*failDiag)(MotionResult, const char*) = nullptr;
};

template <typename Get, typename Body>
void runCommandWith(void* param, size_t r, const char* file, ObjectType type, Get&& get, Body&& body,
                    CmdJudgement judge = {}) {
  uint8_t* rec = dataRecord(param);
  if (rec == nullptr) {
    // No record to write into: only the result tells.
    setResult(param, false);
    return;
  }
  Frame::CmdUse table(Frame::getInstance()->cmd());
  decltype(get(*table.get())) fn = nullptr;
  if (table && table->handle != nullptr) fn = get(*table.get());
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    cmdFailed(rec, r, diag);
    setResult(param, false);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  const char* source = rdText(rec, 16, 64);
  MovCmdSourceInfo info{};
  info.type = ::motion::core::dia::CmdSourceType::PLC;
  info.number = 0;
  info.name = source;
  uint64_t id = 0;
  MotionResult result = 0;
  if (name == nullptr || source == nullptr || !body(fn, table->handle, info, name, rec, &id, &result)) {
    // The record's diagnosis is the answer.
    cmdFailed(rec, r, DIAG_BAD_RECORD);
    setResult(param, false);
    return;
  }
  const bool ok = judge.anyNonNegativeIsSuccess ? (result & 0x80000000u) == 0 : result == KERNEL_OK;
  if (ok) {
    wr<uint64_t>(rec, r, id);
    wr<uint8_t>(rec, r + 8, 0);
    wr<uint64_t>(rec, r + 16, 0);
    PLC_MOV_MSG(file, "  --> success! cmdID is %llu", static_cast<unsigned long long>(id));
    setResult(param, true);
    return;
  }
  cmdFailed(rec, r, judge.failDiag != nullptr ? judge.failDiag(result, name) : CmdHelper::getLastDiagCode(name, type));
  if (judge.failText != nullptr)
    PLC_MOV_ERR(file, "  --> failed!, error code: 0x%08X, error message: %s", static_cast<unsigned>(result),
                judge.failText(result));
  else
    PLC_MOV_ERR(file, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  setResult(param, false);
}

template <typename Group, typename Fn, typename Body>
void runCommand(void* param, size_t r, const char* file, ObjectType type, Group* MotionCmdIf2T::*group,
                Fn Group::*slot, Body&& body) {
  runCommandWith(
      param, r, file, type,
      [&](const MotionCmdIf2T& t) -> Fn { return t.*group != nullptr ? (t.*group)->*slot : nullptr; },
      static_cast<Body&&>(body));
}

// An extension's slot of the kinematics part, in the extension's type.
template <typename Fn>
inline Fn kinExtSlot(const MotionCmdIf2T& t, MovExtSlot MotionCmdIf2KinT::*slot) {
  return t.kin != nullptr ? reinterpret_cast<Fn>(t.kin->*slot) : nullptr;
}

template <typename Fn, typename Body>
void axisCommand(void* param, size_t r, const char* file, Fn MotionCmdIf2AxsT::*slot, Body&& body) {
  runCommand(param, r, file, ObjectType::Axis, &MotionCmdIf2T::axs, slot, static_cast<Body&&>(body));
}

// What a reader's body answers for an input of the record that cannot be
// passed on; no kernel result has this value.
inline constexpr MotionResult READER_BAD_RECORD = 0xFFFFFFFFu;

// Reader pattern. error and diag are the record's offsets; body(fn,
// handle, name, rec) calls the slot and answers the kernel's result.
template <typename Group, typename Fn, typename Body, typename OnFail>
void runReader(void* param, size_t error, size_t diag, ObjectType type, Group* MotionDataIfT::*group,
               Fn Group::*slot, Body&& body, OnFail&& onFail) {
  uint8_t* rec = dataRecord(param);
  if (rec == nullptr) {
    setResult(param, false);
    return;
  }
  Frame::DataUse table(Frame::getInstance()->data());
  Fn fn = nullptr;
  if (table && table->handle != nullptr && table.get()->*group != nullptr) fn = (table.get()->*group)->*slot;
  if (fn == nullptr) {
    // Nothing was asked: the outputs stay as the program left them.
    uint64_t code = 0;
    CmdHelper::doNullptrErrorReaction(code);
    wr<uint8_t>(rec, error, 1);
    wr<uint64_t>(rec, diag, code);
    setResult(param, false);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  if (name == nullptr) {
    onFail(rec);
    wr<uint8_t>(rec, error, 1);
    wr<uint64_t>(rec, diag, DIAG_BAD_RECORD);
    setResult(param, false);
    return;
  }
  const MotionResult result = body(fn, table->handle, name, rec);
  if (result == READER_BAD_RECORD) {
    onFail(rec);
    wr<uint8_t>(rec, error, 1);
    wr<uint64_t>(rec, diag, DIAG_BAD_RECORD);
    setResult(param, false);
    return;
  }
  if (result == KERNEL_OK) {
    wr<uint8_t>(rec, error, 0);
    wr<uint64_t>(rec, diag, 0);
    setResult(param, true);
    return;
  }
  onFail(rec);
  wr<uint8_t>(rec, error, 1);
  wr<uint64_t>(rec, diag, CmdHelper::getLastDiagCode(name, result, type));
  setResult(param, false);
}

}  // namespace plc::cmp::motion::detail

namespace plc::cmp::motion::detail {

// Command options of a kinematics: no command id; the option result at r
// (error BOOL, diagnosis ULINT at r+8). body(fn, handle, source, name,
// rec, &result) checks, traces and calls.
// onRefusal(result, name) answers the diagnosis of a refused option.
template <typename Get, typename Body, typename OnRefusal>
void kinOptionWith(void* param, size_t r, const char* file, Get&& get, Body&& body, OnRefusal&& onRefusal) {
  uint8_t* rec = dataRecord(param);
  if (rec == nullptr) {
    setResult(param, false);
    return;
  }
  auto fail = [&](uint64_t diag) {
    wr<uint8_t>(rec, r, 1);
    wr<uint64_t>(rec, r + 8, diag);
    setResult(param, false);
  };
  Frame::CmdUse table(Frame::getInstance()->cmd());
  decltype(get(*table->kinOpt)) fn = nullptr;
  if (table && table->handle != nullptr && table->kinOpt != nullptr) fn = get(*table->kinOpt);
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  const char* source = rdText(rec, 16, 64);
  MovCmdSourceInfo info{};
  info.type = ::motion::core::dia::CmdSourceType::PLC;
  info.name = source;
  MotionResult result = 0;
  if (name == nullptr || source == nullptr || !body(fn, table->handle, info, name, rec, &result)) {
    fail(DIAG_BAD_RECORD);
    return;
  }
  if (result == KERNEL_OK) {
    wr<uint8_t>(rec, r, 0);
    wr<uint64_t>(rec, r + 8, 0);
    PLC_MOV_MSG(file, "  --> success!");
    setResult(param, true);
    return;
  }
  PLC_MOV_ERR(file, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  fail(onRefusal(result, name));
}

template <typename Fn, typename Body>
void kinOption(void* param, size_t r, const char* file, Fn MotionCmdIf2KinOptT::*slot, Body&& body) {
  kinOptionWith(
      param, r, file, [&](const MotionCmdIf2KinOptT& o) -> Fn { return o.*slot; }, static_cast<Body&&>(body),
      [](MotionResult, const char* name) { return CmdHelper::getLastDiagCode(name, ObjectType::Kinematics); });
}

// An extension's slot of the option part, in the extension's type.
template <typename Fn, typename Body>
void kinOptionExt(void* param, size_t r, const char* file, MovExtSlot MotionCmdIf2KinOptT::*slot, Body&& body) {
  kinOptionWith(
      param, r, file, [&](const MotionCmdIf2KinOptT& o) { return reinterpret_cast<Fn>(o.*slot); },
      static_cast<Body&&>(body),
      [](MotionResult, const char* name) { return CmdHelper::getLastDiagCode(name, ObjectType::Kinematics); });
}

// The duration of a "p" option: 2 removes it, 1 keeps it on.
inline int32_t permanence(const uint8_t* rec, size_t removeAt) { return rdBool(rec, removeAt) ? 2 : 1; }

// The signals extension's answers of a refused switch-on-path option: an
// unknown object and its own missing handle map to fixed codes, the rest
// to the last diagnosis asked as for an axis.
inline uint64_t switchOnPathDiag(MotionResult result, const char* name) {
  if (result == 0xF0100004u) return diagCode(0x090F2001u, 0x0C560201u);
  if (result == 0xF010000Eu) return diagCode(0x090F2001u, 0x0C560270u);
  return CmdHelper::getLastDiagCode(name, ObjectType::Axis);
}

}  // namespace plc::cmp::motion::detail
