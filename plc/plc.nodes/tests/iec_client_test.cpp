// The IEC data-layer client blocks as PLC programs use them: records laid
// out in an application's memory image, task bodies of the runtime
// stand-in calling the externals, a data-layer provider answering.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "comm/datalayer/flatc.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider_node.h"
#include "diagnosis_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "tarn_datalayer.h"
#include "plc_nodes_imports.h"
#include "support/refusing_client.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "tarn_externals.h"
#include "tarn_flatbuffer.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using plcrt::Sim;

// Serves fixed values; a node named "never" keeps its answers back.
class ValueNode : public comm::datalayer::IProviderNode {
 public:
  explicit ValueNode(Variant value, bool answer = true) : m_value(std::move(value)), m_answer(answer) {}
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    if (!m_answer) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_held.push_back(cb);
      return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    cb(DL_OK, &m_value);
  }
  void onWrite(const std::string&, const Variant* data, const ResponseCallback& cb) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_writes;
    if (data != nullptr) m_value = *data;
    cb(DL_OK, &m_value);
  }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  Variant value() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
  }
  int writes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
  }

 private:
  std::mutex m_mutex;
  Variant m_value;
  int m_writes = 0;
  bool m_answer;
  std::vector<ResponseCallback> m_held;
};

// Starts every request and keeps its answer handler, so a test answers it
// as often as it likes.
class KeepingClient final : public test_support::RefusingClient {
 public:
  using RefusingClient::readAsync;
  DlResult readAsync(const std::string&, const Variant&, const ResponseCallback& callback,
                     const std::string&) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_hold) {
      m_hold = false;
      m_waiting = true;
      m_released.wait(lock, [&] { return m_release; });
      m_waiting = false;
      return m_refusal;
    }
    m_single = callback;
    return DL_OK;
  }
  // The next read waits until release() and is then refused with `refusal`.
  void holdNextRead(DlResult refusal) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = true;
    m_release = false;
    m_refusal = refusal;
  }
  bool holding() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_release = true;
    m_released.notify_all();
  }
  DlResult readBulkAsync(const std::vector<BulkRequest>&, const BulkCallback& callback, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bulk = callback;
    return DL_OK;
  }
  ResponseCallback single() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_single;
  }
  BulkCallback bulk() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bulk;
  }
  void forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_single = nullptr;
    m_bulk = nullptr;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_hold = false;
  bool m_waiting = false;
  bool m_release = false;
  DlResult m_refusal = DL_OK;
  ResponseCallback m_single;
  BulkCallback m_bulk;
};

class KeepingFactory final : public comm::datalayer::IDataLayerFactory4 {
 public:
  explicit KeepingFactory(comm::datalayer::IClient* client) : m_client(client) {}
  comm::datalayer::IClient* createClient(const std::string&) override { return m_client; }
  comm::datalayer::IProvider* createProvider(const std::string&) override { return nullptr; }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             Variant&, const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType, Variant&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const MemoryCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&) override { return DL_UNSUPPORTED; }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>&) override { return DL_UNSUPPORTED; }
  comm::datalayer::IClient* createClient2(const std::string&) override { return m_client; }
  comm::datalayer::IProvider* createProvider2(const std::string&) override { return nullptr; }
  comm::datalayer::IClient* createClient3(const std::string&) override { return m_client; }
  comm::datalayer::IProvider* createProvider3(const std::string&) override { return nullptr; }

 private:
  comm::datalayer::IClient* m_client;
};

constexpr size_t AREA = 16384;

void NvSet(tagdl_nodevalue_struct* nv, const char* text) {
  struct {
    void* instance;
    const char* text;
    uint32_t result;
  } record{nv, text, 0};
  dl_nodevalue__setvaluestring(&record);
}

struct NvCheck {
  void* instance;
  int16_t type;
  uint32_t result;
};

// The records of an array writer and of an array reader.
struct NvArrayIn {
  void* instance;
  const void* data;
  uint32_t count;
  uint32_t result;
};
struct NvArrayOut {
  void* instance;
  uint32_t result;
  const void* data;
  uint32_t count;
};

struct Call {
  const char* name;
  size_t offset;
  size_t size;
};

// Signature and version of an external, from the component's table.
#define IEC_CLIENT_ROW(name, signature, version) {#name, {signature, version}},
const std::map<std::string, std::pair<uint32_t, uint32_t>> kRows = {TARN_DATALAYER_EXTERNALS(IEC_CLIENT_ROW)};
#undef IEC_CLIENT_ROW

class IecClientTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startDatalayer();
    CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
    startRuntime();
  }
  void TearDown() override {
    TarnDataLayerClientManager::instance().exit();
    CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
    NodesTest::TearDown();
    for (auto* node : nodes) delete node;
  }

  ValueNode* serve(const std::string& address, Variant value, bool answer = true) {
    auto* node = new ValueNode(std::move(value), answer);
    nodes.push_back(node);
    EXPECT_EQ(provider->registerNode(address, node), DL_OK);
    // The registration reaches the broker on its own time: wait until the
    // node answers, so a request of the test never races it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Variant seen;
    while (client->browseSync(address, &seen, "") != DL_OK && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return node;
  }

  // Downloads the application "Cli" whose task "Main" calls `body` each cycle.
  void downloadApp(const std::vector<Call>& body) {
    std::string calls;
    for (const auto& c : body) {
      const auto& row = kRows.at(c.name);
      if (!calls.empty()) calls += ",";
      calls += "{\"name\": \"" + std::string(c.name) + "\", \"signature\": " + std::to_string(row.first) +
               ", \"version\": " + std::to_string(row.second) + ", \"area\": \"memory\", \"offset\": " +
               std::to_string(c.offset) + ", \"size\": " + std::to_string(c.size) + "}";
    }
    const std::string json = R"({"name": "Cli", "parent": "", "options": 0,
      "info": {"author": "a", "version": "1", "description": "d", "profile": "p", "compiler": "3.5", "lastChanged": 0},
      "project": {"name": "P", "title": "t", "version": "1", "author": "a", "description": "d"},
      "areas": [{"name": "memory", "segment": 16, "size": )" +
                             std::to_string(AREA) + R"(}],
      "types": [{"name": "BLOCK", "class": "array", "element": "BYTE", "ranges": [[0, )" +
                             std::to_string(AREA - 1) + R"(]]}],
      "symbols": [{"path": "GVL.base", "type": "BLOCK", "offset": 0, "access": "rw"}],
      "tasks": [{"name": "Main", "kind": "cyclic", "interval": 1000, "priority": 1, "body": [)" +
                             calls + "]}]}";
    ASSERT_EQ(download(json), ERR_OK);
    void* address = nullptr;
    size_t size = 0;
    ASSERT_EQ(Sim::variableAddress("Cli.GVL.base", &address, &size), ERR_OK);
    mem = static_cast<uint8_t*>(address);
    ASSERT_EQ(CmpDataLayer::instance().startApplication("Cli"), ERR_OK);
  }

  template <typename T>
  T* at(size_t offset) {
    return reinterpret_cast<T*>(mem + offset);
  }
  void call(const char* name, void* record) {
    const auto& row = kRows.at(name);
    ASSERT_EQ(Sim::callExternal(name, row.first, row.second, record), ERR_OK) << name;
  }
  // A node value in the image, initialised as the runtime would.
  tagdl_nodevalue_struct* nodeValue(size_t offset) {
    auto* nv = at<tagdl_nodevalue_struct>(offset);
    struct {
      void* instance;
      uint8_t retains, copy;
    } init{nv, 0, 0};
    call("dl_nodevalue__fb_init", &init);
    initialised.push_back(nv);
    return nv;
  }
  char* text(size_t offset, const std::string& value) {
    char* out = at<char>(offset);
    std::memcpy(out, value.c_str(), value.size() + 1);
    return out;
  }
  // Steps the runtime until `done` holds; answers come in other threads.
  template <typename F>
  bool stepUntil(F done) {
    for (int i = 0; i < 5000; ++i) {
      EXPECT_EQ(Sim::step(1), ERR_OK);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // n initialised type02 instances laid out from offset 0.
  std::vector<dl_clientrequest_struct*> type02Instances(size_t n) {
    std::vector<dl_clientrequest_struct*> out;
    for (size_t i = 0; i < n; ++i) {
      out.push_back(at<dl_clientrequest_struct>(i * sizeof(dl_clientrequest_struct)));
      dl_instance_params init{out.back()};
      call("dl_clienttype02__fb_init", &init);
      EXPECT_NE(out.back()->request, nullptr);
    }
    return out;
  }
  uint32_t sendRead(dl_clientrequest_struct* instance, const char* address) {
    dl_clienttype02_send_params p{instance, 0, address, DL_METHOD_READ, nullptr, nullptr, 0xFFFFFFFFu};
    call("dl_clienttype02__sendclientrequesttype02", &p);
    return p.ret;
  }
  // Holds the request thread on `first`: it has taken the record from the
  // queue and waits for the record's lock, which the caller now holds.
  bool holdRequestThreadOn(TarnRequest* first, const std::function<uint32_t()>& sendFirst) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (sendFirst() != DL_OK) return false;
      first->mutex.lock();
      if (first->startedAny && first->startedId == first->requestId.load()) {
        first->mutex.unlock();  // the thread was quicker: let it answer, try again
        if (!stepUntil([&] { return first->state.load(std::memory_order_acquire) != DL_ASYNCSTATE_ACTIVE; }))
          return false;
        continue;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (first->queued.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (first->queued.load() == 0) return true;
      first->mutex.unlock();
    }
    return false;
  }
  void releaseNodeValues() {
    for (auto* nv : initialised) {
      struct {
        void* instance;
        uint8_t copy;
      } exitRecord{nv, 0};
      call("dl_nodevalue__fb_exit", &exitRecord);
    }
    initialised.clear();
  }
  bool countersZero() {
    auto& m = TarnDataLayerClientManager::instance();
    return m.getStartedRequestsCounter() == 0 && m.getStartedRequestsThreadCounter() == 0 &&
           m.getStartedRequestsDatalayerCounter() == 0;
  }

  uint8_t* mem = nullptr;
  std::vector<ValueNode*> nodes;
  std::vector<tagdl_nodevalue_struct*> initialised;
};

TEST_F(IecClientTest, ExternalsAreRegisteredWithTheirSignaturesAndBoundAtDownload) {
  std::map<std::string, plcrt::ApiInfo> seen;
  for (const auto& api : Sim::apis())
    if (api.cmpId == CMPID_PLC_NODES) seen[api.name] = api;
  ASSERT_EQ(seen.size(), kRows.size());
  const struct {
    const char* name;
    uint32_t signature, version;
  } table[] = {
      {"dl_clientmanager__sendclientrequest", 0xF4D417B8u, 0x01020200u},
      {"dl_clienttype02__getclientresponsetype02", 0x3CDE3843u, 0x01020500u},
      {"dl_clientbulk__getclientresponsebulk", 0x028D0937u, 0x01020904u},
      {"dl_nodevalue__gettype", 0x77ABF826u, 0x01020303u},
      {"dl_nodevalue__setsharedpointer", seen["dl_nodevalue__setsharedpointer"].signature, 0x01020800u},
      {"dl_nodevalue__getvaluetimestamp", seen["dl_nodevalue__getvaluetimestamp"].signature, 0x01140003u},
      {"dl_convertnodevaluetodiagnosis", 0x70AB2B52u, 0x01020303u},
  };
  for (const auto& row : table) {
    ASSERT_TRUE(seen.count(row.name)) << row.name;
    EXPECT_EQ(seen[row.name].flag, 1) << row.name;
    EXPECT_EQ(seen[row.name].signature, row.signature) << row.name;
    EXPECT_EQ(seen[row.name].version, row.version) << row.name;
  }
  // A body naming a wrong signature is refused at download.
  std::string why;
  const std::string bad = R"({"name": "Bad", "parent": "", "options": 0,
    "info": {"author": "a", "version": "1", "description": "d", "profile": "p", "compiler": "3.5", "lastChanged": 0},
    "project": {"name": "P", "title": "t", "version": "1", "author": "a", "description": "d"},
    "areas": [{"name": "memory", "segment": 16, "size": 64}], "types": [], "symbols": [],
    "tasks": [{"name": "T", "kind": "cyclic", "interval": 1000, "priority": 1,
      "body": [{"name": "dl_clientmanager__sendclientrequest", "signature": 1, "version": 16908800,
                "area": "memory", "offset": 0, "size": 56}]}]})";
  EXPECT_NE(Sim::downloadText(bad, "bad", &why), ERR_OK);
}

TEST_F(IecClientTest, ClientManagerRequestIsAnsweredOverCyclesAndReleasedByTheResponse) {
  Variant v;
  v.setValue(int32_t{4711});
  serve("test/int32", v);
  // Records: getclientresponse at 0 (the task body), value at 64, address at 128.
  downloadApp({{"dl_clientmanager__getclientresponse", 0, 40}});
  auto* nv = nodeValue(64);

  // The manager's client exists since CH_INIT3; a second one is refused.
  dl_clientmanager_createclient_params create{nullptr, text(256, "intern"), 0, at<RTS_UINTPTR>(304)};
  *create.handle = 77;
  call("dl_clientmanager__createclient", &create);
  EXPECT_EQ(create.ret, DL_ALREADY_EXISTS);
  EXPECT_EQ(*create.handle, 77u);
  create.connection = text(256, "tcp://127.0.0.1:2069");
  call("dl_clientmanager__createclient", &create);
  EXPECT_EQ(create.ret, DL_UNSUPPORTED);

  auto* get = at<dl_clientmanager_getclientresponse_params>(0);
  dl_clientmanager_sendclientrequest_params send{nullptr, 0xABCD00000000ull, text(128, "test/int32"),
                                                 DL_METHOD_READ, nullptr, 0, 0};
  call("dl_clientmanager__sendclientrequest", &send);  // any handle with low 32 bits 0
  ASSERT_EQ(send.ret, DL_OK);
  get->handle = 0;
  get->requestId = send.requestId;
  get->value = nv;
  get->ret = -1;
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(get->ret).load() == DL_ASYNCSTATE_DONE; }))
      << get->ret << " " << std::hex << get->result;
  EXPECT_EQ(get->result, DL_OK);
  EXPECT_EQ(nv->pVariant->getType(), VariantType::INT32);
  EXPECT_EQ(nv->pVariant->getInt32(), 4711);
  // The next cycle finds the request released.
  attachTrace();
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(get->ret, DL_ASYNCSTATE_INVALID_REQUEST);
  EXPECT_EQ(get->result, DL_INVALID_HANDLE);
  EXPECT_TRUE(traced("Invalid request id"));
  EXPECT_TRUE(countersZero());

  // Failures of the send: a null address, an unknown method, after exit.
  const struct {
    const char* address;
    int16_t method;
    DlResult expected;
  } failures[] = {
      {nullptr, DL_METHOD_READ, DL_INVALID_HANDLE},
      {"test/int32", 12, DL_UNSUPPORTED},
      {"test/int32", DL_METHOD_WRITE, DL_INVALID_HANDLE},  // write without a value
  };
  for (const auto& f : failures) {
    send.address = f.address;
    send.method = f.method;
    send.value = nullptr;
    call("dl_clientmanager__sendclientrequest", &send);
    EXPECT_EQ(send.ret, static_cast<uint32_t>(f.expected)) << f.method;
  }
  EXPECT_TRUE(countersZero());
  TarnDataLayerClientManager::instance().exit();
  send.address = text(128, "test/int32");
  send.method = DL_METHOD_READ;
  call("dl_clientmanager__sendclientrequest", &send);
  EXPECT_EQ(send.ret, DL_INVALID_HANDLE);
  EXPECT_TRUE(traced("Invalid client id"));
  releaseNodeValues();
}

TEST_F(IecClientTest, Type02RestartCountsAndTheLastSendDecides) {
  Variant v;
  v.setValue(std::string("first"));
  auto* node = serve("test/text", v);
  // Instance at 0, get record at 64 (the body), send record at 128, values at 256/272.
  downloadApp({{"dl_clienttype02__getclientresponsetype02", 64, 48}});
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clienttype02__fb_init", &init);
  ASSERT_NE(instance->request, nullptr);
  auto* in = nodeValue(256);
  auto* out = nodeValue(272);
  const char* nvText = text(512, "second");
  NvSet(in, nvText);

  auto& manager = TarnDataLayerClientManager::instance();
  const int32_t restartsBefore = manager.getRestartedRequestsCounter();
  auto* send = at<dl_clienttype02_send_params>(128);
  *send = {instance, 0, text(400, "test/text"), DL_METHOD_WRITE, in, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", send);
  ASSERT_EQ(send->ret, DL_OK);
  call("dl_clienttype02__sendclientrequesttype02", send);  // while still active: a restart
  ASSERT_EQ(send->ret, DL_OK);
  // The queued value is a copy: the task changing its node value now does
  // not change what is written.
  NvSet(in, "changed");
  auto* get = at<dl_clienttype02_get_params>(64);
  *get = {instance, 0, nullptr, out, instance->request, -1, 0};
  ASSERT_TRUE(stepUntil([&] {
    const int16_t s = std::atomic_ref<int16_t>(get->ret).load();
    return s == DL_ASYNCSTATE_DONE || s == DL_ASYNCSTATE_ERROR;
  }));
  EXPECT_EQ(get->ret, DL_ASYNCSTATE_DONE);
  EXPECT_EQ(get->result, DL_OK);
  EXPECT_STREQ(node->value().getString(), "second");
  EXPECT_STREQ(out->pVariant->getString(), "second");
  EXPECT_GE(manager.getRestartedRequestsCounter() - restartsBefore, 0);
  // A stale first answer never lowers the counters twice.
  ASSERT_TRUE(stepUntil([&] { return countersZero(); }));
  EXPECT_TRUE(countersZero());

  // A null address is refused like a missing client, and leaves the record.
  attachTrace();
  send->address = nullptr;
  call("dl_clienttype02__sendclientrequesttype02", send);
  EXPECT_EQ(send->ret, DL_INVALID_HANDLE);
  EXPECT_TRUE(traced("Invalid client id ("));
  EXPECT_EQ(instance->request->state.load(), DL_ASYNCSTATE_DONE);

  // A null record pointer in the get record.
  get->request = nullptr;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(get->ret, DL_ASYNCSTATE_INVALID_REQUEST);
  EXPECT_EQ(get->result, DL_INVALID_HANDLE);
  call("dl_clienttype02__fb_exit", &init);
  EXPECT_EQ(instance->request, nullptr);
  // A send of the disposed instance reaches the client, which has no record.
  send->address = text(400, "test/text");
  call("dl_clienttype02__sendclientrequesttype02", send);
  EXPECT_EQ(send->ret, DL_INVALID_HANDLE);
  releaseNodeValues();
}

TEST_F(IecClientTest, BulkAnswersOnePerRequestInOrderWithTheirOwnResults) {
  Variant a, b;
  a.setValue(int16_t{-3});
  b.setValue(3.5);
  serve("test/a", a);
  serve("test/b", b);
  // Instance 0, send 64, get 128 (body), requests at 256 (3 x 24), responses at 512 (3 x 48).
  downloadApp({{"dl_clientbulk__getclientresponsebulk", 128, 48}});
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clientbulk__fb_init", &init);
  auto* requests = at<tagDL_BulkRequest>(256);
  auto* responses = at<tagDL_BulkResponse>(512);
  const char* names[] = {"test/a", "test/missing", "test/b"};
  for (int i = 0; i < 3; ++i) {
    requests[i].address = text(1024 + 64 * i, names[i]);
    requests[i].value = *nodeValue(2048 + 16 * i);
    initialised.pop_back();  // the copy in the entry is what is released below
    initialised.push_back(&requests[i].value);
    responses[i].address = at<char>(3072 + 64 * i);
    responses[i].addressLength = 32;
    responses[i].value = *nodeValue(4096 + 16 * i);
    initialised.pop_back();
    initialised.push_back(&responses[i].value);
  }
  auto* send = at<dl_clientbulk_send_params>(64);
  *send = {instance, 0, requests, 3, DL_METHOD_READ_BULK, {}, 0};
  // A null address anywhere sends nothing.
  const char* kept = requests[1].address;
  requests[1].address = nullptr;
  call("dl_clientbulk__sendclientrequestbulk", send);
  EXPECT_EQ(send->ret, DL_NOT_INITIALIZED);
  EXPECT_EQ(instance->request->state.load(), DL_ASYNCSTATE_IDLE);
  requests[1].address = kept;
  send->count = 0;
  call("dl_clientbulk__sendclientrequestbulk", send);
  EXPECT_EQ(send->ret, DL_INVALID_VALUE);
  send->count = 3;
  call("dl_clientbulk__sendclientrequestbulk", send);
  ASSERT_EQ(send->ret, DL_OK);

  auto* get = at<dl_clientbulk_get_params>(128);
  *get = {instance, 0, nullptr, responses, nullptr, -1, 0};
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(get->ret).load() == DL_ASYNCSTATE_DONE; }));
  EXPECT_EQ(get->result, DL_OK_WITH_ERRORS);
  EXPECT_EQ(std::string(responses[0].address, 6), "test/a");
  EXPECT_EQ(responses[0].result, DL_OK);
  EXPECT_EQ(responses[0].value.pVariant->getInt16(), -3);
  EXPECT_TRUE(static_cast<int32_t>(responses[1].result) < 0);
  EXPECT_EQ(responses[2].result, DL_OK);
  EXPECT_EQ(responses[2].value.pVariant->getFloat64(), 3.5);
  EXPECT_TRUE(stepUntil([&] { return countersZero(); }));

  // Without an answer array: error state and "not initialised".
  get->entries = nullptr;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(get->ret, DL_ASYNCSTATE_ERROR);
  EXPECT_EQ(get->result, DL_NOT_INITIALIZED);

  // A negative count sends an empty list under the first entry's address;
  // a null address there is refused like a missing client.
  send->count = -1;
  requests[0].address = nullptr;
  call("dl_clientbulk__sendclientrequestbulk", send);
  EXPECT_EQ(send->ret, DL_INVALID_HANDLE);
  requests[0].address = text(1024, names[0]);
  call("dl_clientbulk__sendclientrequestbulk", send);
  ASSERT_EQ(send->ret, DL_OK);
  get->entries = responses;
  get->ret = -1;
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(get->ret).load() == DL_ASYNCSTATE_DONE; }));
  EXPECT_EQ(get->result, DL_OK);
  call("dl_clientbulk__fb_exit", &init);
  releaseNodeValues();
}

