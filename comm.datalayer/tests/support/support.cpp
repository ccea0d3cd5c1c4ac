#include <arpa/inet.h>
#include "support/broker_access.h"
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "support/broker_env.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/provider_access.h"
#include "support/raw_provider.h"
#include "support/server_curvemq_access.h"
#include "support/system_test_access.h"
#include "support/token_verifier_access.h"
#include "support/wait.h"
#include "testing/free_port.h"

// libzmq (with libsodium for CurveZMQ and libpgm), OpenSSL and the HTTP
// library are not built with ThreadSanitizer: their hand-over of frames and
// messages between threads looks like races to it. Only reports that arise
// inside them are silenced. Linked into the tests only, never into a
// shipped program.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n"
         "race:crypto_secretbox_open_detached\n"
         "called_from_lib:libpgm-5.3.so.0\n"
         "race:libpgm-5.3.so.0\n"
         "called_from_lib:libcrypto.so.3\n"
         "called_from_lib:libssl.so.3\n";
}

namespace comm::datalayer::test {

bool eventually(const std::function<bool()>& condition, long timeoutMs, long pollMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return condition();
}

std::string uniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

uint32_t freeTcpPort() { return static_cast<uint32_t>(testing_support::freeTcpPort()); }

TempDir::TempDir(const std::string& prefix) {
  std::error_code error;
  std::string base = std::filesystem::temp_directory_path(error).string();
  if (error || base.empty()) base = "/tmp";
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  const char* made = mkdtemp(pattern.data());
  if (made == nullptr) return;
  char real[PATH_MAX];
  m_path = realpath(made, real) != nullptr ? real : made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

RawDealer::RawDealer(void* context, const std::string& endpoint, const std::string& identity, int receiveQueue)
    : RawDealer(context, endpoint, DealerOptions{identity, receiveQueue, {}}) {}

RawDealer::RawDealer(void* context, const std::string& endpoint, const DealerOptions& options) {
  m_socket = zmq_socket(context, ZMQ_DEALER);
  const int linger = 0;
  zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
  if (options.receiveQueue > 0) {
    zmq_setsockopt(m_socket, ZMQ_RCVHWM, &options.receiveQueue, sizeof options.receiveQueue);
  }
  if (!options.identity.empty()) {
    zmq_setsockopt(m_socket, ZMQ_ROUTING_ID, options.identity.data(), options.identity.size());
  }
  if (!options.curveServerKey.empty()) {
    char publicKey[41];
    char secretKey[41];
    zmq_curve_keypair(publicKey, secretKey);
    zmq_setsockopt(m_socket, ZMQ_CURVE_SERVERKEY, options.curveServerKey.c_str(), 40);
    zmq_setsockopt(m_socket, ZMQ_CURVE_PUBLICKEY, publicKey, 40);
    zmq_setsockopt(m_socket, ZMQ_CURVE_SECRETKEY, secretKey, 40);
  }
  zmq_connect(m_socket, endpoint.c_str());
}

RawDealer::~RawDealer() { zmq_close(m_socket); }

void RawDealer::send(ZmqMessage& message) { message.send(m_socket, uint64_t{0}); }

void RawDealer::sendRaw(const std::vector<std::string>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    zmq_send(m_socket, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
  }
}

MessagePtr RawDealer::receive(long timeoutMs) {
  zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
  if (zmq_poll(&item, 1, timeoutMs) != 1) return nullptr;
  auto message = std::make_unique<ZmqMessage>(ZmqMessage::UNKNOWN, "", 0, Variant());
  message->recv(m_socket);
  return message;
}

MessagePtr RawDealer::receiveRequest(long timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    MessagePtr message = receive(timeoutMs);
    if (!message) return nullptr;
    if (message->getMessageType(0).type == ZmqMessage::PING && !message->getMessageType(0).response) {
      message->setStatusCode(DL_OK, 0);
      send(*message);
      continue;
    }
    return message;
  }
  return nullptr;
}

BrokerEnv::BrokerEnv(void* context, const std::string& prefix) : m_context(context), m_dir(prefix) {
  m_config.basePath = m_dir.path();
  m_config.settings.tcpPortFrontend = 0;
  m_config.settings.tcpPortBackend = 0;
}

BrokerEnv::~BrokerEnv() { stopBroker(); }

Broker& BrokerEnv::createBroker() {
  if (!m_broker) {
    m_broker = BrokerTestAccess::make(m_context, m_config);
    if (m_outgoingBound) BrokerTestAccess::setOutgoingBound(*m_broker, *m_outgoingBound);
  }
  return *m_broker;
}

bool BrokerEnv::startBroker() {
  return createBroker().start() == DlResult(DL_OK);
}

void BrokerEnv::stopBroker() {
  if (m_broker) {
    m_broker->stop();
    m_broker.reset();
  }
}

RawProvider::RawProvider(void* context, const std::string& backend, Handler handler)
    : m_context(context), m_backend(backend), m_handler(std::move(handler)) {}

RawProvider::~RawProvider() { stop(); }

bool RawProvider::awaitAnswer(uint32_t id, DlResult& status) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    MessagePtr answer = m_peer->receiveRequest(kWaitMs);
    if (!answer) return false;
    if (answer->getRequestID(0) != id) continue;
    status = answer->getStatusCode(0);
    return true;
  }
  return false;
}

