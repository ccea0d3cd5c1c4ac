#pragma once
// The waits of an instance's lifecycle and of the manager's archive load.
// Defaults are those of the product; tests shorten them.

#include <atomic>
#include <cstdint>

namespace comm::ethercat::master {

struct CemTimings {
  std::atomic<uint32_t> cyclicStartPauseMs{10};    // after setting the cyclic flag at start
  std::atomic<uint32_t> configPauseBeforeMs{50};   // cyclic flag cleared, before a configuration change
  std::atomic<uint32_t> configPauseAfterMs{250};   // cyclic flag restored, after a configuration change
  std::atomic<uint32_t> nicSyncAttempts{10};       // reads of the NIC time synchronisation at start
  std::atomic<uint32_t> nicSyncPauseMs{10};
  std::atomic<uint32_t> archiveInitRounds{100};    // rounds waiting for INIT before an archive load
  std::atomic<uint32_t> archiveInitPauseMs{10};
  std::atomic<uint32_t> startupLinkDelaySec{3};   // after creation before the link is asked for
  std::atomic<uint32_t> foeStartPauseMs{10};       // the file-transfer worker's start-up steps
  std::atomic<uint32_t> foePollMs{1000};           // between two polls of a file transfer
  std::atomic<uint32_t> switchSettleMs{500};       // a bus switch still on its way lets the scheduler go on
  std::atomic<uint32_t> switchTimeoutMs{120000};   // a bus switch that has not arrived fails
  std::atomic<uint32_t> timeSyncPublishMs{1000};   // publish interval of the time-sync subscription
};

// Read by the product, shortened only by the module's tests: not part of
// what the bundle exports.
__attribute__((visibility("hidden"))) CemTimings& cemTimings();

// Bounds on what one client request can make the bundle hold.
struct CemLimits {
  // Buffer of one AoE read-write: the larger of the bytes to write and the
  // bytes to read. Larger requests are refused as a full resource.
  std::atomic<uint32_t> aoeReadWriteMaxBytes{16u * 1024u * 1024u};
  // Receive buffer of one VoE read. Larger requests are refused as a full
  // resource.
  std::atomic<uint32_t> voeReadMaxBytes{1024u * 1024u};
  // Read buffer of one EEPROM or register read, in bytes. Larger requests
  // are refused as a full resource.
  std::atomic<uint32_t> slaveReadMaxBytes{1024u * 1024u};
  // Receive buffer of one CoE object dictionary list, object or entry
  // description read, in bytes (a list entry as 2). Larger requests are
  // refused as a full resource.
  std::atomic<uint32_t> coeInfoMaxBytes{1024u * 1024u};
};

// The bundle's own settings, not exported.
__attribute__((visibility("hidden"))) CemLimits& cemLimits();
// Sleeps the given time, resumed after a signal.
[[gnu::visibility("hidden")]] void vCemSleepMs(uint32_t ms);

}  // namespace comm::ethercat::master
