/*
 * Measures axis positions at probe edges, and aborts such a measurement. The probe command checks
 * its settings when they arrive, picks the drive whose probe input is used and queues the calls
 * that configure it. Once activated, each cycle carries on from the last: it works through the
 * queue, then reads edges, and after a finished single shot or a failure switches the probe off.
 * Results go into the axis' probe record, whose status entry also steers the cycle. The abort
 * command finds the same drive from the same kind of request, switches the probe off and updates
 * that status.
 */
#include "motion/core/cmd/axs/axs_cmd_probe.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_cmd.h"

namespace motion::core::cmd::axs {

namespace {

// Main diagnosis code of both the probe and the abort command; the detailed code tells the cases
// apart.
constexpr std::uint32_t kMain = 0x090F2064u;
// The probe's traces and diagnoses name its own source.
constexpr const char* kProbeFile = "motion.lib.commands/private/src/impl/cmd/axs/axs_cmd_probe";
// A profile call that answers this has to be repeated in a later cycle.
constexpr std::int32_t kApBusy = 1;
// Limits how many cycles the configuration may take: counting down from 5000, the 5000th call of
// initProbe finds 1 and reports the timeout.
constexpr std::int32_t kCountdown = 5000;

// Fields of the axis' probe record.
enum : std::uint32_t { POS_EDGE = 0, NEG_EDGE = 1, EDGE_DIFF = 2 };
// These index the info array, those above the values array. The order differs: the difference
// comes last among the values, but its counter comes first here.
enum : std::uint32_t { DIFF_COUNT = 0, POS_COUNT = 1, NEG_COUNT = 2, MARKER_FAILURES = 3, STATUS = 4 };

// The text helpers feed diagnoses about invalid settings, so they must cope with any number; an
// unknown one gives an empty text.
const char* indexText(std::int32_t v) {
  switch (v) { case 0: return "probe1"; case 1: return "probe2"; case -1: return "undefine"; default: return ""; }
}
const char* typeText(std::int32_t v) {
  switch (v) { case 0: return "continuous"; case 1: return "singleShot"; case -1: return "undefine"; default: return ""; }
}
const char* edgeText(std::int32_t v) {
  switch (v) {
    case 0: return "disabled"; case 1: return "posEdge"; case 2: return "negEdge"; case 3: return "posNeg";
    case -1: return "undefine"; default: return "";
  }
}
const char* signalText(std::int32_t v) {
  switch (v) { case 0: return "encoder1"; case 1: return "encoder2"; case 2: return "finetime"; case -1: return "undefine"; default: return ""; }
}
const char* axisTypeText(ProbeAxsType t) {
  switch (t) { case ProbeAxsType::REAL_AXIS: return "REAL_AXIS"; case ProbeAxsType::VIRTUAL_AXIS: return "VIRTUAL_AXIS"; default: return "UNDEFINE"; }
}

const comm::axisprofile::IAxisProfileC* profileOf(IObj* obj) {
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return drive != nullptr ? drive->getProfile() : nullptr;
}

// Decided by the profile: an axis with an adapter but no profile counts as virtual too, because a
// probe needs the profile's functions.
ProbeAxsType typeOf(IObj* obj) { return profileOf(obj) != nullptr ? ProbeAxsType::REAL_AXIS : ProbeAxsType::VIRTUAL_AXIS; }

const char* nameOf(IObj* obj) {
  dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjNameRef().c_str() : "";
}

}  // namespace

AxsCmdProbe::AxsCmdProbe(obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_PROBE, true), m_objMgr(objMgr) {}

// Formats the text once and reports it with the best source at hand: the frame's if asked for and
// present, else the given one, else none. It sets the diagnosis but does not send it.
void AxsCmdProbe::diagSet(bool withFrame, std::uint32_t detailed, const dia::CmdSourceInfo* source,
                          const char* format, ...) {
  // While the values are being set, the command may not have its object yet; m_dia, filled at the
  // start of setCmdValues, serves then.
  dia::IDia* d = getObj() != nullptr ? getObj()->getDiagnosis() : m_dia;
  if (d == nullptr) {
    return;
  }
  char text[256];
  va_list args;
  va_start(args, format);
  // A longer text is cut to 255 characters and its terminator. It is later passed on through "%s",
  // so a percent sign in an axis name is not taken for a format.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const ICmdFrame* frame = getFrame();
  if (withFrame && frame != nullptr) {
    d->setNewDiag(kMain, detailed, frame->getSourceInfo(), kProbeFile, __func__, __LINE__, "%s", text);
  } else if (source != nullptr) {
    d->setNewDiag(kMain, detailed, *source, kProbeFile, __func__, __LINE__, "%s", text);
  } else {
    d->setNewDiag(kMain, detailed, kProbeFile, __func__, __LINE__, "%s", text);
  }
}

// Does all checks and choices that need no drive call, so that errors come back to the caller
// directly. The drive calls themselves are queued in m_steps and run in the cycle by initProbe.
CmdResult AxsCmdProbe::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  if (data == nullptr || data->getID() != AxsCmdProbeDatum::getMyID()) {
    traceMsg(TraceType::TRACE_ERROR, kProbeFile, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdProbeDataT& record = static_cast<const AxsCmdProbeDatum*>(data)->get();
  // The values come before init reads the object datum: the diagnosis
  // comes with them.
  m_dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  m_axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (m_axis == nullptr || m_axis->getData() == nullptr || m_axis->getAxsCfg() == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const ProbeAxsType mainType = typeOf(obj);
  // The name may come without its end: read within its bounds.
  const std::string trigger(record.triggerSrc, strnlen(record.triggerSrc, sizeof record.triggerSrc));
  IObj* triggerObj = nullptr;
  // Stays UNDEFINE when no trigger is named, which setDeviceItf distinguishes from a named trigger
  // that turns out to be virtual.
  ProbeAxsType triggerType = ProbeAxsType::UNDEFINE;
  if (!trigger.empty()) {
    triggerObj = m_objMgr != nullptr ? m_objMgr->findObject(trigger.c_str(), ObjectType::Axis) : nullptr;
    if (triggerObj == nullptr) {
      diagSet(false, 0x0C560481u, &source, "Can't find probe signal source %s", trigger.c_str());
      if (d != nullptr) d->sendDiagnosis(kProbeFile, __func__, __LINE__);
      return ERR_INVALID_PARAMS;
    }
    triggerType = typeOf(triggerObj);
  }
  // The steps of an earlier request must go first. The new list ends up as: switch off, base
  // configuration, extended configuration, switch on.
  m_steps.clear();
  m_index = record.probeIndex;
  m_settings = record.probeData;
  CmdResult r = setCmdInternalData(obj, mainType, triggerType, m_index, m_settings, source);
  if (r == STS_OK) {
    // Comes after the steps are queued, which works because they read m_probeTable when they run,
    // not when they are created.
    r = setDeviceItf(mainType, obj, triggerType, triggerObj, m_settings, source);
  }
  if (r != STS_OK) {
    if (d != nullptr) d->sendDiagnosis(kProbeFile, __func__, __LINE__);
    return r;
  }
  // Tested on m_settings after the checks, since those can force this signal. The ring starts full
  // of the present position, so the first evaluations, which look two cycles back, do not read
  // stale entries.
  if (m_settings.measuringSignal == probe::finetime) {
    m_posRingActive = true;
    const double p = m_axis->getData()->getIpoPos();
    for (double& e : m_posRing) e = p;
  }
  // Widens the window a little because evaluateByTime compares strictly: a position of exactly 0
  // with a window start of 0 still counts as inside. The bounds already copied for the drive stay
  // as they are.
  m_settings.expectWindowStart -= 1e-10;
  m_settings.expectWindowEnd += 1e-10;
  // Queued last, so the probe is switched on only after both configurations have been accepted.
  m_steps.push_back([this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apIndex, true); });
  m_stepIndex = 0;
  return STS_OK;
}

// Validates the settings and translates them into the two profile structures. The settings
// parameter is the command's own m_settings, so a forced signal or converted window lasts for the
// cycle.
CmdResult AxsCmdProbe::setCmdInternalData(IObj* obj, ProbeAxsType mainType, ProbeAxsType triggerType,
                                          probe::ProbeIndex index, ProbeDataT& settings,
                                          const dia::CmdSourceInfo& source) {
  ProbeDataT& s = settings;
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  const cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  if (axisCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (index != probe::probe1 && index != probe::probe2) {
    diagSet(false, 0x0C560482u, &source, "Invalid probe index: %s", indexText(index));
    return ERR_INVALID_PARAMS;
  }
  // The axis profile's probe 1 and probe 2.
  m_apIndex = static_cast<comm::axisprofile::ProbeIndex>(index == probe::probe1 ? 0 : 1);
  if (index == probe::probe2 && s.levelMonitoring) {
    diagSet(false, 0x0C560480u, &source, "Level monitoring only can be active on: %s.", "probe2");
    return ERR_INVALID_PARAMS;
  }
  // The encoder values latched by the trigger's drive are not positions of the virtual axis. The
  // drive therefore supplies just the edges, and the position is taken from this axis'
  // interpolation.
  if (mainType == ProbeAxsType::VIRTUAL_AXIS && triggerType == ProbeAxsType::REAL_AXIS) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__, "Measured signal force set to SystemFineTime.");
    s.measuringSignal = probe::finetime;
  }
  const bool linear = axisCfg->getAxisType() == cfg::AXS_TYPE_LINEAR;
  // NaN is not compared (that would raise a floating-point flag); the
  // conversion below refuses it.
  const bool windowFinite = !std::isnan(s.expectWindowStart) && !std::isnan(s.expectWindowEnd);
  // A reversed window is an error on a linear axis only; other axis types pass this test.
  if (s.expectWindowActive && linear && windowFinite && s.expectWindowEnd < s.expectWindowStart) {
    diagSet(false, 0x0C560484u, &source, "In Linear axis, Expected start window: %f is greater than end window: %f.",
            s.expectWindowStart, s.expectWindowEnd);
    return ERR_INVALID_PARAMS;
  }
  comm::axisprofile::ProbeBaseConfig base{};
  if (s.measuringType != probe::continuous && s.measuringType != probe::singleShot) {
    diagSet(false, 0x0C560483u, &source, "Invalid probe measuring type given: %s", typeText(s.measuringType));
    return ERR_INVALID_PARAMS;
  }
  base.measuringMode = s.measuringType == probe::continuous ? 1 : 0;
  switch (s.evaluateEdge) {
    case probe::disabled: base.positiveEdge = 0; base.negativeEdge = 0; break;
    case probe::posEdge: base.positiveEdge = 1; base.negativeEdge = 0; break;
    case probe::negEdge: base.positiveEdge = 0; base.negativeEdge = 1; break;
    case probe::posNeg: base.positiveEdge = 1; base.negativeEdge = 1; break;
    default:
      diagSet(false, 0x0C560485u, &source, "Invalid probe evaluate edge: %s", edgeText(s.evaluateEdge));
      return ERR_INVALID_PARAMS;
  }
  comm::axisprofile::ProbeExtConfig ext{};
  ext.measuredSignal = -1;
  if (s.measuringSignal != probe::encoder1 && s.measuringSignal != probe::encoder2 &&
      s.measuringSignal != probe::finetime) {
    diagSet(false, 0x0C560486u, &source, "Invalid signal type: %s", signalText(s.measuringSignal));
    return ERR_INVALID_PARAMS;
  }
  ext.measuredSignal = s.measuringSignal;
  // Needs the final measuring signal, because that decides whether the drive or the controller
  // checks the window.
  CmdResult r = getExpectWindowSetting(*axisCfg, s, ext, source);
  if (r != STS_OK) {
    return r;
  }
  ext.markerFailureMonitoring = s.markerFailureActive ? 1 : 0;
  ext.timeMeasurement = 0;
  ext.positiveDeadTime = 0.0;
  ext.negativeDeadTime = 0.0;
  if (s.deadTimeActive) {
    r = getDeadTimeCompensateSetting(*axisCfg, s, ext, source);
    if (r != STS_OK) {
      return r;
    }
  }
  // The probe is switched off before it is configured. Both structures are captured by value, as
  // these locals are gone when the steps run.
  m_steps.push_back([this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apIndex, false); });
  m_steps.push_back([this, base] {
    return m_probeTable->probeBaseConfig(m_probeTable->handle, m_apIndex, base, m_settings.baseConfigFlag);
  });
  m_steps.push_back([this, ext] {
    return m_probeTable->probeExtConfig(m_probeTable->handle, m_apIndex, ext, m_settings.levelMonitoring);
  });
  (void)triggerType;
  return STS_OK;
}

