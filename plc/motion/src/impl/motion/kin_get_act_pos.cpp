// Actual position of a kinematics in a coordinate system.
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_kingetactpos(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 32, 40, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::getKinActPos,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        using Fn = MovResult (*)(void*, const char*, double*, int32_t);
        const char* cosText = rdText(rec, 16, 16);
        if (cosText == nullptr) return detail::READER_BAD_RECORD;
        double v[16] = {};
        for (size_t i = 0; i < 16; ++i) v[i] = rd<double>(rec, 48 + 8 * i);
        const MotionResult r = reinterpret_cast<Fn>(fn)(h, name, v, cosNumber(cosText));
        for (size_t i = 0; i < 16; ++i) wr<double>(rec, 48 + 8 * i, v[i]);
        return r;
      },
      [](uint8_t*) {});
}
