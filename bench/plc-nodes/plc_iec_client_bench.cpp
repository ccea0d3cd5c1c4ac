// The IEC data-layer client blocks, each next to its baseline in the same run:
// - a dl_clientbulk read of 1,000 nodes of a provider, driven call by call
//   as a PLC task would until done, next to IClient::readBulkAsync of the
//   same 1,000 nodes on the same client; goal within 1.3x;
// - the time one dl_clientmanager__sendclientrequest call holds its PLC
//   task (min, median, max over 10,000 calls) next to an empty external
//   call; goal a median below 20 us. A missed goal is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider_node.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"

#include "testing/persistence_folder.h"

namespace {

using namespace plc::cmp::datalayer;
using comm::datalayer::Variant;
// Sizes the input, output, request and response vectors as well as both reads. The vectors are
// full-sized from static initialisation on, so the pointers setUp takes to their elements stay
// valid.
constexpr int kNodes = 1000;

// One instance stands behind all the addresses. A read is answered inside the call from a fixed
// value, so the provider's share of the cost is small and equal for the block and the baseline.
class IntNode : public comm::datalayer::IProviderNode {
 public:
  IntNode() { m_value.setValue(int32_t{42}); }
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_OK, &m_value); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }

 private:
  Variant m_value;
};

std::unique_ptr<comm::datalayer::DatalayerSystem> g_system;
comm::datalayer::IProvider* g_provider = nullptr;
IntNode g_node;
// The bulk requests hold c_str() pointers into these strings, so nothing may be added or changed
// once setUp has filled them in.
std::vector<std::string> g_addresses;
std::vector<Variant> g_inputs(kNodes), g_outputs(kNodes);
std::vector<tagDL_BulkRequest> g_requests(kNodes);
std::vector<tagDL_BulkResponse> g_responses(kNodes);
// State of the one block instance. dl_clientbulk__fb_init gives it its request, each bulk read by
// block reuses it, and main ends it with dl_clientbulk__fb_exit.
dl_clientrequest_struct g_bulk{nullptr, nullptr};

// Builds the chain from the outside in: system, provider with its nodes, client manager, then the
// block. A false return makes main give up before anything is timed.
bool setUp() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/plc_iec_client_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(std::string(tmpl) + "/dl", std::string(tmpl) + "/shared");
  g_system = std::make_unique<comm::datalayer::DatalayerSystem>(std::string(tmpl) + "/dl", options);
  g_system->start(true);
  g_provider = g_system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  if (g_provider == nullptr || g_provider->start() != DL_OK) return false;
  for (int i = 0; i < kNodes; ++i) {
    g_addresses.push_back("bench/n" + std::to_string(i));
    if (g_provider->registerNode(g_addresses.back(), &g_node) != DL_OK) return false;
  }
  CmpDataLayer::instance().m_dataLayerFactory.store(g_system->factory());
  TarnDataLayerClientManager::instance().init();
  auto* client = g_system->factory()->createClient3("intern");
  Variant v;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls the address registered last until it can be read, so timing doesn't start while
  // registration is still spreading. The deadline is looked at only after a failed read, and after
  // 5 s set-up fails.
  while (client->readSync(g_addresses.back(), &v, "") != DL_OK)
    if (std::chrono::steady_clock::now() > until) return false;
  // A second loop on purpose: while g_addresses still grows, a reallocation may move the strings
  // and leave earlier c_str() pointers dangling.
  for (int i = 0; i < kNodes; ++i) {
    g_requests[i].address = g_addresses[i].c_str();
    g_requests[i].value = {nullptr, &g_inputs[i]};
    g_responses[i] = {nullptr, 0, {nullptr, &g_outputs[i]}, 0, 0};
  }
  dl_instance_params init{&g_bulk};
  dl_clientbulk__fb_init(&init);
  // The outcome of fb_init is judged by the request pointer, which was null before the call.
  return g_bulk.request != nullptr;
}

