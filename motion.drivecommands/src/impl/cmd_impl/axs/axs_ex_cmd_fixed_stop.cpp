/*
 * Implements driving an axis to a fixed stop under a torque limit, and the command that resets
 * this. A marshalling function or C entry point fills the record in the axis' configured units,
 * and onSetCmdValues stores it. onRegisterJobListsInputs then publishes the outputs and obtains
 * the axis object and configuration, without which onValidate refuses. onValidate converts the
 * values to SI, checks them against the axis and the drive, and sets the outputs the jobs read.
 * The reset command carries no values, only a buffered flag.
 */
#include "cmd_impl/axs/axs_ex_cmd_fixed_stop.h"

#include <new>

#include "axsCmdFixedstopData_generated.h"
#include "cmdBufferType_generated.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_helper_public.h"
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
// Codes compared with the answer of the profile's getDeviceScalingType. Only rotary and linear can
// contradict the axis type; percentage suits both.
constexpr std::int32_t SCALING_ROTARY = 0;
constexpr std::int32_t SCALING_PERCENTAGE = 1;
constexpr std::int32_t SCALING_LINEAR = 2;
constexpr std::int32_t VALUE_TYPE_TORQUE = 2;

// Any code other than percentage and linear reads as ROTARY. The only caller reports a conflict,
// where the code is either linear or rotary.
const char* scalingName(std::int32_t t) {
  return t == SCALING_PERCENTAGE ? "PERCENTAGE" : t == SCALING_LINEAR ? "LINEAR" : "ROTARY";
}

// Shared by both commands, which differ only in name, creator, marshalling function, schema and
// description. Both are registered as buffered, though a single call may still ask for unbuffered
// execution through its flag.
template <typename Fn>
CmdResult registerWith(core::IMotionExt* ext, const char* name, Fn create, CmdMarshallingFn marshal,
                       const std::string& schema, const char* description) {
  // A null extension and an extension without a factory give the same error.
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->registerCmd(CmdTypeID{core::ObjectType::Axis, name}, AxsCmdCreatorFn(create),
                                           std::move(marshal), IGenericCmdFactory::CmdRegBuffered, {}, schema,
                                           description, "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", name, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", name);
  return STS_OK;
}

// The name must be the one given to registerWith, since type and name together identify the
// command.
CmdResult unregisterWith(core::IMotionExt* ext, const char* name) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, name});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", name, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", name);
  return STS_OK;
}
}  // namespace

// Built once and shared by all instances. Besides the fixed stop itself, the command needs
// waiting, interpolation, positioning and operation mode jobs.
const std::vector<std::string>& AxsExCmdFixedStop::getJobNames() const {
  static const std::vector<std::string> names{
      "motion::core::job::JobObjPreWait", "motion::core::ipo::JobObjIpoAxs", "motion::drivecmd::job::JobObjFixedStop",
      "motion::drivecmd::job::JobObjPosAbs", "motion::core::opmode::JobObjOpMode"};
  return names;
}

// Stores the record as it came, still in configured units; onValidate later replaces it with SI
// values. A container of another type leaves the stored values unchanged.
CmdResult AxsExCmdFixedStop::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                            core::IObj*, bool) {
  const auto* c = core::containerCast<AxsCmdFixedStopData>(data);
  if (c == nullptr) {
    DRVCMD_TRACE_ERR("%s", "fixed stop onSetCmdValues input an invalid cmdValues pointer.");
    return ERR_WRONG_DATA_ID;
  }
  m_values.set(c->get());
  return STS_OK;
}

CmdResult AxsExCmdFixedStop::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // A member rather than a local string, because its character pointer goes into every
  // registration below and must outlive this call.
  m_registrationName = std::string(FIXED_STOP_CMD_NAME) + "::onRegisterJobListsInputs()";
  const Frame& f = Frame::getInstance();
  const char* name = m_registrationName.c_str();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const core::job::IJobSection* opMode = f.getSection(PREEXEC_OPMODE);
  // All three sections are tested before the first registration, as each is dereferenced below.
  if (objData == nullptr || cmdData == nullptr || opMode == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", FIXED_STOP_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // Every registration is made; one failure fails them all.
  bool failed = false;
  // The |= form evaluates every call even after a failure, which a chain with || would not do.
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, m_positionOut));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, m_limitsOut));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, m_torqueOut));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *opMode, name, m_opModeOut));
  // The read calls report success as zero, so any other code counts as a failure, unlike the
  // publish calls, which are judged by isMotionFailure.
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, m_obj) != 0;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, m_axsCfg) != 0;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, m_stm) != 0;
  if (failed) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", FIXED_STOP_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  // Only a complete registration switches the published mode to positioning.
  m_opModeOut.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

