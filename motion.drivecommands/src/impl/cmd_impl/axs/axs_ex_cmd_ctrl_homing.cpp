/*
 * Implements controller-based homing, from the incoming record to the values its jobs read. A
 * record arrives through the C entry at the end or is unpacked from a flatbuffer by Marshalling,
 * and onSetCmdValues copies it into the command. Registration publishes the output data and
 * fetches the axis handles; validation depends on those handles, so it has to come later.
 * Validation converts the values to SI, checks and clamps them, then derives the travel distance.
 * When an active command ends, a referencing request still busy on the axis profile is reset. The
 * registration helpers at namespace level take the command name as a parameter and hold no state.
 */
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing.h"

#include <cmath>
#include <new>

#include "axsCmdCtrlBasedHoming_generated.h"
#include "comm/axisprofile/axisprofile_c.h"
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

namespace motion::drivecmd::cmd {

using namespace core::cmd;

namespace {

// Reports a fixed text in two steps: setNewDiag fills in the entry and sendDiagnosis sends it. The
// text goes through "%s", so a percent sign in it is not read as a format. Without a diagnosis
// object nothing is reported, and the caller still returns its error.
void sendDia(core::dia::IDia* dia, std::uint32_t main, std::uint32_t detail, const core::dia::CmdSourceInfo& source,
             const char* text) {
  if (dia == nullptr) return;
  dia->setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s", text);
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}
}  // namespace

// Pairs the axis' configured units with its kind, which the SI conversions need to interpret a
// value. Every axis type other than rotational is treated as linear.
core::bundle_if::UnitCtx unitsOf(const core::cfg::IAxsCfg& cfg) {
  core::bundle_if::UnitCtx units;
  units.units = cfg.getUnitCfg()->getCfg();
  units.objType = cfg.getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL ? core::UNIT_OBJ_ROTATIONAL
                                                                       : core::UNIT_OBJ_LINEAR;
  return units;
}

// Works in a fixed order: convert to SI, check the homing parameters, clamp the dynamic limits,
// and only then write `out`. `param` is converted in place, so it must arrive in the axis' units
// and may be partly converted after a failure; callers should pass a copy. `out` is untouched
// unless STS_OK is returned.
CmdResult CmdHelper::validateCtrlHomingConfig(CmdHomingData& out, HomingParam& param, const core::cfg::IAxsCfg& cfg,
                                              const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  const core::cfg::IObjUnitCfg* unitCfg = cfg.getUnitCfg();
  const core::bundle_if::UnitCtx units = unitsOf(cfg);
  // The chain stops at the first conversion that fails, so one bad value yields one error.
  // Conversion comes first because the checks below compare these values with the limits of the
  // axis configuration.
  if (!core::bundle_if::convertLimToSI(units, param.backwardLimits, dia, 0x090F2006, source) ||
      !core::bundle_if::convertLimToSI(units, param.forwardLimits, dia, 0x090F2006, source) ||
      !core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, param.newRefPos, dia, 0x090F2002,
                                          source) ||
      !core::bundle_if::convertSingleToSI(units, core::UnitValueType::POSITION, param.travelDisLim, dia, 0x090F2002,
                                          source)) {
    return ERR_INVALID_PARAMS;
  }
  const core::cfg::AxsLimT lim = cfg.getLim();
  // The check itself only classifies the record; the switch turns each class into a diagnosis and
  // a result. There is no default branch, so a new CtrlHomingCheck value without a case here would
  // continue as if the record were Ok.
  switch (axs::checkCtrlHomingParam(param, lim.posMin, lim.posMax)) {
    case axs::CtrlHomingCheck::Ok:
      break;
    case axs::CtrlHomingCheck::RefPosOutOfLimits:
      if (dia != nullptr) {
        dia->setNewDiag(0x090F2001, 0x0C570005, source, __FILE__, __func__, __LINE__, "Position limit exceeded on %s.",
                        dia->getObjName().c_str());
        dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      return ERR_INVALID_PARAMS;
    case axs::CtrlHomingCheck::BadDirection:
      sendDia(dia, 0x090F2063, 0x0C570101, source, "Homing direction should positive or negative.");
      return ERR_INVALID_PARAMS;
    case axs::CtrlHomingCheck::BadRefType:
      sendDia(dia, 0x090F2063, 0x0C570101, source, "Reference type should be STOPPED_POS or MARKER_POS.");
      return ERR_INVALID_PARAMS;
    case axs::CtrlHomingCheck::BadRefMode:
      sendDia(dia, 0x090F2063, 0x0C570101, source,
              "SetNewPos type should be SetNewPositionToDevice or SetNewPositionToProfile or NoAction.");
      return ERR_INVALID_PARAMS;
  }
  // The cast gives null if the frame's helper is absent or of another type. The two functions are
  // pointers inside that helper, so each is tested as well before it is called.
  const auto* helper = dynamic_cast<const CmdHelperPublicT*>(Frame::getInstance().getCmdHelperPublic());
  if (helper == nullptr || helper->checkMeaningfulDynamicLimitsAxsImpl == nullptr ||
      helper->checkAndSetDynamicLimitsAxsImpl == nullptr) {
    return ERR_INVALID_POINTER;
  }
  using DynamicLimitsDatum = core::job::JobNamedType<DynamicLimitsT, DynamicLimits___t>;
  DynamicLimitsDatum fwd{};
  DynamicLimitsDatum bwd{};
  // Both are clamped, so both report their warnings.
  const CmdResult fwdResult = helper->checkAndSetDynamicLimitsAxsImpl(fwd, param.forwardLimits, lim, dia, source, unitCfg);
  const CmdResult bwdResult = helper->checkAndSetDynamicLimitsAxsImpl(bwd, param.backwardLimits, lim, dia, source, unitCfg);
  if (isCmdFailure(fwdResult) || isCmdFailure(bwdResult)) return ERR_INVALID_PARAMS;
  // Tests the limits held in `param`, not the results in `fwd` and `bwd`. The separate range code
  // is visible to direct callers only, since onValidate answers any failure with
  // ERR_INVALID_PARAMS.
  if (!helper->checkMeaningfulDynamicLimitsAxsImpl(param.forwardLimits, lim, dia, source, unitCfg) ||
      !helper->checkMeaningfulDynamicLimitsAxsImpl(param.backwardLimits, lim, dia, source, unitCfg)) {
    return axs::CTRL_HOMING_ERR_RANGE;
  }
  // The published record is the converted one with both limit sets replaced by the checked
  // results. `param` is not given these results, so afterwards the caller's record and `out` can
  // differ in their limits.
  HomingParam v = param;
  v.forwardLimits = fwd.get();
  v.backwardLimits = bwd.get();
  out.set(v);
  return STS_OK;
}

}  // namespace motion::drivecmd::cmd

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;
using core::job::SECTION_MATCH_EXACT;

