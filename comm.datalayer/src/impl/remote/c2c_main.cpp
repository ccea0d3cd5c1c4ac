#include "c2c_main.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <map>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "credential_vault.h"
#include "forward_manager.h"
#include "remote_config_generated.h"
#include "remote_provider_node.h"
#include "remote_util.h"
#include "reverse_connection_provider.h"
#include "trace.h"

#define C2C_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)

namespace comm::datalayer::remote {

namespace {

constexpr const char* kFile = "datalayer/remotes/remote_config.json";
constexpr const char* kEntry = "datalayer/remotes/remote_config";
constexpr const char* kTypeName = "comm/datalayer/remote_config.bfbs";
constexpr const char* kReverseBase = "datalayer/reverse-connections";

std::string keyPathOf(DatalayerSystem* system) {
  const auto& configured = systemOptionsOf(*system).credentialKeyFile;
  if (configured) return *configured;
  return system->getBrokerBindNode(BindNode::BASE_PATH) + "/.datalayer/forwarding/credentials.key";
}

}  // namespace

C2CMain::C2CMain(DatalayerSystem* system) : m_system(system) {
  start(system);
  if (IFlatbufferJson* json = system->jsonConverter()) json->getType(IFlatbufferJson::SCHEMA_REMOTE_CONFIG, &m_type);
}

C2CMain::~C2CMain() { stop(); }

void C2CMain::start(DatalayerSystem* system) {
  m_system = system;
  m_vault = std::make_unique<CredentialVault>(keyPathOf(system));
  m_manager = new ForwardManager(system->factory());
  m_manager->setLimit(systemOptionsOf(*system).forwardMaxCount);
  m_node = new RemoteProviderNode(m_basePath, m_manager);
  m_provider = system->factory()->createProvider2("intern");
  const std::string base(m_basePath);
  m_provider->registerNode(base, m_node);
  m_provider->registerNode(base + "/*", m_node);
  m_provider->registerSubscriptionNode(base + "/*/**", m_node);
  // A listed name's own addresses: the broker then refuses them to a peer's
  // reverse connection of the same name, which would hide the forward.
  m_manager->setRegistrar([provider = m_provider, node = m_node, base](const std::string& name, bool listed) {
    const std::string address = base + "/" + name;
    if (listed) {
      provider->registerNode(address, node);
      provider->registerSubscriptionNode(address + "/**", node);
    } else {
      provider->unregisterNode(address);
      provider->unregisterSubscriptionNode(address + "/**");
    }
  });
  m_manager->setRequesterSource([provider = m_provider] { return Requester::current(provider); });
  m_ownPorts = [system] {
    std::vector<uint32_t> ports;
    for (BindNode node : {BindNode::TCP_FRONTEND, BindNode::TCP_BACKEND}) {
      if (const uint32_t port = portOf(system->getBrokerBindNode(node)); port != 0) ports.push_back(port);
    }
    return ports;
  };
  m_manager->setOwnPorts(m_ownPorts);
  IDataLayerFactory2* factory = system->factory();
  m_manager->setHeldElsewhere([factory, base](const std::string& name) {
    IClient* client = factory->createClient2("intern");
    Variant nodes;
    if (client == nullptr || static_cast<int32_t>(client->readSync("datalayer/nodes", &nodes, "")) < 0 ||
        nodes.getType() != VariantType::ARRAY_STRING) {
      // Not known: the forward is made.
      return false;
    }
    const std::string address = base + "/" + name;
    const char* const* names = nodes.getStringTable();
    for (size_t i = 0; names != nullptr && i < nodes.getCount(); ++i) {
      if (names[i] != nullptr && (address == names[i] || address + "/**" == names[i])) return true;
    }
    return false;
  });
}

void C2CMain::setRightsCheck(RightsCheck check) {
  m_rights = check;
  if (m_manager != nullptr) m_manager->setRightsCheck(std::move(check));
}

void C2CMain::stop() {
  if (m_manager != nullptr) m_manager->setHeldElsewhere(nullptr);
  if (m_provider != nullptr) {
    const std::string base(m_basePath);
    m_provider->unregisterNode(base);
    m_provider->unregisterNode(base + "/*");
    m_provider->unregisterSubscriptionNode(base + "/*/**");
  }
  if (m_manager != nullptr) m_manager->removeAll();
  delete m_manager;
  m_manager = nullptr;
  delete m_node;
  m_node = nullptr;
  std::shared_ptr<ReverseConnectionProvider> reverse;
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    reverse.swap(m_reverse);
  }
}

