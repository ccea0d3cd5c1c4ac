#include "cmd/sync_cmd_c_if.h"

#include "cmd/sync_cmd_helper.h"
#include "cmd/sync_cmd_params.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"

namespace {

using namespace motion::sync;
constexpr MovResult SYS_ERR_FAILED = 0xF0100001u;
constexpr MovResult SYS_ERR_INVALID = 0xF010000Cu;

const char* nameOr(const char* s) { return s != nullptr ? s : "nullptr"; }
const char* bufferedText(bool b) { return b ? "" : "non-"; }
std::string text(const char* s) { return s != nullptr ? s : std::string(); }

// Frame index of each command type (the frame's CmdTypeID table).
enum TypeIndex : std::size_t {
  T_GEAR_IN_POS_EX = 0,
  T_GEAR_IN_POS = 1,
  T_SYNC_POS_GENERIC = 2,
  T_GEAR_IN_VEL_EX = 3,
  T_GEAR_IN_VEL = 4,
  T_SYNC_VEL_GENERIC = 5,
  T_FLEX = 6,
  T_FLEX_EX = 7,
  T_CAM_IN = 8,
  T_CAM_IN_EX = 9,
};

MovResult callKernel(void* h, const MovCmdSourceInfo* src, const char* axis, TypeIndex index,
                     const motion::core::IContainer* data, bool buffered, uint64_t* cmdId, bool second) {
  const Frame& f = Frame::getInstance();
  const MotionCmdIfT* flat = f.getCmdIF();
  if (flat == nullptr) return SYS_ERR_FAILED;
  MovGenericCmdFn fn = flat->genericCmd;
  if (second) {
    const MotionCmdIf2T* two = f.getCmdIF2();
    if (two == nullptr || two->general == nullptr) return SYS_ERR_FAILED;
    fn = two->general->genericCmd;
  }
  if (fn == nullptr) return SYS_ERR_FAILED;
  const motion::core::cmd::CmdTypeID type = f.getCmdTypeId(index);
  return fn(h, src, axis, &type, data, buffered ? 1 : 0, cmdId);
}

// The parameter fillers: values copied as given.
void paramFiller(GenericSyncParamT& p, const char* master, const char* pipeline, motion::core::IObj* obj,
                 cmd::SyncSource source) {
  p.masterName = text(master);
  p.pipelineName = text(pipeline);
  p.axisObj = obj;
  p.syncSource = source;
}

void paramFiller(GenericGearInPosParamT& p, const char* master, const char* pipeline, motion::core::IObj* obj,
                 cmd::SyncSource source, cmd::SyncMode mode, cmd::DynSyncDirection dir) {
  paramFiller(static_cast<GenericSyncParamT&>(p), master, pipeline, obj, source);
  p.syncMode = mode;
  p.dynSyncDirection = dir;
}

void paramFiller(GearInPosParamT& p, const char* master, cmd::SyncSource source, cmd::SyncMode mode,
                 cmd::DynSyncDirection dir, const cmd::GearInPosParameters& params,
                 const cmd::GearInPosDlParameters& dl) {
  paramFiller(static_cast<GenericGearInPosParamT&>(p), master, nullptr, nullptr, source, mode, dir);
  p.params = params;
  p.dlParams = dl;
}

void paramFiller(GearInVelParamT& p, const char* master, cmd::SyncSource source, const cmd::GearInVelParameters& params,
                 const cmd::GearInVelDlParameters& dl) {
  // The record's pipeline name and axis stay as they are.
  const std::string pipeline = p.pipelineName;
  paramFiller(static_cast<GenericSyncParamT&>(p), master, pipeline.c_str(), p.axisObj, source);
  p.params = params;
  p.dlParams = dl;
}

void camInParamFiller(CamInParamT& p, const char* master, cmd::SyncSource source, cmd::DynSyncDirection dir,
                      const cmd::CamInParameters& params, const cmd::CamInDlParameters* dl) {
  p.masterName = text(master);
  p.syncSource = source;
  p.dynSyncDirection = dir;
  p.params = params;
  if (dl != nullptr) p.dlParams = *dl;
}

void flexProfileParamFiller2(FlexProfileParamT& p, const char* master, cmd::SyncSource source,
                             cmd::DynSyncDirection dir, const cmd::FlexProfileParameters2& params,
                             const cmd::FlexProfileDlParameters* dl) {
  p.masterName = text(master);
  p.syncSource = source;
  p.dynSyncDirection = dir;
  p.params = params;
  if (dl != nullptr) p.dlParams = *dl;
}

void flexProfileParamFiller(FlexProfileParamT& p, const char* master, cmd::SyncSource source,
                            cmd::DynSyncDirection dir, const cmd::FlexProfileParameters& params,
                            const cmd::FlexProfileDlParameters* dl) {
  p.masterName = text(master);
  p.syncSource = source;
  p.dynSyncDirection = dir;
  p.params.masterOffset = params.masterOffset;
  p.params.slaveOffset = params.slaveOffset;
  p.params.ratioNum = params.ratioNum;
  p.params.ratioDen = params.ratioDen;
  p.params.fineAdjust = params.fineAdjust;
  p.params.profileEntry = params.profileEntry;
  p.params.profileGroup = params.profileGroup;
  p.params.groupExecutionMode = params.groupExecutionMode;
  p.params.switchPosition = params.switchPosition;
  p.params.switchProfileOnPos = params.switchProfileOnPos;
  p.params.switchGearOnPos = params.switchGearOnPos;
  p.params.angleOffset = params.angleOffset;
  p.params.slaveAdjust = 0.0;
  if (dl != nullptr) p.dlParams = *dl;
}

cmd::SyncSource asSource(std::int32_t v) { return static_cast<cmd::SyncSource>(v); }
cmd::SyncMode asMode(std::int32_t v) { return static_cast<cmd::SyncMode>(v); }
cmd::DynSyncDirection asDir(std::int32_t v) { return static_cast<cmd::DynSyncDirection>(v); }

motion::core::IObj* lookUpAxis(const char* axis) {
  motion::core::IObj* obj = nullptr;
  if (motion::core::cmd::isCmdFailure(SyncCmdHelper::getAxisObjByName(axis, obj, false))) {
    SYNC_TRACE_ERR("%s", "Invalid object commanded!");
    return nullptr;
  }
  return obj;
}

void traceCmdId(const char* what, const char* master, MovResult r, const uint64_t* id) {
  if (!motion::core::isMotionFailure(r)) SYNC_TRACE_MSG("%s for %s got cmdID %lu", what, nameOr(master), static_cast<unsigned long>(*id));
}

MovResult gearInPos(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master, std::int32_t source,
                    std::int32_t mode, std::int32_t dir, const cmd::GearInPosParameters* params,
                    const cmd::GearInPosDlParameters* dl, bool buffered, uint64_t* cmdId, bool ex) {
  if (params != nullptr) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, mode=%s, dir=%s), ratioNum=%d, ratioDen=%d, "
                   "fineAdj=%f, masterOffs=%f, slaveOffs=%f, %sbuffered)",
                   ex ? "GearInPosCmdEx" : "GearInPosCmd", nameOr(axis), nameOr(master),
                   cmd::toString(static_cast<cmd::SyncSource>(source)), cmd::toString(static_cast<cmd::SyncMode>(mode)),
                   cmd::toString(static_cast<cmd::DynSyncDirection>(dir)), params->ratioNum, params->ratioDen,
                   params->fineAdjust, params->masterOffset, params->slaveOffset, bufferedText(buffered));
  }
  if (params == nullptr || (ex && dl == nullptr) || cmdId == nullptr) return SYS_ERR_INVALID;
  if (ex) {
    SYNC_TRACE_MSG("GearInPosCmdEx DLidxs = (soiMasterOffs = (%d, maxV: %d, maxA : %d), fofMasterOffs = (%d, Tc: %d), "
                   "FineAdj = %d, soiSlaveOffs = (%d, maxV: %d, maxA : %d), fofSlaveOffs = (%d, Tc: %d))",
                   dl->soiMasterOffsIdx, dl->soiMasterOffsVelIdx, dl->soiMasterOffsAccIdx, dl->fofMasterOffsIdx,
                   dl->fofMasterOffsTcIdx, dl->fineAdjustIdx, dl->soiSlaveOffsIdx, dl->soiSlaveOffsVelIdx,
                   dl->soiSlaveOffsAccIdx, dl->fofSlaveOffsIdx, dl->fofSlaveOffsTcIdx);
  }
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  GearInPosParam c;
  const cmd::GearInPosDlParameters none = cmd::defaultGearInPosDlParameters();
  paramFiller(c.getRef(), master, asSource(source), asMode(mode), asDir(dir), *params, ex ? *dl : none);
  return callKernel(h, src, axis, ex ? T_GEAR_IN_POS_EX : T_GEAR_IN_POS, &c, buffered, cmdId, false);
}

