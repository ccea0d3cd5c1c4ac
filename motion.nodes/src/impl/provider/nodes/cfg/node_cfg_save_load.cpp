#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"

#include <pthread.h>

#include <cstring>
#include <memory>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/debug_trace.h"
#include "motion/core/diag_collector.h"
#include "motion/core/provider_new/backup_restore_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "persistence_param_generated.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {
constexpr std::uint32_t DETAIL_LOAD_DIAG = 0x0C560222;
constexpr std::uint32_t DETAIL_SAVE_DETAIL = 0x0C560223;
constexpr std::uint32_t DETAIL_TAO_DIAG = 0x0C560224;
constexpr std::uint32_t DETAIL_NOT_INITIALIZED = 0x0C560229;
constexpr std::uint32_t DETAIL_TAO_LOAD = 0x0C56022B;
constexpr std::uint32_t MAIN_TAO = 0x080F0E00;
constexpr MotionResult NOT_FULLY_INITIALIZED = 0xF0600018;
constexpr char PERSISTENCE_PARAM_TYPE[] = "types/datalayer/persistence_param";
constexpr char STRING_TYPE[] = "types/datalayer/string";
constexpr char DEFAULT_LOAD_TEXT[] = "BackupRestore error while load motion configuration";

bool isFailure(MotionResult result) { return (result & 0x80000000u) != 0; }

void answerString(const NodeBase::ResponseCallback& callback, const char* text) {
  dl::Variant value;
  value.setValue(text);
  callback(dl::DL_OK, &value);
}

void answerTimeout(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TIMEOUT, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                      "another save or load of the motion configuration is still running");
}

void answerTooMany(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TOO_MANY_OPERATIONS, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                      "too many save and load operations waiting");
}

void answerNoManager(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                      "BackupRestoreMgr not exist");
}

void answerNoParam(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                      "no valid persistence parameter given");
}

// The load answer: the single diagnosis's text or the default, with all
// collected diagnoses.
void answerLoadDiagnoses(const NodeBase::ResponseCallback& callback, dl::DlResult result, std::uint32_t main,
                         std::uint32_t detail, const IDiagCollector& collector) {
  const auto& all = collector.getAllDiag();
  const std::string text = all.size() == 1 ? all.front().text : std::string(DEFAULT_LOAD_TEXT);
  ProviderHelper::sendDlErrorResponse(callback, result, main, detail, collector, "%s", text.c_str());
}

void setThreadName(const char* name) { pthread_setname_np(pthread_self(), name); }

void objectOfAddress(const std::string& address, std::string& name, ObjectType& type, std::string& prefix) {
  const auto slash = address.rfind('/');
  prefix = slash == std::string::npos ? address : address.substr(0, slash);
  ProviderHelper::getObjectName(address, name);
  ProviderHelper::getObjectType(address, type);
}

// Runs `call` under the save/load lock; false when the lock did not come.
template <typename Fn>
bool underLock(Fn&& call) {
  auto& mutex = SaveLoadLock::mutex();
  if (!mutex.tryLockFor(SaveLoadLock::getWait())) {
    return false;
  }
  call();
  mutex.unlock();
  return true;
}


// A present, verifiable PersistenceParam table.
bool isPersistenceParam(const dl::Variant* data) {
  if (data == nullptr || data->getType() != dl::VariantType::FLATBUFFERS || data->getData() == nullptr ||
      data->getSize() == 0) {
    return false;
  }
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data->getData()), data->getSize(), 64, 1000000);
  return verifier.VerifyBuffer<dl::PersistenceParam>(nullptr);
}

}  // namespace

// ------------------------------------------------------------ the workers

SaveLoadWorkers& SaveLoadWorkers::instance() {
  static SaveLoadWorkers workers;
  return workers;
}

void SaveLoadWorkers::setLimit(std::size_t limit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_limit = limit;
}

