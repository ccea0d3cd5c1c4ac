#pragma once
// What the axis and the kinematics state registries build their nodes
// from: the metadata of a read-only state value, the plain and the
// unit-scaled value nodes, and the object's own execution timing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/state/node_state_base.h"
#include "motion/core/provider_new/nodes/state/node_state_double.h"
#include "motion/core/motion_constants.h"
#include "motion/core/timing.h"

namespace motion::core::provider_new::state_registry {

[[gnu::visibility("hidden")]] inline MetaDataInfo info(const std::string& description) {
  MetaDataInfo out;
  out.description = description;
  out.nodeClass = 3;
  out.flags = 1;
  return out;
}

// A unit-scaled value at its address in the configured unit, and its twin
// one element further down in the unit that element names.
template <typename Src>
[[gnu::visibility("hidden")]] void scaled(IProviderMgr* mgr, const char* address, const std::function<double(const Src&)>& getter,
            UnitValueType type, const char* description,
            const typename NodeStateDouble<Src>::Convert& convert = {},
            const typename NodeStateDouble<Src>::GetUnit& getUnit = {}) {
  mgr->addNode(address, new NodeStateDouble<Src>(mgr, getter, info(description), type, convert, getUnit));
  mgr->addNode(std::string(address) + node_tree::WILDCARD,
               new NodeStateDoubleSub<Src>(mgr, getter, info(description), type, convert, getUnit));
}

template <typename T, typename Src>
[[gnu::visibility("hidden")]] void simple(IProviderMgr* mgr, const char* address, const std::function<T(const Src&)>& getter,
            const char* description, const typename NodeStateSimple<T, Src>::ToText& toText = {}) {
  mgr->addNode(address, new NodeStateSimple<T, Src>(mgr, getter, info(description), toText));
}

template <typename T, typename Src>
[[gnu::visibility("hidden")]] void simpleMutable(IProviderMgr* mgr, const char* address, const std::function<T(Src&)>& getter,
                   const char* description, const typename NodeStateSimple<T, Src>::ToText& toText = {}) {
  mgr->addNode(address, new NodeStateSimple<T, Src>(mgr, typename NodeStateSimple<T, Src>::GetterMutable(getter),
                                                    info(description), toText));
}

// The object's own execution time, as the kernel measures it around its
// execute() in the cycle.
[[gnu::visibility("hidden")]] inline void objectTimingNodes(IProviderMgr* mgr, const char* max, const char* avg, const char* scale,
                              const char* values) {
  mgr->addNode(max, new NodeStateSimple<const std::uint64_t, const ITiming>(
                        mgr, [](const ITiming& t) { return t.getMaxTimeUs(); }, info("maximum elapsed execution time")));
  mgr->addNode(avg, new NodeStateSimple<const double, const ITiming>(
                        mgr, [](const ITiming& t) { return t.getAverageTimeUs(); }, info("average elapsed execution time")));
  mgr->addNode(scale, new NodeStateSimple<const std::uint64_t, const ITiming>(
                          mgr, [](const ITiming& t) { return t.getHistogramScaleUs(); },
                          info("scaling of execution time histogram")));
  mgr->addNode(values, new NodeStateSimple<std::vector<std::uint64_t>, const ITiming>(
                           mgr,
                           [](const ITiming& t) {
                             const TimingHistogram h = t.getHistogramValues();
                             return std::vector<std::uint64_t>(h.begin(), h.end());
                           },
                           info("values of execution time histogram")));
}

}  // namespace motion::core::provider_new::state_registry
