#pragma once

// A data-layer system of its own per test: a temporary base directory, TCP
// off (or on free ports) and short waits.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comm/datalayer/datalayer_system.h"
#include "broker.h"
#include "client.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "provider.h"

namespace comm::datalayer::test {

constexpr long kWaitMs = 5000;

inline DatalayerSystemOptions fastSystemOptions() {
  DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.clientOptions.reconnectMs = 50;
  options.clientOptions.readyWaitMs = 2000;
  options.clientOptions.disconnectPauseMs = 5;
  options.providerOptions.ackWaitMs = 2000;
  options.providerOptions.reconnectMs = 50;
  options.providerOptions.disconnectPauseMs = 5;
  options.providerOptions.endPauseMs = 5;
  options.providerOptions.holder.keepAlivePeriodMs = 50;
  return options;
}

inline int freeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Waits until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, long timeoutMs = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dlsystem-XXXXXX").string();
    m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
  }
  void TearDown() override { m_system.reset(); }

  // A client of the in-process broker, connected.
  IClient* connectedClient() {
    IClient* client = m_system->factory()->createClient("ipc://");
    EXPECT_TRUE(waitUntil([&] { return client->isConnected(); }));
    return client;
  }

  // Reads until the broker knows the address (the provider registers it
  // after its start).
  static DlResult readWhenRegistered(IClient* client, const std::string& address, Variant* value) {
    DlResult result = DL_INVALID_ADDRESS;
    waitUntil([&] {
      result = client->readSync(address, value);
      return result != DlResult(DL_INVALID_ADDRESS);
    });
    return result;
  }

  TempDir m_dir;
  std::unique_ptr<DatalayerSystem> m_system;
};

}  // namespace comm::datalayer::test
