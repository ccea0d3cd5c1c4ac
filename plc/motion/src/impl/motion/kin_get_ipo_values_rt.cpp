// Interpolated values of a kinematics in the current cycle.
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_kingetipovaluesrt(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::getKinematicIpoValuesRT,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        using Fn = MovResult (*)(void*, const char*, double*, double*, double*, double*);
        double pos[16] = {}, vel = 0, acc = 0, jrk = 0;
        for (size_t i = 0; i < 16; ++i) pos[i] = rd<double>(rec, 32 + 8 * i);
        vel = rd<double>(rec, 160);
        acc = rd<double>(rec, 168);
        jrk = rd<double>(rec, 176);
        const MotionResult r = reinterpret_cast<Fn>(fn)(h, name, pos, &vel, &acc, &jrk);
        for (size_t i = 0; i < 16; ++i) wr<double>(rec, 32 + 8 * i, pos[i]);
        wr<double>(rec, 160, vel);
        wr<double>(rec, 168, acc);
        wr<double>(rec, 176, jrk);
        return r;
      },
      [](uint8_t*) {});
}
