// The zones of a command are created in the preparation thread while the
// neighbouring command's interpolator may already ask for them; they must
// reach the reader complete or not at all.

#include <gtest/gtest.h>

#include <thread>

#include "zone_fixture.h"
#include "test_access.h"

namespace {

using namespace motion::core;

TEST(ZonePublishThreads, AReaderSeesNoZoneOrTheFinishedCover) {
  for (int round = 0; round < 200; ++round) {
    jobs_test::ZoneCmd own, next;
    jobs_test::linkBuffer({&own, &next});
    ipo::Zone whole;
    whole.limits.wayEnd = 1.0;
    whole.limits.dWay = 1.0;
    ipo::Zone* mine = own.manager.init(&own.frame, whole);
    own.manager.publish();
    std::thread creator([&] {
      whole.limits.velMax = 1.0;
      next.manager.init(&next.frame, whole);
      // Splits and merges move zones about; the reader must not see them.
      for (int i = 1; i < 64; ++i) {
        next.manager.splitZone(i / 64.0, next.manager.getZoneOfCmd(static_cast<std::uint64_t>(i - 1)));
      }
      for (int i = 0; i < 16; ++i) next.manager.mergeZones(next.manager.getZoneOfCmd(static_cast<std::uint64_t>(i)));
      for (std::uint64_t i = 0; i < job::TestAccess::size(next.manager); ++i) next.manager.getZoneOfCmd(i)->limits.velMax = 2.0;
      next.manager.publish();
    });
    const ipo::Zone* first = nullptr;
    while ((first = own.manager.getNextZone(mine)) == nullptr) {
      std::this_thread::yield();
    }
    // Walk the follower's zones as the interpolator does.
    double at = 0.0;
    std::size_t count = 0;
    for (const ipo::Zone* z = first; z != nullptr; z = next.manager.getNextZone(z)) {
      ASSERT_EQ(z->limits.wayStart, at) << round;
      ASSERT_EQ(z->limits.velMax, 2.0) << round;
      at = z->limits.wayEnd;
      ++count;
    }
    creator.join();
    EXPECT_EQ(at, 1.0);
    EXPECT_EQ(count, 48u);
  }
}

}  // namespace
