#pragma once
// The zones of one kinematics command's path, walked by the zone-based
// interpolator across command boundaries, and the merging of similar
// neighbouring zones.

#include <cstdint>
#include <memory>
#include <vector>

#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::cmd {
class ICmdFrame;
}

namespace motion::core::job {

using ipo::ZoneLimits;

// The zones live each in its own allocation, so a zone pointer that the
// interpolator holds stays valid while other zones are split or merged.
class ZoneManager : public ipo::IZoneManager {
 public:
  ZoneManager() = default;
  ZoneManager(const ZoneManager&) = delete;
  ZoneManager& operator=(const ZoneManager&) = delete;
  ~ZoneManager() override = default;

  // Replaces the zones by one copy of zone (owner this, index 0) and
  // returns that copy; null when out of memory.
  ipo::Zone* init(cmd::ICmdFrame* frame, const ipo::Zone& zone);

  void clearZoneVector() override;
  ipo::Zone* getFirstZoneOfCmd() override;
  ipo::Zone* getLastZoneOfCmd() override;
  ipo::Zone* getNextZone(const ipo::Zone* zone) override;
  ipo::Zone* getPrevZone(const ipo::Zone* zone) override;
  ipo::Zone* splitZone(double way, const ipo::Zone* zone) override;
  ipo::Zone* mergeZones(const ipo::Zone* zone) override;
  ipo::Zone* getZoneOfCmd(std::uint64_t number) override;

 private:
  friend struct TestAccess;
  [[gnu::visibility("hidden")]] bool owns(const ipo::Zone* zone) const;
  [[gnu::visibility("hidden")]] void renumber(std::size_t from);
  // The zone manager of a neighbouring frame, null when there is none.
  [[gnu::visibility("hidden")]] static ipo::IZoneManager* neighbour(cmd::ICmdFrame* frame, bool checkState);

  std::vector<std::unique_ptr<ipo::Zone>> m_zones;
  cmd::ICmdFrame* m_frame{nullptr};
};

// Merges neighbouring zones whose effective limits hardly differ.
class ZoneCluster {
 public:
  struct ClusterData {
    std::uint64_t centre = 0;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
  };

  ZoneCluster() = default;
  virtual ~ZoneCluster() = default;

  void mergeZones(ipo::IZoneManager* manager);

  bool isZoneValid(const ipo::Zone& a, const ipo::Zone& b) const;
  std::uint64_t findValidZones(std::uint64_t index, int step) const;
  void findClusters(std::vector<ClusterData>& list) const;

 private:
  friend struct TestAccess;
  void mergeClusterZones(std::uint64_t first, std::uint64_t last);
  static void adaptClusters(std::vector<ClusterData>& list, std::uint64_t first, std::uint64_t last);
  static void removeSizeOneClusters(std::vector<ClusterData>& list);

  ipo::IZoneManager* m_manager{nullptr};
  // The path-dynamics job's tolerances.
  double m_velTol{0.01};
  double m_accTol{0.01};
  double m_jrkTol{0.01};
};

// The job datum through which neighbouring commands reach the zones.
using ZoneMgrJD = JobNamedType<ipo::IZoneManager*, IZoneMgr___t>;

}  // namespace motion::core::job
