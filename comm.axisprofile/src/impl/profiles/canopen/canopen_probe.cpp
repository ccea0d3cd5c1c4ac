/*
 * Configures, switches and reads back the two touch probes of a CANopen drive. One 16-bit object
 * holds the settings of both, so the word is read into m_controlWord, changed for one probe and
 * written back over several calls. The base class ties the command to a probe index but not to an
 * operation; hence an operation on a probe must be finished before another is begun on it, or the
 * second would go on in the state of the first. Configuration also records which inputs the chosen
 * edges need, and enabling checks that record. Actual values come straight from the cyclic inputs,
 * without a command.
 */
#include "comm/axisprofile/probe.h"

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/scaling.h"

namespace comm::axisprofile {

namespace {
// The traces and diagnoses of this part name their source unit so.
constexpr const char* kSource = "canopen_probe";
}  // namespace

#define SOURCE_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)

namespace canopen {

CanopenProbe::CanopenProbe(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at)
    : AxisProfileProbe(info, scaling), m_at(at) {
  setProbeCommands();
  m_initFunctions = {[this] { return initAsyncAccessHandler(); }};
}

void CanopenProbe::setProbeCommands() {
  // Both probes are switched through the same object. The table also decides which indices count
  // as valid in getProbeValues and in the last write of executeProbeStatusCtrl.
  m_probeTable = {{PROBE_1, OBJ_TOUCH_PROBE_FUNCTION}, {PROBE_2, OBJ_TOUCH_PROBE_FUNCTION}};
}

AxisProfileResult CanopenProbe::initAsyncAccessHandler() {
  if (m_sharing == nullptr) return APR_NULL_POINTER;
  // A handler of another type gives null here and still APR_OK; the operations answer
  // APR_NULL_POINTER later on.
  m_async = dynamic_cast<CanopenAsyncHandler*>(m_sharing->getAsyncHandlerIF());
  return APR_OK;
}

const ProfileAssignedInfo* CanopenProbe::assigned() const {
  if (m_sharing == nullptr || m_sharing->getMappingHandlerIF() == nullptr) return nullptr;
  return &m_sharing->getMappingHandlerIF()->getProfileAssignedInfo();
}

namespace {
// Sent under the name of the probe operation that found the probe invalid.
void invalidProbe(const char* function) {
  Dia::sendDiagnosis(0x090F0006, 0x0C580350, nullptr, kSource, function, __LINE__, "Invalid probe number.");
}
}  // namespace

// Starts at state 10 and then goes through 11 and 13 to 15, one state per call at most, so the
// caller repeats it with the same arguments while it gets APR_BUSY. The last parameter is ignored.
AxisProfileResult CanopenProbe::probeBaseConfig(ProbeIndex index, ProbeBaseConfig config, bool) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (sm->commandState.load() == AsyncCommandStatemachine::STATE_RAISED) {
    sm->commandState.store(10);
    sm->request.makeReady();
  }
  AxisProfileResult result = executeCtrlWordConfig(index, config);
  return resultHandlingCycle(*sm, result);
}

AxisProfileResult CanopenProbe::executeCtrlWordConfig(ProbeIndex index, const ProbeBaseConfig& config) {
  if (m_async == nullptr) return APR_NULL_POINTER;
  const uint16_t state = m_command.commandState.load();
  switch (state) {
    case 2:
    case 10: {
      // The present word is fetched first because it also carries the bits of the other probe,
      // which a blind write would wipe out.
      const AxisProfileResult r = m_async->readAndCheckParamAsync(
          OBJ_TOUCH_PROBE_FUNCTION, 0, reinterpret_cast<uint8_t*>(&m_controlWord), 2, m_command);
      if (r != APR_OK) return r;
      m_command.commandState.store(static_cast<uint16_t>(state + 1));
      return APR_BUSY;
    }
    case 11: {
      const ProfileAssignedInfo* flags = assigned();
      auto isAssigned = [flags](uint32_t id) { return flags != nullptr && flags->input(id); };
      const bool latch = m_sharing != nullptr && m_sharing->getBootingConfigIF() != nullptr &&
                         m_sharing->getBootingConfigIF()->isLatchParamSupport();
      // Builds the field for probe 1, bits 1 to 4; probe 2 uses the same layout eight bits higher.
      // Measuring mode 1 with the positive edge gives 0x02 | 0x10 = 0x12, or 0x1200 for probe 2.
      const uint16_t bits = static_cast<uint16_t>((((config.measuringMode & 0x7F) << 1) | (config.positiveEdge << 4)) &
                                                  0x1E);
      int probe = -1;
      if (index == PROBE_1) {
        probe = 0;
        m_controlWord = static_cast<uint16_t>((m_controlWord & ~0x1Eu) | bits);
        // The negative edge has its own bit, 5 or 13. The enable bits 0 and 8 lie outside the
        // masks, so a configuration leaves the probe switched as it was: 0x0001 becomes 0x1201
        // when probe 2 gets the field above.
        m_controlWord = static_cast<uint16_t>((m_controlWord & ~0x20u) | ((config.negativeEdge & 1u) << 5));
      } else if (index == PROBE_2) {
        probe = 1;
        m_controlWord = static_cast<uint16_t>((m_controlWord & ~0x1E00u) | (bits << 8));
        m_controlWord = static_cast<uint16_t>((m_controlWord & ~0x2000u) | ((config.negativeEdge & 1u) << 13));
      } else {
        SOURCE_TRACE(TRACE_ERROR,
                     "%s; invalid probe of set probe control word configuration, please check if selected probe is "
                     "available.",
                     m_info.trace.createTraceMsg(APR_OK));
        invalidProbe(__func__);
        return APR_INVALID_ARGUMENT;
      }
      const uint32_t poslat = probe == 0 ? IN_PROBE1_POSLAT : IN_PROBE2_POSLAT;
      const uint32_t posedg = probe == 0 ? IN_PROBE1_POSEDG : IN_PROBE2_POSEDG;
      const uint32_t neglat = probe == 0 ? IN_PROBE1_NEGLAT : IN_PROBE2_NEGLAT;
      const uint32_t negedg = probe == 0 ? IN_PROBE1_NEGEDG : IN_PROBE2_NEGEDG;
      const bool pos = config.positiveEdge != 0;
      const bool neg = config.negativeEdge != 0;
      // Each pair notes whether an edge is requested and whether its input is mapped. The verdict
      // falls later, in probeStatusCtrl, so a missing mapping does not fail the configuration
      // itself. Latch counters are considered only if the drive supports them.
      if (latch) m_checks[probe].emplace_back(pos, isAssigned(poslat));
      m_checks[probe].emplace_back(pos, isAssigned(posedg));
      if (latch) m_checks[probe].emplace_back(neg, isAssigned(neglat));
      m_checks[probe].emplace_back(neg, isAssigned(negedg));
      m_command.commandState.store(13);
      return APR_BUSY;
    }
    case 12:
    case 13: {
      const AxisProfileResult r = m_async->writeAndCheckParamAsync(
          OBJ_TOUCH_PROBE_FUNCTION, 0, reinterpret_cast<const uint8_t*>(&m_controlWord), 2, m_command);
      // The state stays put until the write is confirmed, so the next call comes back to the same
      // transfer.
      if (r != APR_OK) return r;
      m_command.commandState.store(15);
      return APR_BUSY;
    }
    case 14:
    // Reached one call after the confirmed write; this APR_OK makes resultHandlingCycle release
    // the command.
    case 15: return APR_OK;
    default:
      SOURCE_TRACE(TRACE_ERROR, "%s; invalid state to execute executeCtrlWordConfig.",
                   m_info.trace.createTraceMsg(APR_OK));
      return APR_NOT_ALLOWED;
  }
}

// Switches a probe on or off. The first call judges the pairs recorded by the configuration and
// empties them; a requested edge without a mapped input ends in APR_ITEM_MISSING before anything
// is sent. This check applies to switching off as well.
AxisProfileResult CanopenProbe::probeStatusCtrl(ProbeIndex index, bool enable) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (sm->commandState.load() == AsyncCommandStatemachine::STATE_RAISED) {
    m_switchList.clear();
    auto& checks = m_checks[index == PROBE_1 ? 0 : 1];
    bool missing = false;
    for (const auto& [requested, isAssigned] : checks) missing = missing || (requested && !isAssigned);
    checks.clear();
    if (missing) {
      APR_DIAGNOSIS_FROM(kSource, 0x090F0006, 0x0C580351, nullptr,
                    "Probe acknowledge telegram may not been assigned, please check parameter configuration and "
                    "axisprofile variable mapping.");
      return APR_ITEM_MISSING;
    }
    // A write flag of 0 makes this a read: state 2 refreshes m_controlWord, so that state 10
    // changes nothing but the enable bit.
    m_switchList.push_back(
        CanopenParamStruct{0, OBJ_TOUCH_PROBE_FUNCTION, 0, reinterpret_cast<uint8_t*>(&m_controlWord), 2});
    sm->commandState.store(2);
    sm->request.makeReady();
  }
  AxisProfileResult result = executeProbeStatusCtrl(index, enable);
  return resultHandlingCycle(*sm, result);
}

