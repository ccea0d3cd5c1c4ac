#include "features/trace_mgmt/trace_mgmt_man.h"

#include <atomic>
#include <cstdio>

#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

namespace {
std::atomic<uint32_t> g_stackTraceCount{0};
}

void TraceMgmtMan::vStackTraceHook(void* context, eECM_TraceType type, const char* format, va_list args) {
  if (context == nullptr) return;
  const uint32_t n = g_stackTraceCount.fetch_add(1) + 1;  // every call counts
  if (format == nullptr) return;
  const TraceLevel level =
      type == eECM_Trace_WARNING ? TraceLevel::warning : (type == eECM_Trace_MESSAGE ? TraceLevel::message : TraceLevel::error);
  if (!rtTrace().enabled(level)) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  rtTrace().write(level, "trace_mgmt_man.cpp", "libmasterstack", __LINE__, "ECM %u  %s", n, text);
}

uint32_t TraceMgmtMan::u32RegisterTraceHooks() { return u32ECM_SetTraceHook(&vStackTraceHook, this); }
uint32_t TraceMgmtMan::u32UnregisterTraceHooks() { return u32ECM_SetTraceHook(nullptr, nullptr); }

}  // namespace comm::ethercat::master
