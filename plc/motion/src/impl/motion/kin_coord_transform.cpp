// A position of a kinematics from one coordinate system into another.
#include "ml_data_call.h"

extern "C" void ml_kincoordtransform(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 176, 184, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::kinCoordTransform,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        // The kernel's slot 6: transforms the array in place.
        using Fn = MotionResult (*)(void*, const char*, double*, int32_t, int32_t);
        const char* from = rdText(rec, 16, 16);
        const char* to = rdText(rec, 32, 16);
        if (from == nullptr || to == nullptr) return detail::READER_BAD_RECORD;
        double v[16];
        for (size_t i = 0; i < 16; ++i) v[i] = rd<double>(rec, 48 + 8 * i);
        const MotionResult r = reinterpret_cast<Fn>(fn)(h, name, v, cosNumber(from), cosNumber(to));
        for (size_t i = 0; i < 16; ++i) wr<double>(rec, 192 + 8 * i, v[i]);
        return r;
      },
      [](uint8_t*) {});
}
