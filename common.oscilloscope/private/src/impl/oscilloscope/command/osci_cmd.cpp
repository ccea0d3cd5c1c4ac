/*
 * Runs the recording life cycle of an oscilloscope instance from a table of handlers keyed by
 * buffer type, operating state and command. The table is filled once by the Init methods; after
 * that a command is looked up and its handler run, and the handler may move the instance to
 * another state, which selects the row for later commands. User commands share the table with
 * OSCI_CMD_NO_EVENT, whose handlers do one step of recording. A start checks the system state and
 * the configuration, puts the channels into the pool and only then changes the state.
 */
#include "comm/osci/osci_cmd.h"

#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instance.h"

namespace comm::osci {

namespace {
constexpr const char* CMD_SOURCE = "src/impl/oscilloscope/command/osci_cmd";
}

// Being a macro, it makes __func__ and __LINE__ resolve in the calling method. It calls entity(),
// which locks m_entityMutex, so it must not be used while that non-recursive mutex is held.
#define OSCI_CMD_DIAG(mainCode, detailCode, text) \
  Dia::sendNewDiagnosis(0, (mainCode), (detailCode), entity().c_str(), CMD_SOURCE, __func__, __LINE__, "%s", (text))

// Leaves the handler table to InitCmdEventStateMach. The instance is held as a raw pointer and is
// not owned, so it has to outlive the use of the handlers.
OsciCmd::OsciCmd(IOsciInstance* instance)
    : m_osciInstance(instance), m_cmdList{"start", "stop", "trigger", "reset", "save", "load", "disable"} {}

void OsciCmd::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  std::lock_guard<std::mutex> lock(m_entityMutex);
  m_entityInfoIf = std::move(info);
}

std::string OsciCmd::entity() {
  std::lock_guard<std::mutex> lock(m_entityMutex);
  return entityText(m_entityInfoIf);
}

// The bulk-read table starts as a copy of the repeat table, so its Init call has to stay behind
// the repeat one. The handlers capture this, which ties the finished table to this object.
void OsciCmd::InitCmdEventStateMach() {
  InitSingleShotCmdEventStateMach();
  InitContinueCmdEventStateMach();
  InitRepeatCmdEventStateMach();
  InitBulkReadCmdEventStateMach();
}

// Fills the UNCONFIGURED row with handlers that answer ERR_OSCI_FAILED. These cells exist, so
// isValidCmdEventStaMchCheck returns true for them, while a cell that was never filled gives
// ERR_CMD_NOT_ACCEPTED. With acceptStop the STOP cell is overwritten afterwards and a stop with
// nothing running succeeds.
void OsciCmd::refuseRow(BufferTypeEnum buffer, bool acceptStop) {
  auto& row = m_cmdEventStaMchMap[buffer][OSCI_STATE_UNCONFIGURED];
  const OsciCmdHandler refuse = [] { return ERR_OSCI_FAILED; };
  for (OsciCmdTypeEnum cmd : {OSCI_CMD_START, OSCI_CMD_STOP, OSCI_CMD_TRIGGER, OSCI_CMD_RESET, OSCI_CMD_DISABLE,
                              OSCI_CMD_NO_EVENT, OSCI_CMD_RECOVERY})
    row[cmd] = refuse;
  if (acceptStop) row[OSCI_CMD_STOP] = [] { return OSCI_OK; };
}

// One recording per start: CONFIGURED, WAIT_TRIGGER, TRIGGERED, COMPLETE. COMPLETE has no NO_EVENT
// cell, so nothing more is recorded until the next start.
void OsciCmd::InitSingleShotCmdEventStateMach() {
  refuseRow(SINGLE_SHOT, true);
  auto& table = m_cmdEventStaMchMap[SINGLE_SHOT];
  const OsciCmdHandler accept = [] { return OSCI_OK; };
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_START] = [this] { return startTo(OSCI_STATE_WAIT_TRIGGER); };
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_STOP] = accept;
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_DISABLE] = [this] { return cmdDisable(); };
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_NO_EVENT] = [this] { return armedStep(); };
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_TRIGGER] = [this] { return cmdTrigger(); };
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_STOP] = [this] { return stopWhileArmed(); };
  table[OSCI_STATE_TRIGGERED][OSCI_CMD_NO_EVENT] = [this] { return triggeredStep(false); };
  table[OSCI_STATE_TRIGGERED][OSCI_CMD_STOP] = [this] { return stopWhileTriggered(); };
  table[OSCI_STATE_COMPLETE][OSCI_CMD_START] = [this] { return startTo(OSCI_STATE_WAIT_TRIGGER); };
  table[OSCI_STATE_COMPLETE][OSCI_CMD_STOP] = accept;
}

