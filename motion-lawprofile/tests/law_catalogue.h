#pragma once
// Every law of the library with configurations that exercise its shapes,
// and the properties each configuration promises.
#include <array>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "motion/flexprofile/laws.h"

namespace motion::flexprofile::testing {

struct Config {
  double gainX = 1.0;
  double gainY = 1.0;
  double left[3] = {0.0, 0.0, 0.0};   // velocity, acceleration, jerk at the start
  double right[3] = {0.0, 0.0, 0.0};  // the same at the end
  double limits[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  double lambda = 0.5;
};

using Expect3 = std::array<std::optional<double>, 3>;

struct LawCase {
  std::string name;
  std::function<std::unique_ptr<Law>()> make;
  Config cfg;
  // Slave position at the end of the step (real units); default gain Y.
  std::optional<double> endPosition;
  double endTolerance = 1e-9;
  // Real derivatives 1..3 the law promises at its two ends.
  Expect3 left;
  Expect3 right;
  // Inner joins (normalised) and the highest derivative continuous there.
  std::function<std::vector<double>(Law&)> joins;
  int continuousUpTo = 2;
  // Highest derivative whose central difference is checked against the next.
  int differenceUpTo = 2;
  double differenceTolerance = 1e-4;
  // Characteristic types checked against sampling, and their tolerance.
  std::vector<FML_CharacteristicType> characteristics = {0, 1, 2, 3, 4, 5, 6};
  double characteristicTolerance = 1e-3;
  bool monotone = false;  // rest-to-rest: position never falls
};

inline void PrintTo(const LawCase& c, std::ostream* os) { *os << c.name; }

// Applies the configuration in the order a step uses (gains first).
void configure(Law& law, const Config& cfg);

std::vector<LawCase> allCases();

}  // namespace motion::flexprofile::testing
