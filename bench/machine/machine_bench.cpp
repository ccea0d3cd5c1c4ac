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

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <map>
#include <thread>
#include <fstream>
#include <regex>
#include <sstream>

#include "ecat_frame.h"
#include "ecat_segment/segment.h"
#include "hwfake/netns.h"
#include "machine_fixture.h"
#include "testing/build_path.h"

namespace {

using machine_test::Clock;
using machine_test::Machine;

constexpr uint16_t kEtherCat = 0x88A4;

// Starts the simulator in the namespace and waits for its first line on stderr. A line without
// "slaves on", or none at all, fills why. The pid is returned even then, so the caller has to end
// and reap that process in every case.
pid_t startSegment(const hwfake::VethPair& veth, std::string& why,
                   const std::string& segmentFile = testing_support::buildPath(MACHINE_DIR "/segment.json")) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's stderr becomes the pipe's write end. Both original descriptors are closed after
    // that, so descriptor 2 is the one copy the child keeps.
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execlp("ip", "ip", "netns", "exec", veth.namespaceName().c_str(), testing_support::buildPath(ECAT_SEGMENT_SIM), "--ifname",
           veth.peerName().c_str(), "--segment", segmentFile.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit leaves without running the parent's exit handlers or
    // flushing its copied stdio buffers a second time.
    _exit(127);
  }
  // The parent has to give up its write end: with it open, read would never see the end of the
  // stream when the child dies before printing a line.
  close(out[1]);
  std::string line;
  // One byte is read at a time until the newline. The 5000 ms limit applies to each wait, not to
  // the whole line.
  pollfd p{out[0], POLLIN, 0};
  char ch;
  while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 && read(out[0], &ch, 1) == 1) line += ch;
  close(out[0]);
  if (line.find("slaves on") == std::string::npos) why = "segment process did not start: " + line;
  return pid;
}

// Process-data frames on the host end: the master's leave (outgoing), the
// segment's answers come back. Each frame carries the kernel's time stamp of
// its passage, so a late wake-up of this reader shifts no gap.
struct Capture {
  // Kernel time stamps in ns of the outgoing frames, in the order they were received. For answers
  // there is only the count.
  std::vector<int64_t> sent;
  size_t answered = 0;
};

