#include "orvanet/openapi/client_core.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "orvanet/openapi/http_client.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/stand_in.h"

using namespace orvanet::openapi;
namespace dev = platform::devservices;

namespace {

struct TestTag {
  static constexpr PackageRules rules{.name = "test"};
  ORVANET_CLIENT_CORE_ACCESS
};
struct OtherTag {
  static constexpr PackageRules rules{.name = "other"};
  ORVANET_CLIENT_CORE_ACCESS
};
struct PortalTag {
  static constexpr PackageRules rules{.name = "portal", .portal = true};
  ORVANET_CLIENT_CORE_ACCESS
};
struct DotTag {
  static constexpr PackageRules rules{.name = "dot", .bodyMessageNewline = false, .preparePeriod = true};
  ORVANET_CLIENT_CORE_ACCESS
};
struct OctetTag {
  static constexpr PackageRules rules{.name = "octet", .octetStream = true};
  ORVANET_CLIENT_CORE_ACCESS
};

struct Problem {
  std::string Title;
  static constexpr const char* jsonName = "Problem";
  static constexpr auto jsonFields() { return std::make_tuple(orvanet::json::field("title", &Problem::Title)); }
};

struct Thing {
  std::string Name;
  int32_t Count = 0;
  static constexpr const char* jsonName = "Thing";
  static constexpr auto jsonFields() {
    return std::make_tuple(orvanet::json::field("name", &Thing::Name),
                           orvanet::json::field("count", &Thing::Count, orvanet::json::Omit::Empty));
  }
};

template <class Tag = TestTag>
std::shared_ptr<ClientCore<Tag>> makeCore(const std::string& base = "http://127.0.0.1:1/api") {
  auto cfg = std::make_shared<Configuration>(base, kUserAgent);
  return std::make_shared<ClientCore<Tag>>(cfg);
}

template <class Tag>
Error prepare(const ClientCore<Tag>& core, const Context* ctx, const std::string& url, const Body& body,
              std::map<std::string, std::string> headers, const Values& query, const Values& form,
              const FilePart& file, HttpRequest& out) {
  auto [request, error] =
      core.prepareRequest(ctx, url, "POST", body, headers, query, form, file.formFileName, file.fileName, file.bytes);
  EXPECT_EQ(request.has_value(), !error);  // the request, or the error
  out = request ? std::move(*request) : HttpRequest();
  return error;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvanet-core-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

TEST(ClientCoreHelpers, ChoosingContentTypeAndAccept) {
  EXPECT_EQ(selectHeaderContentType({}), "");
  EXPECT_EQ(selectHeaderContentType({"multipart/form-data", "APPLICATION/JSON"}), "application/json");
  EXPECT_EQ(selectHeaderContentType({"multipart/form-data", "text/plain"}), "multipart/form-data");
  EXPECT_EQ(selectHeaderAccept({}), "");
  EXPECT_EQ(selectHeaderAccept({"image/png", "text/plain"}), "image/png,text/plain");
  EXPECT_EQ(selectHeaderAccept({"text/event-stream", "application/json"}), "application/json");
}

TEST(ClientCoreHelpers, EscapingAndCanonicalNames) {
  EXPECT_EQ(queryEscape("a/b c"), "a%2Fb+c");
  EXPECT_EQ(queryEscape("x+y~_.-\xc3\xa9"), "x%2By~_.-%C3%A9");
  EXPECT_EQ(replacePathParam("/c/{id}/x/{id}", "{id}", "a b"), "/c/a+b/x/a+b");
  // The escaped client name cannot be taken for the next placeholder.
  EXPECT_EQ(replacePathParam(replacePathParam("/{C}/{S}", "{C}", "{S}"), "{S}", "s"), "/%7BS%7D/s");
  EXPECT_EQ(canonicalHeaderKey("content-type"), "Content-Type");
  EXPECT_EQ(canonicalHeaderKey("X-API-KEY"), "X-Api-Key");
  EXPECT_EQ(parameterToString(true, ""), "true");
  EXPECT_EQ(parameterToString(int32_t{-4}, ""), "-4");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "pipes"), "a|b");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, ""), "ab");
}

