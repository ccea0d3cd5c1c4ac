// One page of 100 names below a motion data-provider path.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ml_data_call.h"

namespace {
constexpr size_t NAMES_AT = 272;
constexpr size_t NAME_BYTES = 151;
constexpr int64_t PAGE_SIZE = 100;
constexpr uint64_t DIAG_BROWSE = plc::cmp::motion::diagCode(0x090F0071u, 0x0C560290u);
}  // namespace

extern "C" void ml_browsedataprovider(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The kernel's slot 4 of the system group.
  using Fn = MotionResult (*)(void*, const std::string&, std::vector<std::string>&);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, 256, 264);
  Frame::DataUse table(Frame::getInstance()->data());
  Fn fn = nullptr;
  if (table && table->handle != nullptr && table->sys != nullptr)
    fn = reinterpret_cast<Fn>(table->sys->browseDataProvider);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const char* path = rdText(rec, 0, 252);
  if (path == nullptr) {
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  std::vector<std::string> names;
  const MotionResult r = fn(table->handle, path, names);
  std::memset(rec + NAMES_AT, 0, NAME_BYTES * PAGE_SIZE);
  if (r != KERNEL_OK) {
    out.fail(DIAG_BROWSE);
    return;
  }
  const int64_t page = rd<int32_t>(rec, 252);
  const int64_t first = page * PAGE_SIZE;
  for (int64_t i = 0; page >= 0 && i < PAGE_SIZE && first + i < static_cast<int64_t>(names.size()); ++i) {
    const std::string& name = names[static_cast<size_t>(first + i)];
    std::memcpy(rec + NAMES_AT + NAME_BYTES * static_cast<size_t>(i), name.data(),
                std::min(name.size(), NAME_BYTES - 1));
  }
  out.ok();
}
