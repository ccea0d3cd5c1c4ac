// The kinematics configuration nodes through the broker: one bulk read of
// every readable configuration node of 16 kinematics with six axes and
// two belts each (names filled in, "/*" siblings with a unit segment),
// next to the same bulk read of as many addresses with answers of the
// same sizes from a trivial provider answering stored values (goal: at
// most 2 times), with the slowest single entry; and a write of a whole
// kinematics table (all parts but the joint-transformation sets) next to
// a write of the same bytes to a trivial node that stores them (goal: at
// most 2 times). The summary prints both times, the ratios and missed
// goals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/bulk_request.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "nodes_support.h"

namespace nodes_test {
// Declared outside the unnamed namespace below, because the definition has to be found by the
// linker and a name declared in there would be local to this source.
pn::INodeBase* makeKinCfgNode(pn::IProviderMgr* manager);
}

namespace {

using namespace nodes_test;

// These three counts drive both the objects created in World and the names filled in by expand().
// The two must agree, or the addresses would name objects that don't exist.
constexpr int kKinematics = 16;
constexpr int kAxes = 6;
constexpr int kBelts = 2;

// The unit segment of a "/*" sibling, chosen by the value's last element.
std::string unitSegment(const std::string& address) {
  // Orientation is recognised anywhere in the address, while the kind of value comes from the last
  // element alone. An address with /geometry/orientation that ends in /vel gives deg-per-s; the
  // same ending elsewhere gives mm-per-s. Whatever isn't a velocity, acceleration or jerk falls
  // through to mm.
  const bool ori = address.find("/geometry/orientation") != std::string::npos;
  const std::string last = address.substr(address.rfind('/') + 1);
  if (last == "vel" || last == "vel-limit") return ori ? "deg-per-s" : "mm-per-s";
  if (last == "acc" || last == "dec") return ori ? "deg-per-s^2" : "mm-per-s^2";
  if (last == "jrk-acc" || last == "jrk-dec") return ori ? "deg-per-s^3" : "mm-per-s^3";
  return "mm";
}

// Every pattern with its names filled in; one address per axis or belt.
std::vector<std::string> expand(const std::string& pattern) {
  std::vector<std::string> out;
  for (int k = 0; k < kKinematics; ++k) {
    std::string a = pattern;
    a.replace(a.find("/*"), 2, "/K" + std::to_string(k));
    std::vector<std::string> names = {a};
    // Turns each name containing the key and a wildcard into count names, and passes the others on
    // unchanged. The star sits one slash behind the key: for /kin-axs, eight characters long,
    // found at position p, it is at p + 9.
    auto fill = [&names](const std::string& key, const char* prefix, int count) {
      std::vector<std::string> next;
      for (const std::string& n : names) {
        const std::size_t at = n.find(key + "/*");
        if (at == std::string::npos) {
          next.push_back(n);
          continue;
        }
        for (int i = 0; i < count; ++i) {
          std::string x = n;
          x.replace(at + key.size() + 1, 1, prefix + std::to_string(i));
          next.push_back(x);
        }
      }
      names = next;
    };
    // The fills build on each other, so a pattern with both an axis and a belt wildcard would give
    // 6 * 2 = 12 names per kinematics. One with only the axis wildcard gives 6, or 96 over all 16
    // kinematics.
    fill("/kin-axs", "A", kAxes);
    fill("/belts", "B", kBelts);
    for (std::string& n : names) {
      // A wildcard still at the end after the fills is not an axis or belt name but the place for
      // a unit. This has to come after them, or a trailing axis wildcard would be taken for a
      // unit.
      if (n.size() >= 2 && n.compare(n.size() - 2, 2, "/*") == 0) {
        const std::string base = n.substr(0, n.size() - 2);
        n = base + "/" + unitSegment(base);
      }
      // An address with a wildcard left has no known name to put there and is dropped.
      if (n.find('*') == std::string::npos) out.push_back(n);
    }
  }
  return out;
}

// Plays back answers by index, so the baseline moves the same payloads as the real nodes without
// computing them. The answers are read without a lock and must therefore be set before the
// provider starts.
class StoredAnswers : public dl::ProviderNodeBase {
 public:
  using ProviderNodeBase::ProviderNodeBase;
  void set(std::vector<dl::Variant> answers) { m_answers = std::move(answers); }
  void onRead(const std::string& address, const dl::Variant*, const ResponseCallback& callback) override {
    // The last address element is the index: bench/kin/12 reads answer 12. An index past the end
    // is still answered with DL_OK, but with an empty value.
    const std::size_t index = std::stoul(address.substr(address.rfind('/') + 1));
    dl::Variant copy = index < m_answers.size() ? m_answers[index] : dl::Variant();
    callback(dl::DL_OK, &copy);
  }
  void onWrite(const std::string&, const dl::Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr) {
      callback(dl::DL_INVALID_HANDLE, nullptr);
      return;
    }
    {
      // The lock covers only the copy and is released before the callback, so the answer is not
      // sent while holding it.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stored = *data;
    }
    callback(dl::DL_OK, nullptr);
  }

