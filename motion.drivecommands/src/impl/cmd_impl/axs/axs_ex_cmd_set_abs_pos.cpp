#include "cmd_impl/axs/axs_ex_cmd_set_abs_pos.h"

#include <cmath>
#include <new>

#include "axsCmdSetAbsPosData_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;
using core::job::SECTION_MATCH_EXACT;

namespace {
constexpr std::size_t MIN_TABLE_SIZE = 12;
constexpr std::uint16_t SET_ABSOLUT_POSITION = 9;
constexpr std::uint16_t RESET_ABSOLUTE_POSITION = 14;

core::IObjAxs* axisOf(const ObjPtrDatum* obj) {
  core::IObj* o = obj != nullptr ? obj->get() : nullptr;
  return o != nullptr ? o->toIObjAxs() : nullptr;
}
}  // namespace

const std::vector<std::string>& AxsExCmdSetAbsPos::getJobNames() const {
  // Chosen on each call by the axis' category: only a drive axis switches
  // its operation mode.
  static const std::vector<std::string> drive{"motion::core::job::JobObjPreWait",
                                              "motion::drivecmd::job::JobObjSetAbsPos",
                                              "motion::core::opmode::JobObjOpMode"};
  static const std::vector<std::string> other{"motion::core::job::JobObjPreWait",
                                              "motion::drivecmd::job::JobObjSetAbsPos"};
  core::IObjAxs* axis = axisOf(m_obj);
  return axis != nullptr && axis->getAxsCategory() == core::cfg::AxsCategory::DRIVEAXS ? drive : other;
}

CmdResult AxsExCmdSetAbsPos::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                            core::IObj* obj, bool) {
  const auto* c = core::containerCast<AxsCmdSetAbsPosData>(data);
  if (c == nullptr) {
    DRVCMD_TRACE_ERR("%s", "AxsExCmdSetAbsPos::onSetCmdValues: ERR_WRONG_DATA_ID");
    return ERR_WRONG_DATA_ID;
  }
  m_position = c->get();
  m_axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  DRVCMD_TRACE_MSG("%s", "AxsExCmdSetAbsPos::onSetCmdValues: success set value");
  return STS_OK;
}

CmdResult AxsExCmdSetAbsPos::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  m_registrationName = std::string(SET_ABS_POS_CMD_NAME) + "::onRegisterJobListsInputs()";
  const Frame& f = Frame::getInstance();
  const char* name = m_registrationName.c_str();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const core::job::IJobSection* opMode = f.getSection(PREEXEC_OPMODE);
  if (objData == nullptr || cmdData == nullptr || opMode == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", SET_ABS_POS_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  bool failed = false;
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, m_positionOut));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *opMode, name, m_opModeOut));
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, m_obj) != 0;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, m_axsCfg) != 0;
  if (failed) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", SET_ABS_POS_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  m_opModeOut.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

CmdResult AxsExCmdSetAbsPos::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  if (m_axsCfg == nullptr || m_obj == nullptr || m_obj->get() == nullptr || m_axsCfg->get() == nullptr) {
    return ERR_INVALID_POINTER;
  }
  core::IObj* obj = m_obj->get();
  core::IObjAxs* axis = obj->toIObjAxs();
  if (axis == nullptr) return ERR_INVALID_POINTER;
  if (axis->getData() != nullptr && axis->getData()->getSyncSlavesCnt() != 0) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__, "%s", "remove all slave first");
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_CREATE_COMMAND;
  }
  // The units of the axis configuration the command reads, as it has them.
  const core::cfg::IAxsCfg* cfg = m_axsCfg->get();
  core::bundle_if::UnitCtx units;
  units.units = cfg->getUnitCfg()->getCfg();
  units.objType =
      cfg->getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL ? core::UNIT_OBJ_ROTATIONAL : core::UNIT_OBJ_LINEAR;
  // The conversion refuses NaN with its diagnosis; an infinite position,
  // which it passes, never reaches the drive either.
  if (!core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, m_position, obj->getDiagnosis(),
                                          0x090F2002, source) ||
      !std::isfinite(m_position)) {
    obj->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  m_positionOut.set(m_position);
  core::IObjAxs* real = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = real != nullptr ? real->getAxisProfileAdapter() : nullptr;
  if (adapter != nullptr) {
    m_powered = adapter->getPowerMode() == 2;
  } else {
    m_powered = false;
    DRVCMD_TRACE_MSG("%s", "SetAbsPos check power mode: In simulate mode.");
  }
  DRVCMD_TRACE_MSG("%s", "AxsExCmdSetAbsPos::onValidate:success");
  return STS_OK;
}

