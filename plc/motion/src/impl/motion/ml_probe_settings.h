// The probe settings of an axis on the data table: probe index INT at 16, for the
// window a window-active BOOL at 18, two LREAL at 24 and 32; error at 40, diagnosis
// at 48. They write no trace.
#pragma once

#include "ml_pattern.h"

namespace plc::cmp::motion::detail {

using ProbeTimesFn = MovResult (*)(void*, const char*, int32_t, double, double);
using ProbeWindowFn = MovResult (*)(void*, const char*, int32_t, uint8_t, double, double);

inline void probeSetting(void* param, MovExtSlot MotionDataIfAxsT::*slot, bool window) {
  runReader(
      param, 40, 48, ObjectType::Axis, &MotionDataIfT::axs, slot,
      [window](void* fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        const int32_t probe = rd<int16_t>(rec, 16);
        const double first = rd<double>(rec, 24);
        const double second = rd<double>(rec, 32);
        if (window)
          return reinterpret_cast<ProbeWindowFn>(fn)(h, name, probe, rdBool(rec, 18) ? 1 : 0, first, second);
        return reinterpret_cast<ProbeTimesFn>(fn)(h, name, probe, first, second);
      },
      [](uint8_t*) {});
}

}  // namespace plc::cmp::motion::detail
