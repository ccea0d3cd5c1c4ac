#pragma once
// Jerk-limited point-to-point interpolator (kind 1): an acceleration
// adjustment when the start acceleration lies outside the limits, a first
// jerk-limited segment and, when one segment cannot reach the target from
// the start state, a second one that may run in the opposite direction.

#include <new>
#include <vector>

#include "motion/core/ipo/ipo_segm_vaj.h"
#include "motion/core/ipo/ipo_va.h"

namespace motion::core::ipo {

class IpoVAJ : public Ipo {
public:
  struct SegmData {
    IIpo* segment = nullptr;  // one of the owned segments, not owning
    double startTime = 0.0;   // s
    double startPosition = 0.0;
    double startVelocity = 0.0;
    double startAcceleration = 0.0;
    double direction = 1.0;   // +1.0 or -1.0
  };

  IpoVAJ();
  // The segment list points into this object.
  IpoVAJ(const IpoVAJ&) = delete;
  IpoVAJ& operator=(const IpoVAJ&) = delete;

  IIpo* createNew() const override { return new (std::nothrow) IpoVAJ(); }
  // Always recomputes; allocates only when the list grows beyond its
  // reserved three entries (never).
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime; }

private:
  // The tests look at the segment list.
  friend struct IpoVAJTestAccess;


  void copyDataToSegm(SegmData& entry, SegmData* previous);
  MotionResult checkForDecSegment();
  MotionResult addFirstIpoSegment(bool& needsSecond);
  MotionResult addSecondIpoSegment(bool needsSecond);
  void updateGlobalData();
  SegmData* getSegmentByTime(double t);
  [[gnu::visibility("hidden")]] void exchangeLimits(Ipo& segm) const;

  IpoSegmAccAdjust m_accAdjust;
  IpoSegmVAJ m_segm1;
  IpoSegmVAJ m_segm2;
  double m_totalTime = 0.0;  // s
  std::vector<SegmData> m_segmList;
};

}  // namespace motion::core::ipo
