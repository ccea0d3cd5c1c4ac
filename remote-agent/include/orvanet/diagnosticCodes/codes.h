#pragma once

// The agent's own main and detailed diagnosis codes with their texts.
// Built at first use, read-only afterwards, readable from any thread.

#include <map>
#include <string>

namespace orvanet::diagnosticCodes {

// Key of the detailed table that is no code: entries logged with it carry
// origin and unit instead of a detailed code.
inline constexpr const char* kInternalUseOnly = "Internal use only";

const std::map<std::string, std::string>& MainDiagnosisCodes();
const std::map<std::string, std::string>& DetailedDiagnosisCodes();

}  // namespace orvanet::diagnosticCodes
