#include "motion/core/ipo/ivaj/zone_manager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::job {

namespace {
constexpr cmd::CmdState LAST_STATE_WITH_ZONES = cmd::CmdState::PREPARED;
}  // namespace

ipo::Zone* ZoneManager::init(cmd::ICmdFrame* frame, const ipo::Zone& zone) {
  m_frame = frame;
  m_zones.clear();
  // The zone's lists and the list's first growth allocate too; without
  // memory for any of them no zone is given.
  try {
    std::unique_ptr<ipo::Zone> copy(new (std::nothrow) ipo::Zone(zone));
    if (copy == nullptr) {
      return nullptr;
    }
    copy->owner = this;
    copy->index = 0;
    m_zones.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return m_zones.front().get();
}

void ZoneManager::clearZoneVector() {
  m_zones.clear();
}

ipo::Zone* ZoneManager::getFirstZoneOfCmd() { return m_zones.empty() ? nullptr : m_zones.front().get(); }

ipo::Zone* ZoneManager::getLastZoneOfCmd() { return m_zones.empty() ? nullptr : m_zones.back().get(); }

ipo::Zone* ZoneManager::getZoneOfCmd(std::uint64_t number) {
  return number < m_zones.size() ? m_zones[static_cast<std::size_t>(number)].get() : nullptr;
}

bool ZoneManager::owns(const ipo::Zone* zone) const {
  return zone->index < m_zones.size();
}

void ZoneManager::renumber(std::size_t from) {
  for (std::size_t i = from; i < m_zones.size(); ++i) {
    m_zones[i]->index = i;
  }
}

ipo::IZoneManager* ZoneManager::neighbour(cmd::ICmdFrame* frame, bool checkState) {
  if (frame == nullptr) {
    return nullptr;
  }
  cmd::ICmd* command = frame->getCommand();
  if (command == nullptr) {
    return nullptr;
  }
  if (checkState && static_cast<std::uint32_t>(frame->getCmdState()) > static_cast<std::uint32_t>(LAST_STATE_WITH_ZONES)) {
    return nullptr;
  }
  IJobDataHandler* handler = command->getJobDataHandler();
  if (handler == nullptr) {
    return nullptr;
  }
  const IContainer* found = nullptr;
  if (handler->readWhenAvailable(ZoneMgrJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found) != 0) {
    return nullptr;
  }
  const ZoneMgrJD* datum = containerCast<ZoneMgrJD>(found);
  return datum != nullptr ? datum->get() : nullptr;
}

ipo::Zone* ZoneManager::getPrevZone(const ipo::Zone* zone) {
  if (zone == nullptr) {
    return nullptr;
  }
  if (zone->owner != this) {
    return zone->owner != nullptr ? zone->owner->getPrevZone(zone) : nullptr;
  }
  if (zone->index > 0) {
    // Past the zone behind the last one there is nothing to read.
    return zone->index <= m_zones.size() ? m_zones[static_cast<std::size_t>(zone->index - 1)].get() : nullptr;
  }
  ipo::IZoneManager* prev = neighbour(m_frame != nullptr ? m_frame->getNext() : nullptr, true);
  return prev != nullptr ? prev->getLastZoneOfCmd() : nullptr;
}

ipo::Zone* ZoneManager::getNextZone(const ipo::Zone* zone) {
  if (zone == nullptr) {
    return nullptr;
  }
  if (zone->owner != this) {
    return zone->owner != nullptr ? zone->owner->getNextZone(zone) : nullptr;
  }
  // Compared without forming index + 1, which wraps for the largest index.
  if (!m_zones.empty() && zone->index < m_zones.size() - 1) {
    return m_zones[static_cast<std::size_t>(zone->index + 1)].get();
  }
  ipo::IZoneManager* next = neighbour(m_frame != nullptr ? m_frame->getPrev() : nullptr, false);
  return next != nullptr ? next->getFirstZoneOfCmd() : nullptr;
}

ipo::Zone* ZoneManager::splitZone(double way, const ipo::Zone* zone) {
  if (zone == nullptr) {
    return nullptr;
  }
  if (zone->owner != this) {
    return zone->owner != nullptr ? zone->owner->splitZone(way, zone) : nullptr;
  }
  // Quiet comparisons: a NaN position is refused without raising a flag.
  if (!owns(zone) || !(std::isgreater(way, zone->limits.wayStart) && std::isless(way, zone->limits.wayEnd))) {
    return nullptr;
  }
  const std::size_t i = static_cast<std::size_t>(zone->index);
  ipo::Zone& first = *m_zones[i];
  // A stale copy of the zone must not cut the held zone outside its way.
  if (!(std::isgreater(way, first.limits.wayStart) && std::isless(way, first.limits.wayEnd))) {
    return nullptr;
  }
  // The second part is in the list before the first part is cut, so a
  // split without memory (for the copy, its lists or the list's growth)
  // leaves the zone whole.
  try {
    std::unique_ptr<ipo::Zone> second(new (std::nothrow) ipo::Zone(first));
    if (second == nullptr) {
      return nullptr;
    }
    second->limits.wayStart = way;
    second->limits.dWay = second->limits.wayEnd - way;
    m_zones.insert(m_zones.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(second));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  first.limits.wayEnd = way;
  first.limits.dWay = way - first.limits.wayStart;
  first.phaseEndCond = ipo::PhaseEndCond{};
  renumber(i + 1);
  return &first;
}

ipo::Zone* ZoneManager::mergeZones(const ipo::Zone* zone) {
  if (zone == nullptr) {
    return nullptr;
  }
  if (zone->owner != this) {
    return zone->owner != nullptr ? zone->owner->mergeZones(zone) : nullptr;
  }
  if (!owns(zone) || zone->index + 1 >= m_zones.size()) {
    return nullptr;
  }
  const std::size_t i = static_cast<std::size_t>(zone->index);
  ipo::Zone& merged = *m_zones[i];
  const double start = merged.limits.wayStart;
  // The successor goes: its members are moved over, which needs no memory.
  merged = std::move(*m_zones[i + 1]);
  merged.limits.wayStart = start;
  merged.limits.dWay = merged.limits.wayEnd - start;
  m_zones.erase(m_zones.begin() + static_cast<std::ptrdiff_t>(i + 1));
  renumber(i);
  return &merged;
}

// --- ZoneCluster ---

namespace {
bool similar(double a, double b, double tol) { return std::fabs(a - b) <= tol * std::max(a, b); }
}  // namespace

bool ZoneCluster::isZoneValid(const ipo::Zone& a, const ipo::Zone& b) const {
  const ipo::ZoneEffLimits& x = a.limits;
  const ipo::ZoneEffLimits& y = b.limits;
  return similar(x.velMax, y.velMax, m_velTol) && similar(x.accMax, y.accMax, m_accTol) &&
         similar(x.decMax, y.decMax, m_accTol) && similar(x.jrkAccMax, y.jrkAccMax, m_jrkTol) &&
         similar(x.jrkDecMax, y.jrkDecMax, m_jrkTol);
}

std::uint64_t ZoneCluster::findValidZones(std::uint64_t index, int step) const {
  const ipo::Zone* centre = m_manager != nullptr ? m_manager->getZoneOfCmd(index) : nullptr;
  if (centre == nullptr) {
    return 0;
  }
  std::uint64_t count = 0;
  std::uint64_t i = index;
  while (true) {
    if (step < 0 && i == 0) break;
    i = step < 0 ? i - 1 : i + 1;
    const ipo::Zone* other = m_manager->getZoneOfCmd(i);
    if (other == nullptr || !isZoneValid(*centre, *other)) break;
    ++count;
  }
  return count;
}

void ZoneCluster::findClusters(std::vector<ClusterData>& list) const {
  list.clear();
  for (std::uint64_t i = 0; m_manager != nullptr && m_manager->getZoneOfCmd(i) != nullptr; ++i) {
    const std::uint64_t before = findValidZones(i, -1);
    const std::uint64_t after = findValidZones(i, +1);
    if (before != 0 || after != 0) {
      list.push_back(ClusterData{i, before, after});
    }
  }
}

void ZoneCluster::mergeZones(ipo::IZoneManager* manager) {
  m_manager = manager;
  std::vector<ClusterData> list;
  findClusters(list);
  while (!list.empty()) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < list.size(); ++k) {
      if (list[k].before + list[k].after > list[best].before + list[best].after) best = k;
    }
    const std::uint64_t first = list[best].centre - list[best].before;
    const std::uint64_t last = list[best].centre + list[best].after;
    mergeClusterZones(first, last);
    adaptClusters(list, first, last);
    removeSizeOneClusters(list);
  }
}