// Converts the window into SI units and assigns its check to one side: the controller for
// finetime, the drive for the encoder signals. The same window is not evaluated twice.
CmdResult AxsCmdProbe::getExpectWindowSetting(const cfg::IAxsCfg& axisCfg, ProbeDataT& s,
                                              comm::axisprofile::ProbeExtConfig& ext,
                                              const dia::CmdSourceInfo& source) {
  // The window from the axis' position unit into SI.
  // A failing conversion sends its own diagnosis first.
  const cfg::IObjUnitCfg* units = axisCfg.getUnitCfg();
  const UnitObjType objType = axisCfg.getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
  dia::IDia* objDia = getObj() != nullptr ? getObj()->getDiagnosis() : m_dia;
  // Copies are converted, so a failure message can show the values as they were requested. Both
  // bounds are converted even if the window is inactive, and one that cannot be converted fails
  // the command in that case too.
  double start = s.expectWindowStart;
  double end = s.expectWindowEnd;
  if (units == nullptr ||
      !UnitHelperCmd::convertSingleToSI(start, units->getCfg(), objType, UnitValueType::POSITION, objDia, kMain,
                                        source) ||
      !UnitHelperCmd::convertSingleToSI(end, units->getCfg(), objType, UnitValueType::POSITION, objDia, kMain,
                                        source)) {
    diagSet(false, 0x0C560484u, &source, "Expect window convert to SI error, start value: %f, end value: %f",
            s.expectWindowStart, s.expectWindowEnd);
    return ERR_INVALID_PARAMS;
  }
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__, "Current ipo pos: %f",
                        m_axis->getData()->getIpoPos());
  }
  // Here the drive's window is turned off and the SI bounds are kept in the settings, where
  // evaluateByTime compares them with the position ring.
  if (s.measuringSignal == probe::finetime) {
    ext.expectationWindow = 0;
    s.expectWindowStart = start;
    s.expectWindowEnd = end;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__,
                        "Expect window calculate in controller, from %f to %f.", start, end);
  } else {
    ext.expectationWindow = s.expectWindowActive ? 1 : 0;
    ext.windowStart = start;
    ext.windowEnd = end;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__,
                        "Expect window calculate in drive, from %f to %f.", start, end);
  }
  return STS_OK;
}

