// Where the active command of a motion object came from: source type as its text, the
// source's name and number.
#include <cstdio>
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr size_t TYPE_AT = 32;
constexpr size_t TYPE_BYTES = 21;
constexpr size_t NAME_AT = 53;
constexpr size_t NAME_BYTES = 51;
constexpr size_t NUMBER_AT = 104;

const char* sourceTypeText(uint32_t type) {
  static const char* const texts[] = {"NOT_INIT", "key.bundle", "key.plc", "key.datalayer",
                                      "key.script", "key.file",   "mov.kernel"};
  return type < sizeof texts / sizeof texts[0] ? texts[type] : "ERROR";
}
}  // namespace

extern "C" void ml_getactcmdsrc(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::getActCmdData,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        // The kernel fills a buffer of ours: the record's text always ends within its bytes.
        // Name and number hold what the kernel left in them, also on a refusal.
        char sourceName[NAME_BYTES];
        std::memcpy(sourceName, rec + NAME_AT, NAME_BYTES);
        uint32_t type = 0;
        uint64_t number = rd<uint64_t>(rec, NUMBER_AT);
        const MotionResult r = fn(h, name, nullptr, static_cast<int32_t>(NAME_BYTES), sourceName, &type, &number);
        sourceName[NAME_BYTES - 1] = '\0';
        std::memcpy(rec + NAME_AT, sourceName, NAME_BYTES);
        wr<uint64_t>(rec, NUMBER_AT, number);
        if (r != KERNEL_OK) return r;
        char* typeText = reinterpret_cast<char*>(rec + TYPE_AT);
        std::memset(typeText, 0, TYPE_BYTES);
        std::snprintf(typeText, TYPE_BYTES, "%s", sourceTypeText(type));
        return r;
      },
      [](uint8_t*) {});
}
