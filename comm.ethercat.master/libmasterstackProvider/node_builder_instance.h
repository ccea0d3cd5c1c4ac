#pragma once
// The tree of one master instance below fieldbuses/ethercat/master/instances/<name>.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "features/node_builder/node_builder_factory.h"
#include "foe_nodes.h"
#include "instance_nodes.h"
#include "mailbox_nodes.h"
#include "slave_nodes.h"

namespace comm::ethercat::master {

class NodeBuilderInstance : public INodeBuilderInstance {
 public:
  NodeBuilderInstance(IEthercatMaster* master, comm::datalayer::IProvider& provider, std::string instancesAddress,
                      std::string instanceName, std::string bundlePath);
  ~NodeBuilderInstance() override;
  NodeBuilderInstance(const NodeBuilderInstance&) = delete;
  NodeBuilderInstance& operator=(const NodeBuilderInstance&) = delete;

  std::string getInstanceAddress() override { return m_sInstanceAddress; }

 private:
  comm::datalayer::IProvider& m_oProvider;
  std::map<std::string, std::string> m_mapTypes;
  std::string m_sInstanceAddress;
  FoeDownloadNode* m_poFoeDownloadNode = nullptr;
  FoeUploadNode* m_poFoeUploadNode = nullptr;
  FieldbusConfig m_oFieldbusConfig;
  Checksum m_oChecksum;
  MasterInfo m_oMasterInfo;
  MasterState m_oMasterState;
  MasterStatus m_oMasterStatus;
  NumConfiguredSlaves m_oNumConfiguredSlaves;
  NumConfiguredMailboxSlaves m_oNumConfiguredMailboxSlaves;
  NumConnectedSlaves m_oNumConnectedSlaves;
  NumConnectedDcSlaves m_oNumConnectedDcSlaves;
  TopologyStatus m_oTopologyStatus;
  SlaveStatisticCounters m_oSlaveStatisticCounters;
  SlaveStatisticModeAuto m_oSlaveStatisticModeAuto;
  SlaveStatisticReset m_oSlaveStatisticReset;
  SlaveStatisticModeSingleShotTrigger m_oSlaveStatisticModeSingleShotTrigger;
  InhibitTime m_oInhibitTime;
  FrameStatisticCounters m_oFrameStatisticCounters;
  FrameStatisticReset m_oFrameStatisticReset;
  MailboxStatisticCounters m_oMailboxStatisticCounters;
  MailboxStatisticReset m_oMailboxStatisticReset;
  LinkLayerStatisticNode m_oLinkLayerStatisticNode;
  LinkLayerStatisticCounters m_oLinkLayerStatisticCounters;
  LinkLayerStatisticReset m_oLinkLayerStatisticReset;
  MsuConfigInfo m_oMsuConfigInfo;
  MsuOnlineInfo m_oMsuOnlineInfo;
  MsuIdList m_oMsuIdList;
  MsuIdToName m_oMsuIdToName;
  MsuNameToId m_oMsuNameToId;
  DcMasterConfigInfo m_oDcMasterConfigInfo;
  DcMasterOnlineInfo m_oDcMasterOnlineInfo;
  DcSlaveConfigInfo m_oDcSlaveConfigInfo;
  DcSlaveOnlineInfo m_oDcSlaveOnlineInfo;
  LinkLayerNode m_oLinkLayerNode;
  LinkLayerConfigInfo m_oLinkLayerConfigInfo;
  LinkLayerOnlineInfo m_oLinkLayerOnlineInfo;
  UserDataStringNode m_oUserDataStringNode;
  SlaveToSlaveConfigInfo m_oSlaveToSlaveConfigInfo;
  SlaveToSlaveOnlineInfo m_oSlaveToSlaveOnlineInfo;
  TaskDefaultInfo m_oTaskDefaultInfo;
  AoeConfigInfo m_oAoeConfigInfo;
  AoeControl m_oAoeControl;
  AoeData m_oAoeData;
  ReadWrite m_oReadWrite;
  EntryDescription m_oEntryDescription;
  ObjectDescription m_oObjectDescription;
  ObjectDictionaryList m_oObjectDictionaryList;
  SDOasync m_oSDOasync;
  ProfileChannelInfo m_oProfileChannelInfo;
  EoeConfigInfo m_oEoeConfigInfo;
  ParameterAsync m_oParameterAsync;
  VoeData m_oVoeData;
  SlaveConfigInfo m_oSlaveConfigInfo;
  SlaveEeprom m_oSlaveEeprom;
  SlaveOnlineInfo m_oSlaveOnlineInfo;
  SlaveRegister m_oSlaveRegister;
  SlaveState m_oSlaveState;
  SlaveStatus m_oSlaveStatus;
  SlaveAddressMapping m_oSlaveAddressMapping;
  ConfigInfo m_oConfigInfo;
  // Built with the others but served at no address.
};

}  // namespace comm::ethercat::master
