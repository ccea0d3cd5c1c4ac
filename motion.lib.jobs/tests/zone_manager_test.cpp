#include "motion/core/ipo/ivaj/zone_manager.h"

#include <gtest/gtest.h>

#include <random>

#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"

namespace {

using namespace motion::core;
using job::ZoneCluster;
using job::ZoneLimits;
using job::ZoneManager;
using jobs_test::coverFault;
using jobs_test::ZoneCmd;

ipo::Zone wholePath(double length, double vel = 1.0) {
  ipo::Zone z;
  z.limits.velMax = vel;
  z.limits.accMax = 2.0;
  z.limits.decMax = 2.0;
  z.limits.jrkAccMax = 20.0;
  z.limits.jrkDecMax = 20.0;
  z.limits.wayEnd = length;
  z.limits.dWay = length;
  return z;
}

class ZoneManagerTest : public testing_support::FpCleanTest {};

TEST_F(ZoneManagerTest, DefaultZoneHoldsItsMarkers) {
  const ipo::Zone z;
  EXPECT_EQ(z.phaseEndCond.velEndLimit, -1.0);
  EXPECT_EQ(z.additional.wayToLocVelMin, -1.0);
  EXPECT_EQ(z.additional.locVelMin, -1.0);
  EXPECT_EQ(z.additional.wayTillLimChange, -1.0);
  EXPECT_EQ(z.additional.wayToNextCmd, -1.0);
  EXPECT_EQ(z.limits.velMax, 0.0);
  EXPECT_EQ(z.limits.dWay, 0.0);
  EXPECT_EQ(z.limitTrajectory.calcState, 0u);
  EXPECT_EQ(z.phaseEndCond.phaseEnds[0].vel, 0.0);
  EXPECT_TRUE(z.phaseEndCond.upperIpoData.empty());
  EXPECT_EQ(z.additional.preliminaryLimTraj[0].calcState, 0u);
  EXPECT_EQ(z.index, 0u);
  EXPECT_EQ(z.owner, nullptr);
  EXPECT_EQ(z.cmdLimits.vel, 0.0);
  EXPECT_EQ(z.cmdLimits.add[3], 0.0);
}

TEST_F(ZoneManagerTest, RandomSplitsAndMergesKeepACoverWithIndicesAtPositions) {
  std::mt19937_64 rng(67);
  for (int round = 0; round < 40; ++round) {
    ZoneManager m;
    const double length = std::uniform_real_distribution<double>(0.01, 5.0)(rng);
    ipo::Zone* first = m.init(nullptr, wholePath(length));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->owner, &m);
    for (int step = 0; step < 60; ++step) {
      const std::uint64_t i = std::uniform_int_distribution<std::uint64_t>(0, job::TestAccess::size(m) - 1)(rng);
      ipo::Zone* z = m.getZoneOfCmd(i);
      const ipo::Zone* next = m.getZoneOfCmd(i + 1);
      if (std::uniform_int_distribution<int>(0, 2)(rng) != 0) {
        const double x = z->limits.wayStart + std::uniform_real_distribution<double>(0.01, 0.99)(rng) * z->limits.dWay;
        const double oldEnd = z->limits.wayEnd;
        z->phaseEndCond.velEndLimit = 0.5;
        ASSERT_EQ(m.splitZone(x, z), z);
        EXPECT_EQ(z->limits.wayEnd, x);
        EXPECT_EQ(z->phaseEndCond.velEndLimit, -1.0) << "first part's end condition reset";
        ipo::Zone* second = m.getZoneOfCmd(i + 1);
        EXPECT_EQ(second->limits.wayEnd, oldEnd);
        EXPECT_EQ(second->phaseEndCond.velEndLimit, 0.5) << "second part ends where the zone ended";
        if (next != nullptr) {
          EXPECT_EQ(m.getZoneOfCmd(i + 2), next) << "zones behind keep their place in memory";
        }
      } else if (next != nullptr) {
        const double nextEnd = next->limits.wayEnd;
        const double nextVel = next->limits.velMax;
        ASSERT_EQ(m.mergeZones(z), z);
        EXPECT_EQ(z->limits.wayEnd, nextEnd);
        EXPECT_EQ(z->limits.velMax, nextVel);
      } else {
        EXPECT_EQ(m.mergeZones(z), nullptr) << "the last zone has no successor in the command";
      }
      ASSERT_EQ(coverFault(m, length, 1e-12), "") << "round " << round << " step " << step;
    }
  }
}

