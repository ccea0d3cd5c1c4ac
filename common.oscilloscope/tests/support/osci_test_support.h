/*
 * Lets tests feed the oscilloscope with prepared memory and see what it does inside. A test
 * usually hands TestFactory a TestMemoryUser per address, with a map from makeMemoryMap, and
 * changes the image between ticks; the probes reach private members to set clocks and waits, file
 * channels and drive passes. DiagnosisCapture and TraceCapture redirect the reports for as long as
 * they live and undo this when they go. Locks guard the collected reports and node lists, since
 * threads of the component add to them while the test reads.
 */
#pragma once
// Small fixtures of the oscilloscope tests: a diagnosis service that keeps
// what it is sent, a real-time memory user over an in-process image, and a
// factory that hands those users out through openMemory.

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/osci/osci_diag.h"
#include "common/log/trace/log_parameters.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/provider_mgr.h"
#include "comm/osci/osci_instance.h"
#include "oscilloscope/oscimngs/appMng/app_mgr_pass.h"
#include "comm/osci/osci_recorder.h"
#include "flatbuffers/flatbuffers.h"
#include "memory_map_generated.h"
#include "support/refusing_client.h"
#include "testing/temp_folder.h"

namespace comm::osci {
// Works directly on private members of OsciInstance, so a change to their names, types or locking
// there must be followed here.
struct OsciInstanceProbe {
  static void setClock(OsciInstance& instance, std::function<uint64_t()> clock) {
    // Replaced without the instance lock, so set the clock before other threads use the instance.
    instance.m_clock = std::move(clock);
  }
  static uint32_t exportsRunning(OsciInstance& instance) { return instance.m_exportsRunning.load(); }
  // Runs `step` as a command step does: under the instance lock.
  static void underLock(OsciInstance& instance, const std::function<void()>& step) {
    std::lock_guard<MutexHelper> lock(instance.m_instMutex);
    step();
  }
  // Returns a copy of the map made under the lock, so the test can walk it while the instance goes
  // on changing its own.
  static OsciRecChannelMap twins(OsciInstance& instance) {
    std::lock_guard<MutexHelper> lock(instance.m_instMutex);
    return instance.m_recChannelTwinsMap;
  }
};
struct ChanPoolProbe {
  static void setTickClock(OsciChannelPool& pool, std::function<uint64_t()> clock) {
    pool.m_tickClock = std::move(clock);
  }
  static std::shared_ptr<OsciRTDeviceMng> deviceMng(OsciChannelPool& pool) { return pool.m_rtDeviceMng; }
  static uint64_t tickTime(OsciChannelPool& pool) { return pool.m_tickTime.getTimeVal(); }
  // Files a prepared channel without opening anything, for tests that fill
  // rings themselves.
  // The pool's own filing is not exported; this one does the same for a
  // channel whose client, if any, the test ends itself.
  static OsciResult inject(OsciChannelPool& pool, const std::string& source,
                           const std::shared_ptr<OsciChannel>& channel) {
    // Built fresh and published whole further down: the list in use is not edited, because a tick
    // may be walking it at that moment.
    auto* list = new OsciChannelPool::TickList();
    const OsciChannelPool::TickList* old = nullptr;
    {
      std::lock_guard<std::mutex> lock(pool.m_mutex);
      auto it = pool.m_chanPool.find(source);
      if (it != pool.m_chanPool.end()) {
        // The source is already filed, so this counts one more user on the existing entry. The
        // channel passed in is not used, and the new list, not yet published, is dropped.
        it->second->incInstCnt();
        delete list;
        return OSCI_OK;
      }
      pool.m_chanPool.emplace(source, channel);
      // The list is made from the whole pool, not from the addition: with two channels filed and a
      // third added, the new list has three entries.
      for (const auto& [key, entry] : pool.m_chanPool) {
        OsciChannelPool::TickEntry tick;
        tick.channel = entry;
        if (auto cfg = entry->getChanCfg()) {
          tick.address = cfg->getChanRTDevPath();
          tick.realTime = cfg->getChanType() == CHANNEL_RT;
        }
        tick.type = entry->getRTsignaltype();
        list->push_back(std::move(tick));
      }
      // One atomic exchange, so a tick finds either the old list or the complete new one.
      old = pool.m_tickList.exchange(list);
    }
    // The tick leaves the old list before it goes.
    const uint64_t seen = pool.m_tickEpoch.load();
    // An odd count means that a tick is running and may hold the old list. Having read 7, this
    // waits until the count is no longer 7; having read 6, it goes on at once, as a later tick
    // loads the new list. The pool's mutex is already released, so the wait holds up nobody who
    // needs it.
    if ((seen & 1) != 0)
      while (pool.m_tickEpoch.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
    // Must stay behind the wait above, or a running tick could read freed memory. For the first
    // list there may be no old one, and deleting null does nothing.
    delete old;
    return OSCI_OK;
  }
};
struct RTDeviceMngProbe {
  // Lets a test shorten the device manager's two waits. Both are set under its mutex, so they
  // change together for whoever reads them under it.
  static void setWaits(OsciRTDeviceMng& mng, std::chrono::milliseconds afterOpen,
                       std::chrono::milliseconds betweenReads) {
    std::lock_guard<std::mutex> lock(mng.m_mutex);
    mng.m_afterOpen = afterOpen;
    mng.m_betweenReads = betweenReads;
  }
};

// The pauses tests give managers between two passes, by manager; a manager
// that goes forgets its own.
inline std::mutex& passPauseMutex() {
  // A local static in an inline function is one object for the whole program, however many test
  // sources include this header, and it is created on first use.
  static std::mutex mutex;
  return mutex;
}
// Hold passPauseMutex for as long as you use the returned reference. The key is the manager's
// address without its type, since the hook below gets no more than that.
inline std::map<const void*, std::function<void()>>& passPauses() {
  static std::map<const void*, std::function<void()>> pauses;
  return pauses;
}

// Reaches into AppMgr so that a test can run single passes, look at the worker gate and swap the
// instances manager.
struct AppMgrProbe {
  // Set before start: the manager's pause between two passes.
  static void setPassPause(AppMgr& app, std::function<void()> pause) {
    std::lock_guard<std::mutex> lock(passPauseMutex());
    // An empty function takes the entry away, and the manager goes back to its own pause.
    if (pause) passPauses()[&app] = std::move(pause);
    else passPauses().erase(&app);
  }
  // The member holds a plain number of milliseconds, so the unit is lost here and must match what
  // the manager expects.
  static void setCycleWait(AppMgr& app, std::chrono::milliseconds wait) { app.m_cycleWait.store(wait.count()); }
  static void runPass(AppMgr& app) { app.runPass(); }
  static bool isRunning(AppMgr& app) { return app.m_running.load(); }
  static size_t runningWorkers(AppMgr& app) {
    std::lock_guard<std::mutex> lock(app.m_workerMutex);
    return app.m_workers;
  }
  // Whether the gate lets another load or save worker in.
  static bool workersOpen(AppMgr& app) {
    std::lock_guard<std::mutex> lock(app.m_workerMutex);
    return app.m_workersOpen;
  }
  // A borrowed pointer that doesn't keep the provider alive, unlike providerShare below.
  static ProviderMgr* providerMgr(AppMgr& app) { return app.m_providerMgr.get(); }
  // Another holder of the node provider, as deinit must allow for.
  static std::shared_ptr<ProviderMgr> providerShare(AppMgr& app) { return app.m_providerMgr; }
  // An instances manager double in place of the one init made.
  static void setInstMng(AppMgr& app, std::shared_ptr<IOsciInstancesMng> instMng) { app.m_instMng = std::move(instMng); }
  // The manager holds the library's own persistence manager, not any implementation of its interface.
  static OsciPersistentMng* persistentMng(AppMgr& app) { return app.m_persistentMng.get(); }
};

}  // namespace comm::osci

// The library's pass pause hook: the test's pause where one was given, else
// the manager's own second.
extern "C" __attribute__((weak, used, visibility("default"))) bool sigscope_mgr_pass_pause(const void* app, bool gone) {
  // Weak linkage above lets several test sources include this header without a clash of
  // definitions; the linker keeps one.
  std::function<void()> pause;
  {
    std::lock_guard<std::mutex> lock(comm::osci::passPauseMutex());
    auto& pauses = comm::osci::passPauses();
    const auto it = pauses.find(app);
    if (it == pauses.end()) return false;
    // The entry goes with its manager. Otherwise a later manager created at the same address would
    // inherit a pause that may refer to objects long gone.
    if (gone) {
      pauses.erase(it);
      return true;
    }
    // Copied so that it can run after the lock is released. A PassGate pause can block for long,
    // and under the lock it would also block setPassPause and the hooks of other managers.
    pause = it->second;
  }
  pause();
  return true;
}

namespace comm::osci {
// One recorded sample.
inline OsciRecValue recValue(uint64_t timestamp, const comm::datalayer::Variant& value) {
  // The ring tests count 50000 as 5 ms, so a timestamp step is 100 ns.
  OsciRecValue out;
  out.setTimeRec(timestamp);
  out.setRecVal(value);
  return out;
}
}  // namespace comm::osci

namespace osci_test {

// Holds the manager thread's pause between two passes until released, so
// that a test drives the passes itself; release before the component stops.
class PassGate {
 public:
  ~PassGate() { release(); }
  // The function returned points back to this gate, so the gate must outlive every call of it.
  std::function<void()> pause() {
    return [this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Counted before the wait: when entered() gives 1, the first pass is complete and the thread
      // is at the gate or already past it.
      ++m_entered;
      // Nothing closes the gate again, so after release() later passes are counted and go straight
      // on.
      m_changed.wait(lock, [this] { return m_open; });
    };
  }
  // How many passes have reached their pause: each pass ends in one.
  uint64_t entered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entered;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the mutex, so the change can't fall between the waiting thread's check and its
      // sleep, where the wake-up would be lost.
      m_open = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  uint64_t m_entered = 0;
};


using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// FakeDiagnosisLog fills this by position, so the order of the members matters: swapping the two
// codes would still compile and mix them up.
struct SentDiagnosis {
  uint32_t mainCode;
  uint32_t detailCode;
  std::string entity;
  std::string text;
  uint32_t classType = 0;
  uint32_t userId = 0;
  std::string file{};
};

class FakeDiagnosisLog : public common::log::diagnosis::ILog4 {
 public:
  int32_t logParameters(const common::log::diagnosis::LogType& type, uint32_t mainCode,
                        const common::log::diagnosis::LogParametersExtended* parameters, ...) override {
    va_list args;
    va_start(args, parameters);
    // Both ways of logging end in logVaList, so each diagnosis is formatted and stored by the same
    // code.
    const int32_t result = logVaList(type, mainCode, *parameters, args);
    va_end(args);
    return result;
  }
  int32_t logVaList(const common::log::diagnosis::LogType&, uint32_t mainCode,
                    const common::log::diagnosis::LogParametersExtended& parameters, va_list args) override {
    // Zeroed, so a record without a format gives an empty text. Longer texts are cut to 1023
    // characters.
    char text[1024] = {};
    if (parameters.format != nullptr) vsnprintf(text, sizeof text, parameters.format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The class type tells which record was really passed. The cast is valid for this one type
    // alone, so others get user 0.
    const uint32_t userId =
        parameters.classType == common::log::diagnosis::LogParametersExtendedUserId::CLASS_TYPE
            ? static_cast<const common::log::diagnosis::LogParametersExtendedUserId&>(parameters).userId
            : 0;
    // Null names become empty strings, because a std::string must not be built from a null
    // pointer.
    m_sent.push_back({mainCode, parameters.detailedDiagnosisCode, parameters.entity ? parameters.entity : "", text,
                      parameters.classType, userId, parameters.fileName ? parameters.fileName : ""});
    return 0;
  }
  std::vector<SentDiagnosis> sent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }
  bool has(uint32_t mainCode, uint32_t detailCode) {
    // Walks the copy that sent() returns, so the mutex is not held during the search.
    for (const auto& d : sent())
      if (d.mainCode == mainCode && d.detailCode == detailCode) return true;
    return false;
  }
  // A copy: the list grows while the component runs.
  std::shared_ptr<const SentDiagnosis> find(uint32_t detailCode) {
    // Gives the earliest match in order of arrival, or null when there is none.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_sent)
      if (d.detailCode == detailCode) return std::make_shared<const SentDiagnosis>(d);
    return nullptr;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<SentDiagnosis> m_sent;
};

class FakeDiagnosisRegistration : public common::log::diagnosis::IRegistration4 {
 public:
  int32_t registerDefaultDiagnoses(const std::string&, std::shared_ptr<common::log::diagnosis::ILog4>& log) override {
    // Each registration gets the same log, so diagnoses sent under different names end up in one
    // list, in order of arrival.
    log = m_log;
    return 0;
  }
  int32_t unregisterDefaultDiagnoses(const std::string&) override { return 0; }
  int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }
  std::shared_ptr<FakeDiagnosisLog> m_log = std::make_shared<FakeDiagnosisLog>();
};

// Registers the fake with Dia for the life of the object.
struct DiagnosisCapture {
  // Dia is given a pointer to a member, so this object must stay where it is while registered. The
  // destructor takes the handler away before the members themselves are destroyed.
  DiagnosisCapture() { m_dia.setDiagnosisHandler(&m_registration); }
  ~DiagnosisCapture() { m_dia.removeDiagnosisHandler(&m_registration); }
  FakeDiagnosisLog& log() { return *m_registration.m_log; }
  comm::osci::Dia m_dia;
  FakeDiagnosisRegistration m_registration;
};

// Offset and size count bits, while setLe counts bytes: a 4-byte value at byte 2 has bitOffset 16
// and bitSize 32.
struct VariableSpec {
  std::string name;
  uint32_t bitOffset;
  uint32_t bitSize;
  std::string type;
};

inline Variant makeMemoryMap(const std::vector<VariableSpec>& variables, uint32_t revision) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> entries;
  for (const auto& v : variables)
    entries.push_back(comm::datalayer::CreateVariableDirect(builder, v.name.c_str(), v.bitOffset, v.bitSize,
                                                            v.type.c_str()));
  // The variables may come in any order: this call sorts the tables by their key, as a FlatBuffers
  // lookup by key needs. The buffer can be taken only after Finish.
  builder.Finish(comm::datalayer::CreateMemoryMap(builder, builder.CreateVectorOfSortedTables(&entries), revision));
  Variant map;
  map.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return map;
}

// The user side of an in-process image. The test writes the image between
// ticks; beginAccess fails while `failBegin` is set or the expected
// revision is not the map's.
class TestMemoryUser : public comm::datalayer::IMemoryUser {
 public:
  // The size is in bytes and the image starts as zeros. The revision is held apart from the one
  // inside the map, so pass the same number to both unless the test wants access refused.
  TestMemoryUser(size_t size, Variant map, uint32_t revision)
      : m_image(size, 0), m_map(std::move(map)), m_revision(revision) {}
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    // A refused access isn't counted as begun, so comparing m_begun with m_ended shows whether
    // each granted access was also ended.
    if (m_failBegin.load() || revision != m_revision.load()) {
      data = nullptr;
      return comm::datalayer::DL_RT_WRONGREVISON;
    }
    // Hands out the image itself, not a copy. Resizing the vector during an access would leave the
    // reader with a dangling pointer.
    data = m_image.data();
    m_begun.fetch_add(1);
    return comm::datalayer::DL_OK;
  }
  DlResult endAccess() override {
    m_ended.fetch_add(1);
    return comm::datalayer::DL_OK;
  }
  DlResult getSize(uint64_t& size) override {
    if (m_failSize.load()) {
      size = 0;
      return comm::datalayer::DL_RT_NOTOPEN;
    }
    size = m_image.size();
    return comm::datalayer::DL_OK;
  }
  DlResult getType(comm::datalayer::MemoryType& type) override {
    type = comm::datalayer::MemoryType::Input;
    return comm::datalayer::DL_OK;
  }
  DlResult getMemoryMap(Variant& map) override {
    // Clear m_mapPublished to play memory whose owner has not yet supplied its map; the caller's
    // variant is then left as it was.
    if (!m_mapPublished.load()) return comm::datalayer::DL_RT_NOVALIDDATA;
    map = m_map;
    return comm::datalayer::DL_OK;
  }
  std::vector<uint8_t> m_image;
  Variant m_map;
  std::atomic<uint32_t> m_revision;
  std::atomic<bool> m_failBegin{false};
  std::atomic<bool> m_mapPublished{true};
  std::atomic<bool> m_failSize{false};
  std::atomic<int> m_begun{0};
  std::atomic<int> m_ended{0};
};

