#include "plc/cmp/motion/dia.h"

#include "plc/cmp/motion/debug_trace.h"

namespace plc::cmp::motion {

namespace {
constexpr const char* FILE_NAME = "dia";
constexpr const char* DIAGNOSIS_FILE = "plc_mov_diagnostics_en-us.json";
struct State {
  std::mutex mutex;
  std::string rootPath;
  std::string filePath;
  std::shared_ptr<::common::log::diagnosis::ILog4> log;
};
State& state() {
  static State s;
  return s;
}
std::string diagnosisFilePath() {
  std::lock_guard lock(state().mutex);
  return state().filePath;
}
}  // namespace

void Dia::setBundleRootPath(const std::string& path) {
  std::lock_guard lock(state().mutex);
  state().rootPath = path;
}

void Dia::setDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  std::string path;
  {
    std::lock_guard lock(state().mutex);
    state().filePath = state().rootPath + "/resources/diagnostics/" + DIAGNOSIS_FILE;
    path = state().filePath;
  }
  if (registration == nullptr) return;
  std::shared_ptr<::common::log::diagnosis::ILog4> log;
  const int32_t r = registration->registerDefaultDiagnoses(path, log);
  if (r < 0) PLC_MOV_ERR(FILE_NAME, "Calling 'registerDefaultDiagnoses' failed with error code 0x%08X", static_cast<unsigned>(r));
  std::lock_guard lock(state().mutex);
  state().log = log;
}

void Dia::removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  if (registration != nullptr) {
    const int32_t r = registration->unregisterDefaultDiagnoses(diagnosisFilePath());
    if (r < 0)
      PLC_MOV_ERR(FILE_NAME, "Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X", static_cast<unsigned>(r));
  }
  std::lock_guard lock(state().mutex);
  state().log.reset();
}

std::shared_ptr<::common::log::diagnosis::ILog4> Dia::getDiagnosisLog() {
  std::lock_guard lock(state().mutex);
  return state().log;
}


}  // namespace plc::cmp::motion
