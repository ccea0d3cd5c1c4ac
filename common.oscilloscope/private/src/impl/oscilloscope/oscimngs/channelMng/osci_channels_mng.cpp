/*
 * Holds channel configurations in a map by name and keeps the operating state in step with them.
 * Calls that create, delete or rewrite channels first ask the operation table whether the current
 * state permits it, then do the change, and where it matters move the state to configured or
 * unconfigured. m_mutex covers only the manager's own members: it is released before the state
 * machine is called or a diagnosis is sent. Channels are handed out as shared pointers, so one can
 * outlive its entry in the map.
 */
#include <algorithm>

#include "comm/osci/osci_managers.h"

namespace comm::osci {

using Guard = std::lock_guard<std::mutex>;

namespace {
// Asked again after a change to the map, because setOPstate() stores whatever it is given. If
// another thread has moved the state to OSCI_STATE_STARTING since the permission check, the caller
// leaves it alone instead of overwriting it.
bool isStable(OsciStateEnum state) {
  return state == OSCI_STATE_UNCONFIGURED || state == OSCI_STATE_CONFIGURED || state == OSCI_STATE_COMPLETE;
}
}  // namespace

OsciChannelsMng::OsciChannelsMng(std::shared_ptr<IOsciStateMachine> stateRecord,
                                 std::shared_ptr<OsciChannelPool> pool)
    : m_osciStateMachine(std::move(stateRecord)),
      m_osciCfgOpCheck(std::make_shared<OsciCfgOpCheck>()),
      m_osciChannelPool(std::move(pool)) {}

std::shared_ptr<IOsciEntityInfo> OsciChannelsMng::entity() {
  // Copies the pointer under the lock, so the object stays alive for the caller's diagnosis even
  // if setEntityInfoIf() replaces it meanwhile.
  Guard lock(m_mutex);
  return m_entityInfoIf;
}

void OsciChannelsMng::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_mutex);
  m_entityInfoIf = std::move(info);
}

size_t OsciChannelsMng::size() {
  Guard lock(m_mutex);
  return m_map.size();
}

OsciResult OsciChannelsMng::cfgOpPermissionCheck(OsciOpTypeEnum kind) {
  // The state machine may be null. Each checked operation then fails with this code, which differs
  // from a refusal because of the state.
  if (!m_osciStateMachine || !m_osciCfgOpCheck) return ERR_OSCI_NULLPTR;
  return m_osciCfgOpCheck->isOpAllowed(kind, m_osciStateMachine->getOPstate()) ? OSCI_OK : ERR_CHANNEL_OP_REFUSED;
}

std::vector<std::string> OsciChannelsMng::getChannels() {
  std::vector<std::shared_ptr<IOsciChannelCfg>> all;
  getAllChannelsIf(all);
  std::vector<std::string> names;
  for (auto& cfg : all) names.push_back(cfg->getChanName());
  // Locked only now: getAllChannelsIf() takes the same std::mutex, which a thread must not lock
  // twice.
  Guard lock(m_mutex);
  m_names = names;
  return names;
}

OsciResult OsciChannelsMng::create(const std::string& name, std::shared_ptr<IOsciChannelCfg> cfg,
                                   bool setConfigured) {
  const auto info = entity();
  {
    Guard lock(m_mutex);
    // Looked up before the emplace, which might otherwise move cfg away even if the name is taken.
    if (m_map.count(name) == 0) {
      m_map.emplace(name, std::move(cfg));
      // An empty cfg marks success: if it is still set after the block, the name was already there
      // and the old channel stays unchanged.
      cfg = nullptr;
    }
  }
  if (cfg) {
    OSCI_DIAG(0x100F0006, 0x0C310703, entityText(info), "Channel name is '%s'", name.c_str());
    return ERR_CHANNEL_EXISTS;
  }
  if (setConfigured && m_osciStateMachine && isStable(m_osciStateMachine->getOPstate()))
    m_osciStateMachine->setOPstate(OSCI_STATE_CONFIGURED);
  return OSCI_OK;
}

OsciResult OsciChannelsMng::createChannel(std::string name, fbtypes::osciChannelFb& record) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const OsciResult permitted = cfgOpPermissionCheck(OSCI_OP_CREATE);
  if (permitted != OSCI_OK) {
    OSCI_DIAG(0x100F0006, 0x0C310704, entityText(info), "Can not creat channel in current state");
    return permitted;
  }
  // A source containing "devices/drives" exempts the channel from the naming rules, so its name
  // may be longer than 20 bytes or contain a slash.
  if (record.source.find("devices/drives") == std::string::npos && !OsciCfgNameCheck::isObjNameValid(name)) {
    OSCI_DIAG(0x100F0006, 0x0C310702, entityText(info), "Channel name is '%s'", name.c_str());
    return ERR_CHANNEL_NAME_INVALID;
  }
  // The map key is the name argument, while the object gets record.name. Lookups go by the key;
  // getChannels() and getAllChannelsProps() ask the object.
  auto cfg = std::make_shared<OsciChannelCfg>(record.name, record.alias, record.source, record.dataType,
                                              record.channelType, record.unit);
  return create(name, cfg, true);
}

OsciResult OsciChannelsMng::createChannel(std::string& name) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const OsciResult permitted = cfgOpPermissionCheck(OSCI_OP_CREATE);
  if (permitted != OSCI_OK) {
    OSCI_DIAG(0x100F0006, 0x0C310704, entityText(info), "Can not creat channel in current state");
    return permitted;
  }
  if (!OsciCfgNameCheck::isObjNameValid(name)) {
    OSCI_DIAG(0x100F0006, 0x0C310702, entityText(info), "Channel name is '%s'", name.c_str());
    return ERR_CHANNEL_NAME_INVALID;
  }
  // With only a name given, the state is not moved; setChannelProps() turns unconfigured into
  // configured once the properties arrive.
  return create(name, std::make_shared<OsciChannelCfg>(name), false);
}

