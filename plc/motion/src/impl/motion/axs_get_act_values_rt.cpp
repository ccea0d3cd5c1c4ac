// Actual values of an axis in the current cycle; refused while the kernel is not running.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_axsgetactvaluesrt(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Axis, &MotionDataIfT::axs, &MotionDataIfAxsT::getAxisActValuesRT,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        double v[5] = {};
        for (size_t i = 0; i < 5; ++i) v[i] = rd<double>(rec, 32 + 8 * i);
        const MotionResult r = fn(h, name, &v[0], &v[1], &v[2], &v[3], &v[4]);
        for (size_t i = 0; i < 5; ++i) wr<double>(rec, 32 + 8 * i, v[i]);
        return r;
      },
      [](uint8_t* rec) {
        (void)rec;
      });
}