// Reads every frame on the interface for the given span and sorts out the process data itself. If
// the socket can't be opened, bound or set up for time stamps, the result is empty, which callers
// see as zero frames.
Capture capture(const std::string& ifname, std::chrono::seconds span) {
  Capture c;
  // ETH_P_ALL is needed for the outgoing side: a packet socket bound to a single protocol is not
  // handed the frames this host sends.
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (fd < 0) return c;
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = static_cast<int>(if_nametoindex(ifname.c_str()));
  const int on = 1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    close(fd);
    return c;
  }
  std::vector<uint8_t> frame(2048);
  const auto end = Clock::now() + span;
  // Offset of the first datagram's command byte, right behind the Ethernet and EtherCAT headers.
  constexpr size_t kCommand = ecat::kEthHeader + ecat::kEcatHeader;
  while (Clock::now() < end) {
    // The 100 ms limit lets the loop look at the end time again when the wire is silent, so the
    // capture can overrun its span by about that much.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    // recvmsg writes the actual lengths back into the message header, so address, control buffer
    // and header are set up anew for each frame.
    sockaddr_ll from{};
    iovec io{frame.data(), frame.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &message, 0);
    // Requires at least one byte behind the headers, so that the reads of frame[12], frame[13] and
    // frame[kCommand] below stay within what was received.
    if (got <= static_cast<ssize_t>(kCommand)) continue;
    int64_t stampNs = -1;
    // The stamp comes as a control message beside the data. It is copied out with memcpy because
    // CMSG_DATA promises no alignment for a timespec. A frame without a stamp keeps -1 and is
    // dropped.
    for (cmsghdr* cm = CMSG_FIRSTHDR(&message); cm != nullptr; cm = CMSG_NXTHDR(&message, cm)) {
      if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_TIMESTAMPNS) {
        timespec t{};
        std::memcpy(&t, CMSG_DATA(cm), sizeof t);
        stampNs = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
      }
    }
    if (stampNs < 0) continue;
    // The EtherType is in network byte order: bytes 0x88 and 0xA4 give 0x88 << 8 | 0xA4 = 0x88A4.
    if (((frame[12] << 8) | frame[13]) != kEtherCat) continue;
    // Only the first datagram's command decides. A frame that starts with another command is not
    // counted.
    if (frame[kCommand] < 10 || frame[kCommand] > 12) continue;  // LRD, LWR, LRW
    if (from.sll_pkttype == PACKET_OUTGOING) {
      c.sent.push_back(stampNs);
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
    // The segment runs before the host starts, so the master finds its slaves from its first frame
    // on.
    const pid_t segment = startSegment(veth, why);
    Machine machine;
    bool ok = why.empty() && machine.prepare();
    if (ok) {
      // The instance on the veth end instead of the segment in the host.
      const std::string ini = machine.active() + "/comm.ethercat.master/config/instances.ini";
      // The whole text is in memory before the ofstream below opens the same path, because opening
      // it for writing empties the file.
      std::ifstream in(ini);
      std::stringstream text;
      text << in.rdbuf();
      std::ofstream(ini) << std::regex_replace(text.str(), std::regex("Port=lo"), "Port=" + veth.hostName());
    }
    double readyMs = 0;
    ok = ok && machine.start(&readyMs) && machine.connect();
    const auto started = Clock::now();
    bool standstill = ok;
    // Each condition is tied to the ones before by &&, so after the first failure nothing more is
    // waited for. The power command is created again until it is accepted.
    for (const char* axis : {"X1", "X2"}) {
      const std::string a = axis;
      standstill = standstill && machine_test::eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, 30000) &&
                   machine_test::eventually([&] { return machine.create("motion/axs/" + a + "/cmd/power", "true").ok(); }, 10000) &&
                   machine_test::eventually([&] { return machine.text("motion/axs/" + a + "/state/opstate/plcopen") == "STANDSTILL"; }, 10000);
    }
    if (!standstill) {
      state.SkipWithError(("the machine did not come up: " + why + machine.output().substr(0, 2000)).c_str());
      // A pid of -1 must not get to kill, where it means every process this one may signal.
      // waitpid keeps the ended segment from staying behind as a zombie.
      if (segment > 0) kill(segment, SIGTERM);
      if (segment > 0) waitpid(segment, nullptr, 0);
      return;
    }
    // The clock for this part began after start and connect had returned, so the time to "ready"
    // is added: 1500 ms to ready and 800 ms more to STANDSTILL give 2300 ms.
    const double standstillMs = readyMs + machine_test::msSince(started);
    const Capture c = capture(veth.hostName(), std::chrono::seconds(30));
    double stopMs = 0;
    machine.stop(&stopMs);
    if (segment > 0) {
      kill(segment, SIGTERM);
      waitpid(segment, nullptr, 0);
    }
    std::vector<int64_t> gaps;
    // n stamps give n - 1 gaps. With fewer than two frames the list stays empty, and the check
    // below keeps front() and back() from being used on it.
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
// One iteration already holds a full start, 30 s of capture and a stop. Real time is used because
// this thread mostly waits, so its CPU time would say little.
BENCHMARK(BM_MachineOnTheVethSegment)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ------------------------------------------------ 2, 16 and 64 drives moving
// The machine with n drives on its instance, the segment as a process of its
// own on the veth pair: the segment's description, the network information
// file from the project's generator (as the tests make it) and one axis and
// one axis profile per drive, made from those of the first. Once every axis
// is powered, each moves for the whole capture; the capture takes the
// frame gaps on the wire, the host's CPU and memory, and the scheduler's
// last report in it (once a second) each task's own run time. The floor of the gaps
// is a bare 2 ms timer thread of this program, measured first.

