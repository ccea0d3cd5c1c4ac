#pragma once

// The node-handler interfaces a module implements for the nodes it serves
// through a provider.
//
// A handler is called on the provider thread. It answers through the
// callback, at once or later, from any thread; the first answer with a
// result other than DL_PROVIDER_RESET_TIMEOUT and DL_PROVIDER_UPDATE_TIMEOUT
// is final and later calls are ignored. The address is valid only during the
// call; the data value stays valid until the final answer or the request's
// time-out. The value given to the callback is copied at once.

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

struct SubscriptionProperties;

class IProviderNode {
 public:
  using ResponseCallback = std::function<void(DlResult result, const Variant* value)>;

  virtual ~IProviderNode() = default;
  virtual void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) = 0;
  virtual void onRemove(const std::string& address, const ResponseCallback& callback) = 0;
  virtual void onBrowse(const std::string& address, const ResponseCallback& callback) = 0;
  virtual void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) = 0;
  virtual void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) = 0;
  virtual void onMetadata(const std::string& address, const ResponseCallback& callback) = 0;
};

// One client subscription as a node that publishes by itself sees it.
class ISubscription {
 public:
  virtual ~ISubscription() = default;
  // Sends the items with the status to the subscriber.
  virtual DlResult publish(DlResult status, const std::vector<NotifyItem>& items) = 0;
  // The SubscriptionProperties as received (a flatbuffers value), owned by
  // the subscription.
  virtual const Variant* getProps() const = 0;
  // New string array of the subscribed addresses.
  virtual Variant getNodes() const = 0;
  // Now, in 100-ns ticks since 1601-01-01.
  virtual uint64_t getTimestamp() const = 0;
};

// A node handler that may take the notifications of its addresses over.
class ISubscriptionNode : public IProviderNode {
 public:
  // DL_PROVIDER_SUB_HANDLING: the provider samples the address itself;
  // another failure refuses it; success: the node publishes through the
  // subscription from now on.
  virtual DlResult onSubscription(ISubscription* subscription, const std::string& address) = 0;
  virtual DlResult onUnsubscription(ISubscription* subscription, const std::string& address) = 0;
};

}  // namespace comm::datalayer
