/*
 * Serves two hooks, one for probe writes and one for text writes, from slots under one mutex. Each
 * hook takes its function under the lock and runs it after release, on the writer's thread, so the
 * write stays halted until the function returns.
 */
#include "motion/core/testing/write_seams.h"

#include <mutex>
#include <utility>

namespace {
using ProbeHook = std::function<void(const motion::core::data::ProbeValue&, std::uint16_t)>;
std::mutex g_mutex;
ProbeHook g_probe;
bool g_probeOnce = false;
std::function<void()> g_text;
}  // namespace

extern "C" void mov_kernel_probe_write_seam(const void* probe, std::uint16_t counter) {
  ProbeHook run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_probe) return;
    // A one-shot function is moved out, leaving the slot empty for the next write; a repeated one
    // is copied and stays.
    run = g_probeOnce ? std::exchange(g_probe, {}) : g_probe;
  }
  run(*static_cast<const motion::core::data::ProbeValue*>(probe), counter);
}

extern "C" void mov_kernel_text_write_seam(const void*) {
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Text hooks are always one-shot, and exchanging an empty slot just yields an empty function,
    // which is checked before the call.
    run = std::exchange(g_text, {});
  }
  if (run) run();
}

namespace motion::core::testing {

void atNextProbeWrite(ProbeHook inWrite) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_probe = std::move(inWrite);
  g_probeOnce = true;
}

void atEveryProbeWrite(ProbeHook inWrite) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_probe = std::move(inWrite);
  g_probeOnce = false;
}

void atNextTextWrite(std::function<void()> inWrite) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_text = std::move(inWrite);
}

}  // namespace motion::core::testing