TEST(ClientCoreHelpers, ContentTypeTests) {
  struct Case {
    const char* type;
    bool json, xml, portalJson;
  };
  const Case cases[] = {
      {"application/json; charset=utf-8", true, false, true},
      {"text/json", true, false, true},
      {"application/vnd.acme+json", true, false, false},
      {"application/problem+json", false, false, false},
      {"TEXT/XML", false, true, false},
      {"image/x/json", false, false, true},  // the bracket set: any of its letters before "/json"
      {"", false, false, false},
      {"Text/Vnd.a+JSON", true, false, false},
      {"application/vnd.+json", false, false, false},
      {"application/vnd.a;+json", false, false, false},
      {"x; application/vnd.a/b+json", true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonCheck(TestTag::rules, c.type), c.json) << c.type;
    EXPECT_EQ(xmlCheck(TestTag::rules, c.type), c.xml) << c.type;
    EXPECT_EQ(jsonCheck(PortalTag::rules, c.type), c.portalJson) << c.type;
  }
  EXPECT_TRUE(octetCheck("Application/Octet-Stream; x=1"));
}

// A long content type from a server is judged, not a stack overflow.
TEST(ClientCoreHelpers, LongContentTypeIsJudged) {
  const std::string vendor = "application/vnd." + std::string(200000, 'a');
  EXPECT_TRUE(jsonCheck(TestTag::rules, vendor + "+json"));
  EXPECT_FALSE(jsonCheck(TestTag::rules, vendor));
  EXPECT_FALSE(jsonCheck(TestTag::rules, vendor + ";+json"));
}

TEST(ClientCoreHelpers, DetectContentType) {
  EXPECT_EQ(detectContentType(Body::json(Thing{})), "application/json; charset=utf-8");
  EXPECT_EQ(detectContentType(Body::text("x")), "text/plain; charset=utf-8");
  EXPECT_EQ(detectContentType(Body::bytes("\x89PNG\r\n\x1a\n....")), "image/png");
  EXPECT_EQ(detectContentType(Body::bytes(std::string("\x00\x01\x02", 3))), "application/octet-stream");
  EXPECT_EQ(detectContentType(Body::bytes("  <html><body>")), "text/html; charset=utf-8");
  EXPECT_EQ(detectContentType(Body::scalar("3")), "text/plain; charset=utf-8");
}

TEST(PrepareRequest, BodiesAndTheirContentTypes) {
  auto core = makeCore();
  HttpRequest r;
  // No content type offered: detected from the record.
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body::json(Thing{"<&>", 0}), {}, {}, {}, {}, r));
  EXPECT_EQ(r.header.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body, "{\"name\":\"\\u003c\\u0026\\u003e\"}\n");

  Error e = prepare(*core, nullptr, "http://h/x", Body::text(""), {{"Content-Type", "application/json"}}, {}, {}, {}, r);
  EXPECT_EQ(e.message(), "Invalid body type application/json\n");
  // A number: its JSON text under a JSON type; under the detected plain
  // text type nothing is written.
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body::scalar("42"), {{"Content-Type", "application/json"}}, {}, {},
                       {}, r));
  EXPECT_EQ(r.body, "42\n");
  e = prepare(*core, nullptr, "http://h/x", Body::scalar("42"), {}, {}, {}, {}, r);
  EXPECT_EQ(e.message(), "Invalid body type text/plain; charset=utf-8\n");
  e = prepare(*core, nullptr, "http://h/x", Body::json(Thing{}), {{"Content-Type", "multipart/form-data"}}, {}, {}, {}, r);
  EXPECT_EQ(e.message(), "Invalid body type multipart/form-data\n");
  auto dot = makeCore<DotTag>();
  e = prepare(*dot, nullptr, "http://h/x", Body::text(""), {{"Content-Type", "text/plain"}}, {}, {}, {}, r);
  EXPECT_EQ(e.message(), "Invalid body type text/plain");
  e = prepare(*dot, nullptr, "http://h/x", Body::text("x"), {{"Content-Type", "multipart/form-data"}}, {},
              {{"f", {"v"}}}, {}, r);
  EXPECT_EQ(e.message(), "Cannot specify postBody and multipart form at the same time.");
  e = prepare(*core, nullptr, "http://h/x", Body::text("x"), {{"Content-Type", "application/x-www-form-urlencoded"}},
              {}, {{"f", {"v"}}}, {}, r);
  EXPECT_EQ(e.message(), "Cannot specify postBody and x-www-form-urlencoded form at the same time");
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "application/x-www-form-urlencoded"}},
                       {}, {{"b", {"2 3"}}, {"a", {"1/"}}}, {}, r));
  EXPECT_EQ(r.body, "a=1%2F&b=2+3");
}

