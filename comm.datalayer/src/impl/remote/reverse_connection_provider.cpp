#include "reverse_connection_provider.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cassert>
#include <set>
#include <chrono>
#include <mutex>
#include <system_error>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "credential_vault.h"
#include "remote_util.h"
#include "trace.h"
#include "uri.h"

#define REVERSE_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)

namespace comm::datalayer::remote {

namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

constexpr const char* kFile = "datalayer/reverse-connections/reverse-connections.json";
constexpr const char* kEntry = "datalayer/reverse-connections/reverse-connections";
constexpr const char* kTypeName = "comm/datalayer/reverse_connections.bfbs";
constexpr const char* kForwardBase = "devices/remotes";

// Empty fields are refused, and so is a name that is no single address
// segment: the remote's requests below it would map onto other local
// addresses. An id with a slash is taken; only its own node is not served.
DlResult checkRecord(const ReverseConnectionT& record) {
  if (record.connectionId.empty() || !isSegmentName(record.name)) return DL_INVALID_VALUE;
  if (record.connectionAddress.size() > sizeof(uri::buffer) - 1) return DL_INVALID_VALUE;
  return DL_OK;
}

}  // namespace

ReverseConnectionProvider::ReverseConnectionProvider(IDataLayerFactory2* factory, const std::string& basePath)
    : m_provider(factory != nullptr ? factory->createProvider2("intern") : nullptr),
      m_factory(factory),
      m_basePath(basePath) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_basePath, this);
    m_provider->registerNode(m_basePath + "/*", this);
  }
}

ReverseConnectionProvider::~ReverseConnectionProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_basePath);
    m_provider->unregisterNode(m_basePath + "/*");
  }
  clearAllConnections();
}

std::string ReverseConnectionProvider::connectionIdOf(const std::string& address) const {
  if (address.size() <= m_basePath.size() + 1) return std::string();
  return address.substr(m_basePath.size() + 1);
}

void ReverseConnectionProvider::reapRejected() {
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
  for (Starting& starting : rejected) starting.forward->waitConnectTask();
}

void ReverseConnectionProvider::onCreate(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  if (address != m_basePath) return callback(DL_UNSUPPORTED, nullptr);
  if (!isTable<ReverseConnection>(data)) return callback(DL_TYPE_MISMATCH, nullptr);
  auto record = std::make_unique<ReverseConnectionT>();
  flatbuffers::GetRoot<ReverseConnection>(data->getData())->UnPackTo(record.get());
  if (static_cast<int32_t>(checkRecord(*record)) < 0) return callback(DL_INVALID_VALUE, nullptr);
  reapRejected();
  Lock lock(m_lock);
  if (m_connections.count(record->connectionId) != 0) return callback(DL_ALREADY_EXISTS, nullptr);
  // The caller learns it from the code; a load traces what it kept.
  if (countLocked() >= m_limit) return callback(DL_TOO_MANY_OPERATIONS, nullptr);
  createReverse(std::move(record), callback);
}

size_t ReverseConnectionProvider::countLocked() const {
  size_t count = m_connections.size();
  for (const Starting& starting : m_starting) count += starting.rejected ? 0 : 1;
  return count;
}

void ReverseConnectionProvider::setAccess(RightsCheck rights, OwnPorts ownPorts) {
  Lock lock(m_lock);
  m_rights = std::move(rights);
  m_ownPorts = std::move(ownPorts);
}

bool ReverseConnectionProvider::reachesHost(const std::string& address) const {
  OwnPorts ownPorts;
  {
    Lock lock(m_lock);
    ownPorts = m_ownPorts;
  }
  return reachesThisHost(address, ownPorts ? ownPorts() : std::vector<uint32_t>());
}

