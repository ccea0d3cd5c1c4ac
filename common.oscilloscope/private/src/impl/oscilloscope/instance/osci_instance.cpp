/*
 * Holds one oscilloscope instance: it owns the configuration, the state machine and two command
 * objects, and passes each command to one of them by the signal type. A start checks that no
 * instance is busy and fixes the times; after that, recordDataFromChanpool collects values per
 * channel source, isAutoTriggered searches them for the trigger and isRecordComplete trims them to
 * the window. Single-shot readers get the working map once the state is COMPLETE, the other buffer
 * types read a twin copy. Commands and most readers share m_instMutex, while m_membersMutex guards
 * only the pointers. Recordings can also be sent to InfluxDB on threads of their own.
 */
#include "comm/osci/osci_instance.h"

#include "comm/osci/app_mgr.h"
#include "export/influxdb.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instances_mng.h"

// Test programs point the export at a server of their own.
extern "C" int32_t sigscope_influx_port() __attribute__((weak));

namespace comm::osci {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using Guard = std::lock_guard<std::mutex>;

namespace {
constexpr const char* INSTANCE_SOURCE = "src/impl/oscilloscope/instance/osci_instance";
// Marks "no sample yet" in the trigger search; it is compared with a tolerance there.
constexpr double NO_VALUE = std::numeric_limits<double>::max();
}  // namespace

namespace {

// The stored word is narrowed to the value's own type before it is widened, so that the sign
// survives: an INT8 with the low byte 0xFF gives -1, not 255. Integers beyond 2 to the power of 53
// lose their lowest digits in a double. Types without a case count as 0.
double valueAsDouble(const Variant& value) {
  double out = 0;
  const uint64_t word = value.getValueWord();
  switch (value.getType()) {
    case VariantType::BOOL8:
    case VariantType::UINT8:
      out = static_cast<double>(static_cast<uint8_t>(word));
      break;
    case VariantType::INT8:
      out = static_cast<double>(static_cast<int8_t>(word));
      break;
    case VariantType::INT16:
      out = static_cast<double>(static_cast<int16_t>(word));
      break;
    case VariantType::INT32:
      out = static_cast<double>(static_cast<int32_t>(word));
      break;
    case VariantType::INT64:
      out = static_cast<double>(static_cast<int64_t>(word));
      break;
    case VariantType::UINT16:
      out = static_cast<double>(static_cast<uint16_t>(word));
      break;
    case VariantType::UINT32:
      out = static_cast<double>(static_cast<uint32_t>(word));
      break;
    case VariantType::UINT64:
    case VariantType::TIMESTAMP:
      out = static_cast<double>(word);
      break;
    case VariantType::FLOAT32:
      out = static_cast<double>(value.getFloat32());
      break;
    case VariantType::FLOAT64:
      out = value.getFloat64();
      break;
    default:
      out = 0;
  }
  // Numbers too small for a normal double become a plain zero, so that comparisons with a level of
  // zero behave as expected.
  if (std::isfinite(out) && std::fabs(out) < std::numeric_limits<double>::min()) out = 0;
  return out;
}

}  // namespace

// The state machine has to exist before the configuration, which receives it. The command objects
// get a plain pointer to this instance, so they rely on it while they work. init comes after the
// entity information has been made because it hands that object round.
OsciInstance::OsciInstance(const std::string& name, const std::shared_ptr<OsciChannelPool>& pool)
    : m_instName(name) {
  m_stateMachineIf = std::make_shared<OsciStateMachine>();
  m_instCfgIf = std::make_shared<OsciConfig>(name, m_stateMachineIf, pool);
  m_instCmdIf = std::make_shared<OsciCmd>(this);
  m_instDriveCmdIf = std::make_shared<OsciDriveCmd>(this);
  m_instChanPoolIf = pool;
  m_entityInfoIf = std::make_shared<OsciEntityInfo>();
  init();
  setTriggerTime(0);
}

// The export threads work on this object, so they must have ended before its members go.
OsciInstance::~OsciInstance() { waitExports(); }

// Gives the pool, the configuration and both command objects the same entity information, so that
// their diagnoses can name the same entity. The pool alone may be missing.
void OsciInstance::init() {
  m_instCmdIf->InitCmdEventStateMach();
  m_instDriveCmdIf->InitCmdEventStateMach();
  if (m_instChanPoolIf) m_instChanPoolIf->setEntityInfoIf(m_entityInfoIf);
  m_instCfgIf->setEntityInfoIf(m_entityInfoIf);
  m_instCmdIf->setEntityInfoIf(m_entityInfoIf);
  m_instDriveCmdIf->setEntityInfoIf(m_entityInfoIf);
}

// Generates getters that copy the shared pointer under the lock. The caller's copy keeps the
// object alive even if a setter replaces the member meanwhile. A null member gives
// ERR_OSCI_NULLPTR and leaves the caller's pointer untouched.
#define OSCI_COPY_OUT(name, type, member)                     \
  OsciResult OsciInstance::name(std::shared_ptr<type>& out) { \
    Guard lock(m_membersMutex);                               \
    if (!member) return ERR_OSCI_NULLPTR;                     \
    out = member;                                             \
    return OSCI_OK;                                           \
  }
OSCI_COPY_OUT(getInstCfgIf, IOsciConfig, m_instCfgIf)
OSCI_COPY_OUT(getStateMachineIf, IOsciStateMachine, m_stateMachineIf)
OSCI_COPY_OUT(getInstPersistentIf, IOsciPersistentMng, m_persistentMngIf)
OSCI_COPY_OUT(getInstCmdIf, IOsciCmd, m_instCmdIf)
OSCI_COPY_OUT(getInstDriveCmdIf, IOsciDriveCmd, m_instDriveCmdIf)
OSCI_COPY_OUT(getInstChanPoolIf, OsciChannelPool, m_instChanPoolIf)
OSCI_COPY_OUT(getEntityInfoIf, IOsciEntityInfo, m_entityInfoIf)
#undef OSCI_COPY_OUT

#define OSCI_REPLACE(name, type, member)                  \
  void OsciInstance::name(std::shared_ptr<type>& in) {    \
    Guard lock(m_membersMutex);                           \
    member = in;                                          \
  }
OSCI_REPLACE(setInstCfgIf, IOsciConfig, m_instCfgIf)
OSCI_REPLACE(setStateMachineIf, IOsciStateMachine, m_stateMachineIf)
OSCI_REPLACE(setInstPersistentIf, IOsciPersistentMng, m_persistentMngIf)
OSCI_REPLACE(setInstCmdIf, IOsciCmd, m_instCmdIf)
OSCI_REPLACE(setInstDriveCmdIf, IOsciDriveCmd, m_instDriveCmdIf)
OSCI_REPLACE(setInstChanPoolIf, OsciChannelPool, m_instChanPoolIf)
#undef OSCI_REPLACE

void OsciInstance::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_membersMutex);
  // Changes the pointer of the instance only; the objects served by init are not told here.
  m_entityInfoIf = std::move(info);
}

