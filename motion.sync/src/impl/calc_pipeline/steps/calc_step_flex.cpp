/*
 * Couples a slave position to a master position through a profile object, once as a general flex
 * profile and once as a cam with a gain factor. Setting parameters validates them, stores them in
 * members and binds the profile; the cycle then calls calculateAbs for positions or calculateDelta
 * for increments. Both run the common calculate and leave the differences between the two steps to
 * hooks such as initNewCmd, manipulateSlavePos and determineGainFactor. The last master and slave
 * positions carry over between calls, so an increment builds on the position the previous call
 * stored.
 */
#include "motion/sync/steps/calc_step_flex.h"

#include <cmath>
#include <cstdio>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/modulo/modulo.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/frame.h"
#include "motion/sync/unit_helper.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace {
constexpr std::uint32_t kMainFlexRun = 0x090F2505u;

// The index lists select entries of ctx.m_entries without a range check: out must hold at least
// one index, and in must hold two for the calculations below.
double& outVal(Context& ctx, const IndexList& out) { return ctx.m_entries[out[0]].m_value; }
const Context::Entry& inEntry(const Context& ctx, const IndexList& in, std::size_t i) { return ctx.m_entries[in[i]]; }

// The text is the only argument passed on, so format must contain exactly one %s. Without a
// collector the report is dropped.
void addDiag(IDiagCollector* collector, std::uint32_t detail, const std::string& path, const char* format,
             const char* text) {
  if (collector == nullptr) return;
  collector->addDiagnosis(detail, path, format, text);
}

// A dry run the cycle does not make itself (any phase but the history
// evaluations) comes from another thread: the line shaft and the step's run
// state belong to the cycle, and a calculation would advance both.
// Refused before any member is read: the pipeline names the step.
bool dryRunOutsideCycle(const Context& ctx) { return ctx.m_dryRun && ctx.m_phase != PHASE_1; }


// The text goes through "%s", so a percent sign in it is not taken as a conversion.
void addValidation(IDiagCollector* collector, const std::string& path, const char* text) {
  if (collector != nullptr) collector->addDiagnosis(diag::MAIN_VALIDATION, 0x0C550510u, path, "%s", text);
}
}  // namespace

// Both STEP_ID values are only prefixes; the constructors append the name of the data kind to form
// m_id.
const char* const CalcStepFlexProfile::STEP_ID = "FlexProfile_";
const char* const CalcStepFlexProfile::PROFILE_GROUP = "ProfileGroup";
const char* const CalcStepFlexProfile::PROFILE_NAME = "ProfileName";

const char* const CalcStepCamIn::STEP_ID = "CamIn_";
const char* const CalcStepCamIn::GAIN_FACTOR = "GainFactor";
const char* const CalcStepCamIn::POINT_TABLE_NAME = "PointTableName";
const char* const CalcStepCamIn::POINT_TABLE_ID = "PointTableID";
const char* const CalcStepCamIn::SWITCH_POSITION_GAIN_FACTOR = "SwitchPositionGainFactor";
const char* const CalcStepCamIn::SWITCH_GAIN_FACTOR_ON_POS = "SwitchGainFactorOnPosition";

// --- base ---------------------------------------------------------------------------

CalcStepFlexBase::CalcStepFlexBase(DataID kind) : m_kind(kind), m_inputs{kind, kind}, m_outputs{kind} {}

CalcStepFlexBase::~CalcStepFlexBase() = default;

// Uses the function from the modulo table when there is one, otherwise reduces x to the range from
// 0 up to but excluding m. A modulus that is zero, negative or NaN returns x unchanged in that
// fallback. For x = -30 and m = 360, fmod gives -30 and the correction gives 330.
double CalcStepFlexBase::modulo(double x, double m) {
  const motion::core::modulo::ModuloT* mod = moduloTable();
  if (mod != nullptr && mod->calcModulo != nullptr) return mod->calcModulo(x, m);
  if (!(m > 0.0)) return x;
  double r = std::fmod(x, m);
  if (r < 0.0) r += m;
  // A tiny negative remainder plus m can round to exactly m, which lies outside the range, so it
  // becomes 0.
  return r >= m ? 0.0 : r;
}

// A missing interface or axis configuration counts as an axis without modulo.
bool CalcStepFlexBase::axisModulo() const {
  return m_commonIf != nullptr && m_commonIf->m_axsCfg != nullptr && m_commonIf->m_axsCfg->getAxisModulo();
}

Unit CalcStepFlexBase::axisPosUnit() const {
  const motion::core::cfg::IObjUnitCfg* units =
      m_commonIf != nullptr && m_commonIf->m_axsCfg != nullptr ? m_commonIf->m_axsCfg->getUnitCfg() : nullptr;
  return units != nullptr ? units->getUnit(motion::core::UnitValueType::POSITION) : NO_UNIT;
}

// The value is filled in only when the axis has a modulo, so callers must test on before they use
// it.
CalcStepFlexBase::SlaveModulo CalcStepFlexBase::slaveModulo() const {
  SlaveModulo mod;
  mod.on = axisModulo();
  if (mod.on) mod.value = axisModuloValue();
  return mod;
}

// Converts to the axis position unit, because callers compare the result with slave positions in
// that unit.
double CalcStepFlexBase::axisModuloValue() const {
  if (m_commonIf == nullptr || m_commonIf->m_axsCfg == nullptr) return 0.0;
  return UnitHelper::convertFromSI(m_commonIf->m_axsCfg->getAxisModuloValue(), axisPosUnit());
}

