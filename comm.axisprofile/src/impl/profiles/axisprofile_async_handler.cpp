#include "comm/axisprofile/async_handler.h"

#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile {

namespace {
// The traces and diagnoses of this part name their source unit so.
constexpr const char* kSource = "axisprofile_async_handler";
}  // namespace

#define SOURCE_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)

void AsyncCommandStatemachine::release() {
  timeoutCounter = static_cast<int32_t>(timeoutReload);
  request.makeReady();
  request.response.clear();
  raised.store(false, std::memory_order_release);
  commandState.store(STATE_IDLE, std::memory_order_release);
  owner.store(NO_OWNER, std::memory_order_release);
}

namespace {
// The text of an asynchronous function id in traces.
const char* asyncFunIdToString(uint32_t id) { return id == ASYNC_FUN_CLEAR_DEVICE_ERROR ? "ClearDeviceError" : "NotDefinedId"; }
}  // namespace

AxisProfileAsyncHandler::AxisProfileAsyncHandler(ProfileBasicInfo& info) : m_info(info) {}

namespace {
uint16_t advance(uint16_t state) {
  if (state == RequestStatemachine::REQ_IDLE) return RequestStatemachine::REQ_SENT;
  if (state == RequestStatemachine::REQ_SENT) return RequestStatemachine::REQ_ANSWERED;
  return state;
}
}  // namespace

AxisProfileResult AxisProfileAsyncHandler::readParamAsync(ReadParameterRequestData& request,
                                                          AsyncCommandStatemachine& sm) {
  RequestStatemachine& rsm = sm.request;
  rsm.response.clear();
  SOURCE_TRACE(TRACE_MESSAGE, "%s; async read request", m_info.trace.createTraceMsg(APR_OK));
  AxisProfileResult result = APR_NULL_POINTER;
  if (m_info.fieldbusAdapter) result = m_info.fieldbusAdapter->readSingleParamAsync(&rsm.response, request);
  if (result < 0) {
    SOURCE_TRACE(TRACE_MESSAGE, "%s; async read request failed", m_info.trace.createTraceMsg(APR_OK));
  } else {
    rsm.requestState = advance(rsm.requestState);
    result = APR_BUSY;
  }
  rsm.timeoutCounter = static_cast<int32_t>(rsm.timeoutReload);
  return result;
}

AxisProfileResult AxisProfileAsyncHandler::writeParamAsync(WriteParameterRequestData& request,
                                                           AsyncCommandStatemachine& sm) {
  RequestStatemachine& rsm = sm.request;
  rsm.response.clear();
  SOURCE_TRACE(TRACE_MESSAGE, "%s; async write request", m_info.trace.createTraceMsg(APR_OK));
  AxisProfileResult result = APR_NULL_POINTER;
  if (m_info.fieldbusAdapter) result = m_info.fieldbusAdapter->writeSingleParamAsync(&rsm.response, request);
  if (result < 0) {
    SOURCE_TRACE(TRACE_MESSAGE, "%s; async write request failed", m_info.trace.createTraceMsg(APR_OK));
  } else {
    rsm.requestState = advance(rsm.requestState);
    result = APR_BUSY;
  }
  rsm.timeoutCounter = static_cast<int32_t>(rsm.timeoutReload);
  return result;
}

AxisProfileResult AxisProfileAsyncHandler::checkResponseAsync(RequestStatemachine& rsm) {
  if (rsm.timeoutReload != 0 && rsm.timeoutCounter == 0) {
    APR_DIAGNOSIS_FROM(kSource, 0x090F0002, 0x0C580101, m_info.profileName.c_str(), "Timeout, check callback.");
    return APR_TIMEOUT;
  }
  --rsm.timeoutCounter;
  if (!rsm.response.received.load(std::memory_order_acquire)) return APR_BUSY;
  if (static_cast<int32_t>(rsm.response.result) < 0) {
    SOURCE_TRACE(TRACE_ERROR, "%s; async request failed",
                  m_info.trace.createTraceMsg(APR_DL_ERROR, rsm.response.result.toString()));
    return APR_DL_ERROR;
  }
  SOURCE_TRACE(TRACE_MESSAGE, "%s; async request finished", m_info.trace.createTraceMsg(APR_OK));
  rsm.requestState = advance(rsm.requestState);
  return APR_BUSY;
}