namespace {
// Identify the referencing command on the axis profile and the state in which resetBusyReferencing
// clears it.
constexpr std::uint16_t SET_REFERENCING_POSITION = 12;
constexpr std::int32_t PROFILE_CMD_BUSY = 3;

// Text for the trace: 0 is the positive direction, 1 the negative, and any other number gives an
// empty string.
const char* dirName(std::int32_t d) { return d == 0 ? "+" : d == 1 ? "-" : ""; }
const char* refTypeName(HomingRefType t) {
  switch (t) {
    case HomingRefType::STOPPED_POS: return "STOPPED_POS";
    case HomingRefType::MARKER_POS: return "MARKER_POS";
    case HomingRefType::TYPE_UNDEF: return "TYPE_UNDEF";
  }
  // Reached when the value matches no enumerator, which an enum filled from outside data can hold.
  // The empty string keeps the trace's "%s" supplied with a valid pointer.
  return "";
}
const char* refModeName(SetNewPosMethod m) {
  switch (m) {
    case SetNewPosMethod::SetNewPositionToDevice: return "SetNewPositionToDevice";
    case SetNewPosMethod::SetNewPositionToProfile: return "SetNewPositionToProfile";
    case SetNewPosMethod::NoAction: return "NoAction";
    case SetNewPosMethod::UndefinedSetNewPositionMethod: return "UndefinedSetNewPositionMethod";
  }
  return "";
}
const char* behaviorName(HomingBehavior b) {
  return b == HomingBehavior::CurrentPosition ? "CurrentPosition" : b == HomingBehavior::HomeSwitch ? "HomeSwitch" : "";
}
}  // namespace