// The addresses registered on the providers of one test factory.
struct RegisteredNodes {
  // Shared by the providers, which add addresses, and the clients, which list them; hold the mutex
  // for either.
  std::mutex mutex;
  std::vector<std::string> addresses;
};

// A provider that takes every registration and serves nobody.
class ListingProvider : public comm::datalayer::IProvider {
 public:
  using DlResult = comm::datalayer::DlResult;
  explicit ListingProvider(std::shared_ptr<RegisteredNodes> nodes) : m_nodes(std::move(nodes)) {}
  DlResult registerType(const std::string&, const std::string&) override { return comm::datalayer::DL_OK; }
  DlResult registerType(const std::string&, const Variant&) override { return comm::datalayer::DL_OK; }
  DlResult getRegisteredType(const std::string&, Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult unregisterType(const std::string&) override { return comm::datalayer::DL_OK; }
  DlResult registerNode(const std::string& address, comm::datalayer::IProviderNode*) override {
    std::lock_guard<std::mutex> lock(m_nodes->mutex);
    m_nodes->addresses.push_back(address);
    return comm::datalayer::DL_OK;
  }
  DlResult registerNode(const char* address, comm::datalayer::IProviderNode* node) override {
    // Ends in the string version, so both kinds of registration reach the list. A null address is
    // entered as an empty one.
    return registerNode(std::string(address != nullptr ? address : ""), node);
  }
  // Accepted, but the address stays on the list, so a later listing still shows it.
  DlResult unregisterNode(const std::string&) override { return comm::datalayer::DL_OK; }
  DlResult unregisterNode(const char*) override { return comm::datalayer::DL_OK; }
  DlResult setTimeoutNode(comm::datalayer::IProviderNode*, uint32_t) override { return comm::datalayer::DL_OK; }
  DlResult start() override { return comm::datalayer::DL_OK; }
  DlResult stop() override { return comm::datalayer::DL_OK; }
  bool isConnected() const override { return true; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, comm::datalayer::ISubscriptionNode*) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult unregisterSubscriptionNode(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult getRegisteredNodePaths(Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult publishEvent(const Variant&, const Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult registerNodeRT(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult unregisterNodeRT(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult getRejectedNodePaths(Variant&) override { return comm::datalayer::DL_UNSUPPORTED; }

 private:
  std::shared_ptr<RegisteredNodes> m_nodes;
};

// A client whose node list is what the factory's providers registered, as
// the broker would list it; every other request is refused.
class ListingClient : public test_support::RefusingClient {
 public:
  using RefusingClient::readSync;
  explicit ListingClient(std::shared_ptr<RegisteredNodes> nodes) : m_nodes(std::move(nodes)) {}
  DlResult readSync(const std::string& address, Variant* data, const std::string&) override {
    // Answers just the one address under which the node list is read, and needs somewhere to put
    // the result.
    if (address != "datalayer/nodes" || data == nullptr) return comm::datalayer::DL_UNSUPPORTED;
    std::lock_guard<std::mutex> lock(m_nodes->mutex);
    return data->setValue(m_nodes->addresses);
  }

 private:
  std::shared_ptr<RegisteredNodes> m_nodes;
};

// A factory whose openMemory hands out the users a test registered, and
// DL_UNSUPPORTED like the real one for every other address. Clients and
// providers come from the wrapped factory when there is one; without one,
// after listNodes(), from the listing doubles above, else none.
class TestFactory : public comm::datalayer::IDataLayerFactory2 {
 public:
  // The wrapped factory is borrowed: it must outlive this one and isn't deleted here.
  explicit TestFactory(comm::datalayer::IDataLayerFactory2* inner = nullptr) : m_inner(inner) {}
  // The map of users has no lock, so add all memories before the component's threads start to open
  // them.
  void addMemory(const std::string& address, std::shared_ptr<TestMemoryUser> user) { m_users[address] = user; }
  // The oscilloscope's nodes then count as listed by the broker once they
  // are registered.
  void listNodes() { m_listed = std::make_shared<RegisteredNodes>(); }
  comm::datalayer::IClient* createClient(const std::string& c) override {
    // A wrapped factory comes first, even after listNodes(). The factory keeps no pointer to a
    // listing client it creates, so freeing it is up to the caller.
    if (m_inner) return m_inner->createClient(c);
    return m_listed ? new ListingClient(m_listed) : nullptr;
  }
  comm::datalayer::IProvider* createProvider(const std::string& c) override {
    if (m_inner) return m_inner->createProvider(c);
    return m_listed ? new ListingProvider(m_listed) : nullptr;
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             Variant&, const MemoryOwnerCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType, Variant&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             const MemoryOwnerCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const MemoryCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user, const std::string& address) override {
    {
      // Command threads may open memories at once.
      std::lock_guard<std::mutex> lock(m_openedMutex);
      // Noted before the lookup, so refused attempts show up too, and an address tried twice is
      // listed twice.
      m_opened.push_back(address);
    }
    auto it = m_users.find(address);
    if (it == m_users.end()) {
      if (m_inner) return m_inner->openMemory(user, address);
      return comm::datalayer::DL_UNSUPPORTED;
    }
    // Each opening of an address gets the same object, so all its users share one image, one set
    // of failure switches and one pair of counters.
    user = it->second;
    return comm::datalayer::DL_OK;
  }
  DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user) override {
    m_closed++;
    // Drops the caller's share alone. The factory keeps its own, so the address can be opened
    // again and the test can still look at the counters.
    user.reset();
    return comm::datalayer::DL_OK;
  }
  comm::datalayer::IClient* createClient2(const std::string& c) override {
    // The listing doubles aren't offered here: without a wrapped factory the result is null, even
    // after listNodes().
    return m_inner ? m_inner->createClient2(c) : nullptr;
  }
  comm::datalayer::IProvider* createProvider2(const std::string& c) override {
    return m_inner ? m_inner->createProvider2(c) : nullptr;
  }
  std::mutex m_openedMutex;
  comm::datalayer::IDataLayerFactory2* m_inner;
  std::shared_ptr<RegisteredNodes> m_listed;
  std::map<std::string, std::shared_ptr<TestMemoryUser>> m_users;
  std::vector<std::string> m_opened;
  int m_closed = 0;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = testing_support::tempPattern("osci-test-XXXXXX");
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer. On failure the path stays empty, and the destructor then removes nothing.
    const char* made = mkdtemp(pattern.data());
    m_path = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    // The form with an error code reports failure without an exception for it, which must not
    // leave a destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Copies the bytes as the host holds them, which is little-endian on a little-endian host. The
// caller keeps the range inside the image: 4 bytes at offset 2 fill bytes 2 to 5.
inline void setLe(std::vector<uint8_t>& image, size_t offset, const void* value, size_t size) {
  std::memcpy(image.data() + offset, value, size);
}

// The oscilloscope's traces, every level on, while the object lives.
class TraceCapture : public common::log::trace::ILogRealTime3 {
 public:
  // Remembers the trace it replaces, so captures can be nested as long as they end in reverse
  // order.
  TraceCapture() : m_previous(comm::osci::DebugTrace::getTrace()) {
    auto& states = comm::osci::DebugTrace::getEnableStates();
    // The order message, warning, error must match the indexes used in the destructor.
    m_was = {states.message.load(), states.warning.load(), states.error.load()};
    states.message = states.warning = states.error = true;
    comm::osci::DebugTrace::setTrace(this);
  }
  ~TraceCapture() override {
    comm::osci::DebugTrace::setTrace(m_previous);
    auto& states = comm::osci::DebugTrace::getEnableStates();
    states.message = m_was[0];
    states.warning = m_was[1];
    states.error = m_was[2];
  }
  common::log::trace::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override {
    va_list args;
    va_start(args, p);
    const auto result = logRealTimeVaList(code, p, args);
    va_end(args);
    return result;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters* p,
                                                     va_list args) override {
    char text[1024] = {};
    // The oscilloscope writes the extended record only.
    const auto* record = static_cast<const common::log::trace::LogParametersExtended*>(p);
    // Formatted into a local buffer before the lock is taken, so threads that trace at once wait
    // just for the append.
    if (record != nullptr && record->format != nullptr) vsnprintf(text, sizeof text, record->format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(text);
    return common::log::COMMON_RESULT_OK;
  }
  // Looks for a part of a line, whereas count() compares whole lines: after "start failed",
  // contains("start") is true and count("start") is 0.
  bool contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& line : m_lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
  }
  std::string all() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const auto& line : m_lines) out += line + "\n";
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  common::log::trace::ILogRealTime3* m_previous;
  std::array<bool, 3> m_was{};
};

}  // namespace osci_test
