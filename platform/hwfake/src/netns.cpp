/*
 * Drives the ip tool through the shell to build, switch and remove veth pairs, with runQuiet
 * turning each command into an exit status. The VethPair constructor first clears stale names,
 * then creates the namespace, the pair and the link settings in that order, undoing its work if a
 * step fails. Commands for the peer end go through ip netns exec, while openPeerSocket enters the
 * namespace on a short-lived thread. Host-side commands act on the caller's current namespace, so
 * a pair must be used and destroyed in the one it was created in.
 */
#include "hwfake/netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace hwfake {

namespace {
// Shared by probes and pairs, so names made by one process differ.
std::atomic<unsigned> g_counter{0};

// Carrier of an interface of the calling thread's namespace.
bool hostRunning(const std::string& name) {
  // The socket only carries the ioctl and sends nothing.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  bool running = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags & IFF_RUNNING) != 0;
  close(fd);
  return running;
}
// Namespaces of earlier test processes that died before cleaning up (a
// crash skips the destructors): "hwfake-<tag>-<pid>-<n>" of a pid that is gone.
void sweepStaleNamespaces() {
  DIR* dir = opendir("/var/run/netns");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind("hwfake-", 0) != 0) continue;
    size_t last = name.rfind('-');
    // Parsed from the right because the tag may contain dashes: in "hwfake-ll-1234-0" the last two
    // dashes enclose the pid 1234.
    size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
    if (before == std::string::npos) continue;
    long pid = std::strtol(name.substr(before + 1, last - before - 1).c_str(), nullptr, 10);
    // Signal 0 only tests for existence. Just ESRCH proves the process gone; EPERM would mean it
    // lives under another user.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) runQuiet("ip netns del " + name);  // takes its veth pair along
}

}  // namespace

int runQuiet(const std::string& command) {
  std::string quiet = command + " >/dev/null 2>&1";
  int status = std::system(quiet.c_str());
  // -1 covers a shell that could not be started or was ended by a signal, keeping both apart from
  // real exit statuses.
  if (status == -1 || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

bool canCreateNetworkNamespaces(std::string* why) {
  if (geteuid() != 0) {
    if (why != nullptr) *why = "needs root to create network namespaces and veth pairs";
    return false;
  }
  if (runQuiet("command -v ip") != 0) {
    if (why != nullptr) *why = "iproute2 (ip) is not installed";
    return false;
  }
  // Root alone does not prove the right, as in a restricted container, so a throwaway namespace is
  // created to find out.
  std::string probe = "llprobe" + std::to_string(getpid()) + "x" + std::to_string(g_counter++);
  if (runQuiet("ip netns add " + probe) != 0) {
    if (why != nullptr) *why = "the kernel refused a network namespace (ip netns add)";
    return false;
  }
  runQuiet("ip netns del " + probe);
  return true;
}

bool enterPrivateNetworkNamespace(std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) {
    if (why != nullptr) *why = std::string("unshare(CLONE_NEWNET) failed: ") + strerror(errno);
    return false;
  }
  // A new network namespace starts with its loopback interface down.
  runQuiet("ip link set lo up");
  return true;
}

VethPair::VethPair(const std::string& tag, const std::string& hostName) {
  unsigned n = g_counter++;
  // Interface names hold at most 15 characters. Three of the tag, a letter, five pid digits, "x"
  // and two counter digits make 12: pid 1234567 and counter 103 give "34567x3". The namespace name
  // has no such limit and keeps the full numbers.
  std::string id = std::to_string(getpid() % 100000) + "x" + std::to_string(n % 100);
  std::string shortTag = tag.substr(0, 3);
  ns_ = "hwfake-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(n);
  host_ = shortTag + "h" + id;
  peer_ = shortTag + "p" + id;
  // Any interface already bearing this name in the current namespace is deleted below.
  if (!hostName.empty()) host_ = hostName;
  sweepStaleNamespaces();
  // leftovers of an earlier process with the same pid
  runQuiet("ip link del " + host_);
  runQuiet("ip netns del " + ns_);
  if (runQuiet("ip netns add " + ns_) != 0) {
    error_ = "ip netns add failed";
    return;
  }
  // The peer is created directly inside the namespace, so its name never appears on the host side.
  if (runQuiet("ip link add " + host_ + " type veth peer name " + peer_ + " netns " + ns_) != 0) {
    error_ = "ip link add veth failed";
    runQuiet("ip netns del " + ns_);
    return;
  }
  // Done before the links come up, since IPv6 would otherwise send its own packets as soon as they
  // do.
  runQuiet("sh -c 'echo 1 > /proc/sys/net/ipv6/conf/" + host_ + "/disable_ipv6'");
  runInNamespace("echo 1 > /proc/sys/net/ipv6/conf/" + peer_ + "/disable_ipv6");
  if (runQuiet("ip link set " + host_ + " up") != 0 || runInNamespace("ip link set " + peer_ + " up") != 0 ||
      runInNamespace("ip link set lo up") != 0) {
    error_ = "ip link set up failed";
    runQuiet("ip link del " + host_);
    runQuiet("ip netns del " + ns_);
    return;
  }
  // wait until the host end reports carrier
  for (int i = 0; i < 1000 && !hostRunning(host_); ++i) usleep(5000);
  // Tells that the setup commands succeeded; the carrier wait ends after about 5 s and does not
  // alter it.
  ok_ = true;
}

VethPair::~VethPair() {
  // After a failed construction these commands find nothing to delete, and their statuses are
  // ignored.
  if (!ns_.empty()) {
    runQuiet("ip link del " + host_);
    runQuiet("ip netns del " + ns_);
  }
}

bool VethPair::setPeerUp(bool up) {
  bool done = runInNamespace("ip link set " + peer_ + (up ? " up" : " down")) == 0;
  // The kernel reports a carrier change up to a second later, more on a busy
  // machine: wait up to 5 s.
  for (int i = 0; i < 1000 && done && hostRunning(host_) != up; ++i) usleep(5000);
  // Reports the command's result, not whether the carrier followed in time. A failed command skips
  // the wait.
  return done;
}

bool VethPair::setHostUp(bool up) { return runQuiet("ip link set " + host_ + (up ? " up" : " down")) == 0; }

int VethPair::runInNamespace(const std::string& command) const {
  std::string escaped;
  for (char c : command) {
    if (c == '\'') {
      // The command travels inside single quotes, so each quote in it closes the string, adds an
      // escaped quote and reopens it.
      escaped += "'\\''";
    } else {
      escaped += c;
    }
  }
  return runQuiet("ip netns exec " + ns_ + " sh -c '" + escaped + "'");
}

int VethPair::openPeerSocket() const {
  int result = -1;
  // setns changes only the calling thread: do it on a thread of its own.
  std::thread worker([&] {
    std::string path = "/var/run/netns/" + ns_;
    int nsFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
      if (nsFd >= 0) close(nsFd);
      return;
    }
    // Joining is done, so the descriptor is no longer needed. A socket stays in the namespace it
    // was created in, which lets the caller use it from its own thread.
    close(nsFd);
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
    if (fd < 0) return;
    unsigned index = if_nametoindex(peer_.c_str());
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    // Index 0 means the name was not found; binding to it would receive from every interface in
    // the namespace.
    if (index == 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return;
    }
    result = fd;
  });
  // The worker writes result by reference, so it must finish before the return. The caller owns
  // the descriptor; -1 means some step failed.
  worker.join();
  return result;
}

}  // namespace hwfake