// Parameters are set on the data-layer thread while the cycle may run the
// step: the flex data and the profile are rebound only when the lookup gives
// another one, so a running cycle never sees them go and come back.
bool CalcStepFlexBase::getCyclicData() {
  // A missing link in the chain, or an object of another type behind the handle, leaves this null.
  // The old binding is then dropped and the caller gets false.
  data::IAxsFlexData* found = nullptr;
  motion::core::data::IExtData* ext =
      m_commonIf != nullptr && m_commonIf->m_axsData != nullptr ? m_commonIf->m_axsData->getExtData() : nullptr;
  if (ext != nullptr) found = dynamic_cast<data::IAxsFlexData*>(ext->get(Frame::getInstance().getExtDataHandleFlex()));
  if (found != m_flexData) m_flexData = found;
  return m_flexData != nullptr;
}

// A name that is not found also replaces the bound profile, with null, after which calculate
// refuses to run until a later lookup succeeds.
bool CalcStepFlexBase::getProfile(const std::string& name) {
  std::shared_ptr<IFlexprofile> found;
  const motion::core::cfg::IExtCfg* ext =
      m_commonIf != nullptr && m_commonIf->m_axsCfg != nullptr ? m_commonIf->m_axsCfg->getExtCfg() : nullptr;
  const auto* flexCfg =
      ext != nullptr ? dynamic_cast<const SyncFlexCfg*>(ext->get(Frame::getInstance().getExtCfgHandleFlex())) : nullptr;
  std::shared_ptr<const IFlexprofileMgr> mgr = flexCfg != nullptr ? flexCfg->getFlexprofileMgr() : nullptr;
  if (mgr) found = mgr->findProfile(name);
  if (found != m_profile) m_profile = std::move(found);
  return m_profile != nullptr;
}

// Gathers the stored parameters into the start record for a new command. The ratio is narrowed to
// 32 bits, which loses nothing for values within the 1 to 65535 that validateBase accepts when
// both parts are given. Only the fixed fine adjust travels here; the real-time one is passed in
// calculate.
void CalcStepFlexBase::createEls(FML_ElsStart& start) {
  start = FML_ElsStart{};
  start.dMasterOffset = m_angleOffset.load(RLX);
  start.dSlaveOffset = m_slaveAdjust.load(RLX);
  start.dReserved1 = 0.0;
  start.dReserved2 = 0.0;
  start.dSwitchPos = m_switchPosition.load(RLX);
  start.uGearNumerator = static_cast<std::uint32_t>(static_cast<std::int32_t>(m_ratioMaster.load(RLX)));
  start.uGearDenominator = static_cast<std::uint32_t>(static_cast<std::int32_t>(m_ratioSlave.load(RLX)));
  start.dFineadjust = m_fineAdjust.load(RLX);
  start.uProfileGroup = m_groupIndex;
  start.eStartMode = m_profileEntry.load(RLX);
  start.eGroupMode = m_groupExecutionMode.load(RLX);
  start.bSwitchProfileOnPos = m_switchProfileOnPos.load(RLX) != 0;
  start.bSwitchGearOnPos = m_switchGearOnPos.load(RLX) != 0;
}

// PHASE_0 records the profile's time master and the other two phases set it relative to that
// record, so PHASE_0 has to come first. The profile must be bound, as it is not checked here.
void CalcStepFlexBase::handleTimeMaster(const Context& ctx) {
  switch (ctx.m_phase) {
    case PHASE_0:
      m_profile->getTimeMaster(m_storedTimeMaster);
      break;
    case PHASE_1: {
      // The sum is formed in 64 bits, wrapped to 32 and held at 0 when negative. A stored 5000
      // with an offset of -2000 gives 3000, while a stored 1000 with the same offset gives 0.
      const std::int64_t sum = static_cast<std::int64_t>(static_cast<std::int32_t>(m_storedTimeMaster)) +
                               static_cast<std::int64_t>(ctx.m_timeOffsetUs);
      const std::int32_t wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
      m_profile->setTimeMaster(wrapped < 0 ? 0u : static_cast<std::uint32_t>(wrapped));
      break;
    }
    case PHASE_2:
      m_profile->setTimeMaster(m_storedTimeMaster + ctx.m_cycleTimeUs);
      break;
    default:
      break;
  }
}

// Called by calculate only for a new command, so a changed modulo setting reaches the profile with
// the next one. Master values are converted to the unit of the master input, slave values to that
// of the axis.
void CalcStepFlexBase::updateProfileModulo(const Context& ctx, Unit masterUnit) {
  m_profile->setMasterModuloMode(ctx.m_masterModulo);
  if (ctx.m_masterModulo) m_profile->setMasterModulo(UnitHelper::convertFromSI(ctx.m_masterModuloValue, masterUnit));
  if (m_commonIf != nullptr) {
    const bool slaveModulo = axisModulo();
    m_profile->setSlaveModuloMode(slaveModulo);
    if (slaveModulo) m_profile->setSlaveModulo(axisModuloValue());
  }
}

