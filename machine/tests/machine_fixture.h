#pragma once
// The simulated machine as a host child process for the whole-machine test:
// its own base directory seeded from machine/activeConfiguration, free ports,
// the segment inside the host, the identity-manager stand-in in the test
// process (token validation socket, REST for the identity client), and a
// client over TCP with CurveZMQ and a token the stand-in minted.

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "dl_json.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/idm_address_hook.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace machine_test {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The cap of a wait for an event of the machine: a passing run meets the
// event long before, a loaded machine (sanitizers, parallel builds) later;
// the cap only ends a run whose event never comes.
inline constexpr int kEventCapMs = 120000;

template <typename Pred>
bool eventually(Pred pred, int timeoutMs, int stepMs = 20) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return pred();
}

// Every field of `want` in `have`, objects compared field by field: what a
// table of answers names of a value.
inline bool jsonContains(const Json& have, const Json& want) {
  if (!want.is_object()) return have == want;
  if (!have.is_object()) return false;
  for (auto it = want.begin(); it != want.end(); ++it) {
    if (!have.contains(it.key()) || !jsonContains(have[it.key()], it.value())) return false;
  }
  return true;
}

// One answer: result, value as JSON (plain values as {"type", "value"},
// FlatBuffers by the node's read type) and a refusal's text.
struct Answer {
  DlResult result{comm::datalayer::DL_FAILED};
  Json value;
  std::string text;
  bool ok() const { return static_cast<int32_t>(result) >= 0; }
};

class Machine {
 public:
  Machine() {
    std::string pattern = testing_support::tempPattern("machine_test_XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
  }
  ~Machine() {
    disconnect();
    // A host still stopping after the wait would write its files (the
    // retain area's) into the folder removed below: it ends first.
    if (m_host.finish(true, 5000) == -1 && m_host.running()) {
      kill(m_host.pid(), SIGKILL);
      m_host.finish(false, 5000);
    }
    if (m_auth) m_auth->stop();
    if (m_idm) m_idm->stop();
    std::error_code failed;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, failed);
  }

  const std::string& dir() const { return m_dir; }
  std::string active() const { return m_dir + "/common/solutions/activeConfiguration"; }
  testing_support::HostChild& host() { return m_host; }
  comm::datalayer::IClient& client() { return *m_client; }
  comm::datalayer::IFlatbufferJson& converter() { return *m_remote->jsonConverter(); }

