// System, admin and backup nodes of the axis profile.

#include "provider/node_system.h"

#include "aprBootState_generated.h"
#include "comm/axisprofile/axisprofile_constants.h"
// The data layer's type addresses, comm::datalayer::TYPE_DL_* and TYPE_PLC_*.
#include "motion/core/motion_constants.h"
#include "comm/axisprofile/boot_mgr.h"
#include "persistence_param_generated.h"
#include "provider/node_creators.h"
#include "provider/node_profiles.h"

namespace comm::axisprofile::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
namespace fb = comm::axisprofile::fbtypes;

namespace {
MetaDataInfo makeInfo(const char* description, const char* bfbs, int8_t nodeClass, uint32_t operations) {
  MetaDataInfo info;
  info.description = description;
  info.descriptionUrl = "";
  info.bfbsName = bfbs;
  info.nodeClass = nodeClass;
  info.operations = operations;
  return info;
}

MetaDataInfo operationInfo(const char* description) { return makeInfo(description, nullptr, CLASS_PROGRAM, OP_CREATE); }

IBackupRestoreMgr* backupManager(IAxisProfileComponent* component) {
  return component != nullptr ? component->getBackupRestoreManager() : nullptr;
}

void noManager(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, NODE_MAIN_ERROR, 0x0C580003,
                                      "invalid value");
}

// Every create gets its answer; one without a persistence parameter would
// otherwise wait for the client's time-out.
void noPersistenceParam(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, NODE_MAIN_ERROR, 0x0C580001,
                                      "no valid persistence parameter given");
}

void answerText(const ResponseCallback& callback, const char* text) {
  Variant answer;
  answer.setValue(text);
  callback(comm::datalayer::DL_OK, &answer);
}
}  // namespace

// ---- state machine -------------------------------------------------------

NodeSystemActStateMachine::NodeSystemActStateMachine(ProviderMgr* owner)
    : NodeBase(owner, makeInfo("actual value of the axisprofile state machine", nullptr, CLASS_VARIABLE, OP_READ)) {}

void NodeSystemActStateMachine::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  IAxisProfileComponent* cmp = component();
  auto* system = dynamic_cast<IAxisProfileSystem*>(cmp);
  const char* name = system != nullptr ? system->getAxisProfileState() : nullptr;
  if (name == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_OPERATION_MODE, NODE_MAIN_ERROR,
                                        0x0C580051, "%s", "");
    return;
  }
  answerText(callback, name);
}

void NodeSystemActStateMachine::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_STRING, m_info, callback, "");
}

NodeSystemCmdStateMachine::NodeSystemCmdStateMachine(ProviderMgr* owner)
    : NodeBase(owner, makeInfo("command value for the axisprofile state machine", nullptr, CLASS_PROGRAM, OP_CREATE)) {}

void NodeSystemCmdStateMachine::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, NODE_MAIN_ERROR, 0x0C580001,
                                        "%s", "");
    return;
  }
  if (data->getType() != VariantType::STRING || data->getString() == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, NODE_MAIN_ERROR, 0x0C580001,
                                        "Data is not a string");
    return;
  }
  auto* system = dynamic_cast<IAxisProfileSystem*>(component());
  const AxisProfileResult result = system != nullptr ? system->requestAxisProfileState(data->getString()) : APR_FAILED;
  if (result < 0) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, NODE_MAIN_ERROR, 0x0C580050,
                                        "Request profile state failed");
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

void NodeSystemCmdStateMachine::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string last;
  const size_t slash = address.rfind('/');
  last = slash == std::string::npos ? address : address.substr(slash + 1);
  std::vector<std::string> names;
  auto* system = dynamic_cast<IAxisProfileSystem*>(component());
  const bool listing = last.empty() || last == "cmd" || last == "*";
  if (!listing || system == nullptr || system->getAxisProfileStateNames(names) != APR_OK) names = {""};
  Variant answer;
  answer.setValue(names);
  callback(comm::datalayer::DL_OK, &answer);
}

void NodeSystemCmdStateMachine::onMetadata(const std::string&, const ResponseCallback& callback) {
  // Both registered addresses take the same request.
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_STRING, m_info, callback, "");
}

// ---- booting -------------------------------------------------------------

NodeSystemBootState::NodeSystemBootState(ProviderMgr* owner)
    : NodeBase(owner, makeInfo("current booting state", "aprBootState.bfbs", CLASS_VARIABLE, OP_READ)) {}

