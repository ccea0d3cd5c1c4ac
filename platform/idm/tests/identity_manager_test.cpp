// The identity-manager stand-in says why it refuses a request, takes no
// body larger than a request of its own can need, and, as a running
// service, keeps no request once answered.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/idm/agent_token_signer.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/temp_folder.h"

namespace {

using platform::idm::IdentityManager;

// Fixture that gives each test its own running manager in a temporary folder, with one user
// (admin/pw) and one service token. Tests talk to it over real TLS on loopback and inspect its
// records through m_idm directly.
class IdmAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing_support::tempPattern("idm_answers_XXXXXX");
    // mkdtemp fills in the XXXXXX in place, so the pattern holds the real folder name afterwards
    // and is copied to m_dir only then. A fatal failure here keeps the test body from running,
    // though TearDown still runs.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_idm = std::make_unique<IdentityManager>(m_issuer, m_dir);
    m_idm->addUser("admin", platform::idm::User{"pw", {"scope.a"}});
    m_idm->setServiceToken("service-token");
    ASSERT_TRUE(m_idm->start());
  }
  void TearDown() override {
    // The manager was given this folder, so it is destroyed before the folder is removed. The
    // error_code overload keeps a failed removal from throwing out of the teardown.
    m_idm.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  // A new client each time: every request on a connection of its own.
  std::unique_ptr<httplib::SSLClient> fresh() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", m_idm->port());
    // The client trusts the manager's own CA file and verifies against it, so a request also fails
    // when the served certificate does not chain to that CA.
    c->set_ca_cert_path(m_idm->caFile().c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(30, 0);
    return c;
  }

  // Declared before m_idm, which is constructed with it: members are destroyed in reverse order,
  // so the issuer outlives the manager.
  platform::idm::TokenIssuer m_issuer;
  std::string m_dir;
  std::unique_ptr<IdentityManager> m_idm;
};

const char* kLogin = "/identity-manager/api/v1.0/auth/token";

TEST_F(IdmAnswers, RefusalsGiveTheirCause) {
  const std::string scopes = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";
  const httplib::Headers service{{"Authorization", "Bearer service-token"}};
  const httplib::Headers made{{"Authorization", "Bearer made-up"}};
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
    // Searched for as a substring, so the wording around it may change without breaking the case.
    const char* cause;  // part of the message
  } cases[] = {
      {"login, no JSON", "POST", kLogin, {}, "name=admin", 400, "\"name\" and \"password\""},
      {"login, no password", "POST", kLogin, {}, R"({"name":"admin"})", 400, "\"name\" and \"password\""},
      {"login, wrong password", "POST", kLogin, {}, R"({"name":"admin","password":"no"})", 401, "not known"},
      {"login, unknown user", "POST", kLogin, {}, R"({"name":"eve","password":"pw"})", 401, "not known"},
      {"logout, made-up token", "DELETE", kLogin, made, "", 401, "not valid"},
      {"broker key, no token", "GET", "/automation/api/v1.0/datalayer/curvemq/publickey", {}, "", 401, "bearer token"},
      {"scopes, no service token", "GET", scopes, made, "", 401, "service token"},
      {"scopes put, no service token", "PUT", scopes, {}, "[]", 401, "service token"},
      {"scopes put, no list", "PUT", scopes, service, R"({"a":1})", 400, "array"},
      {"password check, no dry run", "POST", "/identity-manager/api/v2/auth/token", service,
       R"({"name":"admin","password":"pw"})", 400, "dryrun=true"},
      {"password check, no JSON", "POST", "/identity-manager/api/v2/auth/token?dryrun=true", service, "x", 400,
       "\"name\" and \"password\""},
      {"password check, wrong", "POST", "/identity-manager/api/v2/auth/token?dryrun=true", service,
       R"({"name":"admin","password":"no"})", 401, "not known"},
      {"directory, no service token", "GET", "/identity-manager/api/v1/users", made, "", 401, "service token"},
      {"storage task, no token", "POST", "/storage/api/v1/tasks", made, "{}", 401, "bearer token"},
  };
  for (const Case& c : cases) {
    auto client = fresh();
    httplib::SSLClient& http = *client;
    // Any method other than GET, DELETE and PUT falls through to POST. GET and DELETE send no
    // body, so the body column is unused for them.
    httplib::Result r = c.method == "GET"      ? http.Get(c.path.c_str(), c.headers)
                        : c.method == "DELETE" ? http.Delete(c.path.c_str(), c.headers)
                        : c.method == "PUT"    ? http.Put(c.path.c_str(), c.headers, c.body, "application/json")
                                               : http.Post(c.path.c_str(), c.headers, c.body, "application/json");
    // Tests only that an HTTP answer arrived at all. It must be fatal, because r is dereferenced
    // below.
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.what;
    // With exceptions switched off, a body that is not JSON gives a discarded value. That is not
    // an object, so the next line fails with the case's name and the raw body instead of a parse
    // exception ending the test.
    const nlohmann::json body = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("message") && body["message"].is_string()) << c.what << ": " << r->body;
    EXPECT_NE(body["message"].get<std::string>().find(c.cause), std::string::npos) << c.what << ": " << r->body;
  }
}