// A bulk record re-armed with a shorter request list whose start then fails
// keeps the answers of its earlier send; the response query fills only as
// many entries as the current request list has, the size of the PLC's array.
TEST_F(IecClientTest, AShorterBulkSendThatFailsFillsOnlyItsOwnEntries) {
  const char* names[] = {"test/a", "test/b", "test/c"};
  for (int i = 0; i < 3; ++i) {
    Variant v;
    v.setValue(int32_t{i});
    serve(names[i], v);
  }
  // Instance 0, send 64, get 128 (body), requests at 256 (3 x 24), responses at 512 (3 x 48).
  downloadApp({{"dl_clientbulk__getclientresponsebulk", 128, 48}});
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clientbulk__fb_init", &init);
  auto* requests = at<tagDL_BulkRequest>(256);
  auto* responses = at<tagDL_BulkResponse>(512);
  for (int i = 0; i < 3; ++i) {
    requests[i].address = text(1024 + 64 * i, names[i]);
    requests[i].value = *nodeValue(2048 + 16 * i);
    initialised.pop_back();
    initialised.push_back(&requests[i].value);
    responses[i].address = at<char>(3072 + 64 * i);
    responses[i].addressLength = 32;
    responses[i].value = *nodeValue(4096 + 16 * i);
    initialised.pop_back();
    initialised.push_back(&responses[i].value);
  }
  auto* send = at<dl_clientbulk_send_params>(64);
  *send = {instance, 0, requests, 3, DL_METHOD_READ_BULK, {}, 0};
  call("dl_clientbulk__sendclientrequestbulk", send);
  ASSERT_EQ(send->ret, DL_OK);
  auto* get = at<dl_clientbulk_get_params>(128);
  *get = {instance, 0, nullptr, responses, nullptr, -1, 0};
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(get->ret).load() == DL_ASYNCSTATE_DONE; }));
  ASSERT_EQ(get->result, DL_OK);
  ASSERT_EQ(instance->request->bulkResponses.size(), 3u);

  // One request, with a method the client does not know: the request thread
  // refuses the start and the earlier three answers stay in the record.
  get->entries = nullptr;  // the body's query waits
  send->count = 1;
  send->method = 12;
  call("dl_clientbulk__sendclientrequestbulk", send);
  ASSERT_EQ(send->ret, DL_OK);
  ASSERT_TRUE(stepUntil([&] { return instance->request->state.load() == DL_ASYNCSTATE_ERROR; }));
  // The PLC's array now has one entry; the two behind it are other data.
  for (int i = 1; i < 3; ++i) {
    responses[i].result = 0xDEADu;
    responses[i].timestamp = 7;
    std::memset(responses[i].address, 'x', 8);
  }
  get->entries = responses;
  get->ret = -1;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(get->ret, DL_ASYNCSTATE_ERROR);
  EXPECT_EQ(get->result, DL_UNSUPPORTED);
  EXPECT_EQ(std::string(responses[0].address, 6), "test/a");
  EXPECT_EQ(responses[0].result, DL_OK);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(responses[i].result, 0xDEADu) << i;
    EXPECT_EQ(responses[i].timestamp, 7u) << i;
    EXPECT_EQ(std::string(responses[i].address, 8), "xxxxxxxx") << i;
  }
  call("dl_clientbulk__fb_exit", &init);
  releaseNodeValues();
}

TEST_F(IecClientTest, AnAnswerThatNeverComesEndsInTimeoutWithoutBlockingTheTask) {
  serve("test/never", Variant(), false);
  auto* shared = system->factory()->createClient3("intern");
  ASSERT_EQ(shared->setTimeout(comm::datalayer::RESPONSE, 200), DL_OK);
  downloadApp({{"dl_clienttype02__getclientresponsetype02", 64, 48}});
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clienttype02__fb_init", &init);
  auto* send = at<dl_clienttype02_send_params>(128);
  *send = {instance, 0, text(400, "test/never"), DL_METHOD_READ, nullptr, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", send);
  ASSERT_EQ(send->ret, DL_OK);
  auto* get = at<dl_clienttype02_get_params>(64);
  *get = {instance, 0, nullptr, nullptr, instance->request, -1, 0};
  int activeCycles = 0;
  ASSERT_TRUE(stepUntil([&] {
    const int16_t s = std::atomic_ref<int16_t>(get->ret).load();
    if (s == DL_ASYNCSTATE_ACTIVE) ++activeCycles;
    return s == DL_ASYNCSTATE_ERROR;
  }));
  EXPECT_GT(activeCycles, 5);  // the task kept cycling meanwhile
  EXPECT_EQ(get->result, DL_TIMEOUT);
  EXPECT_TRUE(countersZero());
  call("dl_clienttype02__fb_exit", &init);
  shared->setTimeout(comm::datalayer::RESPONSE, 3000);
}

TEST_F(IecClientTest, ADisposedActiveRecordIsFreedByTheFirstCleanUpAfterItsAnswer) {
  serve("test/never", Variant(), false);
  auto* shared = system->factory()->createClient3("intern");
  ASSERT_EQ(shared->setTimeout(comm::datalayer::RESPONSE, 200), DL_OK);
  auto& manager = TarnDataLayerClientManager::instance();
  manager.init();  // last clean-up: now
  downloadApp({});
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clienttype02__fb_init", &init);
  TarnRequest* record = instance->request;
  dl_clienttype02_send_params send{instance, 0, text(400, "test/never"), DL_METHOD_READ, nullptr, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", &send);
  ASSERT_EQ(send.ret, DL_OK);
  call("dl_clienttype02__fb_exit", &init);  // still active: deferred
  EXPECT_EQ(requestsToDelete(), 1u);
  setLastCleanupAgo(1001);
  manager.commCycle();  // answer not in yet: kept
  EXPECT_EQ(requestsToDelete(), 1u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (record->state.load() == DL_ASYNCSTATE_ACTIVE && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  setLastCleanupAgo(500);
  manager.commCycle();  // within the interval since the last clean-up: nothing
  EXPECT_EQ(requestsToDelete(), 1u);
  setLastCleanupAgo(1001);
  manager.commCycle();
  EXPECT_EQ(requestsToDelete(), 0u);
  shared->setTimeout(comm::datalayer::RESPONSE, 3000);
}

TEST_F(IecClientTest, DirectClientRequestsFollowTheStateVariable) {
  Variant v;
  v.setValue(uint64_t{1} << 40);
  serve("test/u64", v);
  serve("test/late", Variant(), false);
  // Instance at 0; read record at 64 (the body); state at 200, result at 204.
  downloadApp({{"dl_client__readasync", 64, 48}});
  auto* instance = at<dl_client_struct>(0);
  dl_instance_params init{instance};
  call("dl_client__fb_init", &init);
  auto* value = nodeValue(256);
  auto* read = at<dl_client_readasync_params>(64);
  int16_t* state = at<int16_t>(200);
  uint32_t* result = at<uint32_t>(204);
  *read = {instance, text(300, "test/u64"), value, state, result, 0};
  // Before createclient: no client.
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(read->ret, DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(*state, DL_ASYNCSTATE_IDLE);

  // No connection text: nothing to ask the factory for.
  dl_client_createclient_params create{instance, nullptr, 0};
  call("dl_client__createclient", &create);
  EXPECT_EQ(create.ret, DL_INVALID_ADDRESS);
  create.connection = text(400, "intern");
  call("dl_client__createclient", &create);
  ASSERT_EQ(create.ret, DL_OK);
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(*state).load() == DL_ASYNCSTATE_DONE; }));
  EXPECT_EQ(read->ret, DL_OK);
  EXPECT_EQ(*result, DL_OK);
  EXPECT_EQ(value->pVariant->getUint64(), uint64_t{1} << 40);
  // While the state is not reset nothing is sent again.
  value->pVariant->setValue(int8_t{1});
  ASSERT_EQ(Sim::step(3), ERR_OK);
  EXPECT_EQ(value->pVariant->getType(), VariantType::INT8);
  // A missing value answers 2 and leaves the state.
  read->value = nullptr;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(read->ret, DL_OK_WITH_ERRORS);
  EXPECT_EQ(*state, DL_ASYNCSTATE_DONE);
  // Also without a state variable the missing value is reported first;
  // with the value but no state there is nothing the answer could write.
  read->state = nullptr;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(read->ret, DL_OK_WITH_ERRORS);
  read->value = value;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(read->ret, DL_INVALID_VALUE);
  read->state = state;
  read->value = nullptr;

  // A late answer after fb_exit is dropped, not written into PLC memory.
  auto* shared = system->factory()->createClient3("intern");
  ASSERT_EQ(shared->setTimeout(comm::datalayer::RESPONSE, 150), DL_OK);
  read->value = value;
  read->address = text(300, "test/late");
  *state = DL_ASYNCSTATE_IDLE;
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(*state, DL_ASYNCSTATE_ACTIVE);
  ASSERT_EQ(CmpDataLayer::instance().stopApplication("Cli"), ERR_OK);
  call("dl_client__fb_exit", &init);
  *state = 1234;
  // A second block asks the same client for the same node after it: the
  // client times its requests out oldest first, so once this one has ended
  // the first one's answer has come and gone.
  auto* second = at<dl_client_struct>(1024);
  dl_instance_params secondInit{second};
  call("dl_client__fb_init", &secondInit);
  dl_client_createclient_params secondCreate{second, text(1100, "intern"), 0};
  call("dl_client__createclient", &secondCreate);
  ASSERT_EQ(secondCreate.ret, DL_OK);
  int16_t* secondState = at<int16_t>(1200);
  uint32_t* secondResult = at<uint32_t>(1204);
  *secondState = DL_ASYNCSTATE_IDLE;
  dl_client_readasync_params secondRead{second, text(1300, "test/late"), value, secondState, secondResult, 0};
  call("dl_client__readasync", &secondRead);
  ASSERT_EQ(secondRead.ret, DL_OK);
  for (int i = 0; i < 3000 && std::atomic_ref<int16_t>(*secondState).load() == DL_ASYNCSTATE_ACTIVE; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(std::atomic_ref<int16_t>(*secondState).load(), DL_ASYNCSTATE_ERROR);
  EXPECT_EQ(*state, 1234);
  call("dl_client__fb_exit", &secondInit);
  shared->setTimeout(comm::datalayer::RESPONSE, 3000);
  releaseNodeValues();
}

// Which function a trace record names, for a text it contains.
std::string tracedFunction(const platform::logsvc::Record& record, const std::string& part) {
  for (const auto& e : record.entries())
    if (e.text.find(part) != std::string::npos) return e.functionName;
  return "";
}

// Which source file a trace record names, for a text it contains.
std::string tracedFile(const platform::logsvc::Record& record, const std::string& part) {
  for (const auto& e : record.entries())
    if (e.text.find(part) != std::string::npos) return e.fileName;
  return "";
}

TEST_F(IecClientTest, FailedAnswersAreTracedByTheirHandlersAndAClientsEndTracesTheEmptyQueue) {
  downloadApp({});
  attachTrace();
  // A queued read of a node nobody serves.
  auto* instance = at<dl_clientrequest_struct>(0);
  dl_instance_params init{instance};
  call("dl_clienttype02__fb_init", &init);
  ASSERT_EQ(sendRead(instance, text(400, "test/nobody")), DL_OK);
  ASSERT_TRUE(stepUntil([&] { return instance->request->state.load() == DL_ASYNCSTATE_ERROR; }));
  // A direct read of it.
  auto* direct = at<dl_client_struct>(64);
  dl_instance_params directInit{direct};
  call("dl_client__fb_init", &directInit);
  dl_client_createclient_params create{direct, text(500, "intern"), 0};
  call("dl_client__createclient", &create);
  ASSERT_EQ(create.ret, DL_OK);
  int16_t* state = at<int16_t>(600);
  uint32_t* result = at<uint32_t>(604);
  dl_client_readasync_params read{direct, text(400, "test/nobody"), nodeValue(256), state, result, 0};
  call("dl_client__readasync", &read);
  ASSERT_EQ(read.ret, DL_OK);
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(*state).load() == DL_ASYNCSTATE_ERROR; }));
  EXPECT_NE(*result, DL_OK);

  TarnDataLayerClientManager::instance().exit();
  (void)traceTexts();  // flushes
  EXPECT_EQ(tracedFunction(record, "Client request failed ('"), "processDatalayerResponse");
  EXPECT_EQ(tracedFunction(record, "nodeName = 'test/nobody'"), "processDatalayerResponse");
  bool directTraced = false;
  for (const auto& e : record.entries())
    if (e.text.find("Client request failed ('") != std::string::npos && e.text.find("nodeName") == std::string::npos)
      directTraced = e.functionName == "processClientResponse";
  EXPECT_TRUE(directTraced);
  // The end of the client wakes its thread on an empty queue.
  EXPECT_EQ(tracedFunction(record, "No queue data available"), "threadDataLayerRequests");
  // The client's records name their file as the library's own name.
  for (const char* text : {"nodeName = 'test/nobody'", "No queue data available"})
    EXPECT_EQ(tracedFile(record, text), "tarn_datalayer") << text;
  call("dl_clienttype02__fb_exit", &init);
  call("dl_client__fb_exit", &directInit);
  releaseNodeValues();
}

