/*
 * Holds the configuration of an oscilloscope: signal type, buffer, trigger, channels and diagrams,
 * each in its own shared object, and decides whether a recording may start with it. Calls that
 * change something first ask cfgOpPermissionCheck, which weighs the kind of operation against the
 * operating state, and then pass the work to the object concerned. m_mutex guards the pointers,
 * the limits and the map of channels in the pool; methods copy what they need under the lock and
 * call the objects after releasing it. Time limits follow from signal type and buffer type and are
 * handed to the buffer object as well. The channels in the configuration and those in the pool are
 * kept apart, so the pool can be emptied without losing settings.
 */
#include "comm/osci/osci_config.h"


#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"

namespace comm::osci {

using Guard = std::lock_guard<std::mutex>;

namespace {
// Limits reach 1.6e12 us, more than an int prints.
unsigned long long micros(uint64_t ticks) { return static_cast<unsigned long long>(ticks / 10); }
}  // namespace

OsciConfig::OsciConfig(const std::string& name, std::shared_ptr<IOsciStateMachine> stateRecord,
                       std::shared_ptr<OsciChannelPool> pool)
    : m_cfgName(name), m_osciStateMachine(std::move(stateRecord)), m_osciChannelPool(std::move(pool)) {
  init();
}

// Creates the parts first and works out the limits afterwards, because getCfgLimitation reads the
// buffer type and the signal type from them.
void OsciConfig::init() {
  {
    Guard lock(m_mutex);
    m_osciBufferCfg = std::make_shared<OsciBufferCfg>();
    m_osciTriggerCfg = std::make_shared<OsciTriggerCfg>();
    m_osciDiagramsMng = std::make_shared<OsciDiagramsMng>(m_osciStateMachine);
    m_osciChannelsMng = std::make_shared<OsciChannelsMng>(m_osciStateMachine, m_osciChannelPool);
    m_osciCfgOpCheck = std::make_shared<OsciCfgOpCheck>();
    m_osciSignalType = std::make_shared<OsciSignalType>();
  }
  // The lock has been released here because getLimitation and getCfgLimitation take it themselves,
  // and a std::mutex locked twice by one thread is undefined behaviour. Starting from the present
  // limits keeps the channel counts, which getCfgLimitation does not write.
  ConfigLimitation limits = getLimitation();
  getCfgLimitation(limits);
  std::shared_ptr<IOsciBufferCfg> buffer;
  {
    Guard lock(m_mutex);
    m_cfgLimitation = limits;
    buffer = m_osciBufferCfg;
  }
  buffer->setCfgLimitation(limits);
}

ConfigLimitation OsciConfig::getLimitation() {
  Guard lock(m_mutex);
  return m_cfgLimitation;
}

std::shared_ptr<IOsciEntityInfo> OsciConfig::entity() {
  Guard lock(m_mutex);
  return m_osciEntityInfo;
}

// Refuses when the table or the state machine is missing, so a half-built configuration cannot be
// changed.
bool OsciConfig::cfgOpPermissionCheck(OsciOpTypeEnum kind) {
  std::shared_ptr<OsciCfgOpCheck> table;
  {
    Guard lock(m_mutex);
    table = m_osciCfgOpCheck;
  }
  if (!table || !m_osciStateMachine) return false;
  return table->isOpAllowed(kind, m_osciStateMachine->getOPstate());
}

// The getters return shared ownership, so an object stays alive for its user even if a setter
// replaces it meanwhile. If the member is unset they return ERR_OSCI_NULLPTR and leave the output
// as it was.
#define OSCI_CFG_GETTER(name, type, member)                    \
  OsciResult OsciConfig::name(std::shared_ptr<type>& out) {    \
    Guard lock(m_mutex);                                       \
    if (!member) return ERR_OSCI_NULLPTR;                      \
    out = member;                                              \
    return OSCI_OK;                                            \
  }
OSCI_CFG_GETTER(getTriggerIf, IOsciTriggerCfg, m_osciTriggerCfg)
OSCI_CFG_GETTER(getBuffCfgIf, IOsciBufferCfg, m_osciBufferCfg)
OSCI_CFG_GETTER(getDiagramsMng, IOsciDiagramsMng, m_osciDiagramsMng)
OSCI_CFG_GETTER(getChannelsMng, IOsciChannelsMng, m_osciChannelsMng)
OSCI_CFG_GETTER(getSignalTypeIf, IOsciSignalType, m_osciSignalType)
#undef OSCI_CFG_GETTER

#define OSCI_CFG_SETTER(name, type, member)               \
  OsciResult OsciConfig::name(std::shared_ptr<type> in) { \
    if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) return ERR_CONFIG_ACCESS_REFUSED; \
    Guard lock(m_mutex);                                  \
    member = std::move(in);                               \
    return OSCI_OK;                                       \
  }
