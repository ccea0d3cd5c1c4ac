// printf-style formatting into strings: short results from the buffer,
// long ones formatted to their size, encoding errors as empty strings.

#include <gtest/gtest.h>

#include <string>

#include "motion/somo/str_fmt.h"

namespace {

using motion::somo::strFmt;

TEST(StrFmt, ResultsOfEveryLengthComeOutWhole) {
  for (std::size_t n : {0u, 1u, 15u, 2047u, 2048u, 2049u, 5000u, 100000u}) {
    const std::string fill(n, 'x');
    EXPECT_EQ(strFmt("%s", fill.c_str()), fill) << n;
    EXPECT_EQ(strFmt("<%s|%d>", fill.c_str(), 42), "<" + fill + "|42>") << n;
  }
  EXPECT_EQ(strFmt("join(group=[%s],syncStartNextCmd=%s)", "A,B", "true"), "join(group=[A,B],syncStartNextCmd=true)");
}

TEST(StrFmt, WideResultsOfEveryLengthComeOutWhole) {
  for (std::size_t n : {0u, 2u, 2047u, 2048u, 6000u}) {
    const std::wstring fill(n, L'w');
    EXPECT_EQ(strFmt(L"%ls", fill.c_str()), fill) << n;
  }
}

TEST(StrFmt, AFormatTheLibraryCannotEncodeGivesAnEmptyString) {
  // A wide character outside the "C" locale's character set.
  EXPECT_EQ(strFmt("a%lsb", L"\u00e9"), "");
  EXPECT_EQ(strFmt(static_cast<const char*>(nullptr)), "");
}

}  // namespace
