#include "memory_node_variable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "memory_map_generated.h"
#include "memory_map_helper.h"
#include "metadata_generated.h"
#include "provider.h"
#include "provider_sysnodes.h"
#include "shared_records.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "subscription_msg_provider.h"
#include "trace.h"
#include "util.h"

namespace comm::datalayer {

bool isValidMemoryMap(const Variant& map) {
  if (map.getType() != VariantType::FLATBUFFERS || map.getSize() < 12) return false;
  return map.verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<MemoryMap>(nullptr); }) == DL_OK;
}

namespace {

bool startsWith(const char* text, const std::string& prefix) { return std::strncmp(text, prefix.c_str(), prefix.size()) == 0; }

// Bytes a scalar value holds; 0 for buffer types.
size_t scalarWidth(VariantType type) {
  if (Variant::isBufferType(type)) return 0;
  const size_t width = Variant::getElementSize(type);
  return width == 0 ? 1 : width;
}

DlResult findDatabase(IProvider* provider, const std::string& address, Variant& out) {
  if (auto* handle = dynamic_cast<Provider*>(provider)) return handle->findMDDB(address, out);
  if (auto* impl = dynamic_cast<ProviderImpl*>(provider)) return impl->findMDDB(address, out);
  return DL_FAILED;
}

// The table with ("qos.lossless", "true") unless it says otherwise.
bool withLossless(const Variant& metadata, Variant& out) {
  if (metadata.getType() != VariantType::FLATBUFFERS ||
      metadata.verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<Metadata>(nullptr); }) !=
          DL_OK) {
    return false;
  }
  MetadataT object;
  flatbuffers::GetRoot<Metadata>(metadata.getData())->UnPackTo(&object);
  MetadataHelper::addToVector(object.extensions, "qos.lossless", "true");
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Metadata::Pack(builder, &object));
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return true;
}

}  // namespace

MemoryNodeVariable::MemoryNodeVariable(IMemoryNRT* buffer, size_t prefixLength, bool writable, IProvider* provider)
    : m_buffer(buffer), m_prefixLength(prefixLength), m_writable(writable), m_provider(provider) {}

MemoryNodeVariable::~MemoryNodeVariable() {
  for (auto& [subscriber, entry] : m_subscriptions) {
    if (TimeoutHandler* handler = handlerOf(subscriber); entry.timer && handler != nullptr) {
      handler->removeTimeout(entry.timer.get());
    }
  }
  m_subscriptions.clear();
  m_retiredTimers.clear();
}

bool MemoryNodeVariable::isBitType(const std::string& type) {
  return type == TYPE_DL_BOOL8 || type == TYPE_PLC_BIT || type == TYPE_PLC_BOOL;
}

DlResult MemoryNodeVariable::setMemoryMap(const Variant& map) {
  if (!isValidMemoryMap(map)) return DL_TYPE_MISMATCH;
  const MemoryMap* table = flatbuffers::GetRoot<MemoryMap>(map.getData());
  // A variable beyond the memory's bytes is never read or written.
  uint64_t sizeBytes = 0;
  if (m_buffer != nullptr) m_buffer->getSize(sizeBytes);
  std::vector<bool> inside;
  if (const auto* variables = table->variables()) {
    inside.reserve(variables->size());
    for (const Variable* variable : *variables) {
      uint64_t end = uint64_t{variable->bitoffset()} + uint64_t{variable->bitsize()};
      if (variable->type() != nullptr && isBitType(variable->type()->str())) end = uint64_t{variable->bitoffset()} + 1;
      inside.push_back(end <= sizeBytes * 8);
    }
  }
  Variant stored;
  try {
    stored = map;
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  m_map = std::move(stored);
  m_inside = std::move(inside);
  return DL_OK;
}

DlResult MemoryNodeVariable::getMemoryMap(Variant& out) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  out = m_map;
  return DL_OK;
}

std::string MemoryNodeVariable::relative(const std::string& address) const {
  return address.size() > m_prefixLength ? address.substr(m_prefixLength) : std::string();
}

DlResult MemoryNodeVariable::checkMemMapVariables(Variant& map) {
  if (map.getType() != VariantType::FLATBUFFERS) return DL_INVALID_ADDRESS;
  return flatbuffers::GetRoot<MemoryMap>(map.getData())->variables() != nullptr ? DlResult(DL_OK)
                                                                                 : DlResult(DL_INVALID_ADDRESS);
}

