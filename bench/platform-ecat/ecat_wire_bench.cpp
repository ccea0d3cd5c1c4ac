// One bus cycle over a wire: the stack with 16 CiA 402 drives in CSP,
// answered by ecat_segment_sim in a network namespace through the socket
// link layer on a veth pair, next to a raw packet socket sending the same
// frame bytes over the same pair and receiving the segment's answer to that
// frame (queued frames dropped before each send, untimed), in the same run.
// Both wait for the answer by polling without sleeping. Then a run driven
// at a 250 us period with clock_nanosleep; overruns and late answers are
// printed as missed, next to the same wake-ups of a bare timer.
// Without the right to create namespaces it says so and ends.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../common/netns_guard.h"
#include "ecat_frame.h"
#include "ecat_segment/segment.h"
#include "ecatlink/link_contract.h"
#include "hwfake/netns.h"
#include "masterstack/ecm_api.h"
#include "testing/build_path.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kEtherCat = 0x88A4;

struct Images {
  std::vector<uint8_t> out, in;
  static ECM_UINT32 outReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Images*>(c)->out.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 inReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Images*>(c)->in.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 rel(void*, ECM_UINT32, ECM_UINT32) { return ECM_S_OK; }
};

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Wire {
  std::unique_ptr<hwfake::VethPair> veth;
  std::filesystem::path dir;
  pid_t pid = -1;
  Images images;
  int raw = -1;  // on the host end: captures the stack's frame, then plays it
  std::vector<uint8_t> frame;
  bool created = false;
  bool ok = false;
  std::string why;

  Wire() {
    if (!hwfake::canCreateNetworkNamespaces(&why)) return;
    if (dlopen(testing_support::buildPath(SOCKET_LAYER), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      why = dlerror();
      return;
    }
    veth = std::make_unique<hwfake::VethPair>("eb");
    if (!veth->ok()) {
      why = veth->error();
      return;
    }
    bench::NetnsGuard::arm(veth->namespaceName());
    dir = std::filesystem::temp_directory_path() / ("ecat_wire_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ostringstream json;
    json << "{\"cycleTimeUs\":250,\"slaves\":[";
    for (int i = 0; i < 16; ++i) json << (i ? "," : "") << "{\"vendorId\":1638,\"productCode\":1026,\"model\":\"cia402\"}";
    json << "]}";
    ecat_segment::SegmentDescription desc;
    if (!ecat_segment::parseDescription(json.str(), desc, why)) return;
    std::ofstream(dir / "segment.json") << json.str();
    const std::string eni = (dir / "ethercat.xml").string();
    std::ofstream(eni) << ecat_segment::generateEni(desc);
    if (!startSegment((dir / "segment.json").string())) return;
    rECM_MASTER_INIT_PARAMS_TYPE02 init{};
    init.u32Type = 2;
    rEMLL_LINK_PARAMS_SOCKET_API link{};
    link.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
    link.linkParms.dwSize = sizeof link;
    std::strcpy(link.linkParms.szDriverIdent, "SocketApi");
    std::strncpy(link.szAdapterName, veth->hostName().c_str(), sizeof link.szAdapterName - 1);
    if (u32ECM_CreateMaster(0, &init, sizeof init, &link, sizeof link) != ECM_S_OK) {
      why = "master not created";
      return;
    }
    created = true;
    uECM_MASTER_CONFIG_PARAMS c{};
    c.rType03.u32Type = 3;
    c.rType03.u32CycleTimeUs = 250;
    c.rType03.rTimeouts.u32MasterStateChangeTimeoutMs = 10000;
    c.rType03.rTimeouts.u32MailboxCommandTimeoutMs = 2000;
    if (u32ECM_Configure(0, &c, eni.c_str(), static_cast<uint32_t>(eni.size() + 1)) != ECM_S_OK) {
      why = "configuration refused";
      return;
    }
    ECM_UINT32 o = 0, i = 0;
    u32ECM_GetProcessDataSize(0, &o, &i);
    images.out.assign(o, 0);
    images.in.assign(i, 0);
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{o, i, &Images::outReq, &Images::rel, &Images::outReq,
                                              &Images::rel, &Images::inReq, &Images::rel};
    u32ECM_RegisterProcessDataMemoryProviderEx1(0, &images, &rec);
    if (!reachOp()) {
      why = "the bus did not reach OP";
      return;
    }
    for (size_t d = 0; d < 16; ++d) {  // CSP, operation enabled
      ecat::wr16(&images.out[11 * d], 0x000F);
      images.out[11 * d + 10] = 8;
    }
    ok = openRaw() && captureFrame();
    if (!ok && why.empty()) why = "no cyclic frame captured";
  }
  ~Wire() {
    if (raw >= 0) close(raw);
    if (created) u32ECM_DeleteMaster(0);
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    veth.reset();
    bench::NetnsGuard::disarm();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  bool startSegment(const std::string& file) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 2);
      close(out[0]);
      close(out[1]);
      execlp("ip", "ip", "netns", "exec", veth->namespaceName().c_str(), testing_support::buildPath(ECAT_SEGMENT_SIM), "--ifname",
             veth->peerName().c_str(), "--segment", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) bench::NetnsGuard::setChild(pid);
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char ch;
    while (line.find('\n') == std::string::npos && line.size() < 4096 && poll(&p, 1, 5000) > 0 &&
           read(out[0], &ch, 1) == 1)
      line += ch;
    close(out[0]);
    if (line.find("slaves on") == std::string::npos) {
      why = "segment process did not start: " + line;
      return false;
    }
    return true;
  }
  static void adminCycle() {
    u32ECM_ProcessAllRxFrames(0, nullptr);
    u32ECM_SendAllCyclicFrames(0, nullptr);
    u32ECM_SendAllAcyclicFrames(0, nullptr);
    u32ECM_ProcessAdministration(0, nullptr);
    usleep(1000);
  }
  static bool reachOp() {
    u32ECM_SetMasterState(0, eECM_State_OP, 0);
    for (int i = 0; i < 6000; ++i) {
      eECM_State s;
      u32ECM_GetMasterState(0, &s);
      if (s == eECM_State_OP) return true;
      ECM_UINT32 status = 0;
      u32ECM_GetMasterStatus(0, &status);
      if (status & ECM_STATUS_STATE_ERROR) u32ECM_SetMasterState(0, eECM_State_OP, 0);
      adminCycle();
    }
    return false;
  }
  bool openRaw() {
    // All protocols: only those sockets see the frames other sockets send.
    raw = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (raw < 0) return false;
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(ETH_P_ALL);
    a.sll_ifindex = static_cast<int>(if_nametoindex(veth->hostName().c_str()));
    return bind(raw, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // The next EtherCAT frame on the host end in the given direction.
  // With `match`, only the answer to that frame: same size, same first
  // datagram command and index. Polls without sleeping, as the stack's
  // cycle polls its receive, so both sides wait the same way.
  bool receive(bool outgoing, std::vector<uint8_t>& into, int timeoutMs, const std::vector<uint8_t>* match = nullptr) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[1600];
    while (Clock::now() < until) {
      sockaddr_ll from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(raw, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      if ((from.sll_pkttype == PACKET_OUTGOING) != outgoing) continue;
      if (n < 14 || buffer[12] != (kEtherCat >> 8) || buffer[13] != (kEtherCat & 0xFF)) continue;
      if (match != nullptr && !answers(*match, buffer, static_cast<size_t>(n))) continue;
      into.assign(buffer, buffer + n);
      return true;
    }
    return false;
  }
  bool captureFrame() {
    drain();
    u32ECM_SendAllCyclicFrames(0, nullptr);
    const bool got = receive(true, frame, 100);
    finishCycle();
    drain();
    return got;
  }
  void drain() {
    uint8_t buffer[1600];
    for (int i = 0; i < 10000 && recv(raw, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
    }
  }
  // Rx of the stack until every cyclic answer is in; false after 10 ms.
  static bool finishCycle() {
    const auto until = Clock::now() + std::chrono::milliseconds(10);
    while (Clock::now() < until) {
      ECM_BOOL all = 0;
      u32ECM_ProcessAllRxFrames(0, &all);
      if (all) return true;
    }
    return false;
  }
  int32_t target = 0;
  bool stackCycle() {
    target += 10;
    for (size_t d = 0; d < 16; ++d) ecat::wr32(&images.out[11 * d + 2], static_cast<uint32_t>(target));
    u32ECM_SendAllCyclicFrames(0, nullptr);
    return finishCycle();
  }
  static bool answers(const std::vector<uint8_t>& sent, const uint8_t* got, size_t n) {
    constexpr size_t kFirstDatagram = 16;  // Ethernet header, EtherCAT header
    return n == sent.size() && n >= kFirstDatagram + 2 && got[kFirstDatagram] == sent[kFirstDatagram] &&
           got[kFirstDatagram + 1] == sent[kFirstDatagram + 1];
  }
  // Answers already queued (the stack's, or a late one) are dropped before
  // the send, outside the timed part, so the round trip is this frame's own.
  bool rawRoundTrip(double* elapsedUs = nullptr) {
    drain();
    const auto t0 = Clock::now();
    if (send(raw, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
      if (elapsedUs != nullptr) *elapsedUs = us(Clock::now() - t0);
      return false;
    }
    std::vector<uint8_t> answer;
    answer.reserve(1600);
    const bool got = receive(false, answer, 10, &frame);
    if (elapsedUs != nullptr) *elapsedUs = us(Clock::now() - t0);
    return got;
  }
};

Wire& wire() {
  static Wire w;
  return w;
}

void BM_StackCycleOverVeth16Drives(benchmark::State& state) {
  Wire& w = wire();
  for (auto _ : state) {
    if (!w.stackCycle()) {
      state.SkipWithError("a cyclic answer did not come");
      break;
    }
  }
}
BENCHMARK(BM_StackCycleOverVeth16Drives)->UseRealTime();

void BM_RawRoundTripOverVeth(benchmark::State& state) {
  Wire& w = wire();
  for (auto _ : state) {
    double elapsed = 0;
    if (!w.rawRoundTrip(&elapsed)) {
      state.SkipWithError("no answer to the raw frame");
      break;
    }
    state.SetIterationTime(elapsed / 1e6);
  }
  w.drain();
  u32ECM_ProcessAllRxFrames(0, nullptr);  // the stack's socket saw the answers too: dropped
}
BENCHMARK(BM_RawRoundTripOverVeth)->UseManualTime();

struct Summary {
  double min, median, p99;
};
Summary summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void compare(Wire& w) {
  std::vector<double> stack, raw;
  int lost = 0, rawLost = 0;
  for (int i = 0; i < 3000; ++i) {  // interleaved: both see the same load
    auto t0 = Clock::now();
    if (!w.stackCycle()) ++lost;
    stack.push_back(us(Clock::now() - t0));
    double elapsed = 0;
    if (!w.rawRoundTrip(&elapsed)) ++rawLost;
    raw.push_back(elapsed);
    u32ECM_ProcessAllRxFrames(0, nullptr);
  }
  w.drain();
  const Summary s = summary(stack), r = summary(raw);
  std::printf("stack cycle over veth  min %.1f us median %.1f us p99 %.1f us\n", s.min, s.median, s.p99);
  std::printf("raw round trip         min %.1f us median %.1f us p99 %.1f us\n", r.min, r.median, r.p99);
  const double ratio = s.median / std::max(r.median, 0.1);
  // An exchange without its answer timed the time-out, not a round trip.
  std::printf("ratio (median) %.2f, goal 1.50: %s; exchanges without an answer: stack %d, raw %d\n", ratio,
              lost == 0 && rawLost == 0 && ratio <= 1.5 ? "met" : "MISSED", lost, rawLost);
  if (lost + rawLost > 0) std::printf("  missed: %d exchanges got no answer\n", lost + rawLost);
}

// Cycles started every 250 us (absolute wake times): the rx of the previous
// answer and the send of the next frame. Counted: cycles whose work ended
// more than 250 us after their wake time, and answers not in by the next one.
// Without the stack the same loop is the floor: the timer's own lateness.
struct Periodic {
  Summary late{};
  long over = 0, missing = 0;
};
Periodic runPeriodic(long cycles, bool withStack) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  Periodic p;
  std::vector<double> work;
  work.reserve(static_cast<size_t>(cycles));
  for (long i = 0; i < cycles; ++i) {
    next.tv_nsec += 250000;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    if (withStack) {
      ECM_BOOL all = 0;
      u32ECM_ProcessAllRxFrames(0, &all);
      if (!all && i > 0) ++p.missing;
      u32ECM_SendAllCyclicFrames(0, nullptr);
    }
    timespec done{};
    clock_gettime(CLOCK_MONOTONIC, &done);
    const double late = (done.tv_sec - next.tv_sec) * 1e6 + (done.tv_nsec - next.tv_nsec) / 1e3;
    work.push_back(late);
    if (late > 250.0) ++p.over;
  }
  p.late = summary(work);
  return p;
}

void periodic(long cycles) {
  const Periodic floor = runPeriodic(cycles, false);
  const Periodic p = runPeriodic(cycles, true);
  const Summary& s = p.late;
  std::printf("%ld wake-ups at 250 us, bare timer (floor): end after wake min %.1f median %.1f p99 %.1f us, "
              "over 250 us: %ld\n",
              cycles, floor.late.min, floor.late.median, floor.late.p99, floor.over);
  std::printf("%ld cycles at 250 us: end of work after wake min %.1f median %.1f p99 %.1f us; ratio to the floor "
              "(median) %.2f, (p99) %.2f\n",
              cycles, s.min, s.median, s.p99, s.median / std::max(floor.late.median, 0.1),
              s.p99 / std::max(floor.late.p99, 0.1));
  const long over = p.over, missing = p.missing;
  const double share = 100.0 * static_cast<double>(over) / static_cast<double>(cycles);
  std::printf("cycles over 250 us: %ld (%.3f %%), answers not in by the next cycle: %ld (%.3f %%); goal 0: %s\n",
              over, share, missing, 100.0 * static_cast<double>(missing) / static_cast<double>(cycles),
              over == 0 && missing == 0 ? "met" : "MISSED");
  if (over > 0) std::printf("  missed: %ld cycles overran their 250 us\n", over);
  if (missing > 0) std::printf("  missed: %ld answers came late (not in by the next cycle)\n", missing);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Wire& w = wire();
  if (!w.ok) {
    std::printf("ecat wire benchmark skipped: %s\n", w.why.c_str());
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  compare(w);
  const char* n = std::getenv("ECAT_WIRE_CYCLES");  // shorter runs by hand
  periodic(n != nullptr ? std::max(1L, std::atol(n)) : 100000L);
  benchmark::Shutdown();
  return 0;
}
