// The library's client through the broker thread to the library's provider.
//
//   BM_ReadSyncRoundTrip/0    in process, /1 over ipc: p50 and p99 in us,
//                             next to the same hops with plain ZeroMQ
//                             sockets timed the same way after it
//   BM_ReadAsyncInFlight/N    reads per second with N requests in flight
//   BM_Read1000Bulk           one bulk read of 1000 addresses
//   BM_Read1000AsyncInFlight  1000 asynchronous reads, all in flight at once
//   BM_Read1000SingleSync     1000 single synchronous reads one after the other
//
// The summary prints the bulk and the asynchronous 1000 reads next to the
// 1000 single reads, and N reads in flight next to one, with the ratios.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "client.h"
#include "control_comm.h"
#include "comm/datalayer/node_base.h"
#include "provider.h"
#include "comm/datalayer/variant.h"
#include "../common/figures_reporter.h"
#include "raw_topology.h"
#include "support/broker_env.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/wait.h"
#include "zmq_message.h"
#include "support/client_test_access.h"

namespace {

using namespace comm::datalayer;

// The library's own provider, answering every read below "bench" with a
// short string from its thread.
class AnsweringProvider {
 public:
  // The node is registered before the provider starts. m_node is declared ahead of m_provider, so
  // it is already constructed when its pointer is passed on here.
  AnsweringProvider(void* context, const std::string& backend)
      : m_provider(std::make_unique<Provider>(context, backend, nullptr, nullptr)) {
    m_provider->registerNode("bench/**", &m_node);
    m_provider->start();
  }
  // Ends the provider while m_node still exists, because the provider was given a bare pointer to
  // it.
  ~AnsweringProvider() { m_provider.reset(); }

 private:
  class Node : public NodeBase {
   public:
    // The value is set once and every answer passes a pointer to it, so the node builds nothing
    // per read. Its five characters are the payload size that the raw baseline is given.
    Node() { m_value.setValue(std::string("value")); }
    void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
      callback(DL_OK, &m_value);
    }

   private:
    Variant m_value;
  };
  Node m_node;
  std::unique_ptr<Provider> m_provider;
};

// A broker with its provider and one client, in process or over ipc.
class Setup {
 public:
  // Broker, provider and client share one ZeroMQ context, which inproc endpoints require: they
  // connect only within the same context.
  explicit Setup(bool ipc) : m_context(zmq_ctx_new()), m_env(std::make_unique<test::BrokerEnv>(m_context, "client-bench")) {
    // Must be set before the broker starts. It matches the 1000 addresses that thousandRequests()
    // puts into a single bulk read.
    m_env->config().settings.maxBulkRequest = 1000;
    m_env->startBroker();
    m_provider = std::make_unique<AnsweringProvider>(m_context, m_env->backend());
    if (ipc) {
      const std::string endpoint = m_env->broker().getBindNode(BindNode::IPC_FRONTEND);
      m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069));
    } else {
      m_client = std::make_unique<Client>(m_context, m_env->frontend(), nullptr, nullptr);
    }
    // The capabilities answer (bulk size) comes after the connection, the
    // provider's registration after its start.
    test::eventually([&] { return ClientTestAccess::bulkMax(*m_client) != 0; }, 1000);
    Variant value;
    // The results of both waits are dropped. After a timeout the benchmark still runs, and its own
    // reads then report the failure.
    test::eventually([&] { return static_cast<int32_t>(m_client->readSync("bench/node", &value, "")) >= 0; }, 2000);
  }
  // zmq_ctx_term blocks until all sockets of the context are closed, so the client, the provider
  // and the broker have to be gone before it is called.
  ~Setup() {
    m_client.reset();
    m_provider.reset();
    m_env.reset();
    zmq_ctx_term(m_context);
  }
  Client& client() { return *m_client; }

 private:
  void* m_context;
  std::unique_ptr<test::BrokerEnv> m_env;
  std::unique_ptr<AnsweringProvider> m_provider;
  std::unique_ptr<Client> m_client;
};

