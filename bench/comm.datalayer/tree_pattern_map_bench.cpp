#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tree_pattern_map.h"
#include "support/tree_pattern_map_access.h"
#include "next_to_baseline.h"

using comm::datalayer::TreePatternMap;
using comm::datalayer::TreePatternMapTestAccess;

namespace {

constexpr int PATTERNS = 10000;

using Clock = std::chrono::steady_clock;

using bench::nextToBaseline;

// The same ids as exact keys of a hash map: what a lookup costs without
// wildcards.
std::unordered_map<std::string, const std::string*> hashOf(const std::vector<std::string>& ids) {
  std::unordered_map<std::string, const std::string*> map;
  for (const auto& id : ids) map.emplace(id, &id);
  return map;
}

// 10k ids in the shapes providers register: 100 modules with 98 exact
// nodes, one "*" node and one "**" catch-all each.
std::vector<std::string> makeIds() {
  std::vector<std::string> ids;
  ids.reserve(PATTERNS);
  for (int m = 0; m < 100; ++m) {
    const std::string base = "module" + std::to_string(m) + "/cfg/";
    for (int n = 0; n < 98; ++n) {
      ids.push_back(base + "node" + std::to_string(n));
    }
    ids.push_back(base + "*/state");
    ids.push_back("module" + std::to_string(m) + "/**");
  }
  return ids;
}

void configure(TreePatternMap<const std::string*>& map) {
  map.separator = '/';
  map.allowSharedItems = true;
  map.allowDoubleWildcard = true;
}

// The case a lookup benchmark names: the id that wins, or "" for a miss.
bool resolvesTo(const TreePatternMap<const std::string*>& map, const std::string& address, const std::string& winner) {
  const std::string* item = nullptr;
  const bool found = map.findItem(address, item);
  return winner.empty() ? !found : found && item != nullptr && *item == winner;
}

void BM_TreeInsert10k(benchmark::State& state) {
  const auto ids = makeIds();
  const auto start = Clock::now();
  for (auto _ : state) {
    TreePatternMap<const std::string*> map;
    configure(map);
    bool all = true;
    for (const auto& id : ids) {
      all = map.addItem(id, &id) && all;
    }
    benchmark::DoNotOptimize(TreePatternMapTestAccess::root(map));
    if (!all) {
      state.SkipWithError("an id was refused");
      break;
    }
  }
  const auto end = Clock::now();
  // Baseline: the same ids inserted into a std::unordered_map.
  nextToBaseline(state, start, end, [&] {
    benchmark::DoNotOptimize(hashOf(ids).size());
  });
  state.counters["patterns"] = PATTERNS;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PATTERNS);
}
BENCHMARK(BM_TreeInsert10k)->Unit(benchmark::kMillisecond);

void BM_TreeLookup(benchmark::State& state) {
  const auto ids = makeIds();
  TreePatternMap<const std::string*> map;
  configure(map);
  for (const auto& id : ids) {
    map.addItem(id, &id);
  }
  // exact hit, hit through "*", fallback to "**", and a miss
  const std::vector<std::string> addresses = {"module57/cfg/node42", "module57/cfg/anything/state",
                                              "module57/cfg/node42/deeper/still", "unknown/cfg/node1"};
  const std::vector<std::string> winners = {"module57/cfg/node42", "module57/cfg/*/state", "module57/**", ""};
  const std::string& address = addresses[static_cast<size_t>(state.range(0))];
  const std::string* item = nullptr;
  if (!resolvesTo(map, address, winners[static_cast<size_t>(state.range(0))])) {
    state.SkipWithError("the address does not resolve as its case says");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.findItem(address, item));
  }
  const auto end = Clock::now();
  // Baseline: a find of the same address in a std::unordered_map of the
  // same ids (a hit only for the exact cases).
  const auto plain = hashOf(ids);
  nextToBaseline(state, start, end, [&] { benchmark::DoNotOptimize(plain.find(address)); });
  state.SetLabel(address);
}
BENCHMARK(BM_TreeLookup)->DenseRange(0, 3);

void BM_TreeFindChilds(benchmark::State& state) {
  const auto ids = makeIds();
  TreePatternMap<const std::string*> map;
  configure(map);
  for (const auto& id : ids) {
    map.addItem(id, &id);
  }
  std::vector<std::string> names;
  const std::string* item = nullptr;
  const auto start = Clock::now();
  for (auto _ : state) {
    names.clear();
    benchmark::DoNotOptimize(map.findChilds("module57/cfg", item, names, false, nullptr, nullptr));
  }
  const auto end = Clock::now();
  state.counters["names"] = static_cast<double>(names.size());
  // Baseline: the children's names by a prefix range scan of a std::map of
  // the same ids.
  std::map<std::string, const std::string*> sorted;
  for (const auto& id : ids) sorted.emplace(id, &id);
  const std::string prefix = "module57/cfg/";
  std::vector<std::string> plainNames;
  nextToBaseline(state, start, end, [&] {
    plainNames.clear();
    for (auto it = sorted.lower_bound(prefix); it != sorted.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
      const size_t cut = it->first.find('/', prefix.size());
      std::string name(it->first, prefix.size(), cut == std::string::npos ? std::string::npos : cut - prefix.size());
      // Wildcard children are not listed, as in findChilds.
      if (name != "*" && name != "**") plainNames.push_back(std::move(name));
    }
    benchmark::DoNotOptimize(plainNames.data());
  });
  state.counters["baseline_names"] = static_cast<double>(plainNames.size());
}
BENCHMARK(BM_TreeFindChilds);

// One node with 10k named children beside "*" and "**": the exact hit must
// not cost time in proportion to the number of siblings.
void BM_TreeLookup10kSiblings(benchmark::State& state) {
  std::vector<std::string> ids;
  ids.reserve(PATTERNS + 2);
  for (int n = 0; n < PATTERNS; ++n) {
    ids.push_back("root/sib" + std::to_string(n));
  }
  ids.push_back("root/*");
  ids.push_back("root/**");
  TreePatternMap<const std::string*> map;
  configure(map);
  for (const auto& id : ids) {
    map.addItem(id, &id);
  }
  // last-inserted sibling, first sibling, hit through "*", hit through "**"
  const std::vector<std::string> addresses = {"root/sib9999", "root/sib0", "root/other", "root/sib5/deeper"};
  const std::vector<std::string> winners = {"root/sib9999", "root/sib0", "root/*", "root/**"};
  const std::string& address = addresses[static_cast<size_t>(state.range(0))];
  const std::string* item = nullptr;
  if (!resolvesTo(map, address, winners[static_cast<size_t>(state.range(0))])) {
    state.SkipWithError("the address does not resolve as its case says");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.findItem(address, item));
  }
  const auto end = Clock::now();
  // Baseline: a find of the same address in a std::unordered_map of the
  // same ids (a hit only for the exact cases).
  const auto plain = hashOf(ids);
  nextToBaseline(state, start, end, [&] { benchmark::DoNotOptimize(plain.find(address)); });
  state.SetLabel(address);
}
BENCHMARK(BM_TreeLookup10kSiblings)->DenseRange(0, 3);
}  // namespace
