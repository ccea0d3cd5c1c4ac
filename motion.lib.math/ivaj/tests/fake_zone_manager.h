/*
 * Lays zones end to end along the way and answers walks over them. Each zone carries its owner and
 * its list index: lookups and splits pass a foreign zone on to its owner, and a walk past either
 * end continues in the chained manager. setNext and setPrev are independent, so a chain walked
 * both ways needs both calls. Zones sit behind unique pointers, so references stay valid while the
 * list grows, until clearZoneVector or destruction.
 */
#pragma once
// Zone manager stand-in for the tests: an ordered list of zones of one
// command, optionally chained to the managers of neighbouring commands.

#include <memory>
#include <vector>

#include "motion/core/ipo/ivaj_zone.h"

namespace ivaj_test {

using namespace motion::core::ipo;

struct ZoneLimitSet {
  double length;
  double velMax;
  double accMax = 5.0;
  double decMax = 5.0;
  double jrkAcc = 50.0;
  double jrkDec = 50.0;
};

class FakeZoneManager final : public IZoneManager {
public:
  Zone& addZone(const ZoneLimitSet& s) {
    // The first zone starts at 0 and each later one where the last ends: lengths 1 and 10 give 0
    // to 1 and 1 to 11.
    const double start = m_zones.empty() ? 0.0 : m_zones.back()->limits.wayEnd;
    auto zp = std::make_unique<Zone>();
    Zone& z = *zp;
    z.owner = this;
    z.index = m_zones.size();
    z.limits.velMax = s.velMax;
    z.limits.accMax = s.accMax;
    z.limits.decMax = s.decMax;
    z.limits.jrkAccMax = s.jrkAcc;
    z.limits.jrkDecMax = s.jrkDec;
    // The three braking sets differ on purpose in size, so a result shows which was read: decMax 5
    // gives decCfg 10 and decRedu 7.5.
    z.limits.decCfg = 2.0 * s.decMax;
    z.limits.jrkDecCfg = 2.0 * s.jrkDec;
    z.limits.decRedu = 1.5 * s.decMax;
    z.limits.jrkDecRedu = 1.5 * s.jrkDec;
    z.limits.wayStart = start;
    z.limits.wayEnd = start + s.length;
    z.limits.dWay = s.length;
    m_zones.push_back(std::move(zp));
    return *m_zones.back();
  }
  void setNext(FakeZoneManager* next) { m_next = next; }
  // The zone after the last is the first again: a list that never ends;
  // without its last zone named, no walk meets the command's end either.
  void closeRing(bool namesLast) {
    m_ring = true;
    m_ringNamesLast = namesLast;
  }
  void setPrev(FakeZoneManager* prev) { m_prev = prev; }
  std::size_t size() const { return m_zones.size(); }
  Zone& zone(std::size_t i) { return *m_zones[i]; }
  // Zones in order (pointers stay valid across splits).
  std::vector<Zone*> zones() {
    std::vector<Zone*> v;
    for (auto& z : m_zones) v.push_back(z.get());
    return v;
  }

  void clearZoneVector() override { m_zones.clear(); }
  Zone* getFirstZoneOfCmd() override { return m_zones.empty() ? nullptr : m_zones.front().get(); }
  Zone* getLastZoneOfCmd() override {
    return m_zones.empty() || (m_ring && !m_ringNamesLast) ? nullptr : m_zones.back().get();
  }
  Zone* getNextZone(const Zone* z) override {
    if (z == nullptr) return nullptr;
    // An index has meaning only in the owner's list.
    if (z->owner != this) return z->owner != nullptr ? z->owner->getNextZone(z) : nullptr;
    if (z->index + 1 < m_zones.size()) return m_zones[z->index + 1].get();
    // The ring is asked before the chain, so a closed ring never leads to m_next.
    if (m_ring) return m_zones.front().get();
    return m_next != nullptr ? m_next->getFirstZoneOfCmd() : nullptr;
  }
  Zone* getPrevZone(const Zone* z) override {
    if (z == nullptr) return nullptr;
    if (z->owner != this) return z->owner != nullptr ? z->owner->getPrevZone(z) : nullptr;
    if (z->index > 0) return m_zones[z->index - 1].get();
    if (m_ring) return m_zones.back().get();
    return m_prev != nullptr ? m_prev->getLastZoneOfCmd() : nullptr;
  }
  Zone* splitZone(double pos, const Zone* z) override {
    if (z == nullptr) return nullptr;
    if (z->owner != this) return z->owner != nullptr ? z->owner->splitZone(pos, z) : nullptr;
    // Refuses a zone whose index no longer leads to that same object, such as a copy.
    if (z->index >= m_zones.size() || m_zones[z->index].get() != z) return nullptr;
    // Both parts must have a length above zero; the negated form also refuses a NaN position.
    if (!(pos > z->limits.wayStart && pos < z->limits.wayEnd)) return nullptr;
    Zone& first = *m_zones[z->index];
    // The rest begins as a full copy and so keeps the old end and its phaseEndCond. Splitting 1 to
    // 11 at 4 leaves 1 to 4 in place and inserts 4 to 11.
    auto rest = std::make_unique<Zone>(first);
    rest->limits.wayStart = pos;
    rest->limits.dWay = rest->limits.wayEnd - pos;
    rest->index = first.index + 1;
    first.limits.wayEnd = pos;
    first.limits.dWay = pos - first.limits.wayStart;
    // The first part now ends inside the old zone, where the old end condition does not apply.
    first.phaseEndCond = PhaseEndCond{};
    m_zones.insert(m_zones.begin() + static_cast<std::ptrdiff_t>(first.index + 1), std::move(rest));
    // Everything behind the inserted zone moved up by one; the neighbour lookups rely on matching
    // indexes.
    for (std::size_t i = first.index + 2; i < m_zones.size(); ++i) m_zones[i]->index = i;
    ++m_splits;
    return &first;
  }
  // Not used by the interpolation mathematics; a clear refusal.
  Zone* mergeZones(const Zone*) override { return nullptr; }
  Zone* getZoneOfCmd(std::uint64_t n) override { return n < m_zones.size() ? m_zones[n].get() : nullptr; }
  std::size_t splits() const { return m_splits; }

private:
  std::vector<std::unique_ptr<Zone>> m_zones;
  std::size_t m_splits = 0;
  FakeZoneManager* m_next = nullptr;
  FakeZoneManager* m_prev = nullptr;
  bool m_ring = false;
  bool m_ringNamesLast = true;
};

}  // namespace ivaj_test
