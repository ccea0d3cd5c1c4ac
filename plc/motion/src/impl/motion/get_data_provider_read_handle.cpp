// The read handle of a motion data provider, for the value readers.
#include <string>

#include "ml_data_call.h"

extern "C" void ml_getdataproviderreadhandle(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The kernel's slot 5 of the system group.
  using Fn = MotionResult (*)(void*, const std::string&, const void*&);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, 152, 160);
  Frame::DataUse table(Frame::getInstance()->data());
  Fn fn = nullptr;
  if (table && table->handle != nullptr && table->sys != nullptr)
    fn = reinterpret_cast<Fn>(table->sys->getDataProviderReadHandle);
  if (fn == nullptr) {
    // Nothing was asked: the handle stays as the program left it.
    out.failNullptr();
    return;
  }
  const char* path = rdText(rec, 0, 152);
  if (path == nullptr) {
    wr<uint64_t>(rec, 168, 0);
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  const void* handle = nullptr;
  const MotionResult r = fn(table->handle, path, handle);
  if (r != KERNEL_OK) {
    wr<uint64_t>(rec, 168, 0);
    out.fail(r == 0xF010000Bu ? diagCode(0x090F0071u, 0x0C560292u) : diagCode(0x090F0071u, 0x0C560291u));
    return;
  }
  wr<uint64_t>(rec, 168, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
  out.ok();
}
