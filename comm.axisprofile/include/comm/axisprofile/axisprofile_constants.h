/*
 * Builds address strings and mapping tables that are looked up by member name or by id. The node
 * tree joins short path segments into full addresses in its constructor, longer ones from shorter
 * ones already built, while the master addresses and abort messages are plain compile-time
 * constants. One template makes the SoE-style and CANopen mapping tables: it pairs ids with their
 * group, leaves out the ids given to it and marks one as mandatory. The encoder category writes
 * its short lists by hand. Ids and counts come from axisprofile_types.h, so a new id there also
 * needs a group here.
 */
#pragma once
// Fixed names of the axis profile: its own node tree, the EtherCAT master
// addresses it reads, the encoder mapping lists, the abort messages of
// backup and restore and the description of its scheduler callables.
// Every translation unit holds its own copy, built at load, never written.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"

namespace comm::axisprofile::provider {

// 55 name segments, then 37 addresses composed of them.
struct AxisProfileNodeTree {
  // Runs after the default member initialisers, so the segments are filled before the first
  // address is joined.
  AxisProfileNodeTree();

  // Addresses that contain this segment are patterns over all profiles or all mapping items, not
  // the address of one node.
  std::string wildcard = "/*";
  // The only segment without a leading slash. It begins every composed address, so root + admin
  // gives "axisprofile/admin".
  std::string root = "axisprofile";
  // "/config" and "/cfg" are two different segments: the system addresses use the first, the admin
  // and profile addresses the second. Swapping them still compiles but names other nodes.
  std::string system = "/system", opstate = "/opstate", cmd = "/cmd", actual = "/actual", profiles = "/profiles",
              config = "/config", cfg = "/cfg", inputBuffer = "/input-buffer", outputBuffer = "/output-buffer",
              inputMapping = "/input-mapping", outputMapping = "/output-mapping";
  // The process-data item segments; no composed address uses them.
  std::string statusword = "/statusword", controlword = "/controlword", position = "/position",
              velocity = "/velocity", torqueForce = "/torque-force", diagcode = "/diagcode", switchRef = "/switch-ref",
              switchPoslim = "/switch-poslim", switchNeglim = "/switch-neglim", probe1Posedg = "/probe1-posedg",
              probe1Negedg = "/probe1-negedg", probe1Posdif = "/probe1-posdif", probe1Active = "/probe1-active",
              probe1Poslat = "/probe1-poslat", probe1Neglat = "/probe1-neglat", probe1Makfal = "/probe1-makfal",
              probe2Posedg = "/probe2-posedg", probe2Negedg = "/probe2-negedg", probe2Posdif = "/probe2-posdif",
              probe2Active = "/probe2-active", probe2Poslat = "/probe2-poslat", probe2Neglat = "/probe2-neglat",
              probe2Makfal = "/probe2-makfal";
  // "/profileBasicData" is the one segment in camel case; changing it to the hyphenated style
  // would change the node's address.
  std::string save = "/save", load = "/load", deviceAddress = "/device-address", deviceName = "/device-name",
              profileBasicData = "/profileBasicData", profileCategory = "/profile-category",
              scalingInformation = "/scaling-information", scalingStrategy = "/scaling-strategy",
              deviceScalingType = "/device-scaling-type", scalingNumerator = "/scaling-numerator",
              scalingDenominator = "/scaling-denominator", resolution = "/resolution", bootState = "/boot-state",
              admin = "/admin", bootTimeout = "/boot-timeout", driveNumber = "/drive-number", state = "/state",
              devicePosOffset = "/device-pos-offset", makePersistent = "/make-persistent";