// The list is built on the first call and shared by all instances, so the returned reference stays
// valid after the command is gone. The jobs are named by string, and a misspelt name would not be
// noticed by the compiler.
const std::vector<std::string>& AxsExCmdCtrlBasedHoming::getJobNames() const {
  static const std::vector<std::string> names{"motion::core::job::JobObjPreWait",
                                              "motion::drivecmd::job::JobObjCtrlBasedHoming",
                                              "motion::core::opmode::JobObjOpMode"};
  return names;
}

// Stores the record as it came, still in the axis' units; onValidate does the conversion. A
// container of another type is refused before any member changes.
CmdResult AxsExCmdCtrlBasedHoming::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo&,
                                                  core::IObj*, bool) {
  const auto* c = core::containerCast<AxsCmdCtrlBasedHomingData>(data);
  if (c == nullptr) {
    DRVCMD_TRACE_ERR("%s", "Controller based homing onSetCmdValues input an invalid cmdValues pointer.");
    return ERR_WRONG_DATA_ID;
  }
  m_values.set(c->get());
  m_registrationName = cmdName() + "::onRegisterJobListsInputs()";
  return STS_OK;
}

// Connects a homing command to the job data: three outputs are published and three axis handles
// are read. Everything it touches is passed in, so it does not depend on one command class. On
// failure some outputs may already be published and some handles set, so the caller has to give up
// on the result as a whole.
CmdResult registerHomingInputs(core::job::IJobDataHandler& handler, const std::string& cmdName,
                               const std::string& registrationName, CmdHomingData& homing,
                               TargetIpoDistance& distance, TargetAxisOperationMode& opMode,
                               const ObjAxsDataDatum*& axsData, const ObjPtrDatum*& obj,
                               const ObjAxsCfgDatum*& axsCfg) {
  const Frame& f = Frame::getInstance();
  const char* name = registrationName.c_str();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const core::job::IJobSection* opModeSection = f.getSection(PREEXEC_OPMODE);
  if (objData == nullptr || cmdData == nullptr || opModeSection == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", cmdName.c_str());
    return ERR_JOB_REGISTER;
  }
  // All six are attempted; a handle is kept only when its read succeeded.
  bool failed = false;
  // With |= the call on the right runs even when `failed` is already true; a chain of || would
  // skip the remaining registrations after the first failure.
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, homing));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *cmdData, name, distance));
  failed |= core::isMotionFailure(core::job::publishJobData(handler, *opModeSection, name, opMode));
  const ObjAxsDataDatum* data = nullptr;
  const ObjPtrDatum* object = nullptr;
  const ObjAxsCfgDatum* cfg = nullptr;
  if (core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, data) == 0) axsData = data; else failed = true;
  if (core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, object) == 0) obj = object; else failed = true;
  if (core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, name, cfg) == 0) axsCfg = cfg; else failed = true;
  if (failed) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", cmdName.c_str());
    return ERR_JOB_REGISTER;
  }
  // Set only after every registration succeeded, so a failed one leaves the requested operation
  // mode unchanged.
  opMode.set(core::MOTION_AXS_OPMODE_POSITIONING);
  return STS_OK;
}

CmdResult AxsExCmdCtrlBasedHoming::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  // onSetCmdValues normally builds this name; building it here covers a registration that comes
  // without it.
  if (m_registrationName.empty()) m_registrationName = cmdName() + "::onRegisterJobListsInputs()";
  const CmdResult r = registerHomingInputs(handler, cmdName(), m_registrationName, m_homingOut, m_distanceOut,
                                           m_opModeOut, m_axsData, m_obj, m_axsCfg);
  if (isCmdFailure(r)) return r;
  // The slave list goes too, empty for a single axis: the job reads it on
  // a gantry member, and without it this command would never get as far as
  // its gantry refusal.
  const core::job::IJobSection* cmdData = Frame::getInstance().getSection(CMD_DATA);
  // `cmdData` can be dereferenced without a test because registerHomingInputs has already failed
  // if this section was missing.
  if (core::isMotionFailure(core::job::publishJobData(handler, *cmdData, m_registrationName.c_str(), m_slaveOut))) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", cmdName().c_str());
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

