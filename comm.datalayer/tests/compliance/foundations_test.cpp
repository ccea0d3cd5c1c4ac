// Base64, the whole-file read and the rule registration from two threads.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base64.h"
#include "comm/datalayer/compliance_checker.h"
#include "comm/datalayer/datalayer_system.h"
#include "file_content.h"
#include "rules.h"
#include "support/environment.h"
#include "token_verifier.h"

namespace comm::datalayer {
namespace {

// The registry's factories, counted by the rules they make.
size_t registeredRules() {
  // Null logger and cache are enough here, since the rules are only made, counted and deleted, and
  // check is not called on them.
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, nullptr);
  const size_t count = rules.size();
  RuleAllFactory::deleteAllRules(rules);
  return count;
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::string bytes;
};

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, GivesTheBytes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Base64::decode(c.text.data(), c.text.size()), c.bytes);
}

// Four characters carry three bytes, so "TWE" still yields two, while a single left-over character
// holds six bits and yields none. In the url-safe row '-' and '.' read as '+', and '_' and ','
// read as '/'. The '*' reads as zero, just like 'A'.
const DecodeCase kDecodeCases[] = {
    {"Empty", "", ""},
    {"Whole", "TWFu", "Man"},
    {"TwoPadded", "TWE=", "Ma"},
    {"TwoUnpadded", "TWE", "Ma"},
    {"OnePadded", "TQ==", "M"},
    {"OneUnpadded", "TQ", "M"},
    {"LonelyLastCharacterDropped", "TWFuT", "Man"},
    {"UrlSafeSameAsStandard", "-_.,", Base64::decode("+/+/", 4)},
    {"OutsideAlphabetIsZero", "T*Fu", Base64::decode("TAFu", 4)},
    {"HighBytes", "gIH+/w==", "\x80\x81\xfe\xff"},
};

// The name becomes part of the test name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, EncodeIsStandardAndRoundTrips) {
  EXPECT_EQ(Base64::encode("", 0), "");
  EXPECT_EQ(Base64::encode("M", 1), "TQ==");
  EXPECT_EQ(Base64::encode("Ma", 2), "TWE=");
  EXPECT_EQ(Base64::encode("Man", 3), "TWFu");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string text = Base64::encode(all.data(), all.size());
  // 256 bytes are 85 full groups of three and one byte over, which makes 86 groups of four
  // characters, or 344.
  EXPECT_EQ(text.size(), 344u);
  EXPECT_EQ(Base64::decode(text.data(), text.size()), all);
  EXPECT_EQ(Base64::encode("\x80\x81\xfe\xff", 4), "gIH+/w==");
}

TEST(Base64, ReadsNoCharacterPastTheCount) {
  // The text goes on after the count; a decoder reading past it would
  // give other bytes.
  const char text[] = "TWFuTWFu";
  EXPECT_EQ(Base64::decode(text, 4), "Man");
  // The fifth character starts a new group that the count cuts off, so it adds no byte.
  EXPECT_EQ(Base64::decode(text, 5), "Man");
  EXPECT_EQ(Base64::decode(nullptr, 3), "");
}

TEST(Base64, TokenDecodingReadsAsTheSharedDecoder) {
  std::string out;
  // Nothing is refused: other bytes read as zeros, as everywhere else.
  for (const std::string text : {"TW*u", "TW.u", "TQ==TQ", "T Q", "TWE", "TQ===", "-_-_", ""}) {
    ASSERT_TRUE(decodeBase64Text(text, out)) << text;
    EXPECT_EQ(out, Base64::decode(text.data(), text.size())) << text;
  }
  ASSERT_TRUE(decodeBase64Text("TWE", out));
  EXPECT_EQ(out, "Ma");
}

class FileContent : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }
  test::TempDir m_dir{"content"};
};

TEST_F(FileContent, ReadsWholeFilesAndRefusesWhatIsNoRegularFile) {
  {
    // Both streams are temporaries that close at the end of their statement, so the content is on
    // disk before it is read. The explicit length 7 keeps the zero byte inside the string.
    std::ofstream(path("empty"), std::ios::binary);
    std::ofstream(path("data"), std::ios::binary) << std::string("abc\0def", 7);
  }
  Variant value;
  EXPECT_EQ(readFileContent(path("empty"), value), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(value.getSize(), 0u);
  ASSERT_EQ(readFileContent(path("data"), value), DlResult(DL_OK));
  EXPECT_EQ(std::string(static_cast<const char*>(value.getData()), value.getSize()), std::string("abc\0def", 7));

  // Holds a known value through the failing reads below, to show that a refused path leaves the
  // caller's Variant as it was.
  Variant kept;
  kept.setValue(int32_t{5});
  EXPECT_EQ(readFileContent(path("missing"), kept), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(kept.getInt32(), 5);
  EXPECT_EQ(readFileContent(m_dir.path(), kept), DlResult(DL_INVALID_ADDRESS));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // Without a writer a blocking open would never return.
  EXPECT_EQ(readFileContent(path("fifo"), kept), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(kept.getInt32(), 5);
}

TEST(RuleRegistration, TwoSystemsBuiltAtOnceRegisterEveryRuleOnce) {
  test::TempDir first("rules1");
  test::TempDir second("rules2");
  // The three threads race to fill one process-wide registry. The count of 58 and the strictly
  // rising ids below fail if a rule is registered twice or lost.
  std::thread a([&] { DatalayerSystem system(first.path()); });
  std::thread b([&] { DatalayerSystem system(second.path()); });
  std::thread c([] { initRules(); });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(registeredRules(), 58u);
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, nullptr);
  for (size_t i = 1; i < rules.size(); ++i) EXPECT_LT(rules[i - 1]->getID(), rules[i]->getID());
  RuleAllFactory::deleteAllRules(rules);
}

TEST(RuleRegistration, SystemOwnsOneCheckerMadeOnFirstUse) {
  test::TempDir dir("rules3");
  DatalayerSystem system(dir.path());
  ComplianceChecker* checker = system.complianceChecker();
  ASSERT_NE(checker, nullptr);
  // The second call has to return the same pointer, so callers share one checker per system and do
  // not delete it.
  EXPECT_EQ(system.complianceChecker(), checker);
  EXPECT_EQ(checker->getRulesCount(), 58u);
}

}  // namespace
}  // namespace comm::datalayer
