#include "cfg/probe.h"

#include <cmath>
#include <cstring>

#include "motion/drivecmd/debug_trace.h"

namespace motion::drivecmd::probe {

namespace {
bool equal(double a, double b) { return std::fabs(a - b) < PROBE_EQUAL_EPS; }

void copyText(char* out, std::size_t size, const std::string& in) {
  const std::size_t n = in.size() < size ? in.size() : size - 1;
  std::memcpy(out, in.data(), n);
  out[n] = '\0';
}
}  // namespace

const char* probeNameOf(std::int32_t index) {
  switch (index) {
    case 0: return PROBE_NAME_1;
    case 1: return PROBE_NAME_2;
    case -1: return PROBE_NAME_UNDEFINE;
    default: return "";
  }
}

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
  publish();
}

bool Probe::fits(const ProbeCfgData& cfg) {
  return cfg.signal.source.size() <= PROBE_SOURCE_MAX && cfg.signal.sourceInfo.size() <= PROBE_SOURCE_INFO_MAX &&
         cfg.signal.selectInfo.size() <= PROBE_SELECT_INFO_MAX;
}

void Probe::publish() {
  Flat f{};
  f.select = m_cfg.signal.select;
  f.shotType = m_cfg.signal.shotType;
  f.markerMax = m_cfg.markerFailure.maxNum;
  f.diffType = m_cfg.edge.diffType;
  f.interpType = m_cfg.interpType;
  f.windowEnable = m_cfg.exptWindow.enable;
  f.markerEnable = m_cfg.markerFailure.enable;
  f.posEdge = m_cfg.edge.posEdge;
  f.negEdge = m_cfg.edge.negEdge;
  f.start = m_cfg.exptWindow.start;
  f.end = m_cfg.exptWindow.end;
  f.deadPos = m_cfg.deadTime.pos;
  f.deadNeg = m_cfg.deadTime.neg;
  f.deadExPos = m_cfg.deadTimeEx.pos;
  f.deadExNeg = m_cfg.deadTimeEx.neg;
  copyText(f.source, sizeof f.source, m_cfg.signal.source);
  copyText(f.sourceInfo, sizeof f.sourceInfo, m_cfg.signal.sourceInfo);
  copyText(f.selectInfo, sizeof f.selectInfo, m_cfg.signal.selectInfo);
  std::uint64_t words[WORDS] = {};
  std::memcpy(words, &f, sizeof f);
  const std::uint32_t s = m_seq.load(std::memory_order_relaxed);
  m_seq.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < WORDS; ++i) m_words[i].store(words[i], std::memory_order_relaxed);
  m_seq.store(s + 2, std::memory_order_release);
}

bool Probe::readPublished(ProbeCfgData& cfg) const {
  std::uint64_t words[WORDS];
  const std::uint32_t before = m_seq.load(std::memory_order_acquire);
  if ((before & 1u) != 0) return false;
  for (std::size_t i = 0; i < WORDS; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (m_seq.load(std::memory_order_relaxed) != before) return false;
  Flat f;
  std::memcpy(&f, words, sizeof f);
  cfg.signal.select = static_cast<SignalSelect>(f.select);
  cfg.signal.shotType = static_cast<ProbeShotType>(f.shotType);
  cfg.signal.source = f.source;
  cfg.signal.sourceInfo = f.sourceInfo;
  cfg.signal.selectInfo = f.selectInfo;
  cfg.exptWindow = {f.windowEnable != 0, f.start, f.end};
  cfg.markerFailure = {f.markerEnable != 0, f.markerMax};
  cfg.edge = {f.posEdge != 0, f.negEdge != 0, static_cast<DiffType>(f.diffType)};
  cfg.deadTime = {f.deadPos, f.deadNeg};
  cfg.interpType = static_cast<ProbeInterpType>(f.interpType);
  cfg.deadTimeEx = {f.deadExPos, f.deadExNeg};
  return true;
}

std::uint32_t Probe::getProbeConfig(ProbeCfgData& cfg) const {
  // A writer stays inside the copy for a few hundred stores; the bound only
  // keeps a reader from spinning forever on a writer that was descheduled.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    if (readPublished(cfg)) return PROBE_OK;
  }
  return PROBE_FAILED;
}

std::uint32_t Probe::setExptWindow(const ProbeExpectWindow& w) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  const ProbeExpectWindow& s = m_cfg.exptWindow;
  if (s.enable == w.enable && equal(s.start, w.start) && equal(s.end, w.end)) return PROBE_OK;
  m_cfg.exptWindow = w;
  publish();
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
  if (!fits(cfg)) return PROBE_FAILED;
  std::lock_guard<std::mutex> lock(m_writeMutex);
  m_cfg = cfg;
  publish();
  m_changed.store(false, std::memory_order_release);
  return PROBE_OK;
}

std::uint32_t Probe::changeProbeConfig(const ProbeCfgData& cfg) {
  return modify([&cfg](ProbeCfgData& next) {
    next = cfg;
    return true;
  });
}

IProbe& Probe::operator=(const IProbe& other) {
  if (&other == this) return *this;
  const auto* o = dynamic_cast<const Probe*>(&other);
  if (o == nullptr) return *this;
  ProbeCfgData cfg;
  if (o->getProbeConfig(cfg) != PROBE_OK) return *this;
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
  for (const auto& [name, probe] : m_probes) names.push_back(name);
}

std::uint32_t ProbeManager::addProbe(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_probes.count(name) != 0) return PROBE_FAILED;
  auto probe = std::make_shared<Probe>(name);
  m_probes.emplace(name, std::move(probe));
  return PROBE_OK;
}

std::uint32_t ProbeManager::removeProbe(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_probes.erase(name) != 0 ? PROBE_OK : PROBE_FAILED;
}

}  // namespace motion::drivecmd::probe