constexpr int64_t kCycleNs = 2000000;
constexpr const char* kMotionTask = "OrdixAutomation";  // the motion kernel's cyclic task
constexpr auto kMovingCapture = std::chrono::seconds(10);
// The move has to outlast the capture: 4800 mm/min is 80 mm/s, so 900 mm take 11.25 s against 10
// s. The 1.25 s left also cover issuing the moves to all axes and reading their states afterwards.
// Change target, velocity and capture time together.
constexpr double kMoveTarget = 900.0;      // mm, inside the axes' +-1000 mm
constexpr double kMoveVelocity = 4800.0;   // mm/min: 11 s for the move

// Figures of one series of gaps, all zero for an empty series. The buckets add up to gaps, and
// aboveOneAndHalf equals the last two buckets together.
struct GapStats {
  size_t gaps = 0;
  double minUs = 0, p50Us = 0, p99Us = 0, p999Us = 0, maxUs = 0;
  size_t aboveOneAndHalf = 0;
  std::vector<std::pair<double, double>> longGaps;  // (ms into the capture, us) of the first gaps above 1.5 cycles
  // Below 0.5, 0.5-0.9, 0.9-1.1, 1.1-1.5, 1.5-2 and above 2 cycles.
  std::array<size_t, 6> buckets{};
};

// Takes the gaps by value because it sorts them. The long gaps are collected first, since their
// place in the capture can be told only from the original order.
GapStats gapStats(std::vector<int64_t> gaps) {
  GapStats g;
  g.gaps = gaps.size();
  if (gaps.empty()) return g;
  int64_t sinceFirst = 0;
  for (const int64_t gap : gaps) {
    sinceFirst += gap;
    // Integer form of "above 1.5 cycles": the gap must exceed 3000000 ns, and exactly 3000000 is
    // not long. Only the first eight are kept for printing; aboveOneAndHalf counts them all.
    if (gap * 2 > kCycleNs * 3 && g.longGaps.size() < 8) g.longGaps.emplace_back(sinceFirst / 1e6, gap / 1000.0);
  }
  std::sort(gaps.begin(), gaps.end());
  // Picks a value by rank without interpolating. With 4999 gaps, q = 0.5 gives 2499.5, cut to
  // index 2499, the middle one; q = 0.999 gives index 4994, with four larger or equal values
  // behind it. The min keeps the index valid even for q = 1.
  auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, static_cast<size_t>(q * static_cast<double>(gaps.size())))] / 1000.0; };
  g.minUs = gaps.front() / 1000.0;
  g.p50Us = at(0.5);
  g.p99Us = at(0.99);
  g.p999Us = at(0.999);
  g.maxUs = gaps.back() / 1000.0;
  for (const int64_t gap : gaps) {
    const double cycles = static_cast<double>(gap) / kCycleNs;
    if (cycles > 1.5) ++g.aboveOneAndHalf;
    // The bounds 1.1, 1.5 and 2 belong to the lower bucket: a gap of 3000000 ns is 1.5 cycles,
    // goes to bucket 3 and is not counted above.
    const size_t bucket = cycles < 0.5 ? 0 : cycles < 0.9 ? 1 : cycles <= 1.1 ? 2 : cycles <= 1.5 ? 3 : cycles <= 2 ? 4 : 5;
    ++g.buckets[bucket];
  }
  return g;
}

// A cycle may send more than one process-data frame: frames closer than a
// quarter cycle to the one before belong to its cycle.
std::vector<int64_t> cycleGaps(const std::vector<int64_t>& sent) {
  // Stamp of the first frame of each cycle. Frames at 0, 100, 2000 and 2100 us leave 0 and 2000,
  // hence one gap of 2000 us instead of three uneven ones.
  std::vector<int64_t> starts;
  for (size_t i = 0; i < sent.size(); ++i) {
    // Compares with the frame directly before, not with the start of the cycle, so a chain of
    // frames at 0, 400 and 800 us is still one cycle, although 800 is above the 500 us limit.
    if (i == 0 || sent[i] - sent[i - 1] > kCycleNs / 4) starts.push_back(sent[i]);
  }
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  return gaps;
}

