#include "orvanet/errors/problem.h"

namespace orvanet::errors {

std::string Problem::JSON() const {
  std::string out;
  std::string error;
  // Only a MoreInfo value that JSON cannot hold (a NaN) fails; the answer
  // then still says what went wrong, without that member.
  if (!json::marshal(*this, out, error)) {
    Problem copy = *this;
    copy.MoreInfo.reset();
    json::marshal(copy, out, error);
  }
  return out;
}

void Problem::Write(ResponseWriter& writer) const {
  writer.setHeader("Content-Type", "application/json; charset=UTF-8");
  writer.writeHeader(static_cast<int>(Status));
  (void)writer.write(JSON());
}

Problem& Problem::SetInstance(std::string value) {
  Instance = std::move(value);
  return *this;
}
Problem& Problem::SetMainDiagnosisCode(std::string value) {
  MainDiagnosisCode = std::move(value);
  return *this;
}
Problem& Problem::SetDetailedDiagnosisCode(std::string value) {
  DetailedDiagnosisCode = std::move(value);
  return *this;
}
Problem& Problem::SetDynamicDescription(std::string value) {
  DynamicDescription = std::move(value);
  return *this;
}
Problem& Problem::SetSeverity(std::string value) {
  Severity = std::move(value);
  return *this;
}
Problem& Problem::SetMoreInfo(std::map<std::string, json::Value> value) {
  MoreInfo = std::move(value);
  return *this;
}

const std::map<std::string, std::string>& MainDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {kMainHttpClientError, "HTTP client error"},
      {kMainHttpServerError, "HTTP server error"},
  };
  return codes;
}

const std::map<std::string, std::string>& DetailedDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {kDetailedInternalServerError, "Internal server error (500)"},
      {kDetailedNotImplemented, "Not implemented (501)"},
      {kDetailedBadRequest, "Bad request (400)"},
      {kDetailedUnauthorized, "Unauthorized (401)"},
      {kDetailedForbidden, "Forbidden (403)"},
      {kDetailedNotFound, "Not found (404)"},
      {kDetailedConflict, "Conflict (409)"},
      {kDetailedPaymentRequired, "Payment required (402)"},
  };
  return codes;
}

Problem NewProblem(std::string type, int64_t status, const std::string& mainCode, const std::string& detailedCode,
                   const std::map<std::string, std::string>& mainTable,
                   const std::map<std::string, std::string>& detailedTable) {
  Problem p;
  p.Type = std::move(type);
  p.Status = status;
  p.MainDiagnosisCode = mainCode;
  p.DetailedDiagnosisCode = detailedCode;
  if (auto it = mainTable.find(mainCode); it != mainTable.end()) p.Title = it->second;
  if (auto it = detailedTable.find(detailedCode); it != detailedTable.end()) p.Detail = it->second;
  return p;
}

Error AsError(const Problem& problem) {
  return Error(Code::Remote, problem.Error(), std::make_shared<const Problem>(problem));
}

}  // namespace orvanet::errors