OSCI_CFG_SETTER(setTriggerIf, IOsciTriggerCfg, m_osciTriggerCfg)
OSCI_CFG_SETTER(setBuffCfgIf, IOsciBufferCfg, m_osciBufferCfg)
OSCI_CFG_SETTER(setDiagramsMng, IOsciDiagramsMng, m_osciDiagramsMng)
OSCI_CFG_SETTER(setChannelsMng, IOsciChannelsMng, m_osciChannelsMng)
#undef OSCI_CFG_SETTER

OsciResult OsciConfig::setSignalTypeIf(std::shared_ptr<IOsciSignalType> kind) {
  // Works without the permission check that the macro-made setters above carry out.
  Guard lock(m_mutex);
  m_osciSignalType = std::move(kind);
  return OSCI_OK;
}

// Stores the entity here and passes it on to the parts that take one. The calls come after the
// lock is released, so they do not run under m_mutex.
void OsciConfig::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  std::shared_ptr<IOsciChannelsMng> channels;
  {
    Guard lock(m_mutex);
    m_osciEntityInfo = info;
    buffer = m_osciBufferCfg;
    diagrams = m_osciDiagramsMng;
    channels = m_osciChannelsMng;
  }
  if (buffer) buffer->setEntityInfoIf(info);
  if (diagrams) diagrams->setEntityInfoIf(info);
  if (channels) channels->setEntityInfoIf(info);
}

OsciResult OsciConfig::getAllDiagrams(std::vector<std::string>& out) {
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  out = diagrams->getDiagrams();
  return OSCI_OK;
}

// The permission check comes before the lookup, here and in the other creating and deleting calls,
// so a refused call returns ERR_CONFIG_ACCESS_REFUSED even if the manager is missing.
OsciResult OsciConfig::createDiagram(std::string name) {
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return diagrams->createDiagram(name);
}

OsciResult OsciConfig::deleteDiagram(std::string name) {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return diagrams->deleteDiagram(name);
}

// Reading properties needs no permission, so it works in any operating state.
OsciResult OsciConfig::getDiagramProp(std::string name, fbtypes::osciDiagramFb& out) {
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return diagrams->getDiagramProp(name, out);
}

// An empty list can mean a refused read, a missing manager, an unknown diagram or a diagram
// without views; the caller cannot tell these apart.
std::vector<std::string> OsciConfig::getDiagramViews(std::string diagram) {
  if (!cfgOpPermissionCheck(OSCI_OP_READ)) return {};
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return {};
  std::shared_ptr<IOsciDiagramCfg> cfg;
  if (diagrams->getDiagramIf(diagram, cfg) != OSCI_OK) return {};
  return cfg->getDiagramViews();
}

// View channels are reached in two steps, first the diagram by name and then the view inside it.
// The error of the diagram lookup is passed on unchanged, so an unknown diagram can be told from a
// failure in the view itself.
OsciResult OsciConfig::deleteViewChannel(std::string diagram, std::string view) {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciDiagramCfg> cfg;
  const OsciResult found = diagrams->getDiagramIf(diagram, cfg);
  if (found != OSCI_OK) return found;
  return cfg->deleteViewchan(view);
}

