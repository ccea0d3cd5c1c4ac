/*
 * Provides what motion objects have in common: an error level, the URI with the name at its end,
 * two data providers, and the texts for error levels and command results. The error level climbs
 * through setErrLevel and falls only when UNDEFINED is set. Providers are registered below m_uri,
 * so the URI has to be set before initDataProviders runs, and unregisterDataProviders finds them
 * by the same prefix.
 */
#include "motion/core/obj.h"

#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/debug_trace.h"

namespace motion::core {

const char* errLevelToString(ErrLevel level) {
  switch (static_cast<std::int32_t>(level)) {
    case 0:
      return "NONE";
    case 1:
      return "LIGHT";
    case 2:
      return "SEVERE";
    case 3:
      return "CRITICAL";
    default:
      return "UNDEFINED";
  }
}

namespace cmd {

const char* cmdResultToString(MotionResult result) {
  static const char* const kStatus[] = {"STS_OK",
                                        "STS_IN_WORK",
                                        "STS_LOOKAHEAD_REQUIRED",
                                        "STS_SWITCH_CMD",
                                        "STS_PENDING",
                                        "STS_PRE_WAIT_ACTIVE",
                                        "STS_ADD_CMD_FINISHED",
                                        "STS_INSERT_CMD",
                                        "STS_MORE_CMDS_REQUIRED"};
  static const char* const kErrors[] = {"ERR_NOK",
                                        "ERR_NOT_IMPLEMENTED",
                                        "ERR_UNKNOWNTYPE",
                                        "ERR_JOB_REGISTER",
                                        "ERR_JOB_ADD",
                                        "ERR_JOB_PREP_FAILED",
                                        "ERR_JOB_EXEC_FAILED",
                                        "ERR_INVALID_CMD_STATE",
                                        "ERR_INVALID_AXS_STATE",
                                        "ERR_INVALID_KIN_STATE",
                                        "ERR_WRONG_DATA_ID",
                                        "ERR_PARAM_ERR_ID",
                                        "ERR_OUT_OF_MEMORY",
                                        "ERR_INVALID_POINTER",
                                        "ERR_INVALID_MASTER",
                                        "ERR_OBJ_MOVING",
                                        "ERR_DEVICE_PROFILE",
                                        "ERR_OBJECT",
                                        "ERR_CREATE_COMMAND",
                                        "ERR_CMD_IN_DISABLED",
                                        "ERR_ANOTHER_CMD_ACTIVE",
                                        "ERR_IPO",
                                        "ERR_OPTION",
                                        "ERR_OBJ_FACTORY",
                                        "ERR_INVALID_AXS_TYPE",
                                        "ERR_INVALID_PARAMS",
                                        "ERR_START_SEC_AFTER_LAST_JOB",
                                        "ERR_OPTION_NOT_ACTIVE",
                                        "ERR_TIMEOUT"};
  // The offset from the range's first code is the table index: 0x110002 gives entry 2,
  // STS_LOOKAHEAD_REQUIRED, and 0xF0110004 gives entry 0, ERR_NOK. A new text must go in at the
  // position of its code, and the upper bound must grow with the table.
  if (result >= 0x110000u && result <= 0x110008u) {
    return kStatus[result - 0x110000u];
  }
  if (result >= 0xF0110004u && result <= 0xF0110020u) {
    return kErrors[result - 0xF0110004u];
  }
  return "Unknown command status";
}

}  // namespace cmd

bool Obj::setErrLevel(ErrLevel level, bool force) {
  (void)force;
  // UNDEFINED clears the level and is therefore stored without a comparison.
  if (level == ErrLevel::UNDEFINED) {
    m_errLevel.store(level, std::memory_order_release);
  } else {
    ErrLevel current = m_errLevel.load(std::memory_order_acquire);
    do {
      // A failed exchange loads the level another thread has stored into current, so this test
      // runs again on the new value and a lower level cannot overwrite a higher one. With LIGHT
      // stored, SEVERE is accepted; a second SEVERE returns false, which tells callers that
      // nothing changed.
      if (static_cast<std::int32_t>(level) <= static_cast<std::int32_t>(current)) {
        return false;
      }
    } while (!m_errLevel.compare_exchange_weak(current, level, std::memory_order_acq_rel, std::memory_order_acquire));
  }
  MOV_TRACE_MSG("Object %s: Set error level to %s", m_dia.getObjNameRef().c_str(), errLevelToString(level));
  return true;
}

void Obj::setRemainingCycleTime(double seconds) {
  m_remainingCycleTime.store(seconds, std::memory_order_relaxed);
  m_remainingTimeSet.store(true, std::memory_order_relaxed);
}

MotionResult Obj::prepareForRunning() {
  m_execTick.store(0, std::memory_order_relaxed);
  if (m_optHandler) {
    (void)m_optHandler->prepareAllEternalCmdOptBeforeRunning();
  }
  return OBJ_OK;
}



MotionResult Obj::renameObject(const char* newName) {
  if (newName == nullptr || newName[0] == '\0') {
    return OBJ_ERR_INVALID_NAME;
  }
  // Only the last part of the URI is replaced: motion/axs/A renamed to B becomes motion/axs/B. A
  // URI without a slash is taken as the name itself. The old name must be cut out before m_uri is
  // overwritten.
  const std::size_t slash = m_uri.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : m_uri.substr(0, slash + 1);
  const std::string oldName = slash == std::string::npos ? m_uri : m_uri.substr(slash + 1);
  if (m_dataProviderMgr != nullptr) {
    m_dataProviderMgr->renameMotionObject(oldName, newName);
  }
  m_uri = prefix + newName;
  m_dia.init(newName, m_type);
  return OBJ_OK;
}

void Obj::initDataProviders(data_mgr::IDataProviderMgr* manager) {
  m_dataProviderMgr = manager;
  if (manager == nullptr) {
    return;
  }
  // Both callbacks keep a pointer to this object, so they have to be withdrawn before it is freed.
  manager->registerProviderFct(m_uri + "/state/diag/exec-tick", data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 v = getExecTick();
                                 return data_mgr::DPM_OK;
                               }));
  manager->registerProviderFct(m_uri + "/state/err-level", data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 v = static_cast<std::uint64_t>(static_cast<std::int64_t>(getErrLevel()->load()));
                                 return data_mgr::DPM_OK;
                               }));
}

void Obj::unregisterDataProviders() {
  // The pattern also covers providers that derived classes registered below this URI. An empty URI
  // is skipped because the pattern would shrink to "/.*" and no longer be tied to this object.
  if (m_dataProviderMgr != nullptr && !m_uri.empty()) {
    m_dataProviderMgr->unregisterProviderFctRegEx(m_uri + "/.*");
  }
}

}  // namespace motion::core
