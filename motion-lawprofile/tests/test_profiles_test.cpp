#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "motion/flexprofile/profile.h"
#include "motion/flexprofile/test_profiles.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using TestProfiles = testing_support::FpCleanTestWithParam<unsigned>;

// Runs master 1 (and master 0 as a time master) at constant speed through
// two periods of group 0 and checks that the slave moves in bounded steps.
TEST_P(TestProfiles, LoadCheckAndRun) {
  const unsigned id = GetParam();
  Profile p;
  const FML_Result check = p.loadTestProfile(id, true, 0);
  if (FML_FAILED(check)) {
    // Those that the check refuses must be refused for a reason of the check.
    EXPECT_EQ(check & 0xFFFFF000u, 0x80A11000u) << std::hex << check;
    return;
  }
  p.setSlaveModuloMode(false);
  p.setMasterModuloMode(0, false);
  p.setMasterModuloMode(1, false);
  double period = 0.0;
  bool flex = false;
  for (unsigned i = 0; i < p.numSegments(0); ++i) {
    double r = 0.0;
    ProfileAccess::segment(p, 0, i)->getRange(&r);
    period += r;
    flex = flex || ProfileAccess::segment(p, 0, i)->getDescriptor()->eStepMode != 0;
  }
  if (flex) {
    // Flex steps aim at positions inside the master modulo: keep it.
    p.setMasterModuloMode(1, true);
    p.setMasterModuloMode(0, true);
    period = 360.0;
  }
  const double pos[2] = {0.0, 0.0};
  FML_GroupMode mode = 0;
  p.getGroupMode(0, &mode);
  FML_Result r = p.setStart(FML_SegmentID{0, 0}, 0, false, 2, pos, 0.0, nullptr, 0.0, 0.0);
  if (r == K_FML_E_PROFILECHECK_CYCLIC_INVALID) {
    p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
    r = p.setStart(FML_SegmentID{0, 0}, 0, false, 2, pos, 0.0, nullptr, 0.0, 0.0);
  }
  ASSERT_EQ(r, K_FML_S_OK);
  const int cycles = 2000;
  const double dist = 2.0 * period / cycles;
  double prev = 0.0;
  double largest = 0.0;
  for (int i = 1; i <= cycles; ++i) {
    p.updateMasterPosition(0, flex ? ProfileAccess::modMaster(p, 0, 0.001 * i) : 0.001 * i);
    p.updateMasterPosition(1, flex ? ProfileAccess::modMaster(p, 1, dist * i) : dist * i);
    double out = 0.0;
    r = p.calculate(&out, nullptr);
    ASSERT_TRUE(r == K_FML_S_OK || r == K_FML_S_PROFILE_DONE) << std::hex << r << " cycle " << std::dec << i;
    ASSERT_TRUE(std::isfinite(out));
    largest = std::fmax(largest, std::fabs(out - prev));
    prev = out;
  }
  // No jump: a step of the slave stays within a few times the mean slope.
  double gain = 0.0;
  for (unsigned i = 0; i < p.numSegments(0); ++i) {
    double g = 0.0;
    ProfileAccess::segment(p, 0, i)->getGain(&g);
    gain += std::fabs(g);
  }
  EXPECT_LT(largest, 10.0 * (gain / period + 1.0) * dist) << "id " << id;
}

INSTANTIATE_TEST_SUITE_P(All, TestProfiles, ::testing::Range(0u, 52u));

using TestProfileLoading = testing_support::FpCleanTest;

TEST_F(TestProfileLoading, UnknownAndEmptyIdsCheckWhatIsThere) {
  Profile p;
  EXPECT_EQ(p.loadTestProfile(0, true, 0), K_FML_E_CHECK_EMPTY);
  EXPECT_EQ(p.loadTestProfile(1, true, 0), K_FML_E_CHECK_EMPTY);
  ASSERT_EQ(p.loadTestProfile(2, true, 0), K_FML_S_OK);
  EXPECT_EQ(p.loadTestProfile(52, false, 0), K_FML_S_OK);  // unchanged profile, checked again
  EXPECT_EQ(p.numSegments(0), 1u);
  EXPECT_EQ(test::testLoadTest(&p, 52), K_FML_E_INVALIDARG);
  // Without clearing, the steps are added behind the present ones.
  p.loadTestProfile(2, false, 0);
  EXPECT_EQ(p.numSegments(0), 2u);
  // 48 fills group 1, 49 group 2; group 0 stays empty.
  EXPECT_EQ(p.loadTestProfile(48, true, 0), K_FML_E_CHECK_EMPTY);
  EXPECT_EQ(p.numSegments(1), 4u);
  const FML_Result loaded = p.loadTestProfile(49, true, 2);
  EXPECT_EQ(loaded, p.checkProfileGroup(2, nullptr));
  EXPECT_EQ(p.numSegments(2), 3u);
  EXPECT_EQ(p.numEvents(0), 0u);
  p.loadTestProfile(7, true, 0);
  EXPECT_EQ(p.numEvents(0), 5u);
}

struct TraceLog {
  std::vector<std::string> lines;
  std::vector<std::pair<FML_TraceType, uint32_t>> kinds;
};

// Keeps the loader's own lines; the check's report of its values is its own.
void recordTrace(volatile void* user, FML_TraceType type, uint32_t code, const char* format, va_list args) {
  auto* log = const_cast<TraceLog*>(static_cast<volatile TraceLog*>(user));
  char buffer[256];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  const std::string line = buffer;
  if (line.rfind("FML_TEST", 0) != 0 && line.rfind("\nSet ", 0) != 0 && line.rfind("\n        ", 0) != 0) return;
  log->lines.push_back(line);
  log->kinds.emplace_back(type, code);
}

// What a load traces: an unknown id, then the check's outcome with its
// step number and the result's name; a null profile is refused untraced.
TEST_F(TestProfileLoading, TracesTheUnknownIdAndTheCheck) {
  TraceLog log;
  FML_setTraceHook(&recordTrace, &log);
  Profile p;
  const FML_Result empty = p.loadTestProfile(52, true, 0);
  const FML_Result loaded = p.loadTestProfile(2, true, 0);
  const FML_Result none = test::testLoadTest(nullptr, 2);
  const std::size_t beforeNull = log.lines.size();
  const FML_Result noneUnknown = test::testLoadTest(nullptr, 60);
  FML_setTraceHook(&FML_traceToNUL, nullptr);

  EXPECT_EQ(empty, K_FML_E_CHECK_EMPTY);
  EXPECT_EQ(loaded, K_FML_S_OK);
  EXPECT_EQ(none, K_FML_E_INVALIDARG);
  EXPECT_EQ(noneUnknown, K_FML_E_INVALIDARG);
  const std::vector<std::string> expected = {"FML_TEST: unknown testID 52",
                                             "\nSet 0: Error 80a11006 in Segment 0",
                                             "\n        K_FML_E_CHECK_EMPTY",
                                             "\nSet 0: Okay",
                                             "FML_TEST: unknown testID 60"};
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(beforeNull, 4u) << "a null profile with a known id traces nothing";
  for (const auto& [type, code] : log.kinds) {
    EXPECT_EQ(type, static_cast<FML_TraceType>(K_FML_TRACE_INFO));
    EXPECT_EQ(code, 0xFFFFFFFFu);
  }
}

TEST_F(TestProfileLoading, FunctionsOutsideTheTable) {
  Profile p;
  test::testProfileIntJrk(&p);
  test::testProfileUInU(&p);
  test::testProfileError(&p);
  EXPECT_EQ(p.numSegments(0), 5u);
}

}  // namespace
}  // namespace motion::flexprofile
