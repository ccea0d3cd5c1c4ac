// The synchronised-motion extension's commands as the motion library calls
// them: the parameter records built on the stack from the PLC's records,
// the slots' types, and the shared body of all ten functions.
#pragma once

#include <cstdint>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion::sync {

struct CouplingParams {
  double masterOffset;
  double slaveOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
};
struct CamInParams {
  CouplingParams coupling;
  double value1;
  double angleAdjust;
  int32_t int1;
  int32_t int2;
  const char* text;
  double value2;
  uint8_t flag1;
  uint8_t flag2;
  double value3;
  uint8_t flag3;
};
struct FlexProfileParams {
  CouplingParams coupling;
  int32_t int1;
  const char* text;
  int32_t int2;
  double value1;
  uint8_t flag1;
  uint8_t flag2;
  double angleAdjust;
};
struct FlexProfileParams2 {
  FlexProfileParams base;
  double slaveAdjust;
};
struct GearVelParams {
  double slaveVelOffset;
  int32_t ratioNum;
  int32_t ratioDen;
  double fineAdjust;
};
// Real-time data indices of the "ex" commands, 32 bits each.
struct GearPosIndices {
  uint32_t entries[11];
};
struct GearVelIndices {
  uint32_t entries[9];
};
struct ProfileIndices {
  uint32_t entries[16];
};

using GearInPosFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                     int32_t source, int32_t mode, int32_t direction, const CouplingParams* params,
                                     uint8_t buffered, uint64_t* id);
using GearInPosExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                       int32_t source, int32_t mode, int32_t direction, const CouplingParams* params,
                                       const GearPosIndices* indices, uint8_t buffered, uint64_t* id);
using GearInVelFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                     int32_t source, const GearVelParams* params, uint8_t buffered, uint64_t* id);
using GearInVelExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                       int32_t source, const GearVelParams* params, const GearVelIndices* indices,
                                       uint8_t buffered, uint64_t* id);
using CamInFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                 int32_t source, int32_t direction, const CamInParams* params, uint64_t* id);
using CamInExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                   int32_t source, int32_t direction, const CamInParams* params,
                                   const ProfileIndices* indices, uint64_t* id);
using FlexProfileFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                       int32_t source, int32_t direction, const FlexProfileParams* params,
                                       uint8_t buffered, uint64_t* id);
using FlexProfile2Fn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave, const char* master,
                                        int32_t source, int32_t direction, const FlexProfileParams2* params,
                                        uint8_t buffered, uint64_t* id);
using FlexProfileExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave,
                                         const char* master, int32_t source, int32_t direction,
                                         const FlexProfileParams* params, const ProfileIndices* indices,
                                         uint8_t buffered, uint64_t* id);
using FlexProfileEx2Fn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* slave,
                                          const char* master, int32_t source, int32_t direction,
                                          const FlexProfileParams2* params, const ProfileIndices* indices,
                                          uint8_t buffered, uint64_t* id);

// The common block at 104.
inline void readCoupling(const uint8_t* rec, CouplingParams& p) {
  p.masterOffset = rd<double>(rec, 104);
  p.slaveOffset = rd<double>(rec, 112);
  p.ratioNum = rd<int32_t>(rec, 120);
  p.ratioDen = rd<int32_t>(rec, 124);
  p.fineAdjust = rd<double>(rec, 128);
}
inline int32_t rdInt(const uint8_t* rec, size_t at) { return rd<int16_t>(rec, at); }
inline uint8_t rdFlag(const uint8_t* rec, size_t at) { return rdBool(rec, at) ? 1 : 0; }
template <typename Indices>
inline Indices readIndices(const uint8_t* rec, size_t at) {
  Indices i;
  std::memcpy(i.entries, rec + at, sizeof i.entries);
  return i;
}

// The gear-in functions' failure texts, by the result.
[[gnu::visibility("hidden")]] const char* resultText(MotionResult result);

// body(fn, h, info, slave, master, rec, id, result): the master name at 80
// is checked here; the extensions' slots are judged by their sign.
template <typename Fn, typename Body>
void syncCommand(void* param, size_t r, const char* file, MovExtSlot MotionCmdIf2AxsT::*slot, bool gearIn,
                 Body&& body) {
  detail::CmdJudgement judge;
  judge.anyNonNegativeIsSuccess = true;
  judge.failText = gearIn ? &resultText : nullptr;
  detail::runCommandWith(
      param, r, file, ObjectType::Axis,
      [slot](const MotionCmdIf2T& t) -> Fn { return t.axs != nullptr ? reinterpret_cast<Fn>(t.axs->*slot) : nullptr; },
      [&body](Fn fn, void* h, const MovCmdSourceInfo& info, const char* slave, uint8_t* rec, uint64_t* id,
              MotionResult* result) {
        const char* master = rdText(rec, 80, 16);
        if (master == nullptr) return false;
        return body(fn, h, info, slave, master, rec, id, result);
      },
      judge);
}

}  // namespace plc::cmp::motion::sync
