// Token check of the REST requests: token from the request, claims with
// exact integers, signatures under the identity manager's key (and only
// under the algorithms of that key), scopes, and the key fetched over
// verified HTTPS from the identity-manager stand-in.

#include "../../jwtmanage/jwtmanage_seam.h"
#include "orvanet/jwtmanage/jwtmanage.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <openssl/hmac.h>

#include <filesystem>

#include "agent_fixture.h"
#include "orvanet/api/router.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "../../internal/dependencymanager/dependencymanager_seam.h"
#include "orvanet/idmwrapper/idmwrapper.h"
#include <nlohmann/json.hpp>
#include "platform/idm/agent_token_signer.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"

namespace {

std::mutex replacedMutex;
std::shared_ptr<orvanet::jwtmanage::KeySource> replacedKeys;
std::function<void(const std::string&)> replacedTrace;

// The key source and trace the token check of this program takes; none:
// the product's own.
void replaceTokenCheck(std::shared_ptr<orvanet::jwtmanage::KeySource> keys,
                       std::function<void(const std::string&)> trace) {
  std::lock_guard lock(replacedMutex);
  replacedKeys = std::move(keys);
  replacedTrace = std::move(trace);
}

}  // namespace

extern "C" void orvanet_jwtmanage_replacements_seam(std::shared_ptr<orvanet::jwtmanage::KeySource>* keys,
                                                    std::function<void(const std::string&)>* trace) {
  std::lock_guard lock(replacedMutex);
  *keys = replacedKeys;
  *trace = replacedTrace;
}

namespace {

using namespace orvanet;
using platform::idm::AgentTokenSigner;
using platform::idm::TokenIssuer;

class FixedKey final : public jwtmanage::KeySource {
 public:
  explicit FixedKey(const std::string& pem) {
    errors::Error e;
    key = jwtmanage::VerifyKey::FromPem(pem, e);
  }
  std::shared_ptr<jwtmanage::VerifyKey> Key() override { return key; }
  std::shared_ptr<jwtmanage::VerifyKey> key;
};

models::Request withHeader(const std::string& value) {
  models::Request r;
  r.headers["authorization"] = value;
  return r;
}

TEST(ParseToken, HeaderAndQueryForms) {
  struct Case {
    const char* header;
    const char* query;  // nullptr: none
    const char* error;  // nullptr: success
    const char* token;
  };
  const Case cases[] = {
      {"Bearer abc.DEF-_~+/.x", nullptr, nullptr, "abc.DEF-_~+/.x"},
      {"Bearer\tabc", nullptr, nullptr, "abc"},
      {"Bearer  abc", "q", "Invalid token", ""},    // two spaces; the query is not consulted
      {"Bearer abc=", "q", "Invalid token", ""},    // padding
      {"bearer abc", nullptr, "Invalid token", ""},
      {"Bearer ", nullptr, "Invalid token", ""},
      {"Basic abc", "q", "Invalid token", ""},
      {"", "from.query", nullptr, "from.query"},
      {"", "", "No authorization token provided", ""},
      {"", nullptr, "No authorization token provided", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + "|" + (c.query ? c.query : "-"));
    models::Request r;
    if (*c.header) r.headers["authorization"] = c.header;
    if (c.query) r.query["token"] = c.query;
    std::string token;
    auto e = jwtmanage::ParseTokenFromHTTPRequest(r, token);
    if (c.error) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e.message(), c.error);
    } else {
      ASSERT_FALSE(e) << e.message();
      EXPECT_EQ(token, c.token);
    }
  }
}

std::string tokenOf(const std::string& payload) {
  return TokenIssuer::base64Url(R"({"alg":"ES256"})") + "." + TokenIssuer::base64Url(payload) + ".c2ln";
}