TEST(PrepareRequest, MultipartFormWithFilePart) {
  auto core = makeCore();
  HttpRequest r;
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "multipart/form-data"}}, {},
                       {{"category", {"ca"}}}, FilePart{"file", "/tmp/dir/ca.pem", "PEMBYTES"}, r));
  const std::string type = r.header.get("Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  const std::string boundary = type.substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(r.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"category\"\r\n\r\nca\r\n--" + boundary +
                        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ca.pem\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\nPEMBYTES\r\n--" + boundary + "--\r\n");
  // A fresh boundary for every request.
  HttpRequest again;
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "multipart/form-data"}}, {},
                       {{"category", {"ca"}}}, {}, again));
  EXPECT_NE(again.header.get("Content-Type"), type);

  // File bytes without a file name give no form.
  HttpRequest none;
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "application/json"}}, {}, {},
                       FilePart{"file", "", "bytes"}, none));
  EXPECT_FALSE(none.hasBody);
}

// A form name beginning with "@" sends the file its value names.
TEST(PrepareRequest, AtFormNamesSendTheNamedFile) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ("orvanet_addfile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ca.pem").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("PEM\r\nBYTES", f);
    std::fclose(f);
  }
  auto core = makeCore();
  HttpRequest r;
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "multipart/form-data"}}, {},
                       {{"@cert", {path}}}, {}, r));
  const std::string type = r.header.get("Content-Type");
  const std::string boundary = type.substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(r.body, "--" + boundary +
                        "\r\nContent-Disposition: form-data; name=\"cert\"; filename=\"ca.pem\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\nPEM\r\nBYTES\r\n--" + boundary + "--\r\n");
  Error e = prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "multipart/form-data"}}, {},
                    {{"@cert", {(dir / "absent.pem").string()}}}, {}, r);
  EXPECT_EQ(e.code(), ErrorCode::RequestBuild);
  EXPECT_NE(e.message().find("absent.pem"), std::string::npos) << e.message();
  std::filesystem::remove_all(dir);
}

TEST(PrepareRequest, FormNamesCannotInject) {
  auto core = makeCore();
  HttpRequest r;
  Error e = prepare(*core, nullptr, "http://h/x", Body(), {{"Content-Type", "multipart/form-data"}}, {},
              {{"a\r\nX-Injected: 1", {"v"}}}, {}, r);
  EXPECT_EQ(e.code(), ErrorCode::RequestBuild);
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {}, {}, {}, FilePart{"f\"x", "/d/a\"b.bin", "z"}, r));
  EXPECT_NE(r.body.find(R"(name="f\"x"; filename="a\"b.bin")"), std::string::npos) << r.body;
  e = prepare(*core, nullptr, "http://h/x", Body(), {{"X-Note", "a\r\nB: c"}}, {}, {}, {}, r);
  EXPECT_EQ(e.code(), ErrorCode::RequestBuild);
}

TEST(PrepareRequest, QueryKeepsTheUrlsPairsAndSortsNames) {
  auto core = makeCore();
  struct Case {
    const char* url;
    Values query;
    const char* expected;
  };
  const Case cases[] = {
      {"http://h/x?a=1", {{"b", {"2"}}}, "a=1&b=2"},
      {"http://h/x?z=1", {{"a", {"2"}}}, "a=2&z=1"},
      {"http://h/x?a=1", {{"a", {"3", "2"}}}, "a=1&a=3&a=2"},
      {"http://h/x?artifactId=a%2Bb%3D", {}, "artifactId=a%2Bb%3D"},
      {"http://h/x", {{"nodes", {""}}}, "nodes="},
  };
  for (const Case& c : cases) {
    HttpRequest r;
    ASSERT_FALSE(prepare(*core, nullptr, c.url, Body(), {}, c.query, {}, {}, r)) << c.url;
    EXPECT_EQ(r.url.query, c.expected) << c.url;
  }
}

TEST(PrepareRequest, PathKeepsItsEscapesAndHostSchemeOverridesApply) {
  auto core = makeCore();
  TestTag::configuration(*core)->Host = "127.0.0.1:8443";
  TestTag::configuration(*core)->Scheme = "https";
  HttpRequest r;
  ASSERT_FALSE(prepare(*core, nullptr, "http://localhost/nodes/" + queryEscape("a b/c"), Body(), {}, {}, {}, {}, r));
  EXPECT_EQ(r.url.scheme, "https");
  EXPECT_EQ(r.url.host, "127.0.0.1:8443");
  EXPECT_EQ(r.url.requestUri(), "/nodes/a+b%2Fc");

  auto portal = makeCore<PortalTag>();
  PortalTag::configuration(*portal)->Host = "elsewhere";
  PortalTag::configuration(*portal)->Scheme = "https";
  ASSERT_FALSE(prepare(*portal, nullptr, "http://portal.example/v2", Body(), {}, {}, {}, {}, r));
  EXPECT_EQ(r.url.toString(), "http://portal.example/v2");

  EXPECT_EQ(prepare(*core, nullptr, "http://h/a b", Body(), {}, {}, {}, {}, r).code(), ErrorCode::RequestBuild);
  // A password in the URL stays out of the message.
  const Error e = prepare(*core, nullptr, "http://user:secret@h/a b", Body(), {}, {}, {}, {}, r);
  EXPECT_EQ(e.message().find("secret"), std::string::npos) << e.message();
  EXPECT_NE(e.message().find("user:xxxxx@h"), std::string::npos) << e.message();
  EXPECT_EQ(prepare(*core, nullptr, "http://h/%zz", Body(), {}, {}, {}, {}, r).code(), ErrorCode::RequestBuild);
  std::map<std::string, std::string> headers;
  EXPECT_EQ(core->prepareRequest(nullptr, "http://h/", "GET /x", Body(), headers, {}, {}, "", "", "").second.code(),
            ErrorCode::RequestBuild);
}

