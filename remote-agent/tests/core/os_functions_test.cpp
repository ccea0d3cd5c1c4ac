#include "orvanet/utils/os_functions.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "../test_support.h"

namespace ou = orvanet::utils;
namespace fs = std::filesystem;
using orvanet::errors::Code;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

struct OsFunctions : ::testing::Test {
  orvanet_test::TempDir dir;
  const ou::OsFunctions& sut = ou::Os();

  std::string tokenPath() const { return dir.path() + "/service-token/kelvane-orvanet/kelvane-orvanet.token"; }
  void writeToken(const std::string& content) const {
    fs::create_directories(fs::path(tokenPath()).parent_path());
    std::ofstream(tokenPath(), std::ios::binary) << content;
  }
  void SetUp() override { ::setenv("SNAP_DATA", dir.path().c_str(), 1); }
  void TearDown() override {
    ::unsetenv("SNAP_DATA");
    ::unsetenv("ORVANET_TEST_VAR");
  }
};

}  // namespace

TEST_F(OsFunctions, ExpandEnvReplacesBothFormsAndUnsetByNothing) {
  ::setenv("ORVANET_TEST_VAR", "v", 1);
  ::unsetenv("ORVANET_UNSET_VAR");
  EXPECT_EQ(sut.ExpandEnv("plain text/path"), "plain text/path");
  EXPECT_EQ(sut.ExpandEnv("$ORVANET_TEST_VAR/a/${ORVANET_TEST_VAR}b"), "v/a/vb");
  EXPECT_EQ(sut.ExpandEnv("x$ORVANET_UNSET_VAR/y"), "x/y");
  EXPECT_EQ(sut.Getenv("ORVANET_TEST_VAR"), "v");
  EXPECT_EQ(sut.Getenv("ORVANET_UNSET_VAR"), "");
}

TEST_F(OsFunctions, RemoveAllOfAMissingPathSucceedsRemoveDoesNot) {
  EXPECT_FALSE(sut.RemoveAll(dir.path() + "/missing"));
  const auto e = sut.Remove(dir.path() + "/missing");
  EXPECT_TRUE(sut.IsNotExist(e));
  fs::create_directories(dir.path() + "/a/b");
  std::ofstream(dir.path() + "/a/b/f") << "x";
  EXPECT_FALSE(sut.RemoveAll(dir.path() + "/a"));
  EXPECT_FALSE(fs::exists(dir.path() + "/a"));
}

TEST_F(OsFunctions, MkdirAllCreatesParentsWithTheModeAndRefusesAFile) {
  const std::string path = dir.path() + "/x/y/z";
  ASSERT_FALSE(sut.MkdirAll(path, 0700));
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_FALSE(sut.MkdirAll(path, 0700));  // existing: fine
  std::ofstream(dir.path() + "/file") << "x";
  EXPECT_TRUE(sut.MkdirAll(dir.path() + "/file/sub", 0755));
  EXPECT_TRUE(sut.MkdirAll(dir.path() + "/file", 0755));
}

TEST_F(OsFunctions, ReadAndStatOfMissingFileAreNotExist) {
  std::string content;
  struct stat info {};
  EXPECT_TRUE(sut.IsNotExist(sut.ReadFile(dir.path() + "/none", content)));
  EXPECT_TRUE(sut.IsNotExist(sut.Stat(dir.path() + "/none", info)));
  ou::File file;
  EXPECT_TRUE(sut.IsNotExist(sut.OpenFile(dir.path() + "/none", O_RDONLY, 0, file)));
  EXPECT_FALSE(sut.IsNotExist(orvanet::errors::Error(Code::Io, "other", EACCES)));
}

TEST_F(OsFunctions, UpdateTokenReadsTheTokenFileUnderSnapData) {
  writeToken("abc.def");
  std::string token;
  ASSERT_FALSE(sut.UpdateToken(token));
  EXPECT_EQ(token, "abc.def");
}

// The whole content is the token, line ends and control bytes included
// (the request builder refuses a token that cannot stand in a header).
TEST_F(OsFunctions, UpdateTokenTakesTheContentUnchanged) {
  for (const std::string& content : {std::string("abc.def\n"), std::string("abc.def\r\n"), std::string(" abc "),
                                    std::string("abc\r\nInjected: 1"), std::string("ab\0c", 4)}) {
    writeToken(content);
    std::string token = "old";
    ASSERT_FALSE(sut.UpdateToken(token));
    EXPECT_EQ(token, content);
  }
}

TEST_F(OsFunctions, UpdateTokenFailures) {
  std::string token = "old";
  EXPECT_TRUE(sut.IsNotExist(sut.UpdateToken(token)));

  // A token path that cannot be read is an error, not an empty token.
  fs::remove(tokenPath());
  fs::create_directories(tokenPath());
  const auto e = sut.UpdateToken(token);
  EXPECT_EQ(e.code(), Code::Io);
  EXPECT_EQ(token, "old");
}

TEST_F(OsFunctions, WriteFileReplacesAtomicallyWithTheExactMode) {
  const std::string path = dir.path() + "/key.pem";
  const mode_t old = ::umask(077);
  ASSERT_FALSE(sut.WriteFile(path, "first", 0644));
  ::umask(old);
  EXPECT_EQ(slurp(path), "first");
  EXPECT_EQ(modeOf(path), 0644u);

  const std::string big(1 << 20, 'b');
  ASSERT_FALSE(sut.WriteFile(path, big, 0600));
  EXPECT_EQ(slurp(path), big);
  EXPECT_EQ(modeOf(path), 0600u);
  // Nothing but the file itself is left in the folder.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

// A write that runs out of room midway (here: the file size limit) leaves
// the file as it was; a file truncated first and then written would have
// lost its old content.
TEST_F(OsFunctions, WriteFileThatRunsOutOfRoomKeepsTheOldContent) {
  const std::string path = dir.path() + "/devices.json";
  ASSERT_FALSE(sut.WriteFile(path, "old content", 0600));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{4, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto e = sut.WriteFile(path, std::string(4096, 'n'), 0600);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(e);
  EXPECT_EQ(slurp(path), "old content");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(OsFunctions, FailedWriteFileLeavesTheOldContentAndNoTemporaryFile) {
  EXPECT_TRUE(sut.IsNotExist(sut.WriteFile(dir.path() + "/missing/f", "x", 0600)));

  // The target is a folder: rename fails after the temporary file was made.
  fs::create_directories(dir.path() + "/target/inner");
  EXPECT_TRUE(sut.WriteFile(dir.path() + "/target", "x", 0600));
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(fs::is_directory(dir.path() + "/target/inner"));
}
