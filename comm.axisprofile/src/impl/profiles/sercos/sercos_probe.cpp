/*
 * Runs the touch probe commands of a sercos drive as step-by-step state machines and reads the
 * probe results from the cyclic input telegram. A command is called again with the same arguments
 * while it is busy: the first call prepares member buffers, later calls read the drive's control
 * words, change single bits and write them back. The configuration commands also note which
 * telegram values they need, and enabling or disabling a probe later checks those notes. The
 * commands share the control words and several value buffers, which must outlive a transfer that
 * spans several calls. Reading the actual values uses no state machine and needs only the
 * telegram, the scaling and the configured signal.
 */
#include <cmath>

#include "comm/axisprofile/sercos_profile.h"

namespace comm::axisprofile::sercos {

namespace {
constexpr uint16_t IDN_PROBE_CONTROL = S(169);
constexpr uint16_t IDN_PROBE_EXT_CONTROL = P(226);
constexpr uint16_t IDN_PROBING_CYCLE = S(170);
// As the measured signal, this IDN marks the edge values as times in nanoseconds;
// getProbeActualValuesRT compares against it to pick the conversion.
constexpr uint16_t IDN_TIME_SIGNAL = P(2755);

// Each step has the probe command's whole time-out.
void nextState(AsyncCommandStatemachine& sm, uint16_t state) {
  // States above 21 are stored as 21. The release store pairs with the acquire load in stateOf, so
  // a thread that sees the new state also sees what was written before it.
  sm.commandState.store(state > 21 ? 21 : state, std::memory_order_release);
  sm.timeoutCounter = static_cast<int32_t>(sm.timeoutReload);
  // The finished step has used up the request, so it is made ready again for the transfer of the
  // next step.
  sm.request.makeReady();
}
uint16_t stateOf(const AsyncCommandStatemachine& sm) { return sm.commandState.load(std::memory_order_acquire); }
// Sent under the name of the probe operation that found the probe invalid.
void invalidProbe(const char* function, const char* text = "Invalid probe number.") {
  APR_DIAGNOSIS_AS(function, 0x090F0006, 0x0C580350, nullptr, "%s", text);
}
// Changes one bit and keeps the rest, which is what lets both probes share a control word. With
// word 0x0005, bit 1 and on, the result is 0x0007; with on false, bit 1 is cleared and the word
// stays 0x0005.
void setBit(uint16_t& word, int bit, bool on) {
  word = static_cast<uint16_t>(on ? (word | (1u << bit)) : (word & ~(1u << bit)));
}
bool bit(uint16_t word, int n) { return ((word >> n) & 1u) != 0; }
// Converts with saturation, because casting NaN or an out-of-range double to an integer is
// undefined. 0.5 s gives 500000000, 3 s would be 3000000000 and is held at 2147483647, and NaN
// gives 0. Fractions of a nanosecond are cut off towards zero.
int32_t toNanoseconds(double seconds) {
  const double ns = seconds * 1e9;
  if (std::isnan(ns)) return 0;
  if (ns >= 2147483647.0) return 2147483647;
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int literal.
  if (ns <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(ns);
}
}  // namespace

SercosProbe::SercosProbe(ProfileBasicInfo& info, IScaling*& scaling, const AcknowledgeTelegram* at)
    : AxisProfileProbe(info, scaling), m_at(at) {
  setProbeCommands();
  // The lookup of the asynchronous handler is deferred to the init functions, since
  // initAsyncAccessHandler needs m_sharing to be set first.
  m_initFunctions = {[this] { return initAsyncAccessHandler(); }};
}

// The table lets one code path serve both probes. The values are in the order of the members of
// Idns, so a change to that struct must be repeated here. Methods that look an index up with find
// reject one without an entry.
void SercosProbe::setProbeCommands() {
  m_idns[PROBE_1] = Idns{P(204), P(205), S(426), S(524), S(525), S(405)};
  m_idns[PROBE_2] = Idns{P(200), P(201), S(427), S(526), S(527), S(406)};
}

// A handler of another type makes the cast yield null and still returns APR_OK; the commands then
// answer APR_NULL_POINTER when they test m_async.
AxisProfileResult SercosProbe::initAsyncAccessHandler() {
  if (m_sharing == nullptr) return APR_NULL_POINTER;
  m_async = dynamic_cast<SercosAsyncHandler*>(m_sharing->getAsyncHandlerIF());
  return APR_OK;
}

// Without a sharing or mapping handler the value counts as not mapped.
bool SercosProbe::mapped(uint32_t id) const {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  return mapping != nullptr && mapping->getProfileAssignedInfo().input(id);
}

// Callers take APR_OK to mean that the whole list is done. The entries hold addresses of members
// rather than locals, because a list is worked off over several calls.
AxisProfileResult SercosProbe::work(std::list<SercosParamStruct>& entries) {
  return m_async != nullptr ? m_async->accessAndCheckParamListAsync(entries, m_command) : APR_NULL_POINTER;
}

// Reverses the signals table in probeExtConfig: S(51) gives 0 and an IDN of 0 gives 3. An unknown
// IDN gives -1 and a trace, but does not make the read fail. Both places must change together.
int32_t SercosProbe::signalCode(uint16_t idn) {
  switch (idn) {
    case S(51): return 0;
    case S(53): return 1;
    case IDN_TIME_SIGNAL: return 2;
    case 0: return 3;
    default:
      // Traced under the probe operation that reads the signal back.
      APR_TRACE_AS("probeValueProcess", TRACE_ERROR, "Selected command has not been defined.");
      return -1;
  }
}

// Passes through state 10 (read the word), 11 (change bits), 13 (write it) and 15 (done). The
// switch runs once per call, so each change of state takes effect in the next call at the
// earliest.
AxisProfileResult SercosProbe::probeBaseConfig(ProbeIndex index, ProbeBaseConfig config, bool flag) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr) return APR_NULL_POINTER;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  AxisProfileResult result = APR_BUSY;
  switch (stateOf(*sm)) {
    case 10:
      // The word also carries the other probe's bits, so it is read from the drive first; building
      // it from scratch would reset that probe.
      result = m_async->readAndCheckParamDataAsync(IDN_PROBE_CONTROL, &m_controlWord, 2, *sm);
      if (result == APR_OK) {
        nextState(*sm, 11);
        result = APR_BUSY;
      }
      break;
    case 11: {
      if (index != PROBE_1 && index != PROBE_2) {
        APR_TRACE_ERR(
            "invalid probe of set probe control word configuration, please check if selected probe is available.");
        invalidProbe(__func__);
        result = APR_INVALID_ARGUMENT;
        break;
      }
      const bool one = index == PROBE_1;
      // Probe 1 owns bits 0, 1 and 5, probe 2 bits 2, 3 and 6, while bit 8 is common and follows
      // the flag of the latest call. For PROBE_2 with positive edge and measuring mode set,
      // negative edge and flag off, 0x0003 becomes 0x0047.
      setBit(m_controlWord, one ? 0 : 2, config.positiveEdge != 0);
      setBit(m_controlWord, one ? 1 : 3, config.negativeEdge != 0);
      setBit(m_controlWord, one ? 5 : 6, config.measuringMode != 0);
      setBit(m_controlWord, 8, flag);
      // Notes pairs of "requested" and "mapped". A missing mapping does not fail the
      // configuration; probeStatusCtrl judges the pairs.
      auto& checks = m_checks[one ? 0 : 1];
      checks.emplace_back(config.positiveEdge != 0, mapped(one ? IN_PROBE1_POSLAT : IN_PROBE2_POSLAT));
      checks.emplace_back(config.positiveEdge != 0, mapped(one ? IN_PROBE1_POSEDG : IN_PROBE2_POSEDG));
      checks.emplace_back(config.negativeEdge != 0, mapped(one ? IN_PROBE1_NEGLAT : IN_PROBE2_NEGLAT));
      checks.emplace_back(config.negativeEdge != 0, mapped(one ? IN_PROBE1_NEGEDG : IN_PROBE2_NEGEDG));
      nextState(*sm, 13);
      break;
    }
    case 12:
    case 13:
      result = m_async->writeAndCheckParamAsync(IDN_PROBE_CONTROL, &m_controlWord, 2, *sm);
      if (result == APR_OK) {
        nextState(*sm, 15);
        result = APR_BUSY;
      }
      break;
    case 14:
    case 15: result = APR_OK; break;
    default: APR_TRACE_ERR("invalid state to execute executeCtrlWordConfig."); result = APR_NOT_ALLOWED; break;
  }
  return resultHandlingCycle(*sm, result);
}