// Hands the inputs to the profile, starts it on a new command, then calculates and returns its
// position in slavePos. The position is still in profile terms: gain and axis modulo are applied
// by the callers. On a profile failure the diagnosis goes into ctx, as no collector is available
// here.
bool CalcStepFlexBase::calculate(Context& ctx, double& masterPos, Unit masterUnit, double& slavePos) {
  if (!m_profile) {
    SYNC_TRACE_ERR("Erro Flex-Step: m_profile is not valid. Check your flexprofile config");
    return false;
  }
  DiagDataRT diag;
  if (m_profile->isSwitchPosReached()) m_profile->releaseAfterTransition(diag);
  // A negative index means that no real-time source is selected, and the last stored fine adjust
  // stays in use. A source that cannot be read ends the calculation before the profile receives
  // this cycle's positions.
  if (const std::int64_t idx = m_fineAdjustIdx.load(RLX); idx >= 0) {
    double value = 0.0;
    if (!CalcPipelineHelper::getRTInput(value, m_commonIf, static_cast<std::uint64_t>(idx), m_fineAdjustSystemInputs.load(RLX))) {
      SYNC_TRACE_ERR("Error in calcStep!");
      return false;
    }
    m_rtFineAdjust.store(value, RLX);
  }
  // This is the position left by the previous cycle or, for calculateAbs, the start position it
  // has just derived from the context.
  m_profile->updateSlavePosition(m_lastSlavePos);
  m_profile->updateAddControllerFineadjust(m_rtFineAdjust.load(RLX));
  m_profile->updateAddControllerPosition(m_addControllerPos);
  m_profile->updateMasterPosition(masterPos);
  if (ctx.m_newCmd) {
    FML_ElsStart start;
    createEls(start);
    const std::uint32_t started = m_profile->startEls(start, diag);
    if (flex_result::failed(started)) {
      ctx.m_diagDetail = diag.mainDiag;
      std::snprintf(ctx.m_diagText, sizeof ctx.m_diagText, "Profile: %d", static_cast<int>(m_groupIndex));
      SYNC_TRACE_ERR("Cannot execute startEls. Error code: %x", started);
      return false;
    }
    // Cycle time, modulo and units are passed on only after a successful start, so between
    // commands the profile keeps the earlier ones.
    m_profile->setCycleTime(ctx.m_cycleTimeUs);
    updateProfileModulo(ctx, masterUnit);
    if (ctx.m_masterUnits != nullptr) {
      m_profile->setMasterPosUnit(ctx.m_masterUnits->getUnit(motion::core::UnitValueType::POSITION));
      m_profile->setMasterVelUnit(ctx.m_masterUnits->getUnit(motion::core::UnitValueType::VELOCITY));
    } else {
      m_profile->setMasterPosUnit(masterUnit);
      m_profile->setMasterVelUnit(NO_UNIT);
    }
  }
  // Must come directly before the calculation, since the time set here is the one the profile
  // evaluates. In PHASE_0 it records the time that the later phases start from.
  handleTimeMaster(ctx);
  if (!setControlData(ctx)) return false;
  double out1 = 0.0, out3 = 0.0;
  unsigned int status = 0;
  std::uint32_t result = m_profile->calculate(out1, slavePos, out3, status, diag);
  if (!flex_result::failed(result)) {
    const FML_ElsState state = m_profile->getElsState();
    // Leaving state 1 restarts the count by which calculateDelta suppresses its first increments.
    if (state != 1) {
      m_incrementCounter = 0;
      // State 3 after the first pass causes a second calculation in the same cycle, with the time
      // master handled again. Its slave position and result code replace the first ones, so the
      // failure check below covers both passes.
      if (state == 3) {
        handleTimeMaster(ctx);
        result = m_profile->calculate(out1, slavePos, out3, status, diag);
      }
    }
  }
  if (flex_result::failed(result)) {
    ctx.m_diagDetail = diag.mainDiag;
    std::snprintf(ctx.m_diagText, sizeof ctx.m_diagText, "Profile: %d", static_cast<int>(m_groupIndex));
    SYNC_TRACE_ERR("mov.lawprofile->calculate failed! Error code: %x", result);
    return false;
  }
  if (m_profile->getElsState() == 3) ctx.m_stateFlags |= 1u;
  if (m_profile->isWaitForSwitchPos()) ctx.m_stateFlags |= 8u;
  // Has to follow the calculation, because the cam-in step compares the profile's new master
  // position with the gain switch position.
  determineGainFactor(ctx, masterUnit);
  return true;
}

// Calculates an absolute slave position and stores the base for later increments. The output entry
// is written only after the profile and the status update have succeeded, so a failed call leaves
// it untouched.
bool CalcStepFlexBase::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  if (dryRunOutsideCycle(ctx)) return false;
  if (ctx.m_newCmd && !initNewCmd(ctx)) return false;
  const Context::Entry& masterIn = inEntry(ctx, in, 0);
  double master = masterIn.m_value;
  double slave = 0.0;
  if (ctx.m_masterModulo) master = modulo(master, UnitHelper::convertFromSI(ctx.m_masterModuloValue, masterIn.m_unit));
  // The current slave position serves as the profile's start value. The cam-in hook divides the
  // gain out of it, since the profile works without the gain.
  m_lastSlavePos = UnitHelper::convertFromSI(ctx.m_slaveValue, axisPosUnit());
  manipulateAbsStartSlavePos(m_lastSlavePos);
  m_addControllerPos = inEntry(ctx, in, 1).m_value;
  const std::uint32_t entry = m_profileEntry.load(RLX);
  // These entry modes refuse a negative master position. The test follows the modulo reduction:
  // -0.5 is refused without a master modulo, but with a modulo of 360 it has become 359.5 and
  // passes.
  if ((entry == 0 || entry == 3 || entry == 4) && master < 0.0) {
    ctx.m_diagMain = kMainFlexRun;
    ctx.m_diagDetail = 0x0C550627u;
    std::snprintf(ctx.m_diagText, sizeof ctx.m_diagText, "Master pos: %0.8f", master);
    return false;
  }
  if (!calculate(ctx, master, masterIn.m_unit, slave)) return false;
  double result = slave;
  manipulateSlavePos(result);
  if (const SlaveModulo mod = slaveModulo(); mod.on) result = modulo(result, mod.value);
  if (!setStatusData(ctx)) return false;
  outVal(ctx, out) = result;
  // A dry run has delivered its output by now and must not store the positions below as the base
  // for the next increment.
  if (ctx.m_dryRun) return true;
  m_lastSlaveIncrement = 0.0;
  m_lastMasterPos = master;
  // Stores the profile position without gain or axis modulo, because calcSlavePosDelta subtracts
  // it from the next raw profile position.
  m_lastSlavePos = slave;
  return true;
}