void ZoneCluster::mergeClusterZones(std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t n = first; n < last; ++n) {
    ipo::Zone* a = m_manager->getZoneOfCmd(first);
    ipo::Zone* b = m_manager->getZoneOfCmd(first + 1);
    // Nothing behind the range's first zone: nothing to join it with.
    if (a == nullptr || b == nullptr) {
      return;
    }
    b->limits.velMax = std::min(b->limits.velMax, a->limits.velMax);
    b->limits.accMax = std::min(b->limits.accMax, a->limits.accMax);
    b->limits.decMax = std::min(b->limits.decMax, a->limits.decMax);
    b->limits.jrkAccMax = std::min(b->limits.jrkAccMax, a->limits.jrkAccMax);
    b->limits.jrkDecMax = std::min(b->limits.jrkDecMax, a->limits.jrkDecMax);
    m_manager->mergeZones(a);
  }
}

void ZoneCluster::adaptClusters(std::vector<ClusterData>& list, std::uint64_t first, std::uint64_t last) {
  for (ClusterData& c : list) {
    if (c.centre < first) {
      c.after = std::min(c.after, first - c.centre - 1);
    } else if (c.centre > last) {
      c.before = std::min(c.before, c.centre - last - 1);
      c.centre = first + c.centre - last;
    } else {
      c.before = 0;
      c.after = 0;
    }
  }
}

void ZoneCluster::removeSizeOneClusters(std::vector<ClusterData>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const ClusterData& c) { return c.before == 0 && c.after == 0; }),
             list.end());
}

}  // namespace motion::core::job
