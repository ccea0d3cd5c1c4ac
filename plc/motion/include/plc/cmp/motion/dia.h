// The motion library's diagnosis texts: registered from the bundle's
// resources with the diagnosis service, and the log it hands out.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/log/diagnosis/i_registration4.h"

namespace plc::cmp::motion {

class Dia {
 public:
  static void setBundleRootPath(const std::string& path);
  static void setDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);
  static void removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);
  static std::shared_ptr<::common::log::diagnosis::ILog4> getDiagnosisLog();
};

}  // namespace plc::cmp::motion