// Takes the shorter way round a modulo axis. With a modulo of 360, going from 350 to 10 gives
// -340, which is below -180 and becomes 20. The result is right only while the true step stays
// below half the modulo.
double CalcStepFlexBase::calcSlavePosDelta(const double& slavePos) {
  const SlaveModulo mod = slaveModulo();
  double d = slavePos - m_lastSlavePos;
  if (mod.on) {
    const double m = mod.value;
    if (d > m / 2.0) {
      d -= m;
    } else if (d < -m / 2.0) {
      d += m;
    }
  }
  return d;
}

// Turns a master increment into a slave increment by running the profile at the summed master
// position and subtracting the last slave position.
bool CalcStepFlexBase::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  if (dryRunOutsideCycle(ctx)) return false;
  ++m_incrementCounter;
  // While the time offset is negative, the first three calls after a counter reset output 0
  // without touching the profile; the fourth calculates. The return comes before initNewCmd, so
  // such a call does not configure a new command either.
  if (ctx.m_timeOffsetUs < 0 && m_incrementCounter <= 3) {
    outVal(ctx, out) = 0.0;
    return true;
  }
  if (ctx.m_newCmd && !initNewCmd(ctx)) return false;
  const Context::Entry& masterIn = inEntry(ctx, in, 0);
  // The sum is passed on unreduced and wrapped only when it is stored: from 359 with an increment
  // of 2 the profile gets 361, and with a modulo of 360 the stored position becomes 1.
  double master = masterIn.m_value + m_lastMasterPos;
  // The second input is an increment here and has to be summed, whereas calculateAbs takes it as a
  // position.
  m_addControllerPos += inEntry(ctx, in, 1).m_value;
  double slave = 0.0;
  if (!calculate(ctx, master, masterIn.m_unit, slave)) return false;
  double increment = calcSlavePosDelta(slave);
  const SlaveModulo mod = slaveModulo();
  // Stored before the gain is applied, because the cam-in step compares it with later increments
  // that have no gain in them yet.
  if (!ctx.m_dryRun) m_lastSlaveIncrement = increment;
  manipulateSlavePosDelta(increment);
  if (mod.on) {
    // At half the modulo or more, the direction of a step can no longer be told. With a modulo of
    // 360 the limit is 179.999999, so an increment of 180 is refused. The check follows the gain,
    // as the axis has to travel the scaled increment.
    const double limit = mod.value * 0.5 - 0.000001;
    if (std::fabs(increment) >= limit) {
      ctx.m_diagDetail = 0x0C550636u;
      std::snprintf(ctx.m_diagText, sizeof ctx.m_diagText, "Profile: %d", static_cast<int>(m_groupIndex));
      SYNC_TRACE_ERR("Shannon error: SlavePosDelta %.3f is greater than half the modulo %.3f", increment, limit);
      return false;
    }
  }
  if (!setStatusData(ctx)) return false;
  outVal(ctx, out) = increment;
  if (ctx.m_dryRun) return true;
  m_lastMasterPos += masterIn.m_value;
  if (ctx.m_masterModulo) {
    m_lastMasterPos = modulo(m_lastMasterPos, UnitHelper::convertFromSI(ctx.m_masterModuloValue, masterIn.m_unit));
  }
  m_lastSlavePos = slave;
  return true;
}

