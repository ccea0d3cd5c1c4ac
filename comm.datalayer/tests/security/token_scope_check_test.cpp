/*
 * Checks the decisions of TokenScopeCheck without a broker. Most tests enter scopes, build a
 * message whose token part is a record from tokenRecord, and pass it to isAllowed with one end of
 * a SocketPair. The result says whether the message goes on, and a refused one can be read back
 * from the other end with its status. Other tests ask getAllowed directly, filter a browse list,
 * or let a provider publish and withdraw its scopes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "token_scope_check.h"
#include "scope_publisher.h"
#include "secured_fixture.h"
#include "support/message_values.h"

namespace comm::datalayer {
namespace {

using testing::scope;
using testing::SocketPair;
using testing::tokenRecord;

class TokenScopeCheckTest : public ::testing::Test {
 protected:
  // Diagnosis of entry n of an answer.
  static const Diagnosis* diagnosis(const ZmqMessage& message, uint64_t n, Variant& holder) {
    // The returned pointer reads from the data in holder, so the holder must outlive it and must
    // not be refilled while it is in use. Null means that the entry has no value, holds another
    // type or fails verification.
    if (static_cast<int32_t>(messageValue(message, holder, n)) < 0 || holder.getType() != VariantType::FLATBUFFERS) return nullptr;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(holder.getData()), holder.getSize());
    if (!VerifyDiagnosisBuffer(verifier)) return nullptr;
    return GetDiagnosis(holder.getData());
  }

  TokenScopeCheck check;
  SocketPair pair;
};

TEST_F(TokenScopeCheckTest, KindsAreCheckedAgainstTheirListOrRefused) {
  check.addScope(scope("reader", {"a/b/c"}));
  const std::vector<std::string> granted{"reader"};
  const Variant token = tokenRecord(&granted);
  struct Case {
    ZmqMessage::MessageTypes kind;
    bool routed;
  };
  // The scope lists a/b/c for reading only. That covers reading, subscribing, browsing and
  // metadata, but not writing, creating or deleting. The bulk kinds, UNKNOWN and STOP are refused
  // although the token's scope matches the address.
  const std::vector<Case> cases = {
      {ZmqMessage::READ, true},          {ZmqMessage::SUBSCRIPTION, true},   {ZmqMessage::BROWSE, true},
      {ZmqMessage::METADATA, true},      {ZmqMessage::WRITE, false},         {ZmqMessage::CREATE, false},
      {ZmqMessage::DELETE, false},       {ZmqMessage::PING, true},           {ZmqMessage::CAPABILITIES, true},
      {ZmqMessage::BULK_READ, false},    {ZmqMessage::BULK_WRITE, false},    {ZmqMessage::BULK_BROWSE, false},
      {ZmqMessage::UNKNOWN, false},      {ZmqMessage::STOP, false},
  };
  for (const Case& c : cases) {
    ZmqMessage message(c.kind, "a/b/c", 7, token);
    EXPECT_EQ(check.isAllowed(message, pair.near, false), c.routed) << messageTypeName(c.kind);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    // Checks both directions: a refused message must be answered within 200 ms, and one that goes
    // on must leave nothing on the socket. The second case polls without waiting, which keeps the
    // loop short.
    EXPECT_EQ(pair.answered(answer, c.routed ? 0 : 200), !c.routed);
    if (!c.routed) {
      EXPECT_EQ(answer.getStatusCode(0), DL_SEC_UNAUTHORIZED);
      EXPECT_TRUE(answer.getMessageType(0).response);
    }
  }
}

// The check judges the address the request is routed to: the one without
// its leading and trailing slashes.
TEST_F(TokenScopeCheckTest, AddressesAreJudgedAsTheyAreRoutedWithoutOuterSlashes) {
  check.addScope(scope("any-x", {"*/x"}));
  check.addScope(scope("ab", {"a/b"}));
  const std::vector<std::string> granted{"ab", "any-x"};
  const Variant token = tokenRecord(&granted);
  struct Case {
    const char* sent;
    const char* routed;
    bool allowed;
  };
  const Case cases[] = {
      {"/x", "x", false},       // "*/x" would take the empty first segment
      {"x/", "x", false},       {"q/x", "q/x", true},  {"/a/b/", "a/b", true},
      {"a/b//", "a/b", true},   {"//a/b", "a/b", true}, {"/q/x", "q/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ZmqMessage message(ZmqMessage::READ, "", 7, token);
    zmq_msg_t frame;
    // The frame is one byte longer than the text because the address travels with its closing
    // zero; it is read back as a C string below.
    zmq_msg_init_size(&frame, std::strlen(c.sent) + 1);
    std::memcpy(zmq_msg_data(&frame), c.sent, std::strlen(c.sent) + 1);
    ASSERT_EQ(message.setDataPartIndex(&frame, ZmqMessage::ADDRESS, 0, true), DL_OK);
    zmq_msg_close(&frame);
    EXPECT_EQ(check.isAllowed(message, pair.near, false), c.allowed);
    if (c.allowed) {
      // isAllowed changes the message as well as judging it: //a/b goes in and a/b is what the
      // message holds afterwards. The address checked and the address routed are therefore the
      // same text.
      EXPECT_STREQ(addressText(message, 0), c.routed);
    }
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    EXPECT_EQ(pair.answered(answer, c.allowed ? 0 : 200), !c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(answer.getStatusCode(0), DL_SEC_UNAUTHORIZED);
    }
  }
}

