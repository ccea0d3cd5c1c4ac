// A product coordinate system from three points: its offset and rotation.
#include "ml_data_call.h"
#include "motion/core/cfg/coord_sets.h"

namespace {
constexpr const char* FILE_NAME = "get_pcs_from_three_points";
}

extern "C" void ml_getpcsfromthreepoints(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  namespace cfg = ::motion::core::cfg;
  // The kernel's slot 0 of the calculation group.
  using Fn = MotionResult (*)(void*, const double*, const double*, const double*, cfg::PCSSet*, const char*,
                              const char*);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, 416, 424);
  Frame::DataUse table(Frame::getInstance()->data());
  Fn fn = nullptr;
  if (table && table->handle != nullptr && table->calc != nullptr)
    fn = reinterpret_cast<Fn>(table->calc->getPCSFromThreePoints);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const char* inUnit = rdText(rec, 384, 16);
  const char* outUnit = rdText(rec, 400, 16);
  double points[3][3];
  for (size_t p = 0; p < 3; ++p)
    for (size_t i = 0; i < 3; ++i) points[p][i] = rd<double>(rec, 128 * p + 8 * i);
  if (inUnit == nullptr || outUnit == nullptr) {
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  cfg::PCSSet set;
  const MotionResult r = fn(table->handle, points[0], points[1], points[2], &set, inUnit, outUnit);
  if (r != KERNEL_OK) {
    PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
    out.fail(CmdHelper::getLastDiagCode("", r, ObjectType::Kinematics));
    return;
  }
  PLC_MOV_MSG(FILE_NAME, " --> success!");
  for (size_t i = 0; i < 3; ++i) {
    wr<double>(rec, 432 + 8 * i, set.offsetXyz[i].value);
    wr<double>(rec, 456 + 8 * i, set.rotationZyz[i].value);
  }
  out.ok();
}
