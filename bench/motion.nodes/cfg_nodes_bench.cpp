// Double configuration nodes through the broker: reads and writes of an
// axis limit in the axis's standard unit and of its "/*" sibling with the
// unit from the address, next to a trivial node answering and taking a
// float64 in the same run (goal: at most 1.2 times), with the slowest
// single call; and a read of a section table with ten physical values in
// requested units next to a trivial node answering a stored table of the
// same size (goal: at most 1.5 times). The summary prints both times, the
// ratios and missed goals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "kinPosValues_generated.h"
#include "motion/core/unit_helper.h"
#include "nodes_support.h"
#include "provider/nodes/cfg/templates/node_cfg_double.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace {

using namespace nodes_test;
namespace fbt = motion::core::fbtypes;

constexpr int kAxes = 64;
constexpr int kSectionValues = 10;

// Ten limits of the axis, each in the unit the request names (else the
// standard unit of its kind).
class TenLimitsSection : public pn::NodeCfgFb<cfg::IAxsCfg> {
 public:
  explicit TenLimitsSection(pn::IProviderMgr* m) : NodeCfgFb(m) {}
  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* c,
                   const ResponseCallback& callback) override {
    const fbt::KinPosValues* wanted = pn::verifiedCfgTable<fbt::KinPosValues>(request);
    const double si[kSectionValues] = {c->getLimPosMin(),  c->getLimPosMax(), c->getLimVelPos(), c->getLimVelNeg(),
                                       c->getLimAcc(),     c->getLimDec(),    c->getLimJerkAcc(), c->getLimJerkDec(),
                                       c->getLimTrqPos(),  c->getLimTrqNeg()};
    static constexpr UnitValueType kinds[kSectionValues] = {
        UnitValueType::POSITION, UnitValueType::POSITION, UnitValueType::VELOCITY, UnitValueType::VELOCITY,
        UnitValueType::ACCELERATION, UnitValueType::ACCELERATION, UnitValueType::JERK, UnitValueType::JERK,
        UnitValueType::TORQUE, UnitValueType::TORQUE};
    double out[kSectionValues];
    std::vector<std::string> units(kSectionValues);
    for (int i = 0; i < kSectionValues; ++i) {
      const auto* unit = wanted != nullptr && wanted->units() != nullptr && wanted->units()->size() > unsigned(i)
                             ? wanted->units()->Get(i)
                             : nullptr;
      Unit u{};
      UnitObjType objType{};
      if (unit == nullptr) {
        if (!getStandardUnit(address, kinds[i], u, objType, callback)) return comm::datalayer::DL_FAILED;
      } else if (!UnitHelper::stringToEnum(unit->c_str(), u)) {
        return comm::datalayer::DL_INVALID_VALUE;
      }
      out[i] = si[i];
      if (!UnitHelper::convertFromSI(u, out[i])) return comm::datalayer::DL_INVALID_VALUE;
      units[i] = UnitHelper::unitToString(u);
    }
    flatbuffers::FlatBufferBuilder builder(pn::CFG_FB_BUILDER_SIZE);
    const auto v = builder.CreateVector(out, kSectionValues);
    const auto u = builder.CreateVectorOfStrings(units);
    builder.Finish(fbt::CreateKinPosValues(builder, v, u));
    pn::setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }
  DlResult writeCfg(const std::string&, const Variant*, cfg::IAxsCfg*, const ResponseCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
};

class TrivialDouble : public dl::ProviderNodeBase {
 public:
  using ProviderNodeBase::ProviderNodeBase;
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant value;
    value.setValue(m_value.load());
    callback(dl::DL_OK, &value);
  }
  void onWrite(const std::string&, const dl::Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr || data->getType() != dl::VariantType::FLOAT64) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    m_value.store(data->getFloat64());
    callback(dl::DL_OK, nullptr);
  }

 private:
  std::atomic<double> m_value{1.0};
};

class StoredTable : public dl::ProviderNodeBase {
 public:
  StoredTable(dl::IProvider* provider, const std::string& address) : ProviderNodeBase(provider, address) {
    flatbuffers::FlatBufferBuilder builder;
    double values[kSectionValues] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<std::string> units = {"mm", "mm", "mm/s", "mm/s", "m/s^2", "m/s^2", "m/s^3", "m/s^3", "Nm", "Nm"};
    const auto v = builder.CreateVector(values, kSectionValues);
    const auto u = builder.CreateVectorOfStrings(units);
    builder.Finish(fbt::CreateKinPosValues(builder, v, u));
    m_table.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant copy = m_table;
    callback(dl::DL_OK, &copy);
  }

