#pragma once

// The client side's record of one subscription (also kept, without timers,
// by the broker's subscription database): its nodes with their state and
// three timers on the client thread: keep-alives to the providers,
// re-subscription of nodes in error, and a sign of life to the user.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "subscription_msg.h"
#include "timeout.h"

namespace comm::datalayer {

class SubscriptionMsgClient : public SubscriptionMsg {
 public:
  using Send = std::function<void(ZmqMessage& message)>;

  struct NodeListItem {
    uint64_t useCount = 1;
    bool inError = false;
    Variant value;  // at the broker: the last browse result forwarded
  };

  explicit SubscriptionMsgClient(ZmqMessage& message);
  ~SubscriptionMsgClient() override;

  // send must outlive the record.
  void setupTimeouts(TimeoutHandler* handler, const Send& send);
  std::function<void()> sendKeepalive(const Send& send);
  std::function<void()> resendErrorNodes(const Send& send);
  std::function<void()> sendKeepaliveClient();

  void notify(DlResult result, const std::vector<NotifyItem>& items) override;
  void disconnect();

  void updateUsed();
  bool isOutdated() const;

  std::map<std::string, NodeListItem> nodeList;
  TimeoutHandler* timeoutHandler = nullptr;  // not owned
  std::unique_ptr<TimeoutCyclic> keepaliveTimer;
  std::unique_ptr<TimeoutCyclic> errorTimer;
  std::unique_ptr<TimeoutCyclic> clientKeepaliveTimer;
  bool counting = false;
  uint64_t lastUsed = 0;
  uint32_t keepaliveInterval = 0;

 private:
  [[gnu::visibility("hidden")]] std::vector<std::string> nodesInError(bool inError) const;
  [[gnu::visibility("hidden")]] bool stillInError(const std::string& address, bool inError) const;
};

}  // namespace comm::datalayer
