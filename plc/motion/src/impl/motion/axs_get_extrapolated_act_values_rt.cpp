// Extrapolated actual values of an axis in the current cycle.
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_axsgetextrapolatedactvaluesrt(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Axis, &MotionDataIfT::axs, &MotionDataIfAxsT::getAxisExtrapolatedActValuesRT,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        using Fn = MovResult (*)(void*, const char*, double*, double*, double*);
        double v[3] = {};
        v[0] = rd<double>(rec, 32);
        v[1] = rd<double>(rec, 40);
        v[2] = rd<double>(rec, 48);
        const MotionResult r = reinterpret_cast<Fn>(fn)(h, name, &v[0], &v[1], &v[2]);
        wr<double>(rec, 32, v[0]);
        wr<double>(rec, 40, v[1]);
        wr<double>(rec, 48, v[2]);
        return r;
      },
      [](uint8_t*) {});
}