std::shared_ptr<ReverseConnectionProvider> C2CMain::getReverseConnectionProvider() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_reverse;
}

void C2CMain::loadConfig(const Variant& param) {
  PersistenceHelper* persistence = m_system->persistenceHelper();
  if (persistence == nullptr || !persistence->fileExists(kFile)) return;
  Variant data;
  Variant type;
  if (static_cast<int32_t>(persistence->load2(param, kEntry, data, type)) < 0) return;
  if (isTable<RemoteConfig>(&data)) {
    RemoteConfigT config;
    flatbuffers::GetRoot<RemoteConfig>(data.getData())->UnPackTo(&config);
    OPENSSL_cleanse(data.getData(), data.getSize());
    RemoteConfigT clear;
    std::vector<ConfigItemT> kept;
    // The stored form of each restored item, for those the list has no
    // room for.
    std::map<std::string, std::string> stored;
    for (std::unique_ptr<ConfigItemT>& item : config.remotes) {
      if (!item) continue;
      auto restored = std::make_unique<ConfigItemT>();
      restored->name = item->name;
      if (static_cast<int32_t>(m_vault->restore(item->address, restored->address)) < 0) {
        C2C_TRACE_ERROR("C2CMain: the credentials of remote '%s' cannot be restored; it is kept as stored",
                        item->name.c_str());
        kept.push_back(*item);
      } else {
        stored[item->name] = item->address;
        clear.remotes.push_back(std::move(restored));
      }
      OPENSSL_cleanse(item->address.data(), item->address.size());
    }
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(RemoteConfig::Pack(builder, &clear));
    Variant value;
    value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
    m_manager->createForwards(&value);
    // An item that is neither connecting nor listed now found the list at
    // its bound. Connecting ones first: a task that ends meanwhile is then
    // seen in the one or the other.
    std::vector<std::string> present;
    for (auto& [name, address] : m_manager->loadingItems()) {
      present.push_back(name);
      OPENSSL_cleanse(address.data(), address.size());
    }
    if (std::unique_ptr<std::vector<std::string>> names{m_manager->getForwardNames()}) {
      present.insert(present.end(), names->begin(), names->end());
    }
    std::vector<std::string> overBound;
    for (const auto& restored : clear.remotes) {
      if (std::find(present.begin(), present.end(), restored->name) == present.end() &&
          std::find(overBound.begin(), overBound.end(), restored->name) == overBound.end()) {
        overBound.push_back(restored->name);
      }
    }
    for (const std::string& name : overBound) {
      // Never lost by the next save: kept as stored, like an item whose
      // credentials cannot be restored.
      C2C_TRACE_ERROR("C2CMain: remote '%s' is not made, the list is full; it is kept as stored", name.c_str());
      ConfigItemT item;
      item.name = name;
      const auto found = std::find_if(clear.remotes.begin(), clear.remotes.end(),
                                      [&](const auto& restored) { return restored->name == name; });
      // An address stored in the clear is written protected from now on.
      if (found == clear.remotes.end() || static_cast<int32_t>(m_vault->protect((*found)->address, item.address)) < 0) {
        item.address = stored[name];
      }
      kept.push_back(std::move(item));
    }
    OPENSSL_cleanse(builder.GetBufferPointer(), builder.GetSize());
    for (auto& item : clear.remotes) OPENSSL_cleanse(item->address.data(), item->address.size());
    for (auto& [name, address] : stored) OPENSSL_cleanse(address.data(), address.size());
    {
      std::lock_guard<std::mutex> lock(m_stateMutex);
      m_kept.swap(kept);
    }
  } else {
    // Not a RemoteConfig: no forward; the manager refuses it as well.
    m_manager->createForwards(&data);
  }
  if (const auto reverse = getReverseConnectionProvider()) reverse->loadConfig(param, persistence);
}