TEST(PrepareRequest, HeadersContextKeysAndDefaults) {
  auto core = makeCore();
  TestTag::configuration(*core)->AddDefaultHeader("X-Extra", "1");
  HttpRequest r;
  ASSERT_FALSE(prepare(*core, nullptr, "http://h/x", Body(), {{"content-type", "text/plain"}}, {}, {}, {}, r));
  EXPECT_EQ(r.header.fields().front().first, "Content-Type");
  EXPECT_EQ(r.header.get("User-Agent"), "OpenAPI-Generator/1.0.0/cpp");
  EXPECT_EQ(r.header.get("X-Extra"), "1");
  EXPECT_FALSE(r.header.has("Authorization"));

  using Core = ClientCore<TestTag>;
  const Context token = Context().withValue(Core::ContextAccessToken, std::string("tok"));
  ASSERT_FALSE(prepare(*core, &token, "http://h/x", Body(), {}, {}, {}, {}, r));
  EXPECT_EQ(r.header.values("Authorization"), std::vector<std::string>{"Bearer tok"});

  const Context both = token.withValue(Core::ContextBasicAuth, Core::BasicAuth{"u", "p"});
  ASSERT_FALSE(prepare(*core, &both, "http://h/x", Body(), {}, {}, {}, {}, r));
  EXPECT_EQ(r.header.values("Authorization"), (std::vector<std::string>{"Basic dTpw", "Bearer tok"}));

  // Another package's key, or a value of another type, has no effect.
  const Context foreign = Context()
                              .withValue(ClientCore<OtherTag>::ContextAccessToken, std::string("tok"))
                              .withValue(Core::ContextBasicAuth, ClientCore<OtherTag>::BasicAuth{"u", "p"});
  ASSERT_FALSE(prepare(*core, &foreign, "http://h/x", Body(), {}, {}, {}, {}, r));
  EXPECT_FALSE(r.header.has("Authorization"));
  const Context wrongType = Context().withValue(Core::ContextAccessToken, 42);
  ASSERT_FALSE(prepare(*core, &wrongType, "http://h/x", Body(), {}, {}, {}, {}, r));
  EXPECT_FALSE(r.header.has("Authorization"));
  EXPECT_EQ(Core::ContextAccessToken.String(), "auth accesstoken");

  // A token that cannot stand in a header, also one that ends with the line
  // end of the file it was read from, is never sent.
  for (const char* bad : {"t\r\nX: y", "tok\n"}) {
    const Context injected = Context().withValue(Core::ContextAccessToken, std::string(bad));
    EXPECT_EQ(prepare(*core, &injected, "http://h/x", Body(), {}, {}, {}, {}, r).code(), ErrorCode::RequestBuild) << bad;
  }
}

TEST(Decode, RulesPerPackage) {
  auto core = makeCore();
  auto portal = makeCore<PortalTag>();
  auto octet = makeCore<OctetTag>();
  std::string text;
  EXPECT_FALSE(core->decode(text, "raw <x>", "image/png"));
  EXPECT_EQ(text, "raw <x>");
  EXPECT_EQ(portal->decode(text, "\"x\"", "text/plain").message(), "undefined response type");

  Thing t;
  EXPECT_EQ(core->decode(t, "{}", "application/problem+json").message(), "undefined response type");
  EXPECT_EQ(portal->decode(t, "{}", "text/json").message(), "undefined response type");
  EXPECT_FALSE(portal->decode(t, R"({"name":"p"})", "x; application/json"));
  EXPECT_EQ(t.Name, "p");
  EXPECT_EQ(core->decode(t, "", "application/json").message(), "unexpected end of JSON input");
  t = Thing{};
  EXPECT_FALSE(core->decode(t, "<Thing><name>x</name><count>3</count></Thing>", "application/xml"));
  EXPECT_EQ(t.Name, "x");
  EXPECT_EQ(t.Count, 3);
  t = Thing{};
  EXPECT_FALSE(portal->decode(t, "<Thing><name>p</name></Thing>", "application/xml; charset=utf-8"));
  EXPECT_EQ(t.Name, "p");
  EXPECT_EQ(core->decode(t, "{}", "application/xml").code(), ErrorCode::Decode);
  EXPECT_FALSE(octet->decode(t, "bytes", "application/octet-stream"));
  EXPECT_EQ(core->decode(t, "bytes", "application/octet-stream").message(), "undefined response type");
}

