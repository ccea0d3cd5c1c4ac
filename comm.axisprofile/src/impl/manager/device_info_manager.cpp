/*
 * Owns the fieldbus masters by instance name and collects address and protocols of the configured
 * devices by device name. updateProfileAddress reads the devices through the data layer, copies
 * their addresses into the profiles and looks for address conflicts. validateProtocolInfo relies
 * on the devices collected by that call. The profile map belongs to the manager and is only
 * referenced here.
 */
#include <utility>
#include <vector>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/device_fbs_data_helper.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::axisprofile {

namespace {
constexpr uint32_t MAIN_ERROR = 0x090F0001;
// The protocols of a device are a bit mask, so a device may offer both: 4 is CoE alone, 16 is SoE
// alone, 20 is both.
constexpr uint32_t PROTOCOL_COE = 1u << 2;
constexpr uint32_t PROTOCOL_SOE = 1u << 4;
}  // namespace

DeviceInfoManager::~DeviceInfoManager() { clear(); }

// Deletes the masters, so no cycle may be using them; the manager shuts the cycle out before it
// calls this. Factory, client and profile map stay set. It is also the only place here that
// removes collected devices.
void DeviceInfoManager::clear() {
  for (auto& [name, master] : m_masters) delete master;
  m_masters.clear();
  m_devices.clear();
}

// Returns the existing master of an instance or creates one, so profiles on the same instance
// share it. The map keeps ownership; callers must not delete the result.
IFieldbusMaster* DeviceInfoManager::findAndCreateFieldbusMaster(const std::string& instance) {
  if (instance.empty()) return nullptr;
  auto it = m_masters.find(instance);
  if (it != m_masters.end()) return it->second;
  IFieldbusMaster* master = new FieldbusMaster(instance.c_str(), m_factory);
  m_masters.emplace(instance, master);
  return master;
}

// Linking is what lets the cycle pass this master's time on to the profile. Returns false without
// creating a master if the name is empty or the profile is null.
bool DeviceInfoManager::addFieldbusInstance(const std::string& instance, IAxisProfileInternal* profile) {
  if (instance.empty() || profile == nullptr) return false;
  IFieldbusMaster* master = findAndCreateFieldbusMaster(instance);
  if (master == nullptr) return false;
  master->addLinkedProfile(profile);
  return true;
}

// Reads the devices of each known master and stops at the first instance that fails; devices read
// up to then stay in m_devices. Without profiles nothing is read and a missing client is no error.
AxisProfileResult DeviceInfoManager::initAvailableDeviceInfo() {
  if (m_profiles == nullptr || m_profiles->empty()) return APR_OK;
  if (m_client == nullptr) return APR_NULL_POINTER;
  comm::datalayer::Variant count;
  for (const auto& [instance, master] : m_masters) {
    const AxisProfileResult r = fillDeviceInfo(instance, count);
    if (r != APR_OK) {
      APR_DIAGNOSIS(0x090F0008, 0x0C580033, "", "Read device Info failed on fieldbus Instance %s.", instance.c_str());
      return r;
    }
  }
  return APR_OK;
}

// Asks for the number of configured slaves first and then reads them one by one, with one request
// per address.
AxisProfileResult DeviceInfoManager::fillDeviceInfo(const std::string& instance, comm::datalayer::Variant& count) {
  const std::string base = std::string(DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES) + "/" + instance + "/";
  const std::string countNode = base + "admin/fieldbus_status/num_configured_slaves/";
  const comm::datalayer::DlResult r = m_client->readSync(countNode, &count, "");
  if (static_cast<int32_t>(r) < 0) {
    APR_TRACE_ERR("Not able to read slaves count with address: %s, error: %s", countNode.c_str(), r.toString());
    return APR_DL_SLAVE_INFO;
  }
  uint32_t number = 0;
  AxisProfileResult result = DeviceFbsDataHelper::extractCfgSlaveNum(count, number);
  if (result != APR_OK) {
    APR_TRACE_ERR("Failed to extract configured slave number of field Instance %s .", instance.c_str());
    return result;
  }
  const std::string node = base + "device_access/slave_config_info/";
  comm::datalayer::Variant request;
  for (uint32_t k = 0; k < number; ++k) {
    // Addresses are counted up from 1001: three slaves are read at 1001, 1002 and 1003.
    const uint32_t address = 1001 + k;
    // The request has to be generated anew in each round, because the read puts its answer into
    // the same variant.
    DeviceFbsDataHelper::generateAddressRequest(address, request);
    result = fillSingleDeviceInfo(node, request, address);
    if (result != APR_OK) {
      APR_TRACE_ERR("Failed to inquiry SingleDeviceInfo of field Instance %s at address: %u, error: 0x%x",
                    instance.c_str(), address, static_cast<unsigned>(result));
      return result;
    }
  }
  return APR_OK;
}

// The variant carries the request in and the answer out, so its content is changed after the call.
AxisProfileResult DeviceInfoManager::fillSingleDeviceInfo(const std::string& node, comm::datalayer::Variant& value,
                                                          uint32_t address) {
  const comm::datalayer::DlResult r = m_client->readSync(node, &value, "");
  if (static_cast<int32_t>(r) < 0) {
    APR_TRACE_ERR("Not able to read slaves information with address: %s, error: %s", node.c_str(), r.toString());
    return APR_DL_SLAVE_INFO;
  }
  std::string name;
  uint32_t protocols = 0;
  const AxisProfileResult result = DeviceFbsDataHelper::extractSlaveCfgInfo(value, name, protocols);
  if (result != APR_OK) {
    APR_TRACE_ERR("Failed to extract configured slave name and protocol information.");
    return result;
  }
  // emplace leaves an existing entry as it is: if a name turns up at 1001 and again at 1004, 1001
  // stays. The same holds when the devices are read again without a clear() in between.
  m_devices.emplace(name, DeviceProtocolInfo{address, protocols});
  return APR_OK;
}