AxisProfileResult SercosProbe::probeExtConfig(ProbeIndex index, ProbeExtConfig config, bool flag) {
  // Rejected before a state machine is raised for it; other unknown indexes are caught by the
  // lookup in m_idns below.
  if (index == -1) {
    APR_TRACE_ERR("The input probe index is invalid.");
    return APR_INVALID_ARGUMENT;
  }
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    // Limits and dead times are converted once, in the raised state, and later calls send these
    // stored values. The control bits are still taken from config in state 10, so the arguments
    // must stay the same until the command ends.
    m_windowStart = m_scaling->convertPositionScaledToRaw(config.windowStart);
    m_windowEnd = m_scaling->convertPositionScaledToRaw(config.windowEnd);
    m_deadPositive = toNanoseconds(config.positiveDeadTime);
    m_deadNegative = toNanoseconds(config.negativeDeadTime);
    if (m_deadPositive > PROBE_COMPENSATION_LIM || m_deadNegative > PROBE_COMPENSATION_LIM) {
      APR_DIAGNOSIS(0x090F0006, 0x0C580352, nullptr, "Dead Time compensation exceed limit %f.",
                    static_cast<double>(PROBE_COMPENSATION_LIM));
      return APR_INVALID_ARGUMENT;
    }
    const uint16_t signals[4] = {S(51), S(53), IDN_TIME_SIGNAL, 0};
    // The range check must come before signals is indexed. A measuredSignal of 2 selects
    // IDN_TIME_SIGNAL, 3 selects an IDN of 0.
    if (config.measuredSignal < 0 || config.measuredSignal > 3) {
      APR_TRACE_ERR("The input measured signal is undefined.");
      return APR_INVALID_ARGUMENT;
    }
    m_signalIdn = signals[config.measuredSignal];
    const auto it = m_idns.find(index);
    if (it == m_idns.end()) {
      invalidProbe(__func__, "Invalid probe index.");
      return APR_INVALID_ARGUMENT;
    }
    // Remembered per probe because the cyclic telegram does not say whether its edge values are
    // positions or times.
    m_configuredSignal[index] = m_signalIdn;
    const Idns& idn = it->second;
    // In these lists false stands for a read and true for a write. The extended control word is
    // read here because state 10 changes only some of its bits.
    m_extList = {{false, IDN_PROBE_EXT_CONTROL, &m_controlWord2, 2}};
    // The window limits are positions, so they are sent only if the window is wanted and the probe
    // does not measure time.
    if (config.expectationWindow != 0 && config.timeMeasurement == 0) {
      m_extList.push_back({true, idn.windowStart, &m_windowStart, 4});
      m_extList.push_back({true, idn.windowEnd, &m_windowEnd, 4});
    }
    m_extList.push_back({true, idn.signal, &m_signalIdn, 2});
    m_extList.push_back({true, idn.deadPositive, &m_deadPositive, 4});
    m_extList.push_back({true, idn.deadNegative, &m_deadNegative, 4});
    nextState(*sm, 2);
  }
  AxisProfileResult result = APR_BUSY;
  switch (stateOf(*sm)) {
    case 2:
      result = work(m_extList);
      if (result == APR_OK) {
        nextState(*sm, 10);
        result = APR_BUSY;
      }
      break;
    case 10: {
      // Each probe has its own group of four bits, of which three are set here: for PROBE_2 the
      // window is bit 4, marker failure monitoring bit 5 and time measurement bit 6. Bit 11
      // follows flag for PROBE_1 only; for another index flag has no effect.
      const int base = index == PROBE_1 ? 0 : 4;
      setBit(m_controlWord2, base + 0, config.expectationWindow != 0);
      setBit(m_controlWord2, base + 1, config.markerFailureMonitoring != 0);
      setBit(m_controlWord2, base + 2, config.timeMeasurement != 0);
      if (index == PROBE_1) setBit(m_controlWord2, 11, flag);
      m_checks[index == PROBE_1 ? 0 : 1].emplace_back(config.markerFailureMonitoring != 0,
                                                      mapped(index == PROBE_1 ? IN_PROBE1_MAKFAL : IN_PROBE2_MAKFAL));
      nextState(*sm, 11);
      break;
    }
    case 11:
    case 12:
    case 13:
      // The control word goes out last, after state 2 has written the signal, the dead times and
      // any window limits it refers to.
      result = m_async->writeAndCheckParamAsync(IDN_PROBE_EXT_CONTROL, &m_controlWord2, 2, *sm);
      if (result == APR_OK) {
        nextState(*sm, 15);
        result = APR_BUSY;
      }
      break;
    case 14:
    case 15: result = APR_OK; break;
    default:
      APR_TRACE_ERR("invalid state to execute executeExtendedCtrlWordConfig.");
      result = APR_NOT_ALLOWED;
      break;
  }
  return resultHandlingCycle(*sm, result);
}