  // Empty until the constructor body assigns them. An address declared here without an assignment
  // there stays empty, and the compiler does not complain.
  std::string adminAddr, adminCfgSave, adminCfgLoad, adminCfgMakePersistent, systemAddr, systemConfig,
      systemConfigSave, systemConfigLoad, systemOpstate, systemOpstateCmd, systemOpstateActual, systemBootTimeout,
      systemBootState, profilesAddr, profilesAny, profileCfg, profileCfgInputBuffer, profileCfgOutputBuffer,
      profileCfgSave, profileCfgLoad, profileCfgInputMapping, profileCfgInputMappingAny, profileCfgOutputMapping,
      profileCfgOutputMappingAny, profileCfgDeviceAddress, profileCfgDeviceName, profileCfgBasicData,
      profileCfgDriveNumber, profileCfgCategory, profileCfgScalingInformation, profileCfgScalingStrategy,
      profileCfgDeviceScalingType, profileCfgScalingNumerator, profileCfgScalingDenominator, profileCfgResolution,
      profileState, profileStateDevicePosOffset;
};

// Must stay inline because the body stands in a header outside the class. The order of the
// assignments matters: a line that reads an address not yet built sees an empty string, so
// systemConfigSave placed before systemConfig would become just "/save".
inline AxisProfileNodeTree::AxisProfileNodeTree() {
  adminAddr = root + admin;
  adminCfgSave = adminAddr + cfg + save;
  adminCfgLoad = adminAddr + cfg + load;
  adminCfgMakePersistent = adminAddr + cfg + makePersistent;
  systemAddr = root + system;
  systemConfig = systemAddr + config;
  systemConfigSave = systemConfig + save;
  systemConfigLoad = systemConfig + load;
  systemOpstate = systemAddr + opstate;
  systemOpstateCmd = systemOpstate + cmd;
  systemOpstateActual = systemOpstate + actual;
  systemBootTimeout = systemAddr + bootTimeout;
  systemBootState = systemAddr + bootState;
  profilesAddr = root + profiles;
  profilesAny = profilesAddr + wildcard;
  profileCfg = profilesAny + cfg;
  profileCfgInputBuffer = profileCfg + inputBuffer;
  profileCfgOutputBuffer = profileCfg + outputBuffer;
  profileCfgSave = profileCfg + save;
  profileCfgLoad = profileCfg + load;
  profileCfgInputMapping = profileCfg + inputMapping;
  profileCfgInputMappingAny = profileCfgInputMapping + wildcard;
  profileCfgOutputMapping = profileCfg + outputMapping;
  profileCfgOutputMappingAny = profileCfgOutputMapping + wildcard;
  profileCfgDeviceAddress = profileCfg + deviceAddress;
  profileCfgDeviceName = profileCfg + deviceName;
  profileCfgBasicData = profileCfg + profileBasicData;
  profileCfgDriveNumber = profileCfg + driveNumber;
  profileCfgCategory = profileCfg + profileCategory;
  profileCfgScalingInformation = profileCfg + scalingInformation;
  profileCfgScalingStrategy = profileCfgScalingInformation + scalingStrategy;
  profileCfgDeviceScalingType = profileCfgScalingInformation + deviceScalingType;
  profileCfgScalingNumerator = profileCfgScalingInformation + scalingNumerator;
  profileCfgScalingDenominator = profileCfgScalingInformation + scalingDenominator;
  profileCfgResolution = profileCfgScalingInformation + resolution;
  profileState = profilesAny + state;
  profileStateDevicePosOffset = profileState + devicePosOffset;
}

namespace {
// Built at run time, before the objects defined after it in the same translation unit, so their
// initialisers may read it. Copies in different units have different storage: compare the strings,
// not their addresses.
const AxisProfileNodeTree NodeTree;
}  // namespace

}  // namespace comm::axisprofile::provider

