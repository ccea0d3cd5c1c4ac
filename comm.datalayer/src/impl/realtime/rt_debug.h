#pragma once

// Real-time debug channels: chosen variables of real-time memories written
// into the kernel's trace marker at every buffer access, and a trigger that
// switches kernel tracing off when its variable turns non-zero. Configured
// through datalayer/debug/<name>, one file per channel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "debug_value.h"

namespace comm::datalayer {

class DatalayerSystem;
class RTDebug;

// The nodes datalayer/debug/<name> on the internal provider. Runs in the
// provider's thread; the channel list it changes is guarded by its RTDebug.
class NodeDebug : public NodeBase {
 public:

  NodeDebug(std::vector<TDebugValue>* channels, DatalayerSystem* system, RTDebug* debug);
  ~NodeDebug() override;
  NodeDebug(const NodeDebug&) = delete;
  NodeDebug& operator=(const NodeDebug&) = delete;

  static std::string getChannelName(const std::string& address);

  DlResult saveChannel(TDebugValue& channel);
  // Every channel is saved; the first failure is the answer.
  DlResult saveChannels();
  void deleteChannel(const std::string& name);
  void loadChannels(const Variant& param);
  void checkActivateTrigger(TDebugValue& channel);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  static constexpr const char* kPattern = "datalayer/debug/*";
  static constexpr const char* kBase = "datalayer/debug";
  static constexpr const char* kTypeName = "comm/datalayer/debug_channel";
  // The channel of a verified create or write value with a usable name.
  [[gnu::visibility("hidden")]] bool channelOf(const Variant* data, TDebugValue& channel) const;

  IProvider* m_provider = nullptr;
  std::vector<TDebugValue>* m_channels;
  DatalayerSystem* m_system;
  RTDebug* m_debug;
  Variant m_schema;
};

class RTDebug {
 public:

  // The paths are the system's options (defaults above).
  explicit RTDebug(DatalayerSystem* system);
  virtual ~RTDebug();
  RTDebug(const RTDebug&) = delete;
  RTDebug& operator=(const RTDebug&) = delete;

  // A buffer's channel list for a memory map, at most 32 bits shown each.
  // An unusable map gives an empty list.
  std::vector<TDebugValue> findChannels(const Variant& memoryMap);
  // One access: label, then name and value of each channel. Real-time
  // thread: no allocation, no lock; reads only the given list.
  void handleChannels(uint8_t*& data, const std::vector<TDebugValue>& channels, const char* label) {
    // With no channel an access costs this one test, inline at the access.
    if (!channels.empty() && data != nullptr) writeChannels(data, channels, label);
  }
  // Opens the trace files on first use; a trigger switches tracing on.
  void checkActivateTrigger(TDebugValue& channel);
  DlResult saveConfig();
  void loadConfig(const Variant& param);

 private:
  static constexpr const char* kDefaultTracingOn = "/sys/kernel/debug/tracing/tracing_on";
  static constexpr const char* kDefaultTraceMarker = "/sys/kernel/debug/tracing/trace_marker";
  // The node changes the configured list under m_lock.
  friend class NodeDebug;
  // The tests' view of the configured list and of the node handler.
  friend struct RTDebugTestAccess;
  std::vector<TDebugValue> getChannels() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels;
  }
  NodeDebug* node() const { return m_node.get(); }

  [[gnu::visibility("hidden")]] void writeChannels(const uint8_t* data, const std::vector<TDebugValue>& channels,
                                                const char* label);

  std::mutex m_lock;  // the configured list; never taken in handleChannels
  std::vector<TDebugValue> m_channels;
  std::unique_ptr<NodeDebug> m_node;
  std::string m_tracingOnPath;
  std::string m_traceMarkerPath;
  std::mutex m_openLock;
  std::atomic<int> m_tracingOn{-1};
  std::atomic<int> m_traceMarker{-1};
  std::atomic<bool> m_opened{false};
};

// One piece of the trace in one write system call; nothing on a closed file.
[[gnu::visibility("hidden")]] void writeTracePiece(int fd, const char* text, size_t length);

// A buffer's channel list cut to the variables inside its memory of
// memorySize bytes: a memory map comes from another process and may name
// positions past the area's end.
[[gnu::visibility("hidden")]] std::vector<TDebugValue> channelsInside(std::vector<TDebugValue> channels,
                                                                  uint64_t memorySize);

}  // namespace comm::datalayer
