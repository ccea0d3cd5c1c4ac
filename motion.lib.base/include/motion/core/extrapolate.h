#pragma once
// Extrapolation of axis actual values over the signal delay and over cycles
// without a sample. Each extrapolator belongs to one axis and its cycle
// thread; no locks, no allocation per step. Values in base units.

#include <cstdint>

#include "motion/core/obj_factory.h"

namespace motion::core {

struct PosData {
  double position = 0.0;
  double velocity = 0.0;
  double acceleration = 0.0;
};

// Which members of an incoming sample are measured.
enum ProvidedData : std::uint32_t {
  PROVIDED_POS = 0,          // velocity and acceleration derived
  PROVIDED_POS_VEL = 1,      // acceleration derived
  PROVIDED_POS_VEL_ACC = 2,  // all taken as given
};

class IExtrapolate : public IAmCreatable {
public:
  // extrapolationTime and cycleTime in s. False (settings kept) for a cycle
  // time below 1e-6 s, with modulo a modulo value below 1e-6, or any
  // non-finite value.
  virtual bool init(double extrapolationTime, double cycleTime, ProvidedData provided, bool modulo,
                    double moduloValue) = 0;
  virtual bool extrapolate(const PosData& sample, PosData& result) = 0;
  // One step for a cycle without a sample.
  virtual bool extrapolateWithoutData(PosData& result) = 0;
};

class Extrapolate : public IExtrapolate {
public:
  IAmCreatable* createNew() const override;
  const char* getID() const override;
  bool init(double extrapolationTime, double cycleTime, ProvidedData provided, bool modulo,
            double moduloValue) override;
  bool extrapolate(const PosData& sample, PosData& result) override;
  bool extrapolateWithoutData(PosData& result) override;

private:
  [[gnu::visibility("hidden")]] void workData(const PosData& sample, ProvidedData provided, PosData& work);
  void calculateExtrapolation(const PosData& work, PosData& result) const;
  void updateInternalValues(const PosData& work);

  ProvidedData m_provided = PROVIDED_POS;
  double m_extrapolationTime = 0.005;  // s
  double m_cycleTime = 0.002;          // s
  bool m_modulo = false;
  double m_moduloValue = 360.0;
  double m_invCycleTime = 500.0;       // 1/s
  double m_lastPos = 0.0;
  bool m_lastPosValid = false;
  double m_lastVel = 0.0;
  bool m_lastVelValid = false;
  double m_lastAcc = 0.0;
  bool m_lastAccValid = false;
  bool m_noData = false;  // previous step had no sample
};

class ExtrapolatePosOnly : public IExtrapolate {
public:
  IAmCreatable* createNew() const override;
  const char* getID() const override;
  // provided is ignored: velocity is always derived from positions.
  bool init(double extrapolationTime, double cycleTime, ProvidedData provided, bool modulo,
            double moduloValue) override;
  bool extrapolate(const PosData& sample, PosData& result) override;
  bool extrapolateWithoutData(PosData& result) override;

private:
  [[gnu::visibility("hidden")]] void workData(double position, PosData& work) const;
  void calculateExtrapolation(const PosData& work, PosData& result) const;
  void updateInternalValues(const PosData& work);

  double m_extrapolationTime = 0.005;  // s
  double m_cycleTime = 0.002;          // s
  bool m_modulo = false;
  double m_moduloValue = 360.0;
  double m_invCycleTime = 500.0;       // 1/s
  double m_lastPos = 0.0;
  bool m_lastPosValid = false;
  double m_lastVel = 0.0;
  bool m_lastVelValid = false;
};

}  // namespace motion::core

extern "C" {
// New extrapolators in their default state, owned by the caller.
motion::core::IExtrapolate* createExtrapolateObject();
motion::core::IExtrapolate* createExtrapolatePosOnlyObject();
}