// Needs the handles fetched by onRegisterJobListsInputs and refuses the command if the
// configuration or the object is absent. m_axsData is not tested here; determineCmdDistance does
// that before using it.
CmdResult AxsExCmdCtrlBasedHoming::isAllowed(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  if (m_axsCfg == nullptr || m_obj == nullptr || m_axsCfg->get() == nullptr || m_obj->get() == nullptr) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed, axis configuration or object could not be found",
                     cmdName().c_str());
    return ERR_INVALID_POINTER;
  }
  if (m_axsCfg->get()->getGantry().member) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__,
                      "sha1 %s is not allowed for a gantry axis", cmdName().c_str());
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_CREATE_COMMAND;
  }
  return STS_OK;
}

// Runs isAllowed first because the code after it dereferences m_axsCfg and m_obj without testing
// them again. On success m_homingOut, m_values, m_distanceOut and the axis' active command data
// are all filled for the jobs.
CmdResult AxsExCmdCtrlBasedHoming::onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) {
  const CmdResult allowed = isAllowed(source, dia);
  if (isCmdFailure(allowed)) {
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2008, 0x0C550151, source, __FILE__, __func__, __LINE__,
                      "sha %s is not allowed for a gantry axis", cmdName().c_str());
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return allowed;
  }
  // A copy, because validation converts in place: if it fails, m_values keeps the original units.
  // After success m_values is SI, so validating again first needs fresh values from
  // onSetCmdValues, or they would be converted twice.
  HomingParam v = m_values.get();
  if (isCmdFailure(cmd::CmdHelper::validateCtrlHomingConfig(m_homingOut, v, *m_axsCfg->get(), source, dia))) {
    m_obj->get()->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  // From here on the command values are SI.
  m_values.set(v);
  // Refers to the published record, so the trace shows the values the jobs will see.
  const HomingParam& h = m_homingOut.get();
  core::dia::IDia* axisDia = m_obj->get()->getDiagnosis();
  const std::string axisName = axisDia != nullptr ? axisDia->getObjName() : std::string();
  DRVCMD_TRACE_MSG(
      "%s on %s: newRefPos = %.4f, travelDisLim = %.4f, Dir = %s, refType = %s, refMode = %s., homingBehavior = %s",
      cmdName().c_str(), axisName.c_str(), h.newRefPos, h.travelDisLim, dirName(h.direction),
      refTypeName(h.refType), refModeName(h.refMode), behaviorName(h.homingBehavior));
  return determineCmdDistance();
}

