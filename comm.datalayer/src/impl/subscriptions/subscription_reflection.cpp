/*
 * Sits between subscribers and providers at the broker and decides which subscribe requests and
 * browse notifications go on. A request passes the settings' limit and the database's limits
 * before the database handles it; browse results go through a filter that works on the same
 * database. The diagnostic nodes and the garbage timer use that database too, so it is made before
 * them and destroyed after them.
 */
#include "subscription_reflection.h"
#include "message_readers.h"
#include "shared_records.h"

#include <memory>
#include <mutex>
#include <vector>

#include "sub_nodes.h"
#include "sub_frame_value.h"
#include "sub_util.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"

namespace comm::datalayer {

namespace {

IProvider* internalProviderOf(DatalayerSystem* system) {
  Factory* factory = system != nullptr ? system->factory() : nullptr;
  return factory != nullptr ? factory->createProvider("intern") : nullptr;
}

}  // namespace

SubscriptionReflection::SubscriptionReflection(DatalayerSystem* system, TimeoutHandler* handler)
    : m_provider(internalProviderOf(system)),
      m_database(std::make_unique<SubscriptionDatabase>()),
      m_handler(handler),
      m_garbageTimer([this] { m_database->garbageCollection(); }) {
  if (system != nullptr) {
    const DatalayerSystemOptions& options = systemOptionsOf(*system);
    // An option that is not set keeps the default of SubscriptionLimits.
    SubscriptionLimits limits;
    limits.maxSubscriptionsPerClient = options.subscriptionMaxPerClient.value_or(limits.maxSubscriptionsPerClient);
    limits.maxNodesPerClient = options.subscriptionMaxNodesPerClient.value_or(limits.maxNodesPerClient);
    limits.maxNodes = options.subscriptionMaxNodes.value_or(limits.maxNodes);
    m_database->setLimits(limits);
  }
  // Without a system there is no internal provider: no nodes, nothing kept.
  if (m_provider != nullptr) {
    m_clients = std::make_unique<SubNodeClients>(m_provider, m_database.get());
    m_subscriptions = std::make_unique<SubNodeSubscriptions>(m_provider, m_database.get());
    m_nodes = std::make_unique<SubNodeSubscriptionNodes>(m_provider, m_database.get());
    m_properties = std::make_unique<SubNodeSubscriptionProperties>(m_provider, m_database.get());
  }
  // Made even without a system, since handleRequest, loadConfig and saveConfig use m_settings
  // without a null check.
  m_settings = std::make_unique<SubNodeSubscriptionSettings>(system, m_database.get());
  if (m_provider != nullptr) {
    m_statistics = std::make_unique<SubNodeSubscriptionStatistics>(m_provider, m_database.get());
  }
  m_browse = std::make_unique<SubscriptionBrowseBroker>(m_database.get());
  m_garbageTimer.setTimeout(kGarbageCollectionMs);
  if (m_handler != nullptr) {
    m_garbageTimer.setActive(true);
    m_handler->addTimeout(&m_garbageTimer);
  }
}

SubscriptionReflection::~SubscriptionReflection() {
  // The timer goes first: the handler holds its address, and its function uses m_database. The
  // nodes and the browse filter were given plain pointers to the database, so that is freed last.
  if (m_handler != nullptr) m_handler->removeTimeout(&m_garbageTimer);
  m_garbageTimer.setActive(false);
  m_browse.reset();
  m_statistics.reset();
  m_settings.reset();
  m_properties.reset();
  m_nodes.reset();
  m_subscriptions.reset();
  m_clients.reset();
  m_database.reset();
}

bool SubscriptionReflection::handleMessage(ZmqMessage& message) { return static_cast<int32_t>(handleRequest(message)) >= 0; }

// A refused request returns before it reaches the database's handleMessage. Only negative codes of
// checkLimits refuse; its other results count as DL_OK.
DlResult SubscriptionReflection::handleRequest(ZmqMessage& message) {
  if (!m_settings->limitSubscription(message)) return DL_INVALID_CONFIGURATION;
  if (const DlResult bounded = m_database->checkLimits(message); static_cast<int32_t>(bounded) < 0) return bounded;
  m_database->handleMessage(message);
  return DL_OK;
}

void SubscriptionReflection::clientGone(const std::vector<std::string>& envelope, const Unsubscribe& unsubscribe) {
  // The unsubscriptions go out after the database's lock is released: sending
  // takes the directory's lock, and the directory takes the time-out handler's,
  // whose pass takes the database's.
  std::vector<std::unique_ptr<ZmqMessage>> messages;
  // Without an unsubscribe function the client is still removed, but no messages are built.
  // Otherwise each message is made here, while the record is at hand, and the list owns it until
  // it has been sent.
  m_database->removeClient(envelope, [&](SubscriptionMsgClient& record, const std::string& address) {
    if (!unsubscribe) return;
    std::unique_ptr<ZmqMessage> message(record.createMessage(ZmqMessage::UNSUBSCRIPTION, address));
    if (message) messages.push_back(std::move(message));
  });
  for (const std::unique_ptr<ZmqMessage>& message : messages) unsubscribe(*message);
}

bool SubscriptionReflection::handleBrowse(ZmqMessage& message) { return m_browse->handleMessage(message); }

bool SubscriptionReflection::isBrowse(ZmqMessage& message) {
  if (message.getMessageType(0).type != ZmqMessage::SUBSCRIPTION) return false;
  const Variant value = subutil::frameValue(message.getData(0));
  const SubscriptionProperties* properties = readSubscriptionProperties(value);
  if (properties == nullptr) return false;
  // Here the first ChangeEvents rule decides; one without its table says no.
  if (properties->rules() == nullptr) return false;
  for (const Property* rule : *properties->rules()) {
    // Null entries and other rules are passed over, and the first ChangeEvents rule ends the
    // search: for the rules Sampling, ChangeEvents with false, ChangeEvents with true the answer
    // is false.
    if (rule == nullptr || rule->rule_type() != Properties_ChangeEvents) continue;
    const ChangeEvents* events = rule->rule_as_ChangeEvents();
    return events != nullptr && events->browselistChange();
  }
  return false;
}

}  // namespace comm::datalayer