 private:
  dl::Variant m_table;
};

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<TrivialDouble> trivial;
  std::unique_ptr<StoredTable> stored;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    copySchemas(dir.path() + "/bundle");
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    for (int i = 0; i < kAxes; ++i) kernel->motionSys.createAxis(("A" + std::to_string(i)).c_str());
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->extras.push_back([](pn::IProviderMgr* m) {
      auto get = [](const cfg::IAxsCfg& c) { return c.getLimVelPos(); };
      auto set = [](cfg::IAxsCfg& c, double v) { return c.setLimVelPos(v); };
      pn::MetaDataInfo info;
      info.description = "velocity limit in positive direction";
      m->addNode("motion/axs/*/cfg/lim/vel-pos",
                 new pn::NodeCfgDouble<cfg::IAxsCfg>(m, get, set, info, UnitValueType::VELOCITY));
      m->addNode("motion/axs/*/cfg/lim/vel-pos/*",
                 new pn::NodeCfgDoubleSub<cfg::IAxsCfg>(m, get, set, info, UnitValueType::VELOCITY));
      m->addNode("motion/axs/*/cfg/ten-limits", new TenLimitsSection(m));
    });
    provider->init(dir.path() + "/bundle");
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    trivial = std::make_unique<TrivialDouble>(plainProvider, "bench/double");
    stored = std::make_unique<StoredTable>(plainProvider, "bench/table");
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant v;
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/table", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = static_cast<int32_t>(client->readSync("bench/double", &v, "")) >= 0 &&
            static_cast<int32_t>(client->readSync("motion/axs/A0/cfg/lim/vel-pos/mm-per-s", &v, "")) >= 0 &&
            static_cast<int32_t>(client->readSync("motion/axs/A0/cfg/ten-limits", &v, "")) >= 0;
  }
  ~World() {
    delete client;
    trivial.reset();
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

std::map<std::string, double> g_slowest;
// Every single call's time: on a loaded machine a few calls that wait for
// the scheduler dominate the mean, so the summary also compares medians.
std::map<std::string, std::vector<double>> g_samples;
// Sample sets with a failed call: no median from them.
std::set<std::string> g_failed;

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

std::vector<std::string> axisAddresses(const std::string& tail) {
  std::vector<std::string> out;
  for (int i = 0; i < kAxes; ++i) out.push_back("motion/axs/A" + std::to_string(i) + tail);
  return out;
}

// Reads (write false) or writes one of the addresses per iteration.
void run(benchmark::State& state, const std::vector<std::string>& addresses, bool write, const char* name,
         const dl::Variant* request = nullptr) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::size_t i = 0;
  double slowest = 0.0;
  std::vector<double>& samples = g_samples[name];
  for (auto _ : state) {
    dl::Variant value;
    if (write) value.setValue(100.0 + static_cast<double>(i % 7));
    if (request != nullptr) value = *request;
    const auto start = std::chrono::steady_clock::now();
    const auto& address = addresses[i++ % addresses.size()];
    const dl::DlResult r = write ? w.client->writeSync(address, &value, "") : w.client->readSync(address, &value, "");
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (static_cast<int32_t>(r) < 0) {
      g_failed.insert(name);
      state.SkipWithError("request failed");
      break;
    }
    slowest = std::max(slowest, us);
    samples.push_back(us);
  }
  g_slowest[name] = std::max(g_slowest[name], slowest);
}

void BM_DoubleNodeReadStandardUnit(benchmark::State& s) { run(s, axisAddresses("/cfg/lim/vel-pos"), false, "double read"); }
void BM_DoubleSubNodeReadAddressUnit(benchmark::State& s) {
  run(s, axisAddresses("/cfg/lim/vel-pos/mm-per-s"), false, "double/* read");
}
void BM_TrivialFloat64ReadBaseline(benchmark::State& s) { run(s, {"bench/double"}, false, "trivial read"); }
void BM_DoubleNodeWriteStandardUnit(benchmark::State& s) { run(s, axisAddresses("/cfg/lim/vel-pos"), true, "double write"); }
void BM_DoubleSubNodeWriteAddressUnit(benchmark::State& s) {
  run(s, axisAddresses("/cfg/lim/vel-pos/mm-per-s"), true, "double/* write");
}
void BM_TrivialFloat64WriteBaseline(benchmark::State& s) { run(s, {"bench/double"}, true, "trivial write"); }