// Needs the axis flex data before it stores a value. Parameters that are not set keep their
// earlier value, apart from the entry and group modes.
MotionResult CalcStepFlexBase::setParameterBase(const CalcStepParam& param, IDiagCollector* collector) {
  if (!getCyclicData()) {
    addDiag(collector, 0x0C550510u, "/", ": %s", "interface missing");
    return result::E_PARAM_VALUE;
  }
  if (const std::int64_t* v = getSetInt(param, COUPLE_FINEADJUST_DLIDX)) {
    // Clears the value read from the earlier source, which would otherwise stay in effect when the
    // new index is negative and nothing is read any more.
    m_rtFineAdjust.store(0.0, RLX);
    // Indexes from 1000 up address the system inputs: 1003 means system input 3, while 3 means
    // input 3 of the other array. A negative index switches the source off and skips the size
    // check.
    const bool system = *v >= 1000;
    const std::int64_t index = system ? *v - 1000 : *v;
    m_fineAdjustSystemInputs.store(system, RLX);
    m_fineAdjustIdx.store(index, RLX);
    const std::uint64_t size = CalcPipelineHelper::getRTInputArraySize(m_commonIf, system);
    if (index >= 0 && static_cast<std::uint64_t>(index) >= size && collector != nullptr) {
      collector->addDiagnosis(0x0C550525u, std::string("/") + COUPLE_FINEADJUST_DLIDX,
                              "Idx: %u; ArraySize: %u for FineAdjustDLIdx", static_cast<unsigned>(index),
                              static_cast<unsigned>(size));
    }
    if (index >= 0 && static_cast<std::uint64_t>(index) >= size) return result::E_PARAM_VALUE;
  }
  // The values from here to the slave adjust reach the profile through createEls, so a change
  // takes effect with the next new command.
  if (const double* v = getSetDouble(param, COUPLE_FINEADJUST)) m_fineAdjust.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, RATIO_MASTER)) m_ratioMaster.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, RATIO_SLAVE)) m_ratioSlave.store(*v, RLX);
  if (const double* v = getSetDouble(param, SWITCH_POSITION)) m_switchPosition.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, SWITCH_GEAR_ON_POS)) m_switchGearOnPos.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, SWITCH_PROFILE_ON_POS)) m_switchProfileOnPos.store(*v, RLX);
  if (const double* v = getSetDouble(param, ANGLE_OFFSET)) m_angleOffset.store(*v, RLX);
  if (const double* v = getSetDouble(param, SLAVE_ADJUST)) m_slaveAdjust.store(*v, RLX);
  // Not the construction values: a parameter set without them means 0.
  const std::int64_t* entry = getSetInt(param, PROFILE_ENTRY);
  m_profileEntry.store(entry != nullptr ? static_cast<std::uint32_t>(*entry) : 0u, RLX);
  const std::int64_t* mode = getSetInt(param, GROUP_EXECUTION_MODE);
  m_groupExecutionMode.store(mode != nullptr ? static_cast<std::uint32_t>(*mode) : 0u, RLX);
  return result::OK;
}

// Writes the stored parameters into the handler. A negative fine adjust index is left unset, and a
// valid one also carries the current input value when that can be read.
void CalcStepFlexBase::getParameterHandlerBase(std::unique_ptr<CalcStepParam>& handler) const {
  if (const std::int64_t idx = m_fineAdjustIdx.load(RLX); idx >= 0) {
    double value = 0.0;
    if (CalcPipelineHelper::getRTInput(value, m_commonIf, static_cast<std::uint64_t>(idx),
                                       m_fineAdjustSystemInputs.load(RLX))) {
      handler->setParameter(COUPLE_FINEADJUST_DLIDX, ParamVariant(idx), ParamVariant(value));
    } else {
      handler->setParameter(COUPLE_FINEADJUST_DLIDX, ParamVariant(idx));
    }
  }
  handler->setParameter(COUPLE_FINEADJUST, ParamVariant(m_fineAdjust.load(RLX)));
  handler->setParameter(RATIO_MASTER, ParamVariant(m_ratioMaster.load(RLX)));
  handler->setParameter(RATIO_SLAVE, ParamVariant(m_ratioSlave.load(RLX)));
  handler->setParameter(ANGLE_OFFSET, ParamVariant(m_angleOffset.load(RLX)));
  handler->setParameter(PROFILE_ENTRY, ParamVariant(static_cast<std::int64_t>(m_profileEntry.load(RLX))));
  handler->setParameter(GROUP_EXECUTION_MODE, ParamVariant(static_cast<std::int64_t>(m_groupExecutionMode.load(RLX))));
  handler->setParameter(SWITCH_POSITION, ParamVariant(m_switchPosition.load(RLX)));
  handler->setParameter(SWITCH_GEAR_ON_POS, ParamVariant(m_switchGearOnPos.load(RLX)));
  handler->setParameter(SWITCH_PROFILE_ON_POS, ParamVariant(m_switchProfileOnPos.load(RLX)));
  // Refused, and ignored, by the cam-in schema, which has no slave adjust.
  handler->setParameter(SLAVE_ADJUST, ParamVariant(m_slaveAdjust.load(RLX)));
}

// Runs the parameter set's own check first, then the rules that need more than one value or a
// fixed range. It changes no member, so it can be called without applying anything.
MotionResult CalcStepFlexBase::validateBase(const CalcStepParam& param, IDiagCollector* collector,
                                            const std::string& nodeName) const {
  const MotionResult checked = param.validate(collector, nodeName);
  if (checked != result::OK) return checked;
  auto fail = [&](const char* name, const char* text) {
    addValidation(collector, nodeName + "/" + name, text);
    return result::E_PARAM_VALUE;
  };
  const std::int64_t* m = getSetInt(param, RATIO_MASTER);
  const std::int64_t* s = getSetInt(param, RATIO_SLAVE);
  // The ratio is checked only when both parts are given; a single part passes here unchecked.
  if (m != nullptr && s != nullptr) {
    if (*m < 0) return fail(RATIO_MASTER, "RatioMaster may not be negative!");
    if (*m == 0) return fail(RATIO_MASTER, "RatioMaster may not be zero!");
    // The master is at least 1 at this point. The outer test finds out whether something is wrong,
    // the inner ones pick the message: a slave of 70000 passes the three tests and gets the last
    // text.
    if (*s < 1 || *s > 65535 || *m > 65535) {
      if (*m > 65535) return fail(RATIO_MASTER, "RatioMaster may not be bigger than 65535!");
      if (*s == 0) return fail(RATIO_SLAVE, "RatioSlave may not be zero!");
      if (*s < 0) return fail(RATIO_SLAVE, "RatioSlave may not be negative!");
      return fail(RATIO_SLAVE, "RatioSlave may not be bigger than 65535!");
    }
  }
  // The upper bound is inclusive and the lower bound is always 0.
  struct Range {
    const char* name;
    std::uint64_t max;
    const char* text;
  };
  const Range ranges[] = {
      {PROFILE_ENTRY, 4, "ProfileEntry value must be 0,1,2,3,4."},
      {GROUP_EXECUTION_MODE, 1, "GroupExecutionMode is not allowed. Only 0=Cyclic or 1=Single"},
      {SWITCH_PROFILE_ON_POS, 1, "SwitchProfileOnPosition is not allowed. Only 0 or 1 is allowed."},
      {SWITCH_GEAR_ON_POS, 1, "SwitchGearOnPosition is not allowed. Only 0 or 1 is allowed."},
  };
  for (const Range& r : ranges) {
    const std::int64_t* v = getSetInt(param, r.name);
    // The unsigned cast lets one comparison cover both ends, since -1 becomes the largest 64-bit
    // value and exceeds each maximum.
    if (v != nullptr && static_cast<std::uint64_t>(*v) > r.max) return fail(r.name, r.text);
  }
  return checked;
}