CmdResult AxsCmdProbe::getDeadTimeCompensateSetting(const cfg::IAxsCfg& axisCfg, const ProbeDataT& s,
                                                    comm::axisprofile::ProbeExtConfig& ext,
                                                    const dia::CmdSourceInfo& source) {
  const UnitObjType objType = axisCfg.getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
  // The dead times come in UNIT_US and are passed on in SI units: 250 becomes 0.00025. Nothing is
  // written to ext unless both conversions succeed.
  double p = 0.0;
  double n = 0.0;
  if (!UnitHelper::convertToSI(objType, UnitValueType::TIME, s.deadTimePositive, UNIT_US, p) ||
      !UnitHelper::convertToSI(objType, UnitValueType::TIME, s.deadTimeNegative, UNIT_US, n)) {
    diagSet(false, 0x0C560484u, &source,
            "Dead time compensate convert to SI error, positive value: %f, negative value: %f", s.deadTimePositive,
            s.deadTimeNegative);
    return ERR_INVALID_PARAMS;
  }
  ext.positiveDeadTime = p;
  ext.negativeDeadTime = n;
  return STS_OK;
}

// Chooses the drive that sees the probe signal: the trigger's if a real one is named, otherwise
// that of the probed axis itself. A virtual axis without a trigger and any virtual trigger are
// refused, since neither offers a probe input.
CmdResult AxsCmdProbe::setDeviceItf(ProbeAxsType mainType, IObj* probed, ProbeAxsType triggerType, IObj* trigger,
                                    const ProbeDataT&, const dia::CmdSourceInfo& source) {
  IObj* from = nullptr;
  if (mainType == ProbeAxsType::REAL_AXIS && triggerType == ProbeAxsType::UNDEFINE) {
    from = probed;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__, "Probe axis from %s, no trigger axis.",
                        nameOf(probed));
  } else if (mainType == ProbeAxsType::REAL_AXIS && triggerType == ProbeAxsType::REAL_AXIS) {
    from = trigger;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__,
                        "Probe axis and trigger source both from %s.", nameOf(probed));
  } else if (mainType == ProbeAxsType::VIRTUAL_AXIS && triggerType == ProbeAxsType::REAL_AXIS) {
    from = trigger;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kProbeFile, __func__, __LINE__, "Probing at %s, trigger source from %s",
                        nameOf(probed), nameOf(trigger));
  } else {
    diagSet(false, 0x0C560481u, &source, "Invalid axis type, main axis: %s, trigger axis: %s .", axisTypeText(mainType),
            axisTypeText(triggerType));
    return ERR_INVALID_AXS_TYPE;
  }
  const comm::axisprofile::IAxisProfileC* profile = profileOf(from);
  if (profile == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const comm::axisprofile::IAxisProfileProbeC* table =
      profile->getProbeInterfaceC != nullptr ? profile->getProbeInterfaceC(profile->handle) : nullptr;
  // Every entry the command calls must be there: a missing one counts as no probe.
  if (table == nullptr || table->probeStatusCtrl == nullptr || table->probeBaseConfig == nullptr ||
      table->probeExtConfig == nullptr || table->getProbeActualValuesRT == nullptr) {
    diagSet(false, 0x0C560487u, &source, "Device not support probe on axis: %s.", nameOf(probed));
    return ERR_DEVICE_PROFILE;
  }
  // Just the pointer is kept, so the profile's table has to remain valid as long as the command
  // runs.
  m_probeTable = table;
  return STS_OK;
}