void SaveLoadWorkers::reapLocked(std::list<Worker>& finished) {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->done) {
      auto next = std::next(it);
      finished.splice(finished.end(), m_workers, it);
      it = next;
    } else {
      ++it;
    }
  }
}

bool SaveLoadWorkers::start(const char* threadName, std::function<void()> body) {
  std::list<Worker> finished;
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    reapLocked(finished);
    if (m_workers.size() < m_limit) {
      auto it = m_workers.emplace(m_workers.end());
      it->thread = std::thread([this, it, threadName, body = std::move(body)] {
        setThreadName(threadName);
        body();
        std::lock_guard<std::mutex> inner(m_mutex);
        it->done = true;
        m_changed.notify_all();
      });
      started = true;
    }
  }
  for (auto& worker : finished) {
    worker.thread.join();
  }
  return started;
}

void SaveLoadWorkers::waitAll() {
  std::list<Worker> finished;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] {
      for (const auto& worker : m_workers) {
        if (!worker.done) return false;
      }
      return true;
    });
    finished.splice(finished.end(), m_workers);
  }
  for (auto& worker : finished) {
    worker.thread.join();
  }
}



RecursiveTimedMutex NodeCfgTaoLoadSave::s_loadSaveMutex;

RecursiveTimedMutex& SaveLoadLock::mutex() { return NodeCfgTaoLoadSave::s_loadSaveMutex; }
std::atomic<std::int64_t> SaveLoadLock::s_waitMs{2000};
std::chrono::milliseconds SaveLoadLock::getWait() { return std::chrono::milliseconds(s_waitMs.load()); }

// ------------------------------------------------------- NodeCfgSaveAndLoad

NodeCfgSaveAndLoad::NodeCfgSaveAndLoad(IProviderMgr* providerMgr, SaveLoadOperation operation,
                                       const MetaDataInfo& info)
    : NodeCfgBase(providerMgr), m_operation(operation) {
  m_metaDataInfo.description = info.description;
  m_metaDataInfo.descriptionUrl = info.descriptionUrl;
  m_metaDataInfo.nodeClass = 6;
  m_metaDataInfo.flags = 4;
}

void NodeCfgSaveAndLoad::extractPathFromVariant(const Variant* data, std::string& path) {
  path.clear();
  if (data == nullptr || data->getType() != dl::VariantType::STRING || data->getData() == nullptr) {
    return;
  }
  const char* text = static_cast<const char*>(data->getData());
  path.assign(text, strnlen(text, data->getSize()));
}

void NodeCfgSaveAndLoad::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) {
    return;
  }
  if (m_backupRestoreMgr == nullptr) {
    answerNoManager(callback);
    return;
  }
  std::string name;
  std::string prefix;
  ObjectType type = ObjectType::Undefined;
  if (m_operation == SaveObject || m_operation == LoadObject) {
    objectOfAddress(address, name, type, prefix);
  }
  std::string path;
  extractPathFromVariant(data, path);
  const bool save = (m_operation % 2) == 0;
  IBackupRestoreMgr* manager = m_backupRestoreMgr;
  const SaveLoadOperation operation = m_operation;
  if (!SaveLoadWorkers::instance().start(save ? "motion.save" : "motion.load",
                                         [manager, operation, name, type, prefix, path, callback] {
                                           doOperation(manager, operation, name, type, prefix, path, callback);
                                         })) {
    answerTooMany(callback);
  }
}

