/*
 * Binds the addresses of the node tree to newly created handlers and registers each pair with the
 * provider manager. One creator covers saving and loading the whole system, the other covers the
 * instances and the storage settings. The addresses come from the shared NodeTree, which NodeBase
 * also uses to derive type names, so both follow a change made there.
 */
#include "comm/osci/osci_node_tree.h"
#include "comm/osci/provider_mgr.h"
#include "provider/nodes/scopes/node_scopes.h"
#include "provider/nodes/cfg/node_save_load.h"
#include "provider/nodes/scopes/node_scopes_storage.h"

namespace comm::osci {

void NodeSystemCfgCreator::addNodes(ProviderMgr* m) {
  const OsciNodeTree& t = NodeTree;
  // Address and operation must fit together, because the handler acts on the operation given here
  // and doesn't derive it from the address.
  m->addNode(t.systemSave, new NodeBackupRestore(m, SaveSystem));
  m->addNode(t.systemLoad, new NodeBackupRestore(m, LoadSystem));
  // These two expect a persistence request as a flatbuffer, whereas the two above take an optional
  // folder as a string.
  m->addNode(t.adminLoad, new NodeTransactionLoadSave(m, Load));
  m->addNode(t.adminSave, new NodeTransactionLoadSave(m, Save));
}

void NodeScopesCreator::addNodes(ProviderMgr* m) {
  const OsciNodeTree& t = NodeTree;
  m->addNode(t.instance, new NodeScopes(m));
  m->addNode(t.instSignalType, new NodeScopesSignalType(m));
  m->addNode(t.instBuffer, new NodeScopesBuffer(m));
  m->addNode(t.instTrigger, new NodeScopesTrigger(m));
  m->addNode(t.instCfg, new NodeScopesConfig(m));
  // The handler takes the instance name from the request address and drops the last segment to get
  // the configuration's address, so both nodes must sit directly below the configuration they
  // handle.
  m->addNode(t.instCfgLoad, new NodeBackupRestore(m, LoadInstance));
  m->addNode(t.instCfgSave, new NodeBackupRestore(m, SaveInstance));
  m->addNode(t.instChannel, new NodeScopesChannels(m));
  m->addNode(t.instDiagram, new NodeScopesDiagram(m));
  m->addNode(t.instView, new NodeScopesDiagramView(m));
  m->addNode(t.instCmdStart, new NodeScopesCmdStart(m));
  m->addNode(t.instCmdTrigger, new NodeScopesCmdTrigger(m));
  m->addNode(t.instCmdStop, new NodeScopesCmdStop(m));
  m->addNode(t.instCmdReset, new NodeScopesCmdReset(m));
  m->addNode(t.instCmdDisable, new NodeScopesCmdDisable(m));
  m->addNode(t.instCmdRecovery, new NodeScopesCmdRecovery(m));
  m->addNode(t.instState, new NodeScopesState(m));
  m->addNode(t.instDiagInfo, new NodeScopesDiagnosis(m));
  m->addNode(t.instOpstate, new NodeScopesOpstate(m));
  m->addNode(t.instRecValues, new NodeScopesOsciRecValues(m));
  m->addNode(t.instTriggerTime, new NodeScopesTime(m));
  m->addNode(t.instSignal, new NodeScopesRecChannels(m));
  m->addNode(t.instSlice, new NodeScopesRecSlice(m));
  m->addNode(t.instRecordCounter, new NodeScopesRecCounter(m));
  m->addNode(t.instAllSignals, new NodeScopesAllSignals(m));
  m->addNode(t.storageAddr, new NodeScopesStorage(m));
  m->addNode(t.influxDBAddr, new NodeScopesInfluxDB(m));
  m->addNode(t.localAddr, new NodeScopesLocalStorage(m));
}

}  // namespace comm::osci