// Publishes the whole record to the axis. It fails if the axis has no entry for this probe index.
CmdResult AxsCmdProbe::setValToAxisData(probe::ProbeIndex index, const data::ActualProbeValueT& record) {
  data::IProbeValue* value = m_axis != nullptr ? m_axis->getData()->getProbeValue(index) : nullptr;
  if (value == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, kProbeFile, __func__, __LINE__, "Error when write probe value to axis data.");
    return ERR_NOK;
  }
  value->setValue(record);
  return STS_OK;
}

// Puts the run state back to its start and publishes the config status before the first drive
// call. The step index is not touched; setCmdValues has set it along with the list.
CmdResult AxsCmdProbe::onCmdActivate() {
  (void)setCmdStateActive();
  m_configured = false;
  m_shutdown = false;
  m_countdown = kCountdown;
  m_stored = data::ActualProbeValueT{};
  m_stored.info[STATUS] = static_cast<std::uint32_t>(probe::config);
  // Edges are recognised by comparison with these counts. Without an active window, a drive count
  // that is already 1 at the first reading is therefore taken as an edge.
  m_lastPosLatch = 0;
  m_lastNegLatch = 0;
  const CmdResult r = setValToAxisData(m_index, m_stored);
  return isCmdFailure(r) ? r : STS_OK;
}

CmdResult AxsCmdProbe::onCmdExit() {
  // Once a shutdown has begun, the status belongs to shutDownProbe, and writing config here would
  // cover its result.
  if (!m_shutdown) {
    m_stored.info[STATUS] = static_cast<std::uint32_t>(probe::config);
    (void)setValToAxisData(m_index, m_stored);
  }
  return STS_OK;
}

// One cycle of the probe, driven by the stored status and two flags: configure, then read, then
// shut down. It does nothing while the object has an error level set or no probe table was chosen.
CmdResult AxsCmdProbe::additionalExecute() {
  if (getObj() == nullptr || getObj()->getErrLevel()->load() != ErrLevel::UNDEFINED || m_probeTable == nullptr) {
    return STS_OK;
  }
  const auto status = static_cast<probe::ProbeStatus>(m_stored.info[STATUS]);
  // A failed shutdown leaves this status behind. From then on each call ends here, without
  // touching the drive again.
  if (status == probe::error) {
    diagSet(true, 0x0C56048Bu, nullptr, "State machine error.");
    return ERR_NOK;
  }
  if (status == probe::idle) {
    return STS_OK;
  }
  // Advanced in each cycle, configuration included, and before any evaluation, so the ring holds
  // consecutive positions when the first edge is read.
  if (m_posRingActive) {
    m_posRingIndex = (m_posRingIndex + 1) % 5;
    m_posRing[m_posRingIndex] = m_axis->getData()->getIpoPos();
  }
  if (m_shutdown) {
    return shutDownProbe();
  }
  CmdResult r = STS_OK;
  if (!m_configured) {
    r = initProbe();
  }
  // When the last configuration step succeeds, the first reading follows in the same cycle.
  if (m_configured && !isCmdFailure(r)) {
    r = updateProbe();
  }
  // The error does not end the command at once. The next cycle switches the probe off, and the
  // error status is published after that succeeds.
  if (isCmdFailure(r)) {
    m_shutdown = true;
    m_finalStatus = probe::error;
  }
  return r;
}