void ReverseConnectionProvider::createReverse(std::unique_ptr<ReverseConnectionT> record,
                                              const ResponseCallback& callback) {
  if (!record) return callback(DL_INVALID_VALUE, nullptr);
  Requester creator = Requester::current(m_provider);
  auto forward = std::make_shared<C2CForward>(record->name, record->connectionAddress, kForwardBase, true);
  {
    Lock lock(m_lock);
    forward->setAccess(std::move(creator), m_rights);
  }
  C2CForward* raw = forward.get();
  std::shared_ptr<ReverseConnectionT> owned(record.release());
  // Held until the future is stored: the task enters the connection only
  // under this lock.
  std::unique_lock<InheritRecursiveMutex> lock(m_lock);
  m_starting.push_back({forward, false});
  try {
    // The task runs once: it takes the record over.
    raw->setConnectTask(launchConnectTask([this, raw, owned, callback] {
      addReverse(raw, std::make_unique<ReverseConnectionT>(std::move(*owned)), callback);
    }));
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

void ReverseConnectionProvider::addReverse(C2CForward* forward, std::unique_ptr<ReverseConnectionT> owned,
                                           const ResponseCallback& callback) {
  assert(owned);
  const ReverseConnectionT& record = *owned;
  // Here, not in the request: a host name may take a look-up.
  forward->setReachesHost(reachesHost(forward->getAddress()));
  // A limited peer shows this host to nobody: neither to this host itself
  // nor to a remote it names by other means than TCP.
  const bool refused = forward->creator().limited() && forward->reachesHost();
  // The connection is entered without waiting for the remote: one that
  // cannot be reached is entered too.
  if (!refused) forward->createClient(m_factory);
  Lock lock(m_lock);
  auto it = m_starting.begin();
  while (it != m_starting.end() && it->forward.get() != forward) ++it;
  if (it == m_starting.end()) {
    // Taken away by clearAllConnections, which waits for this task.
    return callback(DL_CREATION_FAILED, nullptr);
  }
  if (refused) {
    it->rejected = true;
    return callback(DL_SEC_UNAUTHORIZED, nullptr);
  }
  if (m_connections.count(record.connectionId) != 0) {
    it->rejected = true;
    return callback(DL_ALREADY_EXISTS, nullptr);
  }
  m_connections[record.connectionId] =
      ReverseConnectT{it->forward, record.connectionId, record.connectionAddress, record.name};
  m_starting.erase(it);
  callback(DL_OK, nullptr);
}

void ReverseConnectionProvider::onWrite(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  if (address == m_basePath) return callback(DL_UNSUPPORTED, nullptr);
  const std::string id = connectionIdOf(address);
  Lock lock(m_lock);
  const auto found = m_connections.find(id);
  if (found == m_connections.end()) return callback(DL_INVALID_ADDRESS, nullptr);
  if (!isTable<ReverseConnection>(data)) return callback(DL_TYPE_MISMATCH, nullptr);
  auto record = std::make_unique<ReverseConnectionT>();
  flatbuffers::GetRoot<ReverseConnection>(data->getData())->UnPackTo(record.get());
  // Refusals before the old connection goes: a refused write keeps it.
  if (static_cast<int32_t>(checkRecord(*record)) < 0) return callback(DL_INVALID_VALUE, nullptr);
  if (record->connectionId != id) {
    if (m_connections.count(record->connectionId) != 0) return callback(DL_ALREADY_EXISTS, nullptr);
  }
  // The old connection is closed before the new one is made.
  std::shared_ptr<C2CForward> old = std::move(found->second.forward);
  m_connections.erase(found);
  old.reset();
  createReverse(std::move(record), callback);
}

void ReverseConnectionProvider::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (address == m_basePath) return callback(DL_UNSUPPORTED, nullptr);
  Lock lock(m_lock);
  const auto found = m_connections.find(connectionIdOf(address));
  if (found == m_connections.end()) return callback(DL_INVALID_ADDRESS, nullptr);
  std::shared_ptr<C2CForward> old = std::move(found->second.forward);
  m_connections.erase(found);
  old.reset();
  callback(DL_OK, nullptr);
}

void ReverseConnectionProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (address == m_basePath) {
    const Variant all = getConnections(true);
    return callback(DL_OK, &all);
  }
  Lock lock(m_lock);
  const auto found = m_connections.find(connectionIdOf(address));
  if (found == m_connections.end()) return callback(DL_INVALID_ADDRESS, nullptr);
  flatbuffers::FlatBufferBuilder builder(512);
  builder.Finish(CreateReverseConnection(builder, builder.CreateString(found->second.connectionId),
                                         builder.CreateString(renderAddress(found->second.connectionAddress, true)),
                                         builder.CreateString(found->second.name)));
  Variant value;
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void ReverseConnectionProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address != m_basePath) return callback(DL_UNSUPPORTED, nullptr);
  Lock lock(m_lock);
  std::vector<std::string> ids;
  for (const auto& [id, connection] : m_connections) ids.push_back(id);
  Variant value;
  value.setValue(ids);
  callback(DL_OK, &value);
}