namespace {

struct Tagged {
  std::string Label;
  std::vector<std::string> Tags;
  std::vector<Thing> Items;
  std::optional<bool> On;
  double Ratio = 0;
  static constexpr const char* jsonName = "Tagged";
  static constexpr auto jsonFields() {
    return std::make_tuple(orvanet::json::field("label", &Tagged::Label), orvanet::json::field("tags", &Tagged::Tags),
                           orvanet::json::field("items", &Tagged::Items), orvanet::json::field("on", &Tagged::On),
                           orvanet::json::field("ratio", &Tagged::Ratio));
  }
};

}  // namespace

// An XML answer fills a record by its field names: child elements, repeated
// elements for lists, the element's text for scalars.
TEST(Decode, XmlIntoRecord) {
  auto core = makeCore();
  struct Case {
    const char* xml;
    const char* error;  // prefix of the message; empty for success
    const char* label;
    size_t tags, items;
    int32_t firstCount;
    bool on;
    double ratio;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><r><label>a &amp; &#x263A;</label><tags>x</tags><tags>y</tags>"
       "<items><name>i</name><count> 7 </count></items><items/><on>true</on><ratio>0.5</ratio></r>",
       "", "a & \xE2\x98\xBA", 2, 2, 7, true, 0.5},
      {"<r><LABEL><![CDATA[<raw>]]></LABEL><unknown><label>no</label></unknown></r>", "", "<raw>", 0, 0, 0, false, 0},
      {"<ns:r xmlns:ns=\"u\"><ns:label>q</ns:label></ns:r> trailing", "", "q", 0, 0, 0, false, 0},
      {"<r><items><count>x</count></items></r>", "xml: cannot unmarshal string into field Thing.count", "", 0, 1, 0,
       false, 0},
      {"<r><items><count>4294967296</count></items></r>", "xml: cannot unmarshal number", "", 0, 1, 0, false, 0},
      {"<r><on>maybe</on></r>", "xml: cannot unmarshal string", "", 0, 0, 0, false, 0},
      {"<r><label>a</r>", "XML syntax error: element <label> closed by </r>", "", 0, 0, 0, false, 0},
      {"", "XML syntax error: unexpected EOF", "", 0, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    Tagged t;
    const Error e = core->decode(t, c.xml, "text/xml");
    if (*c.error == 0) {
      ASSERT_FALSE(e) << c.xml << ": " << e.message();
      EXPECT_EQ(t.Label, c.label) << c.xml;
      ASSERT_EQ(t.Tags.size(), c.tags) << c.xml;
      if (c.tags == 2) {
        EXPECT_EQ(t.Tags[1], "y");
      }
      ASSERT_EQ(t.Items.size(), c.items) << c.xml;
      if (c.items > 0) {
        EXPECT_EQ(t.Items[0].Count, c.firstCount) << c.xml;
      }
      EXPECT_EQ(t.On.value_or(false), c.on) << c.xml;
      EXPECT_EQ(t.Ratio, c.ratio) << c.xml;
    } else {
      EXPECT_EQ(e.code(), ErrorCode::Decode) << c.xml;
      EXPECT_EQ(e.message().rfind(c.error, 0), 0u) << c.xml << ": " << e.message();
    }
  }
  // Nesting beyond what the reader takes is refused, not recursed into.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  Tagged t;
  EXPECT_EQ(core->decode(t, deep, "application/xml").message(), "XML syntax error: exceeded max depth");

  // What the writer gives for a record body, the reader takes back.
  Tagged sent;
  sent.Label = "<a & b>\r";
  sent.Tags = {"x", "y"};
  sent.Items = {Thing{"i", 7}};
  sent.On = false;
  sent.Ratio = 0.25;
  auto [text, error] = ClientCore<TestTag>::setBody(Body::json(sent), "application/xml");
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(text,
            "<Tagged><label>&lt;a &amp; b&gt;&#xD;</label><tags>x</tags><tags>y</tags>"
            "<items><name>i</name><count>7</count></items><on>false</on><ratio>0.25</ratio></Tagged>");
  Tagged back;
  ASSERT_FALSE(core->decode(back, text, "application/xml"));
  EXPECT_EQ(back.Label, sent.Label);
  EXPECT_EQ(back.Tags, sent.Tags);
  ASSERT_EQ(back.Items.size(), 1u);
  EXPECT_EQ(back.Items[0].Count, 7);
  EXPECT_EQ(back.On, std::optional<bool>(false));
  EXPECT_EQ(back.Ratio, 0.25);
}