// Goes through state 2 (read both enable values), 10 (write the probing cycle parameter if
// needed), 11 (write this probe's enable value) and 15 (done).
AxisProfileResult SercosProbe::probeStatusCtrl(ProbeIndex index, bool enable) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr) return APR_NULL_POINTER;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    auto& checks = m_checks[index == PROBE_1 ? 0 : 1];
    bool missing = false;
    // Fails if a requested function has no mapped telegram value, since its result could not reach
    // the cyclic data.
    for (const auto& [requested, isMapped] : checks) missing = missing || (requested && !isMapped);
    // Cleared whether or not something is missing, so old notes cannot fail a later call after the
    // configuration has been changed. The next configuration call adds new ones.
    checks.clear();
    if (missing) {
      APR_DIAGNOSIS(0x090F0006, 0x0C580351, nullptr,
                    "Probe acknowledge telegram may not been assigned, please check parameter configuration and "
                    "axisprofile variable mapping.");
      return APR_ITEM_MISSING;
    }
    // Both probes are read although one is switched, because checkProbeEnabledStatus has to know
    // whether the other is still on.
    m_enableList = {{false, S(405), &m_s405, 2}, {false, S(406), &m_s406, 2}};
    nextState(*sm, 2);
  }
  AxisProfileResult result = APR_BUSY;
  switch (stateOf(*sm)) {
    case 2:
      result = work(m_enableList);
      if (result == APR_OK) {
        nextState(*sm, 10);
        result = APR_BUSY;
      }
      break;
    case 10: {
      // If the cycle parameter needs no change, the write is skipped and the next call goes on
      // with the enable value.
      if (!checkProbeEnabledStatus(index, enable)) {
        nextState(*sm, 11);
        break;
      }
      m_s170 = enable ? 3 : 0;
      result = m_async->writeAndCheckParamAsync(IDN_PROBING_CYCLE, &m_s170, 2, *sm);
      if (result == APR_OK) {
        nextState(*sm, 11);
        result = APR_BUSY;
      }
      break;
    }
    case 11: {
      const auto it = m_idns.find(index);
      if (it == m_idns.end()) {
        invalidProbe(__func__);
        result = APR_INVALID_ARGUMENT;
        break;
      }
      m_enableValue = enable ? 1 : 0;
      result = m_async->writeAndCheckParamAsync(it->second.enable, &m_enableValue, 2, *sm);
      if (result == APR_OK) {
        nextState(*sm, 15);
        result = APR_BUSY;
      }
      break;
    }
    case 12:
    case 13:
    case 14:
    case 15: result = APR_OK; break;
    default: APR_TRACE_ERR("invalid state to execute probeStatusCtrl."); result = APR_NOT_ALLOWED; break;
  }
  return resultHandlingCycle(*sm, result);
}