const Variable* MemoryNodeVariable::getVariable(const std::string& address) {
  if (checkMemMapVariables(m_map) != DL_OK) return nullptr;
  const auto* variables = flatbuffers::GetRoot<MemoryMap>(m_map.getData())->variables();
  const std::string path = relative(address);
  return variables->LookupByKey(path.c_str());
}

bool MemoryNodeVariable::insideMemory(const Variable* variable) {
  if (variable == nullptr || checkMemMapVariables(m_map) != DL_OK) return false;
  const auto* variables = flatbuffers::GetRoot<MemoryMap>(m_map.getData())->variables();
  for (flatbuffers::uoffset_t i = 0; i < variables->size(); ++i) {
    if (variables->Get(i) == variable) return i < m_inside.size() && m_inside[i];
  }
  return false;
}

void MemoryNodeVariable::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void MemoryNodeVariable::onRemove(const std::string&, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void MemoryNodeVariable::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const Variable* variable = getVariable(address);
  if (variable == nullptr) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (variable->type() == nullptr) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const uint64_t byte = variable->bitoffset() / 8;
  Variant value;
  uint64_t length = 0;
  emptyValue(*variable, value, length);
  if (isBitType(variable->type()->str())) {
    uint8_t bits = 0;
    if (const DlResult result = m_buffer->readNRT(&bits, byte, 1); static_cast<int32_t>(result) < 0) {
      callback(result, nullptr);
      return;
    }
    value.setValue(static_cast<bool>((bits >> (variable->bitoffset() % 8)) & 1u));
    callback(DL_OK, &value);
    return;
  }
  if (length > 0) {
    if (const DlResult result = m_buffer->readNRT(static_cast<uint8_t*>(value.getData()), byte, length);
        static_cast<int32_t>(result) < 0) {
      callback(result, nullptr);
      return;
    }
  }
  callback(DL_OK, &value);
}

void MemoryNodeVariable::emptyValue(const Variable& variable, Variant& value, uint64_t& length) {
  const std::string type = variable.type()->str();
  if (isBitType(type)) {
    value.setValue(false);
    length = 1;
    return;
  }
  VariantType target = MemoryMapHelper::toVariantType(type);
  if (target == VariantType::UNKNOWN) target = VariantType::FLATBUFFERS;
  length = variable.bitsize() / 8;
  if (Variant::isBufferType(target)) {
    value.setType(target, static_cast<size_t>(length));
  } else {
    value.setType(target);
    // A scalar holds its own width, whatever the map says.
    length = std::min<uint64_t>(length, scalarWidth(target));
  }
}

void MemoryNodeVariable::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!m_writable) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const uint32_t revision =
      m_map.getType() == VariantType::FLATBUFFERS ? flatbuffers::GetRoot<MemoryMap>(m_map.getData())->revision() : 0;
  const Variable* variable = getVariable(address);
  if (variable == nullptr) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (data == nullptr) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  if (variable->type() == nullptr) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const std::string type = variable->type()->str();
  const uint64_t byte = variable->bitoffset() / 8;
  Variant copy = *data;
  if (copy.convertTo(isBitType(type) ? VariantType::BOOL8 : MemoryMapHelper::toVariantType(type)) != DL_OK) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  if (isBitType(type)) {
    uint8_t bits = 0;
    // The other bits of the byte are written back: without them the write
    // would clear them.
    if (const DlResult result = m_buffer->readNRT(&bits, byte, 1); static_cast<int32_t>(result) < 0) {
      callback(result, nullptr);
      return;
    }
    bool set = false;
    copy.convertToBool(set);
    const uint8_t mask = static_cast<uint8_t>(1u << (variable->bitoffset() % 8));
    bits = set ? static_cast<uint8_t>(bits | mask) : static_cast<uint8_t>(bits & ~mask);
    const DlResult written = m_buffer->writeNRT(&bits, revision, byte, 1);
    if (written != DL_OK) {
      callback(written, nullptr);
      return;
    }
    callback(DL_OK, &copy);
    return;
  }
  const uint64_t size = Variant::isBufferType(copy.getType()) ? copy.getSize() : scalarWidth(copy.getType());
  const uint64_t room = variable->bitsize() / 8;
  if (size > room) {
    callback(DL_SIZE_MISMATCH, nullptr);
    return;
  }
  if (size > 0) {
    const DlResult written = m_buffer->writeNRT(static_cast<const uint8_t*>(copy.getData()), revision, byte, size);
    if (written != DL_OK) {
      callback(written, nullptr);
      return;
    }
  }
  callback(DL_OK, &copy);
}

