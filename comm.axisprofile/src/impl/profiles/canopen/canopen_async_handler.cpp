/*
 * Puts CANopen object addresses into request objects and passes them to the base class handler,
 * which does the asynchronous transfer and its check. On top of that, a parameter list can be
 * worked off entry by entry over repeated calls, with the list itself recording the progress.
 */
#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile::canopen {

namespace {
// The traces and diagnoses of this part name their source unit so.
constexpr const char* kSource = "canopen_async_handler";
}  // namespace

#define SOURCE_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)

AxisProfileResult CanopenAsyncHandler::readAndCheckParamAsync(uint16_t index, uint8_t subIndex, uint8_t* buffer,
                                                              size_t size, AsyncCommandStatemachine& sm) {
  ReadParameterRequestDataCanopen request(static_cast<uint16_t>(m_info.deviceAddress), index, subIndex);
  return AxisProfileAsyncHandler::readAndCheckParamAsync(request, buffer, size, sm);
}

AxisProfileResult CanopenAsyncHandler::writeAndCheckParamAsync(uint16_t index, uint8_t subIndex,
                                                               const uint8_t* buffer, size_t size,
                                                               AsyncCommandStatemachine& sm) {
  WriteParameterRequestDataCanopen request(nullptr, 0, static_cast<uint16_t>(m_info.deviceAddress), index, subIndex);
  return AxisProfileAsyncHandler::writeAndCheckParamAsync(request, buffer, size, sm);
}

// Call it again with the same list while it returns APR_BUSY. With two entries, completing the
// first removes it and still gives APR_BUSY; completing the second gives APR_OK. An entry that is
// busy or has failed stays at the front. The entries hold bare pointers, so their buffers must
// live until the list is done. An empty list is answered with APR_LIST_MISMATCH, so do not call
// again after APR_OK.
AxisProfileResult CanopenAsyncHandler::accessAndCheckParamListAsync(std::list<CanopenParamStruct>& list,
                                                                    AsyncCommandStatemachine& sm) {
  if (list.empty()) {
    SOURCE_TRACE(TRACE_MESSAGE, "%s; %s.", m_info.trace.createTraceMsg(APR_OK), "Parameter list is empty");
    return APR_LIST_MISMATCH;
  }
  CanopenParamStruct& entry = list.front();
  const AxisProfileResult result =
      entry.write != 0 ? writeAndCheckParamAsync(entry.objectIndex, entry.subIndex, entry.buffer, entry.size, sm)
                       : readAndCheckParamAsync(entry.objectIndex, entry.subIndex, entry.buffer, entry.size, sm);
  if (result != APR_OK) return result;
  list.pop_front();
  return list.empty() ? APR_OK : APR_BUSY;
}

}  // namespace comm::axisprofile::canopen