// A start refused for a missing input is traced by the start of the
// request, whether the task's own call or the request thread started it.
TEST_F(IecClientTest, RefusedStartsAreTracedByTheStartOfTheRequest) {
  downloadApp({});
  attachTrace();
  auto& manager = TarnDataLayerClientManager::instance();
  RTS_UINTPTR id = 77;
  EXPECT_EQ(manager.sendClientRequest(0, "test/x", DL_METHOD_WRITE, nullptr, id), DL_INVALID_HANDLE);
  EXPECT_EQ(id, 77u);
  const std::vector<dl_clientrequest_struct*> instances = type02Instances(2);
  dl_clienttype02_send_params write{instances[0], 0, text(400, "test/x"), DL_METHOD_WRITE, nullptr, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", &write);
  ASSERT_EQ(write.ret, DL_OK);
  EXPECT_EQ(manager.sendClientRequestType02(0, "test/x", DL_METHOD_WRITE_BULK, nullptr, {}, instances[1]->request),
            DL_OK);
  ASSERT_TRUE(stepUntil([&] {
    return instances[0]->request->state.load(std::memory_order_acquire) == DL_ASYNCSTATE_ERROR &&
           instances[1]->request->state.load(std::memory_order_acquire) == DL_ASYNCSTATE_ERROR;
  }));
  EXPECT_EQ(instances[0]->request->result, DL_INVALID_HANDLE);
  EXPECT_EQ(instances[1]->request->result, DL_INVALID_HANDLE);
  (void)traceTexts();  // flushes
  int variantIn = 0;
  for (const auto& e : record.entries()) {
    if (e.text.find("Parameter 'variantIn' is mandatory") != std::string::npos) {
      ++variantIn;
      EXPECT_EQ(e.functionName, "startDatalayerRequest");
      EXPECT_EQ(e.fileName, "tarn_datalayer");
    }
  }
  EXPECT_EQ(variantIn, 2) << "the task's start and the thread's start";
  EXPECT_EQ(tracedFunction(record, "Parameter 'bulkRequestDataIn' is mandatory"), "startDatalayerRequest");
  EXPECT_EQ(tracedFunction(record, "Request failed, method = 4, result = "), "threadDataLayerRequests");
  EXPECT_EQ(tracedFunction(record, "Request failed, method = 7, result = "), "threadDataLayerRequests");
  for (auto* instance : instances) {
    dl_instance_params init{instance};
    call("dl_clienttype02__fb_exit", &init);
  }
}

TEST_F(IecClientTest, AWriteWithoutValueOutStillEndsAndDeletingTheSharedClientKeepsIt) {
  Variant v;
  v.setValue(int32_t{1});
  ValueNode* node = serve("test/w", v);
  attachTrace();
  downloadApp({});
  auto* instance = at<dl_client_struct>(0);
  dl_instance_params init{instance};
  call("dl_client__fb_init", &init);
  dl_client_createclient_params create{instance, text(400, "intern"), 0};
  call("dl_client__createclient", &create);
  ASSERT_EQ(create.ret, DL_OK);
  comm::datalayer::IClient* shared = system->factory()->createClient("intern");
  ASSERT_EQ(instance->client, shared);

  auto* in = nodeValue(256);
  in->pVariant->setValue(int32_t{42});
  int16_t* state = at<int16_t>(200);
  uint32_t* result = at<uint32_t>(204);
  *result = 77;
  dl_client_writeasync_params write{instance, text(300, "test/w"), in, nullptr, state, result, 0};
  call("dl_client__writeasync", &write);
  EXPECT_EQ(write.ret, DL_OK);
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(*state).load() == DL_ASYNCSTATE_DONE; }));
  EXPECT_EQ(*result, DL_OK);
  EXPECT_EQ(node->value().getInt32(), 42);

  // A request still outstanding when the client is deleted is answered
  // into the program's state and result all the same.
  serve("test/late", Variant(), false);
  auto* late = system->factory()->createClient3("intern");
  ASSERT_EQ(late->setTimeout(comm::datalayer::RESPONSE, 150), DL_OK);
  // The node holds reads back: the answer is the client's time-out.
  dl_client_readasync_params read{instance, text(300, "test/late"), in, state, result, 0};
  *state = DL_ASYNCSTATE_IDLE;
  call("dl_client__readasync", &read);
  EXPECT_EQ(read.ret, DL_OK);
  EXPECT_EQ(std::atomic_ref<int16_t>(*state).load(), DL_ASYNCSTATE_ACTIVE);

  dl_client_deleteclient_params remove{instance, 0};
  call("dl_client__deleteclient", &remove);
  EXPECT_EQ(remove.ret, DL_OK);
  EXPECT_EQ(instance->client, reinterpret_cast<comm::datalayer::IClient*>(static_cast<intptr_t>(-1)));
  ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(*state).load() == DL_ASYNCSTATE_ERROR; }));
  EXPECT_LT(static_cast<int32_t>(std::atomic_ref<uint32_t>(*result).load()), 0);
  late->setTimeout(comm::datalayer::RESPONSE, 3000);
  Variant seen;
  EXPECT_EQ(shared->readSync("test/w", &seen, ""), DL_OK);
  call("dl_client__deleteclient", &remove);
  EXPECT_EQ(remove.ret, DL_TOO_MANY_OPERATIONS);
  EXPECT_TRUE(traced("No client available"));
  call("dl_client__fb_exit", &init);
  releaseNodeValues();
}

// A direct request of dl_client is not counted when it starts, so its
// answer must not lower the open-request counters either: they would go
// below zero and under-count the manager's requests that are really open.
TEST_F(IecClientTest, ADirectAnswerLeavesTheOpenRequestCountersAsTheyWere) {
  Variant v;
  v.setValue(int32_t{5});
  serve("test/counted", v);
  downloadApp({});
  auto* instance = at<dl_client_struct>(0);
  dl_instance_params init{instance};
  call("dl_client__fb_init", &init);
  dl_client_createclient_params create{instance, text(400, "intern"), 0};
  call("dl_client__createclient", &create);
  ASSERT_EQ(create.ret, DL_OK);
  ASSERT_TRUE(countersZero());
  auto* value = nodeValue(256);
  int16_t* state = at<int16_t>(200);
  uint32_t* result = at<uint32_t>(204);
  for (int kind = 0; kind < 2; ++kind) {
    *state = DL_ASYNCSTATE_IDLE;
    if (kind == 0) {
      dl_client_readasync_params read{instance, text(300, "test/counted"), value, state, result, 0};
      call("dl_client__readasync", &read);
      ASSERT_EQ(read.ret, DL_OK);
    } else {
      dl_client_writeasync_params write{instance, text(300, "test/counted"), value, nullptr, state, result, 0};
      call("dl_client__writeasync", &write);
      ASSERT_EQ(write.ret, DL_OK);
    }
    ASSERT_TRUE(stepUntil([&] { return std::atomic_ref<int16_t>(*state).load() == DL_ASYNCSTATE_DONE; })) << kind;
    EXPECT_EQ(*result, DL_OK) << kind;
    auto& m = TarnDataLayerClientManager::instance();
    EXPECT_EQ(m.getStartedRequestsCounter(), 0) << kind;
    EXPECT_EQ(m.getStartedRequestsThreadCounter(), 0) << kind;
    EXPECT_EQ(m.getStartedRequestsDatalayerCounter(), 0) << kind;
  }
  call("dl_client__fb_exit", &init);
  releaseNodeValues();
}