// Runs as many queued steps as finish immediately. A busy step ends the call without advancing
// m_stepIndex, so the next cycle repeats that same step.
CmdResult AxsCmdProbe::initProbe() {
  if (m_countdown <= 1) {
    diagSet(true, 0x0C560488u, nullptr, "Device configuration timeout.");
    return ERR_NOK;
  }
  --m_countdown;
  while (m_stepIndex < m_steps.size()) {
    const std::int32_t r = m_steps[m_stepIndex]();
    if (r == kApBusy) {
      return STS_PENDING;
    }
    if (r != 0) {
      diagSet(true, 0x0C560488u, nullptr, "Device get an error during configuration, Result %x",
              static_cast<unsigned>(r));
      return ERR_NOK;
    }
    ++m_stepIndex;
  }
  m_configured = true;
  return STS_OK;
}

// Keeps the last three edges in a ring with m_edgeIndex at the newest; three suffice to span two
// edges of the same direction with one opposite edge between them.
void AxsCmdProbe::insertEdge(std::int32_t dir, double pos) {
  m_edgeIndex = (m_edgeIndex + 1) % 3;
  m_edges[m_edgeIndex] = Edge{dir, pos};
}

// Used when both counts changed within one cycle and their order is unknown. If the newest stored
// edge is negative, the positive one is inserted first, and the other way round.
void AxsCmdProbe::insertPair(double posValue, double negValue) {
  // Directions alternate with the newest entry.
  if (m_edges[m_edgeIndex].dir < 0) {
    insertEdge(1, posValue);
    insertEdge(-1, negValue);
  } else {
    insertEdge(-1, negValue);
    insertEdge(1, posValue);
  }
}

void AxsCmdProbe::getEdge(GetEdgeType type, double& out) const {
  const Edge& newest = m_edges[m_edgeIndex];
  // In a ring of three, adding 2 steps back by one and adding 1 steps back by two. With the newest
  // at index 0, the one before is at 2 and the oldest at 1.
  const Edge& before = m_edges[(m_edgeIndex + 2) % 3];
  const Edge& oldest = m_edges[(m_edgeIndex + 1) % 3];
  switch (type) {
    case GetEdgeType::LATEST: out = newest.pos; break;
    case GetEdgeType::PREVIOUS: out = before.pos; break;
    // Looks at the nearer edge first, then at the oldest. When neither has the direction, 0.0 is
    // returned, so the difference becomes the newest position itself.
    case GetEdgeType::EARLIER_POSITIVE: out = before.dir > 0 ? before.pos : (oldest.dir > 0 ? oldest.pos : 0.0); break;
    case GetEdgeType::EARLIER_NEGATIVE: out = before.dir < 0 ? before.pos : (oldest.dir < 0 ? oldest.pos : 0.0); break;
    default: break;
  }
}

// Calculates the difference that ends at the newest edge, and leaves the record alone if that edge
// has the wrong direction for the mode. Needs the new edge to be inserted first. For posToNeg, a
// positive edge at 10 followed by a negative one at 14 gives 4.
void AxsCmdProbe::getDifferVal(data::ActualProbeValueT& n) {
  const Edge& newest = m_edges[m_edgeIndex];
  double diff = 0.0;
  double other = 0.0;
  switch (m_settings.edgeDiffMode) {
    case probe::standard:
      // For the encoder signals the standard difference comes from the drive, and
      // evaluateByPosition takes it over.
      if (m_settings.measuringSignal != probe::finetime) return;
      getEdge(GetEdgeType::PREVIOUS, other);
      diff = newest.pos - other;
      break;
    case probe::negToNeg:
      // With a negative edge at 10, a positive one at 12 and a negative one at 15, the search
      // skips the positive edge and the result is 5.
      if (newest.dir >= 0) return;
      getEdge(GetEdgeType::EARLIER_NEGATIVE, other);
      diff = newest.pos - other;
      break;
    case probe::posToNeg:
      if (newest.dir >= 0) return;
      getEdge(GetEdgeType::EARLIER_POSITIVE, other);
      diff = newest.pos - other;
      break;
    case probe::negToPos:
      if (newest.dir <= 0) return;
      getEdge(GetEdgeType::EARLIER_NEGATIVE, other);
      diff = newest.pos - other;
      break;
    case probe::posToPos:
      if (newest.dir <= 0) return;
      getEdge(GetEdgeType::EARLIER_POSITIVE, other);
      diff = newest.pos - other;
      break;
    default:
      return;
  }
  n.values[EDGE_DIFF] = diff;
  // Collected here and added to the record's counter by updateProbe, which resets it before each
  // reading.
  ++m_diffsThisCycle;
}

// Used for the encoder signals: positions and counts come from the drive. A new edge is recognised
// by a count that differs from the stored record, and edges that were not requested are not
// copied.
void AxsCmdProbe::evaluateByPosition(const comm::axisprofile::ProbeActualValues& v, data::ActualProbeValueT& n) {
  const data::ActualProbeValueT& p = m_stored;
  const probe::EvaluateEdgeType e = m_settings.evaluateEdge;
  if (e == probe::posEdge || e == probe::posNeg) {
    n.info[POS_COUNT] = v.positiveLatchCount;
    n.values[POS_EDGE] = v.positiveEdgeValue;
  }
  if (e == probe::negEdge || e == probe::posNeg) {
    n.info[NEG_COUNT] = v.negativeLatchCount;
    n.values[NEG_EDGE] = v.negativeEdgeValue;
  }
  n.values[EDGE_DIFF] = p.values[EDGE_DIFF];
  n.info[DIFF_COUNT] = p.info[DIFF_COUNT];
  n.info[MARKER_FAILURES] = v.markerFailureCount;
  // Any change counts, not just an increase. If a count goes from 3 to 5 between two cycles, one
  // edge enters the ring, with the value the drive reports now.
  const bool posChanged = n.info[POS_COUNT] != p.info[POS_COUNT];
  const bool negChanged = n.info[NEG_COUNT] != p.info[NEG_COUNT];
  bool inserted = true;
  if (posChanged && negChanged) {
    insertPair(n.values[POS_EDGE], n.values[NEG_EDGE]);
  } else if (posChanged) {
    insertEdge(1, n.values[POS_EDGE]);
  } else if (negChanged) {
    insertEdge(-1, n.values[NEG_EDGE]);
  } else {
    inserted = false;
  }
  if (m_settings.edgeDiffMode == probe::standard) {
    // A difference is taken as new only if it is finite and departs from the stored one by more
    // than 1e-10. Two measurements with the same result therefore count once.
    if (std::isfinite(v.positiveDifference) && std::fabs(p.values[EDGE_DIFF] - v.positiveDifference) > 1e-10) {
      n.values[EDGE_DIFF] = v.positiveDifference;
      ++m_diffsThisCycle;
    }
  } else if (inserted) {
    getDifferVal(n);
  }
}