// A zone that an interpolator holds (the cycle walks into the zones of the
// command behind while that command is still being prepared) stays the same
// zone however often others are split in front of it or merged.
TEST_F(ZoneManagerTest, AHeldZoneStaysInPlaceWhileOthersAreSplitAndMerged) {
  ZoneManager m;
  m.init(nullptr, wholePath(1000.0));
  ASSERT_NE(m.splitZone(999.0, m.getZoneOfCmd(0)), nullptr);
  const ipo::Zone* held = m.getLastZoneOfCmd();
  ASSERT_NE(held, nullptr);
  for (int i = 1; i < 500; ++i) {
    ASSERT_NE(m.splitZone(static_cast<double>(i), m.getZoneOfCmd(static_cast<std::uint64_t>(i - 1))), nullptr) << i;
  }
  EXPECT_EQ(m.getLastZoneOfCmd(), held);
  EXPECT_EQ(held->index, 500u);
  EXPECT_EQ(held->limits.wayStart, 999.0);
  EXPECT_EQ(held->limits.wayEnd, 1000.0);
  for (int i = 0; i < 250; ++i) ASSERT_NE(m.mergeZones(m.getZoneOfCmd(0)), nullptr) << i;
  EXPECT_EQ(m.getLastZoneOfCmd(), held);
  EXPECT_EQ(held->index, 250u);
  EXPECT_EQ(held->limits.wayStart, 999.0);
}

TEST_F(ZoneManagerTest, SplitOutsideTheOpenZoneIsRefused) {
  ZoneManager m;
  ipo::Zone* z = m.init(nullptr, wholePath(2.0));
  ASSERT_NE(m.splitZone(1.0, z), nullptr);
  const struct {
    std::uint64_t zone;
    double x;
  } cases[] = {{0, 0.0}, {0, 1.0}, {1, 1.0}, {1, 2.0}, {1, 2.5}, {0, -0.1}, {0, std::nan("")}};
  for (const auto& c : cases) {
    EXPECT_EQ(m.splitZone(c.x, m.getZoneOfCmd(c.zone)), nullptr) << c.zone << " at " << c.x;
  }
  EXPECT_EQ(job::TestAccess::size(m), 2u);
  EXPECT_EQ(m.splitZone(0.5, nullptr), nullptr);
  ipo::Zone stranger = wholePath(1.0);
  EXPECT_EQ(m.splitZone(0.5, &stranger), nullptr) << "a zone without owner";
}

TEST_F(ZoneManagerTest, AZoneOfAnotherManagerIsHandedToItsOwner) {
  ZoneManager a;
  ZoneManager b;
  a.init(nullptr, wholePath(1.0));
  ipo::Zone* z = b.init(nullptr, wholePath(3.0));
  EXPECT_EQ(a.splitZone(1.0, z), z);
  EXPECT_EQ(job::TestAccess::size(b), 2u);
  EXPECT_EQ(job::TestAccess::size(a), 1u);
  EXPECT_EQ(a.getNextZone(z), b.getZoneOfCmd(1));
  EXPECT_EQ(a.getPrevZone(b.getZoneOfCmd(1)), z);
  EXPECT_EQ(a.mergeZones(z), z);
  EXPECT_EQ(job::TestAccess::size(b), 1u);
}