TEST_F(IecClientTest, AClientWithoutFactoryRefusesAndALaterInitReplacesIt) {
  auto& manager = TarnDataLayerClientManager::instance();
  manager.exit();
  CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
  manager.init();  // before the factory: a client without a data-layer client
  ASSERT_NE(manager.getClient(0), nullptr);
  EXPECT_EQ(manager.getClient(0)->dataLayerClient(), nullptr);
  RTS_UINTPTR id = 0;
  EXPECT_EQ(manager.sendClientRequest(0, "test/x", DL_METHOD_READ, nullptr, id), DL_CREATION_FAILED);
  TarnRequest* record = TarnDataLayerClientManager::createClientRequest();
  EXPECT_EQ(manager.sendClientRequestType02(0, "test/x", DL_METHOD_READ, nullptr, {}, record), DL_CREATION_FAILED);
  EXPECT_TRUE(countersZero());
  // The factory arrives: the next init replaces the client, then keeps it.
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  manager.init();
  ASSERT_NE(manager.getClient(0), nullptr);
  EXPECT_NE(manager.getClient(0)->dataLayerClient(), nullptr);
  RTS_UINTPTR handle = 5;
  EXPECT_EQ(manager.createClient("", &handle), DL_ALREADY_EXISTS);
  EXPECT_EQ(handle, 5u);
  EXPECT_EQ(manager.deleteClient(7), DL_INVALID_HANDLE);
  manager.deleteClientRequest(record);
  EXPECT_EQ(requestsToDelete(), 0u);
}

// An answer handler of a client's thread may still ask for the manager
// while the process ends, after the guard has deleted it: it gets a manager
// again, not the null the guard left behind.
void askTheManagerAtExit() {
  std::fprintf(stderr, "open requests at exit: %d\n",
               TarnDataLayerClientManager::instance().getStartedRequestsCounter());
}

TEST(ClientManagerLifetimeTest, AManagerAskedForAfterTheGuardHasGoneIsMadeAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the guard, so run after the guard is destroyed.
        std::atexit(&askTheManagerAtExit);
        (void)TarnDataLayerClientManager::instance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "open requests at exit: 0");
}

// ---- Node values ----

class NodeValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct {
      void* instance;
      uint8_t retains, copy;
    } init{&nv, 0, 0};
    dl_nodevalue__fb_init(&init);
    ASSERT_NE(nv.pVariant, nullptr);
  }
  void TearDown() override {
    struct {
      void* instance;
      uint8_t copy;
    } exitRecord{&nv, 0};
    dl_nodevalue__fb_exit(&exitRecord);
    EXPECT_EQ(nv.pVariant, nullptr);
  }
  tagdl_nodevalue_struct nv{nullptr, nullptr};
};

template <typename V>
struct Get {
  void* instance;
  uint32_t result;
  V value;
};

TEST_F(NodeValueTest, IntegerAndFloatReadersReportRangeAndPrecision) {
  struct Case {
    const char* what;
    std::function<void(Variant&)> set;
    void (*reader)(void*);
    int64_t expected;
    DlResult result;
  };
  const Case cases[] = {
      {"int16 300 as uint8", [](Variant& v) { v.setValue(int16_t{300}); }, dl_nodevalue__getvalueuint8, 0, DL_LIMIT_MAX},
      {"int32 -1 as uint16", [](Variant& v) { v.setValue(int32_t{-1}); }, dl_nodevalue__getvalueuint16, 0, DL_LIMIT_MIN},
      {"float 300 as int8", [](Variant& v) { v.setValue(300.0f); }, dl_nodevalue__getvalueint8, 44, DL_INVALID_VALUE},
      {"float -1.5 as int32", [](Variant& v) { v.setValue(-1.5f); }, dl_nodevalue__getvalueint32, -1, DL_INVALID_VALUE},
      {"double 65535 as uint16", [](Variant& v) { v.setValue(65535.0); }, dl_nodevalue__getvalueuint16, 65535, DL_OK},
      {"float 255 as uint8", [](Variant& v) { v.setValue(255.0f); }, dl_nodevalue__getvalueuint8, 255, DL_OK},
      {"float 256 as uint8", [](Variant& v) { v.setValue(256.0f); }, dl_nodevalue__getvalueuint8, 0, DL_INVALID_VALUE},
      {"NaN as int16", [](Variant& v) { v.setValue(std::nan("")); }, dl_nodevalue__getvalueint16, 0, DL_INVALID_VALUE},
      {"bool as int8", [](Variant& v) { v.setValue(true); }, dl_nodevalue__getvalueint8, 1, DL_OK},
      {"string as int32", [](Variant& v) { v.setValue("7"); }, dl_nodevalue__getvalueint32, 0, DL_TYPE_MISMATCH},
  };
  for (const auto& c : cases) {
    c.set(*nv.pVariant);
    Get<int64_t> wide{&nv, 0xFFFFFFFFu, 0};
    Get<int32_t> mid{&nv, 0xFFFFFFFFu, 0};
    Get<int16_t> small{&nv, 0xFFFFFFFFu, 0};
    Get<int8_t> tiny{&nv, 0xFFFFFFFFu, 0};
    int64_t got = 0;
    uint32_t result = 0;
    if (c.reader == dl_nodevalue__getvalueint8 || c.reader == dl_nodevalue__getvalueuint8) {
      c.reader(&tiny);
      got = c.reader == dl_nodevalue__getvalueuint8 ? static_cast<uint8_t>(tiny.value) : tiny.value;
      result = tiny.result;
    } else if (c.reader == dl_nodevalue__getvalueint16 || c.reader == dl_nodevalue__getvalueuint16) {
      c.reader(&small);
      got = c.reader == dl_nodevalue__getvalueuint16 ? static_cast<uint16_t>(small.value) : small.value;
      result = small.result;
    } else {
      c.reader(&mid);
      got = mid.value;
      result = mid.result;
    }
    (void)wide;
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(result, static_cast<uint32_t>(c.result)) << c.what;
    // checkconvert agrees with the reader.
    const int16_t target = c.reader == dl_nodevalue__getvalueuint8    ? 3
                           : c.reader == dl_nodevalue__getvalueint8   ? 2
                           : c.reader == dl_nodevalue__getvalueuint16 ? 5
                           : c.reader == dl_nodevalue__getvalueint16  ? 4
                                                                      : 6;
    NvCheck check{&nv, target, 0};
    dl_nodevalue__checkconvert(&check);
    EXPECT_EQ(check.result, static_cast<uint32_t>(c.result)) << c.what;
  }
  nv.pVariant->setValue(1e300);
  Get<float> f{&nv, 0, 0};
  dl_nodevalue__getvaluefloat32(&f);
  EXPECT_EQ(f.result, DL_INVALID_VALUE);
  EXPECT_TRUE(std::isinf(f.value));
  nv.pVariant->setValue(1e-40f);
  dl_nodevalue__getvaluefloat32(&f);
  EXPECT_EQ(f.result, DL_OK);
  EXPECT_EQ(f.value, 0.0f);
}

TEST_F(NodeValueTest, WritersArraysSharedBuffersAndTheirReaders) {
  // Two texts of one and two characters: 5 bytes, 2 strings.
  const char* texts[] = {"a", "bc"};
  NvArrayIn set{&nv, texts, 2, 0xFFFFFFFFu};
  dl_nodevalue__setvaluearrayofstring(&set);
  EXPECT_EQ(set.result, DL_OK);
  EXPECT_EQ(nv.pVariant->getSize(), 5u);
  NvArrayOut arr{&nv, 0, nullptr, 0};
  dl_nodevalue__getvaluearrayofstring(&arr);
  EXPECT_EQ(arr.result, DL_OK);
  ASSERT_EQ(arr.count, 2u);
  EXPECT_STREQ(static_cast<const char* const*>(arr.data)[1], "bc");
  set.data = nullptr;
  set.count = 1;
  dl_nodevalue__setvaluearrayofstring(&set);
  EXPECT_EQ(set.result, DL_INVALID_VALUE);
  // A null text in the table has no length to take: it counts as empty.
  const char* withNull[] = {"a", nullptr, "b"};
  set = {&nv, withNull, 3, 0xFFFFFFFFu};
  dl_nodevalue__setvaluearrayofstring(&set);
  EXPECT_EQ(set.result, DL_OK);
  EXPECT_EQ(nv.pVariant->getSize(), 5u);
  dl_nodevalue__getvaluearrayofstring(&arr);
  ASSERT_EQ(arr.count, 3u);
  EXPECT_STREQ(static_cast<const char* const*>(arr.data)[1], "");
  // No text at all for a string: refused, the value stays.
  struct {
    void* instance;
    const char* text;
    uint32_t result;
  } noText{&nv, nullptr, 0};
  dl_nodevalue__setvaluestring(&noText);
  EXPECT_EQ(noText.result, DL_INVALID_VALUE);
  EXPECT_EQ(nv.pVariant->getType(), VariantType::ARRAY_STRING);

  // A borrowed buffer: the last byte becomes the end; three strings.
  char plc[7] = {'a', 'b', 0, 'c', 'd', 0, 'e'};
  struct {
    void* instance;
    int16_t type;
    void* data;
    uint64_t size;
    uint32_t result;
  } shared{&nv, 24, plc, sizeof(plc), 0xFFFFFFFFu};
  dl_nodevalue__setsharedpointer(&shared);
  EXPECT_EQ(shared.result, DL_OK);
  EXPECT_EQ(plc[6], 0);
  dl_nodevalue__getvaluearrayofstring(&arr);
  EXPECT_EQ(arr.count, 3u);
  EXPECT_TRUE(nv.pVariant->isNotOwned());
  shared.type = 6;
  dl_nodevalue__setsharedpointer(&shared);
  EXPECT_EQ(shared.result, DL_TYPE_MISMATCH);
  shared.type = 12;
  shared.data = nullptr;
  dl_nodevalue__setsharedpointer(&shared);
  EXPECT_EQ(shared.result, DL_INVALID_VALUE);
  // A zero-size buffer: the value still refers to the PLC's memory, borrowed,
  // and nothing in it is touched.
  for (const int16_t type : {int16_t{12}, int16_t{24}, int16_t{25}}) {
    SCOPED_TRACE(type);
    plc[0] = 'x';
    shared = {&nv, type, plc, 0, 0xFFFFFFFFu};
    dl_nodevalue__setsharedpointer(&shared);
    EXPECT_EQ(shared.result, DL_OK);
    EXPECT_EQ(plc[0], 'x');
    struct {
      void* instance;
      void* ret;
    } data{&nv, nullptr};
    dl_nodevalue__getdata(&data);
    EXPECT_EQ(data.ret, plc);
    struct {
      void* instance;
      uint64_t ret;
    } bytes{&nv, 99};
    dl_nodevalue__getsize(&bytes);
    EXPECT_EQ(bytes.ret, 0u);
    dl_nodevalue__getcount(&bytes);
    EXPECT_EQ(bytes.ret, type == 12 ? 1u : 0u);
    EXPECT_TRUE(nv.pVariant->isNotOwned());
    // No byte of a zero-size string is its end: it is no text.
    EXPECT_EQ(nv.pVariant->getString(), nullptr);
  }

  // An int16 through the array reader: mismatch, the data word, count 1;
  // an int32 array through it: mismatch, no pointer, its count.
  nv.pVariant->setValue(int16_t{5});
  dl_nodevalue__getvaluearrayofint16(&arr);
  EXPECT_EQ(arr.result, DL_TYPE_MISMATCH);
  EXPECT_NE(arr.data, nullptr);
  EXPECT_EQ(arr.count, 1u);
  const int32_t three[] = {1, 2, 3};
  nv.pVariant->setArray(VariantType::ARRAY_INT32, three, 3);
  dl_nodevalue__getvaluearrayofint16(&arr);
  EXPECT_EQ(arr.data, nullptr);
  EXPECT_EQ(arr.count, 3u);

  // Type texts and sizes.
  struct {
    void* instance;
    char ret[81];
  } typeText{&nv, {}};
  struct {
    void* instance;
    uint64_t ret;
  } size{&nv, 0};
  struct {
    void* instance;
    int16_t type;
    uint64_t size;
    uint32_t result;
  } settype{&nv, 13, 5, 0};
  dl_nodevalue__settype(&settype);
  dl_nodevalue__getcount(&size);
  EXPECT_EQ(size.ret, 5u);
  settype = {&nv, 29, 0, 0};
  dl_nodevalue__settype(&settype);  // outside 1..28: type 0
  dl_nodevalue__gettypeasstring(&typeText);
  EXPECT_STREQ(typeText.ret, "unknown");
  nv.pVariant->setType(VariantType::EMPTY);
  dl_nodevalue__gettypeasstring(&typeText);
  EXPECT_STREQ(typeText.ret, "empty");
  dl_nodevalue__getsize(&size);
  EXPECT_EQ(size.ret, 0u);

  // A node value that never saw fb_init is refused, nothing written.
  tagdl_nodevalue_struct bare{nullptr, nullptr};
  Get<int32_t> g{&bare, 0, 99};
  dl_nodevalue__getvalueint32(&g);
  EXPECT_EQ(g.result, DL_INVALID_HANDLE);
}

