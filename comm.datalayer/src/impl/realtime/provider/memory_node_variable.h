#pragma once

// <name>/data/**: one node per variable of the memory map (names with "/"
// give folders), read and written as typed values. Keeps the one stored
// copy of the map. Real-time subscriptions are fed by update on the
// owner's real-time thread and published by one timer per subscriber.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"
#include "imemory_nrt.h"
#include "inherit_recursive_mutex.h"
#include "rt_subscription.h"
#include "timeout.h"

namespace comm::datalayer {

struct Variable;
class SubscriptionMsgProvider;

// True when the value is a FlatBuffers value that verifies as a MemoryMap.
[[gnu::visibility("hidden")]] bool isValidMemoryMap(const Variant& map);

class MemoryNodeVariable : public ISubscriptionNode {
 public:
  static constexpr const char* TYPE_DL_BOOL8 = "types/datalayer/bool8";
  static constexpr const char* TYPE_PLC_BIT = "types/plc/bit";
  static constexpr const char* TYPE_PLC_BOOL = "types/plc/bool";

  MemoryNodeVariable(IMemoryNRT* buffer, size_t prefixLength, bool writable, IProvider* provider);
  ~MemoryNodeVariable() override;
  MemoryNodeVariable(const MemoryNodeVariable&) = delete;
  MemoryNodeVariable& operator=(const MemoryNodeVariable&) = delete;

  // Stores a copy of the map. DL_TYPE_MISMATCH (the previous map stays)
  // for a value that is no MemoryMap.
  DlResult setMemoryMap(const Variant& map);
  DlResult getMemoryMap(Variant& out);
  // From the owner's real-time thread: the bytes of one access.
  void update(uint8_t* data, uint32_t revision);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult onSubscription(ISubscription* subscription, const std::string& address) override;
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address) override;

  // Publish timer of one subscriber: drains its subscriptions.
  void publish(SubscriptionMsgProvider* subscriber);

 private:
  [[gnu::visibility("hidden")]] static bool isBitType(const std::string& type);

  struct TSubData {
    std::unique_ptr<TimeoutCyclic> timer;
    std::map<std::string, ListLockfreeItem<RTSubscription>*> addresses;
  };
  using Subscriptions = std::map<ISubscription*, TSubData>;

  // The subscriber's timeout handler, where its publish timer runs.
  [[gnu::visibility("hidden")]] static TimeoutHandler* handlerOf(ISubscription* subscriber);
  void setupPublish(Subscriptions::iterator entry);
  void checkEraseSubscription(Subscriptions::iterator entry);
  // Timers whose entry ended; released only outside their own callback.
  [[gnu::visibility("hidden")]] void releaseTimers(const Timeout* running);

  // With the lock held: the variable of the address, or null.
  const Variable* getVariable(const std::string& address);
  // With the lock held: the variable's bytes lie inside the memory.
  [[gnu::visibility("hidden")]] bool insideMemory(const Variable* variable);
  // DL_OK when the map holds a table with a variables vector.
  static DlResult checkMemMapVariables(Variant& map);
  [[gnu::visibility("hidden")]] std::string relative(const std::string& address) const;
  // The value of a typed variable with nothing read into it yet: its type,
  // zero bytes, and the byte range a read fills.
  [[gnu::visibility("hidden")]] static void emptyValue(const Variable& variable, Variant& value, uint64_t& length);

  IMemoryNRT* m_buffer;
  size_t m_prefixLength;
  bool m_writable;
  IProvider* m_provider;
  InheritRecursiveMutex m_lock;
  Variant m_map;
  // Per stored variable (in stored order): inside the memory's size.
  std::vector<bool> m_inside;
  // Provider thread only.
  Subscriptions m_subscriptions;
  std::vector<std::unique_ptr<TimeoutCyclic>> m_retiredTimers;
  // Shared with the real-time thread through its own protocol.
  ListLockfree<RTSubscription> m_list;
};

}  // namespace comm::datalayer