// --- flex-profile step --------------------------------------------------------------------

CalcStepFlexProfile::CalcStepFlexProfile(DataID kind) : CalcStepFlexBase(kind) {
  m_id = std::string(STEP_ID) + dataIdToString(kind);
}

const char* CalcStepFlexProfile::getDescription() const {
  return "Multiplies the input with a specific motion function aka FlexProfile.";
}
const char* CalcStepFlexProfile::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/FlexProfile";
}

// Passes the condition control word from the axis to the profile just before it calculates.
// Without flex data the profile keeps its earlier one.
bool CalcStepFlexProfile::setControlData(const Context&) {
  if (m_flexData != nullptr) m_profile->setConditionControl(m_flexData->getFlexConditionControl());
  return true;
}

// Returns the condition status to the axis data after the calculation, the counterpart of
// setControlData.
bool CalcStepFlexProfile::setStatusData(const Context&) {
  std::uint64_t status = 0;
  m_profile->getConditionStatus(status);
  if (m_flexData != nullptr) m_flexData->setFlexConditionStatus(status);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepFlexProfile::getParameterHandler() const {
  auto handler = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  getParameterHandlerBase(handler);
  // The two names are strings that setParameter writes under the same mutex; the base values above
  // are loaded singly and need no lock.
  std::lock_guard<std::mutex> lock(m_textMutex);
  handler->setParameter(PROFILE_GROUP, ParamVariant(m_groupName));
  handler->setParameter(PROFILE_NAME, ParamVariant(m_profileName));
  return handler;
}

// Checks only the names that are present, so unset ones pass. The group index found here is
// discarded; setParameter determines it again.
MotionResult CalcStepFlexProfile::validate(const CalcStepParam& param, IDiagCollector* collector,
                                           const std::string& nodeName) const {
  const MotionResult base = validateBase(param, collector, nodeName);
  if (isMotionFailure(base)) return base;
  unsigned index = 0;
  const SingleParam* group = findParam(param, PROFILE_GROUP);
  if (group != nullptr && group->isSet() && group->m_value.getString() != nullptr &&
      !Flexprofile::validateGroupName(*group->m_value.getString(), index)) {
    addValidation(collector, nodeName + "/" + PROFILE_GROUP, "ProfileGroup value must be 0,1,2,3.");
    return result::E_PARAM_VALUE;
  }
  const SingleParam* name = findParam(param, PROFILE_NAME);
  if (name != nullptr && name->isSet() && name->m_value.getString() != nullptr &&
      *name->m_value.getString() != "flexprofileBasic") {
    addValidation(collector, nodeName + "/" + PROFILE_NAME,
                  "ProfileName is not allowed. Only flexprofilebasic is allowed as fixed name.");
    return result::E_PARAM_VALUE;
  }
  return result::OK;
}

// Validates first, then stores the base parameters, binds the profile and finally takes the group.
// Each stage returns on failure, so the later ones do not run.
MotionResult CalcStepFlexProfile::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  if (const MotionResult r = validate(param, collector); isMotionFailure(r)) return r;
  if (const MotionResult r = setParameterBase(param, collector); isMotionFailure(r)) return r;
  std::string profileName;
  {
    std::lock_guard<std::mutex> lock(m_textMutex);
    const SingleParam* name = findParam(param, PROFILE_NAME);
    if (name != nullptr && name->isSet() && name->m_value.getString() != nullptr) {
      m_profileName = *name->m_value.getString();
    }
    // The lookup uses a copy so that the mutex is not held during it. When no name is given, this
    // is the one stored earlier.
    profileName = m_profileName;
  }
  if (!getProfile(profileName)) {
    if (collector != nullptr) {
      addDiag(collector, 0x0C550510u, std::string("/") + PROFILE_NAME, ": %s", profileName.c_str());
    }
    return result::E_PARAM_VALUE;
  }
  // The group is taken only once the profile is bound.
  std::string groupName;
  {
    std::lock_guard<std::mutex> lock(m_textMutex);
    const SingleParam* group = findParam(param, PROFILE_GROUP);
    if (group != nullptr && group->isSet() && group->m_value.getString() != nullptr) {
      m_groupName = *group->m_value.getString();
    }
    groupName = m_groupName;
  }
  unsigned index = 0;
  // validate saw only a group name contained in param. The name used here may be the stored one,
  // so it is checked again, and m_groupIndex changes only if it is valid.
  if (!Flexprofile::validateGroupName(groupName, index)) {
    addDiag(collector, 0x0C550606u, std::string("/") + PROFILE_GROUP, ": %s", groupName.c_str());
    return result::E_PARAM_VALUE;
  }
  m_groupIndex = index;
  return result::OK;
}