// Tells whether the common cycle parameter must be written. It is needed when the first probe is
// switched on or the last one off; while the other probe is on, it is left alone. With m_s405 = 1
// and m_s406 = 0, disabling PROBE_1 returns true and 0 is written; with m_s406 = 1 it returns
// false, so probe 2 keeps running.
bool SercosProbe::checkProbeEnabledStatus(ProbeIndex index, bool enable) const {
  const bool self = (index == PROBE_1 ? m_s405 : m_s406) != 0;
  const bool other = (index == PROBE_1 ? m_s406 : m_s405) != 0;
  if (!self && !other) return enable;
  if (self && !other) return !enable;
  return false;
}

// Either output pointer may be null if that half is not wanted. The outputs are written only once
// the whole list has been read, so a busy or failed call leaves them unchanged.
AxisProfileResult SercosProbe::getProbeValues(ProbeIndex index, ProbeBaseConfig* base, ProbeExtConfig* ext) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    const auto it = m_idns.find(index);
    if (it == m_idns.end()) {
      invalidProbe(__func__);
      return APR_INVALID_ARGUMENT;
    }
    const Idns& idn = it->second;
    m_valueList = {{false, IDN_PROBE_CONTROL, &m_controlWord, 2},     {false, IDN_PROBE_EXT_CONTROL, &m_controlWord2, 2},
                   {false, idn.windowStart, &m_windowStart, 4},       {false, idn.windowEnd, &m_windowEnd, 4},
                   {false, idn.signal, &m_signalIdn, 2},              {false, idn.deadPositive, &m_deadPositive, 4},
                   {false, idn.deadNegative, &m_deadNegative, 4}};
    nextState(*sm, 2);
  }
  AxisProfileResult result = probeValueProcess(index);
  if (result == APR_OK) {
    if (base != nullptr) *base = m_readBase;
    if (ext != nullptr) *ext = m_readExt;
  }
  return resultHandlingCycle(*sm, result);
}

