/*
 * Argument checks and setup steps shared by the synchronisation commands. A check returns a
 * CmdResult and, when it refuses a value, can write a diagnosis with setNewDiag and then send it
 * with sendDiagnosis. The enum checks all go through rangeCheck, the capability checks through
 * readCap, and checkMaster resolves its name through getAxisObjByName. The setters at the end
 * refill a CalcStepParam from maps of values or indices. Nothing is kept between calls, so all
 * state lives in the caller's arguments.
 */
#include "cmd/sync_cmd_helper.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/capability/capability_mgr.h"

#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"

namespace motion::sync {

void traceDlIndices(const char* what, const cmd::CamInDlParameters& d, bool angle, const char* file,
                    const char* function) {
  // The arguments follow the text and not the order of the struct: the fine adjust index is
  // printed between the master and the slave group. Text and argument list have to be changed
  // together.
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, file, function, __LINE__, "%s DLidxs = (soiMasterOffs = (%d, maxV: %d, maxA : %d), fofMasterOffs = (%d, Tc: %d), FineAdj = %d, "
                 "soiSlaveOffs = (%d, maxV: %d, maxA : %d), fofSlaveOffs = (%d, Tc: %d))",
                 what, d.soiMasterOffsIdx, d.soiMasterOffsVelIdx, d.soiMasterOffsAccIdx, d.fofMasterOffsIdx,
                 d.fofMasterOffsTcIdx, d.fineAdjustIdx, d.soiSlaveOffsIdx, d.soiSlaveOffsVelIdx, d.soiSlaveOffsAccIdx,
                 d.fofSlaveOffsIdx, d.fofSlaveOffsTcIdx);
  if (angle) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, file, function, __LINE__, "FlexprofileCmdEx DLidxs = (soiAngleAdj = (%d, maxV: %d, maxA : %d), fofAngleAdjust = (%d, Tc: %d), ",
                   d.soiAngleOffsIdx, d.soiAngleOffsVelIdx, d.soiAngleOffsAccIdx, d.fofAngleOffsIdx,
                   d.fofAngleOffsTcIdx);
  }
}


using namespace motion::core::cmd;

namespace {
constexpr const char* SRC_FILE = "impl/cmd/sync_cmd_helper";

// `text` is the format of the diagnosis and receives `value` as its one argument, so it needs
// exactly one %d. `func` is the public check's name, which makes the diagnosis name that check and
// not this helper.
CmdResult rangeCheck(SyncCmdHelper::Dia* dia, const SyncCmdHelper::Src& src, std::int32_t value, std::uint32_t max,
                     std::uint32_t main, std::uint32_t detail, const char* text, const char* func) {
  // Tested before the value, so a null diagnosis object is refused even for a value in range. The
  // capability checks differ: they accept null and merely skip the report.
  if (dia == nullptr) return ERR_INVALID_POINTER;
  // The cast folds both bounds into one comparison, because a negative number wraps to a large
  // unsigned one. With max = 2 the values 0 to 2 pass, 3 fails, and -1 becomes 4294967295 and
  // fails too.
  if (static_cast<std::uint32_t>(value) <= max) return STS_OK;
  dia->setNewDiag(main, detail, src, SRC_FILE, func, __LINE__, text, value);
  dia->sendDiagnosis(SRC_FILE, func, __LINE__);
  return ERR_INVALID_PARAMS;
}

// The axis' capability entry: its reason in `read` when the capability is
// missing; null when it is there or the object has no capability table.
// The reason's text is its description; addInfo only names a node.
const motion::core::CapabilityError* readCap(motion::core::IObj* axis, std::uint32_t capability,
                                             motion::core::CapabilityRead& read) {
  // Each step tolerates null from the one before. A null object, or one that is no axis, thus ends
  // like a present capability, and the callers return STS_OK for it.
  const motion::core::IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
  const motion::core::AxsCapabilityMgr* capabilities = axs != nullptr ? axs->getCapabilityMgr() : nullptr;
  if (capabilities == nullptr) return nullptr;
  read = capabilities->readTableElement(static_cast<motion::core::AxsCapability>(capability));
  // The pointer is borrowed from `read`, so the caller's `read` has to outlive every use of the
  // result.
  return read.error.get();
}
}  // namespace

