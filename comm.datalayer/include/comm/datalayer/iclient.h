#pragma once

// The client interface every module uses to reach the data layer.
//
// Asynchronous operations return at once; their callback runs later on the
// client's own thread (also when the request is answered locally, e.g.
// while disconnected). An asynchronous operation that returns a failure has
// refused the request and never calls its callback. Synchronous operations
// block the calling thread until the answer is there and return
// DL_WOULD_BLOCK when called on the client thread (from inside a callback).
//
// An empty token stands for the client's own token (setAuthToken).
// Values handed to callbacks are valid only during the call.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/bulk_request.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Settings of setTimeout; values in ms unless said otherwise.
enum TimeoutSetting : uint32_t {
  IDLE = 0,         // silence before the broker is pinged (30000)
  RESPONSE = 1,     // age at which an unanswered request expires (3000)
  RECONNECT = 2,    // pause before a new connection attempt (1000)
  SEND_HWM = 3,     // ZeroMQ send high-water mark towards the broker
  RECEIVE_HWM = 4,  // ZeroMQ receive high-water mark towards the broker
};

class IClient {
 public:
  using ResponseCallback = std::function<void(DlResult result, const Variant* value)>;
  using ResponseDetailCallback = std::function<void(DlResult result, const Variant* value, const Variant* detail)>;
  using NotifyCallback = std::function<void(DlResult result, const std::vector<NotifyItem>& items)>;
  using BulkCallback = std::function<void(const std::vector<BulkResponse>& responses)>;

  virtual ~IClient() = default;

  // 1 .. 7: asynchronous single-node operations.
  virtual DlResult pingAsync(const ResponseCallback& callback) = 0;
  virtual DlResult createAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                               const std::string& token) = 0;
  virtual DlResult removeAsync(const std::string& address, const ResponseCallback& callback,
                               const std::string& token) = 0;
  virtual DlResult browseAsync(const std::string& address, const ResponseCallback& callback,
                               const std::string& token) = 0;
  virtual DlResult readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                             const std::string& token) = 0;
  virtual DlResult writeAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                              const std::string& token) = 0;
  virtual DlResult metadataAsync(const std::string& address, const ResponseCallback& callback,
                                 const std::string& token) = 0;

  // 8 .. 14: synchronous single-node operations. A null value pointer sends
  // no data and drops the answer's value.
  virtual DlResult pingSync() = 0;
  virtual DlResult createSync(const std::string& address, Variant* data, const std::string& token) = 0;
  virtual DlResult removeSync(const std::string& address, const std::string& token) = 0;
  virtual DlResult browseSync(const std::string& address, Variant* data, const std::string& token) = 0;
  virtual DlResult readSync(const std::string& address, Variant* data, const std::string& token) = 0;
  virtual DlResult writeSync(const std::string& address, Variant* data, const std::string& token) = 0;
  virtual DlResult metadataSync(const std::string& address, Variant* data, const std::string& token) = 0;

  // 15: DL_INVALID_VALUE for a setting outside TimeoutSetting.
  virtual DlResult setTimeout(TimeoutSetting setting, uint32_t value) = 0;

  // 16, 17: connection state, from any thread.
  virtual bool isConnected() const = 0;
  virtual DlResult getConnectStatus() const = 0;

  // 18, 19: the client's own token.
  virtual void setAuthToken(const std::string& token) = 0;
  virtual std::string getAuthToken() const = 0;

  // 20 .. 25: synchronous subscriptions.
  virtual DlResult createSubscriptionSync(const Variant& properties, const NotifyCallback& callback,
                                          const std::string& token) = 0;
  virtual DlResult subscribeSync(const std::string& id, const std::string& address) = 0;
  virtual DlResult subscribeSync(const std::string& id, const std::set<std::string>& addresses) = 0;
  virtual DlResult unsubscribeSync(const std::string& id, const std::string& address) = 0;
  virtual DlResult unsubscribeSync(const std::string& id, const std::set<std::string>& addresses) = 0;
  virtual DlResult unsubscribeSync(const std::string& id) = 0;

  // 26 .. 31: asynchronous subscriptions.
  virtual DlResult createSubscriptionAsync(const Variant& properties, const NotifyCallback& notify,
                                           const ResponseCallback& callback, const std::string& token) = 0;
  virtual DlResult subscribeAsync(const std::string& id, const std::string& address,
                                  const ResponseCallback& callback) = 0;
  virtual DlResult subscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                                  const ResponseCallback& callback) = 0;
  virtual DlResult unsubscribeAsync(const std::string& id, const std::string& address,
                                    const ResponseCallback& callback) = 0;
  virtual DlResult unsubscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                                    const ResponseCallback& callback) = 0;
  virtual DlResult unsubscribeAsync(const std::string& id, const ResponseCallback& callback) = 0;

  // 32 .. 43: bulk requests. The synchronous forms return DL_OK once every
  // entry has its result in *responses.
  virtual DlResult readBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                const std::string& token) = 0;
  virtual DlResult readBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                 const std::string& token) = 0;
  virtual DlResult writeBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                 const std::string& token) = 0;
  virtual DlResult writeBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                  const std::string& token) = 0;
  virtual DlResult createBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                  const std::string& token) = 0;
  virtual DlResult createBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                   const std::string& token) = 0;
  virtual DlResult deleteBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                  const std::string& token) = 0;
  virtual DlResult deleteBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                   const std::string& token) = 0;
  virtual DlResult browseBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                  const std::string& token) = 0;
  virtual DlResult browseBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                   const std::string& token) = 0;
  virtual DlResult metadataBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                    const std::string& token) = 0;
  virtual DlResult metadataBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                     const std::string& token) = 0;

  // 44: getAuthToken kept in a buffer of the client; valid until the next
  // call on this client.
  virtual const char* getAuthToken2() = 0;

  // 45, 46: reads with the answer's detail (a FlatBuffers table whose field
  // 0 is the answer's timestamp).
  virtual DlResult readSync(const std::string& address, Variant* data, Variant* detail,
                            const std::string& token) = 0;
  virtual DlResult readAsync(const std::string& address, const Variant& args, const ResponseDetailCallback& callback,
                             const std::string& token) = 0;
};

}  // namespace comm::datalayer
