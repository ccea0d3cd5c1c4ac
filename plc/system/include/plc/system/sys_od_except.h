#pragma once
// Hands exceptions of runtime threads that are no PLC task on to the common
// exception service, the runtime's code turned into a Linux signal code.

#include <atomic>

#include "app/automationframework/i_common_exception.h"
#include "plc/runtime/plc_event.h"

namespace plc::system {

inline constexpr RTS_UI32 SYS_OD_EXCEPT_CMP_ID = 0x10012002u;
inline constexpr RTS_UI32 SYS_OD_EXCEPT_VERSION = 0x03050F00u;

class SysOdExcept {
 public:
  static SysOdExcept* getInstance();
  virtual ~SysOdExcept() {}

  void init();
  void deinit();
  void addExceptionInterface(app::automationframework::ICommonException* service);
  // Returns only when no report through the old service runs.
  void remExceptionInterface(app::automationframework::ICommonException* service);

  static bool isPLCTask(RTS_UINTPTR osThreadHandle);
  static uint32_t mapException(uint32_t code);
  static void handleException(EventParam* param);

 private:
  SysOdExcept() = default;
  friend struct SysOdExceptGuard;

  RTS_HANDLE m_eventHandle = RTS_INVALID_HANDLE;
  std::atomic<app::automationframework::ICommonException*> m_commonException{nullptr};

  static SysOdExcept* m_instance;
  static app::automationframework::ICommonException::ExceptionCallback m_exceptionCallback;
};

}  // namespace plc::system