CmdResult SyncCmdHelper::checkSyncSource(Dia* dia, const Src& src, cmd::SyncSource v, std::uint32_t main,
                                         std::uint32_t detail) {
  return rangeCheck(dia, src, v, 2, main, detail,
                    "Invalid SyncSource: %d. Only SYNC_SETPOINT, SYNC_ACTUAL and SYNC_ACTUAL_EXTRAPOLATED are supported",
                    __func__);
}

CmdResult SyncCmdHelper::checkSyncMode(Dia* dia, const Src& src, cmd::SyncMode v, std::uint32_t main,
                                       std::uint32_t detail) {
  return rangeCheck(dia, src, v, 3, main, detail, "Invalid SyncMode: %d", __func__);
}

CmdResult SyncCmdHelper::checkDynSyncDirection(Dia* dia, const Src& src, cmd::DynSyncDirection v, std::uint32_t main,
                                               std::uint32_t detail) {
  return rangeCheck(dia, src, v, 3, main, detail, "Invalid DynSyncDirection: %d.", __func__);
}

CmdResult SyncCmdHelper::checkOpModeCapability(Dia* dia, const Src& src, motion::core::IObj* axis,
                                               std::uint32_t main, motion::core::MotionAxsOperationMode mode) {
  // The mode selects the capability index: 1 for positioning, 0 for velocity. Another mode is
  // refused before the axis is looked at.
  std::uint32_t capability = 0;
  if (mode == motion::core::MOTION_AXS_OPMODE_POSITIONING) {
    capability = 1;
  } else if (mode == motion::core::MOTION_AXS_OPMODE_VELOCITY) {
    capability = 0;
  } else {
    return ERR_INVALID_PARAMS;
  }
  motion::core::CapabilityRead read;
  const motion::core::CapabilityError* missing = readCap(axis, capability, read);
  if (missing == nullptr) return STS_OK;
  if (dia != nullptr) {
    // The capability's text is an argument, never the format.
    dia->setNewDiag(main, missing->detailedCode, src, "sync_cmd_helper", __func__, __LINE__, "%s",
                    missing->description.c_str());
    dia->sendDiagnosis(SRC_FILE, __func__, __LINE__);
  }
  return ERR_INVALID_PARAMS;
}

CmdResult SyncCmdHelper::checkSyncSourceCapability(Dia* dia, const Src& src, motion::core::IObj* master,
                                                   std::uint32_t main, cmd::SyncSource source, DataID kind) {
  std::uint32_t capability = 0;
  // The kind of value matters only for SYNC_ACTUAL, where position, velocity and acceleration have
  // separate capabilities: REF_VEL gives 9, for instance. The other two sources map to one index
  // each, whatever `kind` is.
  switch (source) {
    case cmd::SYNC_ACTUAL:
      if (kind == REF_POS) {
        capability = 8;
      } else if (kind == REF_VEL) {
        capability = 9;
      } else if (kind == REF_ACC) {
        capability = 10;
      } else {
        return ERR_INVALID_PARAMS;
      }
      break;
    case cmd::SYNC_ACTUAL_EXTRAPOLATED: capability = 11; break;
    case cmd::SYNC_SETPOINT: capability = 12; break;
    default: return ERR_INVALID_PARAMS;
  }
  motion::core::CapabilityRead read;
  const motion::core::CapabilityError* missing = readCap(master, capability, read);
  if (missing == nullptr) return STS_OK;
  if (dia != nullptr) {
    // The report goes to the caller's `dia`; the master's own diagnosis object only supplies its
    // name, which stays empty if there is none.
    motion::core::dia::IDia* masterDia = master != nullptr ? master->getDiagnosis() : nullptr;
    const std::string name = masterDia != nullptr ? masterDia->getObjName() : std::string();
    dia->setNewDiag(main, missing->detailedCode, src, "sync_cmd_helper", __func__, __LINE__, "%s for the axis %s",
                    missing->description.c_str(), name.c_str());
    dia->sendDiagnosis(SRC_FILE, __func__, __LINE__);
  }
  return ERR_INVALID_PARAMS;
}

