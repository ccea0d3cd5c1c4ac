#include "comm/axisprofile/axisprofile_command.h"

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile {

namespace {
// The command part's traces and diagnoses name their source unit so.
constexpr const char* kSource = "axisprofile_command";
}  // namespace

#define COMMAND_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)

AxisProfileCommand::AxisProfileCommand(ProfileBasicInfo& info, IScaling*& scaling) : m_info(info), m_scaling(scaling) {
  fillCommandTable(&m_cTable, this);
  for (uint16_t type = 0; type < CMD_COUNT; ++type) {
    m_commands.emplace(static_cast<AxisProfileCommandType>(type), std::make_unique<AsyncCommandStatemachine>());
  }
}

int32_t AxisProfileCommand::publicState(uint16_t commandState) {
  if (commandState == AsyncCommandStatemachine::STATE_IDLE) return CMD_STATE_IDLE;
  if (commandState == AsyncCommandStatemachine::STATE_ABORT) return CMD_STATE_ABORTED;
  return CMD_STATE_WORKING;
}

AsyncCommandStatemachine* AxisProfileCommand::getAsyncStatemachine(AxisProfileCommandType type) {
  const auto it = m_commands.find(type);
  if (it == m_commands.end()) {
    COMMAND_TRACE(TRACE_ERROR, "%s", m_info.trace.createTraceMsg(APR_CMD_NOT_FOUND, axisProfileCommandTypeToString(type)));
    return nullptr;
  }
  return it->second.get();
}

AxisProfileResult AxisProfileCommand::raiseAndGetStatemachine(AxisProfileCommandType type,
                                                              AsyncCommandStatemachine** out) {
  if (m_info.deviceAddress == 0) {
    COMMAND_TRACE(TRACE_ERROR, "%s", m_info.trace.createTraceMsg(APR_NULL_POINTER, "Command device address not set."));
    return APR_NULL_POINTER;
  }
  const auto it = m_commands.find(type);
  if (it == m_commands.end()) {
    COMMAND_TRACE(TRACE_ERROR, "%s", m_info.trace.createTraceMsg(APR_CMD_NOT_FOUND, axisProfileCommandTypeToString(type)));
    if (out != nullptr) *out = nullptr;
    return APR_CMD_NOT_FOUND;
  }
  AsyncCommandStatemachine& sm = *it->second;
  if (!sm.claim(AsyncCommandStatemachine::callerId())) {
    COMMAND_TRACE(TRACE_WARNING, "%s, %s", m_info.trace.createTraceMsg(APR_CMD_LOCKED), axisProfileCommandTypeToString(type));
    if (out != nullptr) *out = nullptr;
    return APR_CMD_LOCKED;
  }
  if (sm.commandState.load(std::memory_order_acquire) == AsyncCommandStatemachine::STATE_IDLE) {
    COMMAND_TRACE(TRACE_MESSAGE, "%s; command %s raised.", m_info.trace.createTraceMsg(APR_OK), axisProfileCommandTypeToString(type));
    sm.commandState.store(AsyncCommandStatemachine::STATE_RAISED, std::memory_order_release);
    sm.request.makeReady();
  }
  if (out != nullptr) *out = &sm;
  return APR_OK;
}

AxisProfileResult AxisProfileCommand::resultHandlingCycle(AxisProfileCommandType type, AsyncCommandStatemachine& sm,
                                                          AxisProfileResult& result) {
  if (result == APR_BUSY) {
    if (sm.timeoutReload != 0 && sm.timeoutCounter == 0) {
      APR_DIAGNOSIS_FROM(kSource, 0x090F0002, 0x0C580101, m_info.profileName.c_str(), "Timeout of command %s",
                    axisProfileCommandTypeToString(type));
      result = APR_TIMEOUT;
      return result;
    }
    --sm.timeoutCounter;
    return APR_BUSY;
  }
  if (result == APR_OK) {
    sm.release();
    COMMAND_TRACE(TRACE_MESSAGE, "%s; command %s done and released.", m_info.trace.createTraceMsg(APR_OK),
                  axisProfileCommandTypeToString(type));
    return APR_OK;
  }
  if (result < 0) {
    sm.release();
    COMMAND_TRACE(TRACE_MESSAGE, "%s; command %s failed and released.", m_info.trace.createTraceMsg(APR_OK),
                  axisProfileCommandTypeToString(type));
  }
  return result;
}

AxisProfileResult AxisProfileCommand::resetAxisProfileCommandState(AxisProfileCommandType type) {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(type);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  sm->release();
  COMMAND_TRACE(TRACE_MESSAGE, "%s; command of %s reset on %s.", m_info.trace.createTraceMsg(APR_OK),
                axisProfileCommandTypeToString(type), m_info.profileName.c_str());
  return APR_OK;
}

AxisProfileResult AxisProfileCommand::abortAxisProfileCommand(AxisProfileCommandType type) {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(type);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  const uint16_t state = sm->commandState.load(std::memory_order_acquire);
  if (state != AsyncCommandStatemachine::STATE_IDLE && state != AsyncCommandStatemachine::STATE_ABORT) {
    sm->commandState.store(AsyncCommandStatemachine::STATE_ABORT, std::memory_order_release);
    sm->request.makeReady();
  }
  COMMAND_TRACE(TRACE_MESSAGE, "%s; command of %s abort on %s.", m_info.trace.createTraceMsg(APR_OK),
                axisProfileCommandTypeToString(type), m_info.profileName.c_str());
  return APR_OK;
}

int32_t AxisProfileCommand::getAxisProfileCommandState(AxisProfileCommandType type) {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(type);
  if (sm == nullptr) return CMD_STATE_NOT_REGISTERED;
  return publicState(sm->commandState.load(std::memory_order_acquire));
}

AxisProfileResult AxisProfileCommand::getCommandsAtDeterminedState(AxisprofileCommandState state,
                                                                   std::vector<AxisProfileCommandType>& out) {
  for (const auto& [type, sm] : m_commands) {
    if (publicState(sm->commandState.load(std::memory_order_acquire)) == state) out.push_back(type);
  }
  return APR_OK;
}

AxisProfileResult AxisProfileCommand::resetAllAxisprofileCommands() {
  for (auto& entry : m_commands) entry.second->release();
  return APR_OK;
}

AxisProfileResult AxisProfileCommand::initAxisprofileCommands() {
  for (auto& fn : m_initFunctions) {
    const AxisProfileResult result = fn ? fn() : APR_OK;
    if (result != APR_OK) return result;
  }
  return APR_OK;
}

void AxisProfileCommand::setHomeOffset(double newPosition, double actualPosition) {
  if (m_scaling != nullptr) m_scaling->setHomeOffset(newPosition - actualPosition);
}

void AxisProfileCommand::resetHomeOffset() {
  if (m_scaling == nullptr) return;
  if (m_scaling->getHomeOffset() != 0.0) m_scaling->setHomeOffset(0.0);
  COMMAND_TRACE(TRACE_MESSAGE, "Reset the offset of %s to %f", m_info.profileName.c_str(), m_scaling->getHomeOffset());
}

}  // namespace comm::axisprofile