// Works on a copy of the values and goes from cheap checks to dependent ones: axis, coupling,
// units, dynamic limits, drive scaling, torque. The stored record, target position and torque
// change only after all of them passed; the dynamic limits are handed on earlier.
CmdResult AxsExCmdFixedStop::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  // The handles are null until registration has succeeded, and even a valid handle may hold a null
  // pointer, so both levels are tested.
  if (m_axsCfg == nullptr || m_obj == nullptr || m_obj->get() == nullptr || m_axsCfg->get() == nullptr) {
    return ERR_INVALID_POINTER;
  }
  core::IObj* obj = m_obj->get();
  core::IObjAxs* axis = obj->toIObjAxs();
  if (axis == nullptr) return ERR_INVALID_POINTER;
  // An axis with coupled slaves is refused, so a gantry has to be dissolved first. An axis without
  // data is treated as uncoupled.
  if (axis->getData() != nullptr && axis->getData()->getSyncSlavesCnt() != 0) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__, "%s", "remove all slave first");
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_CREATE_COMMAND;
  }
  const core::cfg::IAxsCfg* cfg = m_axsCfg->get();
  const core::cfg::IObjUnitCfg* unitCfg = cfg->getUnitCfg();
  core::bundle_if::UnitCtx units;
  units.units = unitCfg->getCfg();
  const bool rotational = cfg->getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL;
  // The object type decides whether a position is read as an angle or a length: 90 degrees becomes
  // about 1.5708 rad, 90 millimetres becomes 0.09 m.
  units.objType = rotational ? core::UNIT_OBJ_ROTATIONAL : core::UNIT_OBJ_LINEAR;
  core::dia::IDia* axisDia = obj->getDiagnosis();
  AxsCmdFixedStopDataT v = m_values.get();
  // Limits are converted first, and the position is not touched if that fails. Partly converted
  // values exist only in the local copy, so m_values keeps its units after a refusal.
  if (!core::bundle_if::convertLimToSI(units, v.lim, axisDia, 0x090F2006, source) ||
      !core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, v.targetPos, axisDia, 0x090F2002,
                                          source)) {
    obj->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  // The cast also gives null when the frame has no helper. Both function pointers are needed, so a
  // helper lacking either one is refused before any limit is checked.
  const auto* helper = dynamic_cast<const CmdHelperPublicT*>(Frame::getInstance().getCmdHelperPublic());
  if (helper == nullptr || helper->checkMeaningfulDynamicLimitsAxsImpl == nullptr ||
      helper->checkAndSetDynamicLimitsAxsImpl == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const core::cfg::AxsLimT configured = cfg->getLim();
  // Must come after the conversion, as requested and configured limits are compared in the same
  // units. This check can refuse the command; the call after it receives m_limitsOut, and its
  // result does not decide the outcome.
  if (!helper->checkMeaningfulDynamicLimitsAxsImpl(v.lim, configured, dia, source, unitCfg)) return ERR_INVALID_PARAMS;
  (void)helper->checkAndSetDynamicLimitsAxsImpl(m_limitsOut, v.lim, configured, dia, source, unitCfg);

  core::IObjAxs* real = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = real != nullptr ? real->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  // The scaling check is optional: without adapter, profile or this function the command continues
  // unchecked on this point.
  if (profile != nullptr && profile->getDeviceScalingType != nullptr) {
    const std::int32_t scaling = profile->getDeviceScalingType(profile->handle, VALUE_TYPE_TORQUE);
    const core::cfg::AxsType type = cfg->getAxisType();
    // Refuses a rotational axis whose drive scales linearly, and a linear axis whose drive scales
    // rotationally. Otherwise the limit would be a torque on one side and a force on the other.
    if ((type == core::cfg::AXS_TYPE_ROTATIONAL && scaling == SCALING_LINEAR) ||
        (type == core::cfg::AXS_TYPE_LINEAR && scaling == SCALING_ROTARY)) {
      DRVCMD_TRACE_ERR("axis type conflict, %s in motion, %s in driver", rotational ? "ROTATIONAL" : "LINEAR",
                       scalingName(scaling));
      return ERR_INVALID_AXS_TYPE;
    }
  }
  // Despite its name, maxTorque is a force on a linear axis: it is converted to newtons there and
  // to newton metres on a rotational one.
  if (!core::bundle_if::convertSingleToSI(units, rotational ? core::UnitValueType::TORQUE : core::UnitValueType::FORCE,
                                          v.maxTorque, axisDia, 0x090F2002, source)) {
    obj->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  // From here on the stored record is in SI, matching what is published next.
  m_values.set(v);
  // Set as late as possible, so a refused command never offers its target to the jobs.
  m_positionOut.set(CmdAxisPositionT{v.targetPos, 1});
  m_torqueOut.set(v.maxTorque);
  return STS_OK;
}

// The reset needs neither interpolation nor an operation mode, only waiting and the reset job
// itself.
const std::vector<std::string>& AxsExCmdResetFixedStop::getJobNames() const {
  static const std::vector<std::string> names{"motion::core::job::JobObjPreWait",
                                              "motion::drivecmd::job::JobObjResetFixedStop"};
  return names;
}

// On success the caller receives a new container through `data`; on every failure `data` is null.
// The flag from the value is passed on, so the client chooses between buffered and unbuffered
// execution.
CmdResult marshalFixedStop(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered) {
  data = nullptr;
  // Type, size and pointer are tested before the verifier is built, and all of these refusals
  // share one result code without a trace.
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getSize() < MIN_TABLE_SIZE || value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  // The limits table is required: without it the limits would be undefined.
  if (!fbs::VerifyAxsCmdFixedstopDataBuffer(verifier)) return ERR_PARAM_ERR_ID;
  const fbs::AxsCmdFixedstopData* table = fbs::GetAxsCmdFixedstopData(bytes);
  buffered = table->buffered();
  AxsCmdFixedStopDataT v;
  // Copied as sent, because no axis is known at this point and so no unit conversion is possible.
  v.targetPos = table->targetPos();
  v.maxTorque = table->maxTorque();
  const fbs::AxsCmdFixedstopLim* lim = table->lim();
  v.lim.vel = lim->vel();
  v.lim.acc = lim->acc();
  v.lim.dec = lim->dec();
  v.lim.jerkAcc = lim->jrkAcc();
  v.lim.jerkDec = lim->jrkDec();
  data = new (std::nothrow) AxsCmdFixedStopData(v);
  return data != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// Reads only the buffered flag. The unnamed container argument stays as the caller set it, since
// the reset has no parameters.
CmdResult marshalResetFixedStop(const comm::datalayer::Variant* value, core::IContainer*&, bool& buffered) {
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getSize() < MIN_TABLE_SIZE || value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyCmdBufferTypeBuffer(verifier)) return ERR_PARAM_ERR_ID;
  buffered = fbs::GetCmdBufferType(bytes)->buffered();
  return STS_OK;
}

// The creator passes the caller's buffered flag on to the command and reports a failed allocation
// as a result code.
std::uint32_t registerCmdFixedstop(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerWith(
      ext, FIXED_STOP_CMD_NAME,
      [](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out, std::string& error) {
        out = new (std::nothrow) AxsExCmdFixedStop(buffered, objFactory);
        error.clear();
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      },
      CmdMarshallingFn(&marshalFixedStop), bfbsPath + "axsCmdFixedstopData.bfbs", "cmd drive to fixed stop");
}

std::uint32_t unregisterCmdFixedstop(core::IMotionExt* ext) { return unregisterWith(ext, FIXED_STOP_CMD_NAME); }

// Uses the general buffer-type schema, as the value holds nothing but the flag.
std::uint32_t registerCmdResetFixedstop(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerWith(
      ext, RESET_FIXED_STOP_CMD_NAME,
      [](core::IObjFactory& objFactory, bool buffered, CmdGeneric<core::ObjectType::Axis>*& out, std::string& error) {
        out = new (std::nothrow) AxsExCmdResetFixedStop(buffered, objFactory);
        error.clear();
        return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
      },
      CmdMarshallingFn(&marshalResetFixedStop), bfbsPath + "cmdBufferType.bfbs", "cmd reset drive to fixed stop");
}

std::uint32_t unregisterCmdResetFixedstop(core::IMotionExt* ext) {
  return unregisterWith(ext, RESET_FIXED_STOP_CMD_NAME);
}

}  // namespace motion::drivecmd::cmd::axs

// Builds the same record as marshalFixedStop from plain arguments, in the axis' configured units;
// conversion and range checks follow in onValidate.
extern "C" MovResult MOV_KERNEL_AxsFixedStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id,
                                                double targetPos, double maxTorque) {
  if (h == nullptr) return 0xF0100001u;
  using namespace motion::drivecmd::cmd::axs;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", FIXED_STOP_CMD_NAME, motion::drivecmd::traceText(axis));
  // The limits are copied here; the kernel checks the other pointers.
  if (lim == nullptr) return 0xF010000Cu;
  // The order is position, torque, limits. The first two are both doubles, so swapping them would
  // compile without complaint.
  const motion::drivecmd::AxsCmdFixedStopData data(AxsCmdFixedStopDataT{targetPos, maxTorque, *lim});
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, FIXED_STOP_CMD_NAME};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, buffered, id);
}

extern "C" MovResult MOV_KERNEL_AxsResetFixedStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                     uint8_t buffered, uint64_t* id) {
  if (h == nullptr) return 0xF0100001u;
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis,
                                          motion::drivecmd::cmd::axs::RESET_FIXED_STOP_CMD_NAME};
  // A null container and a count of values are not needed here; only the caller's buffered flag
  // travels with the command.
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, nullptr, buffered, id);
}