// A countdown that can be used again for each iteration. reset() has to come before the first
// request is issued, or an early answer would be counted against the old value and then be
// overwritten.
class Latch {
 public:
  void reset(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = count;
  }
  void countDown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Notifying under the lock keeps the waiter from returning, and its caller from destroying the
    // Latch, while notify_all is still running.
    if (--m_count == 0) m_cond.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_count <= 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_count = 0;
};

// Takes its own time stamp around each read, because percentiles need the single samples and the
// framework reports only a time averaged over the iterations.
void BM_ReadSyncRoundTrip(benchmark::State& state) {
  Setup setup(state.range(0) != 0);
  Client& client = setup.client();
  std::vector<double> samples;
  // Reserved up front so that the vector does not grow inside the timed loop for the first 100000
  // samples.
  samples.reserve(100000);
  Variant value;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (static_cast<int32_t>(client.readSync("bench/node", &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  // The baseline: as many round trips on plain sockets, the same transport.
  const bool ipc = state.range(0) != 0;
  // The baseline runs after the benchmark loop has ended, so it does not add to the framework's
  // time; its figures appear only as counters.
  std::vector<double> raw;
  if (!state.error_occurred()) {
    test::TempDir dir;
    // A new name and directory per call keep the endpoints of repeated runs apart.
    const std::string name = test::uniqueName("client-raw");
    const std::string front = ipc ? "ipc://" + dir.path() + "/raw-front" : "inproc://" + name + "-front";
    const std::string back = ipc ? "ipc://" + dir.path() + "/raw-back" : "inproc://" + name + "-back";
    bench::RawTopology topology(front, back, 5);  // the answer's size of "value"
    const std::string request = "bench/node";
    raw.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!topology.roundTrip(request)) {
        state.SkipWithError("a raw round trip had no answer");
        // An empty vector makes the check below fail, so no percentiles are printed from a partial
        // baseline.
        raw.clear();
        break;
      }
      raw.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  // Sorts in place and picks the element at size * num / den, capped at the last one. With 200
  // samples, 99/100 gives index 198 and 1/2 gives index 100. The vector must not be empty, since
  // size() - 1 would wrap around; the check before the calls ensures that.
  const auto quantile = [](std::vector<double>& v, size_t num, size_t den) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * num / den)];
  };
  if (!samples.empty() && !raw.empty()) {
    state.counters["p50_us"] = quantile(samples, 1, 2);
    state.counters["p99_us"] = quantile(samples, 99, 100);
    state.counters["raw_p50_us"] = quantile(raw, 1, 2);
    state.counters["raw_p99_us"] = quantile(raw, 99, 100);
    state.counters["ratio_p50"] = quantile(samples, 1, 2) / quantile(raw, 1, 2);
    state.counters["ratio_p99"] = quantile(samples, 99, 100) / quantile(raw, 99, 100);
  }
  state.SetLabel(ipc ? "ipc" : "inproc");
}
BENCHMARK(BM_ReadSyncRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

// Keeps N reads in flight: every answer issues the next read from the
// client thread until the batch is done.
void BM_ReadAsyncInFlight(benchmark::State& state) {
  Setup setup(false);
  Client& client = setup.client();
  const int inFlight = static_cast<int>(state.range(0));
  constexpr int kBatch = 2000;
  Latch done;
  // Counts the reads of the current batch that were started, the first inFlight ones included.
  std::atomic<int> issued{0};
  std::atomic<int> failed{0};
  // A named std::function, since the callback passes itself on to the next read. It refers to
  // locals of this function, which stay alive because done.wait() returns only after the batch's
  // last answer.
  std::function<void(DlResult, const Variant*)> onAnswer;
  onAnswer = [&](DlResult result, const Variant*) {
    if (static_cast<int32_t>(result) < 0) ++failed;
    // fetch_add returns the count before the increment. With 4 in flight the answers see 4, 5 and
    // so on up to 1999, which starts 1996 more reads and makes 2000 with the first four. The last
    // four answers see 2000 to 2003 and start nothing, so the latch reaches exactly zero.
    if (issued.fetch_add(1) < kBatch) client.readAsync("bench/node", Variant(), onAnswer, "");
    // Has to stay last: once the final count is down, the benchmark thread may store a new value
    // in issued for the next batch.
    done.countDown();
  };
  for (auto _ : state) {
    // Both counters are set before the first read goes out, as answers can arrive while the loop
    // below is still sending.
    issued.store(inFlight);
    done.reset(kBatch);
    for (int i = 0; i < inFlight; ++i) client.readAsync("bench/node", Variant(), onAnswer, "");
    done.wait();
  }
  // A failed read still counts down, so the batch finishes and the error is reported here, once,
  // instead of leaving wait() hanging.
  if (failed.load() != 0) state.SkipWithError("reads failed");
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReadAsyncInFlight)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

std::vector<BulkRequest> thousandRequests() {
  std::vector<BulkRequest> requests(1000);
  for (size_t i = 0; i < requests.size(); ++i) requests[i].address = "bench/node" + std::to_string(i);
  return requests;
}

void BM_Read1000Bulk(benchmark::State& state) {
  Setup setup(false);
  Client& client = setup.client();
  const std::vector<BulkRequest> requests = thousandRequests();
  std::vector<BulkResponse> responses;
  for (auto _ : state) {
    const DlResult result = client.readBulkSync(requests, &responses, "");
    // Checks the call, the number of responses and then each response's own result. This scan is
    // part of the measured iteration.
    bool failed = static_cast<int32_t>(result) < 0 || responses.size() != requests.size();
    for (const BulkResponse& response : responses) failed = failed || static_cast<int32_t>(response.result) < 0;
    if (failed) {
      state.SkipWithError("bulk failed");
      break;
    }
  }
  // Shows the bulk limit the client holds, so that a result can be read against it; 0 means that
  // the limit has not arrived.
  state.counters["bulkMax"] = ClientTestAccess::bulkMax(client);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Read1000Bulk)->UseRealTime();

void BM_Read1000AsyncInFlight(benchmark::State& state) {
  Setup setup(false);
  Client& client = setup.client();
  const std::vector<BulkRequest> requests = thousandRequests();
  Latch done;
  std::atomic<int> failed{0};
  for (auto _ : state) {
    done.reset(static_cast<int>(requests.size()));
    for (const BulkRequest& request : requests) {
      // The callback holds references to failed and done. Waiting for all answers before the
      // iteration ends keeps both valid for every callback.
      client.readAsync(request.address, Variant(), [&](DlResult result, const Variant*) {
        if (static_cast<int32_t>(result) < 0) ++failed;
        done.countDown();
      }, "");
    }
    done.wait();
  }
  if (failed.load() != 0) state.SkipWithError("reads failed");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Read1000AsyncInFlight)->UseRealTime();

// The base of the comparison: the same 1000 addresses as in the bulk and the asynchronous case,
// each read sent only after the previous answer.
void BM_Read1000SingleSync(benchmark::State& state) {
  Setup setup(false);
  Client& client = setup.client();
  const std::vector<BulkRequest> requests = thousandRequests();
  Variant value;
  for (auto _ : state) {
    bool failed = false;
    for (const BulkRequest& request : requests) {
      if (static_cast<int32_t>(client.readSync(request.address, &value, "")) < 0) {
        // Leaves only the inner loop; the flag then ends the benchmark loop as well.
        failed = true;
        break;
      }
    }
    if (failed) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Read1000SingleSync)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime per iteration next to the same reads made one at a time:\n");
  reporter.ratio("BM_Read1000Bulk/real_time", "BM_Read1000SingleSync/real_time");
  reporter.ratio("BM_Read1000AsyncInFlight/real_time", "BM_Read1000SingleSync/real_time");
  // An iteration is 2000 reads whatever the number in flight, so the times per iteration can be
  // compared directly.
  reporter.ratio("BM_ReadAsyncInFlight/4/real_time", "BM_ReadAsyncInFlight/1/real_time");
  reporter.ratio("BM_ReadAsyncInFlight/16/real_time", "BM_ReadAsyncInFlight/1/real_time");
  benchmark::Shutdown();
  return 0;
}