void NodeSystemBootState::onRead(const std::string&, const Variant* data, const ResponseCallback& callback) {
  IAxisProfileComponent* cmp = component();
  IBootMgr* boot = cmp != nullptr ? cmp->getBootManager() : nullptr;
  if (boot == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_OPERATION_MODE, NODE_MAIN_ERROR,
                                        0x0C580060, "boot mgr is not yet created");
    return;
  }
  unsigned current = 0, total = 0;
  std::string text;
  boot->getBootingState(current, total, text);
  bool withText = true, withCurrent = true, withTotal = true;
  // A read without a value arrives as none; any value given, an empty one
  // too, must be the table.
  if (data != nullptr) {
    if (!ProviderHelper::verifyTable<fb::aprBootState>(*data)) {
      Variant empty;
      callback(comm::datalayer::DL_TYPE_MISMATCH, &empty);
      return;
    }
    const auto* filter = flatbuffers::GetRoot<fb::aprBootState>(data->getData());
    withText = flatbuffers::IsFieldPresent(filter, fb::aprBootState::VT_TEXT);
    withCurrent = flatbuffers::IsFieldPresent(filter, fb::aprBootState::VT_CURRENTSTEP);
    withTotal = flatbuffers::IsFieldPresent(filter, fb::aprBootState::VT_NUMBEROFSTEPS);
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  flatbuffers::Offset<flatbuffers::String> textOffset;
  if (withText) textOffset = builder.CreateString(text);
  fb::aprBootStateBuilder table(builder);
  if (withText) table.add_text(textOffset);
  if (withCurrent) table.add_currentStep(current);
  if (withTotal) table.add_numberOfSteps(total);
  builder.Finish(table.Finish());
  Variant answer;
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(comm::datalayer::DL_OK, &answer);
}

void NodeSystemBootState::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  createTypeString(address, "", type, callback);
  ProviderHelper::createMetaData(type, m_info, callback, "");
}

NodeSystemBootTimeout::NodeSystemBootTimeout(ProviderMgr* owner)
    : NodeBase(owner, makeInfo("booting timeout in seconds", nullptr, CLASS_VARIABLE, OP_READ)) {}

void NodeSystemBootTimeout::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  IAxisProfileComponent* cmp = component();
  if (cmp == nullptr || cmp->getBootManager() == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TIMEOUT, NODE_MAIN_ERROR, 0x0C580031, "%s", "");
    return;
  }
  Variant answer;
  answer.setValue(cmp->getMaxBootingTimeout());
  callback(comm::datalayer::DL_OK, &answer);
}

void NodeSystemBootTimeout::onMetadata(const std::string&, const ResponseCallback& callback) {
  // The plain type "double" is the data layer's built-in type of that name.
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_DOUBLE, m_info, callback, "");
}

// ---- backup and restore --------------------------------------------------

NodeBackupRestore::NodeBackupRestore(ProviderMgr* owner, const MetaDataInfo& info, uint32_t operation)
    : NodeBase(owner, makeInfo(info.description, nullptr, CLASS_PROGRAM, OP_CREATE)), m_operation(operation) {
  m_info.descriptionUrl = info.descriptionUrl != nullptr ? info.descriptionUrl : "";
}

void NodeBackupRestore::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IBackupRestoreMgr* manager = backupManager(component());
  if (manager == nullptr) {
    noManager(callback);
    return;
  }
  std::string name, nodeAddress;
  if (m_operation == SAVE_PROFILE || m_operation == LOAD_PROFILE) {
    const size_t slash = address.rfind('/');
    nodeAddress = slash == std::string::npos ? std::string() : address.substr(0, slash);
    ProviderHelper::getProfileNameFromAddress(address, name);
  }
  std::string path;
  extractPathFromVariant(data, path);
  const uint32_t operation = m_operation;
  const char* thread = (operation == SAVE_PROFILE || operation == SAVE_ALL) ? "axsprof.save" : "axsprof.load";
  ResponseCallback answer = callback;
  if (!m_owner->startWorker(thread, [manager, operation, name, nodeAddress, path, answer] {
        doOperation(manager, operation, name, nodeAddress, path, answer);
      }))
    noManager(callback);
}

void NodeBackupRestore::extractPathFromVariant(const Variant* value, std::string& path) {
  path.clear();
  if (value != nullptr && value->getType() == VariantType::STRING && value->getString() != nullptr)
    path = value->getString();
}

void NodeBackupRestore::doOperation(IBackupRestoreMgr* manager, uint32_t operation, const std::string& name,
                                    const std::string& address, const std::string& path,
                                    const ResponseCallback& callback) {
  AxisProfileResult result = APR_FAILED;
  switch (operation) {
    case SAVE_PROFILE: result = manager->save(name, address, path); break;
    case LOAD_PROFILE: result = manager->load(name, address, path); break;
    case SAVE_ALL: result = manager->saveSystemCfg(path); break;
    case LOAD_ALL: result = manager->loadSystemCfg(path); break;
    default: break;
  }
  const bool saving = operation == SAVE_PROFILE || operation == SAVE_ALL;
  if (result >= 0 && operation <= LOAD_ALL) {
    answerText(callback, saving ? "Saving finished." : "Loading finished.");
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, NODE_MAIN_BACKUP_ERROR,
                                      saving ? 0x0C580041 : 0x0C580040, "backup or restore failed");
}

