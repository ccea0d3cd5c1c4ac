#pragma once

// Problem-details answers of the agent's REST services: the RFC 7807 members
// plus the device's main and detailed diagnosis codes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/openapi/json.h"

namespace orvanet::errors {

// What a problem needs of an HTTP answer; the REST server adapts its own.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual void setHeader(const std::string& name, const std::string& value) = 0;
  virtual void writeHeader(int status) = 0;
  // False when the body could not be written.
  virtual bool write(const std::string& body) = 0;
};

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

  // A problem reads as its title wherever an error text is expected.
  const std::string& Error() const { return Title; }
  // Compact JSON, members in field order.
  std::string JSON() const;
  // Content type, status and JSON body; a failed body write is not reported.
  void Write(ResponseWriter& writer) const;

  Problem& SetInstance(std::string value);
  Problem& SetMainDiagnosisCode(std::string value);
  Problem& SetDetailedDiagnosisCode(std::string value);
  Problem& SetDynamicDescription(std::string value);
  Problem& SetSeverity(std::string value);
  Problem& SetMoreInfo(std::map<std::string, json::Value> value);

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

// Generic tables: main codes of HTTP client and server errors and the
// detailed codes of the common statuses.
const std::map<std::string, std::string>& MainDiagnosisCodes();
const std::map<std::string, std::string>& DetailedDiagnosisCodes();

inline constexpr const char* kMainHttpClientError = "080E0200";
inline constexpr const char* kMainHttpServerError = "080F0200";
inline constexpr const char* kDetailedInternalServerError = "0C7A0200";
inline constexpr const char* kDetailedNotImplemented = "0C7A0201";
inline constexpr const char* kDetailedBadRequest = "0C7A0202";
inline constexpr const char* kDetailedUnauthorized = "0C7A0203";
inline constexpr const char* kDetailedForbidden = "0C7A0204";
inline constexpr const char* kDetailedNotFound = "0C7A0205";
inline constexpr const char* kDetailedConflict = "0C7A0206";
inline constexpr const char* kDetailedPaymentRequired = "0C7A0207";

// Type, status, both codes and the titles of the codes from `mainTable` and
// `detailedTable` (an unknown code leaves its title empty).
Problem NewProblem(std::string type, int64_t status, const std::string& mainCode, const std::string& detailedCode,
                   const std::map<std::string, std::string>& mainTable,
                   const std::map<std::string, std::string>& detailedTable);

// The problem as an error: its text is the problem's title, and the record
// travels with it to whoever answers the request.
Error AsError(const Problem& problem);

}  // namespace orvanet::errors
