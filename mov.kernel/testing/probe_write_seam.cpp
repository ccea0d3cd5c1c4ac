/*
 * Holds a single probe hook for the whole process, with a flag that tells one-shot from repeated
 * use. Setting either kind replaces the other.
 */
#include "motion/core/testing/probe_write_seam.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_mutex;
std::function<void(const motion::core::data::ProbeValue&, std::uint16_t)> g_inWrite;
bool g_once = false;
}  // namespace

extern "C" void mov_kernel_probe_write_seam(const void* probe, std::uint16_t counter) {
  std::function<void(const motion::core::data::ProbeValue&, std::uint16_t)> run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_inWrite) return;
    // One-shot mode empties the hook under the lock, so two concurrent writes cannot both run it.
    // The call follows outside the lock, which lets the hook install another.
    run = g_once ? std::exchange(g_inWrite, {}) : g_inWrite;
  }
  run(*static_cast<const motion::core::data::ProbeValue*>(probe), counter);
}

namespace motion::core::testing {

void atNextProbeWrite(std::function<void(const data::ProbeValue&, std::uint16_t)> inWrite) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_inWrite = std::move(inWrite);
  g_once = true;
}

void atEveryProbeWrite(std::function<void(const data::ProbeValue&, std::uint16_t)> inWrite) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_inWrite = std::move(inWrite);
  g_once = false;
}

}  // namespace motion::core::testing