// Sends once, then calls the fetch again and again as a cyclic task would. It gives true only if
// the send, the fetch as a whole and each single node succeeded.
bool bulkReadByBlock() {
  dl_clientbulk_send_params send{&g_bulk, 0, g_requests.data(), kNodes, DL_METHOD_READ_BULK, {}, 0};
  dl_clientbulk__sendclientrequestbulk(&send);
  if (send.ret != DL_OK) return false;
  dl_clientbulk_get_params get{&g_bulk, 0, nullptr, g_responses.data(), nullptr, 0, 0};
  do {
    dl_clientbulk__getclientresponsebulk(&get);
    // Gives up the processor between polls, so the threads that produce the answer can run even on
    // a busy machine.
    if (get.ret == DL_ASYNCSTATE_ACTIVE) std::this_thread::yield();
  } while (get.ret == DL_ASYNCSTATE_ACTIVE);
  // Two separate outcomes: ret tells how far the asynchronous call has come, result whether the
  // finished operation worked.
  if (get.ret != DL_ASYNCSTATE_DONE || get.result != DL_OK) return false;
  // Every node read, as the baseline checks its answers.
  for (const tagDL_BulkResponse& response : g_responses)
    if (response.result != DL_OK) return false;
  return true;
}

// The request list is built anew on each call, so its construction is part of the baseline's time.
bool bulkReadDirect() {
  std::vector<comm::datalayer::BulkRequest> list;
  list.reserve(kNodes);
  for (int i = 0; i < kNodes; ++i) list.push_back({g_addresses[i], g_inputs[i]});
  // The callback writes to done and ok by reference, so after an accepted call this function must
  // not return before done is set.
  std::atomic<bool> done{false};
  bool ok = false;
  auto* client = TarnDataLayerClientManager::instance().getClient(0)->dataLayerClient();
  const DlResult r = client->readBulkAsync(list, [&](const std::vector<comm::datalayer::BulkResponse>& answers) {
    // The size is checked first because all_of is true for an empty list; without it an answer
    // with no nodes would pass as a success.
    ok = answers.size() == static_cast<size_t>(kNodes) &&
         std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.result == DL_OK; });
    // The release store pairs with the acquire load in the wait loop and makes the plain bool ok
    // visible to the waiting thread.
    done.store(true, std::memory_order_release);
  }, "");
  if (r != DL_OK) return false;
  while (!done.load(std::memory_order_acquire)) std::this_thread::yield();
  return ok;
}

// The times are in microseconds.
struct Stats {
  double min, median, max;
  int failed;  // calls that failed: their times are not of the operation described
};

// Runs fn n times and keeps the time of failed runs too, counting them apart. n must be at least
// 1, since front() needs an element. With n = 30 the median is t[15], the 16th smallest.
Stats measureMs(bool (*fn)(), int n) {
  std::vector<double> t;
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    const auto a = std::chrono::steady_clock::now();
    const bool ok = fn();
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    failed += ok ? 0 : 1;
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2], t.back(), failed};
}

// Times the send, or with empty set the external call that serves as baseline. Only the call and
// the branch that selects it lie between the clock reads; building parameters and fetching answers
// stay outside.
Stats sendHoldTimes(bool empty) {
  constexpr int kCalls = 10000;
  std::vector<double> t;
  t.reserve(kCalls);
  // Requests still open, oldest first. It stays empty in the baseline run, so both fetch loops are
  // then skipped.
  std::vector<RTS_UINTPTR> ids;
  ids.reserve(kCalls);
  int refused = 0;
  for (int i = 0; i < kCalls; ++i) {
    // The 10,000 calls go round the 1,000 addresses ten times.
    dl_clientmanager_sendclientrequest_params send{nullptr, 0, g_addresses[i % kNodes].c_str(), DL_METHOD_READ,
                                                   nullptr, 0, 0};
    const auto a = std::chrono::steady_clock::now();
    if (empty)
      dl_clientmanager__main(&send);
    else
      dl_clientmanager__sendclientrequest(&send);
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    if (!empty && send.ret == DL_OK) ids.push_back(send.requestId);
    if (!empty && send.ret != DL_OK) ++refused;
    // The task fetches its answers as it goes, so the map stays small.
    while (ids.size() > 64) {
      // From the 65th open request on, the oldest is polled until it is no longer active. The
      // continue comes back to the same id, and any final state, an error included, removes it.
      dl_clientmanager_getclientresponse_params get{nullptr, 0, ids.front(), nullptr, 0, 0};
      dl_clientmanager__getclientresponse(&get);
      if (get.ret == DL_ASYNCSTATE_ACTIVE) {
        std::this_thread::yield();
        continue;
      }
      ids.erase(ids.begin());
    }
  }
  // Fetches the up to 64 requests still open, so that none is pending when main shuts the client
  // manager down.
  for (RTS_UINTPTR id : ids) {
    dl_clientmanager_getclientresponse_params get{nullptr, 0, id, nullptr, 0, 0};
    do dl_clientmanager__getclientresponse(&get);
    while (get.ret == DL_ASYNCSTATE_ACTIVE);
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2], t.back(), refused};
}