dl::Variant requestedUnits() {
  flatbuffers::FlatBufferBuilder builder;
  const std::vector<std::string> units = {"cm", "cm", "m/min", "m/min", "mm/s^2", "mm/s^2", "mm/s^3", "mm/s^3", "Nm", "Nm"};
  const auto u = builder.CreateVectorOfStrings(units);
  builder.Finish(fbt::CreateKinPosValues(builder, 0, u));
  dl::Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}
void BM_SectionReadTenValuesRequestedUnits(benchmark::State& s) {
  static const dl::Variant request = requestedUnits();
  run(s, axisAddresses("/cfg/ten-limits"), false, "section read", &request);
}
void BM_StoredTableReadBaseline(benchmark::State& s) {
  static const dl::Variant request = requestedUnits();
  run(s, {"bench/table"}, false, "stored table read", &request);
}

// The node and its baseline called in turn, each call timed: both see the
// same load of the machine, which the separate runs above do not.
void interleaved(benchmark::State& state, const std::vector<std::string>& addresses, const std::string& baseline,
                 bool write, const char* name, const char* baselineName, const dl::Variant* request = nullptr) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::string nodeName = std::string("in turn: ") + name;
  const std::string baseName = std::string("in turn: ") + baselineName;
  std::vector<double>& nodeSamples = g_samples[nodeName];
  std::vector<double>& baseSamples = g_samples[baseName];
  std::size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // Alternate which goes first, so neither always follows the other.
      const bool node = (k == 0) == (i % 2 == 0);
      dl::Variant value;
      if (write) value.setValue(100.0 + static_cast<double>(i % 7));
      if (request != nullptr) value = *request;
      const std::string& address = node ? addresses[i % addresses.size()] : baseline;
      const auto start = std::chrono::steady_clock::now();
      const dl::DlResult r = write ? w.client->writeSync(address, &value, "") : w.client->readSync(address, &value, "");
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      if (static_cast<int32_t>(r) < 0) {
        g_failed.insert(node ? nodeName : baseName);
        state.SkipWithError("request failed");
        return;
      }
      (node ? nodeSamples : baseSamples).push_back(us);
    }
    ++i;
  }
}

void BM_InTurnDoubleReadAndTrivialRead(benchmark::State& s) {
  interleaved(s, axisAddresses("/cfg/lim/vel-pos"), "bench/double", false, "double read", "trivial read");
}
void BM_InTurnDoubleSubReadAndTrivialRead(benchmark::State& s) {
  interleaved(s, axisAddresses("/cfg/lim/vel-pos/mm-per-s"), "bench/double", false, "double/* read",
              "trivial read (2)");
}
void BM_InTurnDoubleWriteAndTrivialWrite(benchmark::State& s) {
  interleaved(s, axisAddresses("/cfg/lim/vel-pos"), "bench/double", true, "double write", "trivial write");
}
void BM_InTurnDoubleSubWriteAndTrivialWrite(benchmark::State& s) {
  interleaved(s, axisAddresses("/cfg/lim/vel-pos/mm-per-s"), "bench/double", true, "double/* write",
              "trivial write (2)");
}
void BM_InTurnSectionReadAndStoredTableRead(benchmark::State& s) {
  static const dl::Variant request = requestedUnits();
  interleaved(s, axisAddresses("/cfg/ten-limits"), "bench/table", false, "section read", "stored table read",
              &request);
}