AxisProfileResult CanopenProbe::executeProbeStatusCtrl(ProbeIndex index, bool enable) {
  if (m_async == nullptr) return APR_NULL_POINTER;
  const uint16_t state = m_command.commandState.load();
  switch (state) {
    case 2: {
      const AxisProfileResult r = m_async->accessAndCheckParamListAsync(m_switchList, m_command);
      if (r != APR_OK) return r;
      m_command.commandState.store(10);
      return APR_BUSY;
    }
    case 10: {
      const uint16_t bit = index == PROBE_1 ? 0x0001 : 0x0100;
      // Probe 1 is enabled by bit 0 and probe 2 by bit 8: 0x1200 becomes 0x1300 when probe 2 is
      // enabled. Repeating this on busy calls does no harm, since setting or clearing the same bit
      // again gives the same word.
      m_controlWord = static_cast<uint16_t>(enable ? (m_controlWord | bit) : (m_controlWord & ~bit));
      m_writeCopy1 = m_controlWord;
      const AxisProfileResult r = m_async->writeAndCheckParamAsync(
          OBJ_TOUCH_PROBE_FUNCTION, 0, reinterpret_cast<const uint8_t*>(&m_writeCopy1), 2, m_command);
      if (r != APR_OK) return r;
      m_command.commandState.store(11);
      return APR_BUSY;
    }
    case 11: {
      // Sends the word once more, to the object that the table names for this probe; an index
      // without an entry is rejected.
      const auto it = m_probeTable.find(index);
      if (it == m_probeTable.end()) {
        invalidProbe(__func__);
        return APR_INVALID_ARGUMENT;
      }
      m_writeCopy2 = m_controlWord;
      const AxisProfileResult r = m_async->writeAndCheckParamAsync(
          it->second, 0, reinterpret_cast<const uint8_t*>(&m_writeCopy2), 2, m_command);
      if (r != APR_OK) return r;
      m_command.commandState.store(15);
      return APR_BUSY;
    }
    case 12:
    case 13:
    case 14:
    case 15: return APR_OK;
    default:
      SOURCE_TRACE(TRACE_ERROR, "%s; invalid state to execute executeExtendedCtrlWordConfig.",
                   m_info.trace.createTraceMsg(APR_OK));
      return APR_NOT_ALLOWED;
  }
}

