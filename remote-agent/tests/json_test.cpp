#include "orvanet/openapi/json.h"

#include <gtest/gtest.h>

namespace json = orvanet::json;

namespace {

struct Inner {
  std::string CommonName;
  static constexpr const char* jsonName = "Inner";
  static constexpr auto jsonFields() { return std::make_tuple(json::field("commonName", &Inner::CommonName, json::Omit::Empty)); }
};

struct Sample {
  std::string Id;
  std::string Note;
  int32_t Size = 0;
  bool Flag = false;
  float Ratio = 0;
  std::vector<std::string> Tags;
  std::map<std::string, std::string> Params;
  Inner Subject;
  json::Timestamp When;
  json::Value Any;
  std::optional<std::map<std::string, json::Value>> More;
  static constexpr const char* jsonName = "Sample";
  static constexpr auto jsonFields() {
    using json::Omit;
    return std::make_tuple(json::field("id", &Sample::Id), json::field("note", &Sample::Note, Omit::Empty),
                           json::field("size", &Sample::Size, Omit::Empty), json::field("flag", &Sample::Flag),
                           json::field("ratio", &Sample::Ratio, Omit::Empty),
                           json::field("tags", &Sample::Tags, Omit::Empty),
                           json::field("params", &Sample::Params, Omit::Empty),
                           json::field("subject", &Sample::Subject, Omit::Empty), json::field("when", &Sample::When),
                           json::field("any", &Sample::Any, Omit::Empty), json::field("moreInfo", &Sample::More, Omit::Empty));
  }
};

std::string write(const Sample& s) {
  std::string out, error;
  EXPECT_TRUE(json::marshal(s, out, error)) << error;
  return out;
}

}  // namespace

TEST(JsonWriter, FieldOrderOmitsEmptyButKeepsRecordsAndTimestamps) {
  Sample s;
  EXPECT_EQ(write(s), R"({"id":"","flag":false,"subject":{},"when":"0001-01-01T00:00:00Z"})");
  s.Id = "x";
  s.Size = 7;
  s.Ratio = 0.1f;
  s.Tags = {"b", "a"};
  s.Params = {{"z", "1"}, {"a", "2"}};
  s.Any = json::Value::parse(R"({"y":1,"b":[true,null]})");
  EXPECT_EQ(write(s), R"({"id":"x","size":7,"flag":false,"ratio":0.1,"tags":["b","a"],"params":{"a":"2","z":"1"},)"
                      R"("subject":{},"when":"0001-01-01T00:00:00Z","any":{"b":[true,null],"y":1}})");
}

TEST(JsonWriter, EscapesMarkupCharactersControlsAndInvalidUtf8) {
  Sample s;
  s.Id = std::string("<a href=\"x\">&</a>\n\x01\xff\xc3\xa9", 22);
  const std::string out = write(s);
  EXPECT_NE(out.find(R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\n\u0001\ufffdé")"), std::string::npos) << out;
}

TEST(JsonWriter, NotANumberHasNoJsonForm) {
  Sample s;
  s.Ratio = std::numeric_limits<float>::quiet_NaN();
  std::string out, error;
  EXPECT_FALSE(json::marshal(s, out, error));
  EXPECT_NE(error.find("NaN"), std::string::npos);
}

TEST(JsonReader, MatchesNamesWithoutCaseAndIgnoresUnknownMembers) {
  Sample s;
  std::string error;
  ASSERT_TRUE(json::unmarshal(R"({"ID":"a","Flag":true,"unknown":[1,2],"SUBJECT":{"commonname":"urn:x"},"tags":null})", s,
                              error))
      << error;
  EXPECT_EQ(s.Id, "a");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Subject.CommonName, "urn:x");
  EXPECT_TRUE(s.Tags.empty());
}

TEST(JsonReader, MembersForOneFieldTakeTheLastInTheText) {
  Sample s;
  std::string error;
  ASSERT_TRUE(json::unmarshal(R"({"id":"exact","ID":"folded"})", s, error));
  EXPECT_EQ(s.Id, "folded");
}

TEST(JsonReader, NumbersAndTypesAreChecked) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"size":2147483648})", "json: cannot unmarshal number 2147483648 into field Sample.size of type int32"},
      {R"({"size":-2147483649})", "of type int32"},
      {R"({"size":1.5})", "number 1.5"},
      {R"({"ratio":1e39})", "of type float32"},
      {R"({"id":3})", "json: cannot unmarshal number 3 into field Sample.id of type string"},
      {R"({"params":{"a":1}})", "of type string"},
      {R"({"subject":[]})", "cannot unmarshal array into field Sample.subject of type Inner"},
      {R"({"when":"2024-13-01T00:00:00Z"})", "RFC 3339"},
      {R"([1])", "cannot unmarshal array"},
  };
  for (const Case& c : cases) {
    Sample s;
    std::string error;
    EXPECT_FALSE(json::unmarshal(c.text, s, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
  }
  Sample s;
  std::string error;
  EXPECT_TRUE(json::unmarshal(R"({"size":2147483647})", s, error));
  EXPECT_EQ(s.Size, 2147483647);
}

TEST(JsonReader, KeepsWhatWasReadBeforeAnErrorAndReportsTheFirst) {
  Sample s;
  std::string error;
  EXPECT_FALSE(json::unmarshal(R"({"id":"a","size":"x","flag":true,"note":1})", s, error));
  EXPECT_EQ(s.Id, "a");
  EXPECT_TRUE(s.Flag);
  EXPECT_NE(error.find("Sample.size"), std::string::npos);
}

TEST(JsonReader, SyntaxErrorsEmptyInputAndDeepNesting) {
  Sample s;
  std::string error;
  EXPECT_FALSE(json::unmarshal("", s, error));
  EXPECT_EQ(error, "unexpected end of JSON input");
  EXPECT_FALSE(json::unmarshal(R"({"id":)", s, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(json::unmarshal(std::string(100000, '['), s, error));
  EXPECT_NE(error.find("nesting"), std::string::npos);
}

TEST(JsonTimestamp, ParsesAndWritesRfc3339) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"2024-02-29T12:30:45Z", "2024-02-29T12:30:45Z"},
                        {"2024-02-29T12:30:45.120+02:00", "2024-02-29T12:30:45.12+02:00"},
                        {"1970-01-01T00:00:00-00:30", "1970-01-01T00:00:00-00:30"}};
  for (const Case& c : cases) {
    json::Timestamp t;
    ASSERT_TRUE(json::Timestamp::parse(c.in, t)) << c.in;
    EXPECT_EQ(t.format(), c.out);
  }
  json::Timestamp t;
  ASSERT_TRUE(json::Timestamp::parse("1970-01-01T01:00:00+01:00", t));
  EXPECT_EQ(t.seconds, 0);
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00Zx"}) {
    EXPECT_FALSE(json::Timestamp::parse(bad, t)) << bad;
  }
}

TEST(JsonBase64, RoundTripAndRejects) {
  std::string out;
  EXPECT_EQ(json::base64Encode("ab?"), "YWI/");
  EXPECT_EQ(json::base64Encode("a"), "YQ==");
  ASSERT_TRUE(json::base64Decode("YWI/", out));
  EXPECT_EQ(out, "ab?");
  ASSERT_TRUE(json::base64Decode("YQ==", out));
  EXPECT_EQ(out, "a");
  EXPECT_FALSE(json::base64Decode("YQ=", out));
  EXPECT_FALSE(json::base64Decode("Y=Q=", out));
  EXPECT_FALSE(json::base64Decode("not base64!", out));
}