// Has no trigger phase: a start goes straight to CONTINUOUS, and each step there hands over what
// it recorded until a stop comes.
void OsciCmd::InitContinueCmdEventStateMach() {
  refuseRow(CONTINUE, false);
  auto& table = m_cmdEventStaMchMap[CONTINUE];
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_START] = [this] { return startTo(OSCI_STATE_CONTINUOUS); };
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_DISABLE] = [this] { return cmdDisable(); };
  table[OSCI_STATE_CONTINUOUS][OSCI_CMD_NO_EVENT] = [this] { return continuousStep(); };
  table[OSCI_STATE_CONTINUOUS][OSCI_CMD_STOP] = [this] { return stopContinuous(); };
}

// Same path as single shot, but triggeredStep(true) arms again after a complete record. STOP has
// no cell in CONFIGURED or COMPLETE, so there it gives ERR_CMD_NOT_ACCEPTED rather than OSCI_OK.
void OsciCmd::InitRepeatCmdEventStateMach() {
  for (BufferTypeEnum buffer : {REPEAT}) {
    refuseRow(buffer, false);
    auto& table = m_cmdEventStaMchMap[buffer];
    table[OSCI_STATE_CONFIGURED][OSCI_CMD_START] = [this] { return startTo(OSCI_STATE_WAIT_TRIGGER); };
    table[OSCI_STATE_CONFIGURED][OSCI_CMD_DISABLE] = [this] { return cmdDisable(); };
    table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_NO_EVENT] = [this] { return armedStep(); };
    table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_TRIGGER] = [this] { return cmdTrigger(); };
    table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_STOP] = [this] { return stopWhileArmed(); };
    table[OSCI_STATE_TRIGGERED][OSCI_CMD_NO_EVENT] = [this] { return triggeredStep(true); };
    table[OSCI_STATE_TRIGGERED][OSCI_CMD_STOP] = [this] { return stopWhileTriggered(); };
    table[OSCI_STATE_COMPLETE][OSCI_CMD_START] = [this] { return startTo(OSCI_STATE_WAIT_TRIGGER); };
  }
}

// Adds recovery to the repeat behaviour, in the two states where no recording runs. In
// UNCONFIGURED the copied row still refuses it.
void OsciCmd::InitBulkReadCmdEventStateMach() {
  m_cmdEventStaMchMap[BULK_READ] = m_cmdEventStaMchMap[REPEAT];
  auto& table = m_cmdEventStaMchMap[BULK_READ];
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_RECOVERY] = [this] { return cmdRecovery(); };
  table[OSCI_STATE_COMPLETE][OSCI_CMD_RECOVERY] = [this] { return cmdRecovery(); };
}

// Looks up level by level with find instead of operator[], which would insert empty cells and make
// unknown commands look valid. The pointer leads into the table and holds only while that cell
// stays in place.
const OsciCmdHandler* OsciCmd::find(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                    const OsciCmdTypeEnum& cmd) const {
  auto byBuffer = m_cmdEventStaMchMap.find(buffer);
  if (byBuffer == m_cmdEventStaMchMap.end()) return nullptr;
  auto byState = byBuffer->second.find(state);
  if (byState == byBuffer->second.end()) return nullptr;
  auto byCmd = byState->second.find(cmd);
  if (byCmd == byState->second.end()) return nullptr;
  return &byCmd->second;
}

bool OsciCmd::isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                         const OsciCmdTypeEnum& cmd) {
  return find(buffer, state, cmd) != nullptr;
}

OsciResult OsciCmd::executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                                   const OsciCmdTypeEnum& cmd) {
  const OsciCmdHandler* handler = find(buffer, state, cmd);
  return handler != nullptr ? (*handler)() : ERR_CMD_NOT_ACCEPTED;
}