bool RawProvider::start(const std::vector<std::string>& addresses, const Variant* scopes) {
  m_peer = std::make_unique<RawDealer>(m_context, m_backend);
  uint32_t id = 7000;
  for (const std::string& address : addresses) {
    ZmqMessage message(ZmqMessage::REGISTER, address, ++id, Variant());
    m_peer->send(message);
    DlResult status;
    if (!awaitAnswer(id, status) || static_cast<int32_t>(status) < 0) return false;
  }
  if (scopes != nullptr) {
    ZmqMessage message(ZmqMessage::REGISTER_SCOPE, "", ++id, Variant());
    message.setData(scopes, 0);
    m_peer->send(message);
    DlResult status = DL_FAILED;
    if (!awaitAnswer(id, status)) return false;
    m_scopeStatus.store(static_cast<uint32_t>(status));
  }
  m_thread = std::thread([this] { serve(); });
  return true;
}

void RawProvider::stop() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  m_peer.reset();
}

void RawProvider::send(ZmqMessage& message) { m_peer->send(message); }

void RawProvider::serve() {
  while (!m_stop.load()) {
    MessagePtr message = m_peer->receive(20);
    if (!message) continue;
    const ZmqMessage::MessageType kind = message->getMessageType(0);
    if (kind.response) continue;
    if (kind.type == ZmqMessage::PING) {
      message->setStatusCode(DL_OK, 0);
      send(*message);
      continue;
    }
    ++m_requests;
    if (m_handler(*message, *this)) send(*message);
  }
}

}  // namespace comm::datalayer::test

// The options that systems made without options of their own take: the
// library asks the program for them through this hook.
namespace {
std::mutex g_defaultOptionsLock;
std::optional<comm::datalayer::DatalayerSystemOptions>& defaultSystemOptions() {
  static std::optional<comm::datalayer::DatalayerSystemOptions> options;
  return options;
}
}  // namespace

extern "C" void nodebus_default_system_options(comm::datalayer::DatalayerSystemOptions* options) {
  std::lock_guard<std::mutex> lock(g_defaultOptionsLock);
  if (options != nullptr && defaultSystemOptions()) *options = *defaultSystemOptions();
}

void comm::datalayer::SystemTestAccess::setDefaultOptions(const DatalayerSystemOptions& options) {
  std::lock_guard<std::mutex> lock(g_defaultOptionsLock);
  defaultSystemOptions() = options;
}

// ---- the secured servers' clock and table sizes ----------------------------

namespace {

std::mutex& serverClockLock() {
  static std::mutex lock;
  return lock;
}

std::map<const void*, std::function<int64_t()>>& serverClocks() {
  static std::map<const void*, std::function<int64_t()>> clocks;
  return clocks;
}

}  // namespace