// ---------------------------------------------------------------- against a server

namespace {

class EchoStandIn : public dev::StandIn {
 public:
  EchoStandIn(Security security, dev::TestCa* ca) : StandIn(security, ca, "echo") {
    route("GET", "/api/thing", [](const dev::Call&, httplib::Response& r) { json(r, 200, R"({"name":"one","count":2})"); });
    route("GET", "/api/big", [](const dev::Call&, httplib::Response& r) {
      json(r, 200, "\"" + std::string(2u << 20, 'x') + "\"");
    });
  }
};

// Answers every connection with `reply` and closes it (or holds it open
// without a word when `reply` is empty).
class RawServer {
 public:
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[4096];
      (void)!::read(c, buffer, sizeof buffer);
      if (!reply_.empty()) {
        (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      } else {
        (void)!::read(c, buffer, sizeof buffer);  // until the client gives up
      }
      ::close(c);
    });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct Served : ::testing::Test {
  TempDir dir;
  dev::TestCa ca{dir.path()};
  EchoStandIn server{dev::StandIn::Security::Https, &ca};

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(server.start());
  }

  std::shared_ptr<ClientCore<TestTag>> client(HttpClientOptions options = {}) {
    auto tls = std::make_shared<TlsSettings>();
    std::string error;
    EXPECT_TRUE(TlsSettings::fromPemFiles("", "", ca.caFile(), *tls, error)) << error;
    options.tls = tls;
    auto cfg = std::make_shared<Configuration>(server.origin() + "/api", kUserAgent);
    cfg->HTTPClient = std::make_shared<StandardHttpClient>(options);
    return std::make_shared<ClientCore<TestTag>>(cfg);
  }

  template <class T>
  ApiResult<T> get(const ClientCore<TestTag>& core, const std::string& url, std::set<int> models = {}) {
    Call call;
    call.method = "GET";
    call.url = url;
    call.accepts = {"application/json"};
    call.errorModels = std::move(models);
    return TestTag::execute<Problem, T>(core, nullptr, call);
  }
};

}  // namespace

TEST_F(Served, SuccessAndErrorAnswersAreJudged) {
  auto core = client();
  auto ok = get<Thing>(*core, server.origin() + "/api/thing");
  ASSERT_FALSE(ok.error) << ok.error.message();
  EXPECT_EQ(ok.value.Name, "one");
  EXPECT_EQ(ok.value.Count, 2);
  EXPECT_EQ(server.lastRequest().header("Accept"), "application/json");

  struct Case {
    dev::Answer answer;
    std::set<int> models;
    ErrorCode code;
    const char* message;
    bool model;
  };
  const Case cases[] = {
      {{404, R"({"title":"gone"})", "application/json", {}}, {404}, ErrorCode::Status, "404 Not Found", true},
      {{404, "not json", "application/json", {}}, {404}, ErrorCode::Status, "syntax error", false},
      {{404, R"({"title":"gone"})", "application/json", {}}, {}, ErrorCode::Status, "404 Not Found", false},
      {{302, "", "", {}}, {}, ErrorCode::Status, "302 Found", false},
      {{200, R"({"name":"x"})", "application/problem+json", {}}, {}, ErrorCode::Decode, "undefined response type", false},
      {{200, "", "application/json", {}}, {}, ErrorCode::Decode, "unexpected end of JSON input", false},
      {{200, R"({"count":3000000000})", "application/json", {}}, {}, ErrorCode::Decode, "of type int32", false},
  };
  for (const Case& c : cases) {
    server.answerNext(c.answer);
    auto r = get<Thing>(*core, server.origin() + "/api/thing", c.models);
    ASSERT_TRUE(r.error) << c.message;
    EXPECT_EQ(r.error.code(), c.code) << c.message;
    EXPECT_NE(r.error.message().find(c.message), std::string::npos) << r.error.message();
    ASSERT_TRUE(r.response.has_value());
    EXPECT_EQ(r.response->StatusCode, c.answer.status);
    EXPECT_EQ(r.response->Body, c.answer.body);  // the answer keeps its body
    const auto* record = r.error.as<GenericOpenAPIError<TestTag>>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Body(), c.answer.body);
    EXPECT_EQ(std::any_cast<Problem>(&record->Model()) != nullptr, c.model) << c.message;
    if (c.model) {
      EXPECT_EQ(std::any_cast<Problem>(&record->Model())->Title, "gone");
    }
    // Another package's error record is another type.
    EXPECT_EQ(r.error.as<GenericOpenAPIError<OtherTag>>(), nullptr);
  }
}

