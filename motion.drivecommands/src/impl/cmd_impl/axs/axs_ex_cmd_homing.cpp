/*
 * Carries the homing command from its registration to the clean-up after it. marshalHoming turns a
 * verified flatbuffer into command data, onSetCmdValues takes the reference position out of it,
 * onRegisterJobListsInputs publishes the outputs and fetches the axis object and its
 * configuration, and onValidate converts the position to SI units and places it in the published
 * output. Validation therefore needs both the values and the registration before it. When the
 * command leaves the active state for one numbered above 4, onCmdStateChanged has the drive's
 * profile abort its command.
 */
#include "cmd_impl/axs/axs_ex_cmd_homing.h"

#include <new>

#include "axsCmdHomingData_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;
using core::job::SECTION_MATCH_EXACT;

namespace {
constexpr std::size_t MIN_TABLE_SIZE = 12;
}

// The static list is built on the first call and shared by all homing commands, so the returned
// reference stays valid after the command is gone.
const std::vector<std::string>& AxsExCmdHoming::getJobNames() const {
  static const std::vector<std::string> jobs{"motion::core::job::JobObjPreWait", "motion::drivecmd::job::JobObjHoming",
                                             "motion::core::opmode::JobObjOpMode"};
  return jobs;
}

CmdResult AxsExCmdHoming::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&, core::IObj*,
                                         bool) {
  const auto* c = core::containerCast<AxsCmdHomingData>(data);
  if (c == nullptr) {
    DRVCMD_TRACE_ERR("%s", "AxsExCmdHoming::onSetCmdValues: ERR_WRONG_DATA_ID");
    return ERR_WRONG_DATA_ID;
  }
  m_newRefPos = c->get();
  DRVCMD_TRACE_MSG("%s", "AxsExCmdHoming::onSetCmdValues: success set value");
  return STS_OK;
}

CmdResult AxsExCmdHoming::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // The name is a member, not a local string, so the pointer passed to the handler stays valid
  // after this method returns.
  m_registrationName = std::string(HOMING_CMD_NAME) + "::onRegisterJobListsInputs()";
  const Frame& f = Frame::getInstance();
  const char* name = m_registrationName.c_str();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const core::job::IJobSection* opMode = f.getSection(PREEXEC_OPMODE);
  if (objData == nullptr || cmdData == nullptr || opMode == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", HOMING_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // Failures are collected instead of returned at once, so each publish and read is tried and one
  // trace covers them all. A failed read leaves the member pointer as it was, and onValidate tests
  // both pointers for null.
  bool failed = false;
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, m_refPosOut));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *opMode, name, m_opModeOut));
  const ObjPtrDatum* obj = nullptr;
  if (core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, obj) == 0) {
    m_obj = obj;
  } else {
    failed = true;
  }
  const ObjAxsCfgDatum* cfg = nullptr;
  if (core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, cfg) == 0) {
    m_axsCfg = cfg;
  } else {
    failed = true;
  }
  if (failed) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", HOMING_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // The target mode is set only after the whole registration has succeeded; a new command holds
  // the zero mode of its initialiser until then.
  m_opModeOut.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

CmdResult AxsExCmdHoming::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  if (m_axsCfg == nullptr || m_obj == nullptr || m_obj->get() == nullptr) return ERR_INVALID_POINTER;
  core::IObj* obj = m_obj->get();
  core::IObjAxs* axis = obj->toIObjAxs();
  core::cfg::IAxsCfg* cfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  if (cfg == nullptr) return ERR_INVALID_POINTER;
  // A gantry member is refused even when no diagnosis object is given; dia only decides whether
  // the reason is reported.
  if (cfg->getGantry().member) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__, "%s", "remove all slave first");
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_CREATE_COMMAND;
  }
  // The units of the axis configuration the command reads, as it has them.
  const core::cfg::IAxsCfg* axsCfg = m_axsCfg->get();
  if (axsCfg == nullptr) return ERR_INVALID_POINTER;
  core::bundle_if::UnitCtx units;
  units.units = axsCfg->getUnitCfg()->getCfg();
  units.objType = axsCfg->getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL ? core::UNIT_OBJ_ROTATIONAL
                                                                          : core::UNIT_OBJ_LINEAR;
  // Converts in place: after this call m_newRefPos holds the SI value, no longer the number the
  // caller gave. On an axis set to millimetres, 250 becomes 0.25.
  if (!core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, m_newRefPos, obj->getDiagnosis(),
                                          0x090F2002, source)) {
    obj->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  m_refPosOut.set(m_newRefPos);
  DRVCMD_TRACE_MSG("%s", "AxsExCmdHoming::onValidate:success");
  return STS_OK;
}

void AxsExCmdHoming::onCmdStateChanged(const ICmdFrame& frame, CmdState oldState) {
  // Acts only on the change out of ACTIVE into a state whose number is above 4. Any other change,
  // such as one between two states that are not ACTIVE, leaves the drive alone.
  if (static_cast<std::uint32_t>(frame.getCmdState()) <= 4 || oldState != CmdState::ACTIVE) return;
  core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  // An axis without a profile, or a profile without the command interface or its abort function,
  // has nothing to abort, so the method returns without a message.
  if (profile == nullptr || profile->getCommandInterfaceC == nullptr) return;
  const comm::axisprofile::IAxisProfileCommandC* c = profile->getCommandInterfaceC(profile->handle);
  if (c == nullptr || c->abortAxisProfileCommand == nullptr) return;
  (void)c->abortAxisProfileCommand(c->handle, 10);
  DRVCMD_TRACE_MSG("%s", "Clear axisprofile commands state.");
}

CmdResult marshalHoming(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered) {
  // Cleared first, so that the caller finds null on every failing path.
  data = nullptr;
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getSize() < MIN_TABLE_SIZE || value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  // The verifier checks the offsets in the buffer against its size, so the table must not be read
  // before this has succeeded.
  if (!fbs::VerifyAxsCmdHomingDataBuffer(verifier)) return ERR_PARAM_ERR_ID;
  const fbs::AxsCmdHomingData* table = fbs::GetAxsCmdHomingData(bytes);
  buffered = table->buffered();
  // The new container goes to the caller through data, which has to release it.
  data = new (std::nothrow) AxsCmdHomingData(table->newRefPos());
  if (data == nullptr) return ERR_OUT_OF_MEMORY;
  DRVCMD_TRACE_MSG("%s", "registerCmdHoming create Marshalling Callback success");
  return STS_OK;
}

std::uint32_t registerCmdHoming(const std::string& bfbsPath, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // bfbsPath is joined to the file name as it stands, so it must end with its separator: "x/"
  // gives "x/axsCmdHomingData.bfbs".
  const CmdResult r = factory->registerCmd(
      CmdTypeID{core::ObjectType::Axis, HOMING_CMD_NAME},
      AxsCmdCreatorFn([](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out,
                         std::string& error) {
        out = new (std::nothrow) AxsExCmdHoming(buffered, objFactory);
        error.clear();
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      }),
      CmdMarshallingFn(&marshalHoming), IGenericCmdFactory::CmdRegBuffered, {}, bfbsPath + "axsCmdHomingData.bfbs",
      "cmd drive to set homing", "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", HOMING_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", HOMING_CMD_NAME);
  return STS_OK;
}

std::uint32_t unregisterCmdHoming(core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  // Has to use the same object type and name as registerCmdHoming, because the pair identifies the
  // command.
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, HOMING_CMD_NAME});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", HOMING_CMD_NAME, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", HOMING_CMD_NAME);
  return STS_OK;
}

}  // namespace motion::drivecmd::cmd::axs
