// Configuration and control of a drive's oscilloscope: channels, buffer,
// trigger, control and status words.

#include <algorithm>
#include <cstdlib>
#include <cinttypes>
#include <cmath>

#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_instance.h"
#include "first_drive.h"

namespace comm::osci {

namespace {
// Passed to each diagnosis of this file as its place of origin, next to the function name and the
// line.
constexpr const char* DRIVE_SOURCE = "src/impl/oscilloscope/drive/command/osci_drive_config";
constexpr uint32_t DIAG_MAIN_DRIVE = 0x100F0012;
// The words are binary text, highest bit first and dotted every four bits, so WORD_ON has only bit
// 0 set. They are written and compared as text, which makes the dots and the full width part of
// the value.
constexpr const char* WORD_ON = "0000.0000.0000.0001";
constexpr const char* WORD_OFF = "0000.0000.0000.0000";
// Has the six-character form that getStatusWord cuts out, and equals none of the patterns the
// command tables wait for.
constexpr const char* NO_STATUS = "0.0000";

}  // namespace

// This has to be a macro so that __func__ and __LINE__ name the calling place. The expansion needs
// at least one argument after the entity text, hence the calls with "%s" and an empty string.
#define DRIVE_DIAG(detailCode, entityText, ...) \
  Dia::sendNewDiag(DIAG_MAIN_DRIVE, (detailCode), (entityText), DRIVE_SOURCE, __func__, __LINE__, __VA_ARGS__)

// Runs as the step of the STARTING state, after deActiveOscilloscope has switched the drives off.
// The order matters: configTrigger reads back the memory size that configBuffer has written, and
// the control word is set only once the parameters are in place. The first failure ends the
// sequence, with a detail code that tells which step it was.
OsciResult OsciDriveCmd::setConfig() {
  std::string text;
  if (!entity(text) || m_osciInstance == nullptr) return ERR_OSCI_NULLPTR;
  // Both maps are emptied first, so that no values of the previous run stay behind under the new
  // channel selection.
  m_osciInstance->rmvRecChannelMap();
  m_osciInstance->rmvRecChannelTwinsMap();
  // The drives are those the start found (a restart keeps them).
  OsciResult result = configChannel(m_driveDevicePaths);
  if (result != OSCI_OK) {
    DRIVE_DIAG(0x0C310921, text, "%s", "");
    return result;
  }
  if ((result = configBuffer(m_driveDevicePaths)) != OSCI_OK) {
    DRIVE_DIAG(0x0C310922, text, "%s", "");
    return result;
  }
  if ((result = configTrigger(m_driveDevicePaths)) != OSCI_OK) {
    DRIVE_DIAG(0x0C310923, text, "%s", "");
    return result;
  }
  return activeOscilloscope();
}

OsciResult OsciDriveCmd::configChannel(const std::unordered_map<std::string, unsigned char>& paths) {
  std::string text;
  std::shared_ptr<IOsciConfig> cfg;
  cfg = m_osciCfgIf;
  if (!entity(text) || m_osciInstance == nullptr || !cfg) return ERR_OSCI_NULLPTR;
  std::vector<std::string> signals;
  OsciResult result = getAllAvailableSignalList(signals);
  if (result != OSCI_OK) {
    DRIVE_DIAG(0x0C310927, text, "Failed to obtain the list of available signals!");
    return result;
  }
  const auto channels = cfg->getAllChannelsMap();
  // A drive has selection parameters for eight channels only: a drive with
  // more is refused before any of its parameters is written.
  for (const auto& [path, count] : paths) {
    unsigned onDrive = 0;
    for (const auto& [name, channel] : channels) {
      const std::string source = channel ? channel->getChanSource() : std::string();
      const size_t slash = source.rfind('/');
      // The last slash must sit exactly where the drive path ends. With the path "axs/1", the
      // source "axs/1/sig" has it at 5 and counts, while "axs/10/sig" has it at 6 and belongs to
      // another drive.
      if (slash != std::string::npos && slash == path.size() && source.compare(0, slash, path) == 0) ++onDrive;
    }
    if (onDrive > MAX_DRIVE_CHANNELS) return ERR_DRIVE_109;
  }
  for (const auto& [path, count] : paths) {
    std::string device = path;
    std::string family;
    if ((result = findControllerType(device, family)) != OSCI_OK) {
      DRIVE_DIAG(0x0C310927, text, "Failed to get the controller type");
      return result;
    }
    unsigned maximum = 4;
    if (family == "Tovri_Drive") {
      // The count found for the drive is raised to at least four: 0 or 3 gives 4, and 8 stays 8.
      maximum = std::max<unsigned>(4, count);
      std::string address = path + CHANNEL_NUM + m_dataSuffix;
      std::string value = std::to_string(maximum);
      if ((result = writeDataAndCheckResult(address, value)) != OSCI_OK) return result;
    }
    unsigned k = 0;
    for (const auto& [name, channel] : channels) {
      const std::string source = channel ? channel->getChanSource() : std::string();
      const size_t slash = source.rfind('/');
      // A source without a slash, which includes the empty one of a null channel, names no drive
      // and ends the whole configuration.
      if (slash == std::string::npos) return ERR_OSCI_FAILED;
      if (source.compare(0, slash, path) != 0 || slash != path.size()) continue;
      std::string signal = source.substr(slash + 1);
      if (std::find(signals.begin(), signals.end(), signal) == signals.end()) {
        DRIVE_DIAG(0x0C310929, text, "The channel name is: %s", signal.c_str());
        return ERR_DRIVE_109;
      }
      // k counts only the channels of this drive, so its selections fill the parameters from the
      // first one without gaps. The check in the first loop keeps k inside the eight entries.
      std::string address = path + m_signalSelectionParams[k] + m_dataSuffix;
      if ((result = writeDataAndCheckResult(address, signal)) != OSCI_OK) return result;
      ++k;
    }
    if (family == "Tovri_Drive") {
      // Selections left from an earlier configuration would otherwise stay active. With a maximum
      // of 6 and two channels, the entries 2 to 5 are written with the empty selection.
      for (; k < maximum && k < MAX_DRIVE_CHANNELS; ++k) {
        std::string address = path + m_signalSelectionParams[k] + m_dataSuffix;
        std::string none = "S-0-0000.0.0";
        if ((result = writeDataAndCheckResult(address, none)) != OSCI_OK) return result;
      }
    }
  }
  return OSCI_OK;
}

// Only the drive picked by firstDrive gets the buffer settings; getStatusWord, getControlWord and
// the upload's time parameters use the same drive.
OsciResult OsciDriveCmd::configBuffer(const std::unordered_map<std::string, unsigned char>& paths) {
  std::string text;
  std::shared_ptr<IOsciConfig> cfg;
  cfg = m_osciCfgIf;
  if (!entity(text) || m_osciInstance == nullptr || !cfg) return ERR_OSCI_NULLPTR;
  if (paths.empty()) return ERR_DRIVE_102;
  const std::string device = drive::firstDrive(paths);
  fbtypes::osciBufferFb buffer;
  cfg->getBuffCfgProp(buffer);
  driveBuffer step;
  step.modeAddress = device + OPERATION_MODE + m_dataSuffix;
  step.mode = WORD_OFF;
  OsciResult result = writeDataAndCheckResult(step.modeAddress, step.mode);
  if (result != OSCI_OK) return result;
  step.resolutionAddress = device + TIME_RESOLUTION + m_dataSuffix;
  // The drive counts in units ten times as large as the configuration: an interval of 2500 is
  // written as 250. convertAndSaveData multiplies by ten again when it builds the timestamps.
  step.resolution = std::to_string(buffer.recordingInterval.value / 10);
  if ((result = writeDataAndCheckResult(step.resolutionAddress, step.resolution)) != OSCI_OK) return result;
  paraStructure largest{device + SIZE_OF_MEMORY + "/max", std::string()};
  if ((result = readDataFromDatalayer(largest.address, largest.value)) != OSCI_OK) return result;
  // Text that is no number reads as 0, and then any count above zero is refused below.
  const double maximum = std::strtod(largest.value.c_str(), nullptr);
  const uint64_t interval = buffer.recordingInterval.value;
  if (interval == 0) return ERR_DRIVE_110;
  // The memory size is a number of values, rounded down: a recording time of 1000000 at an
  // interval of 2500 needs 400.
  const uint64_t values = buffer.recordingTime.value / interval;
  if (static_cast<double>(values) > maximum) {
    DRIVE_DIAG(0x0C310922, text, "The setted Memory size is out of range, max: %.0f, setted: %llu", maximum,
               static_cast<unsigned long long>(values));
    return ERR_DRIVE_110;
  }
  step.sizeAddress = device + SIZE_OF_MEMORY + m_dataSuffix;
  step.size = std::to_string(values);
  return writeDataAndCheckResult(step.sizeAddress, step.size);
}

// Expects configBuffer to have run, because the number of values after the trigger is a share of
// the memory size that the drive reports.
OsciResult OsciDriveCmd::configTrigger(const std::unordered_map<std::string, unsigned char>& paths) {
  std::string text;
  std::shared_ptr<IOsciConfig> cfg;
  cfg = m_osciCfgIf;
  if (!entity(text) || m_osciInstance == nullptr || !cfg) return ERR_OSCI_NULLPTR;
  std::vector<std::string> signals;
  OsciResult result = getAllAvailableSignalList(signals);
  if (result != OSCI_OK) {
    DRIVE_DIAG(0x0C310927, text, "Failed to obtain the list of available signals!");
    return result;
  }
  if (paths.empty()) return ERR_DRIVE_102;
  const std::string device = drive::firstDrive(paths);
  fbtypes::osciTriggerFb trigger;
  fbtypes::osciBufferFb buffer;
  cfg->getTriggerProp(trigger);
  cfg->getBuffCfgProp(buffer);
  // A single shot without a trigger type waits for the user's command. The drive then triggers on
  // the level of its own manual trigger signal, which the manualTrigger step of the command table
  // sets later.
  const bool manual = buffer.bufferType == SINGLE_SHOT && trigger.triggerType == TRIG_NONE;
  driveTrigger step;
  // The constant normally follows a device path; adding 1 drops its first character, so that the
  // bare name can be found in the signal list.
  step.signal = manual ? std::string(MANUAL_TRIGGER_SIGNAL + 1) : trigger.triggerName;
  step.level = manual ? std::string("0000.0000.0000.0000.0000.0000.0000.0001") : trigger.triggerLevel;
  if (std::find(signals.begin(), signals.end(), step.signal) == signals.end()) {
    DRIVE_DIAG(0x0C310930, text, "The trigger signal is: %s", step.signal.c_str());
    return ERR_DRIVE_109;
  }
  // Trigger types without a case of their own keep this default; the manual case replaces it after
  // the switch.
  step.edge = DEFAULTLEVEL;
  switch (trigger.triggerType) {
    case TRIG_RISING_EDGE: step.edge = RISINGEDGE; break;
    case TRIG_FALLING_EDGE: step.edge = FALLINGEDGE; break;
    case TRIG_LEVEL: step.edge = LEVEL; break;
    case TRIG_RISING_FALLING: step.edge = RISINGFALLING; break;
    default: break;
  }
  if (manual) step.edge = LEVEL;
  step.signalAddress = device + TRIGGER_SIGNAL + m_dataSuffix;
  if ((result = writeDataAndCheckResult(step.signalAddress, step.signal)) != OSCI_OK) return result;
  step.levelAddress = device + TRIGGER_LEVEL + m_dataSuffix;
  if ((result = writeDataAndCheckResult(step.levelAddress, step.level)) != OSCI_OK) return result;
  step.edgeAddress = device + TRIGGER_EDGE + m_dataSuffix;
  if ((result = writeDataAndCheckResult(step.edgeAddress, step.edge)) != OSCI_OK) return result;
  paraStructure memory{device + SIZE_OF_MEMORY + m_dataSuffix, std::string()};
  if ((result = readDataFromDatalayer(memory.address, memory.value)) != OSCI_OK) return result;
  // Without a reported size there is no share to compute, and the drive keeps its present count.
  if (memory.value.empty()) return OSCI_OK;
  const long long size = std::strtoll(memory.value.c_str(), nullptr, 10);
  // The drive wants the values after the trigger, not those before it: a pre-trigger share of 25
  // percent of 400 values gives 300.
  double after = std::trunc((100.0 - trigger.preTrigger) / 100.0 * static_cast<double>(size));
  // Outside the 64-bit range the conversion would be undefined.
  if (!std::isfinite(after)) after = 0;
  // The upper bound is the largest double below 2 to the power of 63; that power itself would no
  // longer fit the signed type.
  after = std::clamp(after, -9223372036854775808.0, 9223372036854774784.0);
  step.validAddress = device + NUM_VALID_MEASURED_VALUE + m_dataSuffix;
  step.valid = std::to_string(static_cast<int64_t>(after));
  return writeDataAndCheckResult(step.validAddress, step.valid);
}

// Unlike the buffer and the trigger, the control word goes to all drives found. A failed write is
// reported as ERR_DRIVE_105, whatever the cause was.
OsciResult OsciDriveCmd::activeOscilloscope() {
  std::string text;
  if (!entity(text)) return ERR_OSCI_NULLPTR;
  for (const auto& [path, count] : m_driveDevicePaths) {
    std::string address = path + CONTROL_WORD + m_dataSuffix;
    std::string value = WORD_ON;
    if (writeDataAndCheckResult(address, value) != OSCI_OK) {
      DRIVE_DIAG(0x0C310924, text, "The Drive device path is: %s", address.c_str());
      return ERR_DRIVE_105;
    }
  }
  return OSCI_OK;
}

// Does more than clear the control words: through recoveryManualTrigger it also resets the record
// information and the done flags. The start step relies on this, since without it the
// configuration and the upload of the next run would be skipped.
OsciResult OsciDriveCmd::deActiveOscilloscope() {
  std::string text;
  if (!entity(text)) return ERR_OSCI_NULLPTR;
  const OsciResult result = recoveryManualTrigger();
  if (result != OSCI_OK) {
    DRIVE_DIAG(0x0C310920, text, "Recovery manual trigger parameter failed, please check drive status!");
    return result;
  }
  for (const auto& [path, count] : m_driveDevicePaths) {
    std::string address = path + CONTROL_WORD + m_dataSuffix;
    std::string value = WORD_OFF;
    if (writeDataAndCheckResult(address, value) != OSCI_OK) {
      DRIVE_DIAG(0x0C310920, text, "The Drive device path is: %s", address.c_str());
      return ERR_DRIVE_101;
    }
  }
  return OSCI_OK;
}

OsciResult OsciDriveCmd::recoveryManualTrigger() {
  clearOsciRecInfo();
  setOsciRecInfo();
  std::shared_ptr<IOsciConfig> cfg;
  cfg = m_osciCfgIf;
  if (m_osciInstance == nullptr || !cfg) return ERR_OSCI_NULLPTR;
  fbtypes::osciTriggerFb trigger;
  cfg->getTriggerProp(trigger);
  // With a configured trigger type the manual trigger signal was not used, so there is nothing to
  // take back.
  if (trigger.triggerType != TRIG_NONE) return OSCI_OK;
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  std::string address = drive::firstDrive(m_driveDevicePaths) + MANUAL_TRIGGER_SIGNAL + m_dataSuffix;
  std::string value = WORD_OFF;
  return writeDataAndCheckResult(address, value);
}

// Clearing the two flags lets the configure and upload steps of the command tables run once more.
OsciResult OsciDriveCmd::clearOsciRecInfo() {
  m_cfgDone = false;
  m_uploadDone = false;
  if (m_osciInstance != nullptr) {
    m_osciInstance->setTriggerTime(0);
    m_osciInstance->rmvRecChannelsAll();
  }
  return OSCI_OK;
}

OsciResult OsciDriveCmd::setOsciRecInfo() {
  std::shared_ptr<IOsciConfig> cfg;
  if (m_osciInstance == nullptr || m_osciInstance->getInstCfgIf(cfg) != OSCI_OK || !cfg) return ERR_OSCI_NULLPTR;
  std::vector<std::string> names;
  if (cfg->getAllChannels(names) != OSCI_OK) return ERR_CHANNEL_NAMES_FAILED;
  for (const auto& name : names) m_osciInstance->addRecChannel(name);
  return OSCI_OK;
}

OsciResult OsciDriveCmd::getControlWord(std::string& word) {
  // Set before the first exit, so that the caller holds a defined word on failure too.
  word = WORD_OFF;
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  std::string address = drive::firstDrive(m_driveDevicePaths) + CONTROL_WORD + m_dataSuffix;
  std::string value;
  const OsciResult result = readDataFromDatalayer(address, value);
  if (result != OSCI_OK) return result;
  word = value;
  return OSCI_OK;
}

// Delivers only the last six characters of the word, the form the command tables compare with:
// "0000.0000.0001.1100" becomes "1.1100". An empty answer counts as success and leaves NO_STATUS.
OsciResult OsciDriveCmd::getStatusWord(std::string& word) {
  word = NO_STATUS;
  if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
  std::string address = drive::firstDrive(m_driveDevicePaths) + STATUS_WORD + m_dataSuffix;
  std::string value;
  const OsciResult result = readDataFromDatalayer(address, value);
  if (result != OSCI_OK) return result;
  if (value.empty()) return OSCI_OK;
  // Bits 4 to 0 need six characters; a shorter answer is no status.
  if (value.size() >= 6) word = value.substr(value.size() - 6);
  return OSCI_OK;
}

}  // namespace comm::osci
