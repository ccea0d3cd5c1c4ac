#pragma once

// Collects the answers of the single entries of one bulk call and hands
// them to the bulk callback once every entry has its result.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"

namespace comm::datalayer {

class ClientBulk {
 public:
  // Issues one entry; a failure means its callback will never run.
  using EntryOperation = std::function<DlResult(const std::string& address, const Variant& data,
                                                const IClient::ResponseDetailCallback& callback,
                                                const std::string& token)>;

  // State of one bulk call in progress; freed with its last answer.
  struct BulkResponse {
    IClient::BulkCallback callback;
    std::atomic<uint64_t> remaining{0};
    std::vector<comm::datalayer::BulkResponse> responses;
  };

  virtual ~ClientBulk() = default;

  // DL_OK. An empty list calls the callback at once on the calling thread.
  // An entry whose operation fails gets that failure as its result.
  DlResult bulkAsync(const EntryOperation& operation, const std::vector<BulkRequest>& requests,
                     const IClient::BulkCallback& callback, const std::string& token);
  static IClient::ResponseDetailCallback callbackSingle(const std::shared_ptr<BulkResponse>& state, size_t index);

 private:
  static void complete(const std::shared_ptr<BulkResponse>& state);
};

}  // namespace comm::datalayer
