#include "node_builder_instance.h"

namespace comm::ethercat::master {


#define CEM_NODE_ROWS(X) \
  X("admin/fieldbus_config", m_oFieldbusConfig) \
  X("admin/fieldbus_config/checksum", m_oChecksum) \
  X("admin/fieldbus_status/master_info", m_oMasterInfo) \
  X("admin/fieldbus_status/master_state", m_oMasterState) \
  X("admin/fieldbus_status/master_status", m_oMasterStatus) \
  X("admin/fieldbus_status/num_configured_slaves", m_oNumConfiguredSlaves) \
  X("admin/fieldbus_status/num_configured_mailbox_slaves", m_oNumConfiguredMailboxSlaves) \
  X("admin/fieldbus_status/num_connected_slaves", m_oNumConnectedSlaves) \
  X("admin/fieldbus_status/num_connected_dc_slaves", m_oNumConnectedDcSlaves) \
  X("admin/fieldbus_status/topology_status", m_oTopologyStatus) \
  X("admin/fieldbus_statistic/slave/counters", m_oSlaveStatisticCounters) \
  X("admin/fieldbus_statistic/slave/mode/auto", m_oSlaveStatisticModeAuto) \
  X("admin/fieldbus_statistic/slave/reset", m_oSlaveStatisticReset) \
  X("admin/fieldbus_statistic/slave/mode/single_shot/trigger", m_oSlaveStatisticModeSingleShotTrigger) \
  X("admin/fieldbus_statistic/slave/mode/single_shot/inhibit_time", m_oInhibitTime) \
  X("admin/fieldbus_statistic/frame/counters", m_oFrameStatisticCounters) \
  X("admin/fieldbus_statistic/frame/reset", m_oFrameStatisticReset) \
  X("admin/fieldbus_statistic/mailbox/counters", m_oMailboxStatisticCounters) \
  X("admin/fieldbus_statistic/mailbox/reset", m_oMailboxStatisticReset) \
  X("admin/fieldbus_statistic/link_layer/*", m_oLinkLayerStatisticNode) \
  X("admin/fieldbus_statistic/link_layer/*/counters", m_oLinkLayerStatisticCounters) \
  X("admin/fieldbus_statistic/link_layer/*/reset", m_oLinkLayerStatisticReset) \
  X("admin/master_sync_units/config_info", m_oMsuConfigInfo) \
  X("admin/master_sync_units/online_info", m_oMsuOnlineInfo) \
  X("admin/master_sync_units/id_mapping/id_list", m_oMsuIdList) \
  X("admin/master_sync_units/id_mapping/id_to_name", m_oMsuIdToName) \
  X("admin/master_sync_units/id_mapping/name_to_id", m_oMsuNameToId) \
  X("admin/distributed_clocks/config_info", m_oDcMasterConfigInfo) \
  X("admin/distributed_clocks/online_info", m_oDcMasterOnlineInfo) \
  X("device_access/distributed_clock/config_info", m_oDcSlaveConfigInfo) \
  X("device_access/distributed_clock/online_info", m_oDcSlaveOnlineInfo) \
  X("admin/link_layer/*", m_oLinkLayerNode) \
  X("admin/link_layer/*/config_info", m_oLinkLayerConfigInfo) \
  X("admin/link_layer/*/online_info", m_oLinkLayerOnlineInfo) \
  X("admin/user_data/volatile/string", m_oUserDataStringNode) \
  X("admin/slave_to_slave/config_info", m_oSlaveToSlaveConfigInfo) \
  X("admin/slave_to_slave/online_info", m_oSlaveToSlaveOnlineInfo) \
  X("admin/task_config/task_default_info", m_oTaskDefaultInfo) \
  X("device_access/aoe/config_info", m_oAoeConfigInfo) \
  X("device_access/aoe/control", m_oAoeControl) \
  X("device_access/aoe/data", m_oAoeData) \
  X("device_access/aoe/data/readwrite", m_oReadWrite) \
  X("device_access/coe/entry_description", m_oEntryDescription) \
  X("device_access/coe/object_description", m_oObjectDescription) \
  X("device_access/coe/object_dictionary_list", m_oObjectDictionaryList) \
  X("device_access/coe/sdo", m_oSDOasync) \
  X("device_access/coe/profile_channel_info", m_oProfileChannelInfo) \
  X("device_access/eoe/config_info", m_oEoeConfigInfo) \
  X("device_access/soe/parameter", m_oParameterAsync) \
  X("device_access/voe/data", m_oVoeData) \
  X("device_access/slave_config_info", m_oSlaveConfigInfo) \
  X("device_access/slave_eeprom", m_oSlaveEeprom) \
  X("device_access/slave_online_info", m_oSlaveOnlineInfo) \
  X("device_access/slave_register", m_oSlaveRegister) \
  X("device_access/slave_state", m_oSlaveState) \
  X("device_access/slave_status", m_oSlaveStatus) \
  X("device_access/slave_address_mapping", m_oSlaveAddressMapping) \
  X("device_access/slave_variables/config_info", m_oConfigInfo)

#define CEM_INIT(address, member) , member(master)
#define CEM_REGISTER(address, member) m_oProvider.registerNode(m_sInstanceAddress + "/" + address, &member);
#define CEM_UNREGISTER(address, member) m_oProvider.unregisterNode(m_sInstanceAddress + "/" + address);

NodeBuilderInstance::NodeBuilderInstance(IEthercatMaster* master, comm::datalayer::IProvider& provider,
                                         std::string instancesAddress, std::string instanceName,
                                         std::string bundlePath)
    : m_oProvider(provider) CEM_NODE_ROWS(CEM_INIT) {
  m_sInstanceAddress = instancesAddress + "/" + instanceName;
  m_mapTypes.clear();
  m_mapTypes["ecat_mddb"] = bundlePath + "/mddb/" + "ethercat_dl_mddb.mddb";
  for (const auto& [key, path] : m_mapTypes) m_oProvider.registerType(key, path);
  CEM_NODE_ROWS(CEM_REGISTER)
  const std::string schema = bundlePath + "/bfbs/" + "foe.bfbs";
  m_poFoeDownloadNode =
      new FoeDownloadNode(master, &m_oProvider, m_sInstanceAddress + "/device_access/foe/download", schema);
  m_poFoeUploadNode = new FoeUploadNode(master, &m_oProvider, m_sInstanceAddress + "/device_access/foe/upload", schema);
}

NodeBuilderInstance::~NodeBuilderInstance() {
  delete m_poFoeDownloadNode;
  m_poFoeDownloadNode = nullptr;
  delete m_poFoeUploadNode;
  m_poFoeUploadNode = nullptr;
  // No request may reach a member node once it is gone.
  CEM_NODE_ROWS(CEM_UNREGISTER)
}

}  // namespace comm::ethercat::master
