#include <cstring>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instance.h"
#include "first_drive.h"

namespace comm::osci {

namespace dl = comm::datalayer;

namespace {
constexpr const char* DRIVE_SOURCE = "src/impl/oscilloscope/drive/command/osci_drive_cmd";
constexpr uint32_t DIAG_MAIN_DRIVE = 0x100F0012;
// Drive device paths lie below this node; no other node is written.
constexpr const char* DRIVES_ROOT = "devices/drives";
}  // namespace

#define DRIVE_DIAG(mainCode, detailCode, entityText, ...) \
  Dia::sendNewDiag((mainCode), (detailCode), (entityText), DRIVE_SOURCE, __func__, __LINE__, __VA_ARGS__)

OsciDriveCmd::OsciDriveCmd(IOsciInstance* instance) : m_osciInstance(instance) {
  m_signalSelectionParams = {SIGNAL_SELECTION_1, SIGNAL_SELECTION_2, SIGNAL_SELECTION_3, SIGNAL_SELECTION_4,
                             SIGNAL_SELECTION_5, SIGNAL_SELECTION_6, SIGNAL_SELECTION_7, SIGNAL_SELECTION_8};
  m_measuredValueParams = {LIST_MEASURED_VALUE_1, LIST_MEASURED_VALUE_2, LIST_MEASURED_VALUE_3,
                           LIST_MEASURED_VALUE_4, LIST_MEASURED_VALUE_5, LIST_MEASURED_VALUE_6,
                           LIST_MEASURED_VALUE_7, LIST_MEASURED_VALUE_8};
  InitCmdEventStateMach();
  if (m_osciInstance != nullptr) m_osciInstance->getInstCfgIf(m_osciCfgIf);
}

OsciDriveCmd::~OsciDriveCmd() {
  delete m_dlClient;
  m_dlClient = nullptr;
}

void OsciDriveCmd::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) { m_entityInfoIf = std::move(info); }

OsciResult OsciDriveCmd::setOsciCmpIf(IOsciComponent* component) {
  m_osciCmpIf = component;
  return createDatalayerClient();
}

bool OsciDriveCmd::entity(std::string& out) {
  if (!m_entityInfoIf) return false;
  out = m_entityInfoIf->getEntityInfo();
  return true;
}

// The object's own client writes with the host's rights, so a configured
// source must not steer its writes to nodes outside the drives.
bool OsciDriveCmd::isDriveAddress(const std::string& devicePath) {
  const std::string root = std::string(DRIVES_ROOT) + "/";
  return (devicePath + "/").rfind(root, 0) == 0;
}

OsciResult OsciDriveCmd::createDatalayerClient() {
  std::string text;
  if (!entity(text)) return ERR_OSCI_NULLPTR;
  dl::IDataLayerFactory2* factory = m_osciCmpIf != nullptr ? m_osciCmpIf->getDataLayer() : nullptr;
  if (factory == nullptr) {
    DRIVE_DIAG(0x100F0004, 0x0C310850, text, "The component/Data Layer handle is NULL.");
    return ERR_OSCI_NULLPTR;
  }
  // The new client takes the place of the one before, also when none
  // could be made.
  delete m_dlClient;
  m_dlClient = factory->createClient2("inproc:///tmp/datalayer/frontend");
  if (m_dlClient == nullptr) return ERR_OSCI_NULLPTR;
  m_dlClient->setTimeout(dl::RESPONSE, m_timeoutMs);
  return OSCI_OK;
}

OsciResult OsciDriveCmd::readDataFromDatalayer(std::string& address, std::string& value) {
  std::string text;
  if (!entity(text) || m_dlClient == nullptr) return ERR_OSCI_NULLPTR;
  dl::Variant answer;
  const dl::DlResult result = m_dlClient->readSync(address, &answer, "");
  // The drive answers texts; anything else is a failed read.
  if (static_cast<int32_t>(result) < 0 || answer.getType() != dl::VariantType::STRING || answer.getString() == nullptr) {
    DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310927, text, "Read '%s' failed or TIME_OUT , please check the drive status!",
               address.c_str());
    return ERR_DRIVE_108;
  }
  value.assign(answer.getString(), strnlen(answer.getString(), answer.getSize()));
  return OSCI_OK;
}