// Used for finetime: the drive's counts tell that an edge occurred, while the position comes from
// the axis' own ring. The counts in the record are kept by the controller and are independent of
// the drive's totals.
void AxsCmdProbe::evaluateByTime(const comm::axisprofile::ProbeActualValues& v, data::ActualProbeValueT& n) {
  // With the newest entry at index 1, (1 + 3) % 5 gives 4, which is two steps back around the
  // ring.
  const double pos = m_posRing[(m_posRingIndex + 3) % 5];  // two cycles before the newest
  if (m_settings.expectWindowActive) {
    const bool inside = m_settings.expectWindowStart < pos && pos < m_settings.expectWindowEnd;
    if (!inside) {
      // Done once on leaving the window. A pass without an edge is a marker failure, and it is
      // added to m_stored before the copy below, so that it reaches the published record.
      if (m_inWindow) {
        m_inWindow = false;
        if (m_windowEdges == 0) {
          ++m_stored.info[MARKER_FAILURES];
        }
        m_lastPosLatch = v.positiveLatchCount;
        m_lastNegLatch = v.negativeLatchCount;
        m_windowEdges = 0;
      }
      n = m_stored;
      return;
    }
    // On entry the drive's counts become the new reference. Edges latched outside, including one
    // first seen in this very cycle, are thereby ignored.
    if (!m_inWindow) {
      m_windowEdges = 0;
      m_lastPosLatch = v.positiveLatchCount;
      m_lastNegLatch = v.negativeLatchCount;
    }
    m_inWindow = true;
  }
  // Starts from the stored record, so counters and values without a new edge carry over unchanged.
  n = m_stored;
  const probe::EvaluateEdgeType e = m_settings.evaluateEdge;
  const bool posChanged = (e == probe::posEdge || e == probe::posNeg) && v.positiveLatchCount != m_lastPosLatch;
  const bool negChanged = (e == probe::negEdge || e == probe::posNeg) && v.negativeLatchCount != m_lastNegLatch;
  // Adds one per cycle in which the drive's count changed, however far it moved.
  if (posChanged) ++n.info[POS_COUNT];
  if (negChanged) ++n.info[NEG_COUNT];
  // The references follow the drive even for an edge that is not evaluated.
  m_lastPosLatch = v.positiveLatchCount;
  m_lastNegLatch = v.negativeLatchCount;
  // Both edges fall into the same cycle and share one position; insertPair puts them into an
  // alternating order.
  if (posChanged && negChanged) {
    n.values[POS_EDGE] = pos;
    n.values[NEG_EDGE] = pos;
    insertPair(pos, pos);
  } else if (negChanged) {
    n.values[NEG_EDGE] = pos;
    insertEdge(-1, pos);
  } else if (posChanged) {
    n.values[POS_EDGE] = pos;
    insertEdge(1, pos);
  } else {
    return;
  }
  // Leaving the window just asks whether this is zero, so a cycle with two edges may count as one.
  ++m_windowEdges;
  getDifferVal(n);
}

// Reads the drive once and leaves the interpretation to the evaluation for the measuring signal.
// Any result other than 0 is an error here, busy included.
CmdResult AxsCmdProbe::getValFromDevice(data::ActualProbeValueT& n) {
  comm::axisprofile::ProbeActualValues v{};
  const std::int32_t r = m_probeTable->getProbeActualValuesRT(m_probeTable->handle, m_apIndex, &v);
  if (r != 0) {
    diagSet(true, 0x0C560489u, nullptr, "Get probe result error, Result %x", static_cast<unsigned>(r));
    return ERR_NOK;
  }
  if (m_settings.measuringSignal == probe::finetime) {
    evaluateByTime(v, n);
  } else {
    evaluateByPosition(v, n);
  }
  return STS_OK;
}

// A single shot is complete when each requested edge has been counted at least once; posNeg needs
// both. With evaluation disabled no case applies, and the probe stays on.
void AxsCmdProbe::shutDownCheck(const data::ActualProbeValueT& n) {
  if (m_settings.measuringType != probe::singleShot) {
    return;
  }
  const probe::EvaluateEdgeType e = m_settings.evaluateEdge;
  const bool done = (e == probe::posEdge && n.info[POS_COUNT] != 0) || (e == probe::negEdge && n.info[NEG_COUNT] != 0) ||
                    (e == probe::posNeg && n.info[POS_COUNT] != 0 && n.info[NEG_COUNT] != 0);
  if (done) {
    // Only a request: the values of this cycle are still published, and the drive is switched off
    // from the next cycle on.
    m_shutdown = true;
    m_finalStatus = probe::idle;
  }
}

