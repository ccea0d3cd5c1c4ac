#include "concentrator.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <exception>

#include "admin.h"
#include "app.h"
#include "application.h"
#include "async_worker.h"
#include "mem.h"
#include "metadata_generated.h"
#include "permission_manager.h"
#include "runtime_events.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "sym.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

const std::vector<std::pair<std::string, std::string>> PLC_NODES_METADATA_DEFS{
    {"types/plc/app-date-and-time", "app_date_and_time.bfbs"},
    {"types/plc/app-idm-user-infos", "app_idm_user_infos.bfbs"},
    {"types/plc/app-idm-user-login", "app_idm_user_login.bfbs"},
    {"types/plc/app-info", "app_info.bfbs"},
    {"types/plc/app-load-applications", "app_load_applications.bfbs"},
    {"types/plc/app-memory-area", "app_memory_area.bfbs"},
    {"types/plc/app-memory-area-access", "app_memory_area_access.bfbs"},
    {"types/plc/app-operation-state", "app_operation_state.bfbs"},
    {"types/plc/app-project-info", "app_project_info.bfbs"},
    {"types/plc/app-reset", "app_reset.bfbs"},
    {"types/plc/app-state", "app_state.bfbs"},
    {"types/plc/app-task-info", "app_task_info.bfbs"},
    {"types/plc/app-tasks-info", "app_tasks_info.bfbs"},
    {"types/plc/boot-applications", "boot_applications.bfbs"},
    {"types/plc/symbol-settings", "symbol_settings.bfbs"},
    {"types/plc/sync-info", "sync_info.bfbs"},
    {"types/plc/sys-cpu-multicore", "sys_cpu_multicore.bfbs"},
    {"types/plc/async-timeout-settings", "async_timeout_settings.bfbs"},
};

void Concentrator::fail(const char* what) {
  PLC_NODES_TRACE_ERROR("%s", what);
  m_status.store(9);
}

Concentrator::Concentrator(comm::datalayer::IDataLayerFactory4* factory, comm::datalayer::IProvider* provider)
    : m_factory(factory), m_provider(provider) {
  (void)m_factory;
  m_asyncWorker = std::make_unique<AsyncWorker>(*this);
  if (m_asyncWorker->m_status != 0) {
    fail("Failed to create asynchronous worker");
    return;
  }
  m_permissionManager = std::make_unique<PermissionManager>(m_provider);
  m_permissionManager->createDynamicScopeOfPLC();
  if (m_provider == nullptr) {
    fail("No provider available");
    return;
  }
  const std::string root = CmpDataLayer::instance().bundleRootPath();
  if (root.empty()) {
    fail("Bundle root path is empty");
    return;
  }
  DlResult r = m_provider->registerType(PLC_ROOT_PATH, root + MDDB_FULL_FILE_PATH);
  if (r != comm::datalayer::DL_OK) {
    PLC_NODES_TRACE_ERROR("Register mddb failed, result '%s'", r.toString());
    m_status.store(9);
    return;
  }
  for (const auto& [address, file] : PLC_NODES_METADATA_DEFS) {
    r = m_provider->registerType(address, root + BFBS_PATH_TREE + file);
    if (r != comm::datalayer::DL_OK) {
      PLC_NODES_TRACE_ERROR("Register type '%s' failed with status '%s'", address.c_str(), r.toString());
      m_status.store(9);
      return;
    }
  }
}

PlcTreeLimits& plcTreeLimits() {
  static PlcTreeLimits limits;
  return limits;
}

CommandThreads::Start CommandThreads::start(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return Start::Refused;
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_threads.erase(it);
    } else {
      ++it;
    }
  }
  if (m_threads.size() >= plcTreeLimits().maxCommandThreads.load()) return Start::Full;
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    m_threads.push_back({std::thread([task = std::move(task), done] {
                           task();
                           done->store(true);
                         }),
                         done});
  } catch (const std::exception&) {
    return Start::Refused;
  }
  return Start::Started;
}

