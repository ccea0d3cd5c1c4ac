#pragma once
// The number of a persistence request's phase: QUERY 0, PREPARE 1, LOAD 2,
// VALIDATE 3, ACTIVATE 4, ABORT 5, in any case; every other text counts as 0.

#include <cctype>
#include <string>

namespace comm::osci {

[[gnu::visibility("hidden")]] inline int persistencePhaseNumber(std::string phase) {
  for (auto& c : phase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const phases[] = {"QUERY", "PREPARE", "LOAD", "VALIDATE", "ACTIVATE", "ABORT"};
  for (int i = 0; i < 6; ++i) {
    if (phase == phases[i]) return i;
  }
  return 0;
}

}  // namespace comm::osci
