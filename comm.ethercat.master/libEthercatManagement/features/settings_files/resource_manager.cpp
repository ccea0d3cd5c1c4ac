#include <cstdio>
#include <cstring>

#include "features/settings_files/ethercat_ini.h"
#include "filesystem_helper/filesystem_helper.h"

namespace comm::ethercat::master {

namespace {

const char kDefaultIni[] =
    "\n"
    "#----------------------------------------------------------------------\n"
    "# EtherCAT.ini\n"
    "# Initial EtherCAT master configuration.\n"
    "# Author: controller runtime team                                \n"
    "# Copyright (c) the controller runtime authors. All rights reserved.\n"
    "#----------------------------------------------------------------------\n"
    "[EtherCAT.Master]\n"
    "ConfigMode=ENI_FILE\n"
    "SyncMode=FREERUN\n"
    "CycleTimeUs=2000\n"
    "StartupTargetMode=OP\n"
    "AllSlavesMustReachMasterState=FALSE\n"
    "WkcErrorMode=IGNORE_INPUTS\n"
    "[EtherCAT.Master.EoE.Endpoint]\n"
    "Enabled=FALSE\n";

const char kDefaultXml[] =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
    "<!--************************************************************************\n"
    "  EtherCAT.xml\n"
    "  Initial EtherCAT master configuration.\n"
    "  Author: controller runtime team                                                                                        \n"
    "  Copyright (c) the controller runtime authors. All rights reserved.\n"
    "************************************************************************-->\n"
    "<EtherCATConfig xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
    "  <Config>\n"
    "    <Master>\n"
    "      <Info>\n"
    "        <Name>EtherCAT_Master</Name>\n"
    "        <Destination>FFFFFFFFFFFF</Destination>\n"
    "        <Source>FFFFFFFFFFFF</Source>\n"
    "        <EtherType>A488</EtherType>\n"
    "      </Info>\n"
    "      <InitCmds>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>read slave count</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>7</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>304</Ado>\n"
    "          <Data>0000</Data>\n"
    "          <Retries>0</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>read slave count</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>7</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>304</Ado>\n"
    "          <Data>0000</Data>\n"
    "          <Retries>0</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>enable ECAT IRQ</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>512</Ado>\n"
    "          <Data>0400</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear configured addresses</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>16</Ado>\n"
    "          <Data>0000</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear crc register</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>768</Ado>\n"
    "          <Data>0000000000000000</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <Transition>PI</Transition>\n"
    "          <Transition>BI</Transition>\n"
    "          <Transition>SI</Transition>\n"
    "          <Transition>OI</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear fmmu</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>1536</Ado>\n"
    "          <DataLength>256</DataLength>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear sm</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>2048</Ado>\n"
    "          <DataLength>256</DataLength>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear dc system time</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>2320</Ado>\n"
    "          <DataLength>32</DataLength>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>clear dc cycle cfg</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>2433</Ado>\n"
    "          <Data>00</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>reset dc speed</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>2352</Ado>\n"
    "          <Data>0010</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>configure dc filter</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>2356</Ado>\n"
    "          <Data>000C</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "        <InitCmd>\n"
    "          <Transition>IP</Transition>\n"
    "          <BeforeSlave>1</BeforeSlave>\n"
    "          <Comment>disable second physical address</Comment>\n"
    "          <Requires>cycle</Requires>\n"
    "          <Cmd>8</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>259</Ado>\n"
    "          <Data>00</Data>\n"
    "          <Retries>3</Retries>\n"
    "        </InitCmd>\n"
    "      </InitCmds>\n"
    "    </Master>\n"
    "    <Cyclic>\n"
    "      <Frame>\n"
    "        <Cmd>\n"
    "          <State>OP</State>\n"
    "          <State>SAFEOP</State>\n"
    "          <State>PREOP</State>\n"
    "          <Comment>cyclic cmd</Comment>\n"
    "          <Cmd>7</Cmd>\n"
    "          <Adp>0</Adp>\n"
    "          <Ado>304</Ado>\n"
    "          <DataLength>2</DataLength>\n"
    "          <Cnt>1</Cnt>\n"
    "          <InputOffs>0</InputOffs>\n"
    "          <OutputOffs>0</OutputOffs>\n"
    "        </Cmd>\n"
    "      </Frame>\n"
    "    </Cyclic>\n"
    "  </Config>\n"
    "</EtherCATConfig>\n";

}  // namespace


const xResourceManager::Resource xResourceManager::m_arResources[2] = {
    {"DEFAULT_ETHERCAT_INI", "Default / initial configuration file (ini).",
     reinterpret_cast<const uint8_t*>(kDefaultIni), sizeof kDefaultIni - 1},
    {"DEFAULT_ETHERCAT_XML", "Default / initial configuration file (eni).",
     reinterpret_cast<const uint8_t*>(kDefaultXml), sizeof kDefaultXml - 1},
};
static_assert(sizeof kDefaultIni - 1 == 537, "default ethercat.ini");
static_assert(sizeof kDefaultXml - 1 == 5408, "default network information file");

const xResourceManager::Resource* xResourceManager::find(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& r : m_arResources)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

xResourceManager* xResourceManager::poGetInstance() {
  static xResourceManager manager;
  return &manager;
}

uint32_t xResourceManager::u32GetResourcePointerByName(const char* name, const uint8_t** data, size_t* size) const {
  const Resource* r = find(name);
  if (r == nullptr || data == nullptr || size == nullptr) return 0xFFFFFFFFu;
  *data = r->data;
  *size = r->size;
  return 0;
}

uint32_t xResourceManager::u32GetResourceFileByName(const char* name, const char* path, bool) const {
  const Resource* r = find(name);
  if (r == nullptr || path == nullptr) return 0xFFFFFFFFu;
  return boCemWriteFileAtomic(path, r->data, r->size) ? 0u : 0xFFFFFFFFu;
}

}  // namespace comm::ethercat::master
