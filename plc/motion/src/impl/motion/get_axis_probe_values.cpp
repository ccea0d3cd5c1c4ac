// The latched values of one probe of the axis.
#include "ml_data_call.h"
#include "ml_probe.h"
#include "motion/core/data/axs_data_types.h"

namespace {
constexpr uint64_t DIAG_PROBE = plc::cmp::motion::diagCode(0x090F2001u, 0x0C570002u);
}

extern "C" void ml_getaxisprobevalues(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The kernel's slot 10 of the axis group: handle, name, probe index, record.
  using Fn = MotionResult (*)(void*, const char*, int32_t, ::motion::core::data::ActualProbeValueT*);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, 24, 32);
  Frame::DataUse table(Frame::getInstance()->data());
  const Fn fn = detail::axsDataSlot<Fn>(table, &MotionDataIfAxsT::getAxisProbeValues);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  if (axis == nullptr) {
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  ::motion::core::data::ActualProbeValueT value{};
  value.leading = 100;
  if (fn(table->handle, axis, rd<int16_t>(rec, 16), &value) != KERNEL_OK) {
    out.fail(DIAG_PROBE);
    return;
  }
  wr<uint8_t>(rec, 40, value.valid ? 1 : 0);
  for (size_t i = 0; i < 3; ++i) wr<double>(rec, 48 + 8 * i, value.values[i]);
  for (size_t i = 0; i < 4; ++i) wr<uint32_t>(rec, 72 + 4 * i, value.info[i]);
  wr<int16_t>(rec, 88,
              probe::ProbeHelper::probeStatusMotionToIec(
                  static_cast<::motion::core::cmd::probe::ProbeStatus>(static_cast<int32_t>(value.info[4]))));
  out.ok();
}