DlResult C2CMain::saveConfig() {
  DlResult result = DL_OK;
  PersistenceHelper* persistence = m_system->persistenceHelper();
  if (persistence != nullptr) {
    std::vector<std::pair<std::string, std::string>> loading;
    m_manager->getForward("", false, [&](DlResult, const Variant* value) {
      if (value == nullptr || !isTable<RemoteConfig>(value)) return;
      RemoteConfigT config;
      flatbuffers::GetRoot<RemoteConfig>(value->getData())->UnPackTo(&config);
      RemoteConfigT stored;
      // A load's forwards may still be connecting: written as well, or a
      // save right after the load (as datalayer/admin/cfg/load does) drops
      // them from the file. Taken under the listing's lock: a forward listed
      // or removed meanwhile is neither written twice nor brought back.
      loading = m_manager->loadingItems();
      for (auto& [name, address] : loading) {
        const bool listed = std::any_of(config.remotes.begin(), config.remotes.end(),
                                        [&](const auto& item) { return item->name == name; });
        if (listed) continue;
        config.remotes.push_back(std::make_unique<ConfigItemT>());
        config.remotes.back()->name = name;
        config.remotes.back()->address.swap(address);
      }
      for (const std::unique_ptr<ConfigItemT>& item : config.remotes) {
        auto out = std::make_unique<ConfigItemT>();
        out->name = item->name;
        const DlResult sealed = m_vault->protect(item->address, out->address);
        OPENSSL_cleanse(item->address.data(), item->address.size());
        if (static_cast<int32_t>(sealed) < 0) {
          // Never in the clear: the file keeps its last content.
          C2C_TRACE_ERROR("C2CMain: credentials cannot be protected (key '%s'); '%s' is not saved",
                          m_vault->keyPath().c_str(), kFile);
          result = sealed;
          return;
        }
        stored.remotes.push_back(std::move(out));
      }
      std::vector<ConfigItemT> keptNow;
      {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        keptNow = m_kept;
      }
      // A kept name that a forward now has, listed or connecting, is
      // written once, with the forward's address.
      const size_t written = stored.remotes.size();
      for (const ConfigItemT& kept : keptNow) {
        const bool taken = std::any_of(stored.remotes.begin(), stored.remotes.begin() + written,
                                       [&](const auto& item) { return item->name == kept.name; });
        if (!taken) stored.remotes.push_back(std::make_unique<ConfigItemT>(kept));
      }
      std::sort(stored.remotes.begin(), stored.remotes.end(),
                [](const auto& a, const auto& b) { return a->name < b->name; });
      // Built by hand: an empty list is still written as an empty array.
      flatbuffers::FlatBufferBuilder builder(1024);
      std::vector<flatbuffers::Offset<ConfigItem>> items;
      for (const auto& item : stored.remotes) items.push_back(ConfigItem::Pack(builder, item.get()));
      builder.Finish(CreateRemoteConfig(builder, builder.CreateVector(items)));
      Variant out;
      out.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
      result = persistence->saveIn({}, out, m_type, kTypeName, kFile, FileAccess::Private);
    });
    for (auto& [name, address] : loading) OPENSSL_cleanse(address.data(), address.size());
  }
  if (const auto reverse = getReverseConnectionProvider()) {
    const DlResult reverseSaved = reverse->saveConfig(m_system);
    if (static_cast<int32_t>(result) >= 0) result = reverseSaved;
  }
  return result;
}

void C2CMain::enableReverseConnections(bool enable) {
  std::shared_ptr<ReverseConnectionProvider> reverse;
  if (!enable) {
    // Goes outside the lock, once no save is inside it.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    reverse.swap(m_reverse);
    return;
  }
  if (getReverseConnectionProvider() != nullptr) return;
  reverse = std::make_shared<ReverseConnectionProvider>(m_system->factory(), kReverseBase);
  reverse->setVault(m_vault.get());
  reverse->setLimit(systemOptionsOf(*m_system).reverseConnectionMaxCount);
  reverse->setAccess(m_rights, m_ownPorts);
  reverse->loadConfig(Variant(), m_system->persistenceHelper());
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (m_reverse == nullptr) m_reverse = std::move(reverse);
}

}  // namespace comm::datalayer::remote
