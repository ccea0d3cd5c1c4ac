#include "orvanet/fileserver/fileserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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

namespace {

TEST_F(FileServerTest, LastModifiedAndIfModifiedSince) {
  auto r = Serve(root, "/js/app.js", {});
  const std::string modified = r.header("Last-Modified");
  ASSERT_TRUE(std::regex_match(modified, std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT")))
      << modified;
  EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  };
  const Case cases[] = {
      {{{"if-modified-since", modified}}, 304},
      {{{"if-modified-since", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200},
      {{{"if-modified-since", "not a date"}}, 200},
      // An entity tag in the request decides alone.
      {{{"if-modified-since", modified}, {"if-none-match", "W/1-00"}}, 200},
  };
  for (const auto& c : cases) {
    auto answer = Serve(root, "/js/app.js", c.headers);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 304) {
      EXPECT_TRUE(answer.body.empty());
    }
  }
}

TEST_F(FileServerTest, ByteRanges) {
  // "console.log(1);" is 15 bytes.
  struct Case {
    std::string range;
    int status;
    std::string contentRange, body;
  };
  const Case cases[] = {
      {"bytes=0-6", 206, "bytes 0-6/15", "console"},
      {"bytes=8-", 206, "bytes 8-14/15", "log(1);"},
      {"bytes=-2", 206, "bytes 13-14/15", ");"},
      {"bytes=8-100", 206, "bytes 8-14/15", "log(1);"},
      {"bytes=20-30", 416, "bytes */15", "invalid range: failed to overlap\n"},
      {"bytes=x-1", 416, "", "invalid range\n"},
      {"pages=1-2", 416, "", "invalid range\n"},
      {"bytes=-0", 416, "bytes */15", "invalid range: failed to overlap\n"},
      // Positions up to the largest signed 64-bit offset are ranges, larger ones malformed.
      {"bytes=0-9223372036854775807", 206, "bytes 0-14/15", "console.log(1);"},
      {"bytes=00000000000000000008-", 206, "bytes 8-14/15", "log(1);"},
      {"bytes=-1000000000000000000", 206, "bytes 0-14/15", "console.log(1);"},
      {"bytes=9223372036854775807-", 416, "bytes */15", "invalid range: failed to overlap\n"},
      {"bytes=0-9223372036854775808", 416, "", "invalid range\n"},
      {"bytes=-99999999999999999999", 416, "", "invalid range\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = Serve(root, "/js/app.js", {{"range", c.range}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Content-Range"), c.contentRange);
    EXPECT_EQ(r.body, c.body);
  }
  // An empty file has no byte to send: a range from a position fails to
  // overlap; its tail of some bytes is the whole, empty file.
  const struct {
    const char* range;
    int status;
    const char* contentRange;
  } empty[] = {
      {"bytes=0-", 416, "bytes */0"},
      {"bytes=0-0", 416, "bytes */0"},
      {"bytes=-0", 416, "bytes */0"},
      {"bytes=-5", 200, ""},
      {"bytes=0-, -1", 200, ""},
  };
  for (const auto& c : empty) {
    SCOPED_TRACE(c.range);
    auto r = Serve(root, "/empty/.keep", {{"range", c.range}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Content-Range"), c.contentRange);
    if (c.status == 200) {
      EXPECT_EQ(r.body, "");
    }
  }
  auto multi = Serve(root, "/js/app.js", {{"range", "bytes=0-0,14-14"}});
  EXPECT_EQ(multi.status, 206);
  const std::string type = multi.header("Content-Type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(multi.body, "--" + boundary + "\r\nContent-Range: bytes 0-0/15\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\nc\r\n"
                        "--" + boundary + "\r\nContent-Range: bytes 14-14/15\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\n;\r\n"
                        "--" + boundary + "--\r\n");
}

TEST_F(FileServerTest, RangesOfAFile) {
  // "console.log(1);": 15 bytes.
  const struct {
    const char* range;
    int status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {"bytes=0-6", 206, "console", "bytes 0-6/15"},
      {"bytes=8-", 206, "log(1);", "bytes 8-14/15"},
      {"bytes=-2", 206, ");", "bytes 13-14/15"},
      {"bytes=11-99", 206, "(1);", "bytes 11-14/15"},
      {"bytes=-99", 206, "console.log(1);", "bytes 0-14/15"},
      {"bytes=0-99,0-99", 200, "console.log(1);", ""},  // more than the file: the whole of it
      {"bytes=20-30", 416, "invalid range: failed to overlap\n", "bytes */15"},
      {"bytes=5-2", 416, "invalid range\n", ""},
      {"items=0-1", 416, "invalid range\n", ""},
      {"bytes=x-1", 416, "invalid range\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = Serve(root, "/js/app.js", {{"range", c.range}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.header("Content-Range"), c.contentRange);
    if (c.status == 416) {
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.header("ETag"), "");
    } else {
      EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
    }
  }
  // Two ranges: one part each, with its range and the file's type.
  auto r = Serve(root, "/js/app.js", {{"range", "bytes=0-0, 8-10"}});
  ASSERT_EQ(r.status, 206);
  const std::string type = r.header("Content-Type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
  const std::string b = type.substr(type.find('=') + 1);
  EXPECT_EQ(r.body, "--" + b + "\r\nContent-Range: bytes 0-0/15\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\nc" +
                        "\r\n--" + b + "\r\nContent-Range: bytes 8-10/15\r\nContent-Type: text/javascript; charset=utf-8" +
                        "\r\n\r\nlog\r\n--" + b + "--\r\n");
  // An If-Range that does not hold gives the whole file.
  auto whole = Serve(root, "/js/app.js", {{"range", "bytes=0-6"}, {"if-range", "\"some-tag\""}});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "console.log(1);");
  // By date: the file's own modification time holds, any other does not.
  const std::string modified = Serve(root, "/js/app.js", {}).header("Last-Modified");
  EXPECT_EQ(Serve(root, "/js/app.js", {{"range", "bytes=0-6"}, {"if-range", modified}}).status, 206);
  EXPECT_EQ(Serve(root, "/js/app.js", {{"range", "bytes=0-6"}, {"if-range", "Mon, 01 Jan 2001 00:00:00 GMT"}}).status,
            200);
}

TEST_F(FileServerTest, DatesInAllThreeForms) {
  // Sun, 06 Nov 1994 08:49:37 GMT.
  const struct timespec times[2] = {{784111777, 0}, {784111777, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "/js/app.js").c_str(), times, 0), 0);
  ASSERT_EQ(Serve(root, "/js/app.js", {}).header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  const struct {
    const char* date;
    bool same;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true},
      {"Sun Nov  6 08:49:37 1994", true},
      {"Sun Nov 6 08:49:36 1994", false},
      {"Sunday, 06-Nov-94 08:49:37", false},
      {"06 Nov 1994", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(Serve(root, "/js/app.js", {{"if-modified-since", c.date}}).status, c.same ? 304 : 200);
    EXPECT_EQ(Serve(root, "/js/app.js", {{"range", "bytes=0-6"}, {"if-range", c.date}}).status, c.same ? 206 : 200);
  }
}

}  // namespace

namespace {

using orvanet::fileserver::File;
using orvanet::fileserver::neuteredFileSystem;

TEST_F(FileServerTest, TheNeuteredFileSystemOpensNoDirectoryWithoutItsIndexPage) {
  const struct {
    const char* name;
    bool opens;
    bool dir;
  } cases[] = {
      {"/js/app.js", true, false}, {"/", true, true},          {"/empty", false, false},
      {"/js", false, false},       {"/nothing", false, false}, {"/../secret.txt", false, false},
      {"/link.txt", false, false},
  };
  const neuteredFileSystem fs(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File file;
    const auto e = fs.Open(c.name, file);
    EXPECT_EQ(!e, c.opens) << e.message();
    if (c.opens) {
      EXPECT_EQ(file.dir, c.dir);
    }
  }
}

// Each header once, also on the fallback page that passes the no-cache
// rule twice; HTML carries no entity tag.
TEST_F(FileServerTest, HtmlAnswersCarryEachNoCacheHeaderOnce) {
  for (const char* path : {"/", "/nothing"}) {
    SCOPED_TRACE(path);
    const auto r = Serve(root, path, {});
    EXPECT_EQ(r.status, 200);
    for (const char* name : {"Cache-Control", "Pragma", "Expires", "Content-Type"}) {
      EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(), [&](const auto& h) { return h.first == name; }), 1)
          << name;
    }
    EXPECT_EQ(r.header("ETag"), "");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "");
  }
}

// Without a fallback page's name a 404 stays a 404: passing the page's body
// on without its held status would answer "404 page not found" with 200.
TEST_F(FileServerTest, WithoutAFallbackNameAnUnknownPathStaysNotFound) {
  const auto r = Serve(root, "/nothing", {}, "");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 page not found\n");
}

}  // namespace