MovResult gearInVel(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master, std::int32_t source,
                    const cmd::GearInVelParameters* params, const cmd::GearInVelDlParameters* dl, bool buffered,
                    uint64_t* cmdId, bool ex) {
  if (params != nullptr) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "slaveVelOffs=%f, %sbuffered)",
                   ex ? "GearInVelCmdEx" : "GearInVelCmd", nameOr(axis), nameOr(master),
                   cmd::toString(static_cast<cmd::SyncSource>(source)), params->ratioNum, params->ratioDen,
                   params->fineAdjust, params->slaveVelOffset, bufferedText(buffered));
  }
  if (params == nullptr || (ex && dl == nullptr) || cmdId == nullptr) return SYS_ERR_INVALID;
  if (ex) {
    SYNC_TRACE_MSG("GearInVelCmdEx DLidxs = (soiMasterOffs = (%d, maxV: %d, maxA : %d), fofMasterOffs = (%d, Tc: %d), "
                   "FineAdj = %d, slaveVelOffs = %d, foiSlaveOffs = (%d, Tc: %d))",
                   dl->soiMasterOffsIdx, dl->soiMasterOffsVelIdx, dl->soiMasterOffsAccIdx, dl->fofMasterOffsIdx,
                   dl->fofMasterOffsTcIdx, dl->fineAdjustIdx, dl->slaveVelOffsIdx, dl->foiSlaveOffsIdx,
                   dl->foiSlaveOffsAccIdx);
  }
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  GearInVelParam c;
  const cmd::GearInVelDlParameters none = cmd::defaultGearInVelDlParameters();
  paramFiller(c.getRef(), master, asSource(source), *params, ex ? *dl : none);
  return callKernel(h, src, axis, ex ? T_GEAR_IN_VEL_EX : T_GEAR_IN_VEL, &c, buffered, cmdId, false);
}

