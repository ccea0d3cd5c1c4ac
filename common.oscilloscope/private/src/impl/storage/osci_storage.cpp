/*
 * Holds the InfluxDB record and the local storage flag, each in an object with its own mutex, and
 * puts one storage class in front of them. Its methods fetch the object through influx or local,
 * then work on it with the storage lock released. The single setters for the record and the flag
 * first ask checkAllInstStatus whether a write is allowed at the moment. Records written through
 * the storage class must also pass the text check.
 */
#include "comm/osci/osci_storage.h"

#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/osci_state.h"
#include "oscilloscope/instance/osci_utf8.h"

namespace comm::osci {

// The record is copied in and out under the lock, so a reader gets the texts of one write and no
// mixture of two.
OsciResult OsciInfluxDBcfg::setInfluxDBcfgProp(fbtypes::osciInfluxDBFb& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_record = record;
  return OSCI_OK;
}

OsciResult OsciInfluxDBcfg::getInfluxDBcfgProp(fbtypes::osciInfluxDBFb& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out = m_record;
  return OSCI_OK;
}

void OsciLocalStorageCfg::setLocalStatus(bool status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = status;
}

bool OsciLocalStorageCfg::getLocalStatus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_status;
}

// The texts go into the export's request and into the storage file, which
// holds UTF-8 only: a text that could not be saved is refused when written,
// so that it can never fail every later save.
bool isInfluxTextClean(const std::string& text) {
  // The bytes are read as unsigned because a signed char would make those from 0x80 up negative,
  // and the test below would refuse every non-ASCII text. A line feed, 0x0A, is refused, while a
  // space, 0x20, passes.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return isWellFormedUtf8(text);
}

bool isInfluxRecordClean(const fbtypes::osciInfluxDBFb& record) {
  return isInfluxTextClean(record.ipAddress) && isInfluxTextClean(record.organization) &&
         isInfluxTextClean(record.token) && isInfluxTextClean(record.bucket);
}

OsciStorage::OsciStorage(const std::shared_ptr<IOsciInstancesMng>& instMng) : m_instMng(instMng) { init(); }

void OsciStorage::init() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_influxDBcfg = std::make_shared<OsciInfluxDBcfg>();
  m_localStorageCfg = std::make_shared<OsciLocalStorageCfg>();
}

// Copies the pointer under the lock. A caller keeps its object alive even if setInfluxDBIf swaps
// in another one meanwhile. It must not be called with m_mutex held, since a std::mutex cannot be
// locked twice by one thread.
std::shared_ptr<IOsciInfluxDBcfg> OsciStorage::influx() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_influxDBcfg;
}

std::shared_ptr<IOsciLocalStorageCfg> OsciStorage::local() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_localStorageCfg;
}

std::string OsciStorage::getCfgName() { return m_cfgName; }

OsciResult OsciStorage::getLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg>& out) {
  auto object = local();
  if (!object) return ERR_OSCI_NULLPTR;
  out = object;
  return OSCI_OK;
}

// A null object is accepted; the methods that need it then return ERR_OSCI_NULLPTR.
OsciResult OsciStorage::setLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg> object) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_localStorageCfg = std::move(object);
  return OSCI_OK;
}

OsciResult OsciStorage::getInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg>& out) {
  auto object = influx();
  if (!object) return ERR_OSCI_NULLPTR;
  out = object;
  return OSCI_OK;
}

OsciResult OsciStorage::setInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg> object) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_influxDBcfg = std::move(object);
  return OSCI_OK;
}

// Tells whether the setters may write. No instances means yes; otherwise the first listed instance
// decides, and starting, waiting for a trigger, triggered and continuous mean no. A missing
// manager or a failed query also counts as no.
bool OsciStorage::checkAllInstStatus() {
  if (!m_instMng) return false;
  auto names = m_instMng->getInstances();
  if (names.empty()) return true;
  std::shared_ptr<IOsciInstance> instance;
  if (m_instMng->getInstanceIf(names.front(), instance) != OSCI_OK || !instance) return false;
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  if (instance->getInstOpstate(state) != OSCI_OK) return false;
  switch (state) {
    case OSCI_STATE_STARTING:
    case OSCI_STATE_WAIT_TRIGGER:
    case OSCI_STATE_TRIGGERED:
    case OSCI_STATE_CONTINUOUS:
      return false;
    default:
      return true;
  }
}

// A missing object is reported before the state is judged, so the diagnosis is sent only when the
// state is the reason for the refusal.
OsciResult OsciStorage::setLocalStatus(bool status) {
  bool allowed = checkAllInstStatus();
  auto object = local();
  if (!object) return ERR_OSCI_NULLPTR;
  if (!allowed) {
    Dia::sendNewDiagnosis(0, 0x100F000C, 0x0C310870, "oscilloscope/storage/local", __FILE__, __func__, __LINE__,
                          "It is not allowed to set the configuration of local in this state");
    return ERR_OSCI_FAILED;
  }
  object->setLocalStatus(status);
  return OSCI_OK;
}

OsciResult OsciStorage::getLocalStatus(bool& out) {
  auto object = local();
  if (!object) return ERR_OSCI_NULLPTR;
  out = object->getLocalStatus();
  return OSCI_OK;
}

OsciResult OsciStorage::setInfluxDBProp(fbtypes::osciInfluxDBFb& record) {
  bool allowed = checkAllInstStatus();
  auto object = influx();
  if (!object) return ERR_OSCI_NULLPTR;
  if (!allowed) {
    Dia::sendNewDiagnosis(0, 0x100F000C, 0x0C310870, "oscilloscope/storage/influxDB", __FILE__, __func__, __LINE__,
                          "It is not allowed to set the configuration of influxDB in this state");
    return ERR_OSCI_FAILED;
  }
  // Comes after the state check: a record with a bad text gets ERR_OSCI_FAILED while writes are
  // not allowed, and ERR_FLATBUFFER_INVALID otherwise.
  if (!isInfluxRecordClean(record)) return ERR_FLATBUFFER_INVALID;
  return object->setInfluxDBcfgProp(record);
}

OsciResult OsciStorage::getInfluxDBProp(fbtypes::osciInfluxDBFb& out) {
  auto object = influx();
  if (!object) return ERR_OSCI_NULLPTR;
  return object->getInfluxDBcfgProp(out);
}

// Both objects are checked before the output is touched, so a null result leaves it unchanged.
OsciResult OsciStorage::getStorageProps(fbtypes::osciStorageFb& out) {
  auto influxObject = influx();
  auto localObject = local();
  if (!influxObject || !localObject) return ERR_OSCI_NULLPTR;
  out.localStatus = localObject->getLocalStatus();
  return influxObject->getInfluxDBcfgProp(out.influxDB);
}

OsciResult OsciStorage::setStorageProps(fbtypes::osciStorageFb& record) {
  auto influxObject = influx();
  auto localObject = local();
  if (!influxObject || !localObject) return ERR_OSCI_NULLPTR;
  // Tested before the first write, so that a refused record changes neither the InfluxDB settings
  // nor the local flag.
  if (!isInfluxRecordClean(record.influxDB)) return ERR_FLATBUFFER_INVALID;
  influxObject->setInfluxDBcfgProp(record.influxDB);
  localObject->setLocalStatus(record.localStatus);
  return OSCI_OK;
}

}  // namespace comm::osci