// A copy of a held zone (same owner and index) is answered as the zone the
// manager holds at that index; a copy whose way no longer matches the held
// zone never cuts it outside its way, and split and merge refuse an index
// past the list.
TEST_F(ZoneManagerTest, ACopyOfAZoneIsAnsweredAsTheHeldZone) {
  ZoneManager m;
  m.init(nullptr, wholePath(3.0));
  ASSERT_NE(m.splitZone(1.0, m.getZoneOfCmd(0)), nullptr);
  ASSERT_NE(m.splitZone(2.0, m.getZoneOfCmd(1)), nullptr);
  ipo::Zone* held = m.getZoneOfCmd(1);
  const ipo::Zone copy = *held;
  EXPECT_EQ(m.getPrevZone(&copy), m.getZoneOfCmd(0));
  EXPECT_EQ(m.getNextZone(&copy), m.getZoneOfCmd(2));
  EXPECT_EQ(m.splitZone(1.5, &copy), held);
  EXPECT_EQ(held->limits.wayEnd, 1.5);
  EXPECT_EQ(job::TestAccess::size(m), 4u);
  EXPECT_EQ(m.splitZone(1.75, &copy), nullptr) << "the held zone ends at 1.5 now";
  EXPECT_EQ(job::TestAccess::size(m), 4u);
  EXPECT_EQ(coverFault(m, 3.0), "");
  EXPECT_EQ(m.mergeZones(&copy), held);
  EXPECT_EQ(held->limits.wayEnd, 2.0);
  EXPECT_EQ(job::TestAccess::size(m), 3u);
  EXPECT_EQ(coverFault(m, 3.0), "");

  ipo::Zone past = *held;
  past.index = 3;
  EXPECT_EQ(m.splitZone(1.5, &past), nullptr);
  EXPECT_EQ(m.mergeZones(&past), nullptr);
  EXPECT_EQ(job::TestAccess::size(m), 3u);
}

// Neighbouring commands: a command's zones are walked into as soon as its
// manager holds them, and not behind a command past PREPARED; the follower's
// state is not checked.
TEST_F(ZoneManagerTest, NeighbourZonesAreWalkedIntoUnlessThePredecessorIsPastPrepared) {
  ZoneCmd older, own, newer;
  jobs_test::linkBuffer({&older, &own, &newer});
  ipo::Zone* mine = own.manager.init(&own.frame, wholePath(2.0));
  EXPECT_EQ(own.manager.getPrevZone(mine), nullptr) << "the predecessor holds no zone yet";
  EXPECT_EQ(own.manager.getNextZone(mine), nullptr) << "the follower holds no zone yet";
  older.manager.init(&older.frame, wholePath(1.0));
  newer.manager.init(&newer.frame, wholePath(3.0));
  EXPECT_EQ(own.manager.getPrevZone(mine), older.manager.getLastZoneOfCmd());
  EXPECT_EQ(own.manager.getNextZone(mine), newer.manager.getFirstZoneOfCmd());

  const struct {
    cmd::CmdState state;
    bool prevVisible;
  } states[] = {{cmd::CmdState::CREATED, true},  {cmd::CmdState::INBUFFER, true}, {cmd::CmdState::PREPARED, true},
                {cmd::CmdState::ACTIVE, false},  {cmd::CmdState::DONE, false},    {cmd::CmdState::ABORTED, false},
                {cmd::CmdState::OUTDATED, false}};
  for (const auto& s : states) {
    older.frame.setCmdState(s.state);
    newer.frame.setCmdState(s.state);
    EXPECT_EQ(own.manager.getPrevZone(mine) != nullptr, s.prevVisible) << static_cast<int>(s.state);
    EXPECT_NE(own.manager.getNextZone(mine), nullptr) << "the follower's state is not checked";
  }
  older.frame.setCmdState(cmd::CmdState::INBUFFER);
  // A new init of the follower replaces its zones; the walk meets the new one.
  ipo::Zone* renewed = newer.manager.init(&newer.frame, wholePath(4.0));
  EXPECT_EQ(own.manager.getNextZone(mine), renewed);
  newer.manager.clearZoneVector();
  EXPECT_EQ(own.manager.getNextZone(mine), nullptr) << "the follower's list emptied";
  older.frame.command = nullptr;
  EXPECT_EQ(own.manager.getPrevZone(mine), nullptr) << "frame without command";
}

