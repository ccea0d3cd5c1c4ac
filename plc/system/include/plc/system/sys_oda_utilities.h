/*
 * Declares the singleton behind background NFS and SMB mounts, and the parameter blocks through
 * which IEC code calls the externals. Each protocol has its own request object, thread slot and
 * atomic status. The response methods only load that status, so a caller can poll it without
 * waiting for a worker. The blocks are memory shared with IEC code, which makes member order and
 * padding part of the interface; the static_asserts stop the build when a checked offset moves.
 */
#pragma once
// External IEC functions for PLC programs: time helpers, network-share
// mounts through the identity manager, and diagnosis functions.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "comm/idm/client/network_shares.h"
#include "plc/runtime/plc_types.h"

namespace plc::system {

class Launcher;
struct SysOdaUtilitiesGuard;
namespace test {
struct NetworkSharesAccess;
}

inline constexpr RTS_UI32 SYS_ODA_UTILITIES_CMP_ID = 0x10012001u;
inline constexpr RTS_UI32 SYS_ODA_UTILITIES_VERSION = 0x03050F00u;

inline constexpr int16_t MOUNT_STATE_PENDING = 1;
inline constexpr int16_t MOUNT_STATE_DONE = 2;
inline constexpr int16_t MOUNT_STATE_FAILED = 3;

class SysOdaUtilities {
 public:
  static SysOdaUtilities* getInstance();
  // Waits for workers still running when the library is unloaded.
  virtual ~SysOdaUtilities();

  int16_t requestMountNfs(const char* user, const char* password, const char* server, const char* share,
                          uint16_t port, bool persistent);
  int16_t requestMountSmb(const char* user, const char* password, const char* server, const char* share,
                          const char* domain, const char* shareUser, const char* sharePassword, bool persistent);
  // Reports the one NFS status of the singleton, not the status of a particular caller's request.
  int16_t responseMountNfs() const { return m_nfsStatus.load(); }
  int16_t responseMountSmb() const { return m_smbStatus.load(); }

  void threadMountRequestNfs();
  void threadMountRequestSmb();

 private:
  SysOdaUtilities() = default;
  friend struct SysOdaUtilitiesGuard;
  friend class Launcher;
  friend struct test::NetworkSharesAccess;

  // The launcher's hand-over of the service member; returns when no worker
  // uses the old service any more.
  void setNetworkShares(comm::idm::client::INetworkShares* service);

  // Atomic because setNetworkShares can replace the service while a worker thread loads it.
  std::atomic<comm::idm::client::INetworkShares*> m_networkShares{nullptr};
  // One request object per protocol, so the parameters of two NFS mounts cannot be held at the
  // same time.
  comm::idm::client::NetworkSharesNfs m_nfsRequest;
  comm::idm::client::NetworkSharesSmb m_smbRequest;
  // Starts at 0, which is none of the three MOUNT_STATE values, so a poll can tell "nothing
  // requested yet" from pending, done and failed.
  std::atomic<int16_t> m_nfsStatus{0};
  std::atomic<int16_t> m_smbStatus{0};
  std::unique_ptr<std::thread> m_nfsThread;  // guarded by the request lock
  std::unique_ptr<std::thread> m_smbThread;

  static SysOdaUtilities* m_instance;
  // Deletes the singleton when the library is unloaded.
  static SysOdaUtilitiesGuard m_guard;
};

namespace sys_oda_utilities {
// Parameter blocks of the externals, as the IEC code lays them out.
struct DateRecord {
  uint16_t year, month, day, hour, minute, second, millisecond, dayOfWeek;
};
struct Time64ToDateInstance {
  uint8_t reserved[8];
  uint8_t enable;
  uint8_t pad[3];
  // The time is split into two 32-bit halves. A single uint64_t with 8-byte alignment would start
  // at offset 16 instead of 12 and shift the date behind it.
  uint32_t timeLow;
  uint32_t timeHigh;
  DateRecord date;
};
// The date ends at 10 + 16 = 26, and alignment then adds two unnamed bytes, which puts timeLow at
// 28.
struct DateToTime64Instance {
  uint8_t reserved[8];
  uint8_t enable;
  uint8_t pad;
  DateRecord date;
  uint32_t timeLow;
  uint32_t timeHigh;
};
static_assert(offsetof(Time64ToDateInstance, timeLow) == 12 && offsetof(Time64ToDateInstance, date) == 20);
static_assert(offsetof(DateToTime64Instance, date) == 10 && offsetof(DateToTime64Instance, timeLow) == 28);
struct PendingEntry {
  uint32_t mainCode;
  uint32_t detailedCode;
  char entity[256];
};
// The block has a fixed size of 8 + 64 * 264 = 16904 bytes, and count has to stay within 64.
struct GetPendingBlock {
  uint32_t result;
  uint16_t count;
  uint16_t pad;
  PendingEntry entries[64];
};
static_assert(offsetof(GetPendingBlock, entries) == 8 && sizeof(PendingEntry) == 264);
struct SetDiagBlock {
  uint32_t mainCode;
  uint32_t detailedCode;
  char description[256];
  char entity[256];
  uint8_t flag;
  uint8_t pad[3];
  uint32_t result;
};
static_assert(offsetof(SetDiagBlock, entity) == 264 && offsetof(SetDiagBlock, flag) == 520 &&
              offsetof(SetDiagBlock, result) == 524);
struct CodeEntityBlock {
  uint32_t mainCode;
  uint32_t detailedCode;
  char entity[256];
  uint32_t result;
};
static_assert(offsetof(CodeEntityBlock, result) == 264);
struct FileBlock {
  char fileName[256];
  uint32_t result;
};
// Five pointers of 8 bytes put port at 40, so the asserts below hold only on targets with 64-bit
// pointers.
struct MountNfsBlock {
  void* instance;
  const char* user;
  const char* password;
  const char* server;
  const char* share;
  uint16_t port;
  uint8_t persistent;
  uint8_t pad;
  int32_t result;
};
static_assert(offsetof(MountNfsBlock, port) == 40 && offsetof(MountNfsBlock, persistent) == 42 &&
              offsetof(MountNfsBlock, result) == 44);
// Eight pointers take 64 bytes; persistent and its three pad bytes then bring result to 68.
struct MountSmbBlock {
  void* instance;
  const char* user;
  const char* password;
  const char* server;
  const char* share;
  const char* domain;
  const char* shareUser;
  const char* sharePassword;
  uint8_t persistent;
  uint8_t pad[3];
  int32_t result;
};
static_assert(offsetof(MountSmbBlock, persistent) == 64 && offsetof(MountSmbBlock, result) == 68);
struct ResponseBlock {
  void* instance;
  int16_t result;
};
static_assert(offsetof(ResponseBlock, result) == 8);
}  // namespace sys_oda_utilities

}  // namespace plc::system