// Builds a new record from the reading and replaces the stored one only if the reading succeeded.
// The order matters, as the evaluation compares the drive's values with the old m_stored.
CmdResult AxsCmdProbe::updateProbe() {
  m_diffsThisCycle = 0;
  data::ActualProbeValueT n;
  const CmdResult r = getValFromDevice(n);
  if (r != STS_OK) {
    return r;
  }
  shutDownCheck(n);
  n.leading = 100;
  n.valid = false;
  n.info[STATUS] = static_cast<std::uint32_t>(probe::active);
  // Both evaluations carry the old difference count over into n, so adding this cycle's number
  // keeps a running total.
  n.info[DIFF_COUNT] += m_diffsThisCycle;
  m_stored = n;
  return setValToAxisData(m_index, m_stored);
}

// Repeated in each cycle until the drive has switched the probe off. The final status, idle or
// error, was chosen by whoever requested the shutdown and becomes visible only at the end.
CmdResult AxsCmdProbe::shutDownProbe() {
  const std::int32_t r = m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apIndex, false);
  if (r == kApBusy) {
    m_stored.info[STATUS] = static_cast<std::uint32_t>(probe::config);
    (void)setValToAxisData(m_index, m_stored);
    return STS_PENDING;
  }
  if (r != 0) {
    // The command is not marked as done on this path; the stored error status makes the following
    // calls of additionalExecute report the failure.
    m_stored.info[STATUS] = static_cast<std::uint32_t>(probe::error);
    (void)setValToAxisData(m_index, m_stored);
    diagSet(true, 0x0C560488u, nullptr, "Device get an error during shutdown, Result %x", static_cast<unsigned>(r));
    return ERR_NOK;
  }
  m_stored.info[STATUS] = static_cast<std::uint32_t>(m_finalStatus);
  (void)setValToAxisData(m_index, m_stored);
  (void)setCmdStateDone();
  // The last step, taken when the final status is already in the axis data and the command is
  // done: the frame is handed over for disposal.
  if (getObj() != nullptr) {
    (void)getObj()->pushAdditionalCmdToGarbageList(getFrame(), getObj());
  }
  return STS_OK;
}

// ---- probe abort

namespace {
// The abort's traces and diagnoses name its own source.
constexpr const char* kAbortFile = "motion.lib.commands/private/src/impl/cmd/axs/axs_cmd_probe_abort";
}  // namespace

AxsCmdProbeAbort::AxsCmdProbeAbort(obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_PROBE_ABORT, true), m_objMgr(objMgr) {}

