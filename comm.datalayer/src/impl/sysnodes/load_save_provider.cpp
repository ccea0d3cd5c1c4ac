/*
 * Serves two nodes that load or save the configuration when a PersistenceParam is created there.
 * onCreate checks the input first, then the folder, then the requester's rights, and touches the
 * configuration only after that. Refusals and failures after the input checks carry a diagnosis
 * with a readable reason.
 */
#include "load_save_provider.h"

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/safe_folders.h"
#include "persistence_param_generated.h"
#include "sysnode_util.h"

namespace comm::datalayer {

namespace {

constexpr uint32_t kDiagnosisCode = 0x080F0600u;

// The persistence's account of the last refusal on this thread.
std::string lastErrorText(const PersistenceHelper& helper, const std::string& otherwise) {
  // Falls back to the caller's text when the helper has no detail, so that a diagnosis does not
  // end without a reason.
  PersistenceDetailDiag detail;
  helper.getLastError(detail);
  return detail.detail.empty() ? otherwise : detail.detail;
}

// The length is compared first, as the subtraction is unsigned: a text of 2 characters minus an
// end of 5 would wrap to a huge position.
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
  // The address picks the operation and the phase must agree with it: "save" created at the load
  // node matches neither branch below and is confirmed without doing anything.
  const bool load = endsWith(address, "/load");
  if (!load && !endsWith(address, "/save")) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  // Only a load reads the folder the request names; a save writes into the
  // active configuration, and every other phase does nothing. A folder that
  // leaves the shared data folder is refused before anything is loaded.
  const bool loads = load && phase == "load";
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  // Without a path in the request there is no folder to confine, and the two folder checks are
  // skipped.
  if (loads && helper != nullptr && param->configurationPath() != nullptr &&
      !param->configurationPath()->str().empty()) {
    std::string folder;
    const DlResult confined = helper->getAbsolutePath(*data, "datalayer", folder);
    if (static_cast<int32_t>(confined) < 0) {
      const Variant error = sysnodes::diagnosis(
          kDiagnosisCode, "configuration path '" + param->configurationPath()->str() + "' is not allowed: " +
                              lastErrorText(*helper, "it leaves the configuration folders"));
      callback(confined, &error);
      return;
    }
    // Files behind links would not be read, and the load would still seem
    // done.
    if (const std::string link = firstLinkBelow(folder); !link.empty()) {
      const Variant error = sysnodes::diagnosis(kDiagnosisCode, "configuration path '" +
                                                                    param->configurationPath()->str() +
                                                                    "' is not allowed: '" + link + "' is a link");
      callback(DL_INVALID_VALUE, &error);
      return;
    }
  }
  // This has to come before loadConfig, since a refusal must leave the configuration unchanged.
  if (loads && m_system != nullptr) {
    Variant error;
    if (!m_system->mayLoad(m_provider, *data, error)) {
      callback(DL_SEC_UNAUTHORIZED, &error);
      return;
    }
  }
  // Stays DL_OK for a phase that is ignored, so such a request is answered as successful.
  DlResult result = DL_OK;
  std::string reason;
  if (loads && m_system != nullptr) {
    // The folder it names is resolved by the persistence helper alone.
    m_system->loadConfig(*data);
    // The loaded configuration is saved at once, which brings it into the active configuration.
    // The status answered for a load is that of this save.
    result = m_system->saveConfig(&reason);
  } else if (!load && phase == "save" && m_system != nullptr) {
    result = m_system->saveConfig(&reason);
  }
  // Only saveConfig can set a negative result here, and the reason it filled in completes the
  // diagnosis.
  if (static_cast<int32_t>(result) < 0) {
    const Variant error = sysnodes::diagnosis(kDiagnosisCode, "saving the configuration failed: " + reason);
    callback(result, &error);
    return;
  }
  callback(DL_OK, nullptr);
}

}  // namespace comm::datalayer
