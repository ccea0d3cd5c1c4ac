#pragma once

#include "file_content.h"

// The system nodes every provider carries (packet counters, its own
// statistics, timing histograms, registered schemas), the scopes it
// registers and the metadata builder they use.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "inherit_recursive_mutex.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "stats_provider.h"
#include "zmq_message.h"
#include "metadata_generated.h"
#include "scope_generated.h"

namespace comm::datalayer {

class IClient;
class ProviderImpl;

inline namespace v2_6_4 {

// Builds the Metadata answers of the data layer's own nodes. No state.
class MetadataHelper {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The whole file as a FLATBUFFERS value: readFileContent, which the areas below
  // the provider call directly.
  static DlResult getFileContent(const std::string& path, Variant& value) { return readFileContent(path, value); }
  // A FLATBUFFERS value of a Metadata table: description and descriptionUrl
  // always present (descriptionUrl empty), references (type, target) sorted
  // stably by type, extensions (key, value) sorted stably by key, both
  // always present.
  static void createMetadata(Variant& out, NodeClass nodeClass, bool read, bool write, bool create, bool remove,
                             bool browse, Pairs references, const std::string& description, Pairs extensions);
  // Reads into `type` the compiled schema that the node's metadata names
  // for the reference type ("readType" stands in for "readInType" and
  // "readOutType", "writeType" for "writeInType" and "writeOutType").
  static DlResult readReferenceSync(IClient* client, const std::string& address, const std::string& referenceType,
                                    Variant* type, const std::string& token);
  // Adds (key, value) unless the key is present, then sorts the list by key
  // so that packing gives a vector that lookups by key can search.
  template <typename T>
  static void addToVector(std::vector<std::unique_ptr<T>>& list, const std::string& key, const std::string& value) {
    for (const auto& element : list) {
      if (element && element->key == key) return;
    }
    auto element = std::make_unique<T>();
    element->key = key;
    element->value = value;
    list.push_back(std::move(element));
    std::stable_sort(list.begin(), list.end(), [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
      if (!a || !b) return !a && b;
      return a->key < b->key;
    });
  }
};

}  // namespace v2_6_4

// An auto-scaling duration histogram: bucket i counts durations d with
// i * width <= d < (i + 1) * width, in ns; 100 buckets of 1000 ns when made.
class Histogram {
 public:
  virtual ~Histogram() = default;
  uint64_t width = 1000;
  std::vector<uint64_t> buckets = std::vector<uint64_t>(100, 0);
};

// The clock durations are measured with: a POSIX clock id.
class Clock {
 public:
  virtual ~Clock() = default;
  clockid_t id = CLOCK_MONOTONIC;
};

// FLATBUFFERS value of a histogram table (field 0 width, field 1 counts).
[[gnu::visibility("hidden")]] Variant makeHistogramValue(uint64_t width, const uint64_t* counts, size_t count);

// Scope definitions ("scopes/...") a provider registers, and the flat list
// of all of them that the provider sends to the broker after each change.
// Any thread: one recursive lock guards everything (getScope and the file
// form of registerScope call back into the holder while holding it).
class ScopesHolder {
 public:
  ScopesHolder() = default;
  virtual ~ScopesHolder();
  // Owns its mutex and values; never copied or moved.
  ScopesHolder(const ScopesHolder&) = delete;
  ScopesHolder& operator=(const ScopesHolder&) = delete;

  // DL_INVALID_VALUE when the file cannot be read, else as with a value.
  virtual DlResult registerScope(const std::string& address, const std::string& path);
  // DL_INVALID_ADDRESS without the "scopes/" prefix; DL_ALREADY_EXISTS for
  // a known address or an identifier another registration holds;
  // DL_TYPE_MISMATCH unless a valid Scopes buffer. Refusals change nothing.
  virtual DlResult registerScope(const std::string& address, const Variant& value);
  virtual DlResult unregisterScope(const std::string& address);
  // "scopes" gives getScopes(); else the value registered under address.
  virtual DlResult getScope(const std::string& address, Variant& value);
  // One Scopes table with every scope in registration order; empty Variant
  // when there is none.
  Variant getScopes();

 private:
  InheritRecursiveMutex m_lock;
  std::map<std::string, Variant> m_registrations;
  std::vector<ScopeT> m_scopeList;
};

// Schemas registered under "types/...", served as read-only nodes. Every
// stored schema owns its bytes. One recursive, priority-inheriting lock
// guards the map and the node registrations; a read callback runs under it.
// Unregistrations leave it first (the provider waits there for its
// requests in progress).
class TypeProviderNode : public NodeBase {
 public:
  explicit TypeProviderNode(IProvider* provider) : m_provider(provider) {}
  ~TypeProviderNode() override;
  DlResult registerType(const std::string& address, const Variant& value);
  // Reads the file only for a type address; DL_INVALID_VALUE when it cannot
  // be read.
  DlResult registerType(const std::string& address, const std::string& path);
  DlResult unregisterType(const std::string& address);
  DlResult getRegisteredType(const std::string& address, Variant& out);

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  InheritRecursiveMutex m_lock;
  std::unordered_map<std::string, Variant> m_types;
};

// The node ".../stats" with identity, nodes, refused nodes, scopes and
// capabilities of one provider.
class ProviderStatProvider : public NodeBase {
 public:
  [[gnu::visibility("hidden")]] explicit ProviderStatProvider(ProviderImpl* provider);
  ~ProviderStatProvider() override;
  ProviderStatProvider(const ProviderStatProvider&) = delete;
  ProviderStatProvider& operator=(const ProviderStatProvider&) = delete;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  // The implementation, by its interface: it is not exported.
  IProvider* m_provider;
  // Read once: the node was registered under it.
  std::string m_identity;
};

// Response-time histograms of a provider by request category under
// <base>/categories/<name>, switched on and off by a bool8 at
// <base>/settings; inactive until a write of true.
//
// What a program's time hook for timing statistics answers (tests and
// benchmarks step the time): stepped false means the statistics' own clock.
// Two words, so that it comes back in registers.
struct NodebusSteppedTime {
  uint64_t now;
  bool stepped;
};

// Threads: start in the provider thread, stop wherever an answer is
// delivered, the nodes in the provider thread; one lock guards the
// histograms, the active flag lets stop return at once while inactive.
class TimingStatistics : public NodeBase {
 public:
  TimingStatistics(IProvider* provider, const std::string& base, const std::vector<std::string>& categories);
  ~TimingStatistics() override;
  TimingStatistics(const TimingStatistics&) = delete;
  TimingStatistics& operator=(const TimingStatistics&) = delete;

  // Now on the statistics' clock, ns.
  uint64_t start() const;
  // Any thread; nothing for a category without a histogram.
  void stop(uint64_t start, uint64_t category);

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  std::string m_base;
  std::vector<std::string> m_names;
  Clock m_clock;
  std::atomic<bool> m_active{false};
  std::mutex m_lock;
  std::vector<Histogram> m_histograms;  // one per category while active
};

// Metadata database of the provider's own statistics nodes (MDDB bytes).
[[gnu::visibility("hidden")]] const Variant& providerStatisticsDatabase();

}  // namespace comm::datalayer