OsciResult OsciConfig::createViewChannel(std::string diagram, fbtypes::osciViewChnnFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciDiagramCfg> cfg;
  const OsciResult found = diagrams->getDiagramIf(diagram, cfg);
  if (found != OSCI_OK) return found;
  return cfg->createViewchan(record);
}

// The view argument names the entry to change, while record carries its new content.
OsciResult OsciConfig::setViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciDiagramCfg> cfg;
  const OsciResult found = diagrams->getDiagramIf(diagram, cfg);
  if (found != OSCI_OK) return found;
  return cfg->setViewchan(view, record);
}

OsciResult OsciConfig::getViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& out) {
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  if (getDiagramsMng(diagrams) != OSCI_OK) return ERR_OSCI_NULLPTR;
  std::shared_ptr<IOsciDiagramCfg> cfg;
  const OsciResult found = diagrams->getDiagramIf(diagram, cfg);
  if (found != OSCI_OK) return found;
  return cfg->getViewchanProp(view, out);
}

OsciResult OsciConfig::getAllChannels(std::vector<std::string>& out) {
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  out = channels->getChannels();
  return OSCI_OK;
}

// Clears the output before anything can fail, so the caller never keeps entries from an earlier
// call.
OsciResult OsciConfig::getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) {
  out.clear();
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  channels->getAllChannelsIf(out);
  return OSCI_OK;
}

OsciResult OsciConfig::createChannel(std::string name, fbtypes::osciChannelFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return channels->createChannel(name, record);
}

OsciResult OsciConfig::createChannel(std::string name) {
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return channels->createChannel(name);
}

OsciResult OsciConfig::setChannelProp(std::string name, fbtypes::osciChannelFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return channels->setChannelProps(name, record);
}

OsciResult OsciConfig::getChannelProp(std::string name, fbtypes::osciChannelFb& out) {
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return channels->getChannelProp(name, out);
}

OsciResult OsciConfig::deleteChannel(std::string name) {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) {
    OSCI_TRACE_ERR("Error with ERR_CONFIG_ACCESS_REFUSED!");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) {
    OSCI_TRACE_ERR("Error with m_osciChannelsMng NULL!");
    return ERR_OSCI_NULLPTR;
  }
  return channels->deleteChannel(name);
}

// Goes through deleteChannel for each name, so the permission is checked again for every channel.
OsciResult OsciConfig::deleteAllChannels() {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return ERR_OSCI_NULLPTR;
  for (const auto& name : channels->getChannels()) deleteChannel(name);
  return OSCI_OK;
}

// Removes from the pool the channels that cfgChannsRuntimeProc put there; their configuration
// stays with the channel manager. A new start calls this first and then adds the channels again.
OsciResult OsciConfig::deleteAllChannelsRuntime() {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciChannelsMng> channels;
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> inPool;
  {
    Guard lock(m_mutex);
    channels = m_osciChannelsMng;
    // Swapping under the lock empties the map in one step: a second caller finds it empty, so no
    // channel is taken out of the pool twice. The swap is skipped when manager or pool is missing,
    // which keeps the entries for a later call.
    if (channels && m_osciChannelPool) inPool.swap(m_channsBuffMap);
  }
  if (!channels || !m_osciChannelPool) return ERR_OSCI_NULLPTR;
  for (auto& [name, cfg] : inPool) m_osciChannelPool->delChan(cfg->getChanSource());
  return OSCI_OK;
}

// Gives nullptr both for a missing manager and for an unknown name.
std::shared_ptr<IOsciChannelCfg> OsciConfig::getChannelIf(const std::string& name) {
  std::shared_ptr<IOsciChannelsMng> channels;
  if (getChannelsMng(channels) != OSCI_OK) return nullptr;
  std::shared_ptr<IOsciChannelCfg> cfg;
  if (channels->getChannelIf(name, cfg) != OSCI_OK) return nullptr;
  return cfg;
}