namespace comm::axisprofile {

// These pointers are constant-initialised, so unlike NodeTree they can be used from any static
// initialiser. This base has no slash at either end; the sub addresses below start with one and
// can be appended directly.
inline constexpr const char* DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES = "fieldbuses/ethercat/master/instances";
inline constexpr const char* DL_SUB_ADDRESS_MASTER_STATE = "/admin/fieldbus_status/master_state";
inline constexpr const char* DL_SUB_ADDRESS_MASTER_STATUS = "/admin/fieldbus_status/master_status";
inline constexpr const char* DL_SUB_ADDRESS_SLAVE_STATE = "/device_access/slave_state";
inline constexpr const char* DL_SUB_ADDRESS_SLAVE_STATUS = "/device_access/slave_status";
inline constexpr const char* DL_SUB_ADDRESS_DC_CFG_INFO = "/device_access/distributed_clock/config_info";
inline constexpr const char* DL_SUB_ADDRESS_RTDATA_INPUT_MASTER = "/realtime_data/input";

inline constexpr const char* MSG_ABORT_LOAD_CFG = "Abort load configuration!";
inline constexpr const char* MSG_ABORT_SAVE_CFG = "Abort save configuration!";
inline constexpr const char* MSG_ABORT_LOAD_SYSTEM_CFG = "Abort load system configuration!";
inline constexpr const char* MSG_ABORT_SAVE_SYSTEM_CFG = "Abort save system configuration!";
inline constexpr const char* MSG_ABORT_MAKE_PERSISTENCE = "Abort make persistence!";

namespace {
// Five entries, one per tag. Adjacent literals without a comma between them join into one entry,
// so a wrapped text needs its space before the closing quote, and a lost comma would merge two
// tags.
const std::vector<std::string> AXISPROFILE_CALLABLE_DESCRIPTION = {
    "@author Kelvane Automation",
    "@origin Motion",
    "@component Axisprofile",
    "@description Implements the real-time conversion from device data to motion values and back for various "
    "motion profiles for Ordix MOTION.",
    "@note This is an automatically generated callable. Please do not modify. Required exactly twice in a control "
    "system.",
};
}  // namespace


using InputMappingTable = std::map<InputMappingValueID, MappingCfgInfo>;
using OutputMappingTable = std::map<OutputMappingValueID, MappingCfgInfo>;

// The ids 1..count-1 not in `skip`, with their group; `required` is the one
// mandatory id.
template <typename Id>
std::map<Id, MappingCfgInfo> buildMappingTable(std::initializer_list<uint32_t> skip, uint32_t required) {
  // Mapping group of every input id 0..32 and output id 0..13.
  static constexpr std::array<MappingGroup, IN_COUNT> inputs = {
      GROUP_UNKNOWN, GROUP_BASE, GROUP_BASE, GROUP_BASE, GROUP_VELOCITY, GROUP_HOMING, GROUP_HOMING, GROUP_HOMING,
      GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE,
      GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_PROBE, GROUP_TORQUE_FORCE,
      GROUP_TORQUE_FORCE, GROUP_BASE, GROUP_SAFE_MOTION, GROUP_SAFE_MOTION, GROUP_USER_PDO, GROUP_USER_PDO,
      GROUP_USER_PDO, GROUP_USER_PDO, GROUP_USER_PDO, GROUP_USER_PDO};
  // The position in the list is the id. If a count grows and no entry is added, the code still
  // compiles and the missing tail entry becomes zero, which is GROUP_BASE and not GROUP_UNKNOWN.
  static constexpr std::array<MappingGroup, OUT_COUNT> outputs = {
      GROUP_UNKNOWN, GROUP_BASE, GROUP_BASE, GROUP_VELOCITY, GROUP_TORQUE_FORCE, GROUP_TORQUE_FORCE,
      GROUP_TORQUE_FORCE, GROUP_BASE, GROUP_USER_PDO, GROUP_USER_PDO, GROUP_USER_PDO, GROUP_USER_PDO, GROUP_USER_PDO,
      GROUP_USER_PDO};
  std::map<Id, MappingCfgInfo> table;
  // Generic because the two group arrays differ in length and therefore in type.
  auto fill = [&](const auto& groups) {
    // Starts at 1, so the unknown id 0 gets no entry and a lookup of it finds nothing.
    for (uint32_t id = 1; id < groups.size(); ++id) {
      // A skipped id is left out even if it is also the required one; the table would then have no
      // mandatory entry.
      if (std::find(skip.begin(), skip.end(), id) == skip.end())
        table[static_cast<Id>(id)] = MappingCfgInfo{groups[id], id == required};
    }
  };
  // The choice depends on the id type alone and is made at compile time. Any type other than the
  // input id gets the output groups.
  if constexpr (std::is_same_v<Id, InputMappingValueID>)
    fill(inputs);
  else
    fill(outputs);
  return table;
}

namespace sercos {
namespace {
// Holds 31 entries: ids 1 to 32 without 24. Only the status word is mandatory.
const InputMappingTable INPUT_ALL_MAPPING =
    buildMappingTable<InputMappingValueID>({IN_OPMODE_DISPLAY}, IN_STATUSWORD);
// Holds 12 entries: ids 1 to 13 without 7, the counterpart of the operation mode display left out
// above.
const OutputMappingTable OUTPUT_ALL_MAPPING =
    buildMappingTable<OutputMappingValueID>({OUT_OPMODE}, OUT_CONTROLWORD);
}  // namespace
}  // namespace sercos

namespace canopen {
namespace {
// Holds 26 entries: ids 1 to 32 without 10, 13, 14 and their second-probe counterparts 17, 20, 21.
// The operation mode display stays in, unlike in the sercos table.
const InputMappingTable INPUT_ALL_MAPPING =
    buildMappingTable<InputMappingValueID>(
                      {IN_PROBE1_ACTIVE, IN_PROBE1_POSDIF, IN_PROBE1_MAKFAL, IN_PROBE2_ACTIVE, IN_PROBE2_POSDIF,
                       IN_PROBE2_MAKFAL},
                      IN_STATUSWORD);
// Nothing is skipped, so all 13 outputs are present, including the operation mode.
const OutputMappingTable OUTPUT_ALL_MAPPING =
    buildMappingTable<OutputMappingValueID>({}, OUT_CONTROLWORD);
}  // namespace
}  // namespace canopen

namespace category_encoder {
namespace {
// Written by hand, since position and not the status word is the mandatory input here.
const InputMappingTable INPUT_ALL_MAPPING = {{IN_POSITION, {GROUP_BASE, true}}, {IN_VELOCITY, {GROUP_VELOCITY, false}}};
const OutputMappingTable OUTPUT_ALL_MAPPING = {};
// Repeats the keys of the input table above; change both together.
const std::vector<InputMappingValueID> AVAILABLE_INPUT_MAPPING = {IN_POSITION, IN_VELOCITY};
const std::vector<OutputMappingValueID> AVAILABLE_OUTPUT_MAPPING = {};
// Repeats the entries whose required flag is true in the input table, so the flag and this list
// must agree.
const std::vector<InputMappingValueID> MANDATORY_INPUT_MAPPING = {IN_POSITION};
const std::vector<OutputMappingValueID> MANDATORY_OUTPUT_MAPPING = {};
}  // namespace
}  // namespace category_encoder

}  // namespace comm::axisprofile