std::int32_t AxsExCmdSetAbsPos::onGetPlcOpenCmdType() const {
  core::IObjAxs* axis = axisOf(m_obj);
  const core::cfg::AxsCategory category = axis != nullptr ? axis->getAxsCategory() : core::cfg::AxsCategory::UNDEFINED;
  switch (category) {
    case core::cfg::AxsCategory::DRIVEAXS: return m_powered ? 39 : 22;
    case core::cfg::AxsCategory::ENCODERAXS: return 41;
    default: break;
  }
  const char* name = category == core::cfg::AxsCategory::UNDEFINED ? "UNDEFINED"
                     : category == core::cfg::AxsCategory::C2C     ? "C2C"
                     : category == core::cfg::AxsCategory::MOVERAXS ? "MOVERAXS"
                                                                   : "";
  DRVCMD_TRACE_ERR("set absolute position is invalid for %s ", name);
  return 0x7FFF;
}

void AxsExCmdSetAbsPos::onCmdStateChanged(const ICmdFrame& frame, CmdState oldState) {
  if (static_cast<std::uint32_t>(frame.getCmdState()) <= 4 || oldState != CmdState::ACTIVE) return;
  core::IObjAxs* axis = axisOf(m_obj);
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  const comm::axisprofile::IAxisProfileCommandC* c =
      profile != nullptr && profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle)
                                                                     : nullptr;
  if (c == nullptr || c->getAxisProfileCommandState == nullptr || c->resetAxisProfileCommandState == nullptr) return;
  if (c->getAxisProfileCommandState(c->handle, SET_ABSOLUT_POSITION) == 3) {
    (void)c->resetAxisProfileCommandState(c->handle, SET_ABSOLUT_POSITION);
    DRVCMD_TRACE_MSG("Reset axisprofile commands %s.", "SetAbsolutPosition");
  }
  if (c->getAxisProfileCommandState(c->handle, RESET_ABSOLUTE_POSITION) == 3) {
    (void)c->resetAxisProfileCommandState(c->handle, RESET_ABSOLUTE_POSITION);
    DRVCMD_TRACE_MSG("Reset axisprofile commands %s.", "ResetAbsolutePosition");
  }
}

CmdResult marshalSetAbsPos(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered) {
  data = nullptr;
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getSize() < MIN_TABLE_SIZE || value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyAxsCmdSetAbsPosDataBuffer(verifier)) return ERR_PARAM_ERR_ID;
  const fbs::AxsCmdSetAbsPosData* table = fbs::GetAxsCmdSetAbsPosData(bytes);
  buffered = table->buffered();
  data = new (std::nothrow) AxsCmdSetAbsPosData(table->position());
  if (data == nullptr) return ERR_OUT_OF_MEMORY;
  DRVCMD_TRACE_MSG("%s", "registerCmdSetAbsPos create Marshalling Callback success");
  return STS_OK;
}

std::uint32_t registerCmdSetAbsPos(const std::string& bfbsPath, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->registerCmd(
      CmdTypeID{core::ObjectType::Axis, SET_ABS_POS_CMD_NAME},
      AxsCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out,
                         std::string&) {
        out = new (std::nothrow) AxsExCmdSetAbsPos(buffered, objFactory);
        if (out == nullptr) return ERR_OUT_OF_MEMORY;
        DRVCMD_TRACE_MSG("%s", "registerCmdSetAbsPos create callback success");
        return STS_OK;
      }),
      CmdMarshallingFn(&marshalSetAbsPos), IGenericCmdFactory::CmdRegBuffered, {},
      bfbsPath + "axsCmdSetAbsPosData.bfbs", "cmd to set absolute position", "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", SET_ABS_POS_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", SET_ABS_POS_CMD_NAME);
  return STS_OK;
}

std::uint32_t unregisterCmdSetAbsPos(core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, SET_ABS_POS_CMD_NAME});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", SET_ABS_POS_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", SET_ABS_POS_CMD_NAME);
  return STS_OK;
}

}  // namespace motion::drivecmd::cmd::axs

extern "C" MovResult MOV_KERNEL_AxsSetAbsPosCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                uint8_t buffered, uint64_t* id, double position) {
  if (h == nullptr) return 0xF0100001u;
  using motion::drivecmd::cmd::axs::SET_ABS_POS_CMD_NAME;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", SET_ABS_POS_CMD_NAME, motion::drivecmd::traceText(axis));
  const motion::drivecmd::AxsCmdSetAbsPosData data(position);
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, SET_ABS_POS_CMD_NAME};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, buffered, id);
}
