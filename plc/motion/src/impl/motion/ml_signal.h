// Motion signals: the signals extension's slots in the general group of the
// command table and in the system table's extension group.
#pragma once

#include <cstdint>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion::signal {

inline constexpr int SYS_GROUP_EXTENSION = 4;
inline constexpr int SYS_EXT_RESET_SIGNAL = 0;
inline constexpr int SYS_EXT_SET_SIGNAL = 1;
inline constexpr int SYS_EXT_GET_SIGNAL = 2;

using SignalCmdFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* name, uint32_t signalId,
                                     uint64_t* id);
using WaitForSignalCmdFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* name,
                                            uint32_t signalId, uint8_t autoReset, uint64_t* id);
using SignalCmdOptFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* name, uint32_t signalId);
using SignalFn = MotionResult (*)(void* h, uint32_t signalId);

inline constexpr uint64_t DIAG_NO_OBJECT = diagCode(0x090F2001u, 0x0C560201u);
inline constexpr uint64_t DIAG_NOT_READY = diagCode(0x090F2001u, 0x0C560270u);

// A refused signal command: no such object, the extension not ready, or
// the object's last diagnosis asked as for an axis.
[[gnu::visibility("hidden")]] inline uint64_t refusal(MotionResult result, const char* name) {
  if (result == 0xF0100004u) return DIAG_NO_OBJECT;
  if (result == 0xF010000Eu) return DIAG_NOT_READY;
  return CmdHelper::getLastDiagCode(name, ObjectType::Axis);
}

// body(fn, h, info, name, signalId, rec, id, result).
template <typename Fn, typename Body>
void signalCommand(void* param, size_t r, const char* file, MovExtSlot MotionCmdIf2GeneralT::*slot, Body&& body) {
  detail::CmdJudgement judge;
  judge.failDiag = &refusal;
  detail::runCommandWith(
      param, r, file, ObjectType::Axis,
      [slot](const MotionCmdIf2T& t) -> Fn {
        return t.general != nullptr ? reinterpret_cast<Fn>(t.general->*slot) : nullptr;
      },
      [&body](Fn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec, uint64_t* id,
              MotionResult* result) { return body(fn, h, info, name, rd<uint32_t>(rec, 80), rec, id, result); },
      judge);
}

// The immediate set and reset: record {signal UDINT, error at 8, diagnosis at 16}.
__attribute__((visibility("hidden"))) void immediate(void* param, int slot, const char* file);

}  // namespace plc::cmp::motion::signal
