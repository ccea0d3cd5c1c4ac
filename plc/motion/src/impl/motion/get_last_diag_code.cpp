// The last diagnosis of a motion object as one 64-bit code (main << 32 | detailed).
#include <string>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
using LastDiagFn = ::motion::core::MotionResult (*)(void*, const char*, uint32_t&, uint32_t&, std::string&, std::string&,
                                    std::string&);
constexpr size_t ERROR_AT = 16;
constexpr size_t DIAG_AT = 24;
constexpr size_t CODE_AT = 32;
}  // namespace

extern "C" void ml_getlastdiagcode(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const auto fail = [&](uint64_t diag) {
    wr<uint8_t>(rec, ERROR_AT, 1);
    wr<uint64_t>(rec, DIAG_AT, diag);
    detail::setResult(param, false);
  };
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_DIAGNOSIS);
  const auto fn = group != nullptr ? reinterpret_cast<LastDiagFn>(group[SYS_DIAG_GET_LAST_DIAG_INFO]) : nullptr;
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  if (name == nullptr) {
    fail(DIAG_BAD_RECORD);
    return;
  }
  uint32_t mainCode = 0;
  uint32_t detailedCode = 0;
  // The texts come along with the codes; only the codes are wanted.
  std::string uri, source, description;
  const MotionResult result = fn(table->head[0], name, mainCode, detailedCode, uri, source, description);
  if (result != KERNEL_OK) {
    wr<uint64_t>(rec, CODE_AT, 0);
    fail(CmdHelper::getLastDiagCode(name, result, ObjectType::Undefined));
    return;
  }
  wr<uint64_t>(rec, CODE_AT, diagCode(mainCode, detailedCode));
  wr<uint8_t>(rec, ERROR_AT, 0);
  wr<uint64_t>(rec, DIAG_AT, 0);
  detail::setResult(param, true);
}