Concentrator::~Concentrator() {
  // Running commands answer first; they may still remove node sets.
  m_commands.joinAll();
  Concentrator* self = this;
  CmpDataLayer::instance().m_concentrator.compare_exchange_strong(self, nullptr);
  waitForRuntimeEvents();
  std::map<ApplicationNode*, std::string> sets;
  {
    std::lock_guard<std::mutex> lock(m_registryMutex);
    sets.swap(m_applications);
  }
  for (auto& [node, name] : sets) delete node;
  if (m_permissionManager) {
    m_permissionManager->removeDynamicScopeOfPLC();
    m_permissionManager.reset();
  }
  m_asyncWorker.reset();
  m_rootApp.reset();
  m_rootSym.reset();
  m_rootMem.reset();
  m_rootAdmin.reset();
}

DlResult Concentrator::createRootNodes() {
  CmpDataLayer::instance().m_concentrator.store(this);
  if (!m_rootAdmin) {
    m_rootAdmin = std::make_unique<root::Admin>(m_provider, PLC_ROOT_PATH, *this);
    if (m_rootAdmin->m_status != 0) {
      PLC_NODES_TRACE_ERROR("Create root admin failed");
      return comm::datalayer::DL_NOT_INITIALIZED;
    }
  }
  if (!m_rootSym) {
    m_rootSym = std::make_unique<root::Sym>(m_provider, PLC_ROOT_PATH, *this);
    if (m_rootSym->creationStatus != comm::datalayer::DL_OK) {
      PLC_NODES_TRACE_ERROR("Create root symbol failed");
      return comm::datalayer::DL_NOT_INITIALIZED;
    }
  }
  if (!m_rootMem) {
    m_rootMem = std::make_unique<Mem>(m_provider, PLC_ROOT_PATH, *this);
    if (m_rootMem->m_status != comm::datalayer::DL_OK) {
      PLC_NODES_TRACE_ERROR("Create root memory failed");
      return comm::datalayer::DL_NOT_INITIALIZED;
    }
  }
  if (!m_rootApp) {
    m_rootApp = std::make_unique<App>(m_provider, PLC_ROOT_PATH, *this);
    if (m_rootApp->m_status != 0) {
      PLC_NODES_TRACE_ERROR("Create root application failed");
      return comm::datalayer::DL_NOT_INITIALIZED;
    }
  }
  return checkForExistingApplications();
}

DlResult Concentrator::checkForExistingApplications() {
  std::vector<std::string> names;
  const uint32_t r = CmpDataLayer::instance().getHierarchicNamesOfApplications(names);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Get applications failed with status '%u'", r);
    return comm::datalayer::DL_SUBMODULE_FAILURE;
  }
  for (const std::string& name : names) notifyRegister(name);
  return comm::datalayer::DL_OK;
}

void Concentrator::notifyRegister(const std::string& name) {
  PLC_NODES_TRACE_MESSAGE("Register application '%s'", name.c_str());
  const std::string address = nodeAddressOf(name);
  ApplicationNode* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (auto it = m_applications.begin(); it != m_applications.end(); ++it) {
      if (it->second == name) {
        old = it->first;
        m_applications.erase(it);
        break;
      }
    }
  }
  // Node sets are made and destroyed outside the registry mutex: the
  // provider's thread holds its own registry while a handler reads ours.
  if (old != nullptr) {
    PLC_NODES_TRACE_ERROR("Application list contains already an application with the name '%s'", name.c_str());
    delete old;
  }
  auto node = std::make_unique<ApplicationNode>(m_provider, address, *this);
  if (node->m_status != 0) {
    PLC_NODES_TRACE_ERROR("Could not create 'appNode' (%u)", 1u);
    return;
  }
  std::lock_guard<std::mutex> lock(m_registryMutex);
  m_applications.emplace(node.release(), name);
}

void Concentrator::notifyUnregister(const std::string& name) {
  PLC_NODES_TRACE_MESSAGE("Unregister application '%s'", name.c_str());
  ApplicationNode* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (auto it = m_applications.begin(); it != m_applications.end(); ++it) {
      if (it->second == name) {
        old = it->first;
        m_applications.erase(it);
        break;
      }
    }
  }
  delete old;
}