// Any zone manager that a neighbour publishes as its job datum is walked
// into, not only this library's own; a null one gives no zone.
TEST_F(ZoneManagerTest, ANeighboursOwnZoneManagerIsWalkedInto) {
  struct OneZone : ipo::IZoneManager {
    ipo::Zone zone;
    void clearZoneVector() override {}
    ipo::Zone* getFirstZoneOfCmd() override { return &zone; }
    ipo::Zone* getLastZoneOfCmd() override { return &zone; }
    ipo::Zone* getNextZone(const ipo::Zone*) override { return nullptr; }
    ipo::Zone* getPrevZone(const ipo::Zone*) override { return nullptr; }
    ipo::Zone* splitZone(double, const ipo::Zone*) override { return nullptr; }
    ipo::Zone* mergeZones(const ipo::Zone*) override { return nullptr; }
    ipo::Zone* getZoneOfCmd(std::uint64_t i) override { return i == 0 ? &zone : nullptr; }
  } foreignOlder, foreignNewer;
  ZoneCmd older, own, newer;
  jobs_test::linkBuffer({&older, &own, &newer});
  ipo::Zone* mine = own.manager.init(&own.frame, wholePath(2.0));
  older.managerDatum.set(&foreignOlder);
  newer.managerDatum.set(&foreignNewer);
  EXPECT_EQ(own.manager.getPrevZone(mine), &foreignOlder.zone);
  EXPECT_EQ(own.manager.getNextZone(mine), &foreignNewer.zone);
  older.managerDatum.set(nullptr);
  newer.managerDatum.set(nullptr);
  EXPECT_EQ(own.manager.getPrevZone(mine), nullptr);
  EXPECT_EQ(own.manager.getNextZone(mine), nullptr);
}

// A neighbour is reached only through its job-data handler and the zone
// manager it publishes in exactly CMD_DATA: without a handler, without the
// datum, or with the datum in an earlier section there is no zone to walk to.
TEST_F(ZoneManagerTest, ANeighbourWithoutItsZoneManagerInCmdDataGivesNoZone) {
  struct Neighbour : jobs_test::CmdStub {
    explicit Neighbour(const job::IJobSection* section, bool withHandler) : withHandler(withHandler) {
      frame.command = this;
      manager.init(&frame, wholePath(1.0));
      if (section != nullptr) publishJobData(handler, *section, "test", datum);
    }
    cmd::ICmdFrame* getFrame() const override { return &frame; }
    job::IJobDataHandler* getJobDataHandler() const override { return withHandler ? &handler : nullptr; }
    bool withHandler;
    mutable jobs_test::LinkedFrame frame;
    mutable job::JobDataHandler handler;
    ZoneManager manager;
    job::ZoneMgrJD datum{&manager};
  };
  const struct {
    const char* what;
    const job::IJobSection* section;
    bool withHandler;
    bool reached;
  } cases[] = {{"in CMD_DATA", &job::SectionNameList::g_cmdData, true, true},
               {"no handler", &job::SectionNameList::g_cmdData, false, false},
               {"no datum", nullptr, true, false},
               {"in OBJ_DATA", &job::SectionNameList::g_objData, true, false}};
  for (const auto& c : cases) {
    Neighbour older(c.section, c.withHandler), newer(c.section, c.withHandler);
    jobs_test::LinkedFrame ownFrame;
    ownFrame.older = &older.frame;
    ownFrame.newer = &newer.frame;
    older.frame.newer = &ownFrame;
    newer.frame.older = &ownFrame;
    ZoneManager own;
    ipo::Zone* mine = own.init(&ownFrame, wholePath(2.0));
    EXPECT_EQ(own.getPrevZone(mine), c.reached ? older.manager.getLastZoneOfCmd() : nullptr) << c.what;
    EXPECT_EQ(own.getNextZone(mine), c.reached ? newer.manager.getFirstZoneOfCmd() : nullptr) << c.what;
  }
}