// A body beyond the bound is refused (413) whatever the route, and one at
// the bound is still read.
TEST_F(IdmAnswers, BodiesAreBounded) {
  // The opening text below is 31 characters, so atBound comes to kBodyBytes - 9. Eight more spaces
  // and the closing brace then make exactly kBodyBytes. Whitespace before the brace is legal JSON,
  // so the login stays valid. The 40 must stay larger than the opening text, or the unsigned
  // subtraction in the next step wraps around.
  const std::string padding(IdentityManager::kBodyBytes - 40, ' ');
  const std::string atBound = R"({"name":"admin","password":"pw")" + padding;
  const std::string fits = atBound + std::string(IdentityManager::kBodyBytes - atBound.size() - 1, ' ') + "}";
  ASSERT_EQ(fits.size(), IdentityManager::kBodyBytes);
  auto r = fresh()->Post(kLogin, fits, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  for (const char* path : {kLogin, "/storage/api/v1/tasks",
                           "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes"}) {
    // One byte over the bound. No request here carries a token, yet 413 is expected on the storage
    // and scopes routes too, so the size has to be judged before the authorization that would give
    // 401.
    auto big = fresh()->Post(path, fits + " ", "application/json");
    ASSERT_TRUE(big) << path;
    EXPECT_EQ(big->status, 413) << path;
  }
}

// Records of logins, directory requests and storage tasks: the latest up
// to the bound, none at 0 (as the program runs).
TEST_F(IdmAnswers, RecordsKeepTheLatestUpToTheBoundAndNoneAtZero) {
  // Minted directly from the issuer the manager uses. Getting the token through a login would add
  // a login record and upset the counts below.
  const std::string token = m_issuer.mint("admin", {}, 3600);
  const httplib::Headers service{{"Authorization", "Bearer service-token"}};
  const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
  // Zero comes first on the same manager. Nothing may be left from that round, and the bound in
  // the marker tells the rounds apart in any case.
  for (const size_t bound : {size_t{0}, size_t{2}}) {
    m_idm->setRecordBound(bound);
    for (int i = 0; i < 3; ++i) {
      // Marks each request with its round and turn, such as "2-0", "2-1" and "2-2". It travels as
      // an extra JSON member or a query parameter and is found again in the recorded bodies.
      const std::string n = std::to_string(bound) + "-" + std::to_string(i);
      ASSERT_TRUE(fresh()->Post(kLogin, R"({"name":"admin","password":"pw","n":")" + n + "\"}", "application/json"));
      ASSERT_TRUE(fresh()->Get(("/identity-manager/api/v1/users?n=" + n).c_str(), service));
      ASSERT_TRUE(fresh()->Post("/storage/api/v1/tasks", bearer, R"({"n":")" + n + "\"}", "application/json"));
    }
    const auto logins = m_idm->loginBodies();
    const auto tasks = m_idm->storageTasks();
    // Three of each kind were sent, more than either bound, so the count must equal the bound
    // exactly.
    ASSERT_EQ(logins.size(), bound);
    ASSERT_EQ(tasks.size(), bound);
    if (bound == 0) {
      // The storage tasks' requests are directory records too.
      EXPECT_TRUE(m_idm->directoryRequests().empty());
      continue;
    }
    // With bound 2 the record of "2-0" has been dropped: the newest is at the back and the oldest
    // kept one at the front.
    EXPECT_NE(logins.back().find("\"2-2\""), std::string::npos) << logins.back();
    EXPECT_NE(logins.front().find("\"2-1\""), std::string::npos) << logins.front();
    EXPECT_NE(tasks.back().body.find("\"2-2\""), std::string::npos) << tasks.back().body;
    const auto requests = m_idm->directoryRequests();
    ASSERT_EQ(requests.size(), bound);
    // The storage task is the last request of each turn and counts as a directory record, so the
    // newest entry is its POST and not the GET of the user list.
    EXPECT_EQ(requests.back().method, "POST");
  }
}

}  // namespace