MovResult camIn(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master, std::int32_t source,
                std::int32_t dir, const cmd::CamInParameters* params, const cmd::CamInDlParameters* dl,
                uint64_t* cmdId, bool ex) {
  const char* what = ex ? "CamInCmdEx" : "CamInCmd";
  if (params != nullptr && ex) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f, angleAdj=%f)",
                   what, nameOr(axis), nameOr(master), cmd::toString(static_cast<cmd::SyncSource>(source)),
                   cmd::toString(static_cast<cmd::DynSyncDirection>(dir)), params->ratioNum, params->ratioDen,
                   params->fineAdjust, params->masterOffset, params->slaveOffset, params->angleOffset);
  } else if (params != nullptr) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f)",
                   what, nameOr(axis), nameOr(master), cmd::toString(static_cast<cmd::SyncSource>(source)),
                   cmd::toString(static_cast<cmd::DynSyncDirection>(dir)), params->ratioNum, params->ratioDen,
                   params->fineAdjust, params->masterOffset, params->slaveOffset);
  }
  if (params == nullptr || (ex && dl == nullptr) || cmdId == nullptr) return SYS_ERR_INVALID;
  if (ex) traceDlIndices(what, *dl, false, __FILE__, __func__);
  // The kernel call goes through the first table only.
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  CamInParam c;
  camInParamFiller(c.getRef(), master, asSource(source), asDir(dir), *params, dl);
  const MovResult r = callKernel(h, src, axis, ex ? T_CAM_IN_EX : T_CAM_IN, &c, false, cmdId, false);
  traceCmdId(what, master, r, cmdId);
  return r;
}

MovResult flex(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master, const FlexProfileParam& c,
               bool buffered, uint64_t* cmdId, bool ex, bool second) {
  const MovResult r = callKernel(h, src, axis, ex ? T_FLEX_EX : T_FLEX, &c, buffered, cmdId, second);
  traceCmdId(ex ? "FlexprofileCmdEx" : "FlexprofileCmd", master, r, cmdId);
  return r;
}