void NodeCfgSaveAndLoad::doOperation(IBackupRestoreMgr* manager, SaveLoadOperation operation, const std::string& name,
                                     ObjectType type, const std::string& prefix, const std::string& path,
                                     const ResponseCallback& callback) {
  std::unique_ptr<IDiagCollector> collector(createDiagCollectorObject());
  MotionResult result = 0;
  std::string detail;
  const bool locked = underLock([&] {
    switch (operation) {
      case SaveObject:
        result = manager->save(name, type, prefix, path);
        break;
      case LoadObject:
        result = manager->load(name, type, prefix, path, *collector, true);
        break;
      case SaveSystem:
        result = manager->saveSys(path);
        break;
      case LoadSystem:
        result = manager->loadSys(path, *collector);
        break;
      case SaveMotion:
        result = manager->saveMotionCfg(path);
        break;
      case LoadMotion:
        result = manager->loadMotionCfg(path, *collector);
        break;
    }
    if (isFailure(result)) {
      manager->getDetailDiag(detail);
    }
  });
  if (!locked) {
    answerTimeout(callback);
    return;
  }
  const bool save = (operation % 2) == 0;
  if (!isFailure(result)) {
    answerString(callback, save ? "Saving finished." : "Loading finished.");
    return;
  }
  if (!save) {
    if (collector->getAllDiag().empty()) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD,
                                          DETAIL_DIAG_DEFAULT, "%s", "");
    } else {
      answerLoadDiagnoses(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_LOAD_DIAG, *collector);
    }
    return;
  }
  if (!detail.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_SAVE_DETAIL,
                                        "%s", detail.c_str());
  } else {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                        "%s", "");
  }
}

void NodeCfgSaveAndLoad::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, false)) {
    return;
  }
  ProviderHelper::createMetaData3(address, std::string(), type, m_metaDataInfo, callback, std::string(), true,
                                  STRING_TYPE);
}

// ------------------------------------------------------- NodeCfgTaoLoadSave

NodeCfgTaoLoadSave::NodeCfgTaoLoadSave(IProviderMgr* providerMgr, PersistanceOperation operation,
                                       const MetaDataInfo& info)
    : NodeCfgBase(providerMgr), m_operation(operation) {
  m_metaDataInfo.description = info.description;
  m_metaDataInfo.descriptionUrl = info.descriptionUrl;
  m_metaDataInfo.nodeClass = 6;
  m_metaDataInfo.flags = 4;
}

void NodeCfgTaoLoadSave::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) {
    return;
  }
  if (m_backupRestoreMgr == nullptr) {
    answerNoManager(callback);
    return;
  }
  if (!isPersistenceParam(data)) {
    answerNoParam(callback);
    return;
  }
  std::string name;
  std::string prefix;
  ObjectType type = ObjectType::Undefined;
  if (m_operation == SaveObject || m_operation == LoadObject) {
    objectOfAddress(address, name, type, prefix);
  }
  const bool save = (m_operation % 2) == 0;
  IBackupRestoreMgr* manager = m_backupRestoreMgr;
  const PersistanceOperation operation = m_operation;
  Variant param = *data;
  if (!SaveLoadWorkers::instance().start(save ? "motion.save" : "motion.load",
                                         [manager, operation, param, name, type, prefix, callback] {
                                           doOperation(manager, operation, param, name, type, prefix, callback);
                                         })) {
    answerTooMany(callback);
  }
}

