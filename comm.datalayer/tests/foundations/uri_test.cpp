#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "client_control.h"
#include "uri.h"

using namespace comm::datalayer;

namespace {

// Absent parts print as "<null>" so that empty and absent differ.
std::string part(const char* p) { return p == nullptr ? "<null>" : std::string(p); }

struct Parsed {
  std::string scheme, user, password, host, port, path, query, fragment;
  int result;
};

Parsed parse(const std::string& input) {
  auto record = std::make_unique<uri>();
  const int result = uriparse(input.c_str(), record.get());
  return {part(record->scheme), part(record->user),  part(record->password), part(record->host),
          part(record->port),   part(record->path),  part(record->query),    part(record->fragment),
          result};
}

constexpr const char* N = "<null>";

struct ParseCase {
  const char* input;
  Parsed expected;
};

}  // namespace

TEST(UriTest, ParsesEveryFormOfConnectionString) {
  const ParseCase cases[] = {
      {"tcp://boss:secret@10.0.0.5:2069/dl/x?token=abc&q=1#frag",
       {"tcp", "boss", "secret", "10.0.0.5", "2069", "/dl/x", "token=abc&q=1", "frag", 0}},
      {"tcp://10.0.0.5:2070", {"tcp", N, N, "10.0.0.5", "2070", N, N, N, 0}},
      {"tcp://host", {"tcp", N, N, "host", N, N, N, N, 0}},
      {"tcp://user@host", {"tcp", "user", N, "host", N, N, N, N, 0}},
      {"tcp://host:", {"tcp", N, N, "host", "", N, N, N, 0}},
      {"tcp://[fe80::1]:2069/p", {"tcp", N, N, "[fe80::1]", "2069", "/p", N, N, 0}},
      {"tcp://u:p@[::1]", {"tcp", "u", "p", "[::1]", N, N, N, N, 0}},
      {"tcp://u:p@a@b:1", {"tcp", "u", "p", "a@b", "1", N, N, N, 0}},
      {"tcp://host:1:2", {"tcp", N, N, "host", "1:2", N, N, N, 0}},
      {"tcp://u:p:q@h", {"tcp", "u", "p:q", "h", N, N, N, N, 0}},
      {"ipc://", {"ipc", N, N, N, N, N, N, N, 0}},
      {"ipc://user:pw@", {"ipc", "user", "pw", "", N, N, N, N, 0}},
      {"ipc:///tmp/dl/frontend", {"ipc", N, N, N, N, "/tmp/dl/frontend", N, N, 0}},
      {"inproc:///tmp/datalayer/frontend", {"inproc", N, N, N, N, "/tmp/datalayer/frontend", N, N, 0}},
      {"intern", {"intern", N, N, N, N, N, N, N, 0}},
      {"", {"", N, N, N, N, N, N, N, 0}},
      {"file:/etc/x", {"file", N, N, N, N, "/etc/x", N, N, 0}},
      {"tcp:", {"tcp", N, N, N, N, N, N, N, 0}},
      {"tcp:?a=b#c", {"tcp", N, N, N, N, N, "a=b", "c", 0}},
      {"tcp:#c", {"tcp", N, N, N, N, N, N, "c", 0}},
      {"localhost:2069", {"localhost", N, N, N, N, N, N, N, 1}},
      {"tcp://:pw@h", {"tcp", ":pw", N, "h", N, N, N, N, 0}},
      {"tcp://h?x", {"tcp", N, N, "h", N, N, "x", N, 0}},
      {"tcp://h#f?x", {"tcp", N, N, "h", N, N, N, "f?x", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed got = parse(c.input);
    EXPECT_EQ(got.result, c.expected.result);
    EXPECT_EQ(got.scheme, c.expected.scheme);
    EXPECT_EQ(got.user, c.expected.user);
    EXPECT_EQ(got.password, c.expected.password);
    EXPECT_EQ(got.host, c.expected.host);
    EXPECT_EQ(got.port, c.expected.port);
    EXPECT_EQ(got.path, c.expected.path);
    EXPECT_EQ(got.query, c.expected.query);
    EXPECT_EQ(got.fragment, c.expected.fragment);
  }
}

TEST(UriTest, GeneratesBackWithAndWithoutMask) {
  // masked: user and password hidden, the rest as parsed; reader: what
  // traces and readers of an address are shown, the value of every "token"
  // key hidden too.
  struct Case {
    const char* input;
    const char* plain;
    const char* masked;
    const char* reader;
  };
  const Case cases[] = {
      {"tcp://boss:secret@10.0.0.5:2069", "tcp://boss:secret@10.0.0.5:2069", "tcp://***:***@10.0.0.5:2069",
       "tcp://***:***@10.0.0.5:2069"},
      {"tcp://10.0.0.5:2069", "tcp://10.0.0.5:2069", "tcp://10.0.0.5:2069", "tcp://10.0.0.5:2069"},
      {"tcp://u:p@h/path?a=1#f", "tcp://u:p@h/path?a=1#f", "tcp://***:***@h/path?a=1#f", "tcp://***:***@h/path?a=1#f"},
      {"tcp://h:2070?token=eyJhbGciOi&x=1", "tcp://h:2070?token=eyJhbGciOi&x=1", "tcp://h:2070?token=eyJhbGciOi&x=1",
       "tcp://h:2070?token=***&x=1"},
      {"tcp://h?a=1&token=s3cret", "tcp://h?a=1&token=s3cret", "tcp://h?a=1&token=s3cret", "tcp://h?a=1&token=***"},
      {"tcp://h?TOKEN=s3cret&tokens=ok", "tcp://h?TOKEN=s3cret&tokens=ok", "tcp://h?TOKEN=s3cret&tokens=ok",
       "tcp://h?TOKEN=***&tokens=ok"},
      {"tcp://user@h", "tcp://user@h", "tcp://***@h", "tcp://***@h"},
      {"ipc://", "ipc://", "ipc://", "ipc://"},
      {"intern", "intern://", "intern://", "intern"},
      {"inproc:///tmp/datalayer/frontend", "inproc:///tmp/datalayer/frontend", "inproc:///tmp/datalayer/frontend",
       "inproc:///tmp/datalayer/frontend"},
      {"tcp://[::1]:2069", "tcp://[::1]:2069", "tcp://[::1]:2069", "tcp://[::1]:2069"},
      // A "#" in an unencoded key moves the rest into the fragment: its token is hidden there too.
      {"tcp://h:2069?publickey=ab#cd&token=s3cret", "tcp://h:2069?publickey=ab#cd&token=s3cret",
       "tcp://h:2069?publickey=ab#cd&token=s3cret", "tcp://h:2069?publickey=ab#cd&token=***"},
      {"tcp://h?publickey=a#b#token=s3cret&x=1", "tcp://h?publickey=a#b#token=s3cret&x=1",
       "tcp://h?publickey=a#b#token=s3cret&x=1", "tcp://h?publickey=a#b#token=***&x=1"},
      {"tcp://h?k=a?token=s3cret", "tcp://h?k=a?token=s3cret", "tcp://h?k=a?token=s3cret", "tcp://h?k=a?token=***"},
      {"tcp://h?token=", "tcp://h?token=", "tcp://h?token=", "tcp://h?token=***"},
      {"tcp://h?mytoken=s&x=token=y", "tcp://h?mytoken=s&x=token=y", "tcp://h?mytoken=s&x=token=y",
       "tcp://h?mytoken=s&x=token=y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto record = std::make_unique<uri>();
    uriparse(c.input, record.get());
    EXPECT_EQ(uriGenerate(*record, false), c.plain);
    EXPECT_EQ(uriGenerate(*record, true), c.masked);
    EXPECT_EQ(maskConnectString(c.input), c.reader);
  }
}

// A record's fields point into its own buffer: a copy would point into the
// source and print whatever the source holds later, or freed memory.
TEST(UriTest, RecordFieldsPointIntoItsOwnBufferSoItCannotBeCopied) {
  static_assert(!std::is_copy_constructible_v<uri> && !std::is_copy_assignable_v<uri>);
  auto record = std::make_unique<uri>();
  ASSERT_EQ(uriparse("tcp://user:pw@host:2070/p", record.get()), 0);
  for (const char* field : {record->scheme, record->user, record->password, record->host, record->port, record->path}) {
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field, record->buffer);
    EXPECT_LT(field, record->buffer + sizeof record->buffer);
  }
}

TEST(UriTest, MaskHidesCredentialsEntirely) {
  const std::string secret = "VeryLongPassword123";
  auto record = std::make_unique<uri>();
  uriparse(("tcp://admin:" + secret + "@host:2069?token=" + secret).c_str(), record.get());
  // The mask hides user and password, not even their length; the query is
  // printed as parsed.
  const std::string masked = uriGenerate(*record, true);
  EXPECT_EQ(masked, "tcp://***:***@host:2069?token=" + secret);
  EXPECT_EQ(masked.find("admin"), std::string::npos);
  const std::string shown = maskConnectString("tcp://admin:" + secret + "@host:2069?token=" + secret);
  EXPECT_EQ(shown.find(secret), std::string::npos);
  EXPECT_EQ(shown.find("admin"), std::string::npos);
  EXPECT_EQ(shown, "tcp://***:***@host:2069?token=***");
}

TEST(UriTest, BadInputIsBoundedAndNeverOverruns) {
  EXPECT_EQ(uriparse(nullptr, nullptr), 0);
  auto record = std::make_unique<uri>();
  EXPECT_EQ(uriparse(nullptr, record.get()), 0);
  EXPECT_EQ(record->scheme, nullptr);
  EXPECT_EQ(uriparse("tcp://h", nullptr), 0);

  // Far beyond the buffer: only the first 2084 characters are looked at.
  const std::string longHost(10000, 'h');
  auto big = std::make_unique<uri>();
  EXPECT_EQ(uriparse(("tcp://" + longHost + ":1").c_str(), big.get()), 0);
  ASSERT_NE(big->host, nullptr);
  EXPECT_EQ(std::string(big->host).size(), 2084u - 6u);
  EXPECT_EQ(big->port, nullptr);

  // Exactly 2084 characters: the last one still counts.
  const std::string exact = "tcp://" + std::string(2084 - 6 - 2, 'h') + ":7";
  ASSERT_EQ(exact.size(), 2084u);
  auto whole = std::make_unique<uri>();
  EXPECT_EQ(uriparse(exact.c_str(), whole.get()), 0);
  ASSERT_NE(whole->port, nullptr);
  EXPECT_STREQ(whole->port, "7");

  // A scheme alone of that length has no room for its terminator: it is
  // cut inside the buffer, never written past it.
  auto scheme = std::make_unique<uri>();
  EXPECT_EQ(uriparse(std::string(2084, 's').c_str(), scheme.get()), 0);
  ASSERT_NE(scheme->scheme, nullptr);
  EXPECT_EQ(std::string(scheme->scheme).size(), 2083u);

  // Many separators: every part still fits the buffer.
  std::string separators = "s://";
  while (separators.size() < 2083) {
    separators += "u:@:/?#";
  }
  auto odd = std::make_unique<uri>();
  uriparse(separators.c_str(), odd.get());
  EXPECT_EQ(odd->buffer[sizeof(odd->buffer) - 1], '\0');
  uriGenerate(*odd, true);
}
