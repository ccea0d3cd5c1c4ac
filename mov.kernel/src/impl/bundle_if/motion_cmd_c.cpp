// The C functions of the command tables: thin calls into the operations of
// the handle's MotionCmd. A null handle answers 0xF0100001 and touches
// nothing; a null pointer the operation needs answers 0xF010000C; the id
// is written only on success.

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"

using motion::core::MotionResult;
using motion::core::bundle_if::CMD_ERR_FAILED;
using motion::core::bundle_if::CMD_ERR_INVALID;
using motion::core::bundle_if::MotionCmdBase;
using motion::core::cmd::CmdOptPermType;

namespace {

const MotionCmdBase* cmdOf(void* h) { return static_cast<const MotionCmdBase*>(h); }

// The caller's record, member by member; the enums pass as they are, so the
// command judges values it does not know.
motion::core::cmd::ProbeDataT toProbeData(const MovProbeData& in) {
  motion::core::cmd::ProbeDataT out;
  out.measuringSignal = static_cast<motion::core::cmd::probe::MeasuringSignalSel>(in.measuringSignal);
  out.measuringType = static_cast<motion::core::cmd::probe::MeasuringType>(in.measuringType);
  out.evaluateEdge = static_cast<motion::core::cmd::probe::EvaluateEdgeType>(in.evaluateEdge);
  out.edgeDiffMode = in.edgeDiffMode;
  out.expectWindowActive = in.expectWindowActive != 0;
  out.expectWindowStart = in.expectWindowStart;
  out.expectWindowEnd = in.expectWindowEnd;
  out.markerFailureActive = in.markerFailureActive != 0;
  out.markerFailureMaxCount = in.markerFailureMaxCount;
  out.deadTimeActive = in.deadTimeActive != 0;
  out.deadTimePositive = in.deadTimePositive;
  out.deadTimeNegative = in.deadTimeNegative;
  out.levelMonitoring = in.levelMonitoring != 0;
  out.baseConfigFlag = in.baseConfigFlag != 0;
  return out;
}

// Runs the operation with a local id and hands it out on success only.
template <typename Op>
MotionResult withId(void* h, const MovCmdSourceInfo* info, uint64_t* id, Op op) {
  if (h == nullptr) {
    return CMD_ERR_FAILED;
  }
  if (info == nullptr || id == nullptr) {
    return CMD_ERR_INVALID;
  }
  std::uint64_t local = 0;
  const MotionResult r = op(*cmdOf(h), local);
  if (!motion::core::isMotionFailure(r)) {
    *id = local;
  }
  return r;
}

template <typename Op>
MotionResult noId(void* h, const MovCmdSourceInfo* info, Op op) {
  if (h == nullptr) {
    return CMD_ERR_FAILED;
  }
  if (info == nullptr) {
    return CMD_ERR_INVALID;
  }
  return op(*cmdOf(h));
}

bool flag(uint8_t v) { return (v & 0xFF) != 0; }

// The numbers keep their full value in the typed parameters (each type has
// the width and sign of the number), so the operations still refuse a type,
// coordinate system or brake limit outside their range.
motion::core::cmd::kin::KinCmdType kinType(uint32_t v) { return static_cast<motion::core::cmd::kin::KinCmdType>(v); }
motion::core::cmd::axs::AxsCmdType axsType(uint32_t v) { return static_cast<motion::core::cmd::axs::AxsCmdType>(v); }
motion::core::cmd::axs::CmdPosAbsDir posDir(uint32_t v) { return static_cast<motion::core::cmd::axs::CmdPosAbsDir>(v); }
motion::core::cmd::axs::CmdJogDir jogDir(uint32_t v) { return static_cast<motion::core::cmd::axs::CmdJogDir>(v); }
motion::core::cmd::kin::CmdTargetCOS targetCos(int32_t v) {
  return static_cast<motion::core::cmd::kin::CmdTargetCOS>(v);
}
motion::core::ipo::IVAJBrakeLimit brake(uint32_t v) { return static_cast<motion::core::ipo::IVAJBrakeLimit>(v); }
CmdOptPermType perm(int32_t p) { return static_cast<CmdOptPermType>(p); }

}  // namespace