namespace {

// Waits of the providers that ProviderTestAccess::make is making on this
// thread; none: the providers keep their own.
thread_local std::optional<comm::datalayer::ProviderOptions> t_providerOptions;

}  // namespace

std::unique_ptr<comm::datalayer::Provider> comm::datalayer::ProviderTestAccess::make(
    void* context, const std::string& connectionString, std::function<void(Provider*)> onDestroyed,
    ControlComm* control, const ProviderOptions& options) {
  t_providerOptions = options;
  auto provider = std::make_unique<Provider>(context, connectionString, std::move(onDestroyed), control);
  t_providerOptions.reset();
  return provider;
}

namespace {

// Lines per second the verifiers of this program write; 0: the library's.
std::atomic<uint32_t> g_verifyLines{0};

}  // namespace

void comm::datalayer::TokenVerifierTestAccess::setVerifyLinesPerSecond(uint32_t lines) { g_verifyLines.store(lines); }

extern "C" uint32_t nodebusTokenVerifyLines(uint32_t lines) {
  const uint32_t set = g_verifyLines.load();
  return set != 0 ? set : lines;
}

extern "C" void nodebusProviderOptions(comm::datalayer::ProviderOptions* options) {
  if (options != nullptr && t_providerOptions) *options = *t_providerOptions;
}

namespace {

// Options of the servers that ServerCurveMQTestAccess::make is making on
// this thread; none: the servers keep their own.
thread_local std::optional<comm::datalayer::ServerCurveMQOptions> t_serverOptions;

}  // namespace

std::unique_ptr<comm::datalayer::ServerCurveMQ> comm::datalayer::ServerCurveMQTestAccess::make(
    void* context, ServerCurveMQOptions options) {
  DatalayerSystem* system = options.system;
  std::string basePath = options.basePath;
  t_serverOptions = std::move(options);
  auto servers = std::make_unique<ServerCurveMQ>(context, system, std::move(basePath));
  t_serverOptions.reset();
  return servers;
}

extern "C" void nodebusServerCurveMqOptions(comm::datalayer::ServerCurveMQOptions* options) {
  if (options != nullptr && t_serverOptions) *options = *t_serverOptions;
}

void comm::datalayer::ServerCurveMQTestAccess::setClock(const ServerCurveMQ& servers,
                                                        std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> guard(serverClockLock());
  serverClocks()[&servers] = std::move(clock);
}

static std::map<const void*, std::pair<size_t, size_t>>& serverTables() {
  static std::map<const void*, std::pair<size_t, size_t>> tables;
  return tables;
}

void comm::datalayer::ServerCurveMQTestAccess::forget(const ServerCurveMQ* servers) {
  std::lock_guard<std::mutex> guard(serverClockLock());
  serverClocks().erase(servers);
  serverTables().erase(servers);
}

size_t comm::datalayer::ServerCurveMQTestAccess::clientCount(const ServerCurveMQ& servers) {
  std::lock_guard<std::mutex> guard(serverClockLock());
  const auto found = serverTables().find(&servers);
  return found != serverTables().end() ? found->second.first : 0;
}

size_t comm::datalayer::ServerCurveMQTestAccess::validationsInFlight(const ServerCurveMQ& servers) {
  std::lock_guard<std::mutex> guard(serverClockLock());
  const auto found = serverTables().find(&servers);
  return found != serverTables().end() ? found->second.second : 0;
}

extern "C" void nodebusServerCurveMqTable(const void* servers, size_t clients, size_t validations) {
  std::lock_guard<std::mutex> guard(serverClockLock());
  serverTables()[servers] = {clients, validations};
}

extern "C" bool nodebusServerCurveMqNow(const void* servers, int64_t* now) {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> guard(serverClockLock());
    const auto found = serverClocks().find(servers);
    if (found == serverClocks().end()) return false;
    clock = found->second;
  }
  *now = clock();
  return true;
}
