#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

OsciNodeTree::OsciNodeTree()
    : storageAddr(root + storage),
      influxDBAddr(storageAddr + influxDB),
      localAddr(storageAddr + local),
      adminAddr(root + admin),
      adminSave(adminAddr + cfg + save),
      adminLoad(adminAddr + cfg + load),
      systemAddr(root + system),
      systemSave(systemAddr + cfg + save),
      systemLoad(systemAddr + cfg + load),
      instancesAddr(root + instances),
      instance(instancesAddr + wildcard),
      instCfg(instance + cfg),
      instCfgSave(instCfg + save),
      instCfgLoad(instCfg + load),
      instChannels(instCfg + channels),
      instChannel(instChannels + wildcard),
      instBuffer(instCfg + buffer),
      instTrigger(instCfg + trigger),
      instDiagrams(instCfg + diagrams),
      instSignalType(instCfg + signalType),
      instDiagram(instDiagrams + wildcard),
      instViews(instDiagram + views),
      instView(instViews + wildcard),
      instCmd(instance + cmd),
      instCmdStart(instCmd + start),
      instCmdTrigger(instCmd + trigger),
      instCmdStop(instCmd + stop),
      instCmdReset(instCmd + reset),
      instCmdDisable(instCmd + disable),
      instCmdRecovery(instCmd + recovery),
      instState(instance + state),
      instOpstate(instState + opstate),
      instStateState(instState + state),
      instDiagInfo(instState + diagInfo),
      instRecValues(instance + recValues),
      instTriggerTime(instRecValues + triggerTime),
      instSignals(instRecValues + signals),
      instSignal(instSignals + wildcard),
      instSlice(instSignal + wildcard),
      instRecordCounter(instance + recordCounter),
      instAllSignals(instRecValues + allSignals) {}

const OsciNodeTree NodeTree;

}  // namespace comm::osci