// Must follow the conversion in onValidate, as it combines m_values with the axis' position limits
// and current position. It stores the distance for the jobs and announces the resulting target as
// the axis' active command.
CmdResult AxsExCmdCtrlBasedHoming::determineCmdDistance() {
  if (m_axsCfg == nullptr || m_axsCfg->get() == nullptr || m_obj == nullptr || m_obj->get() == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const core::cfg::IAxsCfg* cfg = m_axsCfg->get();
  core::data::IAxsData* data = m_axsData != nullptr ? m_axsData->get() : nullptr;
  if (data == nullptr) return ERR_INVALID_POINTER;
  const core::cfg::AxsLimT lim = cfg->getLim();
  const HomingParam& v = m_values.get();
  double distance = 0.0;
  double range = 0.0;
  // Gives back the distance to travel and the greatest range allowed; the range is used only for
  // the message when the request does not fit.
  if (ctrlHomingTargetDistance(v.travelDisLim, v.direction, lim.posMin, lim.posMax, cfg->getAxisModulo(),
                               cfg->getAxisModuloValue(), distance, range) != CTRL_HOMING_OK) {
    if (core::dia::IDia* dia = m_obj->get()->getDiagnosis()) {
      dia->setNewDiag(0x090F2063, 0x0C570101, core::dia::CmdSourceInfo{}, __FILE__, __func__, __LINE__,
                      "travelDisLim: %.2f, out of maximum travel range: %2f.", std::fabs(v.travelDisLim), range);
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return CTRL_HOMING_ERR_RANGE;
  }
  m_distanceOut.set(distance);
  core::data::ActiveAxsCmdDataT active;
  // The target is relative to the interpolated position, not the actual one. For example, an
  // interpolated position of 120 and a distance of -50 give a target of 70.
  active.pos = data->getIpoPos() + distance;
  active.vel = 0.0;
  active.trq = 0.0;
  // Taken from m_values, so these are the forward limits as converted, not the set stored in
  // m_homingOut.
  active.limits = v.forwardLimits;
  data->setActiveCmdData(active);
  return STS_OK;
}

void AxsExCmdCtrlBasedHoming::onCmdStateChanged(const ICmdFrame& frame, CmdState oldState) {
  // Goes on only if the command was ACTIVE and its present state is numbered 5 or higher. The
  // comparison relies on the numeric order of CmdState, so inserting or reordering states changes
  // which transitions trigger the reset.
  if (static_cast<std::uint32_t>(frame.getCmdState()) <= 4 || oldState != CmdState::ACTIVE) return;
  const std::string profileName = m_axsCfg != nullptr && m_axsCfg->get() != nullptr
                                      ? m_axsCfg->get()->getAxisProfileName()
                                      : std::string();
  (void)resetBusyReferencing(m_obj != nullptr ? m_obj->get() : nullptr, profileName);
}

// Walks from the object to the profile's C command interface and gives up with false at the first
// missing link. True means that the referencing command was busy and a reset was requested; the
// reset's own result is not examined.
bool resetBusyReferencing(core::IObj* obj, const std::string& profileName) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  const core::AxisProfileC* profile = adapter != nullptr ? adapter->getProfile() : nullptr;
  if (profile == nullptr || profile->getCommandInterfaceC == nullptr) return false;
  const comm::axisprofile::IAxisProfileCommandC* c = profile->getCommandInterfaceC(profile->handle);
  if (c == nullptr || c->getAxisProfileCommandState == nullptr || c->resetAxisProfileCommandState == nullptr) {
    return false;
  }
  // Any state other than busy is left alone, so a result that has already been reported on the
  // profile is not wiped.
  if (c->getAxisProfileCommandState(c->handle, SET_REFERENCING_POSITION) != PROFILE_CMD_BUSY) return false;
  (void)c->resetAxisProfileCommandState(c->handle, SET_REFERENCING_POSITION);
  DRVCMD_TRACE_MSG("Clear state of %s on profile %s", "SetReferencingPosition", profileName.c_str());
  return true;
}

// Accepts only a flatbuffer value large enough for the root offset, which is four bytes: three
// bytes are refused, four go on to the verifier. The outputs change only on success. `bytes`
// points into the variant without a copy, so the variant must outlive its use.
bool homingValueBytes(const comm::datalayer::Variant* value, const std::uint8_t*& bytes, std::size_t& size) {
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getData() == nullptr || value->getSize() < sizeof(flatbuffers::uoffset_t)) {
    return false;
  }
  bytes = static_cast<const std::uint8_t*>(value->getData());
  size = value->getSize();
  return true;
}

// Copies the table into the plain record and traces a notice if the direction had to be defaulted;
// the default is not an error.
void AxsExCmdCtrlBasedHoming::unpackMasterData(HomingParam& out, const fbtypes::HomingParam& table) {
  bool defaulted = false;
  unpackHomingTable(out, table, defaulted);
  if (defaulted) {
    DRVCMD_TRACE_MSG(
        "The homing direction has not been set, give the default direction as %s, please set %s as positive, %s as "
        "negative",
        "+", "+", "-");
  }
}