TEST_F(TokenScopeCheckTest, ReadScopeGrantsBrowseOfAncestorsButNoWriteOrCreate) {
  check.addScope(scope("reader", {"a/b/c"}));
  const std::vector<std::string> granted{"reader"};
  const Variant token = tokenRecord(&granted);
  // A right to read a/b/c also lets the token browse each ancestor up to the root, since a client
  // could not find its way down to the node otherwise. Reading stays limited to the node itself:
  // a/b can be browsed but not read.
  for (const char* address : {"", "a", "a/b", "a/b/c"}) {
    const auto allowed = check.getAllowed(address, GetToken(token.getData()));
    EXPECT_TRUE(allowed.browse) << address;
    EXPECT_EQ(allowed.read, std::string(address) == "a/b/c") << address;
    EXPECT_FALSE(allowed.write);
    EXPECT_FALSE(allowed.create);
    EXPECT_EQ(allowed.create, allowed.remove);
  }
}

TEST_F(TokenScopeCheckTest, MessageWithoutTokenPassesAndAnswerOnlyFromBackend) {
  // The check judges token records and does not demand one. In the secured broker it is the server
  // that refuses a TCP peer without a token, before this point.
  ZmqMessage plain(ZmqMessage::WRITE, "x", 1, Variant());
  EXPECT_TRUE(check.isAllowed(plain, pair.near, false));

  // The third argument of isAllowed tells whether the message came in on the backend. Providers
  // answer there, so a flagged READ passes, while the same message on the frontend is refused and
  // answered.
  ZmqMessage answerOnFrontend(ZmqMessage::READ, "x", 2, Variant());
  answerOnFrontend.setMessageType(ZmqMessage::READ, true, false, 0);
  EXPECT_FALSE(check.isAllowed(answerOnFrontend, pair.near, false));
  ZmqMessage back(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_TRUE(pair.answered(back));
  EXPECT_EQ(back.getStatusCode(0), DL_SEC_UNAUTHORIZED);

  ZmqMessage answerOnBackend(ZmqMessage::READ, "x", 3, Variant());
  answerOnBackend.setMessageType(ZmqMessage::READ, true, false, 0);
  EXPECT_TRUE(check.isAllowed(answerOnBackend, pair.near, true));
}

TEST_F(TokenScopeCheckTest, ResponseFlagOnARegistrationDoesNotSkipTheCheck) {
  check.addScope(scope("exec", {}, {}, {"mine/**"}));
  const std::vector<std::string> none{};
  const Variant token = tokenRecord(&none);
  // The call says backend and the flag says answer, the combination that lets a READ pass. For
  // these five kinds the flag is ignored, and the token with its empty scope list is refused each
  // time.
  for (ZmqMessage::MessageTypes kind : {ZmqMessage::REGISTER, ZmqMessage::UNREGISTER, ZmqMessage::REGISTER_SCOPE,
                                        ZmqMessage::REGISTER_RT, ZmqMessage::UNREGISTER_RT}) {
    ZmqMessage message(kind, "mine/node", 4, token);
    message.setMessageType(kind, true, false, 0);
    EXPECT_FALSE(check.isAllowed(message, pair.near, true)) << messageTypeName(kind);
    ZmqMessage back(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(pair.answered(back));
    EXPECT_EQ(back.getStatusCode(0), DL_SEC_UNAUTHORIZED);
  }
}

TEST_F(TokenScopeCheckTest, TokenPartThatIsNotAVerifiedRecordIsRefused) {
  // Three ways to miss a record: a text, a number, and bytes of the right variant type that do not
  // form a token. The last passes a check of the type alone and is only caught by verifying its
  // content.
  const std::vector<Variant> bad = [] {
    std::vector<Variant> v(3);
    v[0].setValue(std::string("eyJhbGciOi.plain.text"));
    v[1].setValue(uint32_t{5});
    const uint8_t junk[16] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    v[2].setFlatbuffers(junk, sizeof junk);
    return v;
  }();
  for (const Variant& token : bad) {
    ZmqMessage message(ZmqMessage::READ, "x", 5, token);
    EXPECT_FALSE(check.isAllowed(message, pair.near, false));
    ZmqMessage back(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(pair.answered(back));
    EXPECT_EQ(back.getStatusCode(0), DL_SEC_UNAUTHORIZED);
  }
}

TEST_F(TokenScopeCheckTest, RefusedEntriesCarryTheDiagnosisAndAllRefusedGoesBack) {
  // Entered as zeta before alpha, yet reported as alpha, zeta: the identifiers come out ascending,
  // whatever the order of entry. Both patterns match p/q, so either scope would have been enough.
  check.addScope(scope("zeta", {"p/**"}));
  check.addScope(scope("alpha", {"p/q"}));
  const std::vector<std::string> granted{"other"};
  const Variant token = tokenRecord(&granted);
  ZmqMessage message(ZmqMessage::READ, "p/q", 9, token);
  message.addData("nothing/here", nullptr, 0);
  // Neither entry is allowed, so nothing is left to route. The message goes back whole, with a
  // diagnosis for each of its two entries.
  EXPECT_FALSE(check.isAllowed(message, pair.near, false));
  ZmqMessage back(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_TRUE(pair.answered(back));
  ASSERT_EQ(back.getDataCount(), 2u);
  Variant holder;
  const Diagnosis* first = diagnosis(back, 0, holder);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mainDiagnosisCode(), 0x080F0600u);
  EXPECT_EQ(first->detailedDiagnosisCode(), 0u);
  EXPECT_STREQ(first->dynamicDescription()->c_str(), "Need one scope of alpha zeta");
  EXPECT_STREQ(first->entity()->c_str(), "datalayer");
  ASSERT_EQ(first->moreInfo()->size(), 1u);
  EXPECT_STREQ(first->moreInfo()->Get(0)->key()->c_str(), "requiredScopes");
  EXPECT_STREQ(first->moreInfo()->Get(0)->value()->c_str(), "alpha, zeta");
  EXPECT_EQ(first->cause(), nullptr);
  Variant holder2;
  const Diagnosis* second = diagnosis(back, 1, holder2);
  ASSERT_NE(second, nullptr);
  // No scope covers nothing/here, so the list of required scopes is empty and the sentence ends
  // after its last fixed word. The entry still gets a full diagnosis with an empty value under the
  // same key.
  EXPECT_STREQ(second->dynamicDescription()->c_str(), "Need one scope of");
  EXPECT_STREQ(second->moreInfo()->Get(0)->value()->c_str(), "");
}

TEST_F(TokenScopeCheckTest, PartlyAllowedBulkGoesOnWithRefusedEntriesAnswered) {
  check.addScope(scope("s", {"ok"}));
  const std::vector<std::string> granted{"s"};
  const Variant token = tokenRecord(&granted);
  ZmqMessage message(ZmqMessage::READ, "no1", 1, token);
  message.addData("ok", nullptr, 0);
  message.addData("no2", nullptr, 0);
  // One allowed entry is enough for the message to go on. Entries 0 and 2 are already marked as
  // answered with their refusal, and entry 1 stays open. Whoever handles the message next must
  // skip entries flagged as responses, as SmallProvider does.
  EXPECT_TRUE(check.isAllowed(message, pair.near, false));
  EXPECT_EQ(answeredCount(message), 2u);
  EXPECT_EQ(message.getStatusCode(0), DL_SEC_UNAUTHORIZED);
  EXPECT_FALSE(message.getMessageType(1).response);
  EXPECT_EQ(message.getStatusCode(2), DL_SEC_UNAUTHORIZED);
}

TEST_F(TokenScopeCheckTest, RecordWithoutScopeVectorRefusesEvenAnAllCoveringScope) {
  check.addScope(scope("all", {}, {}, {}, {"**"}));
  // The record has no scope field at all, and even ** cannot grant without an identifier to
  // compare. The second record names the scope, and its RWX list then allows every kind in the
  // loop, registering included.
  const Variant token = tokenRecord(nullptr);
  ZmqMessage message(ZmqMessage::READ, "any", 1, token);
  EXPECT_FALSE(check.isAllowed(message, pair.near, false));
  const std::vector<std::string> granted{"all"};
  const Variant full = tokenRecord(&granted);
  for (ZmqMessage::MessageTypes kind : {ZmqMessage::READ, ZmqMessage::WRITE, ZmqMessage::CREATE, ZmqMessage::DELETE,
                                        ZmqMessage::BROWSE, ZmqMessage::METADATA, ZmqMessage::REGISTER}) {
    ZmqMessage allowed(kind, "deep/any/where", 1, full);
    EXPECT_TRUE(check.isAllowed(allowed, pair.near, false)) << messageTypeName(kind);
  }
}

TEST_F(TokenScopeCheckTest, BrowseListKeepsOnlyVisibleChildrenAscending) {
  check.addScope(scope("sa", {"a/x"}));
  check.addScope(scope("sb", {"b"}));
  const std::vector<std::string> granted{"sa", "sb"};
  const Variant token = tokenRecord(&granted);
  ZmqMessage message(ZmqMessage::BROWSE, "", 1, token);
  Variant names;
  // Out of order and with a repeat: the answer is ascending, each name once.
  names.setValue(std::vector<std::string>{"c", "b", "a", "b"});
  message.setData(&names, 0);
  // Of c, b, a and b, the name c has no scope and drops out. b is covered directly, and a stays
  // because a/x lies below it. The result is a, b.
  check.filterBrowseList(message, 0);
  Variant out;
  ASSERT_TRUE(static_cast<int32_t>(messageValue(message, out, 0)) >= 0);
  ASSERT_EQ(out.getCount(), 2u);
  EXPECT_STREQ(out.getStringTable()[0], "a");
  EXPECT_STREQ(out.getStringTable()[1], "b");

  const Variant noScopes = tokenRecord(nullptr);
  ZmqMessage blind(ZmqMessage::BROWSE, "", 2, noScopes);
  blind.setData(&names, 0);
  // With no scopes in the record nothing is visible. The names are replaced by an empty string
  // list, so the reader still gets the type it expects and does not see the unfiltered list.
  check.filterBrowseList(blind, 0);
  Variant empty;
  ASSERT_TRUE(static_cast<int32_t>(messageValue(blind, empty, 0)) >= 0);
  EXPECT_EQ(empty.getType(), VariantType::ARRAY_STRING);
  EXPECT_EQ(empty.getCount(), 0u);
}

TEST_F(TokenScopeCheckTest, RemovedScopeNoLongerGrants) {
  const ScopeT s = scope("w", {}, {"v"});
  check.addScope(s);
  const std::vector<std::string> granted{"w"};
  const Variant token = tokenRecord(&granted);
  EXPECT_TRUE(check.getAllowed("v", GetToken(token.getData())).write);
  // Removal is given the same scope table as the entry, so that the identifier is taken from the
  // same lists and patterns it was put into.
  check.removeScope(s);
  EXPECT_FALSE(check.getAllowed("v", GetToken(token.getData())).write);
}

}  // namespace
}  // namespace comm::datalayer

namespace comm::datalayer {
namespace {

using testing::scope;
using testing::ScopePublisher;
using testing::scopesValue;
using testing::tokenRecord;

TEST(TokenScopeCheckProviderTest, PublishedScopesReplaceEarlierOnesAndLeaveWithTheProvider) {
  TokenScopeCheck check;
  ScopePublisher provider(check, "provider-1");
  auto publish = [&](const Variant* scopes) { return provider.publish(scopes); };
  const std::vector<std::string> granted{"s1", "s2", "s3"};
  const Variant token = tokenRecord(&granted);
  // Points into the data of token, which therefore has to live as long as t is used.
  const Token* t = GetToken(token.getData());

  const Variant first = scopesValue({scope("s1", {"one"}), scope("s2", {"two"})});
  EXPECT_EQ(publish(&first), DL_OK);
  EXPECT_TRUE(check.getAllowed("one", t).read);
  // A new publication replaces the provider's whole earlier set and is not merged with it. s1 is
  // absent and loses its grant, s2 moves from the R list to the RW list, and s3 is new.
  const Variant second = scopesValue({scope("s2", {}, {"two"}), scope("s3", {"three"})});
  EXPECT_EQ(publish(&second), DL_OK);
  // s1 is gone and s2 now grants writing.
  EXPECT_FALSE(check.getAllowed("one", t).read);
  EXPECT_TRUE(check.getAllowed("two", t).write);
  EXPECT_TRUE(check.getAllowed("three", t).read);

  Variant junk;
  junk.setValue(std::string("not scopes"));
  // The status is DL_OK although the value holds no scopes. The earlier set is withdrawn all the
  // same, so s2 and s3 no longer grant anything afterwards.
  EXPECT_EQ(publish(&junk), DL_OK);
  EXPECT_FALSE(check.getAllowed("two", t).write);
  EXPECT_FALSE(check.getAllowed("two", t).read);
  EXPECT_FALSE(check.getAllowed("three", t).read);

  // Publishing the first set again shows that the provider can recover after the unreadable value.
  // It also gives leave something to remove, so the last two checks do not pass merely because the
  // tree was empty.
  EXPECT_EQ(publish(&first), DL_OK);
  EXPECT_TRUE(check.getAllowed("two", t).read);
  provider.leave();
  EXPECT_FALSE(check.getAllowed("one", t).read);
  EXPECT_FALSE(check.getAllowed("two", t).read);
}

}  // namespace
}  // namespace comm::datalayer
