/*
 * Splits one bulk call into single operations and stores each result at its request's index, so
 * answers keep the request order however they arrive. Whichever entry finishes last, answered or
 * refused, runs the bulk callback on its thread.
 */
#include "client_bulk.h"

#include "client_util.h"

namespace comm::datalayer {

DlResult ClientBulk::bulkAsync(const EntryOperation& operation, const std::vector<BulkRequest>& requests,
                               const IClient::BulkCallback& callback, const std::string& token) {
  if (requests.empty()) {
    callback(std::vector<comm::datalayer::BulkResponse>{});
    return DL_OK;
  }
  auto state = std::make_shared<BulkResponse>();
  state->callback = callback;
  // Set to the full count before anything is issued: an early answer during the loop below must
  // not look like the last.
  state->remaining.store(requests.size());
  state->responses.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) state->responses[i].address = requests[i].address;
  for (size_t i = 0; i < requests.size(); ++i) {
    const DlResult issued = operation(requests[i].address, requests[i].data, callbackSingle(state, i), token);
    // Other non-negative codes also leave the entry to its callback.
    if (static_cast<int32_t>(issued) < 0) {
      // Refused entries never hear back: they are answered here.
      state->responses[i].result = issued;
      complete(state);
    }
  }
  return DL_OK;
}

IClient::ResponseDetailCallback ClientBulk::callbackSingle(const std::shared_ptr<BulkResponse>& state, size_t index) {
  return [state, index](DlResult result, const Variant* value, const Variant* detail) {
    comm::datalayer::BulkResponse& response = state->responses[index];
    response.data = value != nullptr ? *value : Variant();
    response.result = result;
    response.timestamp = clientutil::detailTimestamp(detail);
    complete(state);
  };
}

void ClientBulk::complete(const std::shared_ptr<BulkResponse>& state) {
  // The old value 1 marks the last entry: three entries step 3, 2, 1. Slots are written without a
  // lock, so acquire-release ordering makes them all visible here.
  if (state->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    state->callback(state->responses);
    // Drop the callback's captures now rather than with the last entry
    // callback copy, which may live on in a request table.
    state->callback = nullptr;
    state->responses.clear();
  }
}

}  // namespace comm::datalayer
