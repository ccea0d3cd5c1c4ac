/*
 * Covers two jobs of the token code: asking the validation service about a token, and turning a
 * token into a Token record. The fixture tests build message parts byte by byte, pass them to the
 * verifier and compare its verdict with what the service in the same process saw, such as its last
 * token, packet sizes and connections. The record tests need no service: they convert text or
 * parts directly and check the type and content of the result.
 */
#include <gtest/gtest.h>
#include "support/token_verifier_access.h"

#include "token_verifier.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "security_test_util.h"
#include "support/traced_unit.h"

namespace comm::datalayer {
namespace {

using platform::idm::AuthService;
using testing::TempDir;

// A token part as the client sends it: a serialised string Variant.
struct Part {
  // Layout is a four-byte type code, 12 for a string, then the text and a closing zero byte:
  // "x.y.z" gives 4 + 5 + 1 = 10 bytes.
  explicit Part(const std::string& text) {
    std::string bytes(4, '\0');
    const uint32_t type = 12;
    std::memcpy(bytes.data(), &type, 4);
    bytes += text;
    bytes.push_back('\0');
    zmq_msg_init_size(&msg, bytes.size());
    std::memcpy(zmq_msg_data(&msg), bytes.data(), bytes.size());
  }
  // Takes a raw type code and raw bytes, so a test can build parts that break the string layout.
  // With size 0 nothing is copied and value may be null.
  Part(uint32_t type, const void* value, size_t size) {
    zmq_msg_init_size(&msg, 4 + size);
    std::memcpy(zmq_msg_data(&msg), &type, 4);
    if (size != 0) std::memcpy(static_cast<char*>(zmq_msg_data(&msg)) + 4, value, size);
  }
  ~Part() { zmq_msg_close(&msg); }
  zmq_msg_t msg;
};

class TokenVerifierTest : public ::testing::Test {
 protected:
  // The judge reads good at each call, not once at construction, so a test changes which token is
  // valid by assigning good before it validates.
  TokenVerifierTest()
      : service(dir.path() + "/token-validation.sock",
                [this](const std::string& token) { return token == good; }),
        verifier(dir.path() + "/token-validation.sock") {}
  void SetUp() override { ASSERT_TRUE(service.start()); }

