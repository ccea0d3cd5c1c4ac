// A Unix datagram socket bound as the ipc endpoints are: its rights are
// set before it takes its public name, whatever the umask, and it never
// replaces a file at that name.

#include "comm/datalayer/ipc_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/environment.h"

namespace comm::datalayer {
namespace {

class UmaskZero {
 public:
  UmaskZero() : m_old(umask(0)) {}
  ~UmaskZero() { umask(m_old); }

 private:
  mode_t m_old;
};

TEST(IpcSocketTest, TheSocketGetsItsModeAndGroupUnderUmaskZeroAndAnswers) {
  test::TempDir dir("ipcsock");
  const std::string path = dir.path() + "/control.sock";
  UmaskZero open;
  std::string error;
  const int fd = bindIpcDatagramSocket(path, 0660, getegid(), error);
  ASSERT_GE(fd, 0) << error;
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getegid());
  // Nothing of the private folder is left beside it.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  // A datagram to the public name reaches the bound descriptor.
  const int peer = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(peer, 0);
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, path.c_str(), path.size());
  ASSERT_EQ(sendto(peer, "lost 1", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 6);
  char got[16] = {};
  EXPECT_EQ(recv(fd, got, sizeof got, 0), 6);
  EXPECT_STREQ(got, "lost 1");
  close(peer);
  close(fd);
}

TEST(IpcSocketTest, AFileAtTheNameIsNeverReplacedAndAMissingFolderIsNamed) {
  test::TempDir dir("ipcsock");
  const std::string path = dir.path() + "/control.sock";
  std::ofstream(path) << "mine";
  std::string error;
  EXPECT_LT(bindIpcDatagramSocket(path, 0660, getegid(), error), 0);
  EXPECT_FALSE(error.empty());
  std::ifstream in(path);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "mine");

  error.clear();
  EXPECT_LT(bindIpcDatagramSocket(dir.path() + "/none/control.sock", 0660, getegid(), error), 0);
  EXPECT_NE(error.find("/none/"), std::string::npos) << error;
}

}  // namespace
}  // namespace comm::datalayer
