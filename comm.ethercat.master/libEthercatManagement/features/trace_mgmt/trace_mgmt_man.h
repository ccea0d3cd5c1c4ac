#pragma once
// Routes the master stack's own trace output into the bundle's trace unit.

#include <cstdarg>
#include <cstdint>

#include "features/feature_base.h"
#include "masterstack/ecm_api.h"

namespace comm::ethercat::master {

class TraceMgmtMan : public FeatureManBase {
 public:
  explicit TraceMgmtMan(ManagerData** managerData) : FeatureManBase(managerData) {}
  ~TraceMgmtMan() override { m_u32Status = CEM_STATUS_DESTROYED; }
  virtual uint32_t u32RegisterTraceHooks();
  virtual uint32_t u32UnregisterTraceHooks();
  [[gnu::visibility("hidden")]] static void vStackTraceHook(void* context, eECM_TraceType type, const char* format, va_list args)
      __attribute__((format(printf, 3, 0)));
};

}  // namespace comm::ethercat::master