TEST(ParseClaims, ShapesAndExactIntegers) {
  const std::string base = R"("name":"anna","id":"7","nonce":"n")";
  struct Case {
    std::string payload;
    bool ok;
    std::string error;  // exact text when not empty
  };
  const Case cases[] = {
      {"{" + base + R"(,"plchandle":18446744073709551615,"exp":9223372036,"iat":-5,"scope":["a","b"],"remoteauth":"ra"})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":1,"scope":null})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":-9223372036})", true, ""},
      // Every signed 64-bit count of seconds is a point in time.
      {"{" + base + R"(,"plchandle":1,"exp":9223372036854775807,"iat":1})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":9223372037,"iat":1})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":-9223372037,"iat":1})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":99999999999})", true, ""},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":-9223372036854775808})", true, ""},
      {R"({"name":"anna","id":"7","plchandle":1,"exp":2,"iat":1})", false, "Invalid token"},  // no nonce
      {"{" + base + R"(,"exp":2,"iat":1})", false, "Invalid token"},                          // no plchandle
      {"{" + base + R"(,"plchandle":"1","exp":2,"iat":1})", false, "Invalid token"},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":1,"scope":"a"})", false, "Invalid token"},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":1,"scope":["a",3]})", false, "Invalid token"},
      {"{" + base + R"(,"plchandle":1.5,"exp":2,"iat":1})", false, ""},
      {"{" + base + R"(,"plchandle":-1,"exp":2,"iat":1})", false, ""},
      {"{" + base + R"(,"plchandle":1,"exp":1e3,"iat":1})", false, ""},
      {"{" + base + R"(,"plchandle":1,"exp":9223372036854775808,"iat":1})", false, ""},
      {"{" + base + R"(,"plchandle":18446744073709551616,"exp":2,"iat":1})", false, ""},
      // Each claim is read before the next is looked for.
      {"{" + base + R"(,"plchandle":1.5,"iat":1})", false, ""},
      {"{" + base + R"(,"plchandle":1,"exp":1.5})", false, ""},
      {"{" + base + R"(,"plchandle":1,"exp":2,"iat":"1"})", false, "Invalid token"},
      // A payload that is no object is the decoder's error.
      {R"(["not","an","object"])", false, ""},
      {R"("text")", false, ""},
      {R"({"name":)", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    jwtmanage::Jwtclaims claims;
    auto e = jwtmanage::ParseClaims(tokenOf(c.payload), claims);
    EXPECT_EQ(!e, c.ok) << e.message();
    if (!c.error.empty()) {
      EXPECT_EQ(e.message(), c.error);
    }
    if (!c.ok && c.error.empty()) {
      EXPECT_NE(e.message(), "Invalid token");
    }
  }
  jwtmanage::Jwtclaims claims;
  ASSERT_FALSE(jwtmanage::ParseClaims(tokenOf(cases[0].payload), claims));
  EXPECT_EQ(claims.PlcHandle, 18446744073709551615ull);
  EXPECT_EQ(claims.Expired.time_since_epoch(), std::chrono::seconds(9223372036ll));
  EXPECT_EQ(claims.Issued.time_since_epoch(), std::chrono::seconds(-5));
  EXPECT_EQ(claims.Scope, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(claims.RemoteAuth, "ra");

  // The ends of the range: the latest expiry is valid, the earliest is not.
  const std::pair<std::string, bool> expiries[] = {
      {"9223372036854775807", true}, {"-9223372036854775808", false}, {"9223372037", true}, {"-9223372037", false}};
  for (const auto& [exp, valid] : expiries) {
    ASSERT_FALSE(jwtmanage::ParseClaims(tokenOf("{" + base + R"(,"plchandle":1,"iat":1,"exp":)" + exp + "}"), claims))
        << exp;
    EXPECT_EQ(claims.Expired.time_since_epoch().count(), std::stoll(exp)) << exp;
    EXPECT_EQ(claims.ValidExpire(), valid) << exp;
  }

  for (const std::string& token : {std::string("a.b"), std::string("a.b.c.d"), tokenOf("{}") + ".x"}) {
    EXPECT_EQ(jwtmanage::ParseClaims(token, claims).message(), "Invalid token") << token;
  }
  EXPECT_TRUE(jwtmanage::ParseClaims("a.!!!.c", claims));
}

TEST(ValidScopes, DeviceWideAndEmptyLists) {
  struct Case {
    std::vector<std::string> own, accepted;
    bool granted;
  };
  const Case cases[] = {
      {{"kelvane-orvanet.r"}, {"kelvane-orvanet.r", "kelvane-orvanet.rw"}, true},
      {{"kelvane-orvanet.r"}, {"kelvane-orvanet.rw"}, false},
      {{}, {"kelvane-orvanet.r"}, false},
      {{"kelvane-device.all.rwx"}, {}, true},
      {{"kelvane-orvanet.r"}, {}, false},
  };
  for (const auto& c : cases) {
    jwtmanage::Jwtclaims claims;
    claims.Scope = c.own;
    EXPECT_EQ(claims.ValidScopes(c.accepted), c.granted);
  }
}