// Each entry traces the values its own structure carries: the extended
// ones the angle adjust, the second-table ones the slave adjust.
void traceFlex(const char* what, const char* axis, const char* master, std::int32_t source, std::int32_t dir,
               const cmd::FlexProfileParameters2& p, bool buffered, bool angle, bool slaveAdj) {
  const char* src = cmd::toString(static_cast<cmd::SyncSource>(source));
  const char* d = cmd::toString(static_cast<cmd::DynSyncDirection>(dir));
  if (angle && slaveAdj) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f, angleAdj=%f, slaveAdj=%f %sbuffered)",
                   what, nameOr(axis), nameOr(master), src, d, p.ratioNum, p.ratioDen, p.fineAdjust, p.masterOffset,
                   p.slaveOffset, p.angleOffset, p.slaveAdjust, bufferedText(buffered));
  } else if (angle) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f, angleAdj=%f, %sbuffered)",
                   what, nameOr(axis), nameOr(master), src, d, p.ratioNum, p.ratioDen, p.fineAdjust, p.masterOffset,
                   p.slaveOffset, p.angleOffset, bufferedText(buffered));
  } else if (slaveAdj) {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f, slaveAdj=%f, %sbuffered)",
                   what, nameOr(axis), nameOr(master), src, d, p.ratioNum, p.ratioDen, p.fineAdjust, p.masterOffset,
                   p.slaveOffset, p.slaveAdjust, bufferedText(buffered));
  } else {
    SYNC_TRACE_MSG("Got %s for %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                   "masterOffs=%f, slaveOffs=%f, %sbuffered)",
                   what, nameOr(axis), nameOr(master), src, d, p.ratioNum, p.ratioDen, p.fineAdjust, p.masterOffset,
                   p.slaveOffset, bufferedText(buffered));
  }
}

}  // namespace

extern "C" {

MovResult MOV_KERNEL_AxsGearInPosCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                     int32_t source, int32_t mode, int32_t dir, const cmd::GearInPosParameters* params,
                                     bool buffered, uint64_t* cmdId) {
  return gearInPos(h, src, axis, master, source, mode, dir, params, nullptr, buffered, cmdId, false);
}

MovResult MOV_KERNEL_AxsGearInPosCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, int32_t mode, int32_t dir,
                                       const cmd::GearInPosParameters* params, const cmd::GearInPosDlParameters* dl,
                                       bool buffered, uint64_t* cmdId) {
  return gearInPos(h, src, axis, master, source, mode, dir, params, dl, buffered, cmdId, true);
}

MovResult MOV_KERNEL_AxsSyncPosCmdGeneric(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                          const char* pipeline, int32_t source, int32_t mode, int32_t dir,
                                          bool buffered, uint64_t* cmdId) {
  SYNC_TRACE_MSG("Got SyncPosCmdGeneric for %s (masterName=%s, pipelineName=%s, sync(source=%s, mode=%s), %sbuffered)",
                 nameOr(axis), nameOr(master), nameOr(pipeline), cmd::toString(static_cast<cmd::SyncSource>(source)),
                 cmd::toString(static_cast<cmd::SyncMode>(mode)), bufferedText(buffered));
  if (axis == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  GenericGearInPosParam c;
  paramFiller(c.getRef(), master, pipeline, lookUpAxis(axis), asSource(source), asMode(mode), asDir(dir));
  return callKernel(h, src, axis, T_SYNC_POS_GENERIC, &c, buffered, cmdId, false);
}

MovResult MOV_KERNEL_AxsGearInVelCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                     int32_t source, const cmd::GearInVelParameters* params, bool buffered,
                                     uint64_t* cmdId) {
  return gearInVel(h, src, axis, master, source, params, nullptr, buffered, cmdId, false);
}

MovResult MOV_KERNEL_AxsGearInVelCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, const cmd::GearInVelParameters* params,
                                       const cmd::GearInVelDlParameters* dl, bool buffered, uint64_t* cmdId) {
  return gearInVel(h, src, axis, master, source, params, dl, buffered, cmdId, true);
}

