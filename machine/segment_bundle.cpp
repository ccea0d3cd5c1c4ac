// The simulated machine's bus inside the host: a segment of drives attached
// to the port the EtherCAT instance names, so the master's frames reach the
// drives by function call where no veth pair can be made.
//
// Framework properties:
//   machine.segment.file  segment description (default: resources/segment.json
//                         of this bundle)
//   machine.segment.port  port to attach to (default "lo"); "none" attaches
//                         nothing, for a host whose segment runs as a process
//   machine.segment.control
//                         path of a Unix datagram socket that takes the
//                         segment's test aids ("fault 0 0x2310", "lost 1",
//                         ...) and answers each with "ok" or "error: <why>";
//                         none when empty; mode 0660 with the host's group

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/ipc_socket.h"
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

// The segment's test aids on a Unix datagram socket, one command a
// datagram, served by a thread of its own until stop.
class Control {
 public:
  Control(ecat_segment::Segment& segment, std::string path) : m_segment(segment), m_path(std::move(path)) {}
  ~Control() { stop(); }

  // Bound as the ipc endpoints are: mode 0660 with the host's group set
  // before it takes its name, so only the host's user and group reach it.
  bool start(std::string& error) {
    m_fd = comm::datalayer::bindIpcDatagramSocket(m_path, 0660, getegid(), error);
    if (m_fd < 0) return false;
    m_thread = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    if (m_fd < 0) return;
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
    unlink(m_path.c_str());
    m_fd = -1;
  }

 private:
  void serve() {
    while (!m_stop.load()) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      char line[257];
      sockaddr_un from{};
      socklen_t fromLength = sizeof from;
      // MSG_TRUNC: the whole length, so that a cut command is refused, not half taken.
      const ssize_t got =
          recvfrom(m_fd, line, sizeof line - 1, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 0) continue;
      const bool whole = static_cast<size_t>(got) < sizeof line;
      std::string text(line, whole ? static_cast<size_t>(got) : 0);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::string error = whole ? "" : "command too long";
      const bool ok = whole && text.find('\0') == std::string::npos && m_segment.control(text, error);
      const std::string answer = ok ? "ok\n" : "error: " + (error.empty() ? std::string("malformed") : error) + "\n";
      if (fromLength > sizeof(sa_family_t))
        sendto(m_fd, answer.data(), answer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }

  ecat_segment::Segment& m_segment;
  const std::string m_path;
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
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
    const std::string file = property(m_context, "machine.segment.file", bundleRootPathOf(*this) + "/resources/segment.json");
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
    const std::string control = property(m_context, "machine.segment.control", "");
    if (!control.empty()) {
      auto served = std::make_unique<Control>(m_bus->segment, control);
      if (served->start(error)) {
        m_control = std::move(served);
        std::fprintf(stdout, "machine segment: test aids on %s\n", control.c_str());
      } else {
        std::fprintf(stderr, "machine segment: control socket %s: %s\n", control.c_str(), error.c_str());
      }
    }
    std::fflush(stdout);
  }

  // The master bundles stop first (reverse start order); no frame is on
  // its way when the segment goes.
  void deinit() override { detach(); }

 private:
  void detach() {
    m_control.reset();
    if (!m_bus) return;
    ecmSimDetach(m_port.c_str());
    std::fprintf(stdout, "machine segment: %s\n", m_bus->gapReport().c_str());
    std::fflush(stdout);
    m_bus.reset();
  }

  std::string m_port;
  std::unique_ptr<Bus> m_bus;
  std::unique_ptr<Control> m_control;
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