void NodeBackupRestore::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData(comm::datalayer::TYPE_DL_STRING, m_info, callback, "");
}

NodeTransactionLoadSave::NodeTransactionLoadSave(ProviderMgr* owner, const MetaDataInfo& info, uint32_t operation)
    : NodeBase(owner, makeInfo(info.description, nullptr, CLASS_PROGRAM, OP_CREATE)), m_operation(operation) {
  m_info.descriptionUrl = info.descriptionUrl != nullptr ? info.descriptionUrl : "";
}

void NodeTransactionLoadSave::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  IBackupRestoreMgr* manager = backupManager(component());
  if (manager == nullptr) {
    noManager(callback);
    return;
  }
  if (data == nullptr || !ProviderHelper::verifyTable<comm::datalayer::PersistenceParam>(*data)) {
    noPersistenceParam(callback);
    return;
  }
  const uint32_t operation = m_operation;
  Variant value = *data;
  ResponseCallback answer = callback;
  if (!m_owner->startWorker(operation != PERSISTENCE_SAVE ? "axsprof.load" : "axsprof.save",
                            [manager, operation, value, answer] { doOperation(manager, operation, value, answer); }))
    noManager(callback);
}

void NodeTransactionLoadSave::doOperation(IBackupRestoreMgr* manager, uint32_t operation, const Variant& value,
                                          const ResponseCallback& callback) {
  AxisProfileResult result = APR_FAILED;
  if (operation == PERSISTENCE_SAVE) result = manager->saveSystemCfg(value);
  if (operation == PERSISTENCE_LOAD) result = manager->loadSystemCfg(value);
  if (result >= 0 && operation <= PERSISTENCE_LOAD) {
    answerText(callback, operation == PERSISTENCE_SAVE ? "Saving finished." : "Loading finished.");
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, NODE_MAIN_ERROR,
                                      operation == PERSISTENCE_SAVE ? 0x0C580041 : 0x0C580040, "%s", "");
}

void NodeTransactionLoadSave::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/persistence_param", m_info, callback, "");
}

NodeCfgMakePersistent::NodeCfgMakePersistent(ProviderMgr* owner)
    : NodeBase(owner, operationInfo("Make changes of a single axisprofile object persistent")) {}

void NodeCfgMakePersistent::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  IBackupRestoreMgr* manager = backupManager(component());
  if (manager == nullptr) {
    noManager(callback);
    return;
  }
  if (data == nullptr || !ProviderHelper::verifyTable<comm::datalayer::PersistenceParam>(*data)) {
    noPersistenceParam(callback);
    return;
  }
  std::string name;
  const size_t slash = address.rfind('/');
  name = slash == std::string::npos ? address : address.substr(slash + 1);
  Variant value = *data;
  ResponseCallback answer = callback;
  if (!m_owner->startWorker("axsprof.save", [manager, value, name, answer] { doOperation(manager, value, name, answer); }))
    noManager(callback);
}

void NodeCfgMakePersistent::doOperation(IBackupRestoreMgr* manager, const Variant& value, const std::string& name,
                                        const ResponseCallback& callback) {
  const AxisProfileResult result = manager->makePersistent(value, name);
  if (result >= 0) {
    answerText(callback, "Saving finished.");
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_SUBMODULE_FAILURE, NODE_MAIN_ERROR, 0x0C580094,
                                      "backup or restore failed");
}

void NodeCfgMakePersistent::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/persistence_param", m_info, callback, "");
}

// ---- registry ------------------------------------------------------------

void NodeSystemCreator::addNodes(ProviderMgr* manager) {
  const auto& tree = NodeTree;
  manager->addNode(tree.systemConfigLoad,
                   new NodeBackupRestore(manager, operationInfo("load all axisprofile"), LOAD_ALL));
  manager->addNode(tree.systemConfigSave,
                   new NodeBackupRestore(manager, operationInfo("save all axisprofile"), SAVE_ALL));
  manager->addNode(tree.systemOpstateCmd, new NodeSystemCmdStateMachine(manager));
  manager->addNode(tree.systemOpstateCmd + tree.wildcard, new NodeSystemCmdStateMachine(manager));
  manager->addNode(tree.systemOpstateActual, new NodeSystemActStateMachine(manager));
  manager->addNode(tree.systemBootState, new NodeSystemBootState(manager));
  manager->addNode(tree.systemBootTimeout, new NodeSystemBootTimeout(manager));
  manager->addNode(tree.adminCfgSave, new NodeTransactionLoadSave(
                                          manager, operationInfo("save data of comm.axisprofile"), PERSISTENCE_SAVE));
  manager->addNode(tree.adminCfgLoad, new NodeTransactionLoadSave(
                                          manager, operationInfo("load data of comm.axisprofile"), PERSISTENCE_LOAD));
  manager->addNode(tree.adminCfgMakePersistent + tree.wildcard, new NodeCfgMakePersistent(manager));
}

}  // namespace comm::axisprofile::provider
