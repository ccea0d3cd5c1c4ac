#include "comm/osci/osci_elements.h"

#include <time.h>

#include "comm/osci/osci_managers.h"

namespace comm::osci {

using Guard = std::lock_guard<std::mutex>;

namespace {
// The limits reach beyond what an int prints: the diagnosis gives them whole.
unsigned long long micros(uint64_t ticks) { return static_cast<unsigned long long>(ticks / 10); }
}  // namespace

uint64_t OsciTimeCfg::getFileTimeFromTimespec() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 10000000ULL + static_cast<uint64_t>(now.tv_nsec) / 100ULL +
         FILETIME_UNIX_EPOCH;
}

void OsciBufferCfg::getRecordingTimeIf(std::shared_ptr<IOsciTimeCfg>& out) {
  Guard lock(m_mutex);
  out = m_recordingTime;
}
void OsciBufferCfg::setRecordingTimeIf(std::shared_ptr<IOsciTimeCfg> time) {
  Guard lock(m_mutex);
  m_recordingTime = std::move(time);
}
void OsciBufferCfg::getRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg>& out) {
  Guard lock(m_mutex);
  out = m_recordingInterval;
}
void OsciBufferCfg::setRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg> time) {
  Guard lock(m_mutex);
  m_recordingInterval = std::move(time);
}
BufferTypeEnum OsciBufferCfg::getBuffType() {
  Guard lock(m_mutex);
  return m_buffType;
}
void OsciBufferCfg::setBuffType(BufferTypeEnum type) {
  Guard lock(m_mutex);
  m_buffType = type;
}
void OsciBufferCfg::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_mutex);
  m_entityInfo = std::move(info);
}
void OsciBufferCfg::setCfgLimitation(const ConfigLimitation& limits) {
  Guard lock(m_mutex);
  m_cfgLimitation = limits;
}

OsciResult OsciBufferCfg::setRecordingTime(const fbtypes::osciTimeFb& time) {
  std::shared_ptr<IOsciEntityInfo> entity;
  std::shared_ptr<IOsciTimeCfg> target;
  ConfigLimitation limits;
  {
    Guard lock(m_mutex);
    entity = m_entityInfo;
    target = m_recordingTime;
    limits = m_cfgLimitation;
  }
  if (!entity) return ERR_OSCI_NULLPTR;
  if (!target) {
    OSCI_DIAG(0x100F0004, 0x0C310850, entityText(entity), "The recording time handle is NULL ");
    return ERR_OSCI_NULLPTR;
  }
  if (time.value > limits.maxRecordingTime || time.value < limits.minRecordingTime) {
    OSCI_DIAG(0x100F0001, 0x0C310300, entityText(entity),
              "Invalid recording time, max value is: %llu μs, min value is: %llu μs, current value is: %llu μs",
              micros(limits.maxRecordingTime), micros(limits.minRecordingTime), micros(time.value));
    return ERR_RECORDING_TIME_INVALID;
  }
  target->setTimeVal(time.value);
  return OSCI_OK;
}

OsciResult OsciBufferCfg::setRecordingInterval(const fbtypes::osciTimeFb& time) {
  std::shared_ptr<IOsciEntityInfo> entity;
  std::shared_ptr<IOsciTimeCfg> target;
  ConfigLimitation limits;
  {
    Guard lock(m_mutex);
    entity = m_entityInfo;
    target = m_recordingInterval;
    limits = m_cfgLimitation;
  }
  if (!entity) return ERR_OSCI_NULLPTR;
  if (!target) {
    OSCI_DIAG(0x100F0004, 0x0C310850, entityText(entity), "The recording interval handle is NULL");
    return ERR_OSCI_NULLPTR;
  }
  if (time.value > limits.maxRecordingInterval || time.value < limits.minRecordingInterval) {
    OSCI_DIAG(0x100F0001, 0x0C310301, entityText(entity),
              "Invalid recording interval, max value is: %llu μs, min value is: %llu μs, current value is: %llu μs",
              micros(limits.maxRecordingInterval), micros(limits.minRecordingInterval), micros(time.value));
    return ERR_RECORDING_INTERVAL_INVALID;
  }
  target->setTimeVal(time.value);
  return OSCI_OK;
}

OsciResult OsciBufferCfg::getBufferProps(fbtypes::osciBufferFb& record) {
  Guard lock(m_mutex);
  if (!m_recordingTime || !m_recordingInterval) return ERR_OSCI_NULLPTR;
  record.recordingTime.value = m_recordingTime->getTimeVal();
  record.recordingInterval.value = m_recordingInterval->getTimeVal();
  record.bufferType = m_buffType;
  return OSCI_OK;
}

