/*
 * Checks which object names are accepted and that a tag type alone gives a NamedType its own id.
 */
#include <gtest/gtest.h>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/i_job.h"
#include "motion/core/job/named_type.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"

using motion::core::provider_new::ProviderHelper;

namespace {

// Length is limited in bytes, not letters: 16 pass, 17 fail. Digits and underscores may follow but
// not lead.
TEST(ProviderHelper, ObjectNames) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"ax_1", true},
      {"A", true},
      {"abcdefghijklmnop", true},    // 16 bytes
      {"abcdefghijklmnopq", false},  // 17
      {"", false},
      {"1ax", false},
      {"_ax", false},
      {"ax-1", false},
      {"ax 1", false},
      {"\xC3\xA4x", true},  // a letter beyond ASCII first
      {"\x80x", false},     // a continuation byte cannot start a name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProviderHelper::checkObjectName(c.name), c.ok) << c.name;
  }
}

// Empty types that serve only as template arguments.
struct TagA {};
struct TagB {};

TEST(NamedType, DataIdTellsTagsApart) {
  using A = motion::core::NamedType<double, TagA>;
  using B = motion::core::NamedType<double, TagB>;
  // Both wrap a double, so only the tag can make the ids differ.
  EXPECT_NE(A::getMyID(), B::getMyID());
  EXPECT_EQ(A::getMyID(), A(1.0).getID());
  A a;
  a.set(2.5);
  EXPECT_EQ(a.get(), 2.5);
}

}  // namespace
