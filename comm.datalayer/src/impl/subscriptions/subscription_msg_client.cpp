#include "subscription_msg_client.h"

#include "util.h"
#include "sub_util.h"

namespace comm::datalayer {

namespace {
// First period of the user's keep-alive notifier, in ms.
constexpr uint32_t kFirstClientKeepaliveMs = 1500;
}  // namespace

SubscriptionMsgClient::SubscriptionMsgClient(ZmqMessage& message) : SubscriptionMsg(message) {}

SubscriptionMsgClient::~SubscriptionMsgClient() {
  if (timeoutHandler != nullptr) {
    if (keepaliveTimer) timeoutHandler->removeTimeout(keepaliveTimer.get());
    if (errorTimer) timeoutHandler->removeTimeout(errorTimer.get());
    if (clientKeepaliveTimer) timeoutHandler->removeTimeout(clientKeepaliveTimer.get());
  }
}

void SubscriptionMsgClient::setupTimeouts(TimeoutHandler* handler, const Send& send) {
  timeoutHandler = handler;
  if (handler == nullptr) return;
  const SubscriptionProperties* properties = getProperties();
  keepaliveInterval = properties != nullptr ? properties->keepaliveInterval() : 60000;
  const uint32_t errorInterval = properties != nullptr ? properties->errorInterval() : 10000;

  keepaliveTimer = std::make_unique<TimeoutCyclic>(sendKeepalive(send));
  keepaliveTimer->setTimeout(keepaliveInterval);
  keepaliveTimer->setActive(true);
  handler->addTimeout(keepaliveTimer.get());

  errorTimer = std::make_unique<TimeoutCyclic>(resendErrorNodes(send));
  errorTimer->setTimeout(errorInterval);
  errorTimer->setActive(true);
  handler->addTimeout(errorTimer.get());

  clientKeepaliveTimer = std::make_unique<TimeoutCyclic>(sendKeepaliveClient());
  clientKeepaliveTimer->setTimeout(kFirstClientKeepaliveMs);
  clientKeepaliveTimer->setActive(true);
  handler->addTimeout(clientKeepaliveTimer.get());

  if (const auto* rule = subutil::lastRule<Counting>(properties, Properties_Counting)) {
    counting = rule->countSubscriptions();
  }
}

// A message sent from a timer may be answered at once, on this thread (the
// client answers itself while not connected), and the user's callback may
// then subscribe or unsubscribe nodes: the timers walk a copy of the names.
std::vector<std::string> SubscriptionMsgClient::nodesInError(bool inError) const {
  std::vector<std::string> names;
  for (const auto& [address, item] : nodeList) {
    if (item.inError == inError) names.push_back(address);
  }
  return names;
}

// A node of the copy that an earlier answer removed or flagged is skipped.
bool SubscriptionMsgClient::stillInError(const std::string& address, bool inError) const {
  const auto found = nodeList.find(address);
  return found != nodeList.end() && found->second.inError == inError;
}

std::function<void()> SubscriptionMsgClient::sendKeepalive(const Send& send) {
  const Send* target = &send;
  return [this, target] {
    for (const auto& address : nodesInError(false)) {
      if (!stillInError(address, false)) continue;
      std::unique_ptr<ZmqMessage> message(createMessage(ZmqMessage::KEEPALIVE, address));
      if (message && *target) (*target)(*message);
    }
  };
}

std::function<void()> SubscriptionMsgClient::resendErrorNodes(const Send& send) {
  const Send* target = &send;
  return [this, target] {
    for (const auto& address : nodesInError(true)) {
      if (!stillInError(address, true)) continue;
      std::unique_ptr<ZmqMessage> message(createMessage(ZmqMessage::SUBSCRIPTION, address));
      if (message && *target) (*target)(*message);
    }
  };
}

std::function<void()> SubscriptionMsgClient::sendKeepaliveClient() {
  return [this] {
    const std::string empty;
    std::vector<NotifyItem> items(1);
    items[0].info = subutil::buildNotifyInfo(&empty, Util::getTimestamp(), NotifyType_Keepalive);
    notify(DL_OK, items);
  };
}

void SubscriptionMsgClient::notify(DlResult result, const std::vector<NotifyItem>& items) {
  if (clientKeepaliveTimer) {
    clientKeepaliveTimer->setTimeout(keepaliveInterval);
    clientKeepaliveTimer->setActive(true);
  }
  SubscriptionMsg::notify(result, items);
}

void SubscriptionMsgClient::disconnect() {
  std::vector<NotifyItem> items;
  for (auto& [address, item] : nodeList) {
    if (item.inError) continue;
    NotifyItem lost;
    lost.info = subutil::buildNotifyInfo(&address, Util::getTimestamp(), NotifyType_Data);
    items.push_back(std::move(lost));
    item.inError = true;
  }
  if (!items.empty()) notify(DL_CLIENT_NOT_CONNECTED, items);
}

void SubscriptionMsgClient::updateUsed() { lastUsed = TimeUtil::getTimeMS(); }

bool SubscriptionMsgClient::isOutdated() const {
  const uint64_t now = TimeUtil::getTimeMS();
  const uint64_t elapsed = now - lastUsed;
  const SubscriptionProperties* properties = getProperties();
  const uint32_t limit = properties != nullptr ? static_cast<uint32_t>(2u * properties->keepaliveInterval()) : 120000u;
  return elapsed > limit;
}

}  // namespace comm::datalayer