// A channel can serve as trigger only if it exists and has a source to watch.
bool OsciConfig::cfgTirgSourceCheck(const std::string& name) {
  auto cfg = getChannelIf(name);
  return cfg && !cfg->getChanSource().empty();
}

// Stores the trigger together with the source of its channel, resolved from the channel name. The
// channel must therefore exist already, which is why setConfigProps creates the channels first.
OsciResult OsciConfig::setTriggerProp(fbtypes::osciTriggerFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciTriggerCfg> trigger;
  if (getTriggerIf(trigger) != OSCI_OK) return ERR_OSCI_NULLPTR;
  // Changing the trigger of a finished recording takes it from COMPLETE back to CONFIGURED.
  if (m_osciStateMachine && m_osciStateMachine->getOPstate() == OSCI_STATE_COMPLETE)
    m_osciStateMachine->setOPstate(OSCI_STATE_CONFIGURED);
  // For drive signals and for TRIG_NONE the name and level are stored unchecked and the source is
  // emptied. For a drive trigger, isConfigValid still looks at the channel name before a start.
  if (getSignalType() == SIGNAL_TYPE_DRIVE || record.triggerType == TRIG_NONE) {
    trigger->setTriggerProps(record);
    trigger->setTrigSource(std::string());
    return OSCI_OK;
  }
  if (record.triggerName.empty() || !cfgTirgSourceCheck(record.triggerName)) return ERR_TRIGGER_NAME_INVALID;
  // Drive signals have returned above, so only the decimal form passes: "12.5" is accepted, "0x1F"
  // is not. Every failure of the check, an empty level included, reaches the caller as
  // ERR_TRIGGER_LEVEL_FORMAT.
  if (isTrigLevelValid(record.triggerLevel) != OSCI_OK) return ERR_TRIGGER_LEVEL_FORMAT;
  // Looked up again because the check above returns only a yes or no; the null test covers a
  // channel deleted in between.
  auto channel = getChannelIf(record.triggerName);
  if (!channel) return ERR_OSCI_NULLPTR;
  trigger->setTriggerProps(record);
  trigger->setTrigSource(channel->getChanSource());
  return OSCI_OK;
}

OsciResult OsciConfig::getTriggerProp(fbtypes::osciTriggerFb& out) {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  if (getTriggerIf(trigger) != OSCI_OK) return ERR_OSCI_NULLPTR;
  trigger->getTriggerProps(out);
  return OSCI_OK;
}

// As with the trigger, new buffer settings take a finished recording back to CONFIGURED.
OsciResult OsciConfig::setBuffCfgProp(fbtypes::osciBufferFb& record) {
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getBuffCfgIf(buffer) != OSCI_OK || !m_osciChannelPool) return ERR_OSCI_NULLPTR;
  if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) return ERR_CONFIG_ACCESS_REFUSED;
  if (m_osciStateMachine && m_osciStateMachine->getOPstate() == OSCI_STATE_COMPLETE)
    m_osciStateMachine->setOPstate(OSCI_STATE_CONFIGURED);
  return buffer->setBufferProps(record);
}

OsciResult OsciConfig::getBuffCfgProp(fbtypes::osciBufferFb& out) {
  std::shared_ptr<IOsciBufferCfg> buffer;
  if (getBuffCfgIf(buffer) != OSCI_OK) return ERR_OSCI_NULLPTR;
  return buffer->getBufferProps(out);
}

