/*
 * Reports diagnoses of motion objects and puts the objects attached to a script instance into
 * error when that script fails. A diagnosis goes first to the motion object's own diagnosis
 * interface; if that cannot be reached or refuses, it goes to the diagnosis log instead. The log
 * is one shared pointer for the whole library, replaced and read atomically, so a thread that has
 * copied it can finish its entry while the service is being removed. The request manager pointer
 * leads to the component and from there to the interface tables, and each step of that way may be
 * null.
 */
#include "motion/script/dia.h"

#include <cstdarg>
#include <cstdio>
#include <set>

#include "manager/req_helper.h"
#include "motion/core/i_obj.h"
#include "motion/script/debug_trace.h"
#include "motion/script/i_motion_request_manager.h"
#include "motion/script/i_script_cmp.h"

namespace motion::script {

namespace {
// Replaced by the framework thread, copied by request threads.
std::shared_ptr<common::log::diagnosis::ILog4> g_diagnosisLog;
}  // namespace

void Dia::setBundleRootPath(const std::string& path) { m_rootPath = path; }
void Dia::setMotionRequestManager(IMotionRequestManager* manager) { m_manager.store(manager); }

void Dia::setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  // Computed before the null test, so the path is updated even without a registration.
  // removeDiagnosisHandler passes the same member, which therefore must not change between the two
  // calls.
  m_filePath = m_rootPath + SCRIPT_DIAGNOSIS_FOLDER + SCRIPT_DIAGNOSIS_FILE;
  if (registration == nullptr) return;
  std::shared_ptr<common::log::diagnosis::ILog4> log;
  const std::int32_t r = registration->registerDefaultDiagnoses(m_filePath, log);
  // Stored whatever the result: if a failed registration leaves log empty, an older log is dropped
  // as well.
  std::atomic_store(&g_diagnosisLog, log);
  if (r < 0) {
    SCRIPT_TRACE_ERR("Calling 'registerDefaultDiagnoses' failed with error code 0x%08X",
                     static_cast<std::uint32_t>(r));
  }
}

void Dia::removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  if (registration != nullptr) {
    const std::int32_t r = registration->unregisterDefaultDiagnoses(m_filePath);
    if (r < 0) {
      SCRIPT_TRACE_ERR("Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X",
                       static_cast<std::uint32_t>(r));
    }
  }
  // Only this reference is released here; copies handed out by getDiagnosisLog keep the log object
  // alive until their users are done.
  std::atomic_store(&g_diagnosisLog, std::shared_ptr<common::log::diagnosis::ILog4>());
}

std::shared_ptr<common::log::diagnosis::ILog4> Dia::getDiagnosisLog() { return std::atomic_load(&g_diagnosisLog); }

// Returns 0 when the object took the diagnosis or the log accepted it, and also when no log is
// present, which is only traced. The one failure value, 0xF0000002, means that the log refused the
// entry.
std::uint32_t Dia::sendDiagnosis(IMotionRequestManager* manager, std::uint32_t mainCode, std::uint32_t detailedCode,
                                 const char* object, const char* file, const char* function, std::uint32_t line,
                                 const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Cuts the text at 511 characters plus the terminating zero.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const char* name = object != nullptr ? object : "";
  IScriptCmp* cmp = manager != nullptr ? manager->getCmp() : nullptr;
  const MotionSysIf2T* sys = cmp != nullptr ? cmp->getMotionSysIf() : nullptr;
  if (sys == nullptr) {
    SCRIPT_TRACE_ERR("%s", "Cannot get motion system interface");
  } else {
    // A missing function, an unknown object or an object without diagnosis is traced and then
    // falls through to the log below.
    GetMotionObjectFn getObject = sysGetMotionObject(sys);
    motion::core::IObj* obj = getObject != nullptr ? getObject(sys->head[0], name) : nullptr;
    if (obj == nullptr) {
      SCRIPT_TRACE_ERR("Cannot get motion object %s", name);
    } else if (motion::core::dia::IDia* dia = obj->getDiagnosis(); dia == nullptr) {
      SCRIPT_TRACE_ERR("Cannot get diagnosis object of motion object %s", name);
    } else {
      CmdSourceInfo source;
      source.type = motion::core::dia::CmdSourceType::KERNEL;
      source.name = file;
      source.number = line;
      // The finished text is passed as an argument of "%s", because a percent sign in it would
      // otherwise be read as a format again. The log record further down does the same.
      dia->setNewDiag(mainCode, detailedCode, source, file, function, line, "%s", text);
      // setNewDiag prepares the diagnosis and this call sends it. Only a non-negative result ends
      // the function; otherwise the log gets the message.
      if (static_cast<std::int32_t>(dia->sendDiagnosis(file, function, line)) >= 0) return 0;
    }
  }
  std::shared_ptr<common::log::diagnosis::ILog4> log = getDiagnosisLog();
  if (!log) {
    SCRIPT_TRACE_ERR("%s", "Diagnosis bundle is not loaded");
    return 0;
  }
  common::log::diagnosis::LogParametersExtended record;
  record.detailedDiagnosisCode = detailedCode;
  record.entity = name;
  record.format = "%s";
  record.origin = "kelvane-automation";
  record.unitName = "script-manager";
  record.fileName = file;
  record.functionName = function;
  record.line = static_cast<std::int32_t>(line);
  return log->log(2, mainCode, record, text) < 0 ? 0xF0000002u : 0u;
}

::script::manager::ScriptManagerResult Dia::sendErrorToAttached(const std::string& instance) {
  IMotionRequestManager* manager = m_manager.load();
  IScriptCmp* cmp = manager != nullptr ? manager->getCmp() : nullptr;
  const MotionCmdIf2T* cmdIf = cmp != nullptr ? cmp->getMotionCmdIf() : nullptr;
  const ScriptMgrIfT* mgr = cmp != nullptr ? cmp->getScriptMgrIf() : nullptr;
  // The three interfaces are required together. Without them nothing is done and the script
  // manager learns this from the result.
  if (cmp == nullptr || cmdIf == nullptr || mgr == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
  std::set<std::string> objects;
  // If the function is missing the set stays empty, both loops do nothing and the call still
  // returns 0.
  if (mgr->getAttachedObjects != nullptr) mgr->getAttachedObjects(mgr->handle, instance, objects);
  MovSetErrorLevelFn setErrorLevel = cmdIf->general != nullptr ? cmdIf->general->setErrorLevel : nullptr;
  // Two passes over the objects: the error level is requested for all of them before the first
  // diagnosis is sent, so reporting one object does not delay the request for the next.
  for (const std::string& object : objects) {
    CmdSourceInfo source;
    source.type = motion::core::dia::CmdSourceType::KERNEL;
    source.name = __FILE__;
    source.number = __LINE__;
    std::uint64_t id = 0;
    if (setErrorLevel != nullptr) setErrorLevel(cmdIf->handle, &source, object.c_str(), 1, &id);
  }
  for (const std::string& object : objects) {
    // The results are ignored, so one object that cannot be reported does not keep the others from
    // being reported.
    sendDiagnosis(manager, DIA_MAIN_STOPPED, DIA_OBJECT_STOPPED, object.c_str(), __FILE__, "sendErrorToAttached",
                  __LINE__, "%s", "Motion object stopped after unexpected script problem (see later log entry)");
  }
  return 0;
}

}  // namespace motion::script
