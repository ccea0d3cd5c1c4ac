#include "orvanet/errors/problem.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "orvanet/diagnosticCodes/codes.h"

namespace oe = orvanet::errors;
namespace dc = orvanet::diagnosticCodes;

namespace {

struct RecordingWriter : oe::ResponseWriter {
  std::vector<std::string> calls;
  std::string body;
  void setHeader(const std::string& name, const std::string& value) override {
    calls.push_back("header " + name + ": " + value);
  }
  void writeHeader(int status) override { calls.push_back("status " + std::to_string(status)); }
  bool write(const std::string& text) override {
    calls.push_back("body");
    body += text;
    return false;  // a failing body write must not matter to the caller
  }
};

oe::Problem make(std::string type, std::string title, int64_t status = 0) {
  oe::Problem p;
  p.Type = std::move(type);
  p.Title = std::move(title);
  p.Status = status;
  return p;
}

}  // namespace

TEST(Problem, OnlyTypeTitleStatusGiveExactlyThreeMembers) {
  oe::Problem sut = make("NotFound", "Getting device failed", 404);
  EXPECT_EQ(sut.JSON(), R"({"type":"NotFound","title":"Getting device failed","status":404})");
  sut.Status = 0;
  EXPECT_EQ(sut.JSON(), R"({"type":"NotFound","title":"Getting device failed"})");
  EXPECT_EQ(oe::Problem{}.JSON(), R"({"type":"","title":""})");
}

TEST(Problem, EveryMemberInFieldOrderWithNestedCause) {
  oe::Problem cause = make("BadRequest", "inner", 400);
  oe::Problem sut = make("InternalServerError", "t", 500);
  sut.Detail = "d";
  sut.Code = "c";
  sut.SetInstance("/i").SetMainDiagnosisCode("0B0F0101").SetDetailedDiagnosisCode("0C64106E");
  sut.SetDynamicDescription("device \"7\"").SetSeverity("error").SetMoreInfo({{"n", 1}});
  sut.Links = {"http://x"};
  sut.Cause = {cause};
  EXPECT_EQ(sut.JSON(),
            R"({"type":"InternalServerError","title":"t","status":500,"detail":"d","instance":"/i","code":"c",)"
            R"("mainDiagnosisCode":"0B0F0101","detailedDiagnosisCode":"0C64106E",)"
            R"("dynamicDescription":"device \"7\"","severity":"error","links":["http://x"],"moreInfo":{"n":1},)"
            R"("cause":[{"type":"BadRequest","title":"inner","status":400}]})");
}

TEST(Problem, EmptyMoreInfoMapIsStillWrittenWhenPresent) {
  oe::Problem sut = make("T", "x");
  sut.SetMoreInfo({});
  EXPECT_EQ(sut.JSON(), R"({"type":"T","title":"x","moreInfo":{}})");
}

// A value that JSON cannot hold (a NaN) would leave no JSON text at all: the
// answer still says what went wrong, without that member.
TEST(Problem, MoreInfoThatJsonCannotHoldIsLeftOut) {
  oe::Problem sut = make("InternalServerError", "HTTP server error", 500);
  sut.SetMoreInfo({{"ratio", std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_EQ(sut.JSON(), R"({"type":"InternalServerError","title":"HTTP server error","status":500})");
}

TEST(Problem, ErrorIsTheTitle) {
  oe::Problem sut = make("Forbidden", "Forbidden title");
  sut.Detail = "other";
  EXPECT_EQ(sut.Error(), "Forbidden title");
}

TEST(Problem, WriteSetsContentTypeThenStatusThenBody) {
  const oe::Problem sut = make("Unauthorized", "HTTP client error", 401);
  RecordingWriter writer;
  sut.Write(writer);
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"header Content-Type: application/json; charset=UTF-8",
                                                    "status 401", "body"}));
  EXPECT_EQ(writer.body, sut.JSON());
}

TEST(Problem, NewProblemTakesTitlesFromTables) {
  auto sut = oe::NewProblem("Unauthorized", 401, oe::kMainHttpClientError, oe::kDetailedUnauthorized,
                            oe::MainDiagnosisCodes(), oe::DetailedDiagnosisCodes());
  EXPECT_EQ(sut.Title, "HTTP client error");
  EXPECT_EQ(sut.Detail, "Unauthorized (401)");
  EXPECT_EQ(sut.MainDiagnosisCode, "080E0200");
  EXPECT_EQ(sut.DetailedDiagnosisCode, "0C7A0203");
  auto agent = oe::NewProblem("NotFound", 404, "0B0F0108", "0C6F0027", dc::MainDiagnosisCodes(),
                              dc::DetailedDiagnosisCodes());
  EXPECT_EQ(agent.Title, "Getting device failed");
  EXPECT_EQ(agent.Detail, "Device not found");
}

TEST(DiagnosticCodes, TablesHaveTheirSizesAndWellFormedCodes) {
  EXPECT_EQ(dc::MainDiagnosisCodes().size(), 45u);
  EXPECT_EQ(dc::DetailedDiagnosisCodes().size(), 17u);
  const std::regex hex8("[0-9A-F]{8}");
  for (const auto& [code, text] : dc::MainDiagnosisCodes()) {
    EXPECT_TRUE(std::regex_match(code, hex8)) << code;
    EXPECT_FALSE(text.empty()) << code;
  }
  for (const auto& [code, text] : dc::DetailedDiagnosisCodes()) {
    EXPECT_TRUE(code == dc::kInternalUseOnly || std::regex_match(code, hex8)) << code;
  }
  EXPECT_EQ(dc::DetailedDiagnosisCodes().count("0C6F002B"), 0u);
}
