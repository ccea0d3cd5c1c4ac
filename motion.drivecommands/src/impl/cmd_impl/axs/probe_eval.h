#pragma once
// The control-measured probe's maths: the ring of the last samples of the
// measured signal, the value at a latched time by binary search and
// interpolation, and the window tracking of one edge. Nothing here
// allocates after the ring is made.

#include <cmath>
#include <cstdint>
#include <vector>

namespace motion::drivecmd {

inline constexpr double PROBE_TIME_EPS = 1e-10;

struct TimeStampData {
  double time = 0.0;
  double value = 0.0;
};

struct EdgeData {
  TimeStampData current;
  TimeStampData previous;
  bool accepted = false;
  std::uint32_t count = 0;
};

template <typename T>
class SignalBuf {
 public:
  struct Sample {
    double time;
    T value;
  };
  SignalBuf(std::uint32_t cap, double time, T value) : capacity(cap), samples(cap, Sample{time, value}) {}
  virtual ~SignalBuf() = default;

  void add(double time, T value) {
    if (count < capacity) ++count;
    head = (head + 1) % capacity;
    samples[head] = Sample{time, value};
  }
  // Age 0 is the newest sample.
  const Sample& ofAge(std::uint32_t age) const { return samples[(head + capacity - age) % capacity]; }

  std::uint32_t head = 0;
  std::uint32_t capacity;
  std::uint32_t count = 0;
  std::vector<Sample> samples;
};

struct ModuloInfo {
  bool modulo = false;
  double value = 0.0;
};

// The maths behind the probe command's evaluation, kept apart from the
// command so that it can be checked on its own.
namespace probe_math {

// The value at out.time between s0 and s1 (s1 the newer). Two samples of
// the same time give s0's value: there is nothing to interpolate, and the
// division would raise a flag in the motion cycle.
inline void lerpAt(const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out,
                              const ModuloInfo& mod) {
  const double dt = s1.time - s0.time;
  if (dt == 0.0 || !std::isfinite(dt)) {
    out.value = s0.value;
    return;
  }
  double v1 = s1.value;
  double d = v1 - s0.value;
  const double fraction = (out.time - s0.time) / dt;
  if (mod.modulo) {
    const double m = mod.value;
    if (std::fabs(d) > m / 2.0) {
      if (d > PROBE_TIME_EPS) {
        v1 -= m;
      } else if (d < -PROBE_TIME_EPS) {
        v1 += m;
      }
      d = v1 - s0.value;
    }
    double r = s0.value + fraction * d;
    if (r > m || r < 0.0) {
      if (r > PROBE_TIME_EPS) {
        r -= m;
      } else if (r < -PROBE_TIME_EPS) {
        r += m;
      }
    }
    out.value = r;
    return;
  }
  out.value = s0.value + fraction * d;
}

enum class FineValueResult { OK, OUT_OF_RANGE };

// The signal's value at out.time from the ring (FINE_TIME is handled by the
// caller). OUT_OF_RANGE when the time lies outside the buffered samples.
// lerp(s0, s1, out) interpolates between the sample found and the next newer one.
template <typename Lerp>
FineValueResult fineValueAt(const SignalBuf<double>& buf, TimeStampData& out, Lerp&& lerp) {
  const double t = out.time;
  if (buf.count == 0) return FineValueResult::OUT_OF_RANGE;
  const auto& newest = buf.ofAge(0);
  const auto& oldest = buf.ofAge(buf.count - 1);
  if (std::fabs(t - newest.time) < PROBE_TIME_EPS) {
    out.value = newest.value;
    return FineValueResult::OK;
  }
  if (std::fabs(t - oldest.time) < PROBE_TIME_EPS) {
    out.value = oldest.value;
    return FineValueResult::OK;
  }
  if (t > newest.time || t < oldest.time) return FineValueResult::OUT_OF_RANGE;
  std::uint32_t low = 0;
  std::uint32_t high = buf.count - 1;
  std::uint32_t found = 0;
  while (high > low) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (std::fabs(buf.ofAge(mid).time - t) < PROBE_TIME_EPS) {
      found = mid;
      break;
    }
    if (high - low == 1) {
      found = high;
      break;
    }
    if (buf.ofAge(mid).time < t) {
      high = mid;
    } else {
      low = mid;
    }
  }
  if (found == 0) {
    out.value = newest.value;
    return FineValueResult::OK;
  }
  const auto& a = buf.ofAge(found);
  const auto& b = buf.ofAge(found - 1);
  lerp(TimeStampData{a.time, a.value}, TimeStampData{b.time, b.value}, out);
  return FineValueResult::OK;
}

}  // namespace probe_math

// Window tracking of one edge; an edge flag stores the stamp. The window
// (enable, start, end) is the command's, widened by 1e-10 on both sides.
namespace probe_math {
template <typename Window>
void trackWindow(const TimeStampData& stamp, const Window& w, EdgeData& e, bool edge,
                             bool& markerFailure) {
  auto store = [&](bool counting) {
    e.previous = e.current;
    e.current = stamp;
    if (counting) ++e.count;
  };
  if (!w.enable) {
    if (edge) store(true);
    e.accepted = true;
    return;
  }
  if (w.start < stamp.value && stamp.value < w.end) {
    if (!e.accepted) {
      if (edge) store(false);
      e.accepted = true;
      e.count = 0;
    } else if (edge) {
      store(true);
    }
    return;
  }
  if (e.accepted) {
    e.accepted = false;
    e.count = 0;
    markerFailure = false;
  } else if (edge) {
    store(true);
  }
}

}  // namespace probe_math

}  // namespace motion::drivecmd
