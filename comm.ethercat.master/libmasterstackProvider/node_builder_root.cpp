#include "node_builder_root.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "entry_points/cem_entry_points.h"
#include "features/trace_mgmt/cem_trace.h"
#include "capable_interfaces_generated.h"
#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"
#include "instances_create_generated.h"
#include "persistence_param_generated.h"
#include "qorm_utils/StringHelper.h"

namespace comm::ethercat::master {

namespace {
const char* const kSchemas[] = {
    "aoe_config_info", "aoe_control", "aoe_data", "bus_load_statistic_counters", "capable_interfaces", "checksum",
    "dc_config_info", "dc_online_info", "dc_slave_config_info", "dc_slave_online_info", "entry_description",
    "eoe_config_info", "fieldbus_config", "foe", "frame_statistic_counters", "frame_statistic_reset",
    "inhibit_time", "instances_create", "link_layer_config_info", "link_layer_online_info",
    "link_layer_statistic_counters", "mailbox_statistic_counters", "mailbox_statistic_reset", "master_info",
    "master_state", "master_status", "msu_config_info", "msu_id_list", "msu_id_to_name", "msu_name_to_id",
    "msu_online_info", "num_configured_mailbox_slaves", "num_configured_slaves", "num_connected_dc_slaves",
    "num_connected_slaves", "object_description", "object_dictionary_list", "parameter", "profile_channel_info",
    "sdo", "slave_address_mapping", "slave_config_info", "slave_eeprom", "slave_online_info", "slave_register",
    "slave_state", "slave_statistic_counters", "slave_statistic_mode_auto",
    "slave_statistic_mode_single_shot_trigger", "slave_status", "slave_to_slave_config_info",
    "slave_to_slave_online_info", "slave_variables_config_info", "task_default_info", "topology_status",
    "voe_data"};
static_assert(std::size(kSchemas) == 56);
}  // namespace

void Instances::onBrowse(const std::string&, const NodeCallback& callback) {
  std::vector<std::string> names;
  const uint32_t result = u32CEM_GetInstanceNames(names);
  comm::datalayer::Variant value;
  if (result >= 0x10000000u) {
    createDiagnosisResponse(&value, result);
    return callback(DL_SUBMODULE_FAILURE, &value);
  }
  std::vector<const char*> texts;
  texts.reserve(names.size());
  for (const auto& name : names) texts.push_back(name.c_str());
  value.setStrings(texts.data(), texts.size());
  callback(DL_OK, &value);
}

namespace {
std::string textOf(const flatbuffers::String* text) { return text != nullptr ? text->str() : std::string(); }
void copyList(std::vector<std::string>& target, const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  target.clear();
  for (const auto* s : *v) target.push_back(textOf(s));
}
}  // namespace

void Instances::onCreate(const std::string&, const comm::datalayer::Variant* data, const NodeCallback& callback) {
  const auto* envelope = verifiedRoot<fbs::InstancesCreate>(data);
  if (envelope == nullptr || envelope->request() == nullptr || envelope->request()->instanceName() == nullptr ||
      envelope->request()->port() == nullptr)
    return callback(DL_TYPE_MISMATCH, nullptr);
  const auto* request = envelope->request();
  const std::string name = request->instanceName()->str();
  const std::string port = request->port()->str();
  rCEM_TASK_DEFAULT_CONFIG task;
  const uint32_t defaults = u32CEM_GetInitialTaskDefaultConfig(name.c_str(), &task);
  if (defaults >= 0x10000000u) CEM_BUNDLE_ERR("u32CEM_GetInitialTaskDefaultConfig %x", defaults);
  if (const auto* t = request->taskConfiguration()) {
    if (t->name() != nullptr) StringHelper::strlcpy(task.acName, t->name()->c_str(), sizeof task.acName);
    if (t->core() != nullptr) StringHelper::strlcpy(task.acCore, t->core()->c_str(), sizeof task.acCore);
    if (t->priority() != nullptr) StringHelper::strlcpy(task.acPriority, t->priority()->c_str(), sizeof task.acPriority);
    if (t->beforeSyncPoints() != nullptr) copyList(task.before, t->beforeSyncPoints());
    if (t->afterSyncPoints() != nullptr) copyList(task.after, t->afterSyncPoints());
  }
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  StringHelper::strlcpy(link.acPort, request->port()->c_str(), sizeof link.acPort);
  CEM_BUNDLE_MSG("Instance name: %s", name.c_str());
  CEM_BUNDLE_MSG("Port: %s", port.c_str());
  CEM_BUNDLE_MSG("Linklayer: %s", textOf(request->linkLayer()).c_str());
  CEM_BUNDLE_MSG("Arguments: %s", textOf(request->arguments()).c_str());
  CEM_BUNDLE_MSG("Task name: %s", task.acName);
  CEM_BUNDLE_MSG("Priority: %s", task.acPriority);
  CEM_BUNDLE_MSG("Task before sync points:");
  for (const auto& point : task.before) CEM_BUNDLE_MSG(" %s,", point.c_str());
  CEM_BUNDLE_MSG("Task after sync points:");
  for (const auto& point : task.after) CEM_BUNDLE_MSG(" %s,", point.c_str());
  std::string address;
  const uint32_t result = u32CEM_CreateInstanceFromDataLayer(name, &link, address, &task);
  comm::datalayer::Variant value;
  if (result >= 0x10000000u) {
    createDiagnosisResponse(&value, result);
    return callback(DL_SUBMODULE_FAILURE, &value);
  }
  value.setValue(address);
  callback(DL_OK, &value);
}

void Instances::onRemove(const std::string& address, const NodeCallback& callback) {
  CEM_BUNDLE_MSG("ECM Instance onRemove() instance: %s", address.c_str());
  if (address.size() < m_u64RootAddressLength) return callback(DL_FAILED, nullptr);
  if (address.size() == m_u64RootAddressLength) return GenericNode::onRemove(address, callback);
  std::vector<std::string> children;
  u32CEM_GetChildNodeAddresses(children);
  bool found = false;
  for (const auto& child : children) found = found || child == address;
  if (!found) {
    CEM_BUNDLE_MSG("ECM Instance onRemove(): no childNodeFound");
    return callback(DL_INVALID_ADDRESS, nullptr);
  }
  const uint32_t result = u32CEM_DeleteInstance(address.c_str(), false);
  if (result == 0x00EC0000u) return callback(DL_OK, nullptr);
  CEM_BUNDLE_MSG("ECM Instance onRemove(): u32DeleteInstance() Error: %X", result);
  comm::datalayer::Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

void CapableInterfaces::onRead(const std::string&, const comm::datalayer::Variant*, const NodeCallback& callback) {
  constexpr unsigned kCapacity = 16;
  std::vector<rCEM_CAPABLE_INTERFACE_INFO> records(kCapacity);
  std::memset(records.data(), 0, sizeof(rCEM_CAPABLE_INTERFACE_INFO) * kCapacity);
  unsigned count = 0;
  u32CEM_GetCapableInterfaces(records.data(), kCapacity, &count);  // nothing delivered: an empty list
  count = std::min(count, kCapacity);
  auto text = [](const char (&array)[255]) { return std::string(array, strnlen(array, sizeof array)); };
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  std::vector<flatbuffers::Offset<fbs::Interface>> interfaces;
  for (unsigned i = 0; i < count; ++i) {
    const auto name = builder.CreateString(text(records[i].acInterfaceName));
    const auto type = builder.CreateString(text(records[i].acLinkLayerType));
    const auto uri = builder.CreateString(text(records[i].acDataLayerUri));
    fbs::InterfaceBuilder entry(builder);
    entry.add_name(name);
    entry.add_linkLayerType(type);
    entry.add_instanceUri(uri);
    interfaces.push_back(entry.Finish());
  }
  const auto vector = builder.CreateVector(interfaces);
  builder.Finish(fbs::CreateCapableInterfaces(builder, vector));
  comm::datalayer::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

namespace {
// A persistence parameter with all three fields; the nodes read none of them.
bool validPersistenceParam(const comm::datalayer::Variant* data) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS || data->getData() == nullptr)
    return false;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize(), 64, 1000000);
  if (!verifier.VerifyBuffer<comm::datalayer::PersistenceParam>(nullptr)) return false;
  const auto* param = flatbuffers::GetRoot<comm::datalayer::PersistenceParam>(data->getData());
  return param->configurationPath() != nullptr && param->id() != nullptr && param->phase() != nullptr;
}
constexpr uint32_t kLoadRefused = 0xF0EC4081u;
}  // namespace