std::string hmacToken(const std::string& alg, const std::string& key, const std::string& payload) {
  const std::string head = TokenIssuer::base64Url(R"({"alg":")" + alg + R"("})") + "." + TokenIssuer::base64Url(payload);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(head.data()),
       head.size(), mac, &length);
  return head + "." + TokenIssuer::base64Url(std::string(reinterpret_cast<char*>(mac), length));
}

int statusOf(const std::string& token, jwtmanage::KeySource& keys, const std::vector<std::string>& scopes) {
  std::optional<jwtmanage::Jwtclaims> claims;
  auto problem = jwtmanage::seam::RequestAuthorized(withHeader("Bearer " + token), scopes, keys, claims);
  return problem ? static_cast<int>(problem->Status) : 200;
}

TEST(RequestAuthorized, SignatureAlgorithmExpiryAndScope) {
  AgentTokenSigner ec;
  AgentTokenSigner rsa(AgentTokenSigner::KeyType::Rsa2048);
  AgentTokenSigner stranger;
  FixedKey ecKey(ec.publicKeyPem()), rsaKey(rsa.publicKeyPem());
  ASSERT_TRUE(ecKey.key && rsaKey.key);
  const std::vector<std::string> rw{"kelvane-orvanet.rw"};
  const std::string good = ec.mint("anna", rw, 60);
  const std::string payload = R"({"name":"x","id":"1","nonce":"n","plchandle":0,"exp":9000000000,"iat":0,"scope":["kelvane-orvanet.rw"]})";
  std::string tampered = good;
  tampered[tampered.find('.') + 3] ^= 1;
  struct Case {
    const char* what;
    std::string token;
    jwtmanage::KeySource* keys;
    int status;
  };
  const Case cases[] = {
      {"ES256 under the P-256 key", good, &ecKey, 200},
      {"RS256 under the RSA key", rsa.mint("anna", rw, 60), &rsaKey, 200},
      {"wrong scope", ec.mint("anna", {"kelvane-orvanet.r"}, 60), &ecKey, 403},
      {"no scope", ec.mint("anna", {}, 60, {{"scope", nullptr}}), &ecKey, 403},
      {"device-wide scope", ec.mint("anna", {"kelvane-device.all.rwx"}, 60), &ecKey, 200},
      {"expired", ec.mint("anna", rw, -1), &ecKey, 401},
      {"expiry far ahead", ec.mint("anna", rw, 60, {{"exp", 99999999999ll}}), &ecKey, 200},
      {"expiry at the largest count", ec.mint("anna", rw, 60, {{"exp", 9223372036854775807ll}}), &ecKey, 200},
      {"expiry at the smallest count", ec.mint("anna", rw, 60, {{"exp", std::numeric_limits<int64_t>::min()}}), &ecKey,
       401},
      {"issue time far ahead", ec.mint("anna", rw, 60, {{"iat", 99999999999ll}}), &ecKey, 200},
      {"other signer", stranger.mint("anna", rw, 60), &ecKey, 401},
      {"payload changed", tampered, &ecKey, 401},
      {"RSA token under the EC key", rsa.mint("anna", rw, 60), &ecKey, 401},
      {"ES256 header on an RSA signature", rsa.mintRaw(R"({"alg":"ES256"})", payload), &rsaKey, 401},
      {"HMAC keyed with the public key", hmacToken("HS256", ec.publicKeyPem(), payload), &ecKey, 401},
      {"HMAC keyed with the RSA public key", hmacToken("HS256", rsa.publicKeyPem(), payload), &rsaKey, 401},
      {"none", TokenIssuer::base64Url(R"({"alg":"none"})") + "." + TokenIssuer::base64Url(payload) + ".", &ecKey, 401},
      {"no alg", ec.mintRaw(R"({"typ":"JWT"})", payload), &ecKey, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(statusOf(c.token, *c.keys, rw), c.status);
  }
}

TEST(RequestAuthorized, ProblemsAndTheTraceWithoutTheTokenValue) {
  AgentTokenSigner ec;
  FixedKey keys(ec.publicKeyPem());
  models::Request r;
  r.uri = "/remote-agent/api/v1/devices?token=" + ec.mint("anna", {"kelvane-orvanet.r"}, 60) + "&x=1";
  r.query["token"] = ec.mint("anna", {"kelvane-orvanet.r"}, 60);
  std::vector<std::string> traces;
  std::optional<jwtmanage::Jwtclaims> claims;
  auto problem = jwtmanage::seam::RequestAuthorized(r, {"kelvane-orvanet.rw"}, keys, claims,
                                              [&](const std::string& t) { traces.push_back(t); });
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Type, "Forbidden");
  EXPECT_EQ(problem->Status, 403);
  EXPECT_EQ(problem->MainDiagnosisCode, "080E0200");
  EXPECT_EQ(problem->DetailedDiagnosisCode, "0C7A0204");
  EXPECT_EQ(problem->Detail, "Forbidden (403)");
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->Name, "anna");
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], "User anna tried to access resource /remote-agent/api/v1/devices?token=&x=1 without proper permission");

  models::Request none;
  problem = jwtmanage::seam::RequestAuthorized(none, {"kelvane-orvanet.rw"}, keys, claims);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Type, "Unauthorized");
  EXPECT_EQ(problem->Status, 401);
  EXPECT_EQ(problem->Title, "HTTP client error");
  EXPECT_EQ(problem->Detail, "Unauthorized (401)");
  EXPECT_FALSE(claims);
}

class IdmKeySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = agent_test::freshDir();
    server = std::make_unique<platform::idm::IdentityManager>(issuer, dir);
    ASSERT_TRUE(server->start());
    server->setSigningKey(signer.publicKeyPem());
  }
  void TearDown() override {
    server->stop();
    server.reset();
    std::filesystem::remove_all(dir);
  }
  jwtmanage::IdmKeySourceOptions options() {
    jwtmanage::IdmKeySourceOptions o;
    o.baseUrl = "https://127.0.0.1:" + std::to_string(server->port());
    o.caFile = server->caFile();
    o.keep = std::chrono::seconds(300);
    o.now = [this] { return now; };
    return o;
  }
  std::string dir;
  TokenIssuer issuer;
  std::unique_ptr<platform::idm::IdentityManager> server;
  AgentTokenSigner signer;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(IdmKeySourceTest, KeyIsFetchedOnceAndKeptForItsPeriod) {
  auto keys = jwtmanage::NewIdmKeySource(options());
  const std::string token = signer.mint("anna", {"kelvane-orvanet.r"}, 60);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(statusOf(token, *keys, {"kelvane-orvanet.r"}), 200);
  EXPECT_EQ(server->signingKeyFetches(), 1u);

  // A new key at the identity manager counts once the period has passed.
  AgentTokenSigner next;
  server->setSigningKey(next.publicKeyPem());
  const std::string nextToken = next.mint("anna", {"kelvane-orvanet.r"}, 60);
  EXPECT_EQ(statusOf(nextToken, *keys, {"kelvane-orvanet.r"}), 401);
  now += std::chrono::seconds(301);
  EXPECT_EQ(statusOf(nextToken, *keys, {"kelvane-orvanet.r"}), 200);
  EXPECT_EQ(statusOf(token, *keys, {"kelvane-orvanet.r"}), 401);
  EXPECT_EQ(server->signingKeyFetches(), 2u);

  // Past the period with the identity manager gone, the old key is dropped.
  server->stop();
  now += std::chrono::seconds(301);
  EXPECT_EQ(statusOf(nextToken, *keys, {"kelvane-orvanet.r"}), 401);
}

TEST_F(IdmKeySourceTest, UnverifiedServerOrMissingKeyGivesNoKey) {
  auto o = options();
  o.caFile = dir + "/missing-ca.pem";
  EXPECT_EQ(jwtmanage::NewIdmKeySource(o)->Key(), nullptr);

  // The system's trust store does not know the stand-in's own certificate.
  o.caFile.clear();
  EXPECT_EQ(jwtmanage::NewIdmKeySource(o)->Key(), nullptr);

  server->setSigningKey("");
  EXPECT_EQ(jwtmanage::NewIdmKeySource(options())->Key(), nullptr);
  server->setSigningKey("-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n");
  EXPECT_EQ(jwtmanage::NewIdmKeySource(options())->Key(), nullptr);
}