// A missing instance is always traced, but a diagnosis is sent only when an entity is known to
// report it for.
OsciResult OsciCmd::cmdCheckOsciInstance() {
  if (m_osciInstance != nullptr) return OSCI_OK;
  OSCI_TRACE_ERR("m_osciInstance as nullptr!");
  bool hasEntity = false;
  {
    // The scope ends before OSCI_CMD_DIAG, which locks the same mutex again through entity().
    std::lock_guard<std::mutex> lock(m_entityMutex);
    hasEntity = m_entityInfoIf != nullptr;
  }
  if (hasEntity) OSCI_CMD_DIAG(0x100F0005, 0x0C310482, "Instance is not exist");
  return ERR_OSCI_NULLPTR;
}

// Gate for every start. Besides checking the state of the "oscilloscope" callable it loads
// m_osciCfgIf, which judgeCfgValid works on next, so the two must run in this order.
OsciResult OsciCmd::getSchedulerState() {
  {
    std::lock_guard<std::mutex> lock(m_entityMutex);
    if (!m_entityInfoIf) return ERR_OSCI_NULLPTR;
  }
  if (m_osciInstance == nullptr) {
    OSCI_TRACE_ERR("m_osciInstance as nullptr! ");
    OSCI_CMD_DIAG(0x100F0004, 0x0C310850, "The instance handle is NULL");
    return ERR_OSCI_NULLPTR;
  }
  IOsciComponent* component = m_osciInstance->getOsciCmpIf();
  if (component == nullptr) {
    OSCI_TRACE_ERR("osci component as nullptr");
    OSCI_CMD_DIAG(0x100F0004, 0x0C310850, "The oscilloscope component handle is NULL");
    return ERR_OSCI_NULLPTR;
  }
  auto factory = component->getCallableFactory();
  // Without a factory the state counts as 3, which is not 4, so the start is refused with
  // ERR_INSTANCE_BUSY.
  const uint32_t state = factory ? factory->getCallableState("oscilloscope") : 3;
  if (state != 4) {
    OSCI_CMD_DIAG(0x100F0005, 0x0C310486,
                  " It is not permitted to START an Oscilloscope instance, if the system is not in state 'OPERATING'");
    return ERR_INSTANCE_BUSY;
  }
  const OsciResult fetched = m_osciInstance->getInstCfgIf(m_osciCfgIf);
  if (fetched != OSCI_OK) {
    OSCI_CMD_DIAG(0x100F0005, 0x0C310483, "Get instance configuration failed");
    return fetched;
  }
  return OSCI_OK;
}

OsciResult OsciCmd::startTo(OsciStateEnum target) {
  const OsciResult allowed = getSchedulerState();
  if (allowed != OSCI_OK) return allowed;
  return judgeCfgValid(target);
}

// Expects getSchedulerState to have succeeded just before, since that call rules out a null
// instance and fetches the configuration. An invalid configuration drops the instance to
// UNCONFIGURED, where START is refused.
OsciResult OsciCmd::judgeCfgValid(const OsciStateEnum& target) {
  if (!m_osciCfgIf || !m_osciCfgIf->isConfigValid()) {
    m_osciInstance->setInstOpstate(OSCI_STATE_UNCONFIGURED);
    return ERR_INSTANCE_START_CFG;
  }
  // Results and channel names of the previous run go first; the names are then filled in again
  // from the configuration, so clearing has to come before setting.
  m_osciInstance->rmvRecChannelMap();
  m_osciInstance->rmvRecChannelTwinsMap();
  clearOsciRecInfo();
  setOsciRecInfo();
  const OsciResult result = cfgChannsRuntimeProc(m_osciCfgIf);
  if (result == OSCI_OK) {
    // The pool is started before the state changes, so the first step in the new state finds it
    // running.
    m_osciInstance->startChannelPool();
    m_osciInstance->setInstOpstate(target);
    return OSCI_OK;
  }
  // After a mapping timeout the instance stays CONFIGURED and a start can be tried again; other
  // errors lead to UNCONFIGURED. The caller gets ERR_INSTANCE_START_CFG either way.
  m_osciInstance->setInstOpstate(result == ERR_RTMEM_MAP_TIMEOUT ? OSCI_STATE_CONFIGURED : OSCI_STATE_UNCONFIGURED);
  return ERR_INSTANCE_START_CFG;
}