// Copies all five pointers under one lock, so the output is put together from one set of parts
// even if a setter swaps one during the call. If reading the buffer fails, only the name has been
// set by then.
OsciResult OsciConfig::getConfigProps(fbtypes::osciConfigFb& out) {
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciTriggerCfg> trigger;
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  std::shared_ptr<IOsciChannelsMng> channels;
  std::shared_ptr<IOsciSignalType> kind;
  {
    Guard lock(m_mutex);
    buffer = m_osciBufferCfg;
    trigger = m_osciTriggerCfg;
    diagrams = m_osciDiagramsMng;
    channels = m_osciChannelsMng;
    kind = m_osciSignalType;
  }
  if (!buffer || !trigger || !diagrams || !channels || !kind) return ERR_OSCI_NULLPTR;
  out.name = getCfgName();
  const OsciResult result = buffer->getBufferProps(out.buffer);
  if (result != OSCI_OK) return result;
  out.signalType = kind->getSignalType();
  trigger->getTriggerProps(out.trigger);
  channels->getAllChannelsProps(out.channels);
  return diagrams->getAllDiagramsProps(out.diagrams);
}

// Loads a whole configuration in the order its parts depend on each other: signal type, buffer,
// channels, trigger, diagrams. It stops at the first error it returns, and what earlier steps
// stored stays in place.
OsciResult OsciConfig::setConfigProps(fbtypes::osciConfigFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_WRITE)) {
    OSCI_TRACE_WARN("OP_WRITE permission is NOT allowed with cfg name as : %s", m_cfgName.c_str());
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  std::shared_ptr<IOsciChannelsMng> channels;
  bool complete = false;
  {
    Guard lock(m_mutex);
    diagrams = m_osciDiagramsMng;
    channels = m_osciChannelsMng;
    complete = m_osciBufferCfg && m_osciTriggerCfg && diagrams && channels && m_osciSignalType;
  }
  if (!complete) {
    OSCI_TRACE_ERR("Interfaces needed  has null ptr with cfg name as : %s", m_cfgName.c_str());
    return ERR_OSCI_NULLPTR;
  }
  // Comes before the buffer, because it renews the limits the buffer object holds.
  setSignalType(record.signalType);
  OsciResult result = setBuffCfgProp(record.buffer);
  if (result != OSCI_OK) return result;
  for (auto& channel : record.channels) {
    result = channels->createChannel(channel.name, channel);
    if (result != OSCI_OK) {
      // One bad channel removes all channels, not only those added by this call.
      channels->deleteAllChannels();
      return result;
    }
  }
  result = setTriggerProp(record.trigger);
  if (result != OSCI_OK) return result;
  for (auto& diagram : record.diagrams) {
    // The default diagram is not created here but expected to exist, so the record can add views
    // to it.
    if (diagram.name != DEFAULT_DIAGRAM_NAME) {
      result = diagrams->createDiagram(diagram.name);
      if (result != OSCI_OK) {
        diagrams->deleteAllDiagrams();
        return result;
      }
    }
    std::shared_ptr<IOsciDiagramCfg> cfg;
    result = diagrams->getDiagramIf(diagram.name, cfg);
    if (result != OSCI_OK) {
      diagrams->deleteDiagram(diagram.name);
      return result;
    }
    for (auto& view : diagram.views) {
      result = cfg->createViewchan(view);
      if (result != OSCI_OK) {
        // The views go first and then the diagram, so a partly filled diagram does not remain.
        // Diagrams finished earlier in the loop are kept.
        cfg->deleteAllViewchans();
        diagrams->deleteDiagram(diagram.name);
        return result;
      }
    }
  }
  return OSCI_OK;
}