void Concentrator::notifyCleanUpCache(const std::string& name) {
  (void)name;
  PLC_NODES_TRACE_MESSAGE("%s", "");
}

void Concentrator::getNamesOfApplications(std::vector<std::string>& names) const {
  std::lock_guard<std::mutex> lock(m_registryMutex);
  for (const auto& [node, name] : m_applications) names.push_back(name);
}

void Concentrator::getNamesOfChildApplications(std::vector<std::string>& names, const std::string& parent) const {
  std::lock_guard<std::mutex> lock(m_registryMutex);
  auto add = [&names](const std::string& candidate) {
    if (std::find(names.begin(), names.end(), candidate) == names.end()) names.push_back(candidate);
  };
  for (const auto& [node, name] : m_applications) {
    if (parent.empty()) {
      if (name.find('.') == std::string::npos) add(name);
      continue;
    }
    const std::string key = parent + ".";
    const size_t p = name.find(key);
    if (p == std::string::npos) continue;
    const size_t d = p + parent.size();
    if (name.rfind('.') == d) {
      add(name.substr(d + 1));
    } else {
      const size_t next = name.find('.', d + 1);
      add(name.substr(d + 1, next - (d + 1)));
    }
  }
}

void Concentrator::setMessage(const AsyncWorkerMsgType& type, const comm::datalayer::v2_9_11::Address& address,
                              uint32_t ownSegments, const Variant* data, const ResponseCallback& callback,
                              const comm::datalayer::IProviderNode* node) {
  AsyncWorkerMessage message;
  message.type = type;
  message.address = address;
  message.ownSegments = ownSegments;
  message.data = data;
  message.callback = callback;
  message.node = node;
  if (!m_asyncWorker) {
    callback(comm::datalayer::DL_RESOURCE_UNAVAILABLE, nullptr);
    return;
  }
  m_asyncWorker->setMessage(message);
}

void Concentrator::forgetNode(const comm::datalayer::IProviderNode* node) {
  if (m_asyncWorker) m_asyncWorker->forgetNode(node);
}

uint32_t Concentrator::addIdmUserHandle(const std::string& user, uint64_t handle) {
  if (!m_rootAdmin) return 1;
  return m_rootAdmin->addIdmUserHandle(user, handle);
}

DlResult Concentrator::generateErrorResponse(const std::string& address, std::string& text, bool& isError,
                                             const comm::datalayer::IProviderNode& node) const {
  (void)isError;
  Semaphore done;
  DlResult result = comm::datalayer::DL_NOT_INITIALIZED;
  const_cast<comm::datalayer::IProviderNode&>(node).onBrowse(address, [&](DlResult browse, const Variant*) {
    if (browse != comm::datalayer::DL_OK) {
      text = "Invalid address '" + address + "'";
      result = comm::datalayer::DL_INVALID_ADDRESS;
    } else {
      text = "Unsupported operation for address '" + address + "'";
      result = comm::datalayer::DL_UNSUPPORTED;
    }
    done.post();
  });
  done.wait();
  return result;
}