OsciResult OsciInstance::getTriggerIf(std::shared_ptr<IOsciTriggerCfg>& out) {
  std::shared_ptr<IOsciConfig> cfg;
  if (getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return cfg->getTriggerIf(out);
}

// The pointer is kept atomically because export threads read it as well. The drive commands get it
// passed on, the controller commands do not.
void OsciInstance::setOsciCmpIf(IOsciComponent* component) {
  m_osciCmpIf.store(component);
  std::shared_ptr<IOsciDriveCmd> drive;
  if (getInstDriveCmdIf(drive) == OSCI_OK) drive->setOsciCmpIf(component);
}

// On failure the output is left alone, which is why callers preset it, mostly with UNCONFIGURED.
OsciResult OsciInstance::getInstOpstate(OsciStateEnum& out) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  out = state->getOPstate();
  return OSCI_OK;
}

OsciResult OsciInstance::setInstOpstate(OsciStateEnum value) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->setOPstate(value);
  return OSCI_OK;
}

OsciResult OsciInstance::getInstOpBuffLev(float& out) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  out = state->getBufferLevel();
  return OSCI_OK;
}

OsciResult OsciInstance::setInstOpBuffLev(float level) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->setBuffLevel(level);
  return OSCI_OK;
}

OsciResult OsciInstance::getInstOpDiagnosis(fbtypes::osciDiagnosisFb& out) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->getDiagnosisProp(out);
  return OSCI_OK;
}

OsciResult OsciInstance::setInstOpDiagnosis(fbtypes::osciDiagnosisFb record) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->setDiagnosisProp(record);
  return OSCI_OK;
}