void BM_ClientBulkReadOf1000Nodes(benchmark::State& state) {
  for (auto _ : state) {
    if (!bulkReadByBlock()) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("bulk read failed");
      break;
    }
  }
}
void BM_ReadBulkAsyncOf1000NodesBaseline(benchmark::State& state) {
  for (auto _ : state) {
    if (!bulkReadDirect()) {
      state.SkipWithError("bulk read failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One read of each kind before timing proves that both paths work and keeps first-call costs out
  // of the figures.
  if (!setUp() || !bulkReadByBlock() || !bulkReadDirect()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  // Much of the work happens on other threads while this one waits, so wall time is the figure
  // that counts, not this thread's CPU time.
  benchmark::RegisterBenchmark("ClientBulkReadOf1000Nodes", BM_ClientBulkReadOf1000Nodes)->UseRealTime();
  benchmark::RegisterBenchmark("ReadBulkAsyncOf1000NodesBaseline", BM_ReadBulkAsyncOf1000NodesBaseline)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // The goal is judged on these 30 runs of each form, not on the figures of the benchmark library.
  const Stats block = measureMs(bulkReadByBlock, 30);
  const Stats direct = measureMs(bulkReadDirect, 30);
  // The floor of 0.001 us keeps the division defined. A block median of 1250 us over 1000 us gives
  // 1.25 and meets the goal; 1400 us gives 1.40 and is printed as missed.
  const double ratio = block.median / std::max(direct.median, 1e-3);
  const bool bulkFailed = block.failed != 0 || direct.failed != 0;
  std::printf("bulk read of %d nodes: dl_clientbulk median %.0f us, readBulkAsync median %.0f us, ratio %.2f, "
              "goal <= 1.3%s\n",
              kNodes, block.median, direct.median, ratio, !bulkFailed && ratio <= 1.3 ? "" : " (MISSED)");
  if (bulkFailed)
    std::printf("  missed: %d block and %d baseline bulk reads failed\n", block.failed, direct.failed);
  const Stats send = sendHoldTimes(false);
  const Stats empty = sendHoldTimes(true);
  std::printf("PLC task's cost of dl_clientmanager__sendclientrequest: min %.2f us, median %.2f us, max %.2f us; "
              "empty external call: min %.3f us, median %.3f us, max %.3f us; ratio (median) %.1f; "
              "goal median < 20 us%s\n",
              send.min, send.median, send.max, empty.min, empty.median, empty.max,
              send.median / std::max(empty.median, 1e-3), send.failed == 0 && send.median < 20.0 ? "" : " (MISSED)");
  if (send.failed != 0) std::printf("  missed: %d of the sends were refused\n", send.failed);
  // Taken down in the reverse order of set-up: the block before the client manager, and the
  // provider last.
  dl_instance_params exitRecord{&g_bulk};
  dl_clientbulk__fb_exit(&exitRecord);
  TarnDataLayerClientManager::instance().exit();
  CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
  g_provider->stop();
  return 0;
}