// Builds a command data container from a received value. `data` is cleared first, so every failure
// leaves it null; on success it holds a newly allocated container that the receiver has to
// release.
CmdResult AxsExCmdCtrlBasedHoming::Marshalling(const comm::datalayer::Variant* value, core::IContainer*& data) {
  data = nullptr;
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!homingValueBytes(value, bytes, size)) return ERR_PARAM_ERR_ID;
  // Limits nesting to 64 levels and the number of tables to one million, which bounds the work a
  // single value can cause. It must run before the accessors below, because they follow the
  // buffer's offsets without checking them.
  flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
  // A buffer the verifier refused is answered without a trace.
  if (!fbtypes::VerifyAxsCmdCtrlBasedHomingBuffer(verifier)) return ERR_PARAM_ERR_ID;
  const fbtypes::HomingParam* param = fbtypes::GetAxsCmdCtrlBasedHoming(bytes)->param();
  // No search without direction and both limits.
  if (param == nullptr || param->direction() == nullptr || param->forwardLimits() == nullptr ||
      param->backwardLimits() == nullptr) {
    DRVCMD_TRACE_ERR("Invalid Command parameter of %s.", CTRL_HOMING_CMD_NAME);
    return ERR_PARAM_ERR_ID;
  }
  HomingParam record{};
  unpackMasterData(record, *param);
  // The non-throwing form turns a failed allocation into a null pointer, reported as
  // ERR_OUT_OF_MEMORY instead of an exception.
  data = new (std::nothrow) AxsCmdCtrlBasedHomingData(record);
  return data != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// Registers a buffered axis command under the given name; a null `ext` or a missing factory is
// answered with ERR_INVALID_POINTER. Unregistering builds the same pair of Axis and name, so both
// calls must use the same name.
std::uint32_t registerHomingCmd(core::IMotionExt* ext, const char* cmdName, AxsCmdCreatorFn creator,
                                CmdMarshallingFn marshal, const std::string& schema, const char* description) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->registerCmd(CmdTypeID{core::ObjectType::Axis, cmdName}, std::move(creator),
                                           std::move(marshal), IGenericCmdFactory::CmdRegBuffered, {}, schema,
                                           description, "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", cmdName, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was registered.", cmdName);
  return STS_OK;
}

std::uint32_t unregisterHomingCmd(core::IMotionExt* ext, const char* cmdName) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, cmdName});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", cmdName, r);
    return r;
  }
  DRVCMD_TRACE_MSG("Command %s was unregistered.", cmdName);
  return STS_OK;
}

std::uint32_t registerCmdCtrlBasedHoming(const std::string& bfbsPath, core::IMotionExt* ext) {
  // The schema path is a plain concatenation, so `bfbsPath` must end with its separator:
  // "schemas/" gives "schemas/axsCmdCtrlBasedHoming.bfbs". The lambda only adapts the signature
  // and ignores the factory's extra bool argument.
  return registerHomingCmd(ext, CTRL_HOMING_CMD_NAME, homingCreator<AxsExCmdCtrlBasedHoming>(),
                           CmdMarshallingFn([](const comm::datalayer::Variant* value, core::IContainer*& data, bool&) {
                             return AxsExCmdCtrlBasedHoming::Marshalling(value, data);
                           }), bfbsPath + "axsCmdCtrlBasedHoming.bfbs",
                           "cmd control based homing");
}

std::uint32_t unregisterCmdCtrlBasedHoming(core::IMotionExt* ext) {
  return unregisterHomingCmd(ext, CTRL_HOMING_CMD_NAME);
}

}  // namespace motion::drivecmd::cmd::axs

// Direct entry for callers that already hold a HomingParam, so no flatbuffer is involved. The
// values go on in the axis' units and are checked later by onValidate. The command is always
// buffered, as the fixed 1 in the last call shows.
extern "C" MovResult MOV_KERNEL_AxsCtrlBasedHomingCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                      const motion::core::cmd::HomingParam* param, uint64_t* id) {
  if (h == nullptr) return 0xF0100001u;
  using namespace motion::drivecmd::cmd::axs;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", CTRL_HOMING_CMD_NAME, motion::drivecmd::traceText(axis));
  // The record is copied here; the kernel checks the other pointers.
  if (param == nullptr) return 0xF010000Cu;
  const motion::drivecmd::AxsCmdCtrlBasedHomingData data(*param);
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, CTRL_HOMING_CMD_NAME};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, 1, id);
}
