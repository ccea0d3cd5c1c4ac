// The value side of an axis' cycle: the filter of actual values, their
// extrapolation and the check of interpolated positions against the
// position limits.

#include <cmath>
#include <vector>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_axs.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/unit_helper.h"

namespace motion::core {

// The tests run in a fixed order: velocity, state, active command, additional slots, preparation
// buffer. The first one that fails leaves its diagnosis in m_dia and ends the check, so a caller
// gets one reason at a time. With an error level set, velocity alone decides.
bool ObjAxs::axisStopped() {
  constexpr std::uint32_t kMainStopped = 0x090F2040;
  const double vel = getIpoVel();
  // It returns false in each case, so a failed velocity check can set its diagnosis and leave the
  // method in one expression; the code passed in tells the error case from the normal one.
  const auto velText = [&](std::uint32_t code) {
    const char* unitText = "";
    double v = vel;
    (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, m_cfg.getUnitCfg()->getCfg(), unitText, v);
    m_dia.setNewDiag(kMainStopped, code, __FILE__, __func__, __LINE__, "vel: %0.3f %s", v, unitText);
    return false;
  };
  // A velocity that is not a number never counts as rest.
  if (getErrLevel()->load() != ErrLevel::UNDEFINED) {
    return velAtRest(vel) ? true : velText(0x0C560271);
  }
  if (!velAtRest(vel)) return velText(0x0C560272);

  using statemachine::PlcOpenStateAxis;
  const PlcOpenStateAxis state = m_stm.getState();
  const bool slave = m_slave.hasMaster();
  const bool restState = state == PlcOpenStateAxis::DISABLED || state == PlcOpenStateAxis::STANDSTILL ||
                         state == PlcOpenStateAxis::ERRORSTOP;
  // These states are accepted just for an axis that has a master, since the motion is then
  // commanded from there and the velocity has already been found at rest. Without a master the
  // same states fail the check.
  const bool slaveState = state == PlcOpenStateAxis::COORDINATED_MOTION ||
                          state == PlcOpenStateAxis::SYNCHRONIZED_MOTION || state == PlcOpenStateAxis::GANTRY_SLAVE ||
                          state == PlcOpenStateAxis::STOPPED;
  if (!restState && !(slave && slaveState)) {
    m_dia.setNewDiag(kMainStopped, 0x0C560273, __FILE__, __func__, __LINE__,
                     "act state: %s; required: DISABLED/STANDSTILL/ERRORSTOP/SYNCHRONIZED_MOTION/COORDINATED_MOTION/"
                     "GANTRY_SLAVE",
                     statemachine::toString(state));
    return false;
  }
  // The result is never null, so it can go straight into a %s; a frame without a command, or a
  // command without a name, gives an empty text.
  const auto name = [](cmd::ICmdFrame* frame) {
    cmd::ICmd* c = frame->getCommand();
    const char* n = c != nullptr ? c->getCmdName() : nullptr;
    return n != nullptr ? n : "";
  };
  cmd::ICmdFrame* active = getActiveCommand();
  // The active command of a slave is not looked at. For an axis without a master, an active
  // command in a state other than DONE blocks the stop.
  if (!slave && active != nullptr && active->getCmdState() != cmd::CmdState::DONE) {
    m_dia.setNewDiag(kMainStopped, 0x0C560274, __FILE__, __func__, __LINE__, "cmd: %s (ID=%lu)", name(active),
                     static_cast<unsigned long>(active->getId()));
    return false;
  }
  // Additional slots are examined for slaves as well. An empty slot is skipped, and a frame whose
  // state has a number up to 3 still counts as busy.
  for (std::uint32_t slot = 0; slot < OBJ_ADDITIONAL_SLOTS; ++slot) {
    cmd::ICmdFrame* frame = getAdditionalFrame(slot);
    if (frame != nullptr && static_cast<std::uint32_t>(frame->getCmdState()) <= 3) {
      m_dia.setNewDiag(kMainStopped, 0x0C560274, __FILE__, __func__, __LINE__, "additional cmd: %s (ID=%lx)",
                       name(frame), static_cast<unsigned long>(frame->getId()));
      return false;
    }
  }
  return prepBufferEmptyForStop(kMainStopped);
}

// The cast gives null for a configuration of another class, and copyDataToCfg is called with that
// null too.
void ObjAxs::setAxsCfg(const cfg::IAxsCfg* config) {
  // Only the kernel's own configuration carries everything to copy.
  m_cfg.copyDataToCfg(const_cast<cfg::AxsCfg*>(dynamic_cast<const cfg::AxsCfg*>(config)));
}

namespace {
constexpr MotionResult OK = 0x140000;
constexpr MotionResult FAIL = 0xF0140002;

const char* filterResultText(MotionResult r) {
  switch (r) {
    case 0xF02A0002: return "this type of filter is not implemented";
    case 0xF02A0003: return "sample time is zero";
    case 0xF02A0004: return "cutoff frequency is zero";
    case 0xF02A0005: return "cutoff frequency out of limit";
    case 0xF02A0006: return "modulo is zero";
    default: return "an unspecified error occurred";
  }
}

// The top bit alone marks a failure here: 0xF02A0002 has it set, 0x140000 does not.
bool failed(MotionResult r) { return (r & 0x80000000u) != 0; }
}  // namespace

// Not yet evaluated (no consistency check ran) counts as available: the
// check fills the table before the system runs.
bool ObjAxs::capabilityMissing(std::uint32_t capability, CapabilityRead* out) const {
  const CapabilityRead read = m_capabilities.readTableElement(static_cast<AxsCapability>(capability));
  // The element is handed out whatever the answer is, so that a caller told true can pass its
  // error entry on to sendCapabilityDiagnosis.
  if (out != nullptr) *out = read;
  return read.evaluated() && !read.present();
}

// read.error is used without a check, so call this just after capabilityMissing has returned true
// for the same read. A main code of 0 in the entry is replaced by 0x090F0051, while the detailed
// code is taken as it is.
void ObjAxs::sendCapabilityDiagnosis(const CapabilityRead& read, const std::string& address) {
  const std::uint32_t main = read.error->mainCode != 0 ? read.error->mainCode : 0x090F0051;
  m_dia.setNewDiag(main, read.error->detailedCode, address.c_str(), __FILE__, __func__, __LINE__, "%s",
                   read.error->description.c_str());
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
}

// A missing position capability does not end the method: the filter type is set to NONE and
// initFilter still runs with it, so the return value is that of initFilter. Two diagnoses are sent
// in that case, the cause from the capability table and then its effect on the filter.
MotionResult ObjAxs::initializeATDataFilter() {
  cfg::AxsFilterCfg* filterCfg = m_cfg.getAxsFilterCfg();
  CapabilityRead read;
  if (capabilityMissing(AXS_CAP_ACTUAL_POSITION, &read)) {
    sendCapabilityDiagnosis(read, "motion/axs/" + m_name + "/cfg/functions/filter/filter-type");
    m_dia.setNewDiag(0x090F0060, 0x0C550291, __FILE__, __func__, __LINE__,
                     "Filter of actual values require at least actual position");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    (void)filterCfg->setFilterType(filter::NONE);
  }
  // The filter starts from 0.0 unless the device delivers a finite position. Starting from the
  // real position spares the output a run-in from zero, for example from 0 up to 500 when the axis
  // stands at 500.
  double initial = 0.0;
  const auto* cyclic = m_profileAdapter != nullptr ? profileCyclic(m_profileAdapter) : nullptr;
  if (cyclic != nullptr && cyclic->getActualValuesDevice != nullptr) {
    // The structure starts zeroed and the result of the call is ignored, so a read that writes
    // nothing leaves the start at 0.0.
    comm::axisprofile::ActualValuesDevice values{};
    (void)cyclic->getActualValuesDevice(cyclic->handle, &values);
    // A start that is no number would keep the filter's output from ever
    // being one again.
    if (std::isfinite(values.position)) {
      initial = values.position;
    }
  }
  return initFilter(initial);
}

// Builds the filter anew from the configured type and cutoff frequency, replacing an earlier one.
// After a failure m_filter is empty, which filterActData takes as an error of its own, so a filter
// that is only half set up is never cycled.
MotionResult ObjAxs::initFilter(double initialValue) {
  const cfg::AxsFilterCfg* filterCfg = m_cfg.getAxsFilterCfg();
  const filter::LowPassFilterType type = filterCfg->getFilterType();
  const double cutoff = filterCfg->getCutoffFrequency();
  m_filter.reset(createLowPassFilter(type));
  // This preset stands when the factory returns no filter, so an unknown type is reported with the
  // text for a filter that is not implemented.
  MotionResult r = 0xF02A0002;
  if (m_filter) {
    const cfg::AxsPropertiesT props = m_cfg.getProperties();
    // With modulo the filter is told the modulo value as well, because the position jumps at the
    // modulo end: from 359 to 1 is a step of 2 at a modulo value of 360, not one of -358.
    r = props.modulo ? m_filter->init(initialValue, cutoff, getCycleTime(), props.moduloValue)
                     : m_filter->init(initialValue, cutoff, getCycleTime());
  }
  if (failed(r)) {
    m_filter.reset();
    m_dia.setNewDiag(0x090F0060, 0x0C550292, __FILE__, __func__, __LINE__, "%s", filterResultText(r));
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return FAIL;
  }
  return OK;
}

// Filters the position alone; velocity and acceleration are passed through as they came, so the
// filtered record pairs a smoothed position with unsmoothed derivatives. Without an adapter or
// profile it returns OK and leaves the filtered data untouched. extrapolateActualValues reads what
// is stored here, so this has to run before it for the values to be of the same cycle.
MotionResult ObjAxs::filterActData() {
  if (m_profileAdapter == nullptr || m_profileAdapter->getProfile() == nullptr) return OK;
  const data::ActualAxsDataT act = m_data.getActualData();
  const cfg::AxsFilterCfg* filterCfg = m_cfg.getAxsFilterCfg();
  double out = act.pos;
  // Type and cutoff frequency are read from the configuration on each call and handed to the
  // filter. Without a filter the result is a failure code, which sends the call down the error
  // path.
  const MotionResult r = m_filter ? m_filter->cycle(filterCfg->getFilterType(), filterCfg->getCutoffFrequency(),
                                                    act.pos, out)
                                  : 0xF02A0002;
  // On failure nothing is stored, so the filtered data of the last successful call stay in place.
  if (failed(r)) {
    m_dia.setNewDiag(0x090F0060, 0x0C550290, __FILE__, __func__, __LINE__,
                     "Internal error - filter of actual values disabled");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    MOV_TRACE_ERR("Can't filter of actual values! ActPos=%0.5e;", act.pos);
    return FAIL;
  }
  data::FilteredActualAxsDataT f;
  f.pos = out;
  f.vel = act.vel;
  f.acc = act.acc;
  m_data.setFilteredActualData(f);
  return OK;
}

// Sets up three extrapolators: one for filtered actual values, one for actual values during an
// operation-mode switch and one for interpolated values. It may run again after a change of
// configuration, as each init takes the times and modulo settings afresh. Failures are traced and
// not returned; for the actual values they also clear m_extrapolationActive.
void ObjAxs::initExtrapolation() {
  const bool profile = m_profileAdapter != nullptr && m_profileAdapter->getProfile() != nullptr;
  const double cycle = getCycleTime();
  const auto& items = m_cfg.getFlatItems();
  const cfg::AxsPropertiesT props = m_cfg.getProperties();
  // With a profile the base is five cycles, otherwise one. For a cycle of 0.002 and an added time
  // of 0.003 this gives 0.013 with a profile and 0.005 without.
  const double extrapolationTime =
      (profile ? 5.0 : 1.0) * cycle + items.getItem<double>(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATION_TIME_ADD);
  m_effExtrapolationTime.store(extrapolationTime, std::memory_order_relaxed);
  MOV_TRACE_MSG("obj_axs-m_effectiveExtrapolationTime = %f", extrapolationTime);
  bool active = items.getItem<bool>(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL);
  const bool noVel = capabilityMissing(AXS_CAP_ACTUAL_VELOCITY, nullptr);
  const bool noAcc = capabilityMissing(AXS_CAP_ACTUAL_ACCELERATION, nullptr);
  CapabilityRead read;
  const bool noPos = capabilityMissing(AXS_CAP_ACTUAL_POSITION, &read);
  // Objects are created once and kept over later calls; the init calls below bring them up to
  // date. A creation that gave nothing is tried again on the next call.
  if (!m_actExtrapolator) m_actExtrapolator.reset(createExtrapolatePosOnlyObject());
  if (!m_opModeExtrapolator) m_opModeExtrapolator.reset(createExtrapolatePosOnlyObject());
  if (!m_ipoExtrapolator) m_ipoExtrapolator.reset(createExtrapolateObject());
  if (active && noPos) {
    sendCapabilityDiagnosis(read, "motion/axs/" + m_name + "/cfg/functions/extrapolation/extrapolate-actual");
    m_dia.setNewDiag(0x090F0070, 0x0C550221, __FILE__, __func__, __LINE__,
                     "Extrapolation of actual values require at least actual position");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    active = false;
  } else {
    // Set up also while the setting is off: its failure is traced either way.
    const ProvidedData provided = noVel ? PROVIDED_POS : (noAcc ? PROVIDED_POS_VEL : PROVIDED_POS_VEL_ACC);
    // The null test comes first, so a failed creation takes the same path as a failed init: a
    // trace, and extrapolation off.
    if (!m_actExtrapolator ||
        !m_actExtrapolator->init(extrapolationTime, cycle, provided, props.modulo, props.moduloValue)) {
      MOV_TRACE_ERR("Can't initialize extrapolation of actual values!");
      active = false;
    }
  }
  // The flag is stored at the end, after each reason to switch off has been weighed, so no reader
  // sees it on for a set-up that then fails.
  m_extrapolationActive.store(active, std::memory_order_relaxed);

  const double opModeTime =
      (profile ? 5.0 : 1.0) * cycle + items.getItem<double>(cfg::AxsCfgFlatItemsEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME);
  m_effExtrapolationOpModeTime.store(opModeTime, std::memory_order_relaxed);
  MOV_TRACE_MSG("obj_axs-m_effectiveExtrapolationOpModeTime = %f", opModeTime);
  // Unlike the extrapolator above, this one is set up without a position capability too, and then
  // with position as its sole input. Acceleration counts only if velocity is there as well.
  const ProvidedData opProvided = (noPos || noVel) ? PROVIDED_POS : (noAcc ? PROVIDED_POS_VEL : PROVIDED_POS_VEL_ACC);
  if (!m_opModeExtrapolator ||
      !m_opModeExtrapolator->init(opModeTime, cycle, opProvided, props.modulo, props.moduloValue)) {
    MOV_TRACE_ERR("Can't initialize actual position extrapolation of opMode values");
  }
  // Interpolated values come from the kernel itself, so all three are declared as provided
  // whatever the drive can deliver, and the look-ahead is exactly one cycle.
  if (!m_ipoExtrapolator ||
      !m_ipoExtrapolator->init(cycle, cycle, PROVIDED_POS_VEL_ACC, props.modulo, props.moduloValue)) {
    MOV_TRACE_ERR("Can't initialize ipo position extrapolation of opMode values");
  }
  // Results of an earlier set-up are cleared, so that nobody reads positions computed with the old
  // times.
  m_data.setExtrapolatedActualData(data::ExtrapolatedActualAxsDataT{});
  m_data.setExtrapolatedOpModeActualData(data::ExtrapolatedOpModeActualAxsDataT{});
}

// A telegram error in the current cycle makes the actual values stale, so the extrapolator then
// runs on without new input. If it fails, the previous result stays stored and
// m_extrapolationActive is cleared; initExtrapolation is what sets it again.
MotionResult ObjAxs::extrapolateActualValues() {
  const data::FilteredActualAxsDataT f = m_data.getFilteredActualData();
  const bool valid = m_data.getCurrentAtTelegramErrorsCnt() == 0;
  PosData out;
  // Without an extrapolator (its creation failed) nothing can be extrapolated.
  const bool ok = m_actExtrapolator && (valid ? m_actExtrapolator->extrapolate(PosData{f.pos, f.vel, f.acc}, out)
                                              : m_actExtrapolator->extrapolateWithoutData(out));
  if (ok) {
    m_data.setExtrapolatedActualData(data::ExtrapolatedActualAxsDataT{out.position, out.velocity, out.acceleration});
    return OK;
  }
  m_dia.setNewDiag(0x090F0070, 0x0C550220, __FILE__, __func__, __LINE__,
                   "Internal error - extrapolation of actual values disabled");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  MOV_TRACE_ERR("Can't calculate extrapolation of actual values! Valid=%d; ActPos=%0.5e; ActVel=%0.5e; ActAcc=%0.5e",
                valid ? 1 : 0, f.pos, f.vel, f.acc);
  m_extrapolationActive.store(false, std::memory_order_relaxed);
  return FAIL;
}

// Returns true when the axis may go on. It first compares the position itself with the limits and,
// if that passes, the point where an emergency stop begun now would end. A violation raises the
// error level to SEVERE and sends one diagnosis for either case, with kind and the reported
// position telling them apart.
bool ObjAxs::checkIpoPosition() {
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  cmd::ICmdFrame* active = getActiveCommand();
  cmd::ICmd* activeCmd = active != nullptr ? active->getCommand() : nullptr;
  cmd::axs::IAxsCmd* axsCmd = activeCmd != nullptr ? activeCmd->toIAxsCmd() : nullptr;
  // An emergency stop is let through because it already is the reaction this check would ask for.
  // The velocity test is negated on purpose of its result: 0.0 leaves here, and so does a velocity
  // that is not a number, since the comparison is false for it.
  if ((axsCmd != nullptr && axsCmd->getCmdType() == AXS_CMD_ESTOP) || !(std::fabs(ipo.vel) >= 1e-9) ||
      m_data.getOpenLoopDrive()) {
    return true;
  }
  const cfg::AxsLimT lim = m_cfg.getLim();
  const char* kind = nullptr;
  double reported = ipo.pos;
  // Only motion away from the range counts, so an axis outside can be driven back. With limits 0
  // and 100, a position of 100.5 fails at velocity +10, while at -10 it goes on to the braking
  // estimate.
  if ((ipo.pos < lim.posMin - 1e-6 && ipo.vel < 0.0) || (ipo.pos > lim.posMax + 1e-6 && ipo.vel > 0.0)) {
    MOV_TRACE_ERR("Axis %s: IpoPos exceeds limits (%s vel=%.14E; acc=%.14E)", m_name.c_str(), m_posLog.getLogString(),
                  ipo.vel, ipo.acc);
    kind = "Ipo";
  } else {
    const double dec = m_cfg.getLimDecEStop();
    const double dist = CollisionAvoidance::getBrakingDistance(ipo.vel, ipo.acc, dec, lim.jerkDec);
    // The position the derivatives belong to, from the record read above.
    double estimate = dist + (ipo.derivIsNumerical ? ipo.posAtDerivatives : ipo.pos);
    const cfg::AxsPropertiesT props = m_cfg.getProperties();
    // The sum can run past the modulo end, and the limits are compared with a wrapped position:
    // 355 plus a braking distance of 10 at a modulo value of 360 is 5, not 365.
    if (props.modulo) estimate = modulo::Modulo::calcModuloEps(estimate, props.moduloValue, 1e-6);
    // The estimate gets a wider margin than the position itself, 0.001 against 1e-6. With posMax
    // at 100, an estimate of 100.0005 still passes.
    if ((estimate < lim.posMin - 0.001 && ipo.vel < 0.0) || (estimate > lim.posMax + 0.001 && ipo.vel > 0.0)) {
      MOV_TRACE_ERR("Axis %s: BrakeRamp exceeds limits (%s vel=%.14E; acc=%.14E)", m_name.c_str(),
                    m_posLog.getLogString(), ipo.vel, ipo.acc);
      MOV_TRACE_ERR("  decLim=%.14E; jrkLim=%.14E; estmPos=%.14E; posEps=%.14E", dec, lim.jerkDec, estimate, 0.001);
      kind = "Brake";
      reported = estimate;
    } else {
      return true;
    }
  }
  // The error level is raised before the text is built, so the reaction does not depend on the
  // unit conversions that follow.
  setErrLevel(ErrLevel::SEVERE, true);
  const ObjUnitConfig units = m_cfg.getUnitCfg()->getCfg();
  const char* posUnit = "";
  const char* velUnit = "";
  // Copies are converted for the message, and the limits and the interpolation record stay in SI.
  // The upper limit needs a second call, whose unit text is dropped as it would repeat posUnit.
  double p = reported, mn = lim.posMin, mx = lim.posMax, v = ipo.vel;
  (void)UnitHelper::convertFromSI(UnitValueType::POSITION, units, posUnit, p, mn);
  const char* unused = "";
  (void)UnitHelper::convertFromSI(UnitValueType::POSITION, units, unused, mx);
  (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, units, velUnit, v);
  // With an active command the diagnosis carries that command's source, which leads back to
  // whoever gave it.
  if (active != nullptr) {
    const dia::CmdSourceInfoInternal src = active->getSourceInfo();
    m_dia.setNewDiag(0x090F2001, 0x0C570005, src, __FILE__, __func__, __LINE__,
                     "%s pos: %f %s; PosMin: %f %s; PosMax: %f %s; Velocity: %f %s", kind, p, posUnit, mn, posUnit,
                     mx, posUnit, v, velUnit);
  } else {
    m_dia.setNewDiag(0x090F2001, 0x0C570005, __FILE__, __func__, __LINE__,
                     "%s pos: %f %s; PosMin: %f %s; PosMax: %f %s; Velocity: %f %s", kind, p, posUnit, mn, posUnit,
                     mx, posUnit, v, velUnit);
  }
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

// Adds the travel since the last call, scaled by the conversion factor, to a belt value that runs
// from 0 up to 10000. At a modulo value of 360 a move from 350 to 10 gives d = -340, corrected to
// 20; with factor 1 and a belt value of 9990 the sum 10010 becomes 10.
void ObjAxs::calculateBeltValue(double position) {
  constexpr double kBeltRange = 10000.0;
  double d = position - m_lastBeltPos.load(std::memory_order_relaxed);
  if (m_cfg.getAxisModulo()) {
    // The shorter way over the modulo end.
    const double modulo = m_cfg.getAxisModuloValue();
    if (std::fabs(d) > modulo / 2.0) {
      d += d < 0.0 ? modulo : -modulo;
    }
  }
  double value = d * m_cfg.getAxsBeltCfg()->getBeltValConversionFactor() + m_data.getAxisBeltValue();
  // The range is added or taken off once, so the scaled travel of one call must stay below 10000
  // for the value to land back inside.
  if (value < 0.0) {
    value += kBeltRange;
  } else if (value >= kBeltRange) {
    value -= kBeltRange;
  }
  m_data.setAxisBeltValue(value);
  // Stored after the difference is taken; it is the reference for the next call, and skipping it
  // would count the same travel twice.
  m_lastBeltPos.store(position, std::memory_order_relaxed);
}

// ---- extrapolation during an operation-mode switch -------------------------

MotionResult ObjAxs::extrapolateOpModeSwitch(bool firstCycle) {
  // Outside a switch this is a no-op that reports OK. During one, the operation mode of the
  // adapter picks the source of the values: interpolated ones for position, a mix for velocity,
  // actual ones for torque. The result is stored only after success, so a failed cycle leaves the
  // previous values standing.
  if (!m_data.getOpModeSwitchOngoing()) {
    return OK;
  }
  PosData out;
  bool ok = false;
  switch (m_adapter->getMotionOperationMode()) {
    case OPMODE_POSITION:
      ok = ipoPosOpModeExtrapolation(out);
      break;
    case OPMODE_VELOCITY:
      ok = ipoVelOpModeExtrapolation(firstCycle, out);
      break;
    case OPMODE_TORQUE:
      ok = actPosOpModeExtrapolation(firstCycle, out);
      break;
    default:
      MOV_TRACE_ERR("This operation mode is not supported!");
      return FAIL;
  }
  if (!ok) {
    return FAIL;
  }
  m_data.setExtrapolatedOpModeActualData(
      data::ExtrapolatedOpModeActualAxsDataT{out.position, out.velocity, out.acceleration});
  return OK;
}

void ObjAxs::sendOpModeExtrapolationDiagnosis() {
  m_dia.setNewDiag(0x090F0070, 0x0C550220, __FILE__, __func__, __LINE__,
                   "Internal error - extrapolation of actual values disabled");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
}

// In position mode the drive has been following the set-points, so the interpolated record is
// carried one cycle on and the actual position plays no part. firstCycle is not needed, as this
// path feeds no history.
bool ObjAxs::ipoPosOpModeExtrapolation(PosData& out) {
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  if (m_ipoExtrapolator && m_ipoExtrapolator->extrapolate(PosData{ipo.pos, ipo.vel, ipo.acc}, out)) {
    return true;
  }
  sendOpModeExtrapolationDiagnosis();
  MOV_TRACE_ERR("Can't calculate extrapolation of actual values! IpoPos=%0.5e; IpoVel=%0.5e; IpoAcc=%0.5e", ipo.pos,
                ipo.vel, ipo.acc);
  return false;
}

// Shared by the velocity and torque paths. It uses the unfiltered actual data, and with a telegram
// error in this cycle it continues from what the extrapolator was fed before. Diagnosis and trace
// are left to the caller.
bool ObjAxs::extrapolateOpModeActual(PosData& out) {
  const data::ActualAxsDataT act = m_data.getActualData();
  const bool valid = m_data.getCurrentAtTelegramErrorsCnt() == 0;
  return m_opModeExtrapolator &&
         (valid ? m_opModeExtrapolator->extrapolate(PosData{act.pos, act.vel, act.acc}, out)
                : m_opModeExtrapolator->extrapolateWithoutData(out));
}

void ObjAxs::traceOpModeActualFailure() {
  const data::ActualAxsDataT act = m_data.getActualData();
  const bool valid = m_data.getCurrentAtTelegramErrorsCnt() == 0;
  MOV_TRACE_ERR("Can't calculate extrapolation of actual values! Valid=%d; ActPos=%0.5e; ActVel=%0.5e; ActAcc=%0.5e",
                valid ? 1 : 0, act.pos, act.vel, act.acc);
}

// The first cycle of a switch takes the position from actual values and the derivatives from the
// set-points; later cycles extrapolate the interpolated record alone. firstCycle therefore has to
// be true exactly once per switch, or the history is fed again.
bool ObjAxs::ipoVelOpModeExtrapolation(bool firstCycle, PosData& out) {
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  if (!firstCycle) {
    if (m_ipoExtrapolator && m_ipoExtrapolator->extrapolate(PosData{ipo.pos, ipo.vel, ipo.acc}, out)) {
      return true;
    }
    sendOpModeExtrapolationDiagnosis();
    MOV_TRACE_ERR("Can't calculate extrapolation of ipo values! IpoPos=%0.5e; IpoVel=%0.5e; IpoAcc=%0.5e", ipo.pos,
                  ipo.vel, ipo.acc);
    return false;
  }
  // The velocity-controlled drive lags its set-point by half a cycle of
  // the velocity difference: start the extrapolation from shifted positions.
  // What the feeding gives is not used; the extrapolation after it decides.
  const double cycle = getCycleTime();
  // With a set velocity of 110, an actual one of 100 and a cycle of 0.002, the shift is 10 * 0.5 *
  // 0.002 = 0.01, and both fed positions are lowered by that amount. The older position goes in
  // first, as the extrapolator takes its inputs in order of time.
  const double shift = (ipo.vel - m_data.getActualVel()) * 0.5 * cycle;
  if (m_opModeExtrapolator) {
    PosData fed;
    (void)m_opModeExtrapolator->extrapolate(PosData{m_data.getOldActualPosition(-2) - shift, 0.0, 0.0}, fed);
    (void)m_opModeExtrapolator->extrapolate(PosData{m_data.getOldActualPosition(-1) - shift, 0.0, 0.0}, fed);
  }
  const bool ok = extrapolateOpModeActual(out);
  // Velocity and acceleration from the extrapolator are replaced by the set-points, the velocity
  // taken one cycle on: 110 with an acceleration of 50 and a cycle of 0.002 gives 110.1. This
  // happens after a failure too, but the caller then discards out.
  out.velocity = ipo.acc * cycle + ipo.vel;
  out.acceleration = ipo.acc;
  if (!ok) traceOpModeActualFailure();
  return ok;
}

// In torque mode there is no set velocity to correct for, so the two old positions are fed as they
// are, older first. That gives the extrapolator a history at the first cycle; later cycles build
// on it.
bool ObjAxs::actPosOpModeExtrapolation(bool firstCycle, PosData& out) {
  if (m_opModeExtrapolator && firstCycle) {
    PosData fed;
    (void)m_opModeExtrapolator->extrapolate(PosData{m_data.getOldActualPosition(-2), 0.0, 0.0}, fed);
    (void)m_opModeExtrapolator->extrapolate(PosData{m_data.getOldActualPosition(-1), 0.0, 0.0}, fed);
  }
  const bool ok = extrapolateOpModeActual(out);
  if (!ok) {
    sendOpModeExtrapolationDiagnosis();
    traceOpModeActualFailure();
  }
  return ok;
}

}  // namespace motion::core

#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_result.h"

namespace motion::core {

namespace {
// Success of registerPublish is plain 0. The OK constant used for this file's other results is
// 0x140000 and would count as a failure here.
bool published(MotionResult r) { return r == 0; }
}  // namespace

// Makes data, configuration and state machine of the axis readable for the jobs of a command. The
// datums are members and are handed over by address, so they must outlive the command's handler. A
// command without a handler skips this part, but the base registration still runs and decides the
// result.
MotionResult ObjAxs::registerInterfaceOutputs(cmd::ICmd* command) {
  job::IJobDataHandler* handler = command != nullptr ? command->getJobDataHandler() : nullptr;
  if (handler != nullptr) {
    const job::IJobSection* section = &job::SectionNameList::g_objData;
    const bool ok =
        published(handler->registerPublish(job::ObjAxsDataDatum::getMyID(), section, "ObjAxs::addCommand()",
                                           &m_dataDatum)) &&
        published(handler->registerPublish(job::ObjAxsCfgDatum::getMyID(), section, "ObjAxs::addCommand()",
                                           &m_cfgDatum)) &&
        published(handler->registerPublish(job::ObjAxsStmDatum::getMyID(), section, "ObjAxs::addCommand()",
                                           &m_stmDatum));
    // The chain above stops at the first refusal, and the publications made before it are not
    // withdrawn here.
    if (!ok) return OBJ_ERR_GENERAL;
  }
  return Obj::registerInterfaceOutputs(command) == OBJ_OK ? OBJ_OK : OBJ_ERR_GENERAL;
}

}  // namespace motion::core
