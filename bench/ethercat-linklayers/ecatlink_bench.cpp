// Frame round trips over a veth pair with a reflector in a network
// namespace: through the socket link layer next to a raw AF_PACKET socket
// with send/recv, and through the AF_XDP layer in copy mode next to the same
// raw socket. Prints min, median and 99th percentile, the ratios and whether
// the goals hold: socket layer within 1.2 times the raw socket at the
// median, no allocation in the frame path.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <linux/if_xdp.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hwfake/fake_tree.h"
#include "hwfake/ipcore_driver_sim.h"
#include "../common/netns_guard.h"
#include "hwfake/netns.h"
#include "link_test_support.h"

extern "C" {
// Sends one frame at a time to a Reflector at the far end of a veth pair, busy-polls for its
// return and keeps the time of each round trip. The three benchmark functions share that shape and
// differ in the path: a raw socket as the floor, then two link layers called through their
// descriptors. Results go to global maps under keys such as socketapi/64, which report() reads
// after the run. malloc, calloc and realloc are replaced for the whole program and count while
// g_counting is on. main must build the veth pair and the fake tree before the benchmarks run.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace {
// Process-wide: while this is on, an allocation by another thread counts as well. Reflector::run
// works on stack buffers and adds none. Both atomics have constant initial values, so they are
// ready when malloc is called before main.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every allocation of the process (the link layers' included) while
// a frame path runs.
extern "C" void* malloc(size_t size) {
  // Relaxed order is enough for a plain count. The call goes on to the __libc_ name, as calling
  // malloc here would recurse.
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}

namespace {

constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum class Reflect { AsIs, IpCoreHeaders };

// The wire's far end: a thread in the peer's namespace that sends every
// EtherCAT frame back, adding and stripping the IP-core headers for AF_XDP.
class Reflector {
 public:
  Reflector(const hwfake::VethPair& veth, Reflect mode) : mode_(mode) {
    fd_ = veth.openPeerSocket();
    if (fd_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~Reflector() {
    // Join before close: run() would otherwise still read from a closed descriptor, whose number
    // may by then belong to another socket.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  void run() {
    uint8_t in[4096];
    uint8_t out[4096];
    while (!stop_.load()) {
      // Polling without blocking keeps the wake-up time of a sleeping thread out of the round trip
      // and lets the loop see stop_ without a frame arriving. It keeps one core busy.
      ssize_t got = recv(fd_, in, sizeof in, MSG_DONTWAIT);
      if (got <= 0) continue;
      if (mode_ == Reflect::AsIs) {
        // Bytes 12 and 13 of an Ethernet header hold the EtherType, 0x88A4 for EtherCAT. Other
        // traffic on the veth pair is dropped.
        if (got >= 14 && in[12] == 0x88 && in[13] == 0xA4) send(fd_, in, static_cast<size_t>(got), 0);
      } else if (got >= 30 && in[28] == 0x88 && in[29] == 0xA4) {
        // Here 16 bytes stand before the Ethernet header, which puts the EtherType at 28. The
        // answer gets a new 16-byte header, zero except for a length of frame + 4 in its first two
        // bytes, and 4 zero bytes at the end. A 64-byte frame arrives as 80 bytes and goes back as
        // 84, with length 68.
        size_t frame = static_cast<size_t>(got) - 16;
        std::memset(out, 0, 16);
        uint16_t length = static_cast<uint16_t>(frame + 4);
        std::memcpy(out, &length, 2);
        std::memcpy(out + 16, in + 16, frame);
        std::memset(out + 16 + frame, 0, 4);
        send(fd_, out, 16 + frame + 4, 0);
      }
    }
  }
  Reflect mode_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::map<std::string, std::vector<double>> g_samples;  // ns per round trip
std::map<std::string, long> g_frameAllocations;
std::map<std::string, long> g_lost;
std::map<std::string, long> g_refused;  // sends the socket or the layer refused

// The longest wait for one answer; a frame not back by then is lost, and
// the case ends there.
constexpr auto kAnswerLimit = std::chrono::milliseconds(100);

void record(const std::string& name, std::vector<double>& samples, long allocations) {
  // Appends, because the library may call a benchmark function several times while it looks for an
  // iteration count; the runs of a case end up in one set of samples.
  auto& all = g_samples[name];
  all.insert(all.end(), samples.begin(), samples.end());
  g_frameAllocations[name] += allocations;
}

std::unique_ptr<hwfake::VethPair> g_veth;
std::unique_ptr<hwfake::FakeTree> g_tree;

int rawSocket(const std::string& interface) {
  int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  // Binding to the index limits the socket to this interface, both for what it receives and for
  // where send() goes.
  address.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
  Reflector reflector(*g_veth, Reflect::AsIs);
  int fd = rawSocket(g_veth->hostName());
  std::vector<uint8_t> frame = linktest::etherCatFrame(static_cast<size_t>(state.range(0)), kBroadcast);
  uint8_t in[4096];
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (send(fd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
      ++g_refused["raw/" + std::to_string(state.range(0))];
      state.SkipWithError("send refused");
      break;
    }
    const auto until = t0 + kAnswerLimit;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < until) {
      ssize_t got = recv(fd, in, sizeof in, MSG_DONTWAIT);
      answered = got >= 14 && in[12] == 0x88 && in[13] == 0xA4;
    }
    auto t1 = std::chrono::steady_clock::now();
    // The frames of a case are identical, so a late answer could pass for that of the next frame;
    // ending the case rules that out. Samples taken before are still recorded.
    if (!answered) {
      ++g_lost["raw/" + std::to_string(state.range(0))];
      state.SkipWithError("no answer within 100 ms");
      break;
    }
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    samples.push_back(ns);
    state.SetIterationTime(ns * 1e-9);
  }
  close(fd);
  record("raw/" + std::to_string(state.range(0)), samples, 0);
}

void BM_SocketApiRoundTrip(benchmark::State& state) {
  Reflector reflector(*g_veth, Reflect::AsIs);
  linktest::LinkLibrary lib("SocketApi");
  lib.registerLayer();
  rEMLL_LINK_PARAMS_SOCKET_API params = linktest::socketParams(g_veth->hostName());
  void* instance = nullptr;
  if (lib.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &instance) != EC_E_NOERROR) {
    state.SkipWithError("socket layer open failed");
    return;
  }
  std::vector<uint8_t> bytes = linktest::etherCatFrame(static_cast<size_t>(state.range(0)), kBroadcast);
  std::vector<double> samples;
  // Room for 1048576 samples is taken before counting starts, so up to that number push_back adds
  // no allocation of its own to the frame path.
  samples.reserve(1 << 20);
  const rEMLL_LINK_DRV_DESC& d = lib.desc();
  g_allocations = 0;
  g_counting = true;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // The layer supplies the send buffer and takes it back with the send, so each round asks for a
    // new one. The copy into it is part of the timed path, while the raw case sends straight from
    // its own vector.
    EC_T_LINK_FRAMEDESC frame{};
    if (d.pfEcLinkAllocSendFrame(instance, &frame, static_cast<EC_T_DWORD>(bytes.size())) != EC_E_NOERROR ||
        frame.pbyFrame == nullptr) {
      ++g_refused["socketapi/" + std::to_string(state.range(0))];
      state.SkipWithError("no send frame");
      break;
    }
    std::memcpy(frame.pbyFrame, bytes.data(), bytes.size());
    if (d.pfEcLinkSendAndFreeFrame(instance, &frame) != EC_E_NOERROR) {
      ++g_refused["socketapi/" + std::to_string(state.range(0))];
      state.SkipWithError("send refused");
      break;
    }
    EC_T_LINK_FRAMEDESC received{};
    const auto until = t0 + kAnswerLimit;
    bool answered = false;
    // Receive is tried before the clock is checked, so it runs at least once and an answer already
    // waiting is taken even past the limit.
    while (!(answered = d.pfEcLinkRecvFrame(instance, &received) == EC_E_NOERROR) &&
           std::chrono::steady_clock::now() < until) {
    }
    if (answered) d.pfEcLinkFreeRecvFrame(instance, &received);
    auto t1 = std::chrono::steady_clock::now();
    if (!answered) {
      ++g_lost["socketapi/" + std::to_string(state.range(0))];
      state.SkipWithError("no answer within 100 ms");
      break;
    }
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    samples.push_back(ns);
    state.SetIterationTime(ns * 1e-9);
  }
  // Off before the close and record(), whose allocations are not part of the frame path.
  g_counting = false;
  long allocations = g_allocations.load() - static_cast<long>(0);
  d.pfEcLinkClose(instance);
  record("socketapi/" + std::to_string(state.range(0)), samples, allocations);
}

void BM_XdpCopyModeRoundTrip(benchmark::State& state) {
  Reflector reflector(*g_veth, Reflect::IpCoreHeaders);
  linktest::LinkLibrary lib("IpCoreXdp");
  // The layer is pointed at the fake tree and the simulated driver before it is registered and
  // opened. SKB mode runs XDP in the kernel's generic path, which needs no driver support, and
  // XDP_COPY asks for copying instead of zero copy.
  lib.setPlatformRoot(g_tree->root());
  lib.setDevIoctl(&hwfake::IpCoreDriverSim::ioctlFunction);
  lib.setXdpFlags(XDP_FLAGS_SKB_MODE, XDP_COPY | XDP_USE_NEED_WAKEUP);
  lib.registerLayer();
  rEMLL_LINK_PARAMS_ECM_IP_CORE params =
      linktest::ipCoreParams("IpCoreXdp", "/sys/class/net/" + g_veth->hostName());
  void* instance = nullptr;
  if (lib.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &instance) != EC_E_NOERROR) {
    state.SkipWithError("AF_XDP open refused");
    return;
  }
  std::vector<uint8_t> bytes = linktest::etherCatFrame(static_cast<size_t>(state.range(0)), kBroadcast);
  std::vector<double> samples;
  samples.reserve(1 << 20);
  const rEMLL_LINK_DRV_DESC& d = lib.desc();
  g_allocations = 0;
  g_counting = true;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    EC_T_LINK_FRAMEDESC frame{};
    if (d.pfEcLinkAllocSendFrame(instance, &frame, static_cast<EC_T_DWORD>(bytes.size())) != EC_E_NOERROR ||
        frame.pbyFrame == nullptr) {
      ++g_refused["xdp/" + std::to_string(state.range(0))];
      state.SkipWithError("no send frame");
      break;
    }
    std::memcpy(frame.pbyFrame, bytes.data(), bytes.size());
    if (d.pfEcLinkSendAndFreeFrame(instance, &frame) != EC_E_NOERROR) {
      ++g_refused["xdp/" + std::to_string(state.range(0))];
      state.SkipWithError("send refused");
      break;
    }
    EC_T_LINK_FRAMEDESC received{};
    const auto until = t0 + kAnswerLimit;
    bool answered = false;
    while (!(answered = d.pfEcLinkRecvFrame(instance, &received) == EC_E_NOERROR) &&
           std::chrono::steady_clock::now() < until) {
    }
    if (answered) d.pfEcLinkFreeRecvFrame(instance, &received);
    auto t1 = std::chrono::steady_clock::now();
    if (!answered) {
      ++g_lost["xdp/" + std::to_string(state.range(0))];
      state.SkipWithError("no answer within 100 ms");
      break;
    }
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    samples.push_back(ns);
    state.SetIterationTime(ns * 1e-9);
  }
  g_counting = false;
  long allocations = g_allocations.load();
  d.pfEcLinkClose(instance);
  record("xdp/" + std::to_string(state.range(0)), samples, allocations);
}

