#pragma once
// The motion libraries' reaction to the diagnosis distributor's error
// events (error levels and resets of motion objects through the kernel), and
// the check for a severe error still pending in the controller.

#include <atomic>
#include <vector>

#include "common/log/diagnosis/distributor/i_registration.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

namespace motion::core::dia {

// True while a stop of all motion objects was requested by the distributor
// and no reset has followed. Written on the distributor's thread, read on
// the kernel's.
extern std::atomic<bool> g_pendingDiagHelperActive;

class DiagnosisReceiver {
 public:
  DiagnosisReceiver() = delete;

  static MotionResult registerCallbacks(::common::log::diagnosis::distributor::IRegistration* registration);
  static MotionResult unregisterCallbacks(::common::log::diagnosis::distributor::IRegistration* registration);
  static bool isErrorFromMotion(const ::common::log::diagnosis::distributor::CallbackParametersCommonEntity& params);
  static void errorReactionCallbackLambda(const ::common::log::diagnosis::distributor::CallbackParameters& params);

  static std::vector<::common::log::diagnosis::distributor::RegistrationInfo> m_registrationInfoList;
};

class PendingDiaHelper {
 public:
  PendingDiaHelper() = delete;
  static bool isF6ErrorActive();
  static void setPendingDiaHelperActive(bool active);
};

}  // namespace motion::core::dia
