// The REST session against the stand-in identity manager, a plain HTTP
// server and an HTTP server on a UNIX socket: addresses, default headers,
// the service token's cache, statuses, trust and bounds.

#include "rest_session.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <thread>

#include "idm_fixture.h"

namespace comm::idm::client {

// What the session parsed from its address.
struct RestSessionProbe {
  // The probe keeps a reference and copies nothing, so it is made afresh within one expression and
  // must not outlive the session.
  const RestSession& s;
  const std::string& address() const { return s.m_address; }
  RestProtocol protocol() const { return s.m_protocol; }
  const std::string& host() const { return s.m_host; }
  const std::string& socketName() const { return s.m_socketName; }
  int32_t port() const { return s.m_port; }
};

namespace {

using test::IdmTest;

// host and port count only when status is REST_OK, and port not for a UNIX socket; elsewhere the
// rows just fill the fields.
struct AddressCase {
  std::string address;
  RestStatus status;
  RestProtocol protocol;
  std::string host;
  int32_t port;
};

// The case as CTest names it: without it the name shows the object's bytes,
// cut short, and two cases can get the same name.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << '"' << c.address << '"'; }

class AddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTable, ParsesOrRefuses) {
  const AddressCase& c = GetParam();
  RestSession session(c.address);
  EXPECT_EQ(session.status(), c.status);
  EXPECT_EQ(RestSessionProbe{session}.protocol(), c.protocol);
  EXPECT_EQ(RestSessionProbe{session}.address(), c.address);
  if (c.status == REST_OK) {
    EXPECT_EQ(RestSessionProbe{session}.host(), c.host);
    if (c.protocol != RestProtocol::UNIX_SOCKET) {
      EXPECT_EQ(RestSessionProbe{session}.port(), c.port);
    }
  } else {
    // A failed session answers with its status and sends nothing.
    std::string body = "kept";
    // -7 is no HTTP status and "kept" no answer, so a write to either output would show.
    int httpStatus = -7;
    // A refused session returns the status of its creation, not REST_E_NO_RESPONSE, so the caller
    // learns the real cause from the call itself.
    EXPECT_EQ(session.executeRestCmdSync(GET, "/", {}, "", body, httpStatus), c.status);
    EXPECT_EQ(session.restGetSync("/", body), c.status);
    EXPECT_EQ(body, "kept");
    EXPECT_EQ(httpStatus, -7);
  }
}

// Without a port the scheme decides: 80 for http, 443 for https. A port must be a whole number
// from 1 to 65535, so "80a", 0, -1, 65536 and a colon with nothing after it are refused rather
// than replaced by the default. The path ending in ".sock" is taken as a UNIX socket, and its last
// part, "idm.sock", becomes the host; the same path without the ending is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTable,
    ::testing::Values(AddressCase{"http://127.0.0.1:8080", REST_OK, RestProtocol::HTTP, "127.0.0.1", 8080},
                      AddressCase{"http://127.0.0.1", REST_OK, RestProtocol::HTTP, "127.0.0.1", 80},
                      AddressCase{"https://127.0.0.1", REST_OK, RestProtocol::HTTPS, "127.0.0.1", 443},
                      AddressCase{"https://localhost:8443", REST_OK, RestProtocol::HTTPS, "localhost", 8443},
                      AddressCase{"/run/web/idm.sock", REST_OK, RestProtocol::UNIX_SOCKET, "idm.sock", 0},
                      AddressCase{"/run/web/idm", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"ftp://127.0.0.1", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"http://127.0.0.1:80a", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"http://127.0.0.1:", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"https://127.0.0.1:65536", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"https://127.0.0.1:0", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      AddressCase{"https://127.0.0.1:-1", REST_E_INVALID_ADDRESS, RestProtocol::none, "", 0},
                      // The rest after the scheme is the host as it stands; such a
                      // session finds no server.
                      AddressCase{"http://", REST_OK, RestProtocol::HTTP, "", 80},
                      AddressCase{"http://127.0.0.1/idm", REST_OK, RestProtocol::HTTP, "127.0.0.1/idm", 80}));

TEST(RestSessionConsole, HttpsDefaultsAndTexts) {
  testing::internal::CaptureStdout();
  {
    // The inner block ends the session while the console is still captured, so that the
    // destructor's line is part of the text.
    RestSession session("https://127.0.0.1");
    EXPECT_EQ(RestSessionProbe{session}.port(), 443);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  // The line breaks stand where the console has always put them: before
  // the creation line, after the client line, around the outcome.
  EXPECT_EQ(out,
            "\ncomm::idm::client: create rest session 'https://127.0.0.1'"
            "comm::idm::client: https client created, host = '127.0.0.1', port = 443\n"
            "\ncomm::idm::client: create rest session succeeded\n"
            "\ncomm::idm::client: rest session deleted\n");
  testing::internal::CaptureStdout();
  { RestSession session("ftp://x"); }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\ncomm::idm::client: create rest session 'ftp://x'"
            "\ncomm::idm::client: create rest session failed: REST_E_INVALID_ADDRESS'"
            "\ncomm::idm::client: rest session deleted\n");
}

// A plain httplib server in this process that records the last request.
class RecordingServer {
 public:
  // Binds in the caller's thread, so the port is known before the listening thread starts, and
  // returns true only once the server is running.
  bool startTcp() {
    m_server.Get("/.*", [this](const httplib::Request& request, httplib::Response& response) { record(request, response); });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    return waitRunning();
  }
  bool startUnix(const std::string& path) {
    m_server.Get("/.*", [this](const httplib::Request& request, httplib::Response& response) { record(request, response); });
    // With AF_UNIX httplib takes the host argument as the path of the socket; the port number has
    // no part in the address.
    m_server.set_address_family(AF_UNIX);
    if (!m_server.bind_to_port(path, 80)) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    return waitRunning();
  }
  ~RecordingServer() {
    // stop() makes listen_after_bind() return, so that the join can end. The thread uses m_server
    // and must be finished before the members are destroyed; joinable() covers a start that failed
    // before there was a thread.
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  int port() const { return m_port; }
  httplib::Headers headers() {
    // The handler writes m_headers in a thread of the server, so the copy is taken under the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_headers;
  }

 private:
  void record(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_headers = request.headers;
    // A 500 with a well-formed body lets the tests tell two kinds of call apart: one that passes
    // status and body on, and one that treats the status as a failure.
    response.status = 500;
    response.set_content("[\"broken\"]", "application/json");
  }
  bool waitRunning() {
    // Waits at most 500 times 2 ms, about one second, so a server that does not come up fails the
    // test and does not hang it.
    for (int i = 0; i < 500 && !m_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return m_server.is_running();
  }
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::mutex m_lock;
  httplib::Headers m_headers;
};

std::string header(const httplib::Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "<none>" : found->second;
}

TEST(RestSessionHeaders, PlainHttpAndUnixSocket) {
  // Declared before the servers, so it is destroyed after them and the directory outlives the
  // server whose socket lies in it.
  test::TempDir dir;
  RecordingServer tcp;
  ASSERT_TRUE(tcp.startTcp());
  RestSession http("http://127.0.0.1:" + std::to_string(tcp.port()));
  std::string body;
  int httpStatus = 0;
  // executeRestCmdSync reports REST_OK although the server answered 500: the exchange itself
  // worked, and judging the status is left to the caller. restGetSync turns the same answer into
  // an error.
  EXPECT_EQ(http.executeRestCmdSync(GET, "/x", http.getHeaderDefault(), "", body, httpStatus), REST_OK);
  EXPECT_EQ(httpStatus, 500);
  EXPECT_EQ(body, "[\"broken\"]");
  EXPECT_EQ(http.restGetSync("/x", body), REST_E_UNEXPECTED_STATUS);
  httplib::Headers seen = tcp.headers();
  // Origin and Host name the host without the port, though the session was built with one.
  EXPECT_EQ(header(seen, "Origin"), "http://127.0.0.1");
  EXPECT_EQ(header(seen, "Host"), "127.0.0.1");
  EXPECT_EQ(header(seen, "Accept"), "application/json");
  EXPECT_EQ(header(seen, "Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(header(seen, "Accept-Language"), "en-US;q=0.9");
  // Neither plain HTTP nor the UNIX socket carries the service token; the HTTPS sessions further
  // down do.
  EXPECT_EQ(header(seen, "Authorization"), "<none>");

  const std::string socketPath = dir.path() + "/web.sock";
  RecordingServer local;
  ASSERT_TRUE(local.startUnix(socketPath));
  RestSession unixSession(socketPath);
  ASSERT_EQ(RestSessionProbe{unixSession}.protocol(), RestProtocol::UNIX_SOCKET);
  EXPECT_EQ(RestSessionProbe{unixSession}.socketName(), "web.sock");
  EXPECT_EQ(unixSession.restGetSync("/y", body), REST_E_UNEXPECTED_STATUS);
  seen = local.headers();
  EXPECT_EQ(header(seen, "Origin"), socketPath);
  EXPECT_EQ(header(seen, "Host"), "web.sock");
  EXPECT_EQ(header(seen, "Authorization"), "<none>");
}

TEST(RestSessionTransport, NothingListeningIsNoResponse) {
  // A port that was free a moment ago: bound, then closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The port is left at zero, so bind() lets the system choose a free one and getsockname() reads
  // it back.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
  const int port = ntohs(local.sin_port);
  ::close(fd);
  // The shorter wait is a setting of the whole program. It is put back right after the session is
  // built, since a test without a fixture has no TearDown to do it.
  test::setWaitMs(500);
  RestSession session("http://127.0.0.1:" + std::to_string(port));
  test::setWaitMs(3000);
  std::string body = "kept";
  int httpStatus = 3;
  EXPECT_EQ(session.executeRestCmdSync(GET, "/", session.getHeaderDefault(), "", body, httpStatus), REST_E_NO_RESPONSE);
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(httpStatus, 3);
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // 15 is zlib's largest window, and adding 16 asks for a gzip header and trailer instead of
  // zlib's own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case for the input, so a single deflate() with Z_FINISH can
  // complete the stream; the string is then cut to the bytes written.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(RestSessionEncoding, GzipAnswersAreDecodedUnderTheBound) {
  httplib::Server server;
  const std::string small = R"([{"name":"alice","id":"u-a"}])";
  // 8 MiB of one repeated character shrink to less than 64 KiB, as checked below. The limit
  // therefore has to apply to the decoded text: counting the bytes received would let this answer
  // through.
  const std::string bomb = gzip(std::string(8u * 1024u * 1024u, '['));
  server.Get("/small", [&](const httplib::Request&, httplib::Response& response) {
    // A type the server would not compress itself: the encoding is ours.
    response.set_header("Content-Encoding", "gzip");
    response.set_content(gzip(small), "application/octet-stream");
  });
  server.Get("/bomb", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(bomb, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  RestSession session("http://127.0.0.1:" + std::to_string(port));
  std::string body;
  // While the thread runs the checks are EXPECT, not ASSERT: an early return would skip stop() and
  // join(), and destroying a thread that is still joinable ends the program.
  EXPECT_EQ(session.restGetSync("/small", body), REST_OK);
  EXPECT_EQ(body, small);
  body = "kept";
  EXPECT_LT(bomb.size(), 64u * 1024u);
  EXPECT_EQ(session.restGetSync("/bomb", body), REST_E_NO_RESPONSE);
  EXPECT_EQ(body, "kept");
  server.stop();
  thread.join();
}

using RestSessionIdm = IdmTest;

// Compares the path without its query, so a request to a target ending in "?dryrun=true" is found
// under the bare path.
std::vector<platform::idm::RecordedRequest> requestsTo(platform::idm::IdentityManager& idm, const std::string& path) {
  std::vector<platform::idm::RecordedRequest> out;
  for (auto& request : idm.directoryRequests()) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

std::string header(const std::multimap<std::string, std::string>& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "<none>" : found->second;
}

TEST_F(RestSessionIdm, HttpsCarriesDefaultHeadersAndServiceToken) {
  RestSession session(address());
  std::string body;
  ASSERT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_OK);
  EXPECT_EQ(body, "[]");
  const auto requests = requestsTo(*m_idm, "/identity-manager/api/v1/users");
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(header(headers, "Authorization"), std::string("Bearer ") + kServiceToken);
  EXPECT_EQ(header(headers, "Origin"), "http://127.0.0.1");
  EXPECT_EQ(header(headers, "Host"), "127.0.0.1");
  EXPECT_EQ(header(headers, "Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(header(headers, "Accept-Language"), "en-US;q=0.9");
  EXPECT_EQ(header(headers, "Accept"), "application/json");
}

TEST_F(RestSessionIdm, UnauthorizedDropsTokenAndTheFileIsReadAgain) {
  writeToken("stale-token");
  RestSession session(address());
  std::string body;
  // The 401 makes the session forget the token it read. It does not try again by itself: the three
  // calls of this test give exactly three recorded requests.
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_UNAUTHORIZED);
  writeToken(kServiceToken);
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_OK);
  // Cached now: a changed file is not read while the token works.
  writeToken("another-token");
  // If the file were read for each request, "another-token" would go out here and be refused.
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/groups", body), REST_OK);
  const auto requests = m_idm->directoryRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(header(requests[0].headers, "Authorization"), "Bearer stale-token");
  EXPECT_EQ(header(requests[1].headers, "Authorization"), std::string("Bearer ") + kServiceToken);
  EXPECT_EQ(header(requests[2].headers, "Authorization"), std::string("Bearer ") + kServiceToken);
}

TEST_F(RestSessionIdm, MissingTokenFileSendsEmptyBearer) {
  // Without the file the request is still sent, with an empty token, and the refusal comes from
  // the server. The empty value does not stick: once the file exists, the next call uses it.
  std::filesystem::remove(m_dir.path() + "/snap/service-token/plc/plc.token");
  RestSession session(address());
  std::string body;
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_UNAUTHORIZED);
  writeToken(kServiceToken);
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_OK);
  const auto requests = m_idm->directoryRequests();
  ASSERT_EQ(requests.size(), 2u);
  // "Bearer " with nothing after it; the server trims the blank.
  EXPECT_EQ(header(requests[0].headers, "Authorization"), "Bearer");
}

TEST_F(RestSessionIdm, ForbiddenKeepsToken) {
  RestSession session(address());
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/users", 403);
  std::string body;
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_FORBIDDEN);
  // A 403 says that the token lacks a right, not that it has expired, so it stays cached. Had it
  // been dropped, the last call would read "another-token" and end in REST_E_UNAUTHORIZED instead
  // of REST_OK.
  writeToken("another-token");
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/users", 0);
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_OK);
}

TEST_F(RestSessionIdm, RecordsOfTheStandInKeepOnlyTheLatestRequests) {
  // Every peer may log in or ask the directory: the stand-in keeps the
  // latest records only.
  m_idm->setRecordBound(3);
  RestSession session(address());
  std::string body;
  int httpStatus = 0;
  // Six requests of each kind go out in turn, numbered 0 to 5. With a bound of 3 the numbers 3, 4
  // and 5 must remain, oldest first. Both lists end with three records, so the bound counts per
  // list and not for the two together.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users?n=" + std::to_string(i), body), REST_OK);
    EXPECT_EQ(session.executeRestCmdSync(POST, "/identity-manager/api/v1.0/auth/token", session.getHeaderDefault(),
                                         "{\"n\":" + std::to_string(i) + "}", body, httpStatus),
              REST_OK);
  }
  const auto requests = m_idm->directoryRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests.front().target, "/identity-manager/api/v1/users?n=3");
  EXPECT_EQ(requests.back().target, "/identity-manager/api/v1/users?n=5");
  const auto logins = m_idm->loginBodies();
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins.front(), "{\"n\":3}");
  EXPECT_EQ(logins.back(), "{\"n\":5}");
}