// `masterResult` only selects the code for an unknown name. With true, the caller can tell an
// unknown axis from a missing object manager, which yields ERR_INVALID_POINTER in either case.
// `out` is untouched without a manager and null for an unknown name.
CmdResult SyncCmdHelper::getAxisObjByName(const std::string& name, motion::core::IObj*& out, bool masterResult) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  motion::core::obj_manager::IObjectManager* mgr = ext != nullptr ? ext->getObjManager() : nullptr;
  if (mgr == nullptr) return ERR_INVALID_POINTER;
  out = mgr->findObject(name.c_str(), motion::core::ObjectType::Axis);
  if (out != nullptr) return STS_OK;
  return masterResult ? ERR_INVALID_MASTER : ERR_INVALID_POINTER;
}

CmdResult SyncCmdHelper::checkMaster(Dia* dia, const Src& src, const std::string& masterName,
                                     const motion::core::IObj* slave, std::uint32_t main) {
  if (dia == nullptr) return ERR_INVALID_POINTER;
  motion::core::IObj* master = nullptr;
  const CmdResult r = getAxisObjByName(masterName, master, true);
  if (r == STS_OK) {
    // Identity is compared by object, not by name. The lookup succeeded, so `master` is not null
    // here and a null `slave` can never match.
    if (master != slave) return STS_OK;
    dia->setNewDiag(main, 0x0C550536u, src, SRC_FILE, __func__, __LINE__, "self-coupling %s -> %s",
                    masterName.c_str(), masterName.c_str());
    dia->sendDiagnosis(SRC_FILE, __func__, __LINE__);
    return ERR_INVALID_MASTER;
  }
  // Only an unknown name is reported as a bad master; a missing object manager is passed on as it
  // came, since the name is not at fault.
  if (r == ERR_INVALID_MASTER) {
    dia->setNewDiag(main, 0x0C55052Du, src, SRC_FILE, __func__, __LINE__, "Received master name: '%s'",
                    masterName.c_str());
    dia->sendDiagnosis(SRC_FILE, __func__, __LINE__);
  }
  return r;
}

void SyncCmdHelper::setParameters(CalcStepParam& handler, const ValueMap& values) {
  handler.clear();
  for (const auto& [name, value] : values) (void)handler.setParameter(name, value);
}

void SyncCmdHelper::setDlParameters(CalcStepParam& handler, const DlMap& indices) {
  handler.clear();
  for (const auto& [name, t] : indices) {
    // The first index wins if it is not negative, otherwise the second is taken: (5, 7) gives 5,
    // (0, 7) gives 0, (-1, 7) gives 7. If both are negative, the second is still passed on.
    const int idx = std::get<0>(t) >= 0 ? std::get<0>(t) : std::get<1>(t);
    (void)handler.setParameter(name, ParamVariant(static_cast<std::int64_t>(idx), std::get<2>(t)));
  }
}

// Loads values and indices after a single clear. Calling setParameters and then the overload for
// indices would lose the values, because both clear first. For a name in both maps the index is
// set last.
void SyncCmdHelper::setDlParameters(CalcStepParam& handler, const ValueMap& values, const DlMap& indices) {
  handler.clear();
  for (const auto& [name, value] : values) (void)handler.setParameter(name, value);
  for (const auto& [name, t] : indices) {
    const int idx = std::get<0>(t) >= 0 ? std::get<0>(t) : std::get<1>(t);
    (void)handler.setParameter(name, ParamVariant(static_cast<std::int64_t>(idx), std::get<2>(t)));
  }
}

}  // namespace motion::sync
