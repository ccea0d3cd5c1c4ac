#pragma once
// Zone manager stand-in for the tests: an ordered list of zones of one
// command, optionally chained to the managers of neighbouring commands.

#include <deque>

#include "motion/core/ipo/ivaj_zone.h"

namespace ivaj_test {

using namespace motion::core::ipo;

struct ZoneSpec {
  double length;
  double velMax;
  double accMax = 5.0;
  double decMax = 5.0;
  double jrkAcc = 50.0;
  double jrkDec = 50.0;
};

class FakeZoneManager final : public IZoneManager {
public:
  Zone& addZone(const ZoneSpec& s) {
    const double start = m_zones.empty() ? 0.0 : m_zones.back().limits.wayEnd;
    Zone z;
    z.owner = this;
    z.index = m_zones.size();
    z.limits.velMax = s.velMax;
    z.limits.accMax = s.accMax;
    z.limits.decMax = s.decMax;
    z.limits.jrkAccMax = s.jrkAcc;
    z.limits.jrkDecMax = s.jrkDec;
    z.limits.decCfg = 2.0 * s.decMax;
    z.limits.jrkDecCfg = 2.0 * s.jrkDec;
    z.limits.decRedu = 1.5 * s.decMax;
    z.limits.jrkDecRedu = 1.5 * s.jrkDec;
    z.limits.wayStart = start;
    z.limits.wayEnd = start + s.length;
    z.limits.dWay = s.length;
    m_zones.push_back(z);
    return m_zones.back();
  }
  void setNext(FakeZoneManager* next) { m_next = next; }
  void setPrev(FakeZoneManager* prev) { m_prev = prev; }
  std::deque<Zone>& zones() { return m_zones; }

  void clearZoneVector() override { m_zones.clear(); }
  Zone* getFirstZoneOfCmd() override { return m_zones.empty() ? nullptr : &m_zones.front(); }
  Zone* getLastZoneOfCmd() override { return m_zones.empty() ? nullptr : &m_zones.back(); }
  Zone* getNextZone(const Zone* z) override {
    if (z == nullptr) return nullptr;
    if (z->owner != this) return z->owner != nullptr ? z->owner->getNextZone(z) : nullptr;
    if (z->index + 1 < m_zones.size()) return &m_zones[z->index + 1];
    return m_next != nullptr ? m_next->getFirstZoneOfCmd() : nullptr;
  }
  Zone* getPrevZone(const Zone* z) override {
    if (z == nullptr) return nullptr;
    if (z->owner != this) return z->owner != nullptr ? z->owner->getPrevZone(z) : nullptr;
    if (z->index > 0) return &m_zones[z->index - 1];
    return m_prev != nullptr ? m_prev->getLastZoneOfCmd() : nullptr;
  }
  // Not used by the interpolation mathematics; a clear refusal.
  Zone* splitZone(double, const Zone*) override { return nullptr; }
  Zone* mergeZones(const Zone*) override { return nullptr; }
  Zone* getZoneOfCmd(std::uint64_t n) override { return n < m_zones.size() ? &m_zones[n] : nullptr; }

private:
  std::deque<Zone> m_zones;
  FakeZoneManager* m_next = nullptr;
  FakeZoneManager* m_prev = nullptr;
};

}  // namespace ivaj_test