// The sender gives the answer with its whole body, or no answer and the
// error; setBody gives the bytes or the error.
TEST_F(Served, CallApiAndSetBodyGiveTheirValues) {
  auto core = client();
  std::map<std::string, std::string> headers{{"Accept", "application/json"}};
  auto [request, prepared] =
      core->prepareRequest(nullptr, server.origin() + "/api/thing", "GET", Body(), headers, {}, {}, "", "", "");
  ASSERT_FALSE(prepared) << prepared.message();
  ASSERT_TRUE(request.has_value());
  auto [answer, sent] = core->callAPI(*request);
  ASSERT_FALSE(sent) << sent.message();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->StatusCode, 200);
  EXPECT_EQ(answer->Body, R"({"name":"one","count":2})");

  request->url.host = "127.0.0.1:1";
  auto [none, refused] = core->callAPI(*request);
  EXPECT_EQ(refused.code(), ErrorCode::Transport);
  EXPECT_FALSE(none.has_value());

  auto [json, jsonError] = ClientCore<TestTag>::setBody(Body::json(Thing{"a", 0}), "application/json");
  EXPECT_FALSE(jsonError);
  EXPECT_EQ(json, "{\"name\":\"a\"}\n");
  auto [empty, emptyError] = ClientCore<TestTag>::setBody(Body::text(""), "text/plain");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(emptyError.message(), "Invalid body type text/plain\n");
  EXPECT_EQ(ClientCore<DotTag>::setBody(Body::text(""), "text/plain").second.message(), "Invalid body type text/plain");
}

TEST_F(Served, BodyOverTheBoundIsRefusedWithTheAnswer) {
  HttpClientOptions options;
  options.maxBodyBytes = 1u << 20;
  auto core = client(options);
  auto r = get<std::string>(*core, server.origin() + "/api/big");
  EXPECT_EQ(r.error.code(), ErrorCode::BodyTooLarge) << r.error.message();
  ASSERT_TRUE(r.response.has_value());
  EXPECT_EQ(r.response->StatusCode, 200);
  EXPECT_TRUE(r.value.empty());
}

TEST_F(Served, ServerCertificateFromAnotherAuthorityIsRefused) {
  TempDir other;
  dev::TestCa stranger(other.path());
  auto tls = std::make_shared<TlsSettings>();
  std::string error;
  ASSERT_TRUE(TlsSettings::fromPemFiles("", "", stranger.caFile(), *tls, error));
  HttpClientOptions options;
  options.tls = tls;
  auto cfg = std::make_shared<Configuration>(server.origin(), kUserAgent);
  cfg->HTTPClient = std::make_shared<StandardHttpClient>(options);
  ClientCore<TestTag> core(cfg);
  auto r = get<Thing>(core, server.origin() + "/api/thing");
  EXPECT_EQ(r.error.code(), ErrorCode::Tls) << r.error.message();
  EXPECT_FALSE(r.response.has_value());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Served, SilentServerEndsInTheReadTimeOut) {
  server.setSilent(true);
  HttpClientOptions options;
  options.readTimeout = std::chrono::milliseconds(300);
  auto core = client(options);
  auto r = get<Thing>(*core, server.origin() + "/api/thing");
  EXPECT_EQ(r.error.code(), ErrorCode::Timeout) << r.error.message();
  server.setSilent(false);
}

TEST_F(Served, ContextDeadlineEndsTheCall) {
  server.setSilent(true);
  auto core = client();
  Call call;
  call.method = "GET";
  call.url = server.origin() + "/api/thing";
  const Context ctx = Context().withDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  auto r = TestTag::execute<Problem, Thing>(*core, &ctx, call);
  EXPECT_EQ(r.error.code(), ErrorCode::Timeout) << r.error.message();
  server.setSilent(false);
}

