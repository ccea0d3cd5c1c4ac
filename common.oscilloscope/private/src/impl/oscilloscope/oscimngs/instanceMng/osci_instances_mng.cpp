/*
 * Keeps the oscilloscope instances in a map by name and serves their creation, lookup, deletion
 * and collective stop. Callers get shared pointers, so an instance that has left the map lives on
 * while somebody still holds it. Two locks divide the work: m_instMngMutex spans whole
 * createInstance and getInstances calls, while m_mapMutex covers the accesses to the map itself.
 * Work that has to ask or stop several instances runs on a copy of the map's entries, without the
 * map lock.
 */
#include "comm/osci/osci_instances_mng.h"

#include "comm/osci/osci_component.h"

namespace comm::osci {

using Guard = std::lock_guard<std::mutex>;

namespace {
constexpr const char* MNG_SOURCE = "src/impl/oscilloscope/oscimngs/instanceMng/osci_instances_mng";
}

// The component stays a raw pointer and may be null; updateInstMngState checks it before use.
OsciInstancesMng::OsciInstancesMng(IOsciComponent* component, std::shared_ptr<OsciChannelPool> pool)
    : m_osciCmpIf(component), m_osciCfgOpCheck(std::make_shared<OsciCfgOpCheck>()),
      m_osciChannelPool(std::move(pool)) {}

std::vector<std::string> OsciInstancesMng::getInstances() {
  std::lock_guard<MutexHelper> creation(m_instMngMutex);
  Guard lock(m_mapMutex);
  // The member list is refilled on each call. Both locks last until the returned copy is made, so
  // no second call can refill the list in between.
  m_instNames.clear();
  for (const auto& entry : m_instancesMap) m_instNames.push_back(entry.first);
  return m_instNames;
}

// Copies the shared pointers under the lock, so the loops that use them can call into instances
// without holding it, and an instance erased meanwhile stays valid for them.
std::vector<std::shared_ptr<IOsciInstance>> OsciInstancesMng::snapshot() {
  std::vector<std::shared_ptr<IOsciInstance>> all;
  Guard lock(m_mapMutex);
  for (const auto& entry : m_instancesMap) all.push_back(entry.second);
  return all;
}

bool OsciInstancesMng::isInstanceExist(std::string name) {
  Guard lock(m_mapMutex);
  return m_instancesMap.count(name) > 0;
}

OsciResult OsciInstancesMng::createInstance(std::string name) {
  // Held from the checks to the insertion, so two creations cannot both pass the limit or the name
  // check before one of them inserts.
  std::lock_guard<MutexHelper> creation(m_instMngMutex);
  if (!OsciCfgNameCheck::isObjNameValid(name)) {
    Dia::sendNewDiagnosis(0, 0x100F0002, 0x0C310401, OSCI_ENTITY, MNG_SOURCE, __func__, __LINE__,
                          "Instance name '%s' does not follow the naming rules", name.c_str());
    return ERR_INSTANCE_NAME_INVALID;
  }
  size_t count = 0;
  bool exists = false;
  {
    Guard lock(m_mapMutex);
    count = m_instancesMap.size();
    exists = m_instancesMap.count(name) > 0;
  }
  // The limit comes before the duplicate: with a full map even a name that exists gets
  // ERR_INSTANCE_LIMIT.
  if (count >= OSCI_MAX_INSTANCES) {
    OSCI_TRACE_ERR(" instances count beyond the max limited: %s", name.c_str());
    Dia::sendNewDiagnosis(0, 0x100F0002, 0x0C310404, OSCI_ENTITY, MNG_SOURCE, __func__, __LINE__, "%s",
                          "Up to 10 instances are allowed to be added");
    return ERR_INSTANCE_LIMIT;
  }
  if (exists) {
    Dia::sendNewDiagnosis(0, 0x100F0002, 0x0C310402, OSCI_ENTITY, MNG_SOURCE, __func__, __LINE__,
                          "Instance name is '%s'", name.c_str());
    OSCI_TRACE_ERR("instance already exisete with name: %s", name.c_str());
    return ERR_INSTANCE_EXISTS;
  }
  auto instance = std::make_shared<OsciInstance>(name, m_osciChannelPool);
  // Set before the instance enters the map, so whoever finds it there finds it connected to the
  // component.
  instance->setOsciCmpIf(m_osciCmpIf);
  {
    Guard lock(m_mapMutex);
    m_instancesMap.emplace(name, instance);
  }
  OSCI_TRACE_MSG("create instance OK with name: %s", name.c_str());
  return OSCI_OK;
}

OsciResult OsciInstancesMng::deleteInstance(std::string name) {
  std::shared_ptr<IOsciInstance> instance;
  const OsciResult found = getInstanceIf(name, instance);
  if (found != OSCI_OK) {
    Dia::sendNewDiagnosis(0, 0x100F000D, 0x0C310411, OSCI_ENTITY, MNG_SOURCE, __func__, __LINE__,
                          "Request name was '%s'", name.c_str());
    return found;
  }
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  const OsciResult read = instance->getInstOpstate(state);
  std::shared_ptr<IOsciEntityInfo> info;
  if (instance->getEntityInfoIf(info) != OSCI_OK) return ERR_OSCI_NULLPTR;
  // The state's read error is reported only after the entity info was obtained, because the
  // refusal below names the entity in its diagnosis.
  if (read != OSCI_OK) return read;
  if (!m_osciCfgOpCheck->isOpAllowed(OSCI_OP_DELETE, state)) {
    Dia::sendNewDiagnosis(0, 0x100F000D, 0x0C310412, entityText(info).c_str(), MNG_SOURCE, __func__, __LINE__, "%s",
                          "Can not delete instance in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  std::shared_ptr<IOsciConfig> cfg;
  // An instance without a configuration is still deleted; there are just no channels to remove
  // first.
  if (instance->getInstCfgIf(cfg) == OSCI_OK) {
    cfg->deleteAllChannelsRuntime();
    cfg->deleteAllChannels();
  }
  // This lock is released before the local pointer goes, so an instance held by nobody else is
  // destroyed outside the map lock.
  Guard lock(m_mapMutex);
  m_instancesMap.erase(name);
  return OSCI_OK;
}

OsciResult OsciInstancesMng::getInstanceProp(std::string& name, fbtypes::osciInstanceFb& out) {
  std::shared_ptr<IOsciInstance> instance;
  const OsciResult found = getInstanceIf(name, instance);
  if (found != OSCI_OK) return found;
  return instance->getInstProps(out);
}

// On failure `out` keeps what it held before, so callers have to go by the result.
OsciResult OsciInstancesMng::getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) {
  {
    Guard lock(m_mapMutex);
    auto it = m_instancesMap.find(name);
    if (it != m_instancesMap.end()) {
      out = it->second;
      return OSCI_OK;
    }
  }
  OSCI_TRACE_ERR("get instance FAILED with name: %s", name.c_str());
  return ERR_INSTANCE_NOT_EXIST;
}

// One busy instance is enough for component state 3; none, or an empty map, gives 2.
// OsciPersistentMng::queryCfgLoad refuses a load while it reads 3.
void OsciInstancesMng::updateInstMngState() {
  bool busy = false;
  for (auto& instance : snapshot()) {
    OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(state);
    if (isBusyState(state)) {
      busy = true;
      break;
    }
  }
  if (m_osciCmpIf == nullptr) return;
  if (auto component = m_osciCmpIf->getSystemStateComponent())
    component->setState(common::systemhandler::ComponentState(busy ? 3 : 2));
}

void OsciInstancesMng::stopAllInstance() {
  for (auto& instance : snapshot()) {
    std::shared_ptr<IOsciConfig> cfg;
    OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(state);
    // Instances with drive signals are put straight back to configured, whatever their state; the
    // others get a stop command, and only while busy.
    if (instance->getInstCfgIf(cfg) == OSCI_OK && cfg->getSignalType() == SIGNAL_TYPE_DRIVE) {
      instance->setInstOpstate(OSCI_STATE_CONFIGURED);
      continue;
    }
    if (isBusyState(state)) instance->cmdStop();
  }
}

}  // namespace comm::osci