// Reads the settings back from the drive, not the measured positions; those come from
// getProbeActualValuesRT. base is filled only when the read has completed and may be null. The
// last parameter is ignored.
AxisProfileResult CanopenProbe::getProbeValues(ProbeIndex index, ProbeBaseConfig* base, ProbeExtConfig*) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(index, &sm);
  if (raised != APR_OK) return raised;
  if (m_async == nullptr) return APR_NULL_POINTER;
  if (sm->commandState.load() == AsyncCommandStatemachine::STATE_RAISED) {
    m_valueList.clear();
    m_valueList.push_back(
        CanopenParamStruct{0, OBJ_TOUCH_PROBE_FUNCTION, 0, reinterpret_cast<uint8_t*>(&m_controlWord), 2});
    if (m_probeTable.find(index) == m_probeTable.end()) {
      invalidProbe(__func__);
      return APR_INVALID_ARGUMENT;
    }
    // Only marks the command as started, so that later calls keep the list; the progress itself
    // lies in m_valueList.
    sm->commandState.store(2);
    sm->request.makeReady();
  }
  AxisProfileResult result = m_async->accessAndCheckParamListAsync(m_valueList, *sm);
  if (result == APR_OK) {
    // The fields of probe 2 lie eight bits higher. For 0x3200 and PROBE_2, bits 9, 12 and 13 are
    // set, which gives measuring mode 1 and both edges. Just one bit of the measuring mode is read
    // back.
    const int shift = index == PROBE_1 ? 0 : 8;
    m_readBack.measuringMode = static_cast<uint8_t>((m_controlWord >> (1 + shift)) & 1u);
    m_readBack.positiveEdge = static_cast<uint8_t>((m_controlWord >> (4 + shift)) & 1u);
    m_readBack.negativeEdge = static_cast<uint8_t>((m_controlWord >> (5 + shift)) & 1u);
    if (base != nullptr) *base = m_readBack;
  }
  return resultHandlingCycle(*sm, result);
}

// Claims no command and sends no request, so it can be called while a probe operation is running.
// An invalid index leaves values untouched.
AxisProfileResult CanopenProbe::getProbeActualValuesRT(ProbeIndex index, ProbeActualValues* values) {
  if (values == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  // One copy: the values of one cycle.
  const AcknowledgeTelegram at = readInputImage(*m_at);
  if (index == PROBE_1) {
    values->positiveEdgeValue = m_scaling->convertPositionRawToScaled(at.probe1PosEdge);
    values->negativeEdgeValue = m_scaling->convertPositionRawToScaled(at.probe1NegEdge);
    values->positiveLatchCount = at.probe1PosLatch;
    values->negativeLatchCount = at.probe1NegLatch;
    return APR_OK;
  }
  if (index == PROBE_2) {
    values->positiveEdgeValue = m_scaling->convertPositionRawToScaled(at.probe2PosEdge);
    values->negativeEdgeValue = m_scaling->convertPositionRawToScaled(at.probe2NegEdge);
    values->positiveLatchCount = at.probe2PosLatch;
    values->negativeLatchCount = at.probe2NegLatch;
    return APR_OK;
  }
  invalidProbe(__func__);
  return APR_INVALID_ARGUMENT;
}

}  // namespace canopen
}  // namespace comm::axisprofile
