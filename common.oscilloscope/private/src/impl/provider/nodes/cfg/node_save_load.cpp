/*
 * Answers create requests that save or load the oscilloscope's configuration, for one instance or
 * for the whole system, and leaves the file work to detached threads. The request thread checks
 * that a persistence manager exists, gathers what the worker needs and fetches the requester's
 * scopes where a load replaces instances. The worker then checks the write rights, runs the
 * operation and answers through the callback. AppMgr counts each worker from before its thread
 * starts until its body has returned. A request that gets no worker is answered at once with an
 * error.
 */
#include "provider/nodes/cfg/node_save_load.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "comm/osci/provider_mgr.h"
#include "oscilloscope/persistent/persistence_phase.h"
#include "persistence_param_generated.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {

constexpr uint32_t DIAG_SAVE_LOAD_FAILED = 0x0C310394;
constexpr const char* PERSISTENCE_TYPE = "types/datalayer/persistence_param";
// The rights check asks mayWrite about these addresses. They are literals and don't follow
// NodeTree, so moving the instance or storage nodes there means changing them here too.
constexpr const char* INSTANCES_ADDRESS = "oscilloscope/instances/";
constexpr const char* STORAGE_INFLUX_ADDRESS = "oscilloscope/storage/influxDB";
constexpr const char* STORAGE_LOCAL_ADDRESS = "oscilloscope/storage/local";

// A null at any step gives null, so callers test only the final pointer.
AppMgr* appOf(ProviderMgr* mgr) {
  IOsciComponent* component = mgr != nullptr ? mgr->getOsciCmp() : nullptr;
  return component != nullptr ? component->getAppManager() : nullptr;
}

void answerNoManager(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, DIAG_MAIN_REQUEST, DIAG_FAILED,
                                      "invalid value");
}

// Every failure of the persistence manager, a refused folder included,
// gets the one answer; its diagnosis names the result.
void answerFailed(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, DIAG_MAIN_SAVE_LOAD, DIAG_SAVE_LOAD_FAILED,
                                      "backup or restore failed");
}

void answerText(const ResponseCallback& callback, const char* text) {
  dl::Variant value;
  value.setValue(std::string(text));
  callback(dl::DL_OK, &value);
}

// A result is a failure when its top bit is set: 0x80000001 fails, while 0 and 0x00000001 both
// lead to the success answer.
bool isFailure(OsciResult result) { return (static_cast<uint32_t>(result) & 0x80000000u) != 0; }

const PersistenceHelperItf* persistenceOf(ProviderMgr* mgr) {
  IOsciComponent* component = mgr != nullptr ? mgr->getOsciCmp() : nullptr;
  return component != nullptr ? component->getPersistenceHelper() : nullptr;
}

// Whether a load of the folder reads the storage settings too: its listing
// names the storage file, as the load finds it.
bool listsStorageFile(ProviderMgr* mgr, const std::string& folder) {
  // The helper is a table of function pointers that are called with its own handle. An entry can
  // be null, so it is tested together with the table before the call.
  const PersistenceHelperItf* pst = persistenceOf(mgr);
  if (pst == nullptr || pst->PST_browseDirectoryRegex == nullptr || folder.empty()) return false;
  std::vector<std::string> files;
  const std::string regex = "(.*).json";
  if (static_cast<int32_t>(dl::DlResult(pst->PST_browseDirectoryRegex(pst->handle, &folder, false, &regex, &files))) < 0) return false;
  for (const auto& file : files)
    if (file.find(OSCI_STORAGE_FILE) != std::string::npos) return true;
  return false;
}

