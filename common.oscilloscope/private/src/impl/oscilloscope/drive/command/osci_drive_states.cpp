// The command tables of a drive instance: single shot and repeat, seven
// opstates with four commands each.

#include <thread>

#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_instance.h"
#include "first_drive.h"

namespace comm::osci {

namespace {
// The tables are filled over the product of these two lists. A state or command that is not listed
// has no entry, and isValidCmdEventStaMchCheck turns it down.
constexpr OsciStateEnum STATES[] = {OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_STARTING,
                                    OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_TRIGGERED,  OSCI_STATE_COMPLETE,
                                    OSCI_STATE_UPLOADING};
constexpr OsciCmdTypeEnum CMDS[] = {OSCI_CMD_START, OSCI_CMD_STOP, OSCI_CMD_TRIGGER, OSCI_CMD_NO_EVENT};
}  // namespace

// The single-shot table comes first because the repeat table starts as a copy of it.
void OsciDriveCmd::InitCmdEventStateMach() {
  InitSingleShotCmdEventStateMach();
  InitRepeatCmdEventStateMach();
}

// Looks up with find, so that asking never adds an entry. True means only that an entry exists; it
// may still be the one that refuses.
bool OsciDriveCmd::isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                              const OsciCmdTypeEnum& cmd) {
  auto b = m_cmdEventStaMchMap.find(buffer);
  if (b == m_cmdEventStaMchMap.end()) return false;
  auto s = b->second.find(state);
  if (s == b->second.end()) return false;
  return s->second.count(cmd) != 0;
}

OsciResult OsciDriveCmd::executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                                        const OsciCmdTypeEnum& cmd) {
  if (!isValidCmdEventStaMchCheck(buffer, state, cmd)) return ERR_CMD_NOT_ACCEPTED;
  // The index operators would create missing entries, and calling an empty handler would throw;
  // the check above rules out both.
  return m_cmdEventStaMchMap[buffer][state][cmd]();
}

void OsciDriveCmd::InitSingleShotCmdEventStateMach() {
  auto& table = m_cmdEventStaMchMap[SINGLE_SHOT];
  // A listed pair without a real handler answers ERR_OSCI_FAILED, whereas an unlisted one gives
  // ERR_CMD_NOT_ACCEPTED.
  auto refuse = [] { return ERR_OSCI_FAILED; };
  for (const auto state : STATES)
    for (const auto cmd : CMDS) table[state][cmd] = refuse;
  auto set = [this](OsciStateEnum state) {
    if (m_osciInstance != nullptr) m_osciInstance->setInstOpstate(state);
  };
  // A start from CONFIGURED searches for the drives, a restart from COMPLETE keeps the paths it
  // has. The drives are switched off before the state changes, and the configuration itself
  // follows in the next step without an event.
  auto start = [this, set](bool findPaths) -> OsciResult {
    OsciResult result = OSCI_OK;
    if (findPaths && (result = getDriveDevicePath(m_driveDevicePaths)) != OSCI_OK) return result;
    if ((result = checkDriveNodeAvailable()) != OSCI_OK) return result;
    if ((result = deActiveOscilloscope()) != OSCI_OK) return result;
    set(OSCI_STATE_STARTING);
    return OSCI_OK;
  };
  auto stop = [this, set]() -> OsciResult {
    const OsciResult result = deActiveOscilloscope();
    // The state changes only if all drives took the word; otherwise it stays, and the stop can be
    // repeated.
    if (result == OSCI_OK) set(OSCI_STATE_CONFIGURED);
    return result;
  };
  auto configure = [this, set]() -> OsciResult {
    if (m_cfgDone) return OSCI_OK;
    // Set before the work, so that the configuration is tried once per start, even if it fails.
    // deActiveOscilloscope clears the flag for the next one.
    m_cfgDone = true;
    const OsciResult result = setConfig();
    set(result == OSCI_OK ? OSCI_STATE_WAIT_TRIGGER : OSCI_STATE_CONFIGURED);
    return result;
  };
  auto watchTrigger = [this, set]() -> OsciResult {
    std::shared_ptr<IOsciConfig> cfg;
    fbtypes::osciTriggerFb trigger;
    if ((cfg = m_osciCfgIf)) cfg->getTriggerProp(trigger);
    std::string status;
    const OsciResult result = getStatusWord(status);
    if (result != OSCI_OK) {
      set(OSCI_STATE_CONFIGURED);
      return result;
    }
    // Without a trigger type only the manual trigger may lead on to TRIGGERED, so a matching
    // status is ignored here.
    if (trigger.triggerType != TRIG_NONE && status == "0.1101") set(OSCI_STATE_TRIGGERED);
    return OSCI_OK;
  };
  auto manualTrigger = [this, set]() -> OsciResult {
    std::shared_ptr<IOsciConfig> cfg;
    fbtypes::osciTriggerFb trigger;
    if ((cfg = m_osciCfgIf)) cfg->getTriggerProp(trigger);
    if (m_driveDevicePaths.empty()) return ERR_DRIVE_102;
    std::string status;
    OsciResult result = getStatusWord(status);
    if (result != OSCI_OK) {
      set(OSCI_STATE_CONFIGURED);
      return result;
    }
    // The signal is written only while the drive reports that it waits. Too early a command, or
    // one with a configured trigger type, has no effect and still returns OSCI_OK.
    if (status != "0.0011" || trigger.triggerType != TRIG_NONE) return OSCI_OK;
    std::string address = drive::firstDrive(m_driveDevicePaths) + MANUAL_TRIGGER_SIGNAL + m_dataSuffix;
    std::string value = "0000.0000.0000.0001";
    if ((result = writeDataAndCheckResult(address, value)) != OSCI_OK) return result;
    set(OSCI_STATE_TRIGGERED);
    return OSCI_OK;
  };
  auto watchCompletion = [this, set]() -> OsciResult {
    std::string status;
    std::string control;
    OsciResult result = getStatusWord(status);
    if (result == OSCI_OK) result = getControlWord(control);
    if (result != OSCI_OK) {
      set(OSCI_STATE_CONFIGURED);
      return result;
    }
    // Both conditions must hold: the status alone does not start the upload while the control word
    // still has a bit set.
    if (status == "1.1100" && control == "0000.0000.0000.0000") set(OSCI_STATE_UPLOADING);
    return OSCI_OK;
  };
  auto upload = [this, set]() -> OsciResult {
    if (m_uploadDone) return OSCI_OK;
    m_uploadDone = true;
    // The pause and the reading run inside executeCmdEventStaMch and so under the instance's lock;
    // readers that take this lock wait meanwhile.
    std::this_thread::sleep_for(m_uploadPause);
    const OsciResult result = saveDataToRecChannel();
    set(result == OSCI_OK ? OSCI_STATE_COMPLETE : OSCI_STATE_CONFIGURED);
    return result;
  };
  table[OSCI_STATE_CONFIGURED][OSCI_CMD_START] = [start] { return start(true); };
  table[OSCI_STATE_STARTING][OSCI_CMD_STOP] = stop;
  table[OSCI_STATE_STARTING][OSCI_CMD_NO_EVENT] = configure;
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_STOP] = stop;
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_TRIGGER] = manualTrigger;
  table[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_NO_EVENT] = watchTrigger;
  table[OSCI_STATE_TRIGGERED][OSCI_CMD_STOP] = stop;
  table[OSCI_STATE_TRIGGERED][OSCI_CMD_NO_EVENT] = watchCompletion;
  // UPLOADING takes no stop: that pair keeps the refusing handler from the loop above.
  table[OSCI_STATE_UPLOADING][OSCI_CMD_NO_EVENT] = upload;
  table[OSCI_STATE_COMPLETE][OSCI_CMD_START] = [start] { return start(false); };
}

