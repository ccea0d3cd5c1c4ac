#include "forward_manager.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "configitem_generated.h"
#include "configuration_helper.h"
#include "control_comm.h"
#include "remote_config_generated.h"
#include "remote_util.h"
#include "trace.h"
#include "uri.h"


namespace comm::datalayer::remote {

namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

// Longest address the connection-string parser reads whole.
constexpr size_t kMaxAddress = sizeof(uri::buffer) - 1;

// A ConfigItem whose name is one reachable segment and whose address the
// parser reads whole; DL_OK or DL_INVALID_VALUE.
DlResult checkItem(const Variant* data, ConfigItemT& item) {
  if (!isTable<ConfigItem>(data)) return DL_INVALID_VALUE;
  flatbuffers::GetRoot<ConfigItem>(data->getData())->UnPackTo(&item);
  // An empty name would be the base path itself, a "/" would cut it.
  if (!isSegmentName(item.name) || item.address.size() > kMaxAddress) return DL_INVALID_VALUE;
  // A user or password that is no text could not be sent at the login.
  if (static_cast<int32_t>(checkCredentials(item.address)) < 0) return DL_INVALID_VALUE;
  return DL_OK;
}

}  // namespace

ForwardManager::ForwardManager(IDataLayerFactory2* factory) : m_factory(factory) {}

ForwardManager::~ForwardManager() { removeAll(); }

void ForwardManager::setBasePath(const std::string& basePath) {
  Lock lock(m_lock);
  m_basePath = basePath;
}

void ForwardManager::setHeldElsewhere(HeldElsewhere held) {
  Lock lock(m_lock);
  m_heldElsewhere = std::move(held);
}

void ForwardManager::setRequesterSource(RequesterSource source) {
  Lock lock(m_lock);
  m_requester = std::move(source);
}

void ForwardManager::setRightsCheck(RightsCheck check) {
  Lock lock(m_lock);
  m_rights = std::move(check);
}

void ForwardManager::setOwnPorts(OwnPorts ports) {
  Lock lock(m_lock);
  m_ownPorts = std::move(ports);
}

void ForwardManager::registerName(const std::string& name) {
  Registrar registrar;
  {
    Lock lock(m_lock);
    registrar = m_registrar;
  }
  if (!registrar) return;
  // A remove or an add of the same name may run meanwhile: the
  // registration follows the list as it is once the call is made.
  const auto listedNow = [&] {
    Lock lock(m_lock);
    return m_forwards.count(name) != 0;
  };
  for (bool listed = listedNow();;) {
    registrar(name, listed);
    const bool now = listedNow();
    if (now == listed) return;
    listed = now;
  }
}

bool ForwardManager::nameTaken(const std::string& name) const {
  if (m_forwards.count(name) != 0) return true;
  for (const Starting& starting : m_starting) {
    if (!starting.rejected && starting.forward->getName() == name) return true;
  }
  return false;
}