AxisProfileResult AxisProfileAsyncHandler::readAndCheckParamAsync(ReadParameterRequestData& request, uint8_t* buffer,
                                                                  size_t size, AsyncCommandStatemachine& sm) {
  RequestStatemachine& rsm = sm.request;
  AxisProfileResult result = APR_FAILED;
  switch (rsm.requestState) {
    case RequestStatemachine::REQ_IDLE: result = readParamAsync(request, sm); break;
    case RequestStatemachine::REQ_SENT: result = checkResponseAsync(rsm); break;
    case RequestStatemachine::REQ_ANSWERED:
      result = m_info.fieldbusAdapter ? m_info.fieldbusAdapter->getParamResponseData(&rsm.response.value, size, buffer)
                                      : APR_NULL_POINTER;
      if (result < 0) SOURCE_TRACE(TRACE_ERROR, "%s; get response data failed", m_info.trace.createTraceMsg(APR_OK));
      break;
    default: break;
  }
  if (result != APR_BUSY) rsm.makeReady();
  return result;
}

AxisProfileResult AxisProfileAsyncHandler::writeAndCheckParamAsync(WriteParameterRequestData& request,
                                                                   const uint8_t* buffer, size_t size,
                                                                   AsyncCommandStatemachine& sm) {
  RequestStatemachine& rsm = sm.request;
  AxisProfileResult result = APR_FAILED;
  switch (rsm.requestState) {
    case RequestStatemachine::REQ_IDLE:
      if (request.kind == ParameterRequestKind::Canopen) {
        auto& r = static_cast<WriteParameterRequestDataCanopen&>(request);
        r.data = buffer;
        r.size = size;
      } else {
        auto& r = static_cast<WriteParameterRequestDataSercos&>(request);
        r.data = buffer;
        r.size = size;
      }
      result = writeParamAsync(request, sm);
      break;
    case RequestStatemachine::REQ_SENT: result = checkResponseAsync(rsm); break;
    case RequestStatemachine::REQ_ANSWERED: result = APR_OK; break;
    default: break;
  }
  if (result != APR_BUSY) rsm.makeReady();
  return result;
}

AxisProfileResult AxisProfileAsyncHandler::registerAsyncFun(AsyncFunId id, IStateMachineAsync* fn) {
  if (id >= ASYNC_FUN_COUNT) {
    SOURCE_TRACE(TRACE_ERROR, "%s; Invalid CmdTypeId when register async function %s", m_info.trace.createTraceMsg(APR_OK),
                  "NotDefinedId");
    return APR_INVALID_ARGUMENT;
  }
  if (m_functions[id] != nullptr) {
    SOURCE_TRACE(TRACE_ERROR, "%s; async function %s already exit", m_info.trace.createTraceMsg(APR_OK), asyncFunIdToString(id));
    return APR_ASYNC_REGISTER;
  }
  m_functions[id] = fn;
  return APR_OK;
}

AxisProfileResult AxisProfileAsyncHandler::asyncFunRequest(AsyncFunId id, cmd::AsyncCmd command) {
  if (id >= ASYNC_FUN_COUNT || m_functions[id] == nullptr) {
    SOURCE_TRACE(TRACE_ERROR, "%s; async function %s not exist", m_info.trace.createTraceMsg(APR_OK), asyncFunIdToString(id));
    return APR_ASYNC_REQUEST;
  }
  std::string text;
  const AxisProfileResult result = m_functions[id]->newCmdReq(command, text);
  if (result < 0) {
    SOURCE_TRACE(TRACE_ERROR, "%s; async function %s; %s", m_info.trace.createTraceMsg(APR_OK), asyncFunIdToString(id),
                  text.c_str());
    return result;
  }
  return APR_OK;
}

cmd::AsyncState AxisProfileAsyncHandler::asyncFunState(AsyncFunId id) {
  // No function there: a value outside the four states ("NotDefinedState").
  if (id >= ASYNC_FUN_COUNT || m_functions[id] == nullptr) return static_cast<cmd::AsyncState>(0xFFFF);
  return m_functions[id]->getState();
}

void AxisProfileAsyncHandler::exeAsyncFunNRT() {
  if (m_functions[ASYNC_FUN_CLEAR_DEVICE_ERROR] == nullptr) return;
  if (m_functions[ASYNC_FUN_CLEAR_DEVICE_ERROR]->mainCycle() < 0) {
    SOURCE_TRACE(TRACE_ERROR, "%s; async function of %s ", m_info.trace.createTraceMsg(APR_OK),
                  asyncFunIdToString(ASYNC_FUN_CLEAR_DEVICE_ERROR));
  }
}

}  // namespace comm::axisprofile