namespace {

// Opens a plain TCP connection to the loopback address, with no TLS on it. Returns a descriptor
// the caller must close, or -1 when either the socket or the connect fails.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// An outsider's attack: connections that say nothing, and more logins
// than the stand-in has workers whose body comes a byte at a time. A
// login of the user is answered at once all the same, and each slow one
// is cut at the deadline for a whole request.
TEST_F(IdmAnswers, SilentAndSlowConnectionsHoldUpNoLogin) {
  // The idle limit is set far beyond the length of the test, so a cut seen here comes from the 1.5
  // second limit on a whole request and not from idleness.
  platform::idm::GateLimits limits;
  limits.workers = 4;
  limits.idleMs = 60000;
  limits.requestMs = 1500;
  // The manager is stopped while the limits change and then started again. The port is read only
  // after the restart, since it belongs to the running service.
  m_idm->stop();
  m_idm->setGateLimits(limits);
  ASSERT_TRUE(m_idm->start());
  const int port = m_idm->port();

  std::vector<int> silent;
  // These peers never begin a TLS handshake. There are 16 of them against 4 workers, so a worker
  // tied to each connection would leave none for the login.
  for (int i = 0; i < 16; ++i) silent.push_back(connectTo(port));
  std::atomic<bool> stop{false};
  std::atomic<int> sending{0};
  std::atomic<int> cut{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 14; ++i) {
    slow.emplace_back([&] {
      SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
      const int fd = connectTo(port);
      SSL* ssl = ctx != nullptr && fd >= 0 ? SSL_new(ctx) : nullptr;
      bool sent = false;
      if (ssl != nullptr) {
        SSL_set_fd(ssl, fd);
        // The head promises 500 bytes and brings the first one, the brace. The loop below sends
        // the other 499 at one per 100 ms, so the request would need about 50 seconds to complete,
        // far past its deadline.
        const std::string head = std::string("POST ") + kLogin +
                                 " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{";
        sent = SSL_connect(ssl) == 1 && SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0;
      }
      // Counted only once the handshake is done and the head is written, so the main thread knows
      // the slow request is really under way.
      if (sent) ++sending;
      for (int n = 1; sent && n < 500 && !stop; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A write may still succeed just after the peer has closed, and a later one then fails.
        // The cut can therefore be noticed slightly after the deadline.
        sent = SSL_write(ssl, " ", 1) == 1;
      }
      // Leaving the loop through stop or after the last byte keeps sent true and is not counted. A
      // connection that never got going would count as cut as well, which is why the test first
      // expects 14 in sending.
      if (!sent) ++cut;
      if (ssl != nullptr) SSL_free(ssl);
      if (fd >= 0) ::close(fd);
      if (ctx != nullptr) SSL_CTX_free(ctx);
    });
  }
  // Waits at most about 10 seconds for the slow peers to be in place.
  for (int i = 0; i < 1000 && sending.load() < 14; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sending.load(), 14);

  // The measured time includes connecting and the TLS handshake, because fresh() opens a new
  // connection. Accepting a connection late would show up here just like answering late.
  const auto begin = std::chrono::steady_clock::now();
  auto r = fresh()->Post(kLogin, R"({"name":"admin","password":"pw"})", "application/json");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_LT(seconds, 1.0) << "the login waited for the slow peers";
  EXPECT_EQ(cut.load(), 0) << "the slow peers are cut only at their deadline";

  // Waits at most about 10 seconds, well short of the 50 the slow bodies would take, so reaching
  // 14 means the server ended them.
  for (int i = 0; i < 200 && cut.load() < 14; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(cut.load(), 14) << "each slow login is cut at the deadline for a whole request";
  stop = true;
  for (std::thread& t : slow) t.join();
  for (int fd : silent) {
    if (fd >= 0) ::close(fd);
  }
}


// With a signer, logins are RS256 tokens that a holder of the served
// signing key verifies, with the claims a device's login carries; the
// issuer still judges them and a changed one fails.
TEST(IdmSigner, LoginsVerifyWithTheServedSigningKey) {
  std::string pattern = testing_support::tempPattern("idm_signer_XXXXXX");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Declared before the issuer that is handed its address, so it is destroyed after it.
  const platform::idm::AgentTokenSigner signer(platform::idm::AgentTokenSigner::KeyType::Rsa2048);
  platform::idm::TokenIssuer issuer;
  issuer.useSigner(&signer);
  {
    // The inner block ends the manager's life before its folder is removed below.
    IdentityManager idm(issuer, pattern);
    idm.addUser("admin", platform::idm::User{"pw", {"kelvane-device.all.rwx"}});
    idm.setSigningKey(signer.publicKeyPem());
    ASSERT_TRUE(idm.start());
    httplib::SSLClient client("127.0.0.1", idm.port());
    client.set_ca_cert_path(idm.caFile().c_str());
    client.enable_server_certificate_verification(true);
    // The key is fetched over HTTP and not taken from the signer, so the check covers what a
    // remote verifier would actually receive.
    const auto key = client.Get("/identity-manager/api/v1.0/auth/signing-key");
    ASSERT_TRUE(key);
    ASSERT_EQ(key->status, 200);
    const std::string pem = nlohmann::json::parse(key->body)["pem"].get<std::string>();
    const auto login = client.Post(kLogin, R"({"name":"admin","password":"pw"})", "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 201);
    const std::string token = nlohmann::json::parse(login->body)["access_token"].get<std::string>();
    EXPECT_TRUE(issuer.isValid(token));

    const size_t first = token.find('.');
    const size_t last = token.rfind('.');
    // Equal positions mean no dot or just one; different ones are needed to cut out header, claims
    // and signature.
    ASSERT_NE(first, last);
    // Decodes base64url: maps its two special characters back to + and / and restores the padding.
    // EVP_DecodeBlock counts padding as decoded zero bytes, so the number of '=' is taken off the
    // length. A 256-byte RSA signature arrives as 342 characters, is padded to 344, decodes to 258
    // and is trimmed by 2 to 256. Undecodable text gives an empty string.
    const auto decode = [](std::string text) {
      for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
      while (text.size() % 4 != 0) text += '=';
      std::string out(text.size(), '\0');
      const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      out.resize(n < 0 ? 0 : static_cast<size_t>(n) - (text.size() - text.find_last_not_of('=') - 1));
      return out;
    };
    EXPECT_EQ(nlohmann::json::parse(decode(token.substr(0, first)))["alg"], "RS256");
    const nlohmann::json claims = nlohmann::json::parse(decode(token.substr(first + 1, last - first - 1)));
    for (const char* claim : {"name", "id", "nonce", "plchandle", "exp", "iat", "scope"}) {
      EXPECT_TRUE(claims.contains(claim)) << claim;
    }
    // The BIO reads pem's memory without copying it, so pem must live until the key is parsed. The
    // BIO is freed before the assertion so that a failed parse does not leak it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* publicKey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(publicKey, nullptr);
    // Checks the signature over everything before the last dot, the header and claims still in
    // encoded form. OpenSSL returns 1 only for a match, while 0 and negative values mean mismatch
    // or error, hence the comparisons with 1. For an RSA key the default padding is PKCS#1 v1.5,
    // which RS256 prescribes.
    const auto verifies = [&](const std::string& text) {
      const size_t end = text.rfind('.');
      const std::string signature = decode(text.substr(end + 1));
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, publicKey) == 1 &&
                      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                       reinterpret_cast<const unsigned char*>(text.data()), end) == 1;
      EVP_MD_CTX_free(ctx);
      return ok;
    };
    EXPECT_TRUE(verifies(token));
    std::string changed = token;
    // Changes one character inside the claims to a different one that is still valid base64url.
    // Length and dots stay the same, so the token is well formed and the signature no longer fits
    // its content.
    changed[first + 3] = changed[first + 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(verifies(changed));
    EXPECT_FALSE(issuer.isValid(changed));
    EVP_PKEY_free(publicKey);
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}
