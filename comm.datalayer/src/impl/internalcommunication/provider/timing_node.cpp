/*
 * Measures how long a repeated section takes and offers the results as nodes below a base address.
 * One thread brackets the section with start and stop; stop turns the two clock readings into a
 * duration and folds it into minimum, maximum, running mean, histogram and, if switched on, drift.
 * Node reads copy these words under a sequence count and repeat the copy when a write came
 * between. A switch or reset first clears the running flag and waits for the busy flag, so that it
 * never changes the statistics at the same time as stop. Measuring is off until a write to the
 * active node turns it on.
 */
#include "timing_node.h"

#include <flatbuffers/flatbuffers.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "util.h"
#include "provider_sysnodes.h"
#include "metadata_generated.h"

namespace comm::datalayer {
namespace {

// Constructor and destructor walk this one list, so each address registered is also unregistered;
// the callbacks tell the nodes apart by the same endings.
constexpr const char* kSuffixes[] = {"/histogram", "/histogram/active", "/histogram/stats", "/histogram/values"};
// Enough for the statistics themselves: their order comes from the fences around m_sequence and
// from the sequentially consistent m_running and m_busy.
constexpr auto kRelaxed = std::memory_order_relaxed;

bool endsWith(const std::string& text, const char* ending) { return Util::endsWith(text, ending); }

// Rounds to nearest, while minimum and maximum are cut off: passes of 1700 ns each give minimum 1,
// maximum 1 and average 2.
int64_t roundedMicros(double ns) { return static_cast<int64_t>(std::llround(ns / 1000.0)); }

// Built without generated code: field i of a table has the vtable offset 4 + 2 * i, so 4, 6, 8 and
// 10 are fields 0 to 3. The order and types must stay those of the type that onMetadata names for
// the stats node. A value equal to the default 0 is not stored, and readers get the default.
Variant durationTable(const TimerDuration& d) {
  flatbuffers::FlatBufferBuilder builder(128);
  const auto start = builder.StartTable();
  builder.AddElement<uint64_t>(4, d.minimum, 0);
  builder.AddElement<uint64_t>(6, d.maximum, 0);
  builder.AddElement<int64_t>(8, d.average, 0);
  builder.AddElement<uint8_t>(10, d.active ? 1 : 0, 0);
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// The switch a written value stands for; false when the type has none.
bool switchOf(const Variant& value, bool& on) {
  switch (value.getType()) {
    case VariantType::BOOL8:
    case VariantType::INT8:
    case VariantType::UINT8:
    case VariantType::INT16:
    case VariantType::UINT16:
    case VariantType::INT32:
    case VariantType::UINT32:
    case VariantType::INT64:
    case VariantType::UINT64:
    case VariantType::TIMESTAMP:
      on = value.getValueWord() != 0;
      return true;
    case VariantType::FLOAT32:
    case VariantType::FLOAT64: {
      // The stored value itself: a subnormal one is not 0 either.
      const uint64_t word = value.getValueWord();
      // Floats are compared as numbers, not as words: -0.0 has its sign bit set, so its word is
      // not 0, yet it means off.
      double d = 0.0;
      if (value.getType() == VariantType::FLOAT32) {
        float f = 0.0f;
        const auto bits = static_cast<uint32_t>(word);
        std::memcpy(&f, &bits, sizeof f);
        d = f;
      } else {
        std::memcpy(&d, &word, sizeof d);
      }
      on = std::isnan(d) || d != 0.0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---- Timing --------------------------------------------------------------------

Timing::Timing(TimerClockId clockId) : m_min(std::numeric_limits<uint64_t>::max()) {
  switch (clockId) {
    case TIMER_REALTIME:
      m_clock = CLOCK_REALTIME;
      break;
    case TIMER_PROCESS_CPUTIME:
      m_clock = CLOCK_PROCESS_CPUTIME_ID;
      break;
    // This clock counts the calling thread only, so start and stop must run in the same thread.
    case TIMER_THREAD_CPUTIME:
      m_clock = CLOCK_THREAD_CPUTIME_ID;
      break;
    // Takes TIMER_MONOTONIC as well as values outside the enumeration.
    default:
      m_clock = CLOCK_MONOTONIC;
      break;
  }
}

uint64_t Timing::now() const {
  if (m_clockSeam != nullptr) return m_clockSeam(*this);
  struct timespec ts {};
  clock_gettime(m_clock, &ts);
  return static_cast<uint64_t>(static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec));
}

// Announces a pass and then looks at m_running again. pauseWriter does the reverse, clearing
// m_running before it looks at m_busy, so at least one side sees the other. This needs the
// sequentially consistent default order; with weaker orders both could go on at once. After true,
// leaveWriter must follow on every path.
bool Timing::enterWriter() {
  if (!m_running.load()) {
    return false;
  }
  m_busy.store(true);
  if (!m_running.load()) {
    m_busy.store(false);
    return false;
  }
  return true;
}

void Timing::leaveWriter() { m_busy.store(false); }

// On return no start or stop is inside its section, and later ones turn back until m_running is
// set again. The caller uses the result to restore the state it found.
bool Timing::pauseWriter() {
  const bool was = m_running.exchange(false);
  while (m_busy.load()) {
    std::this_thread::yield();
  }
  return was;
}

// The passed function may run several times, so it must only overwrite its results, never add to
// them.
template <typename F>
void Timing::readConsistent(F&& read) const {
  for (;;) {
    const uint32_t before = m_sequence.load(std::memory_order_acquire);
    // An odd count means that a stop or reset is halfway through its writes.
    if ((before & 1u) != 0) {
      std::this_thread::yield();
      continue;
    }
    read();
    // Keeps the copied loads before the second look at the count; without it a torn copy could
    // pass as consistent.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_sequence.load(kRelaxed) == before) {
      return;
    }
  }
}

void Timing::start() {
  if (!enterWriter()) {
    return;
  }
  const uint64_t t = now();
  m_startTime.store(t, kRelaxed);
  const uint64_t end = m_endTime.load(kRelaxed);
  // An end time of 0 means no pass has finished since measuring was switched on, so there is no
  // gap to measure.
  if (m_drift.load(kRelaxed) && end != 0) {
    m_idle.store(t - end, kRelaxed);
  }
  leaveWriter();
}

void Timing::addToHistogram(uint64_t micros) {
  uint64_t width = m_width.load(kRelaxed);
  uint64_t index = static_cast<uint32_t>(micros / width);
  // The index above was cut to 32 bits, so a huge quotient could look like a small bucket.
  if (micros / width > UINT32_MAX) {
    index = kBuckets;  // far beyond the range: merge until it fits
  }
  // Each round adds neighbouring buckets in pairs, clears the upper half and doubles the width, so
  // no count is lost. With width 1, 250 µs gives index 250; width 2 gives 125, width 4 gives 62,
  // which fits into the 110 buckets. Merging in place works because bucket j is written only after
  // 2j and 2j + 1 were read.
  while (index >= kBuckets) {
    for (size_t j = 0; j < kBuckets / 2; ++j) {
      m_buckets[j].store(m_buckets[2 * j].load(kRelaxed) + m_buckets[2 * j + 1].load(kRelaxed), kRelaxed);
    }
    for (size_t j = kBuckets / 2; j < kBuckets; ++j) {
      m_buckets[j].store(0, kRelaxed);
    }
    width *= 2;
    index = micros / width;
  }
  m_width.store(width, kRelaxed);
  m_buckets[index].store(m_buckets[index].load(kRelaxed) + 1, kRelaxed);
}

void Timing::stop() {
  if (!enterWriter()) {
    return;
  }
  const uint64_t t = now();
  const uint64_t start = m_startTime.load(kRelaxed);
  if (start == 0) {
    // The start of this pass was not measured (the measurement was off or
    // paused by a switch or reset): nothing to measure from.
    leaveWriter();
    return;
  }
  // Each start serves one stop only.
  m_startTime.store(0, kRelaxed);
  // Makes the count odd; the release fence keeps the statistics from becoming visible before it.
  m_sequence.fetch_add(1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);

  // The real-time clock can be set back during a pass; the duration is then 0 instead of wrapping
  // round.
  const uint64_t duration = t > start ? t - start : 0;
  m_endTime.store(t, kRelaxed);
  m_lastDuration.store(duration, kRelaxed);
  if (duration > m_max.load(kRelaxed)) {
    m_max.store(duration, kRelaxed);
  }
  if (duration < m_min.load(kRelaxed)) {
    m_min.store(duration, kRelaxed);
  }
  // m_samples starts at 1 and is raised after use, so n already includes this pass and is never 0.
  // Durations of 4000 and 6000 ns give means of 4000 and then 4000 + 2000 / 2 = 5000.
  const uint64_t n = m_samples.load(kRelaxed);
  const double mean = m_mean.load(kRelaxed);
  m_mean.store(mean + (static_cast<double>(duration) - mean) / static_cast<double>(n), kRelaxed);
  addToHistogram(duration / 1000);
  if (m_drift.load(kRelaxed)) {
    // One cycle is the gap before the pass plus the pass. With 1,000,000 ns expected, a gap of
    // 700,000 and a pass of 320,000 add 20,000; a next cycle of 980,000 brings the sum back to 0.
    // Maximum and mean use the size of this sum without its sign.
    const int64_t drift = m_accumulatedDrift.load(kRelaxed) + static_cast<int64_t>(duration) +
                          static_cast<int64_t>(m_idle.load(kRelaxed)) -
                          static_cast<int64_t>(m_expectedCycle.load(kRelaxed));
    m_accumulatedDrift.store(drift, kRelaxed);
    const uint64_t a = drift < 0 ? static_cast<uint64_t>(-drift) : static_cast<uint64_t>(drift);
    if (a > m_maxDrift.load(kRelaxed)) {
      m_maxDrift.store(a, kRelaxed);
    }
    const double meanDrift = m_meanDrift.load(kRelaxed);
    m_meanDrift.store(meanDrift + (static_cast<double>(a) - meanDrift) / static_cast<double>(n), kRelaxed);
  }
  m_samples.store(n + 1, kRelaxed);
  // The pass just counted is dropped too. This happens while the count is odd, so readers see the
  // statistics either before the pass or after the reset.
  if (m_resetPending.load(kRelaxed)) {
    resetNow();
  }

  // Release order publishes all the writes above before the count turns even.
  m_sequence.fetch_add(1, std::memory_order_release);
  leaveWriter();
}

void Timing::resetNow() {
  m_samples.store(1, kRelaxed);
  m_mean.store(0.0, kRelaxed);
  m_width.store(kInitialWidth, kRelaxed);
  // The largest value lets the first duration after the reset become the minimum.
  m_min.store(std::numeric_limits<uint64_t>::max(), kRelaxed);
  m_max.store(0, kRelaxed);
  for (auto& bucket : m_buckets) {
    bucket.store(0, kRelaxed);
  }
  m_resetPending.store(false, kRelaxed);
  m_accumulatedDrift.store(0, kRelaxed);
  m_maxDrift.store(0, kRelaxed);
  m_meanDrift.store(0.0, kRelaxed);
  m_idle.store(0, kRelaxed);
}

void Timing::startHistogram() {
  if (m_running.load()) {
    return;
  }
  // The flag is already off here; the call waits for a pass still on its way out, which could
  // otherwise write the times after they are cleared.
  pauseWriter();
  // Clearing both times keeps the period without measurement from counting as a duration or as a
  // gap. The statistics stay as they are.
  m_startTime.store(0, kRelaxed);
  m_endTime.store(0, kRelaxed);
  m_running.store(true);
}

void Timing::stopHistogram() { pauseWriter(); }

void Timing::reset(bool deferred) {
  if (deferred) {
    m_resetPending.store(true);
    return;
  }
  const bool was = pauseWriter();
  // With the writer paused, this thread may take over the sequence count, which allows one writer
  // at a time.
  m_sequence.fetch_add(1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
  resetNow();
  m_sequence.fetch_add(1, std::memory_order_release);
  if (was) {
    m_running.store(true);
  }
}

void Timing::getDurations(TimerDuration& out) const {
  readConsistent([&] {
    out.minimum = m_min.load(kRelaxed) / 1000;
    out.maximum = m_max.load(kRelaxed) / 1000;
    out.average = roundedMicros(m_mean.load(kRelaxed));
  });
  out.active = m_running.load();
}

std::pair<uint64_t, std::vector<uint64_t>> Timing::getHistogram() const {
  std::pair<uint64_t, std::vector<uint64_t>> out;
  // Sized before the copy, so a repeated read only overwrites and does not allocate.
  out.second.resize(kBuckets);
  readConsistent([&] {
    out.first = m_width.load(kRelaxed);
    for (size_t i = 0; i < kBuckets; ++i) {
      out.second[i] = m_buckets[i].load(kRelaxed);
    }
  });
  return out;
}

void Timing::startDeviationCalculation(uint32_t expectedCycleUs) {
  const bool was = pauseWriter();
  // Widened before multiplying: 5,000,000 µs are 5,000,000,000 ns, more than 32 bits hold.
  m_expectedCycle.store(static_cast<uint64_t>(expectedCycleUs) * 1000u, kRelaxed);
  m_drift.store(true, kRelaxed);
  if (was) {
    m_running.store(true);
  }
}

void Timing::stopDeviationCalculation() {
  const bool was = pauseWriter();
  m_drift.store(false, kRelaxed);
  if (was) {
    m_running.store(true);
  }
}

void Timing::getDeviationDurations(TimerDuration& out) const {
  readConsistent([&] {
    out.minimum = 0;
    out.maximum = m_maxDrift.load(kRelaxed) / 1000;
    out.average = roundedMicros(m_meanDrift.load(kRelaxed));
  });
  out.active = m_drift.load();
}

void Timing::getActElapsedTime(uint64_t& out) const {
  // The last duration is not part of a reset, so it stays readable afterwards.
  readConsistent([&] { out = m_lastDuration.load(kRelaxed) / 1000; });
}

// ---- TimingNode ------------------------------------------------------------------

TimingNode::TimingNode(IProvider* provider, const std::string& baseAddress)
    : m_provider(provider), m_base(baseAddress), m_timing(TIMER_MONOTONIC) {
  // All members exist by now, so a request that arrives during registration finds m_timing ready.
  if (m_provider != nullptr) {
    for (const char* suffix : kSuffixes) {
      m_provider->registerNode(m_base + suffix, this);
    }
  }
}

TimingNode::~TimingNode() {
  // Runs before the members are destroyed, so m_timing still exists while the nodes are being
  // removed.
  if (m_provider != nullptr) {
    for (const char* suffix : kSuffixes) {
      m_provider->unregisterNode(m_base + suffix);
    }
  }
}

void TimingNode::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (endsWith(address, "/histogram/active")) {
    Variant value;
    value.setValue(m_timing.getHistogramStarted());
    callback(DL_OK, &value);
  } else if (endsWith(address, "/histogram/values")) {
    const auto histogram = m_timing.getHistogram();
    const Variant value = makeHistogramValue(histogram.first, histogram.second.data(), histogram.second.size());
    callback(DL_OK, &value);
  } else if (endsWith(address, "/histogram/stats")) {
    TimerDuration d;
    m_timing.getDurations(d);
    const Variant value = durationTable(d);
    callback(DL_OK, &value);
  } else if (endsWith(address, "/histogram")) {
    callback(DL_UNSUPPORTED, nullptr);
  } else {
    callback(DL_OK, nullptr);
  }
}

void TimingNode::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  // A write without data keeps this false and therefore switches the measurement off.
  bool on = false;
  DlResult result = DL_OK;
  if (data != nullptr && !switchOf(*data, on)) {
    result = DL_TYPE_MISMATCH;
  }
  if (endsWith(address, "/histogram/active")) {
    // Stopping first matters when true is written during a measurement: startHistogram returns at
    // once while running and would not clear the old times. Writing true thus begins again with
    // empty statistics.
    m_timing.stopHistogram();
    if (static_cast<int32_t>(result) >= 0 && on) {
      m_timing.reset(false);
      m_timing.startHistogram();
    }
  } else if (endsWith(address, "/histogram/values") || endsWith(address, "/histogram")) {
    result = DL_UNSUPPORTED;
  }
  callback(result, nullptr);
}

void TimingNode::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Variant metadata;
  if (endsWith(address, "/histogram/values")) {
    MetadataHelper::createMetadata(metadata, NodeClass_Resource, true, false, false, false, false,
                                   {{"readType", "types/scheduler/histogram"}}, "Histogram values", {});
  } else if (endsWith(address, "/histogram/stats")) {
    MetadataHelper::createMetadata(metadata, NodeClass_Resource, true, false, false, false, false,
                                   {{"readType", "types/scheduler/duration"}}, "Statistic data of histogram", {});
  } else if (endsWith(address, "/histogram/active")) {
    MetadataHelper::createMetadata(metadata, NodeClass_Resource, true, true, false, false, false, {},
                                   "Active state of histogram", {});
  } else if (endsWith(address, "/histogram")) {
    MetadataHelper::createMetadata(metadata, NodeClass_Folder, false, false, false, false, true, {},
                                   "RT Access times histogram", {});
  } else {
    callback(DL_OK, nullptr);
    return;
  }
  callback(DL_OK, &metadata);
}

}  // namespace comm::datalayer