// Brings the addresses in the profiles into line with the devices found, then checks the result
// for duplicates. If no device could be read, the configured addresses are kept and APR_OK is
// returned. A profile naming an unknown device ends the update; profiles before it already have
// their new address.
AxisProfileResult DeviceInfoManager::updateProfileAddress() {
  if (m_profiles == nullptr || m_profiles->empty()) return APR_OK;
  initAvailableDeviceInfo();  // its failures are reported by its own diagnosis
  if (m_devices.empty()) return APR_OK;
  std::vector<std::pair<std::string, uint32_t>> list;
  for (auto& [name, info] : *m_profiles) {
    IAxisProfileInternal* profile = info.profile;
    if (profile == nullptr) continue;
    const std::string device = profile->getDeviceName();
    if (!device.empty()) {
      auto it = m_devices.find(device);
      if (it == m_devices.end()) {
        APR_DIAGNOSIS(MAIN_ERROR, 0x0C580030, "",
                      "The device with name %s does not exist, please check device configuration", device.c_str());
        APR_TRACE_ERR("The device with name %s does not exist, please check device configuration", device.c_str());
        return APR_FAILED;
      }
      if (profile->getDeviceAddress() != it->second.address) {
        profile->setDeviceAddress(it->second.address);
        APR_TRACE_MSG("device address of %s update to %d successfully!", device.c_str(),
                      static_cast<int>(it->second.address));
      }
    }
    // Profiles without a device name are listed too, with the address they already have, so that a
    // clash with them is noticed.
    list.emplace_back(device, profile->getDeviceAddress());
  }
  return checkForDeviceAddressAndName(list);
}

// Counts for each entry how many entries carry its address. An entry counts itself, so 1 means
// unique: with 1001, 1002 and 1001 the first entry gets 2 and is examined further.
AxisProfileResult DeviceInfoManager::checkForDeviceAddressAndName(
    const std::vector<std::pair<std::string, uint32_t>>& list) {
  for (const auto& [device, address] : list) {
    size_t same = 0;
    for (const auto& other : list)
      if (other.second == address) ++same;
    if (same <= 1) continue;
    // Without a device name there is no strategy to look up, so a shared address is always a
    // conflict here.
    if (device.empty()) {
      APR_DIAGNOSIS(MAIN_ERROR, 0x0C580005, "",
                    "Device information Conflict! Please check for duplicate device address %d",
                    static_cast<int>(address));
      return APR_ITEM_MISSING;
    }
    if (m_profiles == nullptr) continue;
    auto it = m_profiles->find(device);
    if (it == m_profiles->end() || it->second.profile == nullptr) continue;
    // With this scaling strategy a shared address is accepted: it is traced and the check goes on
    // with the next entry.
    if (it->second.profile->getProfileScalingStrategyCfg().strategy == STRATEGY_COE_CALC_CONTROL) {
      APR_TRACE_MSG("Duplicate device name %s and address %d", device.c_str(), static_cast<int>(address));
      continue;
    }
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580005, "",
                  "Device information Conflict! Please check for duplicate device name %s and address %d",
                  device.c_str(), static_cast<int>(address));
    return APR_ITEM_MISSING;
  }
  return APR_OK;
}

// Compares the type of each profile with the protocol bits of its device and stops at the first
// mismatch. Profiles without a device name are not checked. With no devices collected the result
// is APR_OK, so updateProfileAddress has to run first.
AxisProfileResult DeviceInfoManager::validateProtocolInfo() {
  if (m_devices.empty() || m_profiles == nullptr || m_profiles->empty()) return APR_OK;
  for (auto& [name, info] : *m_profiles) {
    IAxisProfileInternal* profile = info.profile;
    if (profile == nullptr || *profile->getDeviceName() == '\0') continue;
    const std::string device = profile->getDeviceName();
    const DeviceProtocolInfo& entry = m_devices.emplace(device, DeviceProtocolInfo{}).first->second;
    const AxisProfileType type = profile->getProfileType();
    // Stays false for a type other than the two below, so such a profile is rejected with the text
    // "Unknown".
    bool fits = false;
    const char* configured = "Unknown";
    const char* actual = "Unknown";
    if (type == APR_TYPE_SOE) {
      // Only the bit of the profile's own type counts: with a mask of 4 an SoE profile fails, with
      // 20 it passes.
      fits = (entry.protocols & PROTOCOL_SOE) != 0;
      configured = "Servodrive_over_Ethercat";
      actual = "CANopen_over_EtherCAT";
    } else if (type == APR_TYPE_COE) {
      fits = (entry.protocols & PROTOCOL_COE) != 0;
      configured = "CANopen_over_Ethercat";
      actual = "Sercos_over_EtherCAT";
    }
    if (!fits) {
      APR_DIAGNOSIS(MAIN_ERROR, 0x0C580500, "",
                    "The protocol type in profile '%s' is configured as '%s', but the corresponding device '%s' is "
                    "in '%s' protocol.",
                    name.c_str(), configured, device.c_str(), actual);
      APR_TRACE_ERR(
          "The protocol type in profile '%s' is configured as '%s', but the corresponding device '%s' is in '%s' "
          "protocol.",
          name.c_str(), configured, device.c_str(), actual);
      return APR_FAILED;
    }
  }
  return APR_OK;
}

}  // namespace comm::axisprofile
