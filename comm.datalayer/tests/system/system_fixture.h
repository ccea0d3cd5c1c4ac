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
#include "support/environment.h"
#include "support/wait.h"
#include "broker.h"
#include "client.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "provider.h"

namespace comm::datalayer::test {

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

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), systemOptions());
  }
  void TearDown() override { m_system.reset(); }
  // The options of m_system; a fixture whose tests save configurations
  // gives them a folder of its own.
  virtual DatalayerSystemOptions systemOptions() { return fastSystemOptions(); }

  // A client of the in-process broker, connected.
  IClient* connectedClient() {
    IClient* client = m_system->factory()->createClient("ipc://");
    EXPECT_TRUE(eventually([&] { return client->isConnected(); }));
    return client;
  }

  // Reads until the broker knows the address (the provider registers it
  // after its start).
  static DlResult readWhenRegistered(IClient* client, const std::string& address, Variant* value) {
    DlResult result = DL_INVALID_ADDRESS;
    eventually([&] {
      result = client->readSync(address, value, "");
      return result != DlResult(DL_INVALID_ADDRESS);
    });
    return result;
  }

  // Writes until the broker knows the address; the written value is the same
  // each time, so a repeat changes nothing.
  static DlResult writeWhenRegistered(IClient* client, const std::string& address, Variant* value) {
    DlResult result = DL_INVALID_ADDRESS;
    eventually([&] {
      result = client->writeSync(address, value, "");
      return result != DlResult(DL_INVALID_ADDRESS);
    });
    return result;
  }

  TempDir m_dir;
  std::unique_ptr<DatalayerSystem> m_system;
};

}  // namespace comm::datalayer::test