 private:
  std::vector<dl::Variant> m_answers;
  std::mutex m_mutex;
  // Written data is kept apart from m_answers, so the write benchmark doesn't change what the bulk
  // read baseline answers.
  dl::Variant m_stored;
};

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<StoredAnswers> stored;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  // The two request lists run in parallel: entry i of baseline is answered with the value that
  // entry i of requests gave during set-up. That is what makes the two bulk reads equal in count
  // and size.
  std::vector<dl::BulkRequest> requests;
  std::vector<dl::BulkRequest> baseline;
  // Read once from K0 and then sent by both write benchmarks, so they carry the same bytes.
  dl::Variant wholeTable;
  std::string slowestAddress;
  double slowestUs = 0.0;
  std::string slowestBaselineAddress;
  double slowestBaselineUs = 0.0;
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    for (int k = 0; k < kKinematics; ++k) {
      const std::string name = "K" + std::to_string(k);
      // Each kinematics must have all its axes and belts, or the bulk read
      // leaves their nodes out.
      if (kernel->motionSys.createKinematic(name.c_str()) != 0x100000u || kernel->kin(name) == nullptr) return;
      cfg::IKinCfg* c = kernel->kin(name)->getKinCfg();
      for (int a = 0; a < kAxes; ++a) {
        if (!c->addKinAxs("A" + std::to_string(a), static_cast<cfg::KinAxsMeaning>(a), 1)) return;
      }
      for (int b = 0; b < kBelts; ++b) {
        cfg::KinBeltSyncCfgT belt;
        belt.coordSysNameCameraDefault = "CAM";
        belt.dynLimFactor = 0.5;
        // The top bit marks an error code. It is the same test as the casts to int32_t elsewhere,
        // where such a code turns negative.
        if ((c->getKinBeltSyncCfg()->addKinBeltSyncCfg("B" + std::to_string(b), belt) & 0x80000000u) != 0) return;
      }
    }
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->extras.push_back([](pn::IProviderMgr* m) { m->addNode("motion/kin/*/cfg", makeKinCfgNode(m)); });
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");

    // Every readable kinematics node; the ones that answer "not
    // implemented" or need a request are left out.
    std::vector<dl::Variant> answers;
    for (const std::string& pattern : nodeAddresses(*provider)) {
      // rfind with start position 0 can only match at the beginning, so this tests for the prefix
      // and skips the nodes of axes and other objects.
      if (pattern.rfind("motion/kin/*", 0) != 0) continue;
      for (const std::string& address : expand(pattern)) {
        dl::Variant value;
        const auto start = std::chrono::steady_clock::now();
        // A failed read leaves the loop step before the timing and the lists are touched, so a
        // refused address neither counts as the slowest nor ends up in the bulk request.
        if (static_cast<int32_t>(client->readSync(address, &value, "")) < 0) continue;
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (us > slowestUs) {
          slowestUs = us;
          slowestAddress = address;
        }
        // Both lists grow together, which keeps the index of an address equal to that of its
        // answer.
        requests.push_back({address, dl::Variant()});
        answers.push_back(value);
      }
    }
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    stored = std::make_unique<StoredAnswers>(plainProvider, "bench/kin/*");
    // Comes before the start of the provider, so no read can meet a list that is still being
    // filled.
    stored->set(answers);
    plainProvider->start();
    for (std::size_t i = 0; i < requests.size(); ++i) baseline.push_back({"bench/kin/" + std::to_string(i), dl::Variant()});
    dl::Variant v;
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/kin/0", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The stored answers read once each, timed as the nodes were above.
    bool baselineOk = true;
    for (const dl::BulkRequest& r : baseline) {
      dl::Variant value;
      const auto start = std::chrono::steady_clock::now();
      if (static_cast<int32_t>(client->readSync(r.address, &value, "")) < 0) {
        baselineOk = false;
        break;
      }
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      if (us > slowestBaselineUs) {
        slowestBaselineUs = us;
        slowestBaselineAddress = r.address;
      }
    }
    // The tests run from left to right and stop at the first failure, so wholeTable is filled only
    // if the baseline reads worked and at least one node was readable.
    ready = baselineOk && !requests.empty() && static_cast<int32_t>(client->readSync("motion/kin/K0/cfg", &wholeTable, "")) >= 0 &&
            static_cast<int32_t>(client->readSync("bench/kin/0", &v, "")) >= 0;
  }
  // The client goes first so that no request is under way from it, and the stored node before its
  // provider. The provider manager is released ahead of the kernel its nodes work on.
  ~World() {
    delete client;
    stored.reset();
    if (plainProvider != nullptr) {
      plainProvider->stop();
      delete plainProvider;
    }
    if (provider) provider->stop();
    provider.reset();
    ::nodes_test::releaseKernel();
    kernel.reset();
    system->stop(false);
  }
};