OsciResult OsciDriveCmd::writeDataToDatalayer(std::string& address, std::string& value) {
  std::string text;
  if (!entity(text) || m_dlClient == nullptr) return ERR_OSCI_NULLPTR;
  dl::Variant variant;
  variant.setValue(value);
  if (static_cast<int32_t>(m_dlClient->writeSync(address, &variant, "")) < 0) {
    DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310925, text, "Write '%s' to '%s' failed or TIME_OUT, please check drive status",
               value.c_str(), address.c_str());
    return ERR_DRIVE_107;
  }
  return OSCI_OK;
}

OsciResult OsciDriveCmd::writeDataAndCheckResult(std::string& address, std::string& value) {
  std::string text;
  if (!entity(text)) return ERR_OSCI_NULLPTR;
  OsciResult result = writeDataToDatalayer(address, value);
  if (result != OSCI_OK) return result;
  std::string back;
  result = readDataFromDatalayer(address, back);
  if (result != OSCI_OK) return result;
  if (back != value) {
    DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310926, text, "The Drive device path is: %s, write: %s, read: %s",
               address.c_str(), value.c_str(), back.c_str());
    return ERR_DRIVE_103;
  }
  return OSCI_OK;
}

OsciResult OsciDriveCmd::getDriveDevicePath(std::unordered_map<std::string, unsigned char>& paths) {
  std::string text;
  if (!entity(text)) return ERR_OSCI_NULLPTR;
  paths.clear();
  std::shared_ptr<IOsciConfig> cfg;
  cfg = m_osciCfgIf;
  if (m_osciInstance == nullptr || !cfg) return ERR_OSCI_NULLPTR;
  for (const auto& [name, channel] : cfg->getAllChannelsMap()) {
    const std::string source = channel ? channel->getChanSource() : std::string();
    const size_t slash = source.rfind('/');
    // Only drives below the drives' node: every write goes below it.
    if (source.empty() || slash == std::string::npos || !isDriveAddress(source.substr(0, slash))) {
      DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310932, text, "The wrong channel source is :%s", source.c_str());
      return ERR_OSCI_FAILED;
    }
    unsigned char& count = paths[source.substr(0, slash)];
    if (count < 255) ++count;
  }
  return OSCI_OK;
}

OsciResult OsciDriveCmd::checkDriveNodeAvailable() {
  std::string text;
  if (!entity(text) || m_dlClient == nullptr) return ERR_OSCI_NULLPTR;
  dl::Variant answer;
  if (static_cast<int32_t>(m_dlClient->browseSync(DRIVES_ROOT, &answer, "")) < 0) {
    DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310931, text, "%s", "");
    return ERR_DRIVE_506;
  }
  if (answer.getType() == dl::VariantType::STRING ||
      (answer.getType() == dl::VariantType::ARRAY_STRING && answer.getCount() > 0))
    return OSCI_OK;
  DRIVE_DIAG(DIAG_MAIN_DRIVE, 0x0C310931, text, "%s", "");
  return ERR_DRIVE_100;
}

OsciResult OsciDriveCmd::findControllerType(std::string& devicePath, std::string& type) {
  std::string address = devicePath + CONTROLLER_TYPE + m_dataSuffix;
  std::string value;
  const OsciResult result = readDataFromDatalayer(address, value);
  if (result != OSCI_OK) return result;
  if (value.size() < 3) return ERR_DRIVE_108;
  const std::string prefix = value.substr(0, 3);
  for (const auto& p : m_typeOrdixDrive)
    if (p == prefix) {
      type = "Ordix_Drive";
      return OSCI_OK;
    }
  for (const auto& p : m_typeTovriDrive)
    if (p == prefix) {
      type = "Tovri_Drive";
      return OSCI_OK;
    }
  type = "WRONG_TYPE";
  return OSCI_OK;
}

OsciResult OsciDriveCmd::getAllAvailableSignalList(std::vector<std::string>& list) {
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  std::string address = drive::firstDrive(m_driveDevicePaths) + SIGNAL_SELECTION_LIST + m_dataSuffix;
  std::string value;
  const OsciResult result = readDataFromDatalayer(address, value);
  if (result != OSCI_OK) return result;
  size_t at = 0;
  while (at < value.size()) {
    const size_t start = value.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    const size_t end = value.find_first_of(" \t\r\n", start);
    list.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? value.size() : end;
  }
  return OSCI_OK;
}

}  // namespace comm::osci
