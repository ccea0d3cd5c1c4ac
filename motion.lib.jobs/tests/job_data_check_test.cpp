// The type check of containers handed to job objects from outside.

#include <gtest/gtest.h>

#include "motion/core/job/job_data_check.h"
#include "motion/core/job/job_data_tags.h"
#include "trace_capture.h"

using namespace motion::core;

namespace {

// Both types hold a double and differ only in their tag, so the check has to go by the type id.
TEST(JobDataCheck, NullOtherTypeAndMatch) {
  using Pos = NamedType<double, IpoAxsPos___t>;
  using Vel = NamedType<double, IpoAxsVel___t>;
  jobs_test::TraceCapture traces;
  Pos pos{4.0};
  Vel vel{5.0};
  // Starts non-null, so that the refused calls below show that they set it to null.
  const Pos* out = &pos;
  EXPECT_EQ(job::checkJobData<Pos>(nullptr, "x/y/opt", out), job::JOB_E_NULL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(job::checkJobData<Pos>(&vel, "x/y/opt", out), job::JOB_E_WRONG_TYPE);
  EXPECT_EQ(out, nullptr);
  // The message carries both ids cut to 32 bits, the found one first.
  const std::string expected = "Invalid parameter type! Found " +
                               std::to_string(static_cast<std::uint32_t>(Vel::getMyID())) + ", expected " +
                               std::to_string(static_cast<std::uint32_t>(Pos::getMyID())) + ".";
  // Counted after the null and the mismatch case: only the mismatch writes this text.
  EXPECT_EQ(traces.count(expected), 1u);
  EXPECT_EQ(job::checkJobData<Pos>(&pos, "x/y/opt", out), 0u);
  ASSERT_EQ(out, &pos);
  EXPECT_EQ(out->get(), 4.0);
}

}  // namespace