// --- cam-in step --------------------------------------------------------------------------

CalcStepCamIn::CalcStepCamIn(DataID kind) : CalcStepFlexBase(kind) {
  m_id = std::string(STEP_ID) + dataIdToString(kind);
}

const char* CalcStepCamIn::getDescription() const { return "Multiplies the input with a point table aka CamIn."; }
const char* CalcStepCamIn::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/CamIn"; }

// This is the gain in force, kept in the axis flex data, while m_gainFactor is the configured one.
// They differ while a gain switch is pending. Without flex data the gain is 1.
double CalcStepCamIn::normalizedGain() const {
  return m_flexData != nullptr ? m_flexData->getCamInNormalizedGainFactor() : 1.0;
}

// Moves on to the next profile group, wrapping to 0 after the last, and loads the point table into
// it. It must run before calculate, because createEls starts the group selected here.
bool CalcStepCamIn::initNewCmd(Context& ctx) {
  m_groupIndex = (m_groupIndex + 1) % FLEX_MAX_GROUPS;
  // Set again for each command, ahead of the start position and gain calculations that depend on
  // it.
  m_gainSwitchPending = m_switchGainOnPos.load(RLX) != 0;
  if (!m_profile) {
    SYNC_TRACE_ERR("Erro Flex-Step: m_profile is not valid. Check your flexprofile config");
    return false;
  }
  DiagDataRT diag;
  std::uint32_t r = 0;
  {
    // The name is written by setParameter on another thread.
    std::lock_guard<std::mutex> lock(m_textMutex);
    r = m_profile->configCamIn(m_groupIndex, static_cast<std::uint32_t>(m_pointTableId.load(RLX)), m_pointTableName,
                               diag);
  }
  if (flex_result::failed(r)) {
    ctx.m_diagDetail = diag.mainDiag;
    SYNC_TRACE_ERR("Cannot config CamIn Group: %d. Error code: %x", static_cast<int>(m_groupIndex), r);
    return false;
  }
  return true;
}

void CalcStepCamIn::updateProfileModulo(const Context& ctx, Unit masterUnit) {
  m_profile->setMasterModuloMode(ctx.m_masterModulo);
  if (ctx.m_masterModulo) m_profile->setMasterModulo(UnitHelper::convertFromSI(ctx.m_masterModuloValue, masterUnit));
  // The profile runs without the gain, so the axis modulo does not fit its positions. The step
  // applies the modulo itself, in calculateAbs and calcSlavePosDelta.
  m_profile->setSlaveModuloMode(false);
}

// Converts the axis position to profile terms: 200 with a gain of 2 becomes 100. While a switch is
// pending the old gain still applies; otherwise the configured one is used directly, because
// determineGainFactor publishes it only later in the cycle.
void CalcStepCamIn::manipulateAbsStartSlavePos(double& value) {
  const double gain = m_gainSwitchPending ? normalizedGain() : m_gainFactor.load(RLX);
  // A gain of 0 scales every profile position to 0: any start does, and
  // a division by it would raise a flag in the cycle.
  if (gain != 0.0 && std::isfinite(gain)) value /= gain;
}

void CalcStepCamIn::manipulateSlavePos(double& value) { value *= normalizedGain(); }

// Works on positions without gain, so the axis modulo is divided by the gain. The wrapped
// difference can mean a step either way round, and the candidate closer to the previous increment
// wins. With modulo 360 and gain 2 the range is 180: going from 170 to 10 gives -160 or 20, and
// after an increment of 18 the result is 20.
double CalcStepCamIn::calcSlavePosDelta(const double& slavePos) {
  const SlaveModulo mod = slaveModulo();
  const double gain = normalizedGain();
  // Without a gain the profile's modulo is unbounded.
  if (!mod.on || gain == 0.0 || !std::isfinite(gain)) return slavePos - m_lastSlavePos;
  const double mn = mod.value / gain;
  const double r = modulo(slavePos, mn) - modulo(m_lastSlavePos, mn);
  // With hardly any movement the other candidate would be almost a full turn, so the small
  // difference is returned directly.
  if (std::fabs(r) < 0.000001) return r;
  const double a = r > 0.0 ? r - mn : r + mn;
  return std::fabs(r - m_lastSlaveIncrement) < std::fabs(a - m_lastSlaveIncrement) ? r : a;
}

void CalcStepCamIn::manipulateSlavePosDelta(double& value) {
  // Zero marks a cycle without a gain switch, in which the whole increment gets the gain in force.
  if (m_gainBeforeSwitch == 0.0) {
    value *= normalizedGain();
    return;
  }
  // Splits the increment at the switch position. With gains 1 and 2, shares 0.25 and 0.75 and an
  // increment of 10, the result is 2.5 + 15 = 17.5. The mark is then cleared so that the split
  // applies only once.
  value = m_gainBeforeSwitch * value * m_shareBefore + normalizedGain() * value * m_shareAfter;
  m_gainBeforeSwitch = 0.0;
}