TEST_F(NodeValueTest, TypeQueriesAndReadersOfEveryKindOfValue) {
  struct Ret16 {
    void* instance;
    int16_t ret;
  };
  struct Ret64 {
    void* instance;
    uint64_t ret;
  };
  struct TypeText {
    void* instance;
    char ret[81];
  };
  // Type code, gettype, its text, getsize, getcount.
  struct Row {
    VariantType type;
    int16_t reported;
    const char* text;
    uint64_t size, count;
  };
  const Row rows[] = {
      {VariantType::UNKNOWN, 0, "unknown", 1, 0},      {VariantType::INT16, 4, "int16", 2, 1},
      {VariantType::TIMESTAMP, 27, "timestamp", 8, 1}, {VariantType::EMPTY, 0, "empty", 0, 1},
      {static_cast<VariantType>(30), 0, "", 1, 1},
  };
  for (const Row& row : rows) {
    nv.pVariant->setType(row.type);
    Ret16 type{&nv, -1};
    dl_nodevalue__gettype(&type);
    EXPECT_EQ(type.ret, row.reported) << row.text;
    TypeText text{&nv, {}};
    std::memset(text.ret, 'x', sizeof(text.ret));
    dl_nodevalue__gettypeasstring(&text);
    EXPECT_STREQ(text.ret, row.text);
    Ret64 size{&nv, 99}, count{&nv, 99};
    dl_nodevalue__getsize(&size);
    dl_nodevalue__getcount(&count);
    EXPECT_EQ(size.ret, row.size) << row.text;
    EXPECT_EQ(count.ret, row.count) << row.text;
  }

  // settype of a scalar ignores the size; a string by setvaluestring counts
  // its zero.
  struct {
    void* instance;
    int16_t type;
    uint64_t size;
    uint32_t result;
  } settype{&nv, 6, 5, 0xFFFFFFFFu};
  dl_nodevalue__settype(&settype);
  EXPECT_EQ(settype.result, DL_OK);
  Get<int32_t> i32{&nv, 0xFFFFFFFFu, 7};
  dl_nodevalue__getvalueint32(&i32);
  EXPECT_EQ(i32.result, DL_OK);
  EXPECT_EQ(i32.value, 0);
  NvSet(&nv, "abc");
  Ret64 size{&nv, 0}, count{&nv, 0};
  dl_nodevalue__getsize(&size);
  dl_nodevalue__getcount(&count);
  EXPECT_EQ(size.ret, 4u);
  EXPECT_EQ(count.ret, 1u);

  // No texts and no table: an empty array of strings.
  NvArrayIn strings{&nv, nullptr, 0, 0xFFFFFFFFu};
  dl_nodevalue__setvaluearrayofstring(&strings);
  EXPECT_EQ(strings.result, DL_OK);
  EXPECT_EQ(nv.pVariant->getType(), VariantType::ARRAY_STRING);

  // 64-bit and floating readers at their edges.
  nv.pVariant->setValue(uint64_t{1} << 63);
  Get<int64_t> i64{&nv, 0, 5};
  dl_nodevalue__getvalueint64(&i64);
  EXPECT_EQ(i64.result, DL_LIMIT_MAX);
  EXPECT_EQ(i64.value, 0);
  nv.pVariant->setValue(-1.0);
  Get<uint64_t> u64{&nv, 0, 5};
  dl_nodevalue__getvalueuint64(&u64);
  EXPECT_EQ(u64.result, DL_INVALID_VALUE);
  EXPECT_EQ(u64.value, 0u);
  nv.pVariant->setValue(std::nanf(""));
  Get<uint8_t> b{&nv, 0, 5};
  dl_nodevalue__getvaluebool8(&b);
  EXPECT_EQ(b.result, DL_OK);
  EXPECT_EQ(b.value, 1);
  Get<double> f64{&nv, 0, 0};
  dl_nodevalue__getvaluefloat64(&f64);
  EXPECT_EQ(f64.result, DL_INVALID_VALUE);
  nv.pVariant->setValue(1e-310);
  dl_nodevalue__getvaluefloat64(&f64);
  EXPECT_EQ(f64.result, DL_OK);
  EXPECT_EQ(f64.value, 0.0);

  // A timestamp through the uint64 array reader reads as its scalar.
  nv.pVariant->setTimestamp(42);
  NvArrayOut arr{&nv, 0, nullptr, 0};
  dl_nodevalue__getvaluearrayofuint64(&arr);
  EXPECT_EQ(arr.result, DL_TYPE_MISMATCH);
  ASSERT_NE(arr.data, nullptr);
  EXPECT_EQ(*static_cast<const uint64_t*>(arr.data), 42u);
  EXPECT_EQ(arr.count, 1u);

  // checkconvert outside 1..28 accepts only a value of type 0.
  NvCheck check{&nv, 0, 0};
  nv.pVariant->setValue(int8_t{1});
  dl_nodevalue__checkconvert(&check);
  EXPECT_EQ(check.result, DL_TYPE_MISMATCH);
  nv.pVariant->setType(VariantType::UNKNOWN);
  dl_nodevalue__checkconvert(&check);
  EXPECT_EQ(check.result, DL_OK);
  check.type = 1;
  nv.pVariant->setValue(int8_t{1});
  dl_nodevalue__checkconvert(&check);
  EXPECT_EQ(check.result, DL_OK);
}

// Readers of every other family against values of the types next to
// theirs; checkconvert answers what the reader of its target answers.
TEST_F(NodeValueTest, ReadersOfTheWiderAndTheTimestampTypesAndTheirCheck) {
  struct Case {
    const char* what;
    std::function<void(Variant&)> set;
    int16_t target;     // also the reader
    DlResult result;
    double value;       // what the reader delivers
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"int32 70000 as uint16", [](Variant& v) { v.setValue(int32_t{70000}); }, 5, DL_LIMIT_MAX, 0},
      {"int8 -1 as timestamp", [](Variant& v) { v.setValue(int8_t{-1}); }, 27, DL_LIMIT_MIN, 0},
      {"uint32 as timestamp", [](Variant& v) { v.setValue(uint32_t{7}); }, 27, DL_OK, 7},
      {"timestamp as uint32", [](Variant& v) { v.setTimestamp(70); }, 7, DL_OK, 70},
      {"bool as uint64", [](Variant& v) { v.setValue(true); }, 9, DL_OK, 1},
      {"double 1.5 as uint64", [](Variant& v) { v.setValue(1.5); }, 9, DL_INVALID_VALUE, 1},
      {"raw as int16", [](Variant& v) { v.setType(VariantType::RAW, 4); }, 4, DL_TYPE_MISMATCH, 0},
      {"empty as int32", [](Variant& v) { v.setType(VariantType::EMPTY); }, 6, DL_TYPE_MISMATCH, 0},
      {"float infinity as double", [inf](Variant& v) { v.setValue(inf); }, 11, DL_INVALID_VALUE, inf},
      {"int64 as double", [](Variant& v) { v.setValue(int64_t{-3}); }, 11, DL_OK, -3},
      {"double 3e38 as float", [](Variant& v) { v.setValue(3e38); }, 10, DL_OK, static_cast<float>(3e38)},
      {"string as float", [](Variant& v) { v.setValue("1"); }, 10, DL_TYPE_MISMATCH, 0},
      // A maximum that converts back to the next power of two: the source
      // lies beyond the bounds although the two compare equal.
      {"float 2^31 as int32", [](Variant& v) { v.setValue(2147483648.0f); }, 6, DL_INVALID_VALUE, 2147483647.0},
      {"float -2^31 as int32", [](Variant& v) { v.setValue(-2147483648.0f); }, 6, DL_OK, -2147483648.0},
      {"float 2^32 as uint32", [](Variant& v) { v.setValue(4294967296.0f); }, 7, DL_INVALID_VALUE, 4294967295.0},
      {"double 2^63 as int64", [](Variant& v) { v.setValue(9223372036854775808.0); }, 8, DL_INVALID_VALUE,
       9223372036854775807.0},
      {"double -2^63 as int64", [](Variant& v) { v.setValue(-9223372036854775808.0); }, 8, DL_OK,
       -9223372036854775808.0},
      {"double 2^64 as uint64", [](Variant& v) { v.setValue(18446744073709551616.0); }, 9, DL_INVALID_VALUE,
       18446744073709551615.0},
      {"float 2^64 as timestamp", [](Variant& v) { v.setValue(18446744073709551616.0f); }, 27, DL_INVALID_VALUE,
       18446744073709551615.0},
      {"double 2^63 as uint64", [](Variant& v) { v.setValue(9223372036854775808.0); }, 9, DL_OK,
       9223372036854775808.0},
  };
  for (const Case& c : cases) {
    c.set(*nv.pVariant);
    DlResult result = DL_FAILED;
    double got = -99;
    switch (c.target) {
      case 5: { Get<uint16_t> g{&nv, 0, 9}; dl_nodevalue__getvalueuint16(&g); result = g.result; got = g.value; break; }
      case 7: { Get<uint32_t> g{&nv, 0, 9}; dl_nodevalue__getvalueuint32(&g); result = g.result; got = g.value; break; }
      case 4: { Get<int16_t> g{&nv, 0, 9}; dl_nodevalue__getvalueint16(&g); result = g.result; got = g.value; break; }
      case 6: { Get<int32_t> g{&nv, 0, 9}; dl_nodevalue__getvalueint32(&g); result = g.result; got = g.value; break; }
      case 8: { Get<int64_t> g{&nv, 0, 9}; dl_nodevalue__getvalueint64(&g); result = g.result; got = static_cast<double>(g.value); break; }
      case 9: { Get<uint64_t> g{&nv, 0, 9}; dl_nodevalue__getvalueuint64(&g); result = g.result; got = static_cast<double>(g.value); break; }
      case 27: { Get<uint64_t> g{&nv, 0, 9}; dl_nodevalue__getvaluetimestamp(&g); result = g.result; got = static_cast<double>(g.value); break; }
      case 10: { Get<float> g{&nv, 0, 9}; dl_nodevalue__getvaluefloat32(&g); result = g.result; got = g.value; break; }
      case 11: { Get<double> g{&nv, 0, 9}; dl_nodevalue__getvaluefloat64(&g); result = g.result; got = g.value; break; }
      default: break;
    }
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(got, c.value) << c.what;
    NvCheck check{&nv, c.target, 0};
    dl_nodevalue__checkconvert(&check);
    EXPECT_EQ(check.result, static_cast<uint32_t>(c.result)) << c.what;
  }

  // A string through the string-array reader: a table of one; an array of
  // uint64 through the timestamp-array reader: its elements.
  nv.pVariant->setValue("abc");
  NvArrayOut arr{&nv, 0, nullptr, 0};
  dl_nodevalue__getvaluearrayofstring(&arr);
  EXPECT_EQ(arr.result, DL_TYPE_MISMATCH);
  ASSERT_NE(arr.data, nullptr);
  EXPECT_EQ(arr.count, 1u);
  EXPECT_STREQ(static_cast<const char* const*>(arr.data)[0], "abc");
  const uint64_t two[] = {5, 6};
  nv.pVariant->setArray(VariantType::ARRAY_UINT64, two, 2);
  dl_nodevalue__getvaluearrayoftimestamp(&arr);
  EXPECT_EQ(arr.result, DL_TYPE_MISMATCH);
  ASSERT_NE(arr.data, nullptr);
  EXPECT_EQ(arr.count, 2u);
  EXPECT_EQ(static_cast<const uint64_t*>(arr.data)[1], 6u);
  // The string reader of a number: no pointer.
  nv.pVariant->setValue(int32_t{1});
  Get<const char*> text{&nv, 0, "x"};
  dl_nodevalue__getvaluestring(&text);
  EXPECT_EQ(text.result, DL_TYPE_MISMATCH);
  EXPECT_EQ(text.value, nullptr);
  // bool8 as a target: numbers and timestamps convert, strings do not.
  for (const auto& [set, expected] : std::vector<std::pair<std::function<void(Variant&)>, DlResult>>{
           {[](Variant& v) { v.setTimestamp(1); }, DL_OK},
           {[](Variant& v) { v.setValue(2.5); }, DL_OK},
           {[](Variant& v) { v.setValue("t"); }, DL_TYPE_MISMATCH}}) {
    set(*nv.pVariant);
    NvCheck check{&nv, 1, 0};
    dl_nodevalue__checkconvert(&check);
    EXPECT_EQ(check.result, static_cast<uint32_t>(expected));
  }
}