void Load::createLoadDiagnosisResponse(comm::datalayer::Variant* out, uint32_t result) {
  const uint32_t detailed = DiagConv::u32GetDetailedDiagnosis(DiagConv::u64EcmRetStatusToDiagCode(result));
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  fbs::DiagnosisResponseBuilder table(builder);
  table.add_mainDiagnosisCode(0x080F0E00u);
  table.add_detailedDiagnosisCode(detailed);
  builder.Finish(table.Finish());
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

void Load::onCreate(const std::string&, const comm::datalayer::Variant* data, const NodeCallback& callback) {
  if (!validPersistenceParam(data)) return callback(DL_TYPE_MISMATCH, nullptr);
  const uint32_t result = u32CEM_LoadFromConfigurationArchive(*data);
  if (result < 0x10000000u) return callback(DL_OK, nullptr);
  comm::datalayer::Variant value;
  if (result == kLoadRefused) {
    createLoadDiagnosisResponse(&value, result);
    return callback(DL_ALREADY_EXISTS, &value);
  }
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

void Save::onCreate(const std::string&, const comm::datalayer::Variant* data, const NodeCallback& callback) {
  if (!validPersistenceParam(data)) return callback(DL_TYPE_MISMATCH, nullptr);
  const uint32_t result = u32CEM_SaveMasterInstancesToSolution(*data);
  if (result < 0x10000000u) return callback(DL_OK, nullptr);
  comm::datalayer::Variant value;
  createDiagnosisResponse(&value, result);
  callback(DL_SUBMODULE_FAILURE, &value);
}

NodeBuilderRoot::NodeBuilderRoot(comm::datalayer::IProvider& provider, std::string bundlePath,
                                 std::string rootAddress)
    : m_oProvider(provider),
      m_oInstances("fieldbuses/ethercat/master/instances"),
      m_sRootAddress(std::move(rootAddress)),
      m_sTypePrefix("types/ethercat/master/") {
  const std::string schemaFolder = bundlePath + "/bfbs/";
  const std::string databaseFolder = bundlePath + "/mddb/";
  m_mapTypes["ecat_mddb"] = databaseFolder + "ethercat_dl_mddb.mddb";
  for (const char* name : kSchemas) m_mapTypes[m_sTypePrefix + name] = schemaFolder + name + ".bfbs";
  for (const auto& [key, path] : m_mapTypes) m_oProvider.registerType(key, path);
  m_oProvider.registerNode(m_sRootAddress + "/capable_interfaces", &m_oCapableInterfaces);
  m_oProvider.registerNode(m_sRootAddress + "/instances", &m_oInstances);
  m_oProvider.registerNode(m_sRootAddress + "/instances/*", &m_oInstances);
  m_oProvider.registerNode(m_sRootAddress + "/admin/cfg/load", &m_oLoad);
  m_oProvider.registerNode(m_sRootAddress + "/admin/cfg/save", &m_oSave);
}

NodeBuilderRoot::~NodeBuilderRoot() {
  for (const auto& entry : m_mapTypes) m_oProvider.unregisterType(entry.first);
  // No handler may run on the member nodes once they are gone.
  for (const char* suffix : {"/capable_interfaces", "/instances", "/instances/*", "/admin/cfg/load", "/admin/cfg/save"})
    m_oProvider.unregisterNode(m_sRootAddress + suffix);
}

}  // namespace comm::ethercat::master