extern "C" {

MovResult MOV_KERNEL_AxsPosCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, double target,
                               const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsPosCmd(*info, axis, axsType(type), target, *lim, flag(buffered), i);
  });
}

MovResult MOV_KERNEL_AxsPosCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type,
                                 double target, const MovDynamicLimits* lim, uint32_t dir, uint8_t buffered,
                                 uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsPosCmdEx(*info, axis, axsType(type), target, *lim, posDir(dir), flag(buffered), i);
  });
}

MovResult MOV_KERNEL_AxsVelocityCmd(void* h, const MovCmdSourceInfo* info, const char* axis, double targetVel,
                                    const MovDynamicLimits* lim, uint8_t driveVelMode, uint8_t buffered,
                                    uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsVelCmd(*info, axis, targetVel, *lim, flag(driveVelMode), flag(buffered), i);
  });
}

MovResult MOV_KERNEL_AxsJogCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint32_t type, uint32_t dir,
                               double incr, const MovDynamicLimits* lim, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsJogCmd(*info, axis, axsType(type), jogDir(dir), incr, *lim, i);
  });
}

MovResult MOV_KERNEL_AxsTorqueCmd(void* h, const MovCmdSourceInfo* info, const char* axis, double targetTrq,
                                  double trqRamp, const MovDynamicLimits* lim, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsTorqueCmd(*info, axis, targetTrq, trqRamp, *lim, i);
  });
}

MovResult MOV_KERNEL_AxsPowerCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t switchOn,
                                 uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsPowerCmd(*info, axis, flag(switchOn), i); });
}

MovResult MOV_KERNEL_AxsAbortCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                 const MovDynamicBreakLimits* lim, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsAbortCmd(*info, axis, *lim, i); });
}

MovResult MOV_KERNEL_AxsStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint8_t doStop,
                                const MovDynamicBreakLimits* lim, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsStopCmd(*info, axis, flag(doStop), *lim, i); });
}

MovResult MOV_KERNEL_AxsResetCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsResetCmd(*info, axis, i); });
}

MovResult MOV_KERNEL_AxsInterruptCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsInterruptCmd(*info, axis, i); });
}

MovResult MOV_KERNEL_AxsContinueCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsContinueCmd(*info, axis, i); });
}

MovResult MOV_KERNEL_AxsAddToKinCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* kin,
                                    uint8_t buffered, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsAddToKinCmd(*info, axis, kin, flag(buffered), i);
  });
}

MovResult MOV_KERNEL_AxsRemoveFromKinCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsRemoveFromKinCmd(*info, axis, i); });
}

MovResult MOV_KERNEL_AxsAddToGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* master,
                                       uint8_t buffered, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsAddToGantryCmd(*info, axis, master, flag(buffered), i);
  });
}

MovResult MOV_KERNEL_AxsRemoveFromGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.axsRemoveFromGantryCmd(*info, axis, i); });
}

MovResult MOV_KERNEL_AxsProbeCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* source,
                                 uint32_t index, const MovProbeData* data, uint64_t* id) {
  if (h != nullptr && data == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsProbeCmd(*info, axis, source, static_cast<motion::core::cmd::probe::ProbeIndex>(index),
                         toProbeData(*data), i);
  });
}

MovResult MOV_KERNEL_AxsProbeAbortCmd(void* h, const MovCmdSourceInfo* info, const char* axis, const char* source,
                                      uint32_t index, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.axsProbeAbortCmd(*info, axis, source, static_cast<motion::core::cmd::probe::ProbeIndex>(index), i);
  });
}

MovResult MOV_KERNEL_GenericCmd(void* h, const MovCmdSourceInfo* info, const char* name, const MovCmdTypeID* type,
                                const MovContainer* data, uint8_t buffered, uint64_t* id) {
  if (h != nullptr && type == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.genericCmd(*info, name, *type, data, flag(buffered), i);
  });
}