OsciResult OsciBufferCfg::setBufferProps(const fbtypes::osciBufferFb& record) {
  setBuffType(record.bufferType);
  const OsciResult result = setRecordingTime(record.recordingTime);
  if (result != OSCI_OK) return result;
  return setRecordingInterval(record.recordingInterval);
}

std::string OsciChannelCfg::getChanName() {
  Guard lock(m_mutex);
  return m_chanName;
}
std::string OsciChannelCfg::getChanAlias() {
  Guard lock(m_mutex);
  return m_chanAlias;
}
std::string OsciChannelCfg::getChanSource() {
  Guard lock(m_mutex);
  return m_chanSource;
}
std::string OsciChannelCfg::getChanDataType() {
  Guard lock(m_mutex);
  return m_chanDataType;
}
void OsciChannelCfg::setChanSource(const std::string& value) {
  Guard lock(m_mutex);
  m_chanSource = value;
}
void OsciChannelCfg::setChanAlias(const std::string& value) {
  Guard lock(m_mutex);
  m_chanAlias = value;
}
void OsciChannelCfg::setChanDataType(const std::string& value) {
  Guard lock(m_mutex);
  m_chanDataType = value;
}
ChannelTypeEnum OsciChannelCfg::getChanType() {
  Guard lock(m_mutex);
  return m_chanType;
}
void OsciChannelCfg::setChanType(ChannelTypeEnum type) {
  Guard lock(m_mutex);
  m_chanType = type;
}
std::string OsciChannelCfg::getChanUnit() {
  Guard lock(m_mutex);
  return m_chanUnit;
}
void OsciChannelCfg::setChanUnit(const std::string& value) {
  Guard lock(m_mutex);
  m_chanUnit = value;
}
void OsciChannelCfg::setChanName(const std::string& name) {
  Guard lock(m_mutex);
  m_chanName = name;
}
std::string OsciChannelCfg::getChanRTDevPath() {
  Guard lock(m_mutex);
  if (m_chanType != CHANNEL_RT) return m_chanSource;
  const size_t hash = m_chanSource.find('#');
  return hash == std::string::npos ? m_chanSource : m_chanSource.substr(0, hash);
}
std::string OsciChannelCfg::getChanRealName() {
  Guard lock(m_mutex);
  if (m_chanType != CHANNEL_RT) return std::string();
  const size_t hash = m_chanSource.find('#');
  return hash == std::string::npos ? m_chanSource : m_chanSource.substr(hash + 1);
}

TriggerTypeEnum OsciTriggerCfg::getTrigType() {
  Guard lock(m_mutex);
  return m_trigType;
}
void OsciTriggerCfg::setTrigType(TriggerTypeEnum type) {
  Guard lock(m_mutex);
  m_trigType = type;
}
std::string OsciTriggerCfg::getTrigSource() {
  Guard lock(m_mutex);
  return m_trigSource;
}
void OsciTriggerCfg::setTrigSource(const std::string& value) {
  Guard lock(m_mutex);
  m_trigSource = value;
}
std::string OsciTriggerCfg::getTrigName() {
  Guard lock(m_mutex);
  return m_trigName;
}
void OsciTriggerCfg::setTrigName(const std::string& value) {
  Guard lock(m_mutex);
  m_trigName = value;
}
std::string OsciTriggerCfg::getTrigLevel() {
  Guard lock(m_mutex);
  return m_trigLevel;
}
void OsciTriggerCfg::setTrigLevel(const std::string& value) {
  Guard lock(m_mutex);
  m_trigLevel = value;
}
double OsciTriggerCfg::getTrigPre() {
  Guard lock(m_mutex);
  return m_trigPre;
}
void OsciTriggerCfg::setTrigPre(double value) {
  Guard lock(m_mutex);
  m_trigPre = value;
}
void OsciTriggerCfg::getTriggerProps(fbtypes::osciTriggerFb& record) {
  Guard lock(m_mutex);
  record.triggerName = m_trigName;
  record.triggerLevel = m_trigLevel;
  record.preTrigger = m_trigPre;
  record.triggerType = m_trigType;
}
void OsciTriggerCfg::setTriggerProps(const fbtypes::osciTriggerFb& record) {
  Guard lock(m_mutex);
  m_trigName = record.triggerName;
  m_trigLevel = record.triggerLevel;
  m_trigPre = record.preTrigger;
  m_trigType = record.triggerType;
}
bool OsciTriggerCfg::isValidAutoTrigger() {
  Guard lock(m_mutex);
  return m_trigType != TRIG_NONE && static_cast<int32_t>(m_trigType) != 7;
}