// One task's figures as its last parsed report line gave them. longestBefore is not in that line;
// the benchmark sets it by comparing reports.
struct TaskRun {
  std::string name;
  unsigned long long cycles = 0, overruns = 0;
  unsigned cycleUs = 0;
  double lastUs = 0, shortestUs = 0, longestUs = 0;
  bool longestBefore = false;  // the longest was there before the capture (at the boot)
};

// "scheduler: task NAME: C cycles of U us, run time last L us, shortest S
// us, longest M us, O overruns"
bool parseTask(const std::string& line, TaskRun& task) {
  // Compiled once for all calls, because every line of the host's output is tried against it. The
  // whole line must match, so other output is turned away and leaves task untouched.
  static const std::regex pattern(
      R"(^scheduler: task (.+): (\d+) cycles of (\d+) us, run time last ([0-9.]+) us, shortest ([0-9.]+) us, longest ([0-9.]+) us, (\d+) overruns$)");
  std::smatch m;
  if (!std::regex_match(line, m, pattern)) return false;
  task.name = m[1];
  task.cycles = std::stoull(m[2]);
  task.cycleUs = static_cast<unsigned>(std::stoul(m[3]));
  task.lastUs = std::stod(m[4]);
  task.shortestUs = std::stod(m[5]);
  task.longestUs = std::stod(m[6]);
  task.overruns = std::stoull(m[7]);
  return true;
}

// Result of one drive count, kept beyond the benchmark so that drivesSummary can set the runs side
// by side.
struct DrivesRun {
  size_t drives = 0;
  GapStats gaps;
  // frames counts every process-data frame sent, while gaps is built from cycle starts, so the two
  // differ by more than one when a cycle sends several frames.
  size_t frames = 0, answered = 0, moving = 0;
  double bootMs = 0, hostCpuPercent = 0, segmentCpuPercent = 0, hostRssMiB = 0, stopMs = 0;
  double kernelMaxUs = -1, kernelAvgUs = -1;  // the kernel's own measurement of its cycle
  std::vector<TaskRun> tasks;
};
// Filled by the benchmarks and read by drivesSummary afterwards. The map's order makes the tables
// run from the fewest drives to the most.
std::map<size_t, DrivesRun> g_drives;
GapStats g_floor;
std::string g_floorPolicy;

// utime + stime of a process in seconds; -1 when it cannot be read.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses and may itself hold blanks or
  // parentheses, so counting starts behind the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips ") " and so begins with field 3, the state. That is why the loop counts from 3 and finds
  // utime at 14 and stime at 15.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Both are in clock ticks: 150 + 50 ticks at 100 ticks per second are 2.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory from the VmRSS line, which is in kB: stod skips the blanks, stops before the
// unit, and 51200 becomes 50 MiB. The result is 0 when there is no such line.
double rssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// A file that can't be opened gives an empty string, which seedDrives uses to notice a missing
// template.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search goes on behind the inserted text. This matters for drive 1, where from and to are
// equal and a search from the same place would never end. from must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

