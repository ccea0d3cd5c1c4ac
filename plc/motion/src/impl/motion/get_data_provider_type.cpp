// The type of a data provider behind a read handle.
#include "ml_raw_reader.h"

extern "C" void ml_getdataprovidertype(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  Frame::DataUse table(Frame::getInstance()->data());
  detail::rawReader(
      param, table, 8, 16,
      [](Frame::DataUse& t) {
        return t && t->handle != nullptr && t->sys != nullptr ? t->sys->getDataProviderType : nullptr;
      },
      [&table](auto fn, uint8_t* rec) {
        uint32_t value = rd<uint16_t>(rec, 24);
        const MotionResult r = fn(table->handle, rd<const void*>(rec, 0), &value);
        wr<int16_t>(rec, 24, static_cast<int16_t>(value));
        return r;
      },
      [](MotionResult r) { return r == 0xF010000Eu ? diagCode(0x090F0071u, 0x0C560295u) : diagCode(0x090F0071u, 0x0C560293u); },
      nullptr);
}