void MemoryNodeVariable::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  std::string path = relative(address);
  if (!path.empty() && path.back() != '/') path += "/";
  const DlResult checked = checkMemMapVariables(m_map);
  if (checked != DL_OK) {
    callback(checked, nullptr);
    return;
  }
  std::set<std::string> children;
  for (const Variable* variable : *flatbuffers::GetRoot<MemoryMap>(m_map.getData())->variables()) {
    const char* name = variable->name()->c_str();
    if (!startsWith(name, path)) continue;
    std::string rest(name + path.size());
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.erase(slash);
    children.insert(rest);
  }
  Variant value;
  value.setValue(std::vector<std::string>(children.begin(), children.end()));
  callback(DL_OK, &value);
}

void MemoryNodeVariable::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  const DlResult checked = checkMemMapVariables(m_map);
  if (checked != DL_OK) {
    callback(checked, nullptr);
    return;
  }
  std::string path = relative(address);
  const Variable* variable = getVariable(address);
  if (!path.empty() && path.back() != '/') path += "/";
  bool children = false;
  for (const Variable* entry : *flatbuffers::GetRoot<MemoryMap>(m_map.getData())->variables()) {
    if (startsWith(entry->name()->c_str(), path)) {
      children = true;
      break;
    }
  }
  if (variable == nullptr && !children) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  MetadataHelper::Pairs references;
  if (variable != nullptr && variable->type() != nullptr &&
      MemoryMapHelper::toVariantType(variable->type()->str()) == VariantType::UNKNOWN &&
      !isBitType(variable->type()->str())) {
    references.emplace_back("readType", variable->type()->str());
    if (m_writable) references.emplace_back("writeType", variable->type()->str());
  }
  Variant metadata;
  if (variable != nullptr && variable->metadata() != nullptr) {
    flatbuffers::FlatBufferBuilder builder;
    MetadataT object;
    variable->metadata()->UnPackTo(&object);
    builder.Finish(Metadata::Pack(builder, &object));
    Variant own;
    own.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    if (withLossless(own, metadata)) {
      callback(DL_OK, &metadata);
      return;
    }
  }
  Variant database;
  if ((findDatabase(m_provider, address, database) == DL_OK ||
       findDatabase(m_provider, path, database) == DL_OK) &&
      withLossless(database, metadata)) {
    callback(DL_OK, &metadata);
    return;
  }
  if (variable != nullptr) {
    MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Variable, true, m_writable, false, false, children,
                                   references, "Real time variable", {{"qos.lossless", "true"}});
  } else {
    MetadataHelper::createMetadata(metadata, NodeClass::NodeClass_Folder, false, false, false, false, true,
                                   references, "Real time variable", {{"qos.lossless", "true"}});
  }
  callback(DL_OK, &metadata);
}

void MemoryNodeVariable::update(uint8_t* data, uint32_t revision) {
  const uint64_t timestamp = Util::getTimestamp();
  listlockfree::walk(m_list, [&](RTSubscription& subscription) { subscription.update(data, revision, timestamp); });
}

namespace {

NotifyItem notifyItem(const std::string& address, uint64_t timestamp) {
  NotifyItem item;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(CreateNotifyInfoDirect(builder, address.c_str(), timestamp));
  item.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return item;
}

}  // namespace

DlResult MemoryNodeVariable::onSubscription(ISubscription* subscriber, const std::string& address) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  releaseTimers(nullptr);
  const DlResult checked = checkMemMapVariables(m_map);
  if (checked != DL_OK) return checked;
  auto* provider = dynamic_cast<SubscriptionMsgProvider*>(subscriber);
  if (subscriber == nullptr || provider == nullptr || provider->getTimeoutHandler() == nullptr) {
    return DL_PROVIDER_SUB_HANDLING;
  }
  NotifyItem item = notifyItem(address, subscriber->getTimestamp());
  DlResult read = DL_FAILED;
  onRead(address, nullptr, [&](DlResult result, const Variant* value) {
    read = result;
    if (value != nullptr) item.data = *value;
  });
  Variant initial = item.data;
  if (static_cast<int32_t>(read) < 0) {
    // A variable whose memory holds no image yet (before the owner's first
    // write) is still subscribed: it starts from zero and its first
    // notification carries the read's code, not a value never written.
    const Variable* variable = getVariable(address);
    if (variable == nullptr || variable->type() == nullptr || !insideMemory(variable)) return read;
    uint64_t length = 0;
    emptyValue(*variable, initial, length);
  }
  // The real-time feed copies the variable's bytes straight from the
  // owner's data: one beyond the memory is not fed.
  if (!insideMemory(getVariable(address))) return DL_SIZE_MISMATCH;
  auto subscription = std::make_unique<RTSubscription>();
  const Variant* props = subscriber->getProps();
  const DlResult initialised =
      subscription->init(relative(address), props, flatbuffers::GetRoot<MemoryMap>(m_map.getData()), initial);
  if (initialised != DL_OK) return initialised;
  auto [entry, created] = m_subscriptions.try_emplace(subscriber);
  if (entry->second.addresses.count(address) != 0) return DL_OK;
  if (created) setupPublish(entry);
  subscriber->publish(static_cast<int32_t>(read) < 0 ? read : DlResult(DL_OK), {item});
  entry->second.addresses[address] = listlockfree::add(m_list, subscription.release());
  return DL_OK;
}

