#pragma once
// Division of one command's path into zones with nearly constant limits:
// zones are split where the constraints at their ends differ or an axis
// turns, given the smaller constraints of their ends, merged where similar,
// and their limits made meaningful for the cycle time.

#include <cstdint>
#include <vector>

#include "motion/core/ipo/ivaj/path_constrains.h"
#include "motion/core/ipo/ivaj/zone_manager.h"

namespace motion::core::job {

struct ZoneData {
  std::uint64_t zone = 0;
  SinglePointData start;
  SinglePointData end;
};

using ipo::IZoneManager;

class IZoneRefinement {
 public:
  virtual ~IZoneRefinement() = default;
  virtual void init(const KinAxsCfgRecord* cfg) = 0;
  // 1: split [a, b] at x; 0: keep it; 2: the refinement failed.
  virtual int findWaySplit(double a, double b, const ZoneData& data, double& x) = 0;
};

class ZoneRefinement : public IZoneRefinement {
 public:
  void init(const KinAxsCfgRecord* cfg) override;
  int findWaySplit(double a, double b, const ZoneData& data, double& x) override;

 private:
  int checkZeroCrossing(double a, double b, const ZoneData& data, double& x) const;
  int checkByTaylorExpansion(double a, double b, const ZoneData& data, double& x) const;

  struct Tuning {
    double minZoneLength = 0.001;
    double lengthTol = 1e-6;
    double derivThreshold = 1e-5;
    double taylorTol = 0.15;
    double velTol = 0.15;
    double accTol = 0.3;
    double jrkTol = 0.7;
  };
  Tuning m_tuning;
  std::vector<std::size_t> m_used;
};

class RawIpoIVAJ {
 public:
  RawIpoIVAJ();
  RawIpoIVAJ(const RawIpoIVAJ&) = delete;
  RawIpoIVAJ& operator=(const RawIpoIVAJ&) = delete;
  virtual ~RawIpoIVAJ() = default;

  // cfgAdd: configuration for the additional limits, cfgZones: for the zones.
  void init(IZoneManager* manager, const PoseFunction& pose, const KinAxsCfgRecord* cfgAdd,
            const KinAxsCfgRecord* cfgZones, const ZoneLimits& cmdLimits, double factor, double length,
            double cycleTime, double vStart, double vEnd);
  bool createZones();
  void setSubClasses(IPathConstrains* constraints, IZoneRefinement* refinement) {
    m_constraintsInUse = constraints;
    m_refinementInUse = refinement;
  }

 private:
  bool prepareInitialZone(double totalWay);
  bool refineZones();
  bool splitZone(ipo::Zone& zone, ZoneData& record, double x);
  bool calculateAdditionalLimits(const KinAxsCfgRecord* cfg);

  ipo::IZoneManager* m_manager{nullptr};
  std::vector<ZoneData> m_pending;  // a stack: back() is the first unfinished zone
  ZoneLimits m_cmdLimits;
  double m_vEnd{0.0};
  PathConstrains m_constraints;
  ZoneRefinement m_refinement;
  TrajectoryHelper m_reference;
  ZoneCluster m_cluster;
  IPathConstrains* m_constraintsInUse{nullptr};
  IZoneRefinement* m_refinementInUse{nullptr};
  const KinAxsCfgRecord* m_cfgZones{nullptr};
  const KinAxsCfgRecord* m_cfgAdd{nullptr};
  double m_cycleTime{0.0};
};

}  // namespace motion::core::job