void ForwardManager::reapRejected() {
  std::list<Starting> rejected;
  {
    Lock lock(m_lock);
    for (auto it = m_starting.begin(); it != m_starting.end();) {
      if (it->rejected) {
        rejected.splice(rejected.end(), m_starting, it++);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: the task may still be leaving.
  for (Starting& starting : rejected) starting.forward->waitConnectTask();
  std::list<std::shared_ptr<C2CForward>> ended;
  {
    Lock lock(m_lock);
    for (auto it = m_closing.begin(); it != m_closing.end();) {
      if (!(*it)->connectTaskRunning()) {
        ended.splice(ended.end(), m_closing, it++);
      } else {
        ++it;
      }
    }
  }
}

void ForwardManager::addForward(const Variant* data, const ResponseCallback& callback) {
  addItem(data, callback, false);
}

void ForwardManager::addItem(const Variant* data, const ResponseCallback& callback, bool loaded) {
  reapRejected();
  ConfigItemT item;
  if (static_cast<int32_t>(checkItem(data, item)) < 0) return callback(DL_INVALID_VALUE, nullptr);
  std::unique_lock<InheritRecursiveMutex> lock(m_lock);
  if (m_forwards.count(item.name) != 0) {
    lock.unlock();
    return callback(DL_ALREADY_EXISTS, nullptr);
  }
  size_t count = m_forwards.size();
  for (const Starting& starting : m_starting) count += starting.rejected ? 0 : 1;
  if (count >= m_limit) {
    // The caller learns it from the code; a load traces what it kept.
    lock.unlock();
    return callback(DL_TOO_MANY_OPERATIONS, nullptr);
  }
  const bool limited = m_requester && m_requester().limited();
  auto forward = std::make_shared<C2CForward>(item.name, item.address, m_basePath, false);
  C2CForward* raw = forward.get();
  m_starting.push_back({forward, false, loaded});
  // The lock is held until the future is stored: the task enters the
  // forward only under it.
  try {
    raw->setConnectTask(
        launchConnectTask([this, raw, callback, limited] { connect(raw, callback, limited); }));
  } catch (const std::exception&) {
    for (auto it = m_starting.begin(); it != m_starting.end(); ++it) {
      if (it->forward.get() == raw) {
        m_starting.erase(it);
        break;
      }
    }
    lock.unlock();
    callback(DL_CREATION_FAILED, nullptr);
  }
}

void ForwardManager::createForwardClient(C2CForward* forward, const ResponseCallback& callback) {
  connect(forward, callback, false);
}

void ForwardManager::connect(C2CForward* forward, const ResponseCallback& callback, bool limited) {
  HeldElsewhere heldElsewhere;
  OwnPorts ownPorts;
  {
    Lock lock(m_lock);
    heldElsewhere = m_heldElsewhere;
    ownPorts = m_ownPorts;
  }
  // Here, not in the request: a host name may take a look-up.
  forward->setReachesHost(reachesThisHost(forward->getAddress(), ownPorts ? ownPorts() : std::vector<uint32_t>()));
  // A limited peer reaches no more through a forward than it may by itself:
  // none of its forwards leads back to this host.
  if (limited && forward->reachesHost()) {
    Lock lock(m_lock);
    for (Starting& starting : m_starting) {
      if (starting.forward.get() == forward) starting.rejected = true;
    }
    callback(DL_SEC_UNAUTHORIZED, nullptr);
    return;
  }
  // Asked before the forward is listed: a listed forward holds its
  // addresses itself. The broker may still be taking away the addresses
  // of a forward of this name just removed (a change): a holder that stays
  // for a second is another provider.
  bool held = heldElsewhere && heldElsewhere(forward->getName());
  for (int retry = 0; held && retry < 10; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held = heldElsewhere(forward->getName());
  }
  if (!held) forward->createClient(m_factory);
  {
    Lock lock(m_lock);
    auto it = m_starting.begin();
    while (it != m_starting.end() && it->forward.get() != forward) ++it;
    if (it == m_starting.end()) {
      // Taken away by removeAll, which waits for this task before it
      // closes the forward.
      callback(DL_CREATION_FAILED, nullptr);
      return;
    }
    if (held || m_forwards.count(forward->getName()) != 0) {
      it->rejected = true;
      callback(DL_ALREADY_EXISTS, nullptr);
      return;
    }
    m_forwards[forward->getName()] = it->forward;
    m_starting.erase(it);
  }
  registerName(forward->getName());
  callback(DL_OK, nullptr);
}

void ForwardManager::changeForward(std::string name, const Variant* data, const ResponseCallback& callback) {
  ConfigItemT item;
  if (static_cast<int32_t>(checkItem(data, item)) < 0) return callback(DL_INVALID_VALUE, nullptr);
  {
    // Refusals first: a refused change leaves the old forward as it was.
    Lock lock(m_lock);
    if (m_forwards.count(name) == 0) return callback(DL_INVALID_ADDRESS, nullptr);
    if (item.name != name && nameTaken(item.name)) return callback(DL_ALREADY_EXISTS, nullptr);
  }
  const DlResult removed = removeForward(name);
  if (static_cast<int32_t>(removed) < 0) return callback(removed, nullptr);
  addForward(data, callback);
}

DlResult ForwardManager::removeForward(const std::string& name) {
  std::shared_ptr<C2CForward> forward;
  {
    Lock lock(m_lock);
    const auto found = m_forwards.find(name);
    if (found == m_forwards.end()) return DL_INVALID_ADDRESS;
    forward = std::move(found->second);
    m_forwards.erase(found);
  }
  registerName(name);
  // Closed here unless a request still holds it (then when that returns),
  // or its connect task is still on its way out.
  if (forward->connectTaskRunning()) {
    Lock lock(m_lock);
    m_closing.push_back(std::move(forward));
  }
  forward.reset();
  reapRejected();
  return DL_OK;
}

void ForwardManager::removeAll() {
  std::map<std::string, std::shared_ptr<C2CForward>> forwards;
  std::list<Starting> starting;
  std::list<std::shared_ptr<C2CForward>> closing;
  {
    Lock lock(m_lock);
    forwards.swap(m_forwards);
    starting.swap(m_starting);
    closing.swap(m_closing);
  }
  for (const auto& [name, forward] : forwards) registerName(name);
  for (Starting& entry : starting) entry.forward->waitConnectTask();
  for (const auto& forward : closing) forward->waitConnectTask();
}

void ForwardManager::createForwards(const Variant* data) {
  if (!isTable<RemoteConfig>(data)) return;
  RemoteConfigT config;
  flatbuffers::GetRoot<RemoteConfig>(data->getData())->UnPackTo(&config);
  for (const std::unique_ptr<ConfigItemT>& item : config.remotes) {
    if (!item) continue;
    flatbuffers::FlatBufferBuilder builder(256);
    builder.Finish(ConfigItem::Pack(builder, item.get()));
    Variant one;
    one.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    addItem(&one, [](DlResult, const Variant*) {}, true);
    OPENSSL_cleanse(builder.GetBufferPointer(), builder.GetSize());
  }
  for (auto& item : config.remotes) {
    if (item) OPENSSL_cleanse(item->address.data(), item->address.size());
  }
}

std::vector<std::string>* ForwardManager::getForwardNames() {
  Lock lock(m_lock);
  auto* names = new std::vector<std::string>();
  names->reserve(m_forwards.size());
  for (const auto& [name, forward] : m_forwards) names->push_back(name);
  return names;
}

C2CForward* ForwardManager::getForward(const std::string& name) {
  Lock lock(m_lock);
  const auto found = m_forwards.find(name);
  return found == m_forwards.end() ? nullptr : found->second.get();
}

void ForwardManager::getForward(const std::string& name, bool mask, const ResponseCallback& callback) {
  Lock lock(m_lock);
  flatbuffers::FlatBufferBuilder builder(1024);
  if (!name.empty()) {
    const auto found = m_forwards.find(name);
    if (found == m_forwards.end()) return callback(DL_INVALID_ADDRESS, nullptr);
    builder.Finish(CreateConfigItem(builder, builder.CreateString(name),
                                    builder.CreateString(renderAddress(found->second->getAddress(), mask))));
  } else {
    std::vector<flatbuffers::Offset<ConfigItem>> items;
    for (const auto& [key, forward] : m_forwards) {
      items.push_back(CreateConfigItem(builder, builder.CreateString(key),
                                       builder.CreateString(renderAddress(forward->getAddress(), mask))));
    }
    builder.Finish(CreateRemoteConfig(builder, builder.CreateVectorOfSortedTables(&items)));
  }
  Variant value;
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
  if (!mask) {
    // The unmasked listing carries credentials.
    OPENSSL_cleanse(builder.GetBufferPointer(), builder.GetSize());
  }
}

bool ForwardManager::mayReach(const std::string& address, Operation operation) {
  const Requester requester = m_requester ? m_requester() : Requester();
  if (!requester.limited()) return true;
  std::string reached = address;
  // Each step takes one forward to this host off the address: at most as
  // many steps as forwards.
  for (size_t step = 0; step <= m_forwards.size(); ++step) {
    if (!inBase(m_basePath, reached)) {
      const Token* token = requester.token();
      return step == 0 || (m_rights && token != nullptr && allows(m_rights(reached, *token), operation));
    }
    const auto found = m_forwards.find(ConfigurationHelper::getForwardName(m_basePath, reached));
    const std::string rest = ConfigurationHelper::getForwardAddress(m_basePath, reached);
    if (found != m_forwards.end() && !rest.empty() && found->second->reachesHost()) {
      reached = rest;
      continue;
    }
    if (step == 0) return true;
    // Past a forward to this host the request comes without token: only a
    // forward to another controller is asked as the requester would ask it
    // itself; the forwards' own nodes and whatever else serves names below
    // the base path would take it for one of the host's own.
    const Token* token = requester.token();
    return found != m_forwards.end() && !rest.empty() && m_rights && token != nullptr &&
           allows(m_rights(reached, *token), operation);
  }
  return false;
}

std::shared_ptr<C2CForward> ForwardManager::dispatch(const std::string& address, Operation operation,
                                                     DlResult& refusal) {
  Lock lock(m_lock);
  const auto found = m_forwards.find(ConfigurationHelper::getForwardName(m_basePath, address));
  if (found == m_forwards.end()) {
    refusal = DL_INVALID_ADDRESS;
    return nullptr;
  }
  if (!mayReach(address, operation)) {
    refusal = DL_SEC_UNAUTHORIZED;
    return nullptr;
  }
  IClient* client = found->second->getClient();
  if (client == nullptr || !client->isConnected()) {
    refusal = DL_CLIENT_NOT_CONNECTED;
    return nullptr;
  }
  return found->second;
}

void ForwardManager::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Create, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onCreate(address, data, callback);
}

void ForwardManager::onRemove(const std::string& address, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Remove, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onRemove(address, callback);
}

void ForwardManager::onBrowse(const std::string& address, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Browse, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onBrowse(address, callback);
}

void ForwardManager::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Read, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onRead(address, data, callback);
}

void ForwardManager::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Write, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onWrite(address, data, callback);
}