TEST_F(NodeValueTest, DiagnosisIsTakenOnlyFromAVerifiedTable) {
  DL_Diagnosis out{};
  std::strcpy(out.dynamicDescription, "old");
  struct {
    void* value;
    DL_Diagnosis* diagnosis;
    uint32_t result;
  } conv{&nv, &out, 0};
  nv.pVariant->setValue(int32_t{1});
  dl_convertnodevaluetodiagnosis(&conv);
  EXPECT_EQ(conv.result, DL_TYPE_MISMATCH);
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  nv.pVariant->setFlatbuffers(junk, sizeof(junk));
  dl_convertnodevaluetodiagnosis(&conv);
  EXPECT_EQ(conv.result, DL_TYPE_MISMATCH);
  EXPECT_EQ(out.mainDiagnosisCode, 0u);

  flatbuffers::FlatBufferBuilder builder;
  comm::datalayer::DiagnosisBuilder diag(builder);
  diag.add_mainDiagnosisCode(0x0A0B0C0Du);
  diag.add_detailedDiagnosisCode(7);
  builder.Finish(diag.Finish());
  nv.pVariant->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  dl_convertnodevaluetodiagnosis(&conv);
  EXPECT_EQ(conv.result, DL_OK);
  EXPECT_EQ(out.mainDiagnosisCode, 0x0A0B0C0Du);
  EXPECT_EQ(out.detailedDiagnosisCode, 7u);
  EXPECT_STREQ(out.dynamicDescription, "old");  // absent description keeps the old one
}

TEST_F(IecClientTest, TheRecordBeyondTheQueueBoundIsRefusedAndStaysArmed) {
  Variant v;
  v.setValue(int32_t{3});
  serve("test/q", v);
  downloadApp({});
  constexpr size_t N = TarnDataLayerClient::QUEUE_CAPACITY + 2;
  const char* address = text(8000, "test/q");
  const std::vector<dl_clientrequest_struct*> instances = type02Instances(N);
  auto send = [&](size_t i) { return sendRead(instances[i], address); };
  auto state = [&](size_t i) { return instances[i]->request->state.load(std::memory_order_acquire); };

  // Hold the request thread on the first record; the queue is empty then.
  TarnRequest* first = instances[0]->request;
  ASSERT_TRUE(holdRequestThreadOn(first, [&] { return send(0); }));

  for (size_t i = 1; i <= TarnDataLayerClient::QUEUE_CAPACITY; ++i) ASSERT_EQ(send(i), DL_OK) << i;
  // The next record finds the queue full: the task is told, the record stays
  // armed and active until it is sent again.
  attachTrace();
  EXPECT_EQ(send(N - 1), DL_CREATION_FAILED);
  EXPECT_TRUE(traced("Could not push data to queue"));
  EXPECT_EQ(state(N - 1), DL_ASYNCSTATE_ACTIVE);
  EXPECT_EQ(instances[N - 1]->request->result, DL_OK);
  first->mutex.unlock();

  // Everything queued is answered, and the counters come back to zero.
  ASSERT_TRUE(stepUntil([&] {
    for (size_t i = 0; i + 1 < N; ++i)
      if (state(i) == DL_ASYNCSTATE_ACTIVE) return false;
    return countersZero();
  }));
  for (size_t i = 0; i + 1 < N; ++i) EXPECT_EQ(state(i), DL_ASYNCSTATE_DONE) << i;
  // The refused record is still active, but no answer comes for it: its
  // disposal frees it, as it does the answered ones.
  auto& manager = TarnDataLayerClientManager::instance();
  manager.checkRequestsToDelete();
  const size_t waiting = requestsToDelete();
  for (auto* instance : instances) {
    dl_instance_params init{instance};
    call("dl_clienttype02__fb_exit", &init);
  }
  EXPECT_EQ(requestsToDelete(), waiting);
}