OsciResult OsciInstance::getInstStateProp(fbtypes::osciStateFsmFb& out) {
  std::shared_ptr<IOsciStateMachine> state;
  if (getStateMachineIf(state) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->getStatMachineProp(out);
  return OSCI_OK;
}

// The state part is filled in before the configuration is asked, so a failure can leave the record
// partly written; the name comes last.
OsciResult OsciInstance::getInstProps(fbtypes::osciInstanceFb& out) {
  std::shared_ptr<IOsciStateMachine> state;
  std::shared_ptr<IOsciConfig> cfg;
  if (getStateMachineIf(state) != OSCI_OK || getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  state->getStatMachineProp(out.state);
  const OsciResult result = cfg->getConfigProps(out.config);
  if (result != OSCI_OK) return result;
  out.name = m_instName;
  return OSCI_OK;
}

OsciResult OsciInstance::setInstCfgProp(fbtypes::osciConfigFb& record) {
  std::shared_ptr<IOsciConfig> cfg;
  if (getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  const OsciResult result = cfg->setConfigProps(record);
  if (result != OSCI_OK) return result;
  // A configuration without channels cannot be started, which the state expresses. A refused
  // configuration does not get here, so the state stays as it was.
  return setInstOpstate(record.channels.empty() ? OSCI_STATE_UNCONFIGURED : OSCI_STATE_CONFIGURED);
}

OsciResult OsciInstance::getInstCfgProp(fbtypes::osciConfigFb& out) {
  std::shared_ptr<IOsciConfig> cfg;
  if (getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return cfg->getConfigProps(out);
}

std::vector<std::string> OsciInstance::getCmds() {
  std::shared_ptr<IOsciCmd> cmd;
  if (getInstCmdIf(cmd) != OSCI_OK) return {};
  return cmd->getCmds();
}

// A clock set from outside takes precedence over the system time. Its values must have the same
// unit and origin as the sample times, since the two are compared directly.
uint64_t OsciInstance::getCurTime() { return m_clock ? m_clock() : OsciTimeCfg::getFileTimeFromTimespec(); }

// The time is kept twice: atomically for the calculations here, and in the record information for
// its readers.
void OsciInstance::setTriggerTime(uint64_t time) {
  m_triggerTime.store(time);
  m_osciRecInfo.setTriggerTime(time);
}

uint64_t OsciInstance::getTriggerTime() { return m_triggerTime.load(); }

// Each command and each step without an event comes through here and runs to its end under the
// instance's lock, so two handlers never overlap. The signal type decides which command object is
// asked; a pair of state and command without a table entry is refused before a handler is called.
OsciResult OsciInstance::executeCmdEventStaMch(const OsciCmdTypeEnum& cmd) {
  std::lock_guard<MutexHelper> lock(m_instMutex);
  std::shared_ptr<IOsciConfig> cfg;
  if (getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciCmd> controller;
  std::shared_ptr<IOsciDriveCmd> drive;
  std::shared_ptr<IOsciStateMachine> state;
  if (cfg->getBuffCfgIf(buffer) != OSCI_OK || getInstCmdIf(controller) != OSCI_OK ||
      getInstDriveCmdIf(drive) != OSCI_OK || getStateMachineIf(state) != OSCI_OK)
    return ERR_OSCI_NULLPTR;
  const std::string kind = cfg->getSignalType();
  // Read after the lock has been taken, so that the command is judged by the state its predecessor
  // left behind.
  const OsciStateEnum opstate = state->getOPstate();
  const BufferTypeEnum type = buffer->getBuffType();
  if (kind == SIGNAL_TYPE_DRIVE) {
    if (!drive->isValidCmdEventStaMchCheck(type, opstate, cmd)) return ERR_CMD_NOT_ACCEPTED;
    return drive->executeCmdEventStaMchHandleMap(type, opstate, cmd);
  }
  if (!controller->isValidCmdEventStaMchCheck(type, opstate, cmd)) return ERR_CMD_NOT_ACCEPTED;
  return controller->executeCmdEventStaMchHandleMap(type, opstate, cmd);
}

// Tells whether a buffer type has a cyclic step in a given state; recordDataFromChanpool uses it
// to recognise the continuous types.
bool OsciInstance::isValidNOEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state) {
  std::shared_ptr<IOsciCmd> controller;
  std::shared_ptr<IOsciDriveCmd> drive;
  if (getInstCmdIf(controller) != OSCI_OK || getInstDriveCmdIf(drive) != OSCI_OK) return false;
  // Both objects are asked whatever the signal kind: executeCmdEventStaMch
  // routes the step by the kind and refuses what that object has no entry for.
  if (drive->isValidCmdEventStaMchCheck(buffer, state, OSCI_CMD_NO_EVENT)) return true;
  return controller->isValidCmdEventStaMchCheck(buffer, state, OSCI_CMD_NO_EVENT);
}

// Refuses in a fixed order: missing parts, a busy instance, then an unsuitable interval. Only
// after that is the command run. The start time, record time and callable are set up only if it
// succeeds, so a refused start leaves them as they were.
OsciResult OsciInstance::cmdStart() {
  std::shared_ptr<IOsciCmd> controller;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciEntityInfo> info;
  IOsciComponent* component = getOsciCmpIf();
  if (getInstCmdIf(controller) != OSCI_OK || component == nullptr || getInstCfgIf(cfg) != OSCI_OK ||
      getEntityInfoIf(info) != OSCI_OK)
    return ERR_OSCI_NULLPTR;
  {
    // An export thread may be copying these maps, hence the lock. The block ends before the
    // command is run, which takes the lock itself.
    std::lock_guard<MutexHelper> lock(m_instMutex);
    m_exportTimeMap.clear();
    m_exportChannelMap.clear();
  }
  const std::string entity = entityText(info);
  AppMgr* app = component->getAppManager();
  if (app == nullptr) return ERR_OSCI_NULLPTR;
  auto instances = app->getInstMngIf();
  if (!instances) return ERR_OSCI_NULLPTR;
  // The loop does not leave out this instance, so a second start while it is recording is turned
  // down here too.
  for (const auto& name : instances->getInstances()) {
    std::shared_ptr<IOsciInstance> other;
    if (instances->getInstanceIf(name, other) != OSCI_OK || !other) return ERR_OSCI_NULLPTR;
    // Preset, because the result of the query below is not checked: an instance without a state
    // machine counts as not busy.
    OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
    other->getInstOpstate(state);
    if (isBusyState(state)) {
      Dia::sendNewDiagnosis(0, 0x100F0005, 0x0C310485, entity.c_str(), INSTANCE_SOURCE, "cmdStart", __LINE__,
                            "Can not start multiple instances at the same time!");
      return ERR_INSTANCE_BUSY;
    }
  }
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (cfg->getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  fbtypes::osciBufferFb props;
  buffer->getBufferProps(props);
  m_recInterval.store(props.recordingInterval.value);
  // Drives record by themselves, so the scheduler cycle, the start time and the record time play
  // no part for them.
  if (cfg->getSignalType() == SIGNAL_TYPE_DRIVE) return executeCmdEventStaMch(OSCI_CMD_START);
  auto factory = component->getCallableFactory();
  const uint32_t cycle = factory ? factory->getCallableCycTime("oscilloscope") : 0;
  // Brings the callable's cycle time to the unit of the recording interval. A cycle of 1000
  // becomes 10000; an interval of 20000 then passes the check below, one of 25000 does not.
  m_schCycleTime.store(cycle * 10u);
  const uint32_t schCycle = m_schCycleTime.load();
  // Zero stands for a missing factory or callable cycle, and must be caught before the remainder
  // is taken.
  if (schCycle == 0) {
    Dia::sendNewDiag(0x100F0005, 0x0C310487, entity, INSTANCE_SOURCE, "cmdStart", __LINE__,
                     "Oscilloscope callable status error, please check if 'osciruntime' callable exists!");
    return ERR_INSTANCE_BUSY;
  }
  if (m_recInterval.load() % schCycle != 0) {
    Dia::sendNewDiag(0x100F0005, 0x0C310481, entity, INSTANCE_SOURCE, "cmdStart", __LINE__,
                     "Invalid recording interval configuration, it must be an integer multiple of the scheduler cycletime!");
    return ERR_RECORDING_INTERVAL_INVALID;
  }
  const OsciResult result = executeCmdEventStaMch(OSCI_CMD_START);
  if (result == OSCI_OK) {
    // The start lies 100000 time units ahead of now. Samples before it are passed over by the
    // trigger search, and the first read from the pool begins there.
    m_startTime.store(getCurTime() + 100000);
    // Fetches the configured time anew, since updateRecordTime may have changed it during the last
    // run.
    setRecordTime();
    app->updateAppState();
    if (factory) {
      if (auto callable = factory->getCallable()) callable->setRecIntervalToCallable(m_recInterval.load());
    }
  }
  return result;
}

OsciResult OsciInstance::cmdStop() {
  std::shared_ptr<IOsciCmd> controller;
  IOsciComponent* component = getOsciCmpIf();
  if (getInstCmdIf(controller) != OSCI_OK || component == nullptr) return ERR_OSCI_NULLPTR;
  const OsciResult result = executeCmdEventStaMch(OSCI_CMD_STOP);
  if (result != OSCI_OK) return result;
  // A start time of zero makes isAutoTriggered pass over all samples. It is cleared only after an
  // accepted stop, so a refused one does not disturb a running recording.
  m_startTime.store(0);
  if (AppMgr* app = component->getAppManager()) app->updateAppState();
  return OSCI_OK;
}

OsciResult OsciInstance::cmdTrigger() {
  std::shared_ptr<IOsciCmd> controller;
  if (getInstCmdIf(controller) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return executeCmdEventStaMch(OSCI_CMD_TRIGGER);
}

OsciResult OsciInstance::cmdReset() {
  std::shared_ptr<IOsciCmd> controller;
  if (getInstCmdIf(controller) != OSCI_OK) return ERR_OSCI_NULLPTR;
  // The drive tables list neither this command nor the disabling, so with drive signals both end
  // in ERR_CMD_NOT_ACCEPTED.
  return executeCmdEventStaMch(OSCI_CMD_RESET);
}

OsciResult OsciInstance::cmdDisable() {
  std::shared_ptr<IOsciCmd> controller;
  if (getInstCmdIf(controller) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return executeCmdEventStaMch(OSCI_CMD_DISABLE);
}

// Only a bulk read that is configured or complete can be recovered. Other cases are refused here
// and do not reach the command tables.
OsciResult OsciInstance::cmdRecovery() {
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) != OSCI_OK || cfg->getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  getInstOpstate(state);
  if (buffer->getBuffType() == BULK_READ && (state == OSCI_STATE_CONFIGURED || state == OSCI_STATE_COMPLETE))
    return executeCmdEventStaMch(OSCI_CMD_RECOVERY);
  return ERR_RECOVERY_REFUSED;
}

void OsciInstance::addRecChannel(std::string name) { m_osciRecInfo.addChannel(name); }
void OsciInstance::rmvRecChannel(std::string name) { m_osciRecInfo.rmvChannel(name); }
void OsciInstance::rmvRecChannelsAll() { m_osciRecInfo.rmvChannelsAll(); }
// This and the functions below that clear, copy or extend the maps take no lock themselves. The
// drive commands call them from within executeCmdEventStaMch, which already holds it.
void OsciInstance::rmvRecChannelMap() { m_recChannelMap.clear(); }
void OsciInstance::rmvRecChannelTwinsMap() { m_recChannelTwinsMap.clear(); }
void OsciInstance::cpRecMap2RecTwinsMap() {
  // An empty recording does not wipe the twins, so readers keep the last one. Whoever wants them
  // emptied calls rmvRecChannelTwinsMap first, as saveRepeatDatatoRecChannel does.
  if (m_recChannelMap.empty()) return;
  m_recChannelTwinsMap = m_recChannelMap;
}
// The commands change the list under the instance's lock; readers on the
// provider's thread copy it under the same lock.
std::vector<std::string> OsciInstance::getRecAllChannels() {
  std::lock_guard<MutexHelper> lock(m_instMutex);
  return m_osciRecInfo.getInstChannels();
}
OsciRecChannelMap OsciInstance::getRecordChannel() { return m_recChannelMap; }

void OsciInstance::appendDataToRecChannelMap(const std::string& source, OsciRecChannel& channel) {
  // An existing entry wins: a second call with the same source changes nothing until the map has
  // been cleared.
  m_recChannelMap.emplace(source, channel);
}

OsciResult OsciInstance::getCfgAllChansIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) {
  std::shared_ptr<IOsciConfig> cfg;
  if (getInstCfgIf(cfg) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return cfg->getAllChannelsIf(out);
}

// A missing component, manager or storage is no error: the record stays as the caller made it. As
// a side effect the settings object is remembered, and sendInfluxDBdata later uses it to switch
// the export off.
OsciResult OsciInstance::getInfluxDBProp(fbtypes::osciInfluxDBFb& out) {
  IOsciComponent* component = m_osciCmpIf.load();
  AppMgr* app = component != nullptr ? component->getAppManager() : nullptr;
  std::shared_ptr<IOsciStorage> storage = app != nullptr ? app->getStorageIf() : nullptr;
  std::shared_ptr<IOsciInfluxDBcfg> influx;
  if (!storage || storage->getInfluxDBIf(influx) != OSCI_OK || !influx) return OSCI_OK;
  {
    std::lock_guard<std::mutex> lock(m_membersMutex);
    m_influxDBcfgIf = influx;
  }
  return influx->getInfluxDBcfgProp(out);
}

// Starts one export on its own thread and returns at once, so the recording does not wait for the
// network.
void OsciInstance::startExport() {
  std::lock_guard<std::mutex> lock(m_exportsMutex);
  // Ended tasks are joined here, so their threads do not pile up.
  for (auto it = m_exports.begin(); it != m_exports.end();) {
    // A finished task has set its flag as its last action, so the join below hardly waits. Tasks
    // still running are left in the list.
    if (!it->done->load()) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = m_exports.erase(it);
  }
  // Shared between the list entry and the thread, so the flag stays valid for whichever of the two
  // lives longer.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread exists, so there is no moment in which a running export is missing
  // from the count. If the thread cannot be created, the handler below takes the count back.
  m_exportsRunning.fetch_add(1);
  try {
    // Joined by waitExports; the writer's time-outs bound how long one runs.
    std::thread thread([this, done] {
      sendInfluxDBdata();
      m_exportsRunning.fetch_sub(1);
      done->store(true);
    });
    m_exports.push_back(ExportTask{std::move(thread), done});
  } catch (...) {
    m_exportsRunning.fetch_sub(1);
  }
}

void OsciInstance::waitExports() {
  std::vector<ExportTask> tasks;
  {
    std::lock_guard<std::mutex> lock(m_exportsMutex);
    // The list is emptied under the lock but joined outside it; otherwise a slow export would
    // block each startExport for as long as it runs.
    tasks.swap(m_exports);
  }
  for (auto& task : tasks) {
    if (!task.thread.joinable()) continue;
    // An export never waits for itself.
    if (task.thread.get_id() == std::this_thread::get_id())
      task.thread.detach();
    else
      task.thread.join();
  }
}

// Works in four steps: fetch the settings, copy the recording, build one line per value, send it
// all in one request. Missing settings and a failed request both switch the export off, so that
// later recordings do not run into the same error again. An export that is disabled counts as
// success.
OsciResult OsciInstance::sendInfluxDBdata() {
  fbtypes::osciInfluxDBFb settings;
  getInfluxDBProp(settings);
  if (!settings.enable) return OSCI_OK;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) != OSCI_OK || !cfg || cfg->getBuffCfgIf(buffer) != OSCI_OK || !buffer) return ERR_OSCI_NULLPTR;
  const std::string signalType = cfg->getSignalType();
  const BufferTypeEnum bufferType = buffer->getBuffType();
  OsciRecChannelMap data;
  // This combination is exported piece by piece from the map isRecordComplete prepares. Other
  // single shots send the whole recording, and the remaining buffer types send the twins.
  const bool exportMap = signalType == "Ordix CORE" && bufferType == SINGLE_SHOT;
  {
    // A snapshot: the recording goes on while the request is sent.
    std::lock_guard<MutexHelper> lock(m_instMutex);
    if (exportMap) {
      data = m_exportChannelMap;
    } else {
      data = bufferType == SINGLE_SHOT ? m_recChannelMap : m_recChannelTwinsMap;
    }
  }
  // With nothing new since the last export no request is sent, and the export stays enabled.
  if (exportMap && data.empty()) return OSCI_OK;
  std::shared_ptr<IOsciInfluxDBcfg> influx;
  {
    std::lock_guard<std::mutex> lock(m_membersMutex);
    influx = m_influxDBcfgIf;
  }
  auto switchOff = [&] {
    // Works on a copy of the settings, so the values the request is built from are not altered.
    fbtypes::osciInfluxDBFb off = settings;
    off.enable = false;
    if (influx) influx->setInfluxDBcfgProp(off);
  };
  if (settings.ipAddress.empty() || settings.organization.empty() || settings.token.empty() ||
      settings.bucket.empty()) {
    switchOff();
    Dia::sendNewDiagnosis(0, 0x100F000B, 0x0C310860, "Oscilloscope/storage/influxDB", INSTANCE_SOURCE,
                          "sendInfluxDBdata", __LINE__, "InfluxDB parameters are incorrect");
    return ERR_INFLUX_200;
  }
  influxdb_cpp::server_info target;
  target.host = settings.ipAddress;
  // The symbol is weak: its address is null unless a program defines the function, and then the
  // usual InfluxDB port applies.
  target.port = sigscope_influx_port != nullptr ? sigscope_influx_port() : 8086;
  target.organization = settings.organization;
  target.bucket = settings.bucket;
  target.token = settings.token;
  influxdb_cpp::builder body;
  std::vector<std::shared_ptr<IOsciChannelCfg>> channels;
  if (getCfgAllChansIf(channels) == OSCI_OK) {
    // The values are counted beforehand, so that the request body gets its memory once and does
    // not grow line by line.
    size_t values = 0;
    for (auto& [source, channel] : data)
      for (auto& slice : channel.getChnnSlices()) values += slice.getSliceVal().size();
    body.reserve(values, m_instName.size() + 64);
    for (const auto& channelCfg : channels) {
      if (!channelCfg) continue;
      fbtypes::osciChannelFb record;
      if (cfg->getChannelProp(channelCfg->getChanName(), record) != OSCI_OK) continue;
      // The recording is keyed by the source and not by the channel name, so the name is first
      // resolved through the configuration. Channels without recorded data are left out.
      auto found = data.find(record.source);
      if (found == data.end()) continue;
      for (auto& slice : found->second.getChnnSlices()) {
        for (const auto& value : slice.getSliceVal()) {
          double number = 0;
          // A value that cannot be converted is sent as 0, so its timestamp is not lost from the
          // series.
          if (static_cast<int32_t>(value.getRecVal().convertToFloat(number)) < 0) number = 0;
          body.line(m_instName, record.source, number, value.getTimeCfg().getTimeVal());
        }
      }
    }
  }
  const int32_t answer = body._post_http(target, nullptr);
  if (answer == 0) return OSCI_OK;
  switchOff();
  Dia::sendNewDiagnosis(0, 0x100F000B, 0x0C310860, "Oscilloscope/storage/influxDB", INSTANCE_SOURCE,
                        "sendInfluxDBdata", __LINE__, "Save data to influxDB failed, return code is: %d", answer);
  return ERR_INFLUX_201;
}

void OsciInstance::startChannelPool() {
  std::vector<std::shared_ptr<IOsciChannelCfg>> channels;
  std::shared_ptr<OsciChannelPool> pool;
  if (getCfgAllChansIf(channels) != OSCI_OK || getInstChanPoolIf(pool) != OSCI_OK) return;
  for (auto& cfg : channels) {
    std::shared_ptr<IOsciChannel> channel;
    // A source the pool does not know is passed over, and the other channels still start.
    if (pool->getChannel(cfg->getChanSource(), channel) == OSCI_OK) channel->startRun();
  }
}

void OsciInstance::stopChannelPool() {
  std::vector<std::shared_ptr<IOsciChannelCfg>> channels;
  std::shared_ptr<OsciChannelPool> pool;
  if (getCfgAllChansIf(channels) != OSCI_OK || getInstChanPoolIf(pool) != OSCI_OK) return;
  for (auto& cfg : channels) {
    std::shared_ptr<IOsciChannel> channel;
    if (pool->getChannel(cfg->getChanSource(), channel) == OSCI_OK) channel->stopRun();
  }
}

// An unknown source and a missing pool both count as not running.
bool OsciInstance::isChannelRun(const std::string& source) {
  std::shared_ptr<OsciChannelPool> pool;
  std::shared_ptr<IOsciChannel> channel;
  if (getInstChanPoolIf(pool) != OSCI_OK || pool->getChannel(source, channel) != OSCI_OK) return false;
  return channel->getRunState();
}

void OsciInstance::setRecordTime() {
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciTimeCfg> time;
  if (getInstCfgIf(cfg) != OSCI_OK || cfg->getBuffCfgIf(buffer) != OSCI_OK) return;
  buffer->getRecordingTimeIf(time);
  if (time) m_recordTime.store(time->getTimeVal());
}

// Adjusts the record time so that the window ends at the given moment, while the configured share
// before the trigger is kept. Returns false only if the trigger configuration cannot be had.
bool OsciInstance::updateRecordTime(uint64_t end) {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  if (getTriggerIf(trigger) != OSCI_OK) return false;
  const double pre = trigger->getTrigPre();
  const uint64_t triggerTime = getTriggerTime();
  // A share of 100 or more leaves no time after the trigger, and an end
  // before the trigger no window at all: the record time stays as it is.
  if (!std::isfinite(pre) || pre >= 100.0 || end < triggerTime) return true;
  // The time after the trigger is the share of 100 minus the pre-trigger percentage. With 25
  // percent and 3000000 units after the trigger the whole is 4000000; isRecordComplete then puts
  // 1000000 before the trigger and ends exactly at the given moment.
  const double span = static_cast<double>((end - triggerTime) * 100) / (100.0 - pre);
  // Written as a negation so that a not-a-number result is caught as well.
  if (!(span >= 0.0) || span >= 18446744073709551615.0) return true;
  m_recordTime.store(static_cast<uint64_t>(span));
  return true;
}

// Goes on after the newest sample already in the twins, so that successive recordings join up
// without reading a stretch twice. Without such a sample it begins at the start time.
void OsciInstance::continueModeGetRecData(const std::string& source, std::vector<OsciRecValue>& out) {
  std::shared_ptr<OsciChannelPool> pool;
  if (getInstChanPoolIf(pool) != OSCI_OK) return;
  auto twin = m_recChannelTwinsMap.find(source);
  if (twin != m_recChannelTwinsMap.end() && !twin->second.getChnnSlices().empty() &&
      !twin->second.getChnnSlices().back().getSliceVal().empty()) {
    pool->readDataFromchanRingbuffer(source, out, twin->second.getChnnSlices().back().getSliceVal().back().getTimeCfg().getTimeVal(),
                                     true);
    return;
  }
  pool->readDataFromchanRingbuffer(source, out, getStartTime(), true);
}

// Called repeatedly while recording. For each channel it either makes the first entry or drops
// outdated slices and appends what the pool has received since. Each read becomes one new slice,
// and a read without values adds none.
void OsciInstance::recordDataFromChanpool() {
  const uint64_t recordTime = getRecordTime();
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  getInstOpstate(state);
  // After the trigger the limit must stop moving with the clock; otherwise the values before the
  // trigger would be dropped while the rest is still being recorded.
  const uint64_t reference = state == OSCI_STATE_TRIGGERED ? getTriggerTime() : getCurTime();
  std::vector<std::shared_ptr<IOsciChannelCfg>> channels;
  std::shared_ptr<OsciChannelPool> pool;
  if (getCfgAllChansIf(channels) != OSCI_OK || getInstChanPoolIf(pool) != OSCI_OK) return;
  for (auto& cfg : channels) {
    const std::string key = cfg->getChanSource();
    std::vector<OsciRecValue> values;
    values.reserve(2048);
    auto it = m_recChannelMap.find(key);
    if (it != m_recChannelMap.end()) {
      auto& slices = it->second.getChnnSlices();
      if (slices.empty()) {
        // Without a slice there is no newest time to go on from. Removing the entry makes the next
        // call start the channel afresh.
        m_recChannelMap.erase(it);
        continue;
      }
      // Keeps a reserve of 10000000 units beyond the record time. With a reference of 100000000
      // and a record time of 30000000, slices ending before 60000000 may go. The comparison in
      // front prevents the unsigned difference from wrapping shortly after zero.
      const uint64_t keep = reference > recordTime + 10000000 ? reference - recordTime - 10000000 : 0;
      for (size_t i = 0; i < slices.size(); ++i) {
        auto& sliceValues = slices[i].getSliceVal();
        // Only whole slices are dropped, up to the first that reaches the limit. If none does,
        // nothing is erased, so a last slice remains to give the time for the next read.
        if (!sliceValues.empty() && sliceValues.back().getTimeCfg().getTimeVal() >= keep) {
          slices.erase(slices.begin(), slices.begin() + static_cast<long>(i));
          break;
        }
      }
      // An empty last slice has no time to continue from; it is removed, and the next call works
      // with the one before it.
      if (slices.back().getSliceVal().empty()) {
        slices.pop_back();
        continue;
      }
      pool->readDataFromchanRingbuffer(key, values, slices.back().getSliceVal().back().getTimeCfg().getTimeVal(), false);
      if (!values.empty()) {
        OsciRecSlice slice;
        slice.setSliceType(values.front().getRecVal().getType());
        slice.setSliceVal(values);
        it->second.addChnnSlices(slice);
      }
      continue;
    }
    std::shared_ptr<IOsciConfig> config;
    std::shared_ptr<IOsciBufferCfg> buffer;
    fbtypes::osciBufferFb props;
    if (getInstCfgIf(config) == OSCI_OK && config->getBuffCfgIf(buffer) == OSCI_OK) buffer->getBufferProps(props);
    // The continuous types link up with their twins; the others begin at the start time.
    if (isValidNOEventStaMchCheck(props.bufferType, OSCI_STATE_CONTINUOUS))
      continueModeGetRecData(key, values);
    else
      pool->readDataFromchanRingbuffer(key, values, getStartTime(), true);
    if (!values.empty()) {
      OsciRecChannel channel(cfg->getChanName());
      OsciRecSlice slice;
      slice.setSliceType(values.front().getRecVal().getType());
      slice.setSliceVal(values);
      channel.addChnnSlices(slice);
      // The entry is keyed by the source, while the channel object carries the configured name,
      // which later goes into the reader's record.
      m_recChannelMap.emplace(key, std::move(channel));
    }
  }
}


// Reduces two neighbouring samples to one code and then asks which codes the trigger type accepts.
// 1 and 2 mean rising and falling past the level, 4 and 5 the same but landing on it, 3 on the
// level without a crossing, 7 nothing. From 1 to 5 at level 5 gives 4; from 1 to 9 gives 1, which
// a level trigger does not accept.
bool OsciInstance::isTriggeredWithTrigMode(const TriggerTypeEnum& type, const VariantType& variantType,
                                           const double& prev, const double& cur, const double& level) {
  if (type < TRIG_RISING_EDGE || type > TRIG_RISING_FALLING) return false;
  bool rising = false;
  bool falling = false;
  bool equal = false;
  // For booleans an edge is a change of the value itself; the level matters only for equality.
  if (variantType == VariantType::BOOL8) {
    const bool p = std::round(prev) != 0;
    const bool c = std::round(cur) != 0;
    const bool l = std::round(level) != 0;
    rising = !p && c;
    falling = p && !c;
    equal = c == l;
  } else {
    // The previous sample must lie strictly below the level, so a signal resting on it gives no
    // further edges.
    rising = prev < level && cur >= level;
    falling = !rising && prev > level && cur <= level;
    // Equality allows a small tolerance, since measured values rarely meet the level exactly.
    equal = std::fabs(cur - level) < 0.001;
  }
  const int code = rising ? (equal ? 4 : 1) : falling ? (equal ? 5 : 2) : (equal ? 3 : 7);
  switch (type) {
    case TRIG_RISING_EDGE: return code == 1 || code == 4;
    case TRIG_FALLING_EDGE: return code == 2 || code == 5;
    case TRIG_LEVEL: return code == 3 || code == 4 || code == 5;
    case TRIG_RISING_TO_LEVEL: return code == 4;
    case TRIG_FALLING_TO_LEVEL: return code == 5;
    case TRIG_RISING_FALLING: return code == 1 || code == 2 || code == 4 || code == 5;
    default: return false;
  }
}

// Scans the recorded values of the trigger source from the oldest on and takes the time of the
// first match as the trigger time. ERR_OSCI_FAILED means "not yet" and also covers a source
// without recorded values; the other errors point to the configuration.
OsciResult OsciInstance::isAutoTriggered() {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  const OsciResult fetched = getTriggerIf(trigger);
  if (fetched != OSCI_OK) return fetched;
  const TriggerTypeEnum type = trigger->getTrigType();
  if (type == TRIG_NONE || static_cast<int32_t>(type) == 7) return ERR_TRIGGER_NONE;
  const std::string source = trigger->getTrigSource();
  if (source.empty()) return ERR_TRIGGER_SOURCE_EMPTY;
  auto it = m_recChannelMap.find(source);
  if (it == m_recChannelMap.end()) return ERR_OSCI_FAILED;
  const std::string text = trigger->getTrigLevel();
  if (text.empty()) return ERR_TRIGGER_LEVEL_EMPTY;
  // No exceptions: a level of hundreds of digits overflows to infinity,
  // which is refused like an empty one.
  const double level = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(level)) return ERR_TRIGGER_LEVEL_EMPTY;
  double prev = NO_VALUE;
  double cur = NO_VALUE;
  const uint64_t start = getStartTime();
  for (auto& slice : it->second.getChnnSlices()) {
    for (auto& value : slice.getSliceVal()) {
      // Samples from before the start are not even used as the previous value, so an edge across
      // the start does not trigger. A start time of zero, as after a stop, rules out all of them.
      if (start == 0 || value.getTimeCfg().getTimeVal() < start) continue;
      prev = cur;
      cur = valueAsDouble(value.getRecVal());
      // The first usable sample has no predecessor and cannot trigger, not even on a level. Both
      // values are carried over the slice borders, so an edge between two slices is found.
      if (std::fabs(prev - NO_VALUE) > 0.01 &&
          isTriggeredWithTrigMode(type, value.getRecVal().getType(), prev, cur, level)) {
        setTriggerTime(value.getTimeCfg().getTimeVal());
        return OSCI_OK;
      }
    }
  }
  return ERR_OSCI_FAILED;
}

// Cuts each channel to the window around the trigger and reports whether all of them are filled.
// Along the way it updates the buffer level and, for a single shot with the export enabled,
// prepares the data to send. Completion is worked out anew in each call and not stored.
OsciResult OsciInstance::isRecordComplete() {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  const OsciResult fetched = getTriggerIf(trigger);
  if (fetched != OSCI_OK) return fetched;
  if (m_recChannelMap.empty()) return ERR_NOT_RECORDED;
  const uint64_t recordTime = getRecordTime();
  // A span that no unsigned count can hold (a negative or not-a-number
  // share) would be an undefined conversion: the window then starts at the
  // trigger.
  const double share = static_cast<double>(recordTime) * trigger->getTrigPre() / 100.0;
  // The part of the window before the trigger. A record time of 4000000 with 25 percent and a
  // trigger at 100000000 gives 1000000, and thus a window from 99000000 to 103000000.
  const uint64_t span = share >= 0.0 && share < 18446744073709551616.0 ? static_cast<uint64_t>(share) : 0;
  const uint64_t triggerTime = getTriggerTime();
  // A trigger closer to zero than the span would wrap the unsigned difference, so the window then
  // begins at zero.
  const uint64_t windowStart = triggerTime > span ? triggerTime - span : 0;
  const uint64_t windowEnd = windowStart + recordTime;
  const uint64_t now = getCurTime();
  float level = 0;
  // The level is the elapsed share of the window, from 0 to 1: in the example above it is 0.5 at
  // 101000000. The first condition keeps the division from meeting a zero record time.
  if (recordTime > 0 && now > windowStart)
    level = static_cast<float>(std::min(1.0, static_cast<double>(now - windowStart) / static_cast<double>(recordTime)));
  setInstOpBuffLev(level);
  fbtypes::osciInfluxDBFb influx;
  getInfluxDBProp(influx);
  BufferTypeEnum bufferType = SINGLE_SHOT;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) == OSCI_OK && cfg->getBuffCfgIf(buffer) == OSCI_OK) bufferType = buffer->getBuffType();
  bool all = true;
  for (auto& [key, channel] : m_recChannelMap) {
    bool complete = false;
    auto& slices = channel.getChnnSlices();
    if (!slices.empty()) {
      for (size_t i = 0; i < slices.size(); ++i) {
        auto& values = slices[i].getSliceVal();
        if (!values.empty() && values.back().getTimeCfg().getTimeVal() > windowStart) {
          // Slices that end at or before the window start go as a whole; only the first one left
          // has to be cut value by value. A value exactly at the start is removed too.
          slices.erase(slices.begin(), slices.begin() + static_cast<long>(i));
          auto& first = slices.front().getSliceVal();
          size_t cut = 0;
          while (cut < first.size() && first[cut].getTimeCfg().getTimeVal() <= windowStart) ++cut;
          first.erase(first.begin(), first.begin() + static_cast<long>(cut));
          break;
        }
      }
      // Runs from the back, so erasing a slice does not shift those still to be visited. The first
      // slice that begins inside the window is trimmed and ends the loop.
      for (size_t i = slices.size(); i-- > 0;) {
        auto& values = slices[i].getSliceVal();
        if (values.empty()) continue;
        if (values.front().getTimeCfg().getTimeVal() > windowEnd) {
          slices.erase(slices.begin() + static_cast<long>(i));
          // A value beyond the window end proves that the window has been passed. One exactly at
          // the end is kept and proves nothing yet.
          complete = true;
          continue;
        }
        size_t keep = values.size();
        while (keep > 0 && values[keep - 1].getTimeCfg().getTimeVal() > windowEnd) --keep;
        if (keep < values.size()) {
          values.erase(values.begin() + static_cast<long>(keep), values.end());
          complete = true;
        }
        break;
      }
    }
    // A stop ends the waiting for later values, but a channel that has no slice at all still
    // counts as incomplete.
    if (!slices.empty() && getTriggerStop()) complete = true;
    if (influx.enable && bufferType == SINGLE_SHOT && slices.empty()) {
      // Nothing of the channel lies in the window any more (a stop shortened
      // it): nothing of it is handed over; its newest time stays.
      m_exportChannelMap.erase(key);
    } else if (influx.enable && bufferType == SINGLE_SHOT) {
      // A copy, because slices already exported are removed from it, while the recording itself
      // must stay whole for its readers.
      std::vector<OsciRecSlice> copy = slices;
      const uint64_t lastTs = copy.back().getSliceVal().empty() ? 0 : copy.back().getSliceVal().back().getTimeCfg().getTimeVal();
      const uint64_t exported = m_exportTimeMap.count(key) ? m_exportTimeMap[key] : 0;
      if (copy.size() > 1) {
        for (size_t i = copy.size(); i-- > 0;) {
          auto& values = copy[i].getSliceVal();
          // Searches from the back for the newest slice that was sent completely and drops it with
          // all before it. With slices ending at 100, 200 and 300 and 200 exported, only the last
          // remains. A single slice is not filtered.
          if (!values.empty() && values.back().getTimeCfg().getTimeVal() <= exported) {
            copy.erase(copy.begin(), copy.begin() + static_cast<long>(i) + 1);
            break;
          }
        }
      }
      m_exportTimeMap[key] = lastTs;
      // Everything was already exported, so the old entry is removed as well and will not be sent
      // a second time.
      if (copy.empty()) {
        m_exportChannelMap.erase(key);
      } else {
        OsciRecChannel exportChannel(key);
        exportChannel.setChnnSlices(copy);
        // Replaces the previous piece instead of adding to it, so the map holds only what the
        // latest call prepared.
        m_exportChannelMap.insert_or_assign(key, exportChannel);
      }
    }
    if (!complete) all = false;
  }
  return all ? OSCI_OK : ERR_OSCI_FAILED;
}

// Appends to the values already in the record. An empty slice is reported as not found, since a
// slice is identified by its first timestamp.
OsciResult OsciInstance::copyOsciRecSliceToOsciRecSliceFb(OsciRecSlice& slice, fbtypes::osciRecSliceFb& record) {
  if (slice.getSliceVal().empty()) return ERR_SLICE_NOT_FOUND;
  record.values.reserve(record.values.size() + slice.getSliceVal().size());
  for (auto& value : slice.getSliceVal()) {
    fbtypes::osciRecValFb sample;
    sample.timestamp.value = value.getTimeCfg().getTimeVal();
    sample.recValue = value.getRecVal();
    record.values.push_back(std::move(sample));
  }
  return OSCI_OK;
}

OsciResult OsciInstance::copyOsciRecChanneToOsciRecChannelFb(OsciRecChannel& channel,
                                                             fbtypes::osciRecChannelFb& record) {
  if (channel.getChanName().empty() || channel.getChnnSlices().empty()) return ERR_NOT_RECORDED;
  record.name = channel.getChanName();
  for (auto& slice : channel.getChnnSlices()) {
    fbtypes::osciRecSliceFb converted;
    // Empty slices are left out without failing the channel, so the record can hold fewer slices
    // than the recording.
    if (copyOsciRecSliceToOsciRecSliceFb(slice, converted) == OSCI_OK) record.slices.push_back(std::move(converted));
  }
  return OSCI_OK;
}

OsciResult OsciInstance::getOsciRecChannelFb(std::string name, fbtypes::osciRecChannelFb& out) {
  fbtypes::osciChannelFb channel;
  BufferTypeEnum type = SINGLE_SHOT;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) != OSCI_OK || cfg->getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  type = buffer->getBuffType();
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  getInstOpstate(state);
  // The working map of a single shot is still being cut and extended before COMPLETE, so it is not
  // handed out earlier. The other types can be read in any state because they are served from the
  // twins.
  if (type == SINGLE_SHOT && state != OSCI_STATE_COMPLETE) return ERR_RECORD_NOT_COMPLETE;
  // Held until the copy is finished, so that no command changes the slices in between.
  std::lock_guard<MutexHelper> lock(m_instMutex);
  const OsciResult found = cfg->getChannelProp(name, channel);
  if (found != OSCI_OK) return found;
  auto& map = type == SINGLE_SHOT ? m_recChannelMap : m_recChannelTwinsMap;
  auto it = map.find(channel.source);
  if (it == map.end()) return ERR_NOT_RECORDED;
  return copyOsciRecChanneToOsciRecChannelFb(it->second, out);
}

