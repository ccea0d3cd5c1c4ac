/*
 * Keeps the configuration of each probe and lets readers copy it without taking a lock. Writers
 * change m_cfg under m_writeMutex and then call publish, which puts out an immutable copy that
 * getProbeConfig reads through an atomic pointer. A count of active readers decides when older
 * copies may be freed. The manager holds the probes by name under a mutex of its own.
 */
#include "cfg/probe.h"

#include <cmath>

#include "motion/drivecmd/debug_trace.h"

namespace motion::drivecmd::probe {

namespace {
// The limit itself counts as different. A NaN is equal to nothing here, so setting one is treated
// as a change each time.
bool equal(double a, double b) { return std::fabs(a - b) < PROBE_EQUAL_EPS; }
}  // namespace

// The value is the index into the table, so the order of the names must not change: 4 gives
// "IPO_POS". Values outside 0 to 6 give an empty text, not null.
const char* signalSelectName(std::int32_t v) {
  static const char* const names[] = {"UNDEFINE", "ENCODER_1", "ENCODER_2", "FINE_TIME",
                                      "IPO_POS",  "ACT_POS",   "MOTION_INTERNAL_DATA"};
  return v >= 0 && v <= 6 ? names[v] : "";
}
const char* shotTypeName(std::int32_t v) {
  static const char* const names[] = {"UNDEFINE", "CONTINUOUS", "SINGLE_SHOT"};
  return v >= 0 && v <= 2 ? names[v] : "";
}
const char* diffTypeName(std::int32_t v) {
  static const char* const names[] = {"UNDEFINE",             "DIFF_DISABLED",        "DIFF_STANDARD_MODE",
                                      "DIFF_NEG_TO_NEG_EDGE", "DIFF_POS_TO_NEG_EDGE", "DIFF_NEG_TO_POS_EDGE",
                                      "DIFF_POS_TO_POS_EDGE"};
  return v >= 0 && v <= 6 ? names[v] : "";
}

Probe::Probe(std::string name) : m_name(std::move(name)) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  // Puts out a first copy at once, because getProbeConfig dereferences the published pointer
  // without a null check.
  publish();
}

// The caller must hold m_writeMutex, which guards m_cfg and m_copies.
void Probe::publish() {
  auto next = std::make_unique<const ProbeCfgData>(m_cfg);
  m_published.store(next.get(), std::memory_order_seq_cst);
  // A reader counted after the store finds the new copy; with none counted
  // no reader holds an older one.
  if (m_readers.load(std::memory_order_seq_cst) == 0) {
    // The new copy is not in the list yet, so clearing cannot free it. With copy A in the list and
    // no reader, publishing B leaves only B; with a reader active the list becomes A and B, and A
    // goes at a later publish that finds no reader.
    m_copies.clear();
  }
  m_copies.push_back(std::move(next));
}

std::uint32_t Probe::getProbeConfig(ProbeCfgData& cfg) const {
  // The count must go up before the pointer is loaded. In the other order a writer could see no
  // reader and free the copy between the two steps.
  m_readers.fetch_add(1, std::memory_order_seq_cst);
  cfg = *m_published.load(std::memory_order_seq_cst);
  m_readers.fetch_sub(1, std::memory_order_release);
  return PROBE_OK;
}

std::uint32_t Probe::setExptWindow(const ProbeExpectWindow& w) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  const ProbeExpectWindow& s = m_cfg.exptWindow;
  // Compared with the stored values, not with the last request. Small steps below the limit are
  // dropped one by one, but take effect once their sum reaches it.
  if (s.enable == w.enable && equal(s.start, w.start) && equal(s.end, w.end)) return PROBE_OK;
  m_cfg.exptWindow = w;
  publish();
  // Set after publish, so whoever sees the flag also finds the new configuration.
  m_changed.store(true, std::memory_order_release);
  DRVCMD_TRACE_MSG("Update %s expect window, start:%f, end:%f", m_name.c_str(), w.start, w.end);
  return PROBE_OK;
}

std::uint32_t Probe::setDeadTime(const ProbeDeadTime& d) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  if (equal(m_cfg.deadTime.pos, d.pos) && equal(m_cfg.deadTime.neg, d.neg)) return PROBE_OK;
  m_cfg.deadTime = d;
  publish();
  m_changed.store(true, std::memory_order_release);
  DRVCMD_TRACE_MSG("Update %s dead time, positive:%f, negative:%f", m_name.c_str(), d.pos, d.neg);
  return PROBE_OK;
}

std::uint32_t Probe::setDeadTimeEx(const ProbeDeadTime& d) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  if (equal(m_cfg.deadTimeEx.pos, d.pos) && equal(m_cfg.deadTimeEx.neg, d.neg)) return PROBE_OK;
  m_cfg.deadTimeEx = d;
  publish();
  m_changed.store(true, std::memory_order_release);
  DRVCMD_TRACE_MSG("Update %s dead time ex, positive:%f, negative:%f", m_name.c_str(), d.pos, d.neg);
  return PROBE_OK;
}

std::uint32_t Probe::setProbeConfig(const ProbeCfgData& cfg) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  m_cfg = cfg;
  publish();
  // A configuration set as a whole counts as unchanged, unlike the single setters, which mark the
  // probe as changed.
  m_changed.store(false, std::memory_order_release);
  return PROBE_OK;
}

IProbe& Probe::operator=(const IProbe& other) {
  if (&other == this) return *this;
  const auto* o = dynamic_cast<const Probe*>(&other);
  if (o == nullptr) return *this;
  // The source is read before the own mutex is taken, so its configuration is copied without
  // holding this probe's lock.
  ProbeCfgData cfg;
  o->getProbeConfig(cfg);
  const bool changed = o->getDirtyFlag();
  std::string name;
  o->getProbeName(name);
  std::lock_guard<std::mutex> lock(m_writeMutex);
  m_name = std::move(name);
  m_cfg = cfg;
  publish();
  m_changed.store(changed, std::memory_order_release);
  return *this;
}

// Both standard probes exist from construction on, so a load can rely on finding them.
ProbeManager::ProbeManager(core::dia::IDia* dia) : m_dia(dia) {
  addProbe(PROBE_NAME_1);
  addProbe(PROBE_NAME_2);
}

std::shared_ptr<IProbe> ProbeManager::findProbe(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_probes.find(name);
  return it != m_probes.end() ? it->second : nullptr;
}

void ProbeManager::getProbeNames(std::vector<std::string>& names) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Appends to the list without clearing it; the caller passes an empty one to get just these
  // names.
  for (const auto& [name, probe] : m_probes) names.push_back(name);
}

std::uint32_t ProbeManager::addProbe(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A name already in use is refused and the existing probe stays untouched.
  if (m_probes.count(name) != 0) return PROBE_FAILED;
  auto probe = std::make_shared<Probe>(name);
  m_probes.emplace(name, std::move(probe));
  return PROBE_OK;
}

std::uint32_t ProbeManager::removeProbe(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removes only the entry in the map; a probe still held through a pointer from findProbe lives
  // on until that is released.
  return m_probes.erase(name) != 0 ? PROBE_OK : PROBE_FAILED;
}

}  // namespace motion::drivecmd::probe