DlResult MemoryNodeVariable::onUnsubscription(ISubscription* subscriber, const std::string& address) {
  releaseTimers(nullptr);
  auto entry = m_subscriptions.find(subscriber);
  if (entry == m_subscriptions.end()) return DL_OK;
  auto found = entry->second.addresses.find(address);
  if (found != entry->second.addresses.end()) {
    listlockfree::markRemoved(found->second);
    entry->second.addresses.erase(found);
    checkEraseSubscription(entry);
  }
  return DL_OK;
}

void MemoryNodeVariable::setupPublish(Subscriptions::iterator entry) {
  ISubscription* subscriber = entry->first;
  auto* provider = dynamic_cast<SubscriptionMsgProvider*>(subscriber);
  entry->second.timer = std::make_unique<TimeoutCyclic>([this, provider] { publish(provider); });
  COMMON_TRACE_WARNING(::comm::datalayer::trace::OWNERTRACE, "RT sub: add th %p",
                       static_cast<void*>(entry->second.timer.get()));
  const SubscriptionProperties* properties = provider != nullptr ? provider->getProperties() : nullptr;
  entry->second.timer->setTimeout(properties != nullptr ? properties->publishInterval() : 1000);
  entry->second.timer->setActive(true);
  provider->getTimeoutHandler()->addTimeout(entry->second.timer.get());
}

TimeoutHandler* MemoryNodeVariable::handlerOf(ISubscription* subscriber) {
  const auto* provider = dynamic_cast<SubscriptionMsgProvider*>(subscriber);
  return provider != nullptr ? provider->getTimeoutHandler() : nullptr;
}

void MemoryNodeVariable::checkEraseSubscription(Subscriptions::iterator entry) {
  if (!entry->second.addresses.empty()) return;
  if (entry->second.timer) {
    COMMON_TRACE_WARNING(::comm::datalayer::trace::OWNERTRACE, "RT sub: rem th %p",
                         static_cast<void*>(entry->second.timer.get()));
    if (TimeoutHandler* handler = handlerOf(entry->first); handler != nullptr) {
      handler->removeTimeout(entry->second.timer.get());
    }
    entry->second.timer->setActive(false);
    // The timer may be the one whose callback runs now.
    m_retiredTimers.push_back(std::move(entry->second.timer));
  }
  m_subscriptions.erase(entry);
}

void MemoryNodeVariable::releaseTimers(const Timeout* running) {
  for (auto it = m_retiredTimers.begin(); it != m_retiredTimers.end();) {
    if (it->get() == running) {
      ++it;
    } else {
      it = m_retiredTimers.erase(it);
    }
  }
}

void MemoryNodeVariable::publish(SubscriptionMsgProvider* subscriber) {
  auto entry = m_subscriptions.find(static_cast<ISubscription*>(subscriber));
  if (entry == m_subscriptions.end()) return;
  const Timeout* running = entry->second.timer.get();
  releaseTimers(running);
  std::vector<NotifyItem> values;
  std::vector<NotifyItem> errors;
  auto& addresses = entry->second.addresses;
  for (auto it = addresses.begin(); it != addresses.end();) {
    if (static_cast<int32_t>(it->second->m_value->publish(it->first, values)) < 0) {
      errors.push_back(notifyItem(it->first, Util::getTimestamp()));
      listlockfree::markRemoved(it->second);
      it = addresses.erase(it);
    } else {
      ++it;
    }
  }
  // Both calls also for an empty list: the subscriber sends nothing then.
  subscriber->publish(DL_RT_WRONGREVISON, errors);
  subscriber->publish(DL_OK, values);
  checkEraseSubscription(entry);
  m_list.collectGarbage();
}

}  // namespace comm::datalayer