// The folder a solution load reads; empty when the request names none the
// persistence takes (the load then reads nothing either).
std::string solutionFolder(ProviderMgr* mgr, const dl::Variant& param) {
  const PersistenceHelperItf* pst = persistenceOf(mgr);
  std::string folder;
  const std::string relative = OSCI_CFG_FOLDER;
  // A missing helper, a negative result and an empty folder all end as an empty string, which
  // listsStorageFile takes as a folder without the storage file.
  if (pst == nullptr || pst->PST_getAbsolutePath == nullptr ||
      static_cast<int32_t>(dl::DlResult(pst->PST_getAbsolutePath(pst->handle, &param, &relative, &folder))) < 0 || folder.empty())
    return {};
  // The folder is returned with a closing slash: "/a/cfg" becomes "/a/cfg/", and "/a/cfg/" stays
  // as it is.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The result is false in every case, so requesterMayReplace can answer and refuse in a single
// return statement.
bool refuseUnwritable(const ResponseCallback& callback, const std::string& what) {
  // `what` may hold a name from the request address: text, never a format.
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_SEC_UNAUTHORIZED, DIAG_MAIN_SAVE_LOAD, DIAG_SAVE_LOAD_FAILED,
                                      "no write access to %s", what.c_str());
  return false;
}

// A load replaces instances (the one it names, or every instance there
// is) and, when its folder holds the storage file, the storage settings.
// It changes only what its requester may write, node by node; the first
// one the requester may not write refuses the whole load, before anything
// changed. True when the load may go on; else it has answered.
bool requesterMayReplace(ProviderMgr* mgr, const std::optional<std::string>& scopes, const std::string& instanceName,
                         const std::string& folder, const ResponseCallback& callback) {
  if (!scopes) return true;
  // A named instance is checked alone, without asking whether it exists. Otherwise the names come
  // from the instance manager, and the list stays empty when there is none.
  std::vector<std::string> names;
  if (!instanceName.empty()) {
    names.push_back(instanceName);
  } else if (auto instances = mgr->getInstMngIf()) {
    names = instances->getInstances();
  }
  // With instances A and B and write access to A only, the loop passes A, answers "no write access
  // to the instance B" and returns false.
  for (const auto& name : names)
    if (static_cast<int32_t>(mgr->mayWrite(std::string(INSTANCES_ADDRESS) + name, scopes)) < 0)
      return refuseUnwritable(callback, "the instance " + name);
  // The load of a single instance ends here, so the folder matters only when no name was given.
  if (!instanceName.empty() || !listsStorageFile(mgr, folder)) return true;
  for (const char* address : {STORAGE_INFLUX_ADDRESS, STORAGE_LOCAL_ADDRESS})
    if (static_cast<int32_t>(mgr->mayWrite(address, scopes)) < 0) return refuseUnwritable(callback, address);
  return true;
}

// The phase of a checked persistence request that replaces instances.
bool replacesInstances(const dl::Variant& param) {
  // GetRoot follows offsets in the buffer without checking them, so the value must have passed
  // isPersistenceParam before. A request without a phase is read as empty text and gives 0; "load"
  // and "LOAD" both give 2 and make the result true.
  const auto* request = flatbuffers::GetRoot<dl::PersistenceParam>(param.getData());
  return persistencePhaseNumber(request->phase() != nullptr ? request->phase()->str() : std::string()) == 2;
}

}  // namespace

// Wraps the two AppMgr calls that count workers. A successful enter needs exactly one leave, which
// comes from the worker after its body returned, or from startWorker when the thread could not be
// created.
struct WorkerGate {
  static bool enter(AppMgr& app) { return app.enterWorker(); }
  static void leave(AppMgr& app) { app.leaveWorker(); }
};

namespace {

// Starts a detached worker that the application manager counts, so that
// its stop waits for the answer. False when the manager closed its gate.
template <class Body>
bool startWorker(AppMgr* app, const char* name, Body body) {
  // The worker is counted before its thread exists. Counting inside the thread would leave a gap
  // in which a stop sees no worker although one is about to use the managers.
  if (!WorkerGate::enter(*app)) return false;
  try {
    // The body is a callable of its own, so an early return inside it still reaches the leave
    // call. That call has to come last, because a stopping application no longer waits for this
    // thread afterwards.
    std::thread worker([app, body = std::move(body)]() mutable {
      body();
      WorkerGate::leave(*app);
    });
    // Linux accepts at most 15 characters for a thread name; "osci.save" and "osci.load" have 9.
    pthread_setname_np(worker.native_handle(), name);
    worker.detach();
  } catch (...) {
    // Creating a thread can throw. The count taken above is given back here, or a stop would wait
    // for a worker that never ran.
    WorkerGate::leave(*app);
    return false;
  }
  return true;
}

}  // namespace