// With manual time, what is passed to SetIterationTime counts towards the 0.5 s. The sizes 64 and
// 1500 become part of the result keys, and report() looks for exactly these two.
BENCHMARK(BM_RawSocketRoundTrip)->Arg(64)->Arg(1500)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_SocketApiRoundTrip)->Arg(64)->Arg(1500)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_XdpCopyModeRoundTrip)->Arg(64)->Arg(1500)->UseManualTime()->MinTime(0.5);

struct Summary {
  double min = 0, median = 0, p99 = 0;
};

// Takes a copy, as it sorts. Without samples the three figures stay 0, which report() reads as no
// result. With 200 samples the median is index 100 and p99 index 198.
Summary summarise(std::vector<double> samples) {
  Summary s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.min = samples.front();
  s.median = samples[samples.size() / 2];
  s.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  return s;
}

void report() {
  std::printf("\nframe round trips over veth (ns)      min     median        p99\n");
  for (const auto& [name, samples] : g_samples) {
    Summary s = summarise(samples);
    std::printf("%-32s %10.0f %10.0f %10.0f   allocations in frame path: %ld\n", name.c_str(), s.min, s.median, s.p99,
                g_frameAllocations[name]);
  }
  for (const char* size : {"64", "1500"}) {
    // operator[] adds an empty entry for a case that did not run, for instance under a filter; its
    // median of 0 then skips the comparison.
    Summary raw = summarise(g_samples[std::string("raw/") + size]);
    if (raw.median <= 0) continue;
    for (const char* layer : {"socketapi", "xdp"}) {
      std::string name = std::string(layer) + "/" + size;
      Summary s = summarise(g_samples[name]);
      if (s.median <= 0) continue;
      // 30000 ns against 25000 ns gives 1.20 and still meets the goal. The test uses the unrounded
      // value, so 1.204 prints as 1.20 and misses.
      double ratio = s.median / raw.median;
      std::printf("%-16s median ratio to raw socket: %.2f (min %.2f, p99 %.2f)", name.c_str(), ratio, s.min / raw.min,
                  s.p99 / raw.p99);
      if (std::string(layer) == "socketapi") {
        // A case that ended on a lost or refused frame, or whose floor did,
        // is not the run described.
        const std::string floor = std::string("raw/") + size;
        // count() asks without adding an entry; operator[] would create one, and the loops below
        // print each entry of g_lost and g_refused as MISSED.
        const bool whole = g_lost.count(name) == 0 && g_lost.count(floor) == 0 && g_refused.count(name) == 0 &&
                           g_refused.count(floor) == 0;
        std::printf("%s", !whole         ? "  GOAL MISSED: a case ended early"
                          : ratio <= 1.2 ? "  goal 1.2 met"
                                         : "  GOAL MISSED: above 1.2 times the raw socket");
      }
      std::printf("\n");
    }
  }
  for (const auto& [name, lost] : g_lost) {
    std::printf("MISSED: %s lost a frame (no answer within %lld ms); the case ended there\n", name.c_str(),
                static_cast<long long>(kAnswerLimit.count()));
  }
  for (const auto& [name, refused] : g_refused) {
    std::printf("MISSED: %s had a send refused; the case ended there\n", name.c_str());
  }
  for (const auto& [name, allocations] : g_frameAllocations) {
    // rfind at position 0 tests for the prefix. The raw case is left out because it records a
    // fixed 0 and does no counting.
    if (name.rfind("raw/", 0) != 0 && allocations != 0) {
      std::printf("GOAL MISSED: %s allocated %ld times in the frame path\n", name.c_str(), allocations);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!hwfake::canCreateNetworkNamespaces(&why)) {
    std::printf("link-layer benchmarks skipped: %s\n", why.c_str());
    return 0;
  }
  g_veth = std::make_unique<hwfake::VethPair>("bn");
  if (!g_veth->ok()) {
    std::printf("link-layer benchmarks skipped: %s\n", g_veth->error().c_str());
    return 0;
  }
  bench::NetnsGuard::arm(g_veth->namespaceName());
  // A 1500-byte frame comes back with 20 bytes more, 1520 in all; without the 14-byte Ethernet
  // header, 1506 count against the MTU, more than the usual 1500. Both ends need the larger value.
  g_veth->runInNamespace("ip link set " + g_veth->peerName() + " mtu 1600");
  hwfake::runQuiet("ip link set " + g_veth->hostName() + " mtu 1600");
  g_tree = std::make_unique<hwfake::FakeTree>();
  // The fake device gets the real address of the host end. Tree and simulated driver are both
  // filled before the benchmarks, since the AF_XDP case opens against them.
  std::ifstream address("/sys/class/net/" + g_veth->hostName() + "/address");
  std::string mac;
  address >> mac;
  hwfake::addNetDevice(*g_tree, g_veth->hostName(), "platform:ordix-ecm", mac, g_veth->hostName());
  hwfake::IpCoreDriverSim::instance().add(g_veth->hostName(), hwfake::SimIpCore{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  g_veth.reset();
  bench::NetnsGuard::disarm();
  return 0;
}