// Stays in state 2 until the list is done, then decodes with the same bit positions that
// probeBaseConfig and probeExtConfig write. The two results are built in locals and stored at the
// end.
AxisProfileResult SercosProbe::probeValueProcess(ProbeIndex index) {
  AxisProfileResult result = work(m_valueList);
  if (result == APR_OK) {
    const bool one = index == PROBE_1;
    ProbeBaseConfig b{};
    b.measuringMode = bit(m_controlWord, one ? 5 : 6);
    b.positiveEdge = bit(m_controlWord, one ? 0 : 2);
    b.negativeEdge = bit(m_controlWord, one ? 1 : 3);
    ProbeExtConfig e{};
    const int shift = one ? 0 : 4;
    e.expectationWindow = bit(m_controlWord2, shift);
    e.markerFailureMonitoring = bit(m_controlWord2, shift + 1);
    e.timeMeasurement = bit(m_controlWord2, shift + 2);
    // With the window off, both limits are reported as zero rather than as the values left in the
    // drive.
    if (e.expectationWindow != 0) {
      e.windowStart = m_scaling->convertPositionRawToScaled(m_windowStart);
      e.windowEnd = m_scaling->convertPositionRawToScaled(m_windowEnd);
    }
    e.positiveDeadTime = m_deadPositive * 1e-9;
    e.negativeDeadTime = m_deadNegative * 1e-9;
    m_readSignal = signalCode(m_signalIdn);
    e.measuredSignal = m_readSignal;
    m_readBase = b;
    m_readExt = e;
  }
  return result;
}

// Changes edges, mode and window of a probe. The converted limits have their own buffers, apart
// from those of probeExtConfig.
AxisProfileResult SercosProbe::onlineChangeParams(ProbeIndex index, ProbeUpdateMeasurement update) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    m_onlineStart = m_scaling->convertPositionScaledToRaw(update.windowStart);
    m_onlineEnd = m_scaling->convertPositionScaledToRaw(update.windowEnd);
    m_onlineList = {{false, IDN_PROBE_CONTROL, &m_controlWord, 2}, {false, IDN_PROBE_EXT_CONTROL, &m_controlWord2, 2}};
    nextState(*sm, 2);
  }
  AxisProfileResult result = updateMeasureData(index, update, *sm);
  return resultHandlingCycle(*sm, result);
}

