// Process-wide trace hook. The hook and its user data are published together
// in one of two slots: a setter fills the slot not in use and then moves the
// generation on to it. A tracing thread (also the real-time cycle) reads the
// slot of the generation it sees and tries again only when a set completed
// meanwhile, so it never waits for a setter that was interrupted half-way
// and never pairs a new hook with the old user data; setters serialise on a
// mutex among themselves.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "motion/flexprofile/fml_types.h"

namespace {

struct HookSlot {
  std::atomic<FML_TraceHook> hook{&FML_traceToNUL};
  std::atomic<volatile void*> userData{nullptr};
};

struct HookState {
  std::atomic<unsigned> generation{0};  // the slot in use is generation & 1
  HookSlot slots[2];
  std::mutex setters;
};

HookState& state() {
  static HookState s;
  return s;
}

void readHook(FML_TraceHook& hook, volatile void*& userData) {
  HookState& s = state();
  for (;;) {
    const unsigned seen = s.generation.load(std::memory_order_acquire);
    const HookSlot& slot = s.slots[seen & 1u];
    hook = slot.hook.load(std::memory_order_relaxed);
    userData = slot.userData.load(std::memory_order_relaxed);
    // Keeps the second look at the generation behind the two loads: had a
    // later set refilled this slot, the generation has moved on.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.generation.load(std::memory_order_relaxed) == seen) {
      return;
    }
  }
}

}  // namespace

extern "C" void FML_setTraceHook(FML_TraceHook hook, volatile void* userData) {
  HookState& s = state();
  std::lock_guard<std::mutex> lock(s.setters);
  const unsigned next = s.generation.load(std::memory_order_relaxed) + 1u;
  HookSlot& slot = s.slots[next & 1u];
  // A reader that sees either new value also sees the generation before
  // this set moved on, and so tries again.
  std::atomic_thread_fence(std::memory_order_release);
  slot.hook.store(hook, std::memory_order_relaxed);
  slot.userData.store(userData, std::memory_order_relaxed);
  s.generation.store(next, std::memory_order_release);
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