BENCHMARK(BM_DoubleNodeReadStandardUnit)->UseRealTime();
BENCHMARK(BM_DoubleSubNodeReadAddressUnit)->UseRealTime();
BENCHMARK(BM_TrivialFloat64ReadBaseline)->UseRealTime();
BENCHMARK(BM_DoubleNodeWriteStandardUnit)->UseRealTime();
BENCHMARK(BM_DoubleSubNodeWriteAddressUnit)->UseRealTime();
BENCHMARK(BM_TrivialFloat64WriteBaseline)->UseRealTime();
BENCHMARK(BM_SectionReadTenValuesRequestedUnits)->UseRealTime();
BENCHMARK(BM_StoredTableReadBaseline)->UseRealTime();
BENCHMARK(BM_InTurnDoubleReadAndTrivialRead)->UseRealTime();
BENCHMARK(BM_InTurnDoubleSubReadAndTrivialRead)->UseRealTime();
BENCHMARK(BM_InTurnDoubleWriteAndTrivialWrite)->UseRealTime();
BENCHMARK(BM_InTurnDoubleSubWriteAndTrivialWrite)->UseRealTime();
BENCHMARK(BM_InTurnSectionReadAndStoredTableRead)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    compare("double node read, standard unit", "BM_DoubleNodeReadStandardUnit", "BM_TrivialFloat64ReadBaseline", 1.2);
    compare("double node read, unit from address", "BM_DoubleSubNodeReadAddressUnit", "BM_TrivialFloat64ReadBaseline",
            1.2);
    compare("double node write, standard unit", "BM_DoubleNodeWriteStandardUnit", "BM_TrivialFloat64WriteBaseline",
            1.2);
    compare("double node write, unit from address", "BM_DoubleSubNodeWriteAddressUnit",
            "BM_TrivialFloat64WriteBaseline", 1.2);
    compare("section read, ten values in requested units", "BM_SectionReadTenValuesRequestedUnits",
            "BM_StoredTableReadBaseline", 1.5);
    std::printf("\n  medians of single calls (less sensitive to a loaded machine):\n");
    compareMedian("double node read, standard unit", "double read", "trivial read", 1.2);
    compareMedian("double node read, unit from address", "double/* read", "trivial read", 1.2);
    compareMedian("double node write, standard unit", "double write", "trivial write", 1.2);
    compareMedian("double node write, unit from address", "double/* write", "trivial write", 1.2);
    compareMedian("section read, ten values in requested units", "section read", "stored table read", 1.5);
    std::printf("\n  medians of single calls, node and baseline called in turn:\n");
    compareMedian("double node read, standard unit", "in turn: double read", "in turn: trivial read", 1.2);
    compareMedian("double node read, unit from address", "in turn: double/* read", "in turn: trivial read (2)", 1.2);
    compareMedian("double node write, standard unit", "in turn: double write", "in turn: trivial write", 1.2);
    compareMedian("double node write, unit from address", "in turn: double/* write", "in turn: trivial write (2)",
                  1.2);
    compareMedian("section read, ten values in requested units", "in turn: section read",
                  "in turn: stored table read", 1.5);
    std::printf("\n  slowest single calls:\n");
    compareSlowest("double read", "trivial read");
    compareSlowest("double/* read", "trivial read");
    compareSlowest("double write", "trivial write");
    compareSlowest("double/* write", "trivial write");
    compareSlowest("section read", "stored table read");
  }

 private:
  double t(const std::string& name) const {
    const auto it = m_times.find(name + "/real_time");
    return it != m_times.end() ? it->second : 0.0;
  }
  void compare(const char* what, const std::string& measured, const std::string& baseline, double goal) const {
    const double a = t(measured);
    const double b = t(baseline);
    if (a <= 0.0 || b <= 0.0) {
      std::printf("  %-46s not measured\n", what);
      return;
    }
    const double ratio = a / b;
    std::printf("  %-46s %10.1f ns  baseline %10.1f ns  ratio %5.2f  goal <= %.1f%s\n", what, a, b, ratio, goal,
                ratio <= goal ? "" : "  GOAL MISSED");
  }
  static void compareMedian(const char* what, const std::string& measured, const std::string& baseline,
                            double goal) {
    const auto a = g_samples.find(measured);
    const auto b = g_samples.find(baseline);
    const double ma = a != g_samples.end() ? median(a->second) : 0.0;
    const double mb = b != g_samples.end() ? median(b->second) : 0.0;
    if (ma <= 0.0 || mb <= 0.0 || g_failed.count(measured) != 0 || g_failed.count(baseline) != 0) {
      std::printf("  %-46s not measured\n", what);
      return;
    }
    const double ratio = ma / mb;
    std::printf("  %-46s %10.1f us  baseline %10.1f us  ratio %5.2f  goal <= %.1f%s\n", what, ma, mb, ratio, goal,
                ratio <= goal ? "" : "  GOAL MISSED");
  }
  static void compareSlowest(const std::string& measured, const std::string& baseline) {
    const auto a = g_slowest.find(measured);
    const auto b = g_slowest.find(baseline);
    if (a == g_slowest.end() || g_failed.count(measured) != 0) {
      std::printf("  slowest single %-20s not measured\n", measured.c_str());
      return;
    }
    if (b == g_slowest.end() || b->second <= 0.0 || g_failed.count(baseline) != 0) {
      std::printf("  slowest single %-20s %10.1f us  baseline not measured\n", measured.c_str(), a->second);
      return;
    }
    std::printf("  slowest single %-20s %10.1f us  baseline %-18s %10.1f us  ratio %5.2f\n", measured.c_str(),
                a->second, baseline.c_str(), b->second, a->second / b->second);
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