TEST_F(IdmKeySourceTest, WrapperGrantsAndRefuses) {
  std::vector<std::string> traces;
  replaceTokenCheck(std::shared_ptr<jwtmanage::KeySource>(jwtmanage::NewIdmKeySource(options())),
                           [&](const std::string& t) { traces.push_back(t); });
  auto wrapper = idmwrapper::NewIdmWrapper();
  std::optional<errors::Problem> problem;
  auto r = withHeader("Bearer " + signer.mint("bob", {"kelvane-orvanet.r"}, 60));
  r.uri = "/remote-agent/api/v1/settings";
  EXPECT_TRUE(wrapper->RequestAuthorized(r, {"kelvane-orvanet.r"}, problem));
  EXPECT_FALSE(problem);
  EXPECT_FALSE(wrapper->RequestAuthorized(r, {"kelvane-orvanet.rw"}, problem));
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Status, 403);
  EXPECT_EQ(traces.size(), 1u);
  jwtmanage::Jwtclaims claims;
  EXPECT_FALSE(wrapper->GetDetail(r, claims));
  EXPECT_EQ(claims.Name, "bob");
  EXPECT_EQ(claims.Scope, (std::vector<std::string>{"kelvane-orvanet.r"}));
  // A request without token: empty claims and the token's own error.
  EXPECT_EQ(wrapper->GetDetail(models::Request{}, claims).message(), "No authorization token provided");
  EXPECT_TRUE(claims.Name.empty());
  replaceTokenCheck(nullptr, {});
}

}  // namespace

namespace {

// Every route of the table behind the real token check: the scopes of each
// route, and expired or foreign tokens refused with the API's Forbidden.
TEST(RouterWithTokenCheck, EveryRouteAndEveryKindOfToken) {
  AgentTokenSigner signer, stranger;
  auto keys = std::make_shared<FixedKey>(signer.publicKeyPem());
  replaceTokenCheck(keys, [](const std::string&) {});
  auto wrapper = idmwrapper::NewIdmWrapper();
  auto deps = dependencymanager::seam::NewDependencyManager();
  deps->Init(nullptr, nullptr, nullptr, wrapper.get(), nullptr);
  agent_test::RecordingDiagnostics diag;
  api::Router router(*deps, diag, [](const std::string&) {});

  const std::map<std::string, std::string> tokens{
      {"r", signer.mint("u", {"kelvane-orvanet.r"}, 60)},
      {"rw", signer.mint("u", {"kelvane-orvanet.rw"}, 60)},
      {"rx", signer.mint("u", {"kelvane-orvanet.rx"}, 60)},
      {"all", signer.mint("u", {"kelvane-device.all.rwx"}, 60)},
      {"expired", signer.mint("u", {"kelvane-device.all.rwx"}, -5)},
      {"foreign", stranger.mint("u", {"kelvane-device.all.rwx"}, 60)},
  };
  // The accepted scopes of each route; the settings are not open to the
  // read scope alone.
  const std::vector<std::string> r{"r", "rw"}, rw{"rw"}, all{"r", "rw", "rx"}, rwrx{"rw", "rx"};
  const std::map<std::string, std::vector<std::string>> accepted{
      {"GetAllClientCertificates", r}, {"ConfirmClaimingAttempt", rw}, {"GetClaimingAttempt", r},
      {"AddCommand", rw}, {"GetCommand", all}, {"GetCommands", all}, {"UpdateCommand", rwrx},
      {"AddDevice", rw}, {"GetDevice", all}, {"GetDevicePolicies", all}, {"GetDevicePolicy", all},
      {"GetDevices", all}, {"RemoveDevice", rw}, {"SetDevicePolicies", rw}, {"UpdateDevice", rw},
      {"UpdatePolicy", rw}, {"GetRemoteAccessConnectionState", all}, {"UpdateRemoteAccessConnectionState", rw},
      {"GetConnectionState", all}, {"UpdateCategories", rw}, {"GetCategories", all}, {"GetSetupConfig", all},
      {"SetSetupConfig", rw}};
  ASSERT_EQ(router.Routes().size(), 24u);
  for (const auto& route : router.Routes()) {
    if (route.Name == "Index") continue;
    std::string path = route.Pattern;
    for (auto at = path.find('{'); at != std::string::npos; at = path.find('{')) {
      path.replace(at, path.find('}', at) - at + 1, "x");
    }
    for (const auto& [kind, token] : tokens) {
      SCOPED_TRACE(route.Name + " " + kind);
      models::Request r;
      r.method = route.Method;
      r.path = path;
      r.uri = "/remote-agent/api/v1" + path;
      r.headers["authorization"] = "Bearer " + token;
      r.body = "{}";
      const auto answer = router.Serve(r);
      bool granted = kind == "all";
      for (const auto& scope : accepted.at(route.Name)) granted = granted || scope == kind;
      if (kind == "expired" || kind == "foreign") granted = false;
      if (granted) {
        EXPECT_NE(answer.status, 403) << answer.body;
      } else {
        ASSERT_EQ(answer.status, 403);
        EXPECT_EQ(nlohmann::json::parse(answer.body)["detail"], "Forbidden (403)");
      }
    }
  }
  replaceTokenCheck(nullptr, {});
}

}  // namespace
