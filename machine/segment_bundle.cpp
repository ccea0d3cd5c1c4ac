// The simulated machine's bus inside the host: a segment of drives attached
// to the port the EtherCAT instance names, so the master's frames reach the
// drives by function call where no veth pair can be made.
//
// Framework properties:
//   machine.segment.file  segment description (default: resources/segment.json
//                         of this bundle)
//   machine.segment.port  port to attach to (default "lo"); "none" attaches
//                         nothing, for a host whose segment runs as a process

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ecat_frame.h"
#include "ecat_segment/segment.h"
#include "ecm_sim.h"
#include "masterstack/ecm_results.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

namespace {

// The segment and the gaps between the cycle's process-data frames, kept
// for the line the bundle writes when it stops.
class Bus {
 public:
  explicit Bus(const ecat_segment::SegmentDescription& description)
      : segment(description), cycleUs(description.cycleTimeUs) {
    m_gaps.resize(kMaxGaps);
  }

  bool process(uint8_t* frame, size_t size) {
    // A process-data frame begins with a logical command; mailbox and
    // administration frames are not counted.
    constexpr size_t kCommand = ecat::kEthHeader + ecat::kEcatHeader;
    if (size > kCommand && frame[kCommand] >= kLrd && frame[kCommand] <= kLrw) {
      const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
      const int64_t last = m_last.exchange(now);
      const size_t at = m_count.load(std::memory_order_relaxed);
      if (last != 0 && at < kMaxGaps) {
        m_gaps[at] = now - last;
        m_count.store(at + 1, std::memory_order_release);
      }
    }
    return segment.processFrame(frame, size);
  }

  // Once no frame comes any more.
  std::string gapReport() {
    const size_t count = m_count.load(std::memory_order_acquire);
    if (count == 0) return "no process-data frames";
    std::vector<int64_t> gaps(m_gaps.begin(), m_gaps.begin() + static_cast<long>(count));
    std::sort(gaps.begin(), gaps.end());
    char text[200];
    std::snprintf(text, sizeof text, "%zu gaps between process-data frames: min %.1f us, median %.1f us, max %.1f us (cycle %u us)",
                  count, gaps.front() / 1000.0, gaps[count / 2] / 1000.0, gaps.back() / 1000.0, cycleUs);
    return text;
  }

  ecat_segment::Segment segment;
  const uint32_t cycleUs;

 private:
  // LRD, LWR and LRW.
  static constexpr uint8_t kLrd = 10;
  static constexpr uint8_t kLrw = 12;
  // Four minutes at a 2 ms cycle; later gaps are not kept.
  static constexpr size_t kMaxGaps = 1u << 17;
  std::vector<int64_t> m_gaps;
  std::atomic<size_t> m_count{0};
  std::atomic<int64_t> m_last{0};
};

bool processFrame(void* context, uint8_t* frame, size_t size) {
  return static_cast<Bus*>(context)->process(frame, size);
}

std::string property(fw_bundle_context* context, const char* name, const std::string& fallback) {
  const char* value = nullptr;
  if (bundleContext_getProperty(context, name, &value) != FW_OK || value == nullptr || value[0] == '\0') return fallback;
  return value;
}

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  ~Activator() override { detach(); }

  void init() override {
    const std::string port = property(m_context, "machine.segment.port", "lo");
    if (port == "none") return;
    const std::string file = property(m_context, "machine.segment.file", getBundleRootPath() + "/resources/segment.json");
    ecat_segment::SegmentDescription description;
    std::string error;
    if (!ecat_segment::loadDescription(file, description, error)) {
      std::fprintf(stderr, "machine segment: %s: %s\n", file.c_str(), error.c_str());
      return;
    }
    auto bus = std::make_unique<Bus>(description);
    const uint32_t attached = ecmSimAttach(port.c_str(), &processFrame, bus.get());
    if (attached != ECM_S_OK) {
      std::fprintf(stderr, "machine segment: port %s cannot be attached: 0x%08x\n", port.c_str(),
                   static_cast<unsigned>(attached));
      return;
    }
    m_port = port;
    m_bus = std::move(bus);
    std::fprintf(stdout, "machine segment: %zu slaves on %s\n", m_bus->segment.slaveCount(), m_port.c_str());
    std::fflush(stdout);
  }

  // The master bundles stop first (reverse start order); no frame is on
  // its way when the segment goes.
  void deinit() override { detach(); }

 private:
  void detach() {
    if (!m_bus) return;
    ecmSimDetach(m_port.c_str());
    std::fprintf(stdout, "machine segment: %s\n", m_bus->gapReport().c_str());
    std::fflush(stdout);
    m_bus.reset();
  }

  std::string m_port;
  std::unique_ptr<Bus> m_bus;
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
