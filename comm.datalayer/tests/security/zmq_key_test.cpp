/*
 * Checks the broker's CurveZMQ key pair: where it comes from, that its halves match, and how its
 * public half is offered as a node. Without a system, or with an incomplete configured pair, a
 * ZmqKey generates its own; with a complete one it takes over the configured halves. Given a
 * system, it also registers its node with the internal provider for as long as it lives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <zmq.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "support/environment.h"
#include "zmq_key.h"

namespace comm::datalayer {
namespace {

// Z85 writes four bytes as five characters, so a 32-byte key takes 40. The span equals 40 only if
// no character lies outside the alphabet.
bool isZ85Key(const char* text) {
  static const char* alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  return std::strlen(text) == 40 && std::strspn(text, alphabet) == 40;
}

TEST(ZmqKeyTest, GeneratedPairsDifferAndAreZ85) {
  ZmqKey first(nullptr);
  ZmqKey second(nullptr);
  EXPECT_TRUE(isZ85Key(first.getKeyPublic()));
  EXPECT_TRUE(isZ85Key(first.getKeyPrivate()));
  EXPECT_STRNE(first.getKeyPublic(), second.getKeyPublic());
  // The halves belong together.
  char derived[41] = {};
  // Deriving the public half from the private one proves the match, which two well-formed strings
  // alone would not. The buffer holds 40 characters and the closing zero.
  ASSERT_EQ(zmq_curve_public(derived, first.getKeyPrivate()), 0);
  EXPECT_STREQ(derived, first.getKeyPublic());
}

TEST(ZmqKeyTest, ConfiguredPairOfTheSystemIsCutToFortyAndAMissingHalfIsReplaced) {
  char pub[41], sec[41];
  zmq_curve_keypair(pub, sec);
  test::TempDir dir("zmqkey");
  DatalayerSystem system(dir.path());
  system.start(false);
  // The pair is set before the key is built. Each half is 45 characters here, and the last five
  // must be cut off.
  system.setServerKeypair(std::string(pub) + "EXTRA", std::string(sec) + "EXTRA");
  {
    // The inner block ends this key before the next one is built on the same system, as both use
    // the same node path.
    ZmqKey configured(&system);
    EXPECT_STREQ(configured.getKeyPublic(), pub);
    EXPECT_STREQ(configured.getKeyPrivate(), sec);
  }
  for (const auto& [publicHalf, privateHalf] :
       {std::pair<std::string, std::string>{pub, ""}, std::pair<std::string, std::string>{"", sec}}) {
    system.setServerKeypair(publicHalf, privateHalf);
    ZmqKey halfOnly(&system);
    // The half that was given is dropped too: combined with a newly generated partner it would not
    // form a pair.
    EXPECT_STRNE(halfOnly.getKeyPublic(), pub);
    EXPECT_STRNE(halfOnly.getKeyPrivate(), sec);
    EXPECT_TRUE(isZ85Key(halfOnly.getKeyPublic()));
    char derived[41] = {};
    ASSERT_EQ(zmq_curve_public(derived, halfOnly.getKeyPrivate()), 0);
    EXPECT_STREQ(derived, halfOnly.getKeyPublic());
  }
  system.stop(false);
}

// Like every node handler of the broker, the key withdraws its node when it
// goes: the internal provider lives on with the factory (a broker whose start
// failed is deleted while the process goes on), and a registration left
// behind would hand its requests to a freed handler.
TEST(ZmqKeyTest, DestructionWithdrawsTheNodeFromTheInternalProvider) {
  test::TempDir dir("zmqkeynode");
  DatalayerSystem system(dir.path());
  system.start(false);
  IProvider* provider = system.factory()->createProvider("intern");
  ASSERT_NE(provider, nullptr);
  // Asks the provider afresh on each call, so the same check works before, during and after the
  // key's life. A null table counts as not registered.
  const auto registered = [provider] {
    Variant paths;
    EXPECT_EQ(provider->getRegisteredNodePaths(paths), DL_OK);
    const char* const* table = paths.getStringTable();
    for (size_t i = 0; table != nullptr && i < paths.getCount(); ++i) {
      if (std::strcmp(table[i], "datalayer/curvemq/publickey") == 0) return true;
    }
    return false;
  };
  // Rules out a node that was there from the start, which would make the check inside the block
  // meaningless.
  EXPECT_FALSE(registered());
  {
    ZmqKey key(&system);
    EXPECT_TRUE(registered());
  }
  EXPECT_FALSE(registered());
  system.stop(false);
}

TEST(ZmqKeyTest, NodeServesThePublicKeyAndRefusesEverythingElse) {
  ZmqKey key(nullptr);
  // The start values are the opposite of what is expected, here and for write and browse below, so
  // a callback that is never called fails the test. Results are read right after each call, so the
  // callback must run before the handler returns.
  DlResult result = DL_FAILED;
  std::string served;
  key.onRead("datalayer/curvemq/publickey", nullptr, [&](DlResult r, const Variant* value) {
    result = r;
    if (value != nullptr && value->getType() == VariantType::STRING) served = value->getString();
  });
  EXPECT_EQ(result, DL_OK);
  EXPECT_EQ(served, key.getKeyPublic());
  Variant data;
  DlResult write = DL_OK;
  key.onWrite("datalayer/curvemq/publickey", &data, [&](DlResult r, const Variant*) { write = r; });
  EXPECT_EQ(write, DL_UNSUPPORTED);
  DlResult browse = DL_OK;
  key.onBrowse("datalayer/curvemq/publickey", [&](DlResult r, const Variant*) { browse = r; });
  EXPECT_EQ(browse, DL_UNSUPPORTED);
}

}  // namespace
}  // namespace comm::datalayer
