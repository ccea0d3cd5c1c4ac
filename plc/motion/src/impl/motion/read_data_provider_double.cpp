// Reads a data provider's value as LREAL.
#include "ml_raw_reader.h"

extern "C" void ml_readdataproviderdouble(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  Frame::DataUse table(Frame::getInstance()->data());
  // The error flag goes to byte 8 of the record, the diagnosis to 16 and the value to 24.
  detail::rawReader(
      param, table, 8, 16,
      [](Frame::DataUse& t) {
        return t && t->handle != nullptr && t->sys != nullptr ? t->sys->readDataProviderDouble : nullptr;
      },
      [&table](auto fn, uint8_t* rec) {
        double value = 0;
        // Starts from what the record holds: if the kernel refuses without writing a value, the
        // same number goes back to 24.
        value = rd<double>(rec, 24);
        const MotionResult r = fn(table->handle, rd<const void*>(rec, 0), &value);
        wr<double>(rec, 24, value);
        return r;
      },
      [](MotionResult r) { return r == 0xF010000Eu ? diagCode(0x090F0071u, 0x0C560295u) : diagCode(0x090F0071u, 0x0C560294u); },
      nullptr);
}