// One class serves four nodes: the operation chooses the description here and the manager call
// later in doOperation.
NodeBackupRestore::NodeBackupRestore(ProviderMgr* mgr, SaveLoadOperation operation)
    : NodeBase(mgr), m_operation(operation) {
  const char* description = "internal error";
  switch (operation) {
    case SaveInstance: description = "savesingle osci instance"; break;
    case LoadInstance: description = "load single osci instance"; break;
    case SaveSystem: description = "save all osci instnances"; break;
    case LoadSystem: description = "load all osci instnances"; break;
  }
  m_metaDataInfo = {description, "url", nullptr, comm::datalayer::NodeClass_Program, ProviderHelper::CREATE};
}

void NodeBackupRestore::extractPathFromVariant(const dl::Variant* value, std::string& path) {
  path.clear();
  // Only a string names a folder; any other value leaves the choice to the
  // persistence manager.
  if (value == nullptr || value->getType() != dl::VariantType::STRING) return;
  // The length is bounded by the size of the value, so text without a closing zero is not read
  // past its end, and anything after an inner zero is dropped.
  const char* text = value->getString();
  if (text == nullptr) return;
  path.assign(text, strnlen(text, value->getSize()));
}

void NodeBackupRestore::onCreate(const std::string& address, const dl::Variant* data,
                                 const ResponseCallback& callback) {
  AppMgr* app = appOf(m_providerMgr);
  IOsciPersistentMng* manager = app != nullptr ? app->getPersistentMngIf() : nullptr;
  if (manager == nullptr) return answerNoManager(callback);
  std::string instanceName;
  std::string cfgAddress;
  if (m_operation == SaveInstance || m_operation == LoadInstance) {
    // The configuration's address is the request's address without its last segment: "a/b/load"
    // gives "a/b", and an address without a slash is used whole. For the two system operations the
    // name and this address stay empty.
    const size_t slash = address.rfind('/');
    cfgAddress = slash == std::string::npos ? address : address.substr(0, slash);
    ProviderHelper::getScopeNameFromAddress(address, instanceName);
  }
  std::string workPath;
  extractPathFromVariant(data, workPath);
  // The worker can outlive this call, so it captures local values and neither this nor data, which
  // belongs to the request.
  const uint32_t operation = m_operation;
  const bool save = m_operation == SaveInstance || m_operation == SaveSystem;
  // The token is there only during this call; the rights are asked in the
  // worker, with the instances as they are when the load begins.
  std::optional<std::string> scopes = save ? std::nullopt : m_providerMgr->requesterScopes();
  ProviderMgr* mgr = m_providerMgr;
  // False means that no worker took the request, so it is answered below. Otherwise the answer is
  // left to the worker.
  if (!startWorker(app, save ? "osci.save" : "osci.load",
                   [mgr, scopes, manager, operation, instanceName, cfgAddress, workPath, callback]() {
                     // A system load passes an empty name, which widens the check to every
                     // instance and, if the folder lists them, the storage settings. A refusal has
                     // already answered, so the worker must end without calling the callback
                     // again.
                     if (scopes && !requesterMayReplace(mgr, scopes,
                                                        operation == LoadInstance ? instanceName : std::string(),
                                                        OsciPersistentMng::determineWorkPath(workPath, ""), callback))
                       return;
                     GetdoOperation(manager, operation, instanceName, cfgAddress, workPath, callback);
                   }))
    answerNoManager(callback);
}

void NodeBackupRestore::doOperation(IOsciPersistentMng* manager, uint32_t operation, std::string instanceName,
                                    std::string cfgAddress, std::string workPath, ResponseCallback callback) {
  // An operation outside the four cases calls nothing and keeps this error code.
  OsciResult result = ERR_OSCI_PERSIST_10;
  switch (operation) {
    case SaveInstance: result = manager->saveCfg(instanceName, cfgAddress, workPath); break;
    case LoadInstance: result = manager->loadCfg(instanceName, cfgAddress, workPath); break;
    case SaveSystem: result = manager->saveSystemCfg(workPath); break;
    case LoadSystem: result = manager->loadSystemCfg(workPath); break;
    default: break;
  }
  if (isFailure(result)) {
    Dia::sendNewDiagnosis(0, DIAG_MAIN_SAVE_LOAD, DIAG_SAVE_LOAD_FAILED, "Oscilloscope", __FILE__, __func__,
                          __LINE__, "backup_restore op:%d failed with: '0x%x' inst_name:%s workpath:%s ",
                          static_cast<int>(operation), static_cast<unsigned>(result),
                          instanceName.c_str(), workPath.c_str());
    return answerFailed(callback);
  }
  answerText(callback, operation == SaveInstance || operation == SaveSystem ? "Saving finished." : "Loading finished.");
}

