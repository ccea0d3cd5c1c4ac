// Ports handed out are distinct within a process and across processes, and
// a port in use is never handed out.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::freeTcpPort;
using testing_support::HostChild;

// A listening socket on a port the kernel chose.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname takes the buffer's size through this and writes back the length used.
    socklen_t size = sizeof address;
    // The port is still 0 from the initialiser, which makes the kernel pick a free one;
    // getsockname below learns which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A listening socket refuses a second bind to its port even under SO_REUSEADDR, which binds()
    // sets.
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
  int fd = -1;
  int port = 0;
};

TEST(FreeTcpPortTest, PortsAreDistinctBindableAndClearOfTheDefaults) {
  std::set<int> ports;
  for (int i = 0; i < 50; ++i) {
    const int port = freeTcpPort();
    ASSERT_GT(port, 0);
    // Both lie below 12000, where the range of freeTcpPort begins.
    EXPECT_NE(port, 2069);
    EXPECT_NE(port, 2070);
    // The reservation is a file lock and no socket stays open, so the port can still be bound
    // here.
    EXPECT_TRUE(testing_support::free_port_detail::binds(port)) << port;
    EXPECT_TRUE(ports.insert(port).second) << "handed out twice: " << port;
  }
}

TEST(FreeTcpPortTest, AnotherProcessGetsOtherPortsWhileTheseAreHeld) {
  std::set<int> mine;
  for (int i = 0; i < 20; ++i) mine.insert(freeTcpPort());
  HostChild other;
  ASSERT_TRUE(other.start(testing_support::buildPath(TESTING_PORT_HOLDER), {"40"}));
  ASSERT_TRUE(other.readUntil("ready", 5000)) << other.errors();
  // 40 ports, one a line, and the closing "ready".
  ASSERT_EQ(other.lines().size(), 41u);
  std::set<int> theirs;
  // Stops before the last line: "ready" is no number and std::stoi would throw on it.
  for (size_t i = 0; i + 1 < other.lines().size(); ++i) {
    const int port = std::stoi(other.lines()[i]);
    EXPECT_GT(port, 0);
    EXPECT_EQ(mine.count(port), 0u) << "handed to both processes: " << port;
    theirs.insert(port);
  }
  // A port the child printed twice would leave the set smaller than 40.
  EXPECT_EQ(theirs.size(), 40u);
  // Theirs stay reserved until that process ends.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(theirs.count(freeTcpPort()), 0u);
  other.finish(true, 5000);
}

TEST(FreeTcpPortTest, PortInUseIsPassedOver) {
  Listener busy;
  ASSERT_GT(busy.port, 0);
  std::string pattern = testing_support::tempPattern("free_port_XXXXXX");
  // mkdtemp writes the real name over the XXXXXX in place, so `pattern` then holds the folder's
  // path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string locks = pattern;
  using testing_support::free_port_detail::reservePort;
  // A range of one port gives a single try. The new lock folder holds no other process's lock, so
  // the 0 comes from the failed bind.
  EXPECT_EQ(reservePort(busy.port, busy.port, busy.port, locks), 0);
  std::filesystem::remove_all(locks);
}

// Where no lock file can be made, the bind check alone still finds a port.
TEST(FreeTcpPortTest, UnwritableLockFolderFallsBackToTheBindCheck) {
  using testing_support::free_port_detail::reservePort;
  // 12000 to 29999 is 18000 ports, so the remainder keeps the start inside the range: process id
  // 40000 gives 4000 and starts at 16000.
  const int port = reservePort(12000, 29999, 12000 + getpid() % 18000, "/proc/no-such-folder");
  ASSERT_GT(port, 0);
  EXPECT_TRUE(testing_support::free_port_detail::binds(port));
}

}  // namespace
