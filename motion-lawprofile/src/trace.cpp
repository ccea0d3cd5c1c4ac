// Process-wide trace hook. The hook and its user data are published together
// through a sequence lock over two atomics: a tracing thread (also the
// real-time cycle) never blocks and never pairs a new hook with the old user
// data; concurrent setters serialise on a mutex among themselves.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "motion/flexprofile/fml_types.h"

namespace {

struct HookState {
  std::atomic<unsigned> sequence{0};  // odd while a setter writes
  std::atomic<FML_TraceHook> hook{&FML_traceToNUL};
  std::atomic<volatile void*> userData{nullptr};
  std::mutex setters;
};

HookState& state() {
  static HookState s;
  return s;
}

void readHook(FML_TraceHook& hook, volatile void*& userData) {
  HookState& s = state();
  for (;;) {
    const unsigned before = s.sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0u) {
      continue;
    }
    // Acquire loads keep the second look at the sequence behind them.
    hook = s.hook.load(std::memory_order_acquire);
    userData = s.userData.load(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) == before) {
      return;
    }
  }
}

}  // namespace

extern "C" void FML_setTraceHook(FML_TraceHook hook, volatile void* userData) {
  HookState& s = state();
  std::lock_guard<std::mutex> lock(s.setters);
  // Odd while writing; a reader that sees either new value also sees the
  // odd sequence (it is ordered before the release stores).
  s.sequence.fetch_add(1u, std::memory_order_acq_rel);
  s.hook.store(hook, std::memory_order_release);
  s.userData.store(userData, std::memory_order_release);
  s.sequence.fetch_add(1u, std::memory_order_release);
}

extern "C" void FML_traceToHook(FML_TraceType type, uint32_t code, const char* format, ...) {
  FML_TraceHook hook = nullptr;
  volatile void* userData = nullptr;
  readHook(hook, userData);
  if (hook == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  hook(userData, type, code, format, args);
  va_end(args);
}

void FML_traceToNUL(volatile void*, FML_TraceType, uint32_t, const char*, va_list) {}

void FML_traceToStd(volatile void*, FML_TraceType type, uint32_t code, const char* format, va_list args) {
  char message[256];
  std::vsnprintf(message, sizeof(message), format, args);
  message[sizeof(message) - 1] = '\0';
  if (type == K_FML_TRACE_WARNING) {
    std::printf("\nWARN : %s (%i)", message, static_cast<int>(code));
  } else if (type == K_FML_TRACE_INFO) {
    std::printf("\nINFO : %s (%i)", message, static_cast<int>(code));
  } else {
    const int err = errno;
    std::fprintf(stderr, "%s: %s\n", message, std::strerror(err));
    std::printf("\nERROR: %s (%i)", message, static_cast<int>(code));
  }
}