World& world() {
  static World w;
  return w;
}

void bulk(benchmark::State& state, const std::vector<dl::BulkRequest>& requests) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    std::vector<dl::BulkResponse> responses;
    // The number of responses is checked too, because a short answer would make the bulk read look
    // faster than it is.
    if (static_cast<int32_t>(w.client->readBulkSync(requests, &responses, "")) < 0 || responses.size() != requests.size()) {
      state.SkipWithError("bulk read failed");
      break;
    }
    // A bulk read can succeed as a whole while single entries carry an error, so each result is
    // looked at. The check is inside the timed loop, but the baseline pays for it as well.
    for (const auto& r : responses) {
      if (static_cast<int32_t>(r.result) < 0) {
        state.SkipWithError("an entry failed");
        break;
      }
    }
  }
  state.counters["entries"] = static_cast<double>(requests.size());
}

void write(benchmark::State& state, const char* address) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    // The copy is made anew for each write and is timed in both write benchmarks alike.
    dl::Variant value = w.wholeTable;
    if (static_cast<int32_t>(w.client->writeSync(address, &value, "")) < 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(w.wholeTable.getSize());
}

void BM_BulkReadAllKinematicsNodes(benchmark::State& s) { bulk(s, world().requests); }
void BM_BulkReadStoredAnswersBaseline(benchmark::State& s) { bulk(s, world().baseline); }
void BM_WriteWholeKinematicsTable(benchmark::State& s) { write(s, "motion/kin/K0/cfg"); }
// The index in this address has no effect on a write, since the node stores the data whatever the
// address.
void BM_WriteStoredTableBaseline(benchmark::State& s) { write(s, "bench/kin/0"); }

BENCHMARK(BM_BulkReadAllKinematicsNodes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkReadStoredAnswersBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWholeKinematicsTable)->UseRealTime();
BENCHMARK(BM_WriteStoredTableBaseline)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Brings all times to nanoseconds, so 2.5 ms become 2500000. Only milliseconds and
        // nanoseconds are told apart: a benchmark registered with another unit would need its own
        // factor here.
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    compare("bulk read of every kinematics node", "BM_BulkReadAllKinematicsNodes", "BM_BulkReadStoredAnswersBaseline",
            2.0);
    compare("write of a whole kinematics table", "BM_WriteWholeKinematicsTable", "BM_WriteStoredTableBaseline", 2.0);
    // If a filter on the command line left out all benchmarks, this call is the first one and
    // builds the whole World just for the summary.
    const World& w = world();
    // Stays 0 when the set-up ended before the baseline reads, so this also guards the division
    // for the ratio.
    if (w.slowestBaselineUs > 0.0) {
      std::printf("  entries per bulk read %zu; slowest single entry %s %.1f us | baseline stored answer %s %.1f us | "
                  "ratio %.2f\n",
                  w.requests.size(), w.slowestAddress.c_str(), w.slowestUs, w.slowestBaselineAddress.c_str(),
                  w.slowestBaselineUs, w.slowestUs / w.slowestBaselineUs);
    } else {
      std::printf("  entries per bulk read %zu; slowest single entry %s %.1f us | baseline not measured\n",
                  w.requests.size(), w.slowestAddress.c_str(), w.slowestUs);
    }
  }

 private:
  double t(const std::string& name) const {
    // UseRealTime appends this suffix to the reported name, so the lookup adds it to the plain
    // function name.
    const auto it = m_times.find(name + "/real_time");
    return it != m_times.end() ? it->second : 0.0;
  }
  void compare(const char* what, const std::string& measured, const std::string& baseline, double goal) const {
    const double a = t(measured);
    const double b = t(baseline);
    if (a <= 0.0 || b <= 0.0) {
      std::printf("  %-40s not measured\n", what);
      return;
    }
    // For example, 30 ms against a baseline of 20 ms gives 1.5, which is within a goal of 2.0. A
    // ratio equal to the goal still meets it.
    const double ratio = a / b;
    std::printf("  %-40s %12.1f ns  baseline %12.1f ns  ratio %5.2f  goal <= %.1f%s\n", what, a, b, ratio, goal,
                ratio <= goal ? "" : "  GOAL MISSED");
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