// Final check before a start; judgeCfgValid drops the instance to UNCONFIGURED when it returns
// false. It needs at least one channel, a channel count within the limit, an existing trigger
// channel if a trigger is set, and recording time and interval within their limits.
bool OsciConfig::isConfigValid() {
  std::shared_ptr<IOsciTriggerCfg> trigger;
  std::shared_ptr<IOsciChannelsMng> channels;
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciEntityInfo> info;
  ConfigLimitation limits;
  {
    Guard lock(m_mutex);
    trigger = m_osciTriggerCfg;
    channels = m_osciChannelsMng;
    buffer = m_osciBufferCfg;
    info = m_osciEntityInfo;
    limits = m_cfgLimitation;
  }
  if (!trigger || !channels || !buffer || !m_osciChannelPool) {
    OSCI_TRACE_ERR("Error with nullptr input!");
    return false;
  }
  // Without an entity the diagnoses below could not be addressed, so the configuration counts as
  // invalid.
  if (!info) return false;
  const auto names = channels->getChannels();
  OSCI_TRACE_MSG("Channel size: %d", static_cast<int>(names.size()));
  if (names.empty()) return false;
  const BufferTypeEnum type = buffer->getBuffType();
  if (type == BULK_READ) {
    // Bulk read has its own limit and is therefore tested ahead of the general range. The 100 in
    // the text is fixed, while the test uses maxBulkReadSignals, so the two have to be changed
    // together.
    if (names.size() > limits.maxBulkReadSignals) {
      OSCI_DIAG(0x100F0006, 0x0C310701, entityText(info), "Only allows adding up to 100 signals in BULKREAD mode!");
      return false;
    }
  } else if (type >= 0 && type <= 3) {
    if (names.size() > limits.maxChannels) {
      OSCI_DIAG(0x100F0006, 0x0C310701, entityText(info), "The maximum number of channels is: %d, current number is: %d",
                static_cast<int>(limits.maxChannels), static_cast<int>(names.size()));
      return false;
    }
  }
  const TriggerTypeEnum trigType = trigger->getTrigType();
  if (trigType > 6) return false;
  // Only the six trigger conditions watch a channel; a type below 0 sets none.
  if (trigType >= 1) {
    const std::string name = trigger->getTrigName();
    if (name.empty() || !channels->isChannelExisted(name)) return false;
  }
  fbtypes::osciBufferFb record;
  if (buffer->getBufferProps(record) != OSCI_OK) return false;
  OSCI_TRACE_MSG("Get buff_cfg rectime: %d", static_cast<int>(record.recordingTime.value));
  // Both ends are allowed. With a minimum of 20000, a value of 20000 passes and 19999 fails;
  // micros turns them into 2000 and 1999 for the message.
  if (record.recordingTime.value > limits.maxRecordingTime || record.recordingTime.value < limits.minRecordingTime) {
    OSCI_DIAG(0x100F0001, 0x0C310300, entityText(info),
              "Invalid recording time, max value is: %llu μs, min value is: %llu μs, current value is: %llu μs",
              micros(limits.maxRecordingTime), micros(limits.minRecordingTime), micros(record.recordingTime.value));
    return false;
  }
  if (record.recordingInterval.value > limits.maxRecordingInterval ||
      record.recordingInterval.value < limits.minRecordingInterval) {
    OSCI_DIAG(0x100F0001, 0x0C310301, entityText(info),
              "Invalid recording interval, max value is: %llu μs, min value is: %llu μs, current value is: %llu μs",
              micros(limits.maxRecordingInterval), micros(limits.minRecordingInterval),
              micros(record.recordingInterval.value));
    return false;
  }
  return true;
}

// Returns a copy of the map, so the caller can walk it without the lock. The channel objects in it
// are shared, not copied.
std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> OsciConfig::getChannsBuffMap() {
  Guard lock(m_mutex);
  return m_channsBuffMap;
}

// To be called once the channel is in the pool, since this map decides what
// deleteAllChannelsRuntime takes out again. An entry with the same name is replaced.
void OsciConfig::addChannsBuffMap(const std::string& name, std::shared_ptr<IOsciChannelCfg> cfg) {
  Guard lock(m_mutex);
  m_channsBuffMap[name] = std::move(cfg);
}

// Keyed by channel name, so of two channels with equal names the later one would win. A missing
// manager gives an empty map, which looks the same as having no channels.
std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> OsciConfig::getAllChannelsMap() {
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> out;
  std::vector<std::shared_ptr<IOsciChannelCfg>> all;
  if (getAllChannelsIf(all) != OSCI_OK) return out;
  for (auto& cfg : all) out[cfg->getChanName()] = cfg;
  return out;
}

