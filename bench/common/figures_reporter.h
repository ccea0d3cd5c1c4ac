// The console reporter that keeps every figure of a run for its summary:
// the time per iteration and, where the benchmark counts it, its slowest
// single call. A run that ended in an error leaves no figure.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double time = 0;    // per iteration, in the benchmark's unit
    double worst = -1;  // the worst counter's value; -1: not counted
  };

  // worstCounter: the counter holding the slowest single call, if any.
  explicit FiguresReporter(std::string worstCounter = "", OutputOptions options = OO_Defaults)
      : ConsoleReporter(options), m_worstCounter(std::move(worstCounter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figure figure{run.GetAdjustedRealTime(), -1};
      const auto worst = m_worstCounter.empty() ? run.counters.end() : run.counters.find(m_worstCounter);
      if (worst != run.counters.end()) figure.worst = worst->second.value;
      figures[run.benchmark_name()] = figure;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Figure* find(const std::string& name) const {
    const auto found = figures.find(name);
    return found == figures.end() ? nullptr : &found->second;
  }

  // One line: the figure, its baseline and the ratio (of the slowest calls
  // too, where both count them); "no result" where either is missing.
  void ratio(const std::string& name, const std::string& base, const char* unit = "ns") const {
    const Figure* a = find(name);
    const Figure* b = find(base);
    if (a == nullptr || b == nullptr || b->time <= 0) {
      std::printf("  %-40s no result next to %s\n", name.c_str(), base.c_str());
      return;
    }
    if (a->worst >= 0 && b->worst > 0) {
      std::printf("  %-40s %12.3f %s (worst %.3f) | %-40s %12.3f %s (worst %.3f) | ratio %.3f, worst %.3f\n",
                  name.c_str(), a->time, unit, a->worst, base.c_str(), b->time, unit, b->worst, a->time / b->time,
                  a->worst / b->worst);
      return;
    }
    std::printf("  %-40s %12.3f %s | %-40s %12.3f %s | ratio %.3f\n", name.c_str(), a->time, unit, base.c_str(),
                b->time, unit, a->time / b->time);
  }

  std::map<std::string, Figure> figures;

 private:
  std::string m_worstCounter;
};

}  // namespace bench
