#pragma once
// Sections of a jerk-limited profile: a chain of constant-jerk spans in
// the order they run, each with its start state. Fixed capacity, no
// allocation; evaluation scans at most kMaxSpans entries.

#include <cstdint>

namespace motion::core::ipo::vaj {

struct Limits {
  double accMax;   // > 0
  double decMax;   // > 0, magnitude
  double jerkAcc;  // > 0
  double jerkDec;  // > 0
};

// Swaps the roles of speeding up and slowing down (time-reversed problem).
inline Limits reversed(const Limits& l) { return Limits{l.decMax, l.accMax, l.jerkDec, l.jerkAcc}; }

inline constexpr std::uint32_t kMaxSpans = 12;

struct JerkSpan {
  double duration;  // s
  double jerk;
  double pos;  // start state
  double vel;
  double acc;
};

struct Chain {
  JerkSpan spans[kMaxSpans];
  std::uint32_t count = 0;
  double endPos = 0.0;
  double endVel = 0.0;
  double endAcc = 0.0;
  double totalTime = 0.0;

  void start(double vel, double acc) {
    count = 0;
    endPos = 0.0;
    endVel = vel;
    endAcc = acc;
    totalTime = 0.0;
  }
  // Appends a span; zero and negative durations are dropped.
  bool append(double duration, double jerk);
  void appendChain(const Chain& other);
  // State at time t (clamped to [0, totalTime]).
  void eval(double t, double& p, double& v, double& a, double& j) const;
  double maxVelocity() const;
};

}  // namespace motion::core::ipo::vaj
