#pragma once
// Diagnoses of the script library: registration of its diagnosis file,
// the reaction to a failed script instance, and diagnoses sent to motion
// objects with the diagnosis log as fallback.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "motion/script/export.h"
#include "common/log/diagnosis/i_log4.h"
#include "common/log/diagnosis/i_registration4.h"
#include "script/manager/script_mgr_if.h"

namespace motion::script {

class IMotionRequestManager;

inline constexpr const char* SCRIPT_DIAGNOSIS_FILE = "mov_script_diagnostics_en-us.json";
inline constexpr const char* SCRIPT_DIAGNOSIS_FOLDER = "/resources/diagnostics/";

class MOV_SCRIPT_EXPORT Dia {
 public:
  virtual ~Dia() = default;
  void setBundleRootPath(const std::string& path);
  void setMotionRequestManager(IMotionRequestManager* manager);
  void setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration);
  void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration);
  static std::shared_ptr<common::log::diagnosis::ILog4> getDiagnosisLog();
  static std::uint32_t sendDiagnosis(IMotionRequestManager* manager, std::uint32_t mainCode,
                                     std::uint32_t detailedCode, const char* object, const char* file,
                                     const char* function, std::uint32_t line, const char* format, ...)
      __attribute__((format(printf, 8, 9)));
  ::script::manager::ScriptManagerResult sendErrorToAttached(const std::string& instance);

 private:
  std::string m_rootPath;
  std::string m_filePath;
  // Set by the framework thread, read by the script manager threads.
  std::atomic<IMotionRequestManager*> m_manager{nullptr};
};

}  // namespace motion::script
