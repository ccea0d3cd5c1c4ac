// Who may define a scope: a pattern is covered only by patterns at least
// as wide, and a token holds a scope's rights only where every pattern is
// covered in the same way. Texts from peers that a JSON document, a file
// or a C string would not take: refused before they are used, and never an
// exception in the thread that uses them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_comm.h"
#include "scope_tree3.h"
#include "secured_fixture.h"
#include "text_check.h"
#include "token_scope_check.h"
#include "scope_publisher.h"

namespace comm::datalayer {
namespace {

using testing::scope;
using testing::ScopePublisher;
using testing::tokenRecord;

TEST(ScopeCoverTest, APatternIsCoveredOnlyByPatternsAtLeastAsWide) {
  struct Case {
    const char* held;
    const char* asked;
    bool covered;
  };
  const Case cases[] = {
      {"**", "**", true},
      {"**", "a/**", true},
      {"**", "", true},
      {"a/**", "a/**", true},
      {"a/**", "a", true},
      {"a/**", "a/*/c", true},
      {"a/**", "a/**/c", true},
      {"a/**", "b/**", false},
      {"a/**", "**", false},
      {"a/*", "a/b", true},
      {"a/*", "a/*", true},
      {"a/*", "a/**", false},  // one segment does not cover every depth
      {"*", "**", false},
      {"a/*/c", "a/**/c", false},
      {"a/*/**", "a/**", false},
      {"a/*/**", "a/*", true},
      {"a/b", "a/*", false},
      {"a/b", "a/b", true},
      {"a/b", "a/b/c", false},
      {"a/b/**", "a/b/c/**", true},
  };
  // The read rights of a token that holds the one scope "held": a remote
  // provider with that token may publish a scope that asks for reading the
  // pattern exactly when "held" covers it.
  const std::vector<std::string> held{"held"};
  const Variant token = tokenRecord(&held);
  for (const Case& c : cases) {
    TokenScopeCheck check;
    check.addScope(scope("held", {c.held}));
    ScopePublisher provider(check, "peer");
    EXPECT_EQ(provider.publish({scope("asked", {c.asked})}, &token) == DlResult(DL_OK), c.covered)
        << c.held << " covers " << c.asked;
  }
  // Addresses keep their rule: a segment that is the text "**" is one
  // segment for "*".
  ScopeTree3 tree;
  tree.addScope("a/*", "one", false);
  std::set<std::string> found;
  tree.findScopes("a/**", found);
  EXPECT_EQ(found.count("one"), 1U);
}

TEST(ScopeCoverTest, TokenHoldsAScopeOnlyWhenEveryPatternIsCoveredInTheSameWay) {
  TokenScopeCheck check;
  check.addScope(scope("axes.x", {}, {}, {"motion/axs/*"}));
  check.addScope(scope("motion.rw", {}, {"motion/**"}));
  const std::vector<std::string> both{"axes.x", "motion.rw"};
  const Variant token = tokenRecord(&both);
  struct Case {
    const char* what;
    ScopeT scope;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"create on one axis level", scope("n", {}, {}, {"motion/axs/*"}), true},
      {"create at every depth", scope("n", {}, {}, {"motion/axs/**"}), false},
      {"read and write below motion", scope("n", {"motion/axs/X1"}, {"motion/**"}), true},
      {"all rights on one axis", scope("n", {}, {}, {}, {"motion/axs/X1"}), true},
      {"all rights on the axes' level and below", scope("n", {}, {}, {}, {"motion/axs/**"}), false},
      {"read elsewhere", scope("n", {"plc/**"}), false},
      {"nothing", scope("n", {}), true},
  };
  ScopePublisher provider(check, "peer");
  for (const Case& c : cases) {
    const DlResult answer = provider.publish({c.scope}, &token);
    EXPECT_EQ(answer == DlResult(DL_OK), c.holds) << c.what;
    if (!c.holds) {
      EXPECT_EQ(answer, DlResult(DL_SEC_UNAUTHORIZED)) << c.what;
    }
  }
  // A provider of the host (no token record) is not bound by a token.
  ScopePublisher local(check, "local");
  EXPECT_EQ(local.publish({scope("m", {"plc/**"})}), DL_OK);
}

// Bytes that are no UTF-8 text, and texts that are.
struct TextCase {
  std::string text;
  bool utf8;
  bool name;
};

std::vector<TextCase> textCases() {
  using namespace std::string_literals;
  return {
      {"", true, true},
      {"datalayer.plain", true, true},
      {"grüße-ℳ-😀", true, true},
      {"tab\there", true, false},
      {"line\nbreak", true, false},
      {"del\x7f", true, false},
      {"nul\0inside"s, false, false},
      {"\xff", false, false},
      {"datalayer.\xff", false, false},
      {"\xc0\xaf", false, false},          // overlong "/"
      {"\xe0\x80\xaf", false, false},      // overlong "/"
      {"\xed\xa0\x80", false, false},      // surrogate
      {"\xf4\x90\x80\x80", false, false},  // above U+10FFFF
      {"\xc3", false, false},              // cut short
      {"\xe2\x82", false, false},
      {"\x80", false, false},              // continuation alone
      {"\xf8\x88\x80\x80\x80", false, false},
  };
}

TEST(TextCheckTest, Utf8TextAndNames) {
  for (const TextCase& c : textCases()) {
    EXPECT_EQ(isUtf8Text(c.text), c.utf8) << ::testing::PrintToString(c.text);
    EXPECT_EQ(isNameText(c.text), c.name) << ::testing::PrintToString(c.text);
  }
}

// A user or password that is no UTF-8 text cannot go into the JSON body
// of a login: refused without throwing. The login sends a user with control
// characters escaped (a forward list refuses it, see the forward manager).
TEST(TextCheckTest, LoginWithAUserOrPasswordThatIsNoTextIsRefusedWithoutThrowing) {
  struct Case {
    const char* address;
    DlResult login;
  };
  const Case cases[] = {
      {"tcp://%FF:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://user:%FF@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%C0%AF:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%ED%A0%80:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%uD800:pw@127.0.0.1:1", DL_INVALID_VALUE},  // a surrogate by its code
      {"tcp://us%00er:pw@127.0.0.1:1", DL_CLIENT_NOT_CONNECTED},
      {"tcp://us%0Aer:pw@127.0.0.1:1", DL_CLIENT_NOT_CONNECTED},
      {"tcp://gr%C3%BC%C3%9Fe:pw%0A@127.0.0.1:1", DL_CLIENT_NOT_CONNECTED},  // a password may hold a line break
      {"tcp://boss:secret@127.0.0.1:1", DL_CLIENT_NOT_CONNECTED},
      {"ipc://", DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // No device listens at the login port.
    std::string address = c.address;
    if (address.rfind("tcp://", 0) == 0) address += "?sslport=" + std::to_string(testing::freeTcpPort());
    ControlComm control(address, 2069);
    std::string token;
    DlResult result = DL_OK;
    if (address.rfind("tcp://", 0) == 0) {
      EXPECT_NO_THROW(result = control.loginIntern(token));
      EXPECT_EQ(result, c.login);
      EXPECT_TRUE(token.empty());
    }
    EXPECT_NO_THROW(result = control.login());
    EXPECT_EQ(result, c.login);
  }
}

}  // namespace
}  // namespace comm::datalayer