std::string OsciSignalType::getSignalType() {
  Guard lock(m_mutex);
  return m_signalType;
}
void OsciSignalType::setSignalType(const std::string& kind) {
  Guard lock(m_mutex);
  m_signalType = kind == SIGNAL_TYPE_DRIVE ? SIGNAL_TYPE_DRIVE : SIGNAL_TYPE_CORE;
}

std::string OsciViewChannel::getSource() {
  Guard lock(m_mutex);
  return m_source;
}
std::string OsciViewChannel::getColor() {
  Guard lock(m_mutex);
  return m_color;
}
void OsciViewChannel::setColor(const std::string& value) {
  Guard lock(m_mutex);
  m_color = value;
}
bool OsciViewChannel::getVisible() {
  Guard lock(m_mutex);
  return m_visible;
}
void OsciViewChannel::setVisible(bool value) {
  Guard lock(m_mutex);
  m_visible = value;
}
ConnectionTypeEnum OsciViewChannel::getConnType() {
  Guard lock(m_mutex);
  return m_connType;
}
void OsciViewChannel::setConnType(ConnectionTypeEnum value) {
  Guard lock(m_mutex);
  m_connType = value;
}
void OsciViewChannel::setSource(const std::string& value) {
  Guard lock(m_mutex);
  m_source = value;
}

OsciDiagramCfg::OsciDiagramCfg(const std::string& name, std::shared_ptr<IOsciStateMachine> stateRecord)
    : m_diagName(name), m_stateMachine(std::move(stateRecord)) {
  m_diagViewsMng = std::make_shared<OsciViewsMng>(m_stateMachine);
  m_entityInfo = std::make_shared<OsciEntityInfo>();
  m_diagViewsMng->setEntityInfoIf(m_entityInfo);
}

std::shared_ptr<IOsciViewsMng> OsciDiagramCfg::views() {
  Guard lock(m_mutex);
  return m_diagViewsMng;
}
std::string OsciDiagramCfg::getDiagName() {
  Guard lock(m_mutex);
  return m_diagName;
}
void OsciDiagramCfg::setDiagName(const std::string& name) {
  Guard lock(m_mutex);
  m_diagName = name;
}
void OsciDiagramCfg::getDiagViewsMng(std::shared_ptr<IOsciViewsMng>& out) { out = views(); }
void OsciDiagramCfg::setDiagViewsMng(std::shared_ptr<IOsciViewsMng> manager) {
  Guard lock(m_mutex);
  m_diagViewsMng = std::move(manager);
}
std::vector<std::string> OsciDiagramCfg::getDiagramViews() {
  auto manager = views();
  return manager ? manager->getViews() : std::vector<std::string>();
}
OsciResult OsciDiagramCfg::createViewchan(const fbtypes::osciViewChnnFb& record) {
  auto manager = views();
  return manager ? manager->createView(record) : ERR_OSCI_NULLPTR;
}
OsciResult OsciDiagramCfg::deleteViewchan(const std::string& view) {
  auto manager = views();
  return manager ? manager->deleteView(view) : ERR_OSCI_NULLPTR;
}
OsciResult OsciDiagramCfg::deleteAllViewchans() {
  auto manager = views();
  return manager ? manager->deleteAllViews() : ERR_OSCI_NULLPTR;
}
OsciResult OsciDiagramCfg::setViewchan(const std::string& view, const fbtypes::osciViewChnnFb& record) {
  auto manager = views();
  if (!manager) return ERR_OSCI_NULLPTR;
  std::string name = view;
  fbtypes::osciViewChnnFb copy = record;
  return manager->setViewProp(name, copy);
}
OsciResult OsciDiagramCfg::getViewchanProp(const std::string& view, fbtypes::osciViewChnnFb& out) {
  auto manager = views();
  return manager ? manager->getViewProp(view, out) : ERR_OSCI_NULLPTR;
}
OsciResult OsciDiagramCfg::getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) {
  Guard lock(m_mutex);
  if (!m_entityInfo) return ERR_OSCI_NULLPTR;
  out = m_entityInfo;
  return OSCI_OK;
}
bool OsciDiagramCfg::isViewExisted(const std::string& view) {
  auto manager = views();
  return manager ? manager->isViewExisted(view) : false;
}
OsciResult OsciDiagramCfg::getAllViewchansProps(std::vector<fbtypes::osciViewChnnFb>& out) {
  auto manager = views();
  if (!manager) return ERR_OSCI_NULLPTR;
  manager->getAllViewsProps(out);
  return OSCI_OK;
}

}  // namespace comm::osci