// Rebuilds the pool entries of this configuration: old ones out, then one addChan per configured
// channel.
OsciResult OsciCmd::cfgChannsRuntimeProc(std::shared_ptr<IOsciConfig> cfg) {
  {
    std::lock_guard<std::mutex> lock(m_entityMutex);
    if (!m_entityInfoIf) return ERR_OSCI_NULLPTR;
  }
  std::shared_ptr<OsciChannelPool> pool;
  m_osciInstance->getInstChanPoolIf(pool);
  if (!cfg || !pool) {
    OSCI_TRACE_ERR("oscilloscope config interfaces or channel pool nullptr!");
    return ERR_OSCI_NULLPTR;
  }
  std::shared_ptr<IOsciChannelsMng> channels;
  if (cfg->getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  const auto all = cfg->getAllChannelsMap();
  if (cfg->deleteAllChannelsRuntime() != OSCI_OK) {
    OSCI_TRACE_ERR("clean channsBuffMap and chanPool failed!");
    return ERR_OSCI_FAILED;
  }
  OsciResult result = OSCI_OK;
  // A failed channel does not end the loop, and a later success does not clear the error. With
  // three channels of which the second fails, the first and third are in the pool and the second's
  // error is returned. Only added channels enter the buffer map, which is the list
  // deleteAllChannelsRuntime later removes from the pool.
  for (const auto& [name, channel] : all) {
    const OsciResult added = pool->addChan(channel->getChanSource(), channel);
    if (added == OSCI_OK)
      cfg->addChannsBuffMap(name, channel);
    else
      result = added;
  }
  return result;
}

OsciResult OsciCmd::setOsciRecInfo() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciConfig> cfg;
  if (m_osciInstance->getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::vector<std::string> names;
  if (cfg->getAllChannels(names) != OSCI_OK) {
    OSCI_TRACE_ERR("Get channels failed!");
    return ERR_CHANNEL_NAMES_FAILED;
  }
  for (const auto& name : names) m_osciInstance->addRecChannel(name);
  return OSCI_OK;
}

OsciResult OsciCmd::clearOsciRecInfo() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->rmvRecChannelsAll();
  m_osciInstance->setTriggerTime(0);
  OSCI_TRACE_MSG("Clear osci_rec_info channels finished!");
  return OSCI_OK;
}

// Triggers by command, without looking at the auto-trigger condition, and notes the current time
// as trigger time.
OsciResult OsciCmd::cmdTrigger() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->setInstOpstate(OSCI_STATE_TRIGGERED);
  m_osciInstance->setTriggerTime(m_osciInstance->getCurTime());
  return OSCI_OK;
}

// Takes the channels out of the pool but keeps their configuration. The records and the state are
// touched only if that worked.
OsciResult OsciCmd::cmdDisable() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciConfig> cfg;
  if (m_osciInstance->getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  const OsciResult result = cfg->deleteAllChannelsRuntime();
  if (result == OSCI_OK) {
    m_osciInstance->rmvRecChannelMap();
    m_osciInstance->rmvRecChannelTwinsMap();
    m_osciInstance->rmvRecChannelsAll();
    m_osciInstance->setInstOpstate(OSCI_STATE_CONFIGURED);
  }
  return result;
}

// Puts buffer and trigger back to default-constructed properties and removes channels and
// diagrams. It writes to the buffer and trigger objects directly, so the checks in OsciConfig's
// setters do not apply here.
OsciResult OsciCmd::cmdRecovery() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciConfig> cfg;
  if (m_osciInstance->getInstCfgIf(cfg) != OSCI_OK) return OSCI_OK;
  std::shared_ptr<IOsciTriggerCfg> trigger;
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  cfg->getTriggerIf(trigger);
  cfg->getBuffCfgIf(buffer);
  cfg->getDiagramsMng(diagrams);
  if (buffer) buffer->setBufferProps(fbtypes::osciBufferFb());
  if (trigger) trigger->setTriggerProps(fbtypes::osciTriggerFb());
  cfg->deleteAllChannelsRuntime();
  cfg->deleteAllChannels();
  if (diagrams) diagrams->deleteAllDiagrams();
  return OSCI_OK;
}