  // The stand-ins and the seed of the active configuration, once.
  bool prepare() {
    namespace fs = std::filesystem;
    if (m_dir.empty()) return false;
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_COMMON");
    std::error_code failed;
    fs::create_directories(active(), failed);
    fs::copy(std::string(testing_support::buildPath(MACHINE_DIR)) + "/activeConfiguration", active(),
             fs::copy_options::recursive | fs::copy_options::skip_existing, failed);
    if (failed) return false;
    fs::create_directories(m_dir + "/common/plc/machine", failed);
    fs::copy(std::string(testing_support::buildPath(MACHINE_DIR)) + "/plc", m_dir + "/common/plc/machine", fs::copy_options::recursive, failed);
    if (failed) return false;
    // The broker asks the authentication service below SNAP_DATA.
    fs::create_directories(m_dir + "/data/auth-service", failed);
    m_auth = std::make_unique<platform::idm::AuthService>(
        m_dir + "/data/auth-service/token-validation.sock",
        [this](const std::string& token) { return m_issuer.isValid(token); });
    if (!m_auth->start()) return false;
    fs::create_directories(m_dir + "/idm", failed);
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir + "/idm");
    if (!m_idm->start()) return false;
    const std::string serviceToken = m_issuer.mint("controller", {"kelvane-device.all.rwx"}, 3600, Json::object());
    m_idm->setServiceToken(serviceToken);
    fs::create_directories(m_dir + "/data/service-token/controller", failed);
    std::ofstream(m_dir + "/data/service-token/controller/controller.token") << serviceToken;
    setenv("SNAP_NAME", "controller", 1);
    setenv("COMM_IDM_CLIENT_ADDRESS", ("https://127.0.0.1:" + std::to_string(m_idm->port())).c_str(), 1);
    testing_support::setIdmAddressPreload(testing_support::buildPath(IDCLIENT_ADDRESS_HOOK));
    setenv("COMM_IDM_CLIENT_CA_FILE", m_idm->caFile().c_str(), 1);
    m_frontend = testing_support::freeTcpPort();
    m_backend = testing_support::freeTcpPort();
    return m_frontend != 0 && m_backend != 0;
  }

  // The next start without an identity manager: the stand-in goes and the
  // identity client is sent to a port nobody serves, as on a host where
  // none runs. The token check of the broker stays.
  bool leaveOutIdentityManager() {
    if (m_idm) m_idm->stop();
    m_idm.reset();
    const int port = testing_support::freeTcpPort();
    if (port == 0) return false;
    setenv("COMM_IDM_CLIENT_ADDRESS", ("https://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    return true;
  }

  // A framework property of the next start on top of the machine's host
  // configuration (for example the segment's control socket).
  void setProperty(const std::string& name, const std::string& value) { m_properties[name] = value; }
  // One more bundle, started after the machine's own.
  void addBundle(const std::string& root) { m_bundles.push_back(root); }
  // The machine's bundle in the folder named `folder` taken from `root`
  // instead, at its place in the order.
  void replaceBundle(const std::string& folder, const std::string& root) { m_replaced[folder] = root; }

  // The machine's segment description with `change` applied, for the next
  // start.
  bool useSegment(const std::function<void(Json&)>& change) {
    std::ifstream in(std::string(testing_support::buildPath(MACHINE_DIR)) + "/segment.json");
    Json segment = Json::parse(in, nullptr, false);
    if (segment.is_discarded()) return false;
    change(segment);
    const std::string path = m_dir + "/segment.json";
    std::ofstream(path) << segment.dump(2);
    setProperty("machine.segment.file", path);
    return true;
  }

  // The segment's test aids ("fault 0 0x2310", "lost 1", ...) on its
  // control socket, which the next start opens below the base directory.
  void enableSegmentControl() { setProperty("machine.segment.control", segmentSocket()); }
  std::string segment(const std::string& command) {
    const std::string own = m_dir + "/segment-client.sock";
    sockaddr_un to{};
    sockaddr_un me{};
    to.sun_family = me.sun_family = AF_UNIX;
    const std::string target = segmentSocket();
    if (target.size() >= sizeof to.sun_path || own.size() >= sizeof me.sun_path) return "error: path too long";
    std::memcpy(to.sun_path, target.c_str(), target.size());
    std::memcpy(me.sun_path, own.c_str(), own.size());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "error: socket";
    unlink(own.c_str());
    std::string answer = "error: no answer";
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) == 0 &&
        sendto(fd, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(command.size())) {
      pollfd p{fd, POLLIN, 0};
      char buffer[300];
      if (poll(&p, 1, 30000) == 1) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) answer.assign(buffer, static_cast<size_t>(got));
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
      }
    }
    close(fd);
    unlink(own.c_str());
    return answer;
  }

  // Starts the host and waits for "ready"; the time it took in readyMs.
  bool start(double* readyMs = nullptr) {
    const auto begin = Clock::now();
    const std::string config = hostConfig();
    if (config.empty()) return false;
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      m_dir,
                                           "--frontend-port", std::to_string(m_frontend),
                                           "--backend-port",  std::to_string(m_backend)};
    // The lines of an earlier run stay in the child's view: only a "ready"
    // after them counts.
    m_firstLine = m_host.lines().size();
    if (!m_host.start(testing_support::buildPath(HOST_PROGRAM), args)) return false;
    const auto end = Clock::now() + std::chrono::milliseconds(kEventCapMs);
    while (Clock::now() < end) {
      // Waits for output; a child that ended answers at once.
      if (!m_host.readUntil("\x01none", 50)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto& lines = m_host.lines();
      for (size_t i = m_firstLine; i < lines.size(); ++i) {
        if (lines[i] == "ready") {
          if (readyMs != nullptr) *readyMs = msSince(begin);
          return true;
        }
      }
    }
    return false;
  }

  std::string publicKey() const {
    const std::string prefix = "server public key ";
    const auto& lines = m_host.lines();
    for (size_t i = m_firstLine; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return lines[i].substr(prefix.size());
    }
    return {};
  }

  // A client over TCP with CurveZMQ and a token of the stand-in granting
  // those scopes.
  bool connect(const std::vector<std::string>& scopes = {"kelvane-device.all.rwx"}) {
    disconnect();
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 3000;
    // A loaded machine can answer later than the default expiry.
    options.clientOptions.responseMs = 30000;
    m_remote = std::make_unique<comm::datalayer::DatalayerSystem>(m_dir + "/client", options);
    m_remote->start(false);
    if (static_cast<int32_t>(m_remote->setRemotePublicKey(publicKey())) < 0) return false;
    const std::string token = m_issuer.mint("operator", scopes, 3600, Json::object());
    if (static_cast<int32_t>(m_remote->setRemoteToken(token)) < 0) return false;
    m_client.reset(m_remote->factory()->createClient("tcp://127.0.0.1:" + std::to_string(m_frontend)));
    return m_client != nullptr && eventually([&] { return m_client->isConnected(); }, kEventCapMs);
  }

  void disconnect() {
    m_client.reset();
    if (m_remote) m_remote->stop(false);
    m_remote.reset();
  }

  // SIGTERM; the exit status and the time the host took to end.
  int stop(double* stopMs = nullptr) {
    disconnect();
    const auto begin = Clock::now();
    const int status = m_host.finish(true, 15000);
    if (stopMs != nullptr) *stopMs = msSince(begin);
    return status;
  }

  // ---- requests with JSON values ----

  Answer read(const std::string& address, const std::string& request = "") {
    Answer a;
    Variant value;
    if (!request.empty()) {
      std::string error;
      if (!machine::parseValue(*m_client, *m_remote->jsonConverter(), address, "readType", request, value, error)) {
        a.text = "request: " + error;
        return a;
      }
    }
    a.result = m_client->readSync(address, &value, "");
    fill(a, address, value);
    return a;
  }
  Answer write(const std::string& address, const std::string& json) { return send(address, json, false); }
  // `typeAt` names the value's type where the node names none.
  Answer create(const std::string& address, const std::string& json, const std::string& typeAt = {}) {
    return send(address, json, true, typeAt);
  }

  std::string text(const std::string& address) {
    const Answer a = read(address);
    return a.ok() && a.value.contains("value") && a.value["value"].is_string() ? a.value["value"].get<std::string>()
                                                                              : std::string();
  }
  std::vector<std::string> browse(const std::string& address) {
    Variant value;
    std::vector<std::string> names;
    if (static_cast<int32_t>(m_client->browseSync(address, &value, "")) < 0 || value.getType() != VariantType::ARRAY_STRING) {
      return names;
    }
    const char* const* table = value.getStringTable();
    for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) names.emplace_back(table[i]);
    return names;
  }

  // Everything the host wrote, for failure messages.
  std::string output() {
    // What the reader has taken from the pipes so far joins the view.
    m_host.readUntil("\x01none", 50);
    std::string all;
    for (const std::string& l : m_host.lines()) all += l + "\n";
    const std::string& errors = m_host.errors();
    // The last part of standard error is what explains a failure.
    return all + (errors.size() > 20000 ? errors.substr(errors.size() - 20000) : errors);
  }

 private:
  Answer send(const std::string& address, const std::string& json, bool create, const std::string& typeAt = {}) {
    Answer a;
    Variant value;
    std::string error;
    if (!machine::parseValue(*m_client, *m_remote->jsonConverter(), address, create ? "createType" : "writeType", json,
                             value, error, typeAt)) {
      a.text = "value: " + error;
      return a;
    }
    a.result = create ? m_client->createSync(address, &value, "") : m_client->writeSync(address, &value, "");
    fill(a, address, value);
    return a;
  }

  void fill(Answer& a, const std::string& address, const Variant& value) {
    comm::datalayer::IFlatbufferJson& converter = *m_remote->jsonConverter();
    std::string text;
    if (static_cast<int32_t>(a.result) < 0) {
      Variant type;
      converter.getType(comm::datalayer::IFlatbufferJson::SCHEMA_DIAGNOSIS, &type);
      if (value.getType() == VariantType::FLATBUFFERS && static_cast<int32_t>(converter.generateJson(value, type, text, -1)) >= 0) {
        a.text = text;
      }
      a.text = std::string(a.result.toString()) + " " + a.text;
      return;
    }
    if (value.getType() == VariantType::UNKNOWN) return;
    text = machine::answerText(*m_client, converter, address, "readType", value);
    a.value = Json::parse(text, nullptr, false);
  }

  std::string segmentSocket() const { return m_dir + "/segment.sock"; }

  // The machine's host configuration, or a copy below the base directory
  // with the properties of this test.
  std::string hostConfig() {
    if (m_properties.empty() && m_bundles.empty() && m_replaced.empty())
      return testing_support::buildPath(MACHINE_HOST_CONFIG);
    std::ifstream in(testing_support::buildPath(MACHINE_HOST_CONFIG));
    Json config = Json::parse(in, nullptr, false);
    if (config.is_discarded()) return {};
    for (const auto& [name, value] : m_properties) config["properties"][name] = value;
    for (auto& bundle : config["bundles"]) {
      const std::string root = bundle.get<std::string>();
      const auto at = m_replaced.find(root.substr(root.find_last_of('/') + 1));
      if (at != m_replaced.end()) bundle = at->second;
    }
    for (const std::string& root : m_bundles) config["bundles"].push_back(root);
    const std::string path = m_dir + "/host.json";
    std::ofstream(path) << config.dump(2);
    return path;
  }

  std::string m_dir;
  std::map<std::string, std::string> m_properties;
  std::vector<std::string> m_bundles;
  std::map<std::string, std::string> m_replaced;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::AuthService> m_auth;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
  size_t m_firstLine = 0;
  int m_frontend = 0;
  int m_backend = 0;
  testing_support::HostChild m_host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_remote;
  std::unique_ptr<comm::datalayer::IClient> m_client;
};

}  // namespace machine_test