Variant ReverseConnectionProvider::getConnections(bool mask) {
  Lock lock(m_lock);
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<ReverseConnection>> items;
  for (const auto& [id, connection] : m_connections) {
    items.push_back(CreateReverseConnection(builder, builder.CreateString(id),
                                            builder.CreateString(renderAddress(connection.connectionAddress, mask)),
                                            builder.CreateString(connection.name)));
  }
  builder.Finish(CreateReverseConnections(builder, builder.CreateVectorOfSortedTables(&items)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  if (!mask) OPENSSL_cleanse(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

DlResult ReverseConnectionProvider::saveConfig(DatalayerSystem* system) {
  if (system == nullptr || system->persistenceHelper() == nullptr || system->jsonConverter() == nullptr) return DL_OK;
  ReverseConnectionsT all;
  {
    Variant clear = getConnections(false);
    flatbuffers::GetRoot<ReverseConnections>(clear.getData())->UnPackTo(&all);
    OPENSSL_cleanse(clear.getData(), clear.getSize());
  }
  // A connection a limited peer made carries that peer's rights, which the
  // file cannot hold: loaded again it would carry the host's. It lives
  // until the next load.
  std::set<std::string> unsaved;
  {
    Lock lock(m_lock);
    for (const auto& [id, connection] : m_connections) {
      if (connection.forward && connection.forward->creator().limited()) unsaved.insert(id);
    }
  }
  ReverseConnectionsT stored;
  bool protectedAll = m_vault != nullptr;
  for (const std::unique_ptr<ReverseConnectionT>& item : all.reverse_connections) {
    if (unsaved.count(item->connectionId) != 0) {
      REVERSE_TRACE_ERROR("ReverseConnectionProvider: connection '%s' was made with a peer's token and is not saved",
                          item->connectionId.c_str());
      OPENSSL_cleanse(item->connectionAddress.data(), item->connectionAddress.size());
      continue;
    }
    auto out = std::make_unique<ReverseConnectionT>(*item);
    if (protectedAll && static_cast<int32_t>(m_vault->protect(item->connectionAddress, out->connectionAddress)) < 0) {
      protectedAll = false;
    }
    OPENSSL_cleanse(item->connectionAddress.data(), item->connectionAddress.size());
    stored.reverse_connections.push_back(std::move(out));
  }
  if (!protectedAll) {
    // Written in the clear never: the file keeps its last content.
    REVERSE_TRACE_ERROR("ReverseConnectionProvider: credentials cannot be protected; '%s' is not saved", kFile);
    return DL_FAILED;
  }
  {
    Lock lock(m_lock);
    for (const ReverseConnectionT& kept : m_kept) {
      if (m_connections.count(kept.connectionId) != 0 && unsaved.count(kept.connectionId) == 0) continue;
      stored.reverse_connections.push_back(std::make_unique<ReverseConnectionT>(kept));
    }
  }
  std::sort(stored.reverse_connections.begin(), stored.reverse_connections.end(),
            [](const auto& a, const auto& b) { return a->connectionId < b->connectionId; });
  // Built by hand: an empty table is still written as an empty array.
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<ReverseConnection>> items;
  for (const auto& item : stored.reverse_connections) items.push_back(ReverseConnection::Pack(builder, item.get()));
  builder.Finish(CreateReverseConnections(builder, builder.CreateVector(items)));
  Variant value;
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  Variant type;
  if (const DlResult typed = system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS, &type);
      static_cast<int32_t>(typed) < 0) {
    return typed;
  }
  return system->persistenceHelper()->saveIn({}, value, type, kTypeName, kFile, FileAccess::Private);
}

void ReverseConnectionProvider::loadConfig(const Variant& param, PersistenceHelper* persistence) {
  clearAllConnections();
  {
    Lock lock(m_lock);
    m_kept.clear();
  }
  if (persistence == nullptr) return;
  Variant data;
  Variant type;
  if (static_cast<int32_t>(persistence->load2(param, kEntry, data, type)) < 0 || !isTable<ReverseConnections>(&data)) return;
  ReverseConnectionsT file;
  flatbuffers::GetRoot<ReverseConnections>(data.getData())->UnPackTo(&file);
  OPENSSL_cleanse(data.getData(), data.getSize());
  std::vector<std::shared_ptr<C2CForward>> replaced;
  {
    Lock lock(m_lock);
    for (const std::unique_ptr<ReverseConnectionT>& record : file.reverse_connections) {
      if (!record) continue;
      std::string clear;
      if (m_vault == nullptr || static_cast<int32_t>(m_vault->restore(record->connectionAddress, clear)) < 0) {
        REVERSE_TRACE_ERROR("ReverseConnectionProvider: the credentials of connection '%s' cannot be restored",
                            record->connectionId.c_str());
        m_kept.push_back(*record);
        continue;
      }
      const auto found = m_connections.find(record->connectionId);
      if (found != m_connections.end()) {
        replaced.push_back(std::move(found->second.forward));
        m_connections.erase(found);
      }
      if (countLocked() >= m_limit) {
        REVERSE_TRACE_ERROR("ReverseConnectionProvider: connection '%s' not loaded, %zu connections is the most",
                            record->connectionId.c_str(), m_limit);
        OPENSSL_cleanse(clear.data(), clear.size());
        m_kept.push_back(*record);
        continue;
      }
      auto forward = std::make_shared<C2CForward>(record->name, clear, kForwardBase, true);
      forward->setAccess(Requester(), m_rights);
      forward->setReachesHost(reachesHost(clear));
      forward->createClient(m_factory);
      m_connections[record->connectionId] = ReverseConnectT{forward, record->connectionId, clear, record->name};
      OPENSSL_cleanse(clear.data(), clear.size());
    }
  }
  for (auto& item : file.reverse_connections) {
    if (item) OPENSSL_cleanse(item->connectionAddress.data(), item->connectionAddress.size());
  }
}

void ReverseConnectionProvider::clearAllConnections() {
  std::map<std::string, ReverseConnectT> connections;
  std::list<Starting> starting;
  {
    Lock lock(m_lock);
    connections.swap(m_connections);
    starting.swap(m_starting);
  }
  for (Starting& entry : starting) entry.forward->waitConnectTask();
}

}  // namespace comm::datalayer::remote