// Records before testing the trigger, so data from ahead of the trigger is already taken when the
// state changes.
OsciResult OsciCmd::armedStep() {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  if (m_osciInstance->getTriggerIf(trigger) != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->recordDataFromChanpool();
  if (trigger->isValidAutoTrigger() && m_osciInstance->isAutoTriggered() == OSCI_OK)
    m_osciInstance->setInstOpstate(OSCI_STATE_TRIGGERED);
  return OSCI_OK;
}

// Does nothing for an IOsciInstance that is not an OsciInstance, because the cast then yields
// null.
void OsciCmd::exportTask() {
  // The task itself looks whether the export is on. The instance runs it and
  // waits for it before it goes.
  if (auto* instance = dynamic_cast<OsciInstance*>(m_osciInstance)) instance->startExport();
}

OsciResult OsciCmd::triggeredStep(bool repeating) {
  m_osciInstance->recordDataFromChanpool();
  // A requested stop with no channels left to record ends the run at once, without the
  // completeness test and without an export.
  if (m_osciInstance->getRecordChannel().empty() && m_osciInstance->getTriggerStop()) {
    m_osciInstance->setTriggerStop(false);
    m_osciInstance->stopChannelPool();
    m_osciInstance->incRecordCounter();
    m_osciInstance->setInstOpstate(OSCI_STATE_COMPLETE);
    return OSCI_OK;
  }
  if (!repeating) {
    if (m_osciInstance->isRecordComplete() == OSCI_OK) {
      if (m_osciInstance->getTriggerStop()) m_osciInstance->setTriggerStop(false);
      m_osciInstance->stopChannelPool();
      m_osciInstance->incRecordCounter();
      m_osciInstance->setInstOpstate(OSCI_STATE_COMPLETE);
    }
    // In single-shot mode the export is started on every triggered step, not just when the record
    // is complete.
    exportTask();
    return OSCI_OK;
  }
  if (m_osciInstance->isRecordComplete() != OSCI_OK) return OSCI_OK;
  // The finished record is copied to the twins map before the working map is emptied for the next
  // round; the other order would lose it.
  m_osciInstance->cpRecMap2RecTwinsMap();
  m_osciInstance->rmvRecChannelMap();
  m_osciInstance->incRecordCounter();
  if (m_osciInstance->getTriggerStop()) {
    m_osciInstance->setTriggerStop(false);
    m_osciInstance->stopChannelPool();
    m_osciInstance->setInstOpstate(OSCI_STATE_COMPLETE);
  } else {
    m_osciInstance->setInstOpstate(OSCI_STATE_WAIT_TRIGGER);
    m_osciInstance->setStartTime(m_osciInstance->getCurTime());
  }
  exportTask();
  return OSCI_OK;
}

// Treats every step as a finished record: copy, empty, count, new start time. The state stays
// CONTINUOUS.
OsciResult OsciCmd::continuousStep() {
  m_osciInstance->recordDataFromChanpool();
  m_osciInstance->cpRecMap2RecTwinsMap();
  m_osciInstance->rmvRecChannelMap();
  m_osciInstance->incRecordCounter();
  m_osciInstance->setStartTime(m_osciInstance->getCurTime());
  exportTask();
  return OSCI_OK;
}

OsciResult OsciCmd::stopWhileArmed() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->stopChannelPool();
  m_osciInstance->setInstOpstate(OSCI_STATE_CONFIGURED);
  return OSCI_OK;
}

// Only requests the stop and leaves the state at TRIGGERED. A later triggeredStep sees the flag,
// clears it and moves to COMPLETE.
OsciResult OsciCmd::stopWhileTriggered() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->updateRecordTime(m_osciInstance->getCurTime());
  m_osciInstance->setTriggerStop(true);
  return OSCI_OK;
}

// Unlike a stop while armed, this also empties the working map; the copy in the twins map stays
// until the next start or a disable.
OsciResult OsciCmd::stopContinuous() {
  if (cmdCheckOsciInstance() != OSCI_OK) return ERR_OSCI_NULLPTR;
  m_osciInstance->stopChannelPool();
  m_osciInstance->setInstOpstate(OSCI_STATE_CONFIGURED);
  m_osciInstance->rmvRecChannelMap();
  return OSCI_OK;
}

}  // namespace comm::osci