// A restart while the first send still waits in the queue leaves two
// entries for one record. The record is written once for its last send:
// a second start of that send would write again after the task saw it done.
TEST_F(IecClientTest, ARecordQueuedTwiceByARestartIsWrittenOncePerSend) {
  Variant v;
  v.setValue(std::string("initial"));
  ValueNode* node = serve("test/once", v);
  Variant r;
  r.setValue(int32_t{1});
  serve("test/hold", r);
  downloadApp({});
  const std::vector<dl_clientrequest_struct*> instances = type02Instances(3);
  const char* hold = text(8000, "test/hold");
  TarnRequest* blocker = instances[0]->request;
  ASSERT_TRUE(holdRequestThreadOn(blocker, [&] { return sendRead(instances[0], hold); }));

  auto* in = nodeValue(256);
  NvSet(in, text(512, "first"));
  dl_clienttype02_send_params send{instances[1], 0, text(400, "test/once"), DL_METHOD_WRITE, in, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", &send);
  ASSERT_EQ(send.ret, DL_OK);
  NvSet(in, text(600, "second"));
  auto& manager = TarnDataLayerClientManager::instance();
  const int32_t restarts = manager.getRestartedRequestsCounter();
  call("dl_clienttype02__sendclientrequesttype02", &send);  // a restart: its record is queued twice
  ASSERT_EQ(send.ret, DL_OK);
  EXPECT_EQ(manager.getRestartedRequestsCounter() - restarts, 1) << "a send of an active record";
  TarnRequest* twice = instances[1]->request;
  EXPECT_EQ(twice->queued.load(), 2);
  blocker->mutex.unlock();

  // A read queued behind both entries is answered after them.
  ASSERT_TRUE(stepUntil([&] { return twice->queued.load() == 0; }));
  ASSERT_EQ(sendRead(instances[2], hold), DL_OK);
  ASSERT_TRUE(stepUntil([&] {
    return instances[2]->request->state.load(std::memory_order_acquire) == DL_ASYNCSTATE_DONE &&
           twice->state.load(std::memory_order_acquire) == DL_ASYNCSTATE_DONE;
  }));
  EXPECT_STREQ(node->value().getString(), "second");
  EXPECT_EQ(node->writes(), 1);
  for (auto* instance : instances) {
    dl_instance_params init{instance};
    call("dl_clienttype02__fb_exit", &init);
  }
  releaseNodeValues();
}

// The task goes on with its node value while its send waits in the queue:
// it changes it, then disposes of it. The request thread writes the value
// as it was sent, and never reads the task's node value.
TEST_F(IecClientTest, AQueuedWriteSendsTheValueAsItWasWhenSent) {
  Variant v;
  v.setValue(std::string("initial"));
  ValueNode* node = serve("test/sent", v);
  Variant r;
  r.setValue(int32_t{1});
  serve("test/hold", r);
  downloadApp({});
  const std::vector<dl_clientrequest_struct*> instances = type02Instances(2);
  TarnRequest* blocker = instances[0]->request;
  ASSERT_TRUE(holdRequestThreadOn(blocker, [&] { return sendRead(instances[0], text(8000, "test/hold")); }));

  auto* in = nodeValue(256);
  NvSet(in, text(512, "sent"));
  dl_clienttype02_send_params send{instances[1], 0, text(400, "test/sent"), DL_METHOD_WRITE, in, nullptr, 0};
  call("dl_clienttype02__sendclientrequesttype02", &send);
  ASSERT_EQ(send.ret, DL_OK);
  NvSet(in, text(600, "changed after the send"));
  releaseNodeValues();  // the node value's Variant is gone now
  ASSERT_EQ(in->pVariant, nullptr);
  blocker->mutex.unlock();

  TarnRequest* write = instances[1]->request;
  ASSERT_TRUE(stepUntil([&] {
    const int16_t s = write->state.load(std::memory_order_acquire);
    return s == DL_ASYNCSTATE_DONE || s == DL_ASYNCSTATE_ERROR;
  }));
  EXPECT_EQ(write->state.load(), DL_ASYNCSTATE_DONE);
  EXPECT_EQ(write->result, DL_OK);
  EXPECT_STREQ(node->value().getString(), "sent");
  for (auto* instance : instances) {
    dl_instance_params init{instance};
    call("dl_clienttype02__fb_exit", &init);
  }
}

// Whether a thread of this process sleeps (blocked in a join, a lock, a wait).
bool threadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Records still queued when their client ends were never started and get no
// answer: left active, their blocks would wait for good and the deletion
// list would never free the disposed ones. They end in error instead.
TEST_F(IecClientTest, RecordsQueuedWhenTheClientEndsEndInErrorAndAreFreed) {
  Variant v;
  v.setValue(int32_t{3});
  serve("test/q", v);
  downloadApp({});
  auto& manager = TarnDataLayerClientManager::instance();
  constexpr size_t N = 4;
  const char* address = text(8000, "test/q");
  const std::vector<dl_clientrequest_struct*> instances = type02Instances(N);
  auto send = [&](size_t i) { return sendRead(instances[i], address); };
  TarnRequest* first = instances[0]->request;
  ASSERT_TRUE(holdRequestThreadOn(first, [&] { return send(0); }));
  manager.checkRequestsToDelete();
  const size_t before = requestsToDelete();
  std::vector<TarnRequest*> queued;
  for (size_t i = 1; i < N; ++i) {
    ASSERT_EQ(send(i), DL_OK);
    queued.push_back(instances[i]->request);
    dl_instance_params init{instances[i]};
    call("dl_clienttype02__fb_exit", &init);  // disposed while active
  }
  EXPECT_EQ(requestsToDelete(), before + N - 1);

  // The client ends while its thread still holds the first record: once the
  // ending waits for the thread, the thread is let go.
  std::atomic<pid_t> ender{0};
  std::thread exiting([&] {
    ender.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    manager.exit();
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((ender.load() == 0 || manager.getClient(0) != nullptr || !threadSleeps(ender.load())) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  first->mutex.unlock();
  exiting.join();

  // Still held by the deletion list: they ended, in error, without an answer.
  for (TarnRequest* record : queued) {
    EXPECT_EQ(record->state.load(), DL_ASYNCSTATE_ERROR);
    EXPECT_EQ(record->result, DL_CREATION_FAILED);
  }
  manager.checkRequestsToDelete();
  EXPECT_EQ(requestsToDelete(), before) << "queued records were left active";
  dl_instance_params init{instances[0]};
  call("dl_clienttype02__fb_exit", &init);
}

TEST_F(IecClientTest, MethodArgumentsAreEncodedAndDecodedInAPlcTask) {
  comm::datalayer::FlatbuffersCItf itf = comm::datalayer::getFlatbuffersCItf();
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(&itf);
  comm::datalayer::genericfb::FbSchemaBuilder builder;
  void* table = nullptr;
  ASSERT_EQ(builder.addStructure("Args", &table), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "speed", reflection::Int, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "name", reflection::String, "", false, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);

  // Records at 64 (encode) and 128 (decode), the body's order.
  downloadApp({{"encodeinputstoflatbuffer", 64, 48}, {"decodeflatbuffertooutputs", 128, 56}});
  auto* schemaNode = nodeValue(256);
  auto* valueNode = nodeValue(272);
  *schemaNode->pVariant = schema;
  *at<int32_t>(600) = 1234;
  text(610, "belt");
  auto* inputs = at<tagPLCVariable>(320);
  inputs[0] = {at<int32_t>(600), 4, static_cast<int16_t>(APP_SYMBOL_TYPE_DINT), 0};
  inputs[1] = {at<char>(610), 16, static_cast<int16_t>(APP_SYMBOL_TYPE_STRING), 0};
  auto* outputs = at<tagPLCVariable>(352);
  outputs[0] = {at<int32_t>(700), 4, static_cast<int16_t>(APP_SYMBOL_TYPE_DINT), 0};
  outputs[1] = {at<char>(710), 3, static_cast<int16_t>(APP_SYMBOL_TYPE_STRING), 0};
  *at<uint16_t>(800) = 2;
  auto* encode = at<encodeinputstoflatbuffer_params>(64);
  *encode = {schemaNode, 2, inputs, valueNode, 0, 0xEEEEEEEEu, 0xEEEEEEEEu};
  auto* decode = at<decodeflatbuffertooutputs_params>(128);
  *decode = {schemaNode, valueNode, outputs, 0, at<uint16_t>(800), 0, 0xEEEEEEEEu, 0xEEEEEEEEu};
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(encode->mainDiag, 0u);
  EXPECT_EQ(encode->detailDiag, 0u);
  EXPECT_EQ(valueNode->pVariant->getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(decode->mainDiag, 0u);
  EXPECT_EQ(decode->detailDiag, 0u);
  EXPECT_EQ(*at<int32_t>(700), 1234);
  EXPECT_STREQ(at<char>(710), "be") << "cut to the variable";
  EXPECT_EQ(*at<uint16_t>(800), 2);
  releaseNodeValues();
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(nullptr);
}


// An answer that comes for a send whose record is no longer active (its
// answer came already) is traced with the record's state and changes
// nothing; an answer of an older send is not even looked at.
TEST_F(IecClientTest, AnAnswerAfterTheRecordEndedIsTracedAndChangesNothing) {
  KeepingClient keeping;
  KeepingFactory factory(&keeping);
  CmpDataLayer::instance().m_dataLayerFactory.store(&factory);
  auto client = std::make_unique<TarnDataLayerClient>("intern", 7);  // the factory keeps its client
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  auto& manager = TarnDataLayerClientManager::instance();
  attachTrace();
  struct Case {
    const char* what;
    int16_t method;
    DlResult first;
    int16_t state;
  } cases[] = {
      {"read answered", DL_METHOD_READ, DL_OK, DL_ASYNCSTATE_DONE},
      {"read failed", DL_METHOD_READ, DL_FAILED, DL_ASYNCSTATE_ERROR},
      {"bulk read answered", DL_METHOD_READ_BULK, DL_OK, DL_ASYNCSTATE_DONE},
  };
  for (const auto& c : cases) {
    record.clear();
    keeping.forget();
    TarnRequest* request = TarnDataLayerClientManager::createClientRequest();
    const std::vector<comm::datalayer::BulkRequest> bulk{{"test/a", Variant()}};
    ASSERT_EQ(client->sendClientRequestType02("test/a", c.method, nullptr, bulk, request), DL_OK) << c.what;
    const bool isBulk = c.method == DL_METHOD_READ_BULK;
    auto started = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while ((isBulk ? !keeping.bulk() : !keeping.single()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    started();
    Variant answer;
    answer.setValue(int32_t{1});
    Variant late;
    late.setValue(int32_t{2});
    comm::datalayer::BulkResponse entry;
    entry.address = "test/a";
    entry.data = answer;
    comm::datalayer::BulkResponse lateEntry = entry;
    lateEntry.data = late;
    if (isBulk) {
      auto handler = keeping.bulk();
      ASSERT_TRUE(handler) << c.what;
      handler({entry});
      handler({lateEntry, lateEntry});
    } else {
      auto handler = keeping.single();
      ASSERT_TRUE(handler) << c.what;
      handler(c.first, &answer);
      handler(DL_OK, &late);
    }
    EXPECT_EQ(request->state.load(), c.state) << c.what;
    {
      std::lock_guard<InheritMutex> lock(request->mutex);
      if (isBulk) {
        ASSERT_EQ(request->bulkResponses.size(), 1u) << c.what;
        EXPECT_EQ(request->bulkResponses[0].data.getInt32(), 1) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(request->result), DL_OK) << c.what;
      } else {
        EXPECT_EQ(request->value.getInt32(), 1) << c.what;
        // The late answer's result is stored before its state is looked at.
        EXPECT_EQ(static_cast<uint32_t>(request->result), DL_OK) << c.what;
      }
    }
    EXPECT_TRUE(traced("Async state is not 'DL_ASYNCSTATE_ACTIVE' (" + std::to_string(c.state) + ")")) << c.what;
    // A send re-arms the record: the older send's handler is stale now.
    const auto stale = isBulk ? std::function<void()>([h = keeping.bulk(), lateEntry] { h({lateEntry}); })
                              : std::function<void()>([h = keeping.single(), late] { h(DL_FAILED, &late); });
    keeping.forget();
    ASSERT_EQ(client->sendClientRequestType02("test/a", c.method, nullptr, bulk, request), DL_OK) << c.what;
    record.clear();
    stale();
    EXPECT_EQ(request->state.load(), DL_ASYNCSTATE_ACTIVE) << c.what;
    EXPECT_FALSE(traced("Async state is not")) << c.what;
    // The current send's own answer ends it, so the record is freed at once.
    started();
    if (isBulk) {
      auto handler = keeping.bulk();
      ASSERT_TRUE(handler) << c.what;
      handler({entry});
    } else {
      auto handler = keeping.single();
      ASSERT_TRUE(handler) << c.what;
      handler(DL_OK, &answer);
    }
    EXPECT_EQ(request->state.load(), DL_ASYNCSTATE_DONE) << c.what;
    manager.deleteClientRequest(request);
  }
  client.reset();
  manager.checkRequestsToDelete();
}

// A start the data layer refuses while the task has sent the record again
// meanwhile: the refusal is traced, but the newer send stays active, is
// started from its own queue entry and ends with its own answer.
TEST_F(IecClientTest, AStartRefusedAfterItsRecordWasSentAgainLeavesTheNewerSendActive) {
  KeepingClient keeping;
  KeepingFactory factory(&keeping);
  CmpDataLayer::instance().m_dataLayerFactory.store(&factory);
  auto client = std::make_unique<TarnDataLayerClient>("intern", 7);  // the factory keeps its client
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  auto& manager = TarnDataLayerClientManager::instance();
  attachTrace();
  auto waitFor = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  TarnRequest* request = TarnDataLayerClientManager::createClientRequest();
  keeping.holdNextRead(DL_FAILED);
  ASSERT_EQ(client->sendClientRequestType02("test/a", DL_METHOD_READ, nullptr, {}, request), DL_OK);
  ASSERT_TRUE(waitFor([&] { return keeping.holding(); }));
  // The task sends the record again while its first start is under way.
  ASSERT_EQ(client->sendClientRequestType02("test/a", DL_METHOD_READ, nullptr, {}, request), DL_OK);
  keeping.release();
  ASSERT_TRUE(waitFor([&] { return static_cast<bool>(keeping.single()); })) << "the newer send is started";
  EXPECT_TRUE(traced("Request failed, method = 3, result = DL_FAILED"));
  EXPECT_EQ(request->state.load(), DL_ASYNCSTATE_ACTIVE);
  Variant answer;
  answer.setValue(int32_t{5});
  record.clear();
  keeping.single()(DL_OK, &answer);
  EXPECT_EQ(request->state.load(), DL_ASYNCSTATE_DONE);
  {
    std::lock_guard<InheritMutex> lock(request->mutex);
    EXPECT_EQ(static_cast<uint32_t>(request->result), DL_OK);
    EXPECT_EQ(request->value.getInt32(), 5);
  }
  EXPECT_FALSE(traced("Async state is not"));
  manager.deleteClientRequest(request);
  client.reset();
}
}  // namespace
}  // namespace plc::cmp::datalayer::test
