#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "motion/flexprofile/fml_types.h"

namespace {

struct TextCase {
  FML_Result code;
  const char* name;
  const char* text;
};

class ResultText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResultText, ConvertsCodeToNameAndText) {
  const TextCase& c = GetParam();
  const char* name = nullptr;
  const char* text = nullptr;
  ASSERT_EQ(FML_convertResultToText(c.code, &name, &text), K_FML_S_OK);
  EXPECT_STREQ(name, c.name);
  EXPECT_STREQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultText,
    ::testing::Values(TextCase{K_FML_E_ABSSTART_NOT_FOUND, "K_FML_E_ABSSTART_NOT_FOUND",
                               "Absolute start position not found!"},
                      TextCase{K_FML_E_INVALIDARG, "K_FML_E_INVALIDARG", ""},
                      TextCase{K_FML_E_UNEXPECTED, "K_FML_E_UNEXPECTED", ""},
                      TextCase{K_FML_E_PENDING, "K_FML_E_PENDING", ""},
                      TextCase{K_FML_S_PROFILE_NOT_ACTIVE, "K_FML_S_PROFILE_NOT_ACTIVE", "Profile not active!"},
                      TextCase{K_FML_S_PROFILE_DONE, "K_FML_S_PROFILE_DONE", "SUCCESS: Profile execution is done!"},
                      TextCase{K_FML_E_CHECK_BOUNDING_VALUE_INVALID, "K_FML_E_CHECK_BOUNDING_VALUE_INVALID",
                               "ProfileCheck: Bounding values of steps don't allowed for this motion law!"},
                      TextCase{K_FML_E_CHECK_LIMIT_UNREACHABLE, "K_FML_E_CHECK_LIMIT_UNREACHABLE",
                               "ProfileCheck: Can't calculate the motion law with given limits. Limits are to low!"},
                      TextCase{K_FML_E_CHECK_SHANNON_FAILED, "K_FML_E_CHECK_SHANNON_FAILED",
                               "Velocity is too high or CycleTime too low. Failing an shannon theorem!"},
                      TextCase{0x80A11012u, "FML: unknown error code", "FML: unknown error code"},
                      TextCase{K_FML_S_OK, "FML: unknown error code", "FML: unknown error code"},
                      TextCase{K_FML_S_NOTHING_TO_DO, "FML: unknown error code", "FML: unknown error code"},
                      TextCase{0x80A1102Au, "FML: unknown error code", "FML: unknown error code"}));

TEST(ResultTextTable, EveryCodeOfBothRangesIsNamedOnceExceptTheGap) {
  int named = 0;
  auto count = [&](FML_Result code) {
    const char* name = nullptr;
    const char* text = nullptr;
    FML_convertResultToText(code, &name, &text);
    if (std::strcmp(name, "FML: unknown error code") != 0) {
      ++named;
      // The name spells the constant, and the error texts exist from 0x1001 on.
      EXPECT_EQ(std::string(name).rfind("K_FML_", 0), 0u) << std::hex << code;
      if ((code & 0xF000u) == 0x1000u) {
        EXPECT_GT(std::strlen(text), 0u) << std::hex << code;
      }
    }
  };
  for (FML_Result c = 0x80A10000u; c <= 0x80A1000Fu; ++c) {
    count(c);
  }
  for (FML_Result c = 0x80A11000u; c <= 0x80A1102Fu; ++c) {
    count(c);
  }
  count(K_FML_S_PROFILE_NOT_ACTIVE);
  count(K_FML_S_PROFILE_DONE);
  EXPECT_EQ(named, 51);
}

TEST(ResultTextTable, NullOutputsAnswerInvalidArgumentAndWriteNothing) {
  const char* keep = "keep";
  EXPECT_EQ(FML_convertResultToText(K_FML_E_FAIL, nullptr, &keep), K_FML_E_INVALIDARG);
  EXPECT_STREQ(keep, "keep");
  EXPECT_EQ(FML_convertResultToText(K_FML_E_FAIL, &keep, nullptr), K_FML_E_INVALIDARG);
  EXPECT_STREQ(keep, "keep");
}

}  // namespace

extern "C" int fml_c_header_check(void);

TEST(CHeader, CompilesAndLinksFromC) { EXPECT_EQ(fml_c_header_check(), 0); }

extern "C" int fml_c_objects_check(void);

TEST(CHeader, ObjectHandlesFromC) { EXPECT_EQ(fml_c_objects_check(), 0); }

extern "C" int fml_c_profile_check(void);
extern "C" int fml_c_profile_texts(void);

TEST(CHeader, ProfileRunFromC) { EXPECT_EQ(fml_c_profile_check(), 0); }
TEST(CHeader, EveryProfileCodeHasItsText) { EXPECT_EQ(fml_c_profile_texts(), 0); }