void NodeBackupRestore::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData(PERSISTENCE_TYPE, m_metaDataInfo, callback, "");
}

NodeTransactionLoadSave::NodeTransactionLoadSave(ProviderMgr* mgr, PersistanceOperation operation)
    : NodeBase(mgr), m_operation(operation) {
  const char* description = "internal error";
  if (operation == Save) description = "save data of comm.oscilloscope";
  if (operation == Load) description = "load data of comm.oscilloscope";
  m_metaDataInfo = {description, "url", nullptr, comm::datalayer::NodeClass_Program, ProviderHelper::CREATE};
}

bool NodeTransactionLoadSave::isPersistenceParam(const dl::Variant* value) {
  if (value == nullptr || value->getType() != dl::VariantType::FLATBUFFERS) return false;
  const auto* data = static_cast<const uint8_t*>(value->getData());
  const size_t size = value->getSize();
  if (data == nullptr || size < 12) return false;
  // The first four bytes hold the offset of the root table and are read only after the size test.
  // An offset of 0 or one beyond the last byte is refused: in a buffer of 40 bytes, 39 passes this
  // test and 40 does not.
  const uint32_t root = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data);
  if (root == 0 || root >= size) return false;
  // A nesting depth of 64 and a total of 1000000 tables are the limits, which bound the work one
  // request can cause. The null identifier below means that no file identifier is demanded.
  flatbuffers::Verifier verifier(data, size, 64, 1000000);
  return verifier.VerifyBuffer<dl::PersistenceParam>(nullptr);
}

void NodeTransactionLoadSave::onCreate(const std::string&, const dl::Variant* data, const ResponseCallback& callback) {
  AppMgr* app = appOf(m_providerMgr);
  IOsciPersistentMng* manager = app != nullptr ? app->getPersistentMngIf() : nullptr;
  if (manager == nullptr) return answerNoManager(callback);
  if (!isPersistenceParam(data)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, DIAG_MAIN_SAVE_LOAD, DIAG_SAVE_LOAD_FAILED,
                                        "no valid persistence request");
    return;
  }
  const uint32_t operation = m_operation;
  dl::Variant param;
  param.setFlatbuffers(data->getData(), data->getSize());
  // Only a load in phase LOAD fetches the scopes. For a save and in the other phases they stay
  // empty, and the worker goes straight to doOperation.
  std::optional<std::string> scopes =
      operation == Load && replacesInstances(param) ? m_providerMgr->requesterScopes() : std::nullopt;
  ProviderMgr* mgr = m_providerMgr;
  if (!startWorker(app, operation == Save ? "osci.save" : "osci.load", [mgr, scopes, manager, operation, param, callback]() {
        // This request names no single instance, so the name is empty and all instances are
        // checked. The folder is resolved from the request itself, not from a path string as in
        // NodeBackupRestore.
        if (scopes && !requesterMayReplace(mgr, scopes, std::string(), solutionFolder(mgr, param), callback)) return;
        doOperation(manager, operation, param, callback);
      }))
    answerNoManager(callback);
}

void NodeTransactionLoadSave::doOperation(IOsciPersistentMng* manager, uint32_t operation, const dl::Variant& param,
                                          ResponseCallback callback) {
  // Starts as an error, so that an operation other than Load or Save is not answered as finished.
  OsciResult result = ERR_OSCI_FAILED;
  if (operation == Load) result = manager->loadSystemCfg(param);
  if (operation == Save) result = manager->saveSystemCfg(param);
  if (isFailure(result)) return answerFailed(callback);
  answerText(callback, operation == Load ? "Loading finished." : "Saving finished.");
}

void NodeTransactionLoadSave::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData(PERSISTENCE_TYPE, m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
