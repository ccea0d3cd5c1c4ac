#pragma once
// The object's own stop watch around its cycle step, while the system
// configuration switches the objects' time measurement on.

#include "motion/core/cfg/flat_items.h"
#include "motion/core/timing.h"

namespace motion::core {

class [[gnu::visibility("hidden")]] ObjTimingScope {
 public:
  ObjTimingScope(const cfg::SysCfgFlatItems* items, ITiming* timing)
      : m_timing(items != nullptr && items->getItem<bool>(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT) ? timing
                                                                                                        : nullptr) {
    if (m_timing != nullptr) m_timing->startStopWatch();
  }
  ~ObjTimingScope() {
    if (m_timing != nullptr) m_timing->endStopWatch();
  }
  ObjTimingScope(const ObjTimingScope&) = delete;
  ObjTimingScope& operator=(const ObjTimingScope&) = delete;

 private:
  ITiming* const m_timing;
};

}  // namespace motion::core