// Steps through 2 (read), 10 (change bits), 11 (build the write list), 12 (write) and 15 (done).
// The caller passes the result on to resultHandlingCycle.
AxisProfileResult SercosProbe::updateMeasureData(ProbeIndex index, const ProbeUpdateMeasurement& update,
                                                 AsyncCommandStatemachine& sm) {
  AxisProfileResult result = APR_BUSY;
  switch (stateOf(sm)) {
    case 2:
      result = work(m_onlineList);
      if (result == APR_OK) {
        nextState(sm, 10);
        result = APR_BUSY;
      }
      break;
    case 10: {
      if (index != PROBE_1 && index != PROBE_2) {
        invalidProbe(__func__);
        APR_TRACE_ERR(
            "invalid probe of online update probe measurement data, please check if selected probe is available.");
        result = APR_INVALID_ARGUMENT;
        break;
      }
      const bool one = index == PROBE_1;
      setBit(m_controlWord, one ? 0 : 2, update.positiveEdge != 0);
      setBit(m_controlWord, one ? 1 : 3, update.negativeEdge != 0);
      setBit(m_controlWord, one ? 5 : 6, update.measuringType != 0);
      const int shift = one ? 0 : 4;
      // The update cannot switch time measurement, so its state is taken from the word read from
      // the drive. For PROBE_2, a set bit 6 clears bits 4 and 5, whatever the update asks for.
      if (bit(m_controlWord2, shift + 2)) {
        setBit(m_controlWord2, shift, false);
        setBit(m_controlWord2, shift + 1, false);
        m_timeMeasurement = true;
        APR_TRACE_MSG("time measurement activated, expect window and marker failure is deactivated.");
      } else {
        setBit(m_controlWord2, shift, update.expectationWindow != 0);
        setBit(m_controlWord2, shift + 1, update.markerFailureMonitoring != 0);
      }
      nextState(sm, 11);
      break;
    }
    case 11: {
      // Reuses the list of the finished read, now with write entries for the changed words.
      m_onlineList = {{true, IDN_PROBE_CONTROL, &m_controlWord, 2}, {true, IDN_PROBE_EXT_CONTROL, &m_controlWord2, 2}};
      if (!m_timeMeasurement && update.expectationWindow != 0) {
        // The index operator would add an empty entry for an unknown index; state 10 has already
        // let only the two probes through.
        const Idns& idn = m_idns[index];
        m_onlineList.push_back({true, idn.windowStart, &m_onlineStart, 4});
        m_onlineList.push_back({true, idn.windowEnd, &m_onlineEnd, 4});
      }
      nextState(sm, 12);
      break;
    }
    case 12:
    case 13:
      result = work(m_onlineList);
      if (result == APR_OK) {
        nextState(sm, 15);
        result = APR_BUSY;
      }
      break;
    case 14:
    case 15:
      // Reset for the next update, which would otherwise leave out its window limits in state 11.
      m_timeMeasurement = false;
      result = APR_OK;
      break;
    default: APR_TRACE_ERR("invalid state to execute updateMeasureData."); result = APR_NOT_ALLOWED; break;
  }
  return result;
}

// Makes no asynchronous access and answers in the same call. The values are in seconds for the
// time signal and in scaled position units otherwise.
AxisProfileResult SercosProbe::getProbeActualValuesRT(ProbeIndex index, ProbeActualValues* values) {
  if (values == nullptr || m_at == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  if (index != PROBE_1 && index != PROBE_2) {
    invalidProbe(__func__);
    return APR_INVALID_ARGUMENT;
  }
  const bool one = index == PROBE_1;
  // One copy: the values of one cycle.
  const AcknowledgeTelegram at = readInputImage(*m_at);
  // Held unsigned so that times above 2147483647 ns stay positive: a raw -1294967296 is read as
  // 3000000000, about 3 s. The position branch casts back to signed, as positions can be negative.
  const uint32_t pos = static_cast<uint32_t>(one ? at.probe1PosEdge : at.probe2PosEdge);
  const uint32_t neg = static_cast<uint32_t>(one ? at.probe1NegEdge : at.probe2NegEdge);
  const uint32_t dif = static_cast<uint32_t>(one ? at.probe1PosDiff : at.probe2PosDiff);
  if (m_configuredSignal[index] == IDN_TIME_SIGNAL) {
    values->positiveEdgeValue = pos * 1e-9;
    values->negativeEdgeValue = neg * 1e-9;
    values->positiveDifference = dif * 1e-9;
  } else {
    values->positiveEdgeValue = m_scaling->convertPositionRawToScaled(static_cast<int32_t>(pos));
    values->negativeEdgeValue = m_scaling->convertPositionRawToScaled(static_cast<int32_t>(neg));
    values->positiveDifference = m_scaling->convertPositionRawToScaled(static_cast<int32_t>(dif));
  }
  values->active = (one ? at.probe1Active : at.probe2Active) != 0;
  values->positiveLatchCount = one ? at.probe1PosLatch : at.probe2PosLatch;
  values->negativeLatchCount = one ? at.probe1NegLatch : at.probe2NegLatch;
  values->markerFailureCount = one ? at.probe1MarkerFail : at.probe2MarkerFail;
  return APR_OK;
}

}  // namespace comm::axisprofile::sercos