void OsciDriveCmd::InitRepeatCmdEventStateMach() {
  // The repeat table differs from the single-shot one in the waiting and
  // the upload.
  if (m_cmdEventStaMchMap.count(SINGLE_SHOT) == 0) InitSingleShotCmdEventStateMach();
  auto& repeat = m_cmdEventStaMchMap[REPEAT];
  // Copies the handlers as they are now, so a later change to the single-shot table does not show
  // up here.
  repeat = m_cmdEventStaMchMap[SINGLE_SHOT];
  auto set = [this](OsciStateEnum state) {
    if (m_osciInstance != nullptr) m_osciInstance->setInstOpstate(state);
  };
  repeat[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_TRIGGER] = [] { return ERR_OSCI_FAILED; };
  repeat[OSCI_STATE_WAIT_TRIGGER][OSCI_CMD_NO_EVENT] = [this, set]() -> OsciResult {
    // The control word is set again in each waiting step, which arms the drive for the next round
    // after an upload.
    OsciResult result = activeOscilloscope();
    if (result != OSCI_OK) {
      set(OSCI_STATE_CONFIGURED);
      return result;
    }
    // Lets the upload of the coming round run, since no new start clears the flag between rounds.
    m_uploadDone = false;
    std::string status;
    if ((result = getStatusWord(status)) != OSCI_OK) {
      set(OSCI_STATE_CONFIGURED);
      return result;
    }
    if (status == "0.1101" || status == "1.0011") set(OSCI_STATE_TRIGGERED);
    return OSCI_OK;
  };
  // Leads back to waiting instead of COMPLETE, so the rounds go on until a stop or a failure.
  repeat[OSCI_STATE_UPLOADING][OSCI_CMD_NO_EVENT] = [this, set]() -> OsciResult {
    if (m_uploadDone) return OSCI_OK;
    m_uploadDone = true;
    std::this_thread::sleep_for(m_uploadPause);
    const OsciResult result = saveRepeatDatatoRecChannel();
    set(result == OSCI_OK ? OSCI_STATE_WAIT_TRIGGER : OSCI_STATE_CONFIGURED);
    return result;
  };
}

}  // namespace comm::osci