// Writes only the four time limits and leaves the other fields of limits alone, so callers pass in
// the present values. Times are in tenths of a microsecond, as micros shows: 20000 means 2000 μs.
OsciResult OsciConfig::getCfgLimitation(ConfigLimitation& limits) {
  std::shared_ptr<IOsciBufferCfg> buffer;
  std::shared_ptr<IOsciSignalType> kind;
  {
    Guard lock(m_mutex);
    buffer = m_osciBufferCfg;
    kind = m_osciSignalType;
  }
  // A missing buffer counts as SINGLE_SHOT and a missing signal type as not drive, so limits can
  // be worked out in any case.
  const BufferTypeEnum type = buffer ? buffer->getBuffType() : SINGLE_SHOT;
  const bool drive = kind && kind->getSignalType() == SIGNAL_TYPE_DRIVE;
  // Drive limits are fixed and do not depend on the cycle time. In both branches the longest time
  // is 8192 times the longest interval, for example 80000000 * 8192 = 655360000000.
  if (drive) {
    if (type == CONTINUE) {
      limits.maxRecordingTime = 5368627200000ULL;
      limits.minRecordingTime = 20000;
      limits.maxRecordingInterval = 655350000ULL;
      limits.minRecordingInterval = 20000;
    } else {
      limits.maxRecordingTime = 655360000000ULL;
      limits.minRecordingTime = 5000;
      limits.maxRecordingInterval = 80000000ULL;
      limits.minRecordingInterval = 5000;
    }
    return OSCI_OK;
  }
  // Fallback of 2000 μs, used if the pool, its component or the factory is missing.
  uint32_t cycle = 20000;
  // Otherwise the shortest time and interval are one cycle of the callable. The factor 10 converts
  // to the unit of the limits: a cycle time of 4000 becomes 40000, which micros prints as 4000.
  if (m_osciChannelPool) {
    if (IOsciComponent* component = m_osciChannelPool->getOsciCmpIf()) {
      if (auto factory = component->getCallableFactory())
        cycle = static_cast<uint32_t>(factory->getCallableCycTime(m_callableName) * 10u);
    }
  }
  // Only REPEAT has the smaller maximum; bulk read shares the larger one with the remaining types.
  limits.maxRecordingTime = type == REPEAT ? 640000000000ULL : 16000000000000ULL;
  limits.minRecordingTime = cycle;
  limits.maxRecordingInterval = 80000000ULL;
  limits.minRecordingInterval = cycle;
  return OSCI_OK;
}

// Checks the form of the text, not its value range. Drive signals may use decimal, binary or
// hexadecimal; other signals only decimal. An entity is required even when the level is correct.
OsciResult OsciConfig::isTrigLevelValid(const std::string& level) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  if (level.empty()) {
    OSCI_DIAG(0x100F0013, 0x0C310330, entityText(info), "The trigger level is empty");
    return ERR_TRIGGER_LEVEL_EMPTY;
  }
  if (getSignalType() == SIGNAL_TYPE_DRIVE) {
    if (!isDecimal(level) && !isBinary(level) && !isHex(level)) {
      OSCI_DIAG(0x100F0013, 0x0C310331, entityText(info),
                "The format of trigger level does not meet the signal format requirements of Drive");
      return ERR_TRIGGER_LEVEL_FORMAT;
    }
  } else if (!isDecimal(level)) {
    OSCI_DIAG(0x100F0013, 0x0C310331, entityText(info),
              "The format of trigger level does not meet the signal format requirements of Ordix CORE");
    return ERR_TRIGGER_LEVEL_FORMAT;
  }
  return OSCI_OK;
}