// The walk goes by the index alone: behind the last index comes the
// follower's first zone, before index 0 the predecessor's last, also for a
// copy whose index the list no longer holds; an index two or more past the
// list has no zone before it to read.
TEST_F(ZoneManagerTest, AWalkFromAnIndexPastTheListGoesByTheIndex) {
  ZoneCmd older, own, newer;
  jobs_test::linkBuffer({&older, &own, &newer});
  older.manager.init(&older.frame, wholePath(1.0));
  own.manager.init(&own.frame, wholePath(3.0));
  newer.manager.init(&newer.frame, wholePath(2.0));
  ASSERT_NE(own.manager.splitZone(1.0, own.manager.getZoneOfCmd(0)), nullptr);
  const ipo::Zone* olderLast = older.manager.getLastZoneOfCmd();
  const ipo::Zone* newerFirst = newer.manager.getFirstZoneOfCmd();
  const ipo::Zone* z0 = own.manager.getZoneOfCmd(0);
  const ipo::Zone* z1 = own.manager.getZoneOfCmd(1);
  const struct {
    std::uint64_t index;
    const ipo::Zone* prev;
    const ipo::Zone* next;
  } cases[] = {{0, olderLast, z1},
               {1, z0, newerFirst},
               {2, z1, newerFirst},
               {3, nullptr, newerFirst},
               {~std::uint64_t{0}, nullptr, newerFirst}};
  ipo::Zone copy = *z0;
  for (const auto& c : cases) {
    copy.index = c.index;
    EXPECT_EQ(own.manager.getPrevZone(&copy), c.prev) << c.index;
    EXPECT_EQ(own.manager.getNextZone(&copy), c.next) << c.index;
    EXPECT_EQ(older.manager.getNextZone(&copy), c.next) << "handed to the owner, " << c.index;
  }
  // A copy of the only zone of a cleared list still walks to the neighbours.
  copy.index = 0;
  own.manager.clearZoneVector();
  EXPECT_EQ(own.manager.getPrevZone(&copy), olderLast);
  EXPECT_EQ(own.manager.getNextZone(&copy), newerFirst);
  EXPECT_EQ(own.manager.mergeZones(&copy), nullptr);
  EXPECT_EQ(own.manager.splitZone(0.5, &copy), nullptr);
}

struct ClusterCase {
  std::vector<double> vels;
  std::vector<std::array<std::uint64_t, 3>> clusters;  // centre, before, after
  std::vector<double> mergedVels;
};

TEST_F(ZoneManagerTest, ClustersAndMerges) {
  const ClusterCase cases[] = {
      {{10, 10, 10, 20, 20}, {{0, 0, 2}, {1, 1, 1}, {2, 2, 0}, {3, 0, 1}, {4, 1, 0}}, {10, 20}},
      {{100, 100.9}, {{0, 0, 1}, {1, 1, 0}}, {100}},
      {{100, 101.5}, {}, {100, 101.5}},
      {{5, 9, 5, 9}, {}, {5, 9, 5, 9}},
      // Each compared with the centre: 1.000, 1.009, 1.018 is one cluster
      // around the middle only.
      {{1.0, 1.009, 1.018}, {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}}, {1.0}},
  };
  for (const ClusterCase& c : cases) {
    const double length = static_cast<double>(c.vels.size());
    ZoneManager m;
    m.init(nullptr, wholePath(length));
    for (std::size_t i = 1; i < c.vels.size(); ++i) m.splitZone(static_cast<double>(i), m.getZoneOfCmd(i - 1));
    for (std::size_t i = 0; i < c.vels.size(); ++i) m.getZoneOfCmd(i)->limits.velMax = c.vels[i];
    m.getLastZoneOfCmd()->phaseEndCond.velEndLimit = 0.25;
    ZoneCluster cluster;
    job::TestAccess::setManager(cluster, &m);
    std::vector<ZoneCluster::ClusterData> found;
    cluster.findClusters(found);
    ASSERT_EQ(found.size(), c.clusters.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].centre, c.clusters[k][0]);
      EXPECT_EQ(found[k].before, c.clusters[k][1]);
      EXPECT_EQ(found[k].after, c.clusters[k][2]);
    }
    cluster.mergeZones(&m);
    ASSERT_EQ(job::TestAccess::size(m), c.mergedVels.size());
    for (std::size_t i = 0; i < c.mergedVels.size(); ++i) EXPECT_EQ(m.getZoneOfCmd(i)->limits.velMax, c.mergedVels[i]);
    EXPECT_EQ(m.getLastZoneOfCmd()->phaseEndCond.velEndLimit, 0.25) << "the range's last zone's end condition";
    EXPECT_EQ(coverFault(m, length), "");
  }
}