void ForwardManager::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Metadata, refusal);
  if (!forward) return callback(refusal, nullptr);
  forward->onMetadata(address, callback);
}

DlResult ForwardManager::onSubscription(ISubscription* subscription, const std::string& address) {
  // Held until the forward has answered, its synchronous remote calls
  // included.
  Lock lock(m_lock);
  DlResult refusal = DL_OK;
  const std::shared_ptr<C2CForward> forward = dispatch(address, Operation::Subscribe, refusal);
  if (!forward) {
    // The provider forgets a refused node without unsubscribing it (and may
    // discard the subscription then): a forward that still had the node
    // for it forgets it as well.
    if (refusal == DlResult(DL_CLIENT_NOT_CONNECTED)) onUnsubscription(subscription, address);
    return refusal;
  }
  return forward->onSubscription(subscription, address);
}

DlResult ForwardManager::onUnsubscription(ISubscription* subscription, const std::string& address) {
  // Also while not connected: the bookkeeping must forget the address.
  Lock lock(m_lock);
  std::shared_ptr<C2CForward> forward;
  {
    const auto found = m_forwards.find(ConfigurationHelper::getForwardName(m_basePath, address));
    if (found == m_forwards.end()) return DL_INVALID_ADDRESS;
    forward = found->second;
  }
  // The forward forgets the address also while not connected: the
  // subscription it holds may be discarded after this call. The answer is
  // the dispatch's.
  IClient* client = forward->getClient();
  const bool connected = client != nullptr && client->isConnected();
  const DlResult result = forward->onUnsubscription(subscription, address);
  return connected ? result : DlResult(DL_CLIENT_NOT_CONNECTED);
}

}  // namespace comm::datalayer::remote
