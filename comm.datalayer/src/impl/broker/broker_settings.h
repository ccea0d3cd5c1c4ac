#pragma once

#include <cstdint>

namespace comm::datalayer {

// What the broker's endpoints are made with when it starts: the system's
// server settings and the options it was made with (defaults without one).
struct BrokerSettings {
  uint32_t serverIdlePingTimeout = 30000;      // ms without traffic before a provider is pinged
  uint32_t serverWaitResponseTimeout = 30000;  // ms a provider may stay silent with requests open
  uint32_t serverMaxMessageSize = 52428800;    // bytes
  uint32_t tcpPortFrontend = 2069;             // 0 switches the TCP frontend off
  uint32_t tcpPortBackend = 2070;              // 0 switches the TCP backend off
  uint32_t serverZmqHighWaterMark = 1000;      // messages
  uint32_t maxBulkRequest = 1000;              // entries one bulk message may carry
  // TCP peers: connections in all and from one address (beyond, a new one
  // is closed at once), and the time a connection has for its handshake.
  uint32_t tcpMaxConnections = 1024;
  uint32_t tcpMaxConnectionsPerAddress = 128;
  uint32_t tcpHandshakeTimeout = 10000;        // ms
  // Connections not yet admitted (no message passed; over TCP with a token
  // check: no token passed), bounded apart from the sessions: beyond, the
  // oldest of them is closed. ipc endpoints: sessions in all and pending
  // connections in all. A descriptor reserve is kept besides.
  uint32_t tcpMaxPendingConnections = 256;
  uint32_t tcpMaxPendingPerAddress = 32;
  uint32_t ipcMaxConnections = 4096;
  uint32_t ipcMaxPendingConnections = 256;
  // Who may open the IPC endpoints: their file mode and group (-1: the
  // broker's own group), and the mode of the folders below the base path.
  // The folders also let through whom the endpoint mode lets in.
  uint32_t ipcEndpointMode = 0660;
  int64_t ipcEndpointGroup = -1;
  uint32_t ipcFolderMode = 0750;
};

class DatalayerSystem;

namespace detail {
// The broker's server settings as the system gives them (defaults without a
// system). Defined by the system.
[[gnu::visibility("hidden")]] BrokerSettings brokerSettingsOf(DatalayerSystem* system);
}  // namespace detail

}  // namespace comm::datalayer