// Without a manager there is nothing to walk; a manager that refuses its
// merges leaves its zones as they are, and the clustering still ends:
// every range is tried once, one merge per zone it would take in.
TEST_F(ZoneManagerTest, ClusteringWithoutAManagerOrWithARefusedMergeEnds) {
  ZoneCluster cluster;
  cluster.mergeZones(nullptr);

  struct RefusingManager : ZoneManager {
    int merges = 0;
    ipo::Zone* mergeZones(const ipo::Zone*) override {
      ++merges;
      return nullptr;
    }
  } m;
  m.init(nullptr, wholePath(3.0));
  m.splitZone(1.0, m.getZoneOfCmd(0));
  m.splitZone(2.0, m.getZoneOfCmd(1));
  cluster.mergeZones(&m);
  EXPECT_EQ(m.merges, 2);
  EXPECT_EQ(job::TestAccess::size(m), 3u);
  EXPECT_EQ(coverFault(m, 3.0), "");
}

// Random limits: every merged zone carries the minima of the zones it took
// in, each of which was similar to the cluster's centre, and no two
// remaining neighbours form a cluster any more.
TEST_F(ZoneManagerTest, RandomMergesTakeMinimaOfSimilarZones) {
  std::mt19937_64 rng(1167);
  std::uniform_real_distribution<double> jitter(0.995, 1.005);
  for (int round = 0; round < 50; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 30)(rng);
    ZoneManager m;
    m.init(nullptr, wholePath(static_cast<double>(n)));
    for (std::size_t i = 1; i < n; ++i) m.splitZone(static_cast<double>(i), m.getZoneOfCmd(i - 1));
    std::vector<ipo::ZoneEffLimits> original;
    double level = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) level *= 1.5;
      ipo::ZoneEffLimits& l = m.getZoneOfCmd(i)->limits;
      l.velMax = level * jitter(rng);
      l.accMax = 2.0 * level * jitter(rng);
      l.decMax = 3.0 * level * jitter(rng);
      l.jrkAccMax = 10.0 * jitter(rng);
      l.jrkDecMax = 12.0 * jitter(rng);
      original.push_back(l);
    }
    ZoneCluster cluster;
    cluster.mergeZones(&m);
    ASSERT_EQ(coverFault(m, static_cast<double>(n)), "") << round;
    for (std::uint64_t k = 0; k < job::TestAccess::size(m); ++k) {
      const ipo::ZoneEffLimits& z = m.getZoneOfCmd(k)->limits;
      const std::size_t first = static_cast<std::size_t>(std::lround(z.wayStart));
      const std::size_t last = static_cast<std::size_t>(std::lround(z.wayEnd)) - 1;
      double v = original[first].velMax, a = original[first].accMax;
      for (std::size_t i = first; i <= last; ++i) {
        v = std::min(v, original[i].velMax);
        a = std::min(a, original[i].accMax);
      }
      EXPECT_EQ(z.velMax, v) << round << " zone " << k;
      EXPECT_EQ(z.accMax, a) << round << " zone " << k;
      // Taken-in zones were within 1% of some member of the range: at most
      // 2% apart from one another.
      for (std::size_t i = first; i <= last; ++i) {
        EXPECT_LE(std::fabs(original[i].velMax - v), 0.0201 * original[i].velMax) << round << " zone " << k;
      }
    }
    job::TestAccess::setManager(cluster, &m);
    std::vector<ZoneCluster::ClusterData> left;
    cluster.findClusters(left);
    EXPECT_TRUE(left.empty()) << round;
  }
}

}  // namespace