OsciResult OsciChannelsMng::deleteChannel(std::string name) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  const OsciResult permitted = cfgOpPermissionCheck(OSCI_OP_DELETE);
  if (permitted != OSCI_OK) {
    OSCI_TRACE_ERR("error with OP CHECK!");
    OSCI_DIAG(0x100F0011, 0x0C310711, entityText(info), "Can not delete channel in current state");
    return permitted;
  }
  bool found = false;
  size_t left = 0;
  {
    // Erasing and counting under one lock make the count fit this deletion. Of two channels,
    // deleting the first leaves 1 and the state becomes configured; deleting the second leaves 0
    // and it becomes unconfigured.
    Guard lock(m_mutex);
    found = m_map.erase(name) > 0;
    left = m_map.size();
  }
  if (!found) {
    OSCI_DIAG(0x100F0011, 0x0C310712, entityText(info), "Channel name is '%s'", name.c_str());
    OSCI_TRACE_ERR("error with ERR_CHANNEL_NONE_EXIST");
    return ERR_CHANNEL_NONE_EXIST;
  }
  if (m_osciStateMachine && isStable(m_osciStateMachine->getOPstate()))
    m_osciStateMachine->setOPstate(left > 0 ? OSCI_STATE_CONFIGURED : OSCI_STATE_UNCONFIGURED);
  return OSCI_OK;
}

OsciResult OsciChannelsMng::deleteAllChannels() {
  const OsciResult permitted = cfgOpPermissionCheck(OSCI_OP_DELETE);
  if (permitted != OSCI_OK) {
    // Entity information is needed only to report the refusal; a permitted call works without it,
    // unlike deleteChannel().
    const auto info = entity();
    if (!info) return ERR_OSCI_NULLPTR;
    OSCI_DIAG(0x100F0011, 0x0C310711, entityText(info), "Can not delete all channels in current state");
    return permitted;
  }
  {
    Guard lock(m_mutex);
    m_map.clear();
  }
  if (m_osciStateMachine && isStable(m_osciStateMachine->getOPstate()))
    m_osciStateMachine->setOPstate(OSCI_STATE_UNCONFIGURED);
  return OSCI_OK;
}

// Gives out the stored object itself, so setters called on it change the channel in the map. If
// the name is unknown, out stays as it was.
OsciResult OsciChannelsMng::getChannelIf(std::string name, std::shared_ptr<IOsciChannelCfg>& out) {
  Guard lock(m_mutex);
  auto it = m_map.find(name);
  if (it == m_map.end()) return ERR_CHANNEL_NONE_EXIST;
  out = it->second;
  return OSCI_OK;
}

OsciResult OsciChannelsMng::getChannelProp(std::string name, fbtypes::osciChannelFb& out) {
  std::shared_ptr<IOsciChannelCfg> cfg;
  const OsciResult result = getChannelIf(name, cfg);
  if (result != OSCI_OK) return result;
  out.name = name;
  out.alias = cfg->getChanAlias();
  out.source = cfg->getChanSource();
  out.dataType = cfg->getChanDataType();
  out.channelType = cfg->getChanType();
  out.unit = cfg->getChanUnit();
  return OSCI_OK;
}

void OsciChannelsMng::getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) {
  out.clear();
  // Only the pointers are collected under the lock; callers then read the channels without holding
  // it.
  Guard lock(m_mutex);
  for (const auto& [name, cfg] : m_map) out.push_back(cfg);
}

OsciResult OsciChannelsMng::setChannelProps(std::string name, fbtypes::osciChannelFb record) {
  const OsciResult permitted = cfgOpPermissionCheck(OSCI_OP_WRITE);
  if (permitted != OSCI_OK) {
    OSCI_TRACE_ERR("OP_WRITE operation is NOT allowed!");
    return permitted;
  }
  std::shared_ptr<IOsciChannelCfg> cfg;
  if (getChannelIf(name, cfg) != OSCI_OK) {
    OSCI_TRACE_ERR("channel is NOT existed with name: %s", name.c_str());
    return ERR_CHANNEL_NONE_EXIST;
  }
  // The record's own name is ignored, so a channel cannot be renamed this way.
  cfg->setChanAlias(record.alias);
  cfg->setChanSource(record.source);
  cfg->setChanDataType(record.dataType);
  cfg->setChanType(record.channelType);
  cfg->setChanUnit(record.unit);
  if (m_osciStateMachine) {
    const OsciStateEnum state = m_osciStateMachine->getOPstate();
    // New properties turn a complete state back into configured, even if the values are the same
    // as before. Configured needs no change, and other states are left alone.
    if (state == OSCI_STATE_UNCONFIGURED || state == OSCI_STATE_COMPLETE)
      m_osciStateMachine->setOPstate(OSCI_STATE_CONFIGURED);
  }
  return OSCI_OK;
}

void OsciChannelsMng::getAllChannelsProps(std::vector<fbtypes::osciChannelFb>& out) {
  out.clear();
  std::vector<std::shared_ptr<IOsciChannelCfg>> all;
  getAllChannelsIf(all);
  for (auto& cfg : all) {
    fbtypes::osciChannelFb record;
    record.name = cfg->getChanName();
    record.alias = cfg->getChanAlias();
    record.source = cfg->getChanSource();
    record.dataType = cfg->getChanDataType();
    record.channelType = cfg->getChanType();
    record.unit = cfg->getChanUnit();
    out.push_back(std::move(record));
  }
}

bool OsciChannelsMng::isChannelExisted(std::string name) {
  Guard lock(m_mutex);
  return m_map.count(name) > 0;
}

}  // namespace comm::osci