// The segment of n drives in the shipped description's form, its network
// information file, and axis and profile n made from those of drive 1.
bool seedDrives(Machine& machine, size_t n, const std::string& segmentFile, std::string& why) {
  std::ostringstream segment;
  segment << "{\n  \"cycleTimeUs\": 2000,\n  \"slaves\": [\n";
  for (size_t k = 1; k <= n; ++k) {
    // Drive k gets station 1000 + k, the same number its axis profile gets as deviceAddress below.
    // The comma is left out after the last drive, since JSON allows none there.
    segment << "    {\"name\": \"Drive" << k << "\", \"vendorId\": 1638, \"productCode\": 1026, \"station\": " << 1000 + k
            << ", \"model\": \"cia402\"}" << (k < n ? ",\n" : "\n");
  }
  segment << "  ]\n}\n";
  // The temporary stream is closed at the end of this statement, so the file is complete when
  // loadDescription reads it back.
  std::ofstream(segmentFile) << segment.str();
  ecat_segment::SegmentDescription description;
  if (!ecat_segment::loadDescription(segmentFile, description, why)) return false;
  const std::string active = machine.active();
  std::ofstream(active + "/comm.ethercat.master/config/m1/ethercat.xml") << ecat_segment::generateEni(description);
  const std::string machineDir = testing_support::buildPath(MACHINE_DIR);
  // The templates are read from the machine's directory, not from the active configuration, whose
  // X1 files the loop below writes again.
  const std::string axis = fileText(machineDir + "/activeConfiguration/motion/Axis/X1.json");
  const std::string profile = fileText(machineDir + "/activeConfiguration/axisprofile/X1.json");
  if (axis.empty() || profile.empty()) {
    why = "no axis or profile of drive 1 to copy";
    return false;
  }
  for (size_t k = 1; k <= n; ++k) {
    const std::string x = "X" + std::to_string(k);
    const std::string drive = "Drive" + std::to_string(k);
    // The quotes are part of the pattern, so only the complete string "X1" is replaced and a name
    // such as "X10" stays as it is.
    std::ofstream(active + "/motion/Axis/" + x + ".json") << replaceAll(axis, "\"X1\"", "\"" + x + "\"");
    std::string p = replaceAll(profile, "\"X1\"", "\"" + x + "\"");
    p = replaceAll(p, "\"Drive1\"", "\"" + drive + "\"");
    // The second form, without a closing quote, catches strings that begin with the drive's name
    // and a dot.
    p = replaceAll(p, "\"Drive1.", "\"" + drive + ".");
    // This is a plain text match, so it depends on the template having exactly this spacing and
    // the address 1001.
    p = replaceAll(p, "\"deviceAddress\": 1001", "\"deviceAddress\": " + std::to_string(1000 + k));
    std::ofstream(active + "/axisprofile/" + x + ".json") << p;
  }
  return true;
}