// Takes the same datum as the probe command and needs its trigger and index to find the same drive
// and probe. The measurement settings are stored but not checked.
CmdResult AxsCmdProbeAbort::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  if (data == nullptr || data->getID() != AxsCmdProbeDatum::getMyID()) {
    traceMsg(TraceType::TRACE_ERROR, kAbortFile, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdProbeDataT& record = static_cast<const AxsCmdProbeDatum*>(data)->get();
  m_dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  m_axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  // A diagnosis object is required here, unlike in the probe command, because the error paths
  // below use it without a further test.
  if (m_axis == nullptr || m_axis->getData() == nullptr || d == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // The abort tells a drive axis by its adapter alone; its profile is not asked.
  const auto typeByAdapter = [](IObjAxs* axis) {
    return axis != nullptr && axis->getAxisProfileAdapter() != nullptr ? ProbeAxsType::REAL_AXIS
                                                                      : ProbeAxsType::VIRTUAL_AXIS;
  };
  const ProbeAxsType mainType = typeByAdapter(m_axis);
  const std::string trigger(record.triggerSrc, strnlen(record.triggerSrc, sizeof record.triggerSrc));
  IObj* triggerObj = nullptr;
  ProbeAxsType triggerType = ProbeAxsType::UNDEFINE;
  if (!trigger.empty()) {
    triggerObj = m_objMgr != nullptr ? m_objMgr->findObject(trigger.c_str(), ObjectType::Axis) : nullptr;
    if (triggerObj == nullptr) {
      d->setNewDiag(kMain, 0x0C560481u, source, kAbortFile, __func__, __LINE__, "Can't find probe signal source %s",
                    trigger.c_str());
      d->sendDiagnosis(kAbortFile, __func__, __LINE__);
      return ERR_INVALID_PARAMS;
    }
    triggerType = typeByAdapter(triggerObj->toIObjAxs());
  }
  m_index = record.probeIndex;
  m_settings = record.probeData;
  if (m_index != probe::probe1 && m_index != probe::probe2) {
    d->setNewDiag(kMain, 0x0C560482u, source, kAbortFile, __func__, __LINE__, "Invalid probe index: %s",
                  m_index == probe::undefine ? "undefine" : "");
    d->sendDiagnosis(kAbortFile, __func__, __LINE__);
    return ERR_INVALID_PARAMS;
  }
  m_apIndex = m_index == probe::probe1 ? 0 : 1;
  // The sending of any diagnosis set in there is left to this caller, so it happens in one place.
  const CmdResult r = setDeviceItf(mainType, obj, triggerType, triggerObj, m_settings, source);
  if (r != STS_OK) {
    d->sendDiagnosis(kAbortFile, __func__, __LINE__);
  }
  return r;
}

// Follows the same choice as the probe command: a real trigger's drive, otherwise the axis' own.
// It asks for less, as switching the probe off needs a single function of the table.
CmdResult AxsCmdProbeAbort::setDeviceItf(ProbeAxsType mainType, IObj* probed, ProbeAxsType triggerType, IObj* trigger,
                                         const ProbeDataT&, const dia::CmdSourceInfo& source) {
  dia::IDia* d = probed != nullptr ? probed->getDiagnosis() : nullptr;
  IObj* from = nullptr;
  if (mainType == ProbeAxsType::REAL_AXIS && triggerType == ProbeAxsType::UNDEFINE) {
    from = probed;
  } else if (triggerType == ProbeAxsType::REAL_AXIS &&
             (mainType == ProbeAxsType::REAL_AXIS || mainType == ProbeAxsType::VIRTUAL_AXIS)) {
    from = trigger;
    if (mainType == ProbeAxsType::VIRTUAL_AXIS) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, kAbortFile, __func__, __LINE__,
                          "Probing at %s, trigger source from %s", nameOf(probed), nameOf(trigger));
    }
  } else {
    if (d != nullptr) {
      d->setNewDiag(kMain, 0x0C560481u, source, kAbortFile, __func__, __LINE__,
                    "Invalid axis type, main axis: %s, trigger axis: %s .", axisTypeText(mainType),
                    axisTypeText(triggerType));
    }
    return ERR_INVALID_AXS_TYPE;
  }
  const comm::axisprofile::IAxisProfileC* profile = profileOf(from);
  // Can happen for an axis taken as real, because the type was decided by the adapter alone and
  // the adapter may have no profile.
  if (profile == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const comm::axisprofile::IAxisProfileProbeC* table =
      profile->getProbeInterfaceC != nullptr ? profile->getProbeInterfaceC(profile->handle) : nullptr;
  if (table == nullptr || table->probeStatusCtrl == nullptr) {
    if (d != nullptr) {
      d->setNewDiag(kMain, 0x0C560487u, source, kAbortFile, __func__, __LINE__,
                    "Device not support probe on axis: %s.", nameOf(from));
    }
    return ERR_DEVICE_PROFILE;
  }
  m_probeTable = table;
  return STS_OK;
}

CmdResult AxsCmdProbeAbort::onCmdActivate() {
  (void)setCmdStateActive();
  return STS_OK;
}

// Reads the record, changes its status and writes it back, so the positions and counts measured so
// far survive the abort.
CmdResult AxsCmdProbeAbort::updateProbeStatus(probe::ProbeStatus status) {
  data::IProbeValue* value = m_axis != nullptr ? m_axis->getData()->getProbeValue(m_index) : nullptr;
  data::ActualProbeValueT v;
  if (value == nullptr || !value->getValue(v)) {
    dia::IDia* d = getObj() != nullptr ? getObj()->getDiagnosis() : nullptr;
    const ICmdFrame* frame = getFrame();
    if (d != nullptr && frame != nullptr) {
      d->setNewDiag(kMain, 0x0C560488u, frame->getSourceInfo(), kAbortFile, __func__, __LINE__,
                    "Device get an error during update axis data, ProbeIndex: %s.", indexText(m_index));
    }
    DebugTrace::doTrace(TraceType::TRACE_ERROR, kAbortFile, __func__, __LINE__,
                        "Error when read/write probe value from/to axis data.");
    return ERR_NOK;
  }
  v.info[STATUS] = static_cast<std::uint32_t>(status);
  value->setValue(v);
  return STS_OK;
}

// Common end of the abort, for success and failure alike. It passes the result through, so callers
// can return it directly.
CmdResult AxsCmdProbeAbort::finish(CmdResult result) {
  (void)setCmdStateDone();
  if (getObj() != nullptr) {
    (void)getObj()->pushAdditionalCmdToGarbageList(getFrame(), getObj());
  }
  return result;
}

// Asks the drive in each cycle to switch the probe off, until it gives an answer other than busy.
// The status in the axis' record follows each answer.
CmdResult AxsCmdProbeAbort::additionalExecute() {
  // The test for DONE keeps a finished abort from switching the probe off again or being handed
  // over for disposal twice.
  if (getObj() == nullptr || getObj()->getErrLevel()->load() != ErrLevel::UNDEFINED || m_probeTable == nullptr ||
      getState() == CmdState::DONE) {
    return STS_OK;
  }
  const data::IProbeValue* value = m_axis->getData()->getProbeValue(m_index);
  data::ActualProbeValueT v;
  // The probe has already ended by itself, so the abort succeeds without a call to the drive.
  if (value != nullptr && value->getValue(v) && v.info[STATUS] == static_cast<std::uint32_t>(probe::idle)) {
    return finish(STS_OK);
  }
  const std::int32_t r = m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apIndex, false);
  if (r == kApBusy) {
    (void)updateProbeStatus(probe::config);
    return STS_PENDING;
  }
  if (r == 0) {
    (void)updateProbeStatus(probe::idle);
    return finish(STS_OK);
  }
  // A drive error is not retried. The abort records the error status and finishes with ERR_NOK,
  // even if no diagnosis could be written.
  if (dia::IDia* d = getObj()->getDiagnosis()) {
    const ICmdFrame* frame = getFrame();
    if (frame != nullptr) {
      d->setNewDiag(kMain, 0x0C560488u, frame->getSourceInfo(), kAbortFile, __func__, __LINE__,
                    "Device get an error during process, Result %x", static_cast<unsigned>(r));
    }
  }
  (void)updateProbeStatus(probe::error);
  return finish(ERR_NOK);
}

}  // namespace motion::core::cmd::axs