TEST_F(RestSessionIdm, StatusesReachTheCaller) {
  RestSession session(address());
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/users", 500, "{\"message\":\"down\"}");
  std::string body;
  int httpStatus = 0;
  EXPECT_EQ(session.executeRestCmdSync(GET, "/identity-manager/api/v1/users", session.getHeaderDefault(), "", body,
                                       httpStatus),
            REST_OK);
  EXPECT_EQ(httpStatus, 500);
  EXPECT_EQ(body, "{\"message\":\"down\"}");
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_UNEXPECTED_STATUS);
  EXPECT_EQ(session.restDeleteSync("/identity-manager/api/v1/users", 204), REST_E_UNEXPECTED_STATUS);
  EXPECT_EQ(session.executeRestCmdSync(static_cast<RestMethod>(7), "/identity-manager/api/v1/users", {}, "", body,
                                       httpStatus),
            REST_E_INVALID_METHOD);
  // GET, GET, DELETE: the invalid method sent nothing.
  EXPECT_EQ(m_idm->directoryRequests().size(), 2u);
}

TEST_F(RestSessionIdm, PostIsCompactWithNameFirstAndItsLength) {
  m_idm->addUser("op\"er", {"pässword", {}});
  RestSession session(address());
  std::string body;
  // The password is listed first here, yet "name" leads in the body, because the json type sorts
  // its keys.
  const json login = {{"password", "pässword"}, {"name", "op\"er"}};
  EXPECT_EQ(session.restPostSync("/identity-manager/api/v2/auth/token?dryrun=true", login, body, 204), REST_OK);
  // The same login is sent again; only the expected status, the last argument, differs, and that
  // alone turns the result into an error.
  EXPECT_EQ(session.restPostSync("/identity-manager/api/v2/auth/token?dryrun=true", login, body, 200),
            REST_E_UNEXPECTED_STATUS);
  const auto requests = requestsTo(*m_idm, "/identity-manager/api/v2/auth/token");
  ASSERT_EQ(requests.size(), 2u);
  const std::string expected = "{\"name\":\"op\\\"er\",\"password\":\"pässword\"}";
  EXPECT_EQ(requests[0].body, expected);
  // Content-Length counts bytes: with the "ä" taking two, the body has 40 bytes for 39 characters.
  EXPECT_EQ(header(requests[0].headers, "Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(header(requests[0].headers, "Content-Type"), "application/json");
  EXPECT_EQ(requests[0].target, "/identity-manager/api/v2/auth/token?dryrun=true");
}

// A body goes out as JSON; a content type the caller built in already goes
// out once, as given, never as a second field beside the session's own.
TEST_F(RestSessionIdm, ACallersContentTypeGoesOutOnceAsGiven) {
  m_idm->addUser("oper", {"pw", {}});
  RestSession session(address());
  const std::string login = R"({"name":"oper","password":"pw"})";
  const std::string path = "/identity-manager/api/v2/auth/token?dryrun=true";
  std::string body;
  int httpStatus = 0;
  // The caller's fields start as a copy of the defaults, which hold no content type; the session
  // adds its own only when the field is missing.
  Headers own = session.getHeaderDefault();
  own.emplace("Content-Type", "application/json; charset=utf-8");
  EXPECT_EQ(session.executeRestCmdSync(POST, path, own, login, body, httpStatus), REST_OK);
  EXPECT_EQ(httpStatus, 204);
  EXPECT_EQ(session.executeRestCmdSync(POST, path, session.getHeaderDefault(), login, body, httpStatus), REST_OK);
  const auto requests = requestsTo(*m_idm, "/identity-manager/api/v2/auth/token");
  ASSERT_EQ(requests.size(), 2u);
  // The count is checked as well, since a lookup by name would not show a second field beside the
  // first.
  EXPECT_EQ(requests[0].headers.count("Content-Type"), 1u);
  EXPECT_EQ(header(requests[0].headers, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(requests[1].headers.count("Content-Type"), 1u);
  EXPECT_EQ(header(requests[1].headers, "Content-Type"), "application/json");
  EXPECT_EQ(requests[1].body, login);
}

TEST_F(RestSessionIdm, ATextThatIsNoUtf8GoesOutWithReplacementCharacters) {
  RestSession session(address());
  std::string body;
  // The byte FF cannot occur in UTF-8, and nlohmann::json throws by default when it writes out
  // such a string.
  const json login = {{"name", std::string("op\xff")}, {"password", "x"}};
  // Sent and answered, not thrown out of the operation.
  const RestStatus status = session.restPostSync("/identity-manager/api/v2/auth/token?dryrun=true", login, body, 204);
  EXPECT_NE(status, REST_E_NO_RESPONSE);
  const auto requests = requestsTo(*m_idm, "/identity-manager/api/v2/auth/token");
  ASSERT_EQ(requests.size(), 1u);
  const std::string expected = "{\"name\":\"op\xEF\xBF\xBD\",\"password\":\"x\"}";
  EXPECT_EQ(requests[0].body, expected);
  // The replacement character takes three bytes where one stood before, so the length must be
  // taken from the text as sent.
  EXPECT_EQ(header(requests[0].headers, "Content-Length"), std::to_string(expected.size()));
}

TEST_F(RestSessionIdm, CertificateOfAnotherAuthorityIsRefused) {
  const std::string otherCa = m_dir.path() + "/other-ca.pem";
  ASSERT_TRUE(platform::idm::IdentityManager::makeCertificate(otherCa, m_dir.path() + "/other-key.pem"));
  setenv("COMM_IDM_CLIENT_CA_FILE", otherCa.c_str(), 1);
  RestSession session(address());
  std::string body = "kept";
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_NO_RESPONSE);
  EXPECT_EQ(body, "kept");
  // A missing CA file fails closed as well.
  setenv("COMM_IDM_CLIENT_CA_FILE", (m_dir.path() + "/absent.pem").c_str(), 1);
  // A CA file that cannot be read must not lead to a connection without a check, so this session
  // gets no answer, just like the one before.
  RestSession absent(address());
  EXPECT_EQ(absent.restGetSync("/identity-manager/api/v1/users", body), REST_E_NO_RESPONSE);
  EXPECT_TRUE(m_idm->directoryRequests().empty());
}

TEST_F(RestSessionIdm, AnswerAboveTheBoundIsNoResponse) {
  test::setMaxBodyBytes(1024);
  RestSession session(address());
  // 4002 bytes exceed the bound of 1024, and the 1002 bytes further down stay under it. Both
  // bodies are valid JSON, so the size alone decides.
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/users", 200, "[" + std::string(4000, ' ') + "]");
  std::string body = "kept";
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_E_NO_RESPONSE);
  EXPECT_EQ(body, "kept");
  m_idm->setRouteAnswer("GET /identity-manager/api/v1/users", 200, "[" + std::string(1000, ' ') + "]");
  EXPECT_EQ(session.restGetSync("/identity-manager/api/v1/users", body), REST_OK);
  EXPECT_EQ(body.size(), 1002u);
}

}  // namespace
}  // namespace comm::idm::client