// Lists the first timestamp of each slice that has values, as decimal text. These texts are the
// keys getChanSlicebyTime expects.
OsciResult OsciInstance::getChanTimesIf(std::string name, std::vector<std::string>& times) {
  fbtypes::osciChannelFb channel;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) != OSCI_OK || cfg->getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  const BufferTypeEnum type = buffer->getBuffType();
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  getInstOpstate(state);
  if (type == SINGLE_SHOT && state != OSCI_STATE_COMPLETE) return ERR_RECORD_NOT_COMPLETE;
  std::lock_guard<MutexHelper> lock(m_instMutex);
  const OsciResult found = cfg->getChannelProp(name, channel);
  if (found != OSCI_OK) return found;
  // Readers of the cyclic types read the twins map; the map under
  // construction is not touched.
  auto& map = type == SINGLE_SHOT ? m_recChannelMap : m_recChannelTwinsMap;
  auto it = map.find(channel.source);
  if (it == map.end()) return ERR_NOT_RECORDED;
  for (auto& slice : it->second.getChnnSlices())
    if (!slice.getSliceVal().empty()) times.push_back(std::to_string(slice.getSliceVal().front().getTimeCfg().getTimeVal()));
  return OSCI_OK;
}

OsciResult OsciInstance::getChanSlicebyTime(std::string name, std::string time, fbtypes::osciRecSliceFb& out) {
  fbtypes::osciChannelFb channel;
  std::shared_ptr<IOsciConfig> cfg;
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getInstCfgIf(cfg) != OSCI_OK || cfg->getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  const BufferTypeEnum type = buffer->getBuffType();
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  getInstOpstate(state);
  if (type == SINGLE_SHOT && state != OSCI_STATE_COMPLETE) return ERR_RECORD_NOT_COMPLETE;
  std::lock_guard<MutexHelper> lock(m_instMutex);
  const OsciResult found = cfg->getChannelProp(name, channel);
  if (found != OSCI_OK) return found;
  auto& map = type == SINGLE_SHOT ? m_recChannelMap : m_recChannelTwinsMap;
  auto it = map.find(channel.source);
  if (it == map.end()) return ERR_NOT_RECORDED;
  if (it->second.getChnnSlices().empty()) return ERR_SLICE_NOT_FOUND;
  for (auto& slice : it->second.getChnnSlices()) {
    // An empty slice has no first value to compare and does not appear in the list of times
    // either.
    if (slice.getSliceVal().empty()) continue;
    // The comparison is made on text, so the time must be written exactly as getChanTimesIf
    // delivers it; a leading zero or a blank finds nothing. If two slices begin at the same time,
    // the earlier one in the list is returned.
    if (std::to_string(slice.getSliceVal().front().getTimeCfg().getTimeVal()) == time) return copyOsciRecSliceToOsciRecSliceFb(slice, out);
  }
  return ERR_SLICE_NOT_FOUND;
}

}  // namespace comm::osci