  // Declaration order matters: both service and verifier take their socket path from dir, so dir
  // must be built first and destroyed last.
  TempDir dir;
  std::string good = "header.payload.signature";
  AuthService service;
  TokenVerfier verifier;
};

TEST_F(TokenVerifierTest, ValidAndInvalidAnswersKeepTheConnection) {
  Part valid("Bearer " + good);
  Part other("x.y.z");
  EXPECT_TRUE(verifier.validateToken(&valid.msg, 1000, true));
  EXPECT_EQ(service.lastToken(), good);
  EXPECT_FALSE(verifier.validateToken(&other.msg, 1000, true));
  EXPECT_TRUE(TokenVerifierTestAccess::isConnected(verifier));
  EXPECT_TRUE(verifier.validateToken(&valid.msg, 1000, true));
  // One connection for three validations: a refused token is an ordinary answer and does not cost
  // the connection.
  EXPECT_EQ(service.connections(), 1u);
}

TEST_F(TokenVerifierTest, LongTokensAreSplitAtPacketSize) {
  good = std::string(2100, 'a');
  Part longPart("Bearer " + good);
  EXPECT_TRUE(verifier.validateToken(&longPart.msg, 1000, false));
  // The request is three bytes longer than the token without its "Bearer ": 2100 + 3 = 2103, sent
  // as 2048 and 55.
  EXPECT_EQ(service.packetSizes(), (std::vector<size_t>{2048, 55}));
  // The boundary case: 2045 + 3 fills one packet of 2048 exactly, so no further packet may follow
  // it.
  good = std::string(2045, 'b');
  Part exact(good);
  EXPECT_TRUE(verifier.validateToken(&exact.msg, 1000, false));
  EXPECT_EQ(service.packetSizes().back(), 2048u);
}

TEST_F(TokenVerifierTest, TokenTooLongForTheLengthFieldIsRefusedUnsent) {
  good = std::string(70000, 'c');
  Part huge(good);
  EXPECT_FALSE(verifier.validateToken(&huge.msg, 1000, false));
  // A false verdict alone could also come from the service, so the request count shows that the
  // refusal came before sending.
  EXPECT_EQ(service.requests(), 0u);
}

TEST_F(TokenVerifierTest, SilenceShortAnswerAndClosedConnectionAreRefusals) {
  Part valid(good);
  service.setMode(AuthService::Mode::Silent);
  EXPECT_FALSE(verifier.validateToken(&valid.msg, 50, true));
  // After silence the connection is dropped, not kept as after a plain refusal; a late answer
  // could otherwise be taken for the next token's.
  EXPECT_FALSE(TokenVerifierTestAccess::isConnected(verifier));
  service.setMode(AuthService::Mode::ShortAnswer);
  EXPECT_FALSE(verifier.validateToken(&valid.msg, 1000, true));
  service.setMode(AuthService::Mode::Close);
  EXPECT_FALSE(verifier.validateToken(&valid.msg, 1000, true));
  EXPECT_FALSE(TokenVerifierTestAccess::isConnected(verifier));
  service.setMode(AuthService::Mode::Judge);
  // The same verifier succeeds again without being rebuilt, so the earlier failures leave no
  // lasting state behind.
  EXPECT_TRUE(verifier.validateToken(&valid.msg, 1000, true));
}

// The retry after a failed send is a second validation of the same token
// part: its "Bearer " goes once, as in the first attempt.
TEST_F(TokenVerifierTest, RetryAfterAFailedSendSendsTheSameToken) {
  Part valid(good);
  ASSERT_TRUE(verifier.validateToken(&valid.msg, 1000, true));
  // The restart leaves the verifier holding a connection whose other end is gone, which is what
  // makes its next validation start with a failure.
  service.stop();
  ASSERT_TRUE(service.start());
  // Removing one "Bearer " leaves "Bearer " + good, which the service refuses. If the retry
  // removed a second one, the service would see good and accept it, so the doubled prefix exposes
  // that mistake.
  Part twice("Bearer Bearer " + good);
  EXPECT_FALSE(verifier.validateToken(&twice.msg, 1000, true));
  EXPECT_EQ(service.lastToken(), "Bearer " + good);
  EXPECT_TRUE(TokenVerifierTestAccess::isConnected(verifier));
}

TEST_F(TokenVerifierTest, MissingOrNonStringPartsAndMissingServiceAreRefusals) {
  // The verdict is false in every case below, so only the traces tell the reasons apart; they must
  // be enabled before the first validation.
  test::TracedUnit traces(trace::SECURITYTRACE, "comm.datalayer.security",
                          common::log::trace::EnablingState(true, true, true));
  const uint64_t number = 5;
  Part integer(9, &number, sizeof number);
  // A value of another type is no string token also when its bytes do not
  // fit that type.
  Part shortInteger(9, &number, 2);
  // Code 40 counts as no token at all, while 9, a known type that is not a string, gives the other
  // trace.
  Part foreign(40, &number, sizeof number);
  const char unterminated[] = {'a', 'b'};
  Part openString(12, unterminated, sizeof unterminated);
  // Two bytes cannot even hold the four-byte type code. This message has no Part around it and is
  // closed by hand below.
  zmq_msg_t shortPart;
  zmq_msg_init_size(&shortPart, 2);
  struct Case {
    const char* what;
    const zmq_msg_t* part;
    const char* trace;
  };
  const Case cases[] = {
      {"no part", nullptr, "Token: no token"},
      {"two bytes", &shortPart, "Token: no token"},
      {"type code 40", &foreign.msg, "Token: no token"},
      {"string without its zero byte", &openString.msg, "Token: no token"},
      {"uint64", &integer.msg, "Token: no string token"},
      {"uint64 of two bytes", &shortInteger.msg, "Token: no string token"},
  };
  for (const Case& c : cases) {
    const size_t before = traces.count(c.trace);
    const size_t stringBefore = traces.count("Token: no string token");
    EXPECT_FALSE(verifier.validateToken(c.part, 100, true)) << c.what;
    EXPECT_EQ(traces.count(c.trace), before + 1) << c.what;
    // A part without a usable value must stop at the first reason and not go on to report a wrong
    // type as well.
    if (std::string(c.trace) == "Token: no token") {
      EXPECT_EQ(traces.count("Token: no string token"), stringBefore) << c.what;
    }
  }
  EXPECT_EQ(service.lastToken(), "");
  zmq_msg_close(&shortPart);
  // The token is well formed here, so the refusal comes from the socket path at which nothing
  // listens.
  TokenVerfier nowhere(dir.path() + "/absent.sock");
  Part valid(good);
  EXPECT_FALSE(nowhere.validateToken(&valid.msg, 100, true));
  EXPECT_FALSE(TokenVerifierTestAccess::isConnected(nowhere));
}

TEST(TokenVerifierPathTest, EmptyPathSelectsTheDefault) {
  // Cleared so that the environment of the test run cannot change the expected path.
  unsetenv("SNAP_DATA");
  EXPECT_EQ(TokenVerifierTestAccess::socketPath(TokenVerfier("")), "/var/tmp/token-validation.sock");
}

// --------------------------------------------------------------- records

std::string jwt(const std::string& payload) {
  // Only the payload varies. The last part is no real signature, yet records come out of such
  // tokens: conversion reads the payload and leaves the verdict to validateToken.
  return "eyJhbGciOiJIUzI1NiJ9." + platform::idm::TokenIssuer::base64Url(payload) + ".sig";
}

TEST(TokenRecordTest, PayloadMembersBecomeFieldsAndClaims) {
  // The scope list comes back sorted and without duplicates: b, a, b becomes a, b. "zone" has no
  // field of its own in the record, so it becomes a claim.
  const Variant record = TokenVerfier::convertTokenVariant(
      "Bearer " + jwt(R"({"name":"u","scope":["b","a","b"],"iat":1,"exp":2,"id":"x","zone":"0"})"));
  ASSERT_EQ(record.getType(), VariantType::FLATBUFFERS);
  // The buffer is verified before GetToken, because the generated accessors follow its offsets
  // without checking them.
  flatbuffers::Verifier v(static_cast<const uint8_t*>(record.getData()), record.getSize());
  ASSERT_TRUE(VerifyTokenBuffer(v));
  const Token* token = GetToken(record.getData());
  EXPECT_STREQ(token->name()->c_str(), "u");
  ASSERT_EQ(token->scope()->size(), 2u);
  EXPECT_STREQ(token->scope()->Get(0)->c_str(), "a");
  EXPECT_STREQ(token->scope()->Get(1)->c_str(), "b");
  EXPECT_EQ(token->iat(), 1u);
  EXPECT_EQ(token->exp(), 2u);
  EXPECT_STREQ(token->id()->c_str(), "x");
  ASSERT_EQ(token->claims()->size(), 1u);
  EXPECT_STREQ(token->claims()->Get(0)->claim()->c_str(), "zone");
  EXPECT_STREQ(token->claims()->Get(0)->value()->c_str(), "0");
}

TEST(TokenRecordTest, MalformedTokensGiveNoRecord) {
  // One wrong member spoils the whole token; no partial record is returned. The list covers wrong
  // member types, a payload that is no JSON object, two parts instead of three, bad base64 and
  // broken plain JSON.
  for (const std::string& text : {jwt(R"({"name":"u","zone":0})"), jwt(R"({"exp":"soon"})"), jwt(R"({"name":5})"),
                                  jwt(R"({"scope":[1]})"), jwt("[1,2]"), jwt("not json"), std::string("Bearer a.b"),
                                  std::string("a.b"), std::string("a.%%%.c"), std::string("{broken"),
                                  // No unsigned value: a wrapped expiry would never come.
                                  jwt(R"({"exp":-1})"), jwt(R"({"iat":-0.5})"), jwt(R"({"plchandle":1e30})")}) {
    EXPECT_EQ(TokenVerfier::convertTokenVariant(text).getType(), VariantType::UNKNOWN) << text;
  }
}

TEST(TokenRecordTest, NumericIdIsIgnoredAndPlainJsonNeedsNoBase64) {
  // A number as id is skipped and the rest kept, unlike a number as name, which refuses the token.
  const Variant noId = TokenVerfier::convertTokenVariant(jwt(R"({"id":5,"name":"n"})"));
  ASSERT_EQ(noId.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(GetToken(noId.getData())->id(), nullptr);
  const Variant plain = TokenVerfier::convertTokenVariant(R"({"name":"direct","scope":"one"})");
  ASSERT_EQ(plain.getType(), VariantType::FLATBUFFERS);
  EXPECT_STREQ(GetToken(plain.getData())->name()->c_str(), "direct");
  // A scope given as a single string becomes a list of one.
  EXPECT_EQ(GetToken(plain.getData())->scope()->size(), 1u);
}

TEST(TokenRecordTest, PartsAreDecodedCopiedOrRefusedByType) {
  const uint64_t number = 42;
  // validateToken refuses this same kind of part as no string token; conversion copies its value
  // instead.
  Part integer(9, &number, 8);
  const Variant copied = TokenVerfier::convertTokenVariant(&integer.msg);
  EXPECT_EQ(copied.getType(), VariantType::UINT64);
  EXPECT_EQ(copied.getUint64(), 42u);

  const Variant record = TokenVerfier::convertTokenVariant(jwt(R"({"name":"f"})"));
  // A part that already holds a record, type code 26, passes through unchanged.
  Part flat(26, record.getData(), record.getSize());
  const Variant same = TokenVerfier::convertTokenVariant(&flat.msg);
  EXPECT_TRUE(same == record);

  const uint32_t badType = 40;
  Part wrong(badType, &number, 8);
  EXPECT_EQ(TokenVerfier::convertTokenVariant(&wrong.msg).getType(), VariantType::UNKNOWN);
  EXPECT_EQ(TokenVerfier::convertTokenVariant(static_cast<const zmq_msg_t*>(nullptr)).getType(), VariantType::UNKNOWN);
}

}  // namespace
}  // namespace comm::datalayer
