/*
 * Runs the one asynchronous command that the probe operations share. An operation claims the state
 * machine through raiseAndGetStatemachine, performs a step and hands its result to
 * resultHandlingCycle, which keeps the command on APR_BUSY and releases it on success or on a
 * negative result. m_activeIndex ties the running command to a probe index, with -1 for none, so a
 * call for another index is answered with APR_BUSY. The caller repeats its operation with the same
 * index until the result is no longer APR_BUSY.
 */
#include "comm/axisprofile/probe.h"

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/scaling.h"

namespace comm::axisprofile {

namespace {
// The traces and diagnoses of this part name their source unit so.
constexpr const char* kSource = "axisprofile_probe";
}  // namespace

#define SOURCE_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)

AxisProfileProbe::AxisProfileProbe(ProfileBasicInfo& info, IScaling*& scaling) : m_info(info), m_scaling(scaling) {
  m_command.timeoutReload = AsyncCommandStatemachine::DEFAULT_TIMEOUT;
  m_command.timeoutCounter = AsyncCommandStatemachine::DEFAULT_TIMEOUT;
  fillProbeTable(&m_cTable, this);
}

AxisProfileResult AxisProfileProbe::initProbeCommands() {
  for (auto& fn : m_initFunctions) {
    const AxisProfileResult result = fn ? fn() : APR_NULL_POINTER;
    if (result != APR_OK) {
      SOURCE_TRACE(TRACE_ERROR, "%s; Init probe commands failed.", m_info.trace.createTraceMsg(result));
      return result;
    }
  }
  return APR_OK;
}

// On APR_OK out points to the shared state machine; on APR_BUSY it is left unwritten, so callers
// test the result first. An idle command is set to STATE_RAISED here, by which the caller
// recognises a fresh start and does its preparation.
AxisProfileResult AxisProfileProbe::raiseAndGetStatemachine(ProbeIndex index, AsyncCommandStatemachine** out) {
  if (m_info.deviceAddress == 0) {
    SOURCE_TRACE(TRACE_ERROR, "%s", m_info.trace.createTraceMsg(APR_NULL_POINTER, "Command device address not set."));
    return APR_NULL_POINTER;
  }
  // One compare-and-swap decides the owner: no window between test and set.
  if (!m_command.claim(AsyncCommandStatemachine::callerId())) {
    SOURCE_TRACE(TRACE_WARNING, "%s", m_info.trace.createTraceMsg(APR_CMD_LOCKED));
    if (out != nullptr) *out = nullptr;
    return APR_CMD_LOCKED;
  }
  bool fresh = false;
  if (m_command.commandState.load(std::memory_order_acquire) == AsyncCommandStatemachine::STATE_IDLE) {
    m_command.commandState.store(AsyncCommandStatemachine::STATE_RAISED, std::memory_order_release);
    m_command.request.makeReady();
    fresh = true;
  }
  const int32_t active = m_activeIndex.load(std::memory_order_acquire);
  if (active != -1 && active != index) return APR_BUSY;
  if (out != nullptr) *out = &m_command;
  if (fresh && active == -1) {
    m_activeIndex.store(index, std::memory_order_release);
    SOURCE_TRACE(TRACE_MESSAGE, "%s; probe asynchronous command raised.", m_info.trace.createTraceMsg(APR_OK));
  }
  return APR_OK;
}

AxisProfileResult AxisProfileProbe::resetProbeCommand() {
  // The index is cleared first: an owner that claims right after the release must not meet the old
  // index and be turned away with APR_BUSY.
  m_activeIndex.store(-1, std::memory_order_release);
  m_command.release();
  return APR_OK;
}

AxisProfileResult AxisProfileProbe::resultHandlingCycle(AsyncCommandStatemachine& sm, AxisProfileResult& result) {
  if (result == APR_BUSY) {
    // A reload of 0 switches the timeout off. Otherwise the counter drops by one per busy call:
    // from 2, two calls return APR_BUSY and the third finds 0 and returns APR_TIMEOUT.
    if (sm.timeoutReload != 0 && sm.timeoutCounter == 0) {
      // Stays raised like every command: the owner's next call goes on.
      APR_DIAGNOSIS_FROM(kSource, 0x090F0002, 0x0C580101, m_info.profileName.c_str(), "Timeout of asynchronous probe command");
      result = APR_TIMEOUT;
      return result;
    }
    --sm.timeoutCounter;
    return APR_BUSY;
  }
  if (result == APR_OK) {
    resetProbeCommand();
    SOURCE_TRACE(TRACE_MESSAGE, "%s; asynchronous probe command done and released.", m_info.trace.createTraceMsg(APR_OK));
  } else if (result < 0) {
    resetProbeCommand();
    SOURCE_TRACE(TRACE_MESSAGE, "%s; command asynchronous probe command failed and released.", m_info.trace.createTraceMsg(APR_OK));
  }
  return result;
}

}  // namespace comm::axisprofile