void Concentrator::generatedMetadata(const MetadataSet& set, const AllowedOperations& operations,
                                     std::vector<MetadataTypeReference> references,
                                     std::vector<MetadataExtension> extensions,
                                     const ResponseCallback& callback) const {
  namespace fb = comm::datalayer;
  flatbuffers::FlatBufferBuilder builder;
  std::stable_sort(references.begin(), references.end(),
                   [](const MetadataTypeReference& a, const MetadataTypeReference& b) { return a.type < b.type; });
  std::stable_sort(extensions.begin(), extensions.end(),
                   [](const MetadataExtension& a, const MetadataExtension& b) { return a.key < b.key; });
  std::vector<flatbuffers::Offset<fb::Reference>> refs;
  for (const auto& r : references)
    refs.push_back(fb::CreateReference(builder, builder.CreateString(r.type), builder.CreateString(r.address)));
  std::vector<flatbuffers::Offset<fb::Extension>> exts;
  for (const auto& e : extensions)
    exts.push_back(fb::CreateExtension(builder, builder.CreateString(e.key), builder.CreateString(e.value)));
  fb::AllowedOperationsBuilder ops(builder);
  ops.add_read(operations.read);
  ops.add_write(operations.write);
  ops.add_create(operations.create);
  ops.add_delete_(operations.remove);
  const auto opsOffset = ops.Finish();
  const auto description = builder.CreateString(set.description);
  const auto url = builder.CreateString(set.descriptionUrl);
  const auto displayName = builder.CreateString(set.displayName);
  const auto unit = builder.CreateString(set.unit);
  const auto extVector = builder.CreateVector(exts);
  const auto refVector = builder.CreateVector(refs);
  fb::MetadataBuilder md(builder);
  md.add_nodeClass(static_cast<fb::NodeClass>(set.nodeClass));
  md.add_operations(opsOffset);
  md.add_description(description);
  md.add_descriptionUrl(url);
  md.add_displayName(displayName);
  md.add_displayFormat(static_cast<fb::DisplayFormat>(set.displayFormat));
  md.add_unit(unit);
  md.add_extensions(extVector);
  md.add_references(refVector);
  builder.Finish(md.Finish());
  Variant value;
  value.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  callback(comm::datalayer::DL_OK, &value);
}

void Concentrator::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address == "plc" || address == "plc/") {
    if (m_rootAdmin && m_rootSym && m_rootMem && m_rootApp) {
      const Variant names = stringArray(PLC_ROOT_TREE_ENTRIES);
      callback(comm::datalayer::DL_OK, &names);
    } else {
      PLC_NODES_TRACE_ERROR("System not intalized'");
      callback(comm::datalayer::DL_NOT_INITIALIZED, nullptr);
    }
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void Concentrator::onBasicRespond(const std::string& address, const ResponseCallback& callback) {
  if (address == "plc" || address == "plc/") {
    PLC_NODES_TRACE_ERROR("Operation for address '%s' unspported", address.c_str());
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void Concentrator::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  onBasicRespond(address, callback);
}
void Concentrator::onRemove(const std::string& address, const ResponseCallback& callback) {
  onBasicRespond(address, callback);
}
void Concentrator::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  onBasicRespond(address, callback);
}
void Concentrator::onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) {
  onBasicRespond(address, callback);
}
void Concentrator::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onBasicRespond(address, callback);
}

// ---- Shared node frame.

void TreeNode::refuse(const std::string& address, const ResponseCallback& callback) const {
  std::string text;
  bool isError = false;
  const DlResult r = m_concentrator.generateErrorResponse(address, text, isError, *this);
  callback(r, nullptr);
  if (isError) {
    PLC_NODES_TRACE_ERROR("%s", text.c_str());
  } else {
    PLC_NODES_TRACE_WARNING("%s", text.c_str());
  }
}

DlResult TreeNode::registerAddresses(const std::vector<std::string>& addresses, bool traced) {
  DlResult first = comm::datalayer::DL_OK;
  if (m_provider == nullptr) return first;
  for (const std::string& a : addresses) {
    const DlResult r = m_provider->registerNode(a, this);
    if (r != comm::datalayer::DL_OK) {
      if (traced) PLC_NODES_TRACE_ERROR("Could not register node '%s' ('%s')", a.c_str(), r.toString());
      if (first == comm::datalayer::DL_OK) first = r;
    }
  }
  return first;
}

void TreeNode::unregisterAddresses(const std::vector<std::string>& addresses, bool traced) {
  if (m_provider != nullptr) {
    for (const std::string& a : addresses) {
      const DlResult r = m_provider->unregisterNode(a);
      if (r != comm::datalayer::DL_OK && traced)
        PLC_NODES_TRACE_ERROR("Could not unregister node '%s' ('%s')", a.c_str(), r.toString());
    }
  }
  // No new request reaches the node now; answer what the worker holds.
  m_concentrator.forgetNode(this);
}

}  // namespace plc::cmp::datalayer