// Allowed only in UNCONFIGURED, because the limits that channels and buffer are checked against
// depend on the signal type.
OsciResult OsciConfig::setSignalType(const std::string& kind) {
  const auto info = entity();
  std::shared_ptr<IOsciSignalType> signal;
  {
    Guard lock(m_mutex);
    signal = m_osciSignalType;
  }
  if (!info || !signal) return ERR_OSCI_NULLPTR;
  if (!m_osciStateMachine || m_osciStateMachine->getOPstate() != OSCI_STATE_UNCONFIGURED) {
    OSCI_DIAG(0x100F0001, 0x0C310302, entityText(info),
              "After the configuration is completed, the signal type is not allowed to be modified.");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  signal->setSignalType(kind);
  // The new type can change the limits, so they are worked out again and stored both here and in
  // the buffer object, which keeps the two in step.
  ConfigLimitation limits = getLimitation();
  getCfgLimitation(limits);
  std::shared_ptr<IOsciBufferCfg> buffer;
  {
    Guard lock(m_mutex);
    m_cfgLimitation = limits;
    buffer = m_osciBufferCfg;
  }
  if (buffer) buffer->setCfgLimitation(limits);
  return OSCI_OK;
}

// Falls back to the core type when none is set, so callers get a usable type rather than an error.
std::string OsciConfig::getSignalType() {
  std::shared_ptr<IOsciSignalType> signal;
  {
    Guard lock(m_mutex);
    signal = m_osciSignalType;
  }
  return signal ? signal->getSignalType() : std::string(SIGNAL_TYPE_CORE);
}

// The three forms are scanned by hand: a regular expression of the
// standard library recurses once per character, so a long text from a
// client would overflow the stack.
namespace {
// Compares plain characters, so the result does not depend on the locale and negative char values
// are harmless, unlike with std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

// -?(0|[1-9][0-9]*)(\.[0-9]+)?, but not a negative zero ("-0", "-0.0...").
bool OsciConfig::isDecimal(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // Covers the empty text, a lone "-", and starts such as "+5" or ".5".
  if (i >= text.size() || !isDigit(text[i])) return false;
  // After a leading zero no further digit is consumed. In "007" the scan therefore stands at index
  // 1 and the end test below refuses the text.
  const bool leadingZero = text[i] == '0';
  ++i;
  if (!leadingZero)
    while (i < text.size() && isDigit(text[i])) ++i;
  // Starts as true so that "-0", which has no fraction at all, counts as zero too.
  bool fractionZero = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t start = i;
    while (i < text.size() && isDigit(text[i])) {
      if (text[i] != '0') fractionZero = false;
      ++i;
    }
    // A dot needs at least one digit after it, so "12." is refused.
    if (i == start) return false;
  }
  if (i != text.size()) return false;
  // An integer part not starting with 0 is at least 1, so only a leading zero can make the value
  // zero. "-0.50" passes because the 5 clears fractionZero; "-0.00" is refused, while "0.00"
  // without the sign passes.
  return !(negative && leadingZero && fractionZero);
}

// Four or eight groups of four binary digits, separated by dots.
bool OsciConfig::isBinary(const std::string& text) {
  // Four groups take 4 * 4 digits and 3 dots, which is 19; eight groups take 32 digits and 7 dots,
  // which is 39.
  if (text.size() != 19 && text.size() != 39) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Every fifth character must be the dot: indexes 4, 9 and 14 in "0101.1100.0000.1111". The
    // last index, 18 or 38, is never a dot position, so the text ends in a digit.
    if ((i + 1) % 5 == 0 ? c != '.' : c != '0' && c != '1') return false;
  }
  return true;
}

// 0x and at least one hexadecimal digit.
bool OsciConfig::isHex(const std::string& text) {
  // Only a lower-case x is taken, so "0X1F" is refused. The size test comes first and keeps both
  // index accesses in range; the number of digits has no upper limit.
  if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return false;
  for (size_t i = 2; i < text.size(); ++i)
    if (!isHexDigit(text[i])) return false;
  return true;
}

}  // namespace comm::osci
