#include "platform/syshandler/system_nodes.h"

#include "metadata_generated.h"
#include "network_interfaces_generated.h"

extern "C" {
extern const unsigned char network_interfaces_bfbs[];
extern const unsigned int network_interfaces_bfbs_len;
extern const unsigned char scheduler_duration_bfbs[];
extern const unsigned int scheduler_duration_bfbs_len;
extern const unsigned char scheduler_histogram_bfbs[];
extern const unsigned int scheduler_histogram_bfbs_len;
}

namespace platform::syshandler {

namespace {
// The types the nodes of the platform's services name as their values'
// types: the network service's interfaces and the scheduler's run-time
// statistics, which the data layer's timing nodes serve.
struct PlatformType {
  const char* address;
  const unsigned char* schema;
  const unsigned int* size;
};
const PlatformType PLATFORM_TYPES[] = {
    {"types/networkmanager/interfaces", network_interfaces_bfbs, &network_interfaces_bfbs_len},
    {"types/scheduler/duration", scheduler_duration_bfbs, &scheduler_duration_bfbs_len},
    {"types/scheduler/histogram", scheduler_histogram_bfbs, &scheduler_histogram_bfbs_len},
};
}  // namespace

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

SystemNodes::SystemNodes(SystemHandler& handler, DeviceInfo device) : m_handler(handler), m_device(std::move(device)) {
  m_fixed["system/typeplate/serialNumber"].setValue(m_device.serialNumber);
  m_fixed["system/typeplate/typePlateType"].setValue(m_device.typePlateType);
  std::vector<NetworkInterface> interfaces = m_device.interfaces;
  if (interfaces.empty())
    for (const auto& name : m_device.networkInterfaces) interfaces.push_back({name, {}});
  m_fixed["system/resources/network/interfaces"] = buildNetworkInterfaces(interfaces);
  m_fixed["system/apps/installed/snap_kelvane-plc/release/version"].setValue(m_device.plcReleaseVersion);
}

Variant buildNetworkInterfaces(const std::vector<NetworkInterface>& interfaces) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<networkmanager::Interface>> list;
  for (const auto& interface : interfaces) {
    std::vector<flatbuffers::Offset<networkmanager::Address>> addresses;
    for (const auto& address : interface.addresses)
      addresses.push_back(
          networkmanager::CreateAddressDirect(builder, address.address.c_str(), address.kind.c_str()));
    list.push_back(networkmanager::CreateInterfaceDirect(builder, interface.name.c_str(), &addresses));
  }
  builder.Finish(networkmanager::CreateInterfacesDirect(builder, &list));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

std::vector<std::string> SystemNodes::addresses() const {
  std::vector<std::string> all{BUSY, STATE};
  for (auto& [address, value] : m_fixed) all.push_back(address);
  return all;
}

DlResult SystemNodes::registerAt(comm::datalayer::IProvider& provider) {
  for (auto& address : addresses()) {
    const DlResult result = provider.registerNode(address, this);
    if (result != comm::datalayer::DL_OK) return result;
  }
  for (const PlatformType& type : PLATFORM_TYPES) {
    Variant schema;
    schema.setFlatbuffers(type.schema, *type.size);
    const DlResult result = provider.registerType(type.address, schema);
    if (result != comm::datalayer::DL_OK) return result;
  }
  return comm::datalayer::DL_OK;
}

void SystemNodes::unregisterAt(comm::datalayer::IProvider& provider) {
  for (auto& address : addresses()) provider.unregisterNode(address);
  for (const PlatformType& type : PLATFORM_TYPES) provider.unregisterType(type.address);
}

void SystemNodes::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
}

void SystemNodes::onRemove(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
}

void SystemNodes::onBrowse(const std::string&, const ResponseCallback& callback) {
  Variant children;
  children.setValue(std::vector<std::string>{});
  callback(comm::datalayer::DL_OK, &children);
}

void SystemNodes::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  Variant value;
  if (address == BUSY) {
    value.setValue(m_handler.busy());
  } else if (address == STATE) {
    value.setValue(std::string(m_handler.stateText()));
  } else {
    auto it = m_fixed.find(address);
    if (it == m_fixed.end()) {
      callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    value = it->second;
  }
  callback(comm::datalayer::DL_OK, &value);
}

void SystemNodes::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address != STATE) {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
    return;
  }
  if (data == nullptr) {
    callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const DlResult result = m_handler.writeState(*data);
  callback(result, result == comm::datalayer::DL_OK ? data : nullptr);
}

namespace {
struct NodeDescription {
  const char* address;
  const char* type;
  const char* description;
};
constexpr NodeDescription DESCRIPTIONS[] = {
    {SystemNodes::BUSY, "types/datalayer/bool8", "true until the host has started every bundle"},
    {SystemNodes::STATE, "types/datalayer/string",
     "system state; write SERVICE, SETUP or OPERATING to request a switch"},
    {"system/typeplate/serialNumber", "types/datalayer/string", "serial number of the device"},
    {"system/typeplate/typePlateType", "types/datalayer/string", "type of the device"},
    {"system/resources/network/interfaces", "types/networkmanager/interfaces", "network interfaces of the device"},
    {"system/apps/installed/snap_kelvane-plc/release/version", "types/datalayer/string",
     "release of the installed PLC app"},
};
}  // namespace

void SystemNodes::onMetadata(const std::string& address, const ResponseCallback& callback) {
  for (const auto& node : DESCRIPTIONS) {
    if (address != node.address) continue;
    const bool writable = address == STATE;
    flatbuffers::FlatBufferBuilder builder(256);
    const auto operations = comm::datalayer::CreateAllowedOperations(builder, true, writable, false, false, false);
    std::vector<flatbuffers::Offset<comm::datalayer::Reference>> references;
    references.push_back(comm::datalayer::CreateReferenceDirect(builder, "readType", node.type));
    if (writable) references.push_back(comm::datalayer::CreateReferenceDirect(builder, "writeType", node.type));
    const auto description = builder.CreateString(node.description);
    const auto url = builder.CreateString("");
    const auto referenceVector = builder.CreateVectorOfSortedTables(&references);
    builder.Finish(comm::datalayer::CreateMetadata(builder, comm::datalayer::NodeClass_Variable, operations,
                                                   description, url, 0, comm::datalayer::DisplayFormat_Auto, 0, 0,
                                                   referenceVector));
    Variant metadata;
    metadata.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    callback(comm::datalayer::DL_OK, &metadata);
    return;
  }
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

}  // namespace platform::syshandler
