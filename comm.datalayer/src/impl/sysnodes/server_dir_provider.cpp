/*
 * Serves the broker's per-provider statistics read-only from a ServerDirectory. A read of the list
 * node returns all entries, a read below it the one named by the last part of the address, and a
 * browse lists the names.
 */
#include "server_dir_provider.h"

#include "server_directory.h"
#include "sysnode_util.h"

namespace comm::datalayer {

namespace {
constexpr const char* kAddress = "datalayer/statistics/broker/provider";
}  // namespace

ServerDirProvider::ServerDirProvider(IProvider* provider, ServerDirectory* directory)
    : ProviderNodeBase(provider, kAddress), m_directory(directory) {
  // The base class is given only the list address; the nodes below it are registered here and
  // unregistered in the destructor.
  if (m_provider != nullptr) m_provider->registerNode(m_address + "/*", this);
}

ServerDirProvider::~ServerDirProvider() {
  if (m_provider != nullptr) m_provider->unregisterNode(m_address + "/*");
}

void ServerDirProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (m_directory == nullptr) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (address == m_address) {
    const Variant all = m_directory->getStatAllServers();
    callback(DL_OK, &all);
    return;
  }
  // Texts that are not whole hex pairs name no provider.
  const Variant one = m_directory->getStatOfServer(sysnodes::childOf(address, m_address));
  // Anything but a FlatBuffer means the directory has no statistics for that name.
  if (one.getType() != VariantType::FLATBUFFERS) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  callback(DL_OK, &one);
}

void ServerDirProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  // Single entries have no children to list.
  if (address != m_address || m_directory == nullptr) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  Variant names;
  names.setValue(m_directory->getIdentities());
  callback(DL_OK, &names);
}

}  // namespace comm::datalayer
