#include "orvanet/fileserver/fileserver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "agent_fixture.h"

using orvanet::fileserver::Serve;

namespace {

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = agent_test::freshDir();
    root = base + "/static";
    agent_test::writeFile(root + "/index.html", "<html>app</html>");
    agent_test::writeFile(root + "/js/app.js", "console.log(1);");
    agent_test::writeFile(root + "/empty/.keep", "");
    agent_test::writeFile(base + "/secret.txt", "outside");
    std::filesystem::create_symlink(base + "/secret.txt", root + "/link.txt");
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  std::string base, root;
};

void expectFallback(const orvanet::api::Response& r) {
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<html>app</html>");
  EXPECT_EQ(r.header("ETag"), "");
  EXPECT_EQ(r.header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate");
  EXPECT_EQ(r.header("Pragma"), "no-cache");
  EXPECT_EQ(r.header("Expires"), "Fri, 29 Aug 1997 02:14:00 EST");
  EXPECT_EQ(r.header("Content-Type").rfind("text/html", 0), 0u);
}

TEST_F(FileServerTest, UnknownPathsAndDirectoriesGetTheRootPage) {
  for (const char* path : {"/nothing", "/", "/empty", "/empty/", "/js/missing.js"}) {
    SCOPED_TRACE(path);
    expectFallback(Serve(root, path, {}));
  }
}

TEST_F(FileServerTest, PathsLeavingTheFolderAreNotServed) {
  for (const char* path : {"/../secret.txt", "/js/../../secret.txt", "/link.txt", "..", "/js/.."}) {
    SCOPED_TRACE(path);
    auto r = Serve(root, path, {});
    EXPECT_EQ(r.body.find("outside"), std::string::npos);
    expectFallback(r);
  }
}

TEST_F(FileServerTest, WeakEntityTagAndNotModified) {
  auto r = Serve(root, "/js/app.js", {});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "console.log(1);");
  const std::string tag = r.header("ETag");
  EXPECT_TRUE(std::regex_match(tag, std::regex("W/15-[0-9a-f]{40}"))) << tag;
  auto again = Serve(root, "/js/app.js", {{"if-none-match", tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(Serve(root, "/js/app.js", {{"if-none-match", "W/1-00"}}).status, 200);
}

TEST_F(FileServerTest, IndexPathRedirectsToItsFolder) {
  auto r = Serve(root, "/index.html", {});
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.header("Location"), "./");
}

TEST_F(FileServerTest, WithoutRootPageUnknownPathIsNotFound) {
  std::filesystem::remove(root + "/index.html");
  EXPECT_EQ(Serve(root, "/nothing", {}).status, 404);
}

}  // namespace