MovResult MOV_KERNEL_GenericCmdOption(void* h, const MovCmdSourceInfo* info, const char* name,
                                      const MovCmdTypeID* type, int32_t p, const MovContainer* data) {
  if (h != nullptr && type == nullptr) return CMD_ERR_INVALID;
  return noId(h, info, [&](const MotionCmdBase& c) { return c.genericCmdOption(*info, name, *type, perm(p), data); });
}

MovResult MOV_KERNEL_SetErrorLevel(void* h, const MovCmdSourceInfo* info, const char* name, int32_t level,
                                   uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.setErrorLevel(*info, name, static_cast<motion::core::ErrLevel>(level), i);
  });
}

MovResult MOV_KERNEL_SetOverride(void* h, const MovCmdSourceInfo* info, const char* name, double factor,
                                 uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.setOverride(*info, name, factor, i); });
}

MovResult MOV_KERNEL_SetAccOverride(void* h, const MovCmdSourceInfo* info, const char* name, double factor,
                                    uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.setAccOverride(*info, name, factor, i); });
}

MovResult MOV_KERNEL_ForceOverrideTo100Percent(void* h, const MovCmdSourceInfo* info, const char* name,
                                               uint8_t force, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.forceOverrideTo100Percent(*info, name, flag(force), i);
  });
}

MovResult MOV_KERNEL_ForceAccOverrideTo100Percent(void* h, const MovCmdSourceInfo* info, const char* name,
                                                  uint8_t force, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.forceAccOverrideTo100Percent(*info, name, flag(force), i);
  });
}

MovResult MOV_KERNEL_SetCmdStreaming(void* h, const MovCmdSourceInfo* info, const char* name, uint8_t on,
                                     uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.setCmdStreaming(*info, name, flag(on), i); });
}

MovResult MOV_KERNEL_KinGroupCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                 uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinGroupCmd(*info, kin, kinType(type), i); });
}

// The six moves take their flag before the id; the operations after it.
MovResult MOV_KERNEL_KinMoveCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                const double* targets, int32_t cos, const MovDynamicLimits* lim, uint8_t buffered,
                                uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveCmd(*info, kin, kinType(type), targets, targetCos(cos), *lim, i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinMoveDirectCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                      const double* targets, int32_t cos, uint8_t buffered, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveDirectCmd(*info, kin, kinType(type), targets, targetCos(cos), i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinMoveDirectAsyncCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                           const double* targets, int32_t cos, const MovDynamicLimits* lim,
                                           uint8_t buffered, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveDirectAsyncCmd(*info, kin, kinType(type), targets, targetCos(cos), *lim, i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinMoveCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                  const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                  const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveCmdEx(*info, kin, pairs, count, targetCos(cos), *lim, i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinMoveDirectCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                        const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                        const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveDirectCmdEx(*info, kin, pairs, count, targetCos(cos), *lim, i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinMoveDirectAsyncCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin,
                                             const MovCmdKinPosePair* pairs, uint32_t count, int32_t cos,
                                             const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMoveDirectAsyncCmdEx(*info, kin, pairs, count, targetCos(cos), *lim, i, flag(buffered));
  });
}

MovResult MOV_KERNEL_KinJogCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                               const double* dirs, int32_t cos, double incr, const MovDynamicLimits* lim,
                               uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinJogCmd(*info, kin, kinType(type), dirs, targetCos(cos), incr, *lim, i);
  });
}

MovResult MOV_KERNEL_KinResetCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinResetCmd(*info, kin, i); });
}

MovResult MOV_KERNEL_KinAbortCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinAbortCmd(*info, kin, i); });
}

MovResult MOV_KERNEL_KinAbortCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t brakeLimit,
                                   uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinAbortCmdEx(*info, kin, brake(brakeLimit), i); });
}

MovResult MOV_KERNEL_KinInterruptCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinInterruptCmd(*info, kin, i); });
}

MovResult MOV_KERNEL_KinInterruptCmdEx(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t brakeLimit,
                                       uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinInterruptCmdEx(*info, kin, brake(brakeLimit), i);
  });
}

MovResult MOV_KERNEL_KinContinueCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint64_t* id) {
  return withId(h, info, id,
                [&](const MotionCmdBase& c, std::uint64_t& i) { return c.kinContinueCmd(*info, kin, i); });
}