// The floor: a bare thread of this program waking every 2 ms on absolute
// deadlines, with the real-time policy when it may have it.
void BM_CycleFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> wakes;
    // A thread of its own, so that the real-time policy does not stay on the thread that runs the
    // later benchmarks.
    std::thread timer([&] {
      sched_param param{};
      param.sched_priority = 80;
      g_floorPolicy = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ? "SCHED_FIFO 80" : "SCHED_OTHER";
      timespec next{};
      clock_gettime(CLOCK_MONOTONIC, &next);
      const size_t cycles = static_cast<size_t>(std::chrono::nanoseconds(kMovingCapture).count() / kCycleNs);
      // Reserved up front (10 s / 2 ms = 5000 entries), so that no push_back allocates between two
      // wakes.
      wakes.reserve(cycles);
      for (size_t i = 0; i < cycles; ++i) {
        // The next deadline comes from the last deadline, not from the wake, so lateness does not
        // add up. tv_nsec has to stay below one second: 999000000 + 2000000 becomes 1000000 and
        // one second more.
        next.tv_nsec += kCycleNs;
        if (next.tv_nsec >= 1000000000) {
          next.tv_nsec -= 1000000000;
          ++next.tv_sec;
        }
        // clock_nanosleep returns its error instead of setting errno. As the deadline is absolute,
        // repeating the call after a signal waits for the same moment.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        wakes.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
      }
    });
    // The join must come before wakes and g_floorPolicy are read, as nothing else orders the two
    // threads.
    timer.join();
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < wakes.size(); ++i) gaps.push_back(wakes[i] - wakes[i - 1]);
    g_floor = gapStats(gaps);
    state.counters["gap_max_us"] = g_floor.maxUs;
  }
}
BENCHMARK(BM_CycleFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MachineDrivesMoving(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::string why;
  if (!hwfake::canCreateNetworkNamespaces(&why)) {
    state.SkipWithError(("no network namespaces: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    DrivesRun run;
    run.drives = n;
    hwfake::VethPair veth("md");
    if (!veth.ok()) {
      state.SkipWithError(veth.error().c_str());
      return;
    }
    Machine machine;
    const std::string segmentFile = machine.dir() + "/segment-drives.json";
    bool ok = machine.prepare() && seedDrives(machine, n, segmentFile, why);
    if (ok) {
      const std::string ini = machine.active() + "/comm.ethercat.master/config/instances.ini";
      const std::string text = fileText(ini);
      std::ofstream(ini) << std::regex_replace(text, std::regex("Port=lo"), "Port=" + veth.hostName());
      machine.setProperty("machine.segment.port", "none");
      machine.setProperty("platform.scheduler.report.ms", "1000");
    }
    // Started only after seedDrives, because the segment reads the description written there.
    // After a failed preparation the pid is -1.
    const pid_t segment = ok ? startSegment(veth, why, segmentFile) : -1;
    auto endSegment = [&] {
      // Without this check a pid of -1 would make kill signal every process it may reach.
      if (segment > 0) {
        kill(segment, SIGTERM);
        waitpid(segment, nullptr, 0);
      }
    };
    // Taken before the start, so bootMs spans start, connection and power-up until the last axis
    // is in STANDSTILL.
    const auto started = Clock::now();
    double readyMs = 0;
    // Names the stage being tried. It is moved on only while ok holds, so after a failure it still
    // names the stage that failed.
    std::string step = "start";
    ok = ok && why.empty() && machine.start(&readyMs) && machine.connect();
    std::vector<std::string> axes;
    for (size_t k = 1; k <= n; ++k) axes.push_back("X" + std::to_string(k));
    if (ok) step = "motion Running";
    ok = ok && machine_test::eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, 60000);
    // All axes are powered in one loop and awaited in a second, so the drives come up side by side
    // and the boot time is not a sum over single drives.
    for (const auto& a : axes) {
      if (ok) step = "power of " + a;
      ok = ok && machine_test::eventually([&] { return machine.create("motion/axs/" + a + "/cmd/power", "true").ok(); }, 10000);
    }
    for (const auto& a : axes) {
      if (ok) step = a + " in STANDSTILL";
      ok = ok && machine_test::eventually(
                     [&] { return machine.text("motion/axs/" + a + "/state/opstate/plcopen") == "STANDSTILL"; }, 20000);
    }
    if (!ok) {
      const std::string output = machine.output();
      std::fprintf(stderr, "host output with %zu drives:\n%s\n", n, output.c_str());
      state.SkipWithError(("the machine did not come up with " + std::to_string(n) + " drives at " + step + ": " + why +
                           " motion " + machine.text("motion/state/opstate") + ", axis profiles " +
                           machine.text("axisprofile/system/opstate/actual") + "; output ends: " +
                           output.substr(output.size() > 3000 ? output.size() - 3000 : 0))
                              .c_str());
      endSegment();
      return;
    }
    run.bootMs = machine_test::msSince(started);
    machine.write("motion/cfg/internal/time-measurement", R"({"type": "bool8", "value": true})");
    // to_string writes a double with six decimals, such as 900.000000, which is a valid JSON
    // number.
    const std::string move = R"({"pos": )" + std::to_string(kMoveTarget) + R"(, "buffered": false, "dynLim": {"vel": )" +
                             std::to_string(kMoveVelocity) + R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})";
    for (const auto& a : axes) {
      if (!machine.create("motion/axs/" + a + "/cmd/pos-abs", move).ok()) {
        state.SkipWithError(("the move of " + a + " was refused").c_str());
        machine.stop();
        endSegment();
        return;
      }
    }
    const pid_t host = machine.host().pid();
    // Called here for its side effect: the text isn't expected in the output and the wait is 0, so
    // the lines printed so far are taken in. reportsFrom then marks where the reports of the
    // capture begin.
    machine.host().readUntil("\x01none", 0);
    const size_t reportsFrom = machine.host().lines().size();
    const double hostBefore = cpuSeconds(host);
    const double segmentBefore = cpuSeconds(segment);
    const auto captureStart = Clock::now();
    const Capture c = capture(veth.hostName(), kMovingCapture);
    // Measured rather than taken as 10 s, because the capture can run over a little.
    const double seconds = std::chrono::duration<double>(Clock::now() - captureStart).count();
    // CPU seconds per second of wall time: 2.5 s used in 10 s are 25 %. A process busy on several
    // CPUs can go above 100 %.
    run.hostCpuPercent = 100.0 * (cpuSeconds(host) - hostBefore) / seconds;
    run.segmentCpuPercent = 100.0 * (cpuSeconds(segment) - segmentBefore) / seconds;
    run.hostRssMiB = rssMiB(host);
    // Gives -1 when the read fails or the answer holds no number. The order of the checks matters,
    // as each one makes the next access valid.
    const auto number = [&](const std::string& address) {
      const machine_test::Answer a = machine.read(address);
      return a.ok() && a.value.contains("value") && a.value["value"].is_number() ? a.value["value"].get<double>() : -1.0;
    };
    run.kernelMaxUs = number("motion/state/diag/exec-time/max");
    run.kernelAvgUs = number("motion/state/diag/exec-time/avg");
    // Still on their way at the end of the capture: moving the whole time.
    for (const auto& a : axes) {
      // Has to be asked right after the capture, before the moves run out, and before the host is
      // stopped below.
      if (machine.text("motion/axs/" + a + "/state/opstate/plcopen") == "DISCRETE_MOTION") ++run.moving;
    }
    // The last report of each task within the capture.
    machine.host().readUntil("\x01none", 0);
    const auto& lines = machine.host().lines();
    std::map<std::string, TaskRun> reported, before;
    for (size_t i = 0; i < lines.size(); ++i) {
      TaskRun task;
      // Later lines overwrite earlier ones, so each map ends with a task's last report, before
      // holding those from the boot and reported those from the capture.
      if (parseTask(lines[i], task)) (i < reportsFrom ? before : reported)[task.name] = task;
    }
    for (auto& [name, task] : reported) {
      const auto earlier = before.find(name);
      // The longest run time is a running maximum. If it was 850.0 before the capture and is 850.0
      // in the last report, the capture brought nothing longer; 910.0 would belong to the capture.
      task.longestBefore = earlier != before.end() && earlier->second.longestUs == task.longestUs;
    }
    for (const auto& [name, task] : reported) run.tasks.push_back(task);
    machine.stop(&run.stopMs);
    endSegment();
    run.frames = c.sent.size();
    run.answered = c.answered;
    run.gaps = gapStats(cycleGaps(c.sent));
    state.counters["gap_max_us"] = run.gaps.maxUs;
    state.counters["above_1.5_cycles"] = static_cast<double>(run.gaps.aboveOneAndHalf);
    state.counters["host_cpu_pct"] = run.hostCpuPercent;
    state.counters["host_rss_mib"] = run.hostRssMiB;
    // Only a run that got through to here is stored, and the summary prints just the runs it
    // finds.
    g_drives[n] = run;
  }
}
// The run with 2 drives is the base of the CPU and RSS ratios; without it they are printed as 0.
BENCHMARK(BM_MachineDrivesMoving)->Arg(2)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The column widths have to match the header line in drivesSummary. The second line is printed
// only when there were long gaps.
void printGaps(const char* label, const GapStats& g) {
  std::printf("  %-22s %6zu %8.1f %8.1f %8.1f %8.1f %8.1f %6zu   %zu/%zu/%zu/%zu/%zu/%zu\n", label, g.gaps, g.minUs, g.p50Us,
              g.p99Us, g.p999Us, g.maxUs, g.aboveOneAndHalf, g.buckets[0], g.buckets[1], g.buckets[2], g.buckets[3],
              g.buckets[4], g.buckets[5]);
  if (g.longGaps.empty()) return;
  std::printf("  %-22s above 1.5 cycles, ending at (ms into the capture: us):", "");
  for (const auto& [at, us] : g.longGaps) std::printf(" %.0f: %.0f", at, us);
  std::printf("\n");
}

