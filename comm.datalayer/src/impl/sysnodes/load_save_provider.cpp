#include "load_save_provider.h"

#include "comm/datalayer/datalayer_system.h"
#include "persistence_param_generated.h"
#include "sysnode_util.h"

namespace comm::datalayer {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

LoadSaveProvider::LoadSaveProvider(IProvider* provider, DatalayerSystem* system)
    : m_provider(provider), m_system(system), m_base(kBase) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_base + "/load", this);
    m_provider->registerNode(m_base + "/save", this);
  }
}

LoadSaveProvider::~LoadSaveProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_base + "/load");
    m_provider->unregisterNode(m_base + "/save");
  }
}

void LoadSaveProvider::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || data->getType() == VariantType::UNKNOWN) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  if (!sysnodes::isTable<PersistenceParam>(data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const PersistenceParam* param = flatbuffers::GetRoot<PersistenceParam>(data->getData());
  if (param->phase() == nullptr) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  const std::string phase = param->phase()->str();
  if (endsWith(address, "/load")) {
    // The folder it names is resolved by the persistence helper alone.
    if (phase == "load" && m_system != nullptr) {
      m_system->loadConfig(*data);
      m_system->saveConfig();
    }
    callback(DL_OK, nullptr);
    return;
  }
  if (endsWith(address, "/save")) {
    if (phase == "save" && m_system != nullptr) m_system->saveConfig();
    callback(DL_OK, nullptr);
    return;
  }
  callback(DL_UNSUPPORTED, nullptr);
}

}  // namespace comm::datalayer