MovResult MOV_KERNEL_KinContourCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t isStart,
                                   uint32_t prepCmds, uint64_t* id) {
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinContourCmd(*info, kin, flag(isStart), prepCmds, i);
  });
}

MovResult MOV_KERNEL_KinMove3DCircleCmd(void* h, const MovCmdSourceInfo* info, const char* kin,
                                        const MovCmdKinPosePair* pairs, uint32_t count,
                                        const MovCmdCircleDataPair* circle, uint32_t circleCount, int32_t cos,
                                        const MovDynamicLimits* lim, uint8_t allowInvalidMeanings, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMove3DCircleCmd(*info, kin, pairs, count, circle, circleCount, targetCos(cos), *lim,
                                flag(allowInvalidMeanings), i);
  });
}

MovResult MOV_KERNEL_KinMove2DCircleCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint32_t type,
                                        const MovCmdKinPosePair* pairs, uint32_t count,
                                        const MovCmdCircleDataPair* circle, uint32_t circleCount,
                                        const MovDynamicLimits* lim, uint64_t* id) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    return c.kinMove2DCircleCmd(*info, kin, kinType(type), pairs, count, circle, circleCount, *lim, i);
  });
}

MovResult MOV_KERNEL_KinPathSmoothCmd(void* h, const MovCmdSourceInfo* info, const char* kin, uint8_t on,
                                      double tolerance, uint32_t value, uint32_t rounding, uint64_t* id) {
  // A second start while on queues no command and gives no id: the caller's
  // value stays as it was.
  return withId(h, info, id, [&](const MotionCmdBase& c, std::uint64_t& i) {
    i = *id;
    return c.kinPathSmoothCmd(*info, kin, flag(on), tolerance, value, static_cast<motion::core::cmd::kin::RoundingType>(rounding), i);
  });
}

MovResult MOV_KERNEL_KinBlend(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin, double d1,
                              double d2) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinBlend(*info, perm(p), kin, d1, d2); });
}

MovResult MOV_KERNEL_KinPCS(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin, const char* setName) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinPCS(*info, perm(p), kin, setName); });
}

MovResult MOV_KERNEL_KinPCSTool(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin,
                                const char* setName) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinPCSTool(*info, perm(p), kin, setName); });
}

MovResult MOV_KERNEL_KinMCS(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin, const char* setName) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinMCS(*info, perm(p), kin, setName); });
}

MovResult MOV_KERNEL_KinSafeArea(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin, const char* zone) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinSafeArea(*info, perm(p), kin, zone); });
}

MovResult MOV_KERNEL_KinContMotion(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinContMotion(*info, perm(p), kin); });
}

MovResult MOV_KERNEL_KinAxsDynLim(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin,
                                  const char* axis, const MovDynamicLimits* lim) {
  if (h != nullptr && lim == nullptr) return CMD_ERR_INVALID;
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinAxsDynLim(*info, perm(p), kin, axis, *lim); });
}

MovResult MOV_KERNEL_KinPolyTrans(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin, double d1,
                                  double d2, double d3, uint32_t mode) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinPolyTrans(*info, perm(p), kin, d1, d2, d3, static_cast<motion::core::cmd::PolyTransMode>(mode));
  });
}

MovResult MOV_KERNEL_KinFeedGroup(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin,
                                  uint32_t group) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinFeedGroup(*info, perm(p), kin, static_cast<motion::core::cfg::FeedGroup>(group));
  });
}

MovResult MOV_KERNEL_KinActivePlane(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin,
                                    uint32_t plane) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinActivePlane(*info, perm(p), kin, static_cast<motion::core::cmd::ActivePlane>(plane));
  });
}

MovResult MOV_KERNEL_KinToolLengths(void* h, const MovCmdSourceInfo* info, int32_t p, const char* kin,
                                    const char* setName) {
  return noId(h, info, [&](const MotionCmdBase& c) { return c.kinToolLengths(*info, perm(p), kin, setName); });
}

}  // extern "C"