// A base of 0, such as a memory figure that could not be read, gives 0 instead of a division by
// zero.
double ratio(double value, double base) { return base > 0 ? value / base : 0; }

// The task of the motion kernel's cycle (it shares it with the instance's
// and the axis profiles' callables).
const TaskRun* motionTask(const DrivesRun& run) {
  // The pointer leads into run.tasks, so it holds only while that vector is unchanged. The summary
  // compares addresses with it to leave this task out of the list of the others.
  for (const auto& t : run.tasks) {
    if (t.name == kMotionTask) return &t;
  }
  return nullptr;
}

// Prints the tables and returns the number of missed goals: one for long gaps with 16 drives, and
// one for each drive count whose axes were not all moving at the end.
int drivesSummary() {
  if (g_drives.empty()) return 0;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("\nFrame gaps with every drive moving, 10 s, cycle 2000 us (load average %.2f %.2f %.2f on %ld CPUs):\n",
              load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("  %-22s %6s %8s %8s %8s %8s %8s %6s   %s\n", "", "gaps", "min us", "median", "p99", "p99.9", "max",
              ">1.5", "cycles <0.5/0.5-0.9/0.9-1.1/1.1-1.5/1.5-2/>2");
  printGaps(("floor (" + g_floorPolicy + ")").c_str(), g_floor);
  for (const auto& [n, run] : g_drives) printGaps((std::to_string(n) + " drives").c_str(), run.gaps);
  const auto base = g_drives.find(2);
  std::printf("\n  %-10s %8s %8s %9s %9s %9s %8s %8s %10s %8s  %s\n", "drives", "frames", "answered", "moving", "host CPU",
              "segment", "host RSS", "boot", "CPU ratio", "RSS ratio", "motion task run time (last, shortest, longest us)");
  for (const auto& [n, run] : g_drives) {
    const DrivesRun* b = base != g_drives.end() ? &base->second : nullptr;
    std::printf("  %-10zu %8zu %8zu %5zu/%-3zu %8.1f%% %8.1f%% %5.0f MiB %6.0f s %10.2f %8.2f  ", n, run.frames, run.answered,
                run.moving, n, run.hostCpuPercent, run.segmentCpuPercent, run.hostRssMiB, run.bootMs / 1000.0,
                b ? ratio(run.hostCpuPercent, b->hostCpuPercent) : 0, b ? ratio(run.hostRssMiB, b->hostRssMiB) : 0);
    const TaskRun* motion = motionTask(run);
    if (motion != nullptr) {
      std::printf("%s: %.1f, %.1f, %.1f%s (%llu overruns); kernel's exec-time max %.0f us, avg %.0f us%s\n",
                  motion->name.c_str(), motion->lastUs, motion->shortestUs, motion->longestUs,
                  motion->longestBefore ? " (before the capture)" : "", motion->overruns, run.kernelMaxUs,
                  run.kernelAvgUs, n == 2 ? " (baseline)" : "");
    } else {
      std::printf("no motion task in the scheduler's report\n");
    }
    for (const auto& t : run.tasks) {
      if (&t == motion) continue;
      std::printf("  %10s task %s: %.1f, %.1f, %.1f us%s (%llu overruns)\n", "", t.name.c_str(), t.lastUs, t.shortestUs,
                  t.longestUs, t.longestBefore ? " (before the capture)" : "", t.overruns);
    }
  }
  int missed = 0;
  const auto sixteen = g_drives.find(16);
  if (sixteen != g_drives.end()) {
    const DrivesRun& r = sixteen->second;
    // An empty series also has no gap above 1.5 cycles, so at least one gap is required before the
    // goal counts as met.
    const bool met = r.gaps.gaps > 0 && r.gaps.aboveOneAndHalf == 0;
    std::printf("\n16 drives: no gap above 1.5 cycles (3000 us): %s (%zu above, longest %.1f us; the floor's longest %.1f us, "
                "%zu above)\n",
                met ? "met" : "missed", r.gaps.aboveOneAndHalf, r.gaps.maxUs, g_floor.maxUs, g_floor.aboveOneAndHalf);
    if (!met) ++missed;
  }
  for (const auto& [n, run] : g_drives) {
    if (run.moving != n) {
      std::printf("%zu drives: %zu of %zu axes were still moving at the end of the capture: missed\n", n, run.moving, n);
      ++missed;
    }
  }
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Has to follow the benchmarks, whose results it reads from the globals. Missed goals are only
  // printed and do not change the exit code.
  const int missed = drivesSummary();
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}

