// The simulated machine with its segment as a process of its own, as
// `make run` starts it where it may: ecat_segment_sim in a network
// namespace on one end of a veth pair, the host's EtherCAT instance on the
// other. Measures the host's start to "ready" and to both axes in
// STANDSTILL, 30 s of the cycle's process-data frames as they leave on the
// wire (gaps: minimum, median, maximum next to the 2 ms cycle; answers
// counted) and the stop on SIGTERM. Without the right to make namespaces it
// says so and ends.
#include <benchmark/benchmark.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "ecat_frame.h"
#include "hwfake/netns.h"
#include "machine_fixture.h"
#include "testing/build_path.h"

namespace {

using machine_test::Clock;
using machine_test::Machine;

constexpr uint16_t kEtherCat = 0x88A4;

pid_t startSegment(const hwfake::VethPair& veth, std::string& why) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execlp("ip", "ip", "netns", "exec", veth.namespaceName().c_str(), testing_support::buildPath(ECAT_SEGMENT_SIM), "--ifname",
           veth.peerName().c_str(), "--segment", testing_support::buildPath(MACHINE_DIR "/segment.json"), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  char ch;
  while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 && read(out[0], &ch, 1) == 1) line += ch;
  close(out[0]);
  if (line.find("slaves on") == std::string::npos) why = "segment process did not start: " + line;
  return pid;
}

// Process-data frames on the host end: the master's leave (outgoing), the
// segment's answers come back.
struct Capture {
  std::vector<int64_t> sent;
  size_t answered = 0;
};

Capture capture(const std::string& ifname, std::chrono::seconds span) {
  Capture c;
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (fd < 0) return c;
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = static_cast<int>(if_nametoindex(ifname.c_str()));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return c;
  }
  std::vector<uint8_t> frame(2048);
  const auto end = Clock::now() + span;
  constexpr size_t kCommand = ecat::kEthHeader + ecat::kEcatHeader;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    sockaddr_ll from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= static_cast<ssize_t>(kCommand)) continue;
    if (((frame[12] << 8) | frame[13]) != kEtherCat) continue;
    if (frame[kCommand] < 10 || frame[kCommand] > 12) continue;  // LRD, LWR, LRW
    if (from.sll_pkttype == PACKET_OUTGOING) {
      c.sent.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    } else {
      ++c.answered;
    }
  }
  close(fd);
  return c;
}

void BM_MachineOnTheVethSegment(benchmark::State& state) {
  std::string why;
  if (!hwfake::canCreateNetworkNamespaces(&why)) {
    state.SkipWithError(("no network namespaces: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    hwfake::VethPair veth("mb");
    if (!veth.ok()) {
      state.SkipWithError(veth.error().c_str());
      return;
    }
    const pid_t segment = startSegment(veth, why);
    Machine machine;
    bool ok = why.empty() && machine.prepare();
    if (ok) {
      // The instance on the veth end instead of the segment in the host.
      const std::string ini = machine.active() + "/comm.ethercat.master/config/instances.ini";
      std::ifstream in(ini);
      std::stringstream text;
      text << in.rdbuf();
      std::ofstream(ini) << std::regex_replace(text.str(), std::regex("Port=lo"), "Port=" + veth.hostName());
    }
    double readyMs = 0;
    ok = ok && machine.start(&readyMs) && machine.connect();
    const auto started = Clock::now();
    bool standstill = ok;
    for (const char* axis : {"X1", "X2"}) {
      const std::string a = axis;
      standstill = standstill && machine_test::eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, 30000) &&
                   machine_test::eventually([&] { return machine.create("motion/axs/" + a + "/cmd/power", "true").ok(); }, 10000) &&
                   machine_test::eventually([&] { return machine.text("motion/axs/" + a + "/state/opstate/plcopen") == "STANDSTILL"; }, 10000);
    }
    if (!standstill) {
      state.SkipWithError(("the machine did not come up: " + why + machine.output().substr(0, 2000)).c_str());
      if (segment > 0) kill(segment, SIGTERM);
      if (segment > 0) waitpid(segment, nullptr, 0);
      return;
    }
    const double standstillMs = readyMs + machine_test::msSince(started);
    const Capture c = capture(veth.hostName(), std::chrono::seconds(30));
    double stopMs = 0;
    machine.stop(&stopMs);
    if (segment > 0) {
      kill(segment, SIGTERM);
      waitpid(segment, nullptr, 0);
    }
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < c.sent.size(); ++i) gaps.push_back(c.sent[i] - c.sent[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    state.counters["ready_ms"] = readyMs;
    state.counters["standstill_ms"] = standstillMs;
    state.counters["stop_ms"] = stopMs;
    state.counters["frames"] = static_cast<double>(c.sent.size());
    state.counters["answered"] = static_cast<double>(c.answered);
    state.counters["cycle_us"] = 2000;
    if (!gaps.empty()) {
      std::printf("veth segment, 30 s: %zu process-data frames sent, %zu answered; gaps min %.1f us, median %.1f us, "
                  "max %.1f us (cycle 2000 us); start to \"ready\" %.0f ms, to both axes in STANDSTILL %.0f ms, "
                  "stop %.0f ms\n",
                  c.sent.size(), c.answered, gaps.front() / 1000.0, gaps[gaps.size() / 2] / 1000.0, gaps.back() / 1000.0,
                  readyMs, standstillMs, stopMs);
      state.counters["gap_min_us"] = gaps.front() / 1000.0;
      state.counters["gap_median_us"] = gaps[gaps.size() / 2] / 1000.0;
      state.counters["gap_max_us"] = gaps.back() / 1000.0;
    }
  }
}
BENCHMARK(BM_MachineOnTheVethSegment)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