TEST(Transport, TruncatedBodyAndRefusedConnection) {
  RawServer truncated("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"na");
  auto cfg = std::make_shared<Configuration>("http://127.0.0.1", kUserAgent);
  ClientCore<TestTag> core(cfg);
  Call call;
  call.method = "GET";
  call.url = "http://127.0.0.1:" + std::to_string(truncated.port()) + "/x";
  auto r = TestTag::execute<Problem, Thing>(core, nullptr, call);
  EXPECT_EQ(r.error.code(), ErrorCode::Transport) << r.error.message();

  call.url = "http://127.0.0.1:1/x";
  r = TestTag::execute<Problem, Thing>(core, nullptr, call);
  EXPECT_EQ(r.error.code(), ErrorCode::Transport);
  EXPECT_FALSE(r.response.has_value());
}

// A client made without a transport gets one of its own, never one shared by
// the process: a transport set up for one client (a download's device
// certificate and peer) must not reach another, and a peer must not make the
// agent hold an answer of any size.
TEST(Transport, ClientsWithoutOneGetTheirOwnBoundedTransport) {
  auto first = makeCore<TestTag>();
  auto second = makeCore<OtherTag>();
  const auto& firstCfg = TestTag::configuration(*first);
  const auto& secondCfg = OtherTag::configuration(*second);
  ASSERT_TRUE(firstCfg->HTTPClient && secondCfg->HTTPClient);
  EXPECT_NE(firstCfg->HTTPClient, secondCfg->HTTPClient);
  const auto secondBefore = secondCfg->HTTPClient;
  HttpClientOptions download;
  download.tls = std::make_shared<TlsSettings>();
  firstCfg->HTTPClient = std::make_shared<StandardHttpClient>(download);
  EXPECT_EQ(secondCfg->HTTPClient, secondBefore);

  const size_t bound = TestTag::rules.defaultMaxBody;
  RawServer flood("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bound + 1) +
                  "\r\n\r\n" + std::string(bound + 1, 'x'));
  Call call;
  call.method = "GET";
  call.url = "http://127.0.0.1:" + std::to_string(flood.port()) + "/x";
  auto r = OtherTag::execute<Problem, std::string>(*second, nullptr, call);
  EXPECT_EQ(r.error.code(), ErrorCode::BodyTooLarge) << r.error.message();
  EXPECT_TRUE(r.value.empty());
}

TEST(Transport, SilentPeerOnPlainHttpTimesOut) {
  RawServer silent("");
  HttpClientOptions options;
  options.readTimeout = std::chrono::milliseconds(200);
  auto cfg = std::make_shared<Configuration>("http://127.0.0.1", kUserAgent);
  cfg->HTTPClient = std::make_shared<StandardHttpClient>(options);
  ClientCore<TestTag> core(cfg);
  Call call;
  call.method = "GET";
  call.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  auto r = TestTag::execute<Problem, Thing>(core, nullptr, call);
  EXPECT_EQ(r.error.code(), ErrorCode::Timeout) << r.error.message();
}

TEST(Transport, UnixSocketWhateverTheHost) {
  TempDir dir;
  EchoStandIn server(dev::StandIn::Security::Http, nullptr);
  const std::string socket = dir.path() + "/svc.sock";
  ASSERT_TRUE(server.startUnix(socket));
  HttpClientOptions options;
  options.unixSocket = socket;
  auto cfg = std::make_shared<Configuration>("http://localhost/api", kUserAgent);
  cfg->HTTPClient = std::make_shared<StandardHttpClient>(options);
  ClientCore<TestTag> core(cfg);
  Call call;
  call.method = "GET";
  call.url = "http://ignored.example/api/thing";
  auto r = TestTag::execute<Problem, Thing>(core, nullptr, call);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value.Name, "one");
}

TEST(Transport, ProxyFromEnvironmentSkipsLoopbackAndNoProxy) {
  ::setenv("HTTPS_PROXY", "http://proxy.example:3128", 1);
  ::setenv("NO_PROXY", "skip.example,.inner.example", 1);
  Url url;
  std::string error;
  ASSERT_TRUE(Url::parse("https://portal.example/v2", url, error));
  EXPECT_EQ(proxyFromEnvironment(url), "http://proxy.example:3128");
  ASSERT_TRUE(Url::parse("https://127.0.0.1:8443/v2", url, error));
  EXPECT_EQ(proxyFromEnvironment(url), "");
  ASSERT_TRUE(Url::parse("https://a.inner.example/v2", url, error));
  EXPECT_EQ(proxyFromEnvironment(url), "");
  ASSERT_TRUE(Url::parse("https://skip.example/v2", url, error));
  EXPECT_EQ(proxyFromEnvironment(url), "");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("NO_PROXY");
  ::setenv("ORVANET_TEST_DIR", "/srv", 1);
  EXPECT_EQ(expandEnvironment("$ORVANET_TEST_DIR/a.sock"), "/srv/a.sock");
  EXPECT_EQ(expandEnvironment("${ORVANET_TEST_DIR}x/%s"), "/srvx/%s");
}