void NodeCfgTaoLoadSave::doOperation(IBackupRestoreMgr* manager, PersistanceOperation operation, const Variant& param,
                                     const std::string& name, ObjectType type, const std::string& prefix,
                                     const ResponseCallback& callback) {
  std::unique_ptr<IDiagCollector> collector(createDiagCollectorObject());
  MotionResult result = 0;
  std::string detail;
  const bool locked = underLock([&] {
    switch (operation) {
      case SaveMotion:
        result = manager->saveMotionCfg(param);
        break;
      case LoadMotion:
        result = manager->loadMotionCfg(param, *collector);
        break;
      case SaveObject:
        result = manager->save(param, name, type, prefix);
        break;
      case LoadObject:
        result = manager->load(param, name, type, prefix, *collector);
        break;
      case SaveSystem:
        result = manager->saveSys(param);
        break;
      case LoadSystem:
        result = manager->loadSys(param, *collector);
        break;
    }
    if (isFailure(result)) {
      manager->getDetailDiag(detail);
    }
  });
  if (!locked) {
    answerTimeout(callback);
    return;
  }
  const bool save = (operation % 2) == 0;
  if (!isFailure(result)) {
    answerString(callback, save ? "Saving finished." : "Loading finished.");
    return;
  }
  if (!save) {
    if (result == NOT_FULLY_INITIALIZED) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_ALREADY_EXISTS, MAIN_DIAG_SAVE_LOAD,
                                          DETAIL_NOT_INITIALIZED, "%s", "");
    } else if (collector->getAllDiag().empty()) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_ALREADY_EXISTS, MAIN_TAO, DETAIL_TAO_LOAD, "%s", "");
    } else {
      answerLoadDiagnoses(callback, dl::DL_ALREADY_EXISTS, MAIN_TAO, DETAIL_TAO_DIAG, *collector);
    }
    return;
  }
  if (result == NOT_FULLY_INITIALIZED) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                        "app.motion not fully initialized!");
    return;
  }
  if (!detail.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_ALREADY_EXISTS, MAIN_TAO, DETAIL_TAO_DIAG, "%s",
                                        detail.c_str());
  } else {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                        "%s", "");
  }
}

void NodeCfgTaoLoadSave::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (m_operation == SaveObject || m_operation == LoadObject) {
    std::string unused;
    if (!createNoDataTypeString(address, unused, callback, false)) {
      return;
    }
  }
  ProviderHelper::createMetaData3(address, std::string(), PERSISTENCE_PARAM_TYPE, m_metaDataInfo, callback,
                                  std::string(), true, STRING_TYPE);
}

// ---------------------------------------------------- NodeCfgMakePersistent

NodeCfgMakePersistent::NodeCfgMakePersistent(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  m_metaDataInfo.description = "Make changes of a single motion object persistent";
  m_metaDataInfo.nodeClass = 6;
  m_metaDataInfo.flags = 4;
}

void NodeCfgMakePersistent::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) {
    return;
  }
  if (!isPersistenceParam(data)) {
    answerNoParam(callback);
    return;
  }
  if (m_backupRestoreMgr == nullptr) {
    answerNoManager(callback);
    return;
  }
  const auto slash = address.rfind('/');
  const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  IBackupRestoreMgr* manager = m_backupRestoreMgr;
  Variant param = *data;
  if (!SaveLoadWorkers::instance().start("motion.save", [manager, param, name, callback] {
        doOperation(manager, param, name, callback);
      })) {
    answerTooMany(callback);
  }
}

void NodeCfgMakePersistent::doOperation(IBackupRestoreMgr* manager, const Variant& param, const std::string& name,
                                        const ResponseCallback& callback) {
  MotionResult result = 0;
  // The same lock as saves and loads: they share the manager's detail text.
  std::string detail;
  if (!underLock([&] {
        result = manager->makePersistent(param, name);
        if (isFailure(result)) {
          manager->getDetailDiag(detail);
        }
      })) {
    answerTimeout(callback);
    return;
  }
  if (!isFailure(result)) {
    answerString(callback, "Saving finished.");
    return;
  }
  if (result == NOT_FULLY_INITIALIZED) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                        "app.motion not fully initialized!");
    return;
  }
  if (!detail.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_ALREADY_EXISTS, MAIN_TAO, DETAIL_TAO_DIAG, "%s",
                                        detail.c_str());
  } else {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_SAVE_LOAD, DETAIL_DIAG_DEFAULT,
                                        "%s", "");
  }
}

void NodeCfgMakePersistent::onMetadata(const std::string& address, const ResponseCallback& callback) {
  ProviderHelper::createMetaData3(address, std::string(), PERSISTENCE_PARAM_TYPE, m_metaDataInfo, callback,
                                  std::string(), true, STRING_TYPE);
}

}  // namespace motion::core::provider_new
