// ecat_segment_sim --ifname <name> --segment <file>: a simulated EtherCAT
// segment on an Ethernet interface. Each EtherCAT frame that arrives is
// processed by the slaves in bus order and sent back, as a wired segment
// does; anything else is ignored. Ends cleanly on SIGTERM or SIGINT.
// With --control <path> it also takes the segment's test aids as text
// datagrams on a Unix socket at that path ("fault 0 0x2310", "lost 1", ...)
// and answers each with "ok" or "error: <why>"; only this program's user
// and group may use it (mode 0660).
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comm/datalayer/ipc_socket.h"
#include "ecat_frame.h"
#include "ecat_segment/segment.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage() {
  std::fprintf(stderr, "usage: ecat_segment_sim --ifname <name> --segment <file> [--control <socket path>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ifname, segmentFile, controlPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ifname" && i + 1 < argc) ifname = argv[++i];
    else if (a == "--segment" && i + 1 < argc) segmentFile = argv[++i];
    else if (a == "--control" && i + 1 < argc) controlPath = argv[++i];
    else return usage();
  }
  if (controlPath.size() >= sizeof(sockaddr_un::sun_path)) return usage();
  if (ifname.empty() || segmentFile.empty() || ifname.size() >= IFNAMSIZ) return usage();
  ecat_segment::SegmentDescription desc;
  std::string error;
  if (!ecat_segment::loadDescription(segmentFile, desc, error)) {
    std::fprintf(stderr, "ecat_segment_sim: %s\n", error.c_str());
    return 1;
  }
  unsigned index = if_nametoindex(ifname.c_str());
  if (index == 0) {
    std::fprintf(stderr, "ecat_segment_sim: no interface %s\n", ifname.c_str());
    return 1;
  }
  int fd = socket(AF_PACKET, SOCK_RAW, htons(ecat::kEtherType));
  if (fd < 0) {
    std::fprintf(stderr, "ecat_segment_sim: packet socket: %s\n", std::strerror(errno));
    return 1;
  }
  sockaddr_ll addr{};
  addr.sll_family = AF_PACKET;
  addr.sll_protocol = htons(ecat::kEtherType);
  addr.sll_ifindex = static_cast<int>(index);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "ecat_segment_sim: bind %s: %s\n", ifname.c_str(), std::strerror(errno));
    close(fd);
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed log pipe must not end the segment
  // Mode 0660 with this program's group, set before the socket takes its
  // name; an existing file at the path is not ours to replace.
  int control = -1;
  if (!controlPath.empty()) {
    control = comm::datalayer::bindIpcDatagramSocket(controlPath, 0660, getegid(), error);
    if (control < 0) {
      std::fprintf(stderr, "ecat_segment_sim: control socket %s: %s\n", controlPath.c_str(), error.c_str());
      close(fd);
      return 1;
    }
  }
  ecat_segment::Segment segment(desc);
  std::fprintf(stderr, "ecat_segment_sim: %zu slaves on %s\n", segment.slaveCount(), ifname.c_str());
  std::vector<uint8_t> buf(2048);
  while (!g_stop) {
    pollfd p[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
    int n = poll(p, control >= 0 ? 2 : 1, 100);
    if (n <= 0) continue;
    if (control >= 0 && (p[1].revents & POLLIN)) {
      char line[257];
      sockaddr_un from{};
      socklen_t fromLen = sizeof from;
      // MSG_TRUNC: the whole length, so that a cut command is refused, not half taken
      ssize_t got = recvfrom(control, line, sizeof line - 1, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (got >= 0) {
        const bool whole = static_cast<size_t>(got) < sizeof line;
        std::string text(line, whole ? static_cast<size_t>(got) : 0);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::string error = whole ? "" : "command too long";
        const bool ok = whole && text.find('\0') == std::string::npos && segment.control(text, error);
        const std::string answer = ok ? "ok\n" : "error: " + (error.empty() ? std::string("malformed") : error) + "\n";
        if (fromLen > sizeof(sa_family_t))
          sendto(control, answer.data(), answer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromLen);
      }
    }
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_ll from{};
    socklen_t fromLen = sizeof from;
    ssize_t got = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got <= 0) continue;
    if (from.sll_pkttype == PACKET_OUTGOING) continue;  // our own answers
    if (static_cast<size_t>(got) > ecat::kMaxFrame) continue;
    if (!segment.processFrame(buf.data(), static_cast<size_t>(got))) continue;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, buf.data(), 6);
    sendto(fd, buf.data(), static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
  if (control >= 0) {
    close(control);
    unlink(controlPath.c_str());
  }
  std::fprintf(stderr, "ecat_segment_sim: stopped after %llu frames\n",
               static_cast<unsigned long long>(segment.framesProcessed()));
  return 0;
}