MovResult MOV_KERNEL_AxsSyncVelCmdGeneric(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                          const char* pipeline, int32_t source, bool buffered, uint64_t* cmdId) {
  SYNC_TRACE_MSG("Got SyncVelCmdGeneric for %s (masterName=%s, pipelineName=%s, sync(source=%s), %sbuffered)",
                 nameOr(axis), nameOr(master), nameOr(pipeline), cmd::toString(static_cast<cmd::SyncSource>(source)),
                 bufferedText(buffered));
  if (axis == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  GenericSyncParam c;
  paramFiller(c.getRef(), master, pipeline, lookUpAxis(axis), asSource(source));
  return callKernel(h, src, axis, T_SYNC_VEL_GENERIC, &c, buffered, cmdId, false);
}

MovResult MOV_KERNEL_AxsCamInCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                 int32_t source, int32_t dir, const cmd::CamInParameters* params, uint64_t* cmdId) {
  return camIn(h, src, axis, master, source, dir, params, nullptr, cmdId, false);
}

MovResult MOV_KERNEL_AxsCamInCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                   int32_t source, int32_t dir, const cmd::CamInParameters* params,
                                   const cmd::CamInDlParameters* dl, uint64_t* cmdId) {
  return camIn(h, src, axis, master, source, dir, params, dl, cmdId, true);
}

MovResult MOV_KERNEL_AxsFlexprofileCmd(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                       int32_t source, int32_t dir, const cmd::FlexProfileParameters* params,
                                       bool buffered, uint64_t* cmdId) {
  if (params != nullptr) traceFlex("FlexprofileCmd", axis, master, source, dir, cmd::toFlexProfileParameters2(*params), buffered, false, false);
  if (params == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  FlexProfileParam c;
  flexProfileParamFiller(c.getRef(), master, asSource(source), asDir(dir), *params, nullptr);
  return flex(h, src, axis, master, c, buffered, cmdId, false, false);
}

MovResult MOV_KERNEL_AxsFlexprofileCmdEx(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                         int32_t source, int32_t dir, const cmd::FlexProfileParameters* params,
                                         const cmd::FlexProfileDlParameters* dl, bool buffered, uint64_t* cmdId) {
  if (params != nullptr) traceFlex("FlexprofileCmdEx", axis, master, source, dir, cmd::toFlexProfileParameters2(*params), buffered, true, false);
  if (params == nullptr || dl == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  traceDlIndices("FlexprofileCmdEx", *dl, true, __FILE__, __func__);
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  FlexProfileParam c;
  flexProfileParamFiller(c.getRef(), master, asSource(source), asDir(dir), *params, dl);
  return flex(h, src, axis, master, c, buffered, cmdId, true, false);
}

MovResult MOV_KERNEL_AxsFlexprofileCmd2(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                        int32_t source, int32_t dir, const cmd::FlexProfileParameters2* params,
                                        bool buffered, uint64_t* cmdId) {
  if (params != nullptr) traceFlex("FlexprofileCmd2", axis, master, source, dir, *params, buffered, false, true);
  if (params == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  FlexProfileParam c;
  flexProfileParamFiller2(c.getRef(), master, asSource(source), asDir(dir), *params, nullptr);
  return flex(h, src, axis, master, c, buffered, cmdId, false, true);
}

MovResult MOV_KERNEL_AxsFlexprofileCmdEx2(void* h, const MovCmdSourceInfo* src, const char* axis, const char* master,
                                          int32_t source, int32_t dir, const cmd::FlexProfileParameters2* params,
                                          const cmd::FlexProfileDlParameters* dl, bool buffered, uint64_t* cmdId) {
  if (params != nullptr) traceFlex("FlexprofileCmdEx", axis, master, source, dir, *params, buffered, true, true);
  if (params == nullptr || dl == nullptr || cmdId == nullptr) return SYS_ERR_INVALID;
  traceDlIndices("FlexprofileCmdEx2", *dl, true, __FILE__, __func__);
  if (Frame::getInstance().getCmdIF() == nullptr) return SYS_ERR_FAILED;
  FlexProfileParam c;
  flexProfileParamFiller2(c.getRef(), master, asSource(source), asDir(dir), *params, dl);
  return flex(h, src, axis, master, c, buffered, cmdId, true, true);
}

}  // extern "C"
