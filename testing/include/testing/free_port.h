#pragma once
// A TCP port for a test's server or child process that no other test
// process on this machine is handed at the same time.
//
// Asking the kernel for an ephemeral port and closing the socket again
// leaves the port free for anyone: another test may get the same one, and
// outgoing connections take ports from that same range. So ports come from
// below the ephemeral range; each is reserved for the life of the process by
// a lock on a file named after it (the kernel drops the lock when the process
// ends, however it ends), and it must bind at the moment it is handed out.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace testing_support {

namespace free_port_detail {

inline std::mutex& lock() {
  static std::mutex mutex;
  return mutex;
}

inline std::set<int>& handedOut() {
  static std::set<int> ports;
  return ports;
}

inline bool binds(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // As servers bind: a port whose last connection lingers in TIME_WAIT is free.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// Reserves one port of [first, last] for this process, trying from `start`
// on; 0 when none is left. The lock file's descriptor stays open on purpose.
inline int reservePort(int first, int last, int start, const std::string& lockDir) {
  std::lock_guard<std::mutex> guard(lock());
  mkdir(lockDir.c_str(), 0700);
  const int span = last - first + 1;
  for (int i = 0; i < span; ++i) {
    const int port = first + (start - first + i) % span;
    if (handedOut().count(port) != 0) continue;
    const std::string path = lockDir + "/" + std::to_string(port);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file (folder not writable) the bind check alone decides.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    if (!binds(port)) {
      if (fd >= 0) close(fd);
      continue;
    }
    handedOut().insert(port);
    return port;
  }
  return 0;
}

inline int ephemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  int high = 0;
  if (!(range >> low >> high) || low <= 0) return 32768;
  return low;
}

}  // namespace free_port_detail

inline int freeTcpPort() {
  // Clear of the ephemeral range and of the controller's default ports.
  constexpr int kFirst = 12000;
  const int low = free_port_detail::ephemeralLow();
  const int last = low > kFirst + 1000 ? low - 1 : 29999;
  // Each process starts elsewhere, so parallel tests rarely meet a lock.
  const int start = kFirst + static_cast<int>((static_cast<unsigned>(getpid()) * 7919u) % (last - kFirst + 1));
  return free_port_detail::reservePort(kFirst, last, start,
                                       "/tmp/controller-test-ports-" + std::to_string(getuid()));
}

}  // namespace testing_support
