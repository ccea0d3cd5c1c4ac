#pragma once

// The error body of the device's certificate manager and system information
// service (problem details with the device's diagnosis members).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/openapi/json.h"

namespace orvanet::models {

struct Problem {
  std::string Type;
  std::string Title;
  int64_t Status = 0;
  std::string Detail;
  std::string Instance;
  std::string Code;
  std::string MainDiagnosisCode;
  std::string DetailedDiagnosisCode;
  std::string DynamicDescription;
  std::string Severity;
  std::vector<std::string> Links;
  std::optional<std::map<std::string, json::Value>> MoreInfo;
  std::vector<Problem> Cause;

  // The error text of a problem is its title.
  const std::string& Error() const { return Title; }

  static constexpr const char* jsonName = "Problem";
  static constexpr auto jsonFields() {
    using json::field;
    using json::Omit;
    return std::make_tuple(
        field("type", &Problem::Type), field("title", &Problem::Title), field("status", &Problem::Status, Omit::Empty),
        field("detail", &Problem::Detail, Omit::Empty), field("instance", &Problem::Instance, Omit::Empty),
        field("code", &Problem::Code, Omit::Empty), field("mainDiagnosisCode", &Problem::MainDiagnosisCode, Omit::Empty),
        field("detailedDiagnosisCode", &Problem::DetailedDiagnosisCode, Omit::Empty),
        field("dynamicDescription", &Problem::DynamicDescription, Omit::Empty),
        field("severity", &Problem::Severity, Omit::Empty), field("links", &Problem::Links, Omit::Empty),
        field("moreInfo", &Problem::MoreInfo, Omit::Empty), field("cause", &Problem::Cause, Omit::Empty));
  }
};

}  // namespace orvanet::models