// Publishes the configured gain at once for a new command without a switch position. Otherwise it
// waits until the profile's master position passes that position, and records how the cycle
// divides there.
void CalcStepCamIn::determineGainFactor(const Context& ctx, Unit masterUnit) {
  if (!m_gainSwitchPending) {
    if (ctx.m_newCmd && m_flexData != nullptr) m_flexData->setCamInNormalizedGainFactor(m_gainFactor.load(RLX));
    return;
  }
  double c = 0.0;
  m_profile->getCurrentProfileMasterPos(c);
  // A new command has no previous position of its own, so the current one stands in for it. With
  // both equal, neither crossing test can hold.
  double p = ctx.m_newCmd ? c : m_prevProfileMasterPos;
  m_prevProfileMasterPos = c;
  double s = m_gainSwitchPosition.load(RLX);
  if (ctx.m_masterModulo) {
    const double m = UnitHelper::convertFromSI(ctx.m_masterModuloValue, masterUnit);
    c = modulo(c, m);
    // A jump of more than half the modulo is taken as a wrap, and the values are unrolled onto one
    // line. With modulo 360, p = 350, c = 10 and s = 5 become 350, 370 and 365, so the switch lies
    // between them with shares of 0.75 and 0.25.
    if (std::fabs(c - p) > m / 2.0) {
      if (s < m / 2.0) s += m;
      if (c > p) {
        p += m;
      } else {
        c += m;
      }
    }
  }
  // The end of the step counts and its start does not, so a position hit exactly is seen in the
  // cycle that reaches it. A crossing also implies that c and p differ, which keeps the divisions
  // below from dividing by zero.
  const bool crossing = (p < s && s <= c) || (c <= s && s < p);
  if (!crossing) return;
  // The old gain has to be read before the new one is written, since both use the same place in
  // the flex data.
  m_gainBeforeSwitch = normalizedGain();
  m_shareBefore = (s - p) / (c - p);
  m_shareAfter = (c - s) / (c - p);
  m_gainSwitchPending = false;
  if (m_flexData != nullptr) m_flexData->setCamInNormalizedGainFactor(m_gainFactor.load(RLX));
}

// Runs after calculate, so the axis sees the pending flag as this cycle's crossing test left it.
bool CalcStepCamIn::setStatusData(const Context&) {
  if (m_flexData != nullptr) m_flexData->setWaitForSwitchPosGain(m_gainSwitchPending);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepCamIn::getParameterHandler() const {
  auto handler = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  getParameterHandlerBase(handler);
  handler->setParameter(GAIN_FACTOR, ParamVariant(m_gainFactor.load(RLX)));
  {
    std::lock_guard<std::mutex> lock(m_textMutex);
    handler->setParameter(POINT_TABLE_NAME, ParamVariant(m_pointTableName));
  }
  handler->setParameter(POINT_TABLE_ID, ParamVariant(m_pointTableId.load(RLX)));
  handler->setParameter(SWITCH_POSITION_GAIN_FACTOR, ParamVariant(m_gainSwitchPosition.load(RLX)));
  handler->setParameter(SWITCH_GAIN_FACTOR_ON_POS, ParamVariant(m_switchGainOnPos.load(RLX)));
  return handler;
}

MotionResult CalcStepCamIn::validate(const CalcStepParam& param, IDiagCollector* collector,
                                     const std::string& nodeName) const {
  const MotionResult base = validateBase(param, collector, nodeName);
  if (isMotionFailure(base)) return base;
  const std::int64_t* v = getSetInt(param, SWITCH_GAIN_FACTOR_ON_POS);
  // The cast turns negative values into large ones, so a single comparison refuses everything but
  // 0 and 1.
  if (v != nullptr && static_cast<std::uint64_t>(*v) > 1) {
    if (collector != nullptr) {
      collector->addDiagnosis(diag::MAIN_VALIDATION, 0x0C550510u, nodeName + "/" + SWITCH_GAIN_FACTOR_ON_POS,
                              "SwitchGainFactorOnPos (%d) is out of range {0, 1}", static_cast<int>(*v));
    }
    return result::E_PARAM_VALUE;
  }
  return result::OK;
}

// Binds the fixed cam profile before it stores the cam values, so a failed lookup leaves gain,
// table and switch settings as they were.
MotionResult CalcStepCamIn::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  if (const MotionResult r = validate(param, collector); isMotionFailure(r)) return r;
  if (const MotionResult r = setParameterBase(param, collector); isMotionFailure(r)) return r;
  if (!getProfile("flexprofileCamIn")) {
    SYNC_TRACE_ERR("Error CamIn-Step: m_profile is not valid.");
    return result::E_PARAM_VALUE;
  }
  if (const double* v = getSetDouble(param, GAIN_FACTOR)) m_gainFactor.store(*v, RLX);
  const SingleParam* name = findParam(param, POINT_TABLE_NAME);
  if (name != nullptr && name->isSet() && name->m_value.getString() != nullptr) {
    // Pairs with the lock in initNewCmd, which passes this string to the profile from the cycle.
    // The table name and id take effect with the next new command.
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_pointTableName = *name->m_value.getString();
  }
  if (const std::int64_t* v = getSetInt(param, POINT_TABLE_ID)) m_pointTableId.store(*v, RLX);
  // The position is read in each cycle while a switch is pending, so a change can move a switch
  // already armed. The flag below is read only in initNewCmd and waits for the next command.
  if (const double* v = getSetDouble(param, SWITCH_POSITION_GAIN_FACTOR)) m_gainSwitchPosition.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, SWITCH_GAIN_FACTOR_ON_POS)) m_switchGainOnPos.store(*v, RLX);
  return result::OK;
}

}  // namespace motion::sync
